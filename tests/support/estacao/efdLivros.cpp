// The digital fiscal book file of December 2026 of company 1 written through
// its window while the other workstation regenerates the books it reads.
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include "base/DmTSI.h"
#include "base/componentes/CalendarioEdit.h"
#include "base/componentes/PesqEdit.h"
#include "base/conversoes.h"
#include "pricing/paramComerciais.h"
#include "fiscal/forms/frmEFD.h"
#include "platform/Exception.h"
#include "platform/os/DateTime.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/Barreira.h"
#include "tests/support/Estacoes.h"
#include "tests/support/estacao/LivrosDezembro.h"

namespace dvtest {

namespace {

// EfdEntreLivros "efd" "T=<msecs>" <folder>: the window's run into
// <folder>/efd.txt; once it shows the first note of its C100 (the month's
// documents read, their items not yet) it meets the books' workstation at
// the moment, then waits at the barrier until that one has regenerated the
// books. Answers the closing message.
// EfdEntreLivros "livros" "T=<msecs>": at the moment, moves note 2 into
// January (the clerk corrects its date) and regenerates the books of
// December, then arrives at the barrier; answers the generation's line.
const RegistroCenario efdEntreLivros("EfdEntreLivros", [](TDmTSI& dm, const QStringList& a) {
  const qint64 momento = a.value(1).mid(2).toLongLong();
  if (a.value(0) == QLatin1String("livros")) {
    EsperaMomento(momento);
    dm.dba.ExecSQL(QStringLiteral("UPDATE TGFCAB SET DTNEG = :D WHERE NUNOTA = 2"),
                   {{QStringLiteral("D"), conv::Dia(os::EncodeDate(2027, 1, 4))}});
    const QString linha = GeraLivrosDezembro(dm);
    Barreira::EsperaEstacao();
    return linha;
  }
  CarregarParamComerciais(true);
  ui::ScopedScript roteiro;
  TfrmEFD j;
  j.pesEmpresa->SetText(QStringLiteral("1"));
  j.datIni->SetValue(os::EncodeDate(2026, 12, 1));
  j.datFim->SetValue(os::EncodeDate(2026, 12, 31));
  j.ediDiretorio->setText(a.value(2));
  j.ediArquivo->setText(QStringLiteral("efd.txt"));
  // The window shows each register while it lets events through: the
  // first note's C100 is where the run stops.
  bool esperou = false;
  QTimer olho;
  QObject::connect(&olho, &QTimer::timeout, [&] {
    if (esperou || !j.labRegistro->text().startsWith(QLatin1String("C100 / "))) return;
    esperou = true;
    EsperaMomento(momento);
    Barreira::EsperaEstacao();
  });
  olho.start(0);
  j.btnOKClick();
  if (!esperou) throw Exception(QStringLiteral("o arquivo não chegou ao C100"));
  return roteiro.script.shown.empty() ? QString() : roteiro.script.Last().text;
});

}  // namespace

}  // namespace dvtest
