#pragma once
// "Consultar/Alterar Dados do Imposto do Item": the tax rows of one note
// item (TGFDIN, one per tax and incidence) in a grid, corrected, added and
// deleted under the three rights given, or copied from the origin note of
// the item's links.
//
// The tax and incidence names and the incidences each tax refuses are
// plain routines (NomeImposto, CodigoImposto, NomeIncidencia,
// CodigoIncidencia, RecusaIncidencia), and so is the copy from the origin
// note (CopiaImpostosOrigem).
#include <QString>
#include <QStringList>
#include <functional>

#include "base/TovOkCan.h"
#include "platform/os/DateTime.h"

class QAction;
class QMenu;
class TDmTSI;
class TTovGrade;
namespace db {
class Connection;
class Query;
}  // namespace db

// CODIMP 1 to 9: "ICMS", "ST", "IPI", "ISS", "INSS", "PIS", "COFINS",
// "IRF", "CSSL"; any other code reads "ICMS"; a name not in the list is 1.
QString NomeImposto(int codImp);
int CodigoImposto(const QString& nome);
// CODINC 0 to 8: "Geral", "Produto", "Serviço", "Frete", "Seguro",
// "Destaque", "Embalagem", "Juro", "Desconto"; any other code reads
// "Produto"; a name not in the list is 1.
QString NomeIncidencia(int codInc);
int CodigoIncidencia(const QString& nome);
// The names the grid's list offers ("Desconto" is only typed).
QStringList IncidenciasDaLista();
// The refusal of an incidence for a tax; empty when the pair is accepted.
QString RecusaIncidencia(int codImp, int codInc);

// Copies the tax rows of the item's origin items (the first origin note of
// the note's links to other notes) onto the linked items: all items
// (sequencia 0) or one. Only the rows of the items that receive copies are
// deleted first; one unit of work. Returns the rows inserted.
int CopiaImpostosOrigem(db::Connection& c, qint64 nuNota, qint64 sequencia, int codUsu, TDateTime agora);

class TfrmAltDin : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmAltDin(TDmTSI& dm, QWidget* parent = nullptr);
  ~TfrmAltDin() override;

  db::Query* queTGFDIN = nullptr;
  TTovGrade* griTGFDIN = nullptr;
  QMenu* popMenu = nullptr;
  QAction *popCopiarTodos = nullptr, *popCopiarItem = nullptr;

  // Keeps the item and the rights and opens its rows; the caller then
  // shows the window (ExecutaModal).
  void Executa(qint64 nuNota, qint64 sequencia, bool podeIncluir, bool podeAlterar, bool podeExcluir);
  void popCopiarTodosClick();
  void popCopiarItemClick();
  // A click on a column title: sorts by it (again: the other direction).
  void griTGFDINTitleButtonClick(const QString& campo);
  QString ColunaOrdem() const { return coluna_; }
  bool Descendente() const { return descendente_; }

  static std::function<int(TfrmAltDin&)> ExecutaModal;

 private:
  void Abre();
  void CopiaImpostos(qint64 sequencia);
  TDmTSI& dm_;
  qint64 nuNota_ = 0, sequencia_ = 0;
  bool podeIncluir_ = false, podeAlterar_ = false, podeExcluir_ = false;
  QString coluna_ = QStringLiteral("CODIMP");
  bool descendente_ = false;
};
