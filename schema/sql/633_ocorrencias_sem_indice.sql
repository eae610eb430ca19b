-- Follow-up entries typed on a note may share a second and a sequence (the
-- table keys its rows by NUACT); the NF-e occurrence writer finds the free
-- sequence of a second itself, so the unique index on those columns goes.
DROP INDEX IF EXISTS TGFACT_OCORRENCIA_SEGUNDO;
