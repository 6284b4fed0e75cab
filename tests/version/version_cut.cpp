// SPDX-License-Identifier: MIT
// version_cut.cpp - checks a version record generated from over-long
// settings (version_cut.cmake gives them): every field that a setting
// fills is cut to exactly its width less one, keeps its closing zero and
// zero fill, and holds printable ASCII only (a DEL byte became "?").
// Linked with the generated unit itself, so it reads this record.
#include "kovra_redblack_version.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

int faults = 0;

void fault(const std::string &field, const std::string &what)
{
    std::printf("%s: %s\n", field.c_str(), what.c_str());
    ++faults;
}

// The field's bytes up to its first zero; checks closing zero, zero fill
// and printable bytes (line feeds only where allowed).
template <std::size_t N>
std::string field_text(const char *name, const char (&field)[N], bool line_feeds = false)
{
    std::size_t len = strnlen(field, N);
    if (len == N) {
        fault(name, "no closing zero byte");
        return std::string(field, N);
    }
    for (std::size_t i = len; i < N; ++i)
        if (field[i] != 0)
            fault(name, "non-zero byte " + std::to_string(i) + " after the text");
    for (std::size_t i = 0; i < len; ++i) {
        unsigned char c = static_cast<unsigned char>(field[i]);
        if (!((c >= 0x20 && c <= 0x7e) || (line_feeds && c == '\n')))
            fault(name, "byte " + std::to_string(i) + " is " + std::to_string(c));
    }
    return std::string(field, len);
}

void expect(const char *name, const std::string &got, const std::string &want)
{
    if (got != want)
        fault(name, "length " + std::to_string(got.size()) + " \"" + got + "\", want length " +
                        std::to_string(want.size()) + " \"" + want + "\"");
}

} // namespace

int main()
{
    const sw_version_t &r = kovra_72af8a28_libkovra_redblack_sw_version;
    const std::string user(15, 'u'), component(63, 'C'), host(31, 'h');
    const std::string fqdn = host + "." + std::string(223, 'd'); // 255
    const std::string dir = "/" + std::string(254, 'p');          // 255
    const std::string time = "2023-11-14 22:13:20 UTC";
    const std::string release = "20231114.221320_" + user + ".r123456789012345678";

    expect("build_kind", field_text("build_kind", r.build_kind), "Kind?" + std::string(26, 'k'));
    expect("build_user", field_text("build_user", r.build_user), user);
    expect("build_host", field_text("build_host", r.build_host), host);
    expect("build_dir", field_text("build_dir", r.build_dir), dir);
    expect("component", field_text("component", r.component), component);
    expect("build_time", field_text("build_time", r.build_time), time);
    expect("release", field_text("release", r.release), release);
    expect("what_release", field_text("what_release", r.what_release),
           "@(#)" + component + " release " + release + " built by " + user + " on " + time);
    expect("what_location", field_text("what_location", r.what_location),
           "@(#)" + fqdn + ":" + dir);

    // banner: the two made lines, then the notice lines sharing the rest of
    // its 511 characters, half each, every line ending in a line feed.
    const std::string lines = component + " release " + release + "\nBuilt by " + user + " on " +
                              time + "\n";
    const std::size_t room = 511 - lines.size() - 2, rights = room / 2;
    expect("banner", field_text("banner", r.banner, true),
           lines + std::string(room - rights, 'n') + "\n" + std::string(rights, 'r') + "\n");

    if (faults == 0)
        std::printf("every field cut to its width less one, closed and printable\n");
    return faults == 0 ? 0 : 1;
}
