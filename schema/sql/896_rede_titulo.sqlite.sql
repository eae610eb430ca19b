-- The card network of a title type is a name ("REDECARD", "VISANET", "DIAL"),
-- not a flag: the column's declared width, which the import checks, becomes
-- that of the PostgreSQL schema. Only the stored definition changes (SQLite
-- already keeps any text in the column), and the definitions are read again.
PRAGMA writable_schema = ON;
UPDATE sqlite_master SET sql = replace(sql, ' FISCAL CHAR(1) DEFAULT ''N''', ' FISCAL VARCHAR(20) DEFAULT ''''')
  WHERE type = 'table' AND name = 'TGFTIT';
PRAGMA writable_schema = RESET;
