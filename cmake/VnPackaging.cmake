# Installation (`cmake --install`) and the Debian package (`make package`, CPack DEB).
#
#   bin/                         the programs
#   lib/<triplet>/varnel/        libvnsrm.so and libvnstatwin.so (sonames .so.0), private to the
#                                suite: the programs find them through their RUNPATH, and dlopen
#                                by name ("libvnsrm.so") searches the caller's RUNPATH
#   share/applications/          the Tool Box in the menu, one entry per model of the range
#   share/icons/hicolor/         our icons (scalable SVG)
#   share/man/man1/              a page per program
#   share/varnel/                engine-check sounds, simulator scenarios
#   /etc/varnel/status-monitor.reg   the machine-wide keys of the range's drivers (conffile),
#                                imported into the machine hive by the package's postinst
#   /etc/xdg/autostart/          the status monitor with its status windows at log-in
#
# The package always installs under /usr with its configuration in /etc, whatever prefix the
# build tree was configured with.

include(GNUInstallDirs)

# The models of the range whose drivers the package registers: driver "Varnel <model> Color
# Laser PCL6".
set(VN_PACKAGE_MODELS C210 C2300)

set(VN_INSTALL_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/varnel)
set(VN_PACKAGING_DIR ${VN_SOURCE_ROOT}/packaging)
set(VN_PACKAGING_BINARY_DIR ${CMAKE_BINARY_DIR}/packaging)

# ---- libraries: sonames and where they go ----------------------------------------------------

set_target_properties(vnsrm vnstatwin PROPERTIES
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR})
# libvnstatwin loads libvnsrm by name: it lies beside it.
set_target_properties(vnstatwin PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS vnsrm vnstatwin LIBRARY DESTINATION ${VN_INSTALL_PRIVATE_LIBDIR})

# ---- programs ----------------------------------------------------------------------------------

set(VN_INSTALLED_PROGRAMS vntoolbox vnstatmon vnprintersim vnprinterctl vnreg vnspool)
file(RELATIVE_PATH vn_bin_to_lib /${CMAKE_INSTALL_BINDIR} /${VN_INSTALL_PRIVATE_LIBDIR})
# The Tool Box loads libvnsrm, the monitor libvnstatwin, by name.
set_target_properties(vntoolbox vnstatmon PROPERTIES INSTALL_RPATH "$ORIGIN/${vn_bin_to_lib}")
# And they look there themselves first, as dlopen may be intercepted (AddressSanitizer), which
# makes the loader search the interceptor's RUNPATH instead of theirs.
target_compile_definitions(vnsrmlink PRIVATE VN_PRIVATE_LIBRARY_DIR="${vn_bin_to_lib}")
target_compile_definitions(vnstatwinhost PRIVATE VN_PRIVATE_LIBRARY_DIR="${vn_bin_to_lib}")
install(TARGETS ${VN_INSTALLED_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# ---- desktop entries, icons, man pages, data -------------------------------------------------

foreach(model IN LISTS VN_PACKAGE_MODELS)
    set(VN_MODEL ${model})
    string(TOLOWER ${model} vn_model_lower)
    configure_file(${VN_PACKAGING_DIR}/desktop/varnel-toolbox.desktop.in
        ${VN_PACKAGING_BINARY_DIR}/varnel-toolbox-${vn_model_lower}.desktop @ONLY)
    install(FILES ${VN_PACKAGING_BINARY_DIR}/varnel-toolbox-${vn_model_lower}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
endforeach()

install(FILES ${VN_PACKAGING_DIR}/icons/varnel-toolbox.svg
    ${VN_PACKAGING_DIR}/icons/varnel-status-monitor.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

foreach(program IN LISTS VN_INSTALLED_PROGRAMS)
    install(FILES ${VN_PACKAGING_DIR}/man/${program}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# Our PPD files (one per model, no filters: raw PJL passes), where CUPS's lpadmin -m finds them.
if(EXISTS ${VN_PACKAGING_DIR}/ppd)
    install(DIRECTORY ${VN_PACKAGING_DIR}/ppd/ DESTINATION ${CMAKE_INSTALL_DATADIR}/ppd/varnel
        FILES_MATCHING PATTERN "*.ppd")
endif()

install(DIRECTORY ${VN_SOURCE_ROOT}/printersim/scenarios/
    DESTINATION ${CMAKE_INSTALL_DATADIR}/varnel/scenarios FILES_MATCHING PATTERN "*.json")

# The engine-check sounds (our own tones, as the demo has them).
add_custom_command(OUTPUT ${VN_PACKAGING_BINARY_DIR}/files/sounds.stamp
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${VN_PACKAGING_BINARY_DIR}/files
    COMMAND ${VN_SOURCE_ROOT}/scripts/demo-files.sh ${VN_PACKAGING_BINARY_DIR}/files > /dev/null
    COMMAND ${CMAKE_COMMAND} -E touch ${VN_PACKAGING_BINARY_DIR}/files/sounds.stamp
    DEPENDS ${VN_SOURCE_ROOT}/scripts/demo-files.sh
    COMMENT "Making the engine-check sounds")
add_custom_target(vnpackagefiles ALL DEPENDS ${VN_PACKAGING_BINARY_DIR}/files/sounds.stamp)
install(DIRECTORY ${VN_PACKAGING_BINARY_DIR}/files/sounds/
    DESTINATION ${CMAKE_INSTALL_DATADIR}/varnel/sounds)

# The machine-wide keys, one driver key per model. %DATADIR% becomes the installed data folder at
# install time.
set(VN_DRIVER_KEYS "")
foreach(model IN LISTS VN_PACKAGE_MODELS)
    set(VN_MODEL ${model})
    file(READ ${VN_PACKAGING_DIR}/registry/driver-key.reg.in vn_driver_key)
    string(CONFIGURE "${vn_driver_key}" vn_driver_key @ONLY)
    string(APPEND VN_DRIVER_KEYS "${vn_driver_key}")
endforeach()
configure_file(${VN_PACKAGING_DIR}/registry/status-monitor.reg.in
    ${VN_PACKAGING_BINARY_DIR}/status-monitor.reg.in @ONLY)

# /etc files: /etc under the /usr prefix (the package), <prefix>/etc under any other; decided at
# install time, when CPack has set the prefix to /usr.
install(CODE "
    if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
        set(vn_etc /etc)
    else()
        set(vn_etc \"\${CMAKE_INSTALL_PREFIX}/etc\")
    endif()
    file(READ \"${VN_PACKAGING_BINARY_DIR}/status-monitor.reg.in\" vn_keys)
    string(REPLACE \"%DATADIR%\" \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/varnel\"
        vn_keys \"\${vn_keys}\")
    file(WRITE \"${VN_PACKAGING_BINARY_DIR}/install/status-monitor.reg\" \"\${vn_keys}\")
    file(INSTALL DESTINATION \"\${vn_etc}/varnel\" TYPE FILE
        FILES \"${VN_PACKAGING_BINARY_DIR}/install/status-monitor.reg\")
    file(INSTALL DESTINATION \"\${vn_etc}/xdg/autostart\" TYPE FILE
        FILES \"${VN_PACKAGING_DIR}/desktop/varnel-status-monitor.desktop\")
")

# ---- the Debian package ----------------------------------------------------------------------

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME varnel-printer-care)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Varnel)
set(CPACK_PACKAGE_CONTACT "Varnel printer care maintainers <printer-care@varnel.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Tool Box and status monitor for Varnel colour laser printers")
set(CPACK_PACKAGE_DESCRIPTION
    "The Tool Box (vntoolbox) shows and changes the settings of a printer of the Varnel colour \
laser range and runs its diagnostics, in a window or from scripts. The status monitor \
(vnstatmon) watches the printers of the range and any PJL printer on the network and shows a \
status window per printer. Also a simulated printer (vnprintersim) and the registry and spooler \
tools (vnreg, vnspool).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Installs with DESTDIR, so that the prefix is /usr itself while the /etc files are placed.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "cups")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cups-client")
configure_file(${VN_PACKAGING_DIR}/debian/conffiles ${VN_PACKAGING_BINARY_DIR}/debian/conffiles
    COPYONLY)
foreach(script postinst postrm)
    configure_file(${VN_PACKAGING_DIR}/debian/${script} ${VN_PACKAGING_BINARY_DIR}/debian/${script}
        COPYONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
        WORLD_READ WORLD_EXECUTE)
endforeach()
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${VN_PACKAGING_BINARY_DIR}/debian/conffiles
    ${VN_PACKAGING_BINARY_DIR}/debian/postinst
    ${VN_PACKAGING_BINARY_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)

# The package built, installed into a private root, used, removed and purged (dpkg, no system
# change). Needs every installed program built, as `make test` builds them.
add_test(NAME package_check
    COMMAND ${VN_PACKAGING_DIR}/tests/package-check.sh ${CMAKE_BINARY_DIR} ${CMAKE_CPACK_COMMAND})
set_tests_properties(package_check PROPERTIES LABELS package TIMEOUT 180 SKIP_RETURN_CODE 77)
