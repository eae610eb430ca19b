-- TVL_GETTIMEZONE(): the offset of the database's local time from UTC as
-- "-03:00", which the NF-e event times carry (SQLite registers the same
-- routine in its dialect).
CREATE OR REPLACE FUNCTION TVL_GETTIMEZONE() RETURNS TEXT AS $$ SELECT TO_CHAR(CURRENT_TIMESTAMP, 'TZH:TZM') $$ LANGUAGE SQL STABLE;
