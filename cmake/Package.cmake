# Installation (GNUInstallDirs; the programs and desktop data install from
# their own folders) and the Debian package:
#
#   cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release
#   cmake --build build/release
#   cmake --install build/release                 # to /usr/local, or --prefix
#   (cd build/release && cpack -G DEB)            # flopdex_VERSION_ARCH.deb
#
# The package's dependencies come from dpkg-shlibdeps (dpkg-dev).

set(FLOPDEX_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/flopdex)

# The Maintainer field and the changelog's signature. The default is a
# placeholder (lintian calls its mail host bogus); a release sets a real one.
set(FLOPDEX_MAINTAINER_PLACEHOLDER "The Flopdex developers <flopdex@invalid>")
set(FLOPDEX_MAINTAINER "${FLOPDEX_MAINTAINER_PLACEHOLDER}"
    CACHE STRING "Maintainer field of the Debian package and signature of its changelog")

# Debian wants the licence as doc/<package>/copyright and a compressed
# changelog (gzip -n: no name or time stamp inside, so the bytes are the same
# on every build).
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${FLOPDEX_DOCDIR} RENAME copyright)
configure_file(${PROJECT_SOURCE_DIR}/cmake/changelog.in ${PROJECT_BINARY_DIR}/changelog @ONLY)
find_program(GZIP_EXECUTABLE gzip REQUIRED)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/changelog.gz
  COMMAND ${GZIP_EXECUTABLE} -9 -n -c ${PROJECT_BINARY_DIR}/changelog > ${PROJECT_BINARY_DIR}/changelog.gz
  DEPENDS ${PROJECT_BINARY_DIR}/changelog
  VERBATIM)
add_custom_target(flopdex_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${FLOPDEX_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME flopdex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Flopdex developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "editor for the image list of a USB floppy emulator's flash drive")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${FLOPDEX_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# UDisks2 opens block devices the user may not open (after asking polkit) and
# powers sticks off; fusermount unmounts FUSE-mounted images. Qt's own
# translations give the window's standard buttons and menus the user's language.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "udisks2, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "fuse3")
# The synopsis line is CPACK_PACKAGE_DESCRIPTION_SUMMARY; this is the rest.
set(CPACK_PACKAGE_DESCRIPTION
"Flopdex edits the slot table (SELECTOR.ADF or HXCSDFE.CFG) of a USB
floppy-drive emulator (Gotek, HxC) for Amiga computers. It finds the
emulator's FAT32 flash drive, shows the slot table and every .adf disk
image on the drive, and lets the user drag images into slots, reorder and
remove them, save the table and eject the drive.
.
The command-line tool flopdex-cli prints the drives, the disk image list and
the slot tables for terminals and scripts, and edits a slot table as text.")

include(CPack)
