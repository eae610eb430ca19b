/*
 * Lets a manager release a note from its limits (discounts, credit, lateness, stock, freight,
 * price-table date) and stores the result as one text in TGFLIB. Showing the dialog loads the note
 * through ediNuNotaExit, which keeps a snapshot of the stored release and then fills the note,
 * credit, discount and margin parts in that order, since the later ones use values set by
 * CarregaNota. OK first runs the manager check of the base class, then merges what this manager
 * may change with what is stored. The write happens under a lock on the note and is refused if the
 * row no longer matches the snapshot.
 */
#include "commercial/central/frmSenhaLiberacao.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/componentes/TovGrade.h"
#include "base/conversoes.h"
#include "base/security/frmLibera.h"
#include "base/security/senha.h"
#include "base/servicos/ExibeLiberacaoLimites.h"
#include "base/servicos/IFrmLimiteVodeDuzu.h"
#include "commercial/central/frmVerMargem.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/notes/rotinasNotas.h"
#include "pricing/dmAtrasoComercial.h"
#include "pricing/dmMargem.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Conflito.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "platform/os/Regional.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace frmSenhaLiberacao {

using num::Decimal;

// Sets plain black in the other case, so a field that was red for one note is reset when the next
// one is loaded into the same dialog.
void Vermelho(QWidget* w, bool vermelho) {
  QPalette p = w->palette();
  p.setColor(QPalette::Text, vermelho ? QColor(Qt::red) : QColor(Qt::black));
  w->setPalette(p);
}

Decimal Dec(const QVariantMap& l, const char* c) { return Decimal::De(conv::Numero(l, c)); }

}  // namespace frmSenhaLiberacao
}  // namespace

// The modal run goes through a replaceable function, so the dialog can be driven without blocking
// in exec by assigning another one. The returned int is the dialog result.
std::function<int(TfrmSenhaLiberacao&)> ExecutaSenhaLiberacao = [](TfrmSenhaLiberacao& d) { return d.exec(); };

// The controls are built first because the parameters read afterwards show, hide or enable them. A
// disabled check box still takes the stored release on loading and is read again on OK, so
// disabling it keeps the stored choice instead of dropping it.
TfrmSenhaLiberacao::TfrmSenhaLiberacao(TDmTSI& dm, QWidget* parent) : TfrmSenhaGerenteEstoque(parent), dm_(dm) {
  setObjectName(QStringLiteral("frmSenhaLiberacao"));
  setWindowTitle(QStringLiteral("Liberação"));
  HelpContext = 1013;
  CriaControles();
  TabFunc = static_cast<int>(dm_.ParamInteiro(QStringLiteral("TABFUNCCOCA")));
  AliqDesc = static_cast<int>(dm_.ParamInteiro(QStringLiteral("ALIQDESC")));
  AceitaCSenha = dm_.ParamLogico(QStringLiteral("ACEITACSENHA")) == QLatin1String("S");
  LimCIF = dm_.ParamDecimal(QStringLiteral("LIMCIF"));
  NomeRazaoParc = static_cast<int>(dm_.ParamInteiro(QStringLiteral("NOMERAZAOPARC")));
  popExibeLimZuvo->setVisible(TabFunc != 0);
  chkEstoque->setEnabled(AceitaCSenha);
  chkCIF->setEnabled(LimCIF > 0);
  dmMargem = new TdmMargem(dm_, this);
  dmMargem->Preparar(true);
  queMargem = new db::Query(this, &dm_.dba);
  queMargem->setObjectName(QStringLiteral("queMargem"));
  queProdMargem = new db::Query(this, &dm_.dba);
  queProdMargem->setObjectName(QStringLiteral("queProdMargem"));
  // Both queries start from the same margin statement; the second also receives the product code
  // and description, so the lower grid can tell the products apart.
  MontaSqlMargem(*dmMargem, *queMargem, {}, QString());
  MontaSqlMargem(*dmMargem, *queProdMargem, {QStringLiteral(", ITE.CODPROD, PRO.DESCRPROD")},
                 QStringLiteral("ITE.CODPROD, PRO.DESCRPROD"));
  for (db::Query* q : {queMargem, queProdMargem}) {
    q->AddCalcField(QStringLiteral("MCF"), db::FieldType::Float).DisplayLabel = QStringLiteral("M.Ctb/Fatur. (%)");
    q->FieldByName(QStringLiteral("MCF")).DisplayFormat = QStringLiteral("#0.00%");
    // Margin as a percentage of the sale, for each row: MARGEMCONTRIB 25 and VALORVENDA 200 give
    // 25 / 200 * 100 = 12.5. A null sale value is treated as zero, which avoids dividing by it.
    q->OnCalcFields = [](db::DataSet& ds) {
      const db::Field& venda = ds.FieldByName(QStringLiteral("VALORVENDA"));
      const double v = venda.IsNull() ? 0 : venda.AsFloat();
      if (v == 0) return;  // empty when the division fails
      ds.FieldByName(QStringLiteral("MCF")).SetAsFloat(
          (num::Decimal::De(ds.FieldByName(QStringLiteral("MARGEMCONTRIB")).AsFloat()) / num::Decimal::De(v) *
           num::Decimal::Inteiro(100))
              .Valor());
    };
    // The caption of the cost column comes from the margin module, and it can be set only once the
    // fields exist. FindField allows for a statement without that column.
    q->OnFieldsDefined = [this](db::DataSet& ds) {
      if (db::Field* f = ds.FindField(QStringLiteral("CUSTOGERENCIAL"))) f->DisplayLabel = dmMargem->DescrCusto;
    };
  }
  griMargem->SetDataSet(queMargem);
  griProdMargem->SetDataSet(queProdMargem);
  if (dm_.ChavesDV.LiberacaoEmTSILIB) OcultaLiberacoes();
}

TfrmSenhaLiberacao::~TfrmSenhaLiberacao() = default;

// Adds this dialog's controls to the centre and button panels built by the base class. Nothing is
// loaded here; the fields are filled by the Carrega methods once a note number is known.
void TfrmSenhaLiberacao::CriaControles() {
  auto* lay = qobject_cast<QVBoxLayout*>(pnlCentro->layout());
  if (!lay) lay = new QVBoxLayout(pnlCentro);
  pnlFiguras = new QWidget(pnlCentro);
  pnlFiguras->setObjectName(QStringLiteral("pnlFiguras"));
  auto* grade = new QGridLayout(pnlFiguras);
  // Fields are read-only unless asked otherwise. The editable ones are the note number and the
  // three amounts that btnOKClick reads back: ediLimite, ediDesc and ediDescTN.
  auto edit = [this](const char* nome, bool leitura = true) {
    auto* e = new QLineEdit(pnlFiguras);
    e->setObjectName(QLatin1String(nome));
    e->setReadOnly(leitura);
    e->setAlignment(Qt::AlignRight);
    return e;
  };
  ediNuNota = edit("ediNuNota", false);
  ediParceiro = edit("ediParceiro");
  ediParceiro->setAlignment(Qt::AlignLeft);
  ediVlrNota = edit("ediVlrNota");
  ediLimite = edit("ediLimite", false);
  ediDebito = edit("ediDebito");
  ediPercDesc = edit("ediPercDesc");
  ediDesc = edit("ediDesc", false);
  ediDescMaxTN = edit("ediDescMaxTN");
  ediDescTN = edit("ediDescTN", false);
  ediDiasAtraso = edit("ediDiasAtraso");
  ediAtrasado = edit("ediAtrasado");
  calDtVigor = new QDateEdit(pnlFiguras);
  calDtVigor->setObjectName(QStringLiteral("calDtVigor"));
  calDtVigor->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  labDebito = new QLabel(QStringLiteral("Débito total:"), pnlFiguras);
  // Next free grid row, shared by the lambda and the debt line below. After the ten lines it is
  // 10, which is then the row span of the releases box.
  int l = 0;
  auto linha = [&](const QString& legenda, QWidget* a, QWidget* b = nullptr) {
    grade->addWidget(new QLabel(legenda, pnlFiguras), l, 0);
    grade->addWidget(a, l, 1);
    if (b) grade->addWidget(b, l, 2);
    ++l;
  };
  linha(QStringLiteral("Nro Único (*):"), ediNuNota);
  linha(QStringLiteral("Parceiro:"), ediParceiro);
  linha(QStringLiteral("Valor da Nota:"), ediVlrNota);
  linha(QStringLiteral("Limite de Crédito:"), ediLimite);
  // Placed by hand instead of through the lambda because the label must stay reachable:
  // CarregaCredito replaces its text with the caption of the period used.
  grade->addWidget(labDebito, l, 0);
  grade->addWidget(ediDebito, l++, 1);
  linha(QStringLiteral("% Desconto total:"), ediPercDesc, ediDesc);
  linha(QStringLiteral("% Limite do Tip.Negoc.:"), ediDescMaxTN, ediDescTN);
  linha(QStringLiteral("Atraso (dias):"), ediDiasAtraso);
  linha(QStringLiteral("Atrasado:"), ediAtrasado);
  linha(QStringLiteral("Data Tabela Preço:"), calDtVigor);

  grpLiberacoes = new QGroupBox(QStringLiteral(" Liberações: "), pnlFiguras);
  grpLiberacoes->setObjectName(QStringLiteral("grpLiberacoes"));
  auto* layLib = new QVBoxLayout(grpLiberacoes);
  auto chk = [&](const char* nome, const QString& texto, const QString& chave) {
    auto* c = new QCheckBox(texto, grpLiberacoes);
    c->setObjectName(QLatin1String(nome));
    c->setToolTip(chave);
    layLib->addWidget(c);
    return c;
  };
  chkDescTotal = chk("chkDescTotal", QStringLiteral("Desconto Produto"), QStringLiteral("Prod="));
  chkDescTipNegoc = chk("chkDescTipNegoc", QStringLiteral("Desc. Tipo Negociação"), QStringLiteral("TipNeg="));
  chkLimCred = chk("chkLimCred", QStringLiteral("Limite de crédito"), QStringLiteral("Limit="));
  chkAtraso = chk("chkAtraso", QStringLiteral("Atraso"), QStringLiteral("Atraso"));
  chkTempoInativo = chk("chkTempoInativo", QStringLiteral("Tempo Inativo"), QStringLiteral("Inativo"));
  chkEstoque = chk("chkEstoque", QStringLiteral("Estoque"), QStringLiteral("Est="));
  chkCIF = chk("chkCIF", QStringLiteral("Limite Frete CIF"), QStringLiteral("CIF="));
  chkDtVigor = chk("chkDtVigor", QStringLiteral("Data Tabela Preço"), QStringLiteral("Dt="));
  grade->addWidget(grpLiberacoes, 0, 3, l, 1);
  lay->insertWidget(0, pnlFiguras);

  pagLiberacao = new QTabWidget(pnlCentro);
  pagLiberacao->setObjectName(QStringLiteral("pagLiberacao"));
  tbsJustificativa = new QWidget;
  tbsJustificativa->setObjectName(QStringLiteral("tbsJustificativa"));
  auto* layJ = new QVBoxLayout(tbsJustificativa);
  memJustificativa = new QPlainTextEdit(tbsJustificativa);
  memJustificativa->setObjectName(QStringLiteral("memJustificativa"));
  layJ->addWidget(memJustificativa);
  // Keeps the justification to 255 characters. Setting the text emits the signal again, but the
  // second pass finds exactly 255 and stops: a pasted text of 300 is cut once. btnOKClick applies
  // the same limit before writing.
  connect(memJustificativa, &QPlainTextEdit::textChanged, this, [this] {
    const QString t = memJustificativa->toPlainText();
    if (t.size() > 255) memJustificativa->setPlainText(t.left(255));
  });
  tbsMargem = new QWidget;
  tbsMargem->setObjectName(QStringLiteral("tbsMargem"));
  auto* layM = new QVBoxLayout(tbsMargem);
  griMargem = new TTovGrade(tbsMargem);
  griMargem->setObjectName(QStringLiteral("griMargem"));
  griMargem->setMaximumHeight(70);
  griProdMargem = new TTovGrade(tbsMargem);
  griProdMargem->setObjectName(QStringLiteral("griProdMargem"));
  layM->addWidget(griMargem);
  layM->addWidget(griProdMargem, 1);
  pagLiberacao->addTab(tbsJustificativa, QStringLiteral("Justificativa"));
  pagLiberacao->addTab(tbsMargem, QStringLiteral("Margem de Contribuição"));
  lay->addWidget(pagLiberacao, 1);

  auto* barra = qobject_cast<QBoxLayout*>(pnlBotoes->layout());
  labAliqICMS = new QLabel(QStringLiteral("Alíquota ICMS:"), pnlBotoes);
  ediAliqICMS = new QLineEdit(QStringLiteral("0"), pnlBotoes);
  ediAliqICMS->setObjectName(QStringLiteral("ediAliqICMS"));
  ediAliqICMS->setMaximumWidth(60);
  btnICM = new QPushButton(QStringLiteral("Refaz &Gasto"), pnlBotoes);
  btnICM->setObjectName(QStringLiteral("btnICM"));
  // Without this, Enter in the dialog could press this button instead of the default one, as push
  // buttons in a QDialog are auto-default.
  btnICM->setAutoDefault(false);
  if (barra) {
    barra->insertWidget(0, labAliqICMS);
    barra->insertWidget(1, ediAliqICMS);
    barra->insertWidget(2, btnICM);
  }
  popLiberacao = new QMenu(this);
  popExibeLimZuvo = popLiberacao->addAction(QStringLiteral("Exibe Limite Zuvo..."));
  popExibeLimZuvo->setObjectName(QStringLiteral("popExibeLimZuvo"));
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { popLiberacao->exec(mapToGlobal(p)); });
  connect(popExibeLimZuvo, &QAction::triggered, this, [this] { Protegido([this] { popExibeLimZuvoClick(); }); });
  connect(btnICM, &QPushButton::clicked, this, [this] { Protegido([this] { btnICMClick(); }); });
  // The focus has already moved when the signal arrives, so it tells where the user is going.
  // Leaving for Cancel or Help skips the check; otherwise an invalid number would pull the focus
  // back and keep the user from closing the dialog.
  connect(ediNuNota, &QLineEdit::editingFinished, this, [this] {
    QWidget* foco = QApplication::focusWidget();
    if (foco == btnCancela || foco == btnHelp) return;
    Protegido([this] { ediNuNotaExit(); });
  });
  connect(ediSenha, &QLineEdit::editingFinished, this, [this] { Protegido([this] { ediSenhaExit(); }); });
  // Drops the connections the button already has, because btnHelpClickLiberacao calls btnHelpClick
  // itself and the help would otherwise open twice.
  disconnect(btnHelp, nullptr, nullptr, nullptr);
  connect(btnHelp, &QPushButton::clicked, this, [this] { Protegido([this] { btnHelpClickLiberacao(); }); });
  resize(720, 560);
}

// Reduces the dialog to the note number and the price-table date. Only the display changes: the
// hidden fields are still filled on loading and read by btnOKClick.
void TfrmSenhaLiberacao::OcultaLiberacoes() {
  ocultas_ = true;
  grpLiberacoes->hide();
  for (QLineEdit* e : {ediParceiro, ediVlrNota, ediLimite, ediDebito, ediPercDesc, ediDesc, ediDescMaxTN, ediDescTN,
                       ediDiasAtraso, ediAtrasado}) {
    e->hide();
    auto* grade = qobject_cast<QGridLayout*>(pnlFiguras->layout());
    // Finds the grid row of the field so that the label in column 0 can be hidden with it. ediDesc
    // and ediDescTN share a row with another field, so their label is simply hidden twice.
    const int i = grade->indexOf(e);
    int linha, col, rs, cs;
    grade->getItemPosition(i, &linha, &col, &rs, &cs);
    if (QLayoutItem* it = grade->itemAtPosition(linha, 0))
      if (it->widget()) it->widget()->hide();
  }
  // The note number and the price-table date are what the frame keeps: it
  // shrinks to those two lines.
  pnlFiguras->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  auto* grade = qobject_cast<QGridLayout*>(pnlFiguras->layout());
  grade->setVerticalSpacing(0);
  // Discards the cached sizes, so that the minimum height read next is calculated without the
  // controls just hidden.
  grade->invalidate();
  pnlFiguras->setMaximumHeight(pnlFiguras->minimumSizeHint().height());
  resize(width(), 340);
}

// ---- showing and loading a note -------------------------------------------------------------------

void TfrmSenhaLiberacao::showEvent(QShowEvent* e) {
  TfrmSenhaGerenteEstoque::showEvent(e);
  FormShowLiberacao();
}

// Clears what the previous use left behind: the attempt count, the accepted flag and the margin
// tab, which stays hidden until ediSenhaExit has checked a manager. With NuNota 0 nothing is
// loaded and the user types the number.
void TfrmSenhaLiberacao::FormShowLiberacao() {
  Tentativas = 0;
  aceito_ = false;
  pagLiberacao->setTabVisible(1, false);
  ediNomeUsu->setToolTip(QString());
  if (NuNota == 0) {
    ediNuNota->setFocus();
    return;
  }
  ediNuNota->setText(QString::number(NuNota));
  // Comes before loading on purpose: if the note is refused, ediNuNotaExit moves the focus to the
  // number field, and that later choice must win.
  ediNomeUsu->setFocus();
  ediNuNotaExit();
  // When the note already has a release, its manager is proposed as the user name, and the date of
  // that release appears as the field's tool tip.
  const auto lib = conv::Linhas(dm_.dba,
                                QStringLiteral("SELECT U.NOMEUSU, L.DT FROM TGFLIB L, TSIUSU U WHERE L.NUNOTA = :NUNOTA "
                                               "AND U.CODUSU = L.CODUSU"),
                                conv::Nota(NuNota), true);
  if (!lib.isEmpty()) {
    ediNomeUsu->setText(conv::Texto(lib.first(), "NOMEUSU"));
    ediNomeUsu->setToolTip(os::DateTimeToStr(os::FromQDateTime(lib.first().value(QStringLiteral("DT")).toDateTime())));
  }
}

// Loads everything shown for the typed number and refuses text that is not a number, as well as
// zero. btnOKClick also calls it to refresh the dialog after finding that the row has changed.
void TfrmSenhaLiberacao::ediNuNotaExit() {
  bool ok = false;
  const qint64 n = ediNuNota->text().trimmed().toLongLong(&ok);
  if (!ok || n == 0) {
    ediNuNota->setFocus();
    throw Exception(QStringLiteral("Número da Nota inválido"));
  }
  NuNota = n;
  // Snapshot of the raw row, which btnOKClick compares with the row it reads under the lock. It is
  // taken before the rest is loaded, so a change made during loading is noticed too.
  liberacaoLida_ = LiberacaoGravada();
  const rentab::TLiberacoes lib = rentab::LeLiberacoes(LiberacoesGravadas());
  const auto linha = conv::Linhas(dm_.dba, QStringLiteral("SELECT OBS FROM TGFLIB WHERE NUNOTA = :NUNOTA"),
                                  conv::Nota(NuNota), true);
  memJustificativa->setPlainText(linha.isEmpty() ? QString() : conv::Texto(linha.first(), "OBS"));
  chkDescTotal->setChecked(lib.descTotal);
  chkDescTipNegoc->setChecked(lib.descTipNegoc);
  chkLimCred->setChecked(lib.limCred);
  chkAtraso->setChecked(lib.atraso);
  chkTempoInativo->setChecked(lib.tempoInativo);
  chkEstoque->setChecked(lib.estoque);
  chkCIF->setChecked(lib.cif);
  chkDtVigor->setChecked(lib.dtVigor);
  if (linha.isEmpty()) calDtVigor->setDate(QDate::currentDate());
  else if (lib.dtVigor && lib.dtVigorDia > 0) calDtVigor->setDate(os::ToQDate(lib.dtVigorDia));
  // Must be first of the four: it sets the partner, date, value and movement type used by the next
  // ones, and shows or hides the ICMS rate that AbreMargens looks at.
  CarregaNota();
  CarregaCredito();
  CarregaDescontos();
  AbreMargens();
  // A note with status L can still be consulted here, but not released.
  btnOK->setEnabled(StatusNota != QLatin1String("L"));
}

// Returns the four stored columns unparsed, or an empty list without a row. Comparing two results
// therefore reveals a row that was edited, inserted or deleted in between.
QVariantList TfrmSenhaLiberacao::LiberacaoGravada() const {
  const auto l = conv::Linhas(dm_.dba, QStringLiteral("SELECT CODUSU, DT, LIBERACOES, OBS FROM TGFLIB WHERE NUNOTA = :NUNOTA"),
                              conv::Nota(NuNota));
  if (l.isEmpty()) return {};
  const QVariantMap& r = l.first();
  return {r.value(QStringLiteral("CODUSU")), r.value(QStringLiteral("DT")), r.value(QStringLiteral("LIBERACOES")),
          r.value(QStringLiteral("OBS"))};
}

QString TfrmSenhaLiberacao::LiberacoesGravadas() const {
  return dm_.dba.SelectValue(QStringLiteral("SELECT LIBERACOES FROM TGFLIB WHERE NUNOTA = :NUNOTA"), conv::Nota(NuNota))
      .toString();
}

// Fills the members that the other loading methods rely on. The left join keeps a note whose
// partner row is missing; a note that does not exist raises the same message as an invalid number.
void TfrmSenhaLiberacao::CarregaNota() {
  const auto cab = conv::Linhas(
      dm_.dba,
      QStringLiteral("SELECT C.CODPARC, C.DTNEG, C.VLRNOTA, C.STATUSNOTA, C.TIPMOV, C.VLRICMS, C.CODTIPVENDA, "
                     "C.DHTIPVENDA, C.CODEMP, C.CODTIPOPER, C.DHTIPOPER, P.CLASSIFICMS FROM TGFCAB C LEFT JOIN TGFPAR P "
                     "ON P.CODPARC = C.CODPARC WHERE C.NUNOTA = :NUNOTA"),
      conv::Nota(NuNota), true);
  if (cab.isEmpty()) {
    ediNuNota->setFocus();
    throw Exception(QStringLiteral("Número da Nota inválido"));
  }
  const QVariantMap& c = cab.first();
  CodParc = static_cast<int>(conv::Inteiro(c, "CODPARC"));
  DtNeg = os::FromQDateTime(c.value(QStringLiteral("DTNEG")).toDateTime());
  StatusNota = conv::Texto(c, "STATUSNOTA");
  TipMov = conv::Texto(c, "TIPMOV");
  classifICMS_ = conv::Texto(c, "CLASSIFICMS");
  codTipVenda_ = static_cast<int>(conv::Inteiro(c, "CODTIPVENDA"));
  dhTipVenda_ = os::FromQDateTime(c.value(QStringLiteral("DHTIPVENDA")).toDateTime());
  codEmp_ = static_cast<int>(conv::Inteiro(c, "CODEMP"));
  codTipOper_ = static_cast<int>(conv::Inteiro(c, "CODTIPOPER"));
  dhTipOper_ = os::FromQDateTime(c.value(QStringLiteral("DHTIPOPER")).toDateTime());
  VlrNota = frmSenhaLiberacao::Dec(c, "VLRNOTA");
  // A rate can be typed only for movement type P with no ICMS value on the note. The visibility
  // set here is also what AbreMargens tests to decide whether the rate enters the calculation.
  const bool icms = TipMov == QLatin1String("P") && conv::Numero(c, "VLRICMS") == 0;
  for (QWidget* w : std::initializer_list<QWidget*>{ediAliqICMS, labAliqICMS, btnICM}) w->setVisible(icms);
  ediVlrNota->setText(rentab::TextoValorLiberacao(VlrNota));
  // Opens the overdue data for this partner and date; the two values read below come from it, so
  // the call cannot be moved after them.
  AbreAtraso(CodParc, DtNeg);
  const int dias = DmAtraso().DiasAtraso();
  const num::Decimal atrasado = num::DecimalDeMoeda(DmAtraso().ValorAtraso());
  ediDiasAtraso->setText(os::FormatFloat(QStringLiteral("##0"), dias));
  ediAtrasado->setText(rentab::TextoValorLiberacao(atrasado));
  AtrasoVermelho = atrasado > num::Decimal();
  frmSenhaLiberacao::Vermelho(ediDiasAtraso, AtrasoVermelho);
  frmSenhaLiberacao::Vermelho(ediAtrasado, AtrasoVermelho);
  // Separate from the tab's visibility: the margins apply to types V and P only, and in addition
  // ediSenhaExit must have made the tab visible.
  pagLiberacao->setTabEnabled(1, TipMov == QLatin1String("V") || TipMov == QLatin1String("P"));
}

// Compares the partner's credit limit with the open debt plus this note. It needs CodParc, DtNeg
// and VlrNota from CarregaNota.
void TfrmSenhaLiberacao::CarregaCredito() {
  const auto par = conv::Linhas(dm_.dba,
                                QStringLiteral("SELECT NOMEPARC, RAZAOSOCIAL, LIMCRED FROM TGFPAR WHERE CODPARC = :CODPARC"),
                                {{QStringLiteral("CODPARC"), conv::Int(CodParc)}}, true);
  const QVariantMap p = par.isEmpty() ? QVariantMap() : par.first();
  ediParceiro->setText(conv::Texto(p, NomeRazaoParc != 0 ? "RAZAOSOCIAL" : "NOMEPARC"));
  LimCred = frmSenhaLiberacao::Dec(p, "LIMCRED");
  ediLimite->setText(rentab::TextoValorLiberacao(LimCred));
  const int diasCar = static_cast<int>(dm_.ParamInteiro(QStringLiteral("DIASCAR")));
  const bool mensal = dm_.ParamInteiro(QStringLiteral("VALLIMCRED")) == 2;
  // The window starts from the negotiation day less DIASCAR days, and VALLIMCRED 2 selects the
  // monthly form. The result carries the two date bounds, the caption for the debt label and
  // whether provisional titles count.
  const rentab::TJanelaDebito j = rentab::JanelaDebito(static_cast<int>(os::DateOf(DtNeg)) - diasCar, mensal);
  labDebito->setText(j.legenda);
  // Adds up the partner's unpaid titles due strictly between the two bounds; one due on a bound is
  // left out. Titles of this same note are excluded because VlrNota is added separately below and
  // would count twice. Bound to "S", the last condition accepts provisional titles as well; bound
  // to "N", only the others.
  Debito = num::Decimal::De(
      dm_.dba
          .SelectValue(QStringLiteral("SELECT COALESCE(SUM(VLRDESDOB), 0) FROM TGFFIN WHERE CODPARC = :CODPARC AND "
                                      "RECDESP = 1 AND DHBAIXA IS NULL AND COALESCE(NUNOTA, 0) <> :NUNOTA AND DTVENC > :INI "
                                      "AND DTVENC < :FIM AND (PROVISAO = 'N' OR PROVISAO = :PROVISAO)"),
                       {{QStringLiteral("CODPARC"), conv::Int(CodParc)},
                        {QStringLiteral("NUNOTA"), conv::Int(NuNota)},
                        {QStringLiteral("INI"), conv::Dia(static_cast<TDateTime>(j.diaIni))},
                        {QStringLiteral("FIM"), conv::Dia(static_cast<TDateTime>(j.diaFim))},
                        {QStringLiteral("PROVISAO"), conv::Txt(j.provisorios ? QStringLiteral("S") : QStringLiteral("N"))}})
          .toDouble());
  ediDebito->setText(rentab::TextoValorLiberacao(Debito));
  // Reaching the limit exactly is allowed: with a limit of 1000 and a note of 300, a debt of 700
  // passes and 700.01 exceeds it.
  LimiteExcedido = LimCred < VlrNota + Debito;
  frmSenhaLiberacao::Vermelho(ediLimite, LimiteExcedido);
}

// Sums over the items the amount that rentab::DiferencaAliquotaItem derives from the rule's ICMS
// rate and the item's own. It is zero for ICMS class C, with ALIQDESC 0 and for movement types
// other than L, P and V. The empty type is tested apart because contains() is true for an empty
// string.
num::Decimal TfrmSenhaLiberacao::DiferencaAliquota() {
  if (classifICMS_ == QLatin1String("C") || AliqDesc == 0 || !QStringLiteral("LPV").contains(TipMov) || TipMov.isEmpty())
    return {};
  // DHALTER picks the version of the negotiation type recorded on the note, so a later change of
  // its maximum discount does not affect this one.
  const num::Decimal descMax = num::Decimal::De(
      dm_.dba
          .SelectValue(QStringLiteral("SELECT DESCMAX FROM TGFTPV WHERE CODTIPVENDA = :C AND DHALTER = :D"),
                       {{QStringLiteral("C"), conv::Int(codTipVenda_)}, {QStringLiteral("D"), conv::DataHora(dhTipVenda_)}})
          .toDouble());
  num::Decimal soma;
  TdmNumeracaoMotor& num = DmNumeracao();
  for (const QVariantMap& i : conv::Linhas(
           dm_.dba,
           QStringLiteral("SELECT ITE.CODPROD, ITE.VLRCUS, ITE.VLRUNIT, ITE.VLRIPI, ITE.QTDNEG, ITE.ALIQICMS, "
                          "PRO.CODGRUPOPROD FROM TGFITE ITE, TGFPRO PRO WHERE ITE.NUNOTA = :NUNOTA AND ITE.SEQUENCIA > 0 "
                          "AND PRO.CODPROD = ITE.CODPROD ORDER BY ITE.SEQUENCIA"),
           conv::Nota(NuNota))) {
    // Stays zero when no rule is found or the rule has no rate. AliquotaAtual refers to the last
    // search, so it is read only after BuscaAliquotaICMS has succeeded for this same item.
    num::Decimal regra;
    if (num.BuscaAliquotaICMS(static_cast<int>(conv::Inteiro(i, "CODPROD")),
                              static_cast<int>(conv::Inteiro(i, "CODGRUPOPROD")), dhTipOper_, TipMov, codEmp_,
                              codTipOper_) &&
        num.TemAliquotaAtual())
      regra = num::Decimal::De(num.AliquotaAtual());
    using frmSenhaLiberacao::Dec;
    soma += rentab::DiferencaAliquotaItem(Dec(i, "QTDNEG"), Dec(i, "VLRCUS"), Dec(i, "VLRUNIT"), Dec(i, "VLRIPI"), descMax,
                                          regra, Dec(i, "ALIQICMS"));
  }
  return soma;
}

// Gathers the note's totals, lets rentab::CalculaDescontos work out the given and the permitted
// discount, and shows them, in red when the permitted one is exceeded.
void TfrmSenhaLiberacao::CarregaDescontos() {
  using frmSenhaLiberacao::Dec;
  // SOMAPRECO values each item at VLRCUS times quantity, or at VLRTOT when VLRCUS is zero, plus
  // IPI: VLRCUS 10, quantity 3 and IPI 2 give 32, while VLRCUS 0 and VLRTOT 27 give 29. SOMA takes
  // the totals actually charged, less discounts. Both sums skip items whose SEQUENCIA is not
  // positive, as DiferencaAliquota does.
  const auto cab = conv::Linhas(
      dm_.dba,
      QStringLiteral("SELECT C.VLRSEG, C.VLRDESTAQUE, C.VLRJURO, C.TIPIPIEMB, C.IPIEMB, C.VLREMB, C.TIPFRETE, C.VLRFRETE, "
                     "(SELECT SUM(CASE WHEN I.VLRCUS = 0 THEN I.VLRTOT ELSE I.VLRCUS * I.QTDNEG END + I.VLRIPI) FROM TGFITE I "
                     "WHERE I.NUNOTA = C.NUNOTA AND I.SEQUENCIA > 0) AS SOMAPRECO, "
                     "(SELECT SUM(I.VLRTOT + I.VLRIPI - I.VLRDESC - I.VLRREPRED) FROM TGFITE I WHERE I.NUNOTA = C.NUNOTA "
                     "AND I.SEQUENCIA > 0) AS SOMA, "
                     "(SELECT T.DESCMAX FROM TGFTPV T WHERE T.CODTIPVENDA = C.CODTIPVENDA AND T.DHALTER = C.DHTIPVENDA) "
                     "AS DESCMAX FROM TGFCAB C WHERE C.NUNOTA = :NUNOTA"),
      conv::Nota(NuNota), true);
  if (cab.isEmpty()) return;
  const QVariantMap& c = cab.first();
  rentab::TNotaDescontos n;
  n.somaPreco = Dec(c, "SOMAPRECO");
  n.soma = Dec(c, "SOMA");
  n.vlrSeg = Dec(c, "VLRSEG");
  n.vlrDestaque = Dec(c, "VLRDESTAQUE");
  n.vlrJuro = Dec(c, "VLRJURO");
  n.vlrEmb = Dec(c, "VLREMB");
  n.ipiEmb = Dec(c, "IPIEMB");
  n.vlrFrete = Dec(c, "VLRFRETE");
  n.vlrNota = VlrNota;
  n.descMax = Dec(c, "DESCMAX");
  n.ipiEmbIncluso = conv::Texto(c, "TIPIPIEMB") == QLatin1String("I");
  n.freteIncluso = conv::Texto(c, "TIPFRETE") == QLatin1String("S");
  const num::Decimal x = DiferencaAliquota();
  Descontos = rentab::CalculaDescontos(n, x);
  ediPercDesc->setText(Descontos.percTotal);
  ediDesc->setText(rentab::TextoValorLiberacao(Descontos.desconto));
  ediDescMaxTN->setText(os::FormatFloat(QStringLiteral("##0.00"), n.descMax.Valor()));
  // The rate difference is part of the permitted amount's calculation, so the tool tip explains it
  // when it is not zero.
  ediDescTN->setToolTip(x.Zero() ? QString()
                                 : QStringLiteral("Diferença de Alíq.: %1").arg(x.Valor(), 8, 'f', 2));
  ediDescTN->setText(rentab::TextoValorLiberacao(Descontos.permitido));
  frmSenhaLiberacao::Vermelho(ediDescMaxTN, Descontos.excede);
  frmSenhaLiberacao::Vermelho(ediDescTN, Descontos.excede);
}

void TfrmSenhaLiberacao::AbreMargens() {
  // A typed ICMS rate is added to the company's variable-cost percentage;
  // it is a number bound to the statement, never text pasted into it.
  num::Decimal aliq;
  // isHidden reports only what setVisible requested for this field, so the answer is right even
  // while the dialog itself is not yet on screen.
  const bool comAliq = !ediAliqICMS->isHidden();
  if (comAliq) {
    const auto v = num::Decimal::DeTextoRegional(ediAliqICMS->text().trimmed());
    // Raised before either query is closed, so an invalid rate leaves the grids as they were.
    if (!v) throw Exception(QStringLiteral("Alíquota ICMS inválida."));
    aliq = *v;
  }
  for (db::Query* q : {queMargem, queProdMargem}) {
    // Closed before its statement and parameters are changed, and opened again at the end of the
    // pass with the new ones.
    q->Close();
    QStringList sql = q->SQL;
    for (QString& l : sql) {
      // Restores the plain expression before the rate is put in. Without this, a second call would
      // wrap it again, as in (:ALIQICMS + (:ALIQICMS + ...)), and count the rate twice. With a
      // rate of 18 and PERCCUSVAR 5 the expression gives 23. The search works line by line, so the
      // expression must not be split over two lines of the SQL.
      l.replace(QStringLiteral("(:ALIQICMS + COALESCE(EMP.PERCCUSVAR,0))"), QStringLiteral("COALESCE(EMP.PERCCUSVAR,0)"));
      if (comAliq)
        l.replace(QStringLiteral("COALESCE(EMP.PERCCUSVAR,0)"), QStringLiteral("(:ALIQICMS + COALESCE(EMP.PERCCUSVAR,0))"));
    }
    q->SQL = sql;
    q->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(NuNota);
    // The parameter exists only while the statement contains the rate, hence FindParam and the
    // null test.
    if (db::Param* p = q->Params().FindParam(QStringLiteral("ALIQICMS"))) p->SetAsFloat(aliq.Valor());
    dmMargem->SetaDescMax(*q);
    q->Open();
  }
}

// Recalculates both margin queries with the rate now in the field; the rest of the note is not
// read again.
void TfrmSenhaLiberacao::btnICMClick() { AbreMargens(); }

// ---- the manager ---------------------------------------------------------------------------------

void TfrmSenhaLiberacao::ediSenhaExit() {
  // Decides only whether the margin tab is shown, and requires the letter E in CONTACESSO and a
  // matching password. It grants no release: btnOKClick makes its own check through the base
  // class.
  const auto u = conv::Linhas(dm_.dba,
                              QStringLiteral("SELECT CONTACESSO, INTERNO FROM TSIUSU WHERE NOMEUSU = :NOME"),
                              {{QStringLiteral("NOME"), conv::Txt(ediNomeUsu->text())}}, true);
  if (u.isEmpty() || !conv::Texto(u.first(), "CONTACESSO").contains(QLatin1Char('E'))) return;
  const bool certa = SenhaConfere(conv::TextoBruto(u.first(), "INTERNO"), ediNomeUsu->text(), ediSenha->text());
  pagLiberacao->setTabVisible(1, certa);
}

// While btnOKClick is running the base check, an accepted result is only noted in aceito_ and the
// dialog stays open. A rejection, or any result outside that check, closes it as usual.
void TfrmSenhaLiberacao::done(int r) {
  // The manager's check accepts the dialog: the release is written first.
  if (verificando_ && r == QDialog::Accepted) {
    aceito_ = true;
    return;
  }
  TfrmSenhaGerenteEstoque::done(r);
}

// Works in stages: manager check, state of the note, access letters, merge with the stored
// release, then the locked write. The dialog closes as accepted only after the commit; an
// exception on the way leaves it open for correction.
void TfrmSenhaLiberacao::btnOKClick() {
  // Remembered because the base check can change the logged user; it is set back afterwards, so
  // the session stays with the person working and not with the manager.
  const int logado = dm_.CodUsuLogado;
  aceito_ = false;
  verificando_ = true;
  try {
    TfrmSenhaGerenteEstoque::btnOKClick();
  } catch (...) {
    // The flag must not survive a failed check, or done() would go on holding back an accepted
    // result.
    verificando_ = false;
    throw;
  }
  verificando_ = false;
  if (dm_.CodUsuLogado != logado) dm_.SetaUsuarioLogado(logado);
  if (!aceito_) return;  // the attempts ran out: the dialog closed
  // Releases belong to a loaded, open note.
  if (NuNota <= 0 || (CodParc == 0 && StatusNota.isEmpty())) {
    ediNuNota->setFocus();
    throw Exception(QStringLiteral("Número da Nota inválido"));
  }
  if (StatusNota == QLatin1String("L")) throw Exception(QStringLiteral("Nota confirmada não pode ser alterada."));
  // The rights are those of the user named in the dialog, not of the logged one. F covers credit
  // limit and lateness, E the remaining releases; having either one is enough to continue.
  const auto u = conv::Linhas(dm_.dba, QStringLiteral("SELECT CODUSU, CONTACESSO FROM TSIUSU WHERE NOMEUSU = :NOME"),
                              {{QStringLiteral("NOME"), conv::Txt(ediNomeUsu->text())}}, true);
  const QString letras = u.isEmpty() ? QString() : conv::Texto(u.first(), "CONTACESSO");
  const bool f = letras.contains(QLatin1Char('F')), e = letras.contains(QLatin1Char('E'));
  if (!f && !e) throw Exception(QStringLiteral("Usuário não possui acesso para liberação."));

  // Read again to supply the parts this manager may not change. Should the row have changed since
  // loading, the comparison under the lock refuses the write, so outdated parts are not saved.
  const rentab::TLiberacoes gravada = rentab::LeLiberacoes(LiberacoesGravadas());
  rentab::TLiberacoes l;
  l.descTotal = chkDescTotal->isChecked();
  l.descTipNegoc = chkDescTipNegoc->isChecked();
  l.limCred = chkLimCred->isChecked();
  l.atraso = chkAtraso->isChecked();
  l.tempoInativo = chkTempoInativo->isChecked();
  l.estoque = chkEstoque->isChecked();
  l.cif = chkCIF->isChecked();
  l.dtVigor = chkDtVigor->isChecked();
  // Without F the credit releases stay as stored; without E the others.
  if (!f) {
    l.limCred = gravada.limCred;
    l.atraso = gravada.atraso;
  }
  if (!e) {
    l.descTotal = gravada.descTotal;
    l.descTipNegoc = gravada.descTipNegoc;
    l.tempoInativo = gravada.tempoInativo;
    l.estoque = gravada.estoque;
    l.cif = gravada.cif;
    l.dtVigor = gravada.dtVigor;
  }
  // Amounts in the stored form, whatever the workstation's settings.
  auto valor = [](const QLineEdit* edi, const QString& antigo, bool proprio) {
    if (!proprio) return antigo;
    num::Decimal v;
    if (!rentab::LeValorLiberacao(edi->text(), v))
      throw Exception(QStringLiteral("Valor inválido: %1").arg(edi->text()));
    return rentab::TextoValorLiberacao(v);
  };
  l.desc = valor(ediDesc, gravada.desc, e);
  l.descTN = valor(ediDescTN, gravada.descTN, e);
  l.limite = valor(ediLimite, gravada.limite, f);
  // The date is kept as a whole day number. Without E the stored day is kept, in step with the
  // dtVigor flag above.
  l.dtVigorDia = e ? static_cast<int>(os::EncodeDate(calDtVigor->date().year(), calDtVigor->date().month(),
                                                     calDtVigor->date().day()))
                   : gravada.dtVigorDia;
  const QString texto = rentab::TextoLiberacoes(l);
  // A text that is too long is refused, not cut, since cutting would lose the releases at its end.
  // This happens before the transaction opens.
  if (texto.size() > rentab::kTamanhoLiberacoes) throw Exception(rentab::kEspacoEsgotado);

  // The user row exists here: without one there are no letters, and the access test above has
  // already thrown.
  const qint64 codUsu = u.first().value(QStringLiteral("CODUSU")).toLongLong();
  // Server time, so that releases made from different workstations carry comparable dates.
  const TDateTime agora = dm_.DataHoraServidor();
  const QString obs = memJustificativa->toPlainText().left(255);
  bool alterada = false;
  {
    db::Transaction t(dm_.dba);
    // The note is locked and its status and release row read again: a
    // second manager releasing the same note waits here and is refused when
    // the first one changed the row this dialog showed.
    const TNotaTravada nota = TravaNota(dm_.dba, NuNota);
    if (!nota.existe) throw Exception(QStringLiteral("Número da Nota inválido"));
    // Tested a second time because the note may have been confirmed between loading and locking;
    // the status held by the dialog would not show it.
    if (nota.status == QLatin1String("L")) throw Exception(QStringLiteral("Nota confirmada não pode ser alterada."));
    alterada = LiberacaoGravada() != liberacaoLida_;
    if (!alterada) {
      const conv::Binds b{{QStringLiteral("NUNOTA"), conv::Int(NuNota)},
                          {QStringLiteral("CODUSU"), conv::Int(codUsu)},
                          {QStringLiteral("DT"), conv::DataHora(agora)},
                          {QStringLiteral("LIBERACOES"), conv::Txt(texto)},
                          {QStringLiteral("OBS"), conv::Txt(obs)}};
      // The row also answers under the names the older readers use.
      if (dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFLIB SET CODUSU = :CODUSU, DT = :DT, LIBERACOES = :LIBERACOES, OBS = :OBS, "
                                         "CODUSULIB = :CODUSU, DHLIB = :DT, OBSLIB = :OBS WHERE NUNOTA = :NUNOTA"),
                          b) == 0)
        dm_.dba.ExecSQL(QStringLiteral("INSERT INTO TGFLIB (NUNOTA, CODUSU, DT, LIBERACOES, OBS, CODUSULIB, DHLIB, OBSLIB) "
                                       "VALUES (:NUNOTA, :CODUSU, :DT, :LIBERACOES, :OBS, :CODUSU, :DT, :OBS)"),
                        b);
      t.Commit();
    }
  }
  // Handled after the block, when the transaction object is already gone. Reloading also renews
  // the snapshot, so the manager can look at the other release and press OK again.
  if (alterada) {
    ediNuNotaExit();
    throw Exception(db::MensagemRegistroAlterado());  // the dialog shows the row as it now stands
  }
  // Calls the base version directly, which really closes the dialog now that the release is
  // committed.
  TfrmSenhaGerenteEstoque::done(QDialog::Accepted);
}

// Since going to Help skips the number check, the focus is returned to the number field here if it
// still holds no valid number.
void TfrmSenhaLiberacao::btnHelpClickLiberacao() {
  btnHelpClick();
  bool ok = false;
  const qint64 n = ediNuNota->text().trimmed().toLongLong(&ok);
  if (!ok || n == 0) ediNuNota->setFocus();
}

void TfrmSenhaLiberacao::popExibeLimZuvoClick() {
  // Uses the partner and date of the last note loaded by CarregaNota.
  RegistroLimiteVodeDuzu::Instancia().ExibeLimite(NuNota, CodParc, os::ToQDate(DtNeg));
}

// ---- the hub's entry ---------------------------------------------------------------------------------

void ExibeLiberacaoLimites(TDmTSI& dm, qint64 nuNota, QWidget* parent) {
  // With this setting on, releases are handled by another form and the dialog of this file is not
  // created.
  if (dm.ChavesDV.LiberacaoEmTSILIB) {
    TfrmLibera::ExibirLiberacoes(nuNota, parent);
    return;
  }
  // Created once and kept for the application.
  static QPointer<TfrmSenhaLiberacao> dialogo;
  if (!dialogo) {
    dialogo = new TfrmSenhaLiberacao(dm);
    // It lives as long as the central data module it reads.
    QObject::connect(&dm, &QObject::destroyed, dialogo.data(), [d = dialogo.data()] { delete d; });
  }
  // Must be set before the dialog runs, because FormShowLiberacao reads it when the dialog is
  // shown; 0 opens it empty.
  dialogo->NuNota = nuNota;
  ExecutaSenhaLiberacao(*dialogo);
}

namespace {
namespace frmSenhaLiberacao {

// Adapter that offers the dialog through the TLiberacaoLimites interface, so callers need not know
// this form. It holds only a reference, so the data module must outlive it.
class TLiberacaoCentral : public TLiberacaoLimites {
 public:
  TLiberacaoCentral(TDmTSI& dm, QObject* dono) : TLiberacaoLimites(dono), dm_(dm) {}
  // The leading :: reaches the free function; without it the lookup would stop at this method,
  // which has the same name.
  void ExibeLiberacaoLimites(qint64 nuNota, QWidget* parent) override { ::ExibeLiberacaoLimites(dm_, nuNota, parent); }

 private:
  TDmTSI& dm_;
};

}  // namespace frmSenhaLiberacao
}  // namespace

// Registers a factory, not an object. It captures dm by reference, so dm must still exist whenever
// the factory is called, and what it creates is owned by the application object.
void RegistraLiberacaoLimites(TDmTSI& dm) {
  RegistroLiberacaoLimites::Registra(
      [&dm] { return new frmSenhaLiberacao::TLiberacaoCentral(dm, QCoreApplication::instance()); });
}
