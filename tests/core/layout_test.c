/* SPDX-License-Identifier: MIT */
/* layout_test.c - the two records' layout on LP64 and ILP32 targets, which
 * callers compiled against any release share with the library: a change
 * here is an ABI break.  Also where a caller's 64-bit key lands behind the
 * header, which is what key_offset must say, on every ABI the cross stage
 * builds: the x86-64, AArch64, POWER (ELFv2), s390x and MIPS n64 LP64 ABIs,
 * i386 (64-bit fields aligned to 4), and 32-bit ARM EABI (armel, armhf) and
 * MIPS o32 (64-bit fields aligned to 8, so padding follows a 16-byte
 * header that sits at an offset of 4).  Checked at compile time; running
 * the program only confirms that it was built. */
#include <kovra_redblack.h>

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

/* Two usual caller records: one with a field before the header, one with
 * a 32-bit field between the header and a 64-bit key. */
struct tagged_first {
    uint32_t tag;
    kovra_redblack_node_t node;
    uint64_t key;
};
struct tagged_between {
    kovra_redblack_node_t node;
    uint32_t tag;
    uint64_t key;
};
#define KEY_OFFSET(type) (offsetof(type, key) - offsetof(type, node) - sizeof(kovra_redblack_node_t))

#if defined(__LP64__)
_Static_assert(offsetof(kovra_redblack_node_t, rb_left) == 0, "rb_left at 0");
_Static_assert(offsetof(kovra_redblack_node_t, rb_right) == 8, "rb_right at 8");
_Static_assert(offsetof(kovra_redblack_node_t, rb_parent) == 16, "rb_parent at 16");
_Static_assert(offsetof(kovra_redblack_node_t, rb_color) == 24, "rb_color at 24");
_Static_assert(sizeof(((kovra_redblack_node_t *)0)->rb_color) == 1, "rb_color is one byte");
_Static_assert(sizeof(kovra_redblack_node_t) == 32, "node header is 32 bytes");
_Static_assert(_Alignof(kovra_redblack_node_t) == 8, "node header aligned to 8");

_Static_assert(offsetof(kovra_redblack_root_t, root) == 0, "root at 0");
_Static_assert(offsetof(kovra_redblack_root_t, nil) == 8, "nil at 8");
_Static_assert(offsetof(kovra_redblack_root_t, key_offset) == 40, "key_offset at 40");
_Static_assert(offsetof(kovra_redblack_root_t, key_is_ptr) == 41, "key_is_ptr at 41");
_Static_assert(offsetof(kovra_redblack_root_t, allow_dups) == 42, "allow_dups at 42");
_Static_assert(sizeof(kovra_redblack_root_t) == 48, "root record is 48 bytes");
_Static_assert(_Alignof(kovra_redblack_root_t) == 8, "root record aligned to 8");

/* Every LP64 ABI here aligns 64-bit fields to 8, as it does pointers. */
_Static_assert(offsetof(struct tagged_first, node) == 8, "header after a tag at 8");
_Static_assert(KEY_OFFSET(struct tagged_first) == 0, "key right behind the header");
_Static_assert(KEY_OFFSET(struct tagged_between) == 8, "key 8 bytes behind the header");
#elif defined(__ILP32__) || (__SIZEOF_POINTER__ == 4 && __SIZEOF_LONG__ == 4)
_Static_assert(offsetof(kovra_redblack_node_t, rb_left) == 0, "rb_left at 0");
_Static_assert(offsetof(kovra_redblack_node_t, rb_right) == 4, "rb_right at 4");
_Static_assert(offsetof(kovra_redblack_node_t, rb_parent) == 8, "rb_parent at 8");
_Static_assert(offsetof(kovra_redblack_node_t, rb_color) == 12, "rb_color at 12");
_Static_assert(sizeof(((kovra_redblack_node_t *)0)->rb_color) == 1, "rb_color is one byte");
_Static_assert(sizeof(kovra_redblack_node_t) == 16, "node header is 16 bytes");
_Static_assert(_Alignof(kovra_redblack_node_t) == 4, "node header aligned to 4");

_Static_assert(offsetof(kovra_redblack_root_t, root) == 0, "root at 0");
_Static_assert(offsetof(kovra_redblack_root_t, nil) == 4, "nil at 4");
_Static_assert(offsetof(kovra_redblack_root_t, key_offset) == 20, "key_offset at 20");
_Static_assert(offsetof(kovra_redblack_root_t, key_is_ptr) == 21, "key_is_ptr at 21");
_Static_assert(offsetof(kovra_redblack_root_t, allow_dups) == 22, "allow_dups at 22");
_Static_assert(sizeof(kovra_redblack_root_t) == 24, "root record is 24 bytes");
_Static_assert(_Alignof(kovra_redblack_root_t) == 4, "root record aligned to 4");

_Static_assert(offsetof(struct tagged_first, node) == 4, "header after a tag at 4");
#if defined(__i386__)
/* i386 System V: a 64-bit field in a record is aligned to 4 only. */
_Static_assert(_Alignof(struct tagged_first) == 4, "64-bit fields aligned to 4");
_Static_assert(KEY_OFFSET(struct tagged_first) == 0, "key right behind the header");
_Static_assert(KEY_OFFSET(struct tagged_between) == 4, "key 4 bytes behind the header");
#elif defined(__ARM_EABI__) || (defined(__mips__) && defined(_ABIO32) && _MIPS_SIM == _ABIO32)
/* ARM EABI (armel and armhf alike) and MIPS o32 align 64-bit fields to 8:
 * the header ends at 20, and the key waits for 24. */
_Static_assert(_Alignof(struct tagged_first) == 8, "64-bit fields aligned to 8");
_Static_assert(KEY_OFFSET(struct tagged_first) == 4, "key 4 bytes behind the header");
_Static_assert(KEY_OFFSET(struct tagged_between) == 8, "key 8 bytes behind the header");
#else
#error "no figures for 64-bit fields in records on this ILP32 ABI"
#endif
#else
#error "no layout figures for this data model (they are for LP64 and ILP32)"
#endif

int main(void)
{
    printf("layout: node %zu bytes, root %zu bytes, a 64-bit key after a tag %zu bytes "
           "behind the header\n",
           sizeof(kovra_redblack_node_t), sizeof(kovra_redblack_root_t),
           (size_t)KEY_OFFSET(struct tagged_first));
    return 0;
}
