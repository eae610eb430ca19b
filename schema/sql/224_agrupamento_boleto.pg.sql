-- The mark a boleto grouping leaves on a note (TGFCAB.AGRUPBOL: "A" when the
-- note's titles share a boleto with others, "N" when they do not) is a text.
ALTER TABLE TGFCAB ALTER COLUMN AGRUPBOL TYPE CHAR(1) USING CAST(AGRUPBOL AS CHAR(1));
