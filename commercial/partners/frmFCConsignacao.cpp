/*
 * Lists the consignment items still pending for a partner, or for the partners under one head
 * office, and totals their quantity. SqlConsignacoes turns a set of options into SQL with bound
 * parameters, and the sheet fills those options from its controls. Loading a partner normally just
 * records whose items to show; LeLista then reads the operation types from system parameters,
 * opens either the detailed or the grouped query and sums the rows. The filter dialog is fed by a
 * dry run of the detailed query in the constructor, so that query must be open while the dialog is
 * initialised. Sorting is done by the database, so a title click rereads the list.
 */
#include "commercial/partners/frmFCConsignacao.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/TovGrade.h"
#include "base/forms/intervalos.h"
#include "base/componentes/CalendarioEdit.h"
#include "base/forms/tovr1DB.h"
#include "base/frmFiltros.h"
#include "base/servicos/IDmTGF.h"
#include "base/componentes/corTituloOrdem.h"
#include "commercial/partners/colunasFicha.h"
#include "commercial/partners/fichaNotas.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/os/DateTime.h"
#include "platform/os/Regional.h"
#include "platform/ui/Ampulheta.h"

namespace fichaConsignacao {

// This list both builds the outer SELECT of the detailed query and decides which columns may be
// sorted. Each name must therefore also be produced by the inner query of SqlConsignacoes, or the
// statement will not run.
const QStringList& ColunasDetalhe() {
  static const QStringList c{QStringLiteral("CODPROD"),  QStringLiteral("DESCRPROD"), QStringLiteral("CODVEND"),
                             QStringLiteral("APELIDO"),  QStringLiteral("CODEMP"),    QStringLiteral("CODLOCALORIG"),
                             QStringLiteral("CONTROLE"), QStringLiteral("QTD"),       QStringLiteral("DTNEG"),
                             QStringLiteral("DTFATUR"),  QStringLiteral("DTENTSAI"),  QStringLiteral("NUMNOTA"),
                             QStringLiteral("DTVAL"),    QStringLiteral("CODPARC"),   QStringLiteral("NOMEPARC"),
                             QStringLiteral("COMPLDESC"), QStringLiteral("CODVOL"),   QStringLiteral("REFFORN"),
                             QStringLiteral("REFERENCIA"), QStringLiteral("MARCA")};
  return c;
}

// Serves only to validate the sort column; the grouped SELECT and its GROUP BY are written out by
// hand in SqlConsignacoes and must be changed together with it. CODPARC and NOMEPARC here stand
// for the head office's code and name, which the grouped SELECT returns under those aliases.
const QStringList& ColunasAgrupadas() {
  static const QStringList c{QStringLiteral("CODPROD"), QStringLiteral("DESCRPROD"),  QStringLiteral("CODVEND"),
                             QStringLiteral("APELIDO"), QStringLiteral("CODPARC"),    QStringLiteral("NOMEPARC"),
                             QStringLiteral("MARCA"),   QStringLiteral("REFERENCIA"), QStringLiteral("REFFORN"),
                             QStringLiteral("COMPLDESC"), QStringLiteral("CODVOL"),   QStringLiteral("QTD")};
  return c;
}

// Takes what follows the last " AS " of a SELECT item: "CAB.XYZ AS Xyz" gives "XYZ". The match is
// case-sensitive, and an item without " AS " comes back whole, qualifier included, which the outer
// SELECT could not resolve.
QString NomeExtra(const QString& item) { return item.section(QStringLiteral(" AS "), -1).trimmed().toUpper(); }

// The sort column is put into the SQL as text, not as a parameter, so it must match a known name.
// QTD is refused in both modes. Extra columns are accepted only in the detailed list, because the
// grouped query neither selects nor groups by them.
bool OrdemValida(const QString& coluna, bool agrupado, const QStringList& extras) {
  const QString c = coluna.trimmed().toUpper();
  if (c == QLatin1String("QTD")) return false;
  if (agrupado) return ColunasAgrupadas().contains(c);
  if (ColunasDetalhe().contains(c)) return true;
  for (const QString& e : extras)
    if (NomeExtra(e) == c) return true;
  return false;
}

// Builds a derived table of pending items, CSG, and wraps it in a detailed or a grouped SELECT.
// The pending quantity is the negotiated less the delivered one, with a null delivery counted as
// zero: 10 negotiated and 4 delivered give 6. Tops must not be empty, since that would produce "IN
// ()"; LeLista throws before that point and the constructor passes -1.
fichaFin::TSql SqlConsignacoes(const TOpcoes& o) {
  fichaFin::TSql s;
  QStringList tops;
  // One parameter per operation type: two types give ":TOPCONSIG0, :TOPCONSIG1". The name in the
  // SQL and the name in Params come from the same index and must stay equal.
  for (int i = 0; i < o.Tops.size(); ++i) {
    tops << QStringLiteral(":TOPCONSIG%1").arg(i);
    s.Params << qMakePair(QStringLiteral("TOPCONSIG%1").arg(i),
                          db::BoundValue{QVariant(static_cast<qlonglong>(o.Tops[i])), db::FieldType::Integer});
  }
  // The pending items, as rows of their own; the list (and the filter's
  // conditions) reads their columns by name.
  const QStringList itens{
      QStringLiteral("SELECT ITE.CODPROD, PRO.DESCRPROD, CAB.CODVEND, VEN.APELIDO, CAB.CODEMP, ITE.CODLOCALORIG, ITE.CONTROLE,"),
      QStringLiteral("(ITE.QTDNEG - COALESCE(ITE.QTDENTREGUE, 0)) AS QTD, CAB.DTNEG, CAB.DTFATUR, CAB.DTENTSAI, CAB.NUMNOTA,"),
      QStringLiteral("CAB.DTVAL, CAB.CODPARC, PAR.NOMEPARC, PRO.COMPLDESC, PRO.CODVOL, PRO.REFFORN, PRO.REFERENCIA, PRO.MARCA,"),
      QStringLiteral("PAR.CODPARCMATRIZ, MAT.NOMEPARC AS NOMEMATRIZ") +
          (o.Extras.isEmpty() ? QString() : QStringLiteral(", ") + o.Extras.join(QStringLiteral(", "))),
      QStringLiteral("FROM TGFITE ITE"),
      QStringLiteral("INNER JOIN TGFCAB CAB ON ITE.NUNOTA = CAB.NUNOTA"),
      QStringLiteral("INNER JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"),
      QStringLiteral("INNER JOIN TGFPAR PAR ON PAR.CODPARC = CAB.CODPARC"),
      QStringLiteral("LEFT JOIN TGFVEN VEN ON VEN.CODVEND = CAB.CODVEND"),
      QStringLiteral("LEFT JOIN TGFPAR MAT ON MAT.CODPARC = PAR.CODPARCMATRIZ"),
      o.PorMatriz ? QStringLiteral("WHERE PAR.CODPARCMATRIZ = :CODPARC") : QStringLiteral("WHERE CAB.CODPARC = :CODPARC"),
      QStringLiteral("AND ITE.PENDENTE = 'S' AND CAB.STATUSNOTA = 'L' AND CAB.PENDENTE = 'S'"),
      QStringLiteral("AND CAB.CODTIPOPER IN (") + tops.join(QStringLiteral(", ")) + QLatin1Char(')'),
      QStringLiteral("AND CAB.DTNEG >= :DTINI AND CAB.DTNEG <= :DTFIM"),
      QStringLiteral("/* INICIO CERTIFICACAO TGFCAB=CAB */"),
      QStringLiteral("/* FIM CERTIFICACAO */")};
  // A column that is not valid in the current mode falls back to CODPROD but keeps the direction.
  // This happens when the list is sorted by DTNEG and the user then turns grouping on: Ordem still
  // holds DTNEG, which the grouped query lacks.
  const QString ordem = QStringLiteral("ORDER BY ") + (OrdemValida(o.Ordem, o.Agrupado, o.Extras) ? o.Ordem.trimmed().toUpper()
                                                                                         : QStringLiteral("CODPROD")) +
                        (o.Ascendente ? QString() : QStringLiteral(" DESC"));
  // The parentheses keep an OR among the filter conditions from undoing the rest of the WHERE. The
  // conditions are joined by blanks alone, so any connective must already be in their text. Both
  // outer queries carry "WHERE 1 = 1" so that this piece can start with AND.
  const QString filtro = o.Filtros.isEmpty() ? QString()
                                             : QStringLiteral("AND (") + o.Filtros.join(QLatin1Char(' ')) + QLatin1Char(')');
  if (o.Agrupado) {
    // The filter applies to the item rows before they are summed, so it can use inner columns that
    // the grouped result does not show. Rows merge by product, seller and head office: two
    // partners of one head office with 10 and 5 of the same product under the same seller become a
    // single row of 15.
    s.Linhas << QStringLiteral("SELECT CODPROD, DESCRPROD, CODVEND, APELIDO, CODPARCMATRIZ AS CODPARC, NOMEMATRIZ AS NOMEPARC,")
             << QStringLiteral("MARCA, REFERENCIA, REFFORN, COMPLDESC, CODVOL, SUM(QTD) AS QTD") << QStringLiteral("FROM (")
             << itens << QStringLiteral(") CSG") << QStringLiteral("WHERE 1 = 1") << filtro
             << QStringLiteral("GROUP BY CODPROD, DESCRPROD, CODVEND, APELIDO, CODPARCMATRIZ, NOMEMATRIZ, MARCA, REFERENCIA,")
             << QStringLiteral("REFFORN, COMPLDESC, CODVOL") << ordem;
  } else {
    QStringList colunas = ColunasDetalhe();
    // The outer SELECT sees only the aliases of the derived table, so an extra column goes in by
    // its name and not by its "CAB." expression.
    for (const QString& e : o.Extras) colunas << NomeExtra(e);
    s.Linhas << QStringLiteral("SELECT ") + colunas.join(QStringLiteral(", ")) << QStringLiteral("FROM (") << itens
             << QStringLiteral(") CSG") << QStringLiteral("WHERE 1 = 1") << filtro << ordem;
  }
  s.Params << qMakePair(QStringLiteral("CODPARC"), db::BoundValue{QVariant(static_cast<qlonglong>(o.Codigo)), db::FieldType::Integer})
           << qMakePair(QStringLiteral("DTINI"), db::BoundValue{o.Inicio, db::FieldType::Date})
           << qMakePair(QStringLiteral("DTFIM"), db::BoundValue{o.Fim, db::FieldType::Date});
  // The filter's own parameters join the same list, so their names must differ from CODPARC,
  // DTINI, DTFIM and the TOPCONSIG series.
  s.Params += o.ParamsFiltros;
  return s;
}

}  // namespace fichaConsignacao

namespace frmFCConsignacao {

// Sets captions, formats and widths on the fields of either query. Columns are looked up with
// FindField and skipped when absent, which lets one table of captions serve the grouped query,
// where the dates, the note number and others do not exist.
void Rotula(db::DataSet& ds, bool agrupado) {
  TDmTSI* dm = basesForm::Modulo();
  // A caption the installation may rename: the system parameter's text when it is filled,
  // otherwise the default given here, which also applies when there is no data module.
  auto param = [dm](const char* chave, const char* padrao) {
    const QString t = dm ? dm->ParamTexto(QLatin1String(chave)).trimmed() : QString();
    return t.isEmpty() ? QString::fromUtf8(padrao) : t;
  };
  const QList<QPair<QString, QString>> r{
      {QStringLiteral("CODPROD"), QStringLiteral("Cód.Produto")},
      {QStringLiteral("DESCRPROD"), QString::fromUtf8("Descrição Produto")},
      {QStringLiteral("CODVEND"), QStringLiteral("Vendedor")},
      {QStringLiteral("APELIDO"), QStringLiteral("Nome Vendedor")},
      {QStringLiteral("CODEMP"), QStringLiteral("Empresa")},
      {QStringLiteral("CODLOCALORIG"), QStringLiteral("Local")},
      {QStringLiteral("CONTROLE"), QStringLiteral("Controle")},
      {QStringLiteral("QTD"), QStringLiteral("Qtd.Pendente")},
      {QStringLiteral("DTNEG"), QStringLiteral("Dt.Negoc.")},
      {QStringLiteral("DTFATUR"), QStringLiteral("Dt.Faturamento")},
      {QStringLiteral("DTENTSAI"), QString::fromUtf8("Dt.Ent./Saída")},
      {QStringLiteral("NUMNOTA"), QStringLiteral("Nro Nota")},
      {QStringLiteral("DTVAL"), QStringLiteral("Dt.Validade")},
      {QStringLiteral("CODPARC"), agrupado ? QString::fromUtf8("Cód. Matriz/Convênio") : QStringLiteral("Cód. Parceiro")},
      {QStringLiteral("NOMEPARC"), agrupado ? QString::fromUtf8("Nome Matriz/Convênio") : QStringLiteral("Parceiro")},
      {QStringLiteral("COMPLDESC"), param("DESCRCOMPL", "Complemento")},
      {QStringLiteral("CODVOL"), QStringLiteral("Unidade")},
      {QStringLiteral("REFFORN"), QString::fromUtf8("Referência Fornecedor")},
      {QStringLiteral("REFERENCIA"), param("DESCRREF", "Referência")},
      {QStringLiteral("MARCA"), param("DESCRMARCA", "Marca")}};
  for (int i = 0; i < ds.FieldCount(); ++i) ds.Fields(i).ReadOnly = true;
  for (const auto& p : r)
    if (db::Field* f = ds.FindField(p.first)) f->DisplayLabel = p.second;
  if (db::Field* f = ds.FindField(QStringLiteral("QTD"))) f->DisplayFormat = QStringLiteral("#,##0.0000");
  for (const char* n : {"DESCRPROD", "COMPLDESC"})
    if (db::Field* f = ds.FindField(QLatin1String(n))) f->DisplayWidth = 40;
}

}  // namespace frmFCConsignacao

// Builds the controls, wires them and prepares the filter dialog. The order matters towards the
// end: the dry run needs the extra columns to be known and fires the field handler, which looks at
// the purchase button.
TfrmFCConsignacao::TfrmFCConsignacao(QWidget* dono) : TFolhaFicha(dono) {
  setObjectName(QStringLiteral("frmFCConsignacao"));
  setWindowTitle(QString::fromUtf8("Consignações"));
  TDmTSI* dm = basesForm::Modulo();
  db::Connection* c = dm ? &dm->dba : nullptr;
  queNotaConsig = new TTovQuery(this, c);
  queNotaConsig->setObjectName(QStringLiteral("queNotaConsig"));
  queNotaConsigAgrup = new TTovQuery(this, c);
  queNotaConsigAgrup->setObjectName(QStringLiteral("queNotaConsigAgrup"));
  // Field settings are applied here because the fields are defined anew when a query is opened,
  // and the captions depend on the state at that moment. The partner columns show only when
  // listing by head office, as otherwise each row would repeat the same partner. For purchases,
  // the seller columns are captioned as the buyer.
  queNotaConsig->OnFieldsDefined = [this](db::DataSet& ds) {
    frmFCConsignacao::Rotula(ds, false);
    for (const char* n : {"CODPARC", "NOMEPARC"})
      if (db::Field* f = ds.FindField(QLatin1String(n))) f->Visible = PorMatriz;
    if (rbCompras && rbCompras->isChecked()) {
      ds.FieldByName(QStringLiteral("CODVEND")).DisplayLabel = QStringLiteral("Comprador");
      ds.FieldByName(QStringLiteral("APELIDO")).DisplayLabel = QStringLiteral("Nome Comprador");
    }
  };
  // Same rules as the detailed query, except that the partner columns are captioned as the head
  // office.
  queNotaConsigAgrup->OnFieldsDefined = [this](db::DataSet& ds) {
    frmFCConsignacao::Rotula(ds, true);
    for (const char* n : {"CODPARC", "NOMEPARC"})
      if (db::Field* f = ds.FindField(QLatin1String(n))) f->Visible = PorMatriz;
    if (rbCompras && rbCompras->isChecked()) {
      ds.FieldByName(QStringLiteral("CODVEND")).DisplayLabel = QStringLiteral("Comprador");
      ds.FieldByName(QStringLiteral("APELIDO")).DisplayLabel = QStringLiteral("Nome Comprador");
    }
  };

  auto* raiz = new QVBoxLayout;
  raiz->setContentsMargins(2, 2, 2, 2);
  auto* filtro = new QHBoxLayout;
  auto* grupo = new QGroupBox(QString::fromUtf8(" Notas de Consignação: "), this);
  grupo->setObjectName(QStringLiteral("grpTipo"));
  auto* lg = new QHBoxLayout(grupo);
  rbVendas = new QRadioButton(QStringLiteral("Vendas"), grupo);
  rbVendas->setObjectName(QStringLiteral("rbVendas"));
  rbVendas->setChecked(true);
  rbCompras = new QRadioButton(QStringLiteral("Compras"), grupo);
  rbCompras->setObjectName(QStringLiteral("rbCompras"));
  lg->addWidget(rbVendas);
  lg->addWidget(rbCompras);
  filtro->addWidget(grupo);
  chkAgrupar = new QCheckBox(QStringLiteral("Agrupar Prod.?"), this);
  chkAgrupar->setObjectName(QStringLiteral("chkAgrupar"));
  filtro->addWidget(chkAgrupar);
  intNeg = new TGBIntervaloDatas(this);
  intNeg->setObjectName(QStringLiteral("intNeg"));
  intNeg->setTitle(QString::fromUtf8(" Período da Negociação: "));
  filtro->addWidget(intNeg);
  btnFiltros = new QPushButton(QStringLiteral("&Filtros"), this);
  btnFiltros->setObjectName(QStringLiteral("btnFiltros"));
  btnAplicar = new QPushButton(QStringLiteral("A&plicar"), this);
  btnAplicar->setObjectName(QStringLiteral("btnAplicar"));
  filtro->addWidget(btnFiltros);
  filtro->addWidget(btnAplicar);
  filtro->addStretch(1);
  raiz->addLayout(filtro);
  griConsig = new TTovGrade(this);
  griConsig->setObjectName(QStringLiteral("griConsig"));
  griConsig->SetDataSet(queNotaConsig);
  griConsig->setEditTriggers(QAbstractItemView::NoEditTriggers);
  raiz->addWidget(griConsig, 1);
  auto* rodape = new QHBoxLayout;
  rodape->addStretch(1);
  rodape->addWidget(new QLabel(QStringLiteral("Qtde. Pendente:"), this));
  edtQtdPendente = new QLabel(QStringLiteral("0,0000"), this);
  edtQtdPendente->setObjectName(QStringLiteral("edtQtdPendente"));
  edtQtdPendente->setFrameShape(QFrame::StyledPanel);
  edtQtdPendente->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  edtQtdPendente->setMinimumWidth(110);
  rodape->addWidget(edtQtdPendente);
  raiz->addLayout(rodape);
  if (auto* b = qobject_cast<QBoxLayout*>(layout()))
    b->addLayout(raiz, 1);
  else
    setLayout(raiz);

  connect(btnAplicar, &QPushButton::clicked, this, [this] { Protegido([this] { btnAplicarClick(); }); });
  connect(btnFiltros, &QPushButton::clicked, this, [this] { Protegido([this] { btnFiltrosClick(); }); });
  // Uses clicked, which a setChecked call does not emit. Changing these buttons from code
  // therefore does not reread the list, and CarregaConsignacoes calls LeLista itself.
  for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{rbVendas, rbCompras, chkAgrupar})
    connect(b, &QAbstractButton::clicked, this, [this] { Protegido([this] { LeLista(); }); });
  // Tells the header how to mark a column: -1 when it is not the sort column, 1 for ascending and
  // 0 for descending.
  new TCorTituloOrdem(griConsig->horizontalHeader(), [this](int secao) {
    const db::Field* f = griConsig->CampoDaColuna(secao);
    if (!f || f->FieldName().compare(Ordem, Qt::CaseInsensitive) != 0) return -1;
    return Ascendente ? 1 : 0;
  });
  connect(griConsig->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int s) {
    Protegido([this, s] {
      if (db::Field* f = griConsig->CampoDaColuna(s)) griConsigTitleClick(f->FieldName());
    });
  });

  if (dm) {
    TopConsigVenda = dm->ParamTexto(QStringLiteral("TOPCONSIGV")).trimmed();
    TopConsigCompra = dm->ParamTexto(QStringLiteral("TOPCONSIGC")).trimmed();
    // True when exactly one of the two parameters is filled: there is then only one kind to list
    // and the choice is locked. Sales is already checked; CarregaConsignacoes switches to
    // purchases when that is the filled one. With both empty the buttons stay enabled and LeLista
    // reports the parameter to fill.
    if (TopConsigVenda.isEmpty() != TopConsigCompra.isEmpty()) {
      rbVendas->setEnabled(false);
      rbCompras->setEnabled(false);
    }
    // The user-defined extra columns of the notes, and their filter options.
    QStringList opcoesExtras;
    ExtrasCab = colunasFicha::ColunasAdicionais(QStringLiteral("TGFCAB"), QStringLiteral("CAB"), *queNotaConsig, &opcoesExtras);
    // The filters read the list's columns from an empty run.
    fichaConsignacao::TOpcoes vazio;
    // The extra columns must be part of the dry run for the filter to find them among the query's
    // fields.
    vazio.Extras = ExtrasCab;
    vazio.Codigo = -1;
    // A dummy type keeps the IN list from being empty, which would be invalid SQL.
    vazio.Tops = {-1};
    vazio.Inicio = vazio.Fim = QDate(2000, 1, 1);
    fichaFin::Vincula(*queNotaConsig, fichaConsignacao::SqlConsignacoes(vazio));
    queNotaConsig->Open();
    Filtros = new TforFiltros(this);
    Filtros->setObjectName(QStringLiteral("forFiltrosConsignacao"));
    Filtros->Query1 = queNotaConsig;
    // The filter key is per user, with the code padded to four digits: user 7 gives "CFCSG0007".
    Filtros->InicializaFiltro(QStringLiteral("CFCSG") + QStringLiteral("%1").arg(dm->CodUsuLogado, 4, 10, QLatin1Char('0')),
                              QString::fromUtf8("Filtros p/ Seleção"), btnAplicar, btnFiltros);
    for (const QString& op : opcoesExtras) Filtros->AdicionaOpcao(op);
    // Closed only after the filter has read the fields, so that the grid starts without an open
    // list.
    queNotaConsig->Close();
  }
}

// The query that matches the grouping box. LeLista, the title click and the listing source all go
// through it, so they agree on which list is current.
TTovQuery* TfrmFCConsignacao::Mostrada() const { return chkAgrupar->isChecked() ? queNotaConsigAgrup : queNotaConsig; }

void TfrmFCConsignacao::CarregaDados(bool porMatriz, qint64 matriz, qint64 parceiro) {
  CarregaConsignacoes(porMatriz, matriz, parceiro);
}

// Records the partner and closes the old lists; the user's next action normally does the reading.
// A head office of 0 means the partner stands as its own: by head office, partner 50 with head
// office 10 gives 10, and with head office 0 gives 50.
void TfrmFCConsignacao::CarregaConsignacoes(bool porMatriz, qint64 matriz, qint64 parceiro) {
  const qint64 cabeca = matriz == 0 ? parceiro : matriz;
  PorMatriz = porMatriz;
  Codigo = porMatriz ? cabeca : parceiro;
  DescrParceiro = DescricaoDono(porMatriz, matriz, parceiro);
  queNotaConsig->Close();
  queNotaConsigAgrup->Close();
  // With only the purchase type set, the buttons are disabled and the user could not choose it, so
  // it is checked and read here.
  if (TopConsigVenda.isEmpty() && !TopConsigCompra.isEmpty()) {
    rbCompras->setChecked(true);
    LeLista();
  }
}

// Reads the list again from the current controls, sort and filter. The old rows and the total are
// cleared first, so an invalid parameter leaves an empty list instead of one that no longer
// matches the controls. Without a partner (code 0) it stays empty.
void TfrmFCConsignacao::LeLista() {
  queNotaConsig->Close();
  queNotaConsigAgrup->Close();
  QtdPendente = num::Decimal();
  edtQtdPendente->setText(QStringLiteral("0,0000"));
  if (Codigo == 0) return;
  const bool compras = rbCompras->isChecked();
  // The operation types, read as numbers.
  const QString chave = compras ? QStringLiteral("TOPCONSIGC") : QStringLiteral("TOPCONSIGV");
  // No value means the text could not be read as a list of numbers; an empty list means nothing
  // was filled in. Each case has its own message naming the parameter.
  const auto tops = fichaNotas::LeListaTops(compras ? TopConsigCompra : TopConsigVenda);
  if (!tops) throw Exception(QString::fromUtf8("Parâmetro %1 com valores inválidos.").arg(chave));
  if (tops->isEmpty()) throw Exception(QString::fromUtf8("Parâmetro %1 deve ser preenchido.").arg(chave));
  TDmTSI* dm = basesForm::Modulo();
  // The server's date sets the default period, so a wrong workstation clock does not shift it; the
  // local date is used only without a data module.
  const QDate hoje = dm ? os::ToQDateTime(dm->DataServidor()).date() : QDate::currentDate();
  fichaConsignacao::TOpcoes o;
  o.Codigo = Codigo;
  o.PorMatriz = PorMatriz;
  o.Tops = *tops;
  // A value of 0 means that end of the period is not set. Each end has its own default: 360 days
  // before today for the start and today for the end.
  o.Inicio = intNeg->Inicio() != 0 ? os::ToQDateTime(intNeg->Inicio()).date() : hoje.addDays(-360);
  o.Fim = intNeg->Fim() != 0 ? os::ToQDateTime(intNeg->Fim()).date() : hoje;
  o.Agrupado = chkAgrupar->isChecked();
  o.Extras = ExtrasCab;
  o.Ordem = Ordem;
  o.Ascendente = Ascendente;
  // Takes the conditions as they stand. Only btnAplicarClick calls MontaCondicoes, so switching
  // the kind, the grouping or the sort goes on with the filter last applied.
  if (Filtros) {
    o.Filtros = Filtros->Condicoes();
    o.ParamsFiltros = Filtros->ParametrosCondicoes();
  }
  ui::Ampulheta ampulheta;
  TTovQuery* q = Mostrada();
  fichaFin::Vincula(*q, fichaConsignacao::SqlConsignacoes(o));
  griConsig->SetDataSet(q);
  q->Open();
  // Each quantity is rounded to four decimals, the precision shown, before it is added, so binary
  // floating-point residue does not build up: three rows of 0.1 total 0.3000. The loop ends past
  // the last row, hence the return to the first one afterwards.
  for (q->First(); !q->Eof(); q->Next())
    QtdPendente += num::Decimal::De(q->FieldByName(QStringLiteral("QTD")).AsFloat()).ArredondaLonge(4);
  q->First();
  edtQtdPendente->setText(os::FormatFloat(QStringLiteral("#,##0.0000"), QtdPendente.Valor()));
}

// Applying also resets the sort to product code, ascending. When MontaCondicoes returns false, the
// sort and the list on screen are left as they were.
void TfrmFCConsignacao::btnAplicarClick() {
  if (Filtros && !Filtros->MontaCondicoes()) return;
  Ordem = QStringLiteral("CODPROD");
  Ascendente = true;
  LeLista();
}

// Accepting the dialog follows the same path as the apply button, so the conditions are rebuilt
// before the list is read.
void TfrmFCConsignacao::btnFiltrosClick() {
  if (Filtros && Filtros->exec() == QDialog::Accepted) btnAplicarClick();
}

// Checks the column before changing anything, so a refused click keeps the current sort. With
// CODPROD ascending, a click on CODPROD makes it descending, and a click on DTNEG then sorts by
// DTNEG ascending.
void TfrmFCConsignacao::griConsigTitleClick(const QString& coluna) {
  if (!fichaConsignacao::OrdemValida(coluna, chkAgrupar->isChecked(), ExtrasCab))
    throw Exception(QString::fromUtf8(textosForm::kImpossivelOrdenar));
  // Must come before Ordem is replaced, since it compares the clicked column with the previous
  // one.
  Ascendente = Ordem == coluna.trimmed().toUpper() ? !Ascendente : true;
  Ordem = coluna.trimmed().toUpper();
  // With no list open, the click only stores the sort; it does not trigger a first read.
  if (Mostrada()->Active()) LeLista();
  // Repaints the titles so the sort mark moves even when nothing was reread.
  griConsig->horizontalHeader()->viewport()->update();
}

// The listing prints whichever of the two queries the grouping box selects.
db::DataSet* TfrmFCConsignacao::FonteDados() { return Mostrada(); }

QString TfrmFCConsignacao::TituloListagem() const { return windowTitle().trimmed() + QLatin1Char(' ') + DescrParceiro; }

// Registers a factory under the sheet's title; the sheet, and with it the dry run of the query, is
// created only when the factory is called with its owner.
void RegistraFolhaConsignacao() {
  RegistraFolha(QString::fromUtf8("Consignações"), [](QWidget* dono) -> TFolhaFicha* { return new TfrmFCConsignacao(dono); });
}
