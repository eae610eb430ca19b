-- The fiscal-printer machines (TGFMAQ) and their Z reductions (TGFECF),
-- which a note issued from a coupon refers to, and the company's
-- registrations as tax substitute in other states (TSIIUF). A machine
-- names its company (the company access filter reads it). Later modules
-- add their columns to these tables with guarded adds.
CREATE TABLE IF NOT EXISTS TGFMAQ (
  CODMAQ INTEGER NOT NULL PRIMARY KEY,
  CODEMP SMALLINT,
  MODDOC VARCHAR(2),
  NROSERIE VARCHAR(20),
  MODELO VARCHAR(20),
  NROCAIXA INTEGER DEFAULT 0
);

CREATE TABLE IF NOT EXISTS TGFECF (
  NUECF INTEGER NOT NULL PRIMARY KEY,
  CODEMP SMALLINT NOT NULL,
  CODMAQ INTEGER NOT NULL,
  CONTZ INTEGER NOT NULL,
  DTEMISSAO DATE
);
CREATE INDEX TGFECF_REDUCAO ON TGFECF (CODEMP, CODMAQ, CONTZ, DTEMISSAO);

CREATE TABLE IF NOT EXISTS TSIIUF (
  CODEMP SMALLINT NOT NULL,
  CODUF SMALLINT NOT NULL,
  INSCRICAO VARCHAR(16),
  PRIMARY KEY (CODEMP, CODUF)
);
