-- Sellers offered by the note preparation for billing to a recipient: only
-- active ones (every seller stays active unless marked otherwise).
ALTER TABLE TGFVEN ADD COLUMN ATIVO CHAR(1) DEFAULT 'S';
