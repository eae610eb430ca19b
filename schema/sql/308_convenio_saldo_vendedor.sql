-- The health-plan agreement code of a partner (read from the agreement
-- card) and a seller's provision for increases and his maximum discount and
-- increase.
ALTER TABLE TGFPAR ADD COLUMN CODRUDUDO VARCHAR(17);
ALTER TABLE TGFVEN ADD COLUMN PROVACRESC FLOAT DEFAULT 0;
ALTER TABLE TGFVEN ADD COLUMN DESCMAX FLOAT DEFAULT 0;
ALTER TABLE TGFVEN ADD COLUMN ACRESCMAX FLOAT DEFAULT 0;
