// The events of an approved NF-e sent to the tax authority: the correction
// letter (event 110110) in an envEvento batch, its TGFENFE row per attempt
// and the occurrences (TGFAEV) of the attempts that failed or were refused.
#include <QDateTime>
#include <cstdlib>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "fiscal/nfe/dmNFEFiscal.h"
#include "fiscal/nfe/servidorNFe.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace eventosNFe {

// Used twice: as the opening line of the error texts raised for a note, and after "Resposta do "
// as the heading of the result shown to the user. It ends in its own full stop, so nothing is
// added behind it.
const char* const kTitulo = "Envio de Carta de Correção.";

// Decodes the label as UTF-8 because the labels are narrow literals with accented letters; reading
// them as Latin-1 would garble words such as "Código".
QString Rotulo(const char* rotulo, const QString& valor) { return QString::fromUtf8(rotulo) + valor; }

}  // namespace eventosNFe
}  // namespace

// The conditions of use that the event layout requires in xCondUso, word for word and without
// accents. The text goes into the XML without passing through EscapaXML, so it must stay free of
// characters such as & and <. Each piece of the literal ends in a space to keep the words apart
// when joined.
const QString TdmNFEFiscal::CondicaoUsoCarta = QStringLiteral(
    "A Carta de Correcao e disciplinada pelo paragrafo 1o-A do art. 7o do Convenio S/N, de 15 de dezembro de 1970 e "
    "pode ser utilizada para regularizacao de erro ocorrido na emissao de documento fiscal, desde que o erro nao "
    "esteja relacionado com: I - as variaveis que determinam o valor do imposto tais como: base de calculo, "
    "aliquota, diferenca de preco, quantidade, valor da operacao ou da prestacao; II - a correcao de dados "
    "cadastrais que implique mudanca do remetente ou do destinatario; III - a data de emissao ou de saida.");

// The database's time-zone routine, its answer taken as it comes.
QString TdmNFEFiscal::FusoHorarioBanco() {
  // The answer is appended directly after the seconds of dhEvento, so it has to be an offset
  // already in the form an XML date takes.
  return dm_.dba.SelectValue(QStringLiteral("SELECT TVL_GETTIMEZONE() AS TIMEZONE")).toString();
}

// Adds one row per attempt, identified by note, event code and sequence. It opens no transaction
// of its own: called under the caller's, the row is kept or undone with the rest of that work.
// EnviaCartaCorrecao inserts it with PROCESSADO "N" and turns that to "S" once the event is
// registered.
void TdmNFEFiscal::InsereEvento(qint64 nuNota, int codEvento, const QString& texto, const QString& processado,
                                qint64 nuLote, int seqEvento) {
  dm_.dba.ExecSQL(QStringLiteral("INSERT INTO TGFENFE (NUNOTA, CODEVENTO, SEQEVENTO, NULOTE, PROCESSADO, "
                                 "TEXTOCORRECAO) VALUES (:NUNOTA, :CODEVENTO, :SEQEVENTO, :NULOTE, :PROCESSADO, "
                                 ":TEXTOCORRECAO)"),
                  {{QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                   {QStringLiteral("CODEVENTO"), conv::Int(codEvento)},
                   {QStringLiteral("SEQEVENTO"), conv::Int(seqEvento)},
                   {QStringLiteral("NULOTE"), conv::Int(nuLote)},
                   {QStringLiteral("PROCESSADO"), conv::Txt(processado)},
                   {QStringLiteral("TEXTOCORRECAO"), conv::Txt(texto)}});
}

// Carries the same note, event code and sequence as the attempt's TGFENFE row, which is how an
// occurrence is matched to its attempt. The caller supplies the time, since it may be the
// authority's rather than the server's.
void TdmNFEFiscal::InsereOcorrenciaEvento(qint64 nuNota, int codEvento, const QString& texto, TDateTime dhOcor,
                                          int seqEvento) {
  dm_.dba.ExecSQL(QStringLiteral("INSERT INTO TGFAEV (NUNOTA, CODEVENTO, SEQEVENTO, DHOCOR, OCORRENCIA) VALUES "
                                 "(:NUNOTA, :CODEVENTO, :SEQEVENTO, :DHOCOR, :OCORRENCIA)"),
                  {{QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                   {QStringLiteral("CODEVENTO"), conv::Int(codEvento)},
                   {QStringLiteral("SEQEVENTO"), conv::Int(seqEvento)},
                   {QStringLiteral("DHOCOR"), conv::DataHora(dhOcor)},
                   {QStringLiteral("OCORRENCIA"), conv::Txt(texto)}});
}

// Works in three stages: a short transaction claims the numbers, the letter is then signed and
// sent with no transaction open, and a second transaction records the outcome. Returns true only
// when the event itself was registered. A refusal or a failed connection is recorded, shown and
// answered with false, while an unmet precondition or a signing failure throws.
bool TdmNFEFiscal::EnviaCartaCorrecao(qint64 nuNota, const QString& texto) {
  using namespace eventosNFe;
  // No note selected: leaves quietly, without a message.
  if (nuNota == 0) return false;
  const QString p = QString::fromUtf8(kTitulo) + QStringLiteral("\r\nNota de número único %1.\r\n").arg(nuNota);
  db::Connection& c = dm_.dba;
  // The attempt must be committed before the letter leaves. Inside a caller's transaction, a later
  // rollback could erase the number of a letter the authority has already received.
  if (c.InTransaction()) throw Exception(p + QStringLiteral("O banco de dados não pode estar em transação."));
  // This and the checks below run before the first write, so a note refused here uses up no
  // sequence or batch number.
  if (!UsaNFe(nuNota))
    throw Exception(p + QStringLiteral("A nota não existe no banco de dados ou não é uma NF-e."));
  if (conv::Texto(*queTGFCAB, "STATUSNFE") != QLatin1String("A"))
    throw Exception(p + QStringLiteral("A nota deve estar com a situação igual a \"Aprovada\"."));
  ValidaSerieNFe(conv::Texto(*queTGFCAB, "SERIENOTA"), p);
  const QString chave = conv::Texto(*queTGFCAB, "CHAVENFE");
  const TRoteamento rota = Servidor().RoteamentoServico(true);
  // Read once, so that the date and the time come from the same instant. Two readings around
  // midnight could join one day's date to the next day's time. In the patterns below, mm is the
  // month and nn the minutes.
  const TDateTime agora = Relogio();
  const QString dhEvento = os::FormatDateTime(QStringLiteral("yyyy-mm-dd"), agora) + QLatin1Char('T') +
                         os::FormatDateTime(QStringLiteral("hh:nn:ss"), agora) + FusoHorarioBanco();

  // The batch and the attempt's number, claimed under the note's lock: two
  // sessions writing letters for one note get the next numbers in turn. The
  // attempt's row is written with them, so a failure later keeps its number.
  const int codEvento = 110110;
  qint64 nuLote = 0;
  int seqEvento = 0;
  {
    // The block ends before signing and sending, so the note's row is not kept locked while
    // waiting for the authority.
    db::Transaction t(c);
    // Read only for its lock; the row itself is discarded. It must come before the MAX below: with
    // 2 stored, two unlocked sessions could both read 2 and both claim 3.
    conv::Linha(c, QStringLiteral("SELECT NUNOTA FROM TGFCAB WHERE NUNOTA = :NUNOTA") + c.GetDialect().RowLockSql(),
                conv::Nota(nuNota));
    // With no earlier letter MAX is null, which converts to 0 and gives 1. Failed attempts count
    // too: after attempts 1 and 2 the next is 3, even if both were refused.
    seqEvento = static_cast<int>(
        c.SelectValue(QStringLiteral("SELECT MAX(SEQEVENTO) AS SEQEVENTO FROM TGFENFE WHERE NUNOTA = :NUNOTA AND "
                                     "CODEVENTO = :CODEVENTO"),
                      {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("CODEVENTO"), conv::Int(codEvento)}})
            .toLongLong()) +
        1;
    // The letter's documents go to the note's row of documents. Made here,
    // under the note's lock, when the note has none yet: two sessions each
    // storing the first letter of the note would otherwise both insert it,
    // and the later letter would be refused as written by another session
    // when it only replaces the earlier one.
    if (conv::Linhas(c, QStringLiteral("SELECT NUNOTA FROM TGFNFE WHERE NUNOTA = :NUNOTA"), conv::Nota(nuNota), true)
            .isEmpty())
      c.ExecSQL(QStringLiteral("INSERT INTO TGFNFE (NUNOTA, CHAVENFE) VALUES (:NUNOTA, :CHAVENFE)"),
                {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("CHAVENFE"), conv::Txt(chave)}});
    // Optional hook, called only when set. At this point the note is locked and the sequence is
    // computed, but neither the batch number nor the attempt's row exists yet.
    if (AntesDeNumerarEvento) AntesDeNumerarEvento();
    // On failure the rollback comes before the new exception, releasing the note and undoing the
    // TGFNFE row that may just have been inserted.
    try {
      nuLote = c.GetDialect().NextSequenceValue(c, QStringLiteral("SEQ_TGFLNF"));
    } catch (const std::exception& e) {
      t.Rollback();
      throw Exception(p + QStringLiteral("Não foi possível criar o lote, talvez outro usuário esteja enviando lote "
                                         "neste momento.\n\r") +
                      QString::fromUtf8(e.what()));
    }
    // A sequence answer of zero or less is not taken as a batch number, and the claim is undone as
    // in the case above.
    if (nuLote <= 0) {
      t.Rollback();
      throw Exception(QStringLiteral("Não conseguimos um código novo para realizar a inclusão.\r\nTGFLNF - Lote de NF-e."));
    }
    // The batch row goes in before the attempt that carries its number. Its OBSERVACAO is filled
    // later, when the authority's answer has been read.
    c.ExecSQL(QStringLiteral("INSERT INTO TGFLNF (NULOTE) VALUES (:NULOTE)"), {{QStringLiteral("NULOTE"), conv::Int(nuLote)}});
    InsereEvento(nuNota, codEvento, texto, QStringLiteral("N"), nuLote, seqEvento);
    // From here the attempt is permanent and its sequence stays used whatever happens next. The
    // commit also lets a waiting session go on to the following number.
    t.Commit();
  }
  // Any failure from here on is an occurrence of the attempt.
  auto ocorrencia = [&](const QStringList& linhas, TDateTime quando) {
    // Opens no transaction: called while signing it stands alone, called after the reply it is
    // committed together with the other results.
    InsereOcorrenciaEvento(nuNota, codEvento, linhas.join(QStringLiteral("\r\n")), quando, seqEvento);
  };

  // One version serves the evento, verEvento and detEvento entries and also the processed document
  // stored at the end, so the four agree.
  const QString versao = VersaoLeiaute(QStringLiteral("envEvento"));
  // The Id is "ID", the six-digit event code, the access key and the sequence padded to two
  // digits: attempt 3 gives ID110110, the key, then 03, while nSeqEvento carries a plain 3. The
  // first two digits of the key are the code of the issuing state and serve as cOrgao. The user's
  // text is escaped, since it may hold characters that would break the XML.
  const QString evento =
      QStringLiteral("<evento versao=\"") + versao + QStringLiteral("\"><infEvento Id=\"ID") +
      QStringLiteral("%1").arg(codEvento, 6, 10, QLatin1Char('0')) + chave +
      QStringLiteral("%1").arg(seqEvento, 2, 10, QLatin1Char('0')) + QStringLiteral("\"><cOrgao>") + chave.left(2) +
      QStringLiteral("</cOrgao><tpAmb>") + conv::Texto(*queTSIEmp, "NFE") + QStringLiteral("</tpAmb><CNPJ>") +
      conv::Texto(*queTSIEmp, "CGC") + QStringLiteral("</CNPJ><chNFe>") + chave + QStringLiteral("</chNFe><dhEvento>") +
      dhEvento + QStringLiteral("</dhEvento><tpEvento>%1</tpEvento><nSeqEvento>%2</nSeqEvento><verEvento>")
                     .arg(codEvento)
                     .arg(seqEvento) +
      versao + QStringLiteral("</verEvento><detEvento versao=\"") + versao +
      QStringLiteral("\"><descEvento>Carta de Correcao</descEvento><xCorrecao>") + EscapaXML(texto) +
      QStringLiteral("</xCorrecao><xCondUso>") + CondicaoUsoCarta +
      QStringLiteral("</xCondUso></detEvento></infEvento></evento>");
  const QString lote = QString::number(nuLote);
  // RaizDocumento's text is used as a root tag still open, which is why a ">" is added before
  // idLote. The same header serves both the document to sign and the request.
  const QString cabeca = Servidor().RaizDocumento(QStringLiteral("envEvento")) + QStringLiteral("><idLote>") + lote +
                         QStringLiteral("</idLote>");

  QString assinado;
  try {
    // The signer receives the complete envEvento, but the request below wraps its answer in cabeca
    // and the closing tag again. The answer is therefore used as the inner signed event, without
    // the envelope.
    assinado = Servidor().AssinaXML(0, cabeca + evento + QStringLiteral("</envEvento>"),
                                    QStringLiteral("assinarCartaCorrecao"), chave, rota.opcaoEnvio, rota.uf);
    // Text without a closing Signature tag is treated as a failure just like an empty answer, so
    // an unsigned document is neither stored nor sent.
    if (assinado.isEmpty() || !assinado.contains(QStringLiteral("</Signature>")))
      throw Exception(p + QStringLiteral("Não foi possível assinar o XML da carta de correção. \"assinarCartaCorrecao\""));
    // Stored before the size check, so a letter refused as too large has already been handed to
    // GravaXML. The limit is compared in QString characters, not in UTF-8 bytes.
    GravaXML(nuNota, chave, assinado, QStringLiteral("XMLENVCARTA"));
    if (assinado.size() > kTamanhoMaximoNFe)
      throw Exception(p + QStringLiteral("XML gerado está muito grande. O tamanho máximo permitido é de %1 caracteres.")
                              .arg(kTamanhoMaximoNFe));
  } catch (const std::exception& e) {
    // Records the reason against the attempt and passes the error on. The TGFENFE row remains with
    // "N".
    ocorrencia({QString::fromUtf8(e.what())}, Relogio());
    throw;
  }

  const QString pedido =
      Servidor().MontaPedido(QStringLiteral("recepcaoEvento"), rota.uf, QStringLiteral(";idLote=") + lote,
                             rota.opcaoEnvio, true, cabeca + assinado + QStringLiteral("</envEvento>"));
  QStringList resposta;
  // A connection error is kept as text instead of being thrown, so that it is recorded and shown
  // like any other outcome. If the exception has no text, resposta is still empty and the
  // no-answer branch takes over.
  QString falhaLigacao;
  try {
    resposta = LinhasResposta(Servidor().Ligacao.Executa(pedido, false));
  } catch (const std::exception& e) {
    falhaLigacao = QString::fromUtf8(e.what());
  }

  // The batch's remark, the stored document, the attempt's status and any occurrence are committed
  // together.
  db::Transaction t(c);
  auto v = [&](const QString& k) { return ValorResposta(resposta, k); };
  const QString titulo = QStringLiteral("Resposta do ") + QString::fromUtf8(kTitulo);
  QStringList l;
  bool registrado = false;
  // The order matters: the reply's fields are read only after a failed connection and an empty
  // reply are ruled out, and the batch's fields only when the reply reports no "erro".
  if (!falhaLigacao.isEmpty()) {
    l << falhaLigacao;
    ocorrencia(l, Relogio());
  } else if (resposta.isEmpty()) {
    l << QStringLiteral("Servidor de Nota Fiscal Eletrônica não respondeu. \"recepcaoEvento\"");
    ocorrencia(l, Relogio());
  } else if (!v(QStringLiteral("erro")).isEmpty()) {
    FormataErros(resposta, l);
    ocorrencia(l, Relogio());
  } else {
    const QString r = QStringLiteral("retEnvEvento.");
    l << titulo << QString() << Rotulo("Id Lote .....................................: ", v(r + "idLote"))
      << Rotulo("Identificação do ambiente ...................: ", v(r + "tpAmb"))
      << Rotulo("Versão do aplicativo que processou a consulta: ", v(r + "verAplic"))
      << Rotulo("Orgão receptor ..............................: ", v(r + "cOrgao"))
      << Rotulo("Código do status da resposta ................: ", v(r + "cStat"))
      << Rotulo("Descrição do status da resposta .............: ", v(r + "xMotivo"));
    // The batch's answer is saved whether it was accepted or not, and before l is refilled with
    // the event's own answer.
    c.ExecSQL(QStringLiteral("UPDATE TGFLNF SET OBSERVACAO = :OBS WHERE NULOTE = :NULOTE"),
              {{QStringLiteral("OBS"), conv::Txt(l.join(QStringLiteral("\r\n")))},
               {QStringLiteral("NULOTE"), conv::Int(nuLote)}});
    // There are two levels of status. The batch's class must be 16 before the event's answer is
    // looked at; otherwise the batch lines in l become the occurrence.
    if (ClasseStatus(v(r + "cStat")) == 16) {
      const QString e = r + QStringLiteral("retEvento.infEvento.");
      const QDateTime registro = DataHoraRecebimento(v(e + "dhRegEvento"));
      // Starts the text afresh, so the message and a possible occurrence show the event's result
      // and not the batch's.
      l = QStringList{titulo, QString()};
      l << Rotulo("Identificação do ambiente ...................: ", v(e + "tpAmb"))
        << Rotulo("Versão do aplicativo que processou a consulta: ", v(e + "verAplic"))
        << Rotulo("Orgão receptor ..............................: ", v(e + "cOrgao"))
        << Rotulo("Código do status da resposta ................: ", v(e + "cStat"))
        << Rotulo("Descrição do status da resposta .............: ", v(e + "xMotivo"))
        << Rotulo("Chave de acesso .............................: ", v(e + "chNFe"))
        << Rotulo("Código do evento ............................: ", v(e + "tpEvento"))
        << Rotulo("Sequência do evento .........................: ", v(e + "nSeqEvento"))
        << Rotulo("CNPJ ........................................: ", v(e + "CNPJDest"))
        << Rotulo("Data e hora do registro .....................: ", TextoDataHora(registro))
        << Rotulo("Número do protocolo .........................: ", v(e + "nProt"));
      // An accepted batch may still hold a refused event, so the event's own status decides. Only
      // class 17 stores the protocol and marks the attempt.
      if (ClasseStatus(v(e + "cStat")) == 17) {
        QString xml = v(QStringLiteral("xmlretevento"));
        // The reply is handled as a list of lines, so breaks inside the XML arrive as markers.
        // "_&CR&__&LF&_" becomes one carriage return and line feed.
        xml.replace(QStringLiteral("_&CR&_"), QStringLiteral("\r")).replace(QStringLiteral("_&LF&_"), QStringLiteral("\n"));
        GravaXMLProcessado(nuNota, chave, xml, QStringLiteral("XMLPROTAUTCARTA"),
                           QStringLiteral("versao=\"") + versao + QLatin1Char('"'));
        // The sequence in the condition limits the change to this attempt; earlier refused ones
        // keep their "N".
        c.ExecSQL(QStringLiteral("UPDATE TGFENFE SET PROCESSADO = :PROCESSADO WHERE NUNOTA = :NUNOTA AND CODEVENTO = "
                                 ":CODEVENTO AND SEQEVENTO = :SEQEVENTO"),
                  {{QStringLiteral("PROCESSADO"), conv::Txt(QStringLiteral("S"))},
                   {QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                   {QStringLiteral("CODEVENTO"), conv::Int(codEvento)},
                   {QStringLiteral("SEQEVENTO"), conv::Int(seqEvento)}});
        registrado = true;
      } else {
        // The registration time, or the server's when the reply gives none.
        ocorrencia(l, registro.isValid() ? os::FromQDateTime(registro) : Relogio());
      }
    } else {
      ocorrencia(l, Relogio());
    }
  }
  // Committed before the message, so no transaction stays open while the user reads it.
  t.Commit();
  ui::ShowMessage(l.join(QStringLiteral("\r\n")));
  return registrado;
}

// ---- the windows' entry --------------------------------------------------------------------------

std::function<void(TdmNFEFiscal& nfe, qint64 nuNota)> TdmNFEFiscal::JanelaCartaCorrecao;
// Slots for functions that open the windows. They may stay empty, in which case the Exibe methods
// below do nothing.
std::function<void(TdmNFEFiscal& nfe, qint64 nuNota, int codEvento)> TdmNFEFiscal::JanelaEventos;

// Returns normally when the note can take an event and throws otherwise. The status is read from
// the database and trimmed, so a padded "A  " still passes, while a null status becomes empty text
// and is refused.
void TdmNFEFiscal::ValidaNotaEvento(qint64 nuNota) {
  if (!dm_.NotaEhNFe(nuNota)) throw Exception(QStringLiteral("Nota selecionada não é uma NF-e."));
  const QString status =
      dm_.dba.SelectValue(QStringLiteral("SELECT STATUSNFE FROM TGFCAB WHERE NUNOTA = :NUNOTA"), conv::Nota(nuNota))
          .toString()
          .trimmed();
  if (status != QLatin1String("A")) throw Exception(QStringLiteral("Nota selecionada não está \"Aprovada\"."));
}

void TdmNFEFiscal::ExibeCartaCorrecao(qint64 nuNota) {
  if (JanelaCartaCorrecao) JanelaCartaCorrecao(*this, nuNota);
}

void TdmNFEFiscal::ExibeEventos(qint64 nuNota, int codEvento) {
  if (JanelaEventos) JanelaEventos(*this, nuNota, codEvento);
}
