// Electronic-invoice questions about a note, its status texts, and which
// lines of a note with kits are printed.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "base/servicos/IDmNFE.h"
#include "platform/db/Catalogue.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "tests/base/DmTSITest.h"

namespace {

using db::FieldType;

// Source literals are read as UTF-8, so accented texts such as "Produção" compare correctly;
// fromLatin1 would turn each accented letter into two characters.
QString U(const char* s) { return QString::fromUtf8(s); }

// Fixture that inserts operations, notes and settings as table rows and then lets dm answer from
// them. The status field lives apart, in a small memory table, because the text methods take a
// field and a note number.
class ListasNFe : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    status_.setObjectName(QStringLiteral("rxmStatus"));
    status_.FieldDefs = {{QStringLiteral("STATUS"), FieldType::String, 1, false}};
    status_.Open();
    // The record is opened and not posted, so Status() can keep writing to STATUS in the same
    // record throughout a test.
    status_.Append();
  }
  // One timestamp serves both TGFTOP.DHALTER and TGFCAB.DHTIPOPER. A note names its operation by
  // code and version together, so the two values have to be equal for the note to find its row.
  QDateTime Versao() const { return QDateTime(QDate(2024, 3, 1), QTime(10, 30, 0)); }
  // Leaving out nfse binds an invalid QVariant, so the operation then carries no service-invoice
  // setting.
  void Top(int cod, const char* tipMov, const QVariant& nfe, const QVariant& nfse = QVariant()) {
    Db().ExecSQL(QStringLiteral("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, NFE, NFSE) VALUES (:C, :D, :T, :N, :S)"),
                 {{QStringLiteral("C"), {cod, FieldType::Integer}},
                  {QStringLiteral("D"), {Versao(), FieldType::DateTime}},
                  {QStringLiteral("T"), {QString::fromLatin1(tipMov), FieldType::String}},
                  {QStringLiteral("N"), {nfe, FieldType::String}},
                  {QStringLiteral("S"), {nfse, FieldType::String}}});
  }
  // Notes always belong to company 1, the row that Empresa() changes. Without modelo the document
  // model stays unset, which is a case of its own in NotaEhNFeOuDeTerceiro.
  void Nota(int nuNota, int top, const QVariant& modelo = QVariant()) {
    Db().ExecSQL(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, CODMODDOCNOTA) "
                                "VALUES (:N, 1, :T, :D, :M)"),
                 {{QStringLiteral("N"), {nuNota, FieldType::Integer}},
                  {QStringLiteral("T"), {top, FieldType::Integer}},
                  {QStringLiteral("D"), {Versao(), FieldType::DateTime}},
                  {QStringLiteral("M"), {modelo, FieldType::Integer}}});
  }
  // This is an UPDATE, so it relies on company 1 being there already and may be called again in
  // the middle of a test to change the answer.
  void Empresa(const char* nfe, const char* nfse) {
    Db().ExecSQL(QStringLiteral("UPDATE TGFEMP SET NFE = :N, NFSE = :S WHERE CODEMP = 1"),
                 {{QStringLiteral("N"), {QString::fromLatin1(nfe), FieldType::String}},
                  {QStringLiteral("S"), {QString::fromLatin1(nfse), FieldType::String}}});
  }
  // A plain INSERT for user 0: a test calls it once for a key and changes the value afterwards
  // with an UPDATE, as ModoPadraoSegueOParametroGeral does.
  void Parametro(const char* chave, const QVariant& inteiro, const QString& texto = QString()) {
    Db().ExecSQL(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, INTEIRO, TEXTO) VALUES (:K, 0, 'T', :I, :T)"),
                 {{QStringLiteral("K"), {QString::fromLatin1(chave), FieldType::String}},
                  {QStringLiteral("I"), {inteiro, FieldType::Integer}},
                  {QStringLiteral("T"), {texto, FieldType::String}}});
  }
  // Returns the one shared field, so each call overwrites the letter of the call before. Use the
  // result at once; two references held together would show the same letter.
  db::Field& Status(const char* letra) {
    db::Field& f = status_.FieldByName(QStringLiteral("STATUS"));
    f.SetAsString(QString::fromLatin1(letra));
    return f;
  }
  db::MemoryTable status_;
};

// Note 1 is the company's own: company setting "2" with operation setting "C". Notes 2 to 5 share
// operation 20, marked "T", and differ only in the model: unset, 55 and 57 count as third-party,
// while 1 does not.
TEST_P(ListasNFe, NotaEhNFeOuDeTerceiro) {
  Empresa("2", "N");
  Top(10, "V", "C");
  Top(20, "C", "T");
  Nota(1, 10);
  Nota(2, 20);
  Nota(3, 20, 55);
  Nota(4, 20, 57);
  Nota(5, 20, 1);
  EXPECT_TRUE(dm->NotaEhNFe(1));
  EXPECT_FALSE(dm->NotaEhNFeTerceiro(1));
  for (int n : {2, 3, 4}) {
    EXPECT_FALSE(dm->NotaEhNFe(n)) << n;
    EXPECT_TRUE(dm->NotaEhNFeTerceiro(n)) << n;
  }
  EXPECT_FALSE(dm->NotaEhNFeTerceiro(5));
  EXPECT_FALSE(dm->NotaEhNFe(99));  // no such note
  EXPECT_FALSE(dm->NotaEhNFe(0));
  // Only the company changes here; operation 10 still says "C". The answer for note 1 turns false,
  // so both settings have to agree.
  Empresa("N", "N");
  EXPECT_FALSE(dm->NotaEhNFe(1));
}

// These methods are static and work on the setting values alone, so no operation or note is
// inserted.
TEST_P(ListasNFe, ConfiguracoesDeEmpresaEOperacao) {
  for (const char* s : {"1", "2"}) EXPECT_TRUE(TDmTSI::EmpresaUsaNFe(QString::fromLatin1(s)));
  for (const char* s : {"", "0", "N", "3"}) EXPECT_FALSE(TDmTSI::EmpresaUsaNFe(QString::fromLatin1(s)));
  for (const char* s : {"N", "C", "A"}) EXPECT_TRUE(TDmTSI::TOPUsaNFe(QString::fromLatin1(s)));
  for (const char* s : {"", "T", "S"}) EXPECT_FALSE(TDmTSI::TOPUsaNFe(QString::fromLatin1(s)));
  struct Caso {
    const char *modelo, *empresa, *top;
    bool esperado;
  } casos[] = {{"65", "S", "S", false}, {"55", "S", "N", false}, {"55", "S", "", true},
               {"55", "N", "S", true},  {"55", "N", "", false}, {"", "S", "S", false}};
  // A filled operation setting beats the company: model 55 with company "S" and operation "N"
  // gives false, and company "N" with operation "S" gives true. Model 65 gives false even when
  // both say "S".
  for (const Caso& c : casos)
    EXPECT_EQ(TDmTSI::UsaVlrLiqItemNFe(U(c.modelo), U(c.empresa), U(c.top)), c.esperado)
        << c.modelo << c.empresa << c.top;
  status_.FieldByName(QStringLiteral("STATUS")).SetAsString(QStringLiteral("1"));
  EXPECT_EQ(TDmTSI::TpAmbNFeGetText(status_.FieldByName(QStringLiteral("STATUS"))), U("Produção"));
  EXPECT_EQ(TDmTSI::TpAmbNFeGetText(Status("2")), U("Homologação"));
  EXPECT_EQ(TDmTSI::TpAmbNFeGetText(Status("3")), QString());
}

// Three notes cover the kinds: note 1 may be sent both as NF-e and as NFS-e, note 2 has a
// third-party operation, and note 3 has an operation whose "X" settings fit neither.
TEST_P(ListasNFe, TextosDeStatus) {
  Empresa("1", "2");
  Top(10, "V", "N", "N");
  Top(20, "C", "T");
  Top(30, "V", "X", "X");
  Nota(1, 10);
  Nota(2, 20);
  Nota(3, 30);
  const std::pair<const char*, const char*> comuns[] = {
      {"I", "Enviada"}, {"D", "DENEGADA"}, {"A", "Aprovada"}, {"E", "Aguardando Autoriz."},
      {"R", "Aguardando Correção"}, {"V", "Com erro de Validação"}, {"P", "Pendente de Retorno"}};
  // For these letters both methods give the same text on note 1, so one table serves the two.
  for (const auto& [letra, texto] : comuns) {
    EXPECT_EQ(dm->StatusNFeGetText(Status(letra), 1), U(texto)) << letra;
    EXPECT_EQ(dm->StatusNFSeGetText(Status(letra), 1), U(texto)) << letra;
  }
  // "S" has a text only on the NF-e side; the NFS-e method falls back to the text of a note not
  // yet sent.
  EXPECT_EQ(dm->StatusNFeGetText(Status("S"), 1), QStringLiteral("Enviada DPEC"));
  EXPECT_EQ(dm->StatusNFSeGetText(Status("S"), 1), U("Não enviada"));
  // "L" is the reverse case. On note 3, which is no NFS-e, the NFS-e method still returns the
  // letter's own text, so a known letter goes before the kind of note. The NF-e method does not
  // know "L" and answers by the kind.
  EXPECT_EQ(dm->StatusNFSeGetText(Status("L"), 3), QStringLiteral("Lote rejeitado"));
  EXPECT_EQ(dm->StatusNFeGetText(Status("L"), 3), U("Não é NF-e"));
  // From here the letter stays the same and the note decides: 1 is not sent, 2 is third-party, 3
  // is not an electronic invoice, and note number 0 is answered like 3.
  EXPECT_EQ(dm->StatusNFeGetText(Status(""), 1), U("Não enviada"));
  EXPECT_EQ(dm->StatusNFeGetText(Status(""), 2), QStringLiteral("NF-e Terceiro"));
  EXPECT_EQ(dm->StatusNFeGetText(Status(""), 3), U("Não é NF-e"));
  EXPECT_EQ(dm->StatusNFeGetText(Status(""), 0), U("Não é NF-e"));
  EXPECT_EQ(dm->StatusNFSeGetText(Status(""), 1), U("Não enviada"));
  EXPECT_EQ(dm->StatusNFSeGetText(Status(""), 3), U("Não é NFS-e"));
  EXPECT_EQ(dm->StatusNFSeGetText(Status(""), 0), U("Não é NFS-e"));
  EXPECT_TRUE(dm->NotaEhNFSe(1));
  EXPECT_FALSE(dm->NotaEhNFSe(3));
}

TEST_P(ListasNFe, NFSePorArquivoTextoSoComAColunaAdicional) {
  Empresa("1", "1");
  Top(10, "V", "N", "N");
  Nota(1, 10);
  // The column AD_NFSE has not been added yet, and the question must answer false instead of
  // failing on an unknown column.
  EXPECT_FALSE(dm->NotaNFSePorTxt(1));
  Db().ExecSQL(QStringLiteral("ALTER TABLE TGFTOP ADD AD_NFSE CHAR(1)"));
  // The ALTER TABLE went straight to the database, so whatever the catalogue holds about TGFTOP is
  // dropped before the column is looked for again.
  dm->dba.Catalog().Invalidate();
  EXPECT_FALSE(dm->NotaNFSePorTxt(1));
  Db().ExecSQL(QStringLiteral("UPDATE TGFTOP SET AD_NFSE = 'S'"));
  EXPECT_TRUE(dm->NotaNFSePorTxt(1));
  // Every operation now has 'S', so false for note 0 and for the absent note 2 comes from the
  // missing note, not from the setting.
  EXPECT_FALSE(dm->NotaNFSePorTxt(0));
  EXPECT_FALSE(dm->NotaNFSePorTxt(2));
}

TEST_P(ListasNFe, EmpresasQueGeramCTRC) {
  EXPECT_TRUE(dm->EmpresaGeraCTRC(1));  // no parameter: every company
  // The text lists one company per line, and those listed are the ones that answer false. The
  // blank before 5 does not matter. Codes are compared whole: 25 contains both listed digits and
  // still answers true.
  Parametro("G2KACTRC", 0, QStringLiteral("2\r\n 5\r\n"));
  EXPECT_FALSE(dm->EmpresaGeraCTRC(5));
  EXPECT_FALSE(dm->EmpresaGeraCTRC(2));
  EXPECT_TRUE(dm->EmpresaGeraCTRC(1));
  EXPECT_TRUE(dm->EmpresaGeraCTRC(25));
}

TEST_P(ListasNFe, ModuloNFeCriadoUmaVez) {
  // dmNFE is shared by the whole process, so a module left by an earlier test is removed first;
  // deleting a null pointer does nothing. The pointer clears itself when its object goes, which
  // the next assertion depends on.
  delete dmNFE.data();
  ASSERT_TRUE(dmNFE.isNull());
  dm->CriaDmNFE();
  ASSERT_FALSE(dmNFE.isNull());
  // The application object is the parent and therefore owns the module, so it does not die with
  // dm.
  EXPECT_EQ(dmNFE->parent(), QCoreApplication::instance());
  TdmNFE* primeiro = dmNFE.data();
  dm->CriaDmNFE();
  EXPECT_EQ(dmNFE.data(), primeiro);
  // Leaves no module behind for later tests, and shows that the shared pointer does not dangle.
  delete primeiro;
  EXPECT_TRUE(dmNFE.isNull());
}

// ---- kits ----------------------------------------------------------------------------

class ListasKit : public ListasNFe {
 protected:
  void SetUp() override {
    ListasNFe::SetUp();
    // Note 1: line 1 is a kit of lines 2 and 3 (product use "D"); line 4 is plain.
    for (int seq = 1; seq <= 4; ++seq)
      Db().ExecSQL(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, USOPROD) "
                                  "VALUES (1, :S, 1, :P, :U)"),
                   {{QStringLiteral("S"), {seq, FieldType::Integer}},
                    {QStringLiteral("P"), {100 + seq, FieldType::Integer}},
                    {QStringLiteral("U"), {(seq == 2 || seq == 3) ? QStringLiteral("D") : QStringLiteral("R"),
                                           FieldType::String}}});
    Db().ExecSQL(QStringLiteral("INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG) VALUES (1, 2, 1, 1)"));
    Db().ExecSQL(QStringLiteral("INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG) VALUES (1, 3, 1, 1)"));
    // Line 4 came from an order: a link to another note is no kit.
    Db().ExecSQL(QStringLiteral("INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG) VALUES (1, 4, 7, 4)"));
  }
  // The lines of note 1 that the condition keeps.
  QList<int> Linhas(const QString& condicao) {
    // The condition follows WHERE directly, so it must be empty or begin with AND, and it must
    // have been built for the alias ITE.
    db::Query q(nullptr, &dm->dba);
    q.SQL << QStringLiteral("SELECT ITE.SEQUENCIA FROM TGFITE ITE WHERE ITE.NUNOTA = 1") << condicao
          << QStringLiteral("ORDER BY ITE.SEQUENCIA");
    q.Open();
    QList<int> r;
    for (; !q.Eof(); q.Next()) r << static_cast<int>(q.Fields(0).AsInteger());
    return r;
  }
};

TEST_P(ListasKit, ItensDeKitEPulos) {
  EXPECT_TRUE(dm->ItemEhKit(1, 1));
  EXPECT_FALSE(dm->ItemEhKit(1, 2));
  EXPECT_FALSE(dm->ItemEhKit(7, 4));
  EXPECT_TRUE(TDmTSI::TipoImpKitPadrao(QString()));
  EXPECT_TRUE(TDmTSI::TipoImpKitPadrao(QStringLiteral("P")));
  EXPECT_FALSE(TDmTSI::TipoImpKitPadrao(QStringLiteral("K")));
  // Mode "K" skips components, known by use "D", and keeps the kit line. Mode "C" skips the kit
  // line and keeps its components.
  EXPECT_TRUE(dm->PulaItemKit(1, 2, QStringLiteral("K"), QStringLiteral("D")));
  EXPECT_FALSE(dm->PulaItemKit(1, 1, QStringLiteral("K"), QStringLiteral("R")));
  EXPECT_TRUE(dm->PulaItemKit(1, 1, QStringLiteral("C"), QStringLiteral("R")));
  EXPECT_FALSE(dm->PulaItemKit(1, 2, QStringLiteral("C"), QStringLiteral("D")));
  // With 0 stored, FiltroItensKit in mode "P" would drop the "D" lines, so the false answers below
  // show that PulaItemKit does not share that fallback.
  Parametro("IMPITENSNFE", 0);
  for (const char* modo : {"P", "", "T"})  // the general setting is not consulted
    EXPECT_FALSE(dm->PulaItemKit(1, 2, QString::fromLatin1(modo), QStringLiteral("D"))) << modo;
}

TEST_P(ListasKit, FiltroDosItensPeloModo) {
  EXPECT_EQ(dm->FiltroItensKit(QStringLiteral("K"), QStringLiteral("NF"), QStringLiteral("ITE")),
            QStringLiteral("AND ITE.USOPROD <> 'D'"));
  EXPECT_EQ(dm->FiltroItensKit(QStringLiteral("C"), QStringLiteral("NF"), QStringLiteral("I")),
            QStringLiteral("AND NOT EXISTS (SELECT 1 FROM TGFVAR VAR WHERE VAR.NUNOTA = I.NUNOTA AND "
                           "VAR.NUNOTAORIG = I.NUNOTA AND VAR.SEQUENCIAORIG = I.SEQUENCIA)"));
  EXPECT_EQ(dm->FiltroItensKit(QStringLiteral("T"), QStringLiteral("NF"), QStringLiteral("ITE")), QString());
  EXPECT_EQ(Linhas(dm->FiltroItensKit(QStringLiteral("K"), QString(), QStringLiteral("ITE"))), (QList<int>{1, 4}));
  EXPECT_EQ(Linhas(dm->FiltroItensKit(QStringLiteral("C"), QString(), QStringLiteral("ITE"))), (QList<int>{2, 3, 4}));
  try {
    // Mode "T" prints kit and components together and adds no condition for "NF", but for "CF" it
    // is refused with an exception.
    dm->FiltroItensKit(QStringLiteral("T"), QStringLiteral("CF"), QStringLiteral("ITE"));
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), U("TOP de Cupom Fiscal não pode estar configurada para imprimir Kit e Componentes."));
  }
  // The alias goes into the SQL text: only a plain name is taken.
  EXPECT_THROW(dm->FiltroItensKit(QStringLiteral("K"), QString(), QStringLiteral("ITE.X OR 1=1 --")), Exception);
}

TEST_P(ListasKit, ModoPadraoSegueOParametroGeral) {
  // No parameter reads as 0: kit lines.
  EXPECT_EQ(dm->FiltroItensKit(QStringLiteral("P"), QStringLiteral("CF"), QStringLiteral("ITE")),
            QStringLiteral("AND ITE.USOPROD <> 'D'"));
  // Value 1 acts like mode "C" and value 2, set below, like "T". With 2 the "CF" call returns an
  // empty filter; the refusal seen for an explicit "T" does not occur.
  Parametro("IMPITENSNFE", 1);
  EXPECT_EQ(Linhas(dm->FiltroItensKit(QString(), QStringLiteral("CF"), QStringLiteral("ITE"))), (QList<int>{2, 3, 4}));
  Db().ExecSQL(QStringLiteral("UPDATE TSIPAR SET INTEIRO = 2 WHERE CHAVE = 'IMPITENSNFE'"));
  EXPECT_EQ(dm->FiltroItensKit(QString(), QStringLiteral("CF"), QStringLiteral("ITE")), QString());
}

// GoogleTest runs TEST_P bodies only for instantiated suites, and a derived fixture is a suite of
// its own, so ListasKit needs its own line.
DV_DB_TEST_SUITE(ListasNFe);
DV_DB_TEST_SUITE(ListasKit);

}  // namespace
