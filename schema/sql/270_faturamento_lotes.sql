-- Lots and validity of billed items: the manufacture date and the active
-- mark of a stock row, the critical-date mark of a note, the quantities a
-- drum-lot copy clears, the lab reports of a lot, the lot analyses, the
-- critical days of a project's sales channel and the drums of a note.
ALTER TABLE TGFEST ADD COLUMN DTFABRICACAO DATE;
ALTER TABLE TGFEST ADD COLUMN ATIVO CHAR(1) DEFAULT 'S';
ALTER TABLE TGFCAB ADD COLUMN RETDATACRITICA CHAR(1) DEFAULT 'N';
ALTER TABLE TGFITE ADD COLUMN QTDWMS FLOAT DEFAULT 0;
ALTER TABLE TGFITE ADD COLUMN QTDFIXADA FLOAT DEFAULT 0;

-- The lab reports (TGACLL) of a product lot.
CREATE TABLE TGFRAM (
  CODPROD INTEGER NOT NULL,
  CONTROLE VARCHAR(20) NOT NULL,
  NUCLL INTEGER NOT NULL,
  PRIMARY KEY (CODPROD, CONTROLE, NUCLL)
);

-- The validity of a lab report (NULAUDOPAI: the report of TGACLL it
-- belongs to).
CREATE TABLE TGACLP (
  NULAUDO INTEGER NOT NULL,
  NULAUDOPAI INTEGER NOT NULL,
  DTVALIDADE TIMESTAMP,
  PRIMARY KEY (NULAUDO)
);

-- Analyses of a product lot; the lot stays valid DIASDTVALALTSLT days after
-- the last change.
CREATE TABLE TGAASL (
  NUASL INTEGER NOT NULL,
  CODPROD INTEGER NOT NULL,
  CONTROLE VARCHAR(20) NOT NULL,
  DTALTER TIMESTAMP,
  PRIMARY KEY (NUASL)
);

-- The critical days of a project's sales channel: lots must stay valid
-- this many days after the negotiation date.
CREATE TABLE TGFCVN (
  CODPROJ INTEGER NOT NULL,
  DTACRITICA INTEGER DEFAULT 0,
  PRIMARY KEY (CODPROJ)
);

-- The drums of a note (lot and year) with the weight of the sample taken,
-- and what was filled into each drum.
CREATE TABLE TGFGAL (
  GALAO INTEGER NOT NULL,
  NUNOTA INTEGER NOT NULL,
  LOTE INTEGER NOT NULL,
  ANO INTEGER NOT NULL,
  PESOAMOSTRA FLOAT DEFAULT 0,
  PRIMARY KEY (GALAO)
);
CREATE TABLE TGFIGA (
  GALAO INTEGER NOT NULL,
  SEQUENCIA INTEGER NOT NULL,
  LOTE INTEGER NOT NULL,
  ANO INTEGER NOT NULL,
  PESOLIQUIDO FLOAT DEFAULT 0,
  PRIMARY KEY (GALAO, SEQUENCIA)
);
