#pragma once
// The import of a note export file (arquivoExportacao.h) into this
// database: table by table in a fixed dependency order, each block inserted
// as a new row. A block whose key is already stored is compared with the
// stored row first: an identical row counts as imported, a differing one
// stops the import (its transaction rolled back) and gives the differences,
// which the user may then write over the stored row on request.
//
// Steps 1 to 25 run in one transaction, step 26 (TGMTRA) in a second one.
// Configuration tables (operation types and their accounting and
// restrictions, numbering counters, print models) are left out unless the
// caller ticks them; a print model's path must lie in the template folder.
// No widget: lines in, log lines and a collision out.
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "commercial/central/arquivoExportacao.h"

namespace db {
class Connection;
}

namespace importacao {

struct TTabela {
  QString Tabela;
  QString Item;       // the check list's text ("Parceiro - TGFPAR")
  QStringList Chaves;  // Key 1 to Key 6
  bool Configuracao;   // unticked by default
};
// The 26 steps in their order.
const QList<TTabela>& Ordem();

// A stored row that differs from the block imported over its key.
struct TDiferenca {
  QString Coluna, Antigo, Novo;
};
struct TColisao {
  QString Tabela;
  exportacao::TBloco Bloco;
  bool FormaAtual = true;
  QList<TDiferenca> Diferencas;
  bool Vazia() const { return Diferencas.isEmpty(); }
};

class TImportaNota {
 public:
  // `pastaModelos`: the folder every print model's path must lie in.
  TImportaNota(db::Connection& c, QString pastaModelos) : c_(c), pastaModelos_(std::move(pastaModelos)) {}
  // Imports the file's blocks, skipping the tables whose item text is in
  // `desmarcadas`. The log gets the lines of each table; a collision with
  // differences stops the import and is answered (its transaction rolled
  // back); any other failure rolls back and raises.
  TColisao Importa(const exportacao::TLeitura& leitura, const QSet<QString>& desmarcadas);
  QStringList Log;
  // Writes the imported values of a collision over the stored row (in a
  // transaction of its own).
  void Sobrepoe(const TColisao& colisao);

 private:
  // Imports every block of one table; false when a collision stopped it.
  bool ImportaTabela(const TTabela& t, const exportacao::TLeitura& leitura, TColisao& colisao);
  db::Connection& c_;
  QString pastaModelos_;
};

// True when a print model's path lies in the template folder (a relative
// path is taken inside it; ".." may not leave it).
bool CaminhoNaPasta(const QString& caminho, const QString& pasta);

}  // namespace importacao
