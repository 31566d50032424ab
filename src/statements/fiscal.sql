-- Fiscal data for the host: the tax estimate of an open order, the product's fiscal codes and the
-- SAT or MF-e device's answer stored on the sale.

-- name: adqRegimeFilial
-- The branch's PIS/COFINS regime flag.
SELECT IDCUMUPISCOFIL FROM FILIAL WHERE CDFILIAL = :P_CDFILIAL;

-- name: adqProdCodCestNcm
-- The product's NCM and CEST codes. A product with rates in several branches or for several taxes
-- has several rows; the caller takes the first, so the order is fixed to make it the same one on
-- every engine and server: codes in byte order ("T18" before "iss"), as SQLite orders them, and not
-- by the language a PostgreSQL database was created with. IX_ALIQIMPFIS_PRODFILIMP keeps that order.
-- dialect: sqlite
SELECT COALESCE(A.CDCEST, P.CDCEST) AS CDCEST, P.CDCLASFISC AS CDNCM
  FROM PRODUTO P, ALIQIMPFIS A
 WHERE P.CDPRODUTO = A.CDPRODUTO
   AND P.CDPRODUTO = :P_CDPRODUTO
 ORDER BY A.CDFILIAL, A.CDIMPOSTO;
-- dialect: postgresql
SELECT COALESCE(A.CDCEST, P.CDCEST) AS CDCEST, P.CDCLASFISC AS CDNCM
  FROM PRODUTO P, ALIQIMPFIS A
 WHERE P.CDPRODUTO = A.CDPRODUTO
   AND A.CDPRODUTO = :P_CDPRODUTO
 ORDER BY A.CDFILIAL COLLATE "C", A.CDIMPOSTO COLLATE "C";

-- name: acmUpdVendaSat
-- The coupon the device issued, stored on the sale. A sale already printed stays printed ('I');
-- any other becomes 'A'. A coupon makes the sale a fiscal one.
UPDATE VENDA
   SET DSARQXMLNFCE = :P_DSARQXMLNFCE,
       DSQRCODENFCE = :P_DSQRCODENFCE,
       NRACESSONFCE = :P_NRACESSONFCE,
       NRNOTAFISCALCE = :P_NRNOTAFISCALCE,
       DTEMISSAONFCE = :P_DTEMISSAONFCE,
       CDSERIESAT = :P_CDSERIESAT,
       IDTPAMBNFCE = :P_IDTPAMBNFCE,
       IDSTATUSNFCE = :P_IDSTATUSNFCE,
       NRLANCTONFCE = :P_NRLANCTONFCE,
       IDIMPVENDA = CASE WHEN IDIMPVENDA = 'I' THEN 'I' ELSE 'A' END,
       IDVENDAGERENCIAL = 'N'
 WHERE CDFILIAL = :P_CDFILIAL
   AND CDCAIXA = :P_CDCAIXA
   AND NRSEQVENDA = :P_NRSEQVENDA;

-- name: adqOrigemVenda
SELECT IDORIGEMVENDA FROM VENDA
 WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA AND NRSEQVENDA = :P_NRSEQVENDA;

-- name: adqCaixa
SELECT CDCAIXA, CDFILIAL, IDUTCXDRIVETHU, IDUTLCOMUDIRMFE FROM CAIXA
 WHERE CDCAIXA = :P_CDCAIXA AND CDFILIAL = :P_CDFILIAL;

-- name: acmUpdVendaDevSat
-- The coupon number also goes to the register's last sale when that sale is a return.
UPDATE VENDA
   SET NRVENDAEXT = :P_NRVENDAEXT
 WHERE CDFILIAL = :P_CDFILIAL
   AND CDCAIXA = :P_CDCAIXA
   AND IDSITUVENDA = 'D'
   AND NRSEQVENDA = (SELECT MAX(V.NRSEQVENDA) FROM VENDA V
                      WHERE V.CDFILIAL = :P_CDFILIAL AND V.CDCAIXA = :P_CDCAIXA);

-- name: adqCaixaSatComp
-- A row when some register of the branch shares its SAT device with others.
SELECT DISTINCT IDUTILSATCOMP FROM CAIXA
 WHERE IDUTILSATCOMP = 'S' AND CDFILIAL = :P_CDFILIAL;

-- name: adqValidaNrRepetida
-- Coupon numbers are compared as texts, character by character ("999" comes after "1000"), so
-- PostgreSQL compares them in the "C" collation whatever the database's own; IX_VENDA_SATNOTA
-- keeps them in that order.
-- dialect: sqlite
SELECT 1 AS NRACHOU FROM VENDA
 WHERE CDFILIAL = :P_CDFILIAL
   AND CDSERIESAT = :P_CDSERIESAT
   AND NRNOTAFISCALCE > :P_NRNOTAFISCALCE;
-- dialect: postgresql
SELECT 1 AS NRACHOU FROM VENDA
 WHERE CDFILIAL = :P_CDFILIAL
   AND CDSERIESAT = :P_CDSERIESAT
   AND NRNOTAFISCALCE COLLATE "C" > CAST(:P_NRNOTAFISCALCE AS VARCHAR) COLLATE "C";

-- name: adqValidaNrMenor
-- dialect: sqlite
SELECT MIN(NRNOTAFISCALCE) AS NRNOTAFISCALCE FROM VENDA
 WHERE CDFILIAL = :P_CDFILIAL AND CDSERIESAT = :P_CDSERIESAT;
-- dialect: postgresql
SELECT MIN(NRNOTAFISCALCE COLLATE "C") AS NRNOTAFISCALCE FROM VENDA
 WHERE CDFILIAL = :P_CDFILIAL AND CDSERIESAT = :P_CDSERIESAT;
