-- Closing keys: one row per keyed closing that recorded a sale. The row is written in the sale's
-- own transaction, so it exists exactly when the sale does; the primary key makes a second
-- attempt with the same key wait for the first one's transaction and then fail, never record a
-- second sale. The answer is added once the closing has ended (after the post-closing steps);
-- until then, or when the attempt died before it, it is NULL. Rows older than the configured
-- number of days are deleted by the module itself.
CREATE TABLE IF NOT EXISTS ZELCHAVEFECH (
  CDCHAVEFECH  VARCHAR(64) NOT NULL,
  DSRESUMOPED  VARCHAR(64) NOT NULL,
  CDFILIAL     VARCHAR(60) NOT NULL,
  CDCAIXA      VARCHAR(60) NOT NULL,
  NRSEQVENDA   VARCHAR(60) NOT NULL,
  NRSEGGRAVACAO BIGINT     NOT NULL,
  DSRESPOSTA   TEXT,
  PRIMARY KEY (CDCHAVEFECH)
);
CREATE INDEX IF NOT EXISTS ZELCHAVEFECH_GRAVACAO ON ZELCHAVEFECH (NRSEGGRAVACAO);
