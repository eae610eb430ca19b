-- Attempt limits of the login, on from the start: the fifth failed login of
-- a user, of a host or of an IP within 15 minutes blocks them. LOGMAX is the
-- number of failures tolerated inside the window (the one after it blocks),
-- LOGTEMP the window in minutes, LOGBLOQ the days a block refuses the login
-- (counted from the start of the day: a block holds for the rest of its day
-- and the whole next day). LOGAUXENCIA (days of absence) stays off. An
-- installation changes them in TSIPAR; keys it set before are kept.
INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO, TIPO, INTEIRO)
SELECT 'LOGMAX', 0, 'Falhas de acesso toleradas no período', 'I', 4
WHERE NOT EXISTS (SELECT 1 FROM TSIPAR WHERE CHAVE = 'LOGMAX' AND CODUSU = 0);
INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO, TIPO, INTEIRO)
SELECT 'LOGTEMP', 0, 'Período das falhas de acesso (minutos)', 'I', 15
WHERE NOT EXISTS (SELECT 1 FROM TSIPAR WHERE CHAVE = 'LOGTEMP' AND CODUSU = 0);
INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO, TIPO, INTEIRO)
SELECT 'LOGBLOQ', 0, 'Dias de bloqueio após exceder as falhas', 'I', 1
WHERE NOT EXISTS (SELECT 1 FROM TSIPAR WHERE CHAVE = 'LOGBLOQ' AND CODUSU = 0);
