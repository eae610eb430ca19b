-- The used and committed totals of an investment authorisation are those of
-- its open uses (the uses not handed on to another note); from now on the
-- confirmation that writes a use keeps them.
UPDATE TGMAI SET
  VLRUSADO = COALESCE((SELECT SUM(AIN.VLRUSADO) FROM TGMAIN AIN
                       WHERE AIN.NUAUTINV = TGMAI.NUAUTINV AND COALESCE(AIN.NUNOTADEST, 0) = 0), 0),
  VLRCOMPROMISSO = COALESCE((SELECT SUM(AIN.VLRCOMPROMISSO) FROM TGMAIN AIN
                             WHERE AIN.NUAUTINV = TGMAI.NUAUTINV AND COALESCE(AIN.NUNOTADEST, 0) = 0), 0);
