// Sending notes and orders to the warehouse: the inbound road (one
// receiving at a reserved dock), the outbound road up to the separations,
// the merge of a partner's orders, the closing of load orders and the
// consistency of the pending stock.
#include "logistics/wms/dmWMSEnvio.h"

#include <QMap>
#include <QSet>
#include <algorithm>
#include <map>
#include <optional>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "commercial/notes/dmFaturamento.h"
#include "logistics/wms/dmWMSArmazem.h"
#include "logistics/wms/dmWMSDocas.h"
#include "logistics/wms/dmWMSEstoque.h"
#include "logistics/wms/dmWMSSeparacao.h"
#include "logistics/wms/janelasWMS.h"
#include "platform/db/Dialect.h"
#include "platform/ui/Dialogs.h"

namespace dmWMSEnvio {

const QString kCancelado = QStringLiteral("Cancelado a pedido do usuário.");

// Rounding to six places lets quantities that were summed in SQL be compared with == and Zero()
// without a stray last digit deciding the result.
num::Decimal Q6(const QVariant& v) { return conv::Quantia(v).Arredonda(6); }

}  // namespace dmWMSEnvio

// Works on a sorted copy, so the callers get the headers in ascending note number whatever the
// order of the selection; their "first" and "last" note means lowest and highest number. A note
// with no header is dropped silently.
QList<QVariantMap> TEnvioWMS::NotasDaLista(const QList<qint64>& notas) {
  QList<QVariantMap> r;
  QList<qint64> ordenadas = notas;
  std::sort(ordenadas.begin(), ordenadas.end());
  for (qint64 n : ordenadas) {
    const QVariantMap cab = w_.Cabecalho(n);
    if (!cab.isEmpty()) r << cab;
  }
  return r;
}

// ---- inbound -------------------------------------------------------------------------------

void TEnvioWMS::EnviaSelecaoRecebimento(const QList<qint64>& notas) {
  w_.CarregaParametros();
  // The mode is kept in w_ and not passed along, so it is switched off here, before the validation
  // and the receiving run.
  w_.DefineModoGarantia(false);
  QList<qint64> lista;
  bool agenda = false;
  for (const QVariantMap& cab : NotasDaLista(notas)) {
    if (conv::Texto(cab, "TIPATUALWMS") != QLatin1String("E")) continue;
    const QString tipMov = conv::Texto(cab, "TIPMOV");
    // An order of type O or P is left out only when PENDENTE is exactly 'N'; other movement types
    // go on whatever that column holds. GeraRecebimento repeats this test under the lock.
    if ((tipMov == QLatin1String("O") || tipMov == QLatin1String("P")) && conv::Texto(cab, "PENDENTE") == QLatin1String("N"))
      continue;
    // One receiving has one schedule rule: the accepted note with the lowest number sets it, and
    // the flags of the later notes are not read.
    if (lista.isEmpty()) agenda = conv::Texto(cab, "EXIGEAGENDAWMS") == QLatin1String("S");
    lista << conv::Inteiro(cab, "NUNOTA");
  }
  if (lista.size() > 1 && !w_.VariasNotasPorRecebimento)
    throw Exception(QStringLiteral("Não é permitido selecionar mais de uma Nota p/Recebimento. Cada Nota deve ser "
                                   "recebida separadamente."));
  ValidaEnvioRecebimento(lista);
  // The dock dialog runs before GeraRecebimento opens its transaction, so that transaction does
  // not wait on the user. Giving up here raises the cancel message with no receiving created.
  TDadosDoca d;
  if (!w_.Docas().EscolheDoca(QStringLiteral("R"), agenda, true, false, 0, 0, QString(), d))
    throw Exception(dmWMSEnvio::kCancelado);
  // A carrier chosen with the dock is checked against the schedule even when the note does not
  // require one; only no requirement and no carrier together skip the check.
  if (agenda || d.CodParcTransp != 0) w_.Docas().ValidaAgenda(d.CodParcTransp, agenda, QStringLiteral("E"));
  GeraRecebimento(lista, d.CodDoca, agenda, d.Data, d.CodParcTransp, d.CodVeiculo);
}

qint64 TEnvioWMS::GeraRecebimentoNota(qint64 nuNota, int codDoca, bool agenda, TDateTime data, int codParcTransp,
                                      int codVeiculo) {
  return GeraRecebimento({nuNota}, codDoca, agenda, data, codParcTransp, codVeiculo);
}

// Creates one receiving for all the notes and returns its number. Everything after the
// AntesDeGravar hook happens in one transaction with a single Commit at the end, so each exception
// on the way, a cancel included, leaves before anything is confirmed.
qint64 TEnvioWMS::GeraRecebimento(const QList<qint64>& notas, int codDoca, bool agenda, TDateTime data,
                                  int codParcTransp, int codVeiculo) {
  if (w_.AntesDeGravar) w_.AntesDeGravar();
  db::Transaction t(C());
  // Zero means no receiving exists yet. It is created at the first note that has items to send, so
  // a selection with nothing to send never produces an empty one.
  qint64 nuRec = 0;
  if (agenda && !w_.Docas().AtualizaDocaAgenda(codParcTransp, codDoca, QStringLiteral("D")))
    throw Exception(QStringLiteral("Erro na atualização da Doca na Agenda."));
  // The dock is checked and reserved inside the transaction and ahead of the loop, so a refusal
  // raised here comes before any note is locked or any item written.
  w_.Docas().VerificaDocaEmUso(codDoca, 0, true, 0);
  w_.Docas().ReservaDoca(codDoca);
  // Locking the notes in ascending number gives two sessions with overlapping selections the same
  // lock order, so neither holds a note the other needs while waiting for one the other holds.
  QList<qint64> ordenadas = notas;
  std::sort(ordenadas.begin(), ordenadas.end());
  const QString trava = C().GetDialect().RowLockSql();
  int feitos = 0;
  TProgressoWMS& progresso = RegistroProgressoWMS::Instancia();
  progresso.Inicia(QStringLiteral("Enviando para o WMS (Recebimento)"), static_cast<int>(ordenadas.size()));
  // The destructor closes the progress display on every way out of the method, including the
  // exceptions thrown inside the loop and after it.
  struct Fim {
    TProgressoWMS& p;
    ~Fim() { p.Termina(); }
  } fim{progresso};
  for (qint64 nuNota : ordenadas) {
    // The note is read again under its lock: of two sessions sending it at
    // once, the second finds the items the first sent.
    const QVariantMap cab = conv::Linha(
        C(), QStringLiteral("SELECT TIPMOV, PENDENTE FROM TGFCAB WHERE NUNOTA = :NUNOTA") + trava, conv::Nota(nuNota));
    // A note that vanished, is no longer pending or has no items is skipped without counting as a
    // step, so the progress may end below the total.
    if (cab.isEmpty()) continue;
    const QString tipMov = conv::Texto(cab, "TIPMOV");
    if ((tipMov == QLatin1String("O") || tipMov == QLatin1String("P")) && conv::Texto(cab, "PENDENTE") == QLatin1String("N"))
      continue;
    const QList<QPair<int, num::Decimal>> itens = ItensEnviar(nuNota);
    if (itens.isEmpty()) continue;
    // The first note with items gives its number to the receiving; the later ones join the same
    // receiving through their own TGWRXN row.
    if (nuRec == 0) nuRec = w_.Docas().InsereRecebimento(nuNota, codDoca, QString(), data);
    const conv::Binds par{{QStringLiteral("NURECEBIMENTO"), conv::Int(nuRec)},
                          {QStringLiteral("NUNOTA"), conv::Int(nuNota)}};
    // The link between receiving and note is inserted only when missing, so a pair that is already
    // there is not written twice.
    if (C().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGWRXN WHERE NURECEBIMENTO = :NURECEBIMENTO AND NUNOTA = "
                                       ":NUNOTA"),
                        par)
            .toLongLong() == 0)
      C().ExecSQL(QStringLiteral("INSERT INTO TGWRXN (NURECEBIMENTO, NUNOTA, STATUSNOTA) VALUES (:NURECEBIMENTO, "
                                 ":NUNOTA, 'N')"),
                  par);
    // The sequence restarts for each note: three items of the first note get 1, 2, 3 and the next
    // note begins again at 1. A row of TGWITER is therefore told apart by receiving, note and
    // sequence together.
    int seq = 0;
    for (const auto& item : itens) {
      conv::Binds b = par;
      // SEQUENCIA is the position within this send, while SEQNOTA is the item's own sequence in
      // TGFITE. They differ as soon as an item is left out: sending only items 2 and 5 gives
      // SEQUENCIA 1 and 2.
      b << qMakePair(QStringLiteral("SEQUENCIA"), conv::Int(++seq))
        << qMakePair(QStringLiteral("SEQNOTA"), conv::Int(item.first))
        << qMakePair(QStringLiteral("QTDWMS"), conv::NumDe(item.second));
      C().ExecSQL(QStringLiteral("INSERT INTO TGWITER (NURECEBIMENTO, SEQUENCIA, NUNOTA, SEQNOTA, QTDWMS) VALUES "
                                 "(:NURECEBIMENTO, :SEQUENCIA, :NUNOTA, :SEQNOTA, :QTDWMS)"),
                  b);
      // The item's quantity now in the warehouse: it is not offered again.
      C().ExecSQL(QStringLiteral("UPDATE TGFITE SET QTDWMS = COALESCE(QTDWMS, 0) + :QTDWMS WHERE NUNOTA = :NUNOTA AND "
                                 "SEQUENCIA = :SEQNOTA"),
                  b);
    }
    GravaVeiculoTransp(codVeiculo, codParcTransp, nuNota);
    ++feitos;
    // A cancel discards the whole receiving, not just the current note, because the exception
    // leaves before the Commit. This holds even on the last note.
    if (progresso.Passo(feitos, static_cast<int>(ordenadas.size())))
      throw Exception(dmWMSEnvio::kCancelado);
  }
  // Reached when every note was skipped. The dock reservation was made in this same uncommitted
  // transaction, so it is not confirmed either.
  if (nuRec == 0) throw Exception(QStringLiteral("Não existem itens controlados no WMS pendentes de envio nesta seleção."));
  // Runs once, after all notes and before the Commit, so that an inconsistency it raises stops the
  // entire receiving.
  w_.Estoque().ValidaPendentesEstoque();
  t.Commit();
  return nuRec;
}

// With neither vehicle nor carrier the note keeps what it has. With just one of them both columns
// are still written, so the zero of the other replaces an earlier value.
void TEnvioWMS::GravaVeiculoTransp(int codVeiculo, int codParcTransp, qint64 nuNota) {
  if (codVeiculo == 0 && codParcTransp == 0) return;
  C().ExecSQL(QStringLiteral("UPDATE TGFCAB SET CODVEICULO = :CODVEICULO, CODPARCTRANSP = :CODPARCTRANSP WHERE NUNOTA = "
                             ":NUNOTA"),
              {{QStringLiteral("CODVEICULO"), conv::Int(codVeiculo)},
               {QStringLiteral("CODPARCTRANSP"), conv::Int(codParcTransp)},
               {QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
}

// ---- outbound ------------------------------------------------------------------------------

void TEnvioWMS::EnviaSelecaoExpedicao(const QList<qint64>& notas, const QString& tipMov) {
  w_.CarregaParametros();
  QList<QVariantMap> memNotas;
  QList<qint64> jaEnviadas;
  for (const QVariantMap& cab : NotasDaLista(notas)) {
    if (conv::Texto(cab, "TIPATUALWMS") != QLatin1String("B")) continue;
    // An asterisk takes each note's own movement type; any other value is applied to the whole
    // selection in its place.
    const QString letra = tipMov == QLatin1String("*") ? conv::Texto(cab, "TIPMOV") : tipMov;
    const qint64 nuNota = conv::Inteiro(cab, "NUNOTA");
    // Unlike the inbound road, an order must be explicitly pending ('S') to go on. One that is not
    // is set aside in jaEnviadas when some of its items are already in the warehouse, because its
    // load order may still have to be closed.
    if ((letra == QLatin1String("O") || letra == QLatin1String("P")) && conv::Texto(cab, "PENDENTE") != QLatin1String("S")) {
      if (par_.SepAreaConf && w_.SemOrdemCarga &&
          C().SelectValue(
                 QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = :NUNOTA AND COALESCE(QTDWMS, 0) > 0"),
                 conv::Nota(nuNota))
                  .toLongLong() > 0)
        jaEnviadas << nuNota;
      continue;
    }
    memNotas << cab;
  }
  // The schedule and counter-sale flags come from the accepted note with the highest number and
  // hold for the whole send. They are read before the notes without items are filtered out, so
  // that note may itself not be sent.
  const bool agenda = !memNotas.isEmpty() && conv::Texto(memNotas.last(), "EXIGEAGENDAWMS") == QLatin1String("S");
  const bool balcao = !memNotas.isEmpty() && conv::Texto(memNotas.last(), "SEPBALCAO") == QLatin1String("S");
  QList<qint64> envio;
  for (const QVariantMap& cab : memNotas) {
    const qint64 nuNota = conv::Inteiro(cab, "NUNOTA");
    if (ItensParaEnviarWMS(nuNota)) envio << nuNota;
  }
  // Closing load orders is offered only when nothing at all is left to send. A single note with
  // items makes this a normal send, and jaEnviadas is then not looked at.
  if (envio.isEmpty()) {
    if (!jaEnviadas.isEmpty() && !OCsNaoEncerradas(jaEnviadas).isEmpty()) {
      EncerraExpedicaoOC(jaEnviadas);
      return;
    }
    throw Exception(QStringLiteral("Não existem itens pendentes para envio para o WMS nesta Seleção."));
  }
  // Merging replaces order numbers with new ones that are not in memNotas. Counter sales skip it,
  // and the split by partner below depends on that, since it finds each partner through memNotas.
  if (par_.AgrupaPedidosParceiro && !balcao) envio = AgrupaPedidosParceiro(envio);
  if (!balcao) {
    w_.Separacao().GeraSeparacaoNotas(envio, agenda, false);
    return;
  }
  // A counter sale: one send per partner.
  QMap<qint64, QList<qint64>> porParceiro;
  for (const QVariantMap& cab : memNotas) {
    const qint64 n = conv::Inteiro(cab, "NUNOTA");
    if (envio.contains(n)) porParceiro[conv::Inteiro(cab, "CODPARC")] << n;
  }
  for (const QList<qint64>& notasParceiro : porParceiro) w_.Separacao().GeraSeparacaoNotas(notasParceiro, agenda, true);
}

// Asks only when the address is stored as 'N'; a blocked or missing address passes without a
// question. Refusing to block it cancels the operation by exception.
void TEnvioWMS::BloqueiaEnderecoGarantia() {
  const conv::Binds b{{QStringLiteral("CODEND"), conv::Int(par_.CodEndGarantia)}};
  if (C().SelectValue(QStringLiteral("SELECT BLOQUEADO FROM TGWEND WHERE CODEND = :CODEND"), b).toString().trimmed() !=
      QLatin1String("N"))
    return;
  if (!ui::PerguntaSimNao(QStringLiteral("Endereço configurado para remessa de Garantia deve estar bloqueado. "
                                         "Bloqueia o endereço agora?")))
    throw Exception(dmWMSEnvio::kCancelado);
  C().ExecSQL(QStringLiteral("UPDATE TGWEND SET BLOQUEADO = 'S' WHERE CODEND = :CODEND"), b);
}

// Finds the orders that can be merged: each must share partner and sale type with another
// released, pending note of the same selection. A nonzero TopEnvioAgrupado stands in for every
// operation type, so orders of types 10 and 20 then fall under one key.
QList<QList<qint64>> TEnvioWMS::GruposPedidosParceiro(const QList<qint64>& notas) {
  const QList<QVariantMap> linhas = conv::Linhas(
      C(), QStringLiteral("SELECT CAB.NUNOTA, CAB.CODPARC, COALESCE(CAB.CODTIPVENDA, 0) AS CODTIPVENDA, "
                          "CASE WHEN :TOPAGRUP <> 0 THEN :TOPAGRUP ELSE CAB.CODTIPOPER END AS CODTIPOPER "
                          "FROM TGFCAB CAB WHERE CAB.NUNOTA IN (%1) AND CAB.STATUSNOTA = 'L' AND CAB.TIPMOV IN ('P', "
                          "'V') AND CAB.PENDENTE = 'S' AND EXISTS (SELECT 1 FROM TGFCAB C2 WHERE C2.NUNOTA IN (%1) AND "
                          "C2.NUNOTA <> CAB.NUNOTA AND C2.CODPARC = CAB.CODPARC AND COALESCE(C2.CODTIPVENDA, 0) = "
                          "COALESCE(CAB.CODTIPVENDA, 0) AND C2.STATUSNOTA = 'L' AND C2.TIPMOV IN ('P', 'V') AND "
                          "C2.PENDENTE = 'S') ORDER BY 4, CAB.CODPARC, 3, CAB.NUNOTA")
               .arg(wms::ListaNotas(notas)),
      {{QStringLiteral("TOPAGRUP"), conv::Int(par_.TopEnvioAgrupado)}});
  // A group never joins two partners or two sale types, even within one
  // operation type: each becomes one order of one customer.
  QList<QList<qint64>> grupos;
  // The loop compares each key only with the one before it, so it relies on the query's ORDER BY
  // keeping equal keys together. Keys 10|5|1, 10|5|1, 10|7|1 give a group of two and a group of
  // one.
  QString anterior;
  for (const QVariantMap& l : linhas) {
    const QString chave = conv::Texto(l, "CODTIPOPER") + QLatin1Char('|') + conv::Texto(l, "CODPARC") +
                          QLatin1Char('|') + conv::Texto(l, "CODTIPVENDA");
    if (grupos.isEmpty() || chave != anterior) grupos.append(QList<qint64>());
    grupos.last() << conv::Inteiro(l, "NUNOTA");
    anterior = chave;
  }
  return grupos;
}

// Returns the list to send after merging: the untouched notes in their old order, then the merged
// orders. With 101 and 103 merged into 200, the input 101, 102, 103 becomes 102, 200. One Commit
// covers all groups.
QList<qint64> TEnvioWMS::AgrupaPedidosParceiro(const QList<qint64>& notas) {
  const QList<QList<qint64>> grupos = GruposPedidosParceiro(notas);
  if (grupos.isEmpty()) return notas;
  db::Transaction t(C());
  QSet<qint64> agrupadas;
  TdmFaturamento& fat = DmFaturamento(dm_);
  for (const QList<qint64>& g : grupos) {
    // The highest-numbered order of the group supplies the series of the merged order, and also
    // its operation type when TopEnvioAgrupado is zero.
    const QVariantMap cab = w_.Cabecalho(g.last());
    fat.DefineTOPDestino(par_.TopEnvioAgrupado != 0 ? static_cast<int>(par_.TopEnvioAgrupado)
                                                    : static_cast<int>(conv::Inteiro(cab, "CODTIPOPER")));
    fat.DefineSerieDestino(conv::Texto(cab, "SERIENOTA"));
    TSelecaoFaturamento sel;
    sel.NuNotas = g;
    sel.WMS = true;
    TOpcoesFatura op;
    op.TipoOrigem = QStringLiteral("P");
    // Origin and destination are both 'P': the billing routine is used here to turn several orders
    // into another order, not into an invoice.
    op.TipoDestino = QStringLiteral("P");
    op.DtFatur = dm_.DataServidor();
    fat.Fatura(sel, op);
    for (qint64 n : g) agrupadas.insert(n);
  }
  QList<qint64> r;
  for (qint64 n : notas)
    if (!agrupadas.contains(n)) r << n;
  QList<qint64> todas(agrupadas.cbegin(), agrupadas.cend());
  // The merged orders are found through TGFVAR, which ties each resulting note to its origins.
  // DISTINCT is needed because one merged order appears there once for each origin item. Only
  // released, pending orders are taken.
  for (const QVariant& v : C().SelectColumn(
           QStringLiteral("SELECT DISTINCT CAB.NUNOTA FROM TGFVAR VAR JOIN TGFCAB CAB ON CAB.NUNOTA = VAR.NUNOTA WHERE "
                          "VAR.NUNOTAORIG IN (%1) AND CAB.STATUSNOTA = 'L' AND CAB.PENDENTE = 'S' AND CAB.TIPMOV = 'P' "
                          "ORDER BY 1")
               .arg(wms::ListaNotas(todas))))
    r << v.toLongLong();
  t.Commit();
  return r;
}

// ---- load orders ---------------------------------------------------------------------------

bool TEnvioWMS::OCEnviada(int codEmp, qint64 ordemCarga) {
  // Load order 0 means the note has none, so it never counts as sent. Without SepAreaConf the
  // answer is also no, whatever ENVIOWMS holds.
  if (ordemCarga == 0 || !par_.SepAreaConf) return false;
  return C().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFORD WHERE CODEMP = :CODEMP AND ORDEMCARGA = :OC AND "
                                        "ENVIOWMS = 'S'"),
                         {{QStringLiteral("CODEMP"), conv::Int(codEmp)}, {QStringLiteral("OC"), conv::Int(ordemCarga)}})
             .toLongLong() > 0;
}

bool TEnvioWMS::OCDaNotaEnviada(qint64 nuNota) {
  if (!par_.SepAreaConf) return false;
  const QVariantMap cab = w_.Cabecalho(nuNota);
  const int codEmp = static_cast<int>(conv::Inteiro(cab, "CODEMP"));
  // A company may keep its load orders under another one. If company 3 has CODEMPOC 1, the order
  // is looked up under company 1; zero means its own.
  const int empOC = w_.InteiroEmpresa(codEmp, "CODEMPOC");
  return OCEnviada(empOC != 0 ? empOC : codEmp, conv::Inteiro(cab, "ORDEMCARGA"));
}

void TEnvioWMS::GravaEnvioOC(int codEmp, qint64 ordemCarga, const QString& envio) {
  if (ordemCarga == 0) return;
  C().ExecSQL(QStringLiteral("UPDATE TGFORD SET ENVIOWMS = :ENVIO WHERE CODEMP = :CODEMP AND ORDEMCARGA = :OC"),
              {{QStringLiteral("ENVIO"), conv::Txt(envio)},
               {QStringLiteral("CODEMP"), conv::Int(codEmp)},
               {QStringLiteral("OC"), conv::Int(ordemCarga)}});
}

// Gives the load orders as text for the user's question, such as "12,15", and an empty text when
// none is open. An order counts as open unless a TGFORD row marks it 'S', so one with no row there
// is listed too.
QString TEnvioWMS::OCsNaoEncerradas(const QList<qint64>& notas) {
  QStringList ocs;
  for (const QVariant& v : C().SelectColumn(
           QStringLiteral("SELECT DISTINCT CAB.ORDEMCARGA FROM TGFCAB CAB WHERE CAB.NUNOTA IN (%1) AND "
                          "COALESCE(CAB.ORDEMCARGA, 0) <> 0 AND NOT EXISTS (SELECT 1 FROM TGFORD ORD WHERE "
                          "ORD.ORDEMCARGA = CAB.ORDEMCARGA AND ORD.ENVIOWMS = 'S') ORDER BY 1")
               .arg(wms::ListaNotas(notas))))
    ocs << v.toString();
  return ocs.join(QLatin1Char(','));
}

void TEnvioWMS::EncerraExpedicaoOC(const QList<qint64>& notas) {
  const QString ocs = OCsNaoEncerradas(notas);
  if (!ui::PerguntaSimNao(QStringLiteral(" Itens da seleção já foram enviados para Expedição no WMS e a OC [%1] não foi "
                                         "encerrada.\r Deseja encerrar a expedição para esta Ordem de Carga?")
                              .arg(ocs)))
    throw Exception(dmWMSEnvio::kCancelado);
  // The closing is the same 'S' in ENVIOWMS that OCEnviada reads, so from here on
  // EnviaNaConfirmacao declines further outbound notes of these load orders.
  C().ExecSQL(QStringLiteral("UPDATE TGFORD SET ENVIOWMS = 'S' WHERE ORDEMCARGA IN (SELECT CAB.ORDEMCARGA FROM TGFCAB "
                             "CAB WHERE CAB.NUNOTA IN (%1) AND COALESCE(CAB.ORDEMCARGA, 0) <> 0)")
                  .arg(wms::ListaNotas(notas)));
}

// Tells whether the whole order was cut, by its totals: 10 ordered, 0 in the warehouse and 10
// checked is a full cut, while 4 still in the warehouse is not. The test on neg keeps an order
// with a zero total from passing as 0 = 0.
bool TEnvioWMS::PedidoTotalmenteCortado(qint64 nuNota) {
  const QVariantMap s = conv::Linha(C(),
                                    QStringLiteral("SELECT SUM(COALESCE(QTDWMS, 0)) AS WMS, SUM(QTDNEG) AS NEG, "
                                                   "SUM(COALESCE(QTDCONFERIDA, 0)) AS CONF FROM TGFITE WHERE NUNOTA = "
                                                   ":NUNOTA"),
                                    conv::Nota(nuNota));
  const num::Decimal neg = dmWMSEnvio::Q6(s.value(QStringLiteral("NEG")));
  return dmWMSEnvio::Q6(s.value(QStringLiteral("WMS"))).Zero() && !neg.Zero() &&
         dmWMSEnvio::Q6(s.value(QStringLiteral("CONF"))) == neg;
}

// Closes only the items that are still pending; the PENDENTE of the note's header is not written
// here.
void TEnvioWMS::EncerraPendenciaPedido(qint64 nuNota) {
  C().ExecSQL(QStringLiteral("UPDATE TGFITE SET PENDENTE = 'N' WHERE NUNOTA = :NUNOTA AND PENDENTE = 'S'"),
              conv::Nota(nuNota));
}

// ---- pending-stock consistency ---------------------------------------------------------------

// ---- errors and warnings ----------------------------------------------------------------------

// ---- the hand-over at a confirmation from the header ------------------------------------------

bool TEnvioWMS::EnviaNaConfirmacao(qint64 nuNota) {
  // Only decides whether a confirmed note should be handed over; it sends nothing. The dock
  // choice, the schedule check and the send are the separate methods below.
  w_.CarregaParametros();
  const QVariantMap cab = w_.Cabecalho(nuNota);
  if (cab.isEmpty() || conv::Texto(cab, "UTILIZAWMS") == QLatin1String("N") || conv::Texto(cab, "UTILIZAWMS").isEmpty())
    return false;
  // Operation types are kept in versions, so the join on DHALTER reads the setting of the version
  // the note was made with. With no matching version the value is not 'S' and the note is not
  // sent.
  const QString enviar =
      C().SelectValue(QStringLiteral("SELECT TPO.ENVIARWMSCONF FROM TGFCAB CAB JOIN TGFTOP TPO ON TPO.CODTIPOPER = "
                                     "CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER WHERE CAB.NUNOTA = :NUNOTA"),
                      conv::Nota(nuNota))
          .toString()
          .trimmed();
  if (enviar != QLatin1String("S")) return false;
  const QString tipo = conv::Texto(cab, "TIPATUALWMS");
  const bool transferencia = conv::Texto(cab, "TIPMOV") == QLatin1String("T");
  // The note's own company decides, except for a transfer that is not leaving its stock. An
  // incoming transfer depends on the other company, CODEMPNEGOC: if only the sender uses the
  // warehouse, type 'E' is refused and type 'B' is accepted.
  const bool pelaEmpresa = w_.EmpresaUtilizaWMS(static_cast<int>(conv::Inteiro(cab, "CODEMP"))) &&
                           !(transferencia && tipo != QLatin1String("B"));
  const bool transferenciaEntrando = transferencia && tipo == QLatin1String("E") &&
                                     w_.EmpresaUtilizaWMS(static_cast<int>(conv::Inteiro(cab, "CODEMPNEGOC")));
  if (!pelaEmpresa && !transferenciaEntrando) return false;
  if (!w_.NotaTemItensWMS(nuNota) || !ItensParaEnviarWMS(nuNota)) return false;
  // An outbound note is held back once its load order was sent; other types are not asked about a
  // load order.
  return tipo != QLatin1String("B") || !OCDaNotaEnviada(nuNota);
}

// Here giving up is a plain false instead of an exception, and envio is filled only after a
// choice, so a cancelled dialog leaves it as it was.
bool TEnvioWMS::EscolheDocaConfirmacao(TEnvioWMSConfirmacao& envio) {
  TDadosDoca d;
  if (!w_.Docas().EscolheDoca(envio.Tipo, envio.ExigeAgenda, true, envio.Balcao, 0, envio.OrdemCarga, QString(), d))
    return false;
  envio.CodDoca = d.CodDoca;
  envio.Data = d.Data;
  envio.CodVeiculo = d.CodVeiculo;
  envio.CodParcTransp = d.CodParcTransp;
  return true;
}

// The receiving branch of EnviaNotaConfirmada does not validate the schedule, so the caller has to
// run this after the dock is chosen and before the send. Type 'R' is checked as inbound 'E',
// everything else as outbound 'B'.
void TEnvioWMS::AgendaDocaConfirmacao(const TEnvioWMSConfirmacao& envio) {
  if (envio.ExigeAgenda || envio.CodParcTransp != 0)
    w_.Docas().ValidaAgenda(envio.CodParcTransp, envio.ExigeAgenda,
                            envio.Tipo == QLatin1String("R") ? QStringLiteral("E") : QStringLiteral("B"));
}

// Uses the dock already stored in envio and does not open the dock dialog. A receiving returns an
// empty text and its number is dropped; a separation returns the message that GeraSeparacao filled
// in.
QString TEnvioWMS::EnviaNotaConfirmada(qint64 nuNota, const TEnvioWMSConfirmacao& envio) {
  w_.CarregaParametros();
  w_.DefineModoGarantia(false);
  if (envio.Tipo == QLatin1String("R")) {
    GeraRecebimento({nuNota}, envio.CodDoca, envio.ExigeAgenda, envio.Data, envio.CodParcTransp, envio.CodVeiculo);
    return {};
  }
  TDadosDoca d;
  d.CodDoca = envio.CodDoca;
  d.Data = envio.Data;
  d.CodVeiculo = envio.CodVeiculo;
  d.CodParcTransp = envio.CodParcTransp;
  QString mensagem;
  w_.Separacao().GeraSeparacao({nuNota}, d, mensagem, envio.Balcao, envio.ExigeAgenda);
  return mensagem;
}
