# SPDX-License-Identifier: MIT
# The source tarball: `cmake --build build --target dist` writes
# build/kovra-redblack-<release>.tar.gz from the commit checked out (HEAD;
# uncommitted changes are not in it).  Besides the committed files it holds
# REVISION, the commit's revision number, so that a build from the tarball,
# which has no git, names the same revision in its version record as a
# build from the checkout.
#
# Included, it defines the target; run as a script (cmake -P) it makes the
# tarball: -DSOURCE=<checkout> -DOUTPUT=<file> -DNAME=<top directory>.
if(CMAKE_SCRIPT_MODE_FILE)
  find_package(Git REQUIRED)
  execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE}" rev-list --count HEAD
    OUTPUT_VARIABLE revision RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0 OR NOT revision MATCHES "^[0-9]+$")
    message(FATAL_ERROR "dist: ${SOURCE} is not a git checkout with a commit")
  endif()
  # git archive stamps every entry with the commit's time and compresses
  # with gzip -n: one commit gives one tarball, byte for byte.
  # --add-file puts the file under the prefix, as every committed file.
  set(extra "${OUTPUT}.files")
  file(REMOVE_RECURSE "${extra}")
  file(WRITE "${extra}/REVISION" "${revision}\n")
  execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE}" archive --format=tar.gz
      "--prefix=${NAME}/" "--add-file=${extra}/REVISION" -o "${OUTPUT}" HEAD
    RESULT_VARIABLE rc)
  file(REMOVE_RECURSE "${extra}")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dist: git archive failed")
  endif()
  message(STATUS "dist: ${OUTPUT} (revision ${revision})")
  return()
endif()

add_custom_target(dist
  COMMAND "${CMAKE_COMMAND}" "-DSOURCE=${PROJECT_SOURCE_DIR}"
          "-DOUTPUT=${PROJECT_BINARY_DIR}/${PROJECT_NAME}-${PROJECT_VERSION}.tar.gz"
          "-DNAME=${PROJECT_NAME}-${PROJECT_VERSION}" -P "${CMAKE_CURRENT_LIST_FILE}"
  COMMENT "Source tarball ${PROJECT_NAME}-${PROJECT_VERSION}.tar.gz"
  VERBATIM)
