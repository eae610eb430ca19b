-- What the header's confirmation reads of an operation type: the
-- fingerprint authorisation it demands, the blind conference of purchases,
-- and the WMS hand-over options (counter separation, mandatory dock agenda).
ALTER TABLE TGFTOP ADD COLUMN AUTDIGITAL CHAR(1) DEFAULT 'N';
ALTER TABLE TGFTOP ADD COLUMN USARCONFCEGA CHAR(1) DEFAULT 'N';
ALTER TABLE TGFTOP ADD COLUMN SEPBALCAO CHAR(1) DEFAULT 'N';
ALTER TABLE TGFTOP ADD COLUMN EXIGEAGENDAWMS CHAR(1) DEFAULT 'N';

-- The reason of a tax-check row (0 and 1 ask nothing).
ALTER TABLE TGFCCI ADD COLUMN CODMOTIVO INTEGER DEFAULT 0;
