/*
 * Fills in the agronomic prescriptions of a note's items and stores them in TGAARTS under numbered
 * ARTs. AbreReceituario loads the items into itens, MostraItens draws that list in the grid, and
 * grdItensCellChanged takes the edits back into it. linhaEditada_ marks the row in edit, which
 * must pass ValidaLinha before another row becomes current, and mostrando_ silences the grid's
 * handlers while code writes to the cells. btnOKClick checks the whole list and then, in one
 * transaction, NovaReceita numbers the items that have no ART and an update stores their data.
 */
#include "commercial/noteheader/filRecAgron.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLocale>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <cmath>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/frmPesq.h"
#include "commercial/notes/regrasConfirmacao.h"
#include "pricing/dmEstComercial.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Dialect.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace filRecAgron {

// The unit of the treated area, chosen from the units list.
class UnidadeDelegate : public QStyledItemDelegate {
 public:
  UnidadeDelegate(QStringList unidades, QObject* parent) : QStyledItemDelegate(parent), unidades_(std::move(unidades)) {}
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
    auto* c = new QComboBox(parent);
    // The blank first entry lets the user clear the unit.
    c->addItem(QString());
    c->addItems(unidades_);
    return c;
  }
  // The list is not editable, so a unit that is missing from it leaves the blank entry selected.
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    static_cast<QComboBox*>(editor)->setCurrentText(index.data(Qt::EditRole).toString());
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    model->setData(index, static_cast<QComboBox*>(editor)->currentText(), Qt::EditRole);
  }

 private:
  QStringList unidades_;
};

// Reads the Brazilian format first and falls back to the plain one: "12,5" gives 12.5, and "12.5"
// gives the same through the fallback, while "1.250" is read as 1250 because the dot is a
// thousands separator. Empty or unreadable text gives 0.
double Numero(const QString& texto) {
  bool ok = false;
  const QString t = texto.trimmed();
  double v = QLocale(QLocale::Portuguese, QLocale::Brazil).toDouble(t, &ok);
  if (!ok) v = t.toDouble(&ok);
  return ok ? v : 0;
}

}  // namespace filRecAgron
}  // namespace

// The dialog and its search windows are shown through these two functions, so a replacement can
// answer for them without opening a window.
std::function<int(TfilRecAgron&)> TfilRecAgron::ExecutaModal = [](TfilRecAgron& d) { return d.exec(); };
std::function<int(TfrmPesq&)> TfilRecAgron::MostraPesquisa = [](TfrmPesq& p) { return p.exec(); };

// The count comes first, so a note with nothing to prescribe gets the message and 0 without the
// form being built. Otherwise the result is that of the modal dialog.
int TfilRecAgron::Receituario(TDmTSI& dm, qint64 nuNota, QWidget* parent) {
  if (ContaItensReceituario(dm, nuNota) == 0) {
    ui::ShowMessage(QStringLiteral("Nenhum produto Exige Receituário Agronômico."));
    return 0;
  }
  TfilRecAgron d(dm, parent);
  return d.AbreReceituario(nuNota);
}

TfilRecAgron::TfilRecAgron(TDmTSI& dm, QWidget* parent) : TfTovOkCan(parent), dm_(dm) {
  setObjectName(QStringLiteral("filRecAgron"));
  setWindowTitle(QStringLiteral("Receituário Agronômico"));
  auto* lbl = new QLabel(QStringLiteral("Agrônomo (*):"), pnlCentro);
  edtAgronomo = new QLineEdit(pnlCentro);
  edtAgronomo->setObjectName(QStringLiteral("edtAgronomo"));
  lbl->setBuddy(edtAgronomo);
  grdItens = new QTableWidget(0, colTotal, pnlCentro);
  grdItens->setObjectName(QStringLiteral("grdItens"));
  // Labels go by position, so they must keep the order of the col constants that address the
  // cells. The value list in MostraItens depends on the same order.
  grdItens->setHorizontalHeaderLabels({QStringLiteral("Produto"), QStringLiteral("Cód.Diag."),
                                       QStringLiteral("Diagnóstico"), QStringLiteral("Cód.Cultura"),
                                       QStringLiteral("Cultura"), QStringLiteral("Área Tratada"),
                                       QStringLiteral("Unidade"), QStringLiteral("ART"),
                                       QStringLiteral("Seq.ART"), QStringLiteral("Nro ARTCREA"),
                                       QStringLiteral("Cód.Prod.")});
  grdItens->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
  grdItens->setSelectionMode(QAbstractItemView::SingleSelection);
  // The product and crop names take the width of the product description.
  const int largura = grdItens->fontMetrics().averageCharWidth() * 30;
  grdItens->setColumnWidth(colProduto, largura);
  grdItens->setColumnWidth(colCultura, largura);
  // The shared units list of the commercial module.
  QStringList unidades;
  db::Query& vol = *DmEst().quelTGFVOL;
  // The query belongs to the shared data module, so it is opened only if it is closed, and it is
  // left open.
  if (!vol.Active()) vol.Open();
  for (int r = 0; r < vol.RecordCount(); ++r)
    unidades << vol.ValueAt(r, vol.FieldByName(QStringLiteral("CODVOL")).Index()).toString();
  grdItens->setItemDelegateForColumn(colVolAreaTratada, new filRecAgron::UnidadeDelegate(unidades, grdItens));
  btnDiagnostico = new QToolButton(pnlCentro);
  btnDiagnostico->setObjectName(QStringLiteral("btnDiagnostico"));
  btnDiagnostico->setText(QStringLiteral("Diagnóstico..."));
  btnCultura = new QToolButton(pnlCentro);
  btnCultura->setObjectName(QStringLiteral("btnCultura"));
  btnCultura->setText(QStringLiteral("Cultura..."));
  auto* botoes = new QHBoxLayout;
  botoes->addWidget(btnDiagnostico);
  botoes->addWidget(btnCultura);
  // The ART data of the current item, in the window registered for it.
  if (ui::ClasseRegistrada(QStringLiteral("TfrmDadosArt"))) {
    auto* btnDadosArt = new QToolButton(pnlCentro);
    btnDadosArt->setObjectName(QStringLiteral("btnDadosArt"));
    btnDadosArt->setText(QStringLiteral("Dados ART..."));
    botoes->addWidget(btnDadosArt);
    connect(btnDadosArt, &QToolButton::clicked, this, [this] { Protegido([this] { AbreDadosArt(); }); });
  }
  botoes->addStretch();
  btnAgronomo = new QToolButton(pnlCentro);
  btnAgronomo->setObjectName(QStringLiteral("btnAgronomo"));
  btnAgronomo->setText(QStringLiteral("..."));
  lblNomeAgronomo = new QLabel(pnlCentro);
  lblNomeAgronomo->setObjectName(QStringLiteral("lblNomeAgronomo"));
  auto* linhaAgronomo = new QHBoxLayout;
  linhaAgronomo->addWidget(edtAgronomo);
  linhaAgronomo->addWidget(btnAgronomo);
  linhaAgronomo->addWidget(lblNomeAgronomo, 1);
  auto* grade = new QGridLayout(pnlCentro);
  grade->addWidget(lbl, 0, 0);
  grade->addLayout(linhaAgronomo, 0, 1);
  grade->addLayout(botoes, 1, 0, 1, 2);
  grade->addWidget(grdItens, 2, 0, 1, 2);

  queAgronomos = new db::Query(this, &dm_.dba);
  queAgronomos->setObjectName(QStringLiteral("queAgronomos"));
  queAgronomos->SQL = QStringList{QStringLiteral("SELECT CODPARC, NOMEPARC, ARTPRECAD FROM TGFPAR"),
                                  QStringLiteral("WHERE AGRONOMO = 'S' ORDER BY NOMEPARC")};
  // Assigned before the Open below, since it runs on opening; the label and the display text would
  // otherwise miss the first load.
  queAgronomos->AfterOpen = [](db::DataSet& d) {
    db::Field& pre = d.FieldByName(QStringLiteral("ARTPRECAD"));
    pre.DisplayLabel = QStringLiteral("Usa ARTCREA pré-cadastrado?");
    // Any value other than "S" is displayed as "Não". This changes the display text and not the
    // stored value.
    pre.OnGetText = [](const db::Field& f, QString& t, bool) {
      t = f.AsString() == QLatin1String("S") ? QStringLiteral("Sim") : QStringLiteral("Não");
    };
  };
  // Opened before a code is put in the field, because NomeAgronomo looks in the rows of this query
  // and gives an empty name while it is closed.
  queAgronomos->Open();
  // Covers a typed code, one chosen in the search and one loaded from the note's ART, since all of
  // them change the text.
  connect(edtAgronomo, &QLineEdit::textChanged, this, [this] { lblNomeAgronomo->setText(NomeAgronomo()); });
  connect(btnAgronomo, &QToolButton::clicked, this, [this] { Protegido([this] { btnAgronomoClick(); }); });

  queCulturas = new db::Query(this, &dm_.dba);
  queCulturas->setObjectName(QStringLiteral("queCulturas"));
  // Crops are rows of the product table with CULTURA filled, so a crop code is a CODPROD.
  // DefineCultura and ValidaLinha apply the same condition.
  queCulturas->SQL = QStringList{QStringLiteral("SELECT CODPROD, CULTURA, CIENTIFICO, DESCRPROD FROM TGFPRO"),
                                 QStringLiteral("WHERE CULTURA IS NOT NULL ORDER BY CODPROD")};
  queCulturas->AfterOpen = [](db::DataSet& d) {
    d.FieldByName(QStringLiteral("CODPROD")).DisplayLabel = QStringLiteral("Cód.Cultura");
    d.FieldByName(QStringLiteral("CULTURA")).DisplayLabel = QStringLiteral("Nome da Cultura");
    d.FieldByName(QStringLiteral("CIENTIFICO")).DisplayLabel = QStringLiteral("Nome Científico");
  };
  queDiagnosticos = new db::Query(this, &dm_.dba);
  queDiagnosticos->setObjectName(QStringLiteral("queDiagnosticos"));
  // A diagnosis is offered only if it is linked to the product, with type 'D' in both tables.
  // ValidaLinha demands the same, so this condition and that one must change together. CODPROD is
  // bound in btnDiagnosticoClick, just before the query is opened.
  queDiagnosticos->SQL = QStringList{QStringLiteral("SELECT DIG.DESCRDIG, DPR.NUDIG"),
                                     QStringLiteral("FROM TGADIG DIG, TGADPR DPR"),
                                     QStringLiteral("WHERE DPR.NUDIG = DIG.NUDIG AND DPR.CODPROD = :CODPROD"),
                                     QStringLiteral("AND DIG.TIPO = 'D' AND DPR.TIPO = 'D'"),
                                     QStringLiteral("ORDER BY 1")};

  // MostraItens rewrites the cells and so fires this signal again. Without the flag its own writes
  // would be taken as edits and call it back without end.
  connect(grdItens, &QTableWidget::cellChanged, this, [this](int l, int c) {
    if (!mostrando_) Protegido([this, l, c] { grdItensCellChanged(l, c); });
  });
  connect(grdItens, &QTableWidget::currentCellChanged, this, [this](int l, int, int anterior, int) {
    if (!mostrando_) Protegido([this, l, anterior] { LinhaAtualMudou(l, anterior); });
  });
  connect(btnDiagnostico, &QToolButton::clicked, this, [this] { Protegido([this] { btnDiagnosticoClick(); }); });
  connect(btnCultura, &QToolButton::clicked, this, [this] { Protegido([this] { btnCulturaClick(); }); });
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  // After this NomeAgronomo gives an empty name until queAgronomos is opened again. The search
  // buttons reopen the query they need.
  connect(this, &QDialog::finished, this, [this] {
    queAgronomos->Close();
    queCulturas->Close();
    queDiagnosticos->Close();
  });
  resize(820, 320);
  FormCreate();
}

int TfilRecAgron::ContaItensReceituario(TDmTSI& dm, qint64 nuNota) {
  return static_cast<int>(regrasConfirmacao::ItensComReceituario(dm, nuNota));
}

// Loads the note's items and shows the dialog, returning its modal result, or 0 without showing it
// when no item qualifies. The list and nuArtNota_ are reset first, so nothing of an earlier note
// remains.
int TfilRecAgron::AbreReceituario(qint64 nuNota) {
  nuNota_ = nuNota;
  db::Query q(nullptr, &dm_.dba);
  // The left joins keep the items that have no prescription yet. Their NUART reads as 0, and that
  // 0 is what btnOKClick later takes as "still to be numbered". The inner join and the filter on
  // RECEITUARIO leave out the products that need no prescription.
  q.SQL = QStringList{
      QStringLiteral("SELECT ITE.SEQUENCIA, ITE.CODPROD, PRO.DESCRPROD, ITE.QTDNEG, ITE.CODVOL, ARTS.NUART, ARTS.SEQART,"),
      QStringLiteral("  ARTS.ARTCREA, ARTS.NUDIG, DIG.DESCRDIG, ARTS.CODCULTURA, CUL.DESCRPROD AS CULTURA,"),
      QStringLiteral("  ARTS.AREATRATADA, ARTS.VOLAREATRATADA, PRO.DOSAGEM, PRO.VOLDOSAGEM, PRO.DOSAGEMPOR,"),
      QStringLiteral("  PRO.APLICACAO, PRO.INTERVALO, PRO.CARENCIA"),
      QStringLiteral("FROM TGFITE ITE JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"),
      QStringLiteral("LEFT JOIN TGAARTS ARTS ON ARTS.NUNOTA = ITE.NUNOTA AND ARTS.SEQUENCIA = ITE.SEQUENCIA"),
      QStringLiteral("LEFT JOIN TGFPRO CUL ON CUL.CODPROD = ARTS.CODCULTURA"),
      QStringLiteral("LEFT JOIN TGADIG DIG ON DIG.NUDIG = ARTS.NUDIG AND DIG.TIPO = 'D'"),
      QStringLiteral("WHERE ITE.NUNOTA = :NUNOTA AND ITE.SEQUENCIA > 0 AND PRO.RECEITUARIO = 'S'"),
      QStringLiteral("ORDER BY ITE.SEQUENCIA")};
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q.Open();
  itens.clear();
  nuArtNota_ = 0;
  for (; !q.Eof(); q.Next()) {
    auto f = [&](const char* c) -> db::Field& { return q.FieldByName(QLatin1String(c)); };
    Item i;
    i.sequencia = static_cast<int>(f("SEQUENCIA").AsInteger());
    i.codProd = static_cast<int>(f("CODPROD").AsInteger());
    i.descrProd = f("DESCRPROD").AsString();
    i.qtdNeg = f("QTDNEG").AsFloat();
    i.codVol = f("CODVOL").AsString();
    i.nuArt = f("NUART").AsInteger();
    i.seqArt = static_cast<int>(f("SEQART").AsInteger());
    i.artCrea = f("ARTCREA").AsString();
    i.nuDig = static_cast<int>(f("NUDIG").AsInteger());
    i.descrDig = f("DESCRDIG").AsString();
    i.codCultura = static_cast<int>(f("CODCULTURA").AsInteger());
    i.cultura = f("CULTURA").AsString();
    i.areaTratada = f("AREATRATADA").AsFloat();
    i.volAreaTratada = f("VOLAREATRATADA").AsString();
    i.dosagem = f("DOSAGEM").AsFloat();
    i.volDosagem = f("VOLDOSAGEM").AsString();
    i.dosagemPor = f("DOSAGEMPOR").AsFloat();
    i.aplicacao = f("APLICACAO").AsString();
    i.intervalo = f("INTERVALO").AsString();
    i.carencia = f("CARENCIA").AsString();
    // The first ART found, in item order, stands for the whole note: it decides the agronomist
    // below, and btnOKClick prefers it when it chooses a pre-registered ART.
    if (nuArtNota_ == 0 && i.nuArt > 0) nuArtNota_ = i.nuArt;
    itens << i;
  }
  // Once an item has an ART, the agronomist is the one of that ART. The field and its search
  // button are locked so that new items of the note cannot go to another agronomist.
  if (nuArtNota_ > 0) {
    const QVariant agr = dm_.dba.SelectValue(QStringLiteral("SELECT AGRONOMO FROM TGAART WHERE NUART = :NUART"),
                                             {{QStringLiteral("NUART"), conv::Int(nuArtNota_)}});
    edtAgronomo->setText(agr.isNull() ? QString() : QString::number(agr.toLongLong()));
    edtAgronomo->setEnabled(false);
    btnAgronomo->setEnabled(false);
  }
  MostraItens();
  if (itens.isEmpty()) return 0;
  queCulturas->Close();
  // Reopened on each load, so that crops registered in the meantime appear in the search.
  queCulturas->Open();
  // With the agronomist already settled, typing starts at the crop of the first item.
  if (nuArtNota_ > 0) {
    grdItens->setFocus();
    grdItens->setCurrentCell(0, colCodCultura);
  } else {
    edtAgronomo->setFocus();
  }
  return ExecutaModal(*this);
}

// Redraws the whole grid from itens, which holds the real values; text in a cell that was not
// taken into itens is lost here. Callers change the list first and redraw afterwards.
void TfilRecAgron::MostraItens() {
  mostrando_ = true;
  const int atual = grdItens->currentRow();
  grdItens->setRowCount(static_cast<int>(itens.size()));
  const QColor cinza = palette().color(QPalette::Button);
  for (int l = 0; l < itens.size(); ++l) {
    const Item& i = itens[l];
    // The area is shown in the format that Numero reads back: 1234.5 becomes "1.234,50". The list
    // keeps the value unrounded.
    const QStringList v{i.descrProd,
                        QString::number(i.nuDig),
                        i.descrDig,
                        QString::number(i.codCultura),
                        i.cultura,
                        QLocale(QLocale::Portuguese, QLocale::Brazil).toString(i.areaTratada, 'f', 2),
                        i.volAreaTratada,
                        QString::number(i.nuArt),
                        QString::number(i.seqArt),
                        i.artCrea,
                        QString::number(i.codProd)};
    for (int c = 0; c < v.size(); ++c) {
      QTableWidgetItem* it = grdItens->item(l, c);
      // Cells are created once and reused, so the flags and the colour are set at creation and
      // later redraws change just the text.
      if (!it) {
        it = new QTableWidgetItem;
        const bool editavel = c == colNuDig || c == colCodCultura || c == colAreaTratada || c == colVolAreaTratada;
        if (!editavel) {
          // Cells that cannot be changed are painted in the button face.
          it->setFlags(it->flags() & ~Qt::ItemIsEditable);
          it->setBackground(cinza);
        }
        grdItens->setItem(l, c, it);
      }
      it->setText(v[c]);
    }
  }
  if (atual >= 0 && atual < itens.size()) grdItens->setCurrentCell(atual, grdItens->currentColumn());
  // The flag is a plain switch and not a counter: a caller that turned it on before this method
  // finds it off afterwards.
  mostrando_ = false;
}

// Proposes a treated area when the row has none; an area already filled is kept. The sold quantity
// is converted to the dosage unit through the product's alternative unit, and without such a unit
// the factor stays 1. AreaTratadaPadrao can throw, and the area then remains 0.
void TfilRecAgron::EntraEdicao(int linha) {
  Item& i = itens[linha];
  if (i.areaTratada != 0) return;
  double fator = 1;
  bool divide = false;
  if (auto alt = DmEst().LocalizaVolumeAlternativo(i.codProd, i.volDosagem, QString())) {
    if (alt->Quantidade != 1) {
      fator = alt->Quantidade;
      // "D" makes AreaTratadaPadrao multiply by the factor; any other value makes it divide.
      divide = alt->DivideMultiplica == QLatin1String("D");
    }
  }
  i.areaTratada = AreaTratadaPadrao(i.qtdNeg, i.dosagem, i.dosagemPor, fator, divide);
}

// Takes a changed cell into itens, both for typed text and for a code chosen in a search. The
// default area is worked out before the typed value is applied, so an area typed as the first
// change replaces the default instead of being overwritten by it.
void TfilRecAgron::grdItensCellChanged(int linha, int coluna) {
  if (linha < 0 || linha >= itens.size()) return;
  const QString texto = grdItens->item(linha, coluna) ? grdItens->item(linha, coluna)->text().trimmed() : QString();
  // The first change of a row puts it in edit; a failed default area is
  // told after the typed value was taken.
  QString erro;
  if (linhaEditada_ != linha) {
    // Marked before the default is tried, so a failure is told once and the next changes in the
    // same row do not try again.
    linhaEditada_ = linha;
    try {
      EntraEdicao(linha);
    } catch (const std::exception& e) {
      erro = QString::fromUtf8(e.what());
    }
  }
  Item& i = itens[linha];
  switch (coluna) {
    // Text that is not a number becomes code 0, which ValidaLinha refuses as not informed.
    case colNuDig: DefineDiagnostico(linha, texto.toInt()); break;
    case colCodCultura: DefineCultura(linha, texto.toInt()); break;
    case colAreaTratada: i.areaTratada = filRecAgron::Numero(texto); break;
    case colVolAreaTratada: i.volAreaTratada = texto.toUpper(); break;
    default: break;
  }
  // The redraw shows the value as it was stored: "12,5" becomes "12,50", and a unit typed in small
  // letters appears in capitals.
  MostraItens();
  if (!erro.isEmpty()) throw Exception(erro);
}

// Checks a row when the cursor leaves it, provided it is the row in edit. Moving between cells of
// one row is not leaving it, and a previous row of -1 means there was none.
void TfilRecAgron::LinhaAtualMudou(int linha, int anterior) {
  if (anterior < 0 || anterior == linha || anterior != linhaEditada_) return;
  try {
    ValidaLinha(anterior);
  } catch (...) {
    // The row stays current until it passes its checks.
    mostrando_ = true;
    // Moving the cursor back fires the same signal, so the flag is on around it; the handler would
    // otherwise run again in the middle of this one.
    grdItens->setCurrentCell(anterior, grdItens->currentColumn());
    mostrando_ = false;
    // Passed on after the cursor is back, so that the Protegido around the handler receives the
    // error.
    throw;
  }
  // The next change, even in this same row, starts a new edit and proposes an area again if it is
  // still 0.
  linhaEditada_ = -1;
}

void TfilRecAgron::btnDiagnosticoClick() {
  const int linha = grdItens->currentRow();
  if (linha < 0 || linha >= itens.size()) return;
  // Created at the first search and owned by the dialog, then reused.
  if (!pesqDiagnostico_) pesqDiagnostico_ = new TfrmPesq(this);
  // The list depends on the product of the current row, so it is closed, bound again and reopened
  // at each click.
  queDiagnosticos->Close();
  queDiagnosticos->ParamByName(QStringLiteral("CODPROD")).SetAsInteger(itens[linha].codProd);
  queDiagnosticos->Open();
  pesqDiagnostico_->SetaDataSet(queDiagnosticos);
  // OK on an empty list is treated as a cancel, since there is no row to read the code from.
  if (MostraPesquisa(*pesqDiagnostico_) != ui::mrOk || queDiagnosticos->IsEmpty()) return;
  const int nuDig = static_cast<int>(queDiagnosticos->FieldByName(QStringLiteral("NUDIG")).AsInteger());
  // The cell is written with its signal silenced and the handler is then called directly. The
  // chosen code thus follows the path of a typed one exactly once, even when it equals the code
  // already in the cell.
  mostrando_ = true;
  grdItens->item(linha, colNuDig)->setText(QString::number(nuDig));
  mostrando_ = false;
  grdItensCellChanged(linha, colNuDig);
}

void TfilRecAgron::btnCulturaClick() {
  const int linha = grdItens->currentRow();
  if (linha < 0 || linha >= itens.size()) return;
  if (!pesqCultura_) pesqCultura_ = new TfrmPesq(this);
  // Unlike the diagnoses, the crops do not depend on the row, so an open list is used as it is.
  if (!queCulturas->Active()) queCulturas->Open();
  pesqCultura_->SetaDataSet(queCulturas);
  if (MostraPesquisa(*pesqCultura_) != ui::mrOk || queCulturas->IsEmpty()) return;
  const int cultura = static_cast<int>(queCulturas->FieldByName(QStringLiteral("CODPROD")).AsInteger());
  // Same sequence as in btnDiagnosticoClick: a silent write, then one direct call of the handler.
  mostrando_ = true;
  grdItens->item(linha, colCodCultura)->setText(QString::number(cultura));
  mostrando_ = false;
  grdItensCellChanged(linha, colCodCultura);
}

// Area = quantity in the dosage unit / dosagem * dosagemPor. Selling 10 with a dosage of 2 per 1
// gives 10 / 2 * 1 = 5; with a factor of 12 that multiplies, it is 120 / 2 * 1 = 60.
double TfilRecAgron::AreaTratadaPadrao(double qtdNeg, double dosagem, double dosagemPor, double fatorVolume,
                                       bool divideMultiplica) {
  // Both values are divisors below, so a zero is refused here instead of producing an infinite
  // area.
  if (dosagem == 0 || fatorVolume == 0) throw Exception(QStringLiteral("Quantidade zero."));
  double qtd = qtdNeg;
  if (fatorVolume != 1) qtd = divideMultiplica ? qtdNeg * fatorVolume : qtdNeg / fatorVolume;
  const double area = qtd / dosagem * dosagemPor;
  // Rounds to 2 decimals, halves away from zero. The small nudge corrects halves that binary
  // storage leaves slightly short: 1.005 * 100 is held as 100.4999..., which would round to 1.00,
  // and with the nudge it gives 1.01.
  return std::round(area * 100.0 + (area >= 0 ? 1e-9 : -1e-9)) / 100.0;
}

// The code is stored even if the lookup finds nothing. The description then becomes empty, which
// shows the user that the code does not match the product, and the refusal is left to ValidaLinha.
void TfilRecAgron::DefineDiagnostico(int linha, int nuDig) {
  Item& i = itens[linha];
  i.nuDig = nuDig;
  i.descrDig = dm_.dba
                   .SelectValue(QStringLiteral("SELECT DIG.DESCRDIG FROM TGADIG DIG JOIN TGADPR DPR ON DPR.NUDIG = DIG.NUDIG "
                                               "WHERE DPR.CODPROD = :CODPROD AND DPR.NUDIG = :NUDIG "
                                               "AND DPR.TIPO = 'D' AND DIG.TIPO = 'D'"),
                                {{QStringLiteral("CODPROD"), conv::Int(i.codProd)}, {QStringLiteral("NUDIG"), conv::Int(nuDig)}})
                   .toString();
  MostraItens();
}

// Works as DefineDiagnostico does: an unknown crop is stored with an empty name and refused later.
// The name shown is DESCRPROD, the same column that AbreReceituario loads.
void TfilRecAgron::DefineCultura(int linha, int codCultura) {
  Item& i = itens[linha];
  i.codCultura = codCultura;
  i.cultura = dm_.dba
                  .SelectValue(QStringLiteral("SELECT DESCRPROD FROM TGFPRO WHERE CODPROD = :CODPROD AND CULTURA IS NOT NULL"),
                               {{QStringLiteral("CODPROD"), conv::Int(codCultura)}})
                  .toString();
  MostraItens();
}

// Throws at the first check that fails and changes nothing. It runs when the cursor leaves an
// edited row and again on OK for a row still in edit.
void TfilRecAgron::ValidaLinha(int linha) {
  const Item& i = itens[linha];
  if (i.nuDig == 0) throw Exception(QStringLiteral("Cód.Diagnóstico deve ser informado."));
  // No row found gives an invalid value, so isValid answers whether the diagnosis exists for this
  // product; a code linked just to other products is refused.
  if (!dm_.dba
           .SelectValue(QStringLiteral("SELECT 1 FROM TGADIG DIG JOIN TGADPR DPR ON DPR.NUDIG = DIG.NUDIG "
                                       "WHERE DPR.CODPROD = :CODPROD AND DPR.NUDIG = :NUDIG AND DPR.TIPO = 'D' AND DIG.TIPO = 'D'"),
                        {{QStringLiteral("CODPROD"), conv::Int(i.codProd)}, {QStringLiteral("NUDIG"), conv::Int(i.nuDig)}})
           .isValid())
    throw Exception(QStringLiteral("Cód.Diagnóstico não encontrado no banco de dados."));
  if (i.codCultura == 0) throw Exception(QStringLiteral("Cód.Cultura deve ser informado."));
  if (!dm_.dba
           .SelectValue(QStringLiteral("SELECT 1 FROM TGFPRO WHERE CODPROD = :CODPROD AND CULTURA IS NOT NULL"),
                        {{QStringLiteral("CODPROD"), conv::Int(i.codCultura)}})
           .isValid())
    throw Exception(QStringLiteral("Cód.Cultura não encontrado no banco de dados."));
  // Zero is accepted while the user moves through the grid, for example when no default could be
  // worked out. btnOKClick is stricter and demands more than zero.
  if (i.areaTratada < 0) throw Exception(QStringLiteral("Área tratada deve ser maior ou igual a zero."));
}

// Decides how prescriptions are numbered: from ARTs registered beforehand with a fixed amount, or
// from ARTs created as needed. A missing agronomist or an empty flag counts as false.
bool TfilRecAgron::UsaArtPreCadastrado(int agronomo) {
  return dm_.dba
             .SelectValue(QStringLiteral("SELECT ARTPRECAD FROM TGFPAR WHERE CODPARC = :CODPARC"),
                          {{QStringLiteral("CODPARC"), conv::Int(agronomo)}})
             .toString() == QLatin1String("S");
}

// ARTs with sequences left, the most used first, so that a started ART is used up before another
// is begun: one at sequence 7 comes before one at 0. The rows are not locked here, so NovaReceita
// checks each candidate again under a lock.
QList<qint64> TfilRecAgron::ArtsDisponiveis(int agronomo) {
  QList<qint64> r;
  for (const QVariant& v : dm_.dba.SelectColumn(QStringLiteral("SELECT NUART FROM TGAART WHERE ARTPRECAD = 'S' "
                                                               "AND AGRONOMO = :AGRONOMO AND QTDREC > ULTSEQ "
                                                               "ORDER BY ULTSEQ DESC, NUART"),
                                                {{QStringLiteral("AGRONOMO"), conv::Int(agronomo)}}))
    r << v.toLongLong();
  return r;
}

// Gives the next sequence of the agronomist's latest ART, or sequence 1 of a new ART when there is
// none or the latest is full. The caller must have a transaction open, as the row lock lasts only
// as long as that.
void TfilRecAgron::NumeraArt(TDmTSI& dm, int agronomo, qint64& nuArt, int& seqArt) {
  const QString trava = dm.dba.GetDialect().RowLockSql();
  nuArt = 0;
  seqArt = 0;
  const qint64 ultima = dm.dba
                            .SelectValue(QStringLiteral("SELECT MAX(NUART) FROM TGAART WHERE AGRONOMO = :AGRONOMO"),
                                         {{QStringLiteral("AGRONOMO"), conv::Int(agronomo)}})
                            .toLongLong();
  if (ultima > 0) {
    // The ART's row is held until the caller's transaction ends: its
    // sequences are read and taken by one user at a time.
    dm.dba.SelectValue(QStringLiteral("SELECT COALESCE(ULTSEQ, 0) FROM TGAART WHERE NUART = :NUART") + trava,
                       {{QStringLiteral("NUART"), conv::Int(ultima)}});
    const conv::Binds p{{QStringLiteral("NUART"), conv::Int(ultima)}};
    // Distinct sequences are counted and not rows, because two items can share one prescription.
    const int usadas =
        dm.dba.SelectValue(QStringLiteral("SELECT COUNT(DISTINCT SEQART) FROM TGAARTS WHERE NUART = :NUART"), p).toInt();
    // An ART takes up to 30 prescriptions. With sequences 1 to 29 in use the next is 30, and once
    // 30 are in use a new ART is created. The next number follows the highest one, so 1, 2 and 5
    // in use are followed by 6.
    if (usadas < 30) {
      nuArt = ultima;
      seqArt =
          dm.dba.SelectValue(QStringLiteral("SELECT COALESCE(MAX(SEQART), 0) FROM TGAARTS WHERE NUART = :NUART"), p)
              .toInt() +
          1;
    }
  }
  if (nuArt == 0) {
    nuArt = dm.PegaCodigo(QStringLiteral("TGAART"), QStringLiteral("NUART"), 0, 0);
    // ARTPRECAD 'N' keeps this ART out of ArtsDisponiveis, which offers only the pre-registered
    // ones.
    dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGAART (NUART, AGRONOMO, ULTSEQ, QTDREC, ARTPRECAD) "
                                  "VALUES (:NUART, :AGRONOMO, 0, 0, 'N')"),
                   {{QStringLiteral("NUART"), conv::Int(nuArt)}, {QStringLiteral("AGRONOMO"), conv::Int(agronomo)}});
    seqArt = 1;
  }
  // Done for an existing ART and for a new one, so ULTSEQ matches the sequence just given out.
  dm.dba.ExecSQL(QStringLiteral("UPDATE TGAART SET ULTSEQ = :ULTSEQ WHERE NUART = :NUART"),
                 {{QStringLiteral("ULTSEQ"), conv::Int(seqArt)}, {QStringLiteral("NUART"), conv::Int(nuArt)}});
}

void TfilRecAgron::AbreDadosArt() {
  const int linha = grdItens->currentRow();
  if (linha < 0 || linha >= itens.size()) return;
  const Item& item = itens.at(linha);
  // The window is created by its registered name, so this code needs no header of it. A null
  // result ends the action silently.
  QWidget* w = ui::CriaPorNome(QStringLiteral("TfrmDadosArt"), this);
  if (!w) return;
  // The item's first line of the note carries PRIMEIRO "S".
  const bool primeiro = !dm_.dba
                             .SelectValue(QStringLiteral("SELECT 1 FROM TGAARTS WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
                                          {{QStringLiteral("NUNOTA"), conv::Int(nuNota_)},
                                           {QStringLiteral("SEQUENCIA"), conv::Int(item.sequencia)}})
                             .isValid();
  int resultado = 0;
  // The method is found by name at run time, so its parameter types must match these exactly; a
  // mismatch is not caught by the compiler. If the call fails, resultado stays 0 and nothing is
  // reloaded.
  QMetaObject::invokeMethod(w, "Executa", Q_RETURN_ARG(int, resultado), Q_ARG(qint64, nuNota_),
                            Q_ARG(int, item.sequencia), Q_ARG(int, item.codProd), Q_ARG(double, item.qtdNeg),
                            Q_ARG(QString, item.codVol), Q_ARG(QString, primeiro ? QStringLiteral("S") : QStringLiteral("N")));
  delete w;
  // The reload clears itens, and item refers to an element of it, so item must not be used after
  // this call.
  if (resultado == ui::mrOk) AbreReceituario(nuNota_);
}

// Chooses the ART and the sequence for an item and inserts its TGAARTS row with the keys and the
// ART's own data. The prescription fields are filled by the update in btnOKClick, which also holds
// the transaction this method needs.
void TfilRecAgron::NovaReceita(int agronomo, Item& item) {
  const QString trava = dm_.dba.GetDialect().RowLockSql();
  QString primeiro = QStringLiteral("S");
  qint64 nuArt = 0;
  int seqArt = 0;
  // Reads the last sequence with the dialect's row lock, so that a number read here is not given
  // to another user before it is written.
  auto ultSeqTravado = [&](qint64 art) {
    return dm_.dba.SelectValue(QStringLiteral("SELECT COALESCE(ULTSEQ, 0) FROM TGAART WHERE NUART = :NUART") + trava,
                               {{QStringLiteral("NUART"), conv::Int(art)}})
        .toInt();
  };
  auto gravaUltSeq = [&](qint64 art, int seq) {
    dm_.dba.ExecSQL(QStringLiteral("UPDATE TGAART SET ULTSEQ = :ULTSEQ WHERE NUART = :NUART"),
                    {{QStringLiteral("ULTSEQ"), conv::Int(seq)}, {QStringLiteral("NUART"), conv::Int(art)}});
  };
  if (!UsaArtPreCadastrado(agronomo)) {
    // Two items share one prescription: an item joins the note's
    // prescription that has only one item so far.
    db::Query par(nullptr, &dm_.dba);
    // For three new items on an empty note, the first opens a sequence with PRIMEIRO "S", the
    // second joins it with "N", and the third finds no sequence with a single item and opens the
    // next one with "S".
    par.SQL = QStringList{QStringLiteral("SELECT NUART, SEQART, MAX(PRIMEIRO) AS PRIMEIRO FROM TGAARTS"),
                          QStringLiteral("WHERE NUNOTA = :NUNOTA GROUP BY NUART, SEQART HAVING COUNT(*) = 1"),
                          QStringLiteral("ORDER BY NUART, SEQART")};
    par.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota_);
    par.Open();
    if (!par.Eof()) {
      nuArt = par.FieldByName(QStringLiteral("NUART")).AsInteger();
      seqArt = static_cast<int>(par.FieldByName(QStringLiteral("SEQART")).AsInteger());
      // The joining item takes the opposite mark of the one already there, so the pair has one
      // "S". If the remaining item is an "N", the new one becomes the "S".
      primeiro = par.FieldByName(QStringLiteral("PRIMEIRO")).AsString() == QLatin1String("S") ? QStringLiteral("N")
                                                                                           : QStringLiteral("S");
    } else {
      NumeraArt(dm_, agronomo, nuArt, seqArt);
    }
  } else {
    const bool temLinhas = dm_.dba
                               .SelectValue(QStringLiteral("SELECT 1 FROM TGAARTS WHERE NUNOTA = :NUNOTA"),
                                            {{QStringLiteral("NUNOTA"), conv::Int(nuNota_)}})
                               .isValid();
    // With pre-registered ARTs each item takes its own sequence, and "S" goes only to the first
    // row recorded for the note.
    primeiro = temLinhas ? QStringLiteral("N") : QStringLiteral("S");
    auto qtdRec = [&](qint64 art) {
      return dm_.dba.SelectValue(QStringLiteral("SELECT COALESCE(QTDREC, 0) FROM TGAART WHERE NUART = :NUART"),
                                 {{QStringLiteral("NUART"), conv::Int(art)}})
          .toInt();
    };
    nuArt = artSelecionado_;
    // The row is locked before its limit is compared, so the sequence tested is the one that will
    // be increased.
    int ult = nuArt > 0 ? ultSeqTravado(nuArt) : 0;
    // QTDREC 10 with ULTSEQ 10 means the ART is used up, and another has to be found.
    if (nuArt == 0 || qtdRec(nuArt) <= ult) {
      nuArt = 0;
      for (qint64 art : ArtsDisponiveis(agronomo)) {
        // The list was read without locks, so another user may have taken the last sequence since;
        // each candidate is locked and tested again before it is chosen.
        ult = ultSeqTravado(art);
        if (qtdRec(art) > ult) {
          nuArt = art;
          break;
        }
      }
      if (nuArt == 0)
        throw Exception(QStringLiteral("Não existe ART pré cadastrado para este Agrônomo com disponibilidade."));
      // Remembered so that the next items go on with this ART and the notice at the end of
      // btnOKClick refers to it.
      artSelecionado_ = nuArt;
    }
    seqArt = ult + 1;
    // Written at once, because the next item of the same OK reads ULTSEQ again to get its own
    // number.
    gravaUltSeq(nuArt, seqArt);
  }
  // DTVINC and ARTCREA are copied from the ART's row by the insert itself.
  dm_.dba.ExecSQL(QStringLiteral("INSERT INTO TGAARTS (NUART, SEQART, NUNOTA, SEQUENCIA, PRIMEIRO, DTVINC, ARTCREA) "
                                 "SELECT NUART, :SEQART, :NUNOTA, :SEQUENCIA, :PRIMEIRO, DTVINC, ARTCREA "
                                 "FROM TGAART WHERE NUART = :NUART"),
                  {{QStringLiteral("SEQART"), conv::Int(seqArt)},
                   {QStringLiteral("NUNOTA"), conv::Int(nuNota_)},
                   {QStringLiteral("SEQUENCIA"), conv::Int(item.sequencia)},
                   {QStringLiteral("PRIMEIRO"), {primeiro, db::FieldType::String}},
                   {QStringLiteral("NUART"), conv::Int(nuArt)}});
  // The numbers go to the caller's working copy, which replaces itens only after the commit.
  item.nuArt = nuArt;
  item.seqArt = seqArt;
}

// Runs at each change of the text, so it searches the rows already loaded instead of querying the
// database. Text that is not a number, a closed list or an unknown code gives an empty name.
QString TfilRecAgron::NomeAgronomo() const {
  bool ok = false;
  const int codParc = edtAgronomo->text().trimmed().toInt(&ok);
  if (!ok || !queAgronomos->Active()) return QString();
  for (int r = 1; r <= queAgronomos->RecordCount(); ++r)
    if (queAgronomos->ValueAt(r - 1, queAgronomos->FieldByName(QStringLiteral("CODPARC")).Index()).toInt() == codParc)
      return queAgronomos->ValueAt(r - 1, queAgronomos->FieldByName(QStringLiteral("NOMEPARC")).Index()).toString();
  return QString();
}

void TfilRecAgron::btnAgronomoClick() {
  // The field is disabled when the note's ART has already settled the agronomist.
  if (!edtAgronomo->isEnabled()) return;
  if (!pesqAgronomo_) pesqAgronomo_ = new TfrmPesq(this);
  if (!queAgronomos->Active()) queAgronomos->Open();
  pesqAgronomo_->SetaDataSet(queAgronomos);
  if (MostraPesquisa(*pesqAgronomo_) != ui::mrOk || queAgronomos->IsEmpty()) return;
  // Changing the text also updates the name beside it, through the textChanged connection.
  edtAgronomo->setText(queAgronomos->FieldByName(QStringLiteral("CODPARC")).AsString());
}

// Checks everything, numbers and stores the prescriptions, then closes the dialog. The checks run
// before the transaction starts, so a refused OK writes nothing, and an exception at any step
// skips accept and leaves the dialog open.
void TfilRecAgron::btnOKClick() {
  bool ok = false;
  const QString codigo = edtAgronomo->text().trimmed();
  const int agronomo = codigo.toInt(&ok);
  if (codigo.isEmpty()) throw Exception(QStringLiteral("Agrônomo deve ser informado."));
  // The choice must be a row of the agronomists' list.
  if (!ok || agronomo <= 0 ||
      !dm_.dba
           .SelectValue(QStringLiteral("SELECT 1 FROM TGFPAR WHERE CODPARC = :CODPARC AND AGRONOMO = 'S'"),
                        {{QStringLiteral("CODPARC"), conv::Int(agronomo)}})
           .isValid())
    throw Exception(QStringLiteral("Preencha este campo com um valor válido existente no Banco de Dados!"));
  // A row still in edit is posted first, with its checks.
  if (linhaEditada_ >= 0 && linhaEditada_ < itens.size()) {
    ValidaLinha(linhaEditada_);
    // Cleared only after the check passes; a row that fails it is still in edit.
    linhaEditada_ = -1;
  }
  // Only items without an ART use up new sequences; the others keep their number and are just
  // updated.
  int demanda = 0;
  for (const Item& i : itens)
    if (i.nuArt == 0) ++demanda;
  const bool preCad = UsaArtPreCadastrado(agronomo);
  // Clears a choice left by an earlier OK that failed.
  artSelecionado_ = 0;
  if (preCad && demanda > 0) {
    // Adds what is left in the agronomist's ARTs: 10 with 8 used and 30 with 29 used leave 2 + 1 =
    // 3, enough for three items and not for four. NovaReceita moves from one ART to the next when
    // the items do not fit in a single one.
    const int disponivel =
        dm_.dba
            .SelectValue(QStringLiteral("SELECT COALESCE(SUM(QTDREC - ULTSEQ), 0) FROM TGAART WHERE ARTPRECAD = 'S' "
                                        "AND AGRONOMO = :AGRONOMO AND QTDREC > ULTSEQ"),
                         {{QStringLiteral("AGRONOMO"), conv::Int(agronomo)}})
            .toInt();
    if (disponivel < demanda)
      throw Exception(QStringLiteral("Não existe ART pré-cadastrado o suficiente para este Agrônomo."));
    const QList<qint64> arts = ArtsDisponiveis(agronomo);
    if (arts.isEmpty())
      throw Exception(QStringLiteral("Não existe ART pré cadastrado para este Agrônomo com disponibilidade."));
    // The note's own ART is preferred while it has sequences left, so that its prescriptions stay
    // together.
    artSelecionado_ = arts.contains(nuArtNota_) ? nuArtNota_ : arts.first();
  }
  // Covers the whole list, including rows the user never touched, which ValidaLinha has not seen.
  for (const Item& i : itens) {
    if (i.nuDig == 0) throw Exception(QStringLiteral("Cód.Diagnóstico deve ser informado."));
    if (i.codCultura == 0) throw Exception(QStringLiteral("Cód.Cultura deve ser informado."));
    if (i.areaTratada <= 0) throw Exception(QStringLiteral("Área tratada deve ser maior que zero."));
  }
  // Numbers are given to a copy. If the transaction fails, itens still has the new items with ART
  // 0, and the next OK numbers them again instead of updating rows that were undone.
  QList<Item> gravados = itens;
  // The prescriptions of the items are one unit: committed here, or a
  // savepoint released into a caller's transaction; a failure undoes them.
  db::Transaction t(dm_.dba);
  {
    // The issue date is taken from the server's clock, so it does not depend on the workstation's.
    const QDate hoje = os::ToQDateTime(dm_.DataServidor()).date();
    for (Item& i : gravados) {
      // Inserts the row that the update below then fills; an item that already has an ART goes
      // straight to the update.
      if (i.nuArt == 0) NovaReceita(agronomo, i);
      dm_.dba.ExecSQL(
          QStringLiteral("UPDATE TGAARTS SET NUDIG = :NUDIG, CODCULTURA = :CODCULTURA, AREATRATADA = :AREATRATADA, "
                         "VOLAREATRATADA = :VOLAREATRATADA, DOSAGEM = :DOSAGEM, VOLDOSAGEM = :VOLDOSAGEM, "
                         "DOSAGEMPOR = :DOSAGEMPOR, APLICACAO = :APLICACAO, INTERVALO = :INTERVALO, "
                         "CARENCIA = :CARENCIA, QTDADQUIRIR = :QTDADQUIRIR, VOLQTDADQUIRIR = :VOLQTDADQUIRIR, "
                         "DTEMISSAO = :DTEMISSAO, TIPO = 'D' "
                         "WHERE NUART = :NUART AND SEQART = :SEQART AND NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
          {{QStringLiteral("NUDIG"), conv::Int(i.nuDig)},
           {QStringLiteral("CODCULTURA"), conv::Int(i.codCultura)},
           {QStringLiteral("AREATRATADA"), {i.areaTratada, db::FieldType::Float}},
           {QStringLiteral("VOLAREATRATADA"), {i.volAreaTratada, db::FieldType::String}},
           {QStringLiteral("DOSAGEM"), {i.dosagem, db::FieldType::Float}},
           {QStringLiteral("VOLDOSAGEM"), {i.volDosagem, db::FieldType::String}},
           {QStringLiteral("DOSAGEMPOR"), {i.dosagemPor, db::FieldType::Float}},
           {QStringLiteral("APLICACAO"), {i.aplicacao, db::FieldType::String}},
           {QStringLiteral("INTERVALO"), {i.intervalo, db::FieldType::String}},
           {QStringLiteral("CARENCIA"), {i.carencia, db::FieldType::String}},
           {QStringLiteral("QTDADQUIRIR"), {i.qtdNeg, db::FieldType::Float}},
           {QStringLiteral("VOLQTDADQUIRIR"), {i.codVol, db::FieldType::String}},
           {QStringLiteral("DTEMISSAO"), {hoje, db::FieldType::Date}},
           {QStringLiteral("NUART"), conv::Int(i.nuArt)},
           {QStringLiteral("SEQART"), conv::Int(i.seqArt)},
           {QStringLiteral("NUNOTA"), conv::Int(nuNota_)},
           {QStringLiteral("SEQUENCIA"), conv::Int(i.sequencia)}});
    }
    QString aviso;
    // Read after the items were numbered, so RESTAM already discounts this OK. With the parameter
    // at 3 and 2 left, 3 >= 2 and the user is told.
    if (preCad && artSelecionado_ > 0) {
      db::Query art(nullptr, &dm_.dba);
      art.SQL = QStringList{QStringLiteral("SELECT QTDREC - ULTSEQ AS RESTAM, ARTCREA FROM TGAART WHERE NUART = :NUART")};
      art.ParamByName(QStringLiteral("NUART")).SetAsInteger(artSelecionado_);
      art.Open();
      const int restam = static_cast<int>(art.FieldByName(QStringLiteral("RESTAM")).AsInteger());
      if (!art.Eof() && dm_.ParamInteiro(QStringLiteral("QTDVINCARTAVIS")) >= restam)
        aviso = QStringLiteral("Restam ") + QString::number(restam) +
                QStringLiteral(" receitas disponíveis para o ART ") + art.FieldByName(QStringLiteral("ARTCREA")).AsString();
    }
    t.Commit();
    // The list takes the new numbers only now that they are committed.
    itens = gravados;
    MostraItens();
    // Shown after the commit, so that the ART rows are not held locked while the message waits for
    // an answer.
    if (!aviso.isEmpty()) ui::ShowMessage(aviso);
  }
  accept();
}
