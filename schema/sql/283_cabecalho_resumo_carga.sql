-- What the note header reads when it loads a note: the note's liberation
-- text ("Dt=" followed by the liberated date number) and whether a load
-- order is bound to its route (its number then read-only in the header).
ALTER TABLE TGFLIB ADD COLUMN LIBERACOES VARCHAR(4000);
ALTER TABLE TGFORD ADD COLUMN VINCROT CHAR(1) DEFAULT 'N';
