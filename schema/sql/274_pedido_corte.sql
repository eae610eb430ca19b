-- Cut orders and order copies: the item values of an order as it was
-- taken (the prices a cut order starts from), and the site an order copy
-- is made for.
CREATE TABLE TGFITE_START (
  NUNOTA INTEGER NOT NULL,
  SEQUENCIA INTEGER NOT NULL,
  VLRUNIT FLOAT DEFAULT 0,
  VLRDESC FLOAT DEFAULT 0,
  VLRACRESCDESC FLOAT DEFAULT 0,
  PRIMARY KEY (NUNOTA, SEQUENCIA)
);

ALTER TABLE TGFCAB ADD COLUMN CODSITE INTEGER;
