# SPDX-License-Identifier: MIT
# Warning flags shared by every target of the build: the library, its tests,
# examples and benchmarks are all kept warning-free under g++ and clang++.
#
# KOVRA_WERROR turns every warning into an error.  It is off by default, so
# a user's or a packager's build with a newer compiler, which may bring new
# (or falsely raised) warnings, still builds; every CI stage turns it on.
option(KOVRA_WERROR "Treat compiler warnings as errors (CI turns it on)" OFF)

set(KOVRA_WARNINGS -Wall -Wextra -pedantic)
if(KOVRA_WERROR)
  list(APPEND KOVRA_WARNINGS -Werror)
endif()

function(kovra_warnings target)
  target_compile_options(${target} PRIVATE ${KOVRA_WARNINGS})
endfunction()
