-- The numbers ("key;multiplier;sum") with which the point of sale scrambles
-- the passphrase kept in ECFCHAVE and reads the developer's file. They are
-- a setting of the installation, not a constant of the program; a database
-- gets the numbers it has always been read with.
INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO, TIPO, MODULO, CLASSE, ABA, TEXTO)
SELECT 'DV_PAFEMBARALHA', 0, 'Embaralhamento do PAF-ECF (chave;mult.;soma)', 'T', 'G', 'Ponto de Venda',
       'PAF-ECF', '24719;52845;11719'
WHERE NOT EXISTS (SELECT 1 FROM TSIPAR WHERE CHAVE = 'DV_PAFEMBARALHA' AND CODUSU = 0);
