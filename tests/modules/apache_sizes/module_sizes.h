// SPDX-License-Identifier: Apache-2.0
/* The Apache module's functions that the size checks call (module_sizes.c). */
#ifndef GRELM_TEST_APACHE_MODULE_SIZES_H
#define GRELM_TEST_APACHE_MODULE_SIZES_H

#include <apr_pools.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The value of the groups variable for the null-ended `groups`. */
const char *grelm_test_escaped_groups(apr_pool_t *pool, char **groups);

/* The lines of `filename` as the module maps them: returns the number of
 * the last line; (*nul)[n], for n from 1 to that, tells whether the
 * directive that ends at line n holds a NUL byte. */
int grelm_test_nul_lines(apr_pool_t *pool, const char *filename, const unsigned char **nul);

#ifdef __cplusplus
}
#endif

#endif /* GRELM_TEST_APACHE_MODULE_SIZES_H */
