-- The quantities, ST and own ICMS of the stock under tax substitution that
-- the last restitution run of the state file traced back to its entries,
-- one row per product. Other reports read it; each run replaces it whole.
CREATE TABLE IF NOT EXISTS CB001 (
  CODPROD INTEGER NOT NULL,
  QTD FLOAT NOT NULL,
  VLRST FLOAT NOT NULL,
  TOTALICMS FLOAT NOT NULL,
  CONSTRAINT PK_CB001 PRIMARY KEY (CODPROD)
);
