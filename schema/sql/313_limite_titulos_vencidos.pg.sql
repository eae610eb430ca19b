-- The partner's maximum of overdue titles is empty (no limit) unless a user
-- sets one; rows already holding 0 stay as they are.
ALTER TABLE TGFPAR ALTER COLUMN QTDMAXTITVENCIDOS DROP DEFAULT;
