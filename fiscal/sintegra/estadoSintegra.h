#pragma once
// What one run of the state file keeps between its registers: the output
// file, the company and partner rows read once, and the products and lines
// written later in the file. Shared by the files of the run's writers.
#include <QHash>
#include <QList>
#include <QPair>
#include <QSaveFile>
#include <QString>
#include <QVariantMap>
#include <map>

#include "fiscal/sintegra/Sintegra.h"

namespace sintegra {

struct TGeradorSintegra::Estado {
  QSaveFile* arquivo = nullptr;
  bool empresaLida = false;
  QVariantMap empresa;
  QHash<int, QVariantMap> empresas;
  QHash<qint64, QVariantMap> parceiros;
  QHash<int, QString> modelos;
  bool flagsLidas = false;
  QVariantMap flags;
  // The products written under each code, for register 75 (this run only).
  std::map<QString, qint64> produtos75;
  // Lines of registers 85 and 86, written after register 75.
  QList<QPair<QString, QString>> adiadas;
};

}  // namespace sintegra
