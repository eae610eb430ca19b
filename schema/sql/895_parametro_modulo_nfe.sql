-- The NF-e module's switch of the centrals (logical, off unless set), as a
-- general row that the starter data and the settings can set.
INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO, TIPO, LOGICO)
SELECT 'DV_MODNFE', 0, 'Módulo de NF-e', 'L', 'N'
WHERE NOT EXISTS (SELECT 1 FROM TSIPAR WHERE CHAVE = 'DV_MODNFE' AND CODUSU = 0);
