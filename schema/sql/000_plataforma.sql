-- Counters of named sequences on engines without sequences of their own.
CREATE TABLE DVSEQUENCIA (
  NOME VARCHAR(60) NOT NULL,
  VALOR BIGINT DEFAULT 0 NOT NULL,
  PRIMARY KEY (NOME)
);
