// The separations of an outbound send: the dock of each load order (or of
// the whole list), the separation records with their notes and items, in
// one transaction per send, and the separation task where the send needs it
// at once (per order and per-order area to the area's checkout, no load
// order, a counter sale, a guarantee shipment).
#include "logistics/wms/dmWMSSeparacao.h"

#include <QMap>
#include <algorithm>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "logistics/wms/dmWMSArmazem.h"
#include "logistics/wms/dmWMSCorte.h"
#include "logistics/wms/dmWMSDocas.h"
#include "logistics/wms/dmWMSEnvio.h"
#include "logistics/wms/dmWMSEstoque.h"
#include "logistics/wms/janelasWMS.h"
#include "platform/db/Dialect.h"
#include "platform/ui/Dialogs.h"

namespace dmWMSSeparacao {

// Raised when the dock choice is not confirmed and when the progress window reports a cancel. In
// the second case the exception leaves an open transaction before its Commit.
const QString kCancelado = QStringLiteral("Cancelado a pedido do usuário.");

// Turns 0 into a typed integer NULL, so that an absent order, area, company or load order is
// stored as NULL and not as a reference to record 0.
db::BoundValue IntOuNulo(qint64 v) {
  return v != 0 ? conv::Int(v) : db::BoundValue{QVariant(), db::FieldType::Integer};
}

}  // namespace dmWMSSeparacao

// Runs in two forms: one separation for the whole list, or one pass per load order when separation
// by area is on and the send is neither a counter sale nor a guarantee shipment. In both,
// validation and dock choice come before the transaction, and the text for the user ends up in
// relatorio_.
void TSeparacaoWMS::GeraSeparacaoNotas(const QList<qint64>& notas, bool agenda, bool balcao) {
  relatorio_.clear();
  w_.Envio().ValidaEnvioExpedicao(notas);
  if (w_.ModoGarantia()) w_.Envio().BloqueiaEnderecoGarantia();
  // The shortage report (and the question whether to cut); the cut itself
  // is written with the separation.
  w_.Corte().LimpaRelatorioCorte();
  w_.Corte().ValidaEstoqueEnvio(notas, balcao);
  w_.DefineBalcao(balcao);
  // Without separation by area the list is not split by load order: company and load order go as
  // 0, and the dock is asked for the list as a whole.
  if (!par_.SepAreaConf || balcao || w_.ModoGarantia()) {
    // One separation for the whole list.
    const TDadosDoca d = EscolheDocaExpedicao(0, 0, balcao, agenda, notas);
    // Opened only after the dock is known, so that waiting for the user's choice does not hold
    // this transaction's locks.
    db::Transaction t(C());
    w_.Docas().VerificaDocaEmUso(d.CodDoca, 0, true, 0);
    w_.Docas().ReservaDoca(d.CodDoca);
    QString msg;
    GeraSeparacao(notas, d, msg, balcao, agenda);
    w_.Estoque().ValidaPendentesEstoque();
    // A planning text here means that the task could not be generated. Throwing before Commit
    // keeps the separation, its items and the dock reservation from being committed.
    if (!msg.isEmpty()) throw Exception(msg);
    t.Commit();
    // Reported only after Commit, because the text says that the cuts are already recorded in the
    // database.
    if (!w_.Corte().RelatorioCorte().isEmpty()) {
      relatorio_ =
          QStringLiteral("Foram cortados os pedidos e gravados no banco de dados: \r") + w_.Corte().RelatorioCorte();
      ui::ShowMessage(relatorio_);
    }
    return;
  }
  // One separation per load order, at the load order's dock.
  struct LinhaOC {
    // The company the load order belongs to: the order's company, or the one its CODEMPOC points
    // to when that is filled. Load orders are matched by this company and the number together.
    int codEmpOC = 0;
    qint64 ordemCarga = 0;
    TDadosDoca doca;
  };
  QList<LinhaOC> ocs;
  // DISTINCT also covers CAB.CODEMP, so one load order can come back more than once. With
  // companies 1 and 2 both pointing to company 1, load order 50 gives two rows that become the
  // same pair (1, 50).
  for (const QVariantMap& l : conv::Linhas(
           C(), QStringLiteral("SELECT DISTINCT CAB.CODEMP, CASE WHEN COALESCE(EMP.CODEMPOC, 0) = 0 THEN CAB.CODEMP "
                               "ELSE EMP.CODEMPOC END AS EMPOC, COALESCE(CAB.ORDEMCARGA, 0) AS ORDEMCARGA FROM TGFCAB CAB "
                               "LEFT JOIN TGFEMP EMP ON EMP.CODEMP = CAB.CODEMP WHERE CAB.NUNOTA IN (%1) ORDER BY 1, 3")
                    .arg(wms::ListaNotas(notas)))) {
    LinhaOC o;
    o.codEmpOC = static_cast<int>(conv::Inteiro(l, "EMPOC"));
    o.ordemCarga = conv::Inteiro(l, "ORDEMCARGA");
    // Drops the repeated pair, otherwise the user would be asked twice for the same dock and the
    // load order would be processed twice.
    if (std::any_of(ocs.cbegin(), ocs.cend(),
                    [&](const LinhaOC& x) { return x.codEmpOC == o.codEmpOC && x.ordemCarga == o.ordemCarga; }))
      continue;
    // The orders of this send that belong to the load order. They are read here for the dock
    // choice and read again inside the transaction for the separation itself.
    QList<qint64> daOC;
    for (const QVariant& v : C().SelectColumn(
             QStringLiteral("SELECT CAB.NUNOTA FROM TGFCAB CAB LEFT JOIN TGFEMP EMP ON EMP.CODEMP = CAB.CODEMP WHERE "
                            "CAB.NUNOTA IN (%1) AND COALESCE(CAB.ORDEMCARGA, 0) = :OC AND (CASE WHEN "
                            "COALESCE(EMP.CODEMPOC, 0) = 0 THEN CAB.CODEMP ELSE EMP.CODEMPOC END) = :EMPOC")
                 .arg(wms::ListaNotas(notas)),
             {{QStringLiteral("OC"), conv::Int(o.ordemCarga)}, {QStringLiteral("EMPOC"), conv::Int(o.codEmpOC)}}))
      daOC << v.toLongLong();
    o.doca = EscolheDocaExpedicao(o.codEmpOC, o.ordemCarga, balcao, agenda, daOC);
    ocs << o;
  }
  QString relatorio, semSeparacao;
  // Stays true while no load order has produced a separation, a message or an order left without
  // separation. It decides below whether a report text cancels the send.
  bool todasCortadas = true;
  {
    // One transaction spans every load order of the send: an error in the last one also undoes the
    // separations already written for the earlier ones.
    db::Transaction t(C());
    for (const LinhaOC& o : ocs) {
      if (o.doca.CodDoca == 0) continue;
      w_.Docas().VerificaDocaEmUso(o.doca.CodDoca, o.codEmpOC, true, o.ordemCarga);
      // A shared dock is not reserved, since other load orders may be using it at the same time.
      // The load order is still tied to it by the next step.
      if (!w_.Docas().DocaCompartilhada()) w_.Docas().ReservaDoca(o.doca.CodDoca);
      w_.Docas().GravaDocaOrdemCarga(o.codEmpOC, o.ordemCarga, o.doca.CodDoca);
      QList<qint64> daOC;
      // Sorted by NUNOTA because GeraSeparacao takes the company and load order from the first
      // order of the list. An EMPOC of 0 switches the company filter off.
      for (const QVariant& v : C().SelectColumn(
               QStringLiteral("SELECT CAB.NUNOTA FROM TGFCAB CAB LEFT JOIN TGFEMP EMP ON EMP.CODEMP = CAB.CODEMP WHERE "
                              "CAB.NUNOTA IN (%1) AND COALESCE(CAB.ORDEMCARGA, 0) = :OC AND (:EMPOC = 0 OR (CASE WHEN "
                              "COALESCE(EMP.CODEMPOC, 0) = 0 THEN CAB.CODEMP ELSE EMP.CODEMPOC END) = :EMPOC) ORDER BY "
                              "CAB.NUNOTA")
                   .arg(wms::ListaNotas(notas)),
               {{QStringLiteral("OC"), conv::Int(o.ordemCarga)}, {QStringLiteral("EMPOC"), conv::Int(o.codEmpOC)}}))
        daOC << v.toLongLong();
      QString msg;
      const qint64 nuSep = GeraSeparacao(daOC, o.doca, msg, false, agenda);
      // No separation and no message has two possible causes: everything was cut for lack of
      // stock, or nothing in the orders belongs to a per-order area. The test below tells them
      // apart. With SemOrdemCarga the case is not examined.
      if (nuSep == 0 && !w_.SemOrdemCarga && msg.isEmpty()) {
        QStringList lista;
        for (qint64 n : daOC) lista << QString::number(n);
        const bool cortadas =
            std::all_of(daOC.cbegin(), daOC.cend(), [&](qint64 n) { return w_.Envio().PedidoTotalmenteCortado(n); });
        // Orders cut completely have nothing left to send, so their pending state is closed here.
        // One order that is not fully cut is enough to send the whole load order to the other
        // branch.
        if (cortadas) {
          for (qint64 n : daOC) w_.Envio().EncerraPendenciaPedido(n);
          relatorio += QStringLiteral("Não existem itens enviar na OC: ") + QString::number(o.ordemCarga) +
                       QStringLiteral(" / Pedidos: ") + lista.join(QLatin1Char(',')) +
                       QStringLiteral(" foram totalmente cortados por falta de estoque.") + QStringLiteral("\r");
        } else {
          todasCortadas = false;
          semSeparacao += QStringLiteral("Ordem de Carga: ") + QString::number(o.ordemCarga) +
                          QStringLiteral(" / Pedidos: ") + lista.join(QLatin1Char(',')) + QStringLiteral("\r");
        }
      } else {
        todasCortadas = false;
      }
      relatorio += msg;
      // Runs whatever the outcome, because the dock may have been reserved above for a load order
      // that ended up without a separation.
      w_.Docas().LiberaDocaSeLivre(o.doca.CodDoca);
    }
    // The report also holds the notices of fully cut load orders. When every load order ended that
    // way the send still commits, so that the closing of their pending state is kept.
    if (!relatorio.isEmpty() && !todasCortadas) {
      // Nothing of the send stays: the transaction goes before the errors
      // are shown.
      t.Rollback();
      w_.MostraErros(relatorio);
      throw Exception(QStringLiteral("Foram encontrados erros na separação. Separação cancelada."));
    }
    w_.Estoque().ValidaPendentesEstoque();
    t.Commit();
  }
  // Load orders without a per-order separation do not cancel the send. They are listed after the
  // commit, with the option the user should send them by.
  if (!semSeparacao.isEmpty())
    relatorio += QStringLiteral("Os pedidos enviados não tem separação por pedido, logo deve ser enviado pela opção: ") +
                 QStringLiteral("Enviar para expedição por OC:") + QStringLiteral("\r") + semSeparacao;
  if (!w_.Corte().RelatorioCorte().isEmpty())
    relatorio +=
        QStringLiteral("Foram cortados os pedidos e gravados no banco de dados: \r") + w_.Corte().RelatorioCorte();
  relatorio_ = relatorio;
  if (!relatorio.isEmpty()) ui::ShowMessage(relatorio);
}

// A load order that already has a dock keeps it without asking, and then only the dock and the
// server date are filled in. Otherwise the user chooses, and declining raises the cancel exception
// instead of returning an empty dock.
TDadosDoca TSeparacaoWMS::EscolheDocaExpedicao(int codEmpOC, qint64 ordemCarga, bool balcao, bool agenda,
                                               const QList<qint64>& notas) {
  TDadosDoca d;
  if (ordemCarga != 0) {
    d.CodDoca = w_.Docas().DocaDaOrdemCarga(codEmpOC, ordemCarga);
    if (d.CodDoca != 0) {
      d.Data = dm_.DataServidor();
      return d;
    }
  }
  if (!w_.Docas().EscolheDoca(QStringLiteral("E"), agenda, true, balcao, codEmpOC, ordemCarga, wms::ListaNotas(notas),
                              d))
    throw Exception(dmWMSSeparacao::kCancelado);
  // The schedule is checked when the send is scheduled, and also when the chosen dock came with a
  // carrier.
  if (agenda || d.CodParcTransp != 0) w_.Docas().ValidaAgenda(d.CodParcTransp, agenda, QStringLiteral("B"));
  return d;
}

// Must run inside the caller's transaction: it writes the cuts, the separations and their items
// without committing. Problems found in planning come back in `mensagem`, and the caller decides
// to undo; failures that stop the work are thrown.
qint64 TSeparacaoWMS::GeraSeparacao(const QList<qint64>& notas, const TDadosDoca& doca, QString& mensagem, bool balcao,
                                    bool agenda) {
  if (agenda && !w_.Docas().AtualizaDocaAgenda(doca.CodParcTransp, doca.CodDoca, QStringLiteral("C")))
    throw Exception(QStringLiteral("Erro na atualização da Doca na Agenda."));
  // What earlier items claimed from the grouped picking stock counts within one call only. Left
  // over from the previous load order, it would make stock look taken.
  alocado_.clear();
  // The cuts come first, so that the item queries of both kinds of separation see quantities
  // already reduced to what the stock covers.
  w_.Corte().CortaFaltasEstoque(notas, balcao);
  if (balcao || w_.ModoGarantia() || !par_.SepAreaConf) return SeparaPorOC(notas, doca, 0, 0, mensagem, balcao);
  // The per-order areas go first. Their items raise QTDWMS, so the separation by load order that
  // follows picks up only what they left.
  const qint64 nu = SeparaPorPedido(notas, doca, mensagem);
  if (!w_.SemOrdemCarga) return nu;
  // The first order stands for the whole list: its company and load order are used for the
  // remaining separation.
  const QVariantMap cab = w_.Cabecalho(notas.value(0));
  const int codEmp = static_cast<int>(conv::Inteiro(cab, "CODEMP"));
  const int empOC = w_.InteiroEmpresa(codEmp, "CODEMPOC");
  const qint64 oc = conv::Inteiro(cab, "ORDEMCARGA");
  const qint64 r = SeparaPorOC(notas, doca, empOC != 0 ? empOC : codEmp, oc, mensagem, false);
  // The load order is marked as sent only when neither the per-order step nor the load order step
  // left a message, as both append to the same text.
  if (mensagem.isEmpty()) w_.Envio().GravaEnvioOC(empOC != 0 ? empOC : codEmp, oc, QStringLiteral("S"));
  return r;
}

// Returns the number of the last separation created, or 0 when there was none. A separation whose
// task failed still counts, and its text in `mensagem` makes the caller roll back.
qint64 TSeparacaoWMS::SeparaPorPedido(const QList<qint64>& notas, const TDadosDoca& doca, QString& mensagem) {
  // One separation per order and per-order area, to the area's checkout.
  qint64 ultima = 0;
  // An order meets an area in two ways: the product is assigned to it, or the product has a stock
  // row at a usable picking address within the area's range. An order can therefore come back once
  // for each of several areas.
  for (const QVariantMap& l : conv::Linhas(
           C(),
           QStringLiteral(
               "SELECT DISTINCT ARS.CODAREACONF, ARS.CODAREASEP, CAB.NUNOTA, CAB.NUMNOTA, CAB.CODEMP, CASE WHEN "
               "COALESCE(EMP.CODEMPOC, 0) = 0 THEN CAB.CODEMP ELSE EMP.CODEMPOC END AS EMPOC, COALESCE(CAB.ORDEMCARGA, "
               "0) AS ORDEMCARGA FROM TGFITE ITE JOIN TGFCAB CAB ON CAB.NUNOTA = ITE.NUNOTA LEFT JOIN TGFEMP EMP ON "
               "EMP.CODEMP = CAB.CODEMP JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD JOIN TGWARS ARS ON ARS.TIPOSEP = "
               "'P' WHERE ITE.NUNOTA IN (%1) AND PRO.UTILIZAWMS = 'S' AND (PRO.CODAREASEP = ARS.CODAREASEP OR EXISTS "
               "(SELECT 1 FROM TGWEST EST JOIN TGWEND E ON E.CODEND = EST.CODEND JOIN TGWEAS EAS ON EAS.CODAREASEP = "
               "ARS.CODAREASEP AND E.ENDERECO BETWEEN EAS.ENDERECOINI AND EAS.ENDERECOFIM WHERE EST.CODPROD = "
               "ITE.CODPROD AND E.PICKING = 'S' AND E.ATIVO = 'S' AND E.BLOQUEADO = 'N' AND E.EXPEDICAO = 'S')) ORDER "
               "BY CAB.NUNOTA, ARS.CODAREASEP")
               .arg(wms::ListaNotas(notas)))) {
    const qint64 nuNota = conv::Inteiro(l, "NUNOTA");
    const int areaSep = static_cast<int>(conv::Inteiro(l, "CODAREASEP"));
    const int areaConf = static_cast<int>(conv::Inteiro(l, "CODAREACONF"));
    QString msgLinha;
    bool semCheckout = false;
    // Empty when the order has nothing left for this area, or when the grouped picking stock
    // covers it all. No separation is created then.
    const QList<QPair<int, num::Decimal>> itens = ItensEnviarArea(nuNota, areaSep, true);
    if (!itens.isEmpty()) {
      const int checkout = EnderecoCheckout(areaConf);
      // The checkout is found before anything is inserted, so no separation is written without a
      // destination. A missing one yields a text, which makes the caller cancel the whole send.
      if (checkout != 0) {
        const int empOC = static_cast<int>(conv::Inteiro(l, "EMPOC"));
        const qint64 oc = conv::Inteiro(l, "ORDEMCARGA");
        const qint64 nuSep = InsereSeparacao(doca.CodDoca, nuNota, false, areaConf, areaSep, oc, empOC,
                                             conv::Inteiro(l, "NUMNOTA"),
                                             doca.Data != 0 ? doca.Data : dm_.DataServidor());
        AssociaNotaSeparacao(nuNota, nuSep);
        InsereItensSeparacao(nuNota, nuSep, 0, &itens);
        w_.Envio().GravaVeiculoTransp(doca.CodVeiculo, doca.CodParcTransp, nuNota);
        QString msg;
        // Both tests are needed: the task is recorded only when its generation succeeded and also
        // left no text.
        if (GeraTarefaSeparacao(msg, doca.CodDoca, nuSep, areaSep, checkout) && msg.isEmpty())
          GravaTarefaSeparacao(nuSep, empOC, oc);
        msgLinha += msg;
        ultima = nuSep;
      } else {
        msgLinha += QStringLiteral("Pedido: ") + conv::Texto(l, "NUMNOTA") + QStringLiteral(" / Área de Conferência: ") +
                    QString::number(areaConf) +
                    QStringLiteral(" não pode ser enviado para o WMS, pois, não possui endereço de checkout disponível.") +
                    QStringLiteral("\r");
        semCheckout = true;
      }
    } else if (w_.Envio().PedidoTotalmenteCortado(nuNota)) {
      w_.Envio().EncerraPendenciaPedido(nuNota);
    }
    if (!msgLinha.isEmpty()) {
      mensagem += QStringLiteral("Separação por pedido - Área de Separação: ") + QString::number(areaSep) +
                  QStringLiteral("\r");
      if (semCheckout)
        mensagem += QStringLiteral("Separação não foi concluída, pois, não existem endereços de área de conferência "
                                   "disponíveis:\r");
      mensagem += msgLinha + QStringLiteral("\r");
    }
  }
  return ultima;
}

// A configured fixed address wins and is not tested for stock. Otherwise the result is the first
// active, unblocked conference address of the area, in address order, that holds no stock; 0 means
// none is free.
int TSeparacaoWMS::EnderecoCheckout(int codAreaConf) {
  if (par_.EndCheckoutIndef != 0) {
    // A parameter pointing to an address that does not exist raises an error here, before that
    // code can become the destination of a task.
    if (C().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGWEND WHERE CODEND = :C"),
                        {{QStringLiteral("C"), conv::Int(par_.EndCheckoutIndef)}})
            .toLongLong() == 0)
      throw Exception(QStringLiteral("Endereço configurado no parâmetro de endereço de checkout indefinido não existe."));
    return static_cast<int>(par_.EndCheckoutIndef);
  }
  for (const QVariant& v : C().SelectColumn(
           QStringLiteral("SELECT E.CODEND FROM TGWEAC EAC JOIN TGWEND I ON I.CODEND = EAC.CODENDINI JOIN TGWEND F ON "
                          "F.CODEND = EAC.CODENDFIM JOIN TGWEND E ON E.ENDERECO BETWEEN I.ENDERECO AND F.ENDERECO WHERE "
                          "EAC.CODAREACONF = :A AND E.EXCLCONF = 'S' AND E.BLOQUEADO = 'N' AND E.ATIVO = 'S' ORDER BY "
                          "E.ENDERECO"),
           {{QStringLiteral("A"), conv::Int(codAreaConf)}}))
    if (!w_.Docas().EnderecoTemEstoque(v.toInt())) return v.toInt();
  return 0;
}

// Gathers the orders of the list into one separation and returns its number, or 0 when no order
// had anything to send. A non-zero `ordemCarga` restricts it to orders still in that load order.
qint64 TSeparacaoWMS::SeparaPorOC(const QList<qint64>& notas, const TDadosDoca& doca, int codEmpOC, qint64 ordemCarga,
                                  QString& mensagem, bool balcao) {
  Q_UNUSED(mensagem);
  const QString trava = C().GetDialect().RowLockSql();
  qint64 nuSep = 0;
  QList<qint64> ordenadas = notas;
  // Orders are locked in ascending number, so two sessions sending overlapping lists take the
  // locks in the same sequence and do not wait on each other in a circle.
  std::sort(ordenadas.begin(), ordenadas.end());
  int feitos = 0;
  TProgressoWMS& progresso = RegistroProgressoWMS::Instancia();
  progresso.Inicia(QStringLiteral("Enviando para o WMS (Separação)"), static_cast<int>(ordenadas.size()));
  // Ends the progress display on every way out of the method, including the exceptions thrown in
  // the loop.
  struct Fim {
    TProgressoWMS& p;
    ~Fim() { p.Termina(); }
  } fim{progresso};
  for (qint64 nuNota : ordenadas) {
    // Read again under the note's lock: an order another session just sent
    // has nothing left.
    const QVariantMap cab = conv::Linha(
        C(), QStringLiteral("SELECT NUMNOTA, ORDEMCARGA, CODEMP FROM TGFCAB WHERE NUNOTA = :NUNOTA") + trava,
        conv::Nota(nuNota));
    // The order may have moved to another load order since the list was read; the value read under
    // the lock decides.
    if (ordemCarga != 0 && conv::Inteiro(cab, "ORDEMCARGA") != ordemCarga) continue;
    if (!w_.Envio().ItensParaEnviarWMS(nuNota)) {
      if (w_.Envio().PedidoTotalmenteCortado(nuNota)) w_.Envio().EncerraPendenciaPedido(nuNota);
      continue;
    }
    // Created at the first order that has items, so a list with nothing to send leaves no empty
    // separation. A counter sale is stored without load order and company, even if they were
    // passed.
    if (nuSep == 0) {
      nuSep = InsereSeparacao(doca.CodDoca, 0, false, 0, 0, balcao ? 0 : ordemCarga, balcao ? 0 : codEmpOC, 0,
                              doca.Data != 0 ? doca.Data : dm_.DataServidor());
    }
    AssociaNotaSeparacao(nuNota, nuSep);
    InsereItensSeparacao(nuNota, nuSep, 0);
    w_.Envio().GravaVeiculoTransp(doca.CodVeiculo, doca.CodParcTransp, nuNota);
    ++feitos;
    // The exception ends the loop between two orders, and the caller's Commit is not reached, so
    // the orders already processed are not kept either.
    if (progresso.Passo(feitos, static_cast<int>(ordenadas.size())))
      throw Exception(dmWMSSeparacao::kCancelado);
  }
  // Without a load order, for a counter sale and for a guarantee shipment
  // the goods go to the dock through the separation's task at once; a load
  // order's separation waits for its own.
  if (nuSep != 0 && (w_.SemOrdemCarga || balcao || w_.ModoGarantia())) {
    QString msg;
    // Area and checkout go as 0 here, unlike in the per-order separation, which passes both.
    if (GeraTarefaSeparacao(msg, doca.CodDoca, nuSep, 0, 0) && msg.isEmpty())
      GravaTarefaSeparacao(nuSep, codEmpOC, ordemCarga);
    if (!msg.isEmpty()) mensagem += QStringLiteral("Separação por Ordem de Carga \r") + msg + QStringLiteral("\r");
  }
  return nuSep;
}

// Inserts the header with situation 0 and returns its new number. Zero codes become NULL except
// the dock and NUMNOTA, and a counter sale gets priority 1 where other sends get NULL.
qint64 TSeparacaoWMS::InsereSeparacao(int codDoca, qint64 nuNota, bool flowRack, int codAreaConf, int codAreaSep,
                                      qint64 ordemCarga, int codEmpOC, qint64 numNota, TDateTime dtSeparacao) {
  using dmWMSSeparacao::IntOuNulo;
  const qint64 nu = dm_.PegaCodigo(QStringLiteral("TGWSEP"), QStringLiteral("NUSEPARACAO"), 0, 0);
  C().ExecSQL(
      QStringLiteral("INSERT INTO TGWSEP (NUSEPARACAO, CODDOCA, CODENDDOCA, SITUACAO, FLOWRACK, DTSEPARACAO, "
                     "CODUSU, DTALTER, CODAREACONF, CODAREASEP, NUNOTA, NUMNOTA, CODEMPOC, ORDEMCARGA, PRIORIDADE) "
                     "VALUES (:NU, :CODDOCA, :CODENDDOCA, 0, :FLOWRACK, :DTSEP, :CODUSU, :DTALTER, :AREACONF, "
                     ":AREASEP, :NUNOTA, :NUMNOTA, :EMPOC, :OC, :PRIORIDADE)"),
      {{QStringLiteral("NU"), conv::Int(nu)},
       {QStringLiteral("CODDOCA"), conv::Int(codDoca)},
       {QStringLiteral("CODENDDOCA"), conv::Int(w_.Docas().EnderecoDoca(codDoca))},
       {QStringLiteral("FLOWRACK"), conv::Txt(flowRack ? QStringLiteral("S") : QStringLiteral("N"))},
       {QStringLiteral("DTSEP"), conv::DataHora(dtSeparacao)},
       {QStringLiteral("CODUSU"), conv::Int(dm_.CodUsuLogado)},
       {QStringLiteral("DTALTER"), conv::DataHora(dm_.DataHoraServidor())},
       {QStringLiteral("AREACONF"), IntOuNulo(codAreaConf)},
       {QStringLiteral("AREASEP"), IntOuNulo(codAreaSep)},
       {QStringLiteral("NUNOTA"), IntOuNulo(nuNota)},
       {QStringLiteral("NUMNOTA"), conv::Int(numNota)},
       {QStringLiteral("EMPOC"), IntOuNulo(codEmpOC)},
       {QStringLiteral("OC"), IntOuNulo(ordemCarga)},
       {QStringLiteral("PRIORIDADE"), IntOuNulo(w_.Balcao() ? 1 : 0)}});
  return nu;
}

// Can be repeated for the same pair: the link is inserted only when it does not exist yet, with
// status 'N'.
void TSeparacaoWMS::AssociaNotaSeparacao(qint64 nuNota, qint64 nuSeparacao) {
  const conv::Binds b{{QStringLiteral("NUSEPARACAO"), conv::Int(nuSeparacao)}, {QStringLiteral("NUNOTA"), conv::Int(nuNota)}};
  if (C().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGWSXN WHERE NUSEPARACAO = :NUSEPARACAO AND NUNOTA = :NUNOTA"), b)
          .toLongLong() == 0)
    C().ExecSQL(QStringLiteral("INSERT INTO TGWSXN (NUSEPARACAO, NUNOTA, STATUSNOTA) VALUES (:NUSEPARACAO, :NUNOTA, 'N')"), b);
}

// Uses the quantities in `itens` when given, as the per-order separation does after setting aside
// the grouped picking share; a null pointer takes everything the order still has to send. Returns
// the last sequence used, or `sequenciaInicial` when there are no items.
int TSeparacaoWMS::InsereItensSeparacao(qint64 nuNota, qint64 nuSeparacao, int sequenciaInicial,
                                        const QList<QPair<int, num::Decimal>>* itens) {
  int seq = sequenciaInicial;
  for (const auto& item : itens ? *itens : w_.Envio().ItensEnviar(nuNota)) {
    // Shared by both statements below. SEQUENCIA numbers the row within the separation, while
    // SEQNOTA is the item's number in the order, and the update of TGFITE must match on the
    // latter.
    const conv::Binds b{{QStringLiteral("NUSEPARACAO"), conv::Int(nuSeparacao)},
                        {QStringLiteral("SEQUENCIA"), conv::Int(++seq)},
                        {QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                        {QStringLiteral("SEQNOTA"), conv::Int(item.first)},
                        {QStringLiteral("QTDWMS"), conv::NumDe(item.second)}};
    C().ExecSQL(QStringLiteral("INSERT INTO TGWITE (NUSEPARACAO, SEQUENCIA, NUNOTA, SEQNOTA, SEQWMS, QTDWMS) VALUES "
                               "(:NUSEPARACAO, :SEQUENCIA, :NUNOTA, :SEQNOTA, :NUSEPARACAO, :QTDWMS)"),
                b);
    // The item's quantity now in the warehouse: it is not offered again.
    C().ExecSQL(QStringLiteral("UPDATE TGFITE SET QTDWMS = COALESCE(QTDWMS, 0) + :QTDWMS WHERE NUNOTA = :NUNOTA AND "
                               "SEQUENCIA = :SEQNOTA"),
                b);
  }
  return seq;
}

// Lists the order's items for an area with the quantity left to send. With `checaEstoque` it first
// deducts what the grouped picking addresses can serve in whole units, and an item reduced to zero
// drops out. The deductions are remembered in alocado_, so the result depends on earlier calls in
// the same generation.
QList<QPair<int, num::Decimal>> TSeparacaoWMS::ItensEnviarArea(qint64 nuNota, int codAreaSep, bool checaEstoque) {
  QList<QPair<int, num::Decimal>> r;
  // The same two conditions that pair orders with areas in SeparaPorPedido. The two texts must
  // change together, or an area would be visited and find different items.
  const QString daArea = QStringLiteral(
      " AND (PRO.CODAREASEP = :AREA OR EXISTS (SELECT 1 FROM TGWEST EST JOIN TGWEND E ON E.CODEND = EST.CODEND JOIN "
      "TGWEAS EAS ON EAS.CODAREASEP = :AREA AND E.ENDERECO BETWEEN EAS.ENDERECOINI AND EAS.ENDERECOFIM WHERE "
      "EST.CODPROD = ITE.CODPROD AND E.PICKING = 'S' AND E.ATIVO = 'S' AND E.BLOQUEADO = 'N' AND E.EXPEDICAO = 'S'))");
  QString sql = sql_.Texto(QStringLiteral("queItensEnviarWMS"),
                           {{QString::fromLatin1(wms::kListaNotas), wms::ListaNotas({nuNota})}});
  // The filter goes in front of the ORDER BY, and the replacement touches every occurrence in that
  // exact spelling. The registered query must therefore have a single one, at its end, with a
  // WHERE clause before it.
  if (par_.SepAreaConf && codAreaSep != 0)
    sql.replace(QStringLiteral("ORDER BY"), daArea + QStringLiteral("\nORDER BY"));
  // AREA is bound under the same condition that inserted the filter, so the binds match the
  // parameters of the final text.
  const conv::Binds b = par_.SepAreaConf && codAreaSep != 0
                            ? conv::Binds{{QStringLiteral("AREA"), conv::Int(codAreaSep)}}
                            : conv::Binds{};
  const QVariantMap cab = w_.Cabecalho(nuNota);
  const int codEmp = w_.EmpresaWMS(static_cast<int>(conv::Inteiro(cab, "CODEMP")));
  // Limits the stock to addresses whose code starts with the root's code; a root of 0 lifts the
  // limit.
  const int raiz = w_.EnderecoRaizEmpresa(codEmp);
  for (const QVariantMap& l : conv::Linhas(C(), sql, b)) {
    num::Decimal q = conv::Quantia(l.value(QStringLiteral("QTDENVIAR")));
    if (checaEstoque && par_.SepAreaConf) {
      // What the grouped picking stock (picking addresses of the areas that
      // do not separate per order) serves goes to the load order's
      // separation instead.
      const int codProd = static_cast<int>(conv::Inteiro(l, "CODPROD"));
      const QString controle = C().SelectValue(QStringLiteral("SELECT CONTROLE FROM TGFITE WHERE NUNOTA = :N AND "
                                                              "SEQUENCIA = :S"),
                                               {{QStringLiteral("N"), conv::Int(nuNota)},
                                                {QStringLiteral("S"), conv::Int(conv::Inteiro(l, "SEQUENCIA"))}})
                                   .toString();
      // One row per unit and conversion, with the stock counting pending entries and exits, at
      // usable picking addresses of areas whose kind is not 'P'. Units without a conversion in
      // TGFVOA, or with factor 0, do not take part.
      for (const QVariantMap& u : conv::Linhas(
               C(),
               QStringLiteral(
                   "SELECT EST.CODVOL, VOA.DIVIDEMULTIPLICA, VOA.QUANTIDADE, SUM(EST.ESTOQUE + EST.ENTRADASPEND - "
                   "EST.SAIDASPEND) AS ESTOQUE FROM TGWEST EST JOIN TGWEND E ON E.CODEND = EST.CODEND JOIN TGFVOA VOA "
                   "ON VOA.CODPROD = EST.CODPROD AND VOA.CODVOL = EST.CODVOL AND VOA.QUANTIDADE <> 0 AND (VOA.CONTROLE "
                   "= ' ' OR VOA.CONTROLE = EST.CONTROLE) WHERE EST.CODEMP = :EMP AND EST.CODLOCAL = 0 AND "
                   "EST.CODPROD = :PROD AND EST.CONTROLE = :CONTROLE AND E.PICKING = 'S' AND E.ATIVO = 'S' AND "
                   "E.BLOQUEADO = 'N' AND E.EXPEDICAO = 'S' AND (:RAIZ = 0 OR E.ENDERECO LIKE (SELECT R.ENDERECO FROM "
                   "TGWEND R WHERE R.CODEND = :RAIZ) || '%') AND EXISTS (SELECT 1 FROM TGWEAS EAS JOIN TGWARS ARS ON "
                   "ARS.CODAREASEP = EAS.CODAREASEP WHERE ARS.TIPOSEP <> 'P' AND E.ENDERECO BETWEEN EAS.ENDERECOINI "
                   "AND EAS.ENDERECOFIM) GROUP BY EST.CODVOL, VOA.DIVIDEMULTIPLICA, VOA.QUANTIDADE HAVING "
                   "SUM(EST.ESTOQUE + EST.ENTRADASPEND - EST.SAIDASPEND) <> 0"),
               {{QStringLiteral("EMP"), conv::Int(codEmp)},
                {QStringLiteral("PROD"), conv::Int(codProd)},
                {QStringLiteral("CONTROLE"), conv::Txt(conv::OuEspaco(controle))},
                {QStringLiteral("RAIZ"), conv::Int(raiz)}})) {
        // Each unit lowers `q`, so once the item is fully covered the remaining units must not
        // claim stock for it.
        if (q.Sinal() <= 0) break;
        const bool divide = conv::Texto(u, "DIVIDEMULTIPLICA") == QLatin1String("D");
        const num::Decimal quantidade = conv::Quantia(u.value(QStringLiteral("QUANTIDADE")));
        // Converts to the stock's unit and drops the fraction, as only whole units are taken. With
        // q = 30 and a multiplying factor of 12, 30 / 12 = 2.5 gives 2 units; with 'D' the factor
        // is applied the other way round, 30 * 12 = 360.
        const num::Decimal querido = (divide ? q * quantidade : q / quantidade).Trunca(0);
        const QString chave = QString::number(codEmp) + QLatin1Char('|') + QString::number(codProd) + QLatin1Char('|') +
                              conv::OuEspaco(controle) + QLatin1Char('|') + conv::Texto(u, "CODVOL");
        // The query does not see what earlier items of this generation claimed, so that is
        // subtracted here. With 5 units in stock and 2 already claimed, 3 are free.
        const num::Decimal livre = conv::Quantia(u.value(QStringLiteral("ESTOQUE"))) - alocado_.value(chave);
        if (querido.Sinal() <= 0 || livre.Sinal() <= 0) continue;
        const num::Decimal tomado = std::min(querido, livre);
        // Converts the units taken back before lowering `q`. Following the example, 2 units of 12
        // take 24 from 30, and the remaining 6 stay with the per-order area.
        q -= divide ? tomado / quantidade : tomado * quantidade;
        alocado_[chave] += tomado;
      }
    }
    // Only a positive remainder is sent to the area. The part deducted is not marked as sent, so
    // it stays available to the load order's separation.
    if (q.Sinal() > 0) r << qMakePair(static_cast<int>(conv::Inteiro(l, "SEQUENCIA")), q);
  }
  return r;
}
