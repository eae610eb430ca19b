-- Configured further taxes of notes and titles: what the tax is (TGFIMC),
-- its rules by company, operation type, partner, product and group (TGFIMA)
-- and the ISS rules of a city per service and company (TGFISS).
ALTER TABLE TGFIMC ADD COLUMN NOMEIMP VARCHAR(40);
ALTER TABLE TGFIMC ADD COLUMN ATIVO CHAR(1) DEFAULT 'N';
-- "S": the tax's value adds to the item's ICMS, resp. IPI, base.
ALTER TABLE TGFIMC ADD COLUMN ACUMBASEICMS CHAR(1) DEFAULT 'N';
ALTER TABLE TGFIMC ADD COLUMN ACUMBASEIPI CHAR(1) DEFAULT 'N';
-- Minimum: on the sum of a note's values, or of a partner's month.
ALTER TABLE TGFIMC ADD COLUMN VLRMIN FLOAT DEFAULT 0;
-- "S": calculated unless a rule says CALCULAR "N"; otherwise only where a
-- rule says CALCULAR "S".
ALTER TABLE TGFIMC ADD COLUMN REGRA CHAR(1) DEFAULT 'N';
-- The item base: "T" price table CODTAB, "N"/"P"/empty the item value,
-- another letter a cost column (for CODTRIB 60 items only).
ALTER TABLE TGFIMC ADD COLUMN USARPRECOCUSTO CHAR(1);
ALTER TABLE TGFIMC ADD COLUMN CODTAB INTEGER;
-- "S": due on the partner's month, withheld on settlement.
ALTER TABLE TGFIMC ADD COLUMN CALCBASEMENSAL CHAR(1) DEFAULT 'N';

-- TIPO: E company, T operation type, P partner, R and S product, G product
-- group; CODIGO is the code of that kind. TIPIMP: 1 added, 0 included,
-- -1 withheld.
CREATE TABLE TGFIMA (
  CODIMP INTEGER NOT NULL,
  TIPO CHAR(1) NOT NULL,
  CODIGO INTEGER NOT NULL,
  CALCULAR CHAR(1) DEFAULT 'S',
  ALIQUOTA FLOAT DEFAULT 0,
  REDBASE FLOAT DEFAULT 0,
  TIPIMP SMALLINT DEFAULT 1 NOT NULL,
  PRIMARY KEY (CODIMP, TIPO, CODIGO)
);

-- CODPROD 0 and CODEMP 0 are the city's general rules. PERCINSS holds the
-- city's ISS rate.
CREATE TABLE TGFISS (
  CODCID INTEGER NOT NULL,
  CODPROD INTEGER DEFAULT 0 NOT NULL,
  CODEMP INTEGER DEFAULT 0 NOT NULL,
  CODTRIBISS INTEGER DEFAULT 0,
  PERCINSS FLOAT DEFAULT 0,
  CODTRIBMUNISS VARCHAR(20),
  TIPODEDUCAO CHAR(1),
  PERCDEDUCAO FLOAT DEFAULT 0,
  CODLST INTEGER,
  PRIMARY KEY (CODCID, CODPROD, CODEMP)
);
