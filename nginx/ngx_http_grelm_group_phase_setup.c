/* SPDX-License-Identifier: Apache-2.0 */
/*
 * The module's place in the access phase, laid out at postconfiguration:
 * its own handlers in the places of auth_basic's and auth_request's, so
 * that it sees their answers as they come back, and its last entry, which
 * runs after every check that is there when nginx builds its engine.
 */

#include <ngx_config.h>
#include <ngx_core.h>
#include <ngx_http.h>

#include "ngx_http_grelm_group.h"
#include "ngx_http_grelm_group_peers.h"


ngx_int_t
ngx_http_grelm_group_init(ngx_conf_t *cf)
{
    ngx_array_t                       *handlers;
    ngx_http_handler_pt               *h;
    ngx_http_core_main_conf_t         *cmcf;
    ngx_http_grelm_group_main_conf_t  *gmcf;

    cmcf = ngx_http_conf_get_module_main_conf(cf, ngx_http_core_module);
    gmcf = ngx_http_conf_get_module_main_conf(cf, ngx_http_grelm_group_module);
    handlers = &cmcf->phases[NGX_HTTP_ACCESS_PHASE].handlers;

    if (ngx_http_grelm_group_learn_address_handler(cf, handlers,
                                                   &gmcf->address)
        != NGX_OK
        || ngx_http_grelm_group_stand_in_basic(cf, handlers,
                                               ngx_http_grelm_group_basic_handler,
                                               &gmcf->auth_basic)
           != NGX_OK
        || ngx_http_grelm_group_stand_in_request(cf, handlers,
                                    ngx_http_grelm_group_request_handler,
                                    &gmcf->auth_request)
           != NGX_OK)
    {
        return NGX_ERROR;
    }

    /* The engine runs the list from its end: the first entry runs last. */
    if (ngx_array_push(handlers) == NULL) {
        return NGX_ERROR;
    }

    h = handlers->elts;
    ngx_memmove(&h[1], &h[0], (handlers->nelts - 1) * sizeof(*h));
    h[0] = ngx_http_grelm_group_last_handler;

    return NGX_OK;
}
