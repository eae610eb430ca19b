-- The load order's kind of load and region, shown in the list of load
-- orders of the batch printing.
ALTER TABLE TGFORD ADD COLUMN TIPCARGA CHAR(1);
ALTER TABLE TGFORD ADD COLUMN CODREG INTEGER;
