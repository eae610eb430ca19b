-- The short partner registration's mandatory profiles: one profile row per
-- code range (kind of establishment, merchandising class, customer
-- potential, contract class) and the exit negotiation suggestion.
INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO, TIPO, MODULO, CLASSE, ABA, LOGICO)
SELECT 'PARCPMB', 0, 'Cadastro resumido exige os perfis obrigatórios', 'L', 'G', 'Parceiros', 'Cadastro', 'N'
WHERE NOT EXISTS (SELECT 1 FROM TSIPAR WHERE CHAVE = 'PARCPMB' AND CODUSU = 0);
