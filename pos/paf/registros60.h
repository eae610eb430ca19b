#pragma once
// The SINTEGRA type-60 records of a fiscal printer: the conversion of the
// day lines a printer without detail memory gives ("DadosSintegra.txt")
// into master (60M) and analytic (60A) records, and the import of a file of
// such records, each day captured as a Z reduction.
#include <QDate>
#include <QList>
#include <QStringList>

#include "base/servicos/IDmReducaoZ.h"

class TDmTSI;

namespace paf {

// The 60M and 60A records (126 characters each) of the source day lines.
QStringList ConverteDadosSintegra(const QStringList& fonte);

// The serial of a type-60 line (positions 12-31, trimmed).
QString SerieRegistro60(const QString& linha);

// One day of an import and what became of it.
struct TDiaImportado {
  QDate dia;
  int contZ = 0;
  bool completo = false;  // already captured whole: skipped
  TResultadoCapturaZ resultado;
};

struct TImportacao60 {
  QString serie;  // the printer of the file's first 60M
  QList<TDiaImportado> dias;
  int contZInicial = 999999, contZFinal = 0;
  bool Vazia() const { return dias.isEmpty(); }
  // The per-day report: one line per day.
  QStringList Relatorio() const;
};

// Imports the type-60 records of the file for the printer of its first
// 60M line (other printers' lines are ignored), newest day first; each day
// whose Z reduction is not already complete is captured with the electronic
// file of that day found in the file's folder. An unregistered serial and
// an unreadable file stop the import.
TImportacao60 ImportaRegistros60(TDmTSI& dm, const QString& arquivo);

}  // namespace paf
