/*
 * Shows the quotes of one currency from TSICOT in an editable grid, and also serves as the quote
 * picker other subsystems call. The currency code typed in the edit goes through btnAplicarClick,
 * which stores it in CodMoeda and reopens the query; new rows take their currency from there.
 * Executa only shows the window, while EscolheCotacao also returns the quote of the row left
 * current when it closes.
 */
#include "finance/titles/frmCotMoedas.h"

#include "base/servicos/cotacaoMoedas.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/componentes/TovGrade.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"
#include "platform/ui/Dialogs.h"

std::function<int(TfrmCotMoedas&)> TfrmCotMoedas::ExecutaModal = [](TfrmCotMoedas& d) { return d.exec(); };

TfrmCotMoedas::TfrmCotMoedas(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmCotMoedas"));
  setWindowTitle(QStringLiteral("Cotação de moedas"));
  auto* raiz = new QVBoxLayout(pnlCentro);
  auto* topo = new QHBoxLayout;
  topo->addWidget(new QLabel(QStringLiteral("Moeda:"), pnlCentro));
  pesMoedas = new QLineEdit(pnlCentro);
  pesMoedas->setObjectName(QStringLiteral("pesMoedas"));
  topo->addWidget(pesMoedas);
  btnAplicar = new QPushButton(QStringLiteral("A&plicar"), pnlCentro);
  btnAplicar->setObjectName(QStringLiteral("btnAplicar"));
  topo->addWidget(btnAplicar);
  topo->addStretch();
  raiz->addLayout(topo);
  queCotacoes = new db::Query(this, &DmTSI().dba);
  queCotacoes->setObjectName(QStringLiteral("queCotacoes"));
  queCotacoes->SQL = {QStringLiteral("SELECT CODMOEDA, DTMOV, COTACAO FROM TSICOT WHERE CODMOEDA = :CODMOEDA ORDER BY DTMOV")};
  // The rows are edited live and no cached updates are set, so a posted quote goes to the table at
  // once and closing the window has nothing left to apply.
  queCotacoes->RequestLive = true;
  queCotacoes->OnNewRecord = [this](db::DataSet&) { queCotacoesNewRecord(); };
  queCotacoes->BeforePost = [this](db::DataSet&) { queCotacoesBeforePost(); };
  griCotacoes = new TTovGrade(pnlCentro);
  griCotacoes->setObjectName(QStringLiteral("griCotacoes"));
  raiz->addWidget(griCotacoes);
  // Only OK, which closes.
  btnCancela->hide();
  connect(btnOK, &QPushButton::clicked, this, [this] {
    Protegido([this] {
      // Posts the row still being typed. When the post is refused, the exception skips done and
      // the window stays open on that row.
      if (queCotacoes->State() != db::DataSetState::Browse && queCotacoes->Active()) queCotacoes->Post();
      done(ui::mrOk);
    });
  });
  connect(btnAplicar, &QPushButton::clicked, this, [this] { Protegido([this] { btnAplicarClick(); }); });
  // Leaving the edit or pressing Enter reloads the quotes too, without the button.
  connect(pesMoedas, &QLineEdit::editingFinished, this, [this] { Protegido([this] { btnAplicarClick(); }); });
  FormCreate();
  resize(420, 360);
}

void TfrmCotMoedas::btnAplicarClick() {
  // Converted before the query is closed: a text that is no number raises here, with the former
  // quotes still open and CodMoeda unchanged.
  CodMoeda = os::StrToInt(pesMoedas->text().trimmed());
  queCotacoes->Close();
  queCotacoes->ParamByName(QStringLiteral("CODMOEDA")).SetValue(CodMoeda);
  queCotacoes->Open();
  if (db::Field* f = queCotacoes->FindField(QStringLiteral("CODMOEDA"))) {
    f->DisplayLabel = QStringLiteral("Cód.Moeda");
    f->Visible = false;
  }
  if (db::Field* f = queCotacoes->FindField(QStringLiteral("DTMOV"))) {
    f->DisplayLabel = QStringLiteral("Data de Movimento");
    f->Required = true;
  }
  if (db::Field* f = queCotacoes->FindField(QStringLiteral("COTACAO"))) {
    f->DisplayLabel = QStringLiteral("Cotação");
    f->Required = true;
    f->DisplayFormat = QStringLiteral("R$#,###,##0.00000000");
  }
  griCotacoes->SetDataSet(queCotacoes);
}

// The column is hidden in the grid, so the code comes from CodMoeda, the value the query was
// opened with, and not from the text now in the edit.
void TfrmCotMoedas::queCotacoesNewRecord() { queCotacoes->FieldByName(QStringLiteral("CODMOEDA")).SetValue(CodMoeda); }

void TfrmCotMoedas::queCotacoesBeforePost() {
  const db::Field& f = queCotacoes->FieldByName(QStringLiteral("COTACAO"));
  // Null, 0 and negative quotes are refused; 0.00000001, the smallest value the display format
  // shows, passes.
  if (f.IsNull() || f.AsFloat() <= 0) throw Exception(QStringLiteral("Valor da Cotação deve ser informado."));
}

namespace {
// The window as the quotes service: the quote of the row chosen.
class TCotacaoMoedasJanela : public TCotacaoMoedas {
 public:
  using TCotacaoMoedas::TCotacaoMoedas;
  // Answers nothing when the currency has no quotes. Otherwise it gives the quote of the current
  // row, however the window was closed, since the modal result is not looked at.
  std::optional<double> EscolheCotacao(QWidget* dono, int codMoeda) override {
    TfrmCotMoedas d(dono);
    d.pesMoedas->setText(QString::number(codMoeda));
    d.btnAplicarClick();
    TfrmCotMoedas::ExecutaModal(d);
    const db::Query& cotacoes = *d.queCotacoes;
    if (!cotacoes.Active() || cotacoes.IsEmpty()) return std::nullopt;
    return cotacoes.FieldByName(QStringLiteral("COTACAO")).AsFloat();
  }
};
}  // namespace

void RegistraCotacaoMoedas() {
  // The application object is asked for when the factory runs, not at registration.
  RegistroCotacaoMoedas::Registra([] { return new TCotacaoMoedasJanela(QCoreApplication::instance()); });
}

int TfrmCotMoedas::Executa(qint64 codMoeda) {
  TfrmCotMoedas d;
  d.pesMoedas->setText(QString::number(codMoeda));
  d.btnAplicarClick();
  return ExecutaModal(d);
}
