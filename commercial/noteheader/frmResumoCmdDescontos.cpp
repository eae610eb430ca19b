// Header commands that spread the header's discount and interest over the
// items, and the entry rules of the services' discount, the freight
// discount and the interest fields.
#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/conversoes.h"
#include "base/servicos/IFrmNotaItens.h"
#include "base/servicos/IFrmTiposDeNegociacao.h"
#include "commercial/noteheader/frmResumo.h"
#include "commercial/noteheader/resumoItens.h"
#include "commercial/noteheader/frmResumoCampos.h"
#include "commercial/notes/dmJuroDesconto.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/num/Decimal.h"
#include "platform/os/Regional.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace frmResumoCmdDescontos {

using num::Decimal;

// A typed amount: empty is 0, anything else must read as a number in the
// regional format (or with a point).
Decimal Digitado(const QString& texto) {
  const QString t = texto.trimmed();
  if (t.isEmpty()) return Decimal();
  if (auto v = Decimal::DeTextoRegional(t)) return *v;
  if (auto v = Decimal::DeTexto(t)) return *v;
  throw Exception(QStringLiteral("'%1' não é um valor válido.").arg(t));
}

// Writes a value the rule computed, without the field's own entry rule.
void Escreve(db::Field* campo, Decimal valor) {
  if (!campo || num::Dec(campo->AsFloat()) == valor) return;
  resumo::SemEventos semRegra(campo, false, true);
  campo->SetAsFloat(valor.Valor());
}

}  // namespace frmResumoCmdDescontos
}  // namespace

double TfrmResumo::PercentualDesconto(double desconto, double bruto) {
  const num::Decimal b = num::Dec(bruto);
  if (b.Zero()) return 0;
  return (num::Dec(desconto) * num::Decimal::Inteiro(100) / b).Arredonda(4).Valor();
}

// ---- the three percentage distributions -----------------------------------------------------


void TfrmResumo::popDistribuiDescontoentreosProdutosClick() { Itens().DistribuiPercentual(0); }
void TfrmResumo::popDistDescMaxClick() { Itens().DistribuiPercentual(1); }
void TfrmResumo::popDistDescMaxPromoClick() { Itens().DistribuiPercentual(2); }

// ---- interest or discount by value ----------------------------------------------------------


// ---- entry rules ----------------------------------------------------------------------------

void TfrmResumo::queTGFCABVLRDESCSERVSetText(db::Field& campo, const QString& texto) {
  TDmTSI* dm = Dm();
  num::Decimal valor = frmResumoCmdDescontos::Digitado(texto).Arredonda(2);
  if (!valor.Zero() && Familias().LadoVenda && Param().ModoPrecoMP) {
    ui::ShowMessage(QStringLiteral("Serviços não permitem desconto. Zerando desconto."));
    valor = num::Decimal();
  }
  if (!valor.Zero() && dm) {
    // Products without services: the discount goes to the note's products.
    const QList<QVariantMap> usos = conv::Linhas(
        dm->dba,
        QStringLiteral("SELECT SUM(CASE WHEN USOPROD = 'S' THEN 1 ELSE 0 END) AS SERVICOS,"
                       " SUM(CASE WHEN USOPROD = 'S' THEN 0 ELSE 1 END) AS PRODUTOS FROM TGFITE"
                       " WHERE NUNOTA = :NUNOTA AND SEQUENCIA > 0"),
        {{QStringLiteral("NUNOTA"), db::BoundValue{NuNota()}}}, true);
    const qint64 servicos = usos.isEmpty() ? 0 : conv::Inteiro(usos.first(), "SERVICOS");
    const qint64 produtos = usos.isEmpty() ? 0 : conv::Inteiro(usos.first(), "PRODUTOS");
    if (produtos > 0 && servicos == 0) {
      ui::ShowMessage(
          QStringLiteral("Não foram informados Serviços p/ter desconto, passando o desconto para os Produtos."));
      if (db::Field* total = resumo::Campo(*queTGFCAB, "VLRDESCTOT")) total->SetText(texto);
      return;
    }
  }
  if (num::Dec(campo.AsFloat()) != valor) campo.SetAsFloat(valor.Valor());
}

void TfrmResumo::queTGFCABFRETEPERCDESCSetText(db::Field& campo, const QString& texto) {
  db::DataSet& cab = *queTGFCAB;
  const num::Decimal perc = frmResumoCmdDescontos::Digitado(texto);
  campo.SetAsFloat(perc.Valor());
  const num::Decimal base = num::Dec(FreteBase()) + num::Dec(resumo::Num(cab, "FRETEVLRJUR"));
  frmResumoCmdDescontos::Escreve(resumo::Campo(cab, "FRETEVLRDESC"), base.Percentual(perc).Arredonda(2));
}

void TfrmResumo::queTGFCABFRETEVLRDESCSetText(db::Field& campo, const QString& texto) {
  db::DataSet& cab = *queTGFCAB;
  const num::Decimal desconto = frmResumoCmdDescontos::Digitado(texto);
  campo.SetAsFloat(desconto.Valor());
  if (desconto > num::Dec(FreteBase())) {
    campo.SetAsFloat(0);
    throw Exception(QStringLiteral("Desconto do frete não pode ser maior que o valor base do frete."));
  }
  const num::Decimal base = num::Dec(FreteBase()) + num::Dec(resumo::Num(cab, "FRETEVLRJUR"));
  const num::Decimal perc =
      base.Zero() ? num::Decimal() : (desconto * num::Decimal::Inteiro(100) / base).Arredonda(2);
  frmResumoCmdDescontos::Escreve(resumo::Campo(cab, "FRETEPERCDESC"), perc);
}

void TfrmResumo::queTGFCABVLRJUROSetText(db::Field& campo, const QString& texto) {
  db::DataSet& cab = *queTGFCAB;
  if (Param().ModoPrecoMP && resumo::Campo(cab, "AD_TOTPROD") && resumo::Num(cab, "AD_TOTPROD") == 0)
    throw Exception(QStringLiteral("Valor da nota não pode ser alterado qdo possui apenas serviço."));
  num::Decimal valor = frmResumoCmdDescontos::Digitado(texto).Arredonda(2);
  // A negotiation type that charges its rate once over the note: the
  // interest is the rate over the note's value less the interest and the
  // down payment; without a value the field keeps what it has.
  if (CampoTipoNegociacao(QStringLiteral("TIPJURO")).toString().trimmed() == QLatin1String("O") &&
      CampoTipoNegociacao(QStringLiteral("TAXAJURO")).toDouble() != 0 &&
      CampoTipoNegociacao(QStringLiteral("TIPTAXA")).toString().trimmed() == QLatin1String("U")) {
    const num::Decimal base = num::Dec(resumo::Num(cab, "VLRNOTA")) - num::Dec(campo.AsFloat());
    if (base.Zero()) return;
    const num::Decimal entrada = TiposNegociacao ? TiposNegociacao->ValorEntrada() : num::Decimal();
    valor = (base - entrada).Percentual(num::Dec(CampoTipoNegociacao(QStringLiteral("TAXAJURO")).toDouble())).Arredonda(2);
  }
  if (num::Dec(campo.AsFloat()) != valor) campo.SetAsFloat(valor.Valor());
}
