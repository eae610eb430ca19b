#include "commercial/noteheader/resumoValores.h"

#include <QLabel>
#include <QSet>
#include <QWidget>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/forms/DBInsp.h"
#include "base/servicos/IFrmTiposDeNegociacao.h"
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
namespace resumoValores {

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

// An amount the code computed, written as the field keeps it.
void Grava(db::Field* f, const num::Decimal& v) {
  resumo::EscreveForcado(f, [v](db::Field& c) { c.SetAsDecimal(v); });
}

void Define(db::DataSet& d, const char* nome, const num::Decimal& v) { Grava(d.FindField(QLatin1String(nome)), v); }

// The stored values of the current record (compared to tell a change).
QVariantList Valores(db::DataSet& d) {
  QVariantList v;
  for (int i = 0; i < d.FieldCount(); ++i)
    if (!d.Fields(i).IsCalculated()) v << d.Fields(i).Value();
  return v;
}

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

bool Zero(double v) { return std::abs(v) < 0.000001; }

// A typed value (an amount or a percentage) to the cent: empty text is 0.
num::Decimal ValorDigitado(const QString& texto) {
  const QString t = texto.trimmed();
  return t.isEmpty() ? num::Decimal() : num::Decimal::De(os::StrToFloat(t)).Arredonda(2);
}

// Gives an empty field its default; a missing field is skipped.
void Padrao(db::DataSet& d, const char* campo, const QVariant& valor) {
  db::Field* f = d.FindField(QLatin1String(campo));
  if (f && (f->IsNull() || f->AsString().trimmed().isEmpty())) f->SetValue(valor);
}

enum class ModoDesconto { MateriaPrima, Promocional, Distribuido, Simples };

}  // namespace resumoValores
}  // namespace

void TResumoValores::Padroes() {
  db::DataSet& cab = *j_.queTGFCAB;
  TDmTSI* dm = j_.Dm();
  // 1. The items' kept value; the user's seller.
  j_.ZeraValorItens();
  if (dm) {
    db::Field* vend = cab.FindField(QStringLiteral("CODVEND"));
    if (vend && (vend->IsNull() || vend->AsInteger() == 0)) {
      const QVariant v = dm->dba.SelectValue(QStringLiteral("SELECT CODVEND FROM TSIUSU WHERE CODUSU = :CODUSU"),
                                             {{QStringLiteral("CODUSU"), db::BoundValue{dm->CodUsuLogado}}});
      if (!v.isNull()) vend->SetAsInteger(v.toLongLong());
    }
  }
  // 2. Defaults of empty fields.
  resumoValores::Padrao(cab, "CIF_FOB", QStringLiteral("F"));
  resumoValores::Padrao(cab, "TIPIPIEMB", QStringLiteral("N"));
  resumoValores::Padrao(cab, "TIPFRETE", QStringLiteral("N"));
  resumoValores::Padrao(cab, "ISSRETIDO", QStringLiteral("N"));
  QString irfRetido = QStringLiteral("N");
  if (j_.Param().TemFunrural && j_.LeParamLogico(QStringLiteral("RETEMFUNRFIN")))
    irfRetido = QStringLiteral("N");
  else if (j_.LeParamLogico(QStringLiteral("RETEMINSS")))
    irfRetido = QStringLiteral("S");
  resumoValores::Padrao(cab, "IRFRETIDO", irfRetido);
  if (dm) {
    db::Field* dtNeg = cab.FindField(QStringLiteral("DTNEG"));
    if (dtNeg && dtNeg->IsNull()) dtNeg->SetAsDateTime(dm->DataServidor());
  }
  // 3. The value columns must not come with a default: the user is told.
  const struct {
    const char* campo;
    const char* aviso;
  } valores[] = {{"VLRNOTA", "Valor nota com valor padrão! Isto pode gerar erro!"},
                 {"VLRDESCTOT", "Valor desconto com valor padrão! Isto pode gerar erro!"},
                 {"VLRJURO", "Valor juros com valor padrão! Isto pode gerar erro!"}};
  for (const auto& v : valores) {
    db::Field* f = cab.FindField(QLatin1String(v.campo));
    if (f && f->AsFloat() != 0) ui::ShowMessage(QString::fromUtf8(v.aviso));
  }
  // 4. Kept values reset; the focus goes past the header inspector.
  j_.ValorNotaCalculado = 0;
  j_.ValorNotaAnterior = num::Decimal();
  if (j_.isVisible()) {
    QWidget* w = j_.dbiCab->nextInFocusChain();
    while (w && w != j_.dbiCab && j_.dbiCab->isAncestorOf(w)) w = w->nextInFocusChain();
    if (w && w != j_.dbiCab) w->setFocus();
  }
  // 5. Requisitions and transfers: no partner is partner 0.
  if (QStringLiteral("JLQT").contains(j_.Letra())) {
    db::Field* parc = cab.FindField(QStringLiteral("CODPARC"));
    if (parc && parc->IsNull()) parc->SetAsInteger(0);
  }
  // 6. The number comes at the first post.
  if (db::Field* nu = cab.FindField(QStringLiteral("NUNOTA"))) nu->Clear();
  // 8. The negotiation window cleared; the NF-e operation tag empty.
  if (j_.TiposNegociacao) j_.TiposNegociacao->Limpa();
  // A new note has no release yet: the tabs' released term starts at 0.
  j_.InformaPrazoLiberado(0);
  if ((j_.Letra() == QLatin1Char('P') || j_.Letra() == QLatin1Char('V')) &&
      j_.LeParamInteiro(QStringLiteral("RUDUDOTNS")) != 0)
    j_.AplicaConvenio();
  if (db::Field* tag = cab.FindField(QStringLiteral("TIPOPTAGJNFE"))) tag->Clear();
}

void TResumoValores::Liga() {
  const db::DataSetEvent definidos = j_.queTGFCAB->OnFieldsDefined;
  j_.queTGFCAB->OnFieldsDefined = [this, definidos](db::DataSet& d) {
    if (definidos) definidos(d);
    LigaCampos();
  };
  if (j_.queTGFCAB->Active()) LigaCampos();
}

void TResumoValores::LigaCampos() {
  auto liga = [this](const char* nome, std::function<void(db::Field&)> fn) {
    db::Field* f = j_.queTGFCAB->FindField(QLatin1String(nome));
    if (!f || camposLigados_.contains(f)) return;
    camposLigados_.insert(f);
    auto anterior = f->OnChange;
    f->OnChange = [anterior, fn](db::Field& c) {
      if (anterior) anterior(c);
      fn(c);
    };
  };
  for (const char* c : {"TIPFRETE", "TIPIPIEMB", "ISSRETIDO", "VLRDESTAQUE", "VLRJURO", "VLRVENDOR", "VLROUTROS",
                        "IPIEMB", "VLRDESCTOT", "BASEICMSFRETE", "ICMSFRETE", "VLRDESCSERV", "IRFRETIDO", "CODCID"})
    liga(c, [this](db::Field& f) { AfetaOTotal(&f); });
  liga("VLRFRETE", [this](db::Field& f) { FreteMudou(f); });
  liga("VLRSEG", [this](db::Field& f) { SeguroMudou(f); });
  liga("VLREMB", [this](db::Field& f) { EmbalagemMudou(f); });
  // The discount percentage (the header's PERCDESC) and value as typed.
  if (db::Field* perc = j_.queTGFCAB->FindField(QStringLiteral("PercDesc"))) {
    perc->DisplayFormat = QStringLiteral("#0.00");
    perc->OnSetText = [this](db::Field& f, const QString& t) { PercentualDigitado(f, t); };
  }
  if (db::Field* desc = j_.queTGFCAB->FindField(QStringLiteral("VLRDESCTOT")))
    desc->OnSetText = [this](db::Field& f, const QString& t) { DescontoDigitado(f, t); };
}

void TResumoValores::AfetaOTotal(db::Field* campo) {
  if (!j_.Abrindo() && !j_.Recalculando) {
    resumoValores::Marca m(j_.Recalculando);
    j_.RecalculaTotais(true, true);
  }
  j_.CampoCabChanged(campo);
}

bool TResumoValores::TemICMSAcessorios() {
  const QString calc = j_.CampoTOP(QStringLiteral("CALCICMS"));
  if (calc == QLatin1String("A") || calc == QLatin1String("B")) return false;
  TdmNumeracaoMotor* motor = resumo::MotorNotas();
  if (!motor) return false;
  db::DataSet& cab = *j_.queTGFCAB;
  auto i = [&cab](const char* c) {
    db::Field* f = resumoValores::Campo(cab, c);
    return f ? static_cast<int>(f->AsInteger()) : 0;
  };
  db::Field* dh = resumoValores::Campo(cab, "DHTIPOPER");
  return motor->BuscaAliquotaICMS(0, 0, dh ? dh->AsDateTime() : 0, QString(j_.Letra()), i("CODPARCREMETENTE"),
                                  i("CODPARCDEST"), i("CODPARC"), i("CODEMPNEGOC"), i("CODEMP"), i("CODTIPOPER"));
}

void TResumoValores::FreteMudou(db::Field& campo) {
  db::DataSet& cab = *j_.queTGFCAB;
  {
    resumoValores::Marca m(j_.Recalculando);
    const double frete = campo.AsFloat();
    bool mantem = false;
    double base = 0, icms = 0;
    if (!resumoValores::Zero(frete)) {
      if (j_.CampoTOP(QStringLiteral("ICMSPROPFRETE")) == QLatin1String("S") &&
          resumoValores::Texto(cab, "TIPFRETE") == QLatin1String("S")) {
        mantem = true;
      } else if (j_.Familias().LadoCompra && TemICMSAcessorios()) {
        TdmNumeracaoMotor* motor = resumo::MotorNotas();
        const double aliq = motor->TemAliquotaAtual() ? motor->CampoAliquota(QStringLiteral("ALIQFRETE")).AsFloat() : 0;
        if (!resumoValores::Zero(aliq)) {
          const double red = motor->CampoAliquota(QStringLiteral("REDBASEFRETE")).AsFloat();
          base = num::Dec(frete).Percentual(num::Decimal::Inteiro(100) - num::Dec(red)).Arredonda(2).Valor();
          icms = num::Dec(base).Percentual(num::Dec(aliq)).Arredonda(2).Valor();
        }
      }
    }
    if (!mantem) {
      resumoValores::Define(cab, "BASEICMSFRETE", base);
      resumoValores::Define(cab, "ICMSFRETE", icms);
    }
    // The freight IRRF of a freight in the note for a partner that has it.
    TDmTSI* dm = j_.Dm();
    if (resumoValores::Texto(cab, "TIPFRETE") == QLatin1String("S") && dm && resumo::MotorNotas() &&
        dm->dba.Catalog().ColumnExists(QStringLiteral("TGFPAR"), QStringLiteral("CALCIRF")) &&
        dm->dba.SelectValue(QStringLiteral("SELECT CALCIRF FROM TGFPAR WHERE CODPARC = :CODPARC"),
                            {{QStringLiteral("CODPARC"),
                              db::BoundValue{static_cast<qint64>(resumoValores::Num(cab, "CODPARC"))}}})
                .toString()
                .trimmed() == QLatin1String("S"))
      resumo::MotorNotas()->CalculaIRRFFrete(cab);
  }
  j_.RecalculaTotais(true, true);
  j_.CampoCabChanged(&campo);
}

void TResumoValores::SeguroMudou(db::Field& campo) {
  db::DataSet& cab = *j_.queTGFCAB;
  const double seguro = campo.AsFloat();
  if (resumoValores::Zero(seguro)) {
    resumoValores::Define(cab, "VLRICMSSEG", 0);
  } else if (j_.CampoTOP(QStringLiteral("ICMSPROPSEG")) == QLatin1String("N")) {
    double icms = 0;
    if (j_.LeParamLogico(QStringLiteral("SEGINCICMS")) && TemICMSAcessorios() &&
        resumo::MotorNotas()->TemAliquotaAtual())
      icms = num::Dec(seguro).Percentual(num::Dec(resumo::MotorNotas()->AliquotaAtual())).Arredonda(2).Valor();
    resumoValores::Define(cab, "VLRICMSSEG", icms);
  }
  j_.RecalculaTotais(true, true);
  j_.CampoCabChanged(&campo);
}

void TResumoValores::EmbalagemMudou(db::Field& campo) {
  db::DataSet& cab = *j_.queTGFCAB;
  if (!(j_.CampoTOP(QStringLiteral("ICMSPROPEMBALAGEM")) == QLatin1String("S") &&
        resumoValores::Texto(cab, "TIPIPIEMB") == QLatin1String("I"))) {
    double icms = 0;
    if (TemICMSAcessorios() && resumo::MotorNotas()->TemAliquotaAtual())
      icms = num::Dec(campo.AsFloat()).Percentual(num::Dec(resumo::MotorNotas()->AliquotaAtual())).Arredonda(2).Valor();
    resumoValores::Define(cab, "VLRICMSEMB", icms);
  }
  j_.RecalculaTotais(true, true);
  j_.CampoCabChanged(&campo);
}

void TResumoValores::CalculaICMSSeguroEmbalagem() {
  db::DataSet& cab = *j_.queTGFCAB;
  const num::Decimal seguro = resumo::Valor(cab, "VLRSEG"), embalagem = resumo::Valor(cab, "VLREMB");
  auto edita = [&cab] {
    if (cab.State() == db::DataSetState::Browse) cab.Edit();
  };
  if (seguro.Zero() && embalagem.Zero()) {
    if (!resumoValores::Zero(resumoValores::Num(cab, "VLRICMSSEG")) ||
        !resumoValores::Zero(resumoValores::Num(cab, "VLRICMSEMB"))) {
      edita();
      for (const char* c : {"VLRICMSSEG", "VLRICMSEMB"})
        if (!resumoValores::Zero(resumoValores::Num(cab, c))) resumoValores::Define(cab, c, 0);
    }
  } else if (TemICMSAcessorios()) {
    edita();
    const double aliq = resumo::MotorNotas()->TemAliquotaAtual() ? resumo::MotorNotas()->AliquotaAtual() : 0;
    if (j_.LeParamLogico(QStringLiteral("SEGINCICMS")))
      resumoValores::Define(cab, "VLRICMSSEG", seguro.Percentual(num::Dec(aliq)).Arredonda(2));
    resumoValores::Define(cab, "VLRICMSEMB", embalagem.Percentual(num::Dec(aliq)).Arredonda(2));
  }
  j_.RecalculaTotais(true, true);
}

void TResumoValores::PercentualDigitado(db::Field& campo, const QString& texto) {
  db::DataSet& cab = *j_.queTGFCAB;
  const TParamResumo& p = j_.Param();
  const num::Decimal perc = resumoValores::ValorDigitado(texto);
  if (!resumoValores::Zero(p.DescBasePeNota) && perc.Valor() > p.DescBasePeNota)
    throw Exception(QString::fromUtf8(resumoValores::kExcedeuLimite));
  resumoValores::Grava(&campo, perc.Valor());
  // The discount: the percentage of its base, rounded to cents at the end.
  num::Decimal desconto;
  auto d = [&cab](const char* nome) { return resumo::Valor(cab, nome); };
  if (!perc.Zero()) {
    if (p.ModoPrecoMP) {
      const num::Decimal base = num::Dec(j_.TotalProdutosNota());
      if (base <= num::Decimal()) {
        if (!j_.NotaSemItens()) {
          resumoValores::Grava(&campo, 0);
          throw Exception(QStringLiteral("Os produtos desta nota não permitem desconto. Zerando desconto."));
        }
      } else {
        desconto = base.Percentual(perc);
      }
    } else if (j_.LeParamLogico(QStringLiteral("DESCTOTPROMO"))) {
      const num::Decimal base = d("VLRNOTA") - num::Dec(j_.TotalItensPromocao()) + d("VLRDESCTOT") + d("VLRDESCSERV");
      desconto = std::max(num::Decimal(), base.Percentual(perc));
    } else if (p.DistJDConf && j_.Familias().LadoVenda) {
      const num::Decimal base =
          !resumoValores::Zero(p.DescBasePeNota) ? resumo::Valor(cab, "TOTDISPDESC")
          : j_.ItensProdutos ? num::Dec(j_.ItensProdutos->SomaDescontosItens(p.VordaLine).BaseValorItens)
                             : num::Decimal();
      if (!resumoValores::Zero(p.DescBasePeNota) && base <= num::Decimal()) resumoValores::Grava(&campo, 0);
      if (base.Zero()) {
        if (!j_.NotaSemItens()) throw Exception(QString::fromUtf8(resumoValores::kSemDesconto));
      } else {
        desconto = base.Percentual(perc);
      }
    } else {
      desconto = (d("VLRNOTA") + d("VLRDESCTOT") + d("VLRDESCSERV")).Percentual(perc);
    }
  }
  // The discount value follows; its change handler recomputes the totals.
  resumoValores::Marca m(j_.AplicandoPercentual);
  resumoValores::SemEventos semTexto(cab.FindField(QStringLiteral("VLRDESCTOT")), false, true);
  resumoValores::Define(cab, "VLRDESCTOT", desconto.Arredonda(2).Valor());
}

void TResumoValores::DescontoDigitado(db::Field& campo, const QString& texto) {
  db::DataSet& cab = *j_.queTGFCAB;
  const TParamResumo& p = j_.Param();
  const num::Decimal valor = resumoValores::ValorDigitado(texto);
  const bool venda = j_.Familias().LadoVenda;
  if (p.ModoPrecoMP && venda && !valor.Zero() &&
      resumoValores::Zero(resumoValores::Num(cab, "AD_TOTPROD")))
    throw Exception(QString::fromUtf8(resumoValores::kApenasServico));
  // Only services: the discount goes to them.
  if (!valor.Zero() && j_.ItensProdutos && j_.ItensProdutos->EstaVazio() && j_.ItensServicos &&
      !j_.ItensServicos->EstaVazio()) {
    ui::ShowMessage(
        QStringLiteral("Não foram informados Produtos p/ter desconto, passando o desconto para os serviços."));
    resumoValores::Define(cab, "VLRDESCSERV", valor);
    return;
  }
  double perc = 0;
  if (!valor.Zero()) {
    auto porBase = [&](double base) {
      if (resumoValores::Zero(base)) {
        // No base: nothing to divide by; with items the discount is refused.
        if (!j_.NotaSemItens()) throw Exception(QString::fromUtf8(resumoValores::kSemDesconto));
        return 0.0;
      }
      return valor.Valor() / base * 100;
    };
    if (p.ModoPrecoMP && venda) {
      perc = porBase(j_.TotalProdutosNota());
    } else if (p.DistJDConf && venda) {
      perc = porBase(j_.ItensProdutos ? j_.ItensProdutos->SomaDescontosItens(p.VordaLine).BaseValorItens : 0.0);
      if (!resumoValores::Zero(p.DescBasePeNota) && Arredonda(perc, 2) > p.DescBasePeNota)
        throw Exception(QString::fromUtf8(resumoValores::kExcedeuLimite));
    } else if (j_.LeParamLogico(QStringLiteral("DESCTOTPROMO"))) {
      auto d = [&cab](const char* nome) { return resumo::Valor(cab, nome); };
      const num::Decimal base = d("VLRNOTA") - num::Dec(j_.TotalItensPromocao()) + d("VLRDESCTOT") + d("VLRDESCSERV");
      perc = base > num::Decimal() ? valor.BaseDe(base).Valor() : 0;
    } else {
      auto d = [&cab](const char* nome) { return resumo::Valor(cab, nome); };
      const num::Decimal base = d("VLRNOTA") + d("VLRDESCTOT") + d("VLRDESCSERV");
      perc = valor.BaseDe(base).Valor();
    }
  }
  perc = Arredonda(perc, 2);
  if (db::Field* pf = cab.FindField(QStringLiteral("PercDesc")); pf && !resumoValores::Zero(pf->AsFloat() - perc)) {
    resumoValores::SemEventos semTexto(pf, false, true);
    resumoValores::Grava(pf, perc);
  }
  if (campo.AsDecimal() != valor || campo.IsNull()) {
    resumoValores::Marca m(j_.AplicandoValorDesconto);
    resumoValores::Grava(&campo, valor);
  }
}

void TResumoValores::AplicaPercDesconto() {
  db::DataSet& cab = *j_.queTGFCAB;
  db::Field* pf = resumoValores::Campo(cab, "PercDesc");
  if (!pf || !pf->Visible || resumoValores::Zero(pf->AsFloat()) || j_.AplicandoPercentual || j_.AplicandoValorDesconto)
    return;
  const TParamResumo& p = j_.Param();
  double base;
  if (p.ModoPrecoMP) {
    base = j_.TotalProdutosNota();
    if (base <= 0 &&
        (!resumoValores::Zero(resumoValores::Num(cab, "VLRDESCTOT")) || !resumoValores::Zero(pf->AsFloat())))
      resumoValores::Grava(pf, 0);
  } else if (p.DistJDConf && j_.Familias().LadoVenda) {
    if (!resumoValores::Zero(p.DescBasePeNota)) {
      base = resumoValores::Num(cab, "TOTDISPDESC");
      if (base <= 0 && !resumoValores::Zero(pf->AsFloat())) resumoValores::Grava(pf, 0);
    } else {
      base = j_.ItensProdutos ? j_.ItensProdutos->SomaDescontosItens(p.VordaLine).BaseValorItens : 0.0;
      if (resumoValores::Zero(base) &&
          !resumoValores::Zero(resumoValores::Num(cab, "VLRNOTA") + resumoValores::Num(cab, "VLRDESCTOT")) &&
          !j_.NotaSemItens())
        throw Exception(QString::fromUtf8(resumoValores::kSemDesconto));
    }
  } else {
    base = (num::Dec(resumoValores::Num(cab, "VLRNOTA")) + num::Dec(resumoValores::Num(cab, "VLRDESCTOT"))).Valor();
  }
  const num::Decimal desconto = num::Dec(base).Percentual(num::Dec(pf->AsFloat())).Arredonda(2);
  const num::Decimal anterior = resumo::Valor(cab, "VLRDESCTOT");
  {
    resumoValores::SemEventos semNota(cab.FindField(QStringLiteral("VLRNOTA")), true, false);
    resumoValores::SemEventos semDesconto(cab.FindField(QStringLiteral("VLRDESCTOT")), true, true);
    resumoValores::Define(
        cab, "VLRNOTA",
        (resumo::Valor(cab, "VLRNOTA") + anterior - desconto).Arredonda(2));
    resumoValores::Define(cab, "VLRDESCTOT", desconto);
  }
  // Only a changed discount recomputes again (the same discount would
  // recompute without end).
  if (desconto != anterior &&
      !resumoValores::Zero(resumoValores::Num(cab, "VLRNOTA") - resumoValores::Num(cab, "BASEICMS")))
    j_.RecalculaTotais(true, true);
}

void TResumoValores::RecalcularNota(bool cabecalho, bool suprime) {
  Q_UNUSED(cabecalho);
  if (suprime || j_.RecalculoNotaRodando) return;
  if (resumoValores::Texto(*j_.queTGFCAB, "STATUSNOTA") == QLatin1String("L") ||
      j_.CampoTOP(QStringLiteral("CALCICMS")) != QLatin1String("G"))
    RecalculaNota();
}

void TResumoValores::RecalculaNota() {
  db::DataSet& cab = *j_.queTGFCAB;
  if (!cab.Active() || cab.IsEmpty()) return;
  resumoValores::Marca m(j_.RecalculoNotaRodando);
  // 1. Pending edits end; the header is stored.
  if (cab.State() == db::DataSetState::Edit || cab.State() == db::DataSetState::Insert) {
    j_.FechaEdicaoDetalhes();
    if (cab.State() == db::DataSetState::Edit) cab.Post();
  }
  // A header still being inserted has no note to recompute.
  if (cab.State() == db::DataSetState::Insert) return;
  // 2. The engine recomputes taxes and totals, in a transaction of its own
  // when none is open.
  TDmTSI* dm = j_.Dm();
  if (TdmNumeracaoMotor* motor = resumo::MotorNotas(); motor && dm) {
    db::Transaction t(dm->dba);
    motor->CalculaICMS(resumoValores::Campo(cab, "NUNOTA")->AsInteger(), 1);
    t.Commit();
  }
  // 3. Reloaded; the value before it is kept.
  const num::Decimal valorAntes = resumo::Valor(cab, "VLRNOTA");
  j_.ReabreCabecalho();
  j_.ValorNotaAnterior = valorAntes;
  // 4. The financial.
  j_.AtualizaFinanceiro();
  // 5. Insurance and packaging ICMS.
  if (cab.State() == db::DataSetState::Browse) cab.Edit();
  const QVariantList antes = resumoValores::Valores(cab);
  CalculaICMSSeguroEmbalagem();
  // 6. Stored only when some value changed.
  if (cab.State() != db::DataSetState::Edit) return;
  if (!resumoValores::MesmosValores(antes, resumoValores::Valores(cab))) {
    if (j_.NotaFinanceiro) {
      try {
        j_.NotaFinanceiro->ConfereTotal();
      } catch (const Exception& e) {
        // Formula instalments are recomputed; any other error ends here
        // with the header still in edit.
        if (!e.Message().contains(QStringLiteral("Fórmula"))) throw;
        j_.NotaFinanceiro->RecalculaParcelas();
      }
    }
    resumoValores::Marca semRegras(j_.RegrasPostDesligadas);
    resumoValores::Marca semPosPost(j_.PosPostDesligado);
    cab.Post();
  } else {
    j_.CancelaSemEvento();
  }
}

void TfrmResumo::TApagaParte::operator()(TResumoValores* p) const { delete p; }

TResumoValores& TfrmResumo::Valores() {
  if (!Valores_) Valores_.reset(new TResumoValores(*this));
  return *Valores_;
}

void TfrmResumo::CalculaICMSSeguroEmbalagem() { Valores().CalculaICMSSeguroEmbalagem(); }
void TfrmResumo::RecalcularNota(bool cabecalho, bool suprime) { Valores().RecalcularNota(cabecalho, suprime); }
void TfrmResumo::RecalculaNota() { Valores().RecalculaNota(); }
