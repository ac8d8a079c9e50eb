# The Debian package: `cpack -G DEB` in a build tree packs what `cmake --install`
# puts in place (both programs, the .desktop entry, the icon) and declares what
# the window needs at run time beyond the libraries it links.

set(QUARVEL_PACKAGE_MAINTAINER "Quarvel maintainers <maintainers@quarvel.example>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quarvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Quarvel)
set(CPACK_PACKAGE_CONTACT "${QUARVEL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "merge binary files into one flash image")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Quarvel merges up to 100 binary files (bootloaders, firmware, data blobs)\n"
  "into one flash image. Each file sits at an offset assigned automatically,\n"
  "one after the other, or locked to a typed value; the gaps are filled with\n"
  "one fill byte. Beside the image it writes an allocation report listing\n"
  "every file with its length and offset, and it keeps the list in .Cfg\n"
  "project files.\n"
  "\n"
  "The package holds the window (user interface in Simplified Chinese) and\n"
  "quarvel-cli, which merges the same project files from a terminal or a\n"
  "build pipeline, byte for byte as the window does.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Debug information stays in the build tree, not in users' /usr/bin.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps finds the Qt, OpenSSL, zlib and C++ runtime packages from the
# linked libraries (CPackOptions.cmake lists them where it is missing). What
# the window loads by name is listed here: the Chinese faces it asks for,
# Liberation Sans for Arial's and Tahoma's widths, Wine's Tahoma (loaded from
# /usr/share/wine/fonts), and the toolkit's Chinese texts for its own dialogs
# (qtbase_zh_CN.qm).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "fonts-wqy-microhei, fonts-noto-cjk, fonts-liberation2, fonts-wine, qt6-translations-l10n")
string(CONCAT CPACK_QUARVEL_LINKED_PACKAGES
  "libqt6widgets6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6core6 (>= 6.4), libqt6svg6 (>= 6.4), "
  "libssl3, zlib1g, libstdc++6, libgcc-s1, libc6")

set(CPACK_QUARVEL_BUILD_TYPE "${CMAKE_BUILD_TYPE}")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/CPackOptions.cmake)

include(CPack)
