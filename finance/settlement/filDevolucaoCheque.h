#pragma once
// "Devolução de Cheque": the return of one deposited cheque. The dialog
// hosts the frame whose data panel gathers the return's choices (nature,
// title types, operation types, bank entry, account, reason, dates, value)
// and whose button "Devolução &Individual" checks and processes the return
// (devolucaoCheque.h). Beside the panel the frame holds the selection lists:
// the deposits of a date interval (narrowed by the user's saved filter) and
// the received and paid titles of the current deposit that can still be
// returned. The choices, the menu's options and the lists' order and
// columns are kept per user under "DEVCHEQUE".
#include <QFrame>
#include <functional>

#include "base/TovOkCan.h"
#include "platform/num/Decimal.h"

class QAction;
class QCheckBox;
class QDateEdit;
class QLineEdit;
class QMenu;
class QPushButton;
class TPesqDuplo;
class TTovGrade;
class TforFiltros;
namespace db {
class MemoryTable;
class Query;
}

class TfraDevolucaoCheque : public QFrame {
  Q_OBJECT
 public:
  explicit TfraDevolucaoCheque(QWidget* parent = nullptr);

  db::MemoryTable* tabDados = nullptr;  // the data panel's one record
  TPesqDuplo *pesTGFNAT = nullptr, *pesTGFTIT = nullptr, *pesTGFTOP = nullptr, *pesTGFHBC = nullptr,
             *pesTGFTOPNova = nullptr, *pesCCDev = nullptr, *pesEmpresa = nullptr, *pesAlinea = nullptr;
  QLineEdit *ediHISTORICO = nullptr, *calTotalDev = nullptr, *ediTotal = nullptr;
  QDateEdit *calDevolucao = nullptr, *calNovoVencimento = nullptr;
  QCheckBox *chkNovoVencimento = nullptr, *chkBloquear = nullptr;
  QPushButton* btnIndividual = nullptr;
  QMenu* popMenu = nullptr;
  QAction *popAltTipTitOrig = nullptr, *popAltTipTitRec = nullptr, *popPermiteDevComisNaoPaga = nullptr,
          *popPassarNroChequeNroNota = nullptr, *popFavoritos = nullptr, *popCtrl_W = nullptr;

  // The selection lists (the dialog of one return shows only the panel).
  QWidget* pnlSelecao = nullptr;
  QDateEdit *calDtIni = nullptr, *calDtFim = nullptr;
  QPushButton *btnFiltros = nullptr, *btnPesquisar = nullptr;
  TTovGrade *griMBC = nullptr, *griFIN = nullptr, *griPAG = nullptr;
  db::Query *queMBC = nullptr, *queFIN = nullptr, *quePAG = nullptr;
  TforFiltros* Filtros = nullptr;
  // Sort column of each list (a name that is no column of its list gives
  // the list's default).
  QString OrdemMBC, OrdemFIN, OrdemPAG;

  void FormCreate();
  void FormClose();
  void PreparaDevolucaoIndividual(qint64 nuBco, qint64 nuFin, num::Decimal valor);
  void ValidaDadosDevolucao();
  void ProcessaDevolucao(qint64 nuBco, qint64 nuFin);
  void btnIndividualClick();
  void CarregaConfiguracao();
  void SalvaConfiguracao();
  // Deposits of the interval with the saved filter's conditions, then the
  // titles of the current one.
  void Pesquisa();
  void AbreTitulos();
  // Sorts a list by one of its columns and reads it again.
  void Ordena(TTovGrade* grade, const QString& campo);
  // "Limpar Filtros": the saved filter is emptied and the deposits read again.
  void popCtrl_WClick();
  // The saved filter's key: "devchq" and the user's code in four digits.
  static QString ChaveFiltro(int codUsu);
  // Runs after a successful return (the dialog closes itself).
  std::function<void()> AoConcluir;

 private:
  qint64 nuBco_ = 0, nuFin_ = 0;
  num::Decimal valorBaixado_;
  // Column names and widths of the lists as loaded, applied when they open.
  QList<QPair<QString, int>> colunas_[3];
  void AplicaColunas(int lista);
  db::Query *quelTGFTop_ = nullptr, *quelTGFTopNova_ = nullptr, *queTGFHBC_ = nullptr, *queContas_ = nullptr,
            *queAlineas_ = nullptr;
};

class TfilDevolucaoCheque : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfilDevolucaoCheque(QWidget* parent = nullptr);
  TfraDevolucaoCheque* fraDev = nullptr;
  void ExibeDevolucaoIndividual(qint64 nuBco, qint64 nuFin, num::Decimal valor);
  // The same, reached by name from the movement window (the value as the
  // decimal type's text); a value that is not a number is refused.
  Q_INVOKABLE void ExibeDevolucaoIndividual(qint64 nuBco, qint64 nuFin, const QString& valor);
  // How the dialog is shown (tests answer without a person).
  static std::function<int(TfilDevolucaoCheque&)> ExecutaModal;
  // Closing saves the frame's settings.
  void done(int r) override;
};

void RegistraDevolucaoCheque();
