/* SPDX-License-Identifier: Apache-2.0 */
/*
 * $grelm_groups, for the application behind nginx: the groups of the user
 * that a check of this request verified, from the same lookup as the
 * verdict's.
 */

#include <ngx_config.h>
#include <ngx_core.h>
#include <ngx_http.h>

#include "ngx_http_grelm_group.h"


static ngx_int_t ngx_http_grelm_group_variable(ngx_http_request_t *r,
    ngx_http_variable_value_t *v, uintptr_t data);


static ngx_str_t  ngx_http_grelm_group_variable_name =
    ngx_string("grelm_groups");


ngx_int_t
ngx_http_grelm_group_add_variables(ngx_conf_t *cf)
{
    ngx_http_variable_t  *var;

    var = ngx_http_add_variable(cf, &ngx_http_grelm_group_variable_name,
                                NGX_HTTP_VAR_NOCACHEABLE);
    if (var == NULL) {
        return NGX_ERROR;
    }

    var->get_handler = ngx_http_grelm_group_variable;

    return NGX_OK;
}


/*
 * $grelm_groups: the groups of the user that a check of this request
 * verified, in the library's order, separated by ":", which no group name
 * can hold (a name ends at its line's first colon). Control bytes, bytes
 * past ASCII and "%" are percent-encoded, so a name from a file saved with
 * carriage returns can never end a header line. Not found where nothing
 * verified a user, or the library lists none for it.
 */
static ngx_int_t
ngx_http_grelm_group_variable(ngx_http_request_t *r,
    ngx_http_variable_value_t *v, uintptr_t data)
{
    char                        **g, **groups;
    u_char                       *p, *c;
    size_t                        len;
    ngx_http_grelm_group_ctx_t   *ctx;
    static char                   hex[] = "0123456789ABCDEF";

    ctx = ngx_http_grelm_group_get_ctx(r->main, 0);

    if (ctx == NULL || ctx->user.data == NULL
        || !ngx_http_grelm_group_listable(&ctx->user))
    {
        v->not_found = 1;
        return NGX_OK;
    }

    groups = ngx_http_grelm_group_lookup(r->main, ctx);

    if (groups == NULL) {
        v->not_found = 1;
        return NGX_OK;
    }

    for (len = 0, g = groups; *g; g++) {
        len += 3 * ngx_strlen(*g) + 1;
    }

    p = ngx_pnalloc(r->pool, len);
    if (p == NULL) {
        return NGX_ERROR;
    }

    v->data = p;

    for (g = groups; *g; g++) {
        if (g != groups) {
            *p++ = ':';
        }

        for (c = (u_char *) *g; *c; c++) {
            if (*c < 0x20 || *c >= 0x7f || *c == '%') {
                *p++ = '%';
                *p++ = hex[*c >> 4];
                *p++ = hex[*c & 0xf];

            } else {
                *p++ = *c;
            }
        }
    }

    v->len = p - v->data;
    v->valid = 1;
    v->no_cacheable = 0;
    v->not_found = 0;

    return NGX_OK;
}
