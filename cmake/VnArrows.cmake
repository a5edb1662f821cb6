# Dependencies point one way: the status monitor and the simulated printer sit below the Tool
# Box and beside each other, sharing only printerwire/. Configuration fails when
#   - a target defined under monitor/ or printersim/ (tests included) links a Tool Box library
#     (vnpjl*, vntb*, vntoolbox*), directly or through the libraries it links;
#   - a file under monitor/ includes "printersim/..." or "toolbox/...";
#   - a file under printersim/ includes "toolbox/..." or "monitor/vnstatmon/...".
# The scan runs whenever CMake configures (every CI run configures afresh).
#
# Include this file once, after every add_subdirectory(): including it runs the check.

set(VN_ARROWS_TOOLBOX_LIBRARY "^(vnpjl|vntb|vntoolbox)")

# Every target defined in `dir` and the folders below it.
function(vn_arrows_targets_below dir out)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
        vn_arrows_targets_below(${subdir} below)
        list(APPEND targets ${below})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The library names in a link list: generator expressions such as $<LINK_ONLY:x> reduced to the
# names inside them; flags and paths dropped.
function(vn_arrows_link_names list out)
    set(names "")
    foreach(item IN LISTS list)
        string(REGEX REPLACE "\\$<[A-Za-z_]+:" "" item "${item}")
        string(REPLACE ">" "" item "${item}")
        string(REPLACE "$<" "" item "${item}")
        string(REGEX MATCHALL "[A-Za-z0-9_.+:-]+" parts "${item}")
        foreach(part IN LISTS parts)
            if(NOT part MATCHES "^-" AND NOT part MATCHES "/")
                list(APPEND names ${part})
            endif()
        endforeach()
    endforeach()
    set(${out} ${names} PARENT_SCOPE)
endfunction()

# The Tool Box libraries `target` links, directly or through the targets it links, as
# "library (through a -> b)" texts.
function(vn_arrows_toolbox_links target out)
    set(found "")
    set(seen ${target})
    set(queue ${target})
    set(path_${target} ${target})
    while(queue)
        list(POP_FRONT queue current)
        get_target_property(type ${current} TYPE)
        set(links "")
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
            get_target_property(direct ${current} LINK_LIBRARIES)
            if(direct)
                list(APPEND links ${direct})
            endif()
        endif()
        get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
        if(interface)
            list(APPEND links ${interface})
        endif()
        vn_arrows_link_names("${links}" names)
        foreach(name IN LISTS names)
            if(name IN_LIST seen)
                continue()
            endif()
            list(APPEND seen ${name})
            set(path_${name} "${path_${current}} -> ${name}")
            if(name MATCHES "${VN_ARROWS_TOOLBOX_LIBRARY}")
                list(APPEND found "${name} (${path_${name}})")
            elseif(TARGET ${name})
                get_target_property(imported ${name} IMPORTED)
                if(NOT imported)
                    list(APPEND queue ${name})
                endif()
            endif()
        endforeach()
    endwhile()
    set(${out} "${found}" PARENT_SCOPE)
endfunction()

# Files under `dir` whose #include lines match `pattern`, as "file: include" texts.
function(vn_arrows_includes dir pattern out)
    file(GLOB_RECURSE files LIST_DIRECTORIES false
        ${dir}/*.h ${dir}/*.hpp ${dir}/*.cpp ${dir}/*.cc ${dir}/*.c)
    set(found "")
    foreach(file IN LISTS files)
        file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
        foreach(line IN LISTS lines)
            if(line MATCHES "#[ \t]*include[ \t]*[\"<]([^\">]*)[\">]")
                set(included "${CMAKE_MATCH_1}")
                if(included MATCHES "${pattern}")
                    file(RELATIVE_PATH relative ${VN_SOURCE_ROOT} ${file})
                    list(APPEND found "${relative}: ${included}")
                endif()
            endif()
        endforeach()
    endforeach()
    set(${out} "${found}" PARENT_SCOPE)
endfunction()

function(vn_check_arrows)
    set(problems "")
    foreach(module monitor printersim)
        set(dir ${VN_SOURCE_ROOT}/${module})
        if(NOT EXISTS ${dir}/CMakeLists.txt)
            continue()
        endif()
        vn_arrows_targets_below(${dir} targets)
        foreach(target IN LISTS targets)
            vn_arrows_toolbox_links(${target} links)
            foreach(link IN LISTS links)
                list(APPEND problems "${module}: target ${target} links Tool Box library ${link}")
            endforeach()
        endforeach()
    endforeach()

    # "../" prefixes do not hide an include either.
    set(prefix "^(\\.\\./)*")
    vn_arrows_includes(${VN_SOURCE_ROOT}/monitor "${prefix}(printersim|toolbox)/" includes)
    foreach(include IN LISTS includes)
        list(APPEND problems "monitor may not include the simulator or the Tool Box: ${include}")
    endforeach()
    vn_arrows_includes(${VN_SOURCE_ROOT}/printersim "${prefix}(toolbox/|monitor/vnstatmon)"
        includes)
    foreach(include IN LISTS includes)
        list(APPEND problems
            "printersim may not include the Tool Box or the status monitor: ${include}")
    endforeach()

    if(problems)
        list(JOIN problems "\n  " text)
        message(FATAL_ERROR "Dependency arrows point the wrong way (cmake/VnArrows.cmake):\n"
            "  ${text}\n"
            "What the monitor and the simulator share belongs in printerwire/.")
    endif()
endfunction()

vn_check_arrows()
