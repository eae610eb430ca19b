-- What the header's confirmation reads of an operation type: the
-- fingerprint authorisation it demands, the blind conference of purchases,
-- and the WMS hand-over options (counter separation, mandatory dock agenda).
ALTER TABLE TGFTOP ADD COLUMN AUTDIGITAL CHAR(1) DEFAULT 'N';
ALTER TABLE TGFTOP ADD COLUMN USARCONFCEGA CHAR(1) DEFAULT 'N';
ALTER TABLE TGFTOP ADD COLUMN SEPBALCAO CHAR(1) DEFAULT 'N';
ALTER TABLE TGFTOP ADD COLUMN EXIGEAGENDAWMS CHAR(1) DEFAULT 'N';

-- Rows of the load plans; a note of a plan is released by clearing NUNOTA.
CREATE TABLE TGFPLI (
  NUPLANO INTEGER NOT NULL,
  SEQUENCIA INTEGER NOT NULL,
  NUNOTA INTEGER,
  PRIMARY KEY (NUPLANO, SEQUENCIA)
);

-- The reason of a tax-check row (0 and 1 ask nothing).
ALTER TABLE TGFCCI ADD COLUMN CODMOTIVO INTEGER DEFAULT 0;
