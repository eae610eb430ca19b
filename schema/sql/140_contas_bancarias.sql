-- Bank accounts of the companies. CODCTABCOINT is the internal account code
-- every movement and title refers to; CODAGE and CODCTABCO are the branch and
-- account numbers at the bank; ATIVA 'S' marks an account still in use.
CREATE TABLE TSICTA (
  CODCTABCOINT INTEGER NOT NULL,
  CODEMP SMALLINT DEFAULT 0 NOT NULL,
  CODAGE VARCHAR(10),
  CODCTABCO VARCHAR(20),
  DESCRICAO VARCHAR(40),
  ATIVA CHAR(1) DEFAULT 'S' NOT NULL,
  PRIMARY KEY (CODCTABCOINT)
);
