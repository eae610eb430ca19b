-- Orders invoiced when their products enter stock: "A" the entry note's
-- confirmation invoices them at once, "S" offers them to the user.
ALTER TABLE TGFTOP ADD COLUMN FATENTPROD CHAR(1) DEFAULT 'N';
