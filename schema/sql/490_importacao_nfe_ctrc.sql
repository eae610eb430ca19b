-- Supplier NF-e import and the automatic freight bill of purchases.
-- Follow-up entries of a note: quality and punctuality grades.
ALTER TABLE TGFACT ADD COLUMN NOTAQUALIDADE SMALLINT;
ALTER TABLE TGFACT ADD COLUMN NOTAPONTUAL SMALLINT;
-- The observation of an NF-e / NFS-e lot.
ALTER TABLE TGFLNF ADD COLUMN OBSERVACAO TEXT;
-- The freight bill's link to the document it carries.
ALTER TABLE TGFNCT ADD COLUMN SEQUENCIA INTEGER DEFAULT 1;
ALTER TABLE TGFNCT ADD COLUMN CODMODDOC INTEGER;
-- Transport data of a note read from the supplier's file.
ALTER TABLE TGFCAB ADD COLUMN MARCA VARCHAR(60);
ALTER TABLE TGFCAB ADD COLUMN NUMERACAOVOLUMES VARCHAR(60);
ALTER TABLE TGFCAB ADD COLUMN LACRES VARCHAR(60);
-- Suppliers whose confirmed purchases issue a freight bill (CTRC).
ALTER TABLE TGFPAR ADD COLUMN GERCTRCAUTO CHAR(1) DEFAULT 'N';
-- Decimals of quantities converted to a product's standard unit, and the
-- general row of the users' default stock location.
INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO, TIPO, INTEIRO)
  VALUES ('DECVLRVOLALT', 0, 'Casas decimais da quantidade na unidade padrão', 'I', 4);
INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO, TIPO, INTEIRO)
  VALUES ('LOCALPADRAO', 0, 'Local Padrão para Pedidos e Notas', 'I', 0);
