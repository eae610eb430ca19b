/*
 * Runs the count of a cash register as a dialog over two in-memory tables, one row per payment
 * type and one row of posting preferences. The constructor builds tables, handlers and widgets
 * without reading the register; the first show loads it and fills the rows. From then on a typed
 * count flows through the field and dataset handlers into the difference, the conferred mark and
 * the totals. Generation needs all rows posted, then checks the preferences, writes one title per
 * non-zero difference and marks the register, all in one transaction, before the preferences are
 * saved and the window closes. The flag carregando_ mutes the dataset handlers while code walks or
 * fills the rows, so it has to be lowered again on each path out.
 */
#include "pos/cash/forms/frmConfereCaixa.h"

#include <QAction>
#include <QDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTabWidget>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/componentes/PesqEdit.h"
#include "base/componentes/TovGrade.h"
#include "base/conversoes.h"
#include "base/security/modeloMenu.h"
#include "base/servicos/ValidaCaixaComEcf.h"
#include "base/servicos/IDmTGF.h"
#include "finance/listasPesquisa.h"
#include "finance/titles/insereTitulo.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "platform/os/Regional.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"
#include "pos/cash/fechaCaixa.h"

using num::Decimal;

namespace frmConfereCaixa {

constexpr int kCodigoTela = 20124;
// Settings are loaded and saved under this same key per user, so changing it makes stored
// preferences unreachable.
const char* const kChavePreferencias = "ParamDivergCxVendiloG";

// The preference names of the form settings, by field of rxmPreferencias.
const QList<QPair<const char*, const char*>> kPreferencias = {
    {"EMPRESA", "Empresa"},      {"TOPRECEITA", "TOPReceita"}, {"TOPDESPESA", "TOPDespesa"},
    {"PARCEIRO", "Parceiro"},    {"NATUREZA", "Natureza"},     {"PROJETO", "Projeto"},
    {"CR", "CR"},                {"CODLANCEDESP", "codlanceDesp"}, {"CODLANCEREC", "codlanceRec"}};

// Amounts arrive as binary doubles; rounding to four places removes their residue before any sum
// or comparison. A recorded 0.1 + 0.2 (0.30000000000000004) against a count of 0.30 gives exactly
// zero, which matters because btnGerarDivergenciasClick writes a title for whatever is not zero.
Decimal Valor(const db::Field& f) { return Decimal::De(f.AsFloat()).ArredondaLonge(4); }
// Two decimals are for display; the figures themselves keep the four places from Valor.
QString Moeda(const Decimal& v) { return os::FormatFloat(QStringLiteral("R$ #,##0.00"), v.Valor()); }

}  // namespace frmConfereCaixa

// Handlers are attached before any row exists, and the register's data is left to Carrega, so
// building the window does not depend on an open register.
TfrmConfereCaixa::TfrmConfereCaixa(QWidget* parent) : TfTovOkCan(parent) {
  using namespace frmConfereCaixa;
  setObjectName(QStringLiteral("frmConfereCaixa"));
  setWindowTitle(QStringLiteral("Conferência de Caixa"));
  HelpContext = 2062;
  TDmTSI& dm = DmTSI();
  // Must exist before the search boxes below, which take their lists from it.
  listas_ = new TListasPesquisa(this, &dm.dba);

  rxmFormas = new db::MemoryTable(this);
  rxmFormas->setObjectName(QStringLiteral("rxmFormas"));
  rxmFormas->FieldDefs = {{QStringLiteral("CODTIPTIT"), db::FieldType::Integer},
                          {QStringLiteral("DESCRTIPTIT"), db::FieldType::String, 40},
                          {QStringLiteral("VALOR"), db::FieldType::Float},
                          {QStringLiteral("CONFERENCIA"), db::FieldType::Float},
                          {QStringLiteral("DIFERENCA"), db::FieldType::Float},
                          {QStringLiteral("PODECONFERIR"), db::FieldType::String, 1},
                          {QStringLiteral("NUCAIXA"), db::FieldType::Integer},
                          {QStringLiteral("SALDOINICIAL"), db::FieldType::Float},
                          {QStringLiteral("CODCTABCOINT"), db::FieldType::Integer},
                          {QStringLiteral("CONFERIDO"), db::FieldType::Integer}};
  rxmFormas->Open();
  // Kept out of the grid but still read from the current row: PODECONFERIR locks the count,
  // CODTIPTIT goes into the title and CONFERIDO tells whether the row is still pending.
  for (const char* c : {"CODTIPTIT", "PODECONFERIR", "NUCAIXA", "SALDOINICIAL", "CODCTABCOINT", "CONFERIDO"})
    rxmFormas->FieldByName(QLatin1String(c)).Visible = false;
  for (const auto& [c, r] : {std::pair{"DESCRTIPTIT", "Forma"}, {"VALOR", "Valor"}, {"CONFERENCIA", "Conferência"},
                             {"DIFERENCA", "Diferença"}}) {
    db::Field& f = rxmFormas->FieldByName(QLatin1String(c));
    f.DisplayLabel = QString::fromUtf8(r);
    if (qstrcmp(c, "DESCRTIPTIT") != 0) f.DisplayFormat = QStringLiteral("#,##0.00");
  }
  // Leaves CONFERENCIA as the one visible column the cashier can type in. Carrega lifts these
  // locks while it writes the rows and then sets them again.
  for (const char* c : {"DESCRTIPTIT", "VALOR", "DIFERENCA"}) rxmFormas->FieldByName(QLatin1String(c)).ReadOnly = true;
  // Rows come from the register only; a typed count gives the difference,
  // and a posted row counts as conferred.
  rxmFormas->BeforeInsert = [this](db::DataSet&) {
    // The same flag that lets Carrega append lets any insert through, so it must not stay raised
    // after a loop.
    if (!carregando_) throw EAbort();
  };
  rxmFormas->FieldByName(QStringLiteral("CONFERENCIA")).OnChange = [this](db::Field& f) {
    db::Field& dif = rxmFormas->FieldByName(QStringLiteral("DIFERENCA"));
    // DIFERENCA is locked for the user, so the lock is lifted for this write and then put back as
    // it was found, open or closed. Counted minus recorded: 480.00 typed against 500.00 gives
    // -20.00, a shortage.
    const bool ro = dif.ReadOnly;
    dif.ReadOnly = false;
    dif.SetValue((Valor(f) - Valor(rxmFormas->FieldByName(QStringLiteral("VALOR")))).Valor());
    dif.ReadOnly = ro;
  };
  rxmFormas->BeforePost = [this](db::DataSet& d) {
    // Set before the post so that the mark is stored with the row itself. Posts made by Carrega
    // run with the flag raised and leave the row at 0, pending. A count of zero therefore has to
    // be posted too before it is accepted as counted.
    if (!carregando_) d.FieldByName(QStringLiteral("CONFERIDO")).SetAsInteger(1);
  };
  rxmFormas->AfterPost = [this](db::DataSet&) {
    if (!carregando_) CalculaTotais();
  };
  rxmFormas->AfterScroll = [this](db::DataSet&) {
    // CalculaTotais moves through the rows itself; without this guard each of its steps would call
    // it again.
    if (!carregando_) rxmFormasAfterScroll();
  };

  rxmPreferencias = new db::MemoryTable(this);
  rxmPreferencias->setObjectName(QStringLiteral("rxmPreferencias"));
  // The columns come from the same list that loading and saving walk, so a preference added there
  // is stored without further code; it still needs its search box below.
  for (const auto& p : kPreferencias)
    rxmPreferencias->FieldDefs.push_back({QLatin1String(p.first), db::FieldType::Integer});
  rxmPreferencias->Open();
  // The table holds this single row. It stays in insert state until ValidaPreferencias or
  // SalvaPreferencias posts it, which is why those and Carrega look at the state first.
  rxmPreferencias->Append();

  auto lancamentos = [this, &dm](const char* nome, int tipo) {
    auto* q = new db::Query(this, &dm.dba);
    q->setObjectName(QLatin1String(nome));
    // The alias LOONOME is the display column the search boxes are set to below, so it has to keep
    // that name.
    q->SQL = {QStringLiteral("SELECT DESCRLANCBCO AS LOONOME, CODLANC FROM TGFHBC WHERE TIPLANC = %1 ORDER BY 1").arg(tipo)};
    return q;
  };
  queLancReceita = lancamentos("queLancReceita", 1);
  queLancDespesa = lancamentos("queLancDespesa", -1);

  auto* raiz = new QVBoxLayout(pnlCentro);
  pgcConferencia = new QTabWidget(pnlCentro);
  pgcConferencia->setObjectName(QStringLiteral("pgcConferencia"));
  raiz->addWidget(pgcConferencia);

  tabFormas = new QWidget;
  tabFormas->setObjectName(QStringLiteral("tabFormas"));
  pgcConferencia->addTab(tabFormas, QStringLiteral("Formas de Pagamentos"));
  auto* formas = new QVBoxLayout(tabFormas);
  auto* cabecalho = new QGridLayout;
  // Each figure takes two grid columns, caption and value: coluna 2 puts the caption in column 4
  // and the value in column 5.
  auto figura = [this, cabecalho](const char* nome, const char* rotulo, int linha, int coluna) {
    auto* l = new QLabel(tabFormas);
    l->setObjectName(QLatin1String(nome));
    cabecalho->addWidget(new QLabel(QString::fromUtf8(rotulo), tabFormas), linha, coluna * 2);
    cabecalho->addWidget(l, linha, coluna * 2 + 1);
    return l;
  };
  lblNroCaixa = figura("lblNroCaixa", "Nro do Caixa:", 0, 0);
  lblUsuario = figura("lblUsuario", "Usuário:", 0, 1);
  lblSaldoInicial = figura("lblSaldoInicial", "Saldo Inicial:", 1, 0);
  lblSangria = figura("lblSangria", "Sangria:", 1, 1);
  lblSuprimento = figura("lblSuprimento", "Suprimento:", 1, 2);
  formas->addLayout(cabecalho);
  griFormas = new TTovGrade(tabFormas);
  griFormas->setObjectName(QStringLiteral("griFormas"));
  griFormas->SetDataSet(rxmFormas);
  griFormas->FundoSomenteLeitura();
  formas->addWidget(griFormas, 1);
  lblTotais = new QLabel(tabFormas);
  lblTotais->setObjectName(QStringLiteral("lblTotais"));
  formas->addWidget(lblTotais);
  auto* rodape = new QHBoxLayout;
  rodape->addStretch();
  rodape->addWidget(new QLabel(QStringLiteral("Saldo Final:"), tabFormas));
  lblSaldoFinal = new QLabel(tabFormas);
  lblSaldoFinal->setObjectName(QStringLiteral("lblSaldoFinal"));
  rodape->addWidget(lblSaldoFinal);
  formas->addLayout(rodape);

  tabPreferencias = new QWidget;
  tabPreferencias->setObjectName(QStringLiteral("tabPreferencias"));
  pgcConferencia->addTab(tabPreferencias, QStringLiteral("Preferências"));
  auto* prefs = new QFormLayout(tabPreferencias);
  // Binds a box to the column campo of the preferences row and to the column chave of its list.
  // ValidaPreferencias finds the column again through DataField(), so campo must be one of the
  // names in kPreferencias.
  auto pesquisa = [this, prefs](const char* nome, const char* rotulo, const char* campo, db::DataSet* lista,
                                const char* chave) {
    auto* p = new TPesqDuplo(tabPreferencias);
    p->setObjectName(QLatin1String(nome));
    p->SetListTableDLG(lista);
    p->SetLookUpSource(lista);
    p->SetLookupField(QLatin1String(chave));
    p->SetLookupDisplay(QStringLiteral("LOONOME"));
    p->SetDataSet(rxmPreferencias);
    p->SetDataField(QLatin1String(campo));
    p->setMinimumWidth(360);
    prefs->addRow(QString::fromUtf8(rotulo), p);
    return p;
  };
  TdmTGF& fin = dmTGF();
  pesEmpresa = pesquisa("pesEmpresa", "Empresa (*):", "EMPRESA", &fin.quelTGFEmp(), "CODEMP");
  pesTOPReceita = pesquisa("pesTOPReceita", "TOP Receita (*):", "TOPRECEITA", &fin.quelTGFTop(), "CODTIPOPER");
  pesTOPDespesa = pesquisa("pesTOPDespesa", "TOP Despesa (*):", "TOPDESPESA", &fin.quelTGFTop(), "CODTIPOPER");
  pesNatureza = pesquisa("pesNatureza", "Natureza (*):", "NATUREZA", listas_->Lista(QStringLiteral("CODNAT")), "CODNAT");
  pesParceiro = pesquisa("pesParceiro", "Parceiro (*):", "PARCEIRO", listas_->Lista(QStringLiteral("CODPARC")), "CODPARC");
  pesCentroResultado = pesquisa("pesCentroResultado", "Centro de Resultado:", "CR",
                                listas_->Lista(QStringLiteral("CODCENCUS")), "CODCENCUS");
  pesProjeto = pesquisa("pesProjeto", "Projeto:", "PROJETO", listas_->Lista(QStringLiteral("CODPROJ")), "CODPROJ");
  queLancReceita->Open();
  queLancDespesa->Open();
  pesLancReceita = pesquisa("pesLancReceita", "Cód. Lanç. Receita(*):", "CODLANCEREC", queLancReceita, "CODLANC");
  pesLancDespesa = pesquisa("pesLancDespesa", "Cód. Lanç. Despesa(*):", "CODLANCEDESP", queLancDespesa, "CODLANC");
  edtObservacao = new QLineEdit(tabPreferencias);
  edtObservacao->setObjectName(QStringLiteral("edtObservacao"));
  prefs->addRow(QStringLiteral("Observação:"), edtObservacao);

  btnGerarDivergencias = new QPushButton(QStringLiteral("&Gerar Divergências"), pnlBotoes);
  btnGerarDivergencias->setObjectName(QStringLiteral("btnGerarDivergencias"));
  btnMenuFiscal = new QPushButton(QStringLiteral("&Menu Fiscal"), pnlBotoes);
  btnMenuFiscal->setObjectName(QStringLiteral("btnMenuFiscal"));
  // The fiscal menu is a screen of the fiscal books, opened by class name.
  if (!ui::ClasseRegistrada(QStringLiteral("TfrmMenuFiscal"))) {
    btnMenuFiscal->setEnabled(false);
    btnMenuFiscal->setToolTip(QStringLiteral("O menu fiscal não está disponível nesta instalação."));
  }
  connect(btnMenuFiscal, &QPushButton::clicked, this, [this] { Protegido([this] { btnMenufiscalClick(); }); });
  // Both are inserted at position 0, so the one inserted last comes first: generate, fiscal menu,
  // then the buttons already there.
  if (auto* barra = qobject_cast<QHBoxLayout*>(pnlBotoes->layout())) {
    barra->insertWidget(0, btnMenuFiscal);
    barra->insertWidget(0, btnGerarDivergencias);
  }
  // Enter goes to the generation instead of OK, so the default has to be taken from btnOK as well.
  btnGerarDivergencias->setDefault(true);
  btnOK->setDefault(false);
  connect(btnGerarDivergencias, &QPushButton::clicked, this, [this] { Protegido([this] { btnGerarDivergenciasClick(); }); });
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });

  auto* anterior = new QAction(QStringLiteral("Página Anterior"), this);
  anterior->setObjectName(QStringLiteral("mnuPaginaAnterior"));
  anterior->setShortcut(QKeySequence(Qt::Key_F6));
  connect(anterior, &QAction::triggered, this, [this] { PaginaAnterior(); });
  auto* proxima = new QAction(QStringLiteral("Próxima Página"), this);
  proxima->setObjectName(QStringLiteral("mnuProximaPagina"));
  proxima->setShortcut(QKeySequence(Qt::Key_F7));
  connect(proxima, &QAction::triggered, this, [this] { ProximaPagina(); });
  // Adding the actions to the window makes F6 and F7 work in it, and the context menu policy lists
  // the same actions on a right click.
  addAction(anterior);
  addAction(proxima);
  setContextMenuPolicy(Qt::ActionsContextMenu);
  FormCreate();
}

// The pointer owns the screen although it also has this window as parent: it is destroyed when the
// modal run ends, not kept until the window closes. A registered class that is not a QDialog is
// created and destroyed without being shown.
void TfrmConfereCaixa::btnMenufiscalClick() {
  std::unique_ptr<QWidget> menu(ui::CriaPorNome(QStringLiteral("TfrmMenuFiscal"), this));
  if (auto* d = qobject_cast<QDialog*>(menu.get())) d->exec();
}

void TfrmConfereCaixa::showEvent(QShowEvent* e) {
  TfTovOkCan::showEvent(e);
  // A window can be shown more than once; loading again would empty the rows and lose the counts
  // already typed.
  if (!carregado_) Protegido([this] { Carrega(); });
}

void TfrmConfereCaixa::Carrega() {
  using namespace frmConfereCaixa;
  // Set before the first query, so a later show event does not start a second load, even when this
  // one throws.
  carregado_ = true;
  TDmTSI& dm = DmTSI();
  NuCaixa = dm.CaixaAberto;
  lblNroCaixa->setText(QString::number(NuCaixa));
  db::Query cai(nullptr, &dm.dba);
  cai.SQL = {QStringLiteral("SELECT SALDOINICIAL, CODCTABCOINT, CONFERIDO FROM TGFCAI WHERE NUCAIXA = :NUCAIXA")};
  cai.ParamByName(QStringLiteral("NUCAIXA")).SetAsInteger(NuCaixa);
  cai.Open();
  // With no row for the register, balance and account become zero and the button below stays
  // disabled, so nothing can be generated from these defaults.
  SaldoInicial = cai.Eof() ? Decimal() : Valor(cai.FieldByName(QStringLiteral("SALDOINICIAL")));
  CodCtaBcoInt = cai.Eof() ? 0 : static_cast<int>(cai.FieldByName(QStringLiteral("CODCTABCOINT")).AsInteger());
  // A register whose conference is not "N" (done, or never set) is not
  // conferred again.
  btnGerarDivergencias->setEnabled(!cai.Eof() &&
                                   cai.FieldByName(QStringLiteral("CONFERIDO")).AsString().trimmed() == QLatin1String("N"));

  // What the register recorded per payment type of the point of sale.
  db::Query totais(nullptr, &dm.dba);
  // RECDESP gives each amount its sign, so receipts of 500.00 and a payment of 20.00 in the same
  // type sum to 480.00. Only movements of origin 'F' are taken, since NROUNICO is joined to the
  // title number here. A type whose CONFERENCIA is null counts as 'S' and may be typed.
  totais.SQL = {QStringLiteral("SELECT TIT.CODTIPTIT, TIT.DESCRTIPTIT, SUM(MCX.VALOR * MCX.RECDESP) AS VALOR,"
                               " COALESCE(TIT.CONFERENCIA, 'S') AS PODECONFERIR"),
                QStringLiteral("FROM TGFMCX MCX"),
                QStringLiteral("JOIN TGFFIN FIN ON FIN.NUFIN = MCX.NROUNICO"),
                QStringLiteral("JOIN TGFTIT TIT ON TIT.CODTIPTIT = FIN.CODTIPTIT"),
                QStringLiteral("WHERE MCX.NUCAIXA = :NUCAIXA AND MCX.ORIGEM = 'F' AND TIT.VENDILOUSA = 'S'"),
                QStringLiteral("GROUP BY TIT.CODTIPTIT, TIT.DESCRTIPTIT, TIT.CONFERENCIA"),
                QStringLiteral("ORDER BY TIT.DESCRTIPTIT")};
  totais.ParamByName(QStringLiteral("NUCAIXA")).SetAsInteger(NuCaixa);
  totais.Open();
  // Raised for the whole fill: it lets the appends pass, keeps the posts from marking rows as
  // conferred and holds back the totals.
  carregando_ = true;
  rxmFormas->EmptyTable();
  // CONFERENCIA is in the list as well, because rxmFormasAfterScroll may have locked it for the
  // last row visited.
  const QList<db::Field*> calculados = {&rxmFormas->FieldByName(QStringLiteral("DESCRTIPTIT")),
                                        &rxmFormas->FieldByName(QStringLiteral("VALOR")),
                                        &rxmFormas->FieldByName(QStringLiteral("DIFERENCA")),
                                        &rxmFormas->FieldByName(QStringLiteral("CONFERENCIA"))};
  for (db::Field* f : calculados) f->ReadOnly = false;
  for (; !totais.Eof(); totais.Next()) {
    rxmFormas->Append();
    auto poe = [this](const char* c, const QVariant& v) { rxmFormas->FieldByName(QLatin1String(c)).SetValue(v); };
    const Decimal valor = Valor(totais.FieldByName(QStringLiteral("VALOR")));
    poe("CODTIPTIT", totais.FieldByName(QStringLiteral("CODTIPTIT")).Value());
    poe("DESCRTIPTIT", totais.FieldByName(QStringLiteral("DESCRTIPTIT")).Value());
    poe("VALOR", valor.Valor());
    poe("CONFERENCIA", 0.0);
    // Nothing is counted yet, so the difference starts as the whole recorded amount missing:
    // 500.00 recorded shows -500.00.
    poe("DIFERENCA", (-valor).Valor());
    poe("PODECONFERIR", totais.FieldByName(QStringLiteral("PODECONFERIR")).AsString().trimmed());
    poe("NUCAIXA", NuCaixa);
    poe("SALDOINICIAL", SaldoInicial.Valor());
    poe("CODCTABCOINT", CodCtaBcoInt);
    poe("CONFERIDO", 0);
    rxmFormas->Post();
  }
  // Locks all of them again except the counted amount, whose lock then follows the current row.
  for (db::Field* f : calculados) f->ReadOnly = f->FieldName() != QLatin1String("CONFERENCIA");
  rxmFormas->First();
  carregando_ = false;

  // Bleed and supply: the bank movements of those histories that a cash
  // movement of the register carries, by the same user on the same day.
  db::Query mov(nullptr, &dm.dba);
  mov.SQL = {QStringLiteral("SELECT MBC.NUBCO, MBC.HISTORICO, MBC.VLRLANC, MBC.DTLANC, MCX.DTALTER"),
             QStringLiteral("FROM TGFMBC MBC JOIN TGFMCX MCX ON MCX.NUBCO = MBC.NUBCO AND MCX.CODUSU = MBC.CODUSU"),
             QStringLiteral("WHERE MCX.NUCAIXA = :NUCAIXA"),
             QStringLiteral("AND ((MBC.HISTORICO = 'Sangria' AND MBC.RECDESP = -1)"
                            " OR (MBC.HISTORICO = 'Suprimento' AND MBC.RECDESP = 1))")};
  mov.ParamByName(QStringLiteral("NUCAIXA")).SetAsInteger(NuCaixa);
  mov.Open();
  Sangria = Suprimento = Decimal();
  // One bank movement can be joined to several cash movements; its number is remembered so that
  // its value is added once.
  QSet<qint64> contados;
  for (; !mov.Eof(); mov.Next()) {
    const qint64 nuBco = mov.FieldByName(QStringLiteral("NUBCO")).AsInteger();
    // Compares calendar days and ignores the time, so 10:05 and 23:50 of one day match. A pair on
    // different days is skipped without being remembered, so another cash movement of the same
    // NUBCO can still bring the value in.
    if (contados.contains(nuBco) || os::ToQDateTime(mov.FieldByName(QStringLiteral("DTLANC")).AsDateTime()).date() !=
                                        os::ToQDateTime(mov.FieldByName(QStringLiteral("DTALTER")).AsDateTime()).date())
      continue;
    contados.insert(nuBco);
    (mov.FieldByName(QStringLiteral("HISTORICO")).AsString() == QLatin1String("Sangria") ? Sangria : Suprimento) +=
        Valor(mov.FieldByName(QStringLiteral("VLRLANC")));
  }

  db::Query usu(nullptr, &dm.dba);
  usu.SQL = {QStringLiteral("SELECT NOMEUSU, TOPBAIXARECEITA, TOPBAIXADESPESA FROM TSIUSU WHERE CODUSU = :CODUSU")};
  usu.ParamByName(QStringLiteral("CODUSU")).SetAsInteger(dm.CodUsuLogado);
  usu.Open();
  lblUsuario->setText(usu.Eof() ? QString() : usu.FieldByName(QStringLiteral("NOMEUSU")).AsString());
  // Zero stands for a missing user or an undefined operation type; ValidaPreferencias refuses both
  // before anything is written.
  TopBaixaReceita = usu.Eof() ? 0 : static_cast<int>(usu.FieldByName(QStringLiteral("TOPBAIXARECEITA")).AsInteger());
  TopBaixaDespesa = usu.Eof() ? 0 : static_cast<int>(usu.FieldByName(QStringLiteral("TOPBAIXADESPESA")).AsInteger());
  pgcConferencia->setCurrentWidget(tabFormas);
  lblSaldoInicial->setText(Moeda(SaldoInicial));
  lblSangria->setText(Moeda(Sangria));
  lblSuprimento->setText(Moeda(Suprimento));

  QStringList prefs;
  dm.CarregarConfiguracao(dm.CodUsuLogado, QLatin1String(kChavePreferencias), prefs);
  if (!prefs.isEmpty()) {
    // On the first load the row is still in insert state from the constructor and takes values
    // directly; a posted row has to be reopened.
    if (rxmPreferencias->State() == db::DataSetState::Browse) rxmPreferencias->Edit();
    for (const auto& [campo, nome] : kPreferencias) {
      // The pattern is anchored at the line start and ends in "=", so text typed in the
      // observation, such as "Empresa=5", cannot be taken for a preference. A missing line gives
      // an empty string, which clears the field.
      const QString v = prefs.filter(QRegularExpression(QStringLiteral("^%1=").arg(QLatin1String(nome)))).value(0)
                            .section(QLatin1Char('='), 1);
      db::Field& f = rxmPreferencias->FieldByName(QLatin1String(campo));
      if (v.trimmed().isEmpty()) f.Clear();
      else f.SetAsInteger(v.trimmed().toLongLong());
    }
    // Everything after the first "=" is kept, so an observation "a=b" comes back whole.
    edtObservacao->setText(prefs.filter(QRegularExpression(QStringLiteral("^Observacao="))).value(0).section(QLatin1Char('='), 1));
  }
  // The move to the first row happened with the handlers muted, so its lock and the totals are
  // worked out here.
  rxmFormasAfterScroll();
}

// ReadOnly belongs to the field, not to the row, so it has to be set again at each row change.
// Only an "N" locks the count.
void TfrmConfereCaixa::rxmFormasAfterScroll() {
  if (!rxmFormas->IsEmpty())
    rxmFormas->FieldByName(QStringLiteral("CONFERENCIA")).ReadOnly =
        rxmFormas->FieldByName(QStringLiteral("PODECONFERIR")).AsString().trimmed() == QLatin1String("N");
  CalculaTotais();
}

void TfrmConfereCaixa::CalculaTotais() {
  using namespace frmConfereCaixa;
  // Totals are rebuilt from zero on each call, not adjusted, so a row posted twice is not added
  // twice.
  TotalValor = TotalConferencia = TotalDiferenca = Decimal();
  // The rows' own values (a row being typed counts as typed so far).
  const int atual = rxmFormas->RecNo();
  const bool editando = rxmFormas->State() != db::DataSetState::Browse;
  if (!editando) {
    // Keeps the AfterScroll handler quiet while the loop moves through the rows.
    carregando_ = true;
    for (rxmFormas->First(); !rxmFormas->Eof(); rxmFormas->Next()) {
      TotalValor += Valor(rxmFormas->FieldByName(QStringLiteral("VALOR")));
      TotalConferencia += Valor(rxmFormas->FieldByName(QStringLiteral("CONFERENCIA")));
      TotalDiferenca += Valor(rxmFormas->FieldByName(QStringLiteral("DIFERENCA")));
    }
    // Puts the cashier back on the row he was on; an empty table has none to return to.
    if (atual > 0) rxmFormas->SetRecNo(atual);
    carregando_ = false;
  }
  // The balance uses the counted amounts, not the recorded ones: opening 100.00, counted 480.00,
  // supply 50.00 and bleed 200.00 give 430.00.
  SaldoFinal = SaldoInicial + TotalConferencia + Suprimento - Sangria;
  lblSaldoFinal->setText(Moeda(SaldoFinal));
  lblTotais->setText(QStringLiteral("Valor: %1   Conferência: %2   Diferença: %3")
                         .arg(os::FormatFloat(QStringLiteral("#,##0.00"), TotalValor.Valor()),
                              os::FormatFloat(QStringLiteral("#,##0.00"), TotalConferencia.Valor()),
                              os::FormatFloat(QStringLiteral("#,##0.00"), TotalDiferenca.Valor())));
}

// Throws at the first failure, in this order: required fields, codes absent from their lists, then
// the user's write-off operation types. It runs before the transaction opens, so a refusal writes
// nothing. CR and PROJETO are optional and are checked when filled.
void TfrmConfereCaixa::ValidaPreferencias() {
  if (rxmPreferencias->State() != db::DataSetState::Browse) rxmPreferencias->Post();
  const QList<QPair<const char*, const char*>> obrigatorios = {
      {"EMPRESA", "Campo Empresa deve estar preenchido"},
      {"PARCEIRO", "Campo Parceiro deve estar preenchido"},
      {"TOPRECEITA", "Campo TOP Receita deve estar preenchido"},
      {"TOPDESPESA", "Campo TOP Despesa deve estar preenchido"},
      {"CODLANCEREC", "Campo Cód. Lançamento Receita deve estar preenchido"},
      {"CODLANCEDESP", "Campo Cód. Lançamento Despesa deve estar preenchido"},
      {"NATUREZA", "Campo Natureza deve estar preenchido"}};
  for (const auto& [campo, mensagem] : obrigatorios)
    if (rxmPreferencias->FieldByName(QLatin1String(campo)).IsNull()) throw Exception(QString::fromUtf8(mensagem));
  // Every filled code must be a row of its list.
  for (TPesqDuplo* p : {pesEmpresa, pesParceiro, pesTOPReceita, pesTOPDespesa, pesLancReceita, pesLancDespesa,
                        pesNatureza, pesProjeto, pesCentroResultado})
    if (!rxmPreferencias->FieldByName(p->DataField()).IsNull()) p->Valida();
  if (TopBaixaDespesa == 0) throw Exception(QStringLiteral("TOP de baixa de despesa não definida no cadastro do usuário."));
  if (TopBaixaReceita == 0) throw Exception(QStringLiteral("TOP de baixa de receita não definida no cadastro do usuário."));
}

// Callers run this inside their own transaction, so the mark stands or falls with the titles.
// Disabling the button prevents a second generation and also stops btnOKClick from asking for one.
void TfrmConfereCaixa::MarcaConferido() {
  MarcaCaixaConferido(DmTSI(), NuCaixa);
  btnGerarDivergencias->setEnabled(false);
}

// Expects a non-zero difference, since zero would be taken as an expense, and expects the caller
// to hold the transaction. A difference of -20.00 gives recDesp -1 and value 20.00, with
// TOPDESPESA, CODLANCEDESP and the user's TopBaixaDespesa; +20.00 takes the receipt side of all
// three. Returns what InsereTitulo returns.
qint64 TfrmConfereCaixa::GravaDivergencia(const Decimal& diferenca, int codTipTit, const QDateTime& momento) {
  using namespace frmConfereCaixa;
  TDmTSI& dm = DmTSI();
  auto pref = [this](const char* c) { return rxmPreferencias->FieldByName(QLatin1String(c)).AsInteger(); };
  const int recDesp = diferenca > Decimal() ? 1 : -1;
  const Decimal valor = diferenca.Abs();
  const qint64 top = pref(recDesp == 1 ? "TOPRECEITA" : "TOPDESPESA");
  const qint64 topBaixa = recDesp == 1 ? TopBaixaReceita : TopBaixaDespesa;
  // An operation type is identified by its code and the moment of its last change, so the latest
  // one is read to go with each code.
  auto versao = [&dm](qint64 codTop) {
    return dm.dba.SelectValue(QStringLiteral("SELECT MAX(DHALTER) FROM TGFTOP WHERE CODTIPOPER = :CODTIPOPER"),
                              {{QStringLiteral("CODTIPOPER"), conv::Int(codTop)}});
  };
  const QVariant dhTop = versao(top), dhTopBaixa = versao(topBaixa);
  // The difference's bank movement, written by finance before the title
  // that names it.
  titulos::TPedidoMovimentoBancario movimento;
  // Amounts are stored positive and the direction travels in RecDesp, here and in the title alike.
  movimento.RecDesp = recDesp;
  movimento.CodLanc = pref(recDesp == 1 ? "CODLANCEREC" : "CODLANCEDESP");
  movimento.CodTipOper = top;
  movimento.CodCtaBcoInt = CodCtaBcoInt;
  movimento.VlrLanc = valor;
  movimento.Outras = {{QStringLiteral("DTLANC"), conv::DataHora(momento)},
                      {QStringLiteral("DTALTER"), conv::DataHora(momento)},
                      {QStringLiteral("DHTIPOPER"), {dhTop, db::FieldType::DateTime}},
                      {QStringLiteral("CODUSU"), conv::Int(dm.CodUsuLogado)},
                      {QStringLiteral("ORIGMOV"), conv::Txt(QStringLiteral("F"))}};
  // Due and negotiation dates carry the day at midnight, while movement and write-off keep the
  // full time: 18:42 becomes 00:00 of the same day.
  const QDateTime dia(momento.date(), QTime(0, 0));
  titulos::TPedidoTitulo titulo;
  titulo.RecDesp = recDesp;
  titulo.CodTipOper = top;
  titulo.VlrDesdob = valor;
  titulo.CodEmp = pref("EMPRESA");
  titulo.CodNat = pref("NATUREZA");
  titulo.CodParc = pref("PARCEIRO");
  // The dates as moments of the register's day, the operation types'
  // versions as read (empty when the type has none).
  titulo.Outras = {{QStringLiteral("DESDOBRAMENTO"), conv::Txt(QStringLiteral("0"))},
                   {QStringLiteral("DHTIPOPER"), {dhTop, db::FieldType::DateTime}},
                   {QStringLiteral("CODTIPOPERBAIXA"), conv::Int(topBaixa)},
                   {QStringLiteral("DHTIPOPERBAIXA"), {dhTopBaixa, db::FieldType::DateTime}},
                   {QStringLiteral("VLRBAIXA"), {valor.Valor(), db::FieldType::Float}},
                   {QStringLiteral("CODCENCUS"), conv::Int(pref("CR"))},
                   {QStringLiteral("CODPROJ"), conv::Int(pref("PROJETO"))},
                   {QStringLiteral("CODCTABCOINT"), conv::Int(CodCtaBcoInt)},
                   {QStringLiteral("NUMNOTA"), conv::Int(0)},
                   {QStringLiteral("DTVENC"), conv::DataHora(dia)},
                   {QStringLiteral("DTNEG"), conv::DataHora(dia)},
                   {QStringLiteral("DHMOV"), conv::DataHora(momento)},
                   {QStringLiteral("DHBAIXA"), conv::DataHora(momento)},
                   {QStringLiteral("DTALTER"), conv::DataHora(momento)},
                   {QStringLiteral("CODUSU"), conv::Int(dm.CodUsuLogado)},
                   {QStringLiteral("CODTIPTIT"), conv::Int(codTipTit)},
                   {QStringLiteral("HISTORICO"), {edtObservacao->text(), db::FieldType::String}}};
  // The bank movement and the request for a cash movement go along with the title, so a single
  // call writes the three records.
  titulo.MovimentoBancario = movimento;
  titulo.MovimentoCaixa = true;
  return titulos::InsereTitulo(dm, titulo);
}

void TfrmConfereCaixa::btnGerarDivergenciasClick() {
  using namespace frmConfereCaixa;
  // A count still being typed is posted first; otherwise it would miss its conferred mark and the
  // row would be reported as pending.
  if (rxmFormas->State() != db::DataSetState::Browse) rxmFormas->Post();
  // The check walks the rows with the handlers muted; the flag is lowered before any message, so
  // the grid reacts normally again if the cashier has to go on counting.
  carregando_ = true;
  bool pendente = false;
  for (rxmFormas->First(); !rxmFormas->Eof(); rxmFormas->Next())
    if (rxmFormas->FieldByName(QStringLiteral("CONFERIDO")).AsInteger() == 0) pendente = true;
  rxmFormas->First();
  carregando_ = false;
  if (pendente) {
    ui::Ui().ShowMessage(QStringLiteral("É necessário a confêrencia de todos os valores do caixa para prosseguir."));
    return;
  }
  // An empty table also passes the pending check. With no rows there is no title to classify, so
  // the preferences are not checked: the register is just marked, and the window stays open.
  if (rxmFormas->IsEmpty()) {
    if (ui::MessageDlg(QStringLiteral("Nenhuma Movimentação encontrada.\nDeseja Continuar?"),
                       ui::MsgDlgType::Confirmation, ui::mbYesNo) == ui::mrYes)
      DmTSI().dba.InOwnTransaction([this] { MarcaConferido(); });
    return;
  }
  // The window is not to be cancelled while the entries are being written; both ways out below
  // enable the button again.
  btnCancela->setEnabled(false);
  try {
    ValidaPreferencias();
    // Every title, movement and the register's mark in one transaction: a
    // failure leaves none of them.
    DmTSI().dba.InOwnTransaction([this] {
      // The server's clock is read once, so all entries of this generation share the same moment
      // whatever the workstation's time is.
      const QDateTime momento = os::ToQDateTime(DmTSI().DataHoraServidor());
      carregando_ = true;
      for (rxmFormas->First(); !rxmFormas->Eof(); rxmFormas->Next()) {
        const Decimal dif = Valor(rxmFormas->FieldByName(QStringLiteral("DIFERENCA")));
        // Types whose count matches the record need no title.
        if (!dif.Zero())
          GravaDivergencia(dif, static_cast<int>(rxmFormas->FieldByName(QStringLiteral("CODTIPTIT")).AsInteger()),
                           momento);
      }
      rxmFormas->First();
      carregando_ = false;
      MarcaConferido();
    });
  } catch (...) {
    // A failure inside the loop leaves the flag raised, which would let inserts through and freeze
    // the totals. The exception goes on to the caller, so the success message and the closing are
    // not reached.
    carregando_ = false;
    btnCancela->setEnabled(true);
    throw;
  }
  btnCancela->setEnabled(true);
  ui::Ui().ShowMessage(QStringLiteral("Lançamentos realizados com sucesso!"));
  // True skips the question, which has just been answered by the generation itself.
  btnOKClick(true);
}

void TfrmConfereCaixa::btnOKClick(bool daGeracao) {
  // The question appears while the register can still be conferred. Answering No saves the
  // preferences and closes without marking it, so the conference remains to be done.
  if (!daGeracao && btnGerarDivergencias->isEnabled() &&
      ui::MessageDlg(QStringLiteral("Deseja gerar a(as) divergência(s) agora."), ui::MsgDlgType::Confirmation,
                     ui::mbYesNo) == ui::mrYes) {
    btnGerarDivergenciasClick();
    return;  // the generation closes the window when it succeeds
  }
  SalvaPreferencias();
  done(ui::mrOk);
}

void TfrmConfereCaixa::SalvaPreferencias() {
  using namespace frmConfereCaixa;
  // Ends an edit still open on the preferences row before its values are read.
  if (rxmPreferencias->State() != db::DataSetState::Browse) rxmPreferencias->Post();
  QStringList prefs;
  for (const auto& [campo, nome] : kPreferencias) {
    const db::Field& f = rxmPreferencias->FieldByName(QLatin1String(campo));
    // A null field is written as "Projeto=" with nothing after it, which Carrega reads back as
    // cleared, not as zero.
    prefs << QStringLiteral("%1=%2").arg(QLatin1String(nome), f.IsNull() ? QString() : QString::number(f.AsInteger()));
  }
  prefs << QStringLiteral("Observacao=") + edtObservacao->text();
  TDmTSI& dm = DmTSI();
  dm.SalvarConfiguracao(dm.CodUsuLogado, QLatin1String(kChavePreferencias), prefs);
}

void TfrmConfereCaixa::PaginaAnterior() {
  // Stops at the first page instead of wrapping round to the last.
  pgcConferencia->setCurrentIndex(qMax(0, pgcConferencia->currentIndex() - 1));
}

void TfrmConfereCaixa::ProximaPagina() {
  // Stops at the last page: with two tabs the index never goes past 1.
  pgcConferencia->setCurrentIndex(qMin(pgcConferencia->count() - 1, pgcConferencia->currentIndex() + 1));
}

// The menu entry and the factory are matched by the class name text, so the two strings must stay
// equal.
void RegistraConfereCaixa(TModeloMenu& modelo) {
  modelo.RegistraTela(20, frmConfereCaixa::kCodigoTela,
                      {QStringLiteral("Ponto de Venda"), QStringLiteral("Conferência de Caixa")},
                      QStringLiteral("TfrmConfereCaixa"));
  ui::RegistraClasse(QStringLiteral("TfrmConfereCaixa"), [](QWidget* p) -> QWidget* { return new TfrmConfereCaixa(p); });
  // The finance opens it for the user's register; the fiscal-printer check
  // stays whatever the point of sale registered.
  TServicoCaixaEcf servico = servicos_caixaecf::Servico();
  servico.ConfereCaixa = [] {
    // A new window for each call starts with carregado_ false, so the register is read afresh each
    // time.
    TfrmConfereCaixa janela;
    janela.exec();
  };
  RegistraServicoCaixaEcf(std::move(servico));
}
