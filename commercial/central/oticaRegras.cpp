#include "commercial/central/oticaRegras.h"

#include "base/conversoes.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"

namespace otica {

namespace {
namespace oticaRegras {

num::Decimal Ou0(const Valor& v) { return v.value_or(num::Decimal()); }
num::Decimal Dec(const char* t) { return *num::Decimal::DeTexto(QString::fromLatin1(t)); }

}  // namespace oticaRegras
}  // namespace

using namespace oticaRegras;

TGrau Transpoe(const TGrau& g) {
  if (!g.Esferico || !g.Cilindrico || !g.Eixo || !(num::Decimal() < *g.Cilindrico)) return g;
  TGrau t;
  t.Esferico = *g.Esferico + *g.Cilindrico;
  t.Cilindrico = -*g.Cilindrico;
  const num::Decimal noventa = num::Decimal::Inteiro(90);
  t.Eixo = noventa <= *g.Eixo ? *g.Eixo - noventa : *g.Eixo + noventa;
  return t;
}

num::Decimal BaseCalculada(const Valor& esferico, const Valor& cilindrico) {
  const num::Decimal x = esferico ? *esferico : Ou0(cilindrico);
  bool faixa = false;
  if (esferico) {
    const num::Decimal s = *esferico;
    faixa = (num::Decimal::Inteiro(1) <= s && s <= num::Decimal::Inteiro(4)) ||
            (num::Decimal::Inteiro(-2) <= s && s <= num::Decimal::Inteiro(-1));
  }
  const num::Decimal k = faixa ? Dec("3.5") : num::Decimal::Inteiro(5);
  return (x / num::Decimal::Inteiro(2) + k).Arredonda(2);
}

num::Decimal Diametro(const Valor& diametro, const Valor& aro, const Valor& ponte, const Valor& dnpOD,
                      const Valor& dnpOE, const Valor& diagMaior, const Valor& margem) {
  if (diametro) return *diametro;
  return Ou0(diagMaior) + (Ou0(aro) + Ou0(ponte) - Ou0(dnpOD) - Ou0(dnpOE)) + Ou0(margem);
}

QString NomeGrupoLente(const QString& grupo) {
  if (grupo == QLatin1String("B")) return QStringLiteral("Lente Pronta Monofocal");
  if (grupo == QLatin1String("C")) return QStringLiteral("Lente Pronta Bi/Multifocal");
  if (grupo == QLatin1String("D")) return QStringLiteral("Visão Simples");
  return QStringLiteral("Bloco");
}

bool AdicaoConsistente(const QString& grupo, const Valor& esfLonge, const Valor& esfPerto, const Valor& adicao) {
  const bool ambos = esfLonge && esfPerto;
  if (adicao && !ambos) return false;
  if (grupo == QLatin1String("B")) return true;
  if ((esfLonge || esfPerto) && !adicao) return false;
  if (ambos && adicao && !(*adicao == *esfPerto - *esfLonge)) return false;
  return true;
}

QString MensagemAdicao(const QString& grupo, const QString& olho) {
  return NomeGrupoLente(grupo) + QStringLiteral(". Os valores Adição e Esférico, referentes ao Olho ") + olho +
         QStringLiteral(", estão inconsistentes!");
}

QString Olhos(bool baseOD, bool baseOE) {
  if (!baseOD && !baseOE) throw Exception(QString::fromUtf8(kMensagemBase));
  if (baseOD && baseOE) return QStringLiteral("A");
  return baseOD ? QStringLiteral("D") : QStringLiteral("E");
}

std::optional<TBaseEncontrada> ProcuraBase(db::Connection& c, const QString& marca, num::Decimal base,
                                           const Valor& esferico, const Valor& cilindrico, bool manual) {
  QString sql = QStringLiteral(
      "SELECT BAS.CODLIMITE, LEN.CODPROD, BAS.BASE FROM TOTBAS BAS"
      " JOIN TOTLEN LEN ON LEN.CODLIMITE = BAS.CODLIMITE"
      " JOIN TGFPRO PRO ON PRO.CODPROD = LEN.CODPROD"
      " WHERE PRO.COMPLDESC = :MARCA AND BAS.BASE >= :BASE");
  conv::Binds b{{QStringLiteral("MARCA"), conv::Txt(marca)}, {QStringLiteral("BASE"), conv::Num(base.Valor())}};
  if (!manual) {
    sql += QStringLiteral(" AND BAS.CILINICIO <= :CIL1 AND :CIL2 <= BAS.CILFIM AND BAS.ESFINICIO <= :ESF1"
                          " AND :ESF2 <= BAS.ESFFIM");
    const double cil = Ou0(cilindrico).Valor(), esf = Ou0(esferico).Valor();
    b << qMakePair(QStringLiteral("CIL1"), conv::Num(cil)) << qMakePair(QStringLiteral("CIL2"), conv::Num(cil))
      << qMakePair(QStringLiteral("ESF1"), conv::Num(esf)) << qMakePair(QStringLiteral("ESF2"), conv::Num(esf));
  }
  const auto linhas = conv::Linhas(c, sql + QStringLiteral(" ORDER BY BAS.BASE, LEN.CODPROD"), b);
  if (linhas.isEmpty()) return std::nullopt;
  TBaseEncontrada r;
  r.CodLimite = conv::Inteiro(linhas.first(), "CODLIMITE");
  r.CodProd = conv::Inteiro(linhas.first(), "CODPROD");
  r.Base = num::Decimal::De(conv::Numero(linhas.first(), "BASE")).Arredonda(4);
  return r;
}

QString SufixoOlho(QChar olho) { return olho == QLatin1Char('D') ? QStringLiteral("OD") : QStringLiteral("OE"); }
QString ColunaMarca(QChar olho) {
  return olho == QLatin1Char('D') ? QStringLiteral("MARCA") : QStringLiteral("OEMARCA");
}

}  // namespace otica
