#pragma once
// The register screen base: one client panel, pnlDBS1, for the record's
// editors.
#include "base/forms/tovr1DB.h"

class QFrame;

class Tf1DBS : public TfTovr1DB {
  Q_OBJECT
 public:
  explicit Tf1DBS(QWidget* parent = nullptr);

  QFrame* pnlDBS1 = nullptr;
};
