// Two users working on the SAME notes at once: each workstation has its
// notes on screen while they are open and then confirms (or cancels) them,
// one after the other, through the real routines. Every answer line is
// "NUNOTA=NUMNOTA" when this workstation did it, "NUNOTA!message" when it
// was refused, "NUNOTA~" when the header found the note done by the other
// and only refreshed itself.
//
// Arguments: the first is "T=<msecs since the epoch>", the moment the
// workstation acts (its screens are loaded before it, while every note is
// still open); the others name the notes, in the order to work on them.
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTimer>
#include <memory>
#include <vector>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/servicos/IDmCancelNota.h"
#include "commercial/central/dmCancelNota.h"
#include "commercial/noteheader/dmNotaConf.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/noteheader/frmResumo.h"
#include "pricing/dmEstComercial.h"
#include "pricing/paramComerciais.h"
#include "finance/dmTGF.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/Estacoes.h"

namespace dvtest {

namespace {

struct MesmaNotaArgs {
  qint64 momento = 0;
  QList<qint64> notas;
};

MesmaNotaArgs MesmaNotaLe(const QStringList& a) {
  MesmaNotaArgs r;
  for (const QString& s : a) {
    if (s.startsWith(QLatin1String("T=")))
      r.momento = s.mid(2).toLongLong();
    else
      r.notas << s.toLongLong();
  }
  return r;
}

qint64 MesmaNotaNumero(TDmTSI& dm, qint64 nuNota) {
  return dm.dba
      .SelectValue(QStringLiteral("SELECT NUMNOTA FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
                   {{QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}}})
      .toLongLong();
}

// Nobody answers at a workstation: the dialogs of the program's own kind
// are recorded by the script, any other modal window is closed and named.
struct MesmaNotaSemUsuario {
  ui::ScopedScript roteiro;
  QStringList janelas;
  QTimer vigia;
  MesmaNotaSemUsuario() {
    QObject::connect(&vigia, &QTimer::timeout, [this] {
      if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        janelas << d->windowTitle();
        d->reject();
      }
    });
    vigia.start(50);
  }
  QString Mostrado() const {
    QString t = (roteiro.script.Texts() + janelas).join(QLatin1Char('|'));
    t.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return t;
  }
};

// ConfirmaMesmasNotas T=... NUNOTA...: the list of notes on screen (loaded
// while they are open); for each, the screen's check that nobody confirmed
// it meanwhile, then the note engine's confirmation (without the checks
// before confirming: numbering and stock are what run side by side).
const RegistroCenario confirmaMesmasNotas("ConfirmaMesmasNotas", [](TDmTSI& dm, const QStringList& a) {
  const MesmaNotaArgs args = MesmaNotaLe(a);
  CarregarParamComerciais(true);
  RegistraDmNumeracaoMotor(dm);
  TdmNumeracaoMotor& motor = DmNumeracao();
  QStringList ids;
  for (qint64 n : args.notas) ids << QString::number(n);  // numbers read back from integers
  db::Query tela(nullptr, &dm.dba);
  tela.SQL = {QStringLiteral("SELECT NUNOTA, STATUSNOTA FROM TGFCAB WHERE NUNOTA IN (%1)").arg(ids.join(','))};
  tela.Open();
  EsperaMomento(args.momento);
  QStringList linhas;
  for (qint64 nuNota : args.notas) {
    if (!tela.Locate(QStringLiteral("NUNOTA"), {nuNota}))
      throw Exception(QStringLiteral("Nota %1 fora da lista.").arg(nuNota));
    try {
      VerificaNotaConfirmada(tela);
      motor.VerificaAntes = false;
      TRestauraFlagsNumeracao restaura(motor);
      motor.ConfirmaNotaOpcoes(nuNota, false, false, false, false,
                               tela.FieldByName(QStringLiteral("STATUSNOTA")).AsString());
      if (dm.dba.InTransaction()) throw Exception(QStringLiteral("Transação deixada aberta."));
      linhas << QStringLiteral("%1=%2").arg(nuNota).arg(MesmaNotaNumero(dm, nuNota));
    } catch (const Exception& e) {
      linhas << QStringLiteral("%1!%2").arg(nuNota).arg(e.Message());
    }
  }
  return linhas.join(QLatin1Char('\n'));
});

// ConfirmaMesmasNotasPeloCabecalho T=... NUNOTA...: one sale header of
// letter V per note, opened while the notes are open; then each confirm
// button pressed.
const RegistroCenario confirmaMesmasNotasPeloCabecalho(
    "ConfirmaMesmasNotasPeloCabecalho", [](TDmTSI& dm, const QStringList& a) {
      const MesmaNotaArgs args = MesmaNotaLe(a);
      TDmEstComercial est(dm);
      CarregarParamComerciais(true);
      RegistraDmNumeracaoMotor(dm);
      RegistraDmTGF();
      MesmaNotaSemUsuario semUsuario;
      std::vector<std::unique_ptr<TfrmResumo>> telas;
      for (qint64 nuNota : args.notas) {
        auto r = std::make_unique<TfrmResumo>(nullptr, QLatin1Char('V'));
        r->SetPodeIncluir(true);
        r->SetPodeAlterar(true);
        r->AbrirNota(nuNota, QLatin1Char('V'));
        telas.push_back(std::move(r));
      }
      EsperaMomento(args.momento);
      QStringList linhas;
      for (size_t i = 0; i < telas.size(); ++i) {
        const qint64 nuNota = args.notas.at(static_cast<qsizetype>(i));
        TfrmResumo& r = *telas[i];
        semUsuario.roteiro.script.shown.clear();
        semUsuario.janelas.clear();
        r.NumeroAvisado = 0;
        r.btnConfirmaClick(r.btnConfirmar);
        if (dm.dba.InTransaction()) throw Exception(QStringLiteral("Transação deixada aberta."));
        // The success this workstation's confirmation tells ("Nota confirmada
        // com o número N.") is the expected answer of the one that did it.
        std::erase_if(semUsuario.roteiro.script.shown, [](const auto& m) {
          return m.text.startsWith(QStringLiteral("Nota confirmada com o número"));
        });
        const QString status = r.queTGFCAB->FieldByName(QStringLiteral("STATUSNOTA")).AsString().trimmed();
        if (status != QLatin1String("L"))
          throw Exception(
              QStringLiteral("A nota %1 não ficou confirmada na tela. %2").arg(nuNota).arg(semUsuario.Mostrado()));
        QString linha = r.NumeroAvisado != 0 ? QStringLiteral("%1=%2").arg(nuNota).arg(r.NumeroAvisado)
                                             : QStringLiteral("%1~").arg(nuNota);
        // Whatever the click showed goes with its line (nothing is expected).
        if (!semUsuario.Mostrado().isEmpty()) linha += QLatin1Char(' ') + semUsuario.Mostrado();
        linhas << linha;
      }
      return linhas.join(QLatin1Char('\n'));
    });

// CancelaMesmasNotas T=... NUNOTA...: notes undone, one after the other:
// a positive NUNOTA by the cancellation module (header row included), a
// negative one (-NUNOTA) by deleting it in its sale header, opened while
// the notes are there.
const RegistroCenario cancelaMesmasNotas("CancelaMesmasNotas", [](TDmTSI& dm, const QStringList& a) {
  const MesmaNotaArgs args = MesmaNotaLe(a);
  TDmEstComercial est(dm);
  CarregarParamComerciais(true);
  RegistraDmNumeracaoMotor(dm);
  RegistraDmCancelNota();
  MesmaNotaSemUsuario semUsuario;
  std::vector<std::unique_ptr<TfrmResumo>> telas;
  for (qint64 n : args.notas) {
    if (n > 0) {
      telas.push_back(nullptr);
      continue;
    }
    auto r = std::make_unique<TfrmResumo>(nullptr, QLatin1Char('V'));
    r->SetPodeIncluir(true);
    r->SetPodeAlterar(true);
    r->SetPodeExcluir(true);
    r->AbrirNota(-n, QLatin1Char('V'));
    if (r->CabecalhoVazio()) throw Exception(QStringLiteral("Nota %1 não aberta.").arg(-n));
    telas.push_back(std::move(r));
  }
  EsperaMomento(args.momento);
  QStringList linhas;
  for (size_t i = 0; i < telas.size(); ++i) {
    const qint64 n = args.notas.at(static_cast<qsizetype>(i));
    const qint64 nuNota = n > 0 ? n : -n;
    try {
      if (n > 0)
        RegistroDmCancelNota::Instancia().CancelaExcluiNota(nuNota, false, true, false);
      else
        telas[i]->queTGFCAB->Delete();
      if (dm.dba.InTransaction()) throw Exception(QStringLiteral("Transação deixada aberta."));
      linhas << QStringLiteral("%1=0").arg(nuNota);
    } catch (const Exception& e) {
      if (dm.dba.InTransaction()) throw Exception(QStringLiteral("Transação deixada aberta após: ") + e.Message());
      linhas << QStringLiteral("%1!%2").arg(nuNota).arg(e.Message());
    }
  }
  return linhas.join(QLatin1Char('\n'));
});

}  // namespace

}  // namespace dvtest
