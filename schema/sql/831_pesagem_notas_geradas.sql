-- The kit and impurity notes a weighing generated, so that deleting the
-- weighing removes exactly those.
ALTER TABLE TGAPCA ADD COLUMN IF NOT EXISTS NUNOTAKIT INTEGER;
ALTER TABLE TGAPCA ADD COLUMN IF NOT EXISTS NUNOTAIMPUREZA INTEGER;
