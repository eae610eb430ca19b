-- The identification of the software house in record 88SF of the state
-- file: values of each installation, empty until the implementer sets them
-- (the record is not offered while any is empty).
INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO, TIPO, MODULO, CLASSE, ABA, TEXTO)
SELECT 'DV_SINT88SFNOM', 0, 'Razão social da software house (88SF)', 'T', 'G', 'Sintegra', 'Sintegra', NULL
WHERE NOT EXISTS (SELECT 1 FROM TSIPAR WHERE CHAVE = 'DV_SINT88SFNOM' AND CODUSU = 0);
INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO, TIPO, MODULO, CLASSE, ABA, TEXTO)
SELECT 'DV_SINT88SFCGC', 0, 'CNPJ da software house (88SF)', 'T', 'G', 'Sintegra', 'Sintegra', NULL
WHERE NOT EXISTS (SELECT 1 FROM TSIPAR WHERE CHAVE = 'DV_SINT88SFCGC' AND CODUSU = 0);
INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO, TIPO, MODULO, CLASSE, ABA, TEXTO)
SELECT 'DV_SINT88SFCON', 0, 'E-mail de contato da software house (88SF)', 'T', 'G', 'Sintegra', 'Sintegra', NULL
WHERE NOT EXISTS (SELECT 1 FROM TSIPAR WHERE CHAVE = 'DV_SINT88SFCON' AND CODUSU = 0);
INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO, TIPO, MODULO, CLASSE, ABA, TEXTO)
SELECT 'DV_SINT88SFTEL', 0, 'Identificação numérica da software house (88SF)', 'T', 'G', 'Sintegra', 'Sintegra', NULL
WHERE NOT EXISTS (SELECT 1 FROM TSIPAR WHERE CHAVE = 'DV_SINT88SFTEL' AND CODUSU = 0);
