/*
 * Resets, searches and converts the records that a driver and its callers share. The tax-rate
 * table lets in only well-formed codes, through Adiciona, and keeps them in upper case, which its
 * searches and Percentual rely on. Positions in that table are 1-based like the printer's, while
 * the payment list and the Z totals count from 0.
 */
#include "pos/drivers/ecfRegistros.h"

#include <QRegularExpression>

#include "platform/Exception.h"

void TEcfItem::Limpa() {
  Codigo.clear();
  Descricao.clear();
  Unidade.clear();
  Quantidade = {};
  PrecoTresDecimais = 0;
  ValorUnitario = {};
  Desconto = true;
  ValorAjuste = {};
  ServicoISS = false;
  Aliquota = {};
  TipoTributacao = 0;
}

// The list takes ownership; the returned 0-based position is the one Pagamento accepts.
int TEcfPagamentos::Adiciona(std::unique_ptr<TEcfPagamento> pagamento) {
  itens_.push_back(std::move(pagamento));
  return Quantidade() - 1;
}

void TAliquotas::Adiciona(const QString& codigo) {
  static const QRegularExpression formato(QStringLiteral("^[TS][0-9]{4}$"),
                                          QRegularExpression::CaseInsensitiveOption);
  if (!formato.match(codigo).hasMatch())
    throw Exception(QStringLiteral("Formato da Alíquota inválido\r\nEx.:T1800\r\nEx.:S0300"));
  codigos_ << codigo.toUpper();
}

bool TAliquotas::Existe(const QString& codigo) const { return codigos_.contains(codigo, Qt::CaseInsensitive); }

int TAliquotas::Indice(const QString& codigo) const {
  for (int i = 0; i < codigos_.size(); ++i)
    if (codigos_[i].compare(codigo, Qt::CaseInsensitive) == 0) return i + 1;
  throw Exception(QStringLiteral("Alíquota %1 não cadastrada no ECF.").arg(codigo));
}

// The letter is optional and the digits count hundredths of a percent: "T1800" gives 1800 / 100 =
// 18. Text that is not a number throws EConvertError.
num::Decimal TAliquotas::Percentual(const QString& codigo) const {
  const bool letra = codigo.startsWith(QLatin1Char('T'), Qt::CaseInsensitive) ||
                     codigo.startsWith(QLatin1Char('S'), Qt::CaseInsensitive);
  const QString numero = letra ? codigo.mid(1, 4) : codigo;
  const auto v = num::Decimal::DeTextoSimples(numero.trimmed(), QLatin1Char(','));
  if (!v) throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(numero));
  return *v / num::Decimal::Inteiro(100);
}

// With T1200, T1800 and S1700 in the table, T1750 gives 12: T1800 is above it and S1700 is of the
// other kind. A code without its letter matches no entry and gives 0.
num::Decimal TAliquotas::AliquotaAproximada(const QString& codigo) const {
  const QChar tipo = codigo.isEmpty() ? QChar() : codigo.at(0).toUpper();
  const num::Decimal pedida = Percentual(codigo);
  num::Decimal melhor;
  for (const QString& c : codigos_) {
    if (c.at(0) != tipo) continue;
    const num::Decimal p = Percentual(c);
    if (p <= pedida && p > melhor) melhor = p;
  }
  return melhor;
}

bool TAliquotas::MarcaISS(int posicao) {
  if (posicao < 1 || posicao > codigos_.size()) return false;
  // Only the letter changes, so T0300 becomes S0300 and keeps its index.
  codigos_[posicao - 1].replace(0, 1, QLatin1Char('S'));
  return true;
}

void TRegistroZ::AdicionaTotalizador(const QString& nome, num::Decimal valor) {
  Totalizadores.push_back({nome, valor, valor});
}

int TRegistroZ::IndiceTotalizador(const QString& nome) const {
  for (size_t i = 0; i < Totalizadores.size(); ++i)
    if (Totalizadores[i].Nome == nome) return static_cast<int>(i);
  return -1;
}
