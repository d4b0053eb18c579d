# SPDX-License-Identifier: Apache-2.0
# Debian's packaged nginx modules that share the access phase with the
# group module: Lua (with its development kit), srcache, echo and
# auth_pam. Lua and srcache move their own entry of the phase engine to
# the end of the access phase on its first run (Lua unless
# access_by_lua_no_postpone is on), which the group module must survive
# and follow. Used by check-nginx-module; needs scripts/lib/nginx.sh.

peer_dir=${peer_dir:-/usr/lib/nginx/modules}
peer_names=(ndk_http_module ngx_http_lua_module ngx_http_srcache_filter_module
            ngx_http_echo_module ngx_http_auth_pam_module)

# peers_missing: the names of the peer modules that are not installed.
peers_missing() {
  local name
  for name in "${peer_names[@]}"; do
    [[ -f $peer_dir/$name.so ]] || echo "$name"
  done
}

# peer_loads ORDER MODULE: the load_module lines, the peers "before" or
# "after" the group module MODULE (ndk always before Lua, which needs it).
peer_loads() {
  local order=$1 module=$2 lines="" name
  for name in "${peer_names[@]}"; do
    lines+="load_module $peer_dir/$name.so; "
  done
  if [[ $order == before ]]; then
    echo "$lines load_module $module;"
  else
    echo "load_module $module; $lines"
  fi
}

# peer_http POSTPONE HTPASSWD ROOT: the server, with Lua's access handler
# postponed to the end of the phase ("on") or not ("off"). A PAM service
# grelm-deny that refuses every password must exist.
peer_http() {
  local no_postpone=on
  [[ $1 == on ]] && no_postpone=off
  cat <<EOF
access_by_lua_no_postpone $no_postpone;
server {
  listen 127.0.0.1:@PORT@;
  root $3;
  auth_basic "grelm test";
  auth_basic_user_file $2;
  # Answered before the access phase, so that the first request to reach
  # it, when Lua and srcache move their entries, is the table's first.
  location = / { return 200 "up\n"; }
  location /plain/ { grelm_group admins; }
  location /lua/ { access_by_lua_block { ngx.ctx.seen = 1 } grelm_group admins; }
  location /lua-open/ { auth_basic off; access_by_lua_block { ngx.ctx.seen = 1 } }
  location /lua-deny/ { access_by_lua_block { ngx.exit(403) } grelm_group admins; }
  location /lua-deny-open/ { auth_basic off; access_by_lua_block { ngx.exit(403) } }
  location /lua-any/ { satisfy any; access_by_lua_block { ngx.exit(ngx.OK) } grelm_group admins; }
  location /lua-any-open/ { satisfy any; access_by_lua_block { ngx.exit(ngx.OK) } }
  location /lua-any-ip/ {
    satisfy any; allow 127.0.0.2; deny all;
    access_by_lua_block { ngx.exit(ngx.OK) }
    grelm_group admins;
  }
  location /pam/ { auth_pam "grelm test"; auth_pam_service_name grelm-deny; grelm_group admins; }
  location /pam-open/ { auth_basic off; auth_pam "grelm test"; auth_pam_service_name grelm-deny; }
  location = /_miss { internal; return 404; }
  location = /_hit { internal; return 200 "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\ncached\n"; }
  location /srcache-miss/ { srcache_fetch GET /_miss; grelm_group admins; }
  location /srcache-hit/ { srcache_fetch GET /_hit; grelm_group admins; }
  location /srcache-hit-open/ { auth_basic off; srcache_fetch GET /_hit; }
  location /srcache-hit-any/ {
    satisfy any; allow 127.0.0.2; deny all;
    srcache_fetch GET /_hit;
    grelm_group admins;
  }
  location /echo/ { grelm_group admins; echo "echo \$remote_user"; }
}
EOF
}

# FROM PATH CREDENTIALS STATUS BODY: a request from 127.0.0.FROM with no
# credentials (none), a member's (alice), a non-member's (carol) or a
# wrong password; the status, and the body's first line (- : not asked).
peer_rows=(
  "1 /srcache-hit-any/f carol 403 -"
  "1 /plain/f alice 200 static"
  "1 /plain/f carol 403 -"
  "1 /lua/f alice 200 static"
  "1 /lua/f carol 403 -"
  "1 /lua/f none 401 -"
  "1 /lua/f wrong 401 -"
  "1 /lua-open/f none 200 static"
  "1 /lua-deny/f alice 403 -"
  "1 /lua-deny/f carol 403 -"
  "1 /lua-deny-open/f none 403 -"
  "1 /lua-any/f none 401 -"
  "1 /lua-any/f carol 403 -"
  "1 /lua-any/f alice 200 static"
  "1 /lua-any-open/f none 200 static"
  "2 /lua-any-ip/f none 200 static"
  "1 /lua-any-ip/f none 401 -"
  "1 /lua-any-ip/f carol 403 -"
  "1 /pam/f alice 401 -"
  "1 /pam/f carol 401 -"
  "1 /pam-open/f alice 401 -"
  "1 /srcache-miss/f alice 200 static"
  "1 /srcache-miss/f carol 403 -"
  "1 /srcache-miss/f none 401 -"
  "1 /srcache-hit/f alice 200 cached"
  "1 /srcache-hit/f carol 403 -"
  "1 /srcache-hit/f none 401 -"
  "1 /srcache-hit-open/f none 200 cached"
  "1 /srcache-hit-any/f carol 403 -"
  "1 /srcache-hit-any/f none 401 -"
  "1 /srcache-hit-any/f alice 200 static"
  "2 /srcache-hit-any/f none 200 static"
  "1 /echo/f alice 200 echo alice"
  "1 /echo/f carol 403 -"
)

# peer_ask PORT FROM PATH CREDENTIALS: "STATUS FIRST-LINE-OF-BODY".
peer_ask() {
  local args=(-s --max-time 10 --interface "127.0.0.$2" -w '\n%{http_code}')
  case $4 in
    alice) args+=(-H "Authorization: $(basic alice alice-pw)") ;;
    carol) args+=(-H "Authorization: $(basic carol carol-pw)") ;;
    wrong) args+=(-H "Authorization: $(basic alice wrong)") ;;
  esac
  local out
  out=$(curl "${args[@]}" "http://127.0.0.1:$1$3")
  echo "${out##*$'\n'} $(head -1 <<<"$out")"
}

# run_peer_table MODULE ORDER POSTPONE DIR HTPASSWD [NGINX-COMMAND...]: an
# nginx (/usr/sbin/nginx unless given) with the peers loaded ORDER the
# group module and Lua postponed or not, its files in DIR; every row of
# peer_rows twice over (the first row of the first round is the request
# on which Lua and srcache move their entries), with one worker that never
# dies.
run_peer_table() {
  local module=$1 order=$2 postpone=$3 dir=$4 htpasswd=$5 peer_port bad=0
  shift 5
  (($#)) || set -- /usr/sbin/nginx
  mkdir -p "$dir/html"
  local d
  for d in plain lua lua-open lua-deny lua-deny-open lua-any lua-any-open lua-any-ip pam \
    pam-open srcache-miss srcache-hit srcache-hit-open srcache-hit-any echo; do
    mkdir -p "$dir/html/$d" && echo static >"$dir/html/$d/f"
  done
  serve_nginx peer_port "$dir" "$(peer_loads "$order" "$module")" \
    "$(peer_http "$postpone" "$htpasswd" "$dir/html")" "$@" || return 1
  local worker row from path creds want body got round
  worker=$(nginx_worker)
  for round in 1 2; do
    for row in "${peer_rows[@]}"; do
      read -r from path creds want body <<<"$row"
      got=$(peer_ask "$peer_port" "$from" "$path" "$creds")
      printf 'round %s: %s from 127.0.0.%s, %s: %s (want %s %s)\n' \
        "$round" "$path" "$from" "$creds" "$got" "$want" "$body"
      if [[ $body == - ]]; then
        [[ ${got%% *} == "$want" ]] || bad=1
      else
        [[ $got == "$want $body" ]] || bad=1
      fi
    done
  done
  [[ $(nginx_worker) == "$worker" ]] || { echo "the worker changed: it died"; bad=1; }
  grep -E 'exited on signal|grelm_group: .* access handler is not where' "$dir/logs/error.log" && bad=1
  stop_nginx
  return $bad
}
