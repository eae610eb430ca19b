// Registers 61 and 61R of the state file (documents issued without a
// fiscal printer, by day, and their products by month) and 70 and 71
// (transport documents and the notes they carried).
#include <map>
#include <tuple>

#include "base/DmTSI.h"
#include "fiscal/sintegra/DmSintegra.h"
#include "fiscal/sintegra/Sintegra.h"
#include "platform/Exception.h"

namespace sintegra {

namespace {
namespace registros61 {

Decimal Val(const QVariantMap& l, const char* c) { return conv::Quantia(l.value(QLatin1String(c))); }
QString Txt(const QVariantMap& l, const char* c) { return conv::Texto(l, c); }
qint64 Int(const QVariantMap& l, const char* c) { return conv::Inteiro(l, c); }
// A null date becomes 0, the value the date formatters then receive.
TDateTime Quando(const QVariantMap& l, const char* c) {
  const QVariant v = l.value(QLatin1String(c));
  return conv::Nulo(v) ? 0 : os::FromQDateTime(v.toDateTime());
}

// UF, CNPJ and registration of one party of a transport document.
struct TParte {
  QString UF, CNPJ, IE;
};
// The suffix selects the party's columns: with TOM it reads UFTOM, CGCTOM and so on. The temporary
// Latin-1 bytes live until conv::Texto returns, so the pointer passed to it is valid during the
// call.
TParte Parte(const QVariantMap& l, const QString& sufixo) {
  const auto c = [&](const char* nome) { return conv::Texto(l, (QLatin1String(nome) + sufixo).toLatin1().constData()); };
  return {AlinhaEsquerda(c("UF"), 2), ZerosEsquerda(SoNumerosPR(c("CGC")), 14),
          FormataInscricao(c("TIPPESSOA"), c("CLASSIFICMS"), c("INSCESTAD"))};
}

}  // namespace registros61
}  // namespace

// Writes one line per row of the query, which already brings the first and last number and the
// amounts, so nothing is summed here. Register 61R below does its own grouping.
int TGeradorSintegra::GeraRegistro61() {
  using namespace registros61;
  const QString tipo = QStringLiteral("61");
  Progresso(tipo, QString());
  const TFiltroNotas f{o_.Empresa, o_.Inicio, o_.Fim, o_.Entradas, o_.Saidas, o_.UF, o_.ModoROI};
  int n = 0;
  for (const QVariantMap& l : consultas_->Reg61(f)) {
    const QString dia = DataArquivo(Quando(l, "DHMOV"));
    // The first and last numbers in six digits like every other register.
    const QString linha = tipo + Espacos(14) + Espacos(14) + dia +
                          AlinhaEsquerda(ModeloFiscal(static_cast<int>(Int(l, "CODMODDOC"))), 2) +
                          AlinhaEsquerda(SerieNota(conv::TextoBruto(l, "SERIENOTA")), 3) + Espacos(2) +
                          Numero6(Int(l, "NUMINI")) + Numero6(Int(l, "NUMFIM")) + Quantia(Val(l, "VLRCTB"), 13) +
                          Quantia(Val(l, "BASEICMS"), 13) + Quantia(Val(l, "VLRICMS"), 12) +
                          Quantia(Val(l, "ISENTASICMS"), 13) + Quantia(Val(l, "OUTRASICMS"), 13) +
                          Quantia(Val(l, "ALIQICMS"), 4) + QLatin1Char(' ');
    // Quantia takes the full width of its field, unlike Mascara, which takes the integer digits
    // and the decimals apart: Quantia(x, 13) and Mascara(x, 10, 3) both fill 13 positions. With
    // the final space the line closes at 126.
    Grava(tipo, linha, dia, 126);
    ++n;
  }
  return n;
}

// Sums the rows in a sorted map and writes afterwards, so the lines follow the order of the map's
// key whatever order the query returns.
int TGeradorSintegra::GeraRegistro61R() {
  using namespace registros61;
  const QString tipo = QStringLiteral("61R");
  Progresso(tipo, QString());
  const TFiltroNotas f{o_.Empresa, o_.Inicio, o_.Fim, o_.Entradas, o_.Saidas, o_.UF, o_.ModoROI};
  // Product, rate, tax code and month, in that order.
  struct TSoma {
    Decimal Qtd, Ctb, Base;
  };
  std::map<std::tuple<qint64, qint64, qint64, QString>, TSoma> grupos;
  for (const QVariantMap& l : consultas_->Reg61R(f)) {
    // Year before month makes the text sort by time: 202312 comes before 202401. The line turns it
    // round, so 202403 is written as 032024.
    const QString mes = os::ToQDate(Quando(l, "DHMOV")).toString(QStringLiteral("yyyyMM"));
    // The rate enters the key as whole hundredths, 18.00 as 1800, so it compares exactly as an
    // integer. A new key starts from an empty sum.
    TSoma& s = grupos[{Int(l, "CODPROD"), Val(l, "ALIQICMS").EmUnidades(2), Int(l, "CODTRIB"), mes}];
    s.Qtd += Val(l, "QTDNEG");
    s.Ctb += Val(l, "VLRCTB");
    s.Base += Val(l, "BASEICMS");
  }
  int n = 0;
  for (const auto& [chave, s] : grupos) {
    const auto& [codProd, aliq, codTrib, mes] = chave;
    // The tax code is not written but stays in the key, so a product sold under two codes at the
    // same rate in a month gives two lines.
    Q_UNUSED(codTrib);
    const QString codigo = CodigoProdutoArquivo(QString::number(codProd));
    // Registered so that GeraRegistro75 describes the product.
    RegistraProduto75(codProd, codigo.trimmed());
    const QString linha = tipo + mes.mid(4, 2) + mes.left(4) + codigo + Mascara(s.Qtd, 10, 3) +
                          Mascara(s.Ctb, 14, 2) + Mascara(s.Base, 14, 2) +
                          Mascara(Decimal::DeUnidades(aliq, 2), 2, 2) + Espacos(54);
    // Grava receives type 61 although the line itself begins with 61R.
    Grava(QStringLiteral("61"), linha, mes, 126);
    ++n;
  }
  return n;
}

// Writes one line per query row. The company's state is passed to the query as well, since it also
// decides whether the line gets its longer form.
int TGeradorSintegra::GeraRegistro70() {
  using namespace registros61;
  const QString tipo = QStringLiteral("70");
  Progresso(tipo, QString());
  const TFiltroNotas f{o_.Empresa, o_.Inicio, o_.Fim, o_.Entradas, o_.Saidas, o_.UF, o_.ModoROI};
  const bool pe = EmpresaPE();
  const bool v0 = leiaute_ == 0;
  int n = 0;
  for (const QVariantMap& l : consultas_->Reg70(f, pe)) {
    const qint64 nuNota = Int(l, "NUNOTA");
    const QString numero = Numero6(Int(l, "NUMNOTA"));
    const int cfop = static_cast<int>(Int(l, "CODCFO"));
    // The 2002 layout has three positions for the CFOP.
    if (v0 && cfop > 999)
      throw Exception(QStringLiteral("Registro 70 da nota %1: o CFOP %2 não cabe nas três posições do leiaute de "
                                     "2002. O arquivo não foi gerado.")
                          .arg(numero)
                          .arg(cfop));
    const TParceiroArquivo p = IdentificaParceiro(Txt(l, "EMPPARC"), Txt(l, "ORIGEM"), Int(l, "CODPARC"));
    // CFOP and document value share 17 positions: 3 and 14 in layout 0, 4 and 13 in the others, so
    // the fields after them stay in place. The last letter is S for a negative NUNOTA and N
    // otherwise.
    QString linha = tipo + p.CNPJ + p.IE + DataArquivo(Quando(l, "DHMOV")) + p.UF +
                    AlinhaEsquerda(ModeloFiscal(static_cast<int>(Int(l, "CODMODDOC"))), 2) +
                    AlinhaEsquerda(SerieNota(conv::TextoBruto(l, "SERIENOTA")), 1).left(1) + Espacos(2) + numero +
                    IntToStrZero(cfop, v0 ? 3 : 4) + Quantia(Val(l, "VLRCTB"), v0 ? 14 : 13) +
                    Quantia(Val(l, "BASEICMS"), 14) + Quantia(Val(l, "VLRICMS"), 14) +
                    Quantia(Val(l, "ISENTASICMS"), 14) + Quantia(Val(l, "OUTRASICMS"), 14) + QStringLiteral("2") +
                    (nuNota < 0 ? QStringLiteral("S") : QStringLiteral("N"));
    // PE adds 29 positions, 8 of date, 12 of NUMLANC, 4 of rate and 5 zeros, which takes the line
    // from 126 to 155. The date is filled for entries; other documents get eight zeros.
    if (pe)
      linha += (Txt(l, "ENTSAI") == QLatin1String("E") ? DataArquivo(Quando(l, "DHMOV")) : QStringLiteral("00000000")) +
               AlinhaEsquerda(Txt(l, "NUMLANC"), 12) + Quantia(Val(l, "ALIQICMS"), 4) + QStringLiteral("00000");
    Grava(tipo, linha, numero, pe ? 155 : 126);
    ++n;
  }
  return n;
}

// Each line joins a transport document with one note it carried: the columns ending in NCT belong
// to the note, the others to the document.
int TGeradorSintegra::GeraRegistro71() {
  using namespace registros61;
  // Only a carrier writes the cargo it carried.
  if (!o_.Reg71 || Txt(FlagsEmpresa(), "TRANSPORTADORA") != QLatin1String("S")) return 0;
  const QString tipo = QStringLiteral("71");
  Progresso(tipo, QString());
  const TFiltroNotas f{o_.Empresa, o_.Inicio, o_.Fim, o_.Entradas, o_.Saidas, o_.UF, o_.ModoROI};
  int n = 0;
  for (const QVariantMap& l : consultas_->Reg71(f)) {
    const TParte tom = Parte(l, QStringLiteral("TOM"));
    // The taker is the fallback, used when the conditions below find neither a sender nor a
    // recipient to report.
    TParte outra = tom;
    // The second party should differ from the taker where possible. With taker 20, recipient 20
    // and sender 10 the sender is written; with taker 10 and recipient 20, the recipient. Without
    // a sender code the recipient is used even if it is the taker.
    if (Int(l, "CODPARCREMETENTE") != 0 && Int(l, "CODPARCTOM") == Int(l, "CODPARCDEST"))
      outra = Parte(l, QStringLiteral("REM"));
    else if (Int(l, "CODPARCDEST") != 0)
      outra = Parte(l, QStringLiteral("DES"));
    const QString numero = Numero6(Int(l, "NUMNOTA"));
    // The note's issue date goes through DataOuZeros, as Quando returns 0 when it is missing. Both
    // parties take the same widths, 2 for UF and 14 for CNPJ and registration, and the 12 spaces
    // complete 126.
    const QString linha = tipo + tom.CNPJ + tom.IE + DataArquivo(Quando(l, "DHMOV")) + tom.UF +
                          AlinhaEsquerda(ModeloFiscal(static_cast<int>(Int(l, "CODMODDOC"))), 2) +
                          AlinhaEsquerda(SerieNota(conv::TextoBruto(l, "SERIENOTA")), 3) + numero + outra.UF +
                          outra.CNPJ + outra.IE + DataOuZeros(Quando(l, "DTEMISSAONCT")) +
                          AlinhaEsquerda(ModeloFiscal(static_cast<int>(Int(l, "CODMODDOCNCT"))), 2) +
                          AlinhaEsquerda(SerieNota(conv::TextoBruto(l, "SERIENCT")), 3) +
                          Numero6(Int(l, "NUMERONCT")) + Quantia(Val(l, "VLRNOTANCT"), 14) + Espacos(12);
    Grava(tipo, linha, numero, 126);
    ++n;
  }
  return n;
}

}  // namespace sintegra
