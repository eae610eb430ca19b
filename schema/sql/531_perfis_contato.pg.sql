-- A contact may carry the same profile as its partner: the profile rows are
-- keyed by partner, profile and contact.
ALTER TABLE TGFPPA ALTER COLUMN CODCONTATO SET NOT NULL;
ALTER TABLE TGFPPA DROP CONSTRAINT tgfppa_pkey;
ALTER TABLE TGFPPA ADD PRIMARY KEY (CODPARC, CODTIPPARC, CODCONTATO);
