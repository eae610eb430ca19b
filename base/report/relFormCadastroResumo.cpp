// Breaks (lower panel of the Ordem page) and the Resumo page of the report
// definition editor: the RESUMO letters, the PARAMSGEN lines, the logo and
// the break-field lists LISTA1 to LISTA4.
#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/forms/dualList.h"
#include "base/report/contasBancarias.h"
#include "base/report/defRelatorio.h"
#include "base/report/relFormCadastro.h"
#include "platform/Erros.h"
#include "platform/ui/Dialogs.h"

namespace {

// Enabled by its own flag (whatever its page).
bool rfrHabilitado(const QWidget* w) { return !w->testAttribute(Qt::WA_ForceDisabled); }

// The balance labels of the bank families that may print with a break.
const QStringList& rfrRotulosSaldo() {
  static const QStringList r{QStringLiteral("Saldo Real"), QStringLiteral("Saldo Banco")};
  return r;
}

}  // namespace

void TrelFormCadastro::MontaPaginaResumo() {
  auto* l = new QVBoxLayout(tbsResumo);
  // Creates one box, stores it in the member passed by reference and wires its click. With saida
  // true the click goes through chkSaidaClick, otherwise it just reports a change. The clicked
  // signal comes from the user and not from setChecked, so filling the screen does not land here.
  auto marca = [this, l](QCheckBox*& c, const char* nome, const char* texto, bool saida) {
    c = new QCheckBox(QString::fromUtf8(texto), tbsResumo);
    c->setObjectName(QLatin1String(nome));
    l->addWidget(c);
    connect(c, &QCheckBox::clicked, this, [this, saida] { Protegido([&] { saida ? chkSaidaClick() : ResumoChange(); }); });
  };
  marca(chkDetalhes, "chkDetalhes", "Imprimir detalhes", true);
  marca(chkTotais, "chkTotais", "Imprimir totais", true);
  marca(chkContador, "chkContador", "Imprimir contador de registros", true);
  marca(chkFiltros, "chkFiltros", "Imprimir filtros", false);
  marca(chkFicha, "chkFicha", "Imprimir no modelo ficha", false);
  marca(chkDistinct, "chkDistinct", "Usar DISTINCT p/eliminar duplicidades", false);
  marca(chkSalvaPagina, "chkSalvaPagina", "Salvar Página:", false);
  chkSalvaPagina->setLayoutDirection(Qt::RightToLeft);
  chkSalvaPagina->hide();

  auto* linhas = new QHBoxLayout;
  lblQtdLinhas = new QLabel(QStringLiteral("Quantidade de linhas a ser impressa:"), tbsResumo);
  lblQtdLinhas->setObjectName(QStringLiteral("lblQtdLinhas"));
  spnQtdLinhas = new QSpinBox(tbsResumo);
  spnQtdLinhas->setObjectName(QStringLiteral("spnQtdLinhas"));
  spnQtdLinhas->setRange(0, 999999999);
  linhas->addWidget(lblQtdLinhas);
  linhas->addWidget(spnQtdLinhas);
  linhas->addStretch();
  l->addLayout(linhas);
  // Unlike clicked, valueChanged also fires on setValue, so the fill count tested in ResumoChange
  // is what keeps a load from counting as an edit.
  connect(spnQtdLinhas, &QSpinBox::valueChanged, this, [this] { Protegido([&] { ResumoChange(); }); });

  auto* logo = new QGroupBox(tbsResumo);
  logo->setObjectName(QStringLiteral("grpLogomarca"));
  auto* g = new QGridLayout(logo);
  chkLogomarca = new QCheckBox(QStringLiteral("Imprimir logomarca"), logo);
  chkLogomarca->setObjectName(QStringLiteral("chkLogomarca"));
  connect(chkLogomarca, &QCheckBox::clicked, this, [this] { Protegido([&] { chkLogomarcaClick(); }); });
  g->addWidget(chkLogomarca, 0, 0, 1, 3);
  edtLogomarca = new QLineEdit(logo);
  edtLogomarca->setObjectName(QStringLiteral("edtLogomarca"));
  connect(edtLogomarca, &QLineEdit::textEdited, this, [this] { Protegido([&] { ResumoChange(); }); });
  btnLogomarca = new QPushButton(QStringLiteral("..."), logo);
  btnLogomarca->setObjectName(QStringLiteral("btnLogomarca"));
  connect(btnLogomarca, &QPushButton::clicked, this, [this] { Protegido([&] { btnLogomarcaClick(); }); });
  g->addWidget(edtLogomarca, 1, 0, 1, 2);
  g->addWidget(btnLogomarca, 1, 2);
  // The range is set before the signal is connected: raising the minimum to 40 moves the initial 0
  // to 40 and would otherwise report a change while the page is still being built.
  auto numero = [this, g, logo](QSpinBox*& s, const char* nome, const char* rotulo, int de, int ate, int linha) {
    s = new QSpinBox(logo);
    s->setObjectName(QLatin1String(nome));
    s->setRange(de, ate);
    g->addWidget(new QLabel(QString::fromUtf8(rotulo), logo), linha, 0);
    g->addWidget(s, linha, 1);
    connect(s, &QSpinBox::valueChanged, this, [this] { Protegido([&] { ResumoChange(); }); });
  };
  numero(spnAltura, "spnAltura", "Altura:", 40, 150, 2);
  numero(spnLargura, "spnLargura", "Largura:", 40, 150, 3);
  numero(spnDistancia, "spnDistancia", "Distância:", 0, 100, 4);
  chkAmpliado = new QCheckBox(QStringLiteral("Ajustar tamanho da imagem para altura e largura"), logo);
  chkAmpliado->setObjectName(QStringLiteral("chkAmpliado"));
  connect(chkAmpliado, &QCheckBox::clicked, this, [this] { Protegido([&] { ResumoChange(); }); });
  g->addWidget(chkAmpliado, 5, 0, 1, 3);
  l->addWidget(logo);

  chkFrenteVerso = new QCheckBox(QStringLiteral("Imprimir frente e verso (Duplex)."), tbsResumo);
  chkFrenteVerso->setObjectName(QStringLiteral("chkFrenteVerso"));
  connect(chkFrenteVerso, &QCheckBox::clicked, this, [this] { Protegido([&] { ResumoChange(); }); });
  l->addWidget(chkFrenteVerso);
  l->addStretch();
  // Comes last because it enables or disables the logo controls created above, starting them in
  // step with chkLogomarca.
  chkLogomarcaClick();
}

// ---- breaks ---------------------------------------------------------------------------------------

void TrelFormCadastro::RotulaQuebras() {
  // The first four order fields name the four break levels, and a level keeps its tick while its
  // field stays at the same position. With order A, B, C and three ticks, removing B gives A, C:
  // level 1 stays, level 2 changes from B to C, so levels 2 and 3 lose their ticks, page jumps and
  // lists.
  const QStringList ordem = CamposOrdem();
  for (int n = 0; n < 4; ++n) {
    const QString titulo = n < ordem.size() ? ordem[n] : QString();
    if (titulo.isEmpty() || titulo != tituloQuebra_[n]) {
      // Unticking a level unticks the ones below it and empties their lists.
      for (int k = n; k < 4; ++k) {
        if (!chkQuebra[k]->isChecked()) continue;
        chkQuebra[k]->setChecked(false);
        chkSalta[k]->setChecked(false);
        listasQuebra_[k].clear();
      }
    }
    tituloQuebra_[n] = titulo;
    chkQuebra[n]->setText(titulo);
    chkQuebra[n]->setEnabled(!titulo.isEmpty());
  }
  AtualizaContagemQuebras();
}

// Levels are numbered from 1 and ticked without gaps: ticking 3 also ticks 1 and 2, and unticking
// 2 also unticks 3 and 4 and empties the lists of all three. Nothing is done when Mudando refuses
// the change.
void TrelFormCadastro::chkQuebraClick(int nivel) {
  if (!Mudando()) return;
  const int n = nivel - 1;
  if (chkQuebra[n]->isChecked()) {
    for (int k = 0; k < n; ++k) chkQuebra[k]->setChecked(true);
  } else {
    for (int k = n; k < 4; ++k) {
      chkQuebra[k]->setChecked(false);
      chkSalta[k]->setChecked(false);
      listasQuebra_[k].clear();
    }
  }
  AtualizaContagemQuebras();
  // chkSaidaClick counts the first break as output, so unticking level 1 may have to turn the
  // details back on.
  if (nivel == 1) {
    chkSaidaClick();
    AjustaPersonalizado();
  }
}

void TrelFormCadastro::chkSaltaClick(int) { Mudando(); }

// Brings the buttons, page-jump boxes and counters in line with the ticks and lists, so it is
// called after either changes. An empty list shows no text instead of 0.
void TrelFormCadastro::AtualizaContagemQuebras() {
  for (int n = 0; n < 4; ++n) {
    const bool marcado = chkQuebra[n]->isChecked();
    btnQuebra[n]->setEnabled(marcado);
    chkSalta[n]->setEnabled(marcado);
    lblQtdQuebra[n]->setText(listasQuebra_[n].isEmpty() ? QString() : QString::number(listasQuebra_[n].size()));
  }
}

// Drops labels that can no longer be used and lets a label belong to one level. A label that is
// kept is taken out of livres, so the lower level number wins: with A and B free, the lists A, X
// and A, B become A and B.
void TrelFormCadastro::ValidaCamposQuebra() {
  QStringList livres = odOrdem->Disponiveis();
  const QStringList escolhidos = CamposEscolhidos();
  // The balance labels are added to what odOrdem offers when they were chosen as report fields;
  // otherwise a list holding one would lose it here.
  for (const QString& s : rfrRotulosSaldo())
    if (escolhidos.contains(s)) livres << s;
  for (auto& lista : listasQuebra_) {
    QStringList fica;
    for (const QString& rotulo : lista) {
      if (!livres.contains(rotulo)) continue;
      fica << rotulo;
      livres.removeOne(rotulo);
    }
    lista = fica;
  }
  AtualizaContagemQuebras();
}

void TrelFormCadastro::EscolheCamposQuebra(int nivel) {
  ValidaCamposQuebra();
  QStringList livres = odOrdem->Disponiveis();
  for (const auto& lista : listasQuebra_)
    for (const QString& r : lista) livres.removeAll(r);
  TfTovDualList d(this);
  d.setWindowTitle(QStringLiteral("Quebra %1").arg(nivel));
  d.SrcList->addItems(livres);
  d.DstList->addItems(listasQuebra_[nivel - 1]);
  d.SetButtons();
  if (ExecutaDualList(d) == ui::mrOk) {
    QStringList escolhidos;
    for (int i = 0; i < d.DstList->count(); ++i) escolhidos << d.DstList->item(i)->text();
    listasQuebra_[nivel - 1] = escolhidos;
  }
  AtualizaContagemQuebras();
}

// ---- output options -------------------------------------------------------------------------------

void TrelFormCadastro::chkSaidaClick() {
  // A report must print something: with no first break, details, totals or counter, details are
  // ticked again. setChecked does not emit clicked, so this does not call itself.
  if (!chkQuebra[0]->isChecked() && !chkDetalhes->isChecked() && !chkTotais->isChecked() &&
      !chkContador->isChecked())
    chkDetalhes->setChecked(true);
  ResumoChange();
}

void TrelFormCadastro::ResumoChange() {
  // preenchendo_ is above zero while code fills the controls; a change made then is not the user's
  // and must not reach Mudando.
  if (preenchendo_ == 0) Mudando();
}

QString TrelFormCadastro::ResumoDaTela() const {
  // RESUMO has 12 fixed positions: 0 to 3 hold the break digits, 4 to 10 the option letters and 11
  // the P; an option that is off leaves a blank. Level 1 with details and filters gives 1 at
  // position 0, D at 4 and F at 7.
  QString r(12, QLatin1Char(' '));
  for (int n = 0; n < 4; ++n)
    if (chkQuebra[n]->isChecked()) r[n] = QChar(QLatin1Char('1' + n));
  // The boxes must stay in the order of letras, since both are read with the same index;
  // ResumoParaTela repeats the two lists and must change with them.
  const QCheckBox* const opcoes[] = {chkDetalhes, chkTotais, chkContador, chkFiltros, chkFicha, chkDistinct,
                                     chkReimprime};
  const char letras[] = "DTCFAIQ";
  for (int i = 0; i < 7; ++i)
    if (opcoes[i]->isChecked()) r[4 + i] = QLatin1Char(letras[i]);
  if (!chkSalvaPagina->isHidden() && chkSalvaPagina->isChecked()) r[11] = QLatin1Char('P');
  return r;
}

void TrelFormCadastro::ResumoParaTela(const QString& resumo) {
  ++preenchendo_;
  // A break is ticked only if RotulaQuebras enabled its box, so the titles must be set before
  // RESUMO is loaded. Testing the box's own flag matters because isEnabled is also false when a
  // parent page is disabled.
  for (int n = 0; n < 4; ++n)
    chkQuebra[n]->setChecked(rfrHabilitado(chkQuebra[n]) && ResumoTemOpcao(resumo, QLatin1Char('1' + n)));
  QCheckBox* const opcoes[] = {chkDetalhes, chkTotais, chkContador, chkFiltros, chkFicha, chkDistinct, chkReimprime};
  const char letras[] = "DTCFAIQ";
  for (int i = 0; i < 7; ++i) opcoes[i]->setChecked(ResumoTemOpcao(resumo, QLatin1Char(letras[i])));
  chkSalvaPagina->setChecked(!chkSalvaPagina->isHidden() && ResumoTemOpcao(resumo, QLatin1Char('P')));
  AtualizaContagemQuebras();
  --preenchendo_;
}

void TrelFormCadastro::ParamsGenParaTela(const QString& paramsGen) {
  if (paramsGen.trimmed().isEmpty()) return;
  ++preenchendo_;
  auto inteiro = [&](const char* k) { return ParamsGenInt(paramsGen, QLatin1String(k)); };
  auto logico = [&](const char* k) { return ParamsGenBool(paramsGen, QLatin1String(k)); };
  spnMargemSuperior->setValue(inteiro("MargemSuperior"));
  spnMargemInferior->setValue(inteiro("MargemInferior"));
  spnMargemEsquerda->setValue(inteiro("MargemEsquerda"));
  spnMargemDireita->setValue(inteiro("MargemDireita"));
  spnQtdLinhas->setValue(inteiro("QtdLinhas"));
  for (int n = 0; n < 4; ++n) chkSalta[n]->setChecked(logico(QStringLiteral("SaltaPagina%1").arg(n + 1).toLatin1()));
  chkLogomarca->setChecked(logico("ImprimirLogomarca"));
  edtLogomarca->setText(ValorParamsGen(paramsGen, QStringLiteral("PathLogomarca")));
  chkAmpliado->setChecked(logico("AmpliadoLogomarca"));
  // The spin box clamps to its range: a stored height of 10 shows as 40, and 40 is what the next
  // save writes.
  spnAltura->setValue(inteiro("AlturaLogomarca"));
  spnLargura->setValue(inteiro("LarguraLogomarca"));
  spnDistancia->setValue(inteiro("DistanciaLogomarca"));
  chkFrenteVerso->setChecked(logico("chkFrenteVerso"));
  --preenchendo_;
  // setChecked does not emit clicked, so the logo controls are enabled or disabled here by hand.
  chkLogomarcaClick();
}

QString TrelFormCadastro::ParamsGenDaTela(const QString& atual) const {
  // Starting from the current text keeps lines with keys this screen does not know, and the order
  // of the lines.
  QStringList linhas = LinhasMemo(atual);
  // Replaces the first line whose key matches, ignoring case and blanks around it, or appends a
  // new one. For key QtdLinhas and value 20, a line reading qtdlinhas = 5 becomes QtdLinhas=20.
  // Just the part before the first equals sign is compared, so a value may contain that sign.
  auto poe = [&linhas](const QString& chave, const QString& valor) {
    const QString linha = chave + QLatin1Char('=') + valor;
    for (QString& l : linhas) {
      if (l.section(QLatin1Char('='), 0, 0).trimmed().compare(chave, Qt::CaseInsensitive) == 0) {
        l = linha;
        return;
      }
    }
    linhas << linha;
  };
  auto sn = [](const QCheckBox* c) { return c->isChecked() ? QStringLiteral("S") : QStringLiteral("N"); };
  poe(QStringLiteral("MargemSuperior"), QString::number(spnMargemSuperior->value()));
  poe(QStringLiteral("MargemInferior"), QString::number(spnMargemInferior->value()));
  poe(QStringLiteral("MargemEsquerda"), QString::number(spnMargemEsquerda->value()));
  poe(QStringLiteral("MargemDireita"), QString::number(spnMargemDireita->value()));
  poe(QStringLiteral("QtdLinhas"), QString::number(spnQtdLinhas->value()));
  for (int n = 0; n < 4; ++n) poe(QStringLiteral("SaltaPagina%1").arg(n + 1), sn(chkSalta[n]));
  poe(QStringLiteral("ImprimirLogomarca"), sn(chkLogomarca));
  poe(QStringLiteral("PathLogomarca"), edtLogomarca->text());
  poe(QStringLiteral("AmpliadoLogomarca"), sn(chkAmpliado));
  poe(QStringLiteral("AlturaLogomarca"), QString::number(spnAltura->value()));
  poe(QStringLiteral("LarguraLogomarca"), QString::number(spnLargura->value()));
  poe(QStringLiteral("DistanciaLogomarca"), QString::number(spnDistancia->value()));
  poe(QStringLiteral("chkFrenteVerso"), sn(chkFrenteVerso));
  return linhas.join(QStringLiteral("\r\n"));
}

// ---- logo -----------------------------------------------------------------------------------------

void TrelFormCadastro::chkLogomarcaClick() {
  if (preenchendo_ == 0) Mudando();
  const bool logo = chkLogomarca->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{edtLogomarca, btnLogomarca, spnAltura, spnLargura, spnDistancia,
                                                    chkAmpliado})
    w->setEnabled(logo);
}

void TrelFormCadastro::btnLogomarcaClick() {
  QString arquivo = edtLogomarca->text();
  if (!ui::Ui().OpenFileName(QStringLiteral("Abrir logomarca"), QStringLiteral("Arquivos bitmaps|*.bmp|Todos|*.*"),
                             QString(), arquivo))
    return;
  // Mudando is asked after the file was chosen, so a cancelled dialog changes nothing, and a
  // refused change leaves the old path. setText does not emit textEdited, so the change has to be
  // reported here.
  if (!Mudando()) return;
  edtLogomarca->setText(arquivo);
}
