-- The station's printer settings take these from the company's settings on
-- first use, and the library check reads whether the scale files are needed.
INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO, TIPO, MODULO, CLASSE, ABA, LOGICO)
SELECT 'MENSPOUCOPAPEL', 0, 'Avisa pouco papel na impressora fiscal', 'L', 'G', 'Ponto de Venda', 'ECF', 'S'
WHERE NOT EXISTS (SELECT 1 FROM TSIPAR WHERE CHAVE = 'MENSPOUCOPAPEL' AND CODUSU = 0);
INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO, TIPO, MODULO, CLASSE, ABA, LOGICO)
SELECT 'IMPCUPOMADIC', 0, 'Imprime cupom adicional após cada venda', 'L', 'G', 'Ponto de Venda', 'ECF', 'N'
WHERE NOT EXISTS (SELECT 1 FROM TSIPAR WHERE CHAVE = 'IMPCUPOMADIC' AND CODUSU = 0);
INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO, TIPO, MODULO, CLASSE, ABA, LOGICO)
SELECT 'GRAVARLOGECF', 0, 'Grava o log das chamadas da impressora fiscal', 'L', 'G', 'Ponto de Venda', 'ECF', 'N'
WHERE NOT EXISTS (SELECT 1 FROM TSIPAR WHERE CHAVE = 'GRAVARLOGECF' AND CODUSU = 0);
INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO, TIPO, MODULO, CLASSE, ABA, INTEIRO)
SELECT 'TEMPORESPECF', 0, 'Tempo de resposta da impressora fiscal (segundos)', 'I', 'G', 'Ponto de Venda', 'ECF', 0
WHERE NOT EXISTS (SELECT 1 FROM TSIPAR WHERE CHAVE = 'TEMPORESPECF' AND CODUSU = 0);
INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO, TIPO, MODULO, CLASSE, ABA, INTEIRO)
SELECT 'USABALANCACUPOM', 0, 'Usa balança no cupom fiscal', 'I', 'G', 'Ponto de Venda', 'ECF', 0
WHERE NOT EXISTS (SELECT 1 FROM TSIPAR WHERE CHAVE = 'USABALANCACUPOM' AND CODUSU = 0);
-- The manifest of the vendor libraries the station must hold (a file in the
-- program folder: one line per library, its SHA-256 and its name).
INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO, TIPO, MODULO, CLASSE, ABA, TEXTO)
SELECT 'DV_MANIFESTODLL', 0, 'Manifesto das bibliotecas da impressora fiscal', 'T', 'G', 'Ponto de Venda', 'ECF', 'bibliotecas-ecf.sha256'
WHERE NOT EXISTS (SELECT 1 FROM TSIPAR WHERE CHAVE = 'DV_MANIFESTODLL' AND CODUSU = 0);
