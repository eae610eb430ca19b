#pragma once
// The release request ("Solicitação de Liberação de Limites"): a business
// rule that fails records here the document, the limit event and the values
// involved (TSILIB), and then aborts its operation; a liberator decides the
// request in the release frame, and the operation passes when it is
// repeated and finds a release of at least the value it needs. The dialog
// is modal and belongs to the caller; with MostrarDialogo false it confirms
// at once without showing anything. The request is committed before it is
// e-mailed to its liberator.
#include <QList>

#include "base/TovOkCan.h"
#include "base/security/regrasLiberador.h"
#include "platform/num/Decimal.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QWidget;
class TDmTSI;
namespace db {
class DataSet;
class Query;
}  // namespace db

class TfrmSolicitLibLimite : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmSolicitLibLimite(QWidget* parent = nullptr);
  ~TfrmSolicitLibLimite() override;

  // Records or updates the request and, with MostrarDialogo, shows the
  // dialog; raises "Cancelado a pedido do usuário." when it is not closed
  // with OK.
  void RegistrarSolicitacao(qint64 NUCHAVE, int EVENTO, const QString& TABELA, num::Decimal VLRATUAL,
                            num::Decimal VLRLIMITE, num::Decimal VLRTOTAL, bool MostrarDialogo, int SEQUENCIA = 0,
                            const QString& Observacao = QString(), int NUCLL = 0);
  void SolicitarLiberacao(qint64 NUCHAVE, int EVENTO, const QString& TABELA, num::Decimal VLRATUAL,
                          num::Decimal VLRLIMITE, num::Decimal VLRTOTAL, int SEQUENCIA = 0, const QString& Observacao = QString(), int NUCLL = 0);
  // The same dialog for an existing request, read-only; never raises on close.
  void ExibirSolicitacao(qint64 NUCHAVE, int EVENTO, const QString& TABELA, num::Decimal VLRATUAL,
                         num::Decimal VLRLIMITE, num::Decimal VLRTOTAL, int SEQUENCIA = 0, int NUCLL = 0);

  // Unticks "Enviar E-Mail" when the chosen liberator does not take
  // requests of the event by e-mail.
  void AjustaEnvioEmail();
  // Sends the request to the liberator's EMAILSOLLIB.
  void EnviaEmailSolicitacao();
  // First-level choice of the liberator rules for the request being edited.
  void EscolheLiberadorRegras(db::DataSet& Solicitacao);
  bool ExistemRegrasLiberador(db::DataSet& Solicitacao);

  void btnOKClick();
  void btnCancelaClick();

  // The request row (TSILIB) and the candidate liberators (CODUSU, NOMEUSU).
  db::Query* queSolicitacao = nullptr;
  db::Query* queLiberadores = nullptr;

  QLineEdit* edtTabela = nullptr;
  QComboBox* cbEvento = nullptr;
  QLineEdit* edtSolicitante = nullptr;
  QLineEdit* edtDataSolicitacao = nullptr;
  QLabel* lblVlrLimite = nullptr;
  QLineEdit* edtVlrLimite = nullptr;
  QLineEdit* edtPercLimite = nullptr;
  QLabel* lblVlrAtual = nullptr;
  QLineEdit* edtVlrAtual = nullptr;
  QLineEdit* edtPercAtual = nullptr;
  QLineEdit* edtVlrLiberado = nullptr;
  QComboBox* cmbLiberador = nullptr;
  QLineEdit* edtDataLiberacao = nullptr;
  QPlainTextEdit* memObservacao = nullptr;
  QPlainTextEdit* memObsCompl = nullptr;
  QLineEdit* edtObsLib = nullptr;
  QLineEdit* edtPercAnterior = nullptr;
  QLineEdit* edtVlrAnterior = nullptr;
  QWidget* pnlEvento16 = nullptr;
  QLabel* lblEvento16 = nullptr;
  QCheckBox* chkEnviarEmail = nullptr;

  // Rules of the chosen level left over after the choice (more liberators
  // at that level): OK tells that only one request is made.
  QList<TRegraLiberador> RegrasRestantes;
  bool RegrasLidas = false;
  bool SomenteLeitura = false;

 protected:
  // Shows the dialog modally (tests replace it).
  virtual int ExecutaModal();
  void closeEvent(QCloseEvent* e) override;

 private:
  void Prepara(qint64 nuChave, int evento, const QString& tabela, num::Decimal vlrAtual, num::Decimal vlrLimite,
               num::Decimal vlrTotal, int sequencia, int nuCll);
  void AbreLiberadores(int evento, num::Decimal vlrAtual, num::Decimal vlrLimite, num::Decimal vlrTotal);
  int Solicitante(const QString& tabela, qint64 nuChave);
  int LiberadorEvento23(qint64 nuNota);
  int LiberadorEvento41(qint64 nuNota, num::Decimal vlrAtual, num::Decimal vlrLimite, num::Decimal vlrTotal);
  void Mostra();
  void GravaCampos();
  // Stores the row being edited through the central module's own short
  // transaction, never the caller's.
  void GravaSolicitacao(db::Query& q);
  int LiberadorEscolhido() const;
  void SelecionaLiberador(int codUsu);
  TDmTSI& dm_;
  int alturaProjetada_ = 540;
  bool temAdRequisit_ = false;
  bool confirmado_ = false;
  int ultimoTestado_ = -1;
  num::Decimal valorOperacao_;
};
