-- The automatic write-off: whether a grouped run's bank movement names the
-- partner of its last title in its history.
INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO, TIPO, MODULO, CLASSE, ABA, LOGICO)
SELECT 'BXAUTHISTERR', 0, 'Parceiro no histórico da baixa agrupada', 'L', 'G', 'Diversas', 'Baixa', 'N'
WHERE NOT EXISTS (SELECT 1 FROM TSIPAR WHERE CHAVE = 'BXAUTHISTERR' AND CODUSU = 0);
