#pragma once
// The partner's notes window of the partner card, created by the note
// header of sales orders (EXIBPEDANT > 0). The partner card subsystem
// registers its factory; the default window never has rows and so never
// shows.
#include <QObject>
#include <functional>

class TfrmFCNotaModal : public QObject {
 public:
  explicit TfrmFCNotaModal(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("frmFCNotaModal")); }
  // Fills the window for a partner and shows it modally when it has rows.
  virtual void MostraNotasParceiro(qint64 codParc) { Q_UNUSED(codParc); }
};

// One window per header (dono: the header, which frees it).
using TFabricaFCNotaModal = std::function<TfrmFCNotaModal*(QObject* dono)>;
inline TFabricaFCNotaModal& FabricaFCNotaModal() {
  static TFabricaFCNotaModal fabrica;
  return fabrica;
}
inline TfrmFCNotaModal* CriaFCNotaModal(QObject* dono) {
  return FabricaFCNotaModal() ? FabricaFCNotaModal()(dono) : new TfrmFCNotaModal(dono);
}
