#pragma once
// "Contratos": the partner card's service contracts sheet, read-only. It
// lists the partner's (or the head office's branches') contracts with their
// monthly value, the products and services of the current contract, their
// price history or quantity price tiers, and their occurrences; a double
// click opens the contract in the contracts form.
#include <QDate>
#include <functional>

#include "commercial/partners/fichaFinanceira.h"
#include "commercial/partners/folhaFicha.h"

class QAction;
class QMenu;
class QSplitter;
class TfilCamposVisiveis;
class QTextEdit;
class TTovGrade;
class TTovQuery;

namespace fichaContrato {

struct TOpcoes {
  qint64 Codigo = 0;
  bool PorMatriz = false;
  QDate DtFim;              // the last day of the current month
  bool PorUsuarios = false; // TOTAL counts each price times the product's users
  QString Ordem = QStringLiteral("NUMCONTRATO");
  bool Ascendente = true;
  // Select items of the user-defined extra columns of TCSCON, after TOTAL.
  QStringList Extras;
};
fichaFin::TSql SqlContratos(const TOpcoes& o);
// extras: select items of the user-defined extra columns of TCSPSC.
fichaFin::TSql SqlProdutos(qint64 numContrato, const QString& ordem, bool ascendente, const QStringList& extras = {});
// The ORDER BY expression of a column of the lists (empty: the column may
// not sort the list).
QString OrdemContrato(const QString& coluna);
QString OrdemProduto(const QString& coluna);

}  // namespace fichaContrato

class TfrmFCContrato : public TFolhaFicha {
  Q_OBJECT
 public:
  explicit TfrmFCContrato(QWidget* dono);
  ~TfrmFCContrato() override;

  TTovGrade *griContrato = nullptr, *griProdServ = nullptr, *griPreco = nullptr, *griOcorrencia = nullptr;
  TTovQuery *queContrato = nullptr, *queProdServ = nullptr, *quePreco = nullptr, *queTCSPREQTD = nullptr,
            *queOcorrencia = nullptr;
  QTextEdit* memDescricao = nullptr;
  QMenu* popContrato = nullptr;
  QAction* popCamposVisiveis = nullptr;
  QSplitter *splVertical = nullptr, *splBaixo = nullptr;

  bool PorMatriz = false;
  qint64 Codigo = 0;
  QString DescrParceiro;
  bool PrecoPorQuantidade = false;  // HABPRECQTDCONT
  bool ContSoft = false;            // CONTSOFT
  QDate DtFim;
  QString OrdemCon = QStringLiteral("NUMCONTRATO"), OrdemPsc = QStringLiteral("DESCRPROD");
  bool OrdemConAscendente = true, OrdemPscAscendente = true;
  // Sizes kept per user.
  int LarguraPreco = 260, AlturaContrato = 200, AlturaBaixo = 160;
  // Select items of the extra columns of the contracts and their products.
  QStringList ExtrasCon, ExtrasPsc;
  // The user's settings lines as loaded.
  QStringList Configuracao;

  void CarregaContratos(bool porMatriz, qint64 matriz, qint64 parceiro);
  void griContratoTitleClick(const QString& coluna);
  void griProdServTitleClick(const QString& coluna);
  // Opens the current contract in the contracts form.
  void griContratoDblClick();
  void CarregaConfiguracao();
  void SalvaConfiguracao();
  // The list whose columns "Campos Visíveis..." chooses for the grid (the
  // contracts, the products, the occurrences, or the quantity tiers while
  // they are open); nullptr for any other control.
  db::DataSet* ListaDaGrade(QWidget* grade) const;
  // "Campos Visíveis...": the visible-fields chooser over that list.
  void popCamposVisiveisClick(QWidget* grade);
  // How the chooser is shown (tests answer without a person).
  static std::function<bool(TfilCamposVisiveis&, db::DataSet&)> EscolheCampos;

  db::DataSet* FonteDados() override;
  QString TituloListagem() const override;

 protected:
  void CarregaDados(bool porMatriz, qint64 matriz, qint64 parceiro) override;

 private:
  void AbreContratos();
  void AbreProdutos();
  void AbreDetalhes();
};

void RegistraFolhaContratos();
