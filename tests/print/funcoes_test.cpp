// The template printer's module as it is made (parameters, settings key,
// evaluator and its datasets) and the template functions.
#include <QTemporaryDir>

#include "base/servicos/IDmSuvinil.h"
#include "platform/db/Field.h"
#include "platform/os/SettingsStore.h"
#include "print/frmRich.h"
#include "print/funcoesImpressao.h"
#include "tests/print/ImpressaoTest.h"

namespace {

// Scope guard for one process environment variable: the constructor sets or removes it and the
// destructor puts the earlier state back, so a test that ends early on an ASSERT still leaves the
// environment as it was.
class FnVariavelAmbiente {
 public:
  // The old state is read in the initialisers, before the body changes it. A null QByteArray
  // removes the variable, while an empty but non-null one sets it to an empty value.
  FnVariavelAmbiente(const char* nome, const QByteArray& valor) : nome_(nome), antes_(qgetenv(nome)), tinha_(qEnvironmentVariableIsSet(nome)) {
    if (valor.isNull()) qunsetenv(nome);
    else qputenv(nome, valor);
  }
  // tinha_ keeps "was not set" apart from "was set to empty"; antes_ alone would turn an unset
  // variable into an empty one.
  ~FnVariavelAmbiente() {
    if (tinha_) qputenv(nome_, antes_);
    else qunsetenv(nome_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the guard; the tests here pass string
  // literals.
  const char* nome_;
  QByteArray antes_;
  bool tinha_;
};

class FnSuvinilTeste : public TdmSuvinil {
 public:
  using TdmSuvinil::TdmSuvinil;
  QString DescricaoBase(qint64 nuNota, int sequencia) override {
    return QStringLiteral("BASE %1/%2").arg(nuNota).arg(sequencia);
  }
  QString DescricaoColorantes(qint64 nuNota, int sequencia) override {
    // The leading blank is what separates the description from the caller's prefix, as in "Cor:"
    // giving "Cor: AZ 2 ...".
    return QStringLiteral(" AZ 2 VM 1 (%1/%2)").arg(nuNota).arg(sequencia);
  }
};

}  // namespace

using FuncoesTemplatePrinterE2E = ImpressaoTest;

TEST(ChaveRegistroTemplatePrinterE2E, SufixoDoClienteDeTerminal) {
  struct Caso {
    QByteArray cliente;
    const char* chave;
  };
  // An unset client name and one of blanks both give the plain key. Otherwise the name is trimmed
  // and upper-cased before it becomes the last section: " ts01 " ends as TS01.
  const Caso casos[] = {
      {QByteArray(), "\\SOFTWARE\\TOVRELA\\ESTOQUE"},
      {QByteArray("   "), "\\SOFTWARE\\TOVRELA\\ESTOQUE"},
      {QByteArray(" ts01 "), "\\SOFTWARE\\TOVRELA\\ESTOQUE\\TS01"},
  };
  for (const Caso& c : casos) {
    // Declared inside the loop so that each case restores the variable before the next one sets
    // it.
    FnVariavelAmbiente v("CLIENTNAME", c.cliente);
    EXPECT_EQ(TfrmFuncoesImpressao::ChaveRegistroDoAmbiente(), QString::fromLatin1(c.chave)) << c.cliente.constData();
  }
  // The key is a section of the settings store: what is written under it
  // reads back.
  QTemporaryDir pasta;
  // Declared after pasta, so it is destroyed first: the variable stops naming the temporary
  // directory before that directory is removed.
  FnVariavelAmbiente config("DATAVARRO_CONFIG", pasta.path().toUtf8());
  const QString chave = QStringLiteral("\\SOFTWARE\\TOVRELA\\ESTOQUE\\TS01");
  os::SettingsStore::WriteString(chave, QStringLiteral("Impressora"), QStringLiteral("lpt1:"));
  EXPECT_EQ(os::SettingsStore::ReadString(chave, QStringLiteral("Impressora")), QStringLiteral("lpt1:"));
  // The value must not show up in the parent section, or terminals would share one printer choice.
  EXPECT_FALSE(os::SettingsStore::ValueExists(QStringLiteral("\\SOFTWARE\\TOVRELA\\ESTOQUE"), QStringLiteral("Impressora")));
}

TEST_P(FuncoesTemplatePrinterE2E, CriacaoLeParametrosEChaveDoCliente) {
  // ORDITENS has a row of the NF-e keys already.
  Db().ExecSQL(QStringLiteral("UPDATE TSIPAR SET INTEIRO = 3 WHERE CHAVE = 'ORDITENS' AND CODUSU = 0"));
  // The rows go in before the module is built because the checks below follow construction with no
  // loading call between: the constructor itself has to fill Param.
  Db().ExecSQL(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, TEXTO) VALUES ('_MVEN', 0, 'T', '#,##0.000')"));
  Db().ExecSQL(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, LOGICO) VALUES ('ICMSPANASMPS', 0, 'L', 'S')"));
  // A stored zero is not taken as a line width; the check below expects 78 in its place.
  Db().ExecSQL(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, INTEIRO) VALUES ('TAMLINHAOBS', 0, 'I', 0)"));
  FnVariavelAmbiente v("CLIENTNAME", "ts02");
  TfrmFuncoesImpressao m(*dm);
  EXPECT_EQ(m.Param.OrdItens, 3);
  EXPECT_EQ(m.Param.MascaraValor, QStringLiteral("#,##0.000"));
  EXPECT_EQ(m.Param.MascaraQtd, QStringLiteral("##,###.00"));  // missing: the default
  EXPECT_TRUE(m.Param.IcmsPanasMps);
  EXPECT_FALSE(m.Param.VOrdAline);
  EXPECT_EQ(m.Param.TamLinhaObs, 78);
  EXPECT_FALSE(m.PastaTrabalho.isEmpty());
  EXPECT_EQ(TfrmFuncoesImpressao::ChaveRegistro(), QStringLiteral("\\SOFTWARE\\TOVRELA\\ESTOQUE\\TS02"));
  EXPECT_TRUE(m.GuardaNumeroNota);
  EXPECT_FALSE(m.MantemEscolhaImpressora);
}

TEST_P(FuncoesTemplatePrinterE2E, AvaliadorLigadoAsVariaveisEAosConjuntosNaOrdem) {
  // Compares addresses, not contents: the evaluator works on the module's own variable list, so a
  // variable defined later is seen without copying.
  EXPECT_EQ(imp->Avaliador.Variaveis, &imp->Variaveis);
  QStringList nomes;
  for (db::DataSet* ds : imp->Avaliador.DataSets) nomes << ds->objectName();
  // The sets that exist, in the order expressions search them.
  // (The weighing record joins only with the storage module on.)
  const char* const ordem[] = {"TGFCAB", "TGFPAR", "TGFFIN", "TGFIPI", "TGFPRO", "TGFGRU", "TGFLOC", "TGFITE",
                               "TGFITEDEST", "TGFVEN", "TGFVEI", "TGFCPL", "TGFVOA", "TGFTOP", "TGFTPV", "TGFCTT",
                               "TSIEMP", "TGFCOT", "TGFITC", "TSIUSU", "TCSPRJ", "ACADEMICO", "TCSOSE", "TCSITE",
                               "queTransp", "TCSCON", "TGFORD", "TGFSER", "TGFCLL", "TGFMP", "queITEReceituario",
                               "quelTGAARTS", "TSICAR", "queResultComValor", "queResultAnalise", "queTGFNFSE",
                               "TGFNat"};
  QStringList esperados;
  // Keeps the fixed order but drops names the module has no dataset for, so the comparison holds
  // for whichever optional sets were created.
  for (const char* n : ordem)
    if (imp->findChild<db::DataSet*>(QLatin1String(n))) esperados << QLatin1String(n);
  // Guards against an empty pass: if no dataset were found, both lists would be empty and still
  // compare equal.
  EXPECT_TRUE(esperados.contains(QStringLiteral("TGFITE")));
  EXPECT_EQ(nomes, esperados);
  EXPECT_EQ(imp->DataSetsAvaliador, imp->Avaliador.DataSets);

  // A set the module gains later joins at its place.
  auto* tgfpar = new db::Query(imp.get(), &dm->dba);
  // Sets are looked up by object name among the module's children, so the name must be given
  // before the list is filled again.
  tgfpar->setObjectName(QStringLiteral("TGFPAR"));
  imp->PreencheDataSetsAvaliador();
  // Stops the test here if the list is too short, since at(1) below needs a second element.
  ASSERT_GE(imp->Avaliador.DataSets.size(), 2);
  // Index 1 because TGFPAR comes right after TGFCAB in the search order, although it was created
  // last.
  EXPECT_EQ(imp->Avaliador.DataSets.at(1), tgfpar);
}

// The row really holds both secrets and the query asks for every column, so their absence from the
// opened set comes from the module and not from missing data.
TEST_P(FuncoesTemplatePrinterE2E, UsuarioNuncaLevaSenhaAoAvaliador) {
  Db().ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO, SENHASMTP) VALUES (7, 'ANA', 'segredo', 'smtp')"));
  auto* tsiusu = new db::Query(imp.get(), &dm->dba);
  tsiusu->setObjectName(QStringLiteral("TSIUSU"));
  tsiusu->SQL = QStringList{QStringLiteral("SELECT *"), QStringLiteral("FROM TSIUSU"), QStringLiteral("WHERE CODUSU = 7")};
  // The SQL is in place before this call and the set is opened only after it; the field checks
  // below are made for that order.
  imp->PreencheDataSetsAvaliador();
  tsiusu->Open();
  EXPECT_EQ(imp->Avaliador.Avalia(QStringLiteral("TSIUSU.NOMEUSU")).ComoTexto(), QStringLiteral("ANA"));
  EXPECT_EQ(tsiusu->FindField(QStringLiteral("INTERNO")), nullptr);
  EXPECT_EQ(tsiusu->FindField(QStringLiteral("SENHASMTP")), nullptr);
  // Naming the hidden column must give an error result, not an empty text that a template would
  // print unnoticed.
  EXPECT_EQ(imp->Avaliador.Avalia(QStringLiteral("TSIUSU.INTERNO")).tipo, expr::TipoResultado::Erro);
}

TEST(SemColunasSecretasTemplatePrinterE2E, ListaDeSelecao) {
  // The table's full column list, needed to expand "*" into names; INTERNO and SENHASMTP are the
  // two that must not come through.
  const QStringList colunas{QStringLiteral("CODUSU"), QStringLiteral("NOMEUSU"), QStringLiteral("INTERNO"),
                            QStringLiteral("SENHASMTP")};
  struct Caso {
    const char* sql;
    const char* esperado;
  };
  // A star expands to the columns left after the secrets go, keeping any "U." prefix. A secret
  // named outright becomes NULL under its own name or alias, so the position and field name
  // survive. The comma-free subselect shows that a FROM inside parentheses does not end the outer
  // list. With no star and no secret, the text stays as it was, without even the added line break.
  const Caso casos[] = {
      {"SELECT * FROM TSIUSU WHERE CODUSU = :CODUSU", "SELECT CODUSU, NOMEUSU\nFROM TSIUSU WHERE CODUSU = :CODUSU"},
      {"SELECT U.CODUSU, U.INTERNO, U.NOMEUSU FROM TSIUSU U", "SELECT U.CODUSU, NULL AS INTERNO, U.NOMEUSU\nFROM TSIUSU U"},
      {"SELECT DISTINCT U.*, G.NOME FROM TSIUSU U, TSIGRU G", "SELECT DISTINCT U.CODUSU, U.NOMEUSU, G.NOME\nFROM TSIUSU U, TSIGRU G"},
      {"SELECT (SELECT MAX(X) FROM T) AS M, SENHASMTP AS S FROM TSIUSU", "SELECT (SELECT MAX(X) FROM T) AS M, NULL AS S\nFROM TSIUSU"},
      {"SELECT CODUSU, NOMEUSU FROM TSIUSU", "SELECT CODUSU, NOMEUSU FROM TSIUSU"},
  };
  for (const Caso& c : casos) {
    const QStringList uma = SemColunasSecretas(QString::fromLatin1(c.sql).split(QLatin1Char('\n')), colunas);
    EXPECT_EQ(uma.join(QLatin1Char('\n')), QString::fromLatin1(c.esperado)) << c.sql;
    // Matters because the evaluator's dataset list can be filled more than once for the same
    // module: "NULL AS INTERNO" must not be rewritten again.
    EXPECT_EQ(SemColunasSecretas(uma, colunas), uma) << "a second pass changes nothing: " << c.sql;
  }
}

TEST_P(FuncoesTemplatePrinterE2E, IniciaLimpaRemetenteEVariaveis) {
  // IniciaFuncoesImpressao takes no module argument, so the checks on imp mean something only if
  // imp is the shared module.
  ASSERT_EQ(&FuncoesImpressao(), imp.get());  // the first module made is the shared one
  imp->EmailRemetente = QStringLiteral("vendas@exemplo.com.br");
  imp->Variaveis.Define(QStringLiteral("nomcli"), QStringLiteral("'X'"));
  IniciaFuncoesImpressao();
  EXPECT_TRUE(imp->EmailRemetente.isEmpty());
  EXPECT_FALSE(imp->Variaveis.Existe(QStringLiteral("nomcli")));
}

// ---- template functions ------------------------------------------------------------

class FuncoesModeloTemplatePrinterE2E : public ImpressaoTest {
 protected:
  void SetUp() override {
    ImpressaoTest::SetUp();
    // Valor evaluates the functions by name, so they have to be registered before the test body
    // runs.
    RegistraFuncoesImpressao();
  }
  void TearDown() override {
    // The factory registered by a test outlives its body; clearing it here keeps the next test
    // from starting with the fake paint module.
    RegistroDmSuvinil::Registra({});
    ImpressaoTest::TearDown();
  }
  // The text of the expression, or "#ERRO" when it gives an error result.
  QString Valor(const QString& expressao) {
    // The error type is tested before the text is taken, which keeps a failed expression ("#ERRO")
    // distinct from a valid empty result such as SUVINILBASE without its module.
    const expr::Resultado r = imp->Avaliador.Avalia(expressao);
    if (r.tipo == expr::TipoResultado::Erro) return QStringLiteral("#ERRO");
    return r.ComoTexto();
  }
  void Confere(const std::vector<std::pair<const char*, const char*>>& casos) {
    // Both sides are read as UTF-8 because some expected texts hold accents, such as "Não ".
    // EXPECT lets the remaining cases run after a failure.
    for (const auto& [expressao, esperado] : casos)
      EXPECT_EQ(Valor(QString::fromUtf8(expressao)), QString::fromUtf8(esperado)) << expressao;
  }
};

// PADL right-aligns: 'AB' at width 4 gains two blanks on the left, while 'ABCDEF' at 3 keeps its
// first three characters. A width of zero, a number in place of the text or a missing argument is
// an error.
TEST_P(FuncoesModeloTemplatePrinterE2E, PadlELinha) {
  Confere({
      {"PADL('ABCDEF', 3)", "ABC"},
      {"PADL('AB', 4)", "  AB"},
      {"PADL('AB', 0)", "#ERRO"},
      {"PADL(12, 4)", "#ERRO"},
      {"PADL('AB')", "#ERRO"},
      // 25 characters, word-wrapped at 10: "um dois ", "tres ", "quatro ", "cinco"
      {"LINHA('um dois tres quatro cinco', 10, 1)", "um dois   "},
      {"LINHA('um dois tres quatro cinco', 10, 2)", "tres      "},
      {"LINHA('um dois tres quatro cinco', 10, 4)", "cinco     "},
      {"LINHA('um dois tres quatro cinco', 10, 9)", "          "},
      {"LINHA('abcde fgh', 5, 1)", "abcde"},         // a blank right after the width
      {"LINHA('abcde fgh', 5, 2)", "fgh  "},
      {"LINHA('abcdefghijkl', 5, 2)", "fghij"},      // no blank: cut hard
      {"LINHA('  a;b; c;;d ', 3, 3, ';')", "c  "},  // the rest is trimmed after each separator
      {"LINHA('a;b; c;;d', 3, 4, ';')", "   "},
      {"LINHA('a;b; c;;d', 3, 5, ';')", "d  "},
      {"LINHA('a;b', 3, 6, ';')", "   "},
      {"LINHA('abc', 3, 0)", "#ERRO"},
      {"LINHA('abc', 0, 1)", "#ERRO"},
      {"LINHA('abc', 3, 1, ';;')", "#ERRO"},
      {"LINHA('abc', 3, 1, 5)", "#ERRO"},
      {"LINHA(1, 3, 1)", "#ERRO"},
      {"LINHA('abc', 3)", "#ERRO"},
  });
}

TEST(LinhaTemplatePrinterE2E, TextoLongoERtf) {
  // Nothing is lost beyond 2,000 characters.
  const QString longo = QString(2100, QLatin1Char('x')) + QStringLiteral(" fim");
  EXPECT_EQ(LinhaDoTexto(longo, 100, 22), QStringLiteral("fim").leftJustified(100));
  EXPECT_EQ(LinhaDoTexto(longo, 100, 21), QString(100, QLatin1Char('x')));
  // Rich text is read as its plain text.
  const QString rtf = QStringLiteral(
      "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0\\green0\\blue0;}"
      "\\f0\\fs20 Cl\\'e1usula primeira}");
  // The width counts decoded characters: the escape \'e1 is one letter, so "Cláusula" plus its
  // blank makes exactly 9.
  EXPECT_EQ(LinhaDoTexto(rtf, 9, 1), QStringLiteral("Cláusula "));
  EXPECT_EQ(LinhaDoTexto(rtf, 9, 2), QStringLiteral("primeira "));
}

TEST(RtfTemplatePrinterE2E, TextoSimples) {
  struct Caso {
    const char* rtf;
    const char* texto;
  };
  const Caso casos[] = {
      {"{\\rtf1\\ansi Ol\\'e1 mundo}", "Olá mundo"},
      {"{\\rtf1{\\fonttbl{\\f0\\fswiss Arial;}}{\\*\\generator Teste;}\\pard um\\par dois\\line tres}", "um\r\ndois\r\ntres"},
      {"{\\rtf1 a\\tab b \\{c\\} d\\\\e}", "a\tb {c} d\\e"},
      {"{\\rtf1\\uc1 pre\\u231?o \\u8364? {\\info{\\title T\\'edtulo}}fim\\par\\par}", "preço € fim"},
      {"{\\rtf1 {\\b negrito}\\b0  normal}", "negrito normal"},
      {"{\\rtf1\\ansi\\ansicpg1252 {\\*\\expandedcolortbl;;}x\\~y}", "x y"},
  };
  for (const Caso& c : casos)
    EXPECT_EQ(TextoDeRtf(QString::fromUtf8(c.rtf)), QString::fromUtf8(c.texto)) << c.rtf;
}

TEST_P(FuncoesModeloTemplatePrinterE2E, ImpostosDaNota) {
  Db().ExecSQL(QStringLiteral("INSERT INTO TGFIMC (CODIMP, DESCRICAO, NOMEIMP) VALUES (5, 'Taxa', 'FUNRURAL')"));
  Db().ExecSQL(QStringLiteral("INSERT INTO TGFIMN (NUNOTA, SEQUENCIA, CODIMP, BASE, VALOR) VALUES (77, 1, 5, 1000, 23)"));
  // Sequence 0 has a zero base, the case where working out the rate would divide by zero; " 0,00%"
  // is expected.
  Db().ExecSQL(QStringLiteral("INSERT INTO TGFIMN (NUNOTA, SEQUENCIA, CODIMP, BASE, VALOR) VALUES (77, 0, 5, 0, 4.5)"));
  // Same tax and sequence on another note: if the lookup ignored the note number, the 9 could
  // replace or join the 23 expected for note 77.
  Db().ExecSQL(QStringLiteral("INSERT INTO TGFIMN (NUNOTA, SEQUENCIA, CODIMP, BASE, VALOR) VALUES (78, 1, 5, 10, 9)"));
  // Without the open note there is no answer.
  EXPECT_EQ(Valor(QStringLiteral("IMPOSTOS(5, 1, 'V')")), QStringLiteral("#ERRO"));
  // The function takes the note number from the open TGFCAB. Reading 77 from the tax table itself
  // saves creating a whole note header, and the sequence filter leaves a single row.
  imp->TGFCAB->SQL = QStringList{QStringLiteral("SELECT NUNOTA FROM TGFIMN WHERE NUNOTA = 77 AND SEQUENCIA = 1")};
  imp->TGFCAB->Open();
  // The last argument picks the answer in either case: v the value, b the base, a the rate (23 /
  // 1000 = 2,30%), n the name; another letter falls back to the value. Values are right-aligned to
  // 12 characters and the base to 14. A tax the note lacks gives zero, while tax code 0 is an
  // error.
  Confere({
      {"IMPOSTOS(5, 1, 'v')", "       23,00"},
      {"IMPOSTOS(5, 1, 'X')", "       23,00"},
      {"IMPOSTOS(5, 1, 'b')", "      1.000,00"},
      {"IMPOSTOS(5, 1, 'a')", " 2,30%"},
      {"IMPOSTOS(5, 1, 'n')", "FUNRURAL"},
      {"IMPOSTOS(5, 1.0, 'V')", "       23,00"},
      {"IMPOSTOS(5, 0, 'V')", "        4,50"},
      {"IMPOSTOS(5, 0, 'A')", " 0,00%"},  // zero base
      {"IMPOSTOS(6, 1, 'V')", "        0,00"},
      {"IMPOSTOS(0, 1, 'V')", "#ERRO"},
      {"IMPOSTOS('5', 1, 'V')", "#ERRO"},
      {"IMPOSTOS(5, 'um', 'V')", "#ERRO"},
      {"IMPOSTOS(5, 1, 2)", "#ERRO"},
      {"IMPOSTOS(5, 1)", "#ERRO"},
  });
}

TEST_P(FuncoesModeloTemplatePrinterE2E, Grau1GrupoESuvinil) {
  // The mask splits the 7 digits as 1, 2 and 4, so 1020003 reads 1.02.0003. Its first level is the
  // leading digit with the rest zeroed: 1000000.
  dm->HierGrupoProd.Mascara = QStringLiteral("9.99.9999");
  dm->HierGrupoProd.Largura = 7;
  Confere({
      {"Grau1Grupo(1020003)", "1000000"},
      {"Grau1Grupo(3000000)", "3000000"},
      {"Grau1Grupo('1020003')", "#ERRO"},
  });
  // Checked apart because Confere compares only text and could not tell an integer result from a
  // string of digits.
  EXPECT_EQ(imp->Avaliador.Avalia(QStringLiteral("Grau1Grupo(2990001)")).tipo, expr::TipoResultado::Inteiro);

  // Without the tinted-paint module the descriptions are empty.
  Confere({{"SUVINILCOLORANTE(10, 2, '  Cor:')", "Cor:"}, {"SUVINILBASE(10, 2)", ""}});
  // Registered after the module exists and after a first evaluation, so the functions must look
  // the factory up again rather than remember that there was none.
  RegistroDmSuvinil::Registra([] { return new FnSuvinilTeste(); });
  Confere({
      {"SUVINILCOLORANTE(10, 2, '  Cor:')", "Cor: AZ 2 VM 1 (10/2)"},
      {"SUVINILBASE(10, 2)", "BASE 10/2"},
      {"SUVINILBASE('10', 2)", "#ERRO"},
      {"SUVINILBASE(10)", "#ERRO"},
      {"SUVINILCOLORANTE(10, 2)", "#ERRO"},
      {"SUVINILCOLORANTE(10, 2, 3)", "#ERRO"},
  });
}

TEST_P(FuncoesModeloTemplatePrinterE2E, LoteInfoPeloTipoDoAtributo) {
  const char* const atributos[] = {
      "INSERT INTO TCIEST (CODPROD, TITULO, TIPO) VALUES (10, 'SACOS', 'I')",
      "INSERT INTO TCIEST (CODPROD, TITULO, TIPO) VALUES (10, 'TRATADO', 'L')",
      "INSERT INTO TCIEST (CODPROD, TITULO, TIPO) VALUES (10, 'PUREZA', 'N')",
      "INSERT INTO TCIEST (CODPROD, TITULO, TIPO) VALUES (10, 'COLHEITA', 'D')",
      "INSERT INTO TCIEST (CODPROD, TITULO, TIPO) VALUES (10, 'ORIGEM', 'T')",
      "INSERT INTO TCIEST (CODPROD, TITULO, TIPO) VALUES (10, 'LIMPO', 'L')",
      "INSERT INTO TGFLOT (CODPROD, CODEMP, CODLOCAL, CONTROLE, TITULO, INTEIRO) VALUES (10, 1, 0, 'L1', 'SACOS', 42)",
      "INSERT INTO TGFLOT (CODPROD, CODEMP, CODLOCAL, CONTROLE, TITULO, LOGICO) VALUES (10, 1, 0, 'L1', 'TRATADO', 'S')",
      "INSERT INTO TGFLOT (CODPROD, CODEMP, CODLOCAL, CONTROLE, TITULO, LOGICO) VALUES (10, 1, 0, 'L1', 'LIMPO', 'N')",
      "INSERT INTO TGFLOT (CODPROD, CODEMP, CODLOCAL, CONTROLE, TITULO, NUMERO) VALUES (10, 1, 0, 'L1', 'PUREZA', 98.5)",
      "INSERT INTO TGFLOT (CODPROD, CODEMP, CODLOCAL, CONTROLE, TITULO, DATA) VALUES (10, 1, 0, 'L1', 'COLHEITA', '2026-03-05 00:00:00')",
      "INSERT INTO TGFLOT (CODPROD, CODEMP, CODLOCAL, CONTROLE, TITULO, TEXTO) VALUES (10, 1, 0, 'L1', 'ORIGEM', 'Fazenda Boa Vista')",
      "INSERT INTO TGFLOT (CODPROD, CODEMP, CODLOCAL, CONTROLE, TITULO, TEXTO) VALUES (10, 1, 0, 'L2', 'ORIGEM', 'Outro lote')",
  };
  for (const char* s : atributos) Db().ExecSQL(QString::fromLatin1(s));
  // The item fillers place the batch query on the current item.
  db::Query& lot = *imp->queTGFLOT;
  // LOTEINFO receives just a title and a width; product, company, location and batch come from
  // these parameters, so all four are set before any expression runs.
  lot.ParamByName(QStringLiteral("CODPROD")).SetAsInteger(10);
  lot.ParamByName(QStringLiteral("CODEMP")).SetAsInteger(1);
  lot.ParamByName(QStringLiteral("CODLOCAL")).SetAsInteger(0);
  lot.ParamByName(QStringLiteral("CONTROLE")).SetAsString(QStringLiteral("L1"));
  // The value is formatted by type, then padded on the right or cut to the width: 98.5 becomes
  // "98,5  " at 6, and 'Fazenda Boa Vista' becomes "Fazenda" at 7.
  Confere({
      {"LOTEINFO('SACOS', 5)", "42   "},
      {"LOTEINFO('TRATADO', 4)", "Sim "},
      {"LOTEINFO('LIMPO', 4)", "Não "},
      {"LOTEINFO('PUREZA', 6)", "98,5  "},
      {"LOTEINFO('COLHEITA', 10)", "05/03/2026"},
      {"LOTEINFO('ORIGEM', 7)", "Fazenda"},
      {"LOTEINFO('SEM', 3)", "   "},  // no such attribute: blank
      {"LOTEINFO('ORIGEM')", "#ERRO"},
      {"LOTEINFO(1, 3)", "#ERRO"},
  });
}

// TEST_P bodies run only for suites that are instantiated, so a new parameterised fixture needs
// its own line here; the plain TEST cases above do not.
DV_DB_TEST_SUITE(FuncoesTemplatePrinterE2E);
DV_DB_TEST_SUITE(FuncoesModeloTemplatePrinterE2E);
