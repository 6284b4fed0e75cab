/* SPDX-License-Identifier: MIT */
/* Prints the identity of the libkovra-redblack that the program has loaded:
 * the README's example, kept compiling as C99 and C11. */
#include <stdio.h>
#include <string.h>

#include "kovra_redblack_version.h"

/* The release number works in #if, as a C99 program would use it. */
#if !defined(KOVRA_REDBLACK_VERSION) || KOVRA_REDBLACK_VERSION < 21004000L
#error "kovra_redblack_version.h gives no KOVRA_REDBLACK_VERSION of 21.4.0 or later"
#endif

int main(void)
{
    const sw_version_t *v = &kovra_72af8a28_libkovra_redblack_sw_version;
    printf("%.*s\n", (int)sizeof v->what_release, v->what_release);
    printf("%.*s", (int)sizeof v->banner, v->banner);
    printf("version %u.%u\n", (unsigned)v->major, (unsigned)(v->minor[0] << 8 | v->minor[1]));
    return memcmp(v->magic, "@QVT", 4) != 0;
}
