-- An item is one row per note and sequence: two workstations storing items
-- into one note at once can never share a sequence.
CREATE UNIQUE INDEX TGFITE_NUNOTA_SEQ ON TGFITE (NUNOTA, SEQUENCIA);
