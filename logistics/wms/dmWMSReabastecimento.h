#pragma once
// Where a separation takes its goods: the stock rows of a product in the
// order of its rule, the flow rack, the picking addresses and their
// replenishment (from larger units, pending movements, the corrective
// replenishment), and the planning error text of a generation.
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include "logistics/wms/parteWMS.h"

class TReabastecimentoWMS : public TParteWMS {
 public:
  // Registers the stock query among the module's SQL texts.
  explicit TReabastecimentoWMS(TdmWMSArmazem& w);
  // A separation's generation begins: the movements planned by the last
  // one and the error text are forgotten; `codAreaSep` is the separation
  // area whose addresses the generation takes from (0: none).
  void IniciaGeracao(int codAreaSep);
  // One stock row a separation or a replenishment may take from.
  struct TEstoqueSeparacao {
    int CodEnd = 0;
    QString Endereco, CodVol;
    bool Picking = false, FlowRack = false, Fragmenta = true;
    TDateTime DtRec = 0;
    num::Decimal EstoqueAtual;
    int CodAreaSep = 0;  // the separation area whose range holds the address
    QString TipoSep;     // and its kind ("P": per order)
  };
  // The stock rows of a product under the root: in the general form the
  // free stock (stock less pending exits) at addresses outside the flow
  // rack (only non-picking ones when `restringe`); in the flow-rack form
  // the current stock with pending entries at flow-rack addresses (mode 1
  // reserve, 3 picking, 0 and 2 any, picking last). Unit "*" is any unit.
  // The rows are locked until the caller's transaction ends.
  QList<TEstoqueSeparacao> AbreEstoqueProduto(int codEmp, int codEndPai, int modoFlowRack, bool restringe,
                                              bool flowRack, bool garantia, const QString& codVol,
                                              const QString& controle, int codEnd, int codProd);
  // Whether the free stock of the product (standard unit) under the root
  // covers `qtd` (mode 0 general; 1 reserve, 2 any, 3 picking flow-rack
  // addresses, pending entries counted). Raises the shortage text when
  // `levanta`, else returns it in `mensagem`.
  bool ValidaEstoqueSeparacao(int codEmp, int codEndPai, bool levanta, int modo, QString& mensagem, num::Decimal qtd,
                              const QString& controle, int codProd);
  bool ExisteEstoqueFlowRack(int codEmp, int codEndPai, const QString& controle, int codProd);
  // Separation items of up to `q` (standard unit) from the rows to the
  // destination; returns what is left.
  num::Decimal GeraItensSeparacaoEstoque(int codEmp, num::Decimal q, const QString& controle, int codProd, int destino,
                                         const QList<TEstoqueSeparacao>& linhas);
  // Separation items from the stock rows of one unit ("*": any); q is in
  // `volQ`; returns what is left in `volQ`.
  num::Decimal SeparaDoEstoque(int codEmp, int codEndPai, const QString& codVol, const QString& controle, int codProd,
                               num::Decimal q, const QString& volQ, bool somentePicking, int destino);
  // Plans the separation of one product row: corrective replenishment,
  // picking first, replenishment of the picking, the other addresses.
  // Returns what could not be planned (in `codVol`).
  num::Decimal PlanejaSeparacaoProduto(int codEmp, int codEndPai, int codProd, const QString& controle,
                                       const QString& codVol, num::Decimal q, int destino);
  // Open movements (storage, replenishment, transfer, corrective
  // replenishment) bringing the product in the unit, with their free
  // quantity; and those planned in this generation.
  struct TMovimentoPendente {
    qint64 NuTarefa = 0;
    int Sequencia = 0;
    int CodTarefa = 0;
    int CodEndDestino = 0;
    bool Picking = false;
    num::Decimal QtdDisp;
  };
  QList<TMovimentoPendente> AbreReabastecimentosPendentes(int codEmp, int codProd, const QString& codVol,
                                                          const QString& controle);
  num::Decimal UsaReabastecimentoPendente(int codEmp, num::Decimal qtd, const QString& codVol, const QString& controle,
                                          int codProd, int destino);
  num::Decimal ReabastecePicking(int codEmp, int codEndPai, num::Decimal qtd, const QString& codVol,
                                 const QString& controle, int codProd, int destino);
  // Picking first: what the picking lacks brought from storage in the unit
  // itself or larger ones, as many whole units as needed, each a
  // replenishment (code 4) the separation item waits for.
  num::Decimal ReabasteceDeUnidadeMaior(int codEmp, int codEndPai, num::Decimal qtd, const QString& codVol,
                                        const QString& controle, int codProd, int destino);
  num::Decimal GeraItemReabastecimento(int codEmp, int codProd, const QString& controle, const QString& unidadeSep,
                                       const QString& unidadeMaior, int origem, int picking, int destino,
                                       num::Decimal inteiros, num::Decimal necessidade);
  int EnderecoPickingReabastecimento(int codEmp, int codEndPai, num::Decimal qtd, const QString& controle,
                                     const QString& codVol, int codProd);
  // Corrective replenishment of the picking address of a product (task
  // code 15): lowers q by what it planned.
  void GeraRessuprimentoCorretivo(int codEmp, int codEndPai, num::Decimal& q, const QString& controle,
                                  const QString& codVol, int codProd, int destino);
  num::Decimal ReabasteceCorretivo(int codEmp, int codEndPai, int picking, num::Decimal estoquePicking,
                                   num::Decimal maximo, num::Decimal desejado, const QString& codVol,
                                   const QString& controle, int codProd, int destino);
  bool ValidaEstoqueMaximoPicking(int picking, int codProd, bool aceitaMultiProd, num::Decimal& maximo,
                                  const QString& codVol);
  int EnderecoPickingProduto(int codEmp, int codEndPai, const QString& codVol, const QString& controle, int codProd,
                             bool permiteBloqueado = false);
  // The planning error text shared by separation and storage.
  QString& ErroPlanejamento() { return erroPlan_; }

 private:
  struct TReabPlanejado {
    qint64 NuTarefa = 0;
    int Sequencia = 0, CodProd = 0, CodEndDestino = 0;
    QString CodVol;
    num::Decimal QtdDisp;
  };
  QList<TReabPlanejado> reabPend_;
  QHash<QString, num::Decimal> reabUtilizado_;  // "task|sequence" -> used in this generation
  qint64 contadorReab_ = 0;                     // provisional (negative) task numbers
  int areaSepAtual_ = 0;                        // the separation area of the generation (0: none)
  QString erroPlan_;
  void LimpaReabastecimentos();
};
