// SPDX-License-Identifier: Apache-2.0
/*
 * Forced into the Apache module's source for the size checks (-include).
 * A pool hands out pieces of its own blocks, so a byte written past a
 * piece lands in the block and no memory checker sees it. Here every
 * piece that the module takes with apr_palloc() or apr_pcalloc() is an
 * allocation of its own and of its exact size, still freed with its pool:
 * AddressSanitizer then sees the first byte past it.
 */
#ifndef GRELM_APACHE_EXACT_POOL_H
#define GRELM_APACHE_EXACT_POOL_H

#include <apr_pools.h>
#include <stdlib.h>
#include <string.h>

static apr_status_t grelm_exact_free(void *piece)
{
    free(piece);
    return APR_SUCCESS;
}

/* A piece of no bytes is the end of a one-byte allocation, since the
 * memory checker gives malloc(0) a byte that it does not watch. */
static void *grelm_exact_palloc(apr_pool_t *pool, apr_size_t size)
{
    char *piece = malloc(size > 0 ? size : 1);

    if (piece == NULL) {
        return NULL;
    }
    apr_pool_cleanup_register(pool, piece, grelm_exact_free, apr_pool_cleanup_null);
    return size > 0 ? piece : piece + 1;
}

static void *grelm_exact_pcalloc(apr_pool_t *pool, apr_size_t size)
{
    void *piece = grelm_exact_palloc(pool, size);

    if (piece != NULL) {
        memset(piece, 0, size);
    }
    return piece;
}

#undef apr_palloc
#undef apr_pcalloc
#define apr_palloc(pool, size) grelm_exact_palloc(pool, size)
#define apr_pcalloc(pool, size) grelm_exact_pcalloc(pool, size)

#endif /* GRELM_APACHE_EXACT_POOL_H */
