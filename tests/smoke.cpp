/*
 * Applies random adds and deletes to a tree and to a multiset of the expected keys, comparing the
 * two after each step. Odd seeds allow equal keys, even seeds refuse them. The first mismatch ends
 * the run with status 1.
 */
#include "support/rbcheck.h"
#include <kovra_redblack.h>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>
// node must stay first: the lookup check casts a node pointer straight back to rec.
struct rec { kovra_redblack_node_t node; int key; };
static int cmp(const void *a, const void *b) { int x=*(const int*)a, y=*(const int*)b; return (x>y)-(x<y); }
int main() {
  for (unsigned seed = 1; seed <= 50; seed++) {
    srand(seed);
    kovra_redblack_root_t t; kovra_redblack_root_init(&t, 0, 0, seed & 1);
    std::vector<rec> recs(500); std::multiset<int> model; std::vector<bool> in(500);
    for (int step = 0; step < 5000; step++) {
      int i = rand() % 500;
      if (!in[i]) { recs[i].key = rand() % 300; int r = kovra_redblack_add(&t, &recs[i].node, cmp);
        bool exp = (seed & 1) || !model.count(recs[i].key);
        if (r != (int)exp) { printf("add mismatch seed %u\n", seed); return 1; }
        if (r) { model.insert(recs[i].key); in[i] = true; } }
      else { if (kovra_redblack_delete(&t, &recs[i].node) != 1) { printf("del\n"); return 1; }
        // Erasing by iterator removes one copy; erasing by key would remove all equal ones.
        model.erase(model.find(recs[i].key)); in[i] = false;
        if (kovra_redblack_delete(&t, &recs[i].node) != 0) { printf("double del\n"); return 1; } }
      auto res = rbcheck::check(&t, cmp);
      if (!res || res.count != model.size()) { printf("seed %u step %d: %s\n", seed, step, res.error.c_str()); return 1; }
      int k = rand() % 300; auto *g = kovra_redblack_get_leq(&t, &k, cmp);
      // The expected answer sits just before upper_bound: with keys 3 and 7, k = 5 finds 7 and
      // steps back to 3.
      auto it = model.upper_bound(k);
      if (it == model.begin()) { if (g) { printf("leq\n"); return 1; } }
      else { --it; if (!g || reinterpret_cast<rec*>(g)->key != *it) { printf("leq2\n"); return 1; } }
    }
  }
  puts("ok"); return 0;
}
