-- Counter descriptions of the print-model kinds are longer than 20
-- characters ("Imp Movimentação Financeira").
ALTER TABLE TGFNUM ALTER COLUMN NOMEARQ TYPE VARCHAR(40);
