-- The numbers of the NF-e lots that the selection hub claims.
CREATE SEQUENCE IF NOT EXISTS seq_tgflnf;
