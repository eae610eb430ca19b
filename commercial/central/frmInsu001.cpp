#include "commercial/central/frmInsu001.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "commercial/central/arquivoExportacao.h"
#include "commercial/central/exportaNota.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/ui/Dialogs.h"

TfrmInsu001::TfrmInsu001(QWidget* dono) : QDialog(dono), dm_(DmTSI()) {
  setObjectName(QStringLiteral("frmInsu001"));
  setWindowTitle(QStringLiteral("Exportação de Ped./Nota com suas dependências"));
  auto* raiz = new QVBoxLayout(this);
  pgcPrincipal = new QTabWidget(this);
  raiz->addWidget(pgcPrincipal);
  tabExportar = new QWidget;
  pgcPrincipal->addTab(tabExportar, QStringLiteral("Exportar"));
  auto* l = new QVBoxLayout(tabExportar);
  auto* topo = new QFormLayout;
  ediNuNota = new QLineEdit(tabExportar);
  ediNuNota->setObjectName(QStringLiteral("ediNuNota"));
  topo->addRow(QStringLiteral("Nro Único Ped./Nota:"), ediNuNota);
  l->addLayout(topo);
  memExport = new QPlainTextEdit(tabExportar);
  memExport->setObjectName(QStringLiteral("memExport"));
  memExport->setReadOnly(true);
  memExport->setLineWrapMode(QPlainTextEdit::NoWrap);
  l->addWidget(memExport, 1);
  auto* arq = new QFormLayout;
  ediArquivo = new QLineEdit(tabExportar);
  ediArquivo->setObjectName(QStringLiteral("ediArquivo"));
  arq->addRow(QStringLiteral("Nome do Arquivo:"), ediArquivo);
  l->addLayout(arq);
  auto* botoes = new QHBoxLayout;
  auto botao = [&](const char* nome, const QString& texto) {
    auto* b = new QPushButton(texto, tabExportar);
    b->setObjectName(QString::fromLatin1(nome));
    botoes->addWidget(b);
    return b;
  };
  btnLerBanco = botao("btnLerBanco", QStringLiteral("Ler o Banco de Dados"));
  btnSalvar = botao("btnSalvar", QStringLiteral("Salvar em &Arquivo"));
  btnCopiar = botao("btnCopiar", QStringLiteral("Copiar para &Memória"));
  botoes->addStretch();
  l->addLayout(botoes);
  connect(btnLerBanco, &QPushButton::clicked, this, [this] { Protegido([this] { btnLerBancoClick(); }); });
  connect(btnSalvar, &QPushButton::clicked, this, [this] { Protegido([this] { btnSalvarClick(); }); });
  connect(btnCopiar, &QPushButton::clicked, this, [this] { Protegido([this] { btnCopiarClick(); }); });
  resize(760, 520);
}

void TfrmInsu001::ExportaNotas(const QList<qint64>& notas) {
  memExport->clear();
  arquivo_.clear();
  TExportaNota e(dm_.dba);
  arquivo_ = exportacao::Arquivo(e.ExportaNotas(notas));
  memExport->setPlainText(QString::fromUtf8(arquivo_));
}

void TfrmInsu001::ExportaNota(qint64 nuNota) { ExportaNotas({nuNota}); }

void TfrmInsu001::btnLerBancoClick() {
  bool ok = false;
  const qint64 n = ediNuNota->text().trimmed().toLongLong(&ok);
  if (!ok) {
    ediNuNota->setFocus();
    throw Exception(QStringLiteral("Informe um Nro Único Ped./Nota."));
  }
  ExportaNota(n);
}

void TfrmInsu001::btnSalvarClick() {
  if (arquivo_.isEmpty()) throw Exception(QStringLiteral("Não há informações para serem salvas."));
  const QString nome = ediArquivo->text().trimmed();
  if (nome.isEmpty()) throw Exception(QStringLiteral("Informe o nome do arquivo."));
  if (QFile::exists(nome) && ui::MessageDlg(QStringLiteral("Este arquivo já existe. Deseja sobrepor ?"),
                                            ui::MsgDlgType::Confirmation, ui::mbYesNo) != ui::mrYes)
    return;
  QFile f(nome);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(arquivo_) != arquivo_.size())
    throw Exception(QStringLiteral("Não foi possível gravar o arquivo ") + nome + QStringLiteral("."));
  f.close();
  ui::ShowMessage(QStringLiteral("Arquivo gravado com sucesso."));
}

void TfrmInsu001::btnCopiarClick() {
  if (arquivo_.isEmpty()) throw Exception(QStringLiteral("Não há informações para serem copiadas."));
  QApplication::clipboard()->setText(QString::fromUtf8(arquivo_));
}

void TfrmInsu001::PreparaParaNotas(const QList<qint64>& notas) {
  if (notas.size() == 1) ediNuNota->setText(QString::number(notas.first()));
  ediNuNota->setEnabled(false);
  btnLerBanco->setEnabled(false);
  ExportaNotas(notas);
}
