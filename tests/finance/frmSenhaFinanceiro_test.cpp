// The finance and checker password dialogs: who may authorise, the
// messages of each refusal, three checks per showing, and the checker's
// occurrence of the note.
#include <gtest/gtest.h>

#include <QLineEdit>

#include "base/security/senha.h"
#include "base/servicos/IFrmSenhaConferente.h"
#include "finance/titles/frmSenhaFinanceiro.h"
#include "tests/base/DmTSITest.h"

namespace {

class FinanceMovementSenhas : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    for (const auto& [cod, nome, letras, limite] :
         {std::tuple{0, "SUP", "", "NULL"}, {7, "ANA", "RF", "NULL"}, {8, "RUI", "R", "NULL"},
          {9, "EVA", "F", "'2000-01-01 00:00:00'"}})
      Db().ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO, CONTACESSO, DTLIMACESSO)"
                                  " VALUES (%1, '%2', '%3', '%4', %5)")
                       .arg(cod)
                       .arg(QLatin1String(nome), DigestSenha(QLatin1String(nome), QStringLiteral("s3nha")),
                            QLatin1String(letras), QLatin1String(limite)));
  }
  void TearDown() override {
    RegistroSenhaConferente::Registra({});
    DmTSITest::TearDown();
  }
  // The message of one OK press ("" when accepted).
  static QString Tenta(TfrmSenhaFinanceiro& d, const char* nome, const char* senha) {
    d.ediNomeUsu->setText(QLatin1String(nome));
    d.ediSenha->setText(QLatin1String(senha));
    try {
      d.btnOKClick();
      return QString();
    } catch (const Exception& e) {
      return e.Message();
    }
  }
};

TEST_P(FinanceMovementSenhas, FinanceiroPedeALetraFETresTentativas) {
  const struct {
    const char *nome, *senha, *mensagem;
  } casos[] = {{"NINGUEM", "x", "Usuário não existe!"},
               {"RUI", "s3nha", "Usuário não autorizado! Informando a GERÊNCIA."},
               {"EVA", "s3nha", "Data Limite de acesso expirada!"},
               {"ANA", "errada", "Usuário/Senha \"ANA\" com senha inválida!"},
               {"ANA", "  s3nha ", ""},
               {"SUP", "s3nha", ""}};  // user 0 needs no letter
  for (const auto& c : casos) {
    TfrmSenhaFinanceiro d;
    EXPECT_EQ(Tenta(d, c.nome, c.senha), QString::fromUtf8(c.mensagem)) << c.nome;
    if (!*c.mensagem) {
      EXPECT_EQ(d.result(), ui::mrOk);
      EXPECT_EQ(d.CodUsuAutorizador, QLatin1String(c.nome) == QLatin1String("ANA") ? 7 : 0);
    }
  }
  // Three checks; the fourth OK closes as cancelled, whatever is typed.
  TfrmSenhaFinanceiro d;
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(Tenta(d, "ANA", "errada").isEmpty());
  EXPECT_EQ(Tenta(d, "ANA", "s3nha"), QString());
  EXPECT_EQ(d.result(), ui::mrCancel);
  EXPECT_EQ(d.CodUsuAutorizador, -1);
}

TEST_P(FinanceMovementSenhas, ConferenteRegistraAOcorrenciaDaNota) {
  RegistraSenhaConferente();
  Db().ExecSQL(QStringLiteral("INSERT INTO TGFACT (NUNOTA, SEQUENCIA, OCORRENCIAS) VALUES (40, 3, 'OUTRA')"));
  QString resposta = QStringLiteral("s3nha");
  ExibeConferente = [&resposta](TfrmSenhaConferenteJanela& d) {
    // A checker needs no access letter.
    return Tenta(d, "RUI", resposta.toLatin1().constData()).isEmpty() ? ui::mrOk : ui::mrCancel;
  };
  EXPECT_TRUE(RegistroSenhaConferente::Instancia().ConfirmaExpedicao(40));
  EXPECT_TRUE(RegistroSenhaConferente::Instancia().ConfirmaExpedicao(41));
  resposta = QStringLiteral("errada");
  EXPECT_FALSE(RegistroSenhaConferente::Instancia().ConfirmaExpedicao(40));
  db::Query q(nullptr, &Db());
  q.SQL = {QStringLiteral("SELECT NUNOTA, SEQUENCIA, CODUSU, OCORRENCIAS, DHOCOR, HRACT FROM TGFACT"
                          " WHERE OCORRENCIAS <> 'OUTRA' ORDER BY NUNOTA")};
  q.Open();
  ASSERT_EQ(q.RecordCount(), 2);
  EXPECT_EQ(q.FieldByName(QStringLiteral("SEQUENCIA")).AsInteger(), 4);
  EXPECT_EQ(q.FieldByName(QStringLiteral("CODUSU")).AsInteger(), 8);
  EXPECT_EQ(q.FieldByName(QStringLiteral("OCORRENCIAS")).AsString(), QStringLiteral("IMPRESSÃO DE EXPEDIÇÃO"));
  EXPECT_FALSE(q.FieldByName(QStringLiteral("DHOCOR")).IsNull());
  EXPECT_FALSE(q.FieldByName(QStringLiteral("HRACT")).IsNull());
  q.Next();
  EXPECT_EQ(q.FieldByName(QStringLiteral("NUNOTA")).AsInteger(), 41);
  EXPECT_EQ(q.FieldByName(QStringLiteral("SEQUENCIA")).AsInteger(), 1);
  ExibeConferente = [](TfrmSenhaConferenteJanela& d) { return d.exec(); };
}

}  // namespace

DV_DB_TEST_SUITE(FinanceMovementSenhas);
