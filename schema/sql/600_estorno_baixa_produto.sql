-- Cheque transfers: each move of a title's cheque from the bank movement it
-- left (NUBCOORIG) to the one it arrived on (NUBCODEST). A title moved this
-- way cannot have its write-off reversed.
CREATE TABLE IF NOT EXISTS TGFTRC (
  NUFIN INTEGER NOT NULL,
  NUBCOORIG INTEGER,
  NUBCODEST INTEGER,
  CODUSU INTEGER,
  DTALTER TIMESTAMP
);
CREATE INDEX TGFTRC_NUFIN ON TGFTRC (NUFIN);

-- What a title of a stock note paid of each of the note's items, in
-- quantity and value (write-off by product).
CREATE TABLE IF NOT EXISTS TGFREC (
  NUFIN INTEGER NOT NULL,
  SEQUENCIA INTEGER NOT NULL,
  CODPROD INTEGER NOT NULL,
  CODLOCALORIG INTEGER DEFAULT 0,
  CONTROLE VARCHAR(20),
  QTDPAG FLOAT DEFAULT 0,
  VLRPAG DECIMAL(15,2) DEFAULT 0
);
CREATE INDEX TGFREC_NUFIN ON TGFREC (NUFIN);

-- Reversal and write-off settings (general rows, with the values a missing
-- key gives).
INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO, TIPO, MODULO, CLASSE, ABA, LOGICO)
SELECT 'ZERARMULTEST', 0, 'Zera a multa dos títulos no estorno da baixa', 'L', 'G', 'Diversas', 'Baixa', 'N'
WHERE NOT EXISTS (SELECT 1 FROM TSIPAR WHERE CHAVE = 'ZERARMULTEST' AND CODUSU = 0);
INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO, TIPO, MODULO, CLASSE, ABA, LOGICO)
SELECT 'EXIBVTEXTRA', 0, 'Exibe colunas extras nos vários títulos da baixa', 'L', 'G', 'Diversas', 'Baixa', 'N'
WHERE NOT EXISTS (SELECT 1 FROM TSIPAR WHERE CHAVE = 'EXIBVTEXTRA' AND CODUSU = 0);
