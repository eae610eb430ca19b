#include "fiscal/forms/frmSintegra.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/TovOkCan.h"
#include "base/componentes/CalendarioEdit.h"
#include "base/componentes/PesqEdit.h"
#include "base/conversoes.h"
#include "base/forms/dualList.h"
#include "base/security/modeloMenu.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "platform/ui/Ampulheta.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Mensagens.h"

namespace {
namespace frmSintegra {

const QString kForm = QStringLiteral("LIVUSINT");
const char* const kUFs[] = {"AC", "AL", "AM", "AP", "BA", "CE", "DF", "ES", "GO", "MA", "MG", "MS", "MT", "PA",
                            "PB", "PE", "PI", "PR", "RJ", "RN", "RO", "RR", "RS", "SC", "SE", "SP", "TO"};
const QString kSemEscritor = QStringLiteral("Este registro ainda não é gerado por esta versão.");

QString Valor(const QStringList& lista, const QString& chave, bool* existe = nullptr) {
  for (const QString& l : lista)
    if (l.section(QLatin1Char('='), 0, 0) == chave) {
      if (existe) *existe = true;
      return l.section(QLatin1Char('='), 1);
    }
  if (existe) *existe = false;
  return QString();
}

bool Marcado(const QString& v) {
  return v.startsWith(QLatin1Char('1')) || v.startsWith(QLatin1Char('S')) || v.startsWith(QLatin1Char('T')) ||
         v.startsWith(QLatin1Char('V'));
}

QString SN(bool v) { return v ? QStringLiteral("S") : QStringLiteral("N"); }

// The optional boxes: object name, caption, settings key (empty: not kept),
// whether this version writes the register.
struct TOpcional {
  const char *nome, *texto, *chave;
  bool gerado;
};
const TOpcional kOpcionais[] = {
    {"chkReg51", "51 - IPI Indústria", "chkReg51", true},
    {"chkReg55", "55 - GNRE", "chkReg55", true},
    {"chkReg60D", "60 - Diário", "chkReg60D", true},
    {"chkReg60I", "60 - Item", "chkReg60I", true},
    {"chkReg60R", "60 - Resumo Mensal", "chkReg60R", true},
    {"chk61R", "61 - Resumo Mensal ", "61R", true},
    {"chkReg71", "71 - Carga Transportada", "chkReg71", true},
    {"chkReg74", "74 - Inventário", "chkReg74", true},
    {"chk74Zero", "Gerar p/estoque zero", "chk74zero", true},
    {"chkReg85", "85 - Exportação", "", true},
    {"chkReg86", "86 - Exportação", "", true},
    {"chk88stes", "88 - ST ES", "chk88STES", true},
    {"chk88STITNF", "88 - ST IT NF", "chk88STITNF", true},
    {"chk88SME", "88 - SME - Sem Entradas", "chk88SME", true},
    {"chk88SMS", "88 - SMS - Sem Saídas", "chk88SMS", true},
    {"chk88sp2", "88 - SP2", "chk88SP2", true},
    {"chk88sp3", "88 - SP3", "chk88SP3", true},
    {"chk88SP4", "88 - SP4", "chk88SP4", true},
    {"chk88SP5", "88 - SP5", "chk88SP5", true},
    {"chk88RestituicaoIcmsSt", "88 - Restituição do ICMS/ST do Período", "", true},
    {"chk88Contador", "88 - EC (Contador)", "", true},
    {"chk88Software", "88 - SF (Software)", "", true},
    {"chk88Pe", "88 Pernambuco", "", true},
    {"chk88PB", "88 Paraíba", "", true},
};

// The pop-up toggles kept in the settings: object name, caption, key.
struct TAlternancia {
  const char *nome, *texto, *chave;
};
const TAlternancia kAlternancias[] = {
    {"popGerarReg60MADIHierarquia", "Gerar registros 60M, 60A, 60D e 60I com Hierarquia", "Reg60MADIHierarquia"},
    {"popGerarReg60Hierarquia", "Gerar registros 60M e 60A com Hierarquia", "Reg60Hierarquia"},
    {"popRegistro54CodTribAliqICMS", "Gerar Registro 54 Baseado no Cód.Trib. e na Alíq.ICMS?",
     "Registro54CodTribAliqICMS"},
    {"popCodigoProdutoComZerosEsquerda", "Gerar Código do Produto com Zeros à Esquerda",
     "CodigoProdutoComZerosEsquerda"},
    {"popColocarNo88STITNF", "Colocar no 88STITNF somente produto que está no Inventário", ""},
    {"popUsarInscEstDoEstadoDest",
     "Usar Inscricao Estadual de contribuinte substituto tributario no Estado Destinatario", ""},
    {"popCodTrib60", "Entradas com CST 60, considerar Outras ICMS para calcular o Valor da Operação", "CodTrib60"},
};

}  // namespace frmSintegra
}  // namespace

TfrmSintegra::TfrmSintegra(QWidget* parent) : TfTovr1(parent) {
  using namespace frmSintegra;
  setObjectName(QStringLiteral("frmSintegra"));
  setWindowTitle(QStringLiteral("Sintegra"));
  TDmTSI& dm = DmTSI();
  queEmpresas = new db::Query(this, &dm.dba);
  queEmpresas->setObjectName(QStringLiteral("queEmpresas"));
  queEmpresas->SQL = {QStringLiteral("SELECT EMP.CODEMP, EMP.NOMEFANTASIA AS LOONOME FROM TSIEMP EMP ORDER BY "
                                     "EMP.CODEMP")};

  auto* raiz = new QVBoxLayout(this);
  auto* grade = new QGridLayout;
  pesEmpresa = new TPesqDuplo(this);
  pesEmpresa->setObjectName(QStringLiteral("pesEmpresa"));
  pesEmpresa->SetLookupField(QStringLiteral("CODEMP"));
  pesEmpresa->SetLookupDisplay(QStringLiteral("LOONOME"));
  pesEmpresa->SetLookUpSource(queEmpresas);
  pesEmpresa->SetListTableDLG(queEmpresas);
  pesEmpresa->SetWidthChave(70);
  pesEmpresa->setMinimumWidth(420);
  pesEmpresa->setToolTip(QStringLiteral("0: escolher várias empresas (um arquivo para cada)"));
  comUF = new QComboBox(this);
  comUF->setObjectName(QStringLiteral("comUF"));
  comUF->addItem(sintegra::kTodasUF);
  for (const char* uf : kUFs) comUF->addItem(QLatin1String(uf));
  comUF->setCurrentIndex(0);
  grade->addWidget(new QLabel(QStringLiteral("Empresa:"), this), 0, 0);
  grade->addWidget(pesEmpresa, 0, 1);
  grade->addWidget(new QLabel(QStringLiteral("UF:"), this), 0, 2);
  grade->addWidget(comUF, 0, 3);
  grade->setColumnStretch(1, 1);
  raiz->addLayout(grade);

  auto* linha = new QHBoxLayout;
  auto* filtros = new QGroupBox(QStringLiteral(" Filtros para notas (*): "), this);
  filtros->setObjectName(QStringLiteral("grpFiltros"));
  auto* lf = new QVBoxLayout(filtros);
  auto caixa = [](QWidget* pai, const char* nome, const QString& texto) {
    auto* c = new QCheckBox(texto, pai);
    c->setObjectName(QLatin1String(nome));
    return c;
  };
  chkEntrada = caixa(filtros, "chkEntrada", QStringLiteral("Gerar Entradas"));
  chkSaida = caixa(filtros, "chkSaida", QStringLiteral("Gerar Saídas"));
  chkSubsTrib = caixa(filtros, "chkSubsTrib", QStringLiteral("Gerar Substit. Tributária"));
  chkImpFiscal = caixa(filtros, "chkImpFiscal", QStringLiteral("Gerar Cupom Fiscal"));
  chkEntrada->setChecked(true);
  chkSaida->setChecked(true);
  for (QCheckBox* c : {chkEntrada, chkSaida, chkSubsTrib, chkImpFiscal}) lf->addWidget(c);
  connect(chkImpFiscal, &QCheckBox::toggled, this, [this] { chkImpFiscalClick(); });
  linha->addWidget(filtros);

  auto* periodo = new QGroupBox(QStringLiteral(" Período (*): "), this);
  periodo->setObjectName(QStringLiteral("grpPeriodo"));
  auto* lp = new QHBoxLayout(periodo);
  datIni = new TCalendarioEdit(periodo);
  datIni->setObjectName(QStringLiteral("datIni"));
  datFim = new TCalendarioEdit(periodo);
  datFim->setObjectName(QStringLiteral("datFim"));
  lp->addWidget(datIni);
  lp->addWidget(new QLabel(QStringLiteral("à"), periodo));
  lp->addWidget(datFim);
  linha->addWidget(periodo, 1);

  auto radios = [this](const char* nome, const QString& titulo, const QStringList& itens, int colunas, int indice,
                       QButtonGroup*& grupo) {
    auto* g = new QGroupBox(titulo, this);
    g->setObjectName(QLatin1String(nome));
    auto* l = new QGridLayout(g);
    grupo = new QButtonGroup(g);
    for (int i = 0; i < itens.size(); ++i) {
      auto* r = new QRadioButton(itens[i], g);
      grupo->addButton(r, i);
      l->addWidget(r, i / colunas, i % colunas);
    }
    grupo->button(indice)->setChecked(true);
    return g;
  };
  radFinalidade = radios("radFinalidade", QStringLiteral(" Finalidade: "),
                         {QStringLiteral("Normal"), QStringLiteral("Retificação total de arquivo"),
                          QStringLiteral("Retificação aditiva de arquivo"), QStringLiteral("Desfazimento")},
                         2, 0, grpFinalidade);
  radIdentNatureza =
      radios("radIdentNatureza", QStringLiteral(" Natureza das operações: "),
             {QStringLiteral("Interestaduais somente operações sujeitas ao regime de Substituição Tributária"),
              QStringLiteral("Interestaduais – operações com ou sem Substituição Tributária"),
              QStringLiteral("Totalidade das operações do informante")},
             1, 2, grpNatureza);
  linha->addWidget(radFinalidade, 1);
  raiz->addLayout(linha);
  raiz->addWidget(radIdentNatureza);

  auto* arquivo = new QGridLayout;
  ediResponsavel = new QLineEdit(this);
  ediResponsavel->setObjectName(QStringLiteral("ediResponsavel"));
  ediResponsavel->setMaxLength(28);
  dirEntrada = new QLineEdit(this);
  dirEntrada->setObjectName(QStringLiteral("dirEntrada"));
  btnPasta = new QPushButton(QStringLiteral("..."), this);
  btnPasta->setObjectName(QStringLiteral("btnPasta"));
  connect(btnPasta, &QPushButton::clicked, this, [this] {
    const QString p = QFileDialog::getExistingDirectory(this, QStringLiteral("Pasta do arquivo"), dirEntrada->text());
    if (!p.isEmpty()) dirEntrada->setText(QDir::toNativeSeparators(p));
  });
  ediArqEntrada = new QLineEdit(this);
  ediArqEntrada->setObjectName(QStringLiteral("ediArqEntrada"));
  arquivo->addWidget(new QLabel(QStringLiteral("Responsável:"), this), 0, 0);
  arquivo->addWidget(ediResponsavel, 0, 1, 1, 2);
  arquivo->addWidget(new QLabel(QStringLiteral("Pasta:"), this), 1, 0);
  arquivo->addWidget(dirEntrada, 1, 1);
  arquivo->addWidget(btnPasta, 1, 2);
  auto* labArqEntrada = new QLabel(QStringLiteral("Arquivo:"), this);
  labArqEntrada->setObjectName(QStringLiteral("labArqEntrada"));
  arquivo->addWidget(labArqEntrada, 2, 0);
  arquivo->addWidget(ediArqEntrada, 2, 1, 1, 2);
  raiz->addLayout(arquivo);

  grpOpcionais = new QGroupBox(QStringLiteral(" Registros opcionais: "), this);
  grpOpcionais->setObjectName(QStringLiteral("grpOpcionais"));
  auto* lo = new QGridLayout(grpOpcionais);
  int n = 0;
  for (const TOpcional& o : kOpcionais) {
    QCheckBox* c = caixa(grpOpcionais, o.nome, QString::fromUtf8(o.texto));
    c->setProperty("chave", QLatin1String(o.chave));
    if (!o.gerado) {
      c->setEnabled(false);
      c->setToolTip(kSemEscritor);
    }
    Opcionais.append(c);
    lo->addWidget(c, n / 5, n % 5);
    ++n;
  }
  chkReg51 = Opcionais[0];
  chkReg55 = Opcionais[1];
  findChild<QCheckBox*>(QStringLiteral("chkReg71"))->setChecked(true);
  // The counting date of the inventory, asked with register 74.
  chkReg74 = findChild<QCheckBox*>(QStringLiteral("chkReg74"));
  datInventario = new TCalendarioEdit(grpOpcionais);
  datInventario->setObjectName(QStringLiteral("datInventario"));
  datInventario->setEnabled(false);
  auto* linhaData = new QHBoxLayout;
  linhaData->addWidget(new QLabel(QStringLiteral("Data:"), grpOpcionais));
  linhaData->addWidget(datInventario);
  linhaData->addStretch(1);
  lo->addLayout(linhaData, n / 5 + 1, 0, 1, 2);
  // The ICMS groups of the 88 SP3 benefit, live with its box.
  fil88sp3 = new QLineEdit(grpOpcionais);
  fil88sp3->setObjectName(QStringLiteral("fil88sp3"));
  fil88sp3->setToolTip(QStringLiteral("Grupos de ICMS separados por vírgula (ex.: 1,5,12)"));
  fil88sp3->setEnabled(false);
  auto* linhaSP = new QHBoxLayout;
  linhaSP->addWidget(new QLabel(QStringLiteral("Grupos de ICMS p/Benefício:"), grpOpcionais));
  linhaSP->addWidget(fil88sp3);
  lo->addLayout(linhaSP, n / 5 + 1, 2, 1, 3);
  // The situation and visa date of 88 SP5: none chosen until the clerk
  // chooses them.
  grpSP5 = new QWidget(grpOpcionais);
  grpSP5->setObjectName(QStringLiteral("grpSP5"));
  grpSP5->setEnabled(false);
  rgpSituacaoSP5 = new QComboBox(grpSP5);
  rgpSituacaoSP5->setObjectName(QStringLiteral("rgpSituacaoSP5"));
  rgpSituacaoSP5->addItems({QStringLiteral("0 - Indústrias"), QStringLiteral("1 - Comércio")});
  rgpSituacaoSP5->setPlaceholderText(QStringLiteral(" "));
  rgpSituacaoSP5->setCurrentIndex(-1);
  dtVisto = new TCalendarioEdit(grpSP5);
  dtVisto->setObjectName(QStringLiteral("dtVisto"));
  auto* linhaSP5 = new QHBoxLayout(grpSP5);
  linhaSP5->setContentsMargins(0, 0, 0, 0);
  linhaSP5->addWidget(new QLabel(QStringLiteral("Cód.Situação:"), grpSP5));
  linhaSP5->addWidget(rgpSituacaoSP5);
  linhaSP5->addWidget(new QLabel(QStringLiteral("Visto p/ Ressarcimento:"), grpSP5));
  linhaSP5->addWidget(dtVisto);
  linhaSP5->addStretch(1);
  lo->addWidget(grpSP5, n / 5 + 2, 3, 1, 2);
  // 88 SP5 goes with 88 SP3: offered while SP3 is ticked, unticked with it.
  auto* sp3 = findChild<QCheckBox*>(QStringLiteral("chk88sp3"));
  auto* sp5 = findChild<QCheckBox*>(QStringLiteral("chk88SP5"));
  sp5->setEnabled(false);
  connect(sp3, &QCheckBox::toggled, this, [this, sp5](bool marcado) {
    fil88sp3->setEnabled(marcado);
    sp5->setEnabled(marcado);
    if (!marcado) sp5->setChecked(false);
  });
  connect(sp5, &QCheckBox::toggled, grpSP5, &QWidget::setEnabled);
  // The restitution file holds the ST records alone; in the normal file
  // ST ES and ST IT NF go together.
  auto* restituicao = findChild<QCheckBox*>(QStringLiteral("chk88RestituicaoIcmsSt"));
  auto* stes = findChild<QCheckBox*>(QStringLiteral("chk88stes"));
  auto* stitnf = findChild<QCheckBox*>(QStringLiteral("chk88STITNF"));
  connect(restituicao, &QCheckBox::toggled, this, [stes, stitnf](bool marcado) {
    if (!marcado) return;
    stes->setChecked(false);
    stitnf->setChecked(false);
  });
  for (auto [caixa, par] : {std::pair{stes, stitnf}, std::pair{stitnf, stes}})
    connect(caixa, &QCheckBox::toggled, this, [restituicao, outra = par](bool marcado) {
      if (!marcado) return;
      restituicao->setChecked(false);
      outra->setChecked(true);
    });
  // The operation type of the ST collection notes (88 ST ES / ST IT NF).
  queTOPs = new db::Query(this, &DmTSI().dba);
  queTOPs->setObjectName(QStringLiteral("queTOPs"));
  queTOPs->SQL = {QStringLiteral("SELECT TPO.CODTIPOPER, TPO.DESCROPER AS LOONOME FROM TGFTOP TPO WHERE TPO.DHALTER = "
                                 "(SELECT MAX(T2.DHALTER) FROM TGFTOP T2 WHERE T2.CODTIPOPER = TPO.CODTIPOPER) "
                                 "ORDER BY TPO.CODTIPOPER")};
  pesTOP = new TPesqDuplo(grpOpcionais);
  pesTOP->setObjectName(QStringLiteral("pesTOP"));
  pesTOP->SetLookupField(QStringLiteral("CODTIPOPER"));
  pesTOP->SetLookupDisplay(QStringLiteral("LOONOME"));
  pesTOP->SetLookUpSource(queTOPs);
  pesTOP->SetListTableDLG(queTOPs);
  pesTOP->SetWidthChave(70);
  pesTOP->setMinimumWidth(360);
  auto* linhaTOP = new QHBoxLayout;
  linhaTOP->addWidget(new QLabel(QStringLiteral("TOP das Notas de Recolhimento de ST:"), grpOpcionais));
  linhaTOP->addWidget(pesTOP, 1);
  lo->addLayout(linhaTOP, n / 5 + 2, 0, 1, 3);
  connect(chkReg74, &QCheckBox::toggled, this, [this] { chkReg74Click(); });
  for (const char* nome : {"chk88RestituicaoIcmsSt", "chk88sp2"})
    connect(findChild<QCheckBox*>(QLatin1String(nome)), &QCheckBox::toggled, this, [this] { chkReg74Click(); });
  // The software house's record waits for its identification in the settings.
  if (!sintegra::SoftwareHouse88Definida(DmTSI())) {
    auto* sf = findChild<QCheckBox*>(QStringLiteral("chk88Software"));
    sf->setEnabled(false);
    sf->setToolTip(QStringLiteral("Informe a identificação da software house nos parâmetros DV_SINT88SFNOM, "
                                  "DV_SINT88SFCGC, DV_SINT88SFCON e DV_SINT88SFTEL."));
  }
  // The state records follow the company's state.
  chk88Pe = findChild<QCheckBox*>(QStringLiteral("chk88Pe"));
  chk88PB = findChild<QCheckBox*>(QStringLiteral("chk88PB"));
  chk88Pe->setToolTip(QStringLiteral("8810 (00, 10, 20, 30 e 40) 8880 (00,01,02)"));
  chk88PB->setToolTip(QStringLiteral("8880 (01,02, 04, 05, 14, 15, 16)"));
  findChild<QCheckBox*>(QStringLiteral("chk88STITNF"))->setToolTip(QStringLiteral("p/Modelos 2, 13, 14, 15, 16"));
  connect(pesEmpresa->EditChave(), &QLineEdit::textChanged, this, [this] { pesEmpresaExit(); });
  pesEmpresaExit();
  chkReg85 = findChild<QCheckBox*>(QStringLiteral("chkReg85"));
  chkReg86 = findChild<QCheckBox*>(QStringLiteral("chkReg86"));
  raiz->addWidget(grpOpcionais);

  grpProgresso = new QGroupBox(QStringLiteral(" Progresso: "), this);
  grpProgresso->setObjectName(QStringLiteral("grpProgresso"));
  auto* lg = new QHBoxLayout(grpProgresso);
  labRegistro = new QLabel(QStringLiteral("Registro:"), grpProgresso);
  labRegistro->setObjectName(QStringLiteral("labRegistro"));
  labID = new QLabel(grpProgresso);
  labID->setObjectName(QStringLiteral("labID"));
  btnCancelar = new QPushButton(QStringLiteral("Cancelar"), grpProgresso);
  btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
  connect(btnCancelar, &QPushButton::clicked, this, [this] { cancelar_ = true; });
  lg->addWidget(labRegistro);
  lg->addWidget(labID, 1);
  lg->addWidget(btnCancelar);
  grpProgresso->setVisible(false);
  raiz->addWidget(grpProgresso);

  btnOK = new QPushButton(QStringLiteral("&Gerar Arquivo"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setDefault(true);
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  auto* botoes = new QHBoxLayout;
  botoes->addStretch(1);
  botoes->addWidget(btnOK);
  raiz->addLayout(botoes);
  raiz->addStretch(1);

  popOpcoes = new QMenu(this);
  popOpcoes->setObjectName(QStringLiteral("popOpcoes"));
  QAction* favoritos = popOpcoes->addAction(QStringLiteral("Adicionar a Favoritos"));
  connect(favoritos, &QAction::triggered, this,
          [this] { ui::EnviaMensagemPrincipal(ui::MSG_ADICIONA_FAVORITOS, this); });
  mnuTirarISS = popOpcoes->addAction(QStringLiteral("&Tirar Serviços do valor contábil?"));
  mnuTirarISS->setObjectName(QStringLiteral("mnuTirarISS"));
  mnuTirarISS->setCheckable(true);
  QMenu* custo = popOpcoes->addMenu(QStringLiteral("&Custo para o Inventário"));
  custo->setObjectName(QStringLiteral("mnuCustoInventario"));
  auto* custos = new QActionGroup(custo);
  for (const char* t : {"Médio &com ICMS", "Médio &sem ICMS", "&Gerencial Atual", "&Reposição Atual",
                        "Gerencial Histórico", "Reposição Histórico"}) {
    QAction* a = custo->addAction(QString::fromUtf8(t));
    a->setCheckable(true);
    custos->addAction(a);
  }
  custo->actions().first()->setChecked(true);
  mnuCustoInventario = custo;
  custo->menuAction()->setVisible(false);
  for (const TAlternancia& t : kAlternancias) {
    QAction* a = popOpcoes->addAction(QString::fromUtf8(t.texto));
    a->setObjectName(QLatin1String(t.nome));
    a->setCheckable(true);
    a->setProperty("chave", QLatin1String(t.chave));
    Alternancias.append(a);
  }
  popUsarInscEstDoEstadoDest = findChild<QAction*>(QStringLiteral("popUsarInscEstDoEstadoDest"));
  // Checking one of the two hierarchy toggles unchecks the other.
  QAction* madi = Alternancias[0];
  QAction* ma = Alternancias[1];
  connect(madi, &QAction::toggled, this, [ma](bool v) {
    if (v) ma->setChecked(false);
  });
  connect(ma, &QAction::toggled, this, [madi](bool v) {
    if (v) madi->setChecked(false);
  });
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { popOpcoes->popup(mapToGlobal(p)); });
  FormCreate();
}

TfrmSintegra::~TfrmSintegra() = default;

void TfrmSintegra::FormCreate() {
  TfTovr1::FormCreate();
  TDmTSI& dm = DmTSI();
  const TDateTime hoje = dm.DataServidor();
  const QDate d = os::ToQDate(hoje).addMonths(-1);
  datIni->SetValue(os::EncodeDate(d.year(), d.month(), 1));
  datFim->SetValue(os::EncodeDate(d.year(), d.month(), d.daysInMonth()));
  queEmpresas->Open();
  queTOPs->Open();
  // Registers 85 and 86 for users holding the permission.
  const bool exportacao =
      dm.CodUsuLogado == 0 ||
      dm.dba
              .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TSIPER WHERE PERMISSAO = '466181' AND TIPOACESSO > 0 "
                                          "AND ((CODUSU = :U) OR (CODUSU = 0 AND CODGRUPO = :G))"),
                           {{QStringLiteral("U"), conv::Int(dm.CodUsuLogado)},
                            {QStringLiteral("G"), conv::Int(dm.CodGrupoUsu)}})
              .toInt() > 0;
  chkReg85->setVisible(exportacao);
  chkReg86->setVisible(exportacao);
  chkImpFiscalClick();
  CarregaConfiguracao();
}

bool TfrmSintegra::FormCloseQuery() { return !executando_; }

void TfrmSintegra::FormClose() { SalvaConfiguracao(); }

void TfrmSintegra::pesEmpresaExit() {
  const int empresa = Empresa();
  const QString uf =
      empresa <= 0 ? QString()
                   : DmTSI()
                         .dba
                         .SelectValue(QStringLiteral("SELECT UFS.UF FROM TSIEMP EMP JOIN TSICID CID ON CID.CODCID = "
                                                    "EMP.CODCID JOIN TSIUFS UFS ON UFS.CODUF = CID.UF WHERE "
                                                    "EMP.CODEMP = :CODEMP"),
                                      {{QStringLiteral("CODEMP"), conv::Int(empresa)}})
                         .toString()
                         .trimmed();
  for (auto [caixa, estado] : {std::pair{chk88Pe, "PE"}, std::pair{chk88PB, "PB"}}) {
    const bool daUF = uf == QLatin1String(estado);
    caixa->setEnabled(daUF);
    if (!daUF) caixa->setChecked(false);
  }
}

void TfrmSintegra::chkImpFiscalClick() {
  // The coupon registers go with the fiscal printer's.
  const bool cupom = chkImpFiscal->isChecked();
  for (const char* nome : {"chkReg60D", "chkReg60I", "chkReg60R"}) {
    QCheckBox* c = findChild<QCheckBox*>(QLatin1String(nome));
    c->setEnabled(cupom);
    if (!cupom) c->setChecked(false);
  }
}

int TfrmSintegra::IndiceCustoInventario() const {
  const QList<QAction*> custos = mnuCustoInventario->actions();
  for (int i = 0; i < custos.size(); ++i)
    if (custos[i]->isChecked()) return i;
  return 0;
}

void TfrmSintegra::chkReg74Click() {
  const bool inventario = chkReg74->isChecked();
  mnuCustoInventario->menuAction()->setVisible(inventario);
  // The restitution of ICMS-ST traces the stock of the same counting date.
  const bool data = inventario ||
                    findChild<QCheckBox*>(QStringLiteral("chk88RestituicaoIcmsSt"))->isChecked() ||
                    findChild<QCheckBox*>(QStringLiteral("chk88sp2"))->isChecked();
  datInventario->setEnabled(data);
  if (!data) datInventario->SetValue(0);
}

void TfrmSintegra::CarregaConfiguracao() {
  using namespace frmSintegra;
  TDmTSI& dm = DmTSI();
  QStringList lista;
  dm.CarregarConfiguracao(dm.CodUsuLogado, kForm, lista);
  // Services out of the accounting value: the setting of the books window.
  QStringList livros;
  dm.CarregarConfiguracao(dm.CodUsuLogado, QStringLiteral("LIVUGER"), livros);
  mnuTirarISS->setChecked(Marcado(Valor(livros, QStringLiteral("mnuTirarISS"))));
  if (lista.isEmpty()) return;
  bool existe = false;
  for (auto [chave, caixa] : {std::pair{"chkEntrada", chkEntrada}, std::pair{"chkSaida", chkSaida},
                              std::pair{"chkSubsTrib", chkSubsTrib}, std::pair{"chkImpFiscal", chkImpFiscal}}) {
    const QString v = Valor(lista, QLatin1String(chave), &existe);
    if (existe) caixa->setChecked(Marcado(v));
  }
  pesEmpresa->SetText(Valor(lista, QStringLiteral("pesEmpresa")).trimmed());
  bool ok = false;
  const int uf = Valor(lista, QStringLiteral("comUF")).toInt(&ok);
  comUF->setCurrentIndex(ok && uf >= 0 && uf < comUF->count() ? uf : 0);
  ediResponsavel->setText(Valor(lista, QStringLiteral("ediResponsavel")));
  dirEntrada->setText(Valor(lista, QStringLiteral("dirEntrada")));
  for (QCheckBox* c : Opcionais) {
    const QString chave = c->property("chave").toString();
    if (chave.isEmpty() || !c->isEnabled()) continue;
    const QString v = Valor(lista, chave, &existe);
    if (existe) c->setChecked(Marcado(v));
  }
  fil88sp3->setText(Valor(lista, QStringLiteral("fil88sp3")));
  const int custo = Valor(lista, QStringLiteral("mnuCustoInventario")).toInt(&ok);
  const QList<QAction*> custos = findChild<QMenu*>(QStringLiteral("mnuCustoInventario"))->actions();
  custos.value(ok && custo >= 0 && custo < custos.size() ? custo : 0)->setChecked(true);
  for (QAction* a : Alternancias) {
    const QString chave = a->property("chave").toString();
    if (chave.isEmpty()) continue;
    const QString v = Valor(lista, chave);
    a->setChecked(chave == QLatin1String("CodTrib60") ? v == QLatin1String("S") : Marcado(v));
  }
}

void TfrmSintegra::SalvaConfiguracao() {
  using namespace frmSintegra;
  TDmTSI& dm = DmTSI();
  QStringList lista;
  dm.CarregarConfiguracao(dm.CodUsuLogado, kForm, lista);
  auto poe = [&](const QString& chave, const QString& valor) {
    for (QString& l : lista)
      if (l.section(QLatin1Char('='), 0, 0) == chave) {
        l = chave + QLatin1Char('=') + valor;
        return;
      }
    lista << chave + QLatin1Char('=') + valor;
  };
  poe(QStringLiteral("chkEntrada"), SN(chkEntrada->isChecked()));
  poe(QStringLiteral("chkSaida"), SN(chkSaida->isChecked()));
  poe(QStringLiteral("chkSubsTrib"), SN(chkSubsTrib->isChecked()));
  poe(QStringLiteral("chkImpFiscal"), SN(chkImpFiscal->isChecked()));
  poe(QStringLiteral("pesEmpresa"), pesEmpresa->Text().trimmed());
  poe(QStringLiteral("comUF"), QString::number(comUF->currentIndex()));
  poe(QStringLiteral("ediResponsavel"), ediResponsavel->text());
  QString pasta = dirEntrada->text();
  while (pasta.endsWith(QLatin1Char('\\')) || (pasta.size() > 1 && pasta.endsWith(QLatin1Char('/')))) pasta.chop(1);
  poe(QStringLiteral("dirEntrada"), pasta);
  for (QCheckBox* c : Opcionais) {
    const QString chave = c->property("chave").toString();
    if (!chave.isEmpty()) poe(chave, SN(c->isChecked()));
  }
  poe(QStringLiteral("fil88sp3"), fil88sp3->text());
  const QList<QAction*> custos = findChild<QMenu*>(QStringLiteral("mnuCustoInventario"))->actions();
  for (int i = 0; i < custos.size(); ++i)
    if (custos[i]->isChecked()) poe(QStringLiteral("mnuCustoInventario"), QString::number(i));
  for (QAction* a : Alternancias) {
    const QString chave = a->property("chave").toString();
    if (!chave.isEmpty()) poe(chave, SN(a->isChecked()));
  }
  dm.SalvarConfiguracao(dm.CodUsuLogado, kForm, lista);
}

int TfrmSintegra::Empresa() const {
  bool ok = false;
  const int v = pesEmpresa->Text().trimmed().toInt(&ok);
  return ok ? v : -1;
}

sintegra::TOpcoesSintegra TfrmSintegra::PreparaConsultas() {
  sintegra::TOpcoesSintegra o;
  o.Empresa = pesEmpresa->Text().trimmed().isEmpty() ? -1 : Empresa();
  o.UF = comUF->currentText();
  o.Entradas = chkEntrada->isChecked();
  o.Saidas = chkSaida->isChecked();
  o.SubsTrib = chkSubsTrib->isChecked();
  o.ImpFiscal = chkImpFiscal->isChecked();
  o.Inicio = datIni->Value();
  o.Fim = datFim->Value();
  o.Finalidade = grpFinalidade->checkedId();
  o.IdentNatureza = grpNatureza->checkedId();
  o.Responsavel = ediResponsavel->text();
  o.Pasta = QDir::fromNativeSeparators(dirEntrada->text().trimmed());
  o.Arquivo = ediArqEntrada->text().trimmed();
  o.Reg51 = chkReg51->isChecked();
  o.Reg55 = chkReg55->isChecked();
  const auto marcada = [this](const char* nome) { return findChild<QCheckBox*>(QLatin1String(nome))->isChecked(); };
  o.Reg60D = marcada("chkReg60D");
  o.Reg60I = marcada("chkReg60I");
  o.Reg60R = marcada("chkReg60R");
  o.Reg61R = marcada("chk61R");
  o.Reg71 = marcada("chkReg71");
  o.Reg74 = chkReg74->isChecked();
  o.Reg74Zero = marcada("chk74Zero");
  o.Reg88STES = marcada("chk88stes");
  o.Reg88STITNF = marcada("chk88STITNF");
  o.Restituicao88 = marcada("chk88RestituicaoIcmsSt");
  o.Reg88EC = marcada("chk88Contador");
  o.Reg88SF = marcada("chk88Software");
  o.Reg88SME = marcada("chk88SME");
  o.Reg88SMS = marcada("chk88SMS");
  o.Reg88SP2 = marcada("chk88sp2");
  o.Reg88SP3 = marcada("chk88sp3");
  o.Reg88SP4 = marcada("chk88SP4");
  o.Reg88SP5 = marcada("chk88SP5");
  o.Pernambuco88 = chk88Pe->isEnabled() && chk88Pe->isChecked();
  o.Paraiba88 = chk88PB->isEnabled() && chk88PB->isChecked();
  // The collection notes' operation type serves the ST records only.
  if (!o.Reg88STES && !o.Reg88STITNF && !o.Restituicao88) pesTOP->SetText(QString());
  if (const QString top = pesTOP->Text().trimmed(); !top.isEmpty()) {
    bool ok = false;
    o.TopNotasST = top.toInt(&ok);
    if (!ok || o.TopNotasST < 0) throw Exception(QStringLiteral("TOP das Notas de Recolhimento de ST inválida."));
  }
  o.SituacaoSP5 = rgpSituacaoSP5->currentIndex();
  o.VistoSP5 = o.Reg88SP5 ? dtVisto->Value() : 0;
  // Only whole numbers separated by commas; anything else is refused.
  o.GruposICMS88SP3.clear();
  if (o.Reg88SP3) {
    for (const QString& p : fil88sp3->text().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
      bool ok = false;
      const int g = p.trimmed().toInt(&ok);
      if (!ok)
        throw Exception(QStringLiteral("Grupos de ICMS do \"88 - SP3\" inválidos: informe números separados por vírgula."));
      o.GruposICMS88SP3.append(g);
    }
  }
  o.DataInventario = o.Reg74 || o.Restituicao88 || o.Reg88SP2 ? datInventario->Value() : 0;
  o.CustoInventario = IndiceCustoInventario();
  o.Reg85 = chkReg85->isVisible() && chkReg85->isChecked();
  o.Reg86 = chkReg86->isVisible() && chkReg86->isChecked();
  const auto alterna = [this](const char* nome) { return findChild<QAction*>(QLatin1String(nome))->isChecked(); };
  o.Hierarquia60MADI = alterna("popGerarReg60MADIHierarquia");
  o.Hierarquia60MA = alterna("popGerarReg60Hierarquia");
  o.Reg54CodTribAliq = alterna("popRegistro54CodTribAliqICMS");
  o.CodigoProdutoZeros = alterna("popCodigoProdutoComZerosEsquerda");
  o.ColocarNo88STITNF = alterna("popColocarNo88STITNF");
  o.CodTrib60 = alterna("popCodTrib60");
  o.TirarISS = mnuTirarISS->isChecked();
  o.InscricaoEstadoDestino = popUsarInscEstDoEstadoDest->isChecked();
  o.VariasEmpresas = variasEmpresas_;
  return o;
}

void TfrmSintegra::ValidaFiltros() {
  const sintegra::TOpcoesSintegra o = PreparaConsultas();
  if (o.Empresa < 0) throw Exception(QStringLiteral("A empresa deve ser informada."));
  TDmTSI& dm = DmTSI();
  const QString regra = QStringLiteral("De acordo com as regras definidas pela Central de Certificação, \r");
  if (o.Empresa != 0 && dm.CodUsuLogado != 0 && !dm.EmpresaCertificada(o.Empresa))
    throw Exception(regra + QStringLiteral("usuário não tem permissão para visualizar/gerar dados da Empresa: ") +
                    QString::number(o.Empresa) + QLatin1Char('.'));
  QString lista;
  if (o.Empresa == 0 && dm.ListaEmpresasCertificadas(lista))
    throw Exception(regra + QStringLiteral("usuário possui permissão para visualizar ou gerar dados apenas\rda(s) "
                                           "Empresa(s): ") +
                    lista + QLatin1Char('.'));
  sintegra::ValidaFiltros(o);
  sintegra::ValidaGIM(dm, o);
  if (o.Empresa != 0) pesEmpresa->Valida();
  if (o.TopNotasST != 0) pesTOP->Valida();
}

std::unique_ptr<TfTovOkCan> TfrmSintegra::CriaEscolhaEmpresas(TOrigemDestino*& painel) {
  auto dlg = std::make_unique<TfTovOkCan>(this);
  dlg->setObjectName(QStringLiteral("dlgEmpresas"));
  dlg->setWindowTitle(QStringLiteral("Escolha as Empresas"));
  dlg->resize(600, 360);
  dlg->btnHelp->setVisible(false);
  painel = new TOrigemDestino(dlg->pnlCentro);
  painel->setObjectName(QStringLiteral("odEmpresas"));
  painel->lblDisponiveis->setText(QStringLiteral("Empresas disponíveis:"));
  painel->lblEscolhidos->setText(QStringLiteral("Empresas escolhidas:"));
  auto* l = new QVBoxLayout(dlg->pnlCentro);
  l->addWidget(painel);
  QStringList disponiveis, escolhidas;
  const QList<QVariantMap> linhas =
      conv::Linhas(DmTSI().dba, QStringLiteral("SELECT TGF.CODEMP, TSI.NOMEFANTASIA FROM TGFEMP TGF, TSIEMP TSI "
                                               "WHERE TGF.CODEMP = TSI.CODEMP AND GERARLIVROS = 'S' "
                                               "ORDER BY TGF.CODEMP"));
  QStringList guardado;
  DmTSI().CarregarConfiguracao(DmTSI().CodUsuLogado, frmSintegra::kForm, guardado);
  const QList<int> antes = sintegra::EmpresasEscolhidas(frmSintegra::Valor(guardado, QStringLiteral("EmpresaEscolhidas")));
  for (const QVariantMap& r : linhas) {
    const int cod = static_cast<int>(conv::Inteiro(r, "CODEMP"));
    disponiveis << sintegra::ZerosEsquerda(QString::number(cod), 5) + QStringLiteral(" - ") +
                       conv::Texto(r, "NOMEFANTASIA");
  }
  for (int cod : antes)
    for (const QString& d : disponiveis)
      if (d.left(5).toInt() == cod) escolhidas << d;
  SeparaEscolhidos(disponiveis, escolhidas);
  painel->lstDisponiveis->addItems(disponiveis);
  painel->lstEscolhidos->addItems(escolhidas);
  painel->AtualizaBotoes();
  connect(dlg->btnOK, &QPushButton::clicked, dlg.get(), [d = dlg.get()] { d->accept(); });
  return dlg;
}

QList<int> TfrmSintegra::EscolheEmpresas() {
  TOrigemDestino* painel = nullptr;
  std::unique_ptr<TfTovOkCan> dlg = CriaEscolhaEmpresas(painel);
  QList<int> r;
  if (dlg->exec() != ui::mrOk) return r;
  for (int i = 0; i < painel->lstEscolhidos->count(); ++i) r << painel->lstEscolhidos->item(i)->text().left(5).toInt();
  return r;
}

void TfrmSintegra::MostraProgresso(const QString& tipo, const QString& id) {
  labRegistro->setText(QStringLiteral("Tipo de Registro: ") + tipo);
  const QString rotulo = tipo == QLatin1String("74") || tipo == QLatin1String("75") ||
                                 tipo == QLatin1String("88STES")
                             ? QStringLiteral("Cód.Produto: ")
                         : tipo == QLatin1String("60") ? QStringLiteral("Redução Z: ")
                                                       : QStringLiteral("Nº Nota: ");
  labID->setText(rotulo + id);
  QCoreApplication::processEvents();
  if (AoProgredir) AoProgredir();
}

QString TfrmSintegra::GeraRegistros(const sintegra::TOpcoesSintegra& o) {
  sintegra::TGeradorSintegra g(DmTSI(), o, this);
  NotasFora.clear();
  const QString caminho = g.Gera();
  NotasFora = g.NotasForaDoArquivo();
  return caminho;
}

void TfrmSintegra::GeraArquivo() {
  executando_ = true;
  cancelar_ = false;
  ui::Ampulheta ampulheta;
  for (QWidget* w : findChildren<QWidget*>())
    if (w->parentWidget() == this && w != grpProgresso) w->setEnabled(false);
  grpProgresso->setVisible(true);
  auto restaura = [this] {
    grpProgresso->setVisible(false);
    for (QWidget* w : findChildren<QWidget*>())
      if (w->parentWidget() == this) w->setEnabled(true);
    executando_ = false;
  };
  bool restituicao = false;
  try {
    const sintegra::TOpcoesSintegra o = PreparaConsultas();
    restituicao = o.Restituicao88;
    UltimoArquivo = GeraRegistros(o);
  } catch (...) {
    restaura();
    throw;
  }
  restaura();
  if (!NotasFora.isEmpty()) {
    // A file without some of the period's notes is no success: the clerk is
    // told which notes and why (a quiet run leaves it in NotasFora).
    if (!Silencioso)
      ui::ShowMessage(QStringLiteral("Arquivo gerado sem notas do período:\n") + NotasFora.join(QLatin1Char('\n')));
  } else if (restituicao) {
    if (!variasEmpresas_) ui::ShowMessage(QStringLiteral("Geração da Restituição do ICMS/ST concluída com sucesso!"));
  } else if (!variasEmpresas_ && !Silencioso) {
    ui::ShowMessage(QStringLiteral("Geração concluída com sucesso!"));
  }
  AposGeracao(UltimoArquivo);
}

void TfrmSintegra::btnOKClick() {
  if (executando_) return;
  ValidaFiltros();
  if (Empresa() != 0) {
    GeraArquivo();
    return;
  }
  variasEmpresas_ = true;
  auto fim = [&] {
    pesEmpresa->SetText(QStringLiteral("0"));
    variasEmpresas_ = false;
  };
  try {
    const QList<int> empresas = EscolheEmpresas();
    if (empresas.isEmpty()) {
      fim();
      ui::ShowMessage(QStringLiteral("Cancelado pelo usuário."));
      return;
    }
    QStringList guardado;
    TDmTSI& dm = DmTSI();
    dm.CarregarConfiguracao(dm.CodUsuLogado, frmSintegra::kForm, guardado);
    const QString texto = sintegra::TextoEmpresasEscolhidas(empresas);
    bool achou = false;
    for (QString& l : guardado)
      if (l.section(QLatin1Char('='), 0, 0) == QLatin1String("EmpresaEscolhidas")) {
        l = QStringLiteral("EmpresaEscolhidas=") + texto;
        achou = true;
      }
    if (!achou) guardado << QStringLiteral("EmpresaEscolhidas=") + texto;
    dm.SalvarConfiguracao(dm.CodUsuLogado, frmSintegra::kForm, guardado);
    for (int e : empresas) {
      pesEmpresa->SetText(QString::number(e));
      GeraArquivo();
    }
  } catch (...) {
    fim();
    throw;
  }
  fim();
  if (!Silencioso) ui::ShowMessage(QStringLiteral("Geração concluída com sucesso!"));
}

namespace fiscal {
void RegistraTelaSintegra(TModeloMenu& modelo) {
  modelo.RegistraTela(17, 17113, {QStringLiteral("Fiscal"), QStringLiteral("Sintegra...")},
                      QStringLiteral("TfrmSintegra"));
  ui::RegistraClasse(QStringLiteral("TfrmSintegra"), [](QWidget* p) -> QWidget* { return new TfrmSintegra(p); });
}
}  // namespace fiscal
