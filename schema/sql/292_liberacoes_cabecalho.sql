-- Whether a negotiation type may be used for partners whose ICMS
-- classification is consumer.
ALTER TABLE TGFTPV ADD COLUMN PODECONSUMIDOR CHAR(1) DEFAULT 'N';
