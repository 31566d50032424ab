-- Table clearing inside a caller's transaction: a clearing whose failure does not stop the
-- closing is undone as a whole, so a failed clearing leaves its tab as it found it.

-- name: acmSavepointLimpaMesa
SAVEPOINT LIMPAMESA;

-- name: acmReleaseLimpaMesa
RELEASE SAVEPOINT LIMPAMESA;

-- name: acmRollbackLimpaMesa
ROLLBACK TO SAVEPOINT LIMPAMESA;
