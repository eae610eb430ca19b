/*
 * Gives note tests real tables to run against. A test writes its rows, asks Motor() for the
 * engine, acts, and reads the result back with Valor. The row writers lay the caller's columns
 * over a set of defaults and hand the map to Insere, which builds one bound INSERT; settings go
 * the same way through Parametro, which first clears the old row. Settings must be in the table
 * before the first Motor() call. At the end the engine goes first, then est, then the base module
 * both were built on.
 */
#pragma once
// A fresh database with the commercial module and the note engine made on
// it, and small writers of the rows a note needs (company, partner,
// product, operation type, note, items, counters, settings).
#include <QVariantMap>
#include <memory>

#include "commercial/notes/dmNumeracao.h"
#include "pricing/dmEstComercial.h"
#include "pricing/paramComerciais.h"
#include "platform/os/DateTime.h"
#include "tests/base/DmTSITest.h"

class MotorNotasTest : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    est = std::make_unique<TDmEstComercial>(*dm);
    CarregarParamComerciais(true);
  }
  void TearDown() override {
    // An empty registration drops the engine while this test's dm still exists. Left in place, it
    // would make the next test's Motor() skip its own registration and return an engine tied to a
    // module that is gone.
    RegistroDmNumeracao::Registra({});
    est.reset();
    DmTSITest::TearDown();
  }
  // The engine, made after the test wrote its settings (they are read at
  // creation).
  TdmNumeracaoMotor& Motor() {
    // Later calls return the same engine, so a setting written after the first call comes too late
    // for it.
    if (!RegistroDmNumeracao::Registrado()) RegistraDmNumeracaoMotor(*dm);
    return DmNumeracao();
  }

  // ---- writers ----------------------------------------------------------------------
  // INSERT of the given columns (names upper case).
  void Insere(const QString& tabela, const QVariantMap& colunas) {
    // A column name is its bind name too, and one pass fills the lists, so they stay aligned: {A:
    // 1, B: 2} on T gives INSERT INTO T (A, B) VALUES (:A, :B). The map must hold at least one
    // column.
    QStringList nomes, marcas;
    QList<QPair<QString, db::BoundValue>> binds;
    for (auto it = colunas.cbegin(); it != colunas.cend(); ++it) {
      nomes << it.key();
      marcas << QLatin1Char(':') + it.key();
      // Dates are stored as dates (SQLite compares them as texts).
      const int t = it.value().typeId();
      const db::FieldType tipo = t == QMetaType::QDate       ? db::FieldType::Date
                                 : t == QMetaType::QDateTime ? db::FieldType::DateTime
                                                             : db::FieldType::Unknown;
      binds.append({it.key(), db::BoundValue{it.value(), tipo}});
    }
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                        .arg(tabela, nomes.join(QStringLiteral(", ")), marcas.join(QStringLiteral(", "))),
                    binds);
  }
  void Exec(const QString& sql, const QList<QPair<QString, db::BoundValue>>& p = {}) { dm->dba.ExecSQL(sql, p); }
  QVariant Valor(const QString& sql, const QList<QPair<QString, db::BoundValue>>& p = {}) {
    return dm->dba.SelectValue(sql, p);
  }
  // A TSIPAR row of the general user (in place of a row the schema seeded).
  void Parametro(const QString& chave, const QVariantMap& valores) {
    // A second call for the same key therefore replaces the first, and columns absent from valores
    // do not survive from the deleted row.
    Exec(QStringLiteral("DELETE FROM TSIPAR WHERE CHAVE = :C AND CODUSU = 0"), {{QStringLiteral("C"), {chave}}});
    QVariantMap c = valores;
    c.insert(QStringLiteral("CHAVE"), chave);
    c.insert(QStringLiteral("CODUSU"), 0);
    Insere(QStringLiteral("TSIPAR"), c);
  }
  void ParamLogico(const QString& chave, const char* valor) {
    Parametro(chave, {{QStringLiteral("LOGICO"), QString::fromLatin1(valor)}});
  }
  void ParamInteiro(const QString& chave, qint64 valor) {
    Parametro(chave, {{QStringLiteral("INTEIRO"), valor}});
  }
  void ParamTexto(const QString& chave, const QString& valor) {
    Parametro(chave, {{QStringLiteral("TEXTO"), valor}});
  }

  static TDateTime Data(int a, int m, int d) { return os::EncodeDate(a, m, d); }
  // Dt reaches Insere as a date, DtHr as a date-time at midnight; the TOP version dates need the
  // second.
  static QVariant Dt(int a, int m, int d) { return QVariant(QDate(a, m, d)); }
  static QVariant DtHr(int a, int m, int d) { return QVariant(QDateTime(QDate(a, m, d), QTime(0, 0))); }

  void Parceiro(int codParc, const QVariantMap& extra = {}) {
    QVariantMap c{{"CODPARC", codParc}, {"NOMEPARC", QStringLiteral("PARCEIRO %1").arg(codParc)}, {"CODREG", 0},
                  {"CLIENTE", "S"}, {"FORNECEDOR", "S"}, {"TRANSPORTADORA", "N"}, {"VENDEDOR", "N"},
                  {"MOTORISTA", "N"}, {"AGRONOMO", "N"}, {"USUARIO", "N"}, {"ATIVO", "S"}, {"BLOQUEAR", "N"},
                  {"SIMPLES", "N"}, {"TARE", "N"}, {"IPIINCICMS", "N"}, {"TEMIPI", "N"}, {"RETEMISS", "N"},
                  {"RETEMINSS", "N"}};
    // insert overwrites keys already present, so a column in extra wins over its default: a
    // CLIENTE of "N" replaces the "S" above. The other row writers do the same.
    c.insert(extra);
    Insere(QStringLiteral("TGFPAR"), c);
  }
  void Produto(int codProd, const QVariantMap& extra = {}) {
    QVariantMap c{{"CODPROD", codProd}, {"DESCRPROD", QStringLiteral("PRODUTO %1").arg(codProd)},
                  {"CODGRUPOPROD", 0}, {"USOPROD", "R"}, {"ATIVO", "S"}, {"TIPCONTEST", "N"}, {"TEMICMS", "S"},
                  {"TEMISS", "N"}, {"TEMIPIVENDA", "N"}, {"TEMIPICOMPRA", "N"}, {"USALOCAL", "N"},
                  {"CONFERE", "N"}, {"UTILIZAWMS", "N"}, {"RECEITUARIO", "N"}, {"PROMOCAO", "N"}};
    c.insert(extra);
    Insere(QStringLiteral("TGFPRO"), c);
  }
  // A version of an operation type (DHALTER 01/01/2020 unless given).
  void TOP(int codTipOper, const QString& tipMov, const QVariantMap& extra = {}) {
    QVariantMap c{{"CODTIPOPER", codTipOper}, {"DHALTER", DtHr(2020, 1, 1)}, {"TIPMOV", tipMov},
                  {"DESCROPER", QStringLiteral("TOP %1").arg(codTipOper)}, {"ATIVO", "S"}};
    c.insert(extra);
    Insere(QStringLiteral("TGFTOP"), c);
  }
  // An open note of company 1 (TOP version 01/01/2020 unless given).
  void Nota(qint64 nuNota, int codTipOper, const QString& tipMov, const QVariantMap& extra = {}) {
    // DHTIPOPER has to equal the DHALTER of a TOP row, as the date and CODTIPOPER together pick
    // the version. A test that gives TOP another DHALTER must pass the same date here in extra.
    QVariantMap c{{"NUNOTA", nuNota},       {"CODEMP", 1},          {"CODTIPOPER", codTipOper},
                  {"DHTIPOPER", DtHr(2020, 1, 1)}, {"TIPMOV", tipMov}, {"STATUSNOTA", "A"},
                  {"NUMNOTA", 0},           {"CODPARC", 0},         {"DTNEG", Dt(2026, 12, 1)},
                  {"PENDENTE", "S"},        {"VLRNOTA", 0}};
    c.insert(extra);
    Insere(QStringLiteral("TGFCAB"), c);
  }
  void Item(qint64 nuNota, int sequencia, int codProd, double qtd, double vlrUnit, const QVariantMap& extra = {}) {
    // VLRTOT is worked out before extra is laid over: 4 at 10.00 gives 40, and a QTDNEG passed in
    // extra leaves that 40 unchanged.
    QVariantMap c{{"NUNOTA", nuNota},   {"SEQUENCIA", sequencia}, {"CODEMP", 1},
                  {"CODPROD", codProd}, {"CODLOCALORIG", 0},      {"CONTROLE", " "},
                  {"QTDNEG", qtd},      {"VLRUNIT", vlrUnit},     {"VLRTOT", qtd * vlrUnit},
                  {"USOPROD", "R"},     {"STATUSNOTA", "A"},      {"ATUALESTOQUE", 0},
                  {"RESERVA", "N"}};
    c.insert(extra);
    Insere(QStringLiteral("TGFITE"), c);
  }
  // A numbering counter row.
  void Contador(const QString& arquivo, int codEmp, qint64 ultCod, const QVariantMap& extra = {}) {
    QVariantMap c{{"ARQUIVO", arquivo}, {"CODEMP", codEmp}, {"SERIE", " "}, {"CODMODDOC", 0},
                  {"ULTCOD", ultCod},   {"ULTNOTATALAO", 0}};
    c.insert(extra);
    Insere(QStringLiteral("TGFNUM"), c);
  }

  std::unique_ptr<TDmEstComercial> est;
};
