-- Terms of a negotiation type checked before a note is confirmed: the least
-- down payment, as a percentage of the note value less its interest, and
-- the most days from the note's base date to its first instalment (0: no
-- rule).
ALTER TABLE TGFTPV ADD COLUMN PERCMINENTRADA FLOAT DEFAULT 0;
ALTER TABLE TGFTPV ADD COLUMN PRAZOMAXPRIPARC INTEGER DEFAULT 0;
