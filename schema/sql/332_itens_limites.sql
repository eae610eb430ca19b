-- What the limits of an item read: the product's flex limits (discount and
-- increase), its flex steps by quantity (TGFPRF: from QTD on, the flex base
-- price is lowered by DESCPRECO % and the flex discount may reach
-- DESCMAXFLEX %), and the share of a flex increase the negotiation type
-- keeps back.
ALTER TABLE TGFPRO ADD COLUMN DESCMAXFLEX FLOAT DEFAULT 0;
ALTER TABLE TGFPRO ADD COLUMN ACRESCMAX FLOAT DEFAULT 0;
ALTER TABLE TGFTPV ADD COLUMN PERCDESAGFLEX FLOAT DEFAULT 0;

CREATE TABLE TGFPRF (
  CODPROD INTEGER NOT NULL,
  QTD FLOAT NOT NULL,
  DESCPRECO FLOAT DEFAULT 0,
  DESCMAXFLEX FLOAT DEFAULT 0,
  PRIMARY KEY (CODPROD, QTD)
);
