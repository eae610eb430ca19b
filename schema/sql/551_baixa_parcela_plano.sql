-- Instalments of a payment plan whose titles are written off as soon as
-- their note is confirmed.
ALTER TABLE TGFPPG ADD COLUMN BAIXA CHAR(1) DEFAULT 'N';
