-- The two stored procedures of the zel90000 database, PL/pgSQL. The loader runs each text between
-- lines holding only "-- end" as one statement, since a procedure body contains semicolons.
-- procedures_sqlite.sql holds the same procedures as plain statements; both must give the same
-- results, so every change goes into both files.

-- ATUALIZA_SALDO_CONS: brings a consumer's stored balance up to date with its customer-account
-- movements. The balance is recomputed from every movement of the consumer (not added to), so
-- running it twice, or after a rolled-back attempt, leaves the same balance. Movements carry their
-- balance effect signed (a debit is negative in VRSALDOCONS); the sums are cut to cents like every
-- stored amount. The branch, date and operator record who brought the balance up to date and
-- when. A consumer without a CONSUMIDOR row is left alone: the sale that called it still records.
CREATE OR REPLACE PROCEDURE ATUALIZA_SALDO_CONS(
  P_CDFILIAL     VARCHAR,
  P_CDCLIENTE    VARCHAR,
  P_CDCONSUMIDOR VARCHAR,
  P_DATA         TIMESTAMP,
  P_OPERADOR     VARCHAR)
LANGUAGE plpgsql
AS $$
DECLARE
  balance        DOUBLE PRECISION;
  weight_balance DOUBLE PRECISION;
BEGIN
  SELECT CAST(ROUND(COALESCE(SUM(CAST(M.VRSALDOCONS AS NUMERIC)), 0), 2) AS DOUBLE PRECISION),
         CAST(ROUND(COALESCE(SUM(CAST(M.VRSALDPECONS AS NUMERIC)), 0), 2) AS DOUBLE PRECISION)
    INTO balance, weight_balance
    FROM MOVICLIE M
   WHERE M.CDCLIENTE = P_CDCLIENTE
     AND M.CDCONSUMIDOR = P_CDCONSUMIDOR;

  UPDATE CONSUMIDOR
     SET VRSALDOCONS = balance,
         VRSALDPECONS = weight_balance,
         DTATUSALDCONS = P_DATA,
         CDFILIATUSALD = P_CDFILIAL,
         CDOPERATUSALD = P_OPERADOR
   WHERE CDCLIENTE = P_CDCLIENTE
     AND CDCONSUMIDOR = P_CDCONSUMIDOR;
END;
$$;
-- end

-- ATUALIZA_SALDO_CONS_FKB: recomputes the running balances (VRSALDACUMEXT) of the statement of one
-- customer, consumer and balance family from a date on. Entries run in (DTMOVEXTCONS, NRSEQMOVEXT)
-- order, which is the statement's key order, so the result does not depend on insertion order.
-- The balance brought forward is the running balance of the last entry before the date; when that
-- entry has none (it was never evolved), the sum of the effects before the date. Each entry's
-- running balance is the one brought forward plus the effects (VRSALDCONEXT, signed) of the
-- entries from the date up to and including it, cut to cents. Entries before the date are not
-- touched. Running it twice gives the same balances.
CREATE OR REPLACE PROCEDURE ATUALIZA_SALDO_CONS_FKB(
  P_CDCLIENTE      VARCHAR,
  P_CDCONSUMIDOR   VARCHAR,
  P_CDFAMILISALD   VARCHAR,
  P_DTINIEVOLUCAO  TIMESTAMP)
LANGUAGE plpgsql
AS $$
DECLARE
  brought_forward NUMERIC;
BEGIN
  SELECT CAST(P.VRSALDACUMEXT AS NUMERIC)
    INTO brought_forward
    FROM EXTRATOCONS P
   WHERE P.CDCLIENTE = P_CDCLIENTE
     AND P.CDCONSUMIDOR = P_CDCONSUMIDOR
     AND P.CDFAMILISALD = P_CDFAMILISALD
     AND P.DTMOVEXTCONS < P_DTINIEVOLUCAO
   ORDER BY P.DTMOVEXTCONS DESC, P.NRSEQMOVEXT DESC
   LIMIT 1;

  IF brought_forward IS NULL THEN
    SELECT COALESCE(SUM(CAST(B.VRSALDCONEXT AS NUMERIC)), 0)
      INTO brought_forward
      FROM EXTRATOCONS B
     WHERE B.CDCLIENTE = P_CDCLIENTE
       AND B.CDCONSUMIDOR = P_CDCONSUMIDOR
       AND B.CDFAMILISALD = P_CDFAMILISALD
       AND B.DTMOVEXTCONS < P_DTINIEVOLUCAO;
  END IF;

  UPDATE EXTRATOCONS E
     SET VRSALDACUMEXT = CAST(ROUND(brought_forward
           + (SELECT COALESCE(SUM(CAST(F.VRSALDCONEXT AS NUMERIC)), 0)
                FROM EXTRATOCONS F
               WHERE F.CDCLIENTE = E.CDCLIENTE
                 AND F.CDCONSUMIDOR = E.CDCONSUMIDOR
                 AND F.CDFAMILISALD = E.CDFAMILISALD
                 AND F.DTMOVEXTCONS >= P_DTINIEVOLUCAO
                 AND (F.DTMOVEXTCONS < E.DTMOVEXTCONS
                      OR (F.DTMOVEXTCONS = E.DTMOVEXTCONS AND F.NRSEQMOVEXT <= E.NRSEQMOVEXT))),
           2) AS DOUBLE PRECISION)
   WHERE E.CDCLIENTE = P_CDCLIENTE
     AND E.CDCONSUMIDOR = P_CDCONSUMIDOR
     AND E.CDFAMILISALD = P_CDFAMILISALD
     AND E.DTMOVEXTCONS >= P_DTINIEVOLUCAO;
END;
$$;
-- end
