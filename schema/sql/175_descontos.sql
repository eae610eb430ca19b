-- Discount rules of sales. A rule is valid from DTINICIAL to DTFINAL (both
-- inclusive) and applies to a company (CODEMP 0: every one), a stock
-- location (CODLOCAL 0: every one), a product (CODPROD) or, with CODPROD 0,
-- a product discount group, and to a partner or partner discount group, a
-- seller or seller discount group, or to anyone. The group text
-- '***************' names no group. PERCENTUAL is the discount in percent,
-- VLRDESC a discount per unit, VLRVENDA a fixed sale price, PERCDESCBONIF the
-- bonus percentage; NUPROMOCAO numbers the rule's quantity steps (TGFDPQ),
-- which apply when USADESCQTD is 'S'; CODTAB is the price table of the rule.
CREATE TABLE TGFDES (
  DTINICIAL DATE NOT NULL,
  DTFINAL DATE NOT NULL,
  CODEMP SMALLINT DEFAULT 0 NOT NULL,
  CODLOCAL INTEGER DEFAULT 0 NOT NULL,
  CODPROD INTEGER DEFAULT 0 NOT NULL,
  GRUPODESCPROD VARCHAR(15) DEFAULT '***************' NOT NULL,
  CODPARC INTEGER DEFAULT 0 NOT NULL,
  GRUPODESCPARC VARCHAR(15) DEFAULT '***************' NOT NULL,
  CODVEND SMALLINT DEFAULT 0 NOT NULL,
  GRUPODESCVEND VARCHAR(15) DEFAULT '***************' NOT NULL,
  PERCENTUAL FLOAT DEFAULT 0,
  VLRDESC FLOAT DEFAULT 0,
  VLRVENDA FLOAT DEFAULT 0,
  PERCDESCBONIF FLOAT DEFAULT 0,
  NUPROMOCAO INTEGER DEFAULT 0,
  CODTAB INTEGER,
  USADESCQTD CHAR(1) DEFAULT 'N',
  PRIMARY KEY (DTINICIAL, CODEMP, CODLOCAL, CODPROD, GRUPODESCPROD, CODPARC, GRUPODESCPARC, CODVEND, GRUPODESCVEND)
);
CREATE INDEX TGFDES_NUPROMOCAO ON TGFDES (NUPROMOCAO);

-- Quantity steps of a rule's promotion number: the discount PERCDESC up to
-- the quantity QTDE.
CREATE TABLE TGFDPQ (
  NUPROMOCAO INTEGER NOT NULL,
  QTDE FLOAT NOT NULL,
  PERCDESC FLOAT DEFAULT 0,
  CODUSU INTEGER,
  DTALTER TIMESTAMP,
  PRIMARY KEY (NUPROMOCAO, QTDE)
);

-- Price table names: ATIVO 'S' when the table's versions (TGFTAB) may be used.
CREATE TABLE TGFNTA (
  CODTAB INTEGER NOT NULL,
  NOMETAB VARCHAR(40),
  ATIVO CHAR(1) DEFAULT 'S',
  PRIMARY KEY (CODTAB)
);

-- The partner's discount group.
ALTER TABLE TGFCPL ADD COLUMN GRUPODESCPARC VARCHAR(15);
