-- The price query's redelivery figures: a load order is open while its
-- situation is 'A' and it has not left.
ALTER TABLE TGFORD ADD COLUMN SITUACAO CHAR(1);
ALTER TABLE TGFORD ADD COLUMN HORASAIDA TIMESTAMP;
