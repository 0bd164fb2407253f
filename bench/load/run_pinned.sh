#!/usr/bin/env bash
# Runs breakshot-load against a fresh breakshot-server pinned to one core, the
# way the room-service figures in docs/server.md are measured.
#   bench/load/run_pinned.sh                 -> 200 and 500 pairs, 10 000 idle sockets
#   PAIRS="200" SECONDS_PER_RUN=20 IDLE=0 bench/load/run_pinned.sh
#   REPEAT=5 PAIRS="200 500" IDLE=0 SERVER_BIN=/tmp/old/breakshot-server bench/load/run_pinned.sh
# SERVER_CORE (default 1) runs the server; the load tool gets every other core.
# SERVER_BIN and LOAD_BIN name other builds (default: BUILD_DIR's); REPEAT runs
# each pair count that many times in turn (200 500 200 500 ...), so two builds
# can be compared on a machine whose load drifts. Each run's line carries the
# server's CPU seconds over the measured part and the events per CPU second.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
core="${SERVER_CORE:-1}"
pairs_list="${PAIRS:-200 500}"
seconds="${SECONDS_PER_RUN:-15}"
idle="${IDLE:-10000}"
repeat="${REPEAT:-1}"
server_bin="${SERVER_BIN:-$build/breakshot-server}"
load_bin="${LOAD_BIN:-$build/breakshot-load}"
ncpu="$(nproc)"
if [ "$ncpu" -lt 2 ]; then echo "run_pinned: needs at least 2 cores" >&2; exit 1; fi
others="$(seq -s, 0 $((ncpu - 1)) | tr ',' '\n' | grep -vx "$core" | paste -sd, -)"

data="$(mktemp -d)"
log="$data/server.log"
out="$data/stdout"
cleanup() {
  if [ -n "${pid:-}" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$data"
}
trap cleanup EXIT

# The load tool makes one account per socket from one address and holds
# every socket from 127.0.0.1: lift the per-address caps for the run.
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true
taskset -c "$core" "$server_bin" --listen 127.0.0.1:0 --data-dir "$data/db" \
  --log-level warn --account-creations-per-hour 100000000 \
  --max-connections 30000 --max-connections-per-address 30000 >"$out" 2>"$log" &
pid=$!
for _ in $(seq 100); do grep -q "listening on" "$out" 2>/dev/null && break; sleep 0.1; done
url="$(sed -n 's/^listening on //p' "$out")"
[ -n "$url" ] || { echo "run_pinned: server did not start" >&2; cat "$log" >&2; exit 1; }

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
for _ in $(seq "$repeat"); do
  for p in $pairs_list; do
    taskset -c "$others" "$load_bin" --server "$url" --pairs "$p" --seconds "$seconds" --threads 4 \
      --server-pid "$pid" || echo "run_pinned: the $p-pair run failed" >&2
  done
done
if [ "$idle" -gt 0 ]; then
  taskset -c "$others" "$load_bin" --server "$url" --idle "$idle" --seconds "$seconds" --threads 4 \
    --server-pid "$pid"
fi
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "server CPU seconds: $(ps -o cputime= -p "$pid")"
