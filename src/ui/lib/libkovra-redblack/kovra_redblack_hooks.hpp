// SPDX-License-Identifier: MIT
// kovra_redblack_hooks.hpp - part of the C++ face (kovra_redblack.hpp):
// its policies, the safe hook and the record layout.
//
// A part, not a header of its own: kovra_redblack.hpp includes it, with
// the C++17 test and the headers it needs, and a program includes only
// that.  What is here: the duplicate and size policies; kovra::safe_hook,
// a node header that knows whether it is linked; the base hooks
// kovra::base_hook and kovra::safe_base_hook; kovra::key_from, a key
// computed from the record; and how the face finds a record's header and
// key, from the member pointers (of the record or of a base class of it),
// as offsets known when compiling where the compiler can work them out and
// read at run time elsewhere, with the check that the key lies where the
// library's 8-bit key_offset can reach it.
#ifndef KOVRA_REDBLACK_HOOKS_HPP
#define KOVRA_REDBLACK_HOOKS_HPP

#ifndef KOVRA_REDBLACK_HPP
#error "kovra_redblack_hooks.hpp is a part of kovra_redblack.hpp: include that"
#endif

namespace kovra {

// The tree's duplicate policy, its fifth template argument.
enum dup_policy : bool { unique_keys = false, allow_dups = true };
// Whether the tree keeps a record count, its sixth template argument.
enum size_policy : bool { linear_size = false, constant_time_size = true };

class safe_hook;

namespace detail {

template <class M> struct member_pointer {};
template <class C, class M> struct member_pointer<M C::*> {
    using record = C;
    using member = M;
};

// A computed key (kovra::key_from<F>, below): the tree's Key argument is the
// address of an empty tag object whose type names the extractor F.
template <class F> struct key_from_tag {};
template <class F> inline constexpr key_from_tag<F> key_from_object{};
template <class P> struct key_extractor_of {};
template <class F> struct key_extractor_of<const key_from_tag<F> *> {
    using type = F;
};
template <class P> inline constexpr bool is_key_from = false;
template <class F> inline constexpr bool is_key_from<const key_from_tag<F> *> = true;

// A member named through a base class of the record T (&Base::hook) is
// reached in T through that base subobject: converted to a pointer to a
// member of T, its offset in T counts the subobject's own.  The conversion
// exists only for a base that is unambiguous, accessible and not virtual;
// a virtual base's place in T is not fixed, so neither is the member's.
enum class member_fault { none, not_a_data_member, unrelated, ambiguous, virtual_base };
template <class T, class P, class = void> struct converts_to_record : std::false_type {};
template <class T, class M, class C>
struct converts_to_record<T, M C::*,
                          std::void_t<decltype(static_cast<M T::*>(std::declval<M C::*>()))>>
    : std::true_type {};
template <class T, class P> constexpr member_fault fault_of() noexcept
{
    if constexpr (!std::is_member_object_pointer_v<P>) {
        return member_fault::not_a_data_member;
    } else {
        using C = typename member_pointer<P>::record;
        if constexpr (!std::is_base_of_v<C, T>)
            return member_fault::unrelated;
        else if constexpr (!std::is_convertible_v<T *, C *>)
            return member_fault::ambiguous;
        else if constexpr (!converts_to_record<T, P>::value)
            return member_fault::virtual_base;
        else
            return member_fault::none;
    }
}
// Member as a pointer to a member of T itself (the same pointer where it
// names a member of T); a null one for a member that faults, which the
// tree's static_asserts refuse first.
template <class T, auto Member> constexpr auto in_record() noexcept
{
    using M = typename member_pointer<decltype(Member)>::member;
    if constexpr (fault_of<T, decltype(Member)>() == member_fault::none)
        return static_cast<M T::*>(Member);
    else
        return static_cast<M T::*>(nullptr);
}
// Whether Node names a header, plain or safe, that T can reach.
template <class P, class = void> struct names_hook : std::false_type {};
template <class P>
struct names_hook<P, std::void_t<typename member_pointer<P>::member>>
    : std::bool_constant<std::is_same_v<typename member_pointer<P>::member, kovra_redblack_node_t> ||
                         std::is_same_v<typename member_pointer<P>::member, safe_hook>> {};

// Byte offset of a data member, read off a member pointer.  The member
// pointer is applied to an aligned scratch buffer; no object is constructed
// and nothing is read or written through the result.
template <class T, class M> inline std::ptrdiff_t offset_of(M T::*member) noexcept
{
    alignas(T) static const unsigned char probe[sizeof(T)] = {};
    const T *base = reinterpret_cast<const T *>(probe);
    return reinterpret_cast<const unsigned char *>(&(base->*member)) - probe;
}

// The members' offsets as constants, where the compiler can evaluate them:
// the member pointer is applied to a union of the record and a byte array,
// and the byte whose address equals the member's is its offset.  No record
// is constructed (the array is the active member) and nothing is read
// through either address.
template <class T> union offset_probe {
    unsigned char bytes[sizeof(T)];
    T record;
    constexpr offset_probe() noexcept : bytes{} {}
#if __cplusplus >= 202002L
    // A union with a member that has a destructor needs one of its own; it
    // destroys nothing, since no record lives here.
    constexpr ~offset_probe() {}
#endif
};
template <class T, class M> constexpr std::ptrdiff_t constant_offset(M T::*member) noexcept
{
    offset_probe<T> probe;
    const void *at = static_cast<const void *>(&(probe.record.*member));
    for (std::size_t i = 0; i < sizeof(T); ++i)
        if (static_cast<const void *>(&probe.bytes[i]) == at)
            return static_cast<std::ptrdiff_t>(i);
    return -1;
}
// Whether constant_offset(Member) is a constant expression: a substitution
// failure where it is not.  Below C++20 the probe union of a record with a
// destructor cannot even be declared for use, so such records are left to
// the run-time offsets.
template <class T, auto Member,
          class = std::integral_constant<std::ptrdiff_t, constant_offset(in_record<T, Member>())>>
constexpr bool offset_is_constant(int) noexcept
{
    return true;
}
template <class T, auto Member> constexpr bool offset_is_constant(long) noexcept { return false; }
template <class T, auto Member> constexpr bool has_constant_offset() noexcept
{
#if __cplusplus < 202002L
    if constexpr (!std::is_trivially_destructible_v<T>)
        return false;
    else
#endif
        return offset_is_constant<T, Member>(0);
}
// Where a record's header and key lie (see "Layouts" in kovra_redblack.hpp):
// as constants where the compiler can work them out, else read off the
// member pointers once the program runs.
template <class T, auto Node, auto Key> struct record_layout {
    // A computed key lies nowhere the library could be told of: it is given
    // key_offset 0, and only this face's descents, which call the extractor,
    // compare keys.
    static constexpr bool computed = is_key_from<decltype(Key)>;
    // Whether the layout is known when compiling, and the key's distance
    // from the end of the header where it is.
    static constexpr bool key_constant() noexcept
    {
        if constexpr (computed)
            return true;
        else
            return has_constant_offset<T, Key>();
    }
    static constexpr bool constant = has_constant_offset<T, Node>() && key_constant();
    static constexpr std::ptrdiff_t constant_gap() noexcept
    {
        if constexpr (constant && !computed)
            return constant_offset(in_record<T, Key>()) - constant_offset(in_record<T, Node>()) -
                   static_cast<std::ptrdiff_t>(sizeof(kovra_redblack_node_t));
        else
            return 0;
    }
    static std::ptrdiff_t node_offset() noexcept
    {
        if constexpr (constant)
            return constant_offset(in_record<T, Node>());
        else
            return offset_of(in_record<T, Node>());
    }
    // Bytes from the end of the header to the key.
    static std::ptrdiff_t key_gap() noexcept
    {
        if constexpr (constant || computed)
            return constant_gap();
        else
            return offset_of(in_record<T, Key>()) - node_offset() -
                   static_cast<std::ptrdiff_t>(sizeof(kovra_redblack_node_t));
    }
    // A layout that does not fit and is not known when compiling: the tree
    // is refused when it is constructed.
    static void require() noexcept
    {
        if (key_gap() < 0 || key_gap() > 255) {
            std::fputs("kovra::rbtree: the key must lie 0 to 255 bytes after the end of the node "
                       "header\n",
                       stderr);
            std::abort();
        }
    }
};

// A by-value computed key, as key_of() hands it out: dereferenced once, to
// the key itself, so that a reference bound to *key_of(node) holds it.
template <class K> struct key_value {
    K value;
    K operator*() && noexcept { return static_cast<K &&>(value); }
};
// The record's key and its type: the member read through the record, or
// what the extractor makes of the record (a reference into it, or a value).
template <class T, auto Key, bool Computed = is_key_from<decltype(Key)>> struct key_access {
    using type = std::remove_cv_t<typename member_pointer<decltype(Key)>::member>;
    using result = const type &;
    static constexpr bool usable = true, by_value = false;
    template <class R> static auto &get(R &record) noexcept { return record.*Key; }
};
template <class T, auto Key> struct key_access<T, Key, true> {
    using extractor = typename key_extractor_of<decltype(Key)>::type;
    static constexpr bool usable = std::is_empty_v<extractor> &&
                                   std::is_default_constructible_v<extractor> &&
                                   std::is_invocable_v<const extractor &, const T &>;
    // An unusable extractor (refused by the tree's static_assert) gives a
    // stand-in, so that the refusal is the one error.
    using result = typename std::conditional_t<
        usable, std::invoke_result<const extractor &, const T &>, std::enable_if<true, int>>::type;
    using type = std::remove_cv_t<std::remove_reference_t<result>>;
    static constexpr bool by_value = !std::is_reference_v<result>;
    static result get(const T &record) noexcept
    {
        if constexpr (usable)
            return extractor{}(record);
        else
            return 0;
    }
};

} // namespace detail

// A node header that knows whether it is linked (see "Safe hooks" in
// kovra_redblack.hpp).
// Unlinked, all its links are NULL: the library never leaves a child link
// NULL in a linked header, and this face zeroes the header whenever it
// unlinks one.
class safe_hook {
public:
    constexpr safe_hook() noexcept : node_{} {}
    // A copy of a record is in no tree, whatever the original is in.
    constexpr safe_hook(const safe_hook &) noexcept : node_{} {}
    // The target record stays in whatever tree it is in.
    constexpr safe_hook &operator=(const safe_hook &) noexcept { return *this; }
#if __cplusplus >= 202002L
    constexpr
#endif
        ~safe_hook()
    {
        KOVRA_REDBLACK_CHECK(!is_linked(), detail::CHECK_FACE_HOOK_DESTROYED_LINKED);
    }

    constexpr bool is_linked() const noexcept { return node_.rb_left != nullptr; }
    // Marks the hook unlinked.  Only for a record that the C calls left
    // unlinked (kovra_redblack_delete took it out of its tree, or
    // kovra_redblack_add refused it: either leaves links that read as
    // linked here), or whose tree was abandoned.
    void reset_unlinked() noexcept { node_ = kovra_redblack_node_t{}; }

    // The header the library links.
    kovra_redblack_node_t *node() noexcept { return &node_; }
    const kovra_redblack_node_t *node() const noexcept { return &node_; }

private:
    kovra_redblack_node_t node_;
};

namespace detail {
inline kovra_redblack_node_t *header_of(kovra_redblack_node_t &h) noexcept { return &h; }
inline const kovra_redblack_node_t *header_of(const kovra_redblack_node_t &h) noexcept
{
    return &h;
}
inline kovra_redblack_node_t *header_of(safe_hook &h) noexcept { return h.node(); }
inline const kovra_redblack_node_t *header_of(const safe_hook &h) noexcept { return h.node(); }
} // namespace detail

// The hook is the header and nothing else, so a record's header lies where
// its hook does.
static_assert(std::is_standard_layout_v<safe_hook> &&
              sizeof(safe_hook) == sizeof(kovra_redblack_node_t));

// Base hooks: a record that derives from one of these has its header in
// that base, named as the tree's Node by &kovra::base_hook<Tag>::hook (or
// &kovra::safe_base_hook<Tag>::hook).  Tag tells apart the hooks of a
// record that is in several trees at once, one base per tree.
template <class Tag = void> struct base_hook {
    kovra_redblack_node_t hook;
};
template <class Tag = void> struct safe_base_hook {
    safe_hook hook;
};

// A computed key: kovra::key_from<F> as the tree's Key argument makes F,
// an empty, default-constructible function object type, the key extractor:
// F{}(record) gives the record's key, as a reference into the record or by
// value (see "Computed keys" in kovra_redblack.hpp).
template <class F> inline constexpr const detail::key_from_tag<F> *key_from =
    &detail::key_from_object<F>;
// ---- augmentations: the tree's seventh template argument ---------------
//
// An augmentation keeps, in each record, data that follows from that
// record and the data of its two children in the tree alone: it is then
// the data of the record's whole subtree, and the tree keeps it current
// through every change of links (insertion, erasure, each rotation,
// replace_node, build_sorted; moves and swaps relink no record below
// another, so they leave it as it is).  It is a class with
//
//     static constexpr auto data = &T::member;   // where the data lives
//     static D compute(const T &record, const T *left, const T *right);
//
// compute() gives the record's data from the record itself and its
// children's (nullptr: no child there), reading their data members and
// nothing else of the tree; it must not throw, and D converts to the data
// member's type, which compares with ==, for check_augmentation().  Each
// change of links calls it O(log n) times, lowest record first.  Data
// into which a record's share can be put and taken out again (a count, a
// sum; not a maximum) may say how, and insertion and erasure then touch
// the records above the change alone, not their other children:
//
//     static void add(M &data, const T &came);        // data with came's share
//     static void subtract(M &data, const T &gone);   // data less gone's share
// A record's data is unspecified while it is in no tree.
//
// No augmentation: the default, whose tree is a plain one in every byte.
struct no_augmentation {};

// The size of each record's subtree, in Member (an unsigned integer member
// of the record): rbtree::nth() and rbtree::rank() in O(log n).
template <auto Member> struct subtree_size {
    using record_type = typename detail::member_pointer<decltype(Member)>::record;
    using value_type = typename detail::member_pointer<decltype(Member)>::member;
    static_assert(std::is_integral_v<value_type> && std::is_unsigned_v<value_type>,
                  "kovra::subtree_size needs an unsigned integer member");
    static constexpr auto data = Member;
    static constexpr bool counts_subtrees = true;
    static void add(value_type &size, const record_type &) noexcept { ++size; }
    static void subtract(value_type &size, const record_type &) noexcept { --size; }
    static value_type compute(const record_type &, const record_type *left,
                              const record_type *right) noexcept
    {
        return static_cast<value_type>(1 + (left ? left->*Member : 0) +
                                       (right ? right->*Member : 0));
    }
};

// Records that stand for the half-open interval [lo, hi), keyed by lo (the
// tree's Key is Lo), keep in MaxHi the largest hi of their subtree:
// rbtree::first_overlap() and rbtree::for_each_overlap().  Less orders the
// bounds, and must be the tree's Compare.  A record with hi not above lo
// holds no point and overlaps nothing.
template <auto Lo, auto Hi, auto MaxHi, class Less = std::less<>> struct interval_max_hi {
    using record_type = typename detail::member_pointer<decltype(MaxHi)>::record;
    using bound_type = typename detail::member_pointer<decltype(MaxHi)>::member;
    static_assert(std::is_same_v<typename detail::member_pointer<decltype(Lo)>::member,
                                 bound_type> &&
                      std::is_same_v<typename detail::member_pointer<decltype(Hi)>::member,
                                     bound_type>,
                  "kovra::interval_max_hi: lo, hi and the largest hi have one type");
    static constexpr auto data = MaxHi;
    static constexpr auto lo = Lo;
    static constexpr auto hi = Hi;
    using less = Less;
    static bound_type compute(const record_type &record, const record_type *left,
                              const record_type *right) noexcept
    {
        const bound_type *most = &(record.*Hi);
        if (left != nullptr && Less{}(*most, left->*MaxHi))
            most = &(left->*MaxHi);
        if (right != nullptr && Less{}(*most, right->*MaxHi))
            most = &(right->*MaxHi);
        return *most;
    }
};

namespace detail {
template <class A, class = void> struct counts_subtrees : std::false_type {};
template <class A>
struct counts_subtrees<A, std::void_t<decltype(A::counts_subtrees)>> : std::true_type {};
template <class A, class T, class = void> struct invertible : std::false_type {};
template <class A, class T>
struct invertible<A, T,
                  std::void_t<decltype(A::add(std::declval<T &>().*A::data,
                                              std::declval<const T &>())),
                              decltype(A::subtract(std::declval<T &>().*A::data,
                                                   std::declval<const T &>()))>>
    : std::true_type {};
template <class A, class = void> struct keeps_intervals : std::false_type {};
template <class A>
struct keeps_intervals<A, std::void_t<decltype(A::lo), decltype(A::hi), typename A::less>>
    : std::true_type {};
} // namespace detail

} // namespace kovra

#endif // KOVRA_REDBLACK_HOOKS_HPP
