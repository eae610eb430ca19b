#pragma once
// The date dialog that several windows use to ask one date, or a start and
// an end date. The caller sets the caption to say what is asked; under some
// captions the dialog checks the date before it closes:
//   "Data de Validade": a date is required, and the window closes only by OK;
//   "Data Final da Promoção": the date may not be earlier than the server's.
// On creation the date is 31 December of the previous year.
//
// TfilDatSaldoEstJanela is the registered implementation of the date
// service (base/servicos/IFilDatSaldoEst.h): it keeps one dialog and asks
// through it.
#include <functional>

#include "base/servicos/IFilDatSaldoEst.h"
#include "base/tovPnl.h"

class QLabel;
class QPushButton;
class TCalendarioEdit;
class TDmTSI;

class TfrmDatSaldoEst : public TfTovPnl {
  Q_OBJECT
 public:
  explicit TfrmDatSaldoEst(TDmTSI& dm, QWidget* parent = nullptr);

  QLabel* labDatIni = nullptr;      // "Data:" / "Início:"
  TCalendarioEdit* dat = nullptr;   // the date, or the start of the period
  QLabel* labDatFim = nullptr;      // "Fim:"
  TCalendarioEdit* datFim = nullptr;
  QPushButton* btnOK = nullptr;     // "&Ok"

  // dat = 31 December of the year before today (Hoje).
  void FormCreate() override;
  // Turns the dialog into a period entry ("Início:" and "Fim:", caption
  // "Período Negociação") and shows it modally; returns the modal result.
  int PerguntaPeriodo();
  // Back to the one-date entry under the caption "Saldo de estoque".
  void ModoData();
  // The checks of the caption; closes with OK when they pass, raises
  // otherwise (the dialog stays).
  void btnOKClick();
  // Whether the window may close now (an attempt other than OK under
  // "Data de Validade" is refused with a message).
  bool FormCloseQuery();

  TDateTime Data() const;
  TDateTime DataFim() const;

  // Esc and the close box pass through FormCloseQuery.
  void reject() override;

  // Today as the creation default sees it (tests fix it).
  static std::function<TDateTime()> Hoje;
  // Shows the dialog modally (tests replace it).
  static std::function<int(TfrmDatSaldoEst&)> ExecutaModal;

 private:
  TDmTSI& dm_;
};

class TfilDatSaldoEstJanela : public TfilDatSaldoEst {
 public:
  explicit TfilDatSaldoEstJanela(TDmTSI& dm, QObject* dono = nullptr);
  ~TfilDatSaldoEstJanela() override;

  // The one date under "Saldo de estoque"; a value other than 0 pre-fills
  // the edit, 0 keeps what it holds (at first, the creation default).
  TDateTime PerguntaData(TDateTime data) override;
  // The one date under the caller's caption (the caption's own checks
  // apply); `data` always pre-fills the edit.
  bool PerguntaDataTitulo(const QString& titulo, TDateTime& data) override;
  // The period; values other than 0 pre-fill the edits.
  void PerguntaPeriodo(TDateTime& inicio, TDateTime& fim) override;

  // The dialog, created on first use and kept; callers that ask under a
  // caption of their own use it directly.
  TfrmDatSaldoEst& Janela();

 private:
  TDmTSI& dm_;
  TfrmDatSaldoEst* janela_ = nullptr;
};

// Registers the dialog as the date service of the program.
void RegistraFilDatSaldoEst(TDmTSI& dm);
