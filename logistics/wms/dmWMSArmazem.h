#pragma once
// The warehouse module: the one implementation of the note engine's
// warehouse port (commercial/notes/ports/armazemNota.h). It keeps the
// warehouse settings, its code lists, units and conversions, docks and the
// carriers' agenda, the receivings of notes sent from the selection hub and
// every check before a send, the rules and capacity of storage addresses,
// the task items of the planners with their tasks, and the stock and pallet
// services. Its files are split by subject (dmWMS*.cpp).
//
// Writes begin a transaction of their own only when none is open (a
// savepoint otherwise) and end only that one. Stock rows change by relative
// updates (ESTOQUE = ESTOQUE + :Q): the warehouse terminals write them too.
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "commercial/notes/ports/armazemNota.h"
#include "logistics/wms/sqlWMS.h"
#include "platform/num/Decimal.h"
#include "platform/os/DateTime.h"

class TDmTSI;
class TdmNFE;
namespace db {
class Connection;
}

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

class TdmWMSArmazem : public TdmWMS {
 public:
  explicit TdmWMSArmazem(TDmTSI& dm, QObject* dono = nullptr);
  ~TdmWMSArmazem() override;
  TDmTSI& Dm() const { return dm_; }

  // ---- settings, code lists, company and note answers (dmWMSParametros.cpp) ----
  void CarregaParametros() override;
  bool ParametrosCarregados() const { return carregado_; }
  const TParametrosWMS& Parametros() const { return par_; }
  QString SepareConfWMS() override { return par_.SepAreaConf ? QStringLiteral("S") : QStringLiteral("N"); }
  QString WMSUsaRegVolFat() override { return par_.UsaRegVolFat ? QStringLiteral("S") : QStringLiteral("N"); }
  // The SQL texts as adapted at the load (tests compare two loads).
  const TSqlWMS& Sql() const { return sql_; }
  bool EmpresaUtilizaWMS(int codEmp) override;
  bool NotaTemItensWMS(qint64 nuNota) override;
  bool NotaEnviadaWMS(qint64 nuNota, const QString& tipAtualWMS) override;
  // The receivings / separations the last NotaEnviadaWMS found.
  const QList<qint64>& RecebimentosDaNota() const { return recebimentosNota_; }
  const QList<qint64>& SeparacoesDaNota() const { return separacoesNota_; }
  // The company whose warehouse keeps the note's company's stock, and its
  // root address (0: any).
  int EmpresaWMS(int codEmp);
  int EnderecoRaizEmpresa(int codEmpWMS);
  // One event log row; the sequence is claimed by insert and retried on
  // the key. Returns the sequence written.
  int GravaLogWMS(const QString& descricao, const QString& listaNotas, int seqNota, qint64 nuNota,
                  TDateTime dhEvento);
  // Code lists: the display text of a stored code ("" when unknown).
  static QString TextoSituacaoDoca(const QString& codigo);
  static QString TextoTipoDoca(const QString& codigo);
  static QString TextoTipoEquipamento(const QString& codigo);
  static QString CodigoTipoEquipamento(const QString& texto);
  static QString TextoMotivoAgenda(const QString& codigo);
  static QString TextoTarefa(int codTarefa);
  static QString TextoSituacaoRecebimento(int situacao);
  static QString TextoSituacaoSeparacao(int situacao);
  static QString TextoSimNao(const QString& codigo);
  static QString CodigoSimNao(const QString& texto);
  static QString TextoTipoPessoa(const QString& codigo);

  // ---- units and quantities (dmWMSUnidades.cpp) ----
  bool AbreVolumeAlternativo(int codProd, const QString& codVol);
  num::Decimal ConverteParaVolPadrao(int codProd, const QString& codVol, num::Decimal qtd);
  num::Decimal ConverteDeVolPadrao(int codProd, const QString& codVol, num::Decimal qtd);
  num::Decimal ConverteVolume(int codProd, const QString& de, num::Decimal qtd, const QString& para);
  num::Decimal ConverteVolumeInteiro(int codProd, const QString& de, num::Decimal qtd, const QString& para);
  // The unit list; `restringe` keeps only units with a picking address of
  // the product (with PRIORPICKINGWMS) under codEnd of codEmp.
  QList<TUnidadeProduto> CarregaUnidadesProduto(int codProd, bool restringe = false, int codEnd = 0, int codEmp = 0);
  QString UnidadeAnterior(int codProd, const QString& codVol);
  QString UnidadeSeguinte(int codProd, const QString& codVol);
  bool UnidadeDoProduto(int codProd, const QString& codVol);
  TQuebraUnidades QuebraEmUnidades(const QList<TUnidadeProduto>& unidades, num::Decimal qtdPadrao);
  // Product values the warehouse reads (cached per module).
  QString CodVolPadrao(int codProd);
  int DecQtd(int codProd);
  num::Decimal M3Produto(int codProd);
  num::Decimal PesoBrutoProduto(int codProd);
  // Decimals of quantities in alternative units.
  int DecimaisUnidadeAlternativa = 4;
  bool ExistePickingUnidade(int codEmp, int codEndRaiz, int codProd, const QString& codVol);

  // ---- docks and agenda (dmWMSDocas.cpp) ----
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

  // ---- sending notes (dmWMSEnvio.cpp, dmWMSValidacoes.cpp) ----
  bool ItensParaEnviarWMS(qint64 nuNota) override;
  // Items of the note still to go: (SEQUENCIA, QTDENVIAR > 0).
  QList<QPair<int, num::Decimal>> ItensEnviar(qint64 nuNota);
  void EnviaSelecaoRecebimento(const QList<qint64>& notas) override;
  void EnviaSelecaoExpedicao(const QList<qint64>& notas, const QString& tipMov) override;
  // One receiving for the notes at the dock, in one transaction; the
  // receiving's number (0 when no note had items to send).
  qint64 GeraRecebimento(const QList<qint64>& notas, int codDoca, bool agenda, TDateTime data, int codParcTransp,
                         int codVeiculo);
  qint64 GeraRecebimentoNota(qint64 nuNota, int codDoca, bool agenda, TDateTime data, int codParcTransp,
                             int codVeiculo);
  void ValidaEnvioRecebimento(const QList<qint64>& notas);
  void ValidaEnvioExpedicao(const QList<qint64>& notas);
  void ValidaItensPendentesLista(const QList<qint64>& notas);
  void ValidaAgendaLista(const QList<qint64>& notas);
  void ValidaUsoWMSLista(const QList<qint64>& notas);
  void ValidaEnvioGarantia(const QList<qint64>& notas);
  void ValidaAgrupamentoMinimo(const QList<qint64>& notas);
  void ValidaCodigoBarras(const QList<qint64>& notas);
  void ValidaUnidadeResumo(const QList<qint64>& notas);
  void ValidaProdutoParceiros(const QList<qint64>& notas);
  void ValidaNFeEnvio(qint64 nuNota);
  void ValidaEmpresasEnvio(int codEmp, int codEmpTransf, const QString& utilizaWMS, const QString& tipo,
                           qint64 nuNota);
  // The guarantee address blocked as a step of its own, after the user
  // confirmed it (never inside a check).
  void BloqueiaEnderecoGarantia();
  bool ModoGarantia() const { return garantia_; }
  bool OCDaNotaEnviada(qint64 nuNota);
  // The hand-over at a confirmation from the header (dmWMSEnvio.cpp).
  bool EnviaNaConfirmacao(qint64 nuNota) override;
  bool EscolheDocaConfirmacao(TEnvioWMSConfirmacao& envio) override;
  void AgendaDocaConfirmacao(const TEnvioWMSConfirmacao& envio) override;
  QString EnviaNotaConfirmada(qint64 nuNota, const TEnvioWMSConfirmacao& envio) override;
  bool OCEnviada(int codEmp, qint64 ordemCarga);
  void GravaEnvioOC(int codEmp, qint64 ordemCarga, const QString& envio);
  QString OCsNaoEncerradas(const QList<qint64>& notas);
  void EncerraExpedicaoOC(const QList<qint64>& notas);
  void GravaVeiculoTransp(int codVeiculo, int codParcTransp, qint64 nuNota);
  bool PedidoTotalmenteCortado(qint64 nuNota);
  void EncerraPendenciaPedido(qint64 nuNota);
  // The groups of orders the partner merge bills into one order each:
  // consecutive rows of the same TOP, partner and sale type.
  QList<QList<qint64>> GruposPedidosParceiro(const QList<qint64>& notas);
  QList<qint64> AgrupaPedidosParceiro(const QList<qint64>& notas);
  void ValidaPendentesEstoque();
  // ---- separations of an outbound send (dmWMSSeparacao.cpp) ----
  // The separations of the list (one per load order at its dock, or one
  // for the whole list); a task of separation is not generated here.
  void GeraSeparacaoNotas(const QList<qint64>& notas, bool agenda, bool balcao);
  TDadosDoca EscolheDocaExpedicao(int codEmpOC, qint64 ordemCarga, bool balcao, bool agenda, const QList<qint64>& notas);
  qint64 GeraSeparacao(const QList<qint64>& notas, const TDadosDoca& doca, QString& mensagem, bool balcao, bool agenda);
  qint64 SeparaPorPedido(const QList<qint64>& notas, const TDadosDoca& doca, QString& mensagem);
  qint64 SeparaPorOC(const QList<qint64>& notas, const TDadosDoca& doca, int codEmpOC, qint64 ordemCarga,
                     QString& mensagem, bool balcao);
  qint64 InsereSeparacao(int codDoca, qint64 nuNota, bool flowRack, int codAreaConf, int codAreaSep, qint64 ordemCarga,
                         int codEmpOC, qint64 numNota, TDateTime dtSeparacao);
  void AssociaNotaSeparacao(qint64 nuNota, qint64 nuSeparacao);
  int InsereItensSeparacao(qint64 nuNota, qint64 nuSeparacao, int sequenciaInicial,
                           const QList<QPair<int, num::Decimal>>* itens = nullptr);
  // The items of the note still to send that belong to a separation area
  // (its own products, or products with picking stock inside its ranges);
  // with the stock check, less what the grouped picking stock of the send
  // serves (allotted in order, so two orders never count the same stock).
  QList<QPair<int, num::Decimal>> ItensEnviarArea(qint64 nuNota, int codAreaSep, bool checaEstoque);
  // The checkout address of a conference area (0: none free).
  int EnderecoCheckout(int codAreaConf);
  // The task of a separation planned in memory (false: nothing to
  // separate, the separation closed); what could not be taken comes back
  // in `mensagens`. Then written as a task of separation.
  bool GeraTarefaSeparacao(QString& mensagens, int codDoca, qint64 nuSeparacao, int codAreaSep, int destino);
  qint64 GravaTarefaSeparacao(qint64 nuSeparacao, int codEmpOC, qint64 ordemCarga);
  // The report of the last outbound send (load orders without separation,
  // fully cut orders).
  const QString& RelatorioEnvio() const { return relatorio_; }
  // The errors dialog: rolls back the caller's open work first when asked
  // (the transaction ticket of the operation), and Cancel raises
  // "Cancelado a pedido do usuário.". The warning cannot be cancelled.
  void MostraErros(const QString& texto);
  void MostraAviso(const QString& texto);

  // ---- shortage cuts (dmWMSCorte.cpp) ----
  // The policies TIPOCORTEWMS may name: "Menor Qtde", "Maior Qtde",
  // "Proporcionalizado"; and the order of the lines each takes.
  static bool TipoCorteValido(const QString& tipo);
  static QString OrdemCorte(const QString& tipo);
  QList<TLinhaCorte> AbrePedidosCorte(const QList<qint64>& notas, int codProd);
  QList<TLinhaCorte> AbrePedidosCorteSeparacao(qint64 nuSeparacao, int codProd);
  // x raised to the first multiple of the product's minimum grouping.
  num::Decimal ArredondaAgrupMin(int codProd, bool agrupMin, num::Decimal x);
  int DecimaisLinhaCorte(const TLinhaCorte& linha);
  // Spreads x over the lines by the policy (separation 0: none).
  void DistribuiCorte(const QList<TLinhaCorte>& linhas, qint64 nuSeparacao, num::Decimal x);
  void CorteSequencial(const QList<TLinhaCorte>& linhas, qint64 nuSeparacao, num::Decimal x);
  void CorteProporcional(const QList<TLinhaCorte>& linhas, qint64 nuSeparacao, num::Decimal x);
  void GravaCorte(qint64 nuNota, int sequencia, qint64 nuSeparacao, int codProd, num::Decimal q);
  const QString& RelatorioCorte() const { return relatorioCorte_; }
  // The products of the list whose free stock at the expedition addresses
  // is below what the orders still want; the report and the cut question
  // of a send; the quantity the stock cannot cover; the automatic cut.
  QList<TFaltaEstoque> AbreFaltasEstoque(const QList<qint64>& notas, bool balcao);
  void ValidaEstoqueEnvio(const QList<qint64>& notas, bool balcao);
  num::Decimal QuantidadeCorte(int codEmp, int codEndWMS, bool agrupMin, num::Decimal qtd, const QString& controle,
                               int codProd);
  void CortaFaltasEstoque(const QList<qint64>& notas, bool balcao);
  void LimpaRelatorioCorte() { relatorioCorte_.clear(); }

  // ---- release guards (dmWMSLiberacao.cpp) ----
  void ValidaLiberacaoWMS(qint64 nuNota, const QString& letra, const QString& tipAtualWMS) override;
  void ValidaConfirmacaoRecebimento(qint64 nuNota) override;
  void ValidaExclusaoNota(qint64 nuNota, const QString& tipAtualWMS) override;
  // A cancelled entry note: its untouched receivings go, a receiving
  // already worked on refuses the cancellation.
  void CancelaRecebimentosNota(qint64 nuNota) override;
  void ExcluiRecebimentosNota(qint64 nuNota, const QString& recusa, bool comNumero);

  // ---- cancelling notes held by the warehouse (dmWMSCancelamento.cpp) ----
  // Whether the note may be cancelled: raises while a conference or a task
  // to an undefined checkout runs; asks when the work already started.
  bool ValidaCancelamentoNota(qint64 nuNota, const QString& tipAtualWMS) override;
  bool PodeCancelarNota(qint64 nuNota, const QString& tipAtualWMS) { return ValidaCancelamentoNota(nuNota, tipAtualWMS); }
  // A cancelled outbound note leaves its separations: untouched ones lose
  // the note, its items and its share of the separation task; a separation
  // in checkout conference or released from its dock refuses.
  void CancelaSeparacoesNota(qint64 nuNota) override;
  void RetiraNotaSeparacao(qint64 nuSeparacao, qint64 nuNota);
  bool TarefaIniciada(qint64 nuTarefa);
  // The replenishments not yet started that a task item waits for are
  // deleted with their pending stock.
  void ExcluiReabastecimentosDependentes(qint64 nuTarefa, int sequencia);
  // A note whose stock the warehouse took out of its addresses
  // (occurrence rows); cancelling it puts that stock back.
  bool NotaGeradaPeloWMS(qint64 nuNota) override;
  void EstornaNotaGeradaWMS(qint64 nuNota) override;
  void DevolveEstoqueOcorrencias(qint64 nuNota);
  // A cancelled purchase return brings its goods back: the dock asked
  // first (Cancel raises), then one receiving of the origin items with the
  // quantities the return took.
  void PedeDadosRecebimento() override;
  void GeraRecebimentoDevolucaoCompra(qint64 nuNota) override;
  qint64 GeraRecebimentoDevolucao(qint64 nuNota, int codDoca, TDateTime data);

  // ---- addresses: candidates, single-address rules, capacity (dmWMSEnderecos.cpp) ----
  QList<TEnderecoCandidato> EnderecosPermitidos(const TPedidoCandidatos& p);
  bool ProdutoPossuiEnderecoExclusivo(int codProd);
  // The single-address checks of a typed destination, in their order;
  // each raises its refusal.
  void ValidaEnderecoDestino(const TItemTarefa& item, int codEnd);
  QString ValidaRaizEmpresa(int codEnd, int codEmp);
  QString ValidaEmpresaEndereco(int codEnd, int codEmp);
  QString ValidaPaleteEndereco(int codEnd, qint64 idPalete);
  QString ValidaProdutoEndereco(int codEnd, int codProd);
  QString ValidaControleEndereco(int codEnd, int codProd, const QString& controle);
  QString ValidaUnidadeEndereco(int codEnd, int codProd, const QString& codVol);
  QString ValidaLocalEndereco(int codEnd, int codLocal);
  QString ValidaDataRecEndereco(int codEnd, int codProd, TDateTime dtRec);
  // Free capacity of the address for the product in `codVol`; nullopt
  // when the address has no limits. `unidArmaz` cuts it to whole units of
  // that unit first.
  std::optional<num::Decimal> CapacidadeLivre(int codEnd, int codProd, const QString& codVol,
                                              const QString& unidArmaz = QString(), qint64 idPalete = 0);
  // The planned stock of the run.
  void LimpaEstoquePlanejado();
  void AdicionaEstoquePlanejado(const QString& tipo, int codEnd, int codProd, const QString& controle,
                                const QString& codVol, num::Decimal qtd, TDateTime dtRec);
  void RemoveEstoquePlanejado(const QString& tipo, int codEnd, int codProd, const QString& controle,
                              const QString& codVol, num::Decimal qtd);
  num::Decimal SaidasPlanejadas(int codEnd, int codProd);
  num::Decimal EntradasPlanejadas(int codEnd, int codProd);
  const QHash<QString, TEstoquePlanejado>& EstoquePlanejado() const { return estPlan_; }
  const QHash<QString, TEstoquePlanejadoUnidade>& EstoquePlanejadoUnidade() const { return estPlanVol_; }

  // ---- tasks and task items (dmWMSTarefas.cpp) ----
  void AbreTarefas();
  qint64 CriaTarefa(int codTarefa, int codEmpOC, qint64 ordemCarga);
  int AdicionaItemTarefa(const TItemTarefa& item);
  // Adds the item on a line of its own (never grouped with another), so
  // that a dependency can make it alone wait for a movement.
  int AdicionaItemSemAgrupar(const TItemTarefa& item);
  void OrdenaItensTarefa(int tipo, bool doUm);
  void AdicionaDependencia(qint64 nuTarefaDep, int seqDep, num::Decimal qtdDep, int sequencia, qint64 nuTarefa);
  void AjustaDependencias(qint64 nuTarefa);
  void GravaDependencias();
  bool GravaItemTarefa(qint64 nuTarefa, int sequencia, bool manual, const TItemTarefa& item);
  // Writes the list into nuTarefa (or into new tasks for provisional
  // numbers) and books the pending stock of each item.
  void GravaItensTarefa(qint64 nuTarefa, bool converteUnidade, int codEmpOC, qint64 ordemCarga);
  qint64 GeraTarefaTransferencia();
  std::vector<TItemTarefa>& ItensTarefa() { return itens_; }
  const std::vector<TDependenciaTarefa>& Dependencias() const { return deps_; }
  // Changes the destination of a planned item after the single-address
  // checks; the planned entry moves with it. A non-numeric text is refused.
  void AlteraDestinoItem(TItemTarefa& item, const QString& destinoDigitado);
  void AlteraOrigemItem(TItemTarefa& item, int novaOrigem);
  // The vertical-movement address for a move to or from `codEnd`: its
  // preferred one, or, when that holds stock or is used by the run, the
  // first free one under its parent.
  int EnderecoMovVertical(int proposto, int codEnd, const QString& enderecoItem);
  bool ProibeAgrupar = false;

  // ---- stock, pallet and special addresses (dmWMSEstoque.cpp) ----
  bool ExisteEstoqueWMS(int codEmp, int codLocal, const QString& codVol, const QString& controle, int codProd,
                        int codEnd);
  void InsereEstoqueWMS(int codEmp, int codLocal, const QString& codVol, const QString& controle, int codProd,
                        int codEnd, TDateTime dtRec = 0);
  void SomaEstoque(int codEmp, int codLocal, num::Decimal qtd, const QString& codVol, const QString& controle,
                   int codProd, int codEnd);
  void SomaEntradaPendente(int codEmp, int codLocal, num::Decimal qtdPadrao, num::Decimal qtd,
                           const QString& codVol, const QString& controle, int codProd, int codEnd);
  void SomaSaidaPendente(int codEmp, int codLocal, num::Decimal qtdPadrao, num::Decimal qtd, const QString& codVol,
                         const QString& controle, int codProd, int codEnd);
  void ReservaEntradaPendente(int codEmp, int codLocal, const QString& codVol, const QString& controle, int codProd,
                              int codEnd, num::Decimal qtd);
  void ReservaSaidaPendente(int codEmp, int codLocal, const QString& codVol, const QString& controle, int codProd,
                            int codEnd, num::Decimal qtd);
  void ReservaEstoque(int codEmp, int codLocal, const QString& codVol, const QString& controle, int codProd,
                      int codEnd, num::Decimal qtd);
  num::Decimal EstoqueEnderecoUnidade(int codEmp, int codLocal, const QString& codVol, const QString& controle,
                                      int codProd, int codEnd);
  void ConverteUnidadeEstoque(int codEmp, int codLocal, num::Decimal qtd, const QString& unidadeDestino,
                              const QString& unidadeOrigem, const QString& controle, int codEnd, int codProd);
  bool ExisteOutraUnidadeEndereco(int codEnd, int codProd, const QString& codVol);
  // The unit of the product's stock at the address with the lowest factor
  // (the largest unit); empty when there is none.
  QString UnidadeEstoqueEndereco(int codEmp, int codLocal, const QString& controle, int codEnd, int codProd);
  // The stock of a unit at the address moved into the standard unit.
  void ConverteEstoqueParaPadrao(int codEmp, int codLocal, const QString& codVol, const QString& controle, int codEnd,
                                 int codProd);
  void GravaTransferenciaRecebimento(qint64 nuRecebimento, qint64 nuTransferencia);
  void ExecutaItensManuais(qint64 nuTarefa, int sequencia);
  // One transfer task executed at once (divergent goods moved to their
  // address): the task, its transfer record and item, the stock moved, the
  // task finished. Returns the task.
  qint64 TransfereImediato(int codEmp, int codProd, num::Decimal qtdDest, num::Decimal qtdOrig, const QString& controle,
                           const QString& volDest, const QString& volOrig, int destino, int origem);
  // Deletes a task item; an item on a pallet takes its pallet row along.
  void ExcluiItemTarefa(qint64 nuTarefa, int sequencia);
  bool ExistePaleteEstoque(int codEmp, int codLocal, const QString& codVol, const QString& controle, int codProd,
                           int codEnd);
  num::Decimal QtdePalete(int codProd, const QString& codVol);
  int EnderecoAvaria(int codEmp);
  int EnderecoPerda(int codEmp);
  int EnderecoDivergencia(int codEmp);
  int EnderecoSobra(int codEmp);

  // Called between the checks of a send and its writing (tests hold two
  // sessions there). The progress of a send goes to RegistroProgressoWMS.
  std::function<void()> AntesDeGravar;

 private:
  friend class TdmWMSArmazemTeste;
  db::Connection& C() const;
  QVariantMap Cabecalho(qint64 nuNota);
  QString CampoEmpresa(int codEmp, const char* coluna);
  int InteiroEmpresa(int codEmp, const char* coluna);
  void LinhaProduto(int codProd);
  QList<QVariantMap> NotasDaLista(const QList<qint64>& notas);
  QString ChaveEstPlan(int codEnd, int codProd) const;
  QString ChaveEstPlanVol(int codEnd, int codProd, const QString& codVol) const;
  void AtualizaEstoqueRelativo(const QString& colunas, int codEmp, int codLocal, const QString& codVol,
                               const QString& controle, int codProd, int codEnd, num::Decimal qtd,
                               num::Decimal qtdPadrao);
  void GaranteEstoque(int codEmp, int codLocal, const QString& codVol, const QString& controle, int codProd,
                      int codEnd);
  TDmTSI& dm_;
  bool carregado_ = false;
  TParametrosWMS par_;
  TSqlWMS sql_;
  bool garantia_ = false;
  QList<qint64> recebimentosNota_, separacoesNota_;
  struct Produto {
    bool lido = false;
    QString codVol;
    int decQtd = 0;
    num::Decimal m3, peso;
    int lastro = 0, camadas = 0, codGrupo = 0;
    QString tipContEst, tipContEstWMS;
    QString descr;
  };
  QHash<int, Produto> produtos_;
  struct VolAlt {
    bool existe = false;
    QString divideMultiplica;
    num::Decimal quantidade;
    QString codBarra;
    int lastro = 0, camadas = 0;
  };
  VolAlt volAlt_;
  int volAltProd_ = -1;
  QString volAltVol_;
  QHash<QString, TEstoquePlanejado> estPlan_;
  QHash<QString, TEstoquePlanejadoUnidade> estPlanVol_;
  std::vector<TItemTarefa> itens_;
  std::vector<TDependenciaTarefa> deps_;
  int seqItens_ = 0;
  int seqQuebra_ = 0;
  QList<qint64> tarefasCriadas_;
  QString relatorio_;
  QHash<QString, num::Decimal> alocado_;  // grouped picking stock promised in the current build
  bool balcao_ = false;
  bool docaCompartilhada_ = false;
  bool emRotaVertical_ = false;
  TDadosDoca docaDevolucao_;
  QString relatorioCorte_;
  void DefineSqlCorte();
  int AdicionaItemSimples(TItemTarefa item, int sequenciaDada);
  // ---- replenishment, flow rack, storage planning and the return of separated goods
  // (dmWMSReabastecimento.cpp, dmWMSArmazenagem.cpp, dmWMSDevolucao.cpp) ----
 public:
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
  // The unit and quantity an address takes (its stored or expected unit
  // when `usaUnidadeEndereco`).
  QPair<QString, num::Decimal> UnidadeDestinoEndereco(int codEnd, int codProd, num::Decimal qtd, bool usaUnidadeEndereco,
                                                      const QString& codVol);
  // The planning error text shared by separation and storage.
  const QString& ErroPlanejamento() const { return erroPlan_; }

  // Storage of goods standing at an address (task code 2).
  struct TLinhaArmazenar {
    int CodEmpWMS = 0, CodEndWMS = 0, CodLocal = 0, CodProd = 0;
    QString Controle, CodVol, CodVolCompra, DescrProd;
    num::Decimal Qtde;
    qint64 IdPalete = 0;
  };
  void MontaProdutosArmazenar(const QList<TLinhaArmazenar>& linhas, int origem);
  void PlanejaArmazenagem(int origem, TDateTime dtRecebimento);
  const QList<TLinhaArmazenar>& ProdutosArmazenar() const { return prodArmazenar_; }
  const QString& ErroArmazenagem() const { return erroArm_; }

  // A cancelled note's goods already separated go back to storage through
  // a new storage task (returned); the executed items of a started task
  // likewise, the items in execution reversed.
  qint64 DevolveSeparadosArmazenagem(qint64 nuNota, qint64 nuSeparacao);
  qint64 DevolveExecutadosArmazenagem(qint64 nuTarefa, qint64 nuNota, qint64 nuSeparacao);
  int OrigemDevolucao(qint64 nuSeparacao);
  // The storage task of a return waits for the separation task's items
  // still bringing its goods to where it takes them from.
  void PassaDependenciasSeparacao(qint64 nuTarefaSeparacao, qint64 nuTarefaArmazenagem);
  void MarcaNotaCancelada(qint64 nuSeparacao, qint64 nuTarefa, qint64 nuNota);
  void CancelaReabastecimentosDependentes(qint64 nuTarefa, int sequencia);
  // The checkout's stock beyond what the separation still needs moved to
  // the company's divergence address.
  void TransfereDivergenciaCheckout(qint64 nuSeparacao, int checkout);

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
  int destinoSepAtual_ = 0;                     // where the generation's separation items take the goods
  QString erroPlan_, erroArm_;
  QList<TLinhaArmazenar> itensArm_, prodArmazenar_;
  void DefineSqlReabastecimento();
  void LimpaReabastecimentos();
  num::Decimal CapacidadeFisica(int codEnd, int codProd, const QString& codVol);
  num::Decimal ColocaArmazenagem(const TLinhaArmazenar& l, const QString& unidade, num::Decimal q, int origem,
                                 TDateTime dtRec, bool controleImporta);
  qint64 GravaTarefaArmazenagem();

  // ==== the conference of receivings and separations (dmWMSConferencia.cpp, dmWMSConferenciaApoio.cpp) ====
 public:
  // A scanned code resolved to a product: `codProd` comes in with the
  // product stored on the counted row and leaves with the one found (0:
  // none); the local and control found stay in LocalLocalizado and
  // ControleLocalizado. Stock bar codes first, then unit bar codes, then
  // the product's reference.
  bool LocalizaProdutoCodBarra(const QString& codBarra, int& codProd, const QString& controleContado = QString());
  int LocalLocalizado() const { return localLoc_; }
  const QString& ControleLocalizado() const { return controleLoc_; }
  // The counted rows of a conference the checks read (all of them, or
  // only those not sent back), then the sum of a note item's counts over
  // them. `qualquerControle` sums a lot product's rows of any lot (the lot
  // read is then told apart by ControleLido).
  void AbreConferencia(qint64 nuConferencia, bool todas);
  bool SomaContagem(int codProd, int codLocal, const QString& controle, TSomaContagem& soma,
                    bool qualquerControle = false);
  // The checks: true when the conference shows no divergence. With
  // `gravaEstado` false (the release guards) they only read: no state, no
  // purchase unit and no label is written.
  bool ConferenciaRecebimentoOk(qint64 nuRecebimento, bool gravaEstado = true);
  bool ConferenciaExpedicaoOk(qint64 nuSeparacao, qint64 nuConferencia, bool gravaEstado = true);
  bool ConfereSeparacaoPortaPalete(qint64 nuSeparacao, qint64 nuConferencia, bool gravaEstado = true);
  // The divergences of the last check; only the action and the damaged-
  // goods acceptance of a row change afterwards.
  const QList<TErroConferencia>& ErrosConferencia() const { return errosConf_; }
  QList<TErroConferencia> ErrosConferencia(const QString& comando) const;
  void AlteraComandoErro(int linha, const QString& comando);
  void AlteraReceberAvaria(int linha, bool receber);
  void ListaCodBarrasNaoLocalizados(qint64 nuConferencia);
  // STATUSCONF of a receiving ("R") or separation, written only when it
  // differs; true when written.
  bool GravaStatusConferencia(const QString& tipo, qint64 numero, int status);
  bool ExisteRecontagem(qint64 nuConferencia, int codEmp, const QString& controle, int codLocal, int codProd);
  bool ExisteRecontagemAberta(qint64 nuConferencia);
  num::Decimal QtdeCanceladaSeparacao(qint64 nuSeparacao, int codProd, const QString& controle, int codLocal);
  QList<TItemConferido> AbreItensRecebimento(qint64 nuRecebimento);
  QList<TItemConferido> AbreProdutosSeparacao(qint64 nuSeparacao);
  QList<QVariantMap> AbreRecebimentosDoca(int codDoca);
  QList<QVariantMap> AbreSeparacoesDoca(int codDoca);
  bool SeparacaoTemEtiquetas(qint64 nuSeparacao);
  // The volumes of a separation asked and their labels registered with the
  // company's web service; false when the person cancelled the volumes
  // (nothing registered). The dock's labels likewise.
  bool RegistraVolumesSeparacao(qint64 nuSeparacao);
  void RegistraEtiquetasDoca(int codDoca);
  bool ConferenciaTemAvariaRecebida(qint64 nuConferencia);
  // The damaged goods counted in the separation's conference moved from
  // `codEndOrigem` to the company's damage address by a transfer task (0:
  // nothing damaged).
  qint64 TransfereAvarias(qint64 nuSeparacao, int codEndOrigem);
  bool NotaTemProducao(qint64 nuNota);
  // The main formula's accepted shortfall and excess (percent) of the
  // product for a variation.
  QPair<num::Decimal, num::Decimal> AbreFaixaFormula(int codProd, qint64 variacao);
  void GravaVolCompraContagem(qint64 nuConferencia, int codProd, const QString& codBarra, const QString& codVol);
  QString UnidadeItemNota(qint64 nuNota, int codProd);
  static TDateTime DataPorPeriodo(const QString& periodo, TDateTime data);

 private:
  struct LinhaContada {
    int Sequencia = 0, CodProd = 0;
    QString CodBarra, Controle, AceitarDif, Devolver, ReceberAvaria, CodVolCompra;
    num::Decimal QtdConf, QtdAvaria;
  };
  struct ProdutoConf {
    bool lido = false;
    QString descr, complemento, codVol;
  };
  TErroConferencia NovoErro(int codProd);
  const ProdutoConf& ProdutoConferencia(int codProd);
  bool ControleImporta(int codProd);
  bool ProdutoLote(int codProd);
  int FechaConferencia(bool ok, qint64 nuConferencia, const QString& tipo, qint64 numero, int statusAnterior,
                       bool gravaEstado);
  TdmNFE& ModuloNFe();
  QString tipoConf_;
  QString atualEstConf_;
  int codEmpConf_ = 0;
  int localLoc_ = 0;
  QString controleLoc_ = QStringLiteral(" ");
  QList<LinhaContada> contagens_;
  QList<TErroConferencia> errosConf_;
  QHash<int, ProdutoConf> produtosConf_;
};

// Registers the module as the program's warehouse (RegistroDmWMS).
void RegistraDmWMSArmazem(TDmTSI& dm);
