#include "finance/titles/frmSenhaFinanceiro.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>

#include "base/DmTSI.h"
#include "base/rotinas.h"
#include "base/security/senha.h"
#include "base/servicos/IFrmSenhaConferente.h"
#include "platform/Exception.h"
#include "platform/db/Dialect.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "platform/ui/Dialogs.h"

std::function<int(TfrmSenhaConferenteJanela&)> ExibeConferente = [](TfrmSenhaConferenteJanela& d) { return d.exec(); };

TfrmSenhaFinanceiro::TfrmSenhaFinanceiro(QWidget* parent) : TfrmSenha2(parent, false) {
  setObjectName(QStringLiteral("frmSenhaFinanceiro"));
  setWindowTitle(QStringLiteral("Senha Financeiro"));
  Tag = 1;
  TerminaAoFechar = false;
  labBD->hide();
  lisAlias->hide();
  pnlAlias->hide();
  FormCreate();
  Tentativas = 0;
}

void TfrmSenhaFinanceiro::VerificaAutorizacao(qint64 codUsu, const QString& letras) {
  if (codUsu != 0 && !letras.contains(QLatin1Char('F')))
    throw Exception(QStringLiteral("Usuário não autorizado! Informando a GERÊNCIA."));
}

void TfrmSenhaFinanceiro::btnOKClick() {
  if (++Tentativas > 3) {
    done(ui::mrCancel);
    return;
  }
  queSenha->Close();
  queSenha->ParamByName(QStringLiteral("NOME")).SetAsString(ediNomeUsu->text());
  queSenha->Open();
  if (queSenha->IsEmpty()) throw Exception(QStringLiteral("Usuário não existe!"));
  const qint64 codUsu = queSenha->FieldByName(QStringLiteral("CODUSU")).AsInteger();
  VerificaAutorizacao(codUsu, queSenha->FieldByName(QStringLiteral("CONTACESSO")).AsString());
  VerificaDataLimite();
  // The stored form of the typed password, compared in constant time.
  if (!SenhaConfere(queSenha->FieldByName(QStringLiteral("INTERNO")).AsString(), ediNomeUsu->text(), ediSenha->text()))
    throw Exception(MensagemSenhaInvalida());
  CodUsuAutorizador = static_cast<int>(codUsu);
  queSenha->Close();
  accept();
}

void TfrmSenhaFinanceiro::FormClose() {}

TfrmSenhaConferenteJanela::TfrmSenhaConferenteJanela(QWidget* parent) : TfrmSenhaFinanceiro(parent) {
  setObjectName(QStringLiteral("frmSenhaConferente"));
  setWindowTitle(QStringLiteral("Senha Conferente"));
}

void TfrmSenhaConferenteJanela::VerificaAutorizacao(qint64, const QString&) {}

void TfrmSenhaConferenteJanela::showEvent(QShowEvent* e) {
  TfrmSenhaFinanceiro::showEvent(e);
  ediNomeUsu->setFocus();
}

void TfrmSenhaConferenteJanela::RegistraOcorrencia(qint64 nuNota) {
  TDmTSI& dm = DmTSI();
  const db::BoundValue nota{nuNota, db::FieldType::Integer};
  dm.dba.InOwnTransaction([&] {
    // The note's row lock makes two checkers of one note take their
    // sequences in turn.
    dm.dba.SelectValue(QStringLiteral("SELECT NUNOTA FROM TGFCAB WHERE NUNOTA = :NUNOTA") + dm.dba.GetDialect().RowLockSql(),
                       {{QStringLiteral("NUNOTA"), nota}});
    const qint64 sequencia =
        dm.dba.SelectValue(QStringLiteral("SELECT COALESCE(MAX(SEQUENCIA), 0) + 1 FROM TGFACT WHERE NUNOTA = :NUNOTA"),
                           {{QStringLiteral("NUNOTA"), nota}})
            .toLongLong();
    const TDateTime agora = dm.DataHoraServidor();
    dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFACT (NUNOTA, SEQUENCIA, DHOCOR, HRACT, CODUSU, OCORRENCIAS)"
                                  " VALUES (:NUNOTA, :SEQUENCIA, :DHOCOR, :HRACT, :CODUSU, :OCORRENCIAS)"),
                   {{QStringLiteral("NUNOTA"), nota},
                    {QStringLiteral("SEQUENCIA"), {sequencia, db::FieldType::Integer}},
                    {QStringLiteral("DHOCOR"), {os::ToQDateTime(agora).date(), db::FieldType::Date}},
                    {QStringLiteral("HRACT"), {HoraToInt(agora), db::FieldType::Integer}},
                    {QStringLiteral("CODUSU"), {CodUsuAutorizador, db::FieldType::Integer}},
                    {QStringLiteral("OCORRENCIAS"), {QStringLiteral("IMPRESSÃO DE EXPEDIÇÃO"), db::FieldType::Memo}}});
  });
}

namespace frmSenhaFinanceiro {

class TSenhaConferenteFinanceiro : public TfrmSenhaConferente {
 public:
  using TfrmSenhaConferente::TfrmSenhaConferente;
  bool ConfirmaExpedicao(qint64 nuNota) override {
    TfrmSenhaConferenteJanela janela;
    if (ExibeConferente(janela) != ui::mrOk) return false;
    janela.RegistraOcorrencia(nuNota);
    return true;
  }
};

}  // namespace frmSenhaFinanceiro

void RegistraSenhaConferente() {
  RegistroSenhaConferente::Registra(
      [] { return new frmSenhaFinanceiro::TSenhaConferenteFinanceiro(QCoreApplication::instance()); });
}
