# vn_add_resource_bundle(<target> FOLDER <resource folder> SYMBOL <qualified function name>)
#
# Compiles the resource folder (strings/<language>.txt and dialogs/<language>/<id>.dlg) with
# vnrescomp into a C++ source defining `const vn::ResourceBundle &<SYMBOL>()` and adds it to
# <target>. The bundle is regenerated whenever an input file or the tool changes; a file added
# or removed makes CMake re-run the glob on the next build.
function(vn_add_resource_bundle target)
    cmake_parse_arguments(ARG "" "FOLDER;SYMBOL" "" ${ARGN})
    if(NOT ARG_FOLDER OR NOT ARG_SYMBOL)
        message(FATAL_ERROR "vn_add_resource_bundle(${target}): FOLDER and SYMBOL are required")
    endif()
    get_filename_component(folder ${ARG_FOLDER} ABSOLUTE)
    file(GLOB_RECURSE inputs CONFIGURE_DEPENDS
        ${folder}/strings/*
        ${folder}/dialogs/*)
    string(REGEX REPLACE "[^A-Za-z0-9_]" "_" stem ${ARG_SYMBOL})
    set(output ${CMAKE_CURRENT_BINARY_DIR}/${stem}_bundle.cpp)
    add_custom_command(
        OUTPUT ${output}
        COMMAND vnrescomp --symbol ${ARG_SYMBOL} ${folder} ${output}
        DEPENDS vnrescomp ${inputs}
        COMMENT "Compiling resources of ${folder}"
        VERBATIM)
    target_sources(${target} PRIVATE ${output})
endfunction()
