#pragma once
// "Liberação": a manager releases, with his user name and password, the
// commercial limits that block a note (credit limit, overdue debt,
// negotiation-type discount, product discount, inactivity, stock,
// price-table date, CIF freight limit) after seeing the figures behind each
// one. The releases of a note are one TGFLIB row: a text of keys, the
// manager, the moment and a justification. The older release scheme: the
// hub offers it only while releases through TSILIB are off.
#include <QVariantList>
#include <functional>

#include "base/security/frmSenhaGerenteEstoque.h"
#include "commercial/central/rentabilidade.h"
#include "platform/os/DateTime.h"

class QAction;
class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QTabWidget;
class QWidget;
class TdmMargem;
class TTovGrade;
namespace db {
class Query;
}

class TfrmSenhaLiberacao : public TfrmSenhaGerenteEstoque {
  Q_OBJECT
 public:
  explicit TfrmSenhaLiberacao(TDmTSI& dm, QWidget* parent = nullptr);
  ~TfrmSenhaLiberacao() override;

  qint64 NuNota = 0;  // 0: asked in the dialog

  // Parameters.
  int TabFunc = 0, AliqDesc = 0, NomeRazaoParc = 0;
  bool AceitaCSenha = false;
  double LimCIF = 0;

  // Controls.
  QLineEdit *ediNuNota = nullptr, *ediParceiro = nullptr, *ediVlrNota = nullptr, *ediLimite = nullptr,
            *ediDebito = nullptr, *ediPercDesc = nullptr, *ediDesc = nullptr, *ediDescMaxTN = nullptr,
            *ediDescTN = nullptr, *ediDiasAtraso = nullptr, *ediAtrasado = nullptr, *ediAliqICMS = nullptr;
  QLabel *labDebito = nullptr, *labAliqICMS = nullptr;
  QDateEdit* calDtVigor = nullptr;
  QGroupBox* grpLiberacoes = nullptr;
  QWidget* pnlFiguras = nullptr;
  QCheckBox *chkDescTotal = nullptr, *chkDescTipNegoc = nullptr, *chkLimCred = nullptr, *chkAtraso = nullptr,
            *chkTempoInativo = nullptr, *chkEstoque = nullptr, *chkCIF = nullptr, *chkDtVigor = nullptr;
  QTabWidget* pagLiberacao = nullptr;
  QWidget *tbsJustificativa = nullptr, *tbsMargem = nullptr;
  QPlainTextEdit* memJustificativa = nullptr;
  QPushButton* btnICM = nullptr;  // "Refaz &Gasto"
  QMenu* popLiberacao = nullptr;
  QAction* popExibeLimZuvo = nullptr;
  TdmMargem* dmMargem = nullptr;
  db::Query *queMargem = nullptr, *queProdMargem = nullptr;
  TTovGrade *griMargem = nullptr, *griProdMargem = nullptr;

  // Figures of the loaded note.
  int CodParc = 0;
  TDateTime DtNeg = 0;
  QString StatusNota, TipMov;
  rentab::TDescontos Descontos;
  num::Decimal Debito, LimCred, VlrNota;
  bool LimiteExcedido = false, AtrasoVermelho = false;

  void FormShowLiberacao();
  void ediNuNotaExit();
  void ediSenhaExit();
  void btnOKClick() override;
  void btnICMClick();
  void popExibeLimZuvoClick();
  void btnHelpClickLiberacao();
  void CarregaNota();
  void CarregaCredito();
  void CarregaDescontos();
  num::Decimal DiferencaAliquota();
  void OcultaLiberacoes();
  bool LiberacoesOcultas() const { return ocultas_; }

 protected:
  void showEvent(QShowEvent* e) override;
  void done(int r) override;

 private:
  void CriaControles();
  void AbreMargens();
  QString LiberacoesGravadas() const;
  // The note's release row as stored (empty when it has none).
  QVariantList LiberacaoGravada() const;
  TDmTSI& dm_;
  QVariantList liberacaoLida_;  // the release row as the dialog read it
  bool verificando_ = false, aceito_ = false, ocultas_ = false;
  QString classifICMS_;
  int codTipVenda_ = 0, codEmp_ = 0, codTipOper_ = 0;
  TDateTime dhTipVenda_ = 0, dhTipOper_ = 0;
};

// The hub's "Liberar Limites..." for a note: the release-request window
// while releases go through TSILIB, else this dialog (kept for the
// application).
void ExibeLiberacaoLimites(TDmTSI& dm, qint64 nuNota, QWidget* parent = nullptr);
// Installs ExibeLiberacaoLimites as the release service of the screens of
// earlier subsystems (the note header's "Liberar Limites...").
void RegistraLiberacaoLimites(TDmTSI& dm);
// How the dialog is shown modally (tests replace it).
extern std::function<int(TfrmSenhaLiberacao&)> ExecutaSenhaLiberacao;
