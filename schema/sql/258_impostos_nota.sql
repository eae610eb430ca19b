-- The rate of the note's withheld income tax (VLRIRF / BASEIRF x 100).
ALTER TABLE TGFCAB ADD COLUMN ALIQIRF FLOAT;
