// Run-time services of the central data module: the idle close, the Windows
// version name, the folder for work files.
#include "base/tsi/Execucao.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "platform/Erros.h"
#include "platform/db/Query.h"
#include "platform/os/ProgramFolder.h"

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
      Ignora("QueriesDaConexao", "a query without a connection is none of the module's to close", [&] {
        if (&q->Database() == &dm.dba) resultado << q;
      });
    }
  }
  return resultado;
}

}  // namespace

tsi::TExecucao::TExecucao(TDmTSI& dm) : dm_(dm) {}

void tsi::TExecucao::InstalaFiltroOcioso() {
  if (!QCoreApplication::instance() || !dm_.TimerFinalizaApp) return;
  if (dm_.findChild<QObject*>(QLatin1String(kFiltroOcioso), Qt::FindDirectChildrenOnly)) return;
  QCoreApplication::instance()->installEventFilter(new FiltroOcioso(&dm_, dm_.TimerFinalizaApp));
}

void tsi::TExecucao::TimerFinalizaAppIdle() {
  dm_.TimerFinalizaApp->stop();
  if (dm_.Janelas.Continua()) {
    dm_.TimerFinalizaApp->start();
    return;
  }
  // Work not yet committed is undone on purpose (the link is closed, which
  // drops whatever transaction is open, and opened again for the log), and
  // the close is logged.
  const bool emTransacao = dm_.dba.InTransaction();
  if (emTransacao) {
    const db::ConnectionParams params = dm_.dba.Params();
    Ignora("TExecucao::TimerFinalizaAppIdle", "the program closes even when the link cannot be opened again",
           [&] {
             dm_.dba.Close();
             dm_.dba.Open(params);
           });
  }
  qWarning("Sistema finalizado por inatividade (usuário %s%s).", qPrintable(dm_.NomeUsuLogado),
           emTransacao ? ", transação desfeita" : "");
  try {
    if (dm_.dba.Connected())
      dm_.dba.ExecSQL(QStringLiteral("INSERT INTO TSILOG (CODUSU, COMPUTADOR, DESCRICAO, DHEVENTO) "
                                 "VALUES (:CODUSU, :COMPUTADOR, :DESCRICAO, :DHEVENTO)"),
                  {{QStringLiteral("CODUSU"), {dm_.CodUsuLogado, db::FieldType::SmallInt}},
                   {QStringLiteral("COMPUTADOR"), {dm_.HostName, db::FieldType::String}},
                   {QStringLiteral("DESCRICAO"),
                    {emTransacao ? QStringLiteral("Sistema finalizado por inatividade; transação desfeita.")
                                 : QStringLiteral("Sistema finalizado por inatividade."),
                     db::FieldType::String}},
                   {QStringLiteral("DHEVENTO"), {os::ToQDateTime(dm_.DataHoraServidor()), db::FieldType::DateTime}}});
  } catch (const std::exception& e) {
    RegistraIgnorado("TExecucao::TimerFinalizaAppIdle", "the program closes even when the close cannot be logged",
                     MensagemDe(e));
  }
  // No layout is saved and no business rule runs while the datasets close.
  for (db::Query* q : QueriesDaConexao(dm_)) {
    if (auto* tq = qobject_cast<TTovQuery*>(q)) tq->Salva = false;
    q->BeforeClose = nullptr;
    q->AfterClose = nullptr;
  }
  QCoreApplication::quit();
}

QString tsi::TExecucao::VersaoWindows() {
  // There is no Windows here.
  return QStringLiteral("wvUnknown");
}

QString tsi::TExecucao::DiretorioTemporario() {
  if (!dm_.DiretorioTemp.isEmpty()) return dm_.DiretorioTemp;
  const QString pasta = dm_.ParamTexto(QStringLiteral("PATHTEMP")).trimmed();
  if (!pasta.isEmpty() && QFileInfo(pasta).isDir()) {
    dm_.DiretorioTemp = pasta;
    return dm_.DiretorioTemp;
  }
  dm_.DiretorioTemp = os::ProgramFolder();
  const QString texto =
      pasta.isEmpty() ? QStringLiteral("Diretório do parâmetro PATHTEMP não foi configurado, usaremos o diretório ")
                      : QStringLiteral("Não econtramos o diretório do parâmetro PATHTEMP, usaremos o diretório ");
  dm_.Janelas.MostraMensagem(texto + QLatin1Char('"') + dm_.DiretorioTemp + QLatin1Char('"') + QLatin1Char('.'));
  return dm_.DiretorioTemp;
}
