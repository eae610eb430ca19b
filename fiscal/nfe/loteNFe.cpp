// Sending notes to the tax authority in batches: the checks of each note,
// the basic validation, the confirmation and numbering, the XML of each
// note signed by the NF-e server, the batches (at most MAXNOTASLOTENFE
// notes and 500,000 characters) and the reply of each; the sending per
// company; the XML of a note written for checking.
#include <QDir>
#include <QFile>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "commercial/notes/dmNumeracao.h"
#include "fiscal/nfe/dmNFEFiscal.h"
#include "fiscal/nfe/servidorNFe.h"
#include "fiscal/nfe/loteNFe.h"
#include "fiscal/nfe/xml/escritorXML.h"
#include "fiscal/nfe/transacaoNFe.h"
#include "platform/Exception.h"
#include "platform/db/Dialect.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace loteNFe {

const QString kQuebra = QStringLiteral("\n\r");

// A switch set for the time of a block.
struct Liga {
  bool& b;
  bool antes;
  Liga(bool& v, bool valor) : b(v), antes(v) { b = valor; }
  // Puts the former value back when the block is left, also by an exception, so a failed note
  // can't leave the switch changed for later work.
  ~Liga() { b = antes; }
};

// Series 900 to 999, both ends included. The checks use it to keep these series out of mode 1 and
// the other series out of mode 3.
bool SerieSCAN(int serie) { return serie >= 900 && serie <= 999; }

}  // namespace loteNFe
}  // namespace

TLotesNFe::TLotesNFe(TdmNFEFiscal& nfe) : nfe_(nfe), dm_(DmTSI()) {}

// ---- the run --------------------------------------------------------------------------------------

void TLotesNFe::EnviaLoteNFe(QStringList& notas, QStringList* memo, QString& resultado, bool notaUnica, bool confirmar,
                             qint64 loteReservado) {
  using namespace loteNFe;
  Q_UNUSED(notaUnica);
  resultado.clear();
  if (notas.isEmpty()) return;
  db::Connection& c = dm_.dba;
  // Drops the shared connection however the run ends, whether by one of the early returns, by an
  // exception or at the end.
  struct Fecha {
    TLigacaoServidorNFe& l;
    ~Fecha() { l.DesconectaServidor(); }
  } fecha{nfe_.Servidor().Ligacao};

  // 1. The sending mode.
  const int modo = nfe_.TipoEnvioLote(notas);
  // Modes 4 and 999 hand the whole list to other processes and return, leaving the caller's list
  // as it was. Only modes 1 and 3 go on to the batches.
  if (modo == 4) {
    if (c.InTransaction())
      throw Exception(QStringLiteral("\"Envio de Lote de NFe\".") + kQuebra +
                      QStringLiteral("Contingência configurada para DPEC não pode ser usada nesse processo.") + kQuebra +
                      QStringLiteral("Motivo: o banco está em transação. Entre em contato com a Tovrela."));
    QList<qint64> lista;
    for (const QString& n : notas) lista << n.trimmed().toLongLong();
    nfe_.MarcaDPEC(lista);
    nfe_.EnviaDPEC(lista);
    return;
  }
  if (modo == 999) {
    nfe_.ConfirmaDanfeSeguranca(notas, memo);
    return;
  }
  if (modo != 1 && modo != 3)
    throw Exception(QStringLiteral("\"Envio de Lote de NFe\".") + kQuebra +
                    QStringLiteral("Não foi possível resolver o tipo de envio. Verifique as configurações nas "
                                   "preferências da empresa."));

  // 2. The checks, note by note.
  nfe_.memTGFACT->EmptyTable();
  QStringList candidatas, aConfirmar;
  // The batch number each note had when it was checked. Step 7 compares it with the row again, to
  // notice a note that another run took in between.
  QHash<qint64, qint64> loteLido;
  // The first note accepted by UsaNFe sets the company of the run; notes of another company are
  // skipped without a message. EnviaNotasEmLote therefore groups the notes by company before
  // calling.
  int codEmpLote = -1;
  TServidorNFe::TRoteamento rota;
  bool rotaFeita = false;
  TdmNumeracaoMotor& motor = DmNumeracao();
  for (const QString& texto : notas) {
    const qint64 nuNota = texto.trimmed().toLongLong();
    const QString prefixo = QStringLiteral("Nota de número único %1. ").arg(nuNota);
    auto recusa = [&](const QString& t) {
      if (memo) *memo << prefixo + t;
    };
    if (!nfe_.UsaNFe(nuNota)) continue;
    const int codEmp = static_cast<int>(conv::Inteiro(*nfe_.queTGFCAB, "CODEMP"));
    if (codEmpLote < 0) codEmpLote = codEmp;
    if (codEmp != codEmpLote) continue;
    const bool scan = SerieSCAN(nfe_.ValidaSerieNFe(conv::Texto(*nfe_.queTGFCAB, "SERIENOTA"), QString()));
    // A note still without a number passes whatever its series, since the numbering of step 5
    // receives the mode and comes later.
    if (conv::Inteiro(*nfe_.queTGFCAB, "NUMNOTA") != 0 && ((modo == 1 && scan) || (modo == 3 && !scan))) continue;
    // State "I" is what step 7 writes before a request goes out, so an earlier run may have
    // stopped between sending and reading the reply. The note's situation is asked for first, and
    // it goes on only when that call answers false and the note can be read again.
    if (conv::Texto(*nfe_.queTGFCAB, "STATUSNFE") == QLatin1String("I") &&
        !conv::Texto(*nfe_.queTGFCAB, "CHAVENFE").isEmpty()) {
      if (nfe_.ConsultaSituacaoNFe(nuNota, memo, true)) continue;
      if (!nfe_.UsaNFe(nuNota)) continue;
    }
    // A reference to the query and not a copy of the row: after each later UsaNFe the reads
    // through it give the fresh values.
    const db::Query& cab = *nfe_.queTGFCAB;
    if (!nfe_.ValidaDevolucao(nuNota, conv::Texto(cab, "TIPMOV"))) continue;
    // Taken once and kept through the reloads below. It decides whether the taxes are recalculated
    // and whether step 4 has to confirm the note.
    const bool confirmada = conv::Texto(cab, "STATUSNOTA") == QLatin1String("L");
    if (!confirmada && confirmar) {
      if (!nfe_.ValidarSilencioso(nuNota, false)) continue;
      if (!nfe_.UsaNFe(nuNota)) continue;
    }
    const QString status = conv::Texto(cab, "STATUSNFE");
    const int tpEmis = static_cast<int>(conv::Inteiro(cab, "TPEMISNFE"));
    // The same four states are excluded by the UPDATE of step 7; a change here must be made there
    // too. The test for empty lets a note that was never sent through, whatever Em answers for an
    // empty text.
    if (conv::Em(status, "D,A,E,P") && !status.isEmpty()) {
      recusa(QStringLiteral("Já está AGUARDANDO AUTORIZAÇÃO ou APROVADA ou DENEGADA ou PENDENTE DE RETORNO."));
      continue;
    }
    if (tpEmis == 2 && !confirmada) {
      recusa(QStringLiteral("É um Danfe de Segurança e a nota não está confirmada."));
      continue;
    }
    if (tpEmis == 4 && conv::Texto(cab, "NUMREGDPEC").isEmpty()) {
      recusa(QStringLiteral("Não possui o número do registro da DPEC."));
      continue;
    }
    if (tpEmis == 2 && modo != 1) {
      recusa(QStringLiteral("Danfe de Segurança só pode ser enviada se o serviço ativo for SEFAZ."));
      continue;
    }
    if (tpEmis == 4 && modo != 1) {
      recusa(QStringLiteral("DPEC só pode ser enviada se o serviço ativo for SEFAZ."));
      continue;
    }
    // Only an unconfirmed note has its taxes recalculated. The results are committed and the note
    // is read again before the checks that follow, so that these judge the new amounts.
    if (!confirmada) {
      db::Transaction t(c);
      motor.CalculaPIS(nuNota);
      motor.CalculaCOFINS(nuNota);
      motor.CalculaCSLL(nuNota);
      motor.CalculaImpostosAcessorios(nuNota, true, true, true, true, true);
      t.Commit();
      nfe_.UsaNFe(nuNota);
    }
    if (!nfe_.ValidaTGFDIN(nuNota)) {
      recusa(QStringLiteral("Erro na validação da TGFDIN, veja tela de acompanhamento de Pedido/Nota."));
      continue;
    }
    if (!nfe_.ValidaRegrasNFe(nuNota)) {
      recusa(QStringLiteral("Não atende às regras da NF-e, veja tela de acompanhamento de Pedido/Nota."));
      continue;
    }
    QString mensagem;
    // The problem comes back as text in mensagem, where empty means passed. It is recorded as an
    // occurrence, cut to 4000 characters, instead of through recusa.
    motor.ValidaTotalFinanceiro(nuNota, QStringLiteral("Validação do lote de NF-e"), false, mensagem);
    if (!mensagem.isEmpty()) {
      nfe_.AdicionaOcorrencia(nuNota, mensagem.left(4000));
      continue;
    }
    QString chave = conv::Texto(cab, "CHAVENFE");
    qint64 numero = conv::Inteiro(cab, "NUMNOTA");
    qint64 cNF = conv::Inteiro(cab, "NUMALEATORIO");
    // A note without an emission type is validated as type 1.
    int tpValidacao = tpEmis == 0 ? 1 : tpEmis;
    if (!chave.isEmpty() && numero != 0) {
      // A note that already has key and number keeps them, so under this layout the old key must
      // still fit. Both tests run before the note is dropped, so one pass reports both problems.
      if (nfe_.Leiaute2()) {
        const QString depois = QStringLiteral("É provável que a \"Chave NF-e\" foi gerada em versões anteriores e deve "
                                              "ser gerada novamente.");
        bool fora = false;
        if (QString::number(cNF).size() > 8) {
          nfe_.AdicionaOcorrencia(nuNota,
                                  QStringLiteral("Versão \"2.00\" da NF-e não aceita \"Número aleatório\" maior que "
                                                 "8 dígitos.\r") +
                                      depois);
          fora = true;
        }
        // Index 34 is position 35 of the key: with tpEmis 1 the character there must be "1".
        if (chave.mid(34, 1) != QString::number(tpEmis)) {
          nfe_.AdicionaOcorrencia(nuNota, QStringLiteral("Versão \"2.00\" da NF-e exige que \"Emissão NF-e\" esteja na "
                                                         "posição 35 da \"Chave NF-e\".\r") +
                                              depois);
          fora = true;
        }
        if (fora) continue;
      }
    } else {
      // Without a number or key, the note is validated under a key made for the check, as type 1.
      // The numbering of step 5 is still to come, so this key is not the one the batch uses; step
      // 6 reads CHAVENFE again.
      chave = nfe_.GeraChaveValidacao(numero, cNF);
      tpValidacao = 1;
    }
    if (chave.isEmpty()) {
      recusa(QStringLiteral("Não foi possível criar a ChaveNFE para fazer a validação básica da nota."));
      continue;
    }
    // The route is asked for once, by the first note that gets this far, and serves the later
    // notes and the batches as well.
    if (!rotaFeita) {
      rota = nfe_.Servidor().RoteamentoServico(!scan);
      rotaFeita = true;
    }
    bool candidata = true;
    // ValidaXML chooses when the basic validation runs: 1 validates here, before confirmation and
    // numbering, and 0 validates in step 6 on the final XML. With other values neither place
    // validates.
    if (nfe_.Config.ValidaXML == 1) {
      QStringList aprovadas, mensagens, resposta;
      // Compared after the call: if the count has not grown, the validation logged no reason of
      // its own and a general one is added.
      const int antes = nfe_.memTGFACT->RecordCount();
      ValidaNotaSefaz(nuNota, numero, QString(), aprovadas, mensagens, resposta, chave, rota.opcaoEnvio, rota.uf,
                      tpValidacao, cNF);
      // Approval is read from the list and not from the return value, because ValidaNotaSefaz also
      // answers true for a reply that neither approves nor reports an error.
      candidata = aprovadas.contains(QString::number(nuNota));
      if (!candidata) {
        // A note kept out is always told: an occurrence and a memo line.
        if (nfe_.memTGFACT->RecordCount() == antes)
          nfe_.AdicionaOcorrencia(nuNota, QStringLiteral("Validação básica Sefaz: a nota não foi aprovada na validação "
                                                         "e não será enviada."));
        recusa(QStringLiteral("Não passou na validação básica da Sefaz e não será enviada."));
      }
    }
    if (!candidata) continue;
    candidatas << QString::number(nuNota);
    loteLido.insert(nuNota, conv::Inteiro(cab, "NULOTENFE"));
    if (!confirmada) aConfirmar << QString::number(nuNota);
  }

  // 3. The refusals logged.
  TTransacaoNFe tr(c);
  if (nfe_.memTGFACT->RecordCount() > 0) {
    nfe_.GravaOcorrencias(memo, true);
    nfe_.memTGFACT->EmptyTable();
    tr.Renova();
  }

  // 4. Confirmation, with the numbering left to this run.
  if (confirmar && !aConfirmar.isEmpty()) {
    // While the switch is off the confirmation engine is told not to commit by itself; the phase
    // is ended once, after the whole list.
    Liga semCommit(motor.FazCommit, false);
    for (const QString& n : aConfirmar) motor.ConfirmaNotaOpcoes(n.toLongLong(), false, false, true, false);
    tr.Renova();
  }

  // 5. Numbering and keys.
  QList<qint64> numeradas;
  for (const QString& n : candidatas) {
    const qint64 nuNota = n.toLongLong();
    // A note that can't be loaded drops out here and is missing from the list handed back to the
    // caller.
    if (!nfe_.CarregaNota(nuNota)) continue;
    nfe_.NumeraNotaNFe(nuNota, modo);
    numeradas << nuNota;
  }
  tr.Renova();
  // The caller's list is replaced by the notes that were numbered. It does not tell which were
  // sent: a note can still be refused in steps 6 and 7.
  notas.clear();
  for (qint64 n : numeradas) notas << QString::number(n);

  // 6. The XML of each note.
  QList<qint64> pendentes;
  QStringList xmls, chaves, vlrLiqNotas;
  {
    // The flag holds for all the XML of this step and goes back to its former value at the end of
    // the block, before any batch is assembled.
    Liga lote(nfe_.XML().GerandoLote, true);
    for (qint64 nuNota : numeradas) {
      if (!nfe_.UsaNFe(nuNota)) continue;
      const db::Query& cab = *nfe_.queTGFCAB;
      const QString chave = conv::Texto(cab, "CHAVENFE");
      if (conv::Inteiro(cab, "NUMNOTA") == 0 || chave.isEmpty()) continue;
      QString mensagem;
      // The total was already checked in step 2; it is checked again now that the note has been
      // through confirmation and numbering.
      motor.ValidaTotalFinanceiro(nuNota, QStringLiteral("Geração do XML da nota NF-e"), false, mensagem);
      if (!mensagem.isEmpty()) {
        nfe_.AdicionaOcorrencia(nuNota, mensagem.left(4000));
        continue;
      }
      if (!rotaFeita) {
        rota = nfe_.Servidor().RoteamentoServico(modo != 3);
        rotaFeita = true;
      }
      // Has to come before the XML is built, so that a note sent in mode 3 is generated with the
      // contingency already open.
      if (modo == 3) nfe_.AbreContingenciaAutomatica(codEmpLote);
      QString xml;
      try {
        nfe_.XML().GeraXMLNFe(true, QString(), xml);
      } catch (const std::exception& e) {
        // A note whose document cannot be built stays out of the batch with
        // the reason; the others go on.
        nfe_.AdicionaOcorrencia(nuNota, QStringLiteral("Gerar XML: ") + QString::fromUtf8(e.what()).left(4000));
        if (memo) *memo << QStringLiteral("Nota de número único %1. ").arg(nuNota) + QString::fromUtf8(e.what());
        continue;
      }
      // The counterpart of the check in step 2: here the document validated is the one that will
      // be signed. The note needs both a true answer and its number among the approved ones.
      if (nfe_.Config.ValidaXML == 0) {
        QStringList aprovadas, mensagens, resposta;
        const int antes = nfe_.memTGFACT->RecordCount();
        if (!ValidaNotaSefaz(nuNota, conv::Inteiro(cab, "NUMNOTA"), xml, aprovadas, mensagens, resposta, chave,
                             rota.opcaoEnvio, rota.uf, static_cast<int>(conv::Inteiro(cab, "TPEMISNFE")),
                             conv::Inteiro(cab, "NUMALEATORIO")) ||
            !aprovadas.contains(QString::number(nuNota))) {
          if (nfe_.memTGFACT->RecordCount() == antes)
            nfe_.AdicionaOcorrencia(nuNota,
                                    QStringLiteral("Validação básica Sefaz: a nota não foi aprovada na validação "
                                                   "e não será enviada."));
          if (memo)
            *memo << QStringLiteral("Nota de número único %1. ").arg(nuNota) +
                         QStringLiteral("Não passou na validação básica da Sefaz e não será enviada.");
          continue;
        }
      }
      // The four lists run in parallel: the same index gives the note, its net value option, its
      // key and its XML. Whatever adds to one must add to all, or step 7 would sign one note under
      // the key of another.
      pendentes << nuNota;
      vlrLiqNotas << conv::Texto(cab, "VLRLIQITEMNFE");
      chaves << chave;
      xmls << xml;
    }
  }
  tr.Renova();
  if (nfe_.memTGFACT->RecordCount() > 0) {
    nfe_.GravaOcorrencias(memo, true);
    nfe_.memTGFACT->EmptyTable();
    tr.Renova();
  }

  // 7. The batches.
  if (AntesDeMontarLotes && !pendentes.isEmpty()) AntesDeMontarLotes();
  // A number reserved by the caller serves the first batch only. No TGFLNF row is inserted for it
  // here, so the row must already exist for the later UPDATEs to record the receipt. Further
  // batches take a number from the sequence.
  qint64 reservado = loteReservado;
  int proximo = 0;
  // Each pass makes one batch. The index moves on for every note sent or refused and stays only
  // when a note doesn't fit in a batch that already has others, so that note opens the next batch
  // and the loop always advances.
  while (proximo < pendentes.size()) {
    tr.Renova();
    qint64 nuLote = reservado;
    if (reservado != 0) {
      reservado = 0;
    } else {
      try {
        nuLote = c.GetDialect().NextSequenceValue(c, QStringLiteral("SEQ_TGFLNF"));
        c.ExecSQL(QStringLiteral("INSERT INTO TGFLNF (NULOTE) VALUES (:NULOTE)"),
                  {{QStringLiteral("NULOTE"), conv::Int(nuLote)}});
      } catch (const std::exception& e) {
        tr.Desfaz();
        throw Exception(QStringLiteral("Não foi possível criar o lote, talvez outro usuário esteja enviando lote "
                                       "neste momento.") +
                        kQuebra + QString::fromUtf8(e.what()));
      }
      if (nuLote <= 0) throw Exception(QStringLiteral("Não conseguimos um código novo para realizar a inclusão."));
    }
    tr.Renova();
    // Opens the company again because its VLRLIQITEMNFE is read from queTSIEmp just below.
    nfe_.AbreEmpresa(codEmpLote);
    const QString lote = QString::number(nuLote);
    const QString raiz = nfe_.Servidor().RaizDocumento(QStringLiteral("enviNFe")) + QStringLiteral("><idLote>") + lote +
                         QStringLiteral("</idLote>");
    // The size of the request before any note. The 2 taken off here and the 12 added in the test
    // below leave 10, the length of "</enviNFe>". With an empty request of 1000 and a signed note
    // of 400, the test sees 998 + 400 + 12 = 1410, which is 1000 + 400 + 10.
    qint64 tamanho = nfe_.Servidor()
                         .MontaPedido(QStringLiteral("nfeRecepcaoLote"), rota.uf, QStringLiteral(";idLote=") + lote,
                                      rota.opcaoEnvio, true, raiz)
                         .size() -
                     2;
    QString corpo;
    QList<qint64> notasLote;
    QStringList paresLote;
    const QString vlrLiqEmpresa = conv::Texto(*nfe_.queTSIEmp, "VLRLIQITEMNFE");
    while (proximo < pendentes.size()) {
      const qint64 nuNota = pendentes.at(proximo);
      const QString chave = chaves.at(proximo);
      const QString prefixo = QStringLiteral("Nota de número único %1. ").arg(nuNota);
      // Signing comes before the size test because the signature is part of what counts. The call
      // carries the batch number, so a note left for the next batch is signed again from its
      // unsigned XML.
      const QString assinado =
          nfe_.Servidor().AssinaXML(static_cast<int>(nuLote), xmls.at(proximo), QStringLiteral("assinarXml"),
                                    QStringLiteral("NFe") + chave, rota.opcaoEnvio, rota.uf);
      // A reply without the closing signature tag is treated like no reply: the note is refused
      // and the batch goes on with the next one.
      if (assinado.isEmpty() || !assinado.contains(QStringLiteral("</Signature>"))) {
        const QString t = QStringLiteral("O servidor de NF-e não devolveu o XML assinado da nota: ela não foi "
                                         "enviada neste lote.");
        nfe_.AdicionaOcorrencia(nuNota, t);
        if (memo) *memo << prefixo + t;
        ++proximo;
        continue;
      }
      if (tamanho + assinado.size() + 12 > kTamanhoMaximoNFe) {
        if (!notasLote.isEmpty()) break;
        // A note that alone outgrows a request is never sent.
        const QString t = QStringLiteral("XML gerado para a Nota %1 está muito grande. O tamanho máximo permitido é "
                                         "de %2 caracteres.")
                              .arg(nuNota)
                              .arg(kTamanhoMaximoNFe);
        nfe_.AdicionaOcorrencia(nuNota, t);
        if (memo) *memo << prefixo + t;
        ++proximo;
        continue;
      }
      // The note joins the batch only if no other batch took it meanwhile
      // (its batch is still the one read at the checks, its state one that
      // may be sent); the row stays locked until this phase ends.
      const QString vlrLiq =
          TDmTSI::UsaVlrLiqItemNFe(QStringLiteral("55"), vlrLiqEmpresa, vlrLiqNotas.at(proximo)) ? QStringLiteral("S")
                                                                                                : QStringLiteral("N");
      // If the checks read batch 12 and another run has since written 15, the WHERE finds no row,
      // tomadas is 0 and the note is left to that run. COALESCE makes a note without a batch
      // compare as 0.
      const int tomadas = c.ExecSQL(
          QStringLiteral("UPDATE TGFCAB SET NULOTENFE = :NULOTE, STATUSNFE = 'I', VLRLIQITEMNFE = :VLRLIQ "
                         "WHERE NUNOTA = :NUNOTA AND COALESCE(NULOTENFE, 0) = :LIDO "
                         "AND COALESCE(STATUSNFE, ' ') NOT IN ('A', 'D', 'E', 'P')"),
          {{QStringLiteral("NULOTE"), conv::Int(nuLote)},
           {QStringLiteral("VLRLIQ"), conv::Txt(vlrLiq)},
           {QStringLiteral("NUNOTA"), conv::Int(nuNota)},
           {QStringLiteral("LIDO"), conv::Int(loteLido.value(nuNota))}});
      if (tomadas != 1) {
        const QString t = QStringLiteral("A nota foi enviada em outro lote enquanto este era montado.");
        nfe_.AdicionaOcorrencia(nuNota, t);
        if (memo) *memo << prefixo + t;
        ++proximo;
        continue;
      }
      // Stored only after the row was taken, so a run that lost the note doesn't overwrite the XML
      // saved by the one that won it.
      nfe_.GravaXML(nuNota, chave, assinado, QStringLiteral("XML"));
      corpo += assinado;
      tamanho += assinado.size();
      notasLote << nuNota;
      // The "key=note" pairs let the later consultation of the batch go from a key back to the
      // note's number.
      paresLote << chave + QLatin1Char('=') + QString::number(nuNota);
      ++proximo;
      if (notasLote.size() >= nfe_.MaximoNotasLote) break;
    }
    const QString pedido =
        nfe_.Servidor().MontaPedido(QStringLiteral("nfeRecepcaoLote"), rota.uf, QStringLiteral(";idLote=") + lote,
                                    rota.opcaoEnvio, true, raiz + corpo + QStringLiteral("</enviNFe>"));
    // Ends the phase before the network is used: the notes stay marked "I" with their batch even
    // if the sending fails, and their rows are not locked while the server is awaited.
    tr.Renova();
    if (nfe_.memTGFACT->RecordCount() > 0) {
      nfe_.GravaOcorrencias(memo, false);
      nfe_.memTGFACT->EmptyTable();
      tr.Renova();
    }
    // With every note of the pass refused there is nothing to send. The batch number stays used
    // and the outer loop goes on with the notes left, if there are some.
    if (notasLote.isEmpty()) continue;
    const QStringList resposta = LinhasResposta(nfe_.Servidor().Ligacao.Executa(pedido, false));
    // No answer doesn't prove that the batch was not received. The notes keep state "I", so the
    // next run asks for their situation before sending them again.
    if (resposta.isEmpty())
      throw Exception(QStringLiteral("Servidor de Nota Fiscal Eletrônica não respondeu. \"nfeRecepcaoLote\"."));

    // The reply of the batch.
    auto valor = [&](const char* nome) { return ValorResposta(resposta, QString::fromLatin1(nome)); };
    const QString nRec = valor("retEnviNFe.infRec.nRec");
    const QString tMed = valor("retEnviNFe.infRec.tMed");
    // The place of the receipt time in the reply depends on the layout version: up to 400 it is
    // read inside infRec, above that directly under retEnviNFe.
    const QDateTime recebido = TdmNFEFiscal::DataHoraRecebimento(
        nfe_.VersaoNFe() <= 400 ? valor("retEnviNFe.infRec.dhRecbto") : valor("retEnviNFe.dhRecbto"));
    QStringList resumo{QStringLiteral("Resposta do Envio do Lote"), QString()};
    const bool erro = !valor("erro").isEmpty();
    if (erro) {
      FormataErros(resposta, resumo);
      // A failed handshake clears the state, so the next run can send these notes without first
      // asking for their situation. After other errors they stay at "I".
      if (valor("erro.handshake") == QLatin1String("true"))
        for (qint64 n : notasLote)
          c.ExecSQL(QStringLiteral("UPDATE TGFCAB SET NULOTENFE = :NULOTE, STATUSNFE = NULL WHERE NUNOTA = :NUNOTA"),
                    {{QStringLiteral("NULOTE"), conv::Int(nuLote)}, {QStringLiteral("NUNOTA"), conv::Int(n)}});
    } else {
      resumo << QStringLiteral("Identificação do ambiente ...................: ") + valor("retEnviNFe.tpAmb")
             << QStringLiteral("Versão do aplicativo que processou a consulta: ") + valor("retEnviNFe.verAplic")
             << QStringLiteral("Data e hora de processamento ................: ") +
                    TdmNFEFiscal::TextoDataHora(recebido)
             << QStringLiteral("Número do recebimento .......................: ") + nRec
             << QStringLiteral("Código do status da resposta ................: ") + valor("retEnviNFe.cStat")
             << QStringLiteral("Descrição do status da resposta .............: ") + valor("retEnviNFe.xMotivo")
             << QStringLiteral("Código da UF que atendeu a solicitação ......: ") + valor("retEnviNFe.cUF")
             << QStringLiteral("Tempo Médio .......................... ......: ") + tMed;
    }
    ResumoEnvio = resumo;
    if (memo) *memo = resumo;
    tr.Renova();
    const QVariant dhReceb = recebido.isValid() ? QVariant(recebido) : QVariant();
    // Class 4 is code 103 alone; every other code, or none, counts as a failure of the batch, even
    // when the reply has no "erro" line.
    if (erro || ClasseStatus(valor("retEnviNFe.cStat")) != 4) {
      QString observacao = valor("retEnviNFe.cStat") + QLatin1Char('-') + valor("retEnviNFe.xMotivo");
      // With code and reason both empty the join leaves just "-", so the summary is recorded in
      // its place. Either text is cut to 255 characters.
      if (observacao == QLatin1String("-")) observacao = resumo.join(QStringLiteral("\r\n"));
      c.ExecSQL(QStringLiteral("UPDATE TGFLNF SET OBSERVACAO = :OBS, DHRECEB = :DHRECEB WHERE NULOTE = :NULOTE"),
                {{QStringLiteral("OBS"), conv::Txt(observacao.left(255))},
                 {QStringLiteral("DHRECEB"), {dhReceb, db::FieldType::DateTime}},
                 {QStringLiteral("NULOTE"), conv::Int(nuLote)}});
      // Closed before raising, so that the observation just written is kept. The exception also
      // leaves the remaining batches of this call unsent.
      tr.Encerra();
      // With a memo the summary is already there and the message stays short; without one the
      // message itself must carry it.
      if (memo) throw Exception(QStringLiteral("Erro(s) no serviço de Envio do Lote."));
      throw Exception(QStringLiteral("Erro(s) no serviço de Envio do Lote.") + kQuebra + kQuebra +
                      resumo.join(kQuebra));
    }
    c.ExecSQL(QStringLiteral("UPDATE TGFLNF SET NUMRECEB = :NUMRECEB, DHRECEB = :DHRECEB WHERE NULOTE = :NULOTE"),
              {{QStringLiteral("NUMRECEB"), conv::Txt(nRec)},
               {QStringLiteral("DHRECEB"), {dhReceb, db::FieldType::DateTime}},
               {QStringLiteral("NULOTE"), conv::Int(nuLote)}});
    tr.Renova();
    // The notes pass to "E" only once the batch has its receipt number. From then on step 2
    // refuses them as awaiting authorization.
    for (qint64 n : notasLote)
      c.ExecSQL(QStringLiteral("UPDATE TGFCAB SET NULOTENFE = :NULOTE, STATUSNFE = 'E' WHERE NUNOTA = :NUNOTA"),
                {{QStringLiteral("NULOTE"), conv::Int(nuLote)}, {QStringLiteral("NUNOTA"), conv::Int(n)}});
    tr.Renova();
    // A batch accepted in mode 1 closes the company's automatic contingencies; in mode 3 its notes
    // are tied to the contingency instead.
    if (modo == 1)
      nfe_.FechaContingenciasAutomaticas(codEmpLote);
    else
      nfe_.VinculaNotasContingencia(codEmpLote, notasLote, 3);
    tr.Renova();
    // The result is asked for at once only when tr.Propria() holds. Otherwise the notes stay at
    // "E" and the receipt number in TGFLNF is what a later consultation needs.
    if (tr.Propria()) ConsultaRetornoLote(nuLote, nRec, memo, paresLote, tMed);
  }
  tr.Encerra();
}

// ---- the basic validation ------------------------------------------------------------------------

bool TLotesNFe::ValidaNotaSefaz(qint64 nuNota, qint64 numNota, const QString& xmlDado, QStringList& aprovadas,
                                QStringList& mensagens, QStringList& resposta, const QString& chave,
                                const QString& opcaoEnvio, const QString& uf, int tpEmis, qint64 numAleatorio) {
  // Given an XML, validates that text; given none, builds one from the key, type and numbers
  // received, which lets a note be validated before it has its final number.
  QString xml = xmlDado;
  if (xml.isEmpty()) nfe_.XML().GeraXMLNFe(false, chave, xml, tpEmis, numAleatorio, numNota);
  const QString pedido =
      nfe_.Servidor().MontaPedido(QStringLiteral("validarNota"), uf, QStringLiteral(";idLote=1"), opcaoEnvio, false,
                                  nfe_.Servidor().RaizDocumento(QStringLiteral("enviNFe")) +
                                      QStringLiteral("><idLote>1</idLote>") + xml + QStringLiteral("</enviNFe>"));
  // The document validated is not signed yet, so room for the signature is added. With a
  // TamanhoAssinatura of 3000, a request over 497000 characters is refused. This raises to the
  // caller, while errors reported by the server are logged and answered with false.
  if (pedido.size() + nfe_.Config.TamanhoAssinatura > kTamanhoMaximoNFe)
    throw Exception(QStringLiteral("XML gerado para a Nota %1 está muito grande. O tamanho máximo permitido é de %2 "
                                   "caracteres.")
                        .arg(nuNota)
                        .arg(kTamanhoMaximoNFe));
  resposta = LinhasResposta(nfe_.Servidor().Ligacao.Executa(pedido, false));
  // An empty reply is how approval is recognized, and this is the only branch that adds the note
  // to aprovadas.
  if (resposta.join(QString()).trimmed().isEmpty()) {
    aprovadas << QString::number(nuNota);
    return true;
  }
  if (!ValorResposta(resposta, QStringLiteral("erro")).isEmpty()) {
    mensagens.clear();
    FormataErros(resposta, mensagens);
    nfe_.AdicionaOcorrencia(
        nuNota, QStringLiteral("Validação básica Sefaz: ") + mensagens.join(QStringLiteral("\r\n")).left(4000));
    return false;
  }
  // True here means only that no error was reported; the note is not among the approved ones, and
  // callers that need approval must look at the list.
  return true;
}

// ---- sending per company -------------------------------------------------------------------------

std::function<bool(int, int)> TLotesNFe::ProgressoLotesPrograma;

// Splits the notes by company and kind. NF-e go out in batches of at most MaximoNotasLote, while
// the service notes of a company go in a single call after its NF-e. A failure is shown to the
// user and the next batch or company still runs.
void TLotesNFe::EnviaNotasEmLote(const QStringList& notas, QStringList* memo, bool rps, bool danfeSeguranca,
                                 bool confirmar) {
  using namespace loteNFe;
  if (notas.isEmpty()) return;
  db::Connection& c = dm_.dba;
  // Another's half-done work is never committed here.
  if (c.InTransaction()) throw Exception(QStringLiteral("O banco de dados não pode estar em transação."));
  QList<int> empresas;
  QHash<int, QList<qint64>> nfe, nfse;
  QList<qint64> todasNFe;
  for (const QString& texto : notas) {
    const qint64 nuNota = texto.trimmed().toLongLong();
    if (nuNota == 0) continue;
    const bool ehNFe = dm_.NotaEhNFe(nuNota);
    if (!ehNFe && !dm_.NotaEhNFSe(nuNota)) {
      if (memo)
        *memo << QStringLiteral("Nota de número único %1. ").arg(nuNota) +
                     QStringLiteral("Não está configurada para ser NF-e ou NFS-e.");
      continue;
    }
    const int codEmp = static_cast<int>(
        c.SelectValue(QStringLiteral("SELECT CODEMP FROM TGFCAB WHERE NUNOTA = :NUNOTA"), conv::Nota(nuNota))
            .toLongLong());
    // Keeps the companies in the order in which they first appear, which the hashes would not do.
    if (!empresas.contains(codEmp)) empresas << codEmp;
    (ehNFe ? nfe : nfse)[codEmp] << nuNota;
    if (ehNFe) todasNFe << nuNota;
  }
  // Progress counts NF-e only; service notes are sent without moving it.
  const int total = static_cast<int>(todasNFe.size());
  int feitas = 0;
  // The callback of this object goes before the one set for the whole program. When it answers
  // false everything left is abandoned, including service notes not yet sent.
  const auto progresso = ProgressoLotes ? ProgressoLotes : ProgressoLotesPrograma;
  auto aviso = [&](int codEmp, const QString& linha2, const std::exception& e) {
    ui::ShowMessage(QStringLiteral("Empresa: %1.").arg(codEmp) + kQuebra + linha2 + kQuebra +
                    QString::fromUtf8(e.what()) + kQuebra + kQuebra +
                    QStringLiteral("O sistema vai enviar as notas da próxima empresa/lote."));
  };
  for (int codEmp : empresas) {
    nfe_.AbreEmpresa(codEmp);
    QStringList lote;
    const QList<qint64> daEmpresa = nfe.value(codEmp);
    for (int i = 0; i < daEmpresa.size(); ++i) {
      lote << QString::number(daEmpresa.at(i));
      // Closes the batch at the company's last note even if it isn't full: with a maximum of 50, a
      // company with 120 notes gives 50, 50 and 20.
      const bool ultima = daEmpresa.at(i) == todasNFe.last() || i == daEmpresa.size() - 1;
      if (lote.size() < nfe_.MaximoNotasLote && !ultima) continue;
      // Progress and the stop come between batches, never inside one.
      if (progresso && !progresso(feitas, total)) return;
      try {
        if (danfeSeguranca) {
          nfe_.ConfirmaDanfeSeguranca(lote, memo);
        } else {
          QString resultado;
          // A copy, because EnviaLoteNFe replaces its list with the numbered notes, while lote is
          // still needed whole for the count below.
          QStringList enviadas = lote;
          EnviaLoteNFe(enviadas, memo, resultado, false, confirmar);
        }
      } catch (const std::exception& e) {
        aviso(codEmp, QStringLiteral("Problemas no envio das notas fiscais para a SEFAZ."), e);
      }
      // Failed batches count too, so the progress shows notes handled and not notes accepted.
      feitas += static_cast<int>(lote.size());
      lote.clear();
      nfe_.AbreEmpresa(codEmp);
    }
    const QList<qint64> servicos = nfse.value(codEmp);
    if (servicos.isEmpty()) continue;
    try {
      if (rps)
        nfe_.MarcaRPS(servicos);
      else
        nfe_.EnviaLoteNFSe(servicos);
    } catch (const std::exception& e) {
      aviso(codEmp, QStringLiteral("Problemas no envio das notas fiscais de Serviço."), e);
    }
  }
  // The closing call reports the full total and its answer is ignored. A run stopped by the user
  // returns earlier and never gets here.
  if (progresso) progresso(total, total);
}

// ---- the XML for checking ------------------------------------------------------------------------

QString TLotesNFe::GeraArquivoXMLNota(qint64 nuNota) {
  using namespace loteNFe;
  // Works on the row that queTGFCAB holds at the moment: the caller must have loaded the note
  // first, since nuNota is used here only for the file name and the message.
  const db::Query& cab = *nfe_.queTGFCAB;
  // Type 4 counts as DPEC only until it has its register number; after that the note is written
  // like the others.
  const bool dpec = conv::Inteiro(cab, "TPEMISNFE") == 4 && conv::Texto(cab, "NUMREGDPEC").isEmpty();
  const QString arquivo = QDir(nfe_.PastaTrabalho()).filePath(TdmNFE::NomeArquivoXMLNota(nuNota, dpec));
  QString linha;
  if (dpec) {
    // The DPEC document belongs to the contingency records.
    throw Exception(QStringLiteral("O XML de DPEC da nota %1 não pode ser gerado por este módulo.").arg(nuNota));
  }
  QString xml;
  // Builds the document without signing or sending it. It is wrapped as a batch with idLote 0, a
  // number that no real batch has, since step 7 refuses new numbers that aren't positive.
  nfe_.XML().GeraXMLNFe(false, QString(), xml);
  linha = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") +
          nfe_.Servidor().RaizDocumento(QStringLiteral("enviNFe")) + QStringLiteral("><idLote>0</idLote>") + xml +
          QStringLiteral("</enviNFe>\r\n");
  QFile f(arquivo);
  // An earlier file of the same name is overwritten.
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw Exception(QStringLiteral("Não foi possível criar o arquivo \"%1\".").arg(arquivo));
  f.write(linha.toUtf8());
  f.close();
  ui::ShowMessage(QStringLiteral("Término da geração do XML da NFe.") + kQuebra + QStringLiteral("Arquivo: ") +
                  arquivo);
  return arquivo;
}
