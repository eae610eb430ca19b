/*
 * Computes the configured taxes of fiscal notes and financial titles, stores them per note item or
 * per title, and answers related questions about totals, ISS treatment and fiscal-coupon
 * situations. The active taxes are loaded once into impostos_, and each calculation walks that
 * list, asking the rules table whether company, operation type and partner allow the tax before
 * looking for a rate. A recalculation runs in one transaction: it deletes the computed rows first,
 * then writes new ones, and leaves rows typed by a user as they are. While a note is calculated,
 * seqOverride_ and vlrOverride_ carry the caller's value for one item down to BaseItem. One shared
 * instance is created on first use and handed out through the service registry.
 */
#include "pricing/dmImpostos.h"

#include <QPointer>

#include "base/DmTSI.h"
#include "base/servicos/IDmImpostosProdutoEmpresa.h"
#include "base/servicos/IDmNumeracao.h"
#include "pricing/dmEstComercial.h"
#include "pricing/dmImpostosDecimal.h"
#include "pricing/dmImpostosSql.h"
#include "platform/Exception.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"

namespace impdec = impostos;
namespace isq = impostos_sql;

namespace {
namespace dmImpostos {

// Holds the shared instance in a QPointer, which becomes null by itself when the QObject is
// destroyed. If the parent deletes the module, the next Instancia call therefore builds a new one
// instead of returning a dangling reference.
QPointer<TdmImpostos>& InstanciaImpostos() {
  static QPointer<TdmImpostos> i;
  return i;
}

const QString kAcumulaBase = QStringLiteral(
    "Os impostos que acumulam na base do ICMS ou IPI só\npodem ser usados com TOP configurada para calcular\n"
    "ICMS e IPI como \"Calcula e não digita\" ou \"Calcula\nna confirmação\".");
const QString kSemTributacaoEmpresa = QStringLiteral("Tributação para cálculo de ISS não encontrada para a empresa.");
const QString kSemTributacaoServico = QStringLiteral("Tributação para cálculo de ISS não encontrada para o serviço.");
const QString kSemAliquotaCidade =
    QStringLiteral("Não encontrado alíquota para esta Cidade/Serviço.\r\nCidade.: %1\r\nServiço: %2");
const QString kSemAliquotaSimples =
    QStringLiteral("Cálculo do ISS. Não encontrou a Alíquota do SIMPLES Nacional cadastrada para a empresa.");

// BaseReduzida and ValorImposto: both rounded to cents.
impdec::TDecimal BaseReduzida(double reducao, impdec::TDecimal valor) { return (valor - valor.Percentual(impdec::Dec(reducao))).Arredonda(2); }
// The base passed in has normally been through BaseReduzida, so the tax is taken on an amount
// already in cents. With a reduction of 10 on 200.00 the base is 180.00, and a rate of 5 gives
// 9.00.
impdec::TDecimal ValorImposto(double aliquota, impdec::TDecimal base) { return base.Percentual(impdec::Dec(aliquota)).Arredonda(2); }

// True when the tax takes its base from a product cost, so that the letter is a cost type for
// CustoItem. Blank, "N" and "P" mean the item's own value and "T" a price table, as BaseItem
// decides them; a new non-cost letter must be added in both places.
bool BaseDeCusto(const QString& usarPrecoCusto) {
  const QString u = usarPrecoCusto.trimmed().toUpper();
  return !(u.isEmpty() || u == QLatin1String("T") || u == QLatin1String("N") || u == QLatin1String("P"));
}

}  // namespace dmImpostos
}  // namespace

// Reads the parameters and the tax list once, so later changes to the parameters are not seen by
// this instance. It registers itself as the shared instance only at the end and only if none
// exists, so a second object can live beside the first without replacing it.
TdmImpostos::TdmImpostos(TDmTSI& dm, QObject* dono) : IImpostos(dono), dm_(dm) {
  setObjectName(QStringLiteral("dmImpostos"));
  issRetOutImp_ = dm_.ParamLogico(QStringLiteral("ISSRETOUTIMP")) == QLatin1String("S");
  soServicosSemMP_ = dm_.ParamLogico(QStringLiteral("CALCIMPMP")) == QLatin1String("N");
  calcMensalRec_ = dm_.ParamLogico(QStringLiteral("CALCMENSALREC")) == QLatin1String("S");
  // The two monthly modes exclude each other and CALCMENSALREC wins. With neither parameter set,
  // the note mode is on, because only an explicit "N" turns it off.
  calcMensalNota_ = !calcMensalRec_ && dm_.ParamLogico(QStringLiteral("CALCMENSALNOTA")) != QLatin1String("N");
  // This count has no CALCBASEMENSAL filter, so a monthly tax can set the flag although LeImpostos
  // leaves it out of impostos_. The flag lets ValorAcumBaseICMS answer 0 without a query.
  acumulaICMS_ = dm_.dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFIMC WHERE ATIVO = 'S' AND CODIMP >= 0 "
                                                    "AND ACUMBASEICMS = 'S'"))
                     .toLongLong() > 0;
  acumulaIPI_ = dm_.dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFIMC WHERE ATIVO = 'S' AND CODIMP >= 0 "
                                                   "AND ACUMBASEIPI = 'S'"))
                    .toLongLong() > 0;
  LeImpostos();
  if (!dmImpostos::InstanciaImpostos()) dmImpostos::InstanciaImpostos() = this;
}

TdmImpostos::~TdmImpostos() {
  // Only the registered object clears the pointer; destroying another instance must leave the
  // shared one in place. Clearing it here also hides the object before the base class destructors
  // run.
  if (dmImpostos::InstanciaImpostos() == this) dmImpostos::InstanciaImpostos() = nullptr;
}

TdmImpostos& TdmImpostos::Instancia() {
  // The result of new is not kept because the constructor stores the object in InstanciaImpostos.
  // The DmTSI parent owns it and deletes it.
  if (!dmImpostos::InstanciaImpostos()) new TdmImpostos(DmTSI(), &DmTSI());
  return *dmImpostos::InstanciaImpostos();
}

TdmImpostos& Impostos() { return TdmImpostos::Instancia(); }

void TdmImpostos::LeImpostos() {
  // A database whose TGFIMC lacks the price-table column reads the taxes
  // without it.
  const bool temCodTab = dm_.dba.Catalog().ColumnExists(QStringLiteral("TGFIMC"), QStringLiteral("CODTAB"));
  db::Query q(nullptr, &dm_.dba);
  // The %1 placeholder receives the extra column, so the text has to stay in step with the
  // temCodTab test in the loop below. Monthly-base taxes are left out, which keeps them out of the
  // note and title loops; a null CALCBASEMENSAL counts as not monthly.
  isq::Abre(q,
       QStringLiteral("SELECT CODIMP, ACUMBASEICMS, ACUMBASEIPI, VLRMIN, REGRA, USARPRECOCUSTO%1 FROM TGFIMC "
                      "WHERE ATIVO = 'S' AND CODIMP >= 0 AND COALESCE(CALCBASEMENSAL, 'N') <> 'S' ORDER BY CODIMP")
           .arg(temCodTab ? QStringLiteral(", CODTAB") : QString()),
       {});
  // Cleared only after the query has opened, so an exception from the query leaves the previous
  // list usable.
  impostos_.clear();
  for (; !q.Eof(); q.Next()) {
    TImpostoConf i;
    i.codImp = static_cast<int>(q.FieldByName(QStringLiteral("CODIMP")).AsInteger());
    i.acumBaseICMS = isq::Texto(q, "ACUMBASEICMS") == QLatin1String("S");
    i.acumBaseIPI = isq::Texto(q, "ACUMBASEIPI") == QLatin1String("S");
    i.vlrMin = q.FieldByName(QStringLiteral("VLRMIN")).AsFloat();
    i.regra = isq::Texto(q, "REGRA") == QLatin1String("S");
    i.usarPrecoCusto = isq::Texto(q, "USARPRECOCUSTO");
    if (temCodTab) i.codTab = static_cast<int>(q.FieldByName(QStringLiteral("CODTAB")).AsInteger());
    impostos_.push_back(i);
  }
}

// ---- rules ------------------------------------------------------------------

TdmImpostos::TRegraImposto TdmImpostos::AbreRegra(int codImp, const QString& tipo, int codigo) {
  db::Query q(nullptr, &dm_.dba);
  isq::Abre(q,
       QStringLiteral("SELECT CALCULAR, ALIQUOTA, REDBASE, TIPIMP FROM TGFIMA "
                      "WHERE CODIMP = :CODIMP AND TIPO = :TIPO AND CODIGO = :CODIGO"),
       {{QStringLiteral("CODIMP"), isq::Int(codImp)}, {QStringLiteral("TIPO"), isq::Txt(tipo)}, {QStringLiteral("CODIGO"), isq::Int(codigo)}});
  TRegraImposto r;
  // With no row the result keeps existe false, which is how callers tell a missing rule from one
  // whose rate is zero.
  if (q.Eof()) return r;
  r.existe = true;
  r.calcular = isq::Texto(q, "CALCULAR") == QLatin1String("S");
  r.aliquota = q.FieldByName(QStringLiteral("ALIQUOTA")).AsFloat();
  r.redBase = q.FieldByName(QStringLiteral("REDBASE")).AsFloat();
  r.tipImp = static_cast<int>(q.FieldByName(QStringLiteral("TIPIMP")).AsInteger());
  return r;
}

bool TdmImpostos::TemRegra(int codImp, const QString& tipo, int codigo) { return AbreRegra(codImp, tipo, codigo).existe; }

// Decides for one subject only. The callers ask it for company, operation type and partner and
// need all three to agree, so a tax with REGRA "S" and no rules passes everywhere, while one
// without it needs a positive rule for each of the three. Each call runs a query.
bool TdmImpostos::Calcula(const TImpostoConf& imp, const QString& tipo, int codigo) {
  const TRegraImposto r = AbreRegra(imp.codImp, tipo, codigo);
  // REGRA "S": calculated unless a rule refuses it; otherwise only where a
  // rule asks for it.
  if (imp.regra) return !(r.existe && !r.calcular);
  return r.existe && r.calcular;
}

bool TdmImpostos::TemImpostos() { return !impostos_.empty(); }

// Tells whether at least one tax could apply to a product in this context, without calculating it.
// It follows the order of CalculaImpostosNota: the three permissions, then the company's rate,
// then the operation type's, then the product and group rules. For those last rules existence is
// enough; their rate is not looked at.
bool TdmImpostos::TemImpostoAplicavel(int codEmp, int codTipOper, int codProd, int codGrupoProd, int codParc) {
  if (!TemImpostos()) return false;
  for (const TImpostoConf& imp : impostos_) {
    if (!Calcula(imp, QStringLiteral("E"), codEmp) || !Calcula(imp, QStringLiteral("T"), codTipOper) ||
        !Calcula(imp, QStringLiteral("P"), codParc))
      continue;
    double aliquota = AbreRegra(imp.codImp, QStringLiteral("E"), codEmp).aliquota;
    if (aliquota == 0) aliquota = AbreRegra(imp.codImp, QStringLiteral("T"), codTipOper).aliquota;
    if (aliquota != 0 || TemRegra(imp.codImp, QStringLiteral("R"), codProd) ||
        TemRegra(imp.codImp, QStringLiteral("S"), codProd) || TemRegra(imp.codImp, QStringLiteral("G"), codGrupoProd))
      return true;
  }
  return false;
}

// Rejects an operation type whose ICMS calculation mode does not fit taxes that add to the ICMS or
// IPI base. Modes "C" and "G" pass in any letter case; another mode, or a blank one, throws only
// when an accumulating tax is active.
void TdmImpostos::ValidaCalculoTOP(const QString& modoCalculoICMS) {
  if (!TemImpostos()) return;
  const QString modo = modoCalculoICMS.trimmed().toUpper();
  if (modo == QLatin1String("C") || modo == QLatin1String("G")) return;
  if (acumulaICMS_ || acumulaIPI_) throw Exception(dmImpostos::kAcumulaBase);
}

// ---- note taxes -------------------------------------------------------------

void TdmImpostos::ExcluiImpostosNota(qint64 nuNota, int sequencia, bool soCusto) {
  dm_.dba.InOwnTransaction([&] { ExcluiImpostosNotaSemTransacao(nuNota, sequencia, soCusto); });
}

// Deletes the computed rows without opening a transaction, because CalculaImpostosNota calls it
// from inside its own. ExcluiImpostosNota is the variant for callers that have none.
void TdmImpostos::ExcluiImpostosNotaSemTransacao(qint64 nuNota, int sequencia, bool soCusto) {
  // A null DIGITADO counts as computed, so such a row is deleted too. Without the COALESCE the
  // comparison would yield null and the row would stay.
  QString sql = QStringLiteral("DELETE FROM TGFIMN WHERE NUNOTA = :NUNOTA AND COALESCE(DIGITADO, 'N') <> 'S'");
  isq::TParams p{{QStringLiteral("NUNOTA"), isq::Int(nuNota)}};
  if (sequencia != 0) {
    // Rows with sequence 0 go together with the item's rows. A sequence of 0 as the argument adds
    // no condition and clears the whole note.
    sql += QStringLiteral(" AND SEQUENCIA IN (:SEQUENCIA, 0)");
    p.append({QStringLiteral("SEQUENCIA"), isq::Int(sequencia)});
  }
  if (soCusto)
    sql += QStringLiteral(" AND CODIMP IN (SELECT CODIMP FROM TGFIMC WHERE COALESCE(TRIM(USARPRECOCUSTO), '') <> '' "
                          "AND USARPRECOCUSTO <> 'P')");
  dm_.dba.ExecSQL(sql, p);
}

// Loads the note's items with the value net of discount: VLRTOT 100 and VLRDESC 10 give 90. When
// soServicosSemMP_ is set, items of use "D" or "M" are left out, so they neither get a tax nor
// count towards a minimum; a null USOPROD stays in, since it is read as a blank.
std::vector<TdmImpostos::TItemNota> TdmImpostos::ItensNota(qint64 nuNota, bool porGrupo) {
  db::Query q(nullptr, &dm_.dba);
  isq::Abre(q,
       QStringLiteral("SELECT ITE.SEQUENCIA, ITE.VLRTOT - COALESCE(ITE.VLRDESC, 0) AS VLRITEM, ITE.CODEMP, ITE.CODPROD, "
                      "ITE.CODLOCALORIG, ITE.CONTROLE, COALESCE(ITE.CODTRIB, 0) AS CODTRIB, ITE.QTDNEG, "
                      "PRO.CODGRUPOPROD FROM TGFITE ITE JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD "
                      "WHERE ITE.NUNOTA = :NUNOTA%1 ORDER BY %2")
           .arg(soServicosSemMP_ ? QStringLiteral(" AND COALESCE(ITE.USOPROD, ' ') NOT IN ('D', 'M')") : QString(),
                porGrupo ? QStringLiteral("PRO.CODGRUPOPROD, ITE.SEQUENCIA") : QStringLiteral("ITE.SEQUENCIA")),
       {{QStringLiteral("NUNOTA"), isq::Int(nuNota)}});
  std::vector<TItemNota> itens;
  for (; !q.Eof(); q.Next()) {
    TItemNota i;
    i.sequencia = static_cast<int>(q.FieldByName(QStringLiteral("SEQUENCIA")).AsInteger());
    i.vlrItem = q.FieldByName(QStringLiteral("VLRITEM")).AsFloat();
    i.codEmp = static_cast<int>(q.FieldByName(QStringLiteral("CODEMP")).AsInteger());
    i.codProd = static_cast<int>(q.FieldByName(QStringLiteral("CODPROD")).AsInteger());
    i.codLocal = static_cast<int>(q.FieldByName(QStringLiteral("CODLOCALORIG")).AsInteger());
    i.controle = q.FieldByName(QStringLiteral("CONTROLE")).AsString();
    i.codTrib = static_cast<int>(q.FieldByName(QStringLiteral("CODTRIB")).AsInteger());
    i.qtdNeg = q.FieldByName(QStringLiteral("QTDNEG")).AsFloat();
    i.codGrupoProd = static_cast<int>(q.FieldByName(QStringLiteral("CODGRUPOPROD")).AsInteger());
    itens.push_back(i);
  }
  return itens;
}

// Recalculates the note's taxes, or with a nonzero sequencia those touched by one item, and does
// nothing for note 0. Deletion and rewriting share one transaction, so a failure halfway does not
// leave the note without its taxes. With soCusto only the taxes based on a product cost are
// written.
void TdmImpostos::CalculaImpostosNota(qint64 nuNota, int sequencia, bool soCusto, double vlrItem, int codParc,
                                      int codTipOper, int codEmp) {
  if (nuNota == 0) return;
  dm_.dba.InOwnTransaction([&] {
    ExcluiImpostosNotaSemTransacao(nuNota, sequencia, soCusto);
    seqOverride_ = sequencia;
    // BaseItem uses this value in place of the stored one for the item named by seqOverride_. Zero
    // means no override, so the stored value is then used.
    vlrOverride_ = vlrItem;
    // Resets the override when the lambda ends, by an exception too. A value left behind would
    // enter the base of a later calculation on this shared instance.
    struct TLimpaOverride {
      TdmImpostos& m;
      ~TLimpaOverride() {
        m.seqOverride_ = 0;
        m.vlrOverride_ = 0;
      }
    } limpa{*this};
    for (const TImpostoConf& imp : impostos_) {
      if (soCusto && !dmImpostos::BaseDeCusto(imp.usarPrecoCusto)) continue;
      // A minimum applies to the note's total of the tax: one item changed
      // can bring every item's row in or out, so the tax's rows of all the
      // items are rebuilt, as a calculation of the whole note does.
      const bool todosItens = sequencia != 0 && imp.vlrMin > 0;
      // Must come before the permission test below: if the tax is no longer allowed, the rows of
      // the other items have to disappear as well.
      if (todosItens)
        dm_.dba.ExecSQL(QStringLiteral("DELETE FROM TGFIMN WHERE NUNOTA = :NUNOTA AND CODIMP = :CODIMP "
                                       "AND COALESCE(DIGITADO, 'N') <> 'S'"),
                        {{QStringLiteral("NUNOTA"), isq::Int(nuNota)}, {QStringLiteral("CODIMP"), isq::Int(imp.codImp)}});
      if (!Calcula(imp, QStringLiteral("E"), codEmp) || !Calcula(imp, QStringLiteral("T"), codTipOper) ||
          !Calcula(imp, QStringLiteral("P"), codParc))
        continue;
      TRegraImposto regra = AbreRegra(imp.codImp, QStringLiteral("E"), codEmp);
      // A missing company rule and one with rate zero are treated alike. The whole rule is
      // replaced, so base reduction and TIPIMP come from the same rule as the rate.
      if (regra.aliquota == 0) regra = AbreRegra(imp.codImp, QStringLiteral("T"), codTipOper);
      // A rate found here applies to the items at large and the product rules are not consulted.
      // Only without one does each item look for its own rule.
      if (regra.aliquota != 0)
        CalculaImpostoAliquotaNota(nuNota, imp, regra);
      else
        CalculaImpostoRegrasProduto(nuNota, todosItens ? 0 : sequencia, imp);
    }
    // Runs after the loop because it reads the tax rows the loop has just settled, and inside the
    // transaction so that the header changes together with them.
    if (issRetOutImp_) AtualizaISSRetido(nuNota);
  });
}

// Applies one rate to the items of the note, even when a single item was recalculated.
void TdmImpostos::CalculaImpostoAliquotaNota(qint64 nuNota, const TImpostoConf& imp, const TRegraImposto& regra) {
  const std::vector<TItemNota> itens = ItensNota(nuNota, false);
  if (imp.vlrMin > 0) {
    impdec::TDecimal total;
    for (const TItemNota& i : itens) total += dmImpostos::ValorImposto(regra.aliquota, impdec::Dec(BaseItem(nuNota, imp, i, regra.redBase)));
    // The minimum is compared with the sum of the item taxes, each rounded first, so the test sees
    // the same amounts that would be stored. Items of 100 and 200 at 1.5 give 1.50 + 3.00 = 4.50:
    // a minimum of 5 writes nothing, one of 4.50 writes both. The caller has already deleted the
    // computed rows, so returning leaves none of them.
    if (total.Zero() || impdec::Dec(imp.vlrMin) > total) return;
  }
  for (const TItemNota& i : itens) {
    const impdec::TDecimal base = impdec::Dec(BaseItem(nuNota, imp, i, regra.redBase));
    GravaImpostoNota(nuNota, i.sequencia, imp.codImp, base.Valor(), dmImpostos::ValorImposto(regra.aliquota, base).Valor(),
                     regra.aliquota, regra.tipImp);
  }
}

// Used when neither company nor operation type gives a rate. Items without a rule of their own or
// of their group are dropped, and the others are kept with the rule found, so that the minimum
// test and the writing work from the same choice.
void TdmImpostos::CalculaImpostoRegrasProduto(qint64 nuNota, int sequencia, const TImpostoConf& imp) {
  struct TItemRegra {
    TItemNota item;
    TRegraImposto regra;
  };
  std::vector<TItemRegra> comRegra;
  for (const TItemNota& i : ItensNota(nuNota, true)) {
    // The product's own rule, then its second product rule, then its group's.
    TRegraImposto r = AbreRegra(imp.codImp, QStringLiteral("R"), i.codProd);
    if (!r.existe) r = AbreRegra(imp.codImp, QStringLiteral("S"), i.codProd);
    // The fallback depends on existence, not on the rate: a product rule with rate zero stops the
    // search and keeps the group's rule from applying.
    if (!r.existe) r = AbreRegra(imp.codImp, QStringLiteral("G"), i.codGrupoProd);
    if (r.existe) comRegra.push_back({i, r});
  }
  if (imp.vlrMin > 0) {
    impdec::TDecimal total;
    for (const TItemRegra& ir : comRegra)
      total += dmImpostos::ValorImposto(ir.regra.aliquota, impdec::Dec(BaseItem(nuNota, imp, ir.item, ir.regra.redBase)));
    if (total.Zero() || impdec::Dec(imp.vlrMin) > total) return;
  }
  for (const TItemRegra& ir : comRegra) {
    // The filter comes after the minimum test, which needs the total of the items. When a minimum
    // is set the caller passes 0 here, so the remaining rows are rewritten too.
    if (sequencia != 0 && ir.item.sequencia != sequencia) continue;
    const impdec::TDecimal base = impdec::Dec(BaseItem(nuNota, imp, ir.item, ir.regra.redBase));
    GravaImpostoNota(nuNota, ir.item.sequencia, imp.codImp, base.Valor(),
                     dmImpostos::ValorImposto(ir.regra.aliquota, base).Valor(), ir.regra.aliquota, ir.regra.tipImp);
  }
}

// Returns the taxable base of one item after the reduction, choosing its source by the tax's
// USARPRECOCUSTO letter. The caller's override applies only to the item-value source, not to
// prices or costs.
double TdmImpostos::BaseItem(qint64 nuNota, const TImpostoConf& imp, const TItemNota& item, double redBase) {
  const QString u = imp.usarPrecoCusto.trimmed().toUpper();
  impdec::TDecimal base;
  if (u == QLatin1String("T")) {
    db::Query cab(nullptr, &dm_.dba);
    isq::Abre(cab, QStringLiteral("SELECT DTNEG FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
              {{QStringLiteral("NUNOTA"), isq::Int(nuNota)}});
    const TDateTime dtNeg = cab.Eof() ? 0 : cab.FieldByName(QStringLiteral("DTNEG")).AsDateTime();
    double preco = 0;
    // The table in effect on the note's negotiation date is used, not today's. If none is in
    // effect the price stays 0, the base becomes 0, and GravaImpostoNota then writes no row.
    if (const auto nuTab = DmEst().NuTabVigente(imp.codTab, dtNeg))
      preco = DmEst().ObtemPreco(*nuTab, item.codProd, item.controle, dtNeg, item.codLocal);
    base = impdec::Dec(preco).Vezes(impdec::Dec(item.qtdNeg)).Arredonda(2);
  } else if (u.isEmpty() || u == QLatin1String("N") || u == QLatin1String("P")) {
    // Both conditions matter: the override belongs to one item, and the others still need their
    // stored values because taxes are often recomputed for the whole note.
    base = impdec::Dec(vlrOverride_ != 0 && seqOverride_ == item.sequencia ? vlrOverride_ : item.vlrItem);
  } else if (item.codTrib == 60) {
    // A cost base only for items whose ICMS was already charged by substitution.
    base = impdec::Dec(item.qtdNeg).Vezes(impdec::Dec(CustoItem(u, item))).Arredonda(4);
  }
  // The reduction step rounds to cents, so the four places of a cost base do not survive it: 3 ×
  // 2.3333 is 6.9999 and leaves as 7.00 with no reduction. An item that took none of the branches
  // above has base 0.
  return dmImpostos::BaseReduzida(redBase, base).Valor();
}

double TdmImpostos::CustoItem(const QString& letra, const TItemNota& item) {
  return DmEst().CustoProduto(letra, item.controle, item.codProd, item.codLocal, item.codEmp);
}

namespace {
namespace dmImpostos {

// Writes a computed tax row (TGFIMN or TGFIMF) unless a user typed it
// (DIGITADO "S"): inserted when its key has no row, else updated. The texts
// read DIGITADO, insert and update by the key parameters plus BASE, VALOR,
// ALIQUOTA and TIPIMP.
void GravaLinhaCalculada(TDmTSI& dm, const isq::TParams& chave, const QString& sqlDigitado, const QString& sqlInsere,
                         const QString& sqlAltera, double base, double valor, double aliquota, int tipImp) {
  // One read answers two questions. The queries wrap DIGITADO in COALESCE, so an existing row
  // yields a value even when the column is null, and an invalid result means that the key has no
  // row and must be inserted.
  const QVariant digitado = dm.dba.SelectValue(sqlDigitado, chave);
  if (digitado.isValid() && digitado.toString().trimmed() == QLatin1String("S")) return;  // typed by a user
  isq::TParams p = chave;
  p.append({QStringLiteral("BASE"), isq::Flt(base)});
  p.append({QStringLiteral("VALOR"), isq::Flt(valor)});
  p.append({QStringLiteral("ALIQUOTA"), isq::Flt(aliquota)});
  p.append({QStringLiteral("TIPIMP"), isq::Int(tipImp)});
  dm.dba.ExecSQL(digitado.isValid() ? sqlAltera : sqlInsere, p);
}

}  // namespace dmImpostos
}  // namespace

void TdmImpostos::GravaImpostoNota(qint64 nuNota, int sequencia, int codImp, double base, double valor,
                                   double aliquota, int tipImp) {
  // Skipped only when both are zero. A row with a base but no tax is still stored, which keeps the
  // base on record.
  if (base == 0 && valor == 0) return;
  dmImpostos::GravaLinhaCalculada(
      dm_,
      {{QStringLiteral("NUNOTA"), isq::Int(nuNota)},
       {QStringLiteral("SEQUENCIA"), isq::Int(sequencia)},
       {QStringLiteral("CODIMP"), isq::Int(codImp)}},
      QStringLiteral("SELECT COALESCE(DIGITADO, 'N') FROM TGFIMN WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA "
                     "AND CODIMP = :CODIMP"),
      QStringLiteral("INSERT INTO TGFIMN (NUNOTA, SEQUENCIA, CODIMP, BASE, VALOR, ALIQUOTA, TIPIMP, CODCID, "
                     "DIGITADO) VALUES (:NUNOTA, :SEQUENCIA, :CODIMP, :BASE, :VALOR, :ALIQUOTA, :TIPIMP, 0, 'N')"),
      QStringLiteral("UPDATE TGFIMN SET BASE = :BASE, VALOR = :VALOR, ALIQUOTA = :ALIQUOTA, "
                     "TIPIMP = :TIPIMP, CODCID = 0, DIGITADO = 'N' WHERE NUNOTA = :NUNOTA "
                     "AND SEQUENCIA = :SEQUENCIA AND CODIMP = :CODIMP"),
      base, valor, aliquota, tipImp);
}

// Title counterpart of GravaImpostoNota. Rows are keyed by title and tax alone, since a title has
// no items, so each tax has one row per title.
void TdmImpostos::GravaImpostoFinanceiro(qint64 nuFin, int codImp, double base, double valor, double aliquota,
                                         int tipImp) {
  if (base == 0 && valor == 0) return;
  dmImpostos::GravaLinhaCalculada(
      dm_, {{QStringLiteral("NUFIN"), isq::Int(nuFin)}, {QStringLiteral("CODIMP"), isq::Int(codImp)}},
      QStringLiteral("SELECT COALESCE(DIGITADO, 'N') FROM TGFIMF WHERE NUFIN = :NUFIN AND CODIMP = :CODIMP"),
      QStringLiteral("INSERT INTO TGFIMF (NUFIN, CODIMP, BASE, VALOR, ALIQUOTA, TIPIMP, DIGITADO) "
                     "VALUES (:NUFIN, :CODIMP, :BASE, :VALOR, :ALIQUOTA, :TIPIMP, 'N')"),
      QStringLiteral("UPDATE TGFIMF SET BASE = :BASE, VALOR = :VALOR, ALIQUOTA = :ALIQUOTA, "
                     "TIPIMP = :TIPIMP, DIGITADO = 'N' WHERE NUFIN = :NUFIN AND CODIMP = :CODIMP"),
      base, valor, aliquota, tipImp);
}

// Copies the sign of the note's tax into the header's ISSRETIDO: a TIPIMP of -1 gives "S", another
// value "N". With several matching rows the lowest sequence, then the lowest tax code, is the one
// ordered first. Without a matching row the header stays as it is.
void TdmImpostos::AtualizaISSRetido(qint64 nuNota) {
  const QVariant tipImp = dm_.dba.SelectValue(
      QStringLiteral("SELECT TIPIMP FROM TGFIMN WHERE NUNOTA = :NUNOTA AND TIPOIMPOSTO = 4 ORDER BY SEQUENCIA, CODIMP"),
      {{QStringLiteral("NUNOTA"), isq::Int(nuNota)}});
  if (!tipImp.isValid()) return;
  const QString retido = tipImp.toInt() == -1 ? QStringLiteral("S") : QStringLiteral("N");
  // The last condition avoids writing a header that already holds the value. The COALESCE lets a
  // null ISSRETIDO count as different, so that it gets filled in.
  dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFCAB SET ISSRETIDO = :ISSRETIDO WHERE NUNOTA = :NUNOTA "
                                 "AND COALESCE(ISSRETIDO, ' ') <> :ISSRETIDO"),
                  {{QStringLiteral("ISSRETIDO"), isq::Txt(retido)}, {QStringLiteral("NUNOTA"), isq::Int(nuNota)}});
}

// ---- title taxes ------------------------------------------------------------

void TdmImpostos::CalculaImpostosFinanceiro(qint64 nuFin, int codEmp, const QString& provisao, double vlrTitulo,
                                            int codParc, int codTipOper) {
  if (nuFin == 0) return;
  dm_.dba.InOwnTransaction([&] {
    // Rows of monthly-base taxes are kept: LeImpostos leaves those taxes out of the list, so the
    // loop below could not write them again.
    dm_.dba.ExecSQL(QStringLiteral("DELETE FROM TGFIMF WHERE NUFIN = :NUFIN AND COALESCE(DIGITADO, 'N') <> 'S' "
                                   "AND CODIMP NOT IN (SELECT CODIMP FROM TGFIMC WHERE CALCBASEMENSAL = 'S')"),
                    {{QStringLiteral("NUFIN"), isq::Int(nuFin)}});
    // Placed after the deletion on purpose: a provisional title, or a setup without taxes, still
    // loses its old computed rows. The return leaves only the lambda.
    if (provisao.trimmed() == QLatin1String("S") || !TemImpostos()) return;
    for (const TImpostoConf& imp : impostos_) {
      if (!Calcula(imp, QStringLiteral("E"), codEmp) || !Calcula(imp, QStringLiteral("T"), codTipOper) ||
          !Calcula(imp, QStringLiteral("P"), codParc))
        continue;
      TRegraImposto regra = AbreRegra(imp.codImp, QStringLiteral("E"), codEmp);
      if (regra.aliquota == 0) regra = AbreRegra(imp.codImp, QStringLiteral("T"), codTipOper);
      // The minimum is compared with the title's value before reduction, whereas for notes it is
      // compared with the tax total. A title of 500 is skipped under a minimum of 600 and taxed
      // under one of 500.
      if (regra.aliquota == 0 || impdec::Dec(imp.vlrMin) > impdec::Dec(vlrTitulo)) continue;
      const impdec::TDecimal base = dmImpostos::BaseReduzida(regra.redBase, impdec::Dec(vlrTitulo));
      GravaImpostoFinanceiro(nuFin, imp.codImp, base.Valor(), dmImpostos::ValorImposto(regra.aliquota, base).Valor(),
                             regra.aliquota, regra.tipImp);
    }
  });
}

// ---- totals -----------------------------------------------------------------

double TdmImpostos::TotalImpostosNota(qint64 nuNota) {
  if (!TemImpostos() && !TemImpostoMensal()) return 0;
  const QVariant v = dm_.dba.SelectValue(QStringLiteral("SELECT SUM(VALOR * TIPIMP) FROM TGFIMN WHERE NUNOTA = :NUNOTA"),
                                         {{QStringLiteral("NUNOTA"), isq::Int(nuNota)}});
  return impdec::ArredondaDec(v.toDouble(), 9);
}

namespace {
namespace dmImpostos {

// The sum of the item's taxes whose code adds to a base (the flag column of
// TGFIMC, ACUMBASEICMS or ACUMBASEIPI), to 9 places.
double SomaAcumulaBase(TDmTSI& dm, qint64 nuNota, int sequencia, const char* colunaFlag) {
  const QVariant v = dm.dba.SelectValue(
      QStringLiteral("SELECT SUM(IMN.VALOR) FROM TGFIMN IMN JOIN TGFIMC IMC ON IMC.CODIMP = IMN.CODIMP "
                     "WHERE IMN.NUNOTA = :NUNOTA AND IMN.SEQUENCIA = :SEQUENCIA AND IMC.%1 = 'S'")
          .arg(QLatin1String(colunaFlag)),
      {{QStringLiteral("NUNOTA"), isq::Int(nuNota)}, {QStringLiteral("SEQUENCIA"), isq::Int(sequencia)}});
  return impdec::ArredondaDec(v.toDouble(), 9);
}

}  // namespace dmImpostos
}  // namespace

// The flag comes from the constructor and LeImpostos does not refresh it, so a tax marked as
// accumulating later is not counted by an instance already built.
double TdmImpostos::ValorAcumBaseICMS(qint64 nuNota, int sequencia) {
  return acumulaICMS_ ? dmImpostos::SomaAcumulaBase(dm_, nuNota, sequencia, "ACUMBASEICMS") : 0;
}

double TdmImpostos::ValorAcumBaseIPI(qint64 nuNota, int sequencia) {
  return acumulaIPI_ ? dmImpostos::SomaAcumulaBase(dm_, nuNota, sequencia, "ACUMBASEIPI") : 0;
}

// ---- ISS ----------------------------------------------------------------------

const QList<TdmImpostos::TLinhaTributacaoISS>& TdmImpostos::ListaTributacaoISS() {
  // The order matters, because "S" occurs twice and LinhaTributacao takes the first match. Code 0
  // must therefore stay ahead of code 1, which BuscaTributacaoISS assigns itself when the ISS is
  // retained.
  static const QList<TLinhaTributacaoISS> lista{
      {0, QStringLiteral("Tributado"), QStringLiteral("S")},
      {6, QStringLiteral("Isento"), QStringLiteral("I")},
      {7, QStringLiteral("Não Tributado"), QStringLiteral("N")},
      {1, QStringLiteral("Tributado com ISS retido"), QStringLiteral("S")},
  };
  return lista;
}

// A letter other than "S" or "I", an empty one included, is shown as not taxed. The texts must
// match those in SetTextTributacaoISS, which compares them exactly.
QString TdmImpostos::GetTextTributacaoISS(const QString& tributacao) {
  if (tributacao == QLatin1String("S")) return QStringLiteral("Tributado");
  if (tributacao == QLatin1String("I")) return QStringLiteral("Isento");
  return QStringLiteral("Não Tributado");
}

QString TdmImpostos::SetTextTributacaoISS(const QString& texto) {
  if (texto == QLatin1String("Tributado")) return QStringLiteral("S");
  if (texto == QLatin1String("Isento")) return QStringLiteral("I");
  return QStringLiteral("N");
}

namespace {
namespace dmImpostos {
// Returns null for an unknown or empty letter, which callers turn into an error. The pointer stays
// valid after the call because the list is static.
const TdmImpostos::TLinhaTributacaoISS* LinhaTributacao(const QString& letra) {
  for (const auto& l : TdmImpostos::ListaTributacaoISS())
    if (l.tributacao == letra) return &l;
  return nullptr;
}
}  // namespace dmImpostos
}  // namespace

// Finds the ISS treatment of a service in stages: company, product, partner and city, then the
// rate table. A company or product that is exempt or not taxed ends the search early with only
// codTrib filled in, so callers must not expect a rate or a city match in that case.
TdmImpostos::TTributacaoISS TdmImpostos::BuscaTributacaoISS(qint64 nuNota, int codEmp, const QString& tipMov,
                                                             bool compra, int codProd, int codCid, int codParc) {
  TTributacaoISS r;
  db::Query q(nullptr, &dm_.dba);
  isq::Abre(q,
       QStringLiteral("SELECT EMP.CODCID, GEMP.CALCISS FROM TSIEMP EMP LEFT JOIN TGFEMP GEMP ON GEMP.CODEMP = EMP.CODEMP "
                      "WHERE EMP.CODEMP = :CODEMP"),
       {{QStringLiteral("CODEMP"), isq::Int(codEmp)}});
  const int cidadeEmpresa = q.Eof() ? 0 : static_cast<int>(q.FieldByName(QStringLiteral("CODCID")).AsInteger());
  const QString calcIss = q.Eof() ? QString() : isq::Texto(q, "CALCISS");
  const TLinhaTributacaoISS* linhaEmpresa = dmImpostos::LinhaTributacao(calcIss);
  if (!linhaEmpresa) throw Exception(dmImpostos::kSemTributacaoEmpresa);
  if (calcIss != QLatin1String("S")) {
    r.codTrib = linhaEmpresa->codTrib;
    return r;
  }

  // The USOPROD filter makes a product that is not a service come back empty, so it ends in the
  // same error as a service without a valid TEMISS.
  isq::Abre(q,
       QStringLiteral("SELECT TEMISS, CODTRIBMUNISS, CODLST FROM TGFPRO WHERE CODPROD = :CODPROD AND USOPROD = 'S'"),
       {{QStringLiteral("CODPROD"), isq::Int(codProd)}});
  const QString temIss = q.Eof() ? QString() : isq::Texto(q, "TEMISS");
  const TLinhaTributacaoISS* linhaServico = dmImpostos::LinhaTributacao(temIss);
  if (!linhaServico) throw Exception(dmImpostos::kSemTributacaoServico);
  if (temIss != QLatin1String("S")) {
    r.codTrib = linhaServico->codTrib;
    return r;
  }
  // Copied into locals now because q is reopened for the partner just below and these fields are
  // then gone.
  const QString codTribMunProduto =
      q.FieldByName(QStringLiteral("CODTRIBMUNISS")).IsNull() ? QString() : isq::Texto(q, "CODTRIBMUNISS");
  const bool lstProdutoNulo = q.FieldByName(QStringLiteral("CODLST")).IsNull();
  const int lstProduto = static_cast<int>(q.FieldByName(QStringLiteral("CODLST")).AsInteger());

  isq::Abre(q, QStringLiteral("SELECT CODCID, RETEMISS, SIMPLES FROM TGFPAR WHERE CODPARC = :CODPARC"),
       {{QStringLiteral("CODPARC"), isq::Int(codParc)}});
  const int cidadeParceiro = q.Eof() ? 0 : static_cast<int>(q.FieldByName(QStringLiteral("CODCID")).AsInteger());
  const bool retemIss = !q.Eof() && isq::Texto(q, "RETEMISS") == QLatin1String("S");
  const QString simples = q.Eof() ? QString() : isq::Texto(q, "SIMPLES");
  // The ISS is due where the service is taken when the taker retains it.
  int cidade = codCid;
  // An explicit city wins. Otherwise a sale uses the partner's city if the partner retains and the
  // company's if not, and a purchase does the opposite: the partner's city without retention, the
  // company's with it.
  if (cidade == 0) cidade = (compra != retemIss) ? cidadeParceiro : cidadeEmpresa;

  // Code 0 in the table stands for any product or company, and the descending order puts specific
  // rows first, the product weighing more than the company. For product 15 and company 2 the order
  // is (15,2), (15,0), (0,2), (0,0), and only the first row found is used.
  isq::Abre(q,
       QStringLiteral("SELECT CODTRIBISS, PERCINSS, CODTRIBMUNISS, TIPODEDUCAO, PERCDEDUCAO, CODLST FROM TGFISS "
                      "WHERE CODCID = :CODCID AND CODPROD IN (:CODPROD, 0) AND CODEMP IN (:CODEMP, 0) "
                      "ORDER BY CODPROD DESC, CODEMP DESC"),
       {{QStringLiteral("CODCID"), isq::Int(cidade)},
        {QStringLiteral("CODPROD"), isq::Int(codProd)},
        {QStringLiteral("CODEMP"), isq::Int(codEmp)}});
  // Thrown even when the rate would come from the Simples table, because the municipal code,
  // deduction and service list code are still read from this row.
  if (q.Eof()) throw Exception(dmImpostos::kSemAliquotaCidade.arg(cidade).arg(codProd));
  // Retention overrides the table's code with 1, the list entry for taxed with retained ISS.
  r.codTrib = retemIss ? 1 : static_cast<int>(q.FieldByName(QStringLiteral("CODTRIBISS")).AsInteger());
  if (RegistroDmNumeracao::Registrado() &&
      RegistroDmNumeracao::Instancia().SimplesNacionalNaOperacao(tipMov, simples, codEmp)) {
    TdmNumeracao& motor = RegistroDmNumeracao::Instancia();
    // Must run before AliquotaISSSimples is read, as the rate is taken from the service's state
    // and not from a return value.
    motor.AbreTabelaSimples(nuNota, codEmp, QStringLiteral("S"), QStringLiteral("S"));
    if (motor.AliquotaISSSimples.trimmed().isEmpty()) throw Exception(dmImpostos::kSemAliquotaSimples);
    r.aliquota = motor.AliquotaISSSimples.trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
  } else {
    r.aliquota = q.FieldByName(QStringLiteral("PERCINSS")).AsFloat();
  }
  const QString codTribMunRegra = isq::Texto(q, "CODTRIBMUNISS");
  // The city's rule goes before the product's own code, which fills in only when the rule has
  // none.
  r.codTribMunicipal = codTribMunRegra.isEmpty() ? codTribMunProduto : codTribMunRegra;
  r.tipoDeducao = isq::Texto(q, "TIPODEDUCAO");
  r.percDeducao = q.FieldByName(QStringLiteral("PERCDEDUCAO")).AsFloat();
  // Null, not zero, decides here: a CODLST of 0 in the rule still wins over the product's. If both
  // are null, codLst keeps its initial value.
  if (!q.FieldByName(QStringLiteral("CODLST")).IsNull())
    r.codLst = static_cast<int>(q.FieldByName(QStringLiteral("CODLST")).AsInteger());
  else if (!lstProdutoNulo)
    r.codLst = lstProduto;
  return r;
}

// ---- fiscal-coupon situations -----------------------------------------------

QString TdmImpostos::TemICMSProduto(int codEmp, int codProd) {
  return ImpostosProdutoEmpresa().TemICMSProduto(codEmp, codProd);
}

QString TdmImpostos::TipoSubstProduto(int codEmp, int codProd) {
  return ImpostosProdutoEmpresa().TipoSubstProduto(codEmp, codProd);
}

// Classifies an item for the coupon by the first test that matches, so the order is part of the
// rule: a product without ICMS gives 3 whatever its CODTRIB. The data set must carry the item
// fields read below.
int TdmImpostos::SituacaoTributariaECF(const db::DataSet& item) {
  const int codEmp = static_cast<int>(item.FieldByName(QStringLiteral("CodEmp")).AsInteger());
  const int codProd = static_cast<int>(item.FieldByName(QStringLiteral("CodProd")).AsInteger());
  if (TemICMSProduto(codEmp, codProd) == QLatin1String("N")) return 3;
  const int codTrib = static_cast<int>(item.FieldByName(QStringLiteral("CODTRIB")).AsInteger());
  if (codTrib == 41) return 3;
  if (codTrib == 30 || codTrib == 3 || codTrib == 4 || codTrib == 40) return 1;
  // Both the normal and the reduced rate must be zero. An item with AliqICMS 18 skips the
  // substitution test's result and ends at 0.
  const bool semAliquota = item.FieldByName(QStringLiteral("AliqICMS")).AsFloat() == 0 &&
                           item.FieldByName(QStringLiteral("AliqICMSRed")).AsFloat() == 0;
  const QString tipSubst = TipoSubstProduto(codEmp, codProd);
  // Substitution needs three things: a substitution type other than "N", no rate, and either use
  // "R" or a nonzero substitution base. An item without a rate that fails this test ends at 3.
  if (tipSubst != QLatin1String("N") && semAliquota &&
      (item.FieldByName(QStringLiteral("USOPROD")).AsString().trimmed() == QLatin1String("R") ||
       item.FieldByName(QStringLiteral("BASESUBSTIT")).AsFloat() != 0))
    return 2;
  return semAliquota ? 3 : 0;
}

// Same result codes as SituacaoTributariaECF, but taken from the product's TEMISS alone. A letter
// not tested here, an empty one or a product that is not found gives 0.
int TdmImpostos::SituacaoISSECF(const db::DataSet& item) {
  const QString temIss =
      dm_.dba
          .SelectValue(QStringLiteral("SELECT TEMISS FROM TGFPRO WHERE CODPROD = :CODPROD"),
                       {{QStringLiteral("CODPROD"), isq::Int(item.FieldByName(QStringLiteral("CodProd")).AsInteger())}})
          .toString()
          .trimmed();
  if (temIss == QLatin1String("N")) return 3;
  if (temIss == QLatin1String("I")) return 1;
  if (temIss == QLatin1String("F")) return 2;
  return 0;
}

void RegistraServicoImpostos() {
  // Registers a function and not the object, so the module and its database reads wait until that
  // function is called. Later calls get the same shared instance.
  RegistroImpostos::Registra([]() -> IImpostos* { return &TdmImpostos::Instancia(); });
}
