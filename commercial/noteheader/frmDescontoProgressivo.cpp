#include "platform/num/Decimal.h"
#include "commercial/noteheader/frmDescontoProgressivo.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "base/DmTSI.h"
#include "base/componentes/TovGrade.h"
#include "base/f1DBSD.h"
#include "base/rotinas.h"
#include "commercial/noteheader/visor.h"
#include "platform/Erros.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/num/Decimal.h"
#include "platform/os/Regional.h"

TDescontoProgressivo CalculaDescontoProgressivo(qint64 valor, const std::vector<double>& percentuais) {
  qint64 resta = valor;
  for (double p : percentuais)
    resta -= num::Decimal::Inteiro(resta).Percentual(num::Dec(p)).ArredondaLonge(0).EmUnidades(0);
  TDescontoProgressivo r;
  // Steps that remove the whole value or more discount the whole value
  // (the total never goes below 0, the discount never above the value).
  r.desconto = resta > 0 ? valor - resta : valor;
  r.total = valor - r.desconto;
  return r;
}

double PercentualDescontoProgressivo(qint64 desconto, qint64 valor) {
  if (valor == 0) return 0;
  return Arredonda(static_cast<double>(desconto) / static_cast<double>(valor) * 100.0, 4);
}

std::function<int(TfrmDescontoProgressivo&)> TfrmDescontoProgressivo::ExecutaModal =
    [](TfrmDescontoProgressivo& d) { return d.exec(); };

TfrmDescontoProgressivo::TfrmDescontoProgressivo(TDmTSI& dm, QWidget* parent) : TfTovOkCan(parent), dm_(dm) {
  setObjectName(QStringLiteral("frmDescontoProgressivo"));
  setWindowTitle(QStringLiteral("Desconto Progressivo"));
  btnHelp->hide();

  queTGFIDA = new db::Query(this, &dm.dba);
  queTGFIDA->setObjectName(QStringLiteral("queTGFIDA"));
  queTGFIDA->SQL = QStringList{QStringLiteral("SELECT NUNOTA, SEQUENCIA, ORDEM, PERCENTUAL FROM TGFIDA"),
                               QStringLiteral("WHERE NUNOTA = :NUNOTA"),
                               QStringLiteral("AND SEQUENCIA = :SEQUENCIA"), QStringLiteral("ORDER BY ORDEM")};
  queTGFIDA->RequestLive = true;
  queTGFIDA->SetCachedUpdates(true);
  queTGFIDA->AfterOpen = [](db::DataSet& q) {
    for (const char* oculto : {"NUNOTA", "SEQUENCIA", "ORDEM"}) q.FieldByName(QLatin1String(oculto)).Visible = false;
    db::Field& p = q.FieldByName(QStringLiteral("PERCENTUAL"));
    p.DisplayLabel = QStringLiteral("%");
    p.DisplayFormat = QStringLiteral("##0.00");
  };
  queTGFIDA->OnNewRecord = [this](db::DataSet& q) {
    q.FieldByName(QStringLiteral("NUNOTA")).SetValue(nuNota_);
    q.FieldByName(QStringLiteral("SEQUENCIA")).SetValue(sequencia_);
    q.FieldByName(QStringLiteral("ORDEM")).SetValue(++proximaOrdem_);
  };
  queTGFIDA->AfterPost = [this](db::DataSet&) { CalculaDesconto(); };
  queTGFIDA->AfterDelete = [this](db::DataSet&) { CalculaDesconto(); };

  lblTitulo = new QLabel(QStringLiteral("Nota Fiscal"), pnlCentro);
  lblTitulo->setObjectName(QStringLiteral("lblTitulo"));
  griPercentuais = new TTovGrade(pnlCentro);
  griPercentuais->setObjectName(QStringLiteral("griPercentuais"));
  griPercentuais->SetDataSet(queTGFIDA);
  // The navigator offers insert, delete, edit and post.
  dbnPercentuais = new TDBNavegador(pnlCentro);
  dbnPercentuais->setObjectName(QStringLiteral("dbnPercentuais"));
  dbnPercentuais->SetDataSet(queTGFIDA);
  for (QToolButton* b : dbnPercentuais->findChildren<QToolButton*>()) {
    const QString n = b->objectName();
    b->setVisible(n == QLatin1String("nbInsert") || n == QLatin1String("nbDelete") || n == QLatin1String("nbEdit") ||
                  n == QLatin1String("nbPost"));
  }
  connect(queTGFIDA, &db::DataSet::StateChanged, dbnPercentuais, &TDBNavegador::AtualizaBotoes);
  connect(queTGFIDA, &db::DataSet::CurrentRowChanged, dbnPercentuais, &TDBNavegador::AtualizaBotoes);
  edtValor = Visor(pnlCentro, "edtValor", Qt::AlignRight);
  edtDesconto = Visor(pnlCentro, "edtDesconto", Qt::AlignRight);
  edtTotal = Visor(pnlCentro, "edtTotal", Qt::AlignRight);

  auto* coluna = new QVBoxLayout(pnlCentro);
  coluna->setContentsMargins(8, 8, 8, 8);
  coluna->addWidget(lblTitulo);
  coluna->addWidget(dbnPercentuais);
  coluna->addWidget(griPercentuais, 1);
  auto* grade = new QGridLayout;
  int linha = 0;
  for (auto [texto, edit] : {std::pair{"Valor:", edtValor}, std::pair{"Descontos:", edtDesconto},
                             std::pair{"Total:", edtTotal}}) {
    auto* l = new QLabel(QString::fromUtf8(texto), pnlCentro);
    l->setBuddy(edit);
    grade->addWidget(l, linha, 0);
    grade->addWidget(edit, linha++, 1);
  }
  coluna->addLayout(grade);

  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  disconnect(btnCancela, nullptr, this, nullptr);
  connect(btnCancela, &QPushButton::clicked, this, [this] { Protegido([this] { btnCancelaClick(); }); });
  resize(300, 320);
  FormCreate();
}

void TfrmDescontoProgressivo::Exibe(QLineEdit* e, qint64 v) {
  e->setText(os::FormatFloat(QStringLiteral("0.00;0.00"), num::DeMoeda(v)));
}

bool TfrmDescontoProgressivo::InformarPercentuais(qint64 nuNota, int sequencia, qint64 valor) {
  lblTitulo->setText(sequencia != 0 ? QStringLiteral("Item") : QStringLiteral("Nota Fiscal"));
  valor_ = valor;
  Exibe(edtValor, valor);
  // Steps typed and not yet saved for the same keys survive a reopening.
  if (!queTGFIDA->Active() || nuNota_ != nuNota || sequencia_ != sequencia) {
    DescartaPendentes();
    queTGFIDA->Close();
    nuNota_ = nuNota;
    sequencia_ = sequencia;
    queTGFIDA->ParamByName(QStringLiteral("NUNOTA")).SetValue(nuNota);
    queTGFIDA->ParamByName(QStringLiteral("SEQUENCIA")).SetValue(sequencia);
    queTGFIDA->Open();
    proximaOrdem_ = dm_.dba
                        .SelectValue(QStringLiteral("SELECT MAX(ORDEM) FROM TGFIDA WHERE NUNOTA = :NUNOTA "
                                                    "AND SEQUENCIA = :SEQUENCIA"),
                                     {{QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}},
                                      {QStringLiteral("SEQUENCIA"), {sequencia, db::FieldType::Integer}}})
                        .toInt();
  }
  CalculaDesconto();
  dbnPercentuais->AtualizaBotoes();
  return ExecutaModal(*this) == QDialog::Accepted;
}

bool TfrmDescontoProgressivo::InformarDescontoNota(qint64 nuNota, double valor, double& percentual) {
  const qint64 base = num::ParaMoeda(valor);
  if (!InformarPercentuais(nuNota, 0, base)) return false;
  percentual = PercentualDescontoProgressivo(Desconto(), base);
  return true;
}

void TfrmDescontoProgressivo::CalculaDesconto() {
  std::vector<double> percentuais;
  if (queTGFIDA->Active()) {
    queTGFIDA->DisableControls();
    const int atual = queTGFIDA->RecNo();
    for (queTGFIDA->First(); !queTGFIDA->Eof(); queTGFIDA->Next())
      percentuais.push_back(queTGFIDA->FieldByName(QStringLiteral("PERCENTUAL")).AsFloat());
    if (atual > 0) queTGFIDA->SetRecNo(atual);
    queTGFIDA->EnableControls();
  }
  resultado_ = CalculaDescontoProgressivo(valor_, percentuais);
  Exibe(edtDesconto, resultado_.desconto);
  Exibe(edtTotal, resultado_.total);
}

void TfrmDescontoProgressivo::GravaPendentes(qint64 nuNotaCabecalho) {
  if (!queTGFIDA->Active()) return;
  // A step typed for a note that had no number yet takes the header's.
  if (nuNotaCabecalho > 0) {
    db::Field& nu = queTGFIDA->FieldByName(QStringLiteral("NUNOTA"));
    if (!queTGFIDA->IsEmpty() && nu.AsInteger() == 0) {
      if (queTGFIDA->State() == db::DataSetState::Browse) queTGFIDA->Edit();
      nu.SetAsInteger(nuNotaCabecalho);
    }
  }
  if (queTGFIDA->State() != db::DataSetState::Browse) queTGFIDA->Post();
  {
    // Committed here, or a savepoint released into the caller's transaction
    // (the note header's); a failure undoes only these rows.
    db::Transaction t(dm_.dba);
    queTGFIDA->ApplyUpdates();
    t.Commit();
  }
  queTGFIDA->CommitUpdates();
}

void TfrmDescontoProgressivo::DescartaPendentes() {
  if (!queTGFIDA->Active()) return;
  if (queTGFIDA->State() != db::DataSetState::Browse) queTGFIDA->Cancel();
  queTGFIDA->CancelUpdates();
}

void TfrmDescontoProgressivo::btnOKClick() {
  GravaPendentes();
  queTGFIDA->Close();
  accept();
}

void TfrmDescontoProgressivo::btnCancelaClick() {
  DescartaPendentes();
  queTGFIDA->Close();
  reject();
}
