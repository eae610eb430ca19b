#include "finance/collection/forms/colunasLista.h"

#include <algorithm>

void colunasLista::AdicionaCampos(db::DataSet& lista, const QList<TColuna>& colunas, int tamanhoTexto,
                                  int larguraTexto) {
  for (const TColuna& c : colunas) {
    db::Field& f = lista.AddField(QLatin1String(c.nome), c.tipo, c.tipo == db::FieldType::String ? tamanhoTexto : 0);
    f.DisplayLabel = QString::fromUtf8(c.rotulo);
    if (c.tipo == db::FieldType::Float) f.DisplayFormat = QStringLiteral("#,##0.00");
    if (c.tipo == db::FieldType::Date) f.DisplayFormat = QStringLiteral("dd/mm/yyyy");
    if (c.tipo == db::FieldType::DateTime) f.DisplayFormat = QStringLiteral("dd/mm/yy hh:nn");
    int palavra = 0;
    for (const QString& p : f.DisplayLabel.split(QLatin1Char(' '))) palavra = std::max<int>(palavra, p.size());
    const int minima = c.tipo == db::FieldType::String ? larguraTexto : c.tipo == db::FieldType::DateTime ? 16 : 10;
    f.DisplayWidth = std::max(minima, palavra + 2);
  }
}
