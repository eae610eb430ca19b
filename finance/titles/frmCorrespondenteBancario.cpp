/*
 * Lets the user correct the bar-code columns of one title's POLICB lines in a grid and writes the
 * corrections in one transaction. Executa builds the window, Carrega binds the title and opens the
 * query, and the modal run ends in the confirm or the cancel handler. In between, the edits stay
 * in the cache of queLinhas: one handler applies and commits it, the other drops it. The sort
 * column is read from the user's settings in the constructor and saved by the destructor, so it
 * outlives the window whichever way it closes.
 */
#include "finance/titles/frmCorrespondenteBancario.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/componentes/TovGrade.h"
#include "base/sqltexto.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Query.h"
#include "platform/db/UpdateSQL.h"
#include "platform/ui/Dialogs.h"

namespace frmCorrespondenteBancario {

QString ChaveOrdem() { return QStringLiteral("TfrmCorrespondenteBancarioP"); }

}  // namespace frmCorrespondenteBancario

// Executa runs the window through this variable, so assigning another function replaces the modal
// loop for every later call.
std::function<int(TfrmCorrespondenteBancario&)> TfrmCorrespondenteBancario::ExecutaModal =
    [](TfrmCorrespondenteBancario& d) { return d.exec(); };

TfrmCorrespondenteBancario::TfrmCorrespondenteBancario(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmCorrespondenteBancario"));
  setWindowTitle(QStringLiteral("Linhas p/Correspondente Bancário"));
  btnOK->setText(QStringLiteral("&Confirmar"));
  auto* raiz = new QVBoxLayout(pnlCentro);
  queLinhas = new db::Query(this, &DmTSI().dba);
  queLinhas->setObjectName(QStringLiteral("queLinhas"));
  queLinhas->SQL = {
      QStringLiteral("SELECT POL.NOSSONUM, POL.DAC, POL.CODPARC, POL.CODAR, POL.CODPACB, POL.VALOR, POL.DHBAIXA, POL.CAMLIV,"
                     " POL.DIGCODBARRA, POL.FATORVENC, POL.LINHADIGITAVEL, POL.CODBARRA, POL.NUFIN, PAR.NOMEPARC, PAR.RAZAOSOCIAL"),
      QStringLiteral("FROM POLICB POL LEFT JOIN TGFPAR PAR ON PAR.CODPARC = POL.CODPARC"),
      QStringLiteral("WHERE POL.NUFIN = :NUFIN"),
      QStringLiteral("ORDER BY NOSSONUM")};
  updLinhas = new db::UpdateSQL(this);
  // The row is found by NUFIN and NOSSONUM, which Carrega makes read-only. The SET list holds the
  // same eight columns Carrega marks editable; one made editable there must be added here too, or
  // its change is never written.
  updLinhas->ModifySQL = {QStringLiteral(
      "UPDATE POLICB SET DAC = :DAC, CODAR = :CODAR, CODPACB = :CODPACB, CAMLIV = :CAMLIV, DIGCODBARRA = :DIGCODBARRA,"
      " FATORVENC = :FATORVENC, LINHADIGITAVEL = :LINHADIGITAVEL, CODBARRA = :CODBARRA WHERE NUFIN = :NUFIN AND NOSSONUM = :NOSSONUM")};
  queLinhas->UpdateObject = updLinhas;
  queLinhas->SetCachedUpdates(true);
  queLinhas->BeforeEdit = [this](db::DataSet&) { queLinhasBeforeEdit(); };
  griLinhas = new TTovGrade(pnlCentro);
  griLinhas->setObjectName(QStringLiteral("griLinhas"));
  raiz->addWidget(griLinhas);
  LigaOrdenacaoPorTitulo(*griLinhas, *queLinhas, true);
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  // Cuts the connections the button already has to this window, so that a click runs only the
  // handler connected next, which drops the cache before closing.
  disconnect(btnCancela, nullptr, this, nullptr);
  connect(btnCancela, &QPushButton::clicked, this, [this] { Protegido([this] { btnCancelaClick(); }); });
  FormCreate();
  // The user's sort column, when it names a column of the lines.
  TDmTSI& dm = DmTSI();
  QStringList linhas;
  dm.CarregarConfiguracao(dm.CodUsuLogado, frmCorrespondenteBancario::ChaveOrdem(), linhas);
  // Settings under the object name are only read, when ChaveOrdem has none; saving goes to
  // ChaveOrdem alone.
  if (linhas.isEmpty()) dm.CarregarConfiguracao(dm.CodUsuLogado, objectName(), linhas);
  for (const QString& l : linhas)
    if (l.startsWith(QLatin1String("Ordem="))) ordemLida_ = l.mid(6).trimmed();
  // The saved name goes into the text of the ORDER BY, so only these names are accepted; another
  // one leaves the order on NOSSONUM.
  static const QStringList campos = {"NOSSONUM", "DAC", "CODPARC", "CODAR", "CODPACB", "VALOR", "DHBAIXA", "CAMLIV",
                                     "DIGCODBARRA", "FATORVENC", "LINHADIGITAVEL", "CODBARRA", "NUFIN", "NOMEPARC", "RAZAOSOCIAL"};
  if (campos.contains(ordemLida_.toUpper())) {
    SetaOrderBy(queLinhas->SQL, ordemLida_.toUpper());
    queLinhas->setProperty("dvOrdemTitulo", ordemLida_.toUpper());
  }
  resize(900, 360);
}

TfrmCorrespondenteBancario::~TfrmCorrespondenteBancario() {
  // Only the first word is kept: "VALOR DESC" is saved as "VALOR", without its direction.
  const QString ordem = queLinhas->property("dvOrdemTitulo").toString().section(QLatin1Char(' '), 0, 0);
  if (ordem.isEmpty() || ordem == ordemLida_) return;
  // An exception leaving a destructor would end the program, so a failed save is dropped and the
  // old setting stays.
  try {
    TDmTSI& dm = DmTSI();
    dm.SalvarConfiguracao(dm.CodUsuLogado, frmCorrespondenteBancario::ChaveOrdem(), {QStringLiteral("Ordem=") + ordem});
  } catch (...) {
  }
}

bool TfrmCorrespondenteBancario::TabelaExiste() { return DmTSI().dba.Catalog().TableExists(QStringLiteral("POLICB")); }

void TfrmCorrespondenteBancario::Carrega(qint64 nuFin) {
  queLinhas->Close();
  queLinhas->ParamByName(QStringLiteral("NUFIN")).SetValue(nuFin);
  queLinhas->Open();
  const struct {
    const char* campo;
    const char* rotulo;
    bool editavel;
  } colunas[] = {{"NOSSONUM", "Nosso Número", false}, {"DAC", "DAC", true}, {"CODPARC", "Cód.Parceiro", false},
                 {"CODAR", "CODAR", true}, {"CODPACB", "CODPACB", true}, {"VALOR", "Valor", false},
                 {"DHBAIXA", "Dt. Baixa", false}, {"CAMLIV", "Campo Livre", true}, {"DIGCODBARRA", "Dig.Cód.Barra", true},
                 {"FATORVENC", "Fator Venc", true}, {"LINHADIGITAVEL", "Linha Digitável", true},
                 {"CODBARRA", "Cód. Barra", true}, {"NUFIN", "NUFIN", false}, {"NOMEPARC", "Nome Parceiro", false},
                 {"RAZAOSOCIAL", "Razão Social", false}};
  for (const auto& c : colunas)
    if (db::Field* f = queLinhas->FindField(QLatin1String(c.campo))) {
      f->DisplayLabel = QString::fromUtf8(c.rotulo);
      f->ReadOnly = !c.editavel;
      if (qstrcmp(c.campo, "NUFIN") == 0) f->Visible = false;
      if (qstrcmp(c.campo, "VALOR") == 0) f->DisplayFormat = QStringLiteral("#,##0.00");
    }
  griLinhas->SetDataSet(queLinhas);
  griLinhas->FundoSomenteLeitura();
}

// Runs as a row is about to enter editing; the exception stops it there, so a line with DHBAIXA
// filled puts no change in the cache.
void TfrmCorrespondenteBancario::queLinhasBeforeEdit() {
  if (!queLinhas->FieldByName(QStringLiteral("DHBAIXA")).IsNull())
    throw Exception(QStringLiteral("Parcela baixada não pode ser alterada."));
}

void TfrmCorrespondenteBancario::btnOKClick() {
  // Moves the row still being typed into the cache; without it UpdatesPending would not count that
  // row.
  if (queLinhas->Active() && queLinhas->State() != db::DataSetState::Browse) queLinhas->Post();
  if (queLinhas->UpdatesPending()) {
    // If a statement fails, the exception leaves before Commit, CommitUpdates and done: the window
    // stays open. The cache is cleared only after the database has committed.
    db::Transaction tr(queLinhas->Database());
    queLinhas->ApplyUpdates();
    tr.Commit();
    queLinhas->CommitUpdates();
  }
  done(ui::mrOk);
}

void TfrmCorrespondenteBancario::btnCancelaClick() {
  if (queLinhas->Active()) {
    // The open edit is dropped first, then the rows already posted to the cache.
    if (queLinhas->State() != db::DataSetState::Browse) queLinhas->Cancel();
    queLinhas->CancelUpdates();
  }
  done(ui::mrCancel);
}

int TfrmCorrespondenteBancario::Executa(qint64 nuFin) {
  TfrmCorrespondenteBancario d;
  d.Carrega(nuFin);
  return ExecutaModal(d);
}
