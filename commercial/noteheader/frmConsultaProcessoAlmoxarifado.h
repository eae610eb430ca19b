#pragma once
// "Consulta Processo do Almoxarifado": for one item of a stock-room
// requisition, every document linked to it forwards and backwards through
// the item links (TGFVAR), with the purchase quotations and analysis reports
// met on the way, each with its situation.
#include <QDateTime>
#include <QList>
#include <QVariant>

#include "base/forms/tovr1.h"

class QAction;
class QMenu;
class QPushButton;
class QTableWidget;
class QLabel;
class TDmTSI;
class TPesqEdit;
namespace db {
class Query;
}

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
    QString nomeUsuResp;
    QString situacao;
  };

  explicit TfrmConsultaProcessoAlmoxarifado(TDmTSI& dm, QWidget* parent = nullptr);

  // The pick list: confirmed requisitions (J, Q) negotiated on or after the
  // server date less NRODIASNOTA days, latest first.
  db::Query* queNotas = nullptr;
  TPesqEdit* edtNuNota = nullptr;
  QPushButton* btnAplicar = nullptr;   // "A&plicar"
  // The note's header: TOP, dates, buyer, partner, employee.
  QWidget* pnlCabecalho = nullptr;
  QLabel* lblTop = nullptr;
  QLabel* lblDtNeg = nullptr;
  QLabel* lblDtPrevEnt = nullptr;
  QLabel* lblComprador = nullptr;
  QLabel* lblParceiro = nullptr;
  QLabel* lblEmpresa = nullptr;
  QLabel* lblFuncionario = nullptr;
  QTableWidget* grdItens = nullptr;
  QTableWidget* grdProcesso = nullptr;
  QMenu* popMenu = nullptr;
  QAction* popNomeClasse = nullptr;
  QAction* popAdicionarFavoritos = nullptr;
  QList<Linha> processo;

  // Given-note mode: the number shown greyed, "A&plicar" hidden, the header
  // panel disabled; loads the note.
  void ConsultaNota(qint64 nuNota);
  void btnAplicarClick();
  // Entering the number edit empties the items and the process list.
  void edtNuNotaEnter();
  // Loads the header and items of the note and the process of its first item.
  void CarregaNota(qint64 nuNota);
  // Empties the header fields.
  void LimpaCabecalho();
  // The process list of an item of the note (shown in the grid).
  void SelecionaItem(int sequencia);
  // Sorts the list by a column: a new column descending, a second click on
  // it toggles the direction.
  void OrdenaPor(int coluna);
  int ColunaOrdem() const { return colunaOrdem_; }
  bool OrdemDescendente() const { return descendente_; }
  // Asks the main window to add this window to the user's favourites.
  void popAdicionarFavoritosClick();
  bool ModoEscolha() const { return modoEscolha_; }

  // The walk itself: each note listed once; each (NUNOTA, SEQUENCIA) pair
  // walked once per direction, so cyclic links end.
  static QList<Linha> MontaProcesso(TDmTSI& dm, qint64 nuNota, int sequencia);
  // The situation text of a note reached through one of its items.
  static QString Situacao(const QString& statusNota, const QString& tipMov, bool pendente, double qtdNeg,
                          double qtdEntregue);

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;

 private:
  void MostraProcesso();
  void LimpaItens();
  TDmTSI& dm_;
  QList<int> sequencias_;
  qint64 processoNota_ = 0;
  int colunaOrdem_ = 4;  // DTALTER
  bool descendente_ = true;
  bool modoEscolha_ = true;
};

// Registers the window by class name for the main menu.
void RegistraConsultaProcessoAlmoxarifado(TDmTSI& dm);
