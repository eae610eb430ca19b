#pragma once
// "Liberação de Limites": the window of the release frame. It hides the
// automatic-apply box (so the timer stays off) and captions the "Liberado"
// entry "Liberar".
#include <QDialog>
#include <functional>

class TfraLiberacao;

class TfrmLibera : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmLibera(QWidget* parent = nullptr);
  ~TfrmLibera() override;
  // The window for one document (note screens): the list restricted to
  // the key, without the partner card, shown modally.
  static void ExibirLiberacoes(qint64 NUCHAVE, QWidget* parent = nullptr);
  // Shows a window modally (tests replace it).
  static std::function<int(TfrmLibera&)> ExecutaModal;
  TfraLiberacao* fraLiberacao = nullptr;
  int HelpContext = 1303;

 protected:
  void closeEvent(QCloseEvent* e) override;
};
