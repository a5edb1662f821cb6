# One GoogleTest executable per module: vn_add_test(<name> SOURCES ... LIBS ...).
# Tests run without a display (offscreen Qt platform) and with a private registry and runtime
# folder under the build tree, so they never touch the user's own settings.

include(GoogleTest)

# GoogleTest's main after giving each test process its own runtime folder in the sandbox.
function(vn_test_main_library)
    if(NOT TARGET vntestmain)
        add_library(vntestmain STATIC ${VN_SOURCE_ROOT}/tools/testmain/VnTestMain.cpp)
        target_link_libraries(vntestmain PUBLIC GTest::gtest)
    endif()
endfunction()

function(vn_add_test name)
    # OWN_MAIN: the sources bring their own main().
    cmake_parse_arguments(ARG "OWN_MAIN" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    # The sanitizer build runs the unit tests only; end-to-end suites are not even built there.
    if(VN_SANITIZE AND "e2e" IN_LIST ARG_LABELS)
        return()
    endif()
    vn_test_main_library()
    add_executable(${name} ${ARG_SOURCES})
    vn_target_defaults(${name})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
    if(NOT ARG_OWN_MAIN)
        target_link_libraries(${name} PRIVATE vntestmain)
    endif()
    # GoogleTest, GoogleMock and QtCore dominate the compile time of every test source.
    target_precompile_headers(${name} PRIVATE
        <gtest/gtest.h> <gmock/gmock.h> <QByteArray> <QDir> <QFile> <QProcess> <QString>
        <QStringList> <QTemporaryDir> <string> <vector>)
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    # The test environment goes through `cmake -E env`: a semicolon-separated ENVIRONMENT list
    # does not survive gtest_discover_tests' PROPERTIES, and discovery runs with it too.
    set(sandbox ${CMAKE_BINARY_DIR}/test-sandbox/${name})
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR
        "${CMAKE_COMMAND};-E;env;QT_QPA_PLATFORM=offscreen;VN_TEST_SANDBOX=${sandbox};VN_REGISTRY_DIR=${sandbox}/registry;VN_RUNTIME_DIR=${sandbox}/run;VN_BIN_DIR=${VN_RUNTIME_DIR}")
    set(properties TIMEOUT ${ARG_TIMEOUT})
    if(ARG_LABELS)
        list(APPEND properties LABELS "${ARG_LABELS}")
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${properties})
endfunction()
