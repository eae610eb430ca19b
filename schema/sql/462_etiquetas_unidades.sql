-- The bar-code type of an alternative unit's bar code (A EAN-13, B
-- interleaved 2 of 5), read by the alternative-unit labels.
ALTER TABLE TGFVOA ADD COLUMN TIPCODBARRA CHAR(1);
