-- The item's ST base before the reduction of the ST base.
ALTER TABLE TGFITE ADD COLUMN BASESUBSTSEMRED FLOAT;
-- A partner's discount enters the ST base unless it says "N"; the partner's
-- own price table of the ST base.
ALTER TABLE TGFPAR ADD COLUMN DESCSTIVA CHAR(1);
ALTER TABLE TGFPAR ADD COLUMN CODTABST INTEGER;
-- The note's ST base before the reduction of the ST base.
ALTER TABLE TGFCAB ADD COLUMN BASESUBSTSEMRED FLOAT;
