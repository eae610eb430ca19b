// The requests of the NF-e module to the NF-e transmission server.
#include "fiscal/nfe/servidorNFe.h"

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "fiscal/nfe/dmNFEFiscal.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"

namespace {
namespace servidorNFe {

// Starts with a space because RaizDocumento puts it right after the element name.
const QString kNamespace = QStringLiteral(" xmlns=\"http://www.portalfiscal.inf.br/nfe\"");

// Gives empty text when the query is closed or has no row, so a request can be built without
// testing the company first.
QString Empresa(const db::Query& q, const char* coluna) {
  return q.Active() && !q.Eof() ? conv::Texto(q, coluna) : QString();
}

}  // namespace servidorNFe
}  // namespace

TServidorNFe::TServidorNFe(TdmNFEFiscal& nfe) : nfe_(nfe), dm_(DmTSI()) {
  Ligacao.Servidores = nfe_.Config.Servidores;
  Ligacao.TempoLimiteMs = nfe_.Config.TempoLimiteMs;
}

TServidorNFe::~TServidorNFe() { Ligacao.DesconectaServidor(); }

// Up to version 400 the contingency route is named in place of the state, as "SCAN", with no
// sending option. Above it the state stays and the option tells them apart: "1" normal, "3"
// contingency.
TServidorNFe::TRoteamento TServidorNFe::RoteamentoServico(bool normal) const {
  const QString uf = servidorNFe::Empresa(*nfe_.queTSIEmp, "UF");
  if (nfe_.VersaoNFe() <= 400) return {normal ? uf : QStringLiteral("SCAN"), QString()};
  return {uf, normal ? QStringLiteral("1") : QStringLiteral("3")};
}

// The start tag is left without its ">", so each caller must go on with it. For "inutNFe" the text
// ends in the version attribute and its closing quote.
QString TServidorNFe::RaizDocumento(const QString& nome) const {
  return QLatin1Char('<') + nome + servidorNFe::kNamespace + QStringLiteral(" versao=\"") + nfe_.VersaoLeiaute(nome) +
         QLatin1Char('"');
}

QString TServidorNFe::MontaPedido(const QString& servico, const QString& uf, const QString& chaves,
                                  const QString& opcaoEnvio, bool assinado, const QString& documento) const {
  using namespace servidorNFe;
  // The request is one header line of name=value pairs, then "@", then the document. The text in
  // chaves is appended as it is, so it must bring its own leading ";", as ";idLote=7" does.
  QString pedido = servico + QStringLiteral(":uf=") + uf + QStringLiteral(";cnpj=") + Empresa(*nfe_.queTSIEmp, "CGC") +
                   QStringLiteral(";tipoAmbiente=") + Empresa(*nfe_.queTSIEmp, "NFE") + chaves;
  if (!opcaoEnvio.isEmpty()) pedido += QStringLiteral(";opcaoEnvio=") + opcaoEnvio;
  if (assinado) pedido += QStringLiteral(";xmlAssinado=true");
  return pedido + QStringLiteral("@<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + documento + QStringLiteral("\r\n");
}

QString TServidorNFe::DocumentoStatusServico() const {
  using namespace servidorNFe;
  return RaizDocumento(QStringLiteral("consStatServ")) + QStringLiteral("><tpAmb>") + Empresa(*nfe_.queTSIEmp, "NFE") +
         QStringLiteral("</tpAmb><cUF>") + Empresa(*nfe_.queTSIEmp, "CODIBGE") +
         QStringLiteral("</cUF><xServ>STATUS</xServ></consStatServ>");
}

// Uses the route for both the state and the option, while the document itself is the same for
// normal and contingency.
QString TServidorNFe::PedidoStatusServico(bool normal) const {
  const TRoteamento r = RoteamentoServico(normal);
  return MontaPedido(QStringLiteral("nfeStatusServicoNF"), r.uf, QString(), r.opcaoEnvio, false,
                     DocumentoStatusServico());
}

// Common path of the services: refuses an oversized request before it is sent, and throws on an
// empty answer, so callers always receive at least one line. An "erro" entry is left for them to
// test.
QStringList TServidorNFe::ChamaServico(const QString& servico, const QString& pedido, bool contaVazias) {
  if (pedido.size() > kTamanhoMaximoNFe)
    throw Exception(QStringLiteral("XML gerado para o serviço \"%1\" está muito grande.\n\rO tamanho máximo permitido "
                                   "é de %2 caracteres.")
                        .arg(servico)
                        .arg(kTamanhoMaximoNFe));
  const QStringList linhas = LinhasResposta(Ligacao.Executa(pedido, contaVazias));
  if (linhas.isEmpty())
    throw Exception(QStringLiteral("Servidor de Nota Fiscal Eletrônica não respondeu. \"%1\"").arg(servico));
  return linhas;
}

// Signs a document and returns it, or empty text for an empty document, an unknown service or,
// except in the correction letter, an error answer. Callers must test the result.
QString TServidorNFe::AssinaXML(int idLote, const QString& xml, const QString& servico, const QString& id,
                                const QString& opcaoEnvio, const QString& uf) {
  if (xml.isEmpty()) return QString();
  QString pedido;
  if (servico == QLatin1String("assinarXml")) {
    // Notes are signed inside a batch, so the lot number goes both into the header and into the
    // enviNFe element around them.
    const QString lote = QString::number(idLote);
    pedido = MontaPedido(servico, uf, QStringLiteral(";idLote=") + lote, opcaoEnvio, false,
                         RaizDocumento(QStringLiteral("enviNFe")) + QStringLiteral("><idLote>") + lote +
                             QStringLiteral("</idLote>") + xml + QStringLiteral("</enviNFe>"));
  } else if (servico == QLatin1String("assinarXmlCancelamento") || servico == QLatin1String("assinarCartaCorrecao")) {
    pedido = MontaPedido(servico, uf, QString(), opcaoEnvio, false, xml);
  } else {
    return QString();
  }
  const QStringList linhas = LinhasResposta(Ligacao.Executa(pedido, false));
  if (linhas.isEmpty())
    throw Exception(QStringLiteral("Servidor de Nota Fiscal Eletrônica não respondeu. \"%1\".").arg(servico));
  if (!ValorResposta(linhas, QStringLiteral("erro")).isEmpty()) {
    // Only the correction letter reports the server's errors by exception. For the other two the
    // details are dropped here.
    if (servico != QLatin1String("assinarCartaCorrecao")) return QString();
    QStringList mensagem{QStringLiteral("Resposta do serviço ") + servico, QString()};
    FormataErros(linhas, mensagem);
    throw Exception(mensagem.join(QStringLiteral("\n\r")));
  }
  // In a batch each signed note comes under its own id, so "X" is read from "X.xmlassinado". The
  // other services return a single document and do not use id.
  return ValorResposta(linhas, servico == QLatin1String("assinarXml") ? id + QStringLiteral(".xmlassinado")
                                                                        : QStringLiteral("xmlassinado"));
}
