/*
 * Edits the release limits of one user or group, one row for each event. The constructor sets up
 * the live query, its handlers and the hidden combos that serve as cell editors; FormCreate then
 * narrows the events offered and adds the same restriction to the statement. PreparaLimites must
 * supply the user and group before the window is of use, and until then its controls are disabled
 * on showing. Moving between rows or changing the event adjusts the limit types on offer, and
 * posting passes through queLimitesBeforePost, which corrects or refuses the row.
 */
#include "base/security/frmLimite.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPalette>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/TovGrade.h"
#include "base/f1DBSD.h"
#include "base/listas.h"
#include "base/security/eventosLiberacao.h"
#include "base/security/frmDuplUsu.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/GridModel.h"
#include "platform/ui/Dialogs.h"

namespace {

// Only the message: the decision is made by EventoPercentual. When the set of percentage events
// changes, this text has to be changed by hand.
const char kSomentePercentual[] =
    "Somente os eventos abaixo podem ser do tipo Percentual:\n"
    "1-Desconto Tipo Negociação\n"
    "2-Desconto Produto\n"
    "19-Lucro Mínimo\n"
    "21-Fórmula Desc.Máx.Tipo Negociação\n"
    "25-Desconto por Item da Nota\n"
    "27-Fórmula Desc.Máx.Tipo Negoc. por Item\n"
    "29-Desconto na Baixa\n"
    "30-Liberação de Multa na Baixa\n"
    "31-Liberação de Juro na Baixa\n"
    "43-Desconto em Medição de Contrato\n"
    "48-Margem Mínima.\n"
    "49-Desconto de Frete.\n"
    "58-Variação na quantidade Pedido/Nota\n"
    "65-Variação no valor Pedido/Nota\n"
    "Alterado para a forma correta.";

// The combo stays hidden until used as a cell editor. Its object name must equal the one given in
// ControlType.
QComboBox* ComboOcultoLimite(QWidget* dono, const char* nome) {
  auto* c = new QComboBox(dono);
  c->setObjectName(QLatin1String(nome));
  c->hide();
  return c;
}

QPushButton* BotaoLimite(QWidget* dono, QHBoxLayout* barra, const char* nome, const QString& texto) {
  auto* b = new QPushButton(texto, dono);
  b->setObjectName(QLatin1String(nome));
  barra->addWidget(b);
  return b;
}

}  // namespace

TfrmLimite::TfrmLimite(QWidget* parent) : TfTovr1Mod(parent) {
  setObjectName(QStringLiteral("frmLimite"));
  setWindowTitle(QStringLiteral("Limites para Liberação"));
  HelpContext = 1470;
  resize(640, 380);

  queLimites = new TTovQuery(this, &DmTSI().dba);
  queLimites->setObjectName(QStringLiteral("queLimites"));
  queLimites->RequestLive = true;
  queLimites->SQL << QStringLiteral("SELECT * FROM TSILIM WHERE CODUSU = :CODUSU AND CODGRU = :CODGRU");
  queLimites->AddField(QStringLiteral("CODUSU"), db::FieldType::Integer).Visible = false;
  queLimites->AddField(QStringLiteral("CODGRU"), db::FieldType::Integer).Visible = false;
  db::Field& evento = queLimites->AddField(QStringLiteral("EVENTO"), db::FieldType::Integer, 0, true);
  evento.DisplayLabel = QStringLiteral("Evento");
  evento.DisplayWidth = 40;
  LigaCampoEvento(evento);
  // Changing the event within a row moves no cursor, so AfterScroll alone would leave the choices
  // of the former event.
  evento.OnChange = [this](db::Field&) { AjustaTipoLimite(); };
  db::Field& tipoEvento = queLimites->AddField(QStringLiteral("TIPOEVENTO"), db::FieldType::String, 1);
  tipoEvento.DisplayLabel = QStringLiteral("Tipo Evento");
  tipoEvento.DisplayWidth = 12;
  // Known letters are shown as words, anything else as stored, so an odd value stays visible.
  tipoEvento.OnGetText = [](const db::Field& f, QString& t, bool) {
    const QString v = f.AsString();
    t = v == QLatin1String("V") ? QStringLiteral("Valor") : v == QLatin1String("P") ? QStringLiteral("Percentual") : v;
  };
  db::Field& tipoLimite = queLimites->AddField(QStringLiteral("TIPOLIMITE"), db::FieldType::String, 1);
  tipoLimite.DisplayLabel = QStringLiteral("Tipo Limite");
  tipoLimite.DisplayWidth = 10;
  // Whatever is not "M" is shown as "Evento"; in the same way the setter below stores "E" for any
  // text but "Mensal".
  tipoLimite.OnGetText = [](const db::Field& f, QString& t, bool) {
    t = f.AsString() == QLatin1String("M") ? QStringLiteral("Mensal") : QStringLiteral("Evento");
  };
  tipoLimite.OnSetText = [](db::Field& f, const QString& t) {
    f.SetAsString(t == QLatin1String("Mensal") ? QStringLiteral("M") : QStringLiteral("E"));
  };
  db::Field& limite = queLimites->AddField(QStringLiteral("LIMITE"), db::FieldType::Float, 0, true);
  limite.DisplayLabel = QStringLiteral("Valor Limite");
  limite.DisplayWidth = 14;
  db::Field& email = queLimites->AddField(QStringLiteral("ENVIAREMAIL"), db::FieldType::String, 1);
  email.DisplayLabel = QStringLiteral("Enviar E-Mail");
  email.DisplayWidth = 13;  // its title whole
  // The check box reads the stored letter; the text shows the word.
  email.OnGetText = [](const db::Field& f, QString& t, bool exibicao) { t = exibicao ? TextoSimNao(f) : f.AsString(); };
  email.OnSetText = [](db::Field& f, const QString& t) { GravaSimNao(f, t); };
  // The combos edit three of the columns, while the e-mail column is a check box that stores S or
  // N.
  queLimites->ControlType << QStringLiteral("EVENTO;CustomEdit;cbEvento")
                          << QStringLiteral("TIPOEVENTO;CustomEdit;cbTipoEvento")
                          << QStringLiteral("TIPOLIMITE;CustomEdit;cbTipoLimite")
                          << QStringLiteral("ENVIAREMAIL;CheckBox;S;N");
  queLimites->OnNewRecord = [this](db::DataSet& ds) { queLimitesNewRecord(ds); };
  queLimites->BeforePost = [this](db::DataSet& ds) { queLimitesBeforePost(ds); };
  queLimites->AfterPost = [this](db::DataSet& ds) { queLimitesAfterPost(ds); };
  queLimites->AfterScroll = [this](db::DataSet&) { AjustaTipoLimite(); };
  queLimites->AfterCancel = [this](db::DataSet&) { AjustaTipoLimite(); };

  cbEvento = ComboOcultoLimite(this, "cbEvento");
  cbTipoEvento = ComboOcultoLimite(this, "cbTipoEvento");
  cbTipoEvento->addItem(QStringLiteral("Valor"), QStringLiteral("V"));
  cbTipoEvento->addItem(QStringLiteral("Percentual"), QStringLiteral("P"));
  // AjustaTipoLimite uses this combo without a null test, and the query's handlers call it; the
  // query must not be opened before this point.
  cbTipoLimite = ComboOcultoLimite(this, "cbTipoLimite");
  cbTipoLimite->addItems({QStringLiteral("Mensal"), QStringLiteral("Evento")});

  auto* principal = new QVBoxLayout(this);
  dbnLimites = new TDBNavegador(this);
  dbnLimites->setObjectName(QStringLiteral("dbnLimites"));
  dbnLimites->SetDataSet(queLimites);
  // The refresh button reopens the list instead of its own action.
  if (auto* atualizar = dbnLimites->findChild<QToolButton*>(QStringLiteral("nbRefresh"))) {
    // The navigator's own connection is removed first, otherwise one click would run both actions.
    disconnect(atualizar, &QToolButton::clicked, dbnLimites, nullptr);
    connect(atualizar, &QToolButton::clicked, this, [this] { Protegido([this] { AtualizaLista(); }); });
  }
  connect(queLimites, &db::DataSet::StateChanged, dbnLimites, &TDBNavegador::AtualizaBotoes);
  connect(queLimites, &db::DataSet::CurrentRowChanged, dbnLimites, &TDBNavegador::AtualizaBotoes);
  grdLimites = new TTovGrade(this);
  grdLimites->setObjectName(QStringLiteral("grdLimites"));
  grdLimites->SetDataSet(queLimites);
  principal->addWidget(dbnLimites);
  principal->addWidget(grdLimites, 1);
  auto* barra = new QHBoxLayout;
  barra->addStretch(1);
  btnCopiar = BotaoLimite(this, barra, "btnCopiar", QStringLiteral("Copiar Limites"));
  btnOK = BotaoLimite(this, barra, "btnOK", QStringLiteral("&OK"));
  btnSair = BotaoLimite(this, barra, "btnSair", QStringLiteral("Sai&r"));
  principal->addLayout(barra);
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  connect(btnSair, &QPushButton::clicked, this, [this] { Protegido([this] { btnSairClick(); }); });
  connect(btnCopiar, &QPushButton::clicked, this, [this] { Protegido([this] { btnCopiarClick(); }); });

  // Comes last because FormCreate fills cbEvento and reaches the grid's model.
  FormCreate();
}

// Fits the event list to the parameters and the statement to that list. It appends to the SQL, so
// it may run only once and before the first opening: a second run would add conditions after the
// ORDER BY.
void TfrmLimite::FormCreate() {
  TfTovr1Mod::FormCreate();
  // The window's own copy: the shared list keeps every line.
  eventos_ = ListaEventosLiberacao();
  if (DmTSI().ParamLogico(QStringLiteral("USADESCGRDCAR")) != QLatin1String("S")) {
    // Events 50 and 51 are offered only when the parameter is "S", and are dropped as a pair, if
    // both are found.
    const int i50 = eventos_.indexOf(TextoEventoLiberacao(50));
    const int i51 = eventos_.indexOf(TextoEventoLiberacao(51));
    if (i50 >= 0 && i51 >= 0) {
      // The later line goes first; removing 50 before it would shift 51 down by one and make i51
      // point at the next event.
      eventos_.removeAt(i51);
      eventos_.removeAt(i50);
    }
  }
  // The 22nd line is event 22, which no longer exists.
  if (eventos_.size() > 21 && NumeroEventoLiberacao(eventos_.at(21)) == 22) eventos_.removeAt(21);
  cbEvento->clear();
  cbEvento->addItems(eventos_);

  // The grid shows only limits of the events offered. The numbers come from
  // the program's own event list.
  for (int i = 0; i < eventos_.size(); ++i)
    queLimites->SQL << (i == 0 ? QStringLiteral("AND (EVENTO = ") : QStringLiteral("OR EVENTO = ")) +
                           eventos_.at(i).section(QLatin1Char('-'), 0, 0);
  // The result reads AND (EVENTO = 1 OR EVENTO = 2 ...), each number being the text before the
  // first hyphen. The parentheses keep the OR terms inside the user and group condition; without
  // them rows of other users would appear.
  queLimites->SQL << QStringLiteral(")") << QStringLiteral("ORDER BY EVENTO");

  // Read-only cells in the button-face colour.
  if (db::GridModel* modelo = grdLimites->Modelo())
    modelo->CellStyle = [this](const db::Field& campo, int, int papel) -> QVariant {
      if (papel == Qt::BackgroundRole && campo.ReadOnly) return palette().color(QPalette::Button);
      return QVariant();
    };
}

void TfrmLimite::showEvent(QShowEvent* e) {
  // PreparaLimites sets the flag before the window is shown, so this branch is for a window opened
  // on its own. "Sair" is left enabled as the way out.
  if (!preparado_) {
    // Without a user nothing can be shown or changed here.
    const QString dica = QStringLiteral(
        "Os limites são de um usuário: abra-os em Segurança > Usuários..., botão \"Limites para Liberação\".");
    for (QWidget* w : {static_cast<QWidget*>(dbnLimites), static_cast<QWidget*>(grdLimites),
                       static_cast<QWidget*>(btnCopiar), static_cast<QWidget*>(btnOK)}) {
      w->setEnabled(false);
      w->setToolTip(dica);
    }
  }
  TfTovr1Mod::showEvent(e);
}

// Binds the window to one user or group and opens its limits. It can be called again for another:
// it closes the list, sets both parameters and reopens it. CODUSU and CODGRU are kept for the new
// rows and for the copy.
void TfrmLimite::PreparaLimites(int codGru, int codUsu, const QString& nome) {
  preparado_ = true;
  for (QWidget* w : {static_cast<QWidget*>(dbnLimites), static_cast<QWidget*>(grdLimites),
                     static_cast<QWidget*>(btnCopiar), static_cast<QWidget*>(btnOK)}) {
    w->setEnabled(true);
    w->setToolTip(QString());
  }
  setWindowTitle(QStringLiteral("Limites para Liberação - ") + nome);
  CODUSU = codUsu;
  CODGRU = codGru;
  // Copying is offered for users only; a group comes with user 0.
  btnCopiar->setVisible(codUsu != 0);
  queLimites->Close();
  queLimites->ParamByName(QStringLiteral("CODUSU")).SetAsInteger(codUsu);
  queLimites->ParamByName(QStringLiteral("CODGRU")).SetAsInteger(codGru);
  queLimites->Open();
  // Sets the choices for the row the list opens on, or for no row if it is empty.
  AjustaTipoLimite();
}

void TfrmLimite::ExibeLimites(int codGru, int codUsu, const QString& nome) {
  PreparaLimites(codGru, codUsu, nome);
  exec();
}

void TfrmLimite::queLimitesNewRecord(db::DataSet& ds) {
  // Both keys have to be filled here because their columns are hidden, and a row without them
  // would not match the query's filter.
  ds.FieldByName(QStringLiteral("CODUSU")).SetAsInteger(CODUSU);
  ds.FieldByName(QStringLiteral("CODGRU")).SetAsInteger(CODGRU);
  ds.FieldByName(QStringLiteral("TIPOEVENTO")).SetAsString(QStringLiteral("V"));
  ds.FieldByName(QStringLiteral("TIPOLIMITE")).SetAsString(QStringLiteral("E"));
}

// Checks the row in steps that build on each other: first the two letters, then whether the event
// admits a percentage, then the limit itself. Some mistakes are corrected with a message and the
// post goes on; the others end in an exception.
void TfrmLimite::queLimitesBeforePost(db::DataSet& ds) {
  db::Field& tipoEvento = ds.FieldByName(QStringLiteral("TIPOEVENTO"));
  db::Field& tipoLimite = ds.FieldByName(QStringLiteral("TIPOLIMITE"));
  db::Field& limite = ds.FieldByName(QStringLiteral("LIMITE"));
  const int evento = static_cast<int>(ds.FieldByName(QStringLiteral("EVENTO")).AsInteger());

  if (tipoEvento.AsString() != QLatin1String("P") && tipoEvento.AsString() != QLatin1String("V")) {
    ui::ShowMessage(QStringLiteral("Informe um Tipo Evento da lista."));
    throw EAbort();
  }
  if (tipoLimite.AsString() != QLatin1String("M") && tipoLimite.AsString() != QLatin1String("E")) {
    ui::ShowMessage(QStringLiteral("Informe um Tipo Limite da lista."));
    throw EAbort();
  }
  // Comes before the percentage checks, so a row turned into a value is no longer held to 100: 150
  // typed as a percentage for such an event is kept as the value 150.
  if (!EventoPercentual(evento) && tipoEvento.AsString() == QLatin1String("P")) {
    tipoEvento.SetAsString(QStringLiteral("V"));
    ui::ShowMessage(QString::fromUtf8(kSomentePercentual));
  }
  if (tipoEvento.AsString() == QLatin1String("P")) {
    // Exactly 100 is accepted. A monthly percentage, unlike one above 100, is corrected to "E" and
    // not refused.
    if (limite.AsFloat() > 100) throw Exception(QStringLiteral("Percentual não pode ultrapassar a 100"));
    if (tipoLimite.AsString() != QLatin1String("E")) {
      tipoLimite.SetAsString(QStringLiteral("E"));
      ui::ShowMessage(QStringLiteral("Eventos do tipo Percentual não podem ser mensais.\nAlterado para a forma correta."));
    }
  }
  // Event 17 holds its limit as zero or negative: 500 typed becomes -500, and -500 stays. Events
  // 13, 19 and 48 take any sign; the rest need more than zero.
  if (evento == 17) {
    if (limite.AsFloat() > 0) limite.SetAsFloat(-limite.AsFloat());
  } else if (limite.AsFloat() <= 0 && evento != 13 && evento != 19 && evento != 48) {
    throw Exception(QStringLiteral("Valor Limite deve ser maior que zero."));
  }
  // Noted here because the state is no longer Insert once the row is posted. Being last, it is
  // reached only by rows that passed the checks.
  novoRegistro_ = ds.State() == db::DataSetState::Insert;
}

// After an insert the list is reopened, which puts the new row in its place by event, and the
// cursor returns to it. An edited row needs no reload, so the method ends at once.
void TfrmLimite::queLimitesAfterPost(db::DataSet& ds) {
  if (!novoRegistro_) return;
  // Reset before the reopening, so a failure there does not leave the next edit taken for an
  // insert.
  novoRegistro_ = false;
  // Read before Close, while the row is still at hand.
  const QVariant evento = ds.FieldByName(QStringLiteral("EVENTO")).Value();
  ds.Close();
  ds.Open();
  ds.Locate(QStringLiteral("EVENTO"), {evento});
}

// Keeps "Mensal" out of the limit types for event 29 and puts it back for the others. It runs on
// every row change, so it looks at what the combo holds now and never adds or removes the entry
// twice.
void TfrmLimite::AjustaTipoLimite() {
  // An empty list being browsed has no event to read; an empty list in insertion has one, the new
  // row's.
  const bool ativo = queLimites->Active() && !(queLimites->IsEmpty() && queLimites->State() == db::DataSetState::Browse);
  const int evento = ativo ? static_cast<int>(queLimites->FieldByName(QStringLiteral("EVENTO")).AsInteger()) : 0;
  const int mensal = cbTipoLimite->findText(QStringLiteral("Mensal"));
  if (evento == 29) {
    if (mensal >= 0) cbTipoLimite->removeItem(mensal);
  } else if (mensal < 0) {
    // Position 0 restores the order set in the constructor.
    cbTipoLimite->insertItem(0, QStringLiteral("Mensal"));
  }
}

void TfrmLimite::AtualizaLista() {
  queLimites->Close();
  queLimites->Open();
}

void TfrmLimite::btnOKClick() {
  // Only OK insists on this: a pending edit must be confirmed or cancelled first, so the window
  // does not report success with a row unposted.
  if (queLimites->State() == db::DataSetState::Edit || queLimites->State() == db::DataSetState::Insert)
    throw Exception(QStringLiteral("Confirme ou cancele as informações primeiro."));
  accept();
}

void TfrmLimite::btnSairClick() { reject(); }

void TfrmLimite::btnCopiarClick() {
  // Reloaded only when the copy was confirmed, as it may have changed the rows on display.
  if (TfrmDuplUsu::CopiaLimites(CODUSU, this) == ui::mrOk) AtualizaLista();
}
