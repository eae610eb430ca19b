/*
 * Edits the system-wide interest and penalty parameters kept in TSIPAR, plus one per-user option
 * of the collection screen. The constructor builds the fields and FormCreate fills them, choosing
 * between two keys for the kind of interest according to usaCP_. PreparaGerenciaCobranca, when
 * wanted, must be called after construction, because FormCreate turns that mode off. OK gathers
 * the fields into a TValores for prefJuros::Grava, which checks access, updates the rows in one
 * transaction and logs the changes; the user's option is saved only after that.
 */
#include "finance/settlement/frmPrefJuros.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "base/DmTSI.h"
#include "base/componentes/CalculadoraEdit.h"
#include "base/conversoes.h"
#include "base/rotinas.h"
#include "base/servicos/IDmTGF.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"

Q_LOGGING_CATEGORY(lcPrefJuros, "datavarro.prefjuros", QtInfoMsg)

namespace prefJuros {

QString MsgProibido() { return QStringLiteral("Alteração proibida pelo controle de acesso."); }

// The right to change is the one held on the form TfrmManutParametros, not on this window. Without
// it the exception comes before any parameter is read or written.
void Grava(TDmTSI& dm, const TValores& v, bool usaCP) {
  bool inc = true, alt = true, exc = true, prop = true, esp = true;
  dm.PegaAcessoForm(QStringLiteral("TfrmManutParametros"), inc, alt, exc, prop, esp);
  if (!alt) throw Exception(MsgProibido());
  struct TChave {
    const char* chave;
    const char* coluna;
    db::BoundValue valor;
  };
  // Index 0 of the combo is simple interest, stored as "S"; anything else is stored as "N". This
  // is used only with the key JUROSIMPLES, while JUROSIMPLESCP stores the index itself.
  const QString logico = v.escolha == 0 ? QStringLiteral("S") : QStringLiteral("N");
  const TChave chaves[] = {
      {"DIASCARCALCJURO", "INTEIRO", conv::Int(v.dias)},
      usaCP ? TChave{"JUROSIMPLESCP", "INTEIRO", conv::Int(v.escolha)} : TChave{"JUROSIMPLES", "LOGICO", conv::Txt(logico)},
      {"PERCMULTA", "NUMDEC", conv::Num(v.multa.Valor())},
      {"TAXADIAATRASO", "NUMDEC", conv::Num(v.taxa.Valor())},
  };
  // Lines are collected here and written to the log only after the commit, so a failed update
  // leaves no entry for a change that did not happen.
  QStringList registro;
  db::Transaction t(dm.dba);
  for (const TChave& c : chaves) {
    // A column name cannot be a bound parameter, so it is placed in the SQL text; it comes from
    // the fixed table above, while the values are bound.
    const QString chave = QLatin1String(c.chave), coluna = QLatin1String(c.coluna);
    // Every row of the key, the general one and the users', as they were.
    for (const QVariantMap& r :
         conv::Linhas(dm.dba, QStringLiteral("SELECT CODUSU, %1 AS VALOR FROM TSIPAR WHERE CHAVE = :CHAVE").arg(coluna),
                      {{QStringLiteral("CHAVE"), conv::Txt(chave)}}))
      registro << QStringLiteral("Usuário %1 alterou %2 (CODUSU %3): %4 -> %5")
                                           .arg(dm.CodUsuLogado)
                                           .arg(chave)
                                           .arg(r.value(QStringLiteral("CODUSU")).toString(),
                                                r.value(QStringLiteral("VALOR")).toString(), c.valor.value.toString());
    // There is no CODUSU in the condition: the general row and the users' own rows all receive the
    // same value. The old values must therefore be read before this line.
    dm.dba.ExecSQL(QStringLiteral("UPDATE TSIPAR SET %1 = :VALOR WHERE CHAVE = :CHAVE").arg(coluna),
                   {{QStringLiteral("VALOR"), c.valor}, {QStringLiteral("CHAVE"), conv::Txt(chave)}});
  }
  t.Commit();
  // Logged once written: the old and the new value of every row.
  for (const QString& linha : registro) qCInfo(lcPrefJuros).noquote() << linha;
}

}  // namespace prefJuros

// Held in a variable so that it can be replaced; code that assigns another function decides the
// result without opening the dialog.
std::function<int(TfrmPrefJuros&)> TfrmPrefJuros::ExecutaModal = [](TfrmPrefJuros& d) { return d.exec(); };

TfrmPrefJuros::TfrmPrefJuros(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmPrefJuros"));
  setWindowTitle(QStringLiteral("Preferências para o Cálculo de Juros"));
  HelpContext = 1358;
  auto* raiz = new QVBoxLayout(pnlCentro);
  auto* form = new QFormLayout;
  spiDias = new QSpinBox(pnlCentro);
  spiDias->setObjectName(QStringLiteral("spiDias"));
  // Negative days are accepted; without a set range a QSpinBox would stop at 0 and 99.
  spiDias->setRange(-999999, 999999);
  calMulta = new TCalculadoraEdit(pnlCentro);
  calMulta->setObjectName(QStringLiteral("calMulta"));
  calTaxa = new TCalculadoraEdit(pnlCentro);
  calTaxa->setObjectName(QStringLiteral("calTaxa"));
  cboJuroS = new QComboBox(pnlCentro);
  cboJuroS->setObjectName(QStringLiteral("cboJuroS"));
  cboJuroS->addItems({QStringLiteral("Simples"), QStringLiteral("Composto")});
  lblJuroS = new QLabel(pnlCentro);
  lblTaxa = new QLabel(pnlCentro);
  form->addRow(QStringLiteral("Dias de carência para cálculo de juros:"), spiDias);
  form->addRow(QStringLiteral("Percentual da Multa:"), calMulta);
  form->addRow(lblTaxa, calTaxa);
  form->addRow(lblJuroS, cboJuroS);
  raiz->addLayout(form);
  chkMostraTela = new QCheckBox(QStringLiteral("Mostrar tela de Gerência de Cobrança ao entrar no sistema"), pnlCentro);
  chkMostraTela->setObjectName(QStringLiteral("chkMostraTela"));
  raiz->addWidget(chkMostraTela);
  connect(cboJuroS, &QComboBox::currentIndexChanged, this, [this] { cboJuroSChange(); });
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  FormCreate();
}

void TfrmPrefJuros::FormCreate() {
  TfTovOkCan::FormCreate();
  resize(width(), 205);
  chkMostraTela->setVisible(false);
  GerenciaCobranca = false;
  TDmTSI& dm = DmTSI();
  const auto& p = dmTGF().ParametrosFinanceiro;
  usaCP_ = p.UsaJuroSimplesCP;
  if (usaCP_) {
    // Must be added before the stored choice is read, since the limit used there is the number of
    // items: with three items a value of 5 becomes 2, with two it would become 1.
    cboJuroS->addItem(QStringLiteral("Ambos"));
    lblJuroS->setText(QStringLiteral("Cálculo de Juros Simples e/ou Composto:"));
  } else {
    lblJuroS->setText(QStringLiteral("Cálculo de Juros Simples ou Composto:"));
  }
  const QString chaveJuro = usaCP_ ? QStringLiteral("JUROSIMPLESCP") : QStringLiteral("JUROSIMPLES");
  // Rows of one key come in CODUSU order and each overwrites the field, so the last one is what is
  // shown. For JUROSIMPLESCP the row only triggers the setting; the value comes from the loaded
  // financial parameters.
  for (const QVariantMap& r : conv::Linhas(
           dm.dba,
           QStringLiteral("SELECT CHAVE, LOGICO, INTEIRO, NUMDEC FROM TSIPAR WHERE CHAVE = :J OR CHAVE = 'PERCMULTA'"
                          " OR CHAVE = 'DIASCARCALCJURO' OR CHAVE = 'TAXADIAATRASO' ORDER BY CHAVE, CODUSU"),
           {{QStringLiteral("J"), conv::Txt(chaveJuro)}})) {
    const QString chave = r.value(QStringLiteral("CHAVE")).toString().trimmed();
    if (chave == QLatin1String("DIASCARCALCJURO"))
      spiDias->setValue(r.value(QStringLiteral("INTEIRO")).toInt());
    else if (chave == QLatin1String("JUROSIMPLES"))
      cboJuroS->setCurrentIndex(r.value(QStringLiteral("LOGICO")).toString().trimmed() == QLatin1String("S") ? 0 : 1);
    else if (chave == QLatin1String("JUROSIMPLESCP"))
      cboJuroS->setCurrentIndex(static_cast<int>(std::clamp<qint64>(p.JuroSimplesCP, -1, cboJuroS->count() - 1)));
    else if (chave == QLatin1String("PERCMULTA"))
      calMulta->setText(os::FloatToStr(r.value(QStringLiteral("NUMDEC")).toDouble()));
    else if (chave == QLatin1String("TAXADIAATRASO"))
      calTaxa->setText(os::FloatToStr(r.value(QStringLiteral("NUMDEC")).toDouble()));
  }
  // Called directly because the combo gives no signal when the stored choice is the index it
  // already has, and the rate label would then stay empty.
  cboJuroSChange();
}

// Makes room for the check box and ticks it from the user's stored line. The 12 skipped below is
// the length of "MostrarTela=", so "MostrarTela=S" leaves "S".
void TfrmPrefJuros::PreparaGerenciaCobranca() {
  resize(width(), 230);
  chkMostraTela->setVisible(true);
  GerenciaCobranca = true;
  QStringList linhas;
  DmTSI().CarregarConfiguracao(DmTSI().CodUsuLogado, QStringLiteral("PrefGerCob"), linhas);
  for (const QString& l : linhas)
    if (l.startsWith(QLatin1String("MostrarTela="))) chkMostraTela->setChecked(TextoToBool(l.mid(12)));
}

void TfrmPrefJuros::cboJuroSChange() {
  // With "Ambos" the rate is captioned as monthly, otherwise as daily. Only the caption changes;
  // the number in calTaxa is not converted.
  lblTaxa->setText(cboJuroS->currentText() == QLatin1String("Ambos") ? QStringLiteral("Percentual de Juros ( mês ):")
                                                                      : QStringLiteral("Percentual de Juro por dia de atraso:"));
}

void TfrmPrefJuros::btnOKClick() {
  TDmTSI& dm = DmTSI();
  prefJuros::TValores v;
  v.dias = spiDias->value();
  v.escolha = cboJuroS->currentIndex();
  v.multa = num::Decimal::De(calMulta->DoubleValue());
  v.taxa = num::Decimal::De(calTaxa->DoubleValue());
  // If this throws, neither the user's option below nor the closing of the window is reached.
  prefJuros::Grava(dm, v, usaCP_);
  if (GerenciaCobranca) {
    QStringList linhas;
    // The stored lines are read again and only this one is replaced or added, so other settings
    // under the key are kept.
    dm.CarregarConfiguracao(dm.CodUsuLogado, QStringLiteral("PrefGerCob"), linhas);
    bool achou = false;
    for (QString& l : linhas)
      if (l.startsWith(QLatin1String("MostrarTela="))) {
        l = QStringLiteral("MostrarTela=") + BoolToSN(chkMostraTela->isChecked());
        achou = true;
      }
    if (!achou) linhas << QStringLiteral("MostrarTela=") + BoolToSN(chkMostraTela->isChecked());
    dm.SalvarConfiguracao(dm.CodUsuLogado, QStringLiteral("PrefGerCob"), linhas);
  }
  done(ui::mrOk);
}

void RegistraPrefJuros() {
  // Lets the window be created from its class name; the parent widget passed in becomes its owner.
  ui::RegistraClasse(QStringLiteral("TfrmPrefJuros"), [](QWidget* pai) -> QWidget* { return new TfrmPrefJuros(pai); });
}
