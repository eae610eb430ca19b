/*
 * Works out how many pieces of a note item fit in two standard blocks, laid six ways, and sets the
 * result out as a printed page. Prepara has to run first: it loads the item, its revision and the
 * dimensions that the other methods read. MontaRelatorio then places labels and variable controls,
 * and a variable control asks prOrdemCorteUnknownVariable for its value only when the page is
 * printed. That lookup recomputes the assemblies from the stored dimensions through
 * corte::CalculaMontagem, so no assembly is kept between calls. Despejo goes through the same
 * lookup to write values as plain text.
 */
#include "assets/production/ordemCorte.h"

#include <cmath>

#include "base/DmTSI.h"
#include "base/report/dmRelatImpressao.h"
#include "platform/report/Modelo.h"
#include "base/conversoes.h"
#include "platform/num/Decimal.h"

namespace ordemCorte {

// The trapezoid is taken off the edge once, before dividing, and not once per piece: an edge of
// 1010 with a trapezoid of 20 and a dimension of 100 gives 990 / 100 = 9.9, so 9 pieces. A
// dimension of zero or less gives 0 pieces instead of a division by zero.
double Cabem(double aresta, double dimensao, double trapezio) {
  if (dimensao <= 0) return 0;
  return std::floor((aresta - trapezio) / dimensao);
}

}  // namespace ordemCorte

// Counts the pieces along each edge, multiplies the three counts and derives blocks and loss. With
// altura 1000, largura 600, espessura 100, trapezio 20, qtdNeg 100, n = 1 and the small block, the
// counts are 2, 2 and 9, so 36 pieces per block. 100 / 36 rounds up to 3 blocks, and the loss is 3
// x 2.5 - 100 x 0.06 = 1.5 m³.
corte::Montagem corte::CalculaMontagem(const Dimensoes& d, int n, bool grande) {
  const double comp = grande ? 4000 : 2000;
  // A negative trapezoid counts as none; otherwise it would lengthen the edge it is subtracted
  // from.
  const double trap = d.trapezio > 0 ? d.trapezio : 0;
  // Which dimension lies along the length, the width and the height.
  static const int ordem[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  // The numbers in ordem index this array, so its order is fixed: 0 is altura, 1 largura, 2
  // espessura. Assembly 4, {1, 2, 0}, puts largura along the length, espessura along the width and
  // altura along the height.
  const double dims[3] = {d.altura, d.largura, d.espessura};
  const double arestas[3] = {comp, 1250, 1010};
  double conta[3];
  for (int i = 0; i < 3; ++i) {
    // n is not checked here: a value outside 1 to 6 would read past the table.
    const int k = ordem[n - 1][i];
    // Only the edge that espessura (index 2) lies along loses the trapezoid, whichever edge that
    // is in this assembly.
    conta[i] = ordemCorte::Cabem(arestas[i], dims[k], k == 2 ? trap : 0);
  }
  Montagem m;
  m.comprimento = conta[0];
  m.largura = conta[1];
  m.altura = conta[2];
  m.pecasBloco = conta[0] * conta[1] * conta[2];
  // A block that is only partly used still counts whole, hence the rounding up. When no piece
  // fits, the test avoids dividing by zero and leaves 0 blocks.
  m.blocos = m.pecasBloco > 0 ? std::ceil(d.qtdNeg / m.pecasBloco) : 0;
  // The dimensions are in millimetres, so their product is divided by 10^9 to give cubic metres.
  const num::Decimal volumePeca = num::Decimal::De(d.espessura) * num::Decimal::De(d.largura) *
                                  num::Decimal::De(d.altura) / num::Decimal::Inteiro(1000000000);
  // The loss is the volume of the blocks taken, at the nominal 2.5 or 5 m³ each, less the volume
  // of the pieces ordered. It therefore includes the unused part of the last block as well as the
  // offcuts.
  const num::Decimal perda = num::Decimal::De(grande ? 5.0 : 2.5) * num::Decimal::De(m.blocos) -
                             num::Decimal::De(d.qtdNeg) * volumePeca;
  m.perda = perda.Arredonda(2).Valor();
  return m;
}

// Replaces all the state the lookup reads, so one object can serve several items in turn. A report
// built earlier and not yet printed would then show the new item's values, since its controls read
// these members when printing.
void TdmOrdemCorteProducao::Prepara(qint64 nuNota, int sequencia) {
  TDmTSI& dm = DmTSI();
  const conv::Binds p{{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("SEQUENCIA"), conv::Int(sequencia)}};
  item_ = conv::Linha(
      dm.dba,
      QStringLiteral("SELECT CAB.NUNOTA, CAB.NUMNOTA, CAB.DTNEG, CAB.AD_NROPEDPARC, ITE.OBSERVACAO, PAR.NOMEPARC,"
                     " ITE.SEQUENCIA, ITE.CODPROD, ITE.DTINICIO, PRO.DESCRPROD, PRO.ALTURA, PRO.LARGURA, PRO.ESPESSURA,"
                     " ITE.AD_CHORIZONTAL, ITE.AD_CVERTICAL, ITE.QTDNEG, ITE.QTDPECA, ITE.AD_TRAPEZIO"
                     " FROM TGFCAB CAB JOIN TGFITE ITE ON ITE.NUNOTA = CAB.NUNOTA"
                     " JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD LEFT JOIN TGFPAR PAR ON PAR.CODPARC = CAB.CODPARC"
                     " WHERE CAB.NUNOTA = :NUNOTA AND ITE.SEQUENCIA = :SEQUENCIA"),
      p);
  // The descending order puts the highest revision number first, and the left join keeps the
  // revision even when its user is not found.
  const QVariantMap rev = conv::Linha(
      dm.dba,
      QStringLiteral("SELECT CLV.NUMREV, CLV.DTALTER, USU.NOMEUSU FROM TGFITE_CLV CLV LEFT JOIN TSIUSU USU"
                     " ON USU.CODUSU = CLV.CODUSU WHERE CLV.NUNOTA = :NUNOTA AND CLV.SEQUENCIA = :SEQUENCIA"
                     " ORDER BY CLV.NUMREV DESC"),
      p);
  const QDateTime alter = rev.value(QStringLiteral("DTALTER")).toDateTime();
  // Without a valid change date the page shows a blank to be filled in by hand.
  dataRev_ = alter.isValid() ? alter.toString(QStringLiteral("dd/MM/yyyy HH:mm")) : QStringLiteral("__/__/____ 00:00");
  // Padded to two digits, so revision 3 prints as 03.
  numRev_ = QStringLiteral("%1").arg(conv::Inteiro(rev, "NUMREV"), 2, 10, QLatin1Char('0'));
  usuario_ = conv::Texto(rev, "NOMEUSU");
  // CalculaMontagem works only from this copy of the dimensions, while the page prints the item's
  // own fields from item_.
  d_.altura = conv::Numero(item_, "ALTURA");
  d_.largura = conv::Numero(item_, "LARGURA");
  d_.espessura = conv::Numero(item_, "ESPESSURA");
  d_.trapezio = conv::Numero(item_, "AD_TRAPEZIO");
  d_.qtdNeg = conv::Numero(item_, "QTDNEG");
}

// The preview is a replaceable function: when none is set, the data is loaded and the page built,
// but nothing is shown. The report is destroyed on return, so the preview can't keep a reference
// to it.
void TdmOrdemCorteProducao::ImprimeOrdemCorte(qint64 nuNota, int sequencia) {
  Prepara(nuNota, sequencia);
  std::unique_ptr<rel::Relatorio> r = MontaRelatorio();
  if (TdmRelatImpressao::ExibePreview) TdmRelatImpressao::ExibePreview(*r);
}

std::unique_ptr<rel::Relatorio> TdmOrdemCorteProducao::MontaRelatorio() {
  auto r = std::make_unique<rel::Relatorio>();
  r->nome = QStringLiteral("prOrdemCorte");
  r->titulo = QStringLiteral("ORDEM DE CORTE");
  r->papel = QPageSize::A4;
  r->orientacao = QPageLayout::Portrait;
  // The whole page is one title band with fixed positions, and no dataset is attached. The last
  // label sits at 890, inside the band's height of 1000.
  rel::Banda& b = r->Adiciona(rel::TipoBanda::Titulo, QStringLiteral("bndTitulo"));
  b.altura = 1000;
  const auto rotulo = [&](const QString& texto, int x, int y, int largura = 120, bool negrito = false) {
    rel::Controle& c = b.Adiciona(rel::TipoControle::Rotulo);
    c.texto = texto;
    c.esquerda = x;
    c.topo = y;
    c.largura = largura;
    c.fonte.negrito = negrito;
  };
  // A variable's control: its text is the variable's value as printed.
  const auto variavel = [&](const QString& nome, int x, int y, int largura = 60) {
    rel::Controle& c = b.Adiciona(rel::TipoControle::Rotulo, nome);
    c.texto = nome;
    c.esquerda = x;
    c.topo = y;
    c.largura = largura;
    // The callback runs after this method has returned, so it holds its own copy of the name. It
    // also holds this object's pointer, so the object has to outlive the printing of the report.
    c.AoImprimir = [this, nome](rel::Controle&, QString& texto) {
      const QVariant v = prOrdemCorteUnknownVariable(nome);
      // The lookup's type decides the format: a double prints without decimals, except the loss
      // variables, recognised by PERDA in their name, which get two. Texts such as "..." pass
      // through unchanged.
      if (v.typeId() == QMetaType::Double) texto = QString::number(v.toDouble(), 'f', nome.contains(QLatin1String("PERDA")) ? 2 : 0);
      else if (v.typeId() == QMetaType::QDate) texto = v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
      else texto = v.toString();
    };
  };
  rotulo(QStringLiteral("ORDEM DE CORTE"), 280, 0, 200, true);
  rotulo(QStringLiteral("Pedido:"), 0, 30);
  variavel(QStringLiteral("vNUMNOTA"), 80, 30);
  rotulo(QStringLiteral("Item:"), 160, 30);
  variavel(QStringLiteral("vSEQUENCIA"), 220, 30);
  rotulo(QStringLiteral("Data Pedido:"), 300, 30);
  variavel(QStringLiteral("vDTNEG"), 400, 30, 90);
  rotulo(QStringLiteral("Entrega:"), 500, 30);
  variavel(QStringLiteral("vDTENTREGA"), 580, 30, 90);
  rotulo(QStringLiteral("Pedido Cliente:"), 0, 50);
  variavel(QStringLiteral("vAD_NROPEDPARC"), 120, 50, 120);
  rotulo(QStringLiteral("Cliente:"), 260, 50);
  variavel(QStringLiteral("vNOME_EMPRESA"), 330, 50, 300);
  rotulo(QStringLiteral("Rev.:"), 0, 70);
  variavel(QStringLiteral("vREV"), 50, 70, 40);
  rotulo(QStringLiteral("Data:"), 100, 70);
  variavel(QStringLiteral("vDATA"), 150, 70, 130);
  rotulo(QStringLiteral("Usuário:"), 300, 70);
  variavel(QStringLiteral("vUSUARIO"), 370, 70, 150);
  rotulo(QStringLiteral("Produto:"), 0, 90);
  variavel(QStringLiteral("vDESCRPROD"), 80, 90, 500);
  int x = 0;
  const QStringList titulos{QStringLiteral("ALT/ESPESSURA"), QStringLiteral("LARGURA"), QStringLiteral("COMPRIMENTO"),
                            QStringLiteral("TRAPÉZIO/ONDA"), QStringLiteral("CANAL VERT."), QStringLiteral("CANAL HOR."),
                            QStringLiteral("QUANT. DE PEÇAS")};
  // Runs parallel to titulos: position i here is the value printed under title i, so both lists
  // must change together.
  const QStringList dims{QStringLiteral("vESPESSURA"), QStringLiteral("vLARGURA"), QStringLiteral("vALTURA"),
                         QStringLiteral("vAD_TRAPEZIO"), QStringLiteral("vAD_CVERTICAL"), QStringLiteral("vAD_CHORIZONTAL"),
                         QStringLiteral("vQTDPECA")};
  for (int i = 0; i < titulos.size(); ++i, x += 105) {
    rotulo(titulos[i], x, 120, 105, true);
    variavel(dims[i], x, 140, 100);
  }
  // Draws one table: a title, a heading row and one row per assembly. The last row falls 140 below
  // topo, so the table started at 180 ends at 320 and leaves room for the next at 360.
  const auto tabela = [&](int topo, bool grande) {
    rotulo(grande ? QStringLiteral("SUGESTÃO - BLOCO DE 5,00 M3") : QStringLiteral("SUGESTÃO - BLOCO DE 2,50 M3"), 0, topo, 300, true);
    const QStringList arestas = grande ? QStringList{QStringLiteral("4000"), QStringLiteral("1250"), QStringLiteral("1010")}
                                       : QStringList{QStringLiteral("2000"), QStringLiteral("1250"), QStringLiteral("1010")};
    // These endings are keys for the lookup and not measurements, which is why they differ from
    // the edges printed above them. The width edge is 1250 and the height edge 1010 in both
    // tables, so using the edges themselves would give both tables the same variable names.
    const QStringList vars = grande ? QStringList{QStringLiteral("4000"), QStringLiteral("1250"), QStringLiteral("1020")}
                                    : QStringList{QStringLiteral("2000"), QStringLiteral("1240"), QStringLiteral("1010")};
    rotulo(arestas[0] + QStringLiteral(" (MM)"), 160, topo + 20, 90, true);
    rotulo(arestas[1] + QStringLiteral(" (MM)"), 250, topo + 20, 90, true);
    rotulo(arestas[2] + QStringLiteral(" (MM)"), 340, topo + 20, 90, true);
    rotulo(QStringLiteral("QTD PÇS/ BLOCO"), 430, topo + 20, 100, true);
    rotulo(QStringLiteral("Quant.  Blocos"), 530, topo + 20, 90, true);
    rotulo(QStringLiteral("Perdas M3"), 620, topo + 20, 80, true);
    // The same need to tell the blocks apart applies to the piece, block and loss columns, which
    // use _25 for 2.5 m³ and _5 for 5 m³.
    const QString sufixo = grande ? QStringLiteral("_5") : QStringLiteral("_25");
    for (int n = 1; n <= 6; ++n) {
      const int y = topo + 20 + 20 * n;
      rotulo(QStringLiteral("MONTAGEM %1 (FIOS)").arg(n), 0, y, 160);
      for (int k = 0; k < 3; ++k) variavel(QStringLiteral("vMNTG%1%2").arg(n).arg(vars[k]), 160 + 90 * k, y, 80);
      variavel(QStringLiteral("vQTDPCMNTG%1%2").arg(n).arg(sufixo), 430, y, 90);
      variavel(QStringLiteral("vQTDBLCMNTG%1%2").arg(n).arg(sufixo), 530, y, 80);
      variavel(QStringLiteral("vQTDPERDAMNTG%1%2").arg(n).arg(sufixo), 620, y, 80);
    }
  };
  tabela(180, false);
  tabela(360, true);
  // Sixteen captions at 20 each take y from 540 to 860, where the note's observation goes. A
  // caption added here pushes the last lines closer to the band's end.
  int y = 540;
  for (const char* t : {"MONTAGEM SUGERIDA:", "FIOS:", " BLOCO ESCOLHIDO:", " TOTAL DE BLOCOS:", " VOLUME TOTAL:",
                        " VOLUME UTILIZADO:", "OPERADORES:", "PRODUÇÃO INICIAL:", "TOTAL PRODUZIDO:", "SALDO:",
                        "AMOSTRAGENS E INSPEÇÃO:", "DATA DO CORTE:", "INSTRUMENTO DE MEDIÇÃO:", "EMBALADOR:",
                        "CINTAGEM E PACOTES:", "OUTRAS INFORMAÇÕES"}) {
    rotulo(QString::fromUtf8(t), 0, y, 300);
    y += 20;
  }
  variavel(QStringLiteral("vOBSERVACAO"), 0, y, 700);
  rotulo(QStringLiteral(" LOCAL:  (   )BOX______   (   )RETIRA     (   )EXPED "), 0, y + 30, 500);
  return r;
}

// Tries the fixed names first, then the names built from a column, then the assembly names. A new
// variable needs a branch here as well as its control in MontaRelatorio.
QVariant TdmOrdemCorteProducao::prOrdemCorteUnknownVariable(const QString& nomeDado) const {
  const QString nome = nomeDado.toUpper();
  if (nome == QLatin1String("VNOME_EMPRESA")) return conv::Texto(item_, "NOMEPARC");
  if (nome == QLatin1String("VDATA")) return dataRev_;
  if (nome == QLatin1String("VREV")) return numRev_;
  if (nome == QLatin1String("VUSUARIO")) return usuario_;
  if (nome == QLatin1String("VNUMNOTA")) return conv::Inteiro(item_, "NUMNOTA");
  if (nome == QLatin1String("VSEQUENCIA")) return conv::Inteiro(item_, "SEQUENCIA");
  if (nome == QLatin1String("VDTNEG")) return conv::DiaDe(item_.value(QStringLiteral("DTNEG")));
  // An item without a start date prints "..." as its delivery date.
  if (nome == QLatin1String("VDTENTREGA")) {
    const QDate d = conv::DiaDe(item_.value(QStringLiteral("DTINICIO")));
    return d.isValid() ? QVariant(d) : QVariant(QStringLiteral("..."));
  }
  // These variables are a V followed by the column name, so vDESCRPROD reads DESCRPROD; the next
  // loop does the same for the numeric columns.
  for (const char* c : {"AD_NROPEDPARC", "DESCRPROD", "OBSERVACAO"})
    if (nome == QLatin1Char('V') + QLatin1String(c)) return conv::TextoBruto(item_, c);
  for (const char* c : {"QTDPECA", "ALTURA", "LARGURA", "ESPESSURA", "AD_CHORIZONTAL", "AD_CVERTICAL", "AD_TRAPEZIO"})
    if (nome == QLatin1Char('V') + QLatin1String(c)) return conv::Numero(item_, c);
  // Both blocks are computed again for each n until a name matches. The cost is a few divisions,
  // and the values always follow the current d_.
  for (int n = 1; n <= 6; ++n) {
    const corte::Montagem p = corte::CalculaMontagem(d_, n, false);
    const corte::Montagem g = corte::CalculaMontagem(d_, n, true);
    const QString m = QStringLiteral("VMNTG%1").arg(n);
    // The ending selects both the block and the edge: 2000, 1240 and 1010 are length, width and
    // height of the small block, and 4000, 1250 and 1020 those of the large one. For n = 2,
    // vMNTG24000 is the count along the large block's length.
    if (nome == m + QLatin1String("2000")) return p.comprimento;
    if (nome == m + QLatin1String("1240")) return p.largura;
    if (nome == m + QLatin1String("1010")) return p.altura;
    if (nome == m + QLatin1String("4000")) return g.comprimento;
    if (nome == m + QLatin1String("1250")) return g.largura;
    if (nome == m + QLatin1String("1020")) return g.altura;
    const QString s = QString::number(n);
    if (nome == QLatin1String("VQTDPCMNTG") + s + QLatin1String("_25")) return p.pecasBloco;
    if (nome == QLatin1String("VQTDPCMNTG") + s + QLatin1String("_5")) return g.pecasBloco;
    // Zero blocks means that no piece fits this way or that nothing was ordered, and prints as
    // "...".
    if (nome == QLatin1String("VQTDBLCMNTG") + s + QLatin1String("_25"))
      return p.blocos > 0 ? QVariant(p.blocos) : QVariant(QStringLiteral("..."));
    if (nome == QLatin1String("VQTDBLCMNTG") + s + QLatin1String("_5"))
      return g.blocos > 0 ? QVariant(g.blocos) : QVariant(QStringLiteral("..."));
    // When no piece fits, no block volume offsets the pieces' volume and the loss isn't positive,
    // so it prints as "..." too.
    if (nome == QLatin1String("VQTDPERDAMNTG") + s + QLatin1String("_25"))
      return p.perda > 0 ? QVariant(p.perda) : QVariant(QStringLiteral("..."));
    if (nome == QLatin1String("VQTDPERDAMNTG") + s + QLatin1String("_5"))
      return g.perda > 0 || n == 1 ? QVariant(g.perda) : QVariant(QStringLiteral("..."));
  }
  return {};
}

// The names are listed small block first, then large, as the tables stand on the page. A changed
// order or format changes the text for whoever compares or parses it.
QString TdmOrdemCorteProducao::Despejo() const {
  QStringList nomes{QStringLiteral("vNOME_EMPRESA"), QStringLiteral("vDATA"), QStringLiteral("vREV"),
                    QStringLiteral("vNUMNOTA"), QStringLiteral("vSEQUENCIA"), QStringLiteral("vDTENTREGA"),
                    QStringLiteral("vALTURA"), QStringLiteral("vLARGURA"), QStringLiteral("vESPESSURA"),
                    QStringLiteral("vAD_TRAPEZIO")};
  for (int n = 1; n <= 6; ++n) {
    for (const char* s : {"2000", "1240", "1010"}) nomes << QStringLiteral("vMNTG%1%2").arg(n).arg(QLatin1String(s));
    nomes << QStringLiteral("vQTDPCMNTG%1_25").arg(n) << QStringLiteral("vQTDBLCMNTG%1_25").arg(n)
          << QStringLiteral("vQTDPERDAMNTG%1_25").arg(n);
  }
  for (int n = 1; n <= 6; ++n) {
    for (const char* s : {"4000", "1250", "1020"}) nomes << QStringLiteral("vMNTG%1%2").arg(n).arg(QLatin1String(s));
    nomes << QStringLiteral("vQTDPCMNTG%1_5").arg(n) << QStringLiteral("vQTDBLCMNTG%1_5").arg(n)
          << QStringLiteral("vQTDPERDAMNTG%1_5").arg(n);
  }
  QString r;
  for (const QString& n : nomes) {
    const QVariant v = prOrdemCorteUnknownVariable(n);
    QString t;
    // Doubles carry two decimals here, unlike on the page, so a count of 12 is written as 12.00.
    if (v.typeId() == QMetaType::Double) t = QString::number(v.toDouble(), 'f', 2);
    else if (v.typeId() == QMetaType::QDate) t = v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    else t = v.toString();
    r += n + QLatin1Char('=') + t + QLatin1Char('\n');
  }
  return r;
}
