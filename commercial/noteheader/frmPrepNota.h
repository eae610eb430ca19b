#pragma once
// "Preparação de Nota": before notes are generated from other documents
// (orders billed, notes duplicated or pasted, billing to a recipient) the
// user confirms the series, the exit date and time, whether prices are
// updated and the TOP of the new documents; the recipient variant asks the
// seller instead of the TOP. The answers go to the billing module.
//
// The billing module creates each dialog once (TdmFaturamento::
// ExibirPreparacaoNota) and keeps it, hidden, until the module goes; values
// typed in one call stay in the next unless the preparation resets them.
#include <QStringList>
#include <functional>

#include "base/TovOkCan.h"
#include "platform/os/DateTime.h"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class TCalendarioEdit;
class TDmTSI;
class TPesqDuplo;
class TdmFaturamento;
namespace db {
class Query;
}

class TfrmPrepNotaDlg : public TfTovOkCan {
  Q_OBJECT
 public:
  TfrmPrepNotaDlg(TDmTSI& dm, TdmFaturamento& fat, QWidget* parent = nullptr);

  QLabel* lblSerie = nullptr;
  QLineEdit* edtSerie = nullptr;              // "Série:"
  QLabel* lblDataSaida = nullptr;             // "Data Saída:" (caption by letter)
  TCalendarioEdit* edtDataSaida = nullptr;
  QLabel* lblHoraSaida = nullptr;             // "Hora Saída:"
  QLineEdit* edtHoraSaida = nullptr;          // time mask, "00:00" by default
  QCheckBox* chkAtualizaPreco = nullptr;      // "Atualiza preço"
  QFrame* pnlTOP = nullptr;                   // the TOP panel
  TPesqDuplo* pesTOP = nullptr;               // "TOP:"
  db::Query* queTOP = nullptr;                // the TOP list

  // Kept at creation: the minimum exit date (0: none), the TOP list's SQL
  // text, the default series SERIEVNDPADRAO and ATUALPRECOCPVEN.
  TDateTime DataMinima = 0;
  QStringList SQLTOP;
  QString SeriePadrao;
  bool AtualPrecoCpVen = false;

  void FormCreate() override;
  // Captions by letter, the series (empty: the default series) and the exit
  // time (hidden and "00:00" unless IMPHRSAIDADANFE is "S"); the TOP panel
  // is hidden.
  void PreparaDialogo(const QString& letra, const QString& serie);
  // The TOP panel for a letter, an origin TOP (0: none) and a destination
  // TOP (0: none).
  void PreparaPainelTOP(const QString& letra, int topOrigem, int topDestino);
  // On show: the lookup takes the TOP list's current row, "Atualiza preço"
  // starts ticked when ATUALPRECOCPVEN is on and the caller asked for it.
  void FormShow();
  // OK: the checks, then the answers handed to the billing module.
  virtual void btnOKClick();
  // Display texts of the TOP list's numbering columns.
  static QString TextoTipoNumeracao(const QString& tipo);
  static QString TextoBaseNumeracao(const QString& base, const QString& tipo);

  // Shows a dialog modally (tests replace it).
  static std::function<int(TfrmPrepNotaDlg&)> ExecutaModal;

 protected:
  TfrmPrepNotaDlg(TDmTSI& dm, TdmFaturamento& fat, bool destinatario, QWidget* parent);
  void showEvent(QShowEvent* e) override;
  // The checks and hand-over of the ordinary OK, without closing.
  void ValidaEEntrega();
  TDmTSI& dm_;
  TdmFaturamento& fat_;

 private:
  void Monta(bool destinatario);
  void AbreTOP(const QString& restricao, bool semTipMov, int topOrigem);
  bool painelTOP_ = false;
};

// The recipient variant: "Vendedor:" and the seller list, no TOP panel and
// no minimum exit date.
class TfrmPrepNotaDestinatDlg : public TfrmPrepNotaDlg {
  Q_OBJECT
 public:
  TfrmPrepNotaDestinatDlg(TDmTSI& dm, TdmFaturamento& fat, QWidget* parent = nullptr);
  QLabel* lblVendedor = nullptr;
  TPesqDuplo* pesVendedor = nullptr;  // "Vendedor:"
  db::Query* queVendedores = nullptr;  // active sellers, TIPVEND other than 'C'
  void FormCreate() override;
  void btnOKClick() override;
};

// Registers the preparation dialogs as billing's preparation service.
void RegistraFrmPrepNota();
