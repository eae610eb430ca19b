// The whole state file of a fixture month against its hand-made copy, and
// two workstations writing the files of two companies into one folder.
#include <gtest/gtest.h>

#include "base/security/senha.h"
#include "tests/fiscal/sintegra/SintegraTest.h"
#include "tests/support/Estacoes.h"
#include "tests/support/Fixtures.h"

namespace sintegraArquivo_test {

using namespace sintegra_teste;

QByteArray Bytes(const QString& caminho) {
  QFile f(caminho);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class SintegraE2E : public SintegraTest {
 protected:
  // The fixture month: an exit, an entry with ST at two rates, a GNRE
  // payment in another state, and rows outside the month or company.
  void Mes() {
    Exec(QStringLiteral("UPDATE TSIEMP SET RAZAOSOCIAL = :R WHERE CODEMP = 1"),
         {{QStringLiteral("R"), conv::Txt(livros_teste::U("EMPRESA AÇÚCAR LTDA"))}});
    Insere(QStringLiteral("TSIIUF"), {{"CODEMP", 1}, {"CODUF", 33}, {"INSCRICAO", "77.123.456"}});
    Livro(101, 1);
    EntradaST();
    TituloGNRE(900, 20, QStringLiteral("GNRE123"), 345.67);
    Livro(110, 1, {{"DHMOV", DtHr(2010, 4, 1)}});
    o.Reg51 = true;
    o.Reg55 = true;
  }
};

TEST_P(SintegraE2E, MesInteiroIgualAoArquivoFeitoAMao) {
  Mes();
  Gera();
  const QByteArray esperado = Bytes(dvtest::PastaFixtures() + QStringLiteral("/sintegra/mensal.txt"));
  ASSERT_FALSE(esperado.isEmpty());
  const QByteArray gerado = Bytes(caminho);
  EXPECT_EQ(gerado.toStdString(), esperado.toStdString());
  EXPECT_EQ(Arquivos(), QStringList{QStringLiteral("sint.txt")});
}

class SintegraE2EDuasEstacoes : public SintegraE2E {};

TEST_P(SintegraE2EDuasEstacoes, DuasEmpresasNaMesmaPasta) {
  Mes();
  // Company 2 in RJ with its own exit.
  Exec(QStringLiteral("DELETE FROM TSIEMP WHERE CODEMP = 2"));
  Insere(QStringLiteral("TSIEMP"), {{"CODEMP", 2}, {"RAZAOSOCIAL", "FILIAL RIO"}, {"CGC", "12345678000276"},
                                    {"INSCESTAD", "99887766"}, {"CODCID", 2}, {"SIMPLES", "N"}});
  Insere(QStringLiteral("TGFEMP"), {{"CODEMP", 2}});
  Livro(201, 1, {{"CODEMP", 2}, {"CODEMPORIG", 2}, {"CODPARC", 10}, {"NUMNOTA", 77}});
  // Each company's file alone.
  o.VariasEmpresas = true;
  QTemporaryDir sozinho;
  o.Pasta = sozinho.path();
  QMap<int, QByteArray> esperados;
  for (int e : {1, 2}) {
    o.Empresa = e;
    Gera();
    esperados[e] = Bytes(caminho);
  }
  const QString senha = QStringLiteral("senha de teste");
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'FISCAL1', :I)"),
                  {{QStringLiteral("I"), {DigestSenha(QStringLiteral("FISCAL1"), senha)}}});
  const auto r = dvtest::RodaEstacoesComBarreira(fresh_->Params(), QStringLiteral("FISCAL1"), senha,
                                                 QStringLiteral("GeraSintegra"),
                                                 {{QStringLiteral("1"), pasta.path()}, {QStringLiteral("2"), pasta.path()}});
  ASSERT_EQ(r.size(), 2u);
  for (const auto& e : r) ASSERT_EQ(e.codigo, 0) << e.erro.toStdString();
  EXPECT_EQ(Arquivos(), (QStringList{QStringLiteral("sint001.txt"), QStringLiteral("sint002.txt")}));
  EXPECT_EQ(Bytes(pasta.filePath(QStringLiteral("sint001.txt"))).toStdString(), esperados[1].toStdString());
  EXPECT_EQ(Bytes(pasta.filePath(QStringLiteral("sint002.txt"))).toStdString(), esperados[2].toStdString());
  EXPECT_NE(esperados[1], esperados[2]);
}

INSTANTIATE_TEST_SUITE_P(Engines, SintegraE2E, ::testing::ValuesIn(dvtest::TestEngines()), dvtest::EngineName);
DV_DB_TEST_SUITE_POSTGRES(SintegraE2EDuasEstacoes);

}  // namespace sintegraArquivo_test
