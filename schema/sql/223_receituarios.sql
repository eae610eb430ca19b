-- Agronomic prescriptions of a sale: the technical responsibility records
-- (ART) an agronomist issues, the note items each one covers with the
-- culture, diagnosis and dosage, and the agronomic descriptions (classes,
-- chemical groups, toxicity, active ingredients, diagnoses) they refer to.
CREATE TABLE TGAART (
  NUART INTEGER NOT NULL PRIMARY KEY,
  AGRONOMO INTEGER
);

CREATE TABLE TGAARTS (
  NUART INTEGER NOT NULL,
  SEQART INTEGER NOT NULL,
  NUNOTA INTEGER NOT NULL,
  SEQUENCIA INTEGER NOT NULL,
  PRIMEIRO CHAR(1),
  NUDIG INTEGER,
  AREATRATADA FLOAT,
  DOSAGEM FLOAT,
  VOLDOSAGEM VARCHAR(2),
  DOSAGEMPOR FLOAT,
  CODCULTURA INTEGER,
  QTDADQUIRIR FLOAT,
  VOLQTDADQUIRIR VARCHAR(2),
  PRIMARY KEY (NUART, SEQART, NUNOTA, SEQUENCIA)
);
CREATE INDEX TGAARTS_NUNOTA ON TGAARTS (NUNOTA);

-- TIPO: A agrochemical class, Q chemical group, T toxicity class, P active
-- ingredient, D diagnosis.
CREATE TABLE TGADIG (
  NUDIG INTEGER NOT NULL PRIMARY KEY,
  TIPO CHAR(1) NOT NULL,
  DESCRDIG VARCHAR(100),
  CIENTIFICO VARCHAR(100)
);
