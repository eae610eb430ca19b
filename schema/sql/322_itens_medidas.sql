-- The measures of a sale item sold by volume: number of pieces, width and
-- length; the item's quantity is their product times the product's M3.
ALTER TABLE TGFITE ADD COLUMN AD_MQTDE DECIMAL(15,4) DEFAULT 0;
ALTER TABLE TGFITE ADD COLUMN AD_MLARG DECIMAL(15,4) DEFAULT 0;
ALTER TABLE TGFITE ADD COLUMN AD_MCOMP DECIMAL(15,4) DEFAULT 0;
