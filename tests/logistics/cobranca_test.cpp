// The storage billing and technical-loss run: the half-month references,
// the database functions the run's queries call, a month over a contract
// with two products, a second run, the exemption, the annual loss and the
// refusals.
#include <gtest/gtest.h>

#include "platform/db/Connection.h"
#include "tests/logistics/CobrancaTest.h"

namespace cobranca_test {

TEST(StorageServicesReferencias, Quinzenas) {
  const struct {
    QDate de, proxima, inicial;
  } casos[] = {
      {{2026, 3, 1}, {2026, 3, 16}, {2026, 3, 1}},  {{2026, 3, 10}, {2026, 4, 1}, {2026, 3, 1}},
      {{2026, 3, 15}, {2026, 4, 1}, {2026, 3, 1}},  {{2026, 3, 16}, {2026, 4, 1}, {2026, 3, 16}},
      {{2026, 3, 20}, {2026, 4, 1}, {2026, 4, 1}},  {{2026, 12, 16}, {2027, 1, 1}, {2026, 12, 16}},
      {{2026, 12, 31}, {2027, 1, 1}, {2027, 1, 1}}, {{2027, 1, 1}, {2027, 1, 16}, {2027, 1, 1}},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(TCobrancaArmazenagem::ProximaReferencia(c.de), c.proxima) << c.de.toString().toStdString();
    EXPECT_EQ(TCobrancaArmazenagem::ReferenciaInicial(c.de), c.inicial) << c.de.toString().toStdString();
  }
}

class StorageServicesCobranca : public CobrancaTest {};

TEST_P(StorageServicesCobranca, FuncoesDeQuinzena) {
  const struct {
    QDate dia, referencia;
  } casos[] = {{{2026, 3, 1}, {2026, 3, 1}},
               {{2026, 3, 15}, {2026, 3, 1}},
               {{2026, 3, 16}, {2026, 3, 16}},
               {{2026, 2, 28}, {2026, 2, 16}},
               {{2026, 12, 31}, {2026, 12, 16}}};
  for (const auto& c : casos) {
    const conv::Binds b{{QStringLiteral("D"), conv::Dia(c.dia)}};
    EXPECT_EQ(conv::DiaDe(Valor(QStringLiteral("SELECT GET_DATA_REFERENCIA(:D) FROM TSIEMP WHERE CODEMP = 1"), b)),
              c.referencia);
    EXPECT_EQ(conv::DiaDe(Valor(QStringLiteral("SELECT GET_DATA_COBRANCA(:D, 10) FROM TSIEMP WHERE CODEMP = 1"), b)),
              c.referencia);
  }
  // The note 700 is a deposit; a withdrawal item linked to it answers it.
  Nota(701, 40, QStringLiteral("2"));
  Item(701, 1, 7, 100, 1);
  Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 701}, {"SEQUENCIA", 1}, {"NUNOTAORIG", 700}, {"SEQUENCIAORIG", 1}});
  EXPECT_EQ(Valor(QStringLiteral("SELECT GET_NOTA_DEPOSITO(700, 1) FROM TSIEMP WHERE CODEMP = 1")).toInt(), 700);
  EXPECT_EQ(Valor(QStringLiteral("SELECT GET_NOTA_DEPOSITO(701, 1) FROM TSIEMP WHERE CODEMP = 1")).toInt(), 700);
  EXPECT_TRUE(Valor(QStringLiteral("SELECT GET_NOTA_DEPOSITO(100, 1) FROM TSIEMP WHERE CODEMP = 1")).isNull());
}

// March over contract 10: storage notes on 1 and 16 March for both
// products (30,000 and 10,000 kg at 0.01 per kg), a loss note of 0.25 % of
// the 30,000 kg deposit on each reference, linked to the deposit; a second
// run makes nothing.
TEST_P(StorageServicesCobranca, MesDeUmContratoComDoisProdutos) {
  Run().Gera(Marco());
  EXPECT_EQ(run_->QtdArmazenagens, 4);
  EXPECT_EQ(run_->QtdQuebras, 2);
  const QStringList esperadas{
      QStringLiteral("62 2026-03-01 92 10000 100 L"), QStringLiteral("62 2026-03-01 92 30000 300 L"),
      QStringLiteral("62 2026-03-16 92 10000 100 L"), QStringLiteral("62 2026-03-16 92 30000 300 L"),
      QStringLiteral("63 2026-03-01 7 75 37.5 L"),    QStringLiteral("63 2026-03-16 7 75 37.5 L")};
  EXPECT_EQ(Geradas(), esperadas);
  EXPECT_EQ(run_->MensagemFinal(), QStringLiteral("Geração de Armazenagem/Quebra Técnica efetuada com sucesso.\r\n"
                                                  "Qtd Armazenagens: 4\r\nQtd Quebras.....: 2"));
  const qint64 quebra = Valor(QStringLiteral("SELECT MIN(NUNOTA) FROM TGFCAB WHERE CODTIPOPER = 63 AND NUNOTA <> 503")).toLongLong();
  EXPECT_EQ(Valor(QStringLiteral("SELECT NUNOTAORIG FROM TGFVAR WHERE NUNOTA = %1 AND SEQUENCIA = 0").arg(quebra)).toInt(), 700);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT QTDATENDIDA FROM TGFVAR WHERE NUNOTA = %1 AND SEQUENCIA = 1").arg(quebra)), 75);
  EXPECT_EQ(Valor(QStringLiteral("SELECT CODPARC FROM TGFCAB WHERE NUNOTA = %1").arg(quebra)).toInt(), 5);
  // Each product's own last references.
  for (const int produto : {7, 8})
    EXPECT_EQ(conv::DiaDe(Valor(QStringLiteral("SELECT DTULTCOB FROM TCSPSC WHERE CODPROD = %1").arg(produto))),
              QDate(2026, 3, 16))
        << produto;
  EXPECT_EQ(conv::DiaDe(Valor(QStringLiteral("SELECT DTULTQUEBRA FROM TCSPSC WHERE CODPROD = 7"))), QDate(2026, 3, 16));
  EXPECT_TRUE(Valor(QStringLiteral("SELECT DTULTQUEBRA FROM TCSPSC WHERE CODPROD = 8")).isNull());
  Run().Gera(Marco());
  EXPECT_EQ(run_->QtdArmazenagens + run_->QtdQuebras, 0);
  EXPECT_EQ(Geradas(), esperadas);
}

// 1 % of the 30,000 kg deposit over three references: each loss is charged
// on what the earlier losses left (30,000, 29,700, 29,403 kg), so 300, 297
// and 294 kg at 0.50 per kg, each linked to the deposit's item for its
// quantity.
TEST_P(StorageServicesCobranca, QuebraSobreOSaldoQueAsAnterioresDeixaram) {
  Exec(QStringLiteral("UPDATE TGFPRO SET PERCQUEBRATEC = 1 WHERE CODPROD = 7"));
  TFiltroCobranca f = Marco();
  f.Fim = QDate(2026, 4, 1);
  f.CodProd = 7;
  Run().Gera(f);
  QStringList quebras;
  for (const QString& g : Geradas())
    if (g.startsWith(QLatin1String("63 "))) quebras << g;
  EXPECT_EQ(quebras, (QStringList{QStringLiteral("63 2026-03-01 7 300 150 L"), QStringLiteral("63 2026-03-16 7 297 148.5 L"),
                                  QStringLiteral("63 2026-04-01 7 294 147 L")}));
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT SUM(QTDATENDIDA) FROM TGFVAR WHERE NUNOTAORIG = 700 AND SEQUENCIAORIG = 1")),
                   891);
}

// A storage note of contract 10 on 1 March already in the database (an
// imported month: no movement row of this billing) bills that reference:
// the run bills only 16 March, for both products, and a second run nothing.
TEST_P(StorageServicesCobranca, NotaDeArmazenagemJaExistenteNaoECobradaDeNovo) {
  Nota(800, 62, QStringLiteral("4"), {{"CODPARC", 5}, {"NUMCONTRATO", 10}, {"STATUSNOTA", "L"}, {"DTNEG", Dt(2026, 3, 1)}});
  ParamLogico(QStringLiteral("QUEBRATECANUAL"), "S");
  Run().Gera(Marco());
  EXPECT_EQ(run_->QtdArmazenagens, 2);
  const QStringList esperadas{QStringLiteral("62 2026-03-16 92 10000 100 L"), QStringLiteral("62 2026-03-16 92 30000 300 L")};
  EXPECT_EQ(Geradas(), esperadas);
  Run().Gera(Marco());
  EXPECT_EQ(run_->QtdArmazenagens, 0);
  EXPECT_EQ(Geradas(), esperadas);
}

// Storage of product 8 is the responsible company's: its storage notes go
// to company 2's partner, each with company 2's mirror entry note dated on
// the reference and both notes' titles settled.
TEST_P(StorageServicesCobranca, ArmazenagemDaEmpresaResponsavel) {
  Exec(QStringLiteral("UPDATE TGFTOP SET ATUALFIN = 1 WHERE CODTIPOPER = 62"));
  Exec(QStringLiteral("UPDATE TCSPSC SET RESPARMAZ = 'E' WHERE CODPROD = 8"));
  Exec(QStringLiteral("UPDATE TCSCON SET CODEMPRESP = 2"));
  Run().Gera(Marco());
  const QList<QVariantMap> notas = conv::Linhas(
      dm->dba, QStringLiteral("SELECT CAB.NUNOTA, CAB.CODPARC FROM TGFCAB CAB JOIN TGFITE ITE ON ITE.NUNOTA = CAB.NUNOTA"
                              " WHERE CAB.CODTIPOPER = 62 AND CAB.NUNOTA <> 502 AND ITE.QTDNEG = 10000 ORDER BY CAB.DTNEG"));
  ASSERT_EQ(notas.size(), 2);
  for (const QVariantMap& n : notas) {
    const qint64 nota = conv::Inteiro(n, "NUNOTA");
    EXPECT_EQ(conv::Inteiro(n, "CODPARC"), 8);
    const QVariantMap espelho = conv::Linha(
        dm->dba, QStringLiteral("SELECT CAB.NUNOTA, CAB.CODEMP, CAB.CODPARC, CAB.DTNEG, ITE.VLRUNIT, ITE.QTDNEG FROM TGFVAR VAR"
                                " JOIN TGFCAB CAB ON CAB.NUNOTA = VAR.NUNOTA JOIN TGFITE ITE ON ITE.NUNOTA = CAB.NUNOTA"
                                " WHERE VAR.NUNOTAORIG = %1").arg(nota));
    ASSERT_FALSE(espelho.isEmpty()) << nota;
    EXPECT_EQ(conv::Inteiro(espelho, "CODEMP"), 2);
    EXPECT_EQ(conv::Inteiro(espelho, "CODPARC"), 9);
    EXPECT_DOUBLE_EQ(conv::Numero(espelho, "VLRUNIT"), 0.01);
    EXPECT_DOUBLE_EQ(conv::Numero(espelho, "QTDNEG"), 10000);
    EXPECT_EQ(conv::DiaDe(espelho.value(QStringLiteral("DTNEG"))),
              conv::DiaDe(Valor(QStringLiteral("SELECT DTNEG FROM TGFCAB WHERE NUNOTA = %1").arg(nota))));
    for (const qint64 n2 : {nota, conv::Inteiro(espelho, "NUNOTA")})
      EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NUNOTA = %1 AND NUBCO IS NOT NULL AND VLRBAIXA = 100")
                          .arg(n2))
                    .toInt(),
                1)
          << n2;
  }
  EXPECT_FALSE(RegistroDmArm::Instancia().CobrancaArmazenagem());
}

TEST_P(StorageServicesCobranca, IsencaoEQuebraAnual) {
  // Product 7 exempt from 10 to 20 March: its 16 March goes.
  Exec(QStringLiteral("UPDATE TCSPSC SET DTINICIOISENCAO = :I, DTFIMISENCAO = :F WHERE CODPROD = 7"),
       {{QStringLiteral("I"), conv::Dia(QDate(2026, 3, 10))}, {QStringLiteral("F"), conv::Dia(QDate(2026, 3, 20))}});
  ParamLogico(QStringLiteral("QUEBRATECANUAL"), "S");
  Run().Gera(Marco());
  EXPECT_EQ(Geradas(), (QStringList{QStringLiteral("62 2026-03-01 92 10000 100 L"), QStringLiteral("62 2026-03-01 92 30000 300 L"),
                                    QStringLiteral("62 2026-03-16 92 10000 100 L")}));
  // The annual loss still needs the product's percentage.
  Exec(QStringLiteral("UPDATE TGFPRO SET PERCQUEBRATEC = 0 WHERE CODPROD = 8"));
  EXPECT_EQ(Erro([&] { Run().Gera(Marco()); }),
            QStringLiteral("Produto [ 8 ] não tem um percentual cadastrado para quebra técnica."));
}

TEST_P(StorageServicesCobranca, Recusas) {
  TFiltroCobranca f = Marco();
  f.Fim = QDate(2026, 2, 1);
  EXPECT_EQ(Erro([&] { Run().Gera(f); }), QStringLiteral("Data final deve ser maior ou igual a data inicial do período."));
  EXPECT_EQ(Erro([&] { Run().Gera(TFiltroCobranca()); }), QStringLiteral("Período deve ser informado."));
  f = Marco();
  f.NumContrato = 11;
  EXPECT_EQ(Erro([&] { Run().Gera(f); }),
            QStringLiteral("Não foi encontrado nenhum contrato ativo para \r\ngeração de Armazenagem e Quebra Técnica."));
  // Product 8 without a price: the contract's transaction is undone whole.
  Exec(QStringLiteral("DELETE FROM TCSPRE WHERE CODPROD = 8"));
  EXPECT_EQ(Erro([&] { Run().Gera(Marco()); }),
            QStringLiteral("Contrato      = 10\r\nProduto       = 8\r\nDt Referência = 01/03/2026\r\nNão tem preço de referência."));
  EXPECT_TRUE(Geradas().isEmpty());
  // An entry ticket of the contract without its deposit note.
  Exec(QStringLiteral("INSERT INTO TCSPRE (NUMCONTRATO, CODPROD, CODSERV, REFERENCIA, VALOR) VALUES (10, 8, 92, :R, 0.6)"),
       {{QStringLiteral("R"), conv::Dia(QDate(2026, 1, 1))}});
  Nota(710, 41, QStringLiteral("N"), {{"NUMCONTRATO", 10}, {"STATUSNOTA", "L"}, {"NUMNOTA", 321}, {"DTNEG", Dt(2026, 2, 27)}});
  Item(710, 1, 7, 1000, 1);
  EXPECT_EQ(Erro([&] { Run().Gera(Marco()); }),
            QStringLiteral("Existe romaneio de entrada sem nota de depósito ou\r\ncom data de referência de quinzena "
                           "incompatível:\r\nContrato: 10 Romaneio Nº: 321 Data: 27/02/2026"));
  ParamInteiro(QStringLiteral("NOTAMODQUEBRA"), 502);
  EXPECT_EQ(Erro([&] { Run().Gera(Marco()); }),
            QStringLiteral("TOP [ 62 ] informada na nota modelo de quebra técnica \r\nnão está ativa ou não é top do tipo "
                           "de movimento '3'"));
  ParamInteiro(QStringLiteral("NOTAMODARMAZ"), 0);
  EXPECT_EQ(Erro([&] { Run().Gera(Marco()); }), QStringLiteral("Parâmetro NOTAMODARMAZ deve ser configurado."));
}

DV_DB_TEST_SUITE(StorageServicesCobranca);

}  // namespace cobranca_test
