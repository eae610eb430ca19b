-- Saved pages of printed reports: one row per printed detail row, with its
-- print number, its page and its place on the page.
CREATE TABLE TGFCTP (
  NUIMP INTEGER NOT NULL,
  PAGINA INTEGER NOT NULL,
  SEQUENCIA SMALLINT NOT NULL,
  CODPROD INTEGER,
  CODLOCAL SMALLINT,
  CONTROLE VARCHAR(20),
  CODVOL VARCHAR(2),
  PRIMARY KEY (NUIMP, PAGINA, SEQUENCIA)
);
