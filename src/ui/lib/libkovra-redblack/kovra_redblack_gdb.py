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


def _template_args(t):
    """The record type and the header's byte offset in it, from the class
    template's first two arguments."""
    name = str(t)
    try:
        record = t.template_argument(0)
    except RuntimeError:
        m = re.match(r"^kovra::rbtree<\s*([^,]+?)\s*,", name)
        if not m:
            raise gdb.error("cannot tell the record type of %s" % name)
        record = gdb.lookup_type(m.group(1))
    try:
        hook = t.template_argument(1)
        offset = int(hook.cast(gdb.lookup_type("long")))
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


class _Lookup(gdb.printing.PrettyPrinter):
    def __init__(self):
        super().__init__("kovra-redblack", [])

    def __call__(self, val):
        t = val.type.strip_typedefs()
        if t.code != gdb.TYPE_CODE_STRUCT or t.tag is None:
            return None
        if t.tag == "kovra_redblack_root":
            return RootPrinter(val)
        if t.tag.startswith("kovra::rbtree<"):
            return RbtreePrinter(val)
        return None


gdb.printing.register_pretty_printer(gdb.current_objfile(), _Lookup(), replace=True)
