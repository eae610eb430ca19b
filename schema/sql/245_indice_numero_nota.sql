-- The search for numbers already used, when a note's number is taken, reads
-- the notes of a range of numbers (of a company); without an index it reads
-- every note of the table.
CREATE INDEX TGFCAB_NUMNOTA ON TGFCAB (NUMNOTA, CODEMP);
