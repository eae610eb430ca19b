-- Item dialogs of the note: scale labels whose quantity is read from the
-- barcode (USACODBARRASQTD "S"), and the warranty code a product is sold
-- with.
ALTER TABLE TGFPRO ADD COLUMN USACODBARRASQTD CHAR(1) DEFAULT 'N';
