-- Postal-code ranges of an account whose boletos go under a correspondent.
CREATE TABLE TGFCBS (
  CODCTABCOINT INTEGER NOT NULL,
  CEPINI VARCHAR(8) NOT NULL,
  CEPFIM VARCHAR(8) NOT NULL,
  PRIMARY KEY (CODCTABCOINT, CEPINI)
);

-- The lines of titles collected through a banking correspondent (the bank
-- file): the agency and account of a bank-237 boleto read from it, and the
-- lines the movement window shows and corrects.
CREATE TABLE POLICB (
  NOSSONUM BIGINT NOT NULL,
  DAC CHAR(1),
  CODPARC INTEGER,
  CODAR VARCHAR(10),
  CODPACB VARCHAR(15),
  VALOR FLOAT,
  DHBAIXA TIMESTAMP,
  CAMLIV VARCHAR(25),
  DIGCODBARRA CHAR(1),
  FATORVENC INTEGER,
  LINHADIGITAVEL VARCHAR(57),
  CODBARRA VARCHAR(50),
  NUFIN INTEGER,
  PRIMARY KEY (NOSSONUM)
);
