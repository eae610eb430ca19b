-- The SMTP password is stored encrypted (nonce, ciphertext and tag in
-- base64 behind a prefix): longer than the scrambled form of 32 characters.
-- The declared length is changed in the table's stored definition (SQLite
-- keeps any text whatever the length, so the table is not rebuilt) and the
-- definitions are read again.
PRAGMA writable_schema = ON;
UPDATE sqlite_master SET sql = replace(sql, 'SENHASMTP VARCHAR(32)', 'SENHASMTP VARCHAR(128)')
  WHERE type = 'table' AND name = 'TSIUSU';
PRAGMA writable_schema = RESET;
