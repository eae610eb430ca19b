#pragma once
// Docks, their receivings and the carriers' agenda: the dock-in-use rule,
// the reservation of a free dock, the dock of a load order, the agenda
// checks and the dock dialog.
#include <QList>
#include <QString>

#include "logistics/wms/parteWMS.h"

class TDocasWMS : public TParteWMS {
 public:
  explicit TDocasWMS(TdmWMSArmazem& w) : TParteWMS(w) {}
  qint64 InsereRecebimento(qint64 nuNota, int codDoca, const QString& obs, TDateTime dtRecebimento);
  int EnderecoDoca(int codDoca);
  bool VerificaDocaEmUso(int codDoca, int codEmpOC, bool gera, qint64 ordemCarga);
  // Reserves a free dock ('L' to 'R' in one conditional update); a dock
  // taken meanwhile raises "Doca: n selecionada já está em uso.".
  void ReservaDoca(int codDoca);
  void LiberaDoca(int codDoca);
  void LiberaDocaSeLivre(int codDoca);
  bool EnderecoTemEstoque(int codEnd);
  QList<TDocaLivre> AbreDocasLivres(const QString& tipo, bool balcao);
  int DocaDaOrdemCarga(int codEmp, qint64 ordemCarga);
  void GravaDocaOrdemCarga(int codEmp, qint64 ordemCarga, int codDoca);
  bool ExisteAgendaPendente(int codParcTransp, const QString& motivo);
  bool AtualizaDocaAgenda(int codParcTransp, int codDoca, const QString& motivo);
  bool ValidaAgenda(int codParcTransp, bool exigeAgenda, const QString& tipAtualWMS);
  // The dock dialog ("R" receiving, other: separation); false when
  // cancelled. The dialog checks the chosen dock before it closes.
  bool EscolheDoca(const QString& tipo, bool mostraTransporte, bool todosItens, bool balcao, int codEmpOC,
                   qint64 ordemCarga, const QString& pedido, TDadosDoca& dados);
  // Whether the last VerificaDocaEmUso found the dock held by the same
  // load order (the separations of one load order share their dock).
  bool DocaCompartilhada() const { return docaCompartilhada_; }

 private:
  bool docaCompartilhada_ = false;
};
