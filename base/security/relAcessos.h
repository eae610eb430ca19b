#pragma once
// The listing "Permissões de Acessos" of the rights of groups or users, as
// lines of text: for each group (or user) the rights tree is loaded and
// every entry is printed with six cells in the order INC, ALT, EXC, CONS,
// PROP, ESP: " - " not foreseen, " o " granted, " x " denied (blank for a
// branch). The tree is the one the logged user may grant.
#include <QString>
#include <QStringList>
#include <memory>

#include "platform/report/Modelo.h"

class TModeloMenu;
class QPagedPaintDevice;

namespace db {
class MemoryTable;
}
namespace rel {
class Saida;
}

struct TOpcoesRelAcessos {
  int Grupo = 0;
  int Usuario = 0;            // 0: a listing of groups
  QString Opcao;              // only the entries of this text (with their path), no page per holder
  bool SomenteAutorizados = false;
  bool Todos = false;         // every group (or user); else only the given one
};

// A line holding only this marks a page break.
extern const QString QuebraPaginaAcessos;  // "\f"

// The lines of the listing: title, legend, then per holder that has lines
// its code and name, the heading and its entries.
QStringList LinhasRelAcessos(const TOpcoesRelAcessos& opcoes, const TModeloMenu* modelo = nullptr);

// The listing printed through the report layer (report "Permissões de
// Acessos"): the page header shows the title "Datavarro" and the legend;
// each holder's code and name and the heading "Opções" with the column
// names open its group (a new page per holder unless the lines were built
// for one option text, repeated on the pages it continues on); the entries
// are the detail lines, in a fixed-pitch font so that the six columns line
// up.
class TrelAcessos {
 public:
  TrelAcessos(const TOpcoesRelAcessos& opcoes, const TModeloMenu* modelo = nullptr);
  // From lines made by LinhasRelAcessos.
  explicit TrelAcessos(const QStringList& linhas);
  ~TrelAcessos();
  TrelAcessos(const TrelAcessos&) = delete;
  TrelAcessos& operator=(const TrelAcessos&) = delete;

  QStringList Linhas;
  rel::Relatorio& Relatorio() { return relatorio_; }

  // Prints into the output; the number of pages.
  int Imprime(rel::Saida& saida);
  void Renderiza(QPagedPaintDevice& dispositivo);
  void GeraPdf(const QString& arquivo);
  // Shows the listing: a PDF in a new temporary file opened by the desktop.
  // The file is left for the viewer; its name is UltimoPdf.
  void MostraPreview();
  QString UltimoPdf;

 private:
  void Monta();
  std::unique_ptr<db::MemoryTable> dados_;
  rel::Relatorio relatorio_;
};
