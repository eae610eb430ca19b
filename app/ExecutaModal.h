#pragma once
// How the import program shows its own dialogs modally. The program runs
// them with exec(); a test installs a runner that drives the dialog through
// its public handlers and answers a result, so that no person is needed.
#include <functional>

class QDialog;

namespace app {

using ExecutorModal = std::function<int(QDialog& dialogo)>;

// Shows the dialog modally (or hands it to the installed runner) and answers
// its result (ui::ModalResult).
int ExecutaModal(QDialog& dialogo);
// Installs a runner; an empty one restores exec().
void SetExecutorModal(ExecutorModal executor);

// Installs a runner for the lifetime of the object.
class ExecutorModalTemporario {
 public:
  explicit ExecutorModalTemporario(ExecutorModal executor) { SetExecutorModal(std::move(executor)); }
  ~ExecutorModalTemporario() { SetExecutorModal(nullptr); }
  ExecutorModalTemporario(const ExecutorModalTemporario&) = delete;
  ExecutorModalTemporario& operator=(const ExecutorModalTemporario&) = delete;
};

}  // namespace app
