-- Rows kept per user by the sheets of the users screen.

-- The printer queue (a TGFNUM key beginning with "IMP-") of each operation
-- type numbered by printer.
CREATE TABLE TSIUFI (
  CODUSU SMALLINT NOT NULL,
  CODTIPOPER SMALLINT NOT NULL,
  ARQUIVO VARCHAR(20),
  PRIMARY KEY (CODUSU, CODTIPOPER)
);

-- The account a user settles titles into, per company.
CREATE TABLE TSIUCT (
  CODUSU SMALLINT NOT NULL,
  CODEMP SMALLINT NOT NULL,
  CODCTABCOINT INTEGER,
  PRIMARY KEY (CODUSU, CODEMP)
);

-- The most instalments a user may give in a renegotiation, per company.
CREATE TABLE TGFQPR (
  CODUSU SMALLINT NOT NULL,
  CODEMP SMALLINT NOT NULL,
  QTDPARC SMALLINT DEFAULT 0 NOT NULL,
  PRIMARY KEY (CODUSU, CODEMP)
);

-- Product-to-service pairs a user offers on the web.
CREATE TABLE TGFSEU (
  CODPROD INTEGER NOT NULL,
  CODSERV INTEGER NOT NULL,
  CODUSU SMALLINT NOT NULL,
  PRIMARY KEY (CODPROD, CODSERV, CODUSU)
);
