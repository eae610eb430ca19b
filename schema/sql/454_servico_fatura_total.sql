-- A service product invoiced whole ("S"): its cut is kept when the order's
-- other pending items are cut for a services-total invoicing.
ALTER TABLE TGFPRO ADD COLUMN FATTOTAL CHAR(1) DEFAULT 'N';
