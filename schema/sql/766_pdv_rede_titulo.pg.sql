-- The card network of a title type is a name ("REDECARD", "VISANET"), not a
-- flag: the column is widened where the engine holds its declared width
-- (SQLite keeps any text in it already).
ALTER TABLE TGFTIT ALTER COLUMN FISCAL TYPE VARCHAR(20);
ALTER TABLE TGFTIT ALTER COLUMN FISCAL SET DEFAULT '';
