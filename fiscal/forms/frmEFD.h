#pragma once
// "Geração de Arquivo - EFD - Escrituração Fiscal Digital": the window that
// writes the digital fiscal book file of a company (or of several, one file
// each) for one month, with the blocks and records its configuration asks
// for. Data problems go to "<file>.erro", opened in the desktop's program.
#include <QString>

#include "base/forms/tovr1.h"
#include "fiscal/efd/geradorEFD.h"

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class TCalendarioEdit;
class TModeloMenu;
class TPesqDuplo;
class TdmLIV;
namespace db {
class Query;
}

class TfrmEFD : public TfTovr1 {
  Q_OBJECT
 public:
  explicit TfrmEFD(QWidget* parent = nullptr);
  ~TfrmEFD() override;

  void FormCreate() override;
  void FormClose() override;

  void btnOKClick();
  void pesEmpresaExit();
  void labEmpresaDblClick();

  void LeConfiguracoes();
  void SalvaConfiguracoes();
  // The window's choices checked (the messages of the run's checks).
  efd::OpcoesEFD ValidaFiltros();
  // The company chooser; false when cancelled or nothing was chosen.
  bool EscolheEmpresas();
  // One company's file (true when written); its message when it has none.
  bool Gerar(int codemp, const efd::OpcoesEFD& opcoes);
  int TipoCustoInventario() const;

  // Another window that drives this one turns the closing message off.
  bool Silencioso = false;
  // The error listings of the last run that have lines.
  QStringList ListagensComErros;
  bool MultiEmpresa = false;
  // The chosen companies, each as 5 digits and "-" (00001-00003-).
  QString EmpresasEscolhidas;

  QLabel *labEmpresa = nullptr, *labPerfil = nullptr, *labRegistro = nullptr;
  TPesqDuplo* pesEmpresa = nullptr;
  QComboBox *comUF = nullptr, *cboVersao = nullptr, *cboFinalidade = nullptr;
  TCalendarioEdit *datIni = nullptr, *datFim = nullptr, *datInventario = nullptr;
  QLineEdit *ediPerfilEFD = nullptr, *ediDiretorio = nullptr, *ediArquivo = nullptr;
  QSpinBox* ediNuNota = nullptr;
  QPushButton *btnOK = nullptr, *btnCancelar = nullptr;
  QGroupBox* grpProgresso = nullptr;
  QMenu* popOpcoes = nullptr;
  QAction *mnuTirarISS = nullptr, *popKovalt = nullptr, *popUsarTemp = nullptr, *popTempos = nullptr;
  QList<QAction*> mnuCusto;
  db::Query* queEmpresas = nullptr;
  // The assessment rows of the run, owned by the window.
  TdmLIV* dmLIV = nullptr;

 protected:
  bool eventFilter(QObject* alvo, QEvent* e) override;

 private:
  void MostraRegistro(const QString& reg, const QString& identificador);
  bool cancelar_ = false;
};

namespace fiscal {
// Registers the digital fiscal book window in the menu model and the class
// registry.
void RegistraTelaEFD(TModeloMenu& modelo);
}  // namespace fiscal
