-- One exchange link per exchange order: the header link of a note (both
-- sequences 0) is unique per note, so that a second link of the same
-- exchange order is refused by the key whatever the road that writes it.
CREATE UNIQUE INDEX TGFVAR_LIGACAO_TROCA ON TGFVAR (NUNOTA) WHERE SEQUENCIA = 0 AND SEQUENCIAORIG = 0;
