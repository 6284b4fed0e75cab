// SPDX-License-Identifier: MIT
// cxx_support.h - what the C++ face's test programs share: a CHECK that
// counts failures and says where the running random case stands, and a
// death test that runs a function in a child process.
#ifndef KOVRA_TESTS_CXX_SUPPORT_H
#define KOVRA_TESTS_CXX_SUPPORT_H

#include <cstdio>
#include <cstdlib>
#include <string>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace cxx_support {

inline int failures = 0;
inline std::string where; // seed and step of the running random case

// How a function run in a child process ended: by SIGABRT or not, its
// wait status, and everything it wrote to stderr.
struct ending {
    bool aborted;
    int status;
    std::string said;
};

template <class F> ending run_to_end(F fn)
{
    int out[2];
    if (pipe(out) != 0)
        return {false, -1, "pipe failed"};
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 2);
        close(out[0]);
        fn();
        _exit(0);
    }
    close(out[1]);
    std::string said;
    char buf[512];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;)
        said.append(buf, std::size_t(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT, status, said};
}

// Runs fn in a child process: does it end by SIGABRT with `expect` on
// stderr?  Says what it saw when not.
template <class F> bool dies_saying(F fn, const char *expect)
{
    const ending e = run_to_end(fn);
    bool ok = e.aborted && e.said.find(expect) != std::string::npos;
    if (!ok)
        std::fprintf(stderr, "expected death saying \"%s\"; status %d, stderr: %s\n", expect,
                     e.status, e.said.c_str());
    return ok;
}

// The exit status of a test program, after its summary line.
inline int finish(const char *name)
{
    if (failures)
        std::fprintf(stderr, "%d check(s) failed\n", failures);
    else
        std::printf("%s: all checks passed\n", name);
    return failures ? 1 : 0;
}

} // namespace cxx_support

#define CHECK(cond)                                                                                \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "%s:%d: CHECK(%s) failed %s\n", __FILE__, __LINE__, #cond,        \
                         cxx_support::where.c_str());                                              \
            if (++cxx_support::failures > 20)                                                      \
                std::exit(1);                                                                      \
        }                                                                                          \
    } while (0)

#endif
