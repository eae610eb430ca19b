-- The order selection: the partner's invoicing kind ("L" free, else weekly,
-- fortnightly or monthly) asked about before orders are invoiced.
ALTER TABLE TGFPAR ADD COLUMN TIPOFATUR CHAR(1) DEFAULT 'L';
