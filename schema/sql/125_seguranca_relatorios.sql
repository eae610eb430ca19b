-- Rights on report definitions and label models (TSIIMP.CODREL) per user
-- group and per user: a group's row has CODUSU 0, a user's row CODGRUPO 0
-- and wins over the group's. CONS: may see and run the definition; ALTERA:
-- may alter it and its layout; FILTRO, RESUMO, SEGURANCA: may open the
-- filter, summary and security tabs. A row whose CONS is 'N' has every
-- other flag 'N'.
CREATE TABLE TSIACI (
  CODUSU SMALLINT DEFAULT 0 NOT NULL,
  CODGRUPO SMALLINT DEFAULT 0 NOT NULL,
  CODREL INTEGER NOT NULL,
  CONS CHAR(1) DEFAULT 'N' NOT NULL,
  ALTERA CHAR(1) DEFAULT 'N' NOT NULL,
  FILTRO CHAR(1) DEFAULT 'N' NOT NULL,
  RESUMO CHAR(1) DEFAULT 'N' NOT NULL,
  SEGURANCA CHAR(1) DEFAULT 'N' NOT NULL,
  PRIMARY KEY (CODUSU, CODGRUPO, CODREL)
);
CREATE INDEX TSIACI_CODREL ON TSIACI (CODREL);
