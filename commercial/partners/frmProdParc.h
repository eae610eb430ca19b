#pragma once
#include <QHash>
#include <optional>
// "Relação Produto/Parceiro": the products moved with a partner, grouped
// (documents, first and last date, totals, smallest, average and largest
// quantity and value) or line by line (with the price variation against
// the previous negotiation), narrowed by product, lot, location, period,
// movement kinds and operation-type groups; below the list, the monthly
// turnover and the stock of the current product. TfrmFCProdParc is the
// partner card's "Produtos" sheet on it, which the service central also
// hosts and which inserts the current product into the note being entered.
#include <QPointer>

#include "commercial/partners/fichaNotas.h"
#include "commercial/partners/fichaProdutos.h"
#include "commercial/partners/folhaFicha.h"

class QAction;
class QCheckBox;
class QComboBox;
class TCalendarioEdit;
class TPesqEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QSpinBox;
class QToolButton;
class TGBIntervaloDatas;
class TTovGrade;
struct TIncProd;
namespace db {
class MemoryTable;
class Query;
}  // namespace db

class TfrmProdParc : public TFolhaFicha {
  Q_OBJECT
 public:
  explicit TfrmProdParc(QWidget* dono);
  ~TfrmProdParc() override;

  QListWidget *lstTipMov = nullptr, *lstGrupos = nullptr;
  QCheckBox *chkVariacao = nullptr, *chkAgrupar = nullptr;
  QLineEdit *edtProduto = nullptr, *edtParceiro = nullptr, *edtControle = nullptr, *edtLocal = nullptr;
  QLabel *lblParceiro = nullptr, *lblControle = nullptr, *lblLocal = nullptr;
  // The lot input by the product's control kind: free text (edtControle),
  // a list (cbControle), a date (dtControle) or a partner code
  // (edtControleParc); shown only while lots are in use.
  QComboBox* cbControle = nullptr;
  TCalendarioEdit* dtControle = nullptr;
  TPesqEdit* edtControleParc = nullptr;
  fichaProdutos::TEditorControle EditorControle = fichaProdutos::TEditorControle::Texto;
  // Lots (UTILIZACONTROLE), locations (UTILIZALOCAL) in use; lot attributes
  // in the list's hint (LOTEINFO, with lots).
  bool UsaControle = false, UsaLocal = false, LoteInfo = false;
  // The item extra columns (when TGFITE has the measurement columns
  // AD_MQTDE, AD_MLARG and AD_MCOMP, or AD_CODPRODPA): the list is then
  // always line by line.
  bool ComExtras = false;
  QList<QPair<QString, QString>> ExtrasIte;
  QStringList ExtrasIteOrdem;
  TGBIntervaloDatas* intNeg = nullptr;
  QPushButton* btnAplicar = nullptr;
  QToolButton *btnGiro = nullptr, *btnEstoque = nullptr;
  QSpinBox* spiMeses = nullptr;
  QLabel *lblEstoque = nullptr, *lblReservado = nullptr, *lblDisponivel = nullptr;
  TTovGrade *gri1 = nullptr, *griGiro = nullptr, *griEstoque = nullptr;
  QWidget *pnlGiro = nullptr, *pnlEstoque = nullptr;
  QMenu* popLista = nullptr;
  QAction *popRefForn = nullptr, *popAgruparVendedor = nullptr, *popEstPP = nullptr, *popEstPT = nullptr,
          *popEstTP = nullptr;
  db::Query *queLista = nullptr, *queEstoque = nullptr;
  db::MemoryTable* queHist = nullptr;

  qint64 CodParcAtual = 0;
  bool PorMatriz = false;
  qint64 CodMatriz = 0;
  qint64 NroDiasNota = 0;
  QString Ordem = QStringLiteral("TIPMOV");
  bool OrdemAscendente = true;
  bool Agrupado = true;
  num::Decimal SomaEstoque, SomaReservado, SomaDisponivel;

  fichaProdutos::TOpcoesProdutos Opcoes() const;
  void btnAplicarClick();
  // The product box left: the lot input follows the product's control kind
  // and the location box its USALOCAL.
  void edtProdutoExit();
  // The lot the conditions use (empty: none).
  QString ControleDigitado() const;
  // The list's hint: the current row's lot and its attributes.
  void AtualizaDicaLote();
  void AbreGiro();
  void AbreEstoque();
  void gri1TitleClick(const QString& coluna);
  // The sort mark of a title: 1 ascending, 0 descending, -1 not sorted.
  int gri1CorTitulo(const db::Field& campo) const;
  void CarregaConfiguracao();
  void SalvaConfiguracao();
  // The product of the current row (the product box when one is given).
  qint64 ProdutoAtual() const;

  db::DataSet* FonteDados() override;
  QString TituloListagem() const override;

 protected:
  void CarregaDados(bool porMatriz, qint64 matriz, qint64 parceiro) override;
  void queListaCalcFields(db::DataSet& ds);
  // The alternative-unit factor of a line's product, unit and lot (none:
  // shown as stored), read once per combination; the places of the shared
  // quantity mask.
  std::optional<fichaNotas::TFatorUnidade> FatorDaLinha(const db::DataSet& ds);
  QHash<QString, std::optional<fichaNotas::TFatorUnidade>> fatores_;
  int casasQtd_ = 2;
  qint64 giroProduto_ = -1;
  QDate giroInicio_;
  bool salvo_ = false;
};

class TfrmFCProdParc : public TfrmProdParc {
  Q_OBJECT
 public:
  explicit TfrmFCProdParc(QWidget* dono);

  QAction* popInserirProduto = nullptr;
  // Service-central links (unset unless the central sets them).
  QPointer<QWidget> Resumo, Central;
  TIncProd* IncProd = nullptr;

  // The partner for the next apply (the list stays until then).
  void CarregaProdutos(bool porMatriz, qint64 matriz, qint64 parceiro);
  void InserirProdutoCentral();

 protected:
  void CarregaDados(bool porMatriz, qint64 matriz, qint64 parceiro) override;
};

// Registers the sheet under "Produtos" (program start).
void RegistraFolhaProdutos();
