# GoogleTest executables: vn_add_test(<name> SOURCES ... LIBS ...), one per module, and the
# support code that several of them share: vn_add_test_support(<name> SOURCES ... LIBS ...).
# Tests run without a display (offscreen Qt platform) and with a private registry and runtime
# folder under the build tree, so they never touch the user's own settings.

include(GoogleTest)

option(VN_TEST_EACH_CASE
    "Register every test case as its own ctest test (ctest -R Suite.Case), not whole programs" OFF)
set(VN_TEST_SHARD_TIMEOUT 600 CACHE STRING "Seconds one shard of a test program may run")

# GoogleTest's main after giving each test process its own runtime folder in the sandbox.
function(vn_test_main_library)
    if(NOT TARGET vntestmain)
        add_library(vntestmain STATIC ${VN_SOURCE_ROOT}/tools/testmain/VnTestMain.cpp)
        vn_test_target_defaults(vntestmain)
        target_link_libraries(vntestmain PUBLIC GTest::gtest PRIVATE GTest::gmock Qt6::Core)
    endif()
endfunction()

# Project-wide options, and the precompiled header with GoogleTest (VnPrecompiledHeaders).
function(vn_test_target_defaults target)
    vn_target_defaults(${target})
    vn_precompile_test_headers(${target})
endfunction()

# vn_add_test_support(<name> SOURCES ... LIBS ...): support code compiled once into a static
# library that the suites using it link.
function(vn_add_test_support name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    vn_test_target_defaults(${name})
    target_link_libraries(${name} PUBLIC ${ARG_LIBS} GTest::gtest GTest::gmock)
    target_include_directories(${name} PUBLIC ${VN_SOURCE_ROOT})
endfunction()

# vn_add_test(<name> SOURCES ... LIBS ... [LABELS ...] [TIMEOUT seconds] [SHARDS n] [OWN_MAIN])
# OWN_MAIN: the sources bring their own main(). The program runs as SHARDS ctest tests, each a
# process running its share of the cases (GoogleTest's sharding), so that start-up (Qt, the
# sanitizers) is paid once per shard rather than once per case, while the shards keep both cores
# busy. Without SHARDS: one shard per end-to-end test source (*E2eTest.cpp, they wait on real
# processes), one per four unit test sources, so shards stay the same size as suites grow.
# TIMEOUT: seconds per case, where every case is its own test (VN_TEST_EACH_CASE); a shard has
# VN_TEST_SHARD_TIMEOUT.
function(vn_add_test name)
    cmake_parse_arguments(ARG "OWN_MAIN" "TIMEOUT;SHARDS" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    vn_test_target_defaults(${name})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
    if(NOT ARG_OWN_MAIN)
        vn_test_main_library()
        target_link_libraries(${name} PRIVATE vntestmain)
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    if(NOT ARG_SHARDS)
        list(FILTER ARG_SOURCES INCLUDE REGEX "Test\\.cpp$")
        list(LENGTH ARG_SOURCES test_sources)
        if("e2e" IN_LIST ARG_LABELS)
            set(sources_per_shard 1)
        else()
            set(sources_per_shard 4)
        endif()
        math(EXPR ARG_SHARDS "(${test_sources} + ${sources_per_shard} - 1) / ${sources_per_shard}")
        if(ARG_SHARDS LESS 1)
            set(ARG_SHARDS 1)
        endif()
    endif()
    set(sandbox ${CMAKE_BINARY_DIR}/test-sandbox/${name})
    set(environment QT_QPA_PLATFORM=offscreen VN_TEST_SANDBOX=${sandbox}
        VN_REGISTRY_DIR=${sandbox}/registry VN_RUNTIME_DIR=${sandbox}/run VN_BIN_DIR=${VN_RUNTIME_DIR})
    if(VN_TEST_EACH_CASE)
        # The environment goes through `cmake -E env`: a semicolon-separated ENVIRONMENT list
        # does not survive gtest_discover_tests' PROPERTIES, and discovery runs with it too.
        list(JOIN environment ";" emulator_environment)
        set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR
            "${CMAKE_COMMAND};-E;env;${emulator_environment}")
        set(properties TIMEOUT ${ARG_TIMEOUT})
        if(ARG_LABELS)
            list(APPEND properties LABELS "${ARG_LABELS}")
        endif()
        gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${properties})
        return()
    endif()

    foreach(shard RANGE 1 ${ARG_SHARDS})
        set(shard_environment ${environment})
        if(ARG_SHARDS EQUAL 1)
            set(test ${name})
        else()
            set(test ${name}-${shard}of${ARG_SHARDS})
            math(EXPR index "${shard} - 1")
            list(APPEND shard_environment GTEST_TOTAL_SHARDS=${ARG_SHARDS} GTEST_SHARD_INDEX=${index})
            # Shards run at once: a registry each, so that one shard's clean-up never removes
            # what another has just written.
            list(TRANSFORM shard_environment REPLACE "^VN_REGISTRY_DIR=.*$"
                "VN_REGISTRY_DIR=${sandbox}/registry-${shard}")
        endif()
        add_test(NAME ${test} COMMAND ${name})
        set_tests_properties(${test} PROPERTIES TIMEOUT ${VN_TEST_SHARD_TIMEOUT}
            ENVIRONMENT "${shard_environment}")
        if(ARG_LABELS)
            set_tests_properties(${test} PROPERTIES LABELS "${ARG_LABELS}")
        endif()
        # End-to-end shards wait on real processes the longest: started first, they do not
        # trail at the end of a parallel run (a tree without timings from an earlier run).
        if("e2e" IN_LIST ARG_LABELS)
            set_tests_properties(${test} PROPERTIES COST 10)
        endif()
    endforeach()
endfunction()
