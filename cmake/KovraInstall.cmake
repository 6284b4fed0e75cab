# SPDX-License-Identifier: MIT
# Installation of libkovra-redblack: the shared library with its SONAME
# links, the public headers, a pkg-config file, a CMake package, the manual
# pages and the gdb pretty-printer.  Nothing else of the build (tests,
# examples, benchmarks, fuzzers) has install rules.
#
#   cmake --install build --prefix /opt/kovra        # or DESTDIR=/stage ...
#
# Consumers then use either
#   pkg-config --cflags --libs kovra-redblack
# or
#   find_package(kovra-redblack CONFIG REQUIRED)
#   target_link_libraries(app PRIVATE kovra::redblack)
#
# Both descriptions locate the prefix relative to their own place in it, so
# an installed tree can be moved or unpacked anywhere.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# out = dir when it is absolute, else prefix/dir (prefix may be a reference
# that is expanded later, such as ${prefix} of a .pc file).
function(_kovra_under_prefix out prefix dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${prefix}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

# Headers a program may include.  Internal headers (redblack_*.h) stay out.
set(KOVRA_PUBLIC_HEADERS
  "${KOVRA_LIB_DIR}/kovra_redblack.h"
  "${KOVRA_LIB_DIR}/kovra_redblack.hpp"
  "${KOVRA_LIB_DIR}/kovra_redblack_hooks.hpp"
  "${KOVRA_LIB_DIR}/kovra_redblack_iterator.hpp"
  "${KOVRA_LIB_DIR}/kovra_redblack_ends.hpp"
  "${KOVRA_LIB_DIR}/kovra_redblack_tree.hpp"
  "${KOVRA_LIB_DIR}/kovra_redblack_checks.h"
  "${KOVRA_LIB_DIR}/kovra_redblack_util.h"
  "${KOVRA_LIB_DIR}/kovra_redblack_version.h")

# The imported target is kovra::redblack, the same name as the build's alias.
set_target_properties(kovra-redblack PROPERTIES EXPORT_NAME redblack)

install(TARGETS kovra-redblack EXPORT kovra-redblack-targets
  LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}" NAMELINK_COMPONENT Development
          COMPONENT Runtime)
install(FILES ${KOVRA_PUBLIC_HEADERS}
  DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}" COMPONENT Development)

set(_kovra_cmake_dir "${CMAKE_INSTALL_LIBDIR}/cmake/kovra-redblack")
install(EXPORT kovra-redblack-targets
  NAMESPACE kovra::
  FILE kovra-redblack-targets.cmake
  DESTINATION "${_kovra_cmake_dir}" COMPONENT Development)

configure_package_config_file(
  "${CMAKE_CURRENT_LIST_DIR}/kovra-redblack-config.cmake.in"
  "${CMAKE_CURRENT_BINARY_DIR}/kovra-redblack-config.cmake"
  INSTALL_DESTINATION "${_kovra_cmake_dir}")
# The release's major number changes only with an incompatible interface:
# any 21.y satisfies a request for 21.x, x <= y.  (The SONAME, .so.1, is
# numbered on its own and stays as long as the interface does.)
write_basic_package_version_file(
  "${CMAKE_CURRENT_BINARY_DIR}/kovra-redblack-config-version.cmake"
  COMPATIBILITY SameMajorVersion)
install(FILES
  "${CMAKE_CURRENT_BINARY_DIR}/kovra-redblack-config.cmake"
  "${CMAKE_CURRENT_BINARY_DIR}/kovra-redblack-config-version.cmake"
  DESTINATION "${_kovra_cmake_dir}" COMPONENT Development)

# pkg-config: the prefix is found from the .pc file's own directory
# (${pcfiledir}), so it stays right under --prefix, DESTDIR staging moved
# into place, or an unpacked archive.  An install to /usr (a distribution's
# package) names /usr itself instead, so that the flags are the canonical
# -I/usr/include and -L/usr/lib/..., which pkgconf leaves out as system
# directories.  Which of the two is installed is decided by the prefix of
# the install itself (cmake --install --prefix included).  An absolute
# libdir or includedir is written as it is.
set(_kovra_pc_dir "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
if(IS_ABSOLUTE "${_kovra_pc_dir}")
  set(_kovra_pc_relocatable "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH _kovra_up "/root/${_kovra_pc_dir}" "/root")
  string(REGEX REPLACE "/$" "" _kovra_up "${_kovra_up}")
  set(_kovra_pc_relocatable "\${pcfiledir}/${_kovra_up}")
endif()
foreach(_kovra_dir LIBDIR INCLUDEDIR)
  _kovra_under_prefix(KOVRA_PC_${_kovra_dir} "\${prefix}" "${CMAKE_INSTALL_${_kovra_dir}}")
endforeach()
foreach(_kovra_pc_form relocatable usr)
  if(_kovra_pc_form STREQUAL "usr")
    set(KOVRA_PC_PREFIX "/usr")
  else()
    set(KOVRA_PC_PREFIX "${_kovra_pc_relocatable}")
  endif()
  configure_file("${CMAKE_CURRENT_LIST_DIR}/kovra-redblack.pc.in"
    "${CMAKE_CURRENT_BINARY_DIR}/pkgconfig-${_kovra_pc_form}/kovra-redblack.pc" @ONLY)
endforeach()
_kovra_under_prefix(_kovra_pc_install_dir "\${CMAKE_INSTALL_PREFIX}" "${_kovra_pc_dir}")
install(CODE "set(_kovra_pc_form relocatable)
  if(CMAKE_INSTALL_PREFIX MATCHES \"^/usr/*$\")
    set(_kovra_pc_form usr)
  endif()
  file(INSTALL DESTINATION \"${_kovra_pc_install_dir}\" TYPE FILE
    FILES \"${CMAKE_CURRENT_BINARY_DIR}/pkgconfig-\${_kovra_pc_form}/kovra-redblack.pc\")"
  COMPONENT Development)

# Manual pages, section 3: generated from the headers' comments by
# docs/man/mkman.py and committed, so installing needs no generator.  Many
# are symbolic links to the page that describes them: the mirror functions',
# the companion header's names, and the C++ face's members after the first
# of their page.
install(DIRECTORY "${PROJECT_SOURCE_DIR}/docs/man/man3"
  DESTINATION "${CMAKE_INSTALL_MANDIR}" COMPONENT Development
  FILES_MATCHING PATTERN "*.3")

# The gdb pretty-printer goes where gdb looks for a script that belongs to
# the library: <datadir>/gdb/auto-load/<absolute libdir>/<library file>-gdb.py.
# The path holds the prefix twice, so it is worked out when installing,
# from the prefix of that install (cmake --install --prefix included);
# file(INSTALL) puts DESTDIR in front, as for every other file.
#
# gdb itself looks only under its own data directory (/usr/share/gdb on
# Debian) and refuses scripts outside its safe path, so a printer installed
# under any other prefix (/usr/local) stays unloaded until the user adds
# that directory to both lists; the install says so with the line to run.
set(_kovra_gdb_printer "${KOVRA_LIB_DIR}/kovra_redblack_gdb.py")
foreach(_kovra_var DATADIR LIBDIR)
  _kovra_under_prefix(_kovra_gdb_${_kovra_var} "\${CMAKE_INSTALL_PREFIX}" "${CMAKE_INSTALL_${_kovra_var}}")
endforeach()
install(CODE "set(_kovra_autoload \"${_kovra_gdb_DATADIR}/gdb/auto-load\")
  file(INSTALL DESTINATION \"\${_kovra_autoload}${_kovra_gdb_LIBDIR}\"
    TYPE FILE RENAME libkovra-redblack.so.1-gdb.py FILES \"${_kovra_gdb_printer}\")
  set(_kovra_gdb_data /usr/share/gdb)
  find_program(_kovra_gdb gdb)
  if(_kovra_gdb)
    execute_process(COMMAND \"\${_kovra_gdb}\" -batch -nx -ex \"show data-directory\"
      OUTPUT_VARIABLE _kovra_out ERROR_QUIET)
    if(_kovra_out MATCHES \"\\\"(/[^\\\"]*)\\\"\")
      set(_kovra_gdb_data \"\${CMAKE_MATCH_1}\")
    endif()
  endif()
  if(NOT _kovra_autoload STREQUAL \"\${_kovra_gdb_data}/auto-load\")
    message(NOTICE \"kovra-redblack: gdb does not look for pretty-printers in \${_kovra_autoload}; \"
      \"to have it load this one with the library, run once:\\n\"
      \"  printf '%s\\\\n' 'add-auto-load-scripts-directory \${_kovra_autoload}' \"
      \"'add-auto-load-safe-path \${_kovra_autoload}' >> ~/.gdbinit\")
  endif()"
  COMPONENT Development)
