-- Whether a link ties a fixation note to its complement ('N' for the
-- complement's link), and the basket-plan lines a note is tied to.
ALTER TABLE TGFVAR ADD COLUMN FIXACAO CHAR(1);
CREATE TABLE TGFPLI (
  NUPLANO INTEGER NOT NULL,
  SEQUENCIA INTEGER NOT NULL,
  NUNOTA INTEGER,
  PRIMARY KEY (NUPLANO, SEQUENCIA)
);
CREATE INDEX TGFPLI_NOTA ON TGFPLI (NUNOTA);
