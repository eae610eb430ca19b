-- The partner's maximum of overdue titles is empty (no limit) unless a user
-- sets one; rows already holding 0 stay as they are. The column's default
-- is taken out of the table's stored definition (a default is not part of
-- the stored rows, so the table is not rebuilt) and the definitions are
-- read again.
PRAGMA writable_schema = ON;
UPDATE sqlite_master SET sql = replace(sql, 'QTDMAXTITVENCIDOS SMALLINT DEFAULT 0', 'QTDMAXTITVENCIDOS SMALLINT')
  WHERE type = 'table' AND name = 'TGFPAR';
PRAGMA writable_schema = RESET;
