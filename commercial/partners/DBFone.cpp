/*
 * Shows one fixed-width phone column in three edits and joins them back into one text. A data
 * change runs from the field through SeparaFone into the edits; typing marks the link as modified,
 * and UpdateRecord leads to the OnUpdateData handler, which joins the parts and sets the field.
 * The event filter puts the dataset in edit before a key changes the text, and writes the value
 * once focus leaves the three edits. Two flags keep showing, typing and opening the edit from
 * disturbing each other.
 */
#include "commercial/partners/DBFone.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>

#include "base/componentes/TovEdit.h"
#include "base/rotinas.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace DBFone {
const char* const kErro = "Ocorreu um erro tentando salvar Fone no campo especificado!";
}  // namespace DBFone
}  // namespace

TPartesFone SeparaFone(const QString& valor, int tamanho) {
  TPartesFone p;
  if (valor.isEmpty()) return p;
  p.area = valor.mid(0, 4);
  // The value's own length counts too: in a 13-character column "001134567890" (12 characters)
  // splits into 0011, 3456 and 7890, while "0011934567890" splits into 0011, 93456 and 7890.
  if (tamanho == 12 || (tamanho == 13 && valor.size() != 13)) {
    p.prefixo = valor.mid(4, 4);
    p.linha = valor.mid(8, 4);
  } else if (tamanho == 13) {
    p.prefixo = valor.mid(4, 5);
    p.linha = valor.mid(9, 4);
  }
  return p;
}

QString JuntaFone(const TPartesFone& partes, int tamanho) {
  // The null text tells OnUpdateData to write nothing. Three empty parts are a different case:
  // they join into 12 or 13 blanks, which are written.
  if (tamanho != 12 && tamanho != 13) return QString();
  return PreencheDireita(partes.area, 4, QLatin1Char(' ')) +
         PreencheDireita(partes.prefixo, tamanho == 13 ? 5 : 4, QLatin1Char(' ')) +
         PreencheDireita(partes.linha, 4, QLatin1Char(' '));
}

TDBFone::TDBFone(QWidget* parent) : QWidget(parent), link_(new TLigacaoCampo(this)) {
  setObjectName(QStringLiteral("DBFone"));
  QFont f(QStringLiteral("Arial"));
  setFont(f);
  auto* l = new QHBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
  ediArea = new QLineEdit(this);
  ediArea->setObjectName(QStringLiteral("ediArea"));
  // The character after the semicolon makes a blank stand for each position not typed. The prefix
  // gets its mask in DataChange, because its length depends on the column's width.
  ediArea->setInputMask(QStringLiteral("(0000); "));
  ediPrefixo = new QLineEdit(this);
  ediPrefixo->setObjectName(QStringLiteral("ediPrefixo"));
  ediLinha = new QLineEdit(this);
  ediLinha->setObjectName(QStringLiteral("ediLinha"));
  ediLinha->setInputMask(QStringLiteral("0000; "));
  for (QLineEdit* e : {ediArea, ediPrefixo, ediLinha}) {
    l->addWidget(e);
    e->installEventFilter(this);
    connect(e, &QLineEdit::textEdited, this, [this] {
      if (!mostrando_) link_->Modified = true;
    });
  }
  resize(117, 25);
  link_->OnDataChange = [this] { DataChange(); };
  link_->OnUpdateData = [this] {
    db::Field* campo = link_->Field();
    const QString texto = JuntaFone(Partes(), Tamanho());
    if (!campo || texto.isNull()) return;
    // A refused edit and a failed assignment raise the same message, so callers handle one kind of
    // failure.
    if (!link_->Edit()) throw Exception(QString::fromUtf8(DBFone::kErro));
    try {
      campo->SetAsString(texto);
    } catch (const std::exception&) {
      throw Exception(QString::fromUtf8(DBFone::kErro));
    }
  };
}

void TDBFone::SetDataSet(db::DataSet* dataSet) { link_->SetDataSet(dataSet); DataChange(); }
void TDBFone::SetDataField(const QString& campo) { link_->SetDataField(campo); }
QString TDBFone::DataField() const { return link_->DataField(); }
db::DataSet* TDBFone::DataSet() const { return link_->DataSet(); }
bool TDBFone::ReadOnly() const { return ediArea->isReadOnly(); }
void TDBFone::SetReadOnly(bool readOnly) {
  link_->ReadOnly = readOnly;
  for (QLineEdit* e : {ediArea, ediPrefixo, ediLinha}) e->setReadOnly(readOnly);
}

int TDBFone::Tamanho() const {
  db::Field* f = link_->Field();
  return f ? f->Size() : 0;
}

TPartesFone TDBFone::Partes() const {
  TPartesFone p;
  // displayText keeps the blank positions that text() would drop, so "(  11)" gives "  11" and the
  // digits stay in their columns; mid(1, 4) leaves the parentheses out.
  p.area = ediArea->displayText().mid(1, 4);
  p.prefixo = ediPrefixo->displayText();
  p.linha = ediLinha->displayText();
  return p;
}

void TDBFone::DataChange() {
  // The record entering edit under the first key keeps what is shown.
  if (abrindoEdicao_) return;
  db::Field* campo = link_->Field();
  if (!campo || !link_->Ativo()) return;
  mostrando_ = true;
  const int tamanho = Tamanho();
  // The mask has to be in place before the text is set, since it limits what the edit takes: under
  // the 12-character mask the prefix 93456 would lose its last digit.
  if (tamanho == 12)
    ediPrefixo->setInputMask(QStringLiteral("0000; "));
  else if (tamanho == 13)
    ediPrefixo->setInputMask(QStringLiteral("00000; "));
  else
    ediPrefixo->setInputMask(QString());
  const QString valor = campo->IsNull() ? QString() : campo->AsString();
  if (valor.isEmpty()) {
    ediArea->clear();
    ediPrefixo->clear();
    ediLinha->clear();
  } else {
    const TPartesFone p = SeparaFone(valor, tamanho);
    ediArea->setText(p.area);
    if (tamanho == 12 || tamanho == 13) {
      ediPrefixo->setText(p.prefixo);
      ediLinha->setText(p.linha);
    }
  }
  mostrando_ = false;
  // The edits now match the field, so leaving them untouched must not write the value back.
  link_->Modified = false;
}

void TDBFone::UpdateRecord() { link_->UpdateRecord(); }

void TDBFone::AtualizaFones(QWidget* dono) {
  // findChildren returns descendants only, so a phone control passed as the widget itself is
  // updated here. An exception from one control leaves the later ones unwritten and reaches the
  // caller.
  if (auto* proprio = qobject_cast<TDBFone*>(dono)) proprio->UpdateRecord();
  for (TDBFone* f : dono->findChildren<TDBFone*>()) f->UpdateRecord();
}

bool TDBFone::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    const bool navegacao = k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab || k->key() == Qt::Key_Left ||
                           k->key() == Qt::Key_Right || k->key() == Qt::Key_Home || k->key() == Qt::Key_End;
    // A key that would change the text is dropped unless the field may be
    // edited (the dataset is put in edit here).
    if ((!navegacao && !k->text().isEmpty()) || k->key() == Qt::Key_Delete || k->key() == Qt::Key_Backspace ||
        (k->key() == Qt::Key_Insert && (k->modifiers() & Qt::ShiftModifier))) {
      if (ReadOnly()) return true;
      // Opening the edit can call back into DataChange, which would reload the three texts and
      // clear Modified while the key is still being handled.
      abrindoEdicao_ = true;
      const bool editavel = link_->Edit();
      abrindoEdicao_ = false;
      if (!editavel) return true;
    }
  } else if (e->type() == QEvent::FocusOut) {
    auto* fe = static_cast<QFocusEvent*>(e);
    QWidget* proximo = QApplication::focusWidget();
    const bool dentro = proximo == ediArea || proximo == ediPrefixo || proximo == ediLinha;
    // Moving among the three edits writes nothing, so a half-typed number is not stored between
    // parts. Switching windows or opening a popup menu does not count as leaving either.
    if (!dentro && fe->reason() != Qt::ActiveWindowFocusReason && fe->reason() != Qt::PopupFocusReason) {
      try {
        UpdateRecord();
      } catch (const std::exception& erro) {
        // An exception must not leave a Qt event handler, so the failure is reported here and
        // focus goes back to the edit that lost it.
        ReportException(erro);
        static_cast<QWidget*>(o)->setFocus();
      }
    }
  }
  return QWidget::eventFilter(o, e);
}
