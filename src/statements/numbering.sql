-- Numbering: one atomic upsert per reservation. It creates the key's row at the count asked for,
-- or adds the count to the last number handed out, and answers the new last number; the block
-- reserved is (last - count + 1) .. last. Being one statement, it is its own transaction when no
-- transaction is open, and the row lock (PostgreSQL) or the write lock (SQLite) makes two
-- processes asking at the same moment take turns.

-- name: acmReserveNumbers
INSERT INTO ZELPROXCODIGO (CDSERIE, CDCHAVE, NRULTIMO)
VALUES (:CDSERIE, :CDCHAVE, :QTRESERVA)
ON CONFLICT (CDSERIE, CDCHAVE) DO UPDATE SET NRULTIMO = ZELPROXCODIGO.NRULTIMO + :QTRESERVA
RETURNING NRULTIMO;

-- name: acmReserveNumbersOwnCommit
-- The same reservation when no transaction is open, as a commit of its own that does not wait for
-- the disk. The log of either engine is written in order, so the next commit that does wait (the
-- sale's that carries the number, or any other) puts this one on disk with it. A server that stops
-- before then can lose the number's commit, and then no committed row carries the number. On
-- SQLite the module relaxes the connection's sync around this statement; PostgreSQL is told by
-- the statement itself, for its own transaction only.
-- dialect: sqlite
INSERT INTO ZELPROXCODIGO (CDSERIE, CDCHAVE, NRULTIMO)
VALUES (:CDSERIE, :CDCHAVE, :QTRESERVA)
ON CONFLICT (CDSERIE, CDCHAVE) DO UPDATE SET NRULTIMO = ZELPROXCODIGO.NRULTIMO + :QTRESERVA
RETURNING NRULTIMO;
-- dialect: postgresql
INSERT INTO ZELPROXCODIGO (CDSERIE, CDCHAVE, NRULTIMO)
SELECT CAST(:CDSERIE AS VARCHAR), CAST(:CDCHAVE AS VARCHAR), CAST(:QTRESERVA AS BIGINT)
FROM (SELECT set_config('synchronous_commit', 'off', true)) AS own_commit
ON CONFLICT (CDSERIE, CDCHAVE) DO UPDATE
SET NRULTIMO = ZELPROXCODIGO.NRULTIMO + CAST(:QTRESERVA AS BIGINT)
RETURNING NRULTIMO;
