-- Rows and reads of the cash-movement and consumer-movement tests (on top of "reference").

-- name: cash_movements
SELECT * FROM MOVCAIXA ORDER BY NRSEQUMOVI;

-- name: non_fiscal_documents
SELECT * FROM DOCNFISCECF ORDER BY NRSEQECFDOCNF;

-- name: account_movements
SELECT * FROM MOVICLIE ORDER BY NRSEQMOVCLI;

-- name: statement_entries
SELECT * FROM EXTRATOCONS ORDER BY DTMOVEXTCONS, CDFAMILISALD, NRSEQMOVEXT;

-- name: consumer_k1
SELECT VRSALDOCONS, CDOPERATUSALD, CDFILIATUSALD FROM CONSUMIDOR
 WHERE CDCLIENTE = 'C1' AND CDCONSUMIDOR = 'K1';

-- name: branch_families
-- Inserted out of order: the evolution runs them in family order.
INSERT INTO FAMSALDOFILI (CDFILIAL, CDFAMILISALD) VALUES ('T01', '010');
INSERT INTO FAMSALDOFILI (CDFILIAL, CDFAMILISALD) VALUES ('T01', '001');

-- name: local_loyalty
UPDATE PARAVEND SET IDUTILFID4ALL = 'N', IDUTILFIDUDS = 'N', IDUTICOREBANC = 'N'
 WHERE CDFILIAL = 'T01';

-- name: online_statement
UPDATE PARAVEND SET IDEXTCONSONLINE = 'S' WHERE CDFILIAL = 'T01';

-- name: broken_balance_procedure
-- The consumer balance procedure writes this column; without it every call fails.
ALTER TABLE CONSUMIDOR RENAME COLUMN CDOPERATUSALD TO CDOPERATUSALD_OLD;

-- name: earlier_entries
-- Two statement entries of consumer K1 from before the sale, one per family, never evolved.
INSERT INTO EXTRATOCONS (CDCLIENTE, CDCONSUMIDOR, CDFAMILISALD, DTMOVEXTCONS, NRSEQMOVEXT,
                         VRMOVEXTCONS, VRSALDCONEXT)
VALUES ('C1', 'K1', '001', '2026-01-01 10:00:00', '001', 100, 100);
INSERT INTO EXTRATOCONS (CDCLIENTE, CDCONSUMIDOR, CDFAMILISALD, DTMOVEXTCONS, NRSEQMOVEXT,
                         VRMOVEXTCONS, VRSALDCONEXT)
VALUES ('C1', 'K1', '010', '2026-01-02 10:00:00', '001', 40, 40);
