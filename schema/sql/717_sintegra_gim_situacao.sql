-- The situation of a month's GIM receipt (record 8830 of the Paraíba
-- companies' state file): its code and the moment it took it.
ALTER TABLE TGFGIM ADD COLUMN IF NOT EXISTS CODSITUACAO INTEGER;
ALTER TABLE TGFGIM ADD COLUMN IF NOT EXISTS DHSITUACAO TIMESTAMP;
