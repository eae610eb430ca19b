-- Requests for the signed XML of notes stored without it: the NFe element
-- and the situation query of each key, read by the NF-e server side.
CREATE TABLE TGELNF (
  CHAVENFE VARCHAR(44) NOT NULL PRIMARY KEY,
  XMLENVIO TEXT,
  XMLENVCONSULTA TEXT,
  UF VARCHAR(2),
  CNPJ VARCHAR(14)
);
