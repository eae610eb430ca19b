#pragma once
// The banded report model: a report (paper, orientation, margins in
// millimetres, font, dataset) made of bands, each holding printable controls.
// Positions and sizes are report pixels at 96 per inch, relative to the band.
// The page engine (Motor.h) prints it; LayoutTexto.h reads and writes it in
// the stored layout text form.
#include <QSizeF>
#include <QFont>
#include <QList>
#include <QPageLayout>
#include <QPageSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "platform/report/FormaTexto.h"

namespace db {
class DataSet;
}

namespace rel {

class ExpressaoRelatorio;
struct Fonte;
// The width of the text in the font, in report pixels (controls that size
// themselves, columns sized to a number of characters).
int LarguraDoTexto(const Fonte& fonte, const QString& texto);
// The Qt font of a report font (sized in pixels, as the pages are drawn).
QFont FonteQt(const Fonte& fonte);
class Banda;
class Relatorio;

constexpr double kPixelsPorPolegada = 96.0;
int MmParaPixels(double mm);

enum class TipoBanda {
  CabecalhoPagina, Titulo, CabecalhoColunas, CabecalhoGrupo, Detalhe, RodapeGrupo, Sumario, Filha,
  RodapePagina
};
QString NomeTipoBanda(TipoBanda t);  // "CabecalhoPagina", ... (used by the dump)

enum class TipoControle {
  Rotulo, Expressao, TextoDados, TextoRico, FiguraDados, FiguraArquivo, DadoSistema, Forma
};

enum class Alinhamento { Esquerda, Direita, Centro };

enum class TipoDadoSistema { Data, Hora, DataHora, NumeroPagina, TotalPaginas, TituloRelatorio, ContagemDetalhe, NumeroDetalhe };

enum class TipoForma { Retangulo, LinhaHorizontal, LinhaVertical, Circulo };

struct Fonte {
  QString nome = QStringLiteral("Arial");
  int pixels = 13;  // character height in report pixels
  bool negrito = false, italico = false, sublinhado = false;
  // The characters' width in percent of the font's own: a text printer's
  // condensed or double-width print.
  int largura = 100;
  void SetaPontos(double pontos);  // points at 96 pixels per inch
  bool operator==(const Fonte&) const = default;
};

struct Moldura {
  bool topo = false, base = false, esquerda = false, direita = false;
  int largura = 1;
  bool Alguma() const { return topo || base || esquerda || direita; }
  bool operator==(const Moldura&) const = default;
};

class Controle {
 public:
  Controle(TipoControle tipo, QString nome);
  ~Controle();
  Controle(const Controle&) = delete;
  Controle& operator=(const Controle&) = delete;

  TipoControle tipo;
  QString nome;
  int esquerda = 0, topo = 0, largura = 64, altura = 16;
  Alinhamento alinhamento = Alinhamento::Esquerda;
  bool alinhaNaBanda = false;  // aligned against the band's edges instead of its own box
  Fonte fonte;
  bool autoTamanho = false;    // the width follows the text
  bool cresce = false;         // grows downwards to show every line of its text
  bool transparente = true;
  bool ativo = true;
  QString mascara;             // number or date picture applied to the value
  Moldura moldura;
  QString texto;               // label caption, rich text, or the text before a system value
  QString expressao;           // expression controls
  QString conjunto, campo;     // data controls: dataset name and field
  QString arquivo;             // picture file
  QByteArray imagem;           // picture bytes kept in the layout
  bool esticado = false;       // the picture fills the box
  TipoDadoSistema dado = TipoDadoSistema::NumeroPagina;
  TipoForma forma = TipoForma::Retangulo;
  bool zeraAposImprimir = false;  // aggregates start again after each print
  bool zeraNaQuebra = false;      // aggregates start again after each group footer and the summary
  // Called with the text about to be printed; may change it.
  std::function<void(Controle&, QString& texto)> AoImprimir;
  // As read from a stored layout: class, properties in their order (those
  // the model does not use included); written back with the model's values.
  OrigemTexto origem;

  // Running values of the aggregates (Sum, Count, ...) start again.
  void ZeraAgregados();

 private:
  friend class Motor;
  std::unique_ptr<ExpressaoRelatorio> compilada_;
};

class Banda {
 public:
  Banda(TipoBanda tipo, QString nome) : tipo(tipo), nome(std::move(nome)) {}
  TipoBanda tipo;
  QString nome;
  int altura = 16;
  bool ativa = true;
  Moldura moldura;
  Fonte fonte;
  bool fonteHerdada = true;     // controls created by Adiciona take the report's font
  // Group headers.
  QString expressaoQuebra;      // the group breaks when its value changes
  bool novaPagina = false;      // the group starts on a new page
  bool reimprime = false;       // reprinted at the top of a page the group continues on
  Banda* rodape = nullptr;      // the group's footer band
  // Child bands print right after their parent.
  Banda* pai = nullptr;
  // Detail bands: the number of label columns across the page.
  int colunas = 1;
  std::vector<std::unique_ptr<Controle>> controles;
  // As read from a stored layout (see Controle); components of classes the
  // model does not know are kept with their place among the children.
  OrigemTexto origem;
  QList<QPair<int, ObjetoTexto>> desconhecidos;

  // Before printing: clear `imprime` to skip the band this time.
  std::function<void(Banda&, bool& imprime)> AntesDeImprimir;
  std::function<void(Banda&, bool impressa)> AposImprimir;

  Controle& Adiciona(TipoControle tipo, const QString& nome = QString());
  Controle* Procura(const QString& nome) const;
};

class Relatorio {
 public:
  QString nome = QStringLiteral("Relatorio");
  QString titulo;
  QPageSize::PageSizeId papel = QPageSize::A4;
  // A paper of its own size in millimetres (labels); used instead of
  // `papel` when it is not empty.
  QSizeF papelMm;
  QPageLayout::Orientation orientacao = QPageLayout::Portrait;
  double margemSuperior = 10, margemInferior = 10, margemEsquerda = 10, margemDireita = 10;  // mm
  // The page's body in this many columns: the bands fill the first column
  // from top to bottom, then the next one, then a new page.
  int colunasPagina = 1;
  Fonte fonte;
  db::DataSet* dados = nullptr;
  QString nomeDados;            // the dataset's name in expressions (its object name when empty)
  bool imprimeSeVazio = true;   // prints its bands also when the dataset has no row
  int paginaAtual = 0;          // the page being printed, kept by the page engine
  std::vector<std::unique_ptr<Banda>> bandas;
  OrigemTexto origem;                            // as read (see Controle)
  QList<QPair<int, ObjetoTexto>> desconhecidos;  // as read, with their place

  // Before the report prints: clear `continua` to print nothing.
  std::function<void(Relatorio&, bool& continua)> AntesDeImprimir;
  std::function<void(Relatorio&)> FimDePagina;   // after every page
  std::function<void(Relatorio&)> AposImprimir;  // after the last page

  Banda& Adiciona(TipoBanda tipo, const QString& nome = QString());
  Banda* Procura(const QString& nome) const;
  Banda* Primeira(TipoBanda tipo) const;
  QList<Banda*> DoTipo(TipoBanda tipo) const;
  Controle* ProcuraControle(const QString& nome) const;
  QString NomeDados() const;
  // The paper as Qt sees it (the size of its own, or the standard one).
  QPageSize PaginaQt() const;
  // Page size in report pixels, with the orientation.
  QSize TamanhoPagina() const;
  int LarguraUtil() const;  // page width minus the side margins
};

}  // namespace rel
