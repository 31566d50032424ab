-- Cash control: the cash in a register's drawer for one opening, against the branch's withdrawal
-- limits, and a store's average ticket of one day.

-- name: adqCaixaFilial
-- A register of the branch. The cash checks and the sale import refuse a register the branch
-- does not have: its drawer would look empty, and a sale imported under it would belong to no register.
SELECT CDCAIXA FROM CAIXA WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA;

-- name: adqVrMinMaxSangria
-- Cash payment kinds only (IDTIPORECE '4'): entries and change in ('E', 'U') less withdrawals
-- and refunds ('S', 'G'), per payment kind, with the branch's limits on every row. PostgreSQL
-- adds the amounts as numeric, so the drawer is its cents on both engines once the caller takes
-- each row at its decimal value.
-- dialect: sqlite
SELECT MC.CDFILIAL, MC.CDCAIXA, MC.DTABERCAIX,
       SUM(CASE WHEN MC.IDTIPOMOVIVE IN ('E', 'U') THEN MC.VRMOVIVEND ELSE 0 END)
       - SUM(CASE WHEN MC.IDTIPOMOVIVE IN ('S', 'G') THEN MC.VRMOVIVEND ELSE 0 END) AS VRCAIXA,
       MC.CDTIPORECE, TR.NMTIPORECE, PV.VRMINSANGRIA, PV.VRMAXSANGRIA
  FROM MOVCAIXA MC, TIPORECE TR, PARAVEND PV
 WHERE MC.CDFILIAL = :P_CDFILIAL
   AND MC.CDCAIXA = :P_CDCAIXA
   AND MC.DTABERCAIX = :P_DTABERCAIX
   AND TR.CDTIPORECE = MC.CDTIPORECE
   AND TR.IDTIPORECE = '4'
   AND PV.CDFILIAL = MC.CDFILIAL
 GROUP BY MC.CDFILIAL, MC.CDCAIXA, MC.DTABERCAIX, MC.CDTIPORECE, TR.NMTIPORECE,
          PV.VRMINSANGRIA, PV.VRMAXSANGRIA
 ORDER BY MC.CDTIPORECE;
-- dialect: postgresql
SELECT MC.CDFILIAL, MC.CDCAIXA, MC.DTABERCAIX,
       CAST(SUM(CASE WHEN MC.IDTIPOMOVIVE IN ('E', 'U') THEN CAST(MC.VRMOVIVEND AS NUMERIC)
                     ELSE 0 END)
            - SUM(CASE WHEN MC.IDTIPOMOVIVE IN ('S', 'G') THEN CAST(MC.VRMOVIVEND AS NUMERIC)
                       ELSE 0 END) AS DOUBLE PRECISION) AS VRCAIXA,
       MC.CDTIPORECE, TR.NMTIPORECE, PV.VRMINSANGRIA, PV.VRMAXSANGRIA
  FROM MOVCAIXA MC, TIPORECE TR, PARAVEND PV
 WHERE MC.CDFILIAL = :P_CDFILIAL
   AND MC.CDCAIXA = :P_CDCAIXA
   AND MC.DTABERCAIX = :P_DTABERCAIX
   AND TR.CDTIPORECE = MC.CDTIPORECE
   AND TR.IDTIPORECE = '4'
   AND PV.CDFILIAL = MC.CDFILIAL
 GROUP BY MC.CDFILIAL, MC.CDCAIXA, MC.DTABERCAIX, MC.CDTIPORECE, TR.NMTIPORECE,
          PV.VRMINSANGRIA, PV.VRMAXSANGRIA
 ORDER BY MC.CDTIPORECE;

-- name: adqTicketMedio
-- The recorded sales ('O') of the store entered on the day: how many, and the average of their
-- item values (quantity times unit price with its complement, less discount, plus surcharge; a
-- missing complement, discount or surcharge counts as 0), cut to the cent. A sale without items
-- counts with the value 0. No sale gives no row. PostgreSQL cuts the numeric quotient; SQLite's
-- TRUNC(x, n) is the driver's function cutting the same 15-digit decimal text.
-- dialect: sqlite
SELECT COUNT(*) AS QUANT_CUPOM, TRUNC(SUM(S.VRVENDA) / COUNT(*), 2) AS VALORMEDIO
  FROM (SELECT V.CDFILIAL, V.CDLOJA,
               COALESCE(SUM(I.QTPRODVEND * (I.VRUNITVEND + COALESCE(I.VRUNITVENDCL, 0))
                            - COALESCE(I.VRDESITVEND, 0) + COALESCE(I.VRACRITVEND, 0)), 0)
                 AS VRVENDA
          FROM VENDA V
          LEFT JOIN ITEMVENDA I
            ON I.CDFILIAL = V.CDFILIAL AND I.CDCAIXA = V.CDCAIXA AND I.NRSEQVENDA = V.NRSEQVENDA
         WHERE V.CDFILIAL = :P_CDFILIAL
           AND V.CDLOJA = :P_CDLOJA
           AND V.IDSITUVENDA = 'O'
           AND V.DTENTRVENDA = :P_DTENTRVENDA
         GROUP BY V.CDFILIAL, V.CDLOJA, V.CDCAIXA, V.NRSEQVENDA) S
 GROUP BY S.CDFILIAL, S.CDLOJA;
-- dialect: postgresql
SELECT COUNT(*) AS QUANT_CUPOM,
       CAST(TRUNC(SUM(S.VRVENDA) / COUNT(*), 2) AS DOUBLE PRECISION) AS VALORMEDIO
  FROM (SELECT V.CDFILIAL, V.CDLOJA,
               COALESCE(SUM(CAST(I.QTPRODVEND * (I.VRUNITVEND + COALESCE(I.VRUNITVENDCL, 0))
                                 AS NUMERIC)
                            - CAST(COALESCE(I.VRDESITVEND, 0) AS NUMERIC)
                            + CAST(COALESCE(I.VRACRITVEND, 0) AS NUMERIC)), 0) AS VRVENDA
          FROM VENDA V
          LEFT JOIN ITEMVENDA I
            ON I.CDFILIAL = V.CDFILIAL AND I.CDCAIXA = V.CDCAIXA AND I.NRSEQVENDA = V.NRSEQVENDA
         WHERE V.CDFILIAL = :P_CDFILIAL
           AND V.CDLOJA = :P_CDLOJA
           AND V.IDSITUVENDA = 'O'
           AND V.DTENTRVENDA = :P_DTENTRVENDA
         GROUP BY V.CDFILIAL, V.CDLOJA, V.CDCAIXA, V.NRSEQVENDA) S
 GROUP BY S.CDFILIAL, S.CDLOJA;
