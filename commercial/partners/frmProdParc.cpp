/*
 * Shows which products a partner has bought, sold or been quoted, with monthly turnover and stock
 * for one product. The screen's boxes are read by Opcoes into one options record. btnAplicarClick
 * turns that record into SQL, opens queLista and then fills the stock and turnover grids, and
 * moving through queLista refreshes them. Agrupado and CodParcAtual hold the choices of the last
 * apply and must be set before the list opens, because the field and calculation handlers read
 * them. The derived TfrmFCProdParc is the same sheet with the partner box hidden, and it can send
 * the current row to an open entry screen.
 */
#include "commercial/partners/frmProdParc.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/componentes/CalendarioEdit.h"
#include "base/componentes/PesqEdit.h"
#include "base/componentes/TovGrade.h"
#include "base/forms/dmCamposAdicionais.h"
#include "base/hierarquia.h"
#include "commercial/partners/colunasFicha.h"
#include "base/conversoes.h"
#include "base/forms/intervalos.h"
#include "base/forms/tovr1DB.h"
#include "base/rotinas.h"
#include "base/servicos/TIncProd.h"
#include "base/servicos/IDmEst.h"
#include "base/componentes/corTituloOrdem.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "platform/os/Regional.h"
#include "platform/ui/Ampulheta.h"
#include "platform/ui/Mensagens.h"

namespace frmProdParc {

using num::Decimal;

// Gives the shared data module, which can be null, so callers test it before they use a
// connection, a parameter or an access right.
TDmTSI* DmProdutos() { return basesForm::Modulo(); }

void VinculaProdutos(db::Query& q, const fichaFin::TSql& s) { fichaFin::Vincula(q, s); }

Decimal ValorCampo(const db::Field& f) { return fichaFin::ValorCampo(f); }

// Builds texts such as "V - caption" from the movement table. The table entry with an empty letter
// never matches, so an empty movement comes back empty; "G" has its own branch, and an unknown
// letter is shown as it is.
QString TextoMovimentoProduto(const QString& letra) {
  for (const auto& t : fichaProdutos::kTiposMovimento)
    if (letra == QLatin1String(t.letra) && *t.letra) return letra + QStringLiteral(" - ") + QString::fromUtf8(t.legenda);
  if (letra == QLatin1String("G")) return QStringLiteral("G - Perfil");
  return letra;
}

// A hierarchical location code as the installation shows it.
QString TextoLocal(const db::Field& c) {
  // Only a null is shown blank; location 0 is a code like any other and is formatted.
  if (c.IsNull()) return QString();
  TDmTSI* dm = DmProdutos();
  const qint64 v = static_cast<qint64>(c.AsFloat());
  return dm ? FormataCodigoHierarquico(v, dm->HierLocal.Largura, dm->HierLocal.Mascara) : QString::number(v);
}

}  // namespace frmProdParc

using frmProdParc::Decimal;

// Builds the sheet in an order that matters: datasets and their handlers, then widgets, then
// signals, then the installation's parameters, and the saved settings last. The dataset handlers
// name widgets that do not exist yet at this point, which holds because no dataset is opened
// during construction.
TfrmProdParc::TfrmProdParc(QWidget* dono) : TFolhaFicha(dono) {
  setObjectName(QStringLiteral("frmProdParc"));
  setWindowTitle(QStringLiteral("Relação Produto/Parceiro"));
  TDmTSI* dm = frmProdParc::DmProdutos();
  queLista = new db::Query(this, dm ? &dm->dba : nullptr);
  queLista->setObjectName(QStringLiteral("queLista"));
  queEstoque = new db::Query(this, dm ? &dm->dba : nullptr);
  queEstoque->setObjectName(QStringLiteral("queEstoque"));
  // Has no SQL behind it: AbreGiro empties it and appends one row per entry that SomaMensal
  // returns.
  queHist = new db::MemoryTable(this);
  queHist->setObjectName(QStringLiteral("queHist"));
  queHist->FieldDefs = {db::FieldDef{QStringLiteral("DT"), db::FieldType::Date},
                        db::FieldDef{QStringLiteral("TIPO"), db::FieldType::String, 5},
                        db::FieldDef{QStringLiteral("QTDNEG"), db::FieldType::Float},
                        db::FieldDef{QStringLiteral("VLRNEG"), db::FieldType::Float}};
  queHist->OnFieldsDefined = [](db::DataSet& ds) {
    // DT carries a full date but stands for a month, so only month and year are displayed.
    ds.FieldByName(QStringLiteral("DT")).DisplayLabel = QStringLiteral("Dt.NegoCAB.");
    ds.FieldByName(QStringLiteral("DT")).DisplayFormat = QStringLiteral("MM/yyyy");
    ds.FieldByName(QStringLiteral("TIPO")).DisplayLabel = QStringLiteral("Tipo");
    ds.FieldByName(QStringLiteral("QTDNEG")).DisplayLabel = QStringLiteral("Qtd.Neg.");
    ds.FieldByName(QStringLiteral("VLRNEG")).DisplayLabel = QStringLiteral("Vlr Total");
    ds.FieldByName(QStringLiteral("VLRNEG")).DisplayFormat = QStringLiteral("###,###,##0.00");
  };
  // These three do not come from the statement. queListaCalcFields fills them row by row, and
  // gri1TitleClick refuses to sort by them because the database does not know them.
  for (const char* n : {"DESCONTO", "VLRSEMIPI", "VARIACAO"}) queLista->AddCalcField(QLatin1String(n), db::FieldType::Float);
  // Labels, formats and hides the columns each time the list's fields are built. It follows
  // Agrupado, the form of the statement being opened, and not the check box, which the user may
  // have changed since.
  queLista->OnFieldsDefined = [this](db::DataSet& ds) {
    static const QHash<QString, QString> r{
        {QStringLiteral("TIPMOV"), QStringLiteral("Movimento")}, {QStringLiteral("NOMEPARC"), QStringLiteral("Parceiro")},
        {QStringLiteral("DESCRPROD"), QStringLiteral("Produto")}, {QStringLiteral("DTULTNEG"), QStringLiteral("Última")},
        {QStringLiteral("MINVALOR"), QStringLiteral("Menor Valor")}, {QStringLiteral("VARIACAO"), QStringLiteral("Variação")},
        {QStringLiteral("MINQTD"), QStringLiteral("Menor Qtd.")}, {QStringLiteral("MAXQTD"), QStringLiteral("Maior Qtd.")},
        {QStringLiteral("MEDIAQTD"), QStringLiteral("Qtd.Média")}, {QStringLiteral("CODPROD"), QStringLiteral("Cód.Prod.")},
        {QStringLiteral("CODPARC"), QStringLiteral("Cód. Parceiro")}, {QStringLiteral("CONTROLE"), QStringLiteral("Controle")},
        {QStringLiteral("CODLOCALORIG"), QStringLiteral("Cód.Local")}, {QStringLiteral("DESCONTO"), QStringLiteral("Desconto")},
        {QStringLiteral("VLRSEMIPI"), QStringLiteral("Valor Sem IPI")}, {QStringLiteral("ALIQIPI"), QStringLiteral("% IPI")},
        {QStringLiteral("CODTIPOPER"), QStringLiteral("TOP")}, {QStringLiteral("CODVOL"), QStringLiteral("Unidade")},
        {QStringLiteral("REFERENCIA"), QStringLiteral("Referência")}, {QStringLiteral("REFFORN"), QStringLiteral("Ref.Fornecedor")},
        {QStringLiteral("MEDIAVLRUNITDESC"), QStringLiteral("Vlr Médio Itens")},
        {QStringLiteral("SOMAVLRUNITDESC"), QStringLiteral("Vlr Total Itens")}, {QStringLiteral("APELIDO"), QStringLiteral("Vendedor")},
        {QStringLiteral("NCM"), QStringLiteral("Cód.NCM")}};
    const bool g = Agrupado;
    // The same column names carry different figures in the two forms. Line by line, SOMAVALOR is
    // the unit price on the note, MAXVALOR the net unit price and MEDIAVALOR the line's total;
    // queListaCalcFields depends on this.
    const QHash<QString, QString> porForma{
        {QStringLiteral("PRIMDTNEG"), g ? QStringLiteral("Primeira") : QStringLiteral("Negociação")},
        {QStringLiteral("NRONEG"), g ? QStringLiteral("Qtd Notas") : QStringLiteral("Nro Nota")},
        {QStringLiteral("SOMAQTD"), g ? QStringLiteral("Qtd.Total") : QStringLiteral("Quantidade")},
        {QStringLiteral("MAXVALOR"), g ? QStringLiteral("Maior Valor") : QStringLiteral("Valor Unit.Liq.")},
        {QStringLiteral("MEDIAVALOR"), g ? QStringLiteral("Valor Médio") : QStringLiteral("Valor Total")},
        {QStringLiteral("SOMAVALOR"), g ? QStringLiteral("Valor Total") : QStringLiteral("Vlr.Unit.Nota")}};
    for (int i = 0; i < ds.FieldCount(); ++i) {
      db::Field& f = ds.Fields(i);
      // Set before the skip below, so the extra columns are read-only as well.
      f.ReadOnly = true;
      if (TdmCamposAdicionais::Definicao(f)) continue;  // an extra column keeps its dictionary label
      // The label is looked up first by form, then in the fixed table; a column found in neither
      // shows its own field name.
      f.DisplayLabel = porForma.value(f.FieldName(), r.value(f.FieldName(), f.FieldName()));
      // Amounts get two decimals, except MAXVALOR with three. The test on "VALOR" also catches
      // MINVALOR, MEDIAVALOR and SOMAVALOR.
      if (f.FieldName().contains(QLatin1String("VALOR")) || f.FieldName().startsWith(QLatin1String("VLR")) ||
          f.FieldName() == QLatin1String("DESCONTO") || f.FieldName().contains(QLatin1String("VLRUNITDESC")))
        f.DisplayFormat = f.FieldName() == QLatin1String("MAXVALOR") ? QStringLiteral("###,###,##0.000")
                                                                     : QStringLiteral("###,###,##0.00");
    }
    // The last date, the minimums, the maximums and these averages only say something when several
    // entries share a row.
    for (const char* n : {"DTULTNEG", "MEDIAVLRUNITDESC", "MINVALOR", "MINQTD", "MAXQTD", "MEDIAQTD"})
      if (db::Field* f = ds.FindField(QLatin1String(n))) f->Visible = g;
    // The counterpart of the loop above: these belong to a single note line.
    for (const char* n : {"DESCONTO", "VLRSEMIPI", "CODTIPOPER"})
      if (db::Field* f = ds.FindField(QLatin1String(n))) f->Visible = !g;
    // Hidden but still needed in the statement: queListaCalcFields reads VLRIPI, AtualizaDicaLote
    // reads TIPCONTEST and FatorDaLinha reads CODVOLPRO.
    for (const char* n : {"VLRIPI", "TIPCONTEST", "CODVOLPRO", "CODVEND"})
      if (db::Field* f = ds.FindField(QLatin1String(n))) f->Visible = false;
    // The same two conditions decide in queListaCalcFields whether the value is worked out at all;
    // keep both places in step, or the column shows up empty.
    if (db::Field* f = ds.FindField(QStringLiteral("VARIACAO"))) f->Visible = !g && chkVariacao->isChecked();
    // Codes selected as decimals show whole; the aggregate dates (text on
    // the embedded engine) as dates.
    for (const char* n : {"CODPROD", "CODPARC", "NRONEG", "CODTIPOPER"})
      if (db::Field* f = ds.FindField(QLatin1String(n))) f->DisplayFormat = QStringLiteral("0");
    for (const char* n : {"PRIMDTNEG", "DTULTNEG"})
      if (db::Field* f = ds.FindField(QLatin1String(n)))
        f->OnGetText = [](const db::Field& c, QString& t, bool) { t = c.IsNull() ? QString() : os::DateToStr(c.AsDateTime()); };
    if (db::Field* f = ds.FindField(QStringLiteral("CODLOCALORIG")))
      f->OnGetText = [](const db::Field& c, QString& t, bool) { t = frmProdParc::TextoLocal(c); };
    if (db::Field* f = ds.FindField(QStringLiteral("TIPMOV")))
      f->OnGetText = [](const db::Field& c, QString& t, bool) { t = frmProdParc::TextoMovimentoProduto(c.AsString().trimmed()); };
    // A column that a filter fixes to one value is hidden, as each row would repeat it. Opcoes
    // throws on a malformed code, but btnAplicarClick has already read the same boxes by the time
    // the list opens.
    const fichaProdutos::TOpcoesProdutos o = Opcoes();
    for (const char* n : {"CODPROD", "DESCRPROD"})
      if (db::Field* f = ds.FindField(QLatin1String(n))) f->Visible = o.CodProd == 0;
    if (db::Field* f = ds.FindField(QStringLiteral("CONTROLE"))) f->Visible = o.Controle.isEmpty();
    // A negative code means no location filter. Zero is a real code, so the test cannot be for
    // zero as it is for the product.
    if (db::Field* f = ds.FindField(QStringLiteral("CODLOCALORIG"))) f->Visible = o.CodLocal < 0;
    // With PorMatriz set the partner columns stay even though a partner code is filled in, because
    // the rows may then belong to several partners.
    for (const char* n : {"CODPARC", "NOMEPARC"})
      if (db::Field* f = ds.FindField(QLatin1String(n))) f->Visible = o.CodParc == 0 || o.PorMatriz;
    // Line by line, a line in an alternative unit of its product shows its
    // quantity in that unit's terms and its values the other way. (Grouped,
    // both units are the product's.)
    fatores_.clear();
    if (!g)
      for (const char* n : {"SOMAQTD", "SOMAVALOR", "VLRSEMIPI"})
        if (db::Field* f = ds.FindField(QLatin1String(n))) {
          const bool quantidade = qstrcmp(n, "SOMAQTD") == 0;
          // Only the text is converted; the field keeps the number that came from the database, so
          // calculations and the insertion into the entry screen work on unconverted values.
          f->OnGetText = [this, quantidade](const db::Field& c, QString& t, bool) {
            if (c.IsNull()) {
              t.clear();
              return;
            }
            // The value arrives as a double; bringing it to six decimals first removes binary
            // noise before the unit conversion.
            const Decimal v = Decimal::De(c.AsFloat()).ArredondaLonge(6);
            const auto u = FatorDaLinha(c.Owner());
            // Quantities are shown with the installation's number of decimals, values with two.
            // Without a factor the figure is shown in the unit it was stored in.
            if (quantidade)
              t = (u ? fichaNotas::QuantidadeNaUnidade(v, *u, casasQtd_) : v.Arredonda(casasQtd_)).TextoRegional(casasQtd_);
            else
              t = (u ? fichaNotas::ValorNaUnidade(v, *u, casasQtd_) : v).TextoRegional(2);
          };
        }
  };
  queLista->OnCalcFields = [this](db::DataSet& ds) { queListaCalcFields(ds); };
  // Keeps the dependent panels on the current row. AbreGiro skips its query when the product has
  // not changed, so scrolling through lines of one product is cheap there. The stock is reopened
  // only while the product box is empty, since a typed product takes precedence over the row and
  // scrolling would not change the result.
  queLista->AfterScroll = [this](db::DataSet&) {
    AtualizaDicaLote();
    if (btnGiro->isChecked()) AbreGiro();
    if (btnEstoque->isChecked() && edtProduto->text().trimmed().isEmpty()) AbreEstoque();
  };
  // Runs when the stock query opens, so UsaLocal and UsaControle, which are read further down in
  // this constructor, already have their values.
  queEstoque->OnFieldsDefined = [this](db::DataSet& ds) {
    static const QHash<QString, QString> r{
        {QStringLiteral("CODEMP"), QStringLiteral("Empresa")}, {QStringLiteral("NOMEEMP"), QStringLiteral("Nome empresa")},
        {QStringLiteral("CODLOCAL"), QStringLiteral("Local")}, {QStringLiteral("NOMELOCAL"), QStringLiteral("Descrição local")},
        {QStringLiteral("CONTROLE"), QStringLiteral("Controle")}, {QStringLiteral("ESTOQUE"), QStringLiteral("Estoque")},
        {QStringLiteral("RESERVADO"), QStringLiteral("Reservado")}, {QStringLiteral("DISPONIVEL"), QStringLiteral("Disponível")},
        {QStringLiteral("ESTMIN"), QStringLiteral("Estoque Mínimo")}, {QStringLiteral("ESTMAX"), QStringLiteral("Estoque Máximo")},
        {QStringLiteral("ATIVO"), QStringLiteral("Ativo")}, {QStringLiteral("TIPO"), QStringLiteral("Tipo")},
        {QStringLiteral("PODER"), QStringLiteral("Poder")}};
    for (int i = 0; i < ds.FieldCount(); ++i) {
      db::Field& f = ds.Fields(i);
      f.ReadOnly = true;
      f.DisplayLabel = r.value(f.FieldName(), f.FieldName());
      if (QStringList{QStringLiteral("ESTOQUE"), QStringLiteral("RESERVADO"), QStringLiteral("DISPONIVEL"),
                      QStringLiteral("ESTMIN"), QStringLiteral("ESTMAX")}
              .contains(f.FieldName()))
        f.DisplayFormat = QStringLiteral("###,###,##0.000");
    }
    // Anything other than "S", a null included, reads as "Não".
    if (db::Field* f = ds.FindField(QStringLiteral("ATIVO")))
      f->OnGetText = [](const db::Field& c, QString& t, bool) {
        t = c.AsString().trimmed() == QLatin1String("S") ? QStringLiteral("Sim") : QStringLiteral("Não");
      };
    if (db::Field* f = ds.FindField(QStringLiteral("CODLOCAL")))
      f->OnGetText = [](const db::Field& c, QString& t, bool) { t = frmProdParc::TextoLocal(c); };
    // Without locations or lots in use their columns are not shown.
    for (const char* n : {"CODLOCAL", "NOMELOCAL"})
      if (db::Field* f = ds.FindField(QLatin1String(n))) f->Visible = UsaLocal;
    if (db::Field* f = ds.FindField(QStringLiteral("CONTROLE"))) f->Visible = UsaControle;
  };

  // ---- screen ----
  auto* raiz = new QVBoxLayout;
  raiz->setContentsMargins(2, 2, 2, 2);
  auto* topo = new QHBoxLayout;
  auto* paginas = new QTabWidget(this);
  lstTipMov = new QListWidget(paginas);
  lstTipMov->setObjectName(QStringLiteral("lstTipMov"));
  // The caption is the visible text and also the key under which CarregaConfiguracao and
  // SalvaConfiguracao keep the tick, so a changed caption loses its saved state. The letter used
  // in the SQL travels in Qt::UserRole.
  for (const auto& t : fichaProdutos::kTiposMovimento) {
    // Entries marked 1 need the sales right, those marked 2 the purchase right; the others are
    // always listed. Without a data module nothing is filtered.
    if ((t.direito == 1 && dm && !dm->AcessoVendas) || (t.direito == 2 && dm && !dm->AcessoCompras)) continue;
    auto* item = new QListWidgetItem(QString::fromUtf8(t.legenda), lstTipMov);
    item->setData(Qt::UserRole, QString::fromLatin1(t.letra));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // Setting a state is what makes Qt draw the check box; the checkable flag alone does not.
    item->setCheckState(Qt::Unchecked);
  }
  lstGrupos = new QListWidget(paginas);
  lstGrupos->setObjectName(QStringLiteral("lstGrupos"));
  if (dm) {
    // Offers only the groups of operation types the user has access to: Q, T and F for everybody,
    // P, V and D with the sales right, O, C and E with the purchase right. The letters are
    // constants, so they are joined straight into the statement.
    QStringList tipos{QStringLiteral("'Q'"), QStringLiteral("'T'"), QStringLiteral("'F'")};
    if (dm->AcessoVendas) tipos << QStringLiteral("'P'") << QStringLiteral("'V'") << QStringLiteral("'D'");
    if (dm->AcessoCompras) tipos << QStringLiteral("'O'") << QStringLiteral("'C'") << QStringLiteral("'E'");
    for (const QVariantMap& g : conv::Linhas(dm->dba, QStringLiteral("SELECT DISTINCT GRUPO FROM TGFTOP WHERE TIPMOV IN (%1) "
                                                                       "ORDER BY 1")
                                                         .arg(tipos.join(QLatin1Char(','))))) {
      // A blank group is listed as "SEM GRUPO". That visible text is what Opcoes hands on and what
      // the settings store, so whoever reads o.Grupos has to know it.
      const QString nome = g.value(QStringLiteral("GRUPO")).toString().trimmed();
      auto* item = new QListWidgetItem(nome.isEmpty() ? QStringLiteral("SEM GRUPO") : nome, lstGrupos);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(Qt::Unchecked);
    }
  }
  // Both lists get their own pair of actions, owned by the list, so each pair acts only on the
  // list it was opened from.
  for (QListWidget* l : {lstTipMov, lstGrupos}) {
    l->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* todos = new QAction(QStringLiteral("Marcar todos"), l);
    auto* nenhum = new QAction(QStringLiteral("Desmarcar todos"), l);
    connect(todos, &QAction::triggered, l, [l] {
      for (int i = 0; i < l->count(); ++i) l->item(i)->setCheckState(Qt::Checked);
    });
    connect(nenhum, &QAction::triggered, l, [l] {
      for (int i = 0; i < l->count(); ++i) l->item(i)->setCheckState(Qt::Unchecked);
    });
    l->addAction(todos);
    l->addAction(nenhum);
  }
  paginas->addTab(lstTipMov, QStringLiteral("Tipo Movimento"));
  paginas->addTab(lstGrupos, QStringLiteral("Grupos"));
  paginas->setMaximumHeight(130);
  topo->addWidget(paginas);
  auto* campos = new QGridLayout;
  // Puts a label in grid column c and its box in column c + 1, and returns both, because some
  // callers later rename or hide the label. The box is at least nine digits wide.
  auto edicao = [this, campos](const char* nome, const char* rotulo, int l, int c) {
    auto* lab = new QLabel(QString::fromUtf8(rotulo), this);
    auto* e = new QLineEdit(this);
    e->setObjectName(QLatin1String(nome));
    e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 9);
    campos->addWidget(lab, l, c);
    campos->addWidget(e, l, c + 1);
    return std::pair{lab, e};
  };
  edtProduto = edicao("edtProduto", "Produto", 0, 0).second;
  auto parc = edicao("edtParceiro", "Parceiro", 1, 0);
  lblParceiro = parc.first;
  edtParceiro = parc.second;
  auto controle = edicao("edtControle", "Controle:", 2, 0);
  lblControle = controle.first;
  edtControle = controle.second;
  // Four editors for the lot share one grid cell: text, list, date and partner. The text box is
  // taken out of the grid and put in a row with the other three, and edtProdutoExit shows the one
  // that suits the product.
  auto* caixaControle = new QHBoxLayout;
  caixaControle->setContentsMargins(0, 0, 0, 0);
  campos->removeWidget(edtControle);
  caixaControle->addWidget(edtControle);
  cbControle = new QComboBox(this);
  cbControle->setObjectName(QStringLiteral("cbControle"));
  dtControle = new TCalendarioEdit(this);
  dtControle->setObjectName(QStringLiteral("dtControle"));
  edtControleParc = new TPesqEdit(this);
  edtControleParc->setObjectName(QStringLiteral("edtControleParc"));
  for (QWidget* w : std::initializer_list<QWidget*>{cbControle, dtControle, edtControleParc}) {
    w->setMinimumWidth(edtControle->minimumWidth());
    caixaControle->addWidget(w);
    // Until a product is typed the plain text box is the editor in view.
    w->hide();
  }
  campos->addLayout(caixaControle, 2, 1);
  auto local = edicao("edtLocal", "Local", 3, 0);
  lblLocal = local.first;
  edtLocal = local.second;
  intNeg = new TGBIntervaloDatas(this);
  intNeg->setObjectName(QStringLiteral("intNeg"));
  intNeg->setTitle(QStringLiteral("Dt.Neg.Inicial / Dt.Neg.Final"));
  campos->addWidget(intNeg, 0, 2, 2, 1);
  chkVariacao = new QCheckBox(QStringLiteral("Exibe variação"), this);
  chkVariacao->setObjectName(QStringLiteral("chkVariacao"));
  chkAgrupar = new QCheckBox(QStringLiteral("Agrupar Lançamentos"), this);
  chkAgrupar->setObjectName(QStringLiteral("chkAgrupar"));
  chkAgrupar->setChecked(true);
  campos->addWidget(chkVariacao, 2, 2);
  campos->addWidget(chkAgrupar, 3, 2);
  btnAplicar = new QPushButton(QStringLiteral("A&plicar"), this);
  btnAplicar->setObjectName(QStringLiteral("btnAplicar"));
  btnAplicar->setDefault(true);
  campos->addWidget(btnAplicar, 0, 3);
  topo->addLayout(campos, 1);
  raiz->addLayout(topo);
  gri1 = new TTovGrade(this);
  gri1->setObjectName(QStringLiteral("gri1"));
  gri1->SetDataSet(queLista);
  // Also leaves the double click free, which TfrmFCProdParc uses to insert a product.
  gri1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  gri1->setContextMenuPolicy(Qt::CustomContextMenu);
  raiz->addWidget(gri1, 1);
  auto* barra = new QHBoxLayout;
  btnGiro = new QToolButton(this);
  btnGiro->setObjectName(QStringLiteral("btnGiro"));
  btnGiro->setText(QStringLiteral("Giro mensal"));
  btnGiro->setCheckable(true);
  // Both panel buttons are ticked before their toggled signals are connected, so nothing is loaded
  // here.
  btnGiro->setChecked(true);
  btnEstoque = new QToolButton(this);
  btnEstoque->setObjectName(QStringLiteral("btnEstoque"));
  btnEstoque->setText(QStringLiteral("Estoque"));
  btnEstoque->setCheckable(true);
  btnEstoque->setChecked(true);
  spiMeses = new QSpinBox(this);
  spiMeses->setObjectName(QStringLiteral("spiMeses"));
  // CarregaConfiguracao accepts a saved number of months only within this same range; change both
  // together.
  spiMeses->setRange(1, 36);
  spiMeses->setValue(1);
  spiMeses->setToolTip(QStringLiteral("Meses terminando na data final."));
  barra->addWidget(btnGiro);
  barra->addWidget(btnEstoque);
  barra->addWidget(new QLabel(QStringLiteral("Meses:"), this));
  barra->addWidget(spiMeses);
  barra->addStretch(1);
  // Adds a caption and a value label to the bar and returns the value label. It starts at "0,000",
  // matching the three decimals AbreEstoque writes.
  auto total = [this, barra](const char* nome, const char* rotulo) {
    barra->addWidget(new QLabel(QString::fromUtf8(rotulo), this));
    auto* v = new QLabel(QStringLiteral("0,000"), this);
    v->setObjectName(QLatin1String(nome));
    barra->addWidget(v);
    return v;
  };
  lblEstoque = total("lblEstoque", "Est.: ");
  lblReservado = total("lblReservado", "Reserv.: ");
  lblDisponivel = total("lblDisponivel", "Disponível:");
  raiz->addLayout(barra);
  auto* baixo = new QSplitter(Qt::Horizontal, this);
  pnlGiro = new QWidget(baixo);
  auto* lg = new QVBoxLayout(pnlGiro);
  lg->setContentsMargins(0, 0, 0, 0);
  griGiro = new TTovGrade(pnlGiro);
  griGiro->setObjectName(QStringLiteral("griGiro"));
  griGiro->SetDataSet(queHist);
  griGiro->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lg->addWidget(griGiro);
  pnlGiro->setMinimumWidth(250);
  pnlEstoque = new QWidget(baixo);
  auto* le = new QVBoxLayout(pnlEstoque);
  le->setContentsMargins(0, 0, 0, 0);
  griEstoque = new TTovGrade(pnlEstoque);
  griEstoque->setObjectName(QStringLiteral("griEstoque"));
  griEstoque->SetDataSet(queEstoque);
  griEstoque->setEditTriggers(QAbstractItemView::NoEditTriggers);
  le->addWidget(griEstoque);
  raiz->addWidget(baixo, 1);
  // A widget can hold only one layout. If the base class has already installed a box layout, the
  // content is added to it; without one, raiz becomes the layout.
  if (layout()) {
    if (auto* b = qobject_cast<QBoxLayout*>(layout())) b->addLayout(raiz, 1);
  } else {
    setLayout(raiz);
  }
  popLista = new QMenu(this);
  popRefForn = basesForm::ItemMenu(popLista, "popRefForn", "Exibir Referência do Fornecedor", true);
  popAgruparVendedor = basesForm::ItemMenu(popLista, "popAgruparVendedor", "Agrupar por vendedor", true);
  popAgruparVendedor->setChecked(true);
  popEstPP = basesForm::ItemMenu(popLista, "popEstPP", "Exibir estoque da Empresa (Próprio) em poder da Empresa (Próprio)", true);
  popEstPT = basesForm::ItemMenu(popLista, "popEstPT", "Exibir estoque da Empresa (Próprio) em poder de Terceiros", true);
  popEstTP = basesForm::ItemMenu(popLista, "popEstTP", "Exibir estoque de Terceiros em poder da Empresa (Próprio)", true);
  // Set in code as the starting point; the saved settings switch each one off only with an
  // explicit "N".
  for (QAction* a : {popEstPP, popEstPT, popEstTP}) a->setChecked(true);
  // The rows on screen were fetched under the former grouping, so the list is closed until the
  // user applies again. The signal is triggered, not toggled: it does not fire when the settings
  // tick the item by code.
  connect(popAgruparVendedor, &QAction::triggered, this, [this] { queLista->Close(); });
  // For a scroll area the position comes in viewport coordinates, hence the mapping through the
  // viewport and not the grid.
  connect(gri1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { popLista->exec(gri1->viewport()->mapToGlobal(p)); });
  // The work behind these signals can throw, as Opcoes does on a malformed code, and Qt does not
  // support exceptions leaving a slot, so the calls go through Protegido.
  connect(btnAplicar, &QPushButton::clicked, this, [this] { Protegido([this] { btnAplicarClick(); }); });
  connect(edtProduto, &QLineEdit::editingFinished, this, [this] { Protegido([this] { edtProdutoExit(); }); });
  // While the panel is hidden AbreGiro does nothing, so its content may be behind the list;
  // showing the panel loads it again. The button is already checked when toggled arrives, which
  // AbreGiro relies on.
  connect(btnGiro, &QToolButton::toggled, this, [this](bool v) {
    pnlGiro->setVisible(v);
    if (v) Protegido([this] { AbreGiro(); });
  });
  connect(btnEstoque, &QToolButton::toggled, this, [this](bool v) {
    pnlEstoque->setVisible(v);
    if (v) Protegido([this] { AbreEstoque(); });
  });
  // Another number of months moves the start date, which is part of what AbreGiro compares, so the
  // change leads to a new query.
  connect(spiMeses, &QSpinBox::valueChanged, this, [this] { Protegido([this] { AbreGiro(); }); });
  // A section without a field behind it answers -1, the same as a column that is not the sort
  // column.
  new TCorTituloOrdem(gri1->horizontalHeader(), [this](int secao) {
    const db::Field* f = gri1->CampoDaColuna(secao);
    return f ? gri1CorTitulo(*f) : -1;
  });
  connect(gri1->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int s) {
    Protegido([this, s] {
      if (db::Field* f = gri1->CampoDaColuna(s)) gri1TitleClick(f->FieldName());
    });
  });

  // Everything that depends on the installation comes after the widgets exist, because parameters
  // that are off hide some of them.
  if (dm) {
    UsaControle = dm->ParamLogico(QStringLiteral("UTILIZACONTROLE")) == QLatin1String("S");
    UsaLocal = dm->ParamLogico(QStringLiteral("UTILIZALOCAL")) == QLatin1String("S");
    // Lot attributes make sense only where lots are in use, so the second parameter is read only
    // when the first is on.
    LoteInfo = UsaControle && dm->ParamLogico(QStringLiteral("LOTEINFO")) == QLatin1String("S");
    NroDiasNota = dm->ParamInteiro(QStringLiteral("NRODIASNOTA"));
    // The decimals of quantities follow the installation's mask; a blank one counts as
    // "###,###,##0.00".
    const QString mascaraQtd = dm->ParamTexto(QStringLiteral("_MQTD")).trimmed();
    casasQtd_ = fichaNotas::CasasDaMascara(mascaraQtd.isEmpty() ? QStringLiteral("###,###,##0.00") : mascaraQtd);
    // The period starts out as the last seven days by the server's clock: on the 15th it runs from
    // the 8th to the 15th. Saved dates replace it at the end of the constructor.
    const QDate hoje = os::ToQDateTime(dm->DataServidor()).date();
    intNeg->SetInicio(os::FromQDate(hoje.addDays(-7)));
    intNeg->SetFim(os::FromQDate(hoje));
    // The item extra columns, when the items carry the measurement columns
    // or the finished product: numbers as decimals, so that the profile
    // grade's zero placeholders match them.
    TdmCamposAdicionais& ad = DmCamposAdicionais();
    const QString ite = QStringLiteral("TGFITE");
    // All three measurement columns together, or the finished product column alone, bring the
    // extra columns into the list; a single measurement column does not.
    if ((ad.TemColuna(ite, QStringLiteral("AD_MQTDE")) && ad.TemColuna(ite, QStringLiteral("AD_MLARG")) &&
         ad.TemColuna(ite, QStringLiteral("AD_MCOMP"))) ||
        ad.TemColuna(ite, QStringLiteral("AD_CODPRODPA"))) {
      QStringList ordenaveis;
      // The flag lives in the shared DmCamposAdicionais, so it is set only around this call and
      // put back on both ways out. Left on, it would affect later users of that module.
      ad.NumerosComoDecimal = true;
      QStringList itens;
      try {
        itens = colunasFicha::ColunasAdicionais(ite, QStringLiteral("ITE"), *queLista, nullptr, &ordenaveis);
      } catch (...) {
        ad.NumerosComoDecimal = false;
        throw;
      }
      ad.NumerosComoDecimal = false;
      // Maps each extra column to its type letter, used below to choose a placeholder that fits.
      QHash<QString, QString> tipos;
      for (const TColunaAdicional& col : ad.Colunas()) tipos.insert(col.Coluna, col.Tipo);
      // Takes the name after the last " AS ": "ITE.AD_MLARG AS AD_MLARG" gives "AD_MLARG". The 4
      // is the length of " AS ".
      auto campo = [](const QString& item) { return item.mid(item.lastIndexOf(QLatin1String(" AS ")) + 4).trimmed(); };
      for (const QString& item : itens) {
        const QString nome = campo(item);
        // Takes the column from the expression: in "ITE.AD_MLARG AS AD_MLARG" the first word is
        // "ITE.AD_MLARG" and the part after the dot "AD_MLARG". Upper case, to match the keys of
        // tipos.
        const QString coluna = item.section(QLatin1Char(' '), 0, 0).section(QLatin1Char('.'), 1).toUpper();
        const QString tipo = tipos.value(coluna);
        const QString marca = tipo == QLatin1String("I") || tipo == QLatin1String("G") || tipo == QLatin1String("F")
                                  ? QStringLiteral("0.00")
                              : tipo == QLatin1String("D") ? QStringLiteral(":GDTHOJE")
                                                           : QStringLiteral("' '");
        // Each pair holds the real expression and its placeholder under the same name, for example
        // "0.00 AS AD_MLARG", so both parts of the statement offer equal columns.
        ExtrasIte << qMakePair(item, marca + QStringLiteral(" AS ") + nome);
      }
      // Kept by name: gri1TitleClick and the statement take a sort by an extra column only if it
      // is listed here.
      for (const QString& item : ordenaveis) ExtrasIteOrdem << campo(item);
      ComExtras = !ExtrasIte.isEmpty();
    }
    if (ComExtras) {
      // The saved settings loaded below may tick this hidden box again, so it is Opcoes, testing
      // ComExtras, that really keeps the list line by line.
      chkAgrupar->setChecked(false);
      chkAgrupar->hide();
      popAgruparVendedor->setVisible(false);
    }
    // Locations: the installation's caption; not in use, the box goes.
    if (UsaLocal) {
      const QString rotulo = dm->ParamTexto(QStringLiteral("DESCRLOCAL")).trimmed();
      if (!rotulo.isEmpty()) lblLocal->setText(rotulo);
    } else {
      edtLocal->clear();
      lblLocal->hide();
      edtLocal->hide();
    }
    // edtProdutoExit returns early in this case, so the other three lot editors stay hidden too.
    if (!UsaControle) {
      lblControle->hide();
      edtControle->hide();
    }
  }
  // Comes last because it needs the filled lists and replaces the defaults set above. Its changes
  // do fire the connected signals, but AbreGiro returns at once while queLista is closed.
  CarregaConfiguracao();
}

// Saves the settings while the widgets still exist; Qt deletes the children only later, in the
// base destructor. Exceptions stop here because one leaving a destructor would end the program.
TfrmProdParc::~TfrmProdParc() {
  try {
    SalvaConfiguracao();
  } catch (...) {
  }
}

// Reads the whole screen into one record each time it is called; nothing is cached. A malformed
// partner or location throws, while an unreadable product counts as none. It may also query the
// user's record, so it is not a free call.
fichaProdutos::TOpcoesProdutos TfrmProdParc::Opcoes() const {
  fichaProdutos::TOpcoesProdutos o;
  for (int i = 0; i < lstTipMov->count(); ++i) {
    const QListWidgetItem* item = lstTipMov->item(i);
    if (item->checkState() != Qt::Checked) continue;
    const QString letra = item->data(Qt::UserRole).toString();
    // The entry without a letter is the partner's profile, not a movement type, so it sets a flag
    // instead of joining the list.
    if (letra.isEmpty())
      o.Perfil = true;
    else
      o.TipMov << letra;
  }
  o.TotalGrupos = lstGrupos->count();
  for (int i = 0; i < lstGrupos->count(); ++i)
    if (lstGrupos->item(i)->checkState() == Qt::Checked) o.Grupos << lstGrupos->item(i)->text();
  // With the item extra columns the list is always line by line.
  o.Agrupar = !ComExtras && chkAgrupar->isChecked();
  o.PorVendedor = popAgruparVendedor->isChecked();
  TDmTSI* dm = frmProdParc::DmProdutos();
  // A zero date means the box is empty and leaves the option an invalid QDate. With NRODIASNOTA at
  // 90, a start typed 120 days back is moved up to 90 days before the server's date.
  if (intNeg->Inicio() != 0) {
    o.DtInicio = os::ToQDateTime(intNeg->Inicio()).date();
    // Never further back than NRODIASNOTA days (0: no limit).
    if (NroDiasNota > 0 && dm) o.DtInicio = qMax(o.DtInicio, os::ToQDateTime(dm->DataServidor()).date().addDays(-NroDiasNota));
  }
  if (intNeg->Fim() != 0) o.DtFim = os::ToQDateTime(intNeg->Fim()).date();
  bool ok = false;
  o.CodProd = edtProduto->text().trimmed().toLongLong(&ok);
  if (!ok) o.CodProd = 0;
  o.Controle = ControleDigitado();
  // -1 stands for no location filter, because 0 can be typed as a code.
  o.CodLocal = -1;
  const QString local = edtLocal->text().trimmed();
  // A box switched off by edtProdutoExit does not count, whatever it holds.
  if (UsaLocal && edtLocal->isEnabled() && !local.isEmpty()) {
    // A code typed with its level separators counts by its digits.
    static const QRegularExpression separadores(QStringLiteral("[^0-9]"));
    // "1.02" contains a separator and goes through NormalizaCodigoNiveis; "102" is used as typed.
    const QString digitos = local.contains(separadores) ? NormalizaCodigoNiveis(local, false) : local;
    qint64 codigo = 0;
    // Checks the digits in either case, so text that is not a number is refused even when
    // CodigoDigitado makes the final code.
    if (!os::TryStrToInt(digitos, codigo))
      throw Exception(QStringLiteral("'%1' não é um valor inteiro válido.").arg(local));
    // With a hierarchy mask the digits are placed into their levels by CodigoDigitado; without one
    // the number itself is the code.
    o.CodLocal = dm && !dm->HierLocal.Mascara.isEmpty()
                     ? CodigoDigitado(digitos, dm->HierLocal.Mascara, dm->HierLocal.Largura)
                     : codigo;
  }
  const QString parceiro = edtParceiro->text().trimmed();
  // ok still holds the product's result when the partner box is empty, so the check below looks at
  // the text first.
  o.CodParc = parceiro.isEmpty() ? 0 : parceiro.toLongLong(&ok);
  if (!parceiro.isEmpty() && !ok) throw Exception(QStringLiteral("'%1' não é um valor inteiro válido.").arg(parceiro));
  // PorMatriz has no effect without a partner. When CodMatriz is 0 the partner takes its place:
  // partner 15 gives CodMatriz 15.
  o.PorMatriz = PorMatriz && o.CodParc != 0;
  o.CodMatriz = CodMatriz == 0 ? o.CodParc : CodMatriz;
  // For a user flagged "S" the record carries his own code in CodUsuInc; otherwise that option
  // keeps its default. User 0 is not looked up.
  if (dm && dm->CodUsuLogado != 0 &&
      dm->dba
              .SelectValue(QStringLiteral("SELECT VERCABPROPRIA FROM TSIUSU WHERE CODUSU = :CODUSU"),
                           {{QStringLiteral("CODUSU"), conv::Int(dm->CodUsuLogado)}})
              .toString()
              .trimmed() == QLatin1String("S"))
    o.CodUsuInc = dm->CodUsuLogado;
  if (dm) {
    // 0 for both rights, -1 for sales only, 1 for purchases only and 2 for neither, so a user
    // without either right is not mistaken for one with both.
    o.DirecaoGiro = dm->AcessoVendas && dm->AcessoCompras ? 0
                    : dm->AcessoVendas                    ? -1
                    : dm->AcessoCompras                   ? 1
                                                          : 2;
  }
  o.Ordem = Ordem;
  o.Ascendente = OrdemAscendente;
  o.Extras = ExtrasIte;
  o.ExtrasOrdem = ExtrasIteOrdem;
  return o;
}

// Only stores the partner and fills the box; the list is not opened here. Partner 0 writes "0",
// which Opcoes reads as no partner filter.
void TfrmProdParc::CarregaDados(bool porMatriz, qint64 matriz, qint64 parceiro) {
  PorMatriz = porMatriz;
  CodMatriz = matriz == 0 ? parceiro : matriz;
  edtParceiro->setText(QString::number(parceiro));
}

// Opens the list with what is on the screen now. The sequence is fixed: read the options, build
// the SQL, set the state the handlers use, then open.
void TfrmProdParc::btnAplicarClick() {
  // Comes first so that a malformed code throws while the previous list is still open and
  // unchanged.
  fichaProdutos::TOpcoesProdutos o = Opcoes();
  // The partner's profile, for the grade of the products he never moved.
  TDmTSI* dm = frmProdParc::DmProdutos();
  // The partner's type and today's date are fetched only when the profile is ticked and one
  // partner is given.
  if (o.Perfil && o.CodParc != 0 && dm) {
    o.CodTipParc = dm->dba
                       .SelectValue(QStringLiteral("SELECT CODTIPPARC FROM TGFPAR WHERE CODPARC = :CODPARC"),
                                    {{QStringLiteral("CODPARC"), conv::Int(o.CodParc)}})
                       .toLongLong();
    o.Hoje = os::ToQDateTime(dm->DataServidor()).date();
  }
  const fichaFin::TSql s = fichaProdutos::SqlLista(o);
  ui::Ampulheta ampulheta;
  // Both must be set before Open: the field handler labels the columns by Agrupado, and
  // queListaCalcFields looks up earlier prices with CodParcAtual.
  CodParcAtual = o.CodParc;
  Agrupado = o.Agrupar;
  queEstoque->Close();
  // AbreGiro compares only product and start date, so a change in another filter would pass
  // unnoticed. ProdutoAtual answers 0 when there is no product, which makes -1 a value that forces
  // the next load.
  giroProduto_ = -1;
  frmProdParc::VinculaProdutos(*queLista, s);
  queLista->Open();
  // Called explicitly because AfterScroll leaves the stock alone when a product is typed.
  AbreEstoque();
  AbreGiro();
}

// Fits the location and lot boxes to the typed product. An empty, unreadable, unknown or inactive
// product is treated as none, which leaves the location box on.
void TfrmProdParc::edtProdutoExit() {
  using fichaProdutos::TEditorControle;
  TDmTSI* dm = frmProdParc::DmProdutos();
  bool ok = false;
  const qint64 produto = edtProduto->text().trimmed().toLongLong(&ok);
  QVariantMap p;
  if (ok && produto != 0 && dm) {
    const QList<QVariantMap> l =
        conv::Linhas(dm->dba, QStringLiteral("SELECT TIPCONTEST, TITCONTEST, LISCONTEST, USALOCAL FROM TGFPRO "
                                             "WHERE ATIVO = 'S' AND CODPROD = :CODPROD"),
                     {{QStringLiteral("CODPROD"), conv::Int(produto)}});
    if (!l.isEmpty()) p = l.first();
  }
  const bool temProduto = !p.isEmpty();
  // The location box: off for a product that keeps no locations.
  const bool local = !temProduto || p.value(QStringLiteral("USALOCAL")).toString().trimmed() != QLatin1String("N");
  edtLocal->setEnabled(local);
  // A location typed for the previous product must not remain in a box the user can no longer
  // edit.
  if (!local) edtLocal->clear();
  edtLocal->setBackgroundRole(local ? QPalette::Base : QPalette::Button);
  if (!UsaControle) return;
  // The product's TIPCONTEST and TITCONTEST decide which editor is used and what its label says.
  const fichaProdutos::TControleProduto c = fichaProdutos::ControleDoProduto(
      p.value(QStringLiteral("TIPCONTEST")).toString(), p.value(QStringLiteral("TITCONTEST")).toString(), temProduto);
  lblControle->setText(c.Rotulo);
  // A lot typed in the free-text box stays while the box stays.
  const bool texto = c.Editor == TEditorControle::Texto || c.Editor == TEditorControle::Desabilitado;
  // When the kind of editor changes, the other values are dropped, so a lot chosen for one product
  // does not filter another. Between two products with the same kind of editor the value is kept,
  // as far as the new product's list contains it.
  if (c.Editor != EditorControle) {
    if (!texto || c.Editor == TEditorControle::Desabilitado) edtControle->clear();
    cbControle->clear();
    dtControle->SetValue(0);
    edtControleParc->clear();
  }
  EditorControle = c.Editor;
  // The text box is also what is shown, greyed, for a product that takes no lot.
  edtControle->setVisible(texto);
  edtControle->setEnabled(c.Editor == TEditorControle::Texto);
  edtControle->setAutoFillBackground(true);
  edtControle->setBackgroundRole(c.Editor == TEditorControle::Texto ? QPalette::Base : QPalette::Button);
  cbControle->setVisible(c.Editor == TEditorControle::Lista);
  dtControle->setVisible(c.Editor == TEditorControle::Data);
  edtControleParc->setVisible(c.Editor == TEditorControle::Parceiro);
  // LISCONTEST holds one option per line; blank lines are left out and an empty first item means
  // no choice. If the earlier choice is not in the new list findText gives -1, and qMax turns that
  // into 0, the empty item.
  if (c.Editor == TEditorControle::Lista) {
    const QString atual = cbControle->currentText();
    cbControle->clear();
    cbControle->addItem(QString());
    for (const QString& linha : p.value(QStringLiteral("LISCONTEST")).toString().split(QRegularExpression(QStringLiteral("\\r?\\n"))))
      if (!linha.trimmed().isEmpty()) cbControle->addItem(linha.trimmed());
    cbControle->setCurrentIndex(qMax(0, cbControle->findText(atual)));
  }
  // The partner lookup is created the first time a product needs it and used again afterwards;
  // ListTableDLG tells whether it is already there.
  if (c.Editor == TEditorControle::Parceiro && !edtControleParc->ListTableDLG() && dm) {
    auto* parceiros = new db::Query(this, &dm->dba);
    parceiros->setObjectName(QStringLiteral("queParceirosControle"));
    parceiros->SQL = QStringList{QStringLiteral("SELECT CODPARC, NOMEPARC FROM TGFPAR ORDER BY NOMEPARC")};
    edtControleParc->LookupField = QStringLiteral("CODPARC");
    edtControleParc->DisplayField = QStringLiteral("NOMEPARC");
    edtControleParc->SetListTableDLG(parceiros);
  }
}

// Takes the text from whichever editor is in use and lets ControleUsado settle the final value. An
// empty result means no lot filter, and the list then shows its CONTROLE column.
QString TfrmProdParc::ControleDigitado() const {
  using fichaProdutos::TEditorControle;
  if (!UsaControle) return QString();
  QString texto;
  switch (EditorControle) {
    case TEditorControle::Lista: texto = cbControle->currentText(); break;
    // A date control without a date holds 0, which must give an empty text and not a formatted day
    // zero.
    case TEditorControle::Data: texto = dtControle->Value() != 0 ? os::DateToStr(dtControle->Value()) : QString(); break;
    case TEditorControle::Parceiro: texto = edtControleParc->text(); break;
    default: texto = edtControle->text(); break;
  }
  return fichaProdutos::ControleUsado(EditorControle, texto);
}

// Rebuilds the grid's hint for the current row. It costs a query per row, so it runs only when the
// installation shows lot data and the row's product is controlled by lot (TIPCONTEST "L").
void TfrmProdParc::AtualizaDicaLote() {
  QString dica;
  TDmTSI* dm = frmProdParc::DmProdutos();
  if (LoteInfo && dm && queLista->Active() && !queLista->IsEmpty() &&
      queLista->FieldByName(QStringLiteral("TIPCONTEST")).AsString().trimmed() == QLatin1String("L")) {
    const QString lote = queLista->FieldByName(QStringLiteral("CONTROLE")).AsString();
    db::Query q(nullptr, &dm->dba);
    frmProdParc::VinculaProdutos(
        q, fichaProdutos::SqlAtributosLote(static_cast<qint64>(queLista->FieldByName(QStringLiteral("CODPROD")).AsFloat()),
                                           static_cast<qint64>(queLista->FieldByName(QStringLiteral("CODLOCALORIG")).AsFloat()),
                                           lote));
    q.Open();
    QList<fichaProdutos::TAtributoLote> atributos;
    for (q.First(); !q.Eof(); q.Next()) {
      fichaProdutos::TAtributoLote a;
      a.Titulo = q.FieldByName(QStringLiteral("TITULO")).AsString();
      a.Tipo = q.FieldByName(QStringLiteral("TIPO")).AsString().trimmed().toUpper();
      const char* coluna = a.Tipo == QLatin1String("I")   ? "INTEIRO"
                           : a.Tipo == QLatin1String("L") ? "LOGICO"
                           : a.Tipo == QLatin1String("N") ? "NUMERO"
                           : a.Tipo == QLatin1String("D") ? "DATA"
                                                          : "TEXTO";
      const db::Field& f = q.FieldByName(QLatin1String(coluna));
      // A null leaves Valor an invalid QVariant. Dates are cut to the day, without a time.
      if (!f.IsNull())
        a.Valor = a.Tipo == QLatin1String("D") ? QVariant(os::ToQDateTime(f.AsDateTime()).date()) : f.Value();
      atributos << a;
    }
    dica = fichaProdutos::DicaLote(lote, atributos);
  }
  // Outside the test on purpose: a row without lot data gets an empty hint instead of keeping the
  // previous row's.
  gri1->setToolTip(dica);
}

// The product the side panels show: the typed one if it is a number other than 0, else the one in
// the current row, else 0 when the list is closed or empty.
qint64 TfrmProdParc::ProdutoAtual() const {
  bool ok = false;
  const qint64 p = edtProduto->text().trimmed().toLongLong(&ok);
  if (ok && p != 0) return p;
  if (!queLista->Active() || queLista->IsEmpty()) return 0;
  return queLista->FieldByName(QStringLiteral("CODPROD")).AsInteger();
}

void TfrmProdParc::AbreEstoque() {
  TDmTSI* dm = frmProdParc::DmProdutos();
  // Reset before the early return, so the sums never carry figures of an earlier product.
  SomaEstoque = SomaReservado = SomaDisponivel = {};
  if (!dm || !btnEstoque->isChecked()) return;
  const qint64 produto = ProdutoAtual();
  frmProdParc::VinculaProdutos(*queEstoque, fichaProdutos::SqlEstoque(produto, popEstPP->isChecked(),
                                                                      popEstPT->isChecked(), popEstTP->isChecked()));
  queEstoque->Open();
  // Reads the rows by index, which adds them up without moving the grid's current row.
  for (int l = 0; l < queEstoque->ModelRowCount(); ++l) {
    auto v = [this, l](const char* n) {
      const QVariant x = queEstoque->ValueAt(l, queEstoque->FieldByName(QLatin1String(n)).Index());
      // A null counts as zero. Rounding each value to four decimals before adding keeps binary
      // noise out of the totals: 1.10000000000001 enters the sum as 1.1.
      return !x.isValid() || x.isNull() ? Decimal() : Decimal::De(x.toDouble()).ArredondaLonge(4);
    };
    SomaEstoque += v("ESTOQUE");
    SomaReservado += v("RESERVADO");
    SomaDisponivel += v("DISPONIVEL");
  }
  lblEstoque->setText(SomaEstoque.TextoRegional(3));
  lblReservado->setText(SomaReservado.TextoRegional(3));
  lblDisponivel->setText(SomaDisponivel.TextoRegional(3));
}

// Loads the monthly turnover of the current product. The checks at the top let the signals call it
// at any time, even while the settings are being loaded.
void TfrmProdParc::AbreGiro() {
  TDmTSI* dm = frmProdParc::DmProdutos();
  if (!dm || !btnGiro->isChecked() || !queLista->Active()) return;
  const fichaProdutos::TOpcoesProdutos o = Opcoes();
  // The months count back from the typed end date, or from the server's date when that box is
  // empty.
  const QDate fim = o.DtFim.isValid() ? o.DtFim : os::ToQDateTime(dm->DataServidor()).date();
  const QDate inicio = fichaProdutos::InicioGiro(fim, spiMeses->value());
  const qint64 produto = ProdutoAtual();
  // Scrolling calls this for each row; with product and start unchanged the months on screen are
  // still right.
  if (produto == giroProduto_ && inicio == giroInicio_) return;
  giroProduto_ = produto;
  giroInicio_ = inicio;
  db::Query q(nullptr, &dm->dba);
  frmProdParc::VinculaProdutos(q, fichaProdutos::SqlGiro(o, produto, inicio));
  q.Open();
  QList<fichaProdutos::TLinhaGiro> linhas;
  for (q.First(); !q.Eof(); q.Next())
    linhas << fichaProdutos::TLinhaGiro{os::ToQDateTime(q.FieldByName(QStringLiteral("DTNEG")).AsDateTime()).date(),
                                        static_cast<int>(q.FieldByName(QStringLiteral("ATUALESTOQUE")).AsInteger()),
                                        frmProdParc::ValorCampo(q.FieldByName(QStringLiteral("QTDNEG"))),
                                        frmProdParc::ValorCampo(q.FieldByName(QStringLiteral("VLRNEG")))};
  // The table is emptied and filled anew; the controls are off meanwhile, so the grid does not
  // redraw for each appended month.
  queHist->Close();
  queHist->Open();
  queHist->EmptyTable();
  queHist->DisableControls();
  for (const fichaProdutos::TMes& m : fichaProdutos::SomaMensal(linhas)) {
    queHist->Append();
    queHist->FieldByName(QStringLiteral("DT")).SetAsDateTime(os::FromQDate(m.Mes));
    // ATUALESTOQUE 1 is stock coming in; any other value is shown as going out.
    queHist->FieldByName(QStringLiteral("TIPO")).SetAsString(m.AtualEstoque == 1 ? QStringLiteral("Ent.") : QStringLiteral("Saída"));
    queHist->FieldByName(QStringLiteral("QTDNEG")).SetAsFloat(m.Qtd.Valor());
    queHist->FieldByName(QStringLiteral("VLRNEG")).SetAsFloat(m.Valor.Valor());
    queHist->Post();
  }
  queHist->EnableControls();
  queHist->First();
}

// Finds how the row's unit relates to the product's own unit. No value means the figures are shown
// unchanged: the units are equal, the row has no unit, no alternative unit is registered, or the
// factor would alter nothing.
std::optional<fichaNotas::TFatorUnidade> TfrmProdParc::FatorDaLinha(const db::DataSet& ds) {
  const db::Field *vol = ds.FindField(QStringLiteral("CODVOL")), *volPro = ds.FindField(QStringLiteral("CODVOLPRO")),
                  *prod = ds.FindField(QStringLiteral("CODPROD")), *cont = ds.FindField(QStringLiteral("CONTROLE"));
  // CONTROLE may be missing from the dataset and then counts as empty; the other three columns are
  // required.
  if (!vol || !volPro || !prod) return std::nullopt;
  const QString unidade = vol->AsString().trimmed();
  if (unidade.isEmpty() || unidade == volPro->AsString().trimmed()) return std::nullopt;
  const int codProd = static_cast<int>(prod->AsFloat());
  const QString controle = cont ? cont->AsString() : QString();
  // Units can differ by lot, so the lot is part of the key, as in "1001|CX|A1". The texts are
  // asked for whenever cells are drawn, and this map spares a lookup each time; it is cleared
  // whenever the list's fields are rebuilt.
  const QString chave = QString::number(codProd) + QLatin1Char('|') + unidade + QLatin1Char('|') + controle;
  const auto it = fatores_.constFind(chave);
  if (it != fatores_.cend()) return *it;
  std::optional<fichaNotas::TFatorUnidade> r;
  if (const auto u = RegistroDmEst::Instancia().LocalizaVolumeAlternativo(codProd, unidade, controle)) {
    // A factor of 0 cannot be used in a division and a factor of 1 changes nothing, so both leave
    // r empty. "D" marks a factor that divides.
    const Decimal fator = Decimal::De(u->Quantidade).ArredondaLonge(6);
    if (!fator.Zero() && fator != Decimal::Inteiro(1))
      r = fichaNotas::TFatorUnidade{fator, u->DivideMultiplica.trimmed() == QLatin1String("D")};
  }
  // Empty answers are stored as well, so a unit without a registration is looked up only once.
  fatores_.insert(chave, r);
  return r;
}

// Works out the line by line columns; grouped, they are hidden and left null. With a note price of
// 10.00, a net price of 9.50, a total of 104.50, IPI of 9.50 and a quantity of 10, DESCONTO is
// 0.50 and VLRSEMIPI is (104.50 - 9.50) / 10 = 9.50.
void TfrmProdParc::queListaCalcFields(db::DataSet& ds) {
  if (Agrupado) return;
  const Decimal somaValor = frmProdParc::ValorCampo(ds.FieldByName(QStringLiteral("SOMAVALOR")));
  const Decimal maxValor = frmProdParc::ValorCampo(ds.FieldByName(QStringLiteral("MAXVALOR")));
  const Decimal mediaValor = frmProdParc::ValorCampo(ds.FieldByName(QStringLiteral("MEDIAVALOR")));
  const Decimal ipi = frmProdParc::ValorCampo(ds.FieldByName(QStringLiteral("VLRIPI")));
  const Decimal qtd = frmProdParc::ValorCampo(ds.FieldByName(QStringLiteral("SOMAQTD")));
  ds.FieldByName(QStringLiteral("DESCONTO")).SetAsFloat((somaValor - maxValor).Valor());
  // A line with quantity 0 gets 0 here, since it has nothing to divide by.
  ds.FieldByName(QStringLiteral("VLRSEMIPI")).SetAsFloat(qtd.Zero() ? 0.0 : ((mediaValor - ipi) / qtd).Valor());
  // From here on each calculated row costs a query of its own, which is why the variation is
  // worked out only on request.
  if (!chkVariacao->isChecked()) return;
  TDmTSI* dm = frmProdParc::DmProdutos();
  if (!dm) return;
  db::Query q(nullptr, &dm->dba);
  // Looks for the earlier price up to the row's own date, with the partner of the last apply and
  // not the text now in the box.
  frmProdParc::VinculaProdutos(
      q, fichaProdutos::SqlPrecoAnterior(ds.FieldByName(QStringLiteral("CODPROD")).AsInteger(),
                                         ds.FieldByName(QStringLiteral("TIPMOV")).AsString().trimmed(), CodParcAtual,
                                         os::ToQDateTime(ds.FieldByName(QStringLiteral("PRIMDTNEG")).AsDateTime()).date()));
  q.Open();
  // Without an earlier price Variacao receives 0 and decides the result.
  const Decimal anterior = q.IsEmpty() ? Decimal() : frmProdParc::ValorCampo(q.FieldByName(QStringLiteral("VLRANT")));
  ds.FieldByName(QStringLiteral("VARIACAO")).SetAsFloat(fichaProdutos::Variacao(somaValor, anterior).Valor());
}

// Changes the sort and reopens the list, as the ordering is done by the database. Calculated, memo
// and blob columns are refused, and so is a column that OrdemValida does not hand back unchanged
// for the current form.
void TfrmProdParc::gri1TitleClick(const QString& coluna) {
  db::Field* f = queLista->FindField(coluna);
  if (!f || f->IsCalculated() || f->DataType() == db::FieldType::Memo || f->DataType() == db::FieldType::Blob ||
      fichaProdutos::OrdemValida(coluna, Agrupado, ExtrasIteOrdem) != coluna.toUpper())
    throw Exception(QString::fromUtf8(textosForm::kImpossivelOrdenar));
  // Must come before Ordem is replaced, as it compares with the former column. A first click on
  // NOMEPARC sorts ascending, a second descending, and a click on CODPROD starts ascending again.
  OrdemAscendente = Ordem == coluna.toUpper() ? !OrdemAscendente : true;
  Ordem = coluna.toUpper();
  // This is a full apply, so filters edited since the last one take effect with the new order.
  if (queLista->Active()) btnAplicarClick();
  // The sort mark is drawn by the header, which has to be repainted even when the list is closed
  // and nothing was reopened.
  gri1->horizontalHeader()->viewport()->update();
}

int TfrmProdParc::gri1CorTitulo(const db::Field& campo) const {
  // Ordem is kept in upper case, while the field name comes as the dataset gives it.
  if (campo.FieldName().compare(Ordem, Qt::CaseInsensitive) != 0) return -1;
  return OrdemAscendente ? 1 : 0;
}

db::DataSet* TfrmProdParc::FonteDados() { return queLista; }

// Adds product and partner only when their boxes are filled. The names come from the current row,
// so an open list with at least one row is needed.
QString TfrmProdParc::TituloListagem() const {
  QString t = windowTitle().trimmed();
  if (!edtProduto->text().trimmed().isEmpty() && queLista->Active() && !queLista->IsEmpty())
    t += QStringLiteral("  Produto: ") + queLista->FieldByName(QStringLiteral("DESCRPROD")).AsString().trimmed();
  if (!edtParceiro->text().trimmed().isEmpty() && queLista->Active() && !queLista->IsEmpty())
    t += QStringLiteral("  Parceiro: ") + queLista->FieldByName(QStringLiteral("NOMEPARC")).AsString().trimmed();
  return t;
}

// ---- settings ----------------------------------------------------------------------------

void TfrmProdParc::CarregaConfiguracao() {
  // Two lists are kept per user, both as name=value lines: EstUPPar for the screen's options and
  // GEstUPPar for the ticked groups.
  TDmTSI* dm = frmProdParc::DmProdutos();
  if (!dm) return;
  QStringList l, g;
  dm->CarregarConfiguracao(dm->CodUsuLogado, QStringLiteral("EstUPPar"), l);
  dm->CarregarConfiguracao(dm->CodUsuLogado, QStringLiteral("GEstUPPar"), g);
  auto valor = [&l](const QString& n) { return basesForm::Preferencia(l, n); };
  // A user who has never saved keeps the defaults set in the constructor.
  if (!l.isEmpty()) {
    for (int i = 0; i < lstTipMov->count(); ++i)
      lstTipMov->item(i)->setCheckState(valor(lstTipMov->item(i)->text()) == QLatin1String("S") ? Qt::Checked : Qt::Unchecked);
    popRefForn->setChecked(valor(QStringLiteral("RefForn")) == QLatin1String("S"));
    chkVariacao->setChecked(TextoToBool(valor(QStringLiteral("Variacao"))));
    // Where the key is missing the present state stays; the same goes for Giro and Estoque below.
    if (!valor(QStringLiteral("Agrupar")).isEmpty()) chkAgrupar->setChecked(TextoToBool(valor(QStringLiteral("Agrupar"))));
    bool ok = false;
    const int meses = valor(QStringLiteral("Meses")).toInt(&ok);
    if (ok && meses >= 1 && meses <= 36) spiMeses->setValue(meses);
    // On unless saved as "N", so settings that lack the key keep grouping by salesperson.
    if (valor(QStringLiteral("Vend")) == QLatin1String("N")) popAgruparVendedor->setChecked(false);
    if (!valor(QStringLiteral("Giro")).isEmpty()) btnGiro->setChecked(TextoToBool(valor(QStringLiteral("Giro"))));
    if (!valor(QStringLiteral("Estoque")).isEmpty()) btnEstoque->setChecked(TextoToBool(valor(QStringLiteral("Estoque"))));
    // The fixed format makes the saved text independent of regional settings. A missing or
    // unreadable date leaves the default period in place.
    const QDate i = QDate::fromString(valor(QStringLiteral("intNegI")), QStringLiteral("dd/MM/yyyy"));
    const QDate f = QDate::fromString(valor(QStringLiteral("intNegF")), QStringLiteral("dd/MM/yyyy"));
    if (i.isValid()) intNeg->SetInicio(os::FromQDate(i));
    if (f.isValid()) intNeg->SetFim(os::FromQDate(f));
    popEstPP->setChecked(valor(QStringLiteral("ESTPP")) != QLatin1String("N"));
    popEstPT->setChecked(valor(QStringLiteral("ESTPT")) != QLatin1String("N"));
    popEstTP->setChecked(valor(QStringLiteral("ESTTP")) != QLatin1String("N"));
  }
  // Outside the test above because the groups have their own list; a group not found there is
  // unticked.
  for (int i = 0; i < lstGrupos->count(); ++i)
    lstGrupos->item(i)->setCheckState(basesForm::Preferencia(g, lstGrupos->item(i)->text()) == QLatin1String("S")
                                          ? Qt::Checked
                                          : Qt::Unchecked);
}

void TfrmProdParc::SalvaConfiguracao() {
  // Saves once per sheet. The flag is set before the work, so an attempt that fails is not
  // repeated by the destructor.
  if (salvo_) return;
  salvo_ = true;
  TDmTSI* dm = frmProdParc::DmProdutos();
  // At program end the connection may already be closed, and then there is nowhere to save.
  if (!dm || !dm->dba.Connected()) return;
  const auto sn = [](bool v) { return v ? QStringLiteral("S") : QStringLiteral("N"); };
  QStringList l, g;
  for (int i = 0; i < lstTipMov->count(); ++i)
    l << lstTipMov->item(i)->text() + QLatin1Char('=') + sn(lstTipMov->item(i)->checkState() == Qt::Checked);
  l << QStringLiteral("Vend=") + sn(popAgruparVendedor->isChecked()) << QStringLiteral("RefForn=") + sn(popRefForn->isChecked())
    << QStringLiteral("Variacao=") + sn(chkVariacao->isChecked()) << QStringLiteral("Agrupar=") + sn(chkAgrupar->isChecked())
    << QStringLiteral("Meses=%1").arg(spiMeses->value()) << QStringLiteral("Giro=") + sn(btnGiro->isChecked())
    << QStringLiteral("Estoque=") + sn(btnEstoque->isChecked()) << QStringLiteral("ESTPP=") + sn(popEstPP->isChecked())
    << QStringLiteral("ESTPT=") + sn(popEstPT->isChecked()) << QStringLiteral("ESTTP=") + sn(popEstTP->isChecked());
  // An empty date is not written, so the next opening returns to the default for that end of the
  // period.
  if (intNeg->Inicio() != 0)
    l << QStringLiteral("intNegI=") + os::ToQDateTime(intNeg->Inicio()).date().toString(QStringLiteral("dd/MM/yyyy"));
  if (intNeg->Fim() != 0)
    l << QStringLiteral("intNegF=") + os::ToQDateTime(intNeg->Fim()).date().toString(QStringLiteral("dd/MM/yyyy"));
  // Only ticked groups are written; loading takes a missing one as unticked.
  for (int i = 0; i < lstGrupos->count(); ++i)
    if (lstGrupos->item(i)->checkState() == Qt::Checked) g << lstGrupos->item(i)->text() + QStringLiteral("=S");
  dm->SalvarConfiguracao(dm->CodUsuLogado, QStringLiteral("EstUPPar"), l);
  dm->SalvarConfiguracao(dm->CodUsuLogado, QStringLiteral("GEstUPPar"), g);
}

// ---- the partner card's variant -----------------------------------------------------------

TfrmFCProdParc::TfrmFCProdParc(QWidget* dono) : TfrmProdParc(dono) {
  // The base constructor has already given its own name and title; both are replaced here.
  setObjectName(QStringLiteral("frmFCProdParc"));
  setWindowTitle(QStringLiteral("Produtos"));
  // The partner is set by the card through CarregaDados. The box is hidden but still used: Opcoes
  // reads the code from it.
  lblParceiro->hide();
  edtParceiro->hide();
  popLista->addSeparator();
  popInserirProduto = basesForm::ItemMenu(popLista, "popInserirProduto", "Inserir Produto na Central...");
  popInserirProduto->setVisible(false);
  connect(popInserirProduto, &QAction::triggered, this, [this] { Protegido([this] { InserirProdutoCentral(); }); });
  // Resumo can be set or dropped after construction, so the item's state is decided each time the
  // menu opens.
  connect(popLista, &QMenu::aboutToShow, this, [this] {
    popInserirProduto->setVisible(Resumo != nullptr);
    popInserirProduto->setEnabled(Resumo != nullptr);
  });
  // The main window is told of the double click first. The insertion then does nothing if no entry
  // screen is linked.
  connect(gri1, &QAbstractItemView::doubleClicked, this, [this] {
    Protegido([this] {
      ui::EnviaMensagemPrincipal(ui::MSG_DUPLO_CLIQUE_GRADE, this);
      InserirProdutoCentral();
    });
  });
}

void TfrmFCProdParc::CarregaProdutos(bool porMatriz, qint64 matriz, qint64 parceiro) { Carrega(porMatriz, matriz, parceiro); }

void TfrmFCProdParc::CarregaDados(bool porMatriz, qint64 matriz, qint64 parceiro) {
  TfrmProdParc::CarregaDados(porMatriz, matriz, parceiro);
}

// Copies the current row into IncProd and then tells the entry screen to take it. Without Resumo,
// Central, IncProd or a current row it simply returns.
void TfrmFCProdParc::InserirProdutoCentral() {
  if (!Resumo || !Central || !IncProd || !queLista->Active() || queLista->IsEmpty()) return;
  try {
    IncProd->CodProd = queLista->FieldByName(QStringLiteral("CODPROD")).AsInteger();
    IncProd->CodLocal = static_cast<int>(queLista->FieldByName(QStringLiteral("CODLOCALORIG")).AsInteger());
    IncProd->Controle = queLista->FieldByName(QStringLiteral("CONTROLE")).AsString();
    IncProd->CodVol = queLista->FieldByName(QStringLiteral("CODVOL")).AsString();
    // A grouped row adds up many entries, so its sum is no sensible quantity to insert and the
    // smallest one is used. Line by line, SOMAQTD is that line's own quantity.
    IncProd->Quantidade = queLista->FieldByName(Agrupado ? QStringLiteral("MINQTD") : QStringLiteral("SOMAQTD")).AsFloat();
    // Central is first asked to bring up the entry that Resumo's Tag identifies; only then is
    // Resumo told to include the product. IncProd has to be complete before either message goes
    // out.
    ui::EnviaMensagem(Central, ui::MSG_MOSTRA_LANCAMENTO, Resumo->property("Tag").toLongLong(), 0, this);
    ui::EnviaMensagem(Resumo, ui::MSG_INCLUI_PRODUTO, this);
  } catch (...) {
    // After a failure the link is dropped: the menu item disappears and double clicks insert
    // nothing until Resumo is set again. The exception still goes on to the caller.
    Resumo = nullptr;
    throw;
  }
}

// Registers a factory under the title "Produtos", so the sheet is built only when asked for, with
// the widget that asks as its parent.
void RegistraFolhaProdutos() {
  RegistraFolha(QStringLiteral("Produtos"), [](QWidget* dono) -> TFolhaFicha* { return new TfrmFCProdParc(dono); });
}
