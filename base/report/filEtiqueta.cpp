/*
 * Builds a label dialog in two phases: Monta creates the widgets and the model query, then
 * FormCreate fills them with models, printers and the user's stored choices. The model field holds
 * a code, and each change of its text looks the name up in quelModelos. For output, btnOKClick
 * checks the code, lets PreparaDados fill TabDados and hands over to the hidden model window,
 * which reads that same table through its Campos pointer.
 */
#include "base/report/filEtiqueta.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/componentes/PesqEdit.h"
#include "base/report/fTovrEtiqueta.h"
#include "base/servicos/IDmImpressora.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"

// A virtual call made in a constructor stops at this class's own FormCreate. A derived dialog
// therefore uses the three-argument constructor and calls FormCreate from its own body, once its
// members exist.
TfilEtiqueta::TfilEtiqueta(const QString& tipo, QWidget* parent) : TfilEtiqueta(tipo, parent, false) { FormCreate(); }

TfilEtiqueta::TfilEtiqueta(const QString& tipo, QWidget* parent, bool) : TfTovOkCan(parent) {
  // Cut before anything uses it, since the key selects both models and settings: "ETIQPRODUTOS"
  // becomes "ETIQPRODUT", so keys that differ only after the tenth character share both.
  TipoEtiqueta = tipo.left(10);
  Monta();
}

void TfilEtiqueta::Monta() {
  setObjectName(QStringLiteral("filEtiqueta"));
  setWindowTitle(QStringLiteral("Etiquetas"));
  resize(460, 260);
  TDmTSI& dm = DmTSI();

  TabDados = new db::MemoryTable(this);
  TabDados->setObjectName(QStringLiteral("TabDados"));

  quelModelos = new db::Query(this, &dm.dba);
  quelModelos->setObjectName(QStringLiteral("quelModelos"));
  // MostraNomeModelo looks names up under the alias LOONOME, so it must stay. TIPO is bound in
  // FormCreate, and the query stays closed until then.
  quelModelos->SQL << QStringLiteral("SELECT  NOME AS LOONOME,  CODREL") << QStringLiteral("FROM TSIIMP")
                   << QStringLiteral("WHERE CODEMP = 1") << QStringLiteral("AND TIPO = :TIPO")
                   << QStringLiteral("ORDER BY 1");

  auto* l = new QVBoxLayout(pnlCentro);
  pagPropriedades = new QTabWidget(pnlCentro);
  pagPropriedades->setObjectName(QStringLiteral("pagPropriedades"));
  l->addWidget(pagPropriedades);
  tabPropriedades = new QWidget;
  tabPropriedades->setObjectName(QStringLiteral("tabPropriedades"));
  auto* form = new QFormLayout(tabPropriedades);
  spiQtd = new QSpinBox(tabPropriedades);
  spiQtd->setObjectName(QStringLiteral("spiQtd"));
  spiQtd->setRange(-2147483647, 2147483647);
  spiQtd->setValue(1);
  form->addRow(QStringLiteral("Quantidade:"), spiQtd);
  cbImpressora = new QComboBox(tabPropriedades);
  cbImpressora->setObjectName(QStringLiteral("cbImpressora"));
  // An editable combo takes text through setCurrentText even when no item matches, so a stored or
  // default printer missing from the list is still shown.
  cbImpressora->setEditable(true);
  form->addRow(QStringLiteral("Impressora:"), cbImpressora);
  auto* linhaModelo = new QHBoxLayout;
  pesModelo = new TPesqEdit(tabPropriedades);
  pesModelo->setObjectName(QStringLiteral("pesModelo"));
  pesModelo->LookupField = QStringLiteral("CODREL");
  pesModelo->setMaximumWidth(80);
  labModelo = new QLabel(tabPropriedades);
  labModelo->setObjectName(QStringLiteral("labModelo"));
  btnEditarModelo = new QToolButton(tabPropriedades);
  btnEditarModelo->setObjectName(QStringLiteral("btnEditarModelo"));
  btnEditarModelo->setToolTip(QStringLiteral("Editar Modelo"));
  btnEditarModelo->setText(QStringLiteral("..."));
  linhaModelo->addWidget(pesModelo);
  linhaModelo->addWidget(labModelo, 1);
  linhaModelo->addWidget(btnEditarModelo);
  form->addRow(QStringLiteral("Modelo da Etiqueta:"), linhaModelo);
  pagPropriedades->addTab(tabPropriedades, QStringLiteral("Propriedades"));

  btnImprimir = btnOK;
  btnImprimir->setText(QStringLiteral("&Imprimir"));
  btnVisualizar = new QPushButton(QStringLiteral("&Visualizar"), pnlBotoes);
  btnVisualizar->setObjectName(QStringLiteral("btnVisualizar"));
  if (auto* barra = pnlBotoes->layout()) {
    if (auto* caixa = qobject_cast<QBoxLayout*>(barra))
      caixa->insertWidget(caixa->indexOf(btnOK), btnVisualizar);
    else
      barra->addWidget(btnVisualizar);
  }
  btnCancela->setText(QStringLiteral("&Sair"));
  btnHelp->hide();
  // Drops the connections from OK to this dialog, so a click runs only the print handler connected
  // next. It has to come before that connect, or it would remove it too.
  disconnect(btnOK, nullptr, this, nullptr);
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(false); }); });
  connect(btnVisualizar, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(true); }); });
  connect(btnEditarModelo, &QToolButton::clicked, this, [this] { Protegido([this] { btnEditarModeloClick(); }); });
  // The signal also fires for setText, so the name follows codes set by the program as well as
  // typed ones.
  connect(pesModelo, &QLineEdit::textChanged, this, [this] { MostraNomeModelo(); });
}

TfilEtiqueta::~TfilEtiqueta() {
  // Here AdicionaConfiguracao resolves to this class's empty version, because the derived part is
  // already gone. A subclass that adds lines must call GravaConfiguracao earlier; the flag then
  // stops this call from storing the shorter set.
  if (!configuracaoGravada_) Ignora("TfilEtiqueta", "as escolhas do usuário são só uma comodidade", [this] { GravaConfiguracao(); });
}

void TfilEtiqueta::FormCreate() {
  TfTovOkCan::FormCreate();
  TDmTSI& dm = DmTSI();
  pagPropriedades->setCurrentWidget(tabPropriedades);
  // The model window, hidden, with the type.
  frmModelos = new TfTovrEtiqueta(this);
  frmModelos->hide();
  frmModelos->Inicializa(TipoEtiqueta);
  // Models of the type, printers.
  quelModelos->Close();
  quelModelos->ParamByName(QStringLiteral("TIPO")).SetAsString(TipoEtiqueta);
  quelModelos->Open();
  pesModelo->SetListTableDLG(quelModelos);
  for (const auto& i : dmImpressora().Impressoras())
    if (i.Nome != QStringLiteral("FILE")) cbImpressora->addItem(i.Nome);
  // The user's settings.
  Configuracao.clear();
  dm.CarregarConfiguracao(dm.CodUsuLogado, TipoEtiqueta, Configuracao);
  if (!Configuracao.isEmpty()) {
    // Gives the text after the first line that starts with the key and "=", so "spiQtd=3" yields
    // "3" and an absent key yields an empty string.
    auto valor = [this](const char* chave) {
      const QString prefixo = QLatin1String(chave) + QLatin1Char('=');
      for (const QString& l : Configuracao)
        if (l.startsWith(prefixo, Qt::CaseInsensitive)) return l.mid(prefixo.size());
      return QString();
    };
    // A missing or non-numeric quantity falls back to 1.
    spiQtd->setValue(static_cast<int>(os::StrToIntDef(valor("spiQtd"), 1)));
    cbImpressora->setCurrentText(valor("cbImpressora"));
    pesModelo->setText(valor("pesModelo"));
  }
  MostraNomeModelo();
}

// Runs at each show, not just the first, so FormShow must bear repetition: it fills the printer
// only when the field is blank.
void TfilEtiqueta::showEvent(QShowEvent* e) {
  TfTovOkCan::showEvent(e);
  FormShow();
}

void TfilEtiqueta::FormShow() {
  frmModelos->Campos = TabDados;
  if (cbImpressora->currentText().trimmed().isEmpty()) cbImpressora->setCurrentText(QPrinterInfo::defaultPrinterName());
}

// Callers treat 0 as "no model": " 12 " gives 12, while blank text or "12a" gives 0.
int TfilEtiqueta::CodigoModelo() const { return static_cast<int>(os::StrToIntDef(pesModelo->text().trimmed(), 0)); }

void TfilEtiqueta::MostraNomeModelo() {
  const int codigo = CodigoModelo();
  QString nome;
  if (codigo != 0 && quelModelos->Active()) {
    const QVariant v = quelModelos->Lookup(QStringLiteral("CODREL"), {codigo}, QStringLiteral("LOONOME"));
    if (v.isValid()) nome = v.toString();
  }
  labModelo->setText(nome);
}

void TfilEtiqueta::btnEditarModeloClick() {
  const int escolhido = frmModelos->EscolheModelo(CodigoModelo(), cbImpressora->currentText(), TipoEtiqueta);
  // Reopening brings in what the model window changed, with the TIPO bound in FormCreate. The
  // chosen code is kept only if the fresh list still has it; otherwise the field is cleared.
  quelModelos->Close();
  quelModelos->Open();
  if (escolhido != 0 && quelModelos->Locate(QStringLiteral("CODREL"), {escolhido}))
    pesModelo->setText(QString::number(escolhido));
  else
    pesModelo->clear();
}

void TfilEtiqueta::btnOKClick(bool visualizar) {
  TDmTSI& dm = DmTSI();
  // The access right is checked for printing only; a preview passes without it.
  if (!visualizar && !dm.PodeExportarImprimir) throw Exception(QStringLiteral("Impressão proibida pelo controle de acesso."));
  const int codigo = CodigoModelo();
  if (codigo == 0) throw Exception(QStringLiteral("Informe um modelo válido!"));
  // Set again because this handler can run without FormShow having run. PreparaDados must come
  // before ImprimeModelo, which prints nothing over empty label data.
  frmModelos->Campos = TabDados;
  PreparaDados();
  frmModelos->ImprimeModelo(visualizar, codigo, cbImpressora->currentText());
}

void TfilEtiqueta::GravaConfiguracao() {
  // Set before the work, so a save that fails or is skipped is not tried again by the destructor.
  configuracaoGravada_ = true;
  if (!DmTSIExiste()) return;
  TDmTSI& dm = DmTSI();
  // The keys must match those FormCreate reads back.
  QStringList linhas{QStringLiteral("spiQtd=%1").arg(spiQtd->value()),
                     QStringLiteral("cbImpressora=") + cbImpressora->currentText(),
                     QStringLiteral("pesModelo=") + pesModelo->text()};
  AdicionaConfiguracao(linhas);
  dm.SalvarConfiguracao(dm.CodUsuLogado, TipoEtiqueta, linhas);
}
