#include "fiscal/forms/frmServicosNFE.h"

#include <QButtonGroup>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/componentes/CalendarioEdit.h"
#include "base/componentes/PesqEdit.h"
#include "base/rotinas.h"
#include "base/security/frmSenhaGerenteEstoque.h"
#include "fiscal/nfe/dmNFEFiscal.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/ui/Ampulheta.h"
#include "platform/ui/Dialogs.h"

namespace frmServicosNFE {

QPlainTextEdit* Memo(QWidget* pai) {
  auto* m = new QPlainTextEdit(pai);
  m->setObjectName(QStringLiteral("memMensagens"));
  m->setReadOnly(true);
  m->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  m->setLineWrapMode(QPlainTextEdit::NoWrap);
  m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  return m;
}

}  // namespace frmServicosNFE

// ---- the services of one note ---------------------------------------------------------------------

TfrmServicosNFEletronica::TfrmServicosNFEletronica(TdmNFEFiscal& nfe, QWidget* parent)
    : TfTovOkCan(parent), Regras(nfe, DmTSI()) {
  setObjectName(QStringLiteral("frmServicosNFEletronica"));
  setWindowTitle(QStringLiteral("Nota Fiscal Eletrônica"));
  setAttribute(Qt::WA_DeleteOnClose, false);
  HelpContext = 1616;
  btnHelp->hide();
  btnCancela->hide();
  btnOK->setText(QStringLiteral("&Sair"));
  btnOK->setDefault(false);
  btnOK->setAutoDefault(false);

  radServicos = new QGroupBox(QStringLiteral(" Serviços: "), pnlCentro);
  radServicos->setObjectName(QStringLiteral("radServicos"));
  grpServicos = new QButtonGroup(this);
  auto* colunaServicos = new QVBoxLayout(radServicos);
  const QStringList itens = TRegrasServicosNFe::Itens();
  for (int i = 0; i < itens.size(); ++i) {
    auto* r = new QRadioButton(itens[i], radServicos);
    grpServicos->addButton(r, i);
    colunaServicos->addWidget(r);
  }
  grpServicos->button(0)->setChecked(true);

  grbInutilizacao = new QGroupBox(QStringLiteral(" Inutilização: "), pnlCentro);
  grbInutilizacao->setObjectName(QStringLiteral("grbInutilizacao"));
  memCampos_ = new db::MemoryTable(this);
  memCampos_->AddField(QStringLiteral("CODEMP"), db::FieldType::Integer);
  memCampos_->Open();
  memCampos_->Append();
  memCampos_->Post();
  // Only the companies the user may see.
  queEmpresas_ = new db::Query(this, &DmTSI().dba);
  queEmpresas_->SQL = QStringList{Regras.SqlEmpresas()};
  queEmpresas_->Open();
  pesEmpresa = new TPesqDuplo(grbInutilizacao);
  pesEmpresa->setObjectName(QStringLiteral("pesEmpresa"));
  pesEmpresa->SetListTableDLG(queEmpresas_);
  pesEmpresa->SetLookUpSource(queEmpresas_);
  pesEmpresa->SetLookupField(QStringLiteral("CODEMP"));
  pesEmpresa->SetLookupDisplay(QStringLiteral("LOONOME"));
  pesEmpresa->SetDataSet(memCampos_);
  pesEmpresa->SetDataField(QStringLiteral("CODEMP"));
  pesEmpresa->SetValidate(true);
  datMov = new TCalendarioEdit(grbInutilizacao);
  datMov->setObjectName(QStringLiteral("datMov"));
  datMov->setMaximumWidth(120);
  auto numero = [this](const char* nome, int minimo) {
    auto* s = new QSpinBox(grbInutilizacao);
    s->setObjectName(QLatin1String(nome));
    s->setRange(minimo, 999999999);
    s->setMaximumWidth(120);
    return s;
  };
  spiModelo = numero("spiModelo", 0);
  spiSerieNota = numero("spiSerieNota", -1);
  spiSerieNota->setValue(0);
  spiNotaInicial = numero("spiNotaInicial", 0);
  spiNotaFinal = numero("spiNotaFinal", 0);
  auto* form = new QFormLayout(grbInutilizacao);
  form->addRow(QStringLiteral("Empresa (*):"), pesEmpresa);
  form->addRow(QStringLiteral("Dt.Movimento (*):"), datMov);
  form->addRow(QStringLiteral("Mod.Doc.Fiscal (*):"), spiModelo);
  form->addRow(QStringLiteral("Série da Nota (*):"), spiSerieNota);
  form->addRow(QStringLiteral("Nro Nota Inicial (*):"), spiNotaInicial);
  form->addRow(QStringLiteral("Nro Nota Final (*):"), spiNotaFinal);
  grbInutilizacao->hide();

  labJustificativa = new QLabel(QStringLiteral("Justificativa:"), pnlCentro);
  labJustificativa->setObjectName(QStringLiteral("labJustificativa"));
  ediJustificativa = new QLineEdit(pnlCentro);
  ediJustificativa->setObjectName(QStringLiteral("ediJustificativa"));
  ediJustificativa->setMaxLength(255);
  labJustificativa->setBuddy(ediJustificativa);
  labJustificativa->hide();
  ediJustificativa->hide();

  btnEnviar = new QPushButton(QStringLiteral("&Processar Serviço"), pnlCentro);
  btnEnviar->setObjectName(QStringLiteral("btnEnviar"));
  btnConsultarCancelada = new QPushButton(QStringLiteral("Consultar Situação Atual"), pnlCentro);
  btnConsultarCancelada->setObjectName(QStringLiteral("btnConsultarCancelada"));
  btnConsultarCancelada->hide();
  memMensagens = frmServicosNFE::Memo(pnlCentro);

  auto* botoes = new QVBoxLayout;
  botoes->addWidget(btnEnviar);
  botoes->addWidget(btnConsultarCancelada);
  botoes->addStretch();
  auto* topo = new QHBoxLayout;
  topo->addWidget(radServicos);
  topo->addWidget(grbInutilizacao);
  topo->addStretch();
  topo->addLayout(botoes);
  auto* justificativa = new QHBoxLayout;
  justificativa->addWidget(labJustificativa);
  justificativa->addWidget(ediJustificativa, 1);
  auto* raiz = new QVBoxLayout(pnlCentro);
  raiz->setContentsMargins(8, 8, 8, 8);
  raiz->addLayout(topo);
  raiz->addLayout(justificativa);
  raiz->addWidget(memMensagens, 1);

  connect(grpServicos, &QButtonGroup::idClicked, this, [this](int) { Protegido([this] { radServicosClick(); }); });
  connect(btnEnviar, &QPushButton::clicked, this, [this] { Protegido([this] { btnEnviarClick(); }); });
  connect(btnConsultarCancelada, &QPushButton::clicked, this,
          [this] { Protegido([this] { btnConsultarCanceladaClick(); }); });
  connect(btnOK, &QPushButton::clicked, this, [this] { done(ui::mrOk); });
  Regras.Pergunta = [](const QString& texto) { return ui::PerguntaSimNao(texto); };
  Regras.AutorizaGerente = [this] { return AutorizaImpressao(); };
  FormCreate();
  resize(900, 560);
}

TfrmServicosNFEletronica::~TfrmServicosNFEletronica() = default;

void TfrmServicosNFEletronica::Prepara(qint64 nuNota, bool cancelada, bool direitoEspecial,
                                       const QString& justificativa) {
  ediJustificativa->setText(justificativa);
  if (cancelada) {
    SelecionaServico(TRegrasServicosNFe::Cancelamento);
    radServicos->setEnabled(false);
    labJustificativa->show();
    ediJustificativa->show();
    btnConsultarCancelada->show();
  }
  setWindowTitle(windowTitle() + QStringLiteral(" - Número Único: ") + QString::number(nuNota));
  Regras.Prepara(nuNota, cancelada, direitoEspecial);
  grpServicos->button(TRegrasServicosNFe::Enviar)->setText(Regras.Titulo(TRegrasServicosNFe::Enviar));
}

void TfrmServicosNFEletronica::ExibeServicos(TdmNFEFiscal& nfe, qint64 nuNota, bool cancelada, bool direitoEspecial,
                                             const QString& justificativa, QWidget* parent) {
  TfrmServicosNFEletronica janela(nfe, parent);
  janela.Prepara(nuNota, cancelada, direitoEspecial, justificativa);
  janela.exec();
}

int TfrmServicosNFEletronica::Servico() const { return grpServicos->checkedId(); }

void TfrmServicosNFEletronica::SelecionaServico(int servico) {
  if (QAbstractButton* b = grpServicos->button(servico)) b->setChecked(true);
}

void TfrmServicosNFEletronica::radServicosClick() {
  grbInutilizacao->hide();
  labJustificativa->hide();
  ediJustificativa->hide();
  const int servico = Servico();
  const QString recusa = Regras.RecusaEscolha(servico);
  if (!recusa.isEmpty()) throw Exception(recusa);
  grbInutilizacao->setVisible(TRegrasServicosNFe::MostraInutilizacao(servico));
  labJustificativa->setVisible(TRegrasServicosNFe::MostraJustificativa(servico));
  ediJustificativa->setVisible(TRegrasServicosNFe::MostraJustificativa(servico));
}

TRegrasServicosNFe::TInutilizacao TfrmServicosNFEletronica::Campos() const {
  TRegrasServicosNFe::TInutilizacao d;
  d.EmpresaValida = true;  // checked by the lookup before
  d.CodEmp = pesEmpresa->Text().trimmed().toInt();
  d.DtMov = datMov->Value();
  d.Modelo = spiModelo->value();
  d.Serie = spiSerieNota->text();
  d.NotaInicial = spiNotaInicial->value();
  d.NotaFinal = spiNotaFinal->value();
  d.Justificativa = ediJustificativa->text();
  return d;
}

void TfrmServicosNFEletronica::ValidaJustificativa() {
  QString texto = ediJustificativa->text();
  const TRegrasServicosNFe::TRecusa r = TRegrasServicosNFe::ValidaJustificativa(texto);
  ediJustificativa->setText(texto);
  if (r) FocaControle(ediJustificativa, r.Texto);
}

void TfrmServicosNFEletronica::ValidaInutilizacao() {
  pesEmpresa->Valida();
  TRegrasServicosNFe::TInutilizacao d = Campos();
  const TRegrasServicosNFe::TRecusa r = TRegrasServicosNFe::ValidaInutilizacao(d);
  ediJustificativa->setText(d.Justificativa);
  if (!r) return;
  QWidget* foco = nullptr;
  switch (r.Foco) {
    case TRegrasServicosNFe::DataMovimento: foco = datMov; break;
    case TRegrasServicosNFe::Modelo: foco = spiModelo; break;
    case TRegrasServicosNFe::SerieNota: foco = spiSerieNota; break;
    case TRegrasServicosNFe::NotaInicial: foco = spiNotaInicial; break;
    case TRegrasServicosNFe::NotaFinal: foco = spiNotaFinal; break;
    case TRegrasServicosNFe::Justificativa: foco = ediJustificativa; break;
    default: foco = pesEmpresa; break;
  }
  FocaControle(foco, r.Texto);
}

bool TfrmServicosNFEletronica::AutorizaImpressao() {
  if (DmTSI().GerenteCentral) return true;
  if (!SenhaGerente) SenhaGerente = std::make_unique<TfrmSenhaGerenteEstoque>(this);
  return SenhaGerente->exec() == ui::mrOk;
}

void TfrmServicosNFEletronica::MostraMemo(const QStringList& linhas) {
  memMensagens->setPlainText(linhas.join(QLatin1Char('\n')));
}

void TfrmServicosNFEletronica::btnEnviarClick() {
  memMensagens->clear();
  ui::Ampulheta ampulheta;
  const int servico = Servico();
  if (servico == TRegrasServicosNFe::Inutilizacao) {
    if (!DmTSI().PodeCancelarNotas)
      throw Exception(TRegrasServicosNFe::Itens().value(servico) + QStringLiteral(" proibida pelo cadastro de usuários."));
    ValidaInutilizacao();
  } else if (servico == TRegrasServicosNFe::Cancelamento && DmTSI().PodeCancelarNotas) {
    ValidaJustificativa();
  }
  QStringList memo;
  try {
    Regras.Executa(servico, memo, Campos());
  } catch (...) {
    MostraMemo(memo);
    throw;
  }
  MostraMemo(memo);
}

void TfrmServicosNFEletronica::btnConsultarCanceladaClick() {
  memMensagens->clear();
  ui::Ampulheta ampulheta;
  QStringList memo;
  Regras.ConsultaCancelada(memo);
  MostraMemo(memo);
}

// ---- the messages of a batch return --------------------------------------------------------------

TfrmMensagensNFE::TfrmMensagensNFE(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmMensagensNFE"));
  setWindowTitle(QStringLiteral("Mensagens de Nota Fiscal Eletrônica"));
  setAttribute(Qt::WA_DeleteOnClose, false);
  btnHelp->hide();
  btnCancela->hide();
  btnOK->setText(QStringLiteral("&Sair"));
  memMensagens = frmServicosNFE::Memo(pnlCentro);
  auto* raiz = new QVBoxLayout(pnlCentro);
  raiz->setContentsMargins(8, 8, 8, 8);
  raiz->addWidget(memMensagens);
  connect(btnOK, &QPushButton::clicked, this, [this] { done(ui::mrOk); });
  FormCreate();
  resize(760, 460);
}

void TfrmMensagensNFE::showEvent(QShowEvent* e) {
  TfTovOkCan::showEvent(e);
  raise();
  activateWindow();
}

void TfrmMensagensNFE::Exibe(const QStringList& linhas, bool vermelho, QWidget* parent) {
  TfrmMensagensNFE janela(parent);
  janela.memMensagens->setPlainText(linhas.join(QLatin1Char('\n')));
  // A note rejected, denied, answered out of the expected or interrupted:
  // the text on red.
  if (vermelho) {
    QPalette p = janela.memMensagens->palette();
    p.setColor(QPalette::Base, Qt::red);
    janela.memMensagens->setPalette(p);
  }
  janela.exec();
}

namespace fiscalforms {
void RegistraServicosNFe() {
  TdmNFEFiscal::JanelaServicos = [](TdmNFEFiscal& nfe, qint64 nuNota, bool cancelada, bool direitoEspecial) {
    Protegido([&] { TfrmServicosNFEletronica::ExibeServicos(nfe, nuNota, cancelada, direitoEspecial); });
  };
  TdmNFEFiscal::JanelaMensagens = [](const QStringList& linhas, bool vermelho) {
    TfrmMensagensNFE::Exibe(linhas, vermelho);
  };
}
}  // namespace fiscalforms
