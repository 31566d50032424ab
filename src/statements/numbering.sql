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
