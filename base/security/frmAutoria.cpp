/*
 * Builds the about box and fills its lines from the executable, the open connection and the
 * aliases file. The constructor creates the labels and ends with FormCreate, which needs no window
 * on screen; the lines about the program file, the alias and the engine wait for FormShow, which
 * showEvent runs. AliasDaConexao links the two sources by finding the alias whose parameters
 * describe the open connection. The global frmAutoria follows the newest window and is cleared on
 * close and on destruction.
 */
#include "base/security/frmAutoria.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/mascaras.h"
#include "base/rotinas.h"
#include "platform/Erros.h"
#include "platform/db/Aliases.h"
#include "platform/db/Dialect.h"
#include "platform/os/DateTime.h"
#include "platform/os/Regional.h"

TfrmAutoria* frmAutoria = nullptr;

namespace {

// Engines are compared first because the rest depends on them. A SQLite database is just a file,
// so its paths are made absolute and "dados.db" matches the full path of that file in the current
// directory. For other engines database, host, port and schema must be equal as written, letter
// case included; the user is left out, since a redirected user still works on the same database.
bool MesmoBanco(const db::ConnectionParams& a, const db::ConnectionParams& b) {
  if (a.engine != b.engine) return false;
  if (a.engine == db::Engine::SQLite)
    return QFileInfo(a.database).absoluteFilePath() == QFileInfo(b.database).absoluteFilePath();
  return a.database == b.database && a.host == b.host && a.port == b.port && a.schema == b.schema;
}

}  // namespace

TfrmAutoria::TfrmAutoria(QWidget* parent) : TfTovPnl(parent) {
  setObjectName(QStringLiteral("frmAutoria"));
  setWindowTitle(QStringLiteral("Autoria"));
  // Closing deletes the window, so it must be created with new and not used after close().
  setAttribute(Qt::WA_DeleteOnClose);
  frmAutoria = this;

  pnlReg = new QFrame(pnlCentro);
  pnlReg->setObjectName(QStringLiteral("pnlReg"));
  // Creates the label, stores it in the member passed by reference and names it. The order of
  // these calls does not place anything; the layouts below do.
  auto rotulo = [this](QLabel*& l, const char* nome, const QString& texto) {
    l = new QLabel(texto, pnlReg);
    l->setObjectName(QLatin1String(nome));
  };
  rotulo(ProgramIcon, "ProgramIcon", QString());
  ProgramIcon->setFixedSize(64, 64);
  ProgramIcon->setScaledContents(true);
  // Default picture, kept unless FormCreate finds a bitmap to replace it.
  ProgramIcon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon, nullptr, this).pixmap(64, 64));
  rotulo(ProductName, "ProductName", QString());
  QFont nome = ProductName->font();
  nome.setBold(true);
  nome.setPointSize(nome.pointSize() + 4);
  ProductName->setFont(nome);
  rotulo(VersionLabel1, "VersionLabel1", QStringLiteral("Versão:"));
  rotulo(labData, "labData", QStringLiteral("Data: "));
  rotulo(labServidor, "labServidor", QStringLiteral("Servidor: "));
  rotulo(labDB, "labDB", QStringLiteral("Banco de dados: "));
  rotulo(labComp, "labComp", QStringLiteral("Computador: "));
  rotulo(labCache, "labCache", QString());
  rotulo(labBDE, "labBDE", QStringLiteral("BDE: "));
  rotulo(labverbco, "labverbco", QStringLiteral("Versão atual do banco de  dados: "));

  auto* topo = new QHBoxLayout;
  topo->addWidget(ProgramIcon);
  auto* nomes = new QVBoxLayout;
  nomes->addWidget(ProductName);
  nomes->addWidget(VersionLabel1);
  nomes->addWidget(labData);
  // The date and time of the program file are read whole.
  labData->setMinimumWidth(labData->fontMetrics().horizontalAdvance(QStringLiteral("Data: 00/00/0000 00:00:00")) + 4);
  topo->addLayout(nomes, 1);
  auto* linhas = new QVBoxLayout(pnlReg);
  linhas->addLayout(topo);
  // The order of this list is the order of the lines on screen. Wrapping keeps long server or
  // database names from forcing the window wider.
  for (QLabel* l : {labServidor, labDB, labComp, labCache, labBDE, labverbco}) {
    l->setWordWrap(true);
    linhas->addWidget(l);
  }
  linhas->addStretch(1);
  auto* centro = new QVBoxLayout(pnlCentro);
  centro->addWidget(pnlReg);

  OKButton = new QPushButton(QStringLiteral("&Ok"), pnlBotoes);
  OKButton->setObjectName(QStringLiteral("OKButton"));
  OKButton->setDefault(true);
  auto* botoes = new QHBoxLayout(pnlBotoes);
  botoes->addStretch(1);
  botoes->addWidget(OKButton);
  connect(OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
  resize(480, 340);
  // Must come last, as FormCreate writes to labels created above. Called from a constructor, it
  // runs this class's version even if a subclass overrides it.
  FormCreate();
}

TfrmAutoria::~TfrmAutoria() {
  // The test keeps an older window from clearing the pointer when a newer one has already taken it
  // over.
  if (frmAutoria == this) frmAutoria = nullptr;
}

void TfrmAutoria::FormCreate() {
  TfTovPnl::FormCreate();
  ProductName->setText(QStringLiteral("Datavarro"));
  Ignora("TfrmAutoria", "the default picture stays", [this] {
    const QPixmap figura(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("tovbaut.bmp")));
    // A missing or unreadable file gives a null pixmap rather than an error, so this test is what
    // keeps the default icon.
    if (!figura.isNull()) ProgramIcon->setPixmap(figura);
  });
  TDmTSI& dm = DmTSI();
  // Without a connection there is no parameter to read and the label keeps its bare caption.
  if (dm.dba.Connected())
    labverbco->setText(QStringLiteral("Versão atual do banco de  dados: ") +
                       AplicaMascaraDigitos(QStringLiteral("9.99.99.99"),
                                            QString::number(dm.ParamInteiro(QStringLiteral("VERSAOATUALDB")))));
}

QString TfrmAutoria::AliasDaConexao(const db::ConnectionParams& conexao) {
  // The first match wins: when two aliases point to the same database, the earlier one in
  // AliasNames is shown. An alias that fails to load is skipped so that one bad entry does not end
  // the search.
  for (const QString& alias : db::AliasNames()) {
    db::ConnectionParams p;
    if (!Ignora("TfrmAutoria", "an alias that cannot be read is no alias of the connection",
                [&] { p = db::AliasParams(alias); }))
      continue;
    if (MesmoBanco(p, conexao)) return alias;
  }
  return QString();
}

void TfrmAutoria::FormShow() {
  pnlReg->raise();
  const QFileInfo exe(QCoreApplication::applicationFilePath());
  VersionLabel1->setText(QStringLiteral("Versão:") + VersaoArquivo(exe.filePath()));
  labData->setText(QStringLiteral("Data: ") + os::DateTimeToStr(os::FromQDateTime(exe.lastModified())));
  TDmTSI& dm = DmTSI();
  // The program lines above need no database; everything below does, and keeps its caption when
  // there is none.
  if (!dm.dba.Connected()) return;
  const QString alias = AliasDaConexao(dm.dba.Params());
  // With no matching alias only these lines stay unfilled; the engine version further down is
  // still read.
  if (!alias.isEmpty()) {
    auto param = [&](const char* chave) { return db::AliasParam(alias, QLatin1String(chave)); };
    labServidor->setText(QStringLiteral("Servidor: ") + param("SERVER"));
    const QString banco = param("DATABASE");
    const QString usuarioAlias = param("USER NAME");
    const QString usuarioConexao = dm.dba.Params().user.trimmed();
    QString texto = QStringLiteral("Banco de dados: ") + banco + QLatin1Char(' ') + usuarioAlias;
    // The redirection is shown only when the connection's user differs from the alias's. With
    // database VENDAS, alias user SA and connection user MARIA the line reads "Banco de dados:
    // VENDAS SA redirecionado para MARIA".
    if (!usuarioConexao.isEmpty() && usuarioConexao != usuarioAlias.trimmed())
      texto += QStringLiteral(" redirecionado para ") + usuarioConexao;
    labDB->setText(texto);
    labComp->setText(QStringLiteral("Computador: ") + param("HOST NAME"));
    labCache->setText(param("ENABLE SCHEMA CACHE") == QLatin1String("TRUE") ? QStringLiteral("ENABLE SCHEMA CACHE=TRUE")
                                                                           : QString());
  }
  labBDE->setText(QStringLiteral("BDE: ") + dm.dba.SelectValue(dm.dba.GetDialect().EngineVersionSql()).toString());
}

void TfrmAutoria::FormClose() {
  // The deletion requested by WA_DeleteOnClose happens later, so the pointer is cleared here to
  // stop a closing window from being taken for the open one.
  if (frmAutoria == this) frmAutoria = nullptr;
}

void TfrmAutoria::OKButtonClick() { close(); }

void TfrmAutoria::showEvent(QShowEvent* e) {
  // Runs before the base handler, so the texts are set before the base reacts to the show.
  // Protegido wraps it because it queries the database and Qt event handlers must not let
  // exceptions out.
  Protegido([this] { FormShow(); });
  TfTovPnl::showEvent(e);
}

void TfrmAutoria::closeEvent(QCloseEvent* e) {
  FormClose();
  TfTovPnl::closeEvent(e);
}
