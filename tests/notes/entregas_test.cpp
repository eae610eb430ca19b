#include <gtest/gtest.h>

#include <QCoreApplication>

#include "base/servicos/IDmAdmPedidos.h"
#include "tests/notes/MotorNotasTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

// Records what is handed to the outside warehouse system.
QStringList& EnviosWis() {
  static QStringList e;
  return e;
}
class FinanceiroAdmPedidosFalso : public TdmAdmPedidos {
 public:
  using TdmAdmPedidos::TdmAdmPedidos;
  void EnviarEntradaWis(int modo, qint64 nuNota) override {
    EnviosWis() << QStringLiteral("entrada %1 %2").arg(modo).arg(nuNota);
  }
  void EnviarSaidaWis(int modo, int codEmp, int ordemCarga, qint64 nuNota) override {
    EnviosWis() << QStringLiteral("saida %1 %2 %3 %4").arg(modo).arg(codEmp).arg(ordemCarga).arg(nuNota);
  }
};

class FinanceiroEntregasTest : public MotorNotasTest {
 protected:
  qint64 Int(const QString& sql) { return Valor(sql).toLongLong(); }
  QString Txt(const QString& sql) { return Valor(sql).toString().trimmed(); }
};

// Entries and exits by movement type, each in its mode; other types and
// TOPs that do not send go nowhere.
TEST_P(FinanceiroEntregasTest, EnviarWisPorTipoDeMovimento) {
  EnviosWis().clear();
  RegistroDmAdmPedidos::Registra([] { return new FinanceiroAdmPedidosFalso(QCoreApplication::instance()); });
  TOP(10, QStringLiteral("C"), {{"ENVIARWMSCONF", "S"}});
  TOP(11, QStringLiteral("C"), {{"ENVIARWMSCONF", "N"}});
  Nota(500, 10, QStringLiteral("C"), {{"CODEMP", 3}});
  Nota(501, 11, QStringLiteral("C"));
  const std::vector<std::pair<const char*, const char*>> casos{
      {"C", "entrada 2 500"},     {"D", "entrada 4 500"},     {"L", "entrada 6 500"}, {"E", "saida 2 3 0 500"},
      {"T", "saida 4 3 0 500"},   {"Q", "saida 6 3 0 500"},   {"V", ""},              {"P", ""},
  };
  Motor().CarregaNota(500);
  for (const auto& [tipo, esperado] : casos) {
    SCOPED_TRACE(tipo);
    EnviosWis().clear();
    Motor().EnviarWis(QString::fromLatin1(tipo));
    EXPECT_EQ(EnviosWis().join(QLatin1Char('|')), QString::fromLatin1(esperado));
  }
  EXPECT_EQ(dvtest::MensagemDe([&] { Motor().EnviarWis(QString()); }), QString::fromUtf8("TIPMOV inválido ao EnviarWis"));
  Motor().CarregaNota(501);
  EnviosWis().clear();
  Motor().EnviarWis(QStringLiteral("C"));
  EXPECT_TRUE(EnviosWis().isEmpty());
  RegistroDmAdmPedidos::Registra({});
}

// The note takes its load order's carrier; a note with that carrier
// already, without a load order or being edited is not touched.
TEST_P(FinanceiroEntregasTest, TransportadoraDaOrdemDeCarga) {
  TOP(10, QStringLiteral("V"));
  Insere(QStringLiteral("TGFORD"), {{"CODEMP", 1}, {"ORDEMCARGA", 77}, {"CODPARCTRANSP", 900}});
  Nota(500, 10, QStringLiteral("V"), {{"ORDEMCARGA", 77}, {"CODPARCTRANSP", 0}});
  Nota(501, 10, QStringLiteral("V"), {{"ORDEMCARGA", 77}, {"CODPARCTRANSP", 900}});
  Nota(502, 10, QStringLiteral("V"), {{"ORDEMCARGA", 0}, {"CODPARCTRANSP", 5}});
  Nota(503, 10, QStringLiteral("V"), {{"ORDEMCARGA", 78}, {"CODPARCTRANSP", 5}});
  int edicoes = 0;
  Motor().queTGFCAB->BeforeEdit = [&](db::DataSet&) { ++edicoes; };
  for (qint64 n : {500, 501, 502, 503}) {
    Motor().CarregaNota(n);
    Motor().AtualizaTransportadoraOC();
  }
  EXPECT_EQ(edicoes, 1);
  EXPECT_EQ(Int(QStringLiteral("SELECT CODPARCTRANSP FROM TGFCAB WHERE NUNOTA = 500")), 900);
  EXPECT_EQ(Int(QStringLiteral("SELECT CODPARCTRANSP FROM TGFCAB WHERE NUNOTA = 502")), 5);
  EXPECT_EQ(Int(QStringLiteral("SELECT CODPARCTRANSP FROM TGFCAB WHERE NUNOTA = 503")), 5);
  EXPECT_TRUE(Motor().AbreOrdemCarga(1, 77));
  EXPECT_FALSE(Motor().AbreOrdemCarga(2, 77));

  // A note in edit is left to its editor.
  Motor().CarregaNota(500);
  Exec(QStringLiteral("UPDATE TGFORD SET CODPARCTRANSP = 901"));
  Motor().AbreOrdemCarga(9, 9);  // the load order is read again
  Motor().queTGFCAB->Edit();
  Motor().AtualizaTransportadoraOC();
  Motor().queTGFCAB->Cancel();
  EXPECT_EQ(Int(QStringLiteral("SELECT CODPARCTRANSP FROM TGFCAB WHERE NUNOTA = 500")), 900);
  Motor().queTGFCAB->BeforeEdit = nullptr;
}

// The titles of the note's company, natures of NATTITNAONOT left out, must
// add up to the note when both are cut to the cent.
TEST_P(FinanceiroEntregasTest, TotalFinanceiroContraANota) {
  TOP(10, QStringLiteral("V"), {{"ATUALFIN", 1}});
  TOP(11, QStringLiteral("V"), {{"ATUALFIN", 0}});
  auto titulo = [&](qint64 nuFin, qint64 nuNota, int codEmp, double valor, int codNat) {
    Insere(QStringLiteral("TGFFIN"), {{"NUFIN", nuFin},    {"NUNOTA", nuNota},        {"CODEMP", codEmp},
                                      {"CODPARC", 1},       {"RECDESP", 1},            {"VLRDESDOB", valor},
                                      {"DTNEG", "2026-12-01"}, {"DTVENC", "2026-12-31"}, {"DHMOV", DtHr(2026, 12, 1)},
                                      {"CODNAT", codNat}});
  };
  Nota(500, 10, QStringLiteral("V"), {{"VLRNOTA", 100.005}});
  titulo(1, 500, 1, 60, 1);
  titulo(2, 500, 1, 40, 2);
  titulo(3, 500, 1, 25, 7);
  titulo(4, 500, 2, 30, 1);
  Nota(501, 10, QStringLiteral("V"), {{"VLRNOTA", 100}});
  titulo(5, 501, 1, 99.99, 1);
  Nota(502, 11, QStringLiteral("V"), {{"VLRNOTA", 100}});

  TdmNumeracaoMotor& m = Motor();
  QString msg = QStringLiteral("antiga");
  // Check switched off: nothing is compared.
  EXPECT_TRUE(m.ValidaTotalFinanceiro(501, QStringLiteral("Faturamento"), true, msg));
  EXPECT_TRUE(msg.isEmpty());

  m.Param.ValTotFinNot = true;
  m.Param.NatTitNaoNot = {7, 8};
  EXPECT_TRUE(m.ValidaTotalFinanceiro(500, QStringLiteral("Faturamento"), true, msg));
  EXPECT_TRUE(m.ValidaTotalFinanceiro(502, QStringLiteral("Faturamento"), true, msg));
  const QString esperada = QString::fromUtf8(
      "Processo: Faturamento.\rNota com número único 501 está com o total do financeiro (99,99) diferente do total "
      "da nota (100,00).");
  EXPECT_FALSE(m.ValidaTotalFinanceiro(501, QStringLiteral("Faturamento"), false, msg));
  EXPECT_EQ(msg, esperada);
  EXPECT_EQ(dvtest::MensagemDe([&] { m.ValidaTotalFinanceiro(501, QStringLiteral("Faturamento"), true, msg); }),
            esperada);
  // Without excluded natures the nature-7 title counts.
  m.Param.NatTitNaoNot.clear();
  m.Param.ValTotFinNot = false;
  m.Param.LudoVant = true;
  EXPECT_FALSE(m.ValidaTotalFinanceiro(500, QStringLiteral("Lote"), false, msg));
  EXPECT_TRUE(msg.contains(QStringLiteral("(125,00)")));
}

// Exact match of the TOP code in the lines of the setting, only while the
// commercial flag says the setting has codes.
TEST_P(FinanceiroEntregasTest, TOPListadaNoFaturamentoFLV) {
  Motor().Param.TopsPedFatFLV = QStringLiteral("12\r\n 345 \r\n");
  EXPECT_FALSE(Motor().TOPListadaSPEDFatFLV(12));
  ParamTexto(QStringLiteral("TOPSPEDFATFLV"), QStringLiteral("12\r\n 345 \r\n"));
  CarregarParamComerciais(true);
  EXPECT_FALSE(Motor().TOPListadaSPEDFatFLV(12));  // the flag needs HABFLV too
  ParamLogico(QStringLiteral("HABFLV"), "S");
  CarregarParamComerciais(true);
  for (const auto& [top, listada] : std::vector<std::pair<int, bool>>{{12, true}, {345, true}, {34, false}, {1, false}})
    EXPECT_EQ(Motor().TOPListadaSPEDFatFLV(top), listada) << top;
}

// The tax rows of each linked origin item go to the note's item, stamped
// with the user and one moment; other origins and the note's own links
// are not copied.
TEST_P(FinanceiroEntregasTest, CopiaImpostosDaLigacao) {
  auto imposto = [&](qint64 nuNota, int seq, int codImp, double valor) {
    Insere(QStringLiteral("TGFDIN"), {{"NUNOTA", nuNota}, {"SEQUENCIA", seq}, {"CODIMP", codImp}, {"CODINC", 1},
                                      {"BASE", 100}, {"ALIQUOTA", 18}, {"VALOR", valor}, {"CST", 60},
                                      {"RETEMFIN", "S"}, {"PERCVLR", "P"}, {"DIGITADO", "S"}, {"CODLST", 107},
                                      {"CODTRIBMUNISS", "X1"}, {"VLRCRED", 2.5}, {"CODUSU", 99}});
  };
  imposto(400, 1, 1, 18);
  imposto(400, 1, 3, 5);
  imposto(400, 2, 1, 36);
  imposto(401, 1, 1, 99);
  imposto(500, 3, 1, 1);
  Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 500}, {"SEQUENCIA", 1}, {"NUNOTAORIG", 400}, {"SEQUENCIAORIG", 2}});
  Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 500}, {"SEQUENCIA", 2}, {"NUNOTAORIG", 400}, {"SEQUENCIAORIG", 1}});
  Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 500}, {"SEQUENCIA", 4}, {"NUNOTAORIG", 401}, {"SEQUENCIAORIG", 1}});
  Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 500}, {"SEQUENCIA", 5}, {"NUNOTAORIG", 500}, {"SEQUENCIAORIG", 3}});
  dm->CodUsuLogado = 7;
  Motor().CopiaImpostosLigacao(400, 500);
  db::Query q(nullptr, &dm->dba);
  q.SQL = QStringList{QStringLiteral(
      "SELECT CAST(SEQUENCIA AS VARCHAR(3)) || ':' || CAST(CODIMP AS VARCHAR(3)) || ':' ||"
      " CAST(CAST(VALOR AS INTEGER) AS VARCHAR(5)) || ':' || CAST(CST AS VARCHAR(3)) || RETEMFIN || PERCVLR || DIGITADO"
      " || ':' || CAST(CODLST AS VARCHAR(5)) || CODTRIBMUNISS || ':' || CAST(CAST(VLRCRED * 10 AS INTEGER) AS VARCHAR(5))"
      " || ':' || CAST(CODUSU AS VARCHAR(3))"
      " FROM TGFDIN WHERE NUNOTA = 500 AND SEQUENCIA <> 3 ORDER BY SEQUENCIA, CODIMP")};
  q.Open();
  QStringList linhas;
  for (q.First(); !q.Eof(); q.Next()) linhas << q.Fields(0).AsString();
  EXPECT_EQ(linhas, (QStringList{"1:1:36:60SPS:107X1:25:7", "2:1:18:60SPS:107X1:25:7", "2:3:5:60SPS:107X1:25:7"}));
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(DISTINCT DHALTER) FROM TGFDIN WHERE NUNOTA = 500 AND SEQUENCIA <> 3"
                               " AND DHALTER IS NOT NULL")),
            1);
}

// Volume labels are printed once per served order whose TOP asks for them,
// and only for sales with the report set.
TEST_P(FinanceiroEntregasTest, EtiquetasDosPedidosAtendidos) {
  TOP(20, QStringLiteral("P"), {{"TIPATUALWMS", "B"}});
  TOP(21, QStringLiteral("P"), {{"TIPATUALWMS", "N"}});
  Nota(401, 20, QStringLiteral("P"));
  Nota(402, 21, QStringLiteral("P"));
  Nota(403, 20, QStringLiteral("P"));
  for (const auto& [seq, orig, seqOrig] :
       std::vector<std::tuple<int, int, int>>{{1, 401, 1}, {2, 401, 2}, {3, 402, 1}, {4, 403, 1}})
    Insere(QStringLiteral("TGFVAR"),
           {{"NUNOTA", 500}, {"SEQUENCIA", seq}, {"NUNOTAORIG", orig}, {"SEQUENCIAORIG", seqOrig}});
  auto impressoes = [&] {
    return Int(QString::fromUtf8(
        "SELECT COUNT(*) FROM TSILOG WHERE DESCRICAO LIKE 'Impressão do relatório 777:%'"));
  };
  Motor().Param.CodRelRegVol = 777;  // no such report: each print is logged
  Motor().ImprimePedidosWMS(500, QStringLiteral("P"));
  EXPECT_EQ(impressoes(), 0);
  Motor().ImprimePedidosWMS(500, QStringLiteral("V"));
  EXPECT_EQ(impressoes(), 2);
  Motor().Param.CodRelRegVol = 0;
  Motor().ImprimePedidosWMS(500, QStringLiteral("V"));
  EXPECT_EQ(impressoes(), 2);
}

DV_DB_TEST_SUITE(FinanceiroEntregasTest);

}  // namespace
