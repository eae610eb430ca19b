-- Financing through a finance company: the coefficients of its tables per
-- grace period and instalment count.
CREATE TABLE TGFICF (
  CODTCF INTEGER NOT NULL,
  CARENCIA INTEGER NOT NULL,
  QTDPARCELAS INTEGER NOT NULL,
  COEFICIENTE DECIMAL(15,6) NOT NULL,
  PRIMARY KEY (CODTCF, CARENCIA, QTDPARCELAS)
);
