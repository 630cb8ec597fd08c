# Installation and the Debian package: `cmake --build --preset release --target package` (or
# scripts/package.sh) writes build/release/kolmary_<version>_amd64.deb.
#
# CPack's DEB generator rather than a debian/ folder with debhelper: the build is CMake's already, so the
# package comes from the same install rules that a developer can try with `cmake --install`, in one
# command, without a second description of the files to keep in step. dpkg-shlibdeps gives the
# dependencies of the binaries; what the program needs at run time besides (Qt's Slovak texts, the
# fonts its documents are laid out with) is named below.

include(GNUInstallDirs)

set(KOLMARY_APP_ID "sk.kolmary.Kolmary")
set(KOLMARY_HOMEPAGE "https://kolmary.sk/")
set(KOLMARY_LICENSE "LicenseRef-proprietary")
set(KOLMARY_MAINTAINER "Kolmary <kolmary@kolmary.sk>")
# The date of this version (the newest entry of packaging/changelog).
set(KOLMARY_RELEASE_DATE "2026-12-18")

set(packaging ${CMAKE_SOURCE_DIR}/packaging)
set(generated ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${generated})

configure_file(${packaging}/${KOLMARY_APP_ID}.metainfo.xml.in ${generated}/${KOLMARY_APP_ID}.metainfo.xml @ONLY)

# The manual pages and the bash completion, written from the programs' own --help.
add_custom_command(
  OUTPUT ${generated}/kolmary.1 ${generated}/kolmary-cli.1 ${generated}/kolmary-cli.bash-completion
  COMMAND /usr/bin/python3 ${packaging}/manpages.py $<TARGET_FILE:kolmary> $<TARGET_FILE:kolmary-cli>
    ${PROJECT_VERSION} ${KOLMARY_RELEASE_DATE} ${generated}
  DEPENDS kolmary kolmary-cli ${packaging}/manpages.py
  COMMENT "Manual pages and bash completion from --help")
set(gzipped)
foreach(page kolmary.1 kolmary-cli.1)
  add_custom_command(OUTPUT ${generated}/${page}.gz
    COMMAND gzip -9nc ${generated}/${page} > ${generated}/${page}.gz
    DEPENDS ${generated}/${page})
  list(APPEND gzipped ${generated}/${page}.gz)
endforeach()
add_custom_command(OUTPUT ${generated}/changelog.gz
  COMMAND gzip -9nc ${packaging}/changelog > ${generated}/changelog.gz
  DEPENDS ${packaging}/changelog)

# The icon in the sizes of the hicolor theme, drawn from its SVG.
set(icon_sizes 16 24 32 48 64 128 256)
set(icons)
find_program(RSVG_CONVERT rsvg-convert)
if(RSVG_CONVERT)
  foreach(size ${icon_sizes})
    set(png ${generated}/icons/${size}x${size}/${KOLMARY_APP_ID}.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}/icons/${size}x${size}
      COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} ${packaging}/icons/kolmary.svg -o ${png}
      DEPENDS ${packaging}/icons/kolmary.svg)
    list(APPEND icons ${png})
  endforeach()
else()
  message(STATUS "rsvg-convert not found (package librsvg2-bin): the package gets only the SVG icon")
endif()

add_custom_target(packaging_files ALL
  DEPENDS ${gzipped} ${generated}/kolmary-cli.bash-completion ${generated}/changelog.gz ${icons})

install(TARGETS kolmary kolmary-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${packaging}/${KOLMARY_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${generated}/${KOLMARY_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${packaging}/icons/kolmary.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
  RENAME ${KOLMARY_APP_ID}.svg)
if(RSVG_CONVERT)
  foreach(size ${icon_sizes})
    install(FILES ${generated}/icons/${size}x${size}/${KOLMARY_APP_ID}.png
      DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
endif()
install(FILES ${gzipped} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${generated}/kolmary-cli.bash-completion DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
  RENAME kolmary-cli)
install(FILES ${packaging}/copyright ${generated}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kolmary)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kolmary)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Kolmary)
set(CPACK_PACKAGE_CONTACT ${KOLMARY_MAINTAINER})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KOLMARY_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${KOLMARY_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n, fonts-dejavu-core, fonts-liberation2")
# CPack indents every line after the first by one space and writes an empty line as " .".
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "race office for cross-country ski races
Kolmary keeps the races and their age categories, takes registrations
(typed, imported or downloaded) and bank payments, gives out start numbers
and start times, times the race with an on-screen stopwatch fed by a key, a
button or a serial timing device, records the finishers by start number,
and prints and exports the start list and the results.

The program kolmary has Slovak windows; kolmary-cli does the same work from
scripts.")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
