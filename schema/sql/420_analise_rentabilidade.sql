-- Profitability analysis and the manager release of a note's limits.

-- Unit costs the editable analysis keeps per item: VLRCUSTO of the base
-- company's analysis, VLRCUSTO2 of the paired company's. SESSAO tells the
-- working rows of one open analysis (a key of that analysis) from the costs
-- kept with a result written into the order (SESSAO empty), so that two
-- users analysing one note never touch each other's rows.
CREATE TABLE TGFARE (
  NUNOTA INTEGER NOT NULL,
  SESSAO VARCHAR(40) DEFAULT ' ' NOT NULL,
  SEQUENCIA INTEGER NOT NULL,
  VLRCUSTO FLOAT DEFAULT 0,
  VLRCUSTO2 FLOAT DEFAULT 0,
  PRIMARY KEY (NUNOTA, SESSAO, SEQUENCIA)
);

-- The editable analysis is offered for the operation type.
ALTER TABLE TGFTOP ADD COLUMN EDITANALISERENTAB CHAR(1) DEFAULT 'N';

-- The release row of the older scheme: the manager, the moment and the
-- justification beside the text of keys.
ALTER TABLE TGFLIB ADD COLUMN CODUSU SMALLINT;
ALTER TABLE TGFLIB ADD COLUMN DT TIMESTAMP;
ALTER TABLE TGFLIB ADD COLUMN OBS VARCHAR(255);
