-- A TOP whose additional note model may be printed by any user, without the
-- special right or a stock manager's authorisation.
ALTER TABLE TGFTOP ADD COLUMN IMPNAOCONF CHAR(1) DEFAULT 'N';
