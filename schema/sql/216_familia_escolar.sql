-- The school family a boleto of a student prints: the partner as a student
-- and the student's enrolments, each naming its course, series and the
-- partners who are the responsible person, the father and the mother.
CREATE TABLE TCAALU (
  CODALU INTEGER NOT NULL PRIMARY KEY,
  CODPARC INTEGER NOT NULL
);
CREATE TABLE TCAMAT (
  NUMAT INTEGER NOT NULL PRIMARY KEY,
  CODALU INTEGER NOT NULL,
  DTMAT DATE NOT NULL,
  CODCURSO INTEGER,
  SERIE VARCHAR(20),
  CODPARCRESP INTEGER,
  CODPARCPAI INTEGER,
  CODPARCMAE INTEGER
);
