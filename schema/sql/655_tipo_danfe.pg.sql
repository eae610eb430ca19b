-- The DANFE orientation is a letter ("P" landscape); the column was made
-- a number. Values already stored keep their text. (The embedded database
-- keeps a letter in the column as it is; the NF-e module reads it as text.)
ALTER TABLE TGFEMP ALTER COLUMN TIPODANFE TYPE VARCHAR(10) USING CAST(TIPODANFE AS VARCHAR(10));
