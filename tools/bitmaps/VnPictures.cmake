# vn_add_tool_box_pictures(<target>)
#
# Draws the Tool Box's bitmaps and icons with vnbitmaps into <build>/pictures (PNG and BMP, with
# the 256-colour twins) and adds the generated source that embeds them to <target>. Redrawn
# whenever the tool changes.
function(vn_add_tool_box_pictures target)
    set(folder ${CMAKE_CURRENT_BINARY_DIR}/pictures)
    set(output ${CMAKE_CURRENT_BINARY_DIR}/ToolBoxPicturesData.cpp)
    add_custom_command(
        OUTPUT ${output}
        COMMAND vnbitmaps ${folder} ${output}
        DEPENDS vnbitmaps
        COMMENT "Drawing the Tool Box's bitmaps and icons"
        VERBATIM)
    target_sources(${target} PRIVATE ${output})
endfunction()

# vn_add_status_window_pictures(<target>): the same for the status window's bitmaps and icons.
function(vn_add_status_window_pictures target)
    set(folder ${CMAKE_CURRENT_BINARY_DIR}/pictures)
    set(output ${CMAKE_CURRENT_BINARY_DIR}/StatusWindowPicturesData.cpp)
    add_custom_command(
        OUTPUT ${output}
        COMMAND vnbitmaps --set statwin ${folder} ${output}
        DEPENDS vnbitmaps
        COMMENT "Drawing the status window's bitmaps and icons"
        VERBATIM)
    target_sources(${target} PRIVATE ${output})
endfunction()
