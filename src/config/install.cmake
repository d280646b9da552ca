# cmake --install: the program, its desktop entry (it can be chosen to open
# folders), its icon in the hicolor theme and its AppStream metainfo.
include(GNUInstallDirs)
set(ZX_INSTALL_FILES ${CMAKE_SOURCE_DIR}/src/config/install)
install(TARGETS zarvex RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${ZX_INSTALL_FILES}/com.hathelsoftware.Zarvex.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${ZX_INSTALL_FILES}/zarvex.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${ZX_INSTALL_FILES}/com.hathelsoftware.Zarvex.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The manual page, compressed as Debian installs manual pages.
find_program(ZX_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/zarvex.1.gz
                   COMMAND ${ZX_GZIP} -9nc ${ZX_INSTALL_FILES}/zarvex.1 > ${CMAKE_BINARY_DIR}/zarvex.1.gz
                   DEPENDS ${ZX_INSTALL_FILES}/zarvex.1 VERBATIM)
add_custom_target(zx_manpage ALL DEPENDS ${CMAKE_BINARY_DIR}/zarvex.1.gz)
install(FILES ${CMAKE_BINARY_DIR}/zarvex.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# ./zx package: a Debian package of everything installed above (CPack's DEB
# generator; run-time dependencies computed from the binaries by
# dpkg-shlibdeps).
set(ZX_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/zarvex)
install(FILES ${ZX_INSTALL_FILES}/copyright DESTINATION ${ZX_DOC_DIR})
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
                   COMMAND ${ZX_GZIP} -9nc ${ZX_INSTALL_FILES}/changelog > ${CMAKE_BINARY_DIR}/changelog.gz
                   DEPENDS ${ZX_INSTALL_FILES}/changelog VERBATIM)
add_custom_target(zx_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${ZX_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zarvex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Zarvex developers <developers@zarvex.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "three-panel keyboard-driven file manager")
set(CPACK_PACKAGE_DESCRIPTION "Zarvex shows three directory panels side by side, each with its own drive
tabs. Single letters are commands; it carries a text editor, archive tools,
file encryption, a directory tree and a file search.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hunspell-en-us, shared-mime-info, desktop-file-utils")
include(CPack)
