#pragma once
// The supplier NF-e import of the note header ("Importar XML de Nota Fiscal
// Eletrônica..."): the header hands over its note record and its item tabs
// (products, and services when it has that tab); the import window reads
// the supplier's file into the note, writes or checks its items and titles.
// The purchasing subsystem registers its window; the default does nothing.
#include <QObject>

#include "base/servicos/RegistroServico.h"

class QWidget;
class TfrmNotaItens;
namespace db {
class DataSet;
}  // namespace db

class TImportaParaNota : public QObject {
 public:
  explicit TImportaParaNota(QObject* dono = nullptr) : QObject(dono) {}
  // Opens the import window over the note (a refusal raises its message).
  virtual void ImportaParaNota(db::DataSet& cabecalho, TfrmNotaItens* produtos, TfrmNotaItens* servicos,
                               QWidget* parent) {
    Q_UNUSED(cabecalho); Q_UNUSED(produtos); Q_UNUSED(servicos); Q_UNUSED(parent);
  }
};
using RegistroImportaParaNota = TRegistroServico<TImportaParaNota>;
