/*
 * Turns the items of the chosen notes into label rows in TabDados, one row for each label to
 * print. CarregaNotas puts the note list into the items query and keeps that text, and
 * btnAplicarClick adds the user's filter to the kept text. PreparaDados walks the item rows and
 * settles a count for each; IncluiEtiquetas then opens the row's related records through
 * AbreDadosItem, finds the price and appends the rows. The current row of queTGFITE is the shared
 * state: the item methods read it and take no item argument.
 */
#include "base/report/frmEtiquetaSelPro.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/PesqEdit.h"
#include "base/componentes/TovGrade.h"
#include "base/frmFiltros.h"
#include "base/report/tabelasPrecoEtiqueta.h"
#include "base/rotinas.h"
#include "base/servicos/IDmEst.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/db/UpdateSQL.h"
#include "platform/os/Regional.h"
#include "platform/ui/Dialogs.h"

namespace {

// The query belongs to the given owner, so the dialog frees it with its other children. It is
// returned closed, with its parameters unset.
db::Query* NovaQuery(QObject* dono, const char* nome, const QStringList& sql) {
  auto* q = new db::Query(dono, &DmTSI().dba);
  q->setObjectName(QLatin1String(nome));
  q->SQL = sql;
  return q;
}

// An address of a company: name, phone, street, number, district, postal
// code, city and state.
QStringList SQLEmpresa() {
  // The address parts are left joins, so a company without a street, district or city still gives
  // its row, with those columns null. The state is reached through the city, so without a city
  // there is no state either. queEmp and queEmpDest share this text but are separate queries,
  // because a label needs both companies at once.
  return {QStringLiteral("SELECT EMP.RAZAOSOCIAL, EMP.TELEFONE, EMP.NOMEFANTASIA, EMP.NUMEND, EMP.CEP,"),
          QStringLiteral("  ENDE.NOMEEND, BAI.NOMEBAI, CID.NOMECID, UFS.UF"),
          QStringLiteral("FROM TSIEMP EMP"),
          QStringLiteral("LEFT JOIN TSIEND ENDE ON ENDE.CODEND = EMP.CODEND"),
          QStringLiteral("LEFT JOIN TSIBAI BAI ON BAI.CODBAI = EMP.CODBAI"),
          QStringLiteral("LEFT JOIN TSICID CID ON CID.CODCID = EMP.CODCID"),
          QStringLiteral("LEFT JOIN TSIUFS UFS ON UFS.CODUF = CID.UF"),
          QStringLiteral("WHERE EMP.CODEMP = :CODEMP")};
}

// Several partners can have stock of the same product, location and lot. Only the first row is
// read, so the order makes the lowest CODPARC supply the bar code and the expiry date.
QStringList SQLEstoque() {
  return {QStringLiteral("SELECT EST.CODBARRA, EST.DTVAL, LOC.DESCRLOCAL"), QStringLiteral("FROM TGFEST EST"),
          QStringLiteral("LEFT JOIN TGFLOC LOC ON LOC.CODLOCAL = EST.CODLOCAL"),
          QStringLiteral("WHERE EST.CODEMP = :CODEMP AND EST.CODPROD = :CODPROD"),
          QStringLiteral("AND EST.CODLOCAL = :CODLOCAL AND EST.CONTROLE = :CONTROLE"),
          QStringLiteral("ORDER BY EST.CODPARC")};
}

// Opens a query with its parameters unless it is open with the same ones.
void AbreCom(db::Query& q, const QList<QPair<QString, QVariant>>& valores) {
  // A closed query counts as different at once, without comparing parameters. For items that
  // follow each other on one note, this keeps the note header open instead of running the same
  // query again for each item.
  bool igual = q.Active();
  for (const auto& v : valores)
    if (igual && q.ParamByName(v.first).Value != v.second) igual = false;
  if (igual) return;
  // The close comes before the new values, so the query is opened again with them and does not
  // keep rows found with the old ones.
  q.Close();
  for (const auto& v : valores) q.ParamByName(v.first).SetValue(v.second);
  q.Open();
}

// Reads the current row, which for the queries opened by AbreCom is the first one, as nothing here
// moves them. An empty result or an unknown column gives an empty string, so a missing related
// record leaves the label field blank instead of stopping the print. The query must have been
// opened before.
QString Texto(db::Query& q, const char* campo) {
  if (q.Eof()) return QString();
  db::Field* f = q.FindField(QLatin1String(campo));
  return f ? f->AsString() : QString();
}

// A name written by IncluiEtiquetas has to be listed here, since the rows of TabDados are built
// from this list. The list is made anew on each call because the size of COMPLDESC is read from
// the commercial module at run time.
QStringList CamposSelPro() {
  return {QStringLiteral("NUMNOTA:I"), QStringLiteral("CODPROD:I"), QStringLiteral("DESCRPROD:T:40"),
       QStringLiteral("REFERENCIA:T:15"), QStringLiteral("CONTROLE:T:11"), QStringLiteral("MARCA:T:10"),
       QStringLiteral("REFFORN:T:30"), QStringLiteral("CODVOL:T:2"), QStringLiteral("CODBARRA:T:15"),
       QStringLiteral("DESCRLOCAL:T:40"), QStringLiteral("DISTB_ENDERECO:T:40"), QStringLiteral("DISTB_NUMENDERECO:T:6"),
       QStringLiteral("DISTB_BAIRRO:T:65"), QStringLiteral("DISTB_CEP:T:8"), QStringLiteral("DISTB_CIDADE:T:40"),
       QStringLiteral("DISTB_UF:T:2"), QStringLiteral("NOMEPARC:T:40"), QStringLiteral("TRANS_NOMEPARC:T:40"),
       QStringLiteral("EMP_RAZAOSOCIAL:T:40"), QStringLiteral("EMP_TELEFONE:T:13"), QStringLiteral("EMP_NOMEFANTASIA:T:40"),
       QStringLiteral("EST_DTVALIDADE:D"), QStringLiteral("FAB_ENDERECO:T:40"), QStringLiteral("FAB_NUMENDERECO:T:6"),
       QStringLiteral("FAB_CEP:T:8"), QStringLiteral("FAB_NOMECID:T:40"), QStringLiteral("FAB_UF:T:2"),
       QStringLiteral("ITE_LOTE:T:30"), QStringLiteral("PRECO:C"), QStringLiteral("QTDETIQUETAS:I"),
       QStringLiteral("REF_FORNECEDOR:T:30"), QStringLiteral("SEQUENCIAL:I"), QStringLiteral("CODPARC:I"),
       QStringLiteral("NUNOTA:I"), QStringLiteral("QTDNEG:F"), QStringLiteral("CODBARRAVOA:T:25"), QStringLiteral("QTDVOA:F"),
       QStringLiteral("EMPDEST_ENDERECO:T:40"), QStringLiteral("EMPDEST_NUMENDERECO:T:6"),
       QStringLiteral("EMPDEST_BAIRRO:T:65"), QStringLiteral("EMPDEST_CEP:T:8"), QStringLiteral("EMPDEST_CIDADE:T:40"),
       QStringLiteral("EMPDEST_UF:T:2"), QStringLiteral("EMPDEST_RAZAOSOCIAL:T:40"),
       QStringLiteral("EMPDEST_TELEFONE:T:13"), QStringLiteral("EMPDEST_NOMEFANTASIA:T:40"),
       QStringLiteral("DEST_CODBARRA:T:15"),
       QStringLiteral("COMPLDESC:T:%1").arg(RegistroDmEst::Instancia().TamanhoComplDesc)};
}

}  // namespace

// Builds the controls through the other constructor and then loads the data. Virtual calls made
// here reach this class's own versions.
TfrmEtiquetaSelPro::TfrmEtiquetaSelPro(QWidget* parent) : TfrmEtiquetaSelPro(parent, false) { FormCreate(); }

// For derived classes: it builds the controls but leaves FormCreate to the derived constructor.
// Called from there, FormCreate uses the derived CamposEtiqueta; called from here, it would use
// the one of this class.
TfrmEtiquetaSelPro::TfrmEtiquetaSelPro(QWidget* parent, bool) : TfilEtiqueta(QStringLiteral("ETQSELPRO"), parent, false) {
  Monta();
}

// Creates the queries and controls without opening anything. It must run before FormCreate, which
// uses queTabelas, queFiltro, btnFiltros, pesTabPrec and griItens.
void TfrmEtiquetaSelPro::Monta() {
  setObjectName(QStringLiteral("frmEtiquetaSelPro"));
  setWindowTitle(QStringLiteral("Etiquetas por Produto"));
  resize(720, 480);
  TDmTSI& dm = DmTSI();

  queTGFITE = new TTovQuery(this, &dm.dba);
  queTGFITE->setObjectName(QStringLiteral("queTGFITE"));
  // Item lines of a note that agree in product, company, lot, location and unit are added up:
  // lines of 10 and 5 become one row with QTDE 15. QTDIMP starts at 0, which PreparaDados takes as
  // "nothing typed". The comment line marks the place where CarregaNotas writes the note
  // condition, so its text must stay the same in both methods.
  queTGFITE->SQL << QStringLiteral(
                        "SELECT ITE.NUNOTA, CAB.NUMNOTA, CAB.DTNEG, ITE.CODPROD, PRO.DESCRPROD, PRO.REFERENCIA,")
                 << QStringLiteral("  ITE.CODEMP, ITE.CONTROLE, ITE.CODLOCALORIG, ITE.CODVOL, SUM(ITE.QTDNEG) AS QTDE,")
                 << QStringLiteral("  0 AS QTDIMP")
                 << QStringLiteral("FROM TGFITE ITE, TGFCAB CAB, TGFPRO PRO")
                 << QStringLiteral("WHERE CAB.NUNOTA = ITE.NUNOTA AND PRO.CODPROD = ITE.CODPROD")
                 << QStringLiteral("AND ITE.QTDNEG > 0 AND ITE.SEQUENCIA > 0") << QStringLiteral("/* FILTRO NOTAS */")
                 << QStringLiteral("GROUP BY ITE.NUNOTA, CAB.NUMNOTA, CAB.DTNEG, ITE.CODPROD, PRO.DESCRPROD,")
                 << QStringLiteral("  PRO.REFERENCIA, ITE.CODEMP, ITE.CONTROLE, ITE.CODLOCALORIG, ITE.CODVOL")
                 << QStringLiteral("ORDER BY ITE.NUNOTA, ITE.CODPROD");
  // Only the quantity to print is typed, and it stays in the dialog: the
  // grid edits a cache that is never written.
  auto* nada = new db::UpdateSQL(this);
  nada->setObjectName(QStringLiteral("updTGFITE"));
  queTGFITE->UpdateObject = nada;
  queTGFITE->SetCachedUpdates(true);
  // The field settings are made in this event because the fields exist only once the query has
  // defined them, and the query is closed and opened again with other SQL.
  queTGFITE->OnFieldsDefined = [](db::DataSet& ds) {
    // Every column but QTDIMP is locked, so the identity and the negotiated quantity of a row
    // cannot be typed over.
    for (const QString& c : ds.FieldNames()) ds.FieldByName(c).ReadOnly = c != QStringLiteral("QTDIMP");
    ds.FieldByName(QStringLiteral("QTDE")).DisplayLabel = QStringLiteral("Qtd.Negociada");
    ds.FieldByName(QStringLiteral("QTDIMP")).DisplayLabel = QStringLiteral("Qtd.Imprimir");
  };
  // The rows come only from the notes; the abort stops the grid from adding an empty one.
  queTGFITE->BeforeInsert = [](db::DataSet&) { throw EAbort(); };

  queTabelas = NovaQuery(this, "queTabelas", etiquetas::SQLTabelasPreco(false));
  // The filter dialog works on this query, but btnAplicarClick applies the result to queTGFITE.
  // The aliases ITE and PRO are therefore the same in both texts, and a change of alias in one
  // must be made in the other.
  queFiltro = NovaQuery(this, "queFiltro",
                        {QStringLiteral("SELECT ITE.NUNOTA, ITE.CODPROD, PRO.DESCRPROD, PRO.REFERENCIA, PRO.MARCA,"),
                         QStringLiteral("  ITE.CODEMP, ITE.CONTROLE, ITE.CODLOCALORIG"),
                         QStringLiteral("FROM TGFITE ITE, TGFPRO PRO WHERE PRO.CODPROD = ITE.CODPROD")});
  // The partner and the carrier are both rows of TGFPAR, hence the two joins to it. CODEMPNEGOC is
  // needed by AbreDadosItem to find the destination company.
  queCab = NovaQuery(this, "queCab",
                     {QStringLiteral("SELECT CAB.CODPARC, CAB.CODPARCTRANSP, CAB.DTENTSAI, CAB.CODEMPNEGOC,"),
                      QStringLiteral("  PAR.NOMEPARC, TRA.NOMEPARC AS TRANS_NOMEPARC"), QStringLiteral("FROM TGFCAB CAB"),
                      QStringLiteral("LEFT JOIN TGFPAR PAR ON PAR.CODPARC = CAB.CODPARC"),
                      QStringLiteral("LEFT JOIN TGFPAR TRA ON TRA.CODPARC = CAB.CODPARCTRANSP"),
                      QStringLiteral("WHERE CAB.NUNOTA = :NUNOTA")});
  queEst = NovaQuery(this, "queEst", SQLEstoque());
  queEstDest = NovaQuery(this, "queEstDest", SQLEstoque());
  // A row for the item's own lot and one for the blank lot can both match. The descending order
  // puts the lot's own row first: with "L1" and " ", the "L1" row is the one used, and the blank
  // one serves when the lot has none.
  queVoa = NovaQuery(this, "queVoa",
                     {QStringLiteral("SELECT QUANTIDADE, DIVIDEMULTIPLICA, MULTIPVLR, CONTROLE, CODBARRA"),
                      QStringLiteral("FROM TGFVOA"),
                      QStringLiteral("WHERE CODPROD = :CODPROD AND CODVOL = :CODVOL AND ATIVO = 'S'"),
                      QStringLiteral("AND (CONTROLE = :CONTROLE OR CONTROLE = ' ')"),
                      QStringLiteral("ORDER BY CONTROLE DESC")});
  queEmp = NovaQuery(this, "queEmp", SQLEmpresa());
  queEmpDest = NovaQuery(this, "queEmpDest", SQLEmpresa());
  quePro = NovaQuery(this, "quePro",
                     {QStringLiteral("SELECT CODPROD, REFERENCIA, DESCRPROD, MARCA, CODGRUPOPROD, REFFORN, CODVOL,"),
                      QStringLiteral("  CODPARCFORN, DECQTD, COMPLDESC"), QStringLiteral("FROM TGFPRO"),
                      QStringLiteral("WHERE CODPROD = :CODPROD")});
  // The manufacturer is looked up as a partner, with the product's CODPARCFORN as its code.
  queFab = NovaQuery(this, "queFab",
                     {QStringLiteral("SELECT ENDE.NOMEEND, PAR.NUMEND, PAR.CEP, CID.NOMECID, UFS.UF"),
                      QStringLiteral("FROM TGFPAR PAR"), QStringLiteral("LEFT JOIN TSIEND ENDE ON ENDE.CODEND = PAR.CODEND"),
                      QStringLiteral("LEFT JOIN TSICID CID ON CID.CODCID = PAR.CODCID"),
                      QStringLiteral("LEFT JOIN TSIUFS UFS ON UFS.CODUF = CID.UF"),
                      QStringLiteral("WHERE PAR.CODPARC = :CODPARC")});

  // Controls beside the base ones.
  auto* form = qobject_cast<QFormLayout*>(tabPropriedades->layout());
  pesTabPrec = new TPesqEdit(tabPropriedades);
  pesTabPrec->setObjectName(QStringLiteral("pesTabPrec"));
  pesTabPrec->LookupField = QStringLiteral("CODTAB");
  pesTabPrec->Mensagem = QStringLiteral("Tabela de preços não encontrada.");
  pesTabPrec->SetListTableDLG(queTabelas);
  form->addRow(QStringLiteral("Tabela de preços:"), pesTabPrec);
  chkQtdNeg = new QCheckBox(QStringLiteral("Qtde de acordo com a quantidade negociada"), tabPropriedades);
  chkQtdNeg->setObjectName(QStringLiteral("chkQtdNeg"));
  form->addRow(chkQtdNeg);
  auto* botoes = new QHBoxLayout;
  btnFiltros = new QPushButton(QStringLiteral("&Filtros"), tabPropriedades);
  btnFiltros->setObjectName(QStringLiteral("btnFiltros"));
  btnAplicar = new QPushButton(QStringLiteral("A&plicar"), tabPropriedades);
  btnAplicar->setObjectName(QStringLiteral("btnAplicar"));
  botoes->addWidget(btnFiltros);
  botoes->addWidget(btnAplicar);
  botoes->addStretch();
  form->addRow(botoes);
  griItens = new TTovGrade(pnlCentro);
  griItens->setObjectName(QStringLiteral("griItens"));
  pnlCentro->layout()->addWidget(griItens);
  // An exception must not pass through Qt's signal delivery, so both clicks run inside Protegido.
  connect(btnFiltros, &QPushButton::clicked, this, [this] { Protegido([this] { btnFiltrosClick(); }); });
  connect(btnAplicar, &QPushButton::clicked, this, [this] { Protegido([this] { btnAplicarClick(); }); });
}

// The save is done here and not left to the base destructor, where pesTabPrec and this class's
// AdicionaConfiguracao could no longer be reached. An exception leaving a destructor would end the
// program, hence the wrapper.
TfrmEtiquetaSelPro::~TfrmEtiquetaSelPro() {
  Ignora("TfrmEtiquetaSelPro", "as escolhas do usuário são só uma comodidade", [this] { GravaConfiguracao(); });
}

// Loads what the controls need, after Monta has built them. The base part runs first. The server
// date must be known before the price tables are opened, and their list is ready before the
// remembered table code is put into the picker.
void TfrmEtiquetaSelPro::FormCreate() {
  TfilEtiqueta::FormCreate();
  TDmTSI& dm = DmTSI();
  Filtros = new TforFiltros(this);
  Filtros->Query1 = queFiltro;
  // The name carries the user's number padded to four digits, so that users do not share one: user
  // 7 gets "etqspr0007".
  Filtros->Inicializa(QStringLiteral("etqspr") + IntToStrZero(dm.CodUsuLogado, 4),
                      QStringLiteral("Filtro de produtos p/ etiquetas"), btnFiltros);
  queTGFITE->CodUsuario = dm.CodUsuLogado;
  queTGFITE->SetChave(QStringLiteral("frmEtqSelPro"));
  queTGFITE->Salva = true;
  CarregarParamCusto();
  // The date comes from the database server, not from this computer. It is read once, so the list
  // of price tables and the prices of all labels use the same day.
  Hoje = dm.DataServidor();
  etiquetas::AbreTabelasPreco(*queTabelas, Hoje);
  if (!Configuracao.isEmpty()) {
    // Reads back the line that AdicionaConfiguracao writes. The prefix has 11 characters, so
    // "pesTabPrec=12" leaves "12"; a new prefix needs a new number here.
    for (const QString& l : Configuracao)
      if (l.startsWith(QStringLiteral("pesTabPrec="), Qt::CaseInsensitive)) pesTabPrec->setText(l.mid(11).trimmed());
  }
  // This box is not among the saved choices; it starts ticked each time.
  chkQtdNeg->setChecked(true);
  griItens->SetDataSet(queTGFITE);
  etiquetas::DefineCampos(*TabDados, CamposEtiqueta());
}

QStringList TfrmEtiquetaSelPro::CamposEtiqueta() const { return CamposSelPro(); }

// Adds only the price table to the saved choices. The key must match the prefix that FormCreate
// looks for.
void TfrmEtiquetaSelPro::AdicionaConfiguracao(QStringList& linhas) {
  linhas << QStringLiteral("pesTabPrec=") + pesTabPrec->text();
}

// Opens the items of the given notes without showing the dialog. The list must bring its own
// brackets, because it is placed directly after IN.
void TfrmEtiquetaSelPro::CarregaNotas(const QString& lista) {
  // Quantities typed for the previous notes are dropped, not carried over to the new rows.
  if (queTGFITE->Active()) queTGFITE->CancelUpdates();
  queTGFITE->Close();
  for (QString& l : queTGFITE->SQL)
    if (l.contains(QStringLiteral("/* FILTRO NOTAS */"))) {
      // Only note numbers reach the text.
      QString limpa;
      // Other characters are left out: "(1, 2;x)" becomes "(1, 2)".
      for (const QChar c : lista)
        if (c.isDigit() || c == QLatin1Char(',') || c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char(' '))
          limpa += c;
      l = QStringLiteral(" AND CAB.NUNOTA IN ") + limpa;
    }
  queTGFITE->Open();
  // Keeps the text with the notes but without a user filter, as the starting point for
  // btnAplicarClick.
  sqlItens_ = queTGFITE->SQL;
}

void TfrmEtiquetaSelPro::MostraNotas(const QString& lista) {
  CarregaNotas(lista);
  exec();
}

void TfrmEtiquetaSelPro::btnFiltrosClick() {
  // Closing the filter dialog with OK applies the filter at once; any other answer leaves the grid
  // as it is.
  if (Filtros->exec() == ui::mrOk) btnAplicarClick();
}

// Runs the items query again with the user's filter added to the note condition. Quantities typed
// in the grid are lost, since the rows are read anew.
void TfrmEtiquetaSelPro::btnAplicarClick() {
  // Leaving before the query is closed keeps the present rows and typed quantities when no filter
  // could be built.
  if (!Filtros->MontaFiltro()) return;
  if (queTGFITE->Active()) queTGFITE->CancelUpdates();
  queTGFITE->Close();
  // Starts from the saved text, so the conditions of an earlier click do not pile up: a second
  // filter replaces the first.
  if (!sqlItens_.isEmpty()) queTGFITE->SQL = sqlItens_;
  Filtros->AplicaFiltroQuery(*queTGFITE, static_cast<int>(queTGFITE->SQL.size()));
  Filtros->SetaDatas(*queTGFITE);
  queTGFITE->Open();
}

// Checks the price table before the base class goes on, so an unknown code stops the labels. An
// empty field is accepted and gives price 0. Text that is not a number is searched as -1.
void TfrmEtiquetaSelPro::btnOKClick(bool visualizar) {
  const QString tabela = pesTabPrec->text().trimmed();
  if (!tabela.isEmpty() && !queTabelas->Locate(QStringLiteral("CODTAB"), {os::StrToIntDef(tabela, -1)}))
    throw Exception(QStringLiteral("Tabela de preços não encontrada."));
  TfilEtiqueta::btnOKClick(visualizar);
}

// Rebuilds TabDados from nothing on each call, so a second print does not repeat the rows of the
// first. If the items query is closed, the table stays empty.
void TfrmEtiquetaSelPro::PreparaDados() {
  // By now the object is fully constructed, so this call reaches the field list of a derived
  // class.
  etiquetas::DefineCampos(*TabDados, CamposEtiqueta());
  TabDados->EmptyTable();
  const int quantidade = spiQtd->value();
  if (!queTGFITE->Active()) return;
  // Ends a pending edit in the grid, so that a quantity just typed in the current row is counted
  // too.
  queTGFITE->CheckBrowseMode();
  const int atual = queTGFITE->RecNo();
  queTGFITE->DisableControls();
  // Puts the grid back on its row and turns its updates on again, also when a label fails with an
  // exception. The range test covers an empty query, which has no row to return to.
  struct Restaura {
    db::DataSet& d;
    int posicao;
    ~Restaura() {
      if (posicao > 0 && posicao <= d.RecordCount()) d.SetRecNo(posicao);
      d.EnableControls();
    }
  } restaura{*queTGFITE, atual};
  for (queTGFITE->First(); !queTGFITE->Eof(); queTGFITE->Next()) {
    // The typed quantity wins, then the negotiated one if the box is ticked, then the dialog's.
    // With QTDE 12.4, 3 typed gives 3 labels; nothing typed gives 12 with the box ticked and, for
    // a dialog quantity of 5, gives 5 without it. A QTDE of 0.4 rounds to 0 and prints nothing.
    const qint64 digitada = queTGFITE->FieldByName(QStringLiteral("QTDIMP")).AsInteger();
    int n = 0;
    if (digitada >= 1)
      n = static_cast<int>(digitada);
    else if (chkQtdNeg->isChecked())
      n = static_cast<int>(Arredonda(queTGFITE->FieldByName(QStringLiteral("QTDE")).AsFloat(), 0));
    else
      n = quantidade;
    IncluiEtiquetas(n);
  }
}

// Opens the records related to the current item. The order matters: the note header gives the
// company for the two destination queries, and the product gives the partner code for queFab. The
// other queries depend only on the item.
void TfrmEtiquetaSelPro::AbreDadosItem() {
  db::DataSet& ite = *queTGFITE;
  const qint64 nuNota = ite.FieldByName(QStringLiteral("NUNOTA")).AsInteger();
  const qint64 codProd = ite.FieldByName(QStringLiteral("CODPROD")).AsInteger();
  const qint64 codEmp = ite.FieldByName(QStringLiteral("CODEMP")).AsInteger();
  const qint64 codLocal = ite.FieldByName(QStringLiteral("CODLOCALORIG")).AsInteger();
  const QString controle = ite.FieldByName(QStringLiteral("CONTROLE")).AsString();
  const QString codVol = ite.FieldByName(QStringLiteral("CODVOL")).AsString();
  AbreCom(*queCab, {{QStringLiteral("NUNOTA"), nuNota}});
  // Without a note header the code 0 is used, which also replaces the company left from the
  // previous item in the destination queries.
  const qint64 empNegoc = queCab->Eof() ? 0 : queCab->FieldByName(QStringLiteral("CODEMPNEGOC")).AsInteger();
  AbreCom(*queEst, {{QStringLiteral("CODEMP"), codEmp}, {QStringLiteral("CODPROD"), codProd},
                    {QStringLiteral("CODLOCAL"), codLocal}, {QStringLiteral("CONTROLE"), controle}});
  // The destination stock is looked up with the item's own product, origin location and lot; only
  // the company differs.
  AbreCom(*queEstDest, {{QStringLiteral("CODEMP"), empNegoc}, {QStringLiteral("CODPROD"), codProd},
                        {QStringLiteral("CODLOCAL"), codLocal}, {QStringLiteral("CONTROLE"), controle}});
  AbreCom(*queVoa, {{QStringLiteral("CODPROD"), codProd}, {QStringLiteral("CODVOL"), codVol},
                    {QStringLiteral("CONTROLE"), controle}});
  AbreCom(*queEmp, {{QStringLiteral("CODEMP"), codEmp}});
  AbreCom(*quePro, {{QStringLiteral("CODPROD"), codProd}});
  AbreCom(*queFab, {{QStringLiteral("CODPARC"), quePro->Eof() ? 0 : quePro->FieldByName(QStringLiteral("CODPARCFORN")).AsInteger()}});
  AbreCom(*queEmpDest, {{QStringLiteral("CODEMP"), empNegoc}});
}

// Appends n label rows for the current item row. Price and quantities are worked out once before
// the loop, so the rows differ only in SEQUENCIAL, unless a variant changes them: n = 3 gives 1, 2
// and 3, each with QTDETIQUETAS 3. With n at 0 no row is added.
void TfrmEtiquetaSelPro::IncluiEtiquetas(int n) {
  AbreDadosItem();
  db::DataSet& ite = *queTGFITE;
  const int codProd = static_cast<int>(ite.FieldByName(QStringLiteral("CODPROD")).AsInteger());
  const QString controle = ite.FieldByName(QStringLiteral("CONTROLE")).AsString();
  // Price from the typed table.
  double preco = 0;
  const QString tabela = pesTabPrec->text().trimmed();
  if (!tabela.isEmpty()) {
    TDmEst& est = RegistroDmEst::Instancia();
    const TParamCusto& p = est.ParamCusto;
    // Location and lot take part in the price only when the cost parameters say so. Otherwise 0
    // and a single blank stand for "no location" and "no lot"; the lot is not an empty string.
    const int local = p.PrecoPorLoc ? static_cast<int>(ite.FieldByName(QStringLiteral("CODLOCALORIG")).AsInteger()) : 0;
    const QString lote = p.PrecoPorCont ? controle : QStringLiteral(" ");
    const int codTab = static_cast<int>(os::StrToIntDef(tabela, 0));
    // Table 0 is the standard table and has its own price call, which takes its arguments in a
    // different order. For another code the version number comes from the list, or from
    // VersaoTabela when the code is not in the list.
    if (codTab != 0) {
      const int nuTab = queTabelas->Locate(QStringLiteral("CODTAB"), {codTab})
                            ? static_cast<int>(queTabelas->FieldByName(QStringLiteral("NUTAB")).AsInteger())
                            : etiquetas::VersaoTabela(DmTSI().dba, codTab, Hoje);
      preco = est.ObtemPreco(nuTab, codProd, lote, Hoje, local);
    } else {
      preco = est.PrecoTabelaPadrao(codProd, local, QString(), lote, Hoje);
    }
  }
  const double qtdNeg = ite.FieldByName(QStringLiteral("QTDE")).AsFloat();
  const bool temVoa = !queVoa->Eof();
  double qtdVoa = 0;
  if (temVoa) {
    const double q = queVoa->FieldByName(QStringLiteral("QUANTIDADE")).AsFloat();
    qtdVoa = qtdNeg;
    // A factor of 0 or 1 leaves the quantity as it is, which also avoids a division by zero. For
    // 24 negotiated and a factor of 12, "D" gives 288 and any other value gives 2.
    if (q != 1 && q != 0)
      qtdVoa = queVoa->FieldByName(QStringLiteral("DIVIDEMULTIPLICA")).AsString() == QStringLiteral("D") ? qtdNeg * q : qtdNeg / q;
    // Rounded to the product's own number of decimals: 10 / 3 with DECQTD 2 becomes 3.33.
    qtdVoa = Arredonda(qtdVoa, static_cast<qint16>(quePro->Eof() ? 0 : quePro->FieldByName(QStringLiteral("DECQTD")).AsInteger()));
  }
  for (int i = 1; i <= n; ++i) {
    db::MemoryTable& t = *TabDados;
    t.Append();
    auto set = [&t](const char* campo, const QVariant& v) { t.FieldByName(QLatin1String(campo)).SetValue(v); };
    set("NUMNOTA", ite.FieldByName(QStringLiteral("NUMNOTA")).Value());
    set("CODPROD", codProd);
    set("DESCRPROD", Texto(*quePro, "DESCRPROD"));
    set("REFERENCIA", Texto(*quePro, "REFERENCIA"));
    set("CONTROLE", controle);
    set("MARCA", Texto(*quePro, "MARCA"));
    set("REFFORN", Texto(*quePro, "REFFORN"));
    set("CODVOL", ite.FieldByName(QStringLiteral("CODVOL")).AsString());
    set("CODBARRA", Texto(*queEst, "CODBARRA"));
    set("DESCRLOCAL", Texto(*queEst, "DESCRLOCAL"));
    set("DISTB_ENDERECO", Texto(*queEmp, "NOMEEND"));
    set("DISTB_NUMENDERECO", Texto(*queEmp, "NUMEND"));
    set("DISTB_BAIRRO", Texto(*queEmp, "NOMEBAI"));
    set("DISTB_CEP", Texto(*queEmp, "CEP"));
    set("DISTB_CIDADE", Texto(*queEmp, "NOMECID"));
    set("DISTB_UF", Texto(*queEmp, "UF"));
    set("NOMEPARC", Texto(*queCab, "NOMEPARC"));
    set("TRANS_NOMEPARC", Texto(*queCab, "TRANS_NOMEPARC"));
    set("EMP_RAZAOSOCIAL", Texto(*queEmp, "RAZAOSOCIAL"));
    set("EMP_TELEFONE", Texto(*queEmp, "TELEFONE"));
    set("EMP_NOMEFANTASIA", Texto(*queEmp, "NOMEFANTASIA"));
    // The date is copied as a value, not as text; without a stock row the field stays null.
    if (!queEst->Eof()) set("EST_DTVALIDADE", queEst->FieldByName(QStringLiteral("DTVAL")).Value());
    set("FAB_ENDERECO", Texto(*queFab, "NOMEEND"));
    set("FAB_NUMENDERECO", Texto(*queFab, "NUMEND"));
    set("FAB_CEP", Texto(*queFab, "CEP"));
    set("FAB_NOMECID", Texto(*queFab, "NOMECID"));
    set("FAB_UF", Texto(*queFab, "UF"));
    set("ITE_LOTE", controle);
    set("PRECO", preco);
    set("QTDETIQUETAS", n);
    set("REF_FORNECEDOR", Texto(*quePro, "REFFORN"));
    set("SEQUENCIAL", i);
    if (!queCab->Eof()) set("CODPARC", queCab->FieldByName(QStringLiteral("CODPARC")).Value());
    set("NUNOTA", ite.FieldByName(QStringLiteral("NUNOTA")).Value());
    set("QTDNEG", qtdNeg);
    // Without an alternative unit both fields stay null, so a label can tell this from a quantity
    // of 0.
    if (temVoa) {
      set("CODBARRAVOA", Texto(*queVoa, "CODBARRA"));
      set("QTDVOA", qtdVoa);
    }
    set("EMPDEST_ENDERECO", Texto(*queEmpDest, "NOMEEND"));
    set("EMPDEST_NUMENDERECO", Texto(*queEmpDest, "NUMEND"));
    set("EMPDEST_BAIRRO", Texto(*queEmpDest, "NOMEBAI"));
    set("EMPDEST_CEP", Texto(*queEmpDest, "CEP"));
    set("EMPDEST_CIDADE", Texto(*queEmpDest, "NOMECID"));
    set("EMPDEST_UF", Texto(*queEmpDest, "UF"));
    set("EMPDEST_RAZAOSOCIAL", Texto(*queEmpDest, "RAZAOSOCIAL"));
    set("EMPDEST_TELEFONE", Texto(*queEmpDest, "TELEFONE"));
    set("EMPDEST_NOMEFANTASIA", Texto(*queEmpDest, "NOMEFANTASIA"));
    set("DEST_CODBARRA", Texto(*queEstDest, "CODBARRA"));
    set("COMPLDESC", Texto(*quePro, "COMPLDESC"));
    // Called after the common fields are filled and before the row is posted, so a variant can add
    // to them or replace them.
    CompletaEtiqueta(t);
    t.Post();
  }
}
