#pragma once
// The shared NF-e data module. The electronic-invoice library builds it; the
// central data module only creates it once (TDmTSI::CriaDmNFE), owned by the
// application, and keeps it in dmNFE. Until that library installs its own
// factory, the module created is this plain one.
#include <QObject>
#include <QPointer>
#include <functional>

class TdmNFE : public QObject {
  Q_OBJECT
 public:
  explicit TdmNFE(QObject* dono = nullptr);
};

// The one instance (null until created, and again once freed).
extern QPointer<TdmNFE> dmNFE;

// Lets the electronic-invoice library create its own module.
using TFabricaDmNFE = std::function<TdmNFE*(QObject* dono)>;
void RegistraFabricaDmNFE(TFabricaDmNFE fabrica);
TdmNFE* CriaInstanciaDmNFE(QObject* dono);
