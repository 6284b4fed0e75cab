/* SPDX-License-Identifier: MIT */
/* c_check_test.c - a failed check seen from a C program: a child process
 * disposes of a tree that still holds a record, and must end on SIGABRT
 * through the C library's assertion routine, whose diagnostic carries the
 * check's four values (function, the fixed source path, line, expression).
 * glibc and musl print them in their own formats; each is matched exactly.
 * Exits non-zero when the child survives, dies otherwise or prints
 * anything else. */
#define _POSIX_C_SOURCE 200809L
#include <kovra_redblack.h>

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#define CHECK_FUNCTION "kovra_redblack_root_delete"
#define CHECK_PATH "../../../../../../src/ui/lib/libkovra-redblack/redblack"
#define CHECK_LINE "151"
#define CHECK_EXPR "root->root == &root->nil"

#if defined(__GLIBC__)
/* "<program>: <file>:<line>: <function>: Assertion `<expression>' failed." */
#define EXPECTED CHECK_PATH ":" CHECK_LINE ": " CHECK_FUNCTION ": Assertion `" CHECK_EXPR "' failed.\n"
#else
/* musl: "Assertion failed: <expression> (<file>: <function>: <line>)" */
#define EXPECTED "Assertion failed: " CHECK_EXPR " (" CHECK_PATH ": " CHECK_FUNCTION ": " CHECK_LINE ")\n"
#endif

struct item {
    kovra_redblack_node_t node;
    int key;
};

static int cmp_int(const void *a, const void *b)
{
    int x = *(const int *)a, y = *(const int *)b;
    return (x > y) - (x < y);
}

static void violate(void)
{
    static kovra_redblack_root_t root;
    static struct item a = {.key = 7};
    kovra_redblack_root_init(&root, 0, 0, 0);
    kovra_redblack_add(&root, &a.node, cmp_int);
    kovra_redblack_root_delete(&root); /* not empty: the check fires */
}

/* The diagnostic is one whole line; an emulator may add lines of its own. */
static const char *find_line_ending_with(const char *text, const char *line_end)
{
    for (const char *at = strstr(text, line_end); at; at = strstr(at + 1, line_end)) {
        const char *start = at;
        while (start > text && start[-1] != '\n')
            start--;
        if (start == at || strncmp(at - 2, ": ", 2) == 0) /* after "<program>: " */
            return start;
    }
    return NULL;
}

int main(void)
{
    int fds[2];
    if (pipe(fds) != 0) {
        perror("pipe");
        return EXIT_FAILURE;
    }
    pid_t pid = fork();
    if (pid < 0) {
        perror("fork");
        return EXIT_FAILURE;
    }
    if (pid == 0) {
        dup2(fds[1], STDERR_FILENO);
        close(fds[0]);
        close(fds[1]);
        violate();
        _exit(0); /* the check did not end the process */
    }
    close(fds[1]);

    char text[1024];
    size_t len = 0;
    ssize_t got;
    while (len < sizeof text - 1 && (got = read(fds[0], text + len, sizeof text - 1 - len)) > 0)
        len += (size_t)got;
    text[len] = '\0';
    close(fds[0]);

    int status;
    if (waitpid(pid, &status, 0) != pid) {
        perror("waitpid");
        return EXIT_FAILURE;
    }
    int ok = 1;
    if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGABRT) {
        fprintf(stderr, "the child was not ended by SIGABRT (status %d)\n", status);
        ok = 0;
    }
    const char *line = find_line_ending_with(text, EXPECTED);
    if (!line) {
        fprintf(stderr, "diagnostic:\n  %s\nexpected a line ending with:\n  %s", text, EXPECTED);
        ok = 0;
    }
    if (!ok)
        return EXIT_FAILURE;
    printf("c check: ok: %.*s", (int)(strchr(line, '\n') + 1 - line), line);
    return EXIT_SUCCESS;
}
