# SPDX-License-Identifier: GPL-3.0-or-later
# Debian's hardening flags for an optimised build on a Debian system: stack
# protector, fortified library calls, format checks, read-only relocations
# and immediate binding, as dpkg-buildflags hands them to every package.
# The build type keeps deciding optimisation and debug information.

# Sanitizer builds for fuzzing bring checks of their own.
if(CMAKE_CROSSCOMPILING OR QUARVEL_FUZZ OR NOT CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  return()
endif()
find_program(QUARVEL_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT QUARVEL_DPKG_BUILDFLAGS)
  return()
endif()

function(_quarvel_buildflags kind out)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
            ${QUARVEL_DPKG_BUILDFLAGS} --get ${kind}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    set(flags "")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  # Where sources are named in debug information stays as it is, for debuggers.
  list(FILTER flags EXCLUDE REGEX "^-(O.*|g.*|ffile-prefix-map=.*)$")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

_quarvel_buildflags(CPPFLAGS _quarvel_cppflags)
_quarvel_buildflags(CXXFLAGS _quarvel_cxxflags)
_quarvel_buildflags(LDFLAGS _quarvel_ldflags)
add_compile_options(${_quarvel_cppflags} ${_quarvel_cxxflags})
add_link_options(${_quarvel_ldflags})
