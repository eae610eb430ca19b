-- The negotiated quantity of each item of a note registered under a grain
-- negotiation (the return note of a grain sale writes one row per item).
-- Numbered after the file that creates TGANGI.
ALTER TABLE TGANGI ADD COLUMN TIPMOV CHAR(1);
ALTER TABLE TGANGI ADD COLUMN SEQITE INTEGER DEFAULT 0;
ALTER TABLE TGANGI ADD COLUMN STATUS CHAR(1);
ALTER TABLE TGANGI ADD COLUMN NEGOCIADO FLOAT DEFAULT 0;
