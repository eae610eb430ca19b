/*
 * Checks a web address and presents it as a clickable link in place of a rendered page. TfrmWeb
 * passes the text of HomePage to TNavegadorWeb::Navigate, which stores the accepted address and
 * brackets its work with two signals that switch btnParar on and off.
 */
#include "base/fraWeb.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "base/componentes/TovEdit.h"

bool EnderecoWebValido(const QString& endereco) {
  const QUrl url = QUrl::fromUserInput(endereco.trimmed());
  const QString esquema = url.scheme().toLower();
  return url.isValid() && (esquema == QLatin1String("http") || esquema == QLatin1String("https")) &&
         !url.host().isEmpty();
}

TNavegadorWeb::TNavegadorWeb(QWidget* parent) : QLabel(parent) {
  setObjectName(QStringLiteral("WebBrowser"));
  setFocusPolicy(Qt::NoFocus);  // not a tab stop
  setAlignment(Qt::AlignCenter);
  setTextFormat(Qt::RichText);
  setOpenExternalLinks(true);  // the desktop's browser opens the page
  setTextInteractionFlags(Qt::LinksAccessibleByMouse);
}

bool TNavegadorWeb::Navigate(const QString& endereco) {
  const QString e = endereco.trimmed();
  const bool branco = e == QLatin1String("about:blank");
  // "www.exemplo.com.br" becomes http://www.exemplo.com.br; any other
  // scheme (file:, javascript:, ...) is refused.
  if (!branco && !EnderecoWebValido(e)) return false;
  emit DownloadBegin();
  if (branco) {
    endereco_ = e;
    clear();
  } else {
    const QUrl url = QUrl::fromUserInput(e);
    endereco_ = url.toString(QUrl::FullyEncoded);
    // Both values must go in one arg call: the encoded address may hold "%20", which a second
    // chained arg would take for a place marker. Escaping keeps quotes and ampersands from
    // breaking the link's markup.
    setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(endereco_.toHtmlEscaped(), url.toDisplayString().toHtmlEscaped()));
  }
  emit DownloadComplete();
  return true;
}

// Nothing is ever in progress to be stopped, since Navigate finishes before it returns.
void TNavegadorWeb::Stop() {}

TfrmWeb::TfrmWeb(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("frmWeb"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  panWeb = new QFrame(this);
  panWeb->setObjectName(QStringLiteral("panWeb"));
  panWeb->setFixedHeight(31);
  auto* topo = new QHBoxLayout(panWeb);
  topo->setContentsMargins(2, 2, 2, 2);
  lblEndereco = new QLabel(QStringLiteral("  Endereço:"), panWeb);
  HomePage = new TTovDBEdit(panWeb);
  HomePage->setObjectName(QStringLiteral("HomePage"));
  HomePage->SetDataField(QStringLiteral("HOMEPAGE"));
  btnExibe = new QPushButton(QStringLiteral("Exibir"), panWeb);
  btnExibe->setObjectName(QStringLiteral("btnExibe"));
  btnParar = new QPushButton(QStringLiteral("Parar"), panWeb);
  btnParar->setObjectName(QStringLiteral("btnParar"));
  btnParar->setEnabled(false);
  topo->addWidget(lblEndereco);
  topo->addWidget(HomePage, 1);
  topo->addWidget(btnExibe);
  topo->addWidget(btnParar);
  WebBrowser = new TNavegadorWeb(this);
  layout->addWidget(panWeb);
  layout->addWidget(WebBrowser, 1);
  connect(btnExibe, &QPushButton::clicked, this, [this] { btnExibeClick(); });
  connect(btnParar, &QPushButton::clicked, this, [this] { btnPararClick(); });
  // Both signals are emitted within one Navigate call, so the button is enabled and disabled again
  // before control returns to the caller.
  connect(WebBrowser, &TNavegadorWeb::DownloadBegin, this, [this] { btnParar->setEnabled(true); });
  connect(WebBrowser, &TNavegadorWeb::DownloadComplete, this, [this] { btnParar->setEnabled(false); });
}

void TfrmWeb::btnExibeClick() {
  if (!HomePage->text().isEmpty()) WebBrowser->Navigate(HomePage->text());
}

void TfrmWeb::btnPararClick() {
  WebBrowser->Stop();
  btnParar->setEnabled(false);
}

// Afterwards LocationURL answers "about:blank", not an empty text.
void TfrmWeb::LimpaPagina() { WebBrowser->Navigate(QStringLiteral("about:blank")); }
