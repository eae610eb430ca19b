/*
 * Shows a partner's credit limits against its open titles, month by month, beside a limit
 * suggested from average sales and the pending loyalty card statement. The SQL builders and the
 * arithmetic are free functions in fichaDebitos, and the form binds and opens their queries. A
 * load stores its keys, reads the limits, opens the debts and totals them, then refreshes the
 * average and the card. The limits must be read before the debts open, because the calculated
 * columns take them from the form's members. Reloading works by clearing the stored keys and
 * loading again.
 */
#include "commercial/partners/frmFCDebitos.h"

#include <QAction>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/TovGrade.h"
#include "base/conversoes.h"
#include "base/forms/tovr1DB.h"
#include "base/servicos/IDmTGF.h"
#include "base/componentes/corTituloOrdem.h"
#include "commercial/partners/dmCartaoFidelidade.h"
#include "commercial/partners/rotulosFicha.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "platform/os/Regional.h"

namespace fichaDebitos {

db::BoundValue Inteiro(qint64 v) { return {QVariant(static_cast<qlonglong>(v)), db::FieldType::Integer}; }

// Sums open titles per year and month of due date, cutting both parts out of the date's text form:
// 2024-03-15 gives ANO 2024 and MES 03. The zero-padded month keeps the text order chronological.
// A title settled after fimDoDia still counts as open, while a provisional one counts only if it
// has no settlement at all. Titles whose note has a negotiation type of SUBTIPOVENDA 7 are left
// out, matched on DHALTER so that the version used by the note decides; a title without a note
// stays in.
TSql SqlDebitos(qint64 codigo, bool grupo, const QDateTime& fimDoDia) {
  TSql s;
  const QString ano = QStringLiteral("SUBSTR(CAST(F.DTVENC AS VARCHAR(30)), 1, 4)");
  const QString mes = QStringLiteral("SUBSTR(CAST(F.DTVENC AS VARCHAR(30)), 6, 2)");
  s.Linhas << QStringLiteral("SELECT ") + ano + QStringLiteral(" AS ANO, ") + mes +
                  QStringLiteral(" AS MES, SUM(F.VLRDESDOB) AS DEBITO")
           << QStringLiteral("FROM TGFFIN F, TGFPAR P")
           << QStringLiteral("WHERE (F.DHBAIXA IS NULL OR F.DHBAIXA > :DTBAIXA)") << QStringLiteral("AND F.RECDESP = 1")
           << QStringLiteral("AND (F.PROVISAO = 'N' OR F.DHBAIXA IS NULL)") << QStringLiteral("AND F.CODPARC = P.CODPARC")
           << QStringLiteral("AND NOT EXISTS (SELECT 1 FROM TGFCAB C, TGFTPV T WHERE C.NUNOTA = F.NUNOTA AND "
                             "C.CODTIPVENDA = T.CODTIPVENDA AND C.DHTIPVENDA = T.DHALTER AND T.SUBTIPOVENDA = 7)")
           << (grupo ? QStringLiteral("AND (P.CODPARCMATRIZ = :CODPARC OR P.CODPARC = :CODPARC)")
                     : QStringLiteral("AND F.CODPARC = :CODPARC"))
           << QStringLiteral("/* INICIO CERTIFICACAO TGFFIN=F */") << QStringLiteral("/* FIM CERTIFICACAO */")
           << QStringLiteral("GROUP BY ") + ano + QStringLiteral(", ") + mes << QStringLiteral("ORDER BY 1, 2");
  // CODPARC is listed once although the group form of the SQL names it twice, since both places
  // take the same code.
  s.Params << qMakePair(QStringLiteral("DTBAIXA"), db::BoundValue{fimDoDia, db::FieldType::DateTime})
           << qMakePair(QStringLiteral("CODPARC"), Inteiro(codigo));
  return s;
}

// Net sales per month between two dates, both included, newest month first. Returns (TIPMOV D) are
// subtracted, so sales of 1000 and a return of 200 give 800, and a month can come out negative.
// Orders (P) count only while they are still pending. A month without movement yields no row at
// all, which CalculaMedia relies on when it counts months.
TSql SqlVendasMensais(qint64 codigo, bool porMatriz, const QDate& inicio, const QDate& fim) {
  TSql s;
  const QString ano = QStringLiteral("SUBSTR(CAST(CAB.DTNEG AS VARCHAR(30)), 1, 4)");
  const QString mes = QStringLiteral("SUBSTR(CAST(CAB.DTNEG AS VARCHAR(30)), 6, 2)");
  s.Linhas << QStringLiteral("SELECT ") + ano + QStringLiteral(" AS ANO, ") + mes +
                  QStringLiteral(" AS MES, SUM(CAB.VLRNOTA * CASE WHEN CAB.TIPMOV = 'D' THEN -1 ELSE 1 END) AS VALORTOTAL")
           << QStringLiteral("FROM TGFCAB CAB, TGFPAR PAR") << QStringLiteral("WHERE CAB.CODPARC = PAR.CODPARC")
           << (porMatriz ? QStringLiteral("AND PAR.CODPARCMATRIZ = :CODPARC") : QStringLiteral("AND PAR.CODPARC = :CODPARC"))
           << QStringLiteral("AND CAB.DTNEG >= :DATINI AND CAB.DTNEG <= :DATFIM")
           << QStringLiteral("AND ((CAB.TIPMOV = 'P' AND CAB.STATUSNOTA = 'L' AND CAB.PENDENTE = 'S')")
           << QStringLiteral("  OR (CAB.TIPMOV = 'V' AND CAB.STATUSNOTA = 'L')")
           << QStringLiteral("  OR (CAB.TIPMOV = 'D' AND CAB.STATUSNOTA = 'L'))")
           << QStringLiteral("/* INICIO CERTIFICACAO TGFCAB=CAB */") << QStringLiteral("/* FIM CERTIFICACAO */")
           << QStringLiteral("GROUP BY ") + ano + QStringLiteral(", ") + mes << QStringLiteral("ORDER BY 1 DESC, 2 DESC");
  s.Params << qMakePair(QStringLiteral("CODPARC"), Inteiro(codigo))
           << qMakePair(QStringLiteral("DATINI"), db::BoundValue{inicio, db::FieldType::Date})
           << qMakePair(QStringLiteral("DATFIM"), db::BoundValue{fim, db::FieldType::Date});
  return s;
}

// Divides the sum of all months by the number of months above zero, then adds the percentage. With
// 1000, -200, 500 and 10 percent, Soma is 1300, Meses is 2 and Media is 1300 / 2 * 1.10 = 715.00.
// The negative month lowers the sum but not the divisor.
TMedia CalculaMedia(const QList<Decimal>& totaisMeses, Decimal percAumento) {
  TMedia m;
  for (const Decimal& t : totaisMeses) {
    m.Soma += t;
    if (t > Decimal()) ++m.Meses;
  }
  // This test also prevents a division by zero: with no positive month, or with returns that
  // cancel the sales, Media keeps its initial value.
  if (m.Soma > Decimal() && m.Meses > 0)
    m.Media = (m.Soma / Decimal::Inteiro(m.Meses) * (percAumento / Decimal::Inteiro(100) + Decimal::Inteiro(1))).Arredonda(2);
  return m;
}

// Negative amounts carry the minus at the end: with Brazilian separators, -1234.5 reads 1.234,50-.
QString Moeda(Decimal v) { return os::FormatFloat(QStringLiteral("#,##0.00;#,##0.00-"), v.Valor()); }

// Null counts as zero, so sums and limits need no test of their own. Rounding to four places
// removes the residue of the passage through a double before the value enters decimal arithmetic.
Decimal Quantia(const db::Field& f) { return f.IsNull() ? Decimal() : Decimal::De(f.AsFloat()).ArredondaLonge(4); }

}  // namespace fichaDebitos

using fichaDebitos::Decimal;

TfrmFCDebitos::TfrmFCDebitos(QWidget* dono) : TFolhaFicha(dono) {
  setObjectName(QStringLiteral("frmFCDebitos"));
  setWindowTitle(QStringLiteral("Limite de Crédito"));
  TDmTSI* dm = basesForm::Modulo();
  db::Connection* c = dm ? &dm->dba : nullptr;
  queDebitos = new TTovQuery(this, c);
  queDebitos->setObjectName(QStringLiteral("queDebitos"));
  queLimCred = new TTovQuery(this, c);
  queLimCred->setObjectName(QStringLiteral("queLimCred"));
  queBuscaValorMensal = new TTovQuery(this, c);
  queBuscaValorMensal->setObjectName(QStringLiteral("queBuscaValorMensal"));

  // Calculated fields that are not in the SELECT; OnCalcFields fills them for each row.
  queDebitos->AddCalcField(QStringLiteral("LIMCRED"), db::FieldType::BCD);
  queDebitos->AddCalcField(QStringLiteral("LIMCREDMENSAL"), db::FieldType::BCD);
  queDebitos->AddCalcField(QStringLiteral("DISPONIVEL"), db::FieldType::BCD);
  queDebitos->OnFieldsDefined = [](db::DataSet& ds) {
    rotulosFicha::RotulosSomenteLeitura(ds, {{"MES", "Mês"}, {"ANO", "Ano"}, {"DEBITO", "Débito"}, {"LIMCRED", "Lim.Crédito"},
                              {"LIMCREDMENSAL", "Lim.Crédito Mensal"}, {"DISPONIVEL", "Disponível"}});
    ds.FieldByName(QStringLiteral("DEBITO")).DisplayFormat = QStringLiteral("#,##0.00");
    ds.FieldByName(QStringLiteral("DISPONIVEL")).DisplayFormat = QStringLiteral("#,##0.00;#,##0.00-");
    // Both limits repeat the same value on every row, so they stay out of the grid; the boxes
    // below it show them once.
    ds.FieldByName(QStringLiteral("LIMCRED")).Visible = false;
    ds.FieldByName(QStringLiteral("LIMCREDMENSAL")).Visible = false;
  };
  // Reads LimiteGlobal and LimiteMensal as they stand when the row is calculated, so
  // CarregaDebitos sets them before it opens queDebitos. DISPONIVEL sets each month's debt against
  // the monthly limit on its own: a limit of 1000 and a debt of 1200 give -200, with nothing
  // carried over to the next month.
  queDebitos->OnCalcFields = [this](db::DataSet& ds) {
    ds.FieldByName(QStringLiteral("LIMCRED")).SetAsFloat(LimiteGlobal.Valor());
    ds.FieldByName(QStringLiteral("LIMCREDMENSAL")).SetAsFloat(LimiteMensal.Valor());
    const Decimal debito = fichaDebitos::Quantia(ds.FieldByName(QStringLiteral("DEBITO")));
    ds.FieldByName(QStringLiteral("DISPONIVEL")).SetAsFloat((LimiteMensal - debito).Valor());
  };
  // The calculated columns after the read ones.
  queDebitos->AfterOpen = [this](db::DataSet&) {
    int i = 0;
    for (const char* n : {"ANO", "MES", "DEBITO", "DISPONIVEL"})
      queDebitos->SetPosicaoCampo(queDebitos->FieldByName(QLatin1String(n)), i++);
    // griDebitos is created further down in the constructor and is read here only when the query
    // opens, so queDebitos must not be opened before the grid exists. The layout is applied after
    // the field positions because it has to reflect them.
    griDebitos->AplicaLayout();
  };
  queBuscaValorMensal->OnFieldsDefined = [](db::DataSet& ds) {
    rotulosFicha::RotulosSomenteLeitura(ds, {{"ANO", "Ano"}, {"MES", "Mês"}, {"VALORTOTAL", "Total do Mês"}});
    ds.FieldByName(QStringLiteral("VALORTOTAL")).DisplayFormat = QStringLiteral("#,##0.00;-#,##0.00");
  };

  auto* raiz = new QVBoxLayout;
  raiz->setContentsMargins(2, 2, 2, 2);
  auto* divisor = new QSplitter(Qt::Vertical, this);
  divisor->setObjectName(QStringLiteral("splDebitos"));
  auto* topo = new QWidget(divisor);
  auto* lt = new QVBoxLayout(topo);
  lt->setContentsMargins(0, 0, 0, 0);
  griDebitos = new TTovGrade(topo);
  griDebitos->setObjectName(QStringLiteral("griDebitos"));
  griDebitos->SetDataSet(queDebitos);
  griDebitos->setEditTriggers(QAbstractItemView::NoEditTriggers);
  griDebitos->setSelectionBehavior(QAbstractItemView::SelectRows);
  lt->addWidget(griDebitos, 1);
  auto valor = [](QWidget* pai, QBoxLayout* l, const char* rotulo, const char* nome) {
    l->addWidget(new QLabel(QString::fromUtf8(rotulo), pai));
    auto* v = new QLabel(QStringLiteral("0,00"), pai);
    v->setObjectName(QLatin1String(nome));
    v->setFrameShape(QFrame::StyledPanel);
    v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    v->setMinimumWidth(90);
    l->addWidget(v);
    return v;
  };
  auto* barra = new QHBoxLayout;
  edtLimMensal = valor(topo, barra, "Limite Mensal:", "edtLimMensal");
  edtLimGlobal = valor(topo, barra, "Limite Global:", "edtLimGlobal");
  edtDispGlobal = valor(topo, barra, "Disponível Global:", "edtDispGlobal");
  edtDebGlobal = valor(topo, barra, "Débito Global:", "edtDebGlobal");
  barra->addStretch(1);
  lt->addLayout(barra);

  auto* baixo = new QSplitter(Qt::Horizontal, divisor);
  baixo->setObjectName(QStringLiteral("splBaixo"));
  pnlMedia = new QGroupBox(QStringLiteral("  Limite de Crédito pela Média"), baixo);
  pnlMedia->setObjectName(QStringLiteral("pnlMedia"));
  auto* lm = new QHBoxLayout(pnlMedia);
  griMedia = new TTovGrade(pnlMedia);
  griMedia->setObjectName(QStringLiteral("griMedia"));
  griMedia->SetDataSet(queBuscaValorMensal);
  griMedia->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lm->addWidget(griMedia, 1);
  auto* caixas = new QFormLayout;
  auto caixa = [this, caixas](const char* rotulo, const char* nome) {
    auto* v = new QLabel(QStringLiteral("0"), pnlMedia);
    v->setObjectName(QLatin1String(nome));
    v->setFrameShape(QFrame::StyledPanel);
    v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    v->setMinimumWidth(90);
    caixas->addRow(QString::fromUtf8(rotulo), v);
    return v;
  };
  edtQtdMesesParam = caixa("Parâm. Qtd. Meses p/ Média:", "edtQtdMesesParam");
  edtPercParam = caixa("Parâm. Perc. Aum. p/ Média:", "edtPercParam");
  edtQtdMesesUtil = caixa("Qtd. Meses Utiliz. p/ Média:", "edtQtdMesesUtil");
  edtTotalAnteriores = caixa("Total Meses Anteriores:", "edtTotalAnteriores");
  edtTotalMes = caixa("Total Mês:", "edtTotalMes");
  edtMediaPerc = caixa("Média + Perc.:", "edtMediaPerc");
  lm->addLayout(caixas);
  pnlCartao = new QGroupBox(QString::fromUtf8("  Extrato Cartão Fidelidade (Pendente)"), baixo);
  pnlCartao->setObjectName(QStringLiteral("pnlCartao"));
  auto* lc = new QVBoxLayout(pnlCartao);
  griCartao = new TTovGrade(pnlCartao);
  griCartao->setObjectName(QStringLiteral("griCartao"));
  griCartao->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lc->addWidget(griCartao);
  raiz->addWidget(divisor, 1);
  // A widget accepts only one layout, so when the base class has already installed a box layout
  // the content is nested inside it instead of replacing it.
  if (auto* b = qobject_cast<QBoxLayout*>(layout()))
    b->addLayout(raiz, 1);
  else
    setLayout(raiz);

  popDebitos = new QMenu(this);
  popDebitos->setObjectName(QStringLiteral("popDebitos"));
  popRecarregar = popDebitos->addAction(QStringLiteral("Recarregar"));
  popRecarregar->setObjectName(QStringLiteral("popRecarregar"));
  connect(popRecarregar, &QAction::triggered, this, [this] { Protegido([this] { popRecarregarClick(); }); });
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) { popDebitos->exec(mapToGlobal(p)); });
  // The grids need their own connection because they receive the right click themselves. Their
  // position comes in viewport coordinates, which leave out the header, so it is mapped through
  // the viewport.
  for (TTovGrade* g : {griDebitos, griMedia, griCartao}) {
    g->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(g, &QWidget::customContextMenuRequested, this,
            [this, g](const QPoint& p) { popDebitos->exec(g->viewport()->mapToGlobal(p)); });
  }

  // Without the data module dmCartao is not created; the methods that use the card statement test
  // for that.
  if (dm) {
    QtdMesesMedia = static_cast<int>(dm->ParamInteiro(QStringLiteral("QTDMESMEDNEGOC")));
    PercAumentoMedia = Decimal::De(dm->ParamDecimal(QStringLiteral("PERAUMMEDNEGOC"))).ArredondaLonge(6);
    dmCartao = new TdmCartaoFidelidadeFicha(*dm, this);
    griCartao->SetDataSet(dmCartao->queCartaoFidel);
    // Tells the header which column sorts the statement: -1 for any other column or when no order
    // is chosen, 1 for ascending and 0 for descending.
    new TCorTituloOrdem(griCartao->horizontalHeader(), [this](int secao) {
      const db::Field* f = griCartao->CampoDaColuna(secao);
      if (!f || OrdemCartao.isEmpty() || f->FieldName().compare(OrdemCartao, Qt::CaseInsensitive) != 0) return -1;
      return OrdemCartaoAscendente ? 1 : 0;
    });
    connect(griCartao->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int s) {
      Protegido([this, s] {
        if (db::Field* f = griCartao->CampoDaColuna(s)) griCartaoTitleClick(f->FieldName());
      });
    });
  }
  pnlMedia->setVisible(QtdMesesMedia > 0);
}

TfrmFCDebitos::~TfrmFCDebitos() = default;

// Uses the server's date, so the month boundaries and the settlement cut-off do not depend on the
// workstation's clock; the local date serves only when there is no data module.
QDate TfrmFCDebitos::Hoje() const {
  TDmTSI* dm = basesForm::Modulo();
  return dm ? os::ToQDateTime(dm->DataServidor()).date() : QDate::currentDate();
}

void TfrmFCDebitos::CarregaDados(bool porMatriz, qint64 matriz, qint64 parceiro) { CarregaDebitos(porMatriz, matriz, parceiro); }

void TfrmFCDebitos::CarregaDebitos(bool porMatriz, qint64 matriz, qint64 parceiro) {
  TDmTSI* dm = basesForm::Modulo();
  if (!dm) return;
  // Repeating the last load skips the limits and debts, but the average and the card statement are
  // still refreshed below. MatrizCarga holds the partner's code when matriz came as 0, so a call
  // with 0 always counts as new and reads everything again.
  const bool mesmo = porMatriz == PorMatrizCarga && matriz == MatrizCarga && parceiro == ParceiroCarga && matriz != 0;
  if (!mesmo) {
    PorMatrizCarga = porMatriz;
    MatrizCarga = matriz == 0 ? parceiro : matriz;
    ParceiroCarga = parceiro;
    DescrParceiro = DescricaoDono(porMatriz, matriz, parceiro);
    // Whose limits and whose titles: by head office, its own; under
    // LIMCREDMATRIZ a branch takes its head office's limits against the
    // titles of the whole head office; else the partner alone.
    qint64 limites = parceiro;
    bool grupo = porMatriz;
    if (porMatriz) {
      limites = MatrizCarga;
    } else if (dm->ParamLogico(QStringLiteral("LIMCREDMATRIZ")) == QLatin1String("S")) {
      // A partner without a head office gives a null here, which toLongLong turns into 0, so the
      // partner is then treated alone.
      const qint64 cabeca = dm->dba
                                .SelectValue(QStringLiteral("SELECT CODPARCMATRIZ FROM TGFPAR WHERE CODPARC = :CODPARC"),
                                             {{QStringLiteral("CODPARC"), conv::Int(parceiro)}})
                                .toLongLong();
      // For example, branch 120 with head office 100 takes the limits of 100 and the titles of 100
      // and of all its branches. A partner that is its own head office does not enter here and is
      // measured by its own titles alone.
      if (cabeca != 0 && cabeca != parceiro) {
        limites = cabeca;
        grupo = true;
      }
    }
    queLimCred->Close();
    queLimCred->SQL = {QStringLiteral("SELECT P.LIMCRED, P.LIMCREDMENSAL FROM TGFPAR P WHERE P.CODPARC = :CODPARC")};
    queLimCred->ParamByName(QStringLiteral("CODPARC")).SetAsInteger(limites);
    queLimCred->Open();
    // Both limits have to be in place before queDebitos opens below, since its calculated columns
    // read them.
    LimiteGlobal = fichaDebitos::Quantia(queLimCred->FieldByName(QStringLiteral("LIMCRED")));
    LimiteMensal = fichaDebitos::Quantia(queLimCred->FieldByName(QStringLiteral("LIMCREDMENSAL")));
    edtLimMensal->setText(fichaDebitos::Moeda(LimiteMensal));
    edtLimGlobal->setText(fichaDebitos::Moeda(LimiteGlobal));
    // A title settled at any time today is no longer open.
    const QDateTime fimDoDia(Hoje(), QTime(23, 59, 59, 999));
    fichaFin::Vincula(*queDebitos, fichaDebitos::SqlDebitos(grupo ? limites : parceiro, grupo, fimDoDia));
    queDebitos->Open();
    // The months are added up from the rows just opened, so the total follows the same filter as
    // the grid. The cursor then returns to the first row, because the loop leaves it at the end.
    DebitoGlobal = Decimal();
    for (queDebitos->First(); !queDebitos->Eof(); queDebitos->Next())
      DebitoGlobal += fichaDebitos::Quantia(queDebitos->FieldByName(QStringLiteral("DEBITO")));
    queDebitos->First();
    // The global limit is set against the debt of all months together, unlike the DISPONIVEL
    // column: a limit of 5000 with months of 1200 and 800 leaves 3000. The result may be negative.
    DisponivelGlobal = LimiteGlobal - DebitoGlobal;
    edtDebGlobal->setText(fichaDebitos::Moeda(DebitoGlobal));
    edtDispGlobal->setText(fichaDebitos::Moeda(DisponivelGlobal));
  }
  CarregaMedia();
  // The statement is opened by the partner's own code even when the debts are loaded by head
  // office.
  if (dmCartao) dmCartao->AbreExtrato(ParceiroCarga, OrdemCartao, OrdemCartaoAscendente);
}

// Runs the same query twice: first for the current month, which only supplies TotalMes, then for
// the previous QtdMesesMedia months, which feed the average. The order matters, because griMedia
// shows whatever the query holds last and should end up with the earlier months.
void TfrmFCDebitos::CarregaMedia() {
  pnlMedia->setVisible(QtdMesesMedia > 0);
  if (QtdMesesMedia <= 0) return;
  const qint64 codigo = PorMatrizCarga ? MatrizCarga : ParceiroCarga;
  const QDate hoje = Hoje();
  const QDate inicioMes(hoje.year(), hoje.month(), 1);
  // The first range is the whole current month, up to its last day. On 15 March 2024 with three
  // months configured, it runs from 1 to 31 March, and the second range below from 1 December 2023
  // to 29 February 2024.
  fichaFin::Vincula(*queBuscaValorMensal,
                    fichaDebitos::SqlVendasMensais(codigo, PorMatrizCarga, inicioMes, inicioMes.addMonths(1).addDays(-1)));
  queBuscaValorMensal->Open();
  TotalMes = Decimal();
  for (queBuscaValorMensal->First(); !queBuscaValorMensal->Eof(); queBuscaValorMensal->Next())
    TotalMes += fichaDebitos::Quantia(queBuscaValorMensal->FieldByName(QStringLiteral("VALORTOTAL")));
  fichaFin::Vincula(*queBuscaValorMensal, fichaDebitos::SqlVendasMensais(codigo, PorMatrizCarga,
                                                                         inicioMes.addMonths(-QtdMesesMedia),
                                                                         inicioMes.addDays(-1)));
  queBuscaValorMensal->Open();
  QList<Decimal> meses;
  for (queBuscaValorMensal->First(); !queBuscaValorMensal->Eof(); queBuscaValorMensal->Next())
    meses << fichaDebitos::Quantia(queBuscaValorMensal->FieldByName(QStringLiteral("VALORTOTAL")));
  queBuscaValorMensal->First();
  Media = fichaDebitos::CalculaMedia(meses, PercAumentoMedia);
  edtQtdMesesParam->setText(QString::number(QtdMesesMedia));
  // The percentage is shown without decimals, although the average is calculated with up to six
  // places of it.
  edtPercParam->setText(os::FormatFloat(QStringLiteral("0;-0"), PercAumentoMedia.Valor()));
  // Shows the months that entered the divisor, which can be fewer than the configured number when
  // some had no positive sales.
  edtQtdMesesUtil->setText(QString::number(Media.Meses));
  edtTotalAnteriores->setText(fichaDebitos::Moeda(Media.Soma));
  edtTotalMes->setText(fichaDebitos::Moeda(TotalMes));
  edtMediaPerc->setText(fichaDebitos::Moeda(Media.Media));
}

// Clears the stored keys so that CarregaDebitos no longer sees a repeated load and reads the
// limits and debts again. The copies are taken first because the keys themselves are the arguments
// of the new load. A zero partner means nothing has been loaded yet.
void TfrmFCDebitos::popRecarregarClick() {
  if (ParceiroCarga == 0) return;
  const bool porMatriz = PorMatrizCarga;
  const qint64 matriz = MatrizCarga, parceiro = ParceiroCarga;
  ParceiroCarga = 0;
  MatrizCarga = 0;
  CarregaDebitos(porMatriz, matriz, parceiro);
}

// Clicking the column already in use reverses the direction; another column starts ascending.
// Without a loaded partner the choice is only remembered, and the next load passes it to
// AbreExtrato.
void TfrmFCDebitos::griCartaoTitleClick(const QString& coluna) {
  if (!dmCartao) return;
  const QString c = coluna.trimmed().toUpper();
  // Checked before the order is changed, so a refused column leaves the current sorting and its
  // header mark as they were.
  if (!TdmCartaoFidelidadeFicha::ColunasExtrato().contains(c))
    throw Exception(QString::fromUtf8(textosForm::kImpossivelOrdenar));
  OrdemCartaoAscendente = OrdemCartao == c ? !OrdemCartaoAscendente : true;
  OrdemCartao = c;
  if (ParceiroCarga != 0) dmCartao->AbreExtrato(ParceiroCarga, OrdemCartao, OrdemCartaoAscendente);
  // Repaints the header so that the sort mark is asked for again with the new column and
  // direction.
  griCartao->horizontalHeader()->viewport()->update();
}

db::DataSet* TfrmFCDebitos::FonteDados() { return queDebitos; }

QString TfrmFCDebitos::TituloListagem() const { return windowTitle().trimmed() + QLatin1Char(' ') + DescrParceiro; }

// Registers a factory rather than a form, so each sheet is built when asked for, with the given
// owner. The loyalty card registration is called from here as well.
void RegistraFolhaDebitos() {
  RegistraFolha(QStringLiteral("Limite de Crédito"), [](QWidget* dono) -> TFolhaFicha* { return new TfrmFCDebitos(dono); });
  RegistraCartaoFidelidade();
}
