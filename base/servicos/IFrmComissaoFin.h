#pragma once
// The commission titles of a note (TGFFIN rows with DESDOBDUPL "V" or "M"),
// shown modally from the note's financial tab. The commissions subsystem
// registers its window; the default shows nothing (no commission titles).
#include <QObject>

#include "base/servicos/RegistroServico.h"

class TfrmComissaoFin : public QObject {
 public:
  explicit TfrmComissaoFin(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("frmComissaoFin")); }
  // The note's commission titles under the caller's provision flag, the
  // TOP's ALTNFCONF and the caller's delete, change and include rights.
  virtual void AbreComissao(qint64 nuNota, const QString& provisao, const QString& altNFConf, bool podeExcluir,
                            bool podeAlterar, bool podeIncluir) {
    Q_UNUSED(nuNota); Q_UNUSED(provisao); Q_UNUSED(altNFConf); Q_UNUSED(podeExcluir); Q_UNUSED(podeAlterar);
    Q_UNUSED(podeIncluir);
  }
};
using RegistroComissaoFin = TRegistroServico<TfrmComissaoFin>;
