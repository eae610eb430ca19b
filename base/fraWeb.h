#pragma once
// A frame that shows a web page whose address comes from the bound field
// HOMEPAGE. No web engine is part of the program: the page area shows the
// address as a link that the desktop's browser opens, and only http and
// https addresses are taken.
#include <QFrame>
#include <QLabel>

class QLabel;
class QPushButton;
class QFrame;
class TTovDBEdit;

// The page area: navigates to an address (showing it), stops, and reports
// the start and the end of a download.
class TNavegadorWeb : public QLabel {
  Q_OBJECT
 public:
  explicit TNavegadorWeb(QWidget* parent = nullptr);
  // "about:blank" or an http/https address; any other address is refused.
  bool Navigate(const QString& endereco);
  void Stop();
  QString LocationURL() const { return endereco_; }

 signals:
  void DownloadBegin();
  void DownloadComplete();

 private:
  QString endereco_;
};

class TfrmWeb : public QFrame {
  Q_OBJECT
 public:
  explicit TfrmWeb(QWidget* parent = nullptr);

  QFrame* panWeb = nullptr;
  QLabel* lblEndereco = nullptr;
  TTovDBEdit* HomePage = nullptr;  // the host sets its dataset; field HOMEPAGE
  QPushButton* btnExibe = nullptr;
  QPushButton* btnParar = nullptr;
  TNavegadorWeb* WebBrowser = nullptr;

  void btnExibeClick();
  void btnPararClick();
  void LimpaPagina();
};

// Whether the address is an http or https address with a host.
bool EnderecoWebValido(const QString& endereco);
