// Notes confirmed from the note header window, as a user at a workstation
// does: the sale's header is opened and its confirm button pressed.
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTimer>

#include "base/DmTSI.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/noteheader/frmResumo.h"
#include "pricing/dmEstComercial.h"
#include "pricing/paramComerciais.h"
#include "finance/dmTGF.h"
#include "platform/Exception.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/Estacoes.h"

namespace dvtest {

namespace {

// ConfirmaPeloCabecalho NUNOTA...: confirms each sale through the header of
// letter V and answers the numbers the notes got, comma-separated.
const RegistroCenario confirmaPeloCabecalho("ConfirmaPeloCabecalho", [](TDmTSI& dm, const QStringList& a) {
  TDmEstComercial est(dm);
  CarregarParamComerciais(true);
  RegistraDmNumeracaoMotor(dm);
  RegistraDmTGF();
  // Nobody answers at a workstation: the dialogs of the program's own
  // kind are recorded, any other modal window is closed and named.
  ui::ScopedScript roteiro;
  QStringList janelas;
  QTimer vigia;
  QObject::connect(&vigia, &QTimer::timeout, [&janelas] {
    if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      janelas << d->windowTitle();
      d->reject();
    }
  });
  vigia.start(50);
  TfrmResumo resumo(nullptr, QLatin1Char('V'));
  resumo.SetPodeIncluir(true);
  resumo.SetPodeAlterar(true);
  QStringList numeros;
  for (const QString& n : a) {
    const qint64 nuNota = n.toLongLong();
    resumo.AbrirNota(nuNota, QLatin1Char('V'));
    resumo.btnConfirmaClick(resumo.btnConfirmar);
    const QVariant status = dm.dba.SelectValue(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
                                               {{QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}}});
    if (status.toString() != QLatin1String("L"))
      throw Exception(QStringLiteral("A nota %1 não foi confirmada. %2 %3")
                          .arg(nuNota)
                          .arg(roteiro.script.Texts().join(QLatin1Char('|')), janelas.join(QLatin1Char('|'))));
    numeros << dm.dba
                   .SelectValue(QStringLiteral("SELECT NUMNOTA FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
                                {{QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}}})
                   .toString();
  }
  return numeros.join(QLatin1Char(','));
});

}  // namespace

}  // namespace dvtest
