-- DESCPROM of a negotiation-type version holds a letter (N, D, O, M, L,
-- S ...): the column is declared as one character, so that a letter is not
-- read back as a number. Only the stored definition changes (the stored
-- rows keep their values), and the definitions are read again.
PRAGMA writable_schema = ON;
UPDATE sqlite_master SET sql = replace(sql, ' DESCPROM FLOAT', ' DESCPROM CHAR(1)')
  WHERE type = 'table' AND name = 'TGFTPV';
PRAGMA writable_schema = RESET;
