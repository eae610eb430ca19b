/*
 * Edits the planting areas of one partner (table TGAARE) and shows, read-only below them, the
 * cultures of the area on the current row (TGACUL). Loading a partner stores its code and opens
 * the areas; opening or scrolling them reopens the cultures with the current area's code, so the
 * lower list follows the upper one. Units and harvests are separate lists that supply the
 * descriptions shown beside the codes, and must be open before those lookups can resolve. A new
 * area gets its partner when inserted and its code just before it is stored, then the list is
 * reread and the cursor put back on it. The same form is embedded in a sheet of the partner card,
 * which rereads the areas when it is shown again.
 */
#include "commercial/partners/frmVisitaPrRural.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QShowEvent>
#include <QSplitter>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/TovGrade.h"
#include "base/f1DBSD.h"
#include "base/frmPesq.h"
#include "base/forms/tovr1DB.h"
#include "base/componentes/corTituloOrdem.h"
#include "commercial/partners/colunasFicha.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/GridModel.h"
#include "platform/ui/Dialogs.h"

namespace frmVisitaPrRural {

// The cultures' columns the list may be sorted by.
QString OrdemCultura(const QString& coluna) {
  // This list is also the gate to the SQL text: the result is concatenated into ORDER BY, so a
  // name outside it must never get through. DESCRSAFRA is absent because it is a lookup field that
  // the query does not select.
  static const QStringList c{QStringLiteral("CODPROD"),       QStringLiteral("DESCRPROD"),     QStringLiteral("CONTROLE"),
                             QStringLiteral("CODSAF"),        QStringLiteral("SAFRA"),         QStringLiteral("VARIEDADE"),
                             QStringLiteral("PRODUTIVIDADE"), QStringLiteral("SACASPREV"),     QStringLiteral("SACASREAL"),
                             QStringLiteral("FINANCIADA"),    QStringLiteral("ANOPREVCOLHEITA"), QStringLiteral("MESPREVCOLHEITA")};
  // Case and outer blanks are ignored. For example " descrprod" gives PRO.DESCRPROD, since the
  // description comes from the joined product table, "codsaf" gives CUL.CODSAF, and "DESCRSAFRA"
  // gives an empty string, which callers read as not sortable.
  const QString n = coluna.trimmed().toUpper();
  if (!c.contains(n)) return {};
  return n == QLatin1String("DESCRPROD") ? QStringLiteral("PRO.DESCRPROD") : QStringLiteral("CUL.") + n;
}

// The one mapping between the stored letter and its label: the grid text, the combo's items and
// the conversion back from typed text all use it. An unknown or empty letter gives an empty label.
QString Tipo(const QString& letra) {
  if (letra == QLatin1String("P")) return QString::fromUtf8("Própria");
  if (letra == QLatin1String("R")) return QStringLiteral("Arrendada");
  if (letra == QLatin1String("A")) return QStringLiteral("Alugada");
  return {};
}

// The unit's cell: its text as the grid shows it and, on the current row,
// the "..." button that opens the units' search.
class DelegadoUnidade : public QStyledItemDelegate {
 public:
  DelegadoUnidade(TTovGrade* grade, std::function<void()> pesquisa)
      : QStyledItemDelegate(grade), grade_(grade), pesquisa_(std::move(pesquisa)) {}

  QRect Botao(const QRect& celula) const {
    // The button takes the width of the dots plus 10 pixels, but never more than half the cell, so
    // part of the text stays visible in a narrow column.
    const int largura = std::min(celula.width() / 2, grade_->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 10);
    // QRect::right() is the last pixel inside the rectangle, hence the +1. With a cell from 100 to
    // 179 and a width of 19, the button starts at 161 and ends at 179, flush with the cell's edge.
    return QRect(celula.right() - largura + 1, celula.top(), largura, celula.height());
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyledItemDelegate::paint(p, option, index);
    // The button depends on the dataset's current row, not on the view's selection, so the grid
    // has to be repainted when that row changes.
    if (!grade_->DataSet() || index.row() != grade_->DataSet()->CurrentRow()) return;
    QStyleOptionButton b;
    b.rect = Botao(option.rect);
    b.text = QStringLiteral("...");
    b.state = QStyle::State_Enabled | QStyle::State_Raised;
    QStyle* estilo = option.widget ? option.widget->style() : grade_->style();
    estilo->drawControl(QStyle::CE_PushButton, &b, p, option.widget);
  }

  bool editorEvent(QEvent* e, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
    // Same row test as in paint, so a click counts as a button click only where the button is
    // drawn.
    const bool atual = grade_->DataSet() && index.row() == grade_->DataSet()->CurrentRow();
    if (atual && (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonRelease ||
                  e->type() == QEvent::MouseButtonDblClick)) {
      auto* m = static_cast<QMouseEvent*>(e);
      if (m->button() == Qt::LeftButton && Botao(option.rect).contains(m->position().toPoint())) {
        // The search runs on release, while press and double click on the button are merely
        // consumed. Returning true tells the view that the event was handled, so the click does
        // not also open the cell's editor.
        if (e->type() == QEvent::MouseButtonRelease) pesquisa_();
        return true;
      }
    }
    return QStyledItemDelegate::editorEvent(e, model, option, index);
  }

 protected:
  void initStyleOption(QStyleOptionViewItem* opt, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(opt, index);
    // The text comes from the grid, so this column keeps the same formatting as it would without
    // the delegate. It is replaced only when the base class found something to display.
    if (opt->features & QStyleOptionViewItem::HasDisplay) opt->text = grade_->TextoCelula(index);
  }

 private:
  // Not owned: the grid is the parent of the delegate and destroys it.
  TTovGrade* grade_;
  std::function<void()> pesquisa_;
};

}  // namespace frmVisitaPrRural

// Replaceable hook that shows the unit search and returns its modal result; the default runs the
// dialog modally. A replacement must return ui::mrOk for the chosen unit to be taken.
std::function<int(TfrmPesq&)> TfrmVisitaPrRural::MostraPesquisa = [](TfrmPesq& p) { return p.exec(); };

TfrmVisitaPrRural::TfrmVisitaPrRural(QWidget* parent) : TfTovrSubForm(parent) {
  setObjectName(QStringLiteral("frmVisitaPrRural"));
  setWindowTitle(QString::fromUtf8("Áreas de Plantio"));
  Tabela = QStringLiteral("TGAARE");
  OrdemAtual = QStringLiteral("CODAREA");
  TDmTSI* dm = basesForm::Modulo();
  dsetSingle->SQL = {QStringLiteral("SELECT * FROM TGAARE WHERE CODPARC = :CODPARC")};
  dsetSingle->OnFieldsDefined = [](db::DataSet& ds) {
    const QList<QPair<const char*, const char*>> r{
        {"CODAREA", "Cód. Área"}, {"NOME", "Nome"}, {"TIPAREA", "Tipo"}, {"CODVOL", "Cód. Unidade"},
        {"AREATOTAL", "Área Total"}, {"AREAPRODUTIVA", "Área Cultivada"}, {"MATRICULA", "Matrícula"},
        {"INCRA", "INCRA"}, {"LIVRO", "Livro"}, {"VALOR", "Valor"}, {"OBSERVACAO", "Observação"}};
    for (const auto& p : r)
      if (db::Field* f = ds.FindField(QLatin1String(p.first))) f->DisplayLabel = QString::fromUtf8(p.second);
    // The partner is hidden because dsetSingleAfterInsert fills it in, and the area code is
    // read-only because dsetSingleBeforePost assigns it.
    ds.FieldByName(QStringLiteral("CODPARC")).Visible = false;
    ds.FieldByName(QStringLiteral("CODAREA")).ReadOnly = true;
    for (const char* n : {"NOME", "CODVOL"}) ds.FieldByName(QLatin1String(n)).Required = true;
    ds.FieldByName(QStringLiteral("VALOR")).DisplayFormat = QStringLiteral("###,##0.00");
    db::Field& tipo = ds.FieldByName(QStringLiteral("TIPAREA"));
    // The field keeps the letter and only its text is translated: "R" is shown as "Arrendada".
    tipo.OnGetText = [](const db::Field& c, QString& t, bool) { t = frmVisitaPrRural::Tipo(c.AsString().trimmed()); };
    // Accepts the label or the letter itself, so both "Arrendada" and "R" store "R". Text that
    // matches none of the three kinds clears the field.
    tipo.OnSetText = [](db::Field& c, const QString& t) {
      for (const char* l : {"P", "R", "A"})
        if (t == frmVisitaPrRural::Tipo(QLatin1String(l)) || t == QLatin1String(l)) {
          c.SetAsString(QLatin1String(l));
          return;
        }
      c.Clear();
    };
  };
  // The tenure is chosen from its three kinds in the grid.
  cmbTipArea = new QComboBox(this);
  cmbTipArea->setObjectName(QStringLiteral("cmbTipArea"));
  // Each item shows the label and carries the letter as its data.
  for (const char* l : {"P", "R", "A"}) cmbTipArea->addItem(frmVisitaPrRural::Tipo(QLatin1String(l)), QLatin1String(l));
  cmbTipArea->hide();
  // The last part of this entry repeats the combo's object name; keep the two equal when renaming.
  dsetSingle->ControlType << QStringLiteral("TIPAREA;CustomEdit;cmbTipArea");
  // The unit's description beside its code.
  queUnidades = new TTovQuery(this, dm ? &dm->dba : nullptr);
  queUnidades->setObjectName(QStringLiteral("queUnidades"));
  queUnidades->SQL = {QStringLiteral("SELECT CODVOL, DESCRVOL FROM TGFVOL ORDER BY CODVOL")};
  queUnidades->OnFieldsDefined = [](db::DataSet& ds) {
    ds.FieldByName(QStringLiteral("CODVOL")).DisplayLabel = QString::fromUtf8("Cód. Unidade");
    ds.FieldByName(QStringLiteral("DESCRVOL")).DisplayLabel = QString::fromUtf8("Descrição");
  };
  // The description is found by matching CODVOL in queUnidades and is not a column of TGAARE,
  // which is why AbreAreas opens the units before the areas.
  dsetSingle->AddLookupField(QStringLiteral("DESCRVOL"), db::FieldType::String, 40, QStringLiteral("CODVOL"), queUnidades,
                             QStringLiteral("CODVOL"), QStringLiteral("DESCRVOL"))
      .DisplayLabel = QStringLiteral("Desc. Unidade");
  dsetSingle->AfterOpen = [this](db::DataSet&) {
    // The description beside the unit's code.
    int codigo = 0, descricao = 0;
    // Both positions are needed because taking the description out of the row shifts the columns
    // behind it.
    for (int i = 0; i < dsetSingle->FieldCount(); ++i) {
      if (dsetSingle->Fields(i).FieldName() == QLatin1String("CODVOL")) codigo = i;
      if (dsetSingle->Fields(i).FieldName() == QLatin1String("DESCRVOL")) descricao = i;
    }
    // With the code at 3 and the description at 11, the target is 4. With the description at 1 and
    // the code at 5, removing the description moves the code to 4, so the target is 5, the code's
    // old position.
    dsetSingle->SetPosicaoCampo(dsetSingle->FieldByName(QStringLiteral("DESCRVOL")),
                                descricao < codigo ? codigo : codigo + 1);
    gri1->AplicaLayout();
    // Loads the cultures for the row the areas open on; AfterScroll covers later moves.
    AbreCulturas();
  };
  dsetSingle->AfterScroll = [this](db::DataSet&) { AbreCulturas(); };

  queCultura = new TTovQuery(this, dm ? &dm->dba : nullptr);
  queCultura->setObjectName(QStringLiteral("queCultura"));
  queSafra = new TTovQuery(this, dm ? &dm->dba : nullptr);
  queSafra->setObjectName(QStringLiteral("queSafra"));
  // Without a data module the parameter counts as off, and the lot column of the cultures stays
  // hidden.
  UsaControle = dm && dm->ParamLogico(QStringLiteral("UTILIZACONTROLE")) == QLatin1String("S");
  queCultura->OnFieldsDefined = [this](db::DataSet& ds) {
    const QList<QPair<const char*, const char*>> r{
        {"CODPROD", "Cód. Produto"}, {"DESCRPROD", "Produto"}, {"CONTROLE", "Controle"}, {"CODSAF", "Cód.Safra"},
        {"SAFRA", "Safra"}, {"VARIEDADE", "Variedade"}, {"PRODUTIVIDADE", "Produtividade"},
        {"SACASPREV", "Sacas Previstas"}, {"SACASREAL", "Sacas Real"}, {"FINANCIADA", "Financiada"},
        {"OBSERVACAO", "Observação"}, {"ANOPREVCOLHEITA", "Ano Previsto para Colheita"},
        {"MESPREVCOLHEITA", "Mês Previsto para Colheita"}};
    // The cultures are for viewing here: their fields are read-only and the grid below also has
    // its edit triggers switched off.
    for (int i = 0; i < ds.FieldCount(); ++i) ds.Fields(i).ReadOnly = true;
    for (const auto& p : r)
      if (db::Field* f = ds.FindField(QLatin1String(p.first))) f->DisplayLabel = QString::fromUtf8(p.second);
    for (const char* n : {"CODPARC", "CODAREA", "SEQPLANEJ"})
      if (db::Field* f = ds.FindField(QLatin1String(n))) f->Visible = false;
    if (db::Field* f = ds.FindField(QStringLiteral("CONTROLE"))) f->Visible = UsaControle;
    if (db::Field* f = ds.FindField(QStringLiteral("VARIEDADE")))
      f->OnGetText = [](const db::Field& c, QString& t, bool) {
        // Only "T" is shown as transgenic; any other value, an empty one included, reads as
        // conventional. FINANCIADA follows the same pattern, with "S" as yes and the rest as no.
        t = c.AsString().trimmed() == QLatin1String("T") ? QString::fromUtf8("Transgênico") : QStringLiteral("Convencional");
      };
    if (db::Field* f = ds.FindField(QStringLiteral("FINANCIADA")))
      f->OnGetText = [](const db::Field& c, QString& t, bool) {
        t = c.AsString().trimmed() == QLatin1String("S") ? QStringLiteral("Sim") : QString::fromUtf8("Não");
      };
  };

  // The harvest's description beside its code.
  queCultura->AddLookupField(QStringLiteral("DESCRSAFRA"), db::FieldType::String, 60, QStringLiteral("CODSAF"), queSafra,
                             QStringLiteral("CODSAF"), QStringLiteral("DESCRICAO"))
      .DisplayLabel = QStringLiteral("Desc. Safra");
  // The user-defined extra columns of the cultures.
  if (dm) ExtrasCultura = colunasFicha::ColunasAdicionais(QStringLiteral("TGACUL"), QStringLiteral("CUL"), *queCultura, nullptr);
  // The product's description beside its code.
  queCultura->AfterOpen = [this](db::DataSet&) {
    // DESCRPROD is selected after CUL.*, so it starts behind CODPROD and the target is simply the
    // code's position plus one.
    int codigo = 0;
    for (int i = 0; i < queCultura->FieldCount(); ++i)
      if (queCultura->Fields(i).FieldName() == QLatin1String("CODPROD")) codigo = i;
    queCultura->SetPosicaoCampo(queCultura->FieldByName(QStringLiteral("DESCRPROD")), codigo + 1);
    // The harvest's description beside its code.
    int safra = 0, descricao = 0;
    // Read from the display positions this time, since placing DESCRPROD has just shifted the
    // columns. The target is then worked out as for the unit's description.
    for (int i = 0; i < queCultura->FieldCount(); ++i) {
      const QString n = queCultura->CampoNaPosicao(i).FieldName();
      if (n == QLatin1String("CODSAF")) safra = i;
      if (n == QLatin1String("DESCRSAFRA")) descricao = i;
    }
    queCultura->SetPosicaoCampo(queCultura->FieldByName(QStringLiteral("DESCRSAFRA")),
                                descricao < safra ? safra : safra + 1);
    griCultura->AplicaLayout();
  };

  // The partner box (hidden in the card), the areas, the cultures.
  auto* raiz = new QVBoxLayout(this);
  raiz->setContentsMargins(0, 0, 0, 0);
  pnlParceiro = new QGroupBox(QStringLiteral("Parceiro(*):"), this);
  pnlParceiro->setObjectName(QStringLiteral("pnlParceiro"));
  auto* lp = new QHBoxLayout(pnlParceiro);
  btnAplicar = new QPushButton(QStringLiteral("A&plicar"), pnlParceiro);
  btnAplicar->setObjectName(QStringLiteral("btnAplicar"));
  lp->addStretch(1);
  lp->addWidget(btnAplicar);
  raiz->addWidget(pnlParceiro);
  auto* titulo = new QLabel(QString::fromUtf8("Áreas de Plantio"), this);
  titulo->setObjectName(QStringLiteral("labTitulo"));
  raiz->addWidget(titulo);
  dbnAreas = new TDBNavegador(this);
  dbnAreas->setObjectName(QStringLiteral("dbnAreas"));
  dbnAreas->SetDataSet(dsetSingle);
  raiz->addWidget(dbnAreas);
  connect(dsetSingle, &db::DataSet::StateChanged, dbnAreas, &TDBNavegador::AtualizaBotoes);
  connect(dsetSingle, &db::DataSet::CurrentRowChanged, dbnAreas, &TDBNavegador::AtualizaBotoes);
  // The refresh button reopens the areas instead of its own action.
  if (auto* atualizar = dbnAreas->findChild<QToolButton*>(QStringLiteral("nbRefresh"))) {
    // Drops only the connections whose receiver is the navigator; left in place, its own refresh
    // would run as well as the reopening connected next.
    disconnect(atualizar, &QToolButton::clicked, dbnAreas, nullptr);
    connect(atualizar, &QToolButton::clicked, this, [this] { Protegido([this] { dbnAreasRefreshClick(); }); });
  }
  auto* divisor = new QSplitter(Qt::Vertical, this);
  divisor->setObjectName(QStringLiteral("splAreas"));
  // The grid comes from the base form and is moved into the splitter. Qt hides a widget when its
  // parent changes, hence the explicit show below.
  gri1->setParent(divisor);
  divisor->addWidget(gri1);
  gri1->show();
  auto* pnlCultura = new QGroupBox(QStringLiteral("Culturas"), divisor);
  pnlCultura->setObjectName(QStringLiteral("pnlCultura"));
  auto* lc = new QVBoxLayout(pnlCultura);
  griCultura = new TTovGrade(pnlCultura);
  griCultura->setObjectName(QStringLiteral("griCultura"));
  griCultura->SetDataSet(queCultura);
  griCultura->setEditTriggers(QAbstractItemView::NoEditTriggers);
  griCultura->setStyleSheet(QStringLiteral("QTableView { background-color: palette(button); }"));
  lc->addWidget(griCultura);
  raiz->addWidget(divisor, 1);
  // The unit's cell carries the button of its search; Ctrl+Enter runs it too.
  auto* unidade = new frmVisitaPrRural::DelegadoUnidade(gri1, [this] {
    Protegido([this] { gri1EditButtonClick(QStringLiteral("CODVOL")); });
  });
  // Delegates are bound to column numbers, not to fields, so the unit's column has to be found
  // again after each model reset. The other columns get null, which returns them to the view's
  // default delegate and removes the button from a column that used to hold the unit.
  auto colocaBotao = [this, unidade] {
    if (!gri1->Modelo()) return;
    for (int c = 0; c < gri1->Modelo()->columnCount(); ++c) {
      db::Field* f = gri1->CampoDaColuna(c);
      gri1->setItemDelegateForColumn(c, f && f->FieldName() == QLatin1String("CODVOL") ? unidade : nullptr);
    }
  };
  connect(gri1->Modelo(), &QAbstractItemModel::modelReset, this, colocaBotao);
  // Repaints the whole viewport so the button disappears from the old row and appears on the new
  // one.
  connect(dsetSingle, &db::DataSet::CurrentRowChanged, gri1->viewport(), qOverload<>(&QWidget::update));
  auto* atalho = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), gri1);
  // Active only while the grid itself has the focus. The handler passes the current column, and
  // gri1EditButtonClick ignores any column but CODVOL.
  atalho->setContext(Qt::WidgetShortcut);
  connect(atalho, &QShortcut::activated, this, [this] {
    if (db::Field* f = gri1->CampoAtual()) Protegido([&] { gri1EditButtonClick(f->FieldName()); });
  });
  new TCorTituloOrdem(griCultura->horizontalHeader(), [this](int s) {
    const db::Field* f = griCultura->CampoDaColuna(s);
    // Returns -1 for an unsorted title, 1 for ascending and 0 for descending.
    if (!f || f->FieldName().compare(OrdemCultura, Qt::CaseInsensitive) != 0) return -1;
    return OrdemCulturaAscendente ? 1 : 0;
  });
  connect(griCultura->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int s) {
    Protegido([this, s] {
      if (db::Field* f = griCultura->CampoDaColuna(s)) griCulturaTitleClick(f->FieldName());
    });
  });
  FormCreate();
  popInclusaoContinua->setVisible(false);
  popCamposAdicionais->setText(QString::fromUtf8("Campos Adicionais de Áreas..."));
  if (dm) {
    // The harvests are read once, when the form is built, so the list is ready before the first
    // cultures look up their descriptions.
    queSafra->SQL = {QStringLiteral("SELECT CODSAF , DESCRICAO FROM TGASAF ORDER BY CODSAF DESC")};
    queSafra->Open();
  }
}

// Entry point for the partner card: the partner is already known there, so the partner box is
// hidden. The stored code is also the one given to new areas.
void TfrmVisitaPrRural::CarregaAreas(qint64 codParc) {
  pnlParceiro->hide();
  CodParc = codParc;
  AbreAreas();
}

void TfrmVisitaPrRural::AbreAreas() {
  dsetSingle->Close();
  dsetSingle->SQL = {QStringLiteral("SELECT * FROM TGAARE WHERE CODPARC = :CODPARC"),
                     QStringLiteral("ORDER BY CODAREA")};
  dsetSingle->ParamByName(QStringLiteral("CODPARC")).SetAsInteger(CodParc);
  // Opened before the areas because their unit description is looked up in this list; once open it
  // is kept across reloads.
  if (!queUnidades->Active()) queUnidades->Open();
  dsetSingle->Open();
  dbnAreas->AtualizaBotoes();
}

void TfrmVisitaPrRural::AbreCulturas() {
  // Closed first because the statement is rebuilt below with the current sort and extra columns.
  queCultura->Close();
  // The area is used only while the areas are being browsed. With no row, or during an edit or
  // insert, -1 stands for no area; a row being inserted has no code of its own yet.
  const qint64 area = dsetSingle->Active() && !dsetSingle->IsEmpty() && dsetSingle->State() == db::DataSetState::Browse
                          ? dsetSingle->FieldByName(QStringLiteral("CODAREA")).AsInteger()
                          : -1;
  // The namespace is spelled out because the member OrdemCultura has the same name as the
  // function. An unusable sort column falls back to the product code, so ORDER BY is never left
  // empty.
  const QString ordem = frmVisitaPrRural::OrdemCultura(OrdemCultura).isEmpty() ? QStringLiteral("CUL.CODPROD")
                                                                                : frmVisitaPrRural::OrdemCultura(OrdemCultura);
  // The left join keeps cultures whose product is not found, with an empty description. Sorting by
  // DESCRPROD descending, for instance, ends the statement with "ORDER BY PRO.DESCRPROD DESC".
  queCultura->SQL = {QStringLiteral("SELECT CUL.*, PRO.DESCRPROD") +
                         (ExtrasCultura.isEmpty() ? QString() : QStringLiteral(", ") + ExtrasCultura.join(QStringLiteral(", "))),
                     QStringLiteral("FROM TGACUL CUL LEFT JOIN TGFPRO PRO ON PRO.CODPROD = CUL.CODPROD"),
                     QStringLiteral("WHERE CUL.CODAREA = :CODAREA"),
                     QStringLiteral("ORDER BY ") + ordem + (OrdemCulturaAscendente ? QString() : QStringLiteral(" DESC"))};
  queCultura->ParamByName(QStringLiteral("CODAREA")).SetAsInteger(area);
  queCultura->Open();
}

void TfrmVisitaPrRural::ReabreQuery() { AbreAreas(); }

void TfrmVisitaPrRural::dbnAreasRefreshClick() {
  // Controls are disabled while the list is reopened. The catch block enables them again before
  // rethrowing, so a failed query does not leave the grid frozen.
  dsetSingle->DisableControls();
  try {
    ReabreQuery();
  } catch (...) {
    dsetSingle->EnableControls();
    throw;
  }
  dsetSingle->EnableControls();
  dbnAreas->AtualizaBotoes();
}

bool TfrmVisitaPrRural::gri1EditButtonClick(const QString& campo) {
  // The result is true only when a unit was written to the row. Another column, closed areas, a
  // cancelled search or an empty unit list all return false and leave the row untouched.
  if (campo.compare(QLatin1String("CODVOL"), Qt::CaseInsensitive) != 0 || !dsetSingle->Active()) return false;
  if (!queUnidades->Active()) queUnidades->Open();
  TfrmPesq pesquisa(this);
  pesquisa.SetaDataSet(queUnidades);
  if (MostraPesquisa(pesquisa) != ui::mrOk || queUnidades->IsEmpty()) return false;
  // Read before the edit: the unit's description is looked up in the same list.
  const QString unidade = queUnidades->FieldByName(QStringLiteral("CODVOL")).AsString();
  // Puts the row in edit state before the assignment; nothing here posts it, so the user still
  // stores or cancels the change.
  dsetSingle->Edit();
  dsetSingle->FieldByName(QStringLiteral("CODVOL")).SetAsString(unidade);
  return true;
}

void TfrmVisitaPrRural::griCulturaTitleClick(const QString& coluna) {
  // Both checks come before the sort state is touched, so a refused click leaves the current order
  // and its mark as they were.
  if (queCultura->State() == db::DataSetState::Edit || queCultura->State() == db::DataSetState::Insert)
    throw Exception(QString::fromUtf8(textosForm::kProibidoReordenar));
  if (frmVisitaPrRural::OrdemCultura(coluna).isEmpty()) throw Exception(QString::fromUtf8(textosForm::kImpossivelOrdenar));
  // Must run before OrdemCultura is replaced, as it compares with the old column. From CODPROD
  // ascending, clicking CODPROD again gives descending, while clicking SAFRA gives SAFRA
  // ascending.
  OrdemCulturaAscendente = OrdemCultura == coluna.trimmed().toUpper() ? !OrdemCulturaAscendente : true;
  OrdemCultura = coluna.trimmed().toUpper();
  if (queCultura->Active()) AbreCulturas();
  // The sort mark is painted from these members, so the header needs a repaint even when the list
  // was closed and not reopened.
  griCultura->horizontalHeader()->viewport()->update();
}

void TfrmVisitaPrRural::dsetSingleAfterInsert() {
  TfTovrSubForm::dsetSingleAfterInsert();
  // The partner column is hidden, so the user could not fill it; without this value the new area
  // would not match the partner condition when the list is reread.
  dsetSingle->FieldByName(QStringLiteral("CODPARC")).SetAsInteger(CodParc);
}

void TfrmVisitaPrRural::dsetSingleBeforePost() {
  TfTovrSubForm::dsetSingleBeforePost();
  // A new area takes the next code of the counter, claimed when it is
  // stored (two sessions never get the same one).
  TDmTSI* dm = basesForm::Modulo();
  if (EraInclusao && dm) {
    db::Field& codigo = dsetSingle->FieldByName(QStringLiteral("CODAREA"));
    // The field is read-only for the user, so the lock is lifted just for this assignment. Editing
    // an existing area skips this block and keeps its code.
    codigo.ReadOnly = false;
    codigo.SetAsInteger(dm->PegaCodigo(QStringLiteral("TGAARE"), QStringLiteral("CODAREA"), 1, 0));
    codigo.ReadOnly = true;
  }
}

void TfrmVisitaPrRural::dsetSingleAfterPost() {
  TfTovrSubForm::dsetSingleAfterPost();
  // An edited area stays where it is; only an insertion needs the list reread, to bring the new
  // row into its place by code.
  if (!EraInclusao) return;
  // Taken before reopening, which loses the current row; Locate then uses it to return to the new
  // area.
  const qint64 area = dsetSingle->FieldByName(QStringLiteral("CODAREA")).AsInteger();
  ReabreQuery();
  dsetSingle->Locate({QStringLiteral("CODAREA")}, {area});
}

TfrmCFCVisPR::TfrmCFCVisPR(QWidget* dono) : TFolhaFicha(dono) {
  setObjectName(QStringLiteral("frmCFCVisPR"));
  setWindowTitle(QString::fromUtf8("Áreas de Plantio"));
  auto* l = new QVBoxLayout;
  l->setContentsMargins(0, 0, 0, 0);
  Areas = new TfrmVisitaPrRural(this);
  l->addWidget(Areas);
  // If the base sheet already has a box layout, the areas are added to it and take the free space;
  // otherwise the new layout becomes the sheet's own.
  if (auto* b = qobject_cast<QBoxLayout*>(layout()))
    b->addLayout(l, 1);
  else
    setLayout(l);
}

// The card works with the areas as this sheet's data, not with the cultures.
db::DataSet* TfrmCFCVisPR::FonteDados() { return Areas->dsetSingle; }

void TfrmCFCVisPR::CarregaDados(bool, qint64, qint64 parceiro) {
  // Only the partner matters here; the head-office arguments are ignored.
  Areas->CarregaAreas(parceiro);
  lido_ = true;
}

// Every showing reads the areas again (the first one was read by the
// load).
void TfrmCFCVisPR::showEvent(QShowEvent* e) {
  TFolhaFicha::showEvent(e);
  // After a load the flag is set, so the first showing skips the query and clears it; hiding and
  // showing the sheet again then rereads. A partner code of 0 means nothing was loaded yet, and
  // nothing is read.
  if (!lido_ && Areas->CodParc != 0) Protegido([this] { Areas->CarregaAreas(Areas->CodParc); });
  lido_ = false;
}

void RegistraFolhaAreas() {
  // Registers a factory under the sheet's title; the widget it receives becomes the parent, and so
  // the owner, of the new sheet.
  RegistraFolha(QString::fromUtf8("Áreas de Plantio"), [](QWidget* dono) -> TFolhaFicha* { return new TfrmCFCVisPR(dono); });
}
