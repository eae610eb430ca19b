#pragma once
// Outputs of the page engine: any paged paint device (PDF writer, printer),
// HTML, plain text, a spreadsheet through a cell writer, and the test dump
// (one line per printed control: page;band;x;y;text).
#include <QString>
#include <functional>

#include "platform/report/Motor.h"

class QPagedPaintDevice;
class QPainter;

namespace rel {

// Paints each page on the device as it comes; several reports may follow
// one another on the same device (each starts on a new page). A device that
// cannot be painted on (a file that cannot be written) raises Exception.
class SaidaDispositivo : public Saida {
 public:
  explicit SaidaDispositivo(QPagedPaintDevice& dispositivo);
  ~SaidaDispositivo() override;
  void Inicia(const Relatorio& r) override;
  void Pagina(const rel::Pagina& pagina) override;
  void Termina() override {}
  void Fecha();  // ends painting (the destructor does it too)

 private:
  QPagedPaintDevice& dispositivo_;
  std::unique_ptr<QPainter> pintor_;
  bool layoutPendente_ = false;
  const Relatorio* relatorio_ = nullptr;
};

// Draws one page's items with the painter, in report pixels.
void DesenhaPagina(QPainter& p, const rel::Pagina& pagina);

// One line per printed control: "page;band;x;y;text" (line breaks of the
// text written as "\n"), lines ending in LF.
class SaidaDespejo : public Saida {
 public:
  void Pagina(const rel::Pagina& pagina) override;
  QString resultado;
};

// Plain text: each page a grid of characters (8 pixels wide, 16 high), pages
// separated by a form feed, lines ending in CR LF.
class SaidaTexto : public Saida {
 public:
  static constexpr int kLarguraCaractere = 8;
  static constexpr int kAlturaLinha = 16;
  void Pagina(const rel::Pagina& pagina) override;
  QString resultado;
};

// HTML: one block per page, each control placed where it prints.
class SaidaHtml : public Saida {
 public:
  void Inicia(const Relatorio& r) override;
  void Pagina(const rel::Pagina& pagina) override;
  void Termina() override;
  QString resultado;

 private:
  bool iniciado_ = false;
};

// A spreadsheet: one row per printed line (controls sharing a top on a
// page), one column per distinct left position; numbers as numbers. Page
// headers print once, page footers and what repeats at the top of later
// pages are left out. Cells go to the writer given, from row `linhaInicial`:
// the workbook writer lives in base/ (xlsescrita), which the platform layer
// may not depend on, so the caller hands its writer's two calls in.
class SaidaPlanilha : public Documento {
 public:
  std::function<void(int linha, int coluna, const QString& texto)> Texto;
  std::function<void(int linha, int coluna, double valor)> Numero;
  int linhaInicial = 0;
  void Termina() override;
  int linhas = 0;  // rows written
};

}  // namespace rel
