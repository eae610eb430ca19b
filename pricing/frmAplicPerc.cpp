/*
 * Lets the user reprice the products of a purchase note. CarregaNota reads the items into
 * dsetSingle, whose calculated field vlrsug comes from CalculaSugerido; a percentage on top of it
 * gives VLRCALC, and btnConfirmaClick writes those prices into today's version of price table 0.
 * The steps must run in that order, and the buttons are enabled and disabled to follow it. The
 * edits of the list live in its cached updates, while Recusados remembers the rows the user
 * declined to price again. Sorting or rejecting reads the note afresh and drops the edits.
 */
#include "pricing/frmAplicPerc.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/PesqEdit.h"
#include "base/componentes/TovGrade.h"
#include "base/conversoes.h"
#include "base/dadosforms.h"
#include "base/forms/tovr1DB.h"
#include "base/report/relCab.h"
#include "base/rotinas.h"
#include "base/sqltexto.h"
#include "pricing/dmEstComercial.h"
#include "pricing/frmAvaliador.h"
#include "pricing/frmCarForm.h"
#include "pricing/paramComerciais.h"
#include "pricing/rotinasPreco.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/GridModel.h"
#include "platform/db/Query.h"
#include "platform/db/UpdateSQL.h"
#include "platform/os/Regional.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace frmAplicPerc {

QPushButton* AplicPercBotao(QWidget* dono, const char* nome, const char* texto) {
  auto* b = new QPushButton(QString::fromUtf8(texto), dono);
  b->setObjectName(QLatin1String(nome));
  return b;
}

// lista may be null here: the product and group edits get their lists in FormCreate, once the data
// module is known to be connected.
TPesqEdit* AplicPercPesq(QWidget* dono, const char* nome, db::DataSet* lista, const char* campo) {
  auto* p = new TPesqEdit(dono);
  p->setObjectName(QLatin1String(nome));
  p->SetListTableDLG(lista);
  p->LookupField = QLatin1String(campo);
  return p;
}

// A code typed in a lookup edit: empty, or a whole number (anything else is
// refused, so that only numbers are ever bound).
QString AplicPercCodigo(const TPesqEdit* p, const char* oQue) {
  const QString t = p->text().trimmed();
  if (t.isEmpty()) return t;
  // The text is trimmed first, so " 15 " gives "15", while "12a" or "1.5" raises the error. oQue
  // names the field in the message.
  bool ok = false;
  t.toLongLong(&ok);
  if (!ok) throw Exception(QStringLiteral("Código inválido: %1 (%2).").arg(t, QString::fromUtf8(oQue)));
  return t;
}

}  // namespace frmAplicPerc
}  // namespace

TfrmAplicPerc::TfrmAplicPerc(QWidget* parent) : TfTovr1(parent) {
  setObjectName(QStringLiteral("frmAplicPerc"));
  setWindowTitle(QString::fromUtf8("Atualização do Preço de Venda pela Nota de Compra"));
  setAttribute(Qt::WA_DeleteOnClose);
  // The screen can be built without the data module; its queries then have no connection, and
  // FormCreate stops before opening anything.
  TDmTSI* dm = DmTSIExiste() ? &DmTSI() : nullptr;
  db::Connection* c = dm ? &dm->dba : nullptr;
  auto nova = [&](const char* nome, QStringList sql) {
    auto* q = new db::Query(this, c);
    q->setObjectName(QLatin1String(nome));
    q->SQL = std::move(sql);
    return q;
  };

  // ---- the working list ----
  dsetSingle = new TTovQuery(this, c);
  dsetSingle->setObjectName(QStringLiteral("dsetSingle"));
  // No statements are given to this update object. The list needs one to be editable, while the
  // real writing is done row by row in btnConfirmaClick.
  updNada = new db::UpdateSQL(this);
  updNada->setObjectName(QStringLiteral("updNada"));
  dsetSingle->UpdateObject = updNada;
  // Edits and deletions stay in memory, so changing a percentage or removing a row leaves the
  // note's items in the database as they are.
  dsetSingle->SetCachedUpdates(true);
  // The commented markers are replaced line by line in CarregaNota, so each must stay whole within
  // one line and keep its exact spelling. The two price markers carry a default behind them (0 and
  // ' '), which keeps the text valid SQL even when nothing is replaced.
  dsetSingle->SQL = QStringList{
      QStringLiteral("SELECT ITE.SEQUENCIA, ITE.CODPROD, PROD.DESCRPROD, PROD.REFFORN, 0 AS PERCENTUAL,"),
      QStringLiteral("  PROD.CODGRUPOPROD, 0 AS VLRCALC,"),
      QStringLiteral("  (SELECT MAX(TAB.DTVIGOR) FROM TGFTAB TAB INNER JOIN TGFEXC EXC ON EXC.NUTAB = TAB.NUTAB"),
      QStringLiteral("    WHERE TAB.CODTAB = 0 AND EXC.CODPROD = ITE.CODPROD"),
      QStringLiteral("    AND EXC.CODLOCAL = /*LOCALPRECO*/0 AND EXC.CONTROLE = /*CONTROLEPRECO*/' ') AS DTVIGOR,"),
      QStringLiteral("  0 AS CODFORMPREC, ITE.CODLOCALORIG, ITE.CONTROLE, CAB.DTMOV, CAB.DTFATUR, CAB.DTENTSAI,"),
      QStringLiteral("  CAB.DTNEG, CAB.CODEMP, ITE.VLRSUBST, PROD.MARGLUCRO"),
      QStringLiteral("FROM TGFITE ITE"),
      QStringLiteral("INNER JOIN TGFCAB CAB ON CAB.NUNOTA = ITE.NUNOTA"),
      QStringLiteral("INNER JOIN TGFPRO PROD ON PROD.CODPROD = ITE.CODPROD"),
      QStringLiteral("WHERE ITE.NUNOTA = :NUNOTA AND CAB.TIPMOV = 'C'"),
      QStringLiteral("/*CODPROD*/"),
      QStringLiteral("/*CODGRUPOPROD*/"),
      QStringLiteral("/* INICIO CERTIFICACAO TGFCAB=CAB */"),
      QStringLiteral("/* FIM CERTIFICACAO */"),
      QStringLiteral("ORDER BY ITE.SEQUENCIA")};
  // One row per column of the SELECT. The hidden ones are not shown but feed the calculation, the
  // cost date and the price key.
  struct Coluna {
    const char* nome;
    db::FieldType tipo;
    int tamanho;
    const char* titulo;
    bool visivel;
  };
  const Coluna colunas[] = {
      {"SEQUENCIA", db::FieldType::Integer, 0, "Sequência", true},
      {"CODPROD", db::FieldType::Integer, 0, "Código do Produto", true},
      {"DESCRPROD", db::FieldType::String, 40, "Descrição Produto", true},
      {"REFFORN", db::FieldType::String, 15, "Ref. Fornecedor", true},
      {"PERCENTUAL", db::FieldType::Float, 0, "Percentual", true},
      {"CODGRUPOPROD", db::FieldType::Integer, 0, "Cód. Grupo Produto", true},
      {"VLRCALC", db::FieldType::Float, 0, "Vlr. Calculado", true},
      {"DTVIGOR", db::FieldType::Date, 0, "Últ. Data Vigor", true},
      {"CODFORMPREC", db::FieldType::Integer, 0, "Cód.Fórmula Preço", true},
      {"CODLOCALORIG", db::FieldType::Integer, 0, "", false},
      {"CONTROLE", db::FieldType::String, 11, "", false},
      {"DTMOV", db::FieldType::DateTime, 0, "", false},
      {"DTFATUR", db::FieldType::DateTime, 0, "", false},
      {"DTENTSAI", db::FieldType::DateTime, 0, "", false},
      {"DTNEG", db::FieldType::DateTime, 0, "", false},
      {"CODEMP", db::FieldType::Integer, 0, "", false},
      {"VLRSUBST", db::FieldType::Float, 0, "", false},
      {"MARGLUCRO", db::FieldType::Float, 0, "", false},
  };
  for (const Coluna& col : colunas) {
    db::Field& f = dsetSingle->AddField(QLatin1String(col.nome), col.tipo, col.tamanho);
    f.DisplayLabel = QString::fromUtf8(col.titulo);
    f.Visible = col.visivel;
    // Read-only is the default for the list; PERCENTUAL and CODFORMPREC are opened for editing
    // after the loop.
    f.ReadOnly = true;
    // No display width: the grid sizes each column to its title and values.
    if (f.FieldName() == QLatin1String("PERCENTUAL")) {
      // The suggested value shows beside the percentage.
      db::Field& sugerido = dsetSingle->AddCalcField(QStringLiteral("vlrsug"), db::FieldType::Float);
      sugerido.DisplayLabel = QStringLiteral("Vlr. Sugerido");
      sugerido.DisplayFormat = QStringLiteral("###,###,##0.0000");
      sugerido.ReadOnly = true;
    }
  }
  db::Field& percentual = dsetSingle->FieldByName(QStringLiteral("PERCENTUAL"));
  percentual.ReadOnly = false;
  percentual.DisplayFormat = QStringLiteral("#0.00");
  dsetSingle->FieldByName(QStringLiteral("CODFORMPREC")).ReadOnly = false;
  dsetSingle->FieldByName(QStringLiteral("VLRCALC")).DisplayFormat = QStringLiteral("###,###,##0.0000");
  // The suggested value is worked out again whenever the dataset recalculates a row, so posting a
  // new formula code refreshes it without a separate call.
  dsetSingle->OnCalcFields = [this](db::DataSet& ds) { dsetSingleCalcFields(ds); };
  dsetSingle->BeforePost = [this](db::DataSet&) { dsetSingleBeforePost(); };

  // ---- other sources ----
  queTGFCAB = nova("queTGFCAB",
                   {QStringLiteral("SELECT DISTINCT CAB.CODEMP, CAB.DTNEG, CAB.NUNOTA, CAB.NUMNOTA, CAB.SERIENOTA,"),
                    QStringLiteral("  CAB.CODTIPOPER, CAB.CODPARC, CAB.STATUSNOTA, PAR.NOMEPARC"),
                    QStringLiteral("FROM TGFCAB CAB INNER JOIN TGFPAR PAR ON PAR.CODPARC = CAB.CODPARC"),
                    QStringLiteral("WHERE CAB.TIPMOV = 'C'"), QStringLiteral("/* INICIO CERTIFICACAO TGFCAB=CAB */"),
                    QStringLiteral("/* FIM CERTIFICACAO */"), QStringLiteral("ORDER BY CAB.CODEMP")});
  // The fields of this query are not created by hand, so the text handlers are attached when the
  // dataset reports them as defined. FindField tolerates a result without STATUSNOTA.
  queTGFCAB->OnFieldsDefined = [](db::DataSet& ds) {
    if (db::Field* f = ds.FindField(QStringLiteral("STATUSNOTA"))) {
      f->OnGetText = &TfrmAplicPerc::queTGFCABSTATUSNOTAGetText;
      f->OnSetText = &TfrmAplicPerc::queTGFCABSTATUSNOTASetText;
    }
  };
  // Takes the newest cost row dated before DIASEGUINTE for one product, company, location and
  // control. Only the first row is read.
  queTGFCUS = nova("queTGFCUS", {QStringLiteral("SELECT CUSGER FROM TGFCUS"),
                                 QStringLiteral("WHERE CODPROD = :CODPROD AND CODEMP = :CODEMP AND CODLOCAL = :CODLOCAL"),
                                 QStringLiteral("  AND CONTROLE = :CONTROLE AND DTATUAL < :DIASEGUINTE"),
                                 QStringLiteral("ORDER BY DTATUAL DESC")});
  // Location, control and date are left out here: the formula variables come from the product's
  // newest row in the company.
  queVariaveis = nova("queVariaveis",
                      {QStringLiteral("SELECT CUSGER, ENTRADACOMICMS, ENTRADASEMICMS, CUSVARIAVEL, CUSREP FROM TGFCUS"),
                       QStringLiteral("WHERE CODPROD = :CODPROD AND CODEMP = :CODEMP"),
                       QStringLiteral("ORDER BY DTATUAL DESC")});
  queEmpresa = nova("queEmpresa", {QStringLiteral("SELECT EMP.CODEMP, EMP.CODCID, CID.NOMECID, CID.UF"),
                                   QStringLiteral("FROM TSIEMP EMP LEFT JOIN TSICID CID ON CID.CODCID = EMP.CODCID"),
                                   QStringLiteral("WHERE EMP.CODEMP = :CODEMP")});
  // Finds today's version of table 0, if there is one. Ordering by NUTAB makes the choice
  // repeatable should a day have several.
  queTGFTAB = nova("queTGFTAB", {QStringLiteral("SELECT NUTAB, CODTAB, DTVIGOR, DTALTER FROM TGFTAB"),
                                 QStringLiteral("WHERE CODTAB = 0 AND DTVIGOR = :DTVIGOR ORDER BY NUTAB")});
  queTGFEXC = nova("queTGFEXC", {QStringLiteral("SELECT NUTAB, CODPROD, CODLOCAL, CONTROLE, VLRVENDA FROM TGFEXC"),
                                 QStringLiteral("WHERE NUTAB = :NUTAB AND CODPROD = :CODPROD"),
                                 QStringLiteral("  AND CODLOCAL = :CODLOCAL AND CONTROLE = :CONTROLE")});
  quePesq = nova("quePesq", {QStringLiteral("SELECT DESCRFORM AS LOONOME, CODFORMPREC FROM TGFFOR"),
                             QStringLiteral("ORDER BY DESCRFORM")});

  // ---- controls ----
  auto* geral = new QVBoxLayout(this);
  auto* filtro = new QGridLayout();
  pesNuNota = frmAplicPerc::AplicPercPesq(this, "pesNuNota", queTGFCAB, "NUNOTA");
  pesProduto = frmAplicPerc::AplicPercPesq(this, "pesProduto", nullptr, "CODPROD");
  pesGrupo = frmAplicPerc::AplicPercPesq(this, "pesGrupo", nullptr, "CODGRUPOPROD");
  pesFormula = frmAplicPerc::AplicPercPesq(this, "pesFormula", quePesq, "CODFORMPREC");
  // Never shown: it exists to carry the search dialog that looCODFORMPRECCustomDlg opens for the
  // formula cell.
  pesFormula->hide();
  edtPercentual = new QLineEdit(this);
  edtPercentual->setObjectName(QStringLiteral("edtPercentual"));
  filtro->addWidget(new QLabel(QString::fromUtf8("Nro. Único da Nota:"), this), 0, 0);
  filtro->addWidget(pesNuNota, 0, 1);
  filtro->addWidget(new QLabel(QString::fromUtf8("Produto:"), this), 0, 2);
  filtro->addWidget(pesProduto, 0, 3);
  filtro->addWidget(new QLabel(QString::fromUtf8("Grupo:"), this), 0, 4);
  filtro->addWidget(pesGrupo, 0, 5);
  btnAplicar = frmAplicPerc::AplicPercBotao(this, "btnAplicar", "A&plicar");
  filtro->addWidget(btnAplicar, 0, 6);
  filtro->addWidget(new QLabel(QString::fromUtf8("Percentual:"), this), 1, 0);
  filtro->addWidget(edtPercentual, 1, 1);
  btnPercentual = frmAplicPerc::AplicPercBotao(this, "btnPercentual", "&Aplicar %");
  btnCalcular = frmAplicPerc::AplicPercBotao(this, "btnCalcular", "Ca&lcular");
  filtro->addWidget(btnPercentual, 1, 2);
  filtro->addWidget(btnCalcular, 1, 3);
  geral->addLayout(filtro);
  griItens = new TTovGrade(this);
  griItens->setObjectName(QStringLiteral("griItens"));
  // Whole-row, multiple selection is what the two remove buttons work on.
  griItens->setSelectionBehavior(QAbstractItemView::SelectRows);
  griItens->setSelectionMode(QAbstractItemView::ExtendedSelection);
  griItens->SetDataSet(dsetSingle);
  griItens->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
  geral->addWidget(griItens, 1);
  auto* botoes = new QHBoxLayout();
  btnConfirma = frmAplicPerc::AplicPercBotao(this, "btnConfirma", "C&onfirmar");
  btnRejeita = frmAplicPerc::AplicPercBotao(this, "btnRejeita", "Reje&itar");
  btnExclui = frmAplicPerc::AplicPercBotao(this, "btnExclui", "Remover Seleciona&dos");
  btnExcluirNao = frmAplicPerc::AplicPercBotao(this, "btnExcluirNao", "Remover NÃO Selec.");
  for (QPushButton* b : {btnConfirma, btnRejeita, btnExclui, btnExcluirNao}) botoes->addWidget(b);
  botoes->addStretch(1);
  geral->addLayout(botoes);

  // Glyphs: the shared apply glyph, delete, post and cancel.
  const QIcon aplicar = style()->standardIcon(QStyle::SP_DialogApplyButton);
  btnAplicar->setIcon(aplicar);
  btnPercentual->setIcon(aplicar);
  btnExclui->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
  btnExcluirNao->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
  btnConfirma->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
  btnRejeita->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));

  popItens = new QMenu(this);
  popItens->setObjectName(QStringLiteral("popItens"));
  popFormPreco = popItens->addAction(QString::fromUtf8("Fórmula Preço Sugerido..."));
  popFormPreco->setObjectName(QStringLiteral("popFormPreco"));
  AdicionaraFavoritos1 = popItens->addAction(QString::fromUtf8("Adicionar a Favoritos"));
  AdicionaraFavoritos1->setObjectName(QStringLiteral("AdicionaraFavoritos1"));
  griItens->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(griItens, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { popItens->popup(griItens->viewport()->mapToGlobal(p)); });

  // Ties a button to a member function and runs it inside Protegido, as the menu actions and the
  // title clicks do. The handlers throw Exception to refuse a step, so a new one should be
  // connected the same way.
  auto liga = [this](QPushButton* b, void (TfrmAplicPerc::*f)()) {
    connect(b, &QPushButton::clicked, this, [this, f] { Protegido([&] { (this->*f)(); }); });
  };
  liga(btnAplicar, &TfrmAplicPerc::btnAplicarClick);
  liga(btnPercentual, &TfrmAplicPerc::btnPercentualClick);
  liga(btnCalcular, &TfrmAplicPerc::btnCalcularClick);
  liga(btnConfirma, &TfrmAplicPerc::btnConfirmaClick);
  liga(btnRejeita, &TfrmAplicPerc::btnRejeitaClick);
  liga(btnExclui, &TfrmAplicPerc::btnExcluiClick);
  liga(btnExcluirNao, &TfrmAplicPerc::btnExcluirNaoClick);
  connect(popFormPreco, &QAction::triggered, this, [this] { Protegido([this] { popFormPrecoClick(); }); });
  connect(AdicionaraFavoritos1, &QAction::triggered, this,
          [this] { Protegido([this] { AdicionaraFavoritos1Click(); }); });
  connect(griItens->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int secao) {
    // A section that belongs to no field gives a null pointer and the click is ignored.
    if (db::Field* campo = griItens->CampoDaColuna(secao)) Protegido([&] { griItensTitleButtonClick(*campo); });
  });
  // The dialog button of the formula column: a double click on its cell.
  connect(griItens, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
    db::Field* campo = griItens->CampoDaColuna(i.column());
    if (campo && campo->FieldName() == QLatin1String("CODFORMPREC"))
      Protegido([this] { looCODFORMPRECCustomDlg(); });
  });
  // Colours are asked for cell by cell through the model, so they follow the selection and the
  // fields' ReadOnly flag without being stored.
  if (griItens->Modelo())
    griItens->Modelo()->CellStyle = [this](const db::Field& f, int linha, int papel) {
      return griItensCalcCellColors(f, linha, papel);
    };
  resize(900, 560);
  // Called last because it uses the dataset and the buttons created above.
  FormCreate();
}

// Defined here, where frmAvaliador.h is included, so that the evaluator held by avaliador_ is a
// complete type when it is destroyed.
TfrmAplicPerc::~TfrmAplicPerc() = default;

// ---- creation and closing ------------------------------------------------------------------

void TfrmAplicPerc::FormCreate() {
  TfTovr1::FormCreate();
  // Keeps the text with its markers intact. Each load starts from this copy, since a replaced
  // marker could not be replaced again for the next note.
  sqlProjetado_ = dsetSingle->SQL;
  btnPercentual->setEnabled(false);
  btnCalcular->setEnabled(false);
  btnConfirma->setEnabled(false);
  btnRejeita->setEnabled(false);
  btnExclui->setEnabled(false);
  btnExcluirNao->setEnabled(false);
  // Without a connection the screen stays open with its action buttons disabled and its lists
  // empty.
  if (!DmTSIExiste() || !DmTSI().dba.Connected()) return;
  TDmTSI& dm = DmTSI();
  // The control field takes the database's width; DTPATUCUST is read with
  // the rest of the commercial parameters.
  dm.AjustaTamanhoControle(dsetSingle->FieldByName(QStringLiteral("CONTROLE")));
  // Must come before a note is loaded: ParamComerciais.Custo decides how prices and costs are
  // keyed by location, control and company.
  CarregarParamComerciais();
  dsetSingle->CodUsuario = dm.CodUsuLogado;
  dsetSingle->SetChave(objectName().toUpper());
  dsetSingle->Salva = true;
  TDmEstComercial& est = DmEst();
  pesProduto->SetListTableDLG(est.quelTGFPRO);
  pesGrupo->SetListTableDLG(est.quelTGFGRU);
  // The lists belong to the shared commercial module and may already have been opened by another
  // screen, so only closed ones are opened.
  for (db::Query* q : {est.quelTGFPRO, est.quelTGFGRU})
    if (q && !q->Active()) q->Open();
  queTGFCAB->Open();
}

void TfrmAplicPerc::FormClose() {
  // The evaluator is released first, whether or not the layout can be saved. Saving is skipped
  // while the application is shutting down, and also when FormCreate returned early without
  // setting Salva itself.
  avaliador_.reset();
  if (!QCoreApplication::closingDown() && dsetSingle->Salva)
    Ignora("TfrmAplicPerc::FormClose", "the grid layout is a convenience; the screen closes anyway",
           [this] { dsetSingle->SalvarLista(); });
}

void TfrmAplicPerc::closeEvent(QCloseEvent* e) { TfTovr1::closeEvent(e); }

// ---- loading a note ------------------------------------------------------------------------

void TfrmAplicPerc::CarregaNota() {
  const QString nota = pesNuNota->text().trimmed();
  bool ok = false;
  const qint64 nuNota = nota.toLongLong(&ok);
  // An empty text and one that is not a whole number get the same message. The three inputs are
  // checked before the list is closed, so a typing error leaves the rows on screen.
  if (nota.isEmpty() || !ok) throw Exception(QString::fromUtf8("Informe o nro único da nota de compra."));
  const QString produto = frmAplicPerc::AplicPercCodigo(pesProduto, "produto");
  const QString grupo = frmAplicPerc::AplicPercCodigo(pesGrupo, "grupo");

  dsetSingle->Close();
  // The refusals are kept by SEQUENCIA, which repeats from note to note, so they must not outlive
  // the loaded list.
  Recusados.clear();
  QStringList sql = sqlProjetado_;
  const TParamCusto& custo = ParamComerciais.Custo;
  for (QString& linha : sql) {
    // The marker is replaced together with its default. With prices per location the comparison
    // becomes EXC.CODLOCAL = ITE.CODLOCALORIG, otherwise EXC.CODLOCAL = 0.
    linha.replace(QStringLiteral("/*LOCALPRECO*/0"),
                  custo.PrecoPorLoc ? QStringLiteral("ITE.CODLOCALORIG") : QStringLiteral("0"));
    // A null or empty control is compared as one blank, so items without a control find the price
    // row stored under ' '.
    linha.replace(QStringLiteral("/*CONTROLEPRECO*/' '"),
                  custo.PrecoPorCont ? QStringLiteral("CASE WHEN ITE.CONTROLE IS NULL OR ITE.CONTROLE = '' "
                                                      "THEN ' ' ELSE ITE.CONTROLE END")
                                     : QStringLiteral("' '"));
    // Product and group codes are bound, never pasted.
    if (!produto.isEmpty())
      linha.replace(QStringLiteral("/*CODPROD*/"), QStringLiteral("AND ITE.CODPROD = :CODPRODFILTRO"));
    if (!grupo.isEmpty())
      linha.replace(QStringLiteral("/*CODGRUPOPROD*/"), QStringLiteral("AND PROD.CODGRUPOPROD = :CODGRUPOFILTRO"));
  }
  dsetSingle->SQL = sql;
  // The projected text already sorts by SEQUENCIA upwards, so a change is needed only for another
  // column or for the downward order. Origin is preferred, because a column may have to be sorted
  // under its qualified name.
  if (db::Field* campo = dsetSingle->FindField(OrdemAtual); campo && OrdemAtual != QLatin1String("SEQUENCIA"))
    SetaOrderBy(dsetSingle->SQL, (campo->Origin.isEmpty() ? campo->FieldName() : campo->Origin) +
                                     (OrdemAscendente ? QString() : QStringLiteral(" Desc")));
  else if (!OrdemAscendente)
    SetaOrderBy(dsetSingle->SQL, QStringLiteral("ITE.SEQUENCIA Desc"));
  // Runs on the finished text and before the parameters are set, since it is given the query
  // itself to work on.
  if (DmTSIExiste() && DmTSI().CodUsuLogado != 0) DmTSI().CertificaQuery(*dsetSingle, DmTSI().CodUsuLogado);
  dsetSingle->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  // These parameters exist only when the marker was replaced, hence the same conditions as above.
  // Both texts passed AplicPercCodigo, so toLongLong cannot fail here.
  if (!produto.isEmpty()) dsetSingle->ParamByName(QStringLiteral("CODPRODFILTRO")).SetAsInteger(produto.toLongLong());
  if (!grupo.isEmpty()) dsetSingle->ParamByName(QStringLiteral("CODGRUPOFILTRO")).SetAsInteger(grupo.toLongLong());
  dsetSingle->Open();
}

void TfrmAplicPerc::btnAplicarClick() {
  CarregaNota();
  const bool temLinhas = !dsetSingle->IsEmpty();
  btnExclui->setEnabled(temLinhas);
  btnExcluirNao->setEnabled(temLinhas);
  // A fresh list has no calculated price yet; AtualizaConfirma enables these two again after a
  // calculation.
  btnConfirma->setEnabled(false);
  btnRejeita->setEnabled(false);
  if (!temLinhas) {
    btnPercentual->setEnabled(false);
    throw Exception(QString::fromUtf8("Nenhum registro foi encontrado."));
  }
  btnPercentual->setEnabled(true);
  btnCalcular->setEnabled(true);
  // Every row starts without a formula; posting it computes its suggested
  // value. The first row whose value is 0 stops the marking.
  dsetSingle->DisableControls();
  // The destructor turns the controls back on when the loop ends by break or by an exception;
  // without it the grid would stay frozen. The other loops over the list use the same device.
  struct Libera {
    db::DataSet* ds;
    ~Libera() { ds->EnableControls(); }
  } libera{dsetSingle};
  dsetSingle->First();
  while (!dsetSingle->Eof()) {
    dsetSingle->Edit();
    dsetSingle->FieldByName(QStringLiteral("CODFORMPREC")).SetAsInteger(0);
    dsetSingle->Post();
    // Read after Post, when the calculated field belongs to the row just stored.
    if (dsetSingle->FieldByName(QStringLiteral("vlrsug")).AsFloat() == 0) {
      ui::ShowMessage(QString::fromUtf8("Existem produtos com o valor sugerido igual a zero."));
      break;
    }
    dsetSingle->Next();
  }
  dsetSingle->First();
}

// ---- the suggested value ------------------------------------------------------------------

TDateTime TfrmAplicPerc::DataCusto(const db::DataSet& ds) const {
  // CampoDataCusto names the column to use, so it has to be one of the list's fields; that is why
  // the SELECT carries several dates of the note header.
  return ds.FieldByName(CampoDataCusto()).AsDateTime();
}

// Nothing may escape from here: the dataset calls it while reading and posting, and one bad
// formula would otherwise stop the whole list.
void TfrmAplicPerc::dsetSingleCalcFields(db::DataSet& ds) {
  double valor = 0;
  try {
    valor = CalculaSugerido(ds);
  } catch (const std::exception& e) {
    // A formula or a cost that cannot be computed gives the row 0, which
    // keeps it from being written.
    RegistraIgnorado("TfrmAplicPerc::dsetSingleCalcFields", "a row without a computable value suggests 0",
                     MensagemDe(e));
    valor = 0;
  }
  ds.FieldByName(QStringLiteral("vlrsug")).SetAsFloat(valor);
}

// Belongs to the current row, so callers must be positioned first.
double TfrmAplicPerc::ValorSugerido() { return dsetSingle->FieldByName(QStringLiteral("vlrsug")).AsFloat(); }

double TfrmAplicPerc::CalculaSugerido(const db::DataSet& ds) {
  if (!DmTSIExiste()) return 0;
  TDmTSI& dm = DmTSI();
  // The evaluator is made on the first row that needs it and reused for the others;
  // IniciaVariaveis runs for each row before new values are assigned.
  if (!avaliador_) avaliador_ = std::make_unique<TfrmAvaliador>(dm);
  avaliador_->IniciaVariaveis();
  const double f = dm.ParamDecimal(QStringLiteral("TAXAFINCPA"));
  const double k = dm.ParamDecimal(QStringLiteral("PERCCUSFIXO"));
  const qint64 codProd = ds.FieldByName(QStringLiteral("CODPROD")).AsInteger();
  const qint64 codEmp = ds.FieldByName(QStringLiteral("CODEMP")).AsInteger();
  const TParamCusto& custo = ParamComerciais.Custo;

  // Managerial cost of the latest cost row not after the cost date.
  const TDateTime data = os::DateOf(DataCusto(ds));
  queTGFCUS->Close();
  queTGFCUS->ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
  // When costs are not kept per company they are looked up under company 1.
  queTGFCUS->ParamByName(QStringLiteral("CODEMP")).SetAsInteger(custo.CustoPorEmp ? codEmp : 1);
  queTGFCUS->ParamByName(QStringLiteral("CODLOCAL"))
      .SetAsInteger(LocalCusto(static_cast<int>(ds.FieldByName(QStringLiteral("CODLOCALORIG")).AsInteger())));
  queTGFCUS->ParamByName(QStringLiteral("CONTROLE"))
      .SetAsString(ControleCusto(ds.FieldByName(QStringLiteral("CONTROLE")).AsString()));
  queTGFCUS->ParamByName(QStringLiteral("DIASEGUINTE")).SetAsDateTime(data + 1);
  queTGFCUS->Open();
  // No cost row means a managerial cost of 0, so the margin branches also give 0 and the row will
  // not be priced.
  const double g = queTGFCUS->IsEmpty() ? 0 : queTGFCUS->FieldByName(QStringLiteral("CUSGER")).AsFloat();
  queTGFCUS->Close();

  // Internal ICMS of the company's state for the product.
  queEmpresa->Close();
  queEmpresa->ParamByName(QStringLiteral("CODEMP")).SetAsInteger(codEmp);
  queEmpresa->Open();
  double a = 0;
  if (!queEmpresa->IsEmpty()) {
    const QString uf = queEmpresa->FieldByName(QStringLiteral("UF")).AsString();
    const int codCid = static_cast<int>(queEmpresa->FieldByName(QStringLiteral("CODCID")).AsInteger());
    const auto linhas = DmEst().AbreAliquotaInterna(
        uf, static_cast<int>(codProd), codCid,
        static_cast<int>(ds.FieldByName(QStringLiteral("CODGRUPOPROD")).AsInteger()));
    // The rate is lowered by the base reduction: 18 with a reduction of 10 gives 18 * 0.9 = 16.2.
    // Only the first line is used, and a remains 0 when there is none.
    if (!linhas.isEmpty()) a = linhas.first().Aliq * (1 - linhas.first().RedBase / 100);
  }
  queEmpresa->Close();

  // The formula variables from the latest cost row of product and company.
  queVariaveis->Close();
  queVariaveis->ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
  queVariaveis->ParamByName(QStringLiteral("CODEMP")).SetAsInteger(codEmp);
  queVariaveis->Open();
  // With no cost row the variables keep what IniciaVariaveis left in them, and the formula is
  // still evaluated.
  if (!queVariaveis->IsEmpty()) {
    auto var = [&](const char* nome, const char* campo) {
      avaliador_->AtribuiVariavel(QLatin1String(nome), queVariaveis->FieldByName(QLatin1String(campo)).AsFloat());
    };
    var("CusSemICM", "ENTRADASEMICMS");
    var("CusComICM", "ENTRADACOMICMS");
    var("CusVar", "CUSVARIAVEL");
    var("CusRep", "CUSREP");
    var("CusGer", "CUSGER");
  }
  queVariaveis->Close();

  const double margem = ds.FieldByName(QStringLiteral("MARGLUCRO")).AsFloat();
  // A margin sum of 100 or more has no price: the value is 0.
  auto porMargem = [&](double soma) { return soma >= 100 ? 0.0 : g / (1 - soma / 100) * (1 + f / 100); };
  double valor = 0;
  const qint64 formula = ds.FieldByName(QStringLiteral("CODFORMPREC")).AsInteger();
  // The order of the tests matters: an item with tax substitution ignores a chosen formula, a
  // formula replaces the margin calculation entirely, and code 0 means no formula.
  if (ds.FieldByName(QStringLiteral("VLRSUBST")).AsFloat() > 0)
    valor = porMargem(margem + k);  // tax substitution already paid: no ICMS, no formula
  else if (formula != 0)
    valor = avaliador_->AvaliaFormula(avaliador_->FormulaPrecoTabela(static_cast<int>(formula)));
  else
    valor = porMargem(margem + k + a);
  return Arredonda(valor, 2);
}

// Catches a negative percentage typed in the grid; btnPercentualClick makes the same check for the
// edit box before it touches a row.
void TfrmAplicPerc::dsetSingleBeforePost() {
  if (dsetSingle->FieldByName(QStringLiteral("PERCENTUAL")).AsFloat() < 0)
    throw Exception(QString::fromUtf8("Informe um percentual positivo."));
}

// ---- formulas -----------------------------------------------------------------------------

void TfrmAplicPerc::AplicaFormulaEmTodas(const QVariant& codigo) {
  if (!dsetSingle->Active()) return;
  dsetSingle->DisableControls();
  struct Libera {
    db::DataSet* ds;
    ~Libera() { ds->EnableControls(); }
  } libera{dsetSingle};
  // The loop leaves the cursor at the end, so the position is kept and restored. Record numbers
  // start at 1; 0 or less means there is nothing to go back to.
  const int atual = dsetSingle->RecNo();
  dsetSingle->First();
  while (!dsetSingle->Eof()) {
    // Each Post recalculates vlrsug with the new formula. It also runs the check in
    // dsetSingleBeforePost.
    dsetSingle->Edit();
    dsetSingle->FieldByName(QStringLiteral("CODFORMPREC")).SetValue(codigo);
    dsetSingle->Post();
    dsetSingle->Next();
  }
  if (atual > 0) dsetSingle->SetRecNo(atual);
}

void TfrmAplicPerc::popFormPrecoClick() {
  if (!dsetSingle->Active() || dsetSingle->IsEmpty()) return;
  TfrmCarForm dlg(this);
  dlg.PosicionaFormula(dsetSingle->FieldByName(QStringLiteral("CODFORMPREC")).AsString());
  if (dlg.exec() != ui::mrOk) return;
  FormulaEscolhida = dlg.pesChave->text().trimmed();
  bool ok = false;
  const qint64 codigo = FormulaEscolhida.toLongLong(&ok);
  // A key that is empty or not a number clears the formula: code 0 goes to all rows, which return
  // to the margin calculation.
  AplicaFormulaEmTodas(ok ? QVariant(codigo) : QVariant(0));
}

void TfrmAplicPerc::looCODFORMPRECCustomDlg() {
  if (!dsetSingle->Active() || dsetSingle->IsEmpty()) return;
  // The list of formulas is opened when first needed and then stays open.
  if (!quePesq->Active()) quePesq->Open();
  pesFormula->setText(dsetSingle->FieldByName(QStringLiteral("CODFORMPREC")).AsString());
  pesFormula->AbrePesquisa();
  if (pesFormula->ModalResult == ui::mrOk) {
    // The chosen code is posted on the current row first; the value then spread to the whole list
    // is read back from that row.
    dsetSingle->Edit();
    dsetSingle->FieldByName(QStringLiteral("CODFORMPREC")).SetAsString(pesFormula->text());
    dsetSingle->Post();
  }
  AplicaFormulaEmTodas(dsetSingle->FieldByName(QStringLiteral("CODFORMPREC")).Value());
}

// ---- percentage and calculation -----------------------------------------------------------

void TfrmAplicPerc::btnPercentualClick() {
  const QString texto = edtPercentual->text().trimmed();
  double perc = 0;
  // os::TryStrToFloat reports failure through its result instead of throwing, so bad text and an
  // explicit 0 can share the message below.
  const bool ok = !texto.isEmpty() && os::TryStrToFloat(texto, perc);
  if (texto.isEmpty() || !ok || perc == 0) {
    edtPercentual->setFocus();
    throw Exception(QString::fromUtf8("Não existe percentual para colocar nos produtos."));
  }
  if (perc < 0) throw Exception(QString::fromUtf8("Informe um percentual positivo."));
  dsetSingle->DisableControls();
  struct Libera {
    db::DataSet* ds;
    ~Libera() { ds->EnableControls(); }
  } libera{dsetSingle};
  dsetSingle->First();
  while (!dsetSingle->Eof()) {
    dsetSingle->Edit();
    // Overwrites percentages typed row by row. VLRCALC does not change until btnCalcularClick
    // runs.
    dsetSingle->FieldByName(QStringLiteral("PERCENTUAL")).SetAsFloat(perc);
    dsetSingle->Post();
    dsetSingle->Next();
  }
  dsetSingle->First();
}

void TfrmAplicPerc::btnCalcularClick() {
  if (!dsetSingle->Active()) return;
  TDmTSI& dm = DmTSI();
  // The server's date is used, so the version found is the one btnConfirmaClick would write to on
  // the same day, whatever the workstation's clock says.
  const TDateTime hoje = os::DateOf(dm.DataServidor());
  queTGFTAB->Close();
  queTGFTAB->ParamByName(QStringLiteral("DTVIGOR")).SetAsDate(hoje);
  queTGFTAB->Open();
  // Without a version for today no product can have been repriced today, and the question per
  // product is skipped.
  const bool temVersao = !queTGFTAB->IsEmpty();
  const qint64 nuTab = temVersao ? queTGFTAB->FieldByName(QStringLiteral("NUTAB")).AsInteger() : 0;
  queTGFTAB->Close();

  ui::Ampulheta ampulheta;
  dsetSingle->DisableControls();
  struct Libera {
    db::DataSet* ds;
    ~Libera() { ds->EnableControls(); }
  } libera{dsetSingle};
  dsetSingle->First();
  while (!dsetSingle->Eof()) {
    const double perc = dsetSingle->FieldByName(QStringLiteral("PERCENTUAL")).AsFloat();
    const qint64 seq = dsetSingle->FieldByName(QStringLiteral("SEQUENCIA")).AsInteger();
    // Rows without a percentage are not asked about; they count as accepted but get no value in
    // the step below.
    bool calcula = true;
    if (temVersao && perc != 0) {
      queTGFEXC->Close();
      queTGFEXC->ParamByName(QStringLiteral("NUTAB")).SetAsInteger(nuTab);
      queTGFEXC->ParamByName(QStringLiteral("CODPROD"))
          .SetAsInteger(dsetSingle->FieldByName(QStringLiteral("CODPROD")).AsInteger());
      // LocalPreco and ControlePreco build the same key that the confirmation uses, so the
      // question concerns exactly the price row that would be written.
      queTGFEXC->ParamByName(QStringLiteral("CODLOCAL"))
          .SetAsInteger(LocalPreco(static_cast<int>(dsetSingle->FieldByName(QStringLiteral("CODLOCALORIG")).AsInteger())));
      queTGFEXC->ParamByName(QStringLiteral("CONTROLE"))
          .SetAsString(ControlePreco(dsetSingle->FieldByName(QStringLiteral("CONTROLE")).AsString()));
      queTGFEXC->Open();
      const bool jaAtualizado = !queTGFEXC->IsEmpty();
      queTGFEXC->Close();
      if (jaAtualizado) {
        const int r = ui::MessageDlg(
            QStringLiteral("O preço do produto ") + dsetSingle->FieldByName(QStringLiteral("CODPROD")).AsString() +
                QStringLiteral(" - ") + dsetSingle->FieldByName(QStringLiteral("DESCRPROD")).AsString() +
                QStringLiteral("\r\n") + QString::fromUtf8("já foi atualizado hoje . Deseja atualizar novamente ?"),
            ui::MsgDlgType::Confirmation, ui::mbYesNo);
        calcula = r == ui::mrYes;
      }
    }
    if (calcula) {
      // Answering yes on a later calculation withdraws an earlier no for the same row.
      Recusados.remove(seq);
      const double sugerido = ValorSugerido();
      if (perc != 0 && sugerido != 0) {
        dsetSingle->Edit();
        // The calculated value is shown read only: only this step writes it.
        SetaValorCampo(dsetSingle->FieldByName(QStringLiteral("VLRCALC")), Arredonda(sugerido * (1 + perc / 100), 2));
        dsetSingle->Post();
      }
    } else {
      // A refused row may still hold a VLRCALC from an earlier calculation, so its sequence is
      // remembered to make the confirmation pass over it.
      Recusados.insert(seq);
    }
    dsetSingle->Next();
  }
  // Goes back to the first row before AtualizaConfirma, which looks at the current row's suggested
  // value.
  dsetSingle->First();
  AtualizaConfirma();
}

void TfrmAplicPerc::AtualizaConfirma() {
  // Needs an open, non-empty list with pending edits and a positive suggestion on the current row.
  // UpdatesPending and ValorSugerido are reached only once Active is true.
  const bool pode = dsetSingle->Active() && dsetSingle->UpdatesPending() && !dsetSingle->IsEmpty() &&
                    ValorSugerido() > 0;
  btnConfirma->setEnabled(pode);
  btnRejeita->setEnabled(pode);
}

// ---- confirmation and rejection -----------------------------------------------------------

void TfrmAplicPerc::btnConfirmaClick() {
  TDmTSI& dm = DmTSI();
  bool inc = true, alt = true, exc = true, prop = true, esp = true;
  // The flags are filled in by reference for the form's class name; of the five only alt, the
  // right to change, matters here.
  dm.PegaAcessoForm(QString::fromLatin1(metaObject()->className()), inc, alt, exc, prop, esp);
  if (!alt) throw Exception(QString::fromUtf8(textosForm::kAlteracaoProibida));
  // Disabled before anything is written, so one calculation is not confirmed twice; a new
  // calculation enables the buttons again.
  btnConfirma->setEnabled(false);
  btnRejeita->setEnabled(false);
  if (!dsetSingle->Active() || !dsetSingle->UpdatesPending()) return;

  // The server is asked for the time once, and the day is taken from that instant, so the two
  // cannot fall on different days around midnight.
  const TDateTime agora = dm.DataHoraServidor();
  const TDateTime hoje = os::DateOf(agora);
  auto grava = [&] {
    // Today's version of table 0 (made once however many confirm at once).
    const qint64 versao = VersaoTabelaPreco(dm, 0, conv::DiaComoMomento(hoje),
                                            {os::ToQDateTime(agora), db::FieldType::DateTime}, false);
    if (versao == 0) throw Exception(TDmTSI::MensagemSemCodigoNovo());
    const int atual = dsetSingle->RecNo();
    dsetSingle->DisableControls();
    struct Libera {
      db::DataSet* ds;
      int registro;
      ~Libera() {
        // Restores the user's row before the controls come back, so the grid does not jump; the
        // range check covers an empty or shorter list.
        if (registro > 0 && registro <= ds->RecordCount()) ds->SetRecNo(registro);
        ds->EnableControls();
      }
    } libera{dsetSingle, atual};
    for (dsetSingle->First(); !dsetSingle->Eof(); dsetSingle->Next()) {
      const double perc = dsetSingle->FieldByName(QStringLiteral("PERCENTUAL")).AsFloat();
      const double preco = dsetSingle->FieldByName(QStringLiteral("VLRCALC")).AsFloat();
      const qint64 seq = dsetSingle->FieldByName(QStringLiteral("SEQUENCIA")).AsInteger();
      // A price of 0 or less is never written.
      if (perc == 0 || ValorSugerido() == 0 || Recusados.contains(seq) || preco <= 0) continue;
      GravaPrecoVersao(dm.dba, versao, dsetSingle->FieldByName(QStringLiteral("CODPROD")).AsInteger(),
                       LocalPreco(static_cast<int>(dsetSingle->FieldByName(QStringLiteral("CODLOCALORIG")).AsInteger())),
                       ControlePreco(dsetSingle->FieldByName(QStringLiteral("CONTROLE")).AsString()), preco);
    }
  };
  {
    // A transaction of its own, or a savepoint in the caller's: a failure
    // undoes only what this confirmation wrote; ending the caller's
    // transaction stays with its owner.
    db::Transaction t(dm.dba);
    grava();
    // Reached only when every price was written; an exception from grava leaves the block without
    // the commit, and the success message is not shown.
    t.Commit();
  }
  ui::ShowMessage(QString::fromUtf8("Produto(s) atualizados com sucesso."));
}

void TfrmAplicPerc::btnRejeitaClick() {
  // The list is read again; the main transaction is not touched.
  btnAplicarClick();
  btnConfirma->setEnabled(false);
  btnRejeita->setEnabled(false);
}

// ---- removing rows ------------------------------------------------------------------------

void TfrmAplicPerc::btnExcluiClick() {
  if (!dsetSingle->Active() || dsetSingle->IsEmpty()) return;
  ui::Ampulheta ampulheta;
  QList<int> linhas;
  if (griItens->selectionModel())
    for (const QModelIndex& i : griItens->selectionModel()->selectedRows()) linhas << i.row();
  // With no row selected the current one is removed. Record numbers start at 1 and grid rows at 0,
  // hence the - 1 here and the + 1 below.
  if (linhas.isEmpty()) linhas << dsetSingle->RecNo() - 1;
  // Deleting from the bottom up keeps the remaining numbers right: with rows 2 and 5 chosen,
  // removing 2 first would turn 5 into 4.
  std::sort(linhas.begin(), linhas.end(), std::greater<int>());
  // Cleared once the numbers are copied, so the selection does not slide onto other rows while
  // they are deleted.
  if (griItens->selectionModel()) griItens->selectionModel()->clearSelection();
  for (int linha : linhas) {
    if (linha < 0 || linha >= dsetSingle->RecordCount()) continue;
    dsetSingle->SetRecNo(linha + 1);
    dsetSingle->Delete();
  }
}

void TfrmAplicPerc::btnExcluirNaoClick() {
  if (!dsetSingle->Active() || dsetSingle->IsEmpty()) return;
  ui::Ampulheta ampulheta;
  // Rows to keep, noted before any deletion. An empty selection keeps none, so the whole list is
  // removed.
  QSet<int> marcadas;
  if (griItens->selectionModel())
    for (const QModelIndex& i : griItens->selectionModel()->selectedRows()) marcadas << i.row();
  // Going upwards, a deletion shifts only rows already visited, so the numbers in marcadas hold
  // for those still to come.
  for (int linha = dsetSingle->RecordCount() - 1; linha >= 0; --linha) {
    if (marcadas.contains(linha)) continue;
    dsetSingle->SetRecNo(linha + 1);
    dsetSingle->Delete();
  }
  if (griItens->selectionModel()) griItens->selectionModel()->clearSelection();
}

// ---- sorting and colours ------------------------------------------------------------------

void TfrmAplicPerc::griItensTitleButtonClick(db::Field& campo) {
  // An empty text means the column may be sorted; otherwise it is the message to show.
  const QString recusa = basesForm::RecusaOrdenacao(*dsetSingle, campo);
  if (!recusa.isEmpty()) throw Exception(recusa);
  // A new column starts upwards and a second click on the same one reverses it.
  if (campo.FieldName().compare(OrdemAtual, Qt::CaseInsensitive) != 0)
    OrdemAscendente = true;
  else
    OrdemAscendente = !OrdemAscendente;
  OrdemAtual = campo.FieldName().toUpper();
  // With no list loaded the choice is only remembered, and CarregaNota applies it at the next
  // load.
  if (!dsetSingle->Active()) return;
  // The list is read again in the new order (its edits go with it).
  btnAplicarClick();
}

QVariant TfrmAplicPerc::griItensCalcCellColors(const db::Field& campo, int linha, int papel) const {
  // An empty variant leaves the cell's normal look, so editable columns stand out against the
  // button-coloured read-only ones. Selected rows are left alone so that the selection stays
  // visible.
  if (papel != Qt::BackgroundRole || !campo.ReadOnly) return QVariant();
  if (griItens->selectionModel() && griItens->selectionModel()->isRowSelected(linha, QModelIndex())) return QVariant();
  return QApplication::palette().color(QPalette::Button);
}

QVariant TfrmAplicPerc::griItensCalcTitleAttributes(const db::Field& campo, int papel) const {
  // Only the title of the sort column is coloured: the highlight colour for upward order, the dark
  // one for downward, with the highlighted text colour on both.
  if (campo.FieldName().compare(OrdemAtual, Qt::CaseInsensitive) != 0) return QVariant();
  if (papel == Qt::BackgroundRole)
    return QApplication::palette().color(OrdemAscendente ? QPalette::Highlight : QPalette::Dark);
  if (papel == Qt::ForegroundRole) return QApplication::palette().color(QPalette::HighlightedText);
  return QVariant();
}

// ---- the note list's status ---------------------------------------------------------------

void TfrmAplicPerc::queTGFCABSTATUSNOTAGetText(const db::Field& campo, QString& texto, bool) {
  // "A" and "L" have their own texts; any other status, an empty one included, shows as
  // "Pendente".
  const QString s = campo.AsString();
  if (s == QLatin1String("A"))
    texto = QStringLiteral("Em Andamento");
  else if (s == QLatin1String("L"))
    texto = QStringLiteral("Liberado");
  else
    texto = QStringLiteral("Pendente");
}

void TfrmAplicPerc::queTGFCABSTATUSNOTASetText(db::Field& campo, const QString& texto) {
  // The reverse of the texts above. Every text that is not one of the first two is stored as "P",
  // so the two functions must be changed together.
  if (texto == QLatin1String("Em Andamento"))
    campo.SetAsString(QStringLiteral("A"));
  else if (texto == QLatin1String("Liberado"))
    campo.SetAsString(QStringLiteral("L"));
  else
    campo.SetAsString(QStringLiteral("P"));
}

// ---- printing and favourites ----------------------------------------------------------------

void TfrmAplicPerc::AdicionaraFavoritos1Click() { ui::EnviaMensagemPrincipal(ui::MSG_ADICIONA_FAVORITOS, this); }

bool TfrmAplicPerc::RecebeMensagem(int mensagem, QWidget*) {
  // False tells the sender that the message was not for this screen; true is returned for both
  // print messages, even when no list is open and nothing is printed.
  if (mensagem != ui::MSG_IMPRIMIR && mensagem != ui::MSG_VISUALIZAR) return false;
  Protegido([&] { Imprime(mensagem == ui::MSG_IMPRIMIR); });
  return true;
}

void TfrmAplicPerc::Imprime(bool imprimir) {
  if (!dsetSingle->Active()) return;
  ui::Ampulheta ampulheta;
  TrelCadBa listagem;
  // Prints the list as loaded and edited, under the window's title. The flag is true for the print
  // message and false for the preview.
  listagem.ImprimeDataSet(windowTitle(), *dsetSingle, imprimir);
}
