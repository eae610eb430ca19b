#pragma once
// "Separação de Carga": picks the produced boxes (TGFECX) that serve one
// order or note item: the production lots with stock of the item's product,
// the boxes of the chosen lot and the boxes picked. OK writes the picked
// boxes to TGFICX and splits the item into one item per production lot,
// each with the weight picked from it, through the item tab's store (its
// item rules run on every lot's item), in one transaction; every box is
// claimed under its own row's lock, so that a box two users picked at once
// goes to one of them only. Each list has a filter editor of its own, kept
// per user.
#include <QHash>
#include <QString>
#include <functional>
#include <vector>

#include "base/TovOkCan.h"
#include "platform/num/Decimal.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QTableView;
class QTableWidget;
class TDmTSI;
class TforFiltros;
class TfrmNotaItensGrade;
namespace db {
class Connection;
class Query;
}  // namespace db

class TfrmAtendeItemLoteProd : public TfTovOkCan {
  Q_OBJECT
 public:
  // `itens`: the item tab whose store writes the picking (without it OK
  // with picked boxes is refused).
  TfrmAtendeItemLoteProd(TDmTSI& dm, QChar tipMov, qint64 nuNota, qint64 sequencia, QWidget* parent = nullptr,
                         TfrmNotaItensGrade* itens = nullptr);
  // Keeps the panels' sizes in the user's form settings.
  ~TfrmAtendeItemLoteProd() override;

  // A picked box (a transfer's destination row is made when written).
  struct TCaixa {
    int sequencia = 0;  // the item sequence of its lot
    QString lote, nroSerial, tipMercado;
    int nroCaixa = 0;
    num::Decimal peso;
    QVariant dhProducao;
  };
  struct TLote {
    int sequencia = 0;
    QString controle;
    num::Decimal total;
  };
  // What the picking writes on: the item and its note.
  struct TItem {
    qint64 nuNota = 0, sequencia = 0;
    int codProd = 0, codEmp = 0, codLocal = 0, codLocalDestino = 0;
    QChar tipMov;
  };

  QLineEdit* edtLoteProducao = nullptr;
  QComboBox* cbxTipoMercado = nullptr;
  QLineEdit *edtEstMin = nullptr, *edtEstMax = nullptr;
  // The item's product: its code and its description (in red).
  QLineEdit *edtCodigo = nullptr, *edtDescricao = nullptr;
  QLineEdit *edtQtdePedido = nullptr, *edtQtdeSel = nullptr, *edtDiferenca = nullptr, *edtCaixa = nullptr;
  QTableView* gridBuscaEstoque = nullptr;
  QTableView* gridEST = nullptr;
  QTableWidget* gridSelecionadas = nullptr;
  QLabel* panRodape = nullptr;
  // The bars between the panels: the item's figures over the picked boxes
  // (panTopLeft), the lots over the boxes (panRigthTop), and the left side
  // beside the right (panLeft); sizes restored when first shown.
  QSplitter *splLados = nullptr, *splEsquerda = nullptr, *splDireita = nullptr;
  db::Query* queTGFEST = nullptr;  // production lots with stock
  db::Query* queTGFECX = nullptr;  // boxes of the current lot
  // The filter editors of the lots and of the boxes ("&Filtro"), with the
  // empty lists whose columns they offer.
  TforFiltros *Filtros = nullptr, *Filtros2 = nullptr;
  db::Query *queFiltrosEst = nullptr, *queFiltrosCx = nullptr;
  QPushButton *BtnFiltro = nullptr, *btnFiltro2 = nullptr, *btnAplicar2 = nullptr;
  // The columns of the lists' fields in their statements (the lots join
  // the boxes to the production plan).
  static const QHash<QString, QString>& ColunasFiltro();

  // Keeps the note's greatest item sequence and shows the dialog modally.
  int Executa(int maiorSequencia);
  void Prepara(int maiorSequencia);
  // "&Aplicar": lists the lots (and the boxes of the first).
  void BtnAplicarClick();
  void AbreCaixas();
  // The boxes of the current lot again, with the boxes' filter.
  void btnAplicar2Click();
  // Double click on a box: picks it while the picked weight is below the
  // ordered one (or without limit); refuses a box already picked.
  void gridESTDblClick();
  // Double click on a lot: picks its boxes while the picked weight does not
  // pass the ordered one (or without limit).
  void gridBuscaEstoqueDblClick();
  // A click on a column's title: the lots (or the boxes) ordered by that
  // column, the direction flipped; "Impossível ordenar por este campo !"
  // for a column read from no table.
  void gridBuscaEstoqueTitleButtonClick(const QString& campo);
  void gridESTTitleButtonClick(const QString& campo);
  void RemoveSelecionada(const QString& nroSerial, const QString& lote);
  void btnLimparClick();
  void btnOKClick();

  const std::vector<TCaixa>& Selecionadas() const { return selecionadas_; }
  const std::vector<TLote>& Lotes() const { return lotes_; }
  num::Decimal Selecionado() const { return selecionado_; }

  // Writes a picking as one unit of work (the tab's batch: any failure
  // undoes all of it): locks the note, claims every box (ReservaCaixas),
  // stores through the tab the item with the first lot and a copy of it for
  // each further lot (new sequences after the note's greatest; lots left
  // without weight are dropped), writes the boxes (GravaCaixas) and
  // computes the note's taxes again.
  static void GravaSeparacao(TfrmNotaItensGrade& itens, const TItem& item, std::vector<TLote> lotes,
                             std::vector<TCaixa> caixas, int codUsu);
  // Claims the boxes under their stock rows' locks, in the caller's
  // transaction: a box without stock or already picked for a note is
  // refused ("A caixa ... já foi separada por outro usuário.").
  static void ReservaCaixas(db::Connection& c, const TItem& item, const std::vector<TCaixa>& caixas);
  // The picked boxes into TGFICX; a transfer carries each twice, the
  // destination's under minus the sequence.
  static void GravaCaixas(db::Connection& c, const TItem& item, const std::vector<TCaixa>& caixas, int codUsu);

  static std::function<int(TfrmAtendeItemLoteProd&)> ExecutaModal;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void SelecionaCaixa();
  void AtualizaTotais();
  bool Ilimitado() const;
  // The weight range and the editor's conditions at the statement's
  // marker, their values bound.
  void AplicaFiltro(db::Query& q, TforFiltros* filtros);

  TfrmNotaItensGrade* itens_ = nullptr;
  TDmTSI& dm_;
  TItem item_;
  num::Decimal pedido_, selecionado_;
  int contador_ = 0, contadorInicial_ = 0;
  std::vector<TCaixa> selecionadas_;
  std::vector<TLote> lotes_;
  // The order of each list: the lots by lot at start, the boxes by box
  // number until a title is clicked.
  QString ordemLotes_ = QStringLiteral("CONTROLE"), ordemCaixas_;
  bool descLotes_ = false, descCaixas_ = false;
  bool tamanhos_ = false;  // shown: the panels' sizes were restored
};
