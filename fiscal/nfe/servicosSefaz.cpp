// The single requests of the NF-e module to the tax authority: cancellation,
// voiding of numbers, the situation of a note (and applying it) and the
// status of the service.
#include <cmath>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/rotinas.h"
#include "fiscal/nfe/dmNFEFiscal.h"
#include "fiscal/nfe/loteNFe.h"
#include "fiscal/nfe/servidorNFe.h"
#include "fiscal/nfe/xml/escritorXML.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"
#include "platform/db/Errors.h"
#include "platform/db/Query.h"

namespace {
namespace servicosSefaz {

// Joins a caption to a value for one report line. The caption is decoded as UTF-8 because the
// constants below hold accented letters in narrow strings.
QString Rotulo(const char* rotulo, const QString& valor) { return QString::fromUtf8(rotulo) + valor; }

// The captions are padded with dots to the same width, so the values line up in the memo. A new
// caption has to keep that width.
const char* const kAmbiente = "Identificação do ambiente ...................: ";
const char* const kVerAplic = "Versão do aplicativo que processou a consulta: ";
const char* const kCStat = "Código do status da resposta ................: ";
const char* const kXMotivo = "Descrição do status da resposta .............: ";
const char* const kCUF = "Código da UF que atendeu a solicitação ......: ";
const char* const kChave = "Chave de acesso .............................: ";
const char* const kProcessamento = "Data e hora de processamento ................: ";
const char* const kRecebimento = "Data e hora de recebimento ..................: ";
const char* const kProtocolo = "Número do protocolo .........................: ";

// The request must fit the server's buffer.
void ValidaTamanho(const QString& pedido) {
  // The limit itself still passes: only a request longer than kTamanhoMaximoNFe is refused.
  // ChamaServico repeats this test, but here it fails first and with a message that does not name
  // the service.
  if (pedido.size() > kTamanhoMaximoNFe)
    throw Exception(QStringLiteral("XML gerado para a NFE está muito grande. O tamanho máximo permitido é de %1 "
                                   "caracteres.")
                        .arg(kTamanhoMaximoNFe));
}

// The failure of a service: the report goes with the message when no memo
// shows it.
[[noreturn]] void Falha(const QString& servico, const QStringList& relatorio, QStringList* memo) {
  // Callers fill the memo before they come here, so with a memo the exception carries just this
  // sentence. Without one the report lines are joined to it, otherwise the reason given by the
  // authority would be lost.
  const QString texto = QStringLiteral("Erro(s) no serviço de ") + servico + QLatin1Char('.');
  if (memo) throw Exception(texto);
  throw Exception(texto + QStringLiteral("\n\r\n\r") + relatorio.join(QStringLiteral("\n\r")));
}

// The version attribute of a processed document.
QString Versao(const QString& versao) { return QStringLiteral("versao=\"") + versao + QLatin1Char('"'); }

// Shared shortcut for the dates in the responses. A text that gives no valid date is handled later
// by isValid(), not here.
QDateTime DataHora(const QString& texto) { return TdmNFEFiscal::DataHoraRecebimento(texto); }

// An invalid date becomes a null that keeps the DateTime type, so the same SQL statement serves
// with or without a date in the response.
db::BoundValue DataHoraOuNulo(const QDateTime& dh) {
  return {dh.isValid() ? QVariant(dh) : QVariant(), db::FieldType::DateTime};
}

}  // namespace servicosSefaz
}  // namespace

// ---- cancellation --------------------------------------------------------------------------------

void TServidorNFe::CancelaNFe(qint64 nuNota, const QString& motivo, bool daTGFCAB, QStringList* memo) {
  using namespace servicosSefaz;
  // The note is taken from TGFCAB or from TGFCAN, and that choice decides further down which table
  // is read and locked and whether the protocol of the cancellation is written.
  const bool carregou = daTGFCAB ? nfe_.UsaNFe(nuNota) : nfe_.UsaNFeCancelada(nuNota);
  // A note that cannot use the service is no error: the memo, if given, gets one sentence and the
  // method returns normally.
  if (!carregou) {
    if (memo) *memo = QStringList{QStringLiteral("Serviço de \"Cancelamento de Nota\" não pode ser usado por essa nota.")};
    return;
  }
  nfe_.ValidaCNPJEmitente();
  db::Connection& c = dm_.dba;
  // The record (or the note) under its lock until the outcome is stored: a
  // second session waits here and then finds the protocol.
  db::Transaction t(c);
  // Optional hook, called inside the transaction but before the row is read and locked.
  if (AntesDeCancelar) AntesDeCancelar();
  // Both queries name the protocol column PROTOCOLO, so the code below reads one name for either
  // table. RowLockSql() adds the locking clause of the database in use.
  const QVariantMap reg =
      daTGFCAB ? conv::Linha(c,
                             QStringLiteral("SELECT CHAVENFE, NUMPROTOC AS PROTOCOLO, SERIENOTA FROM TGFCAB WHERE "
                                            "NUNOTA = :NUNOTA") +
                                 c.GetDialect().RowLockSql(),
                             conv::Nota(nuNota))
               : conv::Linha(c,
                             QStringLiteral("SELECT CHAVENFE, NUMPROTOCNFE AS PROTOCOLO, SERIENOTA, NUMPROTOCCAN FROM "
                                            "TGFCAN WHERE NUNOTA = :NUNOTA") +
                                 c.GetDialect().RowLockSql(),
                             conv::Nota(nuNota));
  // This test has to follow the locked read. A session that waited for the lock sees here the
  // protocol stored by the one before it and does not send a second request.
  if (!daTGFCAB && !conv::Texto(reg, "NUMPROTOCCAN").isEmpty())
    throw Exception(QStringLiteral("Nota já está cancelada."));
  // Both limits are inclusive: 15 and 255 characters pass, 14 and 256 are refused. The size is
  // taken before EscapaXML lengthens the text.
  if (motivo.size() < 15 || motivo.size() > 255)
    throw Exception(QStringLiteral("Nota de número único %1.\r\nMotivo do cancelamento de NF-e deve ter de 15 a 255 "
                                   "caracteres.")
                        .arg(nuNota));
  const int serie = nfe_.ValidaSerieNFe(conv::Texto(reg, "SERIENOTA"), QString());
  const QString chave = conv::Texto(reg, "CHAVENFE");
  const QString protocolo = conv::Texto(reg, "PROTOCOLO");
  // The key and the protocol of the authorization both go into the request, so without either of
  // them nothing is signed or sent.
  if (chave.isEmpty()) throw Exception(QStringLiteral("Nota não possui a Chave da NFE."));
  if (protocolo.isEmpty()) throw Exception(QStringLiteral("Nota não possui a Número do Protocolo da NFE."));

  const QString tpAmb = conv::Texto(*nfe_.queTSIEmp, "NFE");
  // The Id attribute is "ID" followed by the access key, and the same key is repeated in chNFe.
  // RaizDocumento leaves the root tag open, which is why the text goes on with ">".
  QString documento = RaizDocumento(QStringLiteral("cancNFe")) + QStringLiteral("><infCanc Id=\"ID") + chave +
                      QStringLiteral("\"><tpAmb>") + tpAmb + QStringLiteral("</tpAmb><xServ>CANCELAR</xServ><chNFe>") +
                      chave + QStringLiteral("</chNFe><nProt>") + protocolo + QStringLiteral("</nProt><xJust>") +
                      TdmNFEFiscal::EscapaXML(motivo) + QStringLiteral("</xJust></infCanc></cancNFe>");
  // Series 900 to 999 take the contingency route and the others the normal one: series 1 and 1000
  // give true, series 900 gives false.
  const TRoteamento rota = RoteamentoServico(serie < 900 || serie > 999);
  // AssinaXML returns an empty text when the server answers with an error for this service, and
  // throws when it does not answer at all. Only the first case reaches the next line.
  const QString assinado =
      AssinaXML(0, documento, QStringLiteral("assinarXmlCancelamento"), chave, rota.opcaoEnvio, rota.uf);
  // The closing signature tag decides. Without it the unsigned document built above is sent, and
  // MontaPedido leaves out the xmlAssinado mark.
  const bool foiAssinado = assinado.contains(QStringLiteral("</Signature>"));
  if (foiAssinado) {
    // Stored before the service is called, inside the open transaction, so the signed text is kept
    // together with the outcome.
    nfe_.GravaXML(nuNota, chave, assinado, QStringLiteral("XMLCANC"));
    documento = assinado;
  }
  const QString pedido =
      MontaPedido(QStringLiteral("nfeCancelamentoNF"), rota.uf, QString(), rota.opcaoEnvio, foiAssinado, documento);
  ValidaTamanho(pedido);
  const QStringList resposta = ChamaServico(QStringLiteral("nfeCancelamentoNF"), pedido, false);
  // Reads one field of the answer by its short name: "nProt" looks up "retCancNFe.infCanc.nProt".
  // A missing field comes back as empty text, which the tests below rely on.
  auto v = [&](const char* k) {
    return ValorResposta(resposta, QStringLiteral("retCancNFe.infCanc.") + QString::fromLatin1(k));
  };
  QStringList relatorio{QStringLiteral("Resposta do serviço de Cancelamento de Nota"), QString()};
  // An "erro" entry means the answer holds error lines instead of the fields of the service, so
  // FormataErros writes the report.
  const bool erro = !ValorResposta(resposta, QStringLiteral("erro")).isEmpty();
  const QDateTime dh = DataHora(v("dhRecbto"));
  if (erro) {
    FormataErros(resposta, relatorio);
  } else {
    relatorio << Rotulo(kAmbiente, v("tpAmb")) << Rotulo(kVerAplic, v("verAplic")) << Rotulo(kCStat, v("cStat"))
              << Rotulo(kXMotivo, v("xMotivo")) << Rotulo(kCUF, v("cUF")) << Rotulo(kChave, v("chNFe"))
              << Rotulo(kProcessamento, TdmNFEFiscal::TextoDataHora(dh)) << Rotulo(kProtocolo, v("nProt"));
  }
  // The memo is filled before success is decided, so the user sees the answer also when Falha
  // throws at the end.
  if (memo) *memo = relatorio;

  // Writes the cancellation protocol for a note held in TGFCAN and does nothing for one from
  // TGFCAB. Both ways to success below use it.
  auto gravaProtocolo = [&](const QString& nProt, const QDateTime& quando) {
    if (daTGFCAB) return;
    conv::Binds b = conv::Nota(nuNota);
    b.append({QStringLiteral("NUMPROTOCCAN"), conv::Txt(nProt)});
    // With no valid date DHPROTOCCAN is left out of the statement, so the column keeps what it
    // had.
    if (quando.isValid()) {
      b.append({QStringLiteral("DHPROTOCCAN"), conv::DataHora(quando)});
      c.ExecSQL(QStringLiteral("UPDATE TGFCAN SET NUMPROTOCCAN = :NUMPROTOCCAN, DHPROTOCCAN = :DHPROTOCCAN WHERE "
                               "NUNOTA = :NUNOTA"),
                b);
    } else {
      c.ExecSQL(QStringLiteral("UPDATE TGFCAN SET NUMPROTOCCAN = :NUMPROTOCCAN WHERE NUNOTA = :NUNOTA"), b);
    }
  };
  bool sucesso = false;
  const QString cStat = v("cStat");
  // Class 2 is the one taken as a cancellation. The protocol and the processed XML are stored only
  // when the answer brings a protocol number.
  if (!erro && ClasseStatus(cStat) == 2) {
    sucesso = true;
    if (!v("nProt").isEmpty()) {
      gravaProtocolo(v("nProt"), dh);
      QString xml = ValorResposta(resposta, QStringLiteral("xmlretcanc"));
      // The answer is handled as separate lines, so line breaks inside the document travel as
      // these marks. They are turned back into CR and LF before the XML is stored.
      xml.replace(QStringLiteral("_&CR&_"), QStringLiteral("\r")).replace(QStringLiteral("_&LF&_"), QStringLiteral("\n"));
      nfe_.GravaXMLProcessado(nuNota, chave, xml, QStringLiteral("XMLPROTCANC"),
                              Versao(nfe_.VersaoLeiaute(QStringLiteral("retCancNFe"))));
    }
  } else if (!erro && (cStat == QLatin1String("218") || cStat == QLatin1String("220") || cStat == QLatin1String("420"))) {
    // The authority says it is cancelled already: its situation decides.
    QString situacao;
    // The consultation reads the note from TGFCAN and replaces the memo with its own report, so
    // the memo then shows the situation and no longer the refusal. An empty situacao means there
    // was no usable answer, and sucesso stays false.
    ConsultaSituacao(nuNota, true, situacao, memo);
    if (!situacao.isEmpty()) {
      const QStringList linhas = LinhasResposta(situacao);
      // The place of the fields in the consultation depends on the layout version, so the prefix
      // is worked out from the answer itself.
      const QString prefixo = PrefixoRetConsSit(linhas, nfe_.VersaoNFe());
      auto s = [&](const char* k) { return ValorResposta(linhas, prefixo + QString::fromLatin1(k)); };
      // Both are needed: a class 2 status and a protocol number. Otherwise the refusal stands and
      // the method ends in Falha.
      if (ClasseStatus(s("cStat")) == 2 && !s("nProt").isEmpty()) {
        sucesso = true;
        gravaProtocolo(s("nProt"), DataHora(s("dhRecbto")));
        // The consultation brings the fields but the stored document must be a retCancNFe, so one
        // is rebuilt here from them in a fixed order, with the version read from the consultation.
        QString xml = QStringLiteral("<retCancNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"") +
                      ValorResposta(linhas, QStringLiteral("retConsSitNFe.versao")) + QStringLiteral("\"><infCanc>");
        for (const char* k : {"tpAmb", "verAplic", "cStat", "xMotivo", "cUF", "chNFe", "dhRecbto", "nProt"}) {
          const QString n = QString::fromLatin1(k);
          xml += QLatin1Char('<') + n + QLatin1Char('>') + s(k) + QStringLiteral("</") + n + QLatin1Char('>');
        }
        xml += QStringLiteral("</infCanc></retCancNFe>");
        nfe_.GravaXMLProcessado(nuNota, chave, xml, QStringLiteral("XMLPROTCANC"),
                                Versao(nfe_.VersaoLeiaute(QStringLiteral("retConsSitNFe"))));
      }
    }
  }
  // The signed request stays stored also when the outcome is a failure.
  t.Commit();
  // Falha throws, so it has to stay after the commit: thrown earlier it would leave the method
  // with the stored rows uncommitted.
  if (!sucesso) Falha(QStringLiteral("Cancelamento de Nota"), memo ? *memo : relatorio, memo);
  // The cancellation is already committed, so a failed e-mail must not look like a failed
  // cancellation. The error is recorded as an occurrence of the note and not passed on.
  try {
    nfe_.EnviaEmailCancelamento(nuNota);
  } catch (const std::exception& e) {
    // The clock is read once, so date and time belong to the same moment. The whole part of the
    // value is the day and the fraction the time: 45000.75 gives 45000 as the date, and HoraToInt
    // receives the full value.
    const TDateTime agora = nfe_.Relogio();
    nfe_.ParametrosOcorrencia = TdmNFEFiscal::TOcorrencia{
        nuNota,
        0,
        std::floor(agora),
        HoraToInt(agora),
        dm_.CodUsuLogado,
        QStringLiteral("Erro no envio de e-mail do cancelamento de nota. Motivo: ") + QString::fromUtf8(e.what())};
    nfe_.InsereOcorrencia();
  }
}

// ---- voiding of numbers --------------------------------------------------------------------------

void TServidorNFe::InutilizaNumeracao(int codEmp, int modelo, QString& xml, QStringList* memo, TDateTime dtMov,
                                      const QString& justificativa, const QString& serie, qint64 ultimo,
                                      qint64 primeiro) {
  using namespace servicosSefaz;
  // The output is cleared first, so each early return or refused argument below leaves it empty.
  // It is filled only once the checks have passed.
  xml.clear();
  // The company is opened again only when another one is current. Everything below reads
  // queTSIEmp, so this must come before any use of it.
  if (nfe_.CodEmpAberta() != codEmp) nfe_.AbreEmpresa(codEmp);
  // A company that is not found or does not use NF-e ends the call silently, with xml empty and
  // the memo untouched.
  if (nfe_.queTSIEmp->Eof() || !TDmTSI::EmpresaUsaNFe(conv::Texto(*nfe_.queTSIEmp, "NFE"))) return;
  nfe_.ValidaCNPJEmitente();
  const int numSerie = nfe_.ValidaSerieNFe(serie, QString());
  if (justificativa.size() < 15) throw Exception(QStringLiteral("Justificativa deve ter pelo menos 15 caracteres."));
  // Equal numbers are accepted and void a single number.
  if (ultimo < primeiro) throw Exception(QStringLiteral("Nota Inicial deve ser menor ou igual à Nota Final."));
  db::Connection& c = dm_.dba;
  // These binds serve both searches. The model goes into a copy, because the search in TGFCAB has
  // no CODMODDOC parameter.
  conv::Binds faixa{{QStringLiteral("NUMNOTAINI"), conv::Int(primeiro)},
                    {QStringLiteral("NUMNOTAFIM"), conv::Int(ultimo)},
                    {QStringLiteral("CODEMP"), conv::Int(codEmp)},
                    {QStringLiteral("SERIENOTA"), conv::Txt(serie)}};
  // A number voided on any date, or used by a note, is refused.
  conv::Binds comModelo = faixa;
  comModelo.append({QStringLiteral("CODMODDOC"), conv::Int(modelo)});
  const QVariantMap jaInutilizado = conv::Linha(
      c,
      QStringLiteral("SELECT MIN(NUMNOTA) AS NUMNOTA FROM TGFINU WHERE NUMNOTA >= :NUMNOTAINI AND NUMNOTA <= "
                     ":NUMNOTAFIM AND CODEMP = :CODEMP AND SERIENOTA = :SERIENOTA AND CODMODDOC = :CODMODDOC"),
      comModelo);
  // MIN returns a row even when nothing matches, with a null in it, so the value is tested and not
  // the row. If 12 and 15 are taken in the range 10 to 20, the message names 12.
  if (!conv::Nulo(jaInutilizado.value(QStringLiteral("NUMNOTA"))))
    throw Exception(QStringLiteral("O número de nota %1 já está inutilizado e pertence ao intervalo de numeração "
                                   "informado.")
                        .arg(conv::Inteiro(jaInutilizado, "NUMNOTA")));
  // Notes are searched by company and series without the model, so a number used in that series
  // blocks the range whatever its model.
  const QVariantMap usado = conv::Linha(
      c,
      QStringLiteral("SELECT MIN(NUMNOTA) AS NUMNOTA FROM TGFCAB WHERE NUMNOTA >= :NUMNOTAINI AND NUMNOTA <= "
                     ":NUMNOTAFIM AND CODEMP = :CODEMP AND SERIENOTA = :SERIENOTA"),
      faixa);
  if (!conv::Nulo(usado.value(QStringLiteral("NUMNOTA"))))
    throw Exception(QStringLiteral("O número de nota %1 já foi usado por uma nota e pertence ao intervalo de "
                                   "numeração informado.")
                        .arg(conv::Inteiro(usado, "NUMNOTA")));

  // Two digits of the year of the movement date, padded on the left: 2009 % 100 is 9 and gives
  // "09".
  const QString ano = QString::number(os::ToQDate(dtMov).year() % 100).rightJustified(2, QLatin1Char('0'));
  const QString cUF = conv::Texto(*nfe_.queTSIEmp, "CODIBGE");
  const QString cnpj = conv::Texto(*nfe_.queTSIEmp, "CGC");
  const QString mod = QString::number(modelo).rightJustified(2, QLatin1Char('0'));
  // The Id joins fields of fixed width. With state code 31, year 24, model 55, series 1 and
  // numbers 10 to 12 it is "ID", "31", "24", the CNPJ, "55", "001", "000000010" and "000000012".
  // Padding does not cut a longer value, so the widths hold only while the values fit.
  const QString id = QStringLiteral("ID") + cUF.rightJustified(2, QLatin1Char('0')) + ano + cnpj + mod +
                     QString::number(numSerie).rightJustified(3, QLatin1Char('0')) +
                     QString::number(primeiro).rightJustified(9, QLatin1Char('0')) +
                     QString::number(ultimo).rightJustified(9, QLatin1Char('0'));
  // The same value goes into the request and later into TPAMBNFE of each row, so a stored number
  // tells in which environment it was voided.
  const QString tpAmb = conv::Texto(*nfe_.queTSIEmp, "NFE");
  xml = RaizDocumento(QStringLiteral("inutNFe")) + QStringLiteral("><infInut Id=\"") + id +
        QStringLiteral("\"><tpAmb>") + tpAmb + QStringLiteral("</tpAmb><xServ>INUTILIZAR</xServ><cUF>") + cUF +
        QStringLiteral("</cUF><ano>") + ano + QStringLiteral("</ano><CNPJ>") + cnpj + QStringLiteral("</CNPJ><mod>") +
        mod + QStringLiteral("</mod><serie>") + serie + QStringLiteral("</serie><nNFIni>") + QString::number(primeiro) +
        QStringLiteral("</nNFIni><nNFFin>") + QString::number(ultimo) + QStringLiteral("</nNFFin><xJust>") +
        TdmNFEFiscal::EscapaXML(justificativa) + QStringLiteral("</xJust></infInut></inutNFe>");
  // From here xml is filled, and the caller must not keep it for a request that failed. Any
  // exception passes through the handler at the end, which clears it and throws it again.
  try {
    // Series 900 to 999 go by the contingency route, as in the cancellation.
    const TRoteamento rota = RoteamentoServico(numSerie < 900 || numSerie > 999);
    // This document is not passed through AssinaXML, so the request is marked as unsigned.
    const QString pedido =
        MontaPedido(QStringLiteral("nfeInutilizacaoNF"), rota.uf, QString(), rota.opcaoEnvio, false, xml);
    ValidaTamanho(pedido);
    const QStringList resposta = ChamaServico(QStringLiteral("nfeInutilizacaoNF"), pedido, false);
    auto v = [&](const char* k) {
      return ValorResposta(resposta, QStringLiteral("retInutNFe.infInut.") + QString::fromLatin1(k));
    };
    QStringList relatorio{QStringLiteral("Resposta do serviço de Inutilização de Numeração"), QString()};
    const bool erro = !ValorResposta(resposta, QStringLiteral("erro")).isEmpty();
    const QDateTime dh = DataHora(v("dhRecbto"));
    if (erro) {
      FormataErros(resposta, relatorio);
    } else {
      relatorio << Rotulo(kAmbiente, v("tpAmb")) << Rotulo(kVerAplic, v("verAplic")) << Rotulo(kCStat, v("cStat"))
                << Rotulo(kXMotivo, v("xMotivo")) << Rotulo(kCUF, v("cUF"))
                << Rotulo("Ano .........................................: ", v("ano"))
                << Rotulo("CNPJ ........................................: ", v("CNPJ"))
                << Rotulo("Modelo ......................................: ", v("mod"))
                << Rotulo("Série .......................................: ", v("serie"))
                << Rotulo("Número Inicial ..............................: ", v("nNFIni"))
                << Rotulo("Número Final ................................: ", v("nNFFin"))
                << Rotulo(kProcessamento, TdmNFEFiscal::TextoDataHora(dh)) << Rotulo(kProtocolo, v("nProt"));
    }
    if (memo) *memo = relatorio;
    // Class 3 is the accepted outcome for this service, where the cancellation expects class 2.
    // The memo is already set, so Falha can leave the report out of its message.
    if (erro || ClasseStatus(v("cStat")) != 3) Falha(QStringLiteral("Inutilização de Numeração"), relatorio, memo);
    const QString nProt = v("nProt");
    // With no protocol number there is nothing to record in TGFINU. The call ends normally and xml
    // keeps the document.
    if (nProt.isEmpty()) return;
    // All the numbers or none: a number recorded meanwhile is passed over;
    // any other failure undoes the rows and is reported with the protocol.
    try {
      // The outer transaction covers the whole range and is committed only after the last number.
      // It starts after the answer, so no transaction of this method is open during the call to
      // the server.
      db::Transaction t(c);
      // Optional hook, run after the authority has accepted the range and before the first row is
      // inserted.
      if (AntesDeGravarInutilizacao) AntesDeGravarInutilizacao();
      for (qint64 n = primeiro; n <= ultimo; ++n) {
        // Each row has its own nested transaction, so a duplicate key undoes that insert alone.
        // For the range 10 to 12 with 11 recorded meanwhile, 10 and 12 are stored and 11 keeps the
        // row it has.
        db::Transaction linha(c);
        try {
          c.ExecSQL(QStringLiteral("INSERT INTO TGFINU (NUMNOTA, CODEMP, SERIENOTA, CODMODDOC, DTMOV, MOTIVO, "
                                   "NUMPROTOC, DHPROTOC, CODUSU, TPAMBNFE) VALUES (:NUMNOTA, :CODEMP, :SERIENOTA, "
                                   ":CODMODDOC, :DTMOV, :MOTIVO, :NUMPROTOC, :DHPROTOC, :CODUSU, :TPAMBNFE)"),
                    {{QStringLiteral("NUMNOTA"), conv::Int(n)},
                     {QStringLiteral("CODEMP"), conv::Int(codEmp)},
                     {QStringLiteral("SERIENOTA"), conv::Txt(serie)},
                     {QStringLiteral("CODMODDOC"), conv::Int(modelo)},
                     {QStringLiteral("DTMOV"), conv::DiaComoMomento(dtMov)},
                     {QStringLiteral("MOTIVO"), conv::Txt(justificativa)},
                     {QStringLiteral("NUMPROTOC"), conv::Txt(nProt)},
                     {QStringLiteral("DHPROTOC"), DataHoraOuNulo(dh)},
                     {QStringLiteral("CODUSU"), conv::Int(dm_.CodUsuLogado)},
                     {QStringLiteral("TPAMBNFE"), conv::Txt(tpAmb)}});
          linha.Commit();
        } catch (const db::EKeyViolation&) {
          linha.Rollback();
        }
      }
      t.Commit();
    } catch (const std::exception& e) {
      // At this point the authority has voided the numbers and only the local record is lacking.
      // The message carries the protocol, since no row holds it.
      throw Exception(QStringLiteral("A numeração foi inutilizada na SEFAZ com o protocolo %1, mas não foi gravada. "
                                     "Motivo: %2")
                          .arg(nProt, QString::fromUtf8(e.what())));
    }
  } catch (...) {
    xml.clear();
    throw;
  }
}

// ---- situation ----------------------------------------------------------------------------------

QString TServidorNFe::PrefixoRetConsSit(const QStringList& linhas, int versaoNFe) {
  // Up to version 400 there is one block for every outcome. Above it the answer has separate
  // blocks for cancellation and authorization, so the status at the root is read first: class 2
  // selects retCancNFe, anything else protNFe.
  if (versaoNFe <= 400) return QStringLiteral("retConsSitNFe.infProt.");
  if (ClasseStatus(ValorResposta(linhas, QStringLiteral("retConsSitNFe.cStat"))) == 2)
    return QStringLiteral("retConsSitNFe.retCancNFe.infCanc.");
  return QStringLiteral("retConsSitNFe.protNFe.infProt.");
}

void TServidorNFe::ConsultaSituacao(qint64 nuNota, bool cancelada, QString& resposta, QStringList* memo) {
  using namespace servicosSefaz;
  // An empty resposta is the signal to the callers that there is nothing to decide. It is filled
  // only in the last line, after a full answer without errors.
  resposta.clear();
  QString chave, serieTexto;
  if (cancelada) {
    // The key and series come from the table that holds the note: TGFCAN for a cancelled one, the
    // open queTGFCAB for the others.
    if (nfe_.UsaNFeCancelada(nuNota)) {
      const QVariantMap can = conv::Linha(dm_.dba, QStringLiteral("SELECT CHAVENFE, SERIENOTA FROM TGFCAN WHERE NUNOTA = :NUNOTA"),
                                          conv::Nota(nuNota));
      chave = conv::Texto(can, "CHAVENFE");
      serieTexto = conv::Texto(can, "SERIENOTA");
    } else {
      // A zero number marks a note that cannot use the service, so both branches end in the same
      // exit below.
      cancelada = false, nuNota = 0;
    }
  } else if (nfe_.UsaNFe(nuNota)) {
    chave = conv::Texto(*nfe_.queTGFCAB, "CHAVENFE");
    serieTexto = conv::Texto(*nfe_.queTGFCAB, "SERIENOTA");
  } else {
    nuNota = 0;
  }
  if (nuNota == 0) {
    if (memo) *memo = QStringList{QStringLiteral("Serviço de \"Consulta da Situação Atual da Nota\" não pode ser usado por essa nota.")};
    return;
  }
  nfe_.ValidaCNPJEmitente();
  if (chave.isEmpty()) {
    // This sentence is added to what the memo already has, while the other exits replace its
    // content.
    if (memo) *memo << QStringLiteral("Nota não possui a Chave da NFE.");
    return;
  }
  const int serie = nfe_.ValidaSerieNFe(serieTexto, QString());
  const QString documento =
      RaizDocumento(QStringLiteral("consSitNFe")) + QStringLiteral("><tpAmb>") + conv::Texto(*nfe_.queTSIEmp, "NFE") +
      QStringLiteral("</tpAmb><xServ>CONSULTAR</xServ><chNFe>") + chave + QStringLiteral("</chNFe></consSitNFe>");
  const TRoteamento rota = RoteamentoServico(serie < 900 || serie > 999);
  const QString pedido = MontaPedido(QStringLiteral("nfeConsultaNF"), rota.uf, QString(), rota.opcaoEnvio, false, documento);
  ValidaTamanho(pedido);
  // The two consultations of this class pass true as the last argument, and the cancellation and
  // the voiding pass false. ChamaServico hands it on to Executa.
  const QStringList linhas = ChamaServico(QStringLiteral("nfeConsultaNF"), pedido, true);
  QStringList relatorio{QStringLiteral("Resposta da Consulta da Situação Atual da Nota"), QString()};
  if (!ValorResposta(linhas, QStringLiteral("erro")).isEmpty()) {
    FormataErros(linhas, relatorio);
    if (memo) *memo = relatorio;
    return;
  }
  const int versao = nfe_.VersaoNFe();
  QString prefixo = PrefixoRetConsSit(linhas, versao);
  // An answer may have no protocol block, for instance when only the root brings a status. If the
  // key is not found under the prefix, the fields are read from the root, so the report still
  // shows the status and its description.
  if (ValorResposta(linhas, prefixo + QStringLiteral("chNFe")).isEmpty()) prefixo = QStringLiteral("retConsSitNFe.");
  auto v = [&](const char* k) { return ValorResposta(linhas, prefixo + QString::fromLatin1(k)); };
  // The state code is read apart from the other fields because above version 400 it is at the root
  // of the answer and not in the protocol block.
  const QString cUF = ValorResposta(
      linhas, versao > 400 ? QStringLiteral("retConsSitNFe.cUF") : QStringLiteral("retConsSitNFe.infProt.cUF"));
  relatorio << Rotulo(kAmbiente, v("tpAmb")) << Rotulo(kVerAplic, v("verAplic")) << Rotulo(kCStat, v("cStat"))
            << Rotulo(kXMotivo, v("xMotivo")) << Rotulo(kCUF, cUF) << Rotulo(kChave, v("chNFe"))
            << Rotulo(kRecebimento, TdmNFEFiscal::TextoDataHora(DataHora(v("dhRecbto"))))
            << Rotulo(kProtocolo, v("nProt"));
  if (memo) *memo = relatorio;
  // The lines are joined with CRLF so that the caller can keep one text and split it again with
  // LinhasResposta.
  resposta = linhas.join(QStringLiteral("\r\n"));
}

// Takes a consultation text, as ConsultaSituacao returns it, and settles the note in TGFCAB. The
// result is true only when the XML with the protocol was stored, so false does not by itself mean
// that the status was left as it was.
bool TServidorNFe::AplicaSituacaoNFe(qint64 nuNota, int versaoNFe, QStringList* memo, bool processosAposAprovacao,
                                     const QString& resposta) {
  using namespace servicosSefaz;
  if (resposta.isEmpty()) return false;
  const QStringList linhas = LinhasResposta(resposta);
  // The version comes from the caller, and it must be the one the answer was made for, or the
  // fields are looked up under the wrong prefix.
  const QString prefixo = PrefixoRetConsSit(linhas, versaoNFe);
  auto v = [&](const char* k) { return ValorResposta(linhas, prefixo + QString::fromLatin1(k)); };
  const int classe = ClasseStatus(v("cStat"));
  // Only class 1 (approved) and class 11 (denied) settle a note. Any other leaves before the
  // transaction opens, so nothing is written.
  if (classe != 1 && classe != 11) return false;
  db::Connection& c = dm_.dba;
  db::Transaction t(c);
  // The note under its lock, read again: a note settled meanwhile is left.
  const QVariantMap cab = conv::Linha(
      c, QStringLiteral("SELECT CHAVENFE, STATUSNFE FROM TGFCAB WHERE NUNOTA = :NUNOTA") + c.GetDialect().RowLockSql(),
      conv::Nota(nuNota));
  // The note may be gone from TGFCAB by now. Nothing has been written yet, so leaving without a
  // commit loses nothing.
  if (cab.isEmpty()) return false;
  const QDateTime dh = DataHora(v("dhRecbto"));
  // The blank line separates these steps from the consultation report already in the memo.
  if (memo) *memo << QString();
  conv::Binds b = conv::Nota(nuNota);
  b.append({QStringLiteral("NUMPROTOC"), conv::Txt(v("nProt"))});
  b.append({QStringLiteral("DHPROTOC"), DataHoraOuNulo(dh)});
  // The status letter is one of two constants, "A" for class 1 and "D" for class 11, so it can
  // stand in the SQL text. Values from the answer go through binds.
  c.ExecSQL(QStringLiteral("UPDATE TGFCAB SET NUMPROTOC = :NUMPROTOC, DHPROTOC = :DHPROTOC, STATUSNFE = '") +
                (classe == 1 ? QStringLiteral("A") : QStringLiteral("D")) + QStringLiteral("' WHERE NUNOTA = :NUNOTA"),
            b);
  if (memo)
    *memo << (classe == 1 ? QStringLiteral("Situação da nota na SEFAZ: \"Aprovada\".")
                          : QStringLiteral("Situação da nota na SEFAZ: \"Denegada\"."));
  // The treatment of a denied note runs before the commit, so it belongs to the same transaction
  // as the new status.
  if (classe == 11) {
    nfe_.Lotes().TrataNotaDenegada(nuNota);
    if (memo) *memo << QStringLiteral("Atualizando dados para a nota \"Denegada\".");
  }
  if (memo) *memo << QStringLiteral("Montando o XML com o protocolo da nota.");
  // The protocol document is rebuilt from the fields read with the prefix, whichever block they
  // came from, with the version taken from the root of the answer.
  QString xml = QStringLiteral("<protNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"") +
                ValorResposta(linhas, QStringLiteral("retConsSitNFe.versao")) + QStringLiteral("\"><infProt>");
  for (const char* k : {"tpAmb", "verAplic", "chNFe", "dhRecbto", "nProt", "digVal", "cStat", "xMotivo"}) {
    const QString n = QString::fromLatin1(k);
    xml += QLatin1Char('<') + n + QLatin1Char('>') + v(k) + QStringLiteral("</") + n + QLatin1Char('>');
  }
  xml += QStringLiteral("</infProt></protNFe>");
  // The key used is the one read under the lock, not the one in the answer. Protocol and status
  // are committed also when this returns false.
  const bool gravou =
      nfe_.GravaXMLProcessado(nuNota, conv::Texto(cab, "CHAVENFE"), xml, QStringLiteral("XMLPROTAUTNOT"),
                              Versao(nfe_.VersaoLeiaute(QStringLiteral("retConsSitNFe"))));
  t.Commit();
  if (gravou && memo) *memo << QStringLiteral("Atualização do XML da nota realizada com sucesso.");
  // The follow-up processes run after the commit, so the approval stays stored if one of them
  // fails. They are for approved notes whose XML was stored, and never for denied ones.
  if (gravou && processosAposAprovacao && classe == 1) {
    nfe_.ProcessosAposAprovacao(nuNota);
    nfe_.GravaOcorrencias(memo, false);
    nfe_.MostraErrosProcessos();
  }
  return gravou;
}

bool TServidorNFe::ConsultaEAplicaSituacao(qint64 nuNota, int versaoNFe, QStringList* memo,
                                           bool processosAposAprovacao) {
  QString resposta;
  // The false argument looks the note up in TGFCAB, the table that AplicaSituacaoNFe updates. The
  // memo receives the consultation report first and the steps of the update after it.
  ConsultaSituacao(nuNota, false, resposta, memo);
  if (resposta.isEmpty()) return false;
  return AplicaSituacaoNFe(nuNota, versaoNFe, memo, processosAposAprovacao, resposta);
}

// ---- status of the service ----------------------------------------------------------------------

void TServidorNFe::ConsultaStatusServico(qint64 nuNota, QStringList* memo, QString& xml) {
  using namespace servicosSefaz;
  // The caller gets the document that was sent, not the answer. It stays empty when the note
  // cannot use the service or when the call throws.
  xml.clear();
  if (!nfe_.UsaNFe(nuNota)) {
    if (memo) *memo = QStringList{QStringLiteral("Serviço de \"Consulta do Status do Serviço\" não pode ser usado por essa nota.")};
    return;
  }
  nfe_.ValidaCNPJEmitente();
  const int serie = nfe_.ValidaSerieNFe(conv::Texto(*nfe_.queTGFCAB, "SERIENOTA"), QString());
  // The note serves only to find the company and the route: its series decides between normal and
  // contingency, as in the other services.
  const TRoteamento rota = RoteamentoServico(serie < 900 || serie > 999);
  xml = DocumentoStatusServico();
  try {
    const QString pedido = MontaPedido(QStringLiteral("nfeStatusServicoNF"), rota.uf, QString(), rota.opcaoEnvio, false, xml);
    ValidaTamanho(pedido);
    const QStringList linhas = ChamaServico(QStringLiteral("nfeStatusServicoNF"), pedido, true);
    QStringList relatorio{QStringLiteral("Resposta da Consulta do Status do Serviço"), QString()};
    auto v = [&](const char* k) { return ValorResposta(linhas, QStringLiteral("retConsStatServ.") + QString::fromLatin1(k)); };
    // An error answer is a result here and not a failure: the report says that no site is
    // available, the method returns normally and xml keeps the request.
    if (!ValorResposta(linhas, QStringLiteral("erro")).isEmpty()) {
      relatorio << QStringLiteral("Nenhum site de Nota Fiscal Eletrônica está disponível.") << QString();
      FormataErros(linhas, relatorio);
    } else {
      relatorio << Rotulo(kAmbiente, v("tpAmb")) << Rotulo(kVerAplic, v("verAplic")) << Rotulo(kCStat, v("cStat"))
                << Rotulo(kXMotivo, v("xMotivo")) << Rotulo(kCUF, v("cUF"))
                << Rotulo(kRecebimento, TdmNFEFiscal::TextoDataHora(DataHora(v("dhRecbto"))))
                << Rotulo("Tempo médio de resposta .....................: ", v("tMed") + QStringLiteral(" seg."))
                << Rotulo("Data e hora do retorno ......................: ",
                          TdmNFEFiscal::TextoDataHora(DataHora(v("dhRetorno"))))
                << Rotulo("Informações adicionais ......................: ", v("xObs"));
    }
    if (memo) *memo = relatorio;
  } catch (...) {
    xml.clear();
    throw;
  }
}

// Returns the class of the service status for the normal route (tipo 1) or the contingency route
// (tipo 3). Zero stands for another tipo, a note that cannot use the service or an error answer,
// so a caller cannot tell these apart.
int TServidorNFe::StatusServico(qint64 nuNota, int tipo) {
  if ((tipo != 1 && tipo != 3) || !nfe_.UsaNFe(nuNota)) return 0;
  // The route is needed here only for the state in the message. PedidoStatusServico works out the
  // same route again for the request.
  const TRoteamento rota = RoteamentoServico(tipo == 1);
  const QString pedido = PedidoStatusServico(tipo == 1);
  if (pedido.size() > kTamanhoMaximoNFe)
    throw Exception(QStringLiteral("XML gerado para consultar o status do serviço para a UF \"%1\" está muito grande.\n\r"
                                   "O tamanho máximo permitido é de %2 caracteres.")
                        .arg(rota.uf)
                        .arg(kTamanhoMaximoNFe));
  const QStringList linhas = ChamaServico(QStringLiteral("nfeStatusServicoNF"), pedido, true);
  if (!ValorResposta(linhas, QStringLiteral("erro")).isEmpty()) {
    QStringList erros;
    FormataErros(linhas, erros);
    // An invalid state is thrown because asking again would not help. Other errors count as a
    // service that gave no status and return 0.
    if (ValorResposta(linhas, QStringLiteral("erro.interno.uf.invalida")) == QLatin1String("true"))
      throw Exception(QStringLiteral("Erro no Serviço \"Consulta do Status do Serviço\".\n\r") +
                      erros.join(QStringLiteral("\n\r")));
    return 0;
  }
  return ClasseStatus(ValorResposta(linhas, QStringLiteral("retConsStatServ.cStat")));
}

// ---- requests for the signed XML of notes ----------------------------------------------------

void TServidorNFe::GravaXMLAssinadoNotas(const QList<qint64>& notas) {
  // Stores the signing data of settled notes in TGELNF, one note at a time. Notes that do not meet
  // the conditions are passed over without a message.
  db::Connection& c = dm_.dba;
  for (qint64 n : notas) {
    if (!nfe_.UsaNFe(n) || conv::Texto(*nfe_.queTGFCAB, "STATUSNOTA") != QLatin1String("L")) continue;
    const QString chave = conv::Texto(*nfe_.queTGFCAB, "CHAVENFE");
    // The statuses accepted are the two that AplicaSituacaoNFe writes, "A" and "D", and the key
    // must exist because it identifies the row in TGELNF.
    if (chave.isEmpty() || !conv::Em(conv::Texto(*nfe_.queTGFCAB, "STATUSNFE"), "AD")) continue;
    // A note that already has a row in TGFNFE needs no new XML, so it is skipped before the
    // document is generated.
    if (!conv::Linha(c, QStringLiteral("SELECT NUNOTA FROM TGFNFE WHERE NUNOTA = :NUNOTA"), conv::Nota(n)).isEmpty())
      continue;
    nfe_.ValidaSerieNFe(conv::Texto(*nfe_.queTGFCAB, "SERIENOTA"), QString());
    QString xml;
    // The XML is generated for the note that UsaNFe made current at the top of the loop, so no
    // other note may be opened in between.
    nfe_.XML().GeraXMLNFe(true, QString(), xml);
    // The XML declaration is written here because this text is stored as it is. In the direct
    // requests MontaPedido puts it before the document.
    const QString consulta =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + RaizDocumento(QStringLiteral("consSitNFe")) +
        QStringLiteral("><tpAmb>") + conv::Texto(*nfe_.queTSIEmp, "NFE") +
        QStringLiteral("</tpAmb><xServ>CONSULTAR</xServ><chNFe>") + chave + QStringLiteral("</chNFe></consSitNFe>");
    // One transaction for each note: if a later note throws, those before it stay stored.
    db::Transaction t(c);
    const conv::Binds chaveB{{QStringLiteral("CHAVENFE"), conv::Txt(chave)}};
    if (conv::Linha(c, QStringLiteral("SELECT CHAVENFE FROM TGELNF WHERE CHAVENFE = :CHAVENFE"), chaveB).isEmpty()) {
      // Another session storing the same key meanwhile leaves its row.
      try {
        // The nested transaction confines a duplicate key to this insert, so the outer one can
        // still be committed. The empty handler is enough because the row of the other session has
        // the same key.
        db::Transaction ponto(c);
        c.ExecSQL(QStringLiteral("INSERT INTO TGELNF (CHAVENFE, XMLENVIO, XMLENVCONSULTA, UF, CNPJ) VALUES (:CHAVENFE, "
                                 ":XMLENVIO, :XMLENVCONSULTA, :UF, :CNPJ)"),
                  {{QStringLiteral("CHAVENFE"), conv::Txt(chave)},
                   {QStringLiteral("XMLENVIO"), conv::Txt(xml)},
                   {QStringLiteral("XMLENVCONSULTA"), conv::Txt(consulta)},
                   {QStringLiteral("UF"), conv::Txt(conv::Texto(*nfe_.queTSIEmp, "UF"))},
                   {QStringLiteral("CNPJ"), conv::Txt(conv::Texto(*nfe_.queTSIEmp, "CGC"))}});
        ponto.Commit();
      } catch (const db::EKeyViolation&) {
      }
    }
    t.Commit();
  }
}
