// SPDX-License-Identifier: MIT
// The public header alone, first and twice, in strict C++.
#include <kovra_redblack.h>
#include <kovra_redblack.h>

kovra_redblack_root_t kovra_header_check_root;
kovra_redblack_walk_fn kovra_header_check_walk = nullptr;
