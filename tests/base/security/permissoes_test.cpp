#include <gtest/gtest.h>

#include "base/security/modeloMenu.h"
#include "base/security/permissoes.h"
#include "platform/Exception.h"
#include "tests/base/DmTSITest.h"

namespace {

// TIPOACESSO both ways: two digits, three flags each (first flag 1, second
// 2, third 4), in the order INSERIR, ALTERAR, EXCLUIR, CONSULTAR,
// PROPRIEDADES, ESPECIAIS.
TEST(Permissoes, FlagsDoTipoAcesso) {
  const struct {
    int tipo;
    const char* flags;
  } casos[] = {
      {77, "111111"},
      {0, "000000"},
      {11, "100100"},  // INSERIR and CONSULTAR
      {36, "110011"},  // 3 = first two flags, 6 = last two
      {5, "000101"},   // CONSULTAR and ESPECIAIS
      {51, "101100"},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(FlagsDoTipoAcesso(c.tipo), QLatin1String(c.flags)) << c.tipo;
    EXPECT_EQ(TipoAcessoDosFlags(QLatin1String(c.flags)), c.tipo) << c.flags;
  }
}

TEST(ModeloMenu, FaixaDoSubsistemaECodigoRepetido) {
  TModeloMenu modelo;
  modelo.RegistraTela(3, 3000, {"Segurança", "Usuários..."}, "TfrmUsuarios");
  modelo.RegistraTela(3, 3999, {"Segurança", "Grupos..."}, "TfrmGrupos");
  // The same screen again changes nothing; another path to it is allowed.
  modelo.RegistraTela(3, 3000, {"Segurança", "Usuários..."}, "TfrmUsuarios");
  modelo.RegistraTela(3, 3000, {"Atalhos", "Usuários..."}, "tfrmusuarios");
  EXPECT_EQ(modelo.ClassesDoCodigo(3000), QStringList{"TFRMUSUARIOS"});

  const struct {
    int subsistema;
    int codigo;
    const char* classe;
  } recusados[] = {
      {3, 2999, "TfrmA"}, {3, 4000, "TfrmA"}, {0, 5, "TfrmA"},  // outside the range
      {3, 3000, "TfrmOutra"},                                   // code of another screen
      {3, 3104, "TfrmA"},                                       // the path holds another entry (below)
  };
  modelo.RegistraTela(3, 3500, {"Segurança", "Limites..."}, "TfrmLimites");
  for (const auto& r : recusados) {
    const QStringList caminho = r.codigo == 3104 ? QStringList{"Segurança", "Limites..."}
                                                 : QStringList{"Outro", QString::number(r.codigo)};
    EXPECT_THROW(modelo.RegistraTela(r.subsistema, r.codigo, caminho, QLatin1String(r.classe)), Exception)
        << r.codigo;
  }
  // A code the documented menu gives has no range, but may not be taken twice.
  EXPECT_THROW(modelo.RegistraTelaCodigoDado(463114, {"Outro", "Pedidos"}, "TfrmOutra"), Exception);
  modelo.RegistraTelaCodigoDado(463114, {"Outro", "Pedidos"}, "TfrmResumoP");
}

// Every screen registered in the program's model: a code of its own
// subsystem's range, and no code opening two screens.
TEST(ModeloMenu, CodigosDoProgramaNaFaixaESemRepeticao) {
  QHash<int, QString> classePorCodigo;
  for (const TModeloMenu::TRegistro& r : ModeloMenu().Registros()) {
    if (r.Subsistema != 0) {
      EXPECT_GE(r.Codigo, r.Subsistema * 1000) << r.Caminho.join('/').toStdString();
      EXPECT_LE(r.Codigo, r.Subsistema * 1000 + 999) << r.Caminho.join('/').toStdString();
    }
    const QString classe = r.Classe.toUpper();
    if (classePorCodigo.contains(r.Codigo))
      EXPECT_EQ(classePorCodigo.value(r.Codigo), classe) << r.Codigo;
    classePorCodigo.insert(r.Codigo, classe);
  }
  // The centrals' entries are there from the start.
  EXPECT_EQ(ModeloMenu().ClassesDoCodigo(463104), QStringList{"TFRMRESUMOV"});
  EXPECT_EQ(ModeloMenu().ClassesDoCodigo(610804), QStringList{"TFRMCANCELADAS"});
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
  TModeloMenu modelo;
  modelo.RegistraTela(999, 999990, {QStringLiteral("Teste"), QStringLiteral("Cadastro")},
                      QStringLiteral("TfrmCadastroTeste"));
  const QStringList lista = MontaListaAcessos(*dm, 9, 3, modelo);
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
