-- Columns read by the item calculators and the entry per location.
-- The ideal multiple of a composition formula, read with the formula that
-- prices an item sold by size.
ALTER TABLE TGFFCP ADD COLUMN MULTIPLOIDEAL FLOAT DEFAULT 0;

-- Minimum and maximum stock of a stock position.
ALTER TABLE TGFEST ADD COLUMN ESTMIN FLOAT DEFAULT 0;
ALTER TABLE TGFEST ADD COLUMN ESTMAX FLOAT DEFAULT 0;
