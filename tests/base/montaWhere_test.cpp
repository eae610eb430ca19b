/*
 * Checks how filter lines such as "( :Parceiro: = 10) .E." become WHERE conditions with bound
 * values and how these are placed in a statement. Some tests run TMontaWhere over an in-memory
 * dictionary from labels to expressions and look at the lines, dates and parameters it builds. The
 * helper routines for statement tails, enclosed texts and final connectors are tested alone. The
 * database fixture then updates real queries and reads the rows back. A dictionary or a query must
 * be set before building, and markers must be replaced before that too.
 */
#include <gtest/gtest.h>

#include "base/montaWhere.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

// A small field dictionary of a report family: label to expression.
std::unique_ptr<db::MemoryTable> DicionarioMW() {
  // The caller owns the table and lends TMontaWhere a bare pointer to it, so it must outlive the
  // builds that use it.
  auto t = std::make_unique<db::MemoryTable>();
  t->FieldDefs = {{QStringLiteral("DESCRICAO"), db::FieldType::String, 30, false},
                  {QStringLiteral("EXPRESSAO"), db::FieldType::String, 255, false}};
  t->Open();
  // The blanks round C.DTNEG are deliberate input: the expected conditions show "(C.DTNEG" with
  // none.
  for (const auto& [r, e] : std::initializer_list<std::pair<const char*, const char*>>{
           {"Data Neg.", " C.DTNEG "}, {"Parceiro", "C.CODPARC"}, {"Autorizado", "C.AUTORIZADO"},
           {"Nome", "P.NOMEPARC"}, {"Sem coluna", ""}}) {
    t->Append();
    t->FieldByName(QStringLiteral("DESCRICAO")).SetAsString(QString::fromUtf8(r));
    t->FieldByName(QStringLiteral("EXPRESSAO")).SetAsString(QString::fromUtf8(e));
    t->Post();
  }
  return t;
}

QString U8(const char* s) { return QString::fromUtf8(s); }

// One case: the lines typed by the user and the four results expected from them. Bound dates are
// compared by day only, so the time in "31/12/2005 10:30:00" is checked through datas.
struct CasoMW {
  const char* nome;
  QStringList condicao;
  QStringList filtros;   // expected WHERE lines
  QStringList datas;     // expected date texts
  QStringList valores;   // expected bound values, in parameter order (dates as yyyy-MM-dd)
};

TEST(MontaWhereFiltros, LinhasTraduzidasComValoresLigados) {
  auto dic = DicionarioMW();
  // Dates and other values are numbered apart, each from 1: a date and a partner give :DAT1 and
  // :FLT1. Comment lines use no number, and the connector of the last line is dropped. 'SIM' and
  // 'nao' are bound as S and N, but the mixed-case 'Sim' stays as typed.
  const std::vector<CasoMW> casos = {
      {"vazio", {}, {}, {}, {}},
      {"so comentarios e linhas vazias", {"// ( :Parceiro: = 1)", "", "   "}, {}, {}, {}},
      {"data e conector final",
       {"( :Data Neg.: >= #01/01/2005#) .E.", "( :Parceiro: = 10) .E."},
       {"(C.DTNEG >= :DAT1) AND", "(C.CODPARC = :FLT1)"},
       {"01/01/2005"},
       {"2005-01-01", "10"}},
      {"datas numeradas entre linhas",
       {"( :Data Neg.: >= #01/01/2005#) .E.", "// comentário", "( :Data Neg.: <= #31/12/2005 10:30:00#) .ou."},
       {"(C.DTNEG >= :DAT1) AND", "(C.DTNEG <= :DAT2)"},
       {"01/01/2005", "31/12/2005 10:30:00"},
       {"2005-01-01", "2005-12-31"}},
      {"rotulo sem diferenca de caixa e OU", {"( :PARCEIRO: = 3) .OU.", "( :parceiro: = 4)"},
       {"(C.CODPARC = :FLT1) OR", "(C.CODPARC = :FLT2)"}, {}, {"3", "4"}},
      {"SIM e NAO", {"( :Autorizado: = 'SIM') .E.", "( :Autorizado: <> 'nao') .E.", "( :Autorizado: = 'Sim')"},
       {"(C.AUTORIZADO = :FLT1) AND", "(C.AUTORIZADO <> :FLT2) AND", "(C.AUTORIZADO = :FLT3)"}, {},
       {"S", "N", "Sim"}},
      {"conectores e # dentro do valor ficam como escritos", {"( :Nome: Like '%A .E. B#1#%') .OU."},
       {"(P.NOMEPARC LIKE :FLT1)"}, {}, {"%A .E. B#1#%"}},
  };
  for (const CasoMW& c : casos) {
    TMontaWhere mw;
    mw.DataSetPesquisa = dic.get();
    // A build with dates first: a later build starts from nothing.
    mw.Condicao = QStringList{QStringLiteral("( :Data Neg.: = #02/02/2002#)")};
    mw.MontaFiltros();
    mw.Condicao = c.condicao;
    mw.MontaFiltros();
    EXPECT_EQ(mw.Filtros, c.filtros) << c.nome;
    EXPECT_EQ(mw.Datas, c.datas) << c.nome;
    EXPECT_EQ(mw.TemFiltros(), !c.filtros.isEmpty()) << c.nome;
    EXPECT_EQ(mw.TemDatas(), !c.datas.isEmpty()) << c.nome;
    QStringList valores;
    // Each parameter is a pair: first the name, then the typed value. Their order is part of what
    // is checked.
    for (const auto& p : mw.Parametros)
      valores << (p.second.type == db::FieldType::DateTime ? p.second.value.toDate().toString(Qt::ISODate)
                                                           : p.second.value.toString());
    EXPECT_EQ(valores, c.valores) << c.nome;
  }
}

TEST(MontaWhereFiltros, ErrosDeDataRotuloELinha) {
  auto dic = DicionarioMW();
  struct Erro {
    QStringList condicao;
    const char* mensagem;
  };
  // The date message breaks its lines with \r\n, the others with \r alone, and the comparison is
  // exact.
  const std::vector<Erro> erros = {
      // A comment line is checked for dates too, before anything is built.
      {{"( :Parceiro: = 1)", "// ( :Data Neg.: = #32/13/2005#)"},
       "Na linha '// ( :Data Neg.: = #32/13/2005#)'\r\n'32/13/2005' não é uma data válida."},
      {{"( :Desconhecido: = 1)"}, "Filtros mal formados!\rDesconhecido\rNão foi informado um campo!"},
      {{"( :Sem coluna: = 1)"}, "Filtros mal formados!\rSem coluna\rNão foi informado um campo!"},
      {{"( :Parceiro: = 1) OR 1=1"}, "Filtros mal formados!\r( :Parceiro: = 1) OR 1=1"},
      {{"( :Parceiro: = (SELECT 1))"}, "Filtros mal formados!\r( :Parceiro: = (SELECT 1))"},
      // A marker without a value is no value.
      {{"( :Autorizado: = '#Talvez#')"}, "Filtros mal formados!\r( :Autorizado: = '#Talvez#')"},
  };
  for (const Erro& e : erros) {
    TMontaWhere mw;
    mw.DataSetPesquisa = dic.get();
    mw.Condicao = e.condicao;
    // Runs for every case but knows only the marker Sim, so '#Talvez#' is still in the line when
    // MontaFiltros refuses it.
    mw.SubstituiMarcadores({QStringLiteral("Autorizado@Sim='S'")});
    EXPECT_EQ(dvtest::MensagemDe([&] { mw.MontaFiltros(); }).toStdString(), U8(e.mensagem).toStdString());
  }
  // Neither a dictionary nor a query is set, so there is nothing to look a label up in.
  TMontaWhere semNada;
  semNada.Condicao << QStringLiteral("( :Parceiro: = 1)");
  EXPECT_EQ(dvtest::MensagemDe([&] { semNada.MontaFiltros(); }), U8("Query não informada"));
  // A line too long once its label is resolved.
  dic->Append();
  dic->FieldByName(QStringLiteral("DESCRICAO")).SetAsString(QStringLiteral("Longa"));
  // "C.X + " and 250 digits make 256 characters before the rest of the line is added. The line as
  // typed is short, so the limit is applied after the label has been resolved.
  dic->FieldByName(QStringLiteral("EXPRESSAO")).SetAsString(QStringLiteral("C.X + ") + QString(250, QLatin1Char('1')));
  dic->Post();
  TMontaWhere longa;
  longa.Condicao << QStringLiteral("( :Longa: = 1)");
  longa.DataSetPesquisa = dic.get();
  EXPECT_TRUE(dvtest::MensagemDe([&] { longa.MontaFiltros(); }).endsWith(U8("Quando resolvida deu mais que 255 bytes.")));
}

TEST(MontaWhereFiltros, MarcadorSubstituidoPeloValorDaLista) {
  auto dic = DicionarioMW();
  TMontaWhere mw;
  mw.DataSetPesquisa = dic.get();
  mw.Condicao << QStringLiteral("( :Autorizado: = '#Sim#') .E.") << QStringLiteral("( :Parceiro: = '#Despesa#')");
  // In "Autorizado@Sim='S'" the marker name stands between @ and =, and its value follows. The
  // second entry is written for another label and still serves the Parceiro line, so the marker
  // name is what finds it.
  mw.SubstituiMarcadores({QStringLiteral("Autorizado@Sim='S'"), QStringLiteral("Rec\\Desp@Despesa=-1")});
  // The quotes round the marker go with it: '#Despesa#' becomes a bare -1, while 'S' brings its
  // own quotes. Condicao itself is rewritten, and MontaFiltros then reads the new text.
  EXPECT_EQ(mw.Condicao, (QStringList{QStringLiteral("( :Autorizado: = 'S') .E."), QStringLiteral("( :Parceiro: = -1)")}));
  mw.MontaFiltros();
  ASSERT_EQ(mw.Parametros.size(), 2);
  EXPECT_EQ(mw.Parametros[0].second.value.toString(), QStringLiteral("S"));
  EXPECT_EQ(mw.Parametros[1].second.value.toLongLong(), -1);
}

TEST(MontaWhereRotinas, CaudaWhereTextoEntreEConector) {
  struct Cauda {
    QStringList sql, resto, cauda;
  };
  // The tail is cut only where a line begins with GROUP BY or ORDER BY, in either case of letters.
  // An ORDER BY in the middle of a line stays, and the tail is then empty.
  const std::vector<Cauda> caudas = {
      {{"SELECT A FROM T", "WHERE B = 1", "GROUP BY A", "ORDER BY A"}, {"SELECT A FROM T", "WHERE B = 1"},
       {"GROUP BY A", "ORDER BY A"}},
      {{"SELECT A FROM T ORDER BY A"}, {"SELECT A FROM T ORDER BY A"}, {}},
      {{"SELECT A", "FROM T", "order by A"}, {"SELECT A", "FROM T"}, {"order by A"}},
      {{"SELECT A", "FROM T"}, {"SELECT A", "FROM T"}, {}},
  };
  for (const Cauda& c : caudas) {
    // The tail starts with a leftover entry to prove that SeparaOrdem replaces its contents
    // instead of adding to them.
    QStringList sql = c.sql, cauda{QStringLiteral("lixo")};
    SeparaOrdem(sql, cauda);
    EXPECT_EQ(sql, c.resto) << c.sql.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(cauda, c.cauda) << c.sql.join(QLatin1Char('|')).toStdString();
  }
  EXPECT_TRUE(SQLTemWhere({QStringLiteral("SELECT A"), QStringLiteral("FROM T"), QStringLiteral("WHERE B = 1")}));
  EXPECT_TRUE(SQLTemWhere({QStringLiteral("SELECT A FROM T WHERE B = 1")}));
  // A WHERE only inside a sub-select before the last FROM does not count.
  EXPECT_FALSE(SQLTemWhere({QStringLiteral("SELECT (SELECT X FROM U WHERE U.K = 1)"), QStringLiteral("FROM T")}));
  // Keywords in lower case are not recognised here, unlike the "order by" that SeparaOrdem
  // accepts.
  EXPECT_FALSE(SQLTemWhere({QStringLiteral("select a"), QStringLiteral("from t where b = 1")}));

  struct Entre {
    const char *texto, *abre, *fecha, *resultado;
    int posicao;
  };
  // The position counts from 1 and points just past the opening mark: in "a :Nome: b" the colon is
  // character 3, so N is 4; after the two-character '# it is 5. Without an opening mark it is 0.
  // An opening mark that is never closed still gives its position, with an empty text.
  for (const Entre& e : std::vector<Entre>{{"a :Nome: b", ":", ":", "Nome", 4},
                                           {"sem nada", ":", ":", "", 0},
                                           {"a ::", ":", ":", "", 4},
                                           {"x '#Sim#' y", "'#", "#'", "Sim", 5},
                                           {"a :aberto", ":", ":", "", 4}}) {
    QString r = QStringLiteral("lixo");
    int p = -1;
    TextoEntre(U8(e.texto), U8(e.abre), U8(e.fecha), r, p);
    EXPECT_EQ(r, U8(e.resultado)) << e.texto;
    EXPECT_EQ(p, e.posicao) << e.texto;
  }
  QString longo;
  int p = 0;
  TextoEntre(QLatin1Char(':') + QString(300, QLatin1Char('x')) + QLatin1Char(':'), QStringLiteral(":"),
             QStringLiteral(":"), longo, p);
  EXPECT_TRUE(longo.isEmpty());  // the closing colon lies beyond 255 characters

  struct Conector {
    const char *antes, *depois;
  };
  // Several connectors in a row are all removed, together with the blanks after them. One followed
  // by other text stays, and a line without a connector keeps its trailing blanks.
  for (const Conector& c : std::vector<Conector>{{"( :A: = 1) .E. ", "( :A: = 1)"},
                                                 {"( :A: = 1) .ou.", "( :A: = 1)"},
                                                 {"( :A: = 1) .OU. .E.", "( :A: = 1)"},
                                                 {"( :A: = 1) .Ou. x ", "( :A: = 1) .Ou. x "},
                                                 {"( :A: = 1)  ", "( :A: = 1)  "}}) {
    // The first line must keep its .E., because it still joins the line after it.
    QStringList l{QStringLiteral("( :B: = 2) .E."), U8(c.antes)};
    RemoveConectorFinal(l);
    EXPECT_EQ(l, (QStringList{QStringLiteral("( :B: = 2) .E."), U8(c.depois)})) << c.antes;
  }
}

// Puts three settings under user 77, so that the tests' base condition on CODUSU sets them apart
// from any other rows of TSIPAR.
class MontaWhereConsulta : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    // Each text is split at the bars into CHAVE, DESCRICAO and LOGICO.
    for (const char* k : {"A1|Um|S", "A2|Dois|N", "B1|Tres|S"}) {
      const QStringList p = U8(k).split(QLatin1Char('|'));
      dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO, LOGICO) VALUES (:K, 77, :D, :L)"),
                      {{QStringLiteral("K"), {p[0]}}, {QStringLiteral("D"), {p[1]}}, {QStringLiteral("L"), {p[2]}}});
    }
  }
  // Returns the keys in the order the statement yields them, so the comparisons check ORDER BY as
  // well. It closes the query again, ready for the next AtualizaQuery.
  QStringList Chaves(db::Query& q) {
    QStringList r;
    for (q.Open(); !q.Eof(); q.Next()) r << q.FieldByName(QStringLiteral("CHAVE")).AsString();
    q.Close();
    return r;
  }
};

// Repeated calls keep one set of filter lines; an empty condition gives
// the base statement back; a statement with WHERE gets " AND (" ... " )".
TEST_P(MontaWhereConsulta, AtualizaQueryRepetidaSobreABase) {
  db::Query q(nullptr, &dm->dba);
  q.SQL << QStringLiteral("SELECT CHAVE, DESCRICAO, LOGICO") << QStringLiteral("FROM TSIPAR")
        << QStringLiteral("WHERE CODUSU = 77") << QStringLiteral("ORDER BY CHAVE DESC");
  const QStringList base = q.SQL;
  // Opened once so that the fields exist and LOGICO can be given a label. With no dictionary set,
  // the label in the condition is looked up among the query's fields.
  q.Open();
  q.FieldByName(QStringLiteral("LOGICO")).DisplayLabel = QStringLiteral("Ativo");
  TMontaWhere mw;
  mw.SetQuery(&q);
  mw.Condicao << QStringLiteral("( :Ativo: = 'SIM')");
  mw.AtualizaQuery();
  // AtualizaQuery only changes the text; the caller has to open the query again.
  EXPECT_FALSE(q.Active());
  EXPECT_EQ(q.SQL.mid(3), (QStringList{QStringLiteral(" AND ((LOGICO = :FLT1)"), QStringLiteral(" )"),
                                       QStringLiteral("ORDER BY CHAVE DESC")}));
  // The tail taken off to make room for the filters is kept here and put back as the last line.
  EXPECT_EQ(mw.Ordem, QStringList{QStringLiteral("ORDER BY CHAVE DESC")});
  EXPECT_EQ(Chaves(q), (QStringList{QStringLiteral("B1"), QStringLiteral("A1")}));
  // CHAVE was given no label of its own, and its field name is accepted as one.
  mw.Condicao = QStringList{QStringLiteral("( :CHAVE: Like 'A%') .E."), QStringLiteral("( :Ativo: = 'nao')")};
  mw.AtualizaQuery();
  // Two filter lines and the closing " )" make three more than the base. Had the filter of the
  // first call been left in, there would be more.
  EXPECT_EQ(q.SQL.size(), base.size() + 3);
  // 'A%' leaves A1 and A2, and 'nao', bound as N, leaves only A2.
  EXPECT_EQ(Chaves(q), QStringList{QStringLiteral("A2")});
  mw.Condicao.clear();
  mw.AtualizaQuery();
  EXPECT_EQ(q.SQL, base);
  EXPECT_EQ(Chaves(q).size(), 3);
}

// Dictionary expressions are pasted configuration: the statement they make
// must still be one SELECT.
TEST_P(MontaWhereConsulta, ExpressaoDoDicionarioSoEmSelect) {
  db::MemoryTable dic;
  dic.FieldDefs = {{QStringLiteral("DESCRICAO"), db::FieldType::String, 30, false},
                   {QStringLiteral("EXPRESSAO"), db::FieldType::String, 255, false}};
  dic.Open();
  for (const auto& [r, e] : std::initializer_list<std::pair<const char*, const char*>>{
           {"Chave", "P.CHAVE"}, {"Ruim", "P.CHAVE; DELETE FROM TSIPAR"}}) {
    dic.Append();
    dic.FieldByName(QStringLiteral("DESCRICAO")).SetAsString(U8(r));
    dic.FieldByName(QStringLiteral("EXPRESSAO")).SetAsString(U8(e));
    dic.Post();
  }
  db::Query q(nullptr, &dm->dba);
  // WHERE stands inside the line here and not at its start, and the filter must still be joined to
  // it.
  q.SQL << QStringLiteral("SELECT P.CHAVE FROM TSIPAR P WHERE P.CODUSU = 77") << QStringLiteral("ORDER BY 1");
  TMontaWhere mw;
  mw.SetQuery(&q);
  mw.DataSetPesquisa = &dic;
  mw.Condicao << QStringLiteral("( :chave: >= 'A2')");
  mw.AtualizaQuery();
  EXPECT_EQ(Chaves(q), (QStringList{QStringLiteral("A2"), QStringLiteral("B1")}));
  mw.Condicao = QStringList{QStringLiteral("( :Ruim: = 'x')")};
  // The second expression would add a statement after the semicolon, so the update is refused with
  // an exception.
  EXPECT_EQ(dvtest::MensagemDe([&] { mw.AtualizaQuery(); }), U8("Filtros mal formados!"));
  // All three rows are still there, so the DELETE never ran.
  EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TSIPAR WHERE CODUSU = 77")).toInt(), 3);
}

// A statement that joins tables sharing a column names the column through
// the caller's map; without it the bare name is ambiguous and the query
// cannot open.
TEST_P(MontaWhereConsulta, ColunaDoMapaNaJuncao) {
  db::Query q(nullptr, &dm->dba);
  q.SQL << QStringLiteral("SELECT P.CHAVE, P.DESCRICAO FROM TSIPAR P")
        << QStringLiteral("INNER JOIN TSIPAR Q ON Q.CHAVE = P.CHAVE AND Q.CODUSU = P.CODUSU")
        << QStringLiteral("WHERE P.CODUSU = 77") << QStringLiteral("ORDER BY P.CHAVE");
  q.Open();
  q.FieldByName(QStringLiteral("CHAVE")).DisplayLabel = QStringLiteral("Chave");
  TMontaWhere mw;
  mw.SetQuery(&q);
  mw.Condicao << QStringLiteral("( :Chave: Like 'A%')");
  // The label leads to the field CHAVE, and the map turns that field name into P.CHAVE in the
  // condition.
  mw.Colunas = {{QStringLiteral("CHAVE"), QStringLiteral("P.CHAVE")}};
  mw.AtualizaQuery();
  EXPECT_EQ(Chaves(q), (QStringList{QStringLiteral("A1"), QStringLiteral("A2")}));
  mw.Colunas.clear();
  mw.AtualizaQuery();
  EXPECT_TRUE(q.SQL.join(QLatin1Char(' ')).contains(QStringLiteral("(CHAVE LIKE :FLT1)")));
  // AtualizaQuery itself went through; the ambiguous name shows up only when the query is opened.
  EXPECT_ANY_THROW(Chaves(q));
}

// Needed only for the fixture with a database; the plain TEST cases above run without it.
DV_DB_TEST_SUITE(MontaWhereConsulta);

}  // namespace
