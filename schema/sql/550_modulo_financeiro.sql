-- The shared finance module: title columns its rules read, bank movements
-- with their balances, exchange-variation records, launch histories,
-- title-type groups and the collection calls of titles.

-- Titles: accounting of the write-off, imported marker, other taxes and the
-- negotiated, forgiven and realised amounts of fine, interest and currency.
ALTER TABLE TGFFIN ADD COLUMN DTCONTABBAIXA TIMESTAMP;
ALTER TABLE TGFFIN ADD COLUMN IMPORTADO CHAR(1) DEFAULT 'N';
ALTER TABLE TGFFIN ADD COLUMN OUTROSIMPOSTOS FLOAT DEFAULT 0;
ALTER TABLE TGFFIN ADD COLUMN VLRMULTANEGOC FLOAT DEFAULT 0;
ALTER TABLE TGFFIN ADD COLUMN VLRMULTALIB FLOAT DEFAULT 0;
ALTER TABLE TGFFIN ADD COLUMN VLRJUROLIB FLOAT DEFAULT 0;
ALTER TABLE TGFFIN ADD COLUMN VLRVARCAMBIAL FLOAT DEFAULT 0;
ALTER TABLE TGFFIN ADD COLUMN VLRMOEDABAIXA FLOAT DEFAULT 0;

-- Bank movements: history, the quote of the account's currency and the
-- part of a foreign-currency receipt not yet used by payments.
ALTER TABLE TGFMBC ADD COLUMN HISTORICO VARCHAR(45);
ALTER TABLE TGFMBC ADD COLUMN VLRMOEDA FLOAT DEFAULT 0;
ALTER TABLE TGFMBC ADD COLUMN SALDO FLOAT DEFAULT 0;
ALTER TABLE TSICTA ADD COLUMN CODMOEDA SMALLINT DEFAULT 0;

-- Which receipts of a foreign-currency account paid a payment.
CREATE TABLE TGFMBS (
  NUBCOREC INTEGER NOT NULL,
  NUBCODESP INTEGER NOT NULL,
  VALOR FLOAT DEFAULT 0,
  VLRVARCAMBIAL FLOAT DEFAULT 0,
  PRIMARY KEY (NUBCOREC, NUBCODESP)
);

-- A register's conference is done.
ALTER TABLE TGFCAI ADD COLUMN CONFERIDO CHAR(1) DEFAULT 'N';

-- How a tax of a title is taken at a partial write-off: B whole, D deferred,
-- P proportional.
ALTER TABLE TGFIMC ADD COLUMN IMPBAIXAPARCIAL CHAR(1) DEFAULT 'B';

-- Bank launch histories and title-type groups.
CREATE TABLE TGFHBC (
  CODLANC SMALLINT NOT NULL,
  DESCRLANCBCO VARCHAR(40),
  TIPLANC SMALLINT DEFAULT 1,
  ACEITADEV CHAR(1) DEFAULT 'N',
  PRIMARY KEY (CODLANC)
);
CREATE TABLE TGFGTT (
  CODGRUPOTIPTIT SMALLINT NOT NULL,
  DESCRGRUPOTIPTIT VARCHAR(40),
  PRIMARY KEY (CODGRUPOTIPTIT)
);

-- Calls of the telemarketing agenda (TGFTEL, made by the partner
-- registration's file): a partner has one open call of no product per
-- instant.
CREATE UNIQUE INDEX TGFTEL_I01 ON TGFTEL (CODPARC, CODPROD, SITUACAO, DHCHAMADA);

-- Currencies, where the partner sheets have not made them yet.
CREATE TABLE IF NOT EXISTS TSIMOE (
  CODMOEDA SMALLINT NOT NULL,
  NOMEMOEDA VARCHAR(20),
  SIMBOLO VARCHAR(5),
  TIPMOEDA CHAR(1) DEFAULT 'F',
  PRIMARY KEY (CODMOEDA)
);
