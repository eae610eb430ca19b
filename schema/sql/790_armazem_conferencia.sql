-- The columns the warehouse's conference checks read that the earlier
-- files do not add: the deviation limits of a product's main formula
-- (accepted shortfall and excess, in percent), read for production notes
-- whose counts differ from the note.
ALTER TABLE TGFFCP ADD COLUMN IF NOT EXISTS DESVIOINF FLOAT DEFAULT 0;
ALTER TABLE TGFFCP ADD COLUMN IF NOT EXISTS DESVIO FLOAT DEFAULT 0;
