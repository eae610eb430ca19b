/*
 * Edits the tax rows of one note item in a grid, keyed by NUNOTA and SEQUENCIA. AbreImpostos
 * stores the key and the edit flag, then Reabre builds and opens the query from them; refresh and
 * a change of sort order go through Reabre again. Typing a base or a rate recomputes VALOR, and
 * queTGFIMNBeforePost checks the row before it is written. A post or a delete sets alterado_,
 * which decides the result that ExibeImpostosItem hands back. The sort order is read on creation
 * and stored when the dialog finishes.
 */
#include "commercial/noteheader/frmOutrosImpostos.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/componentes/corTituloOrdem.h"
#include "base/componentes/listaDelegate.h"
#include "base/conversoes.h"
#include "base/frmPesq.h"
#include "base/rotinas.h"
#include "commercial/notes/escritaForcada.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/GridModel.h"
#include "platform/db/Query.h"
#include "platform/num/Decimal.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace frmOutrosImpostos {

// The sort settings are both read and written under this key, so the two calls must keep using the
// same one.
const QString kForm = QStringLiteral("ESTULNPAR");
const QString kMensal = QStringLiteral("Imposto calculado com Base Mensal não pode ser digitado nesta tela");

// Parallel to kCodigosTipo: the position of a name is the position of its code, so "Subtrair" at
// index 2 stands for -1. A new kind must be added to both lists at the same place.
const QStringList kNomesTipo{QStringLiteral("Incluso"), QStringLiteral("Somar"), QStringLiteral("Subtrair")};
const QList<int> kCodigosTipo{0, 1, -1};

}  // namespace frmOutrosImpostos
}  // namespace

// The calculation stays in num::Dec until the last step, and only the final result is rounded:
// 33.33 at 5 percent is 1.6665, which gives 1.67.
double ValorOutroImposto(double base, double aliquota) {
  return num::Dec(base).Percentual(num::Dec(aliquota)).Arredonda(2).Valor();
}

std::function<int(TfrmOutrosImpostos&)> TfrmOutrosImpostos::ExecutaModal = [](TfrmOutrosImpostos& d) {
  return d.exec();
};
std::function<int(TfrmPesq&)> TfrmOutrosImpostos::MostraPesquisa = [](TfrmPesq& p) { return p.exec(); };

TfrmOutrosImpostos::TfrmOutrosImpostos(TDmTSI& dm, QWidget* parent) : TfTovOkCan(parent), dm_(dm) {
  setObjectName(QStringLiteral("frmOutrosImpostos"));
  setWindowTitle(QStringLiteral("Lançamentos de Outros Impostos"));
  btnCancela->hide();
  btnHelp->hide();

  queTGFIMN = new db::Query(this, &dm.dba);
  queTGFIMN->setObjectName(QStringLiteral("queTGFIMN"));
  queTGFIMN->OnNewRecord = [this](db::DataSet& d) { queTGFIMNNewRecord(d); };
  queTGFIMN->BeforePost = [this](db::DataSet& d) { queTGFIMNBeforePost(d); };
  // Set after the post, so an edit that is cancelled or refused does not count as a change.
  queTGFIMN->AfterPost = [this](db::DataSet&) { alterado_ = true; };
  queTGFIMN->AfterDelete = [this](db::DataSet&) { alterado_ = true; };
  // The field setup hangs on AfterOpen because Reabre closes and opens the query again, and
  // labels, formats and text handlers must be in place after each opening.
  queTGFIMN->AfterOpen = [this](db::DataSet& d) {
    struct Def {
      const char* nome;
      const char* rotulo;
    };
    const Def defs[] = {{"CODIMP", "Imposto"}, {"TIPIMP", "Tipo de Imposto"}, {"DIGITADO", "Digitado"},
                        {"CODCID", "Cidade"},  {"BASE", "Base"},           {"VALOR", "Valor"},
                        {"ALIQUOTA", "Aliquota"}};
    for (const Def& def : defs)
      if (db::Field* f = d.FindField(QLatin1String(def.nome))) {
        f->DisplayLabel = QString::fromUtf8(def.rotulo);
        f->Required = true;
      }
    // Keeps the user from typing the mark; the code writes it through AtribuiForcado instead.
    d.FieldByName(QStringLiteral("DIGITADO")).ReadOnly = true;
    d.FieldByName(QStringLiteral("ALIQUOTA")).DisplayFormat = QStringLiteral("#0.00");
    for (const char* oculto : {"NUNOTA", "SEQUENCIA", "TIPOIMPOSTO"})
      if (db::Field* f = d.FindField(QLatin1String(oculto))) f->Visible = false;
    // Both fields share one handler. Each lambda keeps its own copy of the field name, since the
    // loop variable is gone when the user types.
    for (const char* c : {"BASE", "ALIQUOTA"}) {
      const QString campo = QLatin1String(c);
      d.FieldByName(campo).OnSetText = [this, campo](db::Field&, const QString& t) {
        queTGFIMNALIQUOTASetText(campo, t);
      };
    }
    db::Field& tipImp = d.FieldByName(QStringLiteral("TIPIMP"));
    // A null leaves the text as it came, and a code outside the list shows as its number instead
    // of an empty cell.
    tipImp.OnGetText = [](const db::Field& f, QString& t, bool) {
      if (f.IsNull()) return;
      const int i = static_cast<int>(frmOutrosImpostos::kCodigosTipo.indexOf(static_cast<int>(f.AsInteger())));
      t = i >= 0 ? frmOutrosImpostos::kNomesTipo[i] : QString::number(f.AsInteger());
    };
    // The list of the grid stores the kind's code.
    tipImp.OnSetText = [](db::Field& f, const QString& t) {
      const int i = static_cast<int>(frmOutrosImpostos::kNomesTipo.indexOf(t.trimmed()));
      // The match is exact apart from outer spaces. Text that is not one of the names goes to the
      // field as typed.
      if (i >= 0)
        f.SetAsInteger(frmOutrosImpostos::kCodigosTipo[i]);
      else
        f.SetAsString(t);
    };
  };

  queTGFIMC = new db::Query(this, &dm.dba);
  queTGFIMC->setObjectName(QStringLiteral("queTGFIMC"));
  // ORDER BY 1 sorts by NOMEIMP, the first column selected, so reordering the columns changes the
  // order of the search list.
  queTGFIMC->SQL = QStringList{QStringLiteral("SELECT NOMEIMP, CODIMP, CALCBASEMENSAL FROM TGFIMC"),
                               QStringLiteral("WHERE ATIVO = 'S' AND CODIMP >= 0 ORDER BY 1")};
  // Only prepared here; looCidadeCustomDlg opens it when a city search is asked for.
  queCidades_ = new db::Query(this, &dm.dba);
  queCidades_->SQL = QStringList{QStringLiteral("SELECT CODCID, NOMECID FROM TSICID ORDER BY NOMECID")};

  auto* layout = new QVBoxLayout(pnlCentro);
  navImposto = new QWidget(pnlCentro);
  navImposto->setObjectName(QStringLiteral("navImposto"));
  auto* nav = new QHBoxLayout(navImposto);
  nav->setContentsMargins(0, 0, 0, 0);
  // The click handler takes f by copy because the parameter is gone long before the button is
  // pressed.
  auto botao = [&](const char* nome, const char* texto, std::function<void()> f) {
    auto* b = new QToolButton(navImposto);
    b->setObjectName(QString::fromLatin1(nome));
    b->setText(QString::fromUtf8(texto));
    connect(b, &QToolButton::clicked, this, [f] { Protegido(f); });
    nav->addWidget(b);
  };
  botao("navIncluir", "+", [this] { queTGFIMN->Append(); });
  botao("navExcluir", "-", [this] { queTGFIMN->Delete(); });
  botao("navGravar", "✓", [this] { queTGFIMN->Post(); });
  botao("navCancelar", "✗", [this] { queTGFIMN->Cancel(); });
  botao("navRefresh", "↻", [this] { navImpostoRefresh(); });
  nav->addStretch();
  layout->addWidget(navImposto);
  griImposto = new QTableView(pnlCentro);
  griImposto->setObjectName(QStringLiteral("griImposto"));
  modImposto = new db::GridModel(queTGFIMN, this);
  griImposto->setModel(modImposto);
  // The sort column's title follows the dialog's title rule.
  new TCorTituloOrdem(griImposto->horizontalHeader(), [this](int secao) {
    QColor fundo, fonte;
    db::Field* f = modImposto->FieldAt(secao);
    if (!f || !griImpostoCalcTitleAttributes(f->FieldName(), fundo, fonte)) return -1;
    return ordem_.descendente ? 0 : 1;
  });
  connect(griImposto->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int col) {
    Protegido([this, col] {
      if (db::Field* f = modImposto->FieldAt(col)) griImpostoTitleButtonClick(f->FieldName());
    });
  });
  // The tax and city cells open their searches; the kind cell its list.
  griImposto->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::SelectedClicked);
  // Double click is handled here and is not among the edit triggers, so that tax and city open a
  // search instead of a cell editor. Dialogs opened as not editable stop at the editavel_ test.
  connect(griImposto, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
    Protegido([this, i] {
      db::Field* f = modImposto->FieldAt(i.column());
      if (!f || !editavel_) return;
      // Model rows count from 0 and RecNo from 1, so row 3 is record 4. The searches write to the
      // current record, which must therefore be the clicked one before they open.
      if (queTGFIMN->RecNo() != i.row() + 1) {
        queTGFIMN->CheckBrowseMode();
        queTGFIMN->SetRecNo(i.row() + 1);
      }
      if (f->FieldName() == QLatin1String("CODIMP")) looImpCustomDlg();
      else if (f->FieldName() == QLatin1String("CODCID")) looCidadeCustomDlg();
      else if (f->FieldName() == QLatin1String("TIPIMP")) griImposto->edit(i);
    });
  });
  auto* tipo = new TListaDelegate(frmOutrosImpostos::kNomesTipo, griImposto);
  // The column of TIPIMP is known only from the fields of the opened query, so the list delegate
  // is assigned again at each model reset. The null pointer takes it off a column that no longer
  // holds TIPIMP.
  connect(modImposto, &QAbstractItemModel::modelReset, this, [this, tipo] {
    for (int c = 0; c < modImposto->columnCount(); ++c) {
      db::Field* f = modImposto->FieldAt(c);
      griImposto->setItemDelegateForColumn(c, f && f->FieldName() == QLatin1String("TIPIMP") ? tipo : nullptr);
    }
  });
  layout->addWidget(griImposto);
  connect(btnOK, &QPushButton::clicked, this, [this] {
    Protegido([this] {
      // A row still in edit is posted before the dialog closes. If the post throws, accept is not
      // reached and the dialog stays open with the row.
      if (conv::EmEdicao(*queTGFIMN)) queTGFIMN->Post();
      accept();
    });
  });
  // QDialog emits finished for both accept and reject, so the sort order is stored whichever way
  // the dialog is closed.
  connect(this, &QDialog::finished, this, [this] { FormClose(); });
  resize(640, 320);
  FormCreate();
}

TfrmOutrosImpostos::~TfrmOutrosImpostos() = default;

void TfrmOutrosImpostos::FormCreate() {
  TfTovOkCan::FormCreate();
  // Runs from the constructor, so the stored order is already loaded when the first Reabre asks
  // for it.
  ordem_.LeConfiguracao(dm_, frmOutrosImpostos::kForm, QStringLiteral("CODIMP"));
}

void TfrmOutrosImpostos::FormClose() { ordem_.GravaConfiguracao(dm_, frmOutrosImpostos::kForm); }

QString TfrmOutrosImpostos::Ordem() const {
  // The sort column is a field name of TGFIMN, checked against the open
  // rows' fields before it reaches the SQL text.
  QString coluna = QStringLiteral("CODIMP");
  // With open rows the column is taken from the field itself, by its Origin when it has one. A
  // column that is not found leaves the default CODIMP.
  if (queTGFIMN->Active()) {
    if (db::Field* f = queTGFIMN->FindField(ordem_.coluna)) coluna = f->Origin.isEmpty() ? f->FieldName() : f->Origin;
  } else {
    // Before the first opening there are no fields to check against, so this fixed list does the
    // job: "valor" becomes VALOR, and an unknown name falls back to CODIMP. A new sortable column
    // of TGFIMN must be added here, or its stored order is ignored on the first opening.
    static const QStringList validas{"NUNOTA", "SEQUENCIA", "CODIMP",   "BASE",     "VALOR",
                                     "ALIQUOTA", "TIPIMP",  "CODCID",   "DIGITADO", "TIPOIMPOSTO"};
    if (validas.contains(ordem_.coluna.toUpper())) coluna = ordem_.coluna.toUpper();
  }
  return coluna + (ordem_.descendente ? QStringLiteral(" Desc") : QString());
}

void TfrmOutrosImpostos::Reabre() {
  // Must be taken before Close, because Ordem looks the column up in the fields while the query is
  // still active.
  const QString ordem = Ordem();
  queTGFIMN->Close();
  queTGFIMN->RequestLive = editavel_;
  queTGFIMN->SQL = QStringList{QStringLiteral("SELECT * FROM TGFIMN"),
                               QStringLiteral("WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
                               QStringLiteral("ORDER BY ") + ordem};
  queTGFIMN->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota_);
  queTGFIMN->ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(sequencia_);
  queTGFIMN->Open();
}

// The key and the flag are set before Reabre, which reads them. Clearing alterado_ makes each
// opening report only its own changes, so one dialog object can serve several items in turn.
void TfrmOutrosImpostos::AbreImpostos(qint64 nuNota, int sequencia, bool editavel) {
  nuNota_ = nuNota;
  sequencia_ = sequencia;
  editavel_ = editavel;
  alterado_ = false;
  Reabre();
  QPalette p = griImposto->palette();
  // The grid takes the button colour when the rows can't be edited, as a sign to the user.
  p.setColor(QPalette::Base, editavel ? QColor(Qt::white) : palette().color(QPalette::Button));
  griImposto->setPalette(p);
  navImposto->setEnabled(editavel);
  queTGFIMC->Close();
  queTGFIMC->Open();
}

int TfrmOutrosImpostos::ExibeImpostosItem(qint64 nuNota, int sequencia, bool editavel) {
  AbreImpostos(nuNota, sequencia, editavel);
  const int r = ExecutaModal(*this);
  // Rows are written as they are posted, not on OK, so a change counts even when the dialog is
  // then dismissed.
  return alterado_ ? ui::mrOk : r;
}

// Offers the taxes loaded by AbreImpostos, so that list must be open before the search is called.
// Cancelling the search, or an empty list, leaves the row as it was.
void TfrmOutrosImpostos::looImpCustomDlg() {
  TfrmPesq pesq;
  pesq.SetaDataSet(queTGFIMC);
  if (MostraPesquisa(pesq) != ui::mrOk || queTGFIMC->IsEmpty()) return;
  if (!conv::EmEdicao(*queTGFIMN)) queTGFIMN->Edit();
  // Only 'N' lets the tax through; a blank mark is refused like 'S'. The row is already in edit at
  // this point and keeps its former CODIMP.
  if (queTGFIMC->FieldByName(QStringLiteral("CALCBASEMENSAL")).AsString() != QLatin1String("N")) {
    ui::ShowMessage(frmOutrosImpostos::kMensal);
    return;
  }
  queTGFIMN->FieldByName(QStringLiteral("CODIMP"))
      .SetAsInteger(queTGFIMC->FieldByName(QStringLiteral("CODIMP")).AsInteger());
}

void TfrmOutrosImpostos::looCidadeCustomDlg() {
  // Reopened for each search, so cities added while the dialog is up are found.
  queCidades_->Close();
  queCidades_->Open();
  TfrmPesq pesq;
  pesq.SetaDataSet(queCidades_);
  if (MostraPesquisa(pesq) != ui::mrOk || queCidades_->IsEmpty()) return;
  if (!conv::EmEdicao(*queTGFIMN)) queTGFIMN->Edit();
  queTGFIMN->FieldByName(QStringLiteral("CODCID"))
      .SetAsInteger(queCidades_->FieldByName(QStringLiteral("CODCID")).AsInteger());
}

// Ties the new row to the item stored by AbreImpostos and starts it with city 0 and kind 0,
// "Incluso". Tax, base and rate are left for the user, and queTGFIMNBeforePost refuses the row
// without a valid tax and base.
void TfrmOutrosImpostos::queTGFIMNNewRecord(db::DataSet& ds) {
  ds.FieldByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota_);
  ds.FieldByName(QStringLiteral("SEQUENCIA")).SetAsInteger(sequencia_);
  ds.FieldByName(QStringLiteral("CODCID")).SetAsInteger(0);
  ds.FieldByName(QStringLiteral("TIPIMP")).SetAsInteger(0);
  AtribuiForcado(ds.FieldByName(QStringLiteral("DIGITADO")), QStringLiteral("S"));
}

void TfrmOutrosImpostos::queTGFIMNALIQUOTASetText(const QString& campo, const QString& texto) {
  db::DataSet& d = *queTGFIMN;
  db::Field& f = d.FieldByName(campo);
  // The typed field is stored first because the calculation below reads both base and rate back
  // from the row. With base 200 and rate 5, VALOR becomes 10; changing the rate to 6 makes it 12.
  // VALOR has no such handler, so a value typed over it stays until base or rate is typed again.
  if (texto.trimmed().isEmpty()) f.Clear();
  else f.SetAsString(texto);
  d.FieldByName(QStringLiteral("VALOR"))
      .SetAsFloat(ValorOutroImposto(d.FieldByName(QStringLiteral("BASE")).AsFloat(),
                                    d.FieldByName(QStringLiteral("ALIQUOTA")).AsFloat()));
}

void TfrmOutrosImpostos::queTGFIMNBeforePost(db::DataSet& ds) {
  // The row's own tax decides, whichever tax the search list shows.
  const qint64 codImp = ds.FieldByName(QStringLiteral("CODIMP")).AsInteger();
  // Repeats the monthly-base rule of looImpCustomDlg, because a code can also be typed straight
  // into the cell without passing through the search.
  if (dm_.dba
          .SelectValue(QStringLiteral("SELECT CALCBASEMENSAL FROM TGFIMC WHERE CODIMP = :CODIMP"),
                       {{QStringLiteral("CODIMP"), {codImp, db::FieldType::Integer}}})
          .toString() == QLatin1String("S"))
    throw Exception(frmOutrosImpostos::kMensal);
  if (codImp <= 0 || codImp > 32500) throw Exception(QStringLiteral("Código Imposto inválido."));
  // A rate of zero is accepted as long as VALOR is positive, which allows a value typed by hand. A
  // tiny base can fail on the value instead: 0.05 at 5 percent is 0.0025, which rounds to 0.00 and
  // is refused below.
  if (ds.FieldByName(QStringLiteral("ALIQUOTA")).AsFloat() < 0) throw Exception(QStringLiteral("Alíquota inválida."));
  if (ds.FieldByName(QStringLiteral("BASE")).AsFloat() <= 0) throw Exception(QStringLiteral("Base inválida."));
  if (ds.FieldByName(QStringLiteral("VALOR")).AsFloat() <= 0) throw Exception(QStringLiteral("Valor inválido."));
  // Set again here, besides in queTGFIMNNewRecord, so that an existing row with another mark also
  // becomes a typed one once it is edited and posted.
  AtribuiForcado(ds.FieldByName(QStringLiteral("DIGITADO")), QStringLiteral("S"));
}

void TfrmOutrosImpostos::navImpostoRefresh() { Reabre(); }

void TfrmOutrosImpostos::griImpostoTitleButtonClick(const QString& campo) {
  // A new order means closing and reopening the query, so it is refused while a row is in edit.
  if (conv::EmEdicao(*queTGFIMN))
    throw Exception(QStringLiteral("Não é possível ordenar a Tabela, pois está em Edição."));
  // Reordena receives the reopening as a callback, and Reabre takes the column and direction from
  // ordem_ when it runs.
  ordem_.Reordena(campo, griImposto, [this] { Reabre(); });
}

bool TfrmOutrosImpostos::griImpostoCalcTitleAttributes(const QString& campo, QColor& fundo, QColor& fonte) const {
  return ordem_.Cores(campo, griImposto->palette(), fundo, fonte);
}
