-- Values of billed items: the base price of a flexible-price item, the
-- product's flexible-price flag, and the purity price of seed purchases (the
-- item's purity and germination come with the header's columns).
ALTER TABLE TGFITE ADD COLUMN PRECOBASE FLOAT DEFAULT 0;
ALTER TABLE TGFITE ADD COLUMN VLRPTOPUREZA FLOAT DEFAULT 0;
ALTER TABLE TGFPRO ADD COLUMN FLEX CHAR(1) DEFAULT 'S';
