-- The freight commands of the note header: the due date of an extra-note
-- freight, and how a load order's freight is calculated (6: manual value
-- apportioned by weight) with the value typed for it.
ALTER TABLE TGFCAB ADD COLUMN VENCFRETE DATE;
ALTER TABLE TGFORD ADD COLUMN TIPCALCFRETE INTEGER DEFAULT 0;
ALTER TABLE TGFORD ADD COLUMN VLRFRETE FLOAT DEFAULT 0;
