// Layout of the report engine: the generated page (header, break levels,
// columns or record card, totals and record counts), stored layouts, and the
// print handlers of break bands and masked codes.
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include "base/DmTSI.h"
#include "base/report/arquivoLayout.h"
#include "base/datas.h"
#include "base/dmRelDoc.h"
#include "base/hierarquia.h"
#include "base/report/defRelatorio.h"
#include "base/report/dmRelatImpressao.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/report/LayoutTexto.h"
#include "platform/report/Modelo.h"
#include "platform/ui/Dialogs.h"

namespace {

// Gives the engine its page in one of two ways: MontaRelatorio generates it from the definition's
// fields, and CarregaLayoutPersonalizado reads a stored design. Both work on relatorio_ and record
// the group headers in Quebras and their footers in Rodapes, where index 4 is the summary. When
// generating, the order matters: page font first, since widths are measured with it, then the
// breaks, which take their fields out of Escolhidos, then columns or card, which put totals into
// the footers already made. LocalizaCampo leaves its result in the shared campo_, so the builders
// copy it. PreparaQuebras and LigaMascarasCodigo then attach the print handlers.
constexpr int kLinha = 16;

// Any value other than 1 or 2, an unset 0 included, aligns left.
rel::Alinhamento riAlinhamento(int a) {
  switch (a) {
    case 1: return rel::Alinhamento::Direita;
    case 2: return rel::Alinhamento::Centro;
    default: return rel::Alinhamento::Esquerda;
  }
}

// The printed expression of a field whose mask holds "@": the pattern after
// it, with the field's reference in place of its "%s" (a report function's
// call, say).
QString riPadraoArroba(const QString& padrao, const QString& referencia) {
  QString e = padrao;
  return e.replace(QStringLiteral("%s"), referencia, Qt::CaseInsensitive);
}

// Makes a text literal for a report expression. Inner quotes are doubled, so D'oeste becomes
// 'D''oeste' and does not end the literal early.
QString riAspas(const QString& texto) {
  QString t = texto;
  return QLatin1Char('\'') + t.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

// The new-page setting of a reprinting group band while a page has just ended.
QHash<const rel::Banda*, bool>& riNovaPaginaGuardada() {
  // One table for the whole process, keyed by band address: QuebraAntesDeImprimir puts a band's
  // setting in and QuebraAposImprimir takes it out again.
  static QHash<const rel::Banda*, bool> h;
  return h;
}

}  // namespace

// Width of that many letters "W" in the report's font, a wide letter, so that most values fit. A
// negative size counts as 0. The font must be set before, which is why ConfiguraPagina runs first.
int TdmRelatImpressao::LarguraW(int tamanho) const {
  return rel::LarguraDoTexto(relatorio_->fonte, QString(qMax(tamanho, 0), QLatin1Char('W')));
}

// Names a column the way report expressions do, as dataset.label. The dataset part must equal the
// nomeDados that ConfiguraPagina gives the report.
QString TdmRelatImpressao::Referencia(const QString& rotulo) const {
  return Query1->objectName() + QLatin1Char('.') + rotulo;
}

rel::Controle& TdmRelatImpressao::AdicionaContagem(rel::Banda& b, int nivel, int topo) {
  rel::Controle& rot = NovaExpressao(b, QStringLiteral("'Registros impressos: '"));
  rot.esquerda = 4 * nivel;
  rot.topo = topo;
  rot.largura = rel::LarguraDoTexto(b.fonte, QStringLiteral("Registros impressos: "));
  rel::Controle& cnt = NovaExpressao(b, QStringLiteral("COUNT"));
  cnt.esquerda = rot.esquerda + rot.largura + 2;
  cnt.topo = topo;
  // Starting again after each print makes every footer count only the records since its previous
  // one.
  cnt.zeraAposImprimir = true;
  return rot;
}

// The new control gets only its expression and a height of one line; position, width and mask are
// left to the caller.
rel::Controle& TdmRelatImpressao::NovaExpressao(rel::Banda& b, const QString& expressao) {
  rel::Controle& c = b.Adiciona(rel::TipoControle::Expressao);
  c.expressao = expressao;
  c.altura = kLinha;
  return c;
}

void TdmRelatImpressao::ConfiguraPagina() {
  rel::Relatorio& r = *relatorio_;
  r.titulo = NomeRelatorio;
  // An empty font name or a size of 0 keeps what the report already has.
  if (!TipoFonte.isEmpty()) r.fonte.nome = TipoFonte;
  if (TamFonte > 0) r.fonte.SetaPontos(TamFonte);
  r.orientacao = OrientacaoRetrato(Orientacao) ? QPageLayout::Portrait : QPageLayout::Landscape;
  r.dados = Query1;
  r.nomeDados = Query1->objectName();
  // A query without rows still gives a page, with its header.
  r.imprimeSeVazio = true;
}

void TdmRelatImpressao::MontaCabecalho(const QString& titulo, const QString& codigoNome) {
  rel::Relatorio& r = *relatorio_;
  r.margemSuperior = ParamsGenInt(ParamsGen, QStringLiteral("MargemSuperior"));
  r.margemEsquerda = ParamsGenInt(ParamsGen, QStringLiteral("MargemEsquerda"));
  r.margemDireita = ParamsGenInt(ParamsGen, QStringLiteral("MargemDireita"));
  r.margemInferior = ParamsGenInt(ParamsGen, QStringLiteral("MargemInferior"));
  // A report handed in may already have a page header, so the first one is removed before the new
  // one is added; otherwise there would be two.
  for (size_t i = 0; i < r.bandas.size(); ++i)
    if (r.bandas[i]->tipo == rel::TipoBanda::CabecalhoPagina) {
      r.bandas.erase(r.bandas.begin() + static_cast<long>(i));
      break;
    }
  rel::Banda& b = r.Adiciona(rel::TipoBanda::CabecalhoPagina, QStringLiteral("PageHeaderBand1"));
  b.altura = 48;
  b.moldura.base = true;
  int x = DistanciaLogomarca;
  // Without a usable logo file the header is built all the same, only with the texts further left.
  // With a logo 100 wide and a distance of 10 they start at 110, without it at 10.
  if (ImprimirLogomarca && !PathLogomarca.isEmpty() && QFileInfo::exists(PathLogomarca)) {
    rel::Controle& logo = b.Adiciona(rel::TipoControle::FiguraArquivo, QStringLiteral("Logomarca"));
    logo.topo = 1;
    logo.esquerda = 0;
    logo.largura = LarguraLogomarca;
    logo.altura = AlturaLogomarca;
    logo.arquivo = PathLogomarca;
    logo.esticado = AmpliadoLogomarca;
    b.altura = AlturaLogomarca + 2;
    x = LarguraLogomarca + DistanciaLogomarca;
  }
  rel::Controle& t = NovaExpressao(b, riAspas(titulo));
  t.nome = QStringLiteral("Titulo");
  t.topo = -1;
  t.esquerda = x;
  t.fonte.nome = QStringLiteral("Arial");
  t.fonte.pixels = 19;
  t.fonte.negrito = t.fonte.italico = true;
  t.altura = 19;
  t.autoTamanho = true;
  // Measured on the plain title, not on the quoted expression, whose quotes are not printed.
  t.largura = rel::LarguraDoTexto(t.fonte, titulo);

  auto sistema = [&](rel::TipoDadoSistema dado, const QString& texto, int topo, const QString& nome) {
    rel::Controle& c = b.Adiciona(rel::TipoControle::DadoSistema, nome);
    c.dado = dado;
    c.texto = texto;
    c.fonte.pixels = 13;
    c.alinhamento = rel::Alinhamento::Direita;
    c.alinhaNaBanda = true;
    c.topo = topo;
  };
  sistema(rel::TipoDadoSistema::NumeroPagina, QStringLiteral(" Página: "), 14, QStringLiteral("Pagina"));
  sistema(rel::TipoDadoSistema::DataHora, QStringLiteral(" Emissão "), 32, QStringLiteral("Emissao"));

  rel::Controle& cn = NovaExpressao(b, riAspas(codigoNome));
  cn.nome = QStringLiteral("CodigoNome");
  cn.topo = 28;
  cn.esquerda = x;
  cn.fonte.pixels = 16;
  cn.fonte.negrito = true;
  cn.autoTamanho = true;
  cn.largura = rel::LarguraDoTexto(cn.fonte, codigoNome);
}

// The check on Escolhidos has to follow MontaQuebras: fields used in the breaks are removed there,
// so a list that was full before may now have nothing left for the detail.
void TdmRelatImpressao::MontaRelatorio() {
  ConfiguraPagina();
  MontaCabecalho(QStringLiteral("Datavarro"), QString::number(CodRel) + QLatin1Char('-') + NomeRelatorio);
  MontaQuebras();
  if (Detalhes && Escolhidos.isEmpty())
    throw Exception(QStringLiteral("Não sobrou nenhum campo para detalhe\re você pediu para imprimir detalhes na "
                                   "pasta de resumo."));
  if (Ficha)
    MontaFicha();
  else
    MontaColunas();
}

void TdmRelatImpressao::MontaQuebras() {
  // The old pointers belong to the bands of an earlier build. Clearing them also lets the footer
  // loops recognise a level that was not made, by its null entry.
  for (int i = 0; i < 5; ++i) Quebras[i] = Rodapes[i] = nullptr;
  QtdQuebras = 0;
  for (int n = 1; n <= NiveisQuebra && n <= 4; ++n)
    MontaQuebra(n - 1, CamposQuebra[n - 1], SaltaPagina[n - 1], Listas[n - 1]);
  // The summary goes into Rodapes[4], after the four possible break footers, so that the loops
  // adding totals and counts treat it as one more level.
  if (Totais || Contagem) {
    rel::Banda& s = relatorio_->Adiciona(rel::TipoBanda::Sumario, QStringLiteral("SummaryBand1"));
    s.moldura.largura = 1;
    s.moldura.topo = s.moldura.base = true;
    s.fonte.negrito = true;
    s.fonteHerdada = false;
    Rodapes[4] = &s;
  }
}

// Makes the header band of one level: the break field first, then the extra fields of its list. A
// field that is blank, not chosen or not in the dictionary makes no band, and Quebras[i] stays
// null. A gap between levels is therefore possible, and QtdQuebras counts bands made, not the
// highest level.
void TdmRelatImpressao::MontaQuebra(int i, const QString& campo, bool novaPagina, const QStringList& campos) {
  if (campo.isEmpty() || !Escolhidos.contains(campo) || !LocalizaCampo(campo)) return;
  // A copy, because the LocalizaCampo calls in the loop below overwrite campo_.
  const TCampoRelatorio quebra = campo_;
  // Taken out of the chosen fields so that the value printed in the header is not repeated as a
  // detail column.
  Escolhidos.removeAll(campo);
  const int largura = relatorio_->LarguraUtil();
  rel::Banda& g = relatorio_->Adiciona(rel::TipoBanda::CabecalhoGrupo, QStringLiteral("QRGroup%1").arg(i + 1));
  g.expressaoQuebra = Referencia(campo);
  g.altura = kLinha;
  g.novaPagina = novaPagina;

  rel::Controle& rot = NovaExpressao(g, riAspas(quebra.descricao + QLatin1Char(':')));
  rot.fonte.negrito = true;
  rot.esquerda = 4 * i;
  rot.largura = rel::LarguraDoTexto(rot.fonte, quebra.descricao + QLatin1Char(':'));
  int x = rot.esquerda + rot.largura + 2;

  rel::Controle& val = NovaExpressao(g, Referencia(campo));
  val.largura = LarguraW(quebra.tamanho);
  val.mascara = MascaraDoCampo(quebra.tipo, quebra.mascara);
  // For a mask that begins with "&" the printed text carries mask and code together, and the
  // handler turns it into the masked code.
  if (quebra.mascara.startsWith(QLatin1Char('&')))
    val.AoImprimir = [this](rel::Controle& c, QString& t) { ImprimeCodigoMascarado(c, t); };
  val.esquerda = x;
  x = val.esquerda + val.largura + 4;

  int y = 0;
  for (const QString& linha : campos) {
    if (!Escolhidos.contains(linha)) continue;
    // Removed before the dictionary is asked, so a field missing there is dropped without a word
    // here, while MontaColunas raises for such a field.
    Escolhidos.removeAll(linha);
    if (!LocalizaCampo(linha)) continue;
    const TCampoRelatorio f = campo_;
    rel::Controle& c = NovaExpressao(g, riAspas(f.descricao + QLatin1Char(':')));
    c.fonte.negrito = true;
    c.largura = rel::LarguraDoTexto(c.fonte, f.descricao + QLatin1Char(':'));
    c.esquerda = x;
    c.topo = y;
    // Wraps a caption that would pass the right edge: in a width of 700, one 80 wide at 650 would
    // end at 730, so it moves one line down, to the indent of its level.
    if (c.esquerda + c.largura > largura) {
      y += kLinha;
      c.esquerda = 4 * i;
      c.topo = y;
    }
    x = c.esquerda + c.largura + 2;
    // A mask with "@" replaces the plain reference by a pattern of at most 60 characters: "@F(%s)"
    // over the reference Q.COL prints F(Q.COL).
    const int arroba = f.mascara.indexOf(QLatin1Char('@'));
    rel::Controle& v = NovaExpressao(
        g, arroba >= 0 ? riPadraoArroba(f.mascara.mid(arroba + 1).left(60), Referencia(linha))
                       : Referencia(linha));
    v.largura = LarguraW(f.tamanho);
    v.esquerda = x;
    v.topo = y;
    // The value is tested apart from its caption, so a caption can end one line and its value open
    // the next.
    if (v.esquerda + v.largura > largura) {
      y += kLinha;
      v.esquerda = 4 * i;
      v.topo = y;
    }
    v.mascara = MascaraDoCampo(f.tipo, f.mascara);
    if (f.mascara.startsWith(QLatin1Char('&')))
      v.AoImprimir = [this](rel::Controle& cc, QString& t) { ImprimeCodigoMascarado(cc, t); };
    v.cresce = f.tipo == QLatin1String("R") || f.tipo == QLatin1String("M");
    x = v.esquerda + v.largura + 2;
  }
  // y is the top of the last line used, so one line more is the full height: with two lines, 16 +
  // 16 = 32.
  g.altura = y + kLinha;
  Quebras[i] = &g;
  ++QtdQuebras;
  // Footers exist only to hold totals or counts. They are empty here; MontaColunas or MontaFicha
  // fills them and sets their height.
  if (Totais || Contagem) {
    rel::Banda& f = relatorio_->Adiciona(rel::TipoBanda::RodapeGrupo, QStringLiteral("Footer%1").arg(i));
    g.rodape = &f;
    f.moldura.largura = 1;
    f.fonte.negrito = true;
    f.fonteHerdada = false;
    Rodapes[i] = &f;
  }
}

// Builds the titles and the detail in two passes over the chosen fields: first the pictures (type
// "B"), then everything else, so the pictures stand to the left whatever their place in the list.
// A chosen field missing from the dictionary stops the report.
void TdmRelatImpressao::MontaColunas() {
  rel::Relatorio& r = *relatorio_;
  rel::Banda& cab = r.Adiciona(rel::TipoBanda::CabecalhoColunas, QStringLiteral("ColumnHeaderBand1"));
  cab.moldura.base = true;
  rel::Banda& det = r.Adiciona(rel::TipoBanda::Detalhe, QStringLiteral("DetailBand1"));
  const int largura = r.LarguraUtil();
  esquerdaColuna_ = 4 * NiveisQuebra;
  larguraColuna_ = 0;
  topoColuna_ = 0;
  baseQuebra_ = 0;

  // Places the next title 4 to the right of the last one, whose place is kept in esquerdaColuna_
  // and larguraColuna_; the detail control copies the result. With two break levels the first
  // column starts at 8 + 0 + 4 = 12. A title that would pass the right edge goes one line down and
  // starts at 0 + 4 * 3 = 12, in line with the first, or beyond the pictures once baseQuebra_ is
  // set.
  auto posiciona = [&](const TCampoRelatorio& f) {
    rel::Controle& t = NovaExpressao(cab, riAspas(f.descricao));
    t.fonte.negrito = true;
    t.alinhamento = riAlinhamento(f.alinhamento);
    t.largura = LarguraW(f.tamanho);
    t.esquerda = esquerdaColuna_ + larguraColuna_ + 4;
    if (t.esquerda + t.largura > largura) {
      topoColuna_ += kLinha;
      t.esquerda = baseQuebra_ + 4 * (NiveisQuebra + 1);
    }
    t.topo = topoColuna_;
    esquerdaColuna_ = t.esquerda;
    larguraColuna_ = t.largura;
    return &t;
  };
  auto semCampo = [](const QString& rotulo) {
    return Exception(QStringLiteral("Campo \"") + rotulo +
                     QStringLiteral("\" não encontrado na tabela de Campos (TSIRHI).\rNão é possível executar o "
                                    "relatório, remova o campo na aba de Detalhes\rou crie o mesmo na tabela."));
  };

  int alturaFigura = 0;
  for (const QString& rotulo : Escolhidos) {
    if (rotulo.trimmed().isEmpty()) continue;
    if (!LocalizaCampo(rotulo)) throw semCampo(rotulo);
    if (campo_.tipo != QLatin1String("B")) continue;
    const TCampoRelatorio f = campo_;
    rel::Controle* t = posiciona(f);
    rel::Controle& fig = det.Adiciona(rel::TipoControle::FiguraDados);
    fig.conjunto = Query1->objectName();
    fig.campo = rotulo;
    fig.esticado = true;
    fig.altura = 150;
    fig.esquerda = t->esquerda;
    fig.largura = t->largura;
    fig.topo = t->topo;
    det.altura = 152;
    alturaFigura = 150;
    // Lines that wrap later start to the right of this picture, so their values are not printed
    // over it.
    baseQuebra_ = fig.esquerda + fig.largura + 5;
  }
  // The first pass skips empty labels, but the second raises on any label it cannot find, so they
  // have to go in between.
  Escolhidos.removeAll(QString());

  bool totais = false;
  for (const QString& rotulo : Escolhidos) {
    if (!LocalizaCampo(rotulo)) throw semCampo(rotulo);
    const TCampoRelatorio f = campo_;
    if (f.tipo == QLatin1String("B")) continue;
    rel::Controle* t = posiciona(f);
    rel::Controle* c = nullptr;
    QString expressao = Referencia(rotulo);
    // Long texts and unmasked strings are bound straight to the column. The rest become
    // expressions, which can carry a mask, a pattern or a print handler, and which alone can be
    // totalled below.
    if (f.tipo == QLatin1String("R") || f.tipo == QLatin1String("M") ||
        (f.tipo == QLatin1String("S") && f.mascara.trimmed().isEmpty())) {
      c = &det.Adiciona(f.tipo == QLatin1String("R") ? rel::TipoControle::TextoRico : rel::TipoControle::TextoDados);
      c->conjunto = Query1->objectName();
      c->campo = rotulo;
      // Plain strings stay one line high; only "R" and "M" fields may push the detail taller.
      c->cresce = f.tipo != QLatin1String("S");
    } else {
      const int arroba = f.mascara.indexOf(QLatin1Char('@'));
      if (arroba >= 0) {
        const QString padrao = f.mascara.mid(arroba + 1).left(60);
        expressao = riPadraoArroba(padrao, Referencia(rotulo));
      }
      c = &NovaExpressao(det, expressao);
      c->mascara = MascaraDoCampo(f.tipo, f.mascara);
      if (f.mascara.startsWith(QLatin1Char('&')))
        c->AoImprimir = [this](rel::Controle& cc, QString& tx) { ImprimeCodigoMascarado(cc, tx); };
      // A mask that names "Extenso" may give a text longer than its column, so the control is
      // allowed to grow.
      c->cresce = f.mascara.contains(QLatin1String("Extenso"));
      // The page engine starts such a control again after every group
      // footer and the summary.
      if (f.zerarNaQuebra == QLatin1String("S")) c->zeraNaQuebra = true;
    }
    c->alinhamento = riAlinhamento(f.alinhamento);
    c->esquerda = t->esquerda;
    c->largura = t->largura;
    c->topo = t->topo;
    c->altura = kLinha;
    if (Totais && f.totaliza == QLatin1String("S") && c->tipo == rel::TipoControle::Expressao) {
      // One sum per existing footer and one in the summary, set under its column by copying left,
      // top and width. It sums the printed expression, pattern included, and starts again after
      // each print, so each group has its own total.
      for (rel::Banda* rodape : Rodapes) {
        if (!rodape) continue;
        rel::Controle& s = NovaExpressao(*rodape, QStringLiteral("Sum(") + expressao + QLatin1Char(')'));
        s.esquerda = c->esquerda;
        s.topo = c->topo;
        s.largura = c->largura;
        s.moldura.topo = true;
        s.alinhamento = c->alinhamento;
        s.mascara = c->mascara;
        s.zeraAposImprimir = true;
        totais = true;
      }
    }
  }
  AjustaRodapes(alturaFigura, topoColuna_, totais);
}

// Here a is the picture height (0 without pictures), v the top of the last title line and t
// whether any sum was added. Adding one line turns v into a height: a last line at 16 gives 32.
void TdmRelatImpressao::AjustaRodapes(int a, int v, bool t) {
  v += kLinha;
  rel::Banda* det = relatorio_->Primeira(rel::TipoBanda::Detalhe);
  rel::Banda* cab = relatorio_->Primeira(rel::TipoBanda::CabecalhoColunas);
  // With pictures the detail is already 152 high, so it is only raised when the text lines need
  // more than the picture.
  if (det && a < v) det->altura = v;
  if (cab) cab->altura = v;
  // The count goes below the sums, or to the top when there are none. With v = 32 and sums it
  // stands at 32 in a footer 48 high; without sums, at 0 in a footer 16 high.
  const int e = t ? v : 0;
  for (int s = 0; s < 5; ++s) {
    rel::Banda* b = Rodapes[s];
    if (!b) continue;
    b->altura = Contagem ? e + kLinha : v;
    if (Contagem) {
      rel::Controle& rot = AdicionaContagem(*b, s, e);
      rot.nome = QStringLiteral("RegistrosImpressos%1").arg(s + 1);
      rot.autoTamanho = true;
    }
  }
}

// Builds the record card: one field below the other, captions right-aligned on the left and values
// in a column at x. The caption column is as wide as the longest chosen label plus one position
// for the colon.
void TdmRelatImpressao::MontaFicha() {
  rel::Banda& det = relatorio_->Adiciona(rel::TipoBanda::Detalhe, QStringLiteral("DetailBand1"));
  int maior = 0;
  for (const QString& r : Escolhidos) maior = qMax(maior, static_cast<int>(r.size()));
  const int larguraRotulo = LarguraW(maior + 1);
  const int x = larguraRotulo + 4;
  int topo = 0, topoTotais = 0;
  bool totais = false;
  for (const QString& rotulo : Escolhidos) {
    const bool existe = LocalizaCampo(rotulo);
    TCampoRelatorio f = campo_;
    // Unlike the columns, the card does not stop on a field missing from the dictionary; its label
    // serves as the caption.
    if (!existe) f.descricao = rotulo;
    rel::Controle& cap = NovaExpressao(det, riAspas(f.descricao + QLatin1Char(':')));
    cap.alinhamento = rel::Alinhamento::Direita;
    cap.largura = larguraRotulo;
    cap.topo = topo;
    const rel::Alinhamento al = riAlinhamento(f.alinhamento);
    if (f.tipo == QLatin1String("B")) {
      rel::Controle& fig = det.Adiciona(rel::TipoControle::FiguraDados);
      fig.conjunto = Query1->objectName();
      fig.campo = rotulo;
      fig.esquerda = x;
      fig.topo = topo;
      fig.largura = fig.altura = 150;
      fig.esticado = true;
      topo += 104;
    } else if (f.tipo == QLatin1String("R") || f.tipo == QLatin1String("M")) {
      rel::Controle& c =
          det.Adiciona(f.tipo == QLatin1String("R") ? rel::TipoControle::TextoRico : rel::TipoControle::TextoDados);
      c.conjunto = Query1->objectName();
      c.campo = rotulo;
      c.esquerda = x;
      c.topo = topo;
      c.alinhamento = al;
      c.autoTamanho = f.tipo == QLatin1String("M");
    } else {
      const int arroba = f.mascara.indexOf(QLatin1Char('@'));
      const QString expressao =
          arroba >= 0 ? riPadraoArroba(f.mascara.mid(arroba + 1).left(60), Referencia(rotulo))
                      : Referencia(rotulo);
      rel::Controle& c = NovaExpressao(det, expressao);
      c.esquerda = x;
      c.topo = topo;
      c.alinhamento = al;
      // Right-aligned values keep the fixed width set below, so that their right edges line up.
      c.autoTamanho = al != rel::Alinhamento::Direita;
      c.largura = LarguraW(f.tamanho);
      c.mascara = MascaraDoCampo(f.tipo, f.mascara);
      if (f.mascara.startsWith(QLatin1Char('&')))
        c.AoImprimir = [this](rel::Controle& cc, QString& tx) { ImprimeCodigoMascarado(cc, tx); };
      if (Totais && f.totaliza == QLatin1String("S")) {
        // Totals are stacked as in the detail, each with its caption, and topoTotais moves down
        // only for fields that are totalled. The sum is taken over the column itself, not over an
        // "@" pattern as MontaColunas does.
        for (rel::Banda* rodape : Rodapes) {
          if (!rodape) continue;
          rel::Controle& rc = NovaExpressao(*rodape, riAspas(f.descricao + QLatin1Char(':')));
          rc.alinhamento = rel::Alinhamento::Direita;
          rc.largura = larguraRotulo;
          rc.topo = topoTotais;
          rel::Controle& s = NovaExpressao(*rodape, QStringLiteral("Sum(") + Referencia(rotulo) + QLatin1Char(')'));
          s.esquerda = x;
          s.topo = topoTotais;
          s.alinhamento = al;
          s.largura = LarguraW(f.tamanho);
          s.mascara = c.mascara;
          s.zeraAposImprimir = true;
        }
        totais = true;
        topoTotais += kLinha;
      }
    }
    topo += kLinha;
  }
  det.altura = topo;
  // Footers: with totals, as high as the detail when counting (the counter
  // 15 above its bottom), else 16 less; without totals 16 high with the
  // counter at the top, or as high as the detail.
  for (int s = 0; s < 5; ++s) {
    rel::Banda* b = Rodapes[s];
    if (!b) continue;
    int e = 0;
    if (totais) {
      b->altura = Contagem ? det.altura : det.altura - kLinha;
      e = det.altura - 15;
    } else {
      b->altura = Contagem ? kLinha : det.altura;
    }
    if (Contagem) {
      AdicionaContagem(*b, s, e);
    }
  }
}

// Looks for the title band and its "filtros" control before making them, so a second call only
// replaces the text, and a design that already has the control keeps its place and font.
void TdmRelatImpressao::MontaTituloFiltros() {
  rel::Banda* t = relatorio_->Primeira(rel::TipoBanda::Titulo);
  if (!t) {
    t = &relatorio_->Adiciona(rel::TipoBanda::Titulo, QStringLiteral("TitleBand1"));
    t->altura = kLinha;
    t->moldura.base = true;
  }
  rel::Controle* f = t->Procura(QStringLiteral("filtros"));
  if (!f) {
    f = &t->Adiciona(rel::TipoControle::Rotulo, QStringLiteral("filtros"));
    f->topo = 1;
    f->cresce = true;
    f->fonte.nome = QStringLiteral("Arial");
    f->fonte.italico = true;
    f->largura = relatorio_->LarguraUtil();
  }
  f->texto = FiltrosResolvidos.join(QStringLiteral("\n"));
}

// Attaches the print handlers to the group headers, whether generated or read from a stored
// design, and counts them. Any mask other than the two opening-balance ones gets the masked-code
// handler, which leaves a text without "&" as it is.
int TdmRelatImpressao::PreparaQuebras(bool reimprime) {
  int n = 0;
  for (rel::Banda* g : relatorio_->DoTipo(rel::TipoBanda::CabecalhoGrupo)) {
    ++n;
    g->reimprime = reimprime;
    g->AntesDeImprimir = [this](rel::Banda& b, bool& imprime) { QuebraAntesDeImprimir(b, imprime); };
    // On a spreadsheet export this handler is not attached, so the page-start bookkeeping of
    // QuebraAposImprimir does not run.
    if (!ExportaExcelAtivo) g->AposImprimir = [this](rel::Banda& b, bool impressa) { QuebraAposImprimir(b, impressa); };
    for (auto& c : g->controles) {
      if (c->tipo != rel::TipoControle::Expressao || c->mascara.isEmpty()) continue;
      if (c->mascara == QLatin1String("SALDO INICIAL"))
        c->AoImprimir = [this](rel::Controle& cc, QString& t) { ImprimeSaldoInicial(cc, t); };
      else if (c->mascara == QLatin1String("SALDO INICIAL CONCILIADO"))
        c->AoImprimir = [this](rel::Controle& cc, QString& t) { ImprimeSaldoInicialConciliado(cc, t); };
      else
        c->AoImprimir = [this](rel::Controle& cc, QString& t) { ImprimeCodigoMascarado(cc, t); };
    }
  }
  // Counted from the bands really in the report, since QuebraAposImprimir compares with this
  // number to know when every header has had its turn.
  QtdQuebras = n;
  return n;
}

void TdmRelatImpressao::LigaMascarasCodigo() {
  for (auto& b : relatorio_->bandas) {
    // Group headers belong to PreparaQuebras; handling them here would replace the handlers of the
    // opening-balance masks.
    if (b->tipo == rel::TipoBanda::CabecalhoGrupo) continue;
    for (auto& c : b->controles)
      if (c->tipo == rel::TipoControle::Expressao && !c->mascara.isEmpty())
        c->AoImprimir = [this](rel::Controle& cc, QString& t) { ImprimeCodigoMascarado(cc, t); };
  }
}

// Expects the mask, "&" and then the code in at most nine characters: "9.99&102" gives mask "9.99"
// and code 102. The code is padded with zeros to the number of positions in the mask before the
// mask is applied and empty levels are cut. A code that is not a number counts as 0.
void TdmRelatImpressao::ImprimeCodigoMascarado(rel::Controle&, QString& texto) {
  const int e = texto.indexOf(QLatin1Char('&'));
  if (e < 0) return;
  const QString mascara = texto.left(e);
  bool ok = false;
  qint64 codigo = texto.mid(e + 1, 9).trimmed().toLongLong(&ok);
  if (!ok) codigo = 0;
  const QString digitos = QString::number(codigo).rightJustified(ContaPosicoesMascara(mascara), QLatin1Char('0'));
  texto = CortaNiveisVazios(AplicaMascaraCodigo(digitos, mascara, false));
}

// A header reprinted at the top of a page would, with its new-page setting on, ask for yet another
// page. The setting is put away and switched off until QuebraAposImprimir restores it.
void TdmRelatImpressao::QuebraAntesDeImprimir(rel::Banda& banda, bool&) {
  if (banda.reimprime && InicioPagina) {
    riNovaPaginaGuardada().insert(&banda, banda.novaPagina);
    banda.novaPagina = false;
  }
}

void TdmRelatImpressao::QuebraAposImprimir(rel::Banda& banda, bool) {
  auto& guardada = riNovaPaginaGuardada();
  // Has to come before the counter below, which may clear InicioPagina, the very flag tested here.
  if (banda.reimprime && InicioPagina && guardada.contains(&banda)) banda.novaPagina = guardada.take(&banda);
  // The page start lasts until each header has printed once. With three headers the counter goes
  // 1, 2, 3 and the third call clears the flag and returns it to 1.
  if (ContadorQuebras >= QtdQuebras) {
    InicioPagina = false;
    ContadorQuebras = 1;
  } else {
    ++ContadorQuebras;
  }
}

// Reads the design stored under type, layout name and company 1, builds a report from it and ties
// that report to Query1. Without a stored row the text is empty.
void TdmRelatImpressao::CarregaLayoutPersonalizado() {
  queTSIIMPLay->Close();
  queTSIIMPLay->ParamByName(QStringLiteral("TIPO")).SetAsString(Tipo);
  queTSIIMPLay->ParamByName(QStringLiteral("NOME")).SetAsString(NomeLayout);
  queTSIIMPLay->ParamByName(QStringLiteral("CODEMP")).SetAsInteger(1);
  queTSIIMPLay->Open();
  const QString grafic = queTSIIMPLay->IsEmpty() ? QString()
                                                 : queTSIIMPLay->FieldByName(QStringLiteral("GRAFIC")).AsString();
  queTSIIMPLay->Close();
  // A document layout runs over this report's query (known to it as
  // "Campos") with the document functions; a design of another format that
  // names the document root is refused.
  const bool documento = GraficoModeloDocumento(grafic);
  UsaModeloDocumento = documento;
  if (documento && TRelatorioDoc::FormaDe(grafic) != TRelatorioDoc::FormaDesign::Documento)
    throw Exception(QStringLiteral("Layout de documentos não suportado neste relatório."));
  QString texto = grafic;
  // A layout name containing ".QR" is a file path: the file's text takes the place of the stored
  // one, and document designs are refused there.
  if (NomeLayout.contains(QLatin1String(".QR"), Qt::CaseInsensitive)) {
    QFile f(NomeLayout);
    if (!f.open(QIODevice::ReadOnly)) throw Exception(QStringLiteral("Não foi possível abrir ") + NomeLayout);
    texto = TextoDeBytesLayout(f.readAll());
    if (GraficoModeloDocumento(texto)) throw Exception(QStringLiteral("Layout de documentos não suportado neste relatório."));
  }
  // gerado_ owns the report and relatorio_ only points to it. Replacing it destroys the bands of
  // the previous one, so Quebras and Rodapes are cleared before being filled again.
  gerado_ = std::make_unique<rel::Relatorio>();
  rel::CarregaLayout(*gerado_, texto);
  relatorio_ = gerado_.get();
  for (int i = 0; i < 5; ++i) Quebras[i] = Rodapes[i] = nullptr;
  // Pairs footers with headers like brackets: the first footer closes the latest header. Headers
  // 0, 1, 2 followed by three footers pair as 2, 1, 0. Only the first four headers are recorded.
  int ultima = -1, proxima = 0;
  for (auto& b : relatorio_->bandas) {
    if (b->tipo == rel::TipoBanda::CabecalhoGrupo && proxima < 4) {
      Quebras[proxima] = b.get();
      ultima = proxima++;
    } else if (b->tipo == rel::TipoBanda::RodapeGrupo && ultima >= 0) {
      Rodapes[ultima] = b.get();
      Quebras[ultima]->rodape = b.get();
      --ultima;
    } else if (b->tipo == rel::TipoBanda::Sumario) {
      Rodapes[4] = b.get();
    }
    for (auto& c : b->controles)
      if (c->tipo == rel::TipoControle::TextoDados || c->tipo == rel::TipoControle::TextoRico ||
          c->tipo == rel::TipoControle::FiguraDados)
        c->conjunto = Query1->objectName();
  }
  relatorio_->dados = Query1;
  relatorio_->nomeDados = Query1->objectName();
  if (documento) {
    // A document design knows the data as "Campos", so the report's dataset name and the controls
    // just tied to Query1 must change together, or they would no longer match.
    relatorio_->nomeDados = QStringLiteral("Campos");
    for (auto& b : relatorio_->bandas)
      for (auto& c : b->controles)
        if (c->conjunto == Query1->objectName()) c->conjunto = relatorio_->nomeDados;
    TfrTvlFunctionLibrary::OfereceAoRelatorio(*relatorio_);
  }
}

void TdmRelatImpressao::LogomarcaPersonalizada() {
  rel::Relatorio& r = *relatorio_;
  rel::Banda* cab = r.Primeira(rel::TipoBanda::CabecalhoPagina);
  rel::Controle* figura = nullptr;
  int posicao = -1;
  if (cab)
    for (size_t i = 0; i < cab->controles.size() && !figura; ++i)
      if (cab->controles[i]->tipo == rel::TipoControle::FiguraArquivo) {
        figura = cab->controles[i].get();
        posicao = static_cast<int>(i);
      }
  if (!ImprimirLogomarca) {
    // Only the picture goes; the header band and its height stay as designed.
    if (figura) cab->controles.erase(cab->controles.begin() + posicao);
    return;
  }
  // A logo file that does not exist is skipped silently.
  if (PathLogomarca.isEmpty() || !QFileInfo::exists(PathLogomarca)) return;
  if (!figura) {
    // Asked only when a logo is wanted, its file exists and the design has no picture in its
    // header. Any answer but yes leaves the design unchanged.
    if (ui::MessageDlg(QStringLiteral("Deseja incluir a Logomarca no Cabeçalho do Relatório?"),
                       ui::MsgDlgType::Confirmation, ui::mbYesNo) != ui::mrYes)
      return;
    if (!cab) {
      auto banda = std::make_unique<rel::Banda>(rel::TipoBanda::CabecalhoPagina, QStringLiteral("PageHeaderBand1"));
      // The pointer is taken before the move; the band itself stays where it is in memory, so cab
      // remains valid afterwards.
      cab = banda.get();
      r.bandas.insert(r.bandas.begin(), std::move(banda));
    }
    figura = &cab->Adiciona(rel::TipoControle::FiguraArquivo, QStringLiteral("Logomarca"));
    figura->topo = 1;
    figura->esquerda = 0;
    figura->largura = LarguraLogomarca;
    figura->altura = AlturaLogomarca;
    cab->altura = AlturaLogomarca + 2;
  } else {
    figura->largura = LarguraLogomarca;
    figura->altura = AlturaLogomarca + 2;
  }
  figura->arquivo = PathLogomarca;
  // The picture kept inside the design is dropped, so that the logo file named above is the one
  // source left.
  figura->imagem.clear();
  figura->esticado = AmpliadoLogomarca;
  figura->ativo = true;
}
