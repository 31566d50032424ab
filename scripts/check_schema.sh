#!/usr/bin/env bash
# Checks the database schema files of src/db/schema on both engines:
#  - the DDL, the demo data and the procedures load into a fresh SQLite file and into a fresh
#    PostgreSQL database, twice each, and the second load changes nothing;
#  - both engines end with the same tables, columns, column kinds and primary keys;
#  - the demo data reads back the same on both engines;
#  - the two procedures, run on a small case, leave the same balances on both engines, and the
#    balances expected by hand.
# Uses the cluster of $ZEL_TEST_PG_URL when set, otherwise starts a throwaway one
# (scripts/pg_cluster.sh) and stops it on exit. Exits non-zero on any difference.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
SCHEMA="$ROOT/src/db/schema"
WORK=$(mktemp -d /tmp/zel-schema-check.XXXXXX)
chmod 755 "$WORK"
STARTED_CLUSTER=""
PG_DB="zel_schema_check_$$"
ADMIN_URL=""

cleanup() {
  if [ -n "$ADMIN_URL" ]; then
    psql -X -q "$ADMIN_URL" -c "DROP DATABASE IF EXISTS $PG_DB" >/dev/null 2>&1 || true
  fi
  if [ -n "$STARTED_CLUSTER" ]; then pg_cluster_stop; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() { echo "check_schema: $*" >&2; exit 1; }

command -v sqlite3 >/dev/null || fail "sqlite3 is not installed"
command -v psql >/dev/null || fail "psql is not installed"
command -v python3 >/dev/null || fail "python3 is not installed"

if [ -z "${ZEL_TEST_PG_URL:-}" ]; then
  # shellcheck source=pg_cluster.sh
  . "$ROOT/scripts/pg_cluster.sh"
  pg_cluster_start >/dev/null
  STARTED_CLUSTER=1
fi
ADMIN_URL="$ZEL_TEST_PG_URL"
psql -X -q "$ADMIN_URL" -v ON_ERROR_STOP=1 -c "CREATE DATABASE $PG_DB" >/dev/null
# Same URL, other database: replace the path part of the libpq URI.
PG_URL=$(printf '%s' "$ADMIN_URL" | sed -E "s#^(postgres(ql)?://[^/]*)/[^?]*#\1/$PG_DB#")

DB="$WORK/check.db"
LITE() { sqlite3 -bail -batch "$DB" "$@"; }
PG() { psql -X -q -v ON_ERROR_STOP=1 "$PG_URL" "$@"; }

# Runs a PostgreSQL script the way the loader does: one statement per text between "-- end" lines.
pg_load_split() {
  python3 - "$1" "$WORK/split" <<'EOF'
import sys, os
text = open(sys.argv[1], encoding='utf-8').read()
chunks, cur = [], []
for line in text.split('\n'):
    if line.strip() == '-- end':
        chunks.append('\n'.join(cur)); cur = []
    else:
        cur.append(line)
chunks.append('\n'.join(cur))
os.makedirs(sys.argv[2], exist_ok=True)
n = 0
for c in chunks:
    if any(l.strip() and not l.strip().startswith('--') for l in c.split('\n')):
        n += 1
        open(os.path.join(sys.argv[2], '%03d.sql' % n), 'w', encoding='utf-8').write(c)
EOF
  for f in "$WORK"/split/*.sql; do PG -f "$f" >/dev/null; done
  rm -rf "$WORK/split"
}

# Whole-database snapshot of one engine, normalised so that both engines can be compared:
# tables and columns sorted, numbers as shortest round-trip text, date-times as ISO text.
snapshot() {
  local engine=$1 out=$2
  python3 - "$engine" "$DB" "$PG_URL" > "$out" <<'EOF'
import sys, subprocess, csv, io, sqlite3
engine, db, url = sys.argv[1:4]

def norm(v, kind):
    if v is None or v == '':
        return '' if v == '' else 'NULL'
    if kind == 'num':
        f = float(v)
        return repr(f) if f != int(f) else str(int(f))
    if kind == 'dt':
        return str(v).replace('T', ' ')
    return str(v)

def kind_of(t):
    t = t.upper()
    if 'INT' in t: return 'num'
    if 'REAL' in t or 'DOUBLE' in t: return 'num'
    if 'DATE' in t or 'TIME' in t: return 'dt'
    return 'text'

out = []
if engine == 'sqlite':
    con = sqlite3.connect(db)
    tables = sorted(r[0] for r in con.execute("SELECT name FROM sqlite_master WHERE type='table'"))
    for t in tables:
        cols = [(r[1], kind_of(r[2])) for r in con.execute('PRAGMA table_info(%s)' % t)]
        names = [c for c, _ in cols]
        rows = con.execute('SELECT %s FROM %s' % (', '.join(names), t)).fetchall()
        for r in rows:
            out.append(t + '|' + '|'.join('%s=%s' % (n, norm(None if v is None else v, k))
                                          for (n, k), v in zip(cols, r)))
else:
    def q(sql):
        r = subprocess.run(['psql', '-X', '-q', '-A', '-F', '\x1f', '-t', '-P', 'null=\x1e', url, '-c', sql],
                           capture_output=True, text=True, check=True)
        return [l.split('\x1f') for l in r.stdout.split('\n') if l != '']
    meta = {}
    for t, c, ty in q("SELECT upper(table_name), upper(column_name), data_type FROM information_schema.columns "
                      "WHERE table_schema = 'public' ORDER BY table_name, ordinal_position"):
        meta.setdefault(t, []).append((c, kind_of(ty)))
    script = ''.join('\\echo @@%s\nSELECT %s FROM %s;\n' % (t, ', '.join(c for c, _ in cols), t)
                     for t, cols in sorted(meta.items()))
    r = subprocess.run(['psql', '-X', '-q', '-A', '-F', '\x1f', '-t', '-P', 'null=\x1e', url],
                       input=script, capture_output=True, text=True, check=True)
    table = None
    for line in r.stdout.split('\n'):
        if line.startswith('@@'):
            table = line[2:]
        elif line != '':
            cols = meta[table]
            out.append(table + '|' + '|'.join('%s=%s' % (n, norm(None if v == '\x1e' else v, k))
                                              for (n, k), v in zip(cols, line.split('\x1f'))))
for line in sorted(out):
    print(line)
EOF
}

# Structure of one engine: table, column, kind, primary-key position; sorted.
structure() {
  local engine=$1 out=$2
  python3 - "$engine" "$DB" "$PG_URL" > "$out" <<'EOF'
import sys, subprocess, sqlite3
engine, db, url = sys.argv[1:4]
def kind_of(t):
    t = t.upper()
    if 'INT' in t: return 'integer'
    if 'REAL' in t or 'DOUBLE' in t: return 'double'
    if 'DATE' in t or 'TIME' in t: return 'datetime'
    return 'text'
rows = []
if engine == 'sqlite':
    con = sqlite3.connect(db)
    for (t,) in con.execute("SELECT name FROM sqlite_master WHERE type='table'"):
        for cid, name, ty, notnull, dflt, pk in con.execute('PRAGMA table_info(%s)' % t):
            rows.append('%s.%s %s pk%d nn%d' % (t, name, kind_of(ty), pk, 1 if (notnull or pk) else 0))
    for (t, n) in con.execute("SELECT tbl_name, name FROM sqlite_master WHERE type='index' AND sql IS NOT NULL"):
        rows.append('index %s %s' % (t, n.upper()))
else:
    sql = """
SELECT upper(c.table_name), upper(c.column_name), c.data_type,
       COALESCE((SELECT k.ordinal_position FROM information_schema.table_constraints tc
                   JOIN information_schema.key_column_usage k
                     ON k.constraint_name = tc.constraint_name AND k.table_name = tc.table_name
                  WHERE tc.constraint_type = 'PRIMARY KEY' AND tc.table_name = c.table_name
                    AND k.column_name = c.column_name), 0),
       CASE WHEN c.is_nullable = 'NO' THEN 1 ELSE 0 END
  FROM information_schema.columns c WHERE c.table_schema = 'public'"""
    r = subprocess.run(['psql', '-X', '-q', '-A', '-F', '|', '-t', url, '-c', sql], capture_output=True, text=True, check=True)
    for l in r.stdout.split('\n'):
        if l:
            t, c, ty, pk, nn = l.split('|')
            rows.append('%s.%s %s pk%s nn%s' % (t, c, kind_of(ty), pk, nn))
    r = subprocess.run(['psql', '-X', '-q', '-A', '-F', '|', '-t', url, '-c',
                        "SELECT upper(tablename), upper(indexname) FROM pg_indexes WHERE schemaname='public' AND indexname NOT LIKE '%_pkey'"],
                       capture_output=True, text=True, check=True)
    for l in r.stdout.split('\n'):
        if l:
            t, n = l.split('|')
            rows.append('index %s %s' % (t, n))
for x in sorted(rows):
    print(x)
EOF
}

# Runs one SQLite procedure the way the driver does: its statements in order, parameters by name.
lite_call() {
  local name=$1; shift
  {
    for kv in "$@"; do printf ".parameter set :%s \"'%s'\"\n" "${kv%%=*}" "${kv#*=}"; done
    awk -v want="-- procedure: $name" '
      /^-- procedure: / { on = ($0 == want); next }
      on { print }' "$SCHEMA/procedures_sqlite.sql"
  } | LITE >/dev/null
}

pg_call() {
  local name=$1; shift
  local args="" sep=""
  for kv in "$@"; do args="$args$sep${kv%%=*} => '${kv#*=}'"; sep=", "; done
  PG -c "CALL $name($args)" >/dev/null
}

diff_or_fail() {
  if ! diff -u "$1" "$2" > "$WORK/diff.txt"; then
    head -n 40 "$WORK/diff.txt" >&2
    fail "$3"
  fi
}

echo "== load schema, demo data and procedures twice on each engine"
for pass in 1 2; do
  LITE < "$SCHEMA/sqlite.sql"
  LITE < "$SCHEMA/demo.sql"
  PG -f "$SCHEMA/postgresql.sql" >/dev/null 2>&1 || PG -f "$SCHEMA/postgresql.sql"
  PG -f "$SCHEMA/demo.sql" >/dev/null
  pg_load_split "$SCHEMA/procedures_postgresql.sql"
  snapshot sqlite "$WORK/lite.$pass"
  snapshot postgresql "$WORK/pg.$pass"
done
diff_or_fail "$WORK/lite.1" "$WORK/lite.2" "SQLite: a second load changed the data"
diff_or_fail "$WORK/pg.1" "$WORK/pg.2" "PostgreSQL: a second load changed the data"

echo "== same structure on both engines"
structure sqlite "$WORK/lite.struct"
structure postgresql "$WORK/pg.struct"
diff_or_fail "$WORK/lite.struct" "$WORK/pg.struct" "the engines differ in tables, columns, kinds, keys or indexes"
# The two DDL files are kept table for table parallel, so they can be diffed line by line.
diff <(grep -E '^(-- |CREATE|  [A-Z])' "$SCHEMA/sqlite.sql" | sed -E 's/ (TEXT|REAL|INTEGER|DATETIME)( NOT NULL)?( DEFAULT [^,]*)?,?$//; 1d') \
     <(grep -E '^(-- |CREATE|  [A-Z])' "$SCHEMA/postgresql.sql" | sed -E 's/ (VARCHAR\([0-9]+\)|TEXT|DOUBLE PRECISION|INTEGER|TIMESTAMP\(3\))( NOT NULL)?( DEFAULT [^,]*)?,?$//; 1d') \
  > "$WORK/ddl.diff" || { head -n 40 "$WORK/ddl.diff" >&2; fail "the DDL files are not table for table parallel"; }

echo "== same demo data on both engines"
diff_or_fail "$WORK/lite.2" "$WORK/pg.2" "the demo data differs between the engines"

echo "== procedures on a small case"
CASE_SQL=$(cat <<'EOF'
INSERT INTO MOVICLIE (CDCLIENTE, NRSEQMOVCLI, CDCONSUMIDOR, VRMOVCLI, DTMOVCLI, IDTIPMOCVLI,
                      CDFILIAL, CDCAIXA, NRSEQVENDA, VRSALDOCONS, VRMOVPESCONS, VRSALDPECONS)
VALUES ('0000000002', '0000000001', '0000000001', 30, '2026-03-01 10:00:00', 'D', '0001', '001', '0000000001', -30, 0, 0),
       ('0000000002', '0000000002', '0000000001', 0.1, '2026-03-01 11:00:00', 'D', '0001', '001', '0000000002', -0.1, 0, 0),
       ('0000000002', '0000000003', '0000000001', 0.2, '2026-03-01 12:00:00', 'D', '0001', '001', '0000000003', -0.2, 0, 0),
       ('0000000002', '0000000004', '', 20, '2026-03-01 12:00:00', 'D', '0001', '001', '0000000003', 20, 0, 0),
       ('0000000002', '0000000005', '0000000009', 99, '2026-03-01 12:00:00', 'D', '0001', '001', '0000000004', -99, 0, 0);
INSERT INTO EXTRATOCONS (CDCLIENTE, CDCONSUMIDOR, CDFAMILISALD, DTMOVEXTCONS, NRSEQMOVEXT,
                         CDTIPORECE, IDTPMOVEXT, DSOPEEXTCONS, VRMOVEXTCONS, VRSALDCONEXT,
                         CDFILIAL, CDCAIXA, NRSEQVENDA)
VALUES ('0000000002', '0000000001', '001', '2026-03-01 09:00:00', '001', '005', 'C', 'Carga', 100, 100, '0001', '001', NULL),
       ('0000000002', '0000000001', '001', '2026-03-02 10:00:00', '001', '005', 'V', 'ZEL - Venda Caixa 001', 12.5, -12.5, '0001', '001', '0000000001'),
       ('0000000002', '0000000001', '001', '2026-03-02 10:00:00', '002', '005', 'V', 'ZEL - Venda Caixa 001', 0.1, -0.1, '0001', '001', '0000000002'),
       ('0000000002', '0000000001', '001', '2026-03-03 08:30:00', '001', '005', 'V', 'ZEL - Venda Caixa 001', 0.2, -0.2, '0001', '001', '0000000003'),
       ('0000000002', '0000000001', '010', '2026-03-02 10:00:00', '001', '001', 'E', 'ZEL - Débito Fidelidade Caixa 001', 5, -5, '0001', '001', '0000000001');
EOF
)
LITE <<<"$CASE_SQL"
PG -c "$CASE_SQL" >/dev/null

# Evolve family 001 from a middle date first (nothing evolved before it: the earlier effects are
# summed), then from the consumer's first date, then once more (the same balances again).
for engine in lite pg; do
  call=${engine}_call
  $call ATUALIZA_SALDO_CONS P_CDFILIAL=0001 P_CDCLIENTE=0000000002 P_CDCONSUMIDOR=0000000001 \
    "P_DATA=2026-03-01 00:00:00" P_OPERADOR=0001
  $call ATUALIZA_SALDO_CONS_FKB P_CDCLIENTE=0000000002 P_CDCONSUMIDOR=0000000001 \
    P_CDFAMILISALD=001 "P_DTINIEVOLUCAO=2026-03-02 10:00:00"
done
PROBE_SQL="SELECT CDFAMILISALD, NRSEQMOVEXT, VRSALDACUMEXT FROM EXTRATOCONS ORDER BY CDFAMILISALD, DTMOVEXTCONS, NRSEQMOVEXT"
expect() {
  local label=$1 expected=$2 got_lite got_pg
  got_lite=$(LITE -separator ' ' "$PROBE_SQL" | sed -E 's/\.0( |$)/\1/g')
  got_pg=$(PG -A -t -F ' ' -c "$PROBE_SQL" | sed -E 's/\.0( |$)/\1/g')
  [ "$got_lite" = "$expected" ] || fail "SQLite $label: expected [$expected], got [$got_lite]"
  [ "$got_pg" = "$expected" ] || fail "PostgreSQL $label: expected [$expected], got [$got_pg]"
}
expect "running balances from a middle date" "$(printf '%s\n' '001 001 ' '001 001 87.5' '001 002 87.4' '001 001 87.2' '010 001 ')"

for engine in lite pg; do
  for pass in 1 2; do
    ${engine}_call ATUALIZA_SALDO_CONS_FKB P_CDCLIENTE=0000000002 P_CDCONSUMIDOR=0000000001 \
      P_CDFAMILISALD=001 "P_DTINIEVOLUCAO=2026-03-01 09:00:00"
  done
done
expect "running balances from the first date" "$(printf '%s\n' '001 001 100' '001 001 87.5' '001 002 87.4' '001 001 87.2' '010 001 ')"

# A later evolution takes the stored running balance of the last earlier entry as brought forward.
LITE "UPDATE EXTRATOCONS SET VRSALDCONEXT = -0.3 WHERE CDFAMILISALD = '001' AND DTMOVEXTCONS = '2026-03-03 08:30:00'"
PG -c "UPDATE EXTRATOCONS SET VRSALDCONEXT = -0.3 WHERE CDFAMILISALD = '001' AND DTMOVEXTCONS = '2026-03-03 08:30:00'" >/dev/null
lite_call ATUALIZA_SALDO_CONS_FKB P_CDCLIENTE=0000000002 P_CDCONSUMIDOR=0000000001 P_CDFAMILISALD=001 "P_DTINIEVOLUCAO=2026-03-03 00:00:00"
pg_call ATUALIZA_SALDO_CONS_FKB P_CDCLIENTE=0000000002 P_CDCONSUMIDOR=0000000001 P_CDFAMILISALD=001 "P_DTINIEVOLUCAO=2026-03-03 00:00:00"
expect "running balances after a later change" "$(printf '%s\n' '001 001 100' '001 001 87.5' '001 002 87.4' '001 001 87.1' '010 001 ')"

BAL_SQL="SELECT CDCONSUMIDOR, VRSALDOCONS, CDFILIATUSALD, CDOPERATUSALD FROM CONSUMIDOR ORDER BY CDCLIENTE, CDCONSUMIDOR"
got_lite=$(LITE -separator ' ' "$BAL_SQL")
got_pg=$(PG -A -t -F ' ' -c "$BAL_SQL")
[ "$got_lite" = "0000000001 -30.3 0001 0001" ] || fail "SQLite consumer balance: got [$got_lite]"
[ "$got_pg" = "0000000001 -30.3 0001 0001" ] || fail "PostgreSQL consumer balance: got [$got_pg]"

snapshot sqlite "$WORK/lite.after"
snapshot postgresql "$WORK/pg.after"
diff_or_fail "$WORK/lite.after" "$WORK/pg.after" "the engines differ after the procedures"

echo "check_schema: all checks passed"
