/* SPDX-License-Identifier: Apache-2.0 */
/*
 * mod_authz_grelm_group: "Require grelm-group NAME [NAME ...]", an
 * authorization provider for mod_authz_core that grants a request when
 * libgrelm_entry lists the authenticated user in one of the named groups
 * of the web server's group file. The library reads the file at every
 * call, so a change to it counts from the next request on.
 *
 * The name asked about is only ever r->user, and only where this
 * request's own chain verified it. r->user alone proves nothing:
 * mod_auth_basic sets it before it checks the password and leaves it on a
 * 401, and the core copies it into the internal redirect of an
 * ErrorDocument and skips authentication there. So the module notes the
 * user at the start of the authorization phase, which the core enters
 * only once authentication said OK, and at fixups, which a request
 * reaches only once it was let in; a redirect or subrequest that skipped
 * authentication counts only where the request it came from was let in,
 * and never as the error document of a 401 or 403. Without that a
 * provider answers AUTHZ_DENIED_NO_USER, and the core asks for
 * credentials, as it does for "Require group". mod_authz_core combines the
 * answers (RequireAny, RequireAll, RequireNone, "Require not").
 *
 * Every answer that the library could not give is AUTHZ_GENERAL_ERROR,
 * as mod_authz_dbd answers for a database it cannot ask: a file that
 * cannot be read, memory, a file that changed at every reading, a user on
 * more than four lines. A plain denial would turn into a grant under
 * "Require not grelm-group" or <RequireNone>. The library's errno after a
 * NULL answer says which; only 0 is "listed in no group", and the module
 * never opens the file itself to guess, which would race with the file.
 *
 * AuthzGrelmGroupVariable names an environment variable that holds the
 * verified user's groups, for RequestHeader, CGI and proxies. The groups
 * are asked once per request: the answer is kept with the request that
 * the client sent, for its subrequests and internal redirects, as long as
 * the user is the same. A name that a client can set or shadow (HTTP_*,
 * the CGI variables the core fills from the request) is refused.
 *
 * Log lines go through ap_log_rerror, which escapes every control byte,
 * backslash and double quote of the message, so the module's own lines
 * hold no double quotes.
 */

#include <errno.h>
#include <string.h>

#include "apr_file_io.h"
#include "apr_lib.h"
#include "apr_strings.h"
#include "apr_tables.h"

#include "ap_provider.h"
#include "httpd.h"
#include "http_config.h"
#include "http_core.h"
#include "http_log.h"
#include "http_request.h"
#include "mod_auth.h"

#include <grelm_entry.h>

/* Where the library reads, for saying so when it cannot: the same build
 * setting as the library's. */
#include "grelm_group_file_path.h"
#define GRELM_GROUP_FILE GRELM_GROUP_FILE_PATH

module AP_MODULE_DECLARE_DATA authz_grelm_group_module;

typedef struct {
    const char *variable; /* NULL: unset here; "": Off */
} grelm_dir_conf;

/* One lookup's answer, kept with the request the client sent. */
typedef struct {
    const char *user;   /* whom it is for; NULL: none yet */
    char **groups;      /* the library's answer, freed with the request */
    int err;            /* its errno when the answer is NULL: 0 is none */
} grelm_answer;

/* What the module knows of one request_rec (each internal redirect and
 * subrequest has its own). */
typedef struct {
    const char *authenticated; /* r->user as the authorization phase began */
    int verified;              /* set at fixups: r->user is to be trusted */
    grelm_answer *answer;      /* the lookup, on the client's request only */
} grelm_request_state;

typedef enum {
    GRELM_MEMBER,
    GRELM_NOT_MEMBER,
    GRELM_NEVER_MEMBER,
    GRELM_UNTOLD        /* the library could not tell: its errno says why */
} grelm_verdict;

/* Whether the library could list the name at all: not empty, and no
 * comma or line feed, which a member name cannot hold (a C string holds
 * no NUL). */
static int grelm_listable(const char *user)
{
    return user[0] != '\0' && strpbrk(user, ",\n") == NULL;
}

static apr_status_t grelm_free_answer(void *data)
{
    grelm_answer *answer = data;

    grelm_entry_free_groups(answer->groups);
    answer->groups = NULL;
    return APR_SUCCESS;
}

/* The request the client sent, which its subrequests and internal
 * redirects share a pool with or outlive. */
static request_rec *grelm_initial_request(request_rec *r)
{
    for (;;) {
        if (r->main) {
            r = r->main;
        }
        else if (r->prev) {
            r = r->prev;
        }
        else {
            return r;
        }
    }
}

static grelm_request_state *grelm_state(request_rec *r)
{
    grelm_request_state *state =
        ap_get_module_config(r->request_config, &authz_grelm_group_module);

    if (state == NULL) {
        state = apr_pcalloc(r->pool, sizeof(*state));
        ap_set_module_config(r->request_config, &authz_grelm_group_module,
                             state);
    }
    return state;
}

/* The groups of `user`, asked once per request and name. */
static grelm_answer *grelm_lookup(request_rec *r, const char *user)
{
    request_rec *initial = grelm_initial_request(r);
    grelm_request_state *state = grelm_state(initial);
    grelm_answer *answer = state->answer;

    if (answer == NULL) {
        answer = apr_pcalloc(initial->pool, sizeof(*answer));
        state->answer = answer;
        apr_pool_cleanup_register(initial->pool, answer, grelm_free_answer,
                                  apr_pool_cleanup_null);
    }
    if (answer->user == NULL || strcmp(answer->user, user) != 0) {
        grelm_entry_free_groups(answer->groups);
        errno = 0;
        answer->groups = grelm_entry_get_groups(user);
        answer->err = answer->groups == NULL ? errno : 0;
        answer->user = apr_pstrdup(initial->pool, user);
    }
    return answer;
}

/* The start of the authorization phase, which the core reaches only where
 * an authentication module said OK for r->user in this very request. */
static int grelm_note_authenticated(request_rec *r)
{
    if (r->user != NULL) {
        grelm_state(r)->authenticated = apr_pstrdup(r->pool, r->user);
    }
    return DECLINED;
}

static int grelm_same_user(const char *a, const char *b)
{
    return a != NULL && b != NULL && strcmp(a, b) == 0;
}

/* Whether r->user was verified in this request's own chain, as known at
 * fixups, which a request reaches only once it was let in: authenticated
 * here, or inherited, where the core skipped authentication, from a
 * request that was itself verified and let in. The error document of a
 * 401 or 403 never counts, whatever the request before it was. */
static int grelm_verified_at_fixups(request_rec *r)
{
    const grelm_request_state *from;

    if (r->user == NULL) {
        return 0;
    }
    if (grelm_same_user(grelm_state(r)->authenticated, r->user)) {
        return 1;
    }
    if (r->prev != NULL && r->prev->per_dir_config == r->per_dir_config) {
        if (r->prev->status == HTTP_UNAUTHORIZED
            || r->prev->status == HTTP_FORBIDDEN) {
            return 0;
        }
        from = ap_get_module_config(r->prev->request_config,
                                    &authz_grelm_group_module);
    }
    else if (r->main != NULL && r->main->per_dir_config == r->per_dir_config) {
        from = ap_get_module_config(r->main->request_config,
                                    &authz_grelm_group_module);
    }
    else {
        return 0;
    }
    return from != NULL && from->verified
           && grelm_same_user(from->authenticated, r->user);
}

static grelm_verdict grelm_check(request_rec *r,
                                 const apr_array_header_t *wanted,
                                 const grelm_answer **failed)
{
    const char **names = (const char **) wanted->elts;
    grelm_answer *answer;
    char **g;
    int i;

    if (!grelm_listable(r->user)) {
        return GRELM_NEVER_MEMBER;
    }
    answer = grelm_lookup(r, r->user);
    if (answer->groups == NULL) {
        *failed = answer;
        return answer->err != 0 ? GRELM_UNTOLD : GRELM_NOT_MEMBER;
    }
    for (g = answer->groups; *g; g++) {
        for (i = 0; i < wanted->nelts; i++) {
            if (strcmp(*g, names[i]) == 0) {
                return GRELM_MEMBER;
            }
        }
    }
    return GRELM_NOT_MEMBER;
}

/* The log line for an answer the library could not give, at error, naming
 * the cause by the library's errno; `purpose` says what asked (the groups
 * of a Require line, or the variable). */
static void grelm_log_untold(request_rec *r, int err, const char *purpose)
{
    const char *what;

    switch (err) {
    case EINVAL:
        what = "is not a regular file (a FIFO, a socket or a device is there)";
        break;
    case ESTALE:
        what = "changed while it was read, at every reading";
        break;
    case ERANGE:
        ap_log_rerror(APLOG_MARK, APLOG_ERR, 0, r,
                      "authz_grelm_group: user %s is listed by more than "
                      "four lines of the group file %s, so it cannot be "
                      "checked for %s for %s; 'grelm-entry groups %s' "
                      "names the lines",
                      r->user, GRELM_GROUP_FILE, purpose, r->uri, r->user);
        return;
    default:
        /* ENOMEM, and the errno of open(), fstat() or read(), which
         * Apache prints with its text: "(2)No such file or directory". */
        ap_log_rerror(APLOG_MARK, APLOG_ERR, APR_FROM_OS_ERROR(err), r,
                      "authz_grelm_group: cannot read the group file %s, so "
                      "user %s cannot be checked for %s for %s",
                      GRELM_GROUP_FILE, r->user, purpose, r->uri);
        return;
    }
    ap_log_rerror(APLOG_MARK, APLOG_ERR, 0, r,
                  "authz_grelm_group: the group file %s %s, so user %s "
                  "cannot be checked for %s for %s",
                  GRELM_GROUP_FILE, what, r->user, purpose, r->uri);
}

static authz_status grelm_check_authorization(request_rec *r,
                                              const char *require_args,
                                              const void *parsed)
{
    const apr_array_header_t *wanted = parsed;
    const grelm_answer *failed = NULL;

    if (!grelm_same_user(grelm_state(r)->authenticated, r->user)) {
        if (ap_auth_type(r) == NULL) {
            ap_log_rerror(APLOG_MARK, APLOG_ERR, 0, r,
                          "authz_grelm_group: the groups %s required for %s "
                          "need an authenticated user, but no AuthType is "
                          "in force there (AuthType None or none set), so "
                          "no user is ever verified",
                          require_args, r->uri);
        }
        return AUTHZ_DENIED_NO_USER;
    }

    switch (grelm_check(r, wanted, &failed)) {
    case GRELM_MEMBER:
        return AUTHZ_GRANTED;

    case GRELM_NOT_MEMBER:
        ap_log_rerror(APLOG_MARK, APLOG_INFO, 0, r,
                      "authz_grelm_group: user %s is in none of the groups "
                      "%s required for %s; 'grelm-entry groups %s' tells why",
                      r->user, require_args, r->uri, r->user);
        return AUTHZ_DENIED;

    case GRELM_NEVER_MEMBER:
        ap_log_rerror(APLOG_MARK, APLOG_INFO, 0, r,
                      "authz_grelm_group: user %s can never be a member (an "
                      "empty name, or one holding a comma or a line feed), so "
                      "it is in none of the groups %s required for %s",
                      r->user, require_args, r->uri);
        return AUTHZ_DENIED;

    default:
        grelm_log_untold(r, failed->err,
                         apr_psprintf(r->pool, "the groups %s required",
                                      require_args));
        return AUTHZ_GENERAL_ERROR;
    }
}

/*
 * Apache's configuration reader ends a line's text at a NUL byte, so a
 * name cut short there would be read as another, shorter name. Which of
 * a file's lines end a directive (the lines that it continues included)
 * holding a NUL is read once per file and reading, kept with the
 * reading's temporary pool, so that each Require line then costs only a
 * look at its own entry, however many the file holds.
 */
typedef struct {
    unsigned char *nul; /* nul[n]: the directive ending at line n holds one */
    int lines;
} grelm_nul_lines;

static const grelm_nul_lines *grelm_read_nul_lines(cmd_parms *cmd,
                                                  const char *filename)
{
    const char *key = apr_pstrcat(cmd->temp_pool, "authz_grelm_group:nul:",
                                  filename, NULL);
    grelm_nul_lines *found = NULL;
    apr_file_t *file;
    char buf[8192], previous = '\n';
    apr_size_t n, i;
    int line = 1, size = 256, nul = 0;

    apr_pool_userdata_get((void **) &found, key, cmd->temp_pool);
    if (found != NULL) {
        return found;
    }
    found = apr_pcalloc(cmd->temp_pool, sizeof(*found));
    found->nul = apr_pcalloc(cmd->temp_pool, size);
    if (apr_file_open(&file, filename, APR_FOPEN_READ, APR_OS_DEFAULT,
                      cmd->temp_pool) == APR_SUCCESS) {
        for (;;) {
            n = sizeof(buf);
            if (apr_file_read(file, buf, &n) != APR_SUCCESS || n == 0) {
                break;
            }
            for (i = 0; i < n; i++) {
                if (buf[i] == '\0') {
                    nul = 1;
                }
                else if (buf[i] == '\n') {
                    if (line >= size) {
                        unsigned char *more = apr_pcalloc(cmd->temp_pool,
                                                          2 * size);
                        memcpy(more, found->nul, size);
                        found->nul = more;
                        size *= 2;
                    }
                    found->nul[line] = (unsigned char) nul;
                    if (previous != '\\') {
                        nul = 0;
                    }
                    line++;
                }
                previous = buf[i];
            }
        }
        apr_file_close(file);
    }
    if (line >= size) {
        unsigned char *more = apr_pcalloc(cmd->temp_pool, line + 1);
        memcpy(more, found->nul, size);
        found->nul = more;
    }
    found->nul[line] = (unsigned char) nul; /* a last line with no line feed */
    found->lines = line;
    apr_pool_userdata_setn(found, key, NULL, cmd->temp_pool);
    return found;
}

static int grelm_line_holds_nul(cmd_parms *cmd)
{
    const ap_directive_t *d = cmd->directive;
    const grelm_nul_lines *lines;

    if (d == NULL || d->filename == NULL) {
        return 0;
    }
    lines = grelm_read_nul_lines(cmd, d->filename);
    return d->line_num >= 1 && d->line_num <= lines->lines
           && lines->nul[d->line_num];
}

/*
 * The names of a Require line, checked when the configuration is read:
 * a name that no line of the file could ever give would make the line a
 * check that nobody passes, so it is refused, and Apache names the line.
 */
static const char *grelm_parse_require(cmd_parms *cmd, const char *line,
                                       const void **parsed)
{
    apr_array_header_t *names = apr_array_make(cmd->pool, 2, sizeof(char *));
    const char *word;
    int quoted;

    for (;;) {
        while (apr_isspace(*line)) {
            line++;
        }
        if (*line == '\0') {
            break;
        }
        quoted = *line == '"' || *line == '\'';
        /* Only a quoted "" gives an empty word here. */
        word = ap_getword_conf(cmd->pool, &line);
        if (word[0] == '\0') {
            return "Require grelm-group: a group name cannot be empty";
        }
        if (word[0] == '#' && !quoted) {
            return apr_psprintf(cmd->pool,
                                "Require grelm-group: %s is read as a group "
                                "name, as is every word after it: Apache has "
                                "no comments after a directive, so put the "
                                "comment on a line of its own (or quote a "
                                "group whose name starts with #)", word);
        }
        if (strchr(word, ':') != NULL) {
            return apr_psprintf(cmd->pool,
                                "Require grelm-group: the group name %s "
                                "holds a colon, which ends a group's name in "
                                "the group file, so no one is ever in it",
                                word);
        }
        if (strchr(word, '\n') != NULL) {
            return "Require grelm-group: a group name cannot hold a line "
                   "feed";
        }
        if (strchr(word, ',') != NULL) {
            ap_log_error(APLOG_MARK, APLOG_WARNING, 0, cmd->server,
                         "authz_grelm_group: Require grelm-group on line %d "
                         "of %s takes %s as one group name, commas and all: "
                         "names are separated by blanks",
                         cmd->directive ? cmd->directive->line_num : 0,
                         cmd->directive && cmd->directive->filename
                             ? cmd->directive->filename : "?",
                         word);
        }
        *(const char **) apr_array_push(names) = word;
    }
    if (grelm_line_holds_nul(cmd)) {
        return "Require grelm-group: the line holds a NUL byte, where Apache "
               "would cut a group name short";
    }
    if (names->nelts == 0) {
        return "Require grelm-group needs at least one group name";
    }
    *parsed = names;
    return NULL;
}

static const authz_provider grelm_group_provider = {
    &grelm_check_authorization,
    &grelm_parse_require,
};

/* Percent-encodes control bytes, bytes past ASCII and "%", so that a name
 * from a file saved with carriage returns never ends a header line; ":"
 * separates the groups, since no group name can hold one. */
static const char *grelm_escaped_groups(apr_pool_t *pool, char **groups)
{
    static const char hex[] = "0123456789ABCDEF";
    apr_size_t len = 1;
    char **g;
    char *out, *p;
    const unsigned char *c;

    for (g = groups; *g; g++) {
        len += 3 * strlen(*g) + 1;
    }
    p = out = apr_palloc(pool, len);
    for (g = groups; *g; g++) {
        if (g != groups) {
            *p++ = ':';
        }
        for (c = (const unsigned char *) *g; *c; c++) {
            if (*c < 0x20 || *c >= 0x7f || *c == '%') {
                *p++ = '%';
                *p++ = hex[*c >> 4];
                *p++ = hex[*c & 0xf];
            }
            else {
                *p++ = (char) *c;
            }
        }
    }
    *p = '\0';
    return out;
}

/*
 * Notes whether the request's user is verified, for the redirects and
 * subrequests that come from it, and fills the variable for the handler
 * and for mod_headers, whose fixup runs last. It is always set where it
 * is asked for, empty without a verified user or groups, so that no
 * value from elsewhere (SetEnvIf from a request header) passes for the
 * groups. Where the library could not tell the groups, the request ends
 * with 500: an empty variable would tell the application "in no group".
 */
static int grelm_fixups(request_rec *r)
{
    grelm_dir_conf *conf =
        ap_get_module_config(r->per_dir_config, &authz_grelm_group_module);
    grelm_request_state *state = grelm_state(r);
    const char *value = "";
    grelm_answer *answer;

    state->verified = grelm_verified_at_fixups(r);
    if (state->verified) {
        state->authenticated = apr_pstrdup(r->pool, r->user);
    }
    if (conf->variable == NULL || conf->variable[0] == '\0') {
        return DECLINED;
    }
    if (state->verified && grelm_listable(r->user)) {
        answer = grelm_lookup(r, r->user);
        if (answer->groups != NULL) {
            value = grelm_escaped_groups(r->pool, answer->groups);
        }
        else if (answer->err != 0) {
            grelm_log_untold(r, answer->err,
                             apr_psprintf(r->pool, "the variable %s",
                                          conf->variable));
            return HTTP_INTERNAL_SERVER_ERROR;
        }
    }
    apr_table_set(r->subprocess_env, conf->variable, value);
    return DECLINED;
}

/*
 * Names that a client can set or shadow: mod_cgi and the core fill them
 * from the request (HTTP_* from its headers), and a redirect renames each
 * variable X of the request before it to REDIRECT_X. The environment is
 * an APR table, whose keys compare without case, so neither do these.
 */
static const char *const grelm_client_prefixes[] = {
    "HTTP_", "REDIRECT_", "CONTENT_", "SSL_", NULL
};
static const char *const grelm_client_names[] = {
    "AUTH_TYPE", "CONTEXT_DOCUMENT_ROOT", "CONTEXT_PREFIX", "DOCUMENT_ROOT",
    "GATEWAY_INTERFACE", "HTTPS", "PATH", "PATH_INFO", "PATH_TRANSLATED",
    "QUERY_STRING", "REMOTE_ADDR", "REMOTE_HOST", "REMOTE_IDENT",
    "REMOTE_PORT", "REMOTE_USER", "REQUEST_METHOD", "REQUEST_SCHEME",
    "REQUEST_URI", "SCRIPT_FILENAME", "SCRIPT_NAME", "SCRIPT_URI",
    "SCRIPT_URL", "SERVER_ADDR", "SERVER_ADMIN", "SERVER_NAME",
    "SERVER_PORT", "SERVER_PROTOCOL", "SERVER_SIGNATURE", "SERVER_SOFTWARE",
    "UNIQUE_ID", NULL
};

static int grelm_client_can_set(const char *name)
{
    int i;

    for (i = 0; grelm_client_prefixes[i] != NULL; i++) {
        if (strncasecmp(name, grelm_client_prefixes[i],
                        strlen(grelm_client_prefixes[i])) == 0) {
            return 1;
        }
    }
    for (i = 0; grelm_client_names[i] != NULL; i++) {
        if (strcasecmp(name, grelm_client_names[i]) == 0) {
            return 1;
        }
    }
    return 0;
}

static const char *grelm_set_variable(cmd_parms *cmd, void *dir,
                                      const char *name)
{
    grelm_dir_conf *conf = dir;
    const char *c;

    if (strcasecmp(name, "Off") == 0) {
        conf->variable = "";
        return NULL;
    }
    if (strcasecmp(name, "On") == 0) {
        return "AuthzGrelmGroupVariable takes the name of the variable to "
               "set, such as GRELM_GROUPS, or Off; On would name a variable "
               "On";
    }
    for (c = name; *c; c++) {
        if (!apr_isalnum(*c) && *c != '_') {
            break;
        }
    }
    if (name[0] == '\0' || *c != '\0' || apr_isdigit(name[0])) {
        return apr_psprintf(cmd->pool,
                            "AuthzGrelmGroupVariable takes Off or the name of "
                            "an environment variable (letters, digits and "
                            "underscores, not starting with a digit), not %s",
                            name);
    }
    if (grelm_client_can_set(name)) {
        return apr_psprintf(cmd->pool,
                            "AuthzGrelmGroupVariable %s: a client can set or "
                            "shadow that variable through its request (HTTP_* "
                            "from its headers, the CGI variables, REDIRECT_*), "
                            "so it could pass for the groups; choose another "
                            "name, such as GRELM_GROUPS", name);
    }
    conf->variable = name;
    return NULL;
}

static void *grelm_create_dir_conf(apr_pool_t *p, char *dir)
{
    return apr_pcalloc(p, sizeof(grelm_dir_conf));
}

static void *grelm_merge_dir_conf(apr_pool_t *p, void *base_conf, void *add_conf)
{
    grelm_dir_conf *base = base_conf, *add = add_conf;
    grelm_dir_conf *conf = apr_pcalloc(p, sizeof(*conf));

    conf->variable = add->variable != NULL ? add->variable : base->variable;
    return conf;
}

static const command_rec grelm_commands[] = {
    AP_INIT_TAKE1("AuthzGrelmGroupVariable", grelm_set_variable, NULL,
                  OR_AUTHCFG,
                  "An environment variable to hold the authenticated user's "
                  "groups from the web server's group file, or Off"),
    {NULL}
};

static void grelm_register_hooks(apr_pool_t *p)
{
    ap_register_auth_provider(p, AUTHZ_PROVIDER_GROUP, "grelm-group",
                              AUTHZ_PROVIDER_VERSION, &grelm_group_provider,
                              AP_AUTH_INTERNAL_PER_CONF);
    /* Per configuration, as mod_authz_core's own hooks, so that the core
     * still skips authentication where a redirect keeps the
     * configuration of the request it came from. */
    ap_hook_check_authz(grelm_note_authenticated, NULL, NULL,
                        APR_HOOK_REALLY_FIRST, AP_AUTH_INTERNAL_PER_CONF);
    ap_hook_fixups(grelm_fixups, NULL, NULL, APR_HOOK_REALLY_FIRST);
}

AP_DECLARE_MODULE(authz_grelm_group) = {
    STANDARD20_MODULE_STUFF,
    grelm_create_dir_conf,
    grelm_merge_dir_conf,
    NULL,
    NULL,
    grelm_commands,
    grelm_register_hooks
};
