/* SPDX-License-Identifier: Apache-2.0 */
/*
 * The Apache module's source, built with apache_exact_pool.h forced in,
 * and two of its own functions made callable: the variable's escaping and
 * the map of the configuration lines that hold a NUL byte. The rest of
 * the module is built too but never called; server_stubs.c stands in for
 * what only the server defines.
 */
#include "mod_authz_grelm_group.c"

#include "module_sizes.h"

const char *grelm_test_escaped_groups(apr_pool_t *pool, char **groups)
{
    return grelm_escaped_groups(pool, groups);
}

int grelm_test_nul_lines(apr_pool_t *pool, const char *filename, const unsigned char **nul)
{
    cmd_parms cmd;
    const grelm_nul_lines *lines;

    memset(&cmd, 0, sizeof(cmd));
    cmd.pool = pool;
    cmd.temp_pool = pool;
    lines = grelm_read_nul_lines(&cmd, filename);
    *nul = lines->nul;
    return lines->lines;
}
