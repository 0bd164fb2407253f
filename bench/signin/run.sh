#!/usr/bin/env bash
# Sign-ins per second against PostgreSQL on 1 and 3 breakshot-server nodes
# (and, with STORE=sqlite, against the SQLite default on one node), the way
# the figures in docs/deploy.md are measured. Makes a throwaway PostgreSQL
# cluster (initdb/pg_ctl in a temporary folder, loopback only), starts the
# nodes on loopback sharing one fresh database per run, and runs
# breakshot-signin-load against all of them.
#   bench/signin/run.sh                              -> PostgreSQL, 1 and 3 nodes
#   STORE=sqlite bench/signin/run.sh                 -> SQLite, one node
#   REPEAT=3 NODES="1 3" SECONDS_PER_RUN=10 bench/signin/run.sh
# NODE_CORES   cores of the nodes, one each in turn (default "1 2 3"; empty: no pinning)
# PG_CORES     cores of the PostgreSQL server (default 4-7)
# CLIENT_CORES cores of the load tool (default: every core not named above)
# CONNECTIONS_PER_NODE sign-ins in flight per node (default 32)
# POOL         --database-pool of each node (default 8)
# PG_FSYNC     the cluster's fsync (default on: every commit reaches the disk)
# SERVER_BIN / LOAD_BIN name other builds (default: BUILD_DIR's).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
store="${STORE:-postgresql}"
nodes_list="${NODES:-1 3}"
[ "$store" = sqlite ] && nodes_list="${NODES:-1}"
seconds="${SECONDS_PER_RUN:-10}"
repeat="${REPEAT:-1}"
per_node="${CONNECTIONS_PER_NODE:-32}"
pool="${POOL:-8}"
fsync="${PG_FSYNC:-on}"
node_cores="${NODE_CORES-1 2 3}"
pg_cores="${PG_CORES:-4-7}"
server_bin="${SERVER_BIN:-$build/breakshot-server}"
load_bin="${LOAD_BIN:-$build/breakshot-signin-load}"
ncpu="$(nproc)"
# The default pinning wants cores 1-7 for the servers and some left over.
if [ "$ncpu" -lt 10 ] && [ -z "${NODE_CORES+set}" ] && [ -z "${PG_CORES+set}" ]; then
  echo "signin/run: only $ncpu cores: nothing is pinned (set NODE_CORES and PG_CORES to pin)"
  node_cores="" pg_cores=""
fi

# Every core in a list like "1 2 3" or "4-7,9".
expand() { echo "$1" | tr ', ' '\n\n' | awk -F- 'NF==2{for(i=$1;i<=$2;i++)print i;next} NF==1&&$1!=""{print $1}'; }
if [ -z "${CLIENT_CORES:-}" ]; then
  taken="$( { expand "$node_cores"; if [ "$store" = postgresql ]; then expand "$pg_cores"; fi; } | sort -u)"
  client_cores="$(seq 0 $((ncpu - 1)) | grep -vxF -f <(echo "$taken"; echo x) | paste -sd, -)"
else
  client_cores="$CLIENT_CORES"
fi
[ -n "$client_cores" ] || { echo "signin/run: no core left for the load tool" >&2; exit 1; }
pin() { if [ -n "$1" ]; then echo "taskset -c $1"; fi; }

source "$here/pg_cluster.sh"
work="$(mktemp -d)"
pids=()
stop_nodes() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  pids=()
}
cleanup() {
  stop_nodes
  pg_cluster_stop
  rm -rf "$work"
}
trap cleanup EXIT

if [ "$store" = postgresql ]; then
  pg_cluster_start "$work" "$pg_cores" "$fsync" || exit 1
fi

# One node on the store, pinned to its core; sets node_url (pids gets its pid).
start_node() {
  local i="$1" db="$2" core out
  core="$(expand "$node_cores" | sed -n "$((i + 1))p")"
  out="$work/node$i.out"
  local store_args=(--data-dir "$work/data$i")
  [ "$store" = postgresql ] && store_args=(--database "$db" --database-pool "$pool")
  # Every connection comes from 127.0.0.1 and the warm-up makes an account
  # per connection and a few more: lift those per-address caps.
  $(pin "$core") "$server_bin" --listen 127.0.0.1:0 "${store_args[@]}" --log-level warn \
    --account-creations-per-hour 100000000 --max-connections-per-address 30000 \
    >"$out" 2>"$work/node$i.log" &
  pids+=($!)
  for _ in $(seq 200); do grep -q "listening on" "$out" 2>/dev/null && break; sleep 0.05; done
  node_url="$(sed -n 's/^listening on //p' "$out")"
  [ -n "$node_url" ] || { echo "signin/run: node $i did not start" >&2; cat "$work/node$i.log" >&2; exit 1; }
}

echo "cores: $ncpu; nodes on ${node_cores:-any}, load tool on $client_cores"
run=0
for _ in $(seq "$repeat"); do
  for n in $nodes_list; do
    run=$((run + 1))
    db=""
    if [ "$store" = postgresql ]; then
      db="$(pg_cluster_createdb "signin_${run}_${n}")" || { echo "signin/run: cannot make a database" >&2; exit 1; }
    fi
    server_args=()
    # The first node migrates the fresh database; the others then find it current.
    for i in $(seq 0 $((n - 1))); do
      start_node "$i" "$db"
      server_args+=(--server "$node_url" --server-pid "${pids[-1]}")
    done
    echo "$store, $n node(s), $((n * per_node)) connections; load average: $(cut -d' ' -f1-3 /proc/loadavg)"
    taskset -c "$client_cores" "$load_bin" "${server_args[@]}" --connections $((n * per_node)) \
      --seconds "$seconds" --threads 4 || echo "signin/run: the $n-node run had errors" >&2
    echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
    stop_nodes
  done
done
