# SPDX-License-Identifier: MIT
# The library built against musl instead of glibc, with Debian's musl-tools
# (musl-gcc): the library's C++ code needs no C++ runtime, so g++ compiles it
# with musl's specs file, and musl-gcc links it.  Only the examples and tests
# written in C are built (KOVRA_C_ONLY): there is no libstdc++ for musl.
# Use: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/musl.cmake
set(_kovra_musl_specs /usr/lib/${CMAKE_HOST_SYSTEM_PROCESSOR}-linux-musl/musl-gcc.specs)
if(NOT EXISTS ${_kovra_musl_specs})
  message(FATAL_ERROR "${_kovra_musl_specs} not found (Debian package musl-tools)")
endif()
set(CMAKE_C_COMPILER musl-gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_CXX_FLAGS_INIT "-specs=${_kovra_musl_specs}")
# The compiler checks only compile: linking a C++ program would pull in
# glibc's libstdc++.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(KOVRA_C_ONLY ON CACHE BOOL "Build only the library and the examples and tests written in C")
