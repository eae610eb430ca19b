-- The exchange percentage of a seller per month (DTNEGMES, the month's
-- first day): the returns of the month against its sales.
CREATE VIEW VGFTROCA AS
SELECT CAB.CODVEND,
       date(CAB.DTNEG, 'start of month') AS DTNEGMES,
       CASE WHEN SUM(CASE WHEN CAB.TIPMOV = 'V' THEN CAB.VLRNOTA ELSE 0 END) = 0 THEN 0
            ELSE SUM(CASE WHEN CAB.TIPMOV = 'D' THEN CAB.VLRNOTA ELSE 0 END) * 100.0
                 / SUM(CASE WHEN CAB.TIPMOV = 'V' THEN CAB.VLRNOTA ELSE 0 END) END AS PERCTROCA
FROM TGFCAB CAB
WHERE CAB.STATUSNOTA = 'L'
GROUP BY CAB.CODVEND, date(CAB.DTNEG, 'start of month');
