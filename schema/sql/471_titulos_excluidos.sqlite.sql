-- Every deleted title leaves its row in TGFFIN_EXC with the user and moment
-- (a trigger of the data model itself, named apart from the ERP triggers
-- that the trigger identification compares).
CREATE TRIGGER DV_TGFFIN_EXCLUSAO AFTER DELETE ON TGFFIN FOR EACH ROW BEGIN INSERT INTO TGFFIN_EXC (NUFIN, NUNOTA, CODPARC, DTVENC, VLRDESDOB, CODUSU, DHEXCLUSAO) VALUES (OLD.NUFIN, OLD.NUNOTA, OLD.CODPARC, OLD.DTVENC, OLD.VLRDESDOB, CODUSULOGADO(), DATETIME('now', 'localtime')); END;
