-- The name of a report definition is unique within its family and company:
-- a copy under a name already used is refused by the database.
CREATE UNIQUE INDEX TSIIMP_NOME ON TSIIMP (TIPO, CODEMP, NOME);
