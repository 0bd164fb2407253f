#!/usr/bin/env bash
# Room-relay figures of one node on PostgreSQL beside the SQLite default:
# bench/load/run_pinned.sh (breakshot-load, the server pinned to one core)
# run in turn against a node started with --database on a throwaway
# PostgreSQL cluster and against a node on SQLite, with the same settings.
# The relay does not touch the store per event, so the two should agree
# within the machine's noise.
#   bench/signin/relay_compare.sh                    -> 200 and 500 pairs, 3 rounds
#   REPEAT=5 PAIRS="500" SECONDS_PER_RUN=10 bench/signin/relay_compare.sh
# REPEAT rounds, each PostgreSQL then SQLite; PAIRS, SECONDS_PER_RUN and
# SERVER_CORE go to run_pinned.sh; PG_CORES pins the PostgreSQL server
# (default 4-7); SERVER_BIN names another build.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
repeat="${REPEAT:-3}"
pg_cores="${PG_CORES:-4-7}"
server_bin="${SERVER_BIN:-$build/breakshot-server}"
export PAIRS="${PAIRS:-200 500}" SECONDS_PER_RUN="${SECONDS_PER_RUN:-10}" IDLE=0 REPEAT=1

source "$here/pg_cluster.sh"
work="$(mktemp -d)"
cleanup() {
  pg_cluster_stop
  rm -rf "$work"
}
trap cleanup EXIT
pg_cluster_start "$work" "$pg_cores" on || exit 1

for round in $(seq "$repeat"); do
  url="$(pg_cluster_createdb "relay_$round")" || { echo "relay_compare: cannot make a database" >&2; exit 1; }
  # run_pinned.sh starts SERVER_BIN with its own flags; this one adds the
  # database and execs, so the pinned pid is the server's.
  wrapper="$work/server-on-postgres-$round"
  printf '#!/bin/sh\nexec "%s" "$@" --database "%s"\n' "$server_bin" "$url" >"$wrapper"
  chmod +x "$wrapper"
  echo "== round $round: PostgreSQL ($url)"
  SERVER_BIN="$wrapper" "$root/bench/load/run_pinned.sh"
  # The players the load tool signed up are in PostgreSQL, not in a file.
  echo "accounts in $url: $($pg_as "$pg_bin/psql" -tA -h 127.0.0.1 -p "$pg_port" -U postgres \
    -d "relay_$round" -c "SELECT count(*) FROM accounts")"
  echo "== round $round: SQLite"
  SERVER_BIN="$server_bin" "$root/bench/load/run_pinned.sh"
done
