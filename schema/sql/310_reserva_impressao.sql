-- Print numbers held by saved-page prints in progress: a print claims its
-- number here before it starts, so that two prints never write rows of the
-- same number, and lets it go when it ends.
CREATE TABLE DVRESERVAIMP (
  NUIMP INTEGER NOT NULL,
  PRIMARY KEY (NUIMP)
);
