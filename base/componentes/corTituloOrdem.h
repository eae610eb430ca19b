#pragma once
// Paints the title of a grid's sort column in a colour of its own: the
// grids of the provision and process windows show in the title which
// column the list is sorted by and in which direction. The colours follow
// the palette of the header (its highlight for the active caption, its dark
// shade for the button shadow).
#include <QHeaderView>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionHeader>
#include <QWidget>
#include <functional>

class TDmTSI;

class TCorTituloOrdem : public QProxyStyle {
 public:
  // corDaOrdem answers, for a section, whether it is the sort column and,
  // if so, whether its title takes the active-caption colour (true) or the
  // button-shadow colour (false).
  TCorTituloOrdem(QHeaderView* titulo, std::function<int(int secao)> corDaOrdem)
      : QProxyStyle(), titulo_(titulo), corDaOrdem_(std::move(corDaOrdem)) {
    setParent(titulo);
    titulo->setStyle(this);
  }

  // -1: not the sort column; 1: active caption; 0: button shadow.
  int Cor(int secao) const { return corDaOrdem_ ? corDaOrdem_(secao) : -1; }

  void drawControl(ControlElement elemento, const QStyleOption* opcao, QPainter* p,
                   const QWidget* w) const override {
    if (elemento == CE_Header && titulo_ && w == titulo_) {
      if (const auto* h = qstyleoption_cast<const QStyleOptionHeader*>(opcao)) {
        const int cor = Cor(h->section);
        if (cor >= 0) {
          const QPalette& pal = titulo_->palette();
          p->fillRect(h->rect, cor == 1 ? pal.color(QPalette::Highlight) : pal.color(QPalette::Dark));
          QStyleOptionHeader texto(*h);
          texto.palette.setColor(QPalette::ButtonText, pal.color(QPalette::HighlightedText));
          texto.palette.setColor(QPalette::WindowText, pal.color(QPalette::HighlightedText));
          QProxyStyle::drawControl(CE_HeaderLabel, &texto, p, w);
          return;
        }
      }
    }
    QProxyStyle::drawControl(elemento, opcao, p, w);
  }

 private:
  QPointer<QHeaderView> titulo_;
  std::function<int(int)> corDaOrdem_;
};

// The sort column of a grid and its direction as clicks on its titles
// change them: the sort column clicked again reverses the direction, another
// column sorts ascending.
struct TOrdemTitulo {
  QString coluna;
  bool descendente = false;

  void Clique(const QString& campo) {
    if (campo.compare(coluna, Qt::CaseInsensitive) == 0) {
      descendente = !descendente;
    } else {
      coluna = campo;
      descendente = false;
    }
  }
  // The title colours of the sort column (false for any other column): the
  // highlight ascending, the dark shade descending, the text highlighted.
  bool Cores(const QString& campo, const QPalette& p, QColor& fundo, QColor& fonte) const {
    if (campo.compare(coluna, Qt::CaseInsensitive) != 0) return false;
    fundo = descendente ? p.color(QPalette::Dark) : p.color(QPalette::Highlight);
    fonte = p.color(QPalette::HighlightedText);
    return true;
  }

  // The sort column the user left in the window's configuration (its line
  // "Coluna=..."), or `padrao` when none was kept.
  void LeConfiguracao(TDmTSI& dm, const QString& form, const QString& padrao);
  // Keeps the sort column in the window's configuration.
  void GravaConfiguracao(TDmTSI& dm, const QString& form) const;
  // A click on a title: the order changes and the rows are read again with
  // the grid disabled meanwhile (enabled again whatever happens).
  void Reordena(const QString& campo, QWidget* grade, const std::function<void()>& reabre) {
    Clique(campo);
    grade->setEnabled(false);
    try {
      reabre();
    } catch (...) {
      grade->setEnabled(true);
      throw;
    }
    grade->setEnabled(true);
  }
};
