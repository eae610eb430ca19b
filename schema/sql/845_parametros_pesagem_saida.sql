-- The operation types the truck weighing finds going out: the returns of
-- stored goods and the impurity exits.
INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO, TIPO, MODULO, CLASSE, ABA, TEXTO)
SELECT 'TOPSNFSDEVOLARM', 0, 'TOPs das notas de devolução do armazém', 'T', 'G', 'Armazém', 'Pesagem', ''
WHERE NOT EXISTS (SELECT 1 FROM TSIPAR WHERE CHAVE = 'TOPSNFSDEVOLARM' AND CODUSU = 0);
INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO, TIPO, MODULO, CLASSE, ABA, INTEIRO)
SELECT 'TOPIMPUREZAS', 0, 'TOP da nota de saída de impurezas', 'I', 'G', 'Armazém', 'Pesagem', 0
WHERE NOT EXISTS (SELECT 1 FROM TSIPAR WHERE CHAVE = 'TOPIMPUREZAS' AND CODUSU = 0);
