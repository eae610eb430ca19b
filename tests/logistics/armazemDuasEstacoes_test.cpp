// Two workstations running the storage billing of March over the same
// contract at once: each contract, product and reference billed once; and
// two deleting the same weighing at once: its notes removed once.
#include <gtest/gtest.h>

#include "base/security/senha.h"
#include "logistics/weighing/dmPesagem.h"
#include "platform/db/Connection.h"
#include "tests/logistics/CobrancaTest.h"
#include "tests/support/Estacoes.h"

namespace armazemDuasEstacoes_test {

// Races two stations on one database. Estacoes starts the same scenario twice with identical
// arguments and returns what each printed; the tests then compare those texts and the rows left
// behind, so the work must show up once in both.
class StorageServicesDuasEstacoes : public CobrancaTest {
 protected:
  // Inserts user 5 for the stations to log in with, so a second call in one test would insert that
  // user again.
  QStringList Estacoes(const char* cenario, const QStringList& argumentos) {
    const QString senha = QStringLiteral("senha de teste");
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'ARMAZEM1', :I)"),
                    {{QStringLiteral("I"), {DigestSenha(QStringLiteral("ARMAZEM1"), senha)}}});
    const auto r = dvtest::RodaEstacoesComBarreira(fresh_->Params(), QStringLiteral("ARMAZEM1"), senha,
                                                   QString::fromLatin1(cenario), {argumentos, argumentos});
    QStringList saidas;
    for (const auto& e : r) {
      EXPECT_EQ(e.codigo, 0) << e.erro.toStdString();
      saidas << e.saida.trimmed();
    }
    // Either station may win the race; sorting makes the expected list independent of which one
    // did.
    saidas.sort();
    return saidas;
  }
};

TEST_P(StorageServicesDuasEstacoes, CobrancaUmaVezPorReferencia) {
  EXPECT_EQ(Estacoes("CobrancaArmazenagem", {QStringLiteral("2026-03-01"), QStringLiteral("2026-03-31")}),
            (QStringList{QStringLiteral("0 0"), QStringLiteral("4 2")}));
  // The winner's 4 + 2 accounts for all six; a double billing would leave more.
  EXPECT_EQ(Geradas().size(), 6);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGAMOV WHERE TIPMOV IN ('A', 'Q')")).toInt(), 6);
}

TEST_P(StorageServicesDuasEstacoes, PesagemExcluidaUmaVez) {
  ParamLogico(QStringLiteral("CONFROMANEIO"), "N");
  ParamInteiro(QStringLiteral("TOPROMANEIO"), 41);
  Motor();
  RegistroDmArm::Registra([this] { return new TdmArmServicos(*dm); });
  TdmPesagemArmazem pesagem(*dm);
  qint64 rom = 0;
  {
    // The stations use their own connections and see only committed rows, so the setup must commit
    // before they start.
    db::Transaction t(dm->dba);
    rom = pesagem.GeraRomaneio(100, 1, num::Decimal::Inteiro(29400), num::Decimal::Inteiro(15000),
                               num::Decimal::Inteiro(45000));
    Exec(QStringLiteral("UPDATE TGAPCA SET NUNOTADEST = %1 WHERE NUPESAGEM = 1").arg(rom));
    pesagem.GeraNotaImpureza(100);
    t.Commit();
  }
  // Counted after the setup, so both notes of the weighing are included.
  const int antes = Valor(QStringLiteral("SELECT COUNT(*) FROM TGFCAB")).toInt();
  // "!" sorts before "o", so the refused station comes first.
  EXPECT_EQ(Estacoes("ExcluiPesagem", {QString::number(rom)}),
            (QStringList{QStringLiteral("!Pesagem não encontrada."), QStringLiteral("ok")}));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFCAB")).toInt(), antes - 2);
}

DV_DB_TEST_SUITE_POSTGRES(StorageServicesDuasEstacoes);

}  // namespace armazemDuasEstacoes_test
