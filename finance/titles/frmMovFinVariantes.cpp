/*
 * Opens financial titles in three cut-down forms of one base window: a note's other expenses, a
 * note's freight, and the single title of a freight bill. Each constructor rewrites the dataset's
 * statement before FormCreate, and a prepare method then binds the key, reopens the dataset and
 * starts a row when none is found. The two note forms run in a modal dialog whose confirm button
 * posts, and small service classes turn the modal result into true or false. The freight bill form
 * holds its accepted title in memory until its owner calls Grava and then AposGravar.
 */
#include "finance/titles/frmMovFinVariantes.h"

#include <QAction>
#include <QDialog>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include "base/TovQuery.h"
#include "base/conversoes.h"
#include "base/servicos/ExibeOutrosNota.h"
#include "platform/Erros.h"
#include "platform/db/Query.h"
#include "platform/num/Decimal.h"
#include "platform/ui/Dialogs.h"
#include "pricing/dmImpostos.h"

namespace frmMovFinVariantes {

// The note's filter part of a variant's statement.
void FiltroNota(TfrmMovFinFilho& j, const char* desdobDupl) {
  // A reference to the dataset's own list, so the assignment at the end changes the statement in
  // place. The cut falls at the first line with WHERE; with no such line linha stays -1, mid then
  // returns the whole list, and the new condition is simply appended.
  QStringList& sql = j.dsetSingle->SQL;
  int linha = -1;
  for (int i = 0; i < sql.size(); ++i)
    if (sql[i].contains(QLatin1String("WHERE"))) {
      linha = i;
      break;
    }
  // The kind goes into the text as a literal, while NUNOTA stays a parameter that Prepara sets
  // before each opening. The join to PAR has to be repeated because the cut removed everything
  // from WHERE on.
  sql = sql.mid(0, linha) + QStringList{QStringLiteral("WHERE NUNOTA = :NUNOTA AND DESDOBDUPL = '%1'").arg(QLatin1String(desdobDupl)),
                                        QStringLiteral("AND FIN.CODPARC = PAR.CODPARC")};
}

// What both variants leave out of the main window.
void Enxuga(TfrmMovFinFilho& j) {
  j.panFiltros->hide();
  // Both options are unchecked as well as hidden, so none stays switched on where the user cannot
  // see it.
  j.popInclusaoContinua->setChecked(false);
  j.popInclusaoContinua->setVisible(false);
  j.popAVista->setChecked(false);
  j.popAVista->setVisible(false);
  j.setContextMenuPolicy(Qt::NoContextMenu);
  // The two sizes add up to 900, the width that Dialogo gives the window.
  j.splInspetor->setSizes({560, 340});
}

// The dialog around a variant, with "C&onfirma" at the bottom.
QDialog* Dialogo(TfrmMovFinFilho& j, const std::function<void()>& confirma) {
  auto* d = new QDialog(nullptr);
  d->setObjectName(QStringLiteral("dlgMovFin"));
  d->setWindowTitle(j.windowTitle());
  auto* l = new QVBoxLayout(d);
  // The dialog becomes the form's parent and so its owner: deleting the dialog deletes the form
  // too.
  j.setParent(d);
  l->addWidget(&j, 1);
  auto* b = new QPushButton(QStringLiteral("C&onfirma"), d);
  b->setObjectName(QStringLiteral("btnConfirma"));
  l->addWidget(b, 0, Qt::AlignRight);
  // The callback is copied into the connection and looks up the form's Dialogo only when clicked,
  // by which time Executa has stored it.
  QObject::connect(b, &QPushButton::clicked, d, [confirma] { Protegido(confirma); });
  d->resize(900, 420);
  return d;
}

void Confirma(TfrmMovFinFilho& j, QDialog* d) {
  // Posting comes first: if Post throws, done is not reached and the dialog stays open on the row
  // being typed.
  if (conv::EmEdicao(*j.dsetSingle)) j.dsetSingle->Post();
  // The dialog is null when the form was prepared without Executa; then confirming just posts.
  if (d) d->done(ui::mrOk);
}

class TOutrosFin : public TExibeOutrosNota {
 public:
  using TExibeOutrosNota::TExibeOutrosNota;
  bool ExibeOutrosNota(int codEmp, qint64 codParcTransp, double valor, qint64 nuNota) override {
    auto* j = new TfrmMovFinOutros();
    const int r = j->Executa(codEmp, codParcTransp, valor, nuNota);
    // Frees the form along with its dialog, so j must not be used after this; the result was
    // copied to r beforehand.
    delete j->Dialogo;
    return r == ui::mrOk;
  }
};

class TFreteFin : public TExibeFreteNota {
 public:
  using TExibeFreteNota::TExibeFreteNota;
  bool ExibeFreteNota(const TFrete& frete) override {
    auto* j = new TfrmMovFinFrete();
    const int r = j->Executa(frete);
    delete j->Dialogo;
    return r == ui::mrOk;
  }
};

}  // namespace frmMovFinVariantes

// ---- other expenses ---------------------------------------------------------------------------

TfrmMovFinOutros::TfrmMovFinOutros(QWidget* parent) : TfrmMovFinFilho(parent, QLatin1Char('E'), false) {
  setObjectName(QStringLiteral("frmMovFinOutros"));
  setWindowTitle(QStringLiteral("Movimentação Financeira - Outros"));
  ChaveInspetor = QStringLiteral("MovFinOut");
  SomenteLeitura = {QStringLiteral("PROVISAO"), QStringLiteral("RECDESP"), QStringLiteral("DESDOBDUPL")};
  // Has to come before FormCreate, like the settings above it, so that the base window is built on
  // the note's statement.
  frmMovFinVariantes::FiltroNota(*this, "K");
  FormCreate();
  SetPodeIncluir(true);
  SetPodeAlterar(true);
  SetPodeExcluir(true);
  SetPodeEspeciais(true);
  frmMovFinVariantes::Enxuga(*this);
}

void TfrmMovFinOutros::Prepara(int codEmp, qint64 codParcTransp, double valor, qint64 nuNota) {
  // Stored before the Append below, since PadroesVariante copies it into the new row's NUNOTA.
  NuNota = nuNota;
  dsetSingle->Close();
  dsetSingle->ParamByName(QStringLiteral("NUNOTA")).SetValue(nuNota);
  dsetSingle->Open();
  // Existing titles are shown as they are: the company, carrier and value arguments serve just the
  // first title of a note without any.
  if (!dsetSingle->IsEmpty()) return;
  dsetSingle->Append();
  Poe("CODEMP", codEmp);
  // A zero carrier means none, and CODPARC is then left as the new row has it.
  if (codParcTransp != 0) Poe("CODPARC", codParcTransp);
  Poe("VLRDESDOB", valor);
}

int TfrmMovFinOutros::Executa(int codEmp, qint64 codParcTransp, double valor, qint64 nuNota) {
  Prepara(codEmp, codParcTransp, valor, nuNota);
  // Dialogo must be assigned before exec, because the button's handler closes the window through
  // it.
  Dialogo = frmMovFinVariantes::Dialogo(*this, [this] { btnConfirmaClick(); });
  return Dialogo->exec();
}

void TfrmMovFinOutros::btnConfirmaClick() { frmMovFinVariantes::Confirma(*this, Dialogo); }

// Limits deletion to titles of this window's own kind, the same "K" that the statement filters on.
bool TfrmMovFinOutros::PodeExcluirDaNota() const { return T("DESDOBDUPL") == QLatin1String("K"); }

void TfrmMovFinOutros::PadroesVariante() {
  // RECDESP, PROVISAO and DESDOBDUPL are read-only in this window, so their values come from here
  // and not from the user.
  Poe("RECDESP", -1);
  Poe("PROVISAO", QStringLiteral("N"));
  Poe("PDD", QStringLiteral("N"));
  Poe("DESDOBDUPL", QStringLiteral("K"));
  Poe("NUNOTA", NuNota);
  Poe("ORIGEM", QStringLiteral("E"));
}

void TfrmMovFinOutros::AntesDaGravacao() {
  // The change checks compare against the values as they stand: this
  // window's edits of the note's own titles are never refused by them.
  if (dsetSingle->State() != db::DataSetState::Edit) return;
  // Espelho is set aside and put back, so refreshing the original values leaves it with the
  // contents it had on entry.
  const QVariantMap espelho = Espelho;
  GuardaValoresOriginais();
  Espelho = espelho;
}

// ---- the freight bill's title ----------------------------------------------------------------

TfrmMovFinFreteMultiplo::TfrmMovFinFreteMultiplo(QWidget* parent) : TfrmMovFinFilho(parent, QLatin1Char('E'), false) {
  setObjectName(QStringLiteral("frmMovFinFreteMultiplo"));
  setWindowTitle(QStringLiteral("Movimentação Financeira - Frete"));
  ChaveInspetor = QStringLiteral("FretMult");
  SomenteLeitura = {QStringLiteral("PROVISAO"), QStringLiteral("DESDOBDUPL")};
  // One title: the statement cut back to its base lines and the number.
  QStringList& sql = dsetSingle->SQL;
  // Unlike FiltroNota, a statement without WHERE is left untouched here. The break is needed
  // because the list being walked has just been replaced.
  for (int i = 0; i < sql.size(); ++i)
    if (sql[i].contains(QLatin1String("WHERE"))) {
      sql = sql.mid(0, i) + QStringList{QStringLiteral("WHERE NUFIN = :NUFIN"), QStringLiteral("AND FIN.CODPARC = PAR.CODPARC")};
      break;
    }
  // The handler already installed is kept and run first, so the settings below have the last word
  // on the fields.
  const db::DataSetEvent definidos = dsetSingle->OnFieldsDefined;
  dsetSingle->OnFieldsDefined = [definidos](db::DataSet& ds) {
    if (definidos) definidos(ds);
    // FindField may return null, so a column missing from the statement is skipped.
    for (const char* c : {"CODUSUBAIXA", "VLRCHEQUE", "LINHADIGITAVEL", "CODIGOBARRA", "CTABCOBAIXA", "VLRBAIXA", "DHBAIXA",
                          "VLRVARCAMBIAL"})
      if (db::Field* f = ds.FindField(QLatin1String(c))) f->Visible = false;
    if (db::Field* f = ds.FindField(QStringLiteral("CODNAT"))) f->Required = true;
    if (db::Field* f = ds.FindField(QStringLiteral("CODPARC"))) f->DisplayLabel = QStringLiteral("Transportadora (*)");
    // The other two windows lock RECDESP; here the default of -1 can be changed by the user.
    if (db::Field* f = ds.FindField(QStringLiteral("RECDESP"))) f->ReadOnly = false;
    // A blank operation type is none.
    if (db::Field* f = ds.FindField(QStringLiteral("CODTIPOPER")))
      f->OnSetText = [](db::Field& c, const QString& t) {
        // Text made of blanks alone clears the field rather than reaching SetAsString.
        if (t.trimmed().isEmpty()) c.Clear();
        else c.SetAsString(t);
      };
  };
  FormCreate();
  SetPodeIncluir(true);
  SetPodeAlterar(true);
  SetPodeEspeciais(true);
  frmMovFinVariantes::Enxuga(*this);
  // The inspector fills the window: one title, no list.
  if (QWidget* lista = splInspetor->widget(0)) lista->hide();
  // The operation types of finance only.
  FiltraTiposOperacao(QStringLiteral("I"));
}

void TfrmMovFinFreteMultiplo::AbreTitulo(qint64 nuFin, int codEmp, qint64 numCF, qint64 codParcTransp) {
  // Drops a title accepted earlier but not yet finished, so that Grava cannot write it in place of
  // the one opened now.
  pendente_ = false;
  dsetSingle->Close();
  dsetSingle->ParamByName(QStringLiteral("NUFIN")).SetValue(nuFin);
  dsetSingle->Open();
  // A number that finds no row is treated like 0: the code falls through to a new title instead of
  // failing.
  if (nuFin != 0 && !dsetSingle->IsEmpty()) {
    dsetSingle->Edit();
    return;
  }
  dsetSingle->Append();
  Poe("NUMNOTA", numCF);
  Poe("CODPARC", codParcTransp);
  Poe("CODEMP", codEmp);
}

// Post leads to the GravaTitulo below, which keeps the row. If nothing is being edited, no post
// takes place and Pendente() answers as before.
void TfrmMovFinFreteMultiplo::Aceita() {
  if (conv::EmEdicao(*dsetSingle)) dsetSingle->Post();
}

void TfrmMovFinFreteMultiplo::GravaTitulo() {
  // Kept for the bill: the row as typed and, for a title that exists, the
  // values it was read with.
  pendente_ = true;
  // Must be read during the post, while the dataset still tells an insert from an edit; Grava runs
  // later, when that state is gone.
  novo_ = dsetSingle->State() == db::DataSetState::Insert;
  espelho_ = Espelho;
}

void TfrmMovFinFreteMultiplo::dsetSingleAfterPost() {
  ForamIncluidos = true;
  Inserindo = false;
  dsetSingle->CommitUpdates();
  // Remembers the title's number for AposGravar, which runs after the row has been written.
  NuFinPostado = I("NUFIN");
}

void TfrmMovFinFreteMultiplo::Grava() {
  // The pending mark is left set here and cleared in AposGravar, so a caller whose transaction
  // fails can call Grava again.
  if (pendente_) EscreveTituloGuardado(novo_, espelho_);
}

void TfrmMovFinFreteMultiplo::AposGravar() {
  // Does nothing unless a title was accepted and has a number. Clearing the mark next makes a
  // second call harmless.
  if (!pendente_ || NuFinPostado == 0) return;
  pendente_ = false;
  const qint64 nuFin = NuFinPostado;
  Db().InOwnTransaction([this, nuFin] { Impostos().CalculaIRFINSSTitulo(nuFin); });
}

void TfrmMovFinFreteMultiplo::PadroesVariante() {
  // Sets neither NUNOTA nor DESDOBDUPL, unlike the two note windows, because this title is not
  // tied to a single note.
  Poe("RECDESP", -1);
  Poe("PROVISAO", QStringLiteral("N"));
  Poe("PDD", QStringLiteral("N"));
  Poe("ORIGEM", QStringLiteral("E"));
  Poe("IRFRETIDO", QStringLiteral("S"));
}

// ---- freight ---------------------------------------------------------------------------------

TfrmMovFinFrete::TfrmMovFinFrete(QWidget* parent) : TfrmMovFinFilho(parent, QLatin1Char('E'), false) {
  setObjectName(QStringLiteral("frmMovFinFrete"));
  setWindowTitle(QStringLiteral("Movimentação Financeira - Frete"));
  ChaveInspetor = QStringLiteral("MovFinFre");
  // Carrier, value, ICMS base and due date are locked because Prepara fills them from the note.
  SomenteLeitura = {QStringLiteral("CODPARC"), QStringLiteral("VLRDESDOB"), QStringLiteral("BASEICMS"), QStringLiteral("DTVENC"),
                    QStringLiteral("PROVISAO"), QStringLiteral("RECDESP"), QStringLiteral("DESDOBDUPL")};
  frmMovFinVariantes::FiltroNota(*this, "F");
  FormCreate();
  SetPodeIncluir(true);
  SetPodeAlterar(true);
  SetPodeEspeciais(true);
  frmMovFinVariantes::Enxuga(*this);
}

void TfrmMovFinFrete::Prepara(const TExibeFreteNota::TFrete& f) {
  NuNota = f.NuNota;
  dsetSingle->Close();
  dsetSingle->ParamByName(QStringLiteral("NUNOTA")).SetValue(f.NuNota);
  dsetSingle->Open();
  const bool novo = dsetSingle->IsEmpty();
  // In contrast to TfrmMovFinOutros, an existing title is put in edit and overwritten with the
  // note's current figures, so confirming always has a row to post.
  if (novo) dsetSingle->Append();
  else dsetSingle->Edit();
  Poe("NUMDUPL", f.NumDupl);
  Poe("CODEMP", f.CodEmp);
  Poe("CODPARC", f.CodParcTransp);
  Poe("VLRDESDOB", f.Valor);
  Poe("BASEICMS", f.BaseIcms);
  // The rate is worked back from the amounts: 120 of ICMS on a base of 1000 gives 0.12, times 100
  // is 12.00. A zero base would divide by zero, so ALIQICMS then keeps its value.
  if (f.BaseIcms != 0)
    Poe("ALIQICMS", (num::Decimal::De(f.ValorIcms) / num::Decimal::De(f.BaseIcms) * num::Decimal::Inteiro(100)).Arredonda(2).Valor());
  Poe("DTVENC", QDateTime(f.DtVenc, QTime(0, 0)));
  Poe("DTENTSAI", QDateTime(f.DtEntSai, QTime(0, 0)));
  // The negotiation date is set on a new title alone; an existing one keeps its own.
  if (novo) Poe("DTNEG", QDateTime(f.DtNeg, QTime(0, 0)));
  Poe("VLRIRF", f.ValorIrf);
  Poe("IRFRETIDO", QStringLiteral("S"));
}

int TfrmMovFinFrete::Executa(const TExibeFreteNota::TFrete& frete) {
  Prepara(frete);
  Dialogo = frmMovFinVariantes::Dialogo(*this, [this] { btnConfirmaClick(); });
  return Dialogo->exec();
}

void TfrmMovFinFrete::btnConfirmaClick() { frmMovFinVariantes::Confirma(*this, Dialogo); }

bool TfrmMovFinFrete::PodeExcluirDaNota() const { return T("DESDOBDUPL") == QLatin1String("F"); }

void TfrmMovFinFrete::PadroesVariante() {
  Poe("RECDESP", -1);
  Poe("PROVISAO", QStringLiteral("N"));
  Poe("PDD", QStringLiteral("N"));
  Poe("DESDOBDUPL", QStringLiteral("F"));
  Poe("NUNOTA", NuNota);
  Poe("ORIGEM", QStringLiteral("E"));
}

void RegistraVariantesMovFin() {
  // What is registered is a factory: each call creates a fresh service object, owned by the
  // application object as it exists at that moment.
  RegistroExibeOutrosNota::Registra([] { return new frmMovFinVariantes::TOutrosFin(QCoreApplication::instance()); });
  RegistroExibeFreteNota::Registra([] { return new frmMovFinVariantes::TFreteFin(QCoreApplication::instance()); });
}
