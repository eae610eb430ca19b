/*
 * Looks codes up in a list dataset and keeps an edit, its bound field and a description in
 * agreement. The button runs the search window modally; on mrOk the list's current row supplies
 * the code, which goes into the text, into the bound field or, in key mode, into a search that
 * moves the bound dataset. The combo holds key and description pairs copied from its list and
 * selects the item that matches its current key. The double control joins edit and combo through
 * their OnExit and OnCloseUp callbacks, so replacing one of these callbacks also replaces that
 * synchronisation.
 */
#include "base/componentes/PesqEdit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QTimer>

#include "base/rotinas.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Errors.h"
#include "platform/ui/Dialogs.h"

namespace {

// The first of the ";"-separated fields.
QString PrimeiroCampo(const QString& campos) { return campos.section(QLatin1Char(';'), 0, 0).trimmed(); }

// The financial windows write a chosen code as the field's plain value,
// past its text handler.
bool DeFormFinanceiro(const QObject* dataSet) {
  static const QStringList classes{QStringLiteral("TfrmMovFinFilho"), QStringLiteral("TfrmMovFinOutros"),
                                   QStringLiteral("TfrmMovFinFrete"), QStringLiteral("TfrmRateio"),
                                   QStringLiteral("TfrmNotaFinanceiro")};
  // Climbs the ownership chain from the dataset's parent, so a dataset owned by something inside
  // such a window counts too. The class name must match exactly: a subclass with its own Q_OBJECT
  // has another name. A null dataset gives false.
  for (const QObject* o = dataSet ? dataSet->parent() : nullptr; o; o = o->parent())
    if (classes.contains(QString::fromLatin1(o->metaObject()->className()))) return true;
  return false;
}

void EntregaArvore(TfrmPesq* janela, const TArvorePesq& a) {
  janela->SetaArvore(a.DataSource, a.StateImages, a.StateIndexField, a.RootValue, a.ParentField, a.ListField,
                     a.KeyField, a.DisplayField);
}

// Keys are compared as text, so a numeric 5 matches a typed "5"; an invalid or null key becomes
// the empty text.
QString TextoDaChave(const QVariant& v) { return v.isValid() && !v.isNull() ? v.toString() : QString(); }

}  // namespace

// ---- TPesqEdit -------------------------------------------------------------------

TPesqEdit::TPesqEdit(QWidget* parent) : TTovEdit(parent) {
  TrocaBotao(new TPesqButton, [this] { AbrePesquisa(); });
  resize(70, height());
}

// Only a window already bound to this same list is unbound here; a different list reaches the
// window at the next AbrePesquisa.
void TPesqEdit::SetListTableDLG(db::DataSet* lista) {
  // The window rebuilds its field list at the next opening.
  if (pesquisa_ && lista && pesquisa_->Lista() == lista) pesquisa_->SetaDataSet(nullptr);
  lista_ = lista;
}

void TPesqEdit::AbrePesquisa() {
  // Runs before the list is read, so a handler can still choose the list or the tree settings for
  // this opening.
  if (OnClick) OnClick();
  if (EditBloqueado(this)) {
    Bipe();
    return;
  }
  if (!pesquisa_) pesquisa_ = new TfrmPesq(this);
  // The list is bound before the tree settings, so that they apply from the
  // first opening on.
  pesquisa_->SetaDataSet(lista_);
  EntregaArvore(pesquisa_, Arvore);
  pesquisa_->PermiteNaoAnalitico = PermiteNaoAnalitico;
  const int r = pesquisa_->exec();
  // lista_ is tested again after the modal run because the QPointer turns null if the dataset was
  // destroyed meanwhile.
  if (r == ui::mrOk && lista_) {
    // Only the first field counts: "A;B" reads A. A field that is missing or null empties the
    // edit.
    db::Field* f = lista_->FindField(PrimeiroCampo(LookupField));
    setText(f && !f->IsNull() ? f->AsString() : QString());
  }
  ModalResult = r;
  if (OnCloseUp) OnCloseUp();
}

bool TPesqEdit::Valida() {
  if (!lista_) return false;
  lista_->Open();
  // A match also leaves the list on the row of that code.
  if (lista_->Locate(PrimeiroCampo(LookupField), {Texto()}, 0)) return true;
  FocaControle(this, Mensagem.isEmpty() ? QStringLiteral("Campo deve estar preenchido!") : Mensagem);
  return false;
}

// ---- TPesqDBEdit -------------------------------------------------------------------

TPesqDBEdit::TPesqDBEdit(QWidget* parent) : TTovDBEdit(parent) {
  TrocaBotao(new TPesqButton, [this] { AbrePesquisa(); });
  resize(70, height());
}

// Uses isHidden() rather than isVisible(), so the answer reflects the button's own setting even
// while the form is not shown.
bool TPesqDBEdit::BotaoVisivel() const { return Button() && !Button()->isHidden(); }

void TPesqDBEdit::SetBotaoVisivel(bool visivel) {
  if (!Button()) return;
  Button()->setVisible(visivel);
  // The right margin keeps the text from running under the button; it goes back to 0 when the
  // button is hidden.
  setTextMargins(0, 0, visivel ? Button()->width() : 0, 0);
}

void TPesqDBEdit::SetListTableDLG(db::DataSet* lista) {
  if (pesquisa_ && lista && pesquisa_->Lista() == lista) pesquisa_->SetaDataSet(nullptr);
  lista_ = lista;
}

int TPesqDBEdit::MostraPesquisa() {
  if (!pesquisa_) pesquisa_ = new TfrmPesq(this);
  pesquisa_->SetaDataSet(lista_);
  EntregaArvore(pesquisa_, Arvore);
  return pesquisa_->exec();
}

void TPesqDBEdit::AbrePesquisa() {
  if (OnClick) OnClick();
  // A read-only link does not block key mode, which moves the dataset and leaves the field alone.
  // EditBloqueado stops both modes.
  if ((Link()->ReadOnly && !Chave) || EditBloqueado(this)) {
    Bipe();
    return;
  }
  const int r = MostraPesquisa();
  if (r == ui::mrOk && lista_) {
    db::Field* campo = GetField();
    db::DataSet* ds = DataSet();
    // Without a bound field the chosen code becomes plain text, as in TPesqEdit.
    if (!campo) {
      db::Field* f = lista_->FindField(PrimeiroCampo(LookupField));
      setText(f && !f->IsNull() ? f->AsString() : QString());
    } else if (Chave && ds->State() != db::DataSetState::Insert) {
      // Key mode moves the dataset. A record in Edit is cancelled first, which drops its unsaved
      // changes. A dataset in Insert does not come here: the code is written into the new record
      // by the last branch.
      if (ds->State() == db::DataSetState::Edit) ds->Cancel();
      const QStringList campos = LookupField.split(QLatin1Char(';'), Qt::SkipEmptyParts);
      if (campos.size() <= 1) {
        const QVariant valor = lista_->FieldByName(PrimeiroCampo(LookupField)).Value();
        bool achou = false;
        try {
          achou = ds->Locate(DataField(), {valor}, 0);
        } catch (const std::exception&) {
          // Searched forward from the current row, record by record.
          while (!ds->Eof() && campo->AsString() != TextoDaChave(valor)) ds->Next();
          achou = true;
        }
        (void)achou;
      } else {
        // With several fields the same names serve both sides: values are read from the list and
        // searched in the bound dataset, which must have fields so named. The single-field case
        // searches DataField() instead, so there the two names may differ.
        QVariantList valores;
        for (const QString& c : campos) valores << lista_->FieldByName(c.trimmed()).Value();
        ds->Locate(campos, valores, 0);
      }
    } else if (Link()->Editando() || Link()->AutoEdit) {
      QString valor;
      try {
        valor = lista_->FieldByName(LookupField.trimmed()).AsString();
      } catch (const std::exception&) {
        // The whole LookupField is tried as one name first. Only a text with ";" falls back to its
        // first field; a single unknown name is still reported as an error.
        if (!LookupField.contains(QLatin1Char(';'))) throw;
        valor = lista_->FieldByName(PrimeiroCampo(LookupField)).AsString();
      }
      if (!Link()->Editando()) ds->Edit();
      // A refused edit leaves at once, with ModalResult unchanged and OnCloseUp not called.
      if (!Link()->Edit()) return;
      // A field with a text handler receives the code through SetText, so the handler takes part
      // as it would for typed text; the others take the value directly.
      if (campo->OnSetText && !DeFormFinanceiro(ds)) campo->SetText(valor);
      else campo->SetValue(valor);
      Link()->Reset();
    }
  }
  ModalResult = r;
  if (OnCloseUp) OnCloseUp();
}

bool TPesqDBEdit::Valida() {
  if (!lista_) return false;
  lista_->Open();
  if (lista_->Locate(PrimeiroCampo(LookupField), {Texto()}, 0)) return true;
  FocaControle(this, Mensagem.isEmpty() ? QStringLiteral("Linha não encontrada!") : Mensagem);
  return false;
}

void TPesqDBEdit::Sair() {
  try {
    db::Field* f = GetField();
    db::DataSet* ds = DataSet();
    if (f && ds && ds->Active()) {
      const bool inserindo = ds->State() == db::DataSetState::Insert;
      // Outside key mode, and for a new record even in key mode, the text is ordinary field data
      // and is written through the link.
      if (!Chave || inserindo) {
        if (Link()->Editando() || Link()->AutoEdit) Link()->UpdateRecord();
      } else if (ds->State() == db::DataSetState::Edit && f->Text() != Texto()) {
        // A navigator key: the typed code moves the dataset (a code that
        // does not exist leaves it where it was).
        const QString digitado = Texto();
        // With record 10 in Edit and 25 typed, the edit is cancelled and 25 is searched. The typed
        // text was copied beforehand, since cancelling can put the field's stored text back into
        // the edit.
        ds->Cancel();
        ds->Locate(DataField(), {digitado}, 0);
      }
    }
  } catch (...) {
    // The rethrow skips the lines after the handler, so a failed write does not complete the exit;
    // the text is left selected for retyping.
    selectAll();
    if (hasFocus()) FocaControle(this);
    throw;
  }
  focado_ = false;
  Link()->Reset();
  // Calls TTovEdit::Sair directly, past TTovDBEdit, because the field has already been dealt with
  // above.
  TTovEdit::Sair();
}

// ---- TDBCep ------------------------------------------------------------------------

TDBCep::TDBCep(QWidget* parent) : TPesqDBEdit(parent) {
  // The backslashes make the dot and the hyphen literals, and the 0 keeps them out of the stored
  // text: 12345678 is shown as 12.345-678.
  SetMascaraPropria(QStringLiteral("99\\.999\\-999;0; "));
  SetBotaoVisivel(true);
}

void TDBCep::AbrePesquisa() {
  // With OnBtnClick set, the inherited steps do not run either: no OnClick, no blocked-edit test
  // and no OnCloseUp.
  if (OnBtnClick) OnBtnClick();
  else TPesqDBEdit::AbrePesquisa();
}

// ---- lookup combo -------------------------------------------------------------------

TDBLookupCombo::TDBLookupCombo(QWidget* parent) : QComboBox(parent), link_(new TLigacaoCampo(this)) {
  setEditable(false);
  link_->OnDataChange = [this] {
    // Without a field the key is left alone, so an unbound combo keeps what SetKeyValue gave it.
    if (db::Field* f = link_->Field()) {
      chave_ = f->Value();
      MostraChave();
    }
  };
  // activated comes only from a choice by the user, not from setCurrentIndex, so showing a key
  // does not come back as a choice.
  connect(this, &QComboBox::activated, this, [this](int i) { Escolheu(i); });
}

void TDBLookupCombo::SetDataSet(db::DataSet* dataSet) { link_->SetDataSet(dataSet); }
void TDBLookupCombo::SetDataField(const QString& campo) { link_->SetDataField(campo); }

void TDBLookupCombo::SetListSource(db::DataSet* lista) {
  // Drops the old list's signals first, or changes in that list would go on reloading this combo.
  for (auto& c : listaConexao_) disconnect(c);
  lista_ = lista;
  if (lista) {
    auto recarrega = [this] { Recarrega(); };
    listaConexao_[0] = connect(lista, &db::DataSet::ModelReset, this, recarrega);
    listaConexao_[1] = connect(lista, &db::DataSet::RowChanged, this, recarrega);
    listaConexao_[2] = connect(lista, &db::DataSet::RowRemoved, this, recarrega);
    listaConexao_[3] = connect(lista, &db::DataSet::StateChanged, this, recarrega);
  }
  Recarrega();
}

void TDBLookupCombo::SetKeyField(const QString& campo) {
  keyField_ = campo;
  Recarrega();
}

void TDBLookupCombo::SetListField(const QString& campo) {
  listField_ = campo;
  Recarrega();
}

void TDBLookupCombo::Recarrega() {
  carregando_ = true;
  clear();
  // The items are loaded only while the list is in Browse. In another state the combo stays empty,
  // and StateChanged reloads it when Browse returns; chave_ survives, so the same key is selected
  // again.
  if (lista_ && lista_->Active() && lista_->State() == db::DataSetState::Browse) {
    db::Field* chave = lista_->FindField(keyField_);
    db::Field* texto = lista_->FindField(listField_.section(QLatin1Char(';'), 0, 0));
    if (chave && texto) {
      const int n = lista_->ModelRowCount();
      for (int r = 0; r < n; ++r)
        addItem(lista_->TextAt(r, texto->Index(), true), lista_->ValueAt(r, chave->Index()));
    }
  }
  carregando_ = false;
  MostraChave();
}

void TDBLookupCombo::MostraChave() {
  const QString chave = TextoDaChave(chave_);
  // An empty key or one with no matching row ends at -1, which shows no description but leaves
  // chave_ as it is. With duplicate keys the first row wins.
  int achado = -1;
  if (!chave.isEmpty())
    for (int i = 0; i < count(); ++i)
      if (TextoDaChave(itemData(i)) == chave) {
        achado = i;
        break;
      }
  carregando_ = true;
  setCurrentIndex(achado);
  carregando_ = false;
}

void TDBLookupCombo::SetKeyValue(const QVariant& valor) {
  // Changes only what the combo shows; the bound field is written in Escolheu.
  chave_ = valor;
  MostraChave();
}

QString TDBLookupCombo::Texto() const { return currentIndex() >= 0 ? itemText(currentIndex()) : QString(); }

void TDBLookupCombo::Escolheu(int indice) {
  if (carregando_ || indice < 0 || ReadOnly) return;
  chave_ = itemData(indice);
  db::Field* f = link_->Field();
  // The field is written only if the link lets the dataset be edited. An error is reported here
  // because exceptions must not pass through Qt's signal delivery.
  if (f && link_->Edit()) {
    try {
      f->SetValue(chave_);
    } catch (const std::exception& e) {
      ReportException(e);
    }
  }
  MostraChave();
}

void TDBLookupCombo::showPopup() {
  if (ReadOnly) return;
  QComboBox::showPopup();
}

void TDBLookupCombo::hidePopup() {
  QComboBox::hidePopup();
  // Also runs when the list is closed without a choice, so handlers cannot take it as proof of a
  // new key.
  if (OnCloseUp) {
    try {
      OnCloseUp();
    } catch (const std::exception& e) {
      ReportException(e);
    }
  }
}

void TDBLookupCombo::focusOutEvent(QFocusEvent* e) {
  QComboBox::focusOutEvent(e);
  // Switching windows or opening a pop-up, the combo's own list included, does not count as
  // leaving the control.
  if (e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason || !OnExit) return;
  try {
    OnExit();
  } catch (const std::exception& ex) {
    ReportException(ex);
  }
}

// ---- TPesqDuplo ---------------------------------------------------------------------

TPesqDuplo::TPesqDuplo(QWidget* parent) : QWidget(parent) {
  QFont f = font();
  f.setFamily(QStringLiteral("Arial"));
  setFont(f);
  edit_ = new TPesqDBEdit(this);
  edit_->setObjectName(QStringLiteral("EditChave"));
  combo_ = new TDBLookupCombo(this);
  combo_->setObjectName(QStringLiteral("ComboLookup"));
  // Tab passes over the combo, which takes the focus by mouse only; the focus proxy sends focus
  // given to the whole control to the key edit.
  combo_->setFocusPolicy(Qt::ClickFocus);
  setFocusPolicy(Qt::NoFocus);
  setFocusProxy(edit_);
  edit_->installEventFilter(this);
  edit_->OnExit = [this] {
    ChaveParaDescricao();
    // The description is updated first because Valida judges by it. Moving between the edit and
    // the combo stays inside the control and checks nothing.
    if (validate_ && !Focused()) Valida();
  };
  auto descricao = [this] {
    DescricaoParaChave();
    if (validate_ && !Focused()) Valida();
  };
  combo_->OnExit = descricao;
  combo_->OnCloseUp = [this] { DescricaoParaChave(); };
  setMinimumWidth(120);
  const int altura = combo_->sizeHint().height();
  setFixedHeight(altura);
  resize(larguraChave_ + 145, altura);
  Posiciona();
}

void TPesqDuplo::Posiciona() {
  const int h = height();
  edit_->setGeometry(0, 0, larguraChave_, h);
  // At a width of 300 and a key width of 70 the combo starts at 70 and is 230 wide; qMax keeps the
  // width from going negative.
  combo_->setGeometry(larguraChave_, 0, qMax(0, width() - larguraChave_), h);
}

void TPesqDuplo::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  Posiciona();
}

void TPesqDuplo::focusInEvent(QFocusEvent* e) {
  QWidget::focusInEvent(e);
  edit_->setFocus(e->reason());
}

bool TPesqDuplo::eventFilter(QObject* o, QEvent* e) {
  if (o == edit_ && e->type() == QEvent::FocusIn)
    QTimer::singleShot(0, edit_, [this] {
      if (edit_->hasFocus()) edit_->selectAll();
    });
  return QWidget::eventFilter(o, e);
}

void TPesqDuplo::SetDataSet(db::DataSet* dataSet) {
  edit_->SetDataSet(dataSet);
  combo_->SetDataSet(dataSet);
}

void TPesqDuplo::SetDataField(const QString& campo) {
  edit_->SetDataField(campo);
  combo_->SetDataField(campo);
}

void TPesqDuplo::SetLookupField(const QString& campo) {
  combo_->SetKeyField(campo);
  edit_->LookupField = campo;
}

void TPesqDuplo::SetLookupDisplay(const QString& campo) { combo_->SetListField(campo); }
// This list feeds the combo's descriptions, while SetListTableDLG feeds the edit's search window;
// the two are set separately and may be different datasets.
void TPesqDuplo::SetLookUpSource(db::DataSet* lista) { combo_->SetListSource(lista); }
void TPesqDuplo::SetListTableDLG(db::DataSet* lista) { edit_->SetListTableDLG(lista); }

QString TPesqDuplo::Text() const { return edit_->text(); }

void TPesqDuplo::SetText(const QString& texto) {
  edit_->setText(texto);
  // The text doubles as the combo's key, so the description follows without waiting for the edit
  // to be left.
  combo_->SetKeyValue(texto);
}

void TPesqDuplo::SetChave(bool chave) { edit_->Chave = chave; }

void TPesqDuplo::SetColor(const QColor& cor) {
  for (QWidget* w : {static_cast<QWidget*>(edit_), static_cast<QWidget*>(combo_)}) {
    QPalette p = w->palette();
    // Both roles are set because the edit paints its background with Base while a non-editable
    // combo usually uses Button; Color() reads the latter back.
    p.setColor(QPalette::Base, cor);
    p.setColor(QPalette::Button, cor);
    w->setPalette(p);
  }
}

QColor TPesqDuplo::Color() const { return combo_->palette().color(QPalette::Button); }

void TPesqDuplo::SetReadOnly(bool ro) {
  edit_->setReadOnly(ro);
  combo_->ReadOnly = ro;
}

void TPesqDuplo::SetValidate(bool validar) {
  if (validar == validate_) return;
  // While the form is being built nothing is checked.
  if (window()->isVisible()) Valida();
  // Assigned after the check, so an exception from Valida leaves the setting as it was.
  validate_ = validar;
}

void TPesqDuplo::SetWidthChave(int largura) {
  // Leaves at least 40 pixels to each side: in a control 215 wide, 20 becomes 40 and 300 becomes
  // 175.
  if (largura < 40) largura = 40;
  else largura = qMin(largura, width() - 40);
  larguraChave_ = largura;
  Posiciona();
}

void TPesqDuplo::SetOnCloseUp(std::function<void()> f) {
  edit_->OnCloseUp = f;
  // The combo's callback is wrapped, not replaced, so that the key is up to date before f runs; an
  // empty f is allowed.
  combo_->OnCloseUp = [this, f] {
    DescricaoParaChave();
    if (f) f();
  };
}

bool TPesqDuplo::Focused() const { return edit_->hasFocus() || combo_->hasFocus(); }

void TPesqDuplo::ChaveParaDescricao() {
  // With both halves blank there is nothing to carry over.
  if (edit_->text().trimmed().isEmpty() && combo_->Texto().trimmed().isEmpty()) return;
  // A bound control takes the key from the field, not from the typed text; the text serves only
  // when there is no field.
  if (db::Field* f = combo_->GetField()) {
    combo_->SetKeyValue(f->Value());
  } else if (TextoDaChave(combo_->KeyValue()) != edit_->text()) {
    combo_->SetKeyValue(edit_->text());
  }
}

void TPesqDuplo::DescricaoParaChave() {
  if (edit_->text().trimmed().isEmpty() && combo_->Texto().trimmed().isEmpty()) return;
  if (db::Field* f = combo_->GetField()) {
    // Shows the field's Text(), the same form that TPesqDBEdit::Sair compares with the typed text.
    edit_->setText(f->Text());
  } else if (edit_->text() != TextoDaChave(combo_->KeyValue())) {
    edit_->setText(TextoDaChave(combo_->KeyValue()));
  }
}

void TPesqDuplo::Valida() {
  // Judged by the description: a key that matches no row shows none, and neither does a row whose
  // description is empty.
  if (combo_->Texto().isEmpty()) {
    FocaControle(edit_, Mensagem.isEmpty()
                            ? QStringLiteral("Preencha este campo com um valor válido existente no Banco de Dados!")
                            : Mensagem);
  }
  const QVariant chave = combo_->KeyValue();
  // Setting -1 and then the saved key makes the combo look its item up again. It ends on the key
  // it started with, and the bound field is not written.
  combo_->SetKeyValue(-1);
  combo_->SetKeyValue(chave);
}
