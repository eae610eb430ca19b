// The ICMS configuration report of a note and the internal ICMS rate of a
// product in its company's own state.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "base/rotinas.h"
#include "pricing/paramComerciais.h"
#include "tests/notes/MotorNotasTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

// States 35 (cities 10 and 11) and 41 (city 20). Company 1 in city 10.
// Partners: 100 in city 20 (reseller, IPI in the ICMS base), 101 in city 11
// (final consumer), 102 in city 20 (exempt). Product 1 of group 5, product
// 2 without ICMS. TOP 10 sale, 11 transfer, 12 purchase, 13 sale without
// ICMS calculation. The only rate rows: 35 -> 41 and 35 -> 35, unrestricted.
class RelatorioICMSTest : public MotorNotasTest {
 protected:
  void SetUp() override {
    MotorNotasTest::SetUp();
    for (auto [cid, uf] : {std::pair{10, 35}, {11, 35}, {20, 41}})
      Insere(QStringLiteral("TSICID"), {{"CODCID", cid}, {"NOMECID", QStringLiteral("CIDADE %1").arg(cid)}, {"UF", uf}});
    Exec(QStringLiteral("UPDATE TSIEMP SET CODCID = 10 WHERE CODEMP = 1"));
    Parceiro(100, {{"CODCID", 20}, {"CLASSIFICMS", "R"}, {"IPIINCICMS", "S"}});
    Parceiro(101, {{"CODCID", 11}, {"CLASSIFICMS", "C"}});
    Parceiro(102, {{"CODCID", 20}, {"CLASSIFICMS", "I"}});
    Produto(1, {{"CODGRUPOPROD", 5}, {"TIPSUBST", "N"}});
    Produto(2, {{"TEMICMS", "N"}});
    TOP(10, QStringLiteral("V"), {{"CALCICMS", "C"}, {"CLASSIFICMS", "A"}, {"IPIINCICMS", "N"}});
    TOP(11, QStringLiteral("T"), {{"CALCICMS", "G"}, {"CLASSIFICMS", "R"}});
    TOP(12, QStringLiteral("C"), {{"CALCICMS", "D"}, {"CLASSIFICMS", "C"}});
    TOP(13, QStringLiteral("V"), {{"CALCICMS", "A"}, {"CLASSIFICMS", "X"}});
    Pri("S", "S", 1);
    Icm(35, 41, "S", 0, "S", 0, 12);
    Icm(35, 35, "S", 0, "S", 0, 18);
    Exec(QStringLiteral("UPDATE TSIPAR SET INTEIRO = 1020304 WHERE CHAVE = 'VERSAOATUALDB'"));
  }
  void Pri(const char* t1, const char* t2, int prioridade) {
    Insere(QStringLiteral("TGFPRI"), {{"TIPRESTRICAO", t1}, {"TIPRESTRICAO2", t2}, {"PRIORIDADE", prioridade}});
  }
  void Icm(int ufOrig, int ufDest, const char* t1, int c1, const char* t2, int c2, double aliq) {
    Insere(QStringLiteral("TGFICM"), {{"CODUFORIG", ufOrig}, {"CODUFDEST", ufDest}, {"TIPRESTRICAO", t1},
                                      {"CODRESTRICAO", c1}, {"TIPRESTRICAO2", t2}, {"CODRESTRICAO2", c2},
                                      {"ALIQUOTA", aliq}});
  }
  // The lines of the program's version, last of every report.
  static QStringList Rodape() {
    const QString exe = QCoreApplication::applicationFilePath();
    return {QStringLiteral("Versão atual do banco de  dados: 1.02.03.04"),
            QStringLiteral("Executável: ") + exe + QStringLiteral(" Versão do Sistema: ") +
                QCoreApplication::applicationVersion()};
  }
  // The report with the column lines of each rate row taken out (into
  // colunas, one list per rate block).
  static QStringList SemColunas(const QStringList& relatorio, QList<QStringList>* colunas = nullptr) {
    QStringList r;
    bool naLinha = false;
    for (const QString& l : relatorio) {
      if (l == QLatin1String("=============")) naLinha = false;
      if (naLinha) {
        if (colunas) colunas->last() << l;
        continue;
      }
      r << l;
      if (l.startsWith(QLatin1String("Estado de Destino: "))) {
        naLinha = true;
        if (colunas) colunas->append(QStringList());
      }
    }
    return r;
  }
};

// A numbered sale to a partner: every line in its order, the rate block of
// the item that found its row (parameters above 0, sorted; the row's
// columns in order) and the item without ICMS.
TEST_P(RelatorioICMSTest, RelatorioDaNotaConfereComTextoEsperado) {
  Nota(1, 10, QStringLiteral("V"), {{"NUMNOTA", 123}, {"CODPARC", 100}});
  Item(1, 1, 1, 1, 10);
  Item(1, 2, 2, 1, 10);
  QList<QStringList> colunas;
  const QStringList r = SemColunas(Motor().DiagnosticoICMS(1, 0), &colunas);
  const QStringList esperado = QStringList{
      QStringLiteral("NUNOTA: 1"),
      QStringLiteral("Número da Nota: 123"),
      QStringLiteral("Nota a confirmar."),
      QStringLiteral("NUNOTA: 1"),
      QStringLiteral("Empresa: 1"),
      QStringLiteral("Empresa IPI Incide ICMS: N"),
      QStringLiteral("TOP: 10 01/01/2020"),
      QStringLiteral("Tipo Movimento: V"),
      QStringLiteral("TOP IPI Incide ICMS: N"),
      QStringLiteral("TOP Cálculo de ICMS, IPI e ISS: Calcula e não digita."),
      QStringLiteral("TOP Classificação ICMS: Usar do Parceiro"),
      QStringLiteral("Parceiro: 100"),
      QStringLiteral("Imposto para Parceiro."),
      QStringLiteral("Parceiro Classificação ICMS: Revendedor"),
      QStringLiteral("Parceiro IPI Incide ICMS: S"),
      QStringLiteral("Produto: 1"),
      QStringLiteral("Produto Tip.Subst.: N"),
      QStringLiteral("Alíquota"),
      QStringLiteral("Parâmetros"),
      QStringLiteral("CODUFDEST=41"),
      QStringLiteral("CODUFORIG=35"),
      QStringLiteral("TARENRO=1"),
      QStringLiteral("Conteúdo"),
      QStringLiteral("Estado de Origem: 35"),
      QStringLiteral("Estado de Destino: 41"),
      QStringLiteral("============="),
      QStringLiteral("Produto: 2"),
      QStringLiteral("Produto Tip.Subst.: "),
      QStringLiteral("Produto marcado para não calcular ICMS."),
      QStringLiteral("============="),
  } + Rodape();
  EXPECT_EQ(r, esperado);
  EXPECT_EQ(SemColunas(Motor().Diagnostico), esperado);
  // The row's columns, in the order of the rate query.
  ASSERT_EQ(colunas.size(), 1);
  const QStringList& c = colunas.first();
  EXPECT_EQ(c.first(), QStringLiteral("CODUFORIG=35"));
  for (const char* l : {"CODUFDEST=41", "TIPRESTRICAO=S", "ALIQUOTA=12", "ALIQ=12", "PRIORIDADE=1"})
    EXPECT_TRUE(c.contains(QString::fromUtf8(l))) << l;
  EXPECT_EQ(c.last(), QStringLiteral("PRIORIDADE=1"));
}

// Unnumbered and confirmed notes, the party the tax is computed for, and a
// single sequence.
TEST_P(RelatorioICMSTest, NotaSemNumeroParceiroTributadoESequencia) {
  struct Caso {
    const char* nome;
    int top;
    const char* tipMov;
    int parc, dest, remetente;
    QStringList partes;
  } casos[] = {
      {"venda com destinatario sem remetente", 10, "V", 100, 101, 0,
       {"Parceiro: 100", "Parceiro Destinatário: 101", "Imposto para Parceiro.",
        "Parceiro Classificação ICMS: Revendedor", "Parceiro IPI Incide ICMS: S"}},
      {"venda com destinatario e remetente", 10, "V", 100, 101, 102,
       {"Parceiro: 100", "Parceiro Destinatário: 101", "Parceiro Remetente: 102",
        "Imposto para Parceiro Destinatário.", "Parceiro Destinatário Classificação ICMS: Consumidor Final",
        "Parceiro Destinatário IPI Incide ICMS: N"}},
      {"transferencia com destinatario", 11, "T", 100, 102, 0,
       {"Parceiro: 100", "Parceiro Destinatário: 102", "Imposto para Parceiro Destinatário.",
        "Parceiro Destinatário Classificação ICMS: Isento de ICMS", "Parceiro Destinatário IPI Incide ICMS: N"}},
      {"sem parceiro", 11, "T", 0, 0, 0, {"Parceiro: 0", "Imposto para Empresa de Destino."}},
  };
  qint64 nu = 10;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    ++nu;
    Nota(nu, c.top, QString::fromLatin1(c.tipMov),
         {{"CODPARC", c.parc}, {"CODPARCDEST", c.dest}, {"CODPARCREMETENTE", c.remetente}, {"STATUSNOTA", "L"}});
    Item(nu, 1, 2, 1, 10);
    Item(nu, 2, 1, 1, 10);
    const QStringList r = SemColunas(Motor().DiagnosticoICMS(nu, 2));
    const QString n = QStringLiteral("NUNOTA: %1").arg(nu);
    ASSERT_GE(r.size(), 4);
    EXPECT_EQ(r.mid(0, 3), (QStringList{n, QStringLiteral("Nota confirmada."), n}));
    EXPECT_FALSE(r.join(QLatin1Char('\n')).contains(QLatin1String("Número da Nota")));
    const int i = static_cast<int>(r.indexOf(c.partes.first()));
    ASSERT_GE(i, 0);
    EXPECT_EQ(r.mid(i, c.partes.size()), c.partes);
    // Only the asked sequence (product 1), once.
    EXPECT_EQ(r.count(QStringLiteral("=============")), 1);
    EXPECT_EQ(r.count(QStringLiteral("Produto: 1")), 1);
    EXPECT_FALSE(r.contains(QStringLiteral("Produto: 2")));
  }
}

// The lines of one item by product, partner and settings: substitution kind
// changed for an interstate sale, ST on purchase, exemption, a TOP that
// takes no rate and the final consumer's row.
TEST_P(RelatorioICMSTest, LinhasDoItem) {
  Produto(3, {{"TIPSUBST", "C"}});
  Icm(35, 35, "N", 0, "S", 0, 7);
  Pri("N", "S", 0);
  ParamLogico(QStringLiteral("CALCIE"), "S");
  struct Caso {
    const char* nome;
    int top, parc, prod;
    QStringList linhas;  // from "Produto Tip.Subst." to the rate block's title
  } casos[] = {
      {"ST interestadual com CALCIE", 10, 100, 3,
       {"Produto Tip.Subst.: C", "Tip.Subst.alterado para \"A\". Parametro \"CALCIE\" ligado.", "Alíquota"}},
      {"ST na compra dentro do estado", 10, 101, 3, {"Produto Tip.Subst.: C", "Produto com ST na Compra."}},
      {"parceiro isento", 10, 102, 1, {"Produto Tip.Subst.: N", "Classificação de ICMS = Isento"}},
      {"TOP sem calculo", 13, 100, 1, {"Produto Tip.Subst.: N", "Alíquota não encontrada."}},
      {"consumidor final", 10, 101, 1, {"Produto Tip.Subst.: N", "Alíquota de Consumidor", "Parâmetros"}},
  };
  qint64 nu = 20;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    ++nu;
    Nota(nu, c.top, QStringLiteral("V"), {{"CODPARC", c.parc}});
    Item(nu, 1, c.prod, 1, 10);
    const QStringList r = SemColunas(Motor().DiagnosticoICMS(nu, 0));
    const int i = static_cast<int>(r.indexOf(c.linhas.first()));
    ASSERT_GE(i, 0) << r.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(r.mid(i, c.linhas.size()), c.linhas) << r.join(QLatin1Char('\n')).toStdString();
  }
  // The consumer block: every integer parameter but 0 (the neutral -1
  // included), its kind among the text parameters, the final consumer
  // taxed inside the origin state.
  const QStringList r = SemColunas(Motor().DiagnosticoICMS(nu, 0));
  const int i = static_cast<int>(r.indexOf(QStringLiteral("Alíquota de Consumidor")));
  ASSERT_GE(i, 0);
  EXPECT_EQ(r.mid(i + 2, 10),
            (QStringList{"CODGRUPOPROD=-1", "CODPROD=-1", "CODTIPOPER=-1", "CODUFDEST=35", "CODUFORIG=35", "TARENRO=1",
                         "TIPO=N", "Conteúdo", "Estado de Origem: 35", "Estado de Destino: 35"}));
}

// Company lines: Simples Nacional, no ICMS, and the commercial setting.
TEST_P(RelatorioICMSTest, LinhasDaEmpresa) {
  Exec(QStringLiteral("UPDATE TSIEMP SET SIMPLES = 'S', CODREGTRIB = 1 WHERE CODEMP = 1"));
  Exec(QStringLiteral("UPDATE TGFEMP SET CALCICMS = 'N', IPIINCICMS = 'S' WHERE CODEMP = 1"));
  ParamLogico(QStringLiteral("STEMBUT"), "S");
  CarregarParamComerciais(true);
  Nota(1, 10, QStringLiteral("V"), {{"CODPARC", 100}});
  const QStringList r = Motor().DiagnosticoICMS(1, 0);
  EXPECT_EQ(r.mid(2, 6), (QStringList{"NUNOTA: 1", "Param.STEMBUT ligado.", "Empresa: 1",
                                      "Empresa do Simples Nacional", "Empresa não calcula  ICMS.",
                                      "Empresa IPI Incide ICMS: S"}));
  // A note without items goes straight to the version lines.
  EXPECT_EQ(r.at(r.size() - 3), QStringLiteral("Parceiro IPI Incide ICMS: S"));
  EXPECT_EQ(r.mid(r.size() - 2), Rodape());
  ParamComerciais.StEmBut = false;
}

// The internal rate: the company's own state, consumer rows first, product
// and group restrictions, 0 without a row; the engine's current rate row
// is left as its last lookup made it.
TEST_P(RelatorioICMSTest, AliquotaInternaProduto) {
  Pri("P", "S", 0);
  Pri("G", "S", 1);
  Icm(35, 35, "P", 1, "S", 0, 4);
  Icm(35, 35, "G", 6, "S", 0, 9);
  TdmNumeracaoMotor& m = Motor();
  Nota(1, 10, QStringLiteral("V"), {{"CODPARC", 100}});
  ASSERT_TRUE(m.BuscaAliquotaICMS(1, 5, Data(2020, 1, 1), QStringLiteral("V"), 0, 0, 100, 0, 1, 10));
  EXPECT_EQ(m.AliquotaAtual(), 12);

  EXPECT_EQ(m.AliquotaInternaProduto(1, 5, 1), 4);   // the product's row
  EXPECT_EQ(m.AliquotaInternaProduto(2, 6, 1), 9);   // the group's row
  EXPECT_EQ(m.AliquotaInternaProduto(2, 5, 1), 18);  // the unrestricted row
  EXPECT_EQ(m.AliquotaInternaProduto(1, 5, 1), 4);   // reopened for other values
  EXPECT_EQ(m.AliquotaAtual(), 12);
  Exec(QStringLiteral("INSERT INTO TGFPRI (TIPRESTRICAO, TIPRESTRICAO2, PRIORIDADE) VALUES ('N', 'S', 5)"));
  Icm(35, 35, "N", 0, "S", 0, 7);
  RegistroDmNumeracao::Registra({});
  EXPECT_EQ(Motor().AliquotaInternaProduto(1, 5, 1), 7);  // the final consumer's row first
  // A company of a state without rows.
  Exec(QStringLiteral("UPDATE TSIEMP SET CODCID = 20 WHERE CODEMP = 1"));
  RegistroDmNumeracao::Registra({});
  EXPECT_EQ(Motor().AliquotaInternaProduto(1, 5, 1), 0);
}

DV_DB_TEST_SUITE(RelatorioICMSTest);

}  // namespace
