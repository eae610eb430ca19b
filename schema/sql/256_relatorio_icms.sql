-- Whether a company computes ICMS at all ("N": it does not).
ALTER TABLE TGFEMP ADD COLUMN CALCICMS CHAR(1);
