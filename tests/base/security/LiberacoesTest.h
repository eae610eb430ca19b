/*
 * Builds a release scenario row by row: a test calls the helpers with the codes it wants, and they
 * insert through Db() before the code under test runs. Rows meet only through those codes, so a
 * note, its operation type, a rule and a cost centre belong together when the test passes the same
 * numbers. Lib then reads back the request rows that the tested code left in TSILIB.
 * EsqueceEventosLiberacao runs at both ends of a test, inside the base fixture's set-up and
 * tear-down.
 */
#pragma once
// A database with what the release machinery reads: users with their
// e-mail addresses, limits, notes of an operation type, liberator rules and
// cost centres, written straight into the tables.
#include "base/security/eventosLiberacao.h"
#include "platform/os/Regional.h"
#include "tests/base/security/SegurancaTest.h"

class LiberacoesTest : public SegurancaTest {
 protected:
  void SetUp() override {
    SegurancaTest::SetUp();
    EsqueceEventosLiberacao();
  }
  void TearDown() override {
    // Runs before the base tear-down, the reverse of the order in SetUp.
    EsqueceEventosLiberacao();
    SegurancaTest::TearDown();
  }
  using Binds = QList<QPair<QString, db::BoundValue>>;
  // The cast makes int and qint64 arguments alike reach the bind as a 64-bit integer variant.
  static db::BoundValue I(qint64 v) { return {QVariant(static_cast<qlonglong>(v)), db::FieldType::Integer}; }
  static db::BoundValue S(const QString& v) { return {v, db::FieldType::String}; }
  static db::BoundValue F(double v) { return {v, db::FieldType::Float}; }

  // A user whose password is "senha", with his e-mail addresses.
  void Usu(int cod, const QString& nome, const QString& emailSolLib = QString(), const QString& extras = QString()) {
    // Builds the "COLUMN=literal" list that CriaUsuario splits at ";" and then at the first "=".
    // The values become SQL text as they stand, so text in extras needs its own single quotes and
    // no value may hold a ";".
    QString e = QStringLiteral("EMAIL='%1@empresa.com.br'").arg(nome.toLower());
    // When empty, the column stays out of the INSERT altogether and takes the table's default.
    if (!emailSolLib.isEmpty()) e += QStringLiteral(";EMAILSOLLIB='%1'").arg(emailSolLib);
    if (!extras.isEmpty()) e += QLatin1Char(';') + extras;
    CriaUsuario({cod, nome, QStringLiteral("senha"), e});
  }
  // Both the user and the group code are written as given, so the caller decides whom the limit is
  // for.
  void Limite(int codUsu, int codGru, int evento, const QString& tipoEvento, const QString& tipoLimite, double limite,
              const QString& envia = QStringLiteral("S")) {
    Db().ExecSQL(QStringLiteral("INSERT INTO TSILIM (CODUSU, CODGRU, EVENTO, TIPOEVENTO, TIPOLIMITE, LIMITE, ENVIAREMAIL)"
                                " VALUES (:U, :G, :E, :TE, :TL, :L, :M)"),
                 {{"U", I(codUsu)}, {"G", I(codGru)}, {"E", I(evento)}, {"TE", S(tipoEvento)}, {"TL", S(tipoLimite)},
                  {"L", F(limite)}, {"M", S(envia)}});
  }
  void Top(int top, const QString& descr = QStringLiteral("VENDA BALCAO")) {
    Db().ExecSQL(QStringLiteral("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER) VALUES (:T, :D, 'V', :DS)"),
                 {{"T", I(top)}, {"D", {QDateTime(QDate(2020, 1, 1), QTime(0, 0)), db::FieldType::DateTime}},
                  {"DS", S(descr)}});
  }
  void Parceiro(qint64 cod, const QString& nome) {
    Db().ExecSQL(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC, RAZAOSOCIAL, CODREG) VALUES (:C, :N, :N, 0)"),
                 {{"C", I(cod)}, {"N", S(nome)}});
  }
  void Nota(qint64 nuNota, int top, qint64 codCenCus = 0, double vlrNota = 0, qint64 codParc = 0,
            const QString& status = QStringLiteral("A")) {
    // DTNEG is the current day of the machine running the test, so a check on that date must be
    // relative to today. Company 1 and movement 'V' are fixed, the latter matching Top.
    Db().ExecSQL(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, CODCENCUS, VLRNOTA, CODPARC,"
                                " STATUSNOTA, TIPMOV, DTNEG) VALUES (:N, 1, :T, :D, :C, :V, :P, :S, 'V', :DT)"),
                 {{"N", I(nuNota)}, {"T", I(top)}, {"D", {QDateTime(QDate(2020, 1, 1), QTime(0, 0)), db::FieldType::DateTime}},
                  {"C", I(codCenCus)}, {"V", F(vlrNota)}, {"P", I(codParc)}, {"S", S(status)},
                  {"DT", {QDate::currentDate(), db::FieldType::Date}}});
  }
  // With the default range of 0 to 1e9 the value plays no part for ordinary amounts; pass both
  // bounds to test value bands.
  void Regra(int top, int evento, int ordem, const QString& tipo, int codUsuLib, double vlrMin = 0,
             double vlrMax = 1e9, const QString& envia = QStringLiteral("S")) {
    Db().ExecSQL(QStringLiteral("INSERT INTO TGFLIC (CODTIPOPER, EVENTO, ORDEM, TIPO, CODUSULIB, VLRMIN, VLRMAX, ENVIAREMAIL)"
                                " VALUES (:T, :E, :O, :TP, :U, :MI, :MA, :M)"),
                 {{"T", I(top)}, {"E", I(evento)}, {"O", I(ordem)}, {"TP", S(tipo)}, {"U", I(codUsuLib)},
                  {"MI", F(vlrMin)}, {"MA", F(vlrMax)}, {"M", S(envia)}});
  }
  void CentroResultado(qint64 cod, int responsavel, const QString& descr = QStringLiteral("CENTRO")) {
    Db().ExecSQL(QStringLiteral("INSERT INTO TSICUS (CODCENCUS, DESCRCENCUS, CODUSURESP) VALUES (:C, :D, :U)"),
                 {{"C", I(cod)}, {"D", S(descr)}, {"U", I(responsavel)}});
  }
  void LogaComo(int codUsu) { dm->SetaUsuarioLogado(codUsu); }
  // One value of the request rows of a key (the first by cascade level).
  QVariant Lib(const QString& coluna, qint64 nuChave, int seqCascata = -1) {
    // The column name is pasted in because a bind can stand only for a value.
    QString sql = QStringLiteral("SELECT %1 FROM TSILIB WHERE NUCHAVE = :N").arg(coluna);
    Binds b{{"N", I(nuChave)}};
    // Level 0 is a real level, so -1 is what means no filter: with rows at levels 0 and 1, leaving
    // the argument out reads level 0, and passing 1 reads the second row.
    if (seqCascata >= 0) {
      sql += QStringLiteral(" AND SEQCASCATA = :S");
      b.append({"S", I(seqCascata)});
    }
    // Without the sort, the database would be free to return any level first.
    return Db().SelectValue(sql + QStringLiteral(" ORDER BY SEQCASCATA"), b);
  }
};
