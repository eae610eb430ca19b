/*
 * Runs truck weighing from the header record through scale readings to the note checks and the
 * printed ticket. The register form edits the header in TGFPEC and shows the readings of TGFPEI
 * and the checks of TGFPED as details keyed by NUPESAGEM. A weighing starts in Pesar, which opens
 * the reading dialog, lets it store one weight, then runs the follow-up steps and reloads header
 * and details. The rules themselves sit in pescarga::TPesagemCarga; the register owns one instance
 * and lends it by reference to the reading dialog, while the window for other entries builds its
 * own. Changes made through that class bypass the open datasets, so the form reopens its queries
 * after them.
 */
#include "logistics/weighing/forms/frmPesConfOC.h"

#include <QBoxLayout>
#include <QFile>
#include <QMenu>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include "base/report/arquivoLayout.h"
#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/TovEdit.h"
#include "base/componentes/TovGrade.h"
#include "base/conversoes.h"
#include "base/frmFiltros.h"
#include "base/listas.h"
#include "base/report/designer.h"
#include "base/report/qrPrev.h"
#include "base/report/relCab.h"
#include "base/forms/tovrSubForm.h"
#include "base/security/modeloMenu.h"
#include "base/servicos/IFrmPesq.h"
#include "logistics/weighing/balanca.h"
#include "logistics/weighing/forms/frmConfigBalanca.h"
#include "logistics/weighing/ticketPesagem.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/os/DateTime.h"
#include "platform/db/Dialect.h"
#include "platform/db/Query.h"
#include "platform/report/LayoutTexto.h"
#include "platform/report/Modelo.h"
#include "platform/report/Motor.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"

namespace frmPesConfOC {

using num::Decimal;

// Zero becomes an empty text, so a side not yet weighed shows blank instead of "0". LeEdit does
// the reverse and turns a blank back into zero.
QString Peso(Decimal d) { return d.Zero() ? QString() : d.Texto(0); }

// Blank is a valid zero, not a failure, so callers must test Zero() separately from a missing
// value. The regional form is tried first because the dialog writes its net, expected and
// difference fields with TextoRegional; the plain form covers what Texto(0) writes.
std::optional<Decimal> LeEdit(const QLineEdit* e) {
  const QString t = e->text().trimmed();
  if (t.isEmpty()) return Decimal();
  if (auto d = Decimal::DeTextoRegional(t)) return d;
  return Decimal::DeTexto(t);
}

QPushButton* Botao(QWidget* dono, const char* nome, const char* texto) {
  auto* b = new QPushButton(QString::fromUtf8(texto), dono);
  b->setObjectName(QLatin1String(nome));
  return b;
}

// Builds the query on the shared connection but does not open it: parameters such as NUPESAGEM
// must be set first. The owner passed in deletes it.
TTovQuery* Consulta(QObject* dono, const char* nome, const QString& sql) {
  auto* q = new TTovQuery(dono, &DmTSI().dba);
  q->setObjectName(QLatin1String(nome));
  q->SQL = QStringList{sql};
  return q;
}

}  // namespace frmPesConfOC

using namespace frmPesConfOC;

// ---- the reading dialog ----------------------------------------------------------------

TfrmGetPeso::TfrmGetPeso(pescarga::TPesagemCarga& pesagem, qint64 nuPesagem, QWidget* parent)
    : TfTovOkCan(parent), pesagem_(pesagem) {
  setObjectName(QStringLiteral("frmGetPeso"));
  setWindowTitle(QStringLiteral("Pesagem"));
  HelpContext = 1728;
  // Only the number is known at this point. FormShow hands it to DefineLeitura and replaces the
  // whole structure with the answer, so the other members of Leitura mean nothing before that
  // call.
  Leitura.nuPesagem = nuPesagem;
  auto* l = new QGridLayout(pnlCentro);
  ediNroPesagem = new QLabel(QString::number(nuPesagem), pnlCentro);
  ediNroPesagem->setObjectName(QStringLiteral("ediNroPesagem"));
  lblSequencia = new QLabel(pnlCentro);
  lblSequencia->setObjectName(QStringLiteral("lblSequencia"));
  l->addWidget(new QLabel(QStringLiteral("Pesagem:"), pnlCentro), 0, 0);
  l->addWidget(ediNroPesagem, 0, 1);
  l->addWidget(new QLabel(QStringLiteral("Sequência:"), pnlCentro), 0, 2);
  l->addWidget(lblSequencia, 0, 3);
  QFont grande = font();
  grande.setPointSize(grande.pointSize() + 8);
  grande.setBold(true);
  // Next free grid row, as row 0 holds the number and the sequence. The five weight fields take
  // rows 1 to 5, the scale choice row 6 and the manual check box row 7.
  int linha = 1;
  // Adds one labelled weight row. The fields start disabled; LeituraManual later enables the one
  // that receives the weight. They share one change handler, so a weight from the scale and a
  // typed one refresh the net weight and the difference in the same way.
  auto edit = [&](const char* nome, const char* rotulo) {
    auto* e = new QLineEdit(pnlCentro);
    e->setObjectName(QLatin1String(nome));
    e->setFont(grande);
    e->setAlignment(Qt::AlignRight);
    e->setEnabled(false);
    // A weight the operator cannot change is still read at a glance: dark
    // text on the button face.
    QPalette p = e->palette();
    p.setColor(QPalette::Disabled, QPalette::Text, p.color(QPalette::Active, QPalette::WindowText));
    p.setColor(QPalette::Disabled, QPalette::Base, p.color(QPalette::Active, QPalette::Button));
    e->setPalette(p);
    auto* r = new QLabel(QString::fromUtf8(rotulo), pnlCentro);
    r->setBuddy(e);
    l->addWidget(r, linha, 0);
    // The label above used the same row, so the counter may only advance here, after both widgets
    // are placed.
    l->addWidget(e, linha++, 1, 1, 3);
    connect(e, &QLineEdit::textChanged, this, [this] { ediPesoBrutoChange(); });
    return e;
  };
  ediPesoBruto = edit("ediPesoBruto", "Peso Bru&to:");
  ediTara = edit("ediTara", "Tara:");
  ediPesoLiq = edit("ediPesoLiq", "Peso Líquido:");
  ediPrevisto = edit("ediPrevisto", "Previsto:");
  ediDiferenca = edit("ediDiferenca", "Diferença:");
  auto* grp = new QGroupBox(QStringLiteral(" &Balança da Pesagem "), pnlCentro);
  grp->setObjectName(QStringLiteral("radBalanca"));
  auto* gl = new QHBoxLayout(grp);
  radBalanca1 = new QRadioButton(QStringLiteral("Número 1"), grp);
  radBalanca2 = new QRadioButton(QStringLiteral("Número 2"), grp);
  radBalanca1->setChecked(true);
  gl->addWidget(radBalanca1);
  gl->addWidget(radBalanca2);
  l->addWidget(grp, linha++, 0, 1, 4);
  chkPesagemManual = new QCheckBox(QStringLiteral("Pesagem Manual"), pnlCentro);
  chkPesagemManual->setObjectName(QStringLiteral("chkPesagemManual"));
  l->addWidget(chkPesagemManual, linha++, 0, 1, 4);
  // Typing a weight: the system user, or access letter "E".
  chkPesagemManual->setVisible(DmTSI().GerenteCentral);
  // Uses clicked and not toggled: Qt emits clicked for the user's action but not for setChecked,
  // so code that sets the box does not restart the scale connection.
  connect(chkPesagemManual, &QCheckBox::clicked, this,
          [this](bool m) { Protegido([this, m] { chkPesagemManualClick(m); }); });
  btnOK->setText(QStringLiteral("Con&firmar"));
  btnSair = new QPushButton(QStringLiteral("&Sair"), this);
  btnSair->setObjectName(QStringLiteral("btnSair"));
  if (btnOK->parentWidget() && btnOK->parentWidget()->layout()) btnOK->parentWidget()->layout()->addWidget(btnSair);
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  connect(btnCancela, &QPushButton::clicked, this, [this] { btnCancelaClick(); });
  // Clears and disconnects exactly as cancel does, then closes with a rejected result. Pesar acts
  // only on Accepted, so leaving this way triggers no follow-up step.
  connect(btnSair, &QPushButton::clicked, this, [this] {
    btnCancelaClick();
    reject();
  });
  FormCreate();
  resize(460, 420);
}

TfrmGetPeso::~TfrmGetPeso() = default;

// Single place that decides which field receives the weight, from the decision DefineLeitura made.
// The live display, manual typing and btnOKClick go through it, so the weight that is stored comes
// from the field that was being filled.
QLineEdit* TfrmGetPeso::EditDevido() const { return Leitura.decisao.tara ? ediTara : ediPesoBruto; }

// Pesar calls this by hand before showing the dialog. DefineLeitura must come first, since the
// sequence, the weights already known and the field that is due are taken from its result.
void TfrmGetPeso::FormShow() {
  Leitura = pesagem_.DefineLeitura(Leitura.nuPesagem);
  lblSequencia->setText(QString::number(Leitura.sequencia));
  radBalanca1->setChecked(true);
  ediPesoBruto->setText(Peso(Leitura.brutoMostrado));
  ediTara->setText(Peso(Leitura.taraMostrada));
  if (chkPesagemManual->isVisible() && chkPesagemManual->isChecked()) LeituraManual();
  else LeituraAutomatica();
}

// Prepares a reading straight from the scale: expected weight, access mode, port settings,
// protocol rules, then the connection. A refusal along the way is thrown; when FormShow made the
// call, that ends Pesar before the dialog appears and nothing is stored.
void TfrmGetPeso::LeituraAutomatica() {
  Previsto = pesagem_.CalculaPrevisto(Leitura);
  // The expected weight is optional. Without one the field stays blank, and ediPesoBrutoChange
  // then counts it as zero.
  ediPrevisto->setText(Previsto ? Previsto->TextoRegional(2) : QString());
  TDmTSI& dm = DmTSI();
  if (dm.ParamInteiro(QStringLiteral("TIPOACESSBALANC")) != 0)
    throw Exception(
        QStringLiteral("Não foi possível comunicar com a balança.\nMotivo: Parâmetro TIPOACESSBALANC deve estar "
                       "configurado para acesso \"Direto\"."));
  // Both fields are locked while the scale is the source. This also undoes the field LeituraManual
  // may have opened.
  ediPesoBruto->setEnabled(false);
  ediTara->setEnabled(false);
  // The port settings through the scale settings dialog, from this
  // dialog's own file: shown only when the file cannot be read.
  balanca::ConfigBalanca config;
  {
    // The settings dialog lives only inside this block. Its Config is copied out before it is
    // destroyed, because the connection below needs the values afterwards.
    TfrmConfig configuracoes(this);
    configuracoes.ArquivoConfig = balanca::kArquivoPeso;
    configuracoes.TipoAcesso = balanca::AcessoDireto;
    if (configuracoes.Executa() != QDialog::Accepted)
      throw Exception(QStringLiteral("Não conseguius acessar as configurações de comunicação."));
    config = configuracoes.Config;
  }
  balanca::RegrasSerial regras;
  regras.sbr140 = dm.ParamLogico(QStringLiteral("BL-SBR140-RS232")) == QLatin1String("S");
  // One parameter switches on two rules at once: the assignment chain gives saturno and
  // saturnoComData the same value.
  regras.saturno = regras.saturnoComData = dm.ParamLogico(QStringLiteral("BALANCASATURNO")) == QLatin1String("S");
  regras.sp2600r = dm.ParamLogico(QStringLiteral("BALANCASP2600R")) == QLatin1String("S");
  regras.digitos = 6;
  conexao_ = std::make_unique<balanca::TConexaoBalanca>(balanca::AcessoDireto, config, regras, this);
  // The callback is set before Conecta, so a frame that arrives as soon as the port opens already
  // has somewhere to go.
  conexao_->aoLer = [this](const balanca::Leitura& l) { MostraPeso(l); };
  conexao_->Conecta();
}

// Switches to typed weights. The connection is dropped first, since a frame arriving later would
// overwrite what the operator is typing.
void TfrmGetPeso::LeituraManual() {
  conexao_.reset();
  Previsto = pesagem_.CalculaPrevisto(Leitura);
  ediPrevisto->setText(Previsto ? Previsto->TextoRegional(2) : QString());
  // A field is opened only when the decision says this reading is to be stored. Otherwise neither
  // field is enabled here.
  if (Leitura.decisao.grava) {
    QLineEdit* devido = EditDevido();
    QLineEdit* outro = devido == ediTara ? ediPesoBruto : ediTara;
    devido->setEnabled(true);
    // For type 'A' the weight already shown stays as a starting value. For other types the field
    // is emptied, so the operator types the whole weight.
    if (Leitura.tipo.tipo != u'A') devido->clear();
    devido->setFocus();
    outro->setEnabled(false);
  }
  // Travels with the weight to GravaLeitura when the operator confirms, marking the reading as
  // typed.
  Manual = QStringLiteral("S");
}

void TfrmGetPeso::chkPesagemManualClick(bool marcado) {
  if (marcado) {
    LeituraManual();
  } else {
    // Set before the scale is contacted, so the mark is back to "N" even when LeituraAutomatica
    // throws.
    Manual = QStringLiteral("N");
    LeituraAutomatica();
  }
}

// Receives each frame from the connection and writes the weight into the field that is due.
// Setting the text also fires textChanged, which recalculates net weight and difference.
void TfrmGetPeso::MostraPeso(const balanca::Leitura& leitura) {
  if (leitura.tipo != balanca::Leitura::Peso) return;  // a failed frame keeps what is shown
  // A scale can report below zero, for instance when its zero has drifted. A frame of -20 is shown
  // as 0, so no negative weight reaches the field from here.
  const Decimal peso = leitura.peso < Decimal() ? Decimal() : leitura.peso;
  EditDevido()->setText(peso.Texto(0));
}

// Recalculates net weight and difference after a change in one of the five fields. With gross
// 32000 and tare 12000 the net is 20000. Writing the results fires this handler again, but it
// settles, because QLineEdit emits textChanged only when the text differs and the second pass
// writes the same values.
void TfrmGetPeso::ediPesoBrutoChange() {
  if (!ediPesoLiq) return;
  const auto bruto = LeEdit(ediPesoBruto), tara = LeEdit(ediTara), previsto = LeEdit(ediPrevisto);
  // Net weight needs both sides. On the first weighing one of them is blank, read as zero, and the
  // method leaves the result fields as they are.
  if (!bruto || !tara || bruto->Zero() || tara->Zero()) return;
  ediPesoLiq->setText((*bruto - *tara).TextoRegional(2));
  // Diferenca works by the stage of the reading and may give no value. In that case the difference
  // field is not touched.
  if (const auto d = pescarga::Diferenca(Leitura.estagio, *bruto, *tara, previsto.value_or(Decimal()))) {
    ediDiferenca->setText(d->TextoRegional(2));
    QPalette p = ediDiferenca->palette();
    // Setting the role without a colour group changes it for the disabled state too. That matters
    // because this field is never enabled: the red for a negative difference, and the green for
    // zero or more, must replace the dark text given by edit.
    p.setColor(QPalette::Text, *d < Decimal() ? Qt::red : Qt::darkGreen);
    ediDiferenca->setPalette(p);
  }
}

// Stores the weight and closes only on success. An unreadable text, or the word "ERRO" in either
// field, is refused with a message; the dialog then stays open and the connection keeps running,
// so the operator can try again.
void TfrmGetPeso::btnOKClick() {
  const auto valor = LeEdit(EditDevido());
  if (ediPesoBruto->text() == QLatin1String("ERRO") || ediTara->text() == QLatin1String("ERRO") || !valor) {
    ui::MessageDlg(QStringLiteral("Peso inválido: a leitura não foi gravada."), ui::MsgDlgType::Warning, ui::mbOK);
    return;
  }
  try {
    // GravaLeitura returns the status the weighing had before this reading. It is kept for Pesar,
    // which passes it to AposLeitura after the dialog is closed.
    StatusAntes = pesagem_.GravaLeitura(Leitura, *valor, radBalanca2->isChecked() ? 2 : 1, Manual);
  } catch (const std::exception& e) {
    // The platform's own Exception carries its text as a QString, which is taken directly. Other
    // standard exceptions offer only bytes, read here as UTF-8.
    const QString msg =
        dynamic_cast<const Exception*>(&e) ? static_cast<const Exception&>(e).Message() : QString::fromUtf8(e.what());
    ui::MessageDlg(
        QStringLiteral("Erro ao tentar Inserir/Alterar a pesagem nro: %1: %2 ").arg(Leitura.nuPesagem).arg(msg),
        ui::MsgDlgType::Warning, ui::mbOK);
    return;
  }
  // Disconnects only after the weight is stored. Doing it earlier would leave the dialog without
  // live weights if GravaLeitura failed and the operator had to repeat.
  conexao_.reset();
  accept();
}

// Emptying the fields fires the change handler, which returns early because a blank gross or tare
// counts as zero. Dropping the connection keeps later frames from filling the fields again.
void TfrmGetPeso::btnCancelaClick() {
  for (QLineEdit* e : {ediPesoBruto, ediTara, ediPesoLiq, ediPrevisto, ediDiferenca}) e->clear();
  conexao_.reset();
}

// ---- other entries ---------------------------------------------------------------------

TfrmPesqNotaPes::TfrmPesqNotaPes(QWidget* parent) : TfTovOkCan(parent), pesagem_(DmTSI()) {
  // The window is created by class name with nothing but a parent, so it builds its own
  // TPesagemCarga from the shared data module. The weighing and the company arrive later, through
  // Executa.
  setObjectName(QStringLiteral("frmPesqNotaPes"));
  setWindowTitle(QStringLiteral("Seleção para outras entradas"));
  auto* l = new QVBoxLayout(pnlCentro);
  auto* topo = new QHBoxLayout;
  topo->addWidget(new QLabel(QStringLiteral("Nro Nota:"), pnlCentro));
  pesChave = new QLineEdit(pnlCentro);
  pesChave->setObjectName(QStringLiteral("pesChave"));
  topo->addWidget(pesChave);
  btnAplicar = Botao(pnlCentro, "btnAplicar", "A&plicar");
  btnAplicar->setDefault(true);
  topo->addWidget(btnAplicar);
  topo->addStretch();
  l->addLayout(topo);
  // Finds sales notes of one company by number, newest unique number first, since a number may
  // occur more than once. The operation type is joined by code and by its change date, which picks
  // the version the note was made with and avoids one row per version. The left joins keep notes
  // whose partner or type is not found.
  queNotas =
      Consulta(this, "queNotas",
               QStringLiteral("SELECT CAB.NUNOTA, CAB.NUMNOTA, CAB.DTNEG, CAB.CODTIPOPER, TPO.DESCROPER, CAB.CODPARC,"
                              " PAR.NOMEPARC, CAB.STATUSNOTA"
                              " FROM TGFCAB CAB LEFT JOIN TGFPAR PAR ON PAR.CODPARC = CAB.CODPARC"
                              " LEFT JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER"
                              " WHERE CAB.TIPMOV = 'V' AND CAB.NUMNOTA = :NUMNOTA AND CAB.CODEMP = :CODEMP"
                              " AND CAB.DTNEG >= :DTREF ORDER BY CAB.NUNOTA DESC"));
  // Items whose quantity is zero or negative are left out, so they cannot be picked as other
  // entries.
  queItens =
      Consulta(this, "queItens",
               QStringLiteral("SELECT ITE.NUNOTA, ITE.SEQUENCIA, ITE.CODPROD, PRO.DESCRPROD, ITE.QTDNEG, ITE.CODVOL"
                              " FROM TGFITE ITE JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"
                              " WHERE ITE.NUNOTA = :NUNOTA AND ITE.QTDNEG > 0 ORDER BY ITE.SEQUENCIA"));
  queNotas->OnFieldsDefined = [](db::DataSet& ds) {
    if (db::Field* f = ds.FindField(QStringLiteral("DESCROPER"))) f->DisplayLabel = QStringLiteral("Tipo de Operação");
    if (db::Field* f = ds.FindField(QStringLiteral("STATUSNOTA"))) {
      f->DisplayLabel = QStringLiteral("Confirmada");
      f->OnGetText = [](const db::Field& c, QString& t, bool) {
        // Only the letter "L" counts as confirmed. Other values, an empty one included, show as
        // "Não".
        t = c.AsString().trimmed() == QLatin1String("L") ? QStringLiteral("Sim") : QStringLiteral("Não");
      };
    }
  };
  queItens->OnFieldsDefined = [](db::DataSet& ds) {
    if (db::Field* f = ds.FindField(QStringLiteral("SEQUENCIA"))) f->DisplayLabel = QStringLiteral("Seq. Item");
    if (db::Field* f = ds.FindField(QStringLiteral("QTDNEG"))) f->DisplayLabel = QStringLiteral("Quantidade");
  };
  l->addWidget(new QLabel(QStringLiteral(" Notas (números únicos):"), pnlCentro));
  griNotas = new TTovGrade(pnlCentro);
  griNotas->setObjectName(QStringLiteral("griPesagens"));
  griNotas->SetDataSet(queNotas);
  l->addWidget(griNotas, 1);
  l->addWidget(new QLabel(QStringLiteral(" Itens da nota:"), pnlCentro));
  griItens = new TTovGrade(pnlCentro);
  griItens->setObjectName(QStringLiteral("wwDBGrid1"));
  griItens->SetDataSet(queItens);
  l->addWidget(griItens, 1);
  // There is no OK here: a double click in either grid makes the choice and closes the window. The
  // one button left besides the search only leaves.
  btnOK->hide();
  btnCancela->setText(QStringLiteral("&Sair"));
  connect(btnAplicar, &QPushButton::clicked, this, [this] { Protegido([this] { btnAplicarClick(); }); });
  connect(griNotas, &QAbstractItemView::doubleClicked, this, [this] { Protegido([this] { griPesagensDblClick(); }); });
  connect(griItens, &QAbstractItemView::doubleClicked, this, [this] { Protegido([this] { wwDBGrid1DblClick(); }); });
  FormCreate();
  resize(640, 460);
}

// Must be the way in: the company limits the search, and the weighing number is what the chosen
// note or item is attached to. The window closes with a rejected result even after an inclusion,
// so Incluiu, not the returned value, tells whether something was added.
int TfrmPesqNotaPes::Executa(qint64 nuPesagem, int codEmp) {
  nuPesagem_ = nuPesagem;
  codEmp_ = codEmp;
  return exec();
}

// Searches by note number within the company given to Executa. An empty number or an empty result
// is raised as an exception, and the items are loaded only after a note was found.
void TfrmPesqNotaPes::btnAplicarClick() {
  if (pesChave->text().trimmed().isEmpty()) throw Exception(QStringLiteral("Informe o número da nota."));
  TDmTSI& dm = DmTSI();
  queNotas->Close();
  queNotas->ParamByName(QStringLiteral("NUMNOTA")).SetAsInteger(pesChave->text().trimmed().toLongLong());
  queNotas->ParamByName(QStringLiteral("CODEMP")).SetAsInteger(codEmp_);
  // Oldest date accepted, counted back from the server's date so that a wrong station clock has no
  // effect. If the parameter is 10, a note dated ten days ago is still listed and one dated eleven
  // days ago is not.
  queNotas->ParamByName(QStringLiteral("DTREF"))
      .SetAsDateTime(dm.DataServidor() - static_cast<double>(dm.ParamInteiro(QStringLiteral("DIASNOTAPESVND"))));
  queNotas->Open();
  if (queNotas->IsEmpty()) throw Exception(QStringLiteral("Linha não encontrada!"));
  AbreItens();
}

void TfrmPesqNotaPes::AbreItens() {
  queItens->Close();
  // Takes the note on which queNotas stands. Right after a search that is the first row, the one
  // with the highest NUNOTA because of the descending order.
  queItens->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(conv::Inteiro(*queNotas, "NUNOTA"));
  queItens->Open();
}

// Answers a double click in the notes grid, whose object name is griPesagens. It attaches the
// whole note, as type 'N', without sequence, quantity or unit.
void TfrmPesqNotaPes::griPesagensDblClick() {
  if (!queNotas->Active() || queNotas->IsEmpty()) return;
  pesagem_.IncluiOutraEntrada(nuPesagem_, conv::Inteiro(*queNotas, "NUNOTA"), u'N');
  Incluiu = true;
  reject();
}

// Attaches one item, as type 'I', with its sequence, quantity and unit. These are only the
// starting values: the register lets the user change quantity and unit in its own grid.
void TfrmPesqNotaPes::wwDBGrid1DblClick() {
  if (!queItens->Active() || queItens->IsEmpty()) return;
  pesagem_.IncluiOutraEntrada(
      nuPesagem_, conv::Inteiro(*queItens, "NUNOTA"), u'I', static_cast<int>(conv::Inteiro(*queItens, "SEQUENCIA")),
      num::Decimal::De(conv::Numero(*queItens, "QTDNEG")).Arredonda(4), conv::Texto(*queItens, "CODVOL"));
  Incluiu = true;
  reject();
}

// ---- the register -----------------------------------------------------------------------

TfrmPesConfOC::TfrmPesConfOC(QWidget* parent) : Tf1DBN(parent) {
  setObjectName(QStringLiteral("frmPesConfOC"));
  setWindowTitle(QStringLiteral("Pesagem e Conferência"));
  TDmTSI& dm = DmTSI();
  // Created before the queries, because their handlers for calculated fields and checks call it as
  // soon as a dataset is opened.
  Pesagem = std::make_unique<pescarga::TPesagemCarga>(dm);
  // The condition on zero keeps a weighing numbered 0 out of the list, which matters because
  // NuPesagem() returns 0 to say that no weighing is selected.
  dsetSingle->SQL = {QStringLiteral("SELECT * FROM TGFPEC WHERE NUPESAGEM <> 0"), QStringLiteral("/*FILTROVEICULO*/"),
                     QStringLiteral("ORDER BY NUPESAGEM")};
  dsetSingle->RequestLive = true;
  // A new header starts as 'S', listed in the filter as "Sem pesagem". The check before posting
  // refuses an empty status.
  dsetSingle->OnNewRecord = [](db::DataSet& ds) {
    ds.FieldByName(QStringLiteral("STATUS")).SetAsString(QStringLiteral("S"));
  };
  // The names beside the codes.
  dsetSingle->AddCalcField(QStringLiteral("PLACA"), db::FieldType::String, 10);
  dsetSingle->AddCalcField(QStringLiteral("NOMEPARC"), db::FieldType::String, 40);
  dsetSingle->AddCalcField(QStringLiteral("NOMEFANTASIA"), db::FieldType::String, 40);
  dsetSingle->AddCalcField(QStringLiteral("DESCRTIPOPESAGEM"), db::FieldType::String, 40);
  // One statement fetches four names through separate subselects. A code without a match leaves
  // only its own name null, where a join could lose the whole row. It runs for each calculated
  // row, so added lookups make the list slower to open.
  dsetSingle->OnCalcFields = [](db::DataSet& ds) {
    const QVariantMap r = conv::Linha(
        DmTSI().dba,
        QStringLiteral("SELECT (SELECT PLACA FROM TGFVEI WHERE CODVEICULO = :V) AS PLACA,"
                       " (SELECT NOMEPARC FROM TGFPAR WHERE CODPARC = :M) AS NOMEPARC,"
                       " (SELECT NOMEFANTASIA FROM TSIEMP WHERE CODEMP = :E) AS NOMEFANTASIA,"
                       " (SELECT DESCRTIPOPESAGEM FROM TGFTPE WHERE CODTIPOPESAGEM = :T) AS DESCRTIPOPESAGEM"),
        {{QStringLiteral("V"), conv::Int(conv::Inteiro(ds, "CODVEICULO"))},
         {QStringLiteral("M"), conv::Int(conv::Inteiro(ds, "CODMOTORISTA"))},
         {QStringLiteral("E"), conv::Int(conv::Inteiro(ds, "CODEMP"))},
         {QStringLiteral("T"), conv::Int(conv::Inteiro(ds, "CODTIPOPESAGEM"))}});
    for (const char* c : {"PLACA", "NOMEPARC", "NOMEFANTASIA", "DESCRTIPOPESAGEM"})
      ds.FieldByName(QLatin1String(c)).SetValue(r.value(QLatin1String(c)));
  };
  dsetSingle->OnFieldsDefined = [](db::DataSet& ds) {
    const struct {
      const char* campo;
      const char* rotulo;
    } rotulos[] = {{"NUPESAGEM", "Nro. Pesagem"},
                   {"CODVEICULO", "Veículo"},
                   {"CODMOTORISTA", "Motorista"},
                   {"CODEMP", "Empresa"},
                   {"CODTIPOPESAGEM", "Tipo Pesagem"},
                   {"ORDEMCARGA", "Ordem de Carga"},
                   {"NUNOTA", "Nro Nota"},
                   {"STATUS", "Situação"},
                   {"DHALTER", "Dh. Alteração"},
                   {"CODUSU", "Usuário"},
                   {"PLACA", "Placa"},
                   {"NOMEPARC", "Nome do Motorista"},
                   {"NOMEFANTASIA", "Nome da Empresa"},
                   {"DESCRTIPOPESAGEM", "Descrição do Tipo"}};
    // Labels hold accents and are read as UTF-8, while the column names are plain ASCII. A column
    // that does not exist in the dataset is skipped.
    for (const auto& r : rotulos)
      if (db::Field* f = ds.FindField(QString::fromLatin1(r.campo))) f->DisplayLabel = QString::fromUtf8(r.rotulo);
    // Hidden because the user never fills it: dsetSingleBeforePost derives it from the weighing
    // type.
    if (db::Field* f = ds.FindField(QStringLiteral("TIPOPESAGEM"))) f->Visible = false;
    if (db::Field* f = ds.FindField(QStringLiteral("STATUS"))) {
      // The table keeps one letter and the screen shows its text. An empty status is shown like
      // 'S'. The setter below does the reverse, so what is typed as text is stored as a letter
      // again.
      f->OnGetText = [](const db::Field& c, QString& t, bool) {
        const QString letra = c.AsString().trimmed();
        t = pescarga::TextoStatus(letra.isEmpty() ? QChar(u'S') : letra.at(0));
      };
      f->OnSetText = [](db::Field& c, const QString& t) { c.SetAsString(QString(pescarga::StatusDoTexto(t))); };
    }
  };
  // Each name beside its code in the list.
  dsetSingle->OrdemPadrao = {
      QStringLiteral("NUPESAGEM"),      QStringLiteral("STATUS"),           QStringLiteral("CODVEICULO"),
      QStringLiteral("PLACA"),          QStringLiteral("CODMOTORISTA"),     QStringLiteral("NOMEPARC"),
      QStringLiteral("CODEMP"),         QStringLiteral("NOMEFANTASIA"),     QStringLiteral("CODTIPOPESAGEM"),
      QStringLiteral("DESCRTIPOPESAGEM"), QStringLiteral("ORDEMCARGA"),     QStringLiteral("NUNOTA")};
  Tabela = QStringLiteral("TGFPEC");
  OrdemAtual = QStringLiteral("NUPESAGEM");

  // The header.
  tbs001->setObjectName(QStringLiteral("tbs001"));
  pagDBN1->setTabText(0, QStringLiteral("Pesagem"));
  auto* pagina = new QVBoxLayout(tbs001);
  auto* filtro = new QHBoxLayout;
  btnAplicar = Botao(tbs001, "btnAplicar", "A&plicar");
  btnFiltrar = Botao(tbs001, "btnFiltrar", "&Filtrar...");
  filtro->addWidget(btnAplicar);
  filtro->addWidget(btnFiltrar);
  filtro->addStretch();
  pagina->addLayout(filtro);
  auto* colunas = new QHBoxLayout;
  auto* f1 = new QFormLayout;
  auto* f2 = new QFormLayout;
  colunas->addLayout(f1);
  colunas->addLayout(f2);
  // Codes are as wide as ten digits; the name of a code, read-only, takes
  // the rest of the row beside its search button.
  const int larguraCodigo = fontMetrics().horizontalAdvance(QString(10, QLatin1Char('0'))) + 16;
  // Builds one form row: the code's editor, a search button when a search method is given, and the
  // code's name when a column for it is given. The object names come from the column, so
  // "CODVEICULO" gives pesCODVEICULO and looCODVEICULO. It returns the code's editor.
  auto campo = [this, larguraCodigo](QFormLayout* f, const char* rotulo, const char* nome,
                                     void (TfrmPesConfOC::*procura)() = nullptr, const char* descricao = nullptr) {
    auto* linha = new QWidget(tbs001);
    auto* h = new QHBoxLayout(linha);
    h->setContentsMargins(0, 0, 0, 0);
    auto* e = new TTovDBEdit(linha);
    e->setObjectName(QStringLiteral("pes") + QLatin1String(nome));
    e->SetDataSet(dsetSingle);
    e->SetDataField(QLatin1String(nome));
    e->setFixedWidth(larguraCodigo);
    h->addWidget(e);
    if (procura) {
      auto* b = new QToolButton(linha);
      b->setObjectName(QStringLiteral("loo") + QLatin1String(nome));
      b->setText(QStringLiteral("..."));
      h->addWidget(b);
      // The method pointer is captured by value, since the parameter is gone by the time the
      // button is clicked.
      connect(b, &QToolButton::clicked, this, [this, procura] { Protegido([this, procura] { (this->*procura)(); }); });
    }
    if (descricao) {
      auto* n = new TTovDBEdit(linha);
      n->setObjectName(QStringLiteral("edt") + QLatin1String(descricao));
      n->SetDataSet(dsetSingle);
      n->SetDataField(QLatin1String(descricao));
      // The name comes from a calculated field, so it can only be read. Without focus, the Tab key
      // moves from one code to the next.
      n->setReadOnly(true);
      n->setFocusPolicy(Qt::NoFocus);
      h->addWidget(n, 1);
    } else {
      h->addStretch(1);
    }
    f->addRow(QString::fromUtf8(rotulo), linha);
    return e;
  };
  campo(f1, "Nro. Pesagem:", "NUPESAGEM")->setReadOnly(true);
  pesVeiculo = campo(f1, "Veículo (*):", "CODVEICULO", &TfrmPesConfOC::looVeiculoCustomDlg, "PLACA");
  pesMotorista = campo(f1, "Motorista (*):", "CODMOTORISTA", &TfrmPesConfOC::looMotoristaCustomDlg, "NOMEPARC");
  campo(f1, "Empresa (*):", "CODEMP", &TfrmPesConfOC::looEmpresaCustomDlg, "NOMEFANTASIA");
  pesTipoPesagem =
      campo(f2, "Tipo Pesagem (*):", "CODTIPOPESAGEM", &TfrmPesConfOC::looTipPesagemCustomDlg, "DESCRTIPOPESAGEM");
  // Load order and note share one search method, which looks at the weighing type to choose the
  // list. AjustaTipoPesagem shows at most one of the two rows.
  pesOC = campo(f2, "Ordem de Carga:", "ORDEMCARGA", &TfrmPesConfOC::looVincCustomDlg);
  pesNota = campo(f2, "Nro Nota:", "NUNOTA", &TfrmPesConfOC::looVincCustomDlg);
  // The form layout knows the container widget of the row, not the editor inside it, so the label
  // has to be looked up through the editor's parent. Both labels are kept because they are hidden
  // together with their rows.
  rotuloOC_ = f2->labelForField(pesOC->parentWidget());
  rotuloNota_ = f2->labelForField(pesNota->parentWidget());
  // Runs when the user leaves the vehicle field, so the driver can be suggested from the vehicle
  // just typed.
  connect(pesVeiculo, &QLineEdit::editingFinished, this, [this] { Protegido([this] { PreencheMotorista(); }); });
  lblStatus = new QLabel(tbs001);
  lblStatus->setObjectName(QStringLiteral("lblStatus"));
  f2->addRow(QStringLiteral("Situação:"), lblStatus);
  pagina->addLayout(colunas);
  // The list of weighings under the header's fields.
  gri1->setParent(tbs001);
  gri1->SetDataSet(dsetSingle);
  pagina->addWidget(gri1, 1);
  // Qt hides a widget when its parent changes, so the list must be shown again after being moved
  // to this page.
  gri1->show();

  // The readings.
  queTGFPEI =
      Consulta(this, "queTGFPEI",
               QStringLiteral("SELECT NUPESAGEM, SEQUENCIA, TARA, DHTARA, CODUSUTARA, BALANCATARA, BRUTO, DHBRUTO,"
                              " CODUSUBRUTO, BALANCABRUTO, PESMANUAL FROM TGFPEI WHERE NUPESAGEM = :NUPESAGEM"
                              " ORDER BY SEQUENCIA"));
  queTGFPEI->AddCalcField(QStringLiteral("PESOLIQ"), db::FieldType::Float);
  queTGFPEI->AddCalcField(QStringLiteral("LIBERACAO"), db::FieldType::String, 30);
  queTGFPEI->AddCalcField(QStringLiteral("NOMEUSUTARA"), db::FieldType::String, 40);
  queTGFPEI->AddCalcField(QStringLiteral("NOMEUSUBRUTO"), db::FieldType::String, 40);
  queTGFPEI->OrdemPadrao = {QStringLiteral("SEQUENCIA"),   QStringLiteral("TARA"),          QStringLiteral("DHTARA"),
                            QStringLiteral("CODUSUTARA"),  QStringLiteral("NOMEUSUTARA"),   QStringLiteral("BALANCATARA"),
                            QStringLiteral("BRUTO"),       QStringLiteral("DHBRUTO"),       QStringLiteral("CODUSUBRUTO"),
                            QStringLiteral("NOMEUSUBRUTO"), QStringLiteral("BALANCABRUTO"), QStringLiteral("PESOLIQ"),
                            QStringLiteral("LIBERACAO"),   QStringLiteral("PESMANUAL")};
  // Fills the columns that the table does not hold: the operators' names, the net weight and the
  // release text.
  queTGFPEI->OnCalcFields = [this](db::DataSet& ds) {
    // The operators' names.
    const QVariantMap nomes = conv::Linha(
        DmTSI().dba,
        QStringLiteral("SELECT (SELECT NOMEUSU FROM TSIUSU WHERE CODUSU = :T) AS NOMEUSUTARA,"
                       " (SELECT NOMEUSU FROM TSIUSU WHERE CODUSU = :B) AS NOMEUSUBRUTO"),
        {{QStringLiteral("T"), conv::Int(conv::Inteiro(ds, "CODUSUTARA"))},
         {QStringLiteral("B"), conv::Int(conv::Inteiro(ds, "CODUSUBRUTO"))}});
    for (const char* c : {"NOMEUSUTARA", "NOMEUSUBRUTO"})
      ds.FieldByName(QLatin1String(c)).SetValue(nomes.value(QLatin1String(c)));
    const qint64 n = conv::Inteiro(ds, "NUPESAGEM");
    const int seq = static_cast<int>(conv::Inteiro(ds, "SEQUENCIA"));
    // The row is matched by its sequence with the lines read by TPesagemCarga, so the release text
    // comes from the same kind of line that AtualizaTicket uses for the ticket.
    for (const pescarga::Linha& l : Pesagem->Linhas(n))
      if (l.sequencia == seq) {
        // The net weight has no sign: tare 12000 and gross 32000 give 20000, and so would the
        // reverse. While one side is still missing or zero, the net weight is 0.
        ds.FieldByName(QStringLiteral("PESOLIQ"))
            .SetAsFloat(l.taraNaoZero() && l.brutoNaoZero() ? (l.bruto - l.tara).Abs().Valor() : 0.0);
        ds.FieldByName(QStringLiteral("LIBERACAO"))
            .SetAsString(pescarga::TextoLiberacao(pescarga::LiberacaoDaLinha(l)));
      }
  };
  queTGFPEI->OnFieldsDefined = [](db::DataSet& ds) {
    const struct {
      const char* campo;
      const char* rotulo;
    } rotulos[] = {{"SEQUENCIA", "Seq."},
                   {"TARA", "Tara"},
                   {"DHTARA", "Dh. Tara"},
                   {"CODUSUTARA", "Usu. Tara"},
                   {"BALANCATARA", "Balança Tara"},
                   {"BRUTO", "Bruto"},
                   {"DHBRUTO", "Dh. Bruto"},
                   {"CODUSUBRUTO", "Usu. Bruto"},
                   {"BALANCABRUTO", "Balança Bruto"},
                   {"PESMANUAL", "Manual"},
                   {"PESOLIQ", "Peso Líquido"},
                   {"LIBERACAO", "Liberação"},
                   {"NOMEUSUTARA", "Nome Usu. Tara"},
                   {"NOMEUSUBRUTO", "Nome Usu. Bruto"}};
    for (const auto& r : rotulos)
      if (db::Field* f = ds.FindField(QString::fromLatin1(r.campo))) f->DisplayLabel = QString::fromUtf8(r.rotulo);
    if (db::Field* f = ds.FindField(QStringLiteral("NUPESAGEM"))) f->Visible = false;
    for (const char* c : {"TARA", "BRUTO", "PESOLIQ"})
      if (db::Field* f = ds.FindField(QLatin1String(c))) f->DisplayFormat = QStringLiteral("#,##0.00");
  };
  tbsPesagens = new QWidget(pagDBN1);
  tbsPesagens->setObjectName(QStringLiteral("tbsPesagens"));
  pagDBN1->addTab(tbsPesagens, QStringLiteral("Pesagens"));
  auto* lp = new QVBoxLayout(tbsPesagens);
  auto* barra = new QHBoxLayout;
  btnPesar = Botao(tbsPesagens, "btnPesar", "&Pesar...");
  btnExcluir = Botao(tbsPesagens, "btnExcluir", "E&xcluir última");
  btnParcial = Botao(tbsPesagens, "mnuExclusaoParcial", "Excluir pesagem parcial");
  btnTicket = Botao(tbsPesagens, "btnTicket", "Ticket Pesagem");
  for (QPushButton* b : {btnPesar, btnExcluir, btnParcial, btnTicket}) barra->addWidget(b);
  barra->addStretch();
  lp->addLayout(barra);
  griPesagens = new TTovGrade(tbsPesagens);
  griPesagens->setObjectName(QStringLiteral("griPesagens"));
  griPesagens->SetDataSet(queTGFPEI);
  lp->addWidget(griPesagens, 1);

  // The conferences: the user ticks them in the grids.
  // Each page shows the columns of its own conference, in this order; the
  // user changes only the page's ticks (and, for other entries, the
  // quantity and unit), the other cells painted as read-only.
  auto pagina2 = [this](QWidget*& tbs, const char* nome, const char* titulo, TTovQuery*& q, const char* nomeQ,
                        const QString& tipos, TTovGrade*& g, const QStringList& colunas,
                        const QStringList& editaveis) {
    // The page, query and grid arrive as references to the form's members, so this call is what
    // creates them. None of them may be used before its page has been built.
    tbs = new QWidget(pagDBN1);
    tbs->setObjectName(QLatin1String(nome));
    pagDBN1->addTab(tbs, QString::fromUtf8(titulo));
    // The list of types is put into the text and not bound, because a single parameter cannot
    // stand for several values. It comes from the literals below: for other entries the condition
    // becomes TIPO IN ('N', 'I').
    q = Consulta(
        this, nomeQ,
        QStringLiteral("SELECT * FROM TGFPED WHERE NUPESAGEM = :NUPESAGEM AND TIPO IN (%1) ORDER BY SEQ").arg(tipos));
    q->RequestLive = true;
    q->OrdemPadrao = colunas;
    q->AddCalcField(QStringLiteral("NUMNOTA"), db::FieldType::Integer);
    // The note number is not stored with the check, so it is looked up by the unique number on
    // each row.
    q->OnCalcFields = [](db::DataSet& ds) {
      ds.FieldByName(QStringLiteral("NUMNOTA"))
          .SetValue(DmTSI().dba.SelectValue(QStringLiteral("SELECT NUMNOTA FROM TGFCAB WHERE NUNOTA = :N"),
                                            {{QStringLiteral("N"), conv::Int(conv::Inteiro(ds, "NUNOTA"))}}));
    };
    // The two lists are captured by value: the handler runs when the query is opened, after this
    // lambda's parameters are gone.
    q->OnFieldsDefined = [colunas, editaveis](db::DataSet& ds) {
      for (int i = 0; i < ds.FieldCount(); ++i) {
        db::Field& f = ds.Fields(i);
        // Columns not listed for the page are hidden but stay in the dataset, so handlers can
        // still read them. What is not listed as editable becomes read-only, keys included.
        f.Visible = colunas.contains(f.FieldName(), Qt::CaseInsensitive);
        f.ReadOnly = !editaveis.contains(f.FieldName(), Qt::CaseInsensitive);
      }
      const struct {
        const char* campo;
        const char* rotulo;
      } rotulos[] = {{"SEQ", "Seq."},
                     {"NUNOTA", "Nro. Único"},
                     {"NUMNOTA", "Nro. Nota"},
                     {"TIPO", "Tipo"},
                     {"SEQUENCIA", "Seq. Item"},
                     {"QTD", "Quantidade"},
                     {"CODVOL", "Unidade"},
                     {"CONFERIDOENT", "Conferido Entrada"},
                     {"CONFERIDOSAI", "Conferido Saída"},
                     {"DEVOLVIDO", "Devolvido"}};
      for (const auto& r : rotulos)
        if (db::Field* f = ds.FindField(QString::fromLatin1(r.campo))) f->DisplayLabel = QString::fromUtf8(r.rotulo);
      if (db::Field* f = ds.FindField(QStringLiteral("TIPO")))
        f->OnGetText = [](const db::Field& campo, QString& t, bool) {
          const QString v = campo.AsString().trimmed();
          t = v == QLatin1String("N") ? QStringLiteral("Nota") : v == QLatin1String("I") ? QStringLiteral("Item") : v;
        };
      for (const char* c : {"CONFERIDOENT", "CONFERIDOSAI", "DEVOLVIDO"})
        if (db::Field* f = ds.FindField(QLatin1String(c))) {
          f->OnGetText = [](const db::Field& campo, QString& t, bool) { t = TextoSimNao(campo); };
          f->OnSetText = [](db::Field& campo, const QString& t) { GravaSimNao(campo, t); };
        }
    };
    // A finished weighing freezes its conferences.
    q->BeforeEdit = [this](db::DataSet&) {
      // The status is read through TPesagemCarga instead of the header dataset, whose row may be
      // older than the last change made by that class.
      if (Pesagem->LeCabecalho(NuPesagem()).status == u'F')
        throw Exception(QStringLiteral("Esta pesagem já foi finalizada e não pode ser modificada."));
      // While the header is being edited its link or type may still change, and posting it calls
      // GeraConferencias. The ticks therefore wait until the header is posted or cancelled.
      if (dsetSingle->State() != db::DataSetState::Browse)
        throw Exception(QStringLiteral("Confirme ou cancele a alteração na pesagem."));
    };
    // The grid may change rows but not add or remove them, so both actions are stopped by an
    // exception. The page of other entries replaces the rule for deletion further down.
    q->BeforeInsert = [](db::DataSet&) { throw EAbort(); };
    q->BeforeDelete = [](db::DataSet&) { throw EAbort(); };
    auto* l = new QVBoxLayout(tbs);
    g = new TTovGrade(tbs);
    // The first three letters of the page's name are exchanged: "tbsEntrada" gives "griEntrada".
    g->setObjectName(QStringLiteral("gri") + QLatin1String(nome).mid(3));
    g->SetDataSet(q);
    g->FundoSomenteLeitura();
    l->addWidget(g, 1);
  };
  const QString seq = QStringLiteral("SEQ"), nuNota = QStringLiteral("NUNOTA"), numNota = QStringLiteral("NUMNOTA"),
                ent = QStringLiteral("CONFERIDOENT"), sai = QStringLiteral("CONFERIDOSAI"),
                devolvido = QStringLiteral("DEVOLVIDO"), qtd = QStringLiteral("QTD"), codVol = QStringLiteral("CODVOL");
  // The returned mark exists only on this page. Setting it also sets the entry check when the row
  // is posted.
  pagina2(tbsEntrada, "tbsEntrada", "Conferências de Entrada", queEntrada, "queEntrada", QStringLiteral("'E'"),
          griEntradas, {seq, numNota, nuNota, ent, devolvido}, {ent, devolvido});
  pagina2(tbsSaida, "tbsSaida", "Conferências de Saída", queSaidas, "queSaidas", QStringLiteral("'S'"), griSaidas,
          {seq, numNota, nuNota, sai}, {sai});
  // The product columns are listed although they are added only after this call. That works
  // because the field handler runs when the query is opened, by which time they exist.
  pagina2(tbsOutras, "tbsOutras", "Outras entradas", queOutrasEnt, "queOutrasEnt", QStringLiteral("'N', 'I'"), griDev,
          {seq, numNota, nuNota, QStringLiteral("TIPO"), QStringLiteral("SEQUENCIA"), QStringLiteral("CODPROD"),
           QStringLiteral("DESCRPROD"), qtd, codVol, ent},
          {qtd, codVol, ent});
  // The product of an item that came back.
  queOutrasEnt->AddCalcField(QStringLiteral("CODPROD"), db::FieldType::Integer);
  queOutrasEnt->AddCalcField(QStringLiteral("DESCRPROD"), db::FieldType::String, 100);
  // Replaces the handler set by pagina2, so the note number must be filled here as well. The left
  // join on the item keeps the note's row even when no item matches the sequence; the product
  // columns are then empty and the note number is still shown.
  queOutrasEnt->OnCalcFields = [](db::DataSet& ds) {
    const QVariantMap r = conv::Linha(
        DmTSI().dba,
        QStringLiteral(
            "SELECT CAB.NUMNOTA, ITE.CODPROD, PRO.DESCRPROD FROM TGFCAB CAB LEFT JOIN TGFITE ITE ON ITE.NUNOTA ="
            " CAB.NUNOTA AND ITE.SEQUENCIA = :S LEFT JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"
            " WHERE CAB.NUNOTA = :N"),
        {{QStringLiteral("N"), conv::Int(conv::Inteiro(ds, "NUNOTA"))},
         {QStringLiteral("S"), conv::Int(conv::Inteiro(ds, "SEQUENCIA"))}});
    ds.FieldByName(QStringLiteral("NUMNOTA")).SetValue(r.value(QStringLiteral("NUMNOTA")));
    ds.FieldByName(QStringLiteral("CODPROD")).SetValue(r.value(QStringLiteral("CODPROD")));
    ds.FieldByName(QStringLiteral("DESCRPROD")).SetValue(r.value(QStringLiteral("DESCRPROD")));
  };
  // Other entries may be removed while the weighing is open.
  queOutrasEnt->BeforeDelete = [this](db::DataSet&) {
    // Replaces the general ban on deletion for this page. The same two conditions as for editing
    // apply: the header must not be in the middle of a change, and the weighing must not be
    // finished.
    if (dsetSingle->State() != db::DataSetState::Browse)
      throw Exception(QStringLiteral("Confirme ou cancele a alteração na pesagem."));
    if (Pesagem->LeCabecalho(NuPesagem()).status == u'F')
      throw Exception(QStringLiteral("Esta pesagem já foi finalizada e não pode ser modificada."));
  };
  // Returned notes count as conferred on entry.
  queEntrada->BeforePost = [this](db::DataSet& ds) {
    // The mark must be set before the check below, which receives the entry tick as an argument
    // and would otherwise see the old value.
    if (conv::Texto(ds, "DEVOLVIDO") == QLatin1String("S"))
      ds.FieldByName(QStringLiteral("CONFERIDOENT")).SetAsString(QStringLiteral("S"));
    Pesagem->VerificaEntrada(NuPesagem(), conv::Inteiro(ds, "NUNOTA"), conv::Texto(ds, "CONFERIDOENT"));
  };
  queOutrasEnt->BeforePost = [this](db::DataSet& ds) {
    // Quantity and unit are passed along because the user may change both on this page. A refusal
    // thrown here stops the post.
    Pesagem->VerificaOutraEntrada(NuPesagem(), conv::Inteiro(ds, "NUNOTA"), conv::Texto(ds, "TIPO"),
                                  conv::Texto(ds, "CONFERIDOENT"), static_cast<int>(conv::Inteiro(ds, "SEQUENCIA")),
                                  num::Decimal::De(conv::Numero(ds, "QTD")), conv::Texto(ds, "CODVOL"));
  };
  btnIncluirOutra = Botao(tbsOutras, "btnIncluirOutra", "&Incluir...");
  // Position 0 puts the button above the grid that pagina2 already added. The cast relies on that
  // page having a vertical box layout, so changing the layout there requires a change here.
  static_cast<QBoxLayout*>(tbsOutras->layout())->insertWidget(0, btnIncluirOutra, 0, Qt::AlignLeft);

  connect(btnAplicar, &QPushButton::clicked, this, [this] { Protegido([this] { btnAplicarClick(); }); });
  connect(btnFiltrar, &QPushButton::clicked, this, [this] { Protegido([this] { btnFiltrarClick(); }); });
  connect(btnPesar, &QPushButton::clicked, this, [this] { Protegido([this] { Pesar(); }); });
  connect(btnExcluir, &QPushButton::clicked, this, [this] { Protegido([this] { ExcluiUltima(); }); });
  connect(btnParcial, &QPushButton::clicked, this, [this] { Protegido([this] { mnuExclusaoParcialClick(); }); });
  connect(btnTicket, &QPushButton::clicked, this, [this] { Protegido([this] { ImprimeTicket(true); }); });
  connect(btnIncluirOutra, &QPushButton::clicked, this, [this] { Protegido([this] { IncluiOutraEntrada(); }); });
  popProp->addSeparator();
  mnuModelo = popProp->addAction(QString::fromUtf8("Arquivo Modelo p/Impressão de Ticket..."));
  mnuModelo->setObjectName(QStringLiteral("mnuModelo"));
  mnuModificar = popProp->addAction(QStringLiteral("Modificar Modelo..."));
  mnuModificar->setObjectName(QStringLiteral("mnuModificar"));
  mnuVerTicket = popProp->addAction(QStringLiteral("Visualizar Ticket..."));
  mnuVerTicket->setObjectName(QStringLiteral("mnuVerTicket"));
  mnuImpTicket = popProp->addAction(QStringLiteral("Imprimir Ticket..."));
  mnuImpTicket->setObjectName(QStringLiteral("mnuImpTicket"));
  connect(mnuModelo, &QAction::triggered, this, [this] { Protegido([this] { mnuModeloClick(); }); });
  connect(mnuModificar, &QAction::triggered, this, [this] { Protegido([this] { mnuModificarClick(); }); });
  connect(mnuVerTicket, &QAction::triggered, this, [this] { Protegido([this] { ImprimeTicket(false); }); });
  connect(mnuImpTicket, &QAction::triggered, this, [this] { Protegido([this] { ImprimeTicket(true); }); });
  // The ticket items are enabled again from current data each time the menu opens, since readings
  // may have changed since the last refresh.
  connect(popProp, &QMenu::aboutToShow, this, [this] { AtualizaTicket(); });
  // Must stay last: FormCreate opens the datasets and adjusts widgets, and needs everything built
  // above.
  FormCreate();
}

TfrmPesConfOC::~TfrmPesConfOC() = default;

void TfrmPesConfOC::resizeEvent(QResizeEvent* e) {
  // The list is placed by its page's layout, not laid over the window.
  QWidget::resizeEvent(e);
}

// Second half of the setup: ticket settings, filter, saved grid layouts and the first loading. The
// order matters, because btnAplicarClick at the end needs the saved SQL, the filter and the keys
// of the grids.
void TfrmPesConfOC::FormCreate() {
  Tf1DBN::FormCreate();
  CamposChave[0] = QStringLiteral("NUPESAGEM");
  UsaNumeracao = true;
  TDmTSI& dm = DmTSI();
  // Kept before a filter touches the statement. btnAplicarClick goes back to this text on each
  // run.
  sqlOriginal_ = dsetSingle->SQL;
  Ticket = std::make_unique<pescarga::TTicketPesagem>(dm);
  Ticket->CarregaConfiguracao();
  Filtros = new TforFiltros(this);
  Filtros->setObjectName(QStringLiteral("forFiltros"));
  Filtros->Query1 = dsetSingle;
  // The filter offers the header's columns: they exist once it is open
  // (the names beside the codes alone are there before).
  if (!dsetSingle->Active()) dsetSingle->Open();
  // The key holds the user's code padded to four digits, so user 7 gets "pescof0007" and each user
  // has separate filter settings.
  Filtros->Inicializa(QStringLiteral("pescof%1").arg(dm.CodUsuLogado, 4, 10, QLatin1Char('0')),
                      QStringLiteral("Filtro para Pesagens/Conferências"), btnFiltrar);
  // The letters are those stored in STATUS. Each option is joined to the group name, giving for
  // example "Situação@Finalizada='F'".
  for (const char* o : {"@Finalizada='F'", "@Carregamento='C'", "@Entrega='E'", "@Descarregamento='D'",
                        "@Aguardando liberação='A'", "@Liberada='L'", "@Tara='T'", "@Sem pesagem='S'"})
    Filtros->AdicionaOpcao(QStringLiteral("Situação") + QString::fromUtf8(o));
  connect(Filtros, &QDialog::accepted, this, [this] { Protegido([this] { btnAplicarClick(); }); });
  // Each grid's columns are kept per user, under its own key.
  for (const auto& [q, chave] : {std::pair{queSaidas, "PESCFS"}, std::pair{queOutrasEnt, "PESCFOE"},
                                 std::pair{queEntrada, "PESCFE"}, std::pair{queTGFPEI, "TPesCfC"}}) {
    // User and key are set before the first opening of the four detail queries, which happens
    // through btnAplicarClick below.
    q->CodUsuario = dm.CodUsuLogado;
    q->SetChave(QLatin1String(chave));
    q->Salva = true;
  }
  // Hands over AbreDetalhes as the callback for following the header, so that the detail pages
  // belong to the selected weighing.
  SegueMestre(*dsetSingle, this, [this] { AbreDetalhes(); });
  btnAplicarClick();
}

// Saves the ticket settings and the grid layouts before the base class closes the form. Each
// layout is saved on its own, so a failure in one does not keep the others from being saved.
void TfrmPesConfOC::FormClose() {
  if (Ticket) Ticket->SalvaConfiguracao();
  for (TTovQuery* q : {queTGFPEI, queEntrada, queSaidas, queOutrasEnt})
    Ignora("TfrmPesConfOC::FormClose", "the grid's arrangement is only a convenience", [q] { q->SalvarLista(); });
  Tf1DBN::FormClose();
}

// Returns 0 when the list is closed or empty. Callers use that to skip their work or to show empty
// details, so 0 must never become a real weighing number.
qint64 TfrmPesConfOC::NuPesagem() const {
  if (!dsetSingle->Active() || dsetSingle->IsEmpty()) return 0;
  return dsetSingle->FieldByName(QStringLiteral("NUPESAGEM")).AsInteger();
}

// Starts again from the saved statement, so the conditions of an earlier filter do not pile up on
// the new ones. The details are reloaded because the selected row may have changed.
void TfrmPesConfOC::btnAplicarClick() {
  dsetSingle->Close();
  dsetSingle->SQL = sqlOriginal_;
  if (Filtros->MontaFiltro()) dsetSingle->Open();
  else dsetSingle->Open();
  AbreDetalhes();
}

// Returns at once. The choice comes back through the accepted signal, which FormCreate connects to
// btnAplicarClick.
void TfrmPesConfOC::btnFiltrarClick() { Filtros->open(); }

// Refuses changes to a finished weighing, except while GravaStatus is writing the status itself.
void TfrmPesConfOC::dsetSingleBeforeEdit() {
  Tf1DBN::dsetSingleBeforeEdit();
  if (!gravandoStatus_ && conv::Texto(*dsetSingle, "STATUS") == QLatin1String("F"))
    throw Exception(QStringLiteral("Esta pesagem já foi finalizada e não pode ser modificada."));
  const pescarga::TipoPesagem t = Pesagem->Tipo(static_cast<int>(conv::Inteiro(*dsetSingle, "CODTIPOPESAGEM")));
  // Remembers the link as it was before the change: the load order for 'O', the note for 'N',
  // otherwise 0. If order 15 is changed to 20, dsetSingleAfterPost passes 15 to GeraConferencias
  // as the previous link.
  vinculoAnterior_ = t.vinculo == u'O'   ? conv::Inteiro(*dsetSingle, "ORDEMCARGA")
                     : t.vinculo == u'N' ? conv::Inteiro(*dsetSingle, "NUNOTA")
                                         : 0;
}

// Checks and completes the header before it is written. The checks go from simple fields to those
// that depend on other weighings, and the first one that fails stops the post with its message.
void TfrmPesConfOC::dsetSingleBeforePost() {
  Tf1DBN::dsetSingleBeforePost();
  // A pure status change skips the checks and the user and date stamps below.
  if (gravandoStatus_) return;
  db::DataSet& d = *dsetSingle;
  TDmTSI& dm = DmTSI();
  if (conv::Texto(d, "STATUS").isEmpty()) throw Exception(QStringLiteral("Informe uma situação válida."));
  const int veiculo = static_cast<int>(conv::Inteiro(d, "CODVEICULO"));
  if (veiculo == 0 ||
      conv::Nulo(dm.dba.SelectValue(QStringLiteral("SELECT CODVEICULO FROM TGFVEI WHERE CODVEICULO = :V"),
                                    {{QStringLiteral("V"), conv::Int(veiculo)}})))
    throw Exception(QStringLiteral("Informe um veículo válido."));
  // Being a registered partner is not enough: the driver must be active and marked as a driver,
  // the same conditions the search list uses.
  if (conv::Nulo(dm.dba.SelectValue(QStringLiteral("SELECT CODPARC FROM TGFPAR WHERE CODPARC = :P AND ATIVO = 'S'"
                                                   " AND MOTORISTA = 'S'"),
                                    {{QStringLiteral("P"), conv::Int(conv::Inteiro(d, "CODMOTORISTA"))}})))
    throw Exception(QStringLiteral("Informe um motorista válido."));
  if (!Pesagem->Tipo(static_cast<int>(conv::Inteiro(d, "CODTIPOPESAGEM"))).achado)
    throw Exception(QStringLiteral("Preencha o campo \"Tipo Pesagem\" com um valor válido no banco de dados."));
  // The form's transaction is open: the vehicle stays locked until the
  // header is written, so that two stations never open it twice.
  if (dm.dba.InTransaction())
    conv::Linhas(
        dm.dba,
        QStringLiteral("SELECT CODVEICULO FROM TGFVEI WHERE CODVEICULO = :V") + dm.dba.GetDialect().RowLockSql(),
        {{QStringLiteral("V"), conv::Int(veiculo)}});
  // Comes after the row lock above: a second station posting the same vehicle waits there and
  // makes this check only once the first has finished. The weighing's own number goes along, as
  // the record may already exist.
  Pesagem->VerificaVeiculoEmUso(veiculo, conv::Inteiro(d, "NUPESAGEM"));
  // Filled from the record being edited, because the values to be checked are not in the table
  // yet. Only the members set here are available to ValidaVinculo.
  pescarga::Cabecalho c;
  c.codEmp = static_cast<int>(conv::Inteiro(d, "CODEMP"));
  c.codTipoPesagem = static_cast<int>(conv::Inteiro(d, "CODTIPOPESAGEM"));
  c.ordemCarga = conv::Inteiro(d, "ORDEMCARGA");
  c.nuNota = conv::Inteiro(d, "NUNOTA");
  Pesagem->ValidaVinculo(c);
  // Stored next to the type's code so that it follows the type on each post; the user does not
  // enter it.
  d.FieldByName(QStringLiteral("TIPOPESAGEM")).SetAsString(Pesagem->TipoDoCabecalho(c.codTipoPesagem));
  d.FieldByName(QStringLiteral("CODUSU")).SetAsInteger(DmTSI().CodUsuLogado);
  // The server's clock is used, so records from different stations can be compared.
  d.FieldByName(QStringLiteral("DHALTER")).SetAsDateTime(DmTSI().DataHoraServidor());
}

void TfrmPesConfOC::dsetSingleAfterPost() {
  Tf1DBN::dsetSingleAfterPost();
  if (gravandoStatus_) return;
  // Copied and cleared before the checks are generated, so the old link serves this post only,
  // even if GeraConferencias throws. The copy is empty when no edit recorded a link, which differs
  // from 0, an edit without a link.
  const std::optional<qint64> anterior = vinculoAnterior_;
  vinculoAnterior_.reset();
  if (const qint64 n = NuPesagem()) Pesagem->GeraConferencias(n, anterior);
  AbreDetalhes();
}

// Writes the status through the header dataset with the flag raised, which makes the form's own
// edit and post handlers step aside. The flag is lowered on failure too; left raised, it would
// switch off the checks for later edits by the user.
void TfrmPesConfOC::GravaStatus(QChar status) {
  gravandoStatus_ = true;
  try {
    if (dsetSingle->State() == db::DataSetState::Browse) dsetSingle->Edit();
    dsetSingle->FieldByName(QStringLiteral("STATUS")).SetAsString(QString(status));
    dsetSingle->Post();
  } catch (...) {
    gravandoStatus_ = false;
    throw;
  }
  gravandoStatus_ = false;
}

// Fits the header to its weighing type. Only the link the type uses is shown: load order for 'O',
// note for 'N', neither for other types or when no type is found.
void TfrmPesConfOC::AjustaTipoPesagem() {
  const qint64 n = NuPesagem();
  const bool inserindo = dsetSingle->State() == db::DataSetState::Insert;
  const pescarga::TipoPesagem t = Pesagem->Tipo(dsetSingle->Active() && !dsetSingle->IsEmpty()
                                                    ? static_cast<int>(conv::Inteiro(*dsetSingle, "CODTIPOPESAGEM"))
                                                    : 0);
  const bool oc = t.achado && t.vinculo == u'O', nota = t.achado && t.vinculo == u'N';
  // Hides the container and with it the search button, not just the editor. The label is a
  // separate widget and needs its own call.
  pesOC->parentWidget()->setVisible(oc);
  rotuloOC_->setVisible(oc);
  pesNota->parentWidget()->setVisible(nota);
  rotuloNota_->setVisible(nota);
  // Once readings exist, the type can no longer be changed, since they were taken under its rules.
  // A record being inserted is exempt from both locks here.
  const bool temLinhas = n && !Pesagem->Linhas(n).isEmpty();
  pesTipoPesagem->setReadOnly(temLinhas && !inserindo);
  const bool congelado = n && !inserindo && Pesagem->VinculoCongelado(n);
  pesOC->setReadOnly(congelado);
  pesNota->setReadOnly(congelado);
}

// Suggests the vehicle's usual driver. It acts only while the header is being edited and the
// driver is still empty, so a driver chosen by hand is never replaced. A vehicle without a driver
// gives 0 and changes nothing.
void TfrmPesConfOC::PreencheMotorista() {
  if (dsetSingle->State() == db::DataSetState::Browse) return;
  if (conv::Inteiro(*dsetSingle, "CODMOTORISTA") != 0) return;
  const qint64 veiculo = conv::Inteiro(*dsetSingle, "CODVEICULO");
  if (veiculo == 0) return;
  const qint64 motorista = DmTSI()
                               .dba
                               .SelectValue(QStringLiteral("SELECT CODMOTORISTA FROM TGFVEI WHERE CODVEICULO = :V"),
                                            {{QStringLiteral("V"), conv::Int(veiculo)}})
                               .toLongLong();
  if (motorista != 0) dsetSingle->FieldByName(QStringLiteral("CODMOTORISTA")).SetAsInteger(motorista);
}

// Common path of the search buttons: runs the statement, lets the user pick a row and copies one
// column into the header. The source and target names may differ; the driver, for example, is read
// from CODPARC and stored in CODMOTORISTA.
void TfrmPesConfOC::Procura(const char* campo, const QString& sql, const QList<QPair<QString, db::BoundValue>>& binds,
                            const QString& titulo, const char* coluna) {
  db::Query lista(nullptr, &DmTSI().dba);
  lista.setObjectName(QStringLiteral("lista") + QLatin1String(campo));
  lista.SQL = QStringList{sql};
  for (const auto& [nome, valor] : binds) {
    // The type is copied with the value, so a bind keeps the type it was prepared with even when
    // its value is null.
    lista.ParamByName(nome).Value = valor.value;
    lista.ParamByName(nome).DataType = valor.type;
  }
  lista.Open();
  if (Pesq().Pesquisa(this, lista, titulo) != ui::mrOk) return;
  // Editing starts only after a choice was made, so cancelling the search leaves the record alone.
  // For a finished weighing this is also where the refusal comes from.
  if (dsetSingle->State() == db::DataSetState::Browse) dsetSingle->Edit();
  dsetSingle->FieldByName(QLatin1String(campo)).SetValue(lista.FieldByName(QLatin1String(coluna)).Value());
}

void TfrmPesConfOC::looVeiculoCustomDlg() {
  Procura("CODVEICULO", QStringLiteral("SELECT CODVEICULO, PLACA, MARCAMODELO FROM TGFVEI ORDER BY PLACA"), {},
          QStringLiteral("Veículos"), "CODVEICULO");
}

void TfrmPesConfOC::looMotoristaCustomDlg() {
  Procura("CODMOTORISTA",
          QStringLiteral("SELECT CODPARC, NOMEPARC, RAZAOSOCIAL, TELEFONE, CGC_CPF, TIPPESSOA FROM TGFPAR"
                         " WHERE ATIVO = 'S' AND MOTORISTA = 'S' ORDER BY NOMEPARC"),
          {}, QStringLiteral("Motoristas"), "CODPARC");
}

void TfrmPesConfOC::looEmpresaCustomDlg() {
  Procura("CODEMP", QStringLiteral("SELECT CODEMP, NOMEFANTASIA, RAZAOSOCIAL FROM TSIEMP ORDER BY CODEMP"), {},
          QStringLiteral("Empresas"), "CODEMP");
}

void TfrmPesConfOC::looTipPesagemCustomDlg() {
  Procura("CODTIPOPESAGEM",
          QStringLiteral("SELECT CODTIPOPESAGEM, DESCRTIPOPESAGEM FROM TGFTPE ORDER BY CODTIPOPESAGEM"), {},
          QStringLiteral("Tipos de Pesagem"), "CODTIPOPESAGEM");
}

// Chooses the list by the type's link letter, using company and type as they stand in the record,
// posted or not. With another type there is nothing to search.
void TfrmPesConfOC::looVincCustomDlg() {
  db::DataSet& d = *dsetSingle;
  const int empresa = static_cast<int>(conv::Inteiro(d, "CODEMP"));
  const pescarga::TipoPesagem t = Pesagem->Tipo(static_cast<int>(conv::Inteiro(d, "CODTIPOPESAGEM")));
  if (t.vinculo == u'O') {
    const pescarga::TPesagemCarga::Lista l = Pesagem->ListaOrdensCarga(empresa, t);
    Procura("ORDEMCARGA", l.sql, l.binds, QStringLiteral("Ordens de Carga"), "ORDEMCARGA");
  } else if (t.vinculo == u'N') {
    const pescarga::TPesagemCarga::Lista l = Pesagem->ListaNotas(empresa);
    Procura("NUNOTA", l.sql, l.binds, QStringLiteral("Notas"), "NUNOTA");
  }
}

// Prints or previews the list as stored. Pending changes must be posted first; if the user
// declines, the exception stops the printing and the edit stays open.
void TfrmPesConfOC::ImprimeLista(bool imprimir) {
  if (dsetSingle->State() != db::DataSetState::Browse) {
    if (!ui::PerguntaSimNao(QStringLiteral("Confirma as alterações pendentes?")))
      throw Exception(QStringLiteral("Impressão cancelada."));
    dsetSingle->Post();
  }
  TrelCadBa listagem;
  listagem.ImprimeDataSet(QStringLiteral("Pesagens e Conferências"), *dsetSingle, imprimir);
}

// Handles only the print and preview messages. Returning false leaves other messages to the
// caller.
bool TfrmPesConfOC::RecebeMensagem(int mensagem, QWidget*) {
  if (mensagem != ui::MSG_IMPRIMIR && mensagem != ui::MSG_VISUALIZAR) return false;
  Protegido([&] { ImprimeLista(mensagem == ui::MSG_IMPRIMIR); });
  return true;
}

void TfrmPesConfOC::mnuModeloClick() {
  // Starts from the current template, so the file dialog can offer it, and receives the chosen
  // path in the same variable.
  QString arquivo = Ticket->Modelo;
  if (!ui::Ui().OpenFileName(QStringLiteral("Impressão de Ticket pesagem"),
                             QStringLiteral("Arquivos PRT (*.prt)|*.PRT"), QString(), arquivo))
    return;
  // Checked before the template is changed, so a wrong path leaves the previous choice in force.
  if (!QFile::exists(arquivo)) throw Exception(QStringLiteral("Arquivo não encontrado: ") + arquivo);
  Ticket->EscolheModelo(arquivo);
}

// Opens the designer with the chosen template, or with the built-in layout when none is set or its
// file is gone. ImprimeTicket comes here too when it cannot load a template.
void TfrmPesConfOC::mnuModificarClick() {
  auto* editor = new TQRTovrelaEditor(nullptr);
  // The editor has no parent and is not modal, so it outlives this method. This attribute makes it
  // delete itself when closed.
  editor->setAttribute(Qt::WA_DeleteOnClose);
  editor->setWindowTitle(QStringLiteral("Ticket de Pesagem"));
  auto r = std::make_unique<rel::Relatorio>();
  if (!Ticket->Modelo.isEmpty() && QFile::exists(Ticket->Modelo)) {
    QFile f(Ticket->Modelo);
    if (f.open(QIODevice::ReadOnly)) rel::CarregaLayout(*r, TextoDeBytesLayout(f.readAll()));
  } else {
    pescarga::TTicketPesagem::LayoutPadrao(*r);
  }
  // Ownership of the report passes to the editor; r is empty afterwards.
  editor->DefineRelatorio(std::move(r));
  editor->show();
}

// Reopens the header after TPesagemCarga changed the tables behind the dataset. The number is
// noted before closing, because closing loses the position, and is used to return to the same
// weighing.
void TfrmPesConfOC::RecarregaCabecalho() {
  const qint64 n = NuPesagem();
  dsetSingle->Close();
  dsetSingle->Open();
  if (n) dsetSingle->Locate({QStringLiteral("NUPESAGEM")}, {QVariant(n)});
  AbreDetalhes();
}

// Brings the four detail queries, the status text, the visible pages and the buttons in line with
// the selected header. Without a weighing, the number 0 is used, the status is blank and the type
// is looked up as 0.
void TfrmPesConfOC::AbreDetalhes() {
  const qint64 n = NuPesagem();
  for (TTovQuery* q : {queTGFPEI, queEntrada, queSaidas, queOutrasEnt}) {
    q->Close();
    q->ParamByName(QStringLiteral("NUPESAGEM")).SetAsInteger(n);
    q->Open();
  }
  // Moves to the highest sequence. Both delete commands take their sequence from the current row,
  // so after a reload with readings 1, 2 and 3 they refer to 3 unless the user selects another.
  queTGFPEI->Last();
  lblStatus->setText(n ? pescarga::TextoStatus(Pesagem->LeCabecalho(n).status) : QString());
  const pescarga::TipoPesagem t = Pesagem->Tipo(n ? Pesagem->LeCabecalho(n).codTipoPesagem : 0);
  // Each page is shown only if the weighing type asks for that check. Looking up the index by
  // widget keeps this right when pages are added or reordered.
  pagDBN1->setTabVisible(pagDBN1->indexOf(tbsEntrada), t.confereEntrada == QLatin1String("S"));
  pagDBN1->setTabVisible(pagDBN1->indexOf(tbsSaida), t.confereSaida == QLatin1String("S"));
  pagDBN1->setTabVisible(pagDBN1->indexOf(tbsOutras), t.permiteDevol == QLatin1String("S"));
  // Other entries may be allowed by a type that does not check entries; the page then stays but
  // loses its tick column.
  if (db::Field* f = queOutrasEnt->FindField(QStringLiteral("CONFERIDOENT")))
    f->Visible = t.confereEntrada == QLatin1String("S");
  AjustaTipoPesagem();
  AtualizaTicket();
}

// Decides from the last reading alone, together with the status and the type's ticket setting.
// Without a weighing or without readings the ticket stays disabled. The button and both menu items
// get the same answer.
void TfrmPesConfOC::AtualizaTicket() {
  const qint64 n = NuPesagem();
  bool habilita = false;
  if (n) {
    const QList<pescarga::Linha> linhas = Pesagem->Linhas(n);
    const pescarga::Cabecalho c = Pesagem->LeCabecalho(n);
    if (!linhas.isEmpty())
      habilita = pescarga::TicketHabilitado(linhas.last().tara, linhas.last().bruto, c.status,
                                            pescarga::LiberacaoDaLinha(linhas.last()),
                                            Pesagem->Tipo(c.codTipoPesagem).imprimeTicket);
  }
  btnTicket->setEnabled(habilita);
  if (mnuVerTicket) mnuVerTicket->setEnabled(habilita);
  if (mnuImpTicket) mnuImpTicket->setEnabled(habilita);
}

// One complete weighing: checks, the dialog, the follow-up and the refresh. VerificaAntesDePesar
// runs before the dialog is built, so a refusal costs neither a scale connection nor a reading.
void TfrmPesConfOC::Pesar() {
  const qint64 n = NuPesagem();
  if (!n) return;
  if (dsetSingle->State() != db::DataSetState::Browse)
    throw Exception(QStringLiteral("Primeiro confirme ou cancele as alterações na pesagem."));
  Pesagem->VerificaAntesDePesar(n, PodeIncluir());
  int resultado = 0;
  QChar antes = u'S';
  {
    // The block destroys the dialog, and with it the connection to the scale, before the follow-up
    // begins. The result and the earlier status are copied out for that reason.
    TfrmGetPeso dialogo(*Pesagem, n, this);
    dialogo.FormShow();
    // When MostraLeitura is set, it receives the prepared dialog and supplies the result in place
    // of exec, so the flow can run without a modal window.
    resultado = MostraLeitura ? MostraLeitura(dialogo) : dialogo.exec();
    antes = dialogo.StatusAntes;
  }
  if (resultado == QDialog::Accepted) {
    // The reading is already stored here, so a failure in the follow-up or in printing must not
    // leave checks and screen out of date. The exception is held, GeraConferencias and the reload
    // run, and only then is it thrown again for the user to see.
    std::exception_ptr falha;
    try {
      if (Pesagem->AposLeitura(n, antes)) ImprimeTicket(true);
    } catch (...) {
      falha = std::current_exception();
    }
    Pesagem->GeraConferencias(n);
    RecarregaCabecalho();
    if (falha) std::rethrow_exception(falha);
  }
}

// Passes the sequence of the current row together with the user's rights and leaves the decision
// to TPesagemCarga. The header is reloaded as well as the readings, since its status may change
// with a deletion.
void TfrmPesConfOC::ExcluiUltima() {
  const qint64 n = NuPesagem();
  if (!n || queTGFPEI->IsEmpty()) return;
  Pesagem->ExcluiUltima(n, static_cast<int>(conv::Inteiro(*queTGFPEI, "SEQUENCIA")), PodeExcluir(), PodeEspeciais());
  RecarregaCabecalho();
}

// Same path for a partial deletion, except that the special right is not part of the decision.
void TfrmPesConfOC::mnuExclusaoParcialClick() {
  const qint64 n = NuPesagem();
  if (!n || queTGFPEI->IsEmpty()) return;
  Pesagem->ExclusaoParcial(n, static_cast<int>(conv::Inteiro(*queTGFPEI, "SEQUENCIA")), PodeExcluir());
  RecarregaCabecalho();
}

void TfrmPesConfOC::IncluiOutraEntrada() {
  const qint64 n = NuPesagem();
  if (!n) return;
  if (dsetSingle->State() != db::DataSetState::Browse)
    throw Exception(QStringLiteral("Confirme ou cancele a alteração na pesagem."));
  // Created through the class registry by the name registered at the end of the file. The window
  // has this form as parent and is also held by the pointer; that is fine because a deleted child
  // removes itself from its parent.
  std::unique_ptr<QWidget> janela(ui::CriaPorNome(QStringLiteral("TfrmPesqNotaPes"), this));
  // The cast gives null both when nothing was created and when the class is another one, so the
  // single test below covers both.
  auto* dialogo = qobject_cast<TfrmPesqNotaPes*>(janela.get());
  if (!dialogo) throw Exception(QStringLiteral("Seleção para outras entradas não disponível."));
  // The company is that of the stored header, which limits the search to its own notes.
  dialogo->Executa(n, Pesagem->LeCabecalho(n).codEmp);
  janela.reset();
  // Reloads whether or not something was added, so the page of other entries shows the table's
  // current content.
  AbreDetalhes();
}

// Goes from template to data to pages, in that order, and then to the preview or a printer. It
// stops without a message when there is no weighing, when the ticket has no pages or when the user
// cancels the choice of printer.
void TfrmPesConfOC::ImprimeTicket(bool imprimir) {
  const qint64 n = NuPesagem();
  if (!n) return;
  // Without a template the designer opens on the built-in layout.
  if (!Ticket->CarregaModelo()) {
    mnuModificarClick();
    return;
  }
  Ticket->Prepara(n);
  rel::Documento d;
  Ticket->Imprime(d);
  if (d.paginas.isEmpty()) return;
  TRelatorioGerado doc;
  doc.titulo = QStringLiteral("Ticket de Pesagem");
  // Preview and printer receive the same finished pages, so what is seen is what gets printed.
  doc.paginas = d.paginas;
  if (!imprimir) {
    TQRStandardPreview::Exibe(doc, this);
    return;
  }
  QString impressora;
  if (!ui::Ui().ChoosePrinter(impressora)) return;
  QPrinter p(QPrinter::HighResolution);
  p.setPrinterName(impressora);
  ImprimeRelatorioGerado(doc, p);
}

// Ties the screen to its menu entry and registers the functions that create both windows by name.
// The names are plain strings: "TfrmPesqNotaPes" must match the one IncluiOutraEntrada asks for,
// or that window is reported as not available.
void RegistraTelaPesConfOC(TModeloMenu& modelo) {
  modelo.RegistraTela(22, kCodigoTelaPesConfOC,
                      {QString::fromUtf8("Armazém"), QString::fromUtf8("Pesagem e Conferência...")},
                      QStringLiteral("TfrmPesConfOC"));
  ui::RegistraClasse(QStringLiteral("TfrmPesConfOC"), [](QWidget* p) -> QWidget* { return new TfrmPesConfOC(p); });
  ui::RegistraClasse(QStringLiteral("TfrmPesqNotaPes"), [](QWidget* p) -> QWidget* { return new TfrmPesqNotaPes(p); });
}
