// Liberation requests of the note engine: the history checks of purchases
// and orders (cost, term, quantity, pending orders), the payment type's
// authorisation group, the TOP-driven liberations and the big-load
// discount. A deviation becomes a TSILIB request of table "TGFCAB" keyed by
// the note; an approved or reproved request is final for its note and
// event, a waiting one is renewed with the current reason or deleted when
// the reason is gone.
#include <algorithm>
#include <cmath>
#include <optional>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/rotinas.h"
#include "base/security/solicitaLiberacao.h"
#include "commercial/notes/dmNumeracao.h"
#include "pricing/dmEstComercial.h"
#include "pricing/frmAvaliador.h"
#include "pricing/paramComerciais.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "platform/db/StoredProc.h"
#include "platform/num/Decimal.h"
#include "platform/os/Regional.h"

namespace {
namespace dmNumeracaoLiberacoes {

const QString kLibCRLF = QStringLiteral("\r\n");
// At least two and at most eight decimals, with grouped thousands.
const QString kLibFmt = QStringLiteral("#,0.00######");

// Copies the whole result into memory and closes the query, so callers can run other statements
// while they walk the rows. Keys are upper-cased, which means columns and aliases must be looked
// up in capitals. Non-null dates are stored as QDateTime and other values as the field gives them.
QList<QVariantMap> LibLinhas(TDmTSI& dm, const QString& sql, const conv::Binds& binds) {
  db::Query q(nullptr, &dm.dba);
  q.SQL = QStringList{sql};
  for (const auto& b : binds) {
    q.ParamByName(b.first).SetValue(b.second.value);
    q.ParamByName(b.first).DataType = b.second.type;
  }
  q.Open();
  QList<QVariantMap> linhas;
  for (; !q.Eof(); q.Next()) {
    QVariantMap l;
    for (int i = 0; i < q.FieldCount(); ++i) {
      const db::Field& f = q.Fields(i);
      const bool data = f.DataType() == db::FieldType::Date || f.DataType() == db::FieldType::DateTime;
      l.insert(f.FieldName().toUpper(), data && !f.IsNull() ? QVariant(f.AsDateTime()) : f.Value());
    }
    linhas << l;
  }
  q.Close();
  return linhas;
}

// No row gives an empty map. Callers either test isEmpty or compare a flag, and an absent flag
// matches none of the expected letters.
QVariantMap LibLinha(TDmTSI& dm, const QString& sql, const conv::Binds& binds) {
  const auto l = LibLinhas(dm, sql, binds);
  return l.isEmpty() ? QVariantMap() : l.first();
}

// A date column as a date-time number, whatever form the driver gave it.
TDateTime LibData(const QVariantMap& l, const char* c) {
  // A missing or null date gives 0, so a caller that must tell "no date" from a real one has to
  // test the column itself, as PrimeiraLiberacao does with TemDhLib. A value of no date or text
  // type is taken as already being a date-time number.
  const QVariant v = l.value(QLatin1String(c));
  if (!v.isValid() || v.isNull()) return 0;
  if (v.typeId() == QMetaType::QDateTime) return os::FromQDateTime(v.toDateTime());
  if (v.typeId() == QMetaType::QDate) return os::FromQDate(v.toDate());
  if (v.typeId() == QMetaType::QString) return os::FromQDateTime(os::ParseIsoDateTime(v.toString()));
  return v.toDouble();
}

// The note header with its TOP version (the columns these checks read).
QVariantMap LibNota(TdmNumeracaoMotor& m, qint64 nuNota) {
  // The TOP and company joins are outer joins, so a header whose TOP version is not found still
  // comes back, with those columns null. VALCST exists in both tables; the plain name is the TOP's
  // flag and EMPVALCST the company's.
  return LibLinha(
      m.Dm(),
      QStringLiteral("SELECT CAB.NUNOTA, CAB.CODEMP, CAB.CODPARC, CAB.CODVEND, CAB.TIPMOV, CAB.VLRNOTA,"
                     " CAB.PRZMED, CAB.DTNEG, CAB.CODTIPOPER, CAB.DHTIPOPER, CAB.CODTIPVENDA,"
                     " CAB.DHTIPVENDA, TPO.VALCST, TPO.VALPRZMEDCPA, TPO.DIASTOLPRZMED,"
                     " TPO.PERCTOLVARQTD, TPO.QTDPENDVAL, TPO.VALTIPNEGOCCONF,"
                     " EMP.VALCST AS EMPVALCST, EMP.CSTVAL"
                     " FROM TGFCAB CAB"
                     " LEFT JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER"
                     " LEFT JOIN TGFEMP EMP ON EMP.CODEMP = CAB.CODEMP"
                     " WHERE CAB.NUNOTA = :NUNOTA"),
      {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
}

// Files one request: the engine's hook, or the request dialog.
void LibSolicita(TdmNumeracaoMotor& m, const TSolicitacaoLiberacao& s, const QString& titulo = QString(),
                 bool travaValorAtual = false) {
  // A hook, when set, replaces the dialog altogether. Neither path reports back, so callers learn
  // about an approval only by reading TSILIB again.
  if (m.SolicitaLiberacao) {
    m.SolicitaLiberacao(s, titulo, travaValorAtual);
    return;
  }
  SolicitaLiberacaoPorDialogo(s.NuChave, s.Evento, s.Tabela, s.VlrAtual, s.VlrLimite, s.VlrTotal, s.Sequencia,
                              s.Observacao, titulo, travaValorAtual);
}

// The values go in the order current, limit, total, all of the same type, so a swapped pair would
// compile unnoticed. Sequencia is left at its default.
TSolicitacaoLiberacao LibPedido(qint64 chave, int evento, const QString& tabela, num::Decimal atual,
                                num::Decimal limite, num::Decimal total, const QString& obs = QString()) {
  TSolicitacaoLiberacao s;
  s.NuChave = chave;
  s.Evento = evento;
  s.Tabela = tabela;
  s.VlrAtual = atual;
  s.VlrLimite = limite;
  s.VlrTotal = total;
  s.Observacao = obs;
  return s;
}

// The first TSILIB row of a key and event in the order the checks read it.
QList<QVariantMap> LibSolicitacoes(TDmTSI& dm, qint64 chave, const QString& tabela, int evento) {
  // The order decides which row speaks for the event, since callers look at the first one.
  // REPROVADO descending puts "S" before "N", so one reproval outweighs an approved row beside it.
  // After that come the highest ORDEM, the lowest approved value and the highest cascade step.
  return LibLinhas(dm,
                   QStringLiteral("SELECT NUCHAVE, TABELA, EVENTO, SEQUENCIA, SEQCASCATA, NUCLL, VLRLIBERADO,"
                                  " VLRATUAL, DHLIB, REPROVADO, OBSERVACAO, CODUSULIB FROM TSILIB"
                                  " WHERE NUCHAVE = :NUCHAVE AND TABELA = :TABELA AND EVENTO = :EVENTO"
                                  " ORDER BY COALESCE(REPROVADO, 'N') DESC, COALESCE(ORDEM, 0) DESC,"
                                  " COALESCE(VLRLIBERADO, 0), SEQCASCATA DESC, COALESCE(VLRATUAL, 0)"),
                   {{QStringLiteral("NUCHAVE"), conv::Int(chave)},
                    {QStringLiteral("TABELA"), conv::Txt(tabela)},
                    {QStringLiteral("EVENTO"), conv::Int(evento)}});
}

// Deletes by the complete key taken from the row, so other requests of the same note and event
// stay. The row must come from LibSolicitacoes, which selects the key columns.
void LibExclui(TDmTSI& dm, const QVariantMap& l) {
  dm.dba.ExecSQL(QStringLiteral("DELETE FROM TSILIB WHERE NUCHAVE = :NUCHAVE AND TABELA = :TABELA AND EVENTO = :EVENTO"
                                " AND SEQUENCIA = :SEQUENCIA AND SEQCASCATA = :SEQCASCATA AND NUCLL = :NUCLL"),
                 {{QStringLiteral("NUCHAVE"), conv::Int(conv::Inteiro(l, "NUCHAVE"))},
                  {QStringLiteral("TABELA"), conv::Txt(conv::TextoBruto(l, "TABELA"))},
                  {QStringLiteral("EVENTO"), conv::Int(conv::Inteiro(l, "EVENTO"))},
                  {QStringLiteral("SEQUENCIA"), conv::Int(conv::Inteiro(l, "SEQUENCIA"))},
                  {QStringLiteral("SEQCASCATA"), conv::Int(conv::Inteiro(l, "SEQCASCATA"))},
                  {QStringLiteral("NUCLL"), conv::Int(conv::Inteiro(l, "NUCLL"))}});
}

bool LibReprovada(const QVariantMap& l) { return conv::TextoBruto(l, "REPROVADO") == QLatin1String("S"); }

// The common frame of the history checks: an approved or reproved request
// is final; otherwise the observation decides whether a request is renewed
// or deleted.
void LibQuadro(TdmNumeracaoMotor& m, qint64 nuNota, int evento, const QString& descricao,
               const std::function<std::optional<QString>(num::Decimal& total, num::Decimal& atual)>& calcula) {
  // Talks to ConsultaSolicitaLiberacao up to twice: first with "VERIFICAR", which only reads, then
  // with an empty status to renew or "EXCLUIR" to delete. The value 1 stands for both amounts
  // unless calcula overwrites them with figures of its own.
  const num::Decimal um = num::Decimal::Inteiro(1);
  QString status = QStringLiteral("VERIFICAR"), msg;
  m.ConsultaSolicitaLiberacao(QString(), descricao, nuNota, evento, um, um, status, msg);
  if (status == QLatin1String("LIBERADO") || status.contains(QLatin1String("Reprovada"))) return;
  num::Decimal total = um, atual = um;
  // Three answers are possible: no value stops without touching the request, an empty text means
  // the deviation is gone, and any other text is the reason to file.
  const std::optional<QString> calculado = calcula(total, atual);
  if (!calculado) return;  // nothing to compare with: nothing asked nor deleted
  const QString obs = *calculado;
  if (!obs.isEmpty()) {
    // An empty status is the command to file: a waiting request is deleted and a new one made with
    // the current text and amounts.
    status.clear();
    m.ConsultaSolicitaLiberacao(obs, descricao, nuNota, evento, atual, total, status, msg);
    // The flag is only ever raised here. ValidaLiberacoesCompra lowers it before its checks, so it
    // gathers the outcome of all of them.
    if (status != QLatin1String("LIBERADO")) m.LiberacaoPendente = true;
  } else {
    // Final requests have already left through the return above, so what gets deleted here is a
    // waiting one.
    status = QStringLiteral("EXCLUIR");
    m.ConsultaSolicitaLiberacao(QString(), descricao, nuNota, evento, um, um, status, msg);
  }
}

// Cost of the CSTVAL kind from the five simulated costs.
double LibCustoTipo(int cstVal, double ger, double rep, double var, double semICM, double comICM) {
  // A kind outside the list gives 0, which the cost checks treat as nothing to compare.
  // LibColunaCusto falls back to CUSREP for the same kinds, so a kind added in one switch needs
  // its counterpart in the other.
  switch (cstVal) {
    case 0:
      return rep;
    case 1:
      return ger;
    case 2:
      return var;
    case 5:
      return semICM;
    case 6:
      return comICM;
    default:
      return 0;
  }
}
// The returned name is spliced into the SQL text, where a bind cannot stand for a column. It must
// therefore come from these literals and never from data.
QString LibColunaCusto(int cstVal) {
  switch (cstVal) {
    case 1:
      return QStringLiteral("CUSGER");
    case 2:
      return QStringLiteral("CUSVARIAVEL");
    case 5:
      return QStringLiteral("ENTRADASEMICMS");
    case 6:
      return QStringLiteral("ENTRADACOMICMS");
    default:
      return QStringLiteral("CUSREP");
  }
}

// The simulated cost of the CSTVAL kind of one item row.
double LibSimulaCusto(TdmNumeracaoMotor& m, TfrmAvaliador& av, qint64 nuNota, int sequencia, int codEmp, TDateTime data,
                      int cstVal) {
  // The evaluator must already hold the header of the same note, as LibAvaliador prepares it. The
  // item query stays open and on its row because SimulaCustoItem receives it. An item that no
  // longer exists costs 0, which the callers skip.
  db::Query item(nullptr, &m.Dm().dba);
  item.SQL = QStringList{QStringLiteral("SELECT * FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA")};
  item.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  item.ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(sequencia);
  item.Open();
  if (item.Eof()) return 0;
  const int local = static_cast<int>(item.FieldByName(QStringLiteral("CODLOCALORIG")).AsInteger());
  const QString controle = item.FieldByName(QStringLiteral("CONTROLE")).AsString();
  double ger = 0, rep = 0, var = 0, sem = 0, com = 0;
  // The five results share one type and are told apart by position alone. LibCustoTipo takes them
  // in this same order.
  av.SimulaCustoItem(item, local, ger, rep, var, sem, com, data, controle, codEmp);
  return LibCustoTipo(cstVal, ger, rep, var, sem, com);
}

// An evaluator loaded with a note header.
std::unique_ptr<TfrmAvaliador> LibAvaliador(TdmNumeracaoMotor& m, qint64 nuNota) {
  // One evaluator serves all items of a note, so the header is loaded once instead of once per
  // item. The variables are initialised before the header goes in.
  auto av = std::make_unique<TfrmAvaliador>(m.Dm());
  db::Query cab(nullptr, &m.Dm().dba);
  cab.SQL = QStringList{QStringLiteral("SELECT * FROM TGFCAB WHERE NUNOTA = :NUNOTA")};
  cab.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  cab.Open();
  av->IniciaVariaveis();
  av->CarregaCabecalho(cab, false);
  return av;
}

// The note's average term: value-weighted days from negotiation to due date
// of its titles with the note's partner.
int LibPrazoNota(TdmNumeracaoMotor& m, qint64 nuNota, qint64 codParc) {
  // Titles of 100.00 due in 30 days and 300.00 due in 60 give (3000 + 18000) / 400 = 52.5,
  // returned as 53 days.
  const auto titulos =
      LibLinhas(m.Dm(),
                QStringLiteral("SELECT DTNEG, DTVENC, VLRDESDOB FROM TGFFIN"
                               " WHERE NUNOTA = :NUNOTA AND CODPARC = :CODPARC"),
                {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("CODPARC"), conv::Int(codParc)}});
  num::Decimal soma, pesos;
  for (const auto& t : titulos) {
    // Taking the floor of both dates drops the time of day, so the difference is a whole number of
    // days.
    const double dias = std::floor(LibData(t, "DTVENC")) - std::floor(LibData(t, "DTNEG"));
    soma += num::Dec(dias).Vezes(num::Dec(conv::Numero(t, "VLRDESDOB")));
    pesos += num::Dec(conv::Numero(t, "VLRDESDOB"));
  }
  // No titles, or titles adding up to zero, give term 0, which ValidaPrazoPedidoNota reads as
  // having no term to check.
  if (pesos.Zero()) return 0;
  // The quotient is rounded to CustoDec places before it goes up to a whole day, so a tiny
  // remainder does not cost a day: with two places 30.001 becomes 30.00 and stays 30.
  return TdmNumeracaoMotor::ArredondaParaCima(soma.Dividido(pesos).Arredonda(m.Param.CustoDec).Valor());
}

// Writes TGFCAB.PRZMED when it differs.
void LibGravaPrazo(TdmNumeracaoMotor& m, qint64 nuNota, int prazo, const QVariantMap& nota) {
  // A null PRZMED is written even when the new term is 0; otherwise an equal value saves the
  // update.
  if (!nota.value("PRZMED").isNull() && conv::Inteiro(nota, "PRZMED") == prazo) return;
  m.Dm().dba.ExecSQL(QStringLiteral("UPDATE TGFCAB SET PRZMED = :PRZMED WHERE NUNOTA = :NUNOTA"),
                     {{QStringLiteral("PRZMED"), conv::Int(prazo)}, {QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
}

// Falls back to two decimals when the parameter is zero or negative. The cost checks round costs
// and percentages with it, so both sides of a comparison have the same precision.
int LibCustoDec(const TdmNumeracaoMotor& m) { return m.Param.CustoDec > 0 ? m.Param.CustoDec : 2; }

}  // namespace dmNumeracaoLiberacoes
}  // namespace

// ---- request and read-back --------------------------------------------------------------

void TdmNumeracaoMotor::ConsultaSolicitaLiberacao(const QString& observacao, const QString& descricaoEvento,
                                                  qint64 nuNota, int evento, num::Decimal vlrAtual,
                                                  num::Decimal vlrTotal,
                                                  QString& status, QString& mensagem) {
  // status is command and answer at once. On entry "VERIFICAR" only reads, "EXCLUIR" deletes the
  // first request and empty files a new one. On return it is "LIBERADO", the reproval text, or
  // neither of these while nothing has been decided. mensagem is filled for a reproval and for a
  // newly filed request.
  mensagem.clear();
  const QString aguardando = QString::fromUtf8("Aguardando liberação ") + descricaoEvento;
  auto linhas = dmNumeracaoLiberacoes::LibSolicitacoes(Dm(), nuNota, QStringLiteral("TGFCAB"), evento);
  if (!linhas.isEmpty()) {
    const QVariantMap& primeira = linhas.first();
    // Tested before the outcome of the request, so the command deletes the row whatever its state.
    // Callers must rule out approved and reproved requests first, as LibQuadro does.
    if (status == QLatin1String("EXCLUIR")) {
      status.clear();
      dmNumeracaoLiberacoes::LibExclui(Dm(), primeira);
      return;
    }
    // Reproval is tested before approval because approval is recognised merely by a non-zero
    // CODUSULIB; a reproved row carrying a user would otherwise count as approved.
    if (dmNumeracaoLiberacoes::LibReprovada(primeira)) {
      mensagem = QString::fromUtf8("Liberação ") + descricaoEvento + QStringLiteral(" Reprovada.");
      status = mensagem;
    } else if (conv::Inteiro(primeira, "CODUSULIB") != 0) {
      status = QStringLiteral("LIBERADO");
    } else if (status != QLatin1String("VERIFICAR")) {
      // primeira refers to the list's first element, so the deletion has to come before
      // removeFirst, and primeira must not be used afterwards.
      dmNumeracaoLiberacoes::LibExclui(Dm(), primeira);
      linhas.removeFirst();
    }
    // Any row still in the list ends the call here. Filing below is reached only when there was no
    // request or the single waiting one was just removed.
    if (!linhas.isEmpty()) return;
  }
  if (status.isEmpty()) {
    // The limit is passed as zero, so the request shows the whole current amount as exceeding it.
    dmNumeracaoLiberacoes::LibSolicita(*this, dmNumeracaoLiberacoes::LibPedido(nuNota, evento, QStringLiteral("TGFCAB"), vlrAtual, num::Decimal(), vlrTotal, observacao));
    mensagem = aguardando;
  }
  // Leaves status empty after filing and also after a "VERIFICAR" or "EXCLUIR" that found no row,
  // so the commands do not leak back as answers.
  status.clear();
}

// Gives callers the same leading row that decides inside this engine. An absent request is
// nullopt, distinct from a request whose approved value is zero. TemDhLib is kept apart because
// DhLib is 0 for a null date.
std::optional<TdmNumeracaoMotor::TLiberacaoLida> TdmNumeracaoMotor::PrimeiraLiberacao(TDmTSI& dm, qint64 chave,
                                                                                     const QString& tabela,
                                                                                     int evento) {
  const auto linhas = dmNumeracaoLiberacoes::LibSolicitacoes(dm, chave, tabela, evento);
  if (linhas.isEmpty()) return std::nullopt;
  const QVariantMap& l = linhas.first();
  TLiberacaoLida lida;
  lida.VlrLiberado = num::Dec(conv::Numero(l, "VLRLIBERADO"));
  lida.VlrAtual = num::Dec(conv::Numero(l, "VLRATUAL"));
  lida.TemDhLib = !l.value(QStringLiteral("DHLIB")).isNull();
  lida.DhLib = dmNumeracaoLiberacoes::LibData(l, "DHLIB");
  lida.Reprovada = conv::TextoBruto(l, "REPROVADO").trimmed() == QLatin1String("S");
  lida.Observacao = conv::TextoBruto(l, "OBSERVACAO").trimmed();
  lida.CodUsuLib = conv::Inteiro(l, "CODUSULIB");
  return lida;
}

// Runs the six checks in turn, and each one reads the header again and returns by itself when the
// movement type or a flag does not concern it. The result is true when at least one filed a
// request that is not approved. A check without history to compare leaves an older waiting request
// in place and does not raise the flag.
bool TdmNumeracaoMotor::ValidaLiberacoesCompra(qint64 nuNota) {
  LiberacaoPendente = false;
  ValidaPrazoMedioCompra(nuNota, false);
  ValidaVariacaoCustoMedio(nuNota);
  ValidaVariacaoQtdPedidoNota(nuNota);
  ValidaVariacaoCustoPedidoNota(nuNota);
  ValidaPrazoPedidoNota(nuNota);
  ValidaPedidosPendentes(nuNota);
  return LiberacaoPendente;
}

// ---- event 56: cost against the cost history --------------------------------------------

void TdmNumeracaoMotor::ValidaVariacaoCustoMedio(qint64 nuNota) {
  // Needs the flag on the company and on the TOP version alike. Unlike the order and note
  // comparisons further down, it does not test TIPMOV.
  const QVariantMap nota = dmNumeracaoLiberacoes::LibNota(*this, nuNota);
  if (nota.isEmpty() || conv::TextoBruto(nota, "EMPVALCST") != QLatin1String("S") ||
      conv::TextoBruto(nota, "VALCST") != QLatin1String("S"))
    return;
  dmNumeracaoLiberacoes::LibQuadro(*this, nuNota, 56, QString::fromUtf8("da variação do custo médio"), [&](num::Decimal&, num::Decimal&) {
    CarregarParamComerciais();
    const int dec = dmNumeracaoLiberacoes::LibCustoDec(*this);
    const int cstVal = static_cast<int>(conv::Inteiro(nota, "CSTVAL"));
    const qint64 codEmp = conv::Inteiro(nota, "CODEMP");
    const TDateTime hoje = Dm().DataServidor();
    // Settings of the product in the company win over those of the product when they are not zero.
    // The tolerance has one more condition: a company value of 100 or more is ignored and the
    // product's is used.
    const auto itens = dmNumeracaoLiberacoes::LibLinhas(
        Dm(),
        QStringLiteral(
            "SELECT ITE.SEQUENCIA, ITE.CODPROD, ITE.CODLOCALORIG, ITE.CONTROLE, PRO.DESCRPROD,"
            " CASE WHEN COALESCE(PEM.QTDCST, 0) <> 0 THEN PEM.QTDCST ELSE COALESCE(PRO.QTDCST, 0) END AS QTDCST,"
            " CASE WHEN COALESCE(PEM.DIASCST, 0) <> 0 THEN PEM.DIASCST ELSE COALESCE(PRO.DIASCST, 0) END AS DIASCST,"
            " CASE WHEN COALESCE(PEM.PERCTOLVARCST, 0) <> 0 AND PEM.PERCTOLVARCST < 100"
            " THEN PEM.PERCTOLVARCST ELSE COALESCE(PRO.PERCTOLVARCST, 0) END AS PERCTOLVARCST"
            " FROM TGFITE ITE JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"
            " LEFT JOIN TGFPEM PEM ON PEM.CODPROD = ITE.CODPROD AND PEM.CODEMP = :CODEMP"
            " WHERE ITE.NUNOTA = :NUNOTA ORDER BY ITE.SEQUENCIA"),
        {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("CODEMP"), conv::Int(codEmp)}});
    // Created at the first item that has a usable history, so a note without any never loads an
    // evaluator.
    std::unique_ptr<TfrmAvaliador> av;
    QString texto;
    for (const auto& it : itens) {
      const qint64 qtdCst = conv::Inteiro(it, "QTDCST"), diasCst = conv::Inteiro(it, "DIASCST");
      const double tolerancia = conv::Numero(it, "PERCTOLVARCST");
      // No entry count, no day span or a tolerance of 100 or more turns the check off for this
      // item.
      if (qtdCst == 0 || diasCst == 0 || tolerancia >= 100) continue;
      // When costs are not kept per location or per control, the history is looked up under
      // location 0 and a single blank, whatever the item itself carries.
      const int local = ParamComerciais.Custo.CustoPorLoc ? static_cast<int>(conv::Inteiro(it, "CODLOCALORIG")) : 0;
      const QString controle = ParamComerciais.Custo.CustoPorCont ? conv::TextoBruto(it, "CONTROLE") : QStringLiteral(" ");
      // The column comes from the fixed list of cost kinds.
      const auto historico = dmNumeracaoLiberacoes::LibLinhas(
          Dm(),
          QStringLiteral("SELECT DTATUAL, %1 AS CUSTO FROM TGFCUS WHERE CODPROD = :CODPROD AND CODEMP = :CODEMP"
                         " AND CODLOCAL = :CODLOCAL AND CONTROLE = :CONTROLE AND DTATUAL >= :DTINI"
                         " AND DTATUAL <= :DTFIM ORDER BY DTATUAL DESC")
              .arg(dmNumeracaoLiberacoes::LibColunaCusto(cstVal)),
          {{QStringLiteral("CODPROD"), conv::Int(conv::Inteiro(it, "CODPROD"))},
           {QStringLiteral("CODEMP"), conv::Int(codEmp)},
           {QStringLiteral("CODLOCAL"), conv::Int(local)},
           {QStringLiteral("CONTROLE"), conv::Txt(controle)},
           {QStringLiteral("DTINI"), {os::ToQDateTime(hoje - diasCst), db::FieldType::DateTime}},
           {QStringLiteral("DTFIM"), {os::ToQDateTime(hoje + 1 - 1.0 / 86400000), db::FieldType::DateTime}}});
      // Averages the newest QTDCST + 1 entries at most: with QTDCST 3 and ten rows in the period,
      // four are used.
      const int n = static_cast<int>(std::min<qint64>(historico.size(), qtdCst + 1));
      num::Decimal soma;
      for (int i = 0; i < n; ++i) soma += num::Dec(conv::Numero(historico.at(i), "CUSTO"));
      // Covers an empty history as well, so the division below never meets n = 0.
      if (soma.Zero()) continue;
      const double media = soma.Dividido(num::Decimal::Inteiro(n)).Arredonda(static_cast<int>(dec)).Valor();
      if (!av) av = dmNumeracaoLiberacoes::LibAvaliador(*this, nuNota);
      const double custo = Arredonda(dmNumeracaoLiberacoes::LibSimulaCusto(*this, *av, nuNota, static_cast<int>(conv::Inteiro(it, "SEQUENCIA")),
                                                    static_cast<int>(codEmp), dmNumeracaoLiberacoes::LibData(nota, "DTNEG"), cstVal),
                                     static_cast<qint16>(dec));
      if (custo == 0 || media == 0) continue;
      // Only a rise counts. An average of 10.00 and a cost of 11.00 give 10 percent, which a
      // tolerance of 10 still accepts; a cheaper purchase gives a negative figure and passes.
      const double variacao = Arredonda((custo - media) / media * 100, static_cast<qint16>(dec));
      if (variacao <= Arredonda(tolerancia, static_cast<qint16>(dec))) continue;
      if (!texto.isEmpty()) texto += QStringLiteral(" ") + dmNumeracaoLiberacoes::kLibCRLF;
      const QString produto = QString::fromUtf8("Produto ") + QString::number(conv::Inteiro(it, "CODPROD")) + QStringLiteral(" ") +
                              conv::TextoBruto(it, "DESCRPROD") + dmNumeracaoLiberacoes::kLibCRLF;
      const QString valores = QString::fromUtf8("Custo histórico R$ ") + os::FormatFloat(dmNumeracaoLiberacoes::kLibFmt, media) + dmNumeracaoLiberacoes::kLibCRLF +
                              QString::fromUtf8("Custo desta negociação R$ ") + os::FormatFloat(dmNumeracaoLiberacoes::kLibFmt, custo);
      // With a single entry the text can name its date; with more it speaks of the average.
      if (n == 1)
        texto += QString::fromUtf8("Variação percentual do custo: ") + os::FormatFloat(dmNumeracaoLiberacoes::kLibFmt, variacao) + QStringLiteral("%") +
                 dmNumeracaoLiberacoes::kLibCRLF + QStringLiteral("Data ") +
                 os::FormatDateTime(QStringLiteral("dd/mm/yyyy"), dmNumeracaoLiberacoes::LibData(historico.first(), "DTATUAL")) + dmNumeracaoLiberacoes::kLibCRLF +
                 produto + valores;
      else
        texto += QString::fromUtf8("Variação percentual do custo pela média: ") + os::FormatFloat(dmNumeracaoLiberacoes::kLibFmt, variacao) +
                 QStringLiteral("%") + dmNumeracaoLiberacoes::kLibCRLF + produto + valores;
      texto += dmNumeracaoLiberacoes::kLibCRLF;
    }
    // Empty when no item exceeds its tolerance, which makes LibQuadro delete a waiting request.
    // The amounts are not set, so the request goes out with 1 and 1.
    return texto;
  });
}

// ---- event 57: average purchase term ----------------------------------------------------

int TdmNumeracaoMotor::ArredondaParaCima(double valor) {
  // Any fraction adds a day: 30.2 gives 31 and 30.0 gives 30. A negative value moves towards zero,
  // so -1.5 gives -1.
  const double inteiro = std::trunc(valor);
  return static_cast<int>(inteiro) + (valor - inteiro > 0 ? 1 : 0);
}

// Refreshes the stored average term and, unless somenteAtualiza is set, compares it with the
// partner's history. The return is 0 when the check does not apply, the linked orders' average for
// a purchase that has one, and otherwise the note's own term.
int TdmNumeracaoMotor::ValidaPrazoMedioCompra(qint64 nuNota, bool somenteAtualiza) {
  const QVariantMap nota = dmNumeracaoLiberacoes::LibNota(*this, nuNota);
  const QString tipMov = conv::TextoBruto(nota, "TIPMOV");
  if (tipMov != QLatin1String("O") && tipMov != QLatin1String("C")) return 0;
  const qint64 codParc = conv::Inteiro(nota, "CODPARC");
  int prazo = dmNumeracaoLiberacoes::LibPrazoNota(*this, nuNota, codParc);
  // Written before the partner and TOP filters, so PRZMED is kept current even for notes whose
  // term is not checked.
  dmNumeracaoLiberacoes::LibGravaPrazo(*this, nuNota, prazo, nota);
  const QVariantMap parc =
      dmNumeracaoLiberacoes::LibLinha(Dm(),
               QStringLiteral("SELECT QTDPEDPRZMED, DIASPEDPRZMED FROM TGFPAR WHERE CODPARC = :CODPARC"
                              " AND COALESCE(QTDPEDPRZMED, 0) <> 0 AND COALESCE(DIASPEDPRZMED, 0) <> 0"),
               {{QStringLiteral("CODPARC"), conv::Int(codParc)}});
  // The query returns the partner only when both the order count and the day span are non-zero, so
  // no row means no history check for this partner.
  if (parc.isEmpty()) return 0;
  if (conv::TextoBruto(nota, "VALPRZMEDCPA") != QLatin1String("S") || somenteAtualiza) return 0;
  if (tipMov == QLatin1String("C")) {
    const QVariantMap ped = dmNumeracaoLiberacoes::LibLinha(Dm(),
                                     QStringLiteral("SELECT SUM(COALESCE(CAB.PRZMED, 0) * CAB.VLRNOTA) AS SOMA,"
                                                    " SUM(CAB.VLRNOTA) AS PESO FROM TGFCAB CAB WHERE CAB.NUNOTA IN"
                                                    " (SELECT VAR.NUNOTAORIG FROM TGFVAR VAR WHERE VAR.NUNOTA = :NUNOTA"
                                                    " AND VAR.NUNOTAORIG <> VAR.NUNOTA)"),
                                     {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
    if (conv::Numero(ped, "PESO") != 0) {
      // Weighted by note value: orders of 1000 at 30 days and 3000 at 50 give 180000 / 4000 = 45.
      // A positive average is returned at once, so a purchase made from such orders is not
      // compared with the history and no event 57 request is touched.
      const double media = conv::Numero(ped, "SOMA") / conv::Numero(ped, "PESO");
      if (media > 0) return ArredondaParaCima(media);
    }
  }
  const qint64 qtd = conv::Inteiro(parc, "QTDPEDPRZMED");
  const qint64 dias = conv::Inteiro(parc, "DIASPEDPRZMED");
  dmNumeracaoLiberacoes::LibQuadro(
      *this, nuNota, 57, QString::fromUtf8("de variação do prazo de pagamento"), [&](num::Decimal&, num::Decimal&) -> std::optional<QString> {
        const TDateTime hoje = Dm().DataServidor();
        const auto historico = dmNumeracaoLiberacoes::LibLinhas(
            Dm(),
            QStringLiteral("SELECT DTNEG, PRZMED, VLRNOTA FROM TGFCAB WHERE STATUSNOTA = 'L' AND TIPMOV = :TIPMOV"
                           " AND CODPARC = :CODPARC AND PRZMED > 0 AND DTNEG >= :DTINI AND NUNOTA <> :NUNOTA"
                           " ORDER BY DTNEG DESC, COALESCE(HRMOV, 0) DESC"),
            {{QStringLiteral("TIPMOV"), conv::Txt(tipMov)},
             {QStringLiteral("CODPARC"), conv::Int(codParc)},
             {QStringLiteral("DTINI"), {os::ToQDate(hoje - dias), db::FieldType::Date}},
             {QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
        num::Decimal soma, peso;
        // As with the cost history, one entry more than the configured count is taken, starting
        // from the newest note.
        const int n = static_cast<int>(std::min<qint64>(historico.size(), qtd + 1));
        for (int i = 0; i < n; ++i) {
          // Each term weighs by the value of its note, so a large purchase moves the average more
          // than a small one.
          soma += num::Dec(conv::Numero(historico.at(i), "PRZMED")).Vezes(num::Dec(conv::Numero(historico.at(i), "VLRNOTA")));
          peso += num::Dec(conv::Numero(historico.at(i), "VLRNOTA"));
        }
        // Without history nothing is asked nor deleted.
        if (soma.Zero() || peso.Zero()) return std::nullopt;
        const int medio = ArredondaParaCima(soma.Dividido(peso).Valor());
        // Only a term shorter than usual matters: an average of 45 against 38 passes with a
        // tolerance of 7 and files a request with 5. The empty text, unlike the missing value
        // above, deletes a waiting request.
        if (medio - prazo <= conv::Inteiro(nota, "DIASTOLPRZMED")) return QString();
        if (qtd < 2)
          return QString::fromUtf8("Variação do Prazo:Data  ") +
                 os::FormatDateTime(QStringLiteral("dd/mm/yyyy"), dmNumeracaoLiberacoes::LibData(historico.first(), "DTNEG")) +
                 QStringLiteral("Prazo ") + QString::number(medio) + QStringLiteral(" dias.") + QStringLiteral("\r") +
                 QString::fromUtf8("Prazo desta negociação ") + QString::number(prazo) + QStringLiteral(" dias.");
        return QString::fromUtf8("Variação do prazo pela média:") + dmNumeracaoLiberacoes::kLibCRLF + QStringLiteral("Prazo médio fornecedor ") +
               QString::number(medio) + QStringLiteral(" dias.") + dmNumeracaoLiberacoes::kLibCRLF + QString::fromUtf8("Prazo desta negociação ") +
               QString::number(prazo) + QStringLiteral(" dias.");
      });
  return prazo;
}

// ---- event 58: quantity order/note ------------------------------------------------------

void TdmNumeracaoMotor::ValidaVariacaoQtdPedidoNota(qint64 nuNota) {
  const QVariantMap nota = dmNumeracaoLiberacoes::LibNota(*this, nuNota);
  // A tolerance of 0 switches the check off; it does not mean that the quantities must match
  // exactly.
  const double tolerancia = conv::Numero(nota, "PERCTOLVARQTD");
  if (conv::TextoBruto(nota, "TIPMOV") != QLatin1String("C") || tolerancia == 0) return;
  dmNumeracaoLiberacoes::LibQuadro(*this, nuNota, 58, QString::fromUtf8("de variação na quantidade Pedido/Nota"), [&](num::Decimal& total, num::Decimal& atual) {
    // Follows the item links from the note back to its orders. Ordered quantities of 0 or less are
    // left out by the query, so the division below has a positive divisor.
    const auto linhas =
        dmNumeracaoLiberacoes::LibLinhas(Dm(),
                  QStringLiteral("SELECT ITE.CODPROD, PRO.DESCRPROD, ITE.QTDNEG AS QTDNOTA, ORI.QTDNEG AS QTDPEDIDO"
                                 " FROM TGFVAR VAR"
                                 " JOIN TGFITE ITE ON ITE.NUNOTA = VAR.NUNOTA AND ITE.SEQUENCIA = VAR.SEQUENCIA"
                                 " JOIN TGFITE ORI ON ORI.NUNOTA = VAR.NUNOTAORIG AND ORI.SEQUENCIA = VAR.SEQUENCIAORIG"
                                 " JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"
                                 " WHERE VAR.NUNOTA = :NUNOTA AND VAR.SEQUENCIAORIG <> 0 AND ORI.QTDNEG > 0"
                                 " ORDER BY VAR.SEQUENCIA, VAR.NUNOTAORIG, VAR.SEQUENCIAORIG"),
                  {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
    QString texto;
    double maior = -1;
    for (const auto& l : linhas) {
      const double pedido = conv::Numero(l, "QTDPEDIDO"), qtdNota = conv::Numero(l, "QTDNOTA");
      // Counts in both directions: 110 received against 100 ordered is 10 percent and passes with
      // a tolerance of 10, while 80 received is -20 percent and is reported.
      const double perc = (qtdNota - pedido) / pedido * 100;
      if (std::fabs(perc) <= tolerancia) continue;
      if (!texto.isEmpty()) texto += dmNumeracaoLiberacoes::kLibCRLF;
      texto += QString::fromUtf8("Quantidade da nota acima da variação permitida sobre o pedido: ") +
               os::FormatFloat(dmNumeracaoLiberacoes::kLibFmt, perc) + QStringLiteral("%") + dmNumeracaoLiberacoes::kLibCRLF + QStringLiteral("Produto     ") +
               QString::number(conv::Inteiro(l, "CODPROD")) + QStringLiteral(" ") + conv::TextoBruto(l, "DESCRPROD") + dmNumeracaoLiberacoes::kLibCRLF +
               QStringLiteral("Qtde Pedido ") + os::FloatToStr(pedido) + dmNumeracaoLiberacoes::kLibCRLF + QStringLiteral("Qtde Nota   ") +
               os::FloatToStr(qtdNota) + dmNumeracaoLiberacoes::kLibCRLF;
      // The text lists all deviations but the request has room for one pair of amounts, so it
      // takes the largest. For 80 against 100 that is a total of 100 and a current value of 20. On
      // a tie the earlier row stays.
      if (std::fabs(perc) > maior) {
        maior = std::fabs(perc);
        total = num::Dec(pedido);
        atual = (num::Dec(qtdNota) - num::Dec(pedido)).Abs();
      }
    }
    return texto;
  });
}

// ---- event 65: cost order/note ----------------------------------------------------------

void TdmNumeracaoMotor::ValidaVariacaoCustoPedidoNota(qint64 nuNota) {
  const QVariantMap nota = dmNumeracaoLiberacoes::LibNota(*this, nuNota);
  if (conv::TextoBruto(nota, "TIPMOV") != QLatin1String("C") || conv::TextoBruto(nota, "EMPVALCST") != QLatin1String("S")) return;
  // A note may come from several orders; the one with the highest number stands for all, and only
  // items linked to it are compared. No linked order makes the MAX null, read as 0.
  const qint64 nuPedido = Dm().dba
                              .SelectValue(QStringLiteral("SELECT MAX(NUNOTAORIG) FROM TGFVAR WHERE NUNOTA = :NUNOTA"
                                                          " AND NUNOTAORIG <> NUNOTA"),
                                           {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}})
                              .toLongLong();
  if (nuPedido == 0) return;
  const QVariantMap pedido = dmNumeracaoLiberacoes::LibNota(*this, nuPedido);
  // The flag is that of the order's TOP version, not of the note's. With Param.PlanDerUvote on, a
  // version that does not ask for the check gives way to the latest one in force now.
  bool valida = conv::TextoBruto(pedido, "VALCST") == QLatin1String("S");
  if (!valida && Param.PlanDerUvote) {
    const QVariant ultima = Dm().dba.SelectValue(
        QStringLiteral("SELECT VALCST FROM TGFTOP WHERE CODTIPOPER = :CODTIPOPER AND DHALTER ="
                       " (SELECT MAX(DHALTER) FROM TGFTOP WHERE CODTIPOPER = :CODTIPOPER"
                       " AND DHALTER <= :DATA)"),
        {{QStringLiteral("CODTIPOPER"), conv::Int(conv::Inteiro(pedido, "CODTIPOPER"))},
         {QStringLiteral("DATA"), {os::ToQDateTime(Dm().DataHoraServidor()), db::FieldType::DateTime}}});
    valida = ultima.toString() == QLatin1String("S");
  }
  if (!valida) return;
  dmNumeracaoLiberacoes::LibQuadro(*this, nuNota, 65, QString::fromUtf8("de variação no custo Pedido/Nota"), [&](num::Decimal& total, num::Decimal& atual) {
    const int dec = dmNumeracaoLiberacoes::LibCustoDec(*this);
    // The note's company sets the cost kind for both sides, so like is compared with like even if
    // the order belongs to another company.
    const int cstVal = static_cast<int>(conv::Inteiro(nota, "CSTVAL"));
    const auto pares =
        dmNumeracaoLiberacoes::LibLinhas(Dm(),
                  QStringLiteral("SELECT VAR.SEQUENCIA, VAR.SEQUENCIAORIG, ITE.CODPROD, PRO.DESCRPROD FROM TGFVAR VAR"
                                 " JOIN TGFITE ITE ON ITE.NUNOTA = VAR.NUNOTA AND ITE.SEQUENCIA = VAR.SEQUENCIA"
                                 " JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"
                                 " WHERE VAR.NUNOTA = :NUNOTA AND VAR.NUNOTAORIG = :PEDIDO AND VAR.SEQUENCIAORIG <> 0"
                                 " ORDER BY VAR.SEQUENCIA"),
                  {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("PEDIDO"), conv::Int(nuPedido)}});
    if (pares.isEmpty()) return QString();
    // Each side needs its own evaluator because it is loaded with that side's header. They are
    // created only after at least one linked pair is known.
    auto avNota = dmNumeracaoLiberacoes::LibAvaliador(*this, nuNota);
    auto avPedido = dmNumeracaoLiberacoes::LibAvaliador(*this, nuPedido);
    QString texto;
    double maior = 0;
    bool algum = false;
    for (const auto& p : pares) {
      const double custoNota =
          Arredonda(dmNumeracaoLiberacoes::LibSimulaCusto(*this, *avNota, nuNota, static_cast<int>(conv::Inteiro(p, "SEQUENCIA")),
                                   static_cast<int>(conv::Inteiro(nota, "CODEMP")), dmNumeracaoLiberacoes::LibData(nota, "DTNEG"), cstVal),
                    static_cast<qint16>(dec));
      const double custoPedido =
          Arredonda(dmNumeracaoLiberacoes::LibSimulaCusto(*this, *avPedido, nuPedido, static_cast<int>(conv::Inteiro(p, "SEQUENCIAORIG")),
                                   static_cast<int>(conv::Inteiro(pedido, "CODEMP")), dmNumeracaoLiberacoes::LibData(pedido, "DTNEG"), cstVal),
                    static_cast<qint16>(dec));
      // A zero cost means the simulation had nothing to give; skipping it also keeps the division
      // below defined.
      if (custoNota == 0 || custoPedido == 0) continue;
      const double variacao = Arredonda((custoNota - custoPedido) / custoPedido * 100, static_cast<qint16>(dec));
      // The tolerance is a fixed 0.1 percent and only a dearer note counts: 21.00 against 20.00 is
      // 5 percent and is reported, 19.00 is not.
      if (variacao <= 0.1) continue;
      if (!texto.isEmpty()) texto += QStringLiteral(" ") + dmNumeracaoLiberacoes::kLibCRLF;
      texto += QString::fromUtf8("Custo da nota diverge do custo do pedido: ") + os::FormatFloat(dmNumeracaoLiberacoes::kLibFmt, variacao) +
               QStringLiteral("%") + dmNumeracaoLiberacoes::kLibCRLF + QStringLiteral("Produto ") + QString::number(conv::Inteiro(p, "CODPROD")) +
               QStringLiteral(" ") + conv::TextoBruto(p, "DESCRPROD") + dmNumeracaoLiberacoes::kLibCRLF + QStringLiteral("Custo do pedido R$ ") +
               os::FormatFloat(dmNumeracaoLiberacoes::kLibFmt, custoPedido) + dmNumeracaoLiberacoes::kLibCRLF + QStringLiteral("Custo da nota R$ ") +
               os::FormatFloat(dmNumeracaoLiberacoes::kLibFmt, custoNota) + dmNumeracaoLiberacoes::kLibCRLF;
      // Keeps the amounts of the worst item for the request: the order's cost as total and the
      // difference as current value, so 20.00 and 1.00 for a cost that rose to 21.00.
      if (!algum || variacao > maior) {
        algum = true;
        maior = variacao;
        total = num::Dec(custoPedido);
        atual = (num::Dec(custoNota) - num::Dec(custoPedido)).Abs();
      }
    }
    return texto;
  });
}

// ---- event 59: term order/note ----------------------------------------------------------

void TdmNumeracaoMotor::ValidaPrazoPedidoNota(qint64 nuNota) {
  const QVariantMap nota = dmNumeracaoLiberacoes::LibNota(*this, nuNota);
  if (conv::TextoBruto(nota, "TIPMOV") != QLatin1String("C")) return;
  const int prazo = dmNumeracaoLiberacoes::LibPrazoNota(*this, nuNota, conv::Inteiro(nota, "CODPARC"));
  // Stored before the frame runs, so the term is updated even when an approved or reproved request
  // ends the check there.
  dmNumeracaoLiberacoes::LibGravaPrazo(*this, nuNota, prazo, nota);
  // The lambda returns a plain text, so it has no way to say "nothing to compare": each early exit
  // yields an empty text and removes a waiting request.
  dmNumeracaoLiberacoes::LibQuadro(*this, nuNota, 59, QString::fromUtf8("de validação do prazo Pedido/Nota"), [&](num::Decimal&, num::Decimal&) -> QString {
    if (prazo == 0) return QString();
    const qint64 nuPedido = Dm().dba
                                .SelectValue(QStringLiteral("SELECT MAX(NUNOTAORIG) FROM TGFVAR WHERE NUNOTA = :NUNOTA"
                                                            " AND NUNOTAORIG <> NUNOTA"),
                                             {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}})
                                .toLongLong();
    if (nuPedido == 0) return QString();
    const QVariantMap pedido = dmNumeracaoLiberacoes::LibNota(*this, nuPedido);
    // Uses the term stored on the order instead of recalculating it from titles. The order's TOP
    // version must ask for the term check.
    const qint64 prazoPedido = conv::Inteiro(pedido, "PRZMED");
    // Only a shorter term on the note is reported: 30 days against 45 is, 45 against 45 is not.
    if (prazoPedido == 0 || conv::TextoBruto(pedido, "VALPRZMEDCPA") != QLatin1String("S") || prazo >= prazoPedido)
      return QString();
    return QString::fromUtf8("Validação Prazo Pedido/Nota: ") + dmNumeracaoLiberacoes::kLibCRLF + QStringLiteral("Nota ") + QString::number(nuNota) +
           QString::fromUtf8(" com prazo inferior ao do Pedido de nro único ") + QString::number(nuPedido) + dmNumeracaoLiberacoes::kLibCRLF +
           QStringLiteral("Prazo do pedido ") + QString::number(prazoPedido) + QStringLiteral(" dias.") + dmNumeracaoLiberacoes::kLibCRLF +
           QStringLiteral("Prazo da nota   ") + QString::number(prazo) + QStringLiteral(" dias.") + dmNumeracaoLiberacoes::kLibCRLF;
  });
}

// ---- event 60: pending purchase orders --------------------------------------------------

namespace {
namespace dmNumeracaoLiberacoes {
// STP_CALC_QTDPEDCOMP_PEND (P_CODPROD, P_CODEMP, P_CODLOCAL, P_CONTROLE ->
// P_QTDEPEND): the quantity of the product still pending in the company's
// purchase orders (TIPMOV 'O', PENDENTE 'S'): QTDNEG less what links have
// served (TGFVAR.QTDATENDIDA), never below 0 per item. A location other
// than 0 and a control other than blank narrow the items.
void LibRegistraRotinaPendentes() {
  // Repeated calls do nothing, so the check can call this each time without registering the
  // routine again.
  static bool registrada = false;
  if (registrada) return;
  registrada = true;
  db::RegisterRoutine(QStringLiteral("STP_CALC_QTDPEDCOMP_PEND"), [](db::Connection& c, db::Params& p) {
    const qint64 codProd = p.ParamByName(QStringLiteral("P_CODPROD")).AsInteger();
    const qint64 codEmp = p.ParamByName(QStringLiteral("P_CODEMP")).AsInteger();
    // Location and control are optional: an absent parameter reads as 0 or blank and does not
    // narrow the items. Product and company are fetched with ParamByName and are expected to be
    // there.
    const db::Param* pl = p.FindParam(QStringLiteral("P_CODLOCAL"));
    const db::Param* pc = p.FindParam(QStringLiteral("P_CONTROLE"));
    const qint64 codLocal = pl ? pl->AsInteger() : 0;
    QString controle = pc ? pc->AsString() : QString();
    if (controle.trimmed().isEmpty()) controle = QStringLiteral(" ");
    QList<QPair<QString, db::BoundValue>> binds{{QStringLiteral("CODPROD"), {codProd, db::FieldType::Integer}},
                                                {QStringLiteral("CODEMP"), {codEmp, db::FieldType::Integer}}};
    // Each condition is added together with its bind, so the SQL never names a parameter that has
    // no value.
    QString filtro;
    if (codLocal != 0) {
      filtro += QStringLiteral(" AND ITE.CODLOCALORIG = :CODLOCAL");
      binds.append({QStringLiteral("CODLOCAL"), {codLocal, db::FieldType::Integer}});
    }
    if (controle != QLatin1String(" ")) {
      filtro += QStringLiteral(" AND ITE.CONTROLE = :CONTROLE");
      binds.append({QStringLiteral("CONTROLE"), {controle, db::FieldType::String}});
    }
    // The floor at zero applies per item before summing: 100 ordered with 30 served leaves 70, and
    // 50 ordered with 60 served counts 0, so the result is 70 and not 60. With no matching items
    // the outer COALESCE gives 0.
    const QVariant v = c.SelectValue(
        QStringLiteral("SELECT COALESCE(SUM(CASE WHEN PEND.RESTA > 0 THEN PEND.RESTA ELSE 0 END), 0) FROM"
                       " (SELECT ITE.QTDNEG - COALESCE((SELECT SUM(VAR.QTDATENDIDA) FROM TGFVAR VAR"
                       " WHERE VAR.NUNOTAORIG = ITE.NUNOTA AND VAR.SEQUENCIAORIG = ITE.SEQUENCIA"
                       " AND VAR.NUNOTA <> VAR.NUNOTAORIG), 0) AS RESTA"
                       " FROM TGFITE ITE JOIN TGFCAB CAB ON CAB.NUNOTA = ITE.NUNOTA"
                       " WHERE CAB.TIPMOV = 'O' AND CAB.PENDENTE = 'S' AND COALESCE(ITE.PENDENTE, 'S') = 'S'"
                       " AND ITE.CODPROD = :CODPROD AND CAB.CODEMP = :CODEMP AND ITE.SEQUENCIA > 0") +
            filtro + QStringLiteral(") PEND"),
        binds);
    db::Param* saida = p.FindParam(QStringLiteral("P_QTDEPEND"));
    // A caller that did not declare the output parameter gets it created here and can still read
    // the result.
    if (!saida) saida = &p.CreateParam(QStringLiteral("P_QTDEPEND"), db::FieldType::Float, db::ParamDirection::Output);
    saida->SetAsFloat(v.toDouble());
  });
}
}  // namespace dmNumeracaoLiberacoes
}  // namespace

// Concerns purchase orders whose TOP version has QTDPENDVAL "S". For each item it asks the routine
// above how much is already pending and compares that, plus the item's quantity, with the
// product's limit.
void TdmNumeracaoMotor::ValidaPedidosPendentes(qint64 nuNota) {
  const QVariantMap nota = dmNumeracaoLiberacoes::LibNota(*this, nuNota);
  if (conv::TextoBruto(nota, "TIPMOV") != QLatin1String("O") || conv::TextoBruto(nota, "QTDPENDVAL") != QLatin1String("S")) return;
  // Must come before ExecProc below, which calls the routine by this registered name.
  dmNumeracaoLiberacoes::LibRegistraRotinaPendentes();
  dmNumeracaoLiberacoes::LibQuadro(*this, nuNota, 60, QString::fromUtf8("de validação da quantidade de pedidos pendentes"), [&](num::Decimal&, num::Decimal&) {
    // The column AD_QTDSUGCOM enters the query only when the parameter is filled; otherwise a
    // literal NULL takes its place and the query does not depend on that column.
    const bool sugerida = !Param.StpCalcQtdSugCP.trimmed().isEmpty();
    const qint64 codEmp = conv::Inteiro(nota, "CODEMP");
    const auto itens =
        dmNumeracaoLiberacoes::LibLinhas(Dm(),
                  QStringLiteral("SELECT ITE.CODPROD, PRO.DESCRPROD, ITE.QTDNEG, %1 AS SUGERIDA,"
                                 " CASE WHEN COALESCE(PEM.QTDPEDPEND, 0) <> 0 THEN PEM.QTDPEDPEND"
                                 " ELSE COALESCE(PRO.QTDPEDPEND, 0) END AS MAXIMA"
                                 " FROM TGFITE ITE JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"
                                 " LEFT JOIN TGFPEM PEM ON PEM.CODPROD = ITE.CODPROD AND PEM.CODEMP = :CODEMP"
                                 " WHERE ITE.NUNOTA = :NUNOTA AND ITE.SEQUENCIA > 0 ORDER BY ITE.SEQUENCIA")
                      .arg(sugerida ? QStringLiteral("ITE.AD_QTDSUGCOM") : QStringLiteral("NULL")),
                  {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("CODEMP"), conv::Int(codEmp)}});
    QString texto;
    for (const auto& it : itens) {
      const double maxima = conv::Numero(it, "MAXIMA");
      // A maximum of 0 means no limit. The company's value for the product, when not zero, has
      // already replaced the general one in the query.
      if (maxima == 0) continue;
      db::StoredProc sp(nullptr, &Dm().dba);
      sp.StoredProcName = QStringLiteral("STP_CALC_QTDPEDCOMP_PEND");
      sp.Params.CreateParam(QStringLiteral("P_CODPROD"), db::FieldType::Integer)
          .SetAsInteger(conv::Inteiro(it, "CODPROD"));
      sp.Params.CreateParam(QStringLiteral("P_CODEMP"), db::FieldType::Integer).SetAsInteger(codEmp);
      // Location 0 and a blank control ask for the product in the whole company, whatever location
      // or control this item has.
      sp.Params.CreateParam(QStringLiteral("P_CODLOCAL"), db::FieldType::Integer).SetAsInteger(0);
      sp.Params.CreateParam(QStringLiteral("P_CONTROLE"), db::FieldType::String).SetAsString(QStringLiteral(" "));
      sp.Params.CreateParam(QStringLiteral("P_QTDEPEND"), db::FieldType::Float, db::ParamDirection::Output);
      sp.ExecProc();
      const double pendente = sp.ParamByName(QStringLiteral("P_QTDEPEND")).AsFloat();
      const double comEsta = pendente + conv::Numero(it, "QTDNEG");
      // Reaching the limit is allowed: with a maximum of 100, a pending 70 plus 30 passes and 80
      // plus 30 is reported as 110.
      if (comEsta <= maxima) continue;
      texto += QStringLiteral("Pedidos pendentes para o produto ") + QString::number(conv::Inteiro(it, "CODPROD")) +
               QStringLiteral(" ") + conv::TextoBruto(it, "DESCRPROD") + QStringLiteral(" superior ao estipulado") + dmNumeracaoLiberacoes::kLibCRLF +
               QString::fromUtf8("Qtde máxima pendente ") + os::FloatToStr(maxima) + dmNumeracaoLiberacoes::kLibCRLF +
               QString::fromUtf8("Qtde pendente com esta negociação ") + os::FloatToStr(comEsta) + dmNumeracaoLiberacoes::kLibCRLF;
      if (sugerida && !it.value("SUGERIDA").isNull())
        texto += QStringLiteral("Qtde sugerida para compra ") + os::FloatToStr(conv::Numero(it, "SUGERIDA")) + dmNumeracaoLiberacoes::kLibCRLF;
      texto += dmNumeracaoLiberacoes::kLibCRLF;
    }
    return texto;
  });
}

// ---- event 55: payment type's authorisation group ---------------------------------------

bool TdmNumeracaoMotor::ValidarTipNegoc(qint64 nuNota, QStringList* erros) {
  // Returns true only when a new request was filed. False means nothing to ask, already approved,
  // or a refusal noted in erros; without that list a refusal is thrown. The query finds a row only
  // for movements "P" and "V" whose TOP version asks for the check.
  const QVariantMap l = dmNumeracaoLiberacoes::LibLinha(
      Dm(),
      QStringLiteral("SELECT CAB.CODTIPVENDA, TPV.DESCRTIPVENDA, CAST(TPV.GRUPOAUTOR AS VARCHAR(20)) AS GRUPOTPV,"
                     " CAB.CODPARC, PAR.NOMEPARC, PAR.GRUPOAUTOR AS GRUPOPAR"
                     " FROM TGFCAB CAB"
                     " JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER"
                     " JOIN TGFTPV TPV ON TPV.CODTIPVENDA = CAB.CODTIPVENDA AND TPV.DHALTER = CAB.DHTIPVENDA"
                     " JOIN TGFPAR PAR ON PAR.CODPARC = CAB.CODPARC"
                     " WHERE CAB.NUNOTA = :NUNOTA AND TPO.VALTIPNEGOCCONF = 'S' AND CAB.TIPMOV IN ('P', 'V')"),
      {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
  if (l.isEmpty()) return false;
  const QString grupoTipo = conv::TextoBruto(l, "GRUPOTPV").trimmed();
  // A payment type without a group is open to all partners.
  if (grupoTipo.isEmpty() || GrupoAutorizado(grupoTipo, conv::TextoBruto(l, "GRUPOPAR"))) return false;
  const auto sol = dmNumeracaoLiberacoes::LibSolicitacoes(Dm(), nuNota, QStringLiteral("TGFCAB"), 55);
  // Lets each refusal be written as one return: it either records the text and gives false, or
  // throws.
  auto recusa = [&](const QString& texto) {
    if (erros) {
      erros->append(QStringLiteral("Erro: ") + texto);
      return false;
    }
    throw Exception(texto);
  };
  if (!sol.isEmpty()) {
    const QVariantMap& s = sol.first();
    // Reproval is tested before the date, so a reproved request is reported as such whether or not
    // DHLIB is filled. A request with a date and no reproval counts as approved.
    if (dmNumeracaoLiberacoes::LibReprovada(s)) return recusa(QString::fromUtf8("Solicitação de Liberação para Tip. Negoc. não autorizado reprovada."));
    if (s.value("DHLIB").isNull()) return recusa(QString::fromUtf8("Aguardando Liberação para o Tipo de Negociação."));
    return false;
  }
  // With an error list the method only reports; no request is filed on behalf of a caller that is
  // collecting messages.
  if (erros) {
    erros->append(QString::fromUtf8("Erro: Tip. Negociação não autorizado para o parceiro, solicite autorização."));
    return false;
  }
  dmNumeracaoLiberacoes::LibSolicita(
      *this,
      dmNumeracaoLiberacoes::LibPedido(nuNota, 55, QStringLiteral("TGFCAB"), num::Decimal::Inteiro(1), num::Decimal(),
                          num::Decimal::Inteiro(1),
                QStringLiteral("Tip. Negoc.: ") + QString::number(conv::Inteiro(l, "CODTIPVENDA")) +
                    QStringLiteral(" - ") + conv::TextoBruto(l, "DESCRTIPVENDA") + QString::fromUtf8(" não autorizado para o Parceiro: ") +
                    QString::number(conv::Inteiro(l, "CODPARC")) + QStringLiteral(" - ") + conv::TextoBruto(l, "NOMEPARC")),
      QString::fromUtf8("Solicitação de Autorização para Tip. Negoc."), true);
  return true;
}

// ---- events 18 and 44, pending and reproved liberations ------------------------------------

bool TdmNumeracaoMotor::ValidaLiberacaoConfirmacao(qint64 nuNota) {
  // The result is never false: either the liberation is there or the exception ends the
  // confirmation. Event 18 carries no amount of its own, so 1 is passed as the value.
  double liberado = 0;
  if (!DmEst().VerificaLiberacao(nuNota, 18, liberado, 1, 0, QString(), 0, QString(), true))
    throw Exception(QString::fromUtf8("Aguardando Liberação: \"Exigir Liberação antes da Confirmação\" marcado na TOP."));
  return true;
}

bool TdmNumeracaoMotor::ValidaLiberacaoTOP(qint64 nuNota) {
  // Event 44 is checked against the note's current value, where the confirmation check above
  // passes a fixed 1.
  const double vlrNota = Dm().dba
                             .SelectValue(QStringLiteral("SELECT VLRNOTA FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
                                          {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}})
                             .toDouble();
  double liberado = 0;
  if (!DmEst().VerificaLiberacao(nuNota, 44, liberado, vlrNota, 0, QString(), 0, QString(), true))
    throw Exception(QString::fromUtf8("Aguardando Liberação: \"TOP marcada para sempre exigir liberação."));
  return true;
}

bool TdmNumeracaoMotor::SemLiberacaoPendente(qint64 nuNota) {
  // A filled DHLIB alone is not enough: a request for 100 approved at 80 still counts as pending.
  // Requests of the header and of the items are both counted, for all events.
  return Dm().dba
             .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TSILIB WHERE NUCHAVE = :NUNOTA"
                                         " AND TABELA IN ('TGFCAB', 'TGFITE')"
                                         " AND (DHLIB IS NULL OR (VLRANTERIOR > 0 AND VLRANTERIOR > VLRLIBERADO)"
                                         " OR PERCANTERIOR > 0 OR VLRLIBERADO < VLRATUAL)"),
                          {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}})
             .toInt() == 0;
}

void TdmNumeracaoMotor::VerificaLiberacaoReprovada(qint64 nuNota) {
  // One reproved request, on the header or an item and for whatever event, is enough to stop the
  // note.
  if (Dm().dba
          .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TSILIB WHERE NUCHAVE = :NUNOTA"
                                      " AND TABELA IN ('TGFCAB', 'TGFITE') AND REPROVADO = 'S'"),
                       {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}})
          .toInt() > 0)
    throw Exception(QString::fromUtf8("Solicitação de Liberação reprovada."));
}

void TdmNumeracaoMotor::ExcluiLiberacoesItensExcluidos(qint64 nuNota) {
  // Event 10 requests are stored under the header's table but carry the item's SEQUENCIA. The
  // items must already be gone from TGFITE when this runs, since the deletion looks for sequences
  // that no longer exist there.
  Dm().dba.ExecSQL(QStringLiteral("DELETE FROM TSILIB WHERE NUCHAVE = :NUNOTA AND TABELA = 'TGFCAB' AND EVENTO = 10"
                                  " AND NOT EXISTS (SELECT 1 FROM TGFITE ITE WHERE ITE.NUNOTA = :NUNOTA"
                                  " AND ITE.SEQUENCIA = TSILIB.SEQUENCIA)"),
                   {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
}

// ---- big-load discount --------------------------------------------------------------------

namespace {
namespace dmNumeracaoLiberacoes {
// Load weight of an order: its items' quantities, components and raw
// materials left out.
double LibPesoCarga(TDmTSI& dm, qint64 nuNota) {
  // A null USOPROD is read as blank, so such an item is counted; a bare NOT IN would have dropped
  // it.
  return dm.dba
      .SelectValue(QStringLiteral("SELECT COALESCE(SUM(QTDNEG), 0) FROM TGFITE WHERE NUNOTA = :NUNOTA"
                                  " AND SEQUENCIA > 0 AND COALESCE(USOPROD, ' ') NOT IN ('D', 'M')"),
                   {{QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}}})
      .toDouble();
}
}  // namespace dmNumeracaoLiberacoes
}  // namespace

void TdmNumeracaoMotor::ValidaDescontoGrandeCarga(qint64 nuNota, int sequencia) {
  // The parameters must be loaded before UsaDescGrdCar is read on the next line.
  CarregarParamComerciais();
  if (!Dm().ChavesDV.LiberacaoEmTSILIB || !ParamComerciais.UsaDescGrdCar) return;
  const conv::Binds b{{QStringLiteral("NUNOTA"), conv::Int(nuNota)}};
  // Net value: items less their promotional discounts.
  const auto itens = dmNumeracaoLiberacoes::LibLinhas(Dm(),
                               QStringLiteral("SELECT VLRTOT, VLRUNIT, QTDNEG, PERCDESCPROM FROM TGFITE"
                                              " WHERE NUNOTA = :NUNOTA"),
                               b);
  // An item with unit price 10, quantity 20 and a promotional discount of 5 percent takes 10.00
  // off its total of 200.00. Each discount is rounded before it is subtracted.
  num::Decimal liquido;
  for (const auto& i : itens) {
    liquido += num::Dec(conv::Numero(i, "VLRTOT"));
    const double perc = conv::Numero(i, "PERCDESCPROM");
    if (perc != 0)
      liquido -=
          num::Dec(conv::Numero(i, "VLRUNIT")).Vezes(num::Dec(conv::Numero(i, "QTDNEG"))).Percentual(num::Dec(perc)).Arredonda(2);
  }
  const QVariant assoc =
      Dm().dba.SelectValue(QStringLiteral("SELECT MAX(NUASSOC) FROM TGFADG WHERE NUNOTA = :NUNOTA"), b);
  // MAX over no rows is null, which is how an order outside any association is recognised. From
  // here on the two cases differ in weight, request key and outcome.
  const bool associacao = !assoc.isNull() && assoc.isValid();
  double w = 0;
  if (!associacao) {
    // Clears unanswered event 50 requests, those with no approved value and no liberation note, so
    // the lookup further down does not find leftovers of an earlier run.
    Dm().dba.ExecSQL(QStringLiteral("DELETE FROM TSILIB WHERE NUCHAVE = :NUCHAVE AND TABELA = 'TGFCAB'"
                                    " AND VLRLIBERADO = 0 AND EVENTO = :EVENTO AND OBSLIB IS NULL"),
                     {{QStringLiteral("NUCHAVE"), conv::Int(nuNota)}, {QStringLiteral("EVENTO"), conv::Int(50)}});
    w = dmNumeracaoLiberacoes::LibPesoCarga(Dm(), nuNota);
  } else {
    const auto pedidos = dmNumeracaoLiberacoes::LibLinhas(Dm(), QStringLiteral("SELECT DISTINCT NUNOTA FROM TGFADG WHERE NUASSOC = :NUASSOC"),
                                   {{QStringLiteral("NUASSOC"), conv::Int(assoc.toLongLong())}});
    // The weight is that of all orders in the association, while the net value above remains that
    // of this note alone.
    for (const auto& p : pedidos) w += dmNumeracaoLiberacoes::LibPesoCarga(Dm(), conv::Inteiro(p, "NUNOTA"));
  }
  const QVariantMap dgc =
      dmNumeracaoLiberacoes::LibLinha(Dm(),
               QStringLiteral("SELECT VLRDESC, PERCDESCPROGEXT FROM TGFDGC WHERE NUNOTA = :NUNOTA"
                              " AND SEQUENCIA = :SEQUENCIA"),
               {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("SEQUENCIA"), conv::Int(sequencia)}});
  // Without a discount row for this sequence there is nothing to validate, though the clean-up
  // above has already run.
  if (dgc.isEmpty()) return;
  const QVariantMap dados =
      dmNumeracaoLiberacoes::LibLinha(Dm(),
               QStringLiteral("SELECT PAR.VALDESCGRDCAR, EMP.PESOLIM01, EMP.PERCDESC01, EMP.PESOLIM02,"
                              " EMP.PERCDESC02 FROM TGFCAB CAB"
                              " JOIN TGFPAR PAR ON PAR.CODPARC = CAB.CODPARC"
                              " JOIN TGFEMP EMP ON EMP.CODEMP = CAB.CODEMP WHERE CAB.NUNOTA = :NUNOTA"),
               b);
  if (conv::TextoBruto(dados, "VALDESCGRDCAR") != QLatin1String("S")) return;
  num::Decimal h, g;
  // Two steps, the second on what the first leaves: a net value of 1000, a weight of 250, limits
  // of 100 and 200 and rates of 5 and 2 percent allow 50.00 + 19.00 = 69.00. A weight equal to a
  // limit does not reach its step.
  if (w > conv::Numero(dados, "PESOLIM01")) {
    h = liquido.Percentual(num::Dec(conv::Numero(dados, "PERCDESC01"))).Arredonda(2);
    if (w > conv::Numero(dados, "PESOLIM02")) g = (liquido - h).Percentual(num::Dec(conv::Numero(dados, "PERCDESC02"))).Arredonda(2);
  }
  const num::Decimal permitido = h + g;
  const num::Decimal vlrDesc = num::Dec(conv::Numero(dgc, "VLRDESC"));
  QString texto = QString::fromUtf8("Validação de Grande Carga. ");
  // Both discounts are examined before anything is thrown, so one exception can carry the two
  // reasons and their requests.
  QList<TSolicitacaoLiberacao> pedidosLib;
  bool pendente = false;
  // An association goes through the request test even when this note's discount is within the
  // allowance.
  if (associacao || vlrDesc > permitido) {
    const auto sol = associacao ? dmNumeracaoLiberacoes::LibSolicitacoes(Dm(), assoc.toLongLong(), QStringLiteral("TGFADG"), 50)
                                : dmNumeracaoLiberacoes::LibSolicitacoes(Dm(), nuNota, QStringLiteral("TGFCAB"), 50);
    if (!sol.isEmpty() && dmNumeracaoLiberacoes::LibReprovada(sol.first()))
      throw Exception(QString::fromUtf8("Desconto de Grande Carga: Solicitação de Liberação reprovada."));
    if (!associacao) {
      const num::Decimal liberado = sol.isEmpty() ? num::Decimal() : num::Dec(conv::Numero(sol.first(), "VLRLIBERADO"));
      // The approved value is compared with the discount itself, not with the part above the
      // allowance: with 69.00 allowed, a discount of 80.00 needs 80.00 approved.
      if (vlrDesc > liberado) {
        pedidosLib << dmNumeracaoLiberacoes::LibPedido(nuNota, 50, QStringLiteral("TGFCAB"), vlrDesc, permitido, vlrDesc);
        texto += QStringLiteral("\n\r50-Desconto de Grande Carga. ");
        pendente = true;
      }
    } else if (sol.isEmpty() || conv::Numero(sol.first(), "VLRATUAL") > conv::Numero(sol.first(), "VLRLIBERADO")) {
      // The association's request lives under table TGFADG with the association's number. None is
      // added to the list here, so the exception only reports it.
      texto += QString::fromUtf8("\n\rAssociação de Pedidos. 50-Desconto de Grande Carga.");
      pendente = true;
    }
  }
  if (conv::Numero(dgc, "PERCDESCPROGEXT") > 0) {
    const auto sol = dmNumeracaoLiberacoes::LibSolicitacoes(Dm(), nuNota, QStringLiteral("TGFCAB"), 51);
    if (!sol.isEmpty() && dmNumeracaoLiberacoes::LibReprovada(sol.first()))
      throw Exception(QString::fromUtf8("Desconto Progressivo Extra: Solicitação de Liberação reprovada."));
    // This request carries no amount, only 1 as current value, so an approved value of 1 satisfies
    // it.
    if (sol.isEmpty() || conv::Numero(sol.first(), "VLRATUAL") > conv::Numero(sol.first(), "VLRLIBERADO")) {
      pedidosLib << dmNumeracaoLiberacoes::LibPedido(nuNota, 51, QStringLiteral("TGFCAB"), num::Decimal::Inteiro(1), num::Decimal(),
                                                     num::Decimal::Inteiro(1));
      texto += QStringLiteral("\n\r51-Desconto Progressivo Extra.");
      pendente = true;
    }
  }
  // The caller's transaction is left alone: the owner rolls back and files
  // the requests (ArquivaLiberacoesPendentes).
  if (pendente) throw ELiberacaoPendente(texto + QString::fromUtf8("\n\rAguardando Liberação de Limites."), pedidosLib);
}

// An order answers for itself and a sale through the orders it came from; other movement types are
// never confirmed. The row with SEQUENCIA 0 is the one that holds the note's confirmation.
bool TdmNumeracaoMotor::GrandeCargaConfirmada(qint64 nuNota) {
  CarregarParamComerciais();
  if (!ParamComerciais.UsaDescGrdCar) return false;
  const QString tipMov = Dm().dba
                             .SelectValue(QStringLiteral("SELECT TIPMOV FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
                                          {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}})
                             .toString();
  const QString confirmado =
      QStringLiteral("SELECT COUNT(*) FROM TGFDGC WHERE NUNOTA = :NUNOTA AND SEQUENCIA = 0 AND CONFIRMADO = 'S'");
  if (tipMov == QLatin1String("P"))
    return Dm().dba.SelectValue(confirmado, {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}}).toInt() > 0;
  if (tipMov != QLatin1String("V")) return false;
  // One confirmed origin order is enough, even if the sale also comes from orders that are not.
  return Dm().dba
             .SelectValue(
                 QStringLiteral("SELECT COUNT(*) FROM TGFVAR VAR JOIN TGFDGC DGC ON DGC.NUNOTA = VAR.NUNOTAORIG"
                                " AND DGC.SEQUENCIA = 0 AND DGC.CONFIRMADO = 'S'"
                                " WHERE VAR.NUNOTA = :NUNOTA AND VAR.NUNOTAORIG <> VAR.NUNOTA"),
                 {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}})
             .toInt() > 0;
}

// Meant to run after the owner has rolled back the transaction that threw, since requests filed
// inside it would have been lost. They are filed under one transaction and committed together; an
// exception without requests opens none.
void TdmNumeracaoMotor::ArquivaLiberacoesPendentes(const ELiberacaoPendente& e) {
  if (e.Solicitacoes.isEmpty()) return;
  db::Transaction t(Dm().dba);
  for (const auto& s : e.Solicitacoes) dmNumeracaoLiberacoes::LibSolicita(*this, s);
  t.Commit();
}
