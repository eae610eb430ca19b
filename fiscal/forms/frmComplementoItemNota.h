#pragma once
// "Complemento para Itens da Nota": the editor of a company's item
// complement list. The available fields (item columns, product columns and
// composed pieces, each under its table's node) go to the chosen list in
// the order wanted; OK stores the list for the company.
#include "base/TovOkCan.h"

class QListWidget;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;

class TfrmComplementoItemNota : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmComplementoItemNota(QWidget* parent = nullptr, int codEmp = 0);

  QSpinBox* spiEmpresa = nullptr;
  QTreeWidget* treeCamDis = nullptr;
  QListWidget* lisEscolhidos = nullptr;
  QPushButton *btnInclui = nullptr, *btnIncluiAll = nullptr, *btnExclui = nullptr, *btnExcluiAll = nullptr;
  QPushButton *btnUp = nullptr, *btnDown = nullptr;

  // Reads the company's list and fills the tree with the fields not chosen.
  void Carrega();
  void btnIncluiClick();
  void btnIncluiAllClick();
  void btnExcluiClick();
  void btnExcluiAllClick();
  void btnUpClick();
  void btnDownClick();
  void btnOKClick();
  QStringList Escolhidos() const;

  static constexpr int kCodigoTela = 16122;

 private:
  QTreeWidgetItem* No(const QString& sufixo) const;
  void Devolve(const QString& entrada);
};
