#include "platform/ui/VisualizadorTexto.h"

#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "platform/Exception.h"
#include "platform/os/Codec.h"

namespace ui {

TVisualizadorTexto::TVisualizadorTexto(const QString& arquivo, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmVisualizadorTexto"));
  setWindowTitle(QFileInfo(arquivo).fileName());
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  setSizeGripEnabled(true);

  QFile f(arquivo);
  if (!f.open(QIODevice::ReadOnly)) throw Exception(os::MensagemErroArquivo(os::OperacaoArquivo::Abrir, arquivo, f));
  const QByteArray bytes = f.readAll();
  if (f.error() != QFileDevice::NoError)
    throw Exception(os::MensagemErroArquivo(os::OperacaoArquivo::Ler, arquivo, f));

  memTexto = new QPlainTextEdit(this);
  memTexto->setObjectName(QStringLiteral("memTexto"));
  memTexto->setReadOnly(true);
  memTexto->setLineWrapMode(QPlainTextEdit::NoWrap);
  memTexto->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  QString texto = os::FromCp1252(bytes);
  texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  memTexto->setPlainText(texto);

  btnFechar = new QPushButton(QStringLiteral("&Fechar"), this);
  btnFechar->setObjectName(QStringLiteral("btnFechar"));
  btnFechar->setDefault(true);
  connect(btnFechar, &QPushButton::clicked, this, &QDialog::accept);

  auto* botoes = new QHBoxLayout;
  botoes->addStretch(1);
  botoes->addWidget(btnFechar);
  auto* coluna = new QVBoxLayout(this);
  coluna->addWidget(memTexto, 1);
  coluna->addLayout(botoes);
  resize(860, 480);

  // The newest lines are at the end.
  memTexto->moveCursor(QTextCursor::End);
  memTexto->verticalScrollBar()->setValue(memTexto->verticalScrollBar()->maximum());
  memTexto->horizontalScrollBar()->setValue(0);
}

}  // namespace ui
