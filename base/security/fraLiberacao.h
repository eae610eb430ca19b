#pragma once
// The release frame: the liberator identifies himself with name and
// password, filters the release requests addressed to him, and releases
// (fully or for less), refuses, reopens or changes them within his limits.
// The list keeps changes in memory only: each decision is written to TSILIB
// after its post, in one transaction with the next cascade level and the
// documents that wait on the event, and only while the request is as it was
// read. After the commit the next level is told by e-mail and the released
// note may be confirmed.
#include <QFrame>
#include <QStringList>

#include "base/TovQuery.h"
#include "base/security/regrasLiberador.h"
#include "platform/os/DateTime.h"

class QAction;
class QCheckBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QTimer;
class TDmTSI;
class TTovGrade;
class TforFiltros;
namespace db {
class DataSet;
class GridModel;
class Query;
class UpdateSQL;
}  // namespace db

class TfraLiberacao : public QFrame {
  Q_OBJECT
 public:
  explicit TfraLiberacao(QWidget* parent = nullptr);
  ~TfraLiberacao() override;

  void Prepara(qint64 NUCHAVE, bool Embutido);
  void Inicializa();
  bool DentroDoLimite();
  bool ValidaLimiteBonificacao();
  void DesabilitarTimer();
  void HabilitarTimer();
  void SalvaLayout();

  // Apply: checks the liberator, asks the filter and opens the list.
  void btnAplicarClick();
  void btnFiltrosClick();
  void btnLiberarClick();
  void btnNegarClick();
  // The "Liberado" entry (and a double click): releases a pending request,
  // reopens a decided one.
  void LiberadoClick();
  void LimparFiltroClick();
  void RecarregarClick();
  void ConfirmaAutomaticoClick();
  void OrdenaPor(const QString& campo);

  // Cascade: the next level of the current request, and its e-mail.
  void CriaProximoNivel();
  void EnviaEmailCascata(const QString& Destinatarios, const QString& Remetente);

  // Follow-up actions.
  bool PodeConfirmarNota();
  // status: the STATUSNOTA read, handed to the engine with the note.
  bool TentaConfirmarNota(qint64 NUNOTA, QString& status);
  void ConfirmaNotaLiberada(qint64 NUNOTA);
  void ConfirmarNotaClick();
  void ConfirmarTodasClick();
  void EliminarPendenciasNotasClick();
  void EliminarPendenciasPagamentosClick();
  void DescontosFinanceirosClick();
  void FichaParceiroClick();
  void DetalhesNotaClick();
  void RentabilidadeClick();
  void DetalhesLiberacaoClick();
  void SaldoMetasClick();
  void AprovacoesClick();
  // Enables the buttons and menu entries for the current row.
  void AtualizaAcoes();

  // The folder and file name of the findings file; false when cancelled.
  // The default asks through the ui seam's input queries.
  static std::function<bool(QString& pasta, QString& arquivo)> PerguntaArquivoAchados;

  // The liberator who applied (his own fields; the logged user stays the
  // current user of the central data module).
  int CodUsuLib = 0;
  int CodGrupoLib = 0;
  QString NomeUsuLib;
  TDateTime DatHoje = 0;
  QString VALNOTACONF, VALEVE18ULTIMO, LIBNOTAUNICAVEZ;
  QStringList Template;
  QStringList Configuracao;
  bool Embutido = true;

  // The list keeps its grid layout per liberator (SalvaLayout).
  TTovQuery* queLiberacoes = nullptr;
  db::UpdateSQL* updLiberacoes = nullptr;
  db::GridModel* modelo = nullptr;
  TforFiltros* Filtros = nullptr;

  QLineEdit* edtUsuario = nullptr;
  QLineEdit* edtSenha = nullptr;
  QLineEdit* edtNroUnico = nullptr;
  QLineEdit* edtSolicitanteIni = nullptr;
  QLineEdit* edtSolicitanteFim = nullptr;
  QLineEdit* edtDataIni = nullptr;
  QLineEdit* edtDataFim = nullptr;
  QCheckBox* chkPendentes = nullptr;
  QCheckBox* chkNegadas = nullptr;
  QCheckBox* chkMenor = nullptr;
  QSpinBox* spnTempo = nullptr;
  QPushButton* btnAplicar = nullptr;
  QPushButton* btnFiltros = nullptr;
  QPushButton* btnDetalhesNota = nullptr;
  QPushButton* btnDetalhesLiberacao = nullptr;
  QPushButton* btnFichaParceiro = nullptr;
  QPushButton* btnRentabilidade = nullptr;
  QPushButton* btnNegar = nullptr;
  QPushButton* btnLiberar = nullptr;
  TTovGrade* grdLiberacoes = nullptr;
  QMenu* popLiberacoes = nullptr;
  QAction* mnuLiberado = nullptr;
  QAction* mnuEliminarNotas = nullptr;
  QAction* mnuConfirmarNota = nullptr;
  QAction* mnuConfirmarTodas = nullptr;
  QAction* mnuLimparFiltro = nullptr;
  QAction* mnuFichaParceiro = nullptr;
  QAction* mnuDescontos = nullptr;
  QAction* mnuRecarregar = nullptr;
  QAction* mnuEliminarPagamentos = nullptr;
  QAction* mnuConfirmaAutomatico = nullptr;
  QAction* mnuSaldoMetas = nullptr;
  QAction* mnuAprovacoes = nullptr;
  QTimer* tmrAplicar = nullptr;

 private:
  TDmTSI& dm_;
  void MontaSQL();
  void AbreLista();
  void Recarrega();
  void Decide(bool liberar, bool negar);
  void AntesEditar(db::DataSet& ds);
  void AntesGravar(db::DataSet& ds);
  void AposGravar(db::DataSet& ds);
  void GravaDecisao(const TChaveLiberacao& chave, TProximoNivel& proximo);
  TChaveLiberacao ChaveAtual() const;
  bool NotaPendente(qint64 nuNota);
  bool TemEventoQueConfirma(qint64 nuNota);
  void TituloNaoBaixado();
  QString Config(const QString& nome, const QString& padrao = QString()) const;
  void SalvaConfig(const QString& nome, const QString& valor);
  bool inicializado_ = false;
  bool livre_ = true;
  double liberadoAntes_ = 0;
  // The request as read, for the write's condition.
  QVariant lidoDhLib_;
  double lidoVlrLiberado_ = 0;
  QString lidoReprovado_;
  bool lidoGuardado_ = false;
  int timerPausas_ = 0;
};
