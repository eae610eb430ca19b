/*
 * Sends each dialog to a replaceable runner kept in one function-local static, or to the dialog's
 * own exec() when none is installed.
 */
#include "app/ExecutaModal.h"

#include <QDialog>

namespace app {

namespace {
ExecutorModal& Executor() {
  static ExecutorModal executor;
  return executor;
}
}  // namespace

int ExecutaModal(QDialog& dialogo) {
  if (Executor()) return Executor()(dialogo);
  return dialogo.exec();
}

void SetExecutorModal(ExecutorModal executor) { Executor() = std::move(executor); }

}  // namespace app
