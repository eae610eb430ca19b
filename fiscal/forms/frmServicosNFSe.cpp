#include "fiscal/forms/frmServicosNFSe.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/componentes/CalendarioEdit.h"
#include "base/componentes/PesqEdit.h"
#include "base/security/modeloMenu.h"
#include "fiscal/nfe/dmNFEFiscal.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/ui/Ampulheta.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"

namespace frmServicosNFSe {

// The company field over the company list.
TPesqDuplo* Empresa(QWidget* dono, db::MemoryTable*& campos, db::Query*& empresas) {
  campos = new db::MemoryTable(dono);
  campos->AddField(QStringLiteral("CODEMP"), db::FieldType::Integer);
  campos->Open();
  campos->Append();
  campos->Post();
  empresas = new db::Query(dono, &DmTSI().dba);
  empresas->SQL = QStringList{QStringLiteral("SELECT CODEMP, NOMEFANTASIA AS LOONOME FROM TSIEMP ORDER BY 1")};
  empresas->Open();
  auto* p = new TPesqDuplo(dono);
  p->setObjectName(QStringLiteral("pesEmpresa"));
  p->SetListTableDLG(empresas);
  p->SetLookUpSource(empresas);
  p->SetLookupField(QStringLiteral("CODEMP"));
  p->SetLookupDisplay(QStringLiteral("LOONOME"));
  p->SetDataSet(campos);
  p->SetDataField(QStringLiteral("CODEMP"));
  p->SetValidate(true);
  p->setMinimumWidth(360);
  return p;
}

TdmNFEFiscal& Modulo(TdmNFEFiscal* dado) {
  if (dado) return *dado;
  DmTSI().CriaDmNFE();
  auto* m = qobject_cast<TdmNFEFiscal*>(dmNFE.data());
  if (!m) throw Exception(QString::fromUtf8("O módulo de NF-e não está disponível."));
  return *m;
}

}  // namespace frmServicosNFSe

TfrmNFDeServicoEletronica::TfrmNFDeServicoEletronica(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmNFDeServicoEletronica"));
  setWindowTitle(QString::fromUtf8("Inutilização de Numeração"));
  btnHelp->hide();
  btnCancela->hide();
  btnOK->setText(QStringLiteral("&Sair"));
  auto* grupo = new QGroupBox(QString::fromUtf8(" Inutilização: "), pnlCentro);
  pesEmpresa = frmServicosNFSe::Empresa(grupo, memCampos_, queEmpresas_);
  auto numero = [grupo](const char* nome) {
    auto* s = new QSpinBox(grupo);
    s->setObjectName(QLatin1String(nome));
    s->setRange(0, 999999999);
    s->setMinimumWidth(120);
    return s;
  };
  spiNotaInicial = numero("spiNotaInicial");
  spiNotaFinal = numero("spiNotaFinal");
  ediJustificativa = new QLineEdit(grupo);
  ediJustificativa->setObjectName(QStringLiteral("ediJustificativa"));
  ediJustificativa->setMaxLength(255);
  lblJustificativa = new QLabel(QStringLiteral("Justificativa:"), grupo);
  auto* form = new QFormLayout(grupo);
  form->addRow(QStringLiteral("Empresa (*):"), pesEmpresa);
  form->addRow(QStringLiteral("Nro Nota Inicial (*):"), spiNotaInicial);
  form->addRow(QStringLiteral("Nro Nota Final (*):"), spiNotaFinal);
  form->addRow(lblJustificativa, ediJustificativa);
  // The RPS voiding carries no reason.
  lblJustificativa->hide();
  ediJustificativa->hide();
  btnEnviar = new QPushButton(QStringLiteral("&Processar"), pnlCentro);
  btnEnviar->setObjectName(QStringLiteral("btnEnviar"));
  auto* linha = new QHBoxLayout;
  linha->addStretch();
  linha->addWidget(btnEnviar);
  auto* raiz = new QVBoxLayout(pnlCentro);
  raiz->setContentsMargins(8, 8, 8, 8);
  raiz->addWidget(grupo);
  raiz->addLayout(linha);
  raiz->addStretch();
  connect(btnOK, &QPushButton::clicked, this, [this] { close(); });
  connect(btnEnviar, &QPushButton::clicked, this, [this] { Protegido([this] { btnEnviarClick(); }); });
  FormCreate();
  resize(520, 260);
}

void TfrmNFDeServicoEletronica::ValidaCampos() {
  pesEmpresa->Valida();
  if (spiNotaInicial->value() <= 0) {
    spiNotaInicial->setFocus();
    throw Exception(QStringLiteral("Nota Inicial deve ser maior que zero."));
  }
  if (spiNotaFinal->value() <= 0) {
    spiNotaFinal->setFocus();
    throw Exception(QStringLiteral("Nota Final deve ser maior que zero."));
  }
  if (spiNotaFinal->value() < spiNotaInicial->value()) {
    spiNotaInicial->setFocus();
    throw Exception(QString::fromUtf8("Nota Inicial deve ser menor ou igual à Nota Final."));
  }
}

void TfrmNFDeServicoEletronica::btnEnviarClick() {
  ui::Ampulheta ampulheta;
  ValidaCampos();
  frmServicosNFSe::Modulo(Modulo).InutilizaNumeracaoRPS(pesEmpresa->Text().trimmed().toInt(), spiNotaInicial->value(),
                                                        spiNotaFinal->value());
  ui::ShowMessage(QString::fromUtf8("Inutilização de Numeração concluída com sucesso."));
  LimpaCampos();
}

void TfrmNFDeServicoEletronica::LimpaCampos() {
  pesEmpresa->SetText(QString());
  spiNotaInicial->setValue(0);
  spiNotaFinal->setValue(0);
  ediJustificativa->clear();
}

TfrmAutorizacaoEmpData::TfrmAutorizacaoEmpData(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmAutorizacaoEmpData"));
  setWindowTitle(QString::fromUtf8("Buscar Autorização por Empresa/Data"));
  btnHelp->hide();
  btnCancela->hide();
  btnOK->setText(QStringLiteral("&Sair"));
  pesEmpresa = frmServicosNFSe::Empresa(pnlCentro, memCampos_, queEmpresas_);
  calDtMov = new TCalendarioEdit(pnlCentro);
  calDtMov->setObjectName(QStringLiteral("calDtMov"));
  calDtMov->setMaximumWidth(120);
  btnEnviar = new QPushButton(QStringLiteral("&Processar"), pnlCentro);
  btnEnviar->setObjectName(QStringLiteral("btnEnviar"));
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Empresa (*):"), pesEmpresa);
  form->addRow(QStringLiteral("Dt.Movimento (*):"), calDtMov);
  auto* linha = new QHBoxLayout;
  linha->addStretch();
  linha->addWidget(btnEnviar);
  auto* raiz = new QVBoxLayout(pnlCentro);
  raiz->setContentsMargins(8, 8, 8, 8);
  raiz->addLayout(form);
  raiz->addLayout(linha);
  raiz->addStretch();
  connect(btnOK, &QPushButton::clicked, this, [this] { close(); });
  connect(btnEnviar, &QPushButton::clicked, this, [this] { Protegido([this] { btnEnviarClick(); }); });
  FormCreate();
  resize(520, 200);
}

void TfrmAutorizacaoEmpData::btnEnviarClick() {
  ui::Ampulheta ampulheta;
  pesEmpresa->Valida();
  if (calDtMov->Value() == 0) {
    calDtMov->setFocus();
    throw Exception(QStringLiteral("Data do Movimento de ser informada."));
  }
  frmServicosNFSe::Modulo(Modulo).BuscaAutorizacaoNFSePorData(pesEmpresa->Text().trimmed().toInt(),
                                                              os::ToQDate(calDtMov->Value()));
  pesEmpresa->SetText(QString());
  calDtMov->SetValue(0);
}

namespace fiscalforms {
void RegistraTelasServicosNFSe(TModeloMenu& modelo) {
  modelo.RegistraTela(16, TfrmNFDeServicoEletronica::kCodigoTela,
                      {QStringLiteral("Fiscal"), QStringLiteral("NFS-e"), QString::fromUtf8("Inutilização de Numeração de RPS")},
                      QStringLiteral("TfrmNFDeServicoEletronica"));
  ui::RegistraClasse(QStringLiteral("TfrmNFDeServicoEletronica"),
                     [](QWidget* p) -> QWidget* { return new TfrmNFDeServicoEletronica(p); });
  modelo.RegistraTela(16, TfrmAutorizacaoEmpData::kCodigoTela,
                      {QStringLiteral("Fiscal"), QStringLiteral("NFS-e"), QString::fromUtf8("Buscar Autorização por Empresa e Data")},
                      QStringLiteral("TfrmAutorizacaoEmpData"));
  ui::RegistraClasse(QStringLiteral("TfrmAutorizacaoEmpData"),
                     [](QWidget* p) -> QWidget* { return new TfrmAutorizacaoEmpData(p); });
  // The selection hub opens them modally.
  TdmNFEFiscal::TelaInutilizacaoNFSe = [] {
    TfrmNFDeServicoEletronica d;
    d.exec();
  };
  TdmNFEFiscal::TelaAutorizacaoEmpData = [] {
    TfrmAutorizacaoEmpData d;
    d.exec();
  };
}
}  // namespace fiscalforms
