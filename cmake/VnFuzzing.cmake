# libFuzzer harnesses (clang only). scripts/fuzz.sh configures a build folder with -DVN_FUZZ=ON
# and runs them; their kept corpora are replayed by the unit tests in every build.

option(VN_FUZZ "Build the libFuzzer harnesses (clang only)" OFF)
if(VN_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "VN_FUZZ needs clang: libFuzzer is part of clang")
endif()

# Adds the module's fuzz/ folder when fuzzing is on.
macro(vn_fuzz_subdirectory)
    if(VN_FUZZ)
        add_subdirectory(fuzz)
    endif()
endmacro()

# vn_add_fuzzer(<target> SOURCES <files...> [LINK <libraries...>] [INSTRUMENT <targets...>])
# A harness executable with the fuzzer and the sanitizers. INSTRUMENT names the libraries under
# test: they get the fuzzer's coverage feedback without its main().
function(vn_add_fuzzer target)
    cmake_parse_arguments(PARSE_ARGV 1 FUZZ "" "" "SOURCES;LINK;INSTRUMENT")
    set(sanitizers -fsanitize=fuzzer,address,undefined)
    add_executable(${target} ${FUZZ_SOURCES})
    vn_target_defaults(${target})
    target_compile_options(${target} PRIVATE ${sanitizers} -fno-sanitize-recover=undefined
        -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE ${sanitizers})
    target_include_directories(${target} PRIVATE ${VN_SOURCE_ROOT})
    target_link_libraries(${target} PRIVATE ${FUZZ_LINK})
    foreach(library IN LISTS FUZZ_INSTRUMENT)
        target_compile_options(${library} PRIVATE -fsanitize=fuzzer-no-link)
    endforeach()
endfunction()
