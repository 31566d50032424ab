#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the tests: initdb into a temporary folder, started with
# Debian's binaries as the postgres user, listening only on a Unix socket in that folder.
# Source it, call pg_cluster_start, and pg_cluster_stop on exit; ZEL_TEST_PG_URL names it.
# The tests run without fsync; benchmarks that should wait for the disk as a store's server does
# set PG_FSYNC=on first.
PG_BIN=${PG_BIN:-$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)}

pg_as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

pg_cluster_start() {
  PG_DIR=$(mktemp -d /tmp/zel-pg.XXXXXX)
  [ "$(id -u)" -eq 0 ] && chown postgres:postgres "$PG_DIR"
  # The port only names the socket file; the folder is private, so any number is free.
  PG_PORT=$((20000 + RANDOM % 20000))
  pg_as_owner "$PG_BIN/initdb" -D "$PG_DIR/data" -U postgres -A trust -E UTF8 --no-locale >/dev/null
  pg_as_owner "$PG_BIN/pg_ctl" -D "$PG_DIR/data" -l "$PG_DIR/server.log" -w \
    -o "-k $PG_DIR -p $PG_PORT -c listen_addresses='' -c fsync=${PG_FSYNC:-off} -c max_connections=60" start >/dev/null
  export ZEL_TEST_PG_URL="postgresql:///postgres?host=$PG_DIR&port=$PG_PORT&user=postgres"
  echo "PostgreSQL test cluster on $PG_DIR (port $PG_PORT)"
}

pg_cluster_stop() {
  if [ -n "${PG_DIR:-}" ] && [ -d "$PG_DIR/data" ]; then
    pg_as_owner "$PG_BIN/pg_ctl" -D "$PG_DIR/data" -m immediate -w stop >/dev/null 2>&1 || true
    rm -rf "$PG_DIR"
  fi
  PG_DIR=""
}
