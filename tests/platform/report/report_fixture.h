#pragma once
// Shared pieces of the report tests: a small dataset named Query1 whose field
// names carry blanks, points and accents, and a reader of the test dump.
#include <QStringList>
#include <memory>

#include "platform/db/MemoryTable.h"
#include "platform/report/Motor.h"
#include "platform/report/Saidas.h"

namespace report_test {

struct LinhaDados {
  QString grupo, sub;
  double valor;
  int codigo;
};

inline std::unique_ptr<db::MemoryTable> TabelaVendas(const QList<LinhaDados>& linhas) {
  auto t = std::make_unique<db::MemoryTable>();
  t->setObjectName(QStringLiteral("Query1"));
  t->FieldDefs = {{QStringLiteral("GRUPO"), db::FieldType::String, 10},
                  {QStringLiteral("SUB"), db::FieldType::String, 10},
                  {QStringLiteral("Valor"), db::FieldType::Float},
                  {QStringLiteral("Valor Total"), db::FieldType::Float},
                  {QStringLiteral("Cód. Item"), db::FieldType::Integer},
                  {QStringLiteral("Descrição do item"), db::FieldType::String, 40}};
  t->Open();
  for (const LinhaDados& l : linhas) {
    t->Append();
    t->FieldByName(QStringLiteral("GRUPO")).SetAsString(l.grupo);
    t->FieldByName(QStringLiteral("SUB")).SetAsString(l.sub);
    t->FieldByName(QStringLiteral("Valor")).SetValue(1.0);
    t->FieldByName(QStringLiteral("Valor Total")).SetValue(l.valor);
    t->FieldByName(QStringLiteral("Cód. Item")).SetValue(l.codigo);
    t->FieldByName(QStringLiteral("Descrição do item")).SetAsString(QStringLiteral("item ") + QString::number(l.codigo));
    t->Post();
  }
  t->First();
  return t;
}

struct LinhaDespejo {
  int pagina = 0;
  QString banda;
  int x = 0, y = 0;
  QString texto;
};

inline QList<LinhaDespejo> LeDespejo(const QString& despejo) {
  QList<LinhaDespejo> r;
  for (const QString& l : despejo.split(u'\n', Qt::SkipEmptyParts)) {
    const QStringList p = l.split(u';');
    LinhaDespejo d;
    d.pagina = p.value(0).toInt();
    d.banda = p.value(1);
    d.x = p.value(2).toInt();
    d.y = p.value(3).toInt();
    d.texto = p.mid(4).join(u';');
    r << d;
  }
  return r;
}

// "band=text" of every printed control, in print order.
inline QStringList BandasETextos(const QList<LinhaDespejo>& linhas) {
  QStringList r;
  for (const LinhaDespejo& d : linhas) r << d.banda + u'=' + d.texto;
  return r;
}

inline QString Despeja(rel::Relatorio& r, int* paginas = nullptr) {
  rel::Motor m(r);
  rel::SaidaDespejo d;
  const int n = m.Imprime(d);
  if (paginas) *paginas = n;
  return d.resultado;
}

}  // namespace report_test
