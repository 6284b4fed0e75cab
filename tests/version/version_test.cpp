// SPDX-License-Identifier: MIT
// The exported version records, read back from the loaded library.
//
// The records are looked up with dlsym in the library itself rather than
// named here: a reference from this executable would make the linker copy
// the objects into it, and the tests would read the copy.  The checks of
// layout and consistency rebuild every composed field from the other fields
// of the same record, so they hold for any settings the build was given;
// only DefaultSettings knows this build's defaults (stages that configure
// other settings leave it out).
#include "kovra_redblack.h"
#include "kovra_redblack_version.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr const char *kRecordName = "kovra_72af8a28_libkovra_redblack_sw_version";
constexpr const char *kZeroName = "sw_version";

// One exported object as the dynamic linker sees it.
struct Exported {
    const unsigned char *bytes = nullptr;
    const ElfW(Sym) *sym = nullptr;
    std::string file;   // the library file that defines it
};

Exported lookup(const char *name)
{
    Exported out;
    void *lib = dlopen("libkovra-redblack.so.1", RTLD_NOW | RTLD_NOLOAD);
    if (lib == nullptr)
        return out;
    void *addr = dlsym(lib, name);
    Dl_info info{};
    void *sym = nullptr;
    if (addr != nullptr && dladdr1(addr, &info, &sym, RTLD_DL_SYMENT) != 0) {
        out.bytes = static_cast<const unsigned char *>(addr);
        out.sym = static_cast<const ElfW(Sym) *>(sym);
        out.file = info.dli_fname;
    }
    dlclose(lib);
    return out;
}

const sw_version_t &record()
{
    static const Exported e = lookup(kRecordName);
    return *reinterpret_cast<const sw_version_t *>(e.bytes);
}

// A field's text: the bytes before its first zero.  The caller has checked
// (FieldsAreClosedAndZeroFilled) that every field has one.
template <std::size_t N>
std::string text(const char (&field)[N])
{
    return std::string(field, strnlen(field, N));
}

std::vector<char> read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string hex(const unsigned char *p, std::size_t n)
{
    std::string s;
    char buf[4];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02x ", p[i]);
        s += buf;
    }
    return s;
}

class VersionRecord : public ::testing::Test {
protected:
    void SetUp() override
    {
        rec = lookup(kRecordName);
        zero = lookup(kZeroName);
        ASSERT_NE(rec.bytes, nullptr) << kRecordName << " not found in libkovra-redblack.so.1";
        ASSERT_NE(zero.bytes, nullptr) << kZeroName << " not found in libkovra-redblack.so.1";
    }
    Exported rec, zero;
};

TEST_F(VersionRecord, HeaderBytes)
{
    const unsigned char want[10] = {'@', 'Q', 'V', 'T', 0x52, 0x15, 0x00, 0x04, 0x00, 0x00};
    EXPECT_EQ(hex(rec.bytes, 10), hex(want, 10));
    // release is the first text: eight digits of date start at offset 10.
    EXPECT_EQ(offsetof(sw_version_t, release), 10u);
    EXPECT_TRUE(std::regex_match(std::string(reinterpret_cast<const char *>(rec.bytes) + 10, 9),
                                 std::regex("[0-9]{8}\\.")));
    EXPECT_EQ(rec.bytes[1858], 0);
    EXPECT_EQ(rec.bytes[1859], 0);
}

TEST_F(VersionRecord, FieldsAreClosedAndZeroFilled)
{
    struct Field {
        const char *name;
        std::size_t offset, width;
        bool line_feeds;
    };
    const Field fields[] = {
        {"release", 10, 128, false},       {"build_kind", 138, 32, false},
        {"build_user", 170, 16, false},    {"build_time", 186, 32, false},
        {"what_release", 218, 260, false}, {"banner", 478, 512, true},
        {"what_location", 990, 516, false}, {"build_host", 1506, 32, false},
        {"build_dir", 1538, 256, false},   {"component", 1794, 64, false},
    };
    std::size_t next = 10;
    for (const Field &f : fields) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(f.offset, next) << "fields must tile the record";
        next = f.offset + f.width;
        const unsigned char *p = rec.bytes + f.offset;
        std::size_t len = 0;
        while (len < f.width && p[len] != 0) {
            const unsigned char c = p[len];
            EXPECT_TRUE((c >= 0x20 && c <= 0x7e) || (f.line_feeds && c == '\n'))
                << "byte " << len << " is 0x" << std::hex << int(c);
            ++len;
        }
        ASSERT_LT(len, f.width) << "no closing zero byte";
        for (std::size_t i = len; i < f.width; ++i)
            EXPECT_EQ(p[i], 0) << "non-zero byte " << i << " after the text";
    }
    EXPECT_EQ(next, 1858u);
}

TEST_F(VersionRecord, ComposedFieldsAgreeWithTheirParts)
{
    const sw_version_t &r = record();
    const std::string component = text(r.component), release = text(r.release),
                      user = text(r.build_user), time = text(r.build_time);

    // release: YYYYMMDD.HHMMSS_<user>.r<revision>; build_time: the same instant.
    std::smatch m;
    ASSERT_TRUE(std::regex_match(release, m, std::regex("([0-9]{8})\\.([0-9]{6})_(.*)\\.r([0-9]+)")))
        << release;
    EXPECT_EQ(m[3].str(), user);
    const std::string d = m[1].str(), t = m[2].str();
    EXPECT_EQ(time, d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2) + " " + t.substr(0, 2) +
                        ":" + t.substr(2, 2) + ":" + t.substr(4, 2) + " UTC");

    EXPECT_EQ(text(r.what_release),
              "@(#)" + component + " release " + release + " built by " + user + " on " + time);

    // banner: four lines, each ending in a line feed; the first two made of
    // the fields, the last two the maker's notice lines.
    const std::string banner = text(r.banner);
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t lf; (lf = banner.find('\n', start)) != std::string::npos; start = lf + 1)
        lines.push_back(banner.substr(start, lf - start));
    EXPECT_EQ(start, banner.size()) << "banner does not end in a line feed";
    ASSERT_EQ(lines.size(), 4u) << banner;
    EXPECT_EQ(lines[0], component + " release " + release);
    EXPECT_EQ(lines[1], "Built by " + user + " on " + time);
    EXPECT_FALSE(lines[2].empty());
    EXPECT_FALSE(lines[3].empty());

    // what_location: marker, full host name, ":", build_dir.
    const std::string where = text(r.what_location);
    ASSERT_EQ(where.compare(0, 4, "@(#)"), 0) << where;
    const std::size_t colon = where.find(':');
    ASSERT_NE(colon, std::string::npos) << where;
    const std::string fqdn = where.substr(4, colon - 4);
    EXPECT_EQ(text(r.build_host), fqdn.substr(0, fqdn.find('.')));
    EXPECT_EQ(text(r.build_dir), where.substr(colon + 1));
    EXPECT_EQ(text(r.build_dir).compare(0, 1, "/"), 0) << "build_dir is not absolute";
}

TEST_F(VersionRecord, DefaultSettings)
{
    const sw_version_t &r = record();
    EXPECT_EQ(text(r.component), "LIBKOVRA-REDBLACK");
    EXPECT_EQ(text(r.build_kind), "Development Image");
    EXPECT_EQ(text(r.build_user), "builder");
    // The build made the library in the directory that the record names.
    char lib[PATH_MAX], dir[PATH_MAX];
    ASSERT_NE(realpath(rec.file.c_str(), lib), nullptr) << rec.file;
    ASSERT_NE(realpath(text(r.build_dir).c_str(), dir), nullptr) << text(r.build_dir);
    std::string lib_dir = lib;
    lib_dir.erase(lib_dir.rfind('/'));
    EXPECT_EQ(dir, lib_dir);
}

// The header's release macros and the record of the loaded library name one
// release, whatever the other settings of the build.
TEST_F(VersionRecord, ReleaseMacrosAgreeWithTheRecord)
{
    const sw_version_t &r = record();
    EXPECT_EQ(r.major, KOVRA_REDBLACK_VERSION_MAJOR);
    EXPECT_EQ(r.minor[0] << 8 | r.minor[1], KOVRA_REDBLACK_VERSION_MINOR);
    static_assert(KOVRA_REDBLACK_VERSION ==
                  KOVRA_REDBLACK_VERSION_MAJOR * 1000000L + KOVRA_REDBLACK_VERSION_MINOR * 1000L +
                      KOVRA_REDBLACK_VERSION_PATCH);
    static_assert(KOVRA_REDBLACK_VERSION_MINOR < 1000 && KOVRA_REDBLACK_VERSION_PATCH < 1000,
                  "KOVRA_REDBLACK_VERSION has three digits for the minor and the patch number");
}

TEST_F(VersionRecord, DynamicSymbolsAreExportedObjects)
{
    const std::vector<char> file = read_file(rec.file);
    ASSERT_GE(file.size(), sizeof(ElfW(Ehdr)));
    const auto *eh = reinterpret_cast<const ElfW(Ehdr) *>(file.data());
    ASSERT_EQ(std::memcmp(eh->e_ident, ELFMAG, SELFMAG), 0);
    ASSERT_LE(eh->e_shoff + std::size_t(eh->e_shnum) * sizeof(ElfW(Shdr)), file.size());
    const auto *sh = reinterpret_cast<const ElfW(Shdr) *>(file.data() + eh->e_shoff);

    struct Want {
        const Exported &e;
        const char *name;
        ElfW(Word) section_type;   // initialised data or zero-filled data
    };
    for (const Want &w : {Want{rec, kRecordName, SHT_PROGBITS}, Want{zero, kZeroName, SHT_NOBITS}}) {
        SCOPED_TRACE(w.name);
        ASSERT_NE(w.e.sym, nullptr);
        EXPECT_EQ(w.e.sym->st_size, 1860u);
        EXPECT_EQ(ELF64_ST_TYPE(w.e.sym->st_info), STT_OBJECT);
        EXPECT_EQ(ELF64_ST_BIND(w.e.sym->st_info), STB_GLOBAL);
        EXPECT_EQ(ELF64_ST_VISIBILITY(w.e.sym->st_other), STV_DEFAULT);
        EXPECT_EQ(w.e.sym->st_value % 4, 0u);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(w.e.bytes) % 4, 0u);
        ASSERT_GT(w.e.sym->st_shndx, SHN_UNDEF);
        ASSERT_LT(w.e.sym->st_shndx, eh->e_shnum);
        const ElfW(Shdr) &s = sh[w.e.sym->st_shndx];
        EXPECT_EQ(s.sh_type, w.section_type);
        EXPECT_EQ(s.sh_flags & (SHF_ALLOC | SHF_WRITE), ElfW(Xword)(SHF_ALLOC | SHF_WRITE))
            << "not in writable data";
    }
}

TEST_F(VersionRecord, LibraryFileShowsBothMarkedStrings)
{
    // What the what utility and grep -a '@(#)' find: every "@(#)" in the
    // file, up to the next zero byte.
    const std::vector<char> file = read_file(rec.file);
    ASSERT_FALSE(file.empty()) << rec.file;
    const std::string bytes(file.begin(), file.end());
    std::set<std::string> found;
    for (std::size_t at = bytes.find("@(#)"); at != std::string::npos; at = bytes.find("@(#)", at + 4))
        found.insert(bytes.substr(at, bytes.find('\0', at) - at));
    const sw_version_t &r = record();
    EXPECT_EQ(found, (std::set<std::string>{text(r.what_release), text(r.what_location)}));
}

// Test tree: records with an inline int key.
struct Item {
    kovra_redblack_node_t node;
    int key;
};

int compare_int(const void *a, const void *b)
{
    const int x = *static_cast<const int *>(a), y = *static_cast<const int *>(b);
    return (x > y) - (x < y);
}

int count_node(kovra_redblack_node_t *, void *arg)
{
    ++*static_cast<int *>(arg);
    return 0;
}

void dump_node(void *ctx, kovra_redblack_node_t *, int)
{
    ++*static_cast<int *>(ctx);
}

void release_node(kovra_redblack_node_t *) {}

TEST_F(VersionRecord, LibraryNeverTouchesEitherRecord)
{
    const std::vector<unsigned char> zeros(1860, 0);
    EXPECT_EQ(std::memcmp(zero.bytes, zeros.data(), 1860), 0) << "sw_version not zero at load";
    const std::vector<unsigned char> before(rec.bytes, rec.bytes + 1860);

    // Every family of calls, on a heap root and on caller storage.
    kovra_redblack_set_allocator(nullptr, nullptr);
    kovra_redblack_root_t *heap = kovra_redblack_root_init(nullptr, 0, 0, 1);
    kovra_redblack_root_t local;
    kovra_redblack_root_init(&local, 0, 0, 0);
    std::vector<Item> items(200), more(200);
    for (int i = 0; i < 200; ++i) {
        items[i].key = (i * 37) % 200;
        more[i].key = i / 3;
        kovra_redblack_add(&local, &items[i].node, compare_int);
        kovra_redblack_add(heap, &more[i].node, compare_int);
    }
    int calls = 0;
    kovra_redblack_walk(&local, count_node, &calls);
    kovra_redblack_walk_backwards(heap, count_node, &calls);
    kovra_redblack_dump(&calls, &local, dump_node, 0);
    EXPECT_EQ(calls, 600);
    for (int k = -1; k <= 201; k += 7) {
        kovra_redblack_get(&local, &k, compare_int);
        kovra_redblack_get_leq(&local, &k, compare_int);
        kovra_redblack_getnext(&local, &k, 0, compare_int);
        kovra_redblack_getnext(heap, &k, 1, compare_int);
    }
    for (kovra_redblack_node_t *n = kovra_redblack_find_next(&local, nullptr); n != nullptr;
         n = kovra_redblack_find_next(&local, n))
        EXPECT_EQ(kovra_redblack_node_in_tree(&local, n), 1);
    for (kovra_redblack_node_t *n = kovra_redblack_find_prev(heap, nullptr); n != nullptr;
         n = kovra_redblack_find_prev(heap, n))
        ;
    for (Item &it : more)
        EXPECT_EQ(kovra_redblack_delete(heap, &it.node), 1);
    kovra_redblack_root_delete(heap);
    kovra_redblack_free(&local, release_node);

    EXPECT_EQ(std::memcmp(zero.bytes, zeros.data(), 1860), 0) << "sw_version changed by the library";
    EXPECT_EQ(std::memcmp(rec.bytes, before.data(), 1860), 0) << "record changed by the library";
}

} // namespace
