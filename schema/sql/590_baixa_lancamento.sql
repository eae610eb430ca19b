-- Titles settled early together (an early settlement number per title):
-- such a title is not written off alone.
CREATE TABLE TGFABF (
  NUANTECIPA INTEGER NOT NULL,
  NUFIN INTEGER NOT NULL,
  VLRTAXA FLOAT DEFAULT 0,
  PRIMARY KEY (NUANTECIPA, NUFIN)
);
CREATE INDEX TGFABF_NUFIN ON TGFABF (NUFIN);

-- The authentication print of a write-off: the authenticated title types,
-- the copies of the authentication line and its layout.
INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO, TIPO, MODULO, CLASSE, ABA, TEXTO)
SELECT 'TIPTITAUTENTIC', 0, 'Tipos de título autenticados na baixa', 'T', 'B', 'Diversas', 'Baixa', ''
WHERE NOT EXISTS (SELECT 1 FROM TSIPAR WHERE CHAVE = 'TIPTITAUTENTIC' AND CODUSU = 0);
INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO, TIPO, MODULO, CLASSE, ABA, INTEIRO)
SELECT 'QTDVIASNAOFISC', 0, 'Vias da autenticação do documento', 'I', 'B', 'Diversas', 'Baixa', 0
WHERE NOT EXISTS (SELECT 1 FROM TSIPAR WHERE CHAVE = 'QTDVIASNAOFISC' AND CODUSU = 0);
INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO, TIPO, MODULO, CLASSE, ABA, LOGICO)
SELECT 'AUTENTEMP', 0, 'Autenticação com a empresa da baixa', 'L', 'B', 'Diversas', 'Baixa', 'S'
WHERE NOT EXISTS (SELECT 1 FROM TSIPAR WHERE CHAVE = 'AUTENTEMP' AND CODUSU = 0);
