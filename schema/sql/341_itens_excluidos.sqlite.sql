-- Every deleted note item leaves its row in TGFITE_EXC with the user and
-- moment (a trigger of the data model itself, named apart from the ERP
-- triggers that the trigger identification compares). A sequence deleted
-- again (an item stored anew under it) keeps its latest deletion.
CREATE TRIGGER DV_TGFITE_EXCLUSAO AFTER DELETE ON TGFITE FOR EACH ROW BEGIN INSERT OR REPLACE INTO TGFITE_EXC (NUNOTA, SEQUENCIA, CODPROD, USOPROD, QTDNEG, VLRUNIT, VLRTOT, CODVOL, CODCFO, CODTRIB, CODUSU, DTALTER) VALUES (OLD.NUNOTA, OLD.SEQUENCIA, OLD.CODPROD, OLD.USOPROD, OLD.QTDNEG, OLD.VLRUNIT, OLD.VLRTOT, OLD.CODVOL, OLD.CODCFO, OLD.CODTRIB, CODUSULOGADO(), DATETIME('now', 'localtime')); END;
