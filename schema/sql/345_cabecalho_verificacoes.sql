-- Cotton HVI laboratory reports of note items: one row per item (bale)
-- that has its report; an item without a row has no report.
CREATE TABLE TGFHVI (
  NUNOTA INTEGER NOT NULL,
  SEQUENCIA INTEGER NOT NULL,
  CODPROD INTEGER,
  CONTROLE VARCHAR(20),
  PRIMARY KEY (NUNOTA, SEQUENCIA)
);

-- A raw-material classification whose refused analysis still lets the note
-- be confirmed ("S") or not ("N").
ALTER TABLE TGACLT ADD COLUMN CONFNEGADO CHAR(1) DEFAULT 'N';
