/* SPDX-License-Identifier: MIT */
/* layout_test.c - the two records' layout on LP64 and ILP32 targets, which
 * callers compiled against any release share with the library: a change
 * here is an ABI break.  Checked at compile time; running the program only confirms that
 * it was built. */
#include <kovra_redblack.h>

#include <stddef.h>
#include <stdio.h>

#if defined(__LP64__)
/* Three 8-byte links fill offsets 0 to 23, so the colour byte follows at 24 with no gap. */
_Static_assert(offsetof(kovra_redblack_node_t, rb_left) == 0, "rb_left at 0");
_Static_assert(offsetof(kovra_redblack_node_t, rb_right) == 8, "rb_right at 8");
_Static_assert(offsetof(kovra_redblack_node_t, rb_parent) == 16, "rb_parent at 16");
_Static_assert(offsetof(kovra_redblack_node_t, rb_color) == 24, "rb_color at 24");
/* The offsets and the total size would stay the same if the colour grew into the tail padding, so
   its width is pinned separately. sizeof does not evaluate its operand, so the null pointer is
   never followed. */
_Static_assert(sizeof(((kovra_redblack_node_t *)0)->rb_color) == 1, "rb_color is one byte");
/* 25 bytes in use, rounded up to the 8-byte alignment. A record's key area starts right after the
   header, so another size would move every key. */
_Static_assert(sizeof(kovra_redblack_node_t) == 32, "node header is 32 bytes");
_Static_assert(_Alignof(kovra_redblack_node_t) == 8, "node header aligned to 8");

_Static_assert(offsetof(kovra_redblack_root_t, root) == 0, "root at 0");
/* The sentinel is a whole node held inside the root record, not a pointer: 8 + 32 puts key_offset
   at 40. */
_Static_assert(offsetof(kovra_redblack_root_t, nil) == 8, "nil at 8");
_Static_assert(offsetof(kovra_redblack_root_t, key_offset) == 40, "key_offset at 40");
_Static_assert(offsetof(kovra_redblack_root_t, key_is_ptr) == 41, "key_is_ptr at 41");
_Static_assert(offsetof(kovra_redblack_root_t, allow_dups) == 42, "allow_dups at 42");
/* The last flag ends at byte 43, and alignment to 8 pads the record to 48. */
_Static_assert(sizeof(kovra_redblack_root_t) == 48, "root record is 48 bytes");
_Static_assert(_Alignof(kovra_redblack_root_t) == 8, "root record aligned to 8");
#elif defined(__ILP32__) || (__SIZEOF_POINTER__ == 4 && __SIZEOF_LONG__ == 4)
_Static_assert(offsetof(kovra_redblack_node_t, rb_left) == 0, "rb_left at 0");
_Static_assert(offsetof(kovra_redblack_node_t, rb_right) == 4, "rb_right at 4");
_Static_assert(offsetof(kovra_redblack_node_t, rb_parent) == 8, "rb_parent at 8");
_Static_assert(offsetof(kovra_redblack_node_t, rb_color) == 12, "rb_color at 12");
_Static_assert(sizeof(((kovra_redblack_node_t *)0)->rb_color) == 1, "rb_color is one byte");
/* With 4-byte links the colour sits at 12, and 13 bytes round up to 16. */
_Static_assert(sizeof(kovra_redblack_node_t) == 16, "node header is 16 bytes");
_Static_assert(_Alignof(kovra_redblack_node_t) == 4, "node header aligned to 4");

_Static_assert(offsetof(kovra_redblack_root_t, root) == 0, "root at 0");
_Static_assert(offsetof(kovra_redblack_root_t, nil) == 4, "nil at 4");
/* 4 bytes of top pointer plus the 16-byte sentinel. */
_Static_assert(offsetof(kovra_redblack_root_t, key_offset) == 20, "key_offset at 20");
_Static_assert(offsetof(kovra_redblack_root_t, key_is_ptr) == 21, "key_is_ptr at 21");
_Static_assert(offsetof(kovra_redblack_root_t, allow_dups) == 22, "allow_dups at 22");
_Static_assert(sizeof(kovra_redblack_root_t) == 24, "root record is 24 bytes");
_Static_assert(_Alignof(kovra_redblack_root_t) == 4, "root record aligned to 4");
#else
#error "no layout figures for this data model (they are for LP64 and ILP32)"
#endif

int main(void)
{
    /* Prints 32 and 48 on LP64, 16 and 24 on ILP32. */
    printf("layout: node %zu bytes, root %zu bytes\n", sizeof(kovra_redblack_node_t),
           sizeof(kovra_redblack_root_t));
    return 0;
}
