/*
 * Builds the printer bytes of the partner labels: each layout composes fixed-width text from its
 * rows, appends it to one byte array and returns that. Layouts 3 and 4 share a path in which a
 * line builder gives the lines of one label, Colunas repeats it per volume and pads it, Pares sets
 * the labels side by side and Linha encodes and ends each line. Layouts 0, 5 and 6 compose their
 * lines themselves and send them through Linha. Layout 2 instead frames printer commands and
 * passes its names and addresses through ConverteCP850.
 */
#include "commercial/purchasing/etiquetasParceiros.h"

#include <QStringList>
#include <algorithm>

#include "platform/os/Codec.h"

namespace etiquetasParceiros {

namespace {
namespace etiquetasParceiros_cpp {

const QByteArray kFim("\r\n");
const QString kGutter(5, QLatin1Char(' '));

// pad: cut or filled with blanks on the right to n.
QString Pad(const QString& t, int n) { return t.left(n).leftJustified(n, QLatin1Char(' ')); }
// rpad is the same; lpad fills on the left and keeps the first n.
QString LPad(const QString& t, int n) { return t.rightJustified(n, QLatin1Char(' ')).left(n); }
// The width is a minimum: 123 with n = 6 gives "000123", while a seven-digit number keeps all its
// digits.
QString Zeros(qint64 v, int n) { return QStringLiteral("%1").arg(v, n, 10, QLatin1Char('0')); }

// Takes text that is still Unicode. Bytes that are already encoded, such as those of
// ConverteCP850, have to be appended directly.
void Linha(QByteArray& b, const QString& t) {
  b += os::ToCp1252(t);
  b += kFim;
}

// The address a layout of two columns prints: the delivery one when the
// partner has it.
const TEndereco& EnderecoEtiqueta(const TEtiquetaNota& n) { return n.TemEntrega ? n.Entrega : n.Principal; }

// Only the carrier's name is cut here, so carrier, note 1234 and the second of five volumes read
// "... NF: 1234 Vol: 2/5". Colunas brings the line to the column width.
QString LinhaVolume(const TEtiquetaNota& n, int k) {
  return n.TranspNome.left(15) + QStringLiteral(" NF: ") + QString::number(n.NumNota) + QStringLiteral(" Vol: ") +
         QString::number(k) + QLatin1Char('/') + QString::number(n.Quantidade);
}
// 37 + 2 + 6 gives exactly the 45 columns of layout 3. Layout 4 keeps the first 32, which is name
// only, without the partner code.
QString LinhaNome(const TEtiquetaNota& n) {
  return Pad(n.RazaoSocial, 37) + QStringLiteral("  ") + LPad(QString::number(n.CodParc), 6);
}
// At its longest 3 + 1 + 35 + 1 + 5 = 45 characters, the width of layout 3; the narrower layout 4
// loses the end of a long street line.
QString LinhaRua(const TEndereco& e) {
  return e.Tipo.left(3) + QLatin1Char(' ') + e.NomeEnd.left(35) + QLatin1Char(',') + e.Numero.left(5);
}
// A post office box takes the place of the district, so the two never print together.
QString LinhaComplemento(const TEtiquetaNota& n, const TEndereco& e) {
  return e.Complemento.trimmed() + QStringLiteral(" - ") +
         (n.TemCaixaPostal ? QStringLiteral("Cx.P. ") + n.CaixaPostal : e.NomeBai.trimmed());
}
QString LinhaCidade(const TEndereco& e) { return e.NomeCid.left(14) + QStringLiteral(" - ") + e.UF.left(2); }

// Repeats each note's label Quantidade times, with k counting from 1 for the volume line; a
// quantity of zero or less gives no label. The labels form one list across notes, so the two
// labels of a pair can belong to different notes.
QByteArray Colunas(const QList<TEtiquetaNota>& notas, int largura, int espacos,
                   QStringList (*linhas)(const TEtiquetaNota&, int)) {
  QList<QStringList> etiquetas;
  for (const TEtiquetaNota& n : notas)
    for (int k = 1; k <= n.Quantidade; ++k) {
      QStringList l = linhas(n, k);
      // Every line gets the full width, blank-filled or cut, because Pares only concatenates: a
      // shorter left line would pull the right label out of its column.
      for (QString& t : l) t = Pad(t, largura);
      etiquetas << l;
    }
  QByteArray b("\x1bM");
  for (const QString& l : Pares(etiquetas, espacos)) Linha(b, l);
  // The literal is split because "0" is a hexadecimal digit and would otherwise be read as part of
  // the escape.
  b += QByteArray("\x1e" "0");
  return b;
}

}  // namespace etiquetasParceiros_cpp
}  // namespace

using namespace etiquetasParceiros_cpp;

QString CepExibido(const QString& cep) {
  const QString c = cep.trimmed();
  // Only eight plain digits get the hyphen, "12345678" becoming "12345-678". A text that already
  // has it is nine characters long and comes back just trimmed.
  if (c.size() == 8 && std::all_of(c.begin(), c.end(), [](QChar x) { return x.isDigit(); }))
    return c.left(5) + QLatin1Char('-') + c.mid(5);
  return c;
}

QByteArray ConverteCP850(const QString& texto) {
  // The two tables are paired by position, so a letter added to or moved in one needs the same
  // change in the other.
  static const QString letras = QStringLiteral("ÀÁÂÃÇÈÉÊÌÍÒÓÔÕÙÚÛÜàáâãçèéêìíòóôõùúûüªº");
  static const unsigned char codigos[] = {0xB7, 0xB5, 0xB6, 0xC7, 0x80, 0xD4, 0x90, 0xD2, 0xDE, 0xD6, 0xE3, 0xE0, 0xE2,
                                          0xE5, 0xEB, 0xE9, 0xEA, 0x9A, 0x85, 0xA0, 0x83, 0xC6, 0x87, 0x8A, 0x82, 0x88,
                                          0x8D, 0xA1, 0x95, 0xA2, 0x93, 0xE4, 0x97, 0xA3, 0x96, 0x81, 0xA6, 0xA7};
  QByteArray b;
  for (const QChar c : texto) {
    const qsizetype i = letras.indexOf(c);
    // Characters outside the table are encoded one by one as Windows-1252, so the result is a
    // finished byte string that must not be encoded again.
    if (i >= 0)
      b += static_cast<char>(codigos[i]);
    else
      b += os::ToCp1252(QString(c));
  }
  return b;
}

// Three labels of seven lines with `espacos` 2 give 7 + 2 + 7 = 16 lines: the single last label
// gets no spacer lines.
QStringList Pares(const QList<QStringList>& etiquetas, int espacos) {
  QStringList saida;
  for (qsizetype i = 0; i < etiquetas.size(); i += 2) {
    const QStringList& esq = etiquetas[i];
    if (i + 1 < etiquetas.size()) {
      const QStringList& dir = etiquetas[i + 1];
      // The left label sets the number of lines. A shorter right label is filled with empty texts
      // by value(), and lines beyond the left one's count would not be taken.
      for (qsizetype l = 0; l < esq.size(); ++l) saida << esq[l] + kGutter + dir.value(l);
      for (int e = 0; e < espacos; ++e) saida << QStringLiteral(" ");
    } else {
      for (const QString& l : esq) saida << l + kGutter;
    }
  }
  return saida;
}

QByteArray Layout6(const QList<TLinhaTabMem>& linhas) {
  constexpr int kLargura = 62;
  const QString inicio = QStringLiteral("\x1b@\x1bP\x0f");
  const QString fimLargo(QChar(0x14));
  // The printed width of a cell: the control characters take no column.
  auto largura = [](const QString& t) {
    return static_cast<int>(std::count_if(t.begin(), t.end(), [](QChar c) { return c.unicode() >= 0x20; }));
  };
  auto celulas = [&](const TLinhaTabMem& m) {
    // Both labels of a row come from this list, so they have the same six lines and can be joined
    // index by index.
    return QStringList{inicio + m.NomeParc.left(40),
                       QString(),
                       m.Endereco.left(40),
                       m.Bairro.left(20),
                       Pad(m.Cep.left(9), 9) + QLatin1Char(' ') + LPad(m.Cidade.left(30), 25),
                       QString(35, QLatin1Char(' ')) + fimLargo};
  };
  QByteArray b;
  for (qsizetype i = 0; i < linhas.size(); i += 2) {
    const QStringList esq = celulas(linhas[i]);
    // An empty list marks the missing right-hand label of an odd count.
    const QStringList dir = i + 1 < linhas.size() ? celulas(linhas[i + 1]) : QStringList();
    for (qsizetype l = 0; l < esq.size(); ++l) {
      QString t = esq[l];
      // The blanks bring the left cell to 62 columns: a district of 20 characters gets 42 blanks,
      // and the right one starts at column 63.
      if (!dir.isEmpty()) t += QString(std::max(0, kLargura - largura(t)), QLatin1Char(' ')) + dir[l];
      while (t.endsWith(QLatin1Char(' '))) t.chop(1);
      Linha(b, t);
    }
  }
  return b;
}

// Each copy takes six lines. The captions are all 12 characters and the first field 38, so the
// second caption of a line starts at column 51.
QByteArray Layout0(const QList<TEtiquetaNota>& notas, const QByteArray& inicio) {
  QByteArray b = inicio;
  Linha(b, QStringLiteral(" "));
  for (const TEtiquetaNota& n : notas) {
    const TEndereco& e = n.Principal;
    for (int k = 0; k < n.Quantidade; ++k) {
      Linha(b, QStringLiteral(" "));
      Linha(b, QStringLiteral(" Cliente..: ") + Pad(n.NomeParc.left(37), 38) + QStringLiteral("NF.: ") +
                   Pad(QString::number(n.NumNota).left(6), 6));
      // At most 3 + 1 + 27 + 1 + 5 = 37 characters, so the house number fits in the field of 38
      // with a blank after it.
      Linha(b, QStringLiteral(" Endereco.: ") +
                   Pad(e.Tipo.left(3) + QLatin1Char(' ') + e.NomeEnd.left(27) + QLatin1Char(' ') + e.Numero.left(5), 38) +
                   QStringLiteral("Bairro: ") + Pad(e.NomeBai.left(20), 20));
      Linha(b, QStringLiteral(" Cidade...: ") + Pad(e.NomeCid.left(14) + QStringLiteral(" - ") + e.UF.left(2), 38) +
                   QStringLiteral("Fone: ") + Pad(n.Telefone.left(13), 13));
      // Without a carrier an empty line is still sent; dropping it would shift the labels that
      // follow up by one line.
      if (n.TemTransportadora)
        Linha(b, QStringLiteral(" Transp...: ") + Pad(n.TranspNome.left(37), 38) + QStringLiteral("Fone: ") +
                     Pad(n.TranspFone.left(13), 13));
      else
        Linha(b, QString());
      Linha(b, QStringLiteral(" Remetente: ") + Pad(n.EmpRazao.left(37), 38) + QStringLiteral("Fone: ") +
                   Pad(n.EmpFone.left(13), 13));
    }
  }
  return b;
}

QByteArray Layout2(const QList<TEtiquetaNota>& notas) {
  QByteArray b;
  // `texto` sends bytes as they are, which the CP850 fields need; `linha` first encodes Unicode
  // text as Windows-1252.
  auto texto = [&b](const QByteArray& t) {
    b += t;
    b += kFim;
  };
  auto linha = [&texto](const QString& t) { texto(os::ToCp1252(t)); };
  texto("\x02m");
  texto("\x02O0550");
  // Split because "D" is a hexadecimal digit; the "f" after STX further down is kept apart for the
  // same reason.
  texto("\x01" "D");
  for (const TEtiquetaNota& n : notas) {
    const int q = n.Quantidade;
    if (q <= 0) continue;
    const TEndereco& e = n.Principal;
    const QString nota = Zeros(n.NumNota, 6);
    const QByteArray nome = ConverteCP850(n.RazaoSocial.left(32).left(40));
    const QByteArray rua = ConverteCP850(
        (e.Tipo.left(3) + QLatin1Char(' ') + e.NomeEnd.left(30) + QLatin1Char(' ') + e.Numero.left(5)).left(40));
    const QByteArray complemento = ConverteCP850((e.Complemento.trimmed() + QLatin1Char(' ') + e.NomeBai.trimmed()).left(40));
    const QByteArray cidade = ConverteCP850(e.NomeCid.left(19).left(40));
    const QByteArray empresa = ConverteCP850(n.EmpRazao.left(18).left(40));
    // The count moves left by 20 per digit of the total, and "/total" follows 130 further on: 12
    // labels give 580 - 40 = 540 and 670.
    const int x = 580 - 20 * static_cast<int>(QString::number(q).size());
    auto formato = [&](bool final) {
      texto(final ? QByteArray("\x02" "f645") : QByteArray("\x02" "f000"));
      texto("\x02L");
      texto("ySPM");
      texto("H20");
      texto("D11");
      linha(QStringLiteral("141100002100020") + nota);
      texto("191200002100200" + empresa);
      if (final) {
        linha(QStringLiteral("14110000210") + Zeros(x, 4) + LPad(QString::number(q), 5));
      } else {
        linha(QStringLiteral("14110000210") + Zeros(x, 4) + QStringLiteral("00001"));
        linha(QStringLiteral("+ 1"));
      }
      linha(QStringLiteral("14110000210") + Zeros(x + 130, 4) + QLatin1Char('/') + QString::number(q));
      texto("191200201450020" + nome);
      linha(QStringLiteral("191200201450670") + LPad(QString::number(n.CodParc), 6));
      texto("191200200950020" + rua);
      texto("191200200450020" + complemento);
      linha(QStringLiteral("191200200010020") + e.Cep);
      texto("141100000050158" + cidade);
      linha(QStringLiteral("191200200010690") + e.UF.left(2));
      // With five labels the counting format asks for Q0004, numbered from 1 upwards, and the
      // final one prints the fifth with the number fixed.
      linha(final ? QStringLiteral("Q0001") : QStringLiteral("Q") + Zeros(q - 1, 4));
      texto("E");
    };
    // A single label has nothing to count, and the counting format would ask for zero copies.
    if (q > 1) formato(false);
    formato(true);
  }
  return b;
}

namespace {
namespace etiquetasParceiros_cpp {

QStringList Linhas3(const TEtiquetaNota& n, int k) {
  const TEndereco& e = EnderecoEtiqueta(n);
  return {LinhaVolume(n, k), QString(45, QLatin1Char('-')), LinhaNome(n), LinhaRua(e), LinhaComplemento(n, e),
          LinhaCidade(e), e.Cep};
}
QStringList Linhas4(const TEtiquetaNota& n, int k) {
  const TEndereco& e = EnderecoEtiqueta(n);
  // City, state and CEP share the last line: 14 + 3 + 2 + 3 + 9 = 31 characters fit in the 32
  // columns.
  return {LinhaVolume(n, k), LinhaNome(n).left(32), LinhaRua(e), LinhaComplemento(n, e),
          LinhaCidade(e) + QStringLiteral(" - ") + e.Cep};
}

}  // namespace etiquetasParceiros_cpp
}  // namespace

// Seven lines and two spacers make nine lines per row of labels; layout 4 below uses five and one,
// six in all.
QByteArray Layout3(const QList<TEtiquetaNota>& notas) { return Colunas(notas, 45, 2, &Linhas3); }
QByteArray Layout4(const QList<TEtiquetaNota>& notas) { return Colunas(notas, 32, 1, &Linhas4); }

// Gives one label of nine lines per note and does not look at Quantidade. The name, order and
// volume lines are all composed to 39 columns, the width of the dashed rule.
QByteArray Layout5(const QList<TEtiquetaNota>& notas) {
  QByteArray b;
  for (const TEtiquetaNota& n : notas) {
    Linha(b, QStringLiteral(" "));
    const QString nome = Pad(n.RazaoSocial, 31) + QStringLiteral("  ") + LPad(QString::number(n.CodParc), 6);
    // A carriage return without line feed keeps the paper in place, so the next line strikes the
    // same name over the first.
    b += os::ToCp1252(nome) + '\r';
    Linha(b, nome);
    Linha(b, QString(39, QLatin1Char('-')));
    Linha(b, QStringLiteral("Pedido:  ") + Zeros(n.NumNota, 6) + QString(11, QLatin1Char(' ')) + QStringLiteral("Mapa:  ") +
                 Zeros(n.OrdemCarga, 6));
    Linha(b, QStringLiteral(" "));
    Linha(b, QStringLiteral("Volume: ") + LPad(n.Qtde.TextoRegional(3, false), 7) + QString(5, QLatin1Char(' ')) +
                 QStringLiteral("Peso Bruto: ") + LPad(n.PesoBruto.TextoRegional(3, false), 7));
    for (int i = 0; i < 3; ++i) Linha(b, QStringLiteral(" "));
  }
  return b;
}

}  // namespace etiquetasParceiros
