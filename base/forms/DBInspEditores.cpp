/*
 * Supplies the editors shown in the rows of the record panel and one common way to handle them
 * whatever their widget class. A row's editor is first created for its kind, then given the row's
 * settings and bound to its field, and it can be switched between fixed and editable at any time
 * after that. The combo and the memo defined here reach their field through a TLigacaoCampo: field
 * changes arrive by OnDataChange, and the user's input is stored only after the link's Edit()
 * agrees. Both raise mostrando_ while code fills the widget, so that this is not taken for input.
 */
#include "base/forms/DBInspEditores.h"

#include "base/forms/dbControle.h"
#include "base/forms/spinDBEdit.h"

#include <QFocusEvent>
#include <QStyle>
#include <climits>

#include "base/componentes/CalculadoraEdit.h"
#include "base/componentes/CalendarioEdit.h"
#include "base/componentes/PesqEdit.h"
#include "base/forms/DBInsp.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/DataSet.h"

// ---- combo ---------------------------------------------------------------------

TDBComboInspetor::TDBComboInspetor(QWidget* parent) : QComboBox(parent), link_(new TLigacaoCampo(this)) {
  setEditable(false);
  link_->OnDataChange = [this] { Mostra(); };
  // activated comes only from a choice by the user; setCurrentIndex does not emit it, so showing a
  // value never leads to a write.
  connect(this, &QComboBox::activated, this, [this](int i) { Escolheu(i); });
}

// Refilling the list moves the current index, so Mostra puts the field's value back at the end.
// With no field bound, Mostra leaves the index as Qt set it.
void TDBComboInspetor::SetItens(const QStringList& itens, const QStringList& valores) {
  mostrando_ = true;
  clear();
  addItems(itens);
  valores_ = valores;
  mostrando_ = false;
  Mostra();
}

QString TDBComboInspetor::Valor() const {
  const int i = currentIndex();
  if (i < 0) return QString();
  // With Items "Sim", "Não" and Values "S", "N", index 1 gives "N". A text with no counterpart in
  // a shorter Values list gives a null string.
  if (!valores_.isEmpty()) return i < valores_.size() ? valores_.at(i) : QString();
  return itemText(i);
}

void TDBComboInspetor::SetValor(const QString& valor) {
  mostrando_ = true;
  // A value not in the list gives -1, which leaves the combo with nothing selected.
  setCurrentIndex(valores_.isEmpty() ? findText(valor) : static_cast<int>(valores_.indexOf(valor)));
  mostrando_ = false;
}

void TDBComboInspetor::Mostra() {
  db::Field* f = link_->Field();
  if (!f) return;
  SetValor(link_->Ativo() ? f->AsString() : QString());
}

void TDBComboInspetor::Escolheu(int indice) {
  if (mostrando_) return;
  db::Field* f = link_->Field();
  if (!f) return;
  if (ReadOnly || !link_->Edit()) {
    Mostra();
    return;
  }
  // If Edit() made the link call Mostra, the old value is selected again. The choice is therefore
  // restored before Valor() reads the current index.
  mostrando_ = true;
  setCurrentIndex(indice);
  mostrando_ = false;
  Protegido([&] { f->SetAsString(Valor()); });
  Mostra();
}

// ---- memo ------------------------------------------------------------------------

TDBMemoInspetor::TDBMemoInspetor(QWidget* parent) : QPlainTextEdit(parent), link_(new TLigacaoCampo(this)) {
  link_->OnDataChange = [this] {
    db::Field* f = link_->Field();
    if (!f) return;
    // setPlainText emits textChanged; without the flag, merely showing a record would mark the
    // memo as modified.
    mostrando_ = true;
    setPlainText(link_->Ativo() ? f->AsString() : QString());
    mostrando_ = false;
  };
  connect(this, &QPlainTextEdit::textChanged, this, [this] {
    if (!mostrando_ && link_->Field()) link_->Modified = true;
  });
  link_->OnUpdateData = [this] {
    if (db::Field* f = link_->Field()) f->SetAsString(toPlainText());
  };
}

// Typing only sets Modified; the text is handed over here, when the focus leaves. If the dataset
// refuses to edit, the link is reset and nothing is stored.
void TDBMemoInspetor::Grava() {
  if (!link_->Modified || isReadOnly()) return;
  if (!link_->Edit()) {
    link_->Reset();
    return;
  }
  link_->UpdateRecord();
}

void TDBMemoInspetor::focusOutEvent(QFocusEvent* e) {
  Protegido([this] { Grava(); });
  QPlainTextEdit::focusOutEvent(e);
}

// ---- factory and binding --------------------------------------------------------------

int TagEditorInspetor(TControlType tipo) { return static_cast<int>(tipo) + 1; }

QWidget* CriaEditorInspetor(TControlType tipo, QWidget* parent) {
  QWidget* w = nullptr;
  switch (tipo) {
    case ctCalc: w = new TCalculadoraDBEdit(parent); break;
    case ctComb: w = new TDBComboInspetor(parent); break;
    case ctDate: w = new TCalendarioDBEdit(parent); break;
    case ctEdit: w = new TTovDBEdit(parent); break;
    case ctMemo: w = new TDBMemoInspetor(parent); break;
    case ctPesq: {
      auto* p = new TPesqDuplo(parent);
      p->SetWidthChave(130);
      w = p;
      break;
    }
    case ctSpin: w = new TSpinDBEdit(parent); break;
    case ctControle: w = new TDBControle(parent); break;
  }
  // The switch has no default, so a kind outside the enum ends here instead of returning null.
  if (!w) throw Exception(QStringLiteral("Controle com tipo não previsto"));
  w->setProperty("Tag", TagEditorInspetor(tipo));
  return w;
}

// A null ds is accepted: the editor gets the row's settings but stays unbound.
void LigaEditorInspetor(QWidget* editor, const TDBLine& linha, db::DataSet* ds) {
  const QString& campo = linha.FieldName();
  if (auto* p = qobject_cast<TPesqDuplo*>(editor)) {
    p->SetListTableDLG(linha.ListTableDLG);
    p->SetLookUpSource(linha.LookupSource);
    p->SetLookupField(linha.LookupField);
    p->SetLookupDisplay(linha.LookupDisplay);
    if (ds) {
      p->SetDataSet(ds);
      p->SetDataField(campo);
    }
  } else if (auto* c = qobject_cast<TDBComboInspetor*>(editor)) {
    c->SetItens(linha.Items, linha.Values);
    if (ds) {
      c->SetDataSet(ds);
      c->SetDataField(campo);
    }
  } else if (auto* m = qobject_cast<TDBMemoInspetor*>(editor)) {
    if (ds) {
      m->SetDataSet(ds);
      m->SetDataField(campo);
    }
  } else if (auto* s = qobject_cast<TSpinDBEdit*>(editor)) {
    s->MinValue = linha.MinValue;
    s->MaxValue = linha.MaxValue;
    if (ds) {
      s->SetDataSet(ds);
      s->SetDataField(campo);
    }
  } else if (auto* c = qobject_cast<TDBControle*>(editor)) {
    c->SetDSProduto(linha.DSProduto);
    c->TabParc = linha.TabParc;
    if (ds) {
      c->SetDataSet(ds);
      c->SetDataField(campo);
    }
  } else if (auto* e = qobject_cast<TTovDBEdit*>(editor)) {
    // The calculator and calendar editors have no branch of their own above, so this cast is the
    // one that can bind them.
    if (linha.Password) e->setEchoMode(QLineEdit::Password);
    if (ds) {
      e->SetDataSet(ds);
      e->SetDataField(campo);
    }
  }
}

void AplicaFixoEditor(QWidget* editor, bool fixo) {
  if (auto* p = qobject_cast<TPesqDuplo*>(editor)) {
    p->SetReadOnly(fixo);
  } else if (auto* c = qobject_cast<TDBComboInspetor*>(editor)) {
    // The list still opens on a fixed combo; Escolheu checks the flag and shows the field's value
    // again.
    c->ReadOnly = fixo;
  } else if (auto* m = qobject_cast<QPlainTextEdit*>(editor)) {
    m->setReadOnly(fixo);
  } else if (auto* e = qobject_cast<QLineEdit*>(editor)) {
    e->setReadOnly(fixo);
  }
  // A fixed editor is skipped by the Tab key but can still be clicked.
  const Qt::FocusPolicy foco = fixo ? Qt::ClickFocus : Qt::StrongFocus;
  editor->setFocusPolicy(foco);
  for (QWidget* filho : editor->findChildren<QWidget*>())
    if (filho->focusPolicy() != Qt::NoFocus) filho->setFocusPolicy(foco);
  QPalette pal = editor->palette();
  // The colour comes from the style's palette, not the editor's current one, so releasing a row
  // brings back the normal background after the grey.
  pal.setColor(QPalette::Base, editor->style()->standardPalette().color(fixo ? QPalette::Button : QPalette::Base));
  editor->setPalette(pal);
  for (QWidget* filho : editor->findChildren<QWidget*>()) filho->setPalette(pal);
}

// A combo answers with its stored value, not the text on screen. TTovEdit is tested before
// QLineEdit so that an editor matching both answers through Texto().
QString TextoEditorInspetor(const QWidget* editor) {
  if (auto* p = qobject_cast<const TPesqDuplo*>(editor)) return p->Text();
  if (auto* c = qobject_cast<const TDBComboInspetor*>(editor)) return c->Valor();
  if (auto* m = qobject_cast<const QPlainTextEdit*>(editor)) return m->toPlainText();
  if (auto* t = qobject_cast<const TTovEdit*>(editor)) return t->Texto();
  if (auto* e = qobject_cast<const QLineEdit*>(editor)) return e->text();
  return QString();
}

void MostraTextoEditorInspetor(QWidget* editor, const QString& texto) {
  if (auto* p = qobject_cast<TPesqDuplo*>(editor)) {
    p->SetText(texto);
  } else if (auto* c = qobject_cast<TDBComboInspetor*>(editor)) {
    c->SetValor(texto);
  } else if (auto* m = qobject_cast<QPlainTextEdit*>(editor)) {
    // mostrando_ is not raised here, so a memo bound to a field counts this text as modified; the
    // combo's SetValor only moves the selection.
    m->setPlainText(texto);
  } else if (auto* e = qobject_cast<QLineEdit*>(editor)) {
    e->setText(texto);
  }
}
