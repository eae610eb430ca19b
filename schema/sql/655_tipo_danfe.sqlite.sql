-- The DANFE orientation is a letter ("P" landscape): the embedded database
-- keeps a letter in the column as it is.
ALTER TABLE TGFEMP ADD COLUMN IF NOT EXISTS TIPODANFE INTEGER;
