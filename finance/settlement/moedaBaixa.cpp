#include "finance/settlement/moedaBaixa.h"

#include <cmath>

#include "base/servicos/IDmTGF.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"

namespace moedaBaixa {

const QStringList& CamposConvertidos() {
  static const QStringList campos{
      QStringLiteral("VLRDESDOB"), QStringLiteral("VLRMULTA"), QStringLiteral("VLRJURO"), QStringLiteral("DESPCART"),
      QStringLiteral("VLRVENDOR"), QStringLiteral("VLRDESC"), QStringLiteral("VLRIRF"), QStringLiteral("VLRISS"),
      QStringLiteral("VLRINSS"), QStringLiteral("CARTAODESC"), QStringLiteral("VLRMULTALIB"), QStringLiteral("VLRJUROLIB")};
  return campos;
}

Decimal AjustaPelaCotacao(Decimal valor, Decimal nova, Decimal antiga) {
  if (antiga.Zero()) return valor;
  return valor.Dividido(antiga).Vezes(nova).Arredonda(2);
}

void ConverteValoresMoeda(QMap<QString, Decimal>& campos, Decimal nova, Decimal antiga) {
  for (const QString& c : CamposConvertidos()) {
    auto it = campos.find(c);
    if (it != campos.end()) *it = AjustaPelaCotacao(*it, nova, antiga);
  }
}

std::optional<Decimal> ValorDoTexto(const QString& texto) {
  QString numero = QStringLiteral("0");
  bool negativo = false, algarismo = false;
  for (const QChar c : texto) {
    if (c.isDigit()) {
      numero += c;
      algarismo = true;
    } else if (c == u',') {
      numero += u'.';
    } else if (c == u'-' && !algarismo) {
      negativo = true;
    }
  }
  std::optional<Decimal> v = Decimal::DeTexto(numero);
  if (v && negativo) v = Decimal() - *v;
  return v;
}

std::optional<Decimal> ValorEmMoeda(Decimal valor, Decimal cotacao) {
  if (!(valor > Decimal()) || !(cotacao > Decimal())) return std::nullopt;
  return valor.Dividido(cotacao).Arredonda(2);
}

std::optional<Decimal> ValorEmReais(Decimal valorMoeda, Decimal cotacao) {
  if (!(valorMoeda > Decimal()) || !(cotacao > Decimal())) return std::nullopt;
  return valorMoeda.Vezes(cotacao).Arredonda(2);
}

void ValidaContaMoeda(int codMoedaConta, int codMoedaTitulo, bool tituloIndice, Decimal vlrMoedaBaixa) {
  if (codMoedaConta == 0) return;
  if (codMoedaTitulo != 0 && tituloIndice)
    throw Exception(QStringLiteral("Título baseado em índice não pode ser usado com conta em moeda."));
  if (codMoedaTitulo != 0 && codMoedaTitulo != codMoedaConta)
    throw Exception(QStringLiteral("Para usar Conta em Moeda, o Financeiro deve estar na mesma Moeda da Conta!"));
  if (vlrMoedaBaixa.Zero())
    throw Exception(QStringLiteral("Para usar Conta em Moeda, deve-se informar o Vlr.Moeda!"));
}

bool CotacaoExiste(db::Connection& con, int codMoeda, Decimal cotacao, TDateTime dataBaixa) {
  db::Query q(nullptr, &con);
  q.SQL = {QStringLiteral("SELECT COTACAO FROM TSICOT WHERE CODMOEDA = :CODMOEDA AND DTMOV <= :DATABAIXA")};
  q.ParamByName(QStringLiteral("CODMOEDA")).SetAsInteger(codMoeda);
  q.ParamByName(QStringLiteral("DATABAIXA")).SetAsDate(os::DateOf(dataBaixa));
  q.Open();
  const Decimal procurada = cotacao.Arredonda(6);
  for (; !q.Eof(); q.Next())
    if (Decimal::De(q.FieldByName(QStringLiteral("COTACAO")).AsFloat()).Arredonda(6) == procurada) return true;
  return false;
}

std::optional<Decimal> DescontoIndice(db::Connection& con, int codMoeda, TDateTime dataBaixa, TDateTime dtVenc,
                                      Decimal vlrDesdobOrig, Decimal vlrDescOrig) {
  const int dias = static_cast<int>(std::lround(os::DateOf(dtVenc) - os::DateOf(dataBaixa)));
  if (dias <= 0 || codMoeda == 0) return std::nullopt;
  db::Query q(nullptr, &con);
  q.SQL = {QStringLiteral("SELECT INDICEDESC FROM TSICOT WHERE CODMOEDA = :CODMOEDA AND DTMOV = ( SELECT MAX( DTMOV )"
                          " FROM TSICOT WHERE CODMOEDA = :CODMOEDA ) AND DTMOV <= :DATABAIXA AND INDICEDESC <> 0")};
  q.ParamByName(QStringLiteral("CODMOEDA")).SetAsInteger(codMoeda);
  q.ParamByName(QStringLiteral("DATABAIXA")).SetAsDate(os::DateOf(dataBaixa));
  q.Open();
  if (q.Eof()) return std::nullopt;
  const Decimal indice = Decimal::De(q.FieldByName(QStringLiteral("INDICEDESC")).AsFloat()).Arredonda(6);
  return vlrDescOrig + indice.Dividido(Decimal::Inteiro(100)).Vezes(vlrDesdobOrig).Vezes(Decimal::Inteiro(dias)).Arredonda(2);
}

void ApuraVariacaoConta(int codMoedaConta, int recDespMovimento, qint64 nuBco, int codCtaBcoInt, Decimal vlrLanc,
                        Decimal vlrMoeda, const QDateTime& dtLanc) {
  if (codMoedaConta <= 0 || recDespMovimento != -1) return;
  dmTGF().ApuraVariacaoCambial(nuBco, codCtaBcoInt, vlrLanc, vlrMoeda, dtLanc);
}

}  // namespace moedaBaixa
