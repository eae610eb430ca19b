-- The item a weighing row belongs to (the weighed item, or the note's
-- lowest item sequence).
ALTER TABLE TGAPCA ADD COLUMN IF NOT EXISTS SEQUENCIA INTEGER;
