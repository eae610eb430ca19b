/*
 * Turns label rows into the bytes of a print run. EtiquetasImpressora picks the path by kind:
 * kinds 10 and 17 append self-contained formats to a plain list, while the others draw into one
 * TImagem shared by the whole run. Where an image holds several labels, the drawing function reads
 * Posicao to choose its column and sends the setup lines only at position 1. It ends with Avanca,
 * which prints a full image; Fim prints a part-filled one and encodes the lines.
 */
#include "commercial/purchasing/etiquetasEtiquetadora.h"

#include <QStringList>

#include "platform/Exception.h"
#include "platform/os/Codec.h"

namespace etiquetasProduto {

namespace {
namespace etiquetasEtiquetadora {

// Keeps the first n characters and pads with spaces on the right, so the result has exactly n.
QString Direita(const QString& texto, int n) { return texto.left(n).leftJustified(n, QLatin1Char(' ')); }
QString Zeros(qint64 v, int n) { return QString::number(v).rightJustified(n, QLatin1Char('0')); }

// The lines of a run and the position of the next label in its image.
class TImagem {
 public:
  explicit TImagem(int porImagem) : porImagem_(porImagem) {}
  void Linha(const QString& l) { linhas_ << l; }
  int Posicao() const { return posicao_; }
  // The label at the current position is done; the last one prints the
  // image.
  void Avanca() {
    // With two labels per image the first call moves 1 to 2, and the second prints and returns to
    // 1; with one label per image each call prints.
    if (posicao_ < porImagem_) {
      ++posicao_;
      return;
    }
    Imprime();
  }
  // A partly filled image is printed at the end of the run.
  QByteArray Fim(bool fechaImagem) {
    // Position 1 means the last image is already printed or nothing was drawn, so no empty print
    // is added.
    if (fechaImagem && posicao_ > 1) Imprime();
    QByteArray r;
    for (const QString& l : linhas_) r += os::ToCp1252(l) + "\r\n";
    return r;
  }

 private:
  void Imprime() {
    linhas_ << QStringLiteral("P1") << QString();
    posicao_ = 1;
  }
  int porImagem_;
  int posicao_ = 1;
  QStringList linhas_;
};

QString Q(const QString& dado) { return QLatin1Char('"') + DadoEPL(dado) + QLatin1Char('"'); }

void Tipo4(const TEtiquetaImpressora& e, TImagem& img) {
  const QString local = e.DescrLocal.toUpper().contains(QLatin1String("SEM LOCAL")) ? QString() : e.DescrLocal;
  const QString c = e.Controle + QStringLiteral("    ") + local;
  // Without a stock bar code the reference takes its place; kinds 8 and 16 print empty data
  // instead.
  const QString k = e.CodBarraNulo ? e.Referencia : e.CodBarraEstoque;
  const QString d = Direita(e.DescrProd, 32);
  const bool primeira = img.Posicao() == 1;
  // N clears the image buffer, so sending it again for the second label would wipe the first.
  if (primeira) {
    img.Linha(QStringLiteral("N"));
    img.Linha(QStringLiteral("Q212,21"));
  }
  const QString x = primeira ? QStringLiteral("70") : QStringLiteral("440");
  // The data is joined after arg() has filled in the coordinate, so a %1 inside a description
  // stays plain text.
  img.Linha(QStringLiteral("B%1,20,0,1,2,4,90,N,").arg(x) + Q(k));
  img.Linha(QStringLiteral("A%1,120,0,1,2,2,N,").arg(x) + Q(k));
  img.Linha(QStringLiteral("A%1,155,0,1,1,2,N,").arg(x) + Q(d));
  img.Linha(QStringLiteral("A%1,180,0,1,1,1,N,").arg(x) + Q(c));
  img.Avanca();
}

void Tipo7(const TEtiquetaImpressora& e, TImagem& img) {
  for (const QString& l :
       {QStringLiteral("N"), QStringLiteral("Q400,16"), QStringLiteral("A10,10,0,4,1,2,N,") + Q(e.Empresa),
        QStringLiteral("A10,85,0,4,1,1,N,") + Q(e.Transportadora), QStringLiteral("A10,115,0,4,1,1,N,") + Q(e.Parceiro),
        QStringLiteral("A10,145,0,4,1,1,N,") + Q(e.DescrProd),
        QStringLiteral("A10,175,0,4,1,1,N,") + Q(QStringLiteral("Lote: ") + e.Controle),
        QStringLiteral("A450,175,0,4,4,4,N,") + Q(Zeros(e.CodProd, 4)),
        QStringLiteral("A10,215,0,4,1,1,N,") + Q(QStringLiteral("NF: ") + QString::number(e.NumNota)),
        QStringLiteral("A10,245,0,4,1,1,N,") +
            Q(QStringLiteral("Data de saida: ") + e.DtEntSai.toString(QStringLiteral("dd/MM/yyyy"))),
        QStringLiteral("B450,285,0,E30,2,4,90,B,") + Q(e.Referencia)})
    img.Linha(l);
  img.Avanca();
}

void Tipo8(const TEtiquetaImpressora& e, TImagem& img) {
  const QString h = e.GrupoTopo.trimmed() + QLatin1Char(' ') + e.Marca.trimmed();
  const QString r = e.RefForn.trimmed().left(18);
  const QString k = e.CodBarraNulo ? QString() : e.CodBarraEstoque;
  const QString m = e.Moeda.trimmed();
  if (img.Posicao() == 1) {
    for (const char* l : {"N", "q832", "S2", "Q139,22", "D15"}) img.Linha(QLatin1String(l));
    img.Linha(QStringLiteral("A05,0,0,1,1,1,N,") + Q(h));
    img.Linha(QStringLiteral("A05,14,0,1,1,1,N,") + Q(r));
    img.Linha(QStringLiteral("B05,35,0,1,1,2,33,N,") + Q(k));
    img.Linha(QStringLiteral("A10,70,0,1,1,2,N,") + Q(k));
    img.Linha(QStringLiteral("A220,05,0,3,1,1,N,") + Q(m));
    img.Linha(QStringLiteral("A220,30,0,2,2,4,N,") + Q(e.Preco));
    img.Linha(QStringLiteral("A265,05,0,3,1,1,N,\" A VISTA \""));
  } else {
    // The second label is the first turned by 180 degrees: rotation 2, with x taken from 830, so 5
    // becomes 825 and 220 becomes 610.
    img.Linha(QStringLiteral("A825,120,2,1,1,1,N,") + Q(h));
    img.Linha(QStringLiteral("A825,106,2,1,1,1,N,") + Q(r));
    img.Linha(QStringLiteral("B825,85,2,1,1,2,33,N,") + Q(k));
    img.Linha(QStringLiteral("A820,50,2,1,1,2,N,") + Q(k));
    img.Linha(QStringLiteral("A610,120,2,3,1,1,N,") + Q(m));
    img.Linha(QStringLiteral("A565,120,2,3,1,1,N,\" A VISTA \""));
    img.Linha(QStringLiteral("A610,95,2,2,2,4,N,") + Q(e.Preco));
  }
  img.Avanca();
}

void Tipo12a14(int tipo, const TEtiquetaImpressora& e, TImagem& img) {
  const QString c5 = Zeros(e.CodProd, 5);
  const QString ref = e.Referencia.trimmed();
  bool numero = false;
  const qint64 valor = ref.toLongLong(&numero);
  // The reference is used unless it is empty or equals the product code as a number: with product
  // 123, "00123" gives c5, while "789" and "ABC" (which counts as 0) are printed as they stand.
  const QString k = !ref.isEmpty() && (numero ? valor : 0) != e.CodProd ? e.Referencia : c5;
  const QString w = ref.isEmpty() ? QStringLiteral("3") : QStringLiteral("2");
  QString l1 = QString::number(e.CodProd), l2 = Direita(e.DescrProd, 23), l3 = e.RefForn;
  // Kind 14 gives the description two lines, a 40-character one splitting into 23 and 17, and
  // shows Marca in place of RefForn.
  if (tipo == 14) {
    l3 = e.Marca;
    l1 = e.DescrProd.left(23);
    l2 = e.DescrProd.mid(23).trimmed();
  }
  const int p = img.Posicao();
  if (tipo == 12) {
    if (p == 1)
      for (const char* l : {"N", "oW1,1,3,3,4", "Q83,16", "q840", "D15", "S2", "ZB"}) img.Linha(QLatin1String(l));
    // One entry per position: p - 1 stays inside the table because EtiquetasImpressora gives kind
    // 12 five labels per image. Changing that size means changing both tables; the same goes for
    // xs and the three labels of kinds 13 and 14.
    static const char* const xb[] = {"40", "200", "360", "520", "680"};
    static const char* const xa[] = {"70", "235", "395", "555", "710"};
    img.Linha(QStringLiteral("B%1,10,0,3,0,0,40,N,").arg(QLatin1String(xb[p - 1])) + Q(c5));
    img.Linha(QStringLiteral("A%1,52,0,3,1,1,N,").arg(QLatin1String(xa[p - 1])) + Q(c5));
  } else {
    if (p == 1)
      for (const char* l : {"N", "D15", "S2", "ZB", "Q176,24"}) img.Linha(QLatin1String(l));
    static const char* const xs[] = {"05", "290", "575"};
    const QString x = QLatin1String(xs[p - 1]);
    img.Linha(QStringLiteral("B%1,05,0,1,%2,2,60,N,").arg(x, w) + Q(k));
    img.Linha(QStringLiteral("A%1,67,0,3,1,1,N,").arg(x) + Q(k));
    img.Linha(QStringLiteral("A%1,90,0,1,1,2,N,").arg(x) + Q(l1));
    img.Linha(QStringLiteral("A%1,115,0,1,1,2,N,").arg(x) + Q(l2));
    img.Linha(QStringLiteral("A%1,140,0,1,1,2,N,").arg(x) + Q(l3));
  }
  img.Avanca();
}

void Tipo16(const TEtiquetaImpressora& e, TImagem& img) {
  const QString k = e.CodBarraNulo ? QString() : e.CodBarraEstoque;
  const bool primeira = img.Posicao() == 1;
  if (primeira)
    for (const char* l : {"N", "q832", "Q160,24", "D15"}) img.Linha(QLatin1String(l));
  // The second label is the first moved 425 to the right: 10 to 435, 15 to 440, 230 to 655.
  const QString xd = primeira ? QStringLiteral("10") : QStringLiteral("435");
  const QString xk = primeira ? QStringLiteral("15") : QStringLiteral("440");
  const QString xc = primeira ? QStringLiteral("230") : QStringLiteral("655");
  img.Linha(QStringLiteral("A%1,05,0,1,1,2,N,").arg(xd) + Q(e.DescrProd));
  img.Linha(QStringLiteral("B%1,35,0,1,2,2,70,N,").arg(xd) + Q(k));
  img.Linha(QStringLiteral("A%1,115,0,1,1,2,N,").arg(xk) + Q(k));
  img.Linha(QStringLiteral("A%1,115,0,1,1,2,N,").arg(xc) + Q(e.Controle));
  img.Avanca();
}

// Each call draws one complete image holding two copies of the label side by side, and ends it
// with its own P1.
void Tipo17(const TEtiquetaImpressora& e, QStringList& linhas) {
  const bool semUnidade = e.TipoBarraAlt.isEmpty();
  const QString tipo = semUnidade ? QStringLiteral("A") : e.TipoBarraAlt.trimmed().toUpper();
  // Another type, even one made only of spaces, adds no lines, so the row prints nothing.
  if (tipo != QLatin1String("A") && tipo != QLatin1String("B")) return;
  const QString b = semUnidade ? e.Referencia : e.CodBarraAlt;
  const QString b13 = b.left(13);
  QString dq = e.Descricao;
  // Replaced before the cut, because each quote becomes two characters and the text must still
  // come out at 38.
  dq.replace(QLatin1Char('"'), QStringLiteral("''"));
  dq = Direita(dq, 38);
  const QString qt = QStringLiteral("QTE ") + Zeros(semUnidade ? 1 : e.QtdUnidade, 3) + QLatin1Char(' ') + e.CodVol;
  const QString lt = QStringLiteral(" - LT ") + QString::number(e.NumNota);
  const QString p = QString::number(e.CodProd);
  linhas << QStringLiteral("N") << QStringLiteral("q800") << QStringLiteral("S2") << QStringLiteral("D8")
         << QStringLiteral("ZT") << QStringLiteral("TTh:m:s:,+") << QStringLiteral("TDy2.mn.dd");
  if (tipo == QLatin1String("A")) {
    linhas << QStringLiteral("B434,27,0,E30,3,3,101,B,") + Q(b) << QStringLiteral("B35,29,0,E30,3,3,101,B,") + Q(b)
           << QStringLiteral("A24,156,0,1,1,2,N,") + Q(dq) << QStringLiteral("A426,156,0,1,1,2,N,") + Q(dq)
           << QStringLiteral("A26,191,0,1,1,2,N,") + Q(p) << QStringLiteral("A81,191,0,1,1,2,N,") + Q(lt)
           << QStringLiteral("A270,191,0,1,1,2,N,") + Q(qt) << QStringLiteral("A428,191,0,1,1,2,N,") + Q(p)
           << QStringLiteral("A483,191,0,1,1,2,N,") + Q(lt) << QStringLiteral("A672,191,0,1,1,2,N,") + Q(qt);
  } else {
    // The bars take at most 13 characters, while the text below them shows the whole code. The
    // second copy sits 402 to the right and 2 down, as in 30,16 and 432,18.
    linhas << QStringLiteral("B30,16,0,2C,3,6,101,N,") + Q(b13) << QStringLiteral("B432,18,0,2C,3,6,101,N,") + Q(b13)
           << QStringLiteral("A53,130,0,4,1,1,N,") + Q(b) << QStringLiteral("A455,132,0,4,1,1,N,") + Q(b)
           << QStringLiteral("A22,163,0,1,1,2,N,") + Q(dq) << QStringLiteral("A424,165,0,1,1,2,N,") + Q(dq)
           << QStringLiteral("A26,197,0,1,1,2,N,") + Q(p) << QStringLiteral("A87,197,0,1,1,2,N,") + Q(lt)
           << QStringLiteral("A272,197,0,1,1,2,N,") + Q(qt) << QStringLiteral("A428,199,0,1,1,2,N,") + Q(p)
           << QStringLiteral("A489,199,0,1,1,2,N,") + Q(lt) << QStringLiteral("A674,199,0,1,1,2,N,") + Q(qt);
  }
  linhas << QStringLiteral("P1");
}

// Kind 10: one OS-214 label format per row, the printer repeating it.
void Tipo10(const TEtiquetaImpressora& e, QStringList& linhas) {
  const QString stx(QChar(0x02));
  // A field ends with its line here, so the data needs no quotes. The count travels in the Q line,
  // 12 labels giving Q0012, so the format is written once per row.
  linhas << stx + QStringLiteral("m") << stx + QStringLiteral("f730") << stx + QStringLiteral("L")
         << QStringLiteral("H15") << QStringLiteral("D11") << QStringLiteral("121100000050210") + e.Referencia
         << QStringLiteral("1e2209500400100") + e.Referencia
         << QStringLiteral("121200001700020") + Zeros(e.CodProd, 6) + QStringLiteral("   ") + e.Marca
         << QStringLiteral("121200001700450") + e.CodVol << QStringLiteral("121200002300020") + e.DescrProd
         << QStringLiteral("Q") + Zeros(e.Etiquetas, 4) << QStringLiteral("E");
}

}  // namespace etiquetasEtiquetadora
}  // namespace

QString DadoEPL(const QString& texto) {
  QString r = texto;
  // Backslashes go first: 5" must become 5\", and doubling them afterwards would give 5\\" and end
  // the field at that quote.
  r.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  r.replace(QLatin1Char('"'), QStringLiteral("\\\""));
  return r;
}

QByteArray EtiquetasImpressora(int tipo, const QList<TEtiquetaImpressora>& linhas) {
  using namespace etiquetasEtiquetadora;
  if (tipo == 10 || tipo == 17) {
    QStringList l;
    for (const TEtiquetaImpressora& e : linhas) {
      // Kind 10 needs this check, as it would otherwise write a format with a count of zero or
      // less.
      if (e.Etiquetas <= 0) continue;
      if (tipo == 10)
        Tipo10(e, l);
      else
        for (int n = 0; n < e.Etiquetas; ++n) Tipo17(e, l);
    }
    QByteArray r;
    for (const QString& s : l) r += os::ToCp1252(s) + "\r\n";
    return r;
  }
  int porImagem = 0;
  // Sets the image size and refuses unknown kinds before anything is drawn, even for an empty run,
  // so the default case in the loop below sees only 12, 13 and 14.
  switch (tipo) {
    case 4:
    case 8:
    case 16: porImagem = 2; break;
    case 7: porImagem = 1; break;
    case 12: porImagem = 5; break;
    case 13:
    case 14: porImagem = 3; break;
    default: throw Exception(QStringLiteral("Tipo de etiqueta %1 não é de impressora de etiquetas.").arg(tipo));
  }
  // One image runs across rows: with kind 12, rows of 3 and 4 labels fill the first image with 3 +
  // 2, and Fim prints the remaining 2.
  TImagem img(porImagem);
  for (const TEtiquetaImpressora& e : linhas)
    for (int n = 0; n < e.Etiquetas; ++n) {
      switch (tipo) {
        case 4: Tipo4(e, img); break;
        case 7: Tipo7(e, img); break;
        case 8: Tipo8(e, img); break;
        case 16: Tipo16(e, img); break;
        default: Tipo12a14(tipo, e, img); break;
      }
    }
  // Kind 7 holds one label per image and never leaves position 1, so it has nothing pending here.
  return img.Fim(tipo != 7);
}

}  // namespace etiquetasProduto
