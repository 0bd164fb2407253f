#!/usr/bin/env bash
# Runs breakshot-load through breakshot-beast-relay pinned to one core, with
# Boost.Beast's websocket::stream and with the room service's own framing in
# turn; a breakshot-server (not pinned) only signs the load's accounts in.
#   bench/beast_relay/run_side_by_side.sh
#   REPEAT=5 PAIRS="200 500" SECONDS_PER_RUN=10 bench/beast_relay/run_side_by_side.sh
# SERVER_CORE (default 1) runs the relay; the load tool gets every other core.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
core="${SERVER_CORE:-1}"
pairs_list="${PAIRS:-200 500}"
seconds="${SECONDS_PER_RUN:-10}"
repeat="${REPEAT:-3}"
framings="${FRAMINGS:-beast own}"
ncpu="$(nproc)"
if [ "$ncpu" -lt 2 ]; then echo "run_side_by_side: needs at least 2 cores" >&2; exit 1; fi
others="$(seq -s, 0 $((ncpu - 1)) | tr ',' '\n' | grep -vx "$core" | paste -sd, -)"

data="$(mktemp -d)"
cleanup() {
  for p in ${relay:-} ${server:-}; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  rm -rf "$data"
}
trap cleanup EXIT
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true

wait_url() {  # file -> the URL its "listening on" line names
  for _ in $(seq 100); do grep -q "listening on" "$1" 2>/dev/null && break; sleep 0.1; done
  sed -n 's/^listening on //p' "$1"
}

"$build/breakshot-server" --listen 127.0.0.1:0 --data-dir "$data/db" --log-level warn \
  --account-creations-per-hour 100000000 --max-connections 30000 \
  --max-connections-per-address 30000 >"$data/server.out" 2>"$data/server.log" &
server=$!
url="$(wait_url "$data/server.out")"
[ -n "$url" ] || { echo "run_side_by_side: server did not start" >&2; cat "$data/server.log" >&2; exit 1; }

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
for _ in $(seq "$repeat"); do
  for f in $framings; do
    taskset -c "$core" "$build/breakshot-beast-relay" --framing "$f" >"$data/relay.out" 2>&1 &
    relay=$!
    rooms="$(wait_url "$data/relay.out")"
    [ -n "$rooms" ] || { echo "run_side_by_side: relay did not start" >&2; exit 1; }
    for p in $pairs_list; do
      line="$(taskset -c "$others" "$build/breakshot-load" --server "$url" --rooms "$rooms" \
        --pairs "$p" --seconds "$seconds" --threads 4 --server-pid "$relay")" ||
        echo "run_side_by_side: the $p-pair run through $f failed" >&2
      echo "$f $line"
    done
    kill "$relay"; wait "$relay" 2>/dev/null || true
    relay=""
  done
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
