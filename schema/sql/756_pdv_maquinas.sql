-- The printers and the Z reductions of the point of sale, by their keys
-- alone, where the NF-e data model has not created them yet; the columns
-- follow as guarded adds.
CREATE TABLE IF NOT EXISTS TGFMAQ (
  CODMAQ INTEGER NOT NULL,
  PRIMARY KEY (CODMAQ)
);
CREATE TABLE IF NOT EXISTS TGFECF (
  NUECF INTEGER NOT NULL,
  PRIMARY KEY (NUECF)
);
