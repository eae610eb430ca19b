-- The notes weighed together on one truck share the weighing number: a
-- weighing row is one note's row of a weighing.
ALTER TABLE TGAPCA DROP CONSTRAINT IF EXISTS TGAPCA_PKEY;
ALTER TABLE TGAPCA ADD PRIMARY KEY (NUPESAGEM, NUNOTA);
