#pragma once
// The NF-e module's client of the transmission server: the link, the
// routing and text of each request, the signing, and the authority's single
// services (cancellation, voiding of numbers, the situation of a note and
// applying it, the status of the service). It works on the note, company
// and operation type its module holds.
//
// Sources: servidorNFe.cpp (the requests), servicosSefaz.cpp (the single
// services), ligacaoServidor.cpp (the TCP link).
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "fiscal/nfe/ligacaoServidor.h"
#include "platform/os/DateTime.h"

class TDmTSI;
class TdmNFEFiscal;

class TServidorNFe {
 public:
  explicit TServidorNFe(TdmNFEFiscal& nfe);
  ~TServidorNFe();
  TServidorNFe(const TServidorNFe&) = delete;
  TServidorNFe& operator=(const TServidorNFe&) = delete;

  // ---- the requests (servidorNFe.cpp) -----------------------------------------
  TLigacaoServidorNFe Ligacao;
  using TRoteamento = TRoteamentoNFe;
  TRoteamento RoteamentoServico(bool normal) const;
  // The request text: header, "@", the XML declaration, the document and
  // CR LF. chaves: the service's further keys (";idLote=1" ...).
  QString MontaPedido(const QString& servico, const QString& uf, const QString& chaves, const QString& opcaoEnvio,
                      bool assinado, const QString& documento) const;
  // The root of a document with the namespace and version attributes.
  QString RaizDocumento(const QString& nome) const;
  // The consStatServ document of the opened company and the status request.
  QString DocumentoStatusServico() const;
  QString PedidoStatusServico(bool normal) const;
  // Sends a request over a fresh connection; the reply's lines. No lines
  // raises "Servidor de Nota Fiscal Eletrônica não respondeu. \"servico\".".
  QStringList ChamaServico(const QString& servico, const QString& pedido, bool contaVazias);
  // Signs through the server; empty when the server refused (the signing
  // of a correction letter raises its errors).
  QString AssinaXML(int idLote, const QString& xml, const QString& servico, const QString& id,
                    const QString& opcaoEnvio, const QString& uf);

  // ---- the authority's single services (servicosSefaz.cpp) ---------------------
  // Cancels the note's NF-e: from the note (daTGFCAB) or its cancelled-note
  // record, whose row stays locked until the protocol is stored, so that
  // two sessions send one request. memo: the report lines (null: none).
  void CancelaNFe(qint64 nuNota, const QString& motivo, bool daTGFCAB, QStringList* memo);
  // Voids the numbers first..last of a series; the inutNFe document in xml.
  // The TGFINU rows are written in one transaction.
  void InutilizaNumeracao(int codEmp, int modelo, QString& xml, QStringList* memo, TDateTime dtMov,
                          const QString& justificativa, const QString& serie, qint64 ultimo, qint64 primeiro);
  // The situation of the note (or of its cancelled-note record); the whole
  // reply in resposta when it holds no error.
  void ConsultaSituacao(qint64 nuNota, bool cancelada, QString& resposta, QStringList* memo);
  static QString PrefixoRetConsSit(const QStringList& linhas, int versaoNFe);
  bool AplicaSituacaoNFe(qint64 nuNota, int versaoNFe, QStringList* memo, bool processosAposAprovacao,
                         const QString& resposta);
  bool ConsultaEAplicaSituacao(qint64 nuNota, int versaoNFe, QStringList* memo, bool processosAposAprovacao);
  void ConsultaStatusServico(qint64 nuNota, QStringList* memo, QString& xml);
  // The status class of the service (1 normal, 3 SCAN); 0 when not asked or
  // on a server error.
  int StatusServico(qint64 nuNota, int tipo);
  // Asks the signed XML of approved or denied notes stored without it: a
  // TGELNF row per key with the NFe element and its situation query.
  void GravaXMLAssinadoNotas(const QList<qint64>& notas);
  // Run before the record is read under its lock (tests hold two sessions
  // there).
  std::function<void()> AntesDeCancelar;
  // Run before the voided numbers are written (tests make it fail).
  std::function<void()> AntesDeGravarInutilizacao;

 private:
  TdmNFEFiscal& nfe_;
  TDmTSI& dm_;
};
