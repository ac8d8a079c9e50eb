# SPDX-License-Identifier: GPL-3.0-or-later
# What is handed out for Windows: quarvel.exe beside quarvel-cli.exe, both
# without their debug information, a short read-me with Windows line ends and
# the licence texts (Quarvel's, and Qt's with those of the libraries Qt
# bundles, both linked into quarvel.exe), in quarvel-VERSION-win64.zip at the
# top of the build tree. Nothing else: the programs need no DLL.
set(stage ${CMAKE_BINARY_DIR}/release)
set(QUARVEL_WINDOWS_ZIP ${CMAKE_BINARY_DIR}/quarvel-${PROJECT_VERSION}-win64.zip)
configure_file(${CMAKE_SOURCE_DIR}/packaging/windows-readme.txt ${stage}/README.txt
               @ONLY NEWLINE_STYLE CRLF)
# The licence's text goes with the programs, as the licence asks.
configure_file(${CMAKE_SOURCE_DIR}/LICENSE ${stage}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
set(zipped quarvel-cli.exe README.txt LICENSE.txt)
set(commands COMMAND ${CMAKE_STRIP} --strip-all -o ${stage}/quarvel-cli.exe $<TARGET_FILE:quarvel-cli>)
set(depends quarvel-cli ${stage}/README.txt ${stage}/LICENSE.txt)
if(TARGET quarvel)
  # Qt's own texts sit beside the Qt it was built from (tools/windows-qt.sh).
  get_filename_component(qt_prefix "${Qt6_DIR}/../../.." ABSOLUTE)
  file(GLOB qt_licenses ${qt_prefix}/licenses/*.txt)
  file(GLOB qt_3rdparty_licenses ${qt_prefix}/licenses/3rdparty/*)
  if(NOT qt_licenses)
    message(FATAL_ERROR "No licence texts in ${qt_prefix}/licenses to hand out with quarvel.exe")
  endif()
  file(REMOVE_RECURSE ${stage}/licenses)
  file(COPY ${qt_licenses} DESTINATION ${stage}/licenses/Qt)
  file(COPY ${qt_3rdparty_licenses} DESTINATION ${stage}/licenses/Qt/3rdparty)
  list(APPEND commands COMMAND ${CMAKE_STRIP} --strip-all -o ${stage}/quarvel.exe $<TARGET_FILE:quarvel>)
  list(APPEND zipped quarvel.exe licenses)
  list(APPEND depends quarvel)
endif()
add_custom_command(OUTPUT ${QUARVEL_WINDOWS_ZIP}
  ${commands}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${QUARVEL_WINDOWS_ZIP}
  COMMAND ${CMAKE_COMMAND} -E chdir ${stage} ${CMAKE_COMMAND} -E tar cf ${QUARVEL_WINDOWS_ZIP} --format=zip ${zipped}
  DEPENDS ${depends} VERBATIM)
add_custom_target(quarvel_windows_zip ALL DEPENDS ${QUARVEL_WINDOWS_ZIP})
