// Small lookups of the central data module: protected titles in chunks of
// IN lists, item checking status, accounting copies, company defaults,
// sale parameters and the one-value lookup.
#include <gtest/gtest.h>

#include "base/montasql.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/ErrosDoTeste.h"

using dvtest::MensagemDe;

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

class RegrasServicos : public DmTSITest {
 protected:
  void Sql(const QString& s) { ASSERT_GE(dm->dba.ExecSQL(s), 0) << s.toStdString(); }
  // Returns the first column of the first row as an int; the statements passed to it are counts,
  // which yield exactly one row.
  int Conta(const QString& s) {
    db::Query q(nullptr, &dm->dba);
    q.SQL = QStringList{s};
    q.Open();
    return static_cast<int>(q.Fields(0).AsInteger());
  }
  // resp is inserted as raw SQL text, so "NULL" gives a real null and "5" a number. The tests use
  // it to create titles with and without a CODPARCRESP.
  void Titulo(int nufin, const char* resp) {
    Sql(QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, RECDESP, CODPARC, CODPARCRESP, DTNEG, DTVENC, DHMOV, VLRDESDOB) "
                       "VALUES (%1, 1, 1, 1, %2, '2024-01-01', '2024-02-01', '2024-01-01 00:00:00', 10)")
            .arg(nufin)
            .arg(QString::fromLatin1(resp)));
  }
};

// Covers 2500 titles, too many for one IN list of at most 999 values. The ids are split into lists
// joined by OR, and the answer depends on whether a listed title has CODPARCRESP filled in.
TEST_P(RegrasServicos, TitulosProtestadosEmListasDeAte999) {
  db::MemoryTable titulos;
  titulos.FieldDefs = {{QStringLiteral("NUFIN"), db::FieldType::Integer}};
  titulos.Open();
  EXPECT_FALSE(dm->QueryTemTituloProtestado(titulos));  // no rows: no query
  for (int i = 1; i <= 2500; ++i) {
    titulos.Append();
    titulos.Fields(0).SetValue(i);
    titulos.Post();
  }
  // The search has to walk through all the rows, so a position in the middle shows whether it is
  // restored.
  titulos.SetRecNo(7);
  // This title is in the lists but has no CODPARCRESP, so finding it alone must not give true.
  Titulo(2400, "NULL");
  EXPECT_FALSE(dm->QueryTemTituloProtestado(titulos));
  EXPECT_EQ(titulos.RecNo(), 7);
  // The fourth line of the query holds the generated lists. The separator used in the split must
  // match the generated text exactly, including the lower-case nufin.
  const QString linha = Q("queTitProtestado").SQL.at(3);
  const QStringList listas = linha.split(QStringLiteral(") OR nufin IN ("));
  ASSERT_EQ(listas.size(), 3);
  // A list has one value more than it has commas. The first list closes one value early, at 998;
  // then come 999 and the remaining 503, which add up to 2500.
  EXPECT_EQ(listas[0].count(QLatin1Char(',')) + 1, 998);
  EXPECT_EQ(listas[1].count(QLatin1Char(',')) + 1, 999);
  EXPECT_EQ(listas[2].count(QLatin1Char(',')) + 1, 503);
  // Id 2499 lies near the end of the rows, so a true result also shows that the last list is
  // searched and not just the first.
  Titulo(2499, "5");
  EXPECT_TRUE(dm->QueryTemTituloProtestado(titulos));
  EXPECT_FALSE(dm->TemTituloProtestado(QStringLiteral("1, 2400")));
  // The text form goes into the SQL, so anything that is not a plain list of numbers must raise an
  // error. The wording is left open; only the presence of a message is checked.
  EXPECT_FALSE(MensagemDe([&] { dm->TemTituloProtestado(QStringLiteral("1) OR (1=1")); }).isEmpty());
}

TEST_P(RegrasServicos, StatusConferencia) {
  Sql(QStringLiteral("INSERT INTO TGFCCI (NUNOTA, SEQUENCIA, CONFERENCIAOK) VALUES (9, 1, 'S')"));
  Sql(QStringLiteral("INSERT INTO TGFCCI (NUNOTA, SEQUENCIA, CONFERENCIAOK) VALUES (9, 2, 'N')"));
  // A sequence of -1 asks for the whole note: with one item at S and another at N, the answer is
  // N. A given sequence returns that item's own status, and a missing item or note gives an empty
  // text.
  EXPECT_EQ(dm->StatusConferencia(9, -1), QStringLiteral("N"));
  EXPECT_EQ(dm->StatusConferencia(9, 1), QStringLiteral("S"));
  EXPECT_EQ(dm->StatusConferencia(9, 3), QString());
  EXPECT_EQ(dm->StatusConferencia(8, -1), QString());
}

TEST_P(RegrasServicos, CopiaTCBINT) {
  Sql(QStringLiteral("INSERT INTO TCBINT (NUNICO, CODEMP, REFERENCIA, NUMLANC, TIPLANC, ORIGEM, NUMLOTE, VLRLANC) "
                     "VALUES (1, 1, '2024-01-01', 1, 'D', '1', 3, 50)"));
  Sql(QStringLiteral("INSERT INTO TCBINT (NUNICO, CODEMP, REFERENCIA, NUMLANC, TIPLANC, ORIGEM, NUMLOTE, VLRLANC) "
                     "VALUES (1, 1, '2024-01-01', 2, 'D', 'F', 3, 60)"));
  Sql(QStringLiteral("INSERT INTO TCBINT (NUNICO, CODEMP, REFERENCIA, NUMLANC, TIPLANC, ORIGEM, NUMLOTE, VLRLANC) "
                     "VALUES (1, 1, '2024-01-01', 3, 'D', 'E', 3, 70)"));
  // The target number comes first and the source second. Copying onto the same number does nothing
  // and returns 0, which the unchanged count of 3 confirms.
  EXPECT_EQ(dm->CopiaTCBINT(1, 1), 0);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TCBINT")), 3);
  // Only two of the three rows are copied, as their ORIGEN values differ, and the copies carry a
  // zero VLRLANC instead of 50, 60 or 70.
  EXPECT_EQ(dm->CopiaTCBINT(2, 1), 2);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TCBINT WHERE NUNICO = 2 AND VLRLANC = 0")), 2);
  // The rows for number 2 already exist, so the repeated copy fails and is reported as -1 rather
  // than as an exception.
  EXPECT_EQ(dm->CopiaTCBINT(2, 1), -1);  // key violation
}

TEST_P(RegrasServicos, EmpresaEParametros) {
  Sql(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, INTEIRO) VALUES ('TOPIMPFISCAL', 0, 'I', 900)"));
  // Companies 41 and 42 may already exist, so they are removed first to keep the inserts from
  // failing on a duplicate key.
  Sql(QStringLiteral("DELETE FROM TGFEMP WHERE CODEMP IN (41, 42)"));
  Sql(QStringLiteral("INSERT INTO TGFEMP (CODEMP, CODTIPOPERACOMP) VALUES (41, 0)"));
  Sql(QStringLiteral("INSERT INTO TGFEMP (CODEMP, CODTIPOPERACOMP) VALUES (42, 15)"));
  // A company with operation 0 and a company without a row both fall back to the TOPIMPFISCAL
  // parameter, 900. Only a non-zero value such as 15 takes precedence.
  EXPECT_EQ(dm->CodTipOperAcomp(41), 900);
  EXPECT_EQ(dm->CodTipOperAcomp(42), 15);
  EXPECT_EQ(dm->CodTipOperAcomp(43), 900);
  EXPECT_TRUE(dm->EmpresaExiste(42));
  EXPECT_FALSE(dm->EmpresaExiste(43));

  Sql(QStringLiteral("INSERT INTO TGFOBS (CODOBSPADRAO) VALUES (3)"));
  Sql(QStringLiteral("INSERT INTO TGFIMC (CODIMP) VALUES (4)"));
  // An empty message means that no exception was raised. The parameter name is accepted here with
  // blanks around it.
  EXPECT_EQ(MensagemDe([&] { dm->ValidaParametroGarantido(3, QStringLiteral(" CODOBSGARANTIDO ")); }), QString());
  EXPECT_EQ(MensagemDe([&] { dm->ValidaParametroGarantido(5, QStringLiteral("CODOBSGARANTIDO")); }),
            U("O conteúdo 5 do param.CODOBSGARANTIDO,\ncódigo da observação padrão para o Garantido,\nnão existe no "
              "cadastro de Observações para Notas."));
  EXPECT_EQ(MensagemDe([&] { dm->ValidaParametroGarantido(4, QStringLiteral("CODIMPGARANTIDO")); }), QString());
  EXPECT_EQ(MensagemDe([&] { dm->ValidaParametroGarantido(6, QStringLiteral("CODIMPGARANTIDO")); }),
            U("O conteúdo 6 do param.CODIMPGARANTIDO,\ncódigo do imposto para o Garantido,\nnão existe no cadastro de "
              "Impostos."));
  // Zero counts as not set and is not looked up, and a parameter name outside the two known ones
  // is ignored, even with a code that does not exist.
  EXPECT_EQ(MensagemDe([&] { dm->ValidaParametroGarantido(0, QStringLiteral("CODIMPGARANTIDO")); }), QString());
  EXPECT_EQ(MensagemDe([&] { dm->ValidaParametroGarantido(99, QStringLiteral("OUTRA")); }), QString());

  Sql(QStringLiteral("INSERT INTO TSDPAR (CHAVE, CODUSU, TEXTO) VALUES ('SYNC', 0, 'abc')"));
  EXPECT_EQ(dm->ParamTSDPAR(QStringLiteral("SYNC")), QStringLiteral("abc"));
  EXPECT_EQ(dm->ParamTSDPAR(QStringLiteral("NADA")), QString());
  // The order matters: the answer is false until the permission row below is inserted and true
  // right after it.
  EXPECT_FALSE(dm->UsaM2NosTitulos());
  Sql(QStringLiteral("INSERT INTO TSIPER (CODGRUPO, CODUSU, PERMISSAO, TIPOACESSO) VALUES (0, 0, '1230080', 1)"));
  EXPECT_TRUE(dm->UsaM2NosTitulos());
  EXPECT_EQ(dm->ValorGrupoProduto(10), 0);
}

// The lookup returns text whatever the column type: a null becomes an empty text, date and time
// columns show only day, month and year, and numbers use a decimal comma.
TEST_P(RegrasServicos, BuscaCampo) {
  Sql(QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, RECDESP, CODPARC, DTNEG, DTVENC, DHMOV, VLRDESDOB) "
                     "VALUES (77, 1, 1, 1, '2024-01-05', '2024-02-01', '2024-03-04 10:20:30', 12.34567)"));
  const QList<QPair<QString, QVariant>> cond{{QStringLiteral("NUFIN"), 77}};
  EXPECT_EQ(dm->BuscaCampo(QStringLiteral("CODPARCRESP"), QStringLiteral("TGFFIN"), cond), QString());
  // The table name is accepted in lower case, and the time 10:20:30 is dropped from the result.
  EXPECT_EQ(dm->BuscaCampo(QStringLiteral("DHMOV"), QStringLiteral("tgffin"), cond), QStringLiteral("04/03/2024"));
  EXPECT_EQ(dm->BuscaCampo(QStringLiteral("DTNEG"), QStringLiteral("TGFFIN"), cond), QStringLiteral("05/01/2024"));
  // Four decimals are kept with rounding, so 12.34567 becomes 12,3457.
  EXPECT_EQ(dm->BuscaCampo(QStringLiteral("VLRDESDOB"), QStringLiteral("TGFFIN"), cond), QStringLiteral("12,3457"));
  EXPECT_EQ(dm->BuscaCampo(QStringLiteral("CODEMP"), QStringLiteral("TGFFIN")), QStringLiteral("1"));
  EXPECT_EQ(dm->BuscaCampo(QStringLiteral("CODEMP"), QStringLiteral("TGFFIN"), {{QStringLiteral("NUFIN"), 78}}),
            QString());
  // Names from outside are checked before they reach SQL.
  EXPECT_FALSE(MensagemDe([&] { dm->BuscaCampo(QStringLiteral("CODEMP FROM TSIUSU --"), QStringLiteral("TGFFIN")); }).isEmpty());
  EXPECT_FALSE(MensagemDe([&] { dm->BuscaCampo(QStringLiteral("CODEMP"), QStringLiteral("TGFFIN; DROP TABLE X")); }).isEmpty());
  // Values can be bound as parameters but field names can't, so the names in the conditions are
  // checked just like the column and the table.
  EXPECT_FALSE(
      MensagemDe([&] { dm->BuscaCampo(QStringLiteral("CODEMP"), QStringLiteral("TGFFIN"), {{QStringLiteral("1=1 OR NUFIN"), 1}}); })
          .isEmpty());
}

TEST_P(RegrasServicos, EPI) {
  // Employee 5 has job position 30 and function 7. A note holds protective
  // equipment when the item is equipment of the employee's function, whatever
  // the position the equipment row names.
  Sql(QStringLiteral("INSERT INTO TFPFUN (CODEMP, CODFUNC, CODCARGO, CODFUNCAO) VALUES (1, 5, 30, 7)"));
  // Each equipment row differs from the employee in one respect: the first in function, the second
  // in position, the third in company. Only the second may count.
  Sql(QStringLiteral("INSERT INTO TGFEPI (CODEMP, CODCARGO, CODPROD, CODFUNCAO) VALUES (1, 30, 100, 8)"));
  Sql(QStringLiteral("INSERT INTO TGFEPI (CODEMP, CODCARGO, CODPROD, CODFUNCAO) VALUES (1, 99, 101, 7)"));
  Sql(QStringLiteral("INSERT INTO TGFEPI (CODEMP, CODCARGO, CODPROD, CODFUNCAO) VALUES (2, 30, 102, 7)"));
  const struct {
    int nota, produto;
    bool epi;
  } casos[] = {
      {1, 101, true},   // equipment of function 7
      {2, 100, false},  // equipment of the same position, another function
      {3, 102, false},  // equipment of function 7 in another company
  };
  for (const auto& c : casos) {
    // Every case gets a note with a single item, so the result depends on that product alone. All
    // the notes belong to company 1 and employee 5.
    Sql(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, CODFUNC) VALUES (%1, 1, 1, "
                       "'2024-01-01 00:00:00', 5)")
            .arg(c.nota));
    Sql(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD) VALUES (%1, 1, 1, %2)")
            .arg(c.nota)
            .arg(c.produto));
    EXPECT_EQ(dm->NotaTemEPI(c.nota), c.epi) << c.nota;
  }
  // One movement for item 1 of note 1 is enough to show that the lookup uses the sequence as well:
  // item 2 of the same note has none.
  Sql(QStringLiteral("INSERT INTO TGFMEPI (NUNOTA, SEQUENCIA) VALUES (1, 1)"));
  EXPECT_TRUE(dm->ProdutoEhEPI(101));
  EXPECT_FALSE(dm->ProdutoEhEPI(103));
  EXPECT_TRUE(dm->ItemTemMovimentoEPI(1, 1));
  EXPECT_FALSE(dm->ItemTemMovimentoEPI(1, 2));
}

// Field names differ between the two tables, so the values can only arrive by position. The target
// is left in insert state, which lets the caller change fields but also obliges it to post. No
// database is needed, hence a plain TEST.
TEST(CopiaRegistro, PorPosicaoEFicaEmInsercao) {
  db::MemoryTable a, b;
  a.FieldDefs = {{QStringLiteral("X"), db::FieldType::Integer}, {QStringLiteral("Y"), db::FieldType::String, 10}};
  b.FieldDefs = {{QStringLiteral("P"), db::FieldType::Integer}, {QStringLiteral("Q"), db::FieldType::String, 10}};
  a.Open();
  b.Open();
  a.Append();
  a.Fields(0).SetValue(3);
  a.Fields(1).SetValue(QStringLiteral("t"));
  a.Post();
  CopiaRegistro(a, b);
  EXPECT_EQ(b.State(), db::DataSetState::Insert);
  EXPECT_EQ(b.Fields(0).AsInteger(), 3);
  EXPECT_EQ(b.Fields(1).AsString(), QStringLiteral("t"));
}

DV_DB_TEST_SUITE(RegrasServicos);

}  // namespace
