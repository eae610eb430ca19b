-- Interest and discount distribution of a note: the reduced ICMS rate of an
-- item (the rate over the full base once the base reduction is applied), by
-- which a fiscal coupon's discount is spread.
ALTER TABLE TGFITE ADD COLUMN ALIQICMSRED FLOAT;
