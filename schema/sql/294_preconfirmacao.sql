-- What the checks before a confirmation read of an operation type and of a
-- product: a number the TOP gives by itself, a required carrier, the count
-- of notes after which a raw-material report is required, and whether
-- repeated products are accepted.
ALTER TABLE TGFTOP ADD COLUMN NUMSOMAUT CHAR(1) DEFAULT 'N';
ALTER TABLE TGFTOP ADD COLUMN EXIGETRANSP CHAR(1) DEFAULT 'N';
ALTER TABLE TGFTOP ADD COLUMN CONTLAUDOSINT CHAR(1) DEFAULT 'N';
ALTER TABLE TGFTOP ADD COLUMN PRODREP CHAR(1) DEFAULT 'S';
ALTER TABLE TGFPRO ADD COLUMN QTDNFLAUDOSINT INTEGER DEFAULT 0;
