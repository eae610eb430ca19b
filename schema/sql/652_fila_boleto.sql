-- The print queue's counter of bank numbers (the last given, the last it
-- may give, 0 for no end, and when it moved) and the mark of a title's
-- boleto under a correspondent.
ALTER TABLE TSIFIL ADD COLUMN IF NOT EXISTS REMBCO INTEGER DEFAULT 0;
ALTER TABLE TSIFIL ADD COLUMN IF NOT EXISTS REMFINAL INTEGER DEFAULT 0;
ALTER TABLE TSIFIL ADD COLUMN IF NOT EXISTS DTALTER TIMESTAMP;
ALTER TABLE TGFFIN ADD COLUMN IF NOT EXISTS DIGSAFRA CHAR(1);
