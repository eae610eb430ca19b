#pragma once
// "Produto: <description>": the serial numbers of one note item, one per
// unit. A new row is the serial edit under the list ("Série:"); Enter posts
// it through the rules of seriesProduto::TSeries. The list's menu generates
// serials from a first number or an interval with constant texts and
// removes them; the button beside the serial edit lists the product's
// serials in stock to pick one. TfrmSerieProdImport is the same dialog over
// TCESER.
#include <functional>
#include <memory>

#include "base/TovOkCan.h"
#include "commercial/purchasing/seriesProduto.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class TfrmPesq;
class TTovGrade;
namespace db {
class MemoryTable;
class Query;
}

namespace compras {

class TfrmSerieProduto : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmSerieProduto(QWidget* parent = nullptr, const QString& tabela = QStringLiteral("TGFSER"));
  ~TfrmSerieProduto() override;

  // Prepares the dialog for the item (Prepara) and shows it modally; the
  // modal result.
  int InformarSeries(qint64 nuNota, int sequencia, int codEmp, int codEmpNegoc, int codLocalOrig, int codLocalDest,
                     int codProd, int atualEstoque, const QString& descricao, const QString& statusNota,
                     const QString& tipMov, double quantidade, TDateTime dtNeg, bool podeIncluir, bool podeAlterar,
                     bool podeExcluir);
  void Prepara(const seriesProduto::TItemSerie& item, const QString& descricao, const QDate& dtNeg = QDate());

  db::Query* queTGFSER = nullptr;
  TTovGrade* griSeries = nullptr;
  QLineEdit* ediSerie = nullptr;
  // The serials in stock offered for choosing; the button is not there for
  // users whose access letters hold "4" (serials are then typed only).
  QToolButton* looSerieDlg = nullptr;
  db::Query* queSerieProduto = nullptr;
  // Shows the search window over the serials in stock (tests replace it).
  static std::function<int(TfrmPesq&)> MostraSeriesEstoque;
  // The smart card of the row in entry (shown with the smart-card rules).
  QLineEdit* ediSmartCard = nullptr;
  // The broadcast-date mode: the dates offered, marked "S" to be kept.
  db::MemoryTable* rxmTGFSER = nullptr;
  TTovGrade* griDatas = nullptr;
  QLabel *labQtdNota = nullptr, *labQtdSeries = nullptr;
  QMenu* popGerar = nullptr;
  QAction *mnuGerarSeries = nullptr, *mnuGerarIntervalo = nullptr, *mnuInclusaoContinua = nullptr,
          *mnuRemoverTodas = nullptr, *mnuRemoverSelecionados = nullptr, *mnuRemoverNaoSelecionados = nullptr;
  QWidget* panGerar = nullptr;
  QLineEdit *ediInicio = nullptr, *ediFinal = nullptr, *ediNroIni = nullptr, *ediNroFim = nullptr,
            *ediDigitos = nullptr;
  QPushButton* btnGerar = nullptr;

  // A row in entry: started, posted (Enter), cancelled (Esc).
  bool EmInclusao() const { return emInclusao_; }
  void NovaLinha();
  void PostaLinha();
  void CancelaLinha();
  void mnuGerarSeriesClick();
  void mnuGerarIntervaloClick();
  void btnGerarClick();
  void mnuInclusaoContinuaClick();
  void mnuRemoverTodasClick();
  void mnuRemoverSelecionadosClick();
  void mnuRemoverNaoSelecionadosClick();
  void btnOKClick();
  // The button of the serial edit: the serial chosen among those in stock
  // (and its smart card, when another) goes to the row in entry.
  void looSerieDlgCustomDlg();
  // The serial of the row in entry changed: with smart cards, the card of
  // that serial in stock.
  void queTGFSERSERIEChange();
  // The broadcast dates: offered from the negotiation date, marked when
  // stored, counted, marked by the user.
  void PreencheDatasVeiculacao(int codEmp, const QDate& inicio);
  void MarcaDatasGravadas();
  int QtdDatasMarcadas() const;
  void MarcaData(int linha, bool marcado);

  seriesProduto::TSeries& Series() { return *series_; }

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void Reabre(const QString& posicionar = QString());
  void AtualizaContagem();
  // Posts the serials in order until one is refused (its message raised)
  // or the quantity is complete.
  void PostaVarias(const QStringList& series);
  QStringList Selecionadas() const;
  // Deletes the serials one by one through the deletion rules; the list is
  // read again whatever happens.
  void RemoveSeries(const QStringList& series);
  std::unique_ptr<seriesProduto::TSeries> series_;
  QString tabela_;
  bool emInclusao_ = false;
  bool configAlterada_ = false;
  bool opcaoSmartCard_ = false;
  int qtdDatas_ = 0;
  bool listaPronta_ = false;
};

class TfrmSerieProdImport : public TfrmSerieProduto {
  Q_OBJECT
 public:
  explicit TfrmSerieProdImport(QWidget* parent = nullptr) : TfrmSerieProduto(parent, QStringLiteral("TCESER")) {}
};

// Registers both dialogs by class name and the serial service (program
// start).
void RegistraSerieProduto();

}  // namespace compras
