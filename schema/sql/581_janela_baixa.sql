-- The message a title type shows when one of its titles opens for write-off.
ALTER TABLE TGFTIT ADD COLUMN EXIBBAIX VARCHAR(250);

-- Settings the write-off window reads (general rows, with the values a
-- missing key gives).
INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO, TIPO, MODULO, CLASSE, ABA, TEXTO)
SELECT 'TIPTITAUTENTIC', 0, 'Tipos de título autenticados na baixa', 'T', 'G', 'Diversas', 'Baixa', NULL
WHERE NOT EXISTS (SELECT 1 FROM TSIPAR WHERE CHAVE = 'TIPTITAUTENTIC' AND CODUSU = 0);
INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO, TIPO, MODULO, CLASSE, ABA, INTEIRO)
SELECT 'TIPTITCREDCLI', 0, 'Tipo de título do crédito do cliente', 'I', 'G', 'Diversas', 'Baixa', 0
WHERE NOT EXISTS (SELECT 1 FROM TSIPAR WHERE CHAVE = 'TIPTITCREDCLI' AND CODUSU = 0);
INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO, TIPO, MODULO, CLASSE, ABA, LOGICO)
SELECT 'EXIBVTEXTRA', 0, 'Mostra data, banco e cód. barras na baixa', 'L', 'G', 'Diversas', 'Baixa', 'N'
WHERE NOT EXISTS (SELECT 1 FROM TSIPAR WHERE CHAVE = 'EXIBVTEXTRA' AND CODUSU = 0);
INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO, TIPO, MODULO, CLASSE, ABA, TEXTO)
SELECT 'TRAVAALTDHMOV', 0, 'Trava a data de movimento do título pendente', 'T', 'G', 'Diversas', 'Baixa', 'N'
WHERE NOT EXISTS (SELECT 1 FROM TSIPAR WHERE CHAVE = 'TRAVAALTDHMOV' AND CODUSU = 0);
