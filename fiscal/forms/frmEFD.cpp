#include "fiscal/forms/frmEFD.h"

#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTime>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/componentes/CalendarioEdit.h"
#include "base/componentes/PesqEdit.h"
#include "base/conversoes.h"
#include "base/forms/dualList.h"
#include "base/security/modeloMenu.h"
#include "fiscal/efd/DmLIV.h"
#include "fiscal/forms/frmAjustesApuracao.h"
#include "fiscal/efd/execucaoEFD.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "platform/ui/Ampulheta.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Mensagens.h"

namespace {
namespace frmEFD {

const QString kForm = QStringLiteral("LIVUEFD");
const QString kCancelado = QStringLiteral("Cancelado pelo usuário.");

QString Valor(const QStringList& lista, const QString& chave) {
  for (const QString& l : lista)
    if (l.section(QLatin1Char('='), 0, 0) == chave) return l.section(QLatin1Char('='), 1);
  return QString();
}

bool Marcado(const QString& v) {
  return v.startsWith(QLatin1Char('1')) || v.startsWith(QLatin1Char('S')) || v.startsWith(QLatin1Char('T')) ||
         v.startsWith(QLatin1Char('V'));
}

int Indice(const QString& v, int maximo) {
  bool ok = false;
  const int i = v.trimmed().toInt(&ok);
  return ok && i >= 0 && i < maximo ? i : 0;
}

QDate Dia(const TCalendarioEdit* e) { return e->Value() == 0 ? QDate() : os::ToQDate(e->Value()); }

QString Decorrido(qint64 ms) { return QTime(0, 0).addMSecs(static_cast<int>(ms)).toString(QStringLiteral("hh:mm:ss")); }

// The closing message: a run whose error listing has lines says so and
// where, so the clerk checks it before handing the file in.
QString MensagemFinal(qint64 ms, const QStringList& listagens) {
  QString m = QStringLiteral("Geração concluída com sucesso! Em ") + Decorrido(ms) + QLatin1Char('.');
  if (!listagens.isEmpty())
    m += QStringLiteral("\nA listagem de erros tem linhas: confira-as antes de entregar o arquivo (") +
         listagens.join(QStringLiteral(", ")) + QStringLiteral(").");
  return m;
}

}  // namespace frmEFD
}  // namespace

TfrmEFD::TfrmEFD(QWidget* parent) : TfTovr1(parent) {
  setObjectName(QStringLiteral("frmEFD"));
  setWindowTitle(QStringLiteral("Geração de Arquivo - EFD - Escrituração Fiscal Digital"));
  setProperty("HelpContext", 1906);
  TDmTSI& dm = DmTSI();
  dmLIV = new TdmLIV(dm.dba, this);
  queEmpresas = new db::Query(this, &dm.dba);
  queEmpresas->setObjectName(QStringLiteral("queEmpresas"));
  queEmpresas->SQL = {QStringLiteral("SELECT GEMP.CODEMP, EMP.NOMEFANTASIA AS LOONOME FROM TGFEMP GEMP "
                                     "JOIN TSIEMP EMP ON EMP.CODEMP = GEMP.CODEMP ORDER BY GEMP.CODEMP")};

  auto* raiz = new QVBoxLayout(this);
  auto* grade = new QGridLayout;
  int linha = 0;
  auto rotulo = [&](const char* nome, const char* texto) {
    auto* l = new QLabel(QString::fromUtf8(texto), this);
    l->setObjectName(QLatin1String(nome));
    return l;
  };
  labEmpresa = rotulo("labEmpresa", "Empresa (*):");
  pesEmpresa = new TPesqDuplo(this);
  pesEmpresa->setObjectName(QStringLiteral("pesEmpresa"));
  pesEmpresa->SetLookupField(QStringLiteral("CODEMP"));
  pesEmpresa->SetLookupDisplay(QStringLiteral("LOONOME"));
  pesEmpresa->SetLookUpSource(queEmpresas);
  pesEmpresa->SetListTableDLG(queEmpresas);
  pesEmpresa->SetWidthChave(70);
  pesEmpresa->setMinimumWidth(420);
  // "0" asks for several companies: the field does not look it up.
  pesEmpresa->SetValidate(false);
  grade->addWidget(labEmpresa, linha, 0);
  grade->addWidget(pesEmpresa, linha++, 1, 1, 3);

  comUF = new QComboBox(this);
  comUF->setObjectName(QStringLiteral("comUF"));
  comUF->setEditable(true);
  comUF->addItems(efd::UFsEFD());
  labPerfil = rotulo("labPerfil", "Perfil EFD:");
  ediPerfilEFD = new QLineEdit(this);
  ediPerfilEFD->setObjectName(QStringLiteral("ediPerfilEFD"));
  ediPerfilEFD->setReadOnly(true);
  labPerfil->setVisible(false);
  ediPerfilEFD->setVisible(false);
  grade->addWidget(rotulo("labUF", "UF:"), linha, 0);
  grade->addWidget(comUF, linha, 1);
  grade->addWidget(labPerfil, linha, 2);
  grade->addWidget(ediPerfilEFD, linha++, 3);

  auto* periodo = new QGroupBox(QStringLiteral(" Período (*): "), this);
  periodo->setObjectName(QStringLiteral("grpPeriodo"));
  auto* p = new QHBoxLayout(periodo);
  datIni = new TCalendarioEdit(periodo);
  datIni->setObjectName(QStringLiteral("datIni"));
  datFim = new TCalendarioEdit(periodo);
  datFim->setObjectName(QStringLiteral("datFim"));
  p->addWidget(datIni);
  p->addWidget(new QLabel(QStringLiteral("à"), periodo));
  p->addWidget(datFim);
  p->addStretch(1);
  grade->addWidget(periodo, linha++, 0, 1, 4);

  cboVersao = new QComboBox(this);
  cboVersao->setObjectName(QStringLiteral("cboVersao"));
  cboVersao->addItems(efd::VersoesLayout());
  cboVersao->setEnabled(false);
  grade->addWidget(rotulo("labVersao", "Versão do Layout do Arquivo (*):"), linha, 0);
  grade->addWidget(cboVersao, linha++, 1, 1, 3);
  cboFinalidade = new QComboBox(this);
  cboFinalidade->setObjectName(QStringLiteral("cboFinalidade"));
  cboFinalidade->addItems({QStringLiteral("0 - Remessa do arquivo original"),
                           QStringLiteral("1 - Remessa do arquivo substituto")});
  grade->addWidget(rotulo("labFinalidade", "Finalidade de Apresentação do Arquivo (*):"), linha, 0);
  grade->addWidget(cboFinalidade, linha++, 1, 1, 3);
  datInventario = new TCalendarioEdit(this);
  datInventario->setObjectName(QStringLiteral("datInventario"));
  grade->addWidget(rotulo("labInventario", "Data do inventário"), linha, 0);
  grade->addWidget(datInventario, linha++, 1);
  ediDiretorio = new QLineEdit(this);
  ediDiretorio->setObjectName(QStringLiteral("ediDiretorio"));
  grade->addWidget(rotulo("labDiretorio", "Diretório (*):"), linha, 0);
  grade->addWidget(ediDiretorio, linha++, 1, 1, 3);
  ediArquivo = new QLineEdit(this);
  ediArquivo->setObjectName(QStringLiteral("ediArquivo"));
  grade->addWidget(rotulo("labArquivo", "Arquivo (*):"), linha, 0);
  grade->addWidget(ediArquivo, linha++, 1, 1, 3);
  ediNuNota = new QSpinBox(this);
  ediNuNota->setObjectName(QStringLiteral("ediNuNota"));
  ediNuNota->setRange(0, 2147483647);
  ediNuNota->setVisible(false);
  grade->addWidget(ediNuNota, linha++, 1);
  grade->setColumnStretch(1, 1);
  raiz->addLayout(grade);

  auto* botoes = new QHBoxLayout;
  btnOK = new QPushButton(QStringLiteral("Gerar"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  botoes->addStretch(1);
  botoes->addWidget(btnOK);
  raiz->addLayout(botoes);

  grpProgresso = new QGroupBox(QStringLiteral(" Progresso: "), this);
  grpProgresso->setObjectName(QStringLiteral("grpProgresso"));
  auto* prog = new QHBoxLayout(grpProgresso);
  labRegistro = new QLabel(QStringLiteral("Registro:"), grpProgresso);
  labRegistro->setObjectName(QStringLiteral("labRegistro"));
  btnCancelar = new QPushButton(QStringLiteral("Cancelar"), grpProgresso);
  btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
  connect(btnCancelar, &QPushButton::clicked, this, [this] { cancelar_ = true; });
  prog->addWidget(labRegistro, 1);
  prog->addWidget(btnCancelar);
  grpProgresso->setVisible(false);
  raiz->addWidget(grpProgresso);
  raiz->addStretch(1);

  popOpcoes = new QMenu(this);
  popOpcoes->setObjectName(QStringLiteral("popOpcoes"));
  QAction* favoritos = popOpcoes->addAction(QStringLiteral("Adicionar a Favoritos"));
  favoritos->setObjectName(QStringLiteral("popAdicionaraFavoritos"));
  connect(favoritos, &QAction::triggered, this,
          [this] { ui::EnviaMensagemPrincipal(ui::MSG_ADICIONA_FAVORITOS, this); });
  mnuTirarISS = popOpcoes->addAction(QStringLiteral("&Tirar Serviços do valor contábil?"));
  mnuTirarISS->setObjectName(QStringLiteral("mnuTirarISS"));
  mnuTirarISS->setCheckable(true);
  QMenu* custo = popOpcoes->addMenu(QStringLiteral("&Custo para o Inventário"));
  custo->setObjectName(QStringLiteral("mnuCustoInventario"));
  auto* grupo = new QActionGroup(this);
  for (const char* t : {"Médio &com ICMS", "Médio &sem ICMS", "&Gerencial", "&Reposição"}) {
    QAction* a = custo->addAction(QString::fromUtf8(t));
    a->setCheckable(true);
    grupo->addAction(a);
    mnuCusto << a;
  }
  mnuCusto.first()->setChecked(true);
  popKovalt = popOpcoes->addAction(QStringLiteral("Modelo exportação KOVALT"));
  popKovalt->setObjectName(QStringLiteral("popKovalt"));
  popKovalt->setCheckable(true);
  popUsarTemp = popOpcoes->addAction(QStringLiteral("Usar arquivo Temporário..."));
  popUsarTemp->setObjectName(QStringLiteral("popUsarTemp"));
  popUsarTemp->setCheckable(true);
  // The diagnostic timing list ("tempos_" beside the file), to find slow
  // steps at a customer.
  popTempos = popOpcoes->addAction(QString::fromUtf8("Gravar tempos da geração"));
  popTempos->setObjectName(QStringLiteral("popTempos"));
  popTempos->setCheckable(true);
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pt) { popOpcoes->popup(mapToGlobal(pt)); });
  labEmpresa->installEventFilter(this);
  FormCreate();
}

TfrmEFD::~TfrmEFD() = default;

bool TfrmEFD::eventFilter(QObject* alvo, QEvent* e) {
  if (alvo == labEmpresa && e->type() == QEvent::MouseButtonDblClick) {
    labEmpresaDblClick();
    return true;
  }
  return TfTovr1::eventFilter(alvo, e);
}

void TfrmEFD::FormCreate() {
  TfTovr1::FormCreate();
  TDmTSI& dm = DmTSI();
  popKovalt->setVisible(dm.dba.Catalog().ColumnExists(QStringLiteral("TGFPRO"), QStringLiteral("AD_CODKOVALT")));
  queEmpresas->Open();
  comUF->setCurrentIndex(0);
  cboFinalidade->setCurrentIndex(0);
  cboVersao->setCurrentIndex(cboVersao->count() - 1);
  LeConfiguracoes();
}

void TfrmEFD::FormClose() { SalvaConfiguracoes(); }

void TfrmEFD::LeConfiguracoes() {
  using namespace frmEFD;
  QStringList lista;
  DmTSI().CarregarConfiguracao(0, kForm, lista);
  if (!lista.isEmpty()) {
    pesEmpresa->SetText(Valor(lista, QStringLiteral("pesEmpresa")).trimmed());
    comUF->setCurrentIndex(Indice(Valor(lista, QStringLiteral("comUF")), comUF->count()));
    ediDiretorio->setText(Valor(lista, QStringLiteral("ediDiretorio")).trimmed());
    ediArquivo->setText(Valor(lista, QStringLiteral("ediArquivo")).trimmed());
    mnuTirarISS->setChecked(Marcado(Valor(lista, QStringLiteral("mnuTirarISS"))));
    popUsarTemp->setChecked(Valor(lista, QStringLiteral("USARTEMP")) == QLatin1String("S"));
    popTempos->setChecked(Valor(lista, QStringLiteral("TEMPOS")) == QLatin1String("S"));
  }
  cboFinalidade->setCurrentIndex(Indice(Valor(lista, QStringLiteral("cboFinalidade")), cboFinalidade->count()));
  mnuCusto[Indice(Valor(lista, QStringLiteral("mnuCustoInventario")), mnuCusto.size())]->setChecked(true);
  EmpresasEscolhidas = Valor(lista, QStringLiteral("EmpresaEscolhidas"));
}

void TfrmEFD::SalvaConfiguracoes() {
  const auto sn = [](bool v) { return v ? QStringLiteral("S") : QStringLiteral("N"); };
  const QStringList lista{QStringLiteral("pesEmpresa=") + pesEmpresa->Text().trimmed(),
                          QStringLiteral("comUF=") + QString::number(comUF->currentIndex()),
                          QStringLiteral("ediDiretorio=") + ediDiretorio->text().trimmed(),
                          QStringLiteral("ediArquivo=") + ediArquivo->text().trimmed(),
                          QStringLiteral("mnuTirarISS=") + sn(mnuTirarISS->isChecked()),
                          QStringLiteral("mnuCustoInventario=") + QString::number(TipoCustoInventario()),
                          QStringLiteral("EmpresaEscolhidas=") + EmpresasEscolhidas,
                          QStringLiteral("USARTEMP=") + sn(popUsarTemp->isChecked()),
                          QStringLiteral("TEMPOS=") + sn(popTempos->isChecked()),
                          QStringLiteral("cboFinalidade=") + QString::number(cboFinalidade->currentIndex())};
  DmTSI().SalvarConfiguracao(0, frmEFD::kForm, lista);
}

int TfrmEFD::TipoCustoInventario() const {
  for (int i = 0; i < mnuCusto.size(); ++i)
    if (mnuCusto[i]->isChecked()) return i;
  return 0;
}

void TfrmEFD::labEmpresaDblClick() { ediNuNota->setVisible(true); }

void TfrmEFD::pesEmpresaExit() {
  labPerfil->setVisible(false);
  ediPerfilEFD->setVisible(false);
  const int codemp = pesEmpresa->Text().trimmed().toInt();
  if (codemp == 0) return;
  const QVariantMap l = conv::Linha(DmTSI().dba, QStringLiteral("SELECT PERFILEFD FROM TGFEMP WHERE CODEMP = :E"),
                                    {{QStringLiteral("E"), conv::Int(codemp)}});
  if (l.isEmpty()) return;
  const QString perfil = conv::Texto(l, "PERFILEFD");
  ediPerfilEFD->setText(perfil == QLatin1String("C")   ? QStringLiteral("Perfil C")
                        : perfil == QLatin1String("B") ? QStringLiteral("Perfil B")
                                                       : QStringLiteral("Perfil A"));
  labPerfil->setVisible(true);
  ediPerfilEFD->setVisible(true);
}

efd::OpcoesEFD TfrmEFD::ValidaFiltros() {
  efd::OpcoesEFD o;
  o.empresa = pesEmpresa->Text();
  o.uf = comUF->currentText();
  o.inicio = frmEFD::Dia(datIni);
  o.fim = frmEFD::Dia(datFim);
  o.inventario = frmEFD::Dia(datInventario);
  o.finalidade = cboFinalidade->currentIndex();
  o.pasta = ediDiretorio->text();
  o.arquivo = ediArquivo->text();
  efd::ValidaFiltros(o);
  comUF->setCurrentText(o.uf);
  o.usarTemporario = popUsarTemp->isChecked();
  o.tempos = popTempos->isChecked();
  o.modeloExportacao = popKovalt->isChecked();
  o.tirarISS = mnuTirarISS->isChecked();
  o.custoInventario = TipoCustoInventario();
  o.codPaisBrasil = DmTSI().ParamInteiro(QStringLiteral("CODPAISBRASIL"));
  return o;
}

bool TfrmEFD::EscolheEmpresas() {
  QDialog dialogo(this);
  dialogo.setObjectName(QStringLiteral("frmEscolheEmpresas"));
  dialogo.setWindowTitle(QStringLiteral("Escolha as Empresas"));
  dialogo.resize(600, 360);
  auto* layout = new QVBoxLayout(&dialogo);
  auto* escolha = new TOrigemDestino(&dialogo);
  escolha->setObjectName(QStringLiteral("origemDestino"));
  QStringList disponiveis, escolhidas;
  for (const QVariantMap& l :
       conv::Linhas(DmTSI().dba, QStringLiteral("SELECT G.CODEMP, E.NOMEFANTASIA FROM TGFEMP G JOIN TSIEMP E ON "
                                                "E.CODEMP = G.CODEMP WHERE G.GERARLIVROS = 'S' ORDER BY G.CODEMP")))
    disponiveis << QString::number(conv::Inteiro(l, "CODEMP")).rightJustified(5, QLatin1Char('0')) +
                       QStringLiteral(" - ") + conv::Texto(l, "NOMEFANTASIA");
  for (const QString& codigo : EmpresasEscolhidas.split(QLatin1Char('-'), Qt::SkipEmptyParts))
    for (const QString& d : disponiveis)
      if (d.left(5) == codigo && !escolhidas.contains(d)) escolhidas << d;
  for (const QString& e : escolhidas) disponiveis.removeAll(e);
  escolha->SetDisponiveis(disponiveis);
  escolha->SetEscolhidos(escolhidas);
  layout->addWidget(escolha);
  auto* caixa = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialogo);
  caixa->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Cancelar"));
  connect(caixa, &QDialogButtonBox::accepted, &dialogo, &QDialog::accept);
  connect(caixa, &QDialogButtonBox::rejected, &dialogo, &QDialog::reject);
  layout->addWidget(caixa);
  if (dialogo.exec() != QDialog::Accepted || escolha->Escolhidos().isEmpty()) return false;
  EmpresasEscolhidas.clear();
  for (const QString& e : escolha->Escolhidos()) EmpresasEscolhidas += e.left(5) + QLatin1Char('-');
  return true;
}

void TfrmEFD::MostraRegistro(const QString& reg, const QString& identificador) {
  labRegistro->setText(identificador.isEmpty() ? reg : reg + QStringLiteral(" / ") + identificador);
  labRegistro->repaint();
  QApplication::processEvents();
  if (cancelar_) throw Exception(frmEFD::kCancelado);
}

bool TfrmEFD::Gerar(int codemp, const efd::OpcoesEFD& opcoes) {
  grpProgresso->setVisible(true);
  struct Fim {
    QGroupBox* g;
    ~Fim() { g->setVisible(false); }
  } fim{grpProgresso};
  efd::PedidoEFD pedido;
  pedido.codemp = codemp;
  pedido.opcoes = opcoes;
  pedido.progresso = [this](const QString& reg, const QString& id) { MostraRegistro(reg, id); };
  pedido.apuracao = dmLIV;
  const efd::ResultadoEFD r = efd::ExecutaEFD(DmTSI(), pedido);
  if (!r.mensagem.isEmpty()) ui::ShowMessage(r.mensagem);
  if (r.temErros) {
    ListagensComErros << r.arquivo + QStringLiteral(".erro");
    ui::Ui().OpenDocument(r.arquivo + QStringLiteral(".erro"));
  }
  return !r.arquivo.isEmpty();
}

void TfrmEFD::btnOKClick() {
  // Everything but the progress panel (with its Cancelar) is disabled
  // until the click is over, whatever happens.
  QList<QWidget*> desligados;
  for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (w != grpProgresso && w->isEnabled()) {
      w->setEnabled(false);
      desligados << w;
    }
  cancelar_ = false;
  struct Reabre {
    TfrmEFD* j;
    QList<QWidget*> desligados;
    ~Reabre() {
      for (QWidget* w : desligados) w->setEnabled(true);
      j->MultiEmpresa = false;
    }
  } reabre{this, desligados};
  efd::OpcoesEFD o = ValidaFiltros();
  cboVersao->setCurrentIndex(efd::IndiceVersao(o.inicio));
  QElapsedTimer relogio;
  if (o.empresa.trimmed() == QLatin1String("0")) {
    MultiEmpresa = true;
    o.multiEmpresa = true;
    const bool escolheu = EscolheEmpresas();
    pesEmpresa->SetText(QStringLiteral("0"));
    if (!escolheu) {
      ui::ShowMessage(frmEFD::kCancelado);
      return;
    }
    relogio.start();
    ListagensComErros.clear();
    for (const QString& codigo : EmpresasEscolhidas.split(QLatin1Char('-'), Qt::SkipEmptyParts)) {
      pesEmpresa->SetText(QString::number(codigo.toInt()));
      try {
        Gerar(codigo.toInt(), o);
      } catch (...) {
        pesEmpresa->SetText(QStringLiteral("0"));
        throw;
      }
    }
    pesEmpresa->SetText(QStringLiteral("0"));
    ui::ShowMessage(frmEFD::MensagemFinal(relogio.elapsed(), ListagensComErros));
    return;
  }
  relogio.start();
  ListagensComErros.clear();
  if (Gerar(o.empresa.trimmed().toInt(), o) && !Silencioso)
    ui::ShowMessage(frmEFD::MensagemFinal(relogio.elapsed(), ListagensComErros));
}

namespace fiscal {
void RegistraTelaEFD(TModeloMenu& modelo) {
  modelo.RegistraTela(18, 18103, {QStringLiteral("Fiscal"), QStringLiteral("SPED Fiscal (EFD)...")},
                      QStringLiteral("TfrmEFD"));
  ui::RegistraClasse(QStringLiteral("TfrmEFD"), [](QWidget* p) -> QWidget* { return new TfrmEFD(p); });
  RegistraTelaAjustesApuracao(modelo);
}
}  // namespace fiscal
