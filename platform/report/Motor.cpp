/*
 * Lays a report's bands out over its dataset and hands the finished pages to a Saida. Imprime runs
 * Executa once, or twice when a control prints the page total; Executa walks the rows and sends
 * group headers, detail and footers through ImprimeBanda. That method measures a band, moves to
 * the next column or page when it does not fit, and adds placed items to the page being built.
 * AbrePagina and FechaPagina print the page's own bands through the same method, so flags in
 * Estado keep those bands from breaking the page again.
 */
#include "platform/report/Motor.h"

#include <algorithm>

#include <QFontMetrics>
#include <QHash>
#include <cmath>

#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/os/Regional.h"
#include "platform/report/Expressao.h"

namespace rel {

namespace {

class ContaPaginas : public Saida {
 public:
  void Pagina(const rel::Pagina&) override { ++paginas; }
  int paginas = 0;
};

bool BandaDePagina(TipoBanda t) {
  return t == TipoBanda::CabecalhoPagina || t == TipoBanda::RodapePagina;
}

}  // namespace

struct Motor::Estado {
  Saida* saida = nullptr;
  bool contando = false;
  rel::Pagina atual;
  bool paginaAberta = false;
  bool abrindo = false;      // printing the top of a page
  bool temConteudo = false;  // something besides the page's own bands is on it
  int y = 0;
  int topo = 0, base = 0, esquerda = 0, largura = 0;
  // Page columns: the left edge of the first, the column being filled and
  // where the body starts under the page's own bands.
  int esquerdaPagina = 0, colunaPagina = 0, topoCorpo = 0;
  // Outermost group first; quebras and valores hold each group's compiled break expression and
  // last printed value at the same index.
  QList<Banda*> grupos;
  std::vector<std::unique_ptr<ExpressaoRelatorio>> quebras;
  QStringList valores;
  int gruposAbertos = 0;
  std::vector<Controle*> agregados;
  QHash<const Banda*, QList<Banda*>> filhas;
  Banda* cabecalhoPagina = nullptr;
  Banda* rodapePagina = nullptr;
  Banda* titulo = nullptr;
  Banda* cabecalhoColunas = nullptr;
  Banda* detalhe = nullptr;
  Banda* sumario = nullptr;
  int colunaDetalhe = 0;
  int topoLinhaDetalhe = 0;
  QHash<QString, QFontMetrics*> metricas;
  ~Estado() { qDeleteAll(metricas); }
  // Metrics are kept per font because self-sizing controls are measured again on each row. Arial
  // at 13 pixels, bold, normal width gives the key "Arial/13b-/100"; underline is not part of it.
  QFontMetrics& Metricas(const Fonte& f) {
    const QString chave = f.nome + QLatin1Char('/') + QString::number(f.pixels) + (f.negrito ? u'b' : u'-') +
                          (f.italico ? u'i' : u'-') +
                          QLatin1Char('/') + QString::number(f.largura);
    auto it = metricas.find(chave);
    if (it == metricas.end()) it = metricas.insert(chave, new QFontMetrics(FonteQt(f)));
    return **it;
  }
};

Motor::Motor(Relatorio& relatorio) : r_(relatorio) {}

// The compiled expressions live in the report's controls but were built for this engine's run, so
// they go with it. The report must therefore outlive the engine.
Motor::~Motor() {
  for (auto& b : r_.bandas)
    for (auto& c : b->controles) c->compilada_.reset();
}

int Motor::Imprime(Saida& saida) {
  bool continua = true;
  if (r_.AntesDeImprimir) r_.AntesDeImprimir(r_, continua);
  if (!continua) return 0;
  totalPaginas_ = 0;
  bool usaTotal = false;
  for (auto& b : r_.bandas)
    for (auto& c : b->controles)
      if (c->tipo == TipoControle::DadoSistema && c->dado == TipoDadoSistema::TotalPaginas) usaTotal = true;
  if (usaTotal) {
    ContaPaginas conta;
    Executa(conta, true);
    totalPaginas_ = conta.paginas;
  }
  Executa(saida, false);
  // Without a page-total control the total is known only now; events that read TotalPaginas during
  // the run got 0.
  if (!usaTotal) totalPaginas_ = pagina_;
  if (r_.AposImprimir) r_.AposImprimir(r_);
  return pagina_;
}

// One full pass over the dataset. With contando set, events, heights and breaks run as in the real
// pass but no items are kept, so the page count holds as long as the events behave the same both
// times.
void Motor::Executa(Saida& saida, bool contando) {
  e_ = std::make_unique<Estado>();
  Estado& e = *e_;
  e.saida = &saida;
  e.contando = contando;
  pagina_ = 0;
  r_.paginaAtual = 0;
  detalhes_ = 0;
  db::DataSet* ds = r_.dados;
  if (ds && !ds->Active()) ds->Open();
  const QString nomeDados = r_.NomeDados();

  const QSize tam = r_.TamanhoPagina();
  e.topo = MmParaPixels(r_.margemSuperior);
  e.base = tam.height() - MmParaPixels(r_.margemInferior);
  e.esquerda = e.esquerdaPagina = MmParaPixels(r_.margemEsquerda);
  e.largura = r_.LarguraUtil() / std::max(1, r_.colunasPagina);

  for (auto& b : r_.bandas) {
    Banda* banda = b.get();
    switch (banda->tipo) {
      case TipoBanda::CabecalhoPagina: if (!e.cabecalhoPagina) e.cabecalhoPagina = banda; break;
      case TipoBanda::RodapePagina: if (!e.rodapePagina) e.rodapePagina = banda; break;
      case TipoBanda::Titulo: if (!e.titulo) e.titulo = banda; break;
      case TipoBanda::CabecalhoColunas: if (!e.cabecalhoColunas) e.cabecalhoColunas = banda; break;
      case TipoBanda::Detalhe: if (!e.detalhe) e.detalhe = banda; break;
      case TipoBanda::Sumario: if (!e.sumario) e.sumario = banda; break;
      case TipoBanda::CabecalhoGrupo:
        e.grupos << banda;
        // A group without a break expression never breaks.
        e.quebras.push_back(std::make_unique<ExpressaoRelatorio>(
            banda->expressaoQuebra.trimmed().isEmpty() ? QStringLiteral("''") : banda->expressaoQuebra, ds, nomeDados));
        break;
      case TipoBanda::Filha:
        if (banda->pai) e.filhas[banda->pai] << banda;
        break;
      default: break;
    }
    for (auto& c : banda->controles) {
      QString fonte;
      switch (c->tipo) {
        case TipoControle::Expressao: fonte = c->expressao; break;
        case TipoControle::TextoDados:
        case TipoControle::TextoRico:
          // A data field becomes an expression qualified by the dataset's name, such as
          // Vendas.Total; with no dataset name the field stands alone.
          if (!c->campo.isEmpty()) fonte = nomeDados + QLatin1Char('.') + c->campo;
          break;
        default: break;
      }
      c->compilada_.reset();
      if (fonte.isEmpty()) continue;
      if (nomeDados.isEmpty() && c->tipo != TipoControle::Expressao) fonte = c->campo;
      c->compilada_ = std::make_unique<ExpressaoRelatorio>(fonte, ds, nomeDados);
      if (c->compilada_->TemAgregado()) e.agregados.push_back(c.get());
    }
  }
  e.valores = QStringList(static_cast<int>(e.grupos.size()), QString());

  // Inicia comes before the check for an empty dataset, so the output gets a matching Termina even
  // when no page follows.
  saida.Inicia(r_);
  if (ds) ds->First();
  const bool vazio = ds && ds->IsEmpty();
  if (vazio && !r_.imprimeSeVazio) {
    saida.Termina();
    return;
  }
  AbrePagina();
  const int n = static_cast<int>(e.grupos.size());
  auto valorGrupo = [&](int i) { return e.quebras[static_cast<size_t>(i)]->Texto(QString()); };
  auto imprimeLinha = [&](int desdeNivel) {
    // gruposAbertos leaves out the header being printed: if header 1 moves to a new page, only
    // group 0 can be reprinted at its top, and header 1 does not appear twice.
    for (int i = desdeNivel; i < n; ++i) {
      e.valores[i] = valorGrupo(i);
      e.gruposAbertos = i;
      ImprimeBanda(*e.grupos[i]);
      e.gruposAbertos = i + 1;
    }
    // Aggregates take the row after its group headers and before its detail: with rows of 10 and
    // 20, a sum without resets in the detail band reads 10, then 30.
    for (Controle* c : e.agregados) c->compilada_->Acumula();
    ++detalhes_;
    if (e.detalhe) ImprimeBanda(*e.detalhe);
  };
  if (!ds) {
    imprimeLinha(0);
    ImprimeRodapesAte(0);
  } else if (!vazio) {
    int nivel = 0;
    for (;;) {
      imprimeLinha(nivel);
      ds->Next();
      if (ds->Eof()) break;
      // n means no break. The outermost changed group decides: with 3 groups and a change in group
      // 1, groups 1 and 2 close and open again while group 0 goes on, even if group 2's own value
      // stayed the same.
      nivel = n;
      for (int i = 0; i < n; ++i)
        if (valorGrupo(i) != e.valores[i]) {
          nivel = i;
          break;
        }
      if (nivel < n) {
        // The footers print with the group's last row as the current record.
        ds->Prior();
        ImprimeRodapesAte(nivel);
        ds->Next();
      }
    }
    ImprimeRodapesAte(0);
  }
  if (e.sumario) ImprimeBanda(*e.sumario);
  FechaPagina();
  if (ds) ds->First();
  saida.Termina();
}

// Closes groups from the innermost out to nivel. Each still counts as open while its footer
// prints, so a footer pushed to a new page gets its group header reprinted above it when reimprime
// is set.
void Motor::ImprimeRodapesAte(int nivel) {
  Estado& e = *e_;
  for (int i = static_cast<int>(e.grupos.size()) - 1; i >= nivel; --i) {
    if (Banda* rodape = e.grupos[i]->rodape) ImprimeBanda(*rodape);
    e.gruposAbertos = i;
  }
}

// Lowest y the body may reach: a base of 1085 with an active footer of 20 gives 1065, and
// FechaPagina puts the footer there.
int Motor::Limite() const {
  return e_->base - (e_->rodapePagina && e_->rodapePagina->ativa ? e_->rodapePagina->altura : 0);
}

void Motor::AbrePagina() {
  Estado& e = *e_;
  ++pagina_;
  r_.paginaAtual = pagina_;
  e.atual = rel::Pagina();
  e.atual.numero = pagina_;
  e.atual.tamanho = r_.TamanhoPagina();
  e.paginaAberta = true;
  e.temConteudo = false;
  e.colunaDetalhe = 0;
  e.colunaPagina = 0;
  e.esquerda = e.esquerdaPagina;
  e.y = e.topo;
  // While abrindo is set ImprimeBanda does not change page, which would call this method again
  // before the top is done.
  e.abrindo = true;
  if (e.cabecalhoPagina) ImprimeBanda(*e.cabecalhoPagina);
  if (e.titulo && pagina_ == 1) ImprimeBanda(*e.titulo);
  if (e.cabecalhoColunas) ImprimeBanda(*e.cabecalhoColunas);
  for (int i = 0; i < e.gruposAbertos && i < e.grupos.size(); ++i)
    if (e.grupos[i]->reimprime) ImprimeBanda(*e.grupos[i]);
  e.abrindo = false;
  // The page's own bands do not count as content. A first body band taller than the page therefore
  // prints where it is instead of opening page after page.
  e.temConteudo = false;
  e.topoCorpo = e.y;
}

void Motor::FechaPagina() {
  Estado& e = *e_;
  if (!e.paginaAberta) return;
  e.esquerda = e.esquerdaPagina;
  if (e.rodapePagina) {
    e.y = Limite();
    e.abrindo = true;
    ImprimeBanda(*e.rodapePagina);
    e.abrindo = false;
  }
  if (r_.FimDePagina) r_.FimDePagina(r_);
  e.paginaAberta = false;
  e.saida->Pagina(e.atual);
}

void Motor::NovaPagina() {
  FechaPagina();
  AbrePagina();
}

// AoImprimir comes last and changes the text alone; numero and valor keep the value as evaluated.
QString Motor::TextoDe(Controle& c, bool& numero, double& valor) {
  numero = false;
  QString t;
  switch (c.tipo) {
    case TipoControle::Rotulo: t = c.texto; break;
    case TipoControle::Expressao:
    case TipoControle::TextoDados:
    case TipoControle::TextoRico:
      t = c.compilada_ ? c.compilada_->Texto(c.mascara, &numero, &valor) : c.texto;
      break;
    case TipoControle::DadoSistema: {
      const TDateTime agora = Momento != 0 ? Momento : os::Now();
      QString v;
      switch (c.dado) {
        case TipoDadoSistema::Data: v = os::DateToStr(agora); break;
        case TipoDadoSistema::Hora: v = os::TimeToStr(agora); break;
        case TipoDadoSistema::DataHora: v = os::DateToStr(agora) + QLatin1Char(' ') + os::TimeToStr(agora); break;
        case TipoDadoSistema::NumeroPagina: v = QString::number(pagina_); break;
        case TipoDadoSistema::TotalPaginas: v = QString::number(totalPaginas_); break;
        case TipoDadoSistema::TituloRelatorio: v = r_.titulo; break;
        case TipoDadoSistema::ContagemDetalhe:
        case TipoDadoSistema::NumeroDetalhe: v = QString::number(detalhes_); break;
      }
      t = c.texto + v;
      break;
    }
    default: break;
  }
  if (c.AoImprimir) c.AoImprimir(c, t);
  return t;
}

// The text of each active control is made first, because growing controls set the band's height
// and the height decides whether the band stays on this page. Only then are positions fixed and
// items added.
void Motor::ImprimeBanda(Banda& b) {
  Estado& e = *e_;
  if (!b.ativa) return;
  bool imprime = true;
  if (b.AntesDeImprimir) b.AntesDeImprimir(b, imprime);
  // A band skipped by its event takes no space and also leaves out its children and the aggregate
  // resets. An inactive band does not even get the events.
  if (!imprime) {
    if (b.AposImprimir) b.AposImprimir(b, false);
    return;
  }
  // temConteudo keeps the first group from leaving behind a page with nothing but headers; abrindo
  // keeps a reprinted header from asking for another page.
  if (b.tipo == TipoBanda::CabecalhoGrupo && b.novaPagina && e.temConteudo && !e.abrindo) NovaPagina();

  const bool colunas = b.tipo == TipoBanda::Detalhe && b.colunas > 1;
  const int larguraBanda = colunas ? e.largura / b.colunas : e.largura;
  // Any other band ends a row of labels early. e.y already lies below that row, so only the column
  // counter goes back.
  if (!colunas || b.tipo != TipoBanda::Detalhe) {
    if (e.colunaDetalhe > 0) e.colunaDetalhe = 0;
  }

  struct Pronto {
    Controle* c;
    QString texto;
    int largura, altura;
    bool numero;
    double valor;
  };
  QList<Pronto> prontos;
  int altura = b.altura;
  auto prepara = [&] {
    prontos.clear();
    altura = b.altura;
    for (auto& up : b.controles) {
      Controle& c = *up;
      if (!c.ativo) continue;
      Pronto p{&c, QString(), c.largura, c.altura, false, 0};
      p.texto = TextoDe(c, p.numero, p.valor);
      if (c.autoTamanho && !p.texto.isEmpty() && c.tipo != TipoControle::Forma)
        p.largura = e.Metricas(c.fonte).horizontalAdvance(p.texto) + 1;
      if (c.cresce && !p.texto.isEmpty()) {
        // Every line after the first adds its height to the control's.
        QFontMetrics& fm = e.Metricas(c.fonte);
        // The box is given ample height so that only its width limits the text. With a line height
        // of 15, three lines measuring 45 add 30, and a control 16 high becomes 46.
        const QRect r = fm.boundingRect(QRect(0, 0, std::max(1, p.largura), 1 << 20), Qt::TextWordWrap, p.texto);
        p.altura = c.altura + std::max(0, r.height() - fm.height());
      }
      altura = std::max(altura, c.topo + p.altura);
      prontos << p;
    }
  };
  prepara();

  // A label beside others already printed stays in their row; only the first label of a row may
  // break the page.
  const bool continuaLinha = colunas && e.colunaDetalhe > 0;
  if (!BandaDePagina(b.tipo) && !e.abrindo && !continuaLinha && e.y + altura > Limite() && e.temConteudo) {
    if (e.colunaPagina + 1 < r_.colunasPagina) {
      // The next page column, from the top of the body.
      ++e.colunaPagina;
      e.esquerda = e.esquerdaPagina + e.colunaPagina * e.largura;
      e.y = e.topoCorpo;
      e.colunaDetalhe = 0;
    } else {
      NovaPagina();
      prepara();  // page numbers and counts as they read on the new page
    }
  }
  int yBanda = e.y;
  int xBanda = e.esquerda;
  if (colunas) {
    // Labels in a row share the top kept by the first. At 3 columns over 700 pixels each is 233
    // wide, so the third starts 466 from the left.
    if (e.colunaDetalhe == 0) e.topoLinhaDetalhe = e.y;
    yBanda = e.topoLinhaDetalhe;
    xBanda += e.colunaDetalhe * larguraBanda;
  }

  if (!e.contando) {
    if (b.moldura.Alguma()) {
      Item it;
      it.banda = b.nome;
      it.tipoBanda = b.tipo;
      it.tipo = TipoControle::Forma;
      it.topoDePagina = e.abrindo;
      it.forma = TipoForma::Retangulo;
      it.moldura = b.moldura;
      it.area = QRect(xBanda, yBanda, larguraBanda, altura);
      e.atual.itens << it;
    }
    for (const Pronto& p : prontos) {
      const Controle& c = *p.c;
      Item it;
      it.banda = b.nome;
      it.tipoBanda = b.tipo;
      it.tipo = c.tipo;
      it.controle = c.nome;
      it.topoDePagina = e.abrindo;
      it.texto = p.texto;
      it.fonte = c.fonte;
      it.alinhamento = c.alinhamento;
      it.moldura = c.moldura;
      it.forma = c.forma;
      it.esticado = c.esticado;
      it.quebraLinhas = c.cresce;
      it.numero = p.numero;
      it.valor = p.valor;
      if (c.tipo == TipoControle::FiguraArquivo) {
        it.imagem = c.imagem;
        it.arquivo = c.arquivo;
      } else if (c.tipo == TipoControle::FiguraDados && r_.dados) {
        if (const db::Field* f = r_.dados->FindField(c.campo)) it.imagem = f->Value().toByteArray();
      }
      if (c.alinhaNaBanda)
        it.area = QRect(xBanda, yBanda + c.topo, larguraBanda, p.altura);
      else
        it.area = QRect(xBanda + c.esquerda, yBanda + c.topo, p.largura, p.altura);
      e.atual.itens << it;
    }
  }
  if (colunas) {
    // e.y goes below the row after each label, so an incomplete row still takes its space; at 3
    // columns the counter runs 0, 1, 2, 0.
    e.y = e.topoLinhaDetalhe + altura;
    e.colunaDetalhe = (e.colunaDetalhe + 1) % b.colunas;
  } else {
    e.y += altura;
  }
  if (!e.abrindo) e.temConteudo = true;
  // Resets wait until the texts are made, so the band shows its totals before they start again.
  for (const Pronto& p : prontos)
    if (p.c->zeraAposImprimir && p.c->compilada_) p.c->compilada_->Zera();
  if (b.tipo == TipoBanda::RodapeGrupo || b.tipo == TipoBanda::Sumario)
    for (Controle* c : e.agregados)
      if (c->zeraNaQuebra) c->compilada_->Zera();
  if (b.AposImprimir) b.AposImprimir(b, true);
  // Children may move to a new page on their own. The pai links must not form a loop, or this
  // recursion would not end.
  const auto it = e.filhas.constFind(&b);
  if (it != e.filhas.constEnd())
    for (Banda* filha : *it) ImprimeBanda(*filha);
}

}  // namespace rel
