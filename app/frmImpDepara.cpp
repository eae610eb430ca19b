/*
 * Edits a table of value pairs in place and, beside it, one option stored as text in an INI file.
 * Executa binds the caller's table to the grid and runs the dialog; the first show loads the
 * option through FormShow, and btnOKClick writes it back. The pairs go straight into the caller's
 * table, so cancelling does not take them back, while the option is written only on OK. Secao and
 * Chave must be set before the dialog is shown.
 */
#include "app/frmImpDepara.h"

#include <QBrush>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/ExecutaModal.h"
#include "app/GrupoOpcoes.h"
#include "app/dmLodvar.h"
#include "base/rotinas.h"
#include "platform/ui/Application.h"
#include "platform/db/GridModel.h"
#include "platform/db/MemoryTable.h"
#include "platform/os/Regional.h"
#include "platform/ui/Dialogs.h"
#include "platform/Erros.h"

TfrmImpDepara::TfrmImpDepara(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmImpDepara"));
  setWindowTitle(QStringLiteral("De Para"));
  setWindowFlag(Qt::WindowMinimizeButtonHint, true);
  resize(430, 380);

  griDePara = new QTableView(pnlCentro);
  griDePara->setObjectName(QStringLiteral("griDePara"));
  griDePara->verticalHeader()->setDefaultSectionSize(20);
  griDePara->horizontalHeader()->setStretchLastSection(true);

  dbn3 = new QWidget(pnlCentro);
  dbn3->setObjectName(QStringLiteral("dbn3"));
  auto* nav = new QHBoxLayout(dbn3);
  nav->setContentsMargins(0, 0, 0, 0);
  nav->setSpacing(1);
  const struct {
    Navegacao acao;
    const char* texto;
    const char* dica;
  } botoes[] = {{Navegacao::Primeiro, "|<", "Primeiro"}, {Navegacao::Anterior, "<", "Anterior"},
                {Navegacao::Proximo, ">", "Próximo"},    {Navegacao::Ultimo, ">|", "Último"},
                {Navegacao::Inserir, "+", "Inserir"},    {Navegacao::Excluir, "-", "Excluir"},
                {Navegacao::Editar, "^", "Editar"},      {Navegacao::Gravar, "\u2713", "Gravar"},
                {Navegacao::Cancelar, "x", "Cancelar"},  {Navegacao::Atualizar, "\u21bb", "Atualizar"}};
  for (const auto& b : botoes) {
    auto* t = new QToolButton(dbn3);
    // The captions and hints hold characters outside ASCII, so they must be decoded as UTF-8.
    t->setText(QString::fromUtf8(b.texto));
    t->setToolTip(QString::fromUtf8(b.dica));
    t->setFixedSize(28, 24);
    // Copied so that the lambda holds its own value: the array and the loop variable are gone by
    // the time a button is pressed.
    const Navegacao acao = b.acao;
    connect(t, &QToolButton::clicked, this, [this, acao] { Protegido([&] { dbn3Click(acao); }); });
    nav->addWidget(t);
  }
  nav->addStretch(1);

  rdgComportamento = new TGrupoOpcoes(QStringLiteral(" Comportamento: "),
                                      {QStringLiteral("Não aceitar valor não previsto"),
                                       QStringLiteral("Gravar conteúdo de origem quando não previsto"),
                                       QStringLiteral("Quando não previsto, gravar: ")},
                                      1, pnlCentro);
  rdgComportamento->setObjectName(QStringLiteral("rdgComportamento"));
  rdgComportamento->OnClick = [this] { rdgComportamentoClick(); };
  edtVlrNaoPrevisto = new QLineEdit(rdgComportamento);
  edtVlrNaoPrevisto->setObjectName(QStringLiteral("edtVlrNaoPrevisto"));
  // Beside the third option.
  if (auto* grade = qobject_cast<QGridLayout*>(rdgComportamento->layout())) grade->addWidget(edtVlrNaoPrevisto, 2, 1);

  auto* coluna = new QVBoxLayout(pnlCentro);
  coluna->setContentsMargins(6, 6, 6, 6);
  coluna->addWidget(griDePara, 1);
  coluna->addWidget(dbn3);
  coluna->addWidget(rdgComportamento);

  btnHelp->hide();
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([&] { btnOKClick(); }); });
  // finished comes after both accept and reject, so FormClose runs whichever way the dialog ends.
  connect(this, &QDialog::finished, this, [this](int) { FormClose(); });
  FormCreate();
  AjustaValorNaoPrevisto();
}

bool TfrmImpDepara::Executa(db::MemoryTable& pares) {
  // The table stays the caller's and must live as long as the dialog uses it.
  pares_ = &pares;
  // A further call on the same dialog drops the model of the earlier table; the last model goes
  // with the dialog, its parent.
  delete modelo_;
  modelo_ = new db::GridModel(&pares, this);
  // Read-only cells in the button colour.
  modelo_->CellStyle = [this](const db::Field& campo, int, int papel) { return griDeParaCalcCellColors(campo, papel); };
  griDePara->setModel(modelo_);
  return app::ExecutaModal(*this) == ui::mrOk;
}

void TfrmImpDepara::Mostra(db::MemoryTable& pares, const QString& secao, const QString& chave) {
  TfrmImpDepara dlg(nullptr);
  dlg.btnCancela->hide();
  // Set before Executa, because FormShow reads the option under this section and key while the
  // dialog is being shown.
  dlg.Secao = secao;
  dlg.Chave = chave;
  dlg.Executa(pares);
}

QVariant TfrmImpDepara::griDeParaCalcCellColors(const db::Field& campo, int papel) const {
  if (papel == Qt::BackgroundRole && campo.ReadOnly) return QBrush(palette().color(QPalette::Button));
  // An invalid variant leaves the cell with its normal look.
  return QVariant();
}

void TfrmImpDepara::showEvent(QShowEvent* e) {
  TfTovOkCan::showEvent(e);
  // Later show events, such as after minimising, must not reload the option over what the user has
  // chosen since.
  if (!mostrado_) Protegido([&] { FormShow(); });
}

void TfrmImpDepara::FormShow() {
  mostrado_ = true;
  // Starts with no option, so a section that is absent leaves none chosen and OK insists on a
  // choice.
  rdgComportamento->SetItemIndex(-1);
  edtVlrNaoPrevisto->clear();
  try {
    TdmLodvar::IniEmMemoria dePara(ArqDePara);  // read once
    if (DmLodvar().ExisteSecaoIni(Secao, ArqDePara)) {
      // The stored text is option, bar, value, bar. "2|X|" chooses the third option and puts X in
      // the edit; a first piece that is not an integer chooses none.
      const QStringList pecas = SeparaTexto(DmLodvar().LeValorIni(ArqDePara, Secao, Chave), QLatin1Char('|'));
      qint64 opcao = -1;
      rdgComportamento->SetItemIndex(!pecas.isEmpty() && os::TryStrToInt(pecas.at(0), opcao) ? static_cast<int>(opcao) : -1);
      if (pecas.size() > 1) edtVlrNaoPrevisto->setText(pecas.at(1));
    }
  } catch (const std::exception& e) {
    RegistraIgnorado("TfrmImpDepara::FormShow", "a behaviour that cannot be read leaves no option chosen",
                     MensagemDe(e));
    // Loading may have failed halfway, after the option was set, so both controls go back to
    // empty.
    rdgComportamento->SetItemIndex(-1);
    edtVlrNaoPrevisto->clear();
  }
  // Also clears the placeholder: with "0|_|" stored, the underscore put in the edit is removed
  // because option 0 takes no value.
  AjustaValorNaoPrevisto();
}

void TfrmImpDepara::rdgComportamentoClick() { AjustaValorNaoPrevisto(); }

void TfrmImpDepara::AjustaValorNaoPrevisto() {
  // Index 2 is the option that writes a given value. With the others the edit is disabled, greyed
  // and emptied, so a value left from before is not saved.
  const bool terceira = rdgComportamento->ItemIndex() == 2;
  edtVlrNaoPrevisto->setEnabled(terceira);
  QPalette cores = edtVlrNaoPrevisto->palette();
  cores.setColor(QPalette::Base, palette().color(terceira ? QPalette::Base : QPalette::Button));
  edtVlrNaoPrevisto->setPalette(cores);
  if (!terceira) edtVlrNaoPrevisto->clear();
}

void TfrmImpDepara::btnOKClick() {
  if (rdgComportamento->ItemIndex() < 0) {
    ui::ShowMessage(QStringLiteral("Faz-se necessário escolher o Comportamento do De_Para."));
    return;
  }
  // An edit still open in the grid is settled before the option is written; if that throws, the
  // INI file is untouched and the dialog stays open.
  if (pares_ && (pares_->State() == db::DataSetState::Edit || pares_->State() == db::DataSetState::Insert))
    pares_->CheckBrowseMode();
  // An empty or blank value is stored as an underscore: option 1 gives "1|_|", option 2 with X
  // gives "2|X|". The trim serves the test alone; spaces around a real value are kept.
  const QString naoPrevisto =
      edtVlrNaoPrevisto->text().trimmed().isEmpty() ? QStringLiteral("_") : edtVlrNaoPrevisto->text();
  DmLodvar().GravaValorIni(ArqDePara, Secao, Chave,
                           QString::number(rdgComportamento->ItemIndex()) + QLatin1Char('|') + naoPrevisto +
                               QLatin1Char('|'));
  accept();
}

void TfrmImpDepara::FormClose() {
  // The pairs typed so far stay in the table, whatever the result.
  if (pares_ && (pares_->State() == db::DataSetState::Edit || pares_->State() == db::DataSetState::Insert))
    Protegido([&] { pares_->CheckBrowseMode(); });
}

void TfrmImpDepara::dbn3Click(Navegacao botao) {
  if (!pares_) return;
  db::MemoryTable& t = *pares_;
  switch (botao) {
    case Navegacao::Primeiro: t.First(); break;
    case Navegacao::Anterior: t.Prior(); break;
    case Navegacao::Proximo: t.Next(); break;
    case Navegacao::Ultimo: t.Last(); break;
    case Navegacao::Inserir: t.Insert(); break;
    // Asks nothing on an empty table, and deletes after the confirmation.
    case Navegacao::Excluir:
      if (!t.IsEmpty() && ui::MessageDlg(QStringLiteral("Excluir o registro?"), ui::MsgDlgType::Confirmation,
                                         ui::mbOK | ui::mbCancel) == ui::mrOk)
        t.Delete();
      break;
    case Navegacao::Editar: t.Edit(); break;
    case Navegacao::Gravar: t.Post(); break;
    case Navegacao::Cancelar: t.Cancel(); break;
    // Nothing is read again for a table in memory; this settles an edit still open.
    case Navegacao::Atualizar: t.CheckBrowseMode(); break;
  }
  // Brings the grid to the table's current record after the action. A negative row, as with no
  // current record, is raised to 0.
  if (modelo_) griDePara->setCurrentIndex(modelo_->index(std::max(0, t.CurrentRow()), 0));
}
