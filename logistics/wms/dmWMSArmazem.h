#pragma once
// The warehouse module: the one implementation of the note engine's
// warehouse port (commercial/notes/ports/armazemNota.h). It keeps the
// warehouse settings, its SQL texts, its code lists and the company and
// note answers, and holds the parts that do the work, one per subject, each
// with its own state (dmWMS<part>.h): docks and agenda, units, addresses,
// stock, tasks, replenishment, storage planning, returns, sending and its
// checks, separations, cuts, release guards, cancellations and the
// conference. The port's calls are forwarded to the part that answers them.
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
#include <memory>
#include <optional>
#include <vector>

#include "commercial/notes/ports/armazemNota.h"
#include "logistics/wms/sqlWMS.h"
#include "logistics/wms/tiposWMS.h"
#include "platform/num/Decimal.h"
#include "platform/os/DateTime.h"

class TDmTSI;
class TArmazenagemWMS;
class TCancelamentoWMS;
class TConferenciaWMS;
class TCorteWMS;
class TDevolucaoWMS;
class TDocasWMS;
class TEnderecosWMS;
class TEnvioWMS;
class TEstoqueWMS;
class TLiberacaoWMS;
class TReabastecimentoWMS;
class TSeparacaoWMS;
class TTarefasWMS;
class TUnidadesWMS;
namespace db {
class Connection;
}

class TdmWMSArmazem : public TdmWMS {
 public:
  explicit TdmWMSArmazem(TDmTSI& dm, QObject* dono = nullptr);
  ~TdmWMSArmazem() override;
  TDmTSI& Dm() const { return dm_; }

  // The note header and company values every part reads.
  db::Connection& C() const;
  QVariantMap Cabecalho(qint64 nuNota);
  QString CampoEmpresa(int codEmp, const char* coluna);
  int InteiroEmpresa(int codEmp, const char* coluna);

  // ---- the module's parts, each with its own state (dmWMS<part>.h) ----
  TDocasWMS& Docas() { return *docas_; }
  TCorteWMS& Corte() { return *corte_; }
  TUnidadesWMS& Unidades() { return *unidades_; }
  TEnderecosWMS& Enderecos() { return *enderecos_; }
  TEstoqueWMS& Estoque() { return *estoque_; }
  TTarefasWMS& Tarefas() { return *tarefas_; }
  TReabastecimentoWMS& Reabastecimento() { return *reabastecimento_; }
  TArmazenagemWMS& Armazenagem() { return *armazenagem_; }
  TDevolucaoWMS& Devolucao() { return *devolucao_; }
  TSeparacaoWMS& Separacao() { return *separacao_; }
  TEnvioWMS& Envio() { return *envio_; }
  TLiberacaoWMS& Liberacao() { return *liberacao_; }
  TCancelamentoWMS& Cancelamento() { return *cancelamento_; }
  TConferenciaWMS& Conferencia() { return *conferencia_; }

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
  QList<TDocaLivre> AbreDocasLivres(const QString& tipo, bool balcao);
  bool VerificaDocaEmUso(int codDoca, int codEmpOC, bool gera, qint64 ordemCarga);

  // ---- sending notes: the note engine's calls (dmWMSEnvio.h) ----
  bool ItensParaEnviarWMS(qint64 nuNota) override;
  void EnviaSelecaoRecebimento(const QList<qint64>& notas) override;
  void EnviaSelecaoExpedicao(const QList<qint64>& notas, const QString& tipMov) override;
  bool EnviaNaConfirmacao(qint64 nuNota) override;
  bool EscolheDocaConfirmacao(TEnvioWMSConfirmacao& envio) override;
  void AgendaDocaConfirmacao(const TEnvioWMSConfirmacao& envio) override;
  QString EnviaNotaConfirmada(qint64 nuNota, const TEnvioWMSConfirmacao& envio) override;

  // ---- release guards: the note engine's calls (dmWMSLiberacao.h) ----
  void ValidaLiberacaoWMS(qint64 nuNota, const QString& letra, const QString& tipAtualWMS) override;
  void ValidaConfirmacaoRecebimento(qint64 nuNota) override;
  void ValidaExclusaoNota(qint64 nuNota, const QString& tipAtualWMS) override;
  void CancelaRecebimentosNota(qint64 nuNota) override;

  // ---- cancelling notes: the note engine's calls (dmWMSCancelamento.h) ----
  bool ValidaCancelamentoNota(qint64 nuNota, const QString& tipAtualWMS) override;
  bool PodeCancelarNota(qint64 nuNota, const QString& tipAtualWMS) { return ValidaCancelamentoNota(nuNota, tipAtualWMS); }
  void CancelaSeparacoesNota(qint64 nuNota) override;
  bool NotaGeradaPeloWMS(qint64 nuNota) override;
  void EstornaNotaGeradaWMS(qint64 nuNota) override;
  void PedeDadosRecebimento() override;
  void GeraRecebimentoDevolucaoCompra(qint64 nuNota) override;

  // Called between the checks of a send and its writing (tests hold two
  // sessions there). The progress of a send goes to RegistroProgressoWMS.
  std::function<void()> AntesDeGravar;
  // The mode of the send being built, set by its checks and read by the
  // separation, replenishment and cut planners: a send under guarantee
  // (its goods taken from the guarantee address), a counter sale.
  bool ModoGarantia() const { return garantia_; }
  void DefineModoGarantia(bool garantia) { garantia_ = garantia; }
  bool Balcao() const { return balcao_; }
  void DefineBalcao(bool balcao) { balcao_ = balcao; }

  // The errors dialog: rolls back the caller's open work first when asked
  // (the transaction ticket of the operation), and Cancel raises
  // "Cancelado a pedido do usuário.". The warning cannot be cancelled.
  void MostraErros(const QString& texto);
  void MostraAviso(const QString& texto);

 private:
  friend class TdmWMSArmazemTeste;
  friend class TParteWMS;
  TDmTSI& dm_;
  bool carregado_ = false;
  TParametrosWMS par_;
  TSqlWMS sql_;
  QList<qint64> recebimentosNota_, separacoesNota_;
  bool garantia_ = false, balcao_ = false;
  // The parts, made by the constructor after the settings and SQL texts
  // they refer to.
  std::unique_ptr<TDocasWMS> docas_;
  std::unique_ptr<TCorteWMS> corte_;
  std::unique_ptr<TUnidadesWMS> unidades_;
  std::unique_ptr<TEnderecosWMS> enderecos_;
  std::unique_ptr<TEstoqueWMS> estoque_;
  std::unique_ptr<TTarefasWMS> tarefas_;
  std::unique_ptr<TReabastecimentoWMS> reabastecimento_;
  std::unique_ptr<TArmazenagemWMS> armazenagem_;
  std::unique_ptr<TDevolucaoWMS> devolucao_;
  std::unique_ptr<TSeparacaoWMS> separacao_;
  std::unique_ptr<TEnvioWMS> envio_;
  std::unique_ptr<TLiberacaoWMS> liberacao_;
  std::unique_ptr<TCancelamentoWMS> cancelamento_;
  std::unique_ptr<TConferenciaWMS> conferencia_;
};

// Registers the module as the program's warehouse (RegistroDmWMS).
void RegistraDmWMSArmazem(TDmTSI& dm);
