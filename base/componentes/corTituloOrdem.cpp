/*
 * Keeps a grid's sort column per logged-in user and window; the direction is not stored, and
 * loading leaves it unchanged.
 */
#include "base/componentes/corTituloOrdem.h"

#include "base/DmTSI.h"

void TOrdemTitulo::LeConfiguracao(TDmTSI& dm, const QString& form, const QString& padrao) {
  QStringList lista;
  dm.CarregarConfiguracao(dm.CodUsuLogado, form, lista);
  coluna.clear();
  // The last matching line wins, and only its first '=' splits: "coluna = A=B" gives "A=B".
  for (const QString& linha : lista)
    if (linha.section(QLatin1Char('='), 0, 0).trimmed().compare(QLatin1String("Coluna"), Qt::CaseInsensitive) == 0)
      coluna = linha.section(QLatin1Char('='), 1).trimmed();
  if (coluna.isEmpty()) coluna = padrao;
}

void TOrdemTitulo::GravaConfiguracao(TDmTSI& dm, const QString& form) const {
  dm.SalvarConfiguracao(dm.CodUsuLogado, form, {QStringLiteral("Coluna=") + coluna});
}
