-- Germination reports of a purchase item (movement type N): an item with a
-- report cannot be deleted.
CREATE TABLE TGFLSE (
  NUNOTA INTEGER NOT NULL,
  SEQUENCIA INTEGER NOT NULL,
  NULAUDO INTEGER NOT NULL,
  PERCGERMIN NUMERIC(15,4),
  DTLAUDO DATE,
  PRIMARY KEY (NUNOTA, SEQUENCIA, NULAUDO)
);
