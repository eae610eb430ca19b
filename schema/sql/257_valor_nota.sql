-- Indemnity of a note: the partner's and the company's maximum debit and
-- credit percentages (the partner's, when set, overrides the company's) and
-- the partner's indemnity balance.
ALTER TABLE TGFPAR ADD COLUMN MAXDEBINDENIZ FLOAT;
ALTER TABLE TGFPAR ADD COLUMN MAXCREDINDENIZ FLOAT;
ALTER TABLE TGFPAR ADD COLUMN SALDOINDENIZ FLOAT DEFAULT 0;
ALTER TABLE TGFEMP ADD COLUMN MAXDEBINDENIZ FLOAT;
ALTER TABLE TGFEMP ADD COLUMN MAXCREDINDENIZ FLOAT;
