-- Version of the data model, as the login compares it with the program's
-- (0.1.0.0 is written 10000). Each model file that changes the version
-- updates this row.
INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO, TIPO, INTEIRO) VALUES ('VERSAOATUALDB', 0, 'Versão do banco de dados', 'I', 10000);
