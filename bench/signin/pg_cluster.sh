# Sourced by the scripts beside it: a throwaway PostgreSQL cluster in a
# temporary folder, on a free loopback port, trust authentication, stopped
# and removed by pg_cluster_stop.
#   pg_cluster_start DIR CORES FSYNC  -> sets pg_port; CORES may be empty (no pinning)
#   pg_cluster_createdb NAME          -> prints the database's postgresql:// URL
#   pg_cluster_stop

pg_bin="" pg_data="" pg_port="" pg_as=""

pg_cluster_start() {
  local dir="$1" cores="$2" fsync="$3"
  pg_bin="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)"
  if [ ! -x "$pg_bin/initdb" ]; then
    echo "PostgreSQL server binaries are not installed (apt-get install postgresql)" >&2
    return 1
  fi
  # initdb refuses to run as root: the cluster then belongs to "postgres".
  if [ "$(id -u)" -eq 0 ]; then chown postgres "$dir"; pg_as="runuser -u postgres --"; fi
  pg_data="$dir/pg"
  pg_port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')"
  $pg_as "$pg_bin/initdb" -D "$pg_data" -U postgres -A trust -E UTF8 >"$dir/initdb.log" 2>&1 \
    || { cat "$dir/initdb.log" >&2; pg_data=""; return 1; }
  local pin=()
  [ -n "$cores" ] && pin=(taskset -c "$cores")
  $pg_as "${pin[@]}" "$pg_bin/pg_ctl" -D "$pg_data" -l "$dir/pg.log" -w -t 60 \
    -o "-c listen_addresses=127.0.0.1 -p $pg_port -k $dir -c fsync=$fsync -c max_connections=200" \
    start >/dev/null || { cat "$dir/pg.log" >&2; return 1; }
  echo "PostgreSQL $("$pg_bin/postgres" -V | awk '{print $3}') on 127.0.0.1:$pg_port, fsync=$fsync, cores ${cores:-any}"
}

pg_cluster_createdb() {
  # Names made by the scripts only: letters, digits and underscores.
  [[ "$1" =~ ^[A-Za-z0-9_]+$ ]] || return 1
  $pg_as "$pg_bin/psql" -q -h 127.0.0.1 -p "$pg_port" -U postgres -d postgres \
    -c "CREATE DATABASE $1" >/dev/null || return 1
  echo "postgresql://postgres@127.0.0.1:$pg_port/$1"
}

pg_cluster_stop() {
  if [ -n "$pg_data" ]; then
    $pg_as "$pg_bin/pg_ctl" -D "$pg_data" -m immediate -w stop >/dev/null 2>&1 || true
    pg_data=""
  fi
}
