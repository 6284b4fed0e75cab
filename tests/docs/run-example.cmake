# SPDX-License-Identifier: MIT
# Runs one manual page example, PROGRAM (through EMULATOR, a space-separated
# command, when given), and fails unless it exits with 0 and prints exactly
# the text of the file EXPECTED, where that file exists.
separate_arguments(_run UNIX_COMMAND "${EMULATOR}")
execute_process(COMMAND ${_run} ${PROGRAM}
                OUTPUT_VARIABLE _out ERROR_VARIABLE _err RESULT_VARIABLE _rc)
if(NOT _rc STREQUAL "0")
  message(FATAL_ERROR "${PROGRAM} ended with ${_rc}:\n${_err}")
endif()
if(NOT EXISTS ${EXPECTED})
  message(STATUS "runs (what it prints depends on the build)")
  return()
endif()
file(READ ${EXPECTED} _want)
if(NOT _out STREQUAL _want)
  message(FATAL_ERROR "${PROGRAM} printed\n${_out}\ninstead of\n${_want}")
endif()
message(STATUS "prints what its page says")
