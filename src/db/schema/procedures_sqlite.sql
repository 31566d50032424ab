-- The two stored procedures of the zel90000 database for SQLite, which has no procedures: each is
-- the statements after its "-- procedure: NAME" line, run in order on the caller's connection
-- (inside its transaction) with the procedure's parameters bound by name. Every statement ends
-- with a semicolon at the end of a line. They give the same results as the PL/pgSQL procedures of
-- procedures_postgresql.sql (see there for what each one guarantees); change both together.
-- Date-times are ISO texts here, which compare in time order.

-- procedure: ATUALIZA_SALDO_CONS
-- The balance of the consumer recomputed from all its customer-account movements, cut to cents, with
-- who brought it up to date and when.
UPDATE CONSUMIDOR
   SET VRSALDOCONS = (SELECT ROUND(COALESCE(SUM(M.VRSALDOCONS), 0), 2)
                        FROM MOVICLIE M
                       WHERE M.CDCLIENTE = :P_CDCLIENTE
                         AND M.CDCONSUMIDOR = :P_CDCONSUMIDOR),
       VRSALDPECONS = (SELECT ROUND(COALESCE(SUM(M.VRSALDPECONS), 0), 2)
                         FROM MOVICLIE M
                        WHERE M.CDCLIENTE = :P_CDCLIENTE
                          AND M.CDCONSUMIDOR = :P_CDCONSUMIDOR),
       DTATUSALDCONS = :P_DATA,
       CDFILIATUSALD = :P_CDFILIAL,
       CDOPERATUSALD = :P_OPERADOR
 WHERE CDCLIENTE = :P_CDCLIENTE
   AND CDCONSUMIDOR = :P_CDCONSUMIDOR;

-- procedure: ATUALIZA_SALDO_CONS_FKB
-- Running balances of one customer, consumer and family from the date on: the balance brought
-- forward (the running balance of the last earlier entry, or the sum of the earlier effects when
-- it has none) plus the effects from the date up to and including each entry, cut to cents.
UPDATE EXTRATOCONS
   SET VRSALDACUMEXT = ROUND(
         COALESCE((SELECT P.VRSALDACUMEXT
                     FROM EXTRATOCONS P
                    WHERE P.CDCLIENTE = :P_CDCLIENTE
                      AND P.CDCONSUMIDOR = :P_CDCONSUMIDOR
                      AND P.CDFAMILISALD = :P_CDFAMILISALD
                      AND P.DTMOVEXTCONS < :P_DTINIEVOLUCAO
                    ORDER BY P.DTMOVEXTCONS DESC, P.NRSEQMOVEXT DESC
                    LIMIT 1),
                  (SELECT COALESCE(SUM(B.VRSALDCONEXT), 0)
                     FROM EXTRATOCONS B
                    WHERE B.CDCLIENTE = :P_CDCLIENTE
                      AND B.CDCONSUMIDOR = :P_CDCONSUMIDOR
                      AND B.CDFAMILISALD = :P_CDFAMILISALD
                      AND B.DTMOVEXTCONS < :P_DTINIEVOLUCAO))
         + (SELECT COALESCE(SUM(F.VRSALDCONEXT), 0)
              FROM EXTRATOCONS F
             WHERE F.CDCLIENTE = EXTRATOCONS.CDCLIENTE
               AND F.CDCONSUMIDOR = EXTRATOCONS.CDCONSUMIDOR
               AND F.CDFAMILISALD = EXTRATOCONS.CDFAMILISALD
               AND F.DTMOVEXTCONS >= :P_DTINIEVOLUCAO
               AND (F.DTMOVEXTCONS < EXTRATOCONS.DTMOVEXTCONS
                    OR (F.DTMOVEXTCONS = EXTRATOCONS.DTMOVEXTCONS
                        AND F.NRSEQMOVEXT <= EXTRATOCONS.NRSEQMOVEXT))),
         2)
 WHERE CDCLIENTE = :P_CDCLIENTE
   AND CDCONSUMIDOR = :P_CDCONSUMIDOR
   AND CDFAMILISALD = :P_CDFAMILISALD
   AND DTMOVEXTCONS >= :P_DTINIEVOLUCAO;
