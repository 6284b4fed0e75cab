# SPDX-License-Identifier: MIT
# gdb pretty-printers for libkovra-redblack trees.
#
# Installed as share/gdb/auto-load/<libdir>/libkovra-redblack.so.1-gdb.py,
# so gdb loads it with the library; "source" loads it by hand.
#
#   print root    a kovra_redblack_root_t: its settings, the number of
#                 records and the node header addresses in key order
#   print tree    a kovra::rbtree<T, ...>: its records as T values, in key
#                 order, the way std::multiset prints
#   print it      an iterator or const_iterator of one (reverse ones too):
#                 the T record it points at, or end() (rend())
#   print/r ...   the raw fields, as without this file
#
# The walk reads only links, never keys or callbacks, and is bounded: a
# node reached twice (a cycle), a missing or foreign child link, a parent
# link that does not lead back, a depth no red-black tree can reach, or
# memory that cannot be read ends it with a short error in place of the
# records.  More than "kovra-redblack-limit" records (a gdb setting,
# 100000 by default) prints that many and says there are more.

import re

import gdb
import gdb.printing


class _Limit(gdb.Parameter):
    """Most records that a kovra-redblack tree printer walks."""

    set_doc = "Set the most records that a kovra-redblack tree printer walks."
    show_doc = "Show the most records that a kovra-redblack tree printer walks."

    def __init__(self):
        super().__init__("kovra-redblack-limit", gdb.COMMAND_DATA, gdb.PARAM_ZUINTEGER)
        self.value = 100000

    def get_show_string(self, value):
        return "kovra-redblack tree printers walk at most %s records." % value


try:
    _limit = _Limit()
except RuntimeError:  # loaded a second time: the setting exists already
    _limit = None


def _walk_limit():
    try:
        return int(gdb.parameter("kovra-redblack-limit"))
    except RuntimeError:
        return 100000


class _Damaged(Exception):
    pass


def _describe(addr, pointer_type):
    """An address as gdb shows a pointer, with its symbol when it has one."""
    try:
        return gdb.Value(addr).cast(pointer_type).format_string(styling=False)
    except (gdb.error, TypeError):
        return "0x%x" % addr


def _in_order(root):
    """(node header addresses in key order, whether the limit cut the walk)
    of a kovra_redblack_root_t value that lies in memory."""
    if root.address is None:
        raise _Damaged("the root record is not in memory")
    node_ptr = root["root"].type
    nil = int(root["nil"].address)
    depth_bound = 2 * 8 * node_ptr.sizeof
    limit = _walk_limit()

    def links(addr):
        try:
            node = gdb.Value(addr).cast(node_ptr).dereference()
            return int(node["rb_left"]), int(node["rb_right"]), int(node["rb_parent"])
        except gdb.MemoryError:
            raise _Damaged("cannot read the node at %s" % _describe(addr, node_ptr))

    def enter(addr, parent, seen):
        """Checks a node reached from parent (0 for the top) and reads it."""
        if addr == 0:
            raise _Damaged("a child link of %s is NULL, not the sentinel"
                           % _describe(parent, node_ptr))
        if addr in seen:
            raise _Damaged("%s is reached twice" % _describe(addr, node_ptr))
        seen.add(addr)
        left, right, up = links(addr)
        if up != parent:
            raise _Damaged("the parent link of %s does not lead back"
                           % _describe(addr, node_ptr))
        return left, right

    try:
        top = int(root["root"])
    except gdb.MemoryError:
        raise _Damaged("cannot read the root record")
    order = []
    if top == nil:
        return order, False
    seen = set()
    # Iterative in-order walk: the stack holds (address, right link, depth)
    # of the nodes whose left subtree is being visited.
    stack = []
    addr, parent, depth = top, 0, 1
    while True:
        while addr != nil:
            if depth > depth_bound:
                raise _Damaged("deeper than %d levels, which no red-black tree reaches"
                               % depth_bound)
            left, right = enter(addr, parent, seen)
            stack.append((addr, right, depth))
            addr, parent, depth = left, addr, depth + 1
        if not stack:
            return order, False
        addr, right, depth = stack.pop()
        if len(order) == limit:
            return order, True
        order.append(addr)
        addr, parent, depth = right, addr, depth + 1


def _settings(root):
    return "key_offset %d, key_is_ptr %d, allow_dups %d" % (
        int(root["key_offset"]), int(root["key_is_ptr"]), int(root["allow_dups"]))


def _count(n, more):
    return "with %s%d record%s" % ("more than " if more else "", n, "" if n == 1 else "s")


class _TreePrinter:
    """Walks once, on first use, for both to_string and children."""

    def __init__(self, val):
        self.val = val
        self._walked = None

    def root(self):
        raise NotImplementedError

    def walked(self):
        if self._walked is None:
            try:
                self._walked = (_in_order(self.root()) + (None,))
            except _Damaged as e:
                self._walked = ([], False, str(e))
            except gdb.error as e:
                self._walked = ([], False, str(e))
        return self._walked

    def display_hint(self):
        return "array"


class RootPrinter(_TreePrinter):
    """kovra_redblack_root_t: settings, count, node addresses in key order."""

    def root(self):
        return self.val

    def to_string(self):
        try:
            settings = _settings(self.val)
        except gdb.error as e:
            return "kovra_redblack_root_t <unreadable: %s>" % e
        nodes, more, error = self.walked()
        if error:
            return "kovra_redblack_root_t (%s) <damaged: %s>" % (settings, error)
        return "kovra_redblack_root_t (%s) %s" % (settings, _count(len(nodes), more))

    def children(self):
        nodes, _, _ = self.walked()
        node_ptr = self.val["root"].type
        for i, addr in enumerate(nodes):
            yield "[%d]" % i, gdb.Value(addr).cast(node_ptr)


def _fields_of(t):
    """The data members of a class, those of its bases included."""
    for f in t.fields():
        if f.is_base_class:
            for g, off in _fields_of(f.type.strip_typedefs()):
                yield g, off + f.bitpos // 8
        elif hasattr(f, "bitpos"):
            yield f, f.bitpos // 8


def _base_offset(t, name):
    """The byte offset in class t of its base class called name, 0 for t
    itself; None where t has no such base."""
    if str(t) == name:
        return 0
    for f in t.fields():
        if f.is_base_class:
            inner = _base_offset(f.type.strip_typedefs(), name)
            if inner is not None:
                return f.bitpos // 8 + inner
    return None


def _root_member(val):
    """The tree object's root record, found by type: the class may hold
    other members beside it."""
    t = val.type.strip_typedefs()
    found = []

    def search(v, t):
        for f in t.fields():
            ft = f.type.strip_typedefs()
            if f.is_base_class:
                search(v.cast(f.type), ft)
            elif ft.code == gdb.TYPE_CODE_STRUCT and ft.tag == "kovra_redblack_root":
                found.append((f.name, v[f]))

    search(val, t)
    if not found:
        raise gdb.error("no kovra_redblack_root_t member in %s" % t)
    for name, v in found:
        if name == "root_":
            return v
    return found[0][1]


def _template_args(t, name=None):
    """The record type and the header's byte offset in it, from the class
    template's first two arguments (of name alone where t is None: a tree
    type that gdb cannot look up by the name its iterator gives)."""
    if name is None:
        name = str(t)
    try:
        if t is None:
            raise RuntimeError("no type")
        record = t.template_argument(0)
    except RuntimeError:
        m = re.match(r"^kovra::rbtree<\s*([^,]+?)\s*,", name)
        if not m:
            raise gdb.error("cannot tell the record type of %s" % name)
        record = gdb.lookup_type(m.group(1))
    try:
        if t is None:
            raise RuntimeError("no type")
        hook = t.template_argument(1)
        # The member pointer holds the offset within the class that
        # declares the member, which may be a base of the record.
        offset = int(hook.cast(gdb.lookup_type("long")))
        # The header's type, as either compiler names it, then the class.
        m = re.match(r"^(?:kovra_redblack_node(?:_t)?|kovra::safe_hook)\s+(.+)::\*$",
                     str(hook.type))
        if m:
            offset += _base_offset(record.strip_typedefs(), m.group(1)) or 0
    except (RuntimeError, gdb.error):
        # Without the argument's value, its member name: &T::member.
        m = re.match(r"^kovra::rbtree<[^,]+,\s*&[\w:<>]*::(\w+)\s*,", name)
        if not m:
            raise gdb.error("cannot tell the node header member of %s" % name)
        offsets = [off for f, off in _fields_of(record.strip_typedefs()) if f.name == m.group(1)]
        if not offsets:
            raise gdb.error("%s has no member %s" % (record, m.group(1)))
        offset = offsets[0]
    return record, offset


class RbtreePrinter(_TreePrinter):
    """kovra::rbtree<T, ...>: its records as T values in key order."""

    def root(self):
        return _root_member(self.val)

    def to_string(self):
        nodes, more, error = self.walked()
        if error:
            return "kovra::rbtree <damaged: %s>" % error
        return "kovra::rbtree %s" % _count(len(nodes), more)

    def children(self):
        nodes, _, _ = self.walked()
        if not nodes:
            return
        record, offset = _template_args(self.val.type.strip_typedefs())
        record_ptr = record.pointer()
        for i, addr in enumerate(nodes):
            yield "[%d]" % i, gdb.Value(addr - offset).cast(record_ptr).dereference()


def _split_tree_name(tag):
    """(the kovra::rbtree<...> part of tag, what follows it), the template
    arguments' angle brackets balanced; None when tag names no tree."""
    if not tag.startswith("kovra::rbtree<"):
        return None
    depth = 0
    for i in range(len("kovra::rbtree"), len(tag)):
        if tag[i] == "<":
            depth += 1
        elif tag[i] == ">":
            depth -= 1
            if depth == 0:
                return tag[:i + 1], tag[i + 1:]
    return None


def _tree_layout(tree_name):
    """The record type and header offset of the tree type named so."""
    try:
        t = gdb.lookup_type(tree_name).strip_typedefs()
    except gdb.error:
        t = None
    return _template_args(t, tree_name)


def _root_of_sentinel(addr, node_ptr):
    """The root record whose embedded sentinel lies at addr."""
    root_t = gdb.lookup_type("kovra_redblack_root_t")
    nil_offset = [f.bitpos // 8 for f in root_t.fields() if f.name == "nil"][0]
    return gdb.Value(addr - nil_offset).cast(root_t.pointer()).dereference()


def _links(addr, node_ptr):
    node = gdb.Value(addr).cast(node_ptr).dereference()
    return int(node["rb_left"]), int(node["rb_right"]), int(node["rb_parent"])


def _is_sentinel(addr, node_ptr):
    # The sentinel links to itself; no record's header does.
    return _links(addr, node_ptr)[0] == addr


def _too_deep(node_ptr):
    return _Damaged("deeper than %d levels, which no red-black tree reaches"
                    % (2 * 8 * node_ptr.sizeof))


def _last_below(addr, node_ptr):
    """The last header of the subtree whose top is addr."""
    for _ in range(2 * 8 * node_ptr.sizeof):
        right = _links(addr, node_ptr)[1]
        if _is_sentinel(right, node_ptr):
            return addr
        addr = right
    raise _too_deep(node_ptr)


def _before(addr, node_ptr):
    """The header before the one at addr in key order, or 0 for none: the
    last of its left subtree, else the nearest ancestor it lies right of."""
    left, _, up = _links(addr, node_ptr)
    if not _is_sentinel(left, node_ptr):
        return _last_below(left, node_ptr)
    for _ in range(2 * 8 * node_ptr.sizeof):
        if up == 0:
            return 0
        if _links(up, node_ptr)[1] == addr:
            return up
        addr, up = up, _links(up, node_ptr)[2]
    raise _too_deep(node_ptr)


class IteratorPrinter:
    """An iterator of a kovra::rbtree: the record it points at, as the tree
    printer maps headers to records, or end() (nullptr, or the sentinel)."""

    def __init__(self, val, tree_name, reverse=False):
        self.val = val
        self.tree_name = tree_name
        self.reverse = reverse

    def _header(self):
        """The header the iterator stands for (0: the end) and the header
        pointer type."""
        it = self.val["current"] if self.reverse else self.val
        node = it["node_"]
        node_ptr = node.type.strip_typedefs()
        addr = int(node)
        if addr != 0 and _is_sentinel(addr, node_ptr):
            addr = 0
        if not self.reverse:
            return addr, node_ptr
        # A reverse iterator shows the record before its base.
        if addr != 0:
            return _before(addr, node_ptr), node_ptr
        node = it["node_"]
        if int(node) != 0:
            root = _root_of_sentinel(int(node), node_ptr)
        else:
            try:
                root = it["root_"].dereference()
            except gdb.error:
                raise _Damaged("an end iterator that names no tree")
        top, nil = int(root["root"]), int(root["nil"].address)
        return (0 if top == nil else _last_below(top, node_ptr)), node_ptr

    def to_string(self):
        try:
            addr, _ = self._header()
            if addr == 0:
                return "rend()" if self.reverse else "end()"
            record, offset = _tree_layout(self.tree_name)
            # Formatted here: a value handed back to gdb prints without its
            # pointers' addresses.
            return (gdb.Value(addr - offset).cast(record.pointer()).dereference()
                    .format_string(styling=False))
        except _Damaged as e:
            return "<damaged: %s>" % e
        except gdb.MemoryError as e:
            return "<damaged: %s>" % e
        except gdb.error as e:
            return "<damaged: %s>" % e


class _Lookup(gdb.printing.PrettyPrinter):
    def __init__(self):
        super().__init__("kovra-redblack", [])

    def __call__(self, val):
        t = val.type.strip_typedefs()
        if t.code != gdb.TYPE_CODE_STRUCT or t.tag is None:
            return None
        if t.tag == "kovra_redblack_root":
            return RootPrinter(val)
        reverse = False
        tag = t.tag
        if tag.startswith("std::reverse_iterator<") and tag.endswith(">"):
            reverse = True
            tag = tag[len("std::reverse_iterator<"):-1].strip()
        split = _split_tree_name(tag)
        if split is None:
            return None
        tree_name, nested = split
        if nested == "" and not reverse:
            return RbtreePrinter(val)
        if nested.startswith("::basic_iterator<"):
            return IteratorPrinter(val, tree_name, reverse)
        return None  # another member type: printed raw


gdb.printing.register_pretty_printer(gdb.current_objfile(), _Lookup(), replace=True)
