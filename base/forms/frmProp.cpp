/*
 * Edits one numbering row through two radio buttons and a data-bound edit. Prepara() opens the
 * row, the field link then reports its value to MostraTipo(), and that sets the buttons and lets
 * AjustaTela() show or hide the number. A click goes the other way: it writes the letter to the
 * field and redraws from it, so the field, not the buttons, holds the state. Nothing is posted
 * before OK, and reject() cancels a pending edit.
 */
#include "base/forms/frmProp.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "base/componentes/TovEdit.h"
#include "platform/Erros.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

namespace {

TfrmProp* g_frmProp = nullptr;

constexpr int kAlturaComNumero = 168;
constexpr int kAlturaSemNumero = 134;

}  // namespace

TfrmProp::TfrmProp(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmProp"));
  setWindowTitle(QStringLiteral("Propriedades"));
  HelpContext = 855;
  g_frmProp = this;

  queNum = new db::Query(this);
  queNum->setObjectName(QStringLiteral("queNum"));
  queNum->RequestLive = true;
  // The key columns come along so that the post writes this row only.
  queNum->SQL << QStringLiteral("SELECT AUTOMATICO, ULTCOD, ARQUIVO, CODEMP, SERIE, CODMODDOC FROM TGFNUM")
              << QStringLiteral("WHERE ARQUIVO = :ARQUIVO AND CODEMP = :CODEMP");

  radTpNum = new QGroupBox(QStringLiteral(" Numeração "), pnlCentro);
  radTpNum->setObjectName(QStringLiteral("radTpNum"));
  rbtAutomatica = new QRadioButton(QStringLiteral("Automática"), radTpNum);
  rbtAutomatica->setObjectName(QStringLiteral("rbtAutomatica"));
  rbtManual = new QRadioButton(QStringLiteral("Manual"), radTpNum);
  rbtManual->setObjectName(QStringLiteral("rbtManual"));
  auto* opcoes = new QHBoxLayout(radTpNum);
  opcoes->addWidget(rbtAutomatica);
  opcoes->addWidget(rbtManual);

  labNumIni = new QLabel(QStringLiteral("Número Inicial:"), pnlCentro);
  labNumIni->setObjectName(QStringLiteral("labNumIni"));
  eddNumIni = new TTovDBEdit(pnlCentro);
  eddNumIni->setObjectName(QStringLiteral("eddNumIni"));
  eddNumIni->SetDataSet(queNum);
  eddNumIni->SetDataField(QStringLiteral("ULTCOD"));
  labNumIni->setBuddy(eddNumIni);

  auto* centro = new QVBoxLayout(pnlCentro);
  centro->setContentsMargins(4, 2, 4, 2);
  centro->addWidget(radTpNum);
  auto* numero = new QHBoxLayout();
  numero->addWidget(labNumIni);
  numero->addWidget(eddNumIni, 1);
  centro->addLayout(numero);
  centro->addStretch(1);

  // The radio group is bound to AUTOMATICO.
  dsoNum_ = new TLigacaoCampo(this);
  dsoNum_->SetDataSet(queNum);
  dsoNum_->SetDataField(QStringLiteral("AUTOMATICO"));
  dsoNum_->OnDataChange = [this] { MostraTipo(); };
  // clicked comes from the user's action and not from setChecked(), so MostraTipo() can set the
  // buttons without writing back to the field.
  connect(rbtAutomatica, &QRadioButton::clicked, this, [this] { radTpNumClick(true); });
  connect(rbtManual, &QRadioButton::clicked, this, [this] { radTpNumClick(false); });
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });

  resize(312, kAlturaComNumero);
  FormCreate();
}

TfrmProp::~TfrmProp() {
  // The controls go with the dialog: the link stops showing the row first.
  dsoNum_->OnDataChange = nullptr;
  dsoNum_->SetDataSet(nullptr);
  // Cleared only while it still points here: a dialog created later has taken the pointer over and
  // must keep it.
  if (g_frmProp == this) g_frmProp = nullptr;
}

TfrmProp* TfrmProp::Instancia() { return g_frmProp; }

int TfrmProp::Executa(const QString& tabela, int codEmp, bool mostraEmpresa, QWidget* parent) {
  // The unique_ptr frees the dialog on return and also when Prepara() throws.
  auto janela = std::make_unique<TfrmProp>(parent);
  janela->Prepara(tabela, codEmp, mostraEmpresa);
  return janela->exec();
}

void TfrmProp::Prepara(const QString& tabela, int codEmp, bool mostraEmpresa) {
  queNum->Close();
  // The query is closed before its parameters change, so Open() fetches the new row. The table
  // name is matched in capitals: "tgfxyz" looks for "TGFXYZ".
  queNum->ParamByName(QStringLiteral("ARQUIVO")).SetAsString(tabela.toUpper());
  queNum->ParamByName(QStringLiteral("CODEMP")).SetAsInteger(codEmp);
  queNum->Open();
  // The company is appended to the present title, giving "Propriedades Empresa: 1" for company 1;
  // Executa() prepares each new dialog once.
  if (mostraEmpresa) setWindowTitle(windowTitle() + QStringLiteral(" Empresa: ") + QString::number(codEmp));
  AjustaTela();
}

void TfrmProp::MostraTipo() {
  db::Field* f = dsoNum_->Field();
  const QString letra = f ? f->AsString().trimmed() : QString();
  // Both buttons off for a value that is neither letter.
  rbtAutomatica->setAutoExclusive(false);
  rbtManual->setAutoExclusive(false);
  // An exclusive button that is checked ignores setChecked(false), hence the exclusivity is off
  // during these two calls. "S" checks the first, "N" the second, and an empty or missing field
  // leaves both off, which also hides the number.
  rbtAutomatica->setChecked(letra == QLatin1String("S"));
  rbtManual->setChecked(letra == QLatin1String("N"));
  rbtAutomatica->setAutoExclusive(true);
  rbtManual->setAutoExclusive(true);
  AjustaTela();
}

void TfrmProp::radTpNumClick(bool automatica) {
  // When Edit() refuses, the field keeps its letter and MostraTipo() below puts the buttons back,
  // undoing the click.
  if (dsoNum_->Edit()) dsoNum_->Field()->SetAsString(automatica ? QStringLiteral("S") : QStringLiteral("N"));
  MostraTipo();
}

void TfrmProp::AjustaTela() {
  const bool automatica = rbtAutomatica->isChecked();
  labNumIni->setVisible(automatica);
  eddNumIni->setVisible(automatica);
  setFixedHeight(automatica ? kAlturaComNumero : kAlturaSemNumero);
}

void TfrmProp::btnOKClick() {
  // Text still waiting in the edit goes to the field before the state is tested, so that the post
  // includes it. An exception here or in Post() skips accept().
  eddNumIni->Link()->UpdateRecord();
  if (queNum->State() == db::DataSetState::Edit || queNum->State() == db::DataSetState::Insert) queNum->Post();
  accept();
}

void TfrmProp::reject() {
  // Closing without OK writes nothing.
  if (queNum->Active() && queNum->State() != db::DataSetState::Browse) queNum->Cancel();
  TfTovOkCan::reject();
}

void TfrmProp::showEvent(QShowEvent* e) {
  TfTovOkCan::showEvent(e);
  AjustaTela();
}
