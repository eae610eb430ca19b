#pragma once
// What the actions after the approval of a note ask of the rest of the
// system: the note engine (ICMS of the Simples Nacional, e-mail, additional
// note, remittance, invoicing, integration routine), the EDI files, the
// printing of the note, its DANFE, bank slips and prescriptions, the
// settlement of its titles and the purchase request. This class calls the
// real routines; a test puts its own in place to hear the order.
#include <QString>

#include "platform/os/DateTime.h"

class TdmNFEFiscal;

class TVizinhosNFe {
 public:
  virtual ~TVizinhosNFe() = default;
  // The note's ICMS zeroed for a Simples Nacional company: emission types 2
  // and 4 excluded (NF-e) or type 2 alone (NFS-e).
  virtual void ZeraICMS(int codEmp, qint64 nuNota, int tpEmis, const QString& tipMov, const QString& simplesParceiro,
                        bool excluiTipos2e4);
  virtual void GeraEDINota(qint64 nuNota);
  virtual bool ImprimeDANFE(TdmNFEFiscal& nfe, qint64 nuNota);
  // The note printed with its model on its numbering row's printer.
  virtual void ImprimeNotaTXT(qint64 nuNota, const QString& base, const QString& tipo, const QString& codTipOper,
                              const QString& serie, int codEmp, int codModNF, int codModDoc);
  virtual bool AgrupandoBoletos();
  virtual void ImprimeBoletosNota(qint64 nuNota, const QString& impressora);
  virtual void EnviaEmailNota(qint64 nuNota);
  virtual void BaixaTitulosNota(qint64 nuNota, bool fazCommit);
  virtual void ImprimeNotaAdicional(qint64 nuNota, int codTipOper, int codEmp);
  virtual void ImprimeReceituario(qint64 nuNota, bool somenteAutomatico);
  // The integration routine of a return note; an empty text when it went well.
  virtual QString ChamaProcedureIntegracao(int tipo, double pedido, TDateTime data, int codTipOper, qint64 nuNota,
                                           qint64 numNota);
  virtual qint64 GeraSolicitacaoCompra(qint64 nuNota);
  virtual void FaturaProdutosComEstoque(qint64 nuNota, int codTipOperDestino);
  virtual void GeraRemessa(qint64 nuNota, int codTipOperRemessa);
  // The approved note's XML e-mailed to its recipient.
  virtual void EnviaEmailXML(TdmNFEFiscal& nfe, qint64 nuNota);
};
