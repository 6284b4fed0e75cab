// SPDX-License-Identifier: MIT
// u32_item.h - the record of the thread tests: the header first, so that a
// node pointer is a record pointer, and a 32-bit key.  Its comparator keeps
// no state, so any number of threads may call it.
#ifndef KOVRA_TESTS_U32_ITEM_H
#define KOVRA_TESTS_U32_ITEM_H

#include <kovra_redblack.h>

#include <cstdint>
#include <cstring>

struct u32_item {
    kovra_redblack_node_t node;
    uint32_t key;
};

inline int cmp_u32(const void *a, const void *b)
{
    uint32_t x, y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    return x < y ? -1 : x > y;
}

inline u32_item *as_u32_item(kovra_redblack_node_t *n) { return reinterpret_cast<u32_item *>(n); }

#endif
