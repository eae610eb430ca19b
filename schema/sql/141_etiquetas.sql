-- Units of measure and the alternative units of a product, read by the
-- label dialogs (bar codes and quantities in another unit) and by the
-- commercial module's price conversion.
CREATE TABLE TGFVOL (
  CODVOL VARCHAR(2) NOT NULL,
  DESCRVOL VARCHAR(40),
  PRIMARY KEY (CODVOL)
);

-- One alternative unit of a product, optionally for one lot (CONTROLE
-- blank: every lot). QUANTIDADE units of the product's own unit make one
-- alternative unit when DIVIDEMULTIPLICA is not "D"; with "D" the quantity
-- is multiplied instead. MULTIPVLR multiplies the unit price first.
CREATE TABLE TGFVOA (
  CODPROD INTEGER NOT NULL,
  CODVOL VARCHAR(2) NOT NULL,
  CONTROLE VARCHAR(20) DEFAULT ' ' NOT NULL,
  QUANTIDADE FLOAT DEFAULT 1 NOT NULL,
  DIVIDEMULTIPLICA CHAR(1) DEFAULT 'M' NOT NULL,
  MULTIPVLR FLOAT DEFAULT 1,
  CODBARRA VARCHAR(25),
  M3 FLOAT DEFAULT 0,
  ATIVO CHAR(1) DEFAULT 'S' NOT NULL,
  PRIMARY KEY (CODPROD, CODVOL, CONTROLE)
);

-- Stock rows: the quantity, the reserved quantity, the expiry date and the
-- partner with whom the stock is held (0: own stock).
ALTER TABLE TGFEST ADD COLUMN CODPARC INTEGER DEFAULT 0;
ALTER TABLE TGFEST ADD COLUMN ESTOQUE FLOAT DEFAULT 0;
ALTER TABLE TGFEST ADD COLUMN RESERVADO FLOAT DEFAULT 0;
ALTER TABLE TGFEST ADD COLUMN DTVAL DATE;

-- A price table may be derived from another (its origin table).
ALTER TABLE TGFTAB ADD COLUMN CODTABORIG INTEGER;

-- The unit of a note item (labels of note items read it).
ALTER TABLE TGFITE ADD COLUMN CODVOL VARCHAR(2);
