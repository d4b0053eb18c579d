/* SPDX-License-Identifier: Apache-2.0 */
/*
 * What a request keeps: the name a check verified, its run of the access
 * phase, and the library's answer, asked once per request and name.
 */

#include <ngx_config.h>
#include <ngx_core.h>
#include <ngx_http.h>

#include <grelm_entry.h>

#include "ngx_http_grelm_group.h"


static void ngx_http_grelm_group_cleanup(void *data);


/*
 * The request's context. An internal redirect clears module contexts, so
 * the one made for this request is found again through its pool cleanup,
 * which also frees the answer when the request ends.
 */
ngx_http_grelm_group_ctx_t *
ngx_http_grelm_group_get_ctx(ngx_http_request_t *r, ngx_uint_t create)
{
    ngx_pool_cleanup_t          *cln;
    ngx_http_grelm_group_ctx_t  *ctx;

    ctx = ngx_http_get_module_ctx(r, ngx_http_grelm_group_module);

    if (ctx != NULL) {
        return ctx;
    }

    for (cln = r->pool->cleanup; cln; cln = cln->next) {
        if (cln->handler == ngx_http_grelm_group_cleanup) {
            ctx = cln->data;
            ngx_http_set_ctx(r, ctx, ngx_http_grelm_group_module);
            return ctx;
        }
    }

    if (!create) {
        return NULL;
    }

    cln = ngx_pool_cleanup_add(r->pool, sizeof(ngx_http_grelm_group_ctx_t));
    if (cln == NULL) {
        return NULL;
    }

    ctx = cln->data;
    ngx_memzero(ctx, sizeof(ngx_http_grelm_group_ctx_t));
    cln->handler = ngx_http_grelm_group_cleanup;
    ngx_http_set_ctx(r, ctx, ngx_http_grelm_group_module);

    return ctx;
}


static void
ngx_http_grelm_group_cleanup(void *data)
{
    ngx_http_grelm_group_ctx_t  *ctx = data;

    grelm_entry_free_groups(ctx->groups);
}


/* What an earlier run of the access phase, in another location, left is
 * no verdict of this one. */
void
ngx_http_grelm_group_this_run(ngx_http_request_t *r,
    ngx_http_grelm_group_ctx_t *ctx)
{
    if (ctx->run != r->uri_changes) {
        ctx->run = r->uri_changes;
        ctx->admitted = 0;
        ctx->refusal = ngx_http_grelm_group_admitted;
        ctx->err = 0;
    }
}


/* The groups of ctx->user, asked once per request and name; r is the
 * main request, whose pool holds the context. */
char **
ngx_http_grelm_group_lookup(ngx_http_request_t *r,
    ngx_http_grelm_group_ctx_t *ctx)
{
    u_char  *name;

    if (ctx->have_answer
        && ctx->looked_up.len == ctx->user.len
        && ngx_memcmp(ctx->looked_up.data, ctx->user.data, ctx->user.len)
           == 0)
    {
        return ctx->groups;
    }

    name = ngx_pnalloc(r->pool, ctx->user.len + 1);
    if (name == NULL) {
        return NULL;
    }

    ngx_memcpy(name, ctx->user.data, ctx->user.len);
    name[ctx->user.len] = '\0';

    grelm_entry_free_groups(ctx->groups);

    ngx_set_errno(0);
    ctx->groups = grelm_entry_get_groups((const char *) name);
    ctx->why = (ctx->groups == NULL) ? ngx_errno : 0;
    ctx->looked_up.data = name;
    ctx->looked_up.len = ctx->user.len;
    ctx->have_answer = 1;

    return ctx->groups;
}


/* Whether the library could list the name at all: not empty, and no NUL,
 * comma or line feed, none of which a member name can hold. */
ngx_uint_t
ngx_http_grelm_group_listable(ngx_str_t *user)
{
    return user->len > 0
           && ngx_strlchr(user->data, user->data + user->len, '\0') == NULL
           && ngx_strlchr(user->data, user->data + user->len, ',') == NULL
           && ngx_strlchr(user->data, user->data + user->len, '\n') == NULL;
}
