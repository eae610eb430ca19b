-- The ideal multiple of a composition formula, read with the formula that
-- prices an item sold by size.
ALTER TABLE TGFFCP ADD COLUMN MULTIPLOIDEAL FLOAT DEFAULT 0;
