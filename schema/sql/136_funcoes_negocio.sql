-- Tables and columns read by the business functions of report expressions.

-- Bank movements: reconciliation flag and moment (statement balances).
ALTER TABLE TGFMBC ADD COLUMN CONCILIADO CHAR(1) DEFAULT 'N';
ALTER TABLE TGFMBC ADD COLUMN DHCONCILIACAO TIMESTAMP;

-- Note items: taxes added to the item value (last unit value of a product).
ALTER TABLE TGFITE ADD COLUMN VLRIPI FLOAT DEFAULT 0;
ALTER TABLE TGFITE ADD COLUMN VLRSUBST FLOAT DEFAULT 0;

-- Note summary: the index by which the item values of a note are multiplied.
-- Plain notes carry their items at face value (index 1).
CREATE VIEW VGFCAB AS SELECT NUNOTA, 1.0 AS INDITENS FROM TGFCAB;

-- Weight to discount by value obtained in a lab result table.
CREATE TABLE TGARDC (
  CODTDC INTEGER NOT NULL,
  VLROBTIDO FLOAT NOT NULL,
  DESCONTAR FLOAT DEFAULT 0,
  PRIMARY KEY (CODTDC, VLROBTIDO)
);

-- Course value per nature.
CREATE TABLE TCACPI (
  NUCURSO INTEGER NOT NULL,
  CODNAT INTEGER NOT NULL,
  PRECOTOTAL FLOAT DEFAULT 0,
  PRIMARY KEY (NUCURSO, CODNAT)
);

-- Progressive discounts per note item, step by step (ORDEM).
CREATE TABLE TGFNDP (
  NUNOTA INTEGER NOT NULL,
  SEQUENCIA INTEGER NOT NULL,
  CODTIPDESC INTEGER NOT NULL,
  ORDEM INTEGER NOT NULL,
  VLRDESC FLOAT DEFAULT 0,
  PERCDESC FLOAT DEFAULT 0,
  BASEDESC FLOAT DEFAULT 0,
  PRIMARY KEY (NUNOTA, SEQUENCIA, CODTIPDESC, ORDEM)
);

-- Keys of a credit configuration and their kind ("C" calculated, "L" text,
-- "S"/"V" values).
CREATE TABLE TGCINF (
  CODCRED INTEGER NOT NULL,
  CHAVE VARCHAR(20) NOT NULL,
  TIPO VARCHAR(10),
  FORMULA VARCHAR(4000),
  PRIMARY KEY (CODCRED, CHAVE)
);

-- Values of the keys calculated for a partner on a date.
CREATE TABLE TGCCAL (
  CODCRED INTEGER NOT NULL,
  CODPARC INTEGER NOT NULL,
  CHAVE VARCHAR(20) NOT NULL,
  DTCALC DATE NOT NULL,
  VALOR FLOAT DEFAULT 0,
  FORMULA VARCHAR(4000),
  CODUSU SMALLINT,
  DIGITADO CHAR(1) DEFAULT 'N',
  PRIMARY KEY (CODCRED, CODPARC, CHAVE, DTCALC)
);
