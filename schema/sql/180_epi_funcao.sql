-- Protective equipment by job function: the equipment of a function and the
-- employee's own function carry the function code (CODFUNCAO) that the
-- check of a note's items matches on.
ALTER TABLE TGFEPI ADD COLUMN CODFUNCAO INTEGER;
ALTER TABLE TFPFUN ADD COLUMN CODFUNCAO INTEGER;
CREATE INDEX TGFEPI_CODFUNCAO ON TGFEPI (CODEMP, CODFUNCAO, CODPROD);
