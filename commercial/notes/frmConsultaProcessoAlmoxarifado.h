#pragma once
// "Consulta Processo do Almoxarifado": for one item of a stock-room
// requisition, every document linked to it forwards and backwards through
// the item links (TGFVAR), with the purchase quotations and analysis reports
// met on the way, each with its situation.
#include <QDateTime>
#include <QList>
#include <QVariant>

#include "base/forms/tovr1.h"

class QLineEdit;
class QPushButton;
class QTableWidget;
class QLabel;
class TDmTSI;

class TfrmConsultaProcessoAlmoxarifado : public TfTovr1 {
  Q_OBJECT
 public:
  // One row of the process list.
  struct Linha {
    QString tipo;
    QVariant dtNeg, dtFatur, dtEntSai, dtAlter;
    qint64 nuNota = 0;
    qint64 numNota = 0;
    int codTipOper = 0;
    QString descrOper;
    int codUsu = 0;
    int codUsuResp = 0;
    QString situacao;
  };

  explicit TfrmConsultaProcessoAlmoxarifado(TDmTSI& dm, QWidget* parent = nullptr);

  QLineEdit* edtNuNota = nullptr;
  QPushButton* btnAplicar = nullptr;   // "A&plicar"
  QLabel* lblCabecalho = nullptr;      // TOP, date, partner of the note
  QTableWidget* grdItens = nullptr;
  QTableWidget* grdProcesso = nullptr;
  QList<Linha> processo;

  // Given-note mode: the number shown greyed, "A&plicar" hidden; loads it.
  void ConsultaNota(qint64 nuNota);
  void btnAplicarClick();
  // Loads the header and items of the note and the process of its first item.
  void CarregaNota(qint64 nuNota);
  // The process list of an item of the note (shown in the grid).
  void SelecionaItem(int sequencia);
  // Sorts the list by a column (a second click on it toggles the direction).
  void OrdenaPor(int coluna);

  // The walk itself: each note listed once; each (NUNOTA, SEQUENCIA) pair
  // walked once per direction, so cyclic links end.
  static QList<Linha> MontaProcesso(TDmTSI& dm, qint64 nuNota, int sequencia);
  // The situation text of a note reached through one of its items.
  static QString Situacao(const QString& statusNota, const QString& tipMov, bool pendente, double qtdNeg,
                          double qtdEntregue);

 private:
  void MostraProcesso();
  TDmTSI& dm_;
  QList<int> sequencias_;
  qint64 processoNota_ = 0;
  int colunaOrdem_ = 4;  // DTALTER
  bool descendente_ = true;
};

// Registers the window by class name for the main menu.
void RegistraConsultaProcessoAlmoxarifado(TDmTSI& dm);
