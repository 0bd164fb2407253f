#!/usr/bin/env bash
# Three nodes on one throwaway PostgreSQL database behind a TCP balancer on
# loopback, configured as in docs/deploy.md (a shared port balanced over the
# nodes with health checks on /healthz, and a port per node for its rooms):
# sign-ins through the shared port, room relay through one node's port, and
# the balancer's health check taking a stopped node out.
#   bench/signin/through_balancer.sh                  -> HAProxy
#   BALANCER=nginx bench/signin/through_balancer.sh   -> nginx stream
# Needs haproxy or nginx (with its stream module) and PostgreSQL installed.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
balancer="${BALANCER:-haproxy}"
seconds="${SECONDS_PER_RUN:-10}"
server_bin="${SERVER_BIN:-$build/breakshot-server}"

source "$here/pg_cluster.sh"
work="$(mktemp -d)"
pids=() lb_pid=""
cleanup() {
  [ -n "$lb_pid" ] && { kill "$lb_pid" 2>/dev/null || true; wait "$lb_pid" 2>/dev/null || true; }
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  pg_cluster_stop
  rm -rf "$work"
}
trap cleanup EXIT
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

pg_cluster_start "$work" "" on
db="$(pg_cluster_createdb balanced)"

shared="$(free_port)"
room_ports=() node_ports=()
for i in 0 1 2; do room_ports+=("$(free_port)"); done
for i in 0 1 2; do
  out="$work/node$i.out"
  # Every client comes through the balancer's address: lift the per-address caps.
  "$server_bin" --listen 127.0.0.1:0 --data-dir "$work/data$i" --database "$db" --log-level warn \
    --account-creations-per-hour 100000000 --max-connections-per-address 30000 \
    >"$out" 2>"$work/node$i.log" &
  pids+=($!)
  for _ in $(seq 200); do grep -q "listening on" "$out" 2>/dev/null && break; sleep 0.05; done
  url="$(sed -n 's/^listening on //p' "$out")"
  [ -n "$url" ] || { echo "through_balancer: node $i did not start" >&2; cat "$work/node$i.log" >&2; exit 1; }
  node_ports+=("${url##*:}")
done

if [ "$balancer" = haproxy ]; then
  conf="$work/haproxy.cfg"
  {
    printf 'global\n    maxconn 8000\n\ndefaults\n    mode tcp\n    timeout connect 5s\n'
    printf '    timeout client 75s\n    timeout server 75s\n\n'
    printf 'frontend breakshot\n    bind 127.0.0.1:%s\n    default_backend nodes\n\n' "$shared"
    printf 'backend nodes\n    balance leastconn\n    option httpchk GET /healthz\n'
    printf '    http-check expect string ok\n    default-server check inter 500ms fall 2 rise 2\n'
    for i in 0 1 2; do printf '    server node%s 127.0.0.1:%s\n' "$((i + 1))" "${node_ports[$i]}"; done
    for i in 0 1 2; do
      printf '\nfrontend rooms-node%s\n    bind 127.0.0.1:%s\n    default_backend node%s\n' \
        "$((i + 1))" "${room_ports[$i]}" "$((i + 1))"
      printf 'backend node%s\n    option httpchk GET /healthz\n    http-check expect string ok\n' "$((i + 1))"
      printf '    server node%s 127.0.0.1:%s check inter 500ms\n' "$((i + 1))" "${node_ports[$i]}"
    done
  } >"$conf"
  haproxy -c -q -f "$conf"
  haproxy -db -f "$conf" >"$work/lb.log" 2>&1 &
  lb_pid=$!
elif [ "$balancer" = nginx ]; then
  conf="$work/nginx.conf"
  {
    printf 'load_module /usr/lib/nginx/modules/ngx_stream_module.so;\n'
    printf 'pid %s/nginx.pid;\nerror_log %s/lb.log warn;\nevents {}\n' "$work" "$work"
    printf 'stream {\n    upstream breakshot {\n        least_conn;\n'
    for i in 0 1 2; do printf '        server 127.0.0.1:%s max_fails=2 fail_timeout=10s;\n' "${node_ports[$i]}"; done
    printf '    }\n    server {\n        listen 127.0.0.1:%s;\n        proxy_pass breakshot;\n' "$shared"
    printf '        proxy_connect_timeout 5s;\n        proxy_timeout 75s;\n    }\n'
    for i in 0 1 2; do
      printf '    server { listen 127.0.0.1:%s; proxy_pass 127.0.0.1:%s; proxy_timeout 75s; }\n' \
        "${room_ports[$i]}" "${node_ports[$i]}"
    done
    printf '}\n'
  } >"$conf"
  nginx -t -q -c "$conf" -g 'daemon off;'
  nginx -c "$conf" -g 'daemon off;' &
  lb_pid=$!
else
  echo "through_balancer: BALANCER is haproxy or nginx" >&2; exit 2
fi
up=""
for _ in $(seq 100); do curl -fsS "http://127.0.0.1:$shared/healthz" >/dev/null 2>&1 && { up=1; break; }; sleep 0.1; done
[ -n "$up" ] || { echo "through_balancer: $balancer did not come up" >&2; cat "$work/lb.log" >&2; exit 1; }
sleep 1.5  # the first health checks

echo "$balancer on 127.0.0.1:$shared (rooms: ${room_ports[*]}) before nodes on ${node_ports[*]}; load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "sign-ins through the shared port:"
"$build/breakshot-signin-load" --server "http://127.0.0.1:$shared" --connections 96 --seconds "$seconds" \
  || echo "through_balancer: the sign-in run had errors" >&2
echo "room relay through node1's own port:"
"$build/breakshot-load" --server "http://127.0.0.1:${room_ports[0]}" --pairs 100 --seconds "$seconds" --threads 4 \
  || echo "through_balancer: the relay run failed" >&2

# A node that stops: new connections must go to the other two. HAProxy
# sees it on the next failed checks; nginx after failed connects.
kill "${pids[2]}"; wait "${pids[2]}" 2>/dev/null || true
sleep 1.5
ok=0 bad=0
for _ in $(seq 60); do
  if curl -fsS --max-time 2 "http://127.0.0.1:$shared/healthz" 2>/dev/null | grep -qx ok; then
    ok=$((ok + 1)); else bad=$((bad + 1)); fi
done
echo "node3 stopped: $ok of 60 new connections to the shared port answered /healthz, $bad failed"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
