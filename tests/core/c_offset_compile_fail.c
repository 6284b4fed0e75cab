/* SPDX-License-Identifier: MIT */
/* c_offset_compile_fail.c - key offsets that would be cut to 8 bits do not
 * compile, in C99 and C++ alike: a key more than 255 bytes after the node
 * header, or before its end, through KOVRA_REDBLACK_KEY_OFFSET and through
 * the static initialiser.  Without a case the file compiles, with offsets
 * of 0 and 255 at the edges. */
#include <kovra_redblack_util.h>

struct edge {
    kovra_redblack_node_t node;
    char area[255];
    char last; /* 255 bytes after the header */
    char past; /* 256 */
};

static kovra_redblack_root_t zero = KOVRA_REDBLACK_ROOT_INITIALIZER(zero, 0, 0, 0);
static kovra_redblack_root_t widest =
    KOVRA_REDBLACK_ROOT_INITIALIZER(widest, 0, KOVRA_REDBLACK_KEY_OFFSET(struct edge, node, last), 0);

#if defined(KOVRA_CASE_key_too_far)
static kovra_redblack_root_t bad =
    KOVRA_REDBLACK_ROOT_INITIALIZER(bad, 0, KOVRA_REDBLACK_KEY_OFFSET(struct edge, node, past), 0);
#elif defined(KOVRA_CASE_key_before_header)
struct before {
    int key;
    kovra_redblack_node_t node;
};
static kovra_redblack_root_t bad =
    KOVRA_REDBLACK_ROOT_INITIALIZER(bad, 0, KOVRA_REDBLACK_KEY_OFFSET(struct before, node, key), 0);
#elif defined(KOVRA_CASE_key_in_header)
static kovra_redblack_root_t bad = KOVRA_REDBLACK_ROOT_INITIALIZER(
    bad, 0, KOVRA_REDBLACK_KEY_OFFSET(kovra_redblack_node_t, rb_left, rb_color), 0);
#elif defined(KOVRA_CASE_initializer_256)
static kovra_redblack_root_t bad = KOVRA_REDBLACK_ROOT_INITIALIZER(bad, 0, 256, 0);
#elif defined(KOVRA_CASE_initializer_negative)
static kovra_redblack_root_t bad = KOVRA_REDBLACK_ROOT_INITIALIZER(bad, 0, -1, 0);
#elif defined(KOVRA_CASE_root_init_too_far)
void init_far(kovra_redblack_root_t *r);
void init_far(kovra_redblack_root_t *r)
{
    kovra_redblack_root_init(r, 0, KOVRA_REDBLACK_KEY_OFFSET(struct edge, node, past), 0);
}
#endif

kovra_redblack_root_t *roots[] = {
    &zero, &widest,
#if defined(KOVRA_CASE_key_too_far) || defined(KOVRA_CASE_key_before_header) ||                   \
    defined(KOVRA_CASE_key_in_header) || defined(KOVRA_CASE_initializer_256) ||                    \
    defined(KOVRA_CASE_initializer_negative)
    &bad,
#endif
};
