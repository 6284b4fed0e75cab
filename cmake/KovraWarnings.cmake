# Warning flags shared by every target of the build: the library, its tests,
# examples and benchmarks are all kept warning-free under g++ and clang++.
set(KOVRA_WARNINGS -Wall -Wextra -pedantic -Werror)

function(kovra_warnings target)
  target_compile_options(${target} PRIVATE ${KOVRA_WARNINGS})
endfunction()
