#include "commercial/partners/frmFCFinanceiro.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/forms/dmCamposAdicionais.h"
#include "base/hierarquia.h"
#include "base/componentes/TovGrade.h"
#include "base/conversoes.h"
#include "base/dadosforms.h"
#include "base/forms/intervalos.h"
#include "base/forms/tovr1DB.h"
#include "base/frmFiltros.h"
#include "base/rotinas.h"
#include "base/servicos/IDmTGF.h"
#include "base/servicos/IFrmCalJurMul.h"
#include "base/servicos/IFrmConsultaReneg.h"
#include "base/servicos/IFrmRateio.h"
#include "base/componentes/corTituloOrdem.h"
#include "commercial/partners/agendaFinPref.h"
#include "commercial/partners/colunasFicha.h"
#include "commercial/partners/frmAgenFinPr.h"
#include "platform/db/Errors.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/GridModel.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "platform/ui/Ampulheta.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/JanelaPrincipal.h"
#include "platform/ui/Mensagens.h"

namespace frmFCFinanceiro {

using num::Decimal;

TDmTSI* DmFinanceiro() { return basesForm::Modulo(); }

void Vincula(db::Query& q, const fichaFin::TSql& s) { fichaFin::Vincula(q, s); }

QDateTime Momento(const db::Field& f) {
  if (f.IsNull()) return {};
  return os::ToQDateTime(f.AsDateTime());
}
QDateTime Momento(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return {};
  if (v.metaType().id() == QMetaType::QDateTime) return v.toDateTime();
  if (v.metaType().id() == QMetaType::QDate) return v.toDate().startOfDay();
  QDateTime d = QDateTime::fromString(v.toString(), Qt::ISODate);
  if (!d.isValid()) d = QDate::fromString(v.toString().left(10), Qt::ISODate).startOfDay();
  return d;
}

QString Moeda(Decimal v) { return v.TextoRegional(2); }

// The column captions of the titles list.
const QHash<QString, QString>& RotulosTitulos() {
  static const QHash<QString, QString> r{
      {QStringLiteral("NOMEPARC"), QStringLiteral("Parceiro")},
      {QStringLiteral("CODPARC"), QStringLiteral("Cód. Parceiro")},
      {QStringLiteral("CODEMP"), QStringLiteral("Empresa")},
      {QStringLiteral("NUMNOTA"), QStringLiteral("Número da Nota")},
      {QStringLiteral("DESDOBRAMENTO"), QStringLiteral("Desdobramento")},
      {QStringLiteral("DTNEG"), QStringLiteral("Dt.Negociação")},
      {QStringLiteral("VLRDESDOB"), QStringLiteral("Valor")},
      {QStringLiteral("DTVENC"), QStringLiteral("Dt.Vencimento")},
      {QStringLiteral("DTVENCINIC"), QStringLiteral("1º Vencimento")},
      {QStringLiteral("HISTORICO"), QStringLiteral("Histórico")},
      {QStringLiteral("CODNAT"), QStringLiteral("Natureza")},
      {QStringLiteral("DESCRNAT"), QStringLiteral("Descr. Natureza")},
      {QStringLiteral("CODTIPTIT"), QStringLiteral("Tipo de Título")},
      {QStringLiteral("DESCRTIPTIT"), QStringLiteral("Título")},
      {QStringLiteral("CODCENCUS"), QStringLiteral("Centro de Resultado")},
      {QStringLiteral("DESCRCENCUS"), QStringLiteral("Descr. Centro de Resultado")},
      {QStringLiteral("VLRBAIXA"), QStringLiteral("Valor Baixa")},
      {QStringLiteral("VLRJURO"), QStringLiteral("Juros")},
      {QStringLiteral("VLRMULTA"), QStringLiteral("Multa")},
      {QStringLiteral("VLRDESC"), QStringLiteral("Desconto")},
      {QStringLiteral("PROVISAO"), QStringLiteral("Provisão")},
      {QStringLiteral("DHBAIXA"), QStringLiteral("Baixa")},
      {QStringLiteral("RECDESP"), QStringLiteral("Receita/Despesa")},
      {QStringLiteral("LIMCRED"), QStringLiteral("Limite de Crédito")},
      {QStringLiteral("NUFIN"), QStringLiteral("Nro. Único")},
      {QStringLiteral("CODPROJ"), QStringLiteral("Projeto")},
      {QStringLiteral("IDENTIFICACAO"), QStringLiteral("Descr. Projeto")},
      {QStringLiteral("NUMCONTRATO"), QStringLiteral("Contrato")},
      {QStringLiteral("ORDEMCARGA"), QStringLiteral("Ordem de Carga")},
      {QStringLiteral("NURENEG"), QStringLiteral("Nro. Renegociação")},
      {QStringLiteral("NUNOTA"), QStringLiteral("Nro. Único da Nota")},
      {QStringLiteral("CODUSUBAIXA"), QStringLiteral("Cód. Usuário Baixa")},
      {QStringLiteral("NOSSONUM"), QStringLiteral("Nosso Número")},
      {QStringLiteral("NUMDUPL"), QStringLiteral("Nro. Duplicata")},
      {QStringLiteral("DESCALINEACHEQDEV"), QStringLiteral("Alínea da Devolução")},
      {QStringLiteral("CODMOEDA"), QStringLiteral("Moeda")},
      {QStringLiteral("VLRMOEDA"), QStringLiteral("Valor em Moeda")},
      {QStringLiteral("VLRMOEDABAIXA"), QStringLiteral("Valor Baixa em Moeda")},
      {QStringLiteral("VLRVARCAMBIAL"), QStringLiteral("Variação Cambial")},
      {QStringLiteral("VLRJUROEMBUT"), QStringLiteral("Juros Embutidos")},
      {QStringLiteral("VLRMULTAEMBUT"), QStringLiteral("Multa Embutida")},
      {QStringLiteral("NUCOMPENS"), QStringLiteral("Nro. Compensação")},
      {QStringLiteral("VLRMULTANEGOC"), QStringLiteral("Multa Negociada")},
      {QStringLiteral("VLRJURONEGOC"), QStringLiteral("Juros Negociados")},
      {QStringLiteral("VLRMULTALIB"), QStringLiteral("Multa Liberada")},
      {QStringLiteral("VLRJUROLIB"), QStringLiteral("Juros Liberados")},
      {QStringLiteral("DHBAIXA2"), QStringLiteral("Data Baixa")},
      {QStringLiteral("DTNEG2"), QStringLiteral("Dt.Negociação")},
      {QStringLiteral("DTVENC2"), QStringLiteral("Dt.Vencimento")},
      {QStringLiteral("CODCONTATO"), QStringLiteral("Contato")},
      {QStringLiteral("NOMECONTATO"), QStringLiteral("Nome do Contato")},
      {QStringLiteral("APELIDOCONTATO"), QStringLiteral("Apelido do Contato")},
      {QStringLiteral("TIPMULTA"), QStringLiteral("Tipo Multa")},
      {QStringLiteral("TIPJURO"), QStringLiteral("Tipo Juros")},
      {QStringLiteral("DESPCART"), QStringLiteral("Desp.Cartório")},
      {QStringLiteral("VLRVENDOR"), QStringLiteral("Vendor")},
      {QStringLiteral("IRFRETIDO"), QStringLiteral("IRRF Retido")},
      {QStringLiteral("VLRIRF"), QStringLiteral("IRRF")},
      {QStringLiteral("ISSRETIDO"), QStringLiteral("ISS Retido")},
      {QStringLiteral("VLRISS"), QStringLiteral("ISS")},
      {QStringLiteral("INSSRETIDO"), QStringLiteral("INSS Retido")},
      {QStringLiteral("VLRINSS"), QStringLiteral("INSS")},
      {QStringLiteral("CARTAODESC"), QStringLiteral("Desconto Cartão")},
      {QStringLiteral("CODBCO"), QStringLiteral("Banco")},
      {QStringLiteral("PRAZO"), QStringLiteral("Prazo")},
      {QStringLiteral("ATRASO"), QStringLiteral("Atraso")},
      {QStringLiteral("PRAZOINIC"), QStringLiteral("Prazo 1º Vencto")},
      {QStringLiteral("ATRASOINIC"), QStringLiteral("Atraso 1º Vencto")},
      {QStringLiteral("JUROMULTA"), QStringLiteral("Juros + Multa")},
      {QStringLiteral("PERCDESC"), QStringLiteral("%Desconto")},
      {QStringLiteral("VLRLIQUIDO"), QStringLiteral("Valor Líquido")},
      {QStringLiteral("NOMEUSUBAIXA"), QStringLiteral("Usuário Baixa")},
  };
  return r;
}

bool CampoMonetario(const QString& n) {
  return n.startsWith(QLatin1String("VLR")) || n == QLatin1String("LIMCRED") || n == QLatin1String("JUROMULTA") ||
         n == QLatin1String("DESPCART") || n == QLatin1String("CARTAODESC");
}

}  // namespace frmFCFinanceiro

using frmFCFinanceiro::Decimal;

TfrmFCFinanceiro::TfrmFCFinanceiro(QWidget* dono) : TFolhaFicha(dono) {
  setObjectName(QStringLiteral("frmFCFinanceiro"));
  setWindowTitle(QStringLiteral("Financeiro"));
  TDmTSI* dm = frmFCFinanceiro::DmFinanceiro();
  queFinan = new TTovQuery(this, dm ? &dm->dba : nullptr);
  queFinan->setObjectName(QStringLiteral("queFinan"));
  queTotais = new db::MemoryTable(this);
  queTotais->setObjectName(QStringLiteral("queTotais"));
  CriaCampos();
  MontaTela();

  // The finance settings and the user's partner.
  dmTGF().CarregaParametrosFinanceiro();
  const auto& pf = dmTGF().ParametrosFinanceiro;
  Estimativa.JuroSimples = pf.JuroSimples;
  Estimativa.PercMulta = pf.PercMulta;
  Estimativa.TaxaDiaAtraso = pf.TaxaDiaAtraso;
  if (dm) {
    UsaTaxasTipoTitulo = dm->ParamLogico(QStringLiteral("RENEGTIPTIT")) == QLatin1String("S");
    Estimativa.UsaTaxasTipoTitulo = UsaTaxasTipoTitulo;
    CodParcUsuario = dm->dba
                         .SelectValue(QStringLiteral("SELECT CODPARC FROM TSIUSU WHERE CODUSU = :CODUSU"),
                                      {{QStringLiteral("CODUSU"), conv::Int(dm->CodUsuLogado)}})
                         .toLongLong();
    TemProjetos = dm->dba.SelectValue(QStringLiteral("SELECT COUNT(1) FROM TCSPRJ WHERE CODPROJ > 0")).toLongLong() > 0;
  }
  if (!TemProjetos) Detalhes.value(QStringLiteral("IDENTIFICACAO"))->parentWidget()->hide();
  // The user-defined extra columns of the titles, offered to the filter
  // editor as well.
  QStringList opcoesExtras;
  if (dm) ExtrasFin_ = colunasFicha::ColunasAdicionais(QStringLiteral("TGFFIN"), QStringLiteral("FIN"), *queFinan, &opcoesExtras,
                                                        &ExtrasFinOrdem_);
  CriaFiltros();
  if (Filtros)
    for (const QString& o : opcoesExtras) Filtros->AdicionaOpcao(o);
  // Receivables and payables the user's access letters hide.
  if (dm && !dm->AcessoReceitas) {
    const QSignalBlocker b(chkReceitas);
    chkReceitas->setChecked(false);
    chkReceitas->setEnabled(false);
  }
  if (dm && !dm->AcessoDespesas) {
    const QSignalBlocker b(chkDespesas);
    chkDespesas->setChecked(false);
    chkDespesas->setEnabled(false);
  }
  // Under the contracts form the settings have a key of their own.
  for (QObject* o = dono; o; o = o->parent())
    if (o->inherits("TfrmContratos") || o->objectName() == QLatin1String("frmContratos")) {
      ChaveConfiguracao = QStringLiteral("ESTCFCFC");
      break;
    }
  CarregaPreferencias();
  Preferencias = std::make_unique<TAgendaFinPref>(QLatin1String(TAgendaFinPref::kChaveFicha));
  HabilitaCalculoJuros();
}

TfrmFCFinanceiro::~TfrmFCFinanceiro() {
  try {
    SalvaPreferencias();
  } catch (...) {
  }
}

void TfrmFCFinanceiro::closeEvent(QCloseEvent* e) {
  SalvaPreferencias();
  TFolhaFicha::closeEvent(e);
}

void TfrmFCFinanceiro::CriaCampos() {
  using db::FieldType;
  for (const char* n : {"PRAZO", "ATRASO", "PRAZOINIC", "ATRASOINIC"}) queFinan->AddCalcField(QLatin1String(n), FieldType::Integer);
  for (const char* n : {"JUROMULTA", "PERCDESC", "VLRLIQUIDO"}) queFinan->AddCalcField(QLatin1String(n), FieldType::Float);
  queFinan->AddCalcField(QStringLiteral("NOMEUSUBAIXA"), FieldType::String, 40);
  queFinan->OnFieldsDefined = [this](db::DataSet& ds) {
    for (int i = 0; i < ds.FieldCount(); ++i) {
      db::Field& f = ds.Fields(i);
      f.ReadOnly = true;
      if (TdmCamposAdicionais::Definicao(f)) continue;  // an extra column keeps its dictionary label
      f.DisplayLabel = frmFCFinanceiro::RotulosTitulos().value(f.FieldName(), f.FieldName());
      if (frmFCFinanceiro::CampoMonetario(f.FieldName()) || f.FieldName() == QLatin1String("PERCDESC"))
        f.DisplayFormat = QStringLiteral("#,##0.00");
    }
    const bool matriz = Modo == fichaFin::TOpcoes::Modo::Matriz;
    for (const char* n : {"NOMEPARC", "CODPARC"})
      if (db::Field* f = ds.FindField(QLatin1String(n))) f->Visible = matriz;
    for (const char* n : {"DHBAIXA2", "DTNEG2", "DTVENC2", "VLRIMPOSTOSFIN"})
      if (db::Field* f = ds.FindField(QLatin1String(n))) f->Visible = false;
    if (db::Field* f = ds.FindField(QStringLiteral("DESCALINEACHEQDEV"))) f->Visible = popMostrarAlinea && popMostrarAlinea->isChecked();
    if (db::Field* f = ds.FindField(QStringLiteral("RECDESP")))
      f->OnGetText = [](const db::Field& c, QString& texto, bool) {
        const qint64 v = c.AsInteger();
        texto = v == 1 ? QStringLiteral("Receita") : v == -1 ? QStringLiteral("Despesa") : QStringLiteral("0");
      };
    if (db::Field* f = ds.FindField(QStringLiteral("PROVISAO")))
      f->OnGetText = [](const db::Field& c, QString& texto, bool) {
        texto = c.AsString().trimmed() == QLatin1String("S") ? QStringLiteral("Sim") : QStringLiteral("Não");
      };
    colunasFicha::AplicaLarguras(ds, Layout_, {QStringLiteral("campo")});
    // Cost centres, natures and projects in their hierarchical form.
    if (TDmTSI* d = frmFCFinanceiro::DmFinanceiro()) {
      const std::pair<const char*, const TDmTSI::TMascaraHierarquia*> hier[] = {
          {"CODCENCUS", &d->HierCenCus}, {"CODNAT", &d->HierNatureza}, {"CODPROJ", &d->HierProjeto}};
      for (const auto& [nome, h] : hier)
        if (db::Field* f = ds.FindField(QLatin1String(nome)))
          f->OnGetText = [h = h](const db::Field& c, QString& texto, bool) {
            texto = c.IsNull() ? QString()
                    : h->Mascara.isEmpty() ? QString::number(c.AsInteger())
                                           : FormataCodigoHierarquico(c.AsInteger(), h->Largura, h->Mascara);
          };
    }
  };
  queFinan->OnCalcFields = [this](db::DataSet& ds) { queFinanCalcFields(ds); };
  queFinan->AfterOpen = [this](db::DataSet&) { queFinanAfterOpen(); };
  queFinan->BeforeClose = [this](db::DataSet&) {
    Layout_.clear();
    colunasFicha::GravaLayout(*queFinan, Layout_, QStringLiteral("campo"));
  };
  queFinan->AfterScroll = [this](db::DataSet&) { AtualizaDetalhes(); };

  using db::FieldDef;
  queTotais->FieldDefs = {FieldDef{QStringLiteral("DTVENC"), FieldType::Date},
                          FieldDef{QStringLiteral("TOTALDIA"), FieldType::Float},
                          FieldDef{QStringLiteral("TOTALPENDENTE"), FieldType::Float},
                          FieldDef{QStringLiteral("TOTALPAGO"), FieldType::Float},
                          FieldDef{QStringLiteral("TOTALPAGOANT"), FieldType::Float},
                          FieldDef{QStringLiteral("TOTALPAGOATRASO"), FieldType::Float}};
  queTotais->OnFieldsDefined = [](db::DataSet& ds) {
    const char* rotulos[] = {"Dt. Vencimento", "Total  do Dia", "Total Pendente", "Baixado", "Baixado Antecipado",
                             "Baixado com Atraso"};
    for (int i = 0; i < ds.FieldCount() && i < 6; ++i) {
      ds.Fields(i).DisplayLabel = QString::fromUtf8(rotulos[i]);
      if (i > 0) ds.Fields(i).DisplayFormat = QStringLiteral("#,##0.00");
    }
  };
}

void TfrmFCFinanceiro::MontaTela() {
  auto* raiz = new QVBoxLayout;
  raiz->setContentsMargins(2, 2, 2, 2);
  // Filter bar.
  auto* barra = new QHBoxLayout;
  auto caixa = [this, barra](const char* nome, const char* texto) {
    auto* c = new QCheckBox(QString::fromUtf8(texto), this);
    c->setObjectName(QLatin1String(nome));
    c->setChecked(true);
    return c;
  };
  chkReceitas = caixa("chkReceitas", "Receitas");
  chkDespesas = caixa("chkDespesas", "Despesas");
  chkReal = caixa("chkReal", "Real");
  chkProvisao = caixa("chkProvisao", "Provisão");
  chkPendentes = caixa("chkPendentes", "Pendentes");
  chkBaixados = caixa("chkBaixados", "Baixados");
  for (const auto& par : {std::pair{chkReceitas, chkDespesas}, {chkReal, chkProvisao}, {chkPendentes, chkBaixados}}) {
    auto* col = new QVBoxLayout;
    col->addWidget(par.first);
    col->addWidget(par.second);
    barra->addLayout(col);
  }
  gbVencimento = new TGBIntervaloDatas(this);
  gbVencimento->setObjectName(QStringLiteral("gbVencimento"));
  gbVencimento->setTitle(QStringLiteral(" Vencimento: "));
  barra->addWidget(gbVencimento);
  auto botao = [this, barra](const char* nome, const char* texto) {
    auto* b = new QPushButton(QString::fromUtf8(texto), this);
    b->setObjectName(QLatin1String(nome));
    barra->addWidget(b);
    return b;
  };
  btnFiltros = botao("btnFiltros", "&Filtros");
  btnFiltros->setCheckable(true);
  btnAplicar = botao("btnAplicar", "A&plicar");
  btnTotais = botao("btnTotais", "Visuali&zar Totais");
  btnPreferencias = botao("btnPreferencias", "Preferência&s...");
  barra->addStretch(1);
  raiz->addLayout(barra);

  // Titles grid with its footer, or the totals panel.
  griFinan = new TTovGrade(this);
  griFinan->setObjectName(QStringLiteral("griFinan"));
  griFinan->SetDataSet(queFinan);
  griFinan->setEditTriggers(QAbstractItemView::NoEditTriggers);
  griFinan->setContextMenuPolicy(Qt::CustomContextMenu);
  griFinan->Modelo()->CellStyle = [this](const db::Field&, int linha, int papel) -> QVariant {
    if (papel != Qt::BackgroundRole && papel != Qt::ForegroundRole) return {};
    const fichaFin::TCoresLinha c = CoresDaLinha(linha);
    return QVariant::fromValue(ui::CorQt(papel == Qt::BackgroundRole ? c.Fundo : c.Fonte));
  };
  raiz->addWidget(griFinan, 1);
  griRodape = new QTableWidget(1, 11, this);
  griRodape->setObjectName(QStringLiteral("griRodape"));
  griRodape->setEditTriggers(QAbstractItemView::NoEditTriggers);
  griRodape->verticalHeader()->hide();
  QStringList titulos;
  for (const char* n : fichaFin::kColunasRodape)
    titulos << frmFCFinanceiro::RotulosTitulos().value(QLatin1String(n), QLatin1String(n));
  griRodape->setHorizontalHeaderLabels(titulos);
  // Titles, the row of sums and the scroll bar, whole: the bar never covers
  // the sums.
  griRodape->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  griRodape->setFixedHeight(griRodape->horizontalHeader()->sizeHint().height() +
                            griRodape->verticalHeader()->defaultSectionSize() +
                            griRodape->horizontalScrollBar()->sizeHint().height() + 2 * griRodape->frameWidth());
  raiz->addWidget(griRodape);
  pnTotais = new QWidget(this);
  pnTotais->setObjectName(QStringLiteral("pnTotais"));
  auto* lt = new QVBoxLayout(pnTotais);
  lt->setContentsMargins(0, 0, 0, 0);
  griTotais = new TTovGrade(pnTotais);
  griTotais->setObjectName(QStringLiteral("griTotais"));
  griTotais->SetDataSet(queTotais);
  griTotais->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lt->addWidget(griTotais);
  pnTotais->hide();
  raiz->addWidget(pnTotais, 1);

  // Title details.
  auto* grpDet = new QGroupBox(this);
  grpDet->setObjectName(QStringLiteral("grpDetalhes"));
  auto* gd = new QGridLayout(grpDet);
  const char* detalhes[][2] = {{"Número da Nota:", "NUMNOTA"}, {"Desdobramento:", "DESDOBRAMENTO"},
                               {"Prazo:", "PRAZO"},            {"Data da Negociação:", "DTNEG"},
                               {"Atraso:", "ATRASO"},          {"Vencimento:", "DTVENC"},
                               {"Título:", "DESCRTIPTIT"},      {"Baixa:", "DHBAIXA"},
                               {"Natureza:", "DESCRNAT"},       {"Juro + Multa:", "JUROMULTA"},
                               {"Centro de Resultado:", "DESCRCENCUS"}, {"Valor:", "VLRDESDOB"},
                               {"Projeto:", "IDENTIFICACAO"},   {"Valor Baixa:", "VLRBAIXA"},
                               {"Histórico:", "HISTORICO"},     {"%Desconto:", "PERCDESC"}};
  int i = 0;
  for (const auto& d : detalhes) {
    auto* w = new QWidget(grpDet);
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(new QLabel(QString::fromUtf8(d[0]), w));
    auto* v = new QLabel(w);
    v->setObjectName(QStringLiteral("dbt") + QLatin1String(d[1]));
    h->addWidget(v, 1);
    Detalhes.insert(QLatin1String(d[1]), v);
    gd->addWidget(w, i / 2, i % 2);
    ++i;
  }
  // Summaries.
  auto* grpRes = new QGroupBox(this);
  grpRes->setObjectName(QStringLiteral("grpResumos"));
  auto* gr = new QGridLayout(grpRes);
  auto rotulo = [this, grpRes, gr](const char* nome, const char* texto, int l, int c, const char* cor) {
    gr->addWidget(new QLabel(QString::fromUtf8(texto), grpRes), l, c);
    auto* v = new QLabel(QStringLiteral("0"), grpRes);
    v->setObjectName(QLatin1String(nome));
    if (*cor) v->setStyleSheet(QStringLiteral("color: %1").arg(QLatin1String(cor)));
    gr->addWidget(v, l, c + 1);
    return v;
  };
  // The count beside a sum.
  auto contagem = [&](const char* nome, int l, int c) {
    auto* v = new QLabel(QStringLiteral("0"), grpRes);
    v->setObjectName(QLatin1String(nome));
    gr->addWidget(v, l, c);
    return v;
  };
  lblPrazoMedioRec = rotulo("lblPrazoMedioRec", "Prazo Médio:", 0, 0, "blue");
  lblAtrasoMedioRec = rotulo("lblAtrasoMedioRec", "Atraso Médio:", 1, 0, "blue");
  lblAReceber = rotulo("lblAReceber", "A Receber:", 2, 0, "blue");
  lblQtdAReceber = contagem("lblQtdAReceber", 2, 2);
  lblRecebido = rotulo("lblRecebido", "Recebido:", 3, 0, "blue");
  lblQtdRecebido = contagem("lblQtdRecebido", 3, 2);
  lblPrazoMedioPag = rotulo("lblPrazoMedioPag", "Prazo Médio:", 0, 3, "red");
  lblAtrasoMedioPag = rotulo("lblAtrasoMedioPag", "Atraso Médio:", 1, 3, "red");
  lblAPagar = rotulo("lblAPagar", "A Pagar:", 2, 3, "red");
  lblQtdAPagar = contagem("lblQtdAPagar", 2, 5);
  lblPago = rotulo("lblPago", "Pago:", 3, 3, "red");
  lblQtdPago = contagem("lblQtdPago", 3, 5);
  lblLimCred = rotulo("lblLimCred", "Limite de Crédito:", 0, 6, "");
  lblTotVendas = rotulo("lblTotVendas", "Tot.Vendas (sem filtro):", 1, 6, "");
  lblTotVendasTit = qobject_cast<QLabel*>(gr->itemAtPosition(1, 6)->widget());
  lblPendente = rotulo("lblPendente", "Pendente:", 2, 6, "");
  lblQtdPendente = contagem("lblQtdPendente", 2, 8);
  lblBaixado = rotulo("lblBaixado", "Baixado:", 3, 6, "");
  lblQtdBaixado = contagem("lblQtdBaixado", 3, 8);
  auto* baixo = new QHBoxLayout;
  baixo->addWidget(grpDet, 1);
  baixo->addWidget(grpRes, 1);
  raiz->addLayout(baixo);
  if (layout()) {
    if (auto* b = qobject_cast<QBoxLayout*>(layout())) b->addLayout(raiz, 1);
  } else {
    setLayout(raiz);
  }

  // Pop-up menu.
  popFinanc = new QMenu(this);
  popFinanc->setObjectName(QStringLiteral("popFinanc"));
  popJurosIndividual = basesForm::ItemMenu(popFinanc, "popJurosIndividual", "Cálculo de Juros e Multas Individual...");
  popJurosColetivo = basesForm::ItemMenu(popFinanc, "popJurosColetivo", "Cálculo de Juros e Multas Coletivo...");
  popMostrarRateio = basesForm::ItemMenu(popFinanc, "popMostrarRateio", "Mostrar Rateio...");
  popMostrarReneg = basesForm::ItemMenu(popFinanc, "popMostrarReneg", "Mostrar Renegociação deste Título...");
  popMostrarAlinea = basesForm::ItemMenu(popFinanc, "popMostrarAlinea", "Mostrar Alínea da Devolução de Cheque", true);
  popBaixaFutura =
      basesForm::ItemMenu(popFinanc, "popBaixaFutura", "Considerar baixa futura como títulos a pagar/a receber", true);
  popMostrarRenegociados = basesForm::ItemMenu(popFinanc, "popMostrarRenegociados", "Mostrar Renegociados", true);
  popPreferencias = basesForm::ItemMenu(popFinanc, "popPreferencias", "Preferências...");

  auto liga = [this](QAction* a, void (TfrmFCFinanceiro::*f)()) {
    connect(a, &QAction::triggered, this, [this, f] { Protegido([this, f] { (this->*f)(); }); });
  };
  liga(popJurosIndividual, &TfrmFCFinanceiro::popJurosIndividualClick);
  liga(popJurosColetivo, &TfrmFCFinanceiro::popJurosColetivoClick);
  liga(popMostrarRateio, &TfrmFCFinanceiro::popMostrarRateioClick);
  liga(popMostrarReneg, &TfrmFCFinanceiro::popMostrarRenegClick);
  liga(popPreferencias, &TfrmFCFinanceiro::popPreferenciasClick);
  liga(popMostrarAlinea, &TfrmFCFinanceiro::btnAplicarClick);
  liga(popBaixaFutura, &TfrmFCFinanceiro::btnAplicarClick);
  connect(griFinan, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    Protegido([this] { popFinancPopup(); });
    popFinanc->exec(griFinan->viewport()->mapToGlobal(p));
  });
  connect(btnAplicar, &QPushButton::clicked, this, [this] { Protegido([this] { btnAplicarClick(); }); });
  connect(btnFiltros, &QPushButton::clicked, this, [this] { Protegido([this] { btnFiltrosClick(); }); });
  connect(btnTotais, &QPushButton::clicked, this, [this] { Protegido([this] { btnTotaisClick(); }); });
  connect(btnPreferencias, &QPushButton::clicked, this, [this] { Protegido([this] { btnPreferenciasClick(); }); });
  connect(griFinan, &QAbstractItemView::doubleClicked, this, [this] { Protegido([this] { griFinanDblClick(); }); });
  connect(griFinan->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int secao) {
    Protegido([this, secao] {
      if (db::Field* f = griFinan->CampoDaColuna(secao)) griFinanTitleButtonClick(f->FieldName());
    });
  });
  new TCorTituloOrdem(griFinan->horizontalHeader(), [this](int secao) {
    const db::Field* f = griFinan->CampoDaColuna(secao);
    return f ? griFinanCorTitulo(*f) : -1;
  });
  new TCorTituloOrdem(griTotais->horizontalHeader(), [this](int secao) {
    const db::Field* f = griTotais->CampoDaColuna(secao);
    return f ? griTotaisCorTitulo(*f) : -1;
  });
  connect(griTotais->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int secao) {
    Protegido([this, secao] {
      if (db::Field* f = griTotais->CampoDaColuna(secao)) griTotaisTitleButtonClick(f->FieldName());
    });
  });
  for (const auto& par : {std::pair{chkReal, chkProvisao}, {chkProvisao, chkReal}, {chkPendentes, chkBaixados},
                          {chkBaixados, chkPendentes}})
    connect(par.first, &QCheckBox::clicked, this, [this, par] { chkParClick(par.first, par.second); });
  for (QCheckBox* c : {chkReceitas, chkDespesas})
    connect(c, &QCheckBox::clicked, this, [this, c] { chkTipoClick(c); });
}

void TfrmFCFinanceiro::CriaFiltros() {
  TDmTSI* dm = frmFCFinanceiro::DmFinanceiro();
  if (!dm) return;
  // The fields the filter editor offers: the list's columns, read from an
  // empty run of the list.
  fichaFin::TOpcoes vazio = Opcoes();
  vazio.modo = fichaFin::TOpcoes::Modo::Contrato;
  vazio.Codigo = -1;
  vazio.Filtros.clear();
  vazio.ParamsFiltros.clear();
  frmFCFinanceiro::Vincula(*queFinan, fichaFin::SqlTitulos(vazio));
  queFinan->Open();
  for (const char* n : {"DHBAIXA2", "DTNEG2", "DTVENC2"}) queFinan->FieldByName(QLatin1String(n)).Visible = true;
  Filtros = new TforFiltros(this);
  Filtros->setObjectName(QStringLiteral("forFiltros"));
  Filtros->Query1 = queFinan;
  Filtros->InicializaFiltro(QStringLiteral("FiMoFC") + QStringLiteral("%1").arg(dm->CodUsuLogado, 4, 10, QLatin1Char('0')),
                            QStringLiteral("Filtros p/ Financeiro"), btnAplicar, btnFiltros);
  for (const char* n : {"DHBAIXA2", "DTNEG2", "DTVENC2"}) queFinan->FieldByName(QLatin1String(n)).Visible = false;
  queFinan->Close();
}

fichaFin::TOpcoes TfrmFCFinanceiro::Opcoes() const {
  fichaFin::TOpcoes o;
  o.modo = Modo;
  o.Codigo = CodigoCondicao;
  o.Receitas = chkReceitas->isChecked();
  o.Despesas = chkDespesas->isChecked();
  o.MostReneg = popMostrarRenegociados->isChecked();
  o.Real = chkReal->isChecked();
  o.Provisao = chkProvisao->isChecked();
  o.Pendentes = chkPendentes->isChecked();
  o.Baixados = chkBaixados->isChecked();
  o.BaixaFutura = popBaixaFutura->isChecked();
  o.MostrarAlinea = popMostrarAlinea->isChecked();
  if (gbVencimento->Inicio() != 0) o.DtInicio = os::ToQDateTime(gbVencimento->Inicio()).date();
  if (gbVencimento->Fim() != 0) o.DtFim = os::ToQDateTime(gbVencimento->Fim()).date();
  o.FimDoDia = FimDoDia;
  o.CodParcUsu = CodParcUsuario;
  o.TemProjetos = TemProjetos;
  o.Filtros = CondicoesFiltro_;
  o.ParamsFiltros = ParamsFiltro_;
  o.Ordem = Ordem;
  o.Ascendente = OrdemAscendente;
  o.Extras = ExtrasFin_;
  return o;
}

// ---- the sheet contract ----------------------------------------------------------------------

void TfrmFCFinanceiro::CarregaFinanceiro(bool porMatriz, qint64 matriz, qint64 parceiro) {
  Carrega(porMatriz, matriz, parceiro);
}

void TfrmFCFinanceiro::CarregaDados(bool porMatriz, qint64 matriz, qint64 parceiro) {
  MatrizAtual = porMatriz;
  CodMatrizAtual = matriz == 0 ? parceiro : matriz;
  CodParcAtual = parceiro;
  if (porMatriz) {
    Modo = fichaFin::TOpcoes::Modo::Matriz;
    CodigoCondicao = CodMatrizAtual;
    DescrParceiro = QStringLiteral(" Matriz: ") + dmTGF().NomeParceiro(CodMatrizAtual);
  } else {
    Modo = fichaFin::TOpcoes::Modo::Parceiro;
    CodigoCondicao = parceiro;
    DescrParceiro = QStringLiteral(" Parceiro: ") + dmTGF().NomeParceiro(parceiro);
  }
  MostraVendas = true;
  lblTotVendas->show();
  lblTotVendasTit->show();
  btnAplicarClick();
}

void TfrmFCFinanceiro::FiltraContrato(qint64 numContrato) {
  if (numContrato != NumContrato) {
    MostraVendas = false;
    lblTotVendas->hide();
    lblTotVendasTit->hide();
    NumContrato = numContrato;
    Modo = fichaFin::TOpcoes::Modo::Contrato;
    CodigoCondicao = numContrato;
    DescrParceiro = QStringLiteral(" Contrato: %1").arg(numContrato);
    btnAplicarClick();
  } else if (CodigoCondicao == 0) {
    Modo = fichaFin::TOpcoes::Modo::Contrato;
    CodigoCondicao = numContrato;
  }
}

db::DataSet* TfrmFCFinanceiro::FonteDados() { return VisaoTotais ? static_cast<db::DataSet*>(queTotais) : queFinan; }

QString TfrmFCFinanceiro::TituloListagem() const { return QStringLiteral("Financ.") + DescrParceiro; }

// ---- apply ------------------------------------------------------------------------------------

void TfrmFCFinanceiro::btnAplicarClick() {
  if (CodigoCondicao == 0) throw Exception(QStringLiteral("Parceiro inválido."));
  if (Filtros && Filtros->PegaFiltros().toUpper().contains(QLatin1String(":PAGAMEN"))) {
    ui::ShowMessage(QStringLiteral("O campo Pagamento mudou o nome para Baixa e precisa ser corrigido no seu filtro."));
    return;
  }
  ui::Ampulheta ampulheta;
  queFinan->Close();
  if (Filtros) {
    if (!Filtros->MontaCondicoes()) return;
    CondicoesFiltro_ = Filtros->Condicoes();
    ParamsFiltro_ = Filtros->ParametrosCondicoes();
  }
  TDmTSI* dm = frmFCFinanceiro::DmFinanceiro();
  DataHoje = dm ? os::ToQDateTime(dm->DataServidor()).date() : QDate::currentDate();
  FimDoDia = QDateTime(DataHoje, QTime(23, 59, 59, 999));
  ResumoReceber = ResumoPagar = {};
  ValorRecebido = ValorPago = {};
  QtdRecebidos = QtdPagos = QtdAReceber = QtdAPagar = 0;
  taxas_.clear();
  semTaxas_.clear();
  fatores_.clear();
  usuarios_.clear();
  const fichaFin::TOpcoes o = Opcoes();
  try {
    frmFCFinanceiro::Vincula(*queFinan, fichaFin::SqlTitulos(o));
    queFinan->Open();
  } catch (const db::EDatabaseError& e) {
    queFinan->Close();
    ui::ShowMessage(QString::fromUtf8(e.what()));
  }
  if (queFinan->Active() && !queFinan->IsEmpty()) CalculaTotais();
  if (MostraVendas && dm && Modo != fichaFin::TOpcoes::Modo::Contrato) {
    db::Query q(nullptr, &dm->dba);
    frmFCFinanceiro::Vincula(q, fichaFin::SqlVendas(MatrizAtual, MatrizAtual ? CodMatrizAtual : CodParcAtual));
    q.Open();
    TotalVendas = fichaFin::ValorCampo(q.FieldByName(QStringLiteral("TOTALVENDAS")));
  }
  if (queFinan->Active() && dm) {
    auto baixado = [&](int recDesp, Decimal& valor, qint64& qtd, qint64& pendentes) {
      db::Query q(nullptr, &dm->dba);
      frmFCFinanceiro::Vincula(q, fichaFin::SqlValorBaixado(o, recDesp));
      q.Open();
      valor = fichaFin::ValorCampo(q.FieldByName(QStringLiteral("VALOR")));
      qtd = q.FieldByName(QStringLiteral("QUANTIDADE")).AsInteger();
      frmFCFinanceiro::Vincula(q, fichaFin::SqlContagem(o, recDesp));
      q.Open();
      pendentes = q.FieldByName(QStringLiteral("QUANTIDADE")).AsInteger();
    };
    if (o.Despesas) baixado(-1, ValorPago, QtdPagos, QtdAPagar);
    if (o.Receitas) baixado(1, ValorRecebido, QtdRecebidos, QtdAReceber);
  }
  if (VisaoTotais) AbreTotais();
  MostraResumo();
}

void TfrmFCFinanceiro::CalculaTotais() {
  ResumoReceber = ResumoPagar = {};
  TDmTSI* dm = frmFCFinanceiro::DmFinanceiro();
  if (!dm) return;
  const fichaFin::TOpcoes o = Opcoes();
  auto resumo = [&](int recDesp) {
    db::Query q(nullptr, &dm->dba);
    frmFCFinanceiro::Vincula(q, fichaFin::SqlResumo(o, recDesp));
    q.Open();
    QList<fichaFin::TLinhaResumo> linhas;
    for (q.First(); !q.Eof(); q.Next())
      linhas << fichaFin::TLinhaResumo{frmFCFinanceiro::Momento(q.FieldByName(QStringLiteral("DTNEG"))).date(),
                                       frmFCFinanceiro::Momento(q.FieldByName(QStringLiteral("DTVENC"))).date(),
                                       frmFCFinanceiro::Momento(q.FieldByName(QStringLiteral("DHBAIXA"))),
                                       fichaFin::ValorCampo(q.FieldByName(QStringLiteral("VLRBAIXA"))),
                                       fichaFin::ValorCampo(q.FieldByName(QStringLiteral("VALOR"))),
                                       fichaFin::ValorCampo(q.FieldByName(QStringLiteral("PENDENTE")))};
    return fichaFin::SomaResumo(linhas, DataHoje);
  };
  if (o.Receitas) ResumoReceber = resumo(1);
  if (o.Despesas) ResumoPagar = resumo(-1);
}

void TfrmFCFinanceiro::AbreTotais() {
  TDmTSI* dm = frmFCFinanceiro::DmFinanceiro();
  queTotais->Close();
  queTotais->Open();
  queTotais->EmptyTable();
  if (!dm) return;
  const fichaFin::TOpcoes o = Opcoes();
  db::Query q(nullptr, &dm->dba);
  frmFCFinanceiro::Vincula(q, fichaFin::SqlTotais(o));
  q.Open();
  QList<fichaFin::TLinhaTotais> linhas;
  for (q.First(); !q.Eof(); q.Next()) {
    fichaFin::TLinhaTotais l;
    l.DtVenc = frmFCFinanceiro::Momento(q.FieldByName(QStringLiteral("DTVENC"))).date();
    l.DhBaixa = frmFCFinanceiro::Momento(q.FieldByName(QStringLiteral("DHBAIXA")));
    l.RecDesp = static_cast<int>(q.FieldByName(QStringLiteral("RECDESP")).AsInteger());
    l.Provisao = q.FieldByName(QStringLiteral("PROVISAO")).AsString().trimmed() == QLatin1String("S");
    l.Tolerancia = q.FieldByName(QStringLiteral("TOLERANCIA")).AsInteger();
    l.Valor = fichaFin::ValorCampo(q.FieldByName(QStringLiteral("VALOR")));
    l.VlrBaixa = fichaFin::ValorCampo(q.FieldByName(QStringLiteral("VLRBAIXA")));
    l.ValorSemBaixa = fichaFin::ValorCampo(q.FieldByName(QStringLiteral("SEMBAIXA")));
    linhas << l;
  }
  queTotais->DisableControls();
  for (const fichaFin::TTotalDia& d : fichaFin::SomaTotais(linhas, o.BaixaFutura, FimDoDia)) {
    queTotais->Append();
    queTotais->FieldByName(QStringLiteral("DTVENC")).SetAsDateTime(os::FromQDate(d.DtVenc));
    queTotais->FieldByName(QStringLiteral("TOTALDIA")).SetAsFloat(d.TotalDia.Valor());
    queTotais->FieldByName(QStringLiteral("TOTALPENDENTE")).SetAsFloat(d.TotalPendente.Valor());
    queTotais->FieldByName(QStringLiteral("TOTALPAGO")).SetAsFloat(d.TotalPago.Valor());
    queTotais->FieldByName(QStringLiteral("TOTALPAGOANT")).SetAsFloat(d.TotalPagoAnt.Valor());
    queTotais->FieldByName(QStringLiteral("TOTALPAGOATRASO")).SetAsFloat(d.TotalPagoAtraso.Valor());
    queTotais->Post();
  }
  // Newest due date first until the user sorts by a title.
  if (TotaisOrdenados) queTotais->SortOnFields(OrdemTotais, true, !OrdemTotaisAscendente);
  queTotais->EnableControls();
  queTotais->First();
}

void TfrmFCFinanceiro::MostraResumo() {
  using frmFCFinanceiro::Moeda;
  auto dias = [](Decimal d) { return d.TextoRegional(1, false); };
  lblPrazoMedioRec->setText(dias(ResumoReceber.PrazoMedio));
  lblAtrasoMedioRec->setText(dias(ResumoReceber.AtrasoMedio));
  lblAReceber->setText(Moeda(ResumoReceber.Total));
  lblPrazoMedioPag->setText(dias(ResumoPagar.PrazoMedio));
  lblAtrasoMedioPag->setText(dias(ResumoPagar.AtrasoMedio));
  lblAPagar->setText(Moeda(ResumoPagar.Total));
  const Decimal pendente = ResumoReceber.Total - ResumoPagar.Total;
  lblPendente->setText(Moeda(pendente));
  lblPendente->setStyleSheet(pendente.Sinal() < 0 ? QStringLiteral("color: red") : QStringLiteral("color: blue"));
  lblRecebido->setText(Moeda(ValorRecebido));
  lblQtdRecebido->setText(QString::number(QtdRecebidos));
  lblPago->setText(Moeda(ValorPago));
  lblQtdPago->setText(QString::number(QtdPagos));
  lblQtdAReceber->setText(QString::number(QtdAReceber));
  lblQtdAPagar->setText(QString::number(QtdAPagar));
  lblQtdPendente->setText(QString::number(QtdAPagar + QtdAReceber));
  lblQtdBaixado->setText(QString::number(QtdPagos + QtdRecebidos));
  const Decimal baixado = ValorRecebido - ValorPago;
  lblBaixado->setText(Moeda(baixado));
  lblBaixado->setStyleSheet(baixado.Sinal() < 0 ? QStringLiteral("color: red") : QStringLiteral("color: blue"));
  lblTotVendas->setText(Moeda(TotalVendas));
}

// ---- per-title values -------------------------------------------------------------------------

fichaFin::TTaxasTipo* TfrmFCFinanceiro::TaxasTipo(qint64 codTipTit) {
  if (auto it = taxas_.find(codTipTit); it != taxas_.end()) return &*it;
  if (semTaxas_.contains(codTipTit)) return nullptr;
  TDmTSI* dm = frmFCFinanceiro::DmFinanceiro();
  const QList<QVariantMap> l =
      dm ? conv::Linhas(dm->dba,
                        QStringLiteral("SELECT PERCMULTA, PERCJUROS, CODMOEDA FROM TGFTIT WHERE CODTIPTIT = :CODTIPTIT"),
                        {{QStringLiteral("CODTIPTIT"), conv::Int(codTipTit)}})
         : QList<QVariantMap>();
  if (l.isEmpty()) {
    semTaxas_.insert(codTipTit, true);
    return nullptr;
  }
  fichaFin::TTaxasTipo t;
  t.PercMulta = conv::Quantia4(l.first().value(QStringLiteral("PERCMULTA")));
  t.PercJuros = conv::Quantia4(l.first().value(QStringLiteral("PERCJUROS")));
  t.CodMoeda = l.first().value(QStringLiteral("CODMOEDA")).toLongLong();
  return &*taxas_.insert(codTipTit, t);
}

Decimal TfrmFCFinanceiro::Fator(qint64 codMoeda, const QDate& vencimento) {
  const QString chave = QStringLiteral("%1/%2").arg(codMoeda).arg(vencimento.toString(Qt::ISODate));
  if (auto it = fatores_.find(chave); it != fatores_.end()) return *it;
  QList<fichaFin::TCotacao> cotacoes;
  if (TDmTSI* dm = frmFCFinanceiro::DmFinanceiro()) {
    const QList<QVariantMap> l = conv::Linhas(
        dm->dba,
        QStringLiteral("SELECT COT.DTMOV, COT.COTACAO FROM TSIMOE MOE INNER JOIN TSICOT COT ON COT.CODMOEDA = MOE.CODMOEDA "
                       "WHERE MOE.CODMOEDA = :CODMOEDA AND MOE.TIPMOEDA = 'I' AND COT.DTMOV <= :DATFIM "
                       "ORDER BY COT.DTMOV DESC"),
        {{QStringLiteral("CODMOEDA"), conv::Int(codMoeda)}, {QStringLiteral("DATFIM"), conv::DataHora(os::FromQDateTime(FimDoDia))}});
    for (const QVariantMap& c : l)
      cotacoes << fichaFin::TCotacao{frmFCFinanceiro::Momento(c.value(QStringLiteral("DTMOV"))).date(),
                                     conv::Quantia4(c.value(QStringLiteral("COTACAO")))};
  }
  const Decimal f = fichaFin::FatorCorrecaoMoeda(cotacoes, vencimento);
  fatores_.insert(chave, f);
  return f;
}

QString TfrmFCFinanceiro::NomeUsuario(qint64 codUsu) {
  if (auto it = usuarios_.find(codUsu); it != usuarios_.end()) return *it;
  QString nome;
  if (TDmTSI* dm = frmFCFinanceiro::DmFinanceiro())
    nome = dm->dba
               .SelectValue(QStringLiteral("SELECT NOMEUSU FROM TSIUSU WHERE CODUSU = :CODUSU"),
                            {{QStringLiteral("CODUSU"), conv::Int(codUsu)}})
               .toString();
  usuarios_.insert(codUsu, nome);
  return nome;
}

void TfrmFCFinanceiro::queFinanCalcFields(db::DataSet& ds) {
  using frmFCFinanceiro::Momento;
  auto campo = [&ds](const char* n) -> const db::Field& { return ds.FieldByName(QLatin1String(n)); };
  fichaFin::TTitulo t;
  t.RecDesp = static_cast<int>(campo("RECDESP").AsInteger());
  t.DtNeg = Momento(campo("DTNEG")).date();
  t.DtVenc = Momento(campo("DTVENC")).date();
  t.DtVencInic = Momento(campo("DTVENCINIC")).date();
  t.DhBaixa = Momento(campo("DHBAIXA"));
  t.VlrDesdob = fichaFin::ValorCampo(campo("VLRDESDOB"));
  t.VlrBaixa = fichaFin::ValorCampo(campo("VLRBAIXA"));
  t.VlrJuro = fichaFin::ValorCampo(campo("VLRJURO"));
  t.VlrMulta = fichaFin::ValorCampo(campo("VLRMULTA"));
  t.VlrMultaNegoc = fichaFin::ValorCampo(campo("VLRMULTANEGOC"));
  t.VlrJuroNegoc = fichaFin::ValorCampo(campo("VLRJURONEGOC"));
  t.VlrMultaLib = fichaFin::ValorCampo(campo("VLRMULTALIB"));
  t.VlrJuroLib = fichaFin::ValorCampo(campo("VLRJUROLIB"));
  t.VlrDesc = fichaFin::ValorCampo(campo("VLRDESC"));
  // The amount due, with the title's taxes read in the list's own statement.
  if (t.DhBaixa.isNull())
    t.ValorLiquido = dmTGF().ValorLiquidoSemImpostos(ds) + fichaFin::ValorCampo(campo("VLRIMPOSTOSFIN"));
  fichaFin::TTaxasTipo* taxas = nullptr;
  Decimal fator = Decimal::Inteiro(1);
  const bool estima = t.RecDesp == 1 && t.VlrBaixa.Zero() && t.DtVenc.isValid() && t.DtVenc < DataHoje;
  if (estima && Estimativa.UsaTaxasTipoTitulo) {
    taxas = TaxasTipo(campo("CODTIPTIT").AsInteger());
    if (taxas && taxas->CodMoeda != 0) fator = Fator(taxas->CodMoeda, t.DtVenc);
  }
  const fichaFin::TCalculo c = fichaFin::Calcula(t, DataHoje, Estimativa, taxas, fator);
  ds.FieldByName(QStringLiteral("PRAZO")).SetAsInteger(c.Prazo);
  ds.FieldByName(QStringLiteral("ATRASO")).SetAsInteger(c.Atraso);
  if (c.PrazoInic) ds.FieldByName(QStringLiteral("PRAZOINIC")).SetAsInteger(*c.PrazoInic);
  if (c.AtrasoInic) ds.FieldByName(QStringLiteral("ATRASOINIC")).SetAsInteger(*c.AtrasoInic);
  ds.FieldByName(QStringLiteral("JUROMULTA")).SetAsFloat(c.JuroMulta.Valor());
  ds.FieldByName(QStringLiteral("VLRLIQUIDO")).SetAsFloat(c.VlrLiquido.Valor());
  if (c.PercDesc) ds.FieldByName(QStringLiteral("PERCDESC")).SetAsFloat(c.PercDesc->Valor());
  if (!campo("CODUSUBAIXA").IsNull())
    ds.FieldByName(QStringLiteral("NOMEUSUBAIXA")).SetAsString(NomeUsuario(campo("CODUSUBAIXA").AsInteger()));
}

void TfrmFCFinanceiro::queFinanAfterOpen() {
  colunasFicha::AplicaLayout(*queFinan, Layout_, {QStringLiteral("campo")});
  griFinan->AplicaLayout();
  // One pass over the loaded rows, without moving the current title.
  Somas = {};
  const bool ambos = chkReceitas->isChecked() && chkDespesas->isChecked();
  int indices[11];
  for (int i = 0; i < 11; ++i) indices[i] = queFinan->FieldByName(QLatin1String(fichaFin::kColunasRodape[i])).Index();
  const int iRecDesp = queFinan->FieldByName(QStringLiteral("RECDESP")).Index();
  const int n = queFinan->ModelRowCount();
  for (int linha = 0; linha < n; ++linha) {
    Decimal v[11];
    for (int i = 0; i < 11; ++i) v[i] = conv::Quantia4(queFinan->ValueAt(linha, indices[i]));
    Somas.Adiciona(v, queFinan->ValueAt(linha, iRecDesp).toInt(), ambos);
  }
  MostraRodape();
  AtualizaDetalhes();
}

void TfrmFCFinanceiro::MostraRodape() {
  for (int i = 0; i < 11; ++i) {
    auto* item = new QTableWidgetItem(Somas.Soma[i].TextoRegional(2));
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    griRodape->setItem(0, i, item);
  }
}

fichaFin::TCoresLinha TfrmFCFinanceiro::CoresDaLinha(int linha) const {
  auto valor = [this, linha](const char* n) {
    const db::Field* f = queFinan->FindField(QLatin1String(n));
    return f ? queFinan->ValueAt(linha, f->Index()) : QVariant();
  };
  static const TAgendaFinPref padrao(QString{});
  return fichaFin::CoresLinha(Preferencias ? *Preferencias : padrao, valor("RECDESP").toInt(), valor("NURENEG").toLongLong(),
                              valor("PROVISAO").toString().trimmed() == QLatin1String("S"),
                              frmFCFinanceiro::Momento(valor("DHBAIXA")), frmFCFinanceiro::Momento(valor("DTVENC")).date(),
                              DataHoje);
}

void TfrmFCFinanceiro::AtualizaDetalhes() {
  const bool tem = queFinan->Active() && !queFinan->IsEmpty();
  for (auto it = Detalhes.begin(); it != Detalhes.end(); ++it) {
    const db::Field* f = tem ? queFinan->FindField(it.key()) : nullptr;
    it.value()->setText(f ? f->DisplayText() : QString());
  }
  const bool despesa = tem && queFinan->FieldByName(QStringLiteral("RECDESP")).AsInteger() == -1;
  for (const char* n : {"JUROMULTA", "VLRDESDOB", "VLRBAIXA"})
    Detalhes.value(QLatin1String(n))->setStyleSheet(despesa ? QStringLiteral("color: red") : QStringLiteral("color: black"));
  lblLimCred->setText(
      tem ? frmFCFinanceiro::Moeda(fichaFin::ValorCampo(queFinan->FieldByName(QStringLiteral("LIMCRED"))))
          : QStringLiteral("0,00"));
  HabilitaCalculoJuros();
}

void TfrmFCFinanceiro::HabilitaCalculoJuros() {
  bool visiveis = RegistroFrmCalJurMul::Instancia().TemJanela();
  if (auto* principal = dynamic_cast<QWidget*>(ui::JanelaPrincipal()))
    if (auto* item = principal->findChild<QAction*>(QStringLiteral("mnuCalculodejuros")); item && item->isVisible())
      visiveis = true;
  popJurosIndividual->setVisible(visiveis);
  popJurosColetivo->setVisible(visiveis);
  const bool lista = !VisaoTotais && queFinan->Active() && !queFinan->IsEmpty();
  popJurosIndividual->setEnabled(lista && queFinan->FieldByName(QStringLiteral("PROVISAO")).AsString().trimmed() == QLatin1String("N") &&
                                 queFinan->FieldByName(QStringLiteral("DHBAIXA")).IsNull() &&
                                 queFinan->FieldByName(QStringLiteral("RECDESP")).AsInteger() == 1);
  popJurosColetivo->setEnabled(lista && chkReal->isChecked() && chkPendentes->isChecked());
}

// ---- menus and buttons -----------------------------------------------------------------------

void TfrmFCFinanceiro::popFinancPopup() {
  const bool lista = !VisaoTotais && queFinan->Active() && !queFinan->IsEmpty();
  bool rateio = false;
  if (lista)
    if (TDmTSI* dm = frmFCFinanceiro::DmFinanceiro())
      rateio = !conv::Linhas(dm->dba,
                             QStringLiteral("SELECT DISTINCT ORIGEM, NUFIN FROM TGFRAT WHERE (ORIGEM = 'F' AND NUFIN = :NUFIN) "
                                            "OR (ORIGEM = 'E' AND NUFIN = :NUNOTA)"),
                             {{QStringLiteral("NUFIN"), conv::Int(queFinan->FieldByName(QStringLiteral("NUFIN")).AsInteger())},
                              {QStringLiteral("NUNOTA"), conv::Int(queFinan->FieldByName(QStringLiteral("NUNOTA")).AsInteger())}})
                  .isEmpty();
  popMostrarRateio->setEnabled(rateio);
  popMostrarReneg->setEnabled(lista && queFinan->FieldByName(QStringLiteral("NURENEG")).AsInteger() != 0);
  HabilitaCalculoJuros();
}

void TfrmFCFinanceiro::popMostrarRateioClick() {
  TDmTSI* dm = frmFCFinanceiro::DmFinanceiro();
  if (!dm || !queFinan->Active() || queFinan->IsEmpty()) return;
  const qint64 nuFin = queFinan->FieldByName(QStringLiteral("NUFIN")).AsInteger();
  const qint64 nuNota = queFinan->FieldByName(QStringLiteral("NUNOTA")).AsInteger();
  const QList<QVariantMap> l = conv::Linhas(
      dm->dba,
      QStringLiteral("SELECT DISTINCT ORIGEM, NUFIN FROM TGFRAT WHERE (ORIGEM = 'F' AND NUFIN = :NUFIN) "
                     "OR (ORIGEM = 'E' AND NUFIN = :NUNOTA) ORDER BY ORIGEM DESC"),
      {{QStringLiteral("NUFIN"), conv::Int(nuFin)}, {QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
  if (l.isEmpty()) return;
  if (conv::Texto(l.first(), "ORIGEM") == QLatin1String("F"))
    RegistroRateio::Instancia().MostraRateio(this, QStringLiteral("FINAN"), nuFin, false);
  else
    RegistroRateio::Instancia().MostraRateio(this, QStringLiteral("ESTOQ"), nuNota, false);
}

void TfrmFCFinanceiro::popMostrarRenegClick() {
  if (!queFinan->Active() || queFinan->IsEmpty()) return;
  if (queFinan->FieldByName(QStringLiteral("NURENEG")).AsInteger() == 0) return;
  RegistroConsultaReneg::Instancia().MostraRenegociacao(queFinan->FieldByName(QStringLiteral("NUFIN")).AsInteger());
}

void TfrmFCFinanceiro::popJurosIndividualClick() {
  if (!queFinan->Active() || queFinan->IsEmpty()) return;
  RegistroFrmCalJurMul::Instancia().MostraTitulo(queFinan->FieldByName(QStringLiteral("NUFIN")).AsString());
}

void TfrmFCFinanceiro::popJurosColetivoClick() {
  for (const QString& f : CondicoesFiltro_)
    for (const char* t : {"TGFPAR", "TGFNAT", "TGFTIT", "TSICUS", "TCSPRJ"})
      if (f.contains(QLatin1String(t), Qt::CaseInsensitive))
        throw Exception(QStringLiteral("Para utilizar esta opção você deve ter nos filtros, \n\r"
                                       "campos que sejam exclusivos do título financeiro."));
  fichaFin::TSql s;
  fichaFin::TOpcoes o = Opcoes();
  // The partner (head office, contract) condition and the user's filter, with their values.
  QStringList linhas;
  fichaFin::TParametros params;
  {
    fichaFin::TOpcoes so = o;
    so.Receitas = so.Despesas = true;
    const fichaFin::TSql t = fichaFin::SqlContagem(so, 1);
    for (const QString& l : t.Linhas)
      if (l.contains(QLatin1String("FICHA"))) linhas << QString(l).replace(QStringLiteral("TGFPAR."), QStringLiteral("PAR."));
    for (const auto& p : t.Params)
      if (p.first.endsWith(QLatin1String("FICHA"))) params << p;
  }
  QString condicao = linhas.join(QLatin1Char(' ')).trimmed();
  if (condicao.startsWith(QLatin1String("AND "))) condicao = condicao.mid(4);
  if (!o.Filtros.isEmpty()) {
    condicao += QStringLiteral(" AND (") + o.Filtros.join(QLatin1Char(' ')) + QStringLiteral(")");
    params += o.ParamsFiltros;
  }
  QList<QPair<QString, QVariant>> valores;
  for (const auto& p : params) valores << qMakePair(p.first, p.second.value);
  RegistroFrmCalJurMul::Instancia().MostraTitulos(condicao, valores, o.DtFim, o.DtInicio);
}

void TfrmFCFinanceiro::btnFiltrosClick() {
  if (!Filtros) return;
  Filtros->exec();
}

void TfrmFCFinanceiro::btnTotaisClick() {
  if (queFinan->Active()) btnAplicarClick();
  if (!VisaoTotais) {
    VisaoTotais = true;
    btnTotais->setText(QStringLiteral("Visuali&zar Registros"));
    griFinan->hide();
    griRodape->hide();
    AbreTotais();
    queFinan->Close();
    pnTotais->show();
  } else {
    VisaoTotais = false;
    btnTotais->setText(QStringLiteral("Visuali&zar Totais"));
    pnTotais->hide();
    griFinan->show();
    griRodape->show();
    btnAplicarClick();
  }
}

void TfrmFCFinanceiro::btnPreferenciasClick() {
  TfrmFCFinanceiroPrefer d(this);
  if (TfrmAgenFinPr::ExecutaModal(d) != ui::mrOk) return;
  Preferencias = std::make_unique<TAgendaFinPref>(QLatin1String(TAgendaFinPref::kChaveFicha));
  btnAplicarClick();
}

void TfrmFCFinanceiro::popPreferenciasClick() {
  TfrmPrefESTCFCFI d(this);
  if (!d.Executa(ChaveConfiguracao)) return;
  CarregaPreferencias();
}

void TfrmFCFinanceiro::griFinanDblClick() {
  if (!queFinan->Active() || queFinan->IsEmpty()) return;
  ui::EnviaMensagemPrincipal(ui::MSG_TITULO_DUPLO_CLIQUE, this);
  if (QWidget* movFin = ProcuraFormAberto(QStringLiteral("TfrmMovFin"))) {
    ui::EnviaMensagem(movFin, ui::MSG_EXIBE_TITULO, 0, queFinan->FieldByName(QStringLiteral("NUFIN")).AsInteger(), this);
    movFin->show();
  }
}

void TfrmFCFinanceiro::griFinanTitleButtonClick(const QString& coluna) {
  db::Field* f = queFinan->FindField(coluna);
  if (!f || f->IsCalculated() || f->DataType() == db::FieldType::Blob || f->DataType() == db::FieldType::Memo ||
      fichaFin::OrdemValida(coluna, ExtrasFinOrdem_) != coluna.toUpper())
    throw Exception(QString::fromUtf8(textosForm::kImpossivelOrdenar));
  if (Ordem == coluna.toUpper()) {
    OrdemAscendente = !OrdemAscendente;
  } else {
    Ordem = coluna.toUpper();
    OrdemAscendente = true;
  }
  btnAplicarClick();
}

void TfrmFCFinanceiro::griTotaisTitleButtonClick(const QString& coluna) {
  db::Field* f = queTotais->FindField(coluna);
  if (!f || f->IsCalculated()) throw Exception(QString::fromUtf8(textosForm::kImpossivelOrdenar));
  if (queTotais->State() == db::DataSetState::Edit || queTotais->State() == db::DataSetState::Insert)
    throw Exception(QString::fromUtf8(textosForm::kProibidoReordenar));
  if (OrdemTotais == coluna) {
    OrdemTotaisAscendente = !OrdemTotaisAscendente;
  } else {
    OrdemTotais = coluna;
    OrdemTotaisAscendente = true;
  }
  TotaisOrdenados = true;
  if (queTotais->Active()) queTotais->SortOnFields(OrdemTotais, true, !OrdemTotaisAscendente);
  griTotais->horizontalHeader()->viewport()->update();
}

int TfrmFCFinanceiro::griFinanCorTitulo(const db::Field& campo) const {
  if (campo.FieldName().compare(Ordem, Qt::CaseInsensitive) != 0) return -1;
  return OrdemAscendente ? 1 : 0;
}

int TfrmFCFinanceiro::griTotaisCorTitulo(const db::Field& campo) const {
  QString ordem = OrdemTotais;
  if (ordem.startsWith(QLatin1String("FIN."))) ordem = ordem.mid(4);
  if (campo.FieldName().compare(ordem, Qt::CaseInsensitive) != 0) return -1;
  return OrdemTotaisAscendente ? 1 : 0;
}

void TfrmFCFinanceiro::chkParClick(QCheckBox* caixa, QCheckBox* outra) {
  if (!caixa->isChecked() && !outra->isChecked()) outra->setChecked(true);
}

void TfrmFCFinanceiro::chkTipoClick(QCheckBox* caixa) {
  TDmTSI* dm = frmFCFinanceiro::DmFinanceiro();
  const bool podeRec = !dm || dm->AcessoReceitas, podeDesp = !dm || dm->AcessoDespesas;
  if (caixa == chkDespesas && !chkDespesas->isChecked() && !chkReceitas->isChecked() && podeRec)
    chkReceitas->setChecked(true);
  if (caixa == chkReceitas && !chkReceitas->isChecked() && !chkDespesas->isChecked() && podeDesp)
    chkDespesas->setChecked(true);
}

// ---- per-user settings --------------------------------------------------------------------

void TfrmFCFinanceiro::CarregaPreferencias() {
  TDmTSI* dm = frmFCFinanceiro::DmFinanceiro();
  DataHoje = dm ? os::ToQDateTime(dm->DataServidor()).date() : QDate::currentDate();
  FimDoDia = QDateTime(DataHoje, QTime(23, 59, 59, 999));
  QStringList l;
  if (dm) dm->CarregarConfiguracao(dm->CodUsuLogado, ChaveConfiguracao, l);
  auto inteiro = [&l](const char* n) {
    bool ok = false;
    const int v = basesForm::Preferencia(l, QLatin1String(n)).trimmed().toInt(&ok);
    return ok ? v : 0;
  };
  auto marca = [&l](QCheckBox* c, const char* n) {
    const QSignalBlocker b(c);
    c->setChecked(TextoToBool(basesForm::Preferencia(l, QLatin1String(n))));
  };
  if (!l.isEmpty()) {
    if (chkReceitas->isEnabled()) marca(chkReceitas, "Receitas");
    if (chkDespesas->isEnabled()) marca(chkDespesas, "Despesas");
    marca(chkReal, "Real");
    marca(chkProvisao, "Provisao");
    marca(chkPendentes, "Pendentes");
    marca(chkBaixados, "Baixados");
    popMostrarRenegociados->setChecked(TextoToBool(basesForm::Preferencia(l, QStringLiteral("MostReneg"))));
    popBaixaFutura->setChecked(TextoToBool(basesForm::Preferencia(l, QStringLiteral("BxaFutura"))));
    popMostrarAlinea->setChecked(TextoToBool(basesForm::Preferencia(l, QStringLiteral("MostrarAlinea"))));
    TipoVencto = inteiro("TipoVencto");
    Ultimos = inteiro("Ultimos");
    Proximos = inteiro("Proximos");
    // The column arrangement, applied whenever the list opens.
    Layout_ = l;
  } else {
    for (QCheckBox* c : {chkReceitas, chkDespesas})
      if (c->isEnabled()) c->setChecked(true);
    chkReal->setChecked(true);
    chkProvisao->setChecked(false);
    chkPendentes->setChecked(true);
    chkBaixados->setChecked(false);
    popMostrarRenegociados->setChecked(false);
    popBaixaFutura->setChecked(false);
    TipoVencto = 0;
  }
  if (l.isEmpty()) Layout_.clear();
  Ordem = fichaFin::OrdemValida(basesForm::Preferencia(l, QStringLiteral("ORDEM")), ExtrasFinOrdem_);
  const auto intervalo = fichaFin::IntervaloVencimento(TipoVencto, DataHoje, Ultimos, Proximos);
  gbVencimento->SetInicio(intervalo.first.isValid() ? os::FromQDate(intervalo.first) : 0);
  gbVencimento->SetFim(intervalo.second.isValid() ? os::FromQDate(intervalo.second) : 0);
}

void TfrmFCFinanceiro::SalvaPreferencias() {
  if (preferenciasSalvas_) return;
  preferenciasSalvas_ = true;
  TDmTSI* dm = frmFCFinanceiro::DmFinanceiro();
  if (!dm || !dm->dba.Connected()) return;
  QStringList l;
  dm->CarregarConfiguracao(dm->CodUsuLogado, ChaveConfiguracao, l);
  const auto sn = [](bool v) { return v ? QStringLiteral("S") : QStringLiteral("N"); };
  basesForm::GravaPreferencia(l, QStringLiteral("Receitas"), sn(chkReceitas->isChecked()));
  basesForm::GravaPreferencia(l, QStringLiteral("Despesas"), sn(chkDespesas->isChecked()));
  basesForm::GravaPreferencia(l, QStringLiteral("MostReneg"), sn(popMostrarRenegociados->isChecked()));
  basesForm::GravaPreferencia(l, QStringLiteral("Real"), sn(chkReal->isChecked()));
  basesForm::GravaPreferencia(l, QStringLiteral("Provisao"), sn(chkProvisao->isChecked()));
  basesForm::GravaPreferencia(l, QStringLiteral("Pendentes"), sn(chkPendentes->isChecked()));
  basesForm::GravaPreferencia(l, QStringLiteral("Baixados"), sn(chkBaixados->isChecked()));
  basesForm::GravaPreferencia(l, QStringLiteral("ORDEM"), Ordem);
  basesForm::GravaPreferencia(l, QStringLiteral("MostrarAlinea"), sn(popMostrarAlinea->isChecked()));
  basesForm::GravaPreferencia(l, QStringLiteral("BxaFutura"), sn(popBaixaFutura->isChecked()));
  // The column arrangement: the open list's, else the one taken when it closed.
  if (queFinan->Active()) {
    Layout_.clear();
    colunasFicha::GravaLayout(*queFinan, Layout_, QStringLiteral("campo"));
  }
  static const QRegularExpression chaveLayout(QStringLiteral("^W?campo\\d+$"));
  for (const QString& linha : Layout_) {
    const qsizetype igual = linha.indexOf(QLatin1Char('='));
    if (igual > 0 && chaveLayout.match(linha.left(igual)).hasMatch())
      basesForm::GravaPreferencia(l, linha.left(igual), linha.mid(igual + 1));
  }
  dm->SalvarConfiguracao(dm->CodUsuLogado, ChaveConfiguracao, l);
}

void RegistraFolhaFinanceiro() {
  RegistraFolha(QStringLiteral("Financeiro"), [](QWidget* dono) -> TFolhaFicha* { return new TfrmFCFinanceiro(dono); });
}
