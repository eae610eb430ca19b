#pragma once
// The fingerprint reader behind the note header's fingerprint authorisation.
// A program that has a reader registers its factory at start; until one is
// registered there is no reader, and the header hides its "Aut. Digital"
// button. A reader that cannot start raises (the header shows the
// installation message).
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace dispositivos {

class TLeitorDigital {
 public:
  virtual ~TLeitorDigital() = default;
  // Opens the device; raises when it cannot.
  virtual void Abre() = 0;
  // Captures one fingerprint: its record text, empty when the person gave up.
  virtual QString Captura() = 0;
  // The position in `cadastradas` of the record that matches the captured
  // one, or -1 for none.
  virtual int Identifica(const QString& capturada, const QStringList& cadastradas) = 0;
};

using TFabricaLeitorDigital = std::function<std::shared_ptr<TLeitorDigital>()>;

// The registered factory (empty: no reader).
inline TFabricaLeitorDigital& FabricaLeitorDigital() {
  static TFabricaLeitorDigital fabrica;
  return fabrica;
}
inline bool TemLeitorDigital() { return static_cast<bool>(FabricaLeitorDigital()); }
// A reader of the registered kind, opened; null without a registered kind.
inline std::shared_ptr<TLeitorDigital> CriaLeitorDigital() {
  if (!FabricaLeitorDigital()) return nullptr;
  std::shared_ptr<TLeitorDigital> leitor = FabricaLeitorDigital()();
  if (leitor) leitor->Abre();
  return leitor;
}

}  // namespace dispositivos
