/*
 * Prepares label data for printed pages in three independent functions: TextoFonteEAN encodes a
 * 13-digit code as text for a bar-code font, FolhaEAN lists the cells of a label sheet, blank ones
 * included, and FormularioA4 builds a form's lines in blocks per note.
 */
#include "commercial/purchasing/etiquetasPagina.h"

#include <algorithm>

namespace etiquetasProduto {

QString TextoFonteEAN(const QString& codigo) {
  if (codigo.size() != 13) return codigo;
  auto desloca = [&](int i, int n) { return QChar(codigo.at(i).unicode() + n); };
  QString r;
  // 7891234567895 becomes *!8J1C3E-fghijf!: the first digit gives 35 + 7 = 42, every second digit
  // of the left half moves up by 17, and the last six by 49.
  r += QChar(35 + codigo.at(0).digitValue());
  r += QLatin1Char('!');
  for (int i = 1; i <= 6; ++i) r += i % 2 == 1 ? codigo.at(i) : desloca(i, 17);
  r += QLatin1Char('-');
  for (int i = 7; i <= 12; ++i) r += desloca(i, 49);
  r += QLatin1Char('!');
  return r;
}

QList<TEtiquetaFolha> FolhaEAN(int inicio, const QList<TItemFolha>& itens) {
  QList<TEtiquetaFolha> r;
  // A start of 4 leaves three blank cells; 0 or less counts as 1.
  for (int i = 1; i < std::clamp(inicio, 1, 76); ++i) r << TEtiquetaFolha{};
  int anterior = -1;
  for (const TItemFolha& item : itens) {
    // Skipped before anterior changes, so a row without labels causes no separator.
    if (item.Etiquetas <= 0) continue;
    // One blank label between products.
    if (anterior >= 0 && item.CodProd != anterior) r << TEtiquetaFolha{};
    anterior = item.CodProd;
    for (int n = 0; n < item.Etiquetas; ++n) r << TEtiquetaFolha{item.Referencia, item.DescrProd};
  }
  return r;
}

QList<TLinhaFormulario> FormularioA4(const QList<qint64>& notas, const QList<TItemFormulario>& itens) {
  QList<TLinhaFormulario> r;
  // A note missing from notas sorts as if it were the first.
  auto posicao = [&](qint64 nota) { return QString::number(std::max<qsizetype>(notas.indexOf(nota), 0)).rightJustified(5, QLatin1Char('0')); };
  int contador = 0;
  const TItemFormulario* ultimo = nullptr;
  // Empty lines close a note's block at ten lines (or at twenty-one: the
  // counter starts again after ten items, as the form kept it).
  auto completa = [&](const TItemFormulario& i) {
    // Three items get seven empty lines, whose 999999999 places them after the note's products.
    while (contador < 10) {
      r << TLinhaFormulario{i.NuNota, i.CodParc, i.NomeParc, QString(), posicao(i.NuNota) + QStringLiteral("999999999"), {}};
      ++contador;
    }
    contador = 0;
  };
  for (const TItemFormulario& i : itens) {
    if (ultimo && ultimo->NuNota != i.NuNota) completa(*ultimo);
    r << TLinhaFormulario{i.NuNota, i.CodParc, i.NomeParc, i.DescrProd,
                          posicao(i.NuNota) + QString::number(i.CodProd).rightJustified(9, QLatin1Char('0')), i.QtdNeg};
    contador = contador + 1 > 10 ? 0 : contador + 1;
    ultimo = &i;
  }
  // No later note comes to close the last block.
  if (ultimo) completa(*ultimo);
  // Zero padding makes text order match numeric order; the stable sort keeps lines with equal keys
  // in input order.
  std::stable_sort(r.begin(), r.end(), [](const TLinhaFormulario& a, const TLinhaFormulario& b) { return a.Ordem < b.Ordem; });
  return r;
}

}  // namespace etiquetasProduto
