#pragma once
// Colours of the point-of-sale windows (TSIPAR keys CORFUNDO and CORFRENTE
// hold a colour name); the module's CorFundo and CorFonte keep them.
class QWidget;
class TDmTSI;
namespace db {
class Query;
}

namespace tsi {

class TCores {
 public:
  explicit TCores(TDmTSI& dm);
  // Reads the colours once (when connected) and applies them to the control
  // (none: only the reading).
  void AplicaCores(QWidget* controle);

 private:
  TDmTSI& dm_;
  db::Query* queCores = nullptr;
  bool coresLidas_ = false;
};

}  // namespace tsi
