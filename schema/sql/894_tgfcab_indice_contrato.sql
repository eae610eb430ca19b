-- The notes of a contract (its deposits, withdrawals and the storage and
-- loss notes billed on it) are found by the contract number: without this
-- index every contract's lookup reads every note.
CREATE INDEX IF NOT EXISTS TGFCAB_NUMCONTRATO ON TGFCAB (NUMCONTRATO);
