# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package: `cpack -G DEB` in a build tree packs what `cmake --install`
# puts in place (both programs, the .desktop entry, the icon, the manual pages,
# the copyright file and the changelog) and declares what the window needs at
# run time beyond the libraries it links.

# Manual pages and the changelog, compressed as Debian wants them (gzip -9n:
# no name or time stamp inside). quarvel-cli's page is made from its own
# --help texts at build time, so it always lists the options the program has.
find_program(QUARVEL_HELP2MAN help2man)
find_program(QUARVEL_GZIP gzip)
set(_quarvel_doc_dir ${CMAKE_BINARY_DIR}/packaging)
set(_quarvel_docs)
if(QUARVEL_GZIP)
  foreach(source changelog quarvel.1)
    add_custom_command(OUTPUT ${_quarvel_doc_dir}/${source}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${_quarvel_doc_dir}
      COMMAND ${QUARVEL_GZIP} -9n -c ${CMAKE_SOURCE_DIR}/packaging/${source}
              > ${_quarvel_doc_dir}/${source}.gz
      DEPENDS ${CMAKE_SOURCE_DIR}/packaging/${source} VERBATIM)
    list(APPEND _quarvel_docs ${_quarvel_doc_dir}/${source}.gz)
  endforeach()
  if(QUARVEL_HELP2MAN)
    add_custom_command(OUTPUT ${_quarvel_doc_dir}/quarvel-cli.1.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${_quarvel_doc_dir}
      COMMAND ${CMAKE_COMMAND} -DCLI=$<TARGET_FILE:quarvel-cli> -DHELP2MAN=${QUARVEL_HELP2MAN}
              -DVERSION=${PROJECT_VERSION} -DOUT=${_quarvel_doc_dir}/quarvel-cli.1.gz
              -P ${CMAKE_SOURCE_DIR}/cmake/CliManPage.cmake
      DEPENDS quarvel-cli ${CMAKE_SOURCE_DIR}/cmake/CliManPage.cmake VERBATIM)
    list(APPEND _quarvel_docs ${_quarvel_doc_dir}/quarvel-cli.1.gz)
    install(FILES ${_quarvel_doc_dir}/quarvel-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  else()
    message(WARNING "help2man not found: no manual page for quarvel-cli")
  endif()
  add_custom_target(quarvel_docs ALL DEPENDS ${_quarvel_docs})
  install(FILES ${_quarvel_doc_dir}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  if(TARGET quarvel)
    install(FILES ${_quarvel_doc_dir}/quarvel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endif()
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# strip leaves the compiler's version notes (.comment, .note), which a
# package's programs do not carry.
install(CODE "set(QUARVEL_OBJCOPY \"${CMAKE_OBJCOPY}\")")
install(CODE [[
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program quarvel quarvel-cli)
      set(file "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin/${program}")
      if(EXISTS "${file}")
        execute_process(COMMAND "${QUARVEL_OBJCOPY}" --remove-section=.comment
                                --remove-section=.note "${file}")
      endif()
    endforeach()
  endif()
]])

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
  "The package holds the window and quarvel-cli, which merges the same\n"
  "project files from a terminal or a build pipeline, byte for byte as the\n"
  "window does. Both speak Simplified Chinese, and English in English\n"
  "locales.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Debug information stays in the build tree, not in users' /usr/bin.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps finds the Qt, zlib, libcrypto and C++ runtime packages from
# the linked libraries (CPackOptions.cmake lists them where it is missing),
# so the distribution's security updates of them reach both programs. What the window
# loads by name to draw its texts in the boxes the design gives them is
# required: Liberation Sans for Arial's and Tahoma's widths, Wine's Tahoma
# (loaded from /usr/share/wine/fonts) and WenQuanYi Micro Hei, the Chinese
# face whose line fits the rows. Recommended: the larger Chinese face
# it falls back to and the toolkit's Chinese texts for its own dialogs
# (qtbase_zh_CN.qm; without them those dialogs' buttons read English).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei, fonts-liberation2, fonts-wine")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, qt6-translations-l10n")
string(CONCAT CPACK_QUARVEL_LINKED_PACKAGES
  "libqt6widgets6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6core6 (>= 6.4), "
  "zlib1g, libssl3, libstdc++6, libgcc-s1, libc6")

set(CPACK_QUARVEL_BUILD_TYPE "${CMAKE_BUILD_TYPE}")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/CPackOptions.cmake)

include(CPack)
