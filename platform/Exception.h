#pragma once
// The one exception class of the program. Its message is the sentence shown
// to the user, as it stands. Layers derive their own kinds from it so that a
// caller can tell a conversion error from a database error when it must.
#include <QString>
#include <QByteArray>
#include <exception>

class Exception : public std::exception {
 public:
  explicit Exception(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}
  const QString& Message() const { return message_; }
  const char* what() const noexcept override { return utf8_.constData(); }

 private:
  QString message_;
  QByteArray utf8_;
};

// A text that cannot be read as a number, date or time.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// Raised where the program must stop an operation without a message of its
// own (the user cancelled, say); the error box shows nothing for it.
class EAbort : public Exception {
 public:
  EAbort() : Exception(QString()) {}
};

// The session cannot go on (the user's cash register was closed by another
// operation, say): the operation stops silently, its transactions roll back
// as they unwind, and the application shell says "O sistema será
// encerrado." and closes the program normally.
class ESessaoEncerrada : public EAbort {
 public:
  ESessaoEncerrada() = default;
};
