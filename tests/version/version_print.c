/* SPDX-License-Identifier: MIT */
/* Prints the identity of the libkovra-redblack that the program has loaded:
 * the README's example, kept compiling as C99 and C11. */
#include <stdio.h>
#include <string.h>

#include "kovra_redblack_version.h"

int main(void)
{
    const sw_version_t *v = &kovra_72af8a28_libkovra_redblack_sw_version;
    printf("%.*s\n", (int)sizeof v->what_release, v->what_release);
    printf("%.*s", (int)sizeof v->banner, v->banner);
    printf("version %u.%u\n", (unsigned)v->major, (unsigned)(v->minor[0] << 8 | v->minor[1]));
    return memcmp(v->magic, "@QVT", 4) != 0;
}
