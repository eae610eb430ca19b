#include "fiscal/forms/frmRelTrocoCartao.h"

#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "base/DmTSI.h"
#include "base/componentes/CalendarioEdit.h"
#include "base/servicos/IDmEcfVex.h"
#include "fiscal/books/menuFiscal.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/os/DateTime.h"
#include "platform/os/ProgramFolder.h"
#include "platform/ui/Dialogs.h"

TfrmRelTrocoCartao::TfrmRelTrocoCartao(QWidget* parent)
    : TfrmPeriodoFiscal(QStringLiteral("frmRelTrocoCartao"), QStringLiteral("Troco em Cartão"), parent) {
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  FormCreate();
}

void TfrmRelTrocoCartao::FormCreate() {
  TfTovOkCan::FormCreate();
  TDmTSI& dm = DmTSI();
  const QDate hoje = os::ToQDate(dm.DataServidor());
  DefinePeriodo(QDate(hoje.year(), hoje.month(), 1), hoje);
  CodEmp = menufiscal::EmpresaModeloCupom(dm);
  menufiscal::LeEmpresaTroco(dm.dba, CodEmp);
}

void TfrmRelTrocoCartao::btnOKClick() {
  if (calDataInicial->Value() == 0 || calDataFinal->Value() == 0)
    throw Exception(QStringLiteral("Indique o intervalo de datas para o relatório"));
  if (calDataFinal->Value() < calDataInicial->Value())
    throw Exception(QStringLiteral("A data inicial deve ser menor ou igual a data final"));
  Gerar();
  accept();
}

void TfrmRelTrocoCartao::Gerar() {
  TDmTSI& dm = DmTSI();
  const QString arquivo = menufiscal::GravaTrocoCartao(dm.dba, CodEmp, os::ToQDate(calDataInicial->Value()),
                                                       os::ToQDate(calDataFinal->Value()), Pasta);
  if (!QFile::exists(arquivo)) return;
  dm.PegaDmEcf()->AssinaArquivoEAD(arquivo);
  ui::ShowMessage(QStringLiteral("Arquivo gerado com sucesso.\nArquivo gerado: ") + QDir::toNativeSeparators(arquivo));
}
