#pragma once
// The export of notes with every row they depend on (company, operation and
// negotiation types, partners with their cities and states, items with
// their products, groups, tax classes and units, links, titles) and the
// general tables, as blocks of the note export file (arquivoExportacao.h).
// A row guarded by the written-keys memory is written once per export.
#include <QList>
#include <QSet>
#include <QString>

#include "commercial/central/arquivoExportacao.h"
#include "platform/db/Connection.h"

class TExportaNota {
 public:
  explicit TExportaNota(db::Connection& c) : c_(c) {}
  // One or several notes into one list of blocks; the memory starts empty.
  QList<exportacao::TBloco> ExportaNotas(const QList<qint64>& notas);
  // Keys of TSIPAR rows left out of the export (they may hold secrets).
  static bool ParametroSecreto(const QString& chave);

 private:
  // Every row of a SELECT as blocks named `tabela`, columns in the order
  // the statement returns them, null columns left out.
  void EscreveTabela(const QString& sql, const QList<QPair<QString, db::BoundValue>>& binds, const QString& tabela);
  void ExportaDependencias(qint64 nuNota);
  void ExportaEmpresa(qint64 codEmp);
  void ExportaCidade(qint64 codCid);
  void ExportaParceiro(qint64 codParc, bool principal);
  void ExportaVolume(const QString& codVol);
  void ExportaTabelasGerais();
  // True the first time a key is seen in this export.
  bool Nova(const QString& campo, const QString& valor);
  db::Connection& c_;
  QList<exportacao::TBloco> blocos_;
  QSet<QString> memoria_;
  QList<qint64> estados_;
  qint64 empresaNota_ = 0;
};
