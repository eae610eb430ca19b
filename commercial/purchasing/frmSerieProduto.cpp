/*
 * Edits the serials stored for one item of a note or, in the broadcast-date mode, a list of dates
 * to mark in their place. InformarSeries gathers the item, Prepara hands it to series_ and loads
 * the grid, and exec then runs the dialog. Serials that are typed, picked or generated are entered
 * in a row opened by NovaLinha, added by series_->Inclui and read back by Reabre, which also
 * refreshes the count. Marked dates stay in memory until OK passes them to series_. emInclusao_
 * tells whether a row is in entry, and most steps that write or cancel depend on it.
 */
#include "commercial/purchasing/frmSerieProduto.h"

#include <QAction>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/componentes/TovGrade.h"
#include "base/frmPesq.h"
#include "base/parametrosDV.h"
#include "base/rotinas.h"
#include "base/servicos/IFrmSerieProduto.h"
#include "pricing/dmProd.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/ui/Ampulheta.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"

namespace compras {

namespace {
namespace frmSerieProduto {

// The serial service: the dialog for one item.
class TSerieProdutoServico : public ::TfrmSerieProduto {
 public:
  using ::TfrmSerieProduto::TfrmSerieProduto;
  int InformarSeries(qint64 nuNota, int sequencia, int codEmp, int codEmpDestino, int codLocal, int codLocalDestino,
                     int codProd, int sinal, const QString& descricao, const QString& statusNota, const QString& tipMov,
                     double quantidade, TDateTime dtNeg, bool f1, bool f2, bool f3) override {
    // A new dialog serves each call, so no open row or date list of an earlier item carries over.
    // The service object only forwards the arguments and the result.
    compras::TfrmSerieProduto d;
    return d.InformarSeries(nuNota, sequencia, codEmp, codEmpDestino, codLocal, codLocalDestino, codProd, sinal,
                            descricao, statusNota, tipMov, quantidade, dtNeg, f1, f2, f3);
  }
};

}  // namespace frmSerieProduto
}  // namespace

TfrmSerieProduto::TfrmSerieProduto(QWidget* parent, const QString& tabela) : TfTovOkCan(parent), tabela_(tabela) {
  setObjectName(tabela == QLatin1String("TCESER") ? QStringLiteral("frmSerieProdImport")
                                                  : QStringLiteral("frmSerieProduto"));
  btnHelp->hide();
  TDmTSI& dm = DmTSI();
  // Shares its connection and table with the query below, so that Reabre finds the rows series_
  // has written.
  series_ = std::make_unique<seriesProduto::TSeries>(dm.dba, tabela_, dm.CodUsuLogado,
                                                     dm.ParamLogico(QStringLiteral("COPIARSERIES")) == QLatin1String("S"));
  queTGFSER = new db::Query(this, &dm.dba);
  queTGFSER->setObjectName(QStringLiteral("queTGFSER"));
  // The table name is joined into the text because SQL cannot take it as a parameter; the note and
  // item are bound in Reabre.
  queTGFSER->SQL = {QStringLiteral("SELECT SERIE, SMARTCARD FROM ") + tabela_ +
                    QStringLiteral(" WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA ORDER BY SERIE")};
  opcaoSmartCard_ = dm.ParamLogico(QLatin1String(dv::kOpcaoSmartCard)) == QLatin1String("S");
  // A value above zero switches the whole dialog to dates and is also handed to DatasVeiculacao;
  // zero or less means serials.
  qtdDatas_ = static_cast<int>(dm.ParamInteiro(QLatin1String(dv::kModoDataVeiculacao)));
  // This matches the literal text of the clause above. If that clause were reworded without
  // changing this line, the date mode would keep the other order.
  if (qtdDatas_ > 0) queTGFSER->SQL.last().replace(QStringLiteral("ORDER BY SERIE"), QStringLiteral("ORDER BY DTVEICULA"));
  // The card column's visibility comes from series_, so DefineModos must have run before the
  // query's fields are defined. Prepara keeps that order by calling it ahead of Reabre.
  queTGFSER->OnFieldsDefined = [this](db::DataSet& ds) {
    ds.FieldByName(QStringLiteral("SERIE")).DisplayLabel = QStringLiteral("Série");
    db::Field& cartao = ds.FieldByName(QStringLiteral("SMARTCARD"));
    cartao.DisplayLabel = QStringLiteral("Nro.SmartCard");
    cartao.DisplayWidth = 25;
    cartao.Visible = series_->SmartCard();
  };

  auto* l = new QVBoxLayout(pnlCentro);
  griSeries = new TTovGrade(pnlCentro);
  griSeries->setObjectName(QStringLiteral("griSeries"));
  // The grid only shows and selects rows: serials enter through the fields below it, and the
  // multiple selection feeds the removal items of the menu.
  griSeries->setEditTriggers(QAbstractItemView::NoEditTriggers);
  griSeries->setSelectionBehavior(QAbstractItemView::SelectRows);
  griSeries->setSelectionMode(QAbstractItemView::ExtendedSelection);
  griSeries->SetDataSet(queTGFSER);
  l->addWidget(griSeries, 1);
  auto* linhaNova = new QHBoxLayout;
  auto* labSerie = new QLabel(QStringLiteral("Série:"), pnlCentro);
  ediSerie = new QLineEdit(pnlCentro);
  ediSerie->setObjectName(QStringLiteral("ediSerie"));
  ediSerie->setMaxLength(25);
  labSerie->setBuddy(ediSerie);
  linhaNova->addWidget(labSerie);
  linhaNova->addWidget(ediSerie, 1);
  // Serials picked from the stock, unless the user may only type them.
  const QString letras =
      dm.dba.SelectValue(QStringLiteral("SELECT CONTACESSO FROM TSIUSU WHERE CODUSU = :CODUSU"),
                         {{QStringLiteral("CODUSU"), {QVariant(static_cast<qint64>(dm.CodUsuLogado))}}})
          .toString();
  queSerieProduto = new db::Query(this, &dm.dba);
  queSerieProduto->setObjectName(QStringLiteral("queSerieProduto"));
  // The button is created only when CONTACESSO lacks the character 4, so an empty value gets it
  // too.
  if (!letras.contains(QLatin1Char('4'))) {
    looSerieDlg = new QToolButton(pnlCentro);
    looSerieDlg->setObjectName(QStringLiteral("looSerieDlg"));
    looSerieDlg->setText(QStringLiteral("..."));
    looSerieDlg->setToolTip(QStringLiteral("Séries em estoque"));
    linhaNova->addWidget(looSerieDlg);
    connect(looSerieDlg, &QToolButton::clicked, this, [this] { Protegido([this] { looSerieDlgCustomDlg(); }); });
  }
  auto* labCartao = new QLabel(QStringLiteral("Nro.SmartCard:"), pnlCentro);
  labCartao->setObjectName(QStringLiteral("labSmartCard"));
  ediSmartCard = new QLineEdit(pnlCentro);
  ediSmartCard->setObjectName(QStringLiteral("ediSmartCard"));
  ediSmartCard->setMaxLength(60);
  labCartao->setBuddy(ediSmartCard);
  linhaNova->addWidget(labCartao);
  linhaNova->addWidget(ediSmartCard, 1);
  l->addLayout(linhaNova);

  // The broadcast-date mode: the dates offered instead of serials.
  rxmTGFSER = new db::MemoryTable(this);
  rxmTGFSER->setObjectName(QStringLiteral("rxmTGFSER"));
  rxmTGFSER->AddField(QStringLiteral("MARCADO"), db::FieldType::String, 1).DisplayLabel = QStringLiteral("Escolha");
  rxmTGFSER->AddField(QStringLiteral("DTVEICULA"), db::FieldType::Date).DisplayLabel = QStringLiteral("Dt.Veiculação");
  rxmTGFSER->FieldByName(QStringLiteral("MARCADO")).OnChange = [this](db::Field&) {
    if (listaPronta_) labQtdSeries->setText(QString::number(QtdDatasMarcadas()) + QLatin1Char(' '));
  };
  griDatas = new TTovGrade(pnlCentro);
  griDatas->setObjectName(QStringLiteral("griDatas"));
  griDatas->SetDataSet(rxmTGFSER);
  griDatas->setEditTriggers(QAbstractItemView::NoEditTriggers);
  l->insertWidget(0, griDatas, 1);
  // A double click (or the space bar) marks or unmarks a date.
  connect(griDatas, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
    Protegido([this, i] {
      MarcaData(i.row(), rxmTGFSER->ValueAt(i.row(), rxmTGFSER->FieldByName(QStringLiteral("MARCADO")).Index())
                             .toString() != QLatin1String("S"));
    });
  });
  if (qtdDatas_ > 0) {
    // The widgets of both modes are built in either case and one set is hidden. AtualizaContagem
    // sets ediSerie even when dates are shown, so the field has to exist.
    for (QWidget* w : std::initializer_list<QWidget*>{griSeries, labSerie, ediSerie, labCartao, ediSmartCard})
      w->hide();
  } else {
    griDatas->hide();
  }

  // The interval with constant texts, shown by its menu item.
  panGerar = new QWidget(pnlCentro);
  panGerar->setObjectName(QStringLiteral("panGerar"));
  auto* g = new QGridLayout(panGerar);
  // Each call fills two grid columns, the label and then its field. That is why the second field
  // of a row starts at column 2.
  auto campo = [&](const char* nome, const char* rotulo, int linha, int coluna) {
    auto* e = new QLineEdit(panGerar);
    e->setObjectName(QLatin1String(nome));
    auto* lab = new QLabel(QString::fromUtf8(rotulo), panGerar);
    lab->setBuddy(e);
    g->addWidget(lab, linha, coluna);
    g->addWidget(e, linha, coluna + 1);
    return e;
  };
  ediInicio = campo("ediInicio", "Início da Série:", 0, 0);
  ediFinal = campo("ediFinal", "Final da Série:", 0, 2);
  ediNroIni = campo("ediNroIni", "Nro inicial:", 1, 0);
  ediNroFim = campo("ediNroFim", "Nro Final:", 1, 2);
  ediDigitos = campo("ediDigitos", "Quantidade de dígitos para o número:", 2, 0);
  btnGerar = new QPushButton(QStringLiteral("Gerar"), panGerar);
  btnGerar->setObjectName(QStringLiteral("btnGerar"));
  g->addWidget(btnGerar, 2, 3);
  panGerar->hide();
  l->addWidget(panGerar);

  auto* rodape = new QHBoxLayout;
  rodape->addWidget(new QLabel(QStringLiteral("Qtde da Nota"), pnlCentro));
  labQtdNota = new QLabel(pnlCentro);
  labQtdNota->setObjectName(QStringLiteral("labQtdNota"));
  rodape->addWidget(labQtdNota);
  rodape->addWidget(new QLabel(QStringLiteral("Qtde de Séries"), pnlCentro));
  labQtdSeries = new QLabel(pnlCentro);
  labQtdSeries->setObjectName(QStringLiteral("labQtdSeries"));
  rodape->addWidget(labQtdSeries);
  rodape->addStretch(1);
  l->addLayout(rodape);

  popGerar = new QMenu(griSeries);
  popGerar->setObjectName(QStringLiteral("popGerar"));
  mnuGerarSeries = popGerar->addAction(QStringLiteral("&Gerar séries a partir de um número inicial..."));
  mnuGerarIntervalo = popGerar->addAction(QStringLiteral("Gerar séries para um intervalo (junto com letras constantes)..."));
  mnuInclusaoContinua = popGerar->addAction(QStringLiteral("Inclusão contínua"));
  mnuInclusaoContinua->setCheckable(true);
  popGerar->addSeparator();
  mnuRemoverTodas = popGerar->addAction(QStringLiteral("Remover &Todas"));
  mnuRemoverSelecionados = popGerar->addAction(QStringLiteral("Remover &Selecionados"));
  mnuRemoverNaoSelecionados = popGerar->addAction(QStringLiteral("Remover &não Selecionados"));
  // No generation or removal among the broadcast dates.
  griSeries->setContextMenuPolicy(qtdDatas_ > 0 ? Qt::NoContextMenu : Qt::CustomContextMenu);
  connect(griSeries, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { popGerar->popup(griSeries->viewport()->mapToGlobal(p)); });
  auto liga = [this](QAction* a, void (TfrmSerieProduto::*f)()) {
    connect(a, &QAction::triggered, this, [this, f] { Protegido([this, f] { (this->*f)(); }); });
  };
  liga(mnuGerarSeries, &TfrmSerieProduto::mnuGerarSeriesClick);
  liga(mnuGerarIntervalo, &TfrmSerieProduto::mnuGerarIntervaloClick);
  liga(mnuInclusaoContinua, &TfrmSerieProduto::mnuInclusaoContinuaClick);
  liga(mnuRemoverTodas, &TfrmSerieProduto::mnuRemoverTodasClick);
  liga(mnuRemoverSelecionados, &TfrmSerieProduto::mnuRemoverSelecionadosClick);
  liga(mnuRemoverNaoSelecionados, &TfrmSerieProduto::mnuRemoverNaoSelecionadosClick);
  connect(btnGerar, &QPushButton::clicked, this, [this] { Protegido([this] { btnGerarClick(); }); });
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  connect(ediSerie, &QLineEdit::returnPressed, this, [this] { Protegido([this] { PostaLinha(); }); });
  // textChanged also fires when code calls setText. PostaVarias relies on this to get the card of
  // each generated serial before it is added.
  connect(ediSerie, &QLineEdit::textChanged, this, [this] { Protegido([this] { queTGFSERSERIEChange(); }); });

  // The user's "Inclusão contínua".
  QStringList linhas;
  dm.CarregarConfiguracao(dm.CodUsuLogado, QStringLiteral("TfrmSerieProduto"), linhas);
  // setChecked does not emit triggered, so loading the saved state does not run
  // mnuInclusaoContinuaClick and leaves configAlterada_ alone.
  for (const QString& linha : linhas)
    if (linha.startsWith(QLatin1String("InclusaoContinua=")))
      mnuInclusaoContinua->setChecked(TextoToBool(linha.section(QLatin1Char('='), 1)));
  resize(420, 420);
  FormCreate();
}

TfrmSerieProduto::~TfrmSerieProduto() {
  // The setting is saved only if the user used its menu item and the data module still exists. The
  // catch below has to stop every exception, since one that leaves a destructor ends the program.
  if (!configAlterada_ || !DmTSIExiste()) return;
  TDmTSI& dm = DmTSI();
  try {
    dm.SalvarConfiguracao(dm.CodUsuLogado, QStringLiteral("TfrmSerieProduto"),
                          {QStringLiteral("InclusaoContinua=") +
                           (mnuInclusaoContinua->isChecked() ? QStringLiteral("S") : QStringLiteral("N"))});
  } catch (...) {
    // A setting that cannot be kept is not worth an error at closing.
  }
}

// The modal call sits in a function object, so it can be replaced by one that chooses a row
// without showing the window.
std::function<int(TfrmPesq&)> TfrmSerieProduto::MostraSeriesEstoque = [](TfrmPesq& p) { return p.exec(); };

// Copies a serial from the stock list into the entry fields. Nothing is added to the item until
// PostaLinha runs.
void TfrmSerieProduto::looSerieDlgCustomDlg() {
  if (!series_->Editavel()) throw Exception(QStringLiteral("Situação da nota não permite modificações."));
  series_->PreparaSeriesEstoque(*queSerieProduto);
  queSerieProduto->Open();
  queSerieProduto->FieldByName(QStringLiteral("SERIE")).DisplayLabel = QStringLiteral("Série");
  queSerieProduto->FieldByName(QStringLiteral("SMARTCARD")).DisplayLabel = QStringLiteral("Nro.SmartCard");
  queSerieProduto->FieldByName(QStringLiteral("SMARTCARD")).Visible = series_->SmartCard();
  TfrmPesq lista(this);
  lista.setWindowTitle(QStringLiteral("Séries em estoque"));
  lista.SetaDataSet(queSerieProduto);
  if (MostraSeriesEstoque(lista) != ui::mrOk || queSerieProduto->IsEmpty()) return;
  // NovaLinha empties both fields, so it has to come before the picked values are set.
  if (!emInclusao_) NovaLinha();
  const QString cartao = queSerieProduto->FieldByName(QStringLiteral("SMARTCARD")).AsString();
  ediSerie->setText(queSerieProduto->FieldByName(QStringLiteral("SERIE")).AsString());
  // Setting the serial may already have filled the card through queTGFSERSERIEChange. The card of
  // the picked row has the last word, even when it is empty, so this line must follow that one.
  if (cartao != ediSmartCard->text()) ediSmartCard->setText(cartao);
  ediSerie->setFocus();
}

// Loads one item in a fixed order: Define, DefineModos, then Reabre, because the query takes its
// key and its card column from the state of series_.
void TfrmSerieProduto::Prepara(const seriesProduto::TItemSerie& item, const QString& descricao, const QDate& dtNeg) {
  // Stays false until the dates are filled in and the stored ones marked, so the change handler of
  // MARCADO does not recount at each row.
  listaPronta_ = false;
  series_->Define(item, DmTSI().DataHoraServidor());
  // Smart cards: with the option, for products that use them and are
  // controlled by serial number.
  bool cartao = false;
  if (opcaoSmartCard_) {
    // The product module is created on first need, and only when the smart card option is on.
    if (!dmProd) CriarDmProd();
    cartao = dmProd->UtilSmartCard(item.CodProd) == QLatin1String("S") &&
             dmProd->TipContEst(item.CodProd) == QLatin1String("E");
  }
  series_->DefineModos(cartao, qtdDatas_);
  ediSmartCard->setVisible(cartao && qtdDatas_ <= 0);
  if (QWidget* lab = findChild<QWidget*>(QStringLiteral("labSmartCard"))) lab->setVisible(cartao && qtdDatas_ <= 0);
  // Movements that take the card from the stock only.
  const QChar tipo = item.TipMov.trimmed().isEmpty() ? QChar() : item.TipMov.trimmed().at(0);
  ediSmartCard->setReadOnly(QStringLiteral("EPQTV").contains(tipo) && !tipo.isNull());
  labQtdNota->setText(QString::number(series_->Quantidade()) + QLatin1Char(' '));
  setWindowTitle(QStringLiteral("Produto: ") + descricao);
  Reabre();
  emInclusao_ = false;
  if (qtdDatas_ > 0) {
    PreencheDatasVeiculacao(item.CodEmp, dtNeg);
    MarcaDatasGravadas();
    listaPronta_ = true;
    labQtdSeries->setText(QString::number(QtdDatasMarcadas()) + QLatin1Char(' '));
    return;
  }
  // An item without serials opens with a row ready for typing. This comes after Reabre because
  // NovaLinha unlocks the field that AtualizaContagem may have locked.
  if (queTGFSER->IsEmpty()) NovaLinha();
}

// Looks up the card of the serial as its text changes, on each keystroke as well as on setText.
void TfrmSerieProduto::queTGFSERSERIEChange() {
  const QString serie = ediSerie->text();
  if (!series_->SmartCard() || serie.isEmpty()) return;
  const QString cartao = series_->CartaoEmEstoque(serie);
  // A serial with no card in stock keeps what the card field already holds, so a typed card is not
  // wiped out.
  if (!cartao.isEmpty() && cartao != ediSmartCard->text()) ediSmartCard->setText(cartao);
}

void TfrmSerieProduto::PreencheDatasVeiculacao(int codEmp, const QDate& inicio) {
  rxmTGFSER->Close();
  rxmTGFSER->Open();
  TDmTSI& dm = DmTSI();
  const QList<QDate> datas = seriesProduto::DatasVeiculacao(
      [&](const QDate& d) {
        // The working-day count is asked for an interval that starts and ends on the same day,
        // which turns it into a yes or no answer for that day.
        const TDateTime dia = os::FromQDateTime(QDateTime(d, QTime(0, 0)));
        return dm.DiasUteis(codEmp, dia, dia) > 0;
      },
      inicio, qtdDatas_);
  for (const QDate& d : datas) {
    rxmTGFSER->Append();
    // Rows start unmarked; MarcaDatasGravadas then changes the stored dates to S.
    rxmTGFSER->FieldByName(QStringLiteral("MARCADO")).SetValue(QStringLiteral("N"));
    rxmTGFSER->FieldByName(QStringLiteral("DTVEICULA")).SetValue(QDateTime(d, QTime(0, 0)));
    rxmTGFSER->Post();
  }
  rxmTGFSER->First();
}

void TfrmSerieProduto::MarcaDatasGravadas() {
  const QList<QDate> gravadas = series_->DatasGravadas();
  for (rxmTGFSER->First(); !rxmTGFSER->Eof(); rxmTGFSER->Next()) {
    // The time is dropped so that the midnight value in the table can match a plain date. A stored
    // date that is not among those offered has no row here and gets no mark.
    const QDate d = os::ToQDateTime(rxmTGFSER->FieldByName(QStringLiteral("DTVEICULA")).AsDateTime()).date();
    if (!gravadas.contains(d)) continue;
    rxmTGFSER->Edit();
    rxmTGFSER->FieldByName(QStringLiteral("MARCADO")).SetValue(QStringLiteral("S"));
    rxmTGFSER->Post();
  }
  rxmTGFSER->First();
}

int TfrmSerieProduto::QtdDatasMarcadas() const {
  if (!listaPronta_ || !rxmTGFSER->Active()) return 0;
  // Rows are read by index, which leaves the current record and the grid's position where they
  // are. This matters because the count runs from the change handler, in the middle of an edit.
  const int coluna = rxmTGFSER->FieldByName(QStringLiteral("MARCADO")).Index();
  int n = 0;
  for (int r = 0; r < rxmTGFSER->ModelRowCount(); ++r)
    if (rxmTGFSER->ValueAt(r, coluna).toString() == QLatin1String("S")) ++n;
  return n;
}

void TfrmSerieProduto::MarcaData(int linha, bool marcado) {
  // Grid rows count from 0 and records from 1, so a double click on grid row 3 edits record 4.
  rxmTGFSER->SetRecNo(linha + 1);
  rxmTGFSER->Edit();
  rxmTGFSER->FieldByName(QStringLiteral("MARCADO")).SetValue(marcado ? QStringLiteral("S") : QStringLiteral("N"));
  rxmTGFSER->Post();
}

int TfrmSerieProduto::InformarSeries(qint64 nuNota, int sequencia, int codEmp, int codEmpNegoc, int codLocalOrig,
                                     int codLocalDest, int codProd, int atualEstoque, const QString& descricao,
                                     const QString& statusNota, const QString& tipMov, double quantidade, TDateTime dtNeg,
                                     bool podeIncluir, bool podeAlterar, bool podeExcluir) {
  seriesProduto::TItemSerie item;
  item.NuNota = nuNota;
  item.Sequencia = sequencia;
  item.CodEmp = codEmp;
  item.CodEmpNegoc = codEmpNegoc;
  item.CodLocalOrig = codLocalOrig;
  item.CodLocalDest = codLocalDest;
  item.CodProd = codProd;
  item.AtualEstoque = atualEstoque;
  item.StatusNota = statusNota;
  item.TipMov = tipMov;
  item.Quantidade = quantidade;
  item.PodeIncluir = podeIncluir;
  item.PodeAlterar = podeAlterar;
  item.PodeExcluir = podeExcluir;
  // An exception in here reaches the caller before the dialog is shown.
  Prepara(item, descricao, os::ToQDateTime(dtNeg).date());
  return exec();
}

// Reads the item's rows again and, given a serial, puts the cursor on it. It ends by updating the
// count and the lock of the serial field, so a new row may only be opened afterwards.
void TfrmSerieProduto::Reabre(const QString& posicionar) {
  queTGFSER->Close();
  queTGFSER->ParamByName(QStringLiteral("NUNOTA")).SetValue(series_->Item().NuNota);
  queTGFSER->ParamByName(QStringLiteral("SEQUENCIA")).SetValue(series_->Item().Sequencia);
  queTGFSER->Open();
  if (!posicionar.isEmpty()) queTGFSER->Locate(QStringLiteral("SERIE"), {posicionar});
  AtualizaContagem();
}

void TfrmSerieProduto::AtualizaContagem() {
  const int n = queTGFSER->Active() ? queTGFSER->RecordCount() : 0;
  labQtdSeries->setText(QString::number(n) + QLatin1Char(' '));
  // The field locks once the serials reach the item's quantity or when the note cannot be changed.
  // With a quantity of 3, it is open at 2 rows and locked at 3.
  ediSerie->setReadOnly(n >= series_->Quantidade() || !series_->Editavel());
}

void TfrmSerieProduto::NovaLinha() {
  // The check comes first so that, if it throws, the fields and emInclusao_ keep their state.
  series_->ChecaInclusao();
  emInclusao_ = true;
  ediSerie->clear();
  ediSmartCard->clear();
  ediSerie->setReadOnly(false);
  ediSerie->setFocus();
}

// Drops the row in entry. The stored rows need no undoing, since nothing is written before Inclui.
void TfrmSerieProduto::CancelaLinha() {
  emInclusao_ = false;
  ediSerie->clear();
  AtualizaContagem();
}

void TfrmSerieProduto::PostaLinha() {
  if (!emInclusao_) NovaLinha();
  const QString serie = ediSerie->text().trimmed();
  series_->Inclui(serie, ediSmartCard->text());  // a refusal keeps the row open for correction
  emInclusao_ = false;
  ediSerie->clear();
  // The serial was copied before the field was cleared, so the cursor can still be put on the new
  // row.
  Reabre(serie);
  // Entry goes on by itself while serials are missing: with a quantity of 3, another row opens
  // after the second serial and none after the third.
  if (queTGFSER->RecordCount() < series_->Quantidade()) NovaLinha();
}

// Adds the serials through the same steps as typed ones. If one is refused, those before it stay
// in the item, the refused one stays in the entry field and the rest are not tried.
void TfrmSerieProduto::PostaVarias(const QStringList& series) {
  ui::Ampulheta ampulheta;
  // Must be matched by EnableControls on both ways out, which is why the catch calls it before
  // rethrowing; otherwise the grid would stop following the query.
  queTGFSER->DisableControls();
  try {
    for (const QString& s : series) {
      if (!emInclusao_) NovaLinha();
      ediSerie->setText(s);  // the card of the serial in stock, with smart cards
      series_->Inclui(s, ediSmartCard->text());
      emInclusao_ = false;
      ediSerie->clear();
      Reabre();
      // The count comes from the reread query, so the list ends when the item is full and the
      // surplus is dropped. With a quantity of 5 and 3 rows stored, a list of 4 stops after its
      // second serial.
      if (queTGFSER->RecordCount() >= series_->Quantidade()) break;
    }
  } catch (...) {
    queTGFSER->EnableControls();
    throw;
  }
  queTGFSER->EnableControls();
  if (queTGFSER->RecordCount() < series_->Quantidade()) NovaLinha();
}

void TfrmSerieProduto::mnuGerarSeriesClick() {
  QString inicial;
  if (!ui::Ui().InputQuery(windowTitle(), QStringLiteral("Série inicial"), inicial)) return;
  // Only the missing serials are generated: a quantity of 10 with 4 stored asks for 6.
  const int faltam = series_->Quantidade() - queTGFSER->RecordCount();
  PostaVarias(seriesProduto::GeraAPartirDe(inicial, faltam));
}

void TfrmSerieProduto::mnuGerarIntervaloClick() {
  panGerar->show();
  // The panel stays open once shown, so its menu item has nothing more to do.
  mnuGerarIntervalo->setVisible(false);
  ediInicio->setFocus();
}

void TfrmSerieProduto::btnGerarClick() {
  // Text that is not a whole number, an empty field included, throws before PostaVarias is
  // reached, so a bad field adds no serial at all.
  auto numero = [](const QLineEdit* e) {
    bool ok = false;
    const qint64 v = e->text().trimmed().toLongLong(&ok);
    if (!ok) throw Exception(QStringLiteral("Informe um número válido."));
    return v;
  };
  const QStringList series = seriesProduto::GeraIntervalo(ediInicio->text(), ediFinal->text(), numero(ediNroIni),
                                                          numero(ediNroFim), static_cast<int>(numero(ediDigitos)));
  PostaVarias(series);
}

void TfrmSerieProduto::mnuInclusaoContinuaClick() { configAlterada_ = true; }

QStringList TfrmSerieProduto::Selecionadas() const {
  QStringList r;
  const int coluna = queTGFSER->FieldByName(QStringLiteral("SERIE")).Index();
  // Row numbers of the grid are used directly as rows of the query, so the two must show the same
  // order. Returning the serial texts keeps the result valid after the query is reopened.
  for (const QModelIndex& i : griSeries->selectionModel()->selectedRows())
    r << queTGFSER->ValueAt(i.row(), coluna).toString();
  return r;
}

void TfrmSerieProduto::mnuRemoverTodasClick() {
  // Runs before CancelaLinha, so a refusal leaves the row in entry untouched.
  series_->ExcluiTodas();
  CancelaLinha();
  Reabre();
  if (queTGFSER->RecordCount() < series_->Quantidade()) NovaLinha();
}

void TfrmSerieProduto::RemoveSeries(const QStringList& series) {
  ui::Ampulheta ampulheta;
  // The open row is dropped before anything is removed; a new one opens at the end if the item is
  // short of serials.
  CancelaLinha();
  try {
    for (const QString& s : series) series_->Exclui(s);
  } catch (...) {
    // Serials removed before the failure are gone, so the grid is reread to show what remains
    // before the error goes on.
    Reabre();
    throw;
  }
  // The selection is tied to rows, and these are about to stand for other serials.
  griSeries->clearSelection();
  Reabre();
  if (queTGFSER->RecordCount() < series_->Quantidade()) NovaLinha();
}

void TfrmSerieProduto::mnuRemoverSelecionadosClick() {
  // From the last selected to the first.
  QStringList sel = Selecionadas();
  std::reverse(sel.begin(), sel.end());
  RemoveSeries(sel);
}

void TfrmSerieProduto::mnuRemoverNaoSelecionadosClick() {
  const QStringList sel = Selecionadas();
  QStringList outras;
  // Starts from the full list in series_ and takes out the selected texts: with A, B and C stored
  // and B selected, A and C are removed. With nothing selected, every serial is.
  for (const QString& s : series_->Series())
    if (!sel.contains(s)) outras << s;
  RemoveSeries(outras);
}

void TfrmSerieProduto::btnOKClick() {
  if (qtdDatas_ > 0) {
    // The marked dates replace the item's rows.
    labQtdSeries->setText(QString::number(QtdDatasMarcadas()) + QLatin1Char(' '));
    QList<QDate> marcadas;
    const int marcado = rxmTGFSER->FieldByName(QStringLiteral("MARCADO")).Index();
    const int data = rxmTGFSER->FieldByName(QStringLiteral("DTVEICULA")).Index();
    for (int r = 0; r < rxmTGFSER->ModelRowCount(); ++r)
      if (rxmTGFSER->ValueAt(r, marcado).toString() == QLatin1String("S"))
        marcadas << rxmTGFSER->ValueAt(r, data).toDateTime().date();
    // With no date marked, this receives an empty list.
    series_->GravaDatas(marcadas);
    Reabre();
    done(ui::mrOk);
    return;
  }
  // The check is told whether a row is still in entry. If it throws, done is not reached and the
  // dialog stays open.
  series_->ChecaOK(emInclusao_);
  done(ui::mrOk);
}

void TfrmSerieProduto::keyPressEvent(QKeyEvent* e) {
  // Esc cancels the row in entry before it closes the dialog.
  if (e->key() == Qt::Key_Escape && emInclusao_) {
    // This also clears emInclusao_, so a second Esc goes on to the base form.
    CancelaLinha();
    return;
  }
  TfTovOkCan::keyPressEvent(e);
}

// Makes both dialogs available by class name and supplies the factory of the serial service. The
// application object is read when that factory runs and not at registration, so it need not exist
// before then.
void RegistraSerieProduto() {
  ui::RegistraClasse(QStringLiteral("TfrmSerieProduto"), [](QWidget* p) -> QWidget* { return new TfrmSerieProduto(p); });
  ui::RegistraClasse(QStringLiteral("TfrmSerieProdImport"),
                     [](QWidget* p) -> QWidget* { return new TfrmSerieProdImport(p); });
  RegistroFrmSerieProduto::Registra(
      [] { return new frmSerieProduto::TSerieProdutoServico(QCoreApplication::instance()); });
}

}  // namespace compras
