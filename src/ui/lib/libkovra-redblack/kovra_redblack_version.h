/* SPDX-License-Identifier: MIT */
/*
 * kovra_redblack_version.h - the build identity that libkovra-redblack
 * exports as data.
 *
 * The library carries two objects of type sw_version_t:
 *
 *   kovra_72af8a28_libkovra_redblack_sw_version
 *       this build's identity, filled in when the library is built;
 *   sw_version
 *       a record of the same type whose bytes are all zero at load.
 *
 * The library's code never reads or writes either object; they are there to
 * be looked at from outside, through these names or, for the two strings
 * that begin with "@(#)", by scanning the library file (what, strings,
 * grep -a).  sw_version is a second record of the same type under the
 * generic name, for tools outside the library that look a component's
 * identity up by that name; the library never fills it in, so it stays
 * zero, and this build's identity is always the record with the long name.
 *
 * The two marked strings read straight from the file, as what does:
 *
 *     $ grep -a -o '@(#)[ -~]*' libkovra-redblack.so.1
 *     @(#)LIBKOVRA-REDBLACK release 20260101.000000_builder.r42 built by builder on 2026-01-01 00:00:00 UTC
 *     @(#)buildhost.example.org:/home/me/kovra/build/src/ui/lib/libkovra-redblack
 *
 * (or strings libkovra-redblack.so.1 | grep '@(#)').  A program reads the
 * whole record through its exported name (see EXAMPLES in
 * kovra_redblack_version(3)).
 *
 * The build fills the record at configure time from the KOVRA_VERSION_*
 * cache settings (release type, numbers, build kind, user, host, directory,
 * component, revision, notice lines), whose defaults, the revision's
 * included, cmake/KovraVersionRecord.cmake describes.  The user is such a
 * setting, "builder" unless KOVRA_VERSION_BUILD_USER names another; no
 * build reads the account it runs under.  The time is
 * SOURCE_DATE_EPOCH when it is set, so two builds of one commit with the
 * same settings and build directory give identical bytes; without it the
 * record holds the time of the last configure.  A value too long for its
 * field is cut, with a configure warning.
 *
 * Every field is bytes or text; there are no pointers and no padding, so
 * the record is the same 1860 bytes on every platform.  Text fields hold
 * printable ASCII (banner also holds line feeds) and are closed by at least
 * one zero byte; the bytes after the text up to the end of the field are
 * zero.  The objects themselves start on a 4-byte boundary; the type has no
 * alignment requirement of its own.
 */
#ifndef KOVRA_REDBLACK_VERSION_H
#define KOVRA_REDBLACK_VERSION_H

#include <stddef.h>
#include <stdint.h>

/*
 * The release these headers belong to, for tests at compile time such as
 * this one for 21.4.0 or later:
 *
 *   #if KOVRA_REDBLACK_VERSION >= 21004000L
 *
 * KOVRA_REDBLACK_VERSION is major * 1000000 + minor * 1000 + patch, a long.
 * The CMake project, the pkg-config file, the CMake package and the
 * Debian package say the same release (the build checks), and the record
 * below carries the same major and minor numbers.  The library's SONAME stays libkovra-redblack.so.1: it changes
 * only with an incompatible interface, not with the release number.
 */
#define KOVRA_REDBLACK_VERSION_MAJOR 21
#define KOVRA_REDBLACK_VERSION_MINOR 4
#define KOVRA_REDBLACK_VERSION_PATCH 0
#define KOVRA_REDBLACK_VERSION \
    (KOVRA_REDBLACK_VERSION_MAJOR * 1000000L + KOVRA_REDBLACK_VERSION_MINOR * 1000L + \
     KOVRA_REDBLACK_VERSION_PATCH)

#ifdef __cplusplus
extern "C" {
#endif

typedef struct sw_version_t {
    char magic[4];            /* "@QVT", no closing zero                      */
    char release_type;        /* one ASCII letter; 'R' for a release build    */
    uint8_t major;            /* release major number                         */
    uint8_t minor[2];         /* release minor number, most significant first */
    uint8_t reserved[2];      /* zero                                         */
    char release[128];        /* YYYYMMDD.HHMMSS_<build_user>.r<revision>     */
    char build_kind[32];      /* e.g. "Development Image"                     */
    char build_user[16];      /* KOVRA_VERSION_BUILD_USER, default "builder"  */
    char build_time[32];      /* "YYYY-MM-DD HH:MM:SS UTC"                    */
    char what_release[260];   /* "@(#)<component> release <release> built by
                                 <build_user> on <build_time>"                */
    char banner[512];         /* "<component> release <release>\n"
                                 "Built by <build_user> on <build_time>\n"
                                 two notice lines, each ending in "\n"        */
    char what_location[516];  /* "@(#)<host's full name>:<build_dir>"         */
    char build_host[32];      /* first label of the host's full name          */
    char build_dir[256];      /* absolute directory of the library's objects  */
    char component[64];       /* "LIBKOVRA-REDBLACK"                          */
    uint8_t pad[2];           /* zero                                         */
} sw_version_t;

#if defined(__GNUC__) || defined(__clang__)
#define KOVRA_REDBLACK_VERSION_API __attribute__((visibility("default")))
#else
#define KOVRA_REDBLACK_VERSION_API
#endif

/* This build's identity. */
extern KOVRA_REDBLACK_VERSION_API sw_version_t kovra_72af8a28_libkovra_redblack_sw_version;
/* All zero at load; the library leaves it so. */
extern KOVRA_REDBLACK_VERSION_API sw_version_t sw_version;

/* The layout is a file format as much as a C type: pin the size and every
 * offset at compile time.  C99 has no static assertion, so there a
 * negative array size stands in for one. */
#if defined(__cplusplus) && __cplusplus >= 201103L
#define KOVRA_SW_VERSION_CHECK(name, cond) static_assert(cond, "sw_version_t: " #name)
#elif !defined(__cplusplus) && defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define KOVRA_SW_VERSION_CHECK(name, cond) _Static_assert(cond, "sw_version_t: " #name)
#else
#define KOVRA_SW_VERSION_CHECK(name, cond) \
    typedef char kovra_sw_version_check_##name[(cond) ? 1 : -1]
#endif

#define KOVRA_SW_VERSION_AT(field, offset) \
    KOVRA_SW_VERSION_CHECK(field, offsetof(sw_version_t, field) == (offset))

KOVRA_SW_VERSION_CHECK(size, sizeof(sw_version_t) == 1860);
KOVRA_SW_VERSION_AT(magic, 0);
KOVRA_SW_VERSION_AT(release_type, 4);
KOVRA_SW_VERSION_AT(major, 5);
KOVRA_SW_VERSION_AT(minor, 6);
KOVRA_SW_VERSION_AT(reserved, 8);
KOVRA_SW_VERSION_AT(release, 10);
KOVRA_SW_VERSION_AT(build_kind, 138);
KOVRA_SW_VERSION_AT(build_user, 170);
KOVRA_SW_VERSION_AT(build_time, 186);
KOVRA_SW_VERSION_AT(what_release, 218);
KOVRA_SW_VERSION_AT(banner, 478);
KOVRA_SW_VERSION_AT(what_location, 990);
KOVRA_SW_VERSION_AT(build_host, 1506);
KOVRA_SW_VERSION_AT(build_dir, 1538);
KOVRA_SW_VERSION_AT(component, 1794);
KOVRA_SW_VERSION_AT(pad, 1858);

#undef KOVRA_SW_VERSION_AT
#undef KOVRA_SW_VERSION_CHECK

#ifdef __cplusplus
}
#endif

#endif /* KOVRA_REDBLACK_VERSION_H */
