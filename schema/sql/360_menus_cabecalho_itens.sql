-- The marks of the operation type that the item grid's menu reads when it
-- opens: raw materials of third parties fetched through production, the
-- item's own weighing and analysis report, and the lot report a note prints.
ALTER TABLE TGFTOP ADD COLUMN BUSCMPTERC CHAR(1) DEFAULT 'N';
ALTER TABLE TGFTOP ADD COLUMN PESAITEM CHAR(1) DEFAULT 'N';
ALTER TABLE TGFTOP ADD COLUMN LAUDOITEM CHAR(1) DEFAULT 'N';
ALTER TABLE TGFTOP ADD COLUMN EMITELAUDOLOTE CHAR(1) DEFAULT 'N';
-- A company that prints cutting orders of its sales orders' items.
ALTER TABLE TGFEMP ADD COLUMN UTILORDCORTE CHAR(1) DEFAULT 'N';
