# SPDX-License-Identifier: MIT
# Sanitizer builds.  KOVRA_SANITIZE lists sanitizers ("address;undefined",
# "thread", ...) applied to every target of the build: the library, the
# tests and the examples.  Empty (the default) builds without any.
#
# Tests that inspect the shipped binary itself (its NEEDED list, its
# exported symbols) check `KOVRA_SANITIZE` and stay unregistered in such a
# build: the sanitizer runtimes add NEEDED entries and symbols of their own.
set(KOVRA_SANITIZE "" CACHE STRING
    "Sanitizers for the whole build, e.g. address;undefined or thread (empty: none)")

if(KOVRA_SANITIZE)
  list(JOIN KOVRA_SANITIZE "," _kovra_sanitize_list)
  set(KOVRA_SANITIZE_FLAGS -fsanitize=${_kovra_sanitize_list} -fno-sanitize-recover=all
      -fno-omit-frame-pointer)
  if("undefined" IN_LIST KOVRA_SANITIZE)
    # The library is built without RTTI, which the vptr check needs.
    list(APPEND KOVRA_SANITIZE_FLAGS -fno-sanitize=vptr)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      # clang's C++-only function-type check needs its C++ runtime part,
      # which the C driver does not link into C programs using the library.
      list(APPEND KOVRA_SANITIZE_FLAGS -fno-sanitize=function)
    endif()
  endif()
  add_compile_options(${KOVRA_SANITIZE_FLAGS})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # g++ 12's flow analysis sees the sanitizers' extra code and reports
    # uninitialised reads that are not there (in libstdc++'s std::regex,
    # among others): kept as warnings, not errors, in these builds only.
    add_compile_options(-Wno-error=maybe-uninitialized)
  endif()
  # Linker flags too: the library links through the C driver, which then
  # pulls in the sanitizer runtimes that the instrumented code calls.
  add_link_options(-fsanitize=${_kovra_sanitize_list})
  message(STATUS "kovra: sanitizers ${_kovra_sanitize_list}")
endif()
