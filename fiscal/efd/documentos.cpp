/*
 * Turns the fiscal book rows of a company and period into the C and D records of the tax file, and
 * starts the blocks that depend on them. One grouped query gives a row per document; the C100 loop
 * puts it in doc_, fills in-memory tables for that document and its child records, writes them and
 * empties them. The child writers read doc_ and row 0 of the C100 table, so they work only inside
 * that loop. C195 also adds up adjustment totals per day, which the assessment block reads later,
 * so block C has to run before it. Which item writer is used, and whether entry notes merge, is
 * settled once in the constructor.
 */
#include "fiscal/efd/documentos.h"

#include <QSet>
#include <algorithm>

#include "base/DmTSI.h"
#include "base/servicos/IDmNumeracao.h"
#include "base/servicos/IDmSuvinil.h"
#include "fiscal/books/ajusteTintas.h"
#include "fiscal/efd/DmLIV.h"
#include "fiscal/efd/apuracao.h"
#include "fiscal/efd/ativos.h"
#include "fiscal/efd/inventario.h"
#include "fiscal/efd/linhaDocumento.h"
#include "platform/Exception.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Connection.h"

namespace efd {

using namespace efd::linha;
using num::Decimal;

namespace documentos {

using campos::Cod;
using campos::Int;
using campos::Txt;
using campos::Vlr;
// A column with the last flag false, unlike the layout's own fields. The code uses such columns to
// carry values between steps, as when CODPROD set on a C170 row is read back to register the
// product.
Campo Oculto(const char* nome) { return Campo{QString::fromLatin1(nome), Forma::Texto, 0, false}; }

// The list serves two opposite steps: these columns are first set to zero for a document that
// carries amounts, and later blanked for one that keeps only its identification. An amount column
// left out of it would miss both.
const QStringList kValoresC100{"VL_DOC", "VL_DESC", "VL_ABAT_NT", "VL_MERC", "VL_FRT",   "VL_SEG",
                               "VL_OUT_DA", "VL_BC_ICMS", "VL_ICMS", "VL_IPI", "VL_PIS", "VL_COFINS",
                               "VL_PIS_ST", "VL_COFINS_ST", "VL_BC_ICMS_ST", "VL_ICMS_ST"};

// Every amount and payment field of a C100 row emptied (situations that
// carry only the identification, and the special regime's 5929/6929).
void EsvaziaValoresC100(TabelaRegistro& t, int linha, bool datas) {
  // An empty text leaves the field blank, which is not the same as the zero that the C100 loop
  // writes with Decimal().
  for (const QString& c : kValoresC100) t.Define(linha, c, QString());
  for (const char* c : {"IND_PGTO", "IND_FRT"}) t.Define(linha, QString::fromLatin1(c), QString());
  // DT_DOC is not touched here; only the entry or exit date goes.
  if (datas) t.Define(linha, QStringLiteral("DT_E_S"), QString());
}

// The book columns summed per document and the document's identification.
const char* kSomasLivro =
    "SUM(L.BASEICMS) * 1.0 AS BASEICMS, SUM(L.VLRICMS) * 1.0 AS VLRICMS, SUM(L.BASERETENCAO) * 1.0 AS BASERETENCAO, "
    "SUM(L.ICMSRETENCAO) * 1.0 AS ICMSRETENCAO, SUM(L.VLRIPI) * 1.0 AS VLRIPI, SUM(L.VLRCTB) * 1.0 AS VLRCTB, "
    "MIN(L.CODCFO) AS CODCFO, MAX(L.CHAVENFE) AS CHAVENFE, MAX(L.CHAVECTE) AS CHAVECTE, "
    "MAX(L.CHAVECTEREF) AS CHAVECTEREF, MAX(L.UFORIGEM) AS UFORIGEM, MAX(L.UFDESTINO) AS UFDESTINO, "
    "MAX(L.DTDOC) AS DTDOC, MAX(CASE WHEN L.CODCFO IN (5929, 6929) THEN 5929 ELSE 0 END) AS CFOP5929";

}  // namespace documentos

// ---- rules ----------------------------------------------------------------------

QString IndicadorOperacao(const QString& entsai) {
  // Anything other than "E", an empty text included, counts as an exit.
  return entsai == QLatin1String("E") ? QStringLiteral("0") : QStringLiteral("1");
}

// Gives "0" for a document the company issued and "1" for one issued by others. The tests run in
// order: a direction other than "E" is own issue whatever the rest says, and for entries the pair
// T and A decides before the numbering base is looked at. After that, bases V and D mean own
// issue.
QString IndicadorEmitente(const QString& entsai, const QString& baseNumeracao, const QString& tipmov,
                          const QString& atualLivFis) {
  if (entsai != QLatin1String("E")) return QStringLiteral("0");
  if (tipmov == QLatin1String("T") && atualLivFis == QLatin1String("A")) return QStringLiteral("1");
  return baseNumeracao == QLatin1String("V") || baseNumeracao == QLatin1String("D") ? QStringLiteral("0")
                                                                                    : QStringLiteral("1");
}

// The freight codes changed with layout index 4, so the same CIF_FOB value gives different digits:
// C is "1" before and "0" from there on, T is "0" and then "2", and any other value is "2" and
// then "1". S gives "9" in both.
QString IndicadorFrete(const QString& cifFob, int indiceVersao) {
  if (cifFob == QLatin1String("S")) return QStringLiteral("9");
  if (indiceVersao < 4) {
    if (cifFob == QLatin1String("C")) return QStringLiteral("1");
    if (cifFob == QLatin1String("T")) return QStringLiteral("0");
    return QStringLiteral("2");
  }
  if (cifFob == QLatin1String("C")) return QStringLiteral("0");
  if (cifFob == QLatin1String("T")) return QStringLiteral("2");
  return QStringLiteral("1");
}

// The order of the tests is the rule: a denied NF-e gives "04" even when its book row is a
// cancellation, and a cancellation gives "02" whatever its CFOP. The CFOP passed by the C100 loop
// is the smallest of the document, so one with 5102 and 5929 rows is tested as 5102 and comes out
// "00".
QString SituacaoDocumento(const QString& origem, const QString& statusNfe, const QString& complemento, int codcfo) {
  if (statusNfe == QLatin1String("D")) return QStringLiteral("04");
  if (origem == QLatin1String("C")) return QStringLiteral("02");
  if (complemento != QLatin1String("A")) {
    if (origem == QLatin1String("A")) return QStringLiteral("06");
    if (codcfo == 5929 || codcfo == 6929) return QStringLiteral("08");
    return QStringLiteral("00");
  }
  // With complement A the CFOPs 5929 and 6929 have no special place: such a document gets "06",
  // and "08" is kept for 1604 and 2604.
  return codcfo == 1604 || codcfo == 2604 ? QStringLiteral("08") : QStringLiteral("06");
}

// A note that does not post to the financial side has no payment, written "9" before layout index
// 5 and "2" from it on. Otherwise subtype "1" gives "0" and any other subtype, an empty one
// included, gives "1".
QString IndicadorPagamento(bool atualizaFinanceiro, const QString& subTipoVenda, int indiceVersao) {
  if (atualizaFinanceiro) return subTipoVenda == QLatin1String("1") ? QStringLiteral("0") : QStringLiteral("1");
  return indiceVersao < 5 ? QStringLiteral("9") : QStringLiteral("2");
}

// "N" needs both conditions, movement T and an entry; an exit with movement T still gives "S".
QString SequenciaPositiva(const QString& entsai, const QString& tipmov) {
  return tipmov == QLatin1String("T") && entsai == QLatin1String("E") ? QStringLiteral("N") : QStringLiteral("S");
}

// The result is never negative. A base of 1000 reduced to 700 gives 300, while a reduced base
// equal to or above the full one gives zero, and so does a full base of zero or less.
Decimal ReducaoBase(Decimal base, Decimal baseReduzida) {
  return base > Decimal() && base > baseReduzida ? base - baseReduzida : Decimal();
}

// Maps an adjustment code to an index from 0 to 7 of the totals arrays, or to -1 when it belongs
// to no total. The first two characters are the state, so the third and fourth decide. A fourth
// character of 1 lands four places after the group's own class: "MG10..." gives 0 and "MG11..."
// gives 4.
int ClasseAjuste(const QString& codAj) {
  // Without this the two index reads below would run past the end of a short code.
  if (codAj.size() < 4) return -1;
  const QChar c3 = codAj[2], c4 = codAj[3];
  auto em = [](QChar c, const char* lista) { return QString::fromLatin1(lista).contains(c); };
  const bool proprio = em(c4, "0345");
  if (em(c3, "012")) return proprio ? 0 : c4 == QLatin1Char('1') ? 4 : -1;
  if (em(c3, "345")) return proprio ? 1 : c4 == QLatin1Char('1') ? 5 : -1;
  if (c3 == QLatin1Char('6')) return c4 == QLatin1Char('0') ? 2 : c4 == QLatin1Char('1') ? 6 : -1;
  // Third character 7 takes 0 and also 2 as its own class, while 6 above takes only 0; "MG72..."
  // is class 3 but "MG62..." has none.
  if (c3 == QLatin1Char('7')) return em(c4, "02") ? 3 : c4 == QLatin1Char('1') ? 7 : -1;
  return -1;
}

// A plain membership test, not a range: 1412 and 1413 lie between listed codes and are not part of
// the set. The set is built once and shared by later calls.
bool CFOPDevolucaoST(int cfop) {
  static const QSet<int> c{1410, 1411, 1414, 1415, 1660, 1661, 1662, 2410, 2411, 2414, 2415, 2660, 2661, 2662};
  return c.contains(cfop);
}

// A non-zero csosn replaces the whole code and the other two arguments are ignored. Otherwise the
// code is one origin character and two situation digits: origin "1" with "60" gives "160", and a
// blank origin with "0" gives "000".
QString CstIcms(const QString& origprod, const QString& codtrib, qint64 csosn) {
  if (csosn != 0) return Zeros(csosn, 3);
  const QString o = origprod.trimmed().isEmpty() ? QStringLiteral("0") : origprod.trimmed().left(1);
  return o + codtrib.trimmed().rightJustified(2, QLatin1Char('0'));
}

// Turns an exit CFOP into the entry one with the same ending: 5102 becomes 1102 and 6102 becomes
// 2102. The old three-digit codes move by 400, so 512 becomes 112. Codes that are already entries
// fall through unchanged.
int CFOPEntrada(int cfop) {
  if (cfop > 4999) return cfop - 4000;
  if (cfop >= 500 && cfop <= 999) return cfop - 400;
  return cfop;
}

// The first matching rule wins, and the digit depends on the layout index. An entry or a row of
// financial origin is settled before the value is tested, so it never gets "9" even with a zero
// value. When the partner is both recipient and sender, the recipient's digit is used.
QString IndicadorFreteD100(const QString& origem, const QString& entsai, qint64 codparcDest, qint64 codparcRemetente,
                           qint64 codparc, Decimal vlrNota, int indiceVersao) {
  const bool novo = indiceVersao >= 5;
  if (origem == QLatin1String("F") || entsai == QLatin1String("E"))
    return novo ? QStringLiteral("1") : QStringLiteral("2");
  if (vlrNota.Zero()) return QStringLiteral("9");
  if (codparcDest == codparc) return novo ? QStringLiteral("1") : QStringLiteral("2");
  if (codparcRemetente == codparc) return novo ? QStringLiteral("0") : QStringLiteral("1");
  return novo ? QStringLiteral("2") : QStringLiteral("0");
}

// Collects the columns that ValoresItem needs from one row. The base and the rate come from the
// _LIV aliases, so a query that feeds this has to name the book's columns that way.
ItemValores ValoresDaLinha(const QVariantMap& item) {
  ItemValores v;
  v.vlrtot = V(item, "VLRTOT");
  v.vlrdesc = V(item, "VLRDESC");
  v.vlrrepred = V(item, "VLRREPRED");
  v.vlrjuros = V(item, "VLRJUROS");
  v.baseLivro = V(item, "BASEICMS_LIV");
  v.aliquotaLivro = V(item, "ALIQICMS_LIV");
  v.codtrib = static_cast<int>(I(item, "CODTRIB"));
  return v;
}

// Works out an item's value, discount, share of the note's discount, base and rate. The share goes
// to its own member and is not taken off the value or added to the discount here. resto is both
// read and changed, so the items of a note have to pass the same variable in turn.
ValoresCalculados ValoresItem(const ItemValores& item, bool grandeCarga, bool valorLiquido, Decimal descontoNota,
                              Decimal totalItens, Decimal& resto) {
  ValoresCalculados r;
  r.valor = item.vlrtot;
  r.desconto = item.vlrdesc + item.vlrrepred;
  // The interest goes into both the value and the discount, which leaves the net amount as it was:
  // 100 with discount 5 and interest 2 becomes 102 and 7, still 95 net. This case comes first, so
  // valorLiquido has no effect on a large load.
  if (grandeCarga) {
    r.valor += item.vlrjuros;
    r.desconto += item.vlrjuros;
  } else if (valorLiquido) {
    // The net form folds the discount into the value, 100 with discount 5 becoming 95 with none.
    // The subtraction has to come before the discount is cleared.
    r.valor -= r.desconto;
    r.desconto = Decimal();
  }
  // A negative discount is really an addition, so it moves to the value: 100 with discount -3
  // becomes 103 with discount zero. The record therefore never shows a negative discount.
  if (r.desconto < Decimal()) {
    r.valor += r.desconto.Abs();
    r.desconto = Decimal();
  }
  // The share is taken on the gross item total, before the changes made above, because totalItens
  // is meant to be the sum of the same gross values. The test on totalItens also keeps the
  // division from meeting a zero.
  if (descontoNota > Decimal() && totalItens > Decimal()) {
    r.parte = item.vlrtot.Vezes(descontoNota).Dividido(totalItens).Arredonda(2);
    // The rounding difference goes whole to the first item that stays above zero with it, and is
    // then cleared so that no other item gets it. With a share of 0.00 and a resto of -0.01 the
    // item is passed over and the difference waits for the next one.
    if (!resto.Zero() && r.parte + resto > Decimal()) {
      r.parte += resto;
      resto = Decimal();
    }
  }
  // Situations 60 and 30 keep the default base and rate, whatever the book columns hold.
  if (item.codtrib != 60 && item.codtrib != 30) {
    r.base = item.baseLivro;
    r.aliquota = item.aliquotaLivro;
  }
  return r;
}

Decimal RestoDescontoRateio(const QVector<Decimal>& valores, Decimal totalItens, Decimal descontoNota) {
  // Nothing can be shared out with a zero total, so the whole discount is returned as the
  // remainder; a discount of zero or less also comes back as it is.
  if (descontoNota <= Decimal() || totalItens.Zero()) return descontoNota;
  Decimal soma;
  // This has to be the same arithmetic, in the same order and with the same rounding, as the share
  // in ValoresItem. If one changed alone, the shares plus the remainder would no longer add up to
  // the note's discount.
  for (const Decimal& v : valores) soma += descontoNota.Vezes(v).Dividido(totalItens).Arredonda(2);
  return descontoNota - soma;
}

// Gathers the rules of the run from the system parameters, the company's city and state, and the
// company's fiscal settings. The year band, the ISS choice, the export variant and the kind of
// cost are not set here; AplicaOpcoes fills them from the user's options.
ParametrosDocumentos CarregaParametrosDocumentos(TDmTSI& dm, db::Connection& c, int codemp) {
  ParametrosDocumentos p;
  auto sn = [&](const char* chave) { return dm.ParamLogico(QString::fromLatin1(chave)) == QLatin1String("S"); };
  auto inteiro = [&](const char* chave) { return dm.ParamInteiro(QString::fromLatin1(chave)); };
  p.creditaICMSSTEntrada = sn("CREDICMSSTENT");
  p.tipTitDAE = inteiro("TIPTITDAE");
  p.tipTitGNREST = inteiro("TIPTITGNREST");
  p.codTabPMC = inteiro("CODTABPMC");
  p.impItensNFE = static_cast<int>(inteiro("IMPITENSNFE"));
  // A value outside 0 to 2 is read as 0, so later code has three cases to deal with.
  if (p.impItensNFE < 0 || p.impItensNFE > 2) p.impItensNFE = 0;
  p.incluirMPGerLiv = sn("INCLUIRMPGERLIV");
  p.stEmbut = sn("STEMBUT");
  p.codObsGarantido = inteiro("CODOBSGARANTIDO");
  p.custoPorEmpresa = sn("CUSTOPOREMP");
  p.custoPorControle = sn("CUSTOPORCONT");
  p.custoPorLocal = sn("CUSTOPORLOC");
  p.utilizaLocal = sn("UTILIZALOCAL");
  // The list holds company codes separated by anything that is not a digit.
  QString numero;
  // The comma added at the end closes the last number. With "12;30" the 30 would otherwise still
  // be in numero when the loop ends and would never be compared.
  const QString lista = dm.ParamTexto(QStringLiteral("EMPEFDVESTARIMO")) + QLatin1Char(',');
  for (const QChar ch : lista) {
    if (ch.isDigit()) {
      numero += ch;
      continue;
    }
    // Whole numbers are compared, so company 3 does not match a 30 in the list. Two separators in
    // a row leave numero empty and are passed over.
    if (!numero.isEmpty() && numero.toInt() == codemp) p.empresaVestarimo = true;
    numero.clear();
  }
  const conv::Binds e{{QStringLiteral("E"), conv::Int(codemp)}};
  const QVariantMap emp = conv::Linha(c,
                                      "SELECT UFS.UF FROM TSIEMP EMP LEFT JOIN TSICID CID ON CID.CODCID = EMP.CODCID "
                                      "LEFT JOIN TSIUFS UFS ON UFS.CODUF = CID.UF WHERE EMP.CODEMP = :E",
                                      e);
  p.ufEmpresa = T(emp, "UF");
  const QVariantMap gemp =
      conv::Linha(c, "SELECT NFE, VLRLIQITEMNFE, SALDOLIVQUINZIPI, PERFILEFD, LIVRO1PARA1TGFITE FROM TGFEMP "
                  "WHERE CODEMP = :E",
                  e);
  p.nfeEmpresa = T(gemp, "NFE");
  p.vlrLiqItemNFeEmpresa = T(gemp, "VLRLIQITEMNFE");
  p.saldoLivQuinzIPI = T(gemp, "SALDOLIVQUINZIPI");
  // An empty profile leaves the default of the structure in place.
  if (!T(gemp, "PERFILEFD").isEmpty()) p.perfilEFD = T(gemp, "PERFILEFD");
  // Only "S" turns this on. For a company with no row or an empty column it stays false, and the
  // constructor then looks the items up by groups.
  p.livroPorItem = T(gemp, "LIVRO1PARA1TGFITE") == QLatin1String("S");
  return p;
}

// Three bands: up to 2002, the year 2003 alone, and 2004 onwards. An invalid date has year 0 in Qt
// and so falls in the first band.
int FaixaAno(const QDate& fim) {
  if (fim.year() <= 2002) return 0;
  return fim.year() == 2003 ? 1 : 2;
}

// Has to run before the builder is created. The builder takes the parameters by value and chooses
// its export variant in the constructor, so a change made to the caller's copy afterwards has no
// effect on it.
void AplicaOpcoes(ParametrosDocumentos& p, const OpcoesEFD& o) {
  p.faixaAno = FaixaAno(o.fim);
  p.tirarISS = o.tirarISS;
  p.modeloExportacao = o.modeloExportacao;
  p.tipoCusto = o.custoInventario;
}

// ---- the customer variants -----------------------------------------------------

namespace documentos {

// A variant of the export in which the CFOP grows by two digits that hold a product code, and D100
// gets five more columns. The builder reaches it through the base class, so the regular code has
// no test for it.
class ModeloKovalt : public ModeloExportacaoEFD {
 public:
  bool Ativo() const override { return true; }
  qint64 CFOPItem(int cfop, const std::function<qint64()>& codigoProduto) const override {
    // CFOP 5102 with product code 7 becomes 510207. The two parts stay readable only while the
    // product code is below 100, since a larger one would carry into the CFOP digits.
    return static_cast<qint64>(cfop) * 100 + codigoProduto();
  }
  // The same widening with the last two digits zero: 5102 becomes 510200, so book and item codes
  // have the same length.
  qint64 CFOPLivro(int cfop) const override { return static_cast<qint64>(cfop) * 100; }
  // DefineTabelas puts these after the regular D100 fields, so the regular columns keep their
  // places.
  QVector<Campo> ColunasD100() const override {
    return {Txt("KOVALT01", 1), Txt("KOVALT02", 1), Txt("KOVALT03", 1), Txt("KOVALT04", 1), Txt("KOVALT05", 2)};
  }
  void CompletaD100(TabelaRegistro& t, int linha, const QString& ufRemetente) const override {
    // Of the five added columns this fills the last, with the sender's state. The name has to
    // match the one in ColunasD100.
    t.Define(linha, "KOVALT05", ufRemetente);
  }
};

}  // namespace documentos

// A model object is returned in both cases, so the builder can call modelo_ without testing for
// null.
std::unique_ptr<ModeloExportacaoEFD> CriaModeloExportacao(bool ativo) {
  if (ativo) return std::make_unique<documentos::ModeloKovalt>();
  return std::make_unique<ModeloExportacaoEFD>();
}

// The way of writing items for books kept with one row per note item. Entry notes of the same
// paper document are joined in one C100, and the ST amounts of the C100 stay those of the book.
class DocumentosEFD::ItensRegulares : public DocumentosEFD::ItensDocumento {
 public:
  // The counter comes by reference and belongs to the caller, which passes the same one for each
  // note joined in a C100, so the numbering can go on from one note to the next.
  void Grava(DocumentosEFD& d, int& contador) const override { d.GravaRegistroC170(contador); }
  bool UneEntradas() const override { return true; }
  bool SomaSTGarantido() const override { return false; }
};

// Books kept by group of items: each book row sums several items, so the
// items are looked up from the groups (one row per note item, with the
// item's own values); the document keeps the regular rules otherwise.
class DocumentosEFD::ItensLivroAgrupado : public DocumentosEFD::ItensDocumento {
 public:
  void Grava(DocumentosEFD& d, int& contador) const override { d.GravaRegistroC170Agrupado(contador); }
  bool UneEntradas() const override { return true; }
  bool SomaSTGarantido() const override { return false; }
};

// Uses the same grouped item writer as the class above but reverses the two document rules: each
// entry note keeps its own C100, and the guaranteed ST found in the items is added to the note's
// header amounts.
class DocumentosEFD::ItensAgrupados : public DocumentosEFD::ItensDocumento {
 public:
  void Grava(DocumentosEFD& d, int& contador) const override { d.GravaRegistroC170Agrupado(contador); }
  bool UneEntradas() const override { return false; }
  bool SomaSTGarantido() const override { return true; }
};

// ---- the builder ------------------------------------------------------------------

DocumentosEFD::DocumentosEFD(TDmTSI& dm, db::Connection& c, EscritorEFD& w, int codemp, const QDate& inicio,
                             const QDate& fim, const QString& uf, ParametrosDocumentos parametros)
    : dm_(dm), c_(c), w_(w), codemp_(codemp), inicio_(inicio), fim_(fim), p_(std::move(parametros)) {
  // The variant has to exist before DefineTabelas below, which asks it for its D100 columns.
  modelo_ = CriaModeloExportacao(p_.modeloExportacao);
  // These columns exist only in some databases, so the catalogue is asked once and the answer
  // kept; a query naming a column that is not there would fail.
  temRefCTE_ = c_.Catalog().ColumnExists(QStringLiteral("TGFCAB"), QStringLiteral("AD_REFCTE"));
  temSuvinil_ = c_.Catalog().ColumnExists(QStringLiteral("TGFPRO"), QStringLiteral("AD_CODSUVINI"));
  // The paint service is asked only when the product column exists; without the column the second
  // test does not run.
  tintas_ = temSuvinil_ && RegistroDmSuvinil::Instancia().VerificaDisponivel();
  // The order matters: a company on the parameter's list gets the grouped rules even when its
  // books are kept per item. The per-item setting counts only for the others.
  if (p_.empresaVestarimo)
    itens_ = std::make_unique<ItensAgrupados>();
  else if (!p_.livroPorItem)
    itens_ = std::make_unique<ItensLivroAgrupado>();
  else
    itens_ = std::make_unique<ItensRegulares>();
  uf_ = uf.trimmed().toUpper();
  // "TODAS" stands for no choice of state. It becomes an empty text, which Documentos takes as no
  // filter; left as it was, it would be compared with the state columns and match nothing.
  if (uf_ == QLatin1String("TODAS")) uf_.clear();
  DefineTabelas();
  DefineTabelasConsumidor();
  DefineTabelasCupons();
}

// Declares the columns of each record before anything is written. Later code reaches them by name,
// so a name changed here has to change in each Define and TextoDe that uses it. The layout index
// changes some widths and flags.
void DocumentosEFD::DefineTabelas() {
  using namespace documentos;
  const int v = w_.IndiceVersao();
  // CHAVE holds the note's unique number, and the last column keeps the document date as a date,
  // beside the text form in DT_DOC.
  w_.DefineTabela(TabelaRegistro(
      "C100", {Txt("REG", 4),       Txt("IND_OPER", 1),   Txt("IND_EMIT", 1),  Txt("COD_PART"),   Txt("COD_MOD", 2),
               Txt("COD_SIT", 2),   Txt("SER", 3),        Int("NUM_DOC"),      Txt("CHV_NFE", 44), Txt("DT_DOC", 8),
               Txt("DT_E_S", 8),    Vlr("VL_DOC"),        Txt("IND_PGTO", 1),  Vlr("VL_DESC"),    Vlr("VL_ABAT_NT"),
               Vlr("VL_MERC"),      Txt("IND_FRT", 1),    Vlr("VL_FRT"),       Vlr("VL_SEG"),     Vlr("VL_OUT_DA"),
               Vlr("VL_BC_ICMS"),   Vlr("VL_ICMS"),       Vlr("VL_BC_ICMS_ST"), Vlr("VL_ICMS_ST"), Vlr("VL_IPI"),
               Vlr("VL_PIS"),       Vlr("VL_COFINS"),     Vlr("VL_PIS_ST"),    Vlr("VL_COFINS_ST"), Int("CHAVE"),
               Oculto("DTDOC")}));
  w_.DefineTabela(TabelaRegistro("C110", {Txt("REG", 4), Txt("COD_INF"), Campo{"TXT_COMPL", Forma::Memo, 0, true}}));
  w_.DefineTabela(TabelaRegistro("C111", {Txt("REG", 4), Txt("NUM_PROC"), Txt("IND_PROC", 1)}));
  w_.DefineTabela(TabelaRegistro("C112", {Txt("REG", 4), Txt("COD_DA", 1), Txt("UF", 2), Txt("NUM_DA"),
                                          Txt("COD_AUT", 255), Vlr("VL_DA"), Txt("DT_VCTO", 8), Txt("DT_PGTO", 8)}));
  w_.DefineTabela(TabelaRegistro("C113", {Txt("REG", 4), Txt("IND_OPER", 1), Txt("IND_EMIT", 1), Txt("COD_PART"),
                                          Txt("COD_MOD", 2), Txt("SER", 3), Txt("SUB", 3), Int("NUM_DOC"),
                                          Txt("DT_DOC", 8)}));
  w_.DefineTabela(TabelaRegistro(
      "C114", {Txt("REG", 4), Txt("COD_MOD", 2), Txt("ECF_FAB"), Int("ECF_CX"), Int("NUM_DOC"), Txt("DT_DOC", 8)}));
  w_.DefineTabela(TabelaRegistro("C115", {Txt("REG", 4), Txt("IND_CARGA", 1), Txt("CNPJ_COL", 14), Txt("IE_COL", 16),
                                          Txt("CPF_COL", 11), Cod("COD_MUN_COL", 7), Txt("CNPJ_ENTG", 14),
                                          Txt("IE_ENTG", 16), Txt("CPF_ENTG", 11), Cod("COD_MUN_ENTG", 7)}));
  w_.DefineTabela(TabelaRegistro("C120", {Txt("REG", 4), Txt("DOCIMP", 1), Txt("NUMDI", 10), Vlr("VLRPISIMP"),
                                          Vlr("VLRCOFINSIMP"), Txt("NUMACDRAW", 11), Int("CHAVE")}));
  w_.DefineTabela(TabelaRegistro("C130", {Txt("REG", 4), Vlr("VL_SERV_NT"), Vlr("VL_BC_ISSQN"), Vlr("VL_ISSQN"),
                                          Vlr("VL_BC_IRRF"), Vlr("VL_IRRF"), Vlr("VL_BC_PREV"), Vlr("VL_PREV")}));
  w_.DefineTabela(TabelaRegistro("C140", {Txt("REG", 4), Txt("IND_EMIT", 1), Txt("IND_TIT", 2), Txt("DESC_TIT", 300),
                                          Txt("NUM_TIT"), Int("QTD_PARC"), Vlr("VL_TIT")}));
  w_.DefineTabela(TabelaRegistro("C141", {Txt("REG", 4), Int("NUM_PARC"), Txt("DT_VCTO", 8), Vlr("VL_PARC")}));
  w_.DefineTabela(TabelaRegistro("C160", {Txt("REG", 4), Txt("COD_PART"), Txt("VEIC_ID", 10), Int("QTD_VOL"),
                                          Vlr("PESO_BRT"), Vlr("PESO_LIQ"), Txt("UF_VEIC", 2)}));
  // The rows are filled by AcumulaC190 alone, one for each situation, CFOP and rate. The
  // observation column's flag depends on the layout index: it is off for 0 and 1 and on from 2.
  w_.DefineTabela(TabelaRegistro(
      "C190", {Txt("REG", 4), Txt("CST_ICMS", 3), Cod("CFOP", 4), Vlr("ALIQ_ICMS"), Vlr("VL_OPR"), Vlr("VL_BC_ICMS"),
               Vlr("VL_ICMS"), Vlr("VL_BC_ICMS_ST"), Vlr("VL_ICMS_ST"), Vlr("VL_RED_BC"), Vlr("VL_IPI"),
               Campo{"CODOBS", Forma::Texto, 6, v > 1}}));
  w_.DefineTabela(TabelaRegistro("C195", {Txt("REG", 4), Txt("COD_OBS", 10), Txt("TXT_COMPL", 255), Int("CHAVE")}));
  w_.DefineTabela(TabelaRegistro("C197", {Txt("REG", 4), Txt("COD_AJ", 10), Campo{"DESCR_COMPL_AJ", Forma::Memo, 0, true},
                                          Txt("COD_ITEM", 60), Vlr("VL_BC_ICMS"), Vlr("ALIQ_ICMS"), Vlr("VL_ICMS"),
                                          Vlr("VL_OUTROS"), Int("CHAVE")}));
  // The PIS and COFINS percentage rates have two decimal places before layout index 4 and four
  // from it on.
  const int casasPerc = v < 4 ? 2 : 4;
  // The columns after CHAVE are not part of the layout. The C100 loop reads CODPROD, CODOBSPADRAO
  // and OBSERVACAO from them once the items are in place, to register products and add the items'
  // observations.
  w_.DefineTabela(TabelaRegistro(
      "C170",
      {Txt("REG", 4),         Int("NUM_ITEM"),        Txt("COD_ITEM", 60),       Txt("DESCR_COMPL", 40),
       Vlr("QTD", 5),         Txt("UNID", 2),         Vlr("VL_ITEM"),            Vlr("VL_DESC"),
       Txt("IND_MOV", 1),     Txt("CST_ICMS", 3),     Cod("CFOP", 4),            Int("CODNAT"),
       Vlr("VL_BC_ICMS"),     Vlr("ALIQ_ICMS"),       Vlr("VL_ICMS"),            Vlr("VL_BC_ICMS_ST"),
       Vlr("ALIQ_ST"),        Vlr("VL_ICMS_ST"),      Txt("IND_APUR", 1),        Txt("CST_IPI", 2),
       Txt("COD_ENQ", 3),     Vlr("VL_BC_IPI"),       Vlr("ALIQ_IPI"),           Vlr("VL_IPI"),
       Txt("CST_PIS", 3),     Vlr("VL_BC_PIS"),       Vlr("ALIQ_PIS_P", casasPerc), Vlr("QUANT_BC_PIS", 3),
       Vlr("ALIQ_PIS_V", 4),  Vlr("VL_PIS"),          Txt("CST_COFINS", 3),      Vlr("VL_BC_COFINS"),
       Vlr("ALIQ_COFINS_P", casasPerc), Vlr("QUANT_BC_COFINS", 3), Vlr("ALIQ_COFINS_V", 4), Vlr("VL_COFINS"),
       Txt("COD_CTA", 10),    Int("CHAVE"),           Oculto("CODPROD"),         Oculto("CODOBSPADRAO"),
       Oculto("OBSERVACAO"),  Oculto("NUNOTA"),       Oculto("SEQUENCIA"),       Oculto("USOPROD")}));
  w_.DefineTabela(TabelaRegistro("C172", {Txt("REG", 4), Vlr("VL_BC_ISSQN"), Vlr("ALIQ_ISSQN"), Vlr("VL_ISSQN"),
                                          Int("CHAVE"), Oculto("NUM_ITEM"), Oculto("NUNOTA"), Oculto("SEQUENCIA")}));
  w_.DefineTabela(TabelaRegistro("C173", {Txt("REG", 4), Txt("LOTE_MED"), Vlr("QTD_ITEM", 3), Txt("DT_FAB", 8),
                                          Txt("DT_VAL", 8), Txt("IND_MED", 1), Txt("TP_PROD", 1), Vlr("VL_TAB_MAX"),
                                          Oculto("CHAVE"), Oculto("NUM_ITEM"), Oculto("NUNOTA"), Oculto("SEQUENCIA")}));
  w_.DefineTabela(TabelaRegistro("C176", {Txt("REG", 4), Txt("COD_MOD_ULT_E", 2), Int("NUM_DOC_ULT_E"),
                                          Txt("SER_ULT_E", 3), Txt("DT_ULT_E", 8), Txt("COD_PART_ULT_E"),
                                          Txt("QUANT_ULT_E"), Txt("VL_UNIT_ULT_E"), Vlr("VL_UNIT_BC_ST", 3),
                                          Oculto("CODPROD"), Oculto("SEQUENCIA")}));
  w_.DefineTabela(TabelaRegistro("C178", {Txt("REG", 4), Txt("CL_ENQ", 5), Vlr("VL_UNID"), Vlr("QUANT_PAD", 3),
                                          Oculto("CODPROD"), Oculto("SEQUENCIA")}));
  // Block D.
  QVector<Campo> d100{Txt("REG", 4),       Txt("IND_OPER", 1),     Txt("IND_EMIT", 1), Txt("COD_PART"),
                      Txt("COD_MOD", 2),    Txt("COD_SIT", 2),      Txt("SER", 3),      Txt("SUB", 3),
                      Int("NUM_DOC"),       Txt("CHV_CTE", 44),     Txt("DT_DOC", 8),   Txt("DT_A_P", 8),
                      Txt("TP_CTE", 1),     Txt("CHV_CTE_REF", 44), Txt("VL_DOC"),      Txt("VL_DESC"),
                      Txt("IND_FRT", 1),    Txt("VL_SERV"),         Txt("VL_BC_ICMS"),  Txt("VL_ICMS"),
                      Txt("VL_NT"),         Txt("COD_INF", 10),     Txt("COD_CTA", 10), Int("CHAVE")};
  // The variant's columns go at the end of the regular ones.
  d100 += modelo_->ColunasD100();
  w_.DefineTabela(TabelaRegistro("D100", d100));
  w_.DefineTabela(TabelaRegistro("D110", {Txt("REG", 4), Int("NUM_ITEM"), Txt("COD_ITEM", 60), Vlr("VL_SERV"),
                                          Vlr("VL_OUT"), Oculto("CST_ICMS"), Oculto("CFOP"), Oculto("VL_BC_ICMS"),
                                          Oculto("ALIQ_ICMS"), Oculto("VL_ICMS")}));
  w_.DefineTabela(TabelaRegistro(
      "D120", {Txt("REG", 4), Cod("COD_MUN_ORIG", 7), Cod("COD_MUN_DEST", 7), Txt("VEIC_ID", 10), Txt("UF_ID", 2)}));
  w_.DefineTabela(TabelaRegistro("D130", {Txt("REG", 4), Txt("COD_PART_CONSG"), Txt("COD_PART_RED"),
                                          Txt("IND_FRT_RED", 1), Cod("COD_MUN_ORIG", 7), Cod("COD_MUN_DEST", 7),
                                          Txt("VEIC_ID", 10), Vlr("VL_LIQ_FRT"), Vlr("VL_SEC_CAT"), Vlr("VL_DESP"),
                                          Vlr("VL_PEDG"), Vlr("VL_OUT"), Vlr("VL_FRT"), Txt("UF_ID", 2)}));
  w_.DefineTabela(TabelaRegistro("D160", {Txt("REG", 4), Txt("DESPACHO", 44), Txt("CNPJ_CPF_REM", 14),
                                          Txt("IE_REM", 16), Cod("COD_MUN_ORI", 7), Txt("CNPJ_CPF_DEST", 14),
                                          Txt("IE_DEST", 16), Cod("COD_MUN_DEST", 7)}));
  w_.DefineTabela(TabelaRegistro("D161", {Txt("REG", 4), Txt("IND_CARGA", 1), Txt("CNPJ_COL", 14), Txt("IE_COL", 16),
                                          Cod("COD_MUN_COL", 7), Txt("CNPJ_ENTG", 14), Txt("IE_ENTG", 16),
                                          Cod("COD_MUN_ENTG", 7)}));
  w_.DefineTabela(TabelaRegistro("D190", {Txt("REG", 4), Txt("CST_ICMS", 3), Cod("CFOP", 4), Vlr("ALIQ_ICMS"),
                                          Vlr("VL_OPR"), Vlr("VL_BC_ICMS"), Vlr("VL_ICMS"), Vlr("VL_RED_BC"),
                                          Txt("COD_OBS", 10)}));
  w_.DefineTabela(TabelaRegistro(
      "D500", {Txt("REG", 4),     Txt("IND_OPER", 1), Txt("IND_EMIT", 1), Txt("COD_PART"),   Txt("COD_MOD", 2),
               Txt("COD_SIT", 2), Txt("SER", 4),      Txt("SUB", 3),      Int("NUM_DOC"),    Txt("DT_DOC", 8),
               Txt("DT_A_P", 8),  Vlr("VL_DOC"),      Vlr("VL_DESC"),     Vlr("VL_SERV"),    Vlr("VL_SERV_NT"),
               Vlr("VL_TERC"),    Vlr("VL_DA"),       Vlr("VL_BC_ICMS"),  Vlr("VL_ICMS"),    Txt("COD_INF", 10),
               Vlr("VL_PIS"),     Vlr("VL_COFINS"),   Txt("COD_CTA", 10),
               Campo{"TP_ASSINANTE", Forma::Texto, 1, v > 1}, Oculto("CHAVE"), Oculto("DTDOC")}));
  w_.DefineTabela(TabelaRegistro(
      "D510", {Txt("REG", 4),        Int("NUM_ITEM"),    Txt("COD_ITEM", 60), Cod("COD_CLASS", 4), Vlr("QTD", 3),
               Txt("UNID", 2),       Vlr("VL_ITEM"),     Vlr("VL_DESC"),      Txt("CST_ICMS", 3),  Cod("CFOP", 4),
               Vlr("VL_BC_ICMS"),    Vlr("ALIQ_ICMS"),   Vlr("VL_ICMS"),      Vlr("VL_BC_ICMS_ST"), Vlr("VL_ICMS_ST"),
               Txt("IND_REC", 1),    Txt("COD_PART"),    Vlr("VL_PIS"),       Vlr("VL_COFINS"),    Txt("COD_CTA", 10)}));
  w_.DefineTabela(TabelaRegistro("D590", {Txt("REG", 4), Txt("CST_ICMS", 3), Cod("CFOP", 4), Vlr("ALIQ_ICMS"),
                                          Vlr("VL_OPR"), Vlr("VL_BC_ICMS"), Vlr("VL_ICMS"), Vlr("VL_BC_ICMS_ST"),
                                          Vlr("VL_ICMS_ST"), Vlr("VL_RED_BC"), Txt("COD_OBS", 10)}));
}

// Gives the official code of a document model and remembers it, because it is asked for on each
// document and on each referenced note.
QString DocumentosEFD::CodModGov(qint64 codmoddoc) {
  auto it = codModGov_.constFind(codmoddoc);
  if (it != codModGov_.cend()) return *it;
  QString gov = dm_.CodModDocGov(static_cast<int>(codmoddoc)).trimmed();
  // A model without an official code uses its own number in two places. The fallback is remembered
  // too, so the lookup is not repeated.
  if (gov.isEmpty()) gov = Zeros(codmoddoc, 2);
  codModGov_.insert(codmoddoc, gov);
  return gov;
}

// Gives the participant's code in nine places. A cancelled document has none. When EMPPARC is "E"
// the number is that of a company and not of a partner, so it is first translated to the partner
// registered for that company; using it directly would point to an unrelated partner with the same
// number.
QString DocumentosEFD::CodigoParticipante(const QString& origem, const QString& empparc, qint64 codparc) {
  if (origem == QLatin1String("C")) return {};
  if (empparc != QLatin1String("E")) return Zeros(codparc, 9);
  auto it = parceiroEmpresa_.constFind(codparc);
  // The translation is kept per company, so a period full of transfers between branches needs one
  // query for each branch.
  if (it == parceiroEmpresa_.cend()) {
    const qint64 parc = I(conv::Linha(c_, "SELECT CODPARC FROM TSIEMP WHERE CODEMP = :E",
                                      {{QStringLiteral("E"), conv::Int(codparc)}}),
                          "CODPARC");
    it = parceiroEmpresa_.insert(codparc, Zeros(parc, 9));
  }
  return *it;
}

// A code given by the caller wins. The product's reference is used only if the company's NFE
// setting is "S" and the item itself is marked with 1; in the other cases the product number is
// the code. The records and the product register have to get the same answer, or they would not
// match.
QString DocumentosEFD::CodigoItem(const QString& codigo, qint64 codprod, int produtoNfe,
                                  const QString& referencia) const {
  if (!codigo.isEmpty()) return codigo;
  if (p_.nfeEmpresa == QLatin1String("S") && produtoNfe == 1) return referencia.trimmed();
  return QString::number(codprod);
}

// Gives how much the tax base was reduced, for tax 1 or 2, on one item or on the whole note. Any
// other tax, or a situation without reduction, returns zero without a query: situation 10 counts
// for tax 2 but not for tax 1, and 20 the other way round.
Decimal DocumentosEFD::ValorReducaoBase(qint64 nunota, qint64 sequencia, int codimp, int cst, bool calcula) {
  if (!calcula || (codimp != 1 && codimp != 2)) return {};
  static const QSet<int> icms{20, 51, 70, 90}, st{10, 70, 90};
  if (!(codimp == 1 ? icms : st).contains(cst)) return {};
  // The sign is dropped because the query reads positive sequences only; item -3 is looked up as
  // item 3.
  const qint64 seq = sequencia < 0 ? -sequencia : sequencia;
  QString sql = QStringLiteral(
      "SELECT SUM(BASE) * 1.0 AS BASE, SUM(BASERED) * 1.0 AS BASERED FROM TGFDIN WHERE NUNOTA = :N AND CODIMP = :I AND "
      "SEQUENCIA > 0");
  conv::Binds b{{QStringLiteral("N"), conv::Int(nunota)}, {QStringLiteral("I"), conv::Int(codimp)}};
  // Sequence zero adds no condition, so the sums then cover all the positive items of the note.
  if (seq != 0) {
    sql += QStringLiteral(" AND SEQUENCIA = :S");
    b.append({QStringLiteral("S"), conv::Int(seq)});
  }
  // Simples Nacional situations (three digits from 101) are not ICMS reductions.
  if (codimp == 1) sql += QStringLiteral(" AND COALESCE(CST, 0) < 100");
  const QVariantMap l = conv::Linha(c_, sql, b);
  // Each sum is rounded to cents before the subtraction, so the difference has no fractions of a
  // cent either.
  return ReducaoBase(V(l, "BASE").Arredonda(2), V(l, "BASERED").Arredonda(2));
}

// Adds up taxes 6 and 7 of a note, over its positive sequences or its negative ones. Sequence zero
// is in neither set. Both results are cleared first, so a note without these taxes returns zero
// instead of the caller's old values.
void DocumentosEFD::SomaPISCOFINS(qint64 nunota, bool positiva, Decimal& pis, Decimal& cofins) {
  pis = cofins = Decimal();
  const QList<QVariantMap> l = conv::Linhas(
      c_,
      QStringLiteral("SELECT CODIMP, SUM(VALOR) * 1.0 AS VALOR FROM TGFDIN WHERE NUNOTA = :N AND CODIMP IN (6, 7) AND "
                     "SEQUENCIA %1 0 GROUP BY CODIMP")
          .arg(positiva ? QStringLiteral(">") : QStringLiteral("<")),
      {{QStringLiteral("N"), conv::Int(nunota)}});
  for (const QVariantMap& r : l) (I(r, "CODIMP") == 6 ? pis : cofins) += V(r, "VALOR");
}

// Reads one row per document of the given models from the book. The book has several rows per
// document, for instance one for each CFOP or rate, so amounts are summed and the remaining
// columns outside the grouping are reduced with MIN or MAX. The models go straight into the SQL as
// a list of numbers.
QList<QVariantMap> DocumentosEFD::Documentos(const QString& modelos, bool transporte) {
  // The period is tested as "before the next day", so a movement at 23:50 on the last day is still
  // inside it.
  const QDate depois = fim_.addDays(1);
  // Entries are placed in the period by the date of movement and the others by the date of the
  // document. A note issued on the 30th and received on the 2nd therefore belongs to the month in
  // which it was received.
  QString sql = QStringLiteral(
                    "SELECT L.ENTSAI, L.EMPPARC, L.CODEMP, L.CODPARC, L.CODMODDOC, L.ORIGEM, L.SERIENOTA, "
                    "L.NUMNOTA, L.NUNOTA, L.DHMOV, %1 FROM TGFLIV L WHERE L.CODEMP = :EMP AND L.CODMODDOC IN (%2) "
                    "AND ((L.ENTSAI = 'E' AND L.DHMOV >= :INI1 AND L.DHMOV < :FIM1) OR "
                    "(L.ENTSAI <> 'E' AND L.DTDOC >= :INI2 AND L.DTDOC < :FIM2))")
                    .arg(QString::fromLatin1(documentos::kSomasLivro), modelos);
  conv::Binds b{{QStringLiteral("EMP"), conv::Int(codemp_)}, {QStringLiteral("INI1"), Inicio(inicio_)},
                {QStringLiteral("FIM1"), Inicio(depois)},   {QStringLiteral("INI2"), Inicio(inicio_)},
                {QStringLiteral("FIM2"), Inicio(depois)}};
  // With transporte set, every origin but D comes in, financial rows included; without it, only
  // notes, complements and cancellations do.
  sql += transporte ? QStringLiteral(" AND L.ORIGEM <> 'D'") : QStringLiteral(" AND L.ORIGEM IN ('E', 'A', 'C')");
  // The state that counts is the other side's: the origin for an entry and the destination for an
  // exit.
  if (!uf_.isEmpty()) {
    sql += QStringLiteral(" AND ((L.ENTSAI = 'E' AND L.UFORIGEM = :UF1) OR (L.ENTSAI <> 'E' AND L.UFDESTINO = :UF2))");
    b.append({QStringLiteral("UF1"), conv::Txt(uf_)});
    b.append({QStringLiteral("UF2"), conv::Txt(uf_)});
  }
  // Zero means no choice of note; any other number limits the reading to that note.
  if (filtroNota_ != 0) {
    sql += QStringLiteral(" AND L.NUNOTA = :NOTA");
    b.append({QStringLiteral("NOTA"), conv::Int(filtroNota_)});
  }
  sql += QStringLiteral(
      " GROUP BY L.ENTSAI, L.EMPPARC, L.CODEMP, L.CODPARC, L.CODMODDOC, L.ORIGEM, L.SERIENOTA, L.NUMNOTA, "
      "L.NUNOTA, L.DHMOV");
  // Notes and complements bring their header, operation type and
  // negotiation type along.
  sql = QStringLiteral(
            "SELECT D.*, CAB.VLRNOTA, CAB.VLRDESCTOT, CAB.VLRDESCTOTITEM, CAB.VLRMERCADORIA, CAB.CIF_FOB, "
            "CAB.CODTIPOPER, CAB.TIPFRETE, CAB.VLRFRETE, CAB.VLRSEG, (COALESCE(CAB.VLREMB, 0) + "
            "COALESCE(CAB.VLRDESTAQUE, 0) + COALESCE(CAB.VLRJURO, 0)) * 1.0 AS VLRDESPESAS, CAB.BASESUBSTIT, "
            "CAB.VLRSUBST, CAB.CODOBSPADRAO, CAB.VLRIRF, CAB.BASEINSS, CAB.VLRINSS, CAB.CODPARCTRANSP, CAB.PESO, "
            "CAB.PESOBRUTO, CAB.ORDEMCARGA, CAB.CODVEICULO, CAB.UFVEICULO, CAB.ANTT, CAB.PLACA, CAB.QTDVOL, CAB.DTNEG, "
            "CAB.VLRREPREDTOT, CAB.VLRLIQITEMNFE, CAB.TIPMOV, CAB.CHAVENFE AS CHAVENFENOTA, CAB.STATUSNFE, "
            "CAB.CODPARCREMETENTE, CAB.CODPARCDEST, CAB.CODPARCCONSIGNATARIO, CAB.CODPARCREDESPACHO, "
            "CAB.TPASSINANTE, CAB.TPLIGACAO, CAB.CODGRUPOTENSAO, CAB.CLASCONS, CAB.CODPARC AS CODPARCCAB, TPV.SUBTIPOVENDA, TPO.BASENUMERACAO, TPO.REFNFE, "
            "TPO.TIPOIMPKIT, TPO.ATUALFIN, TPO.ATUALLIVFIS, TPO.COMPLEMENTO FROM (") +
        sql +
        QStringLiteral(
            ") D LEFT JOIN TGFCAB CAB ON CAB.NUNOTA = D.NUNOTA AND D.ORIGEM IN ('E', 'A') LEFT JOIN TGFTOP TPO ON "
            "TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER LEFT JOIN TGFTPV TPV ON "
            "TPV.CODTIPVENDA = CAB.CODTIPVENDA AND TPV.DHALTER = CAB.DHTIPVENDA "
            "ORDER BY D.DHMOV, D.SERIENOTA, D.NUMNOTA, D.CODPARC, D.NUNOTA");
  // The order is part of the result. Movement date, series, number and partner come first, which
  // puts the notes of one paper document next to each other; the C100 loop looks only at the next
  // row when it joins them.
  return conv::Linhas(c_, sql, b);
}

// Gives the values that the C100 loop lays over the document row. A note or complement already has
// its header from the join, so only the PIS and COFINS totals are added. Other origins had no
// join; for them a denied NF-e is looked up by the number without its sign.
QVariantMap DocumentosEFD::Cabecalho(const QVariantMap& doc) {
  const qint64 nunota = I(doc, "NUNOTA");
  const QString origem = T(doc, "ORIGEM");
  if (origem != QLatin1String("E") && origem != QLatin1String("A")) {
    // Only a denied NF-e of the same number lends its key and status.
    const QVariantMap negada =
        conv::Linha(c_, "SELECT CHAVENFE, STATUSNFE FROM TGFCAB WHERE NUNOTA = :N AND STATUSNFE = 'D'",
                    {{QStringLiteral("N"), conv::Int(nunota < 0 ? -nunota : nunota)}});
    // When no denied note is found the key and status are empty values, and they still replace
    // what the document row had.
    return QVariantMap{{QStringLiteral("CHAVENFENOTA"), negada.value(QStringLiteral("CHAVENFE"))},
                       {QStringLiteral("STATUSNFE"), negada.value(QStringLiteral("STATUSNFE"))},
                       {QStringLiteral("VLRPIS"), 0},
                       {QStringLiteral("VLRCOFINS"), 0}};
  }
  QVariantMap cab;
  Decimal pis, cofins;
  // Tax 6 goes to PIS and whatever else ImpostosNota returns goes to COFINS, so that method has to
  // give these two taxes and no other.
  for (const QVariantMap& r : ImpostosNota(nunota))
    (I(r, "CODIMP") == 6 ? pis : cofins) += V(r, "VALOR");
  cab.insert(QStringLiteral("VLRPIS"), pis.Arredonda(2).Valor());
  cab.insert(QStringLiteral("VLRCOFINS"), cofins.Arredonda(2).Valor());
  return cab;
}

// Gives the voided numbers of the period. A row without a model counts as model 55, both in the
// filter and in the result. They have no note behind them, so series, number and model are all
// that can be read.
QList<QVariantMap> DocumentosEFD::Inutilizadas(const QString& modelos) {
  return conv::Linhas(c_,
                      QStringLiteral("SELECT SERIENOTA, NUMNOTA, COALESCE(CODMODDOC, 55) AS CODMODDOC FROM TGFINU "
                                     "WHERE CODEMP = :E AND DTMOV >= :INI AND DTMOV < :FIM AND "
                                     "COALESCE(CODMODDOC, 55) IN (%1) ORDER BY DTMOV, SERIENOTA, NUMNOTA")
                          .arg(modelos),
                      {{QStringLiteral("E"), conv::Int(codemp_)},
                       {QStringLiteral("INI"), Inicio(inicio_)},
                       {QStringLiteral("FIM"), Inicio(fim_.addDays(1))}});
}

// ---- block C ------------------------------------------------------------------

void DocumentosEFD::GeraBloco(const QString& bloco) {
  // A letter other than C or D does nothing here; the assessment, assets, inventory and other
  // blocks have methods of their own.
  if (bloco == QLatin1String("C")) GeraBlocoC();
  if (bloco == QLatin1String("D")) GeraBlocoD();
}

// Sums the eight adjustment classes over the days between two dates, both included. It lets the
// assessment ask for a part of the month: for days 1 to 15, an adjustment on the 15th is in and
// one on the 16th is out.
std::array<Decimal, 8> DocumentosEFD::TotaisAjusteEntre(const QDate& inicio, const QDate& fim) const {
  std::array<Decimal, 8> soma{};
  for (auto it = totaisAjustePorDia_.cbegin(); it != totaisAjustePorDia_.cend(); ++it)
    if (it.key() >= inicio && it.key() <= fim)
      for (int i = 0; i < 8; ++i) soma[i] += it.value()[i];
  return soma;
}

// Runs the assessment block with what block C left behind. The totals are read through a callback
// at the time they are needed, so an earlier run of block C is what fills them.
bool DocumentosEFD::GeraBlocoApuracao() {
  std::unique_ptr<TdmLIV> proprio;
  // The book module set on the builder is used when there is one; otherwise one is created here
  // and lives until the block is done.
  if (!liv_) proprio = std::make_unique<TdmLIV>(c_);
  ApuracaoEFD e(liv_ ? *liv_ : *proprio, c_, w_, CarregaParametrosApuracao(c_, codemp_, inicio_, fim_, uf_),
                [this](const QDate& i, const QDate& f) { return TotaisAjusteEntre(i, f); });
  e.CodigoItem = [this](qint64 codprod) {
    const QVariantMap pro = conv::Linha(c_, QStringLiteral("SELECT REFERENCIA FROM TGFPRO WHERE CODPROD = :P"),
                                        {{QStringLiteral("P"), conv::Int(codprod)}});
    return CodigoItem(QString(), codprod, 0, T(pro, "REFERENCIA"));
  };
  // Goes through the builder's own cache, so a model has the same code here as in block C.
  e.CodigoModelo = [this](qint64 mod) { return CodModGov(mod); };
  e.GeraBlocoE();
  return true;
}

// The asset block gets its product, model and participant codes from this object, so its records
// use the same codes as the documents. The callbacks point back to the builder and are used while
// the call lasts.
bool DocumentosEFD::GeraBlocoAtivos() {
  AtivosEFD g(c_, w_, codemp_, inicio_, fim_);
  g.CodigoItem = [this](qint64 codprod) {
    const QVariantMap pro = conv::Linha(c_, QStringLiteral("SELECT REFERENCIA FROM TGFPRO WHERE CODPROD = :P"),
                                        {{QStringLiteral("P"), conv::Int(codprod)}});
    return CodigoItem(QString(), codprod, 0, T(pro, "REFERENCIA"));
  };
  g.CodigoModelo = [this](qint64 mod) { return CodModGov(mod); };
  g.CodigoParticipante = [this](const QString& origem, const QString& empparc, qint64 codparc) {
    return CodigoParticipante(origem, empparc, codparc);
  };
  g.GeraBlocoG();
  return true;
}

namespace documentos {

// The inventory and other information with the run's document rules.
std::unique_ptr<InventarioEFD> Inventario(DocumentosEFD& d, db::Connection& c, EscritorEFD& w, int codemp,
                                          const QDate& inicio, const QDate& fim, const QDate& inventario,
                                          const QString& uf, const QString& efdh010) {
  // The product callback keeps references to the builder and the connection, so the returned
  // object must not outlive either of them.
  auto h = std::make_unique<InventarioEFD>(c, w, codemp, inicio, fim, inventario, uf, efdh010);
  h->CodigoItem = [&d, &c](qint64 codprod) {
    const QVariantMap pro = conv::Linha(c, QStringLiteral("SELECT REFERENCIA FROM TGFPRO WHERE CODPROD = :P"),
                                        {{QStringLiteral("P"), conv::Int(codprod)}});
    return d.CodigoItem(QString(), codprod, 0, pro.value(QStringLiteral("REFERENCIA")).toString().trimmed());
  };
  return h;
}

}  // namespace documentos

// Makes a new inventory object on each call, with the run's cost rules and the builder's code
// callbacks already set. They are set here, before the caller generates anything.
std::unique_ptr<InventarioEFD> DocumentosEFD::InventarioDaExecucao() {
  // The state passed is the company's own and not uf_, which is the filter of the documents and
  // may be empty.
  auto h = documentos::Inventario(*this, c_, w_, codemp_, inicio_, fim_, inventario_, p_.ufEmpresa, efdh010_);
  h->Custo.tipo = p_.tipoCusto;
  h->Custo.porEmpresa = p_.custoPorEmpresa;
  h->Custo.porControle = p_.custoPorControle;
  h->Custo.porLocal = p_.custoPorLocal;
  h->CodigoParticipante = [this](const QString& o, const QString& e, qint64 p) { return CodigoParticipante(o, e, p); };
  h->CodigoModelo = [this](qint64 mod) { return CodModGov(mod); };
  return h;
}

// The object is a temporary that lives until the statement ends, so block H and block 1 each work
// with their own.
bool DocumentosEFD::GeraBlocoInventario() {
  InventarioDaExecucao()->GeraBlocoH();
  return true;
}

bool DocumentosEFD::GeraBlocoOutrasInformacoes() {
  InventarioDaExecucao()->GeraBloco1();
  return true;
}

// Block C goes through fixed stages: read the lists, write the opening record, write each family
// of records, pass their counts to the totals, close. The opening record comes before all others
// and says whether there is data, which is why the lists are read first and kept in members until
// their writers are done.
void DocumentosEFD::GeraBlocoC() {
  w_.MostraRegistro(QStringLiteral("Bloco C"));
  w_.IniciaBloco(QStringLiteral("C"));
  auto gerado = [&](const char* r) { return w_.RegistroGerado(QString::fromLatin1(r)); };
  if (gerado("C100")) documentosC_ = Documentos(QStringLiteral("1, 4, 55, 901"), false);
  // The consumer notes (model 02, not the reductions' rows), the utility
  // bills and the printers' reductions are read before the opening record,
  // which tells whether the block has data.
  if (gerado("C300") || gerado("C350")) {
    documentosC350_ = Documentos(QStringLiteral("2"), true);
    documentosC350_->erase(std::remove_if(documentosC350_->begin(), documentosC350_->end(),
                                          [](const QVariantMap& d) { return T(d, "ORIGEM") == QLatin1String("Z"); }),
                           documentosC350_->end());
  }
  if (gerado("C500") || gerado("C600")) documentosC500_ = Documentos(QStringLiteral("6, 28, 29"), true);
  if (gerado("C400") || gerado("C495")) reducoes_ = Reducoes();
  // A list counts only if its records were selected and it was read. For C100, voided numbers
  // alone are enough to say there is data, provided exits are being generated; otherwise a month
  // holding nothing else would open as empty and then have records.
  const bool dados = (gerado("C100") &&
                      (!documentosC_->isEmpty() ||
                       (w_.RegistroGerado(QStringLiteral("C100"), QStringLiteral("S")) &&
                        !Inutilizadas(QStringLiteral("1, 4, 55, 901")).isEmpty()))) ||
                     (documentosC350_ && !documentosC350_->isEmpty()) ||
                     (documentosC500_ && !documentosC500_->isEmpty()) || (reducoes_ && !reducoes_->isEmpty());
  w_.GravaAbertura(QStringLiteral("C001"), dados);
  // The adjustment totals start from zero for each run of the block, since C195 only adds to them.
  // Without this a second run would count the first one again.
  totaisAjuste_.fill(Decimal());
  totaisAjustePorDia_.clear();
  if (gerado("C100")) GravaRegistroC100();
  documentosC_.reset();
  // The counts are taken after all the documents, because each counter grows through the whole
  // C100 loop.
  for (const char* r : {"C100", "C110", "C111", "C112", "C113", "C114", "C115", "C120", "C130", "C140", "C141", "C160",
                        "C170", "C172", "C173", "C176", "C178", "C190", "C195", "C197"}) {
    const QString reg = QString::fromLatin1(r);
    w_.IncluiTotal9900(reg, w_.Contador(reg));
  }
  if (documentosC350_) {
    // Runs before both writers, and auxC350_ is cleared only after both are done.
    GravaRegistroC350_Aux();
    if (gerado("C300")) GravaRegistroC300();
    for (const char* r : {"C300", "C310", "C320", "C321"}) w_.IncluiTotal9900(QString::fromLatin1(r), w_.Contador(QString::fromLatin1(r)));
    if (gerado("C350")) GravaRegistroC350();
    for (const char* r : {"C350", "C370", "C390"}) w_.IncluiTotal9900(QString::fromLatin1(r), w_.Contador(QString::fromLatin1(r)));
    auxC350_.clear();
    documentosC350_.reset();
  }
  if (reducoes_) {
    // The reductions are read once for C400 and C495, so they and the coupons are released after
    // the second of the two.
    if (gerado("C400")) GravaRegistroC400();
    for (const char* r : {"C400", "C405", "C410", "C420", "C425", "C460", "C470", "C490"})
      w_.IncluiTotal9900(QString::fromLatin1(r), w_.Contador(QString::fromLatin1(r)));
    if (gerado("C495")) {
      GravaRegistroC495();
      w_.IncluiTotal9900(QStringLiteral("C495"), w_.Contador(QStringLiteral("C495")));
    }
    reducoes_.reset();
    cupons_.clear();
  }
  if (documentosC500_) {
    // C500 and C600 share one list of utility bills. This writer is called even if only C600 was
    // selected, and the list is kept until C600 has had its turn.
    GravaRegistroC500();
    for (const char* r : {"C500", "C510", "C590"}) w_.IncluiTotal9900(QString::fromLatin1(r), w_.Contador(QString::fromLatin1(r)));
    if (gerado("C600")) {
      GravaRegistroC600();
      for (const char* r : {"C600", "C601", "C610", "C690"})
        w_.IncluiTotal9900(QString::fromLatin1(r), w_.Contador(QString::fromLatin1(r)));
    }
    documentosC500_.reset();
  }
  w_.FechaBloco(QStringLiteral("C"));
}

// Tells whether the current document is a model 55 note issued by the company; such a note skips
// the C110, C113, C115 and C160 records. It reads row 0 of the C100 table, which is the current
// document because the table is emptied after each one. IND_EMIT therefore has to be set before
// any child writer runs.
bool DocumentosEFD::EhNFePropria() const {
  const TabelaRegistro& t = const_cast<EscritorEFD&>(w_).Tabela(QStringLiteral("C100"));
  return t.Linhas() > 0 && t.TextoDe(0, QStringLiteral("IND_EMIT")) == QLatin1String("0") &&
         I(doc_, "CODMODDOC") == 55;
}

// Adds the items' discount to the note's, unless the item values are already net of it or the
// items' total is negative. With 10 on the note and 5 on the items the result is 15, or 10 when
// the items are net.
Decimal DocumentosEFD::DescontoDocumento(const QVariantMap& d) const {
  const Decimal tot = V(d, "VLRDESCTOT"), item = V(d, "VLRDESCTOTITEM");
  const bool liquido = TDmTSI::UsaVlrLiqItemNFe(QString::number(I(d, "CODMODDOC")), p_.vlrLiqItemNFeEmpresa,
                                                 T(d, "VLRLIQITEMNFE"));
  return item >= Decimal() && !liquido ? tot + item : tot;
}

// Tells whether the second row is another entry note of the same paper: same partner, number,
// series and moment of movement. Direction and origin are tested on the second row only, since the
// caller has already made sure that the first is an entry.
bool DocumentosEFD::MesmoDocumento(const QVariantMap& a, const QVariantMap& b) const {
  return T(b, "ENTSAI") == QLatin1String("E") && T(b, "ORIGEM") != QLatin1String("F") &&
         I(a, "CODPARC") == I(b, "CODPARC") && I(a, "NUMNOTA") == I(b, "NUMNOTA") &&
         T(a, "SERIENOTA") == T(b, "SERIENOTA") && a.value("DHMOV").toDateTime() == b.value("DHMOV").toDateTime();
}

// Writes one C100 for each voided number, as an exit of own issue with situation "05" and no
// participant, dates or amounts. The table is emptied at each turn and again at the end, so that
// the first real document finds row 0 free.
void DocumentosEFD::GravaInutilizadasC100() {
  TabelaRegistro& t = w_.Tabela(QStringLiteral("C100"));
  for (const QVariantMap& r : Inutilizadas(QStringLiteral("1, 4, 55, 901"))) {
    t.Esvazia();
    const int l = t.Acrescenta();
    t.Define(l, "IND_OPER", QStringLiteral("1"));
    t.Define(l, "IND_EMIT", QStringLiteral("0"));
    t.Define(l, "COD_MOD", CodModGov(I(r, "CODMODDOC")));
    t.Define(l, "COD_SIT", QStringLiteral("05"));
    t.Define(l, "SER", T(r, "SERIENOTA"));
    t.Define(l, "NUM_DOC", I(r, "NUMNOTA"));
    w_.GravaLinha(t, l);
    w_.Conta(QStringLiteral("C100"), 1);
  }
  t.Esvazia();
}

// Writes the documents one at a time. For each it fills the C100 row, calls the child writers,
// joins the following entry notes of the same paper, sorts the C190 rows, writes everything and
// empties the tables. doc_ and cab_ belong to the note being handled and are replaced when a
// joined note begins.
void DocumentosEFD::GravaRegistroC100() {
  w_.MostraRegistro(QStringLiteral("C100"));
  const QStringList tabelas{"C100", "C110", "C111", "C112", "C113", "C114", "C115", "C120", "C130", "C140", "C141",
                            "C160", "C170", "C172", "C173", "C176", "C178", "C190", "C195", "C197"};
  auto esvazia = [&] {
    for (const QString& r : tabelas) w_.Tabela(r).Esvazia();
  };
  esvazia();
  // Asked once for the run: if no observation is marked "I", C110 can return at once instead of
  // making a query for each note and item.
  temObsMarcada_ = conv::Linha(c_, "SELECT COUNT(*) AS N FROM TGFOBS WHERE GERAREFD = 'I'").value("N").toLongLong() > 0;
  if (w_.RegistroGerado(QStringLiteral("C100"), QStringLiteral("S"))) GravaInutilizadasC100();
  const int v = w_.IndiceVersao();
  const QList<QVariantMap> docs =
      documentosC_ ? *documentosC_ : Documentos(QStringLiteral("1, 4, 55, 901"), false);
  // The loop works on its own copy, so the member can be released now.
  documentosC_.reset();
  // The documents' notes, for the per-note reads done ahead; forgotten when
  // the documents are written.
  struct Esquece {
    // The clearing is in a destructor because the loop can also end in an exception, as C141 and
    // C160 throw; the lists read ahead must not stay behind for another run.
    DocumentosEFD& d;
    ~Esquece() {
      d.notasAdiante_.clear();
      d.posicaoAdiante_.clear();
      d.impostosAdiante_ = {};
      d.gruposAdiante_ = {};
      d.itensAdiante_ = {};
    }
  } esquece{*this};
  for (const QVariantMap& d : docs) {
    const qint64 n = I(d, "NUNOTA");
    // A note can have more than one row in the list, for example with different origins. The
    // position kept is the first one, while the list itself keeps the repeats.
    if (!posicaoAdiante_.contains(n)) posicaoAdiante_.insert(n, notasAdiante_.size());
    notasAdiante_ << n;
  }
  TabelaRegistro& c100 = w_.Tabela(QStringLiteral("C100"));
  for (int i = 0; i < docs.size(); ++i) {
    doc_ = docs[i];
    const QString entsai = T(doc_, "ENTSAI");
    // The document is dropped before a row is added, so nothing has to be undone.
    if (!w_.RegistroGerado(QStringLiteral("C100"), entsai)) continue;
    const qint64 nunota = I(doc_, "NUNOTA");
    const QString origem = T(doc_, "ORIGEM");
    cab_ = Cabecalho(doc_);
    // On a repeated name the header's value wins. This is how the status of a denied note reaches
    // the situation test further down.
    for (auto it = cab_.cbegin(); it != cab_.cend(); ++it)
      doc_.insert(it.key(), it.value());
    grandeCarga_ = RegistroDmNumeracao::Instancia().GrandeCargaConfirmada(nunota);
    const int l = c100.Acrescenta();
    c100.Define(l, "IND_OPER", IndicadorOperacao(entsai));
    QString indEmit =
        IndicadorEmitente(entsai, T(doc_, "BASENUMERACAO"), T(doc_, "TIPMOV"), T(doc_, "ATUALLIVFIS"));
    c100.Define(l, "IND_EMIT", indEmit);
    c100.Define(l, "COD_MOD", CodModGov(I(doc_, "CODMODDOC")));
    const QString sit =
        SituacaoDocumento(origem, T(doc_, "STATUSNFE"), T(doc_, "COMPLEMENTO"), static_cast<int>(I(doc_, "CODCFO")));
    c100.Define(l, "COD_SIT", sit);
    c100.Define(l, "SER", T(doc_, "SERIENOTA"));
    c100.Define(l, "NUM_DOC", I(doc_, "NUMNOTA"));
    c100.Define(l, "CHAVE", nunota);
    // The book's key comes first and the given one is the reserve. Before layout index 4 the key
    // is written only for own issue, and a note issued by others has it blank.
    auto chave = [&](const QString& reserva, const QString& emitente) {
      const QString k = T(doc_, "CHAVENFE").isEmpty() ? reserva : T(doc_, "CHAVENFE");
      return v < 4 && emitente != QLatin1String("0") ? QString() : k;
    };
    // These situations carry the identification only: no child writer is called, and the C100 row
    // goes out alone.
    if (sit == QLatin1String("02") || sit == QLatin1String("03") || sit == QLatin1String("04") ||
        sit == QLatin1String("05")) {
      if (sit != QLatin1String("02")) {
        c100.Define(l, "CHV_NFE", chave(T(doc_, "CHAVENFENOTA"), indEmit));
      } else {
        // A cancelled note has no header from the join, so the issuer worked out above had no data
        // to go on. It is decided again from the table of deleted notes, which also supplies the
        // key. The book may hold the number with a minus sign, which is dropped for the search.
        const QVariantMap exc = conv::Linha(
            c_,
            "SELECT TPO.BASENUMERACAO, EXC.TIPMOV, TPO.ATUALLIVFIS, EXC.CHAVENFE FROM TGFCAB_EXC EXC LEFT JOIN "
            "TGFTOP TPO ON TPO.CODTIPOPER = EXC.CODTIPOPER AND TPO.DHALTER = EXC.DHTIPOPER WHERE EXC.NUNOTA = :N",
            {{QStringLiteral("N"), conv::Int(nunota < 0 ? -nunota : nunota)}});
        indEmit = IndicadorEmitente(entsai, T(exc, "BASENUMERACAO"), T(exc, "TIPMOV"), T(exc, "ATUALLIVFIS"));
        c100.Define(l, "IND_EMIT", indEmit);
        c100.Define(l, "CHV_NFE", chave(T(exc, "CHAVENFE"), indEmit));
      }
      documentos::EsvaziaValoresC100(c100, l, true);
      w_.MostraRegistro(QStringLiteral("C100"), QString::number(nunota));
    } else {
      const QString codPart = CodigoParticipante(origem, T(doc_, "EMPPARC"), I(doc_, "CODPARC"));
      c100.Define(l, "COD_PART", codPart);
      // The participant is registered at the same time as the code is written, so that the file
      // also gets its entry in the participants' records.
      w_.IncluiParticipante(codPart.toLongLong());
      const QDate dtdoc = Dia(doc_, "DTDOC");
      c100.Define(l, "DT_DOC", Ddmmyyyy(dtdoc));
      c100.Define(l, "DTDOC", dtdoc);
      c100.Define(l, "DT_E_S", Ddmmyyyy(Dia(doc_, "DHMOV")));
      // Zero is the starting point for each amount, so one that is not set below goes out as zero
      // and not blank.
      for (const QString& c : documentos::kValoresC100) c100.Define(l, c, Decimal());
      if (origem != QLatin1String("F")) {
        c100.Define(l, "VL_DOC", V(doc_, "VLRNOTA"));
        c100.Define(l, "CHV_NFE", chave(T(doc_, "CHAVENFENOTA"), indEmit));
        c100.Define(l, "IND_PGTO", IndicadorPagamento(I(doc_, "ATUALFIN") != 0, T(doc_, "SUBTIPOVENDA"), v));
        c100.Define(l, "VL_DESC", DescontoDocumento(doc_));
        c100.Define(l, "VL_ABAT_NT", V(doc_, "VLRREPREDTOT"));
        c100.Define(l, "IND_FRT", IndicadorFrete(T(doc_, "CIF_FOB"), v));
        // Freight type "N" leaves the field at zero, even if the header has a freight value.
        c100.Define(l, "VL_FRT", T(doc_, "TIPFRETE") == QLatin1String("N") ? Decimal() : V(doc_, "VLRFRETE"));
        c100.Define(l, "VL_SEG", V(doc_, "VLRSEG"));
        c100.Define(l, "VL_OUT_DA", V(doc_, "VLRDESPESAS"));
        c100.Define(l, "VL_IPI", V(doc_, "VLRIPI"));
        c100.Define(l, "VL_PIS", V(doc_, "VLRPIS"));
        c100.Define(l, "VL_COFINS", V(doc_, "VLRCOFINS"));
        c100.Define(l, "VL_BC_ICMS_ST", V(doc_, "BASERETENCAO"));
        c100.Define(l, "VL_ICMS_ST", V(doc_, "ICMSRETENCAO"));
      } else {
        c100.Define(l, "VL_DOC", V(doc_, "VLRCTB"));
        c100.Define(l, "VL_MERC", V(doc_, "VLRCTB"));
        c100.Define(l, "IND_PGTO", QStringLiteral("0"));
        c100.Define(l, "IND_FRT", QStringLiteral("9"));
      }
      // These two come from the book for each origin, while the document total of a note comes
      // from its header.
      c100.Define(l, "VL_BC_ICMS", V(doc_, "BASEICMS"));
      c100.Define(l, "VL_ICMS", V(doc_, "VLRICMS"));
      w_.MostraRegistro(QStringLiteral("C100"), QString::number(nunota));
      // The unique number tells C110 to take the text from the note. For the items, further down,
      // zero is passed together with the item's own text.
      GravaRegistroC110(I(doc_, "CODOBSPADRAO"), QString(), nunota);
      GravaRegistroC113();
      GravaRegistroC115();
      GravaRegistroC160();
      // The link between C195 and C197 is numbered again from 1 in each document.
      chaveC195_ = 0;
      // The list gathers the numbers of all the notes joined in this C100, so that their
      // adjustments can be read together at the end.
      QString lista = QString::number(nunota);
      bool unico = true;
      if (origem != QLatin1String("F")) {
        GravaRegistroC120();
        GravaRegistroC140();
        int contador = 0;
        // The item writer comes before the line that reads totalVlItem_, as the value of the goods
        // is the sum of the items written.
        itens_->Grava(*this, contador);
        c100.Define(l, "VL_MERC", totalVlItem_);
        // Under the grouped rules the ST amounts become the header's plus the guaranteed part
        // found in the items. With no guaranteed part the book's amounts set above remain.
        if (itens_->SomaSTGarantido()) {
          if (totalBCSTGarantido_ > Decimal())
            c100.Define(l, "VL_BC_ICMS_ST", V(doc_, "BASESUBSTIT") + totalBCSTGarantido_);
          if (totalICMSSTGarantido_ > Decimal())
            c100.Define(l, "VL_ICMS_ST", V(doc_, "VLRSUBST") + totalICMSSTGarantido_);
        }
        // Entry notes of one paper document make one C100.
        while (itens_->UneEntradas() && entsai == QLatin1String("E") && i + 1 < docs.size() &&
               MesmoDocumento(docs[i], docs[i + 1])) {
          // Moving the outer index takes the note out of the main loop. If rows 4, 5 and 6 are one
          // paper document, i ends at 6 and a single C100 goes out, identified by the first note
          // and with the amounts of all three.
          ++i;
          doc_ = docs[i];
          cab_ = Cabecalho(doc_);
          for (auto it = cab_.cbegin(); it != cab_.cend(); ++it)
            doc_.insert(it.key(), it.value());
          // Adds to what the C100 row already has. A field that is empty or holds something other
          // than an amount counts as zero instead of failing.
          auto soma = [&](const char* campo, Decimal mais) {
            const auto atual = c100.Valor(l, QString::fromLatin1(campo));
            Decimal a;
            if (atual)
              if (const auto* d = std::get_if<Decimal>(&*atual)) a = *d;
            c100.Define(l, QString::fromLatin1(campo), a + mais);
          };
          soma("VL_DOC", V(doc_, "VLRNOTA"));
          soma("VL_DESC", DescontoDocumento(doc_));
          soma("VL_ABAT_NT", V(doc_, "VLRREPREDTOT"));
          soma("VL_SEG", V(doc_, "VLRSEG"));
          soma("VL_OUT_DA", V(doc_, "VLRDESPESAS"));
          soma("VL_IPI", V(doc_, "VLRIPI"));
          if (T(doc_, "TIPFRETE") != QLatin1String("N")) soma("VL_FRT", V(doc_, "VLRFRETE"));
          soma("VL_BC_ICMS", V(doc_, "BASEICMS"));
          soma("VL_ICMS", V(doc_, "VLRICMS"));
          soma("VL_PIS", V(doc_, "VLRPIS"));
          soma("VL_COFINS", V(doc_, "VLRCOFINS"));
          soma("VL_BC_ICMS_ST", V(doc_, "BASERETENCAO"));
          soma("VL_ICMS_ST", V(doc_, "ICMSRETENCAO"));
          // The joined note adds its items to the same tables, with the same counter. Its total is
          // added to VL_MERC right after, so totalVlItem_ has to hold this note's items and not a
          // running sum.
          itens_->Grava(*this, contador);
          soma("VL_MERC", totalVlItem_);
          lista += QLatin1Char(',') + QString::number(I(doc_, "NUNOTA"));
          unico = false;
        }
      }
      // Runs after the joining, when the list is complete. With more than one note, unico is false
      // and the adjustments are summed across them.
      GravaRegistroC195(QStringLiteral("C195"), origem, unico, nunota, lista, entsai);
      const TabelaRegistro& c170 = w_.Tabela(QStringLiteral("C170"));
      // Done when the items of all the joined notes are in C170, so that one pass registers their
      // products, units and operation natures and adds their observations to C110.
      for (int k = 0; k < c170.Linhas(); ++k) {
        w_.IncluiProduto(c170.TextoDe(k, "CODPROD").toLongLong(), c170.TextoDe(k, "COD_ITEM"));
        w_.IncluiUnidade(c170.TextoDe(k, "UNID"));
        w_.IncluiNatureza(c170.TextoDe(k, "CODNAT").toLongLong());
        GravaRegistroC110(c170.TextoDe(k, "CODOBSPADRAO").toLongLong(), c170.TextoDe(k, "OBSERVACAO"), 0);
      }
    }
    // The special regime's 5929/6929 documents keep only their identification.
    if (c100.TextoDe(l, "COD_SIT") == QLatin1String("08") &&
        (I(docs[i], "CODCFO") == 5929 || I(docs[i], "CODCFO") == 6929))
      documentos::EsvaziaValoresC100(c100, l, true);
    // C190 in the order of situation, operation and rate.
    TabelaRegistro& c190 = w_.Tabela(QStringLiteral("C190"));
    // Row numbers are sorted instead of rows, and the table is then put in that order in one step.
    QVector<int> ordem(c190.Linhas());
    for (int k = 0; k < ordem.size(); ++k) ordem[k] = k;
    std::stable_sort(ordem.begin(), ordem.end(), [&](int a, int b) {
      const QString ca = c190.TextoDe(a, "CST_ICMS"), cb = c190.TextoDe(b, "CST_ICMS");
      if (ca != cb) return ca < cb;
      const QString fa = c190.TextoDe(a, "CFOP"), fb = c190.TextoDe(b, "CFOP");
      if (fa != fb) return fa < fb;
      // The rate is compared as a number, since as text "7" would come after "18". Reading it
      // without a test relies on AcumulaC190, which sets the rate on each row it creates.
      const auto aa = c190.Valor(a, "ALIQ_ICMS"), ab = c190.Valor(b, "ALIQ_ICMS");
      return std::get<Decimal>(*aa) < std::get<Decimal>(*ab);
    });
    c190.Reordena(ordem);
    // Writes the document with its child rows and adds the returned number to the C100 counter.
    // The tables must be emptied afterwards, because several child writers take a table with rows
    // as already filled and would skip the next document.
    w_.Conta(QStringLiteral("C100"), w_.EscreveC100());
    esvazia();
  }
}

// Adds one observation to the document, from the note or from an item. Each code has a single C110
// row, and texts from several items are joined in it. The same observation can also bring a
// process (C111) and payment documents (C112).
void DocumentosEFD::GravaRegistroC110(qint64 codobs, const QString& textoItem, qint64 nunota) {
  if (!temObsMarcada_ || EhNFePropria() || !w_.RegistroGerado(QStringLiteral("C110"), T(doc_, "ENTSAI"))) return;
  w_.MostraRegistro(QStringLiteral("C110"));
  if (codobs == 0) return;
  const QVariantMap obs = conv::Linha(c_,
                                      "SELECT CODOBSPADRAO, GERAREFD, COMPLEMENTOEFD, NROPROCESSO, ORIGPROCESSO, "
                                      "VINCDOCARREC FROM TGFOBS WHERE CODOBSPADRAO = :C",
                                      {{QStringLiteral("C"), conv::Int(codobs)}});
  // Observations marked otherwise do not belong here; C195 takes those marked "O".
  if (T(obs, "GERAREFD") != QLatin1String("I")) return;
  TabelaRegistro& t = w_.Tabela(QStringLiteral("C110"));
  const QString cod = QString::number(codobs);
  int l = -1;
  // Looks for the row of this code, so that a second item with the same observation adds its text
  // there instead of making another row. The code is registered only when the row is new.
  for (int k = 0; k < t.Linhas(); ++k)
    if (t.TextoDe(k, "COD_INF") == cod) l = k;
  if (l < 0) {
    w_.IncluiInformacao(codobs);
    l = t.Acrescenta();
    t.Define(l, "COD_INF", cod);
  }
  QString texto;
  if (T(obs, "COMPLEMENTOEFD") == QLatin1String("S")) {
    // A unique number means the text is read from the note, and zero means the item's text is
    // used. If the observation does not ask for a complement, the text stays empty and only the
    // code goes out.
    texto = nunota != 0 ? conv::Linha(c_, "SELECT OBSERVACAO FROM TGFCAB WHERE NUNOTA = :N",
                                      {{QStringLiteral("N"), conv::Int(nunota)}})
                              .value(QStringLiteral("OBSERVACAO"))
                              .toString()
                        : textoItem;
    texto = texto.trimmed();
  }
  const QString atual = t.TextoDe(l, "TXT_COMPL");
  // A text already in the field is not repeated. Two items with texts A and B give "A / B", and a
  // third one with A changes nothing.
  if (!texto.isEmpty() && !atual.contains(texto))
    t.Define(l, "TXT_COMPL", atual.isEmpty() ? texto : atual + QStringLiteral(" / ") + texto);
  GravaRegistroC111(obs);
  GravaRegistroC112(obs);
}

void DocumentosEFD::GravaRegistroC111(const QVariantMap& obs) {
  if (!w_.RegistroGerado(QStringLiteral("C111"))) return;
  w_.MostraRegistro(QStringLiteral("C111"));
  const QString proc = T(obs, "NROPROCESSO");
  if (proc.isEmpty()) return;
  TabelaRegistro& t = w_.Tabela(QStringLiteral("C111"));
  // One row for each process number in the document, since the same observation may come from
  // several items.
  for (int k = 0; k < t.Linhas(); ++k)
    if (t.TextoDe(k, "NUM_PROC") == proc) return;
  const int l = t.Acrescenta();
  t.Define(l, "NUM_PROC", proc);
  t.Define(l, "IND_PROC", T(obs, "ORIGPROCESSO"));
}

// Lists the settled tax payments tied to the note. The table is filled once per document, by the
// first observation that asks for it and finds titles; later ones find rows there and return.
void DocumentosEFD::GravaRegistroC112(const QVariantMap& obs) {
  TabelaRegistro& t = w_.Tabela(QStringLiteral("C112"));
  if (!w_.RegistroGerado(QStringLiteral("C112")) || t.Linhas() > 0) return;
  w_.MostraRegistro(QStringLiteral("C112"));
  if (T(obs, "VINCDOCARREC") != QLatin1String("S")) return;
  // Only titles that were paid and are not provisional come in, and only those of the two title
  // types set in the parameters.
  const QList<QVariantMap> titulos = conv::Linhas(
      c_,
      "SELECT FIN.CODTIPTIT, FIN.NUMNOTA, FIN.HISTORICO, FIN.VLRBAIXA, FIN.DTVENC, FIN.DHBAIXA, UFS.UF "
      "FROM TGFNDA NDA JOIN TGFFIN FIN ON FIN.NUFIN = NDA.NUFIN LEFT JOIN TGFPAR PAR ON PAR.CODPARC = FIN.CODPARC "
      "LEFT JOIN TSICID CID ON CID.CODCID = PAR.CODCID LEFT JOIN TSIUFS UFS ON UFS.CODUF = CID.UF "
      "WHERE NDA.NUNOTA = :N AND FIN.DHBAIXA IS NOT NULL AND COALESCE(FIN.PROVISAO, 'N') = 'N' AND "
      "FIN.RECDESP = -1 AND FIN.CODTIPTIT IN (:T1, :T2) ORDER BY FIN.NUFIN",
      {{QStringLiteral("N"), conv::Int(I(doc_, "NUNOTA"))},
       {QStringLiteral("T1"), conv::Int(p_.tipTitGNREST)},
       {QStringLiteral("T2"), conv::Int(p_.tipTitDAE)}});
  for (const QVariantMap& f : titulos) {
    // A parameter that is not set can hold zero, which would match titles without a type; those
    // are left out here.
    if (I(f, "CODTIPTIT") <= 0) continue;
    const int l = t.Acrescenta();
    t.Define(l, "COD_DA", I(f, "CODTIPTIT") == p_.tipTitDAE ? QStringLiteral("0") : QStringLiteral("1"));
    t.Define(l, "UF", T(f, "UF"));
    // A title without a number leaves the field blank instead of showing 0.
    t.Define(l, "NUM_DA", I(f, "NUMNOTA") == 0 ? QString() : QString::number(I(f, "NUMNOTA")));
    t.Define(l, "COD_AUT", T(f, "HISTORICO"));
    t.Define(l, "VL_DA", V(f, "VLRBAIXA"));
    t.Define(l, "DT_VCTO", Ddmmyyyy(Dia(f, "DTVENC")));
    t.Define(l, "DT_PGTO", Ddmmyyyy(Dia(f, "DHBAIXA")));
  }
}

// Lists the notes from which the current one came, when its operation type asks for it. Fiscal
// coupons go to C114 and the other documents to C113. The origins have to be confirmed and to
// belong to the fiscal book.
void DocumentosEFD::GravaRegistroC113() {
  if (EhNFePropria()) return;
  w_.MostraRegistro(QStringLiteral("C113"));
  if (T(doc_, "REFNFE") != QLatin1String("S")) return;
  TabelaRegistro& c113 = w_.Tabela(QStringLiteral("C113"));
  TabelaRegistro& c114 = w_.Tabela(QStringLiteral("C114"));
  // Taken before the loop on purpose. Tables that already have rows are left alone, but one call
  // can still add several origins; testing the row count inside the loop would stop after the
  // first.
  const bool vazia113 = c113.Linhas() == 0, vazia114 = c114.Linhas() == 0;
  const QList<QVariantMap> origens = conv::Linhas(
      c_,
      "SELECT DISTINCT CAB.NUNOTA, CAB.TIPMOV, CAB.CODPARC, CAB.SERIENOTA, CAB.NUMNOTA, CAB.DTNEG, CAB.CODMAQ, "
      "CAB.NROCAIXA, TPO.CODMODDOC, TPO.BASENUMERACAO, TPO.CUPOMFISCAL, TPO.ATUALLIVFIS, MAQ.NROSERIE "
      "FROM TGFVAR VAR JOIN TGFCAB CAB ON CAB.NUNOTA = VAR.NUNOTAORIG JOIN TGFTOP TPO ON "
      "TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER LEFT JOIN TGFMAQ MAQ ON "
      "MAQ.CODMAQ = CAB.CODMAQ WHERE VAR.NUNOTA = :N AND VAR.NUNOTAORIG <> VAR.NUNOTA AND CAB.STATUSNOTA = 'L' "
      "AND COALESCE(TPO.ATUALLIVFIS, 'N') <> 'N' ORDER BY CAB.NUNOTA",
      {{QStringLiteral("N"), conv::Int(I(doc_, "NUNOTA"))}});
  for (const QVariantMap& o : origens) {
    if (T(o, "SERIENOTA") == QLatin1String("CF") && T(o, "CUPOMFISCAL") == QLatin1String("S")) {
      // A coupon needs a known machine with a serial number. Without it no C114 row is made, and
      // the coupon does not fall back to C113 either.
      if (vazia114 && w_.RegistroGerado(QStringLiteral("C114")) && I(o, "CODMAQ") != 0 && !T(o, "NROSERIE").isEmpty()) {
        const int l = c114.Acrescenta();
        c114.Define(l, "COD_MOD", CodModGov(I(o, "CODMODDOC")));
        c114.Define(l, "ECF_FAB", T(o, "NROSERIE"));
        c114.Define(l, "ECF_CX", I(o, "NROCAIXA"));
        c114.Define(l, "NUM_DOC", I(o, "NUMNOTA"));
        c114.Define(l, "DT_DOC", Ddmmyyyy(Dia(o, "DTNEG")));
      }
      continue;
    }
    if (!vazia113 || !w_.RegistroGerado(QStringLiteral("C113"))) continue;
    QString direcao = T(o, "ATUALLIVFIS");
    // "A" is treated as an exit here, so the direction is "1" and the issuer "0".
    if (direcao == QLatin1String("A")) direcao = QStringLiteral("S");
    const int l = c113.Acrescenta();
    c113.Define(l, "IND_OPER", IndicadorOperacao(direcao));
    c113.Define(l, "IND_EMIT", IndicadorEmitente(direcao, T(o, "BASENUMERACAO"), T(o, "TIPMOV"), T(o, "ATUALLIVFIS")));
    c113.Define(l, "COD_PART", Zeros(I(o, "CODPARC"), 9));
    w_.IncluiParticipante(I(o, "CODPARC"));
    c113.Define(l, "COD_MOD", CodModGov(I(o, "CODMODDOC")));
    c113.Define(l, "SER", T(o, "SERIENOTA"));
    c113.Define(l, "NUM_DOC", I(o, "NUMNOTA"));
    c113.Define(l, "DT_DOC", Ddmmyyyy(Dia(o, "DTNEG")));
  }
}

// Lists the collection and delivery places of an exit. Entries and own NF-e have none, and rows
// already in the table mean that the document was done.
void DocumentosEFD::GravaRegistroC115() {
  TabelaRegistro& t = w_.Tabela(QStringLiteral("C115"));
  if (EhNFePropria() || T(doc_, "ENTSAI") == QLatin1String("E") || !w_.RegistroGerado(QStringLiteral("C115")) ||
      t.Linhas() > 0)
    return;
  const QList<QVariantMap> locais = conv::Linhas(
      c_,
      "SELECT NCE.TIPO, NCE.TIPOTRANSP, NCE.CODPARC, NCE.CGC_CPF, NCE.INSCESTAD, NCE.CODMUNFIS, "
      "PAR.CGC_CPF AS CGCPAR, PAR.IDENTINSCESTAD, CID.CODMUNFIS AS MUNPAR FROM TGFNCE NCE LEFT JOIN TGFPAR PAR ON "
      "PAR.CODPARC = NCE.CODPARC LEFT JOIN TSICID CID ON CID.CODCID = PAR.CODCID WHERE NCE.NUNOTA = :N "
      "ORDER BY NCE.SEQUENCIA",
      {{QStringLiteral("N"), conv::Int(I(doc_, "NUNOTA"))}});
  for (const QVariantMap& r : locais) {
    // With a partner the number, registration and city come from the partner's record; without
    // one, from what was typed on the place itself.
    const bool parceiro = I(r, "CODPARC") != 0;
    const QString doc = parceiro ? T(r, "CGCPAR") : T(r, "CGC_CPF");
    const QString ie = parceiro ? T(r, "IDENTINSCESTAD") : T(r, "INSCESTAD");
    const qint64 mun = parceiro ? I(r, "MUNPAR") : I(r, "CODMUNFIS");
    // The length tells a person from a company: fewer than 12 characters is a CPF, filled to 11,
    // and the rest is a CNPJ, filled to 14. A CPF stored as 10 digits gets its leading zero back.
    const bool cpf = doc.size() < 12;
    // A row holds one place: type C fills the collection columns and any other type the delivery
    // ones, and the other set stays empty.
    const QString sufixo = T(r, "TIPO") == QLatin1String("C") ? QStringLiteral("_COL") : QStringLiteral("_ENTG");
    const int l = t.Acrescenta();
    t.Define(l, "IND_CARGA", T(r, "TIPOTRANSP"));
    t.Define(l, "CNPJ" + sufixo, cpf ? QString() : doc.rightJustified(14, QLatin1Char('0')));
    t.Define(l, "CPF" + sufixo, cpf ? doc.rightJustified(11, QLatin1Char('0')) : QString());
    t.Define(l, "IE" + sufixo, ie);
    t.Define(l, "COD_MUN" + sufixo, mun);
  }
}

// One row for each import document of the note. Several lines with the same document, number and
// drawback act are summed, as the tax may be spread over more than one of them.
void DocumentosEFD::GravaRegistroC120() {
  if (T(doc_, "ENTSAI") == QLatin1String("S") || !w_.RegistroGerado(QStringLiteral("C120"))) return;
  TabelaRegistro& t = w_.Tabela(QStringLiteral("C120"));
  for (const QVariantMap& r : conv::Linhas(
           c_,
           "SELECT DOCIMP, NRODOCUMENTO, NUMACDRAW, SUM(VLRPISIMP) * 1.0 AS PIS, SUM(VLRCOFINSIMP) * 1.0 AS COFINS FROM TGFIDI "
           "WHERE NUNOTA = :N GROUP BY DOCIMP, NRODOCUMENTO, NUMACDRAW ORDER BY NRODOCUMENTO",
           {{QStringLiteral("N"), conv::Int(I(doc_, "NUNOTA"))}})) {
    const int l = t.Acrescenta();
    t.Define(l, "DOCIMP", T(r, "DOCIMP"));
    t.Define(l, "NUMDI", T(r, "NRODOCUMENTO"));
    t.Define(l, "VLRPISIMP", V(r, "PIS"));
    t.Define(l, "VLRCOFINSIMP", V(r, "COFINS"));
    t.Define(l, "NUMACDRAW", T(r, "NUMACDRAW"));
    t.Define(l, "CHAVE", I(doc_, "NUNOTA"));
  }
}

namespace documentos {

// The note's titles that are not renegotiations: an entry's by its number,
// series, date and partner, an exit's by its unique number.
QString TitulosNota(bool entrada) {
  // Both C140 and C141 build their queries on this text, so the totals of one and the instalments
  // of the other cover the same titles. The placeholders differ between the two forms, and each
  // caller has to bind NUM, SER and DT for an entry or NUN for an exit.
  return entrada ? QStringLiteral(
                       "FROM TGFFIN FIN LEFT JOIN TGFTIT TIT ON TIT.CODTIPTIT = FIN.CODTIPTIT WHERE FIN.NUMNOTA = :NUM "
                       "AND COALESCE(FIN.SERIENOTA, '') = :SER AND FIN.DTNEG = :DT AND FIN.CODPARC = :PARC AND "
                       "FIN.CODEMP = :EMP AND (COALESCE(FIN.NURENEG, 0) = 0 OR FIN.RECDESP = 0)")
                 : QStringLiteral(
                       "FROM TGFFIN FIN LEFT JOIN TGFTIT TIT ON TIT.CODTIPTIT = FIN.CODTIPTIT WHERE FIN.NUNOTA = :NUN "
                       "AND FIN.CODPARC = :PARC AND FIN.CODEMP = :EMP AND (COALESCE(FIN.NURENEG, 0) = 0 OR "
                       "FIN.RECDESP = 0)");
}

}  // namespace documentos

// Writes the invoice summary, for model 1 notes whose negotiation subtype is not "1". The number
// of instalments and the total come from C141, which is filled first.
void DocumentosEFD::GravaRegistroC140() {
  if (I(doc_, "CODMODDOC") != 1 || T(doc_, "SUBTIPOVENDA") == QLatin1String("1") ||
      !w_.RegistroGerado(QStringLiteral("C140")))
    return;
  w_.MostraRegistro(QStringLiteral("C140"), QString::number(I(doc_, "NUNOTA")));
  const bool entrada = T(doc_, "ENTSAI") != QLatin1String("S");
  conv::Binds b{{QStringLiteral("PARC"), conv::Int(I(doc_, "CODPARC"))}, {QStringLiteral("EMP"), conv::Int(codemp_)}};
  if (entrada) {
    b.append({QStringLiteral("NUM"), conv::Int(I(doc_, "NUMNOTA"))});
    b.append({QStringLiteral("SER"), conv::Txt(T(doc_, "SERIENOTA"))});
    b.append({QStringLiteral("DT"), conv::DataHora(doc_.value("DTNEG").toDateTime())});
  } else {
    b.append({QStringLiteral("NUN"), conv::Int(I(doc_, "NUNOTA"))});
  }
  const QList<QVariantMap> tipos = conv::Linhas(
      c_,
      "SELECT DISTINCT TIT.INDTIT, CASE WHEN TIT.INDTIT = 0 THEN 'Duplicata' WHEN TIT.INDTIT = 1 THEN 'Cheque' "
      "WHEN TIT.INDTIT = 2 THEN 'Promissória' WHEN TIT.INDTIT = 3 THEN 'Recibo' ELSE TIT.DESCRTIPTIT END AS DESCR " +
          documentos::TitulosNota(entrada) + " ORDER BY 1, 2",
      b);
  if (tipos.isEmpty()) return;
  QStringList descricoes;
  // One description may come with several title codes, so repeats are removed before the kinds are
  // counted.
  for (const QVariantMap& r : tipos)
    if (!descricoes.contains(T(r, "DESCR"))) descricoes << T(r, "DESCR");
  descricoes.sort();
  // A single kind keeps its own code. Two or more give 99 and a description with all of them in
  // alphabetical order, such as "Cheque/Duplicata".
  const qint64 indTit = descricoes.size() < 2 ? I(tipos.last(), "INDTIT") : 99;
  int quantidade = 0;
  Decimal total;
  GravaRegistroC141(quantidade, total);
  TabelaRegistro& t = w_.Tabela(QStringLiteral("C140"));
  const int l = t.Acrescenta();
  // Row 0 is the current document, so the title has the same issuer as its C100.
  t.Define(l, "IND_EMIT", w_.Tabela(QStringLiteral("C100")).TextoDe(0, "IND_EMIT"));
  t.Define(l, "IND_TIT", Zeros(indTit, 2));
  t.Define(l, "DESC_TIT", indTit == 99 ? descricoes.join(QLatin1Char('/')) : descricoes.first());
  t.Define(l, "NUM_TIT", Zeros(I(doc_, "NUMNOTA"), 9));
  t.Define(l, "QTD_PARC", static_cast<qint64>(quantidade));
  t.Define(l, "VL_TIT", total);
}

void DocumentosEFD::GravaRegistroC141(int& quantidade, Decimal& total) {
  const QString entsai = T(doc_, "ENTSAI");
  // A C140 without its instalments would be incomplete, so the run stops with a message if the
  // first is selected and the second is not.
  if (!w_.RegistroGerado(QStringLiteral("C141"), entsai))
    throw Exception(QStringLiteral("Registro C140 marcado e C141 desmarcado."));
  w_.MostraRegistro(QStringLiteral("C141"), QString::number(I(doc_, "NUNOTA")));
  quantidade = 0;
  total = Decimal();
  const bool entrada = entsai != QLatin1String("S");
  conv::Binds b{{QStringLiteral("PARC"), conv::Int(I(doc_, "CODPARC"))}, {QStringLiteral("EMP"), conv::Int(codemp_)}};
  if (entrada) {
    b.append({QStringLiteral("NUM"), conv::Int(I(doc_, "NUMNOTA"))});
    b.append({QStringLiteral("SER"), conv::Txt(T(doc_, "SERIENOTA"))});
    b.append({QStringLiteral("DT"), conv::DataHora(doc_.value("DTNEG").toDateTime())});
  } else {
    b.append({QStringLiteral("NUN"), conv::Int(I(doc_, "NUNOTA"))});
  }
  TabelaRegistro& t = w_.Tabela(QStringLiteral("C141"));
  // Titles due on the same day make one instalment: 100 and 50 due together give a single row of
  // 150. The instalments are numbered by due date, and quantidade ends as their count.
  for (const QVariantMap& r :
       conv::Linhas(c_,
                    "SELECT FIN.DTVENC, SUM(FIN.VLRDESDOB) * 1.0 AS VLRDESDOB " + documentos::TitulosNota(entrada) +
                        " GROUP BY FIN.DTVENC ORDER BY FIN.DTVENC",
                    b)) {
    const int l = t.Acrescenta();
    t.Define(l, "NUM_PARC", static_cast<qint64>(++quantidade));
    t.Define(l, "VL_PARC", V(r, "VLRDESDOB"));
    t.Define(l, "DT_VCTO", Ddmmyyyy(Dia(r, "DTVENC")));
    total += V(r, "VLRDESDOB");
  }
}

// Writes the vehicle and volumes of an exit of model 1 or 4 that is not an own NF-e. A document
// that comes from the financial side has no weight or volumes, so it raises an exception instead
// of going out incomplete.
void DocumentosEFD::GravaRegistroC160() {
  const qint64 modelo = I(doc_, "CODMODDOC");
  if (EhNFePropria() || T(doc_, "ENTSAI") == QLatin1String("E") || (modelo != 1 && modelo != 4) ||
      !w_.RegistroGerado(QStringLiteral("C160")))
    return;
  if (T(doc_, "ORIGEM") == QLatin1String("F"))
    throw Exception(QStringLiteral("Registro C160, para Modelo Documento 1 ou 4, não pode ter origem no Financeiro, "
                                   "pois precisa dos volumes e do peso. Número Único do Financeiro: ") +
                    QString::number(I(doc_, "NUNOTA")));
  // The plate is stored with or without a hyphen and goes out without it. DadosVeiculo may then
  // complete the plate and the state from the vehicle or the load.
  QString placa = T(doc_, "PLACA").remove(QLatin1Char('-'));
  QString uf;
  DadosVeiculo(I(doc_, "CODVEICULO"), placa, uf, I(doc_, "UFVEICULO"), I(doc_, "ORDEMCARGA"));
  // With no plate there is no vehicle to report, so no row is made.
  if (placa.isEmpty()) return;
  TabelaRegistro& t = w_.Tabela(QStringLiteral("C160"));
  const int l = t.Acrescenta();
  t.Define(l, "COD_PART", Zeros(I(doc_, "CODPARCTRANSP"), 9));
  w_.IncluiParticipante(I(doc_, "CODPARCTRANSP"));
  t.Define(l, "VEIC_ID", placa);
  t.Define(l, "UF_VEIC", uf);
  t.Define(l, "QTD_VOL", I(doc_, "QTDVOL"));
  // The weights are whole units written with two zero places.
  t.Define(l, "PESO_BRT", V(doc_, "PESOBRUTO").Arredonda(0));
  t.Define(l, "PESO_LIQ", V(doc_, "PESO").Arredonda(0));
}

// Adds one amount line to the document's summary, which has one row for each situation, CFOP and
// rate. Two lines of "000", 5102 and 18 with values 100 and 50 end as one row of 150. If C190 is
// not selected, the totals per state at the end are not fed either.
void DocumentosEFD::AcumulaC190(const QString& cst, int cfop, Decimal aliquota, Decimal vlOpr, Decimal base,
                                Decimal icms, Decimal baseST, Decimal st, Decimal redBase, Decimal ipi) {
  const QString entsai = T(doc_, "ENTSAI");
  if (!w_.RegistroGerado(QStringLiteral("C190"), entsai)) return;
  const QString uf = entsai == QLatin1String("E") ? T(doc_, "UFORIGEM") : T(doc_, "UFDESTINO");
  // For a foreign partner the ST amounts are dropped unless the company takes ST credit on
  // entries. This comes before the sums, so neither the row nor the totals per state receive them.
  if (!p_.creditaICMSSTEntrada && uf == QLatin1String("EX")) baseST = st = Decimal();
  TabelaRegistro& t = w_.Tabela(QStringLiteral("C190"));
  int l = -1;
  for (int k = 0; k < t.Linhas() && l < 0; ++k)
    if (t.TextoDe(k, "CST_ICMS") == cst && t.Valor(k, "CFOP") && std::get<qint64>(*t.Valor(k, "CFOP")) == cfop &&
        t.Quantia(k, "ALIQ_ICMS") == aliquota)
      l = k;
  auto soma = [&](const char* campo, Decimal mais) {
    const QString c = QString::fromLatin1(campo);
    const auto atual = t.Valor(l, c);
    // On a new row the amount columns are still empty and count as zero.
    t.Define(l, c, (atual ? std::get<Decimal>(*atual) : Decimal()) + mais);
  };
  if (l < 0) {
    l = t.Acrescenta();
    t.Define(l, "CST_ICMS", cst);
    t.Define(l, "CFOP", static_cast<qint64>(cfop));
    t.Define(l, "ALIQ_ICMS", aliquota);
  }
  soma("VL_OPR", vlOpr);
  soma("VL_BC_ICMS", base);
  soma("VL_ICMS", icms);
  soma("VL_BC_ICMS_ST", baseST);
  soma("VL_ICMS_ST", st);
  soma("VL_RED_BC", redBase);
  soma("VL_IPI", ipi);
  w_.AcumulaICMSSTUF(uf, cfop, Dia(doc_, "DHMOV"), st);
}

// Writes the adjustment observations and their values for one document. reg tells which block is
// asking: D195 uses the same two tables but puts its own record names in REG.
void DocumentosEFD::GravaRegistroC195(const QString& reg, const QString& origem, bool unico, qint64 nunota,
                                      const QString& listaNotas, const QString& entsai) {
  if (!w_.RegistroGerado(reg, entsai)) return;
  w_.MostraRegistro(reg);
  // The list holds note numbers only: it is rebuilt from integers.
  QStringList numeros;
  for (const QString& n : listaNotas.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    bool ok = false;
    const qint64 v = n.trimmed().toLongLong(&ok);
    if (ok) numeros << QString::number(v);
  }
  // If the list has no usable number, the document's own is used, as an empty IN () would make the
  // query fail.
  if (numeros.isEmpty()) numeros << QString::number(nunota);
  // For a single note the adjustments stay separate by item. For joined notes the sequence is
  // replaced by 0 and left out of the grouping, because item 1 of one note is not item 1 of
  // another; equal adjustments are then summed.
  const QString sequencia = unico ? QStringLiteral("AJD.SEQUENCIA") : QStringLiteral("0");
  const QList<QVariantMap> ajustes = conv::Linhas(
      c_,
      QStringLiteral("SELECT AJD.CODOBSPADRAO, AJD.COMPOBSPADRAO, AJD.CODAJUSTE, AJD.COMPAJUSTE, AJD.ALIQICMS, "
                     "%1 AS SEQUENCIA, SUM(AJD.BASEICMS) * 1.0 AS BASEICMS, SUM(AJD.VLRICMS) * 1.0 AS VLRICMS, "
                     "SUM(AJD.VLROUTROS) * 1.0 AS VLROUTROS FROM TGFAJD AJD JOIN TGFOBS OBS ON "
                     "OBS.CODOBSPADRAO = AJD.CODOBSPADRAO WHERE AJD.NUNOTA IN (%2) AND AJD.CODEMP = :E AND "
                     "AJD.ORIGEM = :O AND OBS.GERAREFD = 'O' AND AJD.CODOBSPADRAO <> 0 GROUP BY AJD.CODOBSPADRAO, "
                     "AJD.COMPOBSPADRAO, AJD.CODAJUSTE, AJD.COMPAJUSTE, AJD.ALIQICMS%3 ORDER BY AJD.CODOBSPADRAO, "
                     "AJD.COMPOBSPADRAO, AJD.CODAJUSTE")
          .arg(sequencia, numeros.join(QStringLiteral(", ")), unico ? QStringLiteral(", AJD.SEQUENCIA") : QString()),
      {{QStringLiteral("E"), conv::Int(codemp_)}, {QStringLiteral("O"), conv::Txt(origem)}});
  TabelaRegistro& c195 = w_.Tabela(QStringLiteral("C195"));
  TabelaRegistro& c197 = w_.Tabela(QStringLiteral("C197"));
  const QString filho = reg == QLatin1String("D195") ? QStringLiteral("D197") : QStringLiteral("C197");
  qint64 obsAtual = -1;
  QString compAtual;
  for (const QVariantMap& a : ajustes) {
    const qint64 codobs = I(a, "CODOBSPADRAO");
    const QString comp = conv::TextoBruto(a, "COMPOBSPADRAO");
    // A new C195 begins when the observation or its text changes. This works because the query is
    // ordered by these two columns; in another order the same observation would be opened more
    // than once.
    if (obsAtual < 0 || codobs != obsAtual || comp != compAtual) {
      obsAtual = codobs;
      compAtual = comp;
      ++chaveC195_;
      const int l = c195.Acrescenta();
      c195.Define(l, "REG", reg);
      c195.Define(l, "COD_OBS", QString::number(codobs));
      w_.IncluiObservacao(codobs);
      c195.Define(l, "TXT_COMPL", RemoveQuebrasLinha(comp));
      c195.Define(l, "CHAVE", static_cast<qint64>(chaveC195_));
    }
    const QString codAjuste = T(a, "CODAJUSTE");
    // A line with this code stops at the observation: it makes no C197 row and enters no total.
    if (codAjuste == QLatin1String("00000000")) continue;
    const int l = c197.Acrescenta();
    c197.Define(l, "REG", filho);
    // The state goes in front of the code, which puts its deciding characters in the third and
    // fourth places, where ClasseAjuste reads them.
    const QString codAj = p_.ufEmpresa + codAjuste;
    c197.Define(l, "COD_AJ", codAj);
    c197.Define(l, "DESCR_COMPL_AJ", RemoveQuebrasLinha(conv::TextoBruto(a, "COMPAJUSTE")));
    QString codItem;
    const qint64 seq = I(a, "SEQUENCIA");
    // The product can be named only when the adjustment belongs to one item of a note. With joined
    // notes the sequence is zero, so COD_ITEM is blank.
    if (origem == QLatin1String("E") && seq != 0) {
      const QVariantMap ite = conv::Linha(
          c_,
          "SELECT ITE.CODPROD, ITE.PRODUTONFE, PRO.REFERENCIA FROM TGFITE ITE JOIN TGFPRO PRO ON "
          "PRO.CODPROD = ITE.CODPROD WHERE ITE.NUNOTA = :N AND ITE.SEQUENCIA = :S",
          {{QStringLiteral("N"), conv::Int(nunota)}, {QStringLiteral("S"), conv::Int(seq)}});
      if (!ite.isEmpty()) {
        codItem = CodigoItem(QString(), I(ite, "CODPROD"), static_cast<int>(I(ite, "PRODUTONFE")), T(ite, "REFERENCIA"));
        w_.IncluiProduto(I(ite, "CODPROD"), codItem);
      }
    }
    c197.Define(l, "COD_ITEM", codItem);
    c197.Define(l, "VL_BC_ICMS", V(a, "BASEICMS"));
    c197.Define(l, "ALIQ_ICMS", V(a, "ALIQICMS"));
    c197.Define(l, "VL_ICMS", V(a, "VLRICMS"));
    c197.Define(l, "VL_OUTROS", V(a, "VLROUTROS"));
    c197.Define(l, "CHAVE", static_cast<qint64>(chaveC195_));
    const int classe = ClasseAjuste(codAj);
    if (classe >= 0) {
      // The same amount goes to the total of the block and to that of the day; a code without a
      // class appears in the record but in neither total.
      totaisAjuste_[classe] += V(a, "VLRICMS");
      // The day is chosen by the same rule that placed the document in the period: movement for an
      // entry, document date for the rest. With another date an adjustment could fall outside the
      // interval that the assessment asks for.
      const QDate dia = conv::DiaDe(doc_.value(T(doc_, "ENTSAI") == QLatin1String("E") ? QStringLiteral("DHMOV")
                                                                                      : QStringLiteral("DTDOC")));
      totaisAjustePorDia_[dia][classe] += V(a, "VLRICMS");
    }
  }
}

}  // namespace efd
