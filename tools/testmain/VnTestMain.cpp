// The main() of every test program: GoogleTest's, after giving this process a runtime folder of
// its own inside the test sandbox. ctest runs the shards of one program (or its cases, one by one)
// as parallel processes; sharing one folder would let them take each other's named mutexes and
// events.

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

// GoogleTest reads its shard from the environment before any test runs; a test that starts this
// program again (as a peer, with a filter of its own) must not pass the shard on, or the peer
// would run only its share of that filter.
class ShardEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        ::unsetenv("GTEST_TOTAL_SHARDS");
        ::unsetenv("GTEST_SHARD_INDEX");
    }
};

} // namespace

int main(int argc, char **argv)
{
    const char *sandbox = std::getenv("VN_TEST_SANDBOX");
    const char *runtime = std::getenv("VN_RUNTIME_DIR");
    if (sandbox && runtime && std::string(runtime) == std::string(sandbox) + "/run") {
        const std::string own = std::string(runtime) + "/p" + std::to_string(::getpid());
        ::setenv("VN_RUNTIME_DIR", own.c_str(), 1);
    }
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new ShardEnvironment); // owned by GoogleTest
    return RUN_ALL_TESTS();
}
