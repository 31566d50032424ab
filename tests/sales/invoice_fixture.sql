-- Rows and reads of the promotion, voucher, electronic-invoice, reconciliation and return tests.

-- name: nfce_branch
-- The branch issues NFC-e itself, without an electronic-invoice integration.
UPDATE PARAVEND SET IDUTLINTFACELE = 'N' WHERE CDFILIAL = 'T01';

-- name: invoice_integration_switch
UPDATE PARAVEND SET IDUTLINTFACELE = :IDUTLINTFACELE WHERE CDFILIAL = 'T01';

-- name: service_invoice_switch
UPDATE FILIAL SET IDUTLNFSVENCONS = :IDUTLNFSVENCONS WHERE CDFILIAL = 'T01';

-- name: voiding_requests
-- Two requests to void invoice 1234 of register 001: one of the production environment ("1"),
-- one of the test environment ("2").
INSERT INTO INUTILIZANFCE (CDFILIAL, CDCAIXA, NRNOTAFISCALCE, IDTPAMBNFCE, CDSERIENFCE)
VALUES ('T01', '001', '1234', '1', '001');
INSERT INTO INUTILIZANFCE (CDFILIAL, CDCAIXA, NRNOTAFISCALCE, IDTPAMBNFCE, CDSERIENFCE)
VALUES ('T01', '001', '1234', '2', '001');

-- name: voucher_taken
-- The second voucher number of the first sale is taken already.
INSERT INTO VALEPRESENTE (CDFILIAL, CDCAIXA, NRSEQVENDA, NRSEQVALPRE, CDCARTVALPRE)
VALUES ('T01', '001', '0000000001', '002', 'OUTRO');

-- name: cash_movement
INSERT INTO MOVCAIXA (CDFILIAL, CDCAIXA, DTABERCAIX, NRSEQUMOVI, IDTIPOMOVIVE, VRMOVIVEND,
                      NRSEQVENDA, CDTIPORECE)
VALUES ('T01', '001', '2026-05-01 08:00:00', :NRSEQUMOVI, :IDTIPOMOVIVE, :VRMOVIVEND,
        :NRSEQVENDA, '001');

-- name: product_sub_groups
UPDATE PARAVEND SET CDGRPRODPDV = 'G1' WHERE CDFILIAL = 'T01';
INSERT INTO PRSUBGRPROD (CDFILISUBGR, CDGRUPPROD, CDSUBGRPROD, CDPRODUTO)
VALUES ('P', 'G1', 'SG2', 'P2');

-- name: promotions_written
SELECT * FROM PROMOVENDA ORDER BY NRSEQVENDA, NRSEQPROMOVEN;

-- name: vouchers_written
SELECT * FROM VALEPRESENTE ORDER BY NRSEQVENDA, NRSEQVALPRE;

-- name: voiding_left
SELECT * FROM INUTILIZANFCE ORDER BY IDTPAMBNFCE;

-- name: stored_sale_total_sqlite
-- Keeps VENDA.VRTOTVENDA the total of the items written so far, as the totals step stores it
-- before the reconciliation, for orders recorded without payments of their own.
CREATE TRIGGER TG_TESTE_TOTAL_VENDA AFTER INSERT ON ITEMVENDA
BEGIN
  UPDATE VENDA
     SET VRTOTVENDA = (SELECT SUM(TRUNC(I.QTPRODVEND * (I.VRUNITVEND + COALESCE(I.VRUNITVENDCL, 0)), 2)
                                  + COALESCE(I.VRACRITVEND, 0) - COALESCE(I.VRDESITVEND, 0))
                         FROM ITEMVENDA I
                        WHERE I.CDFILIAL = NEW.CDFILIAL AND I.CDCAIXA = NEW.CDCAIXA
                          AND I.NRSEQVENDA = NEW.NRSEQVENDA)
   WHERE CDFILIAL = NEW.CDFILIAL AND CDCAIXA = NEW.CDCAIXA AND NRSEQVENDA = NEW.NRSEQVENDA;
END;

-- name: stored_sale_total_postgresql
CREATE FUNCTION TESTE_TOTAL_VENDA() RETURNS TRIGGER AS $$
BEGIN
  UPDATE VENDA
     SET VRTOTVENDA = (SELECT CAST(SUM(TRUNC(CAST(I.QTPRODVEND * (I.VRUNITVEND
                                                   + COALESCE(I.VRUNITVENDCL, 0)) AS NUMERIC), 2)
                                       + CAST(COALESCE(I.VRACRITVEND, 0) AS NUMERIC)
                                       - CAST(COALESCE(I.VRDESITVEND, 0) AS NUMERIC))
                                   AS DOUBLE PRECISION)
                         FROM ITEMVENDA I
                        WHERE I.CDFILIAL = NEW.CDFILIAL AND I.CDCAIXA = NEW.CDCAIXA
                          AND I.NRSEQVENDA = NEW.NRSEQVENDA)
   WHERE CDFILIAL = NEW.CDFILIAL AND CDCAIXA = NEW.CDCAIXA AND NRSEQVENDA = NEW.NRSEQVENDA;
  RETURN NEW;
END;
$$ LANGUAGE plpgsql;
CREATE TRIGGER TG_TESTE_TOTAL_VENDA AFTER INSERT ON ITEMVENDA
  FOR EACH ROW EXECUTE FUNCTION TESTE_TOTAL_VENDA();
