/* SPDX-License-Identifier: Apache-2.0 */
/*
 * What the files of the grelm_group module share, private to them: its
 * configurations, what a request keeps, and the functions one file calls
 * in another. docs/nginx-module.md gives the files in the order a request
 * walks them.
 */

#ifndef NGX_HTTP_GRELM_GROUP_H_INCLUDED_
#define NGX_HTTP_GRELM_GROUP_H_INCLUDED_


#include <ngx_config.h>
#include <ngx_core.h>
#include <ngx_http.h>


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


extern ngx_module_t  ngx_http_grelm_group_module;


/* Configuration (ngx_http_grelm_group_conf_check.c). */
char *ngx_http_grelm_group_check_conf(ngx_conf_t *cf,
    ngx_http_grelm_group_loc_conf_t *conf);

/* The phase engine (ngx_http_grelm_group_phase_setup.c and _checkers.c). */
ngx_int_t ngx_http_grelm_group_init(ngx_conf_t *cf);
ngx_int_t ngx_http_grelm_group_init_module(ngx_cycle_t *cycle);
ngx_int_t ngx_http_grelm_group_last_handler(ngx_http_request_t *r);

/* In auth_basic's and auth_request's places
 * (ngx_http_grelm_group_verified_user.c). */
ngx_int_t ngx_http_grelm_group_basic_handler(ngx_http_request_t *r);
ngx_int_t ngx_http_grelm_group_request_handler(ngx_http_request_t *r);

/* The verdict (ngx_http_grelm_group_verdict.c). */
ngx_int_t ngx_http_grelm_group_vouch(ngx_http_request_t *r, ngx_int_t rc,
    ngx_str_t *user);
ngx_int_t ngx_http_grelm_group_nameless_approval(ngx_http_request_t *r,
    ngx_int_t rc);

/* $grelm_groups (ngx_http_grelm_group_variable.c). */
ngx_int_t ngx_http_grelm_group_add_variables(ngx_conf_t *cf);

/* What a request keeps (ngx_http_grelm_group_lookup.c). */
ngx_http_grelm_group_ctx_t *ngx_http_grelm_group_get_ctx(
    ngx_http_request_t *r, ngx_uint_t create);
void ngx_http_grelm_group_this_run(ngx_http_request_t *r,
    ngx_http_grelm_group_ctx_t *ctx);
char **ngx_http_grelm_group_lookup(ngx_http_request_t *r,
    ngx_http_grelm_group_ctx_t *ctx);
ngx_uint_t ngx_http_grelm_group_listable(ngx_str_t *user);

/* The log lines (ngx_http_grelm_group_log.c). */
ngx_int_t ngx_http_grelm_group_unknown_handler(ngx_http_request_t *r,
    const char *which);
void ngx_http_grelm_group_log_refusal(ngx_http_request_t *r,
    ngx_http_grelm_group_loc_conf_t *glcf,
    ngx_http_grelm_group_verdict_e verdict, ngx_str_t *user, ngx_err_t err);
u_char *ngx_http_grelm_group_escaped(ngx_pool_t *pool, u_char *src,
    size_t len);


#endif /* NGX_HTTP_GRELM_GROUP_H_INCLUDED_ */
