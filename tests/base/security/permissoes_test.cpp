#include <gtest/gtest.h>

#include "base/security/permissoes.h"
#include "tests/base/DmTSITest.h"

namespace {

TEST(Permissoes, FlagsDoTipoAcesso) {
  EXPECT_EQ(FlagsDoTipoAcesso(77), QStringLiteral("111111"));
  EXPECT_EQ(FlagsDoTipoAcesso(0), QStringLiteral("000000"));
  EXPECT_EQ(FlagsDoTipoAcesso(11), QStringLiteral("100100"));  // INSERIR and CONSULTAR
  EXPECT_EQ(FlagsDoTipoAcesso(36), QStringLiteral("110011"));  // 3 = first two flags, 6 = last two
}

class ListaAcessos : public DmTSITest {
 protected:
  void Linha(int grupo, int usu, const QString& permissao, int tipo) {
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIPER (CODGRUPO, CODUSU, PERMISSAO, TIPOACESSO) VALUES (:G, :U, :P, :T)"),
                    {{"G", {grupo, db::FieldType::Integer}},
                     {"U", {usu, db::FieldType::Integer}},
                     {"P", {permissao, db::FieldType::String}},
                     {"T", {tipo, db::FieldType::Integer}}});
  }
};

TEST_P(ListaAcessos, UserRowWinsOverGroupAndRightsReachTheForms) {
  Linha(3, 0, QStringLiteral("463114"), 77);  // group: all rights on orders
  Linha(0, 9, QStringLiteral("463114"), 11);  // the user himself: insert and query only
  Linha(3, 0, QStringLiteral("463104"), 77);  // group: notes
  Linha(3, 0, QStringLiteral("999990"), 77);  // an entry that opens no known screen
  Linha(4, 0, QStringLiteral("463124"), 77);  // another group's row
  RegistraPermissaoForm(999990, QStringLiteral("TfrmCadastroTeste"));
  const QStringList lista = MontaListaAcessos(*dm, 9, 3);
  EXPECT_EQ(lista, (QStringList{"TFRMCADASTROTESTE=111111", "TFRMRESUMOP=100100", "TFRMRESUMOV=111111"}));
  dm->ListaAcessos = lista;
  dm->CodUsuLogado = 9;
  bool i, a, e, p, s;
  dm->PegaAcessoForm(QStringLiteral("TfrmResumoP"), i, a, e, p, s);
  EXPECT_TRUE(i);
  EXPECT_FALSE(a || e || p || s);
  dm->PegaAcessoForm(QStringLiteral("TfrmResumoD"), i, a, e, p, s);
  EXPECT_FALSE(i || a || e || p || s);
}

DV_DB_TEST_SUITE(ListaAcessos);

}  // namespace
