/* SPDX-License-Identifier: Apache-2.0 */
/*
 * The request's verdict: what the answer of an access check becomes where
 * grelm_group applies, from the groups the library lists for the name it
 * verified, and the status of each refusal.
 */

#include <ngx_config.h>
#include <ngx_core.h>
#include <ngx_http.h>

#include "ngx_http_grelm_group.h"


static ngx_http_grelm_group_verdict_e ngx_http_grelm_group_check(
    ngx_http_request_t *r, ngx_http_grelm_group_loc_conf_t *glcf,
    ngx_http_grelm_group_ctx_t *ctx, ngx_err_t *err);
static ngx_http_grelm_group_verdict_e ngx_http_grelm_group_unlisted(
    ngx_err_t why);
static ngx_int_t ngx_http_grelm_group_status(
    ngx_http_grelm_group_verdict_e verdict);


/*
 * Called in the place of an access check that verifies users, with its
 * answer rc and, when that is NGX_OK, the name it verified. Where
 * grelm_group applies, the group check decides what the answer becomes;
 * under "satisfy any" the line of a refusal waits for the last handler,
 * since a later check may still let the request in.
 */
ngx_int_t
ngx_http_grelm_group_vouch(ngx_http_request_t *r, ngx_int_t rc,
    ngx_str_t *user)
{
    ngx_err_t                         err;
    ngx_int_t                         status;
    ngx_http_core_loc_conf_t         *clcf;
    ngx_http_grelm_group_ctx_t       *ctx;
    ngx_http_grelm_group_loc_conf_t  *glcf;
    ngx_http_grelm_group_verdict_e    verdict;

    glcf = ngx_http_get_module_loc_conf(r, ngx_http_grelm_group_module);

    if (rc != NGX_OK) {
        return rc;
    }

    ctx = ngx_http_grelm_group_get_ctx(r, 1);
    if (ctx == NULL) {
        return NGX_HTTP_INTERNAL_SERVER_ERROR;
    }

    ngx_http_grelm_group_this_run(r, ctx);
    ctx->user = *user;
    ctx->admitted = 0;
    ctx->refusal = ngx_http_grelm_group_admitted;

    if (glcf->groups == NULL) {
        return NGX_OK;
    }

    err = 0;
    verdict = ngx_http_grelm_group_check(r, glcf, ctx, &err);

    if (verdict == ngx_http_grelm_group_admitted) {
        ctx->admitted = 1;
        return NGX_OK;
    }

    clcf = ngx_http_get_module_loc_conf(r, ngx_http_core_module);
    status = ngx_http_grelm_group_status(verdict);

    /* Only a 403 is one refusal among others under "satisfy any"; any
     * other status ends the request at once. */
    if (clcf->satisfy == NGX_HTTP_SATISFY_ALL
        || status != NGX_HTTP_FORBIDDEN)
    {
        ngx_http_grelm_group_log_refusal(r, glcf, verdict, &ctx->user, err);

    } else {
        ctx->refusal = verdict;
        ctx->err = err;
    }

    return status;
}


/*
 * The answer rc of an access check that names no user the group check can
 * use (another module's, or auth_request's where grelm_group_user names
 * no sign-on user). Under "satisfy all" its approval is one condition
 * more; under "satisfy any" it would let the request in past the group
 * check, so where grelm_group applies it counts as a refusal, whose line
 * the last handler writes if nothing else lets the request in.
 */
ngx_int_t
ngx_http_grelm_group_nameless_approval(ngx_http_request_t *r, ngx_int_t rc)
{
    ngx_http_core_loc_conf_t         *clcf;
    ngx_http_grelm_group_ctx_t       *ctx;
    ngx_http_grelm_group_loc_conf_t  *glcf;

    if (rc != NGX_OK) {
        return rc;
    }

    glcf = ngx_http_get_module_loc_conf(r, ngx_http_grelm_group_module);
    clcf = ngx_http_get_module_loc_conf(r, ngx_http_core_module);

    if (glcf->groups == NULL || clcf->satisfy == NGX_HTTP_SATISFY_ALL) {
        return rc;
    }

    ctx = ngx_http_grelm_group_get_ctx(r, 1);
    if (ctx == NULL) {
        return NGX_HTTP_INTERNAL_SERVER_ERROR;
    }

    ngx_http_grelm_group_this_run(r, ctx);
    ctx->refusal = ngx_http_grelm_group_nameless;
    ctx->err = 0;

    return NGX_HTTP_FORBIDDEN;
}


/* Whether the library puts ctx->user in one of the location's groups, and
 * if not, why not (with the file's error in *err). */
static ngx_http_grelm_group_verdict_e
ngx_http_grelm_group_check(ngx_http_request_t *r,
    ngx_http_grelm_group_loc_conf_t *glcf, ngx_http_grelm_group_ctx_t *ctx,
    ngx_err_t *err)
{
    char        **g;
    size_t        len;
    ngx_str_t    *want;
    ngx_uint_t    i;

    if (!ngx_http_grelm_group_listable(&ctx->user)) {
        return ngx_http_grelm_group_never_member;
    }

    g = ngx_http_grelm_group_lookup(r, ctx);

    if (g == NULL) {
        *err = ctx->why;
        return ngx_http_grelm_group_unlisted(ctx->why);
    }

    want = glcf->groups->elts;

    for ( /* void */ ; *g; g++) {
        len = ngx_strlen(*g);

        for (i = 0; i < glcf->groups->nelts; i++) {
            if (len == want[i].len && ngx_memcmp(*g, want[i].data, len) == 0)
            {
                return ngx_http_grelm_group_admitted;
            }
        }
    }

    return ngx_http_grelm_group_not_member;
}


/*
 * Why the library listed no group, from the errno it leaves beside its
 * NULL: only 0 means that the file, read whole, lists the user nowhere.
 * Every other value means that it could not tell, and is never taken
 * for "not a member"; the file is not opened again to guess.
 */
static ngx_http_grelm_group_verdict_e
ngx_http_grelm_group_unlisted(ngx_err_t why)
{
    switch (why) {
    case 0:
        return ngx_http_grelm_group_not_member;
    case NGX_EINVAL:
        return ngx_http_grelm_group_not_a_file;
    case ERANGE:
        return ngx_http_grelm_group_too_many_lines;
    case NGX_ENOMEM:
        return ngx_http_grelm_group_no_memory;
    case ESTALE:
        return ngx_http_grelm_group_always_changed;
    default:  /* open(), fstat() or read(), EISDIR for a directory */
        return ngx_http_grelm_group_unreadable;
    }
}


/*
 * The status of a refusal: 403 where the file says no, or cannot be read
 * as it stands (missing, unreadable, not a regular file), as auth_basic
 * answers for a user it does not list; 500 where memory ran out; 503 where
 * the file changed at every reading, which a later request may find
 * still.
 */
static ngx_int_t
ngx_http_grelm_group_status(ngx_http_grelm_group_verdict_e verdict)
{
    switch (verdict) {
    case ngx_http_grelm_group_no_memory:
        return NGX_HTTP_INTERNAL_SERVER_ERROR;
    case ngx_http_grelm_group_always_changed:
        return NGX_HTTP_SERVICE_UNAVAILABLE;
    default:
        return NGX_HTTP_FORBIDDEN;
    }
}
