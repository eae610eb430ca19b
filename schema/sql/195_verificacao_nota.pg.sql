-- Two flags of the commercial checks hold a letter, not a number: whether a
-- product's cubic metres count against the company's daily capacity
-- (VALCAPM3 'S') and whether a partner allows bonus discounts (DESCBONIF
-- 'S', 'P', 'J', ...).
ALTER TABLE TGFPRO ALTER COLUMN VALCAPM3 TYPE CHAR(1) USING NULL;
ALTER TABLE TGFPAR ALTER COLUMN DESCBONIF TYPE CHAR(1) USING NULL;
