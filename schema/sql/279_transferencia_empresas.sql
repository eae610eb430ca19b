-- Automatic transfers between the companies of a group: a company keeps
-- fiscal books (GERARLIVROS "S": its notes' items of other companies are
-- transferred) and may transfer each note apart (AD_TRANSFSEP "S"); the
-- tax code the transfer TOP gives its items.
ALTER TABLE TGFEMP ADD COLUMN GERARLIVROS CHAR(1) DEFAULT 'N';
ALTER TABLE TGFEMP ADD COLUMN AD_TRANSFSEP CHAR(1) DEFAULT 'N';
ALTER TABLE TGFTOP ADD COLUMN CODTRIB SMALLINT;
