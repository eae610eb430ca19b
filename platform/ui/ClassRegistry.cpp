#include "platform/ui/ClassRegistry.h"

#include <QHash>
#include <QMutex>

#include "platform/Exception.h"

namespace ui {

namespace {

struct Registro {
  QMutex mutex;
  QHash<QString, FabricaClasse> fabricas;  // key: the name in upper case
};

Registro& Classes() {
  static Registro r;
  return r;
}

QString Chave(const QString& nome) { return nome.trimmed().toUpper(); }

}  // namespace

void RegistraClasse(const QString& nome, FabricaClasse fabrica) {
  const QString chave = Chave(nome);
  if (chave.isEmpty()) throw Exception(QStringLiteral("Nome de classe vazio."));
  if (!fabrica) throw Exception(QStringLiteral("Classe %1 registrada sem construtor.").arg(nome));
  QMutexLocker trava(&Classes().mutex);
  Classes().fabricas.insert(chave, std::move(fabrica));
}

QWidget* CriaPorNome(const QString& nome, QWidget* parent) {
  FabricaClasse fabrica;
  {
    QMutexLocker trava(&Classes().mutex);
    fabrica = Classes().fabricas.value(Chave(nome));
  }
  // The factory runs unlocked: a form may create others by name as it is built.
  return fabrica ? fabrica(parent) : nullptr;
}

bool ClasseRegistrada(const QString& nome) {
  QMutexLocker trava(&Classes().mutex);
  return Classes().fabricas.contains(Chave(nome));
}

void RemoveClasse(const QString& nome) {
  QMutexLocker trava(&Classes().mutex);
  Classes().fabricas.remove(Chave(nome));
}

}  // namespace ui
