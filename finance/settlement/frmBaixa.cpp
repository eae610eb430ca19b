/*
 * Writes off one financial title: loads it, proposes the amount due on the write-off date, lets
 * the user change the values and hands the result to the posting. Control runs from exec through
 * BaixaTitulo, PreparaBaixa and CalculaValores to FormShow, which fills the defaults; leaving a
 * field recomputes the amount, and btnOKClick validates, settles any difference and calls
 * EfetivaBaixa. The rows being edited sit in cached queries, and the posting works from a
 * structure filled from them. Trial computations that touch the database run undone. The closing
 * functions write off a note's titles, one window for each.
 */
#include "finance/settlement/frmBaixa.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <QRegularExpression>
#include <cmath>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/security/dmRestTOP.h"
#include "pricing/dmImpostos.h"
#include "finance/settlement/filJurosTroco.h"
#include "base/componentes/CalendarioEdit.h"
#include "base/componentes/PesqEdit.h"
#include "base/componentes/TovGrade.h"
#include "base/dadosforms.h"
#include "base/rotinas.h"
#include "finance/settlement/dmCalcJuroMensal.h"
#include "finance/settlement/dmValidacaoProcedure.h"
#include "finance/settlement/baixaProduto.h"
#include "finance/settlement/frmBaixaProduto.h"
#include "finance/settlement/frmOutrosImpostosFin.h"
#include "finance/settlement/frmPergDescPen.h"
#include "finance/settlement/lancamentoBaixa.h"
#include "finance/settlement/preparaBaixa.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Catalogue.h"
#include "platform/db/GridModel.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"

using num::Decimal;

namespace frmBaixaLocal {

db::Query* Consulta(QObject* dono, const char* nome, QStringList sql, bool viva = false) {
  auto* q = new db::Query(dono, &DmTSI().dba);
  q->setObjectName(QLatin1String(nome));
  q->SQL = std::move(sql);
  // A live query can be edited on screen, but its changes stay in the cache: EfetivaBaixa copies
  // the values out for the posting, and FormClose cancels what is left in the grid and in the
  // movement.
  if (viva) {
    q->RequestLive = true;
    q->SetCachedUpdates(true);  // nothing is written while the window is open
  }
  return q;
}

// A missing or null field counts as zero. The rounding to four places removes binary noise, so
// that 0.1 + 0.2 compares equal to 0.3; btnOKClick depends on this when it compares the amount due
// with the amount paid.
Decimal Dec(const db::Field* f) { return f && !f->IsNull() ? Decimal::De(f->AsFloat()).ArredondaLonge(4) : Decimal(); }

void Cinza(QWidget* w, bool habilitado) {
  w->setEnabled(habilitado);
  QPalette p = w->palette();
  // The background follows the state, so a locked field looks like the form around it and an open
  // one is white.
  p.setColor(QPalette::Base, habilitado ? QColor(Qt::white) : w->palette().color(QPalette::Button));
  w->setPalette(p);
}

// A check box that shows and writes a "S"/"N" field.
void LigaMarca(QCheckBox* chk, db::DataSet* ds, const char* campo, std::function<void()> depois) {
  auto* l = new TLigacaoCampo(chk);
  l->SetDataSet(ds);
  l->SetDataField(QLatin1String(campo));
  l->OnDataChange = [chk, l] {
    const QSignalBlocker b(chk);
    chk->setChecked(l->Field() && l->Field()->AsString() == QLatin1String("S"));
  };
  // clicked is emitted by the user's press and not by setChecked, so showing a record does not
  // write back to it. depois runs after the field is written, because the recomputation reads the
  // field.
  QObject::connect(chk, &QCheckBox::clicked, chk, [chk, l, depois](bool marcado) {
    Protegido([&] {
      if (!l->Field() || !l->Edit()) return;
      l->Field()->SetAsString(marcado ? QStringLiteral("S") : QStringLiteral("N"));
      Q_UNUSED(chk);
      if (depois) depois();
    });
  });
}

// A list "Incluso" (1) / "Extra Nota" (2) over a kind field.
void LigaTipo(QComboBox* cbx, db::DataSet* ds, const char* campo, std::function<void()> depois) {
  cbx->addItem(QStringLiteral("Incluso"), QStringLiteral("1"));
  cbx->addItem(QStringLiteral("Extra Nota"), QStringLiteral("2"));
  auto* l = new TLigacaoCampo(cbx);
  l->SetDataSet(ds);
  l->SetDataField(QLatin1String(campo));
  l->OnDataChange = [cbx, l] {
    const QSignalBlocker b(cbx);
    // findData gives -1 for a value that is neither "1" nor "2", which leaves the list with no
    // selection.
    cbx->setCurrentIndex(l->Field() ? cbx->findData(l->Field()->AsString().trimmed()) : -1);
  };
  // activated answers only to the user's choice; the index set in OnDataChange does not come back
  // as an edit.
  QObject::connect(cbx, QOverload<int>::of(&QComboBox::activated), cbx, [cbx, l, depois](int i) {
    Protegido([&] {
      if (!l->Field() || !l->Edit()) return;
      l->Field()->SetAsString(cbx->itemData(i).toString());
      if (depois) depois();
    });
  });
}

}  // namespace frmBaixaLocal

using frmBaixaLocal::Dec;

TfrmBaixa::TfrmBaixa(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmBaixa"));
  setWindowTitle(QStringLiteral("Baixa"));
  // The order matters: the controls bind to the queries made by CriaDados, and FormCreate works on
  // both, so it comes last.
  CriaDados();
  CriaControles();
  MontaVariosTitulos();
  MontaAbaMoeda();
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  FormCreate();
}

// The call is wrapped because an exception must not leave a destructor.
TfrmBaixa::~TfrmBaixa() { Ignora("TfrmBaixa", "a janela fecha de qualquer forma", [this] { FormDestroy(); }); }

void TfrmBaixa::CriaDados() {
  using frmBaixaLocal::Consulta;
  // A title that already has a write-off date comes back empty here, and BaixaTitulo then returns
  // without showing the window.
  queBaixa = Consulta(this, "queBaixa",
                      {QStringLiteral("SELECT * FROM TGFFIN WHERE NUFIN = :NUFIN AND RECDESP <> 0 AND DHBAIXA IS NULL")}, true);
  queGrid = Consulta(this, "queGrid", {QStringLiteral("SELECT * FROM TGFFIN WHERE NUFIN = :NUFIN AND DHBAIXA IS NULL")}, true);
  // This query supplies the columns of a blank movement: PreparaBaixa appends the row, the
  // controls edit it and EfetivaBaixa reads it.
  queMBC = Consulta(this, "queMBC",
                    {QStringLiteral("SELECT NUBCO, DHTIPOPER, CODLANC, DTLANC, HISTORICO, CODCTABCOINT, NUMDOC, VLRLANC,"
                                    " PREDATA, ORIGMOV, CODTIPOPER, RECDESP, DTALTER, CODUSU, DHCONCILIACAO, CONCILIADO,"
                                    " VLRMOEDA, SALDO FROM TGFMBC WHERE NUBCO = 0")},
                    true);
  // The list holds active accounts that are either open to every company or belong to the given
  // one. Changing the company therefore means reopening it, which AbreContasEmpresa does.
  queCta = Consulta(this, "queCta",
                    {QStringLiteral("SELECT DESCRICAO, CODCTABCO, CODCTABCOINT, CTADEFEMIBOL, CODBCO, CODEMP, EXCLUSIVA,"
                                    " EMITEBOLETA, CLASSE, CODOPEREXCL, CODMOEDA FROM TSICTA CTA"),
                     QStringLiteral("WHERE (EXCLUSIVA = 'N' OR CODEMP = :CODEMP) AND ATIVA = 'S'"),
                     QStringLiteral("/* INICIO CERTIFICACAO TSICTA=CTA */"), QStringLiteral("/* FIM CERTIFICACAO */"),
                     QStringLiteral("ORDER BY 1")});
  // A rule "N" for the user hides the type from that user; a rule "S" for anyone hides it from
  // users without an "S" of their own. With an "S" for user 5 on type 10, user 7 does not see type
  // 10, while a type without rules is seen by both. The text carries no ORDER BY, since FormShow
  // still appends the title's restriction and then the order.
  queTOP = Consulta(
      this, "queTOP",
      {QStringLiteral("SELECT DISTINCT DESCROPER, CODTIPOPER, TIPMOV FROM TGFTOP T1 WHERE CODTIPOPER <> 0 AND TIPMOV = :TIPMOV"
                      " AND ATIVO = 'S'"),
       QStringLiteral("AND NOT EXISTS (SELECT R.CODTIPOPER FROM TGFREP R WHERE R.CODTIPOPER = T1.CODTIPOPER AND"
                      " R.CODCOLREST = :CODUSU AND R.RESTRICAO = 'N' AND R.TIPREST = 'U')"),
       QStringLiteral("AND (NOT EXISTS (SELECT E.CODTIPOPER FROM TGFREP E WHERE E.CODTIPOPER = T1.CODTIPOPER AND"
                      " E.RESTRICAO = 'S' AND E.TIPREST = 'U') OR EXISTS (SELECT EU.CODTIPOPER FROM TGFREP EU WHERE"
                      " EU.CODTIPOPER = T1.CODTIPOPER AND EU.CODCOLREST = :CODUSU AND EU.RESTRICAO = 'S' AND"
                      " EU.TIPREST = 'U'))"),
       QStringLiteral("/* restricao */"), QStringLiteral("/* INICIO CERTIFICACAO TGFTOP=T1 */"),
       QStringLiteral("/* FIM CERTIFICACAO */")});
  // Only the newest version of the type counts, the one with the highest DHALTER. Code 0 is
  // accepted whatever its kind.
  queBuscaTOP = Consulta(this, "queBuscaTOP",
                         {QStringLiteral("SELECT T1.DHALTER, T1.ATIVO FROM TGFTOP T1 WHERE T1.CODTIPOPER = :CODIGO AND"
                                         " (T1.TIPMOV = :TIPMOV OR :CODIGO = 0) AND T1.DHALTER = (SELECT MAX(DHALTER)"
                                         " FROM TGFTOP T2 WHERE T2.CODTIPOPER = T1.CODTIPOPER)")});
  queTOPTemRestricao = Consulta(this, "queTOPTemRestricao",
                                {QStringLiteral("SELECT T2.CODTIPOPER, R.RESTRICAO FROM TGFREP R, TGFTOP T2 WHERE R.TIPREST = 'D'"
                                                " AND R.CODTIPOPER = :CODTIPOPER AND R.CODCOLREST = T2.CODTIPOPER AND"
                                                " T2.TIPMOV = :TIPMOV")});
  quedTGFHBC = Consulta(this, "quedTGFHBC",
                        {QStringLiteral("SELECT DESCRLANCBCO, CODLANC FROM TGFHBC WHERE TIPLANC = :TIPLANC ORDER BY 1")});
  queNome = Consulta(this, "queNome",
                     {QStringLiteral("SELECT NOMEPARC"), QStringLiteral(", CODTIPPARC FROM TGFPAR WHERE CODPARC = :CODPARC")});
  queTSIPAR = Consulta(this, "queTSIPAR",
                       {QStringLiteral("SELECT LOGICO, INTEIRO FROM TSIPAR WHERE CODUSU = :CODUSU AND CHAVE = :CHAVE")});
  queTSIUCT = Consulta(this, "queTSIUCT", {QStringLiteral("SELECT * FROM TSIUCT WHERE CODUSU = :CODUSU AND CODEMP = :CODEMP")});
  queTSIUSU = Consulta(this, "queTSIUSU",
                       {QStringLiteral("SELECT TOPBAIXARECEITA, TOPBAIXADESPESA FROM TSIUSU WHERE CODUSU = :CODUSU")});
  queTGFTIT = Consulta(this, "queTGFTIT",
                       {QStringLiteral("SELECT FISCAL, DESCRTIPTIT, PERCMULTA, PERCJUROS, CODMOEDA, EXIBBAIX, INFCMC7 FROM"
                                       " TGFTIT TIT WHERE CODTIPTIT = :CODTIPTIT")});
  // The banks: a bank registered from the window is written at once.
  quelTSIBco = Consulta(this, "quelTSIBco", {QStringLiteral("SELECT NOMEBCO, CODBCO, ABREVIATURA FROM TSIBCO ORDER BY 1")});
  quelTSIBco->RequestLive = true;
  // An in-memory table that carries one partial payment to the tax totals; ValorAPagar empties and
  // fills it.
  RxImpBaixaParcial = new db::MemoryTable(this);
  RxImpBaixaParcial->setObjectName(QStringLiteral("RxImpBaixaParcial"));
  for (const char* c : {"VLRBAIXAPARCIAL", "VLRBAIXATOTAL", "VALOR", "VLRPENDENTE", "ALIQUOTA", "BASE"})
    RxImpBaixaParcial->FieldDefs.push_back({QLatin1String(c), db::FieldType::Float});
  for (const char* c : {"CODIMP", "TIPIMP", "NUFIN"})
    RxImpBaixaParcial->FieldDefs.push_back({QLatin1String(c), db::FieldType::Integer});
  for (const char* c : {"IMPBAIXAPARCIAL", "DIGITADO"})
    RxImpBaixaParcial->FieldDefs.push_back({QLatin1String(c), db::FieldType::String, 1});

  queBaixa->AfterOpen = [this](db::DataSet&) { queBaixaAfterOpen(); };
  queBaixa->BeforePost = [this](db::DataSet& ds) { ZerarSeNull(ds); };
  // Fires during the Append of PreparaBaixa, so queBaixa must already hold the title whose data
  // the movement copies.
  queMBC->OnNewRecord = [this](db::DataSet&) { queMBCNewRecord(); };
  queGrid->AfterOpen = [this](db::DataSet&) { CarregaConfigGrade(); };
}

void TfrmBaixa::CriaControles() {
  using frmBaixaLocal::LigaMarca;
  using frmBaixaLocal::LigaTipo;
  auto* caixa = new QVBoxLayout(pnlCentro);
  caixa->setContentsMargins(8, 8, 8, 8);
  auto* grade = new QGridLayout;
  caixa->addLayout(grade);
  // This closure is kept by the signal connections, so it captures only the window and no local of
  // this method.
  auto recalcula = [this] { ediVlrDescExit(); };
  auto dbEdit = [this](const char* nome, db::DataSet* ds, const char* campo) {
    auto* e = new TTovDBEdit(pnlCentro);
    e->setObjectName(QLatin1String(nome));
    e->SetDataSet(ds);
    e->SetDataField(QLatin1String(campo));
    e->setMinimumWidth(110);
    return e;
  };
  // The helper captures locals by reference and must stay inside this method. The OnExit it
  // installs captures only the window.
  auto valor = [&](const char* nome, const char* campo) {
    TTovDBEdit* e = dbEdit(nome, queBaixa, campo);
    e->setAlignment(Qt::AlignRight);
    // Leaving one of these fields puts the computed amount due in the total; the total's own field
    // replaces this handler further down.
    e->OnExit = [this] { ediVlrDescExit(); };
    return e;
  };
  int linha = 0;
  // One logical column takes two grid columns: the label at coluna * 2 and the field next to it,
  // so column 2 uses cells 4 and 5. The row is read from linha at the time of the call, hence the
  // ++linha between groups.
  auto poe = [&](const QString& rotulo, QWidget* w, int coluna) {
    auto* l = new QLabel(rotulo, pnlCentro);
    l->setBuddy(w);
    grade->addWidget(l, linha, coluna * 2);
    grade->addWidget(w, linha, coluna * 2 + 1);
    return l;
  };
  // Dates and the title's value.
  ediDtVenc = dbEdit("ediDtVenc", queBaixa, "DTVENC");
  ediDtVenc->setReadOnly(true);
  ediDTBaixa = new TCalendarioDBEdit(pnlCentro);
  ediDTBaixa->setObjectName(QStringLiteral("ediDTBaixa"));
  ediDTBaixa->SetDataSet(queBaixa);
  ediDTBaixa->SetDataField(QStringLiteral("DHBAIXA"));
  ediDTBaixa->SetMascaraPropria(QStringLiteral("!99/99/9999;1;_"));
  ediDTBaixa->OnExit = [this] { ediDtBaixaChange(); };
  // The filter catches the moment the field gets the focus, when the date before the change has to
  // be remembered.
  ediDTBaixa->installEventFilter(this);
  ediVlrDesdob = dbEdit("ediVlrDesdob", queBaixa, "VLRDESDOB");
  ediVlrDesdob->setReadOnly(true);
  ediVlrDesdob->setAlignment(Qt::AlignRight);
  poe(QStringLiteral("Vencimento:"), ediDtVenc, 0);
  poe(QStringLiteral("Data da Baixa:"), ediDTBaixa, 1);
  poe(QStringLiteral("Valor:"), ediVlrDesdob, 2);
  ++linha;
  ediVlrMulta = valor("ediVlrMulta", "VLRMULTA");
  cbxTipMulta = new QComboBox(pnlCentro);
  cbxTipMulta->setObjectName(QStringLiteral("cbxTipMulta"));
  LigaTipo(cbxTipMulta, queBaixa, "TIPMULTA", recalcula);
  ediVlrJuro = valor("ediVlrJuro", "VLRJURO");
  cbxTipJuro = new QComboBox(pnlCentro);
  cbxTipJuro->setObjectName(QStringLiteral("cbxTipJuro"));
  LigaTipo(cbxTipJuro, queBaixa, "TIPJURO", recalcula);
  poe(QStringLiteral("Multa:"), ediVlrMulta, 0);
  poe(QStringLiteral("Tipo Multa:"), cbxTipMulta, 1);
  labAtraso = new QLabel(QStringLiteral("Dias de Atraso:"), pnlCentro);
  labAtraso->setObjectName(QStringLiteral("labAtraso"));
  grade->addWidget(labAtraso, linha, 4, 1, 2);
  ++linha;
  poe(QStringLiteral("Juros:"), ediVlrJuro, 0);
  poe(QStringLiteral("Tipo Juros:"), cbxTipJuro, 1);
  ++linha;
  ediVlrDesc = valor("ediVlrDesc", "VLRDESC");
  ediCartaoDesc = valor("ediCartaoDesc", "CARTAODESC");
  ediDespCart = valor("ediDespCart", "DESPCART");
  poe(QStringLiteral("Desconto:"), ediVlrDesc, 0);
  poe(QStringLiteral("Taxa Adm."), ediCartaoDesc, 1);
  labDespCart = poe(QStringLiteral("Desp.Cartório:"), ediDespCart, 2);
  ++linha;
  ediVlrVendor = valor("ediVlrVendor", "VLRVENDOR");
  ediVlrJuroNegoc = valor("ediVlrJuroNegoc", "VLRJURONEGOC");
  ediVlrMultaNegoc = valor("ediVlrMultaNegoc", "VLRMULTANEGOC");
  ediVlrJuroNegoc->setEnabled(false);
  ediVlrMultaNegoc->setEnabled(false);
  poe(QStringLiteral("Vendor:"), ediVlrVendor, 0);
  poe(QStringLiteral("Juros Negociado:"), ediVlrJuroNegoc, 1);
  poe(QStringLiteral("Multa Negociada:"), ediVlrMultaNegoc, 2);
  ++linha;
  ediVlrMultaLib = valor("ediVlrMultaLib", "VLRMULTALIB");
  ediVlrJuroLib = valor("ediVlrJuroLib", "VLRJUROLIB");
  poe(QStringLiteral("Perdão Multa:"), ediVlrMultaLib, 0);
  poe(QStringLiteral("Perdão Juros:"), ediVlrJuroLib, 1);
  ++linha;
  // Withheld taxes.
  auto* impostos = new QGroupBox(QStringLiteral("Impostos"), pnlCentro);
  impostos->setObjectName(QStringLiteral("grpImpostos"));
  auto* gi = new QGridLayout(impostos);
  ediVlrIRF = valor("ediVlrIRF", "VLRIRF");
  ediVlrINSS = valor("ediVlrINSS", "VLRINSS");
  ediVlrISS = valor("ediVlrISS", "VLRISS");
  chkIRFRetido = new QCheckBox(QStringLiteral("IRRF Retido (-)"), impostos);
  chkIRFRetido->setObjectName(QStringLiteral("chkIRFRetido"));
  chkINSSRetido = new QCheckBox(QStringLiteral("INSS Retido (-)"), impostos);
  chkINSSRetido->setObjectName(QStringLiteral("chkINSSRetido"));
  chkISSRetido = new QCheckBox(QStringLiteral("ISS Retido"), impostos);
  chkISSRetido->setObjectName(QStringLiteral("chkISSRetido"));
  LigaMarca(chkIRFRetido, queBaixa, "IRFRETIDO", recalcula);
  LigaMarca(chkINSSRetido, queBaixa, "INSSRETIDO", recalcula);
  LigaMarca(chkISSRetido, queBaixa, "ISSRETIDO", recalcula);
  gi->addWidget(chkIRFRetido, 0, 0);
  gi->addWidget(ediVlrIRF, 0, 1);
  gi->addWidget(chkINSSRetido, 0, 2);
  gi->addWidget(ediVlrINSS, 0, 3);
  gi->addWidget(chkISSRetido, 0, 4);
  gi->addWidget(ediVlrISS, 0, 5);
  calOutrosImps = new QLineEdit(impostos);
  calOutrosImps->setObjectName(QStringLiteral("calOutrosImps"));
  calOutrosImps->setAlignment(Qt::AlignRight);
  calOutrosImps->setEnabled(false);
  ediOutrosImpMensais = new QLineEdit(impostos);
  ediOutrosImpMensais->setObjectName(QStringLiteral("ediOutrosImpMensais"));
  ediOutrosImpMensais->setAlignment(Qt::AlignRight);
  ediOutrosImpMensais->setEnabled(false);
  gi->addWidget(new QLabel(QStringLiteral("Outros Impostos:"), impostos), 1, 0);
  gi->addWidget(calOutrosImps, 1, 1);
  gi->addWidget(new QLabel(QStringLiteral("Outros Imp. Mensais:"), impostos), 1, 2);
  gi->addWidget(ediOutrosImpMensais, 1, 3);
  grade->addWidget(impostos, linha, 0, 1, 6);
  ++linha;
  // Currency quotes.
  ediVlrMoeda = dbEdit("ediVlrMoeda", queBaixa, "VLRMOEDA");
  ediVlrMoeda->setReadOnly(true);
  ediVlrMoeda->setAlignment(Qt::AlignRight);
  calMoeda = dbEdit("calMoeda", queBaixa, "VLRMOEDABAIXA");
  calMoeda->setAlignment(Qt::AlignRight);
  poe(QStringLiteral("Cotação Negociação:"), ediVlrMoeda, 0);
  poe(QStringLiteral("Cotação Baixa:"), calMoeda, 1);
  ++linha;
  // Where the write-off goes.
  ediEmpresa = dbEdit("ediEmpresa", queBaixa, "CODEMPBAIXA");
  ediEmpresa->OnExit = [this] { ediEmpresaExit(); };
  pesTOP = new TPesqDBEdit(pnlCentro);
  pesTOP->setObjectName(QStringLiteral("pesTOP"));
  pesTOP->SetDataSet(queBaixa);
  pesTOP->SetDataField(QStringLiteral("CODTIPOPERBAIXA"));
  pesTOP->SetListTableDLG(queTOP);
  pesTOP->LookupField = QStringLiteral("CODTIPOPER");
  // The type is edited on the title but also belongs to the movement, so it is copied over when
  // the field is left.
  pesTOP->OnExit = [this] {
    if (queMBC->Active() && !queMBC->IsEmpty()) {
      if (!conv::EmEdicao(*queMBC)) queMBC->Edit();
      queMBC->FieldByName(QStringLiteral("CODTIPOPER")).SetValue(queBaixa->FieldByName(QStringLiteral("CODTIPOPERBAIXA")).Value());
    }
  };
  ediConta = new TPesqDBEdit(pnlCentro);
  ediConta->setObjectName(QStringLiteral("ediConta"));
  ediConta->SetDataSet(queMBC);
  ediConta->SetDataField(QStringLiteral("CODCTABCOINT"));
  ediConta->SetListTableDLG(queCta);
  ediConta->LookupField = QStringLiteral("CODCTABCOINT");
  ediCodLanc = new TPesqDBEdit(pnlCentro);
  ediCodLanc->setObjectName(QStringLiteral("ediCodLanc"));
  ediCodLanc->SetDataSet(queMBC);
  ediCodLanc->SetDataField(QStringLiteral("CODLANC"));
  ediCodLanc->SetListTableDLG(quedTGFHBC);
  ediCodLanc->LookupField = QStringLiteral("CODLANC");
  ediNumDoc = dbEdit("ediNumDoc", queMBC, "NUMDOC");
  // A code with its description at its right.
  auto comNome = [this](QLineEdit* edit, QLabel*& nome, const char* nomeObjeto) {
    auto* w = new QWidget(pnlCentro);
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    // The edit moves into a holder widget, which then takes its cell in the grid together with the
    // description.
    edit->setParent(w);
    edit->setMinimumWidth(80);
    edit->setMaximumWidth(90);
    nome = new QLabel(w);
    nome->setObjectName(QLatin1String(nomeObjeto));
    // With the width ignored, a long description is cut and does not widen the window.
    nome->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    h->addWidget(edit);
    h->addWidget(nome, 1);
    // textChanged also fires when a value comes from the record, so the description follows
    // defaults set by code as well as typing.
    connect(edit, &QLineEdit::textChanged, this, [this] { MostraDescricoes(); });
    return w;
  };
  auto poeLargo = [&](const QString& rotulo, QWidget* w, int coluna, int colunas) {
    auto* l = new QLabel(rotulo, pnlCentro);
    grade->addWidget(l, linha, coluna * 2);
    // The field spans what its label leaves free: over 3 logical columns, which are 6 cells, it
    // takes 5; over 2 it takes 3.
    grade->addWidget(w, linha, coluna * 2 + 1, 1, colunas * 2 - 1);
    return l;
  };
  datConc = new TCalendarioEdit(pnlCentro);
  datConc->setObjectName(QStringLiteral("datConc"));
  poeLargo(QStringLiteral("Empresa:"), comNome(ediEmpresa, labEmpresa, "labEmpresa"), 0, 2);
  poe(QStringLiteral("Nro.Documento:"), ediNumDoc, 2);
  ++linha;
  poeLargo(QStringLiteral("TOP:"), comNome(pesTOP, labTOP, "labTOP"), 0, 2);
  labConc = poe(QStringLiteral("Conciliação:"), datConc, 2);
  ++linha;
  poeLargo(QStringLiteral("Conta:"), comNome(ediConta, labConta, "labConta"), 0, 3);
  ++linha;
  poeLargo(QStringLiteral("Lançamento:"), comNome(ediCodLanc, labCodLanc, "labCodLanc"), 0, 3);
  ++linha;
  ediHistorico = dbEdit("ediHistorico", queMBC, "HISTORICO");
  poeLargo(QStringLiteral("Histórico:"), ediHistorico, 0, 3);
  ++linha;
  ediVlrBaixa = valor("ediVlrBaixa", "VLRBAIXA");
  // The total is what is paid: leaving it keeps what was typed (the other
  // values' exit would put the amount due back over it).
  ediVlrBaixa->OnExit = [this] { ediVlrBaixaExit(); };
  // Needed for ediVlrBaixaEnter, which runs when the total receives the focus.
  ediVlrBaixa->installEventFilter(this);
  QFont negrito = ediVlrBaixa->font();
  negrito.setBold(true);
  ediVlrBaixa->setFont(negrito);
  poe(QStringLiteral("&Total (*):"), ediVlrBaixa, 0);
  labErroValores = new QLabel(pnlCentro);
  labErroValores->setObjectName(QStringLiteral("labErroValores"));
  labErroValores->setWordWrap(true);
  labErroValores->setStyleSheet(QStringLiteral("color: #b00000;"));
  labErroValores->hide();
  grade->addWidget(labErroValores, linha, 2, 1, 4);
  // The titles the write-off writes.
  GridTitulos = new TTovGrade(pnlCentro);
  GridTitulos->setObjectName(QStringLiteral("GridTitulos"));
  static_cast<TTovGrade*>(GridTitulos)->SetDataSet(queGrid);
  GridTitulos->setMinimumHeight(90);
  caixa->addWidget(GridTitulos, 1);
  // The simulation of the duplicates' values: the master's values spread
  // over the rows.
  panSimula = new QWidget(pnlCentro);
  panSimula->setObjectName(QStringLiteral("panSimula"));
  {
    auto* l = new QHBoxLayout(panSimula);
    l->setContentsMargins(0, 0, 0, 0);
    btnAtualizarValores = new QPushButton(QStringLiteral("&Atualizar Valores"), panSimula);
    btnAtualizarValores->setObjectName(QStringLiteral("btnAtualizarValores"));
    l->addWidget(btnAtualizarValores);
    l->addStretch(1);
    connect(btnAtualizarValores, &QPushButton::clicked, this, [this] { Protegido([this] { btnAtualizarValoresClick(); }); });
  }
  caixa->addWidget(panSimula);
  // Shown only when the window writes off duplicates; one title (every
  // opener today) has none.
  panSimula->hide();
  auto* botoes = new QHBoxLayout;
  btnVariosTitulos = new QPushButton(QStringLiteral("Pagamento com &Vários Títulos"), pnlCentro);
  btnVariosTitulos->setObjectName(QStringLiteral("btnVariosTitulos"));
  btnVariosTitulos->setEnabled(false);
  btnBaixaProduto = new QPushButton(QStringLiteral("Por &Produto"), pnlCentro);
  btnBaixaProduto->setObjectName(QStringLiteral("btnBaixaProduto"));
  btnBaixaProduto->setVisible(false);
  connect(btnBaixaProduto, &QPushButton::clicked, this, [this] { Protegido([this] { btnBaixaProdutoClick(); }); });
  btnOutrosImpostos = new QPushButton(QStringLiteral("Outros &Impostos"), pnlCentro);
  btnOutrosImpostos->setObjectName(QStringLiteral("btnOutrosImpostos"));
  btnOutrosImpostos->setEnabled(false);  // once a title is loaded
  connect(btnOutrosImpostos, &QPushButton::clicked, this, [this] { Protegido([this] { btnOutrosImpostosClick(); }); });
  botoes->addWidget(btnVariosTitulos);
  botoes->addWidget(btnBaixaProduto);
  botoes->addWidget(btnOutrosImpostos);
  botoes->addStretch();
  caixa->addLayout(botoes);
}

// ---- creation -------------------------------------------------------------------------

void TfrmBaixa::FormCreate() {
  TfTovOkCan::FormCreate();
  TDmTSI& dm = DmTSI();
  const QScreen* tela = screen();
  resize(tela && tela->geometry().width() > 800 ? 900 : 750, 620);
  // The texts are kept as they were built. FormShow starts from them each time, so the restriction
  // of one title does not pile up on that of another.
  SqlTOP_ = queTOP->SQL.join(QLatin1Char('\n'));
  SqlBuscaTOP_ = queBuscaTOP->SQL.join(QLatin1Char('\n'));
  DonoTransacao = true;
  CalculaMensalReceita = dm.ParamLogico(QStringLiteral("CALCMENSALREC")) == QLatin1String("S");
  DescontoMoeda = dm.ParamLogico(QStringLiteral("CALCINDCDESCMOE")) == QLatin1String("S");
  // The parameters must be loaded before the lines below, which already read them, as do the
  // calculations.
  dmTGF().CarregaParametrosFinanceiro();
  DataHoraServidor = dm.DataHoraServidor();
  DataServidor = os::DateOf(DataHoraServidor);
  setWindowTitle(QStringLiteral("Baixa - ") + os::DateToStr(DataServidor));
  // Only the first line of the SELECT is swapped; the second begins with the comma, so either name
  // column fits. queMBCNewRecord therefore reads the name by position and not by field name.
  queNome->SQL[0] = dmTGF().UsaRazaoSocial() ? QStringLiteral("SELECT RAZAOSOCIAL") : QStringLiteral("SELECT NOMEPARC");
  labDespCart->setText(dmTGF().RotuloDespCartorio() + QLatin1Char(':'));
  // The default account: the setting, the user's own row (which may lock
  // it) and an open cash register's account, which is imposed.
  const preparaBaixa::TContaPadrao conta = preparaBaixa::ContaPadrao(dm);
  ContaPadrao = conta.conta;
  ContaTravada = conta.travada;
  frmBaixaLocal::Cinza(ediConta, !ContaTravada);
  queTSIPAR->ParamByName(QStringLiteral("CODUSU")).SetAsInteger(dm.CodUsuLogado);
  queTSIPAR->ParamByName(QStringLiteral("CHAVE")).SetAsString(QStringLiteral("IMPMODCTABAIX"));
  queTSIPAR->Open();
  // Without a row for the user both receipt flags keep their initial values.
  if (!queTSIPAR->IsEmpty()) {
    ReciboBaixa = queTSIPAR->FieldByName(QStringLiteral("LOGICO")).AsString() == QLatin1String("S");
    ReciboSemPergunta = queTSIPAR->FieldByName(QStringLiteral("INTEIRO")).AsInteger() == 0;
  }
  queTSIPAR->Close();
  if (!dmTGF().ParametrosFinanceiro.ConciliaBaixaAutomatica) {
    labConc->hide();
    datConc->hide();
  }
  UsuarioAutenticacao = dmTGF().UsuarioAutenticacao();
  TipTitAutentic = dm.ParamTexto(QStringLiteral("TIPTITAUTENTIC"));
  TipTitCredCli = dm.ParamInteiro(QStringLiteral("TIPTITCREDCLI"));
  UsaAntecipBaixa = dm.ParamLogico(QStringLiteral("USAANTECIPBAIX")) == QLatin1String("S");
  Validacao = new TdmValidacaoProcedure(dm, this);
  dmTGF().CodHistChamada = static_cast<int>(dm.ParamInteiro(QStringLiteral("HISTDISTCOB")));
  SetFechamentoMoeda(false);
  // The window starts with no valid amounts, so OK stays disabled until CalculaValores has
  // succeeded once.
  MarcaValores(false);
}

void TfrmBaixa::ConfiguraBaixaIndividual() {
  // Only the title's own row is shown among the rows written; one title has
  // no simulation of duplicates.
  btnVariosTitulos->setProperty("marcado", 1);
  panSimula->hide();
}

int TfrmBaixa::exec() {
  // The title number arrives as a dynamic property. The flag sends a window that is already set up
  // straight to the plain modal loop and prevents a second load.
  if (!SetupFeito && property("NUFIN").isValid()) {
    // Opened by the movement window: a remainder title takes the movement
    // date unless the setting locks it.
    DataMovimento = DmTSI().ParamTexto(QStringLiteral("TRAVAALTDHMOV")) != QLatin1String("S");
    ConfiguraBaixaIndividual();
    try {
      return BaixaTitulo(property("NUFIN").toLongLong());
    } catch (...) {
      // The preparation's refusal reaches the opener; the unshown window
      // goes as a closed one would.
      if (testAttribute(Qt::WA_DeleteOnClose)) deleteLater();
      throw;
    }
  }
  return TfTovOkCan::exec();
}

int TfrmBaixa::BaixaTitulo(qint64 nuFin) {
  calOutrosImps->setText(dmTGF().TotalOutrosImpostos(nuFin).Texto(2));
  queBaixa->Close();
  queBaixa->ParamByName(QStringLiteral("NUFIN")).SetAsInteger(nuFin);
  queBaixa->Open();
  if (queBaixa->IsEmpty()) return ui::mrCancel;  // nothing to write off
  // These are taken before anything edits the row, so the posting receives the title as it was
  // read and not as it stands on screen.
  VlrDesdobOrig = Campo("VLRDESDOB");
  VlrDescOrig = Campo("VLRDESC");
  RecDespOrig = static_cast<int>(queBaixa->FieldByName(QStringLiteral("RECDESP")).AsInteger());
  DtAlterOrig = queBaixa->FieldByName(QStringLiteral("DTALTER")).Value().toDateTime();
  // This comes before PreparaBaixa because it cancels a pending edit and would wipe the values set
  // there.
  AtualizaCotacaoBaixa();
  // The grid's copy of the row has to be open before PreparaBaixa: TituloAtual takes the stored
  // fine and interest from it.
  queGrid->Close();
  queGrid->ParamByName(QStringLiteral("NUFIN")).SetAsInteger(nuFin);
  queGrid->Open();
  // Write-off by product needs both the setting and a title whose origin is "E".
  btnBaixaProduto->setVisible(dmTGF().ParametrosFinanceiro.BaixaPorProduto &&
                              queBaixa->FieldByName(QStringLiteral("ORIGEM")).AsString() == QLatin1String("E"));
  PreparaBaixa(false);
  // From here on a change of date is checked against the allowed period, and exec no longer loads
  // a title.
  SetupFeito = true;
  btnOutrosImpostos->setEnabled(true);
  FormataCamposValor(*queBaixa);
  FormataCamposValor(*queGrid);
  // A payable gets its monthly taxes computed in any case, a receivable only if the setting asks
  // for it.
  if (CalculaMensalReceita || RecDespOrig == -1) CalculaImpostosMensais(nuFin);
  DefineValorBaixa(ValorAPagar(false, {}));
  // The withheld taxes of such a title are locked against typing when the setting has taxes
  // generated.
  const bool gerado = dmTGF().ParametrosFinanceiro.GeraImposto && queBaixa->FieldByName(QStringLiteral("ORIGEM")).AsString() == QLatin1String("E");
  for (QWidget* w : std::initializer_list<QWidget*>{chkIRFRetido, chkINSSRetido, chkISSRetido, ediVlrIRF, ediVlrINSS, ediVlrISS})
    frmBaixaLocal::Cinza(w, !gerado);
  return Mostra();
}

int TfrmBaixa::Mostra() {
  // Without answers the dialog runs modally, and showEvent and done call FormShow and FormClose.
  // With them no window appears, so the same steps are called here by hand in the same order, and
  // mostrado_ keeps a later show event from repeating FormShow.
  if (!Respostas) return TfTovOkCan::exec();
  // A caller that shows no window answers as the person would.
  FormShow();
  mostrado_ = true;
  Responde();
  FormClose();
  return result();
}

void TfrmBaixa::Responde() {
  const TRespostasBaixa& r = *Respostas;
  // The date goes first: its change recomputes the values and overwrites the total, so an amount
  // given by the caller has to be set after it. ediDTBaixaEnter records the old date, without
  // which ediDtBaixaChange could not tell that it changed.
  if (r.DataBaixa) {
    ediDTBaixaEnter();
    if (!conv::EmEdicao(*queBaixa)) queBaixa->Edit();
    queBaixa->FieldByName(QStringLiteral("DHBAIXA")).SetAsDateTime(os::DateOf(*r.DataBaixa));
    ediDtBaixaChange();
  }
  if (r.ValorBaixa) DefineValorBaixa(*r.ValorBaixa);
  if (!r.Confirma) {
    setResult(ui::mrCancel);
    return;
  }
  btnOKClick();
}

void TfrmBaixa::showEvent(QShowEvent* e) {
  TfTovOkCan::showEvent(e);
  // A window can be shown more than once, and the defaults of FormShow must not replace what the
  // user has entered since. The flag is set before the call, so a failure does not repeat it
  // either.
  if (!mostrado_) {
    mostrado_ = true;
    Protegido([this] { FormShow(); });
  }
  if (!ativado_) {
    ativado_ = true;
    FormActivate();
  }
}

void TfrmBaixa::FormActivate() {
  if (btnVariosTitulos->property("marcado").toInt() == 1) btnVariosTitulos->setProperty("marcado", 0);
}

void TfrmBaixa::PreparaBaixa(bool reabreContas) {
  TDmTSI& dm = DmTSI();
  queMBC->Close();
  queMBC->Open();
  // Append triggers queMBCNewRecord, which fills the history, the direction and the user from the
  // open title.
  queMBC->Append();
  // The document number: the bank's number of the title, else its
  // duplicate or note number.
  const qint64 numDoc = lancamentoBaixa::DocumentoBaixa(queBaixa->FieldByName(QStringLiteral("NOSSONUM")).AsString(),
                                                       queBaixa->FieldByName(QStringLiteral("NUMDUPL")).AsInteger(),
                                                       queBaixa->FieldByName(QStringLiteral("NUMNOTA")).AsInteger());
  queMBC->FieldByName(QStringLiteral("NUMDOC")).SetAsInteger(numDoc);
  if (!conv::EmEdicao(*queBaixa)) queBaixa->Edit();
  // The write-off date has to be set before CalculaValores and DiasAtraso read it, and the company
  // before ediEmpresaExit looks for an account.
  queBaixa->FieldByName(QStringLiteral("DHBAIXA")).SetAsDateTime(DataServidor);
  queBaixa->FieldByName(QStringLiteral("CODUSUBAIXA")).SetAsInteger(dm.CodUsuLogado);
  queBaixa->FieldByName(QStringLiteral("CODEMPBAIXA")).SetValue(queBaixa->FieldByName(QStringLiteral("CODEMP")).Value());
  queBaixa->FieldByName(QStringLiteral("VLRVARCAMBIAL")).SetAsFloat(0);
  DataBaixa = DataServidor;
  ediEmpresaExit();
  // If the company may be chosen, its field is opened. Otherwise it is locked, and on request the
  // account list is reopened for company 0, which leaves the accounts open to every company and
  // those of company 0 itself.
  if (dmTGF().ParametrosFinanceiro.UtilEmpReceb) {
    frmBaixaLocal::Cinza(ediEmpresa, true);
  } else {
    if (reabreContas) AbreContasEmpresa(0);
    frmBaixaLocal::Cinza(ediEmpresa, false);
  }
  CalculaValores(DiasAtraso());
  const bool pagar = RecDespOrig == -1;
  // Fine and interest can be forgiven only on titles that are not payable, and each only when its
  // own limit event is configured.
  frmBaixaLocal::Cinza(ediVlrMultaLib, !pagar && dmTGF().EventoLimiteConfigurado(30));
  frmBaixaLocal::Cinza(ediVlrJuroLib, !pagar && dmTGF().EventoLimiteConfigurado(31));
}

void TfrmBaixa::AbreContasEmpresa(int codEmp) {
  // ctaAberta_ holds the company of the open list, so leaving the field without a change costs no
  // new query.
  if (queCta->Active() && ctaAberta_ == codEmp) return;
  queCta->Close();
  queCta->ParamByName(QStringLiteral("CODEMP")).SetAsInteger(codEmp);
  queCta->Open();
  ctaAberta_ = codEmp;
}

void TfrmBaixa::AbreParceiro() {
  const qint64 codParc = queBaixa->FieldByName(QStringLiteral("CODPARC")).AsInteger();
  // The same shortcut by partner: the name is read again only when the title belongs to another
  // one.
  if (queNome->Active() && nomeAberto_ == codParc) return;
  queNome->Close();
  queNome->ParamByName(QStringLiteral("CODPARC")).SetAsInteger(codParc);
  queNome->Open();
  nomeAberto_ = codParc;
}

void TfrmBaixa::queMBCNewRecord() {
  AbreParceiro();
  QString historico = queNome->IsEmpty() ? QString() : queNome->Fields(0).AsString();
  const QString doTitulo = queBaixa->FieldByName(QStringLiteral("HISTORICO")).AsString();
  // The partner's name is the default history. The title's own text replaces it only if the
  // setting asks for it and the text is not blank.
  if (dmTGF().ParametrosFinanceiro.HistoricoFinanceiro && !doTitulo.trimmed().isEmpty()) historico = doTitulo;
  queMBC->FieldByName(QStringLiteral("HISTORICO")).SetAsString(historico);
  queMBC->FieldByName(QStringLiteral("ORIGMOV")).SetAsString(QStringLiteral("F"));
  queMBC->FieldByName(QStringLiteral("RECDESP")).SetValue(queBaixa->FieldByName(QStringLiteral("RECDESP")).Value());
  queMBC->FieldByName(QStringLiteral("DTALTER")).SetAsDateTime(DataHoraServidor);
  queMBC->FieldByName(QStringLiteral("CODUSU")).SetAsInteger(DmTSI().CodUsuLogado);
  queMBC->FieldByName(QStringLiteral("CONCILIADO")).SetAsString(QStringLiteral("N"));
  queMBC->FieldByName(QStringLiteral("DHCONCILIACAO")).Clear();
}

void TfrmBaixa::ediEmpresaExit() {
  TDmTSI& dm = DmTSI();
  const int codEmp = static_cast<int>(queBaixa->FieldByName(QStringLiteral("CODEMPBAIXA")).AsInteger());
  AbreContasEmpresa(codEmp);
  if (!conv::EmEdicao(*queMBC)) queMBC->Edit();
  db::Field& conta = queMBC->FieldByName(QStringLiteral("CODCTABCOINT"));
  // The old account is dropped first, as it may not be valid for the new company.
  conta.Clear();
  // The preferences are tried in order: the user's account for the company, then the general
  // default. The result must be in the company's list; if it is not, it is cleared and the search
  // below takes over.
  if (const qint64 doUsuario = ContaPadraoUsuario(codEmp); doUsuario != 0) conta.SetAsInteger(doUsuario);
  if (conta.IsNull() && ContaPadrao > 0) conta.SetAsInteger(ContaPadrao);
  if (!conta.IsNull() && !LocalizaRegistro(*queCta, QStringLiteral("CODCTABCOINT"), conta.AsInteger())) conta.Clear();
  if (conta.IsNull()) {
    const qint64 doTitulo = queBaixa->FieldByName(QStringLiteral("CODCTABCOINT")).AsInteger();
    const int codBco = static_cast<int>(queBaixa->FieldByName(QStringLiteral("CODBCO")).AsInteger());
    // The title's own account comes first. After that the || chain stops at the first hit: an
    // exclusive account of the title's bank and company, an exclusive one of the company, then any
    // account of the company. Each search leaves queCta on the row it found, and the code is read
    // from that row, so the order of the calls is the order of preference.
    if (doTitulo != 0 && LocalizaRegistro(*queCta, QStringLiteral("CODCTABCOINT"), doTitulo))
      conta.SetAsInteger(doTitulo);
    else if (LocalizaContaBancoEmpresa(*queCta, codBco, codEmp, QStringLiteral("S")) ||
             LocalizaContaEmpresa(*queCta, codEmp, QStringLiteral("S")) || LocalizaRegistro(*queCta, QStringLiteral("CODEMP"), codEmp))
      conta.SetAsInteger(queCta->FieldByName(QStringLiteral("CODCTABCOINT")).AsInteger());
  }
  // The company's posting code for the title's direction.
  const QVariant lanc = dm.dba.SelectValue(
      RecDespOrig == 1 ? QStringLiteral("SELECT CODLANCBCOREC FROM TGFEMP WHERE CODEMP = :CODEMP")
                       : QStringLiteral("SELECT CODLANCBCOPAG FROM TGFEMP WHERE CODEMP = :CODEMP"),
      {{QStringLiteral("CODEMP"), {codEmp}}});
  // A missing or zero code leaves the movement's posting code as it is.
  if (lanc.isValid() && lanc.toLongLong() != 0) queMBC->FieldByName(QStringLiteral("CODLANC")).SetValue(lanc.toLongLong());
}

void TfrmBaixa::MostraDescricoes() {
  // The rows are read by index and the current record stays where it is; other methods rely on the
  // position of queCta. Both sides are trimmed, so " 10" finds "10", and an unknown code gives an
  // empty description.
  auto nome = [](db::DataSet* lista, const char* chave, const char* campo, const QString& codigo) {
    if (!lista || !lista->Active() || codigo.trimmed().isEmpty()) return QString();
    for (int i = 0; i < lista->RecordCount(); ++i) {
      const int k = lista->FieldByName(QLatin1String(chave)).Index();
      if (lista->TextAt(i, k, false).trimmed() == codigo.trimmed())
        return lista->TextAt(i, lista->FieldByName(QLatin1String(campo)).Index(), false);
    }
    return QString();
  };
  // The labels are tested because the fields are connected one after another while the window is
  // being built, when later labels do not exist yet.
  if (labTOP) labTOP->setText(nome(queTOP, "CODTIPOPER", "DESCROPER", pesTOP->text()));
  if (labConta) labConta->setText(nome(queCta, "CODCTABCOINT", "DESCRICAO", ediConta->text()));
  if (labCodLanc) labCodLanc->setText(nome(quedTGFHBC, "CODLANC", "DESCRLANCBCO", ediCodLanc->text()));
  if (labEmpresa) {
    const QString cod = ediEmpresa->text().trimmed();
    labEmpresa->setText(cod.isEmpty() ? QString()
                                      : DmTSI().dba.SelectValue(QStringLiteral("SELECT NOMEFANTASIA FROM TSIEMP WHERE CODEMP = :C"),
                                                                {{QStringLiteral("C"), {cod.toLongLong()}}})
                                            .toString());
  }
}

void TfrmBaixa::queBaixaAfterOpen() {
  // The mask leaves room for the day only; the calculations cut the field to its date as well.
  if (db::Field* f = queBaixa->FindField(QStringLiteral("DHBAIXA"))) f->EditMask = QStringLiteral("!99/99/9999;1;_");
}

void TfrmBaixa::FormShow() {
  TDmTSI& dm = DmTSI();
  DataLembrada = 0;
  // Direction 1 looks for types of kind "R", any other for kind "G".
  TipMov = RecDespOrig == 1 ? QStringLiteral("R") : QStringLiteral("G");
  queTOP->Close();
  queTOP->SQL = SqlTOP_.split(QLatin1Char('\n'));
  queBuscaTOP->SQL = SqlBuscaTOP_.split(QLatin1Char('\n'));
  const int topTitulo = static_cast<int>(queBaixa->FieldByName(QStringLiteral("CODTIPOPER")).AsInteger());
  // The write-off operation types the title's own allows: the same list
  // whatever the order of its rules.
  const QString restricao = preparaBaixa::RestricaoTOP(dm.dba, topTitulo, TipMov);
  if (!restricao.isEmpty()) {
    // The restriction goes into the list and into the check used by ValidaTOPBaixa alike, so a
    // code typed by hand is held to the same rule as one picked from the list.
    queTOP->SQL.append(restricao);
    queBuscaTOP->SQL.append(restricao);
  }
  queTOP->ParamByName(QStringLiteral("CODUSU")).SetAsInteger(dm.CodUsuLogado);
  queTOP->ParamByName(QStringLiteral("TIPMOV")).SetAsString(TipMov);
  // The order has to be the last line, after any restriction.
  queTOP->SQL.append(QStringLiteral("ORDER BY DESCROPER"));
  queTOP->Open();
  queBuscaTOP->ParamByName(QStringLiteral("TIPMOV")).SetAsString(TipMov);
  // The operation type: the user's default for the kind, else the first.
  qint64 top = TOPBaixaUsuario(RecDespOrig);
  if (top == 0 && !queTOP->IsEmpty()) {
    queTOP->First();
    top = queTOP->FieldByName(QStringLiteral("CODTIPOPER")).AsInteger();
  }
  if (!conv::EmEdicao(*queBaixa)) queBaixa->Edit();
  if (!conv::EmEdicao(*queMBC)) queMBC->Edit();
  if (top != 0) {
    queBaixa->FieldByName(QStringLiteral("CODTIPOPERBAIXA")).SetAsInteger(top);
    queMBC->FieldByName(QStringLiteral("CODTIPOPER")).SetAsInteger(top);
  } else {
    queBaixa->FieldByName(QStringLiteral("CODTIPOPERBAIXA")).Clear();
  }
  // The account: the user's for the company, the default, the title's, the
  // first of the list; an open register's account always.
  if (queMBC->FieldByName(QStringLiteral("CODCTABCOINT")).IsNull()) {
    qint64 conta = 0;
    if (ContaPadrao > 0) conta = ContaPadrao;
    if (conta == 0) conta = queBaixa->FieldByName(QStringLiteral("CODCTABCOINT")).AsInteger();
    if (conta == 0 && !queCta->IsEmpty()) {
      queCta->First();
      conta = queCta->FieldByName(QStringLiteral("CODCTABCOINT")).AsInteger();
    }
    if (conta != 0) queMBC->FieldByName(QStringLiteral("CODCTABCOINT")).SetAsInteger(conta);
  }
  // This comes after the choices above because the open register's account overrides them.
  if (dm.CaixaAberto != 0) queMBC->FieldByName(QStringLiteral("CODCTABCOINT")).SetAsInteger(dm.ContaCaixa);
  // The posting code: the first of the list for the direction.
  if (!quedTGFHBC->Active() || hbcAberto_ != RecDespOrig) {
    quedTGFHBC->Close();
    quedTGFHBC->ParamByName(QStringLiteral("TIPLANC")).SetAsInteger(RecDespOrig);
    quedTGFHBC->Open();
    hbcAberto_ = RecDespOrig;
  }
  if (!quedTGFHBC->IsEmpty()) {
    quedTGFHBC->First();
    if (!quedTGFHBC->FieldByName(QStringLiteral("CODLANC")).IsNull())
      queMBC->FieldByName(QStringLiteral("CODLANC")).SetValue(quedTGFHBC->FieldByName(QStringLiteral("CODLANC")).Value());
  }
  ediDTBaixa->setFocus();
  // FormShow needs the account list of the write-off company; if that list is already open, the
  // call returns at once.
  AbreContasEmpresa(static_cast<int>(queBaixa->FieldByName(QStringLiteral("CODEMPBAIXA")).AsInteger()));
  ValorTravado = FechamentoMoeda;
  // The title type's message.
  const qint64 tipTit = queBaixa->FieldByName(QStringLiteral("CODTIPTIT")).AsInteger();
  if (tipTit != 0) {
    queTGFTIT->Close();
    queTGFTIT->ParamByName(QStringLiteral("CODTIPTIT")).SetAsInteger(tipTit);
    queTGFTIT->Open();
    // The text is copied before the query closes, since the message box comes after the close.
    const QString msg = queTGFTIT->IsEmpty() ? QString() : queTGFTIT->FieldByName(QStringLiteral("EXIBBAIX")).AsString();
    queTGFTIT->Close();
    if (!msg.trimmed().isEmpty()) ui::ShowMessage(msg);
  }
  // The amount is set last, once the locked flag, which ValorAPagar reads, has been given its
  // value.
  DefineValorBaixa(ValorAPagar(false, {}));
  MostraDescricoes();
}

void TfrmBaixa::done(int r) {
  // The base call comes first because it stores the result that FormClose tests. With answers from
  // a caller, Mostra runs FormClose itself.
  TfTovOkCan::done(r);
  if (!Respostas) FormClose();
}

void TfrmBaixa::FormClose() {
  // The guard lets the closing work run once, even if done is called again.
  if (fechado_) return;
  fechado_ = true;
  if (result() != ui::mrOk) DescartaImpostosMensais();
  // The layout has to be saved while the grid's query is open; after the close its columns are
  // gone.
  if (queGrid->Active()) SalvaConfigGrade();
  ValorDevido = {};
  queGrid->CancelUpdates();
  queGrid->Close();
  queMBC->CancelUpdates();
  queMBC->Close();
  // The posting only borrowed this object through a plain pointer, so it may go once the window is
  // done.
  JuroMensal.reset();
}

void TfrmBaixa::FormDestroy() {
  if (queGrid->Active()) SalvaConfigGrade();
}

void TfrmBaixa::CarregaConfigGrade() {
  // The columns of one title: its value paid, history, bank number and
  // type; the write-off date, bank and bar code when the setting shows them,
  // the reconciliation date when write-offs are reconciled.
  const bool extras = DmTSI().ParamLogico(QStringLiteral("EXIBVTEXTRA")) == QLatin1String("S");
  const bool concilia = dmTGF().ParametrosFinanceiro.ConciliaBaixaAutomatica;
  static const QHash<QString, QString> rotulos = {
      {QStringLiteral("VLRBAIXA"), QStringLiteral("Vlr.Baixa")},       {QStringLiteral("HISTORICO"), QStringLiteral("Histórico")},
      {QStringLiteral("NOSSONUM"), QStringLiteral("Nosso Número")},    {QStringLiteral("CODTIPTIT"), QStringLiteral("Tipo Título")},
      {QStringLiteral("DHBAIXA"), QStringLiteral("Dt.Baixa")},         {QStringLiteral("CODBCO"), QStringLiteral("Banco")},
      {QStringLiteral("CODBARRA"), QStringLiteral("Código de Barras")}, {QStringLiteral("DTALTER"), QStringLiteral("Dt.Conciliação")},
      {QStringLiteral("VLRDESDOB"), QStringLiteral("Valor Baixa")}};
  QStringList ordem = {QStringLiteral("NOSSONUM"), QStringLiteral("CODTIPTIT"), QStringLiteral("VLRBAIXA"), QStringLiteral("HISTORICO")};
  for (int i = 0; i < queGrid->FieldCount(); ++i) {
    db::Field& f = queGrid->Fields(i);
    const QString n = f.FieldName();
    f.ReadOnly = false;
    f.Visible = ordem.contains(n) || (extras && (n == QLatin1String("DHBAIXA") || n == QLatin1String("CODBCO") ||
                                                 n == QLatin1String("CODBARRA"))) ||
                (n == QLatin1String("DTALTER") && concilia);
    if (rotulos.contains(n)) f.DisplayLabel = rotulos.value(n);
    if (n == QLatin1String("DTALTER")) f.DisplayFormat = QStringLiteral("dd/mm/yyyy");
  }
  // The user's saved order and widths.
  QStringList conf;
  TDmTSI& dm = DmTSI();
  dm.CarregarConfiguracao(dm.CodUsuLogado, QStringLiteral("TfrmBaixa"), conf);
  // The "=" is part of the comparison, so a search for campo1 does not match the line of campo10.
  auto valor = [&conf](const QString& chave) {
    for (const QString& l : conf)
      if (l.startsWith(chave + QLatin1Char('='))) return l.mid(chave.size() + 1);
    return QString();
  };
  QStringList salva;
  // The entries are numbered from 0 and the reading stops at the first missing number. A saved
  // column that the query no longer has is skipped without ending the loop.
  for (int n = 0;; ++n) {
    const QString nome = valor(QStringLiteral("campo%1").arg(n));
    if (nome.isEmpty()) break;
    db::Field* f = queGrid->FindField(nome);
    if (!f) continue;
    salva << nome;
    bool ok = false;
    const int largura = valor(QStringLiteral("Wcampo%1").arg(n)).toInt(&ok);
    // A width that is missing, not a number or zero leaves the column's default.
    if (ok && largura > 0) f->DisplayWidth = largura;
  }
  // Without a usable saved entry the default order stays.
  if (!salva.isEmpty()) ordem = salva;
  if (auto* g = qobject_cast<TTovGrade*>(GridTitulos); g && g->Modelo()) {
    g->Modelo()->SetColumnOrder(ordem);
    g->AplicaLayout();
  }
}

void TfrmBaixa::SalvaConfigGrade() {
  QStringList conf;
  auto* g = qobject_cast<TTovGrade*>(GridTitulos);
  if (!g || !g->Modelo()) return;
  // The shown columns in the order the user left them.
  QHeaderView* h = g->horizontalHeader();
  // An empty header would save an empty layout over the user's own, so nothing is saved.
  if (h->count() == 0) return;
  // The walk goes by position on screen: if columns A, B, C were dragged to C, A, B, it writes
  // campo0=C, campo1=A and campo2=B, the order CarregaConfigGrade reads back.
  for (int visual = 0; visual < h->count(); ++visual) {
    const db::Field* f = g->Modelo()->FieldAt(h->logicalIndex(visual));
    if (!f) continue;
    conf << QStringLiteral("campo%1=%2").arg(visual).arg(f->FieldName())
         << QStringLiteral("Wcampo%1=%2").arg(visual).arg(f->DisplayWidth);
  }
  TDmTSI& dm = DmTSI();
  // A failure to save is ignored here, so it cannot keep the window from closing.
  Ignora("TfrmBaixa::SalvaConfigGrade", "a disposição da grade não é essencial",
         [&] { dm.SalvarConfiguracao(dm.CodUsuLogado, QStringLiteral("TfrmBaixa"), conf); });
}

void TfrmBaixa::comBancoEnter() {
  if (!quelTSIBco->Active()) quelTSIBco->Open();
}

bool TfrmBaixa::comBancoNotInList(int codBco) {
  comBancoEnter();
  bool inclui = false, altera = false, exclui = false, prop = false, especiais = false;
  DmTSI().PegaAcessoForm(QStringLiteral("TfTSIBco"), inclui, altera, exclui, prop, especiais);
  QString nome;
  // The name is asked only of a user who may insert banks. Without that right, on cancel or with a
  // blank name, the code is reported as invalid and false is returned.
  if (inclui && ui::Ui().InputQuery(QStringLiteral("Banco Inexistente"), QStringLiteral("Informe o Nome do banco:"), nome) &&
      !nome.trimmed().isEmpty()) {
    quelTSIBco->Append();
    quelTSIBco->FieldByName(QStringLiteral("CODBCO")).SetAsInteger(codBco);
    quelTSIBco->FieldByName(QStringLiteral("NOMEBCO")).SetAsString(nome.trimmed());
    // The abbreviation is the first 15 characters of the name; a shorter name is taken whole.
    quelTSIBco->FieldByName(QStringLiteral("ABREVIATURA")).SetAsString(nome.trimmed().left(15));
    quelTSIBco->Post();
    return true;
  }
  ui::ShowMessage(QStringLiteral("Banco inválido!"));
  return false;
}

void TfrmBaixa::btnBaixaProdutoClick() {
  const qint64 nuFin = queBaixa->FieldByName(QStringLiteral("NUFIN")).AsInteger();
  const QString cancelado = QStringLiteral("Cancelado a pedido do usuário.");
  Decimal total;
  {
    TfrmBaixaProduto produtos(this);
    if (produtos.BaixaPorProduto(nuFin) != ui::mrOk) throw Exception(cancelado);
    total = produtos.TotalProdutos;
    RecebimentosProduto = produtos.Recebimentos;
  }
  // The amount paid follows the products chosen; the posting records their
  // receipts with the write-off.
  DefineValorBaixa(Campo("VLRBAIXA") - Campo("VLRDESDOB") + total);
  try {
    btnOKClick();
  } catch (const Exception& e) {
    // On any refusal the receipts are dropped; otherwise a later plain OK would record them with a
    // write-off that is not by product.
    RecebimentosProduto.clear();
    // The message text is the link to btnOKClick, which throws it when the user declines the
    // question about the difference. Its wording must stay the same in both places. Other errors
    // pass on with the amount left as it is.
    if (e.Message() != QLatin1String("Corrija o valor da baixa.")) throw;
    // Undoes the exchange made above: 90 + 50 - 40 = 100.
    DefineValorBaixa(Campo("VLRDESDOB") + Campo("VLRBAIXA") - total);
    throw Exception(cancelado);
  }
}

void TfrmBaixa::btnOutrosImpostosClick() {
  const qint64 nuFin = queBaixa->FieldByName(QStringLiteral("NUFIN")).AsInteger();
  // The list is passed on only if it names several titles, which the comma shows; otherwise the
  // single number is enough.
  TfrmOutrosImpostosFin::ExibeImpostos(ListaNuFin.contains(QLatin1Char(',')) ? ListaNuFin : QString(), nuFin, true, this);
  // A locked amount is not recomputed, whatever was changed in the tax window.
  if (ValorTravado) return;
  // The monthly taxes come before the amount, since ValorAPagar includes them.
  if (CalculaMensalReceita || RecDespOrig == -1) CalculaImpostosMensais(nuFin);
  calOutrosImps->setText(dmTGF().TotalOutrosImpostos(nuFin).Texto(2));
  DefineValorBaixa(ValorAPagar(false, {}));
}

// ---- the values -------------------------------------------------------------------------

Decimal TfrmBaixa::Campo(const char* nome) const { return Dec(queBaixa->FindField(QLatin1String(nome))); }

valoresBaixa::TTituloBaixa TfrmBaixa::TituloAtual() const {
  valoresBaixa::TTituloBaixa t;
  auto texto = [this](const char* c) { return queBaixa->FieldByName(QLatin1String(c)).AsString(); };
  t.NuFin = queBaixa->FieldByName(QStringLiteral("NUFIN")).AsInteger();
  // The movement's direction is used once its row exists; before that the title's own is taken.
  t.RecDesp = queMBC->Active() && !queMBC->IsEmpty() ? static_cast<int>(queMBC->FieldByName(QStringLiteral("RECDESP")).AsInteger())
                                                     : RecDespOrig;
  t.DesdobDupl = texto("DESDOBDUPL").trimmed();
  t.CodMoeda = static_cast<int>(queBaixa->FieldByName(QStringLiteral("CODMOEDA")).AsInteger());
  // Code 0 means no currency, so it is not looked up.
  t.MoedaVariavel = t.CodMoeda != 0 && dmTGF().MoedaVariavel(t.CodMoeda);
  t.NossoNum = texto("NOSSONUM");
  t.DtVenc = queBaixa->FieldByName(QStringLiteral("DTVENC")).AsDateTime();
  t.DhBaixa = queBaixa->FieldByName(QStringLiteral("DHBAIXA")).AsDateTime();
  t.VlrDesdob = Campo("VLRDESDOB");
  t.DespCart = Campo("DESPCART");
  t.VlrVendor = Campo("VLRVENDOR");
  t.VlrMultaNegoc = Campo("VLRMULTANEGOC");
  t.VlrJuroNegoc = Campo("VLRJURONEGOC");
  t.VlrDesc = Campo("VLRDESC");
  t.VlrIrf = Campo("VLRIRF");
  t.VlrIss = Campo("VLRISS");
  t.VlrInss = Campo("VLRINSS");
  t.CartaoDesc = Campo("CARTAODESC");
  t.IrfRetido = texto("IRFRETIDO") == QLatin1String("S");
  t.IssRetido = texto("ISSRETIDO") == QLatin1String("S");
  t.InssRetido = texto("INSSRETIDO") == QLatin1String("S");
  t.OutrosImpostos = dmTGF().TotalOutrosImpostos(t.NuFin);
  t.ImpostosMensais = dmTGF().TotalImpostosMensais(t.NuFin);
  // The fine and interest as stored (the rows as read).
  if (queGrid->Active() && !queGrid->IsEmpty()) {
    // CalculaValores writes its results over the fine and interest of queBaixa, so these are read
    // from the grid's row. With a stored fine of 5 and a computed one of 12, the next computation
    // again starts from 5.
    t.VlrMultaGravada = Dec(queGrid->FindField(QStringLiteral("VLRMULTA")));
    t.VlrJuroGravado = Dec(queGrid->FindField(QStringLiteral("VLRJURO")));
  } else {
    t.VlrMultaGravada = Campo("VLRMULTA");
    t.VlrJuroGravado = Campo("VLRJURO");
  }
  return t;
}

int TfrmBaixa::DiasAtraso() {
  return valoresBaixa::DiasAtraso(queBaixa->FieldByName(QStringLiteral("DHBAIXA")).AsDateTime(),
                                  queBaixa->FieldByName(QStringLiteral("DTVENC")).AsDateTime(), DataServidor);
}

void TfrmBaixa::MarcaValores(bool validos, const QString& erro) {
  // The flag matters besides the disabled button, because Responde and btnBaixaProdutoClick call
  // btnOKClick directly. The error kept here is the one it then throws.
  ValoresValidos = validos;
  ErroValores = validos ? QString() : erro;
  btnOK->setEnabled(validos);
  labErroValores->setText(ErroValores);
  labErroValores->setVisible(!ErroValores.isEmpty());
}

void TfrmBaixa::CalculaValores(int dias) {
  TDmTSI& dm = DmTSI();
  try {
    if (!conv::EmEdicao(*queBaixa)) queBaixa->Edit();
    // The nulls become zeros in the record itself before the values are read and shown.
    ZerarSeNull(*queBaixa);
    const TdmTGF::TParametrosFinanceiro& p = dmTGF().ParametrosFinanceiro;
    const valoresBaixa::TTituloBaixa t = TituloAtual();
    // The accrual of an index-currency title runs undone: the months it
    // would replace are deleted for the computation only, and are written
    // by the posting.
    auto acumulacao = [this, &dm, &p](const valoresBaixa::TTituloBaixa& tb, Decimal& juro, Decimal& multa) {
      // Created at the first need and kept, because EfetivaBaixa hands the same object to the
      // posting.
      if (!JuroMensal) JuroMensal = std::make_unique<TdmCalcJuroMensal>(dm, p);
      const TDateTime data = os::DateOf(tb.DhBaixa);
      // The database work is rolled back, but juro and multa are references to memory and keep
      // their results. Inside, the state is cleared and the replaceable months deleted before the
      // new accrual is computed.
      dm.dba.RunUndone([&] {
        JuroMensal->LimpaCalculo();
        JuroMensal->ExcluiJuroMensalNaoContabilizado(tb.NuFin, data);
        JuroMensal->ConfereJuroMensalPosterior(tb.NuFin, data);
        JuroMensal->CalculaJuroMensal(tb.NuFin, tb.CodMoeda, tb.VlrDesdob, tb.VlrVendor, tb.DtVenc, data, juro, multa);
      });
    };
    auto descObrig = [&dm, &p](const valoresBaixa::TTituloBaixa& tb) {
      return valoresBaixa::DescontoObrigatorio(dm.dba, p.DescontoObrigatorio, tb.NossoNum, tb.DhBaixa);
    };
    Valores = valoresBaixa::CalculaValores(t, dias, p, acumulacao, descObrig);
    JuroObrigatorio = Valores.JuroObrigatorio;
    // The releases granted for the title, as a write-off without a window takes them.
    std::optional<Decimal> multaLib, juroLib;
    // The releases may change Valores, so they are applied after the calculation and before the
    // fields are filled from it.
    lancamentoBaixa::AplicaLiberacoes(dm.dba, t.NuFin, Valores, multaLib, juroLib);
    if (multaLib) queBaixa->FieldByName(QStringLiteral("VLRMULTALIB")).SetAsFloat(multaLib->Valor());
    if (juroLib) queBaixa->FieldByName(QStringLiteral("VLRJUROLIB")).SetAsFloat(juroLib->Valor());
    queBaixa->FieldByName(QStringLiteral("VLRMULTA")).SetAsFloat(Valores.VlrMulta.Valor());
    queBaixa->FieldByName(QStringLiteral("VLRJURO")).SetAsFloat(Valores.VlrJuro.Valor());
    queBaixa->FieldByName(QStringLiteral("VLRDESC")).SetAsFloat(Valores.VlrDesc.Valor());
    // A mandatory discount is not open to typing.
    if (Valores.DescontoObrigatorio) frmBaixaLocal::Cinza(ediVlrDesc, false);
    // The amount is computed after the fields above are written, because ValorAPagar reads them
    // from the record.
    DefineValorBaixa(ValorAPagar(false, {}));
    labAtraso->setText(QStringLiteral("Dias de Atraso: ") + QString::number(dias));
    MarcaValores(true);
  } catch (const Exception& e) {
    // The amounts shown are not those of this date: "&Ok" waits for a
    // computation that succeeds.
    MarcaValores(false, e.Message());
    // The error goes on to the caller: while a title is being loaded it stops the opening.
    // RecalculaProtegido is the variant for a window that is already open.
    throw;
  }
}

void TfrmBaixa::RecalculaProtegido(int dias) {
  try {
    CalculaValores(dias);
  } catch (const Exception& e) {
    // The window stays open and the user can enter another date; CalculaValores has already
    // disabled OK.
    ui::Ui().ShowError(e.Message());
  }
}

// Computes the amount due from the current fields and keeps it in ValorDevido. It does not touch
// VLRBAIXA; callers that want it shown pass the result to DefineValorBaixa. With tabelaParcial the
// other taxes are totalled for the amount really paid.
Decimal TfrmBaixa::ValorAPagar(bool tabelaParcial, Decimal pago) {
  const qint64 nuFin = queBaixa->FieldByName(QStringLiteral("NUFIN")).AsInteger();
  const Decimal liquido = dmTGF().ValorLiquido(*queBaixa);
  const Decimal vlrBaixa = Campo("VLRBAIXA");
  // Closing and reopening empties the table, so a partial payment from an earlier call is not
  // counted again.
  RxImpBaixaParcial->Close();
  RxImpBaixaParcial->Open();
  Decimal outros;
  // The partial row is made only for a real partial payment: on a title of 100, a total of 60 goes
  // through the table, while a total of 100, a zero payment or a locked amount uses the ordinary
  // total.
  if (!ValorTravado && tabelaParcial && !vlrBaixa.Zero() && vlrBaixa != Campo("VLRDESDOB") && !pago.Zero()) {
    RxImpBaixaParcial->Append();
    RxImpBaixaParcial->FieldByName(QStringLiteral("VLRBAIXAPARCIAL")).SetAsFloat(pago.Valor());
    RxImpBaixaParcial->FieldByName(QStringLiteral("VLRBAIXATOTAL")).SetAsFloat(liquido.Valor());
    RxImpBaixaParcial->Post();
    outros = dmTGF().TotalOutrosImpostos(nuFin, RxImpBaixaParcial);
  } else {
    outros = dmTGF().TotalOutrosImpostos(nuFin);
  }
  const db::Field* coluna = queBaixa->FindField(QStringLiteral("OUTROSIMPOSTOS"));
  // The monthly taxes computed in the window stand in for the stored ones
  // (they are not written until the posting).
  const bool mensaisDaJanela = (ValorTravado && RecDespOrig == -1) || MensaisCalculados;
  ValorDevido = valoresBaixa::ValorAPagar(liquido, mensaisDaJanela, mensaisDaJanela ? -1 : RecDespOrig,
                                          dmTGF().TotalImpostosMensais(nuFin), ImpostosMensais, coluna != nullptr, Dec(coluna),
                                          outros);
  return ValorDevido;
}

void TfrmBaixa::DefineValorBaixa(Decimal valor) {
  // Edit mode is ensured first, as this is also called after steps that leave the record unedited.
  if (!conv::EmEdicao(*queBaixa)) queBaixa->Edit();
  queBaixa->FieldByName(QStringLiteral("VLRBAIXA")).SetAsFloat(valor.Valor());
  // The button for several titles is refreshed along with each new amount.
  HabilitaVariosTitulos();
}

void TfrmBaixa::AjustaDiferencaBaixa(Decimal pago) {
  // The amount due is taken before discount and interest are rewritten, since both enter into it.
  // The helper changes the two local values, which are then written back; btnOKClick uses this
  // when a shortfall is accepted as discount or an excess as interest.
  const Decimal a = ValorAPagar(false, {});
  Decimal desc = Campo("VLRDESC"), juro = Campo("VLRJURO");
  valoresBaixa::AjustaDiferencaBaixa(a, pago, desc, juro);
  if (!conv::EmEdicao(*queBaixa)) queBaixa->Edit();
  queBaixa->FieldByName(QStringLiteral("VLRDESC")).SetAsFloat(desc.Valor());
  queBaixa->FieldByName(QStringLiteral("VLRJURO")).SetAsFloat(juro.Valor());
}

void TfrmBaixa::CalculaImpostosMensais(qint64 nuFin) {
  // The tax module writes the rows it computes: here they are computed for
  // the amount only and undone; the posting records them (GravaImpostosMensais).
  TDmTSI& dm = DmTSI();
  Decimal mensais;
  const Decimal vlrBaixa = Campo("VLRBAIXA");
  const TDateTime dhBaixa = queBaixa->FieldByName(QStringLiteral("DHBAIXA")).AsDateTime();
  // The result lands in a local and reaches the member only afterwards, so a failed computation
  // leaves the previous total in place.
  dm.dba.RunUndone([&] { mensais = valoresBaixa::ImpostosMensais(TdmImpostos::Instancia(), nuFin, vlrBaixa, AjusteDesconto, dhBaixa); });
  ImpostosMensais = mensais;
  // From now on ValorAPagar takes the window's total and not the stored one.
  MensaisCalculados = true;
  ediOutrosImpMensais->setText(ImpostosMensais.TextoRegional(2));
  DefineValorBaixa(ValorAPagar(false, {}));
}

void TfrmBaixa::GravaImpostosMensais() {
  // Runs inside the posting's transaction through GravaNaTransacao. The same computation as the
  // preview is repeated there, now without being undone and with the final amount and date; if the
  // window computed none, nothing is recorded.
  if (!MensaisCalculados) return;
  ImpostosMensais = valoresBaixa::ImpostosMensais(TdmImpostos::Instancia(), queBaixa->FieldByName(QStringLiteral("NUFIN")).AsInteger(),
                                                  Campo("VLRBAIXA"), AjusteDesconto,
                                                  queBaixa->FieldByName(QStringLiteral("DHBAIXA")).AsDateTime());
}

void TfrmBaixa::DescartaImpostosMensais() {
  // Nothing of them was kept in the database.
  ImpostosMensais = {};
  // With the flag down ValorAPagar goes back to the stored totals. The amount shown is not changed
  // here; that is up to the caller.
  MensaisCalculados = false;
  ediOutrosImpMensais->setText(Decimal().TextoRegional(2));
}

void TfrmBaixa::AtualizaCotacaoBaixa() {
  const int codMoeda = static_cast<int>(queBaixa->FieldByName(QStringLiteral("CODMOEDA")).AsInteger());
  // Titles without a currency, or with one that does not vary, need no quote.
  if (codMoeda == 0 || !dmTGF().MoedaVariavel(codMoeda)) return;
  // What must survive the Cancel below is read first and written back afterwards. The typed
  // amounts do not survive, so both callers compute the values again after this call.
  const TDateTime data = os::DateOf(queBaixa->FieldByName(QStringLiteral("DHBAIXA")).AsDateTime());
  const QVariant empresa = queBaixa->FieldByName(QStringLiteral("CODEMPBAIXA")).Value();
  const QVariant top = queBaixa->FieldByName(QStringLiteral("CODTIPOPERBAIXA")).Value();
  const Decimal vlrMoeda = Campo("VLRMOEDA");
  // The values typed before the change are discarded.
  if (conv::EmEdicao(*queBaixa)) queBaixa->Cancel();
  queBaixa->Edit();
  // Date 0 means that no write-off date has been set yet, and the field is then left alone.
  if (data != 0) queBaixa->FieldByName(QStringLiteral("DHBAIXA")).SetAsDateTime(data);
  queBaixa->FieldByName(QStringLiteral("CODEMPBAIXA")).SetValue(empresa);
  queBaixa->FieldByName(QStringLiteral("CODTIPOPERBAIXA")).SetValue(top);
  queBaixa->FieldByName(QStringLiteral("CODUSUBAIXA")).SetAsInteger(DmTSI().CodUsuLogado);
  queBaixa->FieldByName(QStringLiteral("VLRVARCAMBIAL")).SetAsFloat(0);
  queBaixa->FieldByName(QStringLiteral("VLRMOEDA")).SetAsFloat(vlrMoeda.Valor());
  queBaixa->FieldByName(QStringLiteral("VLRMOEDABAIXA")).SetAsFloat(0);
  const TDateTime dtNeg = os::DateOf(queBaixa->FieldByName(QStringLiteral("DTNEG")).AsDateTime());
  // A title loaded before its write-off date is set is quoted at the
  // server date, the date it is about to get.
  const TDateTime dataCotacao = data != 0 ? data : DataServidor;
  // Negotiated on the quote date and without a stored quote, the title keeps both quotes at zero.
  if (dtNeg == dataCotacao && vlrMoeda.Zero()) return;
  Decimal negociacao = vlrMoeda;
  // A quote stored with the title has priority; only when it is zero is the one of the negotiation
  // date looked up.
  if (negociacao.Zero()) negociacao = valoresBaixa::CotacaoBaixa(codMoeda, dtNeg);
  const Decimal baixa = valoresBaixa::CotacaoBaixa(codMoeda, dataCotacao);
  queBaixa->FieldByName(QStringLiteral("VLRMOEDA")).SetAsFloat(negociacao.Valor());
  queBaixa->FieldByName(QStringLiteral("VLRMOEDABAIXA")).SetAsFloat(baixa.Valor());
}

void TfrmBaixa::ZerarSeNull(db::DataSet& ds) {
  // Only nulls are replaced, so a typed value stays, and a column the dataset lacks is skipped.
  // The record must be in edit mode.
  for (const char* c : {"VLRMULTA", "VLRJURO", "VLRDESC", "CARTAODESC", "DESPCART", "VLRVARCAMBIAL", "VLRMOEDA",
                        "VLRMOEDABAIXA", "VLRMULTALIB", "VLRJUROLIB", "VLRMULTAEMBUT", "VLRJUROEMBUT"})
    if (db::Field* f = ds.FindField(QLatin1String(c)); f && f->IsNull()) f->SetAsFloat(0);
}

bool TfrmBaixa::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::FocusIn) {
    if (o == ediDTBaixa) Protegido([this] { ediDTBaixaEnter(); });
    if (o == ediVlrBaixa) Protegido([this] { ediVlrBaixaEnter(); });
  }
  // The focus events are only observed; they go on to the base class, so the fields still react to
  // them.
  return TfTovOkCan::eventFilter(o, e);
}

void TfrmBaixa::ediDTBaixaEnter() { DataLembrada = os::DateOf(queBaixa->FieldByName(QStringLiteral("DHBAIXA")).AsDateTime()); }

void TfrmBaixa::ediDtBaixaChange() {
  TDmTSI& dm = DmTSI();
  const TDateTime data = os::DateOf(queBaixa->FieldByName(QStringLiteral("DHBAIXA")).AsDateTime());
  DataBaixa = data;
  const TdmTGF::TParametrosFinanceiro& p = dmTGF().ParametrosFinanceiro;
  // While the window is being filled in, a date outside the period is only pointed out; btnOKClick
  // is where it is refused.
  if (SetupFeito && !DataDentroJanela(dm, static_cast<int>(p.DiasRetroacao), static_cast<int>(p.DiasFuturo), data))
    ui::ShowMessage(QStringLiteral("A data da baixa deve observar os parâmetros de \"Dias para Retroação\"\re \"Dias para"
                                   " Lançamentos Futuros\"."));
  // Leaving the field with the same date changes nothing, so values typed in the meantime are not
  // computed over.
  if (data == DataLembrada) return;
  try {
    AtualizaCotacaoBaixa();
  } catch (const Exception& e) {
    // Without a quote the amounts on screen do not belong to this date, so OK is disabled. The
    // date is remembered all the same, so leaving the field again does not repeat the error.
    MarcaValores(false, e.Message());
    ui::Ui().ShowError(e.Message());
    DataLembrada = data;
    return;
  }
  const double dias = data - os::DateOf(queBaixa->FieldByName(QStringLiteral("DTVENC")).AsDateTime());
  // A payment before the due date counts as zero days late: due on the 10th, paid on the 13th
  // gives 3, paid on the 8th gives 0.
  RecalculaProtegido(dias > 0 ? static_cast<int>(std::nearbyint(dias)) : 0);
  if (CalculaMensalReceita || RecDespOrig == -1) {
    int a1, m1, d1, a2, m2, d2;
    os::DecodeDate(DataServidor, a1, m1, d1);
    os::DecodeDate(data, a2, m2, d2);
    // Both dates are reduced to the first day of their month, so that whole months are compared.
    const TDateTime inicioServidor = os::EncodeDate(a1, m1, 1), inicioData = os::EncodeDate(a2, m2, 1);
    // With the server in March: a date in March drops the taxes and computes them anew; a date in
    // February does the same but drops them again below, so none remain; a date in April keeps the
    // taxes already there and computes them only if they are zero.
    if (inicioServidor >= inicioData) DescartaImpostosMensais();
    if (ImpostosMensais.Zero()) Protegido([&] { CalculaImpostosMensais(queBaixa->FieldByName(QStringLiteral("NUFIN")).AsInteger()); });
    if (inicioServidor > inicioData) DescartaImpostosMensais();
  }
  DataLembrada = data;
  // A new date leaves the payment with several titles (its rows are discarded).
  if (TagVariasFormPag == 1) Protegido([this] { btnVariasFormPagClick(); });
}

void TfrmBaixa::ediVlrDescExit() {
  // The grid's row still holds the stored discount and card fee, with which the typed ones are
  // compared.
  const Decimal descGravado = queGrid->Active() && !queGrid->IsEmpty() ? Dec(queGrid->FindField(QStringLiteral("VLRDESC"))) : Decimal();
  const Decimal cartaoGravado =
      queGrid->Active() && !queGrid->IsEmpty() ? Dec(queGrid->FindField(QStringLiteral("CARTAODESC"))) : Decimal();
  const Decimal desc = Campo("VLRDESC"), cartao = Campo("CARTAODESC");
  // The third test covers the way back: if 10 was typed and then the stored value again, the
  // fields match, but the adjustment of the first change is still set and has to be recomputed.
  if (desc != descGravado || cartao != cartaoGravado || !AjusteDesconto.Zero()) {
    AjusteDesconto = valoresBaixa::AjusteDesconto(descGravado, desc, cartaoGravado, cartao);
    // The monthly taxes depend on the adjustment, so the old ones are dropped before they are
    // computed with the new one.
    DescartaImpostosMensais();
    if (CalculaMensalReceita || RecDespOrig == -1) CalculaImpostosMensais(queBaixa->FieldByName(QStringLiteral("NUFIN")).AsInteger());
  }
  DefineValorBaixa(ValorAPagar(false, {}));
}

void TfrmBaixa::ediVlrBaixaEnter() {
  ValorAPagar(false, {});
  btnVariosTitulos->setEnabled(false);
  // Paying with several titles and typing a total exclude each other, so entering the total leaves
  // that mode.
  if (TagVariasFormPag == 1) btnVariasFormPagClick();
}

void TfrmBaixa::ediVlrBaixaExit() {
  // The amount due is recomputed for the comparison; the typed total stays
  // (a short payment is settled at "&Ok": discount or a pending title).
  ValorAPagar(false, {});
  HabilitaVariosTitulos();
}

// ---- confirmation --------------------------------------------------------------------------

int TfrmBaixa::CodEmpBaixa() const { return static_cast<int>(queBaixa->FieldByName(QStringLiteral("CODEMPBAIXA")).AsInteger()); }
int TfrmBaixa::CodTipOperBaixa() const {
  return static_cast<int>(queBaixa->FieldByName(QStringLiteral("CODTIPOPERBAIXA")).AsInteger());
}
qint64 TfrmBaixa::ContaBaixa() const { return queMBC->FieldByName(QStringLiteral("CODCTABCOINT")).AsInteger(); }
int TfrmBaixa::CodLanc() const { return static_cast<int>(queMBC->FieldByName(QStringLiteral("CODLANC")).AsInteger()); }
QString TfrmBaixa::Historico() const { return queMBC->FieldByName(QStringLiteral("HISTORICO")).AsString(); }

void TfrmBaixa::ValidaTOPBaixa() {
  db::Field& top = queBaixa->FieldByName(QStringLiteral("CODTIPOPERBAIXA"));
  if (top.IsNull() || top.AsString().trimmed().isEmpty()) {
    // The focus goes to the field before the throw, so the user lands there once the message is
    // closed.
    pesTOP->setFocus();
    throw Exception(QStringLiteral("A TOP para a baixa deve ser informada !"));
  }
  const int codigo = static_cast<int>(top.AsInteger());
  queBuscaTOP->Close();
  queBuscaTOP->ParamByName(QStringLiteral("CODIGO")).SetAsInteger(codigo);
  queBuscaTOP->ParamByName(QStringLiteral("TIPMOV")).SetAsString(TipMov);
  queBuscaTOP->Open();
  // Code 0 skips this test. For other codes an empty result also covers a type of the wrong kind
  // or one ruled out by the title's restriction, as FormShow added that to the query.
  if (codigo != 0 && (queBuscaTOP->IsEmpty() || queBuscaTOP->FieldByName(QStringLiteral("ATIVO")).AsString() != QLatin1String("S")))
    throw Exception(QStringLiteral("A TOP não está ativa !"));
  DmRestTOP().ValidaRestricoesTOPSemTPV(codigo, queBaixa->FieldByName(QStringLiteral("CODPARC")).AsInteger(),
                                        static_cast<int>(queBaixa->FieldByName(QStringLiteral("CODEMP")).AsInteger()),
                                        static_cast<int>(queBaixa->FieldByName(QStringLiteral("CODVEND")).AsInteger()),
                                        DmTSI().CodUsuLogado, queBaixa->FieldByName(QStringLiteral("SERIENOTA")).AsString());
}

void TfrmBaixa::btnOKClick() {
  TDmTSI& dm = DmTSI();
  // Confirms in four stages: checks that write nothing, the comparison of the amount due with the
  // amount paid, the question about a difference, and the posting. A refusal is an exception that
  // leaves the window open; the window closes only after EfetivaBaixa succeeds.
  if (!ValoresValidos)
    throw Exception(ErroValores.isEmpty() ? QStringLiteral("Corrija o valor da baixa.") : ErroValores);
  const TDateTime data = os::DateOf(queBaixa->FieldByName(QStringLiteral("DHBAIXA")).AsDateTime());
  if (dm.CaixaAberto != 0 && data != DataServidor)
    throw Exception(QStringLiteral("Controle de caixa não está preparado para data diferente da data do servidor."));
  // Taking the focus makes the field being edited run its exit, so that the amounts read below
  // include the last entry even if OK came from the keyboard.
  btnOK->setFocus();
  const qint64 nuFin = queBaixa->FieldByName(QStringLiteral("NUFIN")).AsInteger();
  // The catalogue is asked first, so the query does not run on a database that lacks the column.
  if (UsaAntecipBaixa && dm.dba.Catalog().Column(QStringLiteral("TGFABF"), QStringLiteral("NUANTECIPA"))) {
    const QString antecipacao =
        dm.dba.SelectValue(QStringLiteral("SELECT NUANTECIPA FROM TGFABF WHERE NUFIN = :NUFIN"), {{QStringLiteral("NUFIN"), {nuFin}}})
            .toString()
            .trimmed();
    if (!antecipacao.isEmpty())
      throw Exception(QStringLiteral("Esse título pertence a Antecipação de Baixa número ") + antecipacao +
                      QStringLiteral(", não pode ser baixado individualmente."));
  }
  if (ValorTravado && !ImpostosMensais.Zero())
    throw Exception(QStringLiteral("Não é permitido baixa de duplicatas com cálculo de impostos mensais, deve-se baixar separadamente."));
  const TdmTGF::TParametrosFinanceiro& p = dmTGF().ParametrosFinanceiro;
  // An empty reconciliation date, which is 0, passes.
  if (p.ConciliaBaixaAutomatica && datConc->Value() != 0 && os::DateOf(datConc->Value()) < data)
    throw Exception(QStringLiteral("Data da Conciliação não pode ser anterior à Data da Baixa."));
  const Decimal vlrBaixa = Campo("VLRBAIXA");
  // A negative amount is accepted only for a title whose history is exactly "TROCO".
  if (vlrBaixa < Decimal() && queBaixa->FieldByName(QStringLiteral("HISTORICO")).AsString() != QLatin1String("TROCO"))
    throw Exception(QStringLiteral("Valor da Baixa não pode ser menor que zero."));
  if (!DataDentroJanela(dm, static_cast<int>(p.DiasRetroacao), static_cast<int>(p.DiasFuturo), data))
    throw Exception(QStringLiteral("Data da baixa fora do período permitido !"));
  ValidaTOPBaixa();
  if (queMBC->FieldByName(QStringLiteral("CODCTABCOINT")).IsNull()) throw Exception(QStringLiteral("A conta deve ser informada!"));
  // The search also puts queCta on the chosen account, and the next check reads the exclusive
  // operator from that row.
  if (!LocalizaRegistro(*queCta, QStringLiteral("CODCTABCOINT"), ContaBaixa()))
    throw Exception(QStringLiteral("A conta informada não existe no banco de dados!\nVerifique a empresa da baixa."));
  dm.ValidaContaDoCaixa(static_cast<int>(ContaBaixa()), static_cast<int>(queCta->FieldByName(QStringLiteral("CODOPEREXCL")).AsInteger()));
  ValidaContaMoeda();
  if (p.UtilEmpReceb && queBaixa->FieldByName(QStringLiteral("CODEMPBAIXA")).IsNull()) {
    ediEmpresa->setFocus();
    throw Exception(QStringLiteral("Você deve especificar uma empresa para a Baixa !"));
  }
  // The user may raise the interest but not go below the mandatory part: with 5.00 required, 4.99
  // is refused.
  if (!JuroObrigatorio.Zero() && Campo("VLRJURO") < JuroObrigatorio)
    throw Exception(QStringLiteral("O Valor do juro é obrigatório e foi calculado em: ") +
                    os::CurrToStr(JuroObrigatorio.Valor()) + QStringLiteral("."));
  // The answers of an earlier attempt are cleared, since OK may be pressed again after a refusal.
  ValorTroco = {};
  ValorCredito = {};
  MantemPendente = false;
  EscolhaExcesso = modelosBaixa::TJurosTroco::Juros;
  // What the amount paid means.
  pnlBotoes->setEnabled(false);
  // The destructor enables the buttons again on each way out, including the exceptions below.
  // While they are disabled, a second press cannot start another posting.
  struct Reabre {
    QWidget* w;
    ~Reabre() { w->setEnabled(true); }
  } reabre{pnlBotoes};
  // With several titles the rows pay.
  const bool varios = TagVariasFormPag == 1;
  if (varios) {
    // The row still being edited is posted first, so that it enters the total paid.
    if (conv::EmEdicao(*queGrid)) queGrid->Post();
    queGridAfterPost();
  }
  ValorPago = varios ? TotalPago : vlrBaixa;
  // Here the amount due is computed for the payment actually made, so a partial payment carries
  // its own share of the other taxes.
  ValorAPagarFinal = ValorAPagar(true, ValorPago);
  const Decimal r = ValorAPagarFinal, n = ValorPago;
  // Less was paid than is due. The question gets a full picture of the title, and its answer
  // decides whether the rest becomes a discount or a pending title.
  if (r > n) {
    if (p.BaixaIntegral && RecDespOrig == 1) throw Exception(QStringLiteral("Baixa deve ser integral."));
    if (!ImpostosMensais.Zero())
      throw Exception(QStringLiteral("Para título que possui Outros Impostos Mensais,\no sistema ainda não está preparado para"
                                     " baixar com valor inferior."));
    const valoresBaixa::TTituloBaixa t = TituloAtual();
    modelosBaixa::TTituloPendencia tp;
    tp.RecDesp = RecDespOrig;
    tp.VlrDesdob = t.VlrDesdob;
    tp.VlrVendor = t.VlrVendor;
    tp.VlrMulta = Campo("VLRMULTA");
    tp.VlrJuro = Campo("VLRJURO");
    tp.DespCart = t.DespCart;
    tp.VlrDesc = t.VlrDesc;
    tp.CartaoDesc = t.CartaoDesc;
    tp.VlrIrf = t.VlrIrf;
    tp.VlrInss = t.VlrInss;
    tp.VlrIss = t.VlrIss;
    tp.TipMulta = queBaixa->FieldByName(QStringLiteral("TIPMULTA")).AsString().toInt();
    tp.TipJuro = queBaixa->FieldByName(QStringLiteral("TIPJURO")).AsString().toInt();
    tp.IrfRetido = t.IrfRetido;
    tp.InssRetido = t.InssRetido;
    tp.IssRetido = t.IssRetido;
    tp.JuroNegoc = t.VlrJuroNegoc;
    tp.MultaNegoc = t.VlrMultaNegoc;
    tp.JuroLib = Campo("VLRJUROLIB");
    tp.MultaLib = Campo("VLRMULTALIB");
    tp.JuroEmbut = Campo("VLRJUROEMBUT");
    tp.MultaEmbut = Campo("VLRMULTAEMBUT");
    tp.DtVenc = t.DtVenc;
    tp.OutrosImpostos = t.OutrosImpostos;
    const TdmTGF::TTotaisImpostosBaixa tot = dmTGF().TotaisImpostosBaixaParcial();
    tp.OutrosImpPendentes = tot.Diferidos + tot.PendentesProporcionais;
    AjusteDesconto = {};
    PergDescPen = std::make_unique<TfrmPergDescPen>(this);
    PergDescPen->Carrega(tp, r, n, AjusteDesconto, ImpostosMensais);
    // Proportional mode applies to a title in a currency that does not vary, and to a payment that
    // does not cover the embedded charges: with interest of 8 and a fine of 4, a payment of 10 is
    // below 12.
    if ((t.CodMoeda != 0 && !t.MoedaVariavel) || vlrBaixa < Campo("VLRJUROEMBUT") + Campo("VLRMULTAEMBUT"))
      PergDescPen->ModoProporcional();
    PergDescPen->rdbDesconto->setVisible(!FechamentoMoeda);
    bool aceito;
    if (Respostas) {
      // Answered by the caller: the question's own steps without a window.
      for (const QString& m : PergDescPen->Modelo.Mostra()) Q_UNUSED(m);
      // The caller's wish for a discount is dropped where the window would hide that option.
      PergDescPen->Modelo.ConsiderarDesconto = Respostas->ConsiderarDesconto && !FechamentoMoeda;
      aceito = Respostas->ConfirmaPendencia;
      if (aceito) PergDescPen->Modelo.Confirma();
    } else {
      aceito = PergDescPen->exec() == ui::mrOk;
    }
    // Declining puts the taxes and the adjustment back to a fresh computation before the message
    // that btnBaixaProdutoClick recognises is thrown.
    if (!aceito) {
      DescartaImpostosMensais();
      AjusteDesconto = {};
      if (CalculaMensalReceita || RecDespOrig == -1) Protegido([&] { CalculaImpostosMensais(nuFin); });
      throw Exception(QStringLiteral("Corrija o valor da baixa."));
    }
    if (PergDescPen->Modelo.ConsiderarDesconto) {
      // With 100 due and 90 paid, the title is written off at 90 and the missing 10 is settled in
      // its values, so nothing stays pending.
      DefineValorBaixa(n);
      AjustaDiferencaBaixa(n);
    } else {
      MantemPendente = true;
    }
  } else if (r < n) {
    TfilJurosTroco escolha(this);
    escolha.DefineDiferenca(n, r);
    // A credit needs an amount that is not locked, a title type configured for credits, and a
    // receivable.
    const bool credito = !ValorTravado && TipTitCredCli != 0 && RecDespOrig == 1;
    if (credito) escolha.AdicionaCreditoCompensar();
    bool aceito;
    if (Respostas) {
      // An answer asking for a credit that is not on offer is refused, since the model would not
      // hold that option.
      const int pos = Respostas->Excesso == modelosBaixa::TJurosTroco::CreditoCompensar && !credito ? -1 : Respostas->Excesso;
      if (pos < 0) throw Exception(QStringLiteral("Corrija o valor da baixa."));
      escolha.Modelo.Escolhe(pos);
      aceito = Respostas->ConfirmaExcesso;
    } else {
      aceito = escolha.exec() == ui::mrOk;
    }
    if (!aceito) throw Exception(QStringLiteral("Corrija o valor da baixa."));
    EscolhaExcesso = escolha.Escolhida();
    // With 100 due and 120 paid: as interest, the write-off becomes 120 and the 20 goes into the
    // title's values; as change, it returns to 100 and 20 is handed back; as credit, it stays at
    // 120 and 20 is carried over. With several titles the rows pay, so the change branch leaves
    // the total alone.
    switch (EscolhaExcesso) {
      case modelosBaixa::TJurosTroco::Juros:
        DefineValorBaixa(n);
        AjustaDiferencaBaixa(n);
        break;
      case modelosBaixa::TJurosTroco::Troco:
        if (!varios) DefineValorBaixa(r);
        ValorTroco = n - r;
        break;
      case modelosBaixa::TJurosTroco::CreditoCompensar:
        ValorCredito = n - r;
        break;
    }
  }
  if (!EfetivaBaixa()) return;
  done(ui::mrOk);
}

bool TfrmBaixa::EfetivaBaixa() {
  TDmTSI& dm = DmTSI();
  namespace lb = lancamentoBaixa;
  // Everything the posting needs is copied into this structure, so it does not depend on the
  // window's controls. The two borrowed parts, the accrual object and the callbacks, are valid for
  // the call because the window outlives it.
  lb::TLancamentoBaixa l;
  l.NuFin = queBaixa->FieldByName(QStringLiteral("NUFIN")).AsInteger();
  l.VlrDesdobOrig = VlrDesdobOrig;
  l.RecDespOrig = RecDespOrig;
  l.DtAlterOrig = DtAlterOrig;
  l.DhBaixa = os::DateOf(queBaixa->FieldByName(QStringLiteral("DHBAIXA")).AsDateTime());
  l.CodEmpBaixa = CodEmpBaixa();
  // A null type leaves the structure's default in place and is not passed as 0.
  if (!queBaixa->FieldByName(QStringLiteral("CODTIPOPERBAIXA")).IsNull()) l.CodTipOperBaixa = CodTipOperBaixa();
  l.CodCtaBcoInt = static_cast<int>(ContaBaixa());
  l.CodLanc = CodLanc();
  l.Historico = Historico();
  l.NumDoc = queMBC->FieldByName(QStringLiteral("NUMDOC")).AsInteger();
  l.DtConciliacao = datConc->Value();
  // The values as shown: the computed ones with what the user typed over them.
  l.Valores = Valores;
  l.Valores.VlrMulta = Campo("VLRMULTA");
  l.Valores.VlrJuro = Campo("VLRJURO");
  l.Valores.VlrDesc = Campo("VLRDESC");
  l.Valores.JuroObrigatorio = JuroObrigatorio;
  for (const char* c : {"VLRMULTALIB", "VLRJUROLIB"}) {
    db::Field* f = queBaixa->FindField(QLatin1String(c));
    // An absent release differs from one of zero, so a null field is not copied.
    if (!f || f->IsNull()) continue;
    (QLatin1String(c) == QLatin1String("VLRMULTALIB") ? l.VlrMultaLib : l.VlrJuroLib) = Campo(c);
  }
  // The posting's own column list drives the copy: each column that the title has and that is not
  // null goes over under its name, so a column added there is picked up here.
  for (int c = 0; c < lb::kColunas; ++c) {
    const QString nome = lb::NomeColuna(static_cast<lb::Coluna>(c));
    if (db::Field* f = queBaixa->FindField(nome); f && !f->IsNull()) l.ValoresDigitados[nome] = Dec(f);
  }
  for (const char* c : {"IRFRETIDO", "ISSRETIDO", "INSSRETIDO"})
    if (db::Field* f = queBaixa->FindField(QLatin1String(c)); f && !f->IsNull())
      l.MarcasDigitadas[QLatin1String(c)] = f->AsString();
  LancamentoMoeda(l);
  l.VlrPago = ValorPago;
  l.ImpostosMensais = ImpostosMensais;
  l.ValorTravado = ValorTravado;
  l.DataMovimentoServidor = DataMovimento;
  // The window keeps ownership. The pointer is null if no accrual was computed.
  l.JuroMensal = JuroMensal.get();
  l.Pagamentos = LinhasPagamento();
  l.SimulacaoVisivel = panSimula && panSimula->isVisibleTo(this);
  if (db::Field* f = queGrid->FindField(QStringLiteral("CODCTABCOINT"))) l.ContaPorLinha = TagVariasFormPag == 1 && f->Visible;
  // The questions were answered by this window: their answers are handed
  // over, never asked again; a question this window did not ask is left
  // unanswered (the posting refuses the amount).
  const bool curto = ValorAPagarFinal > ValorPago, excesso = ValorAPagarFinal < ValorPago;
  l.PerguntaPendencia = [this, curto](modelosBaixa::TPergDescPen& p) {
    // Without a shortfall, or without one of the two decisions taken, the answer is no.
    if (!curto || !PergDescPen || (!MantemPendente && !PergDescPen->Modelo.ConsiderarDesconto)) return false;
    p = PergDescPen->Modelo;
    return true;
  };
  l.PerguntaExcesso = [this, excesso](modelosBaixa::TJurosTroco&) -> std::optional<modelosBaixa::TJurosTroco::Escolha> {
    if (!excesso) return std::nullopt;
    return EscolhaExcesso;
  };
  // Called by the posting within its transaction, so the monthly taxes and the product receipts
  // stand or fall with the write-off. The title number is captured by value.
  l.GravaNaTransacao = [this, &dm, nuFin = l.NuFin](const lb::TResultadoBaixa&) {
    GravaImpostosMensais();
    if (!RecebimentosProduto.empty()) baixaProduto::GravaRecebimentos(dm.dba, nuFin, RecebimentosProduto);
  };
  // A refusal leaves nothing written and the window open.
  const lb::TResultadoBaixa r = lb::Baixa(dm, l);
  NuFinPendente = r.NuFinPendente;
  ListaNuBco = r.ListaNuBco;
  ListaNuFin = QString::number(l.NuFin);
  // When several titles paid, their numbers replace the single one, as in "15,16,17";
  // btnOutrosImpostosClick tells the two cases apart by the comma.
  if (!r.NuFinsPagamento.isEmpty()) {
    QStringList nufins;
    for (const qint64 n : r.NuFinsPagamento) nufins << QString::number(n);
    ListaNuFin = nufins.join(QLatin1Char(','));
  }
  lb::ConcluiBaixa(dm, l.NuFin, r, l.CodCtaBcoInt);
  return true;
}

// ---- helpers of the unit ------------------------------------------------------------------

bool LocalizaContaBancoEmpresa(db::DataSet& contas, int codBco, int codEmp, const QString& exclusiva) {
  // On success the dataset stays on the row found, and ediEmpresaExit reads the account from it;
  // on failure it stands at the end.
  for (contas.First(); !contas.Eof(); contas.Next())
    if (contas.FieldByName(QStringLiteral("CODBCO")).AsInteger() == codBco &&
        contas.FieldByName(QStringLiteral("CODEMP")).AsInteger() == codEmp &&
        contas.FieldByName(QStringLiteral("EXCLUSIVA")).AsString() == exclusiva)
      return true;
  return false;
}

bool LocalizaContaEmpresa(db::DataSet& contas, int codEmp, const QString& exclusiva) {
  // The same contract as above without the bank: the position after a hit is part of the result.
  for (contas.First(); !contas.Eof(); contas.Next())
    if (contas.FieldByName(QStringLiteral("CODEMP")).AsInteger() == codEmp &&
        contas.FieldByName(QStringLiteral("EXCLUSIVA")).AsString() == exclusiva)
      return true;
  return false;
}

void FormataCamposValor(db::DataSet& ds) {
  for (int i = 0; i < ds.FieldCount(); ++i) {
    db::Field& f = ds.Fields(i);
    const QString n = f.FieldName();
    if (f.DataType() != db::FieldType::Float) continue;
    // The quotes must be tested first, since their names also contain "VLR" and would otherwise
    // get two decimals: a quote of 5.1234 shows as 5.12340 and not as 5.12.
    if (n == QLatin1String("VLRMOEDA") || n == QLatin1String("VLRMOEDABAIXA")) {
      f.DisplayFormat = QStringLiteral("####,###,##0.00000");
      f.EditMask = QString();
    } else if (n == QLatin1String("CARTAODESC") || n == QLatin1String("DESPCART") || n == QLatin1String("VENDOR") ||
               n.contains(QLatin1String("VLR"))) {
      f.DisplayFormat = QStringLiteral("####,###,##0.00");
    }
  }
}

QList<qint64> TitulosBaixaNota(qint64 nuNota) {
  db::Query q(nullptr, &DmTSI().dba);
  // Takes the note's open, non-provisional titles whose instalment in the payment terms is marked
  // for write-off. The instalment is matched by the absolute sequence, so a title with sequence -2
  // belongs to instalment 2.
  q.SQL = {QStringLiteral("SELECT F.NUFIN FROM TGFFIN F, TGFCAB C, TGFPPG P WHERE F.NUNOTA = :NUNOTA AND F.PROVISAO = 'N'"
                          " AND C.NUNOTA = :NUNOTA AND C.CODTIPVENDA = P.CODTIPVENDA AND ABS(F.SEQUENCIA) = P.SEQUENCIA"
                          " AND P.BAIXA = 'S' AND F.DHBAIXA IS NULL ORDER BY F.NUFIN")};
  q.setObjectName(QStringLiteral("queBaixaNota"));
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q.Open();
  QList<qint64> r;
  for (; !q.Eof(); q.Next()) r << q.FieldByName(QStringLiteral("NUFIN")).AsInteger();
  return r;
}

int BaixaTitulosNota(qint64 nuNota, bool donoTransacao, const TRespostasBaixa* respostas) {
  int baixados = 0;
  // The list is read in full before the first write-off, so the loop does not depend on a query
  // whose rows are being changed. Each title gets its own window; a cancelled one is not counted
  // and the next one follows, while an exception ends the loop.
  for (const qint64 nuFin : TitulosBaixaNota(nuNota)) {
    std::unique_ptr<TfrmBaixa> janela(FabricaBaixa()(nullptr));
    janela->DonoTransacao = donoTransacao;
    if (respostas) janela->Respostas = *respostas;
    janela->ConfiguraBaixaIndividual();
    if (janela->BaixaTitulo(nuFin) == ui::mrOk) ++baixados;
  }
  return baixados;
}

TFabricaBaixa& FabricaBaixa() {
  // Returned by reference, so a caller may put another factory in its place. The static is created
  // at the first use, which makes the order of initialisation between units irrelevant.
  static TFabricaBaixa fabrica = [](QWidget* pai) { return new TfrmBaixa(pai); };
  return fabrica;
}

void RegistraBaixa() {
  // The factory is looked up when a window is opened and not at registration, so a replacement
  // made later still takes effect.
  ui::RegistraClasse(QStringLiteral("TfrmBaixa"), [](QWidget* p) -> QWidget* { return FabricaBaixa()(p); });
}
