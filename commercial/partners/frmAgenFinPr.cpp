#include "commercial/partners/frmAgenFinPr.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/forms/tovr1DB.h"
#include "commercial/partners/agendaFinPref.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/ui/Dialogs.h"

namespace frmAgenFinPr {

QLabel* Amostra(const char* nome, const QString& texto, QWidget* pai) {
  auto* l = new QLabel(texto, pai);
  l->setObjectName(QLatin1String(nome));
  l->setAutoFillBackground(true);
  l->setAlignment(Qt::AlignCenter);
  l->setFrameShape(QFrame::Panel);
  l->setMinimumWidth(70);
  return l;
}

void Pinta(QLabel* l, ui::TCor fundo, ui::TCor fonte) {
  QPalette p = l->palette();
  p.setColor(QPalette::Window, ui::CorQt(fundo));
  p.setColor(QPalette::WindowText, ui::CorQt(fonte));
  l->setPalette(p);
  l->setProperty("corFundo", fundo);
  l->setProperty("corFonte", fonte);
}

std::optional<int> Inteiro(const QStringList& linhas, const char* nome) {
  const QString v = basesForm::Preferencia(linhas, QLatin1String(nome)).trimmed();
  bool ok = false;
  const int n = v.toInt(&ok);
  if (!ok) return std::nullopt;
  return n;
}

}  // namespace frmAgenFinPr

std::function<std::optional<ui::TCor>(ui::TCor)> TfrmAgenFinPr::EscolheCor = [](ui::TCor) -> std::optional<ui::TCor> {
  QColorDialog d(Qt::white);
  QColorDialog::setCustomColor(0, ui::CorQt(static_cast<ui::TCor>(0x00D9FFFF)));
  QColorDialog::setCustomColor(1, ui::CorQt(static_cast<ui::TCor>(0x00BFF7F5)));
  if (d.exec() != QDialog::Accepted) return std::nullopt;
  return ui::CorDeQt(d.selectedColor());
};

std::function<int(TfrmAgenFinPr&)> TfrmAgenFinPr::ExecutaModal = [](TfrmAgenFinPr& d) { return d.exec(); };

TfrmAgenFinPr::TfrmAgenFinPr(QWidget* parent, const QString& chave) : TfTovOkCan(parent), Chave(chave) {
  setObjectName(QStringLiteral("frmAgenFinPr"));
  setWindowTitle(QStringLiteral("Preferências"));
  auto* raiz = new QVBoxLayout(pnlCentro);
  auto* grpPref = new QGroupBox(QStringLiteral("Preferências"), pnlCentro);
  grpPref->setObjectName(QStringLiteral("grpPreferencias"));
  auto* lp = new QVBoxLayout(grpPref);
  auto caixa = [grpPref, lp](const char* nome, const char* texto) {
    auto* c = new QCheckBox(QString::fromUtf8(texto), grpPref);
    c->setObjectName(QLatin1String(nome));
    lp->addWidget(c);
    return c;
  };
  chkExibeProvisao = caixa("chkExibeProvisao", "Exibir Provisão em Grade Separada?");
  chkFloat = caixa("chkFloat", "Considerar Float");
  chk3D = caixa("chk3D", "Exibir Gráficos em 3ª Dimensão");
  chkMarcas = caixa("chkMarcas", "Exibir Valores nos Pontos dos Gráficos");
  chkEscalaDeMil = caixa("chkEscalaDeMil", "Exibir Gráficos em Escala de Mil");
  chkNaoMostrarDecResult = caixa("chkNaoMostrarDecResult", "Não Mostrar Decimais no Painel Resultado");
  chkUsarCoresAgenFinan = caixa("chkUsarCoresAgenFinan", "Usar as Cores da Agenda Financeira?");
  for (QCheckBox* c : {chkEscalaDeMil, chkNaoMostrarDecResult, chkUsarCoresAgenFinan}) c->hide();
  raiz->addWidget(grpPref);

  auto* grpCores = new QGroupBox(QStringLiteral(" Cor de fundo/fonte: "), pnlCentro);
  grpCores->setObjectName(QStringLiteral("grpCores"));
  auto* g = new QGridLayout(grpCores);
  using frmAgenFinPr::Amostra;
  pnlAPagar = Amostra("pnlAPagar", QStringLiteral("A Pagar"), grpCores);
  pnlAReceber = Amostra("pnlAReceber", QStringLiteral("A Receber"), grpCores);
  pnlPagos = Amostra("pnlPagos", QStringLiteral("Pagos"), grpCores);
  pnlRecebidos = Amostra("pnlRecebidos", QStringLiteral("Recebidos"), grpCores);
  auto dupla = [grpCores](const char* nome, const char* direita, QLabel*& e, QLabel*& d) {
    auto* w = Amostra(nome, QString(), grpCores);
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(1, 1, 1, 1);
    h->setSpacing(0);
    e = Amostra((QByteArray(nome) + "E").constData(), QStringLiteral("Baixas "), w);
    d = Amostra((QByteArray(nome) + "D").constData(), QString::fromUtf8(direita), w);
    e->setFrameShape(QFrame::NoFrame);
    d->setFrameShape(QFrame::NoFrame);
    h->addWidget(e);
    h->addWidget(d);
    return w;
  };
  pnlAtrasadas = dupla("pnlAtrasadas", "atrasadas", pnlAtrasadasE, pnlAtrasadasD);
  pnlAntecipadas = dupla("pnlAntecipadas", "antecipadas", pnlAntecipadasE, pnlAntecipadasD);
  pnlFuturas = dupla("pnlFuturas", "futuras", pnlFuturasE, pnlFuturasD);
  const QList<QLabel*> amostras{pnlAPagar, pnlAReceber, pnlPagos, pnlRecebidos, pnlAtrasadas, pnlAntecipadas, pnlFuturas};
  for (int i = 0; i < amostras.size(); ++i) {
    g->addWidget(amostras[i], i, 0);
    if (i < 4) {
      auto* bf = new QPushButton(QStringLiteral("Cor de fundo"), grpCores);
      bf->setObjectName(QStringLiteral("btnFundo%1").arg(i));
      g->addWidget(bf, i, 1);
      connect(bf, &QPushButton::clicked, this, [this, i] { Protegido([this, i] { CorClick(i, true); }); });
    }
    auto* bt = new QPushButton(QStringLiteral("Cor da fonte"), grpCores);
    bt->setObjectName(QStringLiteral("btnFonte%1").arg(i));
    g->addWidget(bt, i, 2);
    connect(bt, &QPushButton::clicked, this, [this, i] { Protegido([this, i] { CorClick(i, false); }); });
  }
  raiz->addWidget(grpCores);
  btnOK->setText(QStringLiteral("&Ok"));
  btnCancela->setText(QStringLiteral("&Cancelar"));
  btnPadrao = new QPushButton(QStringLiteral("Padrão"), pnlBotoes);
  btnPadrao->setObjectName(QStringLiteral("btnPadrao"));
  btnPadrao->setIcon(QIcon::fromTheme(QStringLiteral("view-refresh")));
  if (auto* lb = qobject_cast<QBoxLayout*>(pnlBotoes->layout())) lb->insertWidget(0, btnPadrao);
  connect(btnPadrao, &QPushButton::clicked, this, [this] { Protegido([this] { btnPadraoClick(); }); });
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  FormCreate();
  MostraPreferencias();
}

void TfrmAgenFinPr::Le(const TAgendaFinPref& p) {
  Cores = {p.APagarFundo,    p.APagarFonte,    p.AReceberFundo,  p.AReceberFonte,
           p.PagosFundo,     p.PagosFonte,     p.RecebidosFundo, p.RecebidosFonte,
           p.AtrasadasFonte, p.AntecipadasFonte, p.BaixaFuturaFonte};
  chkExibeProvisao->setChecked(p.ExibeProvisao);
  chk3D->setChecked(p.Grafico3D);
  chkFloat->setChecked(p.Carencia);
  chkMarcas->setChecked(p.Marcas);
  chkUsarCoresAgenFinan->setChecked(p.UsarCoresAgenda);
  chkNaoMostrarDecResult->setChecked(p.NaoMostrarDecimais);
  chkEscalaDeMil->setChecked(p.EscalaDeMil);
  PintaAmostras();
}

void TfrmAgenFinPr::MostraPreferencias() {
  TAgendaFinPref p(Chave);
  Le(p);
}

void TfrmAgenFinPr::PintaAmostras() {
  using frmAgenFinPr::Pinta;
  Pinta(pnlAPagar, Cores.APagarFundo, Cores.APagarFonte);
  Pinta(pnlAReceber, Cores.AReceberFundo, Cores.AReceberFonte);
  Pinta(pnlPagos, Cores.PagosFundo, Cores.PagosFonte);
  Pinta(pnlRecebidos, Cores.RecebidosFundo, Cores.RecebidosFonte);
  const struct {
    QLabel *p, *e, *d;
    ui::TCor fonte;
  } baixas[] = {{pnlAtrasadas, pnlAtrasadasE, pnlAtrasadasD, Cores.AtrasadasFonte},
                {pnlAntecipadas, pnlAntecipadasE, pnlAntecipadasD, Cores.AntecipadasFonte},
                {pnlFuturas, pnlFuturasE, pnlFuturasD, Cores.BaixaFuturaFonte}};
  for (const auto& b : baixas) {
    Pinta(b.p, Cores.PagosFundo, b.fonte);
    Pinta(b.e, Cores.PagosFundo, b.fonte);
    Pinta(b.d, Cores.RecebidosFundo, b.fonte);
  }
}

void TfrmAgenFinPr::CorClick(int amostra, bool fundo) {
  const auto cor = EscolheCor(ui::cores::clWhite);
  if (!cor) return;
  ui::TCor* alvo = nullptr;
  switch (amostra) {
    case 0: alvo = fundo ? &Cores.APagarFundo : &Cores.APagarFonte; break;
    case 1: alvo = fundo ? &Cores.AReceberFundo : &Cores.AReceberFonte; break;
    case 2: alvo = fundo ? &Cores.PagosFundo : &Cores.PagosFonte; break;
    case 3: alvo = fundo ? &Cores.RecebidosFundo : &Cores.RecebidosFonte; break;
    case 4: alvo = &Cores.AtrasadasFonte; break;
    case 5: alvo = &Cores.AntecipadasFonte; break;
    case 6: alvo = &Cores.BaixaFuturaFonte; break;
    default: return;
  }
  *alvo = *cor;
  PintaAmostras();
}

void TfrmAgenFinPr::btnPadraoClick() {
  using namespace ui::cores;
  Cores = {clWindow, clRed, clWindow, clBlue, clWindow, clPurple, clWindow, clTeal, clBlack, clMaroon, clGreen};
  chkExibeProvisao->setChecked(false);
  chk3D->setChecked(true);
  chkMarcas->setChecked(false);
  chkNaoMostrarDecResult->setChecked(false);
  chkEscalaDeMil->setChecked(false);
  PintaAmostras();
}

void TfrmAgenFinPr::AplicaCoresAgenda() {
  if (!chkUsarCoresAgenFinan->isChecked()) return;
  TAgendaFinPref agenda{QLatin1String(TAgendaFinPref::kChaveAgenda)};
  Le(agenda);
  Chave = QLatin1String(TAgendaFinPref::kChaveFicha);
  for (QCheckBox* c : {chkExibeProvisao, chk3D, chkFloat, chkMarcas}) c->setChecked(false);
  chkUsarCoresAgenFinan->setChecked(true);
}

void TfrmAgenFinPr::btnOKClick() {
  AplicaCoresAgenda();
  TAgendaFinPref p(Chave);
  p.APagarFundo = Cores.APagarFundo;
  p.APagarFonte = Cores.APagarFonte;
  p.AReceberFundo = Cores.AReceberFundo;
  p.AReceberFonte = Cores.AReceberFonte;
  p.PagosFundo = Cores.PagosFundo;
  p.PagosFonte = Cores.PagosFonte;
  p.RecebidosFundo = Cores.RecebidosFundo;
  p.RecebidosFonte = Cores.RecebidosFonte;
  p.AtrasadasFonte = Cores.AtrasadasFonte;
  p.AntecipadasFonte = Cores.AntecipadasFonte;
  p.BaixaFuturaFonte = Cores.BaixaFuturaFonte;
  p.ExibeProvisao = chkExibeProvisao->isChecked();
  p.Grafico3D = chk3D->isChecked();
  p.Carencia = chkFloat->isChecked();
  p.Marcas = chkMarcas->isChecked();
  p.UsarCoresAgenda = chkUsarCoresAgenFinan->isChecked();
  p.NaoMostrarDecimais = chkNaoMostrarDecResult->isChecked();
  p.EscalaDeMil = chkEscalaDeMil->isChecked();
  if (TDmTSI* dm = basesForm::Modulo()) dm->SalvarConfiguracao(dm->CodUsuLogado, Chave, p.Linhas());
  done(ui::mrOk);
}

TfrmFCFinanceiroPrefer::TfrmFCFinanceiroPrefer(QWidget* parent)
    : TfrmAgenFinPr(parent, QLatin1String(TAgendaFinPref::kChaveFicha)) {
  setObjectName(QStringLiteral("frmFCFinanceiroPrefer"));
  setWindowTitle(QStringLiteral("Pref. Ficha Parc. - Financeiro"));
  for (QCheckBox* c : {chkExibeProvisao, chkFloat, chk3D, chkMarcas, chkEscalaDeMil, chkNaoMostrarDecResult}) c->hide();
  // The agenda box takes the place of the first one.
  if (auto* l = qobject_cast<QBoxLayout*>(chkUsarCoresAgenFinan->parentWidget()->layout())) {
    l->removeWidget(chkUsarCoresAgenFinan);
    l->insertWidget(0, chkUsarCoresAgenFinan);
  }
  chkUsarCoresAgenFinan->show();
  AplicaCoresAgenda();
}

// ---- the due-date interval ---------------------------------------------------------------

std::function<int(TfrmPrefESTCFCFI&)> TfrmPrefESTCFCFI::ExecutaModal = [](TfrmPrefESTCFCFI& d) { return d.exec(); };

TfrmPrefESTCFCFI::TfrmPrefESTCFCFI(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmPrefESTCFCFI"));
  setWindowTitle(QStringLiteral("Preferências - Ficha de Parceiros - Financeiro"));
  auto* raiz = new QVBoxLayout(pnlCentro);
  auto* linha = new QHBoxLayout;
  linha->addWidget(new QLabel(QStringLiteral("Vencimento:"), pnlCentro));
  cmbTipoVencto = new QComboBox(pnlCentro);
  cmbTipoVencto->setObjectName(QStringLiteral("cmbTipoVencto"));
  cmbTipoVencto->addItems({QStringLiteral("Hoje"), QStringLiteral("Semana corrente"), QStringLiteral("Mês corrente"),
                           QStringLiteral("Tudo"), QStringLiteral("Personalizado")});
  linha->addWidget(cmbTipoVencto, 1);
  raiz->addLayout(linha);
  grpPersonalizado = new QGroupBox(QStringLiteral(" Personalizado "), pnlCentro);
  grpPersonalizado->setObjectName(QStringLiteral("grpPersonalizado"));
  auto* g = new QGridLayout(grpPersonalizado);
  auto spin = [this, g](const char* nome, const char* rotulo, int l) {
    auto* s = new QSpinBox(grpPersonalizado);
    s->setObjectName(QLatin1String(nome));
    s->setRange(-99999, 99999);
    g->addWidget(new QLabel(QString::fromUtf8(rotulo), grpPersonalizado), l, 0);
    g->addWidget(s, l, 1);
    g->addWidget(new QLabel(QStringLiteral("dias"), grpPersonalizado), l, 2);
    return s;
  };
  edtUltimos = spin("edtUltimos", "Últimos", 0);
  edtProximos = spin("edtProximos", "Próximos", 1);
  raiz->addWidget(grpPersonalizado);
  btnOK->setText(QStringLiteral("&Ok"));
  btnCancela->setText(QStringLiteral("&Cancelar"));
  connect(cmbTipoVencto, &QComboBox::currentIndexChanged, this, [this] { cmbTipoVenctoChange(); });
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  FormCreate();
  cmbTipoVenctoChange();
}

void TfrmPrefESTCFCFI::FormShow() {
  QStringList linhas;
  if (TDmTSI* dm = basesForm::Modulo()) dm->CarregarConfiguracao(dm->CodUsuLogado, Chave, linhas);
  if (const auto t = frmAgenFinPr::Inteiro(linhas, "TipoVencto"); t && *t >= 0 && *t < cmbTipoVencto->count())
    cmbTipoVencto->setCurrentIndex(*t);
  if (const auto v = frmAgenFinPr::Inteiro(linhas, "Ultimos")) edtUltimos->setValue(*v);
  if (const auto v = frmAgenFinPr::Inteiro(linhas, "Proximos")) edtProximos->setValue(*v);
  cmbTipoVenctoChange();
}

void TfrmPrefESTCFCFI::cmbTipoVenctoChange() {
  const bool personalizado = cmbTipoVencto->currentText() == QLatin1String("Personalizado");
  grpPersonalizado->setEnabled(personalizado);
  for (QSpinBox* s : {edtUltimos, edtProximos}) {
    QPalette p = s->palette();
    p.setColor(QPalette::Base, ui::CorQt(personalizado ? ui::cores::clWindow : ui::cores::clBtnFace));
    s->setPalette(p);
  }
}

void TfrmPrefESTCFCFI::btnOKClick() {
  for (const auto& [spin, nome] : {std::pair{edtUltimos, "Últimos dias"}, {edtProximos, "Próximos dias"}})
    if (spin->value() < 0) {
      spin->setFocus();
      throw Exception(QStringLiteral("Não é permitido valor negativo para o campo \"%1\".").arg(QString::fromUtf8(nome)));
    }
  if (TDmTSI* dm = basesForm::Modulo()) {
    QStringList linhas;
    dm->CarregarConfiguracao(dm->CodUsuLogado, Chave, linhas);
    basesForm::GravaPreferencia(linhas, QStringLiteral("TipoVencto"), QString::number(cmbTipoVencto->currentIndex()));
    basesForm::GravaPreferencia(linhas, QStringLiteral("Ultimos"), QString::number(edtUltimos->value()));
    basesForm::GravaPreferencia(linhas, QStringLiteral("Proximos"), QString::number(edtProximos->value()));
    dm->SalvarConfiguracao(dm->CodUsuLogado, Chave, linhas);
  }
  done(ui::mrOk);
}

bool TfrmPrefESTCFCFI::Executa(const QString& chave) {
  Chave = chave;
  FormShow();
  return ExecutaModal(*this) == ui::mrOk;
}
