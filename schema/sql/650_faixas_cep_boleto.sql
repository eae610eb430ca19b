-- Postal-code ranges of an account whose boletos go under a correspondent.
CREATE TABLE TGFCBS (
  CODCTABCOINT INTEGER NOT NULL,
  CEPINI VARCHAR(8) NOT NULL,
  CEPFIM VARCHAR(8) NOT NULL,
  PRIMARY KEY (CODCTABCOINT, CEPINI)
);
