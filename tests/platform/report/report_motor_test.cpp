// The page engine: placement, breaks and totals, overflow and page counts,
// aggregates, growing controls, printing when empty, events and hooks.
#include <gtest/gtest.h>

#include "platform/Exception.h"
#include "platform/os/Regional.h"
#include "platform/report/Expressao.h"
#include "tests/platform/report/report_fixture.h"
#include "tests/support/ErrosDoTeste.h"

namespace report_test {
namespace {

using rel::Alinhamento;
using rel::Controle;
using rel::TipoBanda;
using rel::TipoControle;

Controle& Expr(rel::Banda& b, const QString& nome, const QString& expressao, int esquerda = 0) {
  Controle& c = b.Adiciona(TipoControle::Expressao, nome);
  c.expressao = expressao;
  c.esquerda = esquerda;
  return c;
}

// Two break levels (GRUPO, SUB) with footers and a summary.
struct RelatorioQuebras {
  rel::Relatorio r;
  explicit RelatorioQuebras(db::DataSet* dados) {
    r.dados = dados;
    rel::Banda& cab = r.Adiciona(TipoBanda::CabecalhoPagina, QStringLiteral("Cab"));
    cab.altura = 20;
    Controle& pg = cab.Adiciona(TipoControle::DadoSistema, QStringLiteral("pag"));
    pg.texto = QStringLiteral("Página: ");
    pg.esquerda = 600;
    rel::Banda& g1 = r.Adiciona(TipoBanda::CabecalhoGrupo, QStringLiteral("G1"));
    g1.expressaoQuebra = QStringLiteral("Query1.GRUPO");
    Expr(g1, QStringLiteral("g1v"), QStringLiteral("Query1.GRUPO"));
    rel::Banda& g2 = r.Adiciona(TipoBanda::CabecalhoGrupo, QStringLiteral("G2"));
    g2.expressaoQuebra = QStringLiteral("Query1.SUB");
    Expr(g2, QStringLiteral("g2v"), QStringLiteral("Query1.SUB"), 4);
    rel::Banda& det = r.Adiciona(TipoBanda::Detalhe, QStringLiteral("Det"));
    Controle& cod = det.Adiciona(TipoControle::TextoDados, QStringLiteral("cod"));
    cod.campo = QStringLiteral("Cód. Item");
    cod.esquerda = 8;
    Controle& v = Expr(det, QStringLiteral("val"), QStringLiteral("Query1.Valor Total"), 100);
    v.mascara = QStringLiteral("#,##0.00");
    for (const char* nome : {"F2", "F1"}) {
      rel::Banda& f = r.Adiciona(TipoBanda::RodapeGrupo, QLatin1String(nome));
      Controle& sub = Expr(f, f.nome + QStringLiteral("sub"), QStringLiteral("Query1.SUB"));
      (void)sub;
      Controle& soma = Expr(f, f.nome + QStringLiteral("soma"), QStringLiteral("Sum(Query1.Valor Total)"), 100);
      soma.mascara = QStringLiteral("#,##0.00");
      soma.zeraAposImprimir = true;
      Controle& conta = Expr(f, f.nome + QStringLiteral("conta"), QStringLiteral("COUNT"), 200);
      conta.zeraAposImprimir = true;
    }
    rel::Banda& s = r.Adiciona(TipoBanda::Sumario, QStringLiteral("Sum"));
    Expr(s, QStringLiteral("total"), QStringLiteral("'Total: ' + FORMATNUMERIC('#,##0.00', Sum(Query1.Valor Total))"));
    Expr(s, QStringLiteral("qtd"), QStringLiteral("Count"), 200);
  }
};

TEST(ReportMotor, BreaksPrintFootersWithTheGroupsLastRowAndSubtotals) {
  auto t = TabelaVendas({{"A", "x", 1.5, 1}, {"A", "x", 2.5, 2}, {"A", "y", 10, 3}, {"B", "y", 4, 4}});
  RelatorioQuebras q(t.get());
  ASSERT_EQ(q.r.Procura(QStringLiteral("G2"))->rodape, q.r.Procura(QStringLiteral("F2")));
  ASSERT_EQ(q.r.Procura(QStringLiteral("G1"))->rodape, q.r.Procura(QStringLiteral("F1")));
  int paginas = 0;
  const QStringList linhas = BandasETextos(LeDespejo(Despeja(q.r, &paginas)));
  EXPECT_EQ(paginas, 1);
  const QStringList esperado{
      "Cab=Página: 1", "G1=A", "G2=x", "Det=1", "Det=1,50", "Det=2", "Det=2,50",
      "F2=x", "F2=4,00", "F2=2",  // the footer shows its group's last row, not the next one
      "G2=y", "Det=3", "Det=10,00", "F2=y", "F2=10,00", "F2=1",
      "F1=y", "F1=14,00", "F1=3",
      "G1=B", "G2=y", "Det=4", "Det=4,00", "F2=y", "F2=4,00", "F2=1", "F1=y", "F1=4,00", "F1=1",
      "Sum=Total: 18,00", "Sum=4"};
  EXPECT_EQ(linhas, esperado) << linhas.join(QStringLiteral(" | ")).toStdString();
  // The dataset is left on its first row.
  EXPECT_EQ(t->RecNo(), 1);
}

TEST(ReportMotor, PlacementInPagePixelsFromTheMargins) {
  auto t = TabelaVendas({{"A", "x", 1, 1}, {"A", "x", 2, 2}});
  RelatorioQuebras q(t.get());
  q.r.margemEsquerda = 20;  // 76 px
  q.r.margemSuperior = 5;   // 19 px
  Controle& direita = q.r.Procura(QStringLiteral("Det"))->Adiciona(TipoControle::Rotulo, QStringLiteral("dir"));
  direita.texto = QStringLiteral("fim");
  direita.alinhaNaBanda = true;
  direita.alinhamento = Alinhamento::Direita;
  rel::Motor m(q.r);
  rel::Documento doc;
  m.Imprime(doc);
  ASSERT_EQ(doc.paginas.size(), 1);
  QList<rel::Item> det;
  for (const rel::Item& it : doc.paginas[0].itens)
    if (it.banda == QLatin1String("Det")) det << it;
  ASSERT_EQ(det.size(), 6);
  // Page header 20 high, two group headers of 16: the first row at 19 + 52.
  EXPECT_EQ(det[0].area.topLeft(), QPoint(76 + 8, 71));
  EXPECT_EQ(det[1].area.topLeft(), QPoint(76 + 100, 71));
  EXPECT_EQ(det[3].area.topLeft(), QPoint(76 + 8, 87));
  // Aligned to the band: the band's whole width, right-aligned.
  EXPECT_EQ(det[2].area.left(), 76);
  EXPECT_EQ(det[2].area.width(), q.r.LarguraUtil());
  EXPECT_EQ(det[2].alinhamento, Alinhamento::Direita);
  EXPECT_EQ(q.r.LarguraUtil(), q.r.TamanhoPagina().width() - 76 - rel::MmParaPixels(10));
  q.r.orientacao = QPageLayout::Landscape;
  EXPECT_GT(q.r.TamanhoPagina().width(), q.r.TamanhoPagina().height());
}

TEST(ReportMotor, OverflowStartsPagesWithHeadersReprintsAndCountsPages) {
  QList<LinhaDados> linhas;
  for (int i = 1; i <= 60; ++i) linhas.append({QStringLiteral("A"), QStringLiteral("x"), 1, i});
  auto t = TabelaVendas(linhas);
  rel::Relatorio r;
  r.dados = t.get();
  rel::Banda& cab = r.Adiciona(TipoBanda::CabecalhoPagina, QStringLiteral("Cab"));
  cab.altura = 20;
  Controle& n = cab.Adiciona(TipoControle::DadoSistema, QStringLiteral("n"));
  n.texto = QStringLiteral("Página ");
  Controle& de = cab.Adiciona(TipoControle::DadoSistema, QStringLiteral("de"));
  de.dado = rel::TipoDadoSistema::TotalPaginas;
  de.texto = QStringLiteral("de ");
  de.esquerda = 100;
  r.Adiciona(TipoBanda::CabecalhoColunas, QStringLiteral("Col")).Adiciona(TipoControle::Rotulo).texto = QStringLiteral("Código");
  rel::Banda& g = r.Adiciona(TipoBanda::CabecalhoGrupo, QStringLiteral("G"));
  g.expressaoQuebra = QStringLiteral("Query1.GRUPO");
  g.reimprime = true;
  Expr(g, QStringLiteral("gv"), QStringLiteral("Query1.GRUPO"));
  rel::Banda& det = r.Adiciona(TipoBanda::Detalhe, QStringLiteral("Det"));
  det.altura = 20;
  Expr(det, QStringLiteral("c"), QStringLiteral("Query1.Cód. Item"));
  rel::Banda& rod = r.Adiciona(TipoBanda::RodapePagina, QStringLiteral("Rod"));
  rod.Adiciona(TipoControle::Rotulo).texto = QStringLiteral("rodapé");
  int fimDePagina = 0;
  r.FimDePagina = [&](rel::Relatorio&) { ++fimDePagina; };

  int paginas = 0;
  const QList<LinhaDespejo> d = LeDespejo(Despeja(r, &paginas));
  const int topo = rel::MmParaPixels(10), limite = r.TamanhoPagina().height() - topo - 16;
  const int primeiraLinha = topo + 20 + 16 + 16;
  const int porPagina = (limite - primeiraLinha) / 20;
  ASSERT_EQ(paginas, 2);
  EXPECT_EQ(fimDePagina, 4);  // two pages, printed twice: once to count them
  QStringList cabecalhos, pagina2;
  for (const LinhaDespejo& l : d) {
    if (l.banda == QLatin1String("Cab")) cabecalhos << l.texto;
    if (l.pagina == 2) pagina2 << l.banda + u'=' + l.texto;
    if (l.banda == QLatin1String("Rod")) EXPECT_EQ(l.y, limite);
    if (l.banda == QLatin1String("Det")) EXPECT_LE(l.y + 20, limite) << l.texto.toStdString();
  }
  EXPECT_EQ(cabecalhos, (QStringList{"Página 1", "de 2", "Página 2", "de 2"}));
  // Page 2: its header, the column header, the group reprinted, then the
  // next row at the same place as the first row of page 1.
  ASSERT_GE(pagina2.size(), 6);
  EXPECT_EQ(pagina2.mid(0, 5),
            (QStringList{"Cab=Página 2", "Cab=de 2", "Col=Código", "G=A", "Det=" + QString::number(porPagina + 1)}));
  for (const LinhaDespejo& l : d)
    if (l.texto == QString::number(porPagina + 1)) EXPECT_EQ(l.y, primeiraLinha);
  EXPECT_EQ(pagina2.last(), QStringLiteral("Rod=rodapé"));
}

TEST(ReportMotor, GroupOnNewPageDoesNotLeaveAnEmptyPage) {
  auto t = TabelaVendas({{"A", "x", 1, 1}, {"B", "x", 2, 2}, {"C", "x", 3, 3}});
  rel::Relatorio r;
  r.dados = t.get();
  rel::Banda& g = r.Adiciona(TipoBanda::CabecalhoGrupo, QStringLiteral("G"));
  g.expressaoQuebra = QStringLiteral("Query1.GRUPO");
  g.novaPagina = true;
  g.reimprime = true;
  Expr(g, QStringLiteral("gv"), QStringLiteral("Query1.GRUPO"));
  Expr(r.Adiciona(TipoBanda::Detalhe, QStringLiteral("Det")), QStringLiteral("c"), QStringLiteral("Query1.Cód. Item"));
  int paginas = 0;
  const QList<LinhaDespejo> d = LeDespejo(Despeja(r, &paginas));
  EXPECT_EQ(paginas, 3);
  QStringList porPagina;
  for (const LinhaDespejo& l : d) porPagina << QString::number(l.pagina) + u':' + l.texto;
  EXPECT_EQ(porPagina, (QStringList{"1:A", "1:1", "2:B", "2:2", "3:C", "3:3"}));
}

TEST(ReportMotor, GroupWithoutBreakExpressionPrintsOnce) {
  auto t = TabelaVendas({{"A", "x", 1, 1}, {"B", "y", 2, 2}});
  rel::Relatorio r;
  r.dados = t.get();
  rel::Banda& g = r.Adiciona(TipoBanda::CabecalhoGrupo, QStringLiteral("G"));
  g.Adiciona(TipoControle::Rotulo).texto = QStringLiteral("início");
  Expr(r.Adiciona(TipoBanda::Detalhe, QStringLiteral("Det")), QStringLiteral("c"), QStringLiteral("Query1.Cód. Item"));
  Expr(r.Adiciona(TipoBanda::RodapeGrupo, QStringLiteral("F")), QStringLiteral("n"), QStringLiteral("COUNT"));
  EXPECT_EQ(BandasETextos(LeDespejo(Despeja(r))), (QStringList{"G=início", "Det=1", "Det=2", "F=2"}));
}

TEST(ReportMotor, AggregatesOfEveryKindAndTheirResets) {
  auto t = TabelaVendas({{"A", "x", 3, 1}, {"A", "x", -1, 2}, {"B", "x", 7.5, 3}});
  rel::Relatorio r;
  r.dados = t.get();
  rel::Banda& g = r.Adiciona(TipoBanda::CabecalhoGrupo, QStringLiteral("G"));
  g.expressaoQuebra = QStringLiteral("Query1.GRUPO");
  g.altura = 0;
  rel::Banda& det = r.Adiciona(TipoBanda::Detalhe, QStringLiteral("Det"));
  Controle& corrente = Expr(det, QStringLiteral("corrente"), QStringLiteral("Sum(Query1.Valor Total)"));
  corrente.mascara = QStringLiteral("0.0");
  Controle& numero = Expr(det, QStringLiteral("numero"), QStringLiteral("count"), 50);
  rel::Banda& f = r.Adiciona(TipoBanda::RodapeGrupo, QStringLiteral("F"));
  f.altura = 0;
  // Running values of the detail start again after each break footer: by
  // the footer's event, or marked to.
  f.AposImprimir = [&](rel::Banda&, bool) { corrente.ZeraAgregados(); };
  numero.zeraNaQuebra = true;
  rel::Banda& s = r.Adiciona(TipoBanda::Sumario, QStringLiteral("S"));
  struct Caso {
    const char* expressao;
    const char* mascara;
    const char* esperado;
  };
  const Caso casos[] = {{"SUM(Query1.Valor Total)", "0.00", "9,50"},
                        {"Count", "", "3"},
                        {"Max(Query1.Valor Total)", "0.0", "7,5"},
                        {"Min(Query1.Valor Total)", "0.0", "-1,0"},
                        {"Average(Query1.Valor Total)", "0.00", "3,17"},
                        {"Sum(Query1.Valor Total * 2) / Count", "0.00", "6,33"},
                        {"Max(Query1.Descrição do item)", "", "item 3"}};
  int i = 0;
  for (const Caso& c : casos)
    Expr(s, QString::number(i++), QString::fromUtf8(c.expressao)).mascara = QLatin1String(c.mascara);
  const QList<LinhaDespejo> d = LeDespejo(Despeja(r));
  QStringList det1, soma;
  for (const LinhaDespejo& l : d) (l.banda == QLatin1String("Det") ? det1 : soma) << l.texto;
  EXPECT_EQ(det1, (QStringList{"3,0", "1", "2,0", "2", "7,5", "1"}));
  ASSERT_EQ(soma.size(), static_cast<qsizetype>(std::size(casos)));
  for (size_t k = 0; k < std::size(casos); ++k) EXPECT_EQ(soma[k], QString::fromUtf8(casos[k].esperado)) << casos[k].expressao;
}

// Sums and averages of a money column are exact decimals: binary floating
// point makes 0.1 + 0.2 + 0.3 a hair above 0.6, ten 0.1 a hair below 1 and
// their average a hair above 0.2, so a total compared or subtracted in the
// summary missed by that hair.
TEST(ReportMotor, MoneyTotalsAreExactDecimalSums) {
  struct Caso {
    QList<double> valores;
    const char* expressao;
    const char* esperado;
  };
  const QList<double> dez(10, 0.1);
  const Caso casos[] = {
      {{0.1, 0.2, 0.3}, "IF(Sum(Query1.Valor Total) = 0.6, 'exato', 'difere')", "exato"},
      {{-0.1, -0.2, -0.3}, "IF(Sum(Query1.Valor Total) = -0.6, 'exato', 'difere')", "exato"},
      {dez, "IF(Sum(Query1.Valor Total) = 1, 'exato', 'difere')", "exato"},
      {{0.1, 0.2, 0.3}, "IF(Average(Query1.Valor Total) = 0.2, 'exato', 'difere')", "exato"},
      {{1.1, 2.2}, "IF(Sum(Query1.Valor Total) - 3.3 = 0, 'exato', 'difere')", "exato"},
      {{1, 2, 3}, "Sum(Query1.Cód. Item)", "6"},  // whole numbers stay whole
      // Beyond the decimal type's range the column is summed in binary, not lost.
      {{1e30, 1e30}, "IF(Sum(Query1.Valor Total) > 1000000000000, 'mantida', 'perdida')", "mantida"},
      {{1e30, 1e30}, "IF(Average(Query1.Valor Total) > 1000000000000, 'mantida', 'perdida')", "mantida"},
  };
  for (const Caso& c : casos) {
    QList<LinhaDados> linhas;
    int codigo = 0;
    for (double v : c.valores) linhas.append({QStringLiteral("A"), QStringLiteral("x"), v, ++codigo});
    auto t = TabelaVendas(linhas);
    rel::Relatorio r;
    r.dados = t.get();
    r.Adiciona(TipoBanda::Detalhe, QStringLiteral("Det")).altura = 0;
    Expr(r.Adiciona(TipoBanda::Sumario, QStringLiteral("S")), QStringLiteral("s"), QString::fromUtf8(c.expressao));
    EXPECT_EQ(BandasETextos(LeDespejo(Despeja(r))), QStringList{QStringLiteral("S=") + QString::fromUtf8(c.esperado)})
        << c.expressao;
  }
}

TEST(ReportMotor, GrowingControlPushesTheNextBandDown) {
  auto t = TabelaVendas({{"A", "x", 1, 1}, {"A", "x", 1, 2}});
  rel::Relatorio r;
  r.dados = t.get();
  rel::Banda& det = r.Adiciona(TipoBanda::Detalhe, QStringLiteral("Det"));
  Controle& texto = det.Adiciona(TipoControle::Rotulo, QStringLiteral("t"));
  texto.cresce = true;
  texto.largura = 200;
  texto.AoImprimir = [&](Controle&, QString& s) {
    s = t->FieldByName(QStringLiteral("Cód. Item")).AsInteger() == 1 ? QStringLiteral("um\ndois\ntrês") : QStringLiteral("só");
  };
  rel::Motor m(r);
  rel::Documento doc;
  m.Imprime(doc);
  ASSERT_EQ(doc.paginas.size(), 1);
  const QList<rel::Item>& it = doc.paginas[0].itens;
  ASSERT_EQ(it.size(), 2);
  EXPECT_GE(it[0].area.height(), 16 + 2 * 13);  // two more lines
  EXPECT_EQ(it[1].area.top(), it[0].area.top() + it[0].area.height());
  // One line: the band's own height, or one line of the machine's font when
  // that is taller; never the three lines of the first row.
  EXPECT_GE(it[1].area.height(), 16);
  EXPECT_LT(it[1].area.height(), it[0].area.height());
  EXPECT_LE(it[1].area.height(), 16 + 13);
}

TEST(ReportMotor, EmptyDatasetPrintsItsBandsOnlyWhenAsked) {
  auto t = TabelaVendas({});
  RelatorioQuebras q(t.get());
  int paginas = -1;
  EXPECT_EQ(BandasETextos(LeDespejo(Despeja(q.r, &paginas))),
            (QStringList{"Cab=Página: 1", "Sum=Total: 0,00", "Sum=0"}));
  EXPECT_EQ(paginas, 1);
  q.r.imprimeSeVazio = false;
  EXPECT_TRUE(Despeja(q.r, &paginas).isEmpty());
  EXPECT_EQ(paginas, 0);
}

TEST(ReportMotor, EventsHooksAndLabelColumns) {
  auto t = TabelaVendas({{"A", "x", 1, 1}, {"A", "x", 2, 2}, {"A", "x", 3, 3}});
  rel::Relatorio r;
  r.dados = t.get();
  rel::Banda& det = r.Adiciona(TipoBanda::Detalhe, QStringLiteral("Det"));
  det.colunas = 2;
  Controle& c = Expr(det, QStringLiteral("c"), QStringLiteral("Query1.Cód. Item"));
  c.AoImprimir = [](Controle&, QString& texto) { texto = QStringLiteral("<") + texto + QStringLiteral(">"); };
  rel::Banda& s = r.Adiciona(TipoBanda::Sumario, QStringLiteral("S"));
  s.Adiciona(TipoControle::Rotulo).texto = QStringLiteral("fim");
  QStringList eventos;
  r.AntesDeImprimir = [&](rel::Relatorio&, bool&) { eventos << QStringLiteral("antes"); };
  r.AposImprimir = [&](rel::Relatorio&) { eventos << QStringLiteral("depois"); };
  det.AntesDeImprimir = [&](rel::Banda&, bool& imprime) { imprime = t->FieldByName(QStringLiteral("Cód. Item")).AsInteger() != 2; };
  det.AposImprimir = [&](rel::Banda&, bool impressa) { eventos << (impressa ? QStringLiteral("sim") : QStringLiteral("não")); };
  const QList<LinhaDespejo> d = LeDespejo(Despeja(r));
  EXPECT_EQ(eventos, (QStringList{"antes", "sim", "não", "sim", "depois"}));
  ASSERT_EQ(d.size(), 3);
  const int esq = rel::MmParaPixels(10), topo = rel::MmParaPixels(10);
  // Rows 1 and 3 side by side in two label columns, the summary below them.
  EXPECT_EQ(d[0].texto, QStringLiteral("<1>"));
  EXPECT_EQ(QPoint(d[0].x, d[0].y), QPoint(esq, topo));
  EXPECT_EQ(d[1].texto, QStringLiteral("<3>"));
  EXPECT_EQ(QPoint(d[1].x, d[1].y), QPoint(esq + r.LarguraUtil() / 2, topo));
  EXPECT_EQ(QPoint(d[2].x, d[2].y), QPoint(esq, topo + 16));
  // A report whose before-print handler says no prints nothing.
  r.AntesDeImprimir = [](rel::Relatorio&, bool& continua) { continua = false; };
  EXPECT_TRUE(Despeja(r).isEmpty());
}

// Page columns: the body fills the first column from top to bottom, then
// the second from the top of the body, then a new page; the page footer
// stays at the page's left edge.
TEST(ReportMotor, PageColumnsFillTopToBottomThenLeftToRight) {
  QList<LinhaDados> linhas;
  for (int i = 1; i <= 120; ++i) linhas.append({QStringLiteral("A"), QStringLiteral("x"), 1, i});
  auto t = TabelaVendas(linhas);
  rel::Relatorio r;
  r.dados = t.get();
  r.colunasPagina = 2;
  rel::Banda& cab = r.Adiciona(TipoBanda::CabecalhoPagina, QStringLiteral("Cab"));
  cab.altura = 20;
  cab.Adiciona(TipoControle::Rotulo).texto = QStringLiteral("cabeçalho");
  rel::Banda& det = r.Adiciona(TipoBanda::Detalhe, QStringLiteral("Det"));
  det.altura = 20;
  Expr(det, QStringLiteral("c"), QStringLiteral("Query1.Cód. Item"));
  rel::Banda& rod = r.Adiciona(TipoBanda::RodapePagina, QStringLiteral("Rod"));
  rod.Adiciona(TipoControle::Rotulo).texto = QStringLiteral("rodapé");
  int paginas = 0;
  const QList<LinhaDespejo> d = LeDespejo(Despeja(r, &paginas));
  const int esq = rel::MmParaPixels(10), topo = rel::MmParaPixels(10);
  const int limite = r.TamanhoPagina().height() - topo - 16;
  const int porColuna = (limite - (topo + 20)) / 20;
  ASSERT_LT(2 * porColuna, 120);
  EXPECT_EQ(paginas, 2);
  for (const LinhaDespejo& l : d) {
    if (l.banda != QLatin1String("Det")) {
      EXPECT_EQ(l.x, esq) << l.banda.toStdString();  // header and footer at the page's edge
      continue;
    }
    const int n = l.texto.toInt() - 1;
    const int coluna = (n / porColuna) % 2, linha = n % porColuna;
    SCOPED_TRACE(n + 1);
    EXPECT_EQ(l.pagina, n / (2 * porColuna) + 1);
    EXPECT_EQ(l.x, esq + coluna * (r.LarguraUtil() / 2));
    EXPECT_EQ(l.y, topo + 20 + linha * 20);
  }
}

// A text printer's double-width and condensed print as stretched fonts.
TEST(ReportMotor, FontWidthStretchesTheCharacters) {
  rel::Fonte normal;
  normal.nome = QStringLiteral("Courier New");
  rel::Fonte dupla = normal, condensada = normal;
  dupla.largura = 200;
  condensada.largura = 59;
  const QString t = QStringLiteral("0123456789");
  const int n = rel::LarguraDoTexto(normal, t);
  EXPECT_NEAR(rel::LarguraDoTexto(dupla, t), 2 * n, 3);
  EXPECT_NEAR(rel::LarguraDoTexto(condensada, t), n * 59 / 100, 3);
}

TEST(ReportMotor, FieldLabelsWithBlanksPointsAndAccents) {
  auto t = TabelaVendas({{"A", "x", 2.5, 7}});
  struct Caso {
    const char* expressao;
    const char* esperado;
  };
  const Caso casos[] = {
      {"Query1.Valor Total * 2", "5"},           // the longest field name wins over "Valor"
      {"Query1.Valor + 1", "2"},
      {"Query1.Cód. Item", "7"},
      {"query1.DESCRIÇÃO DO ITEM", "item 7"},     // any case
      {"'Query1.Valor' + ' ' + Query1.Descrição do item", "Query1.Valor item 7"},  // texts untouched
      {"GRUPO + Query1.SUB", "Ax"},               // plain field names still work
      {"MAX(Query1.Valor Total, 3)", "3"},        // two values: the evaluator's MAX, not an aggregate
  };
  for (const Caso& c : casos) {
    rel::ExpressaoRelatorio e(QString::fromUtf8(c.expressao), t.get(), QStringLiteral("Query1"));
    EXPECT_EQ(e.Texto(QString()), QString::fromUtf8(c.esperado)) << c.expressao;
  }
  rel::ExpressaoRelatorio errada(QStringLiteral("Query1.Inexistente"), t.get(), QStringLiteral("Query1"));
  EXPECT_TRUE(dvtest::MensagemDe([&] { errada.Texto(QString()); }).contains(QStringLiteral("Inexistente")));
}

}  // namespace
}  // namespace report_test
