-- The SMTP password is stored encrypted (nonce, ciphertext and tag in
-- base64 behind a prefix): longer than the scrambled form of 32 characters.
ALTER TABLE TSIUSU ALTER COLUMN SENHASMTP TYPE VARCHAR(128);
