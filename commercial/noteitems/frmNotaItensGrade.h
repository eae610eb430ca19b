#pragma once
// The item sub-form of one item tab of the note header: a grid over the
// note's TGFITE rows, edited through the item query's Edit/Post. Each
// change asks the host first (message 1056, which may refuse it) and tells
// it afterwards (message 1041; a failure the host reports is raised, the
// item staying stored). VLRTOT follows QTDNEG x VLRUNIT to 2
// places. The other operations answer as plain defaults.
#include <QPointer>

#include "base/servicos/frmNotaItens.h"

class QTableView;
namespace db {
class GridModel;
class Query;
class UpdateSQL;
}  // namespace db

class TfrmNotaItensGrade : public TfrmNotaItens {
 public:
  TfrmNotaItensGrade(TTipoAba tipo, QWidget* pagina);
  ~TfrmNotaItensGrade() override;

  db::Query* qryItens;
  db::UpdateSQL* updItens;
  db::GridModel* modelo;
  QTableView* grdItens;

  // The window that hears the messages: Anfitriao, else the page's window.
  QObject* Destino() const;
  // The note the items belong to: the header's NUNOTA (0 without a header).
  qint64 NuNota() const;

  // A new item row at the end of the grid, made current (the grid's Insert
  // key, or Down on its last row).
  void NovoItem();

  TSomaDescontos SomaDescontosItens(bool validaItens) override;
  void RecalculaItens() override;
  void AtualizaItens() override;
  void CancelaEdicao() override;
  void FinalizaEdicao() override;
  bool EstaVazio() override;

  // The grid's keys that add a row.
  bool eventFilter(QObject* alvo, QEvent* e) override;

 private:
  void Avisa(int mensagem);
  void CalculaTotal();
  void MostraDescricao();
  QWidget* pagina_;
  QPointer<QTableView> grade_;
  bool recalculando_ = false;
};

// Registers the sub-form's factory (program start).
void RegistraNotaItens();
