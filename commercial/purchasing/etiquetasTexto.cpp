/*
 * Turns label rows into the byte stream of a text printer, three lines high and several labels
 * across. EtiquetasTexto picks the routine of the kind, which builds the three texts of a label
 * and repeats them by QuantidadeEtiquetas. A TLinhas object collects the labels of the current
 * printed row and writes them when the row is full. The column counter lives in the routines, not
 * in TLinhas, so each of them must reset it after a write and flush an unfinished row at the end.
 */
#include "commercial/purchasing/etiquetasTexto.h"

#include <array>

#include "platform/Exception.h"
#include "platform/os/Codec.h"

namespace etiquetasProduto {

namespace {
namespace etiquetasTexto {

const char* const kFim = "\r\n";

// The text cut or filled with blanks on the right to exactly n characters.
QString Alinha(const QString& texto, int n) { return texto.left(n).leftJustified(n, QLatin1Char(' ')); }

// The three line buffers of one printed row and the bytes written so far.
class TLinhas {
 public:
  // Keeps a reference to the caller's array, which must outlive the object; nothing reaches it
  // before Escreve.
  explicit TLinhas(QByteArray& saida) : saida_(saida) {}
  // `corte` shortens the label text but not `depois`, so a line end passed there survives the cut;
  // -1 means no cut.
  void Adiciona(const std::array<QString, 3>& etiqueta, const QString& depois, int corte = -1) {
    for (int i = 0; i < 3; ++i) b_[i] += (corte >= 0 ? etiqueta[i].left(corte) : etiqueta[i]) + depois;
  }
  // Each buffer (with `fim` after it), then the spacer lines; the buffers
  // are emptied.
  void Escreve(const QString& fim, int espacos) {
    for (QString& b : b_) {
      saida_ += os::ToCp1252(b + fim);
      // The buffers are reused for the next row, which would otherwise start with the text of this
      // one.
      b.clear();
    }
    for (int i = 0; i < espacos; ++i) saida_ += QByteArrayLiteral(" \r\n");
  }

 private:
  QByteArray& saida_;
  std::array<QString, 3> b_;
};

// Kind 0: the company, the code with the reference, the description.
void Tipo0(const QList<TLinhaEtiqueta>& linhas, QByteArray& saida) {
  TLinhas buf(saida);
  // The column runs on from one product to the next: three labels of one product fill a row and a
  // half, and the next product starts in the second half.
  int coluna = 1;
  for (const TLinhaEtiqueta& l : linhas) {
    // The middle line is 8 + 9 + 3 + 20 = 40 characters, as wide as the other two.
    const std::array<QString, 3> e{Alinha(l.RazaoSocial, 40),
                                   QStringLiteral("Codigo: ") + Alinha(QString::number(l.CodProd), 9) +
                                       QStringLiteral(" - ") + Alinha(l.Referencia, 20),
                                   Alinha(l.DescrProd, 40)};
    for (int n = QuantidadeEtiquetas(0, l.Qtde); n > 0; --n) {
      if (coluna == 1) {
        buf.Adiciona(e, QString(20, QLatin1Char(' ')));
        coluna = 2;
      } else {
        buf.Adiciona(e, QLatin1String(kFim));
        // The line ends came in with the second label, so `fim` is empty here; three text lines
        // and three spacers make six lines per row.
        buf.Escreve(QString(), 3);
        coluna = 1;
      }
    }
  }
  // A left label still waiting is written with its line end, which only the right label would have
  // supplied.
  if (coluna == 2) buf.Escreve(QLatin1String(kFim), 0);
}

// Kinds 2 and 5: five labels of 19 per row, one or two blanks between them.
const char* const kSeparador5[] = {" ", "  ", " ", "  ", ""};

void Tipo2ou5(int tipo, const QList<TLinhaEtiqueta>& linhas, QByteArray& saida) {
  TLinhas buf(saida);
  int coluna = 1;
  auto adiciona = [&](const std::array<QString, 3>& e) {
    // Cuts or fills each text to 19, so "TAM: " with a long control text cannot push the next
    // label aside. A full row is 5 x 19 + 6 = 101 columns.
    buf.Adiciona({Alinha(e[0], 19), Alinha(e[1], 19), Alinha(e[2], 19)}, QLatin1String(kSeparador5[coluna - 1]));
    if (++coluna > 5) {
      buf.Escreve(QLatin1String(kFim), 1);
      coluna = 1;
    }
  };
  qint64 notaAnterior = 0;
  for (const TLinhaEtiqueta& l : linhas) {
    if (tipo == 2 && l.NumNota != notaAnterior) {
      // A new note: what is pending, then a row of five headers.
      if (coluna > 1) buf.Escreve(QLatin1String(kFim), 1);
      // Escreve leaves the column alone, so it is reset by hand; the five headers then fill a
      // whole row and the labels start again at column 1.
      coluna = 1;
      const QString estrelas(14, QLatin1Char('*'));
      for (int i = 0; i < 5; ++i)
        adiciona({QStringLiteral("PEDIDO: ") + QString::number(l.NumNota).rightJustified(6, QLatin1Char('0')), estrelas,
                  estrelas});
      notaAnterior = l.NumNota;
    }
    const std::array<QString, 3> e =
        tipo == 2 ? std::array<QString, 3>{QStringLiteral("REF: ") + l.Referencia.left(14),
                                           QStringLiteral("TAM: ") + l.Controle, QStringLiteral("COR: SORTIDO")}
                  : std::array<QString, 3>{QStringLiteral("REF: ") + l.Referencia.left(14), QString(19, QLatin1Char(' ')),
                                           l.Preco};
    for (int n = QuantidadeEtiquetas(tipo, l.Qtde); n > 0; --n) adiciona(e);
  }
  if (coluna > 1) buf.Escreve(QLatin1String(kFim), 1);
}

// Kind 3: code and reference, description, note and the stock bar code.
void Tipo3(const QList<TLinhaEtiqueta>& linhas, const QByteArray& compressao, QByteArray& saida) {
  TLinhas buf(saida);
  int coluna = 1;
  bool primeira = true;
  for (const TLinhaEtiqueta& l : linhas) {
    // Without a note number the line holds just the bar code. With note and date the prefix takes
    // 3 + 6 + 9 = 18 columns, leaving 16 of the 34 for the bar code.
    const QString nota = l.NumNota == 0 ? l.CodBarra
                                        : QStringLiteral("NF:") + Alinha(QString::number(l.NumNota), 6) +
                                              (l.DtNeg.isValid() ? l.DtNeg.toString(QStringLiteral("dd/MM/yy")) +
                                                                       QLatin1Char(' ')
                                                                 : QStringLiteral(" ")) +
                                              l.CodBarra;
    const std::array<QString, 3> e{
        Alinha(QStringLiteral("Cod: ") + Alinha(QString::number(l.CodProd), 8) + QLatin1Char('-') + l.Referencia, 34),
        Alinha(l.DescrProd.left(34), 34), Alinha(nota, 34)};
    for (int n = QuantidadeEtiquetas(3, l.Qtde); n > 0; --n) {
      // The printer code goes out just before the first label, so a run without labels gives no
      // bytes at all; the other kinds send it in any case.
      if (primeira) {
        saida += compressao;
        primeira = false;
      }
      if (coluna < 4) {
        buf.Adiciona(e, QStringLiteral("  "));
        ++coluna;
      } else {
        // The fourth label is cut to 29, which keeps the row at 3 x 36 + 29 = 137 columns.
        buf.Adiciona(e, QLatin1String(kFim), 29);
        buf.Escreve(QString(), 1);
        coluna = 1;
      }
    }
  }
  if (coluna > 1) buf.Escreve(QLatin1String(kFim), 1);
}

}  // namespace etiquetasTexto
}  // namespace

QByteArray CodigoCompressao(int tipoImpressora) {
  switch (tipoImpressora) {
    case 1:
    // Split in two because "4" would be read as another digit of the hexadecimal escape.
    case 3: return QByteArray("\x1e" "4");
    case 2:
    case 5:
    case 7: return QByteArray("\x0f");
    case 4: return QByteArray("\x1b[6w");
    case 6: return QByteArray("\x1b(s16,7H");
    default: return {};
  }
}

int QuantidadeEtiquetas(int tipo, num::Decimal qtde) {
  // A quantity of 2.5 gives 2 labels and 3.5 gives 4 in the rounding kinds; 2.9 gives 2 in the
  // others. Zero and negative quantities give none.
  const num::Decimal n = tipo == 3 || tipo == 9 || tipo == 11 ? qtde.ArredondaPar(0) : qtde.Trunca(0);
  return n > num::Decimal() ? static_cast<int>(n.EmUnidades(0)) : 0;
}

// Kinds 0, 2 and 5 put the printer code on a line of its own; kind 3 receives it as a parameter
// and places it itself.
QByteArray EtiquetasTexto(int tipo, const QList<TLinhaEtiqueta>& linhas, const QByteArray& compressao) {
  QByteArray saida;
  switch (tipo) {
    case 0:
      saida += compressao + etiquetasTexto::kFim;
      etiquetasTexto::Tipo0(linhas, saida);
      break;
    case 2:
    case 5:
      saida += compressao + etiquetasTexto::kFim;
      etiquetasTexto::Tipo2ou5(tipo, linhas, saida);
      break;
    case 3: etiquetasTexto::Tipo3(linhas, compressao, saida); break;
    default: throw Exception(QStringLiteral("Tipo de etiqueta %1 não é de impressora de texto.").arg(tipo));
  }
  return saida;
}

}  // namespace etiquetasProduto
