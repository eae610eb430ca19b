#pragma once
// The values the warehouse module and its parts pass between them: the
// settings, a product's units, docks, candidate addresses, the planned task
// items with their dependencies and stock, cut lines, shortages and the
// conference's divergences and counts.
#include <QList>
#include <QPair>
#include <QString>

#include "platform/num/Decimal.h"
#include "platform/os/DateTime.h"

// The warehouse settings, read once per module (CarregaParametros).
struct TParametrosWMS {
  QString UnPriorSep;                  // UNPRIORSEPWMS, trimmed
  bool LoteEnvio = false;              // LOTEENVIOWMS
  bool AgrupaPedidosParceiro = false;  // WMSAGRUPAPDPARC
  bool PriorPicking = false;           // PRIORPICKINGWMS
  bool ArmProdUnAlt = false;           // ARMPROUNALTWMS
  bool ValidaEstoque = false;          // VALIDAESTWMS
  bool SepAreaConf = false;            // SEPAREACONFWMS
  bool ReabCorrecao = false;           // REABCORRECAOWMS (only with PriorPicking)
  qint64 TopEnvioAgrupado = 0;         // TOPENVWMSAGRUP
  bool ConfEntradaNaoManual = true;    // CONFENTRMANWMS, kept inverted
  bool CorteFalta = false;             // CORTEFALTAWMS
  bool UsaMovVertical = false;         // USAMOVVERTWMS
  QString TipoCorte;                   // TIPOCORTEWMS
  bool IntegraProd = false;            // INTEGRAWMSPROD
  bool UsaRegVolFat = false;           // WMSUSAREGVOLFAT
  bool PrioEndVazioArm = false;        // WMSPRIOENDVZARM
  bool ValidaEntSaiPend = false;       // WMSVALENTSAIPEN
  bool TrataOC = false;                // TRATOCWMS
  bool MeliQuortes = false;            // MELIQUORTES (Oracle only)
  qint64 EndCheckoutIndef = 0;         // ENDECKTINDEF
  bool ImpEtiqSepOC = false;           // IMPETIQSEPOC
  bool ImpEtiqVolConf = false;         // IMPETIQVOLCONF
  qint64 ImpEtqVol = 0;                // IMPETQVOL
  qint64 CodEndGarantia = 0;           // WMSCODENDGAR
  bool ConsEntrPend = false;           // CONSENTRPENDWMS
  bool EntPendBalcao = false;          // ENTPENBALCAOWMS
  bool FlowRack = false;               // an active flow-rack address exists
};

// One unit of a product's unit list, largest first.
struct TUnidadeProduto {
  QString CodVol;
  QString DivideMultiplica = QStringLiteral("M");
  num::Decimal Quantidade = num::Decimal::Inteiro(1);
  num::Decimal Fator = num::Decimal::Inteiro(1);  // units of this kind in one standard unit
  QString Prioridade = QStringLiteral("1");       // "0" alternative, "1" standard
  QString Priorizar = QStringLiteral("1");        // "0" the priority unit
};

// A quantity broken into whole packing units, and what is left below the
// smallest unit.
struct TQuebraUnidades {
  QList<QPair<QString, qint64>> Unidades;  // unit, number of whole units
  num::Decimal Resto;                      // in standard units
};

// One dock the dialog offers.
struct TDocaLivre {
  int CodDoca = 0;
  QString Descricao;
  QString Endereco;
};

// A candidate address for storage, in the order the rules give.
struct TEnderecoCandidato {
  int CodEnd = 0;
  QString Endereco;
  bool Picking = false;
};

// What the candidate list is asked for.
struct TPedidoCandidatos {
  int CodEmp = 0;
  int CodProd = 0;
  QString CodVol;
  QString Controle;
  int CodLocal = 0;
  TDateTime DataRecebimento = 0;  // of the run
  TDateTime DataRecEstoque = 0;   // of the stock (0: none)
  int CodEndRaiz = 0;             // the company's root address (0: any)
  qint64 IdPalete = 0;
  bool IgnoraEstoque = false;
  bool PermiteBloqueado = false;
  bool Reabastecimento = false;
};

// One task item planned in memory.
struct TItemTarefa {
  qint64 NuTarefa = 0;  // 0 while planning, or a provisional number
  int Sequencia = 0;
  int CodTarefa = 0;
  int CodEmp = 0, CodLocal = 0, CodProd = 0;
  QString Controle;
  int CodEndOrigem = 0, CodEndDestino = 0;
  QString EnderecoOrig, EnderecoDest;
  qint64 OrdemOrig = 999999999, OrdemDest = 999999999;
  int PriorOrig = 2, PriorDest = 2;
  num::Decimal QtdOrig, QtdDest;
  QString CodVolOrig, CodVolDest, CodVolCompra;
  int Ordem = 1;  // 0 for replenishment items
  TDateTime DataRec = 0;
  qint64 IdPalete = 0;
  int CodUsu = 0;
  int SeqQuebra = 0;
  // The planner forbids routing this end through a vertical-movement
  // address.
  bool SemVerticalOrigem = false, SemVerticalDestino = false;
};

// A dependency between two task items (the first waits for the second).
struct TDependenciaTarefa {
  qint64 NuTarefa = 0;
  int Sequencia = 0;
  qint64 NuTarefaDep = 0;
  int SequenciaDep = 0;
  num::Decimal QtdDep;
};

// The stock of the planning run in memory: per address and product (in
// standard units) and per address, product and unit.
struct TEstoquePlanejado {
  num::Decimal EntradasPend, SaidasPend, Volume, Peso;
  TDateTime DataRec = 0;
  QString Controle;
};
struct TEstoquePlanejadoUnidade {
  num::Decimal Qtde, SaidasPend;
};

// One order line a cut may take from.
struct TLinhaCorte {
  qint64 NuNota = 0;
  int Sequencia = 0;
  int CodProd = 0;
  QString CodVol, Controle;
  num::Decimal QtdNeg, QtdConferida;
  bool AgrupMin = false;  // the operation type checks the minimum grouping
};

// One product the stock cannot serve for a send (standard unit).
struct TFaltaEstoque {
  int CodEmpWMS = 0, CodEndWMS = 0, CodProd = 0;
  QString DescrProd, Controle, CodVol;
  num::Decimal Qtde, EstoqueDisp, EntradasPend;
};

// The values the send takes from the dock dialog.
struct TDadosDoca {
  int CodDoca = 0;
  TDateTime Data = 0;
  int CodVeiculo = 0;
  int CodParcTransp = 0;
};

// One divergence of a conference, with the actions the person may take.
struct TErroConferencia {
  QString Comando;  // "Recontar", "Devolver avaria", "Registrar avaria", "Recontar FlowRack"
  int CodProd = 0;
  QString DescrProd, ComplDesc, Unidade;
  int Contagem = 0;  // the counted row's sequence (0: not counted)
  int CodLocal = 0;
  QString Controle = QStringLiteral(" "), ControleConf;
  num::Decimal QtdeNota, QtdeContada, QtdeAvariada, QtdeCancelada;
  QString Erro, CodBarra;
  QString PermiteRecontar = QStringLiteral("N"), PermiteAjustarOrigem = QStringLiteral("N"),
          PermiteDevolucao = QStringLiteral("S"), PermiteAcertaLote = QStringLiteral("N"),
          PermiteEliminar = QStringLiteral("N"), PermiteDevolver = QStringLiteral("N"),
          ReceberAvaria = QStringLiteral("N");
  // The product as text, or the scanned code when there is no product.
  QString Produto() const { return CodProd != 0 ? QString::number(CodProd) : CodBarra; }
};

// The counts of a note item summed over a conference.
struct TSomaContagem {
  bool Aceita = false;  // the last counted row neither accepted the difference nor was sent back
  QString CodVolCompra, CodBarra, ControleLido;
  int Sequencia = 0;
  num::Decimal QtdAvaria, QtdContada;
};

// What a receiving or separation expects of a product (standard unit).
struct TItemConferido {
  int CodProd = 0;
  QString Controle = QStringLiteral(" "), CodVol;
  num::Decimal Qtde, Corte;
  qint64 Variacao = 0;
};
