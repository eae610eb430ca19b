-- Sellers: the manager's authorisation in seller mode asks whether the
-- authoriser's employee (TSIUSU.CODFUNC) is one.
CREATE TABLE TGFVEN (
  CODVEND SMALLINT NOT NULL,
  CODFUNC INTEGER DEFAULT 0,
  PRIMARY KEY (CODVEND)
);

CREATE INDEX TGFVEN_CODFUNC ON TGFVEN (CODFUNC);
