#pragma once
// The compensation form of the settlement of titles, as the note engine
// keeps it: created once per engine in its mode (1 purchase side, 2 sales
// side). The settlement subsystem registers its form; the default shows
// nothing.
#include <QObject>
#include <functional>

class TfrmCompFinan : public QObject {
 public:
  explicit TfrmCompFinan(int modo = 0, QObject* dono = nullptr) : QObject(dono), Modo(modo) {
    setObjectName(QStringLiteral("frmCompFinan"));
  }
  int Modo = 0;
};

// Creates the form in a mode (the settlement subsystem installs its own).
using TFabricaCompFinan = std::function<TfrmCompFinan*(int modo, QObject* dono)>;
inline TFabricaCompFinan& FabricaCompFinan() {
  static TFabricaCompFinan fabrica;
  return fabrica;
}
inline TfrmCompFinan* CriaCompFinan(int modo, QObject* dono) {
  return FabricaCompFinan() ? FabricaCompFinan()(modo, dono) : new TfrmCompFinan(modo, dono);
}
