-- A bank account's remittance account: the company-visibility rules of the
-- logged user on bank accounts also test it, so every list of accounts needs
-- the column to take those rules.
ALTER TABLE TSICTA ADD COLUMN CODCTABCOINTREM INTEGER;
