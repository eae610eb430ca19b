/*
 * Builds the report model and answers lookups in it, and converts its measures to pixels. The
 * report owns its bands and a band its controls; a new child copies its parent's font at that
 * moment, so fonts are set from the outside in. Lookups by name ignore case, return the first
 * match in stored order, and give null when there is none. Page measures go through Qt's page size
 * at kPixelsPorPolegada, so they share one scale with the fonts and margins.
 */
#include "platform/report/Modelo.h"

#include <algorithm>
#include <QFont>
#include <QFontMetrics>
#include <cmath>

#include "platform/db/DataSet.h"
#include "platform/report/Expressao.h"

namespace rel {

// An inch is 25.4 mm, so 25.4 gives exactly kPixelsPorPolegada; other results are rounded to the
// nearest pixel.
int MmParaPixels(double mm) { return static_cast<int>(std::lround(mm * kPixelsPorPolegada / 25.4)); }

QString NomeTipoBanda(TipoBanda t) {
  switch (t) {
    case TipoBanda::CabecalhoPagina: return QStringLiteral("CabecalhoPagina");
    case TipoBanda::Titulo: return QStringLiteral("Titulo");
    case TipoBanda::CabecalhoColunas: return QStringLiteral("CabecalhoColunas");
    case TipoBanda::CabecalhoGrupo: return QStringLiteral("CabecalhoGrupo");
    case TipoBanda::Detalhe: return QStringLiteral("Detalhe");
    case TipoBanda::RodapeGrupo: return QStringLiteral("RodapeGrupo");
    case TipoBanda::Sumario: return QStringLiteral("Sumario");
    case TipoBanda::Filha: return QStringLiteral("Filha");
    case TipoBanda::RodapePagina: return QStringLiteral("RodapePagina");
  }
  return QString();
}

QFont FonteQt(const Fonte& f) {
  QFont q(f.nome);
  // Qt does not accept a pixel size of zero or less, hence the minimum of 1.
  q.setPixelSize(std::max(1, f.pixels));
  q.setBold(f.negrito);
  q.setItalic(f.italico);
  q.setUnderline(f.sublinhado);
  // 100 is the normal width and leaves the stretch unset; other values are held within the range
  // Qt takes.
  if (f.largura != 100) q.setStretch(std::clamp(f.largura, 1, 4000));
  return q;
}

int LarguraDoTexto(const Fonte& f, const QString& texto) {
  return QFontMetrics(FonteQt(f)).horizontalAdvance(texto);
}

void Fonte::SetaPontos(double pontos) {
  // A point is 1/72 inch, so 72 points give kPixelsPorPolegada. The result is rounded to whole
  // pixels.
  pixels = static_cast<int>(std::lround(pontos * kPixelsPorPolegada / 72.0));
}

Controle::Controle(TipoControle t, QString n) : tipo(t), nome(std::move(n)) {}

Controle::~Controle() = default;

void Controle::ZeraAgregados() {
  if (compilada_) compilada_->Zera();
}

Controle& Banda::Adiciona(TipoControle t, const QString& n) {
  QString nomeControle = n;
  // The third control of a band named Detalhe1 becomes Detalhe1_3.
  if (nomeControle.isEmpty()) nomeControle = nome + QStringLiteral("_") + QString::number(controles.size() + 1);
  controles.push_back(std::make_unique<Controle>(t, nomeControle));
  Controle& c = *controles.back();
  c.fonte = fonte;
  return c;
}

Controle* Banda::Procura(const QString& n) const {
  for (auto& c : controles)
    if (c->nome.compare(n, Qt::CaseInsensitive) == 0) return c.get();
  return nullptr;
}

// Groups are added from the outermost in, and their footers from the innermost out: after groups A
// and B, the first footer goes to B and the second to A. The reference stays valid as the list
// grows, since the band is held by pointer.
Banda& Relatorio::Adiciona(TipoBanda t, const QString& n) {
  QString nomeBanda = n;
  if (nomeBanda.isEmpty()) nomeBanda = NomeTipoBanda(t) + QString::number(bandas.size() + 1);
  bandas.push_back(std::make_unique<Banda>(t, nomeBanda));
  Banda& b = *bandas.back();
  b.fonte = fonte;
  if (t == TipoBanda::RodapeGrupo) {
    // The footer of the innermost group that has none yet.
    for (auto it = bandas.rbegin(); it != bandas.rend(); ++it)
      if ((*it)->tipo == TipoBanda::CabecalhoGrupo && !(*it)->rodape) {
        (*it)->rodape = &b;
        break;
      }
  }
  return b;
}

Banda* Relatorio::Procura(const QString& n) const {
  for (auto& b : bandas)
    if (b->nome.compare(n, Qt::CaseInsensitive) == 0) return b.get();
  return nullptr;
}

Banda* Relatorio::Primeira(TipoBanda t) const {
  for (auto& b : bandas)
    if (b->tipo == t) return b.get();
  return nullptr;
}

QList<Banda*> Relatorio::DoTipo(TipoBanda t) const {
  QList<Banda*> r;
  for (auto& b : bandas)
    if (b->tipo == t) r << b.get();
  return r;
}

Controle* Relatorio::ProcuraControle(const QString& n) const {
  for (auto& b : bandas)
    if (Controle* c = b->Procura(n)) return c;
  return nullptr;
}

// A name set on the report comes before the object name of the attached data set.
QString Relatorio::NomeDados() const {
  if (!nomeDados.isEmpty()) return nomeDados;
  return dados ? dados->objectName() : QString();
}

QPageSize Relatorio::PaginaQt() const {
  // A custom size in millimetres overrides the named paper. ExactMatch keeps Qt from replacing it
  // with a standard size that is merely close.
  if (!papelMm.isEmpty()) return QPageSize(papelMm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
  return QPageSize(papel);
}

QSize Relatorio::TamanhoPagina() const {
  const QSize s = PaginaQt().sizePixels(static_cast<int>(kPixelsPorPolegada));
  return orientacao == QPageLayout::Landscape ? s.transposed() : s;
}

int Relatorio::LarguraUtil() const {
  // Margins are rounded one at a time, so the result can differ by a pixel from rounding their
  // sum.
  return TamanhoPagina().width() - MmParaPixels(margemEsquerda) - MmParaPixels(margemDireita);
}

}  // namespace rel
