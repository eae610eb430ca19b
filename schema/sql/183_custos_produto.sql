-- Products: the multiple a product is sold in, which price formulas may read.
ALTER TABLE TGFPRO ADD COLUMN MULTIPVENDA FLOAT;
