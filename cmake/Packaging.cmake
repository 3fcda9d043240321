# SPDX-License-Identifier: GPL-3.0-or-later
# Installing as people install Linux software: `cmake --install` and a Debian package by CPack
# (scripts/package.sh: a Release build with Debian's build flags, cpack -G DEB, lintian). A system
# install is updated by its package; the updater UpdateQor is installed too, but only a portable
# install updates itself.
include(GNUInstallDirs)

install(TARGETS Qor qor-peer qor-directory UpdateQor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/qor.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The program icon drawn at build time, in the sizes the hicolor theme looks for.
foreach(size 16 32 48 64 128 256)
  install(FILES ${PROJECT_BINARY_DIR}/resources/art/icons/hicolor/${size}x${size}/qor.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# The manual pages and the package's documents, compressed as Debian does it (gzip -9n: no name and
# no time stamp in the file, so the package is the same from the same sources).
set(_qor_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/qor)
set(_qor_compressed "")
function(_qor_gzip source output destination)
  add_custom_command(
    OUTPUT ${output}
    COMMAND sh -c "gzip -9nc \"$1\" > \"$2\"" sh ${source} ${output}
    DEPENDS ${source}
    VERBATIM)
  install(FILES ${output} DESTINATION ${destination})
  set(_qor_compressed ${_qor_compressed} ${output} PARENT_SCOPE)
endfunction()
foreach(page Qor.1 qor-peer.1 qor-directory.1 UpdateQor.1 qor-rendezvous.8)
  string(REGEX REPLACE ".*\\.([0-9])$" "\\1" section ${page})
  _qor_gzip(${PROJECT_SOURCE_DIR}/packaging/man/${page} ${PROJECT_BINARY_DIR}/man/${page}.gz
            ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
_qor_gzip(${PROJECT_SOURCE_DIR}/packaging/debian/changelog ${PROJECT_BINARY_DIR}/doc/changelog.gz ${_qor_doc_dir})
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/man ${PROJECT_BINARY_DIR}/doc)
add_custom_target(qor_documents ALL DEPENDS ${_qor_compressed})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright DESTINATION ${_qor_doc_dir})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME qor)

# The package's version is the changelog's newest entry: they must not drift apart.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog _qor_changelog_head LIMIT_COUNT 1)
if(NOT _qor_changelog_head MATCHES "^qor \\(${QOR_FOUR_PART_VERSION}\\) ")
  message(FATAL_ERROR "packaging/debian/changelog does not start with version ${QOR_FOUR_PART_VERSION}")
endif()

set(CPACK_PACKAGE_NAME qor)
set(CPACK_PACKAGE_VERSION ${QOR_FOUR_PART_VERSION})
set(CPACK_PACKAGE_VENDOR "Qor developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "serverless instant messenger for an office network")
# Lines of at most 72 columns, as Debian's tools show them.
set(CPACK_PACKAGE_DESCRIPTION
    "Qor finds the colleagues on the local network by UDP broadcast, with\n"
    "no server to run, keeps a roster by department, chats one-to-one and\n"
    "in groups, sends files and folders, shares a catalogue of files and\n"
    "keeps every conversation in a local encrypted database.\n"
    "\n"
    "The package holds the Qor client (Qt, Chinese user interface),\n"
    "qor-peer (the client without windows, driven from standard input),\n"
    "qor-directory (imports and exports the phone book from spreadsheets),\n"
    "the updater of portable installs, and qor-rendezvous, the server\n"
    "through which colleagues on other networks meet, with its systemd\n"
    "unit (installed, not enabled).")
string(CONCAT CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGE_CONTACT "Qor developers <qor-devel@example.org>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Qor developers <qor-devel@example.org>")
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON) # dependencies from the programs' libraries (dpkg-shlibdeps)
# Not seen by dpkg-shlibdeps: the platform plugins (xcb, wayland), loaded at run time, and a font
# with the Chinese characters of the user interface.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-noto-cjk | fonts-wqy-microhei")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libreoffice-calc")
# The systemd unit's maintainer scripts, as dh_installsystemd --no-enable writes them.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/debian/postinst
    ${PROJECT_SOURCE_DIR}/packaging/debian/prerm ${PROJECT_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
set(CPACK_STRIP_FILES ON) # with CMAKE_STRIP=packaging/debian/strip (scripts/package.sh), as dh_strip
include(CPack)
