// The selection hub's rules that need no widget: letters and their
// families, the filter panel's pairs and intervals, the order of marked
// rows, sorting refusals, invoicing-date checks, the item grid's values and
// the TOP lists read from parameters.
#include <gtest/gtest.h>

#include <cmath>

#include "commercial/central/selecaoRegras.h"
#include "platform/db/Field.h"
#include "platform/db/MemoryTable.h"
#include "platform/os/DateTime.h"
#include "tests/support/ErrosDoTeste.h"

namespace selecaoRegras_test {

using num::Decimal;
// The parse result is dereferenced unchecked, so pass only literals that form a valid decimal,
// such as "32.6667".
Decimal D(const char* t) { return *Decimal::DeTexto(QString::fromLatin1(t)); }

// One table checks three functions per letter: the letter it generates, its family and its hub
// code. X shows the fallback for a letter outside the families: nothing generated, group 9 and
// code 0.
TEST(SelecaoLetras, GeradaFamiliaECodigoCentral) {
  const struct {
    char listada, gerada;
    int grupo, codigo;
  } casos[] = {{'P', 'V', 1, 1}, {'D', 'V', 1, 3}, {'V', 'D', 1, 2}, {'O', 'C', 2, 1}, {'E', 'C', 2, 3},
               {'C', 'E', 2, 2}, {'J', 'Q', 3, 1}, {'Q', 'L', 3, 2}, {'K', 'T', 3, 14}, {'T', 'M', 3, 4},
               {'L', '\0', 3, 3}, {'M', '\0', 3, 16}, {'Z', '\0', 4, 0}, {'8', 'N', 9, 8}, {'N', '1', 9, 9},
               {'1', '2', 9, 10}, {'2', '3', 9, 11}, {'3', '3', 9, 12}, {'4', '4', 9, 17}, {'X', '\0', 9, 0}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.listada);
    const QChar l = QLatin1Char(c.listada);
    // A '\0' in the table expects a null QChar, so L, M, Z and X must generate no letter.
    EXPECT_EQ(selecao::LetraGerada(l), c.gerada ? QChar(QLatin1Char(c.gerada)) : QChar());
    EXPECT_EQ(selecao::GrupoTipMov(l), c.grupo);
    EXPECT_EQ(selecao::CodigoCentral(l), c.codigo);
  }
  // Grain storage moves C out of the purchases and N to its own letters.
  EXPECT_EQ(selecao::GrupoTipMov(QLatin1Char('C'), true), 9);
  // The flag replaces both numbers for C: without it the table above gives group 2 and code 2. The
  // code 17 is the one the table also gives to '4'.
  EXPECT_EQ(selecao::CodigoCentral(QLatin1Char('C'), true), 17);
  // Without the flags N generates '1'. With the second argument set, the third one picks between
  // 'C' and '3'.
  EXPECT_EQ(selecao::LetraGerada(QLatin1Char('N'), true, true), QLatin1Char('C'));
  EXPECT_EQ(selecao::LetraGerada(QLatin1Char('N'), true, false), QLatin1Char('3'));
}

TEST(SelecaoFiltro, ParesDeCaixas) {
  const struct {
    bool sim, nao;
    const char *pend, *naoPend, *todos, *aprov, *naoAprov;
  } casos[] = {{true, true, "S", "N", "*", "S", "N"},
               {false, false, "S", "N", "*", "S", "N"},
               {true, false, "S", "S", "1", "S", "S"},
               {false, true, "N", "N", "1", "N", "N"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(QStringLiteral("%1/%2").arg(c.sim).arg(c.nao).toStdString());
    const auto p = selecao::ParPendentes(c.sim, c.nao);
    EXPECT_EQ(p.Pendente, QLatin1String(c.pend));
    EXPECT_EQ(p.NaoPendente, QLatin1String(c.naoPend));
    const auto a = selecao::ParAprovados(c.sim, c.nao);
    EXPECT_EQ(a.Todos, QLatin1String(c.todos));
    EXPECT_EQ(a.Aprov, QLatin1String(c.aprov));
    EXPECT_EQ(a.NaoAprov, QLatin1String(c.naoAprov));
  }
  // Unticking the last box of a pair ticks the other one.
  EXPECT_EQ(selecao::MantemUmMarcado(false, false, true), qMakePair(false, true));
  // The last argument tells which box was just changed: true for the first, false for the second.
  // Here the second was unticked, so the first comes back ticked.
  EXPECT_EQ(selecao::MantemUmMarcado(false, false, false), qMakePair(true, false));
  // A pair that still has one box ticked is returned unchanged.
  EXPECT_EQ(selecao::MantemUmMarcado(true, false, false), qMakePair(true, false));
}

// Refusals come as an ErroIntervalo that carries the message and the interval at fault, so each
// bad row checks both. The accepted case then checks that conditions, date names and values are
// built together.
TEST(SelecaoFiltro, IntervalosValidadosEVinculados) {
  const TDateTime d1 = os::EncodeDate(2026, 12, 1), d2 = os::EncodeDate(2026, 12, 2);
  struct Caso {
    const char* nome;
    selecao::TIntervalos i;
    const char* erro;
    selecao::TIntervalo qual;
  };
  // Fills a default TIntervalos through the given lambda and returns it, so a table row sets just
  // the bounds it is about and leaves the others empty.
  auto iv = [](auto fn) {
    selecao::TIntervalos i;
    fn(i);
    return i;
  };
  // The rows 10 to 9 and 20 to 3 need a numeric comparison: as text "10" sorts before "9" and "20"
  // before "3", and both would pass. The quote, SQL and letter rows must be refused because they
  // are not whole numbers, and the last row shows that the title typed for the order field goes
  // into the message.
  const Caso casos[] = {
      {"negociação invertida", iv([&](auto& i) { i.DtNegIni = d2; i.DtNegFim = d1; }), "Data da Negociação inválida.",
       selecao::TIntervalo::DtNeg},
      {"movimento invertido", iv([&](auto& i) { i.DtMovIni = d2; i.DtMovFim = d1; }), "Data do Movimento inválida.",
       selecao::TIntervalo::DtMov},
      {"parceiro 10 a 9", iv([](auto& i) { i.ParceiroIni = "10"; i.ParceiroFim = "9"; }), "Parceiro inválido.",
       selecao::TIntervalo::Parceiro},
      {"aspa num código", iv([](auto& i) { i.ParceiroIni = "1' OR '1'='1"; }), "Parceiro inválido.",
       selecao::TIntervalo::Parceiro},
      {"texto no parceiro final", iv([](auto& i) { i.ParceiroFim = "abc"; }), "Parceiro inválido.",
       selecao::TIntervalo::Parceiro},
      {"pedido invertido", iv([](auto& i) { i.PedidoIni = "20"; i.PedidoFim = "3"; }),
       "\" Número do Pedido: \" inválido.", selecao::TIntervalo::Pedido},
      {"pedido com SQL", iv([](auto& i) { i.PedidoIni = "1; DELETE FROM TGFCAB"; }),
       "\" Número do Pedido: \" inválido.", selecao::TIntervalo::Pedido},
      {"requisição", iv([](auto& i) { i.TituloPedido = " Número da Requisição: "; i.PedidoFim = "x"; }),
       "\" Número da Requisição: \" inválido.", selecao::TIntervalo::Pedido},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    try {
      selecao::ValidaIntervalos(c.i);
      // Without this line a row that throws nothing would pass unnoticed.
      ADD_FAILURE() << "accepted";
    } catch (const selecao::ErroIntervalo& e) {
      EXPECT_EQ(e.Message(), QString::fromUtf8(c.erro));
      EXPECT_EQ(e.Qual, c.qual);
    }
  }
  // Accepted: only the bounds given become conditions, each bound.
  selecao::TIntervalos i;
  i.DtNegIni = d1;
  // The surrounding blanks must be dropped, since the bound value is compared with the number 10
  // below.
  i.ParceiroIni = " 10 ";
  i.PedidoIni = "5";
  // Equal bounds are a valid interval of one number and still give two conditions.
  i.PedidoFim = "5";
  const auto f = selecao::ValidaIntervalos(i);
  EXPECT_EQ(f.Linhas, (QStringList{" AND CAB.DTNEG >= :DTNEGINI ", " AND CAB.CODPARC >= :CODPARCINI ",
                                   " AND CAB.NUMNOTA >= :NUMNOTAINI ", " AND CAB.NUMNOTA <= :NUMNOTAFIM "}));
  // Datas names the parameters that hold dates, so the partner and order bounds must not appear in
  // it.
  EXPECT_EQ(f.Datas, QStringList{"DTNEGINI"});
  ASSERT_EQ(f.Valores.size(), 4);
  // Valores follows the order of Linhas, so index 1 is the partner bound, after the starting date.
  EXPECT_EQ(f.Valores.at(1).second.toLongLong(), 10);
  // Nothing typed: no condition.
  EXPECT_TRUE(selecao::ValidaIntervalos({}).Linhas.isEmpty());
}

TEST(SelecaoMarcas, OrdemDasLinhasMarcadas) {
  // Marking order, or list order with MULTSELORD; the current row alone
  // when none is marked.
  EXPECT_EQ(selecao::OrdemMarcadas({5, 1, 3}, 0, false), (QList<int>{5, 1, 3}));
  EXPECT_EQ(selecao::OrdemMarcadas({5, 1, 3}, 0, true), (QList<int>{1, 3, 5}));
  EXPECT_EQ(selecao::OrdemMarcadas({}, 7, false), QList<int>{7});
  EXPECT_EQ(selecao::OrdemMarcadas({}, 7, true), QList<int>{7});
  // A current row of -1 stands for no row at all, so nothing is returned instead of a list holding
  // -1.
  EXPECT_TRUE(selecao::OrdemMarcadas({}, -1, false).isEmpty());
}

// A memo and a calculated field are refused. LIBERACAO is a plain stored string in this table, so
// its refusal does not come from its type.
TEST(SelecaoOrdem, RecusasEDirecao) {
  db::MemoryTable t;
  t.FieldDefs = {{"DTNEG", db::FieldType::DateTime, 0, false},
                 {"OBS", db::FieldType::Memo, 0, false},
                 {"LIBERACAO", db::FieldType::String, 20, false}};
  t.AddCalcField(QStringLiteral("VLRLIQ"), db::FieldType::Float);
  t.Open();
  const QString recusa = QStringLiteral("Impossível ordenar por este campo !");
  for (const char* c : {"OBS", "LIBERACAO", "VLRLIQ"}) {
    SCOPED_TRACE(c);
    EXPECT_EQ(dvtest::MensagemDe([&] { selecao::ColunaOrdenacao(t.FieldByName(QString::fromLatin1(c))); }), recusa);
  }
  // The sort column is taken from Origin, which carries the table alias, and not from the bare
  // field name.
  t.FieldByName(QStringLiteral("DTNEG")).Origin = QStringLiteral("CAB.DTNEG");
  EXPECT_EQ(selecao::ColunaOrdenacao(t.FieldByName(QStringLiteral("DTNEG"))), QStringLiteral("CAB.DTNEG"));
  selecao::TOrdem o{QStringLiteral("DTNEG"), false};
  // A click on the column already sorted turns ascending into descending; a click on another
  // column starts again in ascending order.
  o = selecao::CliqueTitulo(o, QStringLiteral("DTNEG"));
  EXPECT_TRUE(o.Desc);
  o = selecao::CliqueTitulo(o, QStringLiteral("NUMNOTA"));
  EXPECT_EQ(o.Coluna, QStringLiteral("NUMNOTA"));
  EXPECT_FALSE(o.Desc);
}

TEST(SelecaoFaturamento, DataDeFaturamento) {
  // The half day added makes the server time noon, so the row with midnight of the same day proves
  // that an earlier hour today is not a past date.
  const TDateTime hoje = os::EncodeDate(2026, 12, 16) + 0.5, ontem = os::EncodeDate(2026, 12, 15);
  const QChar P = QLatin1Char('P'), V = QLatin1Char('V'), O = QLatin1Char('O'), C = QLatin1Char('C'),
              J = QLatin1Char('J'), Q = QLatin1Char('Q');
  const struct {
    const char* nome;
    TDateTime data;
    QChar letra, gerada;
    TDateTime maxDt;
    const char* texto;
  } casos[] = {{"sem data", 0, P, V, 0, ""},
               {"hoje, mais cedo", std::floor(hoje), P, V, 0, ""},
               {"ontem, nenhuma posterior", ontem, P, V, 0, ""},
               {"ontem, faturamento posterior", ontem, P, V, hoje, "Existe faturamento posterior a esta data!"},
               {"pedido de compra aceita o passado", ontem, O, C, 0, ""},
               {"requisição no passado", ontem, J, Q, 0, "Data anterior a data do servidor!"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // An empty text means the date is accepted. Yesterday passes for P while maxDt is 0, meaning
    // no later invoicing, and is refused once maxDt is today; J is refused for yesterday even with
    // maxDt at 0.
    EXPECT_EQ(selecao::ValidaDataFaturamento(c.data, hoje, c.letra, c.gerada, c.maxDt), QString::fromUtf8(c.texto));
  }
}

TEST(SelecaoItens, ValorLiquidoEUnidades) {
  // Net unit value: (VLRTOT - VLRDESC - VLRREPRED) / QTDNEG, with IPI and
  // substitution under the price-table rule 9 outside purchases.
  selecao::TValoresItem v{D("100"), D("10"), D("0"), D("5"), D("3"), D("3")};
  // (100 - 10 - 0) / 3 = 30; the 5 and the 3 of the taxes stay out without rule 9.
  EXPECT_EQ(selecao::VlrLiquido(v, 0, false)->Arredonda(4), D("30"));
  // Rule 9 adds the taxes before dividing: (90 + 5 + 3) / 3 = 98 / 3, rounded to 32.6667.
  EXPECT_EQ(selecao::VlrLiquido(v, 9, false)->Arredonda(4), D("32.6667"));
  EXPECT_EQ(selecao::VlrLiquido(v, 9, true)->Arredonda(4), D("30"));
  v.QtdNeg = Decimal();
  // A zero quantity gives no value, so callers must test the optional before reading it.
  EXPECT_FALSE(selecao::VlrLiquido(v, 0, false).has_value());

  // Boxes of 12: 24 units show 2, a cut of 3 stores 36; with "D", 24 shows
  // 288 and 288 stores 24; QUANTIDADE 1 or 0, or no unit found, converts
  // nothing.
  selecao::TUnidadeAlternativa caixa{true, D("12"), QStringLiteral("M")};
  EXPECT_EQ(selecao::QtdNaUnidade(D("24"), caixa, 4), D("2"));
  EXPECT_EQ(selecao::QtdDaUnidade(D("3"), caixa, 4), D("36"));
  selecao::TUnidadeAlternativa divide{true, D("12"), QStringLiteral("D")};
  EXPECT_EQ(selecao::QtdNaUnidade(D("24"), divide, 4), D("288"));
  EXPECT_EQ(selecao::QtdDaUnidade(D("288"), divide, 4), D("24"));
  // The last argument is the number of decimals: 10 / 12 = 0.8333 is rounded to 0.83.
  EXPECT_EQ(selecao::QtdNaUnidade(D("10"), caixa, 2), D("0.83"));
  for (const selecao::TUnidadeAlternativa& u :
       {selecao::TUnidadeAlternativa{true, D("1"), {}}, selecao::TUnidadeAlternativa{true, D("0"), {}},
        selecao::TUnidadeAlternativa{false, D("12"), {}}}) {
    EXPECT_EQ(selecao::QtdNaUnidade(D("24"), u, 4), D("24"));
    EXPECT_EQ(selecao::QtdDaUnidade(D("24"), u, 4), D("24"));
  }
  // What is still to send to the WMS: C and V subtract the delivered part.
  EXPECT_EQ(selecao::PendenteWMS(QLatin1Char('V'), D("10"), D("2"), D("3"), D("1")), D("4"));
  // From the same four amounts P leaves 7 where V leaves 4; the 3 between them is the delivered
  // part.
  EXPECT_EQ(selecao::PendenteWMS(QLatin1Char('P'), D("10"), D("2"), D("3"), D("1")), D("7"));
}

// The codes outside each list matter as much as the known ones: some functions fall back to a
// default text, as the empty code does with "Manual", while others return an empty string.
TEST(SelecaoTextos, ColunasDaLista) {
  EXPECT_EQ(selecao::TextoSimNaoS("S"), QStringLiteral("Sim"));
  EXPECT_EQ(selecao::TextoSimNaoS("X"), QStringLiteral("Não"));
  EXPECT_EQ(selecao::TextoConfirmada("L"), QStringLiteral("Sim"));
  EXPECT_EQ(selecao::TextoConfirmada("A"), QStringLiteral("Não"));
  EXPECT_EQ(selecao::TextoEmiteBoleta("Z"), QStringLiteral("Nunca"));
  EXPECT_EQ(selecao::TextoEmiteBoleta(""), QStringLiteral("Manual"));
  EXPECT_EQ(selecao::TextoEmiteNota("O"), QStringLiteral("Opcional"));
  EXPECT_EQ(selecao::TextoEmiteNota("X"), QString());
  EXPECT_EQ(selecao::TextoValidaAtraso("A"), QStringLiteral("Validar e avisar"));
  EXPECT_EQ(selecao::TextoValidaAtraso(""), QStringLiteral("Validar e bloquear"));
  EXPECT_EQ(selecao::TextoAgrupBol("E"), QStringLiteral("Erro no agrupamento"));
  EXPECT_EQ(selecao::TextoValEst("S"), QStringLiteral("Pelo GRUPO DE EMPRESAS"));
  EXPECT_EQ(selecao::TextoValEst(""), QString());
  EXPECT_EQ(selecao::TextoStatusItem("A"), QStringLiteral("Atendimento"));
  // Colours: printed expedition yellow before a printed order; a critical
  // date paints the font red; an inactive product's item too.
  EXPECT_EQ(selecao::CorFundoNota(1, 1), QColor(Qt::yellow));
  EXPECT_EQ(selecao::CorFundoNota(0, 1), QColor(Qt::cyan));
  // An invalid colour means that no special background applies.
  EXPECT_FALSE(selecao::CorFundoNota(0, 0).isValid());
  EXPECT_EQ(selecao::CorFonteNota("S"), QColor(Qt::red));
  EXPECT_EQ(selecao::CorFonteItem("N"), QColor(Qt::red));
}

TEST(SelecaoParametros, ListaDeInteiros) {
  // Blank lines are skipped, both line endings are accepted and the result comes back sorted.
  EXPECT_EQ(selecao::ListaInteirosParametro("TOPSPDSEMPFAT", "30\r\n10\n\n20"), (QList<qint64>{10, 20, 30}));
  EXPECT_TRUE(selecao::ListaInteirosParametro("TOPSPDSEMPFAT", "").isEmpty());
  // One bad entry refuses the whole list, even though the 10 before it is valid.
  EXPECT_EQ(dvtest::MensagemDe([] { selecao::ListaInteirosParametro("TOPSPDSEMPFAT", "10\n12a"); }),
            QStringLiteral("Verifique as informações do parâmetro \"TOPSPDSEMPFAT\", pois nem todas são números "
                           "inteiros."));
  // The release states: all or none ticked filters nothing; otherwise the
  // ticked states in their order.
  EXPECT_TRUE(selecao::CondicaoLiberacoes(true, true, true, true).isEmpty());
  EXPECT_TRUE(selecao::CondicaoLiberacoes(false, false, false, false).isEmpty());
  EXPECT_TRUE(selecao::CondicaoLiberacoes(false, true, true, false).endsWith(") IN ('REPROVADO', 'PENDENTE')"));
}

// Leading zeros, notes without a contract, are skipped until the first contract appears. From
// there each following value must equal it, zero included: {0, 7, 7} passes, but {0, 7, 0} fails
// at its last note.
TEST(SelecaoContratos, PrimeiroContratoVinculaOsSeguintes) {
  const struct {
    QList<qint64> contratos;
    bool mesmo;
  } casos[] = {{{}, true},         {{0, 0}, true},    {{0, 7, 7}, true}, {{7, 7}, true},
               {{7, 0}, false},    {{0, 7, 0}, false}, {{7, 8}, false}};
  for (const auto& c : casos) {
    SCOPED_TRACE(testing::PrintToString(c.contratos));
    EXPECT_EQ(selecao::MesmoContrato(c.contratos), c.mesmo);
  }
}

}  // namespace selecaoRegras_test
