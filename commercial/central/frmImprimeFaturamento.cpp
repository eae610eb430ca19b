/*
 * Lists confirmed sales NF-e notes by load order, date, number and partner, then prints or e-mails
 * them in one run. The constructor builds the window, prepares three queries and restores the
 * user's saved filters, which the destructor saves again. The search buttons fill the filter
 * fields, btnAplicarClick turns those fields into the query behind the grid, and btnOKClick works
 * through the rows of that open query. So the list must be applied before OK, and filters edited
 * afterwards do not affect the run until they are applied again. The fixed SQL lines in sqlBase_
 * are shared by the main list and the note search.
 */
#include "commercial/central/frmImprimeFaturamento.h"

#include <optional>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "base/DmTSI.h"
#include "base/componentes/CalendarioEdit.h"
#include "base/componentes/TovGrade.h"
#include "base/frmPesq.h"
#include "base/conversoes.h"
#include "base/rotinas.h"
#include "base/servicos/IDmNFE.h"
#include "commercial/central/botoesDialogo.h"
#include "commercial/central/impressaoNotas.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "platform/os/Regional.h"
#include "platform/ui/Dialogs.h"
#include "platform/Erros.h"

namespace {
namespace frmImprimeFaturamento {

const QString kChave = QStringLiteral("TfrmImprimeFaturamento");

// Movement types whose notes a user without note printing in the central
// may not print (8 too without the grain-storage option).
bool ImpressaoVedada(const QString& tipMov, bool armazem) {
  // "V" is in the list, so it is barred whatever armazem is; "8" is barred only while armazem is
  // false; a type found in neither test may be printed. An empty type also counts as contained in
  // the string, so a note whose type comes back blank is barred.
  return QStringLiteral("134CDENTV").contains(tipMov) || (tipMov == QLatin1String("8") && !armazem);
}

}  // namespace frmImprimeFaturamento
}  // namespace

TfrmImprimeFaturamento::TfrmImprimeFaturamento(QWidget* dono) : QDialog(dono), dm_(DmTSI()) {
  setObjectName(QStringLiteral("frmImprimeFaturamento"));
  setWindowTitle(QStringLiteral("Impressão de Faturamento"));
  resize(760, 480);
  auto* raiz = new QVBoxLayout(this);
  auto* filtro = new QGridLayout;
  auto edita = [this](const char* nome) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::fromLatin1(nome));
    return e;
  };
  labIntervaloOC = new QLabel(QStringLiteral(" &Ordem de Carga (*): "), this);
  pesIntervaloOCIni = edita("pesIntervaloOCIni");
  pesIntervaloOCFim = edita("pesIntervaloOCFim");
  labIntervaloOC->setBuddy(pesIntervaloOCIni);
  intDtNegIni = new TCalendarioEdit(this);
  intDtNegIni->setObjectName(QStringLiteral("intDtNegIni"));
  intDtNegFim = new TCalendarioEdit(this);
  intDtNegFim->setObjectName(QStringLiteral("intDtNegFim"));
  pesNumNota = edita("pesNumNota");
  pesParceiro = edita("pesParceiro");
  btnAplicar = new QPushButton(QStringLiteral("A&plicar"), this);
  btnAplicar->setObjectName(QStringLiteral("btnAplicar"));
  auto rotulo = [this](const QString& t, QWidget* w) {
    auto* l = new QLabel(t, this);
    l->setBuddy(w);
    return l;
  };
  // Each code edit with its search button.
  auto comBusca = [this](QLineEdit* e, QToolButton*& botao, const char* nome) {
    // Adding the edit to this layout makes it a child of the box, so edit and button move as one
    // grid cell. The button comes back through the reference parameter, which sets the member
    // pointer that the connections further down rely on.
    auto* caixa = new QWidget(this);
    auto* h = new QHBoxLayout(caixa);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(1);
    h->addWidget(e, 1);
    botao = new QToolButton(caixa);
    botao->setObjectName(QString::fromLatin1(nome));
    botao->setText(QStringLiteral("..."));
    botao->setToolTip(QStringLiteral("Pesquisar"));
    h->addWidget(botao);
    return caixa;
  };
  filtro->addWidget(labIntervaloOC, 0, 0);
  filtro->addWidget(comBusca(pesIntervaloOCIni, btnPesqOCIni, "btnPesqOCIni"), 0, 1);
  filtro->addWidget(comBusca(pesIntervaloOCFim, btnPesqOCFim, "btnPesqOCFim"), 0, 2);
  filtro->addWidget(rotulo(QStringLiteral(" &Data da Negociação: "), intDtNegIni), 1, 0);
  filtro->addWidget(intDtNegIni, 1, 1);
  filtro->addWidget(intDtNegFim, 1, 2);
  filtro->addWidget(rotulo(QStringLiteral("&Núm.Nota:"), pesNumNota), 0, 3);
  filtro->addWidget(comBusca(pesNumNota, btnPesqNumNota, "btnPesqNumNota"), 0, 4);
  filtro->addWidget(rotulo(QStringLiteral("Par&ceiro:"), pesParceiro), 1, 3);
  filtro->addWidget(comBusca(pesParceiro, btnPesqParceiro, "btnPesqParceiro"), 1, 4);
  filtro->addWidget(btnAplicar, 0, 5);
  auto caixa = [this](const char* nome, const QString& t) {
    auto* c = new QCheckBox(t, this);
    c->setObjectName(QString::fromLatin1(nome));
    return c;
  };
  chkImpDanfe = caixa("chkImpDanfe", QStringLiteral("Imprimir DAN&FE"));
  chkImpBoletos = caixa("chkImpBoletos", QStringLiteral("Imprimir &Boletos"));
  chkReImpBoletos = caixa("chkReImpBoletos", QStringLiteral("&Reimprimir Boletos"));
  chkEnvEmails = caixa("chkEnvEmails", QStringLiteral("G&erar Arquivo XML da NF-e e enviar por e-mail para o destinatário"));
  filtro->addWidget(chkImpDanfe, 2, 0);
  filtro->addWidget(chkImpBoletos, 2, 1);
  filtro->addWidget(chkReImpBoletos, 2, 2);
  filtro->addWidget(chkEnvEmails, 3, 0, 1, 5);
  raiz->addLayout(filtro);
  // Reprinting boletos means printing them.
  connect(chkReImpBoletos, &QCheckBox::toggled, chkImpBoletos, &QCheckBox::setChecked);

  dsetSingle = new db::Query(this, &dm_.dba);
  dsetSingle->setObjectName(QStringLiteral("dsetSingle"));
  // PesquisaNota replaces or removes lines of this list by index: 0 and 1 are the columns, 6 is
  // the load order condition, 7 the partner and 8 the note number. Inserting or reordering lines
  // means adjusting those indexes. A parameter value of 0 switches off the partner or number
  // condition, so btnAplicarClick can leave the text unchanged for an empty filter. Since the
  // WHERE is already open, further conditions are appended with AND.
  sqlBase_ = {
      QStringLiteral("SELECT CAB.ORDEMCARGA, CAB.CODPARC, PAR.NOMEPARC, CAB.CODEMP, CAB.NUMNOTA, CAB.NUNOTA, CAB.VLRNOTA,"),
      QStringLiteral(" CAB.CODTIPOPER, CAB.TIPMOV"),
      QStringLiteral("FROM TGFCAB CAB"),
      QStringLiteral("LEFT JOIN TGFPAR PAR ON PAR.CODPARC = CAB.CODPARC"),
      QStringLiteral("JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER"),
      QStringLiteral("JOIN TGFEMP EMP ON EMP.CODEMP = CAB.CODEMP"),
      QStringLiteral("WHERE CAB.ORDEMCARGA BETWEEN :OCINIC AND :OCFIM"),
      QStringLiteral("AND (:CODPARC = 0 OR CAB.CODPARC = :CODPARC)"),
      QStringLiteral("AND (:NUMNOTA = 0 OR CAB.NUMNOTA = :NUMNOTA)"),
      QStringLiteral("AND CAB.TIPMOV = 'V' AND CAB.STATUSNOTA = 'L'"),
      QStringLiteral("AND EMP.NFE IN ('1', '2') AND TPO.NFE IN ('N', 'C', 'A')")};
  // Labels are set when the fields are defined because btnAplicarClick closes and reopens the
  // query with new SQL each time. TIPMOV is selected but kept out of the grid.
  dsetSingle->OnFieldsDefined = [](db::DataSet& ds) {
    const QList<QPair<const char*, const char*>> rotulos{
        {"ORDEMCARGA", "Ordem Carga"}, {"CODPARC", "Cód.Parc."}, {"NOMEPARC", "Nome Parceiro"},
        {"CODEMP", "Cód.Emp."},        {"NUMNOTA", "Nro Nota"},  {"NUNOTA", "Nro Único"},
        {"VLRNOTA", "Vlr.Nota"},       {"CODTIPOPER", "Cód.TOP"}};
    for (const auto& [c, r] : rotulos)
      if (db::Field* f = ds.FindField(QString::fromLatin1(c))) f->DisplayLabel = QString::fromUtf8(r);
    if (db::Field* f = ds.FindField(QStringLiteral("TIPMOV"))) f->Visible = false;
  };
  griNotas = new TTovGrade(this);
  griNotas->setObjectName(QStringLiteral("griNotas"));
  griNotas->setEditTriggers(QAbstractItemView::NoEditTriggers);
  griNotas->SetDataSet(dsetSingle);
  mensagens = new QPlainTextEdit(this);
  mensagens->setObjectName(QStringLiteral("mensagens"));
  mensagens->setReadOnly(true);
  mensagens->hide();
  // Grid and memo have the same stretch and take turns in the same space: btnAplicarClick shows
  // the grid, btnOKClick shows the memo.
  raiz->addWidget(griNotas, 1);
  raiz->addWidget(mensagens, 1);
  raiz->addLayout(central::LinhaOKCancelar(this, btnOK, btnCancelar, [this] { btnOKClick(); }));
  // Enter in a filter field must apply the filter, not start a print run, so the default role goes
  // to btnAplicar.
  btnOK->setDefault(false);
  btnAplicar->setDefault(true);
  // The handlers report bad input by throwing, and an exception must not travel through Qt's
  // signal dispatch, so these clicks go through Protegido.
  connect(btnAplicar, &QPushButton::clicked, this, [this] { Protegido([this] { btnAplicarClick(); }); });
  connect(btnPesqOCIni, &QToolButton::clicked, this, [this] { Protegido([this] { PesquisaOrdem(pesIntervaloOCIni); }); });
  connect(btnPesqOCFim, &QToolButton::clicked, this, [this] { Protegido([this] { PesquisaOrdem(pesIntervaloOCFim); }); });
  connect(btnPesqNumNota, &QToolButton::clicked, this, [this] { Protegido([this] { PesquisaNota(false); }); });
  connect(btnPesqParceiro, &QToolButton::clicked, this, [this] { Protegido([this] { PesquisaNota(true); }); });

  quePesqNotas = new db::Query(this, &dm_.dba);
  quePesqNotas->setObjectName(QStringLiteral("quePesqNotas"));
  queOrdens = new db::Query(this, &dm_.dba);
  queOrdens->setObjectName(QStringLiteral("queOrdens"));
  // The condition that is true for every row keeps the WHERE clause valid while nothing stands
  // between the two marker comments.
  queOrdens->SQL = {
      QStringLiteral("SELECT EMP.RAZAOSOCIAL, ORD.ORDEMCARGA, ORD.SITUACAO, ORD.TIPCARGA, VEI.PLACA,"),
      QStringLiteral(" TRA.NOMEPARC AS NOMETRANSP, REG.NOMEREG, ORD.CODEMP"),
      QStringLiteral("FROM TGFORD ORD"),
      QStringLiteral("JOIN TSIEMP EMP ON EMP.CODEMP = ORD.CODEMP"),
      QStringLiteral("LEFT JOIN TGFPAR TRA ON TRA.CODPARC = ORD.CODPARCTRANSP"),
      QStringLiteral("LEFT JOIN TGFVEI VEI ON VEI.CODVEICULO = ORD.CODVEICULO"),
      QStringLiteral("LEFT JOIN TSIREG REG ON REG.CODREG = ORD.CODREG"),
      QStringLiteral("WHERE 1 = 1"),
      QStringLiteral("/* INICIO CERTIFICACAO TSIEMP=EMP */"),
      QStringLiteral("/* FIM CERTIFICACAO */"),
      QStringLiteral("ORDER BY ORD.CODEMP, ORD.ORDEMCARGA")};
  queOrdens->OnFieldsDefined = [](db::DataSet& ds) {
    const QList<QPair<const char*, const char*>> rotulos{
        {"RAZAOSOCIAL", "Empresa"}, {"ORDEMCARGA", "Ordem Carga"}, {"SITUACAO", "Situação"},
        {"TIPCARGA", "Tipo Carga"}, {"PLACA", "Placa"},             {"NOMETRANSP", "Transportadora"},
        {"NOMEREG", "Região"},      {"CODEMP", "Cód.Emp."}};
    for (const auto& [c, r] : rotulos)
      if (db::Field* f = ds.FindField(QString::fromLatin1(c))) f->DisplayLabel = QString::fromUtf8(r);
  };
  // Done before PesquisaOrdem first opens the query, so that the list is already restricted when
  // it is read. User 0 skips this and sees the load orders of all companies.
  if (dm_.CodUsuLogado != 0) dm_.CertificaQuery(*queOrdens, dm_.CodUsuLogado);

  // Read once per window, so a change to the user's record takes effect the next time the window
  // is opened. Any value other than "S" after trimming leaves the flag false, and btnOKClick then
  // checks the movement type before each DANFE.
  ImpNFCentral = dm_.dba
                     .SelectValue(QStringLiteral("SELECT IMPNFCENTRAL FROM TSIUSU WHERE CODUSU = :CODUSU"),
                                  {{QStringLiteral("CODUSU"), conv::Int(dm_.CodUsuLogado)}})
                     .toString()
                     .trimmed() == QLatin1String("S");
  dm_.CriaDmNFE();
  // Comes after the widgets are built, since it writes straight into the edits and date fields.
  CarregaFiltros();
  pesIntervaloOCIni->setFocus();
}

// Filters are saved however the window was closed, Cancel included. The edits still exist here
// because Qt deletes child widgets only after this body has run. A failed save is swallowed, as an
// exception leaving a destructor would end the program.
TfrmImprimeFaturamento::~TfrmImprimeFaturamento() {
  try {
    SalvaFiltros();
  } catch (...) {
  }
}

// Restores the filters from lines of the form name=value, so "pesNumNota=123" puts 123 in the note
// number. The "=" is part of the searched prefix, so a name that merely begins like another does
// not match. With no saved lines the fields stay as built; if only some names are missing, those
// fields become empty.
void TfrmImprimeFaturamento::CarregaFiltros() {
  QStringList l;
  dm_.CarregarConfiguracao(dm_.CodUsuLogado, frmImprimeFaturamento::kChave, l);
  if (l.isEmpty()) return;
  auto valor = [&l](const char* nome) {
    const QString prefixo = QString::fromLatin1(nome) + QLatin1Char('=');
    for (const QString& s : l)
      if (s.startsWith(prefixo)) return s.mid(prefixo.size());
    return QString();
  };
  pesIntervaloOCIni->setText(valor("pesIntervaloOCIni"));
  pesIntervaloOCFim->setText(valor("pesIntervaloOCFim"));
  pesNumNota->setText(valor("pesNumNota"));
  pesParceiro->setText(valor("pesParceiro"));
  for (auto [edit, nome] : {std::pair{intDtNegIni, "intDtNegIni"}, std::pair{intDtNegFim, "intDtNegFim"}}) {
    const QDateTime d = QDateTime::fromString(valor(nome), Qt::ISODate);
    // 0 is the empty date throughout this class, so a missing or unreadable saved date becomes "no
    // bound".
    edit->SetValue(d.isValid() ? os::FromQDateTime(d) : 0);
  }
}

// Reads the stored list first and replaces only its own names, so other lines kept under the same
// key survive the save. The names must match those CarregaFiltros looks up, and dates are written
// in the ISO form it parses.
void TfrmImprimeFaturamento::SalvaFiltros() {
  QStringList l;
  dm_.CarregarConfiguracao(dm_.CodUsuLogado, frmImprimeFaturamento::kChave, l);
  auto poe = [&l](const char* nome, const QString& v) {
    const QString prefixo = QString::fromLatin1(nome) + QLatin1Char('=');
    // Removes every line with this name before adding the new one, so repeated saves do not pile
    // up duplicates.
    l.erase(std::remove_if(l.begin(), l.end(), [&](const QString& s) { return s.startsWith(prefixo); }), l.end());
    l << prefixo + v;
  };
  poe("pesIntervaloOCIni", pesIntervaloOCIni->text());
  poe("pesIntervaloOCFim", pesIntervaloOCFim->text());
  auto data = [](TCalendarioEdit* e) {
    return e->Value() == 0 ? QString() : os::ToQDateTime(e->Value()).toString(Qt::ISODate);
  };
  poe("intDtNegIni", data(intDtNegIni));
  poe("intDtNegFim", data(intDtNegFim));
  poe("pesNumNota", pesNumNota->text());
  poe("pesParceiro", pesParceiro->text());
  dm_.SalvarConfiguracao(dm_.CodUsuLogado, frmImprimeFaturamento::kChave, l);
}

// By default the window runs modally and its result is returned. Both search methods take a choice
// only when that result is ui::mrOk, so a replacement has to follow the same convention.
std::function<int(TfrmPesq&)> TfrmImprimeFaturamento::MostraPesquisa = [](TfrmPesq& p) { return p.exec(); };

// The query is opened on the first search and left open, so both bounds share one result. The
// choice is passed through the query's current row: after OK, the row the cursor stands on gives
// the load order. Cancelling, or confirming an empty list, leaves the field as it was.
void TfrmImprimeFaturamento::PesquisaOrdem(QLineEdit* limite) {
  if (!queOrdens->Active()) queOrdens->Open();
  TfrmPesq lista(this);
  lista.setWindowTitle(QStringLiteral("Ordens de Carga"));
  lista.SetaDataSet(queOrdens);
  if (MostraPesquisa(lista) != ui::mrOk || queOrdens->IsEmpty()) return;
  limite->setText(queOrdens->FieldByName(QStringLiteral("ORDEMCARGA")).AsString());
}

void TfrmImprimeFaturamento::PesquisaNota(bool parceiro) {
  // The notes of the listed kind of the last seven days; the column looked
  // for comes first.
  const QString colunas = parceiro ? QStringLiteral("SELECT CAB.CODPARC, PAR.NOMEPARC, CAB.NUMNOTA,")
                                   : QStringLiteral("SELECT CAB.NUMNOTA, CAB.CODPARC, PAR.NOMEPARC,");
  // Both searches share one query, and its first SQL line tells which kind is loaded. Searching
  // the same kind again reuses the open rows and their date range; switching kind closes the query
  // so that it is rebuilt below.
  if (quePesqNotas->Active() && quePesqNotas->SQL.value(0) != colunas) quePesqNotas->Close();
  if (!quePesqNotas->Active()) {
    QStringList sql = sqlBase_;
    sql[0] = colunas;
    sql[1] = QStringLiteral(" CAB.NUNOTA, CAB.DTNEG, CAB.ORDEMCARGA, CAB.CODEMP, CAB.VLRNOTA");
    sql[6] = QStringLiteral("WHERE CAB.DTNEG BETWEEN :DTINI AND :DTFIM");
    sql.removeAt(8);  // the note-number filter
    sql.removeAt(7);  // the partner filter
    sql << QStringLiteral("ORDER BY CAB.DTNEG DESC, CAB.NUMNOTA");
    quePesqNotas->SQL = sql;
    // The server's date is used rather than the workstation's, with the time cut off. Both bounds
    // are inclusive: on the 15th the range runs from the 8th to the 15th.
    const TDateTime hoje = std::trunc(dm_.DataServidor());
    quePesqNotas->ParamByName(QStringLiteral("DTINI")).SetAsDate(hoje - 7);
    quePesqNotas->ParamByName(QStringLiteral("DTFIM")).SetAsDate(hoje);
    quePesqNotas->Open();
    const QList<QPair<const char*, const char*>> rotulos{
        {"NUMNOTA", "Nro Nota"}, {"CODPARC", "Cód.Parc."}, {"NOMEPARC", "Nome Parceiro"}, {"NUNOTA", "Nro Único"},
        {"DTNEG", "Dt.Negoc."},  {"ORDEMCARGA", "Ordem Carga"}, {"CODEMP", "Cód.Emp."}, {"VLRNOTA", "Vlr.Nota"}};
    for (const auto& [c, r] : rotulos)
      if (db::Field* f = quePesqNotas->FindField(QString::fromLatin1(c))) f->DisplayLabel = QString::fromUtf8(r);
  }
  TfrmPesq lista(this);
  lista.setWindowTitle(parceiro ? QStringLiteral("Parceiros") : QStringLiteral("Notas"));
  lista.SetaDataSet(quePesqNotas);
  if (MostraPesquisa(lista) != ui::mrOk || quePesqNotas->IsEmpty()) return;
  if (parceiro)
    pesParceiro->setText(quePesqNotas->FieldByName(QStringLiteral("CODPARC")).AsString());
  else
    pesNumNota->setText(quePesqNotas->FieldByName(QStringLiteral("NUMNOTA")).AsString());
}

// Checks the filters and reopens the list with them. The old list is closed before any check, so
// after a rejected filter nothing is open and btnOKClick refuses to run instead of printing the
// previous selection.
void TfrmImprimeFaturamento::btnAplicarClick() {
  mensagens->hide();
  griNotas->show();
  dsetSingle->Close();
  QStringList sql = sqlBase_;
  const TDateTime ini = intDtNegIni->Value(), fim = intDtNegFim->Value();
  // Order is checked only when both dates are given; a single date makes an open-ended period, and
  // none means no date condition.
  if (ini != 0 && fim != 0 && ini > fim) {
    intDtNegIni->setFocus();
    throw Exception(QStringLiteral("Período da Negociação inválido."));
  }
  const QString ocIni = pesIntervaloOCIni->text().trimmed(), ocFim = pesIntervaloOCFim->text().trimmed();
  if (ocIni.isEmpty() || ocFim.isEmpty())
    throw Exception(QStringLiteral("Intevalo de Ordem de Carga Inicial e Final devem ser informados."));
  // The bounds are compared as numbers, since as text "9" would come after "10". Equal bounds are
  // accepted and select a single load order.
  const qint64 oi = os::StrToInt(ocIni), of = os::StrToInt(ocFim);
  if (of < oi) {
    pesIntervaloOCIni->setFocus();
    throw Exception(QLatin1Char('"') + labIntervaloOC->text() + QStringLiteral("\" inválido."));
  }
  // A date condition is added only for a date that was given, and the parameters below are set
  // under the same tests, because a parameter exists only if its name is in the SQL.
  if (ini != 0) sql << QStringLiteral(" AND CAB.DTNEG >= :DTNEGINI ");
  if (fim != 0) sql << QStringLiteral(" AND CAB.DTNEG <= :DTNEGFIM ");
  // This is also the printing order, as btnOKClick follows the rows: notes of one load order come
  // out together, and within it those of one partner.
  sql << QStringLiteral("ORDER BY CAB.ORDEMCARGA, CAB.CODPARC, CAB.CODEMP, CAB.NUNOTA");
  dsetSingle->SQL = sql;
  // Empty fields become 0, the value that switches off the matching condition in sqlBase_.
  const QString numNota = pesNumNota->text().trimmed(), parc = pesParceiro->text().trimmed();
  dsetSingle->ParamByName(QStringLiteral("NUMNOTA")).SetAsInteger(numNota.isEmpty() ? 0 : os::StrToInt(numNota));
  dsetSingle->ParamByName(QStringLiteral("CODPARC")).SetAsInteger(parc.isEmpty() ? 0 : os::StrToInt(parc));
  dsetSingle->ParamByName(QStringLiteral("OCINIC")).SetAsInteger(oi);
  dsetSingle->ParamByName(QStringLiteral("OCFIM")).SetAsInteger(of);
  if (ini != 0) dsetSingle->ParamByName(QStringLiteral("DTNEGINI")).SetAsDateTime(ini);
  if (fim != 0) dsetSingle->ParamByName(QStringLiteral("DTNEGFIM")).SetAsDateTime(fim);
  dsetSingle->Open();
}

// Runs the ticked steps for the listed notes, finishing one note before starting the next. The
// first exception ends the run: later notes are not processed and the counts message is not shown,
// while pages already printed stay printed.
void TfrmImprimeFaturamento::btnOKClick() {
  if (!dsetSingle->Active()) throw Exception(QStringLiteral("Não há dados selecionados para processar."));
  if (!chkImpDanfe->isChecked() && !chkImpBoletos->isChecked() && !chkReImpBoletos->isChecked() &&
      !chkEnvEmails->isChecked())
    throw Exception(QStringLiteral("É preciso selecionar ao menos uma das opções\r\n(Imprimir DANFE/Imprimir "
                                   "Boletos/Reimprimir Boletos/Enviar Emails)."));
  // Ticking the reprint box also ticks printing, but the user can untick printing afterwards. The
  // rule is applied again here because the print step in the loop looks only at chkImpBoletos.
  if (chkReImpBoletos->isChecked()) chkImpBoletos->setChecked(true);
  mensagens->clear();
  griNotas->hide();
  mensagens->show();
  // Declared before the transaction further down, so on an exception the transaction is undone
  // first and this object is destroyed after it.
  TExecucaoImpressao execucao;
  TImpressaoNotas& imp = execucao.Imp;
  Danfes = Boletos = Emails = 0;
  // The note numbers are copied out first, so the run does not depend on where the query's cursor
  // stands. The same numbers are kept as text for AgruparBoletos.
  QList<qint64> notas;
  QStringList textos;
  for (dsetSingle->First(); !dsetSingle->Eof(); dsetSingle->Next()) {
    notas << conv::Inteiro(*dsetSingle, "NUNOTA");
    textos << QString::number(notas.last());
  }
  // The grouping of the boletos is one transaction of its own, committed
  // after every boleto of the run printed and undone otherwise, so that a
  // failed run leaves no bank number drawn for a boleto nobody got.
  // Inside a transaction already open it is a savepoint of it.
  std::optional<db::Transaction> t;
  // A reprint uses the bank numbers the notes already have, so nothing is grouped and t stays
  // empty. Otherwise all notes are grouped before the first one is printed, since one boleto can
  // cover several of them.
  if (chkImpBoletos->isChecked() && !chkReImpBoletos->isChecked()) {
    t.emplace(dm_.dba);
    imp.AgruparBoletos(textos);
  }
  // Holds the boletos printed so far in the whole run, not per note. If notes 101 and 102 share
  // number 555 on account 7, the key "555-7" is stored after printing it for 101 and the boleto is
  // skipped at 102, so it is printed and counted once.
  QSet<QString> impressos;
  const bool armazem = dm_.ChavesDV.Modulos.Armazem;
  dsetSingle->First();
  for (qint64 nuNota : notas) {
    // The loop occupies the interface thread, so pending events are handled before each note to
    // let the memo show its new lines.
    QCoreApplication::processEvents();
    const QString tipMov = dm_.dba
                               .SelectValue(QStringLiteral("SELECT TIPMOV FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
                                            conv::Nota(nuNota))
                               .toString()
                               .trimmed();
    if (chkImpDanfe->isChecked()) {
      // Checked before anything of this note is printed, so a barred note stops the run ahead of
      // its DANFE and its boletos. The check belongs to the DANFE step and is not made when only
      // boletos or e-mails are ticked.
      if (!ImpNFCentral && frmImprimeFaturamento::ImpressaoVedada(tipMov, armazem))
        throw Exception(QStringLiteral("Impressão proibida pelo cadastro de usuário."));
      mensagens->appendPlainText(QStringLiteral("DANFE da nota %1").arg(nuNota));
      imp.Danfe(nuNota);
      ++Danfes;
    }
    if (chkImpBoletos->isChecked()) {
      for (const auto& [nossoNum, conta] : NossosNumerosNota(dm_.dba, nuNota)) {
        const QString par = nossoNum + QLatin1Char('-') + QString::number(conta);
        // Account 0 is passed over without printing or counting.
        if (conta == 0 || impressos.contains(par)) continue;
        imp.BoletoNossoNumero(nuNota, nossoNum, conta);
        impressos.insert(par);
        ++Boletos;
      }
    }
    if (chkEnvEmails->isChecked()) {
      if (dmNFE) dmNFE->EnviaEmailXML(nuNota);
      ++Emails;
    }
  }
  // Reached only when every note went through. Leaving earlier by an exception destroys t
  // uncommitted, which undoes the grouping.
  if (t) t->Commit();
  ui::ShowMessage(QStringLiteral("Foram impressos:\r\n%1 DANFE(s)\r\n%2 Boleto(s)\r\n%3 Email(s)")
                      .arg(IntToStrZero(Danfes, 3), IntToStrZero(Boletos, 3), IntToStrZero(Emails, 3)));
}
