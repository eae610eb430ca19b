/*
 * Builds a dialog that browses the price formulas and lets the user choose one by code. Choosing
 * from the list or finishing an edit in pesChave leads to PosicionaFormula, which moves dsetSingle
 * to that code. MostraRegistro then copies the current row into the edits and the read-only texts,
 * and also runs whenever dsetSingle scrolls. The controls and handlers must exist before
 * FormCreate opens the queries, so the constructor calls it last.
 */
#include "pricing/frmCarForm.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/componentes/PesqEdit.h"
#include "platform/Erros.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace frmCarForm {

QPlainTextEdit* CarFormTexto(QWidget* dono, const char* nome) {
  auto* m = new QPlainTextEdit(dono);
  m->setObjectName(QLatin1String(nome));
  m->setReadOnly(true);
  return m;
}

}  // namespace frmCarForm
}  // namespace

TfrmCarForm::TfrmCarForm(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmCarForm"));
  setWindowTitle(QStringLiteral("Fórmula de Preço Sugerido"));
  // Without DmTSI the queries are built on a null connection, and FormCreate tests the connection
  // before it opens them.
  db::Connection* c = DmTSIExiste() ? &DmTSI().dba : nullptr;
  dsetSingle = new db::Query(this, c);
  dsetSingle->setObjectName(QStringLiteral("dsetSingle"));
  dsetSingle->SQL = QStringList{
      QStringLiteral("SELECT CODFORMPREC, DESCRFORM, FORMULA, FORCUSREP, FORCUSCOMICMS, FORCUSSEMICMS,"),
      QStringLiteral("  FORCUSVARIAVEL, FORPRECOTAB, DESCRFORMULA, DESCRCUSREP, DESCRCUSCOMICMS, DESCRCUSSEMICMS,"),
      QStringLiteral("  DESCRCUSVARIAVEL, DESCRPRECOTAB"), QStringLiteral("FROM TGFFOR"),
      QStringLiteral("ORDER BY CODFORMPREC")};
  quePesq = new db::Query(this, c);
  quePesq->setObjectName(QStringLiteral("quePesq"));
  quePesq->SQL = QStringList{QStringLiteral("SELECT DESCRFORM AS LOONOME, CODFORMPREC FROM TGFFOR"),
                             QStringLiteral("ORDER BY DESCRFORM")};

  auto* geral = new QVBoxLayout(pnlCentro);
  auto* cab = new QFormLayout();
  pesChave = new TPesqEdit(pnlCentro);
  pesChave->setObjectName(QStringLiteral("pesChave"));
  pesChave->SetListTableDLG(quePesq);
  pesChave->LookupField = QStringLiteral("CODFORMPREC");
  // Must match the LOONOME alias in the SQL of quePesq, just as LookupField must match its
  // CODFORMPREC column.
  pesChave->DisplayField = QStringLiteral("LOONOME");
  pesChave->OnCloseUp = [this] { Protegido([this] { pesChaveExit(); }); };
  // Qt emits editingFinished on Enter and on loss of focus, so pesChaveExit can run more than once
  // for the same code. It then just locates the same row again.
  connect(pesChave, &QLineEdit::editingFinished, this, [this] { Protegido([this] { pesChaveExit(); }); });
  edtDescricao = new QLineEdit(pnlCentro);
  edtDescricao->setObjectName(QStringLiteral("edtDescricao"));
  edtDescricao->setReadOnly(true);
  edtDescricao->setMaxLength(36);
  cab->addRow(QStringLiteral("Código da Fórmula (*):"), pesChave);
  cab->addRow(QStringLiteral("Descrição (*):"), edtDescricao);
  geral->addLayout(cab);

  auto* abas = new QTabWidget(pnlCentro);
  abas->setObjectName(QStringLiteral("pagFormulas"));
  // The two editors are passed as references to pointers, so each call fills the class's own
  // members while it builds the page, with the formula above its explanation.
  auto aba = [&](const QString& titulo, QPlainTextEdit*& formula, const char* nomeFormula, QPlainTextEdit*& descr,
                 const char* nomeDescr) {
    auto* p = new QWidget(abas);
    auto* l = new QVBoxLayout(p);
    formula = frmCarForm::CarFormTexto(p, nomeFormula);
    descr = frmCarForm::CarFormTexto(p, nomeDescr);
    l->addWidget(formula);
    l->addWidget(descr);
    abas->addTab(p, titulo);
  };
  aba(QStringLiteral("Fórmula"), memFormula, "memFormula", memDescrFormula, "memDescrFormula");
  aba(QStringLiteral("Custo de Reposição"), memCusRep, "memCusRep", memDescrCusRep, "memDescrCusRep");
  aba(QStringLiteral("Custo com ICMS"), memCusComICMS, "memCusComICMS", memDescrCusComICMS, "memDescrCusComICMS");
  aba(QStringLiteral("Custo sem ICMS"), memCusSemICMS, "memCusSemICMS", memDescrCusSemICMS, "memDescrCusSemICMS");
  aba(QStringLiteral("Custo Variável"), memCusVariavel, "memCusVariavel", memDescrCusVariavel, "memDescrCusVariavel");
  aba(QStringLiteral("Preço de Tabela"), memPrecoTab, "memPrecoTab", memDescrPrecoTab, "memDescrPrecoTab");
  geral->addWidget(abas);

  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  // Assigned only after all the editors exist, because MostraRegistro writes to each of them
  // without testing for null.
  dsetSingle->AfterScroll = [this](db::DataSet&) { MostraRegistro(); };
  resize(560, 420);
  // A virtual call in a constructor runs this class's version, so an override in a derived class
  // would not be reached from here.
  FormCreate();
}

void TfrmCarForm::FormCreate() {
  TfTovOkCan::FormCreate();
  // Offline, both queries stay closed and the dialog still opens, with PosicionaFormula doing
  // nothing.
  if (!dsetSingle->Database().Connected()) return;
  dsetSingle->Open();
  quePesq->Open();
}

// A field that is not found, or an empty list, gives empty text, so nothing from an earlier
// formula stays on screen.
void TfrmCarForm::MostraRegistro() {
  auto texto = [this](const char* campo) {
    db::Field* f = dsetSingle->FindField(QLatin1String(campo));
    return f && !dsetSingle->IsEmpty() ? f->AsString() : QString();
  };
  // The code edit is rewritten from the row too. QLineEdit's setText does not emit
  // editingFinished, so this does not lead back into pesChaveExit.
  pesChave->setText(texto("CODFORMPREC"));
  edtDescricao->setText(texto("DESCRFORM"));
  memFormula->setPlainText(texto("FORMULA"));
  memCusRep->setPlainText(texto("FORCUSREP"));
  memCusComICMS->setPlainText(texto("FORCUSCOMICMS"));
  memCusSemICMS->setPlainText(texto("FORCUSSEMICMS"));
  memCusVariavel->setPlainText(texto("FORCUSVARIAVEL"));
  memPrecoTab->setPlainText(texto("FORPRECOTAB"));
  memDescrFormula->setPlainText(texto("DESCRFORMULA"));
  memDescrCusRep->setPlainText(texto("DESCRCUSREP"));
  memDescrCusComICMS->setPlainText(texto("DESCRCUSCOMICMS"));
  memDescrCusSemICMS->setPlainText(texto("DESCRCUSSEMICMS"));
  memDescrCusVariavel->setPlainText(texto("DESCRCUSVARIAVEL"));
  memDescrPrecoTab->setPlainText(texto("DESCRPRECOTAB"));
}

// The text must be a whole number once trimmed: " 12 " looks for 12, while "12a" fails the
// conversion and leaves the list where it is.
void TfrmCarForm::PosicionaFormula(const QString& codigo) {
  const QString c = codigo.trimmed();
  if (c.isEmpty() || !dsetSingle->Active()) return;
  bool ok = false;
  const qint64 n = c.toLongLong(&ok);
  if (!ok) return;
  dsetSingle->Locate(QStringLiteral("CODFORMPREC"), {n});
  // Called directly so that the controls show the current row whatever Locate did, even if the
  // list did not move.
  MostraRegistro();
}

void TfrmCarForm::pesChaveExit() {
  const QString c = pesChave->text().trimmed();
  // Clearing the edit does not move the list, so the texts of the last formula remain visible.
  if (c.isEmpty()) return;
  PosicionaFormula(c);
}

// A blank code skips Valida and still closes the dialog with OK, so the caller must be ready to
// read an empty pesChave.
void TfrmCarForm::btnOKClick() {
  // The code must be a formula of the list.
  if (!pesChave->text().trimmed().isEmpty()) pesChave->Valida();
  accept();
}
