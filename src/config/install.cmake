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
