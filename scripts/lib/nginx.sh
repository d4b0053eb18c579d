# SPDX-License-Identifier: Apache-2.0
# A real nginx on a loopback port, with the group module loaded and the
# group file in a private /etc/apache2: shared by the module's checks and
# its benchmark.
#
# enter_private_etc SCRIPT ARGS...: run first. Re-runs SCRIPT in a private
# mount namespace (and a user namespace when not root) in which
# /etc/apache2 is an empty tmpfs, so that the machine's /etc is never
# touched; returns only inside it.
enter_private_etc() {
  if [[ ${GRELM_PRIVATE_ETC:-} != 1 ]]; then
    local share=(unshare --mount --propagation private)
    [[ $(id -u) -eq 0 ]] || share+=(--map-root-user)
    GRELM_PRIVATE_ETC=1 exec "${share[@]}" "$@"
  fi
  if [[ -d /etc/apache2 ]]; then
    mount -t tmpfs -o mode=0755 tmpfs /etc/apache2
    return
  fi
  # No /etc/apache2 on this machine: rather than make one there, cover /etc
  # in this namespace alone, its entries still reachable through links.
  local keep
  keep=$(mktemp -d)
  mount --bind /etc "$keep"
  mount -t tmpfs -o mode=0755 tmpfs /etc
  for entry in "$keep"/* "$keep"/.[!.]*; do
    [[ -e $entry || -L $entry ]] && ln -s "$entry" "/etc/${entry##*/}"
  done
  mkdir /etc/apache2
}

group_file=/etc/apache2/group_auth

# set_group_file TEXT: the group file replaced by a rename, as an editor
# or a deployment tool replaces it (printf %b: \r, \0 and \n are bytes).
set_group_file() {
  printf '%b' "$1" >"$group_file.new" && mv -f "$group_file.new" "$group_file"
}

# A port below the kernel's range of ephemeral ports, where no client's
# connection (of a load run beside, say) can hold it.
free_port() {
  local port low=32768 high span
  read -r low high </proc/sys/net/ipv4/ip_local_port_range 2>/dev/null
  span=$((low > 21024 ? low - 20000 : 30000))
  for _ in $(seq 50); do
    port=$((20000 + RANDOM % span))
    [[ -z $(ss -Hltn "sport = :$port" 2>/dev/null) ]] && { echo "$port"; return; }
  done
  return 1
}

# running PID: whether PID runs; a child that ended and was not yet waited
# for is a zombie, which kill -0 still finds.
running() {
  local stat
  read -r stat <"/proc/$1/stat" 2>/dev/null && [[ ${stat##*) } != Z* ]]
}

# await_server PID PORT DIR LOGGED: waits until the server PID, whose files
# are in DIR, holds PORT and answers there, so that a server of another
# run that took the port in the meantime is never the one asked. 0 then;
# 2 when its logs past the first LOGGED lines of error.log say that the
# port was taken; 1 when it stopped or never answered.
await_server() {
  local pid=$1 port=$2 dir=$3 logged=$4
  for _ in $(seq 300); do
    if ss -Hltnp "sport = :$port" 2>/dev/null | grep -q "pid=$pid,"; then
      curl -s -o /dev/null "http://127.0.0.1:$port/" && return 0
    fi
    running "$pid" 2>/dev/null || break
    sleep 0.05
  done
  # Read whole before the match: a grep -q that ends first would leave
  # the writer of a pipe to SIGPIPE, which pipefail turns into "no match".
  local said
  said=$(tail -n +$((logged + 1)) "$dir/logs/error.log" 2>/dev/null
    cat "$dir/logs/stdout.log" 2>/dev/null)
  [[ $said == *'Address already in use'* ]] && return 2
  return 1
}

# serve_on_free_port VAR START DIR ARGS...: START DIR PORT ARGS... (a
# start_ function, which returns 2 when the port turned out taken) on a
# free port, on another one when that one was taken (a run in another
# worktree may pick the same one at the same time); the port in VAR.
serve_on_free_port() {
  local var=$1 start=$2 dir=$3 picked rc
  shift 3
  for _ in 1 2 3 4 5; do
    picked=$(free_port) || return 1
    "$start" "$dir" "$picked" "$@"
    rc=$?
    [[ $rc == 2 ]] && continue
    printf -v "$var" '%s' "$picked"
    return "$rc"
  done
  echo "no free port found"
  return 1
}

# start_nginx DIR PORT MAIN HTTP NGINX-COMMAND...: nginx with MAIN (the
# load_module lines) and HTTP (the inside of the http block, @PORT@ for
# the port) in its configuration, its files in DIR, one worker, as a
# background job; waits until this very nginx answers (await_server).
# When the port is taken, it returns 2.
start_nginx() {
  local dir=$1 port=$2 main=$3 http=$4
  shift 4
  mkdir -p "$dir/logs" "$dir/tmp"
  local user=""
  [[ $(id -u) -eq 0 && -z ${GRELM_NGINX_AS_ROOT:-} ]] && id www-data >/dev/null 2>&1 &&
    user="user www-data www-data;"
  [[ -n $user ]] && chown -R www-data "$dir/tmp"
  cat >"$dir/nginx.conf" <<EOF
$user
worker_processes 1;
error_log $dir/logs/error.log notice;
pid $dir/nginx.pid;
$main
events { worker_connections 512; }
http {
  access_log off;
  client_body_temp_path $dir/tmp/body;
  proxy_temp_path $dir/tmp/proxy;
  fastcgi_temp_path $dir/tmp/fastcgi;
  uwsgi_temp_path $dir/tmp/uwsgi;
  scgi_temp_path $dir/tmp/scgi;
$http
}
EOF
  sed -i "s/@PORT@/$port/g" "$dir/nginx.conf"
  local logged=0
  # Not a failing pipeline when there is no log yet: callers may run
  # under set -e -o pipefail (scripts/bench-nginx does).
  [[ ! -f $dir/logs/error.log ]] || logged=$(wc -l <"$dir/logs/error.log")
  "$@" -p "$dir" -c "$dir/nginx.conf" -g 'daemon off;' >"$dir/logs/stdout.log" 2>&1 &
  nginx_pid=$!
  local rc=0
  await_server "$nginx_pid" "$port" "$dir" "$logged" || rc=$?
  [[ $rc == 0 ]] && return 0
  if [[ $rc == 2 ]]; then
    stop_nginx
    return 2
  fi
  echo "nginx did not start:"
  cat "$dir/logs/stdout.log" "$dir/logs/error.log" 2>/dev/null | tail -20
  return 1
}

# serve_nginx VAR DIR MAIN HTTP NGINX-COMMAND...: start_nginx on a free
# port (serve_on_free_port); the port in VAR.
serve_nginx() { serve_on_free_port "$1" start_nginx "${@:2}"; }

stop_nginx() {
  [[ -n ${nginx_pid:-} ]] || return 0
  kill -QUIT "$nginx_pid" 2>/dev/null
  await_stop "$nginx_pid" nginx
  nginx_pid=""
}

# await_stop PID NAME: waits for the server PID, which was asked to stop.
# One that has not stopped within the time limit for a server command
# (one that loops in a reload, say) is killed, with a line that says so.
await_stop() {
  local pid=$1 name=$2 seconds=${server_command_seconds:-60}
  for _ in $(seq $((seconds * 20))); do
    running "$pid" 2>/dev/null || break
    sleep 0.05
  done
  if running "$pid" 2>/dev/null; then
    echo "time limit: $name (pid $pid) did not stop within $seconds s, so it was killed" >&2
    kill -KILL "$pid" 2>/dev/null
  fi
  wait "$pid" 2>/dev/null
}

# The worker of the nginx started last (its only child).
nginx_worker() { pgrep -P "$nginx_pid" | head -1; }

# basic USER PASSWORD: an Authorization header value (printf %b bytes).
basic() { printf 'Basic %s' "$(printf '%b:%b' "$1" "$2" | base64 -w0)"; }

# status PORT METHOD PATH [AUTH-HEADER-VALUE]: the response's status code.
status() {
  local port=$1 method=$2 path=$3 auth=${4:-}
  local args=(-s -o /dev/null -w '%{http_code}' -X "$method" --max-time 10)
  [[ -n $auth ]] && args+=(-H "Authorization: $auth")
  curl "${args[@]}" "http://127.0.0.1:$port$path"
}
