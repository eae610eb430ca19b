-- Notes, operation types and note links as far as the code lists read them:
-- whether a note is an electronic invoice, the movement type of an
-- operation, the model note of a parameter and the kit lines of a note.

-- Operation types (TOPs), one row per version (DHALTER); a note names the
-- version it was made with (TGFCAB.DHTIPOPER). NFE: "N", "C" or "A" the
-- operation emits an NF-e, "T" it records a third party's NF-e. NFSE: "N"
-- the operation emits an NFS-e. TIPOIMPKIT: how kits print ("K" kit lines,
-- "C" components, "T" both, "P" or empty the general setting).
CREATE TABLE TGFTOP (
  CODTIPOPER SMALLINT NOT NULL,
  DHALTER TIMESTAMP NOT NULL,
  TIPMOV CHAR(1) NOT NULL,
  NFE CHAR(1),
  NFSE CHAR(1),
  TIPOIMPKIT CHAR(1),
  PRIMARY KEY (CODTIPOPER, DHALTER)
);

-- Note and order headers. CODMODDOCNOTA is the fiscal document model (55
-- NF-e, 57 transport document), null when not given.
CREATE TABLE TGFCAB (
  NUNOTA INTEGER NOT NULL,
  CODEMP SMALLINT NOT NULL,
  CODTIPOPER SMALLINT NOT NULL,
  DHTIPOPER TIMESTAMP NOT NULL,
  CODMODDOCNOTA INTEGER,
  PRIMARY KEY (NUNOTA)
);

-- Links between note items: the item (NUNOTA, SEQUENCIA) comes from the
-- item (NUNOTAORIG, SEQUENCIAORIG). Inside one note, an item named as the
-- origin of others is a kit and the others are its components.
CREATE TABLE TGFVAR (
  NUNOTA INTEGER NOT NULL,
  SEQUENCIA INTEGER NOT NULL,
  NUNOTAORIG INTEGER NOT NULL,
  SEQUENCIAORIG INTEGER NOT NULL,
  PRIMARY KEY (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG)
);

CREATE INDEX TGFVAR_ORIGEM ON TGFVAR (NUNOTAORIG, SEQUENCIAORIG);
