/*
 * Collects the target of a table export in a modal dialog and hands back name, type and record
 * count without writing any file. AtualizaTipo is the meeting point: the type buttons, the fixed
 * width box, the end of name editing, the browse button and OK all go through it, so the extension
 * follows the chosen format. PropriedadesTabelaDestino fills the dialog from its arguments, runs
 * it and copies the values back only after OK.
 */
#include "base/security/frmExportacao.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "base/report/exportaDados.h"
#include "platform/Erros.h"
#include "platform/ui/Dialogs.h"

namespace {
const char* const kFiltroExportacao =
    "Paradox files (*.db)|*.DB|DBase files (*.dbf)|*.DBF|ASCII files (*.txt)|*.TXT|All files (*.*)|*.*";
}

TfrmExportacao::TfrmExportacao(QWidget* parent) : TfTovOkCan(parent) {
  setWindowTitle(QStringLiteral("Propriedades da Tabela destino"));
  PastaInicial = QDir::currentPath();
  auto* layout = new QVBoxLayout(pnlCentro);

  lblDestino = new QLabel(QStringLiteral("&Selecione o destino da tabela:  "), pnlCentro);
  lblDestino->setObjectName(QStringLiteral("lblDestino"));
  edtArquivo = new QLineEdit(pnlCentro);
  edtArquivo->setObjectName(QStringLiteral("edtArquivo"));
  lblDestino->setBuddy(edtArquivo);
  btnProcurar = new QToolButton(pnlCentro);
  btnProcurar->setObjectName(QStringLiteral("btnProcurar"));
  btnProcurar->setText(QStringLiteral("..."));
  auto* linhaArquivo = new QHBoxLayout;
  linhaArquivo->addWidget(edtArquivo, 1);
  linhaArquivo->addWidget(btnProcurar);
  layout->addWidget(lblDestino);
  layout->addLayout(linhaArquivo);

  rgpTipoTabela = new QGroupBox(QStringLiteral(" &Tipo de Tabela"), pnlCentro);
  rgpTipoTabela->setObjectName(QStringLiteral("rgpTipoTabela"));
  auto* gradeTipo = new QGridLayout(rgpTipoTabela);
  rbParadox = new QRadioButton(QStringLiteral("  &Paradox  "), rgpTipoTabela);
  rbParadox->setObjectName(QStringLiteral("rbParadox"));
  rbDBase = new QRadioButton(QStringLiteral("  &DBase  "), rgpTipoTabela);
  rbDBase->setObjectName(QStringLiteral("rbDBase"));
  rbASCII = new QRadioButton(QStringLiteral("  &ASCII"), rgpTipoTabela);
  rbASCII->setObjectName(QStringLiteral("rbASCII"));
  // The engine's own table kinds are not written by this program.
  rbParadox->setEnabled(false);
  rbDBase->setEnabled(false);
  rbASCII->setChecked(true);
  gradeTipo->addWidget(rbParadox, 0, 0);
  gradeTipo->addWidget(rbDBase, 0, 1);
  gradeTipo->addWidget(rbASCII, 1, 0);
  chkTamFixo = new QCheckBox(QStringLiteral("Tam. Fixo"), pnlCentro);
  chkTamFixo->setObjectName(QStringLiteral("chkTamFixo"));
  layout->addWidget(rgpTipoTabela);
  layout->addWidget(chkTamFixo);

  grpQuantidade = new QGroupBox(QStringLiteral(" &Quantidade de registro para exportar"), pnlCentro);
  grpQuantidade->setObjectName(QStringLiteral("grpQuantidade"));
  auto* lq = new QGridLayout(grpQuantidade);
  rbTodosRegistros = new QRadioButton(QStringLiteral("Todos &Registros"), grpQuantidade);
  rbTodosRegistros->setObjectName(QStringLiteral("rbTodosRegistros"));
  rbTodosRegistros->setChecked(true);
  rbIniciar = new QRadioButton(QStringLiteral("&Iniciar"), grpQuantidade);
  rbIniciar->setObjectName(QStringLiteral("rbIniciar"));
  edtQuantidade = new QLineEdit(grpQuantidade);
  edtQuantidade->setObjectName(QStringLiteral("edtQuantidade"));
  edtQuantidade->setMaxLength(13);  // 10 digits and their thousands separators
  // The validator accepts dots in any position, since Quantidade removes them before converting.
  edtQuantidade->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]{0,13}")), edtQuantidade));
  // Matches the initial choice of all records; rbIniciarClick enables the edit.
  edtQuantidade->setEnabled(false);
  lblPosicao = new QLabel(QStringLiteral("registros a partir da posição atual"), grpQuantidade);
  lblPosicao->setObjectName(QStringLiteral("lblPosicao"));
  lq->addWidget(rbTodosRegistros, 0, 0);
  lq->addWidget(rbIniciar, 1, 0);
  lq->addWidget(edtQuantidade, 1, 1);
  lq->addWidget(lblPosicao, 1, 2);
  layout->addWidget(grpQuantidade);

  // A change of type toggles two buttons, one off and one on. Testing ligado runs AtualizaTipo
  // once, when the new choice is already in place.
  for (QRadioButton* r : {rbParadox, rbDBase, rbASCII})
    connect(r, &QRadioButton::toggled, this, [this](bool ligado) {
      if (ligado) Protegido([this] { AtualizaTipo(); });
    });
  connect(chkTamFixo, &QCheckBox::toggled, this, [this] { Protegido([this] { AtualizaTipo(); }); });
  // editingFinished comes with Enter or loss of focus, so the extension is not rewritten while the
  // user is still typing. setText does not emit it, so AtualizaTipo does not call itself through
  // this connection.
  connect(edtArquivo, &QLineEdit::editingFinished, this, [this] { Protegido([this] { AtualizaTipo(); }); });
  // clicked is not emitted by setChecked, so code that selects this option must call
  // rbIniciarClick itself to enable the edit, as PropriedadesTabelaDestino does.
  connect(rbIniciar, &QRadioButton::clicked, this, [this] { Protegido([this] { rbIniciarClick(); }); });
  connect(rbTodosRegistros, &QRadioButton::clicked, this, [this] { Protegido([this] { rbTodosRegistrosClick(); }); });
  connect(btnProcurar, &QToolButton::clicked, this, [this] { Protegido([this] { btnProcurarClick(); }); });
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  // The initial setChecked calls ran before the signals were connected, so the dependent state is
  // set up here once.
  AtualizaTipo();
  FormCreate();
}

int TfrmExportacao::Tipo() const {
  if (rbParadox->isChecked()) return kTipoTabelaParadox;
  if (rbDBase->isChecked()) return kTipoTabelaDBase;
  return kTipoTabelaASCII;
}

// A code other than Paradox or dBase falls to ASCII. A disabled kind leaves the current choice
// alone, so callers must read Tipo() afterwards instead of assuming that their code was taken.
void TfrmExportacao::SetTipo(int tipo) {
  QRadioButton* r = tipo == kTipoTabelaParadox ? rbParadox : tipo == kTipoTabelaDBase ? rbDBase : rbASCII;
  if (r->isEnabled()) r->setChecked(true);
  AtualizaTipo();
}

// The dots go first, so "1.500" gives 1500. Empty text fails the conversion and gives 0, which
// callers read as all records.
int TfrmExportacao::Quantidade() const {
  QString t = edtQuantidade->text();
  t.remove(QLatin1Char('.'));
  bool ok = false;
  const qint64 v = t.toLongLong(&ok);
  if (!ok || v < 0) return 0;
  return static_cast<int>(std::min<qint64>(v, 2147483647));
}

QString TfrmExportacao::ExtensaoDoTipo(int tipo, bool tamFixo) {
  if (tipo == kTipoTabelaParadox) return QStringLiteral(".DB");
  if (tipo == kTipoTabelaDBase) return QStringLiteral(".DBF");
  return tamFixo ? QStringLiteral(".TXT") : QStringLiteral(".CSV");
}

// A dot counts as the start of an extension only after the last slash of either kind. In
// "C:\dados.v1\notas" the dot is at 8 and the slash at 11, so the folder stays whole and ".CSV" is
// added at the end. "notas.2024.txt" loses only ".txt".
QString TfrmExportacao::TrocaExtensao(const QString& nome, const QString& extensao) {
  const qsizetype barra = std::max(nome.lastIndexOf(QLatin1Char('/')), nome.lastIndexOf(QLatin1Char('\\')));
  const qsizetype ponto = nome.lastIndexOf(QLatin1Char('.'));
  const QString base = ponto > barra ? nome.left(ponto) : nome;
  return base + extensao;
}

void TfrmExportacao::AtualizaTipo() {
  const int tipo = Tipo();
  const bool ascii = tipo == kTipoTabelaASCII;
  chkTamFixo->setVisible(ascii);
  if (!ascii && chkTamFixo->isChecked()) {
    // Without the blocker, clearing the box would emit toggled and run AtualizaTipo again from
    // inside itself.
    QSignalBlocker b(chkTamFixo);
    chkTamFixo->setChecked(false);
  }
  const QString nome = edtArquivo->text();
  // A blank name is left blank; otherwise it would turn into a bare extension such as ".CSV".
  if (!nome.trimmed().isEmpty()) {
    const QString novo = TrocaExtensao(nome, ExtensaoDoTipo(tipo, chkTamFixo->isChecked()));
    // setText moves the cursor to the end, so an unchanged name is not set again.
    if (novo != nome) edtArquivo->setText(novo);
  }
  IndiceFiltro = tipo;
}

void TfrmExportacao::rbIniciarClick() {
  // Already true after a real click, but needed when PropriedadesTabelaDestino calls this
  // directly.
  rbIniciar->setChecked(true);
  edtQuantidade->setEnabled(true);
  edtQuantidade->setBackgroundRole(QPalette::Base);
  // The file name is asked for first; the focus goes to the count only once a name is there.
  if (edtArquivo->text().trimmed().isEmpty()) edtArquivo->setFocus();
  else edtQuantidade->setFocus();
}

void TfrmExportacao::rbTodosRegistrosClick() {
  rbTodosRegistros->setChecked(true);
  edtQuantidade->setEnabled(false);
  edtQuantidade->setBackgroundRole(QPalette::Button);
}

void TfrmExportacao::btnProcurarClick() {
  QString nome = edtArquivo->text();
  const QString pasta = nome.isEmpty() ? PastaInicial : QFileInfo(nome).absolutePath();
  if (!ui::Ui().SaveFileName(QString(), QString::fromLatin1(kFiltroExportacao), pasta, nome)) return;
  // The ".DB" is provisional: AtualizaTipo below swaps it for the chosen type's extension, so
  // "notas" ends as "notas.CSV" or "notas.TXT".
  if (QFileInfo(nome).suffix().isEmpty()) nome += QStringLiteral(".DB");
  if (!QFileInfo(nome).absoluteDir().exists()) return;  // the folder must exist
  edtArquivo->setText(nome);
  AtualizaTipo();
}

void TfrmExportacao::btnOKClick() {
  // Must come before the existence test, so that the overwrite question is about the final name.
  // An answer other than Yes returns with the dialog still open.
  AtualizaTipo();
  const QString nome = edtArquivo->text();
  if (QFileInfo::exists(nome) &&
      ui::MessageDlg(QStringLiteral("Arquivo %1 já existe. Você deseja sobrepor ele?").arg(nome),
                     ui::MsgDlgType::Warning, ui::mbYesNo) != ui::mrYes)
    return;
  accept();
}

bool PropriedadesTabelaDestino(QString& nomeArquivo, int& tipo, int& quantidade) {
  TfrmExportacao dlg;
  {
    QSignalBlocker b(dlg.edtArquivo);
    dlg.SetTipo(tipo);
    // A relative name is joined to PastaInicial: "notas" with the folder "/dados" is proposed as
    // "/dados/notas.CSV". An absolute name keeps its folder.
    const QString pasta = QFileInfo(nomeArquivo).isRelative() ? dlg.PastaInicial : QString();
    const QString nome = pasta.isEmpty() ? nomeArquivo : QDir(pasta).filePath(nomeArquivo);
    dlg.edtArquivo->setText(
        TfrmExportacao::TrocaExtensao(nome, TfrmExportacao::ExtensaoDoTipo(dlg.Tipo(), dlg.chkTamFixo->isChecked())));
  }
  if (quantidade != 0) {
    dlg.edtQuantidade->setText(QString::number(quantidade));
    dlg.rbIniciarClick();
  }
  if (dlg.exec() != ui::mrOk) return false;
  nomeArquivo = dlg.edtArquivo->text();
  tipo = dlg.Tipo();
  // The edit keeps its text when the user goes back to all records, so the button decides and a
  // leftover count is ignored.
  quantidade = dlg.rbIniciar->isChecked() ? dlg.Quantidade() : 0;
  return true;
}
