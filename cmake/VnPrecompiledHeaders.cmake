# Qt's, GoogleTest's and the standard library's headers are most of the compile time of every
# source. With GCC, every target set up by vn_target_defaults() that compiles against Qt reuses
# one of the tree's few precompiled headers, chosen by what it sees of Qt: the Widgets one when Qt
# Widgets is among its usage requirements, the QtCore one otherwise; test targets
# (vn_test_target_defaults) use the same with GoogleTest and GoogleMock added. A target that
# brings its own precompiled header, compile options or symbol visibility compiles without: a
# reused header needs the same flags. -Winvalid-pch with -Werror stops the build where they
# differ. Other compilers (clang for the fuzzing builds) compile without these headers.

set(VN_PCH_CORE_HEADERS
    <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList>
    <QLoggingCategory> <QObject> <QPointer> <QString> <QStringList> <QStringView> <QTimer> <QUrl>
    <algorithm> <array> <atomic> <chrono> <cstdint> <cstring> <functional> <map> <memory> <mutex>
    <optional> <string> <string_view> <vector>)
set(VN_PCH_WIDGETS_HEADERS ${VN_PCH_CORE_HEADERS}
    <QApplication> <QComboBox> <QDialog> <QKeyEvent> <QLabel> <QLineEdit> <QMouseEvent>
    <QPainter> <QPixmap> <QPushButton> <QWidget>)
set(VN_PCH_TEST_HEADERS <gtest/gtest.h> <gmock/gmock.h> <QProcess> <QTemporaryDir>)

# The targets whose headers and definitions <target> compiles with: its own links and what
# they pass on (link-only dependencies bring no headers).
function(vn_compile_closure target out)
    set(queue ${target})
    set(seen "")
    while(queue)
        list(POP_FRONT queue current)
        if(current IN_LIST seen OR NOT TARGET ${current})
            continue()
        endif()
        list(APPEND seen ${current})
        set(links "")
        if(current STREQUAL target)
            get_target_property(links ${current} LINK_LIBRARIES)
        endif()
        get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
        foreach(link IN LISTS links interface)
            if(link AND NOT link MATCHES "^\\$<" AND TARGET ${link})
                list(APPEND queue ${link})
            endif()
        endforeach()
    endwhile()
    set(${out} ${seen} PARENT_SCOPE)
endfunction()

# An empty library that only owns a precompiled header, with the flags of its users.
function(vn_add_pch_owner name headers)
    set(source ${CMAKE_BINARY_DIR}/precompiled/${name}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "// Only the precompiled header of ${name}.\n")
    add_library(${name} STATIC ${source})
    target_link_libraries(${name} PRIVATE vn_build_options ${ARGN})
    target_precompile_headers(${name} PRIVATE ${headers})
endfunction()

# Marks <target> as a test target: its precompiled header has GoogleTest too.
function(vn_precompile_test_headers target)
    set_property(GLOBAL APPEND PROPERTY VN_TEST_TARGETS ${target})
endfunction()

function(vn_apply_precompiled_headers)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        return()
    endif()
    vn_add_pch_owner(vnpch_core "${VN_PCH_CORE_HEADERS}" Qt6::Core)
    vn_add_pch_owner(vnpch_widgets "${VN_PCH_WIDGETS_HEADERS}" Qt6::Widgets)
    get_property(tests GLOBAL PROPERTY VN_TEST_TARGETS)
    if(tests)
        vn_add_pch_owner(vnpch_test_core "${VN_PCH_CORE_HEADERS};${VN_PCH_TEST_HEADERS}"
            Qt6::Core GTest::gtest GTest::gmock)
        vn_add_pch_owner(vnpch_test_widgets "${VN_PCH_WIDGETS_HEADERS};${VN_PCH_TEST_HEADERS}"
            Qt6::Widgets GTest::gtest GTest::gmock)
    endif()
    get_property(targets GLOBAL PROPERTY VN_DEFAULT_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(own_pch ${target} PRECOMPILE_HEADERS)
        get_target_property(reused_pch ${target} PRECOMPILE_HEADERS_REUSE_FROM)
        get_target_property(options ${target} COMPILE_OPTIONS)
        get_target_property(visibility ${target} CXX_VISIBILITY_PRESET)
        if(own_pch OR reused_pch OR options OR visibility)
            continue()
        endif()
        set(owner vnpch)
        if(target IN_LIST tests)
            set(owner vnpch_test)
        endif()
        vn_compile_closure(${target} closure)
        if(Qt6::Widgets IN_LIST closure)
            target_precompile_headers(${target} REUSE_FROM ${owner}_widgets)
        elseif(Qt6::Core IN_LIST closure)
            target_precompile_headers(${target} REUSE_FROM ${owner}_core)
        endif()
    endforeach()
endfunction()

cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL vn_apply_precompiled_headers)
