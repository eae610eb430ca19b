-- Title types counted at a register's conference: those the point of sale
-- uses, and whether the amount of a type may be typed there.
ALTER TABLE TGFTIT ADD COLUMN VENDILOUSA CHAR(1) DEFAULT 'N';
ALTER TABLE TGFTIT ADD COLUMN CONFERENCIA CHAR(1) DEFAULT 'S';
