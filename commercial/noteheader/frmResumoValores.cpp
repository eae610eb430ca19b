// How values typed in the header spread into the note: freight, insurance
// and packaging with their ICMS, the header discount typed as a percentage
// or as a value, and the recalculation of the whole note.
#include <QSet>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/rotinas.h"
#include "base/servicos/IFrmNotaFinanceiro.h"
#include "base/servicos/IFrmNotaItens.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/noteheader/frmResumo.h"
#include "commercial/noteheader/frmResumoCampos.h"
#include "platform/Exception.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Field.h"
#include "platform/num/Decimal.h"
#include "platform/os/Regional.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace frmResumoValores {

// The messages are plain UTF-8 bytes and become text through QString::fromUtf8 where they are
// thrown. This one is used when a discount has no base although the note has items.
const char kSemDesconto[] = "Os produtos desta nota não permitem desconto.";
const char kExcedeuLimite[] = "% Desconto desprezado. Excedeu o limite permitido.";
const char kApenasServico[] = "Valor da nota não pode ser alterado qdo possui apenas serviço.";

using resumo::Campo;
using resumo::Marca;
using resumo::Num;
using resumo::SemEventos;
using resumo::Texto;

// Writes a value the code computed, also into a field the user may not
// type in.
void Grava(db::Field* f, double v) {
  resumo::EscreveForcado(f, [v](db::Field& c) { c.SetAsFloat(v); });
}

void Define(db::DataSet& d, const char* nome, double v) { Grava(d.FindField(QLatin1String(nome)), v); }

// The stored values of the current record (compared to tell a change).
QVariantList Valores(db::DataSet& d) {
  QVariantList v;
  // Values are listed in field order, so two lists taken from the same open dataset can be
  // compared position by position. Calculated fields are left out: they are not stored and must
  // not make a record look changed.
  for (int i = 0; i < d.FieldCount(); ++i)
    if (!d.Fields(i).IsCalculated()) v << d.Fields(i).Value();
  return v;
}

// Null matches only null, so null against 0 is a change. Two values that both read as numbers are
// equal within 0.000001, which hides floating-point noise: 10.5 and 10.5000000001 are the same,
// 10.50 and 10.51 are not. Other values must be identical.
bool MesmosValores(const QVariantList& a, const QVariantList& b) {
  if (a.size() != b.size()) return false;
  for (int i = 0; i < a.size(); ++i) {
    if (a[i].isNull() != b[i].isNull()) return false;
    if (a[i].isNull()) continue;
    bool okA = false, okB = false;
    const double x = a[i].toDouble(&okA), y = b[i].toDouble(&okB);
    if (okA && okB ? std::abs(x - y) > 0.000001 : a[i] != b[i]) return false;
  }
  return true;
}

// Amounts here are computed as double, so zero is tested with a tolerance. It is far below a cent:
// 0.01 is not zero, while a leftover of 0.0000001 is.
bool Zero(double v) { return std::abs(v) < 0.000001; }

// A typed money value: empty text is 0.
double ValorDigitado(const QString& texto) {
  const QString t = texto.trimmed();
  // Also used for the typed percentage, so both percentage and value enter the calculations with
  // two decimals.
  return t.isEmpty() ? 0.0 : Arredonda(os::StrToFloat(t), 2);
}



}  // namespace frmResumoValores
}  // namespace

// Handlers hang on field objects, so they are attached each time the fields are defined. A handler
// already on the event is kept and runs first. If the dataset is open, its fields exist already
// and are linked at once instead of waiting for the next event.
void TfrmResumo::LigaEventosValores() {
  const db::DataSetEvent definidos = queTGFCAB->OnFieldsDefined;
  queTGFCAB->OnFieldsDefined = [this, definidos](db::DataSet& d) {
    if (definidos) definidos(d);
    LigaCamposValores();
  };
  if (queTGFCAB->Active()) LigaCamposValores();
}

void TfrmResumo::LigaCamposValores() {
  auto liga = [this](const char* nome, std::function<void(db::Field&)> fn) {
    db::Field* f = queTGFCAB->FindField(QLatin1String(nome));
    // A field linked earlier is skipped. Wrapping it again would chain the handler onto itself and
    // recompute the totals twice for one change.
    if (!f || CamposLigadosValores.contains(f)) return;
    CamposLigadosValores.insert(f);
    // The earlier handler is copied into the new one and runs before it, so rules attached
    // elsewhere to the same field keep working.
    auto anterior = f->OnChange;
    f->OnChange = [anterior, fn](db::Field& c) {
      if (anterior) anterior(c);
      fn(c);
    };
  };
  // These fields need nothing beyond new totals. VLRDESCTOT is among them, which is how a discount
  // written by the percentage handler reaches the totals.
  for (const char* c : {"TIPFRETE", "TIPIPIEMB", "ISSRETIDO", "VLRDESTAQUE", "VLRJURO", "VLRVENDOR", "VLROUTROS",
                        "IPIEMB", "VLRDESCTOT", "BASEICMSFRETE", "ICMSFRETE", "VLRDESCSERV", "IRFRETIDO", "CODCID"})
    liga(c, [this](db::Field& f) { AfetaOTotal(&f); });
  // Freight, insurance and packaging carry ICMS of their own, which must be set before the totals
  // are computed, so each has its own handler.
  liga("VLRFRETE", [this](db::Field& f) { queTGFCABVLRFRETEChange(f); });
  liga("VLRSEG", [this](db::Field& f) { queTGFCABVLRSEGChange(f); });
  liga("VLREMB", [this](db::Field& f) { queTGFCABVLREMBChange(f); });
  // The discount percentage (the header's PERCDESC) and value as typed.
  if (db::Field* perc = queTGFCAB->FindField(QStringLiteral("PercDesc"))) {
    perc->DisplayFormat = QStringLiteral("#0.00");
    // Unlike OnChange, the text handler is replaced, not chained. It turns what was typed into a
    // value and keeps the percentage and the discount value in step.
    perc->OnSetText = [this](db::Field& f, const QString& t) { queTGFCABPercDescSetText(f, t); };
  }
  if (db::Field* desc = queTGFCAB->FindField(QStringLiteral("VLRDESCTOT")))
    desc->OnSetText = [this](db::Field& f, const QString& t) { queTGFCABVLRDESCTOTSetText(f, t); };
}

// ---- value changes ------------------------------------------------------------------------

void TfrmResumo::AfetaOTotal(db::Field* campo) {
  // Recalculando stops a change made during a calculation from starting another. The freight
  // handler relies on it: it writes BASEICMSFRETE and ICMSFRETE with the mark held, and both
  // fields lead here. The change is still reported to CampoCabChanged in every case.
  if (!Abrindo() && !Recalculando) {
    frmResumoValores::Marca m(Recalculando);
    RecalculaTotais(true, true);
  }
  CampoCabChanged(campo);
}

// Besides answering, the search leaves the rate found in the engine, where the callers read it
// through TemAliquotaAtual, AliquotaAtual and CampoAliquota. It must therefore be called before
// them. A true answer also means that the engine exists, so callers use MotorNotas() without
// testing it.
bool TfrmResumo::TemICMSAcessorios() {
  const QString calc = CampoTOP(QStringLiteral("CALCICMS"));
  if (calc == QLatin1String("A") || calc == QLatin1String("B")) return false;
  TdmNumeracaoMotor* motor = resumo::MotorNotas();
  if (!motor) return false;
  db::DataSet& cab = *queTGFCAB;
  // A field missing from the header is passed as 0.
  auto i = [&cab](const char* c) {
    db::Field* f = frmResumoValores::Campo(cab, c);
    return f ? static_cast<int>(f->AsInteger()) : 0;
  };
  db::Field* dh = frmResumoValores::Campo(cab, "DHTIPOPER");
  return motor->BuscaAliquotaICMS(0, 0, dh ? dh->AsDateTime() : 0, QString(Letra()), i("CODPARCREMETENTE"),
                                  i("CODPARCDEST"), i("CODPARC"), i("CODEMPNEGOC"), i("CODEMP"), i("CODTIPOPER"));
}

void TfrmResumo::queTGFCABVLRFRETEChange(db::Field& campo) {
  db::DataSet& cab = *queTGFCAB;
  {
    // Held to the end of this block only. The writes inside fire AfetaOTotal, which then skips the
    // totals; they are computed once, after the block, when base, ICMS and IRRF are all in place.
    frmResumoValores::Marca m(Recalculando);
    const double frete = campo.AsFloat();
    bool mantem = false;
    double base = 0, icms = 0;
    if (!frmResumoValores::Zero(frete)) {
      // With the TOP apportioning the ICMS and TIPFRETE = S, the base and ICMS already in the
      // header are left as they are.
      if (CampoTOP(QStringLiteral("ICMSPROPFRETE")) == QLatin1String("S") && frmResumoValores::Texto(cab, "TIPFRETE") == QLatin1String("S")) {
        mantem = true;
      } else if (Familias().LadoCompra && TemICMSAcessorios()) {
        TdmNumeracaoMotor* motor = resumo::MotorNotas();
        const double aliq = motor->TemAliquotaAtual() ? motor->CampoAliquota(QStringLiteral("ALIQFRETE")).AsFloat() : 0;
        if (!frmResumoValores::Zero(aliq)) {
          const double red = motor->CampoAliquota(QStringLiteral("REDBASEFRETE")).AsFloat();
          // The base is the freight less its reduction, and the ICMS is taken on the rounded base.
          // A freight of 200 with REDBASEFRETE 20 and ALIQFRETE 12 gives a base of 160.00 and an
          // ICMS of 19.20.
          base = num::Dec(frete).Percentual(num::Decimal::Inteiro(100) - num::Dec(red)).Arredonda(2).Valor();
          icms = num::Dec(base).Percentual(num::Dec(aliq)).Arredonda(2).Valor();
        }
      }
    }
    // Base and ICMS are still 0 when the freight is zero, on the sales side or without a rate, so
    // this also clears what an earlier freight left.
    if (!mantem) {
      frmResumoValores::Define(cab, "BASEICMSFRETE", base);
      frmResumoValores::Define(cab, "ICMSFRETE", icms);
    }
    // The freight IRRF of a freight in the note for a partner that has it.
    TDmTSI* dm = Dm();
    // The order of the tests matters: the catalogue is asked for CALCIRF before the query names
    // it, since the SELECT would fail on a database without that column.
    if (frmResumoValores::Texto(cab, "TIPFRETE") == QLatin1String("S") && dm && resumo::MotorNotas() &&
        dm->dba.Catalog().ColumnExists(QStringLiteral("TGFPAR"), QStringLiteral("CALCIRF")) &&
        dm->dba
                .SelectValue(QStringLiteral("SELECT CALCIRF FROM TGFPAR WHERE CODPARC = :CODPARC"),
                             {{QStringLiteral("CODPARC"), db::BoundValue{static_cast<qint64>(frmResumoValores::Num(cab, "CODPARC"))}}})
                .toString()
                .trimmed() == QLatin1String("S"))
      resumo::MotorNotas()->CalculaIRRFFrete(cab);
  }
  RecalculaTotais(true, true);
  CampoCabChanged(&campo);
}

void TfrmResumo::queTGFCABVLRSEGChange(db::Field& campo) {
  db::DataSet& cab = *queTGFCAB;
  const double seguro = campo.AsFloat();
  // The ICMS is rewritten in two cases only: no insurance clears it, and ICMSPROPSEG = N computes
  // it here. With any other setting the stored value stays.
  if (frmResumoValores::Zero(seguro)) {
    frmResumoValores::Define(cab, "VLRICMSSEG", 0);
  } else if (CampoTOP(QStringLiteral("ICMSPROPSEG")) == QLatin1String("N")) {
    double icms = 0;
    // TemICMSAcessorios has to come before TemAliquotaAtual, as it is what looks up the rate. An
    // insurance of 50 at 18 gives 9.00; if any test fails the ICMS becomes 0.
    if (LeParamLogico(QStringLiteral("SEGINCICMS")) && TemICMSAcessorios() && resumo::MotorNotas()->TemAliquotaAtual())
      icms = num::Dec(seguro).Percentual(num::Dec(resumo::MotorNotas()->AliquotaAtual())).Arredonda(2).Valor();
    frmResumoValores::Define(cab, "VLRICMSSEG", icms);
  }
  RecalculaTotais(true, true);
  CampoCabChanged(&campo);
}

void TfrmResumo::queTGFCABVLREMBChange(db::Field& campo) {
  db::DataSet& cab = *queTGFCAB;
  // Left alone when the TOP apportions it and TIPIPIEMB is I. Otherwise it is always written, and
  // a packaging value of zero simply gives an ICMS of zero.
  if (!(CampoTOP(QStringLiteral("ICMSPROPEMBALAGEM")) == QLatin1String("S") &&
        frmResumoValores::Texto(cab, "TIPIPIEMB") == QLatin1String("I"))) {
    double icms = 0;
    if (TemICMSAcessorios() && resumo::MotorNotas()->TemAliquotaAtual())
      icms = num::Dec(campo.AsFloat()).Percentual(num::Dec(resumo::MotorNotas()->AliquotaAtual())).Arredonda(2).Valor();
    frmResumoValores::Define(cab, "VLRICMSEMB", icms);
  }
  RecalculaTotais(true, true);
  CampoCabChanged(&campo);
}

// Recomputes both taxes from the values already stored in the header, where the change handlers
// work from a field just changed. RecalculaNota uses it after the engine has run.
void TfrmResumo::CalculaICMSSeguroEmbalagem() {
  db::DataSet& cab = *queTGFCAB;
  const double seguro = frmResumoValores::Num(cab, "VLRSEG"), embalagem = frmResumoValores::Num(cab, "VLREMB");
  auto edita = [&cab] {
    // Opens an edit only from browse; a record already in edit or insert is used as it stands.
    if (cab.State() == db::DataSetState::Browse) cab.Edit();
  };
  if (frmResumoValores::Zero(seguro) && frmResumoValores::Zero(embalagem)) {
    // Without insurance and packaging the record is put in edit only if an old tax is still there,
    // so a header with nothing to clear is not touched.
    if (!frmResumoValores::Zero(frmResumoValores::Num(cab, "VLRICMSSEG")) || !frmResumoValores::Zero(frmResumoValores::Num(cab, "VLRICMSEMB"))) {
      edita();
      for (const char* c : {"VLRICMSSEG", "VLRICMSEMB"})
        if (!frmResumoValores::Zero(frmResumoValores::Num(cab, c))) frmResumoValores::Define(cab, c, 0);
    }
  } else if (TemICMSAcessorios()) {
    edita();
    const double aliq = resumo::MotorNotas()->TemAliquotaAtual() ? resumo::MotorNotas()->AliquotaAtual() : 0;
    // With SEGINCICMS off the insurance ICMS is not written, whereas the packaging ICMS below is.
    // A rate that was not found counts as 0.
    if (LeParamLogico(QStringLiteral("SEGINCICMS"))) frmResumoValores::Define(cab, "VLRICMSSEG", num::Dec(seguro).Percentual(num::Dec(aliq)).Arredonda(2).Valor());
    frmResumoValores::Define(cab, "VLRICMSEMB", num::Dec(embalagem).Percentual(num::Dec(aliq)).Arredonda(2).Valor());
  }
  RecalculaTotais(true, true);
}

// ---- discount ------------------------------------------------------------------------------

namespace {
namespace frmResumoValores {

enum class ModoDesconto { MateriaPrima, Promocional, Distribuido, Simples };

}  // namespace frmResumoValores
}  // namespace

void TfrmResumo::queTGFCABPercDescSetText(db::Field& campo, const QString& texto) {
  db::DataSet& cab = *queTGFCAB;
  const TParamResumo& p = Param();
  const double perc = frmResumoValores::ValorDigitado(texto);
  // A DescBasePeNota of 0 means no limit. The test comes before the write, so a refused percentage
  // never reaches the field.
  if (!frmResumoValores::Zero(p.DescBasePeNota) && perc > p.DescBasePeNota) throw Exception(QString::fromUtf8(frmResumoValores::kExcedeuLimite));
  frmResumoValores::Grava(&campo, perc);
  // The discount: the percentage of its base, rounded to cents at the end.
  num::Decimal desconto;
  auto d = [&cab](const char* nome) { return num::Dec(frmResumoValores::Num(cab, nome)); };
  if (!frmResumoValores::Zero(perc)) {
    if (p.ModoPrecoMP) {
      const double base = TotalProdutosNota();
      if (base <= 0) {
        if (!NotaSemItens()) {
          // The percentage was already written above and is zeroed before the exception, so the
          // header does not keep a percentage that gave no discount. A note still without items
          // raises nothing and keeps it for later.
          frmResumoValores::Grava(&campo, 0);
          throw Exception(QStringLiteral("Os produtos desta nota não permitem desconto. Zerando desconto."));
        }
      } else {
        desconto = num::Dec(base).Percentual(num::Dec(perc));
      }
    } else if (LeParamLogico(QStringLiteral("DESCTOTPROMO"))) {
      // VLRNOTA is already net of discounts, so they are added back, and the promotional items are
      // taken out. With VLRNOTA 900, promotion 200 and VLRDESCTOT 100 the base is 800, and 5%
      // gives 40. The maximum with zero keeps a negative base from producing a negative discount.
      const num::Decimal base = d("VLRNOTA") - num::Dec(TotalItensPromocao()) + d("VLRDESCTOT") + d("VLRDESCSERV");
      desconto = std::max(num::Decimal(), base.Percentual(num::Dec(perc)));
    } else if (p.DistJDConf && Familias().LadoVenda) {
      // With a limit set the base is TOTDISPDESC from the header; otherwise it is the sum the
      // product tab reports, or 0 without that tab.
      const double base = !frmResumoValores::Zero(p.DescBasePeNota) ? frmResumoValores::Num(cab, "TOTDISPDESC")
                          : ItensProdutos         ? ItensProdutos->SomaDescontosItens(p.VordaLine).BaseValorItens
                                                  : 0.0;
      if (!frmResumoValores::Zero(p.DescBasePeNota) && base <= 0) frmResumoValores::Grava(&campo, 0);
      if (frmResumoValores::Zero(base)) {
        if (!NotaSemItens()) throw Exception(QString::fromUtf8(frmResumoValores::kSemDesconto));
      } else {
        desconto = num::Dec(base).Percentual(num::Dec(perc));
      }
    } else {
      // The base is the note before discounts: 850 + 100 + 50 gives 1000, so 10% is 100.
      desconto = (d("VLRNOTA") + d("VLRDESCTOT") + d("VLRDESCSERV")).Percentual(num::Dec(perc));
    }
  }
  // The discount value follows; its change handler recomputes the totals.
  frmResumoValores::Marca m(AplicandoPercentual);
  // Only the text handler is silenced; the change handler has to stay on, because the totals
  // depend on it.
  frmResumoValores::SemEventos semTexto(cab.FindField(QStringLiteral("VLRDESCTOT")), false, true);
  frmResumoValores::Define(cab, "VLRDESCTOT", desconto.Arredonda(2).Valor());
}

// The reverse of the percentage handler: the typed value is kept as it is and the percentage is
// derived from it. The refusals come before either field is written.
void TfrmResumo::queTGFCABVLRDESCTOTSetText(db::Field& campo, const QString& texto) {
  db::DataSet& cab = *queTGFCAB;
  const TParamResumo& p = Param();
  const double valor = frmResumoValores::ValorDigitado(texto);
  const bool venda = Familias().LadoVenda;
  if (p.ModoPrecoMP && venda && !frmResumoValores::Zero(valor) && frmResumoValores::Zero(frmResumoValores::Num(cab, "AD_TOTPROD")))
    throw Exception(QString::fromUtf8(frmResumoValores::kApenasServico));
  // Only services: the discount goes to them.
  if (!frmResumoValores::Zero(valor) && ItensProdutos && ItensProdutos->EstaVazio() && ItensServicos && !ItensServicos->EstaVazio()) {
    ui::ShowMessage(QStringLiteral("Não foram informados Produtos p/ter desconto, passando o desconto para os serviços."));
    // This write fires the change handler of VLRDESCSERV, which recomputes the totals. The return
    // leaves VLRDESCTOT and the percentage as they were.
    frmResumoValores::Define(cab, "VLRDESCSERV", valor);
    return;
  }
  double perc = 0;
  if (!frmResumoValores::Zero(valor)) {
    // Percentage of the value over its base: 50 over 400 gives 12.5. A zero base gives 0 while the
    // note has no items.
    auto porBase = [&](double base) {
      if (frmResumoValores::Zero(base)) {
        // No base: nothing to divide by; with items the discount is refused.
        if (!NotaSemItens()) throw Exception(QString::fromUtf8(frmResumoValores::kSemDesconto));
        return 0.0;
      }
      return valor / base * 100;
    };
    if (p.ModoPrecoMP && venda) {
      perc = porBase(TotalProdutosNota());
    } else if (p.DistJDConf && venda) {
      perc = porBase(ItensProdutos ? ItensProdutos->SomaDescontosItens(p.VordaLine).BaseValorItens : 0.0);
      // Rounded before the comparison, so that the figure tested is the one to be stored: with a
      // limit of 10, 10.004 passes as 10.00 and 10.006 is refused as 10.01.
      if (!frmResumoValores::Zero(p.DescBasePeNota) && Arredonda(perc, 2) > p.DescBasePeNota)
        throw Exception(QString::fromUtf8(frmResumoValores::kExcedeuLimite));
    } else if (LeParamLogico(QStringLiteral("DESCTOTPROMO"))) {
      auto d = [&cab](const char* nome) { return num::Dec(frmResumoValores::Num(cab, nome)); };
      const num::Decimal base = d("VLRNOTA") - num::Dec(TotalItensPromocao()) + d("VLRDESCTOT") + d("VLRDESCSERV");
      // When promotional items leave no positive base, the value is accepted with a percentage of
      // 0.
      perc = base > num::Decimal() ? num::Dec(valor).BaseDe(base).Valor() : 0;
    } else {
      auto d = [&cab](const char* nome) { return num::Dec(frmResumoValores::Num(cab, nome)); };
      // The discount still stored is added back, not the one being typed. With VLRNOTA 900 and a
      // stored discount of 100 the base is 1000, so a typed 50 becomes 5%.
      const num::Decimal base = d("VLRNOTA") + d("VLRDESCTOT") + d("VLRDESCSERV");
      perc = num::Dec(valor).BaseDe(base).Valor();
    }
  }
  perc = Arredonda(perc, 2);
  if (db::Field* pf = cab.FindField(QStringLiteral("PercDesc")); pf && !frmResumoValores::Zero(pf->AsFloat() - perc)) {
    // The text handler of the percentage is silenced, since it would compute the discount again
    // from the rounded percentage.
    frmResumoValores::SemEventos semTexto(pf, false, true);
    frmResumoValores::Grava(pf, perc);
  }
  // Writing 0 into a null field counts as a change, so a typed zero is stored.
  if (!frmResumoValores::Zero(campo.AsFloat() - valor) || campo.IsNull()) {
    // Keeps AplicaPercDesconto from replacing the typed value through the rounded percentage: 10
    // over 300 is stored as 3.33%, which would come back as 9.99.
    frmResumoValores::Marca m(AplicandoValorDesconto);
    frmResumoValores::Grava(&campo, valor);
  }
}

// Keeps the discount at its percentage when the note's value changes by other means. It adjusts
// VLRNOTA and VLRDESCTOT together, without their handlers.
void TfrmResumo::AplicaPercDesconto() {
  db::DataSet& cab = *queTGFCAB;
  db::Field* pf = frmResumoValores::Campo(cab, "PercDesc");
  // Nothing is done with the percentage hidden or zero, nor while either discount handler is
  // writing, because the value is then already settled.
  if (!pf || !pf->Visible || frmResumoValores::Zero(pf->AsFloat()) || AplicandoPercentual || AplicandoValorDesconto) return;
  const TParamResumo& p = Param();
  double base;
  if (p.ModoPrecoMP) {
    base = TotalProdutosNota();
    if (base <= 0 && (!frmResumoValores::Zero(frmResumoValores::Num(cab, "VLRDESCTOT")) || !frmResumoValores::Zero(pf->AsFloat()))) frmResumoValores::Grava(pf, 0);
  } else if (p.DistJDConf && Familias().LadoVenda) {
    if (!frmResumoValores::Zero(p.DescBasePeNota)) {
      base = frmResumoValores::Num(cab, "TOTDISPDESC");
      if (base <= 0 && !frmResumoValores::Zero(pf->AsFloat())) frmResumoValores::Grava(pf, 0);
    } else {
      base = ItensProdutos ? ItensProdutos->SomaDescontosItens(p.VordaLine).BaseValorItens : 0.0;
      if (frmResumoValores::Zero(base) && !frmResumoValores::Zero(frmResumoValores::Num(cab, "VLRNOTA") + frmResumoValores::Num(cab, "VLRDESCTOT")) && !NotaSemItens())
        throw Exception(QString::fromUtf8(frmResumoValores::kSemDesconto));
    }
  } else {
    // The discount in force is added back, so applying the same percentage again gives the same
    // result instead of discounting an amount already discounted.
    base = (num::Dec(frmResumoValores::Num(cab, "VLRNOTA")) + num::Dec(frmResumoValores::Num(cab, "VLRDESCTOT"))).Valor();
  }
  const double desconto = num::Dec(base).Percentual(num::Dec(pf->AsFloat())).Arredonda(2).Valor();
  const double anterior = frmResumoValores::Num(cab, "VLRDESCTOT");
  {
    // Change events are off for both fields until the block ends; otherwise the totals would run
    // between the two writes, with VLRNOTA and VLRDESCTOT out of step.
    frmResumoValores::SemEventos semNota(cab.FindField(QStringLiteral("VLRNOTA")), true, false);
    frmResumoValores::SemEventos semDesconto(cab.FindField(QStringLiteral("VLRDESCTOT")), true, true);
    // The old discount is given back and the new one taken off: 900 with a discount going from 100
    // to 120 becomes 880. The sum of both fields stays at 1000.
    frmResumoValores::Define(cab, "VLRNOTA",
           (num::Dec(frmResumoValores::Num(cab, "VLRNOTA")) + num::Dec(anterior) - num::Dec(desconto)).Arredonda(2).Valor());
    frmResumoValores::Define(cab, "VLRDESCTOT", desconto);
  }
  // Only a changed discount recomputes again (the same discount would
  // recompute without end).
  if (!frmResumoValores::Zero(desconto - anterior) && !frmResumoValores::Zero(frmResumoValores::Num(cab, "VLRNOTA") - frmResumoValores::Num(cab, "BASEICMS"))) RecalculaTotais(true, true);
}

// ---- recalculation ----------------------------------------------------------------------------

void TfrmResumo::RecalcularNota(bool cabecalho, bool suprime) {
  Q_UNUSED(cabecalho);
  // RecalculoNotaRodando is raised by RecalculaNota, so a request that arrives while it runs is
  // dropped, not queued.
  if (suprime || RecalculoNotaRodando) return;
  // A note with STATUSNOTA = L is always recomputed; any other is left out only when the TOP has
  // CALCICMS = G.
  if (frmResumoValores::Texto(*queTGFCAB, "STATUSNOTA") == QLatin1String("L") || CampoTOP(QStringLiteral("CALCICMS")) != QLatin1String("G"))
    RecalculaNota();
}

// The engine works on the stored note, not on the open dataset. That fixes the order: store, let
// the engine compute, reload, then finish in the header what depends on the reloaded values.
void TfrmResumo::RecalculaNota() {
  db::DataSet& cab = *queTGFCAB;
  if (!cab.Active() || cab.IsEmpty()) return;
  frmResumoValores::Marca m(RecalculoNotaRodando);
  // 1. Pending edits end; the header is stored.
  if (cab.State() == db::DataSetState::Edit || cab.State() == db::DataSetState::Insert) {
    // The detail tabs are closed before the header is posted, so their pending rows are stored
    // when the engine reads the note.
    FechaEdicaoDetalhes();
    if (cab.State() == db::DataSetState::Edit) cab.Post();
  }
  // A header still being inserted has no note to recompute.
  if (cab.State() == db::DataSetState::Insert) return;
  // 2. The engine recomputes taxes and totals, in a transaction of its own
  // when none is open.
  TDmTSI* dm = Dm();
  if (TdmNumeracaoMotor* motor = resumo::MotorNotas(); motor && dm) {
    // Commit is reached only if CalculaICMS returns; an exception leaves the method before it and
    // before the header is reloaded.
    db::Transaction t(dm->dba);
    motor->CalculaICMS(frmResumoValores::Campo(cab, "NUNOTA")->AsInteger(), 1);
    t.Commit();
  }
  // 3. Reloaded; the value before it is kept.
  const double valorAntes = frmResumoValores::Num(cab, "VLRNOTA");
  // Brings in what the engine wrote. The note's value has to be read before this call, because the
  // reload replaces it.
  ReabreCabecalho();
  ValorNotaAnterior = valorAntes;
  // 4. The financial.
  AtualizaFinanceiro();
  // 5. Insurance and packaging ICMS.
  if (cab.State() == db::DataSetState::Browse) cab.Edit();
  // Taken after the edit is opened and before the taxes are computed, so the comparison below
  // shows just what CalculaICMSSeguroEmbalagem and its totals changed.
  const QVariantList antes = frmResumoValores::Valores(cab);
  CalculaICMSSeguroEmbalagem();
  // 6. Stored only when some value changed.
  if (cab.State() != db::DataSetState::Edit) return;
  if (!frmResumoValores::MesmosValores(antes, frmResumoValores::Valores(cab))) {
    if (NotaFinanceiro) {
      // The instalments are checked against the new total before the header is stored, so an error
      // that is passed on prevents the post.
      try {
        NotaFinanceiro->ConfereTotal();
      } catch (const Exception& e) {
        // Formula instalments are recomputed; any other error ends here
        // with the header still in edit.
        if (!e.Message().contains(QStringLiteral("Fórmula"))) throw;
        NotaFinanceiro->RecalculaParcelas();
      }
    }
    // Both marks cover this single Post and fall when the block ends, so the user's own later
    // posts run with their rules as usual.
    frmResumoValores::Marca semRegras(RegrasPostDesligadas);
    frmResumoValores::Marca semPosPost(PosPostDesligado);
    cab.Post();
  } else {
    // The edit was opened only to compute; with no difference it is dropped instead of storing an
    // identical record.
    CancelaSemEvento();
  }
}
