-- The user who opened a purchase quotation, listed in the stock-room
-- process query.
ALTER TABLE TGFCOT ADD COLUMN CODUSU INTEGER;
