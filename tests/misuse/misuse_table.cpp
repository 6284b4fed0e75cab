// SPDX-License-Identifier: MIT
// misuse_table.cpp - what each common misuse of the C interface and of the
// C++ face does, as a table: every trial runs in a child process with a CPU-time limit, and its
// outcome is what the caller sees: the call returns (and the records it
// should have kept are all still found, or some are lost), a check ends
// the process (function and line from the diagnostic), a crash, a
// sanitizer report, or a hang.  After the misuse the child goes on using
// the tree as a caller would: every key looked up, a walk, a full forward
// step, then every record deleted.
//
// The trees hold distinct keys, or, where equal keys change what a call
// can see, runs of equal keys or one key throughout; keys lie inline at
// offset 0, behind a pointer word, or inline 200 bytes behind the header.
//
//   misuse_table [--quick] [--jobs N]     markdown table on standard output
//
// Sizes 1 to 64 and 1,000 records in each tree; --quick: 1 to 8, 31 and 64.
// The full run's output, from a plain RelWithDebInfo build, is
// docs/misuse-table.md:  misuse_table > docs/misuse-table.md
// Exits 1 when any trial hangs in the library, or when a misuse that the
// library can see returns with records lost or leaves a forward pass that
// never ends: as the test misuse.table (with --quick), the misuse room.
#include <kovra_redblack.h>
#include <kovra_redblack.hpp>

#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using node_t = kovra_redblack_node_t;
using root_t = kovra_redblack_root_t;

// The key area holds the key inline at offset 0 or 200, or a pointer word
// leading to `key`; `key` itself is what the driver looks records up by.
struct rec {
    node_t node;
    unsigned char area[204];
    int key;
};

enum class layout { inline_0, pointer, inline_200 };

void init_root(root_t *root, layout l, bool dups)
{
    kovra_redblack_root_init(root, l == layout::pointer, l == layout::inline_200 ? 200 : 0, dups);
}

int cmp_int(const void *a, const void *b)
{
    int x = *static_cast<const int *>(a), y = *static_cast<const int *>(b);
    return (x > y) - (x < y);
}

// ---------------------------------------------------------------------------
// The child's side: phases reported on a pipe, then the follow-up use.
// ---------------------------------------------------------------------------

int g_report = -1; // write end of the child's report pipe

void say(const char *text)
{
    // One write per line, unbuffered: whatever kills the child, the last
    // phase it began has been told.
    std::string line = std::string(text) + "\n";
    if (write(g_report, line.data(), line.size()) < 0)
        _exit(99);
}

int count_visit(node_t *, void *arg)
{
    ++*static_cast<size_t *>(arg);
    return 0;
}

// Uses root as a caller would after the misuse: whether the records `keep`
// are all still found (a record of their key, for equal keys), walked,
// stepped through once each in key order, and deleted.
bool intact(root_t *root, std::vector<rec *> keep)
{
    size_t misses = 0;
    say("phase get");
    for (rec *r : keep) {
        node_t *got = kovra_redblack_get(root, &r->key, cmp_int);
        if (got == nullptr || reinterpret_cast<rec *>(got)->key != r->key)
            ++misses;
    }
    say("phase walk");
    size_t walked = 0;
    kovra_redblack_walk(root, count_visit, &walked);
    say("phase find_next");
    size_t stepped = 0;
    bool in_order = true;
    std::vector<rec *> seen;
    for (node_t *n = kovra_redblack_find_next(root, nullptr); n;
         n = kovra_redblack_find_next(root, n)) {
        rec *r = reinterpret_cast<rec *>(n);
        if (!seen.empty() && r->key < seen.back()->key)
            in_order = false;
        seen.push_back(r);
        if (++stepped > keep.size() + 1000) {
            say("result stepping never ends");
            _exit(0);
        }
    }
    std::sort(seen.begin(), seen.end());
    std::sort(keep.begin(), keep.end());
    in_order = in_order && seen == keep;
    say("phase delete");
    size_t refused = 0;
    for (rec *r : keep)
        if (kovra_redblack_delete(root, &r->node) != 1)
            ++refused;
    return misses == 0 && walked == keep.size() && stepped == keep.size() && in_order &&
           refused == 0 && root->root == &root->nil;
}

// Tells what the misuse call did and whether the records survived; ends
// the child.
[[noreturn]] void finish(const std::string &call, bool records_intact)
{
    std::string out = "result " + call +
                      (records_intact ? ", records intact" : ", records lost or out of order");
    say(out.c_str());
    _exit(0);
}

// ---------------------------------------------------------------------------
// The parent's side: one child per trial, a few at a time.
// ---------------------------------------------------------------------------

struct trial {
    pid_t pid;
    int report, diag; // read ends
    std::string *outcome;
};

std::string read_all(int fd)
{
    std::string s;
    char buf[4096];
    ssize_t got;
    while ((got = read(fd, buf, sizeof buf)) > 0)
        s.append(buf, size_t(got));
    close(fd);
    return s;
}

// "redblack:LINE: FUNCTION: Assertion" -> "check FUNCTION LINE"; the face's
// function names hold colons of their own.
std::string check_of(const std::string &diag)
{
    size_t at = diag.find("redblack:");
    if (at == std::string::npos)
        return "";
    at += 9;
    size_t colon = diag.find(':', at);
    size_t colon2 = colon == std::string::npos ? colon : diag.find(": Assertion", colon + 1);
    if (colon == std::string::npos || colon2 == std::string::npos)
        return "";
    return "check " + diag.substr(colon + 2, colon2 - colon - 2) + " " +
           diag.substr(at, colon - at);
}

std::string classify(int status, const std::string &report, const std::string &diag)
{
    std::string phase = "misuse", result;
    for (size_t pos = 0; pos < report.size();) {
        size_t end = report.find('\n', pos);
        std::string line = report.substr(pos, end - pos);
        if (line.rfind("phase ", 0) == 0)
            phase = line.substr(6);
        else if (line.rfind("result ", 0) == 0)
            result = line.substr(7);
        pos = end == std::string::npos ? report.size() : end + 1;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && !result.empty())
        return result;
    std::string where = phase == "misuse" ? "" : " in the following " + phase;
    size_t asan = diag.find("AddressSanitizer: ");
    if (asan != std::string::npos) {
        size_t end = diag.find_first_of(" \n", asan + 18);
        return "ASan " + diag.substr(asan + 18, end - asan - 18) + where;
    }
    if (WIFSIGNALED(status)) {
        int sig = WTERMSIG(status);
        if (sig == SIGXCPU || sig == SIGPROF)
            return "hang" + where;
        if (sig == SIGABRT && !check_of(diag).empty())
            return check_of(diag) + where;
        return std::string("crash (") + strsignal(sig) + ")" + where;
    }
    if (!check_of(diag).empty()) // a sanitizer runtime that exits instead
        return check_of(diag) + where;
    return "exit " + std::to_string(WEXITSTATUS(status)) + where;
}

class runner {
  public:
    explicit runner(int jobs) : jobs_(jobs) {}

    // Runs body in a child; the outcome is stored when the child is reaped.
    void run(std::string *outcome, const std::function<void()> &body)
    {
        while (int(running_.size()) >= jobs_)
            reap_one();
        int rep[2], dia[2];
        if (pipe(rep) != 0 || pipe(dia) != 0) {
            perror("pipe");
            exit(2);
        }
        fflush(nullptr);
        pid_t pid = fork();
        if (pid < 0) {
            perror("fork");
            exit(2);
        }
        if (pid == 0) {
            close(rep[0]);
            close(dia[0]);
            g_report = rep[1];
            dup2(dia[1], STDERR_FILENO);
            // A CPU-time limit: a spinning child is stopped, a slow machine
            // does not make a hang of a call that returns.  A child does a
            // few thousand calls at most, well under a millisecond plain
            // but up to tens under a sanitizer on a loaded machine, so the
            // limit leaves a wide margin.
            itimerval limit{};
            limit.it_value.tv_usec = 500000;
            setitimer(ITIMER_PROF, &limit, nullptr);
            body();
            _exit(0);
        }
        close(rep[1]);
        close(dia[1]);
        running_.push_back({pid, rep[0], dia[0], outcome});
    }

    void wait_all()
    {
        while (!running_.empty())
            reap_one();
    }

  private:
    void reap_one()
    {
        // Drain each pipe before waiting: a long sanitizer report must not
        // block its child.
        trial t = running_.front();
        running_.erase(running_.begin());
        std::string diag = read_all(t.diag);
        std::string report = read_all(t.report);
        int status = 0;
        waitpid(t.pid, &status, 0);
        *t.outcome = classify(status, report, diag);
    }

    int jobs_;
    std::vector<trial> running_;
};

// ---------------------------------------------------------------------------
// Scenarios
// ---------------------------------------------------------------------------

// How t's keys repeat: all distinct, runs of eight equal keys, or one key
// for every record (t then allows duplicates).
enum class keys { distinct, runs, one };

// Two trees of n records each, keys 0, 2, 4, ... (or repeated) in t and
// 100001, 100003, ... in u, both with the same key layout; records on the
// heap, one allocation each.
struct world {
    root_t t, u;
    layout lay;
    std::vector<rec *> tr, ur;

    world(int n, bool dups, keys k, layout l) : lay(l)
    {
        init_root(&t, l, dups);
        init_root(&u, l, false);
        for (int i = 0; i < n; ++i) {
            int key = k == keys::distinct ? 2 * i : k == keys::runs ? 2 * (i / 8) : 0;
            tr.push_back(make(key));
            kovra_redblack_add(&t, &tr.back()->node, cmp_int);
            ur.push_back(make(100001 + 2 * i));
            kovra_redblack_add(&u, &ur.back()->node, cmp_int);
        }
    }
    world(const world &) = delete;
    world &operator=(const world &) = delete;
    ~world()
    {
        for (rec *r : tr)
            free(r);
        for (rec *r : ur)
            free(r);
    }

    rec *make(int key) const
    {
        rec *r = static_cast<rec *>(calloc(1, sizeof(rec)));
        r->key = key;
        if (lay == layout::pointer) {
            int *word = &r->key;
            memcpy(r->area, &word, sizeof word);
        } else {
            memcpy(r->area + (lay == layout::inline_200 ? 200 : 0), &key, sizeof key);
        }
        return r;
    }
};

std::vector<rec *> without(const std::vector<rec *> &v, rec *x)
{
    std::vector<rec *> out;
    for (rec *r : v)
        if (r != x)
            out.push_back(r);
    return out;
}

void release(node_t *node) { free(node); }

struct scenario {
    std::string name;
    bool dups;       // t allows duplicates
    bool per_record; // one trial for each record (of u or of t); else one per size
    bool visible;    // the library can see it: returning with records lost is a failure
    std::function<void(world &, size_t)> body;
    keys k = keys::distinct;
    layout lay = layout::inline_0;
};

// The calls through a root copied by value, after the copy: a lookup of a
// key that is not there first (its descent runs to the end of a path, where
// the copy's links lead to the original's sentinel), then the rest of a
// caller's use; or an add of a new record.
void use_copy(world &w, size_t)
{
    root_t copy;
    memcpy(&copy, &w.t, sizeof copy);
    int absent = -1;
    node_t *got = kovra_redblack_get(&copy, &absent, cmp_int);
    finish(got ? "returns a record" : "returns NULL", intact(&copy, w.tr));
}

void add_to_copy(world &w, size_t)
{
    root_t copy;
    memcpy(&copy, &w.t, sizeof copy);
    rec *x = w.make(-1);
    int r = kovra_redblack_add(&copy, &x->node, cmp_int);
    finish("returns " + std::to_string(r), intact(&copy, w.tr));
}

void readd_linked(world &w, size_t i)
{
    int r = kovra_redblack_add(&w.t, &w.tr[i]->node, cmp_int);
    finish("returns " + std::to_string(r), intact(&w.t, w.tr));
}

void keep_record(node_t *) {}

// A record kept from t's release (or forgotten by a root_init over t) still
// links to the other forgotten records and to the sentinel at the same
// address; deleting it must leave the refilled tree's records alone.
void delete_stale(world &w, size_t i, bool released)
{
    if (released)
        kovra_redblack_free(&w.t, keep_record);
    init_root(&w.t, w.lay, false);
    std::vector<rec *> fresh;
    for (size_t k = 0; k < w.tr.size(); ++k) {
        fresh.push_back(w.make(int(2 * k + 1)));
        kovra_redblack_add(&w.t, &fresh.back()->node, cmp_int);
    }
    const int r = kovra_redblack_delete(&w.t, &w.tr[i]->node);
    finish("returns " + std::to_string(r), intact(&w.t, fresh));
}

// The C++ face over the same records: the key is rec::key, 204 bytes
// behind the header, where the C calls of intact() find it too.  Equal keys
// allowed, so that the order checks let the misuses below through.
using face_tree = kovra::rbtree<rec, &rec::node, &rec::key, std::less<>, kovra::allow_dups>;

// A face tree of n fresh records, keys 0, 2, 4, ...; the records are the
// world's to free.
struct face_world {
    face_tree t;
    std::vector<rec *> recs;
    face_world(world &w, size_t n)
    {
        for (size_t i = 0; i < n; ++i) {
            recs.push_back(w.make(int(2 * i)));
            w.tr.push_back(recs.back());
            t.push_back(*recs.back());
        }
    }
    bool intact(const std::vector<rec *> &keep) { return ::intact(t.c_read_root(), keep); }
};

// Damages the face tree: its first record's free left link names another
// tree's sentinel (cycle: the top).
void damage(face_tree &t, node_t *to) { face_tree::node_of(*t.begin())->rb_left = to; }

std::vector<scenario> face_scenarios()
{
    // Each face trial builds its own tree of n records beside the world's.
    auto n_of = [](world &w) { return w.tr.size(); };
    return {
        {"face `t.insert(hint, x)`, the hint's record erased since", true, true, true,
         [n_of](world &w, size_t i) {
             face_world f(w, n_of(w));
             auto hint = f.t.iterator_to(*f.recs[i]);
             f.t.erase(*f.recs[i]);
             rec *x = w.make(int(2 * i + 1));
             f.t.insert(hint, *x);
             std::vector<rec *> keep = without(f.recs, f.recs[i]);
             keep.push_back(x);
             finish("returns", f.intact(keep));
         }},
        {"face `t.push_back(x)`, x the last record, duplicates allowed", true, false, true,
         [n_of](world &w, size_t) {
             face_world f(w, n_of(w));
             f.t.push_back(*f.recs.back());
             finish("returns", f.intact(f.recs));
         }},
        {"face `t.push_front(x)`, x the first record, duplicates allowed", true, false, true,
         [n_of](world &w, size_t) {
             face_world f(w, n_of(w));
             f.t.push_front(*f.recs.front());
             finish("returns", f.intact(f.recs));
         }},
        {"face `t.insert(t.end(), x)`, x the last record, duplicates allowed", true, false, true,
         [n_of](world &w, size_t) {
             face_world f(w, n_of(w));
             f.t.insert(f.t.end(), *f.recs.back());
             finish("returns", f.intact(f.recs));
         }},
        {"face `face_tree m(std::move(t))`, t linking to another tree's sentinel", true, false,
         true,
         [n_of](world &w, size_t) {
             face_world f(w, n_of(w)), g(w, 1);
             damage(f.t, &g.t.c_read_root()->nil);
             face_tree m(std::move(f.t));
             finish("returns", ::intact(m.c_read_root(), f.recs));
         }},
        {"face `swap(t, u)`, t with a cycle", true, false, true,
         [n_of](world &w, size_t) {
             face_world f(w, n_of(w)), g(w, 3);
             damage(f.t, f.t.c_read_root()->root);
             swap(f.t, g.t);
             finish("returns", ::intact(g.t.c_read_root(), f.recs));
         }},
        {"face `std::vector<face_tree>` grown, one tree linking to another tree's sentinel",
         true, false, true,
         [n_of](world &w, size_t) {
             face_world f(w, n_of(w)), g(w, 1);
             std::vector<face_tree> trees;
             trees.push_back(std::move(f.t));
             damage(trees[0], &g.t.c_read_root()->nil);
             for (int k = 0; k < 4; ++k)
                 trees.emplace_back();
             finish("returns", ::intact(trees[0].c_read_root(), f.recs));
         }},
        {"face `t.build_sorted(...)`, one record listed twice", true, false, true,
         [n_of](world &w, size_t) {
             std::vector<rec *> recs;
             for (size_t k = 0; k < n_of(w); ++k)
                 recs.push_back(w.make(int(2 * k)));
             std::vector<std::reference_wrapper<rec>> run;
             for (rec *r : recs)
                 run.emplace_back(*r);
             run.insert(run.begin() + long(recs.size() / 2), *recs[recs.size() / 2]);
             face_tree t;
             t.build_sorted(run.begin(), run.end());
             finish("returns", ::intact(t.c_read_root(), recs));
         }},
        // The other tree's top record has no parent: O(1) cannot tell it
        // from a record in no tree.
        {"face `t.build_sorted(...)` of a record x linked in another tree u", true, true, false,
         [n_of](world &w, size_t i) {
             face_world u(w, n_of(w));
             std::vector<std::reference_wrapper<rec>> run{*u.recs[i]};
             face_tree t;
             t.build_sorted(run.begin(), run.end());
             finish("returns", u.intact(without(u.recs, u.recs[i])));
         }},
        {"face `t.erase(first, last)`, last before first", true, false, true,
         [n_of](world &w, size_t) {
             face_world f(w, n_of(w));
             f.t.erase(std::prev(f.t.end()), f.t.begin());
             // One record: the range is empty, and nothing is a misuse.
             finish("returns", f.intact(f.recs.size() == 1 ? f.recs : std::vector<rec *>{}));
         }},
    };
}

std::vector<scenario> scenarios()
{
    std::vector<scenario> all = {
        {"`delete(&t, x)`, x a record of another tree u", false, true, true,
         [](world &w, size_t i) {
             int r = kovra_redblack_delete(&w.t, &w.ur[i]->node);
             bool ok = intact(&w.t, w.tr);
             finish("returns " + std::to_string(r), intact(&w.u, w.ur) && ok);
         }},
        {"`find_next(&t, x)`, x a record of another tree u", false, true, true,
         [](world &w, size_t i) {
             node_t *n = kovra_redblack_find_next(&w.t, &w.ur[i]->node);
             finish(n ? "returns a record" : "returns NULL", intact(&w.t, w.tr));
         }},
        {"`find_prev(&t, x)`, x a record of another tree u", false, true, true,
         [](world &w, size_t i) {
             node_t *n = kovra_redblack_find_prev(&w.t, &w.ur[i]->node);
             finish(n ? "returns a record" : "returns NULL", intact(&w.t, w.tr));
         }},
        {"`add(&t, x)`, x linked in t, unique keys", false, true, true, readd_linked},
        {"`add(&t, x)`, x linked in t, duplicates allowed, distinct keys", true, true, true,
         readd_linked},
        // With equal keys the descent meets x only where x lies on its path.
        {"`add(&t, x)`, x linked in t, duplicates allowed, runs of 8 equal keys", true, true,
         false, readd_linked, keys::runs},
        {"`add(&t, x)`, x linked in t, duplicates allowed, one key throughout", true, true, false,
         readd_linked, keys::one},
        {"`add(&u, x)`, x linked in another tree t", false, true, false,
         [](world &w, size_t i) {
             int r = kovra_redblack_add(&w.u, &w.tr[i]->node, cmp_int);
             // x has moved to u; t should keep the others.
             bool ok = intact(&w.t, without(w.tr, w.tr[i]));
             std::vector<rec *> in_u = w.ur;
             in_u.push_back(w.tr[i]);
             finish("returns " + std::to_string(r), intact(&w.u, in_u) && ok);
         }},
        {"`node_init(&t, x)`, x linked in t", false, true, false,
         [](world &w, size_t i) {
             kovra_redblack_node_init(&w.t, &w.tr[i]->node);
             finish("returns", intact(&w.t, without(w.tr, w.tr[i])));
         }},
        {"`free(x)`, x linked in t, then t used", false, true, false,
         [](world &w, size_t i) {
             free(w.tr[i]);
             finish("returns", intact(&w.t, without(w.tr, w.tr[i])));
         }},
        {"a copy of t's root record used as a tree, keys inline", false, false, false, use_copy},
        {"a copy of t's root record used as a tree, keys behind a pointer word", false, false,
         false, use_copy, keys::distinct, layout::pointer},
        {"a copy of t's root record used as a tree, keys at offset 200", false, false, false,
         use_copy, keys::distinct, layout::inline_200},
        {"`add(&copy, x)`, copy a copy of t's root record, keys inline", false, false, false,
         add_to_copy},
        {"`add(&copy, x)`, copy a copy of t's root record, keys behind a pointer word", false,
         false, false, add_to_copy, keys::distinct, layout::pointer},
        {"`add(&copy, x)`, copy a copy of t's root record, keys at offset 200", false, false,
         false, add_to_copy, keys::distinct, layout::inline_200},
        {"stale records after release: `delete(&t, x)`, x kept from `kovra_redblack_free` of "
         "t, t re-initialised and refilled",
         false, true, true,
         [](world &w, size_t i) { delete_stale(w, i, true); }},
        {"stale records after `root_init` over the non-empty t: `delete(&t, x)`, x one of the "
         "forgotten records, t refilled",
         false, true, true,
         [](world &w, size_t i) { delete_stale(w, i, false); }},
        {"t used after `kovra_redblack_free` without `root_init`", false, false, false,
         [](world &w, size_t) {
             kovra_redblack_free(&w.t, release);
             // New records added as if t were empty.
             std::vector<rec *> fresh;
             say("phase add");
             for (size_t k = 0; k < w.tr.size(); ++k) {
                 fresh.push_back(w.make(int(2 * k + 1)));
                 kovra_redblack_add(&w.t, &fresh.back()->node, cmp_int);
             }
             finish("returns", intact(&w.t, fresh));
         }},
    };
    for (scenario &s : face_scenarios())
        all.push_back(std::move(s));
    return all;
}

} // namespace

int main(int argc, char **argv)
{
    bool quick = false;
    int jobs = 3;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--quick") == 0)
            quick = true;
        else if (strcmp(argv[i], "--jobs") == 0 && i + 1 < argc)
            jobs = atoi(argv[++i]);
        else {
            fprintf(stderr, "usage: misuse_table [--quick] [--jobs N]\n");
            return 2;
        }
    }
    std::vector<int> sizes;
    for (int n = 1; n <= 64; ++n)
        if (!quick || n <= 8 || n == 31 || n == 64)
            sizes.push_back(n);
    if (!quick)
        sizes.push_back(1000);

    const std::vector<scenario> all = scenarios();
    // outcomes[s][n] holds one outcome per trial.
    std::vector<std::map<int, std::vector<std::string>>> outcomes(all.size());
    runner run(jobs);
    for (size_t s = 0; s < all.size(); ++s)
        for (int n : sizes) {
            world w(n, all[s].dups, all[s].k, all[s].lay);
            std::vector<std::string> &slots = outcomes[s][n];
            slots.resize(all[s].per_record ? size_t(n) : 1);
            for (size_t i = 0; i < slots.size(); ++i)
                run.run(&slots[i], [&, i] { all[s].body(w, i); });
            run.wait_all(); // w lives until its trials are done
        }

    bool failed = false;
    // The file's own notes are one-line comments, which the manual page
    // that embeds the table leaves out.
    printf("<!-- SPDX-License-Identifier: MIT -->\n"
           "<!-- Generated by tests/misuse/misuse_table.cpp; do not edit.  To regenerate, from "
           "a plain RelWithDebInfo build: cmake -S . -B build -G Ninja "
           "-DCMAKE_BUILD_TYPE=RelWithDebInfo && cmake --build build --target misuse_table && "
           "build/tests/misuse/misuse_table > docs/misuse-table.md -->\n"
           "# What each misuse does\n\n"
           "Each trial is a child process: the misuse, then a caller's use of the tree (every "
           "key looked up, a walk, a forward pass, every record deleted).  The outcome names "
           "the first check, crash or hang and the phase it came in, or what the misuse call "
           "returned and whether the records came through.\n\n");
    printf("| misuse | trials | outcomes |\n|---|---:|---|\n");
    for (size_t s = 0; s < all.size(); ++s) {
        std::map<std::string, size_t> count;
        size_t trials = 0;
        for (auto &[n, slots] : outcomes[s])
            for (const std::string &o : slots) {
                ++count[o];
                ++trials;
                // A forward pass that never ends is the caller's loop on
                // links the misuse made: a failure only where the library
                // could have stopped the misuse itself.
                bool lost = o.find("lost") != std::string::npos || o == "stepping never ends";
                if (o.find("hang") != std::string::npos || (all[s].visible && lost)) {
                    failed = true;
                }
            }
        std::string cells;
        for (auto &[o, k] : count)
            cells += (cells.empty() ? "" : "; ") + std::to_string(k) + " " + o;
        printf("| %s | %zu | %s |\n", all[s].name.c_str(), trials, cells.c_str());
    }
    printf("\nSizes: %s records in each tree.  %s\n", quick ? "1-8, 31 and 64" : "1-64 and 1000",
#if defined(__SANITIZE_ADDRESS__)
           "Built with AddressSanitizer."
#else
           "Built without sanitizers."
#endif
    );
    return failed ? 1 : 0;
}
