#pragma once
// How errors are handled in the whole program, in one place:
// - an exception that cannot travel further (it left an event handler, or
//   arose inside a model callback of a view) goes to ReportException, which
//   the GUI points at the error box (without a handler: stderr);
// - a handler of a button or a menu runs its work through Protegido, which
//   reports what the work throws;
// - an error that is deliberately swallowed goes through Ignora (or is passed
//   to RegistraIgnorado), which writes it with its reason to the debug log
//   (category "datavarro.erros"), so that no failure vanishes silently.
#include <QLoggingCategory>
#include <QString>
#include <exception>
#include <functional>

Q_DECLARE_LOGGING_CATEGORY(lcErros)

using ErrorHandler = std::function<void(const std::exception&)>;
void SetErrorHandler(ErrorHandler handler);
// The one top-level reporter.
void ReportException(const std::exception& e);
// Reports the exception being handled (to be called inside a catch block);
// an exception of no known kind is reported as "Erro desconhecido.".
void ReportCurrentException();

// The text of an exception as the user sees it: the message of our
// Exception, the UTF-8 text of any other.
QString MensagemDe(const std::exception& e);
// The text of the exception being handled (inside a catch block).
QString MensagemDaAtual();

// Writes a swallowed error to the debug log: where it happened, why it may
// be ignored there, and its text.
void RegistraIgnorado(const char* onde, const char* motivo, const QString& mensagem);

// Runs f, reporting what it throws (for event handlers).
template <typename F>
void Protegido(F&& f) {
  try {
    f();
  } catch (...) {
    ReportCurrentException();
  }
}

// Runs f where a failure must not stop the caller (a clean-up, a best-effort
// read); a failure is written to the debug log with its reason. Returns
// whether f ran to the end.
template <typename F>
bool Ignora(const char* onde, const char* motivo, F&& f) noexcept {
  try {
    f();
    return true;
  } catch (...) {
    RegistraIgnorado(onde, motivo, MensagemDaAtual());
    return false;
  }
}
