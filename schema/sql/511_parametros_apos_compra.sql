-- The general rows (CODUSU 0) of the settings read by the price variation
-- after a purchase, the product query and the partner labels, so that they
-- can be listed and changed. Each row reads as a missing key does: the two
-- switches read "N"; DIMINUIPRECO stays empty (the price variation lists
-- decreases only on "S", the cost evaluation keeps prices from falling only
-- on "N"); the captions stay empty (the screens show their own) and so does
-- the label printer (no default printer).
INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO, TIPO, LOGICO)
SELECT 'APRVARPNFCOMPRA', 0, 'Mostra a variação de preços ao confirmar compra', 'L', 'N'
WHERE NOT EXISTS (SELECT 1 FROM TSIPAR WHERE CHAVE = 'APRVARPNFCOMPRA' AND CODUSU = 0);
INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO, TIPO)
SELECT 'DIMINUIPRECO', 0, 'Preço de venda pode diminuir', 'L'
WHERE NOT EXISTS (SELECT 1 FROM TSIPAR WHERE CHAVE = 'DIMINUIPRECO' AND CODUSU = 0);
INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO, TIPO, LOGICO)
SELECT 'PRECOPORCONT', 0, 'Preços por controle', 'L', 'N'
WHERE NOT EXISTS (SELECT 1 FROM TSIPAR WHERE CHAVE = 'PRECOPORCONT' AND CODUSU = 0);
INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO, TIPO)
SELECT 'DESCRREF', 0, 'Título do campo Referência', 'T'
WHERE NOT EXISTS (SELECT 1 FROM TSIPAR WHERE CHAVE = 'DESCRREF' AND CODUSU = 0);
INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO, TIPO)
SELECT 'DESCRMARCA', 0, 'Título do campo Marca', 'T'
WHERE NOT EXISTS (SELECT 1 FROM TSIPAR WHERE CHAVE = 'DESCRMARCA' AND CODUSU = 0);
INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO, TIPO)
SELECT 'DESCRCOMPL', 0, 'Título do campo Complemento', 'T'
WHERE NOT EXISTS (SELECT 1 FROM TSIPAR WHERE CHAVE = 'DESCRCOMPL' AND CODUSU = 0);
INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO, TIPO)
SELECT 'IMPETIQ', 0, 'Impressora padrão de etiquetas', 'T'
WHERE NOT EXISTS (SELECT 1 FROM TSIPAR WHERE CHAVE = 'IMPETIQ' AND CODUSU = 0);
