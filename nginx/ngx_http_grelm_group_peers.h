/* SPDX-License-Identifier: Apache-2.0 */
/*
 * What grelm_group learns from nginx's other access modules (allow and
 * deny, auth_basic, auth_request): their access handlers, and what their
 * location configurations hold. The layouts this leans on are those
 * modules' own, private to them; ngx_http_grelm_group_peers.c keeps them,
 * so that the module itself reads only these answers.
 */

#ifndef NGX_HTTP_GRELM_GROUP_PEERS_H_INCLUDED_
#define NGX_HTTP_GRELM_GROUP_PEERS_H_INCLUDED_


#include <ngx_config.h>
#include <ngx_core.h>
#include <ngx_http.h>


typedef enum {
    ngx_http_grelm_group_password_none = 0,   /* auth_basic off or not set */
    ngx_http_grelm_group_password_no_file,    /* no auth_basic_user_file */
    ngx_http_grelm_group_password_checked,
    ngx_http_grelm_group_password_per_request /* the realm is a variable */
} ngx_http_grelm_group_password_e;


/* The access handler of allow and deny, learnt, not replaced. */
ngx_int_t ngx_http_grelm_group_learn_address_handler(ngx_conf_t *cf,
    ngx_array_t *handlers, ngx_http_handler_pt *theirs);

/* own in the places of auth_basic's and auth_request's handlers, which
 * come back in *basic and *request. */
ngx_int_t ngx_http_grelm_group_stand_in_basic(ngx_conf_t *cf,
    ngx_array_t *handlers, ngx_http_handler_pt own,
    ngx_http_handler_pt *basic);
ngx_int_t ngx_http_grelm_group_stand_in_request(ngx_conf_t *cf,
    ngx_array_t *handlers, ngx_http_handler_pt own,
    ngx_http_handler_pt *request);

/* In a merge of location configurations: what auth_basic checks there,
 * and whether auth_request is on. */
ngx_http_grelm_group_password_e ngx_http_grelm_group_password(ngx_conf_t *cf);
ngx_uint_t ngx_http_grelm_group_sign_on(ngx_conf_t *cf);

/*
 * The values (as written, "$upstream_http_x_user" say) of the
 * auth_request_set lines there that set the variable with this index, in
 * their order; NULL where none does, or on no memory (with *error set).
 */
ngx_array_t *ngx_http_grelm_group_sign_on_sources(ngx_conf_t *cf,
    ngx_int_t index, ngx_uint_t *error);


#endif /* NGX_HTTP_GRELM_GROUP_PEERS_H_INCLUDED_ */
