-- A drum not yet linked to an order has no note.
ALTER TABLE TGFGAL ALTER COLUMN NUNOTA DROP NOT NULL;
