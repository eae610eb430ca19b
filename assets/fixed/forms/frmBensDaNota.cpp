/*
 * Dialogs that tie individual assets to one item of a fiscal note. The common dialog keeps the
 * grid together with lists of codes added and removed; these stay in memory until OK, when Grava
 * passes them to bens::TBensNotaMotor and Recarrega reads the stored state again. The purchase
 * dialog adds descriptions, and the movement dialog adds meter readings for notes that need them.
 * Abre has to run before exec, since it sets the note, item, product and quantity the other
 * methods use. At the end, a service class maps each kind of note to its dialog and is registered
 * through a factory.
 */
#include "assets/fixed/forms/frmBensDaNota.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "assets/fixed/forms/frmFichaPatrimonial.h"
#include "base/DmTSI.h"
#include "base/frmFTP.h"
#include "base/conversoes.h"
#include "base/servicos/BensDaNota.h"
#include "platform/Exception.h"
#include "platform/db/DataSet.h"
#include "platform/ui/Dialogs.h"

namespace frmBensDaNota {

// The parent widget owns the button and deletes it; callers only keep the pointer.
QPushButton* Botao(QWidget* pai, const char* nome, const QString& texto) {
  auto* b = new QPushButton(texto, pai);
  b->setObjectName(QLatin1String(nome));
  return b;
}

}  // namespace frmBensDaNota

// Only builds the widgets; nothing is read until Abre. The vertical order of title, code line,
// grid and counters matters to the derived dialogs, which insert their own group at index 3,
// between the grid and the counters.
TfrmBensDaNota::TfrmBensDaNota(QWidget* pai) : QDialog(pai) {
  setObjectName(QStringLiteral("frmBensDaNota"));
  setWindowTitle(QStringLiteral("Bens da Nota Fiscal"));
  labTitulo = new QLabel(this);
  labTitulo->setObjectName(QStringLiteral("labTitulo"));
  griBem = new QTableWidget(0, 3, this);
  griBem->setObjectName(QStringLiteral("griBem"));
  griBem->setHorizontalHeaderLabels({QStringLiteral("Código do Bem"), QStringLiteral("Descrição Abreviada"),
                                     QStringLiteral("Departamento")});
  // Cells cannot be edited by hand, so rows change only through code that also updates the pending
  // lists.
  griBem->setEditTriggers(QAbstractItemView::NoEditTriggers);
  griBem->setSelectionBehavior(QAbstractItemView::SelectRows);
  griBem->horizontalHeader()->setStretchLastSection(true);
  ediCodBem = new QLineEdit(this);
  ediCodBem->setObjectName(QStringLiteral("ediCodBem"));
  pesCodBem = frmBensDaNota::Botao(this, "pesCodBem", QStringLiteral("..."));
  btnIncluir = frmBensDaNota::Botao(this, "btnIncluir", QStringLiteral("Incluir"));
  btnExcluir = frmBensDaNota::Botao(this, "btnExcluir", QStringLiteral("Excluir"));
  labQtdBens = new QLabel(this);
  labQtdBens->setObjectName(QStringLiteral("labQtdBens"));
  labQtdNota = new QLabel(this);
  labQtdNota->setObjectName(QStringLiteral("labQtdNota"));
  btnOK = frmBensDaNota::Botao(this, "btnOK", QStringLiteral("&OK"));
  btnCancela = frmBensDaNota::Botao(this, "btnCancela", QStringLiteral("&Cancelar"));
  auto* codigo = new QHBoxLayout;
  codigo->addWidget(new QLabel(QStringLiteral("Código do Bem:"), this));
  codigo->addWidget(ediCodBem, 1);
  codigo->addWidget(pesCodBem);
  codigo->addWidget(btnIncluir);
  codigo->addWidget(btnExcluir);
  auto* contadores = new QHBoxLayout;
  contadores->addWidget(new QLabel(QStringLiteral("Qtde de Bens:"), this));
  contadores->addWidget(labQtdBens);
  contadores->addSpacing(20);
  contadores->addWidget(new QLabel(QStringLiteral("Qtde da Nota:"), this));
  contadores->addWidget(labQtdNota);
  contadores->addStretch(1);
  contadores->addWidget(btnOK);
  contadores->addWidget(btnCancela);
  auto* v = new QVBoxLayout(this);
  v->addWidget(labTitulo);
  v->addLayout(codigo);
  v->addWidget(griBem, 1);
  v->addLayout(contadores);
  connect(btnIncluir, &QPushButton::clicked, this, [this] { IncluiCodigo(ediCodBem->text()); });
  connect(btnExcluir, &QPushButton::clicked, this, [this] { ExcluiLinhaAtual(); });
  connect(pesCodBem, &QPushButton::clicked, this, [this] { pesCodBemClick(); });
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(btnCancela, &QPushButton::clicked, this, &QDialog::reject);
  resize(640, 420);
}

// The fields are set first because Recarrega binds them in its queries. The integrity check
// reports through a callback that shows the question and returns true only when the user answers
// yes.
void TfrmBensDaNota::Abre(qint64 nuNota, int sequencia, qint64 qtd, int codProd) {
  nuNota_ = nuNota;
  sequencia_ = sequencia;
  qtd_ = qtd;
  codProd_ = codProd;
  bens::TBensNotaMotor(DmTSI()).VerificaIntegridade(nuNota, [](const QString& pergunta) {
    return ui::MessageDlg(pergunta + QStringLiteral("\n\rDeseja continuar?"), ui::MsgDlgType::Confirmation, ui::mbYesNo) ==
           ui::mrYes;
  });
  // Status "L" marks the note as confirmed. btnOKClick then refuses fewer assets than the item's
  // quantity, instead of offering to finish later.
  confirmada_ = DmTSI().dba.SelectValue(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
                                        conv::Nota(nuNota)).toString().trimmed() == QLatin1String("L");
  Recarrega();
}

// Rebuilds the grid from the database and forgets the pending additions and removals, so callers
// save those first when they matter.
void TfrmBensDaNota::Recarrega() {
  TDmTSI& dm = DmTSI();
  const conv::Binds p{{QStringLiteral("NUNOTA"), conv::Int(nuNota_)},
                      {QStringLiteral("SEQUENCIA"), conv::Int(sequencia_)},
                      {QStringLiteral("CODPROD"), conv::Int(codProd_)}};
  // The outer joins keep an asset of the item even when its card or location row is missing.
  // TCILOC is matched on note and sequence too, so the department shown is the one recorded by
  // this very item, not by another note.
  const QList<QVariantMap> linhas = conv::Linhas(
      dm.dba,
      QStringLiteral("SELECT IBE.CODBEM, BEM.DESCRABREV, LOC.CODDEPTO, DEP.DESCRDEP FROM TCIIBE IBE LEFT JOIN TCIBEM BEM"
                     " ON BEM.CODPROD = IBE.CODPROD AND BEM.CODBEM = IBE.CODBEM LEFT JOIN TCILOC LOC"
                     " ON LOC.CODPROD = IBE.CODPROD AND LOC.CODBEM = IBE.CODBEM AND LOC.NUNOTA = IBE.NUNOTA"
                     " AND LOC.SEQUENCIA = IBE.SEQUENCIA LEFT JOIN TFPDEP DEP ON DEP.CODDEP = LOC.CODDEPTO"
                     " WHERE IBE.NUNOTA = :NUNOTA AND IBE.SEQUENCIA = :SEQUENCIA"
                     " AND IBE.CODPROD = :CODPROD ORDER BY IBE.ORDEM"),
      p);
  griBem->setRowCount(0);
  for (const QVariantMap& l : linhas) {
    const int r = griBem->rowCount();
    griBem->insertRow(r);
    griBem->setItem(r, 0, new QTableWidgetItem(conv::TextoBruto(l, "CODBEM")));
    griBem->setItem(r, 1, new QTableWidgetItem(conv::Texto(l, "DESCRABREV")));
    griBem->setItem(r, 2, new QTableWidgetItem(
                              (QString::number(conv::Inteiro(l, "CODDEPTO")) + QStringLiteral(" - ") + conv::Texto(l, "DESCRDEP"))));
  }
  griBem->resizeColumnsToContents();
  // These codes cover the product on the whole note, not just this item. If item 1 already holds
  // asset A1, opening item 2 of the same product still refuses A1 as a duplicate. The binds reused
  // from above are the note and the product.
  codigosNota_.clear();
  for (const QVariant& v : dm.dba.SelectColumn(QStringLiteral("SELECT CODBEM FROM TCIIBE WHERE NUNOTA = :NUNOTA"
                                                              " AND CODPROD = :CODPROD"),
                                               {p[0], p[2]}))
    codigosNota_ << v.toString();
  incluidos_.clear();
  excluidos_.clear();
  AtualizaContadores();
}

// Counts saved and newly added rows alike, which is the figure btnOKClick compares with the item's
// quantity.
int TfrmBensDaNota::QtdeBens() const { return griBem->rowCount(); }

void TfrmBensDaNota::AtualizaContadores() {
  labQtdBens->setText(QString::number(QtdeBens()) + QLatin1Char(' '));
  labQtdNota->setText(QString::number(qtd_) + QLatin1Char(' '));
}

// Adds the asset to the grid and the pending lists without writing to the database. Both refusals
// come before the first change, so a rejected code leaves the dialog as it was. An empty text is
// ignored.
void TfrmBensDaNota::IncluiCodigo(const QString& texto) {
  const QString codBem = texto.trimmed();
  if (codBem.isEmpty()) return;
  if (codigosNota_.contains(codBem)) throw Exception(QStringLiteral("Já existe bem com este código: ") + codBem);
  if (!Disponivel(codBem))
    throw Exception(QStringLiteral("O Bem %1 não está disponível para o produto %2").arg(codBem).arg(codProd_));
  const int r = griBem->rowCount();
  griBem->insertRow(r);
  griBem->setItem(r, 0, new QTableWidgetItem(codBem));
  // A stored asset shows its abbreviated description.
  griBem->setItem(r, 1, new QTableWidgetItem(
                            DmTSI().dba.SelectValue(QStringLiteral("SELECT DESCRABREV FROM TCIBEM WHERE CODPROD = :CODPROD"
                                                                   " AND CODBEM = :CODBEM"),
                                                    {{QStringLiteral("CODPROD"), conv::Int(codProd_)},
                                                     {QStringLiteral("CODBEM"), conv::Txt(codBem)}})
                                .toString()
                                .trimmed()));
  // The department shows as 0 until the row is saved and Recarrega reads the stored one.
  griBem->setItem(r, 2, new QTableWidgetItem(QStringLiteral("0")));
  codigosNota_ << codBem;
  incluidos_ << codBem;
  excluidos_.removeAll(codBem);
  ediCodBem->clear();
  griBem->resizeColumnsToContents();
  AtualizaContadores();
}

// Removes the selected row in memory only; with no row selected nothing happens.
void TfrmBensDaNota::ExcluiLinhaAtual() {
  const int r = griBem->currentRow();
  if (r < 0) return;
  // The code is copied before removeRow, which deletes the cell it is read from.
  const QString codBem = griBem->item(r, 0)->text();
  griBem->removeRow(r);
  codigosNota_.removeAll(codBem);
  // An asset added in this session just leaves the list of additions, as the database never knew
  // it. Only one that was already stored becomes a pending removal. Adding X and removing it again
  // therefore leaves no trace of X in either list.
  if (!incluidos_.removeAll(codBem)) excluidos_ << codBem;
  AtualizaContadores();
}

// Offers the product's assets in the card dialog and adds the chosen ones. Codes that are
// unavailable or already on the note are skipped silently here, whereas the same code typed by
// hand raises an error; this way one such code does not stop the rest of the selection.
void TfrmBensDaNota::pesCodBemClick() {
  TfrmFichaPatrimonial ficha(this);
  if (ficha.Seleciona(codProd_) != QDialog::Accepted) return;
  for (const QString& c : ficha.Selecao)
    if (Disponivel(c) && !codigosNota_.contains(c)) IncluiCodigo(c);
}

// With a quantity of 5, six rows are always refused. Three rows are refused on a confirmed note
// and need a yes on an open one. Each refusal is an exception, so neither Grava nor accept runs
// and the typed codes stay in the dialog.
void TfrmBensDaNota::btnOKClick() {
  if (QtdeBens() > qtd_) throw Exception(QStringLiteral("A quantidade de bens não pode ser maior que a quantidade da nota."));
  if (QtdeBens() < qtd_) {
    if (confirmada_) throw Exception(QStringLiteral("A quantidade de bens não pode ser menor que a quantidade da nota."));
    if (ui::MessageDlg(QStringLiteral("A quantidade de bens está menor que a quantidade do produto.\n\rDeseja salvar os bens já "
                                      "digitados e continuar posteriormente?"),
                       ui::MsgDlgType::Confirmation, ui::mbYesNo) != ui::mrYes)
      throw Exception(QStringLiteral("Você optou por continuar digitando os bens."));
  }
  // The dialog is accepted only after Grava has returned; if saving throws, it is not closed as
  // done.
  if (Pendente()) Grava();
  accept();
}

// Extends the common dialog with the description fields of new assets. The search button is hidden
// because a purchase creates assets instead of choosing existing ones.
TfrmBensDaNotaCompra::TfrmBensDaNotaCompra(QWidget* pai) : TfrmBensDaNota(pai) {
  btnGerar = frmBensDaNota::Botao(this, "popGerarBensAut", QStringLiteral("Gerar Bens Automaticamente (sem descrição)..."));
  grpAtributos = new QGroupBox(QStringLiteral("Descrição"), this);
  grpAtributos->setObjectName(QStringLiteral("grpAtributos"));
  auto* f = new QFormLayout(grpAtributos);
  ediDescrAbrev = new QLineEdit(grpAtributos);
  ediDescrAbrev->setObjectName(QStringLiteral("ediDescrAbrev"));
  ediDescrAbrev->setMaxLength(40);
  f->addRow(QStringLiteral("Descrição Abreviada"), ediDescrAbrev);
  // The cast relies on the base constructor having installed a QVBoxLayout. Index 3 puts the group
  // just below the grid.
  static_cast<QVBoxLayout*>(layout())->insertWidget(3, grpAtributos);
  btnAlterar = frmBensDaNota::Botao(this, "btnAlterar", QStringLiteral("Alterar"));
  auto* acoes = new QHBoxLayout;
  acoes->addWidget(btnAlterar);
  acoes->addStretch(1);
  acoes->addWidget(btnGerar);
  static_cast<QVBoxLayout*>(layout())->addLayout(acoes);
  pesCodBem->setVisible(false);
  connect(btnAlterar, &QPushButton::clicked, this, [this] { AlteraLinhaAtual(); });
  // The signal's first argument is the new row, and it can be -1 when no cell is current;
  // CarregaDescricaoLinha handles that.
  connect(griBem, &QTableWidget::currentCellChanged, this, [this](int linha) { CarregaDescricaoLinha(linha); });
}

// Rebuilds the attribute editors on each opening, as they depend on the structure of the product.
void TfrmBensDaNotaCompra::Abre(qint64 nuNota, int sequencia, qint64 qtd, int codProd) {
  TfrmBensDaNota::Abre(nuNota, sequencia, qtd, codProd);
  labTitulo->setText(QStringLiteral("Compra de Bens - Produto: ") + QString::number(codProd));
  // One line per attribute of the product's structure.
  auto* f = static_cast<QFormLayout*>(grpAtributos->layout());
  // removeRow deletes the editor and its label, so the pointers must not be used afterwards and
  // the list is emptied right after the loop. The abbreviated description is not in this list and
  // keeps its row.
  for (QWidget* w : editores_) {
    f->removeRow(w);
  }
  editores_.clear();
  campos_ = bens::CamposEstrutura(DmTSI(), codProd);
  int n = 0;
  // Each field adds exactly one editor, which keeps campos_ and editores_ parallel. The other
  // methods pair them by index.
  for (const bens::CampoEstrutura& c : campos_) {
    QWidget* w = nullptr;
    if (!c.lista.isEmpty()) {
      auto* combo = new QComboBox(grpAtributos);
      // The blank first entry stands for no value; LimpaAtributos selects index 0 for that reason.
      combo->addItem(QString());
      combo->addItems(c.lista);
      w = combo;
    } else {
      auto* e = new QLineEdit(grpAtributos);
      // Type "D" gets a mask of two, two and four digits, which fixes its length. The size limit
      // is applied to the remaining types except "N" and "I", and only when it is positive.
      if (c.tipo == QLatin1String("D")) e->setInputMask(QStringLiteral("99/99/9999;_"));
      else if (c.tamanho > 0 && c.tipo != QLatin1String("N") && c.tipo != QLatin1String("I")) e->setMaxLength(c.tamanho);
      w = e;
    }
    // Names run CAMP1, CAMP2 and so on, in the order of the structure.
    w->setObjectName(QStringLiteral("CAMP%1").arg(++n));
    f->addRow(c.titulo, w);
    editores_ << w;
  }
}

// Returns the editor of the first field with this title, or null when the product has no such
// field.
QWidget* TfrmBensDaNotaCompra::Atributo(const QString& titulo) const {
  for (int i = 0; i < campos_.size(); ++i)
    if (campos_[i].titulo == titulo) return editores_.value(i);
  return nullptr;
}

// Joins the editors into the one description text, each value under its field title.
// CarregaDescricaoLinha later finds the values again by the same titles.
QString TfrmBensDaNotaCompra::TextoAtributos() const {
  QList<QPair<QString, QString>> valores;
  for (int i = 0; i < campos_.size(); ++i) {
    QString v;
    // A masked editor counts only when completely filled: a date left at 12/0 gives an empty
    // value, not a fragment. Editors without a mask give their text as typed.
    if (auto* combo = qobject_cast<QComboBox*>(editores_[i])) v = combo->currentText();
    else if (auto* e = qobject_cast<QLineEdit*>(editores_[i])) v = e->hasAcceptableInput() || e->inputMask().isEmpty() ? e->text() : QString();
    valores << qMakePair(campos_[i].titulo, v.trimmed());
  }
  return bens::TextoDosCampos(valores);
}

void TfrmBensDaNotaCompra::LimpaAtributos() {
  ediDescrAbrev->clear();
  for (QWidget* w : editores_) {
    if (auto* combo = qobject_cast<QComboBox*>(w)) combo->setCurrentIndex(0);
    else if (auto* e = qobject_cast<QLineEdit*>(w)) e->clear();
  }
}

// The code is validated before the base adds it, and the description is stored only after the base
// accepted it, so a refused code leaves no description behind.
void TfrmBensDaNotaCompra::IncluiCodigo(const QString& texto) {
  const QString codBem = texto.trimmed();
  bens::ValidaTextoCodigo(QStringLiteral("Código do Bem"), codBem);
  const QString descricao = TextoAtributos();
  TfrmBensDaNota::IncluiCodigo(codBem);
  descricoes_.insert(codBem, qMakePair(descricao, ediDescrAbrev->text().trimmed()));
  // The base appends at the end, so the last row is the new one. Its second column now takes the
  // typed abbreviation in place of the stored one.
  const int r = griBem->rowCount() - 1;
  griBem->item(r, 1)->setText(ediDescrAbrev->text().trimmed());
  griBem->resizeColumnsToContents();
  LimpaAtributos();
}

// Shows the description of the row that became current. The stored text is read once per asset and
// then kept in descricoes_, so later visits show edits not yet saved. The test for a missing cell
// covers a row that has been inserted but not filled.
void TfrmBensDaNotaCompra::CarregaDescricaoLinha(int linha) {
  if (linha < 0 || linha >= griBem->rowCount() || !griBem->item(linha, 0)) return;
  const QString codBem = griBem->item(linha, 0)->text();
  if (!descricoes_.contains(codBem)) {
    const QVariantMap bem = conv::Linha(DmTSI().dba,
                                        QStringLiteral("SELECT DESCRBEM, DESCRABREV FROM TCIBEM WHERE CODPROD = :CODPROD"
                                                       " AND CODBEM = :CODBEM"),
                                        {{QStringLiteral("CODPROD"), conv::Int(codProd_)}, {QStringLiteral("CODBEM"), conv::Txt(codBem)}});
    descricoes_.insert(codBem, qMakePair(conv::TextoBruto(bem, "DESCRBEM"), conv::Texto(bem, "DESCRABREV")));
  }
  // value() returns a temporary; binding it to a const reference keeps it alive to the end of the
  // method, so both names remain usable.
  const auto& [descricao, abrev] = descricoes_.value(codBem);
  const QHash<QString, QString> valores = bens::CarregaCamposDoTexto(descricao);
  // Clearing first matters for the combos: setCurrentText ignores a text missing from a list that
  // is not editable, so such a value leaves the blank entry selected and not the previous row's
  // choice.
  LimpaAtributos();
  ediDescrAbrev->setText(abrev);
  for (int i = 0; i < campos_.size(); ++i) {
    const QString v = valores.value(campos_[i].titulo);
    if (auto* combo = qobject_cast<QComboBox*>(editores_[i])) combo->setCurrentText(v);
    else if (auto* e = qobject_cast<QLineEdit*>(editores_[i])) e->setText(v);
  }
}

// Keeps the edited description in memory for the current row; Grava writes it later.
void TfrmBensDaNotaCompra::AlteraLinhaAtual() {
  const int r = griBem->currentRow();
  if (r < 0 || !griBem->item(r, 0)) return;
  const QString codBem = griBem->item(r, 0)->text();
  descricoes_.insert(codBem, qMakePair(TextoAtributos(), ediDescrAbrev->text().trimmed()));
  griBem->item(r, 1)->setText(ediDescrAbrev->text().trimmed());
  // An asset added in this session is not marked as altered, because its description goes along
  // when it is created. The second test keeps a code from being listed twice.
  if (!incluidos_.contains(codBem) && !alterados_.contains(codBem)) alterados_ << codBem;
}

// Sends removals first, then changed descriptions, then new assets. The final Recarrega clears the
// lists of additions and removals, while alterados_ has to be cleared here.
void TfrmBensDaNotaCompra::Grava() {
  bens::TBensNotaMotor motor(DmTSI());
  if (!excluidos_.isEmpty()) motor.ExcluiBensCompra(nuNota_, sequencia_, codProd_, excluidos_);
  QList<bens::NovoBem> alterados;
  // An asset both altered and removed is left out, since its removal was sent just above.
  for (const QString& c : alterados_)
    if (!excluidos_.contains(c)) alterados << bens::NovoBem{c, descricoes_.value(c).first, descricoes_.value(c).second, 0};
  motor.AlteraDescricoesBens(nuNota_, sequencia_, codProd_, alterados);
  alterados_.clear();
  QList<bens::NovoBem> novos;
  // New assets take their department from the parameter CODDEPTOBEM.
  for (const QString& c : incluidos_)
    novos << bens::NovoBem{c, descricoes_.value(c).first, descricoes_.value(c).second,
                           DmTSI().ParamInteiro(QStringLiteral("CODDEPTOBEM"))};
  motor.GravaBensCompra(nuNota_, sequencia_, codProd_, novos);
  Recarrega();
}

// Lets the engine create the item's assets and then reads the result into the grid.
void TfrmBensDaNotaCompra::popGerarBensAutClick(bens::TBensNotaMotor::Numeracao modo, const QString& iniciais,
                                                qint64 codDepto) {
  // Pending additions and removals are saved first, because the reload after the generation would
  // discard them.
  if (!incluidos_.isEmpty() || !excluidos_.isEmpty()) Grava();
  bens::TBensNotaMotor motor(DmTSI());
  // The wait window follows the assets made.
  std::unique_ptr<TfrmProgresso> espera;
  // The wait window is made at the first progress report, when the total is known, so a run
  // without reports shows no window. The lambda holds references to locals of this method and is
  // valid only while it runs. UltimoProgresso keeps the last count after the window is gone.
  motor.Progresso = [&](qint64 feitos, qint64 total) {
    if (!espera) espera = std::make_unique<TfrmProgresso>(this, total, QStringLiteral("Gerando Bens, Aguarde..."));
    espera->AtualizaPosicao(feitos);
    UltimoProgresso = feitos;
  };
  motor.GeraBensAutomaticamente(nuNota_, sequencia_, codProd_, modo, iniciais, codDepto);
  espera.reset();
  Recarrega();
}

// Adds the meter reading fields, hidden until Abre finds that the note uses them. The type given
// here decides the titles, the fields that may be edited and what the engine checks and saves.
TfrmBensDaNotaMovimento::TfrmBensDaNotaMovimento(bens::TipoMovBem tipo, QWidget* pai) : TfrmBensDaNota(pai), tipo_(tipo) {
  grpMedicao = new QGroupBox(QStringLiteral("Medição"), this);
  grpMedicao->setObjectName(QStringLiteral("grpMedicao"));
  auto* f = new QFormLayout(grpMedicao);
  const auto edita = [&](const char* nome, const QString& rotulo) {
    auto* e = new QLineEdit(grpMedicao);
    e->setObjectName(QLatin1String(nome));
    f->addRow(rotulo, e);
    return e;
  };
  ediMedInicio = edita("ediMedInicio", QStringLiteral("Horímetro Inicial (*)"));
  ediPrecoMedicao = edita("ediPrecoMedicao", QStringLiteral("Preço por Hora (*)"));
  ediMinMensal = edita("ediMinMensal", QStringLiteral("Mínimo Mensal (*)"));
  ediMaxDia = edita("ediMaxDia", QStringLiteral("Máximo por Dia (*)"));
  ediMedFim = edita("ediMedFim", QStringLiteral("Horímetro Final (*)"));
  grpMedicao->setVisible(false);
  static_cast<QVBoxLayout*>(layout())->insertWidget(3, grpMedicao);
  connect(ediCodBem, &QLineEdit::editingFinished, this, [this] { SincronizaMedicao(QLatin1Char('I'), ediCodBem->text()); });
  connect(griBem, &QTableWidget::currentCellChanged, this, [this](int linha) {
    if (linha >= 0 && griBem->item(linha, 0)) SincronizaMedicao(QLatin1Char('S'), griBem->item(linha, 0)->text());
  });
  // A row removed takes its typed reading along.
  connect(btnExcluir, &QPushButton::clicked, this, [this] {
    // Qt runs slots in the order they were connected, so the base has already taken the code out
    // of codigosNota_ when this filter looks for it.
    medicoes_.removeIf([this](const bens::Medicao& m) { return !codigosNota_.contains(m.codBem); });
    SincronizaMedicao(QLatin1Char('D'), QString());
  });
  switch (tipo) {
    case bens::TipoMovBem::Baixa: setWindowTitle(QStringLiteral("Bens da Nota Fiscal - Baixa")); break;
    case bens::TipoMovBem::TransfSaida: setWindowTitle(QStringLiteral("Bens da Nota Fiscal - Transf. Saída")); break;
    case bens::TipoMovBem::TransfDevol: setWindowTitle(QStringLiteral("Bens da Nota Fiscal - Transf. Devolução")); break;
    case bens::TipoMovBem::DevolucaoVenda: setWindowTitle(QStringLiteral("Bens da Nota Fiscal - Devolução de Venda")); break;
  }
}

// The base runs first and loads the grid; the engine then checks whether this kind of movement may
// be opened for the note. An exception from either prevents the caller from reaching exec.
void TfrmBensDaNotaMovimento::Abre(qint64 nuNota, int sequencia, qint64 qtd, int codProd) {
  TfrmBensDaNota::Abre(nuNota, sequencia, qtd, codProd);
  bens::TBensNotaMotor(DmTSI()).VerificaAbertura(tipo_, nuNota);
  QString titulo;
  switch (tipo_) {
    case bens::TipoMovBem::Baixa: titulo = QStringLiteral("Baixa de Bens - Produto: "); break;
    case bens::TipoMovBem::TransfSaida: titulo = QStringLiteral("Transferência de Bens - Produto: "); break;
    case bens::TipoMovBem::TransfDevol: titulo = QStringLiteral("Retorno de Bens - Produto: "); break;
    case bens::TipoMovBem::DevolucaoVenda: titulo = QStringLiteral("Devolução de Venda de Bens - Produto: "); break;
  }
  labTitulo->setText(titulo + QString::number(codProd));
  bens::TBensNotaMotor motor(DmTSI());
  medicao_ = motor.ModoMedicao(tipo_, nuNota, codProd);
  medicoes_.clear();
  // Readings from the database go to lidas_, while those typed here go to medicoes_. A note
  // without metering gets an empty table and a hidden panel.
  lidas_ = medicao_ ? motor.LeMedicoes(tipo_, nuNota, codProd) : QHash<QString, bens::Medicao>();
  grpMedicao->setVisible(medicao_);
  modoMedicao_ = QLatin1Char('*');
  // The first row's reading is shown at once; an empty grid passes an empty code, which clears the
  // panel.
  if (medicao_) SincronizaMedicao(QLatin1Char('S'), griBem->rowCount() > 0 ? griBem->item(0, 0)->text() : QString());
}

void TfrmBensDaNotaMovimento::AjustaCamposMedicao(QChar modo) {
  modoMedicao_ = modo;
  const bool saida = tipo_ == bens::TipoMovBem::TransfSaida;
  const bool inicio = saida && modo == QLatin1Char('I');
  const bool fim = tipo_ == bens::TipoMovBem::TransfDevol && (modo == QLatin1Char('I') || modo == QLatin1Char('A'));
  for (QLineEdit* e : {ediMedInicio, ediPrecoMedicao, ediMinMensal, ediMaxDia}) e->setReadOnly(!inicio);
  ediMedFim->setReadOnly(!fim);
  for (QLineEdit* e : {ediMedInicio, ediPrecoMedicao, ediMinMensal, ediMaxDia, ediMedFim}) {
    QPalette cores = e->palette();
    // Read-only fields take the button colour, so the user sees which figures can be typed.
    cores.setColor(QPalette::Base, e->isReadOnly() ? palette().color(QPalette::Button) : palette().color(QPalette::Base));
    e->setPalette(cores);
  }
}

bool TfrmBensDaNotaMovimento::SincronizaMedicao(QChar operacao, const QString& texto) {
  if (!medicao_) return false;
  const QString codBem = texto.trimmed();
  const auto mostra = [&](const bens::Medicao* m) {
    // Remembers whether the fields hold a recorded reading or not, which decides below if they
    // must be emptied for a new code.
    exibindoLida_ = m != nullptr;
    const auto t = [](const num::Decimal& v) { return v.TextoRegional(2); };
    ediMedInicio->setText(m ? t(m->medInicio) : QString());
    ediPrecoMedicao->setText(m ? t(m->precoMedicao) : QString());
    ediMinMensal->setText(m ? t(m->minMensal) : QString());
    ediMaxDia->setText(m ? t(m->maxDia) : QString());
    ediMedFim->setText(m && m->temMedFim ? t(m->medFim) : QString());
  };
  // A reading typed for this dialog's rows comes before the one read.
  const bens::Medicao* achada = nullptr;
  for (const bens::Medicao& m : medicoes_)
    if (m.codBem == codBem) achada = &m;
  // The pointer refers to the element inside the table, so neither container may change while it
  // is in use.
  if (!achada && lidas_.contains(codBem)) achada = &*lidas_.constFind(codBem);
  const bool devolucao = tipo_ == bens::TipoMovBem::TransfDevol;
  // New means typed and not yet on the note; a code already in the grid is only displayed.
  const bool codigoNovo = operacao == QLatin1Char('I') && !codigosNota_.contains(codBem);
  // The same code set again keeps what is being typed.
  if (codigoNovo && codBem == codigoMedicao_ && modoMedicao_ != QLatin1Char('*')) return achada != nullptr;
  codigoMedicao_ = codBem;
  if (achada) {
    mostra(achada);
    AjustaCamposMedicao(codigoNovo && devolucao ? QLatin1Char('A') : QLatin1Char('*'));
    return true;
  }
  if (codigoNovo && !codBem.isEmpty() && tipo_ == bens::TipoMovBem::TransfSaida) {
    // Figures already typed are kept when only the code changes, for example after correcting a
    // mistyped code. They are cleared only when they belong to a recorded reading.
    if (exibindoLida_) mostra(nullptr);
    AjustaCamposMedicao(QLatin1Char('I'));
  } else {
    mostra(nullptr);
    AjustaCamposMedicao(QLatin1Char('*'));
  }
  return false;
}

// Settles the reading before the asset is added. Without metering the asset is added directly;
// otherwise the mode chosen by SincronizaMedicao decides whether figures are collected.
void TfrmBensDaNotaMovimento::IncluiCodigo(const QString& codBem) {
  // An asset that already has its reading (the note's reading of a
  // transfer out, or a return of an asset that left without one) takes no
  // new figures.
  if (medicao_ && !SincronizaMedicao(QLatin1Char('I'), codBem) && tipo_ == bens::TipoMovBem::TransfDevol) {
    TfrmBensDaNota::IncluiCodigo(codBem);
    return;
  }
  // The mode tested here was set by the SincronizaMedicao call in the condition above, which
  // therefore has to run first. Mode * means there is nothing to type, so only the code is added.
  if (medicao_ && modoMedicao_ == QLatin1Char('*')) {
    TfrmBensDaNota::IncluiCodigo(codBem);
    return;
  }
  if (medicao_) {
    // A blank field sets informado to false and gives a default Decimal, leaving it to the caller
    // whether blank is acceptable. A text that cannot be read as a regional number is refused
    // here.
    const auto valor = [](QLineEdit* e, const QString& rotulo, bool& informado) {
      informado = !e->text().trimmed().isEmpty();
      if (!informado) return num::Decimal();
      const std::optional<num::Decimal> v = num::Decimal::DeTextoRegional(e->text().trimmed());
      if (!v) throw Exception(QStringLiteral("Campo \"%1\" deve ser informado.").arg(rotulo));
      return *v;
    };
    bens::Medicao m;
    m.codBem = codBem.trimmed();
    bool informado = false;
    if (tipo_ == bens::TipoMovBem::TransfSaida) {
      // The flag is shared by the calls that follow, so it must be tested before the next one
      // overwrites it.
      m.medInicio = valor(ediMedInicio, QStringLiteral("Horímetro Inicial"), informado);
      if (!informado) throw Exception(QStringLiteral("Campo \"Horímetro Inicial\" deve ser informado."));
      m.precoMedicao = valor(ediPrecoMedicao, QStringLiteral("Preço por Hora"), informado);
      m.minMensal = valor(ediMinMensal, QStringLiteral("Mínimo Mensal"), informado);
      if (!informado) throw Exception(QStringLiteral("Campo \"Mínimo Mensal\" deve ser informado."));
      m.maxDia = valor(ediMaxDia, QStringLiteral("Máximo por Dia"), informado);
      if (!informado) throw Exception(QStringLiteral("Campo \"Máximo por Dia\" deve ser informado."));
    } else {
      // The flag goes straight into temMedFim, so a blank final meter is recorded as not given and
      // not as a zero reading.
      m.medFim = valor(ediMedFim, QStringLiteral("Horímetro Final"), m.temMedFim);
    }
    // The figures are validated before the row is added, and the reading is kept only after the
    // base accepted the code. A failure at either step leaves no reading without its row.
    bens::TBensNotaMotor(DmTSI()).ValidaMedicao(tipo_, m);
    TfrmBensDaNota::IncluiCodigo(codBem);
    medicoes_ << m;
    // The panel shows the reading recorded; the next code starts a new one.
    SincronizaMedicao(QLatin1Char('S'), codBem);
    return;
  }
  TfrmBensDaNota::IncluiCodigo(codBem);
}

// Availability depends on the kind of movement, so the engine is asked with the type. The base
// uses the answer for typed codes and for those picked from the card.
bool TfrmBensDaNotaMovimento::Disponivel(const QString& codBem) {
  return bens::TBensNotaMotor(DmTSI()).BemDisponivel(tipo_, nuNota_, codProd_, codBem);
}

// Additions, removals and readings go to the engine in a single call. Only readings of assets
// still pending as additions are sent along.
void TfrmBensDaNotaMovimento::Grava() {
  QList<bens::Medicao> medicoes;
  for (const bens::Medicao& m : medicoes_)
    if (incluidos_.contains(m.codBem)) medicoes << m;
  bens::TBensNotaMotor(DmTSI()).GravaMovimentoBens(tipo_, nuNota_, sequencia_, codProd_, incluidos_, excluidos_, medicoes);
  medicoes_.clear();
  Recarrega();
}

// A plain list of the item's assets for rental billing. It does not derive from the common dialog
// and keeps no pending changes, so its only button just closes it.
TfrmBensDaNotaFat::TfrmBensDaNotaFat(QWidget* pai) : QDialog(pai) {
  setObjectName(QStringLiteral("frmBensDaNotaFat"));
  setWindowTitle(QStringLiteral("Bens da Nota Fiscal - Faturamento de Locação"));
  labTitulo = new QLabel(this);
  griBem = new QTableWidget(0, 1, this);
  griBem->setObjectName(QStringLiteral("griBem"));
  griBem->setHorizontalHeaderLabels({QStringLiteral("Código do Bem")});
  griBem->setEditTriggers(QAbstractItemView::NoEditTriggers);
  auto* sair = frmBensDaNota::Botao(this, "btnOK", QStringLiteral("&Sair"));
  auto* v = new QVBoxLayout(this);
  v->addWidget(labTitulo);
  v->addWidget(griBem, 1);
  v->addWidget(sair, 0, Qt::AlignRight);
  connect(sair, &QPushButton::clicked, this, &QDialog::accept);
}

// Reads the codes of this item and product, sorted by code, and replaces the rows of any earlier
// opening.
void TfrmBensDaNotaFat::Abre(qint64 nuNota, int sequencia, int codProd) {
  labTitulo->setText(QStringLiteral("Faturamento de Locação de Bens - Produto: ") + QString::number(codProd));
  const QVariantList codigos = DmTSI().dba.SelectColumn(
      QStringLiteral("SELECT CODBEM FROM TCIIBE WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA AND CODPROD = :CODPROD"
                     " ORDER BY CODBEM"),
      {{QStringLiteral("NUNOTA"), conv::Int(nuNota)},
       {QStringLiteral("SEQUENCIA"), conv::Int(sequencia)},
       {QStringLiteral("CODPROD"), conv::Int(codProd)}});
  griBem->setRowCount(static_cast<int>(codigos.size()));
  for (int i = 0; i < codigos.size(); ++i) griBem->setItem(i, 0, new QTableWidgetItem(codigos[i].toString()));
}

// Asks how generated assets are to be numbered. The proposed initials are kept in propostas_,
// because the text field is shared by both modes.
TFrmObtemTipNumeracaoBem::TFrmObtemTipNumeracaoBem(const QString& iniciaisPropostas, QWidget* pai)
    : QDialog(pai), propostas_(iniciaisPropostas) {
  setObjectName(QStringLiteral("FrmObtemTipNumeracaoBem"));
  setWindowTitle(QStringLiteral("Iniciais p/  Código do Bem"));
  radSequencial = new QRadioButton(QStringLiteral("Numeração Sequencial"), this);
  radSequencial->setObjectName(QStringLiteral("radSequencial"));
  radInicial = new QRadioButton(QStringLiteral("Inicial - Sequência"), this);
  radInicial->setObjectName(QStringLiteral("radInicial"));
  radSequencial->setChecked(true);
  labInicial = new QLabel(this);
  ediNumInicial = new QLineEdit(this);
  ediNumInicial->setObjectName(QStringLiteral("ediNumInicial"));
  pesDepto = new QLineEdit(this);
  pesDepto->setObjectName(QStringLiteral("pesDepto"));
  auto* ok = frmBensDaNota::Botao(this, "btnOK", QStringLiteral("&OK"));
  auto* g = new QGridLayout(this);
  g->addWidget(new QLabel(QStringLiteral(" Código do Bem: "), this), 0, 0, 1, 2);
  g->addWidget(radSequencial, 1, 0, 1, 2);
  g->addWidget(radInicial, 2, 0, 1, 2);
  g->addWidget(labInicial, 3, 0);
  g->addWidget(ediNumInicial, 3, 1);
  g->addWidget(new QLabel(QStringLiteral("Departamento:"), this), 4, 0);
  g->addWidget(pesDepto, 4, 1);
  g->addWidget(ok, 5, 1, Qt::AlignRight);
  // One connection is enough: the two buttons exclude each other, so choosing either one toggles
  // this one.
  connect(radSequencial, &QRadioButton::toggled, this, [this] { radTipoNumeracaoClick(); });
  connect(ok, &QPushButton::clicked, this, [this] { btnOKClick(); });
  // The sequential button was checked before the signal was connected, so the label and the code
  // are filled in by this direct call.
  radTipoNumeracaoClick();
}

bens::TBensNotaMotor::Numeracao TFrmObtemTipNumeracaoBem::Modo() const {
  return radInicial->isChecked() ? bens::TBensNotaMotor::Numeracao::InicialSequencia
                                 : bens::TBensNotaMotor::Numeracao::Sequencial;
}

// Refills the field at each change of mode. Sequential shows the engine's next code in a disabled
// field; the other mode puts the proposed initials back, so initials edited earlier are lost on
// switching away and returning.
void TFrmObtemTipNumeracaoBem::radTipoNumeracaoClick() {
  const bool inicial = radInicial->isChecked();
  ediNumInicial->setEnabled(inicial);
  labInicial->setText((inicial ? radInicial : radSequencial)->text() + QLatin1Char(':'));
  ediNumInicial->setText(inicial ? propostas_ : bens::TBensNotaMotor(DmTSI()).ProximoCodigoSequencial());
}

// The trimmed text is written back, so what is validated is also what the caller reads. A refusal
// thrown by the check keeps accept from running.
void TFrmObtemTipNumeracaoBem::btnOKClick() {
  ediNumInicial->setText(ediNumInicial->text().trimmed());
  bens::ValidaTextoCodigo(labInicial->text(), ediNumInicial->text());
  accept();
}

namespace frmBensDaNota {

// The note items' asset service: each entry opens its dialog modally.
class TBensDaNotaJanelas : public TBensDaNota {
 public:
  using TBensDaNota::TBensDaNota;
  // The item's position, product and quantity come from the current row of the data set. The cast
  // drops a fraction of the quantity, so 2.7 becomes 2.
  void Compra(db::DataSet& itens) override {
    TfrmBensDaNotaCompra f;
    f.Abre(itens.FieldByName(QStringLiteral("NUNOTA")).AsInteger(),
           static_cast<int>(itens.FieldByName(QStringLiteral("SEQUENCIA")).AsInteger()),
           static_cast<qint64>(itens.FieldByName(QStringLiteral("QTDNEG")).AsFloat()),
           static_cast<int>(itens.FieldByName(QStringLiteral("CODPROD")).AsInteger()));
    f.exec();
  }
  // These entries receive the product before the quantity, while Abre expects the quantity first.
  // Mostra reorders them; as both are integers, the compiler would not notice a swap.
  void Baixa(qint64 n, qint64 s, int p, qint64 q) override { Mostra<TfrmBensDaNotaBaixa>(n, s, p, q); }
  void TransfSaida(qint64 n, qint64 s, int p, qint64 q) override { Mostra<TfrmBensDaNotaTransfSaida>(n, s, p, q); }
  void TransfDevol(qint64 n, qint64 s, int p, qint64 q) override { Mostra<TfrmBensDaNotaTransfDevol>(n, s, p, q); }
  void DevolucaoVenda(qint64 n, qint64 s, int p, qint64 q) override { Mostra<TfrmBensDaNotaDevolucaoVenda>(n, s, p, q); }
  // Opened without Mostra, because this dialog's Abre takes no quantity.
  void Faturamento(qint64 n, qint64 s, int p) override {
    TfrmBensDaNotaFat f;
    f.Abre(n, static_cast<int>(s), p);
    f.exec();
  }

 private:
  // Creates the dialog, loads it and blocks until it is closed. The result of exec is not needed,
  // since the dialog saves its own changes before accepting.
  template <class Janela>
  static void Mostra(qint64 nuNota, qint64 sequencia, int codProd, qint64 qtd) {
    Janela f;
    f.Abre(nuNota, static_cast<int>(sequencia), qtd, codProd);
    f.exec();
  }
};

}  // namespace frmBensDaNota

// Gives the registry a factory and not an instance; each call of it makes a new service object.
void RegistraJanelasBensDaNota() {
  RegistroBensDaNota::Registra([] { return new frmBensDaNota::TBensDaNotaJanelas(); });
}
