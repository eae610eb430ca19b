-- Credit limits of a partner per group of title types: TGFTIT.GRUPOLIMCRED
-- puts a title type into a credit group, TGFLCP holds the partner's limit
-- in each group.
CREATE TABLE TGFLCP (
  CODPARC INTEGER NOT NULL,
  GRUPOLIMCRED INTEGER NOT NULL,
  LIMCRED FLOAT DEFAULT 0 NOT NULL,
  PRIMARY KEY (CODPARC, GRUPOLIMCRED)
);
