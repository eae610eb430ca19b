#pragma once
// The print model and printer of a document kind printed outside the note's
// own numbering: a counter row of company 1 (TGFNUM) whose ARQUIVO is the
// kind's key holds the printer (or "REGISTER:" + a key, the printer kept
// per workstation), the model, the printer type and automatic printing.
// One class per kind; all are registered by class name.
#include "base/TovOkCan.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class TDmTSI;

class TfrmModImpNota : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmModImpNota(TDmTSI& dm, QWidget* parent = nullptr);

  QLineEdit* edtImpNota = nullptr;      // IMPNOTA
  QComboBox* cmbModelo = nullptr;       // MODNOTAFIS, by the model's name
  QComboBox* cmbTipoImpressora = nullptr;
  QCheckBox* chkAutomatico = nullptr;   // "Impressão automática:"
  QMenu* popProp = nullptr;
  QAction* popEditarRegister = nullptr;  // "Editar o register..."

  virtual QString ChaveModelo() const { return QStringLiteral("NOTADIC"); }
  virtual QString DescricaoModelo() const { return QStringLiteral("Nota adicional"); }

  // The base steps, the model list and the kind's row (a new one when none).
  void FormCreate() override;
  void btnOKClick();
  void btnCancelaClick();
  // With a pending change (or the kind's new row) asks whether to save;
  // false keeps the dialog open.
  bool FormCloseQuery();
  void popPropPopup();
  void popEditarRegisterClick();
  bool Alterado() const { return alterado_; }
  bool Novo() const { return novo_; }

  // The printer types by name, in the order of their codes 1..7.
  static const QStringList& TiposImpressora();

 protected:
  TfrmModImpNota(TDmTSI& dm, QWidget* parent, bool criar);
  void closeEvent(QCloseEvent* e) override;
  void Abre();
  TDmTSI& dm_;

 private:
  void Monta(const QString& titulo);
  bool alterado_ = false;
  bool novo_ = false;
  bool carregando_ = false;
};

class TfrmModImpNotaConferencia : public TfrmModImpNota {
 public:
  explicit TfrmModImpNotaConferencia(TDmTSI& dm, QWidget* parent = nullptr);
  QString ChaveModelo() const override { return QStringLiteral("NOTCONF"); }
  QString DescricaoModelo() const override { return QStringLiteral("Nota de conferência"); }
};

class TfrmModImpNotaTOP : public TfrmModImpNota {
 public:
  explicit TfrmModImpNotaTOP(TDmTSI& dm, QWidget* parent = nullptr);
  // The TOP whose row is edited; reopens the row.
  void SetCodTipOper(int codTipOper);
  QString ChaveModelo() const override { return QStringLiteral("ADIC") + Top6(); }
  QString DescricaoModelo() const override { return QStringLiteral("Nota adic - ") + Top6(); }

 private:
  QString Top6() const { return QStringLiteral("%1").arg(codTipOper_, 6, 10, QLatin1Char('0')); }
  int codTipOper_ = 0;
};

class TfrmModImpAdiantamentoEmprestimo : public TfrmModImpNota {
 public:
  explicit TfrmModImpAdiantamentoEmprestimo(TDmTSI& dm, QWidget* parent = nullptr);
  QString ChaveModelo() const override { return QStringLiteral("ADIANTEMP"); }
  QString DescricaoModelo() const override { return QStringLiteral("Adiantam/Empréstimo"); }
};

class TfrmModImpRenegociacao : public TfrmModImpNota {
 public:
  explicit TfrmModImpRenegociacao(TDmTSI& dm, QWidget* parent = nullptr);
  QString ChaveModelo() const override { return QStringLiteral("IMPRENEG"); }
  QString DescricaoModelo() const override { return QStringLiteral("Imp Renegociação"); }
};

class TfrmModImpReceituario : public TfrmModImpNota {
 public:
  explicit TfrmModImpReceituario(TDmTSI& dm, QWidget* parent = nullptr);
  QString ChaveModelo() const override { return QStringLiteral("IMPRECEIT"); }
  QString DescricaoModelo() const override { return QStringLiteral("Imp Receituário"); }
};

class TfrmModImpMovFin : public TfrmModImpNota {
 public:
  explicit TfrmModImpMovFin(TDmTSI& dm, QWidget* parent = nullptr);
  QString ChaveModelo() const override { return QStringLiteral("IMPMVFIN"); }
  QString DescricaoModelo() const override { return QStringLiteral("Imp Movimentação Financeira"); }
};

// "Configuração de Impressora": the printer type and name of a register key,
// kept per workstation in the settings store under the workstation's
// printing key (sections "TipoImpressora" and "Impressora" below it, value
// named by the key), where printing reads them.
class TfilRegisterImpressora : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfilRegisterImpressora(QWidget* parent = nullptr);
  QComboBox* cmbTipo = nullptr;   // blank, then the seven types
  QLineEdit* edtNome = nullptr;
  // Reads the key's values, shows the dialog and writes them back on OK.
  void EditaImpressora(const QString& chave);
  void Grava(const QString& chave);
  static QString SecaoTipo();
  static QString SecaoImpressora();
  static std::function<int(TfilRegisterImpressora&)> ExecutaModal;
};

// Registers the seven dialogs by class name.
void RegistraModelosImpressao(TDmTSI& dm);
