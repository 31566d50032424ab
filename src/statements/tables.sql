-- The table and tab service: freeing tables, clearing tabs, seats and tab items, surcharges and
-- tab status. Every key parameter is text; a parameter that occurs twice takes one value.
-- The closing time is stamped with the database's own clock in the server's local time.
-- P_LNRPRODCOMVEN, the items a tab keeps, is the kept-item list as the tab service normalises it:
-- every item number between semicolons (";002;010;"). An item is kept only when ";" + its number
-- + ";" occurs in it, so a number is never kept because it is part of another, and an item
-- without a number is never kept.

-- name: acmUpdataPedido
UPDATE COMANDAVEN
   SET IDSTCOMANDA = 'P'
 WHERE CDFILIAL = :P_CDFILIAL
   AND NRVENDAREST = :P_NRVENDAREST
   AND NRCOMANDA = :P_NRCOMANDA;

-- name: adqLimpaItComandaQr
-- Two restaurant sales may share an auxiliary number, and acmDeletaVendaRestQr deletes every one
-- of them: the items and tabs of all of them go too, so that none is left without its sale.
DELETE FROM ITCOMANDAVEN
 WHERE NRVENDAREST IN (SELECT NRVENDAREST
                         FROM VENDAREST
                        WHERE NRVENDARESTAUX = :P_NRVENDAREST
                          AND CDFILIAL = :P_CDFILIAL)
   AND CDFILIAL = :P_CDFILIAL;

-- name: adqLimpaComandaQr
DELETE FROM COMANDAVEN
 WHERE NRVENDAREST IN (SELECT NRVENDAREST
                         FROM VENDAREST
                        WHERE NRVENDARESTAUX = :P_NRVENDAREST
                          AND CDFILIAL = :P_CDFILIAL)
   AND CDFILIAL = :P_CDFILIAL;

-- name: acmDeletaVendaRestQr
DELETE FROM VENDAREST
 WHERE CDFILIAL = :P_CDFILIAL
   AND NRVENDARESTAUX = :P_NRVENDAREST;

-- name: adqComandaOri
-- The tabs grouped under a primary tab carry its label in DSCOMANDAPRI. A tab number repeats
-- across restaurant sales (old delivery tabs, sold tabs): the label is this sale's tab's. Labels
-- are reused too: tabs of earlier visits grouped under the same label that were sold ("X") or
-- passed on ("P") are the record of those sales, so only open tabs are grouped tabs.
SELECT NRCOMANDA, NRVENDAREST
  FROM COMANDAVEN
 WHERE CDFILIAL = :P_CDFILIAL
   AND (IDSTCOMANDA IS NULL OR IDSTCOMANDA NOT IN ('X', 'P'))
   AND DSCOMANDAPRI = (SELECT DSCOMANDA
                         FROM COMANDAVEN
                        WHERE CDFILIAL = :P_CDFILIAL
                          AND NRVENDAREST = :P_NRVENDAREST
                          AND NRCOMANDA = :P_NRCOMANDA);

-- name: adqItensVendaRest
SELECT CDFILIAL, NRVENDAREST, NRCOMANDA, NRPRODCOMVEN
  FROM ITCOMANDAVEN
 WHERE CDFILIAL = :P_CDFILIAL
   AND NRVENDAREST = :P_NRVENDAREST
   AND NRCOMANDA = :P_NRCOMANDA
 ORDER BY NRPRODCOMVEN;

-- name: adqLimpaItComandaEstCMD
DELETE FROM ITCOMANDAEST
 WHERE CDFILIAL = :P_CDFILIAL
   AND NRVENDAREST = :P_NRVENDAREST
   AND NRCOMANDA = :P_NRCOMANDA
   AND NRPRODCOMVEN = :P_NRPRODCOMVEN;

-- name: adqLimpaItComandaEstUN
DELETE FROM ITCOMANDAEST
 WHERE CDFILIAL = :P_CDFILIAL
   AND NRVENDAREST = :P_NRVENDAREST
   AND NRCOMANDA = :P_NRCOMANDA
   AND NRPRODCOMVEN = :P_NRPRODCOMVEN;

-- name: adqLimpaItComandaEst
DELETE FROM ITCOMANDAEST
 WHERE CDFILIAL = :P_CDFILIAL
   AND NRVENDAREST = :P_NRVENDAREST
   AND NRCOMANDA = :P_NRCOMANDA
   AND NRPRODCOMVEN = :P_NRPRODCOMVEN;

-- name: adqLimpaItComandaCMD
DELETE FROM ITCOMANDAVEN
 WHERE CDFILIAL = :P_CDFILIAL
   AND NRVENDAREST = :P_NRVENDAREST
   AND NRCOMANDA = :P_NRCOMANDA
   AND NRPRODCOMVEN = :P_NRPRODCOMVEN;

-- name: adqLimpaItComandaUN
DELETE FROM ITCOMANDAVEN
 WHERE CDFILIAL = :P_CDFILIAL
   AND NRVENDAREST = :P_NRVENDAREST
   AND NRCOMANDA = :P_NRCOMANDA
   AND NRPRODCOMVEN = :P_NRPRODCOMVEN;

-- name: adqLimpaItComanda
DELETE FROM ITCOMANDAVEN
 WHERE CDFILIAL = :P_CDFILIAL
   AND NRVENDAREST = :P_NRVENDAREST
   AND NRCOMANDA = :P_NRCOMANDA
   AND NRPRODCOMVEN = :P_NRPRODCOMVEN;

-- name: adqLimpaComandaCMD
DELETE FROM COMANDAVEN
 WHERE CDFILIAL = :P_CDFILIAL
   AND NRVENDAREST = :P_NRVENDAREST
   AND NRCOMANDA = :P_NRCOMANDA;

-- name: adqLimpaComandaUN
DELETE FROM COMANDAVEN
 WHERE CDFILIAL = :P_CDFILIAL
   AND NRVENDAREST = :P_NRVENDAREST
   AND NRCOMANDA = :P_NRCOMANDA;

-- name: adqLimpaComanda
DELETE FROM COMANDAVEN
 WHERE CDFILIAL = :P_CDFILIAL
   AND NRVENDAREST = :P_NRVENDAREST
   AND NRCOMANDA = :P_NRCOMANDA;

-- name: acmDeletaVendaRest
DELETE FROM VENDAREST
 WHERE CDFILIAL = :P_CDFILIAL
   AND NRVENDAREST = :P_NRVENDAREST;

-- name: acmDeletaVendaRestRES
DELETE FROM VENDAREST
 WHERE CDFILIAL = :P_CDFILIAL
   AND CDLOJA = :P_CDLOJA
   AND NRVENDAREST = :P_NRVENDAREST;

-- name: acmDELCheckInMesPos
DELETE FROM CHECKINMESPOS
 WHERE CDFILIAL = :P_CDFILIAL
   AND NRVENDAREST = :P_NRVENDAREST
   AND NRCOMANDA = :P_NRCOMANDA;

-- name: acmDELCheckInMesPosRES
DELETE FROM CHECKINMESPOS
 WHERE CDFILIAL = :P_CDFILIAL
   AND NRVENDAREST = :P_NRVENDAREST
   AND NRCOMANDA = :P_NRCOMANDA;

-- name: adqVendasSec
-- The open reservation tabs (labels RES… and PKR…) of every table joined with the given one. The
-- prefix is compared case-sensitively on every engine (LIKE ignores case on SQLite only): a tab
-- labelled "Reserva Ana" is not a reservation tab. A table listed in two junctions joins both.
SELECT DISTINCT V.CDFILIAL, V.CDLOJA, V.NRVENDAREST, V.NRMESA, C.NRCOMANDA
  FROM JUNCAOMESA J, VENDAREST V, COMANDAVEN C
 WHERE J.CDFILIAL = :P_CDFILIAL
   AND J.CDLOJA = :P_CDLOJA
   AND V.CDFILIAL = C.CDFILIAL
   AND V.NRVENDAREST = C.NRVENDAREST
   AND C.CDFILIAL = J.CDFILIAL
   AND C.CDLOJA = J.CDLOJA
   AND V.DTHRFECHMESA IS NULL
   AND SUBSTR(C.DSCOMANDA, 1, 3) IN ('RES', 'PKR')
   AND V.NRMESA IN (SELECT MJ.NRMESA
                      FROM JUNCAOMESA JM, MESAJUNCAO MJ
                     WHERE JM.CDFILIAL = MJ.CDFILIAL
                       AND JM.CDLOJA = MJ.CDLOJA
                       AND JM.NRJUNMESA = MJ.NRJUNMESA
                       AND JM.CDFILIAL = :P_CDFILIAL
                       AND JM.CDLOJA = :P_CDLOJA
                       AND JM.NRJUNMESA IN (SELECT NRJUNMESA
                                              FROM MESAJUNCAO
                                             WHERE CDFILIAL = :P_CDFILIAL
                                               AND CDLOJA = :P_CDLOJA
                                               AND NRMESA = :P_NRMESA))
 ORDER BY V.NRVENDAREST, C.NRCOMANDA;

-- name: adqJuncaoMesa
SELECT JM.NRJUNMESA
  FROM JUNCAOMESA JM, MESAJUNCAO MJ
 WHERE JM.CDFILIAL = :P_CDFILIAL
   AND JM.CDLOJA = :P_CDLOJA
   AND MJ.NRMESA = :P_NRMESA
   AND JM.CDFILIAL = MJ.CDFILIAL
   AND JM.CDLOJA = MJ.CDLOJA
   AND JM.NRJUNMESA = MJ.NRJUNMESA;

-- name: acmDelMesaJuncao
DELETE FROM MESAJUNCAO
 WHERE CDFILIAL = :P_CDFILIAL
   AND CDLOJA = :P_CDLOJA
   AND NRJUNMESA = :P_NRJUNMESA;

-- name: acmDelJuncaoMesa
DELETE FROM JUNCAOMESA
 WHERE CDFILIAL = :P_CDFILIAL
   AND CDLOJA = :P_CDLOJA
   AND NRJUNMESA = :P_NRJUNMESA;

-- name: acmStatusMesa
-- A table and every table of the junctions that hold it share one status.
UPDATE MESA
   SET IDSTMESAAUX = :P_IDSTMESAAUX
 WHERE CDFILIAL = :P_CDFILIAL
   AND CDLOJA = :P_CDLOJA
   AND NRMESA IN (SELECT DISTINCT NRMESA
                    FROM MESA
                   WHERE CDFILIAL = :P_CDFILIAL
                     AND CDLOJA = :P_CDLOJA
                     AND NRMESA = :P_NRMESA
                  UNION
                  SELECT MJ.NRMESA
                    FROM JUNCAOMESA JM, MESAJUNCAO MJ
                   WHERE JM.CDFILIAL = MJ.CDFILIAL
                     AND JM.CDLOJA = MJ.CDLOJA
                     AND JM.NRJUNMESA = MJ.NRJUNMESA
                     AND JM.CDFILIAL = :P_CDFILIAL
                     AND JM.CDLOJA = :P_CDLOJA
                     AND JM.NRJUNMESA IN (SELECT NRJUNMESA
                                            FROM MESAJUNCAO
                                           WHERE CDFILIAL = :P_CDFILIAL
                                             AND CDLOJA = :P_CDLOJA
                                             AND NRMESA = :P_NRMESA));

-- name: acmDtHrFechMesa1
-- dialect: sqlite
UPDATE VENDAREST
   SET DTHRMESAFECH = datetime('now', 'localtime')
 WHERE CDFILIAL = :P_CDFILIAL
   AND CDLOJA = :P_CDLOJA
   AND NRMESA = :P_NRMESA;
-- dialect: postgresql
UPDATE VENDAREST
   SET DTHRMESAFECH = LOCALTIMESTAMP(0)
 WHERE CDFILIAL = :P_CDFILIAL
   AND CDLOJA = :P_CDLOJA
   AND NRMESA = :P_NRMESA;

-- name: acmDtHrFechMesa2
UPDATE VENDAREST
   SET DTHRMESAFECH = NULL
 WHERE CDFILIAL = :P_CDFILIAL
   AND CDLOJA = :P_CDLOJA
   AND NRMESA = :P_NRMESA;

-- name: adqLimpaItComandaEstPos
DELETE FROM ITCOMANDAEST
 WHERE EXISTS (SELECT 1
                 FROM ITCOMANDAVEN I
                WHERE I.CDFILIAL = :P_CDFILIAL
                  AND I.NRVENDAREST = :P_NRVENDAREST
                  AND I.NRLUGARMESA = :P_NRLUGARMESA
                  AND I.CDFILIAL = ITCOMANDAEST.CDFILIAL
                  AND I.NRVENDAREST = ITCOMANDAEST.NRVENDAREST
                  AND I.NRCOMANDA = ITCOMANDAEST.NRCOMANDA
                  AND I.NRPRODCOMVEN = ITCOMANDAEST.NRPRODCOMVEN);

-- name: adqLimpaPosicao
DELETE FROM ITCOMANDAVEN
 WHERE CDFILIAL = :P_CDFILIAL
   AND NRVENDAREST = :P_NRVENDAREST
   AND NRLUGARMESA = :P_NRLUGARMESA;

-- name: adqLimpaPosicaoNat
-- Item numbers count within a tab: with several tabs at the table the paid item is the one of the
-- row's tab, never an item of the same number on another tab.
DELETE FROM ITCOMANDAVEN
 WHERE CDFILIAL = :P_CDFILIAL
   AND NRVENDAREST = :P_NRVENDAREST
   AND NRCOMANDA = :P_NRCOMANDA
   AND NRLUGARMESA = :P_NRLUGARMESA
   AND NRPRODCOMVEN = :P_NRPRODCOMVEN;

-- name: adqVerifQtdePessoas
SELECT NRPESMESAVEN
  FROM VENDAREST
 WHERE CDFILIAL = :P_CDFILIAL
   AND NRVENDAREST = :P_NRVENDAREST;

-- name: acmUpdQtdePessoas
UPDATE VENDAREST
   SET NRPESMESAVEN = NRPESMESAVEN - 1
 WHERE CDFILIAL = :P_CDFILIAL
   AND NRVENDAREST = :P_NRVENDAREST;

-- name: acmUpdPessoasVenda
UPDATE VENDA
   SET NRPESMESAVENDA = '1'
 WHERE CDFILIAL = :P_CDFILIAL
   AND CDCAIXA = :P_CDCAIXA
   AND NRVENDAREST = :P_NRVENDAREST
   AND NRSEQVENDA = :P_NRSEQVENDA;

-- name: adqLimpaAcrescimo
-- Money is written to the cent: a surcharge paid in parts ends at exactly zero, not at the binary
-- noise of the subtractions. A tab without a surcharge keeps none. A paid item's surcharge comes
-- off the tab the item was on; the other tabs of the visit keep theirs.
-- dialect: sqlite
UPDATE COMANDAVEN
   SET VRACRCOMANDA = ROUND(VRACRCOMANDA - :P_VRACRCOMANDA, 2)
 WHERE CDFILIAL = :P_CDFILIAL
   AND NRVENDAREST = :P_NRVENDAREST
   AND NRCOMANDA = :P_NRCOMANDA;
-- dialect: postgresql
UPDATE COMANDAVEN
   SET VRACRCOMANDA = CAST(ROUND(CAST(VRACRCOMANDA AS NUMERIC)
                                 - CAST(CAST(:P_VRACRCOMANDA AS DOUBLE PRECISION) AS NUMERIC), 2)
                           AS DOUBLE PRECISION)
 WHERE CDFILIAL = :P_CDFILIAL
   AND NRVENDAREST = :P_NRVENDAREST
   AND NRCOMANDA = :P_NRCOMANDA;

-- name: adqLimpaProdNatMesa
-- The paid item itself, by its number: other items of the same product may still be owed.
DELETE FROM ITCOMANDAVEN
 WHERE CDFILIAL = :P_CDFILIAL
   AND NRVENDAREST = :P_NRVENDAREST
   AND NRCOMANDA = :P_NRCOMANDA
   AND NRPRODCOMVEN = :P_NRPRODCOMVEN;

-- name: adqItensProdComanda
-- The items of a product still on a tab: a paid or cancelled row that does not say which item it
-- was may take one only when no other could have been meant.
SELECT NRPRODCOMVEN
  FROM ITCOMANDAVEN
 WHERE CDFILIAL = :P_CDFILIAL
   AND NRVENDAREST = :P_NRVENDAREST
   AND NRCOMANDA = :P_NRCOMANDA
   AND CDPRODUTO = :P_CDPRODUTO
 ORDER BY NRPRODCOMVEN;

-- name: adqComandaAgrup
-- The tab an item was moved in from, by label and number in any visit of the branch. Tab cards
-- are reused, so the same label and number also name tabs of earlier visits that were sold ("X")
-- or passed on ("P"): those are the record of a finished sale and are never the origin of an
-- item of an open tab, so only tabs still open are looked at.
-- dialect: sqlite
SELECT C.NRVENDAREST, I.NRCOMANDAORI, I.NRPRODCOMORI
  FROM ITCOMANDAVEN I, COMANDAVEN C
 WHERE I.CDFILIAL = :P_CDFILIAL
   AND I.NRVENDAREST = :P_NRVENDAREST
   AND I.NRCOMANDA = :P_NRCOMANDA
   AND INSTR(:P_LNRPRODCOMVEN, ';' || COALESCE(I.NRPRODCOMVEN, '') || ';') = 0
   AND C.CDFILIAL = I.CDFILIAL
   AND C.DSCOMANDA = I.DSCOMANDAORI
   AND C.NRCOMANDA = I.NRCOMANDAORI
   AND (C.IDSTCOMANDA IS NULL OR C.IDSTCOMANDA NOT IN ('X', 'P'))
 ORDER BY I.NRPRODCOMVEN;
-- dialect: postgresql
SELECT C.NRVENDAREST, I.NRCOMANDAORI, I.NRPRODCOMORI
  FROM ITCOMANDAVEN I, COMANDAVEN C
 WHERE I.CDFILIAL = :P_CDFILIAL
   AND I.NRVENDAREST = :P_NRVENDAREST
   AND I.NRCOMANDA = :P_NRCOMANDA
   AND STRPOS(:P_LNRPRODCOMVEN, ';' || COALESCE(I.NRPRODCOMVEN, '') || ';') = 0
   AND C.CDFILIAL = I.CDFILIAL
   AND C.DSCOMANDA = I.DSCOMANDAORI
   AND C.NRCOMANDA = I.NRCOMANDAORI
   AND (C.IDSTCOMANDA IS NULL OR C.IDSTCOMANDA NOT IN ('X', 'P'))
 ORDER BY I.NRPRODCOMVEN;

-- name: acmDelOBSITCOMANDAEST
-- dialect: sqlite
DELETE FROM OBSITCOMANDAEST
 WHERE CDFILIAL = :P_CDFILIAL
   AND NRVENDAREST = :P_NRVENDAREST
   AND NRCOMANDA = :P_NRCOMANDA
   AND INSTR(:P_LNRPRODCOMVEN, ';' || COALESCE(NRPRODCOMVEN, '') || ';') = 0;
-- dialect: postgresql
DELETE FROM OBSITCOMANDAEST
 WHERE CDFILIAL = :P_CDFILIAL
   AND NRVENDAREST = :P_NRVENDAREST
   AND NRCOMANDA = :P_NRCOMANDA
   AND STRPOS(:P_LNRPRODCOMVEN, ';' || COALESCE(NRPRODCOMVEN, '') || ';') = 0;

-- name: acmDelOBSITCOMANDAVEN
-- dialect: sqlite
DELETE FROM OBSITCOMANDAVEN
 WHERE CDFILIAL = :P_CDFILIAL
   AND NRVENDAREST = :P_NRVENDAREST
   AND NRCOMANDA = :P_NRCOMANDA
   AND INSTR(:P_LNRPRODCOMVEN, ';' || COALESCE(NRPRODCOMVEN, '') || ';') = 0;
-- dialect: postgresql
DELETE FROM OBSITCOMANDAVEN
 WHERE CDFILIAL = :P_CDFILIAL
   AND NRVENDAREST = :P_NRVENDAREST
   AND NRCOMANDA = :P_NRCOMANDA
   AND STRPOS(:P_LNRPRODCOMVEN, ';' || COALESCE(NRPRODCOMVEN, '') || ';') = 0;

-- name: acmDelITCOMANDAEST
-- dialect: sqlite
DELETE FROM ITCOMANDAEST
 WHERE CDFILIAL = :P_CDFILIAL
   AND NRVENDAREST = :P_NRVENDAREST
   AND NRCOMANDA = :P_NRCOMANDA
   AND INSTR(:P_LNRPRODCOMVEN, ';' || COALESCE(NRPRODCOMVEN, '') || ';') = 0;
-- dialect: postgresql
DELETE FROM ITCOMANDAEST
 WHERE CDFILIAL = :P_CDFILIAL
   AND NRVENDAREST = :P_NRVENDAREST
   AND NRCOMANDA = :P_NRCOMANDA
   AND STRPOS(:P_LNRPRODCOMVEN, ';' || COALESCE(NRPRODCOMVEN, '') || ';') = 0;

-- name: acmDelITCOMANDAVEN
-- dialect: sqlite
DELETE FROM ITCOMANDAVEN
 WHERE CDFILIAL = :P_CDFILIAL
   AND NRVENDAREST = :P_NRVENDAREST
   AND NRCOMANDA = :P_NRCOMANDA
   AND INSTR(:P_LNRPRODCOMVEN, ';' || COALESCE(NRPRODCOMVEN, '') || ';') = 0;
-- dialect: postgresql
DELETE FROM ITCOMANDAVEN
 WHERE CDFILIAL = :P_CDFILIAL
   AND NRVENDAREST = :P_NRVENDAREST
   AND NRCOMANDA = :P_NRCOMANDA
   AND STRPOS(:P_LNRPRODCOMVEN, ';' || COALESCE(NRPRODCOMVEN, '') || ';') = 0;

-- name: acmDelItComandaEstOri
DELETE FROM ITCOMANDAEST
 WHERE CDFILIAL = :P_CDFILIAL
   AND NRVENDAREST = :P_NRVENDAREST
   AND NRCOMANDA = :P_NRCOMANDA
   AND NRPRODCOMVEN = :P_NRPRODCOMVEN;

-- name: acmDelItComandaVenOri
DELETE FROM ITCOMANDAVEN
 WHERE CDFILIAL = :P_CDFILIAL
   AND NRVENDAREST = :P_NRVENDAREST
   AND NRCOMANDA = :P_NRCOMANDA
   AND NRPRODCOMVEN = :P_NRPRODCOMVEN;

-- name: adqItComandaVenOri
SELECT 1 AS EXISTE
  FROM ITCOMANDAVEN
 WHERE CDFILIAL = :P_CDFILIAL
   AND NRVENDAREST = :P_NRVENDAREST
   AND NRCOMANDA = :P_NRCOMANDA;

-- name: acmDelComandaVenOri
DELETE FROM COMANDAVEN
 WHERE CDFILIAL = :P_CDFILIAL
   AND NRVENDAREST = :P_NRVENDAREST
   AND NRCOMANDA = :P_NRCOMANDA;

-- name: adqComandaVendaRestOri
-- A restaurant sale lives as long as any tab of it: an emptied origin tab takes its sale with it
-- only when it was the sale's last tab.
SELECT 1 AS EXISTE
  FROM COMANDAVEN
 WHERE CDFILIAL = :P_CDFILIAL
   AND NRVENDAREST = :P_NRVENDAREST;

-- name: acmDelVendaRestOri
DELETE FROM VENDAREST
 WHERE CDFILIAL = :P_CDFILIAL
   AND NRVENDAREST = :P_NRVENDAREST;

-- name: acmUpdStatComand
UPDATE COMANDAVEN
   SET IDSTCOMANDA = 'X'
 WHERE CDFILIAL = :P_CDFILIAL
   AND NRVENDAREST = :P_NRVENDAREST
   AND NRCOMANDA = :P_NRCOMANDA;
