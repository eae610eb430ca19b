-- The settings of commissions, with the values that leave each feature off.
INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO, TIPO, MODULO, CLASSE, ABA, NUMDEC)
SELECT 'PERMAXCOM', 0, 'Comissão: percentual máximo dos vendedores', 'D', 'C', 'Comercial', 'Comissão', 0
WHERE NOT EXISTS (SELECT 1 FROM TSIPAR WHERE CHAVE = 'PERMAXCOM' AND CODUSU = 0);
INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO, TIPO, MODULO, CLASSE, ABA, LOGICO)
SELECT 'LANCCOMMULT', 0, 'Comissão: lançamento de comissão múltipla', 'L', 'C', 'Comercial', 'Comissão', 'N'
WHERE NOT EXISTS (SELECT 1 FROM TSIPAR WHERE CHAVE = 'LANCCOMMULT' AND CODUSU = 0);
INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO, TIPO, MODULO, CLASSE, ABA, LOGICO)
SELECT 'ATUALCOMITE', 0, 'Comissão: grava a comissão nos itens', 'L', 'C', 'Comercial', 'Comissão', 'N'
WHERE NOT EXISTS (SELECT 1 FROM TSIPAR WHERE CHAVE = 'ATUALCOMITE' AND CODUSU = 0);
