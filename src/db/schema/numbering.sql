-- The numbering table: the last number handed out per series and key. A series is one kind of
-- number (sale, cash movement, customer movement, non-fiscal document); the key is what the
-- number counts within (a register of a branch, a register's opening, a customer, a printer).
-- One row per key, updated in place, so taking a number is one atomic upsert of this row.
CREATE TABLE IF NOT EXISTS ZELPROXCODIGO (
  CDSERIE  VARCHAR(20)  NOT NULL,
  CDCHAVE  VARCHAR(200) NOT NULL,
  NRULTIMO BIGINT       NOT NULL,
  PRIMARY KEY (CDSERIE, CDCHAVE)
);
