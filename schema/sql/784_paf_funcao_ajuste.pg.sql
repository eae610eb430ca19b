-- GET_INDICE_AJUSTE_NOTA(NUNOTA): the factor the reduced-rate summary of a
-- Z reduction multiplies each sum by. No adjustment is kept here: every
-- note counts whole (SQLite registers the same function in its dialect).
CREATE OR REPLACE FUNCTION GET_INDICE_AJUSTE_NOTA(P_NUNOTA INTEGER) RETURNS INTEGER AS $$ SELECT 1 $$ LANGUAGE SQL IMMUTABLE;
