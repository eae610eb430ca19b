/*
 * Takes the filter lines of one stored report definition, and separately the variables of a SELECT
 * list, from typed answers to rows read from a test database. On the filter path the definition is
 * read, a scripted dialog replaces the "?" marks, and TMontaWhere turns the answered lines into
 * SQL conditions and parameters of the query that is then opened. On the other path the dialog
 * rewrites the SQL itself, and the test binds the values it hands back. The fixture seeds the
 * definition, its field dictionary, partners and notes, so that both the generated text and the
 * returned rows can be checked.
 */
#include <gtest/gtest.h>

#include "base/frmFiltros.h"
#include "base/montaWhere.h"
#include "base/report/defRelatorio.h"
#include "platform/db/Query.h"
#include "tests/base/DmTSITest.h"

namespace {

// The variables dialog answering from a script.
class FRVarE2E : public TfrmFRVar {
 public:
  using TfrmFRVar::TfrmFRVar;
  QStringList respostas;
  int resultado = ui::mrOk;

 protected:
  // Answers go to the inputs by position. The loop ends at the shorter list, so inputs beyond the
  // script keep their text. The texts are written even when the result is mrCancel, as in a dialog
  // that is filled in and then dismissed.
  int Pergunta() override {
    for (int i = 0; i < Entradas.size() && i < respostas.size(); ++i) Entradas[i]->setText(respostas[i]);
    return resultado;
  }
};

class ReportCoreE2E : public DmTSITest {
 protected:
  // The base SetUp comes first because the inserts below need the dm it leaves ready.
  void SetUp() override {
    DmTSITest::SetUp();
    auto exec = [&](const QString& sql, const QList<QPair<QString, db::BoundValue>>& p = {}) { dm->dba.ExecSQL(sql, p); };
    // A report of the family FAMVEND with three filter lines.
    exec(QStringLiteral("INSERT INTO TSIIMP (TIPO, CODEMP, CODREL, NOME, RESUMO, FILTROS) "
                        "VALUES ('FAMVEND', 1, 501, 'Vendas por cliente', '    DTC', :F)"),
         {{QStringLiteral("F"), {QStringLiteral("( :Data Neg.: >= #01/01/2005#) .E.\r\n( :Cliente: = ?) .E.\r\n"
                                                "( :Nome: Like '%?%')")}}});
    int cod = 0;
    // Label, type and column expression, parted by bars. The first three labels are the texts that
    // stand between colons in the filter lines above; "Nota" appears in no filter line.
    for (const char* l : {"Data Neg.|D|C.DHTIPOPER", "Cliente|I|C.CODPARC", "Nome|S|P.NOMEPARC",
                          "Nota|I|C.NUNOTA"}) {
      const QStringList c = QString::fromUtf8(l).split(QLatin1Char('|'));
      exec(QStringLiteral("INSERT INTO TSIRHI (CODUNI, PROGRAMA, CODCAMPO, CODCAMPOPAI, SOHIERARQUIA, DESCRICAO, "
                          "TIPO, EXPRESSAO) VALUES (:U, 'FAMVEND', :U, 1, 'N', :D, :T, :E)"),
           {{QStringLiteral("U"), {++cod}}, {QStringLiteral("D"), {c[0]}}, {QStringLiteral("T"), {c[1]}},
            {QStringLiteral("E"), {c[2]}}});
    }
    // section(..., 1) takes the rest after the first bar. Names are bound rather than pasted into
    // the SQL, so the apostrophe in O'BRIEN needs no doubling.
    for (const char* p : {"12|JOHN O'BRIEN", "13|O'BRIEN SA", "14|MARIA"})
      exec(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC) VALUES (:C, :N)"),
           {{QStringLiteral("C"), {QString::fromUtf8(p).section(QLatin1Char('|'), 0, 0).toInt()}},
            {QStringLiteral("N"), {QString::fromUtf8(p).section(QLatin1Char('|'), 1)}}});
    // Note, date and partner. The filter wants partner 12, dates from 2005-01-01 and a name with
    // O'BRIEN: notes 1 and 5 pass, 2 is one day early, 3 has a matching name but partner 13, and 4
    // fails on the partner.
    for (const char* n : {"1|2005-03-01|12", "2|2004-12-31|12", "3|2006-01-01|13", "4|2006-01-01|14", "5|2005-06-10|12"}) {
      const QStringList c = QString::fromUtf8(n).split(QLatin1Char('|'));
      exec(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, CODPARC) VALUES (:N, 1, 1, :D, :P)"),
           {{QStringLiteral("N"), {c[0].toInt()}},
            {QStringLiteral("D"), {QDateTime(QDate::fromString(c[1], Qt::ISODate), QTime(0, 0)), db::FieldType::DateTime}},
            {QStringLiteral("P"), {c[2].toInt()}}});
    }
  }
};

TEST_P(ReportCoreE2E, FiltroDaDefinicaoPerguntadoMontadoELigado) {
  const TDefinicaoRelatorio def = LeDefinicaoRelatorio(dm->dba, 501);
  ASSERT_EQ(def.Filtros.size(), 3);
  db::Query dicionario(nullptr, &dm->dba), tipos(nullptr, &dm->dba), q(nullptr, &dm->dba);
  dicionario.SQL = SQLDicionarioFamilia();
  dicionario.ParamByName(QStringLiteral("PROGRAMA")).SetAsString(def.Tipo);
  tipos.SQL = SQLTipoCampoFamilia();
  tipos.ParamByName(QStringLiteral("PROGRAMA")).SetAsString(def.Tipo);
  // One clause per line: the conditions have to go in between the WHERE and the ORDER BY, which
  // must still be the last line afterwards.
  q.SQL << QStringLiteral("SELECT C.NUNOTA, C.DHTIPOPER, C.CODPARC, P.NOMEPARC") << QStringLiteral("FROM TGFCAB C, TGFPAR P")
        << QStringLiteral("WHERE P.CODPARC = C.CODPARC") << QStringLiteral("ORDER BY C.NUNOTA");

  FRVarE2E v;
  // Two answers for three filter lines, because the date line holds a literal and no "?".
  v.respostas = QStringList{QStringLiteral("12"), QStringLiteral("O'BRIEN")};
  QStringList filtros, digitados = def.Filtros;
  ASSERT_TRUE(v.SubstituiVariaveisFiltro(&q, filtros, digitados, nullptr, &tipos));
  EXPECT_EQ(v.Tipos, (QStringList{QStringLiteral("INT"), QStringLiteral("TXT")}));
  // At this stage the answers are plain text inside the lines: the apostrophe is not doubled, and
  // the "%" signs stay around the answer.
  EXPECT_EQ(filtros, (QStringList{QStringLiteral("( :Data Neg.: >= #01/01/2005#) .E."),
                                  QStringLiteral("( :Cliente: = 12) .E."), QStringLiteral("( :Nome: Like '%O'BRIEN%')")}));

  TMontaWhere mw;
  mw.SetQuery(&q);
  mw.DataSetPesquisa = &dicionario;
  mw.Condicao = filtros;
  mw.SubstituiMarcadores({});
  mw.AtualizaQuery();
  const QString sql = q.SQL.join(QLatin1Char('\n'));
  // No value may show up in the SQL text. The search for "12" works because the query's own names
  // do not contain those digits.
  EXPECT_FALSE(sql.contains(QStringLiteral("BRIEN")) || sql.contains(QStringLiteral("2005")) ||
               sql.contains(QStringLiteral("12")))
      << sql.toStdString();
  EXPECT_EQ(q.SQL.last(), QStringLiteral("ORDER BY C.NUNOTA"));
  EXPECT_EQ(mw.Datas, QStringList{QStringLiteral("01/01/2005")});
  // One parameter per filter line, in line order: date, number, text.
  ASSERT_EQ(mw.Parametros.size(), 3);
  EXPECT_EQ(mw.Parametros[0].first, QStringLiteral("DAT1"));
  EXPECT_EQ(mw.Parametros[0].second.value.toDateTime().date(), QDate(2005, 1, 1));
  EXPECT_EQ(mw.Parametros[1].second.value.toLongLong(), 12);
  // The "%" signs travel inside the bound value, not in the SQL.
  EXPECT_EQ(mw.Parametros[2].second.value.toString(), QStringLiteral("%O'BRIEN%"));
  q.Open();
  QList<int> notas;
  for (; !q.Eof(); q.Next()) notas << static_cast<int>(q.FieldByName(QStringLiteral("NUNOTA")).AsInteger());
  EXPECT_EQ(notas, (QList<int>{1, 5}));

  // Cancelling: false, the query's tag 1, the filter lines as typed.
  v.resultado = ui::mrCancel;
  // Taken afresh from the definition, so this call does not depend on what the first one left in
  // the list.
  digitados = def.Filtros;
  EXPECT_FALSE(v.SubstituiVariaveisFiltro(&q, filtros, digitados, nullptr, &tipos));
  EXPECT_EQ(q.property("Tag").toInt(), 1);
  EXPECT_EQ(filtros, def.Filtros);
}

// Dynamic variables of the SELECT list reach the query as parameters of
// their kind and come back as typed.
TEST_P(ReportCoreE2E, VariaveisDinamicasLigadasNaConsulta) {
  db::Query q(nullptr, &dm->dba);
  q.SQL << QStringLiteral("SELECT ?SNome? AS NOME,") << QStringLiteral("  ?DInicio? AS INICIO,")
        << QStringLiteral("  ?IQtd? AS QTD") << QStringLiteral("FROM TSIIMP WHERE CODREL = 501");
  FRVarE2E v;
  // The date is typed day first: 02/03/2021 is checked below as 2 March.
  v.respostas = QStringList{QStringLiteral("O'BRIEN"), QStringLiteral("02/03/2021"), QStringLiteral("7")};
  v.SubstituiVariaveisDinamicas(q.SQL, {QStringLiteral("SNome"), QStringLiteral("DInicio"), QStringLiteral("IQtd")});
  for (const auto& p : v.ParametrosDinamicos) {
    // A reference, so that value and type land in the query's own parameter. The type is set after
    // the value, so the kind given by the dialog is the one in force when the query opens.
    db::Param& par = q.ParamByName(p.first);
    par.SetValue(p.second.value);
    par.DataType = p.second.type;
  }
  q.Open();
  ASSERT_EQ(q.RecordCount(), 1);
  EXPECT_EQ(q.FieldByName(QStringLiteral("NOME")).AsString(), QStringLiteral("O'BRIEN"));
  EXPECT_EQ(os::ToQDateTime(q.FieldByName(QStringLiteral("INICIO")).AsDateTime()).date(), QDate(2021, 3, 2));
  EXPECT_EQ(q.FieldByName(QStringLiteral("QTD")).AsInteger(), 7);
}

DV_DB_TEST_SUITE(ReportCoreE2E);

}  // namespace
