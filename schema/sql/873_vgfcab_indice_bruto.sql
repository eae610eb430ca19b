-- The note summary gains the gross index: what the items' values are
-- multiplied by to give their share of the note's value before the
-- withheld taxes (INSS, IRRF, retained ISS and the note's taxes of kind
-- -1), the same gross value the titles of the note are raised to. A note
-- without items keeps its ordinary index.
DROP VIEW IF EXISTS VGFCAB;
CREATE VIEW VGFCAB AS
  SELECT V.NUNOTA, V.INDITENS, V.VLRITENS,
         CASE WHEN V.VLRITENS = 0 THEN V.INDITENS
              ELSE (COALESCE(CAB.VLRNOTA, 0) + COALESCE(CAB.VLRINSS, 0) + COALESCE(CAB.VLRIRF, 0)
                    + CASE WHEN CAB.ISSRETIDO = 'S' THEN COALESCE(CAB.VLRISS, 0) ELSE 0 END
                    + COALESCE((SELECT SUM(I.VALOR) FROM TGFIMN I WHERE I.NUNOTA = CAB.NUNOTA AND I.TIPIMP = -1), 0))
                   / V.VLRITENS END AS INDITENSBRUTO
  FROM (SELECT C.NUNOTA, 1.0 AS INDITENS,
               COALESCE((SELECT SUM(COALESCE(ITE.VLRTOT, 0) - COALESCE(ITE.VLRDESC, 0) - COALESCE(ITE.VLRREPRED, 0)
                                    + COALESCE(ITE.VLRSUBST, 0) + COALESCE(ITE.VLRIPI, 0))
                         FROM TGFITE ITE WHERE ITE.NUNOTA = C.NUNOTA AND ITE.SEQUENCIA > 0), 0) AS VLRITENS
        FROM TGFCAB C) V, TGFCAB CAB
  WHERE CAB.NUNOTA = V.NUNOTA;
