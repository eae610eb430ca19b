#pragma once
// The checker's password window of the expedition print: a checker gives
// his user and password for the note, and the print is recorded in the
// note's occurrences ("IMPRESSÃO DE EXPEDIÇÃO"). The note header registers
// its window; the default accepts no checker, so an expedition print that
// needs one is refused until the window exists.
#include <QObject>

#include "base/servicos/RegistroServico.h"

class TfrmSenhaConferente : public QObject {
 public:
  explicit TfrmSenhaConferente(QObject* dono = nullptr) : QObject(dono) {
    setObjectName(QStringLiteral("frmSenhaConferente"));
  }
  // True when a checker confirmed the expedition of the note.
  virtual bool ConfirmaExpedicao(qint64 nuNota) { Q_UNUSED(nuNota); return false; }
};
using RegistroSenhaConferente = TRegistroServico<TfrmSenhaConferente>;
