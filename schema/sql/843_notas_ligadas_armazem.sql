-- What the linked notes of a storage note list: 0 origins and generated
-- documents, 1 origins only, 2 generated documents only.
INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO, TIPO, MODULO, CLASSE, ABA, INTEIRO)
SELECT 'EXIBENFPEDLIG', 0, 'Notas/pedidos ligados do armazém exibidos', 'I', 'G', 'Armazém', 'Serviços', 0
WHERE NOT EXISTS (SELECT 1 FROM TSIPAR WHERE CHAVE = 'EXIBENFPEDLIG' AND CODUSU = 0);
