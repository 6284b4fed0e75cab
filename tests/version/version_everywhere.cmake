# SPDX-License-Identifier: MIT
# One release number everywhere: the project's (from the header's macros),
# the Debian changelog's latest entry, both forms of the pkg-config file and
# the CMake package's version file must all say VERSION.
#
#   cmake -DVERSION=21.4.0 -DSOURCE=<source dir> -DBINARY=<build dir> -P version_everywhere.cmake
set(failed FALSE)
function(expect what got)
  if(NOT got STREQUAL VERSION)
    message(SEND_ERROR "${what} says \"${got}\", the project ${VERSION}")
    set(failed TRUE PARENT_SCOPE)
  else()
    message(STATUS "${what}: ${got}")
  endif()
endfunction()

# The changelog's first line: "kovra-redblack (21.4.0) unstable; ...".
file(STRINGS "${SOURCE}/debian/changelog" first LIMIT_COUNT 1)
string(REGEX MATCH "^kovra-redblack \\(([^)]*)\\)" _ "${first}")
expect("debian/changelog" "${CMAKE_MATCH_1}")

foreach(form relocatable usr)
  file(STRINGS "${BINARY}/pkgconfig-${form}/kovra-redblack.pc" line REGEX "^Version: ")
  string(REGEX REPLACE "^Version: *" "" line "${line}")
  expect("kovra-redblack.pc (${form})" "${line}")
endforeach()

include("${BINARY}/kovra-redblack-config-version.cmake")
expect("kovra-redblack-config-version.cmake" "${PACKAGE_VERSION}")
if(failed)
  message(FATAL_ERROR "the release numbers disagree")
endif()
