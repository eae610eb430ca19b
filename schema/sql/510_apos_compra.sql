-- After a purchase: the price variation, the product query, the drums
-- linked to an order, the collector export and the partner labels.
-- The percentage of a price-table version over its origin table.
ALTER TABLE TGFTAB ADD COLUMN PERCENTUAL FLOAT DEFAULT 0;
-- A drum's box and whether it was closed (only closed drums are linked to
-- orders); the drum a note item was filled from.
ALTER TABLE TGFGAL ADD COLUMN NROCAIXA VARCHAR(10);
ALTER TABLE TGFGAL ADD COLUMN FECHADO CHAR(1) DEFAULT 'N';
ALTER TABLE TGFITE ADD COLUMN AD_NUGALAO INTEGER;
ALTER TABLE TGFITE ADD COLUMN AD_NUMLOTE INTEGER;
ALTER TABLE TGFITE ADD COLUMN AD_ANO INTEGER;
CREATE INDEX TGFGAL_NROCAIXA ON TGFGAL (NROCAIXA);
-- The data collector's transfer utility (a program path set by the
-- administrator; empty: the export writes the file and reports that the
-- utility is not configured).
INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO, TIPO, TEXTO)
  VALUES ('DV_PROGCOLETOR', 0, 'Programa de transferência do coletor de dados', 'T', '');
