-- The note's volume kind (TGFCAB.VOLUME: "CAIXA", "FARDO" ...) is a text of
-- nine characters, printed on note documents and labels.
ALTER TABLE TGFCAB ALTER COLUMN VOLUME TYPE VARCHAR(9) USING CAST(VOLUME AS VARCHAR(9));
