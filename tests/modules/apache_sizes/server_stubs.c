/* SPDX-License-Identifier: Apache-2.0 */
/*
 * What only the server defines, for the size checks' program: the module
 * refers to it, but the checks never call it. Each ends the program if
 * it ever is called. Declared without the server's headers, whose
 * prototypes these do not need to match: a call never reaches them.
 */
#include <stdlib.h>

void ap_auth_type(void);
void ap_getword_conf(void);
void ap_hook_check_authz(void);
void ap_hook_fixups(void);
void ap_log_error_(void);
void ap_log_rerror_(void);
void ap_register_auth_provider(void);

void ap_auth_type(void) { abort(); }
void ap_getword_conf(void) { abort(); }
void ap_hook_check_authz(void) { abort(); }
void ap_hook_fixups(void) { abort(); }
void ap_log_error_(void) { abort(); }
void ap_log_rerror_(void) { abort(); }
void ap_register_auth_provider(void) { abort(); }
