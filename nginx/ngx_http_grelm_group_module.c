/* SPDX-License-Identifier: Apache-2.0 */
/*
 * grelm_group: opens a location to the users whom the web server's group
 * file puts in one of the named groups, asking libgrelm_entry at every
 * request, so a change to the file counts from the next request on.
 * docs/nginx-module.md says how it sits among nginx's access modules, and
 * which of its files holds each moment of nginx's life.
 *
 * This file: the module itself, and the reading of its two directives.
 */

#include <ngx_config.h>
#include <ngx_core.h>
#include <ngx_http.h>

#include "ngx_http_grelm_group.h"


/* Registers the module with nginx and turns its two directives into settings for each location.
   nginx allocates a settings record per configuration level, calls a directive's handler where
   that directive appears, then merges outer levels into inner ones. The groups and user pointers
   carry three states through these steps: unset (no directive at this level), NULL (turned off)
   and a real value. The handlers read unset to detect a repeat, and merging reads it to decide
   what to inherit. Merging ends by handing the settled record to ngx_http_grelm_group_check_conf,
   whose result decides whether the configuration loads. */
static void *ngx_http_grelm_group_create_main_conf(ngx_conf_t *cf);
static void *ngx_http_grelm_group_create_loc_conf(ngx_conf_t *cf);
static char *ngx_http_grelm_group(ngx_conf_t *cf, ngx_command_t *cmd,
    void *conf);
static char *ngx_http_grelm_group_user(ngx_conf_t *cf, ngx_command_t *cmd,
    void *conf);
static ngx_uint_t ngx_http_grelm_group_client_set(ngx_str_t *name);
static char *ngx_http_grelm_group_merge_loc_conf(ngx_conf_t *cf,
    void *parent, void *child);


/* NGX_CONF_1MORE and NGX_CONF_TAKE1 make nginx check the argument count first, so both handlers
   may read value[1] without a test of their own. NGX_HTTP_LMT_CONF also lets grelm_group, but not
   grelm_group_user, stand inside limit_except. */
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


/* nginx creates the main configuration before it calls the preconfiguration hook, and calls the
   postconfiguration hook after the locations are merged, so the latter sees inherited values. */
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

    /* The zero left by ngx_pcalloc would read as NULL, which here means "off", so both pointers
       need the unset mark; without it every directive would be called a duplicate and nothing
       would be inherited. */
    conf->groups = NGX_CONF_UNSET_PTR;
    conf->user = NGX_CONF_UNSET_PTR;

    return conf;
}


static char *
ngx_http_grelm_group(ngx_conf_t *cf, ngx_command_t *cmd, void *conf)
{
    ngx_http_grelm_group_loc_conf_t *glcf = conf;

    u_char      *name, *end;
    ngx_str_t   *value, *g;
    ngx_uint_t   i;
    const char  *why;

    /* "off" leaves NULL rather than the unset mark, so "off" followed by a second grelm_group at
       the same level is a duplicate too. */
    if (glcf->groups != NGX_CONF_UNSET_PTR) {
        return "is duplicate";
    }

    value = cf->args->elts;
    /* The directive's place is recorded even for "off"; merging hands it down together with the
       groups. */
    glcf->file = cf->conf_file->file.name.data;
    glcf->line = cf->conf_file->line;

    /* nelts counts the directive's own name: "off" alone gives 2 and passes, while "staff off"
       gives 3 and is refused, at whichever position "off" stands. */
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

    /* One slot per argument, less the directive's name: two groups give nelts 3 and an array of 2,
       so the pushes below never have to grow it. */
    glcf->groups = ngx_array_create(cf->pool, cf->args->nelts - 1,
                                    sizeof(ngx_str_t));
    if (glcf->groups == NULL) {
        return NGX_CONF_ERROR;
    }

    /* The searches go by length, not to a terminator, so a NUL inside a name is found. The first
       test that matches gives the reason, and one bad name fails the whole directive. */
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
            /* %s needs a terminated string, and the raw name may hold the very byte being refused;
               a line feed between a and b is shown as a\x0ab. */
            name = ngx_http_grelm_group_escaped(cf->pool, value[i].data,
                                                value[i].len);
            ngx_conf_log_error(NGX_LOG_EMERG, cf, 0,
                               "\"grelm_group\" refuses \"%s\": %s",
                               name, why);
            return NGX_CONF_ERROR;
        }

        /* Only a warning, because a comma is legal in a group name: "staff,admin" is still added
           below, as a single group. */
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

    /* Comparing up to a terminator works because nginx's parser ends each argument with a NUL. */
    if (ngx_strcmp(value[1].data, "off") == 0) {
        glcf->user = NULL;
        return NGX_CONF_OK;
    }

    /* The length test also refuses a bare "$", so the name cut out below has at least one byte. */
    if (value[1].len < 2 || value[1].data[0] != '$') {
        ngx_conf_log_error(NGX_LOG_EMERG, cf, 0,
                           "\"grelm_group_user\" takes a variable that "
                           "auth_request_set sets, not \"%V\"", &value[1]);
        return NGX_CONF_ERROR;
    }

    /* Drops the "$" without copying: "$sso_user" has length 9, and the name is the 8 bytes after
       its first. */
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
    /* The variable need not be defined yet: nginx resolves indexed variables once the whole http
       block is read, so auth_request_set may come later. */
    user->index = ngx_http_get_variable_index(cf, &name);

    if (user->index == NGX_ERROR) {
        return NGX_CONF_ERROR;
    }

    glcf->user = user;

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
    /* Compared without regard to case, as nginx lowercases variable names. "request" has no
       trailing underscore, so it covers both $request and $request_uri. */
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

    /* These must match in full: "host" is caught, while "hostname" differs in length and goes on
       to the digit test. */
    for (i = 0; i < sizeof(names) / sizeof(names[0]); i++) {
        if (name->len == names[i].len
            && ngx_strncasecmp(name->data, names[i].data, names[i].len) == 0)
        {
            return 1;
        }
    }

    /* A name made only of digits, such as "1", is a regular expression capture; "1a" leaves at the
       "a" with 0. */
    for (i = 0; i < name->len; i++) {
        if (name->data[i] < '0' || name->data[i] > '9') {
            return 0;
        }
    }

    return 1;
}


static char *
ngx_http_grelm_group_merge_loc_conf(ngx_conf_t *cf, void *parent, void *child)
{
    ngx_http_grelm_group_loc_conf_t  *prev = parent;
    ngx_http_grelm_group_loc_conf_t  *conf = child;

    /* Must come before the merge below, which overwrites the unset mark that shows the groups are
       inherited. */
    if (conf->groups == NGX_CONF_UNSET_PTR) {
        conf->file = prev->file;
        conf->line = prev->line;
    }

    /* An inner "off" is NULL, not unset, so it survives outer groups; with no directive at any
       level the result is NULL as well. The two settings merge separately, so a location can
       inherit its groups and name its own user variable. */
    ngx_conf_merge_ptr_value(conf->groups, prev->groups, NULL);
    ngx_conf_merge_ptr_value(conf->user, prev->user, NULL);

    return ngx_http_grelm_group_check_conf(cf, conf);
}
