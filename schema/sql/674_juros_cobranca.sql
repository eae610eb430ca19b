-- Interest and fines, the collection desk and duplicate formation: the
-- partner's work phone the interest list shows, the settings they read that
-- no earlier file seeds, and the lookup of titles by duplicate number.
ALTER TABLE TGFCPL ADD COLUMN IF NOT EXISTS TELTRAB VARCHAR(20);
ALTER TABLE TGFCPL ADD COLUMN IF NOT EXISTS RAMAL VARCHAR(10);
INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO, TIPO, MODULO, CLASSE, ABA, LOGICO)
SELECT 'DUPEMPDIF', 0, 'Duplicatas podem juntar empresas diferentes', 'L', 'F', 'Financeiro', 'Duplicatas', 'N'
WHERE NOT EXISTS (SELECT 1 FROM TSIPAR WHERE CHAVE = 'DUPEMPDIF' AND CODUSU = 0);
INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO, TIPO, MODULO, CLASSE, ABA, LOGICO)
SELECT 'VISUALTELHISTGB', 0, 'Cobrança mostra as chamadas do histórico', 'L', 'F', 'Financeiro', 'Cobrança', 'N'
WHERE NOT EXISTS (SELECT 1 FROM TSIPAR WHERE CHAVE = 'VISUALTELHISTGB' AND CODUSU = 0);
CREATE INDEX IF NOT EXISTS TGFFIN_NUMDUPL ON TGFFIN (NUMDUPL);
