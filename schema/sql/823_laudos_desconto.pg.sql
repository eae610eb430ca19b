-- A result's discount is a percentage: the column made for a one-letter
-- mark takes numbers (a letter it held becomes null).
ALTER TABLE TGACLR ALTER COLUMN DESCONTAR TYPE NUMERIC(15,4) USING (CASE WHEN TRIM(DESCONTAR) ~ '^[0-9]+$' THEN CAST(TRIM(DESCONTAR) AS NUMERIC) END);
