/* SPDX-License-Identifier: MIT */
// redblack_platform.h - the library's platform layer: the default allocator
// pair for root records, the only code of the library that calls the C
// library's allocator.  The other platform routine, the assertion-failure
// call that ends every failed check, is kovra::detail::redblack_assert_fail
// of kovra_redblack_tree.hpp, whose one copy in the library
// redblack_platform.cpp defines.
//
// The node algorithms, the check ids and KOVRA_REDBLACK_CHECK come from
// kovra_redblack_tree.hpp, in kovra::detail; each unit that includes this
// header names what it takes from there itself.
#ifndef KOVRA_REDBLACK_PLATFORM_H
#define KOVRA_REDBLACK_PLATFORM_H

#include "kovra_redblack.h"
#include "kovra_redblack_tree.hpp"

// The default allocator pair.  redblack_root_alloc never returns NULL (it
// ends the process instead); redblack_root_free refuses NULL.
kovra_redblack_root_t *redblack_root_alloc(void);
void redblack_root_free(kovra_redblack_root_t *root);

#endif
