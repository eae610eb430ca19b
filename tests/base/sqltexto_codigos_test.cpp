// Lists of codes in a WHERE: the text of the groups (at most N bound
// placeholders per "IN (" group, joined by OR, in parentheses), and the
// condition run on both engines over 1,501 rows so that every code of every
// group is bound and counted once.
#include <gtest/gtest.h>

#include "base/sqltexto.h"
#include "platform/db/Query.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/ErrosDoTeste.h"

namespace sqltexto_codigos_test {

// Both ends are included, so De(1, 900) gives 900 codes; b below a gives an empty list.
QList<qint64> De(qint64 a, qint64 b) {
  QList<qint64> r;
  for (qint64 i = a; i <= b; ++i) r << i;
  return r;
}

TEST(CondicaoCodigos, TextoDosGrupos) {
  // The repeated 7 is bound once: {7, 7, 9} gives two placeholders, numbered from zero after the
  // prefix in order of first appearance.
  const auto uma = CondicaoListaCodigos(QStringLiteral("CAB.NUNOTA"), {7, 7, 9}, QStringLiteral("N"));
  EXPECT_EQ(uma.Texto, QStringLiteral("(CAB.NUNOTA IN (:N0, :N1))"));
  EXPECT_EQ(uma.Valores, (QList<QPair<QString, qint64>>{{"N0", 7}, {"N1", 9}}));
  EXPECT_EQ(uma.Grupos, 1);
  // An empty list still yields a valid condition, one that matches no row, and counts as zero
  // groups.
  const auto vazia = CondicaoListaCodigos(QStringLiteral("NUNOTA"), {});
  EXPECT_EQ(vazia.Texto, QStringLiteral("(1 = 0)"));
  EXPECT_EQ(vazia.Grupos, 0);
  // The last number is the size of the final group: 901 codes at 900 a group leave 1, and 1502 at
  // 1000 leave 502. A limit of 0 acts as 1, so 3 codes make 3 groups.
  const struct {
    int n, porGrupo, grupos, ultimo;
  } casos[] = {{900, 900, 1, 900}, {901, 900, 2, 1}, {1502, 1000, 2, 502}, {2000, 1000, 2, 1000},
               {3, 5000, 1, 3}, {3, 0, 3, 1}};
  for (const auto& c : casos) {
    SCOPED_TRACE(QStringLiteral("%1/%2").arg(c.n).arg(c.porGrupo).toStdString());
    const auto r = CondicaoListaCodigos(QStringLiteral("NUNOTA"), De(1, c.n), QStringLiteral("P"), c.porGrupo);
    EXPECT_EQ(r.Grupos, c.grupos);
    EXPECT_EQ(r.Texto.count(QStringLiteral("NUNOTA IN (")), c.grupos);
    // Section -1 is the text after the last OR, or the whole text when there is one group. Each
    // placeholder has one colon, so counting colons counts the codes of that group.
    EXPECT_EQ(r.Texto.section(QStringLiteral(" OR "), -1).count(QLatin1Char(':')), c.ultimo);
    EXPECT_EQ(r.Valores.size(), c.n);
  }
}

TEST(CondicaoCodigos, TextoDigitadoSoInteiros) {
  EXPECT_EQ(CodigosDoTexto(QStringLiteral("(1, 2,3)")), (QList<qint64>{1, 2, 3}));
  // The inner text of a condition with several groups is accepted too, and its codes come out as
  // one flat list.
  EXPECT_EQ(CodigosDoTexto(QStringLiteral("100,101) OR NUCHAVE IN (200")), (QList<qint64>{100, 101, 200}));
  // One bad piece refuses the whole text, with no partial list returned; an empty text and an
  // empty item between commas count as bad.
  for (const char* t : {"1) OR 1=1 OR NUCHAVE IN (2", "1;DELETE FROM TSILIB", "", "1,,2", "1'"}) {
    SCOPED_TRACE(t);
    EXPECT_TRUE(dvtest::MensagemDe([&] { CodigosDoTexto(QString::fromLatin1(t)); })
                    .startsWith(QStringLiteral("Lista de códigos inválida: ")));
  }
}

class CondicaoCodigosBanco : public DmTSITest {};

TEST_P(CondicaoCodigosBanco, CadaCodigoVinculadoUmaVez) {
  {
    db::Transaction t(dm->dba);
    for (int i = 1; i <= 1501; ++i)
      dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSILIB (NUCHAVE, TABELA, EVENTO) VALUES (:N, 'TGFCAB', 1)"),
                      {{QStringLiteral("N"), db::BoundValue{i, db::FieldType::Integer}}});
    t.Commit();
  }
  // Codes without a row add nothing: of 1490 to 1600 only 1490 to 1501 exist, hence 12. The 1501
  // codes at 1000 a group split into 1000 and 501.
  const struct {
    QList<qint64> codigos;
    int porGrupo;
    int contados;
  } casos[] = {{{}, 900, 0},
               {{5}, 900, 1},
               {De(1, 900), 900, 900},
               {De(1, 901), 900, 901},
               {De(1, 1501), 1000, 1501},
               {De(1490, 1600), 900, 12}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.codigos.size());
    const auto cond = CondicaoListaCodigos(QStringLiteral("NUCHAVE"), c.codigos, QStringLiteral("NUCHAVE"), c.porGrupo);
    db::Query q(nullptr, &dm->dba);
    // A condition after the list keeps to the whole list (the parentheses).
    q.SQL = {QStringLiteral("SELECT COUNT(*) AS N FROM TSILIB WHERE ") + cond.Texto + QStringLiteral(" AND EVENTO = 1")};
    VinculaCodigos(q, cond);
    q.Open();
    EXPECT_EQ(q.FieldByName(QStringLiteral("N")).AsInteger(), c.contados);
  }
}

DV_DB_TEST_SUITE(CondicaoCodigosBanco);

}  // namespace sqltexto_codigos_test
