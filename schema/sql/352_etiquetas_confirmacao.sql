-- Labels printed when an entry note is confirmed: the TOP's switch, its
-- EAN-13 mode ("E" codes of the stock rows, "R" references of the
-- products) and its label model.
ALTER TABLE TGFTOP ADD COLUMN IMPETIQCONFIR CHAR(1) DEFAULT 'N';
ALTER TABLE TGFTOP ADD COLUMN TIPCALCEAN13 VARCHAR(10);
ALTER TABLE TGFTOP ADD COLUMN MODETQIMPCAF INTEGER;
