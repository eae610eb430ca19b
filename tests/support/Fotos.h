#pragma once
// Screenshots of the windows a test drives: saved into the folder named by
// DV_SCREENSHOT_DIR when it is set, and nothing otherwise.
#include <QDir>
#include <QPixmap>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>

namespace dvtest {

inline QString PastaFotos() { return qEnvironmentVariable("DV_SCREENSHOT_DIR"); }

// Saves a picture already taken (a widget's grab, a screen's) as `arquivo`
// in that folder; true when it was saved.
inline bool Foto(const QPixmap& foto, const QString& arquivo) {
  const QString pasta = PastaFotos();
  if (pasta.isEmpty()) return false;
  QDir().mkpath(pasta);
  return foto.save(QDir(pasta).filePath(arquivo));
}
// Saves the widget as `arquivo` in that folder; true when it was saved.
inline bool Foto(QWidget& w, const QString& arquivo) {
  if (PastaFotos().isEmpty()) return false;
  return Foto(w.grab(), arquivo);
}
inline bool Foto(QWidget& w, const char* arquivo) { return Foto(w, QString::fromUtf8(arquivo)); }

// For a test that must take its screenshots whatever the environment: while
// it lives, DV_SCREENSHOT_DIR names the folder given, or a temporary folder
// of its own when none was given (removed with it).
class PastaFotosGarantida {
 public:
  PastaFotosGarantida() {
    if (!PastaFotos().isEmpty()) return;
    trocou_ = true;
    qputenv("DV_SCREENSHOT_DIR", temporaria_.path().toLocal8Bit());
  }
  ~PastaFotosGarantida() {
    if (trocou_) qunsetenv("DV_SCREENSHOT_DIR");
  }
  PastaFotosGarantida(const PastaFotosGarantida&) = delete;
  PastaFotosGarantida& operator=(const PastaFotosGarantida&) = delete;
  QString Pasta() const { return PastaFotos(); }

 private:
  QTemporaryDir temporaria_;
  bool trocou_ = false;
};

}  // namespace dvtest
