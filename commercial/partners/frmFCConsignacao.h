#pragma once
// "Consignações": what is still pending on the partner's consignment notes
// (confirmed, pending notes of the configured sales or purchase operation
// types): each item's negotiated quantity less what was delivered, listed
// item by item or grouped by product and seller, over a negotiation
// period and the user's filters.
#include <QDate>
#include <QList>

#include "commercial/partners/fichaFinanceira.h"
#include "commercial/partners/folhaFicha.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class TGBIntervaloDatas;
class TTovGrade;
class TTovQuery;
class TforFiltros;

namespace fichaConsignacao {

struct TOpcoes {
  qint64 Codigo = 0;       // the partner, or the head office
  bool PorMatriz = false;  // every partner of the head office
  QList<qint64> Tops;      // the operation types of the chosen kind
  QDate Inicio, Fim;
  bool Agrupado = false;
  QString Ordem = QStringLiteral("CODPROD");
  bool Ascendente = true;
  // The filter editor's conditions over the list's columns, with their
  // bound values.
  QStringList Filtros;
  fichaFin::TParametros ParamsFiltros;
  // Select items of the user-defined extra columns of TGFCAB ("CAB.AD_X AS
  // CABAD_X"), listed item by item.
  QStringList Extras;
};
fichaFin::TSql SqlConsignacoes(const TOpcoes& o);
// The columns the list may be sorted by (QTD is not one; the extra columns
// by their names in the list).
bool OrdemValida(const QString& coluna, bool agrupado, const QStringList& extras = {});
// The name an extra column's select item gives it in the list.
QString NomeExtra(const QString& item);

}  // namespace fichaConsignacao

class TfrmFCConsignacao : public TFolhaFicha {
  Q_OBJECT
 public:
  explicit TfrmFCConsignacao(QWidget* dono);

  QRadioButton *rbVendas = nullptr, *rbCompras = nullptr;
  QCheckBox* chkAgrupar = nullptr;
  TGBIntervaloDatas* intNeg = nullptr;
  QLabel* edtQtdPendente = nullptr;
  QPushButton *btnFiltros = nullptr, *btnAplicar = nullptr;
  TTovGrade* griConsig = nullptr;
  TTovQuery *queNotaConsig = nullptr, *queNotaConsigAgrup = nullptr;
  TforFiltros* Filtros = nullptr;
  QStringList ExtrasCab;

  QString TopConsigVenda, TopConsigCompra;
  bool PorMatriz = false;
  qint64 Codigo = 0;
  QString DescrParceiro;
  QString Ordem = QStringLiteral("CODPROD");
  bool Ascendente = true;
  num::Decimal QtdPendente;

  void CarregaConsignacoes(bool porMatriz, qint64 matriz, qint64 parceiro);
  // Reads the list of the chosen kind; the message of a missing or invalid
  // list, and nothing read, without operation types.
  void LeLista();
  void btnAplicarClick();
  void btnFiltrosClick();
  void griConsigTitleClick(const QString& coluna);
  TTovQuery* Mostrada() const;

  db::DataSet* FonteDados() override;
  QString TituloListagem() const override;

 protected:
  void CarregaDados(bool porMatriz, qint64 matriz, qint64 parceiro) override;
};

void RegistraFolhaConsignacao();
