-- Production samples of a purchase item (STATUS "P" while pending): an
-- item whose samples are no longer pending cannot be deleted.
ALTER TABLE TGFRAM ADD COLUMN NUNOTA INTEGER;
ALTER TABLE TGFRAM ADD COLUMN SEQUENCIA INTEGER;
ALTER TABLE TGFRAM ADD COLUMN STATUS CHAR(1);

-- Lot attribute definitions: their order, the size of a text and the
-- choices of a list attribute (one per line).
ALTER TABLE TCIEST ADD COLUMN ORDEM INTEGER;
ALTER TABLE TCIEST ADD COLUMN TAMANHO INTEGER;
ALTER TABLE TCIEST ADD COLUMN LISTA VARCHAR(4000);

-- The partner whose note first gave a lot attribute its value.
ALTER TABLE TGFLOT ADD COLUMN FORNECEDOR INTEGER;
