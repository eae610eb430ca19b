#include "platform/Erros.h"

#include <cstdio>

#include "platform/Exception.h"

Q_LOGGING_CATEGORY(lcErros, "datavarro.erros", QtWarningMsg)

namespace {
ErrorHandler& Handler() {
  static ErrorHandler h;
  return h;
}
}  // namespace

void SetErrorHandler(ErrorHandler handler) { Handler() = std::move(handler); }

void ReportException(const std::exception& e) {
  if (Handler()) {
    Handler()(e);
    return;
  }
  std::fprintf(stderr, "%s\n", e.what());
}

void ReportCurrentException() {
  try {
    throw;
  } catch (const std::exception& e) {
    ReportException(e);
  } catch (...) {
    ReportException(Exception(QStringLiteral("Erro desconhecido.")));
  }
}

QString MensagemDe(const std::exception& e) {
  if (const auto* ex = dynamic_cast<const Exception*>(&e)) return ex->Message();
  return QString::fromUtf8(e.what());
}

QString MensagemDaAtual() {
  try {
    throw;
  } catch (const std::exception& e) {
    return MensagemDe(e);
  } catch (...) {
    return QStringLiteral("Erro desconhecido.");
  }
}

void RegistraIgnorado(const char* onde, const char* motivo, const QString& mensagem) {
  qCDebug(lcErros, "%s: error ignored (%s): %s", onde, motivo, qPrintable(mensagem));
}
