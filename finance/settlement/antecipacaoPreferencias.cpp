#include "finance/settlement/antecipacaoPreferencias.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPrinterInfo>
#include <QPushButton>

#include "base/DmTSI.h"
#include "base/forms/tovr1DB.h"
#include "base/conversoes.h"
#include "platform/Exception.h"
#include "platform/ui/Dialogs.h"

namespace antecipacaoPreferencias {

void Enche(QComboBox* c, const QString& sql) {
  c->addItem(QString(), -1);
  for (const QVariantMap& l : conv::Linhas(DmTSI().dba, sql))
    c->addItem(QStringLiteral("%1 - %2").arg(conv::Inteiro(l, "CODIGO")).arg(conv::Texto(l, "NOME")), conv::Inteiro(l, "CODIGO"));
}

int Codigo(const QComboBox* c) { return c->currentData().toInt(); }

}  // namespace antecipacaoPreferencias

using namespace antecipacaoPreferencias;

TfrmPrefAntecipacaoBaixa::TfrmPrefAntecipacaoBaixa(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmPrefAntecipacaoBaixa"));
  setWindowTitle(QStringLiteral("Preferências p/ Antecipação de Baixa"));
  auto* f = new QFormLayout(pnlCentro);
  auto combo = [&](const char* nome, const QString& rotulo, const QString& sql) {
    auto* c = new QComboBox(pnlCentro);
    c->setObjectName(QLatin1String(nome));
    c->setMinimumContentsLength(30);
    Enche(c, sql);
    f->addRow(rotulo, c);
    return c;
  };
  const QString tops = QStringLiteral(
      "SELECT CODTIPOPER AS CODIGO, MAX(DESCROPER) AS NOME FROM TGFTOP WHERE TIPMOV = '%1' AND ATIVO = 'S'"
      " AND CODTIPOPER <> 0 GROUP BY CODTIPOPER ORDER BY 2");
  cmbTop = combo("cmbTop", QStringLiteral("TOP (*):"), tops.arg(QLatin1Char('I')));
  cmbTipTit = combo("cmbTipTit", QStringLiteral("Tipo de Título (*):"),
                    QStringLiteral("SELECT CODTIPTIT AS CODIGO, DESCRTIPTIT AS NOME FROM TGFTIT ORDER BY 2"));
  cmbNatureza = combo("cmbNatureza", QStringLiteral("Natureza (*):"),
                      QStringLiteral("SELECT CODNAT AS CODIGO, DESCRNAT AS NOME FROM TGFNAT ORDER BY 2"));
  cmbCenCus = combo("cmbCenCus", QStringLiteral("Centro de Resultado (*):"),
                    QStringLiteral("SELECT CODCENCUS AS CODIGO, DESCRCENCUS AS NOME FROM TSICUS ORDER BY 2"));
  cmbConta = combo("cmbConta", QStringLiteral("Conta Bancária da Baixa (*):"),
                   QStringLiteral("SELECT CODCTABCOINT AS CODIGO, DESCRICAO AS NOME FROM TSICTA WHERE ATIVA = 'S' ORDER BY 2"));
  cmbTopBaixa = combo("cmbTopBaixa", QStringLiteral("TOP da Baixa (*):"), tops.arg(QLatin1Char('R')));
  cmbLancBaixa = combo("cmbLancBaixa", QStringLiteral("Lançamento da Baixa (*):"),
                       QStringLiteral("SELECT CODLANC AS CODIGO, DESCRLANCBCO AS NOME FROM TGFHBC WHERE TIPLANC = 1 ORDER BY 2"));
  ediHistBaixa = new QLineEdit(pnlCentro);
  ediHistBaixa->setObjectName(QStringLiteral("ediHistBaixa"));
  // The bank movement's history holds 45 characters.
  ediHistBaixa->setMaxLength(45);
  f->addRow(QStringLiteral("Histórico da Baixa:"), ediHistBaixa);
  cmbImpressora = new QComboBox(pnlCentro);
  cmbImpressora->setObjectName(QStringLiteral("cmbImpressora"));
  cmbImpressora->addItems(QPrinterInfo::availablePrinterNames());
  cmbImpressora->setCurrentIndex(-1);
  f->addRow(QStringLiteral("Impressora p/ Recibo (*):"), cmbImpressora);
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(btnCancela, &QPushButton::clicked, this, [this] { done(ui::mrCancel); });
  FormCreate();
  CarregaPreferencias(chave_);
}

void TfrmPrefAntecipacaoBaixa::CarregaPreferencias(const QString& chave) {
  QStringList l;
  DmTSI().CarregarConfiguracao(DmTSI().CodUsuLogado, chave, l);
  if (l.isEmpty()) return;
  auto v = [&](const char* nome) { return basesForm::Preferencia(l, QLatin1String(nome)); };
  const std::pair<QComboBox*, const char*> campos[] = {{cmbTop, "Top"},         {cmbTipTit, "TipTit"},
                                                       {cmbNatureza, "Natureza"}, {cmbCenCus, "CenCus"},
                                                       {cmbConta, "ContaBaixa"}, {cmbTopBaixa, "TopBaixa"},
                                                       {cmbLancBaixa, "LancBaixa"}};
  for (const auto& [c, nome] : campos) {
    bool ok = false;
    const int n = v(nome).toInt(&ok);
    const int i = ok ? c->findData(n) : -1;
    if (i >= 0) c->setCurrentIndex(i);
  }
  ediHistBaixa->setText(v("HistBaixa").left(45));
  const QString impressora = v("Impressora").trimmed();
  if (!impressora.isEmpty()) {
    if (cmbImpressora->findText(impressora) < 0) cmbImpressora->addItem(impressora);
    cmbImpressora->setCurrentIndex(cmbImpressora->findText(impressora));
  }
}

void TfrmPrefAntecipacaoBaixa::SalvaPreferencias(const QString& chave) {
  QStringList l;
  DmTSI().CarregarConfiguracao(DmTSI().CodUsuLogado, chave, l);
  auto poe = [&](const char* nome, const QString& valor) { basesForm::GravaPreferencia(l, QLatin1String(nome), valor); };
  poe("Top", QString::number(Codigo(cmbTop)));
  poe("TipTit", QString::number(Codigo(cmbTipTit)));
  poe("Natureza", QString::number(Codigo(cmbNatureza)));
  poe("CenCus", QString::number(Codigo(cmbCenCus)));
  poe("ContaBaixa", QString::number(Codigo(cmbConta)));
  poe("TopBaixa", QString::number(Codigo(cmbTopBaixa)));
  poe("LancBaixa", QString::number(Codigo(cmbLancBaixa)));
  poe("HistBaixa", ediHistBaixa->text());
  poe("Impressora", cmbImpressora->currentText().trimmed());
  DmTSI().SalvarConfiguracao(DmTSI().CodUsuLogado, chave, l);
}

void TfrmPrefAntecipacaoBaixa::btnOKClick() {
  const std::pair<QComboBox*, const char*> obrigatorios[] = {
      {cmbTop, "Informe a TOP."},
      {cmbTipTit, "Informe o tipo de título."},
      {cmbNatureza, "Informe a natureza."},
      {cmbCenCus, "Informe o centro de resultado."},
      {cmbConta, "Informe a conta bancária da baixa."},
      {cmbTopBaixa, "Informe a TOP da baixa."},
      {cmbLancBaixa, "Informe o Lançamento da baixa."}};
  for (const auto& [c, msg] : obrigatorios)
    if (Codigo(c) < 0) {
      c->setFocus();
      throw Exception(QString::fromUtf8(msg));
    }
  if (cmbImpressora->currentText().trimmed().isEmpty())
    throw Exception(QStringLiteral("Impressora para impressão do Recibo deve ser informada."));
  SalvaPreferencias(chave_);
  done(ui::mrOk);
}
