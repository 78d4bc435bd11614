# Installation layout and the Debian package of both programs. The desktop entry, icon,
# metadata and manual pages live in packaging/.
include(GNUInstallDirs)

set(app_id org.terravane.Terravane)
set(pkg_src ${CMAKE_SOURCE_DIR}/packaging)
set(pkg_out ${CMAKE_BINARY_DIR}/packaging)

install(TARGETS terravane-dl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET terravane)
  install(TARGETS terravane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES ${CMAKE_SOURCE_DIR}/assets/opencc/t2s_chars.json
        DESTINATION ${CMAKE_INSTALL_DATADIR}/terravane/opencc)

if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  return()
endif()

# Manual pages and the changelog carry the version and are installed compressed, as
# Debian expects; gzip -n keeps the package reproducible.
set(compressed)
foreach(page terravane-dl.1 terravane.1 changelog)
  configure_file(${pkg_src}/${page}.in ${pkg_out}/${page} @ONLY)
  add_custom_command(
    OUTPUT ${pkg_out}/${page}.gz
    COMMAND gzip -9nfk ${pkg_out}/${page}
    DEPENDS ${pkg_out}/${page}
    COMMENT "Compressing ${page}")
  list(APPEND compressed ${pkg_out}/${page}.gz)
endforeach()
add_custom_target(terravane_packaging_files ALL DEPENDS ${compressed})
configure_file(${pkg_src}/${app_id}.metainfo.xml ${pkg_out}/${app_id}.metainfo.xml @ONLY)

install(FILES ${pkg_out}/terravane-dl.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${pkg_src}/${app_id}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${pkg_out}/${app_id}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${pkg_src}/${app_id}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 32 48 64 128 256)
  install(FILES ${pkg_src}/icons/${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${app_id}.png)
endforeach()
if(TARGET terravane)
  install(FILES ${pkg_out}/terravane.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(FILES ${pkg_src}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${pkg_out}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME terravane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Terravane Team <team@terravane.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "map and interface pack switcher for a Chinese online game")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Terravane backs up the game's own map and interface files, installs map packs\n"
    "and interface packs in their place and restores the originals on request. Packs\n"
    "are downloaded with a multi-connection resumable HTTP downloader, which the\n"
    "package also offers on the command line as terravane-dl.")
list(JOIN CPACK_DEBIAN_PACKAGE_DESCRIPTION "" CPACK_DEBIAN_PACKAGE_DESCRIPTION)
# A tool for players rather than a game itself, so not in the games section.
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Dependencies come from the libraries the programs link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The character table the programs load names the dictionary file of the OpenCC data.
# Every text of the desktop program is Chinese, and a fresh system has no font to show
# it (the windows come up as boxes). The desktop program opens web pages through xdg-open.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libopencc-data, fonts-wqy-microhei | fonts-noto-cjk | fonts-wqy-zenhei")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_STRIP_FILES ON)
include(CPack)

# What can be checked of an installation without a package: the layout under a temporary
# prefix, the validators of the desktop entry and metadata, and --version.
add_test(NAME packaging_install_check
         COMMAND ${CMAKE_SOURCE_DIR}/tests/packaging/install_check.sh ${CMAKE_BINARY_DIR}
                 ${PROJECT_VERSION})
set_tests_properties(packaging_install_check PROPERTIES LABELS unit)
