-- Warehouse settings of a user: the units of measure and the tasks he
-- works with.

-- Units of measure; the label dialogs create the same table, so it is made
-- here only when it is not there yet.
CREATE TABLE IF NOT EXISTS TGFVOL (
  CODVOL VARCHAR(2) NOT NULL,
  DESCRVOL VARCHAR(40),
  PRIMARY KEY (CODVOL)
);

CREATE TABLE TGWTTR (
  CODTAREFA INTEGER NOT NULL,
  DESCRTAREFA VARCHAR(40),
  PRIMARY KEY (CODTAREFA)
);

CREATE TABLE TGWUXU (
  CODUSU SMALLINT NOT NULL,
  CODVOL VARCHAR(2) NOT NULL,
  PRIMARY KEY (CODUSU, CODVOL)
);

CREATE TABLE TGWUSU (
  CODUSU SMALLINT NOT NULL,
  CODTAREFA INTEGER NOT NULL,
  PRIMARY KEY (CODUSU, CODTAREFA)
);
