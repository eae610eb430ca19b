// The whole state file of a fixture month against its hand-made copy, and
// two workstations writing the files of two companies into one folder.
#include <gtest/gtest.h>

#include <tuple>

#include "base/security/senha.h"
#include "base/servicos/IDmEst.h"
#include "base/servicos/IDmInfoCF.h"
#include "pos/paf/dmInfoCF.h"
#include "tests/fiscal/sintegra/SintegraTest.h"
#include "tests/support/Estacoes.h"
#include "tests/support/Fixtures.h"

namespace sintegraArquivo_test {

using namespace sintegra_teste;

QByteArray Bytes(const QString& caminho) {
  QFile f(caminho);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every product at 18 % inside the state.
class AliquotasMes : public TDmEst {
 public:
  QList<TAliquotaInterna> AbreAliquotaInterna(const QString&, int, int, int) override {
    TAliquotaInterna a;
    a.Aliq = 18;
    return {a};
  }
};

class SintegraE2E : public SintegraTest {
 protected:
  void TearDown() override {
    RegistroDmEst::Registra({});
    RegistroDmInfoCF::Registra({});
    SintegraTest::TearDown();
  }
  // The rest of the month: the items of note 1234 with its freight, a Z
  // reduction and its coupon, a series D document, two freight bills (the
  // company is a carrier), the inventory of the 31st and two exports.
  void MesCompleto() {
    RegistroDmEst::Registra([] { return new AliquotasMes; });
    RegistroDmInfoCF::Registra([this] { return new TdmInfoCFPDV(*dm); });
    Produto(3);
    NotaLivro(101, 30, "V", 20, {{"NUMNOTA", 1234}, {"DTNEG", Dt(2010, 3, 5)}, {"BASEICMS", 1000}, {"BASEIPI", 1000},
                                 {"VLRIPI", 50}, {"TIPFRETE", "S"}, {"VLRFRETE", 20}});
    ItemLivro(101, 1, 100, {{"QTDNEG", 10}, {"VLRTOT", 1000}, {"CODCFO", 6102}, {"ALIQICMS", 12}, {"BASEICMS", 1000},
                            {"VLRIPI", 50}, {"BASEIPI", 1000}});
    const auto dia = [](int d) {
      return QVariantMap{{"DTDOC", DtHr(2010, 3, d)}, {"DHMOV", DtHr(2010, 3, d)}, {"DTFILT", DtHr(2010, 3, d)}};
    };
    const auto com = [](QVariantMap a, const QVariantMap& b) {
      a.insert(b);
      return a;
    };
    Insere(QStringLiteral("TGFMAQ"), {{"CODMAQ", 3}, {"CODEMP", 1}, {"MODDOC", "2D"}, {"NROSERIE", "BE0912"},
                                      {"NROCAIXA", 1}});
    Insere(QStringLiteral("TGFECF"), {{"NUECF", 1}, {"CODEMP", 1}, {"CODMAQ", 3}, {"CONTZ", 15},
                                      {"DTMOV", DtHr(2010, 3, 2)}, {"DTEMISSAO", Dt(2010, 3, 2)}, {"CONTINI", 100},
                                      {"CONTFIM", 110}, {"TOTINI", 5000}, {"TOTFIM", 5200}, {"CONTREINICIO", 0}});
    Insere(QStringLiteral("TGFIEC"), {{"NUECF", 1}, {"SEQUENCIA", 1}, {"TRIBUTACAO", "01T1800"}, {"VLRACUM", 150},
                                      {"VLRICMS", 27}});
    Insere(QStringLiteral("TGFIEC"), {{"NUECF", 1}, {"SEQUENCIA", 2}, {"TRIBUTACAO", "F1"}, {"VLRACUM", 50}});
    // The reduction's book row and its one coupon: product 2 at 18 % and
    // two of product 3 under substitution.
    Livro(9001, 1, com(dia(2), {{"ORIGEM", "Z"}, {"CODMODDOC", 2}, {"NUMNOTA", 15}, {"CODCFO", 5102}, {"VLRCTB", 0},
                                {"BASEICMS", 0}, {"VLRICMS", 0}, {"VLRIPI", 0}, {"BASEIPI", 0}}));
    Nota(905, 30, QStringLiteral("V"), {{"NUMNOTA", 321}, {"CODMAQ", 3}, {"DTNEG", Dt(2010, 3, 2)}, {"VLRNOTA", 200},
                                        {"VLRDESCTOT", 0}, {"VLRJURO", 0}, {"CODPARC", 10}});
    Item(905, 1, 2, 1, 150, {{"CODTRIB", 0}, {"ALIQICMS", 18}, {"VLRDESC", 0}, {"VLRIPI", 0}, {"VLRSUBST", 0}});
    Item(905, 2, 3, 2, 25, {{"CODTRIB", 60}, {"ALIQICMS", 0}, {"VLRDESC", 0}, {"VLRIPI", 0}, {"VLRSUBST", 0}});
    NotaLivro(120, 30, "V", 20, {{"NUMNOTA", 50}});
    ItemLivro(120, 1, 10, {{"QTDNEG", 3}, {"VLRTOT", 30}, {"CODPROD", 2}});
    Livro(120, 1, com(dia(6), {{"CODMODDOC", 2}, {"SERIENOTA", "D"}, {"NUMNOTA", 50}, {"CODCFO", 5102},
                               {"VLRCTB", 30}, {"BASEICMS", 30}, {"ALIQICMS", 18}, {"VLRICMS", 5.4},
                               {"VLRIPI", 0}, {"BASEIPI", 0}}));
    Livro(130, 1, com(dia(8), {{"CODMODDOC", 8}, {"NUMNOTA", 77}, {"ENTSAI", "E"}, {"CODPARC", 10},
                               {"UFDESTINO", "SP"}, {"CODCFO", 1352}, {"VLRCTB", 80}, {"BASEICMS", 80},
                               {"VLRICMS", 9.6}, {"VLRIPI", 0}, {"BASEIPI", 0}}));
    Livro(131, 1, com(dia(9), {{"CODMODDOC", 8}, {"NUMNOTA", 78}, {"CODCFO", 6352}, {"VLRCTB", 120},
                               {"BASEICMS", 120}, {"VLRICMS", 14.4}, {"VLRIPI", 0}, {"BASEIPI", 0}}));
    NotaLivro(131, 30, "V", 20, {{"NUMNOTA", 78}, {"CODPARCREMETENTE", 10}, {"CODPARCDEST", 20}});
    Insere(QStringLiteral("TGFNCT"), {{"NUNOTA", 131}, {"NUMERO", 4321}, {"SERIE", "1"}, {"DTEMISSAO", Dt(2010, 3, 4)},
                                      {"VLRNOTA", 999.99}, {"CODMODDOC", 55}, {"SEQUENCIA", 1}});
    Exec(QStringLiteral("UPDATE TSIEMP SET CODPARC = 30 WHERE CODEMP = 1"));
    Exec(QStringLiteral("UPDATE TGFPAR SET TRANSPORTADORA = 'S' WHERE CODPARC = 30"));
    Insere(QStringLiteral("TGFCTE"), {{"DTCONTAGEM", DtHr(2010, 3, 31)}, {"CODEMP", 1}, {"CODPROD", 1},
                                      {"CODLOCAL", 0}, {"CONTROLE", " "}, {"QTDEST", 5}});
    Insere(QStringLiteral("TGFCUS"), {{"CODPROD", 1}, {"CODEMP", 1}, {"CODLOCAL", 0}, {"CONTROLE", " "},
                                      {"DTATUAL", DtHr(2010, 3, 1)}, {"CUSMEDICM", 80}});
    Livro(140, 1, com(dia(25), {{"NUMNOTA", 1300}, {"CODCFO", 7101}, {"VLRCTB", 500}, {"BASEICMS", 0},
                                {"ALIQICMS", 0}, {"VLRICMS", 0}, {"ISENTASICMS", 500}, {"VLRIPI", 0}, {"BASEIPI", 0}}));
    Insere(QStringLiteral("TGFEXP"), {{"NUNOTA", 140}, {"NRODECLARACAO", "2010123"}, {"DTDECLARACAO", Dt(2010, 3, 20)},
                                      {"NATUREZA", "1"}, {"NRORE", "100"}, {"DTRE", Dt(2010, 3, 21)},
                                      {"NROCONHEC", "BL-9"}, {"DTCONHEC", Dt(2010, 3, 22)}, {"TIPOCONHEC", 1},
                                      {"DTAVERBACAO", Dt(2010, 3, 25)}});
    Nota(141, 30, QStringLiteral("V"), {{"NUMNOTA", 1301}});
    Item(141, 1, 1, 2, 50);
    Insere(QStringLiteral("TGFEXP"), {{"NUNOTA", 141}, {"NRODECLARACAO", "2010124"}, {"DTDECLARACAO", Dt(2010, 3, 26)},
                                      {"NATUREZA", "2"}, {"NRORE", "200"}, {"DTAVERBACAO", Dt(2010, 3, 26)}});
    Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 141}, {"SEQUENCIA", 1}, {"NUNOTAORIG", 150}, {"SEQUENCIAORIG", 1},
                                      {"QTDATENDIDA", 2}});
    Livro(150, 1, {{"NUMNOTA", 900}, {"ENTSAI", "E"}, {"CODPARC", 10}, {"CODCFO", 1102}, {"UFDESTINO", "SP"},
                   {"DTDOC", DtHr(2010, 2, 15)}, {"DHMOV", DtHr(2010, 2, 15)}, {"DTFILT", DtHr(2010, 2, 15)}});
    o.ImpFiscal = o.Reg60D = o.Reg60I = o.Reg60R = o.Reg61R = true;
    o.Reg74 = true;
    o.DataInventario = Data(2010, 3, 31);
    o.Reg85 = o.Reg86 = true;
  }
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
  MesCompleto();
  Gera();
  const QByteArray esperado = Bytes(dvtest::PastaFixtures() + QStringLiteral("/sintegra/mensal.txt"));
  ASSERT_FALSE(esperado.isEmpty());
  const QByteArray gerado = Bytes(caminho);
  EXPECT_EQ(gerado.toStdString(), esperado.toStdString());
  EXPECT_EQ(Arquivos(), QStringList{QStringLiteral("sint.txt")});
}

// A Pernambuco company's month with its register-88 records (company,
// partners, added value, assessment), against the hand-made file.
TEST_P(SintegraE2E, ArquivoDePernambuco) {
  Insere(QStringLiteral("TSICID"), {{"CODCID", 4}, {"NOMECID", "RECIFE"}, {"UF", 26}});
  Exec(QStringLiteral("UPDATE TSIEMP SET CODCID = 4, EMAIL = 'fiscal@empresa.com', PRINCTITULAR = 'MARIA TITULAR', "
                      "CPFRESP = '11144477735' WHERE CODEMP = 1"));
  Exec(QStringLiteral("UPDATE TGFEMP SET NOMECONTADOR = 'JOAO CONTADOR', CPFCONTADOR = '12345678909', "
                      "UFCRCCONTADOR = 'SP', CRCCONTADOR = '123456', TELCONTADOR = '1133334444', "
                      "EMAILCONTADOR = 'c@x.com' WHERE CODEMP = 1"));
  Exec(QStringLiteral("UPDATE TGFPAR SET RAZAOSOCIAL = 'FORNECEDOR SP LTDA' WHERE CODPARC = 10"));
  Exec(QStringLiteral("UPDATE TGFPAR SET RAZAOSOCIAL = 'CLIENTE RJ SA' WHERE CODPARC = 20"));
  Exec(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'SINTDESPITENS' AND CODUSU = 0"));
  Livro(801, 1, {{"UFORIGEM", "PE"}});
  Livro(802, 1, {{"ENTSAI", "E"}, {"CODPARC", 10}, {"UFORIGEM", "SP"}, {"UFDESTINO", "PE"}, {"CODCFO", 2102},
                 {"NUMNOTA", 555}, {"DTDOC", DtHr(2010, 3, 10)}, {"DHMOV", DtHr(2010, 3, 10)},
                 {"DTFILT", DtHr(2010, 3, 10)}, {"VLRCTB", 400}, {"BASEICMS", 400}, {"VLRICMS", 48},
                 {"BASEIPI", 0}, {"VLRIPI", 0}});
  Insere(QStringLiteral("TGFAJA"), {{"NUAJA", 1}, {"CODEMP", 1}, {"DTREF", Dt(2010, 3, 31)}, {"CODUF", 0},
                                    {"TIPIMPOSTO", "C"}, {"TIPAPURACAO", 2}, {"SEQUENCIA", 1}, {"CODOBSPADRAO", 0},
                                    {"VLRAJUSTE", 10}, {"CODAJUSTE", 5}, {"NUMPROCESSO", "123"},
                                    {"OBSERVACAO", "ESTORNO DE CREDITO"}});
  o.Pernambuco88 = true;
  Gera();
  const QByteArray esperado = Bytes(dvtest::PastaFixtures() + QStringLiteral("/sintegra/pernambuco.txt"));
  ASSERT_FALSE(esperado.isEmpty());
  EXPECT_EQ(Bytes(caminho).toStdString(), esperado.toStdString());
  EXPECT_TRUE(avisos.isEmpty());
}

// The ICMS-ST restitution file of the month: registers 10 and 11, the ST
// stock traced to two older entries, their items and one register 90.
TEST_P(SintegraE2E, ArquivoDeRestituicaoST) {
  Produto(7, {{"TIPSUBST", "S"}});
  Insere(QStringLiteral("TGFCTE"), {{"DTCONTAGEM", DtHr(2010, 2, 28)}, {"CODEMP", 1}, {"CODPROD", 7},
                                    {"CODLOCAL", 0}, {"CONTROLE", " "}, {"QTDEST", 10}});
  for (auto [nu, dia, qtd, st, icms] : {std::tuple{701, 20, 6.0, 12.0, 7.2}, std::tuple{702, 10, 8.0, 10.01, 9.03}}) {
    NotaLivro(nu, 40, "C", 10);
    ItemLivro(nu, 1, 100, {{"CODPROD", 7}, {"QTDNEG", qtd}, {"VLRSUBST", st}, {"BASESUBSTIT", st * 5},
                           {"VLRICMS", icms}, {"ALIQICMS", 12}, {"ATUALESTOQUE", 1}, {"CODCFO", 1403}});
    Livro(nu, 1, {{"ENTSAI", "E"}, {"CODPARC", 10}, {"CODCFO", 1403}, {"DHMOV", DtHr(2010, 2, dia)},
                  {"DTDOC", DtHr(2010, 2, dia)}, {"DTFILT", DtHr(2010, 2, dia)}, {"VLRICMS", icms}});
  }
  Livro(801, 1);  // a sale of the month: not in this file
  Exec(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'HAUNI' AND CODUSU = 0"));
  o.Restituicao88 = true;
  o.DataInventario = Data(2010, 2, 28);
  Gera();
  const QByteArray esperado = Bytes(dvtest::PastaFixtures() + QStringLiteral("/sintegra/restituicao.txt"));
  ASSERT_FALSE(esperado.isEmpty());
  EXPECT_EQ(Bytes(caminho).toStdString(), esperado.toStdString());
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
