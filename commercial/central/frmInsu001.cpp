/*
 * Exports notes with their dependencies to a text file or the clipboard, and imports such text
 * back into the database. An export fills arquivo_, which the memo displays and which saving and
 * copying read. An import goes from file or clipboard into an editable memo, from there through
 * the parser to the importer, and keeps the last collision so that a double click on its
 * differences can overwrite the existing record. Both tabs are always built; TfrmInsu001 shows the
 * export and its subclass TfrmImportNota shows the import. The registration at the end makes the
 * export reachable from a note and the import from the menu.
 */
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

#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QTableWidget>

#include <QCoreApplication>

#include "base/DmTSI.h"
#include "base/servicos/ExibeExportacaoNota.h"
#include "base/parametrosDV.h"
#include "base/security/modeloMenu.h"
#include "platform/os/ProgramFolder.h"
#include "platform/ui/ClassRegistry.h"
#include "commercial/central/arquivoExportacao.h"
#include "commercial/central/exportaNota.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace frmInsu001 {
constexpr int kCodigoImportNota = 10135;  // rights tag of the note import
// The folder the imported print models must lie in.
QString PastaModelos(TDmTSI& dm) {
  // A parameter that is empty or only blanks falls back to the "modelos" folder of the program.
  const QString pasta = dm.ParamTexto(QString::fromLatin1(dv::kPastaModelos)).trimmed();
  return pasta.isEmpty() ? os::ProgramFile(QStringLiteral("modelos")) : pasta;
}
}  // namespace frmInsu001
}  // namespace

// The import tab is built even though this window hides it, so its widgets exist for
// TfrmImportNota, which only switches the visible tab. It has to be added before the call that
// hides it, which looks it up by index.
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
  CriaAbaImportar();
  // The export's window shows no import.
  pgcPrincipal->setTabVisible(pgcPrincipal->indexOf(tabImportar), false);
  resize(760, 520);
}

// Builds the import tab from top to bottom: tables and text, differences, log, file name and
// buttons.
void TfrmInsu001::CriaAbaImportar() {
  tabImportar = new QWidget;
  pgcPrincipal->addTab(tabImportar, QStringLiteral("Importar"));
  auto* l = new QVBoxLayout(tabImportar);
  auto* meio = new QHBoxLayout;
  chkTabelas = new QListWidget(tabImportar);
  chkTabelas->setObjectName(QStringLiteral("chkTabelas"));
  for (const importacao::TTabela& t : importacao::Ordem()) {
    // The item's text is also its key: btnImportarClick passes the texts of the unticked items to
    // the importer, so the text shown must stay the one from importacao::Ordem.
    auto* item = new QListWidgetItem(t.Item, chkTabelas);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // Operation types, numbering and print models change how every later
    // note is made: they come in only when the user ticks them.
    item->setCheckState(t.Configuracao ? Qt::Unchecked : Qt::Checked);
  }
  meio->addWidget(chkTabelas);
  // Unlike the export memo this one can be edited, and btnImportarClick reads its content, so what
  // the user changes here is what gets imported.
  memImport = new QPlainTextEdit(tabImportar);
  memImport->setObjectName(QStringLiteral("memImport"));
  memImport->setLineWrapMode(QPlainTextEdit::NoWrap);
  meio->addWidget(memImport, 1);
  l->addLayout(meio, 2);
  l->addWidget(new QLabel(QStringLiteral(" Diferenças entre o registro Anterior e o Atual:"), tabImportar));
  griImport = new QTableWidget(0, 3, tabImportar);
  griImport->setObjectName(QStringLiteral("griImport"));
  griImport->setHorizontalHeaderLabels({QStringLiteral("Campo"), QStringLiteral("Valor Antigo"), QStringLiteral("Valor Novo")});
  griImport->setEditTriggers(QAbstractItemView::NoEditTriggers);
  griImport->horizontalHeader()->setStretchLastSection(true);
  l->addWidget(griImport, 1);
  memErroPK = new QPlainTextEdit(tabImportar);
  memErroPK->setObjectName(QStringLiteral("memErroPK"));
  memErroPK->setReadOnly(true);
  l->addWidget(memErroPK, 1);
  auto* arq = new QFormLayout;
  ediArquivoImp = new QLineEdit(tabImportar);
  ediArquivoImp->setObjectName(QStringLiteral("ediArquivoImp"));
  arq->addRow(QStringLiteral("Nome do Arquivo:"), ediArquivoImp);
  l->addLayout(arq);
  auto* botoes = new QHBoxLayout;
  auto botao = [&](const char* nome, const QString& texto) {
    auto* b = new QPushButton(texto, tabImportar);
    b->setObjectName(QString::fromLatin1(nome));
    botoes->addWidget(b);
    return b;
  };
  btnLerArquivo = botao("btnLerArquivo", QStringLiteral("Ler de &Arquivo"));
  btnColar = botao("btnColar", QStringLiteral("Copiar da &Memória"));
  btnImportar = botao("btnImportar", QStringLiteral("Importar"));
  botoes->addStretch();
  l->addLayout(botoes);
  connect(btnLerArquivo, &QPushButton::clicked, this, [this] { Protegido([this] { btnLerArquivoClick(); }); });
  connect(btnColar, &QPushButton::clicked, this, [this] { Protegido([this] { btnColarClick(); }); });
  connect(btnImportar, &QPushButton::clicked, this, [this] { Protegido([this] { btnImportarClick(); }); });
  // The signal's row and column are ignored: a double click on any cell overwrites the whole
  // record, not just the field clicked.
  connect(griImport, &QTableWidget::cellDoubleClicked, this, [this] { Protegido([this] { griImportDblClick(); }); });
}

// Loads the file into the memo without importing anything. The memo is replaced only after the
// file has been opened, so a wrong name leaves the earlier text in place.
void TfrmInsu001::btnLerArquivoClick() {
  const QString nome = ediArquivoImp->text().trimmed();
  if (nome.isEmpty()) throw Exception(QStringLiteral("Informe o nome do arquivo."));
  QFile f(nome);
  if (!f.exists()) throw Exception(QStringLiteral("Arquivo não encontrado."));
  if (!f.open(QIODevice::ReadOnly))
    throw Exception(QStringLiteral("Não foi possível ler o arquivo ") + nome + QStringLiteral("."));
  memImport->setPlainText(exportacao::LinhasArquivo(f.readAll()).join(QLatin1Char('\n')));
  ui::ShowMessage(QStringLiteral("Arquivo lido com sucesso."));
}

void TfrmInsu001::btnColarClick() {
  memImport->clear();
  memImport->setPlainText(QApplication::clipboard()->text());
}

// Imports the memo's text, leaving out the unticked tables, and shows the log and the differences
// of the collision returned. Both the insert and the change right are required, and they are
// looked up under TfrmInsu001 even when the window is a TfrmImportNota.
void TfrmInsu001::btnImportarClick() {
  if (memImport->toPlainText().trimmed().isEmpty()) throw Exception(QStringLiteral("Nada p/importar."));
  bool inc = false, alt = false, exc = false, prop = false, esp = false;
  dm_.PegaAcessoForm(QStringLiteral("TfrmInsu001"), inc, alt, exc, prop, esp);
  if (!inc) throw Exception(QStringLiteral("Inclusão proibida pelo controle de acesso."));
  if (!alt) throw Exception(QStringLiteral("Alteração proibida pelo controle de acesso."));
  // The previous results go before the new import starts. If it fails, UltimaColisao stays empty
  // and a double click cannot overwrite a record from an earlier run.
  memErroPK->clear();
  griImport->setRowCount(0);
  UltimaColisao = {};
  // The text is split at line feeds, and a carriage return left at the end of a line is dropped,
  // so "X\r" reaches the parser as "X".
  QStringList linhas = memImport->toPlainText().split(QLatin1Char('\n'));
  for (QString& s : linhas)
    if (s.endsWith(QLatin1Char('\r'))) s.chop(1);
  // The memo holds the file's lines as text: a declaration on its first
  // line marks the current form.
  const exportacao::TLeitura leitura = exportacao::LeLinhas(linhas);
  QSet<QString> desmarcadas;
  for (int i = 0; i < chkTabelas->count(); ++i)
    if (chkTabelas->item(i)->checkState() != Qt::Checked) desmarcadas.insert(chkTabelas->item(i)->text());
  const QString pasta = frmInsu001::PastaModelos(dm_);
  importacao::TImportaNota imp(dm_.dba, pasta);
  // The log is shown whether or not the import succeeds. On failure it is filled in before the
  // exception goes on, because imp and its log are gone once this method is left.
  try {
    UltimaColisao = imp.Importa(leitura, desmarcadas);
  } catch (...) {
    memErroPK->setPlainText(imp.Log.join(QLatin1Char('\n')));
    throw;
  }
  memErroPK->setPlainText(imp.Log.join(QLatin1Char('\n')));
  // One row per differing field. The table takes ownership of the items, and setting the row count
  // to 0 later deletes them.
  griImport->setRowCount(static_cast<int>(UltimaColisao.Diferencas.size()));
  for (int i = 0; i < UltimaColisao.Diferencas.size(); ++i) {
    const importacao::TDiferenca& d = UltimaColisao.Diferencas[i];
    griImport->setItem(i, 0, new QTableWidgetItem(d.Coluna));
    griImport->setItem(i, 1, new QTableWidgetItem(d.Antigo));
    griImport->setItem(i, 2, new QTableWidgetItem(d.Novo));
  }
}

// Overwrites the existing record with the imported one from the last collision, and does nothing
// if there is none. Only the change right is needed, and it is checked again here.
void TfrmInsu001::griImportDblClick() {
  if (UltimaColisao.Vazia()) return;
  bool inc = false, alt = false, exc = false, prop = false, esp = false;
  dm_.PegaAcessoForm(QStringLiteral("TfrmInsu001"), inc, alt, exc, prop, esp);
  if (!alt) throw Exception(QStringLiteral("Alteração proibida pelo controle de acesso."));
  const QString pasta = frmInsu001::PastaModelos(dm_);
  importacao::TImportaNota(dm_.dba, pasta).Sobrepoe(UltimaColisao);
  // Cleared only after the overwrite went through, so a failed attempt can be repeated with
  // another double click, while a finished one cannot run twice.
  UltimaColisao = {};
  griImport->setRowCount(0);
}

// The base constructor has already built both tabs and hidden the import, so this only swaps which
// one is visible and selects it.
TfrmImportNota::TfrmImportNota(QWidget* dono) : TfrmInsu001(dono) {
  setObjectName(QStringLiteral("frmImportNota"));
  setWindowTitle(QStringLiteral("Importação de Ped./Nota com suas dependências"));
  pgcPrincipal->setTabVisible(pgcPrincipal->indexOf(tabImportar), true);
  pgcPrincipal->setTabVisible(pgcPrincipal->indexOf(tabExportar), false);
  pgcPrincipal->setCurrentWidget(tabImportar);
}


namespace {
namespace frmInsu001 {
// The note header's entry: the window for its note, the export run at once.
class TExportacaoCentral : public TExibeExportacaoNota {
 public:
  using TExibeExportacaoNota::TExibeExportacaoNota;
  // Blocks until the window is closed. The number is locked to the note asked for, though it can
  // still be read again with the button. The first export is called directly, not through
  // Protegido, so if it fails the exception goes to the caller and the window never appears.
  void ExibeExportacao(qint64 nuNota, QWidget* parent) override {
    TfrmInsu001 f(parent);
    f.ediNuNota->setText(QString::number(nuNota));
    f.ediNuNota->setEnabled(false);
    f.btnLerBancoClick();
    f.exec();
  }
};
}  // namespace frmInsu001
}  // namespace

// Has to run before the screens are asked for. The exporter is created on demand with the
// application object as its parent, so that object must exist by the time the factory is called.
void RegistraTelaImportNota(TModeloMenu& modelo) {
  RegistroExibeExportacaoNota::Registra(
      [] { return new frmInsu001::TExportacaoCentral(QCoreApplication::instance()); });
  modelo.RegistraTela(10, frmInsu001::kCodigoImportNota,
                      {QStringLiteral("Comercial"), QStringLiteral("Importação de Ped./Nota com suas dependências")},
                      QStringLiteral("TfrmImportNota"));
  // The menu entry above names its screen by text, so both strings have to stay the same.
  ui::RegistraClasse(QStringLiteral("TfrmImportNota"), [](QWidget* p) -> QWidget* { return new TfrmImportNota(p); });
}

// arquivo_ holds the exact UTF-8 bytes of the export, and the memo is only a view of them. It is
// emptied first, so after a failed export the save and copy buttons find nothing rather than the
// previous notes.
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
  // An empty field, letters, or a number beyond 64 bits leave ok false: " 123 " gives 123, while
  // "12a" is refused.
  const qint64 n = ediNuNota->text().trimmed().toLongLong(&ok);
  if (!ok) {
    ediNuNota->setFocus();
    throw Exception(QStringLiteral("Informe um Nro Único Ped./Nota."));
  }
  ExportaNota(n);
}

// Writes arquivo_ as it is, without passing through the memo. Answering no to the overwrite
// question leaves quietly, with the existing file untouched.
void TfrmInsu001::btnSalvarClick() {
  if (arquivo_.isEmpty()) throw Exception(QStringLiteral("Não há informações para serem salvas."));
  const QString nome = ediArquivo->text().trimmed();
  if (nome.isEmpty()) throw Exception(QStringLiteral("Informe o nome do arquivo."));
  if (QFile::exists(nome) && ui::MessageDlg(QStringLiteral("Este arquivo já existe. Deseja sobrepor ?"),
                                            ui::MsgDlgType::Confirmation, ui::mbYesNo) != ui::mrYes)
    return;
  QFile f(nome);
  // Opening truncates the file, so the question above must come first. A write that takes fewer
  // bytes than arquivo_ holds is reported the same way as a failed open.
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(arquivo_) != arquivo_.size())
    throw Exception(QStringLiteral("Não foi possível gravar o arquivo ") + nome + QStringLiteral("."));
  f.close();
  ui::ShowMessage(QStringLiteral("Arquivo gravado com sucesso."));
}

// The clipboard receives text decoded from the UTF-8 bytes, in the form btnColarClick can paste
// into an import window.
void TfrmInsu001::btnCopiarClick() {
  if (arquivo_.isEmpty()) throw Exception(QStringLiteral("Não há informações para serem copiadas."));
  QApplication::clipboard()->setText(QString::fromUtf8(arquivo_));
}

// Opens the window on a fixed set of notes: number field and read button are locked, leaving only
// save and copy. A single note shows its number; with several, such as 5 and 6, the field is left
// as it was because it can hold only one.
void TfrmInsu001::PreparaParaNotas(const QList<qint64>& notas) {
  if (notas.size() == 1) ediNuNota->setText(QString::number(notas.first()));
  ediNuNota->setEnabled(false);
  btnLerBanco->setEnabled(false);
  ExportaNotas(notas);
}
