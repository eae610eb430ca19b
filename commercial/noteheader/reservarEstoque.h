#pragma once
// Makes the items of a note follow a change of its stock behaviour:
// reserves them (RESERVA "S", ATUALESTOQUE 1), turns them into stock exits
// (RESERVA "N", ATUALESTOQUE -1), or only checks their stock. Every item
// that newly holds stock goes through the commercial module's stock check
// first, which raises when the stock does not allow it; items already
// written keep their flags (the caller's transaction decides). Only RESERVA
// and ATUALESTOQUE are ever written.
//
// The two flags handed to the stock check are passed through as the caller
// gives them: the first asks a liberation where the product's rule allows
// one, the second selects the check's invoicing variant.
#include <QObject>

class TDmTSI;
namespace db {
class Query;
class DataSet;
}

class TReservarEstoque : public QObject {
 public:
  explicit TReservarEstoque(TDmTSI& dm, QObject* dono = nullptr);
  ~TReservarEstoque() override;

  // Every item not yet reserved becomes reserved; an item taking stock out
  // (-1) skips the check, its quantity being already out of stock.
  void Reservar(qint64 nuNota, bool servicosMovimentam, bool flagPreco);
  // Items of the raw-material filter that do not yet take stock out do so;
  // an item not reserved is checked first.
  void Baixar(qint64 nuNota, bool flagPreco, bool flagCusto, bool materiasPrimas);
  // Checks the stock of the items of the raw-material filter that are
  // neither reserved nor taking stock out, skipping services unless they
  // move stock; writes nothing.
  void VerificarEstoque(qint64 nuNota, bool servicosMovimentam, bool flagPreco, bool flagCusto,
                        bool materiasPrimas);

  // The items of the note (closed between calls).
  db::Query* queItens = nullptr;

 private:
  void Abre(qint64 nuNota);
  void ValidaItem(qint64 nuNota, bool flag1, bool flag2);
  void Grava(qint64 nuNota, const QString& reserva, int atualEstoque);
  static bool NoFiltro(const db::DataSet& item, bool materiasPrimas);

  TDmTSI& dm_;
  QString tabela_;
};
