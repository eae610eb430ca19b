-- The suggested purchase quantity of an order item (a column of the
-- installation's own), shown by the pending-orders check when configured.
ALTER TABLE TGFITE ADD COLUMN AD_QTDSUGCOM FLOAT;
