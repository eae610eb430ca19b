#pragma once
// Product labels for the items of one or more notes ("Etiquetas por
// Produto", type "ETQSELPRO"): one grid row per note, product, company,
// lot, origin location and unit of the notes' items; each row prints its
// typed "Qtd.Imprimir" labels, or its negotiated quantity when the box
// "Qtde de acordo com a quantidade negociada" is ticked, or the dialog's
// quantity. Prices come from the typed price table through the commercial
// module.
#include "base/report/filEtiqueta.h"
#include "platform/os/DateTime.h"

class QCheckBox;
class QPushButton;
class TforFiltros;
class TTovGrade;
class TTovQuery;
namespace db {
class MemoryTable;
}

class TfrmEtiquetaSelPro : public TfilEtiqueta {
  Q_OBJECT
 public:
  explicit TfrmEtiquetaSelPro(QWidget* parent = nullptr);
  ~TfrmEtiquetaSelPro() override;

  void FormCreate() override;
  // The notes: "(" + NUNOTA + ")" for one, "(1, 2, 3)" for several. The
  // items query is filtered and opened, and the dialog shown.
  void MostraNotas(const QString& lista);
  // The same without showing the dialog (callers that print in code).
  void CarregaNotas(const QString& lista);

  void PreparaDados() override;
  void IncluiEtiquetas(int n);
  void AbreDadosItem();
  void btnOKClick(bool visualizar) override;
  // "&Filtros" and "A&plicar".
  void btnFiltrosClick();
  void btnAplicarClick();

  TTovQuery* queTGFITE = nullptr;
  TTovGrade* griItens = nullptr;
  db::Query* queTabelas = nullptr;  // price tables valid today
  db::Query* queFiltro = nullptr;   // the filter editor's query
  TforFiltros* Filtros = nullptr;
  TPesqEdit* pesTabPrec = nullptr;
  QCheckBox* chkQtdNeg = nullptr;
  QPushButton* btnFiltros = nullptr;
  QPushButton* btnAplicar = nullptr;
  // Context of the current item.
  db::Query *queCab = nullptr, *queEst = nullptr, *queEstDest = nullptr, *queVoa = nullptr, *queEmp = nullptr,
            *queEmpDest = nullptr, *quePro = nullptr, *queFab = nullptr;
  TDateTime Hoje = 0;

 protected:
  TfrmEtiquetaSelPro(QWidget* parent, bool criar);
  void AdicionaConfiguracao(QStringList& linhas) override;
  // The fields of the label rows ("NAME:type:size"), and what a variant
  // adds to each label row before it is posted (the item row is current).
  virtual QStringList CamposEtiqueta() const;
  virtual void CompletaEtiqueta(db::MemoryTable& etiqueta) { Q_UNUSED(etiqueta); }

 private:
  void Monta();
  QStringList sqlItens_;
};
