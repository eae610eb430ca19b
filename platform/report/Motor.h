#pragma once
// The page engine: prints a report's bands over its dataset into pages of
// placed items, handed to an output (Saida) one page at a time.
//
// Order on each page: page header, the title (first page only), column
// header, reprinted group headers; then the rows: group headers where a
// break expression changed (outermost first), the detail band and its child
// bands; group footers (innermost first) before the next group's header and
// at the end, then the summary; the page footer at the bottom of each page.
// A band that does not fit in what is left of the page starts a new one.
// Aggregates take each detail row; a control that resets after printing
// starts again after each print.
#include <QDateTime>
#include <QList>
#include <QRect>
#include <QString>
#include <functional>

#include "platform/os/DateTime.h"
#include "platform/report/Modelo.h"

namespace rel {

// One printed control, in page pixels (margins included).
struct Item {
  QString banda;           // the band's name
  QString controle;        // the control's name (empty for a band's frame)
  bool topoDePagina = false;  // part of a page's own top or bottom (headers, reprints, footer)
  TipoBanda tipoBanda = TipoBanda::Detalhe;
  TipoControle tipo = TipoControle::Rotulo;
  QRect area;
  QString texto;
  Fonte fonte;
  Alinhamento alinhamento = Alinhamento::Esquerda;
  Moldura moldura;
  TipoForma forma = TipoForma::Retangulo;
  QByteArray imagem;       // pictures: the bytes, or empty with `arquivo`
  QString arquivo;
  bool esticado = false;
  bool quebraLinhas = false;  // a growing control: its text wraps at the box's width
  bool numero = false;     // the value printed is a number
  double valor = 0;        //   and this is it
  // Child bands and group bands print in the band's area too: frames of
  // bands are items of kind Forma with the band's frame.
};

struct Pagina {
  int numero = 0;
  QSize tamanho;           // page pixels
  QList<Item> itens;
};

// Where the pages go. Inicia comes before the first page, Termina after the
// last; a report that prints nothing gives no page.
class Saida {
 public:
  virtual ~Saida() = default;
  virtual void Inicia(const Relatorio&) {}
  virtual void Pagina(const rel::Pagina& pagina) = 0;
  virtual void Termina() {}
};

// Keeps every page (preview, tests, outputs that need the whole document).
class Documento : public Saida {
 public:
  void Pagina(const rel::Pagina& pagina) override { paginas.append(pagina); }
  QList<rel::Pagina> paginas;
};

class Motor {
 public:
  explicit Motor(Relatorio& relatorio);
  ~Motor();

  // Prints the report into the output; returns the number of pages. The
  // dataset is opened when closed and read from its first row; it is left
  // on its first row. Page counts ("de N") need the whole run first: a
  // report that prints the page total is printed twice, the first time to
  // count pages (band and page events run in both passes; the report's
  // before- and after-print events once).
  int Imprime(Saida& saida);

  // While printing (report, page and band events may read them).
  int PaginaAtual() const { return pagina_; }
  int TotalPaginas() const { return totalPaginas_; }
  // The moment printed by date and time system data (0: now).
  TDateTime Momento = 0;

 private:
  struct Estado;
  void Executa(Saida& saida, bool contando);
  void ImprimeBanda(Banda& banda);
  void NovaPagina();
  void FechaPagina();
  void AbrePagina();
  void ImprimeRodapesAte(int nivel);
  int Limite() const;
  QString TextoDe(Controle& c, bool& numero, double& valor);

  Relatorio& r_;
  std::unique_ptr<Estado> e_;
  int pagina_ = 0;
  int totalPaginas_ = 0;
  int detalhes_ = 0;
};

}  // namespace rel
