/*
 * Connects the fiscal-file windows to the application in two steps: RegistraTela places each one
 * in the menu under a tag and a class name, and RegistraClasse supplies the factory that builds
 * the window of that name. It also gives shortcut access to the printer driver of the station's
 * module.
 */
#include "pos/paf/forms/telasPAF.h"

#include "base/DmTSI.h"
#include "base/security/modeloMenu.h"
#include "platform/ui/ClassRegistry.h"
#include "pos/paf/forms/frmComplementoECF.h"
#include "pos/paf/forms/frmGeraArquivoMovto.h"
#include "pos/paf/forms/frmGeraReg60.h"
#include "pos/paf/forms/frmImpFisMemoria.h"
#include "pos/paf/forms/frmLeituraMFD.h"
#include "pos/paf/moduloPDV.h"

// The module object is a temporary that is destroyed on return, so the driver must be owned
// elsewhere and outlive it. Raises, through ModuloPDV, when the station has no fiscal printer.
TEcf& paf::DriverPDV() { return ModuloPDV()->Driver(); }

void paf::RegistraTelasPAF(TModeloMenu& modelo) {
  const QString pdv = QStringLiteral("Ponto de Venda"), menu = QStringLiteral("PAF-ECF");
  modelo.RegistraTela(20, 20142, {pdv, menu, QStringLiteral("Arquivo de Movimentos...")},
                      QStringLiteral("TfrmGeraArquivoMovto"));
  modelo.RegistraTela(20, 20143, {pdv, menu, QStringLiteral("Memória Fiscal...")}, QStringLiteral("TfrmImpFisMemoria"));
  modelo.RegistraTela(20, 20144, {pdv, menu, QStringLiteral("Leitura MFD...")}, QStringLiteral("TfrmLeituraMFD"));
  // The two other detail-memory dialogs take tags of ours next to it.
  modelo.RegistraTela(20, 20147, {pdv, menu, QStringLiteral("Download MFD...")}, QStringLiteral("TfrmMFD"));
  modelo.RegistraTela(20, 20148, {pdv, menu, QStringLiteral("Arquivos MFD COTEPE 17/04...")},
                      QStringLiteral("TfrmGeraCAT52"));
  modelo.RegistraTela(20, 20145, {pdv, menu, QStringLiteral("Digitação de Dados Complementares ECF...")},
                      QStringLiteral("TfrmComplementoECF"));
  modelo.RegistraTela(20, 20146, {pdv, menu, QStringLiteral("Registros Sintegra Tipo 60...")},
                      QStringLiteral("TfrmGeraReg60"));
  // The names must repeat those given to RegistraTela letter for letter, because the string is all
  // that links a menu entry to its factory.
  ui::RegistraClasse(QStringLiteral("TfrmGeraArquivoMovto"), [](QWidget* p) -> QWidget* { return new TfrmGeraArquivoMovto(p); });
  ui::RegistraClasse(QStringLiteral("TfrmImpFisMemoria"), [](QWidget* p) -> QWidget* { return new TfrmImpFisMemoria(p); });
  ui::RegistraClasse(QStringLiteral("TfrmLeituraMFD"), [](QWidget* p) -> QWidget* { return new TfrmLeituraMFD(p); });
  // With no Operacao passed, the constructor's default makes this the Download window.
  ui::RegistraClasse(QStringLiteral("TfrmMFD"), [](QWidget* p) -> QWidget* { return new TfrmMFD(p); });
  ui::RegistraClasse(QStringLiteral("TfrmGeraCAT52"), [](QWidget* p) -> QWidget* { return new TfrmGeraCAT52(p); });
  ui::RegistraClasse(QStringLiteral("TfrmComplementoECF"), [](QWidget* p) -> QWidget* { return new TfrmComplementoECF(p); });
  ui::RegistraClasse(QStringLiteral("TfrmGeraReg60"), [](QWidget* p) -> QWidget* { return new TfrmGeraReg60(p); });
}
