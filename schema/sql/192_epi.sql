-- Protective equipment handed to employees.
--
-- Rules (TGFEPI): per company, product and employee function, one row per
-- cost-centre range (CODCENCUSINICIAL to CODCENCUSFINAL, both 0 for notes
-- without a cost centre), whether the previous piece must be returned first
-- (EXIGEDEVOLUCAO "S") and how many days a piece is valid. The old key
-- (company, position, product) allowed a single range per position, so the
-- table is rebuilt keyed by company, product, function and range; the
-- position stays as an optional column. Rows without a function are kept
-- under function 0, one per company and product.
CREATE TABLE TGFEPI_NOVA (
  CODEMP SMALLINT NOT NULL,
  CODPROD INTEGER NOT NULL,
  CODFUNCAO INTEGER DEFAULT 0 NOT NULL,
  CODCENCUSINICIAL INTEGER DEFAULT 0 NOT NULL,
  CODCENCUSFINAL INTEGER DEFAULT 0 NOT NULL,
  CODCARGO INTEGER,
  EXIGEDEVOLUCAO CHAR(1) DEFAULT 'N',
  DIASVALIDADE INTEGER DEFAULT 0,
  PRIMARY KEY (CODEMP, CODPROD, CODFUNCAO, CODCENCUSINICIAL, CODCENCUSFINAL)
);
INSERT INTO TGFEPI_NOVA (CODEMP, CODPROD, CODFUNCAO, CODCARGO)
  SELECT CODEMP, CODPROD, COALESCE(CODFUNCAO, 0), MIN(CODCARGO)
  FROM TGFEPI
  GROUP BY CODEMP, CODPROD, COALESCE(CODFUNCAO, 0);
DROP TABLE TGFEPI;
ALTER TABLE TGFEPI_NOVA RENAME TO TGFEPI;
CREATE INDEX TGFEPI_CODFUNCAO ON TGFEPI (CODEMP, CODFUNCAO, CODPROD);
CREATE INDEX TGFEPI_CODPROD ON TGFEPI (CODPROD);

-- Movements: one row per equipment item of a requisition or return note,
-- for the employee (company CODEMP, CODFUNC) and product, valid until
-- DTVALIDADE. An employee's last movement of a product is read by its
-- highest note number.
ALTER TABLE TGFMEPI ADD COLUMN CODEMP SMALLINT;
ALTER TABLE TGFMEPI ADD COLUMN CODPROD INTEGER;
ALTER TABLE TGFMEPI ADD COLUMN CODFUNC INTEGER;
ALTER TABLE TGFMEPI ADD COLUMN DTVALIDADE DATE;
CREATE INDEX TGFMEPI_FUNCIONARIO ON TGFMEPI (CODEMP, CODFUNC, CODPROD, NUNOTA);

-- Positions: the function each job position carries (an employee's
-- function is the function of the employee's position).
CREATE TABLE TFPFCA (
  CODCARGO INTEGER NOT NULL,
  CODFUNCAO INTEGER,
  PRIMARY KEY (CODCARGO)
);
