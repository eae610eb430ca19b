#include "commercial/noteitems/dialogs/frmLotes.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/componentes/TovGrade.h"
#include "base/conversoes.h"
#include "commercial/noteitems/dialogs/divideItem.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/MemoryTable.h"
#include "platform/ui/Dialogs.h"

using num::Decimal;

std::function<int(TfrmLotes&)> TfrmLotes::ExecutaModal = [](TfrmLotes& d) { return d.exec(); };

TfrmLotes::TfrmLotes(TDmTSI& dm, QWidget* parent) : TfTovOkCan(parent), dm_(dm) {
  setObjectName(QStringLiteral("frmLotes"));
  setWindowTitle(QStringLiteral("Desmembrar Item por Lote"));
  btnOK->setText(QStringLiteral("C&onfirmar"));
  btnHelp->hide();
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });

  memLotes = new db::MemoryTable(this);
  memLotes->setObjectName(QStringLiteral("memLotes"));
  memLotes->FieldDefs = {{QStringLiteral("CONTROLE"), db::FieldType::String, 20, true},
                         {QStringLiteral("DATA"), db::FieldType::Date, 0, true},
                         {QStringLiteral("QTDE"), db::FieldType::Float, 0, true},
                         {QStringLiteral("CODLOCAL"), db::FieldType::Integer, 0, false},
                         {QStringLiteral("SEQUENCIA"), db::FieldType::Integer, 0, false}};
  memLotes->OnFieldsDefined = [this](db::DataSet& d) {
    d.FieldByName(QStringLiteral("CONTROLE")).DisplayLabel = QStringLiteral("Lote");
    d.FieldByName(QStringLiteral("DATA")).DisplayLabel = QStringLiteral("Data de Validade");
    d.FieldByName(QStringLiteral("QTDE")).DisplayLabel = QStringLiteral("Qtde");
    d.FieldByName(QStringLiteral("CODLOCAL")).Visible = false;
    d.FieldByName(QStringLiteral("SEQUENCIA")).Visible = false;
    Ignora("TfrmLotes", "a database without the control column keeps the designed width",
           [&] { dm_.AjustaTamanhoControle(d.FieldByName(QStringLiteral("CONTROLE"))); });
  };
  memLotes->OnNewRecord = [this](db::DataSet& d) {
    d.FieldByName(QStringLiteral("CODLOCAL")).SetAsInteger(codLocal_);
  };
  memLotes->AfterPost = [this](db::DataSet&) {
    if (!confirmando_) SomaQuantidades();
  };
  memLotes->BeforeDelete = [this](db::DataSet& d) {
    qtdExcluida_ = num::Dec(d.FieldByName(QStringLiteral("QTDE")).AsFloat());
  };
  memLotes->AfterDelete = [this](db::DataSet&) {
    subTotal_ -= qtdExcluida_;
    MostraFalta();
  };

  auto* lay = new QVBoxLayout(pnlCentro);
  auto* topo = new QFormLayout;
  ediProduto = new QLineEdit(pnlCentro);
  ediProduto->setObjectName(QStringLiteral("ediProduto"));
  ediProduto->setReadOnly(true);
  ediProduto->setStyleSheet(QStringLiteral("background: palette(button);"));
  EdtTOT = new QLineEdit(pnlCentro);
  EdtTOT->setObjectName(QStringLiteral("EdtTOT"));
  EdtTOT->setReadOnly(true);
  topo->addRow(QStringLiteral("Produto:"), ediProduto);
  topo->addRow(QStringLiteral("Qtde:"), EdtTOT);
  lay->addLayout(topo);
  griLOTES = new TTovGrade(pnlCentro);
  griLOTES->setObjectName(QStringLiteral("griLOTES"));
  griLOTES->SetDataSet(memLotes);
  lay->addWidget(griLOTES, 1);
  auto* rodape = new QHBoxLayout;
  edtSUB_TOTAL = new QLineEdit(pnlCentro);
  edtSUB_TOTAL->setObjectName(QStringLiteral("edtSUB_TOTAL"));
  edtSUB_TOTAL->setReadOnly(true);
  edtFALTA = new QLineEdit(pnlCentro);
  edtFALTA->setObjectName(QStringLiteral("edtFALTA"));
  edtFALTA->setReadOnly(true);
  lblTOT = new QLabel(QStringLiteral("Falta:"), pnlCentro);
  lblTOT->setObjectName(QStringLiteral("lblTOT"));
  rodape->addWidget(new QLabel(QStringLiteral("Sub-Total:"), pnlCentro));
  rodape->addWidget(edtSUB_TOTAL);
  rodape->addWidget(lblTOT);
  rodape->addWidget(edtFALTA);
  lay->addLayout(rodape);
  memLotes->Open();
  resize(520, 360);
}

void TfrmLotes::Executa(int codEmp, int codLocal, qint64 nuNota, qint64 sequencia, int codProd, Decimal qtd) {
  codEmp_ = codEmp;
  codLocal_ = codLocal;
  nuNota_ = nuNota;
  sequencia_ = sequencia;
  codProd_ = codProd;
  qtd_ = qtd;
  ediProduto->setText(dm_.dba
                          .SelectValue(QStringLiteral("SELECT DESCRPROD FROM TGFPRO WHERE CODPROD = :CODPROD"),
                                       {{QStringLiteral("CODPROD"), conv::Int(codProd)}})
                          .toString()
                          .trimmed());
  EdtTOT->setText(qtd.TextoRegional(2));
  SomaQuantidades();
}

void TfrmLotes::SomaQuantidades() {
  subTotal_ = Decimal();
  for (int r = 0; r < memLotes->ModelRowCount(); ++r)
    subTotal_ += num::Dec(memLotes->ValueAt(r, memLotes->FieldByName(QStringLiteral("QTDE")).Index()).toDouble());
  MostraFalta();
}

void TfrmLotes::MostraFalta() {
  edtSUB_TOTAL->setText(subTotal_.TextoRegional(2));
  const Decimal falta = qtd_ - subTotal_;
  lblTOT->setText(falta >= Decimal() ? QStringLiteral("Falta:") : QStringLiteral("Sobra:"));
  edtFALTA->setText(falta.Abs().TextoRegional(2));
}

void TfrmLotes::GravaValidadeLote(int local, const QString& lote, const QVariant& data) {
  const conv::Binds b{{QStringLiteral("CODEMP"), conv::Int(codEmp_)},
                      {QStringLiteral("CODPROD"), conv::Int(codProd_)},
                      {QStringLiteral("CODLOCAL"), conv::Int(local)},
                      {QStringLiteral("CONTROLE"), conv::Txt(lote)},
                      {QStringLiteral("DTVAL"), conv::Dia(data.toDate())}};
  if (dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFEST SET DTVAL = :DTVAL WHERE CODEMP = :CODEMP AND CODPROD = :CODPROD"
                                     " AND CODLOCAL = :CODLOCAL AND CONTROLE = :CONTROLE"),
                      b) == 0)
    dm_.dba.ExecSQL(QStringLiteral("INSERT INTO TGFEST (CODEMP, CODPROD, CODLOCAL, CONTROLE, CODPARC, ESTOQUE, RESERVADO,"
                                   " DTVAL) VALUES (:CODEMP, :CODPROD, :CODLOCAL, :CONTROLE, 0, 0, 0, :DTVAL)"),
                    b);
}

void TfrmLotes::btnOKClick() {
  memLotes->CheckBrowseMode();
  // 1. and 2.
  if (memLotes->RecordCount() == 1)
    throw Exception(
        QStringLiteral("Esta tela não está preparada para apenas um lote. Apenas um, voce deve usar a central."));
  SomaQuantidades();
  if (subTotal_ != qtd_) throw Exception(kQtdDiferenteDaNota);
  // The lots in table order.
  QList<TParteItem> partes;
  QList<QVariant> datas;
  for (memLotes->First(); !memLotes->Eof(); memLotes->Next()) {
    TParteItem p;
    p.controle = memLotes->FieldByName(QStringLiteral("CONTROLE")).AsString();
    p.codLocal = static_cast<int>(memLotes->FieldByName(QStringLiteral("CODLOCAL")).AsInteger());
    p.qtd = num::Dec(memLotes->FieldByName(QStringLiteral("QTDE")).AsFloat());
    partes << p;
    datas << memLotes->FieldByName(QStringLiteral("DATA")).Value();
  }
  confirmando_ = true;
  struct Fim {
    bool& b;
    ~Fim() { b = false; }
  } fim{confirmando_};
  db::Connection& c = dm_.dba;
  const db::TransactionTicket t = c.Begin();
  try {
    partes = DivideItem(c, nuNota_, sequencia_, partes);
    for (int i = 0; i < partes.size(); ++i) GravaValidadeLote(partes[i].codLocal, partes[i].controle, datas[i]);
    c.Commit(t);
  } catch (...) {
    c.Rollback(t);
    throw;
  }
  int i = 0;
  for (memLotes->First(); !memLotes->Eof(); memLotes->Next(), ++i) {
    memLotes->Edit();
    memLotes->FieldByName(QStringLiteral("SEQUENCIA")).SetAsInteger(partes[i].sequencia);
    memLotes->Post();
  }
  accept();
}
