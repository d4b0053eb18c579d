/* SPDX-License-Identifier: Apache-2.0 */
/*
 * The module's error-log lines, and the one way they show text that comes
 * from a request, the configuration or the group file: escaped, so that
 * no byte of it can forge or end a line.
 */

#include <ngx_config.h>
#include <ngx_core.h>
#include <ngx_http.h>

#include "grelm_group_file_path.h"
#include "ngx_http_grelm_group.h"


/* Where the library reads, for saying so when it cannot: the same build
 * setting as the library's. */
#define NGX_HTTP_GRELM_GROUP_FILE  GRELM_GROUP_FILE_PATH


static const char *ngx_http_grelm_group_file_kind(void);
static u_char *ngx_http_grelm_group_shell_word(ngx_pool_t *pool,
    ngx_str_t *name);
static u_char *ngx_http_grelm_group_required(ngx_pool_t *pool,
    ngx_array_t *groups);
static u_char *ngx_http_grelm_group_escape(u_char *dst, u_char *src,
    size_t len);


/* Where an access handler that the module calls is not there: the
 * request is refused, with one line, and nothing is called. */
ngx_int_t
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
 * The one error-log line of a refusal, at the level of auth_basic's own,
 * naming its cause. The connection's action ("sending to client", left
 * by the proxied sign-on subrequest) describes nothing the module does,
 * so it is left out of the line.
 */
void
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


/* One name escaped, NUL-terminated, in the pool. */
u_char *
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
