#include "finance/titles/frmPrefFinan.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QGridLayout>
#include <QVBoxLayout>
#include <optional>

#include "base/DmTSI.h"
#include "base/rotinas.h"
#include "platform/Erros.h"
#include "base/forms/tovr1DB.h"
#include "platform/Exception.h"
#include "platform/ui/Dialogs.h"

namespace frmPrefFinan {

// Replaces (or adds) name=value in the lines.

std::optional<int> Inteiro(const QStringList& linhas, const QString& nome) {
  bool ok = false;
  const int v = basesForm::Preferencia(linhas, nome).trimmed().toInt(&ok);
  if (ok) return v;
  return std::nullopt;
}

}  // namespace frmPrefFinan

std::function<int(TfrmPrefFinan&)> TfrmPrefFinan::ExecutaModal = [](TfrmPrefFinan& d) { return d.exec(); };

TfrmPrefFinan::TfrmPrefFinan(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmPrefFinan"));
  setWindowTitle(QStringLiteral("Preferências - Movimentação Financeira"));
  auto* raiz = new QVBoxLayout(pnlCentro);
  chkMostraTela = new QCheckBox(QStringLiteral("Mostrar tela de Movimentação Financeira ao entrar no sistema"), pnlCentro);
  chkMostraTela->setObjectName(QStringLiteral("chkMostraTela"));
  raiz->addWidget(chkMostraTela);
  auto* form = new QFormLayout;
  cboTipoPref = new QComboBox(pnlCentro);
  cboTipoPref->setObjectName(QStringLiteral("cboTipoPref"));
  cboTipoPref->addItems({QStringLiteral("Hoje"), QStringLiteral("Semana corrente"), QStringLiteral("Mês corrente"),
                         QStringLiteral("Tudo"), QStringLiteral("Personalizado")});
  form->addRow(QStringLiteral("Intervalo do Vencimento:"), cboTipoPref);
  raiz->addLayout(form);
  grpPersonalizado = new QGroupBox(QStringLiteral("Personalizado"), pnlCentro);
  grpPersonalizado->setObjectName(QStringLiteral("grpPersonalizado"));
  auto* dias = new QGridLayout(grpPersonalizado);
  auto spin = [this, dias](const char* nome, const char* rotulo, int linha) {
    auto* s = new QSpinBox(grpPersonalizado);
    s->setObjectName(QLatin1String(nome));
    s->setRange(-99999, 99999);
    dias->addWidget(new QLabel(QString::fromUtf8(rotulo), grpPersonalizado), linha, 0);
    dias->addWidget(s, linha, 1);
    dias->addWidget(new QLabel(QStringLiteral("dias"), grpPersonalizado), linha, 2);
    return s;
  };
  spiUltimos = spin("spiUltimos", "Últimos", 0);
  spiProximos = spin("spiProximos", "Próximos", 1);
  raiz->addWidget(grpPersonalizado);
  connect(cboTipoPref, &QComboBox::currentIndexChanged, this, [this] { cboTipoPrefChange(); });
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  FormCreate();
  cboTipoPrefChange();
}

void TfrmPrefFinan::Carrega(const QString& chave) {
  chave_ = chave;
  TDmTSI& dm = DmTSI();
  QStringList linhas;
  dm.CarregarConfiguracao(dm.CodUsuLogado, chave, linhas);
  for (const QString& l : linhas)
    if (l.startsWith(QLatin1String("MostrarTela="))) chkMostraTela->setChecked(TextoToBool(l.mid(12)));
  // A value that is no number leaves its control as it is.
  if (const auto tipo = frmPrefFinan::Inteiro(linhas, QStringLiteral("TipoVencto"));
      tipo && *tipo >= 0 && *tipo < cboTipoPref->count())
    cboTipoPref->setCurrentIndex(*tipo);
  if (const auto v = frmPrefFinan::Inteiro(linhas, QStringLiteral("Ultimos"))) spiUltimos->setValue(*v);
  if (const auto v = frmPrefFinan::Inteiro(linhas, QStringLiteral("Proximos"))) spiProximos->setValue(*v);
  cboTipoPrefChange();
}

void TfrmPrefFinan::cboTipoPrefChange() {
  const bool personalizado = cboTipoPref->currentText() == QLatin1String("Personalizado");
  grpPersonalizado->setEnabled(personalizado);
  for (QSpinBox* s : {spiUltimos, spiProximos}) {
    QPalette p = s->palette();
    p.setColor(QPalette::Base, palette().color(personalizado ? QPalette::Base : QPalette::Button));
    s->setPalette(p);
  }
}

void TfrmPrefFinan::btnOKClick() {
  for (const auto& [spin, nome] : {std::pair{spiUltimos, "Últimos dias"}, {spiProximos, "Próximos dias"}})
    if (spin->value() < 0) {
      spin->setFocus();
      throw Exception(QStringLiteral("Não é permitido valor negativo para o campo \"%1\".").arg(QString::fromUtf8(nome)));
    }
  TDmTSI& dm = DmTSI();
  QStringList linhas;
  dm.CarregarConfiguracao(dm.CodUsuLogado, chave_, linhas);
  basesForm::GravaPreferencia(linhas, QStringLiteral("MostrarTela"), BoolToSN(chkMostraTela->isChecked()));
  basesForm::GravaPreferencia(linhas, QStringLiteral("TipoVencto"), QString::number(cboTipoPref->currentIndex()));
  basesForm::GravaPreferencia(linhas, QStringLiteral("Ultimos"), QString::number(spiUltimos->value()));
  basesForm::GravaPreferencia(linhas, QStringLiteral("Proximos"), QString::number(spiProximos->value()));
  dm.SalvarConfiguracao(dm.CodUsuLogado, chave_, linhas);
  done(ui::mrOk);
}

int TfrmPrefFinan::Executa(const QString& chave) {
  TfrmPrefFinan d;
  d.Carrega(chave);
  return ExecutaModal(d);
}
