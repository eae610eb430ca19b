-- The change log of registration fields that fiscal files must show with
-- their earlier values (a partner's name, tax numbers and address, a
-- product's description, an account's and a cost centre's names): one row
-- per changed field, CONTEUDO holding the value before the change, DHACAO
-- the server's clock. Filled by triggers of the data model (one file per
-- engine).
CREATE TABLE TSIALT (
  NOMETAB VARCHAR(30) NOT NULL,
  CHAVE VARCHAR(60) NOT NULL,
  CAMPO VARCHAR(30) NOT NULL,
  DHACAO TIMESTAMP NOT NULL,
  CONTEUDO VARCHAR(4000),
  CODUSU SMALLINT
);
CREATE INDEX TSIALT_CHAVE ON TSIALT (NOMETAB, CHAVE, CAMPO, DHACAO);
ALTER TABLE TGFPAR ADD COLUMN IF NOT EXISTS CODSUFRAMA VARCHAR(9);
