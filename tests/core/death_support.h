/* SPDX-License-Identifier: MIT */
// death_support.h - the diagnostic that a failed check of the library
// prints, as a regular expression for the death tests.
#ifndef KOVRA_TESTS_DEATH_SUPPORT_H
#define KOVRA_TESTS_DEATH_SUPPORT_H

#include <string>

// The C library prints "<program>: <file>:<line>: <function>: Assertion
// `<expression>' failed." and aborts; every check of the library names the
// same fixed source path.
inline std::string check_message(const char *function, int line, const char *expression)
{
    const std::string text = std::string("../../../../../../src/ui/lib/libkovra-redblack/redblack:") +
                             std::to_string(line) + ": " + function + ": Assertion `" +
                             expression + "' failed.";
    std::string re;
    for (char c : text) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos)
            re += '\\';
        re += c;
    }
    return re;
}

#endif
