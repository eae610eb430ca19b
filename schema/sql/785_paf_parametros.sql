-- DV_PAFINICIO: the day (dd/mm/yyyy) the station's integrity data began;
-- rows of earlier days without a digest are not marked altered in the
-- movement file (empty: every row without a digest is marked).
INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO, TIPO, MODULO, CLASSE, ABA, TEXTO)
SELECT 'DV_PAFINICIO', 0, 'Início dos dados de integridade do PAF-ECF', 'T', 'G', 'Ponto de Venda', 'PAF-ECF', ''
WHERE NOT EXISTS (SELECT 1 FROM TSIPAR WHERE CHAVE = 'DV_PAFINICIO' AND CODUSU = 0);
