/*
 * Turns the engine's placed pages into output: drawing on a paint device, a dump, plain text, HTML
 * and spreadsheet cells. Items arrive with their final text and area, so each class only
 * translates them into its own form, with shared helpers for pictures and text. The spreadsheet
 * works from its kept pages in Termina, because its columns depend on the left edges found across
 * the whole report; the others write each page in Pagina. On a paint device the painter is opened
 * at the first page and stays open until Fecha.
 */
#include "platform/report/Saidas.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrinter>
#include <QSet>
#include <QTextDocument>
#include <cmath>

#include "platform/Exception.h"

namespace rel {

namespace {


Qt::Alignment AlinhamentoQt(Alinhamento a) {
  switch (a) {
    case Alinhamento::Direita: return Qt::AlignRight;
    case Alinhamento::Centro: return Qt::AlignHCenter;
    default: return Qt::AlignLeft;
  }
}

// Bytes kept in the item win over the file, which is tried only when they give no image. The
// result may be null, and the callers then draw nothing.
QImage ImagemDoItem(const Item& it) {
  QImage img;
  if (!it.imagem.isEmpty()) img.loadFromData(it.imagem);
  if (img.isNull() && !it.arquivo.isEmpty()) img.load(it.arquivo);
  return img;
}

bool EhTexto(TipoControle t) {
  return t == TipoControle::Rotulo || t == TipoControle::Expressao || t == TipoControle::TextoDados ||
         t == TipoControle::TextoRico || t == TipoControle::DadoSistema;
}

// Rich text that Qt does not take for markup passes unchanged, so its own line breaks survive.
QString TextoPlano(const Item& it) {
  if (it.tipo == TipoControle::TextoRico && Qt::mightBeRichText(it.texto)) {
    QTextDocument d;
    d.setHtml(it.texto);
    return d.toPlainText();
  }
  return it.texto;
}

void DesenhaMoldura(QPainter& p, const QRect& a, const Moldura& m) {
  if (!m.Alguma()) return;
  p.save();
  p.setPen(QPen(Qt::black, std::max(1, m.largura)));
  if (m.topo) p.drawLine(a.topLeft(), a.topRight());
  if (m.base) p.drawLine(a.bottomLeft(), a.bottomRight());
  if (m.esquerda) p.drawLine(a.topLeft(), a.bottomLeft());
  if (m.direita) p.drawLine(a.topRight(), a.bottomRight());
  p.restore();
}

}  // namespace

// Draws in list order, so later items cover earlier ones. Coordinates are report pixels; the
// caller sets the painter's scale beforehand.
void DesenhaPagina(QPainter& p, const rel::Pagina& pagina) {
  // The painter's font changes only when the next text's font does.
  const Fonte* ultima = nullptr;
  for (const Item& it : pagina.itens) {
    const QRect& a = it.area;
    switch (it.tipo) {
      case TipoControle::Forma:
        // A Forma item without a control name is a band's frame: it has no shape of its own and
        // gets just the frame lines after the switch.
        if (!it.controle.isEmpty()) {
          p.save();
          p.setPen(QPen(Qt::black, std::max(1, it.moldura.largura)));
          switch (it.forma) {
            case TipoForma::Retangulo: p.drawRect(a); break;
            case TipoForma::LinhaHorizontal: p.drawLine(a.left(), a.center().y(), a.right(), a.center().y()); break;
            case TipoForma::LinhaVertical: p.drawLine(a.center().x(), a.top(), a.center().x(), a.bottom()); break;
            case TipoForma::Circulo: p.drawEllipse(a); break;
          }
          p.restore();
        }
        break;
      case TipoControle::FiguraArquivo:
      case TipoControle::FiguraDados: {
        const QImage img = ImagemDoItem(it);
        if (!img.isNull()) {
          if (it.esticado) {
            p.drawImage(a, img);
          } else {
            // Without esticado the picture keeps its own size from the top left corner, and the
            // clip cuts what goes past the box.
            p.save();
            p.setClipRect(a);
            p.drawImage(a.topLeft(), img);
            p.restore();
          }
        }
        break;
      }
      case TipoControle::TextoRico:
        if (Qt::mightBeRichText(it.texto)) {
          QTextDocument d;
          d.setDefaultFont(FonteQt(it.fonte));
          d.setHtml(it.texto);
          d.setTextWidth(a.width());
          // The restore also brings back the painter's font, which ultima relies on to skip
          // setFont for the next text.
          p.save();
          p.translate(a.topLeft());
          d.drawContents(&p, QRectF(0, 0, a.width(), a.height()));
          p.restore();
          break;
        }
        [[fallthrough]];
      default:
        if (!ultima || !(*ultima == it.fonte)) {
          p.setFont(FonteQt(it.fonte));
          ultima = &it.fonte;
        }
        p.drawText(a, AlinhamentoQt(it.alinhamento) | Qt::AlignTop | (it.quebraLinhas ? Qt::TextWordWrap : 0),
                   it.texto);
        break;
    }
    DesenhaMoldura(p, a, it.moldura);
  }
}

// ---- paint devices -----------------------------------------------------------------

SaidaDispositivo::SaidaDispositivo(QPagedPaintDevice& dispositivo) : dispositivo_(dispositivo) {}

SaidaDispositivo::~SaidaDispositivo() { Fecha(); }

// Ends the painter before releasing it, so the device must outlive this object. A second call does
// nothing.
void SaidaDispositivo::Fecha() {
  if (pintor_) pintor_->end();
  pintor_.reset();
}

// Keeps only a pointer, so the report must live until its first page is drawn, when the layout is
// applied.
void SaidaDispositivo::Inicia(const Relatorio& r) {
  relatorio_ = &r;
  layoutPendente_ = true;
}

void SaidaDispositivo::Pagina(const rel::Pagina& pagina) {
  if (layoutPendente_ && relatorio_) {
    // The page of the report, without the device's own margins: the report
    // places everything itself.
    QPageLayout layout(relatorio_->PaginaQt(), relatorio_->orientacao, QMarginsF(0, 0, 0, 0));
    layout.setMode(QPageLayout::FullPageMode);
    dispositivo_.setPageLayout(layout);
    if (auto* impressora = dynamic_cast<QPrinter*>(&dispositivo_)) impressora->setFullPage(true);
    layoutPendente_ = false;
  }
  // begin already gives the first sheet, so newPage is called only from the second page on. If
  // begin fails the painter is dropped before the throw, and Fecha has nothing to end.
  if (!pintor_) {
    pintor_ = std::make_unique<QPainter>();
    if (!pintor_->begin(&dispositivo_)) {
      pintor_.reset();
      throw Exception(QStringLiteral("Não foi possível iniciar a impressão do relatório."));
    }
  } else {
    dispositivo_.newPage();
  }
  QPainter& p = *pintor_;
  // Without the reset each page would be scaled on top of the last. At 1200 dpi the factor is
  // 12.5, so an item at x 38 lands at 475; a second page would otherwise use 156.25.
  p.resetTransform();
  const double escala = dispositivo_.logicalDpiX() / kPixelsPorPolegada;
  p.scale(escala, dispositivo_.logicalDpiY() / kPixelsPorPolegada);
  DesenhaPagina(p, pagina);
}

// ---- dump -------------------------------------------------------------------------

void SaidaDespejo::Pagina(const rel::Pagina& pagina) {
  for (const Item& it : pagina.itens) {
    if (it.controle.isEmpty()) continue;
    QString t = it.texto;
    // The pair is replaced first so that it gives one mark, not two.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\\n")).replace(u'\n', QStringLiteral("\\n")).replace(u'\r', QStringLiteral("\\n"));
    resultado += QString::number(pagina.numero) + u';' + it.banda + u';' + QString::number(it.area.x()) + u';' +
                 QString::number(it.area.y()) + u';' + t + u'\n';
  }
}

// ---- plain text --------------------------------------------------------------------

void SaidaTexto::Pagina(const rel::Pagina& pagina) {
  QStringList linhas;
  // Writes on a grid of characters, adding lines and spaces as needed: "xy" at column 5 of "abc"
  // gives "abc", two spaces, "xy". A later item replaces what it overlaps.
  auto escreve = [&](int linha, int coluna, const QString& t) {
    if (linha < 0) return;
    while (linhas.size() <= linha) linhas << QString();
    QString& l = linhas[linha];
    coluna = std::max(0, coluna);
    if (l.size() < coluna + t.size()) l = l.leftJustified(coluna + t.size(), u' ');
    l.replace(coluna, t.size(), t);
  };
  for (const Item& it : pagina.itens) {
    if (!EhTexto(it.tipo)) continue;
    const QStringList partes = TextoPlano(it).split(u'\n');
    // If kLarguraCaractere were 8, a box 64 wide at x 80 would hold 8 characters from column 10: a
    // right-aligned 12,50 starts at column 13, a centred one at 11. Longer text starts at the
    // box's left and runs past it.
    const int cabem = std::max(1, it.area.width() / kLarguraCaractere);
    int linha = it.area.top() / kAlturaLinha;
    for (QString parte : partes) {
      parte.remove(u'\r');
      int coluna = it.area.left() / kLarguraCaractere;
      if (parte.size() < cabem) {
        if (it.alinhamento == Alinhamento::Direita) coluna += cabem - static_cast<int>(parte.size());
        if (it.alinhamento == Alinhamento::Centro) coluna += (cabem - static_cast<int>(parte.size())) / 2;
      }
      escreve(linha++, coluna, parte);
    }
  }
  // The form feed goes between pages, and also before page 1 when resultado already holds an
  // earlier report.
  if (pagina.numero > 1 || !resultado.isEmpty()) resultado += u'\f';
  for (const QString& l : linhas) {
    qsizetype fim = l.size();
    while (fim > 0 && l[fim - 1] == u' ') --fim;
    resultado += l.left(fim) + QStringLiteral("\r\n");
  }
}

// ---- HTML -------------------------------------------------------------------------

void SaidaHtml::Inicia(const Relatorio& r) {
  // Several reports can go into one document: the head is written once, with the first report's
  // title.
  if (iniciado_) return;
  iniciado_ = true;
  resultado += QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>") +
               r.titulo.toHtmlEscaped() +
               QStringLiteral("</title></head><body style=\"background:#ccc\">\n");
}

void SaidaHtml::Pagina(const rel::Pagina& pagina) {
  resultado += QStringLiteral("<div class=\"pagina\" style=\"position:relative;background:#fff;margin:8px auto;"
                              "width:%1px;height:%2px\">\n")
                   .arg(pagina.tamanho.width())
                   .arg(pagina.tamanho.height());
  for (const Item& it : pagina.itens) {
    QString estilo = QStringLiteral("position:absolute;left:%1px;top:%2px;width:%3px;height:%4px;")
                         .arg(it.area.x())
                         .arg(it.area.y())
                         .arg(it.area.width())
                         .arg(it.area.height());
    const Moldura& m = it.moldura;
    const QString linha = QStringLiteral("%1px solid #000;").arg(std::max(1, m.largura));
    if (m.topo) estilo += QStringLiteral("border-top:") + linha;
    if (m.base) estilo += QStringLiteral("border-bottom:") + linha;
    if (m.esquerda) estilo += QStringLiteral("border-left:") + linha;
    if (m.direita) estilo += QStringLiteral("border-right:") + linha;
    QString conteudo;
    if (EhTexto(it.tipo)) {
      // A quote in the font's name would end the CSS string or the style attribute early, so
      // quotes are dropped, and semicolons with them. pre-wrap keeps the text's own spaces and
      // line breaks.
      estilo += QStringLiteral("font-family:'%1';font-size:%2px;white-space:pre-wrap;overflow:visible;")
                    .arg(QString(it.fonte.nome).remove(u'\'').remove(u'"').remove(u';'))
                    .arg(it.fonte.pixels);
      if (it.fonte.negrito) estilo += QStringLiteral("font-weight:bold;");
      if (it.fonte.italico) estilo += QStringLiteral("font-style:italic;");
      if (it.fonte.sublinhado) estilo += QStringLiteral("text-decoration:underline;");
      if (it.alinhamento == Alinhamento::Direita) estilo += QStringLiteral("text-align:right;");
      if (it.alinhamento == Alinhamento::Centro) estilo += QStringLiteral("text-align:center;");
      conteudo = TextoPlano(it).toHtmlEscaped();
    } else if (it.tipo == TipoControle::FiguraArquivo || it.tipo == TipoControle::FiguraDados) {
      const QImage img = ImagemDoItem(it);
      if (!img.isNull()) {
        QByteArray png;
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        img.save(&b, "PNG");
        conteudo = QStringLiteral("<img alt=\"\" style=\"width:100%;height:100%\" src=\"data:image/png;base64,") +
                   QString::fromLatin1(png.toBase64()) + QStringLiteral("\">");
      }
    } else if (it.tipo == TipoControle::Forma && !it.controle.isEmpty()) {
      if (it.forma == TipoForma::Retangulo) estilo += QStringLiteral("border:1px solid #000;");
      if (it.forma == TipoForma::Circulo) estilo += QStringLiteral("border:1px solid #000;border-radius:50%;");
      // The later height or width replaces the one estilo already has, so the box shrinks to a
      // single line.
      if (it.forma == TipoForma::LinhaHorizontal) estilo += QStringLiteral("border-top:1px solid #000;height:0;");
      if (it.forma == TipoForma::LinhaVertical) estilo += QStringLiteral("border-left:1px solid #000;width:0;");
    }
    resultado += QStringLiteral("<div style=\"") + estilo + QStringLiteral("\">") + conteudo + QStringLiteral("</div>\n");
  }
  resultado += QStringLiteral("</div>\n");
}

// Closing tags here would fall before the pages of a further report added to the same resultado.
void SaidaHtml::Termina() {}

// ---- spreadsheet ------------------------------------------------------------------

void SaidaPlanilha::Termina() {
  // Page footers are dropped and the page's own top bands are taken from page 1 only, so headers
  // and reprinted groups do not come up again among the rows.
  auto entra = [](const rel::Pagina& p, const Item& it) {
    if (!EhTexto(it.tipo) || it.controle.isEmpty()) return false;
    if (it.tipoBanda == TipoBanda::RodapePagina) return false;
    return p.numero == 1 || !it.topoDePagina;
  };
  QSet<int> esquerdas;
  for (const rel::Pagina& p : paginas)
    for (const Item& it : p.itens)
      if (entra(p, it)) esquerdas.insert(it.area.left());
  // Each distinct left edge is a column: 38, 120 and 300 become 0, 1 and 2. Controls must share
  // the exact left to fall in the same column.
  QList<int> ordem(esquerdas.begin(), esquerdas.end());
  std::sort(ordem.begin(), ordem.end());
  QHash<int, int> coluna;
  for (int i = 0; i < ordem.size(); ++i) coluna[ordem[i]] = i;
  int linha = linhaInicial - 1;
  linhas = 0;
  for (const rel::Pagina& p : paginas) {
    // The map keeps rows in order from top to bottom; items with exactly the same top share a row,
    // so tops of 38, 54 and 54 give two rows.
    QMap<int, QList<const Item*>> porTopo;
    for (const Item& it : p.itens)
      if (entra(p, it)) porTopo[it.area.top()] << &it;
    for (auto l = porTopo.cbegin(); l != porTopo.cend(); ++l) {
      ++linha;
      ++linhas;
      for (const Item* it : *l) {
        const int c = coluna.value(it->area.left());
        // Numbers go out as values, without the mask. With no Numero callback the printed text is
        // sent instead.
        if (it->numero && Numero)
          Numero(linha, c, it->valor);
        else if (Texto)
          Texto(linha, c, TextoPlano(*it));
      }
    }
  }
}

}  // namespace rel
