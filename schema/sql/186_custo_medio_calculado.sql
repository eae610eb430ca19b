-- TGFCUS.CUSMEDCALC marks with "S" the cost rows whose averages the
-- average-cost walk wrote: a letter, not a number.
ALTER TABLE TGFCUS DROP COLUMN CUSMEDCALC;
ALTER TABLE TGFCUS ADD COLUMN CUSMEDCALC CHAR(1);
