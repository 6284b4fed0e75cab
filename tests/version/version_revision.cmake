# SPDX-License-Identifier: MIT
# version_revision.cmake - run by CTest (cmake -P): the record of this build
# names the source tree's revision, worked out here independently of the
# build: the pinned setting when there is one, else the commit count of the
# source tree when it is the top of a git checkout, else its REVISION file,
# else 0.  A revision taken from anywhere else (the build directory, a
# surrounding repository) names another number.
#
#   -DSOURCE=<project source dir> -DPRINT=<version_print> [-DPINNED=<n>]
#   [-DEMULATOR=<words>]
cmake_minimum_required(VERSION 3.25)
foreach(v SOURCE PRINT)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "version_revision.cmake needs -D${v}=...")
  endif()
endforeach()

set(expected "")
if(NOT "${PINNED}" STREQUAL "")
  set(expected "${PINNED}")
else()
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE}" rev-parse --show-toplevel
      OUTPUT_VARIABLE top RESULT_VARIABLE rc ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(rc EQUAL 0)
      file(REAL_PATH "${top}" top)
      file(REAL_PATH "${SOURCE}" source)
      if(top STREQUAL source)
        execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE}" rev-list --count HEAD
          OUTPUT_VARIABLE expected RESULT_VARIABLE rc ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(NOT rc EQUAL 0)
          set(expected "")
        endif()
      endif()
    endif()
  endif()
  if(expected STREQUAL "")
    if(EXISTS "${SOURCE}/REVISION")
      file(STRINGS "${SOURCE}/REVISION" expected LIMIT_COUNT 1)
    else()
      set(expected 0)
    endif()
  endif()
endif()

separate_arguments(emulator UNIX_COMMAND "${EMULATOR}")
execute_process(COMMAND ${emulator} "${PRINT}" OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "version_print failed (${rc}):\n${out}")
endif()
if(NOT out MATCHES "^@\\(#\\)[^\n]* release [0-9]+\\.[0-9]+_[^\n]*\\.r([0-9]+) built by ")
  message(FATAL_ERROR "no revision in the record:\n${out}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL expected)
  message(FATAL_ERROR "the record names revision ${CMAKE_MATCH_1}, the source tree is at ${expected}:\n${out}")
endif()
message(STATUS "revision ${expected}")
