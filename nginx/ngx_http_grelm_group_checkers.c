/* SPDX-License-Identifier: Apache-2.0 */
/*
 * The checkers of the access phase's entries. Other modules move entries
 * of nginx's phase engine at run time (Lua and srcache move their own to
 * the end of the phase), so nothing here is known by an entry's place:
 * what the module attaches is the entry's checker, which travels with its
 * handler, and nginx hands each checker its own entry.
 */

#include <ngx_config.h>
#include <ngx_core.h>
#include <ngx_http.h>

#include "ngx_http_grelm_group.h"


static ngx_int_t ngx_http_grelm_group_other_checker(ngx_http_request_t *r,
    ngx_http_phase_handler_t *ph);
static ngx_int_t ngx_http_grelm_group_last_checker(ngx_http_request_t *r,
    ngx_http_phase_handler_t *ph);


/*
 * Once every module's postconfiguration has run and nginx has laid out
 * its phase engine, the entries of the access phase get the module's
 * checkers: its last entry its own, and every entry of an access handler
 * that is none of the checks the module knows (an access module loaded
 * after this one included) ngx_http_grelm_group_other_checker, with its
 * handler kept in the entry. Nothing is kept by place in the engine,
 * whose entries other modules move at run time.
 */
ngx_int_t
ngx_http_grelm_group_init_module(ngx_cycle_t *cycle)
{
    ngx_uint_t                         i, last;
    ngx_http_handler_pt                h;
    ngx_http_phase_handler_t          *ph;
    ngx_http_core_main_conf_t         *cmcf;
    ngx_http_grelm_group_main_conf_t  *gmcf;

    cmcf = ngx_http_cycle_get_module_main_conf(cycle, ngx_http_core_module);
    gmcf = ngx_http_cycle_get_module_main_conf(cycle,
                                               ngx_http_grelm_group_module);

    if (cmcf == NULL || gmcf == NULL || cmcf->phase_engine.handlers == NULL) {
        return NGX_OK;
    }

    ph = cmcf->phase_engine.handlers;
    last = 0;

    for (i = 0; ph[i].checker; i++) {
        h = ph[i].handler;

        if (ph[i].checker != ngx_http_core_access_phase) {
            continue;
        }

        if (h == ngx_http_grelm_group_last_handler) {
            ph[i].checker = ngx_http_grelm_group_last_checker;
            last++;
            continue;
        }

        if (h == gmcf->address
            || h == ngx_http_grelm_group_basic_handler
            || h == ngx_http_grelm_group_request_handler)
        {
            continue;
        }

        ph[i].checker = ngx_http_grelm_group_other_checker;
    }

    if (last != 1) {
        ngx_log_error(NGX_LOG_EMERG, cycle->log, 0,
                      "grelm_group finds its own last access handler %ui "
                      "times in nginx's access phase, not once", last);
        return NGX_ERROR;
    }

    return NGX_OK;
}


/*
 * The checker of another module's entry in the access phase, in the place
 * of nginx's own, with that module's handler left in the entry: the two
 * travel together when a module moves entries of the phase engine at run
 * time (Lua and srcache move their own to the end of the phase on its
 * first run), so the handler called is always the one of this entry.
 * Where grelm_group applies under "satisfy any", its approval counts as a
 * refusal, and its answer goes on as nginx's access checker takes it;
 * anywhere else nginx's access checker runs it as it is.
 */
static ngx_int_t
ngx_http_grelm_group_other_checker(ngx_http_request_t *r,
    ngx_http_phase_handler_t *ph)
{
    ngx_int_t                         rc;
    ngx_http_core_loc_conf_t         *clcf;
    ngx_http_grelm_group_loc_conf_t  *glcf;

    if (r != r->main) {
        r->phase_handler = ph->next;
        return NGX_AGAIN;
    }

    if (ph->handler == NULL) {
        ngx_http_finalize_request(r,
            ngx_http_grelm_group_unknown_handler(r, "another module's"));
        return NGX_OK;
    }

    glcf = ngx_http_get_module_loc_conf(r, ngx_http_grelm_group_module);
    clcf = ngx_http_get_module_loc_conf(r, ngx_http_core_module);

    if (glcf->groups == NULL || clcf->satisfy == NGX_HTTP_SATISFY_ALL) {
        return ngx_http_core_access_phase(r, ph);
    }

    rc = ngx_http_grelm_group_nameless_approval(r, ph->handler(r));

    /* What nginx's access checker does under "satisfy any" with every
     * answer but an approval, which is a refusal here. */
    if (rc == NGX_DECLINED) {
        r->phase_handler++;
        return NGX_AGAIN;
    }

    if (rc == NGX_AGAIN || rc == NGX_DONE) {
        return NGX_OK;
    }

    if (rc == NGX_HTTP_FORBIDDEN || rc == NGX_HTTP_UNAUTHORIZED) {
        if (r->access_code != NGX_HTTP_UNAUTHORIZED) {
            r->access_code = rc;
        }

        r->phase_handler++;
        return NGX_AGAIN;
    }

    ngx_http_finalize_request(r, rc);
    return NGX_OK;
}


/*
 * The checker of the module's last entry in the access phase. Under
 * "satisfy all" every check before it has run: a request that none let
 * in by a member is refused here. Under "satisfy any" this runs only when
 * nothing let the request in: the refusal that the group check kept back
 * gets its line, and the post-access phase answers with the code kept in
 * r->access_code; where every check declined, grelm_group refuses itself.
 * Entries that a module moved behind this one do not run then: there they
 * could only add a refusal, or answer the request past the group check (a
 * cache hit of srcache, say).
 */
static ngx_int_t
ngx_http_grelm_group_last_checker(ngx_http_request_t *r,
    ngx_http_phase_handler_t *ph)
{
    ngx_str_t                         none = ngx_null_string;
    ngx_http_core_loc_conf_t         *clcf;
    ngx_http_core_main_conf_t        *cmcf;
    ngx_http_grelm_group_ctx_t       *ctx;
    ngx_http_grelm_group_loc_conf_t  *glcf;

    if (r != r->main) {
        r->phase_handler = ph->next;
        return NGX_AGAIN;
    }

    glcf = ngx_http_get_module_loc_conf(r, ngx_http_grelm_group_module);

    if (glcf->groups == NULL) {
        r->phase_handler++;
        return NGX_AGAIN;
    }

    ctx = ngx_http_grelm_group_get_ctx(r, 0);

    if (ctx != NULL) {
        ngx_http_grelm_group_this_run(r, ctx);
    }

    if (ctx != NULL && ctx->admitted) {
        r->phase_handler++;
        return NGX_AGAIN;
    }

    clcf = ngx_http_get_module_loc_conf(r, ngx_http_core_module);

    if (clcf->satisfy == NGX_HTTP_SATISFY_ALL) {
        ngx_http_grelm_group_log_refusal(r, glcf, ngx_http_grelm_group_no_user,
                                         &none, 0);
        ngx_http_finalize_request(r, NGX_HTTP_FORBIDDEN);
        return NGX_OK;
    }

    if (ctx != NULL && ctx->refusal != ngx_http_grelm_group_admitted) {
        ngx_http_grelm_group_log_refusal(r, glcf, ctx->refusal, &ctx->user,
                                         ctx->err);
    }

    if (r->access_code) {
        /* An entry's next is the phase after post-access, whose one entry
         * comes right before it; where it is not there, refuse here. */
        cmcf = ngx_http_get_module_main_conf(r, ngx_http_core_module);

        if (ph->next > 0
            && cmcf->phase_engine.handlers[ph->next - 1].checker
               == ngx_http_core_post_access_phase)
        {
            r->phase_handler = ph->next - 1;
            return NGX_AGAIN;
        }

        ngx_http_finalize_request(r, r->access_code);
        return NGX_OK;
    }

    ngx_http_grelm_group_log_refusal(r, glcf, ngx_http_grelm_group_no_user,
                                     &none, 0);
    ngx_http_finalize_request(r, NGX_HTTP_FORBIDDEN);
    return NGX_OK;
}


/*
 * The handler of the module's last entry, which only marks the entry for
 * init_module: its checker never calls it. Called all the same, by a
 * checker that is not the module's, it refuses.
 */
ngx_int_t
ngx_http_grelm_group_last_handler(ngx_http_request_t *r)
{
    return ngx_http_grelm_group_unknown_handler(r, "its own last");
}
