// Run-time services of the central data module: the idle close, the Windows
// version name, the folder for work files.
#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/frmFinalizaApp.h"
#include "platform/db/Query.h"
#include "platform/os/ProgramFolder.h"
#include "platform/ui/Dialogs.h"

namespace {

const char* const kFiltroOcioso = "FiltroOcioso";

// Restarts the idle timer on every keyboard or mouse input of the
// application while the timer runs.
class FiltroOcioso : public QObject {
 public:
  FiltroOcioso(QObject* dono, QTimer* timer) : QObject(dono), timer_(timer) {
    setObjectName(QLatin1String(kFiltroOcioso));
  }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    switch (e->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
      case QEvent::Wheel:
      case QEvent::TouchBegin:
        if (timer_ && timer_->isActive()) timer_->start();
        break;
      default: break;
    }
    return QObject::eventFilter(o, e);
  }

 private:
  QPointer<QTimer> timer_;
};

// The queries of the program that work on the connection: the central data
// module's own, and those of every window and data module reachable from it
// or from the application.
QList<db::Query*> QueriesDaConexao(TDmTSI& dm) {
  QList<QObject*> raizes{&dm};
  if (dm.parent()) raizes << dm.parent();
  if (QCoreApplication::instance()) raizes << QCoreApplication::instance();
  if (qobject_cast<QApplication*>(QCoreApplication::instance()))
    for (QWidget* w : QApplication::topLevelWidgets()) raizes << w;
  QSet<db::Query*> vistas;
  QList<db::Query*> resultado;
  for (QObject* raiz : raizes) {
    QList<db::Query*> achadas = raiz->findChildren<db::Query*>();
    if (auto* q = qobject_cast<db::Query*>(raiz)) achadas << q;
    for (db::Query* q : achadas) {
      if (vistas.contains(q)) continue;
      vistas.insert(q);
      try {
        if (&q->Database() == &dm.dba) resultado << q;
      } catch (const std::exception&) {
      }
    }
  }
  return resultado;
}

}  // namespace

void TDmTSI::InstalaFiltroOcioso() {
  if (!QCoreApplication::instance() || !TimerFinalizaApp) return;
  if (findChild<QObject*>(QLatin1String(kFiltroOcioso), Qt::FindDirectChildrenOnly)) return;
  QCoreApplication::instance()->installEventFilter(new FiltroOcioso(this, TimerFinalizaApp));
}

void TDmTSI::TimerFinalizaAppIdle() {
  TimerFinalizaApp->stop();
  int resultado = ui::mrCancel;
  {
    TfrmFinalizaApp janela(JanelaPrincipal);
    resultado = janela.exec();
  }
  if (resultado == ui::mrOk) {
    TimerFinalizaApp->start();
    return;
  }
  // Work not yet committed is undone on purpose, and the close is logged.
  const bool emTransacao = dba.InTransaction();
  Rollback();
  qWarning("Sistema finalizado por inatividade (usuário %s%s).", qPrintable(NomeUsuLogado),
           emTransacao ? ", transação desfeita" : "");
  try {
    if (dba.Connected())
      dba.ExecSQL(QStringLiteral("INSERT INTO TSILOG (CODUSU, COMPUTADOR, DESCRICAO, DHEVENTO) "
                                 "VALUES (:CODUSU, :COMPUTADOR, :DESCRICAO, :DHEVENTO)"),
                  {{QStringLiteral("CODUSU"), {CodUsuLogado, db::FieldType::SmallInt}},
                   {QStringLiteral("COMPUTADOR"), {HostName, db::FieldType::String}},
                   {QStringLiteral("DESCRICAO"),
                    {emTransacao ? QStringLiteral("Sistema finalizado por inatividade; transação desfeita.")
                                 : QStringLiteral("Sistema finalizado por inatividade."),
                     db::FieldType::String}},
                   {QStringLiteral("DHEVENTO"), {os::ToQDateTime(DataHoraServidor()), db::FieldType::DateTime}}});
  } catch (const std::exception& e) {
    qWarning("%s", e.what());
  }
  // No layout is saved and no business rule runs while the datasets close.
  for (db::Query* q : QueriesDaConexao(*this)) {
    if (auto* tq = qobject_cast<TTovQuery*>(q)) tq->Salva = false;
    q->BeforeClose = nullptr;
    q->AfterClose = nullptr;
  }
  QCoreApplication::quit();
}

QString TDmTSI::VersaoWindows() {
  // There is no Windows here.
  return QStringLiteral("wvUnknown");
}

QString TDmTSI::DiretorioTemporario() {
  if (!DiretorioTemp.isEmpty()) return DiretorioTemp;
  const QString pasta = ParamTexto(QStringLiteral("PATHTEMP")).trimmed();
  if (!pasta.isEmpty() && QFileInfo(pasta).isDir()) {
    DiretorioTemp = pasta;
    return DiretorioTemp;
  }
  DiretorioTemp = os::ProgramFolder();
  const QString texto =
      pasta.isEmpty() ? QStringLiteral("Diretório do parâmetro PATHTEMP não foi configurado, usaremos o diretório ")
                      : QStringLiteral("Não econtramos o diretório do parâmetro PATHTEMP, usaremos o diretório ");
  ui::ShowMessage(texto + QLatin1Char('"') + DiretorioTemp + QLatin1Char('"') + QLatin1Char('.'));
  return DiretorioTemp;
}
