// The document report prints each bound dataset with rows as a section of
// its own (a new page each), and its title alone when none has rows.
#include <gtest/gtest.h>

#include <QFile>
#include <QPdfWriter>
#include <QTemporaryDir>

#include "base/dmRelDoc.h"
#include "platform/db/MemoryTable.h"

namespace {

int PaginasDoPdf(const QString& arquivo) {
  QFile f(arquivo);
  if (!f.open(QIODevice::ReadOnly)) return -1;
  const QByteArray c = f.readAll();
  return static_cast<int>(c.count("/Type /Page\n") + c.count("/Type /Page\r") + c.count("/Type /Page>"));
}

TEST(RelDocSecoes, OneSectionPerDatasetWithRows) {
  db::MemoryTable doc, vazio, pag2;
  for (db::MemoryTable* t : {&doc, &vazio, &pag2}) {
    t->FieldDefs = {{QStringLiteral("NOME"), db::FieldType::String, 20}};
    t->Open();
  }
  for (db::MemoryTable* t : {&doc, &pag2}) {
    t->Append();
    t->FieldByName(QStringLiteral("NOME")).SetAsString(QStringLiteral("x"));
    t->Post();
  }
  QTemporaryDir pasta;
  TRelatorioDoc rel;
  rel.LigaDataSet(QStringLiteral("frdbDoc"), &doc);
  rel.LigaDataSet(QStringLiteral("frdbVazio"), &vazio);
  rel.LigaDataSet(QStringLiteral("frdbPag2"), &pag2);
  const QString dois = pasta.filePath(QStringLiteral("dois.pdf"));
  rel.GeraPdf(dois);
  EXPECT_EQ(PaginasDoPdf(dois), 2);

  TRelatorioDoc soTitulo;
  soTitulo.LigaDataSet(QStringLiteral("frdbVazio"), &vazio);
  const QString um = pasta.filePath(QStringLiteral("um.pdf"));
  soTitulo.GeraPdf(um);
  EXPECT_EQ(PaginasDoPdf(um), 1);
}

}  // namespace
