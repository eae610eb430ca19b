#pragma once
// Small database pictures of written-off titles for the reversal tests: a
// title, its bank movement, its settlement links, and a partial payment of
// 60.00 out of 100.00 whose 40.00 stayed open.
#include <QDateTime>

#include "platform/db/Catalogue.h"
#include "platform/db/Connection.h"

namespace dvtest {

struct EstornoFixture {
  struct Tit {
    qint64 nuFin;
    int recDesp;
    double valor;
    bool baixado;
    qint64 nuBco;       // 0: none
    qint64 numNota = 0;  // 0: a number of its own (nuFin + 1000)
  };

  // The taxes: 1 typed, 2 on a monthly base.
  void Prepara(db::Connection& c) {
    c.ExecSQL("INSERT INTO TGFIMC (CODIMP, NOMEIMP, ATIVO, CALCBASEMENSAL) VALUES (1, 'ISS', 'S', 'N'), (2, 'PIS', 'S', 'S')");
  }

  void Titulo(db::Connection& c, const Tit& t) {
    const QDateTime agora = QDateTime::currentDateTime();
    c.ExecSQL(QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, NUMNOTA, RECDESP, CODPARC, DTNEG, DTVENC, DHMOV,"
                             " DESDOBRAMENTO, VLRDESDOB, DHBAIXA, VLRBAIXA, NUBCO, CODTIPOPERBAIXA)"
                             " VALUES (:N, 1, :NOTA, :R, 5, :D, :D, :H, '1', :V, :DHB, :VB, :BCO, :TOPB)"),
              {{QStringLiteral("N"), {t.nuFin, db::FieldType::Integer}},
               {QStringLiteral("NOTA"), {t.numNota ? t.numNota : t.nuFin + 1000, db::FieldType::Integer}},
               {QStringLiteral("R"), {t.recDesp, db::FieldType::Integer}},
               {QStringLiteral("D"), {QDate(2026, 1, 10), db::FieldType::Date}},
               {QStringLiteral("H"), {QDateTime(QDate(2026, 1, 10), QTime(9, 0)), db::FieldType::DateTime}},
               {QStringLiteral("V"), {t.valor, db::FieldType::Float}},
               {QStringLiteral("DHB"), {t.baixado ? QVariant(agora) : QVariant(), db::FieldType::DateTime}},
               {QStringLiteral("VB"), {t.baixado ? t.valor : 0.0, db::FieldType::Float}},
               {QStringLiteral("BCO"), {t.nuBco ? QVariant(t.nuBco) : QVariant(), db::FieldType::Integer}},
               {QStringLiteral("TOPB"), {t.baixado ? 1200 : 0, db::FieldType::Integer}}});
  }

  // A bank movement of origin "F" dated `diasAtras` days before today.
  void Movimento(db::Connection& c, qint64 nuBco, double valor, int diasAtras = 0, int recDesp = 1) {
    c.ExecSQL(QStringLiteral("INSERT INTO TGFMBC (NUBCO, CODCTABCOINT, DTLANC, RECDESP, VLRLANC, ORIGMOV, CONCILIADO)"
                             " VALUES (:N, 1, :D, :R, :V, 'F', 'N')"),
              {{QStringLiteral("N"), {nuBco, db::FieldType::Integer}},
               {QStringLiteral("D"), {QDateTime::currentDateTime().addDays(-diasAtras), db::FieldType::DateTime}},
               {QStringLiteral("R"), {recDesp, db::FieldType::Integer}},
               {QStringLiteral("V"), {valor, db::FieldType::Float}}});
  }

  // A settlement link; a higher sequence is also a later one.
  void Ligacao(db::Connection& c, qint64 nuFin, qint64 nuAcerto, const char* tipo, qint64 nuFinOrig, int seq) {
    c.ExecSQL(QStringLiteral("INSERT INTO TGFFRE (NUFRE, NUNOTA, NUFIN, NUACERTO, TIPACERTO, NUFINORIG, SEQUENCIA, DHALTER)"
                             " VALUES (:K, 0, :N, :A, :T, :O, :S, :D)"),
              {{QStringLiteral("K"), {++nuFre_, db::FieldType::Integer}},
               {QStringLiteral("N"), {nuFin, db::FieldType::Integer}},
               {QStringLiteral("A"), {nuAcerto, db::FieldType::Integer}},
               {QStringLiteral("T"), {QString::fromLatin1(tipo), db::FieldType::String}},
               {QStringLiteral("O"), {nuFinOrig, db::FieldType::Integer}},
               {QStringLiteral("S"), {seq, db::FieldType::Integer}},
               {QStringLiteral("D"), {QDateTime(QDate(2026, 1, 10), QTime(10, 0, seq)), db::FieldType::DateTime}}});
  }

  // 60.00 of title 10 paid by movement 500, 40.00 left open as title 11 of
  // the same instalment; each part with its ICMS, typed tax, commission of
  // seller 1 and collection call, the paid part also a monthly tax.
  void ParcialComResto(db::Connection& c) {
    Titulo(c, {10, 1, 60, true, 500, 100});
    Titulo(c, {11, 1, 40, false, 0, 100});
    Movimento(c, 500, 60);
    c.ExecSQL("UPDATE TGFFIN SET BASEICMS = 60, ALIQICMS = 12, VLRJURO = 1.5 WHERE NUFIN = 10");
    c.ExecSQL("UPDATE TGFFIN SET BASEICMS = 40, ALIQICMS = 12, VLRJURO = 0 WHERE NUFIN = 11");
    c.ExecSQL("INSERT INTO TGFIMF (NUFIN, CODIMP, TIPIMP, BASE, VALOR, ALIQUOTA, DIGITADO) VALUES"
              " (10, 1, -1, 60, 3, 5, 'S'), (11, 1, -1, 40, 2, 5, 'S'), (10, 2, -1, 60, 1, 1.65, 'N')");
    c.ExecSQL("INSERT INTO TGFCOM (NUFIN, NUFINORIG, NUNOTAORIG, CODVEND, TIPO, VLRCOM) VALUES"
              " (900, 11, 0, 1, 'V', 40), (900, 10, 0, 1, 'V', 60)");
    c.ExecSQL("INSERT INTO TGFTEL (NUREL, CODPARC, PENDENTE) VALUES (1, 5, 'N'), (2, 5, 'N')");
    c.ExecSQL("INSERT INTO TGFREF (NUREL, NUFIN) VALUES (1, 10), (2, 11)");
  }

 private:
  qint64 nuFre_ = 0;
};

}  // namespace dvtest
