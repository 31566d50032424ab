-- Questions about the database itself, asked by zel init and the tests.

-- name: adqTableCount
-- dialect: sqlite
SELECT COUNT(*) AS QTTABELAS FROM sqlite_master WHERE type = 'table';
-- dialect: postgresql
SELECT COUNT(*) AS QTTABELAS FROM information_schema.tables
 WHERE table_schema = current_schema() AND table_type = 'BASE TABLE';
