-- Products of a service contract; IMPRNOTA "N" leaves the product out of
-- the item sections of the contract's printed notes.
CREATE TABLE TCSPSC (
  NUMCONTRATO INTEGER NOT NULL,
  CODPROD INTEGER NOT NULL,
  IMPRNOTA CHAR(1) DEFAULT 'S',
  PRIMARY KEY (NUMCONTRATO, CODPROD)
);
