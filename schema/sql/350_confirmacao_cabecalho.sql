-- Grain negotiations of the return note a grain sale generates: the
-- negotiation of a contract, the transfer numbers that group the notes of
-- one movement, and the negotiated quantity of each item of a note
-- registered under a negotiation.
CREATE TABLE TGANGR (
  CODNGR INTEGER NOT NULL,
  NUMCONTRATO INTEGER,
  CODPARC INTEGER,
  DTNEG DATE,
  PRIMARY KEY (CODNGR)
);
CREATE TABLE TGATRI (
  NUTRANSF INTEGER NOT NULL,
  DHTRANSF TIMESTAMP,
  PRIMARY KEY (NUTRANSF)
);
