// Two workstations confirm notes of one counter at the same moment: every
// note gets its own number, the counter moves by the number of notes and
// the stock rows by the sum of the items (one of them made by whichever
// session comes first).
#include <gtest/gtest.h>

#include <QDateTime>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include "base/security/senha.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "tests/notes/MotorNotasTest.h"
#include "tests/support/Estacoes.h"

namespace {

class ConfirmaDuasEstacoes : public MotorNotasTest {
 protected:
  const QString kSenha = QStringLiteral("senha de teste");
  // Both workstations confirmed their notes, every note got its own
  // number, and the counter moved by the number of notes (from 500).
  void NumerosDistintos(const std::vector<dvtest::ResultadoEstacao>& r, int porEstacao) {
    ASSERT_EQ(r.size(), 2u);
    QSet<qint64> numeros;
    for (const auto& e : r) {
      ASSERT_EQ(e.codigo, 0) << e.erro.toStdString();
      const QStringList l = e.saida.trimmed().split(QLatin1Char(','));
      EXPECT_EQ(l.size(), porEstacao);
      for (const QString& n : l) numeros.insert(n.toLongLong());
    }
    EXPECT_EQ(numeros.size(), 2 * porEstacao);
    EXPECT_FALSE(numeros.contains(0));
    EXPECT_EQ(Valor(QStringLiteral("SELECT ULTCOD FROM TGFNUM WHERE ARQUIVO = 'VENDA' AND CODEMP = 1")).toLongLong(),
              500 + 2 * porEstacao);
  }
};

TEST_P(ConfirmaDuasEstacoes, NumerosDistintosEEstoqueSomado) {
  const qint64 numeroTeste = [&] {
    qint64 n = 0;
    Contador(QStringLiteral("VENDA"), 1, 500);
    TOP(100, QStringLiteral("V"),
        {{"BASENUMERACAO", "V"},
         {"TIPONUMERACAO", "F"},
         {"ATUALEST", "B"},
         {"EMITENOTA", "N"},
         {"ATUALFIN", 0},
         {"CUPOMFISCAL", "N"},
         {"CALCICMS", "G"},
         {"PRECIFICA", "N"},
         {"TRAVAFIMIMP", "N"}});
    Nota(1, 100, QStringLiteral("V"));
    dm->dba.RunUndone([&] {
      Motor().TravaNumeracao(QStringLiteral("V"), QStringLiteral("F"), QStringLiteral("100"), QStringLiteral(" "), 1, 0,
                             0);
      n = Motor().ProximoNumeroNota(0, QStringLiteral("V"), QStringLiteral("F"), QStringLiteral("100"),
                                    QStringLiteral("N"), QStringLiteral(" "), 1, 0, 0, 0, Data(2026, 12, 1));
    });
    Exec(QStringLiteral("DELETE FROM TGFCAB WHERE NUNOTA = 1"));
    RegistroDmNumeracao::Libera();
    return n;
  }();
  ASSERT_NE(numeroTeste, 0) << "the engine gave no number";

  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'CAIXA1', :I)"),
                  {{QStringLiteral("I"), {DigestSenha(QStringLiteral("CAIXA1"), kSenha)}}});
  Produto(1);
  Produto(2);
  Insere(QStringLiteral("TGFEST"), {{"CODEMP", 1},
                                    {"CODPROD", 1},
                                    {"CODLOCAL", 0},
                                    {"CONTROLE", " "},
                                    {"CODPARC", 0},
                                    {"STATUSLOTE", "N"},
                                    {"ESTOQUE", 10000.0},
                                    {"RESERVADO", 0.0}});
  const int porEstacao = 100;
  std::vector<QStringList> args(2);
  double soma = 0;
  for (int i = 0; i < 2 * porEstacao; ++i) {
    const qint64 nuNota = 2000 + i;
    const double qtd = 1 + i % 3;
    soma += qtd;
    Nota(nuNota, 100, QStringLiteral("V"));
    Item(nuNota, 1, 1, qtd, 1, {{"ATUALESTOQUE", -1}});
    Item(nuNota, 2, 2, 1, 1, {{"ATUALESTOQUE", -1}});  // no stock row yet: both sessions make it
    args[i % 2] << QString::number(nuNota);
  }
  const auto r = dvtest::RodaEstacoes(fresh_->Params(), QStringLiteral("CAIXA1"), kSenha,
                                      QStringLiteral("ConfirmaNotas"), args, 120000);
  NumerosDistintos(r, porEstacao);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE STATUSNOTA = 'L'")).toLongLong(), 2 * porEstacao);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT ESTOQUE FROM TGFEST WHERE CODPROD = 1")).toDouble(), 10000 - soma);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT ESTOQUE FROM TGFEST WHERE CODPROD = 2")).toDouble(), -2.0 * porEstacao);
}

// Two users confirm sales from their note headers at the same moment, on one
// counter: every sale gets its own number and the counter moves by the
// number of sales.
TEST_P(ConfirmaDuasEstacoes, CabecalhosConfirmamComNumerosDistintos) {
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'CAIXA1', :I)"),
                  {{QStringLiteral("I"), {DigestSenha(QStringLiteral("CAIXA1"), kSenha)}}});
  Contador(QStringLiteral("VENDA"), 1, 500);
  TOP(100, QStringLiteral("V"),
      {{"BASENUMERACAO", "V"}, {"TIPONUMERACAO", "F"}, {"ATUALEST", "B"}, {"ADIARATUALEST", "S"},
       {"EMITENOTA", "N"}, {"ATUALFIN", 0}, {"CUPOMFISCAL", "N"}, {"CALCICMS", "G"}, {"PRECIFICA", "N"},
       {"TRAVAFIMIMP", "N"}, {"UTILIZAWMS", "N"}});
  Parceiro(7);
  Produto(1);
  Insere(QStringLiteral("TGFEST"), {{"CODEMP", 1}, {"CODPROD", 1}, {"CODLOCAL", 0}, {"CONTROLE", " "},
                                    {"CODPARC", 0}, {"STATUSLOTE", "N"}, {"ESTOQUE", 10000.0}, {"RESERVADO", 0.0}});
  const int porEstacao = 10;
  std::vector<QStringList> args(2);
  for (int i = 0; i < 2 * porEstacao; ++i) {
    const qint64 nuNota = 3000 + i;
    Nota(nuNota, 100, QStringLiteral("V"), {{"CODPARC", 7}, {"CODNAT", 1}, {"CODCENCUS", 1}, {"VLRNOTA", 2.0}});
    Item(nuNota, 1, 1, 2, 1, {{"STATUSNOTA", "P"}});
    args[i % 2] << QString::number(nuNota);
  }
  const auto r = dvtest::RodaEstacoes(fresh_->Params(), QStringLiteral("CAIXA1"), kSenha,
                                      QStringLiteral("ConfirmaPeloCabecalho"), args, 120000);
  NumerosDistintos(r, porEstacao);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT ESTOQUE FROM TGFEST WHERE CODPROD = 1")).toDouble(),
                   10000 - 2.0 * 2 * porEstacao);
}

// Two users confirm the SAME notes at once, in opposite orders: each note
// is confirmed once, with one number, and the other user's confirmation of
// it is refused or refreshed; the counter moves by the number of notes and
// the stock once per note.
class ConfirmaMesmasNotas : public ConfirmaDuasEstacoes {
 protected:
  void SetUp() override {
    ConfirmaDuasEstacoes::SetUp();
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'CAIXA1', :I)"),
                    {{QStringLiteral("I"), {DigestSenha(QStringLiteral("CAIXA1"), kSenha)}}});
    Contador(QStringLiteral("VENDA"), 1, 500);
    // Confirmed notes of the TOP may be changed: the header that loses the
    // race goes on with a note the other user confirmed (its item tabs
    // included) and shows it refreshed.
    TOP(100, QStringLiteral("V"),
        {{"BASENUMERACAO", "V"}, {"TIPONUMERACAO", "F"}, {"ATUALEST", "B"}, {"EMITENOTA", "N"}, {"ATUALFIN", 0},
         {"CUPOMFISCAL", "N"}, {"CALCICMS", "G"}, {"PRECIFICA", "N"}, {"TRAVAFIMIMP", "N"}, {"UTILIZAWMS", "N"},
         {"ALTNFCONF", "S"}});
    Parceiro(7);
    Produto(1);
    Produto(2);
    Insere(QStringLiteral("TGFEST"), {{"CODEMP", 1}, {"CODPROD", 1}, {"CODLOCAL", 0}, {"CONTROLE", " "},
                                      {"CODPARC", 0}, {"STATUSLOTE", "N"}, {"ESTOQUE", 10000.0}, {"RESERVADO", 0.0}});
  }
  // Both workstations on the same notes, the second in the opposite order;
  // answers by note, "" when a workstation left the note out.
  QMap<qint64, QStringList> Roda(const QString& cenario, const QList<qint64>& notas, qint64 espera) {
    const QString momento = QStringLiteral("T=%1").arg(QDateTime::currentMSecsSinceEpoch() + espera);
    std::vector<QStringList> args(2, QStringList{momento});
    for (qsizetype i = 0; i < notas.size(); ++i) {
      args[0] << QString::number(notas[i]);
      args[1] << QString::number(notas[notas.size() - 1 - i]);
    }
    const auto r = dvtest::RodaEstacoes(fresh_->Params(), QStringLiteral("CAIXA1"), kSenha, cenario, args, 240000);
    QMap<qint64, QStringList> porNota;
    EXPECT_EQ(r.size(), 2u);
    for (const auto& e : r) {
      EXPECT_EQ(e.codigo, 0) << e.erro.toStdString();
      for (const QString& linha : e.saida.trimmed().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype fim = linha.indexOf(QRegularExpression(QStringLiteral("[=!~]")));
        porNota[linha.left(fim).toLongLong()] << linha.mid(fim);
      }
    }
    return porNota;
  }
  // Each note: exactly one answer that did it ("=NUMNOTA", the number the
  // note keeps) and one of the given kind from the other workstation; the
  // numbers are distinct and the counter moved by the number of notes.
  void UmaVezCada(const QMap<qint64, QStringList>& porNota, const QList<qint64>& notas, const QString& perdedor) {
    QStringList todas;
    for (auto it = porNota.cbegin(); it != porNota.cend(); ++it)
      todas << QString::number(it.key()) + QLatin1Char(':') + it.value().join(QLatin1Char('|'));
    ASSERT_EQ(porNota.size(), notas.size()) << todas.join(QLatin1Char('\n')).toStdString();
    QSet<qint64> numeros;
    for (qint64 n : notas) {
      SCOPED_TRACE(n);
      QStringList r = porNota.value(n);
      ASSERT_EQ(r.size(), 2) << r.join(QLatin1Char('|')).toStdString();
      const QString feito = r.filter(QRegularExpression(QStringLiteral("^="))).value(0);
      ASSERT_FALSE(feito.isEmpty()) << r.join(QLatin1Char('|')).toStdString();
      r.removeOne(feito);
      EXPECT_EQ(r.value(0).toStdString(), perdedor.toStdString());
      const qint64 numero = feito.mid(1).toLongLong();
      EXPECT_EQ(Valor(QStringLiteral("SELECT NUMNOTA FROM TGFCAB WHERE NUNOTA = %1").arg(n)).toLongLong(), numero);
      numeros.insert(numero);
    }
    EXPECT_EQ(numeros.size(), notas.size());
    EXPECT_FALSE(numeros.contains(0));
    EXPECT_EQ(Valor(QStringLiteral("SELECT ULTCOD FROM TGFNUM WHERE ARQUIVO = 'VENDA' AND CODEMP = 1")).toLongLong(),
              500 + notas.size());
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE STATUSNOTA = 'L'")).toLongLong(), notas.size());
  }
};

TEST_P(ConfirmaMesmasNotas, PeloMotorEmOrdensOpostas) {
  QList<qint64> notas;
  double soma = 0;
  for (int i = 0; i < 20; ++i) {
    const qint64 nuNota = 4000 + i;
    const double qtd = 1 + i % 3;
    soma += qtd;
    Nota(nuNota, 100, QStringLiteral("V"), {{"CODPARC", 7}});
    Item(nuNota, 1, 1, qtd, 1, {{"ATUALESTOQUE", -1}});
    Item(nuNota, 2, 2, 1, 1, {{"ATUALESTOQUE", -1}});  // no stock row yet: made once
    notas << nuNota;
  }
  const auto porNota = Roda(QStringLiteral("ConfirmaMesmasNotas"), notas, 4000);
  UmaVezCada(porNota, notas, QStringLiteral("!A nota foi CONFIRMADA enquanto você digitava."));
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT ESTOQUE FROM TGFEST WHERE CODPROD = 1")).toDouble(), 10000 - soma);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT ESTOQUE FROM TGFEST WHERE CODPROD = 2")).toDouble(), -20.0);
}

// The other user commits between the screen's read and the engine's own
// first read: the status the screen showed decides, so the note is refused
// with the message and nothing runs again (no number, no stock); without
// a screen's status, a confirmed note is confirmed again as before.
TEST_P(ConfirmaMesmasNotas, ConfirmadaAntesDaPrimeiraLeituraDoMotor) {
  Nota(6000, 100, QStringLiteral("V"), {{"CODPARC", 7}});
  Item(6000, 1, 1, 3, 1, {{"ATUALESTOQUE", -1}});
  db::Query tela(nullptr, &dm->dba);
  tela.SQL = {QStringLiteral("SELECT NUNOTA, STATUSNOTA FROM TGFCAB WHERE NUNOTA = 6000")};
  tela.Open();
  const QString vista = tela.FieldByName(QStringLiteral("STATUSNOTA")).AsString();
  ASSERT_NE(vista.trimmed().toStdString(), "L");
  Exec(QStringLiteral("UPDATE TGFCAB SET STATUSNOTA = 'L', NUMNOTA = 777 WHERE NUNOTA = 6000"));
  Exec(QStringLiteral("UPDATE TGFITE SET STATUSNOTA = 'L' WHERE NUNOTA = 6000"));
  Motor().VerificaAntes = false;
  TRestauraFlagsNumeracao restaura(Motor());
  try {
    Motor().ConfirmaNotaVista(6000, vista);
    ADD_FAILURE() << "confirmed again";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message().toStdString(), "A nota foi CONFIRMADA enquanto você digitava.");
  }
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_EQ(Valor(QStringLiteral("SELECT NUMNOTA FROM TGFCAB WHERE NUNOTA = 6000")).toLongLong(), 777);
  EXPECT_EQ(Valor(QStringLiteral("SELECT ULTCOD FROM TGFNUM WHERE ARQUIVO = 'VENDA' AND CODEMP = 1")).toLongLong(), 500);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT ESTOQUE FROM TGFEST WHERE CODPROD = 1")).toDouble(), 10000.0);
  Motor().VerificaAntes = false;
  EXPECT_NO_THROW(Motor().ConfirmaNota(6000));
  EXPECT_EQ(Valor(QStringLiteral("SELECT NUMNOTA FROM TGFCAB WHERE NUNOTA = 6000")).toLongLong(), 777);
}

// Through the note header the user who comes second finds the note
// confirmed and sees it refreshed, with nothing shown.
// The header keeps its datasets' reads open while it writes: under
// SQLite's file lock two such workstations can refuse each other at once,
// so this case runs on the server only.
class ConfirmaMesmasNotasServidor : public ConfirmaMesmasNotas {};

TEST_P(ConfirmaMesmasNotasServidor, PeloCabecalhoEmOrdensOpostas) {
  Exec(QStringLiteral("UPDATE TGFTOP SET ADIARATUALEST = 'S' WHERE CODTIPOPER = 100"));
  // Dated today: the header asks nothing about the date.
  const QDate hoje = os::ToQDate(dm->DataServidor());
  QList<qint64> notas;
  for (int i = 0; i < 10; ++i) {
    const qint64 nuNota = 5000 + i;
    Nota(nuNota, 100, QStringLiteral("V"),
         {{"CODPARC", 7}, {"CODNAT", 1}, {"CODCENCUS", 1}, {"VLRNOTA", 2.0}, {"DTNEG", hoje}});
    Item(nuNota, 1, 1, 2, 1, {{"STATUSNOTA", "P"}});
    notas << nuNota;
  }
  const auto porNota = Roda(QStringLiteral("ConfirmaMesmasNotasPeloCabecalho"), notas, 9000);
  UmaVezCada(porNota, notas, QStringLiteral("~"));
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT ESTOQUE FROM TGFEST WHERE CODPROD = 1")).toDouble(), 10000 - 2.0 * 10);
}

DV_DB_TEST_SUITE(ConfirmaMesmasNotas);
DV_DB_TEST_SUITE_POSTGRES(ConfirmaMesmasNotasServidor);

DV_DB_TEST_SUITE_POSTGRES(ConfirmaDuasEstacoes);

}  // namespace
