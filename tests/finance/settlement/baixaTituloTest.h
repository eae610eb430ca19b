#pragma once
// The write-off tests' common picture: user 6 at work, partner 7, the
// write-off operation type 900 and bank account 1 of company 1; open
// receivables of partner 7 stamped at a known moment; the credit
// preferences of user 6; and one value read back from a query.
#include <QDate>
#include <QDateTime>
#include <QVariantMap>

#include "finance/dmTGF.h"
#include "tests/notes/MotorNotasTest.h"

class BaixaTituloTest : public MotorNotasTest {
 protected:
  void SetUp() override {
    MotorNotasTest::SetUp();
    RegistraDmTGF();
    dm->CodUsuLogado = 6;
    Parceiro(7);
    TOP(900, QStringLiteral("R"));
    Insere(QStringLiteral("TSICTA"), {{"CODCTABCOINT", 1}, {"CODEMP", 1}, {"DESCRICAO", "BANCO"}, {"ATIVA", "S"},
                                      {"EXCLUSIVA", "N"}});
  }
  void TearDown() override {
    RegistraFabricaDmTGF(nullptr);
    MotorNotasTest::TearDown();
  }
  static QDate Hoje() { return QDate::currentDate(); }
  // An open receivable of partner 7, due in a month, stamped at a known moment.
  void Titulo(qint64 nuFin, double valor, const QVariantMap& extra = {}) {
    QVariantMap c{{"NUFIN", nuFin},          {"CODEMP", 1},        {"NUMNOTA", 10},
                  {"RECDESP", 1},            {"VLRDESDOB", valor}, {"DTNEG", QVariant(Hoje().addDays(-10))},
                  {"DTVENC", QVariant(Hoje().addDays(30))},        {"DHMOV", DtHr(2026, 12, 1)},
                  {"PROVISAO", "N"},         {"CODPARC", 7},       {"CODNAT", 10},
                  {"TIPMULTA", 1},           {"TIPJURO", 1},       {"ORIGEM", "F"},
                  {"CODCTABCOINT", 1},       {"NUNOTA", 0},
                  {"DTALTER", QVariant(QDateTime(QDate(2026, 12, 1), QTime(10, 20, 30)))}};
    c.insert(extra);
    Insere(QStringLiteral("TGFFIN"), c);
  }
  // The credit preferences of user 6 with a financial operation type, and
  // the credit's title type.
  void PreferenciasCredito() {
    TOP(950, QStringLiteral("I"));
    dm->SalvarConfiguracao(6, QStringLiteral("FINPCC"),
                           {QStringLiteral("CodNat=20"), QStringLiteral("CodCenCus=30"), QStringLiteral("CodTop=950"),
                            QStringLiteral("CodProj=0")});
    ParamInteiro(QStringLiteral("TIPTITCREDCLI"), 44);
  }
  qint64 Int(const QString& sql) { return Valor(sql).toLongLong(); }
  double Dbl(const QString& sql) { return Valor(sql).toDouble(); }
  QString Txt(const QString& sql) { return Valor(sql).toString().trimmed(); }
};
