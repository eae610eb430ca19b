// TARE of Portaria 384, presumed credit of IN 673, special-regime ICMS rows
// and the ROI product code.
#include "fiscal/books/tareROI.h"

#include <QHash>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "fiscal/books/DmGeracao.h"
#include "platform/Exception.h"

namespace livros {

namespace {
namespace tareROI {

// Process-wide state shared by Instancia and Libera. The unique_ptr owns the object; instanciaDm
// is not owned and serves only to tell, by address, which TDmTSI the object was built for. The two
// are set and cleared together.
std::unique_ptr<TdmTareROI> instancia;
TDmTSI* instanciaDm = nullptr;

// The rate as the tables key it: "00.00" without the separator.
QString ChaveAliquota(Decimal aliquota) {
  // Pads to four digits so the text lines up with the table keys: 12 % gives "1200" and 7 % gives
  // "0700". The keys in both tables below depend on this exact format.
  return QStringLiteral("%1").arg(aliquota.EmUnidades(2), 4, 10, QLatin1Char('0'));
}

// The argument is in tenths, because the scale passed is one decimal place: 160 becomes 16.0 and
// 205 becomes 20.5.
Decimal P(int centesimos) { return Decimal::DeUnidades(centesimos, 1); }

const QHash<QString, Decimal>& Portaria384() {
  // code -> I at 12 %, I at 17 %, I at 25 %, E at 12 % (tenths).
  static const QHash<QString, Decimal> tabela = [] {
    // A zero means no percentage for that combination. Row "06", for example, yields 9.0 under
    // "06I1200", 14.0 under "06I1700", zero under "06I2500" and 9.5 under "06E1200". The
    // initialisers are positional, so a new column must be added to the struct, every row and the
    // inserts together.
    const struct {
      const char* codigo;
      int i12, i17, i25, e12;
    } linhas[] = {{"01", 0, 160, 0, 110},   {"02", 0, 120, 0, 100},   {"2A", 0, 150, 0, 0},
                  {"2B", 0, 160, 0, 110},   {"03", 0, 135, 205, 95},  {"04", 0, 0, 0, 95},
                  {"05", 0, 140, 0, 100},   {"06", 90, 140, 0, 95},   {"07", 0, 140, 0, 105},
                  {"08", 90, 0, 0, 95},     {"09", 90, 0, 0, 95},     {"10", 0, 135, 0, 95},
                  {"11", 0, 135, 205, 95},  {"12", 90, 140, 0, 110},  {"13", 105, 155, 0, 105},
                  {"14", 110, 0, 0, 110},   {"90", 0, 0, 0, 0},       {"99", 90, 135, 205, 95}};
    QHash<QString, Decimal> t;
    for (const auto& l : linhas) {
      const QString c = QString::fromLatin1(l.codigo);
      t.insert(c + QStringLiteral("I1200"), tareROI::P(l.i12));
      t.insert(c + QStringLiteral("I1700"), tareROI::P(l.i17));
      t.insert(c + QStringLiteral("I2500"), tareROI::P(l.i25));
      t.insert(c + QStringLiteral("E1200"), tareROI::P(l.e12));
    }
    return t;
  }();
  return tabela;
}

const QHash<QString, Decimal>& IN673() {
  static const QHash<QString, Decimal> tabela = [] {
    const struct {
      const char* codigo;
      int a12, a17;
    } linhas[] = {{"A", 18, 13}, {"B", 2, 1}, {"C1", 19, 13}, {"C2", 10, 7}, {"D", 2, 1}, {"E", 2, 1}, {"F", 2, 1}};
    QHash<QString, Decimal> t;
    for (const auto& l : linhas) {
      const QString c = QString::fromLatin1(l.codigo);
      t.insert(c + QStringLiteral("1200"), Decimal::Inteiro(l.a12));
      t.insert(c + QStringLiteral("1700"), Decimal::Inteiro(l.a17));
    }
    return t;
  }();
  return tabela;
}

// Two-place rounding applied to each item's amount before it is summed, so the totals on the book
// row are sums of already rounded values.
Decimal R2(Decimal v) { return v.Arredonda(2); }

// Appends a computed text to the row's observation (the saving rules'
// texts stay).
QString Acrescenta(const QString& observacao, const QString& texto) {
  // A blank observation is replaced rather than extended, which avoids starting the text with an
  // empty line.
  if (observacao.trimmed().isEmpty()) return texto;
  return observacao + QStringLiteral("\r\n") + texto;
}

}  // namespace tareROI
}  // namespace

// Builds the table key from its three parts and looks it up. Code "1" with CFOP 5102 at 17 %
// becomes "01I1700" and returns 16.0. A CFOP outside 5001 to 5999, entries included, takes the E
// column, which exists only at 12 %. An unknown key is no error: QHash::value returns a default
// Decimal.
Decimal TItemPortaria384::Percentual(const QString& codigo, int cfop, Decimal aliquota) {
  const QString c = codigo.trimmed().rightJustified(2, QLatin1Char('0'));
  const QString tipo = cfop >= 5001 && cfop <= 5999 ? QStringLiteral("I") : QStringLiteral("E");
  return tareROI::Portaria384().value(c + tipo + tareROI::ChaveAliquota(aliquota));
}

// The code is trimmed and upper-cased but not zero-padded, since these codes are letters: " c1 "
// at 12 % becomes "C11200" and returns 19. A code or rate outside the table gives a default
// Decimal.
Decimal TItemIN673::Percentual(const QString& codigo, Decimal aliquota) {
  return tareROI::IN673().value(codigo.trimmed().toUpper() + tareROI::ChaveAliquota(aliquota));
}

// Returns the shared object, rebuilding it when a different TDmTSI is passed. A rebuild destroys
// the previous object, so callers must not keep the reference across a call with another dm or
// across Libera.
TdmTareROI& TdmTareROI::Instancia(TDmTSI& dm) {
  if (!tareROI::instancia || tareROI::instanciaDm != &dm) {
    // The new object is fully constructed before the old one is released, and the pointer below is
    // updated afterwards, so a constructor that throws leaves the previous pair intact.
    tareROI::instancia = std::make_unique<TdmTareROI>(dm);
    tareROI::instanciaDm = &dm;
  }
  return *tareROI::instancia;
}

// The parameters are read only in the constructor, so after this call the next Instancia reads
// them again. References obtained earlier become invalid.
void TdmTareROI::Libera() {
  tareROI::instancia.reset();
  tareROI::instanciaDm = nullptr;
}

// Reads the four parameters once; the calculations use these copies and do not query the
// parameters per note. The two logical ones count as on only when the returned text is exactly
// "S".
TdmTareROI::TdmTareROI(TDmTSI& dm) : dm_(dm) {
  CFOPsItem90 = dm.ParamTexto(QStringLiteral("CFOPITEM90ROI"));
  CFOPsTARE = dm.ParamTexto(QStringLiteral("CFOPTAREROI"));
  ModoIN673 = dm.ParamLogico(QStringLiteral("IN673CREDPRES")) == QLatin1String("S");
  SaidaPeloValorCtb = dm.ParamLogico(QStringLiteral("TARESAIDAVLRCTB")) == QLatin1String("S");
}

// Collects runs of digits and compares each as a whole number, so any non-digit works as a
// separator and 510 does not match 5102. An empty list matches nothing.
bool TdmTareROI::CFOPNaLista(int cfop, const QString& lista) {
  QString numero;
  for (int i = 0; i <= lista.size(); ++i) {
    // The loop goes one position past the end, where a null character stands in for a separator.
    // Without it, a number that ends the list, such as 6102 in "5102,6102", would never be
    // compared.
    const QChar ch = i < lista.size() ? lista.at(i) : QChar();
    if (conv::EhDigito(ch)) {
      numero += ch;
    } else if (!numero.isEmpty()) {
      if (numero.toInt() == cfop) return true;
      numero.clear();
    }
  }
  return false;
}

// Decides the item code by precedence, the first matching rule winning. "90" marks an item that
// CalculaTare keeps out of the percentages and totals.
QString TdmTareROI::CodigoProdutoROI(const QString& codProdRoi, const QString& tipSubst, int cfop,
                                     const QString& classificIcms) const {
  if (classificIcms.trimmed() == QLatin1String("I")) return QStringLiteral("90");
  const bool interna = (cfop >= 1001 && cfop <= 1999) || (cfop >= 5001 && cfop <= 5999);
  const QString ts = tipSubst.trimmed();
  // For in-state operations with TIPSUBST P or A, the CFOPsTARE list is the exception that avoids
  // this "90". Such a CFOP still goes through the CFOPsItem90 test that follows.
  if (interna && (ts == QLatin1String("P") || ts == QLatin1String("A")) && !CFOPNaLista(cfop, CFOPsTARE))
    return QStringLiteral("90");
  if (CFOPNaLista(cfop, CFOPsItem90)) return QStringLiteral("90");
  // Normalises to exactly two characters: "1" becomes "01" and an empty code becomes "00". "00"
  // has no row in the Portaria 384 table, yet it is not "90", so the item still enters the totals.
  return codProdRoi.trimmed().rightJustified(2, QLatin1Char('0')).left(2);
}

// Produces one line per entry, joined by CR LF with none at the end, so an empty list gives an
// empty string.
QString TdmTareROI::TextoResumo(const QList<TInfoTare>& linhas) {
  QStringList t;
  for (const TInfoTare& l : linhas) {
    QString pct = TextoBR(l.Percentual, false) + QLatin1Char('%');
    // Drops only a zero fraction: "16,00%" becomes "16%", while "13,50%" stays as it is.
    pct.replace(QStringLiteral(",00%"), QStringLiteral("%"));
    t << QStringLiteral("I.") + l.Codigo + QLatin1Char(':') + TextoBR(l.Base) + QStringLiteral(" - ") + pct;
  }
  return t.join(QStringLiteral("\r\n"));
}

// Computes one TGFLIV row from the note items that share its tax key. The factors scale the items'
// accounting value, base and ICMS before rounding. Nothing is written when the row is absent, when
// no item matches, or for an entry in IN 673 mode. It neither commits nor rolls back, so the
// caller's transaction must cover the updates.
void TdmTareROI::CalculaTare(qint64 nuNota, int sequencia, bool livroPorItem, Decimal fatorCtb, Decimal fatorBase,
                             Decimal fatorICMS, int cfop, int codTrib, const QString& usoProd,
                             const QString& temIcms, const QString& tipSubst, Decimal aliqIcms,
                             const QString& origem) {
  // The updates further down take these binds by index, so all three entries must remain at
  // positions 0 to 2.
  const conv::Binds chave{{QStringLiteral("N"), conv::Int(nuNota)},
                          {QStringLiteral("S"), conv::Int(sequencia)},
                          {QStringLiteral("O"), conv::Txt(origem)}};
  const QVariantMap livro =
      conv::Linha(dm_.dba,
                  QStringLiteral("SELECT ENTSAI, VLRTARE, VLRCTBTARE, BASEICMSTARE, VLRICMSTARE, OBSERVACAO FROM "
                                 "TGFLIV WHERE NUNOTA = :N AND SEQUENCIA = :S AND ORIGEM = :O"),
                  chave);
  if (livro.isEmpty()) return;
  const bool saida = conv::Texto(livro, "ENTSAI") == QLatin1String("S");
  if (ModoIN673 && !saida) return;

  // The filter repeats the fields that identify the book row, so only the items behind that row
  // are read. VLRCTB is total less discount plus IPI plus substitution tax: 1000 - 100 + 50 + 30
  // gives 980. COALESCE keeps a null in one part from turning the whole sum null.
  QString sql = QStringLiteral(
      "SELECT ITE.SEQUENCIA, PAR.CLASSIFICMS, PRO.CODPRODROI, PRO.TIPSUBST, ITE.CODCFO, ITE.ALIQICMS, "
      "COALESCE(ITE.VLRTOT, 0) - COALESCE(ITE.VLRDESC, 0) + COALESCE(ITE.VLRIPI, 0) + COALESCE(ITE.VLRSUBST, 0) "
      "AS VLRCTB, COALESCE(ITE.BASEICMS, 0) AS BASEICMS, COALESCE(ITE.VLRICMS, 0) AS VLRICMS "
      "FROM TGFITE ITE JOIN TGFCAB CAB ON CAB.NUNOTA = ITE.NUNOTA JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD "
      "LEFT JOIN TGFPAR PAR ON PAR.CODPARC = CAB.CODPARC "
      "WHERE ITE.NUNOTA = :N AND ITE.SEQUENCIA > 0 AND ITE.ALIQICMS = :ALIQ "
      "AND COALESCE(PRO.TIPSUBST, ' ') = :TIPSUBST AND COALESCE(PRO.TEMICMS, ' ') = :TEMICMS "
      "AND COALESCE(ITE.USOPROD, ' ') = :USOPROD AND COALESCE(ITE.CODTRIB, 0) = :CODTRIB "
      "AND COALESCE(ITE.CODCFO, 0) = :CODCFO");
  // Empty texts are sent as a single blank because the query turns null columns into a blank; an
  // empty bind would not pair with those items.
  conv::Binds binds{{QStringLiteral("N"), conv::Int(nuNota)},
                    {QStringLiteral("ALIQ"), conv::NumDe(aliqIcms)},
                    {QStringLiteral("TIPSUBST"), conv::Txt(tipSubst.isEmpty() ? QStringLiteral(" ") : tipSubst)},
                    {QStringLiteral("TEMICMS"), conv::Txt(temIcms.isEmpty() ? QStringLiteral(" ") : temIcms)},
                    {QStringLiteral("USOPROD"), conv::Txt(usoProd.isEmpty() ? QStringLiteral(" ") : usoProd)},
                    {QStringLiteral("CODTRIB"), conv::Int(codTrib)},
                    {QStringLiteral("CODCFO"), conv::Int(cfop)}};
  // With one book row per item, the row's sequence is also the item's sequence. Without this
  // condition, other items with the same tax key would be counted in each of those rows.
  if (livroPorItem) {
    sql += QStringLiteral(" AND ITE.SEQUENCIA = :SEQ");
    binds.append({QStringLiteral("SEQ"), conv::Int(sequencia)});
  }
  sql += QStringLiteral(" ORDER BY ITE.SEQUENCIA");
  const QList<QVariantMap> itens = conv::Linhas(dm_.dba, sql, binds);
  if (itens.isEmpty()) return;

  // Only the calculation and the writes are wrapped, so an error in the two queries above reaches
  // the caller without the note number added.
  try {
    QString observacao = conv::TextoBruto(livro, "OBSERVACAO");
    // This mode uses the product's code directly, without the "90" rules of CodigoProdutoROI, and
    // returns before any TGFLTARE detail is written.
    if (ModoIN673) {
      Decimal credito;
      for (const QVariantMap& i : itens) {
        const Decimal icms = tareROI::R2(conv::Quantia(i.value(QStringLiteral("VLRICMS"))).Vezes(fatorICMS));
        const Decimal pct =
            TItemIN673::Percentual(conv::Texto(i, "CODPRODROI"), conv::Quantia(i.value(QStringLiteral("ALIQICMS"))));
        // The credit is a percentage of the item's ICMS, not of its base. Code "A" at 12 % with
        // ICMS of 120.00 takes 18 % and adds 21.60.
        credito += tareROI::R2(icms.Percentual(pct));
      }
      if (credito.Sinal() > 0) observacao = tareROI::Acrescenta(observacao, QStringLiteral("CRÉDITO PRESUMIDO: ") + TextoBR(credito));
      // Runs even when the credit is zero, so a value left in VLRTARE is overwritten. The
      // accounting and ICMS columns are zeroed because this mode does not compute them;
      // BASEICMSTARE is left alone.
      dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFLIV SET VLRTARE = :TARE, VLRCTBTARE = 0, VLRICMSTARE = 0, "
                                     "OBSERVACAO = :OBS WHERE NUNOTA = :N AND SEQUENCIA = :S AND ORIGEM = :O"),
                      {{QStringLiteral("TARE"), conv::NumDe(credito)},
                       {QStringLiteral("OBS"), conv::Txt(observacao)}, chave[0], chave[1], chave[2]});
      return;
    }
    Decimal totalTare, totalCtb, totalBase, totalICMS;
    QList<TInfoTare> resumo;
    for (const QVariantMap& i : itens) {
      const int cfopItem = static_cast<int>(conv::Inteiro(i, "CODCFO"));
      const Decimal aliqItem = conv::Quantia(i.value(QStringLiteral("ALIQICMS")));
      const QString codigo =
          CodigoProdutoROI(conv::Texto(i, "CODPRODROI"), conv::Texto(i, "TIPSUBST"), cfopItem, conv::Texto(i, "CLASSIFICMS"));
      const Decimal ctb = tareROI::R2(conv::Quantia(i.value(QStringLiteral("VLRCTB"))).Vezes(fatorCtb));
      Decimal base, icms;
      // With this option, exits use the accounting value as base and recompute the ICMS from the
      // item's rate, so fatorBase and fatorICMS play no part. Otherwise the item's own base and
      // ICMS are scaled.
      if (saida && SaidaPeloValorCtb) {
        base = ctb;
        icms = tareROI::R2(base.Percentual(aliqItem));
      } else {
        base = tareROI::R2(conv::Quantia(i.value(QStringLiteral("BASEICMS"))).Vezes(fatorBase));
        icms = tareROI::R2(conv::Quantia(i.value(QStringLiteral("VLRICMS"))).Vezes(fatorICMS));
      }
      // For a "90" item both stay at their default, and the detail row is still written with them.
      Decimal pct, reducao;
      const bool item90 = codigo == QLatin1String("90");
      if (!item90) {
        pct = TItemPortaria384::Percentual(codigo, cfopItem, aliqItem);
        reducao = tareROI::R2(base.Percentual(pct));
      }
      if (saida && !item90) {
        // TARE is the ICMS less the percentage of the base. For code "01", CFOP 5102 at 17 % and a
        // base of 1000.00: ICMS 170.00 less 16 % (160.00) leaves 10.00. The difference is rounded
        // once, from the unrounded percentage, rather than from the reducao already rounded.
        totalTare += tareROI::R2(icms - base.Percentual(pct));
        totalCtb += ctb;
        totalICMS += icms;
        bool achou = false;
        // Bases are merged per code and percentage, so the observation gets one line for each
        // pair, in the order the items first appear.
        for (TInfoTare& l : resumo)
          if (l.Codigo == codigo && l.Percentual == pct) {
            l.Base += base;
            achou = true;
          }
        if (!achou) resumo.append(TInfoTare{codigo, base, pct});
      } else if (!saida && !item90 && conv::Texto(i, "TIPSUBST") != QLatin1String("N")) {
        totalCtb += ctb;
        totalBase += base;
        totalICMS += icms;
      }
      // The sequence here is the item's own, not that of the book row, since one book row may
      // gather several items.
      const conv::Binds det{{QStringLiteral("N"), conv::Int(nuNota)},
                            {QStringLiteral("S"), conv::Int(conv::Inteiro(i, "SEQUENCIA"))},
                            {QStringLiteral("NUMITEM"), conv::Txt(codigo)},
                            {QStringLiteral("BASE"), conv::NumDe(base)},
                            {QStringLiteral("ALIQUOTA"), conv::NumDe(aliqItem)},
                            {QStringLiteral("VALOR"), conv::NumDe(icms)},
                            {QStringLiteral("TARE"), conv::NumDe(pct)},
                            {QStringLiteral("REDUCAO"), conv::NumDe(reducao)},
                            {QStringLiteral("VLRCTB"), conv::NumDe(ctb)}};
      // Update first, insert only when no row was touched, so a repeated calculation replaces the
      // detail instead of duplicating it. Both statements share the same binds and must keep the
      // same parameter names.
      if (dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFLTARE SET NUMITEM = :NUMITEM, BASE = :BASE, ALIQUOTA = :ALIQUOTA, "
                                         "VALOR = :VALOR, TARE = :TARE, REDUCAO = :REDUCAO, VLRCTB = :VLRCTB WHERE "
                                         "NUNOTA = :N AND SEQUENCIA = :S"),
                          det) == 0)
        dm_.dba.ExecSQL(QStringLiteral("INSERT INTO TGFLTARE (NUNOTA, SEQUENCIA, NUMITEM, BASE, ALIQUOTA, VALOR, TARE, "
                                       "REDUCAO, VLRCTB) VALUES (:N, :S, :NUMITEM, :BASE, :ALIQUOTA, :VALOR, :TARE, "
                                       ":REDUCAO, :VLRCTB)"),
                        det);
    }
    // Each computation updates only the TARE columns it computed.
    if (saida) {
      if (!resumo.isEmpty()) observacao = tareROI::Acrescenta(observacao, TextoResumo(resumo));
      dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFLIV SET VLRTARE = :TARE, VLRCTBTARE = :CTB, VLRICMSTARE = :ICMS, "
                                     "OBSERVACAO = :OBS WHERE NUNOTA = :N AND SEQUENCIA = :S AND ORIGEM = :O"),
                      {{QStringLiteral("TARE"), conv::NumDe(totalTare)},
                       {QStringLiteral("CTB"), conv::NumDe(totalCtb)},
                       {QStringLiteral("ICMS"), conv::NumDe(totalICMS)},
                       {QStringLiteral("OBS"), conv::Txt(observacao)}, chave[0], chave[1], chave[2]});
    } else {
      dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFLIV SET VLRCTBTARE = :CTB, BASEICMSTARE = :BASE, VLRICMSTARE = :ICMS "
                                     "WHERE NUNOTA = :N AND SEQUENCIA = :S AND ORIGEM = :O"),
                      {{QStringLiteral("CTB"), conv::NumDe(totalCtb)},
                       {QStringLiteral("BASE"), conv::NumDe(totalBase)},
                       {QStringLiteral("ICMS"), conv::NumDe(totalICMS)}, chave[0], chave[1], chave[2]});
    }
  } catch (const std::exception& e) {
    // The generation that began the transaction undoes it; the message
    // names the note.
    throw Exception(QStringLiteral("Erro ao calcular o TARE da nota de número único %1: %2")
                        .arg(nuNota)
                        .arg(QString::fromUtf8(e.what())));
  }
}

// Keeps the TGFLREA row in step with its book row: written when the query finds an applicable REA
// rate, deleted when it does not. The book row must already be stored, because its values and date
// are read from TGFLIV.
void TdmTareROI::GravaLivroREA(qint64 nuNota, int sequencia, const QString& origem) {
  const conv::Binds chave{{QStringLiteral("N"), conv::Int(nuNota)},
                          {QStringLiteral("S"), conv::Int(sequencia)},
                          {QStringLiteral("O"), conv::Txt(origem)}};
  try {
    // Accepts exits, and entries only when TIPMOV is "D". The rate version is the latest one
    // registered up to the movement date, and ATIVO is tested on that version alone: if it is
    // inactive, no older version takes its place and the query returns nothing.
    const QVariantMap r = conv::Linha(
        dm_.dba,
        QStringLiteral(
            "SELECT LIV.CODCFO, LIV.VLRCTB, LIV.UFORIGEM, LIV.UFDESTINO, CAB.TIPMOV, REA.NUMITEMREA, REA.ALIQEXT, "
            "REA.ALIQINT FROM TGFLIV LIV JOIN TGFCAB CAB ON CAB.NUNOTA = LIV.NUNOTA "
            "JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER "
            "JOIN TGFITE ITE ON ITE.NUNOTA = LIV.NUNOTA AND ITE.SEQUENCIA = LIV.SEQUENCIA "
            "JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD "
            "JOIN TGFREA REA ON REA.NUMITEMREA = PRO.NUMITEMREA AND REA.DHCAD = (SELECT MAX(R2.DHCAD) FROM TGFREA R2 "
            "WHERE R2.NUMITEMREA = PRO.NUMITEMREA AND R2.DHCAD <= LIV.DHMOV) "
            "WHERE LIV.NUNOTA = :N AND LIV.SEQUENCIA = :S AND LIV.ORIGEM = :O AND LIV.CODCFO <> 0 "
            "AND (LIV.ENTSAI = 'S' OR (LIV.ENTSAI = 'E' AND CAB.TIPMOV = 'D')) AND TPO.TEMREAICMS = 'S' "
            "AND REA.ATIVO = 'S'"),
        chave);
    // A note recalculated after it stopped qualifying may still have a row from an earlier run, so
    // that row is removed.
    if (r.isEmpty()) {
      dm_.dba.ExecSQL(QStringLiteral("DELETE FROM TGFLREA WHERE NUNOTA = :N AND SEQUENCIA = :S AND ORIGEM = :O"), chave);
      return;
    }
    const Decimal base = conv::Quantia(r.value(QStringLiteral("VLRCTB")));
    const bool interestadual = conv::Texto(r, "UFORIGEM") != conv::Texto(r, "UFDESTINO");
    // Different origin and destination states select the external rate, equal ones the internal
    // rate.
    const Decimal aliq = conv::Quantia(r.value(interestadual ? QStringLiteral("ALIQEXT") : QStringLiteral("ALIQINT")));
    // Base and value keep the sign of the book row; the direction goes into ATUALREA, -1 for
    // TIPMOV "D" and 1 for the rest. A 1000.00 row at a 3 % rate stores 30.00 either way.
    const conv::Binds valores{chave[0],
                              chave[1],
                              chave[2],
                              {QStringLiteral("ITEM"), conv::Int(conv::Inteiro(r, "NUMITEMREA"))},
                              {QStringLiteral("CFOP"), conv::Int(conv::Inteiro(r, "CODCFO"))},
                              {QStringLiteral("BASE"), conv::NumDe(base)},
                              {QStringLiteral("ALIQ"), conv::NumDe(aliq)},
                              {QStringLiteral("VALOR"), conv::NumDe(tareROI::R2(base.Percentual(aliq)))},
                              {QStringLiteral("ATUAL"), conv::Int(conv::Texto(r, "TIPMOV") == QLatin1String("D") ? -1 : 1)}};
    // Same update-then-insert scheme as TGFLTARE, but the key also includes the origin.
    if (dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFLREA SET NUMITEMREA = :ITEM, CODCFO = :CFOP, BASE = :BASE, "
                                       "ALIQUOTA = :ALIQ, VALOR = :VALOR, ATUALREA = :ATUAL WHERE NUNOTA = :N AND "
                                       "SEQUENCIA = :S AND ORIGEM = :O"),
                        valores) == 0)
      dm_.dba.ExecSQL(QStringLiteral("INSERT INTO TGFLREA (NUNOTA, SEQUENCIA, ORIGEM, NUMITEMREA, CODCFO, BASE, "
                                     "ALIQUOTA, VALOR, ATUALREA) VALUES (:N, :S, :O, :ITEM, :CFOP, :BASE, :ALIQ, "
                                     ":VALOR, :ATUAL)"),
                      valores);
  } catch (const std::exception& e) {
    // The error text is filled in last, so a percent sequence inside it is not taken for a
    // placeholder. Throwing again lets the caller stop and deal with the transaction.
    throw Exception(QStringLiteral("Erro ao gravar o REA da nota de número único %1: %2")
                        .arg(nuNota)
                        .arg(QString::fromUtf8(e.what())));
  }
}

}  // namespace livros
