// The price query's rules without a window: group hierarchy bounds, quick
// filters and pseudo-column conditions as bound SQL, the stock statement by
// grouping, promotional prices by rule and kind, quantity steps, the
// discount edit, alternative-unit stock and the chosen-products totals.
#include <gtest/gtest.h>

#include "pricing/unidadesAlternativas.h"
#include "commercial/purchasing/consPreEstRegras.h"
#include "platform/Exception.h"
#include "tests/support/ErrosDoTeste.h"

using namespace consPreEst;
using num::Decimal;

// The lambda delays the expression so that MensagemDe can run it and return the text of its error.
// The whole message is compared, so a different error fails too, and fromUtf8 is needed for the
// accented letters in the expected texts.
#define EXPECT_THROW_MSG(expr, msg) EXPECT_EQ(dvtest::MensagemDe([&] { expr; }), QString::fromUtf8(msg))

namespace {

// Built from text so that figures such as 0.9 are exact instead of coming through a double. The
// result is dereferenced unchecked, so pass only literals that read as numbers.
Decimal D(const char* t) { return *Decimal::DeTexto(QString::fromLatin1(t)); }

// Looks a bound value up by parameter name and returns it as text, whatever type was bound.
QString Param(const TCondicoes& c, const char* nome) {
  for (const auto& p : c.Params)
    if (p.first == QLatin1String(nome)) return p.second.value.toString();
  // A marker instead of an empty text, so that a parameter that was never added differs from one
  // bound to an empty value.
  return QStringLiteral("<none>");
}

}  // namespace

// The bound comes from filling the trailing mask groups that are all zeros with nines. With
// 9.99.999, code 102000 reads 1.02.000 and ends at 1.02.999, while 100000 reads 1.00.000 and ends
// at 1.99.999. A last group other than zero leaves the code as its own limit.
TEST(ConsPreEstRegras, GroupHierarchyBound) {
  struct Caso {
    const char* mascara;
    qint64 codigo, limite;
  } casos[] = {
      {"9.99.999", 102000, 102999},  // a synthetic level: the group and its children
      {"9.99.999", 102003, 102003},  // an analytic group: itself
      {"9.99.999", 100000, 199999},
      {"99.99", 1000, 1099},
      {"", 102000, 0},  // no mask: no bound
  };
  for (const Caso& c : casos)
    EXPECT_EQ(LimiteGrupoHierarquico(QString::fromLatin1(c.mascara), c.codigo), c.limite) << c.mascara << c.codigo;
}

TEST(ConsPreEstRegras, PatternsEscapeWhatTheUserTyped) {
  // The pattern's escape character is the exclamation mark, so a typed %, _ or ! gets one in front
  // and matches literally. Only the outer % signs act as wildcards. The quote is left as it is
  // because the pattern is bound, not written into the SQL.
  EXPECT_EQ(PadraoContem(QStringLiteral("50% d'água_1!")), QStringLiteral("%50!% d'água!_1!!%"));
  TFiltroPadrao f;
  f.Descricao = QStringLiteral("abc");
  f.Marca = QStringLiteral("xy");
  f.Grupo = 102000;
  // The mask turns the single group 102000 into a range, whose upper end is checked below as
  // QGRUPOFIM = 102999.
  f.MascaraGrupo = QStringLiteral("9.99.999");
  const TCondicoes c = FiltroRapidoPadrao(f);
  EXPECT_EQ(c.Linhas.join(QString()),
            QStringLiteral(" AND (CODGRUPOPROD >= :QGRUPO AND CODGRUPOPROD <= :QGRUPOFIM)"
                           " AND (DESCRPROD LIKE :QDESCR ESCAPE '!') AND (UPPER(MARCA) LIKE :QMARCA ESCAPE '!')"));
  EXPECT_EQ(Param(c, "QDESCR"), QStringLiteral("%abc%"));
  // The brand's pattern is raised to upper case because the condition compares it with
  // UPPER(MARCA). The description's condition has no UPPER, and its pattern keeps the case that
  // was typed.
  EXPECT_EQ(Param(c, "QMARCA"), QStringLiteral("%XY%"));
  EXPECT_EQ(Param(c, "QGRUPOFIM"), QStringLiteral("102999"));
  f = {};
  f.Codigo = QStringLiteral("12a");
  EXPECT_THROW_MSG(FiltroRapidoPadrao(f), "Código inválido.");
  // Spaces around the code are dropped before it is read, while the letter in "12a" above is
  // refused rather than cut off to leave 12.
  f.Codigo = QStringLiteral(" 12 ");
  EXPECT_EQ(Param(FiltroRapidoPadrao(f), "QCODPROD"), QStringLiteral("12"));
}

TEST(ConsPreEstRegras, AlternativeFilterOrsTheTickedColumns) {
  TFiltroAlternativo f;
  f.Texto = QStringLiteral("12");
  f.Codigo = f.Descricao = true;
  TCondicoes c = FiltroRapidoAlternativo(f);
  // The ORed conditions stand inside one outer pair of parentheses. AND binds tighter than OR in
  // SQL, so without the pair the second condition would let rows past the rest of the WHERE.
  EXPECT_EQ(c.Linhas, QStringList{QStringLiteral(" AND ( (CODPROD = :ACODPROD) OR (DESCRPROD LIKE :ADESCR ESCAPE '!'))")});
  f.Texto = QStringLiteral("abc");  // not an integer: no code condition
  c = FiltroRapidoAlternativo(f);
  EXPECT_EQ(c.Linhas, QStringList{QStringLiteral(" AND ( (DESCRPROD LIKE :ADESCR ESCAPE '!'))")});
  // With no column ticked there must be no line at all, since an empty pair of parentheses would
  // be invalid SQL.
  f.Codigo = f.Descricao = false;
  EXPECT_TRUE(FiltroRapidoAlternativo(f).Linhas.isEmpty());
}

TEST(ConsPreEstRegras, PseudoColumnsBecomeBoundExpressions) {
  // The filter arrives split over several lines, with markers beginning with two underscores in
  // place of real columns and its values already named as :FLT parameters.
  QStringList sql{QStringLiteral("WHERE ATIVO = 'S'"), QStringLiteral(" AND ( (__TUDO LIKE :FLT1) AND"),
                  QStringLiteral(" (__CODPROPARC = :FLT2) )")};
  Parametros p;
  SubstituiPseudoColunas(sql, p, 77);
  // One marker spreads over several columns that all reuse :FLT1. The parameter name is kept, so
  // the value bound to it by the filter still applies.
  EXPECT_TRUE(sql[1].contains(QLatin1String("(DESCRPROD LIKE :FLT1 OR REFERENCIA LIKE :FLT1 OR UPPER(COMPLDESC) LIKE "
                                            "UPPER(:FLT1)")))
      << sql[1].toStdString();
  EXPECT_TRUE(sql[2].contains(QLatin1String("PAP.CODPARC = :PSCODPARC AND (UPPER(PAP.CODPROPARC) = UPPER(:FLT2))")));
  // Only PSCODPARC is added to the list, carrying the 77 passed in as the partner. The :FLT values
  // are not added here.
  ASSERT_EQ(p.size(), 1);
  EXPECT_EQ(p[0].second.value.toLongLong(), 77);

  QStringList autores{QStringLiteral(" (__AUTOR LIKE :FLT1) AND (__TIPOAUTOR = :FLT2)")};
  SubstituiPseudoColunas(autores, p, 0);
  // The author's name condition is replaced by a neutral 1 = 1 and moves into the EXISTS built for
  // the author's type. Name and type are thus tested in the same subquery, and the AND between the
  // two places stays valid.
  EXPECT_TRUE(autores[0].startsWith(QLatin1String(" (1 = 1) AND (EXISTS (SELECT 1 FROM TGFPRA PRA, TGFAUT AUT, TGFTAU")));
  EXPECT_TRUE(autores[0].contains(QLatin1String("UPPER(AUT.NOMEAUTOR) LIKE UPPER(:FLT1)")));

  QStringList ruim{QStringLiteral(" (__PERFIL IS NULL)")};
  // A marker condition that cannot be rewritten stops with an error instead of reaching the
  // database as a column that does not exist.
  EXPECT_THROW_MSG(SubstituiPseudoColunas(ruim, p, 0), "Filtros inválidos.");
}

TEST(ConsPreEstRegras, ProductOrder) {
  // Of a list of columns only the first is used for sorting; ORDEMMEDIDA is then added as the
  // tie-breaker.
  EXPECT_EQ(OrdemProduto(QStringLiteral("DESCRPROD, REFERENCIA"), QString(), true),
            QStringLiteral("DESCRPROD, ORDEMMEDIDA"));
  // When the tie-breaker itself is chosen, the description still comes first and the direction
  // goes to ORDEMMEDIDA, so the sizes of one product stay together.
  EXPECT_EQ(OrdemProduto(QStringLiteral("ORDEMMEDIDA"), QString(), false), QStringLiteral("DESCRPROD, ORDEMMEDIDA Desc"));
  // The descending order belongs to the chosen column only; the tie-breaker stays ascending.
  EXPECT_EQ(OrdemProduto(QStringLiteral("CODPROD"), QString(), false), QStringLiteral("CODPROD Desc, ORDEMMEDIDA"));
  // A pseudo-column sorts by its own name, never by its marker origin.
  EXPECT_EQ(OrdemProduto(QStringLiteral("TUDO"), QStringLiteral("__TUDO"), true), QStringLiteral("TUDO, ORDEMMEDIDA"));
}

TEST(ConsPreEstRegras, StockStatementByGrouping) {
  TAgrupamentoEstoque a;  // company, location, batch; partners summed
  TSQLEstoque s = SQLEstoque(a, {}, QStringLiteral("ESTOQUE"), false);
  const QString t = s.Linhas.join(QLatin1Char('\n'));
  EXPECT_TRUE(s.Agrupado);
  EXPECT_TRUE(t.contains(QLatin1String("SUM(EST.ESTOQUE) AS ESTOQUE")));
  // The partner is not part of this grouping, so its table must not appear in the statement.
  EXPECT_FALSE(t.contains(QLatin1String("TGFPAR")));
  EXPECT_TRUE(t.contains(QLatin1String("GROUP BY EST.CODEMP, EST.CODLOCAL, LOC.DESCRLOCAL, EST.CONTROLE,")));
  // The sort is by position. Company, location code, location description and batch take the first
  // four places, which puts the stock fifth. Any change to the selected columns has to move this
  // number along.
  EXPECT_TRUE(t.endsWith(QLatin1String("ORDER BY 5 Desc")));

  a.Local = false;  // the stock column moves up two places
  EXPECT_TRUE(SQLEstoque(a, {}, QStringLiteral("ESTOQUE"), true).Linhas.last().endsWith(QLatin1String("BY 3")));

  struct Caso {
    bool maior, total;
    const char* having;
  } casos[] = {
      {true, true, "HAVING SUM(EST.ESTOQUE) > 0 AND (SUM(EST.ESTOQUE) - SUM(EST.RESERVADO)"},
      {true, false, "HAVING SUM(EST.ESTOQUE) > 0"},
      {false, true, "HAVING (SUM(EST.ESTOQUE) - SUM(EST.RESERVADO)"},
  };
  for (const Caso& c : casos) {
    a.MaiorZero = c.maior;
    a.TotalMaiorZero = c.total;
    // The grouping still has the location switched off from above; only the two HAVING switches
    // change between the cases.
    const QStringList l = SQLEstoque(a, {QStringLiteral("(EST.CODEMP = :FLT1)")}, {}, true).Linhas;
    // The filter stands in the WHERE, before GROUP BY and HAVING.
    const int filtro = static_cast<int>(l.indexOf(QStringLiteral(" AND ((EST.CODEMP = :FLT1)")));
    // A failed search gives -1, and the offsets below would then read unrelated lines, so the test
    // has to stop here. The filter line leaves one parenthesis open, which is why GROUP BY comes
    // two lines later and not on the next one.
    ASSERT_GE(filtro, 0);
    EXPECT_TRUE(l[filtro + 2].startsWith(QLatin1String("GROUP BY")));
    EXPECT_TRUE(l[filtro + 3].startsWith(QLatin1String(c.having))) << l[filtro + 3].toStdString();
  }

  // The WHERE is applied to single stock rows before they are summed, so a quantity filter there
  // would drop rows from the sum instead of testing the total. It is refused while grouping.
  EXPECT_THROW_MSG(SQLEstoque({}, {QStringLiteral("(EST.ESTOQUE > :FLT1)")}, {}, true),
                   "O campo ESTOQUE não pode ser usado no filtro quando agrupando estoque.");
  TAgrupamentoEstoque sem;
  sem.Parceiro = true;  // nothing grouped: a quantity filter is fine
  EXPECT_FALSE(SQLEstoque(sem, {QStringLiteral("(EST.ESTOQUE > :FLT1)")}, {}, true).Agrupado);
  TAgrupamentoEstoque soma;
  // Companies are merged by EMPSOMA, which takes the first place in GROUP BY; grouping by the
  // company's own code ahead of it would keep them apart.
  soma.EmpresaSoma = true;
  EXPECT_TRUE(SQLEstoque(soma, {}, {}, true).Linhas.join(QLatin1Char(' ')).contains(
      QLatin1String("GROUP BY EMP.EMPSOMA,")));
}

TEST(ConsPreEstRegras, PromotionOfAPriceRow) {
  TRegraDesconto tabela2;
  tabela2.CodTab = 2;
  tabela2.NuPromocao = 5;
  tabela2.VlrDesc = D("5");
  // CodTab is left at its default, which makes this the general rule, used for a table that has no
  // rule of its own.
  TRegraDesconto todas;
  todas.NuPromocao = 6;
  todas.Percentual = D("10");
  TRegraDesconto passos;
  passos.CodTab = 4;
  passos.NuPromocao = 7;
  passos.Percentual = D("10");
  // A rule by quantity has no single price, so the result carries only the promotion's number and
  // leaves the price empty.
  passos.PorQuantidade = true;
  struct Caso {
    const char* nome;
    QList<TRegraDesconto> regras;
    int codTab;
    const char* promocao;  // nullptr: none
    int nuPromocao;
  } casos[] = {
      {"table's own value rule", {tabela2}, 2, "95", 5},
      {"other table, no general rule", {tabela2}, 3, nullptr, 0},
      {"other table, general rule", {tabela2, todas}, 3, "90", 6},
      {"quantity rule: steps, no price", {passos}, 4, nullptr, 7},
  };
  // Table 2 takes its own rule, 100 - 5 = 95, and table 3 falls back to the general one, 100 less
  // 10% = 90. With tabela2 alone, table 3 gets neither a price nor a promotion number.
  for (const Caso& c : casos) {
    const TPromocaoPreco r = PromocaoTabela(D("100"), c.codTab, c.regras, {});
    EXPECT_EQ(r.Promocao.has_value(), c.promocao != nullptr) << c.nome;
    // Both sides are tested before the dereference, so a missing price is reported by the check
    // above and does not break the run.
    if (c.promocao && r.Promocao) EXPECT_EQ(*r.Promocao, D(c.promocao)) << c.nome;
    EXPECT_EQ(r.NuPromocao, c.nuPromocao) << c.nome;
  }
  // Without rules the product's own figures decide: value, then percentage,
  // then a fixed price.
  EXPECT_EQ(*PromocaoTabela(D("33.33"), 1, {}, {D("15"), {}, {}}).Promocao, D("28.33"));
  // Both figures are given and the amount wins: 100 - 2 = 98, not the 85 that 15% would give.
  EXPECT_EQ(*PromocaoTabela(D("100"), 1, {}, {D("15"), D("2"), {}}).Promocao, D("98"));
  EXPECT_FALSE(PromocaoTabela(D("100"), 1, {}, {}).Promocao);

  // By the promotion's kind.
  EXPECT_EQ(*PromocaoPorTipo(QStringLiteral("D"), 3, D("33.333"), D("10"), {}, {}), D("30"));
  EXPECT_EQ(*PromocaoPorTipo(QStringLiteral("V"), 2, D("50"), {}, D("7.5"), {}), D("42.5"));
  EXPECT_EQ(*PromocaoPorTipo(QStringLiteral("P"), 2, D("50"), {}, {}, D("39.9")), D("39.9"));
  // An unknown kind gives no promotional price, rather than the full price passed off as one.
  EXPECT_FALSE(PromocaoPorTipo(QStringLiteral("X"), 2, D("50"), {}, {}, {}));

  // The discount is rounded first: 3.3333% of 19.99 is about 0.6663, so 0.67. The price is then
  // 19.99 - 0.67 = 19.32, and the two figures shown add up to the original price.
  const TPassoDesconto p = PassoDesconto(D("3.3333"), D("19.99"));
  EXPECT_EQ(p.VlrDesc, D("0.67"));
  EXPECT_EQ(p.Preco, D("19.32"));
}

TEST(ConsPreEstRegras, DiscountEdit) {
  struct Caso {
    const char* texto;
    const char* perc;
    const char* fator;
  } casos[] = {{"10", "0", "0.9"}, {"12,5", "12.5", "0.875"}, {"150", "0", "1"}, {"-1", "0", "1"}, {"abc", "0", "1"}};
  // The factor is what a price is multiplied by: 12,5 gives 1 - 0.125 = 0.875, with the comma read
  // as the decimal separator. A percentage above 100, a negative one or text that is not a number
  // gives 1, which leaves the price unchanged.
  for (const Caso& c : casos) {
    const TDescontoDigitado d = DescontoDigitado(QString::fromLatin1(c.texto));
    EXPECT_EQ(d.Fator, D(c.fator)) << c.texto;
  }
  EXPECT_EQ(DescontoDigitado(QStringLiteral("12,5")).Percentual, D("12.5"));
}

TEST(ConsPreEstRegras, AlternativeUnitsOneConversion) {
  struct Caso {
    const char* nome;
    const char* quantidade;
    const char* tipo;
    const char* estoque;
    const char* esperado;  // nullptr: cannot convert
    const char* preco;     // of 2.50 in the product's unit
    const char* texto;
  } casos[] = {
      {"box of 12", "12", "M", "36", "3", "30", "CX contendo 12  UN"},
      {"blank kind is M", "12", " ", "36", "3", "30", "CX contendo 12  UN"},
      {"grams in a kilo", "1000", "D", "2.5", "2500", "0.0025", "UN contendo 1000  CX"},
      {"M with zero", "0", "M", "36", nullptr, "0", "CX contendo 0  UN"},
  };
  for (const Caso& c : casos) {
    // With M the stock is divided by the quantity, 36 / 12 = 3, and with D it is multiplied, 2.5 *
    // 1000 = 2500. D also swaps the two units in the text. M with zero cannot divide, so the stock
    // is empty while the text is still built.
    const TEstoqueAlternativo e = EstoqueNaUnidade(QStringLiteral("UN"), QStringLiteral("CX"), D(c.quantidade),
                                                   QString::fromLatin1(c.tipo), D(c.estoque), {}, {});
    EXPECT_EQ(e.Estoque.has_value(), c.esperado != nullptr) << c.nome;
    if (c.esperado && e.Estoque) EXPECT_EQ(*e.Estoque, D(c.esperado)) << c.nome;
    EXPECT_EQ(e.Texto, QString::fromLatin1(c.texto)) << c.nome;
    // The price goes the opposite way to the stock, 2.5 * 12 = 30 for the box, so the stock's
    // total value holds: 36 at 2.50 and 3 at 30 are both 90.
    EXPECT_EQ(unidades::PrecoNaUnidade(D("2.5"), {D(c.quantidade), QString::fromLatin1(c.tipo), {}}),
              D(c.preco))
        << c.nome;
  }
  // The price of a unit with MULTIPVLR, and the reverse conversion.
  EXPECT_EQ(unidades::PrecoNaUnidade(D("2.5"), {D("12"), QStringLiteral("M"), D("0.9")}), D("27"));
  EXPECT_EQ(*unidades::QtdDaUnidade(D("3"), {D("12"), QStringLiteral("M"), {}}), D("36"));
}

TEST(ConsPreEstRegras, BatchHintAndExpiry) {
  // The type letter decides which field holds the value: T reads the text, N the number and L the
  // S flag. The other fields stay empty.
  TAtributoLote texto{QStringLiteral("Origem"), QStringLiteral("T"), {}, {}, {}, {}, QStringLiteral("MG")};
  TAtributoLote numero{QStringLiteral("Umidade"), QStringLiteral("N"), {}, {}, 12.5, {}, {}};
  TAtributoLote logico{QStringLiteral("Tratado"), QStringLiteral("L"), {}, QStringLiteral("S"), {}, {}, {}};
  // Numbers are shown with two decimals and a comma, and the stored S becomes Sim. The attributes
  // keep the order of the list, one to a line after the batch.
  EXPECT_EQ(HintLote(QStringLiteral("L1"), {texto, numero, logico}),
            QStringLiteral("Lote=L1\nOrigem=MG\nUmidade=12,50\nTratado=Sim"));
  EXPECT_EQ(DiasParaVencimento(QDate(2024, 2, 27), QDate(2024, 3, 1)), 3);  // across a leap day
  // The second date is the expiry, so a negative count means that the batch has already expired.
  EXPECT_EQ(DiasParaVencimento(QDate(2024, 3, 1), QDate(2024, 2, 29)), -1);
}

TEST(ConsPreEstRegras, PromotionByCompanyAndLocation) {
  const TEmpresasUsuario u1 = EmpresasUsuario(1);
  // The twin of company 1 is 501, and 502 has none. The commas on both sides make a search match
  // whole codes only: ",1," is not found inside ",501,".
  EXPECT_EQ(u1.Gemea, QStringLiteral(",501,"));
  EXPECT_EQ(EmpresasUsuario(502).Gemea, QStringLiteral(",,"));
  struct Caso {
    const char* nome;
    const char* empresas;
    const char* locais;
    int emp, local;
    bool promocao;
  } casos[] = {
      {"every company, every location", ",TODOS,", ",TODOS,", 2, 9, true},
      {"the user's company, its location", ",1,2,", ",5,", 1, 5, true},
      {"the user's twin", ",501,", ",TODOS,", 501, 5, true},
      {"another company of the list", ",1,2,", ",TODOS,", 2, 5, false},
      {"a company outside the list", ",3,", ",TODOS,", 3, 5, false},
      {"another location", ",1,", ",5,", 1, 6, false},
  };
  for (const Caso& c : casos)
    EXPECT_EQ(EstoqueEmPromocao(QLatin1String(c.empresas), QLatin1String(c.locais), c.emp, c.local, u1), c.promocao)
        << c.nome;
  // The same company test without a stock row, so no location is involved.
  EXPECT_TRUE(PromocaoDoUsuario(QStringLiteral(",501,"), u1));
  EXPECT_FALSE(PromocaoDoUsuario(QStringLiteral(",2,"), u1));
}

TEST(ConsPreEstRegras, ProductRowColours) {
  EXPECT_EQ(CoresProduto(true, 255, 0).Fundo, QColor(Qt::yellow));  // the promotion wins
  const TCoresLinha c = CoresProduto(false, 0x0000FF, 0xFF8000);      // stored as blue-green-red
  // The lowest byte is red, so 0x0000FF is pure red; 0xFF8000 splits into blue 255, green 128 and
  // red 0.
  EXPECT_EQ(c.Fonte, QColor(255, 0, 0));
  EXPECT_EQ(c.Fundo, QColor(0, 128, 255));
  // A null colour must stay invalid and not turn into 0, which would be black.
  EXPECT_FALSE(CoresProduto(false, QVariant(), QVariant()).Fundo.isValid());
}

TEST(ConsPreEstRegras, ChosenProductsTotals) {
  // Each line is quantity, list price and selling price. The totals are 1 * 50 + 2 * 10 = 70 and 1
  // * 45 + 2 * 12 = 69.
  const TTotaisCarrinho t = TotaisCarrinho({{D("1"), D("50"), D("45")}, {D("2"), D("10"), D("12")}});
  EXPECT_EQ(t.PrecoTotal, D("70"));
  EXPECT_EQ(t.ValorTotal, D("69"));
  EXPECT_EQ(t.DescontoTotal, D("5"));  // only the lines sold below their price
  // The percentage uses the net difference, (70 - 69) / 70 = 1.43%, and not the discount total of
  // 5, which leaves out the line sold above its price.
  EXPECT_EQ(t.PercDesc.Arredonda(2), D("1.43"));
  // A sale above the list price gives zero, not a negative discount.
  EXPECT_EQ(TotaisCarrinho({{D("1"), D("10"), D("11")}}).PercDesc, Decimal());
  // A lower end that is not a number becomes 0 and an empty upper end becomes 999, which together
  // span the whole range.
  EXPECT_EQ(FaixaEmpresas(QStringLiteral("a"), QString()), (QPair<int, int>(0, 999)));
  // The change is measured against the current cost: (10 - 8) / 10 = 20%, not the 25% it would be
  // over the earlier cost of 8.
  EXPECT_EQ(VariacaoCusto(D("10"), D("8")), D("20"));
  EXPECT_EQ(VariacaoCusto(D("10"), Decimal()), Decimal());  // no earlier purchase
  // Zero days stands for no choice and becomes 360; a larger figure is not capped.
  EXPECT_EQ(DiasPendencias(0), 360);
  EXPECT_EQ(DiasPendencias(400), 400);
  // A negative quantity is raised to zero, and with the switch off the result is zero whatever the
  // quantity.
  EXPECT_EQ(QuantidadeLevar(true, D("-2")), Decimal());
  EXPECT_EQ(QuantidadeLevar(true, D("7")), D("7"));
  EXPECT_EQ(QuantidadeLevar(false, D("7")), Decimal());
}

// The detail lists sort by their columns' positions; a name the list does
// not select (a settings row edited by hand) sorts by its first column.
TEST(ConsPreEstRegras, DetailListOrder) {
  const QStringList cols{QStringLiteral("SERIE"), QStringLiteral("DTNEG"), QStringLiteral("CODEMP")};
  const struct {
    const char* coluna;
    bool asc;
    const char* esperado;
  } casos[] = {{"dtneg", true, "ORDER BY 2, 3, 2 Desc"},
               {"CODEMP", false, "ORDER BY 3 Desc, 3, 2 Desc"},
               {"SERIE; DELETE FROM TGFSER", true, "ORDER BY 1, 3, 2 Desc"}};
  // Positions count from 1 and names match in any case, so dtneg is 2. The fixed columns CODEMP
  // and DTNEG DESC follow as 3 and 2 Desc, even when one of them is already the chosen column.
  // Since only positions are written, the text of an unknown name does not enter the statement.
  for (const auto& c : casos)
    EXPECT_EQ(consPreEst::OrdemLista(cols, QLatin1String(c.coluna), c.asc, {QStringLiteral("CODEMP"), QStringLiteral("DTNEG DESC")}),
              QLatin1String(c.esperado))
        << c.coluna;
  // A click on the column already sorted reverses its direction, ignoring case; a click on another
  // column starts ascending, whatever the direction was before.
  EXPECT_FALSE(consPreEst::DirecaoClique(QStringLiteral("SERIE"), QStringLiteral("serie"), true));
  EXPECT_TRUE(consPreEst::DirecaoClique(QStringLiteral("SERIE"), QStringLiteral("DTNEG"), false));
}
