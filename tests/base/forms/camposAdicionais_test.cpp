/*
 * Checks how the additional columns of TDVAD, the ones starting with AD_, are worked into queries.
 * Typically a test builds a query from lines of SQL, lets AdicionaCampos (all groups) or
 * AdicionaCamposGrupo (one group) extend its text and fields, and then opens it so that the
 * database judges the result. The extension comes before Open, and an update object is attached
 * before the extension, which rewrites its statements too. The column list, the flags on dca() and
 * the kept foreign-key queries are shared state, so some tests reset a flag or release the module.
 */
#include <gtest/gtest.h>

#include "platform/db/UpdateSQL.h"
#include "tests/base/forms/camposAdicionaisTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

// Table and column names match whatever their case: tdvad and ad_obs are found. Anything outside
// the dictionary is refused, whether it is an ordinary column such as NOME or text that is no
// plain identifier, such as AD_X;DROP.
TEST_P(CamposAdicionais, DicionarioSoComColunasSeguras) {
  EXPECT_TRUE(dca().TemCamposAdicionais(QStringLiteral("tdvad")));
  EXPECT_FALSE(dca().TemCamposAdicionais(QString()));
  EXPECT_FALSE(dca().TemCamposAdicionais(QStringLiteral("TSIUSU")));
  EXPECT_TRUE(dca().TemColuna(QStringLiteral("TDVAD"), QStringLiteral("ad_obs")));
  for (const char* fora : {"AD_FALTA", "NOME", "AD_X;DROP"})
    EXPECT_FALSE(dca().TemColuna(QStringLiteral("TDVAD"), QString::fromLatin1(fora))) << fora;
  // Later counts rest on this ten: 11 fields once CODIGO is added, and 10 in the grouped query,
  // where two memos drop out and NOME and V come in.
  EXPECT_EQ(dca().Colunas().size(), 10u);
  EXPECT_TRUE(dca().TemCamposSemGrupo(QStringLiteral("TDVAD")));
  // ColunasDeOpcoes appends to the list it is given; JA is there to show that earlier entries
  // survive.
  QStringList opcoes{QStringLiteral("JA")};
  dca().ColunasDeOpcoes(QStringLiteral("TDVAD"), opcoes);
  EXPECT_EQ(opcoes, (QStringList{QStringLiteral("JA"), QStringLiteral("AD_COR")}));
  // Read in group, order, code order.
  EXPECT_EQ(dca().Colunas().front().Coluna, QStringLiteral("AD_OBS"));
  // The group decides first: AD_OBS has none and leads, AD_PRECO belongs to Num and closes the
  // list.
  EXPECT_EQ(dca().Colunas().back().Coluna, QStringLiteral("AD_PRECO"));
}

// One extension of a query. Both sql and esperado are lists of lines, so where a line is inserted
// matters as much as its text. The alias may come with or without its final dot. An empty campos
// skips the comparison of field names, but the query is still opened.
struct CasoSQL {
  const char* nome;
  QStringList sql;
  const char* alias;
  QString grupo;
  QStringList esperado;  // empty: the text is left as it was
  QStringList campos;    // fields the query then has (after opening)
};


// An empty group means the columns without a group, AD_OBS and AD_ATIVO, and not all columns. In
// the select list they end up in reverse dictionary order, as if each were inserted at the same
// place before FROM. In GROUP BY they keep dictionary order and go before the query's own HAVING
// or ORDER BY, or at the end when there is neither.
TEST_P(CamposAdicionais, ExtensaoDoSelect) {
  const QString base = QStringLiteral("SELECT CODIGO, NOME");
  // With alias T a column is selected as T.AD_PRECO AS TAD_PRECO, while GROUP BY takes the bare
  // T.AD_OBS. A star select is left alone because it returns the columns already, but the star of
  // COUNT(*) or of a comment doesn't make one. The COMHAVING line has a HAVING inside its
  // subquery, and the new lines must wait for the outer one. Both markers sit in -- comments that
  // run to the end of the line, so an added column needs a line of its own.
  const std::vector<CasoSQL> casos = {
      {"sem alias, um grupo",
       {base, QStringLiteral("FROM TDVAD"), QStringLiteral("ORDER BY CODIGO")},
       "", QString(),
       {base, QStringLiteral(", AD_ATIVO"), QStringLiteral(", AD_OBS"), QStringLiteral("FROM TDVAD"),
        QStringLiteral("ORDER BY CODIGO")},
       {QStringLiteral("CODIGO"), QStringLiteral("NOME"), QStringLiteral("AD_ATIVO"), QStringLiteral("AD_OBS")}},
      {"alias com ponto",
       {QStringLiteral("SELECT T.CODIGO"), QStringLiteral("FROM TDVAD T")},
       "T.", QStringLiteral(" Num "),
       {QStringLiteral("SELECT T.CODIGO"), QStringLiteral(", T.AD_PRECO AS TAD_PRECO"),
        QStringLiteral(", T.AD_TOTAL AS TAD_TOTAL"), QStringLiteral(", T.AD_QTD AS TAD_QTD"),
        QStringLiteral("FROM TDVAD T")},
       {QStringLiteral("CODIGO"), QStringLiteral("TAD_PRECO"), QStringLiteral("TAD_TOTAL"), QStringLiteral("TAD_QTD")}},
      {"asterisco", {QStringLiteral("SELECT *"), QStringLiteral("FROM TDVAD")}, "", QString(), {}, {}},
      {"alias.*", {QStringLiteral("SELECT T.*, 1 AS UM"), QStringLiteral("FROM TDVAD T")}, "T", QString(), {}, {}},
      {"comentario com asterisco conta como lista",
       {QStringLiteral("SELECT CODIGO /* chave */"), QStringLiteral("FROM TDVAD")},
       "", QString(),
       {QStringLiteral("SELECT CODIGO /* chave */"), QStringLiteral(", AD_ATIVO"), QStringLiteral(", AD_OBS"),
        QStringLiteral("FROM TDVAD")},
       {}},
      {"agrupada: antes do HAVING que nao e marcado COMHAVING",
       {QStringLiteral("SELECT NOME, SUM(VALOR) AS V"), QStringLiteral("FROM TDVAD"),
        QStringLiteral("WHERE CODIGO NOT IN (SELECT CODIGO FROM TDVAD GROUP BY CODIGO HAVING COUNT(*) > 1) -- COMHAVING"),
        QStringLiteral("GROUP BY NOME"), QStringLiteral("HAVING SUM(VALOR) >= 0"), QStringLiteral("ORDER BY NOME")},
       "", QString(),
       {QStringLiteral("SELECT NOME, SUM(VALOR) AS V"), QStringLiteral(", AD_ATIVO"), QStringLiteral(", AD_OBS"),
        QStringLiteral("FROM TDVAD"),
        QStringLiteral("WHERE CODIGO NOT IN (SELECT CODIGO FROM TDVAD GROUP BY CODIGO HAVING COUNT(*) > 1) -- COMHAVING"),
        QStringLiteral("GROUP BY NOME"), QStringLiteral(", AD_OBS"), QStringLiteral(", AD_ATIVO"),
        QStringLiteral("HAVING SUM(VALOR) >= 0"), QStringLiteral("ORDER BY NOME")},
       {QStringLiteral("NOME"), QStringLiteral("V"), QStringLiteral("AD_ATIVO"), QStringLiteral("AD_OBS")}},
      {"agrupada: antes de ORDER BY",
       {QStringLiteral("SELECT T.NOME, COUNT(*) AS N"), QStringLiteral("FROM TDVAD T"),
        QStringLiteral("GROUP BY T.NOME"), QStringLiteral("ORDER BY T.NOME")},
       "T", QString(),
       {QStringLiteral("SELECT T.NOME, COUNT(*) AS N"), QStringLiteral(", T.AD_ATIVO AS TAD_ATIVO"),
        QStringLiteral(", T.AD_OBS AS TAD_OBS"), QStringLiteral("FROM TDVAD T"), QStringLiteral("GROUP BY T.NOME"),
        QStringLiteral(", T.AD_OBS"), QStringLiteral(", T.AD_ATIVO"), QStringLiteral("ORDER BY T.NOME")},
       {QStringLiteral("NOME"), QStringLiteral("N"), QStringLiteral("TAD_ATIVO"), QStringLiteral("TAD_OBS")}},
      {"agrupada: no fim, e HAVING antes de ORDER BY",
       {QStringLiteral("SELECT NOME, MAX(VALOR) AS V"), QStringLiteral("FROM TDVAD"), QStringLiteral("GROUP BY NOME")},
       "", QString(),
       {QStringLiteral("SELECT NOME, MAX(VALOR) AS V"), QStringLiteral(", AD_ATIVO"), QStringLiteral(", AD_OBS"),
        QStringLiteral("FROM TDVAD"), QStringLiteral("GROUP BY NOME"), QStringLiteral(", AD_OBS"),
        QStringLiteral(", AD_ATIVO")},
       {}},
      {"COMGROUP: sem GROUP BY",
       {QStringLiteral("SELECT CODIGO -- COMGROUP"), QStringLiteral("FROM TDVAD")},
       "", QString(),
       {QStringLiteral("SELECT CODIGO -- COMGROUP"), QStringLiteral(", AD_ATIVO"), QStringLiteral(", AD_OBS"),
        QStringLiteral("FROM TDVAD")},
       {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    auto q = Consulta(c.sql);
    // The nullptr means that no list of filter options is collected.
    dca().AdicionaCamposGrupo(QStringLiteral("TDVAD"), QString::fromLatin1(c.alias), nullptr, *q, c.grupo);
    EXPECT_EQ(q->SQL, c.esperado.isEmpty() ? c.sql : c.esperado);
    // Opening puts the text to the database: a stray comma or a column swallowed by a comment
    // fails here even if esperado has the same mistake.
    q->Open();
    if (!c.campos.isEmpty()) EXPECT_EQ(q->FieldNames(), c.campos);
  }
}

// Memo columns stay out of a grouped query, since databases commonly refuse to group by such
// types. The remaining ones, AD_SENHA among them, have to appear both in the select list and in
// GROUP BY.
TEST_P(CamposAdicionais, AgregadaNuncaRecebeMemosNemTextosLongos) {
  auto q = Consulta({QStringLiteral("SELECT NOME, SUM(VALOR) AS V"), QStringLiteral("FROM TDVAD"),
                     QStringLiteral("GROUP BY NOME")});
  // This call takes no group and offers the columns of all of them, so the two memos would turn up
  // here if they were not filtered.
  dca().AdicionaCampos(QStringLiteral("TDVAD"), QString(), nullptr, *q);
  const QString texto = q->SQL.join(QLatin1Char('\n'));
  EXPECT_FALSE(texto.contains(QLatin1String("AD_TEXTO")));
  EXPECT_FALSE(texto.contains(QLatin1String("AD_NOTAS")));
  EXPECT_TRUE(texto.contains(QLatin1String("AD_SENHA")));
  q->Open();  // every selected column is grouped
  // NOME and V, plus ten dictionary columns less the two memos: 2 + 8 = 10.
  EXPECT_EQ(q->FieldCount(), 10);
}

// With SELECT * the text stays as it is and the fields appear only on opening, so that is when
// they are matched to the dictionary by column code. The alias X has no effect on them: the field
// is AD_COR and not XAD_COR.
TEST_P(CamposAdicionais, AsteriscoDaCamposPelosCodigos) {
  auto q = Consulta({QStringLiteral("SELECT * FROM TDVAD")});
  dca().AdicionaCamposGrupo(QStringLiteral("TDVAD"), QStringLiteral("X"), nullptr, *q, QStringLiteral("Extra"));
  EXPECT_EQ(q->SQL, QStringList{QStringLiteral("SELECT * FROM TDVAD")});
  Exec("INSERT INTO TDVAD (CODIGO, AD_COR, AD_SENHA) VALUES (1, 'Azul', 'segredo')");
  q->Open();
  const db::Field& cor = q->FieldByName(QStringLiteral("AD_COR"));
  EXPECT_EQ(cor.DisplayLabel, QStringLiteral("Cor"));
  EXPECT_EQ(cor.Origin, QStringLiteral("TDVAD.AD_COR"));
  // Definicao returns null for a field outside the dictionary, such as NOME below. ASSERT ends the
  // test before the next line would read through a null pointer.
  ASSERT_NE(TdmCamposAdicionais::Definicao(cor), nullptr);
  EXPECT_EQ(TdmCamposAdicionais::Definicao(cor)->Tag, 8);
  EXPECT_EQ(TdmCamposAdicionais::Definicao(q->FieldByName(QStringLiteral("NOME"))), nullptr);
  // The password column: masked on screen, named as a secret, value intact.
  const db::Field& senha = q->FieldByName(QStringLiteral("AD_SENHA"));
  // The mask has five asterisks for a value of seven letters, so it doesn't follow the length.
  // Masking touches DisplayText only; AsString still returns the stored text.
  EXPECT_EQ(senha.DisplayText(), QStringLiteral("*****"));
  EXPECT_TRUE(senha.Secreto);
  EXPECT_FALSE(cor.Secreto);
  EXPECT_EQ(senha.AsString(), QStringLiteral("segredo"));
  // EhSecreto answers from the column name alone, without a field or an open query.
  EXPECT_TRUE(dca().EhSecreto(QStringLiteral("AD_SENHA")));
  EXPECT_FALSE(dca().EhSecreto(QStringLiteral("AD_COR")));
  EXPECT_TRUE(TdmCamposAdicionais::TemCampoAD(*q));
}

// Fields made for a dataset of persistent fields: kind, size, masks, label,
// alignment, tag.
TEST_P(CamposAdicionais, CamposComTipoMascaraERotulo) {
  auto q = Consulta({QStringLiteral("SELECT CODIGO"), QStringLiteral("FROM TDVAD")});
  // One field added by hand makes this a dataset of persistent fields, so the extension has to
  // create the others itself, before Open.
  q->AddField(QStringLiteral("CODIGO"), db::FieldType::Integer);
  EXPECT_FALSE(TdmCamposAdicionais::TemCampoAD(*q));
  dca().AdicionaCampos(QStringLiteral("TDVAD"), QString(), nullptr, *q);
  // An alinhamento of {} is an empty flag set: the definition names no alignment. The size is 0
  // for numbers and dates.
  struct Esperado {
    const char* campo;
    db::FieldType tipo;
    int tamanho;
    const char* mascara;
    const char* formato;
    Qt::Alignment alinhamento;
    int tag;
  };
  const Esperado esperados[] = {
      {"AD_OBS", db::FieldType::String, 100, "", "", Qt::AlignLeft, 0},
      {"AD_ATIVO", db::FieldType::String, 1, "", "", Qt::AlignHCenter, 9},
      {"AD_QTD", db::FieldType::SmallInt, 0, "", "#,##0", Qt::AlignRight, 0},
      {"AD_TOTAL", db::FieldType::Integer, 0, "", "#,##0", {}, 0},
      {"AD_PRECO", db::FieldType::Float, 0, "", "#,##0.00", {}, 0},
      {"AD_DATA", db::FieldType::DateTime, 0, "!99/99/9999;1;_", "", {}, 0},
      {"AD_TEXTO", db::FieldType::Memo, 400, "", "", {}, 0},
      {"AD_NOTAS", db::FieldType::Memo, 0, "", "", {}, 0},
      {"AD_COR", db::FieldType::String, 20, "", "", {}, 8},
  };
  for (const auto& e : esperados) {
    SCOPED_TRACE(e.campo);
    const db::Field* f = q->FindField(QString::fromLatin1(e.campo));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->DataType(), e.tipo);
    EXPECT_EQ(f->Size(), e.tamanho);
    EXPECT_EQ(f->EditMask, QString::fromLatin1(e.mascara));
    EXPECT_EQ(f->DisplayFormat, QString::fromLatin1(e.formato));
    EXPECT_EQ(f->Origin, QStringLiteral("TDVAD.") + QString::fromLatin1(e.campo));
    // Alignment and tag are checked on the dictionary entry, while kind, size and masks are
    // checked on the field itself.
    const TCampoAdicional* d = TdmCamposAdicionais::Definicao(*f);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Alinhamento, e.alinhamento);
    EXPECT_EQ(d->Tag, e.tag);
  }
  // One number has two formats: #,##0 shows it with a thousands separator, and ###0 leaves the
  // separator out while it is edited.
  EXPECT_EQ(TdmCamposAdicionais::Definicao(q->FieldByName(QStringLiteral("AD_QTD")))->FormatoEdicao,
            QStringLiteral("###0"));
  EXPECT_EQ(q->FieldByName(QStringLiteral("AD_OBS")).DisplayLabel, QStringLiteral("Observação"));
  EXPECT_TRUE(TdmCamposAdicionais::TemCampoAD(*q));
  q->Open();
  // CODIGO plus the ten columns. Opening must not add a second set beside the fields made earlier.
  EXPECT_EQ(q->FieldCount(), 11);
}

// The factor 1.0 makes integer columns come out as fractional ones, and their fields are made
// Float to match. Without the flag AD_QTD is SmallInt and AD_TOTAL is Integer.
TEST_P(CamposAdicionais, NumerosComoDecimal) {
  auto q = Consulta({QStringLiteral("SELECT T.CODIGO"), QStringLiteral("FROM TDVAD T")});
  q->AddField(QStringLiteral("CODIGO"), db::FieldType::Integer);
  // The flag belongs to the module, not to the query, so it is put back at once to keep other
  // extensions unaffected. It is read during the extension, and the query keeps its decimal
  // columns when it opens later.
  dca().NumerosComoDecimal = true;
  dca().AdicionaCamposGrupo(QStringLiteral("TDVAD"), QStringLiteral("T"), nullptr, *q, QStringLiteral("Num"));
  dca().NumerosComoDecimal = false;
  EXPECT_EQ(q->SQL, (QStringList{QStringLiteral("SELECT T.CODIGO"), QStringLiteral(", T.AD_PRECO * 1.0 AS TAD_PRECO"),
                                 QStringLiteral(", T.AD_TOTAL * 1.0 AS TAD_TOTAL"),
                                 QStringLiteral(", T.AD_QTD * 1.0 AS TAD_QTD"), QStringLiteral("FROM TDVAD T")}));
  for (const char* c : {"TAD_QTD", "TAD_TOTAL", "TAD_PRECO"})
    EXPECT_EQ(q->FieldByName(QString::fromLatin1(c)).DataType(), db::FieldType::Float) << c;
  Exec("INSERT INTO TDVAD (CODIGO, AD_QTD, AD_PRECO) VALUES (1, 3, 2.5)");
  q->Open();
  EXPECT_DOUBLE_EQ(q->FieldByName(QStringLiteral("TAD_QTD")).AsFloat(), 3.0);
}

// Of the ten columns only AD_COR gives entries, one for each option: its label Cor, then @, then
// the option with its quoted value.
TEST_P(CamposAdicionais, OpcoesParaOFiltro) {
  auto q = Consulta({QStringLiteral("SELECT CODIGO"), QStringLiteral("FROM TDVAD")});
  QStringList opcoes;
  dca().AdicionaCampos(QStringLiteral("TDVAD"), QString(), &opcoes, *q);
  EXPECT_EQ(opcoes, (QStringList{QStringLiteral("Cor@Azul='Azul'"), QStringLiteral("Cor@Verde='Verde'")}));
}

// AD_OBS becomes required only under S; a missing parameter and N both leave it optional. AD_ATIVO
// stays optional in all three rounds.
TEST_P(CamposAdicionais, ObrigatorioSoComParametro) {
  int codigo = 0;
  for (const char* valor : {"", "N", "S"}) {
    SCOPED_TRACE(valor);
    // Releasing the module makes the next dca() start afresh, so it sees the setting of this round
    // and not that of the one before.
    LiberaCamposAdicionais();
    Exec("DELETE FROM TSIPAR WHERE CHAVE = 'OBRIGCAMPOADI'");
    // The empty value stands for no parameter row at all, as the DELETE has just removed it.
    if (*valor) Obrigatorios(valor);
    auto q = Consulta({QStringLiteral("SELECT CODIGO"), QStringLiteral("FROM TDVAD")});
    q->RequestLive = true;
    dca().AdicionaCamposGrupo(QStringLiteral("TDVAD"), QString(), nullptr, *q, QString());
    const bool ativo = QLatin1String(valor) == QLatin1String("S");
    EXPECT_EQ(dca().ObrigatorioAtivo, ativo);
    q->Open();
    EXPECT_EQ(q->FieldByName(QStringLiteral("AD_OBS")).Required, ativo);
    EXPECT_FALSE(q->FieldByName(QStringLiteral("AD_ATIVO")).Required);
    q->Append();
    // Each round needs its own key, because the first two really write their rows: 1 and 2 go in,
    // 3 is refused.
    q->FieldByName(QStringLiteral("CODIGO")).SetAsInteger(++codigo);
    // AD_OBS is left empty on purpose. The message is empty when Post succeeds.
    const QString erro = dvtest::MensagemDe([&] { q->Post(); });
    EXPECT_EQ(erro.isEmpty(), !ativo) << erro.toStdString();
    // A refused Post leaves the new record pending; Cancel drops it.
    q->Cancel();
  }
}

// The extended query writes its extra columns: a live query, and a query
// with an update object extended twice (its statements only once).
TEST_P(CamposAdicionais, ConsultaEstendidaAbreEGrava) {
  auto viva = Consulta({QStringLiteral("SELECT CODIGO, NOME"), QStringLiteral("FROM TDVAD")});
  viva->RequestLive = true;
  dca().AdicionaCamposGrupo(QStringLiteral("TDVAD"), QString(), nullptr, *viva, QString());
  viva->Open();
  viva->Append();
  viva->FieldByName(QStringLiteral("CODIGO")).SetAsInteger(1);
  viva->FieldByName(QStringLiteral("AD_OBS")).SetAsString(QStringLiteral("primeira"));
  viva->FieldByName(QStringLiteral("AD_ATIVO")).SetAsString(QStringLiteral("S"));
  viva->Post();
  EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT AD_OBS FROM TDVAD WHERE CODIGO = 1")).toString(),
            QStringLiteral("primeira"));

  // Declared ahead of q, which keeps a pointer to it: locals are destroyed in reverse order, so
  // the statements outlive their user.
  db::UpdateSQL upd;
  upd.InsertSQL = QStringList{QStringLiteral("INSERT INTO TDVAD (CODIGO, NOME)"), QStringLiteral("VALUES (:CODIGO, :NOME)")};
  upd.ModifySQL = QStringList{QStringLiteral("UPDATE TDVAD SET NOME = :NOME"), QStringLiteral("WHERE CODIGO = :OLD_CODIGO")};
  upd.DeleteSQL = QStringList{QStringLiteral("DELETE FROM TDVAD WHERE CODIGO = :OLD_CODIGO")};
  auto q = Consulta({QStringLiteral("SELECT T.CODIGO, T.NOME"), QStringLiteral("FROM TDVAD T")});
  // Has to be set before the extension, which edits these statements along with the query.
  q->UpdateObject = &upd;
  // This first call is for group Num, yet it also writes columns of other groups into the
  // statements: AD_OBS, which has no group, is in both. The copies taken next must therefore still
  // match after the remaining groups are added.
  dca().AdicionaCamposGrupo(QStringLiteral("TDVAD"), QStringLiteral("T"), nullptr, *q, QStringLiteral("Num"));
  const QStringList insercao = upd.InsertSQL, alteracao = upd.ModifySQL;
  for (const char* grupo : {"Extra", "", "Notas"})
    dca().AdicionaCamposGrupo(QStringLiteral("TDVAD"), QStringLiteral("T"), nullptr, *q, QString::fromLatin1(grupo));
  EXPECT_EQ(upd.InsertSQL, insercao);
  EXPECT_EQ(upd.ModifySQL, alteracao);
  // The closing parenthesis moves to a line of its own so that columns fit in before it: NOME)
  // becomes NOME, then the added columns, then the parenthesis. Exactly two such lines, one for
  // the columns and one for VALUES, show that the statement was extended once. Columns stay bare,
  // while parameters carry the alias, as in :TAD_SENHA, to match the field names of the query.
  EXPECT_EQ(upd.InsertSQL.mid(0, 3), (QStringList{QStringLiteral("INSERT INTO TDVAD (CODIGO, NOME "),
                                                  QStringLiteral(", AD_OBS"), QStringLiteral(", AD_ATIVO")}));
  EXPECT_EQ(upd.InsertSQL.count(QStringLiteral(")")), 2);
  EXPECT_TRUE(upd.InsertSQL.contains(QStringLiteral("VALUES (:CODIGO, :NOME ")));
  EXPECT_TRUE(upd.InsertSQL.contains(QStringLiteral(", :TAD_SENHA")));
  EXPECT_EQ(upd.ModifySQL.mid(0, 2), (QStringList{QStringLiteral("UPDATE TDVAD SET NOME = :NOME"),
                                                  QStringLiteral(", AD_OBS = :TAD_OBS")}));
  // New assignments go in before WHERE, and the DELETE has nothing to gain from extra columns.
  EXPECT_EQ(upd.ModifySQL.last(), QStringLiteral("WHERE CODIGO = :OLD_CODIGO"));
  EXPECT_EQ(upd.DeleteSQL.size(), 1);

  q->Open();
  // Row 1 is the one written through the live query above.
  ASSERT_TRUE(q->Locate(QStringLiteral("CODIGO"), {1}));
  q->Edit();
  q->FieldByName(QStringLiteral("TAD_QTD")).SetAsInteger(7);
  q->FieldByName(QStringLiteral("TAD_COR")).SetAsString(QStringLiteral("Verde"));
  q->Post();
  q->Append();
  q->FieldByName(QStringLiteral("CODIGO")).SetAsInteger(2);
  q->FieldByName(QStringLiteral("TAD_PRECO")).SetAsFloat(1.5);
  q->Post();
  EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT AD_QTD FROM TDVAD WHERE CODIGO = 1")).toInt(), 7);
  EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT AD_COR FROM TDVAD WHERE CODIGO = 1")).toString(),
            QStringLiteral("Verde"));
  // The UPDATE assigns AD_OBS as well, so the value read on opening has to be sent back unchanged
  // and not as NULL.
  EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT AD_OBS FROM TDVAD WHERE CODIGO = 1")).toString(),
            QStringLiteral("primeira"));
  EXPECT_DOUBLE_EQ(dm->dba.SelectValue(QStringLiteral("SELECT AD_PRECO FROM TDVAD WHERE CODIGO = 2")).toDouble(), 1.5);
}

TEST_P(CamposAdicionais, ConsultaDaChaveEstrangeira) {
  // The reference is what remains of the constraint name after FK_, the table and an underscore.
  // It is cut to 20 characters: thirty R come back as twenty.
  EXPECT_EQ(TdmCamposAdicionais::ReferenciaFK(QStringLiteral("TDVAD"), QStringLiteral("FK_TDVAD_CLI_TSIUSU")),
            QStringLiteral("CLI_TSIUSU"));
  EXPECT_EQ(TdmCamposAdicionais::ReferenciaFK(QStringLiteral("TDVAD"), QStringLiteral("FK_TDVAD_") + QString(30, 'R')),
            QString(20, 'R'));
  // TSITAB tells the key column of a table, and TSICVT holds the lookup query for a column.
  Exec("INSERT INTO TSITAB (NUTABSIS, CODTABELA, NOMETAB, CODCHAVE) VALUES (8, 'TSIUSU', 'Usuarios', 'CODUSU')");
  Exec("INSERT INTO TSICVT (COLCON, COLRET, COLEXIBE, CONSULTA) VALUES "
       "('AD_CLIENTE', 'CODUSU', 'NOMEUSU', 'SELECT CODUSU, NOMEUSU FROM TSIUSU ORDER BY 1')");
  // No COLEXIBE here: the key column is then also the one shown.
  Exec("INSERT INTO TSICVT (COLCON, COLRET, CONSULTA) VALUES ('CODUSU', 'CODUSU', 'SELECT CODUSU FROM TSIUSU')");
  // Two texts that must not run: this one is no SELECT, and the next begins as one but carries a
  // second statement after the semicolon.
  Exec("INSERT INTO TSICVT (COLCON, COLRET, CONSULTA) VALUES ('AD_RUIM', 'CODUSU', 'DELETE FROM TSIUSU')");
  Exec("INSERT INTO TSICVT (COLCON, COLRET, CONSULTA) VALUES "
       "('AD_DUAS', 'CODUSU', 'SELECT CODUSU FROM TSIUSU; UPDATE TSIUSU SET NOMEUSU = NULL')");
  const qint64 usuarios = dm->dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TSIUSU")).toLongLong();
  struct Caso {
    const char* referencia;
    const char* coluna;
    const char* chave;  // nullptr: no lookup
    const char* exibido;
  };
  // CLIENTE finds its query through AD_CLIENTE. AD_OUTRA and AD_MAIS have no row of their own, so
  // TSIUSU at the end of the reference leads to CODUSU and its row. An empty reference gives no
  // lookup, even though AD_CLIENTE has one.
  const Caso casos[] = {
      {"CLIENTE", "AD_CLIENTE", "CODUSU", "NOMEUSU"},
      {"X_TSIUSU", "AD_OUTRA", "CODUSU", "CODUSU"},  // by the key column of the named table
      {"TSIUSU", "AD_MAIS", "CODUSU", "CODUSU"},
      {"RUIM", "AD_RUIM", nullptr, nullptr},
      {"DUAS", "AD_DUAS", nullptr, nullptr},
      {"X_TSIXYZ", "AD_NADA", nullptr, nullptr},
      {"", "AD_CLIENTE", nullptr, nullptr},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.referencia);
    const TConsultaFK fk = DmCamposAdicionais().ConsultaFK(QString::fromLatin1(c.referencia), QString::fromLatin1(c.coluna));
    if (!c.chave) {
      EXPECT_EQ(fk.Consulta, nullptr);
      continue;
    }
    ASSERT_NE(fk.Consulta, nullptr);
    EXPECT_TRUE(fk.Consulta->Active());
    EXPECT_EQ(fk.Consulta->RecordCount(), usuarios);
    EXPECT_EQ(fk.CampoChave, QString::fromLatin1(c.chave));
    EXPECT_EQ(fk.CampoExibido, QString::fromLatin1(c.exibido));
  }
  // Kept by reference text.
  EXPECT_EQ(DmCamposAdicionais().ConsultaFK(QStringLiteral("CLIENTE"), QStringLiteral("AD_OUTRA")).Consulta,
            DmCamposAdicionais().ConsultasFK.value(QStringLiteral("CLIENTE")).Consulta);
  // The DELETE would have lowered this count, and the UPDATE would have brought it to zero.
  EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TSIUSU WHERE NOMEUSU IS NOT NULL")).toLongLong(),
            usuarios);
}

DV_DB_TEST_SUITE(CamposAdicionais);

}  // namespace
