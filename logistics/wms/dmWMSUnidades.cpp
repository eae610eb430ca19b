// Units and quantities: conversions between a product's alternative units
// and its standard unit, the ordered unit list the planners break
// quantities with, and the product values the warehouse reads.
#include "logistics/wms/dmWMSUnidades.h"

#include <algorithm>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "logistics/wms/dmWMSArmazem.h"

namespace dmWMSUnidades {

num::Decimal Um() { return num::Decimal::Inteiro(1); }

// The whole part of a non-negative decimal (exact).
qint64 Inteiros(num::Decimal v) { return v.Trunca(0).EmUnidades(0); }

}  // namespace dmWMSUnidades

// Loads the product row on first use and keeps it in produtos_, so later calls for the same code
// run no query and don't see later changes to TGFPRO. An unknown product leaves an entry with lido
// still false, and the caller gets that unfilled entry rather than an error.
const TUnidadesWMS::Produto& TUnidadesWMS::LinhaProduto(int codProd) {
  Produto& p = produtos_[codProd];
  if (p.lido) return p;
  const QVariantMap l = conv::Linha(
      C(),
      QStringLiteral("SELECT CODVOL, DECQTD, M3, PESOBRUTO, LASTRO, CAMADAS, CODGRUPOPROD, TIPCONTEST, TIPCONTESTWMS, "
                     "DESCRPROD FROM TGFPRO WHERE CODPROD = :CODPROD"),
      {{QStringLiteral("CODPROD"), conv::Int(codProd)}});
  if (l.isEmpty()) return p;  // asked again next time
  p.lido = true;
  p.codVol = conv::Texto(l, "CODVOL");
  p.decQtd = static_cast<int>(conv::Inteiro(l, "DECQTD"));
  p.m3 = conv::Quantia(l.value(QStringLiteral("M3")));
  p.peso = conv::Quantia(l.value(QStringLiteral("PESOBRUTO")));
  p.lastro = static_cast<int>(conv::Inteiro(l, "LASTRO"));
  p.camadas = static_cast<int>(conv::Inteiro(l, "CAMADAS"));
  p.codGrupo = static_cast<int>(conv::Inteiro(l, "CODGRUPOPROD"));
  p.tipContEst = conv::Texto(l, "TIPCONTEST");
  // A blank TIPCONTEST counts as "N", while tipContEstWMS keeps a blank as it was read, so code
  // using the latter must handle an empty text.
  if (p.tipContEst.isEmpty()) p.tipContEst = QStringLiteral("N");
  p.tipContEstWMS = conv::Texto(l, "TIPCONTESTWMS");
  p.descr = conv::Texto(l, "DESCRPROD");
  return p;
}

// LinhaProduto is called for its effect of filling produtos_; the value is then read from there.
// The same pattern serves the three getters below. An unknown product gives an empty unit.
QString TUnidadesWMS::CodVolPadrao(int codProd) {
  LinhaProduto(codProd);
  return produtos_.value(codProd).codVol;
}
int TUnidadesWMS::DecQtd(int codProd) {
  LinhaProduto(codProd);
  return produtos_.value(codProd).decQtd;
}
num::Decimal TUnidadesWMS::M3Produto(int codProd) {
  LinhaProduto(codProd);
  return produtos_.value(codProd).m3;
}
num::Decimal TUnidadesWMS::PesoBrutoProduto(int codProd) {
  LinhaProduto(codProd);
  return produtos_.value(codProd).peso;
}

// Opens one alternative unit into volAlt_, which holds a single row: the next call with another
// product or unit replaces it, so callers must use its fields before opening another. A repeated
// pair, found or not, is answered without a query.
bool TUnidadesWMS::AbreVolumeAlternativo(int codProd, const QString& codVol) {
  if (codProd == volAltProd_ && codVol == volAltVol_) return volAlt_.existe;
  volAltProd_ = codProd;
  volAltVol_ = codVol;
  volAlt_ = VolAlt();
  // QUANTIDADE > 0 in the filter is what lets the conversions divide by volAlt_.quantidade without
  // checking for zero.
  const QVariantMap l = conv::Linha(C(),
                                    QStringLiteral("SELECT DIVIDEMULTIPLICA, QUANTIDADE, CODBARRA, LASTRO, CAMADAS "
                                                   "FROM TGFVOA WHERE CODPROD = :CODPROD AND CODVOL = :CODVOL AND "
                                                   "ATIVO = 'S' AND QUANTIDADE > 0 AND CONTROLE = ' '"),
                                    {{QStringLiteral("CODPROD"), conv::Int(codProd)},
                                     {QStringLiteral("CODVOL"), conv::Txt(codVol)}});
  if (l.isEmpty()) return false;
  volAlt_.existe = true;
  volAlt_.divideMultiplica = conv::Texto(l, "DIVIDEMULTIPLICA");
  volAlt_.quantidade = conv::Quantia(l.value(QStringLiteral("QUANTIDADE")));
  volAlt_.codBarra = conv::Texto(l, "CODBARRA");
  volAlt_.lastro = static_cast<int>(conv::Inteiro(l, "LASTRO"));
  volAlt_.camadas = static_cast<int>(conv::Inteiro(l, "CAMADAS"));
  return true;
}

// With "D" the quantity is divided, otherwise multiplied: 3 of a unit of 12 give 36, and 10 of a
// "D" unit of 4 give 2.5. The result is rounded to the product's DECQTD. A unit without an active
// row, or with factor 1, returns qtd unchanged and unrounded.
num::Decimal TUnidadesWMS::ConverteParaVolPadrao(int codProd, const QString& codVol, num::Decimal qtd) {
  if (!AbreVolumeAlternativo(codProd, codVol) || volAlt_.quantidade == dmWMSUnidades::Um()) return qtd;
  const num::Decimal r =
      volAlt_.divideMultiplica == QLatin1String("D") ? qtd / volAlt_.quantidade : qtd * volAlt_.quantidade;
  return r.Arredonda(DecQtd(codProd));
}

// The inverse operation: 30 standard units become 2.5 of a unit of 12. Because each direction
// rounds to its own number of decimals, converting there and back need not return the starting
// quantity.
num::Decimal TUnidadesWMS::ConverteDeVolPadrao(int codProd, const QString& codVol, num::Decimal qtd) {
  if (!AbreVolumeAlternativo(codProd, codVol) || volAlt_.quantidade == dmWMSUnidades::Um()) return qtd;
  const num::Decimal r =
      volAlt_.divideMultiplica == QLatin1String("D") ? qtd * volAlt_.quantidade : qtd / volAlt_.quantidade;
  return r.Arredonda(DecimaisUnidadeAlternativa);
}

// Goes through the standard unit: 2 of a unit of 12 become 24, then 4 of a unit of 6. The
// intermediate value already carries the DECQTD rounding when the source is an alternative unit.
num::Decimal TUnidadesWMS::ConverteVolume(int codProd, const QString& de, num::Decimal qtd, const QString& para) {
  const num::Decimal padrao = de == CodVolPadrao(codProd) ? qtd : ConverteParaVolPadrao(codProd, de, qtd);
  return ConverteDeVolPadrao(codProd, para, padrao);
}

// Gives the number of whole target units needed to hold the quantity: 30 standard units need 3 of
// a unit of 12, and 24 need exactly 2.
num::Decimal TUnidadesWMS::ConverteVolumeInteiro(int codProd, const QString& de, num::Decimal qtd,
                                                 const QString& para) {
  const num::Decimal padrao = de == CodVolPadrao(codProd) ? qtd : ConverteParaVolPadrao(codProd, de, qtd);
  num::Decimal r = padrao;
  // The division is done here instead of through ConverteDeVolPadrao, whose rounding could drop a
  // tiny fraction that must still count as one more unit. Without a usable alternative row the
  // standard quantity itself is rounded up.
  if (AbreVolumeAlternativo(codProd, para) && volAlt_.quantidade != dmWMSUnidades::Um())
    r = volAlt_.divideMultiplica == QLatin1String("D") ? padrao * volAlt_.quantidade : padrao / volAlt_.quantidade;
  const num::Decimal inteiro = r.Trunca(0);
  return inteiro == r ? inteiro : inteiro + dmWMSUnidades::Um();
}

// Builds the unit list in the order QuebraEmUnidades consumes it. With MeliQuortes on, the
// standard unit is the sole candidate.
QList<TUnidadeProduto> TUnidadesWMS::CarregaUnidadesProduto(int codProd, bool restringe, int codEnd, int codEmp) {
  const QString padrao = CodVolPadrao(codProd);
  QList<TUnidadeProduto> lista;
  if (!par_.MeliQuortes) {
    for (const QVariantMap& l :
         conv::Linhas(C(), sql_.Texto(QStringLiteral("queUnAlt")),
                      {{QStringLiteral("UNPRIOR"), conv::Txt(par_.UnPriorSep)},
                       {QStringLiteral("CODPROD"), conv::Int(codProd)},
                       {QStringLiteral("CODVOLPAD"), conv::Txt(padrao)}})) {
      TUnidadeProduto u;
      u.CodVol = conv::Texto(l, "CODVOL");
      u.DivideMultiplica = conv::Texto(l, "DIVIDEMULTIPLICA");
      u.Quantidade = conv::Quantia(l.value(QStringLiteral("QUANTIDADE")));
      // Fator is how many of this unit make one standard unit, so bigger units have smaller
      // factors: a unit of 12 gives 1/12, a "D" unit of 4 gives 4.
      u.Fator = u.DivideMultiplica == QLatin1String("D") ? u.Quantidade : dmWMSUnidades::Um() / u.Quantidade;
      u.Prioridade = QStringLiteral("0");
      u.Priorizar = conv::Texto(l, "PRIORIZAR");
      lista << u;
    }
  }
  TUnidadeProduto p;
  p.CodVol = padrao;
  p.Priorizar = (!par_.UnPriorSep.isEmpty() && padrao == par_.UnPriorSep) ? QStringLiteral("0") : QStringLiteral("1");
  lista << p;
  // The picking filter applies to the standard unit as well, so the list can end up empty.
  if (restringe && par_.PriorPicking) {
    QList<TUnidadeProduto> comPicking;
    for (const TUnidadeProduto& u : lista)
      if (ExistePickingUnidade(codEmp, codEnd, codProd, u.CodVol)) comPicking << u;
    lista = comPicking;
  }
  // Priority units ("0") come before the rest, then ascending Fator puts the larger units first.
  // The stable sort keeps full ties in the order they were added.
  std::stable_sort(lista.begin(), lista.end(), [](const TUnidadeProduto& a, const TUnidadeProduto& b) {
    if (a.Priorizar != b.Priorizar) return a.Priorizar < b.Priorizar;
    if (a.Fator != b.Fator) return a.Fator < b.Fator;
    return a.Prioridade < b.Prioridade;
  });
  return lista;
}

// "Previous" means the position in the sorted list, so a prioritised unit can precede a larger
// one. The first unit and a unit not in the list both give an empty text.
QString TUnidadesWMS::UnidadeAnterior(int codProd, const QString& codVol) {
  const QList<TUnidadeProduto> l = CarregaUnidadesProduto(codProd);
  for (int i = 0; i < l.size(); ++i)
    if (l.at(i).CodVol == codVol) return i > 0 ? l.at(i - 1).CodVol : QString();
  return {};
}

QString TUnidadesWMS::UnidadeSeguinte(int codProd, const QString& codVol) {
  const QList<TUnidadeProduto> l = CarregaUnidadesProduto(codProd);
  for (int i = 0; i < l.size(); ++i)
    if (l.at(i).CodVol == codVol) return i + 1 < l.size() ? l.at(i + 1).CodVol : QString();
  return {};
}

bool TUnidadesWMS::UnidadeDoProduto(int codProd, const QString& codVol) {
  for (const TUnidadeProduto& u : CarregaUnidadesProduto(codProd))
    if (u.CodVol == codVol) return true;
  return false;
}

// Greedy split in list order: 47 over units of 12, 6 and 1 gives 3, 1 and 5, with Resto 0.
// Whatever no unit covers whole stays in Resto, as does a zero or negative input.
TQuebraUnidades TUnidadesWMS::QuebraEmUnidades(const QList<TUnidadeProduto>& unidades, num::Decimal qtdPadrao) {
  TQuebraUnidades r;
  num::Decimal resto = qtdPadrao;
  for (const TUnidadeProduto& u : unidades) {
    if (resto.Sinal() <= 0) break;
    const bool divide = u.DivideMultiplica == QLatin1String("D");
    // Whole units by exact division: 30 / 12 gives 2, never 2.9999.
    const qint64 n = dmWMSUnidades::Inteiros(divide ? u.Quantidade * resto : resto / u.Quantidade);
    if (n <= 0) continue;
    const num::Decimal qn = num::Decimal::Inteiro(n);
    r.Unidades << qMakePair(u.CodVol, n);
    // Taken units are converted back to standard before subtracting; the rounding is needed
    // because a count divided by a "D" quantity such as 3 may not end.
    resto -= (divide ? qn / u.Quantidade : qn * u.Quantidade).Arredonda(DecimaisUnidadeAlternativa);
  }
  r.Resto = resto;
  return r;
}

// Looks for an active picking address, enabled for expedition, that holds this product in this
// unit. A root of 0 searches all addresses; otherwise the address text must begin with the root's
// own. codEmp has no effect.
bool TUnidadesWMS::ExistePickingUnidade(int codEmp, int codEndRaiz, int codProd, const QString& codVol) {
  Q_UNUSED(codEmp);
  conv::Binds b{{QStringLiteral("CODPROD"), conv::Int(codProd)}, {QStringLiteral("CODVOL"), conv::Txt(codVol)}};
  QString raiz;
  if (codEndRaiz != 0) {
    raiz = QStringLiteral(" AND E.ENDERECO LIKE (SELECT R.ENDERECO FROM TGWEND R WHERE R.CODEND = :RAIZ) || '%'");
    b << qMakePair(QStringLiteral("RAIZ"), conv::Int(codEndRaiz));
  }
  return C().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGWEXP X JOIN TGWEND E ON E.CODEND = X.CODEND "
                                        "WHERE X.CODPROD = :CODPROD AND X.CODVOL = :CODVOL AND X.ATIVO = 'S' AND "
                                        "E.PICKING = 'S' AND E.ATIVO = 'S' AND E.EXPEDICAO = 'S'") +
                             raiz,
                         b)
             .toLongLong() > 0;
}

// Pallet capacity as LASTRO times CAMADAS, counted in the unit asked for: 10 per layer and 5
// layers give 50. An empty codVol means the standard unit, and a zero in either field gives 0.
num::Decimal TUnidadesWMS::QtdePalete(int codProd, const QString& codVol) {
  if (!codVol.isEmpty() && codVol != CodVolPadrao(codProd)) {
    if (!AbreVolumeAlternativo(codProd, codVol)) return {};
    return num::Decimal::Inteiro(static_cast<qint64>(VolumeAlternativo().lastro) * VolumeAlternativo().camadas);
  }
  const TUnidadesWMS::Produto p = LinhaProduto(codProd);
  return num::Decimal::Inteiro(static_cast<qint64>(p.lastro) * p.camadas);
}
