/*
 * Reads the bales of an open cotton report workbook and shares one note item among them by weight.
 * ColunasExtras supplies the user columns, and ValidaEstrutura and LeFardos must be given that
 * same list, since a column's place in it decides its place in the sheet. ValidaEstrutura belongs
 * before LeFardos, which reads by position and does not look at the headers again. DivideItemHvi
 * needs only the weights and the item's figures: it picks the remainder bale, has RateiaPorPeso
 * compute the shares and checks their sums. Nothing is kept between calls, and failures are raised
 * as exceptions.
 */
#include "commercial/noteitems/dialogs/laudoHvi.h"

#include <QSet>

#include "platform/xlsread/XLSRead.h"
#include "platform/Exception.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Connection.h"
#include "platform/os/Regional.h"

using num::Decimal;

namespace laudoHvi {

// The index in this table is the column number in the sheet, so reordering it changes the accepted
// layout. LeFardos also counts on entry 0 being the internal number and entry 2 the weight.
const TColunaLaudo kColunas[kColunasFixas] = {
    {"Nro Interno", "CONTROLE", "CONTROLE", 'S'},
    {"Fardo", "FARDO", "FARDO", 'S'},
    {"Peso", "PESO", "PESO", 'F'},
    {"UHML", "UHML", "CAR_UHML", 'F'},
    {"UI", "UI", "CAR_UI", 'F'},
    {"Str", "STR", "CAR_STR", 'F'},
    {"Elg", "ELG", "CAR_ELG", 'F'},
    {"Mic", "MIC", "CAR_MIC", 'F'},
    {"Rd", "RD", "CAR_RD", 'F'},
    {"b", "B", "CAR_B", 'F'},
    {"CG", "CG", "CAR_CG", 'S'},
    {"Mr", "MR", "CAR_MR", 'F'},
    {"Leaf", "LEAF", "CAR_LEAF", 'F'},
    {"Sfi(W)", "SFI", "CAR_SFI", 'F'},
    {"SCI", "SCI", "CAR_SCI", 'F'},
    {"CSP", "CSP", "CAR_CSP", 'F'},
    {"Classificação", "CLASSIFICACAO", "CLASSIFICACAO", 'S'},
    {"Lote Fornecedor", "LOTEFORNEC", "LOTEFORNEC", 'S'},
    {"Safra", "SAFRA", "SAFRA", 'S'},
    {"Nome do Fornecedor", "NOMEFORN", "NOMEFORN", 'S'},
};

const char* const kCamposValor[kValoresItem] = {"VLRTOT",      "BASEIPI",    "VLRIPI", "BASEICMS",
                                                "VLRICMS",     "BASESUBSTIT", "VLRSUBST"};

namespace {

// Upper case of the letters a to z only (accented letters stay as they are).
QString MaiusculasAscii(QString s) {
  // Both sides of a header comparison pass through here, so "classificação" and "Classificação"
  // both become "CLASSIFICAçãO" and match.
  for (QChar& c : s)
    if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = QChar(c.unicode() - 32);
  return s;
}

QString TextoCelula(const QVariant& v) {
  if (v.typeId() == QMetaType::Double) return os::FloatToStr(v.toDouble());
  return v.toString();
}

// The cell of sheet 0 as its type letter reads it; a cell that is missing
// or does not convert raises the conversion message naming the column.
QVariant PegaValor(xlsread::TXLSRead& xls, char tipo, int coluna, int linha, const QString& cabecalho) {
  QVariant v;
  const bool achou = xls.ReadRow(0, coluna, v, linha);
  // Declared as returning a QVariant only so that the branches below can write "return falha()";
  // it always throws.
  auto falha = [&]() -> QVariant {
    throw Exception(QString::fromUtf8("Conteúdo Esperado para a coluna(") + cabecalho +
                    QStringLiteral(") era do Tipo (") + DescricaoTipo(tipo) + QStringLiteral(")"));
  };
  // A text column never fails: a missing cell reads as an empty string, and the text keeps its
  // outer blanks, unlike the other types.
  if (tipo == 'S') return achou ? QVariant(TextoCelula(v)) : QVariant(QString());
  if (!achou) return falha();
  const QString texto = TextoCelula(v).trimmed();
  if (tipo == 'F') {
    double d = 0;
    if (!os::TryStrToFloat(texto, d)) return falha();
    return d;
  }
  if (tipo == 'I') {
    qint64 i = 0;
    if (!os::TryStrToInt(texto, i)) return falha();
    return i;
  }
  if (tipo == 'D') {
    // A numeric cell is taken as the date value as it stands; only text goes through the date
    // conversion.
    if (v.typeId() == QMetaType::Double) return v.toDouble();
    TDateTime d = 0;
    if (!os::TryStrToDate(texto, d)) return falha();
    return d;
  }
  return texto;
}

// Types without a case of their own count as text; ColunasExtras relies on this to turn each of
// them into a String column.
char LetraDoTipo(db::FieldType t) {
  switch (t) {
    case db::FieldType::Date:
    case db::FieldType::DateTime:
    case db::FieldType::Time:
      return 'D';
    case db::FieldType::Float:
    case db::FieldType::BCD:
      return 'F';
    case db::FieldType::SmallInt:
    case db::FieldType::Integer:
    case db::FieldType::LargeInt:
      return 'I';
    default:
      return 'S';
  }
}

}  // namespace

std::vector<TColunaExtra> ColunasExtras(db::Connection& c) {
  std::vector<TColunaExtra> extras;
  for (const db::ColumnInfo& col : c.Catalog().Columns(QStringLiteral("TGFHVI"))) {
    if (!col.name.startsWith(QLatin1String("AD_"))) continue;
    TColunaExtra e;
    e.nome = col.name;
    e.tipo = db::FieldTypeOfColumn(col.typeClass, col.typeName);
    // Numbers with decimals of the catalogue's DECIMAL columns are read as
    // numbers; texts keep their width (20 when the column gives none).
    if (e.tipo == db::FieldType::BCD) e.tipo = db::FieldType::Float;
    if (LetraDoTipo(e.tipo) == 'S') {
      e.tipo = db::FieldType::String;
      e.tamanho = col.size > 0 ? col.size : 20;
    }
    extras.push_back(e);
  }
  return extras;
}

QString DescricaoTipo(char tipo) {
  switch (tipo) {
    case 'D':
      return QStringLiteral("Data");
    case 'F':
      return QStringLiteral("Ponto Flutuante");
    case 'I':
      return QStringLiteral("Inteiro");
    case 'S':
      return QStringLiteral("Texto");
    default:
      return QString();
  }
}

// Fixed headers are looked for at columns 0 to 19 and user column k at 20 + k, so the third user
// column must be at 22. A missing header cell counts as a difference, the first difference raises,
// and columns after the last expected one are not looked at.
void ValidaEstrutura(xlsread::TXLSRead& xls, const std::vector<TColunaExtra>& extras) {
  for (int c = 0; c < kColunasFixas; ++c) {
    QVariant v;
    if (!xls.ReadRow(0, c, v, 0) ||
        MaiusculasAscii(TextoCelula(v)) != MaiusculasAscii(QString::fromUtf8(kColunas[c].cabecalho)))
      throw Exception(QString::fromUtf8("Estrutura do arquivo diferente do permitido."));
  }
  for (size_t k = 0; k < extras.size(); ++k) {
    QVariant v;
    if (!xls.ReadRow(0, kColunasFixas + static_cast<int>(k), v, 0) ||
        MaiusculasAscii(TextoCelula(v)) != extras[k].nome)
      throw Exception(QString::fromUtf8("Estrutura do arquivo diferente do permitido para os campos extras."));
  }
}

// Row 1 is read without testing for an end, so the result holds at least one bale. With a header
// row alone, "Nro Interno" and "Fardo" read as empty texts and the missing "Peso" raises the
// conversion message.
std::vector<TFardoHvi> LeFardos(xlsread::TXLSRead& xls, const std::vector<TColunaExtra>& extras) {
  std::vector<TFardoHvi> fardos;
  QSet<QString> internos;
  QStringList cabecalhos;
  for (size_t k = 0; k < extras.size(); ++k) cabecalhos << extras[k].nome;
  for (int linha = 1;; ++linha) {
    TFardoHvi f;
    for (int c = 0; c < kColunasFixas; ++c) {
      f.valores[c] = PegaValor(xls, kColunas[c].tipo, c, linha, QString::fromUtf8(kColunas[c].cabecalho));
      if (c == 0) {
        f.controle = f.valores[0].toString();
        // Tested as soon as column 0 is read, so a repeated number is reported before any bad cell
        // further along the same row.
        if (internos.contains(f.controle))
          throw Exception(QString::fromUtf8("O Campo \"Nro Interno\" deve ser único."));
        internos.insert(f.controle);
      }
    }
    f.peso = Decimal::De(f.valores[2].toDouble());
    for (size_t k = 0; k < extras.size(); ++k)
      f.extras << PegaValor(xls, LetraDoTipo(extras[k].tipo), kColunasFixas + static_cast<int>(k), linha,
                            extras[k].nome);
    fardos.push_back(std::move(f));
    // Looks one row ahead, at column 0 only. The first empty internal number ends the reading, and
    // rows below such a gap are not read.
    QVariant proximo;
    if (!xls.ReadRow(0, 0, proximo, linha + 1) || TextoCelula(proximo).isEmpty()) break;
  }
  return fardos;
}

// The strict comparison keeps the first of equal weights: 200, 220, 220 gives 1. An empty list
// gives 0, which is no valid index, so callers must guard for it.
int IndiceResto(const std::vector<Decimal>& pesos) {
  int resto = 0;
  for (int i = 1; i < static_cast<int>(pesos.size()); ++i)
    if (pesos[i] > pesos[resto]) resto = i;
  return resto;
}

// Weights 30, 30 and 40 over a quantity of 100 share 10.01 at 2 places as 3.00, 3.00 and, for the
// remainder bale, 10.01 - 6.00 = 4.01. The quantity is the divisor and must not be zero.
std::vector<std::vector<Decimal>> RateiaPorPeso(const std::vector<Decimal>& pesos, Decimal qtdItem,
                                                const std::vector<Decimal>& valores, int resto, int casas) {
  std::vector<std::vector<Decimal>> partes(pesos.size(), std::vector<Decimal>(valores.size()));
  std::vector<Decimal> somas(valores.size());
  for (size_t i = 0; i < pesos.size(); ++i) {
    if (static_cast<int>(i) == resto) continue;
    for (size_t v = 0; v < valores.size(); ++v) {
      partes[i][v] = (pesos[i] * valores[v] / qtdItem).Arredonda(casas);
      somas[v] += partes[i][v];
    }
  }
  // The remainder also takes up any gap between the weights and the quantity: 30 and 30 over 100
  // share 10.00 as 3.00 and 7.00. With an index outside the list no bale takes it, and every share
  // stays merely rounded.
  if (resto >= 0 && resto < static_cast<int>(pesos.size()))
    for (size_t v = 0; v < valores.size(); ++v) partes[resto][v] = valores[v] - somas[v];
  return partes;
}

std::vector<TParteItem> DivideItemHvi(const std::vector<Decimal>& pesos, Decimal qtdItem,
                                      const std::array<Decimal, kValoresItem>& valores, int sequenciaItem,
                                      int ultimaSequencia) {
  std::vector<TParteItem> partes(pesos.size());
  if (pesos.empty()) return partes;
  const int resto = IndiceResto(pesos);
  // Sequences: the first bale keeps the item's; the others follow in file
  // order, the remainder bale (unless it is the first) taking the last.
  int proxima = ultimaSequencia;
  // For weights 200, 220, 210, item sequence 5 and last sequence 9, the first bale keeps 5, the
  // third takes 10 and the second, the heaviest, takes 11 after the loop.
  for (size_t i = 0; i < pesos.size(); ++i) {
    partes[i].peso = pesos[i];
    if (i == 0)
      partes[i].sequencia = sequenciaItem;
    else if (static_cast<int>(i) != resto)
      partes[i].sequencia = ++proxima;
  }
  if (resto != 0) partes[resto].sequencia = ++proxima;
  const std::vector<Decimal> lista(valores.begin(), valores.end());
  const auto rateio = RateiaPorPeso(pesos, qtdItem, lista, resto, 2);
  for (size_t i = 0; i < pesos.size(); ++i)
    for (int v = 0; v < kValoresItem; ++v) partes[i].valores[v] = rateio[i][v];
  // The parts add up to the item by construction; a difference would be a
  // fault of the sharing and must not reach the note.
  for (int v = 0; v < kValoresItem; ++v) {
    // Compared at 6 places rather than at the 2 of the shares, because the remainder bale keeps
    // the finer decimals of a value such as 10.005.
    Decimal soma;
    for (const TParteItem& p : partes) soma += p.valores[v];
    if (soma.Arredonda(6) != valores[v].Arredonda(6))
      throw Exception(QString::fromUtf8("Erro no calculo de Explosão de Itens do Laudo HVI."));
  }
  return partes;
}

}  // namespace laudoHvi
