-- Change log of the database's objects (triggers above all), one row per
-- change, with the object's source as it was before it. The database's own
-- DDL audit trigger, installed by the database's administrators, writes the
-- rows; the program only reads them.
CREATE TABLE AUDIT_DDL_TRG (
  LOG_ID INTEGER NOT NULL,
  DTALTER TIMESTAMP,
  USER_OS VARCHAR(255),
  USER_CURRENT VARCHAR(255),
  TERMINAL VARCHAR(255),
  USER_DB VARCHAR(30),
  APLICATIVO VARCHAR(50),
  TIPO_OBJETO VARCHAR(30),
  NAME_OBJETO VARCHAR(30),
  EVENTO VARCHAR(30),
  BEFORE_TRG_BODY TEXT,
  BEFORE_TRG_STATUS VARCHAR(100),
  PRIMARY KEY (LOG_ID)
);
