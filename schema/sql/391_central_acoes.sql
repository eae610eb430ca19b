-- The service central's hub actions: a bank account kept for one operator
-- (0: any operator), chosen among the accounts the invoicing may use.
ALTER TABLE TSICTA ADD COLUMN CODOPEREXCL INTEGER DEFAULT 0;
