-- The service central and its selection hubs: the columns the note list
-- reads, the WMS receiving and separation situations of a note, the NF-e
-- batches, and the sales channels of projects.
ALTER TABLE TGFCAB ADD COLUMN NUMFORM INTEGER DEFAULT 0;
ALTER TABLE TGFTOP ADD COLUMN ATUALLIVISS CHAR(1) DEFAULT 'N';
ALTER TABLE TGFTOP ADD COLUMN CONFCFOP CHAR(1) DEFAULT 'N';
ALTER TABLE TGFTOP ADD COLUMN CONFIMPOSTO CHAR(1) DEFAULT 'N';
ALTER TABLE TGFTOP ADD COLUMN DIGPUREZA CHAR(1) DEFAULT 'N';
ALTER TABLE TGFTOP ADD COLUMN GERARTRANSF CHAR(1) DEFAULT 'N';
ALTER TABLE TGFTOP ADD COLUMN GRUPO VARCHAR(20);
ALTER TABLE TGFEMP ADD COLUMN UTILIZAWMS CHAR(1) DEFAULT 'N';
ALTER TABLE TGFITE ADD COLUMN RETDATACRITICA CHAR(1) DEFAULT 'N';

-- The sales channel of a project (TGFCCV holds the channels).
ALTER TABLE TGFCVN ADD COLUMN CODCANAL INTEGER;

-- NF-e batches: the receipt number and time the authority gave a batch.
CREATE TABLE TGFLNF (
  NULOTE INTEGER NOT NULL,
  NUMRECEB VARCHAR(20),
  DHRECEB TIMESTAMP,
  PRIMARY KEY (NULOTE)
);

-- WMS receivings of notes and their situation.
CREATE TABLE TGWREC (
  NURECEBIMENTO INTEGER NOT NULL,
  NUNOTA INTEGER NOT NULL,
  SITUACAO INTEGER DEFAULT 0,
  PRIMARY KEY (NURECEBIMENTO)
);
CREATE INDEX TGWREC_NUNOTA ON TGWREC (NUNOTA);
-- The situation of a WMS separation, and the note it separates.
ALTER TABLE TGWSEP ADD COLUMN NUNOTA INTEGER;
ALTER TABLE TGWSEP ADD COLUMN SITUACAO INTEGER DEFAULT 0;

-- The situation of a note's latest receiving / separation, as text.
CREATE VIEW VGWRECSITUACAO AS
SELECT REC.NUNOTA, REC.NURECEBIMENTO,
       CASE REC.SITUACAO
         WHEN 0 THEN 'Aguardando conferência'
         WHEN 1 THEN 'Em processo de conferência'
         WHEN 2 THEN 'Conferência com divergência'
         WHEN 3 THEN 'Erro ao efetivar Recebimento'
         WHEN 4 THEN 'Aguardando recontagem'
         WHEN 5 THEN 'Aguardando armazenagem'
         WHEN 6 THEN 'Enviado para armazenagem'
         WHEN 7 THEN 'Armazenado'
         ELSE 'Concluído' END AS DESCR_SITUACAO
FROM TGWREC REC
WHERE REC.NURECEBIMENTO = (SELECT MAX(R2.NURECEBIMENTO) FROM TGWREC R2 WHERE R2.NUNOTA = REC.NUNOTA);

CREATE VIEW VGWSEPSITUACAO AS
SELECT SEP.NUNOTA, SEP.NUSEPARACAO,
       CASE SEP.SITUACAO
         WHEN 0 THEN 'Aguardando separação'
         WHEN 1 THEN 'Enviado para separação'
         WHEN 2 THEN 'Em processo de Separação'
         WHEN 3 THEN 'Aguardando conferência'
         WHEN 4 THEN 'Em processo de conferência'
         WHEN 5 THEN 'Conferência com divergência'
         WHEN 6 THEN 'Problemas na confirmação da Nota'
         WHEN 7 THEN 'Aguardando recontagem'
         WHEN 8 THEN 'Conferência validada'
         ELSE 'Concluído' END AS DESCR_SITUACAO
FROM TGWSEP SEP
WHERE SEP.NUNOTA IS NOT NULL
  AND SEP.NUSEPARACAO = (SELECT MAX(S2.NUSEPARACAO) FROM TGWSEP S2 WHERE S2.NUNOTA = SEP.NUNOTA);

-- The hub's list is read by movement type and date.
CREATE INDEX TGFCAB_TIPMOV_DTMOV ON TGFCAB (TIPMOV, DTMOV);
