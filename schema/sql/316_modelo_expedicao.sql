-- The expedition document of a company: the note model it prints with
-- (TGFMON) and, on that model, the printer the expedition goes to.
ALTER TABLE TGFEMP ADD COLUMN MODEXPED INTEGER;
ALTER TABLE TGFMON ADD COLUMN IMPEXPED VARCHAR(255);
