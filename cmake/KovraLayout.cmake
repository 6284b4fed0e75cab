# SPDX-License-Identifier: MIT
# Where the library's sources and public headers lie in the source tree:
# KOVRA_LIB_DIR, named here once for every CMake file of the project (the
# top CMakeLists.txt, the install rules, the release number, the tests and
# the benchmarks).  Needs no project, like KovraRelease.cmake, which
# includes it.
include_guard(GLOBAL)

get_filename_component(KOVRA_LIB_DIR "${CMAKE_CURRENT_LIST_DIR}/../src/ui/lib/libkovra-redblack"
                       ABSOLUTE)
