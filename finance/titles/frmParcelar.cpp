/*
 * Gathers the choices for splitting a financial title into instalments and hands them over as one
 * options record. The constructor builds the controls, applies defaults and then lays the user's
 * saved preferences over them. Change handlers keep dependent controls in step, OK checks the
 * combination before closing, and closing stores the preferences again. After the dialog closes,
 * the caller reads the result through Opcoes. TGrupoEscolha supplies the radio groups, whose
 * handler runs both on a click and when the code sets the index.
 */
#include "finance/titles/frmParcelar.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/rotinas.h"
#include "base/servicos/IDmTGF.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/os/Regional.h"
#include "platform/ui/Dialogs.h"

using num::Decimal;

// ---- TGrupoEscolha ----------------------------------------------------------------------------

TGrupoEscolha::TGrupoEscolha(const QString& titulo, const QStringList& itens, QWidget* parent)
    : QGroupBox(titulo, parent), grupo_(new QButtonGroup(this)) {
  // The layout must exist before the first Adiciona, which adds its button to it.
  new QVBoxLayout(this);
  for (const QString& i : itens) Adiciona(i);
  // idClicked is emitted for clicks but not for setChecked, which is why SetItemIndex calls
  // OnClick itself.
  connect(grupo_, &QButtonGroup::idClicked, this, [this] {
    if (OnClick) Protegido(OnClick);
  });
}

void TGrupoEscolha::Adiciona(const QString& item) {
  auto* b = new QRadioButton(item, this);
  // The number of buttons before the addition becomes the id, so ids match positions: the first is
  // 0, the second 1.
  grupo_->addButton(b, grupo_->buttons().size());
  layout()->addWidget(b);
}

int TGrupoEscolha::Quantidade() const { return static_cast<int>(grupo_->buttons().size()); }

// Gives -1 while no button is checked.
int TGrupoEscolha::ItemIndex() const { return grupo_->checkedId(); }

void TGrupoEscolha::SetItemIndex(int indice) {
  // An index without a button leaves the choice as it was, for instance a saved 4 when the fifth
  // kind was not added. OnClick still runs.
  if (QAbstractButton* b = grupo_->button(indice)) b->setChecked(true);
  if (OnClick) OnClick();
}

// ---- TfrmParcelar -------------------------------------------------------------------------------

std::function<int(TfrmParcelar&)> TfrmParcelar::ExecutaModal = [](TfrmParcelar& d) { return d.exec(); };

TfrmParcelar::TfrmParcelar(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmParcelar"));
  setWindowTitle(QStringLiteral("Parcelamento"));
  auto* raiz = new QHBoxLayout(pnlCentro);
  auto* esquerda = new QVBoxLayout;
  auto* direita = new QVBoxLayout;
  raiz->addLayout(esquerda);
  raiz->addLayout(direita);
  radTipo = new TGrupoEscolha(QStringLiteral(" Tipo: "),
                              {QStringLiteral("Parcelamento com juro simples"), QStringLiteral("Parcelamento com juro composto"),
                               QStringLiteral("Parcelamento com juro composto (Fixas)"),
                               QStringLiteral("Duplicação sem Juros e sem Multa (Fixas)")},
                              pnlCentro);
  radTipo->setObjectName(QStringLiteral("radTipo"));
  esquerda->addWidget(radTipo);
  auto* campos = new QGridLayout;
  esquerda->addLayout(campos);
  // Next free row of the grid; rotulo captures it by reference and moves it on, and the rows added
  // by hand below share it.
  int linha = 0;
  auto rotulo = [&](const char* texto, QWidget* w) {
    campos->addWidget(new QLabel(QString::fromUtf8(texto), pnlCentro), linha, 0);
    campos->addWidget(w, linha++, 1);
  };
  spiParcelas = new QSpinBox(pnlCentro);
  spiParcelas->setObjectName(QStringLiteral("spiParcelas"));
  // Below 1 reaches the handler, which puts it back with its message.
  spiParcelas->setRange(0, 1000);
  spiParcelas->setValue(2);
  rotulo("Número de Parcelas:", spiParcelas);
  auto edita = [this](const char* nome) {
    auto* e = new QLineEdit(pnlCentro);
    e->setObjectName(QLatin1String(nome));
    e->setAlignment(Qt::AlignRight);
    return e;
  };
  calJuro = edita("calJuro");
  rotulo("Taxa de Juro:", calJuro);
  calMulta = edita("calMulta");
  rotulo("Taxa de Multa:", calMulta);
  comFrequencia = new QComboBox(pnlCentro);
  comFrequencia->setObjectName(QStringLiteral("comFrequencia"));
  comFrequencia->addItems(parcelar::Frequencias());
  comFrequencia->setCurrentText(QStringLiteral("Mensal"));
  rotulo("Freqüência:", comFrequencia);
  spiDias = new QSpinBox(pnlCentro);
  spiDias->setObjectName(QStringLiteral("spiDias"));
  spiDias->setRange(0, 1000);
  spiDias->setValue(1);
  lblDias = new QLabel(QStringLiteral("Intervalo de dias:"), pnlCentro);
  campos->addWidget(lblDias, linha, 0);
  campos->addWidget(spiDias, linha++, 1);
  chkEntrada = new QCheckBox(QStringLiteral("Com entrada"), pnlCentro);
  chkEntrada->setObjectName(QStringLiteral("chkEntrada"));
  calEntrada = edita("calEntrada");
  campos->addWidget(chkEntrada, linha, 0);
  campos->addWidget(calEntrada, linha++, 1);
  auto caixa = [this, esquerda](const char* nome, const char* texto, bool visivel) {
    auto* c = new QCheckBox(QString::fromUtf8(texto), pnlCentro);
    c->setObjectName(QLatin1String(nome));
    c->setVisible(visivel);
    esquerda->addWidget(c);
    return c;
  };
  chkHistorico = caixa("chkHistorico", "Acrescentar número da parcela no histórico", true);
  chkComVendProp = caixa("chkComVendProp", "Calcular parcelas do vendedor proporcional?", false);
  chkCopiarRateio = caixa("chkCopiarRateio", "Copiar Rateio para as parcelas?", false);
  chkJuroObrig = caixa("chkJuroObrig", "Calcular Juros até a Data Atual", false);
  // Interest and fine offer the same three ways of recording, in the same order.
  const QStringList gravar = {QStringLiteral("Somado ao valor"), QStringLiteral("Separado do valor"),
                              QStringLiteral("Separado do valor (Negociado)")};
  radJuros = new TGrupoEscolha(QStringLiteral(" Gravar Juros: "), gravar, pnlCentro);
  radJuros->setObjectName(QStringLiteral("radJuros"));
  radMulta = new TGrupoEscolha(QStringLiteral(" Gravar Multa: "), gravar, pnlCentro);
  radMulta->setObjectName(QStringLiteral("radMulta"));
  radVencto = new TGrupoEscolha(QStringLiteral(" Data base de vencimento: "),
                                {QStringLiteral("Vencimento original"), QStringLiteral("Negociação"), QStringLiteral("Hoje"),
                                 QStringLiteral("Informar data:")},
                                pnlCentro);
  radVencto->setObjectName(QStringLiteral("radVencto"));
  calVencto = edita("calVencto");
  calVencto->setPlaceholderText(QStringLiteral("dd/mm/aaaa"));
  // The date field sits inside the group, right under the choice "Informar data:" that enables it.
  radVencto->layout()->addWidget(calVencto);
  direita->addWidget(radJuros);
  direita->addWidget(radMulta);
  direita->addWidget(radVencto);
  lblDataJuro = new QLabel(QStringLiteral("Data base para Cálculo de juros:"), pnlCentro);
  lblDataJuro->setVisible(false);
  calDataJuro = edita("calDataJuro");
  calDataJuro->setVisible(false);
  direita->addWidget(lblDataJuro);
  direita->addWidget(calDataJuro);
  direita->addStretch();

  // Connected after the initial values were set, so building the form triggers none of these
  // handlers.
  connect(comFrequencia, &QComboBox::currentTextChanged, this, [this] { comFrequenciaChange(); });
  connect(spiParcelas, &QSpinBox::valueChanged, this, [this] { Protegido([this] { spiParcelasChange(); }); });
  connect(spiDias, &QSpinBox::valueChanged, this, [this] { Protegido([this] { spiDiasChange(); }); });
  connect(chkEntrada, &QCheckBox::clicked, this, [this] { chkEntradaClick(); });
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  // The interest and fine groups share the handler of the kind, so under duplication any other
  // choice in them is put back at once.
  radTipo->OnClick = [this] { radTipoClick(); };
  radJuros->OnClick = [this] { radTipoClick(); };
  radMulta->OnClick = [this] { radTipoClick(); };
  radVencto->OnClick = [this] { radVenctoClick(); };
  FormCreate();
  // The fifth kind where the finance settings use simple-then-compound
  // interest.
  if (dmTGF().ParametrosFinanceiro.UsaJuroSimplesCP) radTipo->Adiciona(QStringLiteral("Parcelamento com juro simples e composto"));
  // These calls run the handlers, which read all three groups and the rate fields; they therefore
  // come after everything has been created.
  radTipo->SetItemIndex(2);
  radJuros->SetItemIndex(1);
  radMulta->SetItemIndex(1);
  radVencto->SetItemIndex(0);
  chkEntradaClick();
  comFrequenciaChange();
  // Loaded after the defaults, which it overrides, and after the optional fifth kind, so that a
  // saved index 4 finds its button.
  CarregaPreferencias(QStringLiteral("FINPADU"));
  Origem = QStringLiteral("F");
  // Zero means the amount is unknown, and btnOKClick then skips its check of the down payment.
  ValorParcelar = Decimal();
}

TfrmParcelar::~TfrmParcelar() = default;

void TfrmParcelar::radTipoClick() {
  // Duplication carries no interest or fine: rates become 0 and both groups go to the
  // added-to-value choice, all disabled. Leaving it enables them again but does not bring back the
  // earlier rates or choices.
  const bool duplicacao = radTipo->ItemIndex() == parcelar::Duplicacao;
  for (QLineEdit* e : {calJuro, calMulta}) {
    e->setEnabled(!duplicacao);
    QPalette p = e->palette();
    p.setColor(QPalette::Base, palette().color(duplicacao ? QPalette::Button : QPalette::Base));
    e->setPalette(p);
    if (duplicacao) e->setText(QStringLiteral("0"));
  }
  for (TGrupoEscolha* g : {radJuros, radMulta}) {
    g->setEnabled(!duplicacao);
    if (duplicacao && g->ItemIndex() != parcelar::SomadoAoValor) {
      // The handler is taken out during the change because SetItemIndex would call it and run this
      // method again from within itself.
      auto handler = std::move(g->OnClick);
      g->SetItemIndex(parcelar::SomadoAoValor);
      g->OnClick = std::move(handler);
    }
  }
}

void TfrmParcelar::comFrequenciaChange() {
  // The day interval counts just for the custom frequency, so its label and field are hidden for
  // the others.
  const bool personalizada = comFrequencia->currentText() == QLatin1String("Personalizada");
  spiDias->setVisible(personalizada);
  lblDias->setVisible(personalizada);
}

void TfrmParcelar::spiParcelasChange() {
  if (spiParcelas->value() >= 1) return;
  // Setting 1 fires valueChanged and enters this method again, where the first line returns. The
  // exception then carries the message for the value that was typed, such as 0.
  spiParcelas->setValue(1);
  throw Exception(QStringLiteral("Número de parcelas não pode ser inferior a 1!"));
}

void TfrmParcelar::spiDiasChange() {
  if (spiDias->value() >= 1) return;
  // Works like spiParcelasChange: the value is corrected first, and the nested call ends at the
  // first line.
  spiDias->setValue(1);
  throw Exception(QStringLiteral("Intervalo de dias não pode ser inferior a 1!"));
}

void TfrmParcelar::chkEntradaClick() {
  calEntrada->setEnabled(chkEntrada->isChecked());
  // The constructor also calls this, before the window is shown; focus moves only once it is
  // visible.
  if (chkEntrada->isChecked() && isVisible()) calEntrada->setFocus();
}

// Index 3 is "Informar data:", the one choice that needs a typed date.
void TfrmParcelar::radVenctoClick() { calVencto->setEnabled(radVencto->ItemIndex() == 3); }

Decimal TfrmParcelar::ValorDe(const QLineEdit* e) {
  const QString t = e->text().trimmed();
  // Empty text counts as zero, and so does text that is not a number in the regional format;
  // neither raises an error.
  if (t.isEmpty()) return {};
  return Decimal::DeTextoRegional(t).value_or(Decimal());
}

QDate TfrmParcelar::DataDe(const QLineEdit* e) {
  TDateTime d = 0;
  // Empty or unreadable text gives an invalid QDate, which btnOKClick tests with isValid.
  if (e->text().trimmed().isEmpty() || !os::TryStrToDate(e->text().trimmed(), d)) return {};
  return os::ToQDate(d);
}

void TfrmParcelar::btnOKClick() {
  // Each check throws before done is reached, so the dialog stays open with the entries intact.
  if (radVencto->ItemIndex() == 3 && !DataDe(calVencto).isValid())
    throw Exception(QStringLiteral("Você não informou a data base de vencimento."));
  // A down payment with 1 instalment is refused; 2 is the smallest number that passes.
  if (chkEntrada->isChecked() && spiParcelas->value() < 2)
    throw Exception(QStringLiteral("Com entrada, o nro de parcelas deve ser maior que 1."));
  if (radTipo->ItemIndex() == parcelar::Duplicacao && Origem != QLatin1String("F"))
    throw Exception(QStringLiteral("Só é permitido duplicar título com origem no financeiro."));
  // The down payment may equal the whole amount: 1000 against 1000 passes, 1000.01 does not.
  // Unreadable text counts as zero here and passes.
  if (chkEntrada->isChecked() && ValorParcelar > Decimal() && ValorDe(calEntrada) > ValorParcelar)
    throw Exception(
        QStringLiteral("O valor da entrada do parcelamento não pode ser maior que o valor que deseja parcelar."));
  done(ui::mrOk);
}

void TfrmParcelar::FormShow() {
  radVenctoClick();
  spiParcelas->setFocus();
}

void TfrmParcelar::showEvent(QShowEvent* e) {
  TfTovOkCan::showEvent(e);
  FormShow();
}

void TfrmParcelar::done(int r) {
  // QDialog sends both accept and reject through done, so the choices are remembered after a
  // cancel too.
  SalvaPreferencias(QStringLiteral("FINPADU"));
  TfTovOkCan::done(r);
}

TDateTime TfrmParcelar::ProximoVencimento(TDateTime data) const {
  return parcelar::ProximoVencimento(data, comFrequencia->currentText(), spiDias->value());
}

void TfrmParcelar::BaseVencimento(QString& letra) const {
  // Indexed by the position in radVencto, so the order must match its items: position 1,
  // "Negociação", gives "N". With nothing checked the letter is empty.
  static const char* letras[] = {"O", "N", "H", "U"};
  const int i = radVencto->ItemIndex();
  letra = i >= 0 && i < 4 ? QLatin1String(letras[i]) : QString();
}

bool TfrmParcelar::FrequenciaMensal() const { return parcelar::FrequenciaMensal(comFrequencia->currentText()); }

void TfrmParcelar::CarregaPreferencias(const QString& chave) {
  TDmTSI& dm = DmTSI();
  QStringList linhas;
  dm.CarregarConfiguracao(dm.CodUsuLogado, chave, linhas);
  // With nothing saved the constructor's defaults stand.
  if (linhas.isEmpty()) return;
  QMap<QString, QString> v;
  for (const QString& l : linhas) {
    const int i = l.indexOf(QLatin1Char('='));
    // Splits at the first equals sign, so "VLRJURO=1,5" gives the name VLRJURO and the value
    // "1,5". Lines without a name or without the sign are skipped.
    if (i > 0) v[l.left(i)] = l.mid(i + 1);
  }
  // Applies a value only when it reads as an integer; a missing name yields empty text, fails the
  // conversion and leaves the control alone.
  auto inteiro = [&v](const char* nome, auto poe) {
    bool ok = false;
    const int n = v.value(QLatin1String(nome)).toInt(&ok);
    if (ok) poe(n);
  };
  // The kind has to be first: its handler disables the rate fields under duplication, and the rate
  // lines below rely on that. It also makes the saved JURO and MULTA fall back to added-to-value.
  inteiro("TIPO", [this](int n) { radTipo->SetItemIndex(n); });
  inteiro("JURO", [this](int n) { radJuros->SetItemIndex(n); });
  inteiro("MULTA", [this](int n) { radMulta->SetItemIndex(n); });
  // Raised to at least 1, so a stored 0 does not set off the handler's error message while
  // loading.
  inteiro("PARCELAS", [this](int n) { spiParcelas->setValue(std::max(1, n)); });
  inteiro("DIAS", [this](int n) { spiDias->setValue(std::max(1, n)); });
  inteiro("RADVENCTO", [this](int n) { radVencto->SetItemIndex(n); });
  // A disabled field means duplication, whose zero must not be overwritten by the stored rate.
  if (v.contains(QStringLiteral("VLRJURO")) && calJuro->isEnabled()) calJuro->setText(v.value(QStringLiteral("VLRJURO")));
  if (v.contains(QStringLiteral("VLRMULTA")) && calMulta->isEnabled()) calMulta->setText(v.value(QStringLiteral("VLRMULTA")));
  if (v.contains(QStringLiteral("FREQUENCIA"))) comFrequencia->setCurrentText(v.value(QStringLiteral("FREQUENCIA")));
  const QList<QPair<const char*, QCheckBox*>> caixas = {{"HISTORICO", chkHistorico},
                                                        {"PROPORCIONAL", chkComVendProp},
                                                        {"JUROOBRIG", chkJuroObrig},
                                                        {"COPIARRAT", chkCopiarRateio}};
  for (const auto& [nome, c] : caixas)
    if (v.contains(QLatin1String(nome))) c->setChecked(TextoToBool(v.value(QLatin1String(nome))));
  if (v.contains(QStringLiteral("DATAVENCTO"))) calVencto->setText(v.value(QStringLiteral("DATAVENCTO")));
  if (v.contains(QStringLiteral("DATAJURO"))) calDataJuro->setText(v.value(QStringLiteral("DATAJURO")));
  // Run once more so that enabled and visible states agree with what was loaded, even if some
  // names were absent.
  radTipoClick();
  radVenctoClick();
  comFrequenciaChange();
}

void TfrmParcelar::SalvaPreferencias(const QString& chave) {
  TDmTSI& dm = DmTSI();
  // The names must match those read by CarregaPreferencias. The down payment and its check box are
  // not stored, so they start afresh each time. Rates and dates are saved as typed, without
  // conversion.
  const QStringList linhas = {
      QStringLiteral("TIPO=%1").arg(radTipo->ItemIndex()),
      QStringLiteral("JURO=%1").arg(radJuros->ItemIndex()),
      QStringLiteral("MULTA=%1").arg(radMulta->ItemIndex()),
      QStringLiteral("PARCELAS=%1").arg(spiParcelas->value()),
      QStringLiteral("VLRJURO=") + calJuro->text(),
      QStringLiteral("VLRMULTA=") + calMulta->text(),
      QStringLiteral("FREQUENCIA=") + comFrequencia->currentText(),
      QStringLiteral("DIAS=%1").arg(spiDias->value()),
      QStringLiteral("HISTORICO=") + BoolToSN(chkHistorico->isChecked()),
      QStringLiteral("PROPORCIONAL=") + BoolToSN(chkComVendProp->isChecked()),
      QStringLiteral("JUROOBRIG=") + BoolToSN(chkJuroObrig->isChecked()),
      QStringLiteral("COPIARRAT=") + BoolToSN(chkCopiarRateio->isChecked()),
      QStringLiteral("DATAVENCTO=") + calVencto->text(),
      QStringLiteral("DATAJURO=") + calDataJuro->text(),
      QStringLiteral("RADVENCTO=%1").arg(radVencto->ItemIndex())};
  dm.SalvarConfiguracao(dm.CodUsuLogado, chave, linhas);
}

parcelar::TOpcoes TfrmParcelar::Opcoes() const {
  parcelar::TOpcoes o;
  o.Tipo = radTipo->ItemIndex();
  o.Parcelas = spiParcelas->value();
  o.Juro = ValorDe(calJuro);
  o.Multa = ValorDe(calMulta);
  o.Frequencia = comFrequencia->currentText();
  o.Dias = spiDias->value();
  o.ComEntrada = chkEntrada->isChecked();
  o.Entrada = ValorDe(calEntrada);
  o.Historico = chkHistorico->isChecked();
  // A disabled group counts as added to the value, whatever button it shows.
  o.GravaJuros = radJuros->isEnabled() ? radJuros->ItemIndex() : parcelar::SomadoAoValor;
  o.GravaMulta = radMulta->isEnabled() ? radMulta->ItemIndex() : parcelar::SomadoAoValor;
  // Uses isHidden rather than isVisible because the options may be read after the dialog has
  // closed: isVisible would then be false even for a box that was offered. A box left hidden
  // counts as unchecked.
  o.CopiarRateio = !chkCopiarRateio->isHidden() && chkCopiarRateio->isChecked();
  QString letra;
  BaseVencimento(letra);
  // Falls back to today, "H", when no base is selected, so the letter is never empty.
  o.BaseVencimento = letra.isEmpty() ? QLatin1Char('H') : letra.at(0);
  // Filled whichever base was chosen, and invalid when the field has no readable date; it has
  // meaning together with the letter "U".
  o.DataInformada = DataDe(calVencto);
  return o;
}
