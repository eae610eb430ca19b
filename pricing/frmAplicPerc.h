#pragma once
// "Atualização do Preço de Venda pela Nota de Compra": lists the items of one
// purchase note with a suggested sale value per item (from the managerial
// cost, the product's margin, the fixed-cost share, the internal ICMS rate
// and the financial rate, or from a price formula), lets the user add a
// percentage to it and writes the result as the product's sale price in
// today's version of price table 0.
//
// The list (dsetSingle) keeps its edits in memory (cached updates that are
// never applied); only "C&onfirmar" writes, TGFTAB/TGFEXC rows through
// their own statements, in a transaction of its own (or, inside a caller's
// transaction, under a savepoint), and it needs the screen's alter right.
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>

#include "base/forms/tovr1.h"
#include "platform/os/DateTime.h"
#include "platform/ui/Mensagens.h"

class QAction;
class QLineEdit;
class QMenu;
class QPushButton;
class TPesqEdit;
class TTovGrade;
class TTovQuery;
class TfrmAvaliador;
namespace db {
class DataSet;
class Field;
class Query;
class UpdateSQL;
}  // namespace db

class TfrmAplicPerc : public TfTovr1, public ui::TReceptorMensagens {
  Q_OBJECT
 public:
  explicit TfrmAplicPerc(QWidget* parent = nullptr);
  ~TfrmAplicPerc() override;

  // ---- components ----
  TTovQuery* dsetSingle = nullptr;  // the working list
  db::UpdateSQL* updNada = nullptr;  // its update object: writes nothing
  TTovGrade* griItens = nullptr;
  TPesqEdit* pesNuNota = nullptr;  // the purchase note (NUNOTA)
  TPesqEdit* pesProduto = nullptr;
  TPesqEdit* pesGrupo = nullptr;
  TPesqEdit* pesFormula = nullptr;  // the search window of the formula column (hidden)
  QLineEdit* edtPercentual = nullptr;
  QPushButton *btnAplicar = nullptr, *btnPercentual = nullptr, *btnCalcular = nullptr, *btnConfirma = nullptr,
              *btnRejeita = nullptr, *btnExclui = nullptr, *btnExcluirNao = nullptr;
  QMenu* popItens = nullptr;
  QAction *popFormPreco = nullptr, *AdicionaraFavoritos1 = nullptr;
  db::Query *queTGFCAB = nullptr, *queTGFCUS = nullptr, *queVariaveis = nullptr, *queEmpresa = nullptr,
            *queTGFTAB = nullptr, *queTGFEXC = nullptr, *quePesq = nullptr;

  // ---- handlers ----
  void FormCreate() override;
  void FormClose() override;
  void btnAplicarClick();
  void btnPercentualClick();
  void btnCalcularClick();
  void btnConfirmaClick();
  void btnRejeitaClick();
  void btnExcluiClick();
  void btnExcluirNaoClick();
  void popFormPrecoClick();
  void looCODFORMPRECCustomDlg();
  void AdicionaraFavoritos1Click();
  void dsetSingleCalcFields(db::DataSet& ds);
  void dsetSingleBeforePost();
  void griItensTitleButtonClick(db::Field& campo);
  // Cell and title colours (QVariant() keeps the grid's own).
  QVariant griItensCalcCellColors(const db::Field& campo, int linha, int papel) const;
  QVariant griItensCalcTitleAttributes(const db::Field& campo, int papel) const;
  static void queTGFCABSTATUSNOTAGetText(const db::Field& campo, QString& texto, bool exibicao);
  static void queTGFCABSTATUSNOTASetText(db::Field& campo, const QString& texto);
  // Print (1029) and preview (1031): the list as a quick listing.
  bool RecebeMensagem(int mensagem, QWidget* origem) override;
  void Imprime(bool imprimir);

  // ---- state ----
  QString OrdemAtual = QStringLiteral("SEQUENCIA");
  bool OrdemAscendente = true;
  QString FormulaEscolhida;  // code of the chosen formula, as text
  // SEQUENCIA of the rows whose re-update the user declined.
  QSet<qint64> Recusados;
  // The suggested value of the current row (what dsetSingleCalcFields computes).
  double ValorSugerido();

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  void CarregaNota();
  void AplicaFormulaEmTodas(const QVariant& codigo);
  void AtualizaConfirma();
  TDateTime DataCusto(const db::DataSet& ds) const;
  double CalculaSugerido(const db::DataSet& ds);
  std::unique_ptr<TfrmAvaliador> avaliador_;
  QStringList sqlProjetado_;
};
