-- Lookups of extra columns: the column a lookup query shows beside the key
-- column it returns (COLRET).
ALTER TABLE TSICVT ADD COLUMN COLEXIBE VARCHAR(30);
