/* SPDX-License-Identifier: MIT */
// redblack_platform.h - the library's platform layer: the default
// allocator pair for root records, and the library's names for the node
// algorithms and their checks.  Nothing else of the library touches the C
// library's allocator.
#ifndef KOVRA_REDBLACK_PLATFORM_H
#define KOVRA_REDBLACK_PLATFORM_H

#include "kovra_redblack.h"
#include "kovra_redblack_tree.hpp"

// The node algorithms, their check table and their assertion routine live
// in the installed kovra_redblack_tree.hpp, in kovra::detail, which the
// C++ face instantiates too.  The library's own units name them as its
// own: redblack::rb_insert, CHECK_ROOT_ALLOC_NULL, REDBLACK_CHECK.
namespace redblack = kovra::detail;
using namespace kovra::detail;
#define REDBLACK_CHECK KOVRA_REDBLACK_CHECK

// The default allocator pair.  redblack_root_alloc never returns NULL (it
// ends the process instead); redblack_root_free refuses NULL.
kovra_redblack_root_t *redblack_root_alloc(void);
void redblack_root_free(kovra_redblack_root_t *root);

#endif
