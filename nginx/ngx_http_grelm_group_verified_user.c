/* SPDX-License-Identifier: Apache-2.0 */
/*
 * The module's handlers in the places of auth_basic's and auth_request's.
 * Only a name that one of them verified in this request is ever checked:
 * auth_basic's user once it accepted the password, or the sign-on user
 * that auth_request_set took from the service's answer once auth_request
 * approved. r->headers_in.user alone proves nothing: reading $remote_user
 * fills it from the Authorization header, whatever the password.
 */

#include <ngx_config.h>
#include <ngx_core.h>
#include <ngx_http.h>

#include "ngx_http_grelm_group.h"


static ngx_int_t ngx_http_grelm_group_theirs(ngx_http_request_t *r,
    ngx_http_handler_pt theirs, const char *which);


/* In auth_basic's place: its user, unless the location's is the sign-on's. */
ngx_int_t
ngx_http_grelm_group_basic_handler(ngx_http_request_t *r)
{
    ngx_int_t                          rc;
    ngx_http_grelm_group_loc_conf_t   *glcf;
    ngx_http_grelm_group_main_conf_t  *gmcf;

    gmcf = ngx_http_get_module_main_conf(r, ngx_http_grelm_group_module);
    rc = ngx_http_grelm_group_theirs(r, gmcf->auth_basic, "auth_basic's");
    glcf = ngx_http_get_module_loc_conf(r, ngx_http_grelm_group_module);

    if (glcf->user != NULL) {
        return rc;
    }

    return ngx_http_grelm_group_vouch(r, rc, &r->headers_in.user);
}


/*
 * In auth_request's place, where grelm_group_user names the user: once
 * the subrequest approved, the variable holds what auth_request_set took
 * from its answer (the configuration makes sure that it sets this one).
 */
ngx_int_t
ngx_http_grelm_group_request_handler(ngx_http_request_t *r)
{
    ngx_int_t                          rc;
    ngx_str_t                          user;
    ngx_http_variable_value_t         *vv;
    ngx_http_grelm_group_loc_conf_t   *glcf;
    ngx_http_grelm_group_main_conf_t  *gmcf;

    gmcf = ngx_http_get_module_main_conf(r, ngx_http_grelm_group_module);
    rc = ngx_http_grelm_group_theirs(r, gmcf->auth_request, "auth_request's");
    glcf = ngx_http_get_module_loc_conf(r, ngx_http_grelm_group_module);

    if (glcf->user == NULL) {
        return ngx_http_grelm_group_nameless_approval(r, rc);
    }

    if (rc == NGX_AGAIN || rc == NGX_DONE) {
        return rc;
    }

    ngx_str_null(&user);

    if (rc == NGX_OK) {
        vv = ngx_http_get_indexed_variable(r, glcf->user->index);

        if (vv != NULL && !vv->not_found && vv->len > 0) {
            user.data = ngx_pnalloc(r->pool, vv->len);
            if (user.data == NULL) {
                return NGX_HTTP_INTERNAL_SERVER_ERROR;
            }

            ngx_memcpy(user.data, vv->data, vv->len);
            user.len = vv->len;

        } else {
            user.data = (u_char *) "";
        }
    }

    return ngx_http_grelm_group_vouch(r, rc, &user);
}


/*
 * The handler that one of the module's stands in for, or, where it was
 * not found, a refusal with its line: its 403 goes on as that handler's
 * own refusal would, and nothing is called.
 */
static ngx_int_t
ngx_http_grelm_group_theirs(ngx_http_request_t *r,
    ngx_http_handler_pt theirs, const char *which)
{
    if (theirs == NULL) {
        return ngx_http_grelm_group_unknown_handler(r, which);
    }

    return theirs(r);
}
