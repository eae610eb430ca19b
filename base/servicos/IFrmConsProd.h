#pragma once
// The product query window ("Consulta de produtos") as the note item tabs
// use it: told which sub-form asked and shown; the product chosen comes back
// as message 1025. The purchasing subsystem registers its window; the
// default shows nothing and chooses nothing.
#include <QObject>

#include "base/servicos/RegistroServico.h"

class TfrmConsProd : public QObject {
 public:
  explicit TfrmConsProd(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("frmConsProd")); }
  virtual void DefineSolicitante(QObject* subForm) { Q_UNUSED(subForm); }
  virtual void Exibe() {}
  // The product chosen (0: none).
  virtual qint64 ProdutoEscolhido() const { return 0; }
};
using RegistroFrmConsProd = TRegistroServico<TfrmConsProd>;
