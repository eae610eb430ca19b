/*
 * Shows a partner's, head office's or contract's notes in one grid and the items of the current
 * note in a second grid below it. The entry points set the mode and code of the condition and end
 * in btnAplicarClick, which collects the screen through Opcoes, opens queCab and fills the footer
 * from separate totals queries. Moving through queCab reopens queIte, whose AfterOpen reads the
 * unit factors and adds up the item footer. Settings must be loaded under a suffix before the
 * first query. They are saved once, at the latest on destruction, along with the column
 * arrangements captured whenever a list closes.
 */
#include "commercial/partners/frmFCNota.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/forms/dmCamposAdicionais.h"
#include "base/forms/telasAbertas.h"
#include "base/componentes/TovGrade.h"
#include "base/conversoes.h"
#include "base/dadosforms.h"
#include "base/forms/intervalos.h"
#include "base/forms/tovr1DB.h"
#include "base/frmAnexos.h"
#include "base/frmFiltros.h"
#include "base/rotinas.h"
#include "base/servicos/ExibirAnaliseRentabilidade.h"
#include "base/servicos/TIncProd.h"
#include "base/servicos/IDmEst.h"
#include "base/servicos/IDmTGF.h"
#include "base/servicos/IFrmFCAcompNF.h"
#include "base/componentes/corTituloOrdem.h"
#include "commercial/partners/colunasFicha.h"
#include "commercial/partners/frmConsultaOrdCarga.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Errors.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "platform/ui/Ampulheta.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/JanelaPrincipal.h"
#include "platform/ui/Mensagens.h"

namespace frmFCNota {

using num::Decimal;

// Can be null, so each user in here tests the pointer before touching it.
TDmTSI* DmNotas() { return basesForm::Modulo(); }

void VinculaNotas(db::Query& q, const fichaFin::TSql& s) { fichaFin::Vincula(q, s); }

Decimal Quantia(const db::Field& f) { return fichaFin::ValorCampo(f); }

// Anything other than S after trimming, blanks included, reads as "Não".
QString SimNao(const db::Field& f) {
  return f.AsString().trimmed() == QLatin1String("S") ? QStringLiteral("Sim") : QStringLiteral("Não");
}

// Runs each time the fields of the notes list are defined. It changes presentation only, so the
// code can go on comparing the raw field values.
void RotulaNotas(db::DataSet& ds) {
  static const QHash<QString, QString> r{
      {QStringLiteral("NUMNOTA"), QStringLiteral("Número")}, {QStringLiteral("DTNEG"), QStringLiteral("Negociação")},
      {QStringLiteral("VLRNOTA"), QStringLiteral("Valor")}, {QStringLiteral("CODPARC"), QStringLiteral("Cód.Parceiro")},
      {QStringLiteral("CODVEND"), QStringLiteral("Vendedor")}, {QStringLiteral("APELIDO"), QStringLiteral("Nome Vendedor")},
      {QStringLiteral("CODEMP"), QStringLiteral("Empresa")}, {QStringLiteral("PENDENTE"), QStringLiteral("Pendente")},
      {QStringLiteral("ORDEMCARGA"), QStringLiteral("Ordem de Carga")}, {QStringLiteral("SEQCARGA"), QStringLiteral("Sequência")},
      {QStringLiteral("VLRDESCTOT"), QStringLiteral("Desconto")}, {QStringLiteral("VLRDESTAQUE"), QStringLiteral("Destaque")},
      {QStringLiteral("VLREMB"), QStringLiteral("Embalagem")}, {QStringLiteral("VLRFRETE"), QStringLiteral("Frete")},
      {QStringLiteral("BASEICMS"), QStringLiteral("Base ICMS")}, {QStringLiteral("VLRICMS"), QStringLiteral("ICMS")},
      {QStringLiteral("BASEIPI"), QStringLiteral("Base IPI")}, {QStringLiteral("VLRIPI"), QStringLiteral("IPI")},
      {QStringLiteral("BASEISS"), QStringLiteral("Base ISS")}, {QStringLiteral("VLRISS"), QStringLiteral("ISS")},
      {QStringLiteral("VLRJURO"), QStringLiteral("Juros")}, {QStringLiteral("VLROUTROS"), QStringLiteral("Outros")},
      {QStringLiteral("VLRSEG"), QStringLiteral("Seguro")}, {QStringLiteral("VLRVENDOR"), QStringLiteral("Vendor")},
      {QStringLiteral("CODPARCTRANSP"), QStringLiteral("Transportadora")},
      {QStringLiteral("NOMETRANSP"), QStringLiteral("Nome Transportadora")},
      {QStringLiteral("OBSERVACAO"), QStringLiteral("Observação")},
      {QStringLiteral("DTFATUR"), QStringLiteral("Dt.Faturamento")}, {QStringLiteral("DTENTSAI"), QStringLiteral("Dt.Ent\\Sai")},
      {QStringLiteral("QTDVOL"), QStringLiteral("Qtd.Volume")}, {QStringLiteral("VLRVOLUME"), QStringLiteral("Vlr por Volume")},
      {QStringLiteral("NOMEPARC"), QStringLiteral("Parceiro")}, {QStringLiteral("RAZAOSOCIAL"), QStringLiteral("Razão Social")},
      {QStringLiteral("NUNOTA"), QStringLiteral("Nro Único")}, {QStringLiteral("CODMOEDA"), QStringLiteral("Moeda")},
      {QStringLiteral("VLRMOEDA"), QStringLiteral("Valor da Moeda")},
      {QStringLiteral("NUMCONTRATO"), QStringLiteral("Número Contrato")},
      {QStringLiteral("CODCID"), QStringLiteral("Cód.Cidade da Execução do Serviço")},
      {QStringLiteral("NOMECID"), QStringLiteral("Cidade da Execução do Serviço")},
      {QStringLiteral("BASESUBSTIT"), QStringLiteral("Base Sub.Tributária")},
      {QStringLiteral("VLRSUBST"), QStringLiteral("Valor Sub.Tributária")},
      {QStringLiteral("ACOMPANHAMENTO"), QStringLiteral("Acompanhamento")}};
  // Read-only is set before the extra columns are skipped, so it holds for them too. A field
  // without an entry in the table shows its own name as label.
  for (int i = 0; i < ds.FieldCount(); ++i) {
    db::Field& f = ds.Fields(i);
    f.ReadOnly = true;
    if (TdmCamposAdicionais::Definicao(f)) continue;  // an extra column keeps its dictionary label
    f.DisplayLabel = r.value(f.FieldName(), f.FieldName());
    // The mask goes by name prefix, so VLRNOTA and BASEICMS get it, and so do VLRMOEDA and
    // VLRVOLUME. A new amount column must start with one of the two prefixes to be formatted here.
    if (f.FieldName().startsWith(QLatin1String("VLR")) || f.FieldName().startsWith(QLatin1String("BASE")))
      f.DisplayFormat = QStringLiteral("#,###,###,##0.00");
  }
  // Hidden, but they must stay in the query: TIPMOV, for one, decides the pending total, the
  // profitability analysis and which central opens.
  for (const char* n : {"CODTIPVENDA", "CODTIPOPER", "NOMEFANTASIA", "TIPMOV"})
    if (db::Field* f = ds.FindField(QLatin1String(n))) f->Visible = false;
  // The handler changes the text shown and leaves the stored S or N alone.
  if (db::Field* f = ds.FindField(QStringLiteral("PENDENTE")))
    f->OnGetText = [](const db::Field& c, QString& t, bool) { t = SimNao(c); };
}

// The counterpart of RotulaNotas for the items. It has to run before UnidadesDosItens, which
// replaces one of the display handlers set here.
void RotulaItens(db::DataSet& ds) {
  static const QHash<QString, QString> r{
      {QStringLiteral("CODPROD"), QStringLiteral("Produto")}, {QStringLiteral("DESCRPROD"), QStringLiteral("Descrição do Produto")},
      {QStringLiteral("REFERENCIA"), QStringLiteral("Referência")}, {QStringLiteral("CODVOL"), QStringLiteral("Unidade")},
      {QStringLiteral("QTDNEG"), QStringLiteral("Qtde")}, {QStringLiteral("VLRUNIT"), QStringLiteral("Valor")},
      {QStringLiteral("TOTAL"), QStringLiteral("Qtde X Valor")}, {QStringLiteral("TOTALLIQ"), QStringLiteral("Total Liq.")},
      {QStringLiteral("VLRDESC"), QStringLiteral("Desconto")}, {QStringLiteral("CONTROLE"), QStringLiteral("Controle")},
      {QStringLiteral("DESCRLOCAL"), QStringLiteral("Local")}, {QStringLiteral("SEQUENCIA"), QStringLiteral("Seq.")},
      {QStringLiteral("QTDENTREGUE"), QStringLiteral("Qtde Entregue")}, {QStringLiteral("PENDENTE"), QStringLiteral("Pendente")},
      {QStringLiteral("QTDPENDENTE"), QStringLiteral("Qtd.Pendente")},
      {QStringLiteral("TOTALPENDENTE"), QStringLiteral("Total Pendente")},
      {QStringLiteral("TOTALLIQPENDENTE"), QStringLiteral("Total Liq.Pendente")},
      {QStringLiteral("OBSERVACAO"), QStringLiteral("Observação")}, {QStringLiteral("EXECUTANTE"), QStringLiteral("Executante")},
      {QStringLiteral("VENDEDOR"), QStringLiteral("Vendedor")}, {QStringLiteral("VLRDESCBONIF"), QStringLiteral("Valor Bonificação")},
      {QStringLiteral("CODLOCAL"), QStringLiteral("Cód. Local")}, {QStringLiteral("REFFORN"), QStringLiteral("Ref.Fornecedor")},
      {QStringLiteral("ALTURA"), QStringLiteral("Altura")}, {QStringLiteral("LARGURA"), QStringLiteral("Largura")},
      {QStringLiteral("QTDPECA"), QStringLiteral("Qtd.Peça")}};
  for (int i = 0; i < ds.FieldCount(); ++i) {
    db::Field& f = ds.Fields(i);
    f.ReadOnly = true;
    if (TdmCamposAdicionais::Definicao(f)) continue;  // an extra column keeps its dictionary label
    f.DisplayLabel = r.value(f.FieldName(), f.FieldName());
  }
  // These columns feed code rather than the reader: USOPROD splits products from services,
  // PESTOTAL is summed for the footer and CODVOLPRO is compared with the item's unit. VLRDESCBONIF
  // is made visible again by queIteAfterOpen when the bonus is in use.
  for (const char* n : {"NUNOTA", "USOPROD", "PESTOTAL", "DESCRLOCAL", "VLRDESCBONIF", "CODLOCAL", "CODVOLPRO", "CODEXEC",
                        "CODVEND"})
    if (db::Field* f = ds.FindField(QLatin1String(n))) f->Visible = false;
  if (db::Field* f = ds.FindField(QStringLiteral("PENDENTE")))
    f->OnGetText = [](const db::Field& c, QString& t, bool) { t = SimNao(c); };
  // The pending figures only for a pending item.
  for (const char* n : {"QTDPENDENTE", "TOTALPENDENTE", "TOTALLIQPENDENTE"})
    if (db::Field* f = ds.FindField(QLatin1String(n)))
      f->OnGetText = [](const db::Field& c, QString& t, bool) {
        // The flag comes from the same dataset as the cell, so it belongs to the row being drawn.
        // For QTDPENDENTE this handler is later replaced by the one in UnidadesDosItens, which
        // repeats the test.
        const db::Field* p = c.Owner().FindField(QStringLiteral("PENDENTE"));
        // A missing flag, a flag other than S or a null figure leaves the cell blank instead of
        // showing zero.
        t = p && p->AsString().trimmed() == QLatin1String("S") && !c.IsNull()
                ? Decimal::De(c.AsFloat()).TextoRegional(2)
                : QString();
      };
}

QString Texto(Decimal v) { return v.TextoRegional(2); }

}  // namespace frmFCNota

using frmFCNota::Decimal;

// The load order and attachment dialogs run through this replaceable function, so a caller can
// substitute something that does not block in exec.
std::function<int(QDialog&)> TfrmFCNota::ExecutaModal = [](QDialog& d) { return d.exec(); };

// The order of the steps matters: datasets first, because the grids bind to them in MontaTela,
// then the controls, then the parameters and rights that switch those controls. The extra columns
// are read before the trial run that gives the filter dialog its columns.
TfrmFCNota::TfrmFCNota(QWidget* dono) : TFolhaFicha(dono) {
  setObjectName(QStringLiteral("frmFCNota"));
  setWindowTitle(QStringLiteral("Consulta de Notas"));
  TDmTSI* dm = frmFCNota::DmNotas();
  queCab = new TTovQuery(this, dm ? &dm->dba : nullptr);
  queCab->setObjectName(QStringLiteral("queCab"));
  queIte = new TTovQuery(this, dm ? &dm->dba : nullptr);
  queIte->setObjectName(QStringLiteral("queIte"));
  queCab->AddCalcField(QStringLiteral("ACOMPANHAMENTO"), db::FieldType::String, 3);
  queCab->OnFieldsDefined = [this](db::DataSet& ds) {
    frmFCNota::RotulaNotas(ds);
    colunasFicha::AplicaLarguras(ds, layoutCab_, {QStringLiteral("Ccampo"), QStringLiteral("C")});
  };
  // Runs one count per calculated note, so a long list costs many small queries. Without a data
  // module the answer is "Não".
  queCab->OnCalcFields = [this](db::DataSet& ds) {
    TDmTSI* d = frmFCNota::DmNotas();
    const bool tem = d && d->dba
                              .SelectValue(QStringLiteral("SELECT COUNT(1) FROM TGFACT WHERE NUNOTA = :NUNOTA"),
                                           {{QStringLiteral("NUNOTA"), conv::Int(ds.FieldByName(QStringLiteral("NUNOTA")).AsInteger())}})
                              .toLongLong() > 0;
    ds.FieldByName(QStringLiteral("ACOMPANHAMENTO")).SetAsString(tem ? QStringLiteral("Sim") : QStringLiteral("Não"));
  };
  // This is what keeps the items in step with the current note.
  queCab->AfterScroll = [this](db::DataSet&) { AbreItens(); };
  queIte->OnFieldsDefined = [this](db::DataSet& ds) {
    frmFCNota::RotulaItens(ds);
    // Must follow RotulaItens: it puts its own display handler on QTDPENDENTE, and in the reverse
    // order the unit conversion of that column would be lost.
    UnidadesDosItens(ds);
    colunasFicha::AplicaLarguras(ds, layoutIte_, {QStringLiteral("Icampo"), QStringLiteral("I")});
  };
  queIte->AfterOpen = [this](db::DataSet&) { queIteAfterOpen(); };
  queCab->AfterOpen = [this](db::DataSet&) {
    colunasFicha::AplicaLayout(*queCab, layoutCab_, {QStringLiteral("Ccampo"), QStringLiteral("C")});
    griCab->AplicaLayout();
  };
  // Captures the arrangement the user left just before the list closes, so that AfterOpen can give
  // it back on the next run.
  queCab->BeforeClose = [this](db::DataSet&) {
    // With the list already closed there is no arrangement to read, and clearing here would lose
    // the one kept from the last close.
    if (!queCab->Active()) return;
    layoutCab_.clear();
    colunasFicha::GravaLayout(*queCab, layoutCab_, QStringLiteral("C"));
  };
  queIte->BeforeClose = [this](db::DataSet&) {
    if (!queIte->Active()) return;
    layoutIte_.clear();
    colunasFicha::GravaLayout(*queIte, layoutIte_, QStringLiteral("I"));
  };
  MontaTela();
  if (dm) {
    // Kept as text here. btnAplicarClick turns the lists into numbers when one of the consignment
    // entries is checked.
    TopConsigVenda = dm->ParamTexto(QStringLiteral("TOPCONSIGV")).trimmed();
    TopConsigCompra = dm->ParamTexto(QStringLiteral("TOPCONSIGC")).trimmed();
    // Notes negotiated in the last NRODIASNOTA days; 0 sets no limit.
    const qint64 dias = dm->ParamInteiro(QStringLiteral("NRODIASNOTA"));
    // Counted back from the server's date, not the workstation's: 30 days on 31 March gives 1
    // March. With 0 the date stays unset.
    if (dias > 0) DtRef = os::ToQDateTime(dm->DataServidor()).date().addDays(-dias);
    // Clearing the boxes removes the kinds the user has no right to from the query, and disabling
    // the group below keeps both the user and LeConfiguracao from checking them again.
    if (!dm->AcessoVendas)
      for (QCheckBox* c : {chkVenda, chkPedVenda, chkPedVendaN, chkDevVenda}) c->setChecked(false);
    if (!dm->AcessoCompras)
      for (QCheckBox* c : {chkCompra, chkPedCompra, chkPedCompraN, chkDevCompra}) c->setChecked(false);
    grpVendas->setEnabled(dm->AcessoVendas);
    grpCompras->setEnabled(dm->AcessoCompras);
    // The profitability analysis only with its right.
    popRentabilidade->setEnabled(dm->GerenteCentral);
    // The user-defined extra columns of the notes and of their items.
    QStringList opcoesExtras;
    // Must come before Opcoes is called below and before any settings are loaded, because the
    // select list and the check of a saved sort column both use these lists.
    ExtrasCab = colunasFicha::ColunasAdicionais(QStringLiteral("TGFCAB"), QStringLiteral("CAB"), *queCab, &opcoesExtras,
                                                &ExtrasCabOrdem);
    ExtrasIte = colunasFicha::ColunasAdicionais(QStringLiteral("TGFITE"), QStringLiteral("ITE"), *queIte, nullptr,
                                                &ExtrasIteOrdem);
    MostraBonificacao = dm->ParamLogico(QStringLiteral("DESCBONIF")) == QLatin1String("S");
    // The shared masks of quantities and values.
    auto casas = [dm](const char* chave) {
      // A blank parameter falls back to a mask with two decimals.
      const QString m = dm->ParamTexto(QLatin1String(chave)).trimmed();
      return fichaNotas::CasasDaMascara(m.isEmpty() ? QStringLiteral("###,###,##0.00") : m);
    };
    casasQtd_ = casas("_MQTD");
    casasVlr_ = casas("_MVEN");
    lblBonificacao->setVisible(MostraBonificacao);
    lblBonificacaoTit->setVisible(MostraBonificacao);
    // Filters over the notes list: its columns, read from an empty run.
    fichaNotas::TOpcoesNotas vazio = Opcoes();
    // The changes are made to this copy, not to the screen. Sales are switched on because a user
    // without rights may have no box checked, which would leave the query without a movement type.
    vazio.modo = fichaNotas::TOpcoesNotas::Modo::Contrato;
    vazio.Codigo = -1;
    vazio.Venda = true;
    frmFCNota::VinculaNotas(*queCab, fichaNotas::SqlNotas(vazio));
    queCab->Open();
    Filtros = new TforFiltros(this);
    Filtros->setObjectName(QStringLiteral("forFiltrosNotas"));
    Filtros->Query1 = queCab;
    // The key carries the user's code padded to four digits, so user 7 gets ESTCN0007 and each
    // user keeps separate filters.
    Filtros->InicializaFiltro(QStringLiteral("ESTCN") + QStringLiteral("%1").arg(dm->CodUsuLogado, 4, 10, QLatin1Char('0')),
                              QStringLiteral("Filtros p/ Seleção"), btnAplicar, btnFiltros);
    for (const QString& o : opcoesExtras) Filtros->AdicionaOpcao(o);
    queCab->Close();
    // Closing the trial run has just made BeforeClose store its arrangement. It is dropped so that
    // it does not pass for one the user made.
    layoutCab_.clear();
  }
  // With an empty list of operations there is nothing this entry could add to the query.
  if (TopConsigCompra.isEmpty()) popConsigCompra->setVisible(false);
  if (TopConsigVenda.isEmpty()) popConsigVenda->setVisible(false);
}

// The child controls still exist while this body runs, so their state can still be read for
// saving. Exceptions stop here because one that leaves a destructor ends the program.
TfrmFCNota::~TfrmFCNota() {
  try {
    SalvaConfiguracao();
  } catch (...) {
  }
}

// Builds the filter panel, the splitter with the two grids and their footers, and the shared
// context menu. It needs queCab and queIte to exist and must run before anything sets a check box.
void TfrmFCNota::MontaTela() {
  auto* raiz = new QVBoxLayout;
  raiz->setContentsMargins(2, 2, 2, 2);
  pnlFiltro = new QWidget(this);
  pnlFiltro->setObjectName(QStringLiteral("pnlFiltro"));
  auto* filtro = new QHBoxLayout(pnlFiltro);
  filtro->setContentsMargins(0, 0, 0, 0);
  // The pointers, the object names and the captions below are matched by position, so the four
  // entries must stay in the same order in all three arrays.
  auto grupo = [this, filtro](const char* nome, const char* titulo, std::array<QCheckBox**, 4> caixas,
                              std::array<const char*, 4> nomes) {
    auto* g = new QGroupBox(QString::fromUtf8(titulo), pnlFiltro);
    g->setObjectName(QLatin1String(nome));
    auto* l = new QVBoxLayout(g);
    const char* textos[] = {"Notas", "Pedidos Pendentes", "Pedidos Não Pendentes", "Devoluções"};
    for (int i = 0; i < 4; ++i) {
      auto* c = new QCheckBox(QString::fromUtf8(textos[i]), g);
      c->setObjectName(QLatin1String(nomes[i]));
      // Positions 0 and 3 start checked, that is notes and returns. Both kinds of orders start
      // off.
      c->setChecked(i == 0 || i == 3);
      l->addWidget(c);
      *caixas[i] = c;
      // Connected to clicked, which Qt emits for the user's action and not for setChecked. Code
      // can therefore clear the boxes one after another without the sales box being checked again
      // halfway.
      connect(c, &QCheckBox::clicked, this, [this] { GarantePeloMenosUm(); });
    }
    filtro->addWidget(g);
    return g;
  };
  grpVendas = grupo("grpVendas", "Vendas:", {&chkVenda, &chkPedVenda, &chkPedVendaN, &chkDevVenda},
                    {"chkVenda", "chkPedVenda", "chkPedVendaN", "chkDevVenda"});
  grpCompras = grupo("grpCompras", "Compras:", {&chkCompra, &chkPedCompra, &chkPedCompraN, &chkDevCompra},
                     {"chkCompra", "chkPedCompra", "chkPedCompraN", "chkDevCompra"});
  intNeg = new TGBIntervaloDatas(pnlFiltro);
  intNeg->setObjectName(QStringLiteral("intNeg"));
  intNeg->setTitle(QStringLiteral(" Período da Negociação: "));
  filtro->addWidget(intNeg);
  btnFiltros = new QPushButton(QStringLiteral("&Filtros"), pnlFiltro);
  btnFiltros->setObjectName(QStringLiteral("btnFiltros"));
  btnFiltros->setCheckable(true);
  btnAplicar = new QPushButton(QStringLiteral("A&plicar"), pnlFiltro);
  btnAplicar->setObjectName(QStringLiteral("btnAplicar"));
  btnAplicar->setDefault(true);
  filtro->addWidget(btnFiltros);
  filtro->addWidget(btnAplicar);
  filtro->addStretch(1);
  raiz->addWidget(pnlFiltro);

  divisor = new QSplitter(Qt::Vertical, this);
  divisor->setObjectName(QStringLiteral("divisor"));
  pnlCab = new QWidget(divisor);
  pnlCab->setObjectName(QStringLiteral("pnlCab"));
  auto* lc = new QVBoxLayout(pnlCab);
  lc->setContentsMargins(0, 0, 0, 0);
  griCab = new TTovGrade(pnlCab);
  griCab->setObjectName(QStringLiteral("griCab"));
  griCab->SetDataSet(queCab);
  griCab->setEditTriggers(QAbstractItemView::NoEditTriggers);
  griCab->setContextMenuPolicy(Qt::CustomContextMenu);
  lc->addWidget(griCab, 1);
  // Adds two labels, caption then value, and returns the value. The lookup of the bonus caption
  // below relies on that order.
  auto rotulo = [](QWidget* pai, QHBoxLayout* l, const char* texto, const char* nome) {
    l->addWidget(new QLabel(QString::fromUtf8(texto), pai));
    auto* v = new QLabel(QStringLiteral("0"), pai);
    v->setObjectName(QLatin1String(nome));
    l->addWidget(v);
    return v;
  };
  auto* tc = new QHBoxLayout;
  lblQtdNegoc = rotulo(pnlCab, tc, "Qtd de Negoc.:", "lblQtdNegoc");
  lblMaiorNegoc = rotulo(pnlCab, tc, "Maior Negoc.:", "lblMaiorNegoc");
  lblDtMaior = new QLabel(pnlCab);
  lblDtMaior->setObjectName(QStringLiteral("lblDtMaior"));
  tc->addWidget(lblDtMaior);
  lblTotal = rotulo(pnlCab, tc, "Total:", "lblTotal");
  tc->addStretch(1);
  lc->addLayout(tc);
  pnlItens = new QWidget(divisor);
  pnlItens->setObjectName(QStringLiteral("pnlItens"));
  auto* li = new QVBoxLayout(pnlItens);
  li->setContentsMargins(0, 0, 0, 0);
  griIte = new TTovGrade(pnlItens);
  griIte->setObjectName(QStringLiteral("griIte"));
  griIte->SetDataSet(queIte);
  griIte->setEditTriggers(QAbstractItemView::NoEditTriggers);
  griIte->setContextMenuPolicy(Qt::CustomContextMenu);
  li->addWidget(griIte, 1);
  auto* ti = new QHBoxLayout;
  lblQtdProd = rotulo(pnlItens, ti, "Qtd.Prod.:", "lblQtdProd");
  lblQtdServ = rotulo(pnlItens, ti, "Qtd.Serv.:", "lblQtdServ");
  lblPesoTotal = rotulo(pnlItens, ti, "Peso Total:", "lblPesoTotal");
  lblTotalItens = rotulo(pnlItens, ti, "Total:", "lblTotalItens");
  lblTotPend = rotulo(pnlItens, ti, "Tot.Pend.:", "lblTotPend");
  // The footer of the bonus column (shown with DESCBONIF).
  lblBonificacao = rotulo(pnlItens, ti, "Valor Bonificação:", "lblBonificacao");
  // The caption is the item before the value just added. Five pairs precede it, so the bonus pair
  // sits at 10 and 11, the count is 12 and 12 - 2 gives 10. Adding a stretch or another label
  // before this line would pick the wrong item.
  lblBonificacaoTit = qobject_cast<QLabel*>(ti->itemAt(ti->count() - 2)->widget());
  lblBonificacao->setText(QStringLiteral("0,00"));
  lblBonificacao->hide();
  lblBonificacaoTit->hide();
  ti->addStretch(1);
  li->addLayout(ti);
  raiz->addWidget(divisor, 1);
  // A widget can hold just one layout. If one is already in place, the content is added to it
  // instead of replacing it.
  if (layout()) {
    if (auto* b = qobject_cast<QBoxLayout*>(layout())) b->addLayout(raiz, 1);
  } else {
    setLayout(raiz);
  }

  popNotas = new QMenu(this);
  popNotas->setObjectName(QStringLiteral("popNotas"));
  popOrdemCarga = basesForm::ItemMenu(popNotas, "popOrdemCarga", "Ordem de Carga...");
  popAcompanhamento = basesForm::ItemMenu(popNotas, "popAcompanhamento", "&Acompanhamento...");
  popRentabilidade = basesForm::ItemMenu(popNotas, "popRentabilidade", "Rentabilidade...");
  mnuExibirVlrVol = basesForm::ItemMenu(popNotas, "mnuExibirVlrVol", "Exibir Valor por Volume", true);
  mnuExibirVlrVol->setChecked(true);
  popAnexos = basesForm::ItemMenu(popNotas, "popAnexos", "Anexos...");
  popConsigCompra = basesForm::ItemMenu(popNotas, "popConsigCompra", "Consignações de Compra", true);
  popConsigVenda = basesForm::ItemMenu(popNotas, "popConsigVenda", "Consignações de Venda", true);
  popExibeNotaCentral = basesForm::ItemMenu(popNotas, "popExibeNotaCentral", "Exibir Nota na Central...");
  popInserirProduto = basesForm::ItemMenu(popNotas, "popInserirProduto", "Inserir Produto na Central...");
  popInserirProduto->setEnabled(false);
  popInserirProduto->setVisible(false);
  // Runs the chosen method inside Protegido, as the buttons, double clicks and title clicks below
  // also do.
  auto liga = [this](QAction* a, void (TfrmFCNota::*f)()) {
    connect(a, &QAction::triggered, this, [this, f] { Protegido([this, f] { (this->*f)(); }); });
  };
  liga(popOrdemCarga, &TfrmFCNota::popOrdemCargaClick);
  liga(popAcompanhamento, &TfrmFCNota::popAcompanhamentoClick);
  liga(popRentabilidade, &TfrmFCNota::popRentabilidadeClick);
  liga(popAnexos, &TfrmFCNota::popAnexosClick);
  liga(popExibeNotaCentral, &TfrmFCNota::ExibeNotaCentral);
  liga(popInserirProduto, &TfrmFCNota::InserirProdutoCentral);
  // Qt switches a checkable action before it emits triggered, so btnAplicarClick already sees the
  // new state of these three entries.
  liga(mnuExibirVlrVol, &TfrmFCNota::btnAplicarClick);
  liga(popConsigCompra, &TfrmFCNota::btnAplicarClick);
  liga(popConsigVenda, &TfrmFCNota::btnAplicarClick);
  // Both grids share one menu, so what depends on the current note, on Resumo and on the grid
  // clicked is worked out each time it opens.
  auto menu = [this](TTovGrade* g) {
    connect(g, &QWidget::customContextMenuRequested, this, [this, g](const QPoint& p) {
      popExibeNotaCentral->setEnabled(PodeExibirNaCentral());
      popInserirProduto->setVisible(Resumo != nullptr);
      // Offered from the items grid alone, since the product to insert is the current item.
      popInserirProduto->setEnabled(Resumo != nullptr && g == griIte);
      // For a scrolling view Qt gives the position relative to the viewport, not to the whole
      // grid, hence the mapping through it.
      popNotas->exec(g->viewport()->mapToGlobal(p));
    });
  };
  menu(griCab);
  menu(griIte);
  connect(btnAplicar, &QPushButton::clicked, this, [this] { Protegido([this] { btnAplicarClick(); }); });
  connect(btnFiltros, &QPushButton::clicked, this, [this] { Protegido([this] { btnFiltrosClick(); }); });
  connect(griIte, &QAbstractItemView::doubleClicked, this, [this] { Protegido([this] { InserirProdutoCentral(); }); });
  // FilhoMdi is set after construction, so it is read at the moment of the click: as a child
  // window the sheet opens the note in the central, otherwise it shows the profitability analysis.
  connect(griCab, &QAbstractItemView::doubleClicked, this, [this] {
    Protegido([this] { FilhoMdi ? ExibeNotaCentral() : popRentabilidadeClick(); });
  });
  // The function answers 1 for ascending, 0 for descending and -1 for no mark, which is also the
  // answer for a section without a field.
  new TCorTituloOrdem(griCab->horizontalHeader(), [this](int secao) {
    const db::Field* f = griCab->CampoDaColuna(secao);
    return f ? griCabCorTitulo(*f) : -1;
  });
  new TCorTituloOrdem(griIte->horizontalHeader(), [this](int secao) {
    const db::Field* f = griIte->CampoDaColuna(secao);
    return f ? griIteCorTitulo(*f) : -1;
  });
  connect(griCab->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int s) {
    Protegido([this, s] {
      if (db::Field* f = griCab->CampoDaColuna(s)) griCabTitleClick(f->FieldName());
    });
  });
  connect(griIte->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int s) {
    Protegido([this, s] {
      if (db::Field* f = griIte->CampoDaColuna(s)) griIteTitleClick(f->FieldName());
    });
  });
}

// Takes a snapshot of the screen and the current condition. The saved filters and the consignment
// operations are not part of it: btnAplicarClick adds them to its own copy.
fichaNotas::TOpcoesNotas TfrmFCNota::Opcoes() const {
  fichaNotas::TOpcoesNotas o;
  o.modo = Modo;
  o.Codigo = CodigoCondicao;
  o.Venda = chkVenda->isChecked();
  o.PedVenda = chkPedVenda->isChecked();
  o.PedVendaN = chkPedVendaN->isChecked();
  o.DevVenda = chkDevVenda->isChecked();
  o.Compra = chkCompra->isChecked();
  o.PedCompra = chkPedCompra->isChecked();
  o.PedCompraN = chkPedCompraN->isChecked();
  o.DevCompra = chkDevCompra->isChecked();
  o.DtRef = DtRef;
  // A side of the interval that holds 0 is open, and its date stays unset.
  if (intNeg->Inicio() != 0) o.DtInicio = os::ToQDateTime(intNeg->Inicio()).date();
  if (intNeg->Fim() != 0) o.DtFim = os::ToQDateTime(intNeg->Fim()).date();
  // The user's setting is read from the database on each call, so a change to it counts from the
  // next apply. With S the user's own code goes into the options. User 0 is not subject to it.
  if (TDmTSI* dm = frmFCNota::DmNotas(); dm && dm->CodUsuLogado != 0) {
    const QString propria = dm->dba
                                .SelectValue(QStringLiteral("SELECT VERCABPROPRIA FROM TSIUSU WHERE CODUSU = :CODUSU"),
                                             {{QStringLiteral("CODUSU"), conv::Int(dm->CodUsuLogado)}})
                                .toString()
                                .trimmed();
    if (propria == QLatin1String("S")) o.CodUsuInc = dm->CodUsuLogado;
  }
  o.Ordem = Ordem;
  o.Ascendente = OrdemAscendente;
  o.OrdemFixa = OrdemFixa;
  o.Extras = ExtrasCab;
  o.ExtrasOrdem = ExtrasCabOrdem;
  return o;
}

// ---- loading ---------------------------------------------------------------------------------

void TfrmFCNota::CarregaConfiguracao(const QString& sufixo) {
  // Loading the same suffix again would undo what the user has changed on screen since.
  if (sufixo == Sufixo) return;
  Sufixo = sufixo;
  conf_.clear();
  // The suffix keeps separate settings for each place that hosts the sheet: FCNOTAP for the
  // partner card, FCNOTAC for the window made by CreateComEstilo and plain FCNOTA when none was
  // chosen.
  if (TDmTSI* dm = frmFCNota::DmNotas()) dm->CarregarConfiguracao(dm->CodUsuLogado, QStringLiteral("FCNOTA") + sufixo, conf_);
  LeConfiguracao(conf_);
}

// A key that is absent leaves its control as it is, so settings saved with fewer entries still
// load.
void TfrmFCNota::LeConfiguracao(const QStringList& l) {
  if (l.isEmpty()) return;
  auto valor = [&l](const char* n) { return basesForm::Preferencia(l, QLatin1String(n)); };
  // Only N has an effect, because the entry starts out checked.
  if (valor("mnuExibirVlrVol") == QLatin1String("N")) mnuExibirVlrVol->setChecked(false);
  // The saved name is checked against the sortable columns before it reaches the query, since an
  // extra column may have been removed after it was saved.
  if (!valor("Coluna").isEmpty()) Ordem = fichaNotas::OrdemNotasValida(valor("Coluna"), ExtrasCabOrdem);
  if (!valor("ColunaIte").isEmpty()) OrdemIte = fichaNotas::OrdemItensValida(valor("ColunaIte"), ExtrasIteOrdem);
  // A missing or malformed text gives an invalid date, and that side of the interval is then left
  // alone.
  const QDate i = QDate::fromString(valor("intNegI"), QStringLiteral("dd/MM/yyyy"));
  const QDate f = QDate::fromString(valor("intNegF"), QStringLiteral("dd/MM/yyyy"));
  if (i.isValid()) intNeg->SetInicio(os::FromQDate(i));
  if (f.isValid()) intNeg->SetFim(os::FromQDate(f));
  AplicaAlturas(l);
  auto marca = [&valor](QCheckBox* c, const char* n) {
    const QString v = valor(n);
    if (!v.isEmpty()) c->setChecked(TextoToBool(v));
  };
  // A disabled group means no right to these kinds, or a fixed choice by SomentePedidosPendentes.
  // Saved marks must not override either.
  if (grpVendas->isEnabled()) {
    marca(chkVenda, "chkVenda");
    marca(chkPedVenda, "chkPedVenda");
    marca(chkPedVendaN, "chkPedVendaN");
    marca(chkDevVenda, "chkDevVenda");
  }
  if (grpCompras->isEnabled()) {
    marca(chkCompra, "chkCompra");
    marca(chkPedCompra, "chkPedCompra");
    marca(chkPedCompraN, "chkPedCompraN");
    marca(chkDevCompra, "chkDevCompra");
  }
  // The column arrangements, applied whenever the lists open.
  layoutCab_ = l;
  // Each arrangement receives the whole settings list, not just its own keys. SalvaConfiguracao
  // therefore picks out the column entries again when it writes.
  layoutIte_ = l;
  // AfterOpen has already passed for a list that is open, so the arrangement is applied to it now.
  if (queCab->Active()) {
    colunasFicha::AplicaLayout(*queCab, layoutCab_, {QStringLiteral("Ccampo"), QStringLiteral("C")});
    griCab->AplicaLayout();
  }
  if (queIte->Active()) {
    colunasFicha::AplicaLayout(*queIte, layoutIte_, {QStringLiteral("Icampo"), QStringLiteral("I")});
    griIte->AplicaLayout();
  }
}

// Shares out the space between the two panels from the saved heights. A missing or non-numeric
// entry counts as -1, and unless both heights are positive the splitter keeps its present sizes.
void TfrmFCNota::AplicaAlturas(const QStringList& l) {
  auto altura = [&l](const char* n) {
    bool ok = false;
    const int v = basesForm::Preferencia(l, QLatin1String(n)).trimmed().toInt(&ok);
    return ok ? v : -1;
  };
  // The filter panel keeps the height its controls need (its stored height
  // is written for other readers of the settings); the notes and items
  // panels share the rest as the user left them.
  const int itens = altura("HPnlItens"), cab = altura("HPnlCab");
  if (itens <= 0 || cab <= 0) return;
  // With a height of 500, a filter panel of 100 and saved heights of 300 and 200, the sum of 600
  // does not fit, so the sizes become 40 and 500 - 100 - 40 = 360. Before the sheet is visible its
  // height says nothing yet, and the saved sizes are used as they are.
  const int total = height();
  const int usado = qMax(pnlFiltro->height(), 20);
  // Panels taller than the sheet: the notes keep 40 and the items the rest.
  if (isVisible() && total > 0 && usado + itens + cab > total)
    divisor->setSizes({40, qMax(total - usado - 40, 0)});
  else
    divisor->setSizes({cab, itens});
}

void TfrmFCNota::CarregaNotas(bool porMatriz, qint64 matriz, qint64 parceiro) { Carrega(porMatriz, matriz, parceiro); }

void TfrmFCNota::CarregaDados(bool porMatriz, qint64 matriz, qint64 parceiro) {
  // A partner without a head office, given as 0, counts as its own. For partner 15 by head office,
  // matriz 0 gives code 15 and matriz 3 gives code 3; without porMatriz the code is 15 in both
  // cases.
  const qint64 cabeca = matriz == 0 ? parceiro : matriz;
  Modo = porMatriz ? fichaNotas::TOpcoesNotas::Modo::Matriz : fichaNotas::TOpcoesNotas::Modo::Parceiro;
  CodigoCondicao = porMatriz ? cabeca : parceiro;
  DescrParceiro = DescricaoDono(porMatriz, matriz, parceiro);
  btnAplicarClick();
}

// Asking again for the contract already shown does nothing, so the list is not reread. The mode
// and code must be set before the apply, which takes them from the members through Opcoes.
void TfrmFCNota::FiltraContrato(qint64 numContrato) {
  if (numContrato == NumContrato) return;
  NumContrato = numContrato;
  Modo = fichaNotas::TOpcoesNotas::Modo::Contrato;
  CodigoCondicao = numContrato;
  setWindowTitle(QStringLiteral("Consulta de Notas - Contrato %1").arg(numContrato));
  btnAplicarClick();
}

// Fixes the sheet on pending sales orders with no date interval. It does not run the query, so the
// caller applies afterwards.
void TfrmFCNota::SomentePedidosPendentes() {
  for (QCheckBox* c : {chkVenda, chkPedVenda, chkPedVendaN, chkDevVenda, chkCompra, chkPedCompra, chkPedCompraN, chkDevCompra})
    c->setChecked(false);
  chkPedVenda->setChecked(true);
  // Disabling the groups also makes LeConfiguracao skip the saved marks, should settings be loaded
  // after this.
  grpVendas->setEnabled(false);
  grpCompras->setEnabled(false);
  intNeg->SetInicio(0);
  intNeg->SetFim(0);
  // The choice was imposed on the user, so it must not replace the saved settings.
  NaoSalvar = true;
}

// Turns the sheet into a plain list of recent sales: the interval ends today, the purchase boxes
// are cleared, and the filters and sorting are taken away. It leaves running the query to the
// caller.
void TfrmFCNota::ExibeVendasRecentes(int dias) {
  for (QCheckBox* c : {chkCompra, chkPedCompra, chkPedCompraN, chkDevCompra}) c->setChecked(false);
  TDmTSI* dm = frmFCNota::DmNotas();
  // The server's date is used, with the workstation's as fallback when there is no data module.
  const QDate hoje = dm ? os::ToQDateTime(dm->DataServidor()).date() : QDate::currentDate();
  // For 30 days on 31 March the interval runs from 1 March to 31 March.
  intNeg->SetInicio(os::FromQDate(hoje.addDays(-dias)));
  intNeg->SetFim(os::FromQDate(hoje));
  grpCompras->hide();
  intNeg->hide();
  btnFiltros->hide();
  btnAplicar->hide();
  griCab->horizontalHeader()->setSectionsClickable(false);
  // A fixed order also switches off the sort mark in the titles, see griCabCorTitulo, and the
  // title clicks were disabled just above for the same reason.
  OrdemFixa = QStringLiteral("CAB.TIPMOV, CAB.DTNEG DESC");
  Ordem = QStringLiteral("TIPMOV");
  delete Filtros;
  // btnAplicarClick and btnFiltrosClick test this pointer, so it must not keep pointing at the
  // deleted dialog.
  Filtros = nullptr;
  // The purchase boxes are already clear, so with no sales box left btnAplicarClick would refuse
  // to run. Pending orders then stand in.
  if (!chkVenda->isChecked() && !chkPedVenda->isChecked() && !chkPedVendaN->isChecked() && !chkDevVenda->isChecked())
    chkPedVenda->setChecked(true);
}

// Guards the commands that need a current note. A list that was never opened counts as empty.
bool TfrmFCNota::SemNotas() const { return !queCab->Active() || queCab->IsEmpty(); }

db::DataSet* TfrmFCNota::FonteDados() { return queCab; }

QString TfrmFCNota::TituloListagem() const { return windowTitle().trimmed() + QLatin1Char(' ') + DescrParceiro; }

// ---- apply ---------------------------------------------------------------------------------

void TfrmFCNota::btnAplicarClick() {
  // Every change of condition, filter or sort column ends up here. The checks come first, then the
  // figures are reset, the list is opened, and the totals are read with the same options as the
  // list.
  TDmTSI* dm = frmFCNota::DmNotas();
  if (dm && !dm->AcessoVendas && !dm->AcessoCompras) return;
  // The dot means that no settings were loaded yet. They have to be in place before Opcoes reads
  // the screen, or the first list would ignore the saved boxes and dates.
  if (Sufixo == QLatin1String(".")) CarregaConfiguracao(QString());
  fichaNotas::TOpcoesNotas o = Opcoes();
  // Raised before the figures and the list are touched, so the previous result stays on screen.
  if (fichaNotas::MontaTipMov(o).isEmpty())
    throw Exception(QStringLiteral("É obrigatória a escolha de pelo menos um tipo de movimento."));
  // The consignment operations, read as numbers.
  QStringList listas;
  if (popConsigCompra->isChecked()) listas << TopConsigCompra;
  if (popConsigVenda->isChecked()) listas << TopConsigVenda;
  if (!listas.isEmpty()) {
    // The lists of both checked entries are read as one: "10,11" and "20" become 10, 11 and 20. A
    // list that cannot be read or holds no code ends the apply with the message instead of running
    // without the limit.
    const auto tops = fichaNotas::LeListaTops(listas.join(QLatin1Char(',')));
    if (!tops || tops->isEmpty()) {
      ui::ShowMessage(QStringLiteral("Os parâmetros TOPCONSIGV e TOPCONSIGC devem listar códigos de TOP separados por vírgula."));
      return;
    }
    o.TopsConsignacao = *tops;
  }
  // Reset before the query runs, so that an empty or failed result shows zeros and not the figures
  // of the previous list.
  QtdNotas = QtdProd = QtdServ = 0;
  Maior = Total = PesoTotal = TotalItens = TotalPendente = SomaBonificacao = {};
  lblQtdNegoc->setText(QStringLiteral("0"));
  lblDtMaior->clear();
  for (QLabel* l : {lblMaiorNegoc, lblTotal, lblPesoTotal, lblTotalItens, lblTotPend, lblBonificacao})
    l->setText(QStringLiteral("0,00"));
  for (QLabel* l : {lblQtdProd, lblQtdServ}) l->setText(QStringLiteral("0"));
  if (db::Field* f = queCab->FindField(QStringLiteral("VLRVOLUME"))) f->Visible = mnuExibirVlrVol->isChecked();
  if (Filtros) {
    if (!Filtros->MontaCondicoes()) return;
    // The conditions and their parameters travel inside the options, which is how the totals and
    // the date query below come to cover the same notes as the list.
    o.Filtros = Filtros->Condicoes();
    o.ParamsFiltros = Filtros->ParametrosCondicoes();
  }
  ui::Ampulheta ampulheta;
  // The items on screen belong to the old list. AbreItens opens them again once there is a current
  // note.
  queIte->Close();
  try {
    frmFCNota::VinculaNotas(*queCab, fichaNotas::SqlNotas(o));
    queCab->Open();
  } catch (const db::EDatabaseError& e) {
    // A refused query leaves the list closed and its message shown. No totals are read for it.
    queCab->Close();
    ui::ShowMessage(e.Message());
    return;
  }
  const bool matriz = Modo == fichaNotas::TOpcoesNotas::Modo::Matriz;
  // Done after opening, when the fields have been defined and the saved arrangement applied. The
  // partner columns matter just for a head office, where the notes can belong to different
  // partners.
  for (const char* n : {"NOMEPARC", "CODPARC"})
    if (db::Field* f = queCab->FindField(QLatin1String(n))) f->Visible = matriz;
  if (db::Field* f = queCab->FindField(QStringLiteral("VLRVOLUME"))) f->Visible = mnuExibirVlrVol->isChecked();
  if (!queCab->IsEmpty() && dm) {
    db::Query t(nullptr, &dm->dba);
    frmFCNota::VinculaNotas(t, fichaNotas::SqlTotaisNotas(o));
    t.Open();
    QtdNotas = t.FieldByName(QStringLiteral("CONTADOR")).AsInteger();
    Maior = frmFCNota::Quantia(t.FieldByName(QStringLiteral("MAIOR")));
    Total = frmFCNota::Quantia(t.FieldByName(QStringLiteral("TOTAL")));
    lblQtdNegoc->setText(QString::number(QtdNotas));
    lblMaiorNegoc->setText(frmFCNota::Texto(Maior));
    lblTotal->setText(frmFCNota::Texto(Total));
    // Needs the largest value from the query before it, since it looks up the date of the note
    // with that value. Without a date the label stays empty.
    frmFCNota::VinculaNotas(t, fichaNotas::SqlDataMaior(o, Maior.Valor()));
    t.Open();
    if (!t.FieldByName(QStringLiteral("DTNEG")).IsNull())
      lblDtMaior->setText(os::ToQDateTime(t.FieldByName(QStringLiteral("DTNEG")).AsDateTime()).date().toString(QStringLiteral("dd/MM/yyyy")));
    // Opens the items of the first note without counting on a scroll event during the opening.
    AbreItens();
  }
}

// Also called after a change of the items' sort order, where the note stays the same. With no
// current note the items are closed, so that none of a former note remain.
void TfrmFCNota::AbreItens() {
  TDmTSI* dm = frmFCNota::DmNotas();
  if (!dm || !queCab->Active() || queCab->IsEmpty()) {
    queIte->Close();
    return;
  }
  frmFCNota::VinculaNotas(*queIte, fichaNotas::SqlItens(queCab->FieldByName(QStringLiteral("NUNOTA")).AsInteger(),
                                                      OrdemIte, OrdemIteAscendente, ExtrasIte, ExtrasIteOrdem));
  queIte->Open();
}

// Fills the map from an item's SEQUENCIA to the factor of its alternative unit. Items missing from
// the map are shown as stored. It must run on each opening, because the sequence numbers mean
// nothing outside their note.
void TfrmFCNota::LeFatores() {
  fatores_.clear();
  const int iVol = queIte->FieldByName(QStringLiteral("CODVOL")).Index(),
            iVolPro = queIte->FieldByName(QStringLiteral("CODVOLPRO")).Index(),
            iProd = queIte->FieldByName(QStringLiteral("CODPROD")).Index(),
            iCont = queIte->FieldByName(QStringLiteral("CONTROLE")).Index(),
            iSeq = queIte->FieldByName(QStringLiteral("SEQUENCIA")).Index();
  TDmEst& est = RegistroDmEst::Instancia();
  for (int linha = 0; linha < queIte->ModelRowCount(); ++linha) {
    const QString vol = queIte->ValueAt(linha, iVol).toString().trimmed();
    // An item without a unit, or in the product's own unit, needs no conversion and saves the
    // lookup.
    if (vol.isEmpty() || vol == queIte->ValueAt(linha, iVolPro).toString().trimmed()) continue;
    const auto u = est.LocalizaVolumeAlternativo(queIte->ValueAt(linha, iProd).toInt(), vol,
                                                 queIte->ValueAt(linha, iCont).toString());
    if (!u) continue;
    // The factor arrives as a floating number and is rounded to six decimals first, so that a
    // value a hair away from 1 is recognised as 1.
    const Decimal fator = Decimal::De(u->Quantidade).ArredondaLonge(6);
    // A factor of 1 changes nothing, and 0 cannot be used to convert.
    if (fator == Decimal::Inteiro(1) || fator.Zero()) continue;
    // An item with sequence 3 and a factor of 12 is stored as 3 with 12, together with whether the
    // unit is marked D.
    fatores_.insert(queIte->ValueAt(linha, iSeq).toLongLong(),
                    fichaNotas::TFatorUnidade{fator, u->DivideMultiplica.trimmed() == QLatin1String("D")});
  }
}

// The handlers are set when the fields are defined, before LeFatores has run for the note. They
// therefore look the factor up each time a cell is drawn and must not copy it here.
void TfrmFCNota::UnidadesDosItens(db::DataSet& ds) {
  // Quantities and unit values of an item in an alternative unit are shown
  // in the terms of that unit's factor.
  auto fator = [this](const db::Field& c) -> const fichaNotas::TFatorUnidade* {
    const db::Field* seq = c.Owner().FindField(QStringLiteral("SEQUENCIA"));
    if (!seq) return nullptr;
    const auto it = fatores_.constFind(seq->AsInteger());
    // The pointer leads into the map and holds until LeFatores changes it, so it is used at once
    // and never kept.
    return it == fatores_.cend() ? nullptr : &*it;
  };
  for (const char* n : {"QTDNEG", "QTDENTREGUE", "QTDPENDENTE"})
    if (db::Field* f = ds.FindField(QLatin1String(n))) {
      const bool pendente = qstrcmp(n, "QTDPENDENTE") == 0;
      f->OnGetText = [this, fator, pendente](const db::Field& c, QString& t, bool) {
        // This handler replaced the one from RotulaItens, so the rule that a non-pending item
        // shows no pending quantity is applied again here.
        if (pendente) {
          const db::Field* p = c.Owner().FindField(QStringLiteral("PENDENTE"));
          if (!p || p->AsString().trimmed() != QLatin1String("S")) {
            t.clear();
            return;
          }
        }
        if (c.IsNull()) {
          t.clear();
          return;
        }
        // Rounding to six decimals first removes the noise of the floating value, which could
        // otherwise tip the final rounding to the shown decimals.
        const Decimal q = Decimal::De(c.AsFloat()).ArredondaLonge(6);
        const auto* u = fator(c);
        t = (u ? fichaNotas::QuantidadeNaUnidade(q, *u, casasQtd_) : q.Arredonda(casasQtd_)).TextoRegional(casasQtd_);
      };
    }
  // Unit values go through their own conversion and the decimals of the value mask, not those of
  // the quantities.
  if (db::Field* f = ds.FindField(QStringLiteral("VLRUNIT")))
    f->OnGetText = [this, fator](const db::Field& c, QString& t, bool) {
      if (c.IsNull()) {
        t.clear();
        return;
      }
      const Decimal v = Decimal::De(c.AsFloat()).ArredondaLonge(6);
      const auto* u = fator(c);
      t = (u ? fichaNotas::ValorNaUnidade(v, *u, casasVlr_) : v.Arredonda(casasVlr_)).TextoRegional(casasVlr_);
    };
}

// The factors come first, since the cell texts depend on them. The footer is then summed from the
// loaded rows without moving the current record.
void TfrmFCNota::queIteAfterOpen() {
  LeFatores();
  colunasFicha::AplicaLayout(*queIte, layoutIte_, {QStringLiteral("Icampo"), QStringLiteral("I")});
  // Set after the saved arrangement, so the parameter decides whether the bonus column shows.
  if (db::Field* f = queIte->FindField(QStringLiteral("VLRDESCBONIF"))) f->Visible = MostraBonificacao;
  griIte->AplicaLayout();
  QtdProd = QtdServ = 0;
  PesoTotal = TotalItens = TotalPendente = SomaBonificacao = {};
  const QString tipMov = queCab->Active() && !queCab->IsEmpty() ? queCab->FieldByName(QStringLiteral("TIPMOV")).AsString().trimmed() : QString();
  // Pending totals are added up for notes of kind P or O alone; for the other kinds the figure
  // stays zero.
  const bool pedido = tipMov == QLatin1String("P") || tipMov == QLatin1String("O");
  auto indice = [this](const char* n) { return queIte->FieldByName(QLatin1String(n)).Index(); };
  const int iUso = indice("USOPROD"), iTotal = indice("TOTAL"), iDesc = indice("VLRDESC"), iPeso = indice("PESTOTAL"),
            iPend = indice("PENDENTE"), iLiqPend = indice("TOTALLIQPENDENTE"), iBonif = indice("VLRDESCBONIF");
  // A null amount counts as zero, so one empty cell does not spoil the sum. The others are rounded
  // to four decimals before adding, which keeps floating noise from piling up.
  auto valor = [this](int linha, int i) {
    const QVariant v = queIte->ValueAt(linha, i);
    return !v.isValid() || v.isNull() ? Decimal() : Decimal::De(v.toDouble()).ArredondaLonge(4);
  };
  for (int linha = 0; linha < queIte->ModelRowCount(); ++linha) {
    if (queIte->ValueAt(linha, iUso).toString().trimmed() == QLatin1String("S"))
      ++QtdServ;
    else
      ++QtdProd;
    // The discount comes off line by line: items of 100 with 10 off and 50 with none give 90 + 50
    // = 140.
    TotalItens += valor(linha, iTotal) - valor(linha, iDesc);
    PesoTotal += valor(linha, iPeso);
    if (pedido && queIte->ValueAt(linha, iPend).toString().trimmed() == QLatin1String("S"))
      TotalPendente += valor(linha, iLiqPend);
    SomaBonificacao += valor(linha, iBonif);
  }
  lblQtdProd->setText(QString::number(QtdProd));
  lblQtdServ->setText(QString::number(QtdServ));
  lblPesoTotal->setText(frmFCNota::Texto(PesoTotal));
  lblTotalItens->setText(frmFCNota::Texto(TotalItens));
  lblTotPend->setText(frmFCNota::Texto(TotalPendente));
  lblBonificacao->setText(frmFCNota::Texto(SomaBonificacao));
}

void TfrmFCNota::btnFiltrosClick() {
  // There is no filter dialog without the data module or after ExibeVendasRecentes.
  if (Filtros) Filtros->exec();
}

// Called after the user's own clicks. When the last of the eight boxes was cleared, the sales box
// is checked, because btnAplicarClick does not accept an empty choice.
void TfrmFCNota::GarantePeloMenosUm() {
  for (QCheckBox* c : {chkVenda, chkPedVenda, chkPedVendaN, chkDevVenda, chkCompra, chkPedCompra, chkPedCompraN, chkDevCompra})
    if (c->isChecked()) return;
  chkVenda->setChecked(true);
}

void TfrmFCNota::griCabTitleClick(const QString& coluna) {
  db::Field* f = queCab->FindField(coluna);
  // A calculated column such as ACOMPANHAMENTO does not exist in the query, and memos and blobs
  // cannot be sorted by. The last test accepts a column only if OrdemNotasValida gives the same
  // name back.
  if (!f || f->IsCalculated() || f->DataType() == db::FieldType::Memo || f->DataType() == db::FieldType::Blob ||
      fichaNotas::OrdemNotasValida(coluna, ExtrasCabOrdem) != coluna.toUpper())
    throw Exception(QString::fromUtf8(textosForm::kImpossivelOrdenar));
  // A click on the current sort column reverses it, while another column starts ascending. With
  // DTNEG ascending, DTNEG again gives descending and VLRNOTA then gives ascending. The direction
  // must be worked out before Ordem changes.
  OrdemAscendente = Ordem == coluna.toUpper() ? !OrdemAscendente : true;
  Ordem = coluna.toUpper();
  if (queCab->Active()) btnAplicarClick();
  // The marks are drawn from Ordem, so the header is repainted even when the list is closed and
  // nothing was reread.
  griCab->horizontalHeader()->viewport()->update();
}

// Follows the rules of griCabTitleClick, but reopens just the items, leaving the notes and their
// current row as they are.
void TfrmFCNota::griIteTitleClick(const QString& coluna) {
  db::Field* f = queIte->FindField(coluna);
  if (!f || f->IsCalculated() || f->DataType() == db::FieldType::Memo || f->DataType() == db::FieldType::Blob ||
      fichaNotas::OrdemItensValida(coluna, ExtrasIteOrdem) != coluna.toUpper())
    throw Exception(QString::fromUtf8(textosForm::kImpossivelOrdenar));
  OrdemIteAscendente = OrdemIte == coluna.toUpper() ? !OrdemIteAscendente : true;
  OrdemIte = coluna.toUpper();
  if (queIte->Active()) AbreItens();
  griIte->horizontalHeader()->viewport()->update();
}

int TfrmFCNota::griCabCorTitulo(const db::Field& campo) const {
  // A fixed order shows no mark, because Ordem then does not describe how the list is really
  // sorted.
  if (!OrdemFixa.isEmpty() || campo.FieldName().compare(Ordem, Qt::CaseInsensitive) != 0) return -1;
  return OrdemAscendente ? 1 : 0;
}

int TfrmFCNota::griIteCorTitulo(const db::Field& campo) const {
  if (campo.FieldName().compare(OrdemIte, Qt::CaseInsensitive) != 0) return -1;
  return OrdemIteAscendente ? 1 : 0;
}

// ---- menus ------------------------------------------------------------------------------

void TfrmFCNota::popOrdemCargaClick() {
  if (SemNotas()) return;
  TfrmConsultaOrdCarga janela(this);
  {
    // The inner block ends the hourglass before the dialog is run, so the user does not work in it
    // under a busy cursor.
    ui::Ampulheta ampulheta;
    janela.Abre(queCab->FieldByName(QStringLiteral("CODEMP")).AsInteger(),
                queCab->FieldByName(QStringLiteral("ORDEMCARGA")).AsInteger());
  }
  ExecutaModal(janela);
}

void TfrmFCNota::popAcompanhamentoClick() {
  if (SemNotas()) return;
  // Kept because the refresh can move the current row. The list may also come back shorter, which
  // is why the number is checked before returning to it.
  const int linha = queCab->RecNo();
  RegistroFrmFCAcompNF::Instancia().AbrirAcompanhamento(queCab->FieldByName(QStringLiteral("NUNOTA")).AsInteger());
  // The list again, on the same row, so that "Acompanhamento" is read anew.
  queCab->Refresh();
  if (linha > 0 && linha <= queCab->RecordCount()) queCab->SetRecNo(linha);
}

void TfrmFCNota::popRentabilidadeClick() {
  // The right is tested here as well, because a double click on the notes reaches this method
  // without going through the menu.
  if (SemNotas() || !popRentabilidade->isEnabled()) return;
  const QString tipMov = queCab->FieldByName(QStringLiteral("TIPMOV")).AsString().trimmed();
  // The analysis opens for kinds P and V; other notes are passed over without a message.
  if (tipMov != QLatin1String("P") && tipMov != QLatin1String("V")) return;
  // With the observation column current, nothing opens, so a double click on that text does not
  // bring up the analysis.
  if (db::Field* f = griCab->CampoAtual(); f && f->FieldName() == QLatin1String("OBSERVACAO")) return;
  ExibirAnaliseRentabilidade(queCab->FieldByName(QStringLiteral("NUNOTA")).AsInteger(), -1);
}

void TfrmFCNota::popAnexosClick() {
  if (SemNotas()) return;
  TfrmAnexos anexos(this);
  anexos.AbreAnexos(queCab->FieldByName(QStringLiteral("NUNOTA")).AsInteger(), QStringLiteral("N"), 0);
  ExecutaModal(anexos);
}

// Tells whether the current note may be opened in the central. Without a data module or for user 0
// the answer is yes even with no note, so ExibeNotaCentral makes its own test for an empty list.
bool TfrmFCNota::PodeExibirNaCentral() const {
  TDmTSI* dm = frmFCNota::DmNotas();
  if (!dm || dm->CodUsuLogado == 0) return true;
  if (SemNotas()) return false;
  // Any right on the note header of the note's kind.
  const QString classe = QStringLiteral("TFRMRESUMO") + queCab->FieldByName(QStringLiteral("TIPMOV")).AsString().trimmed();
  bool inc = false, alt = false, exc = false, prop = false, esp = false;
  dm->PegaAcessoForm(classe, inc, alt, exc, prop, esp);
  // A single right is enough. The permission to consult is asked last, when none of the five
  // others was given.
  return inc || alt || exc || prop || esp || dm->PodeConsultarForm(classe);
}

void TfrmFCNota::ExibeNotaCentral() {
  if (SemNotas() || !PodeExibirNaCentral()) return;
  try {
    const QString tipMov = queCab->FieldByName(QStringLiteral("TIPMOV")).AsString().trimmed();
    QString classe;
    int tag = 0;
    // P, V and D go to the sales central, O, C and E to the purchase central. Any other kind ends
    // here, so the tag below is worked out for one of these six letters.
    if (tipMov == QLatin1String("P") || tipMov == QLatin1String("V") || tipMov == QLatin1String("D"))
      classe = QStringLiteral("TfrmCentralVenda");
    else if (tipMov == QLatin1String("O") || tipMov == QLatin1String("C") || tipMov == QLatin1String("E"))
      classe = QStringLiteral("TfrmCentralCompra");
    else
      return;
    // Orders P and O give 1, notes V and C give 2, and the remaining D and E give 3. An empty kind
    // would match the first text, but it has already returned above.
    tag = QStringLiteral("PO").contains(tipMov) ? 1 : QStringLiteral("VC").contains(tipMov) ? 2 : 3;
    setProperty("Tag", tag);
    // A central that is already open is used again. Otherwise the main window is asked to open
    // one, and without a result nothing happens.
    QWidget* central = ProcuraFormAberto(classe);
    if (!central)
      if (ui::TJanelaPrincipal* principal = ui::JanelaPrincipal()) central = principal->AbreTelaPorClasse(classe);
    if (!central) return;
    ui::EnviaMensagem(central, ui::MSG_ABRE_NOTA, tag, queCab->FieldByName(QStringLiteral("NUNOTA")).AsInteger(), this);
    central->show();
    central->raise();
  } catch (const std::exception&) {
    // The central may be missing or refuse: nothing more to do here.
  }
}

// Passes the current item to the note being edited in the central. Unless the central, its Resumo
// and the IncProd record are all set and there is a current item, it does nothing, so a double
// click on an item is harmless elsewhere.
void TfrmFCNota::InserirProdutoCentral() {
  if (!Resumo || !Central || !IncProd || !queIte->Active() || queIte->IsEmpty()) return;
  try {
    // The record is filled before the messages go out, because the messages themselves carry no
    // item data.
    IncProd->CodProd = queIte->FieldByName(QStringLiteral("CODPROD")).AsInteger();
    IncProd->CodLocal = static_cast<int>(queIte->FieldByName(QStringLiteral("CODLOCAL")).AsInteger());
    IncProd->Controle = queIte->FieldByName(QStringLiteral("CONTROLE")).AsString();
    IncProd->CodVol = queIte->FieldByName(QStringLiteral("CODVOL")).AsString();
    IncProd->Quantidade = queIte->FieldByName(QStringLiteral("QTDNEG")).AsFloat();
    // The central is told first, with the tag of Resumo, and then Resumo is asked to include the
    // product.
    ui::EnviaMensagem(Central, ui::MSG_MOSTRA_LANCAMENTO, Resumo->property("Tag").toLongLong(), 0, this);
    ui::EnviaMensagem(Resumo, ui::MSG_INCLUI_PRODUTO, this);
  } catch (...) {
    // After a failure Resumo is forgotten, so the menu entry disappears and later calls return at
    // once. The error still goes on to the caller.
    Resumo = nullptr;
    throw;
  }
}

// ---- settings ------------------------------------------------------------------------------

void TfrmFCNota::SalvaConfiguracao() {
  // Nothing is saved twice, for an imposed choice, or when no settings were ever loaded, since the
  // defaults would then overwrite what is stored.
  if (salvo_ || NaoSalvar || Sufixo == QLatin1String(".")) return;
  salvo_ = true;
  TDmTSI* dm = frmFCNota::DmNotas();
  // The sheet may be destroyed after the connection has closed, and then there is nowhere to
  // write.
  if (!dm || !dm->dba.Connected()) return;
  QStringList l;
  const auto sn = [](bool v) { return v ? QStringLiteral("S") : QStringLiteral("N"); };
  // An open side of the interval is left out of the list, and LeConfiguracao then leaves that side
  // alone.
  if (intNeg->Inicio() != 0)
    l << QStringLiteral("intNegI=") + os::ToQDateTime(intNeg->Inicio()).date().toString(QStringLiteral("dd/MM/yyyy"));
  if (intNeg->Fim() != 0)
    l << QStringLiteral("intNegF=") + os::ToQDateTime(intNeg->Fim()).date().toString(QStringLiteral("dd/MM/yyyy"));
  const std::pair<const char*, QCheckBox*> caixas[] = {
      {"chkVenda", chkVenda},   {"chkPedVenda", chkPedVenda},   {"chkPedVendaN", chkPedVendaN},   {"chkDevVenda", chkDevVenda},
      {"chkCompra", chkCompra}, {"chkPedCompra", chkPedCompra}, {"chkPedCompraN", chkPedCompraN}, {"chkDevCompra", chkDevCompra}};
  for (const auto& [nome, caixa] : caixas) l << QLatin1String(nome) + QLatin1Char('=') + sn(caixa->isChecked());
  // The sort columns are stored without their direction.
  l << QStringLiteral("mnuExibirVlrVol=") + sn(mnuExibirVlrVol->isChecked()) << QStringLiteral("Coluna=") + Ordem
    << QStringLiteral("ColunaIte=") + OrdemIte;
  // Panel heights only when the sheet was laid out on screen.
  const QList<int> alturas = divisor->sizes();
  // A panel that was never laid out reports 0, and value also gives 0 for a missing entry. Saving
  // such heights would lose the good ones.
  if (alturas.value(0) > 0 && alturas.value(1) > 0)
    l << QStringLiteral("HPnlFiltro=%1").arg(qMax(pnlFiltro->height(), 20))
      << QStringLiteral("HPnlCab=%1").arg(alturas.value(0)) << QStringLiteral("HPnlItens=%1").arg(alturas.value(1));
  // Both lists in their current order: the open one as it is, a closed one
  // as it was when it closed.
  if (queCab->Active()) {
    layoutCab_.clear();
    colunasFicha::GravaLayout(*queCab, layoutCab_, QStringLiteral("C"));
  }
  if (queIte->Active()) {
    layoutIte_.clear();
    colunasFicha::GravaLayout(*queIte, layoutIte_, QStringLiteral("I"));
  }
  // The kept lists may still hold the complete settings from LeConfiguracao. Only keys such as C3
  // or WC3, and I3 or WI3 for the items, are taken, so that Coluna or chkVenda are not written a
  // second time from an old list.
  static const QRegularExpression chaveCab(QStringLiteral("^W?C\\d+$")), chaveIte(QStringLiteral("^W?I\\d+$"));
  for (const auto& [lista, chave] : {std::pair{&layoutCab_, &chaveCab}, std::pair{&layoutIte_, &chaveIte}})
    for (const QString& linha : *lista) {
      const qsizetype igual = linha.indexOf(QLatin1Char('='));
      if (igual > 0 && chave->match(linha.left(igual)).hasMatch()) l << linha;
    }
  dm->SalvarConfiguracao(dm->CodUsuLogado, QStringLiteral("FCNOTA") + Sufixo, l);
}

// Makes the sheet as a window of its own, freed when it closes, so callers must not keep the
// pointer beyond that. A child window is shown here; in the other case the caller still has to
// show it.
TfrmFCNota* TfrmFCNota::CreateComEstilo(QWidget* dono, TEstilo estilo) {
  auto* f = new TfrmFCNota(nullptr);
  f->setAttribute(Qt::WA_DeleteOnClose);
  // Freed with its owner when that goes first.
  if (dono)
    connect(dono, &QObject::destroyed, f, [f] {
      // Inside the main window the sheet sits in a subwindow, which has to be closed in its place,
      // or an empty frame would remain.
      if (auto* sub = qobject_cast<QMdiSubWindow*>(f->parentWidget()))
        sub->close();
      else
        f->close();
    });
  f->CarregaConfiguracao(QStringLiteral("C"));
  auto* principal = dynamic_cast<ui::TJanelaPrincipalMdi*>(ui::JanelaPrincipal());
  if (estilo == TEstilo::FilhoMdi && principal && principal->mdiArea) {
    // Changes what a double click on a note does, and also depends on a main window that really
    // has an area for child windows; otherwise the sheet becomes a free window below.
    f->FilhoMdi = true;
    QMdiSubWindow* sub = principal->mdiArea->addSubWindow(f);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    AdicionaTelaAberta(principal, QStringLiteral("TfrmFCNota"), f->windowTitle());
    sub->show();
  } else {
    f->setWindowFlag(Qt::Window);
  }
  return f;
}

// Call once at program start. The function handed over builds a sheet whenever a card asks for one
// and loads the settings under P, so that they stay apart from those of the free window.
void RegistraFolhaNotas() {
  RegistraFolha(QStringLiteral("Vendas/Compras"), [](QWidget* dono) -> TFolhaFicha* {
    auto* f = new TfrmFCNota(dono);
    f->setWindowTitle(QStringLiteral("Vendas/Compras"));
    f->CarregaConfiguracao(QStringLiteral("P"));
    return f;
  });
}
