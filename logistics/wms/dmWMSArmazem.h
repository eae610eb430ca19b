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
#include "logistics/wms/dmWMSArmazenagem.h"
#include "logistics/wms/dmWMSCorte.h"
#include "logistics/wms/dmWMSDevolucao.h"
#include "logistics/wms/dmWMSDocas.h"
#include "logistics/wms/dmWMSEnderecos.h"
#include "logistics/wms/dmWMSEstoque.h"
#include "logistics/wms/dmWMSReabastecimento.h"
#include "logistics/wms/dmWMSTarefas.h"
#include "logistics/wms/dmWMSUnidades.h"
#include "logistics/wms/sqlWMS.h"
#include "logistics/wms/tiposWMS.h"
#include "platform/num/Decimal.h"
#include "platform/os/DateTime.h"

class TDmTSI;
class TdmNFE;
namespace db {
class Connection;
}

class TdmWMSArmazem : public TdmWMS {
 public:
  explicit TdmWMSArmazem(TDmTSI& dm, QObject* dono = nullptr);
  ~TdmWMSArmazem() override;
  TDmTSI& Dm() const { return dm_; }

  // The note header and company values every part reads; the rows of a
  // list of notes.
  db::Connection& C() const;
  QVariantMap Cabecalho(qint64 nuNota);
  QString CampoEmpresa(int codEmp, const char* coluna);
  int InteiroEmpresa(int codEmp, const char* coluna);
  QList<QVariantMap> NotasDaLista(const QList<qint64>& notas);

  // ---- the module's parts, each with its own state (dmWMS<part>.h) ----
  TDocasWMS& Docas() { return docas_; }
  TCorteWMS& Corte() { return corte_; }
  TUnidadesWMS& Unidades() { return unidades_; }
  TEnderecosWMS& Enderecos() { return enderecos_; }
  TEstoqueWMS& Estoque() { return estoque_; }
  TTarefasWMS& Tarefas() { return tarefas_; }
  TReabastecimentoWMS& Reabastecimento() { return reabastecimento_; }
  TArmazenagemWMS& Armazenagem() { return armazenagem_; }
  TDevolucaoWMS& Devolucao() { return devolucao_; }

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

  // The dock dialog's questions (the dialog of logistics/forms asks the module).
  QList<TDocaLivre> AbreDocasLivres(const QString& tipo, bool balcao) { return docas_.AbreDocasLivres(tipo, balcao); }
  bool VerificaDocaEmUso(int codDoca, int codEmpOC, bool gera, qint64 ordemCarga) {
    return docas_.VerificaDocaEmUso(codDoca, codEmpOC, gera, ordemCarga);
  }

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

  // Called between the checks of a send and its writing (tests hold two
  // sessions there). The progress of a send goes to RegistroProgressoWMS.
  std::function<void()> AntesDeGravar;
  // Whether the send being built is a counter sale's.
  bool Balcao() const { return balcao_; }

 private:
  friend class TdmWMSArmazemTeste;
  friend class TParteWMS;
  TDmTSI& dm_;
  bool carregado_ = false;
  TParametrosWMS par_;
  TSqlWMS sql_;
  bool garantia_ = false;
  QList<qint64> recebimentosNota_, separacoesNota_;
  QString relatorio_;
  QHash<QString, num::Decimal> alocado_;  // grouped picking stock promised in the current build
  bool balcao_ = false;
  int destinoSepAtual_ = 0;  // where the generation's separation items take the goods
  TDadosDoca docaDevolucao_;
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
  // The parts, made after the settings and SQL texts they refer to.
  TDocasWMS docas_{*this};
  TCorteWMS corte_{*this};
  TUnidadesWMS unidades_{*this};
  TEnderecosWMS enderecos_{*this};
  TEstoqueWMS estoque_{*this};
  TTarefasWMS tarefas_{*this};
  TReabastecimentoWMS reabastecimento_{*this};
  TArmazenagemWMS armazenagem_{*this};
  TDevolucaoWMS devolucao_{*this};
};

// Registers the module as the program's warehouse (RegistroDmWMS).
void RegistraDmWMSArmazem(TDmTSI& dm);
