/*
 * Lays out the filter panel and grid shared by the variation screens and routes their signals to
 * methods that a concrete screen can override. The concrete screen must set the query text before
 * calling FormCreate, which records its length as the point where filters begin. A title click
 * updates Coluna and Ascendente, which also drive the title colours, and Reordena rewrites the
 * ORDER BY and reopens an open query. Print messages end in Imprime, which applies the filter
 * first if the query is closed.
 */
#include "pricing/frmVariacao.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/CalendarioEdit.h"
#include "base/componentes/PesqEdit.h"
#include "base/componentes/TovGrade.h"
#include "base/forms/intervalos.h"
#include "base/report/relCab.h"
#include "base/sqltexto.h"
#include "pricing/dmEstComercial.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/GridModel.h"
#include "platform/os/Regional.h"
#include "platform/ui/Application.h"

TfrmVariacao::TfrmVariacao(QWidget* parent) : Tf1DBS(parent) {
  setObjectName(QStringLiteral("frmVariacao"));
  dsetSingle->RequestLive = false;
  auto* grade = new QGridLayout(pnlDBS1);
  gbIntervalo = new TGBIntervaloDatas(pnlDBS1);
  gbIntervalo->setObjectName(QStringLiteral("gbIntervalo"));
  gbIntervalo->setTitle(QStringLiteral("&Intervalo de atualização"));
  gbIntervalo->setMinimumSize(230, 48);
  labProduto = new QLabel(QStringLiteral("Produto:"), pnlDBS1);
  pesProduto = new TPesqEdit(pnlDBS1);
  pesProduto->setObjectName(QStringLiteral("pesProduto"));
  pesProduto->LookupField = QStringLiteral("CODPROD");
  labProdutoDescr = new QLabel(pnlDBS1);
  labProdutoDescr->setObjectName(QStringLiteral("labProdutoDescr"));
  labSegundo = new QLabel(QStringLiteral("Empresa:"), pnlDBS1);
  labSegundo->setObjectName(QStringLiteral("labSegundo"));
  pesSegundo = new TPesqEdit(pnlDBS1);
  pesSegundo->setObjectName(QStringLiteral("pesSegundo"));
  pesSegundo->LookupField = QStringLiteral("CODEMP");
  labSegundoDescr = new QLabel(pnlDBS1);
  labSegundoDescr->setObjectName(QStringLiteral("labSegundoDescr"));
  btnAplicar = new QPushButton(QStringLiteral("A&plicar"), pnlDBS1);
  btnAplicar->setObjectName(QStringLiteral("btnAplicar"));
  btnAplicar->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
  griDetalhe = new TTovGrade(pnlDBS1);
  griDetalhe->setObjectName(QStringLiteral("griDetalhe"));
  griDetalhe->setEditTriggers(QAbstractItemView::NoEditTriggers);
  griDetalhe->SetDataSet(dsetSingle);
  grade->addWidget(gbIntervalo, 0, 0, 2, 1);
  grade->addWidget(labProduto, 0, 1);
  grade->addWidget(pesProduto, 0, 2);
  grade->addWidget(labProdutoDescr, 0, 3);
  grade->addWidget(labSegundo, 1, 1);
  grade->addWidget(pesSegundo, 1, 2);
  grade->addWidget(labSegundoDescr, 1, 3);
  grade->addWidget(btnAplicar, 0, 4, 2, 1);
  grade->addWidget(griDetalhe, 2, 0, 1, 5);
  // Spare height goes to the grid and spare width to the description column, so the filter boxes
  // keep their size.
  grade->setRowStretch(2, 1);
  grade->setColumnStretch(3, 1);

  // Qt does not support exceptions leaving a slot, and these handlers raise them for bad input,
  // hence the Protegido wrapper. The virtual call reaches the concrete screen's override.
  connect(btnAplicar, &QPushButton::clicked, this, [this] { Protegido([this] { btnAplicarClick(); }); });
  connect(pesProduto, &QLineEdit::editingFinished, this, [this] { Protegido([this] { pesProdutoExit(); }); });
  connect(griDetalhe->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int secao) {
    // A section with no field behind it is ignored.
    if (db::Field* campo = griDetalhe->CampoDaColuna(secao)) Protegido([&] { griDetalheTitleButtonClick(*campo); });
  });
  if (griDetalhe->Modelo())
    griDetalhe->Modelo()->CellStyle = [this](const db::Field& f, int linha, int papel) {
      return griDetalheCalcCellColors(f, linha, papel);
    };
  resize(900, 560);
}

void TfrmVariacao::FormCreate() {
  TfTovr1DB::FormCreate();
  // Marks where filters may start: with a base of eight lines, all from the ninth on is discarded
  // at the next apply. Lines added to the base after this point would be lost.
  LinhasBase = dsetSingle->SQL.size();
  pesProduto->clear();
  Ascendente = true;
}

void TfrmVariacao::btnAplicarClick() {
  // Ends any edit in the filter panel, then checks the lookups that hold text.
  btnAplicar->setFocus();
  // A box with no list has nothing to be checked against, as happens to the product box when the
  // price screen is built without a connection.
  if (!pesProduto->text().trimmed().isEmpty() && pesProduto->ListTableDLG()) pesProduto->Valida();
  if (!pesSegundo->text().trimmed().isEmpty() && pesSegundo->ListTableDLG()) pesSegundo->Valida();
}

void TfrmVariacao::pesProdutoExit() {
  const QString codigo = pesProduto->text().trimmed();
  // Cleared before any early return, so the name of the former product never stays beside a new or
  // empty code.
  labProdutoDescr->clear();
  if (codigo.isEmpty() || !DmTSIExiste()) return;
  // Runs before the lookup so that the product is loaded by the time the list is searched for its
  // name.
  DmEst().AbreProduto(codigo);
  if (db::DataSet* lista = pesProduto->ListTableDLG()) {
    const QVariant d = lista->Lookup(QStringLiteral("CODPROD"), {codigo.toLongLong()}, QStringLiteral("LOONOME"));
    labProdutoDescr->setText(d.toString());
  }
}

// On a closed query only the text changes, and the order waits for the next opening. On an open
// one the query runs again and relies on the parameter values bound earlier, since nothing binds
// them here.
void TfrmVariacao::Reordena(const QString& termo) {
  if (!dsetSingle->Active()) {
    SetaOrderBy(dsetSingle->SQL, termo);
    return;
  }
  dsetSingle->DisableControls();
  // The destructor enables the controls again even if reopening raises; otherwise the grid would
  // stay frozen.
  struct Libera {
    db::DataSet* ds;
    ~Libera() { ds->EnableControls(); }
  } libera{dsetSingle};
  dsetSingle->Close();
  SetaOrderBy(dsetSingle->SQL, termo);
  dsetSingle->Open();
}

// Accepts whatever column is clicked, so a screen whose fields do not all exist in the SQL must
// override it, as the price screen does. A new column starts ascending and a repeated click
// reverses it.
void TfrmVariacao::griDetalheTitleButtonClick(db::Field& campo) {
  if (campo.FieldName().compare(Coluna, Qt::CaseInsensitive) != 0)
    Ascendente = true;
  else
    Ascendente = !Ascendente;
  Coluna = campo.FieldName().toUpper();
  Reordena((campo.Origin.isEmpty() ? campo.FieldName() : campo.Origin) +
           (Ascendente ? QString() : QStringLiteral(" Desc")));
}

// Colours the title of the sorted column, with Highlight for ascending and Dark for descending. An
// invalid QVariant leaves the normal look.
QVariant TfrmVariacao::griDetalheCalcTitleAttributes(const db::Field& campo, int papel) const {
  if (campo.FieldName().compare(Coluna, Qt::CaseInsensitive) != 0) return QVariant();
  if (papel == Qt::BackgroundRole)
    return QApplication::palette().color(Ascendente ? QPalette::Highlight : QPalette::Dark);
  if (papel == Qt::ForegroundRole) return QApplication::palette().color(QPalette::HighlightedText);
  return QVariant();
}

QVariant TfrmVariacao::griDetalheCalcCellColors(const db::Field& campo, int linha, int papel) const {
  if (papel != Qt::BackgroundRole || !campo.ReadOnly) return QVariant();
  const QModelIndex atual = griDetalhe->currentIndex();
  // Fields are compared by address, which works as long as the grid and the caller hand over the
  // same field object. The current cell keeps its normal background so that it stands out from the
  // shaded read-only ones.
  if (atual.isValid() && atual.row() == linha && griDetalhe->CampoDaColuna(atual.column()) == &campo)
    return QVariant();
  return QApplication::palette().color(QPalette::Button);
}

// Cuts each part to keep the heading short. For product 10 and table 2, "Variação de Preços de
// Produtos" is cut at 18 characters and gives "Variação de Preços  (10 - Tabela: 2)".
QString TfrmVariacao::TituloListagem() const {
  QString sub = pesProduto->text().trimmed().left(20);
  const QString segundo = pesSegundo->text().trimmed();
  if (!segundo.isEmpty()) {
    if (!sub.isEmpty()) sub += QStringLiteral(" - ");
    // The label depends on the window title holding "Preços", so renaming the window can change
    // the printed heading.
    sub += windowTitle().contains(QStringLiteral("Preços")) ? QStringLiteral("Tabela: ") : QStringLiteral("Empresa: ");
    sub += segundo.left(20);
  }
  QString titulo = TituloRelatorio.left(18);
  if (!sub.isEmpty()) titulo += QStringLiteral("  (") + sub + QLatin1Char(')');
  return titulo;
}

void TfrmVariacao::Imprime(bool imprimir) {
  // Lets a listing be asked for before the first apply; an exception from the filter stops the
  // printing.
  if (!dsetSingle->Active()) btnAplicarClick();
  ui::Ampulheta ampulheta;
  TrelCadBa listagem;
  listagem.ImprimeDataSet(TituloListagem(), *dsetSingle, imprimir);
}

bool TfrmVariacao::RecebeMensagem(int mensagem, QWidget*) {
  if (mensagem != ui::MSG_IMPRIMIR && mensagem != ui::MSG_VISUALIZAR) return false;
  Protegido([&] { Imprime(mensagem == ui::MSG_IMPRIMIR); });
  // True says that the message was one of the two handled here, not that the printing worked.
  return true;
}

// A date that is missing or cannot be read leaves its end of the interval open, as zero. Coluna is
// taken as stored, so the concrete screen must check that it still names one of its fields.
void TfrmVariacao::CarregaPreferencias(const QString& chave) {
  if (!DmTSIExiste()) return;
  TDmTSI& dm = DmTSI();
  QStringList lista;
  dm.CarregarConfiguracao(dm.CodUsuLogado, chave, lista);
  Coluna = basesForm::Preferencia(lista, QStringLiteral("Coluna"));
  TDateTime d = 0;
  const QString ini = basesForm::Preferencia(lista, QStringLiteral("datini"));
  gbIntervalo->SetInicio(!ini.isEmpty() && os::TryStrToDateTime(ini, d) ? d : 0);
  d = 0;
  const QString fim = basesForm::Preferencia(lista, QStringLiteral("datfim"));
  gbIntervalo->SetFim(!fim.isEmpty() && os::TryStrToDateTime(fim, d) ? d : 0);
}

void TfrmVariacao::SalvaPreferencias(const QString& chave) {
  if (!DmTSIExiste()) return;
  TDmTSI& dm = DmTSI();
  QStringList lista;
  // The stored list is read again first so that other entries under the same key are carried into
  // the save.
  dm.CarregarConfiguracao(dm.CodUsuLogado, chave, lista);
  basesForm::GravaPreferencia(lista, QStringLiteral("Coluna"), Coluna);
  // An open end is written as empty text, which CarregaPreferencias turns back into zero.
  basesForm::GravaPreferencia(lista, QStringLiteral("datini"),
                              gbIntervalo->Inicio() != 0 ? os::DateTimeToStr(gbIntervalo->Inicio()) : QString());
  basesForm::GravaPreferencia(lista, QStringLiteral("datfim"),
                              gbIntervalo->Fim() != 0 ? os::DateTimeToStr(gbIntervalo->Fim()) : QString());
  dm.SalvarConfiguracao(dm.CodUsuLogado, chave, lista);
}
