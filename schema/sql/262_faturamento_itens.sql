-- Delivery forecasts copied from an order item keep who copied them and when.
ALTER TABLE TGFDTP ADD COLUMN CODUSU INTEGER;
ALTER TABLE TGFDTP ADD COLUMN DTALTER TIMESTAMP;
