# SPDX-License-Identifier: Apache-2.0
# A real Apache httpd (Debian's apache2 binary) on a loopback port, with
# a configuration and server root of its own, never the system's service:
# shared by the Apache module's checks and its benchmark. Needs
# scripts/lib/nginx.sh (the private /etc/apache2, free_port, await_server,
# serve_on_free_port, basic, status).

# The Apache to run (a command and its first arguments) and its modules.
apache_binary=(/usr/sbin/apache2)
apache_modules=/usr/lib/apache2/modules

# write_apache_conf DIR PORT BODY: DIR/apache2.conf with one event child of
# fixed size (so that its memory can be read), the modules the checks use,
# and BODY (@PORT@ for the port; more LoadModule lines may come first in
# it); DIR/envvars, empty, so that APACHE_CONFDIR=DIR apachectl reads it.
write_apache_conf() {
  local dir=$1 port=$2 body=$3 user=""
  mkdir -p "$dir/logs" "$dir/run"
  [[ $(id -u) -eq 0 ]] && id www-data >/dev/null 2>&1 && user="User www-data
Group www-data"
  : >"$dir/envvars"
  cat >"$dir/apache2.conf" <<CONF
ServerRoot $dir
ServerName 127.0.0.1
Listen 127.0.0.1:@PORT@
PidFile $dir/run/httpd.pid
DefaultRuntimeDir $dir/run
Mutex file:$dir/run default
ErrorLog $dir/logs/error.log
LogLevel warn authz_grelm_group:info
$user
LoadModule mpm_event_module $apache_modules/mod_mpm_event.so
StartServers 1
ServerLimit 1
MinSpareThreads 1
MaxSpareThreads 64
ThreadsPerChild 64
MaxRequestWorkers 64
MaxConnectionsPerChild 0
KeepAliveTimeout 30
LoadModule authn_core_module $apache_modules/mod_authn_core.so
LoadModule authn_file_module $apache_modules/mod_authn_file.so
LoadModule auth_basic_module $apache_modules/mod_auth_basic.so
LoadModule authz_core_module $apache_modules/mod_authz_core.so
LoadModule authz_host_module $apache_modules/mod_authz_host.so
LoadModule authz_user_module $apache_modules/mod_authz_user.so
$body
CONF
  sed -i "s/@PORT@/$port/g" "$dir/apache2.conf"
}

# start_apache DIR PORT BODY [ENV...]: Apache in the foreground as a
# background job, with ENV (NAME=VALUE) in its environment; waits until
# this very Apache holds the port and answers. Returns 2 when the port
# turned out taken.
start_apache() {
  local dir=$1 port=$2 body=$3
  shift 3
  write_apache_conf "$dir" "$port" "$body"
  # The log is there before Apache runs: one that stops before it opens
  # its log (a port taken) must still be read for the reason, under
  # pipefail too.
  : >>"$dir/logs/error.log"
  local logged
  logged=$(wc -l <"$dir/logs/error.log")
  env "$@" "${apache_binary[@]}" -d "$dir" -f "$dir/apache2.conf" -DFOREGROUND \
    >"$dir/logs/stdout.log" 2>&1 &
  apache_pid=$!
  local rc=0
  await_server "$apache_pid" "$port" "$dir" "$logged" || rc=$?
  [[ $rc == 0 ]] && return 0
  if [[ $rc == 2 ]]; then
    stop_apache
    return 2
  fi
  echo "apache did not start:"
  cat "$dir/logs/stdout.log" "$dir/logs/error.log" 2>/dev/null | tail -20
  return 1
}

# serve_apache VAR DIR BODY [ENV...]: start_apache on a free port
# (serve_on_free_port); the port in VAR.
serve_apache() { serve_on_free_port "$1" start_apache "${@:2}"; }

stop_apache() {
  [[ -n ${apache_pid:-} ]] || return 0
  kill -TERM "$apache_pid" 2>/dev/null
  await_stop "$apache_pid" apache
  apache_pid=""
}

# The child of the Apache started last that serves requests: the event
# MPM's, with its threads, and not mod_cgid's single-threaded daemon.
apache_worker() {
  local pid
  for pid in $(pgrep -P "$apache_pid"); do
    awk -v pid="$pid" '/^Threads:/ {print $2, pid}' "/proc/$pid/status"
  done | sort -n | tail -1 | cut -d' ' -f2
}

# sha_password PASSWORD: the {SHA} form that Apache's password files take,
# cheap to check, so that it hides nothing in a benchmark.
sha_password() { printf '{SHA}%s' "$(printf '%s' "$1" | openssl sha1 -binary | base64)"; }
