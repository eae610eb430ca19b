-- The export memo number of a link to a purchase, and whether an operation
-- type lets a note link to its origin's origin with a negative quantity.
ALTER TABLE TGFVAR ADD COLUMN NROMEMORANDO INTEGER DEFAULT 0;
ALTER TABLE TGFTOP ADD COLUMN LIGORIGORIG CHAR(1) DEFAULT 'N';
