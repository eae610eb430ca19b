#pragma once
// "Sintegra": the window in which a fiscal clerk writes the state file of a
// company (or of several, one file each) for a period: company, state
// filter, directions, period, purpose, nature of the operations, contact,
// folder and file name, and the optional registers. The file is written by
// the engine of fiscal/sintegra; the window shows its progress and can stop
// it ("Cancelar"). Boxes of registers this version does not write yet stay
// disabled.
#include <QList>
#include <QString>
#include <functional>
#include <memory>

#include "base/forms/tovr1.h"
#include "fiscal/sintegra/Sintegra.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class TCalendarioEdit;
class TModeloMenu;
class TOrigemDestino;
class TPesqDuplo;
class TfTovOkCan;
namespace db {
class Query;
}

class TfrmSintegra : public TfTovr1, public sintegra::TProgressoSintegra {
  Q_OBJECT
 public:
  explicit TfrmSintegra(QWidget* parent = nullptr);
  ~TfrmSintegra() override;

  void FormCreate() override;
  bool FormCloseQuery() override;
  void FormClose() override;

  void btnOKClick();
  // One file for the company in pesEmpresa.
  void GeraArquivo();
  // The checks of the choices; throws with the first failed one.
  void ValidaFiltros();
  // The options of the file from the controls (virtual for windows that
  // write other files with the same engine).
  virtual sintegra::TOpcoesSintegra PreparaConsultas();
  // Writes the file of the options; answers its path.
  virtual QString GeraRegistros(const sintegra::TOpcoesSintegra& o);
  // After a file was written and its success shown (nothing by default).
  virtual void AposGeracao(const QString&) {}
  // The chooser of several companies: the chosen codes, empty when
  // cancelled or nothing was chosen.
  QList<int> EscolheEmpresas();
  // The chooser dialog itself (built, not shown).
  std::unique_ptr<TfTovOkCan> CriaEscolhaEmpresas(TOrigemDestino*& painel);

  void chkImpFiscalClick();
  // "88 Pernambuco" and "88 Paraíba" are offered only for a company of
  // that state; a box that goes off is unchecked.
  void pesEmpresaExit();
  // The cost menu and the counting date follow the inventory box.
  void chkReg74Click();
  // The checked item of the inventory cost menu (0 when none).
  int IndiceCustoInventario() const;
  void CarregaConfiguracao();
  void SalvaConfiguracao();

  void MostraProgresso(const QString& tipo, const QString& id) override;
  bool Parar() override { return cancelar_; }

  // With it on, the closing message of a file is not shown.
  bool Silencioso = false;
  // The path of the last file written.
  QString UltimoArquivo;
  // Why notes of the period stayed out of the last file (empty: none).
  QStringList NotasFora;
  // Called after each progress step (tests look at the window mid-run).
  std::function<void()> AoProgredir;

  TPesqDuplo* pesEmpresa = nullptr;
  QComboBox* comUF = nullptr;
  // The ICMS groups of 88 SP3 and the situation code of 88 SP5.
  QLineEdit* fil88sp3 = nullptr;
  QComboBox* rgpSituacaoSP5 = nullptr;
  // 88 SP5's situation and visa date, live with its box.
  QWidget* grpSP5 = nullptr;
  TCalendarioEdit* dtVisto = nullptr;
  QCheckBox *chkEntrada = nullptr, *chkSaida = nullptr, *chkSubsTrib = nullptr, *chkImpFiscal = nullptr;
  TCalendarioEdit *datIni = nullptr, *datFim = nullptr;
  QGroupBox *radFinalidade = nullptr, *radIdentNatureza = nullptr;
  QButtonGroup *grpFinalidade = nullptr, *grpNatureza = nullptr;
  QLineEdit *ediResponsavel = nullptr, *dirEntrada = nullptr, *ediArqEntrada = nullptr;
  QGroupBox *grpProgresso = nullptr, *grpOpcionais = nullptr;
  QLabel *labRegistro = nullptr, *labID = nullptr;
  QPushButton *btnOK = nullptr, *btnCancelar = nullptr, *btnPasta = nullptr;
  QCheckBox *chkReg51 = nullptr, *chkReg55 = nullptr, *chkReg85 = nullptr, *chkReg86 = nullptr;
  QCheckBox* chkReg74 = nullptr;
  QCheckBox *chk88Pe = nullptr, *chk88PB = nullptr;
  TCalendarioEdit* datInventario = nullptr;
  QMenu* mnuCustoInventario = nullptr;
  // The optional boxes by name (chkReg60D, chk61R, chkReg71, ...).
  QList<QCheckBox*> Opcionais;
  QMenu* popOpcoes = nullptr;
  QAction *mnuTirarISS = nullptr, *popUsarInscEstDoEstadoDest = nullptr;
  QList<QAction*> Alternancias;  // the pop-up toggles kept in the settings
  db::Query* queEmpresas = nullptr;
  // The operation type of the ST collection notes (empty: none).
  TPesqDuplo* pesTOP = nullptr;
  db::Query* queTOPs = nullptr;

 private:
  int Empresa() const;
  bool variasEmpresas_ = false;
  bool executando_ = false;
  bool cancelar_ = false;
};

namespace fiscal {
// Registers the state-file window in the menu model and the class registry.
void RegistraTelaSintegra(TModeloMenu& modelo);
}  // namespace fiscal
