// Storage contract services: the storage price, the moisture brackets of
// the kit, the kit link or kit note of a deposit, and the responsible
// company's mirror entry note with both notes' titles settled.
#include <gtest/gtest.h>

#include "platform/db/Connection.h"
#include "tests/logistics/ArmazemTest.h"

namespace armazem_test {

using num::Decimal;

class StorageServicesArm : public ArmazemTest {};

TEST_P(StorageServicesArm, PrecoDeArmazenagem) {
  EXPECT_EQ(Arm().ValorUnitario(100).Texto(), QStringLiteral("0.08333333"));
  EXPECT_DOUBLE_EQ(*Arm().ValorUnitarioArmazenagem(100), 0.08333333);
  // The quotation is kept per currency and day: a new one today is read
  // only by a module made afterwards.
  Insere(QStringLiteral("TSICOT"), {{"CODMOEDA", 2}, {"DTMOV", QDate::currentDate()}, {"COTACAO", 6.0}});
  EXPECT_EQ(Arm().ValorUnitario(100).Texto(), QStringLiteral("0.08333333"));
  arm_.reset();
  EXPECT_EQ(Arm().ValorUnitario(100).Texto(), QStringLiteral("0.1"));
  // A currency quoted only in the future has no quotation.
  Exec(QStringLiteral("UPDATE TCSCON SET CODMOEDA = 3"));
  EXPECT_EQ(Erro([&] { Arm().ValorUnitario(100); }), QStringLiteral("Moeda [ 3 ] não tem cotação."));
  Exec(QStringLiteral("UPDATE TCSPSC SET UNIDCONVERSAO = 0"));
  EXPECT_EQ(Erro([&] { Arm().ValorUnitario(100); }), QStringLiteral("Unidade de conversão no contrato não pode ser ZERO."));
  Exec(QStringLiteral("UPDATE TCSCON SET ATIVO = 'N'"));
  EXPECT_EQ(Erro([&] { Arm().ValorUnitario(100); }), QStringLiteral("Não foi possível abrir o contrato ou não está ativo."));
}

TEST_P(StorageServicesArm, FaixasDeUmidade) {
  // moisture, charge by value, expected kit value or error
  const struct {
    const char* umidade;
    const char* tipo;
    const char* esperado;
  } casos[] = {
      {"13", "P", "450"},    // below the first bracket: 1.5 % of 30,000
      {"14", "P", "450"},    // equal to a bracket's bound: that bracket
      {"14,01", "P", "900"}, {"18", "P", "900"},
      {"14", "V", "0.05"},   // 3.00 per 60 kg
      {"17", "V", "0.1"},
      {"18,5", "P", "!Valor obtido [ 18,50 ] de umidade\r\nnão tem percentual correspondente para o Kit de Serviços."},
      {"19", "V", "!Valor obtido [ 19,00 ] de umidade\r\nnão tem preco correspondente para o Kit de Serviços."},
  };
  for (const auto& c : casos) {
    Umidade(QString::fromLatin1(c.umidade));
    Exec(QStringLiteral("UPDATE TCSPSC SET TIPCOBKIT = :T"), {{QStringLiteral("T"), {QString::fromLatin1(c.tipo)}}});
    QString obtido;
    const QString erro = Erro([&] { obtido = Arm().ValorKitUmidade(100).Texto(); });
    EXPECT_EQ(erro.isEmpty() ? obtido : QLatin1Char('!') + erro, QString::fromUtf8(c.esperado)) << c.umidade << c.tipo;
  }
  // The kit weight can be gross minus tare.
  Exec(QStringLiteral("UPDATE TGAPCA SET PESOLIQ = 29000"));
  Umidade(QStringLiteral("14"));
  Exec(QStringLiteral("UPDATE TCSPSC SET TIPCOBKIT = 'P'"));
  EXPECT_EQ(Arm().ValorKitUmidade(100).Texto(), QStringLiteral("435"));
  ParamLogico(QStringLiteral("CALKITPESOBRUTO"), "S");
  arm_.reset();
  EXPECT_EQ(Arm().ValorKitUmidade(100).Texto(), QStringLiteral("450"));
}

TEST_P(StorageServicesArm, KitPorVinculo) {
  Deposito(200, 30000);
  // No kit: nothing checked, nothing written.
  Exec(QStringLiteral("UPDATE TCSPSC SET KITSERVICOS = 'N'"));
  Exec(QStringLiteral("DELETE FROM TGAMOV"));
  EXPECT_EQ(Arm().GeraKitServicos(200), 0);
  Exec(QStringLiteral("UPDATE TCSPSC SET KITSERVICOS = 'S'"));
  EXPECT_EQ(Erro([&] { Arm().GeraKitServicos(200); }), QStringLiteral("Não foi gerado movimento na TGAMOV para esta nota."));
  Insere(QStringLiteral("TGAMOV"), {{"NUNOTA", 200}, {"SEQUENCIA", 1}, {"TIPMOV", "1"}});
  EXPECT_EQ(Arm().GeraKitServicos(200), 0);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT QTDVINCULO FROM TGAVIN WHERE NUNOTA = 200 AND ATUALEST = 1")), 450);
  EXPECT_EQ(Valor(QStringLiteral("SELECT NUMCONTRATO FROM TGAVIN WHERE NUNOTA = 200")).toInt(), 10);
  // By value with VINCKITPORVLR: the price per kg times the weight.
  Exec(QStringLiteral("DELETE FROM TGAVIN"));
  Exec(QStringLiteral("UPDATE TCSPSC SET TIPCOBKIT = 'V'"));
  ParamLogico(QStringLiteral("VINCKITPORVLR"), "S");
  arm_.reset();
  EXPECT_EQ(Arm().GeraKitServicos(200), 0);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT QTDVINCULO FROM TGAVIN WHERE NUNOTA = 200")), 1500);
}

TEST_P(StorageServicesArm, NotaDeKit) {
  Deposito(200, 30000);
  Exec(QStringLiteral("UPDATE TCSPSC SET TIPCOBKIT = 'V'"));
  db::Transaction t(dm->dba);
  const qint64 kit = Arm().GeraKitServicos(200);
  t.Commit();
  ASSERT_GT(kit, 0);
  EXPECT_EQ(Texto(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = %1").arg(kit)), QStringLiteral("L"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT CODPARC FROM TGFCAB WHERE NUNOTA = %1").arg(kit)).toInt(), 5);
  EXPECT_EQ(Valor(QStringLiteral("SELECT NUMCONTRATO FROM TGFCAB WHERE NUNOTA = %1").arg(kit)).toInt(), 10);
  EXPECT_EQ(Valor(QStringLiteral("SELECT NURD8 FROM TGFCAB WHERE NUNOTA = %1").arg(kit)).toInt(), 33);
  EXPECT_EQ(Valor(QStringLiteral("SELECT CODPROD FROM TGFITE WHERE NUNOTA = %1").arg(kit)).toInt(), 91);
  // The deposit's quantity at the bracket's price per kg: 30,000 x 0.05.
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = %1").arg(kit)), 30000);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT VLRUNIT FROM TGFITE WHERE NUNOTA = %1").arg(kit)), 0.05);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT VLRTOT FROM TGFITE WHERE NUNOTA = %1").arg(kit)), 1500);
  EXPECT_EQ(Valor(QStringLiteral("SELECT NUNOTAORIG FROM TGFVAR WHERE NUNOTA = %1").arg(kit)).toInt(), 200);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NUNOTA = %1").arg(kit)).toInt(), 1);
  // The refusals of the settings, in their order.
  ParamInteiro(QStringLiteral("NOTAMODKITSERV"), 0);
  ParamInteiro(QStringLiteral("CODUMIDADE"), 0);
  arm_.reset();
  EXPECT_EQ(Erro([&] { Arm().GeraNotaKitServico(10, 200, Decimal()); }),
            QStringLiteral("Parâmetro NOTAMODKITSERV deve ser preenchido."));
  ParamInteiro(QStringLiteral("NOTAMODKITSERV"), 999);
  arm_.reset();
  EXPECT_EQ(Erro([&] { Arm().GeraNotaKitServico(10, 200, Decimal()); }),
            QStringLiteral("Parâmetro CODUMIDADE deve ser preenchido."));
  ParamInteiro(QStringLiteral("CODUMIDADE"), 1);
  arm_.reset();
  EXPECT_EQ(Erro([&] { Arm().GeraNotaKitServico(10, 200, Decimal()); }),
            QStringLiteral("Não foi encontrado a nota modelo com o número único: 999"));
}

// The kit is the responsible company's: the kit note goes to company 2's
// partner, and company 2's mirror entry note is made with the titles of
// both notes settled, one bank movement each.
TEST_P(StorageServicesArm, NotaEspelhoDaEmpresaResponsavel) {
  Deposito(200, 30000);
  Exec(QStringLiteral("UPDATE TCSPSC SET TIPCOBKIT = 'V', RESPKITSERV = 'E'"));
  Exec(QStringLiteral("UPDATE TCSCON SET CODEMPRESP = 2"));
  db::Transaction t(dm->dba);
  const qint64 kit = Arm().GeraKitServicos(200);
  t.Commit();
  EXPECT_EQ(Valor(QStringLiteral("SELECT CODPARC FROM TGFCAB WHERE NUNOTA = %1").arg(kit)).toInt(), 8);
  const qint64 espelho =
      Valor(QStringLiteral("SELECT NUNOTA FROM TGFVAR WHERE NUNOTAORIG = %1").arg(kit)).toLongLong();
  ASSERT_GT(espelho, 0);
  EXPECT_EQ(Valor(QStringLiteral("SELECT CODEMP FROM TGFCAB WHERE NUNOTA = %1").arg(espelho)).toInt(), 2);
  EXPECT_EQ(Valor(QStringLiteral("SELECT CODPARC FROM TGFCAB WHERE NUNOTA = %1").arg(espelho)).toInt(), 9);
  EXPECT_EQ(Texto(QStringLiteral("SELECT TIPMOV FROM TGFCAB WHERE NUNOTA = %1").arg(espelho)), QStringLiteral("C"));
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT VLRTOT FROM TGFITE WHERE NUNOTA = %1").arg(espelho)), 1500);
  for (const qint64 n : {kit, espelho}) {
    EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT VLRBAIXA FROM TGFFIN WHERE NUNOTA = %1").arg(n)), 1500) << n;
    EXPECT_EQ(Valor(QStringLiteral("SELECT CODCTABCOINT FROM TGFFIN WHERE NUNOTA = %1").arg(n)).toInt(), 3);
    EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT MBC.VLRLANC FROM TGFMBC MBC JOIN TGFFIN FIN ON FIN.NUBCO = MBC.NUBCO"
                                        " WHERE FIN.NUNOTA = %1").arg(n)),
                     1500);
  }
  EXPECT_EQ(Valor(QStringLiteral("SELECT CODTIPOPERBAIXA FROM TGFFIN WHERE NUNOTA = %1").arg(kit)).toInt(), 70);
  EXPECT_EQ(Valor(QStringLiteral("SELECT CODTIPOPERBAIXA FROM TGFFIN WHERE NUNOTA = %1").arg(espelho)).toInt(), 71);
  EXPECT_EQ(Valor(QStringLiteral("SELECT MBC.RECDESP FROM TGFMBC MBC JOIN TGFFIN FIN ON FIN.NUBCO = MBC.NUBCO"
                                 " WHERE FIN.NUNOTA = %1").arg(espelho)).toInt(), -1);
  // A missing setting refuses the mirror before anything is written.
  ParamInteiro(QStringLiteral("TOPBAIDESPSER"), 0);
  arm_.reset();
  EXPECT_EQ(Erro([&] { Arm().GeraNotaEntradaServico(kit, Decimal(), Decimal()); }),
            QStringLiteral("Parâmetro TOPBAIDESPSER não está configurado."));
}

DV_DB_TEST_SUITE(StorageServicesArm);

}  // namespace armazem_test
