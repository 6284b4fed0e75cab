// SPDX-License-Identifier: MIT
// redblack.cpp - the exported C face of the tree.  Each function is a thin
// entry over the node algorithms of kovra_redblack_tree.hpp: it checks what the
// contract lets it check, resolves the key placement once, and converts the
// sentinel into NULL on the way out (no caller ever sees &root->nil).
#include "kovra_redblack.h"
#include "redblack_platform.h"

// What this unit takes from the node algorithms: the record types, the
// functions its entries wrap, and the check ids.
using kovra::detail::node_t;
using kovra::detail::rb_c_sign;
using kovra::detail::rb_check_root;
using kovra::detail::rb_delete;
using kovra::detail::rb_dump;
using kovra::detail::rb_find_next;
using kovra::detail::rb_find_prev;
using kovra::detail::rb_free;
using kovra::detail::rb_insert;
using kovra::detail::rb_key;
using kovra::detail::rb_node_reset;
using kovra::detail::rb_search;
using kovra::detail::rb_step_next;
using kovra::detail::rb_walk;
using kovra::detail::rb_walk_backwards;
using kovra::detail::root_t;
using enum kovra::detail::redblack_check_id;

namespace {

// The process-wide allocator pair: the library's only state.  Both members
// are NULL at load (constant-initialised: no constructor runs at load); the
// first root_init that finds root_alloc NULL installs the defaults.
//
// Threads that each work on their own trees all reach the pair, and several
// may install the defaults at once, so every access is atomic, with nothing
// of libatomic or the C++ runtime behind it: the compiler's __atomic
// built-ins stand in for std::atomic, whose header a build against a C
// library without a C++ runtime (musl) does not have.
//
// The pair changes as one: every write of it (set_allocator, and root_init's
// install of the defaults) holds `writing`, a test-and-set flag that the
// writers spin on, and stores both members inside it; root_init installs
// only when it still finds root_alloc NULL inside the flag.  Two writers
// that met used to interleave their four stores and leave one's root_alloc
// beside the other's root_free for good.  Readers take no flag: each call
// reads the one member it uses, with a single load.  The pair changing as
// one makes the order of the two stores unobservable by design; root_free
// is still stored first and root_alloc with release order, which root_init
// loads with acquire order, so a thread whose root_init used a new
// root_alloc finds the root_free stored with it in its later root_delete.
// A set_allocator that runs while another thread is in root_init or
// root_delete is no data race; that call uses the old pair or the new one.
// The flag is held for two stores and never across a call of the pair, so
// a writer never waits long, except in a signal handler that interrupted a
// writer of its own thread: that one would wait for ever (the contract
// forbids it).
struct {
    kovra_redblack_root_alloc_fn root_alloc;
    kovra_redblack_root_free_fn root_free;
    bool writing;
} constinit rb_allocator{};
static_assert(__atomic_always_lock_free(sizeof(kovra_redblack_root_alloc_fn), 0) &&
                  __atomic_always_lock_free(sizeof(kovra_redblack_root_free_fn), 0),
              "the allocator pair must not need libatomic");

template <class T> T rb_load(const T &word) { return __atomic_load_n(&word, __ATOMIC_ACQUIRE); }

template <class T> void rb_store(T &word, T value) { __atomic_store_n(&word, value, __ATOMIC_RELEASE); }

// The writers' exclusion.  Acquire on taking the flag and release on
// clearing it order each writer's stores after the last writer's.
void rb_allocator_lock()
{
    while (__atomic_test_and_set(&rb_allocator.writing, __ATOMIC_ACQUIRE)) {
        // Wait with plain loads, so that the waiting writer does not keep
        // taking the flag's cache line from the one that holds it.
        while (__atomic_load_n(&rb_allocator.writing, __ATOMIC_RELAXED)) {
        }
    }
}

void rb_allocator_unlock() { __atomic_clear(&rb_allocator.writing, __ATOMIC_RELEASE); }

// Both members, inside the writers' exclusion.
void rb_allocator_store(kovra_redblack_root_alloc_fn root_alloc,
                        kovra_redblack_root_free_fn root_free)
{
    rb_store(rb_allocator.root_free, root_free);
    rb_store(rb_allocator.root_alloc, root_alloc);
}

// The key placement is resolved once per call, not once per level.  One
// copy of the unrolled descent per placement and kind (plain, or floor for
// get_leq and getnext) serves the three lookups, which reach it by a jump:
// a copy inlined into each took 6 KB more.
template <bool Leq>
[[gnu::noinline]] node_t *rb_search_c(root_t *root, const void *key,
                                      kovra_redblack_compare_fn compare)
{
    const unsigned off = root->key_offset;
    return root->key_is_ptr ? rb_search<Leq>(root, rb_c_sign<true>{compare, key, off})
                            : rb_search<Leq>(root, rb_c_sign<false>{compare, key, off});
}

// Out of line, one copy per key placement, reached by a jump.  The sign is
// built here, in registers: passed by value to an out-of-line insertion it
// went through the stack, where a narrow store and a wide load of it
// stalled every call.
template <bool KeyIsPtr>
[[gnu::noinline]] int rb_insert_c(root_t *root, node_t *node, kovra_redblack_compare_fn compare)
{
    const unsigned off = root->key_offset;
    return rb_insert(root, node, rb_c_sign<KeyIsPtr>{compare, rb_key<KeyIsPtr>(node, off), off});
}

} // namespace

extern "C" {

// ---------------------------------------------------------------------------
// Tree lifecycle
// ---------------------------------------------------------------------------

void kovra_redblack_set_allocator(kovra_redblack_root_alloc_fn root_alloc,
                                  kovra_redblack_root_free_fn root_free)
{
    rb_allocator_lock();
    rb_allocator_store(root_alloc, root_free);
    rb_allocator_unlock();
}

kovra_redblack_root_t *kovra_redblack_root_init(kovra_redblack_root_t *root, uint8_t key_is_ptr,
                                                uint8_t key_offset, uint8_t allow_dups)
{
    // Only root_alloc is tested: a root_free set beside a NULL root_alloc is
    // replaced too, so the pair always matches.
    // The test is made again inside the writers' exclusion: a set_allocator
    // that came first keeps its pair whole.
    kovra_redblack_root_alloc_fn root_alloc = rb_load(rb_allocator.root_alloc);
    if (root_alloc == nullptr) {
        rb_allocator_lock();
        root_alloc = rb_load(rb_allocator.root_alloc);
        if (root_alloc == nullptr) {
            rb_allocator_store(redblack_root_alloc, redblack_root_free);
            root_alloc = redblack_root_alloc;
        }
        rb_allocator_unlock();
    }
    if (root == nullptr) {
        root = root_alloc();
        // Every field is written next: a caller's allocator that gave
        // nothing must stop here rather than write through NULL.
        KOVRA_REDBLACK_CHECK(root != NULL, CHECK_ROOT_INIT_ALLOC_NULL);
    }
    // Nothing is read before it is written: the storage may hold anything.
    root->root = &root->nil;
    root->key_offset = key_offset;
    root->key_is_ptr = key_is_ptr ? 1 : 0;
    root->allow_dups = allow_dups ? 1 : 0;
    kovra_redblack_node_init(root, &root->nil);
    return root;
}

void kovra_redblack_root_delete(kovra_redblack_root_t *root)
{
    if (root == nullptr)
        return;
    rb_check_root<CHECK_ROOT_DELETE_COPIED>(root);
    KOVRA_REDBLACK_CHECK(root->root == &root->nil, CHECK_ROOT_DELETE_NONEMPTY);
    // root_free is called unconditionally; a pair set with a NULL root_free
    // beside a live root_alloc must not turn into a jump through NULL.
    kovra_redblack_root_free_fn root_free = rb_load(rb_allocator.root_free);
    KOVRA_REDBLACK_CHECK(root_free != NULL, CHECK_ROOT_DELETE_NO_FREE);
    root_free(root);
}

void kovra_redblack_node_init(kovra_redblack_root_t *root, kovra_redblack_node_t *node)
{
    rb_node_reset(root, node);
}

int kovra_redblack_node_in_tree(kovra_redblack_root_t *root, kovra_redblack_node_t *node)
{
    rb_check_root<CHECK_IN_TREE_COPIED>(root);
    // Any node with a parent counts, whichever tree it is in; a parentless
    // one only as this tree's top node.
    if (node->rb_parent != nullptr)
        return 1;
    return root->root == node ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Insertion and deletion
// ---------------------------------------------------------------------------

int kovra_redblack_add(kovra_redblack_root_t *root, kovra_redblack_node_t *node,
                       kovra_redblack_compare_fn compare)
{
    rb_check_root<CHECK_ADD_COPIED>(root);
    // The reset below would turn the sentinel red on attaching, and every
    // absent child with it.
    KOVRA_REDBLACK_CHECK(node != &root->nil, CHECK_ADD_SENTINEL);
    return root->key_is_ptr ? rb_insert_c<true>(root, node, compare)
                            : rb_insert_c<false>(root, node, compare);
}

int kovra_redblack_delete(kovra_redblack_root_t *root, kovra_redblack_node_t *node)
{
    rb_check_root<CHECK_DELETE_COPIED>(root);
    return rb_delete(root, node);
}

// ---------------------------------------------------------------------------
// Keyed lookup
// ---------------------------------------------------------------------------

kovra_redblack_node_t *kovra_redblack_get(kovra_redblack_root_t *root, const void *key,
                                          kovra_redblack_compare_fn compare)
{
    rb_check_root<CHECK_GET_COPIED>(root);
    return rb_search_c<false>(root, key, compare);
}

kovra_redblack_node_t *kovra_redblack_get_leq(kovra_redblack_root_t *root, const void *key,
                                              kovra_redblack_compare_fn compare)
{
    rb_check_root<CHECK_GET_LEQ_COPIED>(root);
    return rb_search_c<true>(root, key, compare);
}

// ---------------------------------------------------------------------------
// Ordered stepping
// ---------------------------------------------------------------------------

kovra_redblack_node_t *kovra_redblack_find_next(kovra_redblack_root_t *root,
                                                kovra_redblack_node_t *node)
{
    return rb_find_next(root, node);
}

kovra_redblack_node_t *kovra_redblack_find_prev(kovra_redblack_root_t *root,
                                                kovra_redblack_node_t *node)
{
    return rb_find_prev(root, node);
}

kovra_redblack_node_t *kovra_redblack_getnext(kovra_redblack_root_t *root, const void *key, int leq,
                                              kovra_redblack_compare_fn compare)
{
    rb_check_root<CHECK_GETNEXT_COPIED>(root);
    if (root->root == &root->nil)
        return nullptr;
    node_t *floor = rb_search_c<true>(root, key, compare);
    if (leq)
        return floor;
    return rb_step_next(root, floor);
}

// ---------------------------------------------------------------------------
// Traversal
// ---------------------------------------------------------------------------

void kovra_redblack_walk(kovra_redblack_root_t *root, kovra_redblack_walk_fn fn, void *arg)
{
    rb_check_root<CHECK_WALK_COPIED>(root);
    if (root->root == &root->nil)
        return;
    (void)rb_walk(root, root->root, fn, arg);
}

void kovra_redblack_walk_backwards(kovra_redblack_root_t *root, kovra_redblack_walk_fn fn,
                                   void *arg)
{
    rb_check_root<CHECK_WALK_BACK_COPIED>(root);
    if (root->root == &root->nil)
        return;
    (void)rb_walk_backwards(root, root->root, fn, arg);
}

void kovra_redblack_dump(void *ctx, kovra_redblack_root_t *root, kovra_redblack_dump_fn fn,
                         int depth)
{
    rb_check_root<CHECK_DUMP_COPIED>(root);
    if (root->root == &root->nil)
        return;
    rb_dump(ctx, root, root->root, fn, depth);
}

void kovra_redblack_free(kovra_redblack_root_t *root, kovra_redblack_free_fn fn)
{
    rb_check_root<CHECK_FREE_COPIED>(root);
    if (root->root == &root->nil)
        return;
    rb_free(root, root->root, fn);
}

} // extern "C"
