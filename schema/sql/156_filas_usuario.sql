-- Operation types whose notes are numbered by printer (BASENUMERACAO 'I')
-- are the ones a user's printer queues are kept for.
ALTER TABLE TGFTOP ADD COLUMN BASENUMERACAO CHAR(1);
