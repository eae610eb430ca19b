#pragma once
// The note follow-up view ("Acompanhamento de notas") of the partner card:
// header summary, items, follow-up rows and the observation of the note's
// electronic-invoice lot. The partner card subsystem registers its window;
// the default shows nothing.
#include <QObject>

#include "base/servicos/RegistroServico.h"

class TfrmFCAcompNF : public QObject {
 public:
  explicit TfrmFCAcompNF(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("frmFCAcompNF")); }
  // Loads the view of a note and shows it modally; new entries refer to
  // the item of that sequence (0: none).
  virtual void AbrirAcompanhamento(qint64 nuNota, qint64 sequencia = 0) { Q_UNUSED(nuNota); Q_UNUSED(sequencia); }
};
using RegistroFrmFCAcompNF = TRegistroServico<TfrmFCAcompNF>;
