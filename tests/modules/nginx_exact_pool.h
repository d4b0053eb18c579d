// SPDX-License-Identifier: Apache-2.0
/*
 * Forced into the nginx module (-include) for the memory check of its
 * stage. A pool hands out pieces of its own blocks, so a byte written
 * past a piece lands in the block and no memory checker sees it. Here
 * every piece that the module takes from a pool, and every array that it
 * makes or grows, is an allocation of its own and of its exact size, still
 * freed with its pool: AddressSanitizer then sees the first byte past it.
 * An array grows by exactly one element on every push, so that an array
 * the module extends has no spare room either.
 */
#ifndef GRELM_NGINX_EXACT_POOL_H
#define GRELM_NGINX_EXACT_POOL_H

#include <ngx_config.h>
#include <ngx_core.h>

static ngx_inline void *
grelm_exact_pnalloc(ngx_pool_t *pool, size_t size)
{
    return ngx_pmemalign(pool, size, NGX_ALIGNMENT);
}

static ngx_inline void *
grelm_exact_pcalloc(ngx_pool_t *pool, size_t size)
{
    void  *p;

    p = grelm_exact_pnalloc(pool, size);
    if (p != NULL) {
        ngx_memzero(p, size);
    }

    return p;
}

static ngx_inline ngx_array_t *
grelm_exact_array_create(ngx_pool_t *pool, ngx_uint_t n, size_t size)
{
    ngx_array_t  *a;

    a = grelm_exact_pnalloc(pool, sizeof(ngx_array_t));
    if (a == NULL) {
        return NULL;
    }

    a->elts = grelm_exact_pnalloc(pool, n * size);
    if (a->elts == NULL) {
        return NULL;
    }

    a->nelts = 0;
    a->size = size;
    a->nalloc = n;
    a->pool = pool;

    return a;
}

static ngx_inline void *
grelm_exact_array_push(ngx_array_t *a)
{
    u_char  *elts;

    elts = grelm_exact_pnalloc(a->pool, (a->nelts + 1) * a->size);
    if (elts == NULL) {
        return NULL;
    }

    ngx_memcpy(elts, a->elts, a->nelts * a->size);
    a->elts = elts;
    a->nalloc = a->nelts + 1;

    return elts + a->nelts++ * a->size;
}

#define ngx_palloc(pool, size)  grelm_exact_pnalloc(pool, size)
#define ngx_pnalloc(pool, size)  grelm_exact_pnalloc(pool, size)
#define ngx_pcalloc(pool, size)  grelm_exact_pcalloc(pool, size)
#define ngx_array_create(pool, n, size)  grelm_exact_array_create(pool, n, size)
#define ngx_array_push(a)  grelm_exact_array_push(a)

#endif
