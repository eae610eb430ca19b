/*
 * Computes what is due on one title at its write-off date. The days late go into CalculaValores,
 * which builds the base, applies the fine and the interest rule, and reaches the index accrual and
 * the mandatory discount through callbacks given by the caller. The remaining routines adjust the
 * amount due, split a payment difference and fetch a quotation. No state is kept between calls.
 */
#include "finance/settlement/valoresBaixa.h"

#include <cmath>

#include "base/servicos/IDmEst.h"
#include "pricing/dmImpostos.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/os/Regional.h"
#include <QRegularExpression>

namespace valoresBaixa {
namespace valoresBaixaLocal {

// The interest of a double computation rounded as the processor rounds the
// value times 100 (halves to the even cent).
Decimal CentavosPar(long double valor) {
  // nearbyint follows the current rounding mode, which is halves to even by default: 0.125 becomes
  // 12.5 cents and then 0.12.
  const long double centavos = std::nearbyint(valor * 100.0L);
  return Decimal::DeUnidades(static_cast<qint64>(centavos), 2);
}

// The text without its comments and quoted strings, for the statement check.
QString SemLiterais(const QString& sql) {
  // Each removed stretch leaves one space, so the words on either side do not merge. One left
  // unclosed runs to the end of the text.
  QString r;
  const int n = sql.size();
  for (int i = 0; i < n; ++i) {
    const QChar c = sql.at(i);
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
      const QChar fim = c;
      // A doubled quote inside a string is read as two strings in a row, which removes the same
      // text.
      ++i;
      while (i < n && sql.at(i) != fim) ++i;
      r += QLatin1Char(' ');
    } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
      while (i < n && sql.at(i) != QLatin1Char('\n')) ++i;
      r += QLatin1Char(' ');
    } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
      i += 2;
      while (i + 1 < n && !(sql.at(i) == QLatin1Char('*') && sql.at(i + 1) == QLatin1Char('/'))) ++i;
      ++i;
      r += QLatin1Char(' ');
    } else {
      r += c;
    }
  }
  return r;
}

}  // namespace valoresBaixaLocal

int DiasAtraso(TDateTime dhBaixa, TDateTime dtVenc, TDateTime dataServidor) {
  const TDateTime fim = dhBaixa != 0 ? dhBaixa : dataServidor;
  // The time of day counts: two and a half days give 2, three and a half give 4.
  const qint64 dias = static_cast<qint64>(std::nearbyint(fim - dtVenc));
  return dias < 0 ? 0 : static_cast<int>(dias);
}

Decimal BaseJuros(const TTituloBaixa& t) {
  Decimal b = t.VlrDesdob + t.DespCart + t.VlrVendor + t.OutrosImpostos + t.ImpostosMensais + t.VlrMultaNegoc +
              t.VlrJuroNegoc - t.VlrDesc - t.CartaoDesc;
  // A tax without its flag stays in the base, since it is still part of what is paid.
  if (t.IrfRetido) b -= t.VlrIrf;
  if (t.IssRetido) b -= t.VlrIss;
  if (t.InssRetido) b -= t.VlrInss;
  return b;
}

Decimal JuroAtraso(Decimal base, int dias, const TdmTGF::TParametrosFinanceiro& p) {
  const Decimal taxa = p.TaxaDiaAtraso;
  const bool misto = p.UsaJuroSimplesCP && p.JuroSimplesCP == 2;
  // A QtdDiaCalcJS of 0 switches this part off. Up to that number of days the rate counts per 30
  // days: 1000.00 at 3 % for 10 days gives 10.00.
  const bool parteSimples = misto && p.QtdDiaCalcJS != 0 && p.QtdDiaCalcJS >= dias;
  if (parteSimples) return (base.Percentual(taxa) * Decimal::Inteiro(dias) / Decimal::Inteiro(30)).ArredondaPar(2);
  // Here the rate counts per day: 1000.00 at 3 % for 10 days gives 300.00.
  if (p.JuroSimples) return (base.Percentual(taxa) * Decimal::Inteiro(dias)).ArredondaPar(2);
  const long double fator = 1.0L + static_cast<long double>(taxa.Valor()) / 100.0L;
  // Under the mixed rule the rate compounds per 30 days, otherwise per day. At 3 % for 60 days the
  // mixed factor is 1.03 squared, so 1000.00 yields 60.90.
  const long double expoente = misto ? static_cast<long double>(dias) / 30.0L : static_cast<long double>(dias);
  return valoresBaixaLocal::CentavosPar((std::pow(fator, expoente) - 1.0L) * static_cast<long double>(base.Valor()));
}

TValores CalculaValores(const TTituloBaixa& t, int dias, const TdmTGF::TParametrosFinanceiro& p,
                        const TAcumulacaoMensal& acumulacao, const TDescontoObrigatorio& descontoObrigatorio) {
  TValores v;
  v.VlrMulta = t.VlrMultaGravada;
  v.VlrJuro = t.VlrJuroGravado;
  v.VlrDesc = t.VlrDesc;
  const bool receita = t.RecDesp == 1;
  // With a rate set, the stored charge is dropped first, so a receivable still within the days of
  // grace ends with none. Kind "ZZ" keeps the stored amounts until a later branch replaces them.
  if (receita && t.DesdobDupl != QLatin1String("ZZ")) {
    if (!p.PercMulta.Zero()) v.VlrMulta = {};
    if (!p.TaxaDiaAtraso.Zero()) v.VlrJuro = {};
  }
  if (t.CodMoeda != 0 && !t.MoedaVariavel) {
    if (acumulacao) acumulacao(t, v.VlrJuro, v.VlrMulta);
    if (p.JuroObrigatorio) v.JuroObrigatorio = v.VlrJuro;
  } else if (receita && dias > p.DiasCarenciaJuro) {
    const Decimal base = BaseJuros(t);
    v.VlrMulta = p.PercMulta.Zero() ? t.VlrMultaGravada : p.PercMulta.Percentual(base).Arredonda(2);
    v.VlrJuro = p.TaxaDiaAtraso.Zero() ? t.VlrJuroGravado : JuroAtraso(base, dias, p);
    if (p.JuroObrigatorio) v.JuroObrigatorio = v.VlrJuro;
  }
  // Runs after the interest, whose base therefore uses the title's own discount and not this one.
  if (receita && !p.DescontoObrigatorio.trimmed().isEmpty() && descontoObrigatorio) {
    v.VlrDesc = descontoObrigatorio(t);
    v.DescontoObrigatorio = true;
  }
  return v;
}

QString MsgDescontoObrigatorioInvalido() {
  return QStringLiteral("Desconto obrigatório (DESCOBRIG) deve ser uma única consulta SELECT.");
}

Decimal DescontoObrigatorio(db::Connection& con, const QString& sql, const QString& nossoNum, TDateTime dhBaixa) {
  // The setting is stored text run on the database: only one plain SELECT is
  // accepted, and whatever it might still do (a function with side effects)
  // is undone.
  QString texto = sql.trimmed();
  while (texto.endsWith(QLatin1Char(';'))) texto = texto.chopped(1).trimmed();
  // The check reads the stripped text but the original one is run, so a semicolon within a quoted
  // string is accepted and one between statements is refused.
  const QString limpo = valoresBaixaLocal::SemLiterais(texto).trimmed();
  static const QRegularExpression inicio(QStringLiteral("^select\\b"), QRegularExpression::CaseInsensitiveOption);
  if (!inicio.match(limpo).hasMatch() || limpo.contains(QLatin1Char(';'))) throw Exception(MsgDescontoObrigatorioInvalido());
  QVariant valor;
  // The result is captured by reference and so outlives the undone savepoint.
  con.RunUndone([&] {
    valor = con.SelectValue(texto, {{QStringLiteral("NOSSONUM"), {nossoNum, db::FieldType::String}},
                                    {QStringLiteral("DATABAIXA"), {os::ToQDateTime(dhBaixa), db::FieldType::DateTime}}});
  });
  return valor.isValid() && !valor.isNull() ? Decimal::De(valor.toDouble()).ArredondaLonge(4) : Decimal();
}

Decimal ValorAPagar(Decimal valorLiquido, bool valorTravado, int recDesp, Decimal impostosMensaisGravados,
                    Decimal impostosMensaisJanela, bool temColunaOutrosImpostos, Decimal outrosImpostosColuna,
                    Decimal outrosImpostosCalculados) {
  Decimal a = valorLiquido;
  // A net value of 1000.00 with 30.00 stored and 45.00 in the window gives 1015.00.
  if (valorTravado && recDesp == -1) a = a - impostosMensaisGravados + impostosMensaisJanela;
  if (temColunaOutrosImpostos) a = outrosImpostosColuna + a - outrosImpostosCalculados;
  return a;
}

Decimal ImpostosMensais(TdmImpostos& impostos, qint64 nuFin, Decimal vlrBaixa, Decimal ajusteDesconto, TDateTime dhBaixa) {
  const double r = impostos.CalculaRetencaoMensal(false, QString(), dhBaixa, ajusteDesconto.Valor(), vlrBaixa.Valor(), nuFin);
  return Decimal::De(r).ArredondaLonge(4);
}

Decimal AjusteDesconto(Decimal descGravado, Decimal desc, Decimal cartaoGravado, Decimal cartao) {
  // The result is positive when the typed discount is below the stored one: 50.00 stored and 30.00
  // typed give 20.00.
  return (descGravado - desc) + (cartaoGravado - cartao);
}

void AjustaDiferencaBaixa(Decimal aPagar, Decimal pago, Decimal& vlrDesc, Decimal& vlrJuro) {
  // The difference is added to what is already there: 100.00 due and 90.00 paid raise the discount
  // by 10.00, while 105.00 paid raises the interest by 5.00.
  if (aPagar >= pago)
    vlrDesc += aPagar - pago;
  else
    vlrJuro += pago - aPagar;
}

Decimal CotacaoBaixa(int codMoeda, TDateTime data) {
  // Rounding comes before the zero test, so a quotation that vanishes at 4 places, such as
  // 0.00004, is refused like a missing one.
  const Decimal c = Decimal::De(RegistroDmEst::Instancia().CotacaoMoeda(codMoeda, data)).Arredonda(4);
  if (c.Zero())
    throw Exception(QStringLiteral("Valor para conversão de moeda na data \"%1\" não foi encontrado.")
                        .arg(os::DateToStr(data)));
  return c;
}

}  // namespace valoresBaixa
