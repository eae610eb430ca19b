// The state file: its shared routines, the type-90 lines, registers 10,
// 11, 50, 51, 53 and 55 against lines worked out by hand from the fixed
// layout, and a run that fails or is stopped leaving no file.
#include <gtest/gtest.h>

#include "fiscal/sintegra/DmSintegra.h"
#include "tests/fiscal/sintegra/SintegraTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace sintegra_test {

using namespace sintegra;
using namespace sintegra_teste;

TEST(SintegraCoreRotinas, CamposDoArquivo) {
  EXPECT_EQ(SoNumerosPR(QStringLiteral("pr-12.3")), QStringLiteral("pr123"));
  EXPECT_EQ(SoNumerosPR(QStringLiteral("--")), QStringLiteral("0"));
  EXPECT_EQ(ZerosEsquerda(QStringLiteral("123"), 5), QStringLiteral("00123"));
  EXPECT_EQ(ZerosEsquerda(QStringLiteral("1234567"), 5), QStringLiteral("12345"));
  EXPECT_EQ(Quantia(D("1234.5"), 13), QStringLiteral("0000000123450"));
  EXPECT_EQ(Quantia(D("-7.006"), 4), QStringLiteral("0701"));
  // Registrations: blank or exempt, a person who is not a rural producer.
  const struct {
    const char *tip, *classif, *insc, *esperado;
  } inscricoes[] = {{"J", "R", "", "ISENTO        "},
                    {"J", "R", "isento", "ISENTO        "},
                    {"F", "C", "123", "ISENTO        "},
                    {"F", "P", "PR-12.345", "PR12345       "},
                    {"J", "R", "110.042.490.114", "110042490114  "}};
  for (const auto& c : inscricoes)
    EXPECT_EQ(FormataInscricao(QLatin1String(c.tip), QLatin1String(c.classif), QLatin1String(c.insc)),
              QLatin1String(c.esperado))
        << c.insc;
  // Telephone: area code of the first four characters, then eight (nine
  // for a full 13-character text).
  EXPECT_EQ(FormataTelefone(QStringLiteral("001132224444"), 13), QStringLiteral("1132224444"));
  EXPECT_EQ(FormataTelefone(QStringLiteral("(011)32224444"), 13), QStringLiteral("11032224444"));
  EXPECT_EQ(FormataTelefone(QStringLiteral("(011)99887766"), 12), QStringLiteral("1109988776"));
  EXPECT_EQ(SerieNota(QStringLiteral(" unica ")), QStringLiteral("U"));
  EXPECT_EQ(SerieNota(QStringLiteral("a1")), QStringLiteral("A1"));
  EXPECT_EQ(NumeroNota6(1234567), 234567);
  EXPECT_EQ(NumeroNota6(999999), 999999);
  EXPECT_EQ(NumeroNota6(-1234567), -234567);
}

TEST(SintegraCoreRotinas, PeriodoLeiauteENomes) {
  const auto d = [](int a, int m, int dia) { return os::EncodeDate(a, m, dia); };
  const struct {
    TDateTime ini, fim;
    bool valido;
  } periodos[] = {{d(2002, 12, 1), d(2003, 1, 31), false}, {d(2003, 12, 1), d(2004, 1, 31), false},
                  {d(2010, 3, 31), d(2010, 3, 1), false},  {0, d(2010, 3, 1), false},
                  {d(2002, 1, 1), d(2002, 12, 31), true},  {d(2004, 12, 1), d(2005, 1, 31), true}};
  for (const auto& p : periodos) EXPECT_EQ(PeriodoValido(p.ini, p.fim), p.valido) << os::ToQDate(p.ini).toString().toStdString();
  EXPECT_EQ(VersaoLeiaute(d(2002, 12, 31)), 0);
  EXPECT_EQ(VersaoLeiaute(d(2003, 6, 30)), 1);
  EXPECT_EQ(VersaoLeiaute(d(2010, 3, 31)), 2);

  TOpcoesSintegra o;
  o.Pasta = QStringLiteral("/tmp/x");
  o.Arquivo = QStringLiteral("sint.txt");
  o.Empresa = 7;
  EXPECT_EQ(CaminhoArquivo(o), QStringLiteral("/tmp/x/sint.txt"));
  o.VariasEmpresas = true;
  EXPECT_EQ(CaminhoArquivo(o), QStringLiteral("/tmp/x/sint007.txt"));
  o.Empresa = 12;
  o.Arquivo = QStringLiteral("arquivo");
  EXPECT_EQ(CaminhoArquivo(o), QStringLiteral("/tmp/x/arquivo012"));
  EXPECT_EQ(TextoEmpresasEscolhidas({1, 12}), QStringLiteral("00001-00012-"));
  EXPECT_EQ(EmpresasEscolhidas(QStringLiteral("00001-00012-")), (QList<int>{1, 12}));

  // The checks in their order.
  TOpcoesSintegra v;
  EXPECT_EQ(dvtest::MensagemDe([&] { ValidaFiltros(v); }), livros_teste::U("A empresa deve ser informada."));
  v.Empresa = 1;
  v.Inicio = d(2002, 12, 1);
  v.Fim = d(2003, 1, 31);
  EXPECT_EQ(dvtest::MensagemDe([&] { ValidaFiltros(v); }), livros_teste::U("Período inválido."));
  v.Inicio = d(2003, 1, 1);
  EXPECT_EQ(dvtest::MensagemDe([&] { ValidaFiltros(v); }), livros_teste::U("O arquivo deve ser informado."));
  v.Arquivo = QStringLiteral("a.txt");
  v.Entradas = v.Saidas = false;
  EXPECT_EQ(dvtest::MensagemDe([&] { ValidaFiltros(v); }), livros_teste::U("Não foi escolhido nenhum filtro para notas."));
  v.Saidas = true;
  v.Reg88STES = true;
  EXPECT_EQ(dvtest::MensagemDe([&] { ValidaFiltros(v); }),
            livros_teste::U("Para gerar o opcional \"88 ST ES\" o \"74 - Inventário\" deve ser marcado também."));
  v.Reg74 = true;
  EXPECT_EQ(dvtest::MensagemDe([&] { ValidaFiltros(v); }),
            livros_teste::U("Para gerar o \"74 - Inventário\", a data deve ser informada."));
  // The ST inventory and the restitution need the counting date too; 88
  // SP5 its situation and visa date; 88 SP3 its ICMS groups.
  v.Reg74 = v.Reg88STES = false;
  for (bool* caixa : {&v.Reg88SP2, &v.Restituicao88}) {
    *caixa = true;
    EXPECT_EQ(dvtest::MensagemDe([&] { ValidaFiltros(v); }), livros_teste::U("A data do inventário deve ser informada."));
    *caixa = false;
  }
  v.Reg88SP5 = v.Reg88SP3 = true;
  EXPECT_EQ(dvtest::MensagemDe([&] { ValidaFiltros(v); }),
            livros_teste::U("Informe o código da situação de ressarcimento de ST."));
  v.SituacaoSP5 = 1;
  EXPECT_EQ(dvtest::MensagemDe([&] { ValidaFiltros(v); }),
            livros_teste::U("A data do visto para ressarcimento deve ser informada."));
  v.VistoSP5 = d(2003, 2, 10);
  EXPECT_EQ(dvtest::MensagemDe([&] { ValidaFiltros(v); }),
            livros_teste::U("\"Grupos de ICMS p/Benefício\" deve ser informado."));
  v.GruposICMS88SP3 = {5};
  EXPECT_NO_THROW(ValidaFiltros(v));
}

TEST(SintegraCoreRotinas, Registro90) {
  const QString cnpj = QStringLiteral("12345678000195"), ie = QStringLiteral("110042490114  ");
  // Only registers 10 and 11: the total 3 counts the one type-90 line.
  QStringList l = LinhasRegistro90(cnpj, ie, {{QStringLiteral("50"), 0}});
  ASSERT_EQ(l.size(), 1);
  EXPECT_EQ(l[0], QStringLiteral("90") + cnpj + ie + QStringLiteral("9900000003") + B(85) + QStringLiteral("1"));
  EXPECT_EQ(l[0].size(), 126);
  // Ten register types: eleven pairs, two lines; the total counts both.
  std::map<QString, int> c;
  for (const char* t : {"50", "51", "53", "54", "55", "60", "61", "70", "71", "74"}) c[QLatin1String(t)] = 1;
  l = LinhasRegistro90(cnpj, ie, c);
  ASSERT_EQ(l.size(), 2);
  EXPECT_EQ(l[0].mid(30, 95), QStringLiteral("500000000151000000015300000001540000000155000000016000000001610000000170"
                                             "000000017100000001") + B(5));
  EXPECT_EQ(l[1].mid(30), QStringLiteral("7400000001") + QStringLiteral("9900000014") + B(75) + QStringLiteral("2"));
  EXPECT_TRUE(l[0].endsWith(QLatin1Char('2')));
}

TEST(SintegraCoreRotinas, OrdemDosRegistros60) {
  const auto cmp = [](const char* a, const char* b) {
    return TdmSintegra::ComparaRegistro60({QLatin1String(a)}, {QLatin1String(b)});
  };
  EXPECT_EQ(cmp("60A20100301", "60M20100302"), 1);
  EXPECT_EQ(cmp("60A20100309", "60D20100301"), -1);
  // Equal kinds: by the fields after the kind.
  EXPECT_EQ(cmp("60M20100302", "60M20100301"), 1);
  EXPECT_EQ(cmp("60R032010B", "60R032010A"), 1);
  EXPECT_EQ(cmp("60I1", "60I1"), 0);
}

class SintegraCore : public SintegraTest {};

TEST_P(SintegraCore, Registros10E11) {
  const QStringList l = Gera();
  ASSERT_EQ(l.size(), 3);
  EXPECT_EQ(l[0], QStringLiteral("10") + cnpjEmp + ieEmp + QStringLiteral("EMPRESA TESTE LTDA") + B(17) +
                      QStringLiteral("SAO PAULO") + B(21) + QStringLiteral("SP1133334444201003012010033133") +
                      QStringLiteral("1"));
  // The number "s/n" is written as zeros.
  EXPECT_EQ(l[1], QStringLiteral("11AV    PAULISTA") + B(20) + QStringLiteral("00000SALA 5") + B(16) +
                      QStringLiteral("CENTRO") + B(9) + QStringLiteral("01310100FULANO") + B(22) +
                      QStringLiteral("001132224444"));
  EXPECT_EQ(l[2], QStringLiteral("90") + cnpjEmp + ieEmp + QStringLiteral("9900000003") + B(85) + QStringLiteral("1"));
  EXPECT_EQ(Arquivos(), QStringList{QStringLiteral("sint.txt")});

  // The registration as substitute in the chosen state, only with the
  // option and a state chosen.
  Insere(QStringLiteral("TSIIUF"), {{"CODEMP", 1}, {"CODUF", 33}, {"INSCRICAO", "77.123.456"}});
  const struct {
    const char* uf;
    bool opcao;
    QString ie;
  } inscricoes[] = {{"RJ", false, ieEmp}, {" TODAS", true, ieEmp}, {"RJ", true, QStringLiteral("77123456      ")}};
  for (const auto& c : inscricoes) {
    o.UF = QLatin1String(c.uf);
    o.InscricaoEstadoDestino = c.opcao;
    EXPECT_EQ(Gera()[0].mid(16, 14), c.ie) << c.uf << c.opcao;
  }
  o.UF = kTodasUF;
  o.InscricaoEstadoDestino = false;

  // A PE company: convention "2", purpose 3 becomes "2", one more "1".
  Insere(QStringLiteral("TSICID"), {{"CODCID", 4}, {"NOMECID", "RECIFE"}, {"UF", 26}});
  Exec(QStringLiteral("UPDATE TSIEMP SET CODCID = 4 WHERE CODEMP = 1"));
  o.Finalidade = 3;
  o.IdentNatureza = 0;
  const QString r10 = Gera()[0];
  EXPECT_EQ(r10.size(), 127);
  EXPECT_EQ(r10.right(4), QStringLiteral("2121"));

  // A street number that is not a number stops the run.
  Exec(QStringLiteral("UPDATE TSIEMP SET NUMEND = '12A' WHERE CODEMP = 1"));
  EXPECT_EQ(dvtest::MensagemDe([&] { Gera(); }).toStdString(),
            livros_teste::U("Registro 11: o número do endereço da empresa (\"12A\") não é um número inteiro.").toStdString());
}

TEST_P(SintegraCore, Registro50Saida) {
  Livro(101, 1);
  // A final-consumer partner: zeros, the company's state, exempt.
  Parceiro(40, {{"CODCID", 2}, {"CGC_CPF", "12345678909"}, {"TIPPESSOA", "F"}});
  Exec(QStringLiteral("UPDATE TSIPAR SET INTEIRO = 40 WHERE CHAVE = 'PARCF2' AND CODUSU = 0"));
  Livro(103, 1, {{"NUMNOTA", 1234567}, {"SERIENOTA", "Uni"}, {"CODPARC", 40}, {"DHMOV", DtHr(2010, 3, 6)}});
  const QStringList l = Tipo(Gera(), "50");
  ASSERT_EQ(l.size(), 2);
  EXPECT_EQ(l[0], QStringLiteral("50") + par20 + QStringLiteral("20100305RJ551  0012346102P") +
                      QStringLiteral("0000000100000000000010000000000000"
                      "12000000000000000000000000000001200N"));
  // Seven digits: the last six; a series beginning with "U": "U" and two blanks.
  EXPECT_EQ(l[1].left(56), QStringLiteral("50") + Z(14) + QStringLiteral("ISENTO") + B(8) +
                               QStringLiteral("20100306SP55U  2345676102P"));
  EXPECT_EQ(contagens[QStringLiteral("50")], 2);
}

TEST_P(SintegraCore, Registro50Situacoes) {
  // A voided NF-e number, a denied note, a cancelled one and a note that
  // accompanies a coupon (company's TOP 50).
  Insere(QStringLiteral("TGFINU"), {{"CODEMP", 1}, {"SERIENOTA", "1"}, {"NUMNOTA", 77}, {"DTMOV", DtHr(2010, 3, 2)}});
  Livro(101, 1, {{"OBSERVACAO", "NF-E DENEGADA"}, {"DHMOV", DtHr(2010, 3, 3)}});
  Livro(-105, 1, {{"ORIGEM", "C"}, {"NUMNOTA", 105}, {"DHMOV", DtHr(2010, 3, 4)}});
  TOP(50, QStringLiteral("V"));
  Nota(106, 50, QStringLiteral("V"));
  Exec(QStringLiteral("UPDATE TGFEMP SET CODTIPOPERACOMP = 50 WHERE CODEMP = 1"));
  Livro(106, 1, {{"NUMNOTA", 106}, {"DHMOV", DtHr(2010, 3, 6)}});
  QStringList l = Tipo(Gera(), "50");
  ASSERT_EQ(l.size(), 4);
  // Voided: the company itself, CFOP 0000, issuer P, zeros, situation 4.
  EXPECT_EQ(l[0], QStringLiteral("50") + cnpjEmp + ieEmp + QStringLiteral("20100302SP551  0000770000P") + Z(69) +
                      QStringLiteral("4"));
  EXPECT_EQ(l[1].right(1), QStringLiteral("2"));
  EXPECT_EQ(l[2].mid(56), QStringLiteral("0000000100000000000010000000000000"
                      "12000000000000000000000000000001200S"));
  EXPECT_EQ(l[3].mid(56), Z(69) + QStringLiteral("N"));

  // A PE company: voided numbers are "S" with CFOP 5949 and the date in
  // field 18; lines of 269.
  Insere(QStringLiteral("TSICID"), {{"CODCID", 4}, {"NOMECID", "RECIFE"}, {"UF", 26}});
  Exec(QStringLiteral("UPDATE TSIEMP SET CODCID = 4 WHERE CODEMP = 1"));
  l = Tipo(Gera(), "50");
  ASSERT_EQ(l.size(), 4);
  EXPECT_EQ(l[0].size(), 269);
  EXPECT_EQ(l[0].mid(51, 10), QStringLiteral("5949P") + Z(5));
  EXPECT_EQ(l[0].mid(125, 9), QStringLiteral("S20100302"));
  // The note's totals in fields 28 to 32.
  EXPECT_EQ(l[1].mid(199, 65), QStringLiteral("0000000100000000000010000000000000120000000000000000000000000"
                                              "0000"));
}

TEST_P(SintegraCore, Registro50Leiaute2002EFiltros) {
  o.Inicio = Data(2002, 3, 1);
  o.Fim = Data(2002, 3, 31);
  Livro(101, 1, {{"CODCFO", 612}, {"DHMOV", DtHr(2002, 3, 5)}});
  const QStringList l = Tipo(Gera(), "50");
  ASSERT_EQ(l.size(), 1);
  // Two blanks of subseries, three digits of CFOP, no issuer.
  EXPECT_EQ(l[0].left(69), QStringLiteral("50") + par20 + QStringLiteral("20020305RJ551    001234612") +
                               QStringLiteral("0000000100000"));
  EXPECT_EQ(l[0].size(), 126);

  // The state filter: exits compare the destination, entries the origin.
  o.Inicio = Data(2010, 3, 1);
  o.Fim = Data(2010, 3, 31);
  Livro(102, 1, {{"ENTSAI", "E"}, {"UFORIGEM", "SP"}, {"CODPARC", 10}, {"CODCFO", 1102}});
  Livro(103, 1);
  const struct {
    const char* uf;
    bool entradas, saidas;
    int linhas;
  } casos[] = {{" TODAS", true, true, 2}, {"SP", true, true, 1}, {"RJ", true, true, 1},
               {"MG", true, true, 0},     {" TODAS", true, false, 1}, {" TODAS", false, false, 0}};
  for (const auto& c : casos) {
    o.UF = QLatin1String(c.uf);
    o.Entradas = c.entradas;
    o.Saidas = c.saidas;
    o.ImpFiscal = true;
    EXPECT_EQ(Tipo(Gera(), "50").size(), c.linhas) << c.uf << c.entradas << c.saidas;
  }
}

TEST_P(SintegraCore, ProdutorRuralComInscricaoAntiga) {
  Exec(QStringLiteral("UPDATE TGFPAR SET TIPPESSOA = 'F', CLASSIFICMS = 'P', IDENTINSCESTAD = '4455' "
                      "WHERE CODPARC = 20"));
  Insere(QStringLiteral("TSIALT"), {{"NOMETAB", "TGFPAR"}, {"CHAVE", "20"}, {"CAMPO", "IDENTINSCESTAD"},
                                     {"DHACAO", DtHr(2008, 1, 1)}, {"CONTEUDO", "PR-111"}});
  Insere(QStringLiteral("TSIALT"), {{"NOMETAB", "TGFPAR"}, {"CHAVE", "20"}, {"CAMPO", "IDENTINSCESTAD"},
                                     {"DHACAO", DtHr(2008, 6, 1)}, {"CONTEUDO", "PR-222"}});
  Insere(QStringLiteral("TSIALT"), {{"NOMETAB", "TGFPAR"}, {"CHAVE", "20"}, {"CAMPO", "IDENTINSCESTAD"},
                                     {"DHACAO", DtHr(2009, 5, 1)}, {"CONTEUDO", "PR-333"}});
  o.Inicio = Data(2008, 11, 1);
  o.Fim = Data(2008, 11, 30);
  Livro(101, 1, {{"DHMOV", DtHr(2008, 11, 5)}});
  EXPECT_EQ(Tipo(Gera(), "50")[0].mid(16, 14), QStringLiteral("PR222         "));
  // From December 2009 on the registration stands as it is.
  o.Inicio = Data(2010, 3, 1);
  o.Fim = Data(2010, 3, 31);
  Livro(102, 1);
  EXPECT_EQ(Tipo(Gera(), "50")[0].mid(16, 14), QStringLiteral("4455          "));
}

TEST_P(SintegraCore, Registros51E53) {
  Livro(101, 1);
  EntradaST();
  // CFOP 2403 with CST 60 and no anticipation code.
  Livro(104, 1, {{"ENTSAI", "E"}, {"CODPARC", 10}, {"NUMNOTA", 9}, {"DHMOV", DtHr(2010, 3, 12)}, {"CODCFO", 2403},
                 {"CODTRIB", 60}, {"BASERETENCAO", 10}, {"ICMSRETENCAO", 1}});
  QStringList l = Gera();
  EXPECT_TRUE(Tipo(l, "51").isEmpty());
  EXPECT_EQ(contagens[QStringLiteral("51")], 0);
  const QStringList r53 = Tipo(l, "53");
  ASSERT_EQ(r53.size(), 2);
  // One line for the note and CFOP, the ST amounts summed.
  EXPECT_EQ(r53[0], QStringLiteral("53") + par10 + QStringLiteral("20100310SP551  0005551403T") +
                        QStringLiteral("00000000150000000000002700") + Z(13) + QStringLiteral("N ") + B(29));
  EXPECT_EQ(r53[1].mid(95, 2), QStringLiteral("N4"));

  o.Reg51 = true;
  l = Tipo(Gera(), "51");
  ASSERT_EQ(l.size(), 3);
  EXPECT_EQ(l[0], QStringLiteral("51") + par20 + QStringLiteral("20100305RJ1  0012346102") +
                      QStringLiteral("0000000100000000000000500000000000000000000000000000") + B(20) +
                      QStringLiteral("N"));
  EXPECT_EQ(l[1].mid(53, 13), QStringLiteral("0000000030000"));
}

TEST_P(SintegraCore, Registro55) {
  o.Reg55 = true;
  Insere(QStringLiteral("TSIIUF"), {{"CODEMP", 1}, {"CODUF", 33}, {"INSCRICAO", "77.123.456"}});
  TituloGNRE(900, 20, QStringLiteral("GNRE123"), 345.67);
  TituloGNRE(901, 10, QStringLiteral("GNRE-2010-000000000000456"), 10);
  TituloGNRE(902, 30, QStringLiteral("DF"), 1);
  QStringList l = Tipo(Gera(), "55");
  ASSERT_EQ(l.size(), 3);
  // Ordered by the partner's state code: SP 35, RJ 33, DF 53 -> RJ, SP, DF.
  EXPECT_EQ(l[0], QStringLiteral("55") + cnpjEmp + QStringLiteral("00000077123456") +
                      QStringLiteral("20100315SPRJ0011234GNRE123") + B(13) +
                      QStringLiteral("00000000345672010032002201") + QStringLiteral("0") + Z(30));
  // Inside the company's state its own registration; the number cut to 20.
  EXPECT_EQ(l[1].mid(16, 14), QStringLiteral("00110042490114"));
  EXPECT_EQ(l[1].mid(49, 20), QStringLiteral("GNRE-2010-0000000000"));
  // No registration in DF: blanks, and a note in the side file.
  EXPECT_EQ(l[2].mid(16, 14), B(14));
  ASSERT_EQ(avisos.size(), 2);
  EXPECT_TRUE(avisos[0].contains(QLatin1String("901")));
  EXPECT_TRUE(avisos[1].contains(QLatin1String("902")) && avisos[1].contains(QLatin1String("DF")));
  EXPECT_EQ(os::ReadTextLines(caminho + QStringLiteral(".erro")), avisos);

  o.UF = QStringLiteral("SP");
  l = Tipo(Gera(), "55");
  ASSERT_EQ(l.size(), 1);
  EXPECT_EQ(l[0].mid(40, 2), QStringLiteral("SP"));
}

TEST_P(SintegraCore, ModoROISemCanceladas) {
  o.ModoROI = true;
  o.Finalidade = 1;
  Livro(101, 1);
  Livro(-105, 1, {{"ORIGEM", "C"}, {"NUMNOTA", 105}, {"ENTSAI", "E"}, {"CODPARC", 10}, {"BASERETENCAO", 10},
                  {"ICMSRETENCAO", 1}});
  Livro(102, 1, {{"ENTSAI", "E"}, {"CODPARC", 10}, {"NUMNOTA", 555}, {"BASERETENCAO", 10}, {"ICMSRETENCAO", 1}});
  const QStringList l = Gera();
  // Register 10 without convention and nature; purpose 1 is "4".
  EXPECT_EQ(l[0].right(3), QStringLiteral("  4"));
  const QStringList r50 = Tipo(l, "50"), r53 = Tipo(l, "53");
  ASSERT_EQ(r50.size(), 2);
  EXPECT_EQ(r50[0].mid(45, 6), QStringLiteral("000555"));
  EXPECT_EQ(r50[1].mid(45, 6), QStringLiteral("001234"));
  // The issuer is the partner's kind, the situation a blank.
  EXPECT_EQ(r50[0].mid(55, 1), QStringLiteral("C"));
  EXPECT_EQ(r50[0].right(1), QStringLiteral(" "));
  ASSERT_EQ(r53.size(), 1);
  EXPECT_EQ(r53[0].mid(45, 6), QStringLiteral("000555"));
  EXPECT_TRUE(Tipo(l, "51").isEmpty());

  // A return of an item of note 101 gives register 52 with both notes.
  Nota(101, 30, QStringLiteral("V"), {{"CODPARC", 20}});
  Item(101, 1, 1, 1, 1000, {{"CODCFO", 6102}, {"ALIQICMS", 12}});
  Nota(120, 40, QStringLiteral("D"), {{"CODPARC", 10}});
  Item(120, 1, 1, 1, 100, {{"CODCFO", 1202}, {"ALIQICMS", 18}});
  Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 120}, {"SEQUENCIA", 1}, {"NUNOTAORIG", 101}, {"SEQUENCIAORIG", 1}});
  Livro(120, 1, {{"ENTSAI", "E"}, {"CODPARC", 10}, {"NUMNOTA", 900}, {"DHMOV", DtHr(2010, 3, 20)}, {"CODCFO", 1202},
                 {"ALIQICMS", 18}, {"VLRCTB", 100}, {"BASEICMS", 100}, {"VLRICMS", 18}});
  const QStringList m = Gera();
  const QStringList r52 = Tipo(m, "52");
  ASSERT_EQ(r52.size(), 1);
  EXPECT_EQ(r52[0], QStringLiteral("52") + cnpjEmp + ieEmp + QStringLiteral("20100320SP551  00090012021800") +
                        QStringLiteral("000000001000000000000100000000000001800") +
                        QStringLiteral("551  00123461021200") + B(9));
  // The ROI file's register 90 starts with registers 10 and 11.
  EXPECT_EQ(m.last().mid(50, 30), QStringLiteral("500000000352000000015300000001"));
  // A person's CPF stays left-aligned, blanks after it.
  Parceiro(40, {{"CODCID", 2}, {"CGC_CPF", "123.456.789-09"}, {"TIPPESSOA", "F"}});
  Livro(130, 1, {{"CODPARC", 40}, {"NUMNOTA", 777}});
  QStringList cpf;
  for (const QString& x : Tipo(Gera(), "50"))
    if (x.mid(45, 6) == QLatin1String("000777")) cpf << x.mid(2, 14);
  EXPECT_EQ(cpf, QStringList{QStringLiteral("12345678909   ")});
}

TEST_P(SintegraCore, ParametrosDeListas) {
  Exec(QStringLiteral("UPDATE TSIPAR SET TEXTO = ' 1, 2 ,3' WHERE CHAVE = 'TOPSCONSUMO' AND CODUSU = 0"));
  TdmSintegra q(*dm);
  EXPECT_EQ(q.TopsConsumo(), (QList<int>{1, 2, 3}));
  EXPECT_TRUE(q.SemImpostosRetidos());
  Exec(QStringLiteral("UPDATE TSIPAR SET TEXTO = '1) OR (1=1' WHERE CHAVE = 'CODIMPRETREG54' AND CODUSU = 0"));
  EXPECT_EQ(dvtest::MensagemDe([&] { TdmSintegra r(*dm); }),
            livros_teste::U("O parâmetro CODIMPRETREG54 deve ser uma lista de números inteiros separados por vírgula."));
}

// A progress that stops after a number of lines.
struct ParaDepois : TProgressoSintegra {
  int linhas = 0, limite = 0;
  QStringList tipos;
  void MostraProgresso(const QString& tipo, const QString& id) override {
    if (!id.isEmpty() || tipo == QLatin1String("90")) ++linhas;
    if (tipos.isEmpty() || tipos.last() != tipo) tipos.append(tipo);
  }
  bool Parar() override { return limite > 0 && linhas >= limite; }
};

TEST_P(SintegraCore, FalhaOuParadaNaoDeixaArquivo) {
  Livro(101, 1);
  Livro(102, 1, {{"NUMNOTA", 1235}});
  ParaDepois p;
  p.limite = 2;
  EXPECT_EQ(dvtest::MensagemDe([&] { Gera(&p); }), livros_teste::U("Geração do arquivo cancelada."));
  EXPECT_TRUE(Arquivos().isEmpty());

  // A write that fails on the second register-50 line.
  {
    TGeradorSintegra g(*dm, o);
    g.AntesDeGravar = [](const QString& linha) {
      if (linha.startsWith(QLatin1String("50")) && linha.mid(45, 6) == QLatin1String("001235"))
        throw Exception(QStringLiteral("Disco cheio."));
    };
    EXPECT_EQ(dvtest::MensagemDe([&] { g.Gera(); }), livros_teste::U("Disco cheio."));
  }
  EXPECT_TRUE(Arquivos().isEmpty());

  // A line of the wrong width names the register and the note.
  Livro(103, 1, {{"NUMNOTA", 1236}, {"VLRCTB", 100000000000.0}, {"DHMOV", DtHr(2010, 3, 7)}});
  EXPECT_EQ(dvtest::MensagemDe([&] { Gera(); }),
            livros_teste::U("Registro 50 da nota 001236 com 127 caracteres em vez de 126: o arquivo não foi gerado."));
  EXPECT_TRUE(Arquivos().isEmpty());

  // A complete run then writes the file in the order of the registers.
  Exec(QStringLiteral("DELETE FROM TGFLIV WHERE NUNOTA = 103"));
  ParaDepois q;
  Gera(&q);
  EXPECT_EQ(q.tipos, (QStringList{QStringLiteral("10"), QStringLiteral("11"), QStringLiteral("50"),
                                  QStringLiteral("53"), QStringLiteral("54"), QStringLiteral("70"),
                                  QStringLiteral("75"), QStringLiteral("90")}));
  EXPECT_EQ(Arquivos(), QStringList{QStringLiteral("sint.txt")});
}

// A company without CNPJ or state registration is refused before the file
// is opened.
TEST_P(SintegraCore, EmpresaSemCNPJOuInscricaoRecusada) {
  Livro(101, 1);
  struct Caso {
    const char* sql;
    const char* mensagem;
  } casos[] = {{"UPDATE TSIEMP SET CGC = NULL WHERE CODEMP = 1",
                "A empresa 1 está sem CNPJ no cadastro de empresas: o arquivo não foi gerado."},
               {"UPDATE TSIEMP SET CGC = '12345678000195', INSCESTAD = ' ' WHERE CODEMP = 1",
                "A empresa 1 está sem inscrição estadual no cadastro de empresas: o arquivo não foi gerado."}};
  for (const Caso& c : casos) {
    Exec(QString::fromLatin1(c.sql));
    EXPECT_EQ(dvtest::MensagemDe([&] { Gera(); }), livros_teste::U(c.mensagem));
    EXPECT_TRUE(Arquivos().isEmpty());
  }
}

// Notes of the period the file cannot hold are named, with why, in the
// side file and for the window: a confirmed note whose books were never
// generated, a book row without a document model; with all in, nothing.
TEST_P(SintegraCore, NotasForaDoArquivoExplicadas) {
  Livro(101, 1);
  Gera();
  EXPECT_TRUE(avisos.isEmpty());
  NotaLivro(201, 30, "V", 10, {{"NUMNOTA", 777}, {"DTNEG", Dt(2010, 3, 12)}});
  Livro(202, 1, {{"NUMNOTA", 778}, {"CODMODDOC", 0}});
  Exec(QStringLiteral("UPDATE TGFEMP SET GERARLIVROS = 'S' WHERE CODEMP = 1"));
  sintegra::TGeradorSintegra g(*dm, o);
  g.Gera();
  const QStringList esperado{
      livros_teste::U("Notas confirmadas do período sem livro fiscal (gere os livros fiscais do período e o arquivo "
                      "de novo): 777."),
      livros_teste::U("Notas do período sem modelo de documento no livro fiscal (informe o modelo na TOP ou na nota e "
                      "gere os livros fiscais de novo): 778.")};
  EXPECT_EQ(g.NotasForaDoArquivo(), esperado);
  EXPECT_EQ(os::ReadTextLines(pasta.filePath(QStringLiteral("sint.txt.erro"))), esperado);
  // A company that does not keep books says so.
  Exec(QStringLiteral("UPDATE TGFEMP SET GERARLIVROS = 'N' WHERE CODEMP = 1"));
  Gera();
  ASSERT_FALSE(avisos.isEmpty());
  EXPECT_EQ(avisos.first(), livros_teste::U("A empresa 1 não gera livros fiscais (GERARLIVROS no cadastro da empresa): "
                                            "as notas confirmadas do período ficaram de fora: 777."));
}

INSTANTIATE_TEST_SUITE_P(Engines, SintegraCore, ::testing::ValuesIn(dvtest::TestEngines()), dvtest::EngineName);

}  // namespace sintegra_test
