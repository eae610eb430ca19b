-- The NF-e occurrences of one note written in the same second are told
-- apart by SEQUENCIA (0, then -1, -2, ...): a repeated one is refused by
-- the key, and the writer takes the next free negative sequence.
CREATE UNIQUE INDEX TGFACT_OCORRENCIA_SEGUNDO ON TGFACT (NUNOTA, DHOCOR, HRACT, SEQUENCIA) WHERE SEQUENCIA <= 0;
