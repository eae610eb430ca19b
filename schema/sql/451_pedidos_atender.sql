-- The orders that the stock can serve, with the percentage and the value to
-- serve, kept apart per computing session: a computation deletes and reads
-- only the rows of its own session.
CREATE TABLE TGFPED_TEMP (
  SESSAO VARCHAR(40) NOT NULL,
  NUNOTA INTEGER NOT NULL,
  PERCAATENDER FLOAT DEFAULT 0,
  VLRAATENDER FLOAT DEFAULT 0,
  PRIMARY KEY (SESSAO, NUNOTA)
);
