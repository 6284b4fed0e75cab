// SPDX-License-Identifier: MIT
// Included below C++17, the C++ face must stop with its one #error (the
// face.below_cxx17 test compiles this with -std=c++14).
#include <kovra_redblack.hpp>
