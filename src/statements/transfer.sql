-- Reference data transfer and the deleted-row cache. The statements whose table comes from the
-- caller (the staging and principal tables, the local data a cache is applied to) are built by
-- src/transfer/table_statements.cpp from names these catalogue questions have confirmed.

-- name: adqTabelaEsquema
-- A caller's table name is accepted only when the database has a table of that name; the answer
-- is the name as statements write it (upper case, unquoted, so both engines resolve it).
-- dialect: sqlite
SELECT UPPER(name) AS NMTABELA
  FROM sqlite_master
 WHERE type = 'table'
   AND UPPER(name) = UPPER(:P_NMTABELA);
-- dialect: postgresql
SELECT UPPER(table_name) AS NMTABELA
  FROM information_schema.tables
 WHERE table_schema = current_schema()
   AND table_type = 'BASE TABLE'
   AND UPPER(table_name) = UPPER(:P_NMTABELA);

-- name: adqColunasTabela
-- The columns of a confirmed table, in table order.
-- dialect: sqlite
SELECT UPPER(name) AS NMCOLUNA
  FROM pragma_table_info(:P_NMTABELA)
 ORDER BY cid;
-- dialect: postgresql
SELECT UPPER(column_name) AS NMCOLUNA
  FROM information_schema.columns
 WHERE table_schema = current_schema()
   AND UPPER(table_name) = UPPER(:P_NMTABELA)
 ORDER BY ordinal_position;

-- name: adqMesa
-- The tables kept by the store: every table that did not come by transfer. A table without a mark
-- is not removed by the transfer either, so it counts as kept.
SELECT NRMESA, CDFILIAL, CDLOJA
  FROM MESA
 WHERE IDSTMESAAUX <> 'D' OR IDSTMESAAUX IS NULL;

-- name: adqDeleteCache
SELECT NMTABLECACHE, DTULTATUCACH, DSKEYCACHE, IDDELCACHE, CDFILICACHE
  FROM DELETECACHE
 WHERE NMTABLECACHE = :P_NMTABLECACHE;

-- name: acmDeletaPrincipalMesa
-- Only the tables that came by transfer make way for the staged ones.
DELETE FROM MESA WHERE IDSTMESAAUX ='D';
