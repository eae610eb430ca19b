#include "pos/cash/forms/frmTiposDeNegociacaoLista.h"

#include <QDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "platform/Erros.h"
#include "platform/db/GridModel.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "platform/os/Regional.h"
#include "platform/ui/Dialogs.h"

namespace frmTiposDeNegociacaoLista {
QString Figura(num::Decimal v) { return v.TextoRegional(2); }
}  // namespace frmTiposDeNegociacaoLista

using namespace frmTiposDeNegociacaoLista;

TfrmTiposDeNegociacaoLista::TfrmTiposDeNegociacaoLista(QObject* dono)
    : TfrmTiposDeNegociacao(dono), Negociacao(DmTSI()) {
  janela = new QDialog;
  janela->setObjectName(QStringLiteral("frmTiposDeNegociacao"));
  qryTipos = new db::Query(this);
  qryTipos->setObjectName(QStringLiteral("qryTipos"));
  qryTipos->SQL = {TTiposNegociacao::SqlLista()};
  db::Field& parcela = qryTipos->AddCalcField(QStringLiteral("VLRPARCELA"), db::FieldType::BCD);
  parcela.DisplayLabel = QStringLiteral("Valor da Parcela");
  parcela.Scale = 2;
  qryTipos->OnFieldsDefined = [](db::DataSet& ds) {
    for (int i = 0; i < ds.FieldCount(); ++i) ds.Fields(i).ReadOnly = true;
    for (const char* c : {"DHALTER", "VENDAMIN", "VENDAMAX", "TIPJURO", "TIPTAXA", "TAXAJURO", "PRAZOMAXPRIPARC"})
      ds.FieldByName(QLatin1String(c)).Visible = false;
    for (const auto& [c, r] : {std::pair{"CODTIPVENDA", "Tipo Negociação"}, {"DESCRTIPVENDA", "Descrição"},
                               {"NROPARCELAS", "Nro. Parcelas"}, {"PERCMINENTRADA", "% Mín. Entrada"}})
      ds.FieldByName(QLatin1String(c)).DisplayLabel = QString::fromUtf8(r);
    ds.FieldByName(QStringLiteral("VLRPARCELA")).DisplayFormat = QStringLiteral(",0.00");
  };
  qryTipos->OnCalcFields = [this](db::DataSet& ds) {
    TTipoNegociacao t;
    t.nroParcelas = static_cast<int>(ds.FieldByName(QStringLiteral("NROPARCELAS")).AsInteger());
    t.taxaJuro = ds.FieldByName(QStringLiteral("TAXAJURO")).AsDecimal();
    ds.FieldByName(QStringLiteral("VLRPARCELA"))
        .SetAsDecimal(TTiposNegociacao::ValorParcela(t, Negociacao.Valor, ValorEntrada()));
  };
  modelo = new db::GridModel(qryTipos, this);
  grdTipos = new QTableView(janela);
  grdTipos->setObjectName(QStringLiteral("grdTipos"));
  grdTipos->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grdTipos->setSelectionBehavior(QAbstractItemView::SelectRows);
  grdTipos->setModel(modelo);
  grdTipos->setFocusPolicy(Qt::NoFocus);
  // Choosing a row moves the list's current record.
  QObject::connect(grdTipos->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                   [this](const QModelIndex& atual) {
                     if (!atual.isValid() || !qryTipos->Active()) return;
                     qryTipos->First();
                     for (int i = 0; i < atual.row() && !qryTipos->Eof(); ++i) qryTipos->Next();
                   });
  QObject::connect(grdTipos, &QTableView::doubleClicked, this, [this] {
    if (btnOK->isEnabled() && Confirma()) janela->accept();
  });
  edtEntrada = new QLineEdit(janela);
  edtEntrada->setObjectName(QStringLiteral("edtEntrada"));
  // A new down payment closes the list: the list always matches it.
  QObject::connect(edtEntrada, &QLineEdit::textEdited, this, [this] { FechaTipos(); });
  edtPrimeiraParcela = new QLineEdit(janela);
  edtPrimeiraParcela->setObjectName(QStringLiteral("edtPrimeiraParcela"));
  btnApresentar = new QPushButton(QStringLiteral("&Apresentar Negociações"), janela);
  btnApresentar->setObjectName(QStringLiteral("btnApresentar"));
  QObject::connect(btnApresentar, &QPushButton::clicked, this, [this] { Protegido([this] { AbreTipos(); }); });

  auto* layout = new QVBoxLayout(janela);
  auto* topo = new QHBoxLayout;
  auto* campos = new QFormLayout;
  campos->addRow(QStringLiteral("&Valor da Entrada:"), edtEntrada);
  campos->addRow(QStringLiteral("Vencto 1a &Parcela:"), edtPrimeiraParcela);
  campos->addRow(QString(), btnApresentar);
  topo->addLayout(campos);
  auto* info = new QGridLayout;
  auto figura = [&](const char* nome, const char* rotulo, int linha) {
    auto* l = new QLabel(janela);
    l->setObjectName(QLatin1String(nome));
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setMinimumWidth(90);
    info->addWidget(new QLabel(QString::fromUtf8(rotulo), janela), linha, 0);
    info->addWidget(l, linha, 1);
    return l;
  };
  lblLimiteTotal = figura("lblLimiteTotal", "Limite de Crédito Total:", 0);
  lblLimiteMensal = figura("lblLimiteMensal", "Limite de Crédito Mensal:", 1);
  lblDisponivelTotal = figura("lblDisponivelTotal", "Crédito Disponível Total:", 2);
  lblDisponivelMensal = figura("lblDisponivelMensal", "Crédito Disponível Mensal:", 3);
  lblDiasAtraso = figura("lblDiasAtraso", "Dias em Atraso:", 4);
  topo->addLayout(info);
  layout->addLayout(topo);
  layout->addWidget(grdTipos);
  auto* botoes = new QHBoxLayout;
  botoes->addStretch();
  btnOK = new QPushButton(QStringLiteral("OK"), janela);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setEnabled(false);
  btnSair = new QPushButton(QStringLiteral("&Sair"), janela);
  btnSair->setObjectName(QStringLiteral("btnSair"));
  botoes->addWidget(btnOK);
  botoes->addWidget(btnSair);
  layout->addLayout(botoes);
  QObject::connect(btnOK, &QPushButton::clicked, this, [this] {
    bool ok = false;
    Protegido([&] { ok = Confirma(); });
    if (ok) janela->accept();
  });
  QObject::connect(btnSair, &QPushButton::clicked, janela, &QDialog::reject);
  janela->setWindowTitle(QStringLiteral("Tipos de Negociação"));
  janela->resize(760, 420);
  MostraFiguras();
}

TfrmTiposDeNegociacaoLista::~TfrmTiposDeNegociacaoLista() { delete janela; }

void TfrmTiposDeNegociacaoLista::MostraFiguras() {
  lblLimiteTotal->setText(Figura(Negociacao.LimiteTotal));
  lblLimiteMensal->setText(Figura(Negociacao.LimiteMensal));
  lblDisponivelTotal->setText(Figura(Negociacao.DisponivelTotal));
  lblDisponivelMensal->setText(Figura(Negociacao.DisponivelMensal));
  lblDiasAtraso->setText(QString::number(Negociacao.DiasAtraso));
}

void TfrmTiposDeNegociacaoLista::FechaTipos() {
  qryTipos->Close();
  btnOK->setEnabled(false);
  grdTipos->setFocusPolicy(Qt::NoFocus);
}

void TfrmTiposDeNegociacaoLista::AbreTipos() {
  qryTipos->Close();
  qryTipos->ParamByName(QStringLiteral("VALOR")).SetAsFloat(Negociacao.Valor.Valor());
  qryTipos->Open();
  // "Valor da Parcela" is shown after the number of instalments.
  QHeaderView* cabecalho = grdTipos->horizontalHeader();
  int parcela = -1, parcelas = -1;
  for (int c = 0; c < modelo->columnCount(); ++c) {
    const QString titulo = modelo->headerData(c, Qt::Horizontal).toString();
    if (titulo == QLatin1String("Valor da Parcela")) parcela = c;
    if (titulo == QLatin1String("Nro. Parcelas")) parcelas = c;
  }
  if (parcela >= 0 && parcelas >= 0 && cabecalho->visualIndex(parcela) != cabecalho->visualIndex(parcelas) + 1)
    cabecalho->moveSection(cabecalho->visualIndex(parcela), cabecalho->visualIndex(parcelas));
  grdTipos->resizeColumnsToContents();
  const bool temLinhas = qryTipos->RecordCount() > 0;
  btnOK->setEnabled(temLinhas);
  grdTipos->setFocusPolicy(temLinhas ? Qt::StrongFocus : Qt::NoFocus);
  if (!temLinhas) ui::ShowMessage(QStringLiteral("Nenhuma negociação foi encontrada."));
}

TTipoNegociacao TfrmTiposDeNegociacaoLista::Atual() const {
  TTipoNegociacao t;
  t.codTipVenda = static_cast<int>(qryTipos->FieldByName(QStringLiteral("CODTIPVENDA")).AsInteger());
  t.nroParcelas = static_cast<int>(qryTipos->FieldByName(QStringLiteral("NROPARCELAS")).AsInteger());
  t.prazoMaxPriParc = static_cast<int>(qryTipos->FieldByName(QStringLiteral("PRAZOMAXPRIPARC")).AsInteger());
  t.percMinEntrada = qryTipos->FieldByName(QStringLiteral("PERCMINENTRADA")).AsDecimal();
  t.taxaJuro = qryTipos->FieldByName(QStringLiteral("TAXAJURO")).AsDecimal();
  return t;
}

bool TfrmTiposDeNegociacaoLista::Confirma() {
  if (!qryTipos->Active() || qryTipos->RecordCount() == 0) return false;
  const QString aviso = Negociacao.ConfereEscolha(Atual(), ValorEntrada(), DataPrimeiraParcela());
  if (!aviso.isEmpty()) ui::MessageDlg(aviso, ui::MsgDlgType::Warning, ui::mbOK);
  return true;
}

void TfrmTiposDeNegociacaoLista::Limpa() {
  FechaTipos();
  edtEntrada->clear();
  edtPrimeiraParcela->clear();
  Negociacao.Limpa();
  MostraFiguras();
}

int TfrmTiposDeNegociacaoLista::TipoNegociacao() const {
  if (!qryTipos->Active() || qryTipos->RecordCount() == 0) return 0;
  return static_cast<int>(qryTipos->FieldByName(QStringLiteral("CODTIPVENDA")).AsInteger());
}

num::Decimal TfrmTiposDeNegociacaoLista::ValorEntrada() const {
  // The typed number as its digits, rounded once to the four places of an
  // amount.
  return num::Decimal::DeTextoRegional(edtEntrada->text()).value_or(num::Decimal()).Arredonda(4);
}

QDate TfrmTiposDeNegociacaoLista::DataPrimeiraParcela() const {
  const QString texto = edtPrimeiraParcela->text().trimmed();
  TDateTime data = 0;
  if (texto.isEmpty() || !os::TryStrToDate(texto, data)) return QDate();
  return os::ToQDate(data);
}

void TfrmTiposDeNegociacaoLista::DefineValorEntrada(num::Decimal valor) {
  edtEntrada->setText(valor.TextoRegional(2, false));
  FechaTipos();
}

void TfrmTiposDeNegociacaoLista::DefineDataPrimeiraParcela(const QDate& data) {
  edtPrimeiraParcela->setText(data.toString(QStringLiteral("dd/MM/yyyy")));
}

void TfrmTiposDeNegociacaoLista::Prepara(qint64 codParc, qint64 nuNota, num::Decimal limCredMensal, num::Decimal limCred,
                                         num::Decimal valor, const QDate& baseVencimento) {
  Negociacao.CodParc = codParc;
  Negociacao.NuNota = nuNota;
  Negociacao.DataReferencia = baseVencimento;
  Negociacao.Valor = valor.Arredonda(2);
  Negociacao.LimiteTotal = limCred.Arredonda(2);
  Negociacao.LimiteMensal = limCredMensal.Arredonda(2);
  FechaTipos();
  Negociacao.Carrega();
  MostraFiguras();
}

int TfrmTiposDeNegociacaoLista::Seleciona(qint64 codParc, qint64 nuNota, num::Decimal limCredMensal,
                                          num::Decimal limCred, num::Decimal valor, const QDate& baseVencimento) {
  Prepara(codParc, nuNota, limCredMensal, limCred, valor, baseVencimento);
  edtEntrada->setFocus();
  if (janela->exec() != QDialog::Accepted) {
    FechaTipos();
    return 0;
  }
  return TipoNegociacao();
}

void RegistraTiposDeNegociacao() {
  FabricaTiposDeNegociacao() = [](QObject* dono) -> TfrmTiposDeNegociacao* { return new TfrmTiposDeNegociacaoLista(dono); };
}
