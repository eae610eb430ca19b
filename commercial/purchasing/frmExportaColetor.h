#pragma once
// "Exportação para coletor": the items of a confirmed order written to the
// data collector's file (coletor.h) in the folder the user chooses, then the
// collector's transfer utility started for the file on the chosen serial
// port. The utility is the program the administrator set (DV_PROGCOLETOR),
// started with an argument list, never through a shell; the export reports
// success only when the file was written and the utility started. The
// folder and the port are kept per user (TSICONF "estuexpc").
#include <QList>
#include <QProcess>
#include <QStringList>

#include "base/TovOkCan.h"

class QAction;
class QLineEdit;
class QMenu;
class QToolButton;

namespace compras {

class TfrmExportaColetor : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmExportaColetor(QWidget* parent = nullptr);
  ~TfrmExportaColetor() override;

  // The orders (NUNOTA); loads the settings and shows the dialog modally.
  void Exportar(const QList<qint64>& notas);
  // The settings into the controls (the showing step).
  void CarregaConfiguracao();
  void GravaConfiguracao();
  // "Exp&ortar": writes the files and starts the utility; closes with OK.
  void btnOKClick();
  // The files written by the last export.
  QStringList ArquivosGerados;

  QList<qint64> Notas;
  QLineEdit* dirExportacao = nullptr;
  QToolButton* btnPasta = nullptr;
  QMenu* popPorta = nullptr;
  QAction* mnuCom1 = nullptr;
  QAction* mnuCom2 = nullptr;

  // How the utility is started (tests replace it): program, arguments;
  // false when it could not be started.
  static std::function<bool(const QString&, const QStringList&)>& Inicia();

 protected:
  void contextMenuEvent(QContextMenuEvent* e) override;

 private:
  bool configuracaoGravada_ = false;
};

// The order selection screen's entry: one confirmed order.
void RegistraExportaColetor();

}  // namespace compras
