// The supplier NF-e reader: roots, leading bytes, refusals, numbers on any
// regional setting, the ICMS groups and IPI by unit.
#include <gtest/gtest.h>

#include <QFile>
#include <memory>

#include "commercial/purchasing/leitorNFe.h"
#include "platform/Exception.h"
#include "platform/os/Regional.h"
#include "tests/support/Erros.h"
#include "tests/support/Fixtures.h"

namespace {

QString ArquivoLeitor(const char* nome) { return dvtest::PastaFixtures() + QStringLiteral("/nfe/") + QString::fromLatin1(nome); }

// Returns the refusal message, or an empty string when the bytes were accepted. Each call uses a
// new reader, so no case sees the state of another. Exceptions of other types pass through and
// fail the test.
QString Erro(const QByteArray& bytes, qint64 limite = nfe::kTamanhoMaximoPadrao) {
  try {
    nfe::TLeitorNFe l(limite);
    l.Carrega(bytes);
  } catch (const Exception& e) {
    return e.Message();
  }
  return QString();
}

// Builds the smallest note the tests need, with one item worth 100.00. The first argument goes
// inside the ICMS element and the second beside it, so a caller passes the IPI with its own outer
// tag.
QByteArray Det(const QByteArray& icms, const QByteArray& ipi = {}) {
  return "<NFe><infNFe Id=\"NFe1\"><det nItem=\"1\"><prod><vProd>100.00</vProd></prod><imposto><ICMS>" + icms +
         "</ICMS>" + ipi + "</imposto></det></infNFe></NFe>";
}

// The returned reference points into the tree held by the reader, so it must be used before the
// reader loads again or is destroyed. The XML must contain a det, as the pointer is not checked.
const nfe::TElementoNFe& PrimeiroDet(nfe::TLeitorNFe& l, const QByteArray& xml) {
  l.Carrega(xml);
  return *l.InfNFe()->Filho(QStringLiteral("det"));
}

// A dash keeps a value that was not read apart from one read as 0.00.
QString D(const std::optional<num::Decimal>& v) { return v ? v->Texto(2) : QStringLiteral("-"); }

}  // namespace

TEST(SupplierNfeReader, ProcessedFileWithByteOrderMarkAndBareRoot) {
  nfe::TLeitorNFe l;
  l.CarregaArquivo(ArquivoLeitor("nfe_proc_bom.xml"));
  EXPECT_EQ(l.Chave(), QStringLiteral("35110212345678000199550010000012341000012347"));
  EXPECT_EQ(l.InfNFe()->TextoDe(QStringLiteral("emit/xNome")), QString::fromUtf8("Distribuidora Açaí Ltda"));
  // The path helpers differ: FilhosChamados collects children by name, while Descendente follows a
  // path separated by slashes.
  EXPECT_EQ(l.InfNFe()->FilhosChamados(QStringLiteral("det")).size(), 2);
  EXPECT_EQ(l.InfNFe()->Descendente(QStringLiteral("cobr"))->FilhosChamados(QStringLiteral("dup")).size(), 3);
  // Leading blanks before the declaration; a bare NFe root declared
  // ISO-8859-1 is decoded by its declaration.
  QFile f(ArquivoLeitor("nfe_latin1.xml"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // XML allows a declaration only at the very start, so the blanks have to be skipped before
  // parsing. Raw bytes are passed, not a QString, because the encoding is known only from the
  // declaration.
  l.Carrega("   \t" + f.readAll());
  EXPECT_EQ(l.InfNFe()->TextoDe(QStringLiteral("emit/enderEmit/xMun")), QString::fromUtf8("São Paulo"));
  EXPECT_EQ(l.InfNFe()->Descendente(QStringLiteral("det/prod"))->FilhosChamados(QStringLiteral("med")).size(), 2);
  // A path that leads nowhere gives a null pointer, not an exception.
  EXPECT_TRUE(l.InfNFe()->Descendente(QStringLiteral("det/prod/semelhante")) == nullptr);
}

TEST(SupplierNfeReader, Refusals) {
  QFile ent(ArquivoLeitor("nfe_entidade.xml")), outro(ArquivoLeitor("nfe_outro.xml"));
  ASSERT_TRUE(ent.open(QIODevice::ReadOnly) && outro.open(QIODevice::ReadOnly));
  EXPECT_EQ(Erro(QByteArray()), QStringLiteral("Arquivo vazio."));
  EXPECT_EQ(Erro(outro.readAll()), QString::fromUtf8("NFe não encontrada no arquivo."));
  // An NFe element alone is not enough: without infNFe the answer is the same as for a file of
  // another kind.
  EXPECT_EQ(Erro("<nfeProc><NFe/></nfeProc>"), QString::fromUtf8("NFe não encontrada no arquivo."));
  EXPECT_TRUE(Erro(ent.readAll()).contains(QStringLiteral("entidades")));
  EXPECT_TRUE(Erro("<NFe><infNFe>&ext;</infNFe></NFe>").size() > 0);
  // Only the beginning is compared, since the rest of the text may depend on the parser.
  EXPECT_TRUE(Erro("<NFe><infNFe></NFe>").startsWith(QStringLiteral("Erro na leitura do XML")));
  // The sample is 134 bytes long, so a limit of 20 refuses it and a limit of 1000 lets it through.
  EXPECT_TRUE(Erro(Det("<ICMS00/>"), 20).contains(QStringLiteral("limite de 20 bytes")));
  EXPECT_TRUE(Erro(Det("<ICMS00/>"), 1000).isEmpty());
}

TEST(SupplierNfeReader, NumbersWithAPointOnACommaLocaleAndDates) {
  // The separator is global state shared by the whole process. It is set to each value in turn to
  // show that Numero ignores it, and is restored before the dates are checked.
  os::Regional().DecimalSeparator = QLatin1Char(',');
  EXPECT_EQ(nfe::Numero(QStringLiteral("1234.5678")).Texto(4), QStringLiteral("1234.5678"));
  // Exact decimal arithmetic: 30 units at scale 2 are 0.30, while the same product in doubles
  // gives 0.30000000000000004.
  EXPECT_EQ(nfe::Numero(QStringLiteral("0.10")) * num::Decimal::Inteiro(3), num::Decimal::DeUnidades(30, 2));
  EXPECT_TRUE(nfe::Numero(QString()).Zero());
  // The comma is refused even while it is the regional separator, because the file format uses the
  // point.
  EXPECT_THROW(nfe::Numero(QStringLiteral("12,50")), EConvertError);
  os::Regional().DecimalSeparator = QLatin1Char('.');
  EXPECT_EQ(nfe::Numero(QStringLiteral("7.25")).Texto(2), QStringLiteral("7.25"));
  os::ResetRegional();
  EXPECT_EQ(*nfe::Data(QStringLiteral("2011-02-15")), QDate(2011, 2, 15));
  // An empty date gives no value, unlike an empty number, which gives zero.
  EXPECT_FALSE(nfe::Data(QString()).has_value());
  EXPECT_THROW(nfe::Data(QStringLiteral("15/02/2011")), EConvertError);
}

TEST(SupplierNfeReader, IcmsGroups) {
  // Both blocks are placed in every group, whether it uses them or not. A dash in the table
  // therefore means that the reader left the value out, not that the file lacked it.
  const QByteArray proprio = "<vBC>100.00</vBC><pICMS>18.00</pICMS><vICMS>18.00</vICMS>";
  const QByteArray st = "<vBCST>50.00</vBCST><vICMSST>9.00</vICMSST>";
  // One expected reading. The CST is a column of its own because it comes from the element and not
  // from the group's name: ICMS40 is read here with 41, and ICMSPart with 90.
  struct Caso {
    const char* grupo;
    const char* cst;
    const char* base;
    const char* aliq;
    const char* st;
  };
  // Base/rate of the own ICMS and base of the substitution as read ("-":
  // not carried by the group even when the file has it).
  const Caso casos[] = {{"ICMS00", "00", "100.00", "18.00", "-"},   {"ICMS10", "10", "100.00", "18.00", "50.00"},
                        {"ICMSPart", "90", "100.00", "18.00", "50.00"}, {"ICMS20", "20", "100.00", "18.00", "-"},
                        {"ICMS30", "30", "-", "-", "50.00"},         {"ICMS40", "41", "-", "-", "-"},
                        {"ICMS51", "51", "100.00", "18.00", "-"},    {"ICMS60", "60", "-", "-", "50.00"},
                        {"ICMS70", "70", "100.00", "18.00", "50.00"}, {"ICMS90", "90", "100.00", "18.00", "50.00"}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.grupo);
    nfe::TLeitorNFe l;
    const QByteArray g = QByteArray(c.grupo);
    const nfe::TICMSItem r =
        nfe::LeICMS(PrimeiroDet(l, Det("<" + g + "><CST>" + c.cst + "</CST>" + proprio + st + "</" + g + ">")));
    EXPECT_EQ(r.Grupo, QString::fromLatin1(c.grupo));
    EXPECT_EQ(r.CST, QString::fromLatin1(c.cst));
    EXPECT_EQ(D(r.Base), QString::fromLatin1(c.base));
    EXPECT_EQ(D(r.Aliquota), QString::fromLatin1(c.aliq));
    EXPECT_EQ(D(r.BaseST), QString::fromLatin1(c.st));
  }
  nfe::TLeitorNFe l;
  // ICMSPart of another CST is refused.
  try {
    nfe::LeICMS(PrimeiroDet(l, Det("<ICMSPart><CST>20</CST></ICMSPart>")));
    // Reached only when nothing was thrown. It records the failure without throwing, so the
    // handler below does not run.
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("ICMSPart com CST diferente de 10 e de 90."));
  }
  // ICMS60 without its own substitution base takes the retained values.
  const nfe::TICMSItem ret = nfe::LeICMS(PrimeiroDet(
      l, Det("<ICMS60><CST>60</CST><vBCST></vBCST><vBCSTRet>80.00</vBCSTRet><vICMSSTRet>14.40</vICMSSTRet></ICMS60>")));
  // The empty vBCST counts as absent, so vBCSTRet is used. In the table above, ICMS60 carries a
  // filled vBCST of 50.00, and that one is taken.
  EXPECT_EQ(D(ret.BaseST), QStringLiteral("80.00"));
  EXPECT_EQ(D(ret.ValorST), QStringLiteral("14.40"));
  // No group: nothing read.
  EXPECT_TRUE(nfe::LeICMS(PrimeiroDet(l, Det("<Outro/>"))).Grupo.isEmpty());
}

TEST(SupplierNfeReader, IpiByUnitAndByValue) {
  nfe::TLeitorNFe l;
  const nfe::TIPIItem unidade = nfe::LeIPI(
      PrimeiroDet(l, Det("", "<IPI><IPITrib><CST>50</CST><qUnid>10</qUnid><vUnid>0.65</vUnid><vIPI>6.50</vIPI></IPITrib></IPI>")),
      nfe::Numero(QStringLiteral("129.997")));
  // IPI by unit has no base or rate in the file, only 10 x 0.65 = 6.50.
  EXPECT_TRUE(unidade.PorUnidade);
  // Both figures are derived from the second argument: 129.997 becomes a base of 130.00 in cents,
  // and 6.50 over 130.00 is a rate of 5.00 percent.
  EXPECT_EQ(D(unidade.Base), QStringLiteral("130.00"));
  EXPECT_EQ(D(unidade.Aliquota), QStringLiteral("5.00"));
  // With a base of zero there is nothing to divide by, so the rate is zero.
  EXPECT_TRUE(nfe::LeIPI(PrimeiroDet(l, Det("", "<IPI><IPITrib><CST>50</CST><vIPI>6.50</vIPI></IPITrib></IPI>")),
                         num::Decimal())
                  .Aliquota->Zero());
  const nfe::TIPIItem valor = nfe::LeIPI(
      PrimeiroDet(l, Det("", "<IPI><IPITrib><CST>50</CST><vBC>100.00</vBC><pIPI>10.00</pIPI><vIPI>10.00</vIPI></IPITrib></IPI>")),
      num::Decimal());
  // The group has its own vBC and pIPI, so it is read by value and the zero passed as second
  // argument does no harm.
  EXPECT_FALSE(valor.PorUnidade);
  EXPECT_EQ(D(valor.Valor), QStringLiteral("10.00"));
  const nfe::TIPIItem nt = nfe::LeIPI(PrimeiroDet(l, Det("", "<IPI><IPINT><CST>53</CST></IPINT></IPI>")), num::Decimal());
  EXPECT_TRUE(nt.Presente);
  EXPECT_EQ(nt.CST, QStringLiteral("53"));
  // The IPINT group carries a CST but no amount, which is reported as no value and not as zero.
  EXPECT_FALSE(nt.Valor.has_value());
}

// Nesting: a file nested past the reader's limit is refused with its
// message, one at the limit is read; a tree far deeper than any stack
// could release recursively goes without a crash.
TEST(SupplierNfeReader, DeepNestingRefusedAndReleasedWithoutRecursion) {
  // The a elements lie inside NFe and infNFe, so the total depth is niveis + 2. That is why the
  // accepted case subtracts 2 from the limit.
  auto arquivo = [](int niveis) {
    return QByteArray("<NFe><infNFe Id=\"NFe1\">") + QByteArray("<a>").repeated(niveis) +
           QByteArray("</a>").repeated(niveis) + QByteArray("</infNFe></NFe>");
  };
  nfe::TLeitorNFe l;
  EXPECT_NO_THROW(l.Carrega(arquivo(nfe::kProfundidadeMaxima - 2)));
  EXPECT_EQ(dvtest::MensagemDe([&] { l.Carrega(arquivo(200000)); }),
            QString::fromUtf8("O arquivo XML tem elementos aninhados além de 64 níveis, o que não é aceito."));
  // The tree is built by hand because the reader would refuse such a depth. Each element owns its
  // children through unique_ptr, so plain destruction would use a stack frame or more per level, a
  // million levels deep.
  auto raiz = std::make_unique<nfe::TElementoNFe>();
  // Follows the deepest element without owning it; raiz alone keeps the chain alive.
  nfe::TElementoNFe* e = raiz.get();
  for (int i = 0; i < 1000000; ++i) {
    e->Filhos.push_back(std::make_unique<nfe::TElementoNFe>());
    e = e->Filhos.back().get();
  }
  raiz.reset();
  SUCCEED();
}

// The access key's check digit (modulo 11 over the first 43 digits).
TEST(SupplierNfeReader, AccessKeyCheckDigit) {
  // Weights 2 to 9 repeat from the right over the first 43 digits. The sum is 521, 521 mod 11 is
  // 4, and 11 - 4 = 7, the last digit.
  EXPECT_TRUE(nfe::ChaveValida(QStringLiteral("35110212345678000199550010000012341000012347")));
  EXPECT_FALSE(nfe::ChaveValida(QStringLiteral("35110212345678000199550010000012341000012345")));
  // The same key one digit short, then one digit too long, then the right length made of letters:
  // length and digits matter as well as the check digit.
  EXPECT_FALSE(nfe::ChaveValida(QStringLiteral("3511021234567800019955001000001234100001234")));
  EXPECT_FALSE(nfe::ChaveValida(QStringLiteral("351102123456780001995500100000123410000123470")));
  EXPECT_FALSE(nfe::ChaveValida(QString(44, QLatin1Char('A'))));
  // Remainders 0 and 1 give the digit 0.
  EXPECT_TRUE(nfe::ChaveValida(QStringLiteral("00000000000000000000000000000000000000000000")));
}
