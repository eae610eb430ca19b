#pragma once
// "Geração ICMS/IPI": the window that generates the fiscal books of a
// company (or of every company that keeps books) for a period: notes,
// cancelled documents, financial titles and Z reductions, each with the
// company's fiscal-book options. A run can be stopped from its progress
// panel; nothing of a stopped or failed company is kept.
#include <QList>
#include <QString>
#include <memory>

#include "base/forms/tovr1.h"
#include "fiscal/books/DmGeracao.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QSpinBox;
class TCalendarioEdit;
class TModeloMenu;
class TPesqDuplo;
namespace db {
class Query;
}

class TfrmGeracao : public TfTovr1 {
  Q_OBJECT
 public:
  explicit TfrmGeracao(QWidget* parent = nullptr);
  ~TfrmGeracao() override;

  void FormCreate() override;
  void FormClose() override;

  void btnNotasClick();
  void btnCanceladaClick();
  void btnFinClick();
  void btnReducaoZClick();
  void labEmpresaDblClick();
  void AdicionaraFavoritos1Click();

  void CarregaConfiguracao();
  void SalvaConfiguracao();
  void ValidaDatas();
  void ValidaEmpresas();
  void MigraConfiguracaoEmpresa();

  // The companies a run goes through with their options (the chosen one,
  // or every company that keeps books).
  struct TEmpresaGeracao {
    int CODEMP = 0;
    QString TRABCOMIPI;
    livros::TOpcoesEmpresa Opcoes;
  };
  QList<TEmpresaGeracao> EmpresasDaGeracao();

  // With it on, the buttons show no result message (confirmations and
  // errors still show).
  bool Silencioso = false;
  // The result text of the last run.
  QString UltimoResultado;

  std::unique_ptr<TDmGeracao> dmGeracao;

  QLabel *labEmpresa = nullptr, *GMSLabel2 = nullptr, *GMSLabel3 = nullptr, *labDatas = nullptr,
         *labNuNota = nullptr, *labMensagem = nullptr, *labProgresso = nullptr;
  TPesqDuplo *pesEmp = nullptr, *pesEmpDest = nullptr, *pesTOP = nullptr;
  QGroupBox *grbPeriodo = nullptr, *GroupBox1 = nullptr;
  TCalendarioEdit *datIni = nullptr, *datFim = nullptr;
  QCheckBox *chkEntrada = nullptr, *chkSaida = nullptr, *chkTransf = nullptr;
  QSpinBox* ediNuNota = nullptr;
  QPushButton *btnNotas = nullptr, *btnCancelada = nullptr, *btnFin = nullptr, *btnReducaoZ = nullptr,
              *btnPararGeracao = nullptr;
  QWidget* aniProgresso = nullptr;
  QMenu* PopupOp = nullptr;
  db::Query *queEmpresas = nullptr, *queTOPs = nullptr;

 protected:
  bool eventFilter(QObject* alvo, QEvent* e) override;

 private:
  // Runs a generation over the companies of the run with the window
  // disabled, the progress panel shown and its Cancelar live.
  void Executa(const std::function<void(const TEmpresaGeracao&, int destino)>& geracao, bool mostraVazio);
  int Codigo(const TPesqDuplo* p) const;
  bool cancelar_ = false;
  bool executando_ = false;
};

namespace fiscal {
// Registers the fiscal-book window in the menu model and the class registry.
void RegistraTelasLivros(TModeloMenu& modelo);
}  // namespace fiscal
