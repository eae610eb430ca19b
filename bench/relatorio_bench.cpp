// dv_bench_relatorio: a report of 100,000 rows with two break levels, their
// subtotals and a grand total, printed to PDF and to the test dump, beside a
// plain QPdfWriter loop that draws the same texts at the same places (the
// peer: painting alone, without bands, expressions or page breaking).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <cstdio>

#include "platform/db/MemoryTable.h"
#include "platform/report/Motor.h"
#include "platform/report/Saidas.h"

namespace {

constexpr int kLinhas = 100000;

std::unique_ptr<db::MemoryTable> g_dados;
std::unique_ptr<QTemporaryDir> g_pasta;
rel::Documento g_documento;  // the report's pages, for the peer

void CriaDados() {
  g_dados = std::make_unique<db::MemoryTable>();
  g_dados->setObjectName(QStringLiteral("Query1"));
  g_dados->FieldDefs = {{QStringLiteral("GRUPO"), db::FieldType::String, 10},
                        {QStringLiteral("SUBGRUPO"), db::FieldType::String, 10},
                        {QStringLiteral("Código"), db::FieldType::Integer},
                        {QStringLiteral("Descrição"), db::FieldType::String, 40},
                        {QStringLiteral("Valor Total"), db::FieldType::Float}};
  g_dados->Open();
  for (int i = 0; i < kLinhas; ++i) {
    g_dados->Append();
    g_dados->Fields(0).SetAsString(QStringLiteral("G%1").arg(i / 10000, 2, 10, QLatin1Char('0')));
    g_dados->Fields(1).SetAsString(QStringLiteral("S%1").arg(i / 1000, 3, 10, QLatin1Char('0')));
    g_dados->Fields(2).SetValue(i + 1);
    g_dados->Fields(3).SetAsString(QStringLiteral("Produto número %1").arg(i + 1));
    g_dados->Fields(4).SetValue((i % 997) * 1.25);
    g_dados->Post();
  }
  g_dados->First();
}

rel::Controle& Texto(rel::Banda& b, rel::TipoControle tipo, const QString& t, int esquerda, int largura,
                     rel::Alinhamento a = rel::Alinhamento::Esquerda) {
  rel::Controle& c = b.Adiciona(tipo);
  (tipo == rel::TipoControle::Expressao ? c.expressao : c.texto) = t;
  c.esquerda = esquerda;
  c.largura = largura;
  c.alinhamento = a;
  return c;
}

void MontaRelatorio(rel::Relatorio& r) {
  using rel::TipoBanda;
  using rel::TipoControle;
  const auto D = rel::Alinhamento::Direita;
  r.dados = g_dados.get();
  r.titulo = QStringLiteral("Vendas por grupo");
  rel::Banda& cab = r.Adiciona(TipoBanda::CabecalhoPagina);
  cab.altura = 20;
  Texto(cab, TipoControle::Rotulo, QStringLiteral("Vendas por grupo"), 0, 300).fonte.negrito = true;
  Texto(cab, TipoControle::DadoSistema, QStringLiteral("Página: "), 500, 200, D);
  rel::Banda& col = r.Adiciona(TipoBanda::CabecalhoColunas);
  Texto(col, TipoControle::Rotulo, QStringLiteral("Código"), 8, 60);
  Texto(col, TipoControle::Rotulo, QStringLiteral("Descrição"), 80, 300);
  Texto(col, TipoControle::Rotulo, QStringLiteral("Valor"), 400, 100, D);
  for (const char* campo : {"GRUPO", "SUBGRUPO"}) {
    rel::Banda& g = r.Adiciona(TipoBanda::CabecalhoGrupo);
    g.expressaoQuebra = QStringLiteral("Query1.") + QLatin1String(campo);
    Texto(g, TipoControle::Expressao, QStringLiteral("'%1: ' + Query1.%1").arg(QLatin1String(campo)), 0, 300);
  }
  rel::Banda& det = r.Adiciona(TipoBanda::Detalhe);
  Texto(det, TipoControle::Expressao, QStringLiteral("Query1.Código"), 8, 60);
  Texto(det, TipoControle::Expressao, QStringLiteral("Query1.Descrição"), 80, 300);
  Texto(det, TipoControle::Expressao, QStringLiteral("Query1.Valor Total"), 400, 100, D).mascara =
      QStringLiteral("#,##0.00");
  for (int i = 0; i < 3; ++i) {
    rel::Banda& f = r.Adiciona(i < 2 ? TipoBanda::RodapeGrupo : TipoBanda::Sumario);
    rel::Controle& soma = Texto(f, TipoControle::Expressao, QStringLiteral("Sum(Query1.Valor Total)"), 400, 100, D);
    soma.mascara = QStringLiteral("#,##0.00");
    soma.zeraAposImprimir = true;
    Texto(f, TipoControle::Rotulo, QStringLiteral("Registros impressos:"), 8 * i, 150);
    Texto(f, TipoControle::Expressao, QStringLiteral("COUNT"), 160, 60).zeraAposImprimir = true;
  }
}

void Contadores(benchmark::State& state) {
  state.counters["linhas/s"] = benchmark::Counter(kLinhas, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_RelatorioPdf(benchmark::State& state) {
  int paginas = 0;
  for (auto _ : state) {
    rel::Relatorio r;
    MontaRelatorio(r);
    QPdfWriter pdf(g_pasta->filePath(QStringLiteral("relatorio.pdf")));
    rel::SaidaDispositivo saida(pdf);
    paginas = rel::Motor(r).Imprime(saida);
  }
  state.counters["paginas"] = paginas;
  Contadores(state);
}

void BM_RelatorioDespejo(benchmark::State& state) {
  qsizetype tamanho = 0;
  for (auto _ : state) {
    rel::Relatorio r;
    MontaRelatorio(r);
    rel::SaidaDespejo despejo;
    rel::Motor(r).Imprime(despejo);
    tamanho = despejo.resultado.size();
  }
  state.counters["caracteres"] = static_cast<double>(tamanho);
  Contadores(state);
}

// The peer: the same texts, fonts and places, painted page by page.
void BM_PdfDireto(benchmark::State& state) {
  for (auto _ : state) {
    QPdfWriter pdf(g_pasta->filePath(QStringLiteral("direto.pdf")));
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    QPainter p(&pdf);
    p.scale(pdf.logicalDpiX() / 96.0, pdf.logicalDpiY() / 96.0);
    bool primeira = true;
    for (const rel::Pagina& pagina : g_documento.paginas) {
      if (!primeira) pdf.newPage();
      primeira = false;
      const rel::Fonte* ultima = nullptr;
      for (const rel::Item& it : pagina.itens) {
        if (!ultima || !(*ultima == it.fonte)) {
          QFont f(it.fonte.nome);
          f.setPixelSize(it.fonte.pixels);
          f.setBold(it.fonte.negrito);
          p.setFont(f);
          ultima = &it.fonte;
        }
        p.drawText(it.area,
                   (it.alinhamento == rel::Alinhamento::Direita ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop,
                   it.texto);
      }
    }
  }
  Contadores(state);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  g_pasta = std::make_unique<QTemporaryDir>();
  CriaDados();
  {
    rel::Relatorio r;
    MontaRelatorio(r);
    rel::Motor(r).Imprime(g_documento);
  }
  benchmark::RegisterBenchmark("Relatorio/PDF", BM_RelatorioPdf)->Unit(benchmark::kMillisecond)->Iterations(3);
  benchmark::RegisterBenchmark("Relatorio/Despejo", BM_RelatorioDespejo)->Unit(benchmark::kMillisecond)->Iterations(3);
  benchmark::RegisterBenchmark("Par/QPdfWriter", BM_PdfDireto)->Unit(benchmark::kMillisecond)->Iterations(3);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
