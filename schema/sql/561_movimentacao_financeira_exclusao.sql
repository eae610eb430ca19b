-- The commissions of a title that a cheque return's titles may carry, read
-- before such a title is deleted from the financial movement window.
CREATE TABLE IF NOT EXISTS TGFCOM (
  NUFIN INTEGER NOT NULL,
  NUFINORIG INTEGER,
  NUNOTAORIG INTEGER DEFAULT 0,
  CODVEND SMALLINT,
  TIPO CHAR(1),
  VLRCOM FLOAT DEFAULT 0,
  CODFORM SMALLINT
);
CREATE INDEX TGFCOM_NUFINORIG ON TGFCOM (NUFINORIG);
-- The settlement a written-off title without bank movement belongs to, read
-- before its reversal is allowed in the movement window.
ALTER TABLE TGFFRE ADD COLUMN NUACERTO INTEGER;
ALTER TABLE TGFFRE ADD COLUMN TIPACERTO CHAR(1);
