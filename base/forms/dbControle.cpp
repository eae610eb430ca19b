/*
 * Adapts an edit to the control type of the current product and offers the matching pop-up. The
 * link produto_ watches TIPCONTEST; a change there runs ProdutoMudou, which clears the text, sets
 * the labels and read-only state and installs a button, remembering its type in tipoBotao_.
 * BotaoClick later chooses the pop-up by that remembered type. EscolheDataCalendario stands apart:
 * it runs the calendar in a local event loop for a given editor and then writes the bound field.
 */
#include "base/forms/dbControle.h"

#include <QEventLoop>
#include <QLabel>
#include <QListWidget>
#include <QRegularExpression>

#include "base/componentes/CalendarioEdit.h"
#include "base/componentes/PesqEdit.h"
#include "base/forms/frmLista.h"
#include "base/frmPesq.h"
#include "platform/Erros.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"

TDBControle::TDBControle(QWidget* parent) : TTovDBEdit(parent), produto_(new TLigacaoCampo(this)) {
  setObjectName(QStringLiteral("DBControle"));
  produto_->SetDataField(QStringLiteral("TIPCONTEST"));
  produto_->OnDataChange = [this] { ProdutoMudou(); };
  if (Button()) Button()->setVisible(false);
}

void TDBControle::SetDSProduto(db::DataSet* produto) {
  produto_->SetDataSet(produto);
  ProdutoMudou();
}

db::DataSet* TDBControle::DSProduto() const { return produto_->DataSet(); }

// Gives an empty string when there is no dataset, it is closed or the column is missing, so
// callers can go straight to their defaults.
QString TDBControle::Coluna(const char* nome) const {
  db::DataSet* p = produto_->DataSet();
  if (!p || !p->Active()) return QString();
  db::Field* f = p->FindField(QLatin1String(nome));
  return f ? f->AsString() : QString();
}

// Not a plain getter: with a product bound it rewrites the field's ReadOnly at every call, so a
// type other than N makes the field writable again even if it was set read-only elsewhere.
QString TDBControle::TipoControle() {
  QString tipo = Coluna("TIPCONTEST").trimmed();
  if (tipo.isEmpty()) tipo = QStringLiteral("N");
  if (produto_->DataSet())
    if (db::Field* f = GetField()) f->ReadOnly = tipo == QLatin1String("N");
  return tipo;
}

QString TDBControle::TituloControle() const {
  const QString titulo = Coluna("TITCONTEST").trimmed();
  return titulo.isEmpty() ? QStringLiteral("Controle") : titulo;
}

// For type S with the title "Cor" the label shows "Cor:", the field's label becomes "Cor" and a
// search button appears. Types I, L, N and unknown ones leave botao empty and hide the button.
void TDBControle::ProdutoMudou() {
  setText(QString());
  const QString tipo = TipoControle();
  QString rotulo;
  QString botao;
  if (tipo == QLatin1String("I")) {
    rotulo = TituloControle();
  } else if (tipo == QLatin1String("L")) {
    rotulo = QStringLiteral("Lote");
  } else if (tipo == QLatin1String("N")) {
    rotulo = QStringLiteral("Sem Controle");
  } else if (tipo == QLatin1String("P")) {
    rotulo = QStringLiteral("Parceiros");
    botao = tipo;
  } else if (tipo == QLatin1String("S")) {
    rotulo = TituloControle();
    botao = tipo;
  } else if (tipo == QLatin1String("V")) {
    rotulo = QStringLiteral("Data");
    botao = tipo;
  } else {
    rotulo = QStringLiteral("Controle");
  }
  if (LbControle) LbControle->setText(rotulo + QLatin1Char(':'));
  if (db::Field* f = GetField()) f->DisplayLabel = rotulo;
  tipoBotao_ = botao;
  if (botao.isEmpty()) {
    if (Button()) Button()->setVisible(false);
    return;
  }
  // Both arms are cast to TTovButton because the conditional operator needs one common type.
  TTovButton* novo = botao == QLatin1String("V") ? static_cast<TTovButton*>(new TCalendarioButton)
                                                 : static_cast<TTovButton*>(new TPesqButton);
  TrocaBotao(novo, [this] { Protegido([this] { BotaoClick(); }); });
  Button()->setVisible(true);
}

// Each pop-up is made at its first use and kept for the next. The search and the list are modal
// and their result is written here, while the calendar is only shown and the method returns at
// once.
void TDBControle::BotaoClick() {
  if (tipoBotao_ == QLatin1String("P")) {
    if (!TabParc) return;
    if (!pesquisa_) pesquisa_ = new TfrmPesq(this);
    pesquisa_->SetaDataSet(TabParc);
    if (pesquisa_->exec() == ui::mrOk) {
      db::Field* f = TabParc->FindField(QStringLiteral("CODPARC"));
      EscreveNoEdit(this, f && !f->IsNull() ? f->AsString() : QString());
    }
  } else if (tipoBotao_ == QLatin1String("S")) {
    if (!lista_) lista_ = new TfrmLista(this);
    lista_->Posiciona(this);
    lista_->lisControle->clear();
    const QString linhas = Coluna("LISCONTEST");
    // Options may be parted by CRLF or LF: "A\r\nB" gives A and B. The test for empty text is
    // needed because splitting an empty string would add one blank option.
    if (!linhas.isEmpty()) lista_->lisControle->addItems(linhas.split(QRegularExpression(QStringLiteral("\r?\n"))));
    lista_->Texto = text();
    lista_->Indice = -1;
    if (lista_->exec() == ui::mrOk) EscreveNoEdit(this, lista_->Texto);
  } else if (tipoBotao_ == QLatin1String("V")) {
    if (!calendario_) calendario_ = new TFCalendPop(this);
    calendario_->PreparaParaEdit(this);
    calendario_->show();
  }
}

namespace {

// Ends a local event loop when the watched window hides.
class FimAoEsconder : public QObject {
 public:
  explicit FimAoEsconder(QEventLoop& laco) : laco_(laco) {}
  bool eventFilter(QObject* o, QEvent* e) override {
    // The event is only observed and goes on to the window, which hides as usual.
    if (e->type() == QEvent::Hide) laco_.quit();
    return QObject::eventFilter(o, e);
  }

 private:
  QEventLoop& laco_;
};

}  // namespace

bool EscolheDataCalendario(QLineEdit* editor) {
  if (!editor) return false;
  std::unique_ptr<TFCalendPop> pop;
  {
    ui::Ampulheta ampulheta;
    pop = std::make_unique<TFCalendPop>(editor);
  }
  pop->PreparaParaEdit(editor);
  pop->setWindowModality(Qt::ApplicationModal);
  QEventLoop laco;
  FimAoEsconder fim(laco);
  pop->installEventFilter(&fim);
  pop->show();
  // If the window is already hidden again after show, its Hide event has passed and quit had no
  // loop to end; entering exec then would wait without end.
  if (pop->isVisible()) laco.exec();
  pop->removeEventFilter(&fim);
  // The result must be read before reset destroys the pop-up.
  const bool ok = pop->ModalResult == ui::mrOk;
  pop.reset();

  // The pop-up wrote every date picked into the editor: its text goes into
  // the bound field.
  auto* dados = qobject_cast<TTovDBEdit*>(editor);
  if (dados && dados->DataSet() && !dados->DataField().isEmpty()) {
    if (db::Field* f = dados->GetField()) {
      TLigacaoCampo* link = dados->Link();
      // Edit is asked only when the link is not editing yet; if it refuses, the field stays as it
      // was. An empty editor goes through Clear, so SetText is not given an empty date.
      if (link->Editando() || link->Edit()) {
        const bool vazio = !dados->TemConteudo();
        if (vazio) f->Clear();
        else f->SetText(dados->Texto());
        link->Modified = false;
      }
    }
  }
  return ok;
}
