/*
 * grelm_group: opens a location to the users whom the web server's group
 * file puts in one of the named groups, asking libgrelm_entry at every
 * request, so a change to the file counts from the next request on.
 *
 * The name asked about is only ever one that nginx verified in this
 * request: the user whose password auth_basic accepted, or, where
 * grelm_group_user names a variable, the value that auth_request_set took
 * from the sign-on service's answer when auth_request approved the request.
 *
 * Which check let a request in. nginx runs the access phase as a list of
 * handlers, one per access module, in the reverse of the order in which
 * the modules' postconfiguration added them: in Debian's nginx access
 * (allow, deny), then auth_basic, then auth_request. Under "satisfy all"
 * every handler runs, and the first refusal ends the request. Under
 * "satisfy any" the first handler that returns NGX_OK ends the phase:
 * ngx_http_core_access_phase clears the refusals kept so far in
 * r->access_code and jumps to the post-access phase, so the handlers after
 * it never run, and nothing on the request says which one it was. Nor is
 * r->headers_in.user a proof: the first reading of $remote_user, in the
 * rewrite phase for example, fills it from the Authorization header
 * whatever the password, and a handler that grants leaves nothing else.
 *
 * So the module does not guess after the fact. Its postconfiguration puts
 * its own handlers in the list in the places of auth_basic's and
 * auth_request's, and each calls the handler it stands for and sees the
 * answer as it comes back. NGX_OK from auth_basic means that it checked
 * the password of r->headers_in.user in this location for this request;
 * NGX_OK from auth_request means that the sign-on subrequest approved the
 * request and auth_request_set has just stored its variables. Only then is
 * the name trusted, and where grelm_group applies the group check runs
 * right there as part of that check: for a non-member the NGX_OK becomes
 * 403. Under "satisfy all" that 403 ends the request. Under "satisfy any"
 * it is one refusal among the others: an address rule still lets the
 * request in, as "satisfy any" means, and a request let in by its password
 * or its sign-on has passed the group check.
 * A wrong or missing password is auth_basic's own refusal, and never
 * reaches the group check. Subrequests skip the access phase, and are not
 * checked here either.
 *
 * One more entry of the module goes to the start of the list, so that it
 * runs after all the others that are there when nginx lays out its phase
 * engine. It closes the one gap left: a request for which no check
 * vouched for anyone where grelm_group applies (auth_basic's realm given
 * as a variable that comes out "off"), which it refuses. Under "satisfy
 * any" it is reached only when nothing let the request in, and it writes
 * the refusal line that the group check kept back, so that a request that
 * a later check (auth_request) lets in logs no refusal; it then hands the
 * request to the post-access phase, which answers with the kept code.
 *
 * An internal redirect runs the access phase again, in the new location.
 * What the last entry reads is written by the handlers of the same run,
 * which r->uri_changes tells apart: under "satisfy all" every handler
 * before the last has run when it runs, and under "satisfy any" it runs
 * only when all of them have. The name a check verified stays with the
 * request, for $grelm_groups, until a later check verifies another.
 *
 * Any other check that may grant names no user that the group check can
 * use. Under "satisfy any" its approval alone would end the phase past the
 * group check, so where grelm_group applies it counts as a refusal: once
 * nginx has laid out its phase engine, the entry of every other module's
 * access handler, those loaded after this one included, gets the module's
 * checker in the place of nginx's, and keeps its handler. A checker is
 * handed its own entry, so the handler it calls is always the one beside
 * it, however the entries move: Lua and srcache move theirs to the end of
 * the phase (behind the module's last entry) on the phase's first run, so
 * nothing may be known of an entry by its place. Where the configuration
 * already shows such an approval, it is refused when it is read:
 * auth_request under "satisfy any" without grelm_group_user, and
 * grelm_group_user with auth_basic on under "satisfy any", where a request
 * let in by its password alone has no sign-on user to check.
 *
 * Under "satisfy all" the entries moved behind the last one run after the
 * group check let the request in, as one condition more. Under "satisfy
 * any" they do not run for a request that nothing let in where
 * grelm_group applies: there they could only refuse, or answer the request
 * past the group check (srcache's cache hit), and the kept refusal is the
 * answer.
 *
 * What the module learns of auth_basic's and auth_request's private
 * layouts is in ngx_http_grelm_group_peers.c.
 */

#include <ngx_config.h>
#include <ngx_core.h>
#include <ngx_http.h>

#include <grelm_entry.h>

#include "grelm_group_file_path.h"
#include "ngx_http_grelm_group_peers.h"


/* Where the library reads, for saying so when it cannot: the same build
 * setting as the library's. */
#define NGX_HTTP_GRELM_GROUP_FILE  GRELM_GROUP_FILE_PATH


typedef struct {
    ngx_str_t     name;        /* without the "$" */
    ngx_int_t     index;
} ngx_http_grelm_group_user_t;


typedef struct {
    ngx_array_t                  *groups;  /* of ngx_str_t; NULL: off */
    ngx_http_grelm_group_user_t  *user;    /* NULL: auth_basic's user */
    u_char                       *file;    /* where grelm_group was set */
    ngx_uint_t                    line;
} ngx_http_grelm_group_loc_conf_t;


typedef struct {
    /* The access handlers that the module's own stand in for. */
    ngx_http_handler_pt   auth_basic;
    ngx_http_handler_pt   auth_request;
    /* allow and deny's, whose approval keeps its meaning. */
    ngx_http_handler_pt   address;
} ngx_http_grelm_group_main_conf_t;


typedef enum {
    ngx_http_grelm_group_admitted = 0,
    ngx_http_grelm_group_not_member,
    ngx_http_grelm_group_never_member,
    ngx_http_grelm_group_unreadable,
    ngx_http_grelm_group_not_a_file,
    ngx_http_grelm_group_too_many_lines,
    ngx_http_grelm_group_no_memory,
    ngx_http_grelm_group_always_changed,
    ngx_http_grelm_group_no_user,
    ngx_http_grelm_group_nameless
} ngx_http_grelm_group_verdict_e;


typedef struct {
    /* Kept until the request ends: the latest name that a check of this
     * request verified, and one lookup's answer. */
    ngx_str_t                        user;
    ngx_str_t                        looked_up;
    char                           **groups;   /* the library's answer */
    ngx_err_t                        why;      /* its errno, where NULL */
    unsigned                         have_answer:1;

    /* Of the current run of the access phase, in a grelm_group location:
     * the run is told by r->uri_changes, which every internal redirect,
     * and so every new run, takes one off. */
    ngx_uint_t                       run;
    unsigned                         admitted:1;
    ngx_http_grelm_group_verdict_e   refusal;
    ngx_err_t                        err;      /* the lookup's errno */
} ngx_http_grelm_group_ctx_t;


static ngx_int_t ngx_http_grelm_group_basic_handler(ngx_http_request_t *r);
static ngx_int_t ngx_http_grelm_group_request_handler(ngx_http_request_t *r);
static ngx_int_t ngx_http_grelm_group_other_checker(ngx_http_request_t *r,
    ngx_http_phase_handler_t *ph);
static ngx_int_t ngx_http_grelm_group_last_checker(ngx_http_request_t *r,
    ngx_http_phase_handler_t *ph);
static ngx_int_t ngx_http_grelm_group_last_handler(ngx_http_request_t *r);
static ngx_int_t ngx_http_grelm_group_unknown_handler(ngx_http_request_t *r,
    const char *which);
static ngx_int_t ngx_http_grelm_group_variable(ngx_http_request_t *r,
    ngx_http_variable_value_t *v, uintptr_t data);
static ngx_int_t ngx_http_grelm_group_vouch(ngx_http_request_t *r,
    ngx_int_t rc, ngx_str_t *user);
static ngx_int_t ngx_http_grelm_group_nameless_approval(ngx_http_request_t *r,
    ngx_int_t rc);
static ngx_http_grelm_group_verdict_e ngx_http_grelm_group_check(
    ngx_http_request_t *r, ngx_http_grelm_group_loc_conf_t *glcf,
    ngx_http_grelm_group_ctx_t *ctx, ngx_err_t *err);
static char **ngx_http_grelm_group_lookup(ngx_http_request_t *r,
    ngx_http_grelm_group_ctx_t *ctx);
static ngx_uint_t ngx_http_grelm_group_listable(ngx_str_t *user);
static ngx_http_grelm_group_verdict_e ngx_http_grelm_group_unlisted(
    ngx_err_t why);
static ngx_int_t ngx_http_grelm_group_status(
    ngx_http_grelm_group_verdict_e verdict);
static const char *ngx_http_grelm_group_file_kind(void);
static ngx_http_grelm_group_ctx_t *ngx_http_grelm_group_get_ctx(
    ngx_http_request_t *r, ngx_uint_t create);
static void ngx_http_grelm_group_cleanup(void *data);
static void ngx_http_grelm_group_this_run(ngx_http_request_t *r,
    ngx_http_grelm_group_ctx_t *ctx);
static void ngx_http_grelm_group_log_refusal(ngx_http_request_t *r,
    ngx_http_grelm_group_loc_conf_t *glcf,
    ngx_http_grelm_group_verdict_e verdict, ngx_str_t *user, ngx_err_t err);
static u_char *ngx_http_grelm_group_escape(u_char *dst, u_char *src,
    size_t len);
static u_char *ngx_http_grelm_group_escaped(ngx_pool_t *pool, u_char *src,
    size_t len);
static u_char *ngx_http_grelm_group_shell_word(ngx_pool_t *pool,
    ngx_str_t *name);
static u_char *ngx_http_grelm_group_required(ngx_pool_t *pool,
    ngx_array_t *groups);

static char *ngx_http_grelm_group(ngx_conf_t *cf, ngx_command_t *cmd,
    void *conf);
static char *ngx_http_grelm_group_user(ngx_conf_t *cf, ngx_command_t *cmd,
    void *conf);
static void *ngx_http_grelm_group_create_main_conf(ngx_conf_t *cf);
static void *ngx_http_grelm_group_create_loc_conf(ngx_conf_t *cf);
static char *ngx_http_grelm_group_merge_loc_conf(ngx_conf_t *cf,
    void *parent, void *child);
static ngx_int_t ngx_http_grelm_group_add_variables(ngx_conf_t *cf);
static ngx_int_t ngx_http_grelm_group_init(ngx_conf_t *cf);
static ngx_int_t ngx_http_grelm_group_init_module(ngx_cycle_t *cycle);


static ngx_command_t  ngx_http_grelm_group_commands[] = {

    { ngx_string("grelm_group"),
      NGX_HTTP_MAIN_CONF|NGX_HTTP_SRV_CONF|NGX_HTTP_LOC_CONF|NGX_HTTP_LMT_CONF
                        |NGX_CONF_1MORE,
      ngx_http_grelm_group,
      NGX_HTTP_LOC_CONF_OFFSET,
      0,
      NULL },

    { ngx_string("grelm_group_user"),
      NGX_HTTP_MAIN_CONF|NGX_HTTP_SRV_CONF|NGX_HTTP_LOC_CONF|NGX_CONF_TAKE1,
      ngx_http_grelm_group_user,
      NGX_HTTP_LOC_CONF_OFFSET,
      0,
      NULL },

      ngx_null_command
};


static ngx_http_module_t  ngx_http_grelm_group_module_ctx = {
    ngx_http_grelm_group_add_variables,    /* preconfiguration */
    ngx_http_grelm_group_init,             /* postconfiguration */

    ngx_http_grelm_group_create_main_conf, /* create main configuration */
    NULL,                                  /* init main configuration */

    NULL,                                  /* create server configuration */
    NULL,                                  /* merge server configuration */

    ngx_http_grelm_group_create_loc_conf,  /* create location configuration */
    ngx_http_grelm_group_merge_loc_conf    /* merge location configuration */
};


ngx_module_t  ngx_http_grelm_group_module = {
    NGX_MODULE_V1,
    &ngx_http_grelm_group_module_ctx,      /* module context */
    ngx_http_grelm_group_commands,         /* module directives */
    NGX_HTTP_MODULE,                       /* module type */
    NULL,                                  /* init master */
    ngx_http_grelm_group_init_module,      /* init module */
    NULL,                                  /* init process */
    NULL,                                  /* init thread */
    NULL,                                  /* exit thread */
    NULL,                                  /* exit process */
    NULL,                                  /* exit master */
    NGX_MODULE_V1_PADDING
};


static ngx_str_t  ngx_http_grelm_group_variable_name =
    ngx_string("grelm_groups");


/* In auth_basic's place: its user, unless the location's is the sign-on's. */
static ngx_int_t
ngx_http_grelm_group_basic_handler(ngx_http_request_t *r)
{
    ngx_int_t                          rc;
    ngx_http_grelm_group_loc_conf_t   *glcf;
    ngx_http_grelm_group_main_conf_t  *gmcf;

    gmcf = ngx_http_get_module_main_conf(r, ngx_http_grelm_group_module);
    glcf = ngx_http_get_module_loc_conf(r, ngx_http_grelm_group_module);

    if (gmcf->auth_basic == NULL) {
        return ngx_http_grelm_group_unknown_handler(r, "auth_basic's");
    }

    rc = gmcf->auth_basic(r);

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
static ngx_int_t
ngx_http_grelm_group_request_handler(ngx_http_request_t *r)
{
    ngx_int_t                          rc;
    ngx_str_t                          user;
    ngx_http_variable_value_t         *vv;
    ngx_http_grelm_group_loc_conf_t   *glcf;
    ngx_http_grelm_group_main_conf_t  *gmcf;

    gmcf = ngx_http_get_module_main_conf(r, ngx_http_grelm_group_module);
    glcf = ngx_http_get_module_loc_conf(r, ngx_http_grelm_group_module);

    if (gmcf->auth_request == NULL) {
        return ngx_http_grelm_group_unknown_handler(r, "auth_request's");
    }

    rc = gmcf->auth_request(r);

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
static ngx_int_t
ngx_http_grelm_group_last_handler(ngx_http_request_t *r)
{
    return ngx_http_grelm_group_unknown_handler(r, "its own last");
}


/* Where an access handler that the module calls is not there: the
 * request is refused, with one line, and nothing is called. */
static ngx_int_t
ngx_http_grelm_group_unknown_handler(ngx_http_request_t *r,
    const char *which)
{
    ngx_log_error(NGX_LOG_ERR, r->connection->log, 0,
                  "grelm_group: %s access handler is not where the module "
                  "put it in nginx's access phase, so the request is "
                  "refused", which);

    return NGX_HTTP_FORBIDDEN;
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


/*
 * Called in the place of an access check that verifies users, with its
 * answer rc and, when that is NGX_OK, the name it verified. Where
 * grelm_group applies, the group check decides what the answer becomes;
 * under "satisfy any" the line of a refusal waits for the last handler,
 * since a later check may still let the request in.
 */
static ngx_int_t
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
static ngx_int_t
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


/* The groups of ctx->user, asked once per request and name; r is the
 * main request, whose pool holds the context. */
static char **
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
static ngx_uint_t
ngx_http_grelm_group_listable(ngx_str_t *user)
{
    return user->len > 0
           && ngx_strlchr(user->data, user->data + user->len, '\0') == NULL
           && ngx_strlchr(user->data, user->data + user->len, ',') == NULL
           && ngx_strlchr(user->data, user->data + user->len, '\n') == NULL;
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


/*
 * What is at the file's path, for the line of a lookup that found no
 * regular file there. The answer was the library's; this only words it,
 * by the path's type now, with no open (a FIFO's would wait).
 */
static const char *
ngx_http_grelm_group_file_kind(void)
{
    ngx_file_info_t  fi;

    if (ngx_file_info(NGX_HTTP_GRELM_GROUP_FILE, &fi) == NGX_FILE_ERROR) {
        return "it is gone now";
    }

    switch (fi.st_mode & S_IFMT) {
    case S_IFIFO:
        return "a FIFO";
    case S_IFSOCK:
        return "a socket";
    case S_IFCHR:
        return "a character device";
    case S_IFBLK:
        return "a block device";
    case S_IFREG:
        return "a regular file now";
    default:
        return "of another type";
    }
}


/*
 * The request's context. An internal redirect clears module contexts, so
 * the one made for this request is found again through its pool cleanup,
 * which also frees the answer when the request ends.
 */
static ngx_http_grelm_group_ctx_t *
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


/* What an earlier run of the access phase, in another location, left is
 * no verdict of this one. */
static void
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


static void
ngx_http_grelm_group_cleanup(void *data)
{
    ngx_http_grelm_group_ctx_t  *ctx = data;

    grelm_entry_free_groups(ctx->groups);
}


/*
 * The one error-log line of a refusal, at the level of auth_basic's own,
 * naming its cause. The connection's action ("sending to client", left
 * by the proxied sign-on subrequest) describes nothing the module does,
 * so it is left out of the line.
 */
static void
ngx_http_grelm_group_log_refusal(ngx_http_request_t *r,
    ngx_http_grelm_group_loc_conf_t *glcf,
    ngx_http_grelm_group_verdict_e verdict, ngx_str_t *user, ngx_err_t err)
{
    char       *action;
    u_char     *name, *want;
    ngx_log_t  *log;

    log = r->connection->log;
    action = log->action;
    log->action = NULL;

    name = ngx_http_grelm_group_escaped(r->pool, user->data, user->len);
    want = ngx_http_grelm_group_required(r->pool, glcf->groups);

    switch (verdict) {

    case ngx_http_grelm_group_not_member:
        ngx_log_error(NGX_LOG_ERR, log, 0,
                      "grelm_group: user \"%s\" is in none of the groups %s; "
                      "\"grelm-entry groups %s\" tells why",
                      name, want,
                      ngx_http_grelm_group_shell_word(r->pool, user));
        break;

    case ngx_http_grelm_group_never_member:
        ngx_log_error(NGX_LOG_ERR, log, 0,
                      "grelm_group: user \"%s\" can never be a member (an "
                      "empty name, or one holding a NUL, a comma or a line "
                      "feed), so it is in none of the groups %s",
                      name, want);
        break;

    case ngx_http_grelm_group_unreadable:
        ngx_log_error(NGX_LOG_ERR, log, err,
                      "grelm_group: cannot read the group file \""
                      NGX_HTTP_GRELM_GROUP_FILE "\", so user \"%s\" is "
                      "refused", name);
        break;

    case ngx_http_grelm_group_not_a_file:
        ngx_log_error(NGX_LOG_ERR, log, 0,
                      "grelm_group: the group file \""
                      NGX_HTTP_GRELM_GROUP_FILE "\" is not a regular file: "
                      "%s, so user \"%s\" is refused",
                      ngx_http_grelm_group_file_kind(), name);
        break;

    case ngx_http_grelm_group_too_many_lines:
        ngx_log_error(NGX_LOG_ERR, log, 0,
                      "grelm_group: user \"%s\" is listed by more than four "
                      "lines of the group file, which gives no group at all, "
                      "so it is in none of the groups %s; \"grelm-entry "
                      "groups %s\" names the lines",
                      name, want,
                      ngx_http_grelm_group_shell_word(r->pool, user));
        break;

    case ngx_http_grelm_group_no_memory:
        ngx_log_error(NGX_LOG_ERR, log, err,
                      "grelm_group: no memory to read the group file \""
                      NGX_HTTP_GRELM_GROUP_FILE "\", so user \"%s\" is "
                      "refused", name);
        break;

    case ngx_http_grelm_group_always_changed:
        ngx_log_error(NGX_LOG_ERR, log, 0,
                      "grelm_group: the group file \""
                      NGX_HTTP_GRELM_GROUP_FILE "\" changed while it was "
                      "read, at every reading, so user \"%s\" is refused; "
                      "replace it by rename (grelm-entry add, remove)", name);
        break;

    case ngx_http_grelm_group_nameless:
        ngx_log_error(NGX_LOG_ERR, log, 0,
                      "grelm_group: an access check that names no user let "
                      "this request in, which under \"satisfy any\" does "
                      "not pass the group check, so it is refused; the "
                      "groups are %s", want);
        break;

    default: /* ngx_http_grelm_group_no_user */
        if (glcf->user != NULL) {
            ngx_log_error(NGX_LOG_ERR, log, 0,
                          "grelm_group: auth_request approved no user for "
                          "this request, so it is refused; the groups are %s",
                          want);

        } else {
            ngx_log_error(NGX_LOG_ERR, log, 0,
                          "grelm_group: no password was checked for this "
                          "request (auth_basic's realm is \"off\" for it), "
                          "so it is refused; the groups are %s", want);
        }
    }

    log->action = action;
}


/*
 * Text from a request, the configuration or the group file, fit for the
 * error log: backslashes, double quotes, control bytes and bytes past
 * ASCII as \xHH. Writes at most 4 * len bytes at dst; returns their end.
 * The one place that says how the module's log lines show a name.
 */
static u_char *
ngx_http_grelm_group_escape(u_char *dst, u_char *src, size_t len)
{
    size_t       i;
    static char  hex[] = "0123456789abcdef";

    for (i = 0; i < len; i++) {
        if (src[i] < 0x20 || src[i] >= 0x7f || src[i] == '"' || src[i] == '\\')
        {
            *dst++ = '\\';
            *dst++ = 'x';
            *dst++ = hex[src[i] >> 4];
            *dst++ = hex[src[i] & 0xf];

        } else {
            *dst++ = src[i];
        }
    }

    return dst;
}


/*
 * A name as one word of a shell command line, for the log's hint, and
 * escaped for the log as every name is (so the log's \xHH read back give
 * the word): as it is where every byte is one that no shell treats
 * specially, else in single quotes, each quote in it as '\''. A name
 * that starts with "-" comes after "--", so that it is not an option.
 */
static u_char *
ngx_http_grelm_group_shell_word(ngx_pool_t *pool, ngx_str_t *name)
{
    u_char      *word, *p;
    size_t       i;
    ngx_uint_t   plain;

    plain = 1;

    for (i = 0; i < name->len; i++) {
        if (!((name->data[i] >= 'a' && name->data[i] <= 'z')
              || (name->data[i] >= 'A' && name->data[i] <= 'Z')
              || (name->data[i] >= '0' && name->data[i] <= '9')
              || (name->data[i] != '\0'
                  && ngx_strchr("_-.,:@%+=/", name->data[i]) != NULL)))
        {
            plain = 0;
            break;
        }
    }

    /* "-- ", two quotes, and four bytes for each quote in the name. */
    word = ngx_pnalloc(pool, 3 + 2 + 4 * name->len);
    if (word == NULL) {
        return (u_char *) "(no memory)";
    }

    p = word;

    if (name->len > 0 && name->data[0] == '-') {
        p = ngx_cpymem(p, "-- ", 3);
    }

    if (plain) {
        p = ngx_cpymem(p, name->data, name->len);

    } else {
        *p++ = '\'';

        for (i = 0; i < name->len; i++) {
            if (name->data[i] == '\'') {
                p = ngx_cpymem(p, "'\\''", 4);

            } else {
                *p++ = name->data[i];
            }
        }

        *p++ = '\'';
    }

    return ngx_http_grelm_group_escaped(pool, word, p - word);
}


/* One name escaped, NUL-terminated, in the pool. */
static u_char *
ngx_http_grelm_group_escaped(ngx_pool_t *pool, u_char *src, size_t len)
{
    u_char  *out;

    out = ngx_pnalloc(pool, 4 * len + 1);
    if (out == NULL) {
        return (u_char *) "(no memory)";
    }

    *ngx_http_grelm_group_escape(out, src, len) = '\0';

    return out;
}


/* The required groups as "a" "b" ..., escaped, for the error log. */
static u_char *
ngx_http_grelm_group_required(ngx_pool_t *pool, ngx_array_t *groups)
{
    u_char      *out, *p;
    size_t       len;
    ngx_str_t   *g;
    ngx_uint_t   i;

    g = groups->elts;

    for (len = 1, i = 0; i < groups->nelts; i++) {
        len += 4 * g[i].len + 3;
    }

    out = ngx_pnalloc(pool, len);
    if (out == NULL) {
        return (u_char *) "(no memory)";
    }

    for (p = out, i = 0; i < groups->nelts; i++) {
        if (i) {
            *p++ = ' ';
        }

        *p++ = '"';
        p = ngx_http_grelm_group_escape(p, g[i].data, g[i].len);
        *p++ = '"';
    }

    *p = '\0';

    return out;
}


static char *
ngx_http_grelm_group(ngx_conf_t *cf, ngx_command_t *cmd, void *conf)
{
    ngx_http_grelm_group_loc_conf_t *glcf = conf;

    u_char      *name, *end;
    ngx_str_t   *value, *g;
    ngx_uint_t   i;
    const char  *why;

    if (glcf->groups != NGX_CONF_UNSET_PTR) {
        return "is duplicate";
    }

    value = cf->args->elts;
    glcf->file = cf->conf_file->file.name.data;
    glcf->line = cf->conf_file->line;

    for (i = 1; i < cf->args->nelts; i++) {
        if (value[i].len == 3 && ngx_strncmp(value[i].data, "off", 3) == 0
            && cf->args->nelts > 2)
        {
            ngx_conf_log_error(NGX_LOG_EMERG, cf, 0,
                               "\"off\" stands alone in \"grelm_group\": it "
                               "cancels an inherited one and names no group");
            return NGX_CONF_ERROR;
        }
    }

    if (value[1].len == 3 && ngx_strncmp(value[1].data, "off", 3) == 0) {
        glcf->groups = NULL;
        return NGX_CONF_OK;
    }

    glcf->groups = ngx_array_create(cf->pool, cf->args->nelts - 1,
                                    sizeof(ngx_str_t));
    if (glcf->groups == NULL) {
        return NGX_CONF_ERROR;
    }

    for (i = 1; i < cf->args->nelts; i++) {
        end = value[i].data + value[i].len;

        if (value[i].len == 0) {
            why = "an empty name can never name a group";

        } else if (ngx_strlchr(value[i].data, end, '\n')) {
            why = "it can never name a group: the group file's lines end "
                  "at a line feed";

        } else if (ngx_strlchr(value[i].data, end, ':')) {
            why = "it can never name a group: a group's name ends at its "
                  "line's first colon";

        } else if (ngx_strlchr(value[i].data, end, '\0')) {
            why = "it can never name a group: the library's names end at "
                  "a NUL";

        } else {
            why = NULL;
        }

        if (why != NULL) {
            name = ngx_http_grelm_group_escaped(cf->pool, value[i].data,
                                                value[i].len);
            ngx_conf_log_error(NGX_LOG_EMERG, cf, 0,
                               "\"grelm_group\" refuses \"%s\": %s",
                               name, why);
            return NGX_CONF_ERROR;
        }

        if (ngx_strlchr(value[i].data, end, ',')) {
            name = ngx_http_grelm_group_escaped(cf->pool, value[i].data,
                                                value[i].len);
            ngx_conf_log_error(NGX_LOG_WARN, cf, 0,
                               "\"grelm_group\" takes \"%s\" as one group "
                               "name, commas and all: names are separated "
                               "by blanks", name);
        }

        g = ngx_array_push(glcf->groups);
        if (g == NULL) {
            return NGX_CONF_ERROR;
        }

        *g = value[i];
    }

    return NGX_CONF_OK;
}


/*
 * Variables whose value the client sets directly: its headers, cookies,
 * arguments, request line and URI (regular expression captures taken from
 * it too), its address, and the name of its Authorization header.
 */
static ngx_uint_t
ngx_http_grelm_group_client_set(ngx_str_t *name)
{
    ngx_uint_t        i;
    static ngx_str_t  prefixes[] = {
        ngx_string("http_"), ngx_string("cookie_"), ngx_string("arg_"),
        ngx_string("request"), ngx_string("sent_http_")
    };
    static ngx_str_t  names[] = {
        ngx_string("remote_user"), ngx_string("query_string"),
        ngx_string("args"), ngx_string("is_args"), ngx_string("uri"),
        ngx_string("document_uri"), ngx_string("host"),
        ngx_string("content_type"), ngx_string("content_length"),
        ngx_string("remote_addr"), ngx_string("binary_remote_addr"),
        ngx_string("remote_port"), ngx_string("proxy_add_x_forwarded_for")
    };

    for (i = 0; i < sizeof(prefixes) / sizeof(prefixes[0]); i++) {
        if (name->len >= prefixes[i].len
            && ngx_strncasecmp(name->data, prefixes[i].data, prefixes[i].len)
               == 0)
        {
            return 1;
        }
    }

    for (i = 0; i < sizeof(names) / sizeof(names[0]); i++) {
        if (name->len == names[i].len
            && ngx_strncasecmp(name->data, names[i].data, names[i].len) == 0)
        {
            return 1;
        }
    }

    for (i = 0; i < name->len; i++) {
        if (name->data[i] < '0' || name->data[i] > '9') {
            return 0;
        }
    }

    return 1;
}


static char *
ngx_http_grelm_group_user(ngx_conf_t *cf, ngx_command_t *cmd, void *conf)
{
    ngx_http_grelm_group_loc_conf_t *glcf = conf;

    ngx_str_t                    *value, name;
    ngx_http_grelm_group_user_t  *user;

    if (glcf->user != NGX_CONF_UNSET_PTR) {
        return "is duplicate";
    }

    value = cf->args->elts;

    if (ngx_strcmp(value[1].data, "off") == 0) {
        glcf->user = NULL;
        return NGX_CONF_OK;
    }

    if (value[1].len < 2 || value[1].data[0] != '$') {
        ngx_conf_log_error(NGX_LOG_EMERG, cf, 0,
                           "\"grelm_group_user\" takes a variable that "
                           "auth_request_set sets, not \"%V\"", &value[1]);
        return NGX_CONF_ERROR;
    }

    name.len = value[1].len - 1;
    name.data = value[1].data + 1;

    if (ngx_http_grelm_group_client_set(&name)) {
        ngx_conf_log_error(NGX_LOG_EMERG, cf, 0,
                           "\"grelm_group_user\" cannot trust \"%V\": the "
                           "client sets it; name a variable that "
                           "auth_request_set takes from the sign-on "
                           "service's answer", &value[1]);
        return NGX_CONF_ERROR;
    }

    user = ngx_palloc(cf->pool, sizeof(ngx_http_grelm_group_user_t));
    if (user == NULL) {
        return NGX_CONF_ERROR;
    }

    user->name = name;
    user->index = ngx_http_get_variable_index(cf, &name);

    if (user->index == NGX_ERROR) {
        return NGX_CONF_ERROR;
    }

    glcf->user = user;

    return NGX_CONF_OK;
}


static void *
ngx_http_grelm_group_create_main_conf(ngx_conf_t *cf)
{
    return ngx_pcalloc(cf->pool, sizeof(ngx_http_grelm_group_main_conf_t));
}


static void *
ngx_http_grelm_group_create_loc_conf(ngx_conf_t *cf)
{
    ngx_http_grelm_group_loc_conf_t  *conf;

    conf = ngx_pcalloc(cf->pool, sizeof(ngx_http_grelm_group_loc_conf_t));
    if (conf == NULL) {
        return NULL;
    }

    conf->groups = NGX_CONF_UNSET_PTR;
    conf->user = NGX_CONF_UNSET_PTR;

    return conf;
}


/*
 * Why a value that auth_request_set stores cannot name the sign-on user
 * (and in *bad the part that cannot), or NULL where it can. Only what the
 * subrequest's response holds comes from the sign-on service: one of its
 * header lines, cookies or trailers, and that alone. Every other variable
 * nginx has, or a module or the configuration defines, is computed from
 * the request, which the client writes. Fixed text beside the variable,
 * or a second variable, would still name a user where the service's
 * answer names none (an empty header). The names are read as nginx's
 * script compiler reads them.
 */
static const char *
ngx_http_grelm_group_untrusted(ngx_conf_t *cf, ngx_str_t *value,
    ngx_str_t *bad)
{
    u_char                     *p, *end;
    ngx_str_t                   name, text, second;
    ngx_uint_t                  i, from_answer, bracket;
    ngx_hash_key_t             *key;
    ngx_http_core_main_conf_t  *cmcf;
    static ngx_str_t            answer[] = {
        ngx_string("upstream_http_"), ngx_string("upstream_cookie_"),
        ngx_string("upstream_trailer_")
    };

    cmcf = ngx_http_conf_get_module_main_conf(cf, ngx_http_core_module);
    p = value->data;
    end = p + value->len;
    from_answer = 0;
    ngx_str_null(&text);
    ngx_str_null(&second);

    while (p < end) {
        if (*p != '$') {
            if (text.data == NULL) {
                text.data = p;
            }

            while (p < end && *p != '$') {
                p++;
            }

            text.len = p - text.data;
            continue;
        }

        p++;

        bad->data = p - 1;

        if (p < end && *p >= '1' && *p <= '9') {
            bad->len = 2;
            return "a regular expression capture is taken from the request";
        }

        bracket = (p < end && *p == '{');
        p += bracket;
        name.data = p;

        while (p < end
               && ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z')
                   || (*p >= '0' && *p <= '9') || *p == '_'))
        {
            p++;
        }

        name.len = p - name.data;
        p += (bracket && p < end && *p == '}');
        bad->len = p - bad->data;

        for (i = 0; i < sizeof(answer) / sizeof(answer[0]); i++) {
            if (name.len > answer[i].len
                && ngx_strncasecmp(name.data, answer[i].data, answer[i].len)
                   == 0)
            {
                break;
            }
        }

        if (i == sizeof(answer) / sizeof(answer[0])) {
            return "it is taken from the request, not from the sign-on "
                   "service's answer";
        }

        /* A variable of this very name (set, map, another module) would
         * stand in the place of the response's own. */
        if (cmcf->variables_keys != NULL) {
            key = cmcf->variables_keys->keys.elts;

            for (i = 0; i < cmcf->variables_keys->keys.nelts; i++) {
                if (key[i].key.len == name.len
                    && ngx_strncasecmp(key[i].key.data, name.data, name.len)
                       == 0)
                {
                    return "a variable of that name is defined in the "
                           "configuration, so it is not the sign-on "
                           "service's answer";
                }
            }
        }

        if (from_answer++ == 1) {
            second = *bad;
        }
    }

    if (!from_answer) {
        *bad = *value;
        return "it names the same user whatever the sign-on service "
               "answers";
    }

    if (text.data != NULL) {
        *bad = text;
        return "fixed text beside the variable names a user even where the "
               "sign-on service's answer names none";
    }

    if (second.data != NULL) {
        *bad = second;
        return "a second variable names a user even where the first is "
               "empty in the sign-on service's answer";
    }

    return NULL;
}


/* Where a merge of location configurations is, for its log lines. */
static u_char *
ngx_http_grelm_group_where(ngx_conf_t *cf)
{
    u_char                    *where;
    ngx_http_core_loc_conf_t  *clcf;

    clcf = ngx_http_conf_get_module_loc_conf(cf, ngx_http_core_module);

    if (clcf->name.len == 0) {
        return (u_char *) "a server's own level";
    }

    where = ngx_pnalloc(cf->pool, clcf->name.len * 4 + sizeof("location \"\""));
    if (where == NULL) {
        return (u_char *) "a location";
    }

    ngx_sprintf(where, "location \"%s\"%Z",
                ngx_http_grelm_group_escaped(cf->pool, clcf->name.data,
                                             clcf->name.len));

    return where;
}


/*
 * grelm_group_user's variable must be set by auth_request_set from the
 * sign-on service's answer alone, by every auth_request_set there that
 * sets it (the last one's value is the one kept).
 */
static char *
ngx_http_grelm_group_check_user(ngx_conf_t *cf,
    ngx_http_grelm_group_loc_conf_t *conf, u_char *where)
{
    u_char       *text, *part;
    ngx_str_t    *source, bad;
    ngx_uint_t    i, error;
    ngx_array_t  *sources;
    const char   *why;

    sources = ngx_http_grelm_group_sign_on_sources(cf, conf->user->index,
                                                   &error);
    if (error) {
        return NGX_CONF_ERROR;
    }

    if (sources == NULL) {
        ngx_log_error(NGX_LOG_EMERG, cf->log, 0,
                      "\"grelm_group_user\" in %s names $%V, which no "
                      "\"auth_request_set\" there sets: only what "
                      "auth_request_set takes from the sign-on service's "
                      "answer can be trusted", where, &conf->user->name);
        return NGX_CONF_ERROR;
    }

    source = sources->elts;

    for (i = 0; i < sources->nelts; i++) {
        why = ngx_http_grelm_group_untrusted(cf, &source[i], &bad);

        if (why == NULL) {
            continue;
        }

        text = ngx_http_grelm_group_escaped(cf->pool, source[i].data,
                                            source[i].len);
        part = ngx_http_grelm_group_escaped(cf->pool, bad.data, bad.len);

        ngx_log_error(NGX_LOG_EMERG, cf->log, 0,
                      "\"grelm_group_user\" in %s cannot trust $%V: "
                      "\"auth_request_set\" there sets it to \"%s\", and in "
                      "that \"%s\" cannot name the sign-on user: %s; only "
                      "one $upstream_http_NAME, $upstream_cookie_NAME or "
                      "$upstream_trailer_NAME of the sign-on service's "
                      "answer, alone, can", where, &conf->user->name, text,
                      part, why);
        return NGX_CONF_ERROR;
    }

    return NGX_CONF_OK;
}


/*
 * A location (or server) whose grelm_group could never be met, would
 * trust a name that nginx did not verify, or would let a request in past
 * its group check fails "nginx -t" here, where the configurations of
 * auth_basic, auth_request and the core, which come before this module,
 * are merged already. A realm given as a variable can only be known per
 * request; the last handler refuses for it.
 */
static char *
ngx_http_grelm_group_check_conf(ngx_conf_t *cf,
    ngx_http_grelm_group_loc_conf_t *conf)
{
    u_char                           *where;
    ngx_uint_t                        sign_on, any;
    ngx_http_core_loc_conf_t         *clcf;
    ngx_http_grelm_group_password_e   password;

    clcf = ngx_http_conf_get_module_loc_conf(cf, ngx_http_core_module);
    password = ngx_http_grelm_group_password(cf);
    sign_on = ngx_http_grelm_group_sign_on(cf);
    any = (clcf->satisfy == NGX_HTTP_SATISFY_ANY);
    where = ngx_http_grelm_group_where(cf);

    if (conf->user != NULL && sign_on
        && ngx_http_grelm_group_check_user(cf, conf, where) != NGX_CONF_OK)
    {
        return NGX_CONF_ERROR;
    }

    if (conf->groups == NULL) {
        return NGX_CONF_OK;
    }

    if (conf->user == NULL
        && password == ngx_http_grelm_group_password_no_file)
    {
        ngx_log_error(NGX_LOG_EMERG, cf->log, 0,
                      "\"grelm_group\" in %s has no verified user to check: "
                      "auth_basic there has no \"auth_basic_user_file\", so "
                      "it checks no password, and no \"grelm_group_user\" "
                      "names a sign-on user (grelm_group in %s:%ui)",
                      where, conf->file, conf->line);
        return NGX_CONF_ERROR;
    }

    if (conf->user == NULL && password == ngx_http_grelm_group_password_none)
    {
        ngx_log_error(NGX_LOG_EMERG, cf->log, 0,
                      "\"grelm_group\" in %s has no verified user to check: "
                      "auth_basic is off or not set there, and no "
                      "\"grelm_group_user\" names a sign-on user "
                      "(grelm_group in %s:%ui)", where, conf->file, conf->line);
        return NGX_CONF_ERROR;
    }

    if (conf->user != NULL && !sign_on) {
        ngx_log_error(NGX_LOG_EMERG, cf->log, 0,
                      "\"grelm_group\" in %s checks the sign-on user $%V, "
                      "but auth_request is off or not set there "
                      "(grelm_group in %s:%ui)",
                      where, &conf->user->name, conf->file, conf->line);
        return NGX_CONF_ERROR;
    }

    if (conf->user != NULL && any
        && (password == ngx_http_grelm_group_password_checked
            || password == ngx_http_grelm_group_password_per_request))
    {
        ngx_log_error(NGX_LOG_EMERG, cf->log, 0,
                      "\"grelm_group\" in %s checks the sign-on user $%V, "
                      "but under \"satisfy any\" auth_basic there can let a "
                      "request in by its password alone, with no sign-on "
                      "user to check (grelm_group in %s:%ui)",
                      where, &conf->user->name, conf->file, conf->line);
        return NGX_CONF_ERROR;
    }

    if (conf->user == NULL && sign_on && any) {
        ngx_log_error(NGX_LOG_EMERG, cf->log, 0,
                      "\"grelm_group\" in %s checks auth_basic's user, but "
                      "under \"satisfy any\" auth_request there can let a "
                      "request in by its sign-on alone, which names no user "
                      "to check: name the sign-on user with "
                      "\"grelm_group_user\", or use \"satisfy all\" "
                      "(grelm_group in %s:%ui)", where, conf->file, conf->line);
        return NGX_CONF_ERROR;
    }

    return NGX_CONF_OK;
}


static char *
ngx_http_grelm_group_merge_loc_conf(ngx_conf_t *cf, void *parent, void *child)
{
    ngx_http_grelm_group_loc_conf_t  *prev = parent;
    ngx_http_grelm_group_loc_conf_t  *conf = child;

    if (conf->groups == NGX_CONF_UNSET_PTR) {
        conf->file = prev->file;
        conf->line = prev->line;
    }

    ngx_conf_merge_ptr_value(conf->groups, prev->groups, NULL);
    ngx_conf_merge_ptr_value(conf->user, prev->user, NULL);

    return ngx_http_grelm_group_check_conf(cf, conf);
}


static ngx_int_t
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


static ngx_int_t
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


/*
 * Once every module's postconfiguration has run and nginx has laid out
 * its phase engine, the entries of the access phase get the module's
 * checkers: its last entry its own, and every entry of an access handler
 * that is none of the checks the module knows (an access module loaded
 * after this one included) ngx_http_grelm_group_other_checker, with its
 * handler kept in the entry. Nothing is kept by place in the engine,
 * whose entries other modules move at run time.
 */
static ngx_int_t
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
