#include "commercial/notes/qtdVol.h"

#include <cmath>

#include "base/rotinas.h"
#include "platform/db/Connection.h"
#include "platform/db/Field.h"

namespace {
namespace qtdVol {

// The smallest whole number not below the value; quantities kept as binary
// fractions (3 written as 2.9999999999) are taken at 6 decimals first.
double Teto(double v) { return std::ceil(Arredonda(v, 6)); }

}  // namespace qtdVol
}  // namespace

TQtdVol::TQtdVol(QObject* dono, db::Connection* conexao) : db::Query(dono, conexao) {
  setObjectName(QStringLiteral("QtdVol"));
  modo_ = Database()
              .SelectValue(QStringLiteral("SELECT INTEIRO FROM TSIPAR WHERE CHAVE = 'SOMAQTDVOL' AND CODUSU = 0"))
              .toInt();
  const QString itens = QStringLiteral(
      "FROM TGFITE ITE INNER JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD "
      "WHERE ITE.NUNOTA = :NUNOTA AND ITE.USOPROD not in ('D', 'S') AND ITE.SEQUENCIA > 0 ");
  switch (modo_) {
    case 1:
      SQL = QStringList{QStringLiteral("SELECT ITE.CODPROD, PRO.CODVOL AS PROVOL, ITE.CODVOL, ITE.QTDNEG ") + itens};
      break;
    case 2:
      SQL = QStringList{QStringLiteral("SELECT PRO.CODGRUPOPROD, PRO.QTDEMB, SUM(ITE.QTDNEG) AS QTDNEG ") + itens +
                        QStringLiteral("GROUP BY PRO.CODGRUPOPROD, PRO.QTDEMB")};
      break;
    case 3:
      SQL = QStringList{QStringLiteral("SELECT PRO.CODPROD, PRO.QTDEMB, SUM(ITE.QTDNEG) AS QTDNEG ") + itens +
                        QStringLiteral("GROUP BY PRO.CODPROD, PRO.QTDEMB")};
      break;
    case 4:
      SQL = QStringList{QStringLiteral("SELECT SUM(C.QTDVOL) FROM TGFCAB C WHERE EXISTS( SELECT 1 FROM TGFVAR V "
                                       "WHERE V.NUNOTA = :NUNOTA AND V.NUNOTAORIG = C.NUNOTA )")};
      break;
    default:
      SQL = QStringList{QStringLiteral("SELECT SUM(ITE.QTDNEG) AS QTDNEG FROM TGFITE ITE WHERE ITE.NUNOTA = :NUNOTA "
                                       "AND ITE.USOPROD not in ('D', 'S') AND ITE.SEQUENCIA > 0 ")};
      break;
  }
}

double TQtdVol::Soma(qint64 nuNota) {
  Close();
  ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  Open();
  double conta = 0;
  switch (modo_) {
    case 1:
      conta = ContaPorItem();
      break;
    case 2:
    case 3:
      conta = ContaPorEmbalagem();
      break;
    default:
      conta = Eof() ? 0 : Fields(0).AsFloat();
      break;
  }
  Close();
  return Arredonda(conta, 2);
}

double TQtdVol::ContaPorItem() {
  if (!queTGFVOA) {
    queTGFVOA = new db::Query(parent() ? parent() : this, &Database());
    queTGFVOA->setObjectName(QStringLiteral("queTGFVOA"));
    // The row without lot first.
    queTGFVOA->SQL = QStringList{QStringLiteral("SELECT QUANTIDADE, DIVIDEMULTIPLICA FROM TGFVOA"),
                                 QStringLiteral("WHERE CODPROD = :CODPROD AND CODVOL = :CODVOL"),
                                 QStringLiteral("ORDER BY CONTROLE")};
  }
  double conta = 0;
  for (First(); !Eof(); Next()) {
    const double qtd = FieldByName(QStringLiteral("QTDNEG")).AsFloat();
    const QString codVol = FieldByName(QStringLiteral("CODVOL")).AsString();
    if (codVol.trimmed() == FieldByName(QStringLiteral("PROVOL")).AsString().trimmed()) {
      conta += qtdVol::Teto(qtd);
      continue;
    }
    db::Query& voa = *queTGFVOA;
    voa.Close();
    voa.ParamByName(QStringLiteral("CODPROD")).SetAsInteger(FieldByName(QStringLiteral("CODPROD")).AsInteger());
    voa.ParamByName(QStringLiteral("CODVOL")).SetAsString(codVol);
    voa.Open();
    const double quantidade = voa.Eof() ? 0 : voa.FieldByName(QStringLiteral("QUANTIDADE")).AsFloat();
    const bool multiplica =
        !voa.Eof() && voa.FieldByName(QStringLiteral("DIVIDEMULTIPLICA")).AsString().trimmed() == QLatin1String("D");
    voa.Close();
    if (multiplica)
      conta += qtdVol::Teto(quantidade * qtd);
    else if (quantidade != 0)
      conta += qtdVol::Teto(qtd / quantidade);
    else
      conta += qtdVol::Teto(qtd);  // no conversion known: the item's own quantity
  }
  return conta;
}

double TQtdVol::ContaPorEmbalagem() {
  double conta = 0;
  for (First(); !Eof(); Next()) {
    const double qtd = FieldByName(QStringLiteral("QTDNEG")).AsFloat();
    const double emb = FieldByName(QStringLiteral("QTDEMB")).AsFloat();
    conta += emb <= 0 ? qtdVol::Teto(qtd) : qtdVol::Teto(qtd / emb);
  }
  return conta;
}
