-- What the store check of an item reads: the operation type's demands on
-- items (a seller and an executor per item, freight orders, the composition
-- warning) and the transgenic group of a product's lot.
ALTER TABLE TGFTOP ADD COLUMN VENDITE CHAR(1) DEFAULT 'N';
ALTER TABLE TGFTOP ADD COLUMN EXECITE CHAR(1) DEFAULT 'N';
ALTER TABLE TGFTOP ADD COLUMN PEDFRETE CHAR(1) DEFAULT 'N';
ALTER TABLE TGFTOP ADD COLUMN AVISARCOMP CHAR(1) DEFAULT 'N';

CREATE TABLE TGAGTP (
  CODPROD INTEGER NOT NULL,
  CONTROLE VARCHAR(20) DEFAULT ' ' NOT NULL,
  GRUPOTRANSG INTEGER DEFAULT 0,
  PRIMARY KEY (CODPROD, CONTROLE)
);
