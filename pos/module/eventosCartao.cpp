// The card-payment events of a coupon written back to its financial titles:
// the payment's description, the network and transaction number a card
// transaction reported (title type, card fee, NSU), a failed transaction
// sent to the payment screen, change on a card, the split of a card title
// into the card company's instalments, and the supervisor check.
#include <QDate>

#include "base/DmTSI.h"
#include "base/rotinas.h"
#include "finance/titles/insereTitulo.h"
#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "pos/module/dmEcfVexPDV.h"

namespace eventosCartao {

db::BoundValue InteiroCartao(qint64 v) { return {QVariant(static_cast<qlonglong>(v)), db::FieldType::Integer}; }
db::BoundValue TextoCartao(const QString& v) { return {v, db::FieldType::String}; }
db::BoundValue DecimalCartao(num::Decimal v) { return {v.Valor(), db::FieldType::BCD}; }

QString TextoSubTipo(const QString& subTipo) {
  if (subTipo == QLatin1String("7")) return QStringLiteral("Cartão de crédito.");
  if (subTipo == QLatin1String("8")) return QStringLiteral("Cartão de débito.");
  return subTipo;
}

// The card fee of a value at a rate, to the cent.
num::Decimal Taxa(num::Decimal valor, num::Decimal taxa) { return valor.Percentual(taxa).Arredonda(2); }

}  // namespace eventosCartao

using namespace eventosCartao;

QString TdmEcfVexPDV::DescricaoTipoTitulo(qint64 nuFin) {
  const QString descricao =
      dm_.dba
          .SelectValue(QStringLiteral("SELECT TIT.DESCRTIPTIT FROM TGFFIN FIN, TGFTIT TIT WHERE FIN.NUFIN = :K "
                                      "AND FIN.CODTIPTIT = TIT.CODTIPTIT"),
                       {{QStringLiteral("K"), InteiroCartao(nuFin)}})
          .toString()
          .left(15)
          .trimmed();
  if (descricao.isEmpty()) return {};
  return Driver().LeFormasPagamento().contains(descricao) ? descricao : QString();
}

QString TdmEcfVexPDV::DescricaoPagamentoTEF(int tipo, const QString& rede) {
  QString descricao = rede;
  if (!DescricaoCheque) descricao = DescricaoTipoTitulo(NuFinDescricao);
  if (DescricaoCheque || descricao.isEmpty()) {
    if (tipo == 2 || tipo == 4) {
      descricao = QStringLiteral("CHEQUE");
    } else if (tipo == 1 || tipo == 3 || tipo == 5) {
      const QStringList& formas = Driver().LeFormasPagamento();
      descricao = formas.contains(QStringLiteral("Cartão"))   ? QStringLiteral("Cartão")
                  : formas.contains(QStringLiteral("CARTÃO")) ? QStringLiteral("CARTÃO")
                                                              : QStringLiteral("CARTAO");
    }
  }
  UltimaDescricaoTEF = descricao;
  return descricao;
}

int TdmEcfVexPDV::TipoTituloRede(const QString& rede, const QString& subTipo, num::Decimal* taxa) {
  QString sql = QStringLiteral("SELECT CODTIPTIT, CARTAOTAXA FROM TGFTIT WHERE FISCAL = :REDE");
  if (!subTipo.isEmpty()) sql += QStringLiteral(" AND SUBTIPOVENDA = :SUBTIPOVENDA");
  db::Query q(nullptr, &dm_.dba);
  q.SQL = QStringList{sql + QStringLiteral(" ORDER BY CODTIPTIT")};
  q.ParamByName(QStringLiteral("REDE")).SetAsString(rede);
  if (!subTipo.isEmpty()) q.ParamByName(QStringLiteral("SUBTIPOVENDA")).SetAsString(subTipo);
  q.Open();
  if (q.Eof()) return -1;
  if (taxa) *taxa = num::Decimal::De(q.FieldByName(QStringLiteral("CARTAOTAXA")).AsFloat());
  return static_cast<int>(q.FieldByName(QStringLiteral("CODTIPTIT")).AsInteger());
}

void TdmEcfVexPDV::RedeTefAlterada(TEcfPagamento& pagamento, const QString& rede, const QString& tipoTransacao,
                                   const QString& nroTransacao) {
  auto* vex = dynamic_cast<TVexPagamento*>(&pagamento);
  if (!vex) return;
  pagamento.TipoTitulo = rede;
  pagamento.Descricao = !UltimaDescricaoTEF.isEmpty() ? UltimaDescricaoTEF : DescricaoPagamentoTEF(pagamento.TipoTEF, rede);
  pagamento.SubTipoVenda = tipoTransacao;
  dm_.dba.InOwnTransaction([&] {
    // The title is held while its type, fee and NSU are written: a split or
    // another change of the same title waits and reads what this one wrote.
    const QVariant valor = dm_.dba.SelectValue(
        QStringLiteral("SELECT VLRDESDOB FROM TGFFIN WHERE NUFIN = :NUFIN") + dm_.dba.GetDialect().RowLockSql(),
        {{QStringLiteral("NUFIN"), InteiroCartao(vex->NUFIN)}});
    if (!valor.isValid()) throw Exception(QStringLiteral("Título %1 do cupom não encontrado.").arg(vex->NUFIN));
    if (AntesDeGravarTitulo) AntesDeGravarTitulo();
    num::Decimal taxa;
    int tipo = TipoTituloRede(rede, tipoTransacao, &taxa);
    if (tipo == -1) {
      // A network without a title type of its own takes the type the
      // installation names for it; none named refuses the payment.
      const int padrao = static_cast<int>(dm_.ParamInteiro(QStringLiteral("DV_TITTEFPADRAO")));
      qWarning("Rede TEF sem tipo de título: %s, subtipo %s (título %lld).", qPrintable(rede),
               qPrintable(TextoSubTipo(tipoTransacao)), vex->NUFIN);
      if (padrao <= 0)
        throw Exception(QStringLiteral("Não foi encontrado nenhum tipo de título configurado com a REDE TEF : %1, "
                                       "Subtipo: %2\r\nCadastre um tipo de título com essa REDE TEF ou informe o tipo "
                                       "padrão no parâmetro 'DV_TITTEFPADRAO'.")
                            .arg(rede, TextoSubTipo(tipoTransacao)));
      tipo = padrao;
      taxa = num::Decimal::De(dm_.dba
                                  .SelectValue(QStringLiteral("SELECT CARTAOTAXA FROM TGFTIT WHERE CODTIPTIT = :K"),
                                               {{QStringLiteral("K"), InteiroCartao(tipo)}})
                                  .toDouble());
    }
    const num::Decimal vlrDesdob = num::Decimal::De(valor.toDouble()).Arredonda(2);
    // The NSU as text, its first 10 characters: a number too large for an
    // integer or not a number at all never stops the closing.
    dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFFIN SET CODTIPTIT = :CODTIPTIT, CARTAODESC = :CARTAODESC, "
                                   "NRODOCTEF = :NRODOCTEF WHERE NUFIN = :NUFIN"),
                    {{QStringLiteral("CODTIPTIT"), InteiroCartao(tipo)},
                     {QStringLiteral("CARTAODESC"), DecimalCartao(Taxa(vlrDesdob, taxa))},
                     {QStringLiteral("NRODOCTEF"), TextoCartao(nroTransacao.trimmed().left(10))},
                     {QStringLiteral("NUFIN"), InteiroCartao(vex->NUFIN)}});
  });
}

void TdmEcfVexPDV::ErroTef(TEcfPagamento& pagamento, bool& acao, int& mr) {
  auto* vex = dynamic_cast<TVexPagamento*>(&pagamento);
  const bool voltarVisivel = !CertificacaoTEF && ModoDocumentoVenda != 2;
  int resultado = 2;
  if (vex && ExibeFinanceiro()) resultado = ExibeFinanceiro()(*this, NuNotaAtual, vex->NUFIN, voltarVisivel);
  if (resultado == 2 || !vex) {
    pagamento.TipoTEF = static_cast<quint8>(TDmTSI::TipoTEFRede(QStringLiteral("Dinheiro")));
    pagamento.Descricao = QStringLiteral("Dinheiro");
    pagamento.TipoTitulo = QStringLiteral("Dinheiro");
    acao = true;
    mr = 2;
    return;
  }
  db::Query q(nullptr, &dm_.dba);
  q.SQL = QStringList{QStringLiteral("SELECT FIN.NUFIN, FIN.VLRDESDOB, FIN.VLRCHEQUE, TIT.FISCAL, TIT.DESCRTIPTIT "
                                     "FROM TGFFIN FIN, TGFTIT TIT WHERE FIN.NUFIN = :NUFIN AND FIN.CODTIPTIT = TIT.CODTIPTIT")};
  q.ParamByName(QStringLiteral("NUFIN")).SetAsInteger(vex->NUFIN);
  q.Open();
  QString rede = q.FieldByName(QStringLiteral("FISCAL")).AsString().trimmed().toUpper();
  if (rede.isEmpty()) rede = q.FieldByName(QStringLiteral("DESCRTIPTIT")).AsString().trimmed().toUpper();
  const int tipo = TDmTSI::TipoTEFRede(rede);
  pagamento.TipoTitulo = rede;
  pagamento.TipoTEF = static_cast<quint8>(tipo);
  NuFinDescricao = vex->NUFIN;
  pagamento.Descricao = tipo == 6 ? rede : DescricaoPagamentoTEF(tipo, rede);
  const num::Decimal cheque = num::Decimal::De(q.FieldByName(QStringLiteral("VLRCHEQUE")).AsFloat()).Arredonda(2);
  pagamento.Valor = cheque.Zero() ? num::Decimal::De(q.FieldByName(QStringLiteral("VLRDESDOB")).AsFloat()).Arredonda(2) : cheque;
  acao = tipo == 6;
  mr = 1;
}

void TdmEcfVexPDV::LancaTroco(TEcfPagamento& pagamento) {
  auto* vex = dynamic_cast<TVexPagamento*>(&pagamento);
  if (!vex) return;
  dm_.dba.InOwnTransaction([&] {
    dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFFIN SET VLRCHEQUE = :VLRCHEQUE WHERE NUFIN = :NUFIN"),
                    {{QStringLiteral("VLRCHEQUE"), DecimalCartao(pagamento.Valor)}, {QStringLiteral("NUFIN"), InteiroCartao(vex->NUFIN)}});
  });
}

void TdmEcfVexPDV::AjustaParcela(TEcfPagamento& pagamento) {
  auto* vex = dynamic_cast<TVexPagamento*>(&pagamento);
  if (!vex) return;
  if (pagamento.Parcelas <= 0) pagamento.Parcelas = 1;
  const int n = pagamento.Parcelas;
  dm_.dba.InOwnTransaction([&] {
    // The title is held and read again under the hold: what another change
    // of it wrote is copied into the instalments.
    db::Query q(nullptr, &dm_.dba);
    q.SQL = QStringList{QStringLiteral("SELECT FIN.VLRDESDOB, FIN.VLRVENDOR, FIN.DTNEG, FIN.CODTIPTIT FROM TGFFIN FIN "
                                       "WHERE FIN.NUFIN = :NUFIN") +
                        dm_.dba.GetDialect().RowLockSql()};
    q.ParamByName(QStringLiteral("NUFIN")).SetAsInteger(vex->NUFIN);
    q.Open();
    if (q.Eof()) throw Exception(QStringLiteral("Título %1 do cupom não encontrado.").arg(vex->NUFIN));
    if (AntesDeGravarTitulo) AntesDeGravarTitulo();
    const num::Decimal total = num::Decimal::De(q.FieldByName(QStringLiteral("VLRDESDOB")).AsFloat()).Arredonda(2);
    const num::Decimal totalVendor = num::Decimal::De(q.FieldByName(QStringLiteral("VLRVENDOR")).AsFloat()).Arredonda(2);
    const QDate base = os::ToQDate(q.FieldByName(QStringLiteral("DTNEG")).AsDateTime());
    const int codTipTit = static_cast<int>(q.FieldByName(QStringLiteral("CODTIPTIT")).AsInteger());
    q.Close();
    const num::Decimal taxa = num::Decimal::De(dm_.dba
                                                   .SelectValue(QStringLiteral("SELECT CARTAOTAXA FROM TGFTIT WHERE CODTIPTIT = :K"),
                                                                {{QStringLiteral("K"), InteiroCartao(codTipTit)}})
                                                   .toDouble());
    const int primeiro = pagamento.PrimeiraParcelaNoDia ? 0 : 1;
    const num::Decimal parcela = total.Dividido(num::Decimal::Inteiro(n)).Arredonda(2);
    const num::Decimal parcelaVendor = totalVendor.Dividido(num::Decimal::Inteiro(n)).Arredonda(2);
    num::Decimal soma, somaVendor;
    for (int i = 0; i < n; ++i) {
      const int k = primeiro + i;
      const qint64 novo = dm_.PegaCodigo(QStringLiteral("TGFFIN"), QStringLiteral("NUFIN"), 0, 0);
      if (novo == -1) throw Exception(dm_.MensagemSemCodigoNovo());
      QDate vencimento = base;
      if (k > 0) vencimento = pagamento.ParcelasMensais ? base.addMonths(k) : base.addDays(static_cast<qint64>(k) * pagamento.DiasEntreParcelas);
      num::Decimal valor = parcela, vendor = parcelaVendor;
      if (i == n - 1) {
        // The last instalment takes what the rounding left.
        valor = total - soma;
        vendor = totalVendor - somaVendor;
      }
      soma += valor;
      somaVendor += vendor;
      // Every column of the title is copied but those an instalment has of
      // its own.
      titulos::CopiaTitulo(dm_, vex->NUFIN,
                           {{QStringLiteral("NUFIN"), InteiroCartao(novo)},
                            {QStringLiteral("DESDOBRAMENTO"), TextoCartao(QString::number(k))},
                            {QStringLiteral("DTVENC"), {QDateTime(vencimento, QTime(0, 0)), db::FieldType::DateTime}},
                            {QStringLiteral("VLRDESDOB"), DecimalCartao(valor)},
                            {QStringLiteral("VLRVENDOR"), DecimalCartao(vendor)},
                            {QStringLiteral("CARTAODESC"), DecimalCartao(Taxa(valor, taxa))}},
                           QStringLiteral("Título %1 do cupom não encontrado.").arg(vex->NUFIN));
    }
    dm_.dba.ExecSQL(QStringLiteral("DELETE FROM TGFFIN WHERE NUFIN = :NUFIN"), {{QStringLiteral("NUFIN"), InteiroCartao(vex->NUFIN)}});
  });
}

bool TdmEcfVexPDV::ValidaSenha(const QString& usuario, const QString& senha) {
  // The login's own check: attempt limits, blocks and one refusal text for
  // an unknown user and a wrong password alike.
  dm_.ValidaUsuarioSenha(usuario, senha);
  return dm_.dba
      .SelectValue(QStringLiteral("SELECT CONTACESSO FROM TSIUSU WHERE NOMEUSU = :NOME"),
                   {{QStringLiteral("NOME"), TextoCartao(usuario.trimmed())}})
      .toString()
      .contains(QLatin1Char('Y'));
}
