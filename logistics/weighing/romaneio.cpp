/*
 * Turns one note's weighing into a printed romaneio. MontaRomaneio queries the note, its weighing
 * and its classification, works out the discounts and returns a filled DadosRomaneio that needs no
 * further database access. Documento lays that data out as Linha objects holding printer bytes,
 * and both outputs start from it: TextoRomaneio adds page control and copies, LinhasVisiveis
 * strips the commands for display. A layout change in Documento therefore reaches print and
 * preview together. ImprimeRomaneio sends the finished bytes to the destination.
 */
#include "logistics/weighing/romaneio.h"

#include <functional>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/os/Codec.h"
#include "platform/os/DateTime.h"
#include "platform/os/Regional.h"
#include "print/saidaBruta.h"

namespace romaneio {

namespace {

// A missing column or a null value comes out as an empty text, so callers need no null check
// before joining or printing it.
QString Txt(const QVariantMap& l, const char* coluna) { return l.value(QLatin1String(coluna)).toString().trimmed(); }

// Texts joined by one blank, the empty ones left out.
QString Junta(const QStringList& partes, const QString& sep = QStringLiteral(" ")) {
  QStringList cheias;
  for (const QString& p : partes)
    if (!p.trimmed().isEmpty()) cheias << p.trimmed();
  return cheias.join(sep);
}

// A null moment gives an empty text, which leaves the label on the ticket with nothing after it.
QString Momento(const QVariant& v) {
  if (conv::Nulo(v)) return QString();
  return v.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

// A classification result is kept as text: a number (decimal comma or
// point) prints as a percentage, anything else as it is.
QString Resultado(const QString& texto) {
  QString t = texto;
  // A comma marks the decimal-comma form, where points can only group thousands: "1.234,5" becomes
  // "1234.5". Without a comma the point is kept as the decimal sign, so "12.5" stays as it is.
  if (t.contains(QLatin1Char(','))) {
    t.remove(QLatin1Char('.'));
    t.replace(QLatin1Char(','), QLatin1Char('.'));
  }
  const auto d = num::Decimal::DeTexto(t);
  // The fallback returns texto and not t, because t may already have lost its points and commas.
  return d ? os::FormatFloat(QStringLiteral("#,##0.00"), d->Valor()) + QLatin1Char('%') : texto;
}

QString Peso(const num::Decimal& v) { return os::FormatFloat(QStringLiteral("#,##0"), v.Valor()); }

constexpr int kLargura = 80;  // columns of a line
// 80 columns less the two-character frame on each side leave 76.
constexpr int kConteudo = kLargura - 4;  // inside a box: "| " ... " |"

const char kEsc = '\x1b';

// One printed line: the bytes (printer commands included) and the column
// the visible text has reached.
class Linha {
 public:
  Linha& Texto(const QString& t) {
    // The column advances by characters of the text, independently of the encoded bytes, since
    // alignment is about what is seen on paper.
    bytes_ += os::ToCp1252(t);
    coluna_ += static_cast<int>(t.size());
    return *this;
  }
  // Adds bytes without moving coluna_: an escape command takes no room on paper, and counting it
  // would shift every later Coluna and the right border.
  Linha& Comando(char c) {
    bytes_ += kEsc;
    bytes_ += c;
    return *this;
  }
  // Blanks up to the column (at least one when the text has reached it).
  Linha& Coluna(int c) { return Texto(QString(c > coluna_ ? c - coluna_ : 1, QLatin1Char(' '))); }
  // A label and its value: a label without a trailing blank gets one.
  Linha& Rotulo(const QString& rotulo, const QString& valor) {
    Texto(rotulo);
    if (!rotulo.endsWith(QLatin1Char(' '))) Texto(QStringLiteral(" "));
    return Texto(valor);
  }
  int ColunaAtual() const { return coluna_; }
  QByteArray bytes_;
  int coluna_ = 0;
};

// The contents of a box line cut to its room and closed on the right.
Linha Caixa(const std::function<void(Linha&)>& conteudo) {
  // The contents are built in a line of their own, so columns inside a box count from its inner
  // edge: Coluna(38) in a box lands under Coluna(40) of an unboxed line.
  Linha interna;
  conteudo(interna);
  Linha l;
  l.Texto(QStringLiteral("| "));
  l.bytes_ += interna.bytes_;
  l.coluna_ += interna.coluna_;
  // Fills up to column 78 so that the closing " |" ends at 80. Contents of 10 columns make coluna_
  // 12 and get 66 blanks.
  if (l.coluna_ < 2 + kConteudo) l.Texto(QString(2 + kConteudo - l.coluna_, QLatin1Char(' ')));
  l.Texto(QStringLiteral(" |"));
  return l;
}

// "+----- T I T U L O -----+" (a title centred on the border) or a plain
// border.
Linha Borda(const QString& titulo = QString()) {
  Linha l;
  if (titulo.isEmpty()) return l.Texto(QLatin1Char('+') + QString(kLargura - 2, QLatin1Char('-')) + QLatin1Char('+'));
  const QString meio = QLatin1Char(' ') + titulo + QLatin1Char(' ');
  // The division rounds down and the right side takes the remainder, so the border is 80 wide for
  // odd titles too. "C O N T R O L E" with its blanks is 17 wide, which leaves 61 dashes: 30 on
  // the left and 31 on the right.
  const int esquerda = (kLargura - 2 - static_cast<int>(meio.size())) / 2;
  const int direita = kLargura - 2 - static_cast<int>(meio.size()) - esquerda;
  return l.Texto(QLatin1Char('+') + QString(esquerda, QLatin1Char('-')) + meio + QString(direita, QLatin1Char('-')) +
                 QLatin1Char('+'));
}

// Pads on the left only; a text already longer than n is returned whole.
QString Direita(const QString& t, int n) { return t.rightJustified(n, QLatin1Char(' ')); }

// Builds the lines from top to bottom in print order. Without classification rows there are 27
// lines, and each row of the laudo adds one, which decides how many pages TextoRomaneio needs.
QList<Linha> Documento(const DadosRomaneio& r) {
  QList<Linha> ls;
  ls << Linha().Texto(r.empresa) << Linha().Texto(r.enderecoEmpresa) << Linha().Texto(r.cidadeEmpresa);
  {
    Linha l;
    l.Rotulo(QStringLiteral("ROMANEIO NRO:"), QString::number(r.nroRomaneio));
    l.Coluna(40).Rotulo(QStringLiteral("PESAGEM NRO:"), QString::number(r.nuPesagem));
    ls << l;
  }
  {
    Linha l;
    // In ESC/P, ESC 4 and ESC 5 turn italics on and off, and ESC E and ESC F do the same for bold.
    // Each style is closed before the next text, otherwise it would run on into the following
    // lines.
    l.Comando('4').Texto(r.titulo).Comando('5');
    l.Coluna(40).Comando('E').Texto(r.dataFormatada).Comando('F');
    ls << l;
  }
  ls << Borda(QStringLiteral("C O N T R O L E"));
  ls << Caixa([&](Linha& l) { l.Rotulo(QStringLiteral("CODIGO......:"), QString::number(r.codParc)); });
  ls << Caixa([&](Linha& l) {
    // The label has 13 characters and Rotulo adds a blank, hence the 14 taken from the room. Only
    // the name is cut, before the commands are added, so the command that ends bold cannot be lost
    // with it.
    l.Rotulo(QStringLiteral("DEPOSITANTE.:"), QString()).Comando('E').Texto(r.depositante.left(kConteudo - 14)).Comando('F');
  });
  ls << Caixa([&](Linha& l) { l.Rotulo(QStringLiteral("PROCEDENCIA.:"), r.procedencia.left(kConteudo - 14)); });
  ls << Caixa([&](Linha& l) { l.Rotulo(QStringLiteral("MUNICIPIO/UF:"), r.municipioUF.left(kConteudo - 14)); });
  ls << Caixa([&](Linha& l) { l.Rotulo(QStringLiteral("MOTORISTA...:"), r.motorista.left(kConteudo - 14)); });
  ls << Caixa([&](Linha& l) {
    l.Rotulo(QStringLiteral("CNPJ/CPF: "), r.cgc);
    // The second half starts at column 38 and its label takes 9 more, so 47 columns are gone and
    // 29 remain for the value.
    l.Coluna(38).Rotulo(QStringLiteral("INSC...: "), r.inscricao.left(kConteudo - 47));
  });
  ls << Caixa([&](Linha& l) {
    l.Rotulo(QStringLiteral("PLACA..: "), r.placa);
    l.Coluna(38).Rotulo(QStringLiteral("SAFRA..:"), r.safra.left(kConteudo - 47));
  });
  ls << Caixa([&](Linha& l) { l.Rotulo(QStringLiteral("PRODUTO.: "), r.produto.left(kConteudo - 10)); });
  ls << Caixa([&](Linha& l) {
    l.Rotulo(QStringLiteral("TARA....: "), r.dhTara);
    l.Coluna(38).Rotulo(QStringLiteral("BRUTO...: "), r.dhBruto);
  });
  ls << Borda();
  ls << Borda(QStringLiteral("A P U R A C A O"));
  // Right-aligning the number in 10 columns lines up the digits and the units of all the weights,
  // as long as the labels passed in have equal length.
  auto peso = [&](const QString& rotulo, const num::Decimal& v) {
    ls << Caixa([&](Linha& l) { l.Rotulo(rotulo, Direita(Peso(v), 10) + QLatin1Char(' ') + r.unidade); });
  };
  peso(QStringLiteral("BRUTO.......:"), r.pesoBruto);
  peso(QStringLiteral("TARA........:"), r.tara);
  peso(QStringLiteral("LIQ.PESAGEM.:"), r.liquidoPesagem);
  // The classification's columns: criterion, result, discount percentage,
  // discounted weight and its unit.
  for (const LinhaLaudoRomaneio& c : r.laudo)
    ls << Caixa([&](Linha& l) {
      // The columns are 20, 12, 12 and 12 wide, followed by a blank and the unit. The result is
      // cut after formatting, so a long text cannot push the percentage and the weight out of
      // line.
      l.Texto(c.descricao.left(20).leftJustified(20, QLatin1Char(' ')) + Direita(Resultado(c.resultado).left(12), 12) +
              Direita(os::FormatFloat(QStringLiteral("#,##0.00"), c.descontar.Valor()) + QLatin1Char('%'), 12) +
              Direita(Peso(c.desconto), 12) + QLatin1Char(' ') + c.unidade);
    });
  peso(QStringLiteral("PESO LIQUIDO:"), r.pesoLiquido);
  ls << Borda();
  // This line has no box, so the whole width counts: 80 less the 12 of the label and its blank
  // leave 67.
  ls << Linha().Rotulo(QStringLiteral("OBSERVACOES:"), r.observacao.left(kLargura - 13));
  ls << Linha() << Linha();
  // The signature rules cover columns 2 to 32 and 44 to 74; the starts at 13 and 53 below centre
  // the captions under them.
  ls << Linha().Coluna(2).Texto(QString(30, QLatin1Char('_'))).Coluna(44).Texto(QString(30, QLatin1Char('_')));
  ls << Linha().Coluna(13).Texto(QStringLiteral("CONDUTOR")).Coluna(53).Texto(QStringLiteral("ENCARREGADO"));
  return ls;
}

}  // namespace

// Punctuation in the stored number is dropped first, so masked and bare input print alike:
// "12345678901" with person "F" gives 123.456.789-01. Any type other than "F", blank included,
// takes the company mask.
QString CgcFormatado(const QString& cgc, const QString& tipPessoa) {
  QString digitos;
  for (QChar c : cgc)
    if (c.isDigit()) digitos += c;
  if (digitos.isEmpty()) return QString();
  const QString mascara = tipPessoa.trimmed() == QLatin1String("F") ? QStringLiteral("999.999.999-99")
                                                                    : QStringLiteral("99.999.999/9999-99");
  // The digits fill the mask from the left; a short number leaves the
  // rest of the mask's places blank.
  QString saida;
  int i = 0;
  for (QChar m : mascara) {
    if (m == QLatin1Char('9'))
      saida += i < digitos.size() ? digitos.at(i++) : QLatin1Char(' ');
    else
      saida += m;
  }
  return saida.trimmed();
}

QStringList LinhasVisiveis(const DadosRomaneio& r) {
  QStringList linhas;
  for (const Linha& l : Documento(r)) {
    QByteArray b = l.bytes_;
    // This list has to hold every command letter Documento uses; one added there and not here
    // would show up as stray characters in the preview. The commands are removed before decoding,
    // while they are still plain bytes.
    for (const char c : {'4', '5', 'E', 'F'}) b.replace(QByteArray(1, kEsc) + c, QByteArray());
    linhas << os::FromCp1252(b);
  }
  return linhas;
}

QByteArray TextoRomaneio(const DadosRomaneio& r) {
  const QList<Linha> linhas = Documento(r);
  // Rounds up to whole pages: 27 lines give (27 + 31) / 32 = 1 page, and 33 lines, reached with
  // six classification rows, give 2.
  const qsizetype paginas = (linhas.size() + kLinhasPagina - 1) / kLinhasPagina;
  QByteArray copia;
  // Reset, then the page length in lines.
  copia += kEsc;
  copia += '@';
  copia += kEsc;
  copia += 'C';
  // The length goes out as a single raw byte, not as digits, so kLinhasPagina must stay small
  // enough for one.
  copia += static_cast<char>(kLinhasPagina);
  for (const Linha& l : linhas) copia += l.bytes_ + "\r\n";
  for (qsizetype i = linhas.size(); i < paginas * kLinhasPagina; ++i) copia += "\r\n";
  QByteArray saida;
  for (int c = 0; c < kCopias; ++c) saida += copia;
  return saida;
}

void ImprimeRomaneio(const DadosRomaneio& r, const QString& destino) {
  TSaidaBruta saida(destino);
  saida.Abre();
  try {
    // The text is built inside the try as well, so a failure there or in the writing discards the
    // output, and the caller still receives the exception.
    saida.Escreve(TextoRomaneio(r));
  } catch (...) {
    saida.Descarta();
    throw;
  }
  saida.Fecha();
}

}  // namespace romaneio

// Any type other than 'E' is titled as an exit. The order of the steps matters: the weighed net
// must be known before the classification is read, because the discounts are percentages of it.
DadosRomaneio MontaRomaneio(TDmTSI& dm, qint64 nuNota, QChar tipo) {
  db::Connection& c = dm.dba;
  DadosRomaneio r;
  r.nuNota = nuNota;
  r.titulo = tipo == u'E' ? QStringLiteral("ROMANEIO DE ENTRADA") : QStringLiteral("ROMANEIO DE SAIDA");
  // The LEFT JOINs keep the note when its company, partner, vehicle or contract is missing; those
  // fields then print blank. An unknown note yields no row, value(0) gives an empty map, and the
  // check below throws.
  const QVariantMap nota = conv::Linhas(
      c,
      QStringLiteral(
          "SELECT CAB.NUNOTA, CAB.NUMNOTA, CAB.VLREMB, CAB.DTFATUR, CAB.CODPARC, EMP.RAZAOSOCIAL AS NOMEEMPRESA,"
          " ENE.TIPO, ENE.NOMEEND AS ENDERECO, EMP.NUMEND, BAE.NOMEBAI, CIE.NOMECID, UFE.UF,"
          " PAR.RAZAOSOCIAL, PAR.TIPPESSOA, PAR.CGC_CPF, PAR.IDENTINSCESTAD, ENP.TIPO AS TIPOENDPAR,"
          " ENP.NOMEEND AS ENDERECOPARCEIRO, PAR.NUMEND AS NUMENDPAR, BAP.NOMEBAI AS NOMEBAIPAR,"
          " CIP.NOMECID AS NOMECIDPAR, UFP.UF AS UFPAR, MOT.NOMEPARC AS NOMEMOTORISTA, VEI.PLACA, SAF.DESCRICAO AS SAFRA"
          " FROM TGFCAB CAB"
          " LEFT JOIN TSIEMP EMP ON EMP.CODEMP = CAB.CODEMP"
          " LEFT JOIN TSIEND ENE ON ENE.CODEND = EMP.CODEND LEFT JOIN TSIBAI BAE ON BAE.CODBAI = EMP.CODBAI"
          " LEFT JOIN TSICID CIE ON CIE.CODCID = EMP.CODCID LEFT JOIN TSIUFS UFE ON UFE.CODUF = CIE.UF"
          " LEFT JOIN TGFPAR PAR ON PAR.CODPARC = CAB.CODPARC"
          " LEFT JOIN TSIEND ENP ON ENP.CODEND = PAR.CODEND LEFT JOIN TSIBAI BAP ON BAP.CODBAI = PAR.CODBAI"
          " LEFT JOIN TSICID CIP ON CIP.CODCID = PAR.CODCID LEFT JOIN TSIUFS UFP ON UFP.CODUF = CIP.UF"
          " LEFT JOIN TGFVEI VEI ON VEI.CODVEICULO = CAB.CODVEICULO"
          // The note's driver, else the vehicle's.
          " LEFT JOIN TGFPAR MOT ON MOT.CODPARC = COALESCE(NULLIF(CAB.CODMOTORISTA, 0), VEI.CODMOTORISTA)"
          " LEFT JOIN TCSCON CON ON CON.NUMCONTRATO = CAB.NUMCONTRATO LEFT JOIN TGASAF SAF ON SAF.CODSAF = CON.CODSAF"
          " WHERE CAB.NUNOTA = :NUNOTA"),
      conv::Nota(nuNota)).value(0);
  if (nota.isEmpty()) throw Exception(QStringLiteral("Nota de romaneio não encontrada."));
  // Only the first row counts: the lowest item SEQUENCIA, then the lowest NUPESAGEM. The weights,
  // product, unit and remark all come from it, even when the note has more items or weighings.
  const QVariantMap item = conv::Linhas(c,
                                        QStringLiteral("SELECT PCA.NUPESAGEM, PCA.NUNOTA, PCA.PESOBRUTO, PCA.TARA, PCA.DHPESOBRUTO,"
                                                       " PCA.DHTARA, PRO.CODVOL, PRO.DESCRPROD, ITE.OBSERVACAO"
                                                       " FROM TGFITE ITE JOIN TGAPCA PCA ON PCA.NUNOTADEST = ITE.NUNOTA"
                                                       " JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"
                                                       " WHERE ITE.NUNOTA = :NUNOTA ORDER BY ITE.SEQUENCIA, PCA.NUPESAGEM"),
                                        conv::Nota(nuNota))
                               .value(0);
  if (item.isEmpty()) throw Exception(QStringLiteral("Não há pesagem para esta nota."));
  using romaneio::Txt;
  r.nuPesagem = conv::Inteiro(item, "NUPESAGEM");
  r.pesoBruto = conv::Quantia(item.value(QStringLiteral("PESOBRUTO")));
  r.tara = conv::Quantia(item.value(QStringLiteral("TARA")));
  // For example, 30000 gross less 12000 tare less 50 of packaging gives 17950.
  r.liquidoPesagem = r.pesoBruto - r.tara - conv::Quantia(nota.value(QStringLiteral("VLREMB")));
  const QString unidade = Txt(item, "CODVOL");
  r.unidade = unidade;
  r.produto = Txt(item, "DESCRPROD");
  r.observacao = Txt(item, "OBSERVACAO");
  r.dhTara = romaneio::Momento(item.value(QStringLiteral("DHTARA")));
  r.dhBruto = romaneio::Momento(item.value(QStringLiteral("DHPESOBRUTO")));
  r.empresa = Txt(nota, "NOMEEMPRESA");
  r.enderecoEmpresa = romaneio::Junta({Txt(nota, "TIPO"), Txt(nota, "ENDERECO"), Txt(nota, "NUMEND"), Txt(nota, "NOMEBAI")});
  r.cidadeEmpresa = romaneio::Junta({Txt(nota, "NOMECID"), Txt(nota, "UF")}, QStringLiteral(" - "));
  r.nroRomaneio = conv::Inteiro(nota, "NUMNOTA");
  r.codParc = conv::Inteiro(nota, "CODPARC");
  const QVariant dtFatur = nota.value(QStringLiteral("DTFATUR"));
  // A null date leaves dataFormatada empty.
  if (!conv::Nulo(dtFatur)) {
    const QDate d = dtFatur.toDateTime().date();
    // The month list counts from 0 while QDate counts from 1. The day is padded to two digits, so
    // day 5 prints as 05.
    r.dataFormatada = QStringLiteral("%1 DE %2 DE %3")
                          .arg(d.day(), 2, 10, QLatin1Char('0'))
                          .arg(os::Regional().LongMonthNames.value(d.month() - 1).toUpper())
                          .arg(d.year(), 4, 10, QLatin1Char('0'));
  }
  r.depositante = Txt(nota, "RAZAOSOCIAL");
  r.procedencia = romaneio::Junta(
      {Txt(nota, "TIPOENDPAR"), Txt(nota, "ENDERECOPARCEIRO"), Txt(nota, "NUMENDPAR"), Txt(nota, "NOMEBAIPAR")});
  r.municipioUF = romaneio::Junta({Txt(nota, "NOMECIDPAR"), Txt(nota, "UFPAR")}, QStringLiteral(" - "));
  r.motorista = Txt(nota, "NOMEMOTORISTA");
  r.cgc = romaneio::CgcFormatado(Txt(nota, "CGC_CPF"), Txt(nota, "TIPPESSOA"));
  r.inscricao = Txt(nota, "IDENTINSCESTAD");
  r.placa = Txt(nota, "PLACA");
  r.safra = Txt(nota, "SAFRA");
  const bool cascata = dm.ParamLogico(QStringLiteral("DESCLAUDOCASCAT")) == u"S";
  // The classification belongs to the note recorded in the weighing, not to nuNota. Only the one
  // with the highest NUCLL is used, and only criteria not tied to another one (CODVINC null or 0).
  // With no rows the net weight equals the weighed net.
  const QList<QVariantMap> laudo = conv::Linhas(
      c,
      QStringLiteral("SELECT CLC.NOMECLC, CLR.RESULTADO, CLR.DESCONTAR FROM TGACLR CLR"
                     " JOIN TGACLC CLC ON CLC.CODCLC = CLR.CODCLC"
                     " WHERE CLR.NUCLL = (SELECT MAX(NUCLL) FROM TGACLL WHERE NUNOTA = :PESADA)"
                     " AND COALESCE(CLC.CODVINC, 0) = 0 ORDER BY CLR.CODCLC"),
      {{QStringLiteral("PESADA"), conv::Int(conv::Inteiro(item, "NUNOTA"))}});
  for (const QVariantMap& l : laudo) {
    LinhaLaudoRomaneio linha;
    linha.descricao = l.value(QStringLiteral("NOMECLC")).toString().trimmed();
    linha.resultado = l.value(QStringLiteral("RESULTADO")).toString().trimmed();
    linha.descontar = conv::Quantia(l.value(QStringLiteral("DESCONTAR")));
    // In cascade each discount applies to what the earlier ones left, so the CODCLC order of the
    // query affects the amounts. On 10000 with 2% and 10%, the simple way takes 200 and 1000 and
    // leaves 8800; the cascade takes 200 and 980 and leaves 8820.
    const num::Decimal base = cascata ? r.liquidoPesagem - r.totalDescontos : r.liquidoPesagem;
    // Each row is rounded before it is summed, so the printed discounts add up exactly to the
    // difference between the two net weights.
    linha.desconto = base.Percentual(linha.descontar).Arredonda(0);
    linha.unidade = unidade;
    // Must follow the calculation of linha.desconto: the next turn's cascade base reads this
    // total.
    r.totalDescontos = r.totalDescontos + linha.desconto;
    r.laudo.append(linha);
  }
  r.pesoLiquido = r.liquidoPesagem - r.totalDescontos;
  return r;
}
