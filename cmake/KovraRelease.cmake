# SPDX-License-Identifier: MIT
# The release number as the installed header kovra_redblack_version.h
# states it, in its KOVRA_REDBLACK_VERSION_MAJOR, _MINOR and _PATCH macros.
# Sets KOVRA_RELEASE_MAJOR, _MINOR, _PATCH and KOVRA_RELEASE
# (major.minor.patch), and through KovraLayout.cmake KOVRA_LIB_DIR.  Needs
# no project: the version record's module takes its defaults from it in any
# project, and the top CMakeLists.txt checks its own version against it.
include_guard(GLOBAL)
include("${CMAKE_CURRENT_LIST_DIR}/KovraLayout.cmake")

set(_kovra_release_header "${KOVRA_LIB_DIR}/kovra_redblack_version.h")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_kovra_release_header}")
file(STRINGS "${_kovra_release_header}"
     _kovra_release_lines REGEX "^#define KOVRA_REDBLACK_VERSION_(MAJOR|MINOR|PATCH) +[0-9]+$")
foreach(_kovra_part MAJOR MINOR PATCH)
  if(NOT _kovra_release_lines MATCHES "_${_kovra_part} +([0-9]+)")
    message(FATAL_ERROR "kovra_redblack_version.h defines no KOVRA_REDBLACK_VERSION_${_kovra_part}")
  endif()
  set(KOVRA_RELEASE_${_kovra_part} "${CMAKE_MATCH_1}")
endforeach()
set(KOVRA_RELEASE "${KOVRA_RELEASE_MAJOR}.${KOVRA_RELEASE_MINOR}.${KOVRA_RELEASE_PATCH}")
