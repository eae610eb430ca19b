// Hand-overs of a confirmed note to its neighbours: the outside warehouse
// system, the carrier of its load order, the volume labels of the orders it
// served, the tax rows of the order items it came from, and the check that
// its titles add up to it.
#include <QRegularExpression>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/report/dmRelatImpressao.h"
#include "base/rotinas.h"
#include "base/servicos/IDmAdmPedidos.h"
#include "commercial/notes/dmNumeracao.h"
#include "pricing/consultaComercial.h"
#include "pricing/paramComerciais.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"
#include "platform/ui/Ampulheta.h"

// State that one engine object keeps between calls. EntEstado creates it on first need, so an
// object that never prints labels or opens a load order carries none of it. The load order query
// is left open after use, which lets AbreOrdemCarga answer a repeated question from the rows it
// already has.
struct TdmNumeracaoMotor::EstadoFinanceiro {
  db::Query* queTGFORD = nullptr;              // the load order (AbreOrdemCarga)
  std::unique_ptr<TdmRelatImpressao> relatorios;  // prints the volume labels
  bool topsFLVCarregadas = false;
  QStringList topsFLV;                         // TOPSPEDFATFLV, one code a line
};

namespace {
namespace dmNumeracaoEntregas {

// Takes the pointer by reference so that the new state lands in the caller's own financeiro_ and
// the next call finds it there. The returned reference is good for as long as that pointer holds
// the state.
TdmNumeracaoMotor::EstadoFinanceiro& EntEstado(std::shared_ptr<TdmNumeracaoMotor::EstadoFinanceiro>& e) {
  if (!e) e = std::make_shared<TdmNumeracaoMotor::EstadoFinanceiro>();
  return *e;
}

}  // namespace dmNumeracaoEntregas
}  // namespace

// Works on the header and TOP rows already open in queTGFCAB and queTGFTOP and loads neither, so
// the caller must have the note loaded first. The TOP's flag is tested before the movement type,
// so an empty type raises the exception only for a TOP that sends to the warehouse.
void TdmNumeracaoMotor::EnviarWis(const QString& tipMov) {
  if (queTGFTOP->FieldByName(QStringLiteral("ENVIARWMSCONF")).AsString().trimmed() != QLatin1String("S")) return;
  const QString tipo = tipMov.trimmed();
  if (tipo.isEmpty()) throw Exception(QString::fromUtf8("TIPMOV inválido ao EnviarWis"));
  const qint64 nuNota = queTGFCAB->FieldByName(QStringLiteral("NUNOTA")).AsInteger();
  const int codEmp = static_cast<int>(queTGFCAB->FieldByName(QStringLiteral("CODEMP")).AsInteger());
  int modoEntrada = 0, modoSaida = 0;
  // At most one of the two modes leaves this chain above 0, and that decides the direction below.
  // Type D gives modoEntrada 4 and goes out as an entry, while T gives modoSaida 4 and goes out as
  // an exit. A type outside the six, such as V, returns before the order module is created.
  if (tipo == QLatin1String("C")) modoEntrada = 2;
  else if (tipo == QLatin1String("D")) modoEntrada = 4;
  else if (tipo == QLatin1String("L")) modoEntrada = 6;
  else if (tipo == QLatin1String("E")) modoSaida = 2;
  else if (tipo == QLatin1String("T")) modoSaida = 4;
  else if (tipo == QLatin1String("Q")) modoSaida = 6;
  else return;
  // The warehouse order module lives for this call only.
  struct Libera {
    // The guard is declared ahead of the Instancia call, so the release also runs when creating
    // the module or sending the note throws.
    ~Libera() { RegistroDmAdmPedidos::Libera(); }
  } libera;
  TdmAdmPedidos& pedidos = RegistroDmAdmPedidos::Instancia();
  if (modoEntrada != 0)
    pedidos.EnviarEntradaWis(modoEntrada, nuNota);
  else
    pedidos.EnviarSaidaWis(modoSaida, codEmp, 0, nuNota);
}

// Answers whether the load order exists and leaves queTGFORD open on it, which
// AtualizaTransportadoraOC relies on to read the carrier.
bool TdmNumeracaoMotor::AbreOrdemCarga(int codEmp, int ordemCarga) {
  EstadoFinanceiro& e = dmNumeracaoEntregas::EntEstado(financeiro_);
  if (!e.queTGFORD)
    e.queTGFORD = NovaConsultaComercial(this, Dm(), "queTGFORD",
                                        {QStringLiteral("SELECT *"), QStringLiteral("FROM TGFORD"),
                                         QStringLiteral("WHERE CODEMP = :CODEMP"),
                                         QStringLiteral("AND ORDEMCARGA = :ORDEMCARGA")});
  db::Query& ord = *e.queTGFORD;
  // The parameters of the open query serve as the cache key. Asking twice for company 1 and load
  // 50 opens the query once; load 51 closes it and opens it again. On a closed query the first
  // test already decides.
  if (!ord.Active() || ord.ParamByName(QStringLiteral("CODEMP")).Value.toLongLong() != codEmp ||
      ord.ParamByName(QStringLiteral("ORDEMCARGA")).Value.toLongLong() != ordemCarga) {
    ord.Close();
    ord.ParamByName(QStringLiteral("CODEMP")).SetAsInteger(codEmp);
    ord.ParamByName(QStringLiteral("ORDEMCARGA")).SetAsInteger(ordemCarga);
    ord.Open();
  }
  return !ord.IsEmpty();
}

// Returns true only when the header was really changed and posted. Each reason to leave the
// carrier alone returns false: no open header, no load order number, no such load order, no
// carrier on it, or the same carrier already on the note.
bool TdmNumeracaoMotor::AtualizaTransportadoraOC() {
  db::Query& cab = *queTGFCAB;
  if (!cab.Active() || cab.IsEmpty()) return false;
  // A header in Edit or Insert has changes pending from someone else, and the Post below would
  // write those along with the carrier.
  if (cab.State() == db::DataSetState::Edit || cab.State() == db::DataSetState::Insert) return false;
  const int ordemCarga = static_cast<int>(cab.FieldByName(QStringLiteral("ORDEMCARGA")).AsInteger());
  if (ordemCarga <= 0) return false;
  // This call must come before financeiro_ is dereferenced below, because it is what creates the
  // state and puts the query on the right row.
  if (!AbreOrdemCarga(static_cast<int>(cab.FieldByName(QStringLiteral("CODEMP")).AsInteger()), ordemCarga)) return false;
  // A load order without a carrier leaves the note's own.
  const qint64 transportadora = financeiro_->queTGFORD->FieldByName(QStringLiteral("CODPARCTRANSP")).AsInteger();
  if (transportadora <= 0 || transportadora == cab.FieldByName(QStringLiteral("CODPARCTRANSP")).AsInteger()) return false;
  // The number is kept in a local so that AbreNota can be given it after the post without reading
  // the header again.
  const qint64 nuNota = cab.FieldByName(QStringLiteral("NUNOTA")).AsInteger();
  cab.Edit();
  cab.FieldByName(QStringLiteral("CODPARCTRANSP")).SetAsInteger(transportadora);
  cab.Post();
  AbreNota(nuNota);
  return true;
}

// Does nothing unless a label report is configured with a code above 0 and the movement type is V.
// The labels belong to the orders behind the note, so nuNota itself is never the number printed.
void TdmNumeracaoMotor::ImprimePedidosWMS(qint64 nuNota, const QString& tipMov) {
  if (Param.CodRelRegVol <= 0 || tipMov.trimmed() != QLatin1String("V")) return;
  ui::Ampulheta ampulheta;
  TDmTSI& dm = Dm();
  // The served orders whose TOP prints volume labels.
  db::Query q(nullptr, &dm.dba);
  // DISTINCT matters because the link table has rows per item: a note with two items served from
  // order 300 would otherwise print its labels twice. Joining on DHALTER = DHTIPOPER picks the
  // version of the TOP that the order was made with, and the inequality leaves out links between
  // items of the note itself.
  q.SQL = QStringList{
      QStringLiteral("SELECT DISTINCT VAR.NUNOTAORIG FROM TGFVAR VAR"
                     " JOIN TGFCAB CAB ON CAB.NUNOTA = VAR.NUNOTAORIG"
                     " JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER"
                     " WHERE VAR.NUNOTA = :NUNOTA AND VAR.NUNOTA <> VAR.NUNOTAORIG AND TPO.TIPATUALWMS = 'B'"
                     " ORDER BY VAR.NUNOTAORIG")};
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q.Open();
  // The numbers are gathered and the query closed before any printing, so no cursor stays open
  // while the reports run.
  QList<qint64> pedidos;
  for (q.First(); !q.Eof(); q.Next()) pedidos << q.Fields(0).AsInteger();
  q.Close();
  if (pedidos.isEmpty()) return;
  EstadoFinanceiro& e = dmNumeracaoEntregas::EntEstado(financeiro_);
  // The report module is built only once there is something to print, then kept for later notes.
  if (!e.relatorios) e.relatorios = std::make_unique<TdmRelatImpressao>(dm);
  // One print per order, each with its own filter text. Order 300 gives the condition VGW.NUNOTA =
  // 300 between blanks, ended by a carriage return.
  for (qint64 pedido : pedidos)
    e.relatorios->ImprimePorCodigo(Param.CodRelRegVol, QStringLiteral(" VGW.NUNOTA = %1 ").arg(pedido) +
                                                           QLatin1Char('\r'));
}

// Walks the links between the two notes and copies taxes link by link. The server time is read
// once, so the rows of one run share the same DHALTER. A link with SEQUENCIA 1 and SEQUENCIAORIG 4
// copies the tax rows of the origin's item 4 to item 1 of nuNota.
void TdmNumeracaoMotor::CopiaImpostosLigacao(qint64 nuNotaOrig, qint64 nuNota) {
  TDmTSI& dm = Dm();
  const TDateTime dhAlter = dm.DataHoraServidor();
  db::Query q(nullptr, &dm.dba);
  q.SQL = QStringList{QStringLiteral("SELECT SEQUENCIA, SEQUENCIAORIG FROM TGFVAR WHERE NUNOTA = :NUNOTA"
                                     " AND NUNOTAORIG = :NUNOTAORIG AND NUNOTA <> NUNOTAORIG"
                                     " ORDER BY SEQUENCIA, SEQUENCIAORIG")};
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q.ParamByName(QStringLiteral("NUNOTAORIG")).SetAsInteger(nuNotaOrig);
  q.Open();
  QList<QPair<int, int>> ligacoes;
  for (q.First(); !q.Eof(); q.Next())
    ligacoes.append({static_cast<int>(q.FieldByName(QStringLiteral("SEQUENCIA")).AsInteger()),
                     static_cast<int>(q.FieldByName(QStringLiteral("SEQUENCIAORIG")).AsInteger())});
  q.Close();
  for (const auto& [sequencia, sequenciaOrig] : ligacoes)
    CopiaImpostosItem(nuNotaOrig, sequenciaOrig, nuNota, sequencia, dhAlter);
}

// Copies inside the database with one INSERT from SELECT. Bases, rates and values go over
// unchanged, with no proration when the new item has a smaller quantity; the note, sequence, user
// and change time are the new ones. An origin item without tax rows inserts nothing.
void TdmNumeracaoMotor::CopiaImpostosItem(qint64 nuNotaOrig, int sequenciaOrig, qint64 nuNota, int sequencia,
                                          TDateTime dhAlter) {
  // Four of the parameters stand in the select list rather than beside a column, so the casts fix
  // their types there.
  Dm().dba.ExecSQL(
      QStringLiteral("INSERT INTO TGFDIN (NUNOTA, SEQUENCIA, CODIMP, CODINC, BASE, BASERED, VLRREPRED, PAUTA, ALIQUOTA,"
                     " VALOR, TIPO, VLRCRED, CST, RETEMFIN, PERCVLR, COMIVA, IVA, DIGITADO, TIPODEDISS, PERCREDBASE,"
                     " CODTRIBMUNISS, CODLST, CODUSU, DHALTER)"
                     " SELECT CAST(:NUNOTA AS INTEGER), CAST(:SEQUENCIA AS INTEGER), CODIMP, CODINC, BASE, BASERED,"
                     " VLRREPRED, PAUTA, ALIQUOTA, VALOR, TIPO, VLRCRED, CST, RETEMFIN, PERCVLR, COMIVA, IVA, DIGITADO,"
                     " TIPODEDISS, PERCREDBASE, CODTRIBMUNISS, CODLST, CAST(:CODUSU AS INTEGER),"
                     " CAST(:DHALTER AS TIMESTAMP)"
                     " FROM TGFDIN WHERE NUNOTA = :NUNOTAORIG AND SEQUENCIA = :SEQUENCIAORIG"),
      {{QStringLiteral("NUNOTA"), conv::Int(nuNota)},
       {QStringLiteral("SEQUENCIA"), conv::Int(sequencia)},
       {QStringLiteral("CODUSU"), conv::Int(Dm().CodUsuLogado)},
       {QStringLiteral("DHALTER"), {os::ToQDateTime(dhAlter), db::FieldType::DateTime}},
       {QStringLiteral("NUNOTAORIG"), conv::Int(nuNotaOrig)},
       {QStringLiteral("SEQUENCIAORIG"), conv::Int(sequenciaOrig)}});
}

// True means that the totals agree or that the check does not apply; a difference gives false with
// the text in mensagem, or an exception with the same text when gerarExcecao is set.
bool TdmNumeracaoMotor::ValidaTotalFinanceiro(qint64 nuNota, const QString& processo, bool gerarExcecao,
                                              QString& mensagem) {
  // Cleared before the early returns, so a true result leaves no text from an earlier call.
  mensagem.clear();
  if (!Param.ValTotFinNot && !Param.LudoVant) return true;
  TDmTSI& dm = Dm();
  db::Query nota(nullptr, &dm.dba);
  nota.SQL = QStringList{QStringLiteral("SELECT CAB.CODEMP, CAB.VLRNOTA, TPO.ATUALFIN FROM TGFCAB CAB"
                                        " JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER"
                                        " AND TPO.DHALTER = CAB.DHTIPOPER WHERE CAB.NUNOTA = :NUNOTA")};
  nota.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  nota.Open();
  // A note that is not found passes, and so does one whose TOP has ATUALFIN 0.
  if (nota.IsEmpty()) return true;
  const double vlrNota = nota.FieldByName(QStringLiteral("VLRNOTA")).AsFloat();
  const qint64 atualFin = nota.FieldByName(QStringLiteral("ATUALFIN")).AsInteger();
  const qint64 codEmp = nota.FieldByName(QStringLiteral("CODEMP")).AsInteger();
  nota.Close();
  if (atualFin == 0) return true;

  // The natures whose titles do not count, one bound parameter each.
  QString sql = QStringLiteral("SELECT COALESCE(SUM(FIN.VLRDESDOB), 0) FROM TGFFIN FIN WHERE FIN.NUNOTA = :NUNOTA"
                               " AND FIN.CODEMP = :CODEMP");
  conv::Binds p{{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("CODEMP"), conv::Int(codEmp)}};
  // With two natures the clause ends in NOT IN (:NAT0, :NAT1). An empty list must add no clause at
  // all, since NOT IN with empty brackets is not valid SQL.
  if (!Param.NatTitNaoNot.isEmpty()) {
    QStringList marcas;
    for (int i = 0; i < Param.NatTitNaoNot.size(); ++i) {
      marcas << QStringLiteral(":NAT%1").arg(i);
      p.append({QStringLiteral("NAT%1").arg(i), conv::Int(Param.NatTitNaoNot.at(i))});
    }
    sql += QStringLiteral(" AND FIN.CODNAT NOT IN (%1)").arg(marcas.join(QStringLiteral(", ")));
  }
  // The COALESCE in the query turns a note without titles into a total of 0, so a note of 150.00
  // with no titles counts as a difference.
  const double totalTitulos = dm.dba.SelectValue(sql, p).toDouble();
  // Both amounts go through Trunca with 2 places first, because raw doubles that come by different
  // ways can differ in their last bits.
  if (Trunca(vlrNota, 2) == Trunca(totalTitulos, 2)) return true;
  mensagem = QString::fromUtf8("Processo: %1.\rNota com número único %2 está com o total do financeiro (%3) diferente "
                               "do total da nota (%4).")
                 .arg(processo)
                 .arg(nuNota)
                 .arg(os::FormatFloat(QStringLiteral("#0.00"), totalTitulos),
                      os::FormatFloat(QStringLiteral("#0.00"), vlrNota));
  if (gerarExcecao) throw Exception(mensagem);
  return false;
}

// The comparison is between texts: a setting of 101 and 205 on two lines matches codTipOper 205,
// but a line written 0205 would not.
bool TdmNumeracaoMotor::TOPListadaSPEDFatFLV(int codTipOper) {
  EstadoFinanceiro& e = dmNumeracaoEntregas::EntEstado(financeiro_);
  // A flag of its own marks the loading, since an empty list is a valid result and must not cause
  // the setting to be split on each call.
  if (!e.topsFLVCarregadas) {
    e.topsFLV.clear();
    // A run of line ends counts as one separator, so Windows line ends give no blank entries in
    // between; the empty piece after a final line end is dropped by the trim test.
    for (const QString& linha : Param.TopsPedFatFLV.split(QRegularExpression(QStringLiteral("[\r\n]+"))))
      if (!linha.trimmed().isEmpty()) e.topsFLV << linha.trimmed();
    e.topsFLVCarregadas = true;
  }
  // The commercial flag says whether the setting has any code at all.
  if (!ParamComerciais.TemTOPSPedFatFLV) return false;
  return e.topsFLV.contains(QString::number(codTipOper));
}
