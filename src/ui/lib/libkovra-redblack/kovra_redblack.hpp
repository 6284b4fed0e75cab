// SPDX-License-Identifier: MIT
// kovra_redblack.hpp - a typed C++17 face over libkovra-redblack.
//
// Header only.  Every operation is a call of the library's exported C
// functions; nothing here re-implements the tree, allocates, throws or keeps
// state between calls.
//
//     struct word {
//         std::uint32_t line;
//         kovra_redblack_node_t hook;      // the node header ...
//         std::string_view text;           // ... the key somewhere after it
//     };
//     using word_set = kovra::rbtree<word, &word::hook, &word::text>;
//     using word_multiset = kovra::rbtree<word, &word::hook, &word::text,
//                                         std::less<>, kovra::allow_dups>;
//
//     word_set idx;                        // an empty tree; it never moves
//     idx.insert(w);                       // true: linked, false: equal key
//     for (word &w : idx) ...              // ascending key order
//     auto it = idx.find("tree");          // heterogeneous with std::less<>
//     idx.erase(w);                        // by record, never by key
//     for (auto it = idx.begin(); it != idx.end();)   // erase while stepping
//         it = stale(*it) ? idx.erase(it) : std::next(it);
//     auto [at, added] = idx.insert_unique(w);        // insert or get existing
//
// Template parameters
//   T         the record type.
//   Node      pointer to T's kovra_redblack_node_t member (the node header).
//             It need not be T's first member.
//   Key       pointer to T's key member.  The key must lie in the 256 bytes
//             that follow the header: the library finds a node's key at
//             header address + sizeof(kovra_redblack_node_t) + key_offset,
//             and key_offset is an 8-bit field.  key_offset is worked out
//             from the two members' offsets; nobody writes it by hand.
//             Keys are held inline; for keys behind a pointer word use the
//             C interface (key_is_ptr).
//   Compare   a stateless, default-constructible strict weak ordering over
//             keys, as for std::set (default std::less<>).  It is called
//             from the library through a plain function pointer, which
//             carries no context, hence stateless.  With a transparent
//             Compare (one that has is_transparent, like std::less<>) every
//             lookup takes any key-like value; otherwise it takes key_type.
//   Dups      kovra::unique_keys (default) or kovra::allow_dups.  Equal keys
//             stand newest first.
//   Size      kovra::linear_size (default): size() counts the records, O(n),
//             and the tree object is exactly the library's root record.
//             kovra::constant_time_size: the tree object also keeps a count,
//             kept by every change made through this face, and size() is
//             O(1).  Changes made through c_root() with the C calls bypass
//             that count.
//
// The tree object holds the library's root record, to which every linked
// header points (the sentinel lives inside it).  So a tree never moves:
// copying and moving are deleted.  Its destructor abandons the root, like a
// C root on the caller's own storage: records still linked keep stale links
// and must be clear()ed or erased first if they are to be used again in any
// way other than insert() into another tree (which resets the header).
//
// The caller's obligations (breaking them corrupts the trees involved or
// reads freed memory; the library's checks end the process where its loops
// see it, kovra_redblack_misuse(3) says which):
//   - erase(), iterator_to() and iterators are given only records of this
//     tree.  Erasing or stepping from a record of another tree ends in a
//     check (erasing that tree's top record returns false and changes
//     nothing); erase() of a record in no tree is harmless and returns
//     false.
//   - insert() is given only records that are in no tree: it overwrites the
//     header without unlinking it (a record of this tree ends in a check;
//     another tree loses it and its subtree).
//   - a key does not change while its record is linked.
//   - a record is not destroyed while linked (erase it, or use
//     clear_and_dispose()).  A record that a clear_and_dispose() disposer
//     keeps has a stale header, which erase() would take for linked, until
//     insert() or kovra_redblack_node_init() resets it (clear() does).
//   - Compare and every callback do not throw: all operations are noexcept
//     and an exception leaving one ends the process (std::terminate), since
//     it could not unwind through the library's C frames anyway.
//   - for_each callbacks do not insert or erase; end() is not incremented,
//     begin() is not decremented, end() is not dereferenced.
// Iterators stay valid, and keep their record, across insertions and
// erasures of other records: the library relinks headers and never moves a
// record or its key.
//
// Threads: as the C library.  Const member functions only read the tree and
// may run at the same time from several threads; every non-const one needs
// the tree to itself.  Different trees are independent: threads that each
// construct and use trees of their own need no lock.
#ifndef KOVRA_REDBLACK_HPP
#define KOVRA_REDBLACK_HPP

// One clear message below C++17, instead of a cascade from the first C++17
// name used below: the rest of the header is skipped.
#if !defined(__cplusplus) || __cplusplus < 201703L
#error "kovra_redblack.hpp needs C++17 or later (-std=c++17); C programs include kovra_redblack.h"
#else

#include "kovra_redblack.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <type_traits>
#include <utility>

namespace kovra {

// The tree's duplicate policy, its fifth template argument.
enum dup_policy : bool { unique_keys = false, allow_dups = true };
// Whether the tree keeps a record count, its sixth template argument.
enum size_policy : bool { linear_size = false, constant_time_size = true };

namespace detail {

// The record count of a constant_time_size tree.  A linear_size tree
// derives from the empty form, which takes no room, so its object is its
// root record alone.
template <bool Counted> struct size_count {
    void count_add(std::size_t) noexcept {}
    void count_reset() noexcept {}
};
template <> struct size_count<true> {
    std::size_t count_ = 0;
    // n is 1 to add a record and SIZE_MAX (that is, -1) to take one away.
    void count_add(std::size_t n) noexcept { count_ += n; }
    void count_reset() noexcept { count_ = 0; }
};

template <class M> struct member_pointer;
template <class C, class M> struct member_pointer<M C::*> {
    using record = C;
    using member = M;
};

// Byte offset of a data member, read off a member pointer.  The member
// pointer is applied to an aligned scratch buffer; no object is constructed
// and nothing is read or written through the result.
template <class T, class M> inline std::ptrdiff_t offset_of(M T::*member) noexcept
{
    alignas(T) static const unsigned char probe[sizeof(T)] = {};
    const T *base = reinterpret_cast<const T *>(probe);
    return reinterpret_cast<const unsigned char *>(&(base->*member)) - probe;
}

template <class C, class = void> struct is_transparent : std::false_type {};
template <class C> struct is_transparent<C, std::void_t<typename C::is_transparent>>
    : std::true_type {};

// The library's bulk-release callback carries no context pointer, so the
// disposer of clear_and_dispose() is reached through this per-thread pointer
// for the duration of that one call (saved and restored, so nesting works).
inline thread_local void *dispose_context = nullptr;

} // namespace detail

template <class T, kovra_redblack_node_t T::*Node, auto Key, class Compare = std::less<>,
          dup_policy Dups = unique_keys, size_policy Size = linear_size>
class rbtree : private detail::size_count<Size == constant_time_size> {
    using key_member = detail::member_pointer<decltype(Key)>;
    static_assert(std::is_same_v<typename key_member::record, T>,
                  "Key must be a pointer to a data member of T");
    static_assert(std::is_empty_v<Compare> && std::is_default_constructible_v<Compare>,
                  "Compare must be stateless and default-constructible: the library calls it "
                  "through a plain function pointer");

    using node_t = kovra_redblack_node_t;
    using root_t = kovra_redblack_root_t;

public:
    using value_type = T;
    using key_type = std::remove_cv_t<typename key_member::member>;
    using key_compare = Compare;
    using reference = T &;
    using const_reference = const T &;
    using pointer = T *;
    using const_pointer = const T *;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    static constexpr bool dups_allowed = Dups == allow_dups;
    static constexpr bool counts_size = Size == constant_time_size;

private:
    template <class Q> using sought_t =
        std::conditional_t<detail::is_transparent<Compare>::value, Q, key_type>;

public:
    template <bool Const> class basic_iterator {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = std::conditional_t<Const, const T *, T *>;
        using reference = std::conditional_t<Const, const T &, T &>;

        basic_iterator() noexcept = default;
        // iterator -> const_iterator
        template <bool C = Const, std::enable_if_t<C, int> = 0>
        basic_iterator(const basic_iterator<false> &other) noexcept
            : root_(other.root_), node_(other.node_)
        {}

        reference operator*() const noexcept { return *record_of(node_); }
        pointer operator->() const noexcept { return record_of(node_); }

        // Stepping is the library's find_next/find_prev: NULL is the
        // position past the end, and stepping back from it gives the last
        // record.
        basic_iterator &operator++() noexcept
        {
            node_ = kovra_redblack_find_next(root_, node_);
            return *this;
        }
        basic_iterator operator++(int) noexcept
        {
            basic_iterator old = *this;
            ++*this;
            return old;
        }
        basic_iterator &operator--() noexcept
        {
            node_ = kovra_redblack_find_prev(root_, node_);
            return *this;
        }
        basic_iterator operator--(int) noexcept
        {
            basic_iterator old = *this;
            --*this;
            return old;
        }

        friend bool operator==(const basic_iterator &a, const basic_iterator &b) noexcept
        {
            return a.node_ == b.node_;
        }
        friend bool operator!=(const basic_iterator &a, const basic_iterator &b) noexcept
        {
            return a.node_ != b.node_;
        }

    private:
        friend class rbtree;
        friend class basic_iterator<!Const>;
        basic_iterator(root_t *root, node_t *node) noexcept : root_(root), node_(node) {}

        root_t *root_ = nullptr;
        node_t *node_ = nullptr; // nullptr: end()
    };

    using iterator = basic_iterator<false>;
    using const_iterator = basic_iterator<true>;
    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    // An empty tree.  A record type whose key does not lie within 256 bytes
    // after the end of its header cannot be described to the library: the
    // construction of such a tree says so on stderr and ends the process
    // (the test folds away for a layout that fits).
    rbtree() noexcept
    {
        if (!layout_fits()) {
            std::fputs("kovra::rbtree: the key must lie 0 to 255 bytes after the end of the node "
                       "header\n",
                       stderr);
            std::abort();
        }
        init_root();
    }
    rbtree(const rbtree &) = delete;
    rbtree(rbtree &&) = delete;
    rbtree &operator=(const rbtree &) = delete;
    rbtree &operator=(rbtree &&) = delete;
    ~rbtree() = default;

    // ---- the record <-> header mapping --------------------------------

    static node_t *node_of(T &record) noexcept { return &(record.*Node); }
    static const node_t *node_of(const T &record) noexcept { return &(record.*Node); }
    static T *record_of(node_t *node) noexcept
    {
        return reinterpret_cast<T *>(reinterpret_cast<unsigned char *>(node) - node_offset());
    }
    static const T *record_of(const node_t *node) noexcept
    {
        return reinterpret_cast<const T *>(reinterpret_cast<const unsigned char *>(node) -
                                           node_offset());
    }
    // The key's place behind the header, as the library is told it.
    static std::uint8_t key_offset() noexcept { return static_cast<std::uint8_t>(key_gap()); }

    // The C root record, for the calls this face does not wrap
    // (kovra_redblack_dump, for one).  It must not be re-initialised.
    root_t *c_root() noexcept { return &root_; }
    const root_t *c_root() const noexcept { return &root_; }

    // ---- iteration ----------------------------------------------------

    iterator begin() noexcept { return {&root_, kovra_redblack_find_next(&root_, nullptr)}; }
    iterator end() noexcept { return {&root_, nullptr}; }
    const_iterator begin() const noexcept
    {
        return {croot(), kovra_redblack_find_next(croot(), nullptr)};
    }
    const_iterator end() const noexcept { return {croot(), nullptr}; }
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }
    reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
    reverse_iterator rend() noexcept { return reverse_iterator(begin()); }
    const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }
    const_reverse_iterator crbegin() const noexcept { return rbegin(); }
    const_reverse_iterator crend() const noexcept { return rend(); }

    // The iterator of a record of this tree (in O(1)).
    iterator iterator_to(T &record) noexcept { return {&root_, node_of(record)}; }
    const_iterator iterator_to(const T &record) const noexcept
    {
        return {croot(), const_cast<node_t *>(node_of(record))};
    }

    bool empty() const noexcept { return root_.root == &root_.nil; }
    // The number of records: O(1) with constant_time_size, else counted in
    // O(n).
    size_type size() const noexcept
    {
        if constexpr (counts_size) {
            return this->count_;
        } else {
            size_type n = 0;
            for_each([&n](const T &) { ++n; });
            return n;
        }
    }

    // ---- changes ------------------------------------------------------

    // Links a record that is in no tree.  Returns false when the tree takes
    // unique keys and already holds an equal one; the record is then left
    // unlinked and the tree unchanged.  O(log n).
    bool insert(T &record) noexcept
    {
        if (!link(record))
            return false;
        this->count_add(1);
        return true;
    }

    // Insert or get existing, in one call: links a record that is in no
    // tree unless a record with an equivalent key is there already.
    // Returns {iterator to record, true} when linked; otherwise
    // {iterator to the first equivalent record, false}, record left
    // unlinked.  With allow_dups too, an equivalent key is never added
    // twice this way.  O(log n): one descent when the key is new to a
    // unique_keys tree or present in an allow_dups one, two otherwise.
    std::pair<iterator, bool> insert_unique(T &record) noexcept
    {
        const key_type &key = record.*Key;
        if constexpr (!dups_allowed) {
            // The library refuses the equal key itself; only then look.
            if (link(record)) {
                this->count_add(1);
                return {iterator_to(record), true};
            }
            return {iter_at(find_node(key)), false};
        } else {
            node_t *there = lower_node(key);
            if (there != nullptr && !Compare{}(key, *key_of(there)))
                return {iter_at(there), false};
            link(record);
            this->count_add(1);
            return {iterator_to(record), true};
        }
    }

    // Unlinks exactly this record (never another one with an equal key).
    // Returns false, changing nothing, when the record is in no tree.
    // O(log n).
    bool erase(T &record) noexcept { return unlink(node_of(record)); }
    // Unlinks the record at pos (not end()) and returns the iterator after
    // it, so that erasing while stepping is
    //     for (auto it = t.begin(); it != t.end();)
    //         it = doomed(*it) ? t.erase(it) : std::next(it);
    // O(log n).
    iterator erase(iterator pos) noexcept
    {
        iterator next = std::next(pos);
        unlink(pos.node_);
        return next;
    }
    iterator erase(const_iterator pos) noexcept { return erase(iterator(&root_, pos.node_)); }
    // Unlinks the records of [first, last) and returns last.  O(k log n)
    // for k records.
    iterator erase(const_iterator first, const_iterator last) noexcept
    {
        iterator pos(&root_, first.node_);
        while (pos.node_ != last.node_)
            pos = erase(pos);
        return pos;
    }

    // Hands every record to dispose(T&) once, children before parents, and
    // leaves the tree empty.  dispose may destroy or free the record it is
    // given, and only that one; it must not touch the tree.  Headers of
    // records it keeps are stale afterwards (insert() resets them).  O(n).
    template <class Disposer> void clear_and_dispose(Disposer &&dispose) noexcept
    {
        using D = std::remove_reference_t<Disposer>;
        void *saved = detail::dispose_context;
        detail::dispose_context = static_cast<void *>(std::addressof(dispose));
        kovra_redblack_free(&root_, &dispose_one<D>);
        detail::dispose_context = saved;
        this->count_reset();
        // The bulk release leaves the root naming its former top node.
        init_root();
    }
    // Unlinks every record (each is left as if never inserted).  O(n).
    void clear() noexcept
    {
        root_t *root = &root_;
        clear_and_dispose([root](T &record) { kovra_redblack_node_init(root, node_of(record)); });
    }

    // ---- lookups (each one descent, O(log n)) ---------------------------

    // A record whose key is equivalent to key (with duplicates, any one of
    // them), or end().
    template <class Q> iterator find(const Q &key) noexcept { return iter_at(find_node(key)); }
    template <class Q> const_iterator find(const Q &key) const noexcept
    {
        return iter_at(find_node(key));
    }
    template <class Q> bool contains(const Q &key) const noexcept
    {
        return find_node(key) != nullptr;
    }

    // The last record whose key is not above key, or end().
    template <class Q> iterator floor(const Q &key) noexcept { return iter_at(floor_node(key)); }
    template <class Q> const_iterator floor(const Q &key) const noexcept
    {
        return iter_at(floor_node(key));
    }

    // The first record whose key is above key, or end(): the library's
    // getnext, stepping on from the floor.
    template <class Q> iterator upper_bound(const Q &key) noexcept
    {
        return iter_at(upper_node(key));
    }
    template <class Q> const_iterator upper_bound(const Q &key) const noexcept
    {
        return iter_at(upper_node(key));
    }

    // The first record whose key is not below key, or end().
    template <class Q> iterator lower_bound(const Q &key) noexcept
    {
        return iter_at(lower_node(key));
    }
    template <class Q> const_iterator lower_bound(const Q &key) const noexcept
    {
        return iter_at(lower_node(key));
    }

    template <class Q> std::pair<iterator, iterator> equal_range(const Q &key) noexcept
    {
        return {lower_bound(key), upper_bound(key)};
    }
    template <class Q>
    std::pair<const_iterator, const_iterator> equal_range(const Q &key) const noexcept
    {
        return {lower_bound(key), upper_bound(key)};
    }
    // O(log n + count).
    template <class Q> size_type count(const Q &key) const noexcept
    {
        auto range = equal_range(key);
        return static_cast<size_type>(std::distance(range.first, range.second));
    }

    // ---- visits -------------------------------------------------------

    // Calls fn(record) for every record in ascending (for_each) or
    // descending (for_each_backwards) order.  fn returns void (visit all) or
    // something testable as bool: false stops the visit after that record.
    // Returns true when every record was visited.
    template <class F> bool for_each(F &&fn) noexcept { return visit<T>(&kovra_redblack_walk, fn); }
    template <class F> bool for_each(F &&fn) const noexcept
    {
        return visit<const T>(&kovra_redblack_walk, fn);
    }
    template <class F> bool for_each_backwards(F &&fn) noexcept
    {
        return visit<T>(&kovra_redblack_walk_backwards, fn);
    }
    template <class F> bool for_each_backwards(F &&fn) const noexcept
    {
        return visit<const T>(&kovra_redblack_walk_backwards, fn);
    }

private:
    using walk_entry = void (*)(root_t *, kovra_redblack_walk_fn, void *);

    static std::ptrdiff_t node_offset() noexcept { return detail::offset_of(Node); }
    // Bytes from the end of the header to the key.
    static std::ptrdiff_t key_gap() noexcept
    {
        return detail::offset_of(Key) - node_offset() - static_cast<std::ptrdiff_t>(sizeof(node_t));
    }
    static bool layout_fits() noexcept { return key_gap() >= 0 && key_gap() <= 255; }

    bool link(T &record) noexcept
    {
        return kovra_redblack_add(&root_, node_of(record), &compare_keys<key_type>) != 0;
    }
    bool unlink(node_t *node) noexcept
    {
        if (kovra_redblack_delete(&root_, node) == 0)
            return false;
        this->count_add(static_cast<std::size_t>(-1));
        return true;
    }
    static const key_type *key_of(const node_t *node) noexcept
    {
        return &(record_of(node)->*Key);
    }

    void init_root() noexcept
    {
        kovra_redblack_root_init(&root_, 0, key_offset(), dups_allowed ? 1 : 0);
    }
    // Read-only C calls take a non-const root; they write nothing.
    root_t *croot() const noexcept { return const_cast<root_t *>(&root_); }
    iterator iter_at(node_t *node) noexcept { return {&root_, node}; }
    const_iterator iter_at(node_t *node) const noexcept { return {croot(), node}; }

    // The lookups.  A transparent Compare sees the caller's value itself,
    // any other one the value converted to key_type.
    template <class Q> node_t *find_node(const Q &key) const noexcept
    {
        const sought_t<Q> &sought = key;
        return kovra_redblack_get(croot(), &sought, &compare_keys<sought_t<Q>>);
    }
    template <class Q> node_t *floor_node(const Q &key) const noexcept
    {
        const sought_t<Q> &sought = key;
        return kovra_redblack_get_leq(croot(), &sought, &sought_above_equals<sought_t<Q>>);
    }
    template <class Q> node_t *upper_node(const Q &key) const noexcept
    {
        const sought_t<Q> &sought = key;
        return kovra_redblack_getnext(croot(), &sought, 0, &sought_above_equals<sought_t<Q>>);
    }
    template <class Q> node_t *lower_node(const Q &key) const noexcept
    {
        const sought_t<Q> &sought = key;
        return kovra_redblack_getnext(croot(), &sought, 0, &sought_below_equals<sought_t<Q>>);
    }

    // Comparator trampolines.  The library passes the sought key first (for
    // a lookup, the caller's pointer unchanged: a Q; for an insertion, the
    // new record's key) and a node's key address second (a key_type).
    template <class Q> static int compare_keys(const void *sought, const void *node_key) noexcept
    {
        const Q &a = *static_cast<const Q *>(sought);
        const key_type &b = *static_cast<const key_type *>(node_key);
        Compare less;
        return less(a, b) ? -1 : less(b, a) ? 1 : 0;
    }
    // Never report equality, so that a descent runs past every equivalent
    // key: treating the sought key as just above them gives, through
    // get_leq, the last record not above it and, through getnext, the first
    // one above it; as just below them, getnext gives the first record not
    // below it.  This holds with duplicates too.
    template <class Q>
    static int sought_above_equals(const void *sought, const void *node_key) noexcept
    {
        const Q &a = *static_cast<const Q *>(sought);
        const key_type &b = *static_cast<const key_type *>(node_key);
        return Compare{}(a, b) ? -1 : 1;
    }
    template <class Q>
    static int sought_below_equals(const void *sought, const void *node_key) noexcept
    {
        const Q &a = *static_cast<const Q *>(sought);
        const key_type &b = *static_cast<const key_type *>(node_key);
        return Compare{}(b, a) ? 1 : -1;
    }

    template <class F> struct visit_context {
        F &fn;
        bool completed;
    };
    template <class R, class F> static int visit_one(node_t *node, void *arg) noexcept
    {
        auto *ctx = static_cast<visit_context<F> *>(arg);
        R &record = *record_of(node);
        if constexpr (std::is_void_v<std::invoke_result_t<F &, R &>>) {
            std::invoke(ctx->fn, record);
            return 0;
        } else {
            if (std::invoke(ctx->fn, record))
                return 0;
            ctx->completed = false;
            return -1;
        }
    }
    template <class R, class F> bool visit(walk_entry entry, F &fn) const noexcept
    {
        visit_context<F> ctx{fn, true};
        entry(croot(), &visit_one<R, F>, &ctx);
        return ctx.completed;
    }

    template <class D> static void dispose_one(node_t *node) noexcept
    {
        std::invoke(*static_cast<D *>(detail::dispose_context), *record_of(node));
    }

    root_t root_;
};

} // namespace kovra

#endif // C++17
#endif // KOVRA_REDBLACK_HPP
