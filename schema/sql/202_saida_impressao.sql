-- What the output of printed documents reads and writes.
--
-- Bank accounts that issue boletos: the bank (CODBCO), the account that
-- issues a bank's boletos by default (CTADEFEMIBOL 'S'), whether the account
-- issues boletos (EMITEBOLETA 'S'), where they print (IMPBOLETA, a
-- destination like a numbering's IMPNOTA), their model (MODBOLETA, a TGFMON
-- code; 0 for none) and printer type, and the bank's wallet, class and
-- agreement of the account.
ALTER TABLE TSICTA ADD COLUMN CODBCO INTEGER;
ALTER TABLE TSICTA ADD COLUMN CTADEFEMIBOL CHAR(1) DEFAULT 'N';
ALTER TABLE TSICTA ADD COLUMN EMITEBOLETA CHAR(1) DEFAULT 'N';
ALTER TABLE TSICTA ADD COLUMN IMPBOLETA VARCHAR(255);
ALTER TABLE TSICTA ADD COLUMN MODBOLETA INTEGER DEFAULT 0;
ALTER TABLE TSICTA ADD COLUMN TIPOIMPRESSORA INTEGER;
ALTER TABLE TSICTA ADD COLUMN CARTEIRA VARCHAR(10);
ALTER TABLE TSICTA ADD COLUMN CLASSE VARCHAR(10);
ALTER TABLE TSICTA ADD COLUMN CONVENIO FLOAT;

-- Document models: the template file (CAMINHO) of a note, boleto or other
-- document model and the printer type it prints on.
CREATE TABLE TGFMON (
  CODMODNF INTEGER NOT NULL,
  DESCRICAO VARCHAR(40),
  CAMINHO VARCHAR(255),
  TIPOIMPRESSORA INTEGER,
  PRIMARY KEY (CODMODNF)
);

-- Notes sent by e-mail: one row per sending (the user, the server time and
-- the address).
CREATE TABLE TGFENV (
  NUNOTA INTEGER NOT NULL,
  CODUSU INTEGER,
  DHALTER TIMESTAMP,
  EMAIL VARCHAR(255)
);
CREATE INDEX TGFENV_NUNOTA ON TGFENV (NUNOTA);
