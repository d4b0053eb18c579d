/* SPDX-License-Identifier: Apache-2.0 */
/*
 * The checks of "nginx -t": once a location's configuration is merged, a
 * grelm_group that could never be met, that would trust a name nginx did
 * not verify, or that another check could let a request past is refused
 * before nginx starts, not found out by a request.
 */

#include <ngx_config.h>
#include <ngx_core.h>
#include <ngx_http.h>

#include "ngx_http_grelm_group.h"
#include "ngx_http_grelm_group_peers.h"


static u_char *ngx_http_grelm_group_where(ngx_conf_t *cf);
static char *ngx_http_grelm_group_check_user(ngx_conf_t *cf,
    ngx_http_grelm_group_loc_conf_t *conf, u_char *where);
static const char *ngx_http_grelm_group_untrusted(ngx_conf_t *cf,
    ngx_str_t *value, ngx_str_t *bad);


/*
 * A location (or server) whose grelm_group could never be met, would
 * trust a name that nginx did not verify, or would let a request in past
 * its group check fails "nginx -t" here, where the configurations of
 * auth_basic, auth_request and the core, which come before this module,
 * are merged already. A realm given as a variable can only be known per
 * request; the last handler refuses for it.
 */
char *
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
