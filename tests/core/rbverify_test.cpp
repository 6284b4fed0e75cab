// SPDX-License-Identifier: MIT
// The tests' verifier itself (rbverify.h): every other test leans on it, so each
// rule it enforces is shown to catch a tree damaged in just that way.
#include "support/rbfixture.h"

using namespace rbtest;

namespace {

struct damage_case {
    const char *what;
    void (*damage)(tree &);
    const char *error;
};

void PrintTo(const damage_case &c, std::ostream *os) { *os << c.what; }

class Checker : public ::testing::TestWithParam<damage_case> {};

// Each fixture starts as 2B(1B,3B(-,4R)) and is valid before the damage.
TEST_P(Checker, CatchesDamage)
{
    tree t;
    t.add_all({1, 2, 3, 4});
    ASSERT_EQ(shape(&t.root), "2B(1B,3B(-,4R))");
    ASSERT_EQ(t.verify(), "");
    GetParam().damage(t);
    EXPECT_EQ(t.verify(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Checker,
    ::testing::Values(
        damage_case{"top red", [](tree &t) { t.node(2)->rb_color = 1; }, "top node not black"},
        damage_case{"red parent of red", [](tree &t) { t.node(3)->rb_color = 1; },
                    "red node with a red child"},
        damage_case{"black heights differ", [](tree &t) { t.node(1)->rb_color = 1; },
                    "unequal black heights"},
        damage_case{"colour byte 2", [](tree &t) { t.node(4)->rb_color = 2; },
                    "colour byte neither 0 nor 1"},
        damage_case{"keys out of order", [](tree &t) { std::swap(t.find(1).key, t.find(4).key); },
                    "keys decrease from left to right"},
        damage_case{"parent link wrong", [](tree &t) { t.node(4)->rb_parent = t.node(2); },
                    "rb_parent does not point back"},
        damage_case{"top has a parent", [](tree &t) { t.node(2)->rb_parent = t.node(1); },
                    "top node has a parent"},
        damage_case{"NULL child", [](tree &t) { t.node(1)->rb_left = nullptr; }, "NULL child link"},
        damage_case{"cycle", [](tree &t) { t.node(4)->rb_left = t.node(2); },
                    "rb_parent does not point back"},
        damage_case{"sentinel child", [](tree &t) { t.root.nil.rb_right = t.node(1); },
                    "sentinel child links changed"},
        damage_case{"sentinel red", [](tree &t) { t.root.nil.rb_color = 1; },
                    "sentinel not black"}));

} // namespace
