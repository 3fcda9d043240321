# Installing as people install Linux software: `cmake --install` and a Debian package by CPack
# (cpack -G DEB in the build folder). A system install is updated by its package; the updater
# UpdateQor is installed too, but the client only checks for updates when its own folder is
# writable (a portable install).
include(GNUInstallDirs)

install(TARGETS Qor qor-peer qor-directory UpdateQor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/qor.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The program icon drawn at build time, in the sizes the hicolor theme looks for.
foreach(size 16 32 48 64 128 256)
  install(FILES ${PROJECT_BINARY_DIR}/resources/art/icons/hicolor/${size}x${size}/qor.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

set(CPACK_PACKAGE_NAME qor)
set(CPACK_PACKAGE_VERSION ${QOR_FOUR_PART_VERSION})
set(CPACK_PACKAGE_VENDOR "Qor")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Serverless LAN instant messenger")
set(CPACK_PACKAGE_CONTACT "Qor maintainers <qor@localhost>")
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON) # dependencies from the programs' libraries (dpkg-shlibdeps)
# Loaded at run time, so dpkg-shlibdeps cannot see it: the platform plugins (xcb, wayland).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_STRIP_FILES ON)
include(CPack)
