// The service-invoice and label services of the company's web services:
// each builds its request, logs in, calls, reads the reply and logs out.
#include <QDate>

#include "base/DmTSI.h"
#include "base/clienteWeb.h"
#include "base/servicoWeb.h"
#include "fiscal/nfe/dmNFEFiscal.h"
#include "platform/Exception.h"
#include "platform/ui/Dialogs.h"

// Turns note numbers, number ranges and label data into lines of XML and hands them to
// ExecutaServico, which opens a session for a single call. The batch and the lookup by note go on
// to ProcessosAposAprovacaoNFSe when the reply carries a result, then report counts through
// Informa. The lookup by date only reports, while cancelling, voiding RPS numbers and registering
// labels ignore the returned reply. ClienteWeb and UrlServicosWeb must be set on the TdmNFEFiscal
// before any of these calls, since each session is built from them.
std::function<void()> TdmNFEFiscal::TelaInutilizacaoNFSe;
// Static, so one hook serves all instances. It starts empty, and calling an empty std::function
// throws, so test it before use.
std::function<void()> TdmNFEFiscal::TelaAutorizacaoEmpData;

namespace servicosWeb {

// The attributes are pasted straight after the element name, so they must bring their own leading
// space and be escaped already. Each note is parsed and printed again, so " 0123 " goes out as
// 123.
QStringList Notas(const QString& elemento, const QString& atributos, const QStringList& notas) {
  QStringList l{QStringLiteral("<") + elemento + atributos + QStringLiteral(">")};
  for (const QString& n : notas)
    l << QStringLiteral("  <nunota>") + QString::number(n.trimmed().toLongLong()) + QStringLiteral("</nunota>");
  l << QStringLiteral("</") + elemento + QStringLiteral(">");
  return l;
}

QStringList Textos(const QList<qint64>& notas) {
  QStringList l;
  for (qint64 n : notas) l << QString::number(n);
  return l;
}


// The session is a local, so it ends with this call, also on an exception, and the lambdas may
// safely hold nfe by reference. The vexcom calls here pass comContador as true, the vexwms ones as
// false.
servicoWeb::TRespostaServico ExecutaServico(TdmNFEFiscal& nfe, TDmTSI& dm, const QString& modulo,
                                            const QString& servico, bool comContador, const QStringList& linhas) {
  servicoWeb::TSessao s(
      dm, *nfe.ClienteWeb, nfe.UrlServicosWeb,
      [&nfe] { return nfe.ProximoContadorServico(QStringLiteral("NFSe")); },
      [&nfe] { return static_cast<qint64>(nfe.NumeroAleatorio()); });
  return s.Executa(modulo, servico, comContador, linhas);
}

// An assigned hook replaces the dialog, so a caller that sets it gets the text and no message box
// opens.
void Informa(TdmNFEFiscal& nfe, const QString& texto) {
  if (nfe.InformaServicoWeb)
    nfe.InformaServicoWeb(texto);
  else
    ui::ShowMessage(texto);
}
}  // namespace servicosWeb

// EnviaLoteNFSe calls this after committing the numbering, so the service can read the numbered
// notes.
void TdmNFEFiscal::GeraLoteServico(const QStringList& notas) {
  const auto r = servicosWeb::ExecutaServico(*this, dm_, QStringLiteral("vexcom"), QStringLiteral("ServicosNfeSP.gerarLoteServicoVEX"),
                                true, servicosWeb::Notas(QStringLiteral("notas"), QString(), notas));
  if (!r.TemResultado) return;
  QString resultado;
  // Receives the whole list that was sent, whatever the counts in the reply say.
  ProcessosAposAprovacaoNFSe(notas, resultado);
  servicosWeb::Informa(*this, QStringLiteral("Quantidade de RPS : ") + QString::number(r.Quantidade(QStringLiteral("qtdRps"))) +
                     QStringLiteral("\r\nQuantidade de NFSe Autorizadas: ") +
                     QString::number(r.Quantidade(QStringLiteral("qtdNFSe"))));
}

void TdmNFEFiscal::BuscaAutorizacaoNFSe(const QList<qint64>& notas) {
  const QStringList textos = servicosWeb::Textos(notas);
  // A sibling placed ahead of the notas element, not a child of it.
  QStringList linhas{QStringLiteral("<vex>true</vex>")};
  linhas << servicosWeb::Notas(QStringLiteral("notas"), QString(), textos);
  const auto r = servicosWeb::ExecutaServico(*this, dm_, QStringLiteral("vexcom"),
                                QStringLiteral("ServicosNfeSP.buscarAutorizacaoNotasServico"), true, linhas);
  if (!r.TemResultado) return;
  QString resultado;
  ProcessosAposAprovacaoNFSe(textos, resultado);
  servicosWeb::Informa(*this, QStringLiteral("Quantidade de NFSe Autorizadas: ") + QString::number(r.Quantidade(QStringLiteral("qtdNFSe"))));
}

// Works on a copy, so the caller's list stays whole and does not show which notes were left out.
void TdmNFEFiscal::CancelaNFSe(const QList<qint64>& notas, const QString& motivo) {
  QStringList l = servicosWeb::Textos(notas);
  CancelaNFSe(l, motivo);
}

// The list is also an output: with "10", "0" and "12", where 12 is not an NFS-e, it comes back
// holding only "10".
void TdmNFEFiscal::CancelaNFSe(QStringList& notas, const QString& motivo) {
  QStringList nfse;
  for (const QString& n : notas) {
    const qint64 nuNota = n.trimmed().toLongLong();
    if (nuNota != 0 && dm_.NotaEhNFSe(nuNota)) nfse << n;
  }
  // Narrowed before the call, so the caller sees the filtered list even if the service throws. An
  // empty one opens no session.
  notas = nfse;
  if (notas.isEmpty()) return;
  // The reason lands inside a quoted attribute, where a raw & or < would break the XML, hence the
  // escaping.
  servicosWeb::ExecutaServico(*this, dm_, QStringLiteral("vexcom"), QStringLiteral("CACSP.cancelarNota"), true,
                 servicosWeb::Notas(QStringLiteral("notasCanceladas"),
                                    QStringLiteral(" justificativa=\"") + servicoWeb::EscapaXml(motivo) + QStringLiteral("\""),
                                    notas));
}

// The checks run before a session is opened. Both ends may be equal: 5 to 5 passes and voids a
// single number, 6 to 5 throws.
void TdmNFEFiscal::InutilizaNumeracaoRPS(int codEmp, qint64 inicial, qint64 final) {
  if (codEmp == 0) throw Exception(QString::fromUtf8("Código da Empresa não pode ser zero."));
  if (inicial <= 0) throw Exception(QString::fromUtf8("Número Inicial deve ser maior que zero."));
  if (final <= 0) throw Exception(QString::fromUtf8("Número Final deve ser maior que zero."));
  if (inicial > final) throw Exception(QString::fromUtf8("Número Inicial deve ser menor ou igual ao Número Final."));
  servicosWeb::ExecutaServico(*this, dm_, QStringLiteral("vexcom"), QStringLiteral("ServicosNfeSP.inutilizarNumeroRPS"), true,
                 {QStringLiteral("<nroinicial>%1</nroinicial>").arg(inicial),
                  QStringLiteral("<nrofinal>%1</nrofinal>").arg(final), QStringLiteral("<codemp>%1</codemp>").arg(codEmp)});
}

void TdmNFEFiscal::BuscaAutorizacaoNFSePorData(int codEmp, const QDate& dtMov) {
  if (codEmp == 0) throw Exception(QString::fromUtf8("Código da Empresa não pode ser zero."));
  if (!dtMov.isValid()) throw Exception(QString::fromUtf8("Data do Movimento deve ser informada."));
  // In the Qt format MM is the month, while mm would be minutes; day 5 of month 3 starts as 05/03.
  const auto r = servicosWeb::ExecutaServico(*this, dm_, QStringLiteral("vexcom"),
                                QStringLiteral("ServicosNfeSP.buscarAutorizacaoNotasServicoPorData"), true,
                                {QStringLiteral("<data>") + dtMov.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral("</data>"),
                                 QStringLiteral("<codemp>%1</codemp>").arg(codEmp)});
  // No note list exists here to pass to ProcessosAposAprovacaoNFSe, so a result leads only to the
  // message, whose count has its own name, qtdNFSeAutorizadas.
  if (!r.TemResultado) return;
  servicosWeb::Informa(*this, QStringLiteral("Quantidade de NFSe Autorizadas: ") +
                     QString::number(r.Quantidade(QStringLiteral("qtdNFSeAutorizadas"))));
}

// Goes to the vexwms module without the counter, and the values travel as child elements of
// ETIQUETAS.
void TdmNFEFiscal::RegistraEtiquetasVolume(qint64 nuConferencia, int qtdVolumes) {
  servicosWeb::ExecutaServico(*this, dm_, QStringLiteral("vexwms"), QStringLiteral("VexWmsSP.registraEtiquetasVolume"), false,
                 {QStringLiteral("<ETIQUETAS>"), QStringLiteral("  <NUCONFERENCIA>%1</NUCONFERENCIA>").arg(nuConferencia),
                  QStringLiteral("  <QTDEVOLUMES>%1</QTDEVOLUMES>").arg(qtdVolumes), QStringLiteral("</ETIQUETAS>")});
}

void TdmNFEFiscal::RegistraEtiquetasConferenciaDoca(qint64 codDoca) {
  servicosWeb::ExecutaServico(*this, dm_, QStringLiteral("vexwms"), QStringLiteral("VexWmsSP.registraEtiquetasConferenciaDoca"),
                 false,
                 {QStringLiteral("<ETIQUETAS>"), QStringLiteral("  <CODDOCA>%1</CODDOCA>").arg(codDoca),
                  QStringLiteral("</ETIQUETAS>")});
}
