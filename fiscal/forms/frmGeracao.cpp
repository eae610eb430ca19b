/*
 * Runs the ICMS/IPI generation for a period, company by company, for notes, cancelled notes,
 * finance and Z reductions. Each button checks dates and companies, moves old options into the
 * chosen company's row and passes its own step to Executa. Executa blocks the window, loops over
 * EmpresasDaGeracao and calls the step with the company and its destination; dmGeracao does the
 * work and collects the messages. The migration must come before the options are read. The stop
 * button sets cancelar_, which the progress callback turns into an exception. Choices are loaded
 * in FormCreate and saved in FormClose.
 */
#include "fiscal/forms/frmGeracao.h"

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/componentes/CalendarioEdit.h"
#include "base/componentes/PesqEdit.h"
#include "base/conversoes.h"
#include "base/security/modeloMenu.h"
#include "pricing/paramComerciais.h"
#include "fiscal/books/configuracaoEmpresa.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "platform/os/Regional.h"
#include "platform/ui/Ampulheta.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Mensagens.h"

namespace {
namespace frmGeracao {

const QString kForm = QStringLiteral("LIVUGER");
const QString kCancelado = QStringLiteral("Cancelado a pedido do usuário.");

// The options kept per user by older releases, and the company column each
// now lives in.
const QList<QPair<QString, QString>>& Migracao() {
  static const QList<QPair<QString, QString>> tabela{
      {QStringLiteral("mnuCompensaIPI"), QStringLiteral("COMPIPI")},
      {QStringLiteral("mnuCompensaIPISep"), QStringLiteral("COMPIPISEPICM")},
      {QStringLiteral("mnuTirarISS"), QStringLiteral("TIRASERVLRCONTAB")},
      {QStringLiteral("chkOBS"), QStringLiteral("GRAVAROBSNOTA")},
      {QStringLiteral("chkOBSPadrao"), QStringLiteral("GRAVAROBSPADRAO")},
      {QStringLiteral("chkDevol"), QStringLiteral("GERNOTAENT")},
      {QStringLiteral("popGerarSerieNota"), QStringLiteral("GRAVARSERIENOTA")},
      {QStringLiteral("codtrib40"), QStringLiteral("TRATARTRIBUT")},
      {QStringLiteral("difparc"), QStringLiteral("TRATARDIFPARC")},
      {QStringLiteral("UsarCodTribItens"), QStringLiteral("USATRIBUTITENS")},
      {QStringLiteral("FreteMod8Separado"), QStringLiteral("FRETESEPCONSTRANSP")},
      {QStringLiteral("FreteSeparado"), QStringLiteral("FRETESEPSEMPRE")},
      {QStringLiteral("OutrosImps"), QStringLiteral("CONSOUTROSIMP")},
      {QStringLiteral("PRODUCAO"), QStringLiteral("GERARPRODLIVENT")},
      {QStringLiteral("PRODPAI"), QStringLiteral("GERARPRODORIGKIT")}};
  return tabela;
}

// Takes the first line with the key and returns all that follows its first equals sign: from
// "Emp=10" the key Emp gives "10". A missing key and an empty value both give an empty string, so
// callers cannot tell them apart.
QString Valor(const QStringList& lista, const QString& chave) {
  for (const QString& l : lista)
    if (l.section(QLatin1Char('='), 0, 0) == chave) return l.section(QLatin1Char('='), 1);
  return QString();
}

// Accepts several stored forms of a true value by their first character: 1, S, T or V, capitals
// only. "N", "0" and an empty string count as unmarked.
bool Marcado(const QString& v) {
  return v.startsWith(QLatin1Char('1')) || v.startsWith(QLatin1Char('S')) || v.startsWith(QLatin1Char('T')) ||
         v.startsWith(QLatin1Char('V'));
}

}  // namespace frmGeracao
}  // namespace

// Builds the widgets by hand and calls FormCreate at the very end, because that step fills the
// dates, opens the two lists and restores choices in widgets that must already exist.
TfrmGeracao::TfrmGeracao(QWidget* parent) : TfTovr1(parent) {
  setObjectName(QStringLiteral("frmGeracao"));
  setWindowTitle(QStringLiteral("Geração ICMS/IPI"));
  setProperty("HelpContext", 1148);
  TDmTSI& dm = DmTSI();
  queEmpresas = new db::Query(this, &dm.dba);
  queEmpresas->setObjectName(QStringLiteral("queTGFEMP"));
  // The left joins keep a company in the list when its city or state is missing. COMPIPI is read
  // here, which is why the migration reopens this query after changing it.
  queEmpresas->SQL = {QStringLiteral(
      "SELECT GEMP.CODEMP, EMP.NOMEFANTASIA AS LOONOME, UFS.UF, GEMP.TRABCOMIPI, GEMP.RECMINTARE, GEMP.COMPIPI "
      "FROM TGFEMP GEMP JOIN TSIEMP EMP ON EMP.CODEMP = GEMP.CODEMP LEFT JOIN TSICID CID ON CID.CODCID = "
      "EMP.CODCID LEFT JOIN TSIUFS UFS ON UFS.CODUF = CID.UF ORDER BY GEMP.CODEMP")};
  queTOPs = new db::Query(this, &dm.dba);
  queTOPs->setObjectName(QStringLiteral("queTOP"));
  queTOPs->SQL = {QStringLiteral("SELECT DISTINCT CODTIPOPER, DESCROPER AS LOONOME FROM TGFTOP WHERE "
                                 "COALESCE(CUPOMFISCAL, 'N') = 'N' AND TIPMOV = 'V' AND CODTIPOPER <> 0 "
                                 "ORDER BY CODTIPOPER")};

  auto* raiz = new QVBoxLayout(this);
  auto* grade = new QGridLayout;
  auto pesquisa = [&](const char* nome, db::Query* lista, const char* chave) {
    auto* p = new TPesqDuplo(this);
    p->setObjectName(QLatin1String(nome));
    p->SetLookupField(QLatin1String(chave));
    p->SetLookupDisplay(QStringLiteral("LOONOME"));
    p->SetLookUpSource(lista);
    p->SetListTableDLG(lista);
    p->SetWidthChave(70);
    p->setMinimumWidth(420);
    return p;
  };
  labEmpresa = new QLabel(QStringLiteral("Empresa:"), this);
  labEmpresa->setObjectName(QStringLiteral("labEmpresa"));
  pesEmp = pesquisa("pesEmp", queEmpresas, "CODEMP");
  GMSLabel2 = new QLabel(QStringLiteral("Emp.Dest.:"), this);
  GMSLabel2->setObjectName(QStringLiteral("GMSLabel2"));
  pesEmpDest = pesquisa("pesEmpDest", queEmpresas, "CODEMP");
  GMSLabel3 = new QLabel(QStringLiteral("TOP subst.Cupom:"), this);
  GMSLabel3->setObjectName(QStringLiteral("GMSLabel3"));
  pesTOP = pesquisa("pesTOP", queTOPs, "CODTIPOPER");
  grade->addWidget(labEmpresa, 0, 0);
  grade->addWidget(pesEmp, 0, 1);
  grade->addWidget(GMSLabel2, 1, 0);
  grade->addWidget(pesEmpDest, 1, 1);
  grade->addWidget(GMSLabel3, 2, 0);
  grade->addWidget(pesTOP, 2, 1);
  grade->setColumnStretch(1, 1);
  raiz->addLayout(grade);

  grbPeriodo = new QGroupBox(QStringLiteral(" Período (*): "), this);
  grbPeriodo->setObjectName(QStringLiteral("grbPeriodo"));
  grbPeriodo->setToolTip(QStringLiteral("Tecle F1 para explicações sobre as datas."));
  auto* periodo = new QHBoxLayout(grbPeriodo);
  datIni = new TCalendarioEdit(grbPeriodo);
  datIni->setObjectName(QStringLiteral("datIni"));
  labDatas = new QLabel(QStringLiteral("à"), grbPeriodo);
  labDatas->setObjectName(QStringLiteral("labDatas"));
  datFim = new TCalendarioEdit(grbPeriodo);
  datFim->setObjectName(QStringLiteral("datFim"));
  periodo->addWidget(datIni);
  periodo->addWidget(labDatas);
  periodo->addWidget(datFim);
  periodo->addStretch(1);
  raiz->addWidget(grbPeriodo);

  GroupBox1 = new QGroupBox(QStringLiteral(" Filtros para Geração de Notas (*): "), this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  auto* filtros = new QHBoxLayout(GroupBox1);
  chkEntrada = new QCheckBox(QStringLiteral("Entradas"), GroupBox1);
  chkEntrada->setObjectName(QStringLiteral("chkEntrada"));
  chkEntrada->setChecked(true);
  chkSaida = new QCheckBox(QStringLiteral("Saídas"), GroupBox1);
  chkSaida->setObjectName(QStringLiteral("chkSaida"));
  chkSaida->setChecked(true);
  chkTransf = new QCheckBox(QStringLiteral("Transferências"), GroupBox1);
  chkTransf->setObjectName(QStringLiteral("chkTransf"));
  chkTransf->setChecked(true);
  chkTransf->setVisible(false);
  labNuNota = new QLabel(QStringLiteral("Número único:"), GroupBox1);
  labNuNota->setObjectName(QStringLiteral("labNuNota"));
  ediNuNota = new QSpinBox(GroupBox1);
  ediNuNota->setObjectName(QStringLiteral("ediNuNota"));
  ediNuNota->setRange(0, 2147483647);
  labNuNota->setVisible(false);
  ediNuNota->setVisible(false);
  filtros->addWidget(chkEntrada);
  filtros->addWidget(chkSaida);
  filtros->addWidget(chkTransf);
  filtros->addWidget(labNuNota);
  filtros->addWidget(ediNuNota);
  filtros->addStretch(1);
  raiz->addWidget(GroupBox1);

  labMensagem = new QLabel(QStringLiteral("Nota NF-e será gerada se estiver com o campo \"Ambiente Nota Eletr.\" "
                                          "vazio ou igual a \"Produção\", e ser um Danfe de Segurança ou estar "
                                          "aprovada."),
                           this);
  labMensagem->setObjectName(QStringLiteral("labMensagem"));
  labMensagem->setWordWrap(true);
  labMensagem->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
  raiz->addWidget(labMensagem);

  auto* botoes = new QHBoxLayout;
  // The handlers refuse input by throwing, and an exception must not leave a Qt slot, so each
  // button calls its method inside Protegido.
  auto botao = [&](const char* nome, const char* texto, void (TfrmGeracao::*acao)()) {
    auto* b = new QPushButton(QString::fromUtf8(texto), this);
    b->setObjectName(QLatin1String(nome));
    connect(b, &QPushButton::clicked, this, [this, acao] { Protegido([this, acao] { (this->*acao)(); }); });
    botoes->addWidget(b);
    return b;
  };
  btnNotas = botao("btnNotas", "Gerar &Notas", &TfrmGeracao::btnNotasClick);
  btnCancelada = botao("btnCancelada", "Gerar &Canceladas", &TfrmGeracao::btnCanceladaClick);
  btnFin = botao("btnFin", "Gerar &Financeiro", &TfrmGeracao::btnFinClick);
  btnReducaoZ = botao("btnReducaoZ", "Gerar Redução &Z", &TfrmGeracao::btnReducaoZClick);
  raiz->addLayout(botoes);

  // The progress of a run, with its stop button.
  aniProgresso = new QWidget(this);
  aniProgresso->setObjectName(QStringLiteral("aniProgresso"));
  auto* progresso = new QHBoxLayout(aniProgresso);
  labProgresso = new QLabel(aniProgresso);
  labProgresso->setObjectName(QStringLiteral("labProgresso"));
  btnPararGeracao = new QPushButton(QStringLiteral("Cancelar"), aniProgresso);
  btnPararGeracao->setObjectName(QStringLiteral("btnPararGeracao"));
  // Only sets a flag: the run ends at the next progress report, where the callback sees it and
  // throws.
  connect(btnPararGeracao, &QPushButton::clicked, this, [this] { cancelar_ = true; });
  progresso->addWidget(labProgresso, 1);
  progresso->addWidget(btnPararGeracao);
  aniProgresso->setVisible(false);
  raiz->addWidget(aniProgresso);
  raiz->addStretch(1);

  PopupOp = new QMenu(this);
  PopupOp->setObjectName(QStringLiteral("PopupOp"));
  QAction* favoritos = PopupOp->addAction(QStringLiteral("Adicionar a Favoritos"));
  favoritos->setObjectName(QStringLiteral("AdicionaraFavoritos1"));
  connect(favoritos, &QAction::triggered, this, [this] { AdicionaraFavoritos1Click(); });
  PopupOp->addSeparator();
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { PopupOp->popup(mapToGlobal(p)); });
  // A QLabel has no double-click signal, so the event is caught by eventFilter.
  labEmpresa->installEventFilter(this);
  FormCreate();
}

TfrmGeracao::~TfrmGeracao() = default;

bool TfrmGeracao::eventFilter(QObject* alvo, QEvent* e) {
  if (alvo == labEmpresa && e->type() == QEvent::MouseButtonDblClick) {
    labEmpresaDblClick();
    return true;
  }
  return TfTovr1::eventFilter(alvo, e);
}

void TfrmGeracao::FormCreate() {
  TfTovr1::FormCreate();
  setProperty("tag", property("tag").toInt() + 2);
  TDmTSI& dm = DmTSI();
  CarregarParamComerciais();
  dmGeracao = std::make_unique<TDmGeracao>(dm);
  const TDateTime hoje = dm.DataServidor();
  // The period defaults to the server's date and the 30 days before it: on 31 March it runs from 1
  // March to 31 March, whatever the workstation's clock says.
  datFim->SetValue(hoje);
  datIni->SetValue(hoje - 30);
  queEmpresas->Open();
  queTOPs->Open();
  CarregaConfiguracao();
}

void TfrmGeracao::FormClose() { SalvaConfiguracao(); }

// User code 0 is used whoever is logged in, so the choices are shared by all users. With nothing
// stored the two boxes keep their default, checked; once a list exists, a missing key unchecks its
// box.
void TfrmGeracao::CarregaConfiguracao() {
  QStringList lista;
  DmTSI().CarregarConfiguracao(0, frmGeracao::kForm, lista);
  if (lista.isEmpty()) return;
  pesEmp->SetText(frmGeracao::Valor(lista, QStringLiteral("Emp")).trimmed());
  pesEmpDest->SetText(frmGeracao::Valor(lista, QStringLiteral("EmpDest")).trimmed());
  pesTOP->SetText(frmGeracao::Valor(lista, QStringLiteral("TOP")).trimmed());
  chkEntrada->setChecked(frmGeracao::Marcado(frmGeracao::Valor(lista, QStringLiteral("chkEntrada"))));
  chkSaida->setChecked(frmGeracao::Marcado(frmGeracao::Valor(lista, QStringLiteral("chkSaida"))));
}

// Loads the stored list and changes only its own five keys, so that the old options in it survive;
// companies not yet migrated still need them. Saving just the five would lose them.
void TfrmGeracao::SalvaConfiguracao() {
  QStringList lista;
  DmTSI().CarregarConfiguracao(0, frmGeracao::kForm, lista);
  // Replaces the line of a key in place, or appends it when the key is new: with "Emp=1" in the
  // list, setting Emp to 3 turns that line into "Emp=3" and adds none.
  auto poe = [&](const QString& chave, const QString& valor) {
    for (QString& l : lista)
      if (l.section(QLatin1Char('='), 0, 0) == chave) {
        l = chave + QLatin1Char('=') + valor;
        return;
      }
    lista << chave + QLatin1Char('=') + valor;
  };
  poe(QStringLiteral("Emp"), pesEmp->Text());
  poe(QStringLiteral("EmpDest"), pesEmpDest->Text());
  poe(QStringLiteral("TOP"), pesTOP->Text());
  poe(QStringLiteral("chkEntrada"), chkEntrada->isChecked() ? QStringLiteral("S") : QStringLiteral("N"));
  poe(QStringLiteral("chkSaida"), chkSaida->isChecked() ? QStringLiteral("S") : QStringLiteral("N"));
  DmTSI().SalvarConfiguracao(0, frmGeracao::kForm, lista);
}

// " 7 " gives 7; empty text, letters or a number too large for an int give 0. As 0 also stands for
// every company, ValidaEmpresas must check the typed text first, or a mistyped code would widen
// the run to all of them.
int TfrmGeracao::Codigo(const TPesqDuplo* p) const {
  bool ok = false;
  const int v = p->Text().trimmed().toInt(&ok);
  return ok ? v : 0;
}

// A calendar value of 0 is an empty date. Equal dates pass, so a period of a single day is
// allowed.
void TfrmGeracao::ValidaDatas() {
  if (datIni->Value() == 0) throw Exception(QStringLiteral("Informe a data inicial."));
  if (datFim->Value() == 0) throw Exception(QStringLiteral("Informe a data final."));
  if (datIni->Value() > datFim->Value())
    throw Exception(QStringLiteral("A data inicial tem que ser anterior à data final."));
}

// Throws at the first problem: a code that fails its lookup, then a source or destination company
// the user may not see, and last an empty company for a user limited to some of them.
void TfrmGeracao::ValidaEmpresas() {
  // A typed code must exist; only an empty field means every company.
  for (TPesqDuplo* p : {pesEmp, pesEmpDest})
    if (!p->Text().trimmed().isEmpty()) p->Valida();
  TDmTSI& dm = DmTSI();
  const int empresa = Codigo(pesEmp), destino = Codigo(pesEmpDest);
  const QString regra = QStringLiteral("De acordo com as regras definidas pela Central de Certificação, \r");
  // User 0 skips this check. The destination is tested like the source, and a code of 0 has
  // nothing to test.
  if (dm.CodUsuLogado != 0) {
    for (const auto& [codigo, texto] : {std::pair{empresa, pesEmp->Text()}, std::pair{destino, pesEmpDest->Text()}})
      if (codigo != 0 && !dm.EmpresaCertificada(codigo))
        throw Exception(regra + QStringLiteral("usuário não tem permissão para visualizar/gerar dados da Empresa: ") +
                        texto.trimmed() + QLatin1Char('.'));
  }
  QString lista;
  if (empresa == 0 && dm.ListaEmpresasCertificadas(lista))
    throw Exception(regra + QStringLiteral("usuário possui permissão para visualizar ou gerar dados apenas\rda(s) "
                                           "Empresa(s): ") +
                    lista + QLatin1Char('.'));
}

// Copies the old shared options into the chosen company's columns, once per company. Without a
// chosen company nothing is moved, and the companies keep their columns as they are.
void TfrmGeracao::MigraConfiguracaoEmpresa() {
  const int empresa = Codigo(pesEmp);
  if (empresa == 0) return;
  TDmTSI& dm = DmTSI();
  const QVariantMap linha = conv::Linha(dm.dba, QStringLiteral("SELECT COMPIPI FROM TGFEMP WHERE CODEMP = :E"),
                                        {{QStringLiteral("E"), conv::Int(empresa)}});
  // A filled COMPIPI marks a company already migrated or configured, whose options must not be
  // overwritten by the old ones.
  if (linha.isEmpty() || !conv::Texto(linha, "COMPIPI").isEmpty()) return;
  QStringList lista;
  dm.CarregarConfiguracao(0, frmGeracao::kForm, lista);
  if (lista.isEmpty()) return;
  QList<QPair<QString, QString>> valores;
  for (const auto& [chave, coluna] : frmGeracao::Migracao()) {
    // Each column gets one character. A missing or blank key becomes N, so COMPIPI gets a value in
    // either case and the test above stops a second migration: "mnuCompensaIPI=S" gives COMPIPI S,
    // and no such line gives N.
    const QString v = frmGeracao::Valor(lista, chave).trimmed();
    valores.append({coluna, v.isEmpty() ? QStringLiteral("N") : v.left(1)});
  }
  configuracaoEmpresa::GravaOpcoes(dm.dba, empresa, valores);
  queEmpresas->Close();
  queEmpresas->Open();
}

// Only companies with GERARLIVROS = 'S' take part, even when one is chosen by code; if it has
// another value the list is empty and the run does nothing. The options are fetched on each call,
// so call this after the migration.
QList<TfrmGeracao::TEmpresaGeracao> TfrmGeracao::EmpresasDaGeracao() {
  const int empresa = Codigo(pesEmp);
  QString sql = QStringLiteral("SELECT CODEMP, TRABCOMIPI FROM TGFEMP WHERE GERARLIVROS = 'S'");
  conv::Binds b;
  if (empresa != 0) {
    sql += QStringLiteral(" AND CODEMP = :E");
    b.append({QStringLiteral("E"), conv::Int(empresa)});
  }
  QList<TEmpresaGeracao> r;
  for (const QVariantMap& l : conv::Linhas(DmTSI().dba, sql + QStringLiteral(" ORDER BY CODEMP"), b)) {
    TEmpresaGeracao e;
    e.CODEMP = static_cast<int>(conv::Inteiro(l, "CODEMP"));
    e.TRABCOMIPI = conv::Texto(l, "TRABCOMIPI");
    e.Opcoes = livros::TOpcoesEmpresa::DaEmpresa(DmTSI(), e.CODEMP);
    r.append(e);
  }
  return r;
}

// Shared frame of the four generations: it ignores a start made while another is running, blocks
// the window, runs geracao for one company after another and shows the messages. mostraVazio asks
// for a notice even when nothing was reported.
void TfrmGeracao::Executa(const std::function<void(const TEmpresaGeracao&, int destino)>& geracao,
                          bool mostraVazio) {
  if (executando_) return;
  executando_ = true;
  QWidget* focoAntes = QApplication::focusWidget();
  ui::Ampulheta ampulheta;
  cancelar_ = false;
  // Disables the direct children one by one, which covers what is inside them. Disabling the
  // window as a whole would also disable aniProgresso and its stop button.
  for (QWidget* w : findChildren<QWidget*>())
    if (w != aniProgresso && !aniProgresso->isAncestorOf(w) && w->parentWidget() == this) w->setEnabled(false);
  aniProgresso->setVisible(true);
  btnPararGeracao->setEnabled(true);
  QStringList concluidas;
  // Shared by the success and failure paths, and called before the message or the new exception,
  // so that the window is usable again by then.
  auto restaura = [&] {
    aniProgresso->setVisible(false);
    for (QWidget* w : findChildren<QWidget*>())
      if (w->parentWidget() == this) w->setEnabled(true);
    executando_ = false;
    if (!Silencioso && focoAntes) focoAntes->setFocus();
  };
  try {
    ValidaEmpresas();
    dmGeracao->Mensagens.clear();
    // Called by the generation with the count done. Throwing is how the stop leaves the
    // generation: the exception unwinds through geracao to the catch below.
    dmGeracao->Progresso = [this](int feitos) {
      labProgresso->setText(QStringLiteral("Gerando... %1").arg(feitos));
      QCoreApplication::processEvents();
      if (cancelar_) throw Exception(frmGeracao::kCancelado);
    };
    const QList<TEmpresaGeracao> empresas = EmpresasDaGeracao();
    const int destino = Codigo(pesEmpDest);
    for (const TEmpresaGeracao& e : empresas) {
      // With destination 5, companies 1 and 3 are both generated into 5; without one, each goes
      // into itself. A company is listed as done only after its step returns, so an interrupted
      // one is left out.
      geracao(e, destino != 0 ? destino : e.CODEMP);
      concluidas << QString::number(e.CODEMP);
    }
  } catch (const std::exception& erro) {
    restaura();
    dmGeracao->Progresso = nullptr;
    // The companies already generated keep their rows: the message says
    // which they are.
    QString texto = QString::fromUtf8(erro.what());
    if (!concluidas.isEmpty())
      texto += QStringLiteral("\nEmpresas concluídas: ") + concluidas.join(QStringLiteral(", ")) + QLatin1Char('.');
    throw Exception(texto);
  }
  restaura();
  dmGeracao->Progresso = nullptr;
  UltimoResultado = dmGeracao->Mensagens.join(QLatin1Char('\n'));
  // UltimoResultado is set before this test, so the outcome of a silent run can still be read
  // there. With no messages, the notes run says that no document was processed and the other three
  // say nothing.
  if (!Silencioso && (mostraVazio || !UltimoResultado.isEmpty()))
    ui::ShowMessage(UltimoResultado.isEmpty() && mostraVazio ? QStringLiteral("Nenhum documento processado.")
                                                            : UltimoResultado);
}

// Unlike the other three buttons, this one asks questions before it starts. They all come ahead of
// Executa, so answering no leaves no notes generated.
void TfrmGeracao::btnNotasClick() {
  const int topCupom = Codigo(pesTOP);
  if (!chkEntrada->isChecked() && !chkSaida->isChecked())
    throw Exception(QStringLiteral("Escolha Entradas, Saídas ou as duas."));
  // The user may see the company before its options are touched.
  ValidaEmpresas();
  MigraConfiguracaoEmpresa();
  const QList<TEmpresaGeracao> empresas = EmpresasDaGeracao();
  for (const TEmpresaGeracao& e : empresas)
    if (e.Opcoes.FRETESEPSEMPRE && !e.Opcoes.FRETESEPCONSTRANSP && Codigo(pesEmp) != 0)
      ui::ShowMessage(QStringLiteral("O Frete será gravado separadamente, também para o Modelo 8 (Conhecimento de "
                                     "Fretes)."));
  ValidaDatas();
  // The IPI options against what the companies do.
  QStringList semIPI, comIPI;
  for (const TEmpresaGeracao& e : empresas) {
    // TRABCOMIPI N with either option on goes to semIPI, S with both off goes to comIPI, and
    // another value raises no question. One question then covers all companies of a kind, as in
    // "Empresa(s):1, 3".
    const bool compensa = e.Opcoes.COMPIPI || e.Opcoes.COMPIPISEPICM;
    if (e.TRABCOMIPI == QLatin1String("N") && compensa) semIPI << QString::number(e.CODEMP);
    if (e.TRABCOMIPI == QLatin1String("S") && !compensa) comIPI << QString::number(e.CODEMP);
  }
  const auto pergunta = [](const QStringList& lista, const char* marca, const char* trabalha) {
    if (lista.isEmpty()) return;
    const QString texto = QStringLiteral("Empresa(s):") + lista.join(QStringLiteral(", ")) + QStringLiteral("\n") +
                          QStringLiteral("Parâmetros de IPI Indústria %1 (preferências da empresa aba fiscal)")
                              .arg(QLatin1String(marca)) +
                          QStringLiteral("\n") + QString::fromUtf8(trabalha) + QStringLiteral("\n") +
                          QStringLiteral("Prossegue na geração?");
    if (!ui::PerguntaSimNao(texto)) throw Exception(frmGeracao::kCancelado);
  };
  pergunta(semIPI, "MARCADOS", "e ela(s) não trabalha(m) com IPI.");
  pergunta(comIPI, "DESMARCADOS", "e ela(s) trabalha(m) com IPI.");
  Executa(
      [&](const TEmpresaGeracao& e, int destino) {
        livros::TArgsNotas a;
        a.Entradas = chkEntrada->isChecked();
        a.Saidas = chkSaida->isChecked();
        a.Transferencias = chkTransf->isChecked();
        a.Empresa = e.CODEMP;
        a.EmpresaDestino = destino;
        a.Inicio = datIni->Value();
        a.Fim = datFim->Value();
        a.NuNota = ediNuNota->value();
        a.TOPCupom = topCupom;
        dmGeracao->GeraNotas(a, e.Opcoes);
      },
      true);
}

namespace {
namespace frmGeracao {
// Arguments for the three generations other than notes; transfers, the note number and the coupon
// operation type are not filled in. The widgets are read again for each company, but they stay
// disabled during the run, so the values do not change.
livros::TArgsGeracao Argumentos(const TfrmGeracao& j, const TfrmGeracao::TEmpresaGeracao& e, int destino) {
  livros::TArgsGeracao a;
  a.Entradas = j.chkEntrada->isChecked();
  a.Saidas = j.chkSaida->isChecked();
  a.Empresa = e.CODEMP;
  a.EmpresaDestino = destino;
  a.Inicio = j.datIni->Value();
  a.Fim = j.datFim->Value();
  return a;
}
// The four options that the generations besides notes use.
livros::TOpcoesEmpresa OpcoesBasicas(const livros::TOpcoesEmpresa& o) {
  // Options not copied keep the defaults of TOpcoesEmpresa, whatever the company has set:
  // FRETESEPSEMPRE, for one, does not reach these generations.
  livros::TOpcoesEmpresa r;
  r.COMPIPI = o.COMPIPI;
  r.GRAVAROBSNOTA = o.GRAVAROBSNOTA;
  r.GRAVAROBSPADRAO = o.GRAVAROBSPADRAO;
  r.GRAVARSERIENOTA = o.GRAVARSERIENOTA;
  return r;
}
}  // namespace frmGeracao
}  // namespace

// Executa checks the companies again, but the check is needed here first because the migration
// writes to the chosen company's row. With nothing to report, this run ends without a message.
void TfrmGeracao::btnCanceladaClick() {
  ValidaDatas();
  ValidaEmpresas();
  MigraConfiguracaoEmpresa();
  Executa(
      [&](const TEmpresaGeracao& e, int destino) {
        dmGeracao->GeraCanceladas(frmGeracao::Argumentos(*this, e, destino), frmGeracao::OpcoesBasicas(e.Opcoes));
      },
      false);
}

void TfrmGeracao::btnFinClick() {
  ValidaDatas();
  ValidaEmpresas();
  MigraConfiguracaoEmpresa();
  Executa(
      [&](const TEmpresaGeracao& e, int destino) {
        dmGeracao->GeraFinanceiro(frmGeracao::Argumentos(*this, e, destino), frmGeracao::OpcoesBasicas(e.Opcoes));
      },
      false);
}

void TfrmGeracao::btnReducaoZClick() {
  ValidaDatas();
  ValidaEmpresas();
  MigraConfiguracaoEmpresa();
  Executa(
      [&](const TEmpresaGeracao& e, int destino) {
        dmGeracao->GeraReducaoZ(frmGeracao::Argumentos(*this, e, destino), frmGeracao::OpcoesBasicas(e.Opcoes));
      },
      false);
}

// Reveals the number that btnNotasClick sends as NuNota. Only the visibility changes: the value is
// sent either way, and is 0 until someone fills it.
void TfrmGeracao::labEmpresaDblClick() {
  labNuNota->setVisible(true);
  ediNuNota->setVisible(true);
}

void TfrmGeracao::AdicionaraFavoritos1Click() { ui::EnviaMensagemPrincipal(ui::MSG_ADICIONA_FAVORITOS, this); }

namespace fiscal {
// The class name must be the same text in both calls: it ties the menu entry to the function that
// creates the window.
void RegistraTelasLivros(TModeloMenu& modelo) {
  modelo.RegistraTela(17, 17103, {QStringLiteral("Fiscal"), QStringLiteral("Geração ICMS/IPI...")},
                      QStringLiteral("TfrmGeracao"));
  ui::RegistraClasse(QStringLiteral("TfrmGeracao"), [](QWidget* p) -> QWidget* { return new TfrmGeracao(p); });
}
}  // namespace fiscal
