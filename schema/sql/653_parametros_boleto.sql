-- The boleto settings with their defaults: numbers by the user's print
-- queue, partners' own agreements, the postal-code ranges of bank 422, the
-- boleto fee kept apart from the title ("S") and the fee's interest type.
INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO, TIPO, MODULO, CLASSE, ABA, LOGICO)
SELECT 'FILABOLETA', 0, 'Numerar boletos pela fila do usuário', 'L', 'F', 'Boletos', 'Boletos', 'N'
WHERE NOT EXISTS (SELECT 1 FROM TSIPAR WHERE CHAVE = 'FILABOLETA' AND CODUSU = 0);
INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO, TIPO, MODULO, CLASSE, ABA, LOGICO)
SELECT 'USARCONVPAR', 0, 'Usar convênio do parceiro nos boletos', 'L', 'F', 'Boletos', 'Boletos', 'N'
WHERE NOT EXISTS (SELECT 1 FROM TSIPAR WHERE CHAVE = 'USARCONVPAR' AND CODUSU = 0);
INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO, TIPO, MODULO, CLASSE, ABA, LOGICO)
SELECT 'VALCEPBCOSAFRA', 0, 'Validar faixa de CEP do banco 422', 'L', 'F', 'Boletos', 'Boletos', 'N'
WHERE NOT EXISTS (SELECT 1 FROM TSIPAR WHERE CHAVE = 'VALCEPBCOSAFRA' AND CODUSU = 0);
INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO, TIPO, MODULO, CLASSE, ABA, LOGICO)
SELECT 'TAXBOLNOT', 0, 'Taxa do boleto fora do título', 'L', 'F', 'Boletos', 'Boletos', 'S'
WHERE NOT EXISTS (SELECT 1 FROM TSIPAR WHERE CHAVE = 'TAXBOLNOT' AND CODUSU = 0);
INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO, TIPO, MODULO, CLASSE, ABA, LOGICO)
SELECT 'TAXBOLNOTTJ', 0, 'Taxa do boleto como juro tipo 1', 'L', 'F', 'Boletos', 'Boletos', 'N'
WHERE NOT EXISTS (SELECT 1 FROM TSIPAR WHERE CHAVE = 'TAXBOLNOTTJ' AND CODUSU = 0);
