# SPDX-License-Identifier: MIT
# KovraVersionRecord.cmake - fills the library's exported version record.
#
#   kovra_version_record(<target>)
#
# generates <target's binary dir>/redblack_version.cpp from
# redblack_version.cpp.in in the target's source dir and adds it to the
# target.  The values are fixed at configure time; every input is a cache
# setting so that a packager can pin it:
#
#   KOVRA_VERSION_RELEASE_TYPE  release type letter                  "R"
#   KOVRA_VERSION_MAJOR         major number, 0..255                  the release's (21)
#   KOVRA_VERSION_MINOR         minor number, 0..65535                the release's (4)
#   KOVRA_VERSION_BUILD_KIND    kind of build, as words               "Development Image"
#   KOVRA_VERSION_BUILD_USER    account named in the record           "builder"
#   KOVRA_VERSION_HOST          build host's fully qualified name     empty: this machine's
#   KOVRA_VERSION_BUILD_DIR     directory of the library's objects    empty: the target's binary dir
#   KOVRA_VERSION_COMPONENT     component name (upper-cased)          "LIBKOVRA-REDBLACK"
#   KOVRA_VERSION_REVISION      decimal revision number               empty: commit count, else REVISION
#   KOVRA_VERSION_EPOCH         build time, seconds since 1970 UTC    empty: $SOURCE_DATE_EPOCH, else now
#   KOVRA_VERSION_NOTICE        first notice line of the banner       "Copyright (c) 2026 ..."
#   KOVRA_VERSION_RIGHTS        second notice line of the banner      "All rights reserved."
#
# Texts are reduced to printable ASCII (anything else becomes "?") and a
# text longer than its field is cut to leave a closing zero byte, with a
# warning that names the field; the composed fields (release, what_release,
# banner, what_location) are then made from the cut values, so the record
# always agrees with itself.  The values reach the C++ unit as lists of byte
# values, never as string literals, so no setting can break or change the
# generated source.
#
# The release's major and minor numbers come from kovra_redblack_version.h;
# the test version.record checks that the record still carries them.
#
# The revision of a tree outside git (a source tarball) is the number in
# the file REVISION at its top, which the tarball's maker writes (the dist
# target does); without either it is 0.
#
# With SOURCE_DATE_EPOCH (or KOVRA_VERSION_EPOCH) set, two configures of the
# same commit with the same settings and build directory give the same
# record, and so the same library bytes.  Without it the record carries the
# time of the (last) configure.  A package build that must not depend on its
# directory or host pins KOVRA_VERSION_BUILD_DIR and KOVRA_VERSION_HOST
# (debian/rules does).
include_guard(GLOBAL)
include("${CMAKE_CURRENT_LIST_DIR}/KovraRelease.cmake")

set(KOVRA_VERSION_RELEASE_TYPE "R" CACHE STRING "Version record: release type, one ASCII letter")
set(KOVRA_VERSION_MAJOR "${KOVRA_RELEASE_MAJOR}" CACHE STRING "Version record: major number (0..255)")
set(KOVRA_VERSION_MINOR "${KOVRA_RELEASE_MINOR}" CACHE STRING "Version record: minor number (0..65535)")
set(_kovra_sw_default_BUILD_KIND "Development Image")
set(_kovra_sw_default_BUILD_USER "builder")
set(_kovra_sw_default_BUILD_DIR "")
set(_kovra_sw_default_COMPONENT "LIBKOVRA-REDBLACK")
set(KOVRA_VERSION_BUILD_KIND "${_kovra_sw_default_BUILD_KIND}" CACHE STRING "Version record: kind of build")
set(KOVRA_VERSION_BUILD_USER "${_kovra_sw_default_BUILD_USER}" CACHE STRING
  "Version record: the build user it names (\"builder\" unless set; never read from the system)")
set(KOVRA_VERSION_HOST "" CACHE STRING
  "Version record: build host's fully qualified name (empty: this machine's)")
set(KOVRA_VERSION_BUILD_DIR "" CACHE STRING
  "Version record: absolute directory of the library's objects (empty: the library's binary dir)")
set(KOVRA_VERSION_COMPONENT "${_kovra_sw_default_COMPONENT}" CACHE STRING "Version record: component name")
set(KOVRA_VERSION_REVISION "" CACHE STRING
  "Version record: revision number (empty: the source tree's commit count, else the file REVISION, else 0)")
set(KOVRA_VERSION_EPOCH "" CACHE STRING
  "Version record: build time in seconds since 1970 UTC (empty: SOURCE_DATE_EPOCH, else now)")
set(KOVRA_VERSION_NOTICE "Copyright (c) 2026 The kovra-redblack authors" CACHE STRING
  "Version record: first notice line of the banner")
set(KOVRA_VERSION_RIGHTS "All rights reserved." CACHE STRING
  "Version record: second notice line of the banner")

# Replaces every byte outside printable ASCII (0x20..0x7e) with "?": the
# record's texts are printable ASCII, and a line break or a control byte in
# a host name or a directory must not reach them.  Works on the hex form, as
# CMake's regular expressions do not promise to handle arbitrary bytes.
function(_kovra_sw_printable out what value)
  string(HEX "${value}" hex)
  string(LENGTH "${hex}" n)
  set(codes "")
  set(changed FALSE)
  set(i 0)
  while(i LESS n)
    string(SUBSTRING "${hex}" ${i} 2 byte)
    math(EXPR code "0x${byte}")
    if(code LESS 32 OR code GREATER 126)
      set(code 63)
      set(changed TRUE)
    endif()
    list(APPEND codes ${code})
    math(EXPR i "${i} + 2")
  endwhile()
  set(text "")
  if(codes)
    string(ASCII ${codes} text)
  endif()
  if(changed)
    message(WARNING "Version record: ${what} holds a character that is not printable ASCII; "
      "written as \"?\": \"${text}\"")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Cuts the text in variable <var> to <max> characters, warning with the
# field's name and width.  [<part>] names the piece of the field that the
# text is, when it is not the whole field.
function(_kovra_sw_fit var field width max)
  string(LENGTH "${${var}}" len)
  if(len GREATER max)
    set(part "")
    if(ARGC GREATER 4)
      set(part " of ${ARGV4}")
    endif()
    string(SUBSTRING "${${var}}" 0 ${max} cut)
    message(WARNING "Version record: field ${field} (${width} bytes) has room for ${max} "
      "characters${part}; \"${${var}}\" (${len}) cut to \"${cut}\"")
    set(${var} "${cut}" PARENT_SCOPE)
  endif()
endfunction()

# Fails the configure unless <value> is a decimal number of at most 18
# digits (CMake's arithmetic is 64-bit) and, with <limit>, not above it.
function(_kovra_sw_number name value limit wanted)
  string(LENGTH "${value}" len)
  if(NOT value MATCHES "^[0-9]+$" OR len GREATER 18)
    message(FATAL_ERROR "${name} must be ${wanted}, not \"${value}\"")
  endif()
  if(NOT limit STREQUAL "")
    if(value GREATER limit)
      message(FATAL_ERROR "${name} must be ${wanted}, not \"${value}\"")
    endif()
  endif()
endfunction()

# "0x40, 0x51, ..., 0x00": the text's bytes and a closing zero.
function(_kovra_sw_bytes out text)
  string(HEX "${text}" hex)
  string(REGEX REPLACE "(..)" "0x\\1, " list "${hex}")
  set(${out} "${list}0x00" PARENT_SCOPE)
endfunction()

# Revision: the number of commits reachable from HEAD, when the source tree
# is itself the top of a git checkout (a tarball unpacked inside some other
# repository must not count that repository's commits); empty otherwise.
function(_kovra_sw_git_revision out top)
  set(${out} "" PARENT_SCOPE)
  find_package(Git QUIET)
  if(NOT GIT_FOUND)
    return()
  endif()
  execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${top}" rev-parse --show-toplevel --absolute-git-dir
    OUTPUT_VARIABLE lines RESULT_VARIABLE rc ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0)
    return()
  endif()
  string(REPLACE "\n" ";" lines "${lines}")
  list(LENGTH lines nlines)
  if(NOT nlines EQUAL 2)
    return()
  endif()
  list(GET lines 0 toplevel)
  list(GET lines 1 gitdir)
  file(REAL_PATH "${toplevel}" toplevel)
  file(REAL_PATH "${top}" top)
  if(NOT toplevel STREQUAL top)
    return()
  endif()
  execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${top}" rev-list --count HEAD
    OUTPUT_VARIABLE count RESULT_VARIABLE rc ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(rc EQUAL 0 AND count MATCHES "^[0-9]+$")
    set(${out} ${count} PARENT_SCOPE)
  endif()
  # A new commit or checkout moves HEAD's log: configure again so that the
  # record names the revision being built.
  if(EXISTS "${gitdir}/logs/HEAD")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${gitdir}/logs/HEAD")
  elseif(EXISTS "${gitdir}/HEAD")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${gitdir}/HEAD")
  endif()
endfunction()

# Revision of a tree outside git: the decimal number that the file holds
# (one line), 0 without the file.  Anything else in it fails the configure
# rather than giving a record a revision nobody wrote.
function(_kovra_sw_file_revision out file)
  set(${out} 0 PARENT_SCOPE)
  if(NOT EXISTS "${file}")
    return()
  endif()
  file(STRINGS "${file}" lines LIMIT_COUNT 2)
  _kovra_sw_number("${file}" "${lines}" "" "one line with a decimal number of at most 18 digits")
  set(${out} "${lines}" PARENT_SCOPE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
endfunction()

function(kovra_version_record target)
  # Numbers and the letter: settings errors, not texts to cut.
  set(type "${KOVRA_VERSION_RELEASE_TYPE}")
  if(NOT type MATCHES "^[A-Za-z]$")
    message(FATAL_ERROR "KOVRA_VERSION_RELEASE_TYPE must be one ASCII letter, not \"${type}\"")
  endif()
  _kovra_sw_number(KOVRA_VERSION_MAJOR "${KOVRA_VERSION_MAJOR}" 255 "a number from 0 to 255")
  _kovra_sw_number(KOVRA_VERSION_MINOR "${KOVRA_VERSION_MINOR}" 65535 "a number from 0 to 65535")
  math(EXPR major "${KOVRA_VERSION_MAJOR}" OUTPUT_FORMAT HEXADECIMAL)
  math(EXPR minor_hi "${KOVRA_VERSION_MINOR} >> 8" OUTPUT_FORMAT HEXADECIMAL)
  math(EXPR minor_lo "${KOVRA_VERSION_MINOR} & 255" OUTPUT_FORMAT HEXADECIMAL)
  string(HEX "${type}" type_hex)

  set(revision "${KOVRA_VERSION_REVISION}")
  if(NOT revision STREQUAL "")
    _kovra_sw_number(KOVRA_VERSION_REVISION "${revision}" "" "a decimal number of at most 18 digits")
  else()
    _kovra_sw_git_revision(revision "${PROJECT_SOURCE_DIR}")
    if(revision STREQUAL "")
      _kovra_sw_file_revision(revision "${PROJECT_SOURCE_DIR}/REVISION")
    endif()
  endif()

  # One instant for every time field: take the epoch once, then format it
  # through string(TIMESTAMP), which reads SOURCE_DATE_EPOCH.
  set(epoch "${KOVRA_VERSION_EPOCH}")
  set(epoch_from KOVRA_VERSION_EPOCH)
  if(epoch STREQUAL "" AND DEFINED ENV{SOURCE_DATE_EPOCH})
    set(epoch "$ENV{SOURCE_DATE_EPOCH}")
    set(epoch_from SOURCE_DATE_EPOCH)
  endif()
  if(epoch STREQUAL "")
    string(TIMESTAMP epoch "%s" UTC)
  else()
    _kovra_sw_number(${epoch_from} "${epoch}" 253402300799
      "seconds since 1970-01-01 00:00:00 UTC, up to the end of the year 9999")
  endif()
  set(saved_epoch_set FALSE)
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(saved_epoch_set TRUE)
    set(saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
  string(TIMESTAMP stamp "%Y%m%d.%H%M%S" UTC)
  string(TIMESTAMP build_time "%Y-%m-%d %H:%M:%S UTC" UTC)
  if(saved_epoch_set)
    set(ENV{SOURCE_DATE_EPOCH} "${saved_epoch}")
  else()
    unset(ENV{SOURCE_DATE_EPOCH})
  endif()

  set(fqdn "${KOVRA_VERSION_HOST}")
  if(fqdn STREQUAL "")
    cmake_host_system_information(RESULT fqdn QUERY FQDN)
  endif()
  if(fqdn STREQUAL "")
    cmake_host_system_information(RESULT fqdn QUERY HOSTNAME)
  endif()
  if(fqdn STREQUAL "")
    set(fqdn "localhost")
  endif()

  set(build_dir "${KOVRA_VERSION_BUILD_DIR}")
  if(build_dir STREQUAL "")
    get_target_property(build_dir ${target} BINARY_DIR)
  endif()

  string(TOUPPER "${KOVRA_VERSION_COMPONENT}" component)
  _kovra_sw_printable(build_kind "build_kind" "${KOVRA_VERSION_BUILD_KIND}")
  _kovra_sw_printable(build_user "build_user" "${KOVRA_VERSION_BUILD_USER}")
  _kovra_sw_printable(component "component" "${component}")
  _kovra_sw_printable(fqdn "the host name" "${fqdn}")
  _kovra_sw_printable(build_dir "build_dir" "${build_dir}")
  _kovra_sw_printable(notice "the banner's notice line" "${KOVRA_VERSION_NOTICE}")
  _kovra_sw_printable(rights "the banner's rights line" "${KOVRA_VERSION_RIGHTS}")

  _kovra_sw_fit(build_kind build_kind 32 31)
  _kovra_sw_fit(build_user build_user 16 15)
  _kovra_sw_fit(component component 64 63)
  _kovra_sw_fit(build_dir build_dir 256 255)
  # build_host is the host name's first label; a cut label also shortens the
  # name in what_location, so that the two still agree.
  string(FIND "${fqdn}" "." dot)
  if(dot EQUAL -1)
    set(build_host "${fqdn}")
    set(domain "")
  else()
    string(SUBSTRING "${fqdn}" 0 ${dot} build_host)
    string(SUBSTRING "${fqdn}" ${dot} -1 domain)
  endif()
  _kovra_sw_fit(build_host build_host 32 31)
  set(fqdn "${build_host}${domain}")
  # what_location (516 bytes) is the marker, the name, ":" and build_dir
  # (at most 255): 255 characters remain for the name.
  _kovra_sw_fit(fqdn what_location 516 255 "the host name")

  set(release "${stamp}_${build_user}.r${revision}")
  set(what_release "@(#)${component} release ${release} built by ${build_user} on ${build_time}")
  set(line1 "${component} release ${release}\n")
  set(line2 "Built by ${build_user} on ${build_time}\n")
  set(what_location "@(#)${fqdn}:${build_dir}")
  # The notice lines share what the first two lines leave of the banner,
  # each keeping its line feed; when both are long each gets half.
  string(LENGTH "${line1}${line2}" used)
  math(EXPR room "511 - ${used} - 2")
  string(LENGTH "${notice}" used)
  math(EXPR rights_room "${room} - ${used}")
  math(EXPR half "${room} / 2")
  if(rights_room LESS half)
    set(rights_room ${half})
  endif()
  _kovra_sw_fit(rights banner 512 ${rights_room} "its rights line")
  string(LENGTH "${rights}" used)
  math(EXPR room "${room} - ${used}")
  _kovra_sw_fit(notice banner 512 ${room} "its notice line")
  set(banner "${line1}${line2}${notice}\n${rights}\n")
  # The parts' limits keep these within their fields; cut anyway rather
  # than overrun one.
  _kovra_sw_fit(release release 128 127)
  _kovra_sw_fit(what_release what_release 260 259)
  _kovra_sw_fit(banner banner 512 511)
  _kovra_sw_fit(what_location what_location 516 515)

  set(KOVRA_SW_MAGIC "0x40, 0x51, 0x56, 0x54")
  set(KOVRA_SW_RELEASE_TYPE "0x${type_hex}")
  set(KOVRA_SW_MAJOR "${major}")
  set(KOVRA_SW_MINOR "${minor_hi}, ${minor_lo}")
  foreach(field IN ITEMS release build_kind build_user build_time what_release banner
                         what_location build_host build_dir component)
    string(TOUPPER "${field}" name)
    _kovra_sw_bytes(KOVRA_SW_${name} "${${field}}")
  endforeach()

  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(binary_dir ${target} BINARY_DIR)
  configure_file("${source_dir}/redblack_version.cpp.in" "${binary_dir}/redblack_version.cpp" @ONLY)
  target_sources(${target} PRIVATE "${binary_dir}/redblack_version.cpp")
  message(STATUS "Version record: ${what_release}")
  # Whether the record holds this module's defaults for the settings that a
  # test can know (kind, account, component, the real directory): the test
  # version.record checks them only then.  A package build pins some.
  set(defaults TRUE)
  foreach(setting BUILD_KIND BUILD_USER BUILD_DIR COMPONENT)
    if(NOT KOVRA_VERSION_${setting} STREQUAL _kovra_sw_default_${setting})
      set(defaults FALSE)
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY KOVRA_VERSION_RECORD_DEFAULTS ${defaults})
endfunction()
