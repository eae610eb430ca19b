#include "app/frmImportador.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

#include "app/ErroLeituraPlanilha.h"
#include "app/ExecutaModal.h"
#include "app/GrupoOpcoes.h"
#include "app/MapeamentoComum.h"
#include "app/dadosIniciais.h"
#include "app/dmLodvar.h"
#include "app/frmImpArqDelim.h"
#include "app/frmImpArqPosic.h"
#include "app/frmImpPlanilha.h"
#include "app/xls/XLSFile.h"
#include "base/DmTSI.h"
#include "base/rotinas.h"
#include "base/forms/frmPrincipal.h"
#include "base/security/modeloMenu.h"
#include "platform/ui/Application.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/Exception.h"
#include "platform/db/Aliases.h"
#include "platform/db/Catalogue.h"
#include "platform/os/ProgramFolder.h"
#include "platform/ui/Dialogs.h"

#include "base/security/frmSenha.h"
#include "platform/Erros.h"

// The login dialog, over the aliases file (created with the embedded default
// when missing); the program goes on only after a successful login.
std::function<bool(TfrmImportador&)> TfrmImportador::Login = [](TfrmImportador& frm) {
  db::EnsureEmbeddedAlias();
  TfrmSenha frmSenha(&frm);
  return frmSenha.exec() == QDialog::Accepted;
};

namespace {

void CarregaPlanilhaPadrao(TfrmImportador& principal);

}  // namespace

std::function<QStringList(const QString&)> TfrmImportador::AbasDaPlanilha = xls::ReadSheetNames;
std::function<void(TfrmImportador&)> TfrmImportador::CarregaPlanilha = CarregaPlanilhaPadrao;
const QString TfrmImportador::ChaveForm = QStringLiteral("AENIVQSNHA");

namespace {

const QString kFiltroProjeto = QStringLiteral(
    "Arquivo Excel 2003 (*.XLS)|*.XLS|Arquivo Excel 2007 (*.XLSX)|*.XLSX|Arquivo Txt (*.TXT)|*.TXT|Arquivo Csv "
    "(*.CSV)|*.CSV");

void Cor(QWidget* w, QPalette::ColorRole papel) {
  QPalette p = w->palette();
  p.setColor(QPalette::Base, QApplication::palette().color(papel));
  w->setPalette(p);
}

// Enables the main window's controls again when a load ends, however it ends.
class Reabilita {
 public:
  explicit Reabilita(QWidget* w) : w_(w) { w_->setEnabled(false); }
  ~Reabilita() {
    if (w_) w_->setEnabled(true);
  }

 private:
  QPointer<QWidget> w_;
};

// The spreadsheet import of one load: a new dialog owned by the main window,
// given the file, the table and the sheet, its fields typed; in automatic
// mode shown modeless with "&Importar" pressed at once, otherwise modally.
void CarregaPlanilhaPadrao(TfrmImportador& principal) {
  const QString tabela = mapeamento::ConfereTabelaDestino(principal.cbxTabela->currentText());
  auto* dialogo = new TfrmImpPlanilha(&principal);
  QPointer<TfrmImpPlanilha> vivo(dialogo);
  dialogo->ArquivoOrigem = principal.NomeArquivo;
  dialogo->TabelaDestino = tabela;
  dialogo->IndiceAba = principal.cbxSheet->currentIndex();
  dialogo->ImportacaoAutomatica = principal.ImportacaoAutomatica;
  principal.DialogoImportacao = dialogo;
  try {
    principal.MontaCamposPlanilha();
  } catch (...) {
    delete dialogo;
    throw;
  }
  if (principal.ImportacaoAutomatica) {
    // It stays open when the import could not start (a check failed), for
    // the operator to complete the mapping; it is freed when it closes.
    dialogo->setAttribute(Qt::WA_DeleteOnClose);
    dialogo->show();
    dialogo->raise();
    dialogo->activateWindow();
    // A workbook that could not be read was told as the dialog was shown.
    if (dialogo->PlanilhaLida()) dialogo->btnOK->click();
    if (vivo) {
      if (vivo->ImportacaoConcluida) principal.ImportacaoConcluida = true;
      vivo->ImportacaoAutomatica = false;  // the automatic mode lasts this load
    }
    return;
  }
  app::ExecutaModal(*dialogo);
  if (vivo) {
    if (vivo->ImportacaoConcluida) principal.ImportacaoConcluida = true;
    delete vivo.data();
  }
}

}  // namespace

TfrmImportador::TfrmImportador(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("frmImportador"));
  setWindowTitle(QStringLiteral("Importador"));
  // A fixed single border with only the system menu.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

  auto* centro = new QWidget(this);
  centro->setObjectName(QStringLiteral("pnlCentro"));
  setCentralWidget(centro);

  radImportarDe = new TGrupoOpcoes(QStringLiteral(" Tipo do Arquivo Origem: "),
                                   {QStringLiteral("Planilha"), QStringLiteral("Arquivo Texto")}, 2, centro);
  radImportarDe->setObjectName(QStringLiteral("radImportarDe"));
  radImportarDe->OnClick = [this] { radImportarDeClick(); };

  gbxOpcoes = new QGroupBox(QStringLiteral(" Opções: "), centro);
  gbxOpcoes->setObjectName(QStringLiteral("gbxOpcoes"));
  rbtArqPosicionado = new QRadioButton(QStringLiteral("Arquivo Posicionado (Txt)"), gbxOpcoes);
  rbtArqPosicionado->setObjectName(QStringLiteral("rbtArqPosicionado"));
  rbtArqDelimitado = new QRadioButton(QStringLiteral("Arquivo Delimitado (Cvs)"), gbxOpcoes);
  rbtArqDelimitado->setObjectName(QStringLiteral("rbtArqDelimitado"));
  labDelimitador = new QLabel(QStringLiteral("Delimitador: "), gbxOpcoes);
  labDelimitador->setObjectName(QStringLiteral("labDelimitador"));
  ediDelimitador = new QLineEdit(gbxOpcoes);
  ediDelimitador->setObjectName(QStringLiteral("ediDelimitador"));
  ediDelimitador->setFixedWidth(40);
  labDelimitador->setBuddy(ediDelimitador);
  auto* opcoes = new QGridLayout(gbxOpcoes);
  opcoes->addWidget(rbtArqPosicionado, 0, 0);
  opcoes->addWidget(rbtArqDelimitado, 1, 0);
  opcoes->addWidget(labDelimitador, 1, 1, Qt::AlignRight);
  opcoes->addWidget(ediDelimitador, 1, 2);
  opcoes->setColumnStretch(0, 1);

  labArquivoOrigem = new QLabel(QStringLiteral("Arquivo Origem (*): "), centro);
  labArquivoOrigem->setObjectName(QStringLiteral("labArquivoOrigem"));
  ediOrigem = new QLineEdit(centro);
  ediOrigem->setObjectName(QStringLiteral("ediOrigem"));
  btnOrigem = new QToolButton(centro);
  btnOrigem->setObjectName(QStringLiteral("btnOrigem"));
  btnOrigem->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
  labArquivoOrigem->setBuddy(ediOrigem);
  auto* arquivo = new QHBoxLayout;
  arquivo->setSpacing(2);
  arquivo->addWidget(ediOrigem, 1);
  arquivo->addWidget(btnOrigem);

  labSheet = new QLabel(QStringLiteral("Abas da Planilha (*): "), centro);
  labSheet->setObjectName(QStringLiteral("labSheet"));
  cbxSheet = new QComboBox(centro);
  cbxSheet->setObjectName(QStringLiteral("cbxSheet"));
  labSheet->setBuddy(cbxSheet);

  labTabela = new QLabel(QStringLiteral("Tabela de Destino (*): "), centro);
  labTabela->setObjectName(QStringLiteral("labTabela"));
  cbxTabela = new QComboBox(centro);
  cbxTabela->setObjectName(QStringLiteral("cbxTabela"));
  cbxTabela->setEditable(true);
  cbxTabela->setInsertPolicy(QComboBox::NoInsert);
  cbxTabela->addItems({QString(), QStringLiteral("TGFFIN"), QStringLiteral("TGFPAR"), QStringLiteral("TGFPRO")});
  labTabela->setBuddy(cbxTabela);

  btnImportar = new QPushButton(QStringLiteral("&Importar"), centro);
  btnImportar->setObjectName(QStringLiteral("btnImportar"));
  btnCarregar = new QPushButton(QStringLiteral("&Carregar Arquivo"), centro);
  btnCarregar->setObjectName(QStringLiteral("btnCarregar"));
  btnSair = new QPushButton(QStringLiteral("&Sair"), centro);
  btnSair->setObjectName(QStringLiteral("btnSair"));
  btnLancamentos = new QPushButton(QStringLiteral("&Lançamentos"), centro);
  btnLancamentos->setObjectName(QStringLiteral("btnLancamentos"));
  btnLancamentos->setMenu(new QMenu(btnLancamentos));
  auto* botoes = new QHBoxLayout;
  botoes->addWidget(btnLancamentos);
  botoes->addStretch(1);
  botoes->addWidget(btnImportar);
  botoes->addWidget(btnCarregar);
  botoes->addWidget(btnSair);

  auto* grade = new QGridLayout(centro);
  grade->setContentsMargins(10, 8, 10, 10);
  grade->setVerticalSpacing(6);
  grade->addWidget(radImportarDe, 0, 0, 1, 2);
  grade->addWidget(gbxOpcoes, 1, 0, 1, 2);
  grade->addWidget(labArquivoOrigem, 2, 0);
  grade->addLayout(arquivo, 2, 1);
  grade->addWidget(labSheet, 3, 0);
  grade->addWidget(cbxSheet, 3, 1);
  grade->addWidget(labTabela, 4, 0);
  grade->addWidget(cbxTabela, 4, 1);
  grade->addLayout(botoes, 5, 0, 1, 2);
  grade->setColumnStretch(1, 1);

  connect(rbtArqPosicionado, &QRadioButton::clicked, this, [this] { Protegido([&] { rbtArqPosicionadoClick(); }); });
  connect(rbtArqDelimitado, &QRadioButton::clicked, this, [this] { Protegido([&] { rbtArqDelimitadoClick(); }); });
  // A text set by the program (the browse button, the restored choice) is
  // checked at once; a text being typed when it is committed.
  connect(ediOrigem, &QLineEdit::textChanged, this, [this] {
    if (ediOrigem->isModified()) return;
    Protegido([&] { ConfereOrigemDigitada(); });
  });
  connect(ediOrigem, &QLineEdit::editingFinished, this, [this] {
    if (!ediOrigem->isModified()) return;
    ediOrigem->setModified(false);
    Protegido([&] { ConfereOrigemDigitada(); });
  });
  connect(btnOrigem, &QToolButton::clicked, this, [this] { Protegido([&] { ediOrigemBotaoClick(); }); });
  connect(btnCarregar, &QPushButton::clicked, this, [this] { Protegido([&] { btnCarregarClick(); }); });
  connect(btnImportar, &QPushButton::clicked, this, [this] { Protegido([&] { btnImportarClick(); }); });
  connect(btnSair, &QPushButton::clicked, this, [this] { Protegido([&] { btnSairClick(); }); });
  connect(btnLancamentos->menu(), &QMenu::aboutToShow, this, [this] { Protegido([&] { MontaMenuLancamentos(); }); });
  ediOrigem->installEventFilter(this);
  cbxSheet->installEventFilter(this);
  cbxTabela->installEventFilter(this);

  FormCreate();
  if (DmTSIExiste()) DmTSI().JanelaPrincipal = this;
}

TfrmImportador::~TfrmImportador() {
  try {
    FormDestroy();
  } catch (const std::exception& e) {
    ui::ShowException(e);
  }
  if (DmTSIExiste() && DmTSI().JanelaPrincipal == this) DmTSI().JanelaPrincipal = nullptr;
  delete Principal.data();
}

void TfrmImportador::FormCreate() {
  btnCarregar->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
  btnSair->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
  FiltroOrigem = kFiltroProjeto;
  cbxTabela->setCurrentIndex(0);
  radImportarDe->SetItemIndex(-1);
  gbxOpcoes->setEnabled(false);
  rbtArqPosicionado->setEnabled(false);
  rbtArqDelimitado->setEnabled(false);
  labDelimitador->setEnabled(false);
  ediDelimitador->setEnabled(false);
  Cor(ediDelimitador, QPalette::Button);
  labSheet->hide();
  cbxSheet->hide();
  AjustaAltura();
  ArqPreConfig = os::ProgramFile(QStringLiteral("PreConfig.ini"));
  ArqLog = os::ProgramFile(QStringLiteral("LodvarVelu.log"));
  ArqDePara = os::ProgramFile(QStringLiteral("DePara.ini"));
  NomeArquivo.clear();
  ImportacaoAutomatica = false;
  ImportacaoConcluida = false;
}

void TfrmImportador::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  if (!shown_) FormShow();
}

void TfrmImportador::FormShow() {
  shown_ = true;  // the login runs on the first show only
  bool ok = false;
  // Without a login the program ends: the window closes without asking
  // (nothing was done that could be lost) and the message loop stops, also
  // when another window is still open.
  auto encerra = [this] {
    semLogin_ = true;
    QTimer::singleShot(0, this, [this] {
      close();
      QCoreApplication::exit(0);
    });
  };
  try {
    ok = Login && Login(*this);
  } catch (...) {
    // The error box shows the reason; without a connection the program ends.
    encerra();
    throw;
  }
  if (!ok) {
    encerra();
    return;
  }

  // A database without master data: the starter files are offered once the
  // window is on screen.
  QTimer::singleShot(0, this, [this] { Protegido([&] { OfereceDadosIniciais(); }); });

  ChaveConfiguracao = ChaveForm;
  Configuracao.clear();
  DmTSI().CarregarConfiguracao(0, ChaveConfiguracao, Configuracao);
  if (Configuracao.isEmpty()) return;

  if (TextoToBool(ValorConfiguracao(QStringLiteral("TipoArqPlanilha")))) radImportarDe->SetItemIndex(0);
  if (TextoToBool(ValorConfiguracao(QStringLiteral("TipoArquivTexto")))) radImportarDe->SetItemIndex(1);
  if (!(ValorConfiguracao(QStringLiteral("TipoArqPlanilha")) == QLatin1String("S") &&
        !ValorConfiguracao(QStringLiteral("AbasdaPlanilhaa")).isEmpty())) {
    Seleciona(rbtArqPosicionado, TextoToBool(ValorConfiguracao(QStringLiteral("OpcArqPosiciona"))));
    Seleciona(rbtArqDelimitado, TextoToBool(ValorConfiguracao(QStringLiteral("OpcArqDelimitad"))));
    AjustaDelimitador();
    if (ValorConfiguracao(QStringLiteral("OpcArqDelimitad")) == QLatin1String("S"))
      ediDelimitador->setText(ValorConfiguracao(QStringLiteral("TextoDelimitado")));
  }
  cbxTabela->setEditText(ValorConfiguracao(QStringLiteral("TabeladeDestino")));
  // Last: the file, with its sheets. A file that is gone (renamed with "$"
  // by its import) leaves the field blank, without a message.
  const QString arquivo = ValorConfiguracao(QStringLiteral("ArquivodeOrigem"));
  if (arquivo != ediOrigem->text()) {
    const QString nome = TrocaTexto(QStringLiteral("\""), arquivo, QString());
    const bool existe = !nome.isEmpty() && QFileInfo(nome).isFile();
    {
      const QSignalBlocker bloqueio(ediOrigem);
      ediOrigem->setText(existe ? arquivo : QString());
    }
    if (existe) ediOrigemChange();
  }
}

QString TfrmImportador::ValorConfiguracao(const QString& chave) const {
  const QString prefixo = chave + QLatin1Char('=');
  for (const QString& linha : Configuracao)
    if (linha.startsWith(prefixo, Qt::CaseInsensitive)) return linha.mid(prefixo.size());
  return QString();
}

void TfrmImportador::SetValorConfiguracao(const QString& chave, const QString& valor) {
  const QString prefixo = chave + QLatin1Char('=');
  for (QString& linha : Configuracao)
    if (linha.startsWith(prefixo, Qt::CaseInsensitive)) {
      linha = prefixo + valor;
      return;
    }
  Configuracao << prefixo + valor;
}

// ---- source kind and options ----------------------------------------------------------------

void TfrmImportador::Seleciona(QRadioButton* botao, bool marcado) {
  if (marcado) {
    botao->setChecked(true);
    return;
  }
  botao->setAutoExclusive(false);
  botao->setChecked(false);
  botao->setAutoExclusive(true);
}

void TfrmImportador::radImportarDeClick() {
  if (radImportarDe->ItemIndex() == 1) {
    gbxOpcoes->setEnabled(true);
    rbtArqPosicionado->setEnabled(true);
    rbtArqDelimitado->setEnabled(true);
    labSheet->hide();
    cbxSheet->hide();
    AjustaAltura();
  } else {
    gbxOpcoes->setEnabled(false);
    rbtArqPosicionado->setEnabled(false);
    rbtArqDelimitado->setEnabled(false);
    Seleciona(rbtArqPosicionado, true);
    AjustaDelimitador();
    labSheet->show();
    cbxSheet->show();
    AjustaAltura();
  }
  AjustaDelimitador();
  // After a change of kind neither text option is chosen.
  Seleciona(rbtArqPosicionado, false);
}

void TfrmImportador::AjustaAltura() {
  // The buttons move up or down with the sheet row; the border stays fixed.
  centralWidget()->layout()->activate();
  setFixedSize(470, centralWidget()->layout()->sizeHint().height());
}

void TfrmImportador::rbtArqPosicionadoClick() {
  if (!rbtArqDelimitado->isChecked()) Seleciona(rbtArqPosicionado, true);
  AjustaDelimitador();
}

void TfrmImportador::rbtArqDelimitadoClick() {
  if (!rbtArqPosicionado->isChecked()) Seleciona(rbtArqDelimitado, true);
  AjustaDelimitador();
}

void TfrmImportador::AjustaDelimitador() {
  const bool delimitado = rbtArqDelimitado->isChecked();
  labDelimitador->setEnabled(delimitado);
  ediDelimitador->setEnabled(delimitado);
  if (rbtArqPosicionado->isChecked()) {
    ediDelimitador->clear();
    Cor(ediDelimitador, QPalette::Button);
  }
  if (delimitado) Cor(ediDelimitador, QPalette::Base);
}

// ---- file, sheet and table ------------------------------------------------------------------------

void TfrmImportador::ediOrigemEnter() {
  if (radImportarDe->ItemIndex() == 0) FiltroOrigem = QStringLiteral("Arquivo Excel (*.XLS)|*.XLS");
  else if (radImportarDe->ItemIndex() == 1 && rbtArqPosicionado->isChecked())
    FiltroOrigem = QStringLiteral("Arquivo Txt (*.TXT)|*.TXT");
  else if (radImportarDe->ItemIndex() == 1 && rbtArqDelimitado->isChecked())
    FiltroOrigem = QStringLiteral("Arquivo Csv (*.CSV)|*.CSV");
  else FiltroOrigem.clear();
}

QString TfrmImportador::FiltroDialogo() const {
  // The kind's own files first; a delimited file may also be a .txt, and
  // any other name may be chosen.
  QStringList partes;
  if (!FiltroOrigem.isEmpty()) partes << FiltroOrigem;
  if (FiltroOrigem.contains(QLatin1String("*.CSV"))) partes << QStringLiteral("Arquivo Txt (*.TXT)|*.TXT");
  partes << QStringLiteral("Todos os arquivos (*.*)|*");
  return partes.join(QLatin1Char('|'));
}

void TfrmImportador::ediOrigemBotaoClick() {
  ediOrigemEnter();
  QString arquivo = NomeArquivo;
  const QString pasta = arquivo.isEmpty() ? QString() : QFileInfo(arquivo).absolutePath();
  if (ui::Ui().OpenFileName(QStringLiteral("Arquivo Origem"), FiltroDialogo(), pasta, arquivo)) ediOrigem->setText(arquivo);
}

void TfrmImportador::ConfereOrigemDigitada() {
  // An emptied field names no file: nothing to tell until a load.
  if (TrocaTexto(QStringLiteral("\""), ediOrigem->text(), QString()).trimmed().isEmpty()) {
    NomeArquivo.clear();
    return;
  }
  ediOrigemChange();
}

void TfrmImportador::ediOrigemChange() {
  // A name pasted from the file manager may come in double quotes.
  const QString nome = TrocaTexto(QStringLiteral("\""), ediOrigem->text(), QString());
  if (nome.isEmpty() || !QFileInfo(nome).isFile()) throw Exception(QStringLiteral("Arquivo não Existe."));
  NomeArquivo = nome;
  CarregaAbas(NomeArquivo);
}

void TfrmImportador::CarregaAbas(const QString& arquivo) {
  if (radImportarDe->ItemIndex() != 0) return;
  struct Fim {
    ~Fim() { ui::ProcessMessages(); }
  } fim;
  ui::Ampulheta ampulheta;
  cbxSheet->clear();
  if (AbasDaPlanilha) cbxSheet->addItems(LendoPlanilha([&] { return AbasDaPlanilha(arquivo); }));
  const QString aba = ValorConfiguracao(QStringLiteral("AbasdaPlanilhaa"));
  if (!aba.isEmpty()) cbxSheet->setCurrentIndex(aba.toInt());
}

void TfrmImportador::MontaCamposPlanilha() {
  auto* dialogo = qobject_cast<TfrmImpPlanilha*>(DialogoImportacao.data());
  if (!dialogo) return;
  struct Fim {
    ~Fim() { ui::ProcessMessages(); }
  } fim;
  if (!QFileInfo(NomeArquivo).isFile()) throw Exception(QStringLiteral("Arquivo não existe."));
  const std::vector<xls::TSheetColumn> colunas =
      LendoPlanilha([&] { return xls::ReadSheetColumns(NomeArquivo, cbxSheet->currentIndex()); });
  for (const xls::TSheetColumn& coluna : colunas) {
    db::FieldType tipo = db::FieldType::String;
    switch (coluna.Type) {
      case xls::TSheetColumnType::Integer: tipo = db::FieldType::Integer; break;
      case xls::TSheetColumnType::Float: tipo = db::FieldType::Float; break;
      case xls::TSheetColumnType::DateTime: tipo = db::FieldType::DateTime; break;
      case xls::TSheetColumnType::Text: tipo = db::FieldType::String; break;
    }
    dialogo->CriaCampoPlanilha(coluna.Name, tipo, coluna.Col);
  }
}

void TfrmImportador::cbxSheetEnter() {
  if (cbxSheet->count() == 0) CarregaAbas(NomeArquivo);
}

void TfrmImportador::cbxTabelaEnter() {
  // The list comes from the connected database; without a connection the
  // field keeps its list and the action that needs the table says why.
  if (!DmTSIExiste() || !DmTSI().dba.Connected()) return;
  try {
    Conectar();
    falhaListaDita_ = false;
  } catch (...) {
    // Said once: entering the field again after the message fails silently
    // (to the debug log) until the list can be read.
    if (falhaListaDita_) {
      RegistraIgnorado("TfrmImportador::cbxTabelaEnter", "the failure was already shown", MensagemDaAtual());
      return;
    }
    falhaListaDita_ = true;
    throw;
  }
}

void TfrmImportador::Conectar() {
  const QString texto = cbxTabela->currentText();
  db::Catalogue& catalogo = DmTSI().dba.Catalog();
  catalogo.Invalidate();
  QStringList tabelas = catalogo.Tables();
  // The program's own bookkeeping tables are no destination.
  tabelas.removeIf([](const QString& t) { return mapeamento::TabelaDoPrograma(t); });
  const QSignalBlocker bloqueio(cbxTabela);
  cbxTabela->clear();
  cbxTabela->addItems(tabelas);
  // The text typed before stays.
  cbxTabela->setCurrentIndex(-1);
  cbxTabela->setEditText(texto);
}

bool TfrmImportador::eventFilter(QObject* objeto, QEvent* evento) {
  // Entering a field is a person's move (Tab, a click, a shortcut): focus
  // that comes back when a window or a message box closes, or a pop-up
  // ends, is no entry, so a failed entry cannot repeat itself forever.
  if (evento->type() == QEvent::FocusIn &&
      !QList<Qt::FocusReason>{Qt::ActiveWindowFocusReason, Qt::PopupFocusReason, Qt::MenuBarFocusReason}.contains(
          static_cast<QFocusEvent*>(evento)->reason())) {
    if (objeto == ediOrigem) Protegido([&] { ediOrigemEnter(); });
    else if (objeto == cbxSheet) Protegido([&] { cbxSheetEnter(); });
    else if (objeto == cbxTabela) Protegido([&] { cbxTabelaEnter(); });
  }
  return QMainWindow::eventFilter(objeto, evento);
}

// ---- loading ------------------------------------------------------------------------------------------

void TfrmImportador::btnCarregarClick() {
  struct Fim {
    bool& automatica;
    ~Fim() { automatica = false; }  // the automatic mode lasts one load
  } fim{ImportacaoAutomatica};

  const int tipo = radImportarDe->ItemIndex();
  if (ediOrigem->text().contains(QLatin1Char('$')))
    throw Exception(QStringLiteral("Nome do arquivo de origem não pode conter o caracter $."));
  if (tipo < 0) throw Exception(QStringLiteral("Informe de que tipo é o arquivo de origem."));
  if (tipo == 1 && rbtArqDelimitado->isChecked() && ediDelimitador->text().trimmed().isEmpty())
    throw Exception(QStringLiteral("Informe o delimitador do arquivo."));
  if (tipo == 1 && !rbtArqDelimitado->isChecked() && !rbtArqPosicionado->isChecked())
    throw Exception(QStringLiteral("Escolha uma da opções: Arquivo Delimitado ou Arquivo Posicionado."));
  if (ediOrigem->text().trimmed().isEmpty()) throw Exception(QStringLiteral("Informe o arquivo de origem."));
  // A name typed and not yet committed is checked now.
  if (TrocaTexto(QStringLiteral("\""), ediOrigem->text(), QString()) != NomeArquivo) {
    ediOrigem->setModified(false);
    ediOrigemChange();
  }
  if (tipo == 0 && cbxSheet->currentIndex() < 0)
    throw Exception(QStringLiteral("Escolha uma Aba da Planilha para ser importada."));
  if (cbxTabela->currentText().trimmed().isEmpty()) throw Exception(QStringLiteral("Selecione a Tabela de destino."));
  // Only a table of the database, and none of the program's own, may be
  // the destination, whether chosen in the list or typed.
  const QString tabela = mapeamento::ConfereTabelaDestino(cbxTabela->currentText());

  Reabilita reabilita(centralWidget());
  struct Sai {
    TfrmImportador* f;
    ~Sai() {
      // Leaving waited for the import of this load to stop.
      if (f->saindo_) QTimer::singleShot(0, f, [f = f] { f->close(); });
    }
  } sai{this};
  if (tipo == 0) {
    if (CarregaPlanilha) CarregaPlanilha(*this);
    if (ImportacaoConcluida) {
      if (DialogoImportacao) DialogoImportacao->close();
      raise();
      activateWindow();
      ImportacaoAutomatica = false;
      ImportacaoConcluida = false;
    }
  } else if (rbtArqPosicionado->isChecked()) {
    TfrmImpArqPosic dialogo(this);
    dialogo.ArquivoOrigem = NomeArquivo;
    dialogo.TabelaDestino = tabela;
    DialogoImportacao = &dialogo;
    app::ExecutaModal(dialogo);
  } else {
    TfrmImpArqDelim dialogo(this);
    dialogo.ArquivoOrigem = NomeArquivo;
    dialogo.TabelaDestino = tabela;
    dialogo.Delimitador = ediDelimitador->text();
    DialogoImportacao = &dialogo;
    app::ExecutaModal(dialogo);
  }
}

void TfrmImportador::btnImportarClick() {
  ImportacaoAutomatica = true;
  ImportacaoConcluida = false;
  btnCarregarClick();
}

void TfrmImportador::btnSairClick() { close(); }

// ---- closing ------------------------------------------------------------------------------------------

bool TfrmImportador::ImportandoAgora() const {
  const auto* dialogo = dynamic_cast<const mapeamento::Interrompivel*>(DialogoImportacao.data());
  return dialogo && dialogo->Importando();
}

bool TfrmImportador::FormCloseQuery() {
  if (QCoreApplication::closingDown() || semLogin_) return true;
  if (saindo_) return !ImportandoAgora();  // already answered: closes once the import stopped
  ui::ProcessMessages();
  if (ui::MessageDlg(QStringLiteral("Deseja sair do sistema ?"), ui::MsgDlgType::Confirmation, ui::mbYesNo) !=
      ui::mrYes)
    return false;
  if (!ImportandoAgora()) return true;
  // An import is running: it stops first (its open batch rolled back, its
  // log line written); the window closes when its load has ended.
  auto* dialogo = dynamic_cast<mapeamento::Interrompivel*>(DialogoImportacao.data());
  if (!dialogo->PerguntaInterromper()) return false;
  dialogo->FechaAoTerminar();
  saindo_ = true;
  return false;
}

void TfrmImportador::closeEvent(QCloseEvent* e) {
  bool pode = true;
  try {
    pode = FormCloseQuery();
  } catch (const std::exception& ex) {
    ui::ShowException(ex);
  }
  // The business library's main window goes with the program; a screen of
  // it that refuses to close keeps both open.
  if (pode && Principal && Principal->isVisible() && !Principal->close()) pode = false;
  if (pode) e->accept();
  else e->ignore();
}

void TfrmImportador::FormDestroy() {
  if (destruido_) return;
  destruido_ = true;
  if (ChaveConfiguracao.isEmpty() || !DmTSIExiste()) return;
  const bool planilha = radImportarDe->ItemIndex() == 0;
  SetValorConfiguracao(QStringLiteral("TipoArqPlanilha"), BoolToSN(planilha));
  SetValorConfiguracao(QStringLiteral("TipoArquivTexto"), BoolToSN(radImportarDe->ItemIndex() == 1));
  SetValorConfiguracao(QStringLiteral("ArquivodeOrigem"), ediOrigem->text());
  SetValorConfiguracao(QStringLiteral("TabeladeDestino"), cbxTabela->currentText());
  if (planilha) {
    SetValorConfiguracao(QStringLiteral("AbasdaPlanilhaa"), QString::number(cbxSheet->currentIndex()));
  } else {
    SetValorConfiguracao(QStringLiteral("OpcArqPosiciona"), BoolToSN(rbtArqPosicionado->isChecked()));
    SetValorConfiguracao(QStringLiteral("OpcArqDelimitad"), BoolToSN(rbtArqDelimitado->isChecked()));
    if (rbtArqDelimitado->isChecked())
      SetValorConfiguracao(QStringLiteral("TextoDelimitado"), ediDelimitador->text());
  }
  DmTSI().SalvarConfiguracao(0, ChaveConfiguracao, Configuracao);
  Configuracao.clear();
}

void TfrmImportador::MontaMenuLancamentos() {
  QMenu* menu = btnLancamentos->menu();
  menu->clear();
  if (!DmTSIExiste()) return;
  TDmTSI& dm = DmTSI();
  QAction* principal = menu->addAction(QStringLiteral("&Janela Principal..."), this,
                                       [this] { Protegido([&] { AbreJanelaPrincipal(); }); });
  principal->setObjectName(QStringLiteral("actJanelaPrincipal"));
  QAction* iniciais = menu->addAction(QStringLiteral("Carregar &dados iniciais..."), this,
                                      [this] { Protegido([&] { CarregaDadosIniciais(); }); });
  iniciais->setObjectName(QStringLiteral("actDadosIniciais"));
  if (dadosIniciais::PastaInstalada().isEmpty()) {
    iniciais->setEnabled(false);
    iniciais->setToolTip(QStringLiteral("A pasta dados-iniciais não foi instalada com o programa."));
  }
  menu->setToolTipsVisible(true);
  menu->addSeparator();
  for (const TItemMenu& central : ModeloMenu().Centrais(dm.ModoSafra, dm.CompraSementes)) {
    QMenu* sub = nullptr;
    for (const TItemMenu& entrada : central.Itens) {
      // Only screens this program has, and only those the user may open.
      if (!entrada.Visivel || entrada.Classe.isEmpty() || !ui::ClasseRegistrada(entrada.Classe) ||
          !dm.PodeConsultarForm(entrada.Classe))
        continue;
      if (!sub) sub = menu->addMenu(central.Caption);
      const QString classe = entrada.Classe;
      sub->addAction(entrada.Caption, this, [this, classe] {
        Protegido([&] {
          QWidget* tela = ui::CriaPorNome(classe, this);
          if (!tela) return;
          tela->setWindowFlag(Qt::Window);
          tela->setAttribute(Qt::WA_DeleteOnClose);
          tela->show();
        });
      });
    }
  }
  menu->setEnabled(!menu->isEmpty());
}

void TfrmImportador::OfereceDadosIniciais() {
  if (!DmTSIExiste() || !DmTSI().dba.Connected() || dadosIniciais::PastaInstalada().isEmpty() ||
      !dadosIniciais::SemCadastros(DmTSI()))
    return;
  if (ui::MessageDlg(QStringLiteral("Este banco de dados ainda não tem tipos de operação, tipos de negociação, contas "
                                    "nem os demais cadastros básicos.\nCarregar dados iniciais?\n\n"
                                    "Os arquivos de texto da pasta dados-iniciais serão importados, cada um na sua "
                                    "tabela, como numa importação de arquivo delimitado."),
                     ui::MsgDlgType::Confirmation, ui::mbYesNo) != ui::mrYes)
    return;
  CarregaDadosIniciais();
}

void TfrmImportador::CarregaDadosIniciais() {
  const QString pasta = dadosIniciais::PastaInstalada();
  if (pasta.isEmpty()) throw Exception(QStringLiteral("A pasta dados-iniciais não foi instalada com o programa."));
  Reabilita reabilita(centralWidget());
  dadosIniciais::Carrega(pasta, this);
}

TfrmPrincipal* TfrmImportador::AbreJanelaPrincipal() {
  if (!Principal) {
    // A window of its own (no parent): it has its own entry in the task bar
    // and is freed with the import window.
    Principal = new TfrmPrincipal();
  }
  Principal->showMaximized();
  Principal->raise();
  Principal->activateWindow();
  return Principal;
}
