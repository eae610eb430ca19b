#pragma once
// "Devolução de Cheque": the return of one deposited cheque. The dialog
// hosts the frame whose data panel gathers the return's choices (nature,
// title types, operation types, bank entry, account, reason, dates, value)
// and whose button "Devolução &Individual" checks and processes the return
// (devolucaoCheque.h). The choices and the menu's options are kept per user
// under "DEVCHEQUE".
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
          *popPassarNroChequeNroNota = nullptr, *popFavoritos = nullptr;

  void FormCreate();
  void FormClose();
  void PreparaDevolucaoIndividual(qint64 nuBco, qint64 nuFin, num::Decimal valor);
  void ValidaDadosDevolucao();
  void ProcessaDevolucao(qint64 nuBco, qint64 nuFin);
  void btnIndividualClick();
  void CarregaConfiguracao();
  void SalvaConfiguracao();
  // Runs after a successful return (the dialog closes itself).
  std::function<void()> AoConcluir;

 private:
  qint64 nuBco_ = 0, nuFin_ = 0;
  num::Decimal valorBaixado_;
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
