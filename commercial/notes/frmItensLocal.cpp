/*
 * Lets the user enter one product across many stock positions and turns the filled rows into items
 * of a note. LancaItens stores the note's datasets and settings and then runs the dialog;
 * LocalizaProduto reads the product, and btnAplicarClick fills the grid from the stock query or
 * from the product's own list of control values. Typing in the grid goes through Recalcula, which
 * keeps quantity, unit price and total in step, while PrecoItem supplies the starting price.
 * btnOKClick moves the usable rows into the note's item dataset. The product query must be loaded
 * before the grid is prepared, because captions, editable columns and rounding are read from it.
 * The flags recalculando_ and gerandoLista_ tell the dataset events which changes come from the
 * program.
 */
#include "commercial/notes/frmItensLocal.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <cmath>

#include "base/DmTSI.h"
#include "base/componentes/TovGrade.h"
#include "base/rotinas.h"
#include "commercial/pricing/dmEstComercial.h"
#include "commercial/pricing/paramComerciais.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/db/UpdateSQL.h"
#include "platform/ui/Dialogs.h"

// The size test matters because contains looks for a substring: an empty type would match any
// list, and a type of two letters such as "CE" would match "CEO". Any setting other than 1, 2 or 3
// leaves list mode off.
bool ModoListaItensLocal(int usaLisCtrlG, const QString& tipMov) {
  const QString t = tipMov.trimmed();
  if (t.size() != 1) return false;
  switch (usaLisCtrlG) {
    case 1: return QStringLiteral("CEO").contains(t);
    case 2: return QStringLiteral("DPV").contains(t);
    case 3: return QStringLiteral("CDEOPV").contains(t);
    default: return false;
  }
}

// Each column opens by the product's letter, and a purchase opens all three. Outside purchases,
// "Q" opens only the quantity, "A" quantity and unit price, "V" quantity and total. A movement
// type "T" also opens the unit price, whatever the letter.
TCamposEditaveisLocal CamposEditaveisItensLocal(const QString& tipLancNota, bool compra, const QString& tipMov) {
  const QString t = tipLancNota.trimmed();
  // Only a single letter can match, so an empty or longer TIPLANCNOTA opens nothing by itself.
  auto em = [&t](const char* letras) { return t.size() == 1 && QLatin1String(letras).contains(t.at(0)); };
  TCamposEditaveisLocal c;
  c.qtdNeg = em("QAV") || compra;
  c.vlrUnit = em("UA") || compra || tipMov.trimmed() == QLatin1String("T");
  c.vlrTot = em("TV") || compra;
  return c;
}

// With no generated rows the count of rejected ones is not mentioned: (0, 3) gives only the
// general message. (2, 1) gives "2 itens foram gerados." and, after the carriage return, the
// singular text for the row left out.
QString MensagemItensGerados(int gerados, int naoGerados) {
  if (gerados == 0)
    return QString::fromUtf8("Nenhum item foi gerado.\rVerifique a \"Quantidade\" e o \"Valor unitário\".");
  QString m = QString::number(gerados) +
              (gerados == 1 ? QStringLiteral(" item foi gerado.") : QStringLiteral(" itens foram gerados."));
  if (naoGerados > 0)
    m += QLatin1Char('\r') + QString::number(naoGerados) +
         (naoGerados == 1
              ? QString::fromUtf8(" item não foi gerado, verifique a quantidade e o valor unitário.")
              : QString::fromUtf8(" itens não foram gerados, verifique a quantidade e o valor unitário."));
  return m;
}

// The modal run goes through a replaceable function, so a caller can drive the dialog without
// exec.
std::function<int(TfrmItensLocal&)> TfrmItensLocal::ExecutaModal = [](TfrmItensLocal& d) { return d.exec(); };

namespace {
// Sets a field the program computes, whether or not the user may type it.
void Atribui(db::Field& f, const QVariant& v) {
  const bool leitura = f.ReadOnly;
  f.ReadOnly = false;
  try {
    f.SetValue(v);
  } catch (...) {
    f.ReadOnly = leitura;
    throw;
  }
  f.ReadOnly = leitura;
}
// These names serve both the grid query and the note's item dataset, so both must have fields
// called exactly this.
const QString kQtd = QStringLiteral("QTDNEG"), kUnit = QStringLiteral("VLRUNIT"), kTot = QStringLiteral("VLRTOT");
}

TfrmItensLocal::TfrmItensLocal(TDmTSI& dm, QWidget* parent) : TfTovOkCan(parent), dm_(dm) {
  setObjectName(QStringLiteral("frmItensLocal"));
  // The parameters have to be loaded before DescrLocal is read, since that text goes into the
  // window title, a column title and a label.
  CarregarParamComerciais();
  const QString local = ParamComerciais.DescrLocal;
  setWindowTitle(QStringLiteral("Lançamento por Grade(") + local + QStringLiteral("/Controle)"));
  btnHelp->hide();
  btnOK->setText(QStringLiteral("C&onfirmar"));
  btnCancela->setText(QStringLiteral("Sai&r"));
  // Read once per dialog object; LancaItens combines it with the movement type of each note.
  usaLisCtrlG_ = static_cast<int>(dm.ParamInteiro(QStringLiteral("USALISCTRLG")));

  queTGFEST = new db::Query(this, &dm.dba);
  queTGFEST->setObjectName(QStringLiteral("queTGFEST"));
  // ESTMIN, ESTMAX and RESERVADO only lend their columns to the three entry fields;
  // btnAplicarClick overwrites their values before the user types. A parameter of 0 for company or
  // location, or a single space for the control, switches that filter off.
  queTGFEST->SQL = QStringList{
      QStringLiteral("SELECT DISTINCT"), QStringLiteral("EST.CODPROD, EST.CONTROLE, EST.CODLOCAL, LOC.DESCRLOCAL,"),
      QStringLiteral("EST.ESTMIN AS QTDNEG,"), QStringLiteral("EST.ESTMAX AS VLRUNIT,"),
      QStringLiteral("EST.RESERVADO AS VLRTOT"), QStringLiteral("FROM TGFEST EST, TGFLOC LOC"),
      QStringLiteral("WHERE EST.ATIVO = 'S'"), QStringLiteral("AND (:CODEMP = 0 OR EST.CODEMP = :CODEMP)"),
      QStringLiteral("AND EST.CODPROD = :CODPROD"), QStringLiteral("AND (:CODLOCAL = 0 OR EST.CODLOCAL = :CODLOCAL)"),
      QStringLiteral("AND (:CONTROLE = ' ' OR EST.CONTROLE = :CONTROLE)"),
      QStringLiteral("AND EST.CODLOCAL = LOC.CODLOCAL"), QStringLiteral("ORDER BY EST.CODLOCAL, EST.CONTROLE")};
  // An update object without statements: the grid never writes back.
  queTGFEST->UpdateObject = new db::UpdateSQL(this);
  // Edits, inserted rows and deletions stay in memory, which is why the stock rows can be deleted
  // from the grid freely. Pending changes are dropped with CancelUpdates before the query is
  // closed.
  queTGFEST->SetCachedUpdates(true);
  // The user cannot add rows to the grid: an insert is aborted unless btnAplicarClick is building
  // the list of control values.
  queTGFEST->BeforeInsert = [this](db::DataSet&) {
    if (!gerandoLista_) throw EAbort();
  };
  // Runs at every open, so titles, read-only flags and change handlers are set again each time.
  // Whatever adjusts them further, ConfiguraControle and SetaCamposEditaveis, therefore has to run
  // after the open.
  queTGFEST->AfterOpen = [this, local](db::DataSet& q) {
    q.FieldByName(QStringLiteral("CODPROD")).Visible = false;
    struct Coluna {
      const char* nome;
      QString titulo;
      bool leitura;
    };
    const Coluna colunas[] = {{"CODLOCAL", QStringLiteral("Cód.") + local, true},
                              {"DESCRLOCAL", local, true},
                              {"CONTROLE", QStringLiteral("Controle"), false},
                              {"QTDNEG", QStringLiteral("Quantidade"), false},
                              {"VLRUNIT", QString::fromUtf8("Valor Unitário"), false},
                              {"VLRTOT", QStringLiteral("QTD x VLR"), false}};
    for (const Coluna& c : colunas) {
      db::Field& f = q.FieldByName(QLatin1String(c.nome));
      f.DisplayLabel = c.titulo;
      f.ReadOnly = c.leitura;
    }
    // A change in any of the three amounts reaches Recalcula, including changes made by code,
    // unless recalculando_ is set.
    for (const QString& n : {kQtd, kUnit, kTot})
      q.FieldByName(n).OnChange = [this](db::Field& f) { Recalcula(f); };
  };

  queTGFPRO = new db::Query(this, &dm.dba);
  queTGFPRO->setObjectName(QStringLiteral("queTGFPRO"));
  queTGFPRO->SQL = QStringList{
      QStringLiteral("SELECT CODPROD, DESCRPROD, TIPLANCNOTA, DECQTD, DECVLR, TIPCONTEST, TITCONTEST, CODMOEDA,"),
      QStringLiteral("AGRUPMIN, USALOCAL, LISCONTEST FROM TGFPRO WHERE CODPROD = :CODPROD")};

  quelTGFLOC = new db::Query(this, &dm.dba);
  quelTGFLOC->setObjectName(QStringLiteral("quelTGFLOC"));
  // Kept with one clause per element because LocalizaProduto removes clauses by comparing whole
  // lines. A change to the wording here must be repeated there, or the clause will no longer be
  // found.
  sqlLocais_ = QStringList{QStringLiteral("SELECT DISTINCT DESCRLOCAL AS LOONOME, LOC.CODLOCAL"),
                           QStringLiteral("FROM"),
                           QStringLiteral("TGFLOC LOC,"),
                           QStringLiteral("TGFEST EST"),
                           QStringLiteral("WHERE LOC.ANALITICO = 'S'"),
                           QStringLiteral("AND LOC.ATIVO = 'S'"),
                           QStringLiteral("AND EST.CODLOCAL = LOC.CODLOCAL"),
                           QStringLiteral("AND EST.CODEMP = :CODEMP"),
                           QStringLiteral("AND EST.CODPROD = :CODPROD"),
                           QStringLiteral("ORDER BY 1")};
  quelTGFLOC->SQL = sqlLocais_;

  PesProduto = new QLineEdit(pnlCentro);
  PesProduto->setObjectName(QStringLiteral("PesProduto"));
  edtDescrProd = new QLineEdit(pnlCentro);
  edtDescrProd->setObjectName(QStringLiteral("edtDescrProd"));
  edtDescrProd->setReadOnly(true);
  edtDescrProd->setFocusPolicy(Qt::NoFocus);
  lblLocal = new QLabel(local + QStringLiteral(": "), pnlCentro);
  pesLocal = new QLineEdit(pnlCentro);
  pesLocal->setObjectName(QStringLiteral("pesLocal"));
  lblControle = new QLabel(QStringLiteral("Controle:"), pnlCentro);
  lblControle->setObjectName(QStringLiteral("lblControle"));
  edControle = new QLineEdit(pnlCentro);
  edControle->setObjectName(QStringLiteral("edControle"));
  cbxControle = new QComboBox(pnlCentro);
  cbxControle->setObjectName(QStringLiteral("cbxControle"));
  btnAplicar = new QPushButton(QStringLiteral("A&plicar"), pnlCentro);
  btnAplicar->setObjectName(QStringLiteral("btnAplicar"));
  griItens = new TTovGrade(pnlCentro);
  griItens->setObjectName(QStringLiteral("griItens"));
  griItens->SetDataSet(queTGFEST);

  auto* coluna = new QVBoxLayout(pnlCentro);
  coluna->setContentsMargins(8, 8, 8, 8);
  auto* grade = new QGridLayout;
  grade->addWidget(new QLabel(QStringLiteral("Produto:"), pnlCentro), 0, 0);
  grade->addWidget(PesProduto, 0, 1);
  grade->addWidget(edtDescrProd, 0, 2);
  grade->addWidget(lblLocal, 1, 0);
  grade->addWidget(pesLocal, 1, 1);
  grade->addWidget(lblControle, 2, 0);
  grade->addWidget(edControle, 2, 1);
  grade->addWidget(cbxControle, 2, 2);
  grade->addWidget(btnAplicar, 2, 3);
  grade->setColumnStretch(2, 1);
  coluna->addLayout(grade);
  coluna->addWidget(griItens, 1);
  edControle->hide();
  cbxControle->hide();
  lblControle->hide();

  // editingFinished can come from Enter as well as from leaving the field, so either may discard
  // the rows now in the grid.
  connect(PesProduto, &QLineEdit::editingFinished, this, [this] { Protegido([this] { LocalizaProduto(); }); });
  connect(btnAplicar, &QPushButton::clicked, this, [this] { Protegido([this] { btnAplicarClick(); }); });
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  resize(640, 420);
  FormCreate();
}

// Without an open product record the result is empty, so comparisons with a product setting simply
// fail and the callers take their default branch.
QString TfrmItensLocal::Produto(const char* campo) const {
  return queTGFPRO->Active() && !queTGFPRO->Eof() ? queTGFPRO->FieldByName(QLatin1String(campo)).AsString()
                                                  : QString();
}
// Returns 0 without a product record; btnAplicarClick then starts locked quantities at 1.
double TfrmItensLocal::ProdutoNum(const char* campo) const {
  return queTGFPRO->Active() && !queTGFPRO->Eof() ? queTGFPRO->FieldByName(QLatin1String(campo)).AsFloat() : 0;
}

// Clears all that the previous note left before taking over the new one. The dataset pointers are
// kept, not copied, so they must stay valid while the dialog runs.
void TfrmItensLocal::LancaItens(int codEmp, int codExec, db::DataSet* itens, db::DataSet* cabecalho,
                                db::DataSet* top, db::DataSet* negociacao, const QString& tipMov, bool compra) {
  PesProduto->clear();
  edtDescrProd->clear();
  pesLocal->clear();
  edControle->clear();
  cbxControle->clear();
  if (queTGFEST->Active()) queTGFEST->CancelUpdates();
  queTGFEST->Close();
  queTGFPRO->Close();
  quelTGFLOC->Close();
  codEmp_ = codEmp;
  codExec_ = codExec;
  itens_ = itens;
  cabecalho_ = cabecalho;
  top_ = top;
  negociacao_ = negociacao;
  tipMov_ = tipMov;
  compra_ = compra;
  modoLista_ = ModoListaItensLocal(usaLisCtrlG_, tipMov);
  // Company 0 would list stock of all companies, but such rows cannot be confirmed.
  btnOK->setEnabled(codEmp != 0);
  // The dialog's result is not used: items reach the note through btnOKClick while the dialog is
  // open.
  ExecutaModal(*this);
}

// Loads the product record and decides which locations can be chosen. The grid is emptied first,
// because its rows belong to the former product.
void TfrmItensLocal::LocalizaProduto() {
  if (queTGFEST->Active()) queTGFEST->CancelUpdates();
  queTGFEST->Close();
  const QString texto = PesProduto->text().trimmed();
  if (texto.isEmpty()) return;
  bool ok = false;
  const int codProd = texto.toInt(&ok);
  queTGFPRO->Close();
  // Text that is not a whole number is looked up as -1, so the previous product's record never
  // stays loaded.
  queTGFPRO->ParamByName(QStringLiteral("CODPROD")).SetAsInteger(ok ? codProd : -1);
  queTGFPRO->Open();
  edtDescrProd->setText(Produto("DESCRPROD"));
  // An earlier product may have disabled the location field in the list branch below.
  pesLocal->setEnabled(true);
  quelTGFLOC->Close();
  quelTGFLOC->SQL = sqlLocais_;
  // In list mode the rows come from the product's control values and not from stock, so a location
  // need not have stock of the product. If locations are not in use, the field is emptied and
  // disabled, and btnAplicarClick then works with location 0.
  if (modoLista_ && Produto("TIPCONTEST").trimmed() == QLatin1String("S")) {
    if (ParamComerciais.UtilizaLocal && Produto("USALOCAL").trimmed() == QLatin1String("S")) {
      // Every active analytic location is offered.
      QStringList sql;
      // Leaves out the stock table and the three conditions on it. The comma after "TGFLOC LOC"
      // goes too, as it would otherwise stand right before WHERE. The remaining statement has no
      // parameters, so none are set before it is opened.
      for (const QString& l : sqlLocais_) {
        if (l == QLatin1String("AND EST.CODLOCAL = LOC.CODLOCAL") || l == QLatin1String("AND EST.CODEMP = :CODEMP") ||
            l == QLatin1String("AND EST.CODPROD = :CODPROD") || l == QLatin1String("TGFEST EST"))
          continue;
        sql << (l == QLatin1String("TGFLOC LOC,") ? QStringLiteral("TGFLOC LOC") : l);
      }
      quelTGFLOC->SQL = sql;
      quelTGFLOC->Open();
    } else {
      pesLocal->setEnabled(false);
      pesLocal->clear();
    }
  } else {
    // Here only locations with a stock row for this product and company are offered.
    quelTGFLOC->ParamByName(QStringLiteral("CODEMP")).SetAsInteger(codEmp_);
    quelTGFLOC->ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
    quelTGFLOC->Open();
  }
}

// Chooses the filter editor and the control column's title from the product's TIPCONTEST. It needs
// the stock query open, since it changes a field of it, and has to be repeated after each open
// because AfterOpen resets the column.
void TfrmItensLocal::ConfiguraControle() {
  edControle->hide();
  cbxControle->hide();
  lblControle->hide();
  // A null editor means that the product cannot be filtered by control.
  editorFiltro_ = nullptr;
  if (!queTGFEST->Active()) return;
  db::Field& controle = queTGFEST->FieldByName(QStringLiteral("CONTROLE"));
  controle.ReadOnly = false;
  controle.Visible = true;
  // With controls switched off in the parameters, the column is hidden and locked and no filter
  // editor appears.
  if (!ParamComerciais.UtilizaControle) {
    controle.Visible = false;
    controle.ReadOnly = true;
    return;
  }
  const QString tip = Produto("TIPCONTEST").trimmed();
  const QString titulo = Produto("TITCONTEST").trimmed();
  QString caption = QStringLiteral("Controle");
  if (tip == QLatin1String("E")) {
    editorFiltro_ = edControle;
    caption = titulo.isEmpty() ? QString::fromUtf8("Série") : titulo;
  } else if (tip == QLatin1String("I")) {
    editorFiltro_ = edControle;
    caption = titulo.isEmpty() ? QStringLiteral("Controle") : titulo;
  } else if (tip == QLatin1String("L")) {
    editorFiltro_ = edControle;
    caption = QStringLiteral("Lote");
  } else if (tip == QLatin1String("N")) {
    editorFiltro_ = edControle;
  } else if (tip == QLatin1String("P")) {
    editorFiltro_ = edControle;
    caption = QStringLiteral("Parceiros");
  } else if (tip == QLatin1String("S")) {
    editorFiltro_ = cbxControle;
    caption = titulo;
    // The chosen text is saved before the list is rebuilt. If the new product's list lacks it, the
    // combo stays on the blank first entry, which means no filter.
    const QString atual = cbxControle->currentText();
    cbxControle->clear();
    cbxControle->addItem(QString());
    for (const QString& l : Produto("LISCONTEST").split(QRegularExpression(QStringLiteral("\r\n|\n|\r"))))
      if (!l.trimmed().isEmpty()) cbxControle->addItem(l);
    cbxControle->setCurrentText(atual);
  } else if (tip == QLatin1String("V")) {
    editorFiltro_ = edControle;
    caption = QStringLiteral("Data");
  } else {
    // An unknown or empty kind locks the column and offers no filter.
    controle.ReadOnly = true;
  }
  // Covers kind "S" with no title of its own.
  if (caption.isEmpty()) caption = QStringLiteral("Controle");
  controle.DisplayLabel = caption;
  lblControle->setText(caption + QLatin1Char(':'));
  if (editorFiltro_) {
    editorFiltro_->show();
    lblControle->show();
  }
}

// Must run after the program has filled the rows and after the last open, since AfterOpen unlocks
// these three columns.
void TfrmItensLocal::SetaCamposEditaveis() {
  const TCamposEditaveisLocal c = CamposEditaveisItensLocal(Produto("TIPLANCNOTA"), compra_, tipMov_);
  queTGFEST->FieldByName(kQtd).ReadOnly = !c.qtdNeg;
  queTGFEST->FieldByName(kUnit).ReadOnly = !c.vlrUnit;
  queTGFEST->FieldByName(kTot).ReadOnly = !c.vlrTot;
}

// Rebuilds the grid for the current product, location and control filter, then gives each row its
// starting amounts. An empty product field just clears the grid.
void TfrmItensLocal::btnAplicarClick() {
  if (PesProduto->text().trimmed().isEmpty()) {
    edtDescrProd->clear();
    if (queTGFEST->Active()) queTGFEST->CancelUpdates();
    queTGFEST->Close();
    return;
  }
  // An inactive location query means the product has not been looked up, or that list mode needs
  // no locations; in the second case the lookup is simply repeated.
  if (!quelTGFLOC->Active()) LocalizaProduto();
  // The filter typed for the previous product's control kind.
  QWidget* deOnde = nullptr;
  QString filtro;
  // isVisibleTo asks whether the editor would show with the dialog, so the answer holds even while
  // the dialog itself is not on screen.
  if (cbxControle->isVisibleTo(this)) {
    deOnde = cbxControle;
    filtro = cbxControle->currentText();
  } else if (edControle->isVisibleTo(this)) {
    deOnde = edControle;
    filtro = edControle->text();
  }
  // The single space is the value the stock query takes as "no control filter".
  if (filtro.trimmed().isEmpty()) filtro = QStringLiteral(" ");

  if (queTGFEST->Active()) queTGFEST->CancelUpdates();
  queTGFEST->Close();
  const int codProd = queTGFPRO->Active() && !queTGFPRO->Eof()
                          ? static_cast<int>(queTGFPRO->FieldByName(QStringLiteral("CODPROD")).AsInteger())
                          : -1;
  // Empty or non-numeric text becomes 0, which the query reads as every location.
  const int codLocal = pesLocal->text().trimmed().toInt();
  queTGFEST->ParamByName(QStringLiteral("CODEMP")).SetAsInteger(codEmp_);
  queTGFEST->ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
  queTGFEST->ParamByName(QStringLiteral("CODLOCAL")).SetAsInteger(codLocal);
  // The first open is unfiltered and only serves ConfiguraControle, which needs an open query to
  // find the editor for this product.
  queTGFEST->ParamByName(QStringLiteral("CONTROLE")).SetAsString(QStringLiteral(" "));
  queTGFEST->Open();
  ConfiguraControle();
  // A filter typed in one editor makes no sense in the other. After text in edControle for a kind
  // "L" product, a kind "S" product selects cbxControle, so the text is dropped and all controls
  // are listed.
  if (deOnde != editorFiltro_) filtro = QStringLiteral(" ");
  queTGFEST->Close();
  queTGFEST->ParamByName(QStringLiteral("CONTROLE")).SetAsString(filtro);
  queTGFEST->Open();
  ConfiguraControle();
  if (editorFiltro_ == edControle) edControle->setText(filtro.trimmed());
  if (editorFiltro_ == cbxControle) cbxControle->setCurrentText(filtro.trimmed());

  if (modoLista_ && Produto("TIPCONTEST").trimmed() == QLatin1String("S")) {
    while (!queTGFEST->Eof() && queTGFEST->RecordCount() > 0) queTGFEST->Delete();
    QString nomeLocal;
    // If the location is not found, the rows are still created, with an empty location name.
    if (quelTGFLOC->Active() &&
        quelTGFLOC->Locate({QStringLiteral("CODLOCAL")}, {codLocal}))
      nomeLocal = quelTGFLOC->FieldByName(QStringLiteral("LOONOME")).AsString();
    // Opens the gate in BeforeInsert for the Append calls below; it is closed again on failure
    // too, or the user could insert rows.
    gerandoLista_ = true;
    try {
      for (const QString& l : Produto("LISCONTEST").split(QRegularExpression(QStringLiteral("\r\n|\n|\r")))) {
        if (l.trimmed().isEmpty()) continue;
        // With a filter, only the list line equal to it becomes a row.
        if (filtro.trimmed().size() > 0 && l != filtro.trimmed()) continue;
        queTGFEST->Append();
        Atribui(queTGFEST->FieldByName(QStringLiteral("CODPROD")), codProd);
        Atribui(queTGFEST->FieldByName(QStringLiteral("CODLOCAL")), codLocal);
        Atribui(queTGFEST->FieldByName(QStringLiteral("DESCRLOCAL")), nomeLocal);
        Atribui(queTGFEST->FieldByName(QStringLiteral("CONTROLE")), l);
        queTGFEST->Post();
      }
    } catch (...) {
      gerandoLista_ = false;
      throw;
    }
    gerandoLista_ = false;
    // The controls come from the product's list here, so they are not to be retyped.
    queTGFEST->FieldByName(QStringLiteral("CONTROLE")).ReadOnly = true;
  }

  // Prepares the rows: starting quantity, price, total.
  const TCamposEditaveisLocal editaveis = CamposEditaveisItensLocal(Produto("TIPLANCNOTA"), compra_, tipMov_);
  const double agrupMin = ProdutoNum("AGRUPMIN");
  // Keeps Recalcula out while the rows are prepared, as PrecoItem sets price and total itself.
  recalculando_ = true;
  try {
    for (queTGFEST->First(); !queTGFEST->Eof(); queTGFEST->Next()) {
      queTGFEST->Edit();
      // A quantity the user may type starts at 0, so untouched rows are passed over on
      // confirmation. A locked one starts at AGRUPMIN, or 1 if that is 0: with AGRUPMIN 12 and a
      // price of 2.50, the row starts with a total of 30.00.
      const double qtd = editaveis.qtdNeg ? 0.0 : (agrupMin != 0 ? agrupMin : 1.0);
      Atribui(queTGFEST->FieldByName(kQtd), qtd);
      Atribui(queTGFEST->FieldByName(kUnit), 0.0);
      // Must stand between Edit and Post, because PrecoItem does nothing in browse state, and
      // after the quantity, which the total is built from.
      PrecoItem();
      queTGFEST->Post();
    }
  } catch (...) {
    recalculando_ = false;
    throw;
  }
  recalculando_ = false;
  queTGFEST->First();
  SetaCamposEditaveis();
}

// Prices the current row from the price table or, when the operation's USARPRECOCUSTO is "R", from
// the cost table. If no price is found, unit price and total become 0.
void TfrmItensLocal::PrecoItem() {
  db::Query& q = *queTGFEST;
  if (q.State() == db::DataSetState::Browse) return;
  const int codProd = static_cast<int>(q.FieldByName(QStringLiteral("CODPROD")).AsInteger());
  if (codProd == 0) return;
  const int codLocal = static_cast<int>(q.FieldByName(QStringLiteral("CODLOCAL")).AsInteger());
  const QString controle = q.FieldByName(QStringLiteral("CONTROLE")).AsString();
  const QString usaCusto =
      top_ && top_->Active() ? top_->FieldByName(QStringLiteral("USARPRECOCUSTO")).AsString().trimmed() : QString();
  double preco = 0;
  if (usaCusto != QLatin1String("R")) {
    if (cabecalho_ && cabecalho_->Active()) {
      auto campo = [this](const char* n) -> db::Field& { return cabecalho_->FieldByName(QLatin1String(n)); };
      const TDateTime dtNeg = campo("DTNEG").AsDateTime();
      if (auto nuTab = DmEst().ObtemNuTab(static_cast<int>(campo("CODEMP").AsInteger()),
                                          static_cast<int>(campo("CODPARC").AsInteger()), dtNeg, codLocal,
                                          static_cast<int>(campo("CODTIPVENDA").AsInteger()),
                                          static_cast<int>(campo("CODVEND").AsInteger())))
        preco = DmEst().ObtemPreco(*nuTab, codProd, controle, dtNeg, codLocal);
    }
  } else {
    CarregarParamComerciais();
    // Costs are read for the note's company only when they are kept per company; otherwise, or
    // without an open header, company 1 is used.
    const int codEmpCusto = ParamComerciais.Custo.CustoPorEmp && cabecalho_ && cabecalho_->Active()
                                ? static_cast<int>(cabecalho_->FieldByName(QStringLiteral("CODEMP")).AsInteger())
                                : 1;
    const QList<QPair<QString, db::BoundValue>> p{
        {QStringLiteral("CODPROD"), {codProd, db::FieldType::Integer}},
        {QStringLiteral("CODEMP"), {codEmpCusto, db::FieldType::Integer}},
        {QStringLiteral("CODLOCAL"), {LocalCusto(codLocal), db::FieldType::Integer}},
        {QStringLiteral("CONTROLE"), {ControleCusto(controle), db::FieldType::String}}};
    // Takes the cost with the latest DTATUAL for this product, company, location and control.
    const QVariant cus = dm_.dba.SelectValue(
        QStringLiteral("SELECT CUSREP FROM TGFCUS WHERE CODPROD = :CODPROD AND CODEMP = :CODEMP "
                       "AND CODLOCAL = :CODLOCAL AND CONTROLE = :CONTROLE AND DTATUAL = "
                       "(SELECT MAX(DTATUAL) FROM TGFCUS WHERE CODPROD = :CODPROD AND CODEMP = :CODEMP "
                       "AND CODLOCAL = :CODLOCAL AND CONTROLE = :CONTROLE)"),
        p);
    preco = cus.isNull() ? 0 : cus.toDouble();
  }
  // The former value is put back rather than false, because btnAplicarClick calls this with the
  // flag already set and still needs it for the following rows.
  const bool antes = recalculando_;
  recalculando_ = true;
  Atribui(q.FieldByName(kUnit), preco);
  Atribui(q.FieldByName(kTot), Arredonda(preco * q.FieldByName(kQtd).AsFloat(), 2));
  recalculando_ = antes;
}

// A typed total determines the unit price; a typed quantity or unit price determines the total.
// With quantity 3, a total of 10.00 and DECVLR 2, the unit price becomes 3.33 and the total stays
// 10.00, not 9.99.
void TfrmItensLocal::Recalcula(db::Field& origem) {
  if (recalculando_) return;
  // The assignments below fire the same change event; without the flag the derived unit price
  // would recompute the total just typed.
  recalculando_ = true;
  try {
    db::Query& q = *queTGFEST;
    const int decVlr = static_cast<int>(ProdutoNum("DECVLR"));
    if (origem.FieldName() == kTot) {
      const double qtd = q.FieldByName(kQtd).AsFloat();
      // The unit price is the total divided by the quantity, so the quantity has to be entered
      // first.
      if (qtd == 0) throw Exception(QStringLiteral("Quantidade zero."));
      Atribui(q.FieldByName(kUnit), Arredonda(origem.AsFloat() / qtd, static_cast<qint16>(decVlr)));
    } else {
      if (origem.FieldName() == kUnit && !origem.IsNull())
        origem.SetAsFloat(Arredonda(origem.AsFloat(), static_cast<qint16>(decVlr)));
      Atribui(q.FieldByName(kTot), Arredonda(q.FieldByName(kUnit).AsFloat() * q.FieldByName(kQtd).AsFloat(), 2));
    }
  } catch (...) {
    recalculando_ = false;
    throw;
  }
  recalculando_ = false;
}

// Copies each row with both a quantity and a total into the note's items and removes it from the
// grid. Rows with either at 0 are counted and stay in the grid.
void TfrmItensLocal::btnOKClick() {
  if (!queTGFEST->Active() || !itens_) {
    ui::ShowMessage(MensagemItensGerados(0, 0));
    return;
  }
  db::Query& q = *queTGFEST;
  // The row being edited is posted first, so that the last typed value is included.
  if (q.State() != db::DataSetState::Browse) q.Post();
  int gerados = 0, naoGerados = 0;
  itens_->DisableControls();
  try {
    q.First();
    while (!q.Eof()) {
      const double qtd = q.FieldByName(kQtd).AsFloat();
      const double tot = q.FieldByName(kTot).AsFloat();
      if (qtd == 0 || tot == 0) {
        ++naoGerados;
        q.Next();
        continue;
      }
      QString controle = q.FieldByName(QStringLiteral("CONTROLE")).AsString();
      // A missing control is stored as a single space, the same blank value that the stock query
      // uses.
      if (controle.isEmpty()) controle = QStringLiteral(" ");
      itens_->Append();
      itens_->FieldByName(QStringLiteral("CODPROD")).SetValue(q.FieldByName(QStringLiteral("CODPROD")).Value());
      // The grid's location becomes the item's location of origin.
      itens_->FieldByName(QStringLiteral("CODLOCALORIG")).SetValue(q.FieldByName(QStringLiteral("CODLOCAL")).Value());
      itens_->FieldByName(QStringLiteral("CONTROLE")).SetAsString(controle);
      itens_->FieldByName(kQtd).SetAsFloat(qtd);
      itens_->FieldByName(kUnit).SetAsFloat(q.FieldByName(kUnit).AsFloat());
      itens_->FieldByName(kTot).SetAsFloat(tot);
      itens_->FieldByName(QStringLiteral("CODEXEC")).SetAsInteger(codExec_);
      itens_->Post();
      ++gerados;
      // Deleting moves on to the following row, so there is no Next on this path. It comes after
      // the item's Post: if posting fails, the row is still in the grid.
      q.Delete();
    }
  } catch (...) {
    // Only the unfinished item is cancelled. Items posted before the failure remain in the note,
    // and since their rows have left the grid, a second confirmation does not add them again.
    if (itens_->State() != db::DataSetState::Browse) itens_->Cancel();
    itens_->EnableControls();
    throw;
  }
  itens_->EnableControls();
  ui::ShowMessage(MensagemItensGerados(gerados, naoGerados));
}
