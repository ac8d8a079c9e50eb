# SPDX-License-Identifier: GPL-3.0-or-later
# Read by cpack before it packs, on the machine that packs: refuses a build
# tree made without optimisation, and declares the linked libraries by hand
# where dpkg-shlibdeps (package dpkg-dev) is not there to find them.

if(CPACK_BUILD_CONFIG)
  set(_quarvel_config "${CPACK_BUILD_CONFIG}")
else()
  set(_quarvel_config "${CPACK_QUARVEL_BUILD_TYPE}")
endif()
if(NOT _quarvel_config MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  message(FATAL_ERROR "The package needs an optimised build (CMAKE_BUILD_TYPE Release, "
                      "RelWithDebInfo or MinSizeRel); this one is '${_quarvel_config}'.")
endif()

if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_DEBIAN_PACKAGE_SHLIBDEPS)
  # Looked up as CPack looks it up: an executable file.
  cmake_policy(PUSH)
  cmake_policy(SET CMP0109 NEW)
  find_program(_quarvel_shlibdeps dpkg-shlibdeps)
  cmake_policy(POP)
  if(NOT _quarvel_shlibdeps)
    # Without it CPack would quietly declare none of them.
    message(STATUS "dpkg-shlibdeps not found: the linked libraries are declared by hand")
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", ${CPACK_QUARVEL_LINKED_PACKAGES}")
  endif()
endif()
