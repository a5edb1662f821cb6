// The main() of every test program: GoogleTest's, after giving this process a runtime folder of
// its own inside the test sandbox. ctest runs the shards of one program (or its cases, one by one)
// as parallel processes; sharing one folder would let them take each other's named mutexes and
// events.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

int main(int argc, char **argv)
{
    const char *sandbox = std::getenv("VN_TEST_SANDBOX");
    const char *runtime = std::getenv("VN_RUNTIME_DIR");
    if (sandbox && runtime && std::string(runtime) == std::string(sandbox) + "/run") {
        const std::string own = std::string(runtime) + "/p" + std::to_string(::getpid());
        ::setenv("VN_RUNTIME_DIR", own.c_str(), 1);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
