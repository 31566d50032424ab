-- The network host's own statements.

-- name: adqServeHealth
-- A round trip that touches no table: the database answers, whatever the schema holds.
SELECT 1 AS ALIVE;
