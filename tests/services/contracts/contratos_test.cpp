// Service contracts end to end on both engines: the record and its
// defaults, the proportional first month, the provision split, the
// cancellation by occurrences, the import of an order and the closing
// plan's purchase orders; the pure rules by tables; and two users on the
// same rows on the database server.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "base/security/senha.h"
#include "platform/Exception.h"
#include "platform/os/SettingsStore.h"
#include "base/conversoes.h"
#include "services/contracts/consultasContrato.h"
#include "services/contracts/contratos.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Estacoes.h"

namespace contratos_test {

using namespace contratos;

// ---- pure rules ----------------------------------------------------------------------

TEST(ContractsRules, Duracao) {
  EXPECT_EQ(DuracaoDoTexto(QStringLiteral("0830")), 830);
  EXPECT_EQ(DuracaoDoTexto(QStringLiteral("2359")), 2359);
  EXPECT_EQ(DuracaoDoTexto(QStringLiteral("45")), 45);
  EXPECT_FALSE(DuracaoDoTexto(QString()).has_value());
  EXPECT_FALSE(DuracaoDoTexto(QStringLiteral("  ")).has_value());
  for (const char* ruim : {"2460", "2400", "ab", "1a30", "-130", "5"}) {
    try {
      DuracaoDoTexto(QString::fromUtf8(ruim));
      ADD_FAILURE() << ruim;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), QString::fromUtf8("Duração inválida.")) << ruim;
    }
  }
  EXPECT_EQ(TextoDuracao(830), QStringLiteral("08:30"));
}

TEST(ContractsRules, TipoPlacaEMes) {
  EXPECT_EQ(TextoTipo(QStringLiteral("T")), QStringLiteral("Trimestral"));
  EXPECT_EQ(TextoTipo(QStringLiteral("X")), QStringLiteral("Mensal"));
  EXPECT_EQ(TipoDoTexto(QStringLiteral("Anual")), QStringLiteral("A"));
  EXPECT_EQ(TipoDoTexto(QStringLiteral("qualquer")), QStringLiteral("M"));
  EXPECT_EQ(PlacaSemHifen(QStringLiteral("ABC-1234")), QStringLiteral("ABC1234"));
  EXPECT_EQ(PrimeiroDiaDoMes(QDate(2026, 5, 17)), QDate(2026, 5, 1));
  EXPECT_EQ(TextoSituacao(QStringLiteral("L")), QStringLiteral("Liberado por 1 dia"));
  EXPECT_EQ(TextoSituacao(QStringLiteral("Z")), QStringLiteral("Z"));
}

TEST(ContractsRules, PrimeiroMesProporcional) {
  struct Caso {
    QDate dt;
    int dias;
    const char* valor;
  } casos[] = {{QDate(2026, 3, 10), 22, "73.33"}, {QDate(2026, 3, 30), 2, "6.67"}, {QDate(2026, 2, 20), 9, "30"}};
  for (const Caso& c : casos) {
    const TValorPrimeiroMes v = CalculaPrimeiroMes(c.dt, num::Decimal::Inteiro(100));
    EXPECT_EQ(v.Dias, c.dias) << c.dt.toString().toStdString();
    EXPECT_EQ(v.Valor, *num::Decimal::DeTexto(QString::fromUtf8(c.valor))) << c.dt.toString().toStdString();
  }
  const TValorPrimeiroMes v = CalculaPrimeiroMes(QDate(2026, 3, 10), num::Decimal::Inteiro(100));
  EXPECT_EQ(v.Referencia, QDate(2026, 5, 1));
  EXPECT_EQ(v.Texto, QStringLiteral("10/03/26 A 31/03/26: 73,33"));
}

TEST(ContractsRules, FaixaDePreco) {
  const auto D = [](const char* t) { return *num::Decimal::DeTexto(QString::fromUtf8(t)); };
  struct Caso {
    const char *ini, *fim, *preco, *minimo, *erro;
  } casos[] = {{"1", "10", "2", "0", nullptr},
               {"5", "5", "0.01", "0", nullptr},
               {"10", "9", "2", "0", "Qtd.Final deve ser maior ou igual a Qtd.Inicial."},
               {"1", "10", "0", "-1", "Preço Unitário deve ser maior que zero."},
               {"1", "10", "2", "-0.01", "Preço Unitário deve ser maior ou igual a zero."}};
  for (const Caso& c : casos) {
    try {
      ChecaFaixaPreco(D(c.ini), D(c.fim), D(c.preco), D(c.minimo));
      EXPECT_EQ(c.erro, nullptr) << c.ini << " " << c.fim;
    } catch (const Exception& e) {
      ASSERT_NE(c.erro, nullptr) << e.Message().toStdString();
      EXPECT_EQ(e.Message(), QString::fromUtf8(c.erro));
    }
  }
}

TEST(ContractsRules, ConsultaDeUmContratoMantemAVisibilidade) {
  QStringList l = LinhasConsultaContrato();
  EXPECT_EQ(LinhaDeCorte(l), 2);
  // The rules the certification wrote between the markers stay.
  l.insert(4, QStringLiteral("AND CODEMP IN (1, 2)"));
  const QStringList um = LinhasUmContrato(l);
  EXPECT_EQ(um, (QStringList{QStringLiteral("SELECT *"), QStringLiteral("FROM TCSCON"),
                             QStringLiteral("WHERE NUMCONTRATO = :NUMCONTRATO"),
                             QStringLiteral("/* INICIO CERTIFICACAO TCSCON=TCSCON */"), QStringLiteral("AND CODEMP IN (1, 2)"),
                             QStringLiteral("/* FIM CERTIFICACAO */")}));
  EXPECT_EQ(LinhaDeCorte({QStringLiteral("SELECT *"), QStringLiteral("FROM TCSCON"), QString()}), 2);
}

TEST(ContractsRules, ArgumentosDoProgramaExterno) {
  const QStringList a = ArgumentosProgramaExterno(QStringLiteral("dv"), QStringLiteral(" 7 "), QStringLiteral(" s3nha "),
                                                  QStringLiteral("SALA 2; rm -rf"));
  EXPECT_EQ(a, (QStringList{QStringLiteral("dv"), QStringLiteral("7"), QStringLiteral("s3nha"), QStringLiteral("SALA 2; rm -rf")}));
  for (const QString& ruim : {QStringLiteral("SALA\n2"), QStringLiteral("A\tB"), QString(QChar(0))})
    EXPECT_THROW(ArgumentosProgramaExterno(QStringLiteral("dv"), QStringLiteral("7"), QStringLiteral("x"), ruim), Exception);
  EXPECT_FALSE(IniciaProgramaExterno(QStringLiteral("/nao/existe/programa"), a));
}

// ---- on the database --------------------------------------------------------------------

class ContractsE2E : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    dm->CodUsuLogado = 0;
    for (const char* s : {
             "INSERT INTO TGFPAR (CODPARC, NOMEPARC) VALUES (10, 'CLIENTE UM')",
             "INSERT INTO TGFPAR (CODPARC, NOMEPARC) VALUES (20, 'FORNECEDOR A')",
             "INSERT INTO TGFPAR (CODPARC, NOMEPARC) VALUES (21, 'FORNECEDOR B')",
             "INSERT INTO TCSOCO (CODOCOR, DESCRICAO, SITPROD) VALUES (1, 'ATIVACAO', 'A')",
             "INSERT INTO TCSOCO (CODOCOR, DESCRICAO, SITPROD) VALUES (2, 'CANCELAMENTO', 'C')",
             "INSERT INTO TCSOCO (CODOCOR, DESCRICAO, SITPROD) VALUES (3, 'LIBERADO', 'L')",
             "INSERT INTO TCSOCO (CODOCOR, DESCRICAO, SITPROD) VALUES (4, 'EXPIRAR', 'E')",
         })
      Exec(s);
    for (int p = 1; p <= 9; ++p)
      Exec(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD, USOPROD, CODVOL, CODGRUPOPROD) VALUES (%1, 'PRODUTO %1', '%2', 'UN', 0)")
               .arg(p)
               .arg(p <= 3 ? QStringLiteral("S") : QStringLiteral("M")));
  }
  void Exec(const char* sql) { dm->dba.ExecSQL(QString::fromUtf8(sql)); }
  void Exec(const QString& sql) { dm->dba.ExecSQL(sql); }
  qint64 Int(const QString& sql) { return dm->dba.SelectValue(sql).toLongLong(); }
  QString Txt(const QString& sql) { return dm->dba.SelectValue(sql).toString().trimmed(); }
  qint64 Contrato(const QDate& dt, const QDate& proxFat = {}) {
    TDmTCS tcs(*dm);
    QVariantMap r = tcs.NovoContrato();
    r[QStringLiteral("DTCONTRATO")] = dt;
    r[QStringLiteral("CODEMP")] = 1;
    r[QStringLiteral("CODPARC")] = 10;
    r[QStringLiteral("CODCONTATO")] = 1;
    r[QStringLiteral("CODCENCUS")] = 0;
    if (proxFat.isValid()) r[QStringLiteral("DTREFPROXFAT")] = proxFat;
    return tcs.GravaContrato(r);
  }
};

TEST_P(ContractsE2E, NovoContratoComSeusPadroes) {
  const qint64 n = Contrato(QDate(2026, 3, 10), QDate(2026, 5, 17));
  const qint64 m = Contrato(QDate(2026, 3, 11));
  EXPECT_GT(n, 0);
  EXPECT_EQ(m, n + 1);
  const QString w = QStringLiteral(" FROM TCSCON WHERE NUMCONTRATO = %1").arg(n);
  EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT DTREFPROXFAT") + w).toDate(), QDate(2026, 5, 1));
  EXPECT_EQ(Txt(QStringLiteral("SELECT TIPPAG") + w), QStringLiteral("V"));
  EXPECT_EQ(Int(QStringLiteral("SELECT RECDESP") + w), 1);
  EXPECT_EQ(Txt(QStringLiteral("SELECT TIPO") + w), QStringLiteral("M"));
  EXPECT_EQ(Txt(QStringLiteral("SELECT TEMIRF") + w) + Txt(QStringLiteral("SELECT TEMISS") + w) +
                Txt(QStringLiteral("SELECT RETEMISS") + w) + Txt(QStringLiteral("SELECT ATIVO") + w) +
                Txt(QStringLiteral("SELECT LOCACAOBEM") + w) + Txt(QStringLiteral("SELECT TIPOCONTRATO") + w),
            QStringLiteral("SSNSNN"));

  // A contract without its date is refused; DTTERMINO changed clears the
  // e-mail date, other changes keep it.
  TDmTCS tcs(*dm);
  QVariantMap semData = tcs.NovoContrato();
  EXPECT_THROW(tcs.GravaContrato(semData), Exception);
  // Nor without its contact.
  QVariantMap semContato = tcs.NovoContrato();
  semContato[QStringLiteral("DTCONTRATO")] = QDate(2026, 3, 10);
  semContato[QStringLiteral("CODPARC")] = 10;
  EXPECT_EQ(dvtest::MensagemDe([&] { tcs.GravaContrato(semContato); }), QStringLiteral("\"Contato\" deve ser informado."));
  QVariantMap r = {{QStringLiteral("NUMCONTRATO"), n}, {QStringLiteral("DTCONTRATO"), QDate(2026, 3, 10)},
                   {QStringLiteral("DTENVIOEMAIL"), QDate(2026, 3, 12)}, {QStringLiteral("DTTERMINO"), QDate(2027, 3, 10)}};
  tcs.GravaContrato(r, {{QStringLiteral("DTTERMINO"), QDate(2027, 3, 10)}});
  EXPECT_FALSE(dm->dba.SelectValue(QStringLiteral("SELECT DTENVIOEMAIL") + w).isNull());
  r[QStringLiteral("DTTERMINO")] = QDate(2027, 6, 10);
  tcs.GravaContrato(r, {{QStringLiteral("DTTERMINO"), QDate(2027, 3, 10)}});
  EXPECT_TRUE(dm->dba.SelectValue(QStringLiteral("SELECT DTENVIOEMAIL") + w).isNull());
  // "Tipo Financeiro" is fixed once the contract exists, with imports on.
  r[QStringLiteral("RECDESP")] = -1;
  EXPECT_THROW(tcs.GravaContrato(r, {{QStringLiteral("RECDESP"), 1}}, true), Exception);
  // One rental order per contract.
  Exec(QStringLiteral("UPDATE TCSCON SET NUNOTAPEDLOC = 900 WHERE NUMCONTRATO = %1").arg(m));
  r[QStringLiteral("RECDESP")] = 1;
  r[QStringLiteral("NUNOTAPEDLOC")] = 900;
  try {
    tcs.GravaContrato(r, {});
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Este Número do Pedido ja se encontra"))) << e.Message().toStdString();
  }
}

TEST_P(ContractsE2E, PrimeiroMesProporcionalComSuasOcorrencias) {
  const qint64 n = Contrato(QDate(2026, 3, 10), QDate(2026, 5, 1));
  Exec(QStringLiteral("INSERT INTO TCSPSC (NUMCONTRATO, CODPROD, SITPROD) VALUES (%1, 1, 'A')").arg(n));
  Exec(QStringLiteral("INSERT INTO TCSPRE (NUMCONTRATO, CODPROD, REFERENCIA, VALOR) VALUES (%1, 1, '2026-03-10', 100)").arg(n));
  TPrimeiroMes cfg;
  cfg.OcorAtiv = 1;
  cfg.OcorInativ = 2;
  cfg.ProdNovo = 9;
  cfg.Obs = QStringLiteral("PROPORCIONAL ");
  cfg.Produtos = {1};
  ASSERT_TRUE(GeraPrimeiroMes(*dm, cfg, n, 1, num::Decimal::Inteiro(100)));
  const QString w = QStringLiteral(" WHERE NUMCONTRATO = %1 AND CODPROD = 9").arg(n);
  EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT VALOR FROM TCSPRE") + w).toDouble(), 73.33);
  EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT REFERENCIA FROM TCSPRE") + w).toDate(), QDate(2026, 5, 1));
  EXPECT_EQ(Txt(QStringLiteral("SELECT OBSERVACAO FROM TCSPSC") + w), QStringLiteral("10/03/26 A 31/03/26: 73,33"));
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TCSOCC") + w), 2);
  EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT MIN(DTOCOR) FROM TCSOCC") + w + QStringLiteral(" AND CODOCOR = 1")).toDate(),
            QDate(2026, 5, 1));
  EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT MIN(DTOCOR) FROM TCSOCC") + w + QStringLiteral(" AND CODOCOR = 2")).toDate(),
            QDate(2026, 6, 1));
  EXPECT_EQ(Txt(QStringLiteral("SELECT MIN(DESCRICAO) FROM TCSOCC") + w), QStringLiteral("PROPORCIONAL 10/03/26 A 31/03/26: 73,33"));
  // Once there, never twice; a contract dated the 1st never gets one.
  EXPECT_FALSE(GeraPrimeiroMes(*dm, cfg, n, 1, num::Decimal::Inteiro(100)));
  const qint64 primeiro = Contrato(QDate(2026, 3, 1), QDate(2026, 5, 1));
  Exec(QStringLiteral("INSERT INTO TCSPSC (NUMCONTRATO, CODPROD) VALUES (%1, 1)").arg(primeiro));
  EXPECT_FALSE(GeraPrimeiroMes(*dm, cfg, primeiro, 1, num::Decimal::Inteiro(100)));
  // The total counts the active products at their latest price of the month.
  TDmTCS tcs(*dm);
  EXPECT_EQ(tcs.TotalContrato(n, QDate(2026, 3, 31), false, false), num::Decimal::Inteiro(100));
  EXPECT_EQ(tcs.TotalContrato(n, QDate(2026, 5, 31), false, false), *num::Decimal::DeTexto(QStringLiteral("173.33")));
}

TEST_P(ContractsE2E, SituacaoPelasOcorrencias) {
  const qint64 n = Contrato(QDate(2026, 1, 5));
  Exec(QStringLiteral("INSERT INTO TCSPSC (NUMCONTRATO, CODPROD, SITPROD) VALUES (%1, 1, 'A')").arg(n));
  TDmTCS tcs(*dm);
  const QDate hoje(2026, 4, 10);
  struct Caso {
    const char* quando;
    int tipo;
    const char* situacao;
  } casos[] = {
      {"2026-04-20 00:00:00", 2, "A"},  // future: not yet
      {"2026-04-01 09:00:00", 3, "A"},  // 'L' never changes it
      {"2026-04-02 09:00:00", 4, "E"},  // 'E' does
      {"2026-04-10 18:00:00", 2, "C"},  // today, whatever the time
  };
  for (const Caso& c : casos) {
    Exec(QStringLiteral("INSERT INTO TCSOCC (NUMCONTRATO, CODPROD, DTOCOR, CODUSU, CODCONTATO, CODOCOR, DESCRICAO)"
                        " VALUES (%1, 1, '%2', 0, 1, %3, 'X')")
             .arg(n)
             .arg(QString::fromUtf8(c.quando))
             .arg(c.tipo));
    tcs.AplicaOcorrencia(n, 1, hoje);
    EXPECT_EQ(Txt(QStringLiteral("SELECT SITPROD FROM TCSPSC WHERE NUMCONTRATO = %1").arg(n)), QString::fromUtf8(c.situacao))
        << c.quando;
  }
  // On its day the future occurrence rules, when the contract is read.
  Exec(QStringLiteral("DELETE FROM TCSOCC WHERE NUMCONTRATO = %1 AND CODOCOR = 2 AND DTOCOR < '2026-04-15'").arg(n));
  Exec(QStringLiteral("UPDATE TCSOCO SET SITPROD = 'S' WHERE CODOCOR = 2"));
  EXPECT_EQ(tcs.AtualizaSituacoes(n, QDate(2026, 4, 19)), 1);  // back to the 'E' of the 2nd
  EXPECT_EQ(Txt(QStringLiteral("SELECT SITPROD FROM TCSPSC WHERE NUMCONTRATO = %1").arg(n)), QStringLiteral("E"));
  EXPECT_EQ(tcs.AtualizaSituacoes(n, QDate(2026, 4, 20)), 1);
  EXPECT_EQ(Txt(QStringLiteral("SELECT SITPROD FROM TCSPSC WHERE NUMCONTRATO = %1").arg(n)), QStringLiteral("S"));
}

TEST_P(ContractsE2E, CancelamentoRemoveSoOQueEDesteContrato) {
  Exec("UPDATE TSIPAR SET INTEIRO = 7 WHERE CHAVE = 'SERVMONITORIA' AND CODUSU = 0");
  const qint64 a = Contrato(QDate(2026, 1, 5));
  const qint64 b = Contrato(QDate(2026, 1, 6));
  Exec(QStringLiteral("UPDATE TCSCON SET FREQVISITAS = 15"));
  for (qint64 k : {a, b}) {
    Exec(QStringLiteral("INSERT INTO TCSPSC (NUMCONTRATO, CODPROD, SITPROD) VALUES (%1, 1, 'A')").arg(k));
    // Each contract: an order with an open monitoring item, an empty one.
    Exec(QStringLiteral("INSERT INTO TCSOSE (NUMOS, NUMCONTRATO) VALUES (%1, %2)").arg(k * 10).arg(k));
    Exec(QStringLiteral("INSERT INTO TCSOSE (NUMOS, NUMCONTRATO) VALUES (%1, %2)").arg(k * 10 + 1).arg(k));
    Exec(QStringLiteral("INSERT INTO TCSITE (NUMOS, NUMITEM, CODSERV) VALUES (%1, 1, 7)").arg(k * 10));
  }
  Exec(QStringLiteral("INSERT INTO TCSOCC (NUMCONTRATO, CODPROD, DTOCOR, CODUSU, CODCONTATO, CODOCOR, DESCRICAO)"
                      " VALUES (%1, 1, '2026-02-01 00:00:00', 0, 1, 2, 'FIM')")
           .arg(a));
  TDmTCS tcs(*dm);
  EXPECT_EQ(tcs.AplicaOcorrencia(a, 1, QDate(2026, 2, 1)), QString());
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TCSOSE WHERE NUMCONTRATO = %1").arg(a)), 0);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TCSITE WHERE NUMOS = %1").arg(a * 10)), 0);
  EXPECT_EQ(Int(QStringLiteral("SELECT FREQVISITAS FROM TCSCON WHERE NUMCONTRATO = %1").arg(a)), 0);
  // The other contract keeps its orders, its empty one included.
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TCSOSE WHERE NUMCONTRATO = %1").arg(b)), 2);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TCSITE WHERE NUMOS = %1").arg(b * 10)), 1);
  EXPECT_EQ(Int(QStringLiteral("SELECT FREQVISITAS FROM TCSCON WHERE NUMCONTRATO = %1").arg(b)), 15);
}

TEST_P(ContractsE2E, ProvisaoParceladaPeloFinanceiro) {
  const qint64 n = Contrato(QDate(2026, 1, 5));
  Exec(QStringLiteral("UPDATE TCSCON SET PARCELAQTD = 3 WHERE NUMCONTRATO = %1").arg(n));
  Exec(QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, NUMNOTA, RECDESP, PROVISAO, CODPARC, CODTIPTIT, DTNEG, DTVENC, DHMOV,"
                      " VLRDESDOB, HISTORICO, DESDOBRAMENTO, CODTIPOPERBAIXA, CODTIPOPER, NUMCONTRATO, ORIGEM, DESDOBDUPL)"
                      " VALUES (500, 1, 0, 1, 'S', 10, 0, '2026-01-05', '2026-02-05', '2026-01-05 08:00:00', 100, 'MENSALIDADE',"
                      " '1', 0, 0, %1, 'F', 'T')")
           .arg(n));
  TOpcoesParcelamento o;
  o.Tipo = 0;
  o.Historico = true;
  const QList<qint64> nufins = ParcelaProvisao(*dm, n, 500, o);
  ASSERT_EQ(nufins.size(), 3);
  QStringList valores, historicos;
  for (const QVariant& v : dm->dba.SelectColumn(
           QStringLiteral("SELECT VLRDESDOB FROM TGFFIN WHERE NUMCONTRATO = %1 ORDER BY DTVENC").arg(n)))
    valores << num::Decimal::De(v.toDouble()).Texto(2);
  EXPECT_EQ(valores, (QStringList{QStringLiteral("33.33"), QStringLiteral("33.33"), QStringLiteral("33.34")}));
  for (const QVariant& v : dm->dba.SelectColumn(
           QStringLiteral("SELECT HISTORICO FROM TGFFIN WHERE NUMCONTRATO = %1 ORDER BY DTVENC").arg(n)))
    historicos << v.toString();
  EXPECT_EQ(historicos.last(), QStringLiteral("MENSALIDADE Par. 3/3"));
  const TTotaisProvisao t = TotaisProvisao(dm->dba, n);
  EXPECT_EQ(t.Pendente, num::Decimal::Inteiro(100));
  // In six: the last takes the negative rest, the sum stays 100.00.
  Exec(QStringLiteral("UPDATE TCSCON SET PARCELAQTD = 6 WHERE NUMCONTRATO = %1").arg(n));
  Exec(QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, NUMNOTA, RECDESP, PROVISAO, CODPARC, CODTIPTIT, DTNEG, DTVENC, DHMOV,"
                      " VLRDESDOB, HISTORICO, DESDOBRAMENTO, CODTIPOPERBAIXA, CODTIPOPER, NUMCONTRATO, ORIGEM, DESDOBDUPL)"
                      " VALUES (600, 1, 0, 1, 'S', 10, 0, '2026-01-05', '2026-02-05', '2026-01-05 08:00:00', 100, 'SEIS',"
                      " '1', 0, 0, %1, 'F', 'T')")
           .arg(n));
  o.Historico = false;
  ASSERT_EQ(ParcelaProvisao(*dm, n, 600, o).size(), 6);
  QStringList seis;
  for (const QVariant& v : dm->dba.SelectColumn(
           QStringLiteral("SELECT VLRDESDOB FROM TGFFIN WHERE HISTORICO = 'SEIS' ORDER BY DTVENC")))
    seis << num::Decimal::De(v.toDouble()).Texto(2);
  EXPECT_EQ(seis.count(QStringLiteral("16.67")), 5);
  EXPECT_EQ(seis.last(), QStringLiteral("16.65"));
  // A down payment with one instalment is refused before anything is written.
  Exec(QStringLiteral("UPDATE TCSCON SET PARCELAQTD = 1 WHERE NUMCONTRATO = %1").arg(n));
  o.ComEntrada = true;
  o.Entrada = num::Decimal::Inteiro(10);
  try {
    ParcelaProvisao(*dm, n, 500, o);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Com entrada, o contrato deve ter mais de uma parcela."));
  }
  // A billed provision, or one from elsewhere, cannot be changed.
  Exec(QStringLiteral("INSERT INTO TCSFAT (NUFINPROVISAO, NUFINREAL) VALUES (0, -%1)").arg(nufins.at(1)));
  EXPECT_THROW(ChecaProvisaoAlteravel(dm->dba, nufins.at(1), false), Exception);
  Exec(QStringLiteral("UPDATE TGFFIN SET ORIGEM = 'E' WHERE NUFIN = %1").arg(nufins.at(2)));
  EXPECT_THROW(ChecaProvisaoAlteravel(dm->dba, nufins.at(2), true), Exception);
  EXPECT_NO_THROW(ChecaProvisaoAlteravel(dm->dba, nufins.at(0), true));
}

TEST_P(ContractsE2E, ProvisoesDigitadasBaixadasEExcluidas) {
  const qint64 n = Contrato(QDate(2026, 1, 5));
  Exec(QStringLiteral("UPDATE TCSCON SET CODNAT = 30, CODPROJ = 4, TIPOTITULO = 7, RECDESP = 0 WHERE NUMCONTRATO = %1").arg(n));
  const auto linha = [this](qint64 nuFin) {
    return conv::Linha(dm->dba, QStringLiteral("SELECT * FROM TGFFIN WHERE NUFIN = %1").arg(nuFin));
  };
  // The first provision of a contract: the contract's fields, part "1".
  QVariantMap p = NovaProvisao(*dm, n, {});
  EXPECT_EQ(p.value(QStringLiteral("DESDOBRAMENTO")).toString(), QStringLiteral("1"));
  EXPECT_EQ(p.value(QStringLiteral("CODTIPTIT")).toLongLong(), 7);
  EXPECT_EQ(p.value(QStringLiteral("RECDESP")).toLongLong(), 1);  // a renegotiated contract gives a receivable
  EXPECT_EQ(p.value(QStringLiteral("DTNEG")).toDate(), QDate(2026, 1, 5));
  EXPECT_THROW(GravaProvisao(*dm, n, {}, p), Exception);  // no value typed yet
  p[QStringLiteral("VLRDESDOB")] = 150.25;
  p[QStringLiteral("DTVENC")] = QDate(2026, 2, 10);
  p[QStringLiteral("HISTORICO")] = QStringLiteral("IMPLANTACAO");
  const qint64 a = GravaProvisao(*dm, n, {}, p);
  ASSERT_GT(a, 0);
  QVariantMap la = linha(a);
  EXPECT_EQ(la.value(QStringLiteral("CODNAT")).toLongLong(), 30);
  EXPECT_EQ(la.value(QStringLiteral("CODPROJ")).toLongLong(), 4);
  EXPECT_EQ(conv::Texto(la, "PROVISAO") + conv::Texto(la, "ORIGEM") + conv::Texto(la, "DESDOBDUPL"), QStringLiteral("SFT"));
  EXPECT_EQ(conv::Quantia4(la.value(QStringLiteral("VLRBAIXA"))), num::Decimal());
  // The next one copies the current row with the next part.
  QVariantMap q = NovaProvisao(*dm, n, la);
  EXPECT_EQ(q.value(QStringLiteral("DESDOBRAMENTO")).toString(), QStringLiteral("2"));
  EXPECT_EQ(q.value(QStringLiteral("HISTORICO")).toString(), QStringLiteral("IMPLANTACAO"));
  EXPECT_FALSE(q.contains(QStringLiteral("NUFIN")));
  q[QStringLiteral("DTVENC")] = QDate(2026, 3, 10);
  const qint64 b = GravaProvisao(*dm, n, {}, q);
  EXPECT_EQ(TotaisProvisao(dm->dba, n).Pendente.Texto(2), QStringLiteral("300.50"));

  // Settled at its due date with its full value, then reversed.
  la = linha(a);
  BaixaEstornaProvisoes(*dm, n, {la});
  QVariantMap baixada = linha(a);
  EXPECT_EQ(conv::DiaDe(baixada.value(QStringLiteral("DHBAIXA"))), QDate(2026, 2, 10));
  EXPECT_EQ(conv::Quantia4(baixada.value(QStringLiteral("VLRBAIXA"))).Texto(2), QStringLiteral("150.25"));
  EXPECT_EQ(TotaisProvisao(dm->dba, n).Faturado.Texto(2), QStringLiteral("150.25"));
  // The screen's row, read before the write-off, no longer counts.
  EXPECT_THROW(BaixaEstornaProvisoes(*dm, n, {la}), Exception);
  BaixaEstornaProvisoes(*dm, n, {baixada});
  EXPECT_TRUE(conv::Nulo(linha(a).value(QStringLiteral("DHBAIXA"))));
  EXPECT_EQ(TotaisProvisao(dm->dba, n).Faturado, num::Decimal());

  // Editing: only what changed is written, and only while as read.
  QVariantMap lido = linha(b), novo = lido;
  novo[QStringLiteral("VLRDESDOB")] = 80;
  GravaProvisao(*dm, n, lido, novo);
  EXPECT_EQ(conv::Quantia4(linha(b).value(QStringLiteral("VLRDESDOB"))).Texto(2), QStringLiteral("80.00"));
  novo[QStringLiteral("VLRDESDOB")] = 90;
  EXPECT_THROW(GravaProvisao(*dm, n, lido, novo), Exception);

  // A billed row stops the whole batch: nothing settled, nothing deleted.
  Exec(QStringLiteral("INSERT INTO TCSFAT (NUFINPROVISAO, NUFINREAL) VALUES (%1, 0)").arg(b));
  try {
    BaixaEstornaProvisoes(*dm, n, {linha(a), linha(b)});
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Item já faturado não pode ser modificado."));
  }
  EXPECT_TRUE(conv::Nulo(linha(a).value(QStringLiteral("DHBAIXA"))));
  EXPECT_THROW(ExcluiProvisoes(*dm, n, {linha(a), linha(b)}), Exception);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NUMCONTRATO = %1").arg(n)), 2);
  // Another contract's provision is not this contract's to touch.
  const qint64 outro = Contrato(QDate(2026, 1, 6));
  EXPECT_THROW(ExcluiProvisoes(*dm, outro, {linha(a)}), Exception);
  ExcluiProvisoes(*dm, n, {linha(a)});
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NUMCONTRATO = %1").arg(n)), 1);
}

TEST_P(ContractsE2E, PlanosAdicionais) {
  const qint64 n = Contrato(QDate(2026, 1, 5));
  Exec(QStringLiteral("UPDATE TCSCON SET DTBASEREAJ = '2026-02-01' WHERE NUMCONTRATO = %1").arg(n));
  QVariantMap plano = {{QStringLiteral("CODNAT"), 1}, {QStringLiteral("REFERENCIA"), QDate(2026, 1, 1)},
                       {QStringLiteral("DTREAJUSTE"), QDate(2025, 1, 1)}, {QStringLiteral("PERIODICIDADE"), QStringLiteral("M")}};
  EXPECT_EQ(InserePlanoAdicional(*dm, n, plano), 1);
  EXPECT_EQ(InserePlanoAdicional(*dm, n, plano), 2);
  GravaItemPlano(*dm, n, 1, 3, num::Decimal::Inteiro(50), num::Decimal::Inteiro(4), false, false);
  EXPECT_EQ(Int(QStringLiteral("SELECT QUANTIDADE FROM TCSPIT WHERE NUMCONTRATO = %1 AND SEQUENCIA = 1").arg(n)), 4);
  EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT DTREAJUSTE FROM TCSPAD WHERE NUMCONTRATO = %1 AND SEQUENCIA = 1").arg(n)).toDate(),
            QDate(2025, 1, 1));
  // Equal to the instalment: counted once, and the plan follows the
  // contract's readjustment date.
  GravaItemPlano(*dm, n, 1, 3, num::Decimal::Inteiro(50), num::Decimal::Inteiro(4), true, false);
  EXPECT_EQ(Int(QStringLiteral("SELECT QUANTIDADE FROM TCSPIT WHERE NUMCONTRATO = %1 AND SEQUENCIA = 1").arg(n)), 1);
  EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT DTREAJUSTE FROM TCSPAD WHERE NUMCONTRATO = %1 AND SEQUENCIA = 1").arg(n)).toDate(),
            QDate(2026, 2, 1));
  EXPECT_THROW(GravaItemPlano(*dm, n, 9, 3, num::Decimal::Inteiro(1), num::Decimal::Inteiro(1), false, false), Exception);
}

TEST_P(ContractsE2E, VeiculosProporcionais) {
  const qint64 n = Contrato(QDate(2026, 1, 5));
  Exec(QStringLiteral("INSERT INTO TCSPSC (NUMCONTRATO, CODPROD, SITPROD, QTDEPREVISTA) VALUES (%1, 2, 'A', 1)").arg(n));
  Exec(QStringLiteral("INSERT INTO TCSPRE (NUMCONTRATO, CODPROD, REFERENCIA, VALOR) VALUES (%1, 2, '2026-01-01', 90)").arg(n));
  TdmSerCentral central(*dm);
  const QDate ini(2026, 4, 1), fim(2026, 4, 30);
  EXPECT_EQ(central.ValorMensalProporcional(n, 0, ini, fim).Instalados(), 0);
  struct Caso {
    int veiculo;
    const char* instal;
    const char* desinstal;
  } casos[] = {{1, "2026-03-01", nullptr},       // full: 90
               {2, "2026-04-10 10:00:00", nullptr},  // 20/30: 60
               {3, "2026-04-30", nullptr},       // nothing
               {4, "2026-03-01", "2026-04-20"}}; // full less 10/30: 60
  for (const Caso& c : casos)
    Exec(QStringLiteral("INSERT INTO TCSCVE (NUMCONTRATO, CODVEICULO, CODSERV, DTINSTAL, DTDESINSTAL) VALUES (%1, %2, 2, '%3', %4)")
             .arg(n)
             .arg(c.veiculo)
             .arg(QString::fromUtf8(c.instal))
             .arg(c.desinstal ? QStringLiteral("'%1'").arg(QString::fromUtf8(c.desinstal)) : QStringLiteral("NULL")));
  const TValorMensal v = central.ValorMensalProporcional(n, 0, ini, fim);
  EXPECT_EQ(v.Total, num::Decimal::Inteiro(210));
  EXPECT_EQ(v.Cheios, 2);
  EXPECT_EQ(v.Parciais, 1);
  EXPECT_EQ(v.Remocoes, 1);
  EXPECT_EQ(v.Instalados(), 2);
}

TEST_P(ContractsE2E, ImportaPedidoSomandoItens) {
  const qint64 n = Contrato(QDate(2026, 7, 1));
  Exec("UPDATE TGFPRO SET FATTOTAL = 'S' WHERE CODPROD = 3");
  struct Pedido {
    int nunota;
    const char* dtneg;
    const char* numcontrato;
  } pedidos[] = {{700, "2026-01-02", "NULL"}, {701, "2026-01-01", "NULL"}, {702, "2026-06-01", "999"}};
  for (const Pedido& p : pedidos)
    Exec(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, CODPARC, TIPMOV, STATUSNOTA, DTNEG, NUMNOTA,"
                        " NUMCONTRATO) VALUES (%1, 1, 1, '2026-01-01 00:00:00', 10, 'P', 'L', '%2', %1, %3)")
             .arg(p.nunota)
             .arg(QString::fromUtf8(p.dtneg))
             .arg(QString::fromUtf8(p.numcontrato)));
  int seq = 0;
  for (const char* item : {"700, 1, 2, 100, 10", "700, 1, 3, 200, 0", "700, 3, 1, 50, 0", "701, 1, 1, 10, 0", "702, 1, 1, 10, 0"}) {
    const QStringList v = QString::fromUtf8(item).split(QStringLiteral(", "));
    Exec(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, USOPROD, QTDNEG, VLRUNIT, VLRTOT, VLRDESC)"
                        " VALUES (%1, %2, 1, %3, 'S', %4, 0, %5, %6)")
             .arg(v[0]).arg(++seq).arg(v[1]).arg(v[2]).arg(v[3]).arg(v[4]));
  }
  // 180 days before the contract: 02/01 offered, 01/01 not; another
  // contract's order not.
  EXPECT_EQ(PedidosParaImportar(dm->dba, n), QList<qint64>{700});
  EXPECT_EQ(ImportaPedido(*dm, n, 700), 1);
  EXPECT_EQ(MensagemImportacao(1), QStringLiteral("Um Produto/Serviço importado."));
  EXPECT_EQ(Int(QStringLiteral("SELECT QTDEPREVISTA FROM TCSPSC WHERE NUMCONTRATO = %1 AND CODPROD = 1").arg(n)), 5);
  EXPECT_EQ(Int(QStringLiteral("SELECT VALOR FROM TCSPRE WHERE NUMCONTRATO = %1 AND CODPROD = 1").arg(n)), 290);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TCSPSC WHERE NUMCONTRATO = %1").arg(n)), 1);
  EXPECT_EQ(Int("SELECT NUMCONTRATO FROM TGFCAB WHERE NUNOTA = 700"), n);
  EXPECT_EQ(Int(QStringLiteral("SELECT NUNOTA FROM TCSCON WHERE NUMCONTRATO = %1").arg(n)), 700);
  // A contract with products imports nothing more; another contract may
  // not take the bound order.
  EXPECT_THROW(ImportaPedido(*dm, n, 700), Exception);
  const qint64 outro = Contrato(QDate(2026, 7, 1));
  try {
    ImportaPedido(*dm, outro, 700);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QString::fromUtf8("Este pedido já está ligado a outro contrato."));
  }
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TCSPSC WHERE NUMCONTRATO = %1").arg(outro)), 0);
  // By hand, only a product of an order bound to the contract.
  EXPECT_NO_THROW(ChecaProdutoNoPedido(dm->dba, n, 1));
  EXPECT_THROW(ChecaProdutoNoPedido(dm->dba, n, 2), Exception);
  EXPECT_THROW(ChecaProdutoNoPedido(dm->dba, outro, 1), Exception);
}

// A plan of five products from two suppliers in one group of two sites.
void PlanoDeFechamento(db::Connection& c, qint64 contrato) {
  for (const char* s : {"INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, ATUALEST, EXIGELIB) VALUES (30, '2020-01-01 00:00:00', 'O', 'N', 'N')",
                        "INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, ATUALEST, EXIGELIB) VALUES (31, '2020-01-01 00:00:00', 'P', 'R', 'S')",
                        "INSERT INTO TGFTPV (CODTIPVENDA, DHALTER, DESCRTIPVENDA) VALUES (5, '2020-01-01 00:00:00', 'A VISTA')",
                        "UPDATE TSIPAR SET INTEIRO = 30 WHERE CHAVE = 'TOPCONPEDCOM' AND CODUSU = 0",
                        "UPDATE TSIPAR SET INTEIRO = 5 WHERE CHAVE = 'TPVCONPEDCOM' AND CODUSU = 0",
                        "UPDATE TSIPAR SET INTEIRO = 31 WHERE CHAVE = 'TOPCONPEDVEN' AND CODUSU = 0"})
    c.ExecSQL(QString::fromUtf8(s));
  c.ExecSQL(QStringLiteral("UPDATE TCSCON SET CODTIPVENDA = 5 WHERE NUMCONTRATO = %1").arg(contrato));
  c.ExecSQL(QStringLiteral("INSERT INTO TCSCGR (NUMCONTRATO, GRUPO, QTDPARC) VALUES (%1, 1, 2)").arg(contrato));
  for (int s = 1; s <= 2; ++s)
    c.ExecSQL(QStringLiteral("INSERT INTO TCSCPA (NUMCONTRATO, SEQUENCIA, GRUPO, CODPARC, DTPREVINST) VALUES (%1, %2, 1, 10, '2026-09-01')")
                  .arg(contrato)
                  .arg(s));
  for (int p = 4; p <= 8; ++p)
    c.ExecSQL(QStringLiteral("INSERT INTO TCSCPR (NUMCONTRATO, GRUPO, CODPROD, CODFORN, QTDNEG, VALOR) VALUES (%1, 1, %2, %3, 3, 2.5)")
                  .arg(contrato)
                  .arg(p)
                  .arg(p % 2 == 0 ? 20 : 21));
}

TEST_P(ContractsE2E, PlanoDeFechamentoPedidosPorFornecedorESite) {
  const qint64 n = Contrato(QDate(2026, 7, 1));
  PlanoDeFechamento(dm->dba, n);
  const QList<qint64> compras = GeraPedidosCompra(*dm, n, 1, {4, 5, 6, 7, 8}, 1511);
  ASSERT_EQ(compras.size(), 2);
  EXPECT_EQ(Int(QStringLiteral("SELECT CODPARC FROM TGFCAB WHERE NUNOTA = %1").arg(compras[0])), 20);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = %1").arg(compras[0])), 3);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = %1").arg(compras[1])), 2);
  for (qint64 nota : compras) {
    EXPECT_EQ(Int(QStringLiteral("SELECT MIN(SEQUENCIA) FROM TGFITE WHERE NUNOTA = %1").arg(nota)), 1);
    EXPECT_EQ(Int(QStringLiteral("SELECT NUMCONTRATO FROM TGFCAB WHERE NUNOTA = %1").arg(nota)), n);
  }
  EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT VLRNOTA FROM TGFCAB WHERE NUNOTA = %1").arg(compras[0])).toDouble(), 45.0);
  EXPECT_EQ(Int(QStringLiteral("SELECT SUM(QTDPED) FROM TCSCPR WHERE NUMCONTRATO = %1").arg(n)), 30);
  // Everything ordered: a second run stops on the first product.
  try {
    GeraPedidosCompra(*dm, n, 1, {4}, 1511);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QString::fromUtf8("Produto 4 já foi totalmente pedido."));
  }
  // Deliveries: per site, capped by what remains; a release request each.
  Exec(QStringLiteral("UPDATE TCSCPR SET QTDPEDIR = 4 WHERE NUMCONTRATO = %1 AND CODPROD = 4").arg(n));
  const QList<qint64> entregas = GeraPedidosEntrega(*dm, n, 1, {1, 2}, 1511);
  ASSERT_EQ(entregas.size(), 2);
  EXPECT_EQ(Int(QStringLiteral("SELECT QTDPEDVDA FROM TCSCPR WHERE NUMCONTRATO = %1 AND CODPROD = 4").arg(n)), 6);
  EXPECT_EQ(Int(QStringLiteral("SELECT QTDPEDVDA FROM TCSCPR WHERE NUMCONTRATO = %1 AND CODPROD = 5").arg(n)), 6);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TSILIB WHERE TABELA = 'TGFCAB' AND EVENTO = 18")), 2);
  EXPECT_EQ(Int(QStringLiteral("SELECT SUM(QTDPEDIR) FROM TCSCPR WHERE NUMCONTRATO = %1").arg(n)), 0);
  EXPECT_EQ(Int(QStringLiteral("SELECT CODPARCDEST FROM TGFCAB WHERE NUNOTA = %1").arg(entregas[0])), 10);
}

TEST_P(ContractsE2E, PlanoLiberacaoEColagem) {
  const qint64 n = Contrato(QDate(2026, 7, 1));
  PlanoDeFechamento(dm->dba, n);
  // Generation waits for the contract's release when the setting asks.
  Exec("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'EXIGLIBCTCPA' AND CODUSU = 0");
  try {
    GeraPedidosCompra(*dm, n, 1, {4}, 1511);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QString::fromUtf8("Aguardando Liberação de Limites."));
  }
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TSILIB WHERE NUCHAVE = %1 AND TABELA = 'TCSCON' AND EVENTO = 20").arg(n)), 1);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE NUMCONTRATO = %1").arg(n)), 0);
  // A value released without its moment, or refused, is no release.
  Exec(QStringLiteral("UPDATE TSILIB SET VLRLIBERADO = 1 WHERE NUCHAVE = %1").arg(n));
  EXPECT_FALSE(ContratoLiberado(dm->dba, n));
  Exec(QStringLiteral("UPDATE TSILIB SET DHLIB = '2026-07-02 10:00:00', REPROVADO = 'S' WHERE NUCHAVE = %1").arg(n));
  EXPECT_FALSE(ContratoLiberado(dm->dba, n));
  Exec(QStringLiteral("UPDATE TSILIB SET REPROVADO = 'N' WHERE NUCHAVE = %1").arg(n));
  EXPECT_TRUE(ContratoLiberado(dm->dba, n));
  EXPECT_EQ(GeraPedidosCompra(*dm, n, 1, {4}, 1511).size(), 1);
  // Pasted rows start with nothing ordered or delivered; rows of the same
  // group and rows already there are left out.
  Exec(QStringLiteral("INSERT INTO TCSCGR (NUMCONTRATO, GRUPO, QTDPARC) VALUES (%1, 2, 1)").arg(n));
  Exec(QStringLiteral("INSERT INTO TCSCPR (NUMCONTRATO, GRUPO, CODPROD, CODFORN, QTDNEG) VALUES (%1, 2, 5, 20, 1)").arg(n));
  EXPECT_EQ(ColaProdutos(*dm, n, 2, {{1, 4}, {1, 5}, {2, 6}}), 1);
  EXPECT_EQ(Int(QStringLiteral("SELECT QTDPED + QTDPEDVDA + QTDPEDIR FROM TCSCPR WHERE NUMCONTRATO = %1 AND GRUPO = 2 AND CODPROD = 4").arg(n)),
            0);
  EXPECT_EQ(Int(QStringLiteral("SELECT QTDNEG FROM TCSCPR WHERE NUMCONTRATO = %1 AND GRUPO = 2 AND CODPROD = 4").arg(n)), 3);
  EXPECT_THROW(ColaProdutos(*dm, n, 2, {}), Exception);
}

TEST_P(ContractsE2E, CopiaDeProdutosPulaOsPresentes) {
  const qint64 a = Contrato(QDate(2026, 1, 5));
  const qint64 b = Contrato(QDate(2026, 1, 6));
  for (int p : {1, 2, 3}) Exec(QStringLiteral("INSERT INTO TCSPSC (NUMCONTRATO, CODPROD, SITPROD, LIMITANTE) VALUES (%1, %2, 'A', 'N')").arg(a).arg(p));
  Exec(QStringLiteral("INSERT INTO TCSPRE (NUMCONTRATO, CODPROD, REFERENCIA, VALOR) VALUES (%1, 1, '2026-01-01', 10)").arg(a));
  Exec(QStringLiteral("INSERT INTO TCSPRE (NUMCONTRATO, CODPROD, REFERENCIA, VALOR) VALUES (%1, 1, '2026-02-01', 12)").arg(a));
  Exec(QStringLiteral("INSERT INTO TCSPSC (NUMCONTRATO, CODPROD, SITPROD) VALUES (%1, 2, 'A')").arg(b));
  TDmTCS tcs(*dm);
  EXPECT_EQ(tcs.CopiaProdutos(a, b), QList<qint64>{2});
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TCSPSC WHERE NUMCONTRATO = %1").arg(b)), 3);
  EXPECT_EQ(Int(QStringLiteral("SELECT VALOR FROM TCSPRE WHERE NUMCONTRATO = %1").arg(b)), 12);  // only the latest
  EXPECT_TRUE(tcs.ContratoTemProduto(b, 3));
  // Contacts are numbered within the partner.
  Exec("INSERT INTO TGFCTT (CODPARC, CODCONTATO, NOMECONTATO) VALUES (10, 4, 'JOAO')");
  EXPECT_EQ(NovoContato(*dm, 10, QStringLiteral("MARIA")), 5);
  EXPECT_THROW(NovoContato(*dm, 0, QStringLiteral("X")), Exception);
}

// A product leaving a contract takes its prices and occurrences along;
// the same product of another contract and the contract's other products
// keep theirs.
TEST_P(ContractsE2E, HistoricoSaiComOProduto) {
  const qint64 a = Contrato(QDate(2026, 1, 5));
  const qint64 b = Contrato(QDate(2026, 1, 6));
  for (qint64 k : {a, b})
    for (int p : {1, 2}) {
      Exec(QStringLiteral("INSERT INTO TCSPRE (NUMCONTRATO, CODPROD, REFERENCIA, VALOR) VALUES (%1, %2, '2026-01-01', 10)")
               .arg(k)
               .arg(p));
      Exec(QStringLiteral("INSERT INTO TCSOCC (NUMCONTRATO, CODPROD, DTOCOR, CODUSU, CODCONTATO, CODOCOR, DESCRICAO)"
                          " VALUES (%1, %2, '2026-02-01 00:00:00', 0, 1, 2, 'X')")
               .arg(k)
               .arg(p));
    }
  EXPECT_TRUE(ContratoSemProdutos(dm->dba, a));
  ApagaHistoricoProduto(dm->dba, a, 1);
  for (const char* tabela : {"TCSPRE", "TCSOCC"}) {
    const QString t = QString::fromLatin1(tabela);
    EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE NUMCONTRATO = %2 AND CODPROD = 1").arg(t).arg(a)), 0) << tabela;
    EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE NUMCONTRATO = %2 AND CODPROD = 2").arg(t).arg(a)), 1) << tabela;
    EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE NUMCONTRATO = %2").arg(t).arg(b)), 2) << tabela;
  }
}

DV_DB_TEST_SUITE(ContractsE2E);

// ---- two users at once on the database server ---------------------------------------------

class ContractsE2EDuasEstacoes : public ContractsE2E {
 protected:
  std::vector<dvtest::ResultadoEstacao> Roda(const char* cenario, const std::vector<QStringList>& args) {
    const QString senha = QStringLiteral("senha de teste");
    if (Int("SELECT COUNT(*) FROM TSIUSU WHERE CODUSU = 5") == 0)
      dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'CONTRATOS1', :I)"),
                      {{QStringLiteral("I"), {DigestSenha(QStringLiteral("CONTRATOS1"), senha)}}});
    return dvtest::RodaEstacoesComBarreira(fresh_->Params(), QStringLiteral("CONTRATOS1"), senha, QString::fromUtf8(cenario), args);
  }
};

TEST_P(ContractsE2EDuasEstacoes, UmPedidoParaDoisContratos) {
  const qint64 a = Contrato(QDate(2026, 7, 1));
  const qint64 b = Contrato(QDate(2026, 7, 1));
  Exec("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, CODPARC, TIPMOV, STATUSNOTA, DTNEG, NUMNOTA)"
       " VALUES (700, 1, 1, '2026-06-01 00:00:00', 10, 'P', 'L', '2026-06-01', 1)");
  Exec("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, USOPROD, QTDNEG, VLRUNIT, VLRTOT) VALUES (700, 1, 1, 1, 'S', 1, 10, 10)");
  const auto r = Roda("ImportaPedidoContrato", {{QString::number(a), QStringLiteral("700")}, {QString::number(b), QStringLiteral("700")}});
  ASSERT_EQ(r.size(), 2u);
  QStringList saidas;
  for (const auto& e : r) {
    ASSERT_EQ(e.codigo, 0) << e.erro.toStdString();
    saidas << e.saida.trimmed().left(2);
  }
  saidas.sort();
  EXPECT_EQ(saidas, (QStringList{QStringLiteral("OK"), QStringLiteral("RE")}));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TCSPSC"), 1);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TCSCON WHERE NUNOTA = 700"), 1);
}

TEST_P(ContractsE2EDuasEstacoes, DoisContatosDoMesmoParceiro) {
  const auto r = Roda("NovoContatoParceiro", {{QStringLiteral("10"), QStringLiteral("ANA")}, {QStringLiteral("10"), QStringLiteral("BIA")}});
  QSet<QString> codigos;
  for (const auto& e : r) {
    ASSERT_EQ(e.codigo, 0) << e.erro.toStdString();
    codigos.insert(e.saida.trimmed());
  }
  EXPECT_EQ(codigos, (QSet<QString>{QStringLiteral("1"), QStringLiteral("2")}));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFCTT WHERE CODPARC = 10"), 2);
}

TEST_P(ContractsE2EDuasEstacoes, MesmosPedidosDeCompraUmaVez) {
  const qint64 n = Contrato(QDate(2026, 7, 1));
  PlanoDeFechamento(dm->dba, n);
  const QStringList args = {QString::number(n), QStringLiteral("1"), QStringLiteral("4,5,6,7,8")};
  const auto r = Roda("PedidosCompraPlano", {args, args});
  QStringList saidas;
  for (const auto& e : r) {
    ASSERT_EQ(e.codigo, 0) << e.erro.toStdString();
    saidas << e.saida.trimmed().left(2);
  }
  saidas.sort();
  EXPECT_EQ(saidas, (QStringList{QStringLiteral("OK"), QStringLiteral("RE")}));
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE NUMCONTRATO = %1").arg(n)), 2);
  EXPECT_EQ(Int(QStringLiteral("SELECT SUM(QTDPED) FROM TCSCPR WHERE NUMCONTRATO = %1").arg(n)), 30);
}

TEST_P(ContractsE2EDuasEstacoes, DuasBaixasDaMesmaProvisao) {
  // Both users see the provision open and ask to settle it: one settles it,
  // the other is refused (without the lock and the row read again, the
  // second would reverse what the first settled).
  const qint64 n = Contrato(QDate(2026, 1, 5));
  QVariantMap p = NovaProvisao(*dm, n, {});
  p[QStringLiteral("VLRDESDOB")] = 100;
  p[QStringLiteral("DTVENC")] = QDate(2026, 2, 10);
  const qint64 nuFin = GravaProvisao(*dm, n, {}, p);
  const QStringList args = {QString::number(n), QString::number(nuFin)};
  const auto r = Roda("BaixaProvisaoContrato", {args, args});
  QStringList saidas;
  for (const auto& e : r) {
    ASSERT_EQ(e.codigo, 0) << e.erro.toStdString();
    saidas << e.saida.trimmed().left(2);
  }
  saidas.sort();
  EXPECT_EQ(saidas, (QStringList{QStringLiteral("OK"), QStringLiteral("RE")}));
  EXPECT_EQ(Txt(QStringLiteral("SELECT VLRBAIXA FROM TGFFIN WHERE NUFIN = %1").arg(nuFin)).toDouble(), 100.0);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NUFIN = %1 AND DHBAIXA IS NOT NULL").arg(nuFin)), 1);
}

DV_DB_TEST_SUITE_POSTGRES(ContractsE2EDuasEstacoes);

}  // namespace contratos_test
