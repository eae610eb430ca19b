-- The chart of accounts as the apportionment rows name their accounting
-- account (the analytic accounts are the ones a row may take).
CREATE TABLE TCBPLA (
  CODCTACTB INTEGER NOT NULL,
  CTACTB VARCHAR(30),
  DESCRCTA VARCHAR(40),
  CODCTACTBPAI INTEGER DEFAULT 0,
  GRAU SMALLINT DEFAULT 0,
  ANALITICA CHAR(1) DEFAULT 'S',
  ATIVA CHAR(1) DEFAULT 'S',
  CENCUSOBRIG CHAR(1) DEFAULT 'N',
  PRIMARY KEY (CODCTACTB)
);
