// SPDX-License-Identifier: MIT
// redblack.cpp - the exported C face of the tree.  Each function is a thin
// entry over the node algorithms of redblack_tree.h: it checks what the
// contract lets it check, resolves the key placement once, and converts the
// sentinel into NULL on the way out (no caller ever sees &root->nil).
#include "kovra_redblack.h"
#include "redblack_platform.h"
#include "redblack_tree.h"

using namespace redblack;

namespace {

// The process-wide allocator pair: the library's only state.  Both members
// are NULL at load (constant-initialised: no constructor runs at load); the
// first root_init that finds root_alloc NULL installs the defaults.
//
// Threads that each work on their own trees all reach the pair, and several
// may install the defaults at once, so every access is atomic: a pointer-
// sized lock-free load or store, plain moves on the usual targets, with
// nothing of libatomic or the C++ runtime behind it.  The compiler's
// __atomic built-ins stand in for std::atomic, whose header a build against
// a C library without a C++ runtime (musl) does not have.  set_allocator
// stores root_free before root_alloc with release order and root_init loads
// root_alloc with acquire order, so a thread that finds root_alloc set also
// sees the root_free stored with it.  The two members are still two words:
// a set_allocator that runs while another thread is in root_init or
// root_delete is no data race, but that thread may use either pair.
struct {
    kovra_redblack_root_alloc_fn root_alloc;
    kovra_redblack_root_free_fn root_free;
} constinit rb_allocator{};
static_assert(__atomic_always_lock_free(sizeof(kovra_redblack_root_alloc_fn), 0) &&
                  __atomic_always_lock_free(sizeof(kovra_redblack_root_free_fn), 0),
              "the allocator pair must not need libatomic");

template <class T> T rb_load(const T &word) { return __atomic_load_n(&word, __ATOMIC_ACQUIRE); }

template <class T> void rb_store(T &word, T value) { __atomic_store_n(&word, value, __ATOMIC_RELEASE); }

// Shared by both exported steps and by getnext, which must not reach the
// empty-tree check (it has already returned on an empty tree).  Inlined:
// successor at N = 1,000 54 -> 51 ns, a forward step 5.4 -> 5.2 ns.  The
// tree is not empty here, so the first or last node is a real node, and a
// neighbour search that finds none answers NULL itself: no answer needs
// converting from the sentinel (a forward step at N = 1,000: 2.43 -> 2.12 ns,
// four alternating bench runs).
[[gnu::always_inline]] inline node_t *rb_step_next(root_t *root, node_t *node)
{
    return node == nullptr ? rb_minimum(root, root->root) : rb_successor_or(root, node, nullptr);
}

[[gnu::always_inline]] inline node_t *rb_step_prev(root_t *root, node_t *node)
{
    return node == nullptr ? rb_maximum(root, root->root) : rb_predecessor_or(root, node, nullptr);
}

} // namespace

extern "C" {

// ---------------------------------------------------------------------------
// Tree lifecycle
// ---------------------------------------------------------------------------

void kovra_redblack_set_allocator(kovra_redblack_root_alloc_fn root_alloc,
                                  kovra_redblack_root_free_fn root_free)
{
    rb_store(rb_allocator.root_free, root_free);
    rb_store(rb_allocator.root_alloc, root_alloc);
}

kovra_redblack_root_t *kovra_redblack_root_init(kovra_redblack_root_t *root, uint8_t key_is_ptr,
                                                uint8_t key_offset, uint8_t allow_dups)
{
    // Only root_alloc is tested: a root_free set beside a NULL root_alloc is
    // replaced too, so the pair always matches.
    kovra_redblack_root_alloc_fn root_alloc = rb_load(rb_allocator.root_alloc);
    if (root_alloc == nullptr) {
        kovra_redblack_set_allocator(redblack_root_alloc, redblack_root_free);
        root_alloc = redblack_root_alloc;
    }
    if (root == nullptr) {
        root = root_alloc();
        // Every field is written next: a caller's allocator that gave
        // nothing must stop here rather than write through NULL.
        REDBLACK_CHECK(root != nullptr, "kovra_redblack_root_init", 118, "root != NULL");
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
    REDBLACK_CHECK(root->root == &root->nil, "kovra_redblack_root_delete", 151,
                   "root->root == &root->nil");
    // root_free is called unconditionally; a pair set with a NULL root_free
    // beside a live root_alloc must not turn into a jump through NULL.
    kovra_redblack_root_free_fn root_free = rb_load(rb_allocator.root_free);
    REDBLACK_CHECK(root_free != nullptr, "kovra_redblack_root_delete", 156, "root_free != NULL");
    root_free(root);
}

void kovra_redblack_node_init(kovra_redblack_root_t *root, kovra_redblack_node_t *node)
{
    rb_node_reset(root, node);
}

int kovra_redblack_node_in_tree(kovra_redblack_root_t *root, kovra_redblack_node_t *node)
{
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
    return root->key_is_ptr ? rb_insert<true>(root, node, compare)
                            : rb_insert<false>(root, node, compare);
}

int kovra_redblack_delete(kovra_redblack_root_t *root, kovra_redblack_node_t *node)
{
    return rb_delete(root, node);
}

// ---------------------------------------------------------------------------
// Keyed lookup
// ---------------------------------------------------------------------------

kovra_redblack_node_t *kovra_redblack_get(kovra_redblack_root_t *root, const void *key,
                                          kovra_redblack_compare_fn compare)
{
    return rb_search_any(root, key, compare, 0);
}

kovra_redblack_node_t *kovra_redblack_get_leq(kovra_redblack_root_t *root, const void *key,
                                              kovra_redblack_compare_fn compare)
{
    return rb_search_any(root, key, compare, 1);
}

// ---------------------------------------------------------------------------
// Ordered stepping
// ---------------------------------------------------------------------------

kovra_redblack_node_t *kovra_redblack_find_next(kovra_redblack_root_t *root,
                                                kovra_redblack_node_t *node)
{
    if (root->root == &root->nil) {
        // On an empty tree no node can be a position in it.
        REDBLACK_CHECK(node == nullptr, "kovra_redblack_find_next", 717, "node == NULL");
        return nullptr;
    }
    return rb_step_next(root, node);
}

kovra_redblack_node_t *kovra_redblack_find_prev(kovra_redblack_root_t *root,
                                                kovra_redblack_node_t *node)
{
    if (root->root == &root->nil) {
        REDBLACK_CHECK(node == nullptr, "kovra_redblack_find_prev", 749, "node == NULL");
        return nullptr;
    }
    return rb_step_prev(root, node);
}

kovra_redblack_node_t *kovra_redblack_getnext(kovra_redblack_root_t *root, const void *key, int leq,
                                              kovra_redblack_compare_fn compare)
{
    if (root->root == &root->nil)
        return nullptr;
    node_t *floor = rb_search_any(root, key, compare, 1);
    if (leq)
        return floor;
    return rb_step_next(root, floor);
}

// ---------------------------------------------------------------------------
// Traversal
// ---------------------------------------------------------------------------

void kovra_redblack_walk(kovra_redblack_root_t *root, kovra_redblack_walk_fn fn, void *arg)
{
    if (root->root == &root->nil)
        return;
    (void)rb_walk(root, root->root, fn, arg);
}

void kovra_redblack_walk_backwards(kovra_redblack_root_t *root, kovra_redblack_walk_fn fn,
                                   void *arg)
{
    if (root->root == &root->nil)
        return;
    (void)rb_walk_backwards(root, root->root, fn, arg);
}

void kovra_redblack_dump(void *ctx, kovra_redblack_root_t *root, kovra_redblack_dump_fn fn,
                         int depth)
{
    if (root->root == &root->nil)
        return;
    rb_dump(ctx, root, root->root, fn, depth);
}

void kovra_redblack_free(kovra_redblack_root_t *root, kovra_redblack_free_fn fn)
{
    if (root->root == &root->nil)
        return;
    rb_free(root, root->root, fn);
}

} // extern "C"
