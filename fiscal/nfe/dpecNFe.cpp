// DPEC: the summaries of notes issued in contingency registered at the
// DPEC system in batches (envDPEC) and the query of a registration
// (consDPEC).
#include <cmath>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/rotinas.h"
#include "commercial/notes/dmNumeracao.h"
#include "fiscal/nfe/dmNFEFiscal.h"
#include "fiscal/nfe/servidorNFe.h"
#include "fiscal/nfe/loteNFe.h"
#include "fiscal/nfe/xml/escritorXML.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"

namespace {
namespace dpecNFe {

// Goes after the '@' of a service request, ahead of the root element. The registration and the
// query add it themselves, while ValidaDPEC hands its XML to MontaPedido without it.
const QString kDeclaracao = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
// Closes the infDPEC element that GeraIdeDPEC leaves open, then the root. It is 22 characters
// long, and the size test in EnviaDPEC counts it as the literal 22, so the two must change
// together.
const QString kFim = QStringLiteral("</infDPEC></envDPEC>\r\n");

QString Quantia(const QVariant& v) { return conv::Quantia(v).Texto(2); }

}  // namespace dpecNFe
}  // namespace

// Gives the uf and opcaoEnvio parameters for DPEC requests. With versaoNFe_ at 400 the result is
// "DPEC" and an empty option, which EnviaDPEC then leaves out of the request; at 401 it is the UF
// of the company in queTSIEmp and "4".
TdmNFEFiscal::TRoteamento TdmNFEFiscal::RoteamentoDPEC() const {
  if (versaoNFe_ < 401) return {QStringLiteral("DPEC"), QString()};
  return {conv::TextoSeAberto(*queTSIEmp, "UF"), QStringLiteral("4")};
}

// Builds the declarant header from the current queTSIEmp row, so the company must be loaded first.
// The infDPEC element stays open on purpose: the caller appends one or more resNFe summaries and
// then closes it. The company CNPJ serves both as the CNPJ element and, prefixed with "DPEC", as
// the Id.
QString TdmNFEFiscal::GeraIdeDPEC() {
  const QString cnpj = conv::Texto(*queTSIEmp, "CGC");
  return QStringLiteral("<infDPEC Id=\"DPEC") + cnpj + QStringLiteral("\"><ideDec><cUF>") +
         conv::Texto(*queTSIEmp, "CODIBGE") + QStringLiteral("</cUF><tpAmb>") + conv::Texto(*queTSIEmp, "NFE") +
         QStringLiteral("</tpAmb><verProc>") + VersaoPrograma() + QStringLiteral("</verProc><CNPJ>") + cnpj +
         QStringLiteral("</CNPJ><IE>") + FormataIE(conv::Texto(*queTSIEmp, "INSCESTAD"), QStringLiteral("EMIT")) +
         QStringLiteral("</IE></ideDec>");
}

// Builds the resNFe summary from the current queTGFCAB row, so the caller must have placed it on
// the note. A non-empty chaveDada replaces the note's CHAVENFE, which lets a note without a key be
// checked with a provisional one. An empty key throws only when validaChave is true.
QString TdmNFEFiscal::GeraResNFeDPEC(bool validaChave, const QString& chaveDada) {
  using namespace dpecNFe;
  const db::Query& cab = *queTGFCAB;
  const QString chave = chaveDada.isEmpty() ? conv::Texto(cab, "CHAVENFE") : chaveDada;
  const qint64 nuNota = conv::Inteiro(cab, "NUNOTA");
  if (validaChave && chave.isEmpty())
    throw Exception(QStringLiteral("Nota não possui a Chave da NFE. Número Único: %1").arg(nuNota));
  QString destinatario, uf;
  const qint64 codParc = conv::Inteiro(cab, "CODPARC");
  const qint64 empNegoc = conv::Inteiro(cab, "CODEMPNEGOC");
  // In a movement of type T with no partner but with a CODEMPNEGOC, the recipient is another
  // company, so its CNPJ and UF come from the company data. Any other note takes them from the
  // partner.
  if (conv::Texto(cab, "TIPMOV") == QLatin1String("T") && codParc == 0 && empNegoc != 0) {
    const QVariantMap e = XML().EmpresaXML(empNegoc);
    destinatario = QStringLiteral("<CNPJ>") + conv::Texto(e, "CGC") + QStringLiteral("</CNPJ>");
    uf = conv::Texto(e, "UF");
  } else {
    const QVariantMap p = XML().ParceiroXML(codParc);
    const QString doc = conv::Texto(p, "CGC_CPF");
    // The country is tested before the person type: a foreign partner gets an empty CNPJ element
    // whatever document is registered. Among the others, TIPPESSOA "F" gives a CPF and any other
    // value a CNPJ.
    if (XML().PaisEstrangeiro(conv::Inteiro(p, "CODPAIS")))
      destinatario = QStringLiteral("<CNPJ></CNPJ>");
    else if (conv::Texto(p, "TIPPESSOA") != QLatin1String("F"))
      destinatario = QStringLiteral("<CNPJ>") + doc + QStringLiteral("</CNPJ>");
    else
      destinatario = QStringLiteral("<CPF>") + doc + QStringLiteral("</CPF>");
    uf = conv::Texto(p, "ESTADO");
  }
  return QStringLiteral("<resNFe><chNFe>") + chave + QStringLiteral("</chNFe>") + destinatario +
         QStringLiteral("<UF>") + uf + QStringLiteral("</UF><vNF>") + Quantia(cab.FieldByName(QStringLiteral("VLRNOTA")).Value()) +
         QStringLiteral("</vNF><vICMS>") + Quantia(cab.FieldByName(QStringLiteral("VLRICMS")).Value()) +
         QStringLiteral("</vICMS><vST>") + Quantia(cab.FieldByName(QStringLiteral("VLRSUBST")).Value()) +
         QStringLiteral("</vST></resNFe>");
}

// Sends one note's summary to the validarDPEC service. Success is told by nuNota being added to
// aprovadas, which happens only on a blank reply. A reply that has text but no "erro" value also
// returns true without adding the note, so EnviaDPEC tests aprovadas and ignores the return value.
bool TdmNFEFiscal::ValidaDPEC(qint64 nuNota, const QString& uf, const QString& resumoDado, QStringList& aprovadas,
                              QStringList& mensagens, QStringList& resposta, const QString& ide, const QString& chave,
                              const QString& opcaoEnvio) {
  // When no summary is given, one is built from the current queTGFCAB row with the key received
  // and without demanding that the note have its own.
  const QString resumo = resumoDado.isEmpty() ? GeraResNFeDPEC(false, chave) : resumoDado;
  const QString pedido = Servidor().MontaPedido(QStringLiteral("validarDPEC"), uf, QString(), opcaoEnvio, false,
                                                Servidor().RaizDocumento(QStringLiteral("envDPEC")) + QLatin1Char('>') +
                                                    ide + resumo + QStringLiteral("</infDPEC></envDPEC>"));
  // The request is measured unsigned, so room for one signature is added before comparing it with
  // the limit.
  if (pedido.size() + Config.TamanhoAssinatura > kTamanhoMaximoNFe)
    throw Exception(QStringLiteral("XML gerado para a Nota %1 está muito grande. O tamanho máximo permitido é de %2 "
                                   "caracteres.")
                        .arg(nuNota)
                        .arg(kTamanhoMaximoNFe));
  resposta = LinhasResposta(Servidor().Ligacao.Executa(pedido, false));
  if (resposta.join(QString()).trimmed().isEmpty()) {
    aprovadas << QString::number(nuNota);
    return true;
  }
  if (!ValorResposta(resposta, QStringLiteral("erro")).isEmpty()) {
    // The caller's list may hold messages from an earlier check, and they must not enter this
    // note's occurrence.
    mensagens.clear();
    FormataErros(resposta, mensagens);
    AdicionaOcorrencia(nuNota, QStringLiteral("Validação básica DPEC: ") + mensagens.join(QStringLiteral("\r\n")).left(4000));
    return false;
  }
  return true;
}

// Runs the batch with no memo and with confirmation allowed. Refusal reasons are not returned to
// the caller, and a service failure carries its details in the exception text.
void TdmNFEFiscal::EnviaDPEC(const QList<qint64>& notas) {
  QStringList lista;
  for (qint64 n : notas) lista << QString::number(n);
  EnviaDPEC(lista, nullptr, false, true);
}

// Works in passes over the notes: validate, number, confirm, build summaries, then send in
// batches. Each pass reads the notes again, because the one before may have changed them. The
// notas list is input and output: it is rewritten after sending and emptied when no note is ready
// to send.
void TdmNFEFiscal::EnviaDPEC(QStringList& notas, QStringList* memo, bool notaUnica, bool confirmar) {
  using namespace dpecNFe;
  if (notas.isEmpty()) return;
  db::Connection& c = dm_.dba;
  // The run ends transactions of its own between its steps.
  if (c.InTransaction()) throw Exception(QStringLiteral("O banco de dados não pode estar em transação."));
  memTGFACT->EmptyTable();
  // With a null memo the note is still left out, but its reason is not written.
  auto recusa = [&](qint64 n, const QString& texto) {
    if (memo) *memo << QStringLiteral("Nota de número único %1. ").arg(n) + texto;
  };
  QList<qint64> candidatas;
  QString ideValidacao;
  for (const QString& texto : notas) {
    // Text that is not a number becomes 0 and goes through the same checks as any other id.
    const qint64 n = texto.trimmed().toLongLong();
    // The rest of the loop reads queTGFCAB as the row of n. The call to UsaNFe is skipped only for
    // a single note on which the query already stands.
    if (!(notaUnica && notas.size() == 1 && conv::Inteiro(*queTGFCAB, "NUNOTA") == n) && !UsaNFe(n)) continue;
    const int serie = ValidaSerieNFe(conv::Texto(*queTGFCAB, "SERIENOTA"), QString());
    // Only a numbered note is refused for its series: 900 and 999 are refused, 899 and 1000 pass,
    // and a note with number 0 passes with any series.
    if (conv::Inteiro(*queTGFCAB, "NUMNOTA") != 0 && serie >= 900 && serie <= 999) {
      recusa(n, QStringLiteral("Série da nota DPEC não pode ser maior ou igual a 900."));
      continue;
    }
    if (!ValidaDevolucao(n, conv::Texto(*queTGFCAB, "TIPMOV"))) continue;
    // A note whose STATUSNOTA is not "L" goes on only if the caller allows confirmation and the
    // silent validation accepts it. The confirmation itself comes later, after numbering.
    if (conv::Texto(*queTGFCAB, "STATUSNOTA") != QLatin1String("L") && (!confirmar || !ValidarSilencioso(n, false)))
      continue;
    // Repeated so that the tests below read the note as it stands after the validations. It is
    // also the first UsaNFe call for a single note that skipped the one above.
    if (!UsaNFe(n)) continue;
    // 'S' is the status written below on registration, so a registered note is not sent twice.
    // 'R', written when the service refuses a note, is not in the list, so that note can be sent
    // again.
    if (conv::Em(conv::Texto(*queTGFCAB, "STATUSNFE"), "DAIEPS")) {
      recusa(n, QStringLiteral("Já está ENVIADA ou AGUARDANDO AUTORIZAÇÃO ou APROVADA ou DENEGADA ou PENDENTE DE "
                               "RETORNO ou ENVIADA DPEC."));
      continue;
    }
    // Emission type 4 is DPEC; the same 4 is passed on when numbering the note and when linking
    // the registered ones.
    if (conv::Inteiro(*queTGFCAB, "TPEMISNFE") != 4) {
      recusa(n, QStringLiteral("\"Emissão NFe\" não está marcada como DPEC."));
      continue;
    }
    if (!ValidaTGFDIN(n)) {
      recusa(n, QStringLiteral("Erro na validação da TGFDIN, veja tela de acompanhamento de Pedido/Nota."));
      continue;
    }
    if (!ValidaRegrasNFe(n)) {
      recusa(n, QStringLiteral("Não atende às regras da NF-e, veja tela de acompanhamento de Pedido/Nota."));
      continue;
    }
    // The note's own key, or a provisional one, for the basic checks.
    QString chave = conv::Texto(*queTGFCAB, "CHAVENFE");
    qint64 numero = conv::Inteiro(*queTGFCAB, "NUMNOTA");
    qint64 cNF = conv::Inteiro(*queTGFCAB, "NUMALEATORIO");
    if (chave.isEmpty() || numero == 0) chave = GeraChaveValidacao(numero, cNF);
    if (chave.isEmpty()) {
      recusa(n, QStringLiteral("Não foi possível criar a ChaveNFE para fazer a validação básica da nota."));
      continue;
    }
    // Config.ValidaXML decides when the service checks run. With 1 both run here, before a number
    // is spent. With 0 both run after numbering and confirmation. With any other value only
    // ValidaNotaSefaz runs, also after numbering.
    if (Config.ValidaXML == 1) {
      const TRoteamento normal = Servidor().RoteamentoServico(true);
      QStringList aprovadas, mensagens, resposta;
      if (!Lotes().ValidaNotaSefaz(n, numero, QString(), aprovadas, mensagens, resposta, chave, normal.opcaoEnvio,
                                   normal.uf, 1, cNF))
        continue;
      // Built once, from the company row current at the first note to get here, and reused for the
      // notes that follow.
      if (ideValidacao.isEmpty()) ideValidacao = GeraIdeDPEC();
      const TRoteamento dpec = RoteamentoDPEC();
      // ValidaNotaSefaz reports through this same list, so without clearing it the test below
      // could pass on the earlier approval.
      aprovadas.clear();
      ValidaDPEC(n, dpec.uf, QString(), aprovadas, mensagens, resposta, ideValidacao, chave, dpec.opcaoEnvio);
      if (!aprovadas.contains(QString::number(n))) continue;
    }
    candidatas << n;
  }
  GravaOcorrencias(memo, true);
  memTGFACT->EmptyTable();

  // Numbering, each note alone: a failure leaves it out with the reason.
  auto ocorrencia = [&](qint64 n, const QString& texto) {
    const TDateTime agora = Relogio();
    // The whole part of the date-time is the day and the fraction is the time: 45000.75 is day
    // 45000 at 18:00. InsereOcorrencia takes no arguments, so this shared member must be filled
    // just before the call.
    ParametrosOcorrencia = TOcorrencia{n, 0, std::floor(agora), HoraToInt(agora), dm_.CodUsuLogado, texto};
    InsereOcorrencia();
  };
  QList<qint64> aConfirmar;
  for (qint64 n : candidatas) {
    try {
      // The transaction lives inside the try block, so it is already destroyed when the handler
      // records the occurrence. One failed note therefore does not stop the others.
      db::Transaction t(c);
      if (CarregaNota(n)) {
        if (conv::Inteiro(*queTGFCAB, "NUMNOTA") == 0) NumeraNotaNFe(n, 4);
        // The note is loaded again to see the number just given. Only a note that now has a number
        // and is not yet "L" goes to confirmation.
        if (CarregaNota(n) && conv::Inteiro(*queTGFCAB, "NUMNOTA") != 0 &&
            conv::Texto(*queTGFCAB, "STATUSNOTA") != QLatin1String("L"))
          aConfirmar << n;
      }
      t.Commit();
    } catch (const std::exception& e) {
      ocorrencia(n, QStringLiteral("Envio DPEC. Erro ao numerar a nota. Motivo: ") + QString::fromUtf8(e.what()));
    }
  }

  // Confirmation of the numbered notes not yet confirmed, each alone: the
  // run commits, the note engine does not.
  if (confirmar && !aConfirmar.isEmpty()) {
    TdmNumeracaoMotor& motor = DmNumeracao();
    // FazCommit belongs to the shared numbering engine, so its value is kept here and put back
    // after each note, on success and on failure alike. Leaving it false would change the engine
    // for later users.
    const bool fazCommit = motor.FazCommit;
    for (qint64 n : aConfirmar) {
      motor.FazCommit = false;
      try {
        db::Transaction t(c);
        // The NF-e number and key just given are kept.
        motor.ConfirmaNotaOpcoes(n, false, true, true, false);
        t.Commit();
      } catch (const std::exception& e) {
        motor.FazCommit = fazCommit;
        ocorrencia(n, QStringLiteral("Envio DPEC. Erro ao confirmar a nota. Motivo: ") + QString::fromUtf8(e.what()));
        continue;
      }
      motor.FazCommit = fazCommit;
    }
  }

  // The summaries of the numbered, confirmed and keyed notes.
  QString ide;
  QList<QPair<qint64, QString>> pendentes;  // note and its summary
  // Finds the note again from the chNFe that the service returns when it refuses one.
  QHash<QString, qint64> porChave;
  int codEmp = 0;
  for (qint64 n : candidatas) {
    // Failed notes were never taken out of candidatas. A note whose numbering or confirmation
    // failed is dropped here, because its row still lacks a number, the "L" status or a key.
    if (!UsaNFe(n) || conv::Inteiro(*queTGFCAB, "NUMNOTA") == 0 ||
        conv::Texto(*queTGFCAB, "STATUSNOTA") != QLatin1String("L") || conv::Texto(*queTGFCAB, "CHAVENFE").isEmpty())
      continue;
    const QString chave = conv::Texto(*queTGFCAB, "CHAVENFE");
    QStringList aprovadas, mensagens, resposta;
    if (Config.ValidaXML != 1) {
      const TRoteamento normal = Servidor().RoteamentoServico(true);
      Lotes().ValidaNotaSefaz(n, conv::Inteiro(*queTGFCAB, "NUMNOTA"), QString(), aprovadas, mensagens, resposta, chave,
                              normal.opcaoEnvio, normal.uf, static_cast<int>(conv::Inteiro(*queTGFCAB, "TPEMISNFE")),
                              conv::Inteiro(*queTGFCAB, "NUMALEATORIO"));
      // UsaNFe runs again so that the header and summary below are built from the row of n after
      // the validation.
      if (!aprovadas.contains(QString::number(n)) || !UsaNFe(n)) continue;
    }
    // One header and one company code, taken from the first note that gets here, serve all the
    // batches sent below.
    if (ide.isEmpty()) {
      ide = GeraIdeDPEC();
      codEmp = static_cast<int>(conv::Inteiro(*queTGFCAB, "CODEMP"));
    }
    // Here the summary must carry the note's own key, since this is the text that will be
    // registered and not just checked.
    const QString resumo = GeraResNFeDPEC(true, QString());
    if (Config.ValidaXML == 0) {
      const TRoteamento dpec = RoteamentoDPEC();
      aprovadas.clear();
      ValidaDPEC(n, dpec.uf, resumo, aprovadas, mensagens, resposta, ide, chave, dpec.opcaoEnvio);
      if (!aprovadas.contains(QString::number(n))) continue;
    }
    pendentes.append({n, resumo});
    porChave.insert(conv::Texto(*queTGFCAB, "CHAVENFE"), n);
  }
  GravaOcorrencias(memo, true);
  if (pendentes.isEmpty()) {
    notas.clear();
    return;
  }

  const TRoteamento rota = RoteamentoDPEC();
  QList<qint64> registradas;
  int proxima = 0;
  while (proxima < pendentes.size()) {
    // A request is the service name, ':', parameters separated by ';', then '@' and the XML. The
    // opcaoEnvio parameter is present only when the routing gives one.
    QString pedido = QStringLiteral("sceRecepcaoDPEC:uf=") + rota.uf + QStringLiteral(";cnpj=") +
                     conv::Texto(*queTSIEmp, "CGC") + QStringLiteral(";tipoAmbiente=") + conv::Texto(*queTSIEmp, "NFE");
    if (!rota.opcaoEnvio.isEmpty()) pedido += QStringLiteral(";opcaoEnvio=") + rota.opcaoEnvio;
    pedido +=
        QLatin1Char('@') + kDeclaracao + Servidor().RaizDocumento(QStringLiteral("envDPEC")) + QLatin1Char('>') + ide;
    QList<qint64> lote;
    // Fills one batch. The index proxima is shared with the outer loop, so the next batch starts
    // where this one stopped.
    while (proxima < pendentes.size()) {
      const QString& resumo = pendentes.at(proxima).second;
      // Reserves a signature for each note already in the batch and for the one being tried, plus
      // the 22 characters of kFim: with two notes inside, the third is tried with three
      // signatures. The first note skips the test, so each batch takes at least one and the outer
      // loop always advances.
      if (!lote.isEmpty() &&
          pedido.size() + resumo.size() + (lote.size() + 1) * Config.TamanhoAssinatura + 22 > kTamanhoMaximoNFe)
        break;
      pedido += resumo;
      lote << pendentes.at(proxima).first;
      ++proxima;
      // Tested after adding, so a limit of 3 closes the batch right after its third note.
      if (lote.size() >= MaximoNotasLote) break;
    }
    pedido += kFim;
    const QStringList resposta = Servidor().ChamaServico(QStringLiteral("sceRecepcaoDPEC"), pedido, false);
    auto v = [&](const char* k) {
      return ValorResposta(resposta, QStringLiteral("retDPEC.infDPECReg.") + QString::fromLatin1(k));
    };
    const QString nReg = v("nRegDPEC");
    const QDateTime dhReg = DataHoraRecebimento(v("dhRegDPEC"));
    QStringList linhas{QStringLiteral("Resposta do Envio da DPEC"), QString()};
    const bool erro = !ValorResposta(resposta, QStringLiteral("erro")).isEmpty();
    if (erro) {
      FormataErros(resposta, linhas);
    } else {
      linhas << QStringLiteral("Identificação do ambiente ...................: ") + v("tpAmb")
             << QStringLiteral("Versão do aplicativo que processou a consulta: ") + v("verAplic")
             << QStringLiteral("Data e hora de processamento ................: ") + TextoDataHora(dhReg)
             << QStringLiteral("Número do recebimento .......................: ") + nReg
             << QStringLiteral("Código do status da resposta ................: ") + v("cStat")
             << QStringLiteral("Descrição do status da resposta .............: ") + v("xMotivo");
    }
    if (memo) *memo = linhas;
    const QString cStat = v("cStat");
    const QString chaveRecusada = v("chNFe");
    // Opened only once the reply has arrived, so no transaction stays open while the service is
    // being called.
    db::Transaction t(c);
    if (!erro && cStat == QLatin1String("124")) {
      // Status 124 registers the whole batch, so each of its notes gets the same registration
      // number and date. DHREGDPEC becomes NULL when the date in the reply is not valid.
      for (qint64 n : lote)
        c.ExecSQL(QStringLiteral("UPDATE TGFCAB SET NULOTENFE = NULL, STATUSNFE = 'S', NUMREGDPEC = :NREG, DHREGDPEC = "
                                 ":DHREG WHERE NUNOTA = :NUNOTA"),
                  {{QStringLiteral("NREG"), conv::Txt(nReg)},
                   {QStringLiteral("DHREG"), {dhReg.isValid() ? QVariant(dhReg) : QVariant(), db::FieldType::DateTime}},
                   {QStringLiteral("NUNOTA"), conv::Int(n)}});
      // Committed before the linking and the follow-up processes, so an error in those cannot undo
      // a registration the service has already accepted.
      t.Commit();
      registradas = lote;
      VinculaNotasContingencia(codEmp, lote, 4);
      memTGFACT->EmptyTable();
      for (qint64 n : lote) {
        // Each note is loaded again after the update, and the follow-up processes run only if it
        // still has a number, the "L" status and a key.
        if (!UsaNFe(n) || conv::Inteiro(*queTGFCAB, "NUMNOTA") == 0 ||
            conv::Texto(*queTGFCAB, "STATUSNOTA") != QLatin1String("L") || conv::Texto(*queTGFCAB, "CHAVENFE").isEmpty())
          continue;
        ProcessosAposAprovacao(n);
      }
      GravaOcorrencias(memo, false);
      MostraErrosProcessos();
    } else if (!erro && ClasseStatus(cStat) == 12 && porChave.contains(chaveRecusada) &&
               lote.contains(porChave.value(chaveRecusada))) {
      // Reached only when the refused key belongs to a note of this very batch; porChave covers
      // all the batches, hence the extra test on lote. The note named gets 'R', and the loop goes
      // on without throwing.
      const qint64 n = porChave.value(chaveRecusada);
      c.ExecSQL(QStringLiteral("UPDATE TGFCAB SET STATUSNFE = 'R' WHERE NUNOTA = :NUNOTA"), conv::Nota(n));
      ocorrencia(n, linhas.join(QStringLiteral("\r\n")));
      t.Commit();
    } else {
      // Any other reply ends the run. Batches committed earlier stay registered, since each has
      // its own transaction.
      t.Rollback();
      const QString texto = QStringLiteral("Erro(s) no serviço de Envio da DPEC.");
      // The memo already holds the reply lines, so the exception stays short. Without a memo they
      // travel in the exception text.
      if (memo) throw Exception(texto);
      throw Exception(texto + QStringLiteral("\n\r\n\r") + linhas.join(QStringLiteral("\n\r")));
    }
  }
  notas.clear();
  for (qint64 n : registradas) notas << QString::number(n);
}

// Asks the service about one note's registration and writes nothing to the note. The memo receives
// a readable text and resposta the reply as received. When the note is refused before the request,
// resposta stays empty, which is the only sign of it if memo is null.
void TdmNFEFiscal::ConsultaDPEC(qint64 nuNota, QStringList* memo, QString& resposta) {
  resposta.clear();
  const QString titulo = QStringLiteral("Serviço de \"Consulta da DPEC\" não pode ser usado por essa nota.");
  auto recusa = [&](const QString& motivo) {
    if (!memo) return;
    *memo = QStringList{titulo};
    if (!motivo.isEmpty()) *memo << motivo;
  };
  if (!UsaNFe(nuNota)) return recusa(QString());
  const QString chave = conv::Texto(*queTGFCAB, "CHAVENFE");
  const QString nReg = conv::Texto(*queTGFCAB, "NUMREGDPEC");
  // Either identifier is enough for the query, so the note is refused only when both are missing.
  if (chave.isEmpty() && nReg.isEmpty())
    return recusa(QStringLiteral("Nota deve possuir a Chave da NFE ou o número do registro da DPEC."));
  if (conv::Inteiro(*queTGFCAB, "TPEMISNFE") != 4) return recusa(QStringLiteral("\"Emissão NFe\" não está como DPEC."));
  const int serie = ValidaSerieNFe(conv::Texto(*queTGFCAB, "SERIENOTA"), QString());
  if (serie >= 900 && serie <= 999) return recusa(QStringLiteral("Série da nota não pode ser maior ou igual a 900."));
  const QString tpAmb = conv::Texto(*queTSIEmp, "NFE");
  QString pedido = QStringLiteral("sceConsultaDPEC:uf=DPEC;cnpj=") + conv::Texto(*queTSIEmp, "CGC") +
                   QStringLiteral(";tipoAmbiente=") + tpAmb;
  if (versaoNFe_ > 400) pedido += QStringLiteral(";opcaoEnvio=4");
  // Only one identifier is sent: the registration number when the note has it, otherwise the
  // access key.
  pedido += QLatin1Char('@') + dpecNFe::kDeclaracao + Servidor().RaizDocumento(QStringLiteral("consDPEC")) +
            QStringLiteral("><tpAmb>") + tpAmb + QStringLiteral("</tpAmb><verAplic>") + VersaoPrograma() +
            QStringLiteral("</verAplic>") +
            (nReg.isEmpty() ? QStringLiteral("<chNFe>") + chave + QStringLiteral("</chNFe>")
                            : QStringLiteral("<nRegDPEC>") + nReg + QStringLiteral("</nRegDPEC>")) +
            QStringLiteral("</consDPEC>\r\n");
  if (pedido.size() > kTamanhoMaximoNFe)
    throw Exception(QStringLiteral("XML gerado para a NFE está muito grande. O tamanho máximo permitido é de %1 "
                                   "caracteres.")
                        .arg(kTamanhoMaximoNFe));
  const QStringList l = LinhasResposta(Servidor().Ligacao.Executa(pedido, true));
  // An empty reply is a failure here, unlike in ValidaDPEC, where a blank one means the note
  // passed.
  if (l.isEmpty())
    throw Exception(QStringLiteral("Servidor de Nota Fiscal Eletrônica não respondeu. \"sceConsultaDPEC\""));
  auto v = [&](const QString& k) { return ValorResposta(l, QStringLiteral("retConsDPEC.") + k); };
  QStringList linhas{QStringLiteral("Resposta da Consulta da DPEC"), QString()};
  if (!ValorResposta(l, QStringLiteral("erro")).isEmpty()) {
    FormataErros(l, linhas);
  } else {
    linhas << QStringLiteral("Identificação do ambiente ...................: ") + v(QStringLiteral("tpAmb"))
           << QStringLiteral("Versão do aplicativo que processou a consulta: ") + v(QStringLiteral("verAplic"))
           << QStringLiteral("Código do status da resposta ................: ") + v(QStringLiteral("cStat"))
           << QStringLiteral("Descrição do status da resposta .............: ") + v(QStringLiteral("xMotivo"));
    // Only status 125 adds the registration details; any other status shows just the general lines
    // above.
    if (v(QStringLiteral("cStat")) == QLatin1String("125")) {
      const QString dh = v(QStringLiteral("retDPEC.infDPECReg.dhRegDPEC"));
      // Turns "2010-05-07T14:30:00" into "07/05/2010 14:30:00": day from position 8, month from 5,
      // year from the first 4, and the rest with 'T' replaced by a space. Text shorter than 10
      // characters is shown unchanged.
      const QString dia = dh.size() >= 10 ? dh.mid(8, 2) + QLatin1Char('/') + dh.mid(5, 2) + QLatin1Char('/') +
                                                dh.left(4) + dh.mid(10).replace(QLatin1Char('T'), QLatin1Char(' '))
                                          : dh;
      // The key shown is the note's own and not one read from the reply, so it is blank for a note
      // that has only the registration number.
      linhas << QStringLiteral("Chave de acesso .............................: ") + chave
             << QStringLiteral("Número do protocolo .........................: ") +
                    v(QStringLiteral("retDPEC.infDPECReg.nRegDPEC"))
             << QStringLiteral("Data e hora de recebimento ..................: ") + dia
             << QStringLiteral("Código do status da resposta ................: ") +
                    v(QStringLiteral("retDPEC.infDPECReg.cStat"))
             << QStringLiteral("Descrição do status da resposta .............: ") +
                    v(QStringLiteral("retDPEC.infDPECReg.xMotivo"));
    }
  }
  if (memo) *memo = linhas;
  // Filled for error replies too, so the caller gets the service's text whatever the outcome.
  resposta = l.join(QStringLiteral("\r\n"));
}
