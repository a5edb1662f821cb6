# Warnings and sanitizers for every target of the project, applied through vn_target_defaults().

add_library(vn_build_options INTERFACE)
target_compile_options(vn_build_options INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
    -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough)
if(VN_WERROR)
    target_compile_options(vn_build_options INTERFACE -Werror)
endif()
if(VN_SANITIZE)
    # Line tables are all a sanitizer report needs; full debug information and the default
    # linker cost the test build minutes.
    target_compile_options(vn_build_options INTERFACE
        -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g1)
    target_link_options(vn_build_options INTERFACE -fsanitize=address,undefined -fuse-ld=gold)
endif()
target_include_directories(vn_build_options INTERFACE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
target_compile_definitions(vn_build_options INTERFACE QT_NO_KEYWORDS QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)

# Links a target against the project-wide options (warnings, sanitizers, include root); it gets
# a shared precompiled header at the end of the configuration (VnPrecompiledHeaders).
function(vn_target_defaults target)
    target_link_libraries(${target} PRIVATE vn_build_options)
    set_property(GLOBAL APPEND PROPERTY VN_DEFAULT_TARGETS ${target})
endfunction()

include(VnPrecompiledHeaders)
