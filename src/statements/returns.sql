-- Returns: the items sent back with an order, recorded as a sale of their own with the sale
-- recorder's header and item inserts. The savepoint makes a return all or nothing inside the
-- sale's transaction: a return that fails half-way leaves no header without its items.

-- name: acmSavepointDevolucao
SAVEPOINT DEVOLUCAO;

-- name: acmReleaseDevolucao
RELEASE SAVEPOINT DEVOLUCAO;

-- name: acmRollbackDevolucao
ROLLBACK TO SAVEPOINT DEVOLUCAO;
