-- The orientation of a definition takes up to 15 characters.
ALTER TABLE TSIIMP ALTER COLUMN ORIENTACAO TYPE VARCHAR(15);
