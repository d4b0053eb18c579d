/* SPDX-License-Identifier: Apache-2.0 */
/*
 * The private side of the access modules beside grelm_group: their
 * location configurations as nginx 1.22.1 lays them out, and their access
 * handlers, which are static functions of theirs.
 *
 * nginx loads a module only into the version it was built for: any other
 * answers load_module with "module ... version N instead of 1022001", and
 * a build of other options with "module ... is not binary compatible";
 * the Debian package depends on the module ABI of the nginx it was built
 * against as well. So the layouts here are those of the nginx that runs
 * them, once this file agrees with the version it is compiled for, which
 * the check below holds it to.
 */

#include <ngx_config.h>
#include <ngx_core.h>
#include <ngx_http.h>

#include "ngx_http_grelm_group_peers.h"


#if (nginx_version != 1022001)
#error "the layouts of auth_basic's and auth_request's configurations are those of nginx 1.22.1: check them against this version's modules"
#endif


typedef struct {
    ngx_http_complex_value_t  *realm;
    ngx_http_complex_value_t  *user_file;
} ngx_http_grelm_group_auth_basic_conf_t;

typedef struct {
    ngx_str_t                  uri;
    ngx_array_t               *vars;
} ngx_http_grelm_group_auth_request_conf_t;

typedef struct {
    ngx_int_t                  index;
    ngx_http_complex_value_t   value;
    ngx_http_set_variable_pt   set_handler;
} ngx_http_grelm_group_auth_request_var_t;

extern ngx_module_t  ngx_http_access_module;
extern ngx_module_t  ngx_http_auth_basic_module;
extern ngx_module_t  ngx_http_auth_request_module;


static ngx_int_t ngx_http_grelm_group_stand_in(ngx_conf_t *cf,
    ngx_array_t *handlers, ngx_module_t *module, ngx_http_handler_pt own,
    ngx_http_handler_pt *theirs);
static ngx_int_t ngx_http_grelm_group_learn(ngx_conf_t *cf,
    ngx_array_t *handlers, ngx_module_t *module, ngx_http_handler_pt *theirs,
    ngx_uint_t *at);


ngx_int_t
ngx_http_grelm_group_learn_address_handler(ngx_conf_t *cf,
    ngx_array_t *handlers, ngx_http_handler_pt *theirs)
{
    ngx_uint_t  at;

    return ngx_http_grelm_group_learn(cf, handlers, &ngx_http_access_module,
                                      theirs, &at);
}


ngx_int_t
ngx_http_grelm_group_stand_in_basic(ngx_conf_t *cf, ngx_array_t *handlers,
    ngx_http_handler_pt own, ngx_http_handler_pt *basic)
{
    return ngx_http_grelm_group_stand_in(cf, handlers,
                                         &ngx_http_auth_basic_module, own,
                                         basic);
}


ngx_int_t
ngx_http_grelm_group_stand_in_request(ngx_conf_t *cf, ngx_array_t *handlers,
    ngx_http_handler_pt own, ngx_http_handler_pt *request)
{
    return ngx_http_grelm_group_stand_in(cf, handlers,
                                         &ngx_http_auth_request_module, own,
                                         request);
}


/* auth_basic merges before this module does, as it is built in. */
ngx_http_grelm_group_password_e
ngx_http_grelm_group_password(ngx_conf_t *cf)
{
    ngx_str_t                               *realm;
    ngx_http_grelm_group_auth_basic_conf_t  *alcf;

    alcf = ngx_http_conf_get_module_loc_conf(cf, ngx_http_auth_basic_module);

    if (alcf->realm == NULL) {
        return ngx_http_grelm_group_password_none;
    }

    if (alcf->realm->lengths != NULL) {
        return alcf->user_file == NULL ? ngx_http_grelm_group_password_no_file
                                       : ngx_http_grelm_group_password_per_request;
    }

    realm = &alcf->realm->value;

    if (realm->len == 3 && ngx_strncmp(realm->data, "off", 3) == 0) {
        return ngx_http_grelm_group_password_none;
    }

    return alcf->user_file == NULL ? ngx_http_grelm_group_password_no_file
                                   : ngx_http_grelm_group_password_checked;
}


ngx_uint_t
ngx_http_grelm_group_sign_on(ngx_conf_t *cf)
{
    ngx_http_grelm_group_auth_request_conf_t  *arcf;

    arcf = ngx_http_conf_get_module_loc_conf(cf, ngx_http_auth_request_module);

    return arcf->uri.len > 0;
}


ngx_array_t *
ngx_http_grelm_group_sign_on_sources(ngx_conf_t *cf, ngx_int_t index,
    ngx_uint_t *error)
{
    ngx_str_t                                 *s;
    ngx_uint_t                                 i;
    ngx_array_t                               *sources;
    ngx_http_grelm_group_auth_request_var_t   *av;
    ngx_http_grelm_group_auth_request_conf_t  *arcf;

    arcf = ngx_http_conf_get_module_loc_conf(cf, ngx_http_auth_request_module);
    *error = 0;

    if (arcf->vars == NULL) {
        return NULL;
    }

    sources = NULL;
    av = arcf->vars->elts;

    for (i = 0; i < arcf->vars->nelts; i++) {
        if (av[i].index != index) {
            continue;
        }

        if (sources == NULL) {
            sources = ngx_array_create(cf->pool, 1, sizeof(ngx_str_t));
            if (sources == NULL) {
                *error = 1;
                return NULL;
            }
        }

        s = ngx_array_push(sources);
        if (s == NULL) {
            *error = 1;
            return NULL;
        }

        *s = av[i].value.value;
    }

    return sources;
}


static ngx_int_t
ngx_http_grelm_group_stand_in(ngx_conf_t *cf, ngx_array_t *handlers,
    ngx_module_t *module, ngx_http_handler_pt own, ngx_http_handler_pt *theirs)
{
    ngx_uint_t            at;
    ngx_http_handler_pt  *h;

    if (ngx_http_grelm_group_learn(cf, handlers, module, theirs, &at)
        != NGX_OK)
    {
        return NGX_ERROR;
    }

    h = handlers->elts;
    h[at] = own;

    return NGX_OK;
}


/*
 * A module's access handler, learnt by running its postconfiguration,
 * which added it to the list, once more, and taking back off what that
 * added. Modules loaded with load_module come after those built in, so
 * the handler must be in the list already, once; its place comes back in
 * *at.
 */
static ngx_int_t
ngx_http_grelm_group_learn(ngx_conf_t *cf, ngx_array_t *handlers,
    ngx_module_t *module, ngx_http_handler_pt *theirs, ngx_uint_t *at)
{
    ngx_uint_t            i, n, found;
    ngx_http_module_t    *ctx;
    ngx_http_handler_pt  *h;

    ctx = module->ctx;
    n = handlers->nelts;

    if (ctx->postconfiguration == NULL || ctx->postconfiguration(cf) != NGX_OK
        || handlers->nelts != n + 1)
    {
        ngx_conf_log_error(NGX_LOG_EMERG, cf, 0,
                           "grelm_group cannot find the access handler of "
                           "%s", module->name);
        return NGX_ERROR;
    }

    h = handlers->elts;
    *theirs = h[n];
    handlers->nelts = n;

    for (found = 0, i = 0; i < n; i++) {
        if (h[i] == *theirs) {
            *at = i;
            found++;
        }
    }

    if (found != 1) {
        ngx_conf_log_error(NGX_LOG_EMERG, cf, 0,
                           "grelm_group finds the access handler of %s %ui "
                           "times in the access phase, not once",
                           module->name, found);
        return NGX_ERROR;
    }

    return NGX_OK;
}
