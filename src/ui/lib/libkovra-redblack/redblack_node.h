/* SPDX-License-Identifier: MIT */
// redblack_node.h - what every algorithm says about a node: the type
// aliases, the colours, the sentinel and the key address rule.
//
// A node's key area begins right after its header.  Its key address, the
// value the comparator receives for it, is
//
//     inline key (key_is_ptr 0):      key area + key_offset
//     key behind a pointer (1):       (pointer word at key area) + key_offset
//
// The offset is added to the address read, never to where the word is read.
// The key address is formed afresh for every comparison; nothing caches it.
// The placement is a template parameter so that the choice between the two
// rules is made once per call instead of once per visited node.
#ifndef KOVRA_REDBLACK_NODE_H
#define KOVRA_REDBLACK_NODE_H

#include "kovra_redblack.h"

#include <string.h>

namespace redblack {

using node_t = kovra_redblack_node_t;
using root_t = kovra_redblack_root_t;

// Colour tests compare with RED exactly; no other value is ever stored.
constexpr uint8_t RED = 1;
constexpr uint8_t BLACK = 0;

inline node_t *rb_nil(root_t *root) { return &root->nil; }

inline const char *rb_key_area(const node_t *node)
{
    return reinterpret_cast<const char *>(node) + sizeof(node_t);
}

template <bool KeyIsPtr> inline const void *rb_key(const node_t *node, unsigned key_offset)
{
    if constexpr (KeyIsPtr) {
        // The word may have been stored as any object pointer type; copying
        // its bytes reads it without an aliasing assumption (one load).
        const char *target;
        memcpy(&target, rb_key_area(node), sizeof target);
        return target + key_offset;
    } else {
        return rb_key_area(node) + key_offset;
    }
}

} // namespace redblack

#endif
