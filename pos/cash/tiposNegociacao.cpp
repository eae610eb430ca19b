#include "pos/cash/tiposNegociacao.h"

#include "base/DmTSI.h"
#include "pricing/dmAtrasoComercial.h"
#include "pricing/dmLimCredito.h"
#include "platform/Exception.h"
#include "platform/os/DateTime.h"

TTiposNegociacao::TTiposNegociacao(TDmTSI& dm) : dm_(dm) {}

QString TTiposNegociacao::SqlLista() {
  return QStringLiteral(
      "SELECT T.CODTIPVENDA, T.DESCRTIPVENDA, T.NROPARCELAS, T.PERCMINENTRADA, T.DHALTER, T.VENDAMIN, T.VENDAMAX, "
      "T.TIPJURO, T.TIPTAXA, T.TAXAJURO, T.PRAZOMAXPRIPARC FROM TGFTPV T WHERE T.DHALTER = (SELECT MAX(V.DHALTER) FROM "
      "TGFTPV V WHERE V.CODTIPVENDA = T.CODTIPVENDA) AND T.CODTIPVENDA <> 0 AND COALESCE(T.ATIVO, 'S') = 'S' AND "
      "COALESCE(T.NROPARCELAS, 0) <> 0 AND COALESCE(T.VENDAMIN, 0) <= :VALOR AND (COALESCE(T.VENDAMAX, 0) = 0 OR "
      "T.VENDAMAX >= :VALOR) ORDER BY T.DESCRTIPVENDA");
}

void TTiposNegociacao::Limpa() {
  DisponivelTotal = {};
  DisponivelMensal = {};
  DiasAtraso = 0;
  LimiteTotal = {};
  LimiteMensal = {};
}

void TTiposNegociacao::Carrega() {
  LimCredMatriz = dm_.ParamLogico(QStringLiteral("LIMCREDMATRIZ")) == QLatin1String("S");
  AbreAtraso(static_cast<int>(CodParc), dm_.DataServidor());
  DiasAtraso = DmAtraso().DiasAtraso();
  DisponivelTotal = {};
  DisponivelMensal = {};
  if (LimCredMatriz || !LimiteTotal.Zero()) {
    qint64 limite = 0, debito = 0;
    QString mensagem;
    ValidarLimiteCred(static_cast<int>(CodParc), NuNota, os::FromQDateTime(QDateTime(DataReferencia, QTime(0, 0))),
                      num::ParaMoeda(Valor), limite, debito, mensagem);
    DisponivelTotal = LimiteTotal - num::DecimalDeMoeda(debito);
  }
  if (LimCredMatriz || !LimiteMensal.Zero()) {
    qint64 limite = 0, debito = 0;
    QString mensagem;
    ValidarLimiteCredMensal(NuNota, static_cast<int>(CodParc), limite, debito, mensagem);
    DisponivelMensal = LimiteMensal - num::DecimalDeMoeda(debito);
  }
}

num::Decimal TTiposNegociacao::ValorParcela(const TTipoNegociacao& t, num::Decimal valor, num::Decimal entrada) {
  if (t.nroParcelas == 0) return {};
  const num::Decimal fator = num::Decimal::Inteiro(1) + t.taxaJuro.Dividido(num::Decimal::Inteiro(100));
  return fator.Vezes(valor - entrada).Dividido(num::Decimal::Inteiro(t.nroParcelas)).Arredonda(2);
}

QString TTiposNegociacao::ConfereEscolha(const TTipoNegociacao& t, num::Decimal entrada, const QDate& primeira) const {
  const QDate ultima = DataReferencia.addDays(t.prazoMaxPriParc);
  if (!primeira.isValid() || primeira < DataReferencia || primeira > ultima)
    throw Exception(QStringLiteral("Data da primeira parcela deve estar entre %1 e %2.")
                        .arg(DataReferencia.toString(QStringLiteral("dd/MM/yyyy")), ultima.toString(QStringLiteral("dd/MM/yyyy"))));
  if (entrada < num::Decimal()) throw Exception(QStringLiteral("Valor da entrada não pode ser menor que zero."));
  const num::Decimal minimo = Valor.Percentual(t.percMinEntrada).Arredonda(2);
  if (entrada < minimo || entrada >= Valor)
    throw Exception(QStringLiteral("Valor da entrada deve estar entre %1 e %2 !")
                        .arg(QStringLiteral("R$ ") + minimo.TextoRegional(2),
                             QStringLiteral("R$ ") + (Valor - *num::Decimal::DeTexto(QStringLiteral("0.01"))).TextoRegional(2)));
  const QString libere = QStringLiteral("Use a liberação de limites pela central de atendimento.");
  if ((LimCredMatriz || !LimiteTotal.Zero()) && Valor - entrada > DisponivelTotal)
    return QStringLiteral("Valor Total ultrapassou o limite de crédito disponível.\r") + libere;
  if ((LimCredMatriz || !LimiteMensal.Zero()) && ValorParcela(t, Valor, entrada) > DisponivelMensal)
    return QStringLiteral("Valor Mensal ultrapassou o limite de crédito Mensal disponível.\r") + libere;
  return {};
}
