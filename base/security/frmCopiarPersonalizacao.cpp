/*
 * Asks for the user to copy from and leaves the copying to the caller, who reads CodUsuOrigem
 * after the dialog closes with OK. The three variants differ from the base only in object name and
 * title. They reuse its construction through the protected constructor, whose flag decides who
 * runs FormCreate.
 */
#include "base/security/frmCopiarPersonalizacao.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

#include "base/DmTSI.h"
#include "base/componentes/PesqEdit.h"
#include "base/security/pesquisaUsuarios.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"

TfrmCopiarPersonalizacao::TfrmCopiarPersonalizacao(QWidget* owner, const QString& nomeDestino)
    : TfrmCopiarPersonalizacao(owner, nomeDestino, true) {}

TfrmCopiarPersonalizacao::TfrmCopiarPersonalizacao(QWidget* owner, const QString& nomeDestino, bool criar)
    : TfTovOkCan(owner) {
  setObjectName(QStringLiteral("frmCopiarPersonalizacao"));
  setWindowTitle(QStringLiteral("Copiar Personalizações"));
  HelpContext = 1010;
  // The condition keeps user 0 out of the list; btnOKClick still checks, because the code is read
  // from the field's text.
  PesUSU = CriaPesquisaUsuarios(pnlCentro, this, queUsuarios, QStringLiteral("CODUSU <> 0"));
  ediPara = new QLineEdit(nomeDestino, pnlCentro);
  ediPara->setObjectName(QStringLiteral("ediPara"));
  ediPara->setReadOnly(true);
  auto* form = new QFormLayout(pnlCentro);
  form->addRow(QStringLiteral("Copiar de:"), PesUSU);
  form->addRow(QStringLiteral("Para:"), ediPara);
  resize(400, 150);
  queUsuarios->Open();

  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  // Variants pass false and call FormCreate after setting their own name and title, so it runs
  // once and sees the final ones.
  if (criar) FormCreate();
}

// Empty or non-numeric text converts to 0, so "no user" and "not a number" are refused by the same
// test.
int TfrmCopiarPersonalizacao::CodUsuOrigem() const { return PesUSU->Text().trimmed().toInt(); }

void TfrmCopiarPersonalizacao::btnOKClick() {
  // The exception skips accept, so the dialog stays open for another choice.
  if (CodUsuOrigem() == 0) throw Exception(QStringLiteral("Usuário deve ser diferente de zero."));
  accept();
}

TfrmCopiarAcessos::TfrmCopiarAcessos(QWidget* owner, const QString& nomeDestino)
    : TfrmCopiarPersonalizacao(owner, nomeDestino, false) {
  setObjectName(QStringLiteral("frmCopiarAcessos"));
  setWindowTitle(QStringLiteral("Copiar Acessos"));
  FormCreate();
}

TfrmCopiarAcessosRel::TfrmCopiarAcessosRel(QWidget* owner, const QString& nomeDestino)
    : TfrmCopiarPersonalizacao(owner, nomeDestino, false) {
  setObjectName(QStringLiteral("frmCopiarAcessosRel"));
  setWindowTitle(QStringLiteral("Copiar Acessos a Relatórios"));
  FormCreate();
}

TfrmCopiarRestricoesTop::TfrmCopiarRestricoesTop(QWidget* owner, const QString& nomeDestino)
    : TfrmCopiarPersonalizacao(owner, nomeDestino, false) {
  setObjectName(QStringLiteral("frmCopiarRestricoesTop"));
  setWindowTitle(QStringLiteral("Copiar Restrições de Top"));
  FormCreate();
}
