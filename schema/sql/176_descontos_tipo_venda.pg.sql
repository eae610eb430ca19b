-- DESCPROM of a negotiation-type version holds a letter ('Q' quantity
-- steps, 'D' discount), not a number.
ALTER TABLE TGFTPV ALTER COLUMN DESCPROM TYPE CHAR(1) USING NULL;
