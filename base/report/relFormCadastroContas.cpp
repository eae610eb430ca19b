// The bank-movement and finance report editors: the definition editor with
// the "Contas" page, the internal bank accounts the family's reports cover,
// kept per user in the settings keys made from the editor's class name.
#include <QCheckBox>
#include <QListWidget>
#include <QTabWidget>
#include <QVBoxLayout>

#include "base/forms/dualList.h"
#include "base/report/contasBancarias.h"
#include "base/report/relFormCadastro.h"
#include "platform/Erros.h"
#include "platform/ui/Dialogs.h"

TrelFormCadastroMovBanc::TrelFormCadastroMovBanc(TDmTSI& dm, QWidget* parent)
    : TrelFormCadastroMovBanc(dm, parent, QStringLiteral("TrelFormCadastroMovBanc")) {}

TrelFormCadastroMovBanc::TrelFormCadastroMovBanc(TDmTSI& dm, QWidget* parent, const QString& classe)
    : TrelFormCadastro(dm, parent) {
  setWindowTitle(QStringLiteral("Formatador de Relatório para o Movimento Bancário"));
  tbsContas = new QWidget(pgcRelatorio);
  tbsContas->setObjectName(QStringLiteral("tbsContas"));
  pgcRelatorio->addTab(tbsContas, QStringLiteral("Contas"));
  auto* l = new QVBoxLayout(tbsContas);
  fraContas = new TfraContasBancarias(classe, tbsContas);
  fraContas->setObjectName(QStringLiteral("fraContas"));
  l->addWidget(fraContas);
  // Reading the saved choice also sets the application-wide list.
  fraContas->Carrega();
  auto mostra = [this] { pgcRelatorio->setTabVisible(pgcRelatorio->indexOf(tbsContas), fraContas->TemContas()); };
  mostra();
  connect(fraContas->chkApenasAtivas, &QCheckBox::clicked, this, mostra);
}

void TrelFormCadastroMovBanc::AoFechar() { fraContas->Salva(); }

void TrelFormCadastroMovBanc::EscolheCamposQuebra(int nivel) { TrelFormCadastro::EscolheCamposQuebra(nivel); }

TrelFormCadastroFinanceiro::TrelFormCadastroFinanceiro(TDmTSI& dm, QWidget* parent)
    : TrelFormCadastroMovBanc(dm, parent, QStringLiteral("TrelFormCadastroFinanceiro")) {
  setWindowTitle(QStringLiteral("Formatador de Relatórios do Financeiro"));
}
