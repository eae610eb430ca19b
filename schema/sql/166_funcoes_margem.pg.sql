-- Functions the margin expressions call (SQLite registers the same rules in
-- its dialect).
-- TVL_DEVOLUCAO(TIPMOV): -1 for a return ("D"), else 1, so that a value
-- times it counts returns negatively.
CREATE OR REPLACE FUNCTION TVL_DEVOLUCAO(P_TIPMOV TEXT) RETURNS INTEGER AS $$ SELECT CASE WHEN P_TIPMOV = 'D' THEN -1 ELSE 1 END $$ LANGUAGE SQL IMMUTABLE;
-- TVL_getVlrREA(NUNOTA, SEQUENCIA, CODPROD, CODCFO, TEMREAICMS, item value,
-- managerial ICMS): the ICMS amount of the item that counts as a cost. We
-- keep no REA credit of our own, so the managerial ICMS the expression
-- computed is the amount that counts, whatever the company's REA flag.
CREATE OR REPLACE FUNCTION TVL_getVlrREA(P_NUNOTA INTEGER, P_SEQUENCIA INTEGER, P_CODPROD INTEGER, P_CODCFO INTEGER, P_TEMREAICMS TEXT, P_VLRITEM DOUBLE PRECISION, P_ICMSGERENCIAL DOUBLE PRECISION) RETURNS DOUBLE PRECISION AS $$ SELECT P_ICMSGERENCIAL $$ LANGUAGE SQL IMMUTABLE;
