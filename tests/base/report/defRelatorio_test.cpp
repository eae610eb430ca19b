#include <gtest/gtest.h>

#include "base/report/defRelatorio.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

QString U8d(const char* s) { return QString::fromUtf8(s); }

TEST(DefRelatorioResumo, NiveisDeQuebraEOpcoes) {
  struct Caso {
    const char* resumo;
    int niveis;
  };
  for (const Caso& c : std::vector<Caso>{{"", 0},
                                         {"    DTC", 0},
                                         {"1   DTC", 1},
                                         {"1 3 DTC     ", 1},  // 3 without 2
                                         {" 2   DT", 0},
                                         {"12  DTC", 2},
                                         {"1234DTCFAIQP", 4},
                                         {"4321", 4}})
    EXPECT_EQ(NiveisQuebra(U8d(c.resumo)), c.niveis) << c.resumo;
  // Seven and twelve characters with the same letters read alike.
  for (QChar l : QStringLiteral("1234DTCFAIQP")) {
    EXPECT_EQ(ResumoTemOpcao(QStringLiteral("    DTC"), l), ResumoTemOpcao(QStringLiteral("    DTC     "), l)) << l.toLatin1();
  }
  EXPECT_TRUE(ResumoTemOpcao(QStringLiteral("    DTC"), QLatin1Char('C')));
  EXPECT_FALSE(ResumoTemOpcao(QStringLiteral("    DTC"), QLatin1Char('F')));
}

TEST(DefRelatorioParams, ParamsGenLidoPorChave) {
  const QString p = QStringLiteral(
      "MargemSuperior=10\r\nMargemInferior=15\r\nmargemesquerda= 7\r\nQtdLinhas=50\r\nSaltaPagina1=S\r\n"
      "SaltaPagina3=Verdadeiro\r\nSaltaPagina4=N\r\nImprimirLogomarca=1\r\nPathLogomarca=C:\\logo=1.bmp\r\n"
      "AlturaLogomarca=quarenta\r\nLarguraLogomarca=45\r\nOutraChave=X\r\nchkFrenteVerso=T");
  const TParamsGen g = LeParamsGen(p);
  EXPECT_EQ(g.MargemSuperior, 10);
  EXPECT_EQ(g.MargemInferior, 15);
  EXPECT_EQ(g.MargemEsquerda, 7);
  EXPECT_EQ(g.MargemDireita, 0);
  EXPECT_EQ(g.QtdLinhas, 50);
  EXPECT_TRUE(g.SaltaPagina[0]);
  EXPECT_FALSE(g.SaltaPagina[1]);  // no key
  EXPECT_TRUE(g.SaltaPagina[2]);
  EXPECT_FALSE(g.SaltaPagina[3]);
  EXPECT_TRUE(g.ImprimirLogomarca);
  EXPECT_FALSE(g.AmpliadoLogomarca);
  EXPECT_EQ(g.PathLogomarca, QStringLiteral("C:\\logo=1.bmp"));
  EXPECT_EQ(g.AlturaLogomarca, 0);  // no integer
  EXPECT_EQ(g.LarguraLogomarca, 45);
  EXPECT_TRUE(g.FrenteVerso);
  EXPECT_EQ(ValorParamsGen(p, QStringLiteral("OutraChave")), QStringLiteral("X"));
  EXPECT_EQ(ValorParamsGen(p, QStringLiteral("Nenhuma")), QString());
}

TEST(DefRelatorioMascara, FormasDaMascara) {
  using T = TMascaraCampo::Tipo;
  struct Caso {
    const char *mascara, *tipo;
    T esperado;
    const char *mascaraLida, *padrao, *hierarquia;
    bool cresce, oculta;
  };
  const std::vector<Caso> casos = {
      {"", "S", T::Nenhuma, "", "", "", false, false},
      {"", "$", T::Simples, "'R$ '###, ###, ###, ##0.00", "", "", false, false},
      {"#,##0.00", "$", T::Simples, "#,##0.00", "", "", false, false},
      {"&GrupoProduto", "S", T::Hierarquia, "", "", "GrupoProduto", false, false},
      {"&Local", "I", T::Hierarquia, "", "", "Local", false, false},
      {"&9.99.999", "S", T::Hierarquia, "", "", "9.99.999", false, false},
      {"#,##0.00@Extenso(%s)", "$", T::Expressao, "#,##0.00", "Extenso(%s)", "", true, true},
      {"@Formata(%s, 2)", "F", T::Expressao, "", "Formata(%s, 2)", "", false, true},
  };
  for (const Caso& c : casos) {
    const TMascaraCampo m = LeMascara(U8d(c.mascara), U8d(c.tipo));
    EXPECT_EQ(m.tipo, c.esperado) << c.mascara;
    EXPECT_EQ(m.Mascara, U8d(c.mascaraLida)) << c.mascara;
    EXPECT_EQ(m.Padrao, U8d(c.padrao)) << c.mascara;
    EXPECT_EQ(m.Hierarquia, U8d(c.hierarquia)) << c.mascara;
    EXPECT_EQ(m.Cresce, c.cresce) << c.mascara;
    EXPECT_EQ(m.OcultaNaGrade, c.oculta) << c.mascara;
  }
  EXPECT_EQ(LeMascara(QStringLiteral("@Extenso(%s)"), QStringLiteral("$")).Expressao(QStringLiteral("qry"), U8d("Valor Líquido")),
            U8d("Extenso(qry.Valor Líquido)"));
  // The pattern is at most 60 characters.
  EXPECT_EQ(LeMascara(QLatin1Char('@') + QString(70, QLatin1Char('x')), QStringLiteral("S")).Padrao.size(), 60);
}

TEST(DefRelatorioColunas, OrdemOrientacaoGraficoELimite) {
  QStringList dezesseis;
  for (int i = 1; i <= 16; ++i) dezesseis << QStringLiteral("Campo %1").arg(i);
  EXPECT_EQ(CamposOrdem(dezesseis.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).size(), 16);
  EXPECT_EQ(dvtest::MensagemDe([&] { CamposOrdem((dezesseis + QStringList{"Campo 17"}).join(QLatin1Char('\n'))); }),
            U8d("O banco de dados não aceita mais de dezesseis campos para ordenação."));
  EXPECT_EQ(CampoQuebra(QStringLiteral("Cliente\r\nData\r\n"), 2), QStringLiteral("Data"));
  EXPECT_EQ(CampoQuebra(QStringLiteral("Cliente"), 3), QString());
  for (const char* o : {"Retrato", "Vertical"}) EXPECT_TRUE(OrientacaoRetrato(U8d(o))) << o;
  for (const char* o : {"Paisagem", "", "retrato"}) EXPECT_FALSE(OrientacaoRetrato(U8d(o))) << o;
  EXPECT_TRUE(GraficoModeloDocumento(QStringLiteral("object x: TprReport\n end")));
  EXPECT_FALSE(GraficoModeloDocumento(QStringLiteral("object QuickRep1: TReport")));

  // Our engines take LIMIT at the end; the SQL Server text keeps TOP after
  // DISTINCT in the first line.
  struct Limite {
    bool distinct;
    int qtd;
    bool aceita;
    const char *top, *semTop;
    bool comLimit;
  };
  for (const Limite& l : std::vector<Limite>{{false, 0, true, "SELECT ", "SELECT ", false},
                                             {false, 10, true, "SELECT TOP 10 ", "SELECT ", true},
                                             {true, 10, true, "SELECT  DISTINCT TOP 10 ", "SELECT  DISTINCT ", true},
                                             {true, 10, false, "SELECT  DISTINCT ", "SELECT  DISTINCT ", false}}) {
    EXPECT_EQ(LinhaSelectRelatorio(l.distinct, l.qtd, l.aceita, true), U8d(l.top));
    EXPECT_EQ(LinhaSelectRelatorio(l.distinct, l.qtd, l.aceita), U8d(l.semTop));
    QStringList sql{QStringLiteral("SELECT A FROM T")};
    AplicaLimiteLinhas(sql, l.qtd, l.aceita);
    EXPECT_EQ(sql.size() == 2 && sql.last() == QStringLiteral("LIMIT 10"), l.comLimit);
  }
}

class DefRelatorioBanco : public DmTSITest {};

TEST_P(DefRelatorioBanco, DefinicaoLidaELimiteAplicado) {
  dm->dba.ExecSQL(QStringLiteral(
      "INSERT INTO TSIIMP (TIPO, CODEMP, CODREL, NOME, RESUMO, ORIENTACAO, PERSONALIZADO, ESCOLHIDOS, ORDEM, "
      "FILTROS, PARAMSGEN, LISTA2, CODGRUPOREL, TOVRELA, GRAFIC) VALUES ('ESTRPRO', 1, 41, 'Produtos', '1 3 DTC', "
      "'Paisagem', 'S', :E, :O, NULL, 'QtdLinhas=2', :L, 3, 'N', :G)"),
                  {{QStringLiteral("E"), {QStringLiteral("Código\r\nDescrição\r\n")}},
                   {QStringLiteral("O"), {QStringLiteral("Grupo\r\nCódigo")}},
                   {QStringLiteral("L"), {QStringLiteral("Descrição")}},
                   {QStringLiteral("G"), {QStringLiteral("object r: TprReport")}}});
  const TDefinicaoRelatorio d = LeDefinicaoRelatorio(dm->dba, 41);
  EXPECT_EQ(d.Tipo, QStringLiteral("ESTRPRO"));
  EXPECT_EQ(d.Escolhidos, (QStringList{U8d("Código"), U8d("Descrição")}));
  EXPECT_EQ(NiveisQuebra(d.Resumo), 1);
  EXPECT_EQ(d.Ordem.first(), QStringLiteral("Grupo"));
  EXPECT_TRUE(d.Filtros.isEmpty());
  EXPECT_EQ(d.Listas[1], QStringList{U8d("Descrição")});
  EXPECT_TRUE(d.Personalizado);
  EXPECT_EQ(d.CodGrupoRel, 3);
  EXPECT_TRUE(GraficoModeloDocumento(d.Grafic));
  // The layout is read through the view over TSIIMP.
  EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT GRAFIC FROM VSIIMPGRAF WHERE TIPO = 'ESTRPRO' AND NOME = "
                                               "'Produtos' AND CODEMP = 1")).toString(),
            QStringLiteral("object r: TprReport"));
  EXPECT_EQ(dvtest::MensagemDe([&] { LeDefinicaoRelatorio(dm->dba, 999); }), U8d("Relatório não encontrado."));

  // The row limit on both engines, on while the flag is on; every login sets
  // the flag again.
  dm->AceitaLimiteLinhas = false;
  dm->PodeExportarImprimir = false;
  dm->SetaUsuarioLogado(0);
  EXPECT_TRUE(dm->AceitaLimiteLinhas);
  EXPECT_TRUE(dm->PodeExportarImprimir);
  for (int i = 0; i < 4; ++i)
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIGRE (CODGRUPOREL, DESCRGRUPOREL, CODGRUPORELPAI, GRAU) VALUES (:C, 'G', 0, 1)"),
                    {{QStringLiteral("C"), {i + 1}}});
  db::Query q(nullptr, &dm->dba);
  q.SQL << LinhaSelectRelatorio(false, 0, true) + QStringLiteral("CODGRUPOREL FROM TSIGRE ORDER BY CODGRUPOREL");
  AplicaLimiteLinhas(q.SQL, LeParamsGen(d.ParamsGen).QtdLinhas, dm->AceitaLimiteLinhas);
  q.Open();
  EXPECT_EQ(q.RecordCount(), 2);
}

DV_DB_TEST_SUITE(DefRelatorioBanco);

}  // namespace
