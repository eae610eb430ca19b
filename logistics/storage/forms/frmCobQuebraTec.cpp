/*
 * Collects a contract, a partner, a product and a period, hands them to TCobrancaArmazenagem and
 * shows how far the run has come. The constructor creates the queries and controls first and then
 * calls FormCreate, which opens the queries and puts the user's saved filters back; FormClose
 * stores them again. The run takes place inside btnGerarClick, on the interface thread, and its
 * callback both paints the progress and lets a click on "Parar" be handled. The two buttons
 * communicate through the Parar flag.
 */
#include "logistics/storage/forms/frmCobQuebraTec.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/componentes/CalendarioEdit.h"
#include "base/componentes/PesqEdit.h"
#include "base/security/modeloMenu.h"
#include "logistics/storage/cobrancaArmazenagem.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Mensagens.h"

namespace frmCobQuebraTec {

// Key under which the filters are both read and stored. It differs from the window's objectName,
// and changing it would leave the filters already stored under it unread.
const QString kForm = QStringLiteral("frmQuebraTec");

// Looks up one entry of the "name=value" list; the first match wins and a missing name gives an
// empty string. The value runs from the first '=' to the end, so "pesProduto=1=2" gives "1=2".
QString ValorFiltro(const QStringList& lista, const QString& chave) {
  for (const QString& l : lista)
    if (l.section(QLatin1Char('='), 0, 0) == chave) return l.section(QLatin1Char('='), 1);
  return QString();
}

// A field value of 0 counts as no date and becomes a null QDate.
QDate DiaDoCampo(const TCalendarioEdit* e) { return e->Value() == 0 ? QDate() : os::ToQDate(e->Value()); }

}  // namespace frmCobQuebraTec

TfrmCobQuebraTec::TfrmCobQuebraTec(QWidget* parent) : TfTovr1(parent) {
  setObjectName(QStringLiteral("frmCobQuebraTec"));
  setWindowTitle(QStringLiteral("Cobrança de Armazenagem e Quebra Técnica"));
  setProperty("HelpContext", 1712);
  TDmTSI& dm = DmTSI();
  // The queries belong to the window and are left closed here; FormCreate opens them once the
  // fields that list them exist.
  auto consulta = [&](const char* nome, const char* sql) {
    auto* q = new db::Query(this, &dm.dba);
    q->setObjectName(QLatin1String(nome));
    q->SQL = {QString::fromUtf8(sql)};
    return q;
  };
  queContratos = consulta("queContratos", "SELECT NUMCONTRATO, DTCONTRATO, CODEMP, CODPARC FROM TCSCON WHERE ATIVO = 'S'"
                                          " ORDER BY NUMCONTRATO");
  queParceiros = consulta("queParceiros", "SELECT CODPARC, NOMEPARC FROM TGFPAR ORDER BY CODPARC");
  queProdutos = consulta("queProdutos", "SELECT CODPROD, DESCRPROD FROM TGFPRO ORDER BY CODPROD");

  auto* raiz = new QVBoxLayout(this);
  auto* grade = new QGridLayout;
  int linha = 0;
  // Adds one labelled search field. The row counter is captured by reference, so each call takes
  // the next grid row, and the same query feeds both the lookup and the list dialog.
  auto pesquisa = [&](const char* nome, const char* rotulo, db::Query* lista, const char* chave, const char* mostra,
                      const char* mensagem) {
    auto* p = new TPesqDuplo(this);
    p->setObjectName(QLatin1String(nome));
    p->SetLookupField(QLatin1String(chave));
    p->SetLookupDisplay(QLatin1String(mostra));
    p->SetLookUpSource(lista);
    p->SetListTableDLG(lista);
    p->SetWidthChave(80);
    p->setMinimumWidth(420);
    p->Mensagem = QString::fromUtf8(mensagem);
    grade->addWidget(new QLabel(QString::fromUtf8(rotulo), this), linha, 0);
    grade->addWidget(p, linha++, 1);
    return p;
  };
  pesNumContrato = pesquisa("pesNumContrato", "Nº Contrato:", queContratos, "NUMCONTRATO", "DTCONTRATO",
                            "Contrato não existe ou não ativo.");
  pesParceiro = pesquisa("pesParceiro", "Parceiro:", queParceiros, "CODPARC", "NOMEPARC", "Parceiro não encontrado.");
  pesProduto = pesquisa("pesProduto", "Produto:", queProdutos, "CODPROD", "DESCRPROD", "Produto não encontrado.");
  auto* intervalo = new QGroupBox(QString::fromUtf8(" Período (*) "), this);
  intervalo->setObjectName(QStringLiteral("gbIntervalo"));
  auto* periodo = new QHBoxLayout(intervalo);
  datIni = new TCalendarioEdit(intervalo);
  datIni->setObjectName(QStringLiteral("datIni"));
  datFim = new TCalendarioEdit(intervalo);
  datFim->setObjectName(QStringLiteral("datFim"));
  periodo->addWidget(datIni);
  periodo->addWidget(new QLabel(QString::fromUtf8("à"), intervalo));
  periodo->addWidget(datFim);
  periodo->addStretch(1);
  grade->addWidget(intervalo, linha++, 0, 1, 2);
  grade->setColumnStretch(1, 1);
  raiz->addLayout(grade);

  auto* botoes = new QHBoxLayout;
  barProgresso = new QProgressBar(this);
  barProgresso->setObjectName(QStringLiteral("barProgresso"));
  barProgresso->setValue(0);
  labProgresso = new QLabel(this);
  labProgresso->setObjectName(QStringLiteral("labProgresso"));
  btnGerar = new QPushButton(QStringLiteral("&Gerar"), this);
  btnGerar->setObjectName(QStringLiteral("btnGerar"));
  connect(btnGerar, &QPushButton::clicked, this, [this] { Protegido([this] { btnGerarClick(); }); });
  btnParar = new QPushButton(QStringLiteral("Parar"), this);
  btnParar->setObjectName(QStringLiteral("btnParar"));
  btnParar->setEnabled(false);
  // Sets a flag and nothing more. The click is handled while the run's callback is inside
  // processEvents, and that same callback then returns false.
  connect(btnParar, &QPushButton::clicked, this, [this] { Parar = true; });
  botoes->addWidget(barProgresso, 1);
  botoes->addWidget(labProgresso);
  botoes->addWidget(btnGerar);
  botoes->addWidget(btnParar);
  raiz->addLayout(botoes);
  raiz->addStretch(1);

  popOpcoes = new QMenu(this);
  popOpcoes->setObjectName(QStringLiteral("popOpcoes"));
  QAction* classe = popOpcoes->addAction(QStringLiteral("TfrmCobQuebraTec"));
  classe->setEnabled(false);
  popOpcoes->addSeparator();
  QAction* favoritos = popOpcoes->addAction(QStringLiteral("Adicionar a Favoritos"));
  favoritos->setObjectName(QStringLiteral("popAdicionaraFavoritos"));
  connect(favoritos, &QAction::triggered, this, [this] { ui::EnviaMensagemPrincipal(ui::MSG_ADICIONA_FAVORITOS, this); });
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pt) { popOpcoes->popup(mapToGlobal(pt)); });
  // Comes last because it needs the queries and search fields built above. Called from a
  // constructor, it resolves to this class's FormCreate even if a derived class overrides it.
  FormCreate();
}

TfrmCobQuebraTec::~TfrmCobQuebraTec() = default;

void TfrmCobQuebraTec::FormCreate() {
  TfTovr1::FormCreate();
  queContratos->Open();
  queParceiros->Open();
  queProdutos->Open();
  CarregaFiltros();
}

// The filters are stored on closing and not on running, so what was typed is kept even when no run
// was started.
void TfrmCobQuebraTec::FormClose() { SalvaFiltros(); }

void TfrmCobQuebraTec::closeEvent(QCloseEvent* e) { TfTovr1::closeEvent(e); }

// Restores the three search fields; the period is not among the stored values and has to be
// entered for each window.
void TfrmCobQuebraTec::CarregaFiltros() {
  QStringList lista;
  TDmTSI& dm = DmTSI();
  dm.CarregarConfiguracao(dm.CodUsuLogado, frmCobQuebraTec::kForm, lista);
  pesNumContrato->SetText(frmCobQuebraTec::ValorFiltro(lista, QStringLiteral("pesNumContrato")));
  pesParceiro->SetText(frmCobQuebraTec::ValorFiltro(lista, QStringLiteral("pesParceiro")));
  pesProduto->SetText(frmCobQuebraTec::ValorFiltro(lista, QStringLiteral("pesProduto")));
}

void TfrmCobQuebraTec::SalvaFiltros() {
  TDmTSI& dm = DmTSI();
  // The names before '=' must stay equal to the keys that CarregaFiltros asks for, or a filter
  // comes back empty.
  dm.SalvarConfiguracao(dm.CodUsuLogado, frmCobQuebraTec::kForm,
                        {QStringLiteral("pesNumContrato=") + pesNumContrato->Text().trimmed(),
                         QStringLiteral("pesParceiro=") + pesParceiro->Text().trimmed(),
                         QStringLiteral("pesProduto=") + pesProduto->Text().trimmed()});
}

void TfrmCobQuebraTec::btnGerarClick() {
  // An empty field means no restriction, so it skips the check and reaches the filter as 0, which
  // is what toLongLong gives for empty text.
  for (TPesqDuplo* p : {pesNumContrato, pesParceiro, pesProduto})
    if (!p->Text().trimmed().isEmpty()) p->Valida();
  TFiltroCobranca f;
  f.NumContrato = pesNumContrato->Text().trimmed().toLongLong();
  f.CodParc = pesParceiro->Text().trimmed().toLongLong();
  f.CodProd = pesProduto->Text().trimmed().toLongLong();
  f.Inicio = frmCobQuebraTec::DiaDoCampo(datIni);
  f.Fim = frmCobQuebraTec::DiaDoCampo(datFim);
  TCobrancaArmazenagem run(DmTSI());
  // Runs before the buttons change, so a refused filter leaves the window as it was.
  run.Valida(f);
  // Clears the stop request of an earlier run; left at true, it would make the first progress call
  // return false.
  Parar = false;
  // The callback processes events during the run, so with this button enabled a second click would
  // start another run inside the first.
  btnGerar->setEnabled(false);
  btnParar->setEnabled(true);
  barProgresso->setValue(0);
  // Its destructor puts the buttons back on a normal end and on an exception from Gera alike.
  // After a normal end that happens once the final message has been closed.
  struct TReabilita {
    TfrmCobQuebraTec* j;
    ~TReabilita() {
      j->btnGerar->setEnabled(true);
      j->btnParar->setEnabled(false);
    }
  } reabilita{this};
  // With feitos 3 and total 12 the bar stands at a quarter and the label reads "3 / 12". Events
  // are processed before Parar is read, so a click made meanwhile counts in this very call.
  run.Gera(f, [this](int feitos, int total) {
    barProgresso->setMaximum(total);
    barProgresso->setValue(feitos);
    labProgresso->setText(QStringLiteral("%1 / %2").arg(feitos).arg(total));
    QApplication::processEvents();
    return !Parar;
  });
  ui::ShowMessage(run.MensagemFinal());
}

// The menu entry and the registered factory are tied by the class name, so both strings must
// change together.
void RegistraTelasCobQuebraTec(TModeloMenu& modelo) {
  modelo.RegistraTela(22, kCodigoTelaCobQuebraTec,
                      {QString::fromUtf8("Armazém"), QString::fromUtf8("Cobrança de Armazenagem e Quebra Técnica...")},
                      QStringLiteral("TfrmCobQuebraTec"));
  ui::RegistraClasse(QStringLiteral("TfrmCobQuebraTec"), [](QWidget* p) -> QWidget* { return new TfrmCobQuebraTec(p); });
}
