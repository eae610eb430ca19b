/*
 * Plays a fingerprint reader from one script shared by all its instances: every call is logged
 * there first, then raises the scripted error if one is set, and otherwise answers from the script
 * or by comparing texts. A reader becomes available to the program only once one of the
 * registration functions has set the factory.
 */
#include "platform/devices/LeitorDigitalSimulado.h"

#include "platform/Exception.h"
#include "platform/os/ProgramFolder.h"
#include "platform/os/SettingsStore.h"

namespace dispositivos {

TLeitorDigitalSimulado::TRoteiro& TLeitorDigitalSimulado::Roteiro() {
  static TRoteiro roteiro;
  return roteiro;
}

TLeitorDigitalSimulado::TLeitorDigitalSimulado() : Pele(os::ProgramFile(QStringLiteral("leitor_digital_ptbr.res"))) {}

namespace {
void Falha(QString& erro) {
  if (erro.isEmpty()) return;
  // Copied and cleared before the throw, so the error is raised once and the next call succeeds.
  const QString texto = erro;
  erro.clear();
  throw Exception(texto);
}
}  // namespace

void TLeitorDigitalSimulado::Abre() {
  Roteiro().chamadas << QStringLiteral("Abre");
  Falha(Roteiro().erroAbertura);
}

QString TLeitorDigitalSimulado::Captura() {
  Roteiro().chamadas << QStringLiteral("Captura");
  Falha(Roteiro().erroCaptura);
  if (Roteiro().capturas.isEmpty()) return QString();
  return Roteiro().capturas.takeFirst();
}

int TLeitorDigitalSimulado::Identifica(const QString& capturada, const QStringList& cadastradas) {
  Roteiro().chamadas << QStringLiteral("Identifica %1").arg(cadastradas.size());
  Falha(Roteiro().erroIdentificacao);
  return static_cast<int>(cadastradas.indexOf(capturada));
}

void RegistraLeitorDigitalSimulado() {
  // Each request builds a new reader, but the static script carries over between them.
  FabricaLeitorDigital() = [] { return std::make_shared<TLeitorDigitalSimulado>(); };
}

void RegistraLeitorDigitalConfigurado() {
  const QString modelo = os::SettingsStore::ReadString(QStringLiteral("LEITORDIGITAL"), QStringLiteral("Modelo"));
  if (modelo.trimmed().compare(QLatin1String("SIMULADO"), Qt::CaseInsensitive) == 0) RegistraLeitorDigitalSimulado();
}

}  // namespace dispositivos
