-- The title types whose card sales must name the card administrator before
-- the printers' coupons are reported.
ALTER TABLE TGFTIT ADD COLUMN IF NOT EXISTS FASTUSA CHAR(1) DEFAULT 'N';
