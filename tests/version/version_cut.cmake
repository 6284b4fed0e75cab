# SPDX-License-Identifier: MIT
# version_cut.cmake - run by CTest (cmake -P): a version record made with an
# over-long value for every text setting, and a DEL byte (0x7f) in one of
# them, in a scratch project whose program checks each field's cut length
# and closing zero (version_cut.cpp).  A cut one byte short, or a DEL let
# through, fails it.
#
#   -DSOURCE=<project source dir> -DWORK=<scratch dir> -DGENERATOR=<generator>
#   -DCXX=<C++ compiler> [-DTOOLCHAIN=<toolchain file>] [-DEMULATOR=<words>]
cmake_minimum_required(VERSION 3.25)
foreach(v SOURCE WORK GENERATOR CXX)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "version_cut.cmake needs -D${v}=...")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK}")
set(src "${WORK}/src")
include("${SOURCE}/cmake/KovraLayout.cmake") # KOVRA_LIB_DIR
# The generator looks for the template beside the target's sources.
file(COPY "${KOVRA_LIB_DIR}/redblack_version.cpp.in" "${SOURCE}/tests/version/version_cut.cpp"
     DESTINATION "${src}")
file(WRITE "${src}/CMakeLists.txt" "cmake_minimum_required(VERSION 3.25)
project(kovra_version_cut CXX)
include(\"${SOURCE}/cmake/KovraVersionRecord.cmake\")
add_executable(version_cut version_cut.cpp)
target_include_directories(version_cut PRIVATE \"${KOVRA_LIB_DIR}\")
target_compile_features(version_cut PRIVATE cxx_std_17)
kovra_version_record(version_cut)
")

# Each value below is longer than its field; version_cut.cpp knows them.
string(ASCII 127 del)
string(REPEAT "k" 40 kind)
string(REPEAT "u" 20 user)
string(REPEAT "h" 40 label)
string(REPEAT "d" 300 domain)
string(REPEAT "p" 300 dir)
string(REPEAT "c" 70 component)
string(REPEAT "n" 600 notice)
string(REPEAT "r" 600 rights)
set(toolchain_arg "")
if(TOOLCHAIN)
  set(toolchain_arg "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}")
endif()
separate_arguments(emulator UNIX_COMMAND "${EMULATOR}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${src}" -B "${WORK}/build" -G "${GENERATOR}" ${toolchain_arg}
          "-DCMAKE_CXX_COMPILER=${CXX}" -DCMAKE_BUILD_TYPE=Release
          "-DKOVRA_VERSION_BUILD_KIND=Kind${del}${kind}"
          "-DKOVRA_VERSION_BUILD_USER=${user}"
          "-DKOVRA_VERSION_HOST=${label}.${domain}"
          "-DKOVRA_VERSION_BUILD_DIR=/${dir}"
          "-DKOVRA_VERSION_COMPONENT=${component}"
          "-DKOVRA_VERSION_NOTICE=${notice}"
          "-DKOVRA_VERSION_RIGHTS=${rights}"
          -DKOVRA_VERSION_REVISION=123456789012345678
          -DKOVRA_VERSION_EPOCH=1700000000
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "configure of the scratch project failed:\n${out}")
endif()
string(REGEX REPLACE "[ \n]+" " " folded "${out}")
foreach(warning
    "field build_kind (32 bytes) has room for 31 characters;"
    "field build_user (16 bytes) has room for 15 characters;"
    "field build_host (32 bytes) has room for 31 characters;"
    "field build_dir (256 bytes) has room for 255 characters;"
    "field component (64 bytes) has room for 63 characters;"
    "field what_location (516 bytes) has room for 255 characters of the host name;"
    "build_kind holds a character that is not printable ASCII")
  string(FIND "${folded}" "${warning}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "configure did not warn: ${warning}\n${out}")
  endif()
endforeach()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${WORK}/build"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "build of the scratch project failed:\n${out}")
endif()
execute_process(COMMAND ${emulator} "${WORK}/build/version_cut" RESULT_VARIABLE rc OUTPUT_VARIABLE out
                ERROR_VARIABLE out)
message("${out}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "version_cut found faults (status ${rc})")
endif()
