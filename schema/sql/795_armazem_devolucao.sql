-- The storage task that took a cancelled note's separated goods back, kept
-- on the note's link to its separation.
ALTER TABLE TGWSXN ADD COLUMN IF NOT EXISTS NUTAREFACAN INTEGER;
