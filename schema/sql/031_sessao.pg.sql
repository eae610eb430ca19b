-- Values of the database session that SQL reads: DV_SESSAO(name) gives the
-- value the program set for this connection, CODUSULOGADO() the user code.
CREATE OR REPLACE FUNCTION DV_SESSAO(NOME TEXT) RETURNS TEXT AS $$ SELECT NULLIF(current_setting('datavarro.' || lower(NOME), true), '') $$ LANGUAGE SQL STABLE;
CREATE OR REPLACE FUNCTION CODUSULOGADO() RETURNS INTEGER AS $$ SELECT COALESCE(CAST(DV_SESSAO('CODUSU') AS INTEGER), 0) $$ LANGUAGE SQL STABLE;
