-- Titles copied into a billed note: the cheque mark of a return's titles
-- and the load order a title keeps from its origin.
ALTER TABLE TGFFIN ADD COLUMN TIPMARCCHEQ CHAR(1);
ALTER TABLE TGFFIN ADD COLUMN ORDEMCARGA INTEGER;
