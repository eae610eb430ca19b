-- ObtemCusto(CODPROD, by company, CODEMP, by location, CODLOCAL, by control,
-- CONTROLE, DTNEG, cost type): the product's unit cost of the type (0 to 6,
-- the TGFCUS columns CUSREP ... ENTRADACOMICMS) in its latest cost row not
-- after the date's day, among the rows of the company, location and control
-- where the flags ("S") ask for them; 0 without a row or for another type.
-- SQLite registers the same rule in its dialect.
CREATE OR REPLACE FUNCTION ObtemCusto(P_CODPROD INTEGER, P_POREMP TEXT, P_CODEMP INTEGER, P_PORLOCAL TEXT,
  P_CODLOCAL INTEGER, P_PORCONTROLE TEXT, P_CONTROLE TEXT, P_DTNEG TIMESTAMP, P_TIPO INTEGER)
RETURNS DOUBLE PRECISION AS $$
  SELECT COALESCE((SELECT CASE P_TIPO WHEN 0 THEN CUS.CUSREP WHEN 1 THEN CUS.CUSGER WHEN 2 THEN CUS.CUSVARIAVEL
                      WHEN 3 THEN CUS.CUSSEMICM WHEN 4 THEN CUS.CUSMEDICM WHEN 5 THEN CUS.ENTRADASEMICMS
                      WHEN 6 THEN CUS.ENTRADACOMICMS END
                   FROM TGFCUS CUS
                   WHERE CUS.CODPROD = P_CODPROD
                     AND (COALESCE(P_POREMP, 'N') <> 'S' OR CUS.CODEMP = P_CODEMP)
                     AND (COALESCE(P_PORLOCAL, 'N') <> 'S' OR CUS.CODLOCAL = P_CODLOCAL)
                     AND (COALESCE(P_PORCONTROLE, 'N') <> 'S' OR CUS.CONTROLE = P_CONTROLE)
                     AND CAST(CUS.DTATUAL AS DATE) <= CAST(P_DTNEG AS DATE)
                   ORDER BY CUS.DTATUAL DESC LIMIT 1), 0)
$$ LANGUAGE SQL STABLE;
