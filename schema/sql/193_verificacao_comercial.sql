-- The commercial checks of a note.
--
-- The bonus limit of a project: the value of bonus notes the project may
-- carry (apportioned by TGFRAT or charged to the project itself).
ALTER TABLE TCSPRJ ADD COLUMN LIMBONIF NUMERIC(15,4) DEFAULT 0;

-- Maximum discount of a product group per company and price table, valid
-- between two dates.
CREATE TABLE TGFDMG (
  CODEMP SMALLINT NOT NULL,
  CODGRUPOPROD INTEGER NOT NULL,
  CODTAB INTEGER NOT NULL,
  DTINICIAL DATE NOT NULL,
  DTFINAL DATE,
  DESCMAX FLOAT DEFAULT 0,
  BONIFMAX FLOAT DEFAULT 0,
  PRIMARY KEY (CODEMP, CODGRUPOPROD, CODTAB, DTINICIAL)
);
