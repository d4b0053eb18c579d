/*
 * grelm_group: opens a location to the users whom the web server's group
 * file puts in one of the named groups, asking libgrelm_entry at every
 * request, so a change to the file counts from the next request on.
 *
 * The name asked about is only ever one whose password nginx has checked
 * in this request: the location must have auth_basic on under "satisfy
 * all", and the check runs after the access phase, which that request has
 * then passed, auth_basic included. Anywhere else every request is refused,
 * whatever its Authorization header says, and the error log says why.
 */

#include <ngx_config.h>
#include <ngx_core.h>
#include <ngx_http.h>

#include <grelm_entry.h>


/* Where the library reads, for saying so when it cannot. */
#define NGX_HTTP_GRELM_GROUP_FILE  "/etc/apache2/group_auth"


typedef struct {
    ngx_array_t  *groups;      /* of ngx_str_t; NULL: off */
} ngx_http_grelm_group_loc_conf_t;


/* When each kind of repeated error-log line last went out, per worker. */
typedef struct {
    time_t        unreadable_logged;
    time_t        unchecked_logged;
} ngx_http_grelm_group_main_conf_t;


/* One lookup per request: its answer, kept until the request ends. */
typedef struct {
    unsigned      looked_up:1;
    char        **groups;      /* the library's answer, or NULL */
} ngx_http_grelm_group_ctx_t;


/*
 * auth_basic's location configuration as its module lays it out. The
 * module package depends on the exact nginx ABI it was built for, so this
 * is always the layout of the nginx that loads it.
 */
typedef struct {
    ngx_http_complex_value_t  *realm;
    ngx_http_complex_value_t  *user_file;
} ngx_http_grelm_group_auth_basic_conf_t;

extern ngx_module_t  ngx_http_auth_basic_module;


static ngx_int_t ngx_http_grelm_group_handler(ngx_http_request_t *r);
static ngx_int_t ngx_http_grelm_group_variable(ngx_http_request_t *r,
    ngx_http_variable_value_t *v, uintptr_t data);
static char *ngx_http_grelm_group(ngx_conf_t *cf, ngx_command_t *cmd,
    void *conf);
static void *ngx_http_grelm_group_create_main_conf(ngx_conf_t *cf);
static void *ngx_http_grelm_group_create_loc_conf(ngx_conf_t *cf);
static char *ngx_http_grelm_group_merge_loc_conf(ngx_conf_t *cf,
    void *parent, void *child);
static ngx_int_t ngx_http_grelm_group_add_variables(ngx_conf_t *cf);
static ngx_int_t ngx_http_grelm_group_init(ngx_conf_t *cf);


static ngx_command_t  ngx_http_grelm_group_commands[] = {

    { ngx_string("grelm_group"),
      NGX_HTTP_MAIN_CONF|NGX_HTTP_SRV_CONF|NGX_HTTP_LOC_CONF|NGX_HTTP_LMT_CONF
                        |NGX_CONF_1MORE,
      ngx_http_grelm_group,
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
    NULL,                                  /* init module */
    NULL,                                  /* init process */
    NULL,                                  /* init thread */
    NULL,                                  /* exit thread */
    NULL,                                  /* exit process */
    NULL,                                  /* exit master */
    NGX_MODULE_V1_PADDING
};


static ngx_str_t  ngx_http_grelm_group_variable_name =
    ngx_string("grelm_groups");


/*
 * Text from a request or from the group file, fit for the error log:
 * backslashes, double quotes, control bytes and bytes past ASCII as \xHH.
 */
static u_char *
ngx_http_grelm_group_escaped(ngx_pool_t *pool, u_char *src, size_t len)
{
    u_char      *out, *p;
    size_t       i;
    static char  hex[] = "0123456789abcdef";

    out = ngx_pnalloc(pool, 4 * len + 1);
    if (out == NULL) {
        return (u_char *) "(no memory)";
    }

    for (p = out, i = 0; i < len; i++) {
        if (src[i] < 0x20 || src[i] >= 0x7f || src[i] == '"' || src[i] == '\\')
        {
            *p++ = '\\';
            *p++ = 'x';
            *p++ = hex[src[i] >> 4];
            *p++ = hex[src[i] & 0xf];

        } else {
            *p++ = src[i];
        }
    }

    *p = '\0';

    return out;
}


/* The required groups as "a" "b" ..., for the error log. */
static u_char *
ngx_http_grelm_group_required(ngx_pool_t *pool, ngx_array_t *groups)
{
    u_char      *out, *p, *name;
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
        name = ngx_http_grelm_group_escaped(pool, g[i].data, g[i].len);
        p = ngx_sprintf(p, "%s\"%s\"", i ? " " : "", name);
    }

    *p = '\0';

    return out;
}


/* True at most once a second for each kind of line. */
static ngx_uint_t
ngx_http_grelm_group_log_now(time_t *last)
{
    time_t  now;

    now = ngx_time();

    if (*last == now) {
        return 0;
    }

    *last = now;

    return 1;
}


/*
 * Whether nginx has checked the password of r->headers_in.user in this
 * request. The handler runs after the access phase, so under "satisfy
 * all" with auth_basic on (by auth_basic's own rule, its realm evaluated
 * for this request) that module has accepted the password. Under "satisfy
 * any" another access module may have let the request in instead, and
 * nothing tells which one did.
 */
static ngx_uint_t
ngx_http_grelm_group_password_checked(ngx_http_request_t *r)
{
    ngx_str_t                                realm;
    ngx_http_core_loc_conf_t                *clcf;
    ngx_http_grelm_group_auth_basic_conf_t  *alcf;

    clcf = ngx_http_get_module_loc_conf(r, ngx_http_core_module);

    if (clcf->satisfy != NGX_HTTP_SATISFY_ALL) {
        return 0;
    }

    alcf = ngx_http_get_module_loc_conf(r, ngx_http_auth_basic_module);

    if (alcf->realm == NULL || alcf->user_file == NULL) {
        return 0;
    }

    if (ngx_http_complex_value(r, alcf->realm, &realm) != NGX_OK) {
        return 0;
    }

    if (realm.len == 3 && ngx_strncmp(realm.data, "off", 3) == 0) {
        return 0;
    }

    return r->headers_in.user.data != NULL;
}


static void
ngx_http_grelm_group_cleanup(void *data)
{
    ngx_http_grelm_group_ctx_t  *ctx = data;

    grelm_entry_free_groups(ctx->groups);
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


/* The library's answer is NULL for an unreadable file too; tell it apart. */
static void
ngx_http_grelm_group_log_unreadable(ngx_http_request_t *r)
{
    ngx_fd_t                           fd;
    ngx_err_t                          err;
    ngx_file_info_t                    fi;
    ngx_http_grelm_group_main_conf_t  *gmcf;

    fd = ngx_open_file(NGX_HTTP_GRELM_GROUP_FILE, NGX_FILE_RDONLY,
                       NGX_FILE_OPEN, 0);

    if (fd == NGX_INVALID_FILE) {
        err = ngx_errno;

    } else {
        err = 0;

        if (ngx_fd_info(fd, &fi) != NGX_FILE_ERROR && ngx_is_dir(&fi)) {
            err = NGX_EISDIR;
        }

        ngx_close_file(fd);
    }

    if (err == 0) {
        return;
    }

    gmcf = ngx_http_get_module_main_conf(r, ngx_http_grelm_group_module);

    if (ngx_http_grelm_group_log_now(&gmcf->unreadable_logged)) {
        ngx_log_error(NGX_LOG_ERR, r->connection->log, err,
                      "grelm_group: cannot read the group file \""
                      NGX_HTTP_GRELM_GROUP_FILE "\", so every user is "
                      "refused");
    }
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


static char **
ngx_http_grelm_group_lookup(ngx_http_request_t *r,
    ngx_http_grelm_group_ctx_t *ctx, ngx_str_t *user)
{
    u_char  *name;

    if (ctx->looked_up) {
        return ctx->groups;
    }

    name = ngx_pnalloc(r->pool, user->len + 1);
    if (name == NULL) {
        return NULL;
    }

    ngx_memcpy(name, user->data, user->len);
    name[user->len] = '\0';

    ctx->groups = grelm_entry_get_groups((const char *) name);
    ctx->looked_up = 1;

    return ctx->groups;
}


static ngx_int_t
ngx_http_grelm_group_handler(ngx_http_request_t *r)
{
    char                              **g;
    size_t                              len;
    u_char                             *user;
    ngx_str_t                          *want;
    ngx_uint_t                          i;
    ngx_http_grelm_group_ctx_t         *ctx;
    ngx_http_grelm_group_loc_conf_t    *glcf;
    ngx_http_grelm_group_main_conf_t   *gmcf;

    /* Subrequests skip the access phase too. */
    if (r != r->main) {
        return NGX_DECLINED;
    }

    glcf = ngx_http_get_module_loc_conf(r, ngx_http_grelm_group_module);

    if (glcf->groups == NULL) {
        return NGX_DECLINED;
    }

    if (!ngx_http_grelm_group_password_checked(r)) {
        gmcf = ngx_http_get_module_main_conf(r, ngx_http_grelm_group_module);

        if (ngx_http_grelm_group_log_now(&gmcf->unchecked_logged)) {
            ngx_log_error(NGX_LOG_ERR, r->connection->log, 0,
                          "grelm_group needs a password check in this "
                          "location (auth_basic on, under satisfy all); "
                          "every request is refused");
        }

        return NGX_HTTP_FORBIDDEN;
    }

    if (!ngx_http_grelm_group_listable(&r->headers_in.user)) {
        user = ngx_http_grelm_group_escaped(r->pool, r->headers_in.user.data,
                                            r->headers_in.user.len);
        ngx_log_error(NGX_LOG_ERR, r->connection->log, 0,
                      "grelm_group: user \"%s\" can never be a member (an "
                      "empty name, or one holding a NUL, a comma or a line "
                      "feed), so it is in none of the groups %s",
                      user, ngx_http_grelm_group_required(r->pool,
                                                          glcf->groups));
        return NGX_HTTP_FORBIDDEN;
    }

    ctx = ngx_http_grelm_group_get_ctx(r, 1);
    if (ctx == NULL) {
        return NGX_HTTP_INTERNAL_SERVER_ERROR;
    }

    g = ngx_http_grelm_group_lookup(r, ctx, &r->headers_in.user);

    if (g == NULL) {
        ngx_http_grelm_group_log_unreadable(r);

    } else {
        want = glcf->groups->elts;

        for ( /* void */ ; *g; g++) {
            len = ngx_strlen(*g);

            for (i = 0; i < glcf->groups->nelts; i++) {
                if (len == want[i].len
                    && ngx_memcmp(*g, want[i].data, len) == 0)
                {
                    return NGX_DECLINED;
                }
            }
        }
    }

    user = ngx_http_grelm_group_escaped(r->pool, r->headers_in.user.data,
                                        r->headers_in.user.len);

    ngx_log_error(NGX_LOG_ERR, r->connection->log, 0,
                  "grelm_group: user \"%s\" is in none of the groups %s; "
                  "\"grelm-entry groups %s\" tells why",
                  user, ngx_http_grelm_group_required(r->pool, glcf->groups),
                  user);

    return NGX_HTTP_FORBIDDEN;
}


/*
 * $grelm_groups: the groups of the checked user, in the library's order,
 * separated by ":", which no group name can hold (a name ends at its
 * line's first colon). Control bytes, bytes past ASCII and "%" are
 * percent-encoded, so a name from a file saved with carriage returns can
 * never end a header line. Not found where this request looked nobody up.
 */
static ngx_int_t
ngx_http_grelm_group_variable(ngx_http_request_t *r,
    ngx_http_variable_value_t *v, uintptr_t data)
{
    char                        **g;
    u_char                       *p, *c;
    size_t                        len;
    ngx_http_grelm_group_ctx_t   *ctx;
    static char                   hex[] = "0123456789ABCDEF";

    ctx = ngx_http_grelm_group_get_ctx(r->main, 0);

    if (ctx == NULL || ctx->groups == NULL) {
        v->not_found = 1;
        return NGX_OK;
    }

    for (len = 0, g = ctx->groups; *g; g++) {
        len += 3 * ngx_strlen(*g) + 1;
    }

    p = ngx_pnalloc(r->pool, len);
    if (p == NULL) {
        return NGX_ERROR;
    }

    v->data = p;

    for (g = ctx->groups; *g; g++) {
        if (g != ctx->groups) {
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


static char *
ngx_http_grelm_group(ngx_conf_t *cf, ngx_command_t *cmd, void *conf)
{
    ngx_http_grelm_group_loc_conf_t *glcf = conf;

    ngx_str_t   *value, *g;
    ngx_uint_t   i;

    if (glcf->groups != NGX_CONF_UNSET_PTR) {
        return "is duplicate";
    }

    value = cf->args->elts;

    if (cf->args->nelts == 2 && ngx_strcmp(value[1].data, "off") == 0) {
        glcf->groups = NULL;
        return NGX_CONF_OK;
    }

    glcf->groups = ngx_array_create(cf->pool, cf->args->nelts - 1,
                                    sizeof(ngx_str_t));
    if (glcf->groups == NULL) {
        return NGX_CONF_ERROR;
    }

    for (i = 1; i < cf->args->nelts; i++) {
        if (ngx_strlchr(value[i].data, value[i].data + value[i].len, ':')
            || ngx_strlchr(value[i].data, value[i].data + value[i].len, '\n'))
        {
            ngx_conf_log_error(NGX_LOG_EMERG, cf, 0,
                               "\"%V\" can never name a group: a group's "
                               "name ends at its line's first colon",
                               &value[i]);
            return NGX_CONF_ERROR;
        }

        g = ngx_array_push(glcf->groups);
        if (g == NULL) {
            return NGX_CONF_ERROR;
        }

        *g = value[i];
    }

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

    return conf;
}


static char *
ngx_http_grelm_group_merge_loc_conf(ngx_conf_t *cf, void *parent, void *child)
{
    ngx_http_grelm_group_loc_conf_t  *prev = parent;
    ngx_http_grelm_group_loc_conf_t  *conf = child;

    ngx_conf_merge_ptr_value(conf->groups, prev->groups, NULL);

    return NGX_CONF_OK;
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


/*
 * The check runs first in the phase after the access phase, so that every
 * access module, auth_basic included, has had its say, and none can let a
 * request past it: under "satisfy any" an access handler that grants ends
 * the access phase, and later access handlers are never asked.
 */
static ngx_int_t
ngx_http_grelm_group_init(ngx_conf_t *cf)
{
    ngx_http_handler_pt        *h;
    ngx_http_core_main_conf_t  *cmcf;

    cmcf = ngx_http_conf_get_module_main_conf(cf, ngx_http_core_module);

    h = ngx_array_push(&cmcf->phases[NGX_HTTP_PRECONTENT_PHASE].handlers);
    if (h == NULL) {
        return NGX_ERROR;
    }

    *h = ngx_http_grelm_group_handler;

    return NGX_OK;
}
