/*
 * Runs the opening steps of a form through the central data module; the log row also needs an open
 * connection and a known user name, host and IP.
 */
#include "base/forms/criacaoForm.h"

#include <QWidget>

#include "base/DmTSI.h"

void PassosCriacaoForm(QWidget& form, bool gravaLog) {
  if (!DmTSIExiste()) return;
  TDmTSI& dm = DmTSI();
  const QString classe = QString::fromLatin1(form.metaObject()->className());
  if (gravaLog && dm.dba.Connected() && !dm.NomeUsuLogado.isEmpty() && !dm.HostName.isEmpty() && !dm.IP.isEmpty())
    dm.GravaLogAcesso(classe + QLatin1Char('-') + form.windowTitle());
  if (dm.CodUsuLogado != 0) dm.CertificaForm(&form);
  dm.AdaptaCamposForm(&form);
}
