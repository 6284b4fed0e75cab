// SPDX-License-Identifier: MIT
// kovra_redblack.hpp - a typed C++17 face over libkovra-redblack.
//
// Inline over the node algorithms of kovra_redblack_tree.hpp, which the
// library itself is built from; a program still links -lkovra-redblack.
// Insertion, erasure, every lookup and the iterators' steps run those
// algorithms inline in the program, with the tree's comparator called
// directly: no call into the library and no comparator call through a
// pointer, which is what the C interface pays per level.  The members that
// call the library's exported functions: the constructors (and so every
// tree, moved-to and cleared ones included) kovra_redblack_root_init; the
// visits (for_each and its kin, and so the default size())
// kovra_redblack_walk and kovra_redblack_walk_backwards; clear(),
// clear_and_dispose() and a safe-hooked tree's destructor
// kovra_redblack_free; replace_node()
// kovra_redblack_node_in_tree and kovra_redblack_node_init.  The
// operations that need no descent (build_sorted, moves and swaps,
// replace_node) write the headers over the public record layout.  Checks
// in the inlined code end the process as the library's do, each with its
// row of kovra_redblack_checks.h (DIAGNOSTICS below lists the face's own).  A tree is a tree: records added or removed by the C
// calls on c_root() and by this face live in one tree, in any mix.  Nothing
// here allocates or keeps state outside the tree object, and nothing throws
// of its own accord (see "Exceptions" below).
//
// Which to use: the C interface keeps one copy of the algorithms in the
// shared library, whatever the key types, and takes a comparator function;
// this face compiles the algorithms into the program once per tree type
// (more code, no indirect calls), for C++ callers who have a comparator
// object.  What each costs, measured side by side against the same peers,
// is in the source tree's bench/results.md (made by bench/run.sh), and the
// code each adds to a program in bench/code-size.md (bench/code-size.sh).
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
//     word_set idx;                        // an empty tree
//     idx.insert(w);                       // true: linked, false: equal key
//     for (word &w : idx) ...              // ascending key order
//     auto it = idx.find("tree");          // heterogeneous with std::less<>
//     idx.erase(w);                        // by record, never by key
//     for (auto it = idx.begin(); it != idx.end();)   // erase while stepping
//         it = stale(*it) ? idx.erase(it) : std::next(it);
//     auto [at, added] = idx.insert_unique(w);        // insert or get existing
//     idx.push_back(w);                    // sorted input: order checked
//     idx.insert(idx.end(), w);            // before a hint: no descent where it fits
//     idx.build_sorted(first, last);       // a sorted range, O(n), empty tree
//     idx.replace_node(w, w2);             // equivalent key, same place, O(1)
//     idx.erase("tree");                   // every record of a key: the count
//     idx.erase_and_dispose(it, release);  // unlinked, reset, then released
//     idx.insert(refs.begin(), refs.end());           // each as insert(record)
//     word_set::insert_commit_data place;
//     if (idx.insert_check("tree", place).second)     // test the key first,
//         idx.insert_commit(make_word("tree"), place);    // link it there
//     idx.merge(other);                    // take other's records (unique: new keys)
//     idx.find_many(keys.begin(), keys.end(), out);   // many keys at once, in their order
//     word_set &owner = word_set::container_from_end_iterator(idx.end());
//     word_set moved(std::move(idx));      // O(n): leaves relinked
//
// ---- Template parameters ----
//   T         the record type.
//   Node      pointer to T's node header member: a kovra_redblack_node_t,
//             or a kovra::safe_hook (see "Safe hooks").  It need not be T's first
//             member, and it may be a member of a base class of T
//             (&Base::hook), among them the base hooks
//             &kovra::base_hook<Tag>::hook and
//             &kovra::safe_base_hook<Tag>::hook (see "Layouts").
//   Key       pointer to T's key member, or of a base class of T.  The key
//             must lie in the 256 bytes
//             that follow the header: the library finds a node's key at
//             header address + sizeof(kovra_redblack_node_t) + key_offset,
//             and key_offset is an 8-bit field.  key_offset is worked out
//             from the two members' offsets; nobody writes it by hand.
//             The member may itself be a pointer to the key, such as a
//             const char * naming a string kept elsewhere: the comparator
//             receives the member and follows the pointer (see the example
//             below), so no key_is_ptr setting is needed.  Note that
//             std::less<> orders const char * by address, not by text.
//             Or kovra::key_from<F>: a key computed from the record by a
//             function object (see "Layouts"), which may lie
//             anywhere or nowhere in the record.
//   Compare   a strict weak ordering over keys, as for std::set (default
//             std::less<>), copied without throwing.  The tree holds a copy
//             (rbtree(const Compare &), key_comp()); an empty Compare takes
//             no room, so such a tree is the size of the library's root
//             record and two pointers (plus the count below), and a Compare
//             with state costs its size.  With a transparent Compare (one
//             that has is_transparent, like std::less<>) every lookup takes
//             any key-like value; otherwise it takes key_type.
//   Dups      kovra::unique_keys (default) or kovra::allow_dups.  With
//             allow_dups, insert() puts a record after its equals, so equal
//             keys stand in arrival order, first in first out, as in
//             std::multiset; insert_newest_first() puts it before them, the
//             order of the C interface's kovra_redblack_add.
//   Size      kovra::linear_size (default): size() counts the records, O(n),
//             and the tree object is the library's root record and the
//             pointers to its first and last records (see c_root()): 64
//             bytes on x86-64, against the root record's 48.
//             Such a tree is not a std::ranges::sized_range (C++20): it
//             specialises std::ranges::disable_sized_range, because that
//             concept promises size() in O(1).  size() itself stays, so
//             code that calls it keeps compiling; std::ranges::size() does
//             not take such a tree.
//             kovra::constant_time_size: the tree object also keeps a count,
//             one word more, kept by every change made through this face,
//             and size() is O(1); the tree is a sized_range.  Changes made
//             through c_root() with the C calls bypass that count.
//   Augment   kovra::no_augmentation (default), or data that each record
//             keeps for its subtree, current through every change this face
//             makes: kovra::subtree_size (nth(), rank()),
//             kovra::interval_max_hi (first_overlap(), for_each_overlap()) or
//             a policy of the user's (kovra_redblack_augment(3)).  Such a
//             tree has no non-const c_root(): the C calls that change a tree
//             would leave the data stale.
//
// ---- Layouts ----
// Layouts the library cannot be told (a key before the header, or more
// than 255 bytes after its end, wherever the two members are declared) are
// refused.  Where the compiler can work
// out the members' offsets in a constant expression, the tree's type fails
// to compile with a static_assert: with g++ and clang, for records made of
// scalars, pointers, arrays, string_views, node headers and other literal
// types (C++17: trivially destructible ones; C++20: safe hooks too), and
// with g++ under C++20 for every record.  Elsewhere (for one, C++17
// records with a std::string member, whose destructor rules out a constant
// expression) constructing the tree prints that on stderr and ends the
// process, at a cost of nothing for a layout that fits (the test folds
// away).
//
// Base classes.  Node and Key may name members of base classes of T
// (&Base::hook, &Base::key; naming them through T, as &T::hook, gives the
// same pointer): each is found in T through its base subobject, and the
// key's place behind the header counts the subobjects' offsets, so the C
// calls on c_root() find the key where the face does.  The base must be
// unambiguous and accessible to the face (public) and must not be
// virtual, whose place in T is not fixed: such a tree, one whose Node or
// Key is a member of a class that is not T or a base of T, and one whose
// Node is not a header fail to compile with a static_assert.  Since a
// base's members come before T's own, a key in a base that precedes the
// header's base, or T's own header after a base's key, is a key before
// the header, refused as above.  Base hooks: a record that derives from
// kovra::base_hook<Tag> (a plain header) or kovra::safe_base_hook<Tag> (a
// safe hook, below) names it as Node by &kovra::base_hook<Tag>::hook; Tag
// (default void) tells apart the hooks of a record that is in several trees
// at once:
//
//     struct by_name {}; struct by_age {};
//     struct person : kovra::base_hook<by_name>, kovra::safe_base_hook<by_age> {
//         std::string name; int age;
//     };
//     kovra::rbtree<person, &kovra::safe_base_hook<by_age>::hook, &person::age> ages;
//
// Computed keys.  kovra::key_from<F> as Key makes F{}(record) the record's
// key, where F is an empty, default-constructible function object type
// (C++17 lambdas are not; a struct with operator() is) callable with a
// const T &, which returns the key as a reference into the record or by
// value, and does not throw.  key_type is what it returns, without
// reference and const; lookups take it, or any key-like value with a
// transparent Compare; every descent of this face calls F on the records
// it passes, so a key by value is made once per record visited.  A key
// made of two fields:
//
//     struct full_name {
//         std::pair<std::string_view, std::string_view>
//         operator()(const person &p) const noexcept { return {p.last, p.first}; }
//     };
//     kovra::rbtree<person, &kovra::base_hook<by_name>::hook,
//                   kovra::key_from<full_name>> names;
//
// The library's own keyed calls compare the bytes at key_offset behind the
// header, which hold no such key: the tree tells the library key_offset 0,
// its non-const c_root() fails to compile, and c_read_root() serves only
// the C calls that never compare (see there).
//
// Keys behind a pointer, with a transparent comparator that also takes
// std::string_view for lookups:
//
//     struct name_less {
//         using is_transparent = void;
//         static std::string_view v(const char *s) { return s; }
//         static std::string_view v(std::string_view s) { return s; }
//         template <class A, class B> bool operator()(const A &a, const B &b) const
//         { return v(a) < v(b); }
//     };
//     struct entry { kovra_redblack_node_t hook; const char *name; };
//     kovra::rbtree<entry, &entry::hook, &entry::name, name_less> names;
//     names.find("tree");  names.find(std::string_view(buf, len));
//
// ---- Safe hooks ----
// Safe hooks.  A kovra::safe_hook in place of the kovra_redblack_node_t
// makes the face check what the library cannot see: the hook is zeroed
// when its record is constructed and again whenever this face unlinks it
// (erase, clear, clear_and_dispose, a refused insert), so "linked" is one
// load and compare away.  Then insert() (and insert_unique()) of a record
// that is in a tree, and the destruction of a record that is in a tree,
// each end in a check: a diagnostic through the C library's
// assertion-failure routine, and the end of the process, in every build.
// Without it, insert() of a linked record may link it twice in an
// allow_dups tree (losing records or making a cycle), and destroying a
// linked record leaves the tree pointing into freed memory.  Cost: the
// same size as the plain header; a record's construction stores the
// header's four fields; insert adds one load and compare; erase, clear and
// a refused insert store three more words per record; a record's
// destructor adds one load and compare; the tree's destructor unlinks the
// records still in it, O(n) (see "The tree object"), where a plain tree's
// does nothing.  Copying a record gives the copy an unlinked hook
// and assigning one leaves the target's hook as it was.  A safe-hooked
// record that the C calls on c_root() leave unlinked (kovra_redblack_delete
// took it out, or kovra_redblack_add refused it) still reads as linked:
// reset it with safe_hook::reset_unlinked().
//
// ---- The tree object ----
// The tree object holds the library's root record, to which every linked
// header points (the sentinel lives inside it).  A tree is not copied (it
// does not own its records); moving or swapping one relinks every leaf to
// the new tree's sentinel, in O(n), and leaves a moved-from tree empty and
// usable, so trees may live in standard containers.  Its destructor, with
// plain headers, abandons the root in O(1), like a C root on the caller's
// own storage: records still linked keep stale links and must be clear()ed
// or erased first if they are to be used again in any way other than
// insert() into another tree (which resets the header).  With safe hooks
// it unlinks every record, as clear() does, in one pass, O(n): the records
// may then be destroyed after their tree, as a container of records
// declared before the tree is at the end of their scope.
//
// ---- Moves, swaps and iterators ----
// Moves, swaps and iterators.  An iterator holds its record's header and
// nothing of the tree object: a step follows the links, knows the end of
// the tree by its sentinel (the one header that links to itself) and
// reaches the tree's root record from that sentinel.  So across a move or
// a swap of its tree, and a standard container's reallocation of trees, a
// non-end iterator keeps its record and steps through the tree that record
// is in afterwards, up to and from that tree's end().  end() is the
// tree's sentinel: an end() iterator stays the end of the tree object it
// was taken from (empty after a move away from it), never of the tree that
// took the records.  A move or swap of a damaged tree (a cycle, a link to
// another tree's sentinel) ends in a check instead of looping.
//
// ---- The caller's obligations ----
// The caller's obligations (breaking them corrupts the trees involved or
// reads freed memory; the library's checks end the process where its loops
// see it, kovra_redblack_misuse(3) says which):
//   - erase(), iterator_to() and iterators are given only records of this
//     tree.  Erasing a record of another tree ends in a check (erasing that
//     tree's top record returns false and changes nothing); an iterator of
//     such a record steps through the tree that the record is in, to that
//     tree's end(), never this tree's.  erase() of a record in no tree is
//     harmless and returns false; a hint whose record was erased ends in a
//     check.
//   - insert() is given only records that are in no tree: it overwrites the
//     header without unlinking it.  A record of this tree ends in a check
//     in a unique_keys tree; in an allow_dups tree only when the descent
//     happens to pass it, and otherwise it is linked a second time, cutting
//     off records or making a cycle.  A record of another tree is lost to
//     that tree with its subtree.  With a safe_hook every such insert ends
//     in a check.
//   - a key does not change while its record is linked (nor, for a
//     computed key, what the extractor computes it from).
//   - a record is not destroyed while linked (erase it, or use
//     clear_and_dispose()); a safe_hook checks this.  Every bulk release
//     (clear(), clear_and_dispose(), a move assignment) resets each header
//     before letting go of its record, so a record it leaves behind reads
//     as in no tree: erase() of it returns false, and build_sorted() and
//     insert() take it.
//   - Compare copies without throwing (moves and swaps of trees copy it).
//   - visit callbacks do not insert or erase; end() is not incremented
//     (that ends in a check), begin() is not decremented, end() is not
//     dereferenced.
// Iterators stay valid, and keep their record, across insertions and
// erasures of other records, and across moves and swaps of their tree (see
// "Moves, swaps and iterators"): the library relinks headers and never
// moves a record or its key.
//
// ---- Exceptions ----
// A member that calls the comparator, an iterator or a
// callback is noexcept exactly when none of those it calls can throw;
// the members that call none of them (begin(), end(), size(), empty(),
// erase() of a record or a position, moves, swaps) are always noexcept.
// What a throw leaves: from the comparator, in an insertion (every kind),
// a lookup, erase(key), insert_check() or insert_commit(), the tree as it
// was before the call (every comparison comes before the first change);
// the other guarantees each member states ("Throws:").  A throwing visit
// or disposer is called from the same walk run inline, so no exception
// crosses the library's frames, which are built without exceptions.  With
// exceptions disabled (-fno-exceptions) nothing of this is compiled.
// The code for calls that cannot throw is the code it was before
// exceptions were allowed.  In the declarations below, nothrow_compare is
// whether Compare's comparison of two keys cannot throw; nothrow_lookup<Q>,
// whether comparing a sought Q (converted to key_type, for a Compare that
// is not transparent) cannot; nothrow_call<F, R>, whether calling F with
// an R& cannot; nothrow_build<It> and nothrow_range<It>, whether neither
// the comparison nor It's steps (copy, ++, *, !=, and for build_sorted()
// the count) can.
//
// ---- Visits and their stop rule ----
// Visits and their stop rule.  for_each(fn) and for_each_backwards(fn)
// visit every record and take only a callback that returns void.  The
// visits that stop early are named apart, for_each_while(fn) and
// for_each_backwards_while(fn), and take only a callback that returns
// bool: true goes on, false stops.  This is the opposite sense of the C
// walk's callback (an int, negative stops, zero goes on), so neither
// visit accepts an int-returning callback: a callback ported from the C
// walk fails to compile instead of stopping after its first record.
//
// ---- The header's parts ----
// The header's parts, which it includes and which are not included alone:
// kovra_redblack_hooks.hpp (the policies, kovra::safe_hook, the base hooks,
// kovra::key_from and the record layout), kovra_redblack_ends.hpp (the first and last records, kept) and
// kovra_redblack_iterator.hpp (the iterators and their steps).  A program
// includes kovra_redblack.hpp only.
//
// ---- Threads ----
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
#include "kovra_redblack_tree.hpp"
#include "kovra_redblack_util.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#if __cplusplus >= 202002L && __has_include(<ranges>)
#include <ranges>
#endif

// The parts of the face, in the order they build on each other; the
// iterators follow the class, whose member they define.
#include "kovra_redblack_hooks.hpp"
#include "kovra_redblack_ends.hpp"

namespace kovra {
namespace detail {

// The record count of a constant_time_size tree.  A linear_size tree
// derives from the empty form, which takes no room, so its object is its
// root record and its ends (tree_ends) alone.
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


// Whether an It's operator* gives something that converts to R.
template <class It, class R, class = void> struct yields : std::false_type {};
template <class It, class R>
struct yields<It, R, std::void_t<decltype(*std::declval<It &>())>>
    : std::is_convertible<decltype(*std::declval<It &>()), R> {};

// Whether the steps a build_sorted() or a range insert() takes over an It
// (copies, ++, *, the end test; the count, for build_sorted) cannot throw.
template <class It, class T> constexpr bool nothrow_steps(bool counted) noexcept
{
    using category = typename std::iterator_traits<It>::iterator_category;
    constexpr bool steps = std::is_nothrow_copy_constructible_v<It> &&
                           noexcept(++std::declval<It &>()) &&
                           noexcept(static_cast<T &>(*std::declval<It &>())) &&
                           noexcept(std::declval<It &>() != std::declval<It &>());
    if constexpr (std::is_base_of_v<std::random_access_iterator_tag, category>)
        return steps && (!counted || noexcept(std::declval<It &>() - std::declval<It &>()));
    else
        return steps;
}

// Whether this program is built with exceptions.
#if defined(__cpp_exceptions)
inline constexpr bool exceptions_enabled = true;
#else
inline constexpr bool exceptions_enabled = false;
#endif

template <class C, class = void> struct is_transparent : std::false_type {};
template <class C> struct is_transparent<C, std::void_t<typename C::is_transparent>>
    : std::true_type {};

// The library's bulk-release callback carries no context pointer, so the
// disposer of clear_and_dispose() is reached through this per-thread pointer
// for the duration of that one call (saved and restored, so nesting works).
inline thread_local void *dispose_context = nullptr;

// Holds the tree's comparator, in no room when it has no state.
template <class C, bool Empty = std::is_empty_v<C> && !std::is_final_v<C>>
struct compare_holder : private C {
    compare_holder() = default;
    explicit compare_holder(const C &c) noexcept : C(c) {}
    const C &compare() const noexcept { return *this; }
    C &compare() noexcept { return *this; }
};
template <class C> struct compare_holder<C, false> {
    C compare_{};
    compare_holder() = default;
    explicit compare_holder(const C &c) noexcept : compare_(c) {}
    const C &compare() const noexcept { return compare_; }
    C &compare() noexcept { return compare_; }
};

} // namespace detail

template <class T, auto Node, auto Key, class Compare = std::less<>,
          dup_policy Dups = unique_keys, size_policy Size = linear_size,
          class Augment = no_augmentation>
class rbtree : private detail::size_count<Size == constant_time_size>,
               private detail::compare_holder<Compare> {
    using key_access = detail::key_access<T, Key>;
    using node_member = detail::member_pointer<decltype(Node)>;
    // Members of T or of a base class of T (see "Layouts" above).
    static constexpr detail::member_fault node_fault = detail::fault_of<T, decltype(Node)>();
    static constexpr detail::member_fault key_fault =
        detail::is_key_from<decltype(Key)> ? detail::member_fault::none
                                           : detail::fault_of<T, decltype(Key)>();
    static_assert(detail::names_hook<decltype(Node)>::value,
                  "Node must be a pointer to a kovra_redblack_node_t or kovra::safe_hook data "
                  "member of T or of a base class of T");
    static_assert(key_fault != detail::member_fault::not_a_data_member,
                  "Key must be a pointer to a data member of T or of a base class of T, or "
                  "kovra::key_from<F>");
    static_assert(node_fault != detail::member_fault::unrelated &&
                      key_fault != detail::member_fault::unrelated,
                  "kovra::rbtree: Node and Key must be members of T or of a base class of T");
    static_assert(node_fault != detail::member_fault::ambiguous &&
                      key_fault != detail::member_fault::ambiguous,
                  "kovra::rbtree: the base class that holds Node or Key must be an unambiguous, "
                  "accessible base of T");
    static_assert(node_fault != detail::member_fault::virtual_base &&
                      key_fault != detail::member_fault::virtual_base,
                  "kovra::rbtree: Node and Key must not lie in a virtual base of T (its place in "
                  "T is not fixed)");
    static_assert(!detail::is_key_from<decltype(Key)> || key_access::usable,
                  "kovra::rbtree: kovra::key_from<F> needs an empty, default-constructible F "
                  "callable as F{}(const T &)");
    static_assert(!std::is_rvalue_reference_v<typename key_access::result>,
                  "kovra::rbtree: a key extractor returns a value or an lvalue reference");
    static_assert(std::is_nothrow_copy_constructible_v<Compare>,
                  "Compare must copy without throwing: moves and swaps of trees are noexcept");
    using detail::compare_holder<Compare>::compare;

    using node_t = kovra_redblack_node_t;
    using root_t = kovra_redblack_root_t;

public:
    using value_type = T;
    using key_type = typename key_access::type;
    using key_compare = Compare;
    using reference = T &;
    using const_reference = const T &;
    using pointer = T *;
    using const_pointer = const T *;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    static constexpr bool dups_allowed = Dups == allow_dups;
    static constexpr bool counts_size = Size == constant_time_size;
    static constexpr bool safe_hooks = std::is_same_v<typename node_member::member, safe_hook>;
    // Whether the key is computed (kovra::key_from<F>) rather than a member:
    // the C calls that compare keys cannot serve such a tree (see c_root()).
    static constexpr bool computed_key = detail::is_key_from<decltype(Key)>;
    using augmentation = Augment;
    static constexpr bool augmented = !std::is_same_v<Augment, no_augmentation>;

private:
    // Where the header and the key lie (see "Layouts" above).
    using layout = detail::record_layout<T, Node, Key>;
    static_assert(node_fault != detail::member_fault::none ||
                      key_fault != detail::member_fault::none ||
                      (layout::constant_gap() >= 0 && layout::constant_gap() <= 255),
                  "kovra::rbtree: the key must lie 0 to 255 bytes after the end of the node "
                  "header (the library's key_offset is 8 bits)");
    template <class Q> using sought_t =
        std::conditional_t<detail::is_transparent<Compare>::value, Q, key_type>;

public:
    // A bidirectional iterator (kovra_redblack_iterator.hpp): the header of
    // its record, or the tree's sentinel for end().
    template <bool Const> class basic_iterator;

    using iterator = basic_iterator<false>;
    using const_iterator = basic_iterator<true>;
    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

private:
    // What erase(key) and erase_and_dispose(key, ...) refuse to take as a
    // key, so that a record and the positions keep their own overloads.
    template <class Q> static constexpr bool is_position_or_record =
        std::is_convertible_v<const Q &, const_iterator> ||
        std::is_same_v<std::remove_cv_t<Q>, T>;
    // Whether a range insert() takes It: one that yields records.
    template <class It>
    static constexpr bool yields_records =
        detail::yields<It, T &>::value && !std::is_convertible_v<It, const_iterator>;

    // What may throw (see "Exceptions" above): each member that compares or
    // calls out is noexcept exactly when these say nothing it calls can.
    template <class A, class B>
    static constexpr bool nothrow_less =
        std::is_nothrow_invocable_r_v<bool, const Compare &, const A &, const B &>;
    static constexpr bool nothrow_compare = nothrow_less<key_type, key_type>;
    // A lookup's key, converted to key_type for a Compare that is not
    // transparent, against the records' keys both ways.
    template <class Q>
    static constexpr bool nothrow_lookup =
        nothrow_less<sought_t<Q>, key_type> && nothrow_less<key_type, sought_t<Q>> &&
        (detail::is_transparent<Compare>::value || std::is_same_v<Q, key_type> ||
         std::is_nothrow_constructible_v<key_type, const Q &>);
    template <class F, class R>
    static constexpr bool nothrow_call = std::is_nothrow_invocable_v<std::remove_reference_t<F> &, R &>;
    // build_sorted() and the range insert() over an It.
    template <class It>
    static constexpr bool nothrow_build = nothrow_compare && detail::nothrow_steps<It, T>(true);
    template <class It>
    static constexpr bool nothrow_range = nothrow_compare && detail::nothrow_steps<It, T>(false);
    // The batched lookups over a range It of keys: its steps, each key's
    // conversion and comparison, and what takes each result.
    template <class It>
    using range_key_t = std::remove_cv_t<std::remove_reference_t<typename std::iterator_traits<It>::reference>>;
    template <class It>
    static constexpr bool nothrow_keys =
        nothrow_lookup<range_key_t<It>> && detail::nothrow_steps<It, const range_key_t<It>>(false);
    template <class It, class Out, class I>
    static constexpr bool nothrow_many_out =
        nothrow_keys<It> && noexcept(*std::declval<Out &>()++ = std::declval<I>());
    template <class It, class F, class I>
    static constexpr bool nothrow_many_each =
        nothrow_keys<It> &&
        std::is_nothrow_invocable_v<std::remove_reference_t<F> &, typename std::iterator_traits<It>::reference, I>;
    // The overlap queries' bounds, converted to key_type and compared.
    template <class B>
    static constexpr bool nothrow_bounds =
        nothrow_compare && std::is_nothrow_constructible_v<key_type, const B &>;
    // Whether a throw can happen at all: with exceptions disabled, the
    // code of a call that may throw is that of one that cannot.
    static constexpr bool unwinds = detail::exceptions_enabled;

public:

    // An empty tree.  A layout that does not fit and is not known when
    // compiling is refused here (see "Layouts" above).
    rbtree() noexcept
    {
        layout::require();
        init_root();
    }
    // An empty tree that orders keys with a copy of less.
    explicit rbtree(const Compare &less) noexcept : detail::compare_holder<Compare>(less)
    {
        layout::require();
        init_root();
    }
    // Records are linked, not owned, so a tree is not copied.
    rbtree(const rbtree &) = delete;
    rbtree &operator=(const rbtree &) = delete;
    // Moving takes other's records, count and comparator; other is left
    // empty and usable.  The sentinel lives in the tree object, so every
    // leaf link is relinked to the new one: O(n) for n records of other.
    // Iterators of other's records follow them here (see "Moves, swaps and
    // iterators" above).  Checks: other damaged (a cycle, or a link to
    // another tree's sentinel), where the relinking meets the damage.
    rbtree(rbtree &&other) noexcept : detail::compare_holder<Compare>(other.compare())
    {
        init_root();
        take<detail::CHECK_FACE_MOVE_SELF_LINK, detail::CHECK_FACE_MOVE_LEVELS>(other);
    }
    // Unlinks this tree's records (as clear()), then moves as above.
    // O(n + m).
    rbtree &operator=(rbtree &&other) noexcept
    {
        if (this != &other) {
            clear();
            this->compare() = other.compare();
            take<detail::CHECK_FACE_MOVE_ASSIGN_SELF_LINK, detail::CHECK_FACE_MOVE_ASSIGN_LEVELS>(
                other);
        }
        return *this;
    }
    // Exchanges the two trees' records, counts and comparators, relinking
    // the leaves of both; iterators follow their records.  O(n + m).
    // Checks: either tree damaged (a cycle, or a link to a third tree's
    // sentinel).
    void swap(rbtree &other) noexcept
    {
        if (this == &other)
            return;
        // The ends are read while each tree still links to its own sentinel.
        node_t *my_first = first_node(), *my_last = last_node();
        node_t *their_first = other.first_node(), *their_last = other.last_node();
        node_t *mine = root_.root, *theirs = other.root_.root;
        relink_leaves<detail::CHECK_FACE_SWAP_SELF_LINK, detail::CHECK_FACE_SWAP_LEVELS>(
            mine, &root_.nil, &other.root_.nil);
        relink_leaves<detail::CHECK_FACE_SWAP_SELF_LINK, detail::CHECK_FACE_SWAP_LEVELS>(
            theirs, &other.root_.nil, &root_.nil);
        root_.root = theirs == &other.root_.nil ? &root_.nil : theirs;
        other.root_.root = mine == &root_.nil ? &other.root_.nil : mine;
        ends_.keep(&root_, their_first, their_last);
        other.ends_.keep(&other.root_, my_first, my_last);
        std::swap(this->compare(), other.compare());
        if constexpr (counts_size)
            std::swap(this->count_, other.count_);
    }
    friend void swap(rbtree &a, rbtree &b) noexcept { a.swap(b); }

    // Plain headers: abandons the root record (see above), O(1): records
    // still linked keep their links.  Safe hooks: unlinks every record,
    // its hook zeroed as clear() leaves it, in one bulk pass, O(n), so
    // that the records may be destroyed after the tree (a tree declared
    // after the container of its records, destroyed first at the end of
    // the scope, for one).
    ~rbtree()
    {
        // The bulk release alone: the root is not initialised again.
        if constexpr (safe_hooks)
            kovra_redblack_free(&root_, &forget_header);
    }

    // A copy of the tree's comparator.  Not noexcept: a Compare copies
    // without throwing, but key_compare's own copy is the caller's to make.
    key_compare key_comp() const { return compare(); }

    // ---- the record <-> header mapping --------------------------------

    static node_t *node_of(T &record) noexcept { return detail::header_of(record.*Node); }
    static const node_t *node_of(const T &record) noexcept
    {
        return detail::header_of(record.*Node);
    }
    static T *record_of(node_t *node) noexcept
    {
        return reinterpret_cast<T *>(reinterpret_cast<unsigned char *>(node) -
                                     layout::node_offset());
    }
    static const T *record_of(const node_t *node) noexcept
    {
        return reinterpret_cast<const T *>(reinterpret_cast<const unsigned char *>(node) -
                                           layout::node_offset());
    }
    // The key's place behind the header, as the library is told it.
    static std::uint8_t key_offset() noexcept
    {
        return static_cast<std::uint8_t>(layout::key_gap());
    }

    // The C root record, for the calls this face does not wrap
    // (kovra_redblack_dump, for one).  It must not be re-initialised.
    // C calls may change the tree behind the face's back, so from the first
    // call of the non-const c_root() on, this tree no longer keeps its first
    // and last records: begin(), push_back(), push_front() and the hints at
    // either end walk to them, O(log n), as the C calls do, and insert()
    // always descends.  The const one is for reading the root record's
    // settings; c_read_root() below is for the C calls that only read the
    // tree.  A tree with a computed key (kovra::key_from) has no key that
    // the C calls could find behind the header (its key_offset is 0), and an
    // augmented tree's data the C calls that change a tree know nothing of
    // (they would leave it stale): the non-const c_root() fails to compile
    // for either.
    root_t *c_root() noexcept
    {
        static_assert(!computed_key,
                      "kovra::rbtree: c_root() is for the C calls, whose key_offset cannot name a "
                      "computed key (kovra::key_from); use c_read_root() for the C calls that "
                      "only read the tree");
        static_assert(!augmented, "an augmented kovra::rbtree gives no root to the C calls that "
                                  "change a tree (they would leave its augmentation stale); "
                                  "c_read_root() serves the C calls that only read it");
        ends_.stop_keeping(&root_);
        return &root_;
    }
    const root_t *c_root() const noexcept { return &root_; }
    // The C root record for the C calls that only read the tree
    // (kovra_redblack_get, _get_leq, _getnext, _find_next, _find_prev,
    // _walk, _walk_backwards, _dump, _node_in_tree), which take a non-const
    // root though they write nothing.  It changes nothing, not even the
    // ends this tree keeps, so readers on several threads may call it at
    // once, as any const member.
    // Requires: the root is passed to no C call that changes the tree or
    // the root (_add, _delete, _replace_node, _free, _node_init, _root_init):
    // such a call through it would leave the kept ends stale; use c_root().
    // With a computed key (kovra::key_from), only for the C calls that
    // never compare keys (_find_next, _find_prev, _walk, _walk_backwards,
    // _dump, _node_in_tree): _get, _get_leq and _getnext would compare the
    // bytes after the header, which hold no key.
    // Complexity: O(1).
    root_t *c_read_root() const noexcept { return croot(); }
    // Whether this tree keeps its first and last records (see c_root()):
    // true from construction until the first call of the non-const
    // c_root().  O(1).
    bool keeps_ends() const noexcept { return ends_.kept(&root_); }

    // ---- iteration ----------------------------------------------------

    // O(1) while the tree keeps its ends (see c_root()), else O(log n).
    iterator begin() noexcept { return iter_at(first_node()); }
    iterator end() noexcept { return iterator(&root_.nil); }
    const_iterator begin() const noexcept { return iter_at(first_node()); }
    const_iterator end() const noexcept { return const_iterator(&croot()->nil); }
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }
    reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
    reverse_iterator rend() noexcept { return reverse_iterator(begin()); }
    const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }
    const_reverse_iterator crbegin() const noexcept { return rbegin(); }
    const_reverse_iterator crend() const noexcept { return rend(); }

    // The iterator of a record of this tree (in O(1)).
    iterator iterator_to(T &record) noexcept { return iterator(node_of(record)); }
    const_iterator iterator_to(const T &record) const noexcept
    {
        return const_iterator(const_cast<node_t *>(node_of(record)));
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
            for_each([&n](const T &) noexcept { ++n; });
            return n;
        }
    }

    // ---- changes ------------------------------------------------------

    // Links a record that is in no tree; with allow_dups, after every record
    // with an equal key (arrival order).  Returns false when the tree takes
    // unique keys and already holds an equal one; the record is then left
    // unlinked and the tree unchanged.  O(log n).
    // Throws: whatever the comparator throws; the tree is then unchanged and
    // the record left unlinked.
    bool insert(T &record) noexcept(nothrow_compare)
    {
        require_unlinked<detail::CHECK_FACE_INSERT_HOOK_LINKED>(record);
        if (!link(record))
            return false;
        this->count_add(1);
        return true;
    }

    // Links a record that is in no tree before every record with an equal
    // key: the newest first, as the C interface's kovra_redblack_add does
    // (insert() puts it after them, in arrival order, as std::multiset
    // does).  With unique keys it is insert().  A tree filled by both, or
    // by C calls on c_root() and insert(), holds each run of equal keys as
    // these inserts left it: each one at the front, each insert() at the
    // back.  O(log n).
    // Throws: whatever the comparator throws; the tree is then unchanged and
    // the record left unlinked.
    bool insert_newest_first(T &record) noexcept(nothrow_compare)
    {
        require_unlinked<detail::CHECK_FACE_INSERT_NEWEST_HOOK_LINKED>(record);
        if (!add<tie_rule::exact>(node_of(record))) {
            mark_unlinked(node_of(record));
            return false;
        }
        this->count_add(1);
        return true;
    }

    // Links a record that is in no tree after the last record (push_back)
    // or before the first (push_front).  Its key must keep the order: not
    // below the last key (above it, with unique keys), or not above the
    // first (below it); otherwise the call ends in a check, in every build.
    // One comparison and the rebalancing of an insertion: amortised O(1),
    // no descent.  (A tree handed to C calls through c_root() walks down its
    // edge first: O(log n) loads.)
    // Checks: the key out of order; the record being the last (first)
    // record itself, which an allow_dups tree's order check lets through;
    // a safe-hooked record in a tree.
    // Throws: whatever the comparator throws (the order check's one
    // comparison); the tree and the record are then unchanged.
    void push_back(T &record) noexcept(nothrow_compare) { push_at_end<true>(record); }
    void push_front(T &record) noexcept(nothrow_compare) { push_at_end<false>(record); }

    // Links a record that is in no tree at hint, as std::multiset places
    // it.  Unique keys: where its key belongs when that is just before hint
    // (strictly between the record before hint and hint's own) or just after
    // it; else as insert() would.  Equal keys: with hint end(), after the
    // last record when the key is not below the last one, else after its
    // equals; with the key not above hint's, just before hint when the
    // record before hint is not above it, else after its equals; with the
    // key above hint's, just after hint when the record after hint is not
    // below it (or there is none), else before its equals.  Returns the
    // record's iterator; with unique keys and an equivalent record present,
    // that record's, the record being left unlinked.
    // Requires: hint is an iterator of this tree (its record still linked,
    // or end()); record is in no tree.
    // Complexity: where the key belongs at hint, no descent: the step to
    // hint's neighbour (O(1) amortised when the hints walk the tree; O(1)
    // at begin() and end() while the tree keeps its ends, see c_root()) and
    // an insertion's rebalancing, amortised O(1).  Otherwise O(log n).
    // Checks: a hint whose record has been erased (no parent and not the
    // top); the record being hint's own or its neighbour's (still linked
    // here, with equal keys); a safe-hooked record in a tree.
    // Throws: whatever the comparator throws; the tree is then unchanged and
    // the record left unlinked.
    iterator insert(const_iterator hint, T &record) noexcept(nothrow_compare)
    {
        require_unlinked<detail::CHECK_FACE_INSERT_HOOK_LINKED>(record);
        node_t *at = hint.node_;
        node_t *const nil = &root_.nil;
        KOVRA_REDBLACK_CHECK(at == nil || at->rb_parent != nullptr || at == root_.root,
                             detail::CHECK_FACE_HINT_STALE);
        if (empty())
            return insert(record) ? iterator_to(record) : end();
        // The end hint of ascending input, apart for a tree that keeps its
        // ends, where the record becomes the last outright.
        if (at == nil)
            return ends_.kept(&root_) ? insert_after_last<true>(record)
                                      : insert_after_last<false>(record);
        node_t *node = node_of(record);
        const key_type &key = key_access::get(record);
        // The neighbours the record would stand between, or NULL where the
        // key belongs elsewhere.
        node_t *before, *after;
        bool fits;
        if (dups_allowed ? !compare()(*key_of(at), key) : compare()(key, *key_of(at))) {
            before = at == ends_.first_ ? nullptr : detail::rb_predecessor_or(&root_, at, nullptr);
            after = at;
            fits = before == nullptr || keeps_order(*key_of(before), key);
        } else {
            before = at;
            after = detail::rb_successor_or(&root_, at, nullptr);
            fits = (dups_allowed || compare()(*key_of(at), key)) &&
                   (after == nullptr || keeps_order(key, *key_of(after)));
            if (dups_allowed && !fits) {
                // Above hint and above its successor: before its equals.
                add<tie_rule::below_equals>(node);
                this->count_add(1);
                return iterator_to(record);
            }
        }
        if (!fits) {
            if (insert(record))
                return iterator_to(record);
            return iter_at(find_node(key));
        }
        KOVRA_REDBLACK_CHECK(node != before && node != after, detail::CHECK_FACE_HINT_LINKED);
        place_between(node, before, after);
        this->count_add(1);
        return iterator_to(record);
    }

    // Links the records of [first, last), which yields T& in ascending key
    // order, into this empty tree as one balanced tree, without a single
    // descent or rotation: each record is compared once with the one before
    // it.
    // Requires: It is a forward iterator (the range is counted, then read
    // again; a single-pass iterator does not compile); the tree is empty;
    // each record is listed once, is in no tree and has a header that was
    // never linked or has been unlinked since (a zeroed or
    // kovra_redblack_node_init header, or one left by erase() or a bulk
    // release), and the keys are in order (each not below the one before,
    // above it with unique keys).
    // Checks, before the tree or any other is changed: a tree not empty,
    // keys out of order, a record listed twice, a record of a tree other
    // than its top (its parent set), a safe-hooked record in a tree; in
    // every build.
    // Complexity: O(n) for n records (plus one pass to count them when It
    // is not random access).
    // Throws: whatever the iterator or the comparator throws; the tree is
    // then empty, and every record the build had read reads as in no tree
    // (reset as a bulk release resets it); the others are untouched.
    template <class It>
    void build_sorted(It first, It last) noexcept(nothrow_build<It>)
    {
        static_assert(std::is_base_of_v<std::forward_iterator_tag,
                                        typename std::iterator_traits<It>::iterator_category>,
                      "build_sorted needs a forward iterator: it counts the range, then reads "
                      "it again to link the records");
        KOVRA_REDBLACK_CHECK(empty(), detail::CHECK_FACE_BUILD_NOT_EMPTY);
        const auto n = static_cast<std::size_t>(std::distance(first, last));
        if (n == 0)
            return;
        // All levels above `full_levels` are full and black; records on the
        // level below it are leaves, red, so every path to the sentinel
        // passes full_levels black records.
        unsigned full_levels = 0;
        while ((std::size_t{1} << (full_levels + 1)) - 1 <= n && full_levels + 1 < 64)
            ++full_levels;
        const T *previous_record = nullptr;
        node_t *top = build_range(first, n, 0, full_levels, previous_record);
        top->rb_parent = nullptr;
        root_.root = top;
        ends_.keep(&root_, detail::rb_minimum(&root_, top), detail::rb_maximum(&root_, top));
        if constexpr (counts_size)
            this->count_ += n;
    }

    // Puts with (a record in no tree whose key is equivalent to old's) in
    // the place of old, a record of this tree, which leaves it unlinked:
    // nothing is compared but the two keys, nothing rebalances.  Returns
    // false, changing nothing, when old is in no tree.  Keys that are not
    // equivalent end in a check.  O(1).
    // Throws: whatever the comparator throws; the tree and both records are
    // then unchanged.
    bool replace_node(T &old, T &with) noexcept(nothrow_compare)
    {
        require_unlinked<detail::CHECK_FACE_REPLACE_HOOK_LINKED>(with);
        const Compare &less = compare();
        if constexpr (computed_key)
            KOVRA_REDBLACK_CHECK(!less(key_access::get(old), key_access::get(with)) && !less(key_access::get(with), key_access::get(old)),
                                 detail::CHECK_FACE_REPLACE_COMPUTED_KEYS);
        else
            KOVRA_REDBLACK_CHECK(!less(old.*Key, with.*Key) && !less(with.*Key, old.*Key),
                                 detail::CHECK_FACE_REPLACE_KEYS);
        if constexpr (safe_hooks)
            if (!(old.*Node).is_linked())
                return false;
        if (&old == &with || kovra_redblack_replace_node(&root_, node_of(old), node_of(with)) == 0)
            return false;
        ends_.note_replaced(node_of(old), node_of(with));
        if constexpr (augmented)
            detail::rb_augment_up<hooks>(&root_, node_of(with));
        mark_unlinked(node_of(old));
        return true;
    }

    // Insert or get existing, in one call: links a record that is in no
    // tree unless a record with an equivalent key is there already.
    // Returns {iterator to record, true} when linked; otherwise
    // {iterator to the first equivalent record, false}, record left
    // unlinked.  With allow_dups too, an equivalent key is never added
    // twice this way.  O(log n): one descent when the key is new to a
    // unique_keys tree or present in an allow_dups one, two otherwise.
    // Throws: whatever the comparator throws; the tree is then unchanged and
    // the record left unlinked.
    std::pair<iterator, bool> insert_unique(T &record) noexcept(nothrow_compare)
    {
        require_unlinked<detail::CHECK_FACE_INSERT_UNIQUE_HOOK_LINKED>(record);
        const key_type &key = key_access::get(record);
        if constexpr (!dups_allowed) {
            // The library refuses the equal key itself; only then look.
            if (link(record)) {
                this->count_add(1);
                return {iterator_to(record), true};
            }
            return {iter_at(find_node(key)), false};
        } else {
            node_t *there = lower_node(key);
            if (there != nullptr && !compare()(key, *key_of(there)))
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
    iterator erase(const_iterator pos) noexcept { return erase(iterator(pos.node_)); }
    // Unlinks the records of [first, last) and returns last.
    // Requires: first and last are iterators of this tree, last not before
    // first.  Complexity: O(k log n) for k records.
    // Checks: a range that runs into end() before it reaches last (last
    // before first), after the records up to the end have been unlinked.
    iterator erase(const_iterator first, const_iterator last) noexcept
    {
        iterator pos(first.node_);
        while (pos.node_ != last.node_) {
            KOVRA_REDBLACK_CHECK(pos.node_ != &root_.nil, detail::CHECK_FACE_ERASE_RANGE_PAST_END);
            pos = erase(pos);
        }
        return pos;
    }

    // Unlinks every record whose key is equivalent to key and returns how
    // many there were (at most one with unique keys).
    // Requires: key is a key_type, or any value with a transparent Compare.
    // Complexity: O(log n + k) for k records unlinked: one descent, then
    // steps to each next equal record, and rebalancing amortised O(1) each.
    // Throws: whatever the comparator (or the key's conversion to key_type)
    // throws; the tree is then unchanged (where the comparator may throw,
    // the whole run is compared before its first record is unlinked).
    template <class Q, class = std::enable_if_t<!is_position_or_record<Q>>>
    size_type erase(const Q &key) noexcept(nothrow_lookup<Q>)
    {
        return erase_equal<false>(key, [](T &) noexcept {});
    }

    // As erase(pos), erase(first, last) and erase(key), and then each
    // record unlinked is handed to dispose(T&), which may destroy or free
    // it (and only it) and must not touch the tree.  Before dispose sees a
    // record its header is reset, as clear_and_dispose() resets one (a safe
    // hook zeroed), so a record that dispose keeps reads as in no tree.
    // Returns: the iterator after pos; last; the count of records disposed.
    // Requires: pos is a record of this tree, not end(); first and last
    // are iterators of this tree, last not before first.
    // Complexity: O(log n) for pos; O(k log n) for a range of k records;
    // O(log n + k) for a key, as erase(key).
    // Checks: a range that runs into end() before it reaches last, after
    // the records up to the end have been disposed; the checks of erase().
    // Throws: whatever dispose throws; the record it was given and those
    // before it are then erased (and were handed to dispose), the rest of
    // the range or run still linked.  For a key, whatever the comparator
    // throws; the tree is then unchanged.
    template <class Disposer>
    iterator erase_and_dispose(const_iterator pos, Disposer &&dispose) noexcept(nothrow_call<Disposer, T>)
    {
        iterator next = std::next(iterator(pos.node_));
        unlink_and_dispose(pos.node_, dispose);
        return next;
    }
    template <class Disposer>
    iterator erase_and_dispose(iterator pos, Disposer &&dispose) noexcept(nothrow_call<Disposer, T>)
    {
        return erase_and_dispose(const_iterator(pos), dispose);
    }
    template <class Disposer>
    iterator erase_and_dispose(const_iterator first, const_iterator last,
                               Disposer &&dispose) noexcept(nothrow_call<Disposer, T>)
    {
        iterator pos(first.node_);
        while (pos.node_ != last.node_) {
            KOVRA_REDBLACK_CHECK(pos.node_ != &root_.nil, detail::CHECK_FACE_DISPOSE_RANGE_PAST_END);
            pos = erase_and_dispose(const_iterator(pos), dispose);
        }
        return pos;
    }
    template <class Q, class Disposer, class = std::enable_if_t<!is_position_or_record<Q>>>
    size_type erase_and_dispose(const Q &key, Disposer &&dispose) noexcept(nothrow_lookup<Q> &&
                                                                         nothrow_call<Disposer, T>)
    {
        return erase_equal<true>(key, dispose);
    }

    // Links each record of [first, last) as insert(record) would, in the
    // range's order, and returns how many were linked (with unique keys, a
    // record whose key is there already, or came earlier in the range, is
    // left unlinked).  The range yields references to records (T&, or
    // anything that converts to one, such as std::reference_wrapper<T>),
    // as build_sorted() takes them; a range of pointers is not taken.
    // Requires: It is an input iterator; each record is in no tree and is
    // listed once.
    // Complexity: O(k log(n + k)) for k records.
    // Checks: those of insert() for each record.
    // Throws: whatever the iterator or the comparator throws; the records
    // linked before it stay linked (the tree is valid; the record being
    // inserted is left unlinked).
    template <class It, class = std::enable_if_t<yields_records<It>>>
    size_type insert(It first, It last) noexcept(nothrow_range<It>)
    {
        size_type linked = 0;
        for (; first != last; ++first) {
            T &record = *first;
            linked += insert(record) ? 1 : 0;
        }
        return linked;
    }

    // Where insert_check() found that a record would be linked: valid for
    // one insert_commit() into the same tree while the tree is unchanged.
    class insert_commit_data {
        friend class rbtree;
        node_t *parent_ = nullptr; // NULL: as the only record
        bool right_ = false;
    };
    // Tests key before a record is built for it, by one descent: returns
    // {end(), true} and fills data with the place where insert() would
    // link a record with this key (after its equals with allow_dups); with
    // unique keys and an equivalent record present, {that record, false},
    // data left as it was.  With allow_dups it always returns true.
    // Requires: key is a key_type, or any value with a transparent Compare.
    // Complexity: O(log n).
    // Throws: whatever the comparator throws; the tree and data are then
    // unchanged.
    template <class Q>
    std::pair<iterator, bool> insert_check(const Q &key,
                                           insert_commit_data &data) noexcept(nothrow_lookup<Q>)
    {
        if (empty()) {
            data.parent_ = nullptr;
            data.right_ = false;
            return {end(), true};
        }
        const sought_t<Q> &sought = key;
        commit_descent policy;
        const auto at = detail::rb_descend(
            &root_, sign_of<dups_allowed ? tie_rule::above_equals : tie_rule::exact>(sought),
            policy);
        if (at.found)
            return {iterator(at.parent), false};
        data.parent_ = at.parent;
        data.right_ = at.right;
        return {end(), true};
    }
    // Links record, in no tree and with a key equivalent to the one
    // insert_check() was given, where that call found its place, and
    // returns its iterator.  No comparison but the check's, no descent.
    // Requires: data is from insert_check() on this tree, which has not
    // changed since (no insertion, erasure, move, swap or clear, through
    // this face or C calls); record is in no tree; its key is the one
    // checked.
    // Complexity: O(1) plus an insertion's rebalancing, amortised O(1).
    // Checks, in O(1), of what misuse can be seen without a descent: the
    // place taken since or the tree emptied or filled (the place's child
    // link no longer this tree's sentinel, its record erased, an empty
    // tree's place in a tree that is not empty), the record being the
    // place's own; its key out of order with the place's record; a
    // safe-hooked record in a tree.  A change elsewhere in the tree, or a
    // key out of order with a record further away, is not seen.
    // Throws: whatever the comparator throws (the order check's one
    // comparison); the tree and the record are then unchanged.
    iterator insert_commit(T &record, const insert_commit_data &data) noexcept(nothrow_compare)
    {
        require_unlinked<detail::CHECK_FACE_COMMIT_HOOK_LINKED>(record);
        node_t *node = node_of(record), *parent = data.parent_;
        KOVRA_REDBLACK_CHECK(parent == nullptr ? empty()
                                               : node != parent &&
                                                     detail::rb_child(parent, data.right_) == &root_.nil &&
                                                     (parent->rb_parent != nullptr || parent == root_.root),
                             detail::CHECK_FACE_COMMIT_STALE);
        const Compare &less = compare();
        if constexpr (computed_key) {
            const key_type &key = key_access::get(record);
            KOVRA_REDBLACK_CHECK(parent == nullptr || (data.right_ ? keeps_order(*key_of(parent), key) : less(key, *key_of(parent))),
                                 detail::CHECK_FACE_COMMIT_ORDER);
        } else {
            // The member read as it is written here, not through
            // key_access::get(): g++ then allocates the registers as it did
            // before computed keys, and the code stays the same.
            const key_type &key = record.*Key;
            KOVRA_REDBLACK_CHECK(parent == nullptr || (data.right_ ? keeps_order(*key_of(parent), key) : less(key, *key_of(parent))),
                                 detail::CHECK_FACE_COMMIT_ORDER);
        }
        detail::rb_node_reset(&root_, node);
        if (parent == nullptr) {
            ends_.note_attached(&root_, node, nullptr, false);
            root_.root = node; // black, no parent, no children
            if constexpr (augmented)
                hooks::update(&root_, node);
        } else {
            attach(node, parent, data.right_);
        }
        this->count_add(1);
        return iterator_to(record);
    }

    // Moves every record of source, a tree over the same records, header
    // and key with any Compare that orders keys as this one does and any
    // policies, into this tree, each as insert(record) would link it, in
    // source's order (so equal keys from source follow this tree's equals,
    // in source's order).  With unique keys a record whose key is here
    // already (or came earlier from source) stays in source, as
    // std::set::merge leaves it.  Iterators of the records moved follow
    // them here.  A merge of a tree into itself changes nothing.
    // Complexity: O(m log(n + m)) for m records of source.
    // Throws: whatever the comparator throws.  Each record is compared
    // before it leaves source, so both trees are then valid and every record
    // is in one of them: those moved before the throw are here, where insert()
    // would have put them; the record being compared and all after it are in
    // source, in its order.  (Not the tree as before the call: the records
    // moved are not moved back.)
    template <class C2, dup_policy D2, size_policy S2, class A2>
    void merge(rbtree<T, Node, Key, C2, D2, S2, A2> &source) noexcept(nothrow_compare)
    {
        if (static_cast<void *>(&source) == static_cast<void *>(this))
            return;
        if constexpr (unwinds && !nothrow_compare) {
            // A record's comparisons all come before it leaves source, so a
            // throw finds each record in one of the two trees.
            for (auto it = source.begin(); it != source.end();) {
                T &record = *it;
                insert_commit_data data;
                if (!insert_check(record.*Key, data).second) {
                    ++it;
                    continue;
                }
                it = source.erase(it);
                commit_at(node_of(record), data);
            }
            return;
        }
        for (auto it = source.begin(); it != source.end();) {
            T &record = *it;
            insert_commit_data data;
            if (!insert_check(key_access::get(record), data).second) {
                ++it;
                continue;
            }
            // This tree is unchanged by the erasure from source, so the
            // place found stays valid.
            it = source.erase(it);
            insert_commit(record, data);
        }
    }

    // The tree whose end() iterator end is: end() is the tree's sentinel,
    // which lives in the tree object.  O(1).
    // Requires: end is the end() of a tree of this type (not one of a C
    // root record on its own).
    // Checks: an iterator that is not an end() (its record does not link
    // to itself, as a sentinel does).
    static rbtree &container_from_end_iterator(iterator end) noexcept
    {
        KOVRA_REDBLACK_CHECK(end.node_->rb_left == end.node_, detail::CHECK_FACE_CONTAINER_NOT_END);
        return *tree_of_sentinel(end.node_);
    }
    static const rbtree &container_from_end_iterator(const_iterator end) noexcept
    {
        KOVRA_REDBLACK_CHECK(end.node_->rb_left == end.node_, detail::CHECK_FACE_CONTAINER_NOT_END);
        return *tree_of_sentinel(end.node_);
    }

    // Hands every record to dispose(T&) once, children before parents, and
    // leaves the tree empty.  dispose may destroy or free the record it is
    // given, and only that one; it must not touch the tree.  Each header is
    // reset before dispose sees its record, as kovra_redblack_node_init
    // resets one (a safe hook zeroed), so a record that dispose keeps reads
    // as in no tree: a later erase() of it, from this tree refilled or any
    // other, returns false and changes nothing.  O(n).
    // Throws: whatever dispose throws; the tree is then empty, the records
    // handed to dispose are released, and every record not yet handed over
    // reads as in no tree, reset as above but not disposed.
    template <class Disposer> void clear_and_dispose(Disposer &&dispose) noexcept(nothrow_call<Disposer, T>)
    {
        using D = std::remove_reference_t<Disposer>;
        if constexpr (unwinds && !nothrow_call<D, T>) {
            clear_and_dispose_unwinding(dispose);
            return;
        }
        void *saved = detail::dispose_context;
        dispose_call<D> call{std::addressof(dispose), &root_};
        detail::dispose_context = static_cast<void *>(&call);
        kovra_redblack_free(&root_, &dispose_one<D>);
        detail::dispose_context = saved;
        this->count_reset();
        // The bulk release leaves the root naming its former top node.
        init_root();
    }
    // Unlinks every record (each is left as if never inserted).  O(n).
    void clear() noexcept
    {
        // Each header is reset on the way to the disposer already.
        clear_and_dispose([](T &) noexcept {});
    }

    // ---- lookups (each one descent, O(log n)) ---------------------------

    // Every lookup here throws whatever the comparator (or the key's
    // conversion to key_type) throws; the tree is unchanged.
    //
    // A record whose key is equivalent to key (with duplicates, any one of
    // them), or end().
    template <class Q> iterator find(const Q &key) noexcept(nothrow_lookup<Q>) { return iter_at(find_node(key)); }
    template <class Q> const_iterator find(const Q &key) const noexcept(nothrow_lookup<Q>)
    {
        return iter_at(find_node(key));
    }
    template <class Q> bool contains(const Q &key) const noexcept(nothrow_lookup<Q>)
    {
        return find_node(key) != nullptr;
    }

    // The last record whose key is not above key, or end().
    template <class Q> iterator floor(const Q &key) noexcept(nothrow_lookup<Q>) { return iter_at(floor_node(key)); }
    template <class Q> const_iterator floor(const Q &key) const noexcept(nothrow_lookup<Q>)
    {
        return iter_at(floor_node(key));
    }

    // The first record whose key is above key, or end(): the floor's
    // successor, one inline step on from it.
    template <class Q> iterator upper_bound(const Q &key) noexcept(nothrow_lookup<Q>)
    {
        return iter_at(upper_node(key));
    }
    template <class Q> const_iterator upper_bound(const Q &key) const noexcept(nothrow_lookup<Q>)
    {
        return iter_at(upper_node(key));
    }

    // The first record whose key is not below key, or end().
    template <class Q> iterator lower_bound(const Q &key) noexcept(nothrow_lookup<Q>)
    {
        return iter_at(lower_node(key));
    }
    template <class Q> const_iterator lower_bound(const Q &key) const noexcept(nothrow_lookup<Q>)
    {
        return iter_at(lower_node(key));
    }

    template <class Q> std::pair<iterator, iterator> equal_range(const Q &key) noexcept(nothrow_lookup<Q>)
    {
        return {lower_bound(key), upper_bound(key)};
    }
    template <class Q>
    std::pair<const_iterator, const_iterator> equal_range(const Q &key) const noexcept(nothrow_lookup<Q>)
    {
        return {lower_bound(key), upper_bound(key)};
    }
    // O(log n + count).
    template <class Q> size_type count(const Q &key) const noexcept(nothrow_lookup<Q>)
    {
        auto range = equal_range(key);
        return static_cast<size_type>(std::distance(range.first, range.second));
    }

    // ---- batched lookups -------------------------------------------------
    //
    // Many keys at once: [first, last) is a forward range of keys (sorted
    // or not, any length), each as the single lookup takes it.  The keys'
    // descents run in groups, level by level in lockstep, so that a tree
    // out of the caches has the misses of a whole group in flight instead
    // of one at a time.  For each key, in the keys' order, the iterator the
    // single call gives for it (duplicates included: the very record), end()
    // where it gives end().  What pays: a tree past the caches and many
    // keys known at once; for a few keys or a tree in cache, the single
    // calls cost as much.  The tree must not change during the call.
    //
    // find_many, floor_many, lower_bound_many and upper_bound_many write
    // one iterator per key through `out`, an output iterator, and return it
    // past the last.  The _each forms call fn(key, iterator) instead, key
    // being the range's element; fn must not add or erase records.
    // O(k log n) for k keys; the checks of the single lookups.
    // Throws: whatever the comparator, a key's conversion, the range's
    // steps, `out` or fn throws; the tree is unchanged (nothing is written
    // to it), and the results of the keys before the group that threw have
    // been written or handed to fn.
    template <class It, class Out> Out find_many(It first, It last, Out out)
        noexcept(nothrow_many_out<It, Out, iterator>)
    {
        return many_out<lookup_kind::find>(*this, first, last, out);
    }
    template <class It, class Out> Out find_many(It first, It last, Out out) const
        noexcept(nothrow_many_out<It, Out, const_iterator>)
    {
        return many_out<lookup_kind::find>(*this, first, last, out);
    }
    template <class It, class Out> Out floor_many(It first, It last, Out out)
        noexcept(nothrow_many_out<It, Out, iterator>)
    {
        return many_out<lookup_kind::floor>(*this, first, last, out);
    }
    template <class It, class Out> Out floor_many(It first, It last, Out out) const
        noexcept(nothrow_many_out<It, Out, const_iterator>)
    {
        return many_out<lookup_kind::floor>(*this, first, last, out);
    }
    template <class It, class Out> Out lower_bound_many(It first, It last, Out out)
        noexcept(nothrow_many_out<It, Out, iterator>)
    {
        return many_out<lookup_kind::lower>(*this, first, last, out);
    }
    template <class It, class Out> Out lower_bound_many(It first, It last, Out out) const
        noexcept(nothrow_many_out<It, Out, const_iterator>)
    {
        return many_out<lookup_kind::lower>(*this, first, last, out);
    }
    template <class It, class Out> Out upper_bound_many(It first, It last, Out out)
        noexcept(nothrow_many_out<It, Out, iterator>)
    {
        return many_out<lookup_kind::upper>(*this, first, last, out);
    }
    template <class It, class Out> Out upper_bound_many(It first, It last, Out out) const
        noexcept(nothrow_many_out<It, Out, const_iterator>)
    {
        return many_out<lookup_kind::upper>(*this, first, last, out);
    }
    template <class It, class F> void find_each(It first, It last, F &&fn)
        noexcept(nothrow_many_each<It, F, iterator>)
    {
        many_each<lookup_kind::find>(*this, first, last, fn);
    }
    template <class It, class F> void find_each(It first, It last, F &&fn) const
        noexcept(nothrow_many_each<It, F, const_iterator>)
    {
        many_each<lookup_kind::find>(*this, first, last, fn);
    }
    template <class It, class F> void floor_each(It first, It last, F &&fn)
        noexcept(nothrow_many_each<It, F, iterator>)
    {
        many_each<lookup_kind::floor>(*this, first, last, fn);
    }
    template <class It, class F> void floor_each(It first, It last, F &&fn) const
        noexcept(nothrow_many_each<It, F, const_iterator>)
    {
        many_each<lookup_kind::floor>(*this, first, last, fn);
    }
    template <class It, class F> void lower_bound_each(It first, It last, F &&fn)
        noexcept(nothrow_many_each<It, F, iterator>)
    {
        many_each<lookup_kind::lower>(*this, first, last, fn);
    }
    template <class It, class F> void lower_bound_each(It first, It last, F &&fn) const
        noexcept(nothrow_many_each<It, F, const_iterator>)
    {
        many_each<lookup_kind::lower>(*this, first, last, fn);
    }
    template <class It, class F> void upper_bound_each(It first, It last, F &&fn)
        noexcept(nothrow_many_each<It, F, iterator>)
    {
        many_each<lookup_kind::upper>(*this, first, last, fn);
    }
    template <class It, class F> void upper_bound_each(It first, It last, F &&fn) const
        noexcept(nothrow_many_each<It, F, const_iterator>)
    {
        many_each<lookup_kind::upper>(*this, first, last, fn);
    }

private:
    // Which single lookup a batch answers: the descent's kind (plain or
    // floor), how it compares equal keys (batch_sign), and whether the
    // answer is the record after where it ends (as upper_node and
    // lower_node take it).
    enum class lookup_kind { find, floor, lower, upper };

    // Runs the groups: emit(element, node) per key in the keys' order, node
    // being what the single lookup's *_node gives (NULL for end()).  A
    // group's keys are referred to where the range holds them, or, where
    // the comparator needs them converted (key_type for a comparator that
    // is not transparent, as the single lookups convert them), converted
    // once into the group's own storage.
    template <lookup_kind Kind, class It, class Emit>
    void many(It first, It last, Emit &emit) const
    {
        static_assert(std::is_base_of_v<std::forward_iterator_tag,
                                        typename std::iterator_traits<It>::iterator_category>,
                      "the batched lookups take a forward range of keys");
        using ref = typename std::iterator_traits<It>::reference;
        using Q = std::remove_cv_t<std::remove_reference_t<ref>>;
        using S = sought_t<Q>;
        constexpr bool by_ref = std::is_lvalue_reference_v<ref> && std::is_same_v<Q, S>;
        constexpr unsigned G = detail::RB_BATCH;
        constexpr bool leq = Kind != lookup_kind::find;
        struct converted {
            alignas(S) unsigned char bytes[sizeof(S)];
        };
        converted store[by_ref ? 1 : G];
        const S *keys[G];
        It at[G];
        node_t *found[G];
        const auto sign_for = [&](unsigned i) {
            return batch_sign<Kind, S>{*keys[i], compare()};
        };
        // The group's converted keys are destroyed however the group ends,
        // a throw from a comparison, a conversion or emit included.
        struct converted_keys {
            const S *const *keys;
            unsigned made = 0;
            void release() noexcept
            {
                if constexpr (!by_ref && !std::is_trivially_destructible_v<S>)
                    for (unsigned i = 0; i < made; ++i)
                        keys[i]->~S();
                made = 0;
            }
            ~converted_keys() { release(); }
        } made{keys};
        while (first != last) {
            unsigned n = 0;
            for (; n < G && first != last; ++n, ++first) {
                at[n] = first;
                if constexpr (by_ref) {
                    keys[n] = std::addressof(*first);
                } else {
                    keys[n] = ::new (static_cast<void *>(store[n].bytes)) S(*first);
                    made.made = n + 1;
                }
            }
            detail::rb_search_group<leq>(croot(), n, sign_for, found);
            made.release();
            for (unsigned i = 0; i < n; ++i) {
                node_t *node = found[i];
                if constexpr (Kind == lookup_kind::lower || Kind == lookup_kind::upper)
                    node = after(node);
                emit(*at[i], node);
            }
        }
    }
    // The sign of key_sign for Kind's tie rule (exact for find, below the
    // equals for lower, above them for floor and upper), each comparison
    // made unconditionally and the sign formed from their results: in a
    // loop over lanes the short-circuit of compare_as becomes a branch on
    // the key, which mispredicts on half of the levels and drops the
    // lanes' loads in flight behind it.
    template <lookup_kind Kind, class Q> struct batch_sign {
        const Q &key;
        const Compare &less;
        // The line to prefetch beside the node's: its key's, or for a
        // computed key the record's, where the extractor reads.
        static const void *key_hint(const node_t *node) noexcept
        {
            if constexpr (computed_key)
                return record_of(node);
            else
                return key_of(node);
        }
        int operator()(const node_t *node) const
            noexcept(nothrow_less<Q, key_type> && nothrow_less<key_type, Q>)
        {
            const key_type &at = *key_of(node);
            if constexpr (Kind == lookup_kind::find)
                return int(bool(less(at, key))) - int(bool(less(key, at)));
            else if constexpr (Kind == lookup_kind::lower)
                return 2 * int(bool(less(at, key))) - 1;
            else
                return 1 - 2 * int(bool(less(key, at)));
        }
    };
    // One body for the const and the non-const members: Self's constness
    // picks what iter_at makes, an iterator or a const_iterator.
    template <lookup_kind Kind, class Self, class It, class Out>
    static Out many_out(Self &self, It first, It last, Out out)
    {
        auto emit = [&](const auto &, node_t *node) { *out++ = self.iter_at(node); };
        self.template many<Kind>(first, last, emit);
        return out;
    }
    template <lookup_kind Kind, class Self, class It, class F>
    static void many_each(Self &self, It first, It last, F &fn)
    {
        auto emit = [&](const auto &key, node_t *node) {
            std::invoke(fn, key, self.iter_at(node));
        };
        self.template many<Kind>(first, last, emit);
    }

public:
    // ---- visits (see "Visits and their stop rule" above) --------------

    // Calls fn(record), which returns void, for every record in ascending
    // (for_each) or descending (for_each_backwards) order.  O(n).
    template <class F> void for_each(F &&fn) noexcept(nothrow_call<F, T>)
    {
        visit<T, false, false>(&kovra_redblack_walk, fn);
    }
    template <class F> void for_each(F &&fn) const noexcept(nothrow_call<F, const T>)
    {
        visit<const T, false, false>(&kovra_redblack_walk, fn);
    }
    template <class F> void for_each_backwards(F &&fn) noexcept(nothrow_call<F, T>)
    {
        visit<T, false, true>(&kovra_redblack_walk_backwards, fn);
    }
    template <class F> void for_each_backwards(F &&fn) const noexcept(nothrow_call<F, const T>)
    {
        visit<const T, false, true>(&kovra_redblack_walk_backwards, fn);
    }
    // As for_each and for_each_backwards, but fn returns bool: after a
    // record for which it returns false, the visit stops.  Returns true
    // when every record was visited.  O(n).
    // Throws (all four visits): whatever fn throws; the visit stops there.
    template <class F> bool for_each_while(F &&fn) noexcept(nothrow_call<F, T>)
    {
        return visit<T, true, false>(&kovra_redblack_walk, fn);
    }
    template <class F> bool for_each_while(F &&fn) const noexcept(nothrow_call<F, const T>)
    {
        return visit<const T, true, false>(&kovra_redblack_walk, fn);
    }
    template <class F> bool for_each_backwards_while(F &&fn) noexcept(nothrow_call<F, T>)
    {
        return visit<T, true, true>(&kovra_redblack_walk_backwards, fn);
    }
    template <class F> bool for_each_backwards_while(F &&fn) const noexcept(nothrow_call<F, const T>)
    {
        return visit<const T, true, true>(&kovra_redblack_walk_backwards, fn);
    }

    // ---- augmented trees (Augment, see kovra_redblack_augment(3)) ----

    // The record at position k in key order, counting from 0, or end()
    // when k is not below the number of records.  (Each member of this
    // group is a template: on a tree without the augmentation it needs,
    // its call fails to compile.)
    // Requires: Augment is kovra::subtree_size.
    // Complexity: O(log n).
    // Checks: a descent deeper than any tree (a damaged tree).
    template <class A = Augment> iterator nth(size_type k) noexcept
    {
        return iter_at(nth_node<A>(k));
    }
    template <class A = Augment> const_iterator nth(size_type k) const noexcept
    {
        return iter_at(nth_node<A>(k));
    }
    // How many records come before record in key order (so nth(rank(r))
    // is r).
    // Requires: Augment is kovra::subtree_size; record is in this tree.
    // Complexity: O(log n).
    // Checks: a record in no tree (no parent and not the top); a climb
    // longer than any tree is high (a damaged tree).
    template <class A = Augment> size_type rank(const T &record) const noexcept
    {
        static_assert(detail::counts_subtrees<A>::value,
                      "rank() needs a tree augmented with kovra::subtree_size");
        const node_t *node = node_of(record);
        KOVRA_REDBLACK_CHECK(node->rb_parent != nullptr || node == root_.root,
                             detail::CHECK_FACE_RANK_UNLINKED);
        size_type before = subtree_count<A>(node->rb_left);
        unsigned levels = 0;
        for (const node_t *up = node->rb_parent; up != nullptr; up = up->rb_parent) {
            detail::rb_check_level<detail::CHECK_FACE_RANK_LEVELS>(++levels);
            // Coming up from the right, up and its left subtree come first.
            // Added under a mask: the side is a coin toss at every level,
            // and a branch on it mispredicts half the time, where the
            // count's load can overlap the climb's next one.
            const size_type left = subtree_count<A>(up->rb_left) + 1;
            before += left & (size_type{0} - size_type(up->rb_right == node));
            node = up;
        }
        return before;
    }

    // The first record in key order whose interval [lo, hi) overlaps the
    // interval [lo, hi) given (a record with lo' < hi and lo < hi', both
    // not empty), or end().
    // Requires: Augment is kovra::interval_max_hi, over the tree's Key.
    // Complexity: O(log n) while no record is empty; empty records (hi not
    // above lo) count in the largest ends without answering, and can make
    // it look further.
    // Checks: a descent deeper than any tree (a damaged tree).
    template <class B, class A = Augment>
    iterator first_overlap(const B &lo, const B &hi) noexcept(nothrow_bounds<B>)
    {
        return iter_at(overlap_node<A>(lo, hi));
    }
    template <class B, class A = Augment>
    const_iterator first_overlap(const B &lo, const B &hi) const noexcept(nothrow_bounds<B>)
    {
        return iter_at(overlap_node<A>(lo, hi));
    }
    // Calls fn(record), which returns void, for every record whose
    // interval overlaps [lo, hi), in key order; fn does not insert or
    // erase.
    // Requires: as first_overlap().
    // Complexity: O((m + 1) log n) for m records visited, at worst; where
    // the overlapping records stand together in key order (no record
    // between two of them ends before lo), O(log n + m).  A subtree is
    // entered only when some record in it ends after lo, and left at the
    // first record that starts at or after hi.
    // Checks: a visit deeper than any tree (a damaged tree).
    // Throws (both queries): whatever the comparator, a bound's conversion
    // or fn throws; the tree is unchanged.
    template <class B, class F, class A = Augment>
    void for_each_overlap(const B &lo, const B &hi, F &&fn) noexcept(nothrow_bounds<B> &&
                                                                   nothrow_call<F, T>)
    {
        visit_overlaps<A, T>(lo, hi, fn);
    }
    template <class B, class F, class A = Augment>
    void for_each_overlap(const B &lo, const B &hi, F &&fn) const
        noexcept(nothrow_bounds<B> && nothrow_call<F, const T>)
    {
        visit_overlaps<A, const T>(lo, hi, fn);
    }

    // The validator of the augmentation: recomputes every record's data
    // from the record and its children, in key order, and returns the
    // first record whose data differs from it, or nullptr when none does.
    // Requires: Augment is not no_augmentation.  The tree's links are
    // sound (kovra_redblack_check() of kovra_redblack_util.h tests them).
    // Complexity: O(n).
    // Checks: those of the steps (rb_minimum, rb_successor) on a damaged
    // tree.
    template <class A = Augment> const T *check_augmentation() const noexcept
    {
        static_assert(!std::is_same_v<A, no_augmentation>,
                      "check_augmentation() needs an augmented tree");
        root_t *root = croot();
        if (empty())
            return nullptr;
        for (node_t *node = detail::rb_minimum(root, root->root); node != nullptr;
             node = detail::rb_successor_or(root, node, nullptr)) {
            const T &record = *record_of(node);
            if (!(A::compute(record, augment_hooks<A>::child(root, node->rb_left),
                             augment_hooks<A>::child(root, node->rb_right)) == record.*A::data))
                return &record;
        }
        return nullptr;
    }

private:
    // What the node algorithms call for an augmented tree; a plain one
    // passes them the empty policy, which compiles to nothing.  A template,
    // so that a plain tree's explicit instantiation has none of it.
    template <class A> struct augment_hooks {
        static constexpr bool active = true;
        static constexpr bool invertible = detail::invertible<A, T>::value;
        static void add(node_t *node, const node_t *came) noexcept
        {
            A::add(record_of(node)->*A::data, *record_of(came));
        }
        static void subtract(node_t *node, const node_t *gone) noexcept
        {
            A::subtract(record_of(node)->*A::data, *record_of(gone));
        }
        static void copy(node_t *to, const node_t *from) noexcept
        {
            record_of(to)->*A::data = record_of(from)->*A::data;
        }
        static const T *child(const root_t *root, const node_t *node) noexcept
        {
            return node == &root->nil ? nullptr : record_of(node);
        }
        static void update(root_t *root, node_t *node) noexcept
        {
            T &record = *record_of(node);
            record.*A::data =
                A::compute(record, child(root, node->rb_left), child(root, node->rb_right));
        }
    };
    using hooks = std::conditional_t<augmented, augment_hooks<Augment>, detail::rb_no_augment>;

    template <class A> size_type subtree_count(const node_t *child) const noexcept
    {
        return child == &root_.nil ? 0 : static_cast<size_type>(record_of(child)->*A::data);
    }
    template <class A> node_t *nth_node(size_type k) const noexcept
    {
        static_assert(detail::counts_subtrees<A>::value,
                      "nth() needs a tree augmented with kovra::subtree_size");
        node_t *node = root_.root;
        // The record sought is the k-th of node's subtree.
        for (unsigned levels = 0; node != &root_.nil;) {
            detail::rb_check_level<detail::CHECK_FACE_NTH_LEVELS>(levels++);
            // The right child's load overlaps the left one's, whose count
            // decides the turn.
            __builtin_prefetch(node->rb_right);
            const size_type left = subtree_count<A>(node->rb_left);
            if (k < left) {
                node = node->rb_left;
            } else if (k == left) {
                return node;
            } else {
                k -= left + 1;
                node = node->rb_right;
            }
        }
        return nullptr;
    }
    template <class A> static void require_intervals() noexcept
    {
        static_assert(detail::keeps_intervals<A>::value,
                      "the overlap queries need a tree augmented with kovra::interval_max_hi");
        if constexpr (detail::keeps_intervals<A>::value) {
            static_assert(std::is_same_v<std::remove_const_t<decltype(A::lo)>, decltype(Key)> &&
                              A::lo == Key,
                          "kovra::interval_max_hi: the tree's Key must be the interval's lo");
            static_assert(std::is_same_v<typename A::less, Compare>,
                          "kovra::interval_max_hi: the tree's Compare must be its Less");
        }
    }
    // The first overlap is the first answer of the visit below, which then
    // stops.  Where no record is empty, the subtrees it enters before its
    // answer (or before the first record that starts at or after hi) hold
    // no record ending after lo, and each costs it one test: O(log n).
    template <class A, class B> node_t *overlap_node(const B &lo_in, const B &hi_in) const
    {
        require_intervals<A>();
        const typename A::bound_type &lo = lo_in, &hi = hi_in;
        node_t *found = nullptr;
        if (compare()(lo, hi)) // an empty query overlaps nothing
            visit_overlaps_below<A, detail::CHECK_FACE_OVERLAP_LEVELS>(
                root_.root, lo, hi,
                [&found](node_t *node) {
                    found = node;
                    return false;
                },
                0);
        return found;
    }
    template <class A, class R, class B, class F>
    void visit_overlaps(const B &lo_in, const B &hi_in, F &fn) const
    {
        require_intervals<A>();
        static_assert(std::is_void_v<std::invoke_result_t<F &, R &>>,
                      "for_each_overlap takes a callback returning void");
        const typename A::bound_type &lo = lo_in, &hi = hi_in;
        if (compare()(lo, hi))
            visit_overlaps_below<A, detail::CHECK_FACE_OVERLAP_VISIT_LEVELS>(
                root_.root, lo, hi,
                [&fn](node_t *node) {
                    std::invoke(fn, static_cast<R &>(*record_of(node)));
                    return true;
                },
                0);
    }
    // Hands each record below node that overlaps [lo, hi) to found(node),
    // in key order, while it returns true.  A subtree whose largest end is
    // not above lo holds no answer; once a record starts at or after hi, no
    // record after it is one.  Returns false when the visit is over.
    template <class A, detail::redblack_check_id Levels, class F>
    bool visit_overlaps_below(node_t *node, const typename A::bound_type &lo,
                              const typename A::bound_type &hi, const F &found,
                              unsigned levels) const
    {
        detail::rb_check_level<Levels>(levels);
        const typename A::less &less = compare();
        if (node == &root_.nil || !less(lo, record_of(node)->*A::data))
            return true;
        if (!visit_overlaps_below<A, Levels>(node->rb_left, lo, hi, found, levels + 1))
            return false;
        const T &record = *record_of(node);
        if (!less(record.*A::lo, hi))
            return false;
        if (less(lo, record.*A::hi) && less(record.*A::lo, record.*A::hi) && !found(node))
            return false;
        return visit_overlaps_below<A, Levels>(node->rb_right, lo, hi, found, levels + 1);
    }

private:
    using walk_entry = void (*)(root_t *, kovra_redblack_walk_fn, void *);

    // The descent of insert_check(): where a record with the sought key
    // would be attached, or (unique keys) the equal record that refuses
    // it.  Its checks are those of an insertion's descent.
    struct commit_descent {
        static constexpr detail::redblack_check_id LEVELS = detail::CHECK_ADD_LEVELS;
        static constexpr detail::redblack_check_id FOREIGN = detail::CHECK_ADD_FOREIGN_SENTINEL;
        struct place {
            node_t *parent; // the equal record when found
            bool right;
            bool found;
        };
        static bool stops_at_equal() noexcept { return !dups_allowed; }
        static place stopped(node_t *node) noexcept { return {node, false, true}; }
        static void turned(node_t *, bool) noexcept {}
        static place fell_off(node_t *parent, bool right) noexcept { return {parent, right, false}; }
    };

    // The bulk release reads no more of a header once it is handed over:
    // a safe hook zeroed, as clear() leaves it.
    static void forget_header(node_t *node) noexcept { mark_unlinked(node); }
    // Unlinks node; only if it was linked, resets its header as a bulk
    // release does and hands its record to dispose.
    template <class D> void unlink_and_dispose(node_t *node, D &dispose) noexcept(nothrow_call<D, T>)
    {
        if (!unlink(node))
            return;
        if constexpr (!safe_hooks)
            detail::rb_node_reset(&root_, node);
        std::invoke(dispose, *record_of(node));
    }
    // Unlinks the run of records equivalent to key, found by one descent
    // to its first, each one's successor taken before it is unlinked (the
    // erasure relinks headers and moves no record).  Disposing: each
    // header reset and its record handed to dispose.
    template <bool Disposing, class Q, class D>
    size_type erase_equal(const Q &key, D &&dispose) noexcept(nothrow_lookup<Q> && nothrow_call<D, T>)
    {
        const sought_t<Q> &sought = key;
        size_type n = 0;
        node_t *at = lower_node(sought);
        if constexpr (unwinds && !nothrow_lookup<Q>) {
            // Every comparison before the first unlink: a comparator that
            // throws leaves the tree as it was.
            node_t *stop = at;
            while (stop != nullptr && !compare()(sought, *key_of(stop)))
                stop = detail::rb_successor_or(&root_, stop, nullptr);
            for (; at != stop; ++n) {
                node_t *next = detail::rb_successor_or(&root_, at, nullptr);
                if constexpr (Disposing)
                    unlink_and_dispose(at, dispose);
                else
                    unlink(at);
                at = next;
            }
            return n;
        }
        while (at != nullptr && !compare()(sought, *key_of(at))) {
            node_t *next = detail::rb_successor_or(&root_, at, nullptr);
            if constexpr (Disposing)
                unlink_and_dispose(at, dispose);
            else
                unlink(at);
            ++n;
            at = next;
        }
        return n;
    }
    // The tree whose sentinel nil is: the root record holds it, the tree
    // object the root record.
    static rbtree *tree_of_sentinel(node_t *nil) noexcept
    {
        auto *root = reinterpret_cast<root_t *>(reinterpret_cast<unsigned char *>(nil) -
                                                offsetof(root_t, nil));
        return reinterpret_cast<rbtree *>(reinterpret_cast<unsigned char *>(root) -
                                          detail::offset_of(&rbtree::root_));
    }

    // Whether a record of key b may stand right after one of key a.
    bool keeps_order(const key_type &a, const key_type &b) const noexcept(nothrow_compare)
    {
        return dups_allowed ? !compare()(b, a) : compare()(a, b);
    }
    template <bool Back> void push_at_end(T &record) noexcept(nothrow_compare)
    {
        require_unlinked<Back ? detail::CHECK_FACE_PUSH_BACK_HOOK_LINKED
                              : detail::CHECK_FACE_PUSH_FRONT_HOOK_LINKED>(record);
        node_t *node = node_of(record);
        if (empty())
            add<tie_rule::exact>(node);
        else if (ends_.kept(&root_))
            push_beside<Back, true>(node, ends_.at(Back));
        else
            push_beside<Back, false>(node, Back ? last_node() : first_node());
        this->count_add(1);
    }
    // Links node beside end, the last (Back) or first record, once its
    // order is checked.  Apart for a tree that keeps its ends, where the
    // record becomes the new end outright.
    template <bool Back, bool Kept>
    [[gnu::always_inline]] void push_beside(node_t *node, node_t *end) noexcept(nothrow_compare)
    {
        const key_type &key = *key_of(node);
        // The order keeps_order() tests, one row for each side and policy.
        const Compare &less = compare();
        if constexpr (Back) {
            const key_type &last = *key_of(end);
            if constexpr (dups_allowed)
                KOVRA_REDBLACK_CHECK(!less(key, last), detail::CHECK_FACE_PUSH_BACK_ORDER_EQUAL);
            else
                KOVRA_REDBLACK_CHECK(less(last, key), detail::CHECK_FACE_PUSH_BACK_ORDER);
        } else {
            const key_type &first = *key_of(end);
            if constexpr (dups_allowed)
                KOVRA_REDBLACK_CHECK(!less(first, key), detail::CHECK_FACE_PUSH_FRONT_ORDER_EQUAL);
            else
                KOVRA_REDBLACK_CHECK(less(key, first), detail::CHECK_FACE_PUSH_FRONT_ORDER);
        }
        // Pushing the end record itself would make it its own child.
        KOVRA_REDBLACK_CHECK(node != end, Back ? detail::CHECK_FACE_PUSH_BACK_LINKED
                                               : detail::CHECK_FACE_PUSH_FRONT_LINKED);
        detail::rb_node_reset(&root_, node);
        if constexpr (Kept)
            ends_.at(Back) = node;
        detail::rb_attach<hooks, false>(&root_, node, end, Back);
    }

    // Points every leaf link of the tree under top from the sentinel `from`
    // at `to`, in key order: a record's successor is found before its own
    // links change, and climbing compares only links to records.  As the
    // library's loops, it trusts no link: a child that links to itself is
    // another tree's sentinel, and `depth`, the level of `at` below top,
    // bounds every descent and cannot climb above top, so a damaged tree
    // (a cycle, a record of another tree) ends in a check, not a loop.
    template <detail::redblack_check_id SelfLink, detail::redblack_check_id Levels>
    static void relink_leaves(node_t *top, node_t *from, node_t *to) noexcept
    {
        if (top == from)
            return;
        unsigned depth = 0;
        node_t *at = leftmost_of<SelfLink, Levels>(top, from, depth);
        for (;;) {
            node_t *next;
            unsigned next_depth = depth;
            if (at->rb_right != from) {
                next = leftmost_of<SelfLink, Levels>(at->rb_right, from, ++next_depth);
            } else {
                node_t *child = at;
                next = at->rb_parent;
                while (next != nullptr && next->rb_right == child) {
                    child = next;
                    next = next->rb_parent;
                    detail::rb_check_level<Levels>(--next_depth);
                }
                if (next != nullptr)
                    detail::rb_check_level<Levels>(--next_depth);
            }
            if (at->rb_left == from)
                at->rb_left = to;
            if (at->rb_right == from)
                at->rb_right = to;
            if (next == nullptr)
                return;
            at = next;
            depth = next_depth;
        }
    }
    // The first record under node, whose left link is `from`; depth counts
    // the levels descended.
    template <detail::redblack_check_id SelfLink, detail::redblack_check_id Levels>
    static node_t *leftmost_of(node_t *node, node_t *from, unsigned &depth) noexcept
    {
        detail::rb_check_level<Levels>(depth);
        for (; node->rb_left != from; node = node->rb_left) {
            KOVRA_REDBLACK_CHECK(node->rb_left != node, SelfLink);
            detail::rb_check_level<Levels>(++depth);
        }
        return node;
    }
    // This tree is empty: takes other's records and count, leaving other
    // empty.  The checks are those of the move named by the ids.
    template <detail::redblack_check_id SelfLink, detail::redblack_check_id Levels>
    void take(rbtree &other) noexcept
    {
        if (other.empty())
            return;
        node_t *first = other.first_node(), *last = other.last_node();
        relink_leaves<SelfLink, Levels>(other.root_.root, &other.root_.nil, &root_.nil);
        root_.root = other.root_.root;
        other.root_.root = &other.root_.nil;
        ends_.keep(&root_, first, last);
        other.ends_.keep(&other.root_, nullptr, nullptr);
        if constexpr (counts_size) {
            this->count_ = other.count_;
            other.count_reset();
        }
    }
    // Links the next n records from `at` as a subtree whose top lies
    // `depth` levels below the tree's, and returns its top (the sentinel for
    // n == 0).  The middle record is the top; the halves differ by at most
    // one record, so every path ends on one of two adjacent levels.
    template <class It>
    node_t *build_range(It &at, std::size_t n, unsigned depth, unsigned full_levels,
                        const T *&previous_record) noexcept(nothrow_build<It>)
    {
        if constexpr (unwinds && !nothrow_build<It>)
            return build_range_unwinding(at, n, depth, full_levels, previous_record);
        if (n == 0)
            return &root_.nil;
        // A leaf links no subtree: half of all records are leaves, and the
        // two calls that would give their sentinels cost as much as the
        // rest of the build.
        const std::size_t left_size = (n - 1) / 2;
        node_t *left = n == 1 ? &root_.nil
                              : build_range(at, left_size, depth + 1, full_levels,
                                            previous_record);
        node_t *node = next_built(at, previous_record, left);
        node_t *right = n == 1 ? &root_.nil
                               : build_range(at, n - 1 - left_size, depth + 1, full_levels,
                                             previous_record);
        node->rb_right = right;
        node->rb_color = depth >= full_levels ? 1 : 0;
        if (left != &root_.nil)
            left->rb_parent = node;
        if (right != &root_.nil)
            right->rb_parent = node;
        if constexpr (augmented)
            hooks::update(&root_, node); // after both children: post-order
        return node;
    }
    // The next record of a build, checked: in no tree, not taken by this
    // build already, and in order after the one before it.  A record of a
    // tree has a parent unless it is that tree's top; a record this build
    // has taken has its left link written and a parent (the sentinel until
    // its own parent is known) before the next record is read, so a record
    // listed twice reads as linked, safe hook or not.
    template <class It>
    node_t *next_built(It &at, const T *&previous_record, node_t *left) noexcept(nothrow_build<It>)
    {
        T &record = *at;
        ++at;
        require_unlinked<detail::CHECK_FACE_BUILD_HOOK_LINKED>(record);
        node_t *node = node_of(record);
        KOVRA_REDBLACK_CHECK(node->rb_parent == nullptr, detail::CHECK_FACE_BUILD_LINKED);
        if (previous_record != nullptr) {
            // The order keeps_order() tests, one row for each policy.
            const Compare &less = compare();
            const key_type &previous = key_access::get(*previous_record),
                           &key = key_access::get(record);
            if constexpr (dups_allowed)
                KOVRA_REDBLACK_CHECK(!less(key, previous), detail::CHECK_FACE_BUILD_ORDER_EQUAL);
            else
                KOVRA_REDBLACK_CHECK(less(previous, key), detail::CHECK_FACE_BUILD_ORDER);
        }
        previous_record = &record;
        node->rb_left = left;
        node->rb_parent = &root_.nil;
        return node;
    }

    // A safe hook reads as unlinked exactly when it is zeroed.  Id is the
    // row of the member that takes the record.
    template <detail::redblack_check_id Id> static void require_unlinked(const T &record) noexcept
    {
        if constexpr (safe_hooks)
            KOVRA_REDBLACK_CHECK(!(record.*Node).is_linked(), Id);
    }
    static void mark_unlinked(node_t *node) noexcept
    {
        if constexpr (safe_hooks)
            *node = node_t{};
    }

    bool link(T &record) noexcept(nothrow_compare)
    {
        // Unique keys: the library refuses an equal key.  Equal keys: after
        // their equals, in arrival order.
        if (add<dups_allowed ? tie_rule::above_equals : tie_rule::exact>(node_of(record)))
            return true;
        mark_unlinked(node_of(record));
        return false;
    }
    // Flattened: the deletion's rotations are shared with the insertion,
    // and a program that inlines both calls them out of line here, which
    // makes every erase save and restore the registers live across them
    // (five with g++ 12).
    [[gnu::flatten]] bool unlink(node_t *node) noexcept
    {
        if constexpr (safe_hooks)
            if (node->rb_left == nullptr)
                return false;
        ends_.note_erased(&root_, node);
        if (detail::rb_delete<hooks>(&root_, node) == 0)
            return false;
        mark_unlinked(node);
        this->count_add(static_cast<std::size_t>(-1));
        return true;
    }
    // A pointer to the key, or for a by-value computed key a holder that
    // gives the key when dereferenced.
    static auto key_of(const node_t *node) noexcept
    {
        if constexpr (key_access::by_value)
            return detail::key_value<key_type>{key_access::get(*record_of(node))};
        else if constexpr (computed_key)
            return &key_access::get(*record_of(node));
        else
            return &(record_of(node)->*Key);
    }

    void init_root() noexcept
    {
        kovra_redblack_root_init(&root_, 0, key_offset(), dups_allowed ? 1 : 0);
        ends_.keep(&root_, nullptr, nullptr);
    }

    // The ends, kept or walked to (see tree_ends).
    node_t *first_node() const noexcept { return ends_.first(croot()); }
    node_t *last_node() const noexcept { return ends_.last(croot()); }
    // insert(end(), record) on a tree that is not empty.
    template <bool Kept> [[gnu::always_inline]] iterator insert_after_last(T &record) noexcept(nothrow_compare)
    {
        node_t *node = node_of(record);
        node_t *before = Kept ? ends_.last_ : last_node();
        node_t *const after = nullptr;
        if (!keeps_order(*key_of(before), key_access::get(record))) {
            if (insert(record))
                return iterator_to(record);
            return iter_at(find_node(key_access::get(record)));
        }
        KOVRA_REDBLACK_CHECK(node != before && node != after, detail::CHECK_FACE_HINT_LINKED);
        detail::rb_node_reset(&root_, node);
        if constexpr (Kept)
            ends_.last_ = node;
        detail::rb_attach<hooks, false>(&root_, node, before, true);
        this->count_add(1);
        return iterator_to(record);
    }
    // Attaches node, in no tree, between two neighbours in key order (NULL
    // past either end): after has no left child, or else before has no
    // right child, being the last record of after's left subtree.
    void place_between(node_t *node, node_t *before, node_t *after) noexcept
    {
        detail::rb_node_reset(&root_, node);
        if (after != nullptr && after->rb_left == &root_.nil)
            attach(node, after, false);
        else
            attach(node, before, true);
    }
    // Inlined, so that push_back and push_front attach on a known side.
    // SelectSide as for detail::rb_insert_fixup: false after the last record.
    template <bool SelectSide = true>
    [[gnu::always_inline]] void attach(node_t *node, node_t *parent, bool right) noexcept
    {
        ends_.note_attached(&root_, node, parent, right);
        detail::rb_attach<hooks, SelectSide>(&root_, node, parent, right);
    }
    // Read-only C calls take a non-const root; they write nothing.
    root_t *croot() const noexcept { return const_cast<root_t *>(&root_); }
    // The iterator of a lookup's answer, NULL being end().
    iterator iter_at(node_t *node) noexcept { return iterator(node ? node : &root_.nil); }
    const_iterator iter_at(node_t *node) const noexcept
    {
        return const_iterator(node ? node : &croot()->nil);
    }


    // How a descent compares the sought key with a key equivalent to it:
    // as equal (the three-way comparison), or as if the sought key stood
    // just above (or just below) every equivalent one, so that the descent
    // runs past them all.  Treating it as just above gives the last record
    // not above it (the floor) and, one step on, the first one above it,
    // and puts an inserted record after its equals; as just below, one step
    // on from where the descent ends gives the first record not below it.
    // (Which child a descent then takes, by the sign, is the node
    // algorithms' Turn policy, a separate thing.)
    enum class tie_rule { exact, above_equals, below_equals };
    template <tie_rule Tie, class Q>
    static int compare_as(const Q &a, const key_type &b, const Compare &less) noexcept(nothrow_lookup<Q>)
    {
        if constexpr (Tie == tie_rule::exact)
            return less(a, b) ? -1 : less(b, a) ? 1 : 0;
        else if constexpr (Tie == tie_rule::above_equals)
            return less(a, b) ? -1 : 1;
        else
            return less(b, a) ? 1 : -1;
    }

    // The sign of the sought key against a node's, for the descent of
    // kovra_redblack_tree.hpp, which inlines it: the comparator is called
    // directly, never through a pointer.
    template <tie_rule Tie, class Q> struct key_sign {
        const Q &key;
        const Compare &less;
        int operator()(const node_t *node) const noexcept(nothrow_lookup<Q>)
        {
            return compare_as<Tie>(key, *key_of(node), less);
        }
    };
    template <tie_rule Tie, class Q> key_sign<Tie, Q> sign_of(const Q &key) const noexcept
    {
        return {key, compare()};
    }

    // The lookups.  A transparent Compare sees the caller's value itself,
    // any other one the value converted to key_type.
    //
    // Each compares once a level and turns by a conditional move.  g++
    // turns the plain pick into a branch on the comparator's answer, which
    // random keys mispredict at every other level; the empty asm makes the
    // picked child an opaque value that both paths would have to produce,
    // so the pick stays a select.  With unique keys find is the floor
    // tested for equality once at the bottom: a three-way test at every
    // level costs a second comparison there.  With duplicates find keeps
    // the three-way descent: its answer is then the equal record nearest
    // the top, as kovra_redblack_get's is, not the last of the equals.
    struct pick_by_select {
        static node_t *child(const node_t *node, bool right)
        {
            node_t *next = detail::rb_child(node, right);
            __asm__("" : "+r"(next));
            return next;
        }
    };
    // The insertion of a unique key, shaped as find is: one comparison a
    // level, an equal key turning right, and the floor (the last node
    // turned right at) the only node that can be equal, tested once where
    // the descent falls off.  As rb_insert, with its checks: a record
    // still linked here has lost its subtree to the reset, so the descent
    // meets it only as the parent to be, an equal key turning right into
    // its empty right link.
    struct unique_insertion {
        static constexpr detail::redblack_check_id LEVELS = detail::CHECK_ADD_LEVELS;
        static constexpr detail::redblack_check_id FOREIGN = detail::CHECK_ADD_FOREIGN_SENTINEL;
        struct place {
            node_t *parent;
            node_t *floor;
        };
        node_t *const node;
        node_t *floor = nullptr;

        static bool stops_at_equal() { return false; }
        static place stopped(node_t *) { return {nullptr, nullptr}; }
        void turned(node_t *at, bool right) { floor = detail::rb_select(right, at, floor); }
        // The side is not kept: a last turn to the right made parent the
        // floor.  (Carried out of the loop, it would tempt the compiler to
        // branch on every turn.)
        place fell_off(node_t *parent, bool) const
        {
            KOVRA_REDBLACK_CHECK(parent != node, detail::CHECK_ADD_MEETS_NODE_PARENT);
            return {parent, floor};
        }
    };
    bool add_unique(node_t *node) noexcept(nothrow_compare)
    {
        detail::rb_node_reset(&root_, node);
        if (empty()) {
            ends_.note_attached(&root_, node, nullptr, false);
            root_.root = node; // already black, no parent, no children
            if constexpr (augmented)
                hooks::update(&root_, node);
            return true;
        }
        const key_type &key = *key_of(node);
        unique_insertion policy{node};
        // The sign is 0 (left) or 1 (right, an equal key too): this descent
        // never stops at an equal key, so no sign means "equal".  g++ keeps
        // that flag in a conditional move; a -1/+1 sign made it branch on
        // every comparison to keep the last turn, and an empty asm on it
        // put three more instructions between the key's load and the child.
        const Compare &less = compare();
        const auto sign = [&key, &less](const node_t *at) {
            return int(!less(key, *key_of(at)));
        };
        const auto at = detail::rb_descend<pick_by_select>(&root_, sign, policy);
        if (at.floor != nullptr && !compare()(*key_of(at.floor), key))
            return false; // nothing of the tree has been written
        attach(node, at.parent, at.floor == at.parent);
        return true;
    }
    template <class Q> node_t *find_node(const Q &key) const noexcept(nothrow_lookup<Q>)
    {
        const sought_t<Q> &sought = key;
        if constexpr (Dups == unique_keys) {
            node_t *floor = floor_node(sought);
            return floor != nullptr && !compare()(*key_of(floor), sought) ? floor : nullptr;
        } else {
            return detail::rb_search<false, pick_by_select>(croot(),
                                                            sign_of<tie_rule::exact>(sought));
        }
    }
    template <class Q> node_t *floor_node(const Q &key) const noexcept(nothrow_lookup<Q>)
    {
        const sought_t<Q> &sought = key;
        return detail::rb_search<true, pick_by_select>(croot(),
                                                       sign_of<tie_rule::above_equals>(sought));
    }
    // The record after the floor (the first one when there is none): the
    // answer of the C kovra_redblack_getnext, by one inline step.
    template <class Q> node_t *upper_node(const Q &key) const noexcept(nothrow_lookup<Q>)
    {
        return after(floor_node(key));
    }
    template <class Q> node_t *lower_node(const Q &key) const noexcept(nothrow_lookup<Q>)
    {
        const sought_t<Q> &sought = key;
        return after(detail::rb_search<true, pick_by_select>(
            croot(), sign_of<tie_rule::below_equals>(sought)));
    }
    node_t *after(node_t *node) const noexcept
    {
        if (empty())
            return nullptr;
        return node == nullptr ? detail::rb_minimum(croot(), root_.root)
                               : detail::rb_successor_or(croot(), node, nullptr);
    }

    // Links node by a descent that treats equal keys as Tie says, with the checks of
    // the library's kovra_redblack_add.  A key that belongs after the last
    // record (ascending input, the commonest sorted input) is linked there
    // after one comparison, where the descent would end anyway; for other
    // keys that comparison is a predicted branch beside the descent.  A
    // record of this tree never gets there with unique keys (no key is
    // above the last); with equal keys, one equal to the last is linked
    // again unchecked, as the descent does with most such records.
    template <tie_rule Tie> bool add(node_t *node) noexcept(nothrow_compare)
    {
        if constexpr (Tie == tie_rule::exact || Tie == tie_rule::above_equals) {
            if (ends_.last_ != nullptr && ends_.last_ != node &&
                (Tie == tie_rule::exact ? compare()(*key_of(ends_.last_), *key_of(node))
                                        : !compare()(*key_of(node), *key_of(ends_.last_)))) {
                detail::rb_node_reset(&root_, node);
                attach<false>(node, ends_.last_, true);
                return true;
            }
        }
        if constexpr (safe_hooks && unwinds && !nothrow_compare)
            return add_unwinding<Tie>(node);
        if constexpr (Tie == tie_rule::exact && !dups_allowed)
            return add_unique(node);
        return detail::rb_insert(&root_, node, sign_of<Tie>(*key_of(node)),
                                 [this, node](node_t *parent, bool right) {
                                     ends_.note_attached(&root_, node, parent, right);
                                 },
                                 hooks{}) != 0;
    }

    template <class F> struct visit_context {
        F &fn;
        bool completed;
    };
    template <class R, bool Stops, class F>
    static int visit_one(node_t *node, void *arg) noexcept(nothrow_call<F, R>)
    {
        auto *ctx = static_cast<visit_context<F> *>(arg);
        R &record = *record_of(node);
        if constexpr (!Stops) {
            std::invoke(ctx->fn, record);
            return 0;
        } else {
            if (std::invoke(ctx->fn, record))
                return 0;
            ctx->completed = false;
            return -1;
        }
    }
    // entry is the library's walk in the direction Backwards says.  A
    // callback that may throw is called from the same walk run inline,
    // never from the library's, whose frames an exception must not cross.
    template <class R, bool Stops, bool Backwards, class F>
    bool visit(walk_entry entry, F &fn) const noexcept(nothrow_call<F, R>)
    {
        using result = std::invoke_result_t<F &, R &>;
        static_assert(Stops || std::is_void_v<result>,
                      "for_each visits every record and takes a callback returning void; to "
                      "stop early use for_each_while, whose callback returns bool (true: go on)");
        static_assert(!Stops || std::is_same_v<result, bool>,
                      "for_each_while takes a callback returning bool (true: go on, false: stop); "
                      "unlike the C walk's int, where negative stops");
        visit_context<F> ctx{fn, true};
        if constexpr (!unwinds || nothrow_call<F, R>)
            entry(croot(), &visit_one<R, Stops, F>, &ctx);
        else
            walk_inline<Backwards>(&visit_one<R, Stops, F>, &ctx);
        return ctx.completed;
    }

    template <class D> struct dispose_call {
        D *dispose;
        root_t *root;
    };
    template <class D> static void dispose_one(node_t *node) noexcept
    {
        // The bulk release has read both links already and reads this
        // header no more: it is reset as kovra_redblack_node_init resets
        // one (a safe hook zeroed), so that a record the disposer keeps
        // reads as in no tree to erase(), build_sorted() and the hints.
        auto *call = static_cast<dispose_call<D> *>(detail::dispose_context);
        if constexpr (safe_hooks)
            mark_unlinked(node);
        else
            detail::rb_node_reset(call->root, node);
        std::invoke(*call->dispose, *record_of(node));
    }

    // ---- where a comparator, an iterator or a callback may throw ----------
    // (see "Exceptions" above).  Used only where one may; the code for those
    // that cannot is the code above alone.  Each is a member template, so
    // that only a tree whose calls may throw has it: an explicit
    // instantiation of the class makes none of them.

    // A header as a bulk release leaves it: in no tree, a safe hook zeroed.
    template <class = void> void reset_header(node_t *node) noexcept
    {
        if constexpr (safe_hooks)
            mark_unlinked(node);
        else
            detail::rb_node_reset(&root_, node);
    }
    // Every header of the subtree under top (a record of this tree's, or
    // one built by build_sorted(), whose leaves link to this sentinel)
    // reset as above, by the bulk release's own pass and its level check.
    template <class = void> void forget_subtree(node_t *top) noexcept
    {
        if (top == &root_.nil)
            return;
        auto keep = [](T &) noexcept {};
        void *saved = detail::dispose_context;
        dispose_call<decltype(keep)> call{&keep, &root_};
        detail::dispose_context = static_cast<void *>(&call);
        detail::rb_free(&root_, top, &dispose_one<decltype(keep)>);
        detail::dispose_context = saved;
    }
    // The library's walk and its checks, run inline: its frames, built
    // without exceptions, are never crossed by one.
    template <bool Backwards> void walk_inline(kovra_redblack_walk_fn fn, void *arg) const
    {
        root_t *root = croot();
        if constexpr (Backwards) {
            detail::rb_check_root<detail::CHECK_WALK_BACK_COPIED>(root);
            if (root->root != &root->nil)
                (void)detail::rb_walk_backwards(root, root->root, fn, arg);
        } else {
            detail::rb_check_root<detail::CHECK_WALK_COPIED>(root);
            if (root->root != &root->nil)
                (void)detail::rb_walk(root, root->root, fn, arg);
        }
    }
    // insert_commit() without its checks, for merge(), whose place is fresh
    // from insert_check() and whose comparisons are all made.
    template <class = void> void commit_at(node_t *node, const insert_commit_data &data) noexcept
    {
        detail::rb_node_reset(&root_, node);
        if (data.parent_ == nullptr) {
            ends_.note_attached(&root_, node, nullptr, false);
            root_.root = node;
        } else {
            attach(node, data.parent_, data.right_);
        }
        this->count_add(1);
    }
    // The bulk release's bookkeeping: the record being handed over and its
    // parent, read before its header is reset.
    template <class D> struct dispose_trail {
        D *dispose;
        root_t *root;
        node_t *at;
        node_t *parent;
    };
    template <class D> static void dispose_one_traced(node_t *node)
    {
        auto *call = static_cast<dispose_trail<D> *>(detail::dispose_context);
        call->at = node;
        call->parent = node->rb_parent;
        if constexpr (safe_hooks)
            mark_unlinked(node);
        else
            detail::rb_node_reset(call->root, node);
        std::invoke(*call->dispose, *record_of(node));
    }
    // With exceptions disabled these are never called; their bodies are
    // left empty.
    //
    // Unique keys with a safe hook: the descent resets the header first,
    // which a throw must not leave reading as linked.
    template <tie_rule Tie> bool add_unwinding(node_t *node)
    {
#if defined(__cpp_exceptions)
        try {
            return detail::rb_insert(&root_, node, sign_of<Tie>(*key_of(node)),
                                     [this, node](node_t *parent, bool right) {
                                         ends_.note_attached(&root_, node, parent, right);
                                     }) != 0;
        } catch (...) {
            mark_unlinked(node);
            throw;
        }
#else
        (void)node;
        return false;
#endif
    }
    // The bulk release, inline, with a disposer that may throw.  The
    // release runs in post order, so when dispose throws at a record, the
    // records not yet handed over are its ancestors and the right subtrees
    // of those it reached from the left: each is reset, and the tree left
    // empty.
    template <class D> void clear_and_dispose_unwinding(D &dispose)
    {
#if defined(__cpp_exceptions)
        void *saved = detail::dispose_context;
        dispose_trail<D> call{std::addressof(dispose), &root_, nullptr, nullptr};
        detail::dispose_context = static_cast<void *>(&call);
        try {
            detail::rb_check_root<detail::CHECK_FREE_COPIED>(&root_);
            if (!empty())
                detail::rb_free(&root_, root_.root, &dispose_one_traced<D>);
        } catch (...) {
            detail::dispose_context = saved;
            for (node_t *child = call.at, *up = call.parent; up != nullptr;) {
                node_t *next = up->rb_parent;
                if (up->rb_left == child)
                    forget_subtree(up->rb_right);
                reset_header(up);
                child = up;
                up = next;
            }
            this->count_reset();
            init_root();
            throw;
        }
        detail::dispose_context = saved;
        this->count_reset();
        init_root();
#else
        (void)dispose;
#endif
    }
    // build_range() where the iterator or the comparison may throw: on the
    // way out each frame resets what it took (its left subtree, whole, and
    // its own record), the deeper frames having reset theirs, so that no
    // record reads as linked and the tree stays empty.
    template <class It>
    node_t *build_range_unwinding(It &at, std::size_t n, unsigned depth, unsigned full_levels,
                                  const T *&previous_record)
    {
#if defined(__cpp_exceptions)
        if (n == 0)
            return &root_.nil;
        const std::size_t left_size = (n - 1) / 2;
        node_t *left = n == 1 ? &root_.nil
                              : build_range_unwinding(at, left_size, depth + 1, full_levels,
                                                      previous_record);
        node_t *node = nullptr, *right;
        try {
            node = next_built(at, previous_record, left);
            right = n == 1 ? &root_.nil
                           : build_range_unwinding(at, n - 1 - left_size, depth + 1, full_levels,
                                                   previous_record);
        } catch (...) {
            forget_subtree(left);
            if (node != nullptr)
                reset_header(node);
            throw;
        }
        node->rb_right = right;
        node->rb_color = depth >= full_levels ? 1 : 0;
        if (left != &root_.nil)
            left->rb_parent = node;
        if (right != &root_.nil)
            right->rb_parent = node;
        if constexpr (augmented)
            hooks::update(&root_, node); // after both children: post-order
        return node;
#else
        (void)at, (void)n, (void)depth, (void)full_levels, (void)previous_record;
        return nullptr;
#endif
    }

    root_t root_;
    // The first and last records (see c_root()).
    detail::tree_ends ends_;
};

} // namespace kovra

#include "kovra_redblack_iterator.hpp"

#if defined(__cpp_lib_ranges)
// A linear_size tree counts its records in size(), O(n), where
// std::ranges::sized_range promises O(1); so it does not claim to be one.
namespace std::ranges {
template <class T, auto Node, auto Key, class Compare, kovra::dup_policy Dups, class Augment>
inline constexpr bool disable_sized_range<
    kovra::rbtree<T, Node, Key, Compare, Dups, kovra::linear_size, Augment>> = true;
} // namespace std::ranges
#endif

#endif // C++17
#endif // KOVRA_REDBLACK_HPP
