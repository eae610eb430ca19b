// Note header variables: the party fillers (person and company
// registrations, the receiving and delivery address fallback, the blank
// form), contact, seller and executor, addressee, carrier and vehicle,
// observation lines and families, storage observations and the deposit
// split, transport documents, distance, item discounts, apportionment, bank
// account, operation and negotiation type versions, contract, the date in
// words and the whole header of a note.
#include <QCoreApplication>
#include <functional>

#include "base/servicos/IDmEst.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "tests/print/ImpressaoTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

// Base fixture of the header tests. A test inserts its rows with plain SQL, calls one loader of
// imp and compares the variables it leaves behind. The expected texts carry their padding, so a
// changed field width fails a test just as a wrong value does. The note, deposit and whole-header
// fixtures below derive from this one and share its helpers.
class CabecalhoNotePrintE2E : public ImpressaoTest {
 protected:
  // ASSERT_GE returns from the function it stands in, which must therefore return void. A negative
  // result is reported with the SQL text, but it leaves Exec and not the test, so the test goes on
  // without those rows and may report further failures.
  void Exec(const char* sql) { ASSERT_GE(Db().ExecSQL(QString::fromUtf8(sql)), 0) << sql; }
  QString V(const char* nome) { return imp->Variaveis.Consulta(QLatin1String(nome)).ComoTexto(); }
  // Shared address rows. A city's UF column holds the code of the state row, not its letters, so
  // "SP" is reached from city 10 through state 1, and "MG" from city 20 through state 2. No row
  // has code 0, which the tests use for a party without street, city or district.
  void Enderecos() {
    Exec("INSERT INTO TSIUFS (CODUF, UF) VALUES (1, 'SP'), (2, 'MG')");
    Exec("INSERT INTO TSICID (CODCID, NOMECID, UF) VALUES (10, 'SAO PAULO', 1), (20, 'UBERABA', 2)");
    Exec("INSERT INTO TSIBAI (CODBAI, NOMEBAI) VALUES (5, 'CENTRO'), (6, 'FABRICAS')");
    Exec("INSERT INTO TSIEND (CODEND, NOMEEND, TIPO) VALUES (7, 'PAULISTA', 'AV'), (8, 'DAS INDUSTRIAS', 'R')");
  }
};

// One column, IDENTINSCESTAD, feeds two variables: identi for a person ("F") and insjur for a
// company ("J"). The one that does not apply is written as 16 blanks, while insest takes the value
// for both.
TEST_P(CabecalhoNotePrintE2E, RegistroEstadualSegueOTipoDePessoa) {
  Enderecos();
  Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, RAZAOSOCIAL, TIPPESSOA, CGC_CPF, IDENTINSCESTAD, CODEND, NUMEND, "
       "COMPLEMENTO, CODCID, CODBAI, CEP, TELEFONE) VALUES "
       "(1, 'JOAO', 'JOAO DA SILVA', 'F', '12345678901', 'RG123', 7, '100', 'AP 1', 10, 5, '01310100', '01134567890'), "
       "(2, 'ACME', 'ACME LTDA', 'J', '12345678000199', 'IE999', 0, '', 'KM 5', 20, 0, '', '')");
  // Expected texts at full width: 16 characters for the registrations and 18 for cgccpf, the
  // length of a masked company number. A person's masked number has 14 characters and gets four
  // blanks behind it.
  struct Caso {
    int codParc;
    const char* identi;
    const char* insjur;
    const char* cgccpf;
  } casos[] = {{1, "RG123           ", "                ", "123.456.789-01    "},
               {2, "                ", "IE999           ", "12.345.678/0001-99"}};
  // Both partners load into the same names without a suffix, and the order matters: partner 1
  // leaves "RG123" in identi, so the blanks expected for partner 2 show that the loader overwrites
  // a value that does not apply instead of skipping it.
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.codParc);
    imp->CarregaParceiro(c.codParc, QString());
    EXPECT_EQ(V("identi"), QLatin1String(c.identi));
    EXPECT_EQ(V("insjur"), QLatin1String(c.insjur));
    EXPECT_EQ(V("insest").trimmed(), QLatin1String(c.codParc == 1 ? "RG123" : "IE999"));
    EXPECT_EQ(V("cgccpf"), QLatin1String(c.cgccpf));
  }
  // The person's address: street, number and complement in 36; the
  // company's has no street code and prints its complement alone.
  imp->CarregaParceiro(1, QStringLiteral("_r"));
  EXPECT_EQ(V("endcli_r"), QStringLiteral("AV PAULISTA, 100 AP 1").leftJustified(36));
  EXPECT_EQ(V("cidcli_r"), QStringLiteral("SAO PAULO").leftJustified(20));
  EXPECT_EQ(V("estcli_r"), QStringLiteral("SP"));
  EXPECT_EQ(V("baicli_r"), QStringLiteral("CENTRO").leftJustified(20));
  EXPECT_EQ(V("cepcli_r"), QStringLiteral("01.310-100"));
  EXPECT_EQ(V("codcli_r"), QStringLiteral("      1"));
  // The loader returns the partner's city code, here 20 from CODCID, besides filling the
  // variables. This call has no suffix, so the "_r" values of partner 1 are a separate set.
  EXPECT_EQ(imp->CarregaParceiro(2, QString()), 20);
  EXPECT_EQ(V("endcli"), QStringLiteral("KM 5").leftJustified(36));
  EXPECT_EQ(V("baicli"), QString(20, QLatin1Char(' ')));
}

// The receiving address is taken or replaced as a whole. Partner 1 has a receiving street (8) and
// number ("9"), but its receiving city is 0, so street, city, state, postal code and district come
// from the main address. Partner 2 reaches the same result because it has no TGFCPL row.
TEST_P(CabecalhoNotePrintE2E, EnderecoDeRecebimentoSemCidadeRepeteODoParceiro) {
  Enderecos();
  Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, CODEND, NUMEND, CODCID, CODBAI, CEP) VALUES "
       "(1, 'JOAO', 7, '100', 10, 5, '01310100'), (2, 'MARIA', 7, '200', 10, 5, '01310200')");
  // Partner 1: a receiving address without a city, a delivery address with
  // one; partner 2 has no complement row at all.
  Exec("INSERT INTO TGFCPL (CODPARC, CODENDRECEB, NUMRECEB, CODCIDRECEB, CODENDENTREGA, NUMENTREGA, CODCIDENTREGA, "
       "CODBAIENTREGA, CEPENTREGA) VALUES (1, 8, '9', 0, 8, '50', 20, 6, '38000000')");
  for (int codParc : {1, 2}) {
    SCOPED_TRACE(codParc);
    imp->CarregaParceiro(codParc, QString());
    // The names are put together from a field and an address group, such as "endrec" against
    // "endcli". The joined QByteArray is a temporary that lives to the end of the full expression,
    // so the pointer from constData() is still valid while V turns it into a QString.
    for (const char* par : {"end", "cid", "est", "cep"})
      EXPECT_EQ(V((QByteArray(par) + "rec").constData()), V((QByteArray(par) + "cli").constData())) << par;
    EXPECT_EQ(V("bairec"), V("baicli"));
  }
  // Partner 2 was loaded last in the loop. Partner 1 is loaded again because the delivery address
  // checked below belongs to it.
  imp->CarregaParceiro(1, QString());
  // The blank after "50" is the separator before the complement. It stays when the complement is
  // empty, which cannot be seen in the padded field but matters where the address is built.
  EXPECT_EQ(V("endent"), QStringLiteral("R DAS INDUSTRIAS, 50 ").leftJustified(36));
  EXPECT_EQ(V("cident").trimmed(), QStringLiteral("UBERABA"));
  EXPECT_EQ(V("estent"), QStringLiteral("MG"));
  EXPECT_EQ(V("baient").trimmed(), QStringLiteral("FABRICAS"));
  EXPECT_EQ(V("locent"), V("endent") + QLatin1Char(' ') + V("cident") + QStringLiteral(" MG"));
  // The blank form leaves nothing of the last partner behind.
  imp->LimpaParceiro(QString());
  for (const char* nome : {"codcli", "endent", "cident", "estent", "locent", "endrec", "cgccpf", "insjur"})
    EXPECT_TRUE(V(nome).trimmed().isEmpty()) << nome;
  // A blank locent keeps the width of a filled one: 36 for the address, a blank, 20 for the city,
  // a blank and 2 for the state, 60 in total. The trimmed check above would also accept an empty
  // text, so the size is checked apart.
  EXPECT_EQ(V("locent").size(), 36 + 24);
}

TEST_P(CabecalhoNotePrintE2E, ComplementosDoParceiro) {
  Exec("INSERT INTO TGFTPP (CODTIPPARC, DESCRTIPPARC) VALUES (3, 'ATACADISTA')");
  Exec("INSERT INTO TSIBCO (CODBCO, NOMEBCO) VALUES (341, 'BANCO DO COMERCIO')");
  Exec("INSERT INTO TSICTA (CODCTABCOINT, CODBCO, CODCTABCO) VALUES (6, 341, '12345-6')");
  Exec("INSERT INTO TSIREG (CODREG, NOMEREG) VALUES (40, 'SUDESTE')");
  // Partner 1 has a code for every lookup. Partner 2 covers the two ways of finding nothing: code
  // 0 for type, account and region, and bank 999, which has no TSIBCO row.
  Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, INSCMUN, DESCFIN, CODTIPPARC, CODCTABCOINT, CODBCO, CODREG) VALUES "
       "(1, 'CLIENTE', 'IM77', 2.5, 3, 6, 341, 40), (2, 'SEM NADA', '', 0, 0, 0, 999, 0)");
  Exec("INSERT INTO TGFCPL (CODPARC, LOCALTRAB, CODSUFRAMA, CREA, DTCREA, UFCREA) VALUES "
       "(1, 'FABRICA NORTE', 'SUF123', 'CREA-99', '2020-07-09 00:00:00', 'MG')");
  imp->CarregaParceiro(1, QStringLiteral("_d"));
  EXPECT_EQ(V("imucli_d"), QStringLiteral("IM77").leftJustified(16));
  EXPECT_EQ(V("loctra_d"), QStringLiteral("FABRICA NORTE").leftJustified(36));
  EXPECT_EQ(V("codsuf_d"), QStringLiteral("SUF123     "));
  EXPECT_EQ(V("perfil_d"), QStringLiteral("ATACADISTA").leftJustified(60));
  EXPECT_EQ(V("ctaemp_d"), QStringLiteral("12345-6       "));
  EXPECT_EQ(V("crea_d"), QStringLiteral("CREA-99     "));
  EXPECT_EQ(V("dtcrea_d"), QStringLiteral("09/07/2020"));
  EXPECT_EQ(V("ufcrea_d"), QStringLiteral("MG"));
  // These are always without suffix.
  EXPECT_EQ(V("perdfi"), QStringLiteral("  2,50"));
  EXPECT_EQ(V("nombcopar"), QStringLiteral("BANCO DO COMERCIO").leftJustified(40));
  EXPECT_EQ(V("codreg"), QStringLiteral("       40"));
  EXPECT_EQ(V("regcli"), QStringLiteral("SUDESTE").leftJustified(20));
  // Nothing to look up (or a bank that is not in the list): blanks, and
  // no complement row gives empty complement values.
  imp->CarregaParceiro(2, QStringLiteral("_d"));
  // The same suffix is loaded again, so these names still held partner 1's texts. Each must now be
  // blanks of its own width (60, 14 and 36 here, 40 and 20 for bank and region), or partner 1's
  // data would print on partner 2's form.
  EXPECT_EQ(V("perfil_d"), QString(60, QLatin1Char(' ')));
  EXPECT_EQ(V("ctaemp_d"), QString(14, QLatin1Char(' ')));
  EXPECT_EQ(V("loctra_d"), QString(36, QLatin1Char(' ')));
  EXPECT_EQ(V("nombcopar"), QString(40, QLatin1Char(' ')));
  EXPECT_EQ(V("regcli"), QString(20, QLatin1Char(' ')));
}

TEST_P(CabecalhoNotePrintE2E, EmpresaEEmpresaComoParceiro) {
  Enderecos();
  // Company 2's legal name starts with three blanks and is longer than both fields that print it,
  // so that trimming and cutting can be told apart. Company 3 has an eleven-digit registration and
  // neither address nor phone.
  Exec("INSERT INTO TSIEMP (CODEMP, RAZAOSOCIAL, NOMEFANTASIA, CGC, INSCESTAD, INSCMUN, TELEFONE, CODEND, NUMEND, "
       "COMPLEMENTO, CODCID, CODBAI, CEP, CPFRESP, EMAIL) VALUES "
       "(2, '   INDUSTRIA E COMERCIO DE ALIMENTOS DO BRASIL LTDA', 'ALIMENTOS BR', '12345678000199', 'IE-2', 'IM-2', "
       "'01134567890', 7, '500', 'GALPAO', 10, 5, '01310100', '98765432100', 'contato@alimentos.com'), "
       "(3, 'JOAO PRODUTOR', 'JOAO', '12345678901', '', '', '', 0, '', '', 0, 0, '', '', '')");
  imp->CarregaEmpresa(2);
  EXPECT_EQ(V("codemp3"), QStringLiteral("  2"));
  // razsoc keeps the three leading blanks and is cut at 36 characters. razsoc2 drops them first
  // and is cut at 30, which is why it ends in "ALIMEN" and not in "ALIMENTOS".
  EXPECT_EQ(V("razsoc"), QStringLiteral("   INDUSTRIA E COMERCIO DE ALIMENTOS"));
  EXPECT_EQ(V("razsoc2"), QStringLiteral("INDUSTRIA E COMERCIO DE ALIMEN"));
  EXPECT_EQ(V("cgcemp"), QStringLiteral("12.345.678/0001-99"));
  EXPECT_EQ(V("insemp"), QStringLiteral("IE-2").leftJustified(16));
  EXPECT_EQ(V("endemp"), QStringLiteral("AV PAULISTA, 500 GALPAO").leftJustified(36));
  EXPECT_EQ(V("cidemp"), QStringLiteral("SAO PAULO").leftJustified(20));
  EXPECT_EQ(V("estemp"), QStringLiteral("SP"));
  EXPECT_EQ(V("cepemp"), QStringLiteral("01.310-100"));
  EXPECT_EQ(V("cpfresp"), QStringLiteral("987.654.321-00"));
  imp->CarregaEmpresa(3);
  // No person type is stored for the company here. The eleven digits get a person's mask, and the
  // 14 characters are filled up to the 18 of the company form.
  EXPECT_EQ(V("cgcemp"), QStringLiteral("123.456.789-01    "));

  // The company standing as a partner: its trade name, its state
  // registration as a company's, its address for every address group.
  imp->CarregaEmpresaParceiro(2, QStringLiteral("_t"));
  // The code is left-justified in 6 here, while the partner loader right-justifies it in 7 ("
  // 1"). The two forms differ although the variable has the same base name.
  EXPECT_EQ(V("codcli_t"), QStringLiteral("2     "));
  EXPECT_EQ(V("nomcli_t"), QStringLiteral("ALIMENTOS BR").leftJustified(36));
  EXPECT_EQ(V("loctra_t"), V("razcli_t"));
  EXPECT_EQ(V("identi_t"), QString(16, QLatin1Char(' ')));
  EXPECT_EQ(V("insjur_t"), QStringLiteral("IE-2").leftJustified(16));
  EXPECT_EQ(V("contat_t"), QString(20, QLatin1Char(' ')));
  EXPECT_EQ(V("codsuf_t"), QString(11, QLatin1Char(' ')));
  EXPECT_EQ(V("endcli_t"), QStringLiteral("AV PAULISTA, 500 GALPAO").leftJustified(36));
  for (const char* grupo : {"rec", "ent"}) {
    EXPECT_EQ(V((QByteArray("end") + grupo + "_t").constData()), V("endcli_t")) << grupo;
    EXPECT_EQ(V((QByteArray("cep") + grupo + "_t").constData()), V("cepcli_t")) << grupo;
  }
  // Existe tells a variable that was not set from one set to blanks. Company 2 has a municipal
  // registration, "IM-2", yet loading it as a partner creates no imucli variable under the suffix.
  EXPECT_FALSE(imp->Variaveis.Existe(QStringLiteral("imucli_t")));
}

TEST_P(CabecalhoNotePrintE2E, ObservacaoQuebradaNaLarguraEEmDozeLinhas) {
  // The wrap width is a field of imp and is set before the call. The 200 characters below then
  // break into 78, 78 and 44, and the last piece is padded with 34 blanks to the full width.
  imp->LarguraObservacao = 78;
  const QString texto = QString(78, QLatin1Char('a')) + QString(78, QLatin1Char('b')) + QString(44, QLatin1Char('c'));
  imp->QuebraObservacao({texto, QString(), QStringLiteral("fim")}, QStringLiteral("obsno"));
  EXPECT_EQ(V("obsno1"), QString(78, QLatin1Char('a')));
  EXPECT_EQ(V("obsno2"), QString(78, QLatin1Char('b')));
  EXPECT_EQ(V("obsno3"), QString(44, QLatin1Char('c')) + QString(34, QLatin1Char(' ')));
  EXPECT_EQ(V("obsno4"), QStringLiteral("fim").leftJustified(78));  // an empty line makes no piece

  // A line started at piece 11 is stored whole; lines past the twelfth
  // piece are left out and reported in the trace.
  QStringList linhas;
  // Ten short lines take pieces 1 to 10. The line of 100 "x" fills piece 11 with 78 and piece 12
  // with the remaining 22. The "y" line and "perdida" would start after piece 12, so neither is
  // stored.
  for (int i = 0; i < 10; ++i) linhas << QStringLiteral("L%1").arg(i + 1);
  linhas << QString(100, QLatin1Char('x')) << QString(100, QLatin1Char('y')) << QStringLiteral("perdida");
  // The trace is shared static state. It is emptied first so that the "obsit" found below can come
  // from this call and not from an earlier one.
  TfrmFuncoesImpressao::Rastro().clear();
  imp->QuebraObservacao(linhas, QStringLiteral("obsit"));
  EXPECT_EQ(V("obsit12"), QString(22, QLatin1Char('x')).leftJustified(78));
  EXPECT_FALSE(imp->Variaveis.Existe(QStringLiteral("obsit13")));
  EXPECT_TRUE(TfrmFuncoesImpressao::Rastro().join(QLatin1Char('\n')).contains(QLatin1String("obsit")));
}

// The day has no leading zero and the field is 23 wide. "31 de Dezembro de 2026" has 22
// characters, so even this long date ends in one blank.
TEST_P(CabecalhoNotePrintE2E, DataPorExtensoEmPortugues) {
  EXPECT_EQ(TfrmFuncoesImpressao::DataPorExtenso(os::EncodeDate(2026, 3, 5)), QStringLiteral("5 de Março de 2026").leftJustified(23));
  EXPECT_EQ(TfrmFuncoesImpressao::DataPorExtenso(os::EncodeDate(2026, 12, 31)), QStringLiteral("31 de Dezembro de 2026 "));
}

// Adds helpers that build chains of notes. Nota inserts a header and Origem links it to the note
// it was served from, so a test can lay out returns, transfers and deposits as a small graph and
// let RateiaDepositos walk it.
class RateioDepositosNotePrintE2E : public CabecalhoNotePrintE2E {
 protected:
  void Nota(int nuNota, int numNota, const char* tipMov) {
    Db().ExecSQL(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, NUMNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV) "
                                "VALUES (%1, %2, 1, 1, '2026-01-01 00:00:00', '%3')")
                     .arg(nuNota)
                     .arg(numNota)
                     .arg(QLatin1String(tipMov)));
  }
  // The link points backwards: NUNOTA is the note that received the quantity and NUNOTAORIG the
  // one that supplied it. Both item numbers are fixed at 1, so a test that needs links from
  // several items inserts its TGFVAR rows itself.
  void Origem(int nuNota, int orig, double qtd) {
    Db().ExecSQL(QStringLiteral("INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG, QTDATENDIDA) "
                                "VALUES (%1, 1, %2, 1, %3)")
                     .arg(nuNota)
                     .arg(orig)
                     .arg(qtd));
  }
};

TEST_P(RateioDepositosNotePrintE2E, PartesIguaisSomamAQuantidade) {
  // A return (10) of 100 served by a transfer (20) that came from three
  // deposits in equal parts.
  Nota(10, 1000, "3");
  Nota(20, 2000, "T");
  Nota(31, 501, "1");
  Nota(32, 502, "1");
  Nota(33, 503, "1");
  Origem(10, 20, 100);
  // The three deposits served 50 each, 150 together, so each has a third of the 100 returned, or
  // 33.33. Parts are whole numbers: 33 and 33, and the last deposit gets the remaining 34 so that
  // the sum stays 100.
  for (int d : {31, 32, 33}) Origem(20, d, 50);
  QMap<qint64, double> lista;
  QSet<qint64> caminho;
  imp->RateiaDepositos(1, 10, 0, lista, caminho);
  // The result is keyed by the printed number of the deposit note (501), not by its internal
  // NUNOTA (31).
  EXPECT_EQ(lista.value(501), 33);
  EXPECT_EQ(lista.value(502), 33);
  EXPECT_EQ(lista.value(503), 34);

  // Origins that lead back to a note already on the path stop.
  Origem(20, 10, 1);
  // Both collections belong to the caller and are passed in by reference, so they are emptied
  // before the second run. With the new link the path is 10, 20 and 10 again, which must raise the
  // error instead of recursing without end.
  lista.clear();
  caminho.clear();
  EXPECT_TRUE(dvtest::MensagemDe([&] { imp->RateiaDepositos(1, 10, 0, lista, caminho); })
                  .startsWith(QLatin1String("Modelos encadeados formam um ciclo:")));
}


class ValoresCabNotePrintE2E : public CabecalhoNotePrintE2E {
 protected:
  // Closes the header before setting the note number and opening it again. The same call with an
  // unchanged number reads the note afresh, which a test needs after it has updated the TGFCAB
  // row.
  void AbreNota(int nuNota) {
    imp->TGFCAB->Close();
    imp->TGFCAB->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
    imp->TGFCAB->Open();
  }
};

// Two notes cover the blank and the filled form of each field. The percentage is taken on the
// value before the discount: note 2 has 90 after a discount of 10, and 10 of 100 gives "10,00%".
// Note 1 has no discount, so its amounts are blank but perdes still prints " 0,00%".
TEST_P(ValoresCabNotePrintE2E, DescontoOrdemDeCargaEBrancos) {
  Exec("INSERT INTO TGFCAB (NUNOTA, NUMNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, VLRNOTA, VLRDESCTOT, ORDEMCARGA, "
       "DTNEG) VALUES "
       "(1, 77, 1, 1, '2026-01-01 00:00:00', 'V', 100, 0, 12345, '2026-03-05 00:00:00'), "
       "(2, 78, 1, 1, '2026-01-01 00:00:00', 'V', 90, 10, 123, NULL)");
  AbreNota(1);
  imp->CarregaValoresCab();
  EXPECT_EQ(V("descon"), QString(22, QLatin1Char(' ')));
  EXPECT_EQ(V("perdes"), QStringLiteral(" 0,00%"));
  EXPECT_EQ(V("destot"), QString(12, QLatin1Char(' ')));
  EXPECT_EQ(V("desito"), QString(12, QLatin1Char(' ')));
  // The width depends on the number: 12345 comes out in 9 characters and 123 of the second note in
  // 4. A template column that follows the load order shifts accordingly.
  EXPECT_EQ(V("ordcar"), QStringLiteral("    12345"));
  EXPECT_EQ(V("numnot"), QStringLiteral("0000000077"));
  EXPECT_EQ(V("dataneg"), QStringLiteral("05/03/2026"));
  EXPECT_EQ(V("datnegx"), QStringLiteral("5 de Março de 2026").leftJustified(23));
  // An unset date keeps its slashes and its width, 10 characters with a four-digit year and 8 with
  // a two-digit one, so the form does not move.
  EXPECT_EQ(V("dataes"), QStringLiteral("  /  /    "));
  EXPECT_EQ(V("dates"), QStringLiteral("  /  /  "));

  AbreNota(2);
  imp->CarregaValoresCab();
  EXPECT_EQ(V("descon"), QStringLiteral("Desconto:        10,00"));
  EXPECT_EQ(V("perdes"), QStringLiteral("10,00%"));
  EXPECT_EQ(V("destot"), QStringLiteral("       10,00"));
  EXPECT_EQ(V("ordcar"), QStringLiteral(" 123"));
}

TEST_P(ValoresCabNotePrintE2E, PedidosVinculadosCabemNaLargura) {
  Exec("INSERT INTO TGFCAB (NUNOTA, NUMNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, DTNEG) VALUES "
       "(1, 5000, 1, 1, '2026-01-01 00:00:00', 'V', '2026-03-05 00:00:00'), "
       "(11, 1001, 1, 1, '2026-01-01 00:00:00', 'P', '2026-02-01 00:00:00'), "
       "(12, 1002, 1, 1, '2026-01-01 00:00:00', 'P', '2026-02-02 00:00:00'), "
       "(13, 1003, 1, 1, '2026-01-01 00:00:00', 'P', '2026-02-03 00:00:00'), "
       "(14, 1004, 1, 1, '2026-01-01 00:00:00', 'P', '2026-02-04 00:00:00'), "
       "(15, 1005, 1, 1, '2026-01-01 00:00:00', 'P', '2026-02-05 00:00:00')");
  // Items 1..4 come from orders 1001..1004; item 5 is a service, its order
  // (1005) is left out.
  Exec("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, USOPROD) VALUES "
       "(1, 1, 1, 1, 'R'), (1, 2, 1, 1, 'R'), (1, 3, 1, 1, 'R'), (1, 4, 1, 1, 'R'), (1, 5, 1, 1, 'S')");
  Exec("INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG, QTDATENDIDA) VALUES "
       "(1, 1, 11, 1, 2), (1, 2, 12, 1, 3), (1, 3, 13, 1, 4), (1, 4, 14, 1, 1), (1, 5, 15, 1, 7)");
  AbreNota(1);
  imp->CarregaPedidosNota();
  // Orders are added whole or not at all. Three numbers with separators make 16 characters; a
  // fourth would make 22 and pass the width of 20, so it is left out here while the 80-character
  // list has it. qtdped sums the served quantities, 2 + 3 + 4 + 1 = 10, without the 7 of the
  // service.
  EXPECT_EQ(V("numped"), QStringLiteral("1001, 1002, 1003    "));
  EXPECT_EQ(V("numped80"), QStringLiteral("1001, 1002, 1003, 1004").leftJustified(80));
  EXPECT_EQ(V("qtdped"), QStringLiteral(" 10"));
  // Four dates make 46 characters; the list stays under 50.
  EXPECT_EQ(V("datped"), QStringLiteral("01/02/2026, 02/02/2026, 03/02/2026, 04/02/2026").leftJustified(50));
}

TEST_P(ValoresCabNotePrintE2E, CFOPNaFormaComHifen) {
  Exec("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV) VALUES (1, 1, 1, '2026-01-01 00:00:00', 'V')");
  Exec("INSERT INTO TGFCFO (CODCFO, DESCRCFO) VALUES (512, 'VENDA ANTIGA'), (5102, 'VENDA DE MERCADORIA')");
  // The items give the codes out of order, with 5102 twice and a 0. Expected are two slots in code
  // order: 512 first although it is on the second item, then 5102 once, and nothing for the 0.
  Exec("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODCFO) VALUES "
       "(1, 1, 1, 1, 5102), (1, 2, 1, 1, 512), (1, 3, 1, 1, 5102), (1, 4, 1, 1, 0)");
  AbreNota(1);
  // The upper-case template text decides whether the codes are looked up. It names slot 1 of one
  // variable and slot 2 of the other, yet further slots are filled too, down to the blank third
  // one.
  imp->ModeloNotaMaiusculo = QStringLiteral("<VCFO_C01> <VDCF_C02>");
  imp->CarregaCFOP();
  // The hyphen stands before the last three digits of 5102 and the last two of 512, that is after
  // the leading 5. The shorter code is right-justified in 5 so that both line up.
  EXPECT_EQ(V("ecodcfo"), QStringLiteral(" 5-12"));
  EXPECT_EQ(V("vcfo_c02"), QStringLiteral("5-102"));
  EXPECT_EQ(V("vdcf_c02"), QStringLiteral("VENDA DE MERCADORIA").leftJustified(30));
  EXPECT_EQ(V("vcfo_c03"), QString(5, QLatin1Char(' ')));
  // A template that names no CFOP gets the blanks only.
  imp->ModeloNotaMaiusculo = QStringLiteral("<NUMNOT>");
  imp->CarregaCFOP();
  EXPECT_EQ(V("ecodcfo"), QString(5, QLatin1Char(' ')));
}

// Three sources of owner and vehicle. Note 1 names vehicle 1, which is marked as own, so company 1
// prints although the vehicle also has partner 5. Note 2 has no vehicle and gets number 2 from
// load order 50, with the partner as owner. Note 3's vehicle has neither, so the owner stays
// blank.
TEST_P(ValoresCabNotePrintE2E, VeiculoProprioTemAEmpresaDaNotaComoDona) {
  Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, RAZAOSOCIAL) VALUES (5, 'FRETEIRO', 'FRETEIRO LTDA')");
  Exec("INSERT INTO TGFVEI (CODVEICULO, PLACA, MARCAMODELO, CODPARC, PROPRIO) VALUES "
       "(1, 'ABC1234', 'CAMINHAO', 5, 'S'), (2, 'XYZ9876', 'CARRETA', 5, 'N'), (3, 'SEM0000', 'VAN', 0, 'N')");
  Exec("INSERT INTO TGFORD (CODEMP, ORDEMCARGA, CODVEICULO) VALUES (1, 50, 2)");
  Exec("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODPARC, CODTIPOPER, DHTIPOPER, TIPMOV, CODVEICULO, ORDEMCARGA) VALUES "
       "(1, 1, 5, 1, '2026-01-01 00:00:00', 'V', 1, 0), (2, 1, 5, 1, '2026-01-01 00:00:00', 'V', 0, 50), "
       "(3, 1, 5, 1, '2026-01-01 00:00:00', 'V', 3, 0)");
  struct Caso {
    int nota;
    const char* placa;
    const char* razao;
  } casos[] = {{1, "ABC1234 ", "EMPRESA 1"}, {2, "XYZ9876 ", "FRETEIRO LTDA"}, {3, "SEM0000 ", ""}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nota);
    AbreNota(c.nota);
    // PlacaVeiculo returns the plate in 8 characters and also loads the owner under the suffix
    // "_v". The owner check below depends on this call having run first.
    EXPECT_EQ(imp->PlacaVeiculo(), QLatin1String(c.placa));
    EXPECT_EQ(V("razcli_v").trimmed(), QLatin1String(c.razao));
  }
}

// Months are counted by calendar month and the days are ignored. From 20 May 2026 to 1 February
// 2027 the count is 9, although the ninth month is not complete, and 1 May 2026 gives "00"
// although it lies before the contract's day.
TEST_P(ValoresCabNotePrintE2E, MesesDeContratoComSinal) {
  Exec("INSERT INTO TCSCON (NUMCONTRATO, DTCONTRATO) VALUES (7, '2026-05-20 00:00:00')");
  Exec("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, NUMCONTRATO, DTNEG) VALUES "
       "(1, 1, 1, '2026-01-01 00:00:00', 'V', 7, '2027-02-01 00:00:00'), "
       "(2, 1, 1, '2026-01-01 00:00:00', 'V', 7, '2026-04-30 00:00:00'), "
       "(3, 1, 1, '2026-01-01 00:00:00', 'V', 7, '2026-05-01 00:00:00')");
  // Before the contract's month there is no count: blanks, never a wrapped
  // number.
  struct Caso {
    int nota;
    const char* meses;
  } casos[] = {{1, "09"}, {2, "  "}, {3, "00"}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nota);
    AbreNota(c.nota);
    imp->CarregaContrato();
    EXPECT_EQ(V("ctrmeses"), QLatin1String(c.meses));
  }
}


TEST_P(ValoresCabNotePrintE2E, ContatoDaNotaEBrancosSemContato) {
  Enderecos();
  Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC) VALUES (1, 'CLIENTE')");
  Exec("INSERT INTO TGFCTT (CODPARC, CODCONTATO, NOMECONTATO, APELIDO, TELEFONE, CARGO, EMAIL, CODBAI, CODCID, "
       "CODEND, NUMEND, COMPLEMENTO, CEP) VALUES (1, 2, 'MARIA APARECIDA DOS SANTOS', 'MARI', '01134567890', "
       "'COMPRAS', 'maria@cliente.com', 5, 10, 7, '20', 'SALA 2', '01310100')");
  // The same name feeds two widths. contat is cut to 20, which leaves "MARIA APARECIDA DOS " with
  // its last blank, and nomcont holds the full name in 40.
  imp->CarregaContato(1, 2);
  EXPECT_EQ(V("contat"), QStringLiteral("MARIA APARECIDA DOS "));
  EXPECT_EQ(V("nomcont"), QStringLiteral("MARIA APARECIDA DOS SANTOS").leftJustified(40));
  EXPECT_EQ(V("apecont"), QStringLiteral("MARI").leftJustified(15));
  EXPECT_EQ(V("telcont"), QStringLiteral("  01-13456-7890"));
  EXPECT_EQ(V("cargo"), QStringLiteral("COMPRAS").leftJustified(20));
  EXPECT_EQ(V("emailcont"), QStringLiteral("maria@cliente.com").leftJustified(40));
  EXPECT_EQ(V("baicont"), QStringLiteral("CENTRO").leftJustified(20));
  EXPECT_EQ(V("cidadecont"), QStringLiteral("SAO PAULO").leftJustified(20));
  EXPECT_EQ(V("estadocont"), QStringLiteral("SP"));
  EXPECT_EQ(V("enderecont"), QStringLiteral("AV PAULISTA, 20 SALA 2").leftJustified(36));
  EXPECT_EQ(V("cepcont"), QStringLiteral("01.310-100"));
  // A contact that does not exist leaves nothing of the last one.
  imp->CarregaContato(1, 9);
  for (const char* nome : {"contat", "nomcont", "apecont", "cargo", "emailcont", "baicont", "cidadecont",
                           "estadocont", "enderecont"})
    EXPECT_TRUE(V(nome).trimmed().isEmpty()) << nome;
  // The loop above accepts an empty text as well, so two sizes are checked to show that the blanks
  // keep the field widths.
  EXPECT_EQ(V("contat").size(), 20);
  EXPECT_EQ(V("enderecont").size(), 36);
}

TEST_P(ValoresCabNotePrintE2E, VendedorExecutanteEVendedorDaNotaAposOsItens) {
  Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, EMAIL, CGC_CPF, TIPPESSOA, TELEFONE) VALUES "
       "(3, 'JOSE VENDEDOR', 'jose@empresa.com', '12345678901', 'F', '01134567890'), "
       "(4, 'REPRESENTACOES', '', '12345678000199', 'J', '')");
  // Code 0 has a row of its own, 'SEM VENDEDOR', to show that its name does not print: the cases
  // below expect blanks for seller and executor 0. The short name comes from this table, the full
  // name from the partner it points to.
  Exec("INSERT INTO TGFVEN (CODVEND, APELIDO, CODPARC) VALUES (3, 'ZE', 3), (4, 'REPRES', 4), (0, 'SEM VENDEDOR', 0)");
  struct Caso {
    int codVend;
    const char* codven;
    const char* apelid;
    const char* nomven;
    const char* cgccpfven;
  } casos[] = {{3, "  3", "ZE", "JOSE VENDEDOR", "123.456.789-01    "},
               {4, "  4", "REPRES", "REPRESENTACOES", "12.345.678/0001-99"},
               {0, "  0", "", "", nullptr}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.codVend);
    imp->CarregaVendedor(c.codVend);
    EXPECT_EQ(V("codven"), QLatin1String(c.codven));
    EXPECT_EQ(V("apelid"), QString::fromLatin1(c.apelid).leftJustified(15));
    EXPECT_EQ(V("nomven"), QString::fromLatin1(c.nomven).leftJustified(36));
    // A null expectation skips the check, so for seller 0 the test makes no statement about
    // cgccpfven.
    if (c.cgccpfven) EXPECT_EQ(V("cgccpfven"), QLatin1String(c.cgccpfven));
  }
  imp->CarregaVendedor(3);
  EXPECT_EQ(V("emailven"), QStringLiteral("jose@empresa.com").leftJustified(40));
  EXPECT_EQ(V("telven"), QStringLiteral("  01-13456-7890"));

  struct Executor {
    int codExec;
    const char* codexe;
    const char* execut;
  } executores[] = {{4, "  4", "REPRES"}, {0, "  0", ""}, {99, " 99", ""}};
  // The code prints even when there is no name to go with it: 0 and 99 both give a right-justified
  // code and 15 blanks.
  for (const Executor& e : executores) {
    SCOPED_TRACE(e.codExec);
    imp->CarregaExecutante(e.codExec);
    EXPECT_EQ(V("codexe"), QLatin1String(e.codexe));
    EXPECT_EQ(V("execut"), QString::fromLatin1(e.execut).leftJustified(15));
  }

  // After items that showed their own seller, the header shows the note's
  // seller again, only for a template with executor data.
  Exec("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, CODVEND) "
       "VALUES (1, 1, 1, '2026-01-01 00:00:00', 'V', 3)");
  AbreNota(1);
  // Seller 4 is loaded first in both rounds, as an item would do. The first template names EXECUT,
  // so the note's seller 3 ("ZE") comes back. The second does not, and "REPRES" must stay.
  for (const char* modelo : {"<EXECUT> <APELID>", "<APELID>"}) {
    SCOPED_TRACE(modelo);
    imp->ModeloNotaMaiusculo = QLatin1String(modelo);
    imp->CarregaVendedor(4);
    imp->CarregaVendedorNota();
    EXPECT_EQ(V("apelid").trimmed(), QLatin1String(imp->ModeloNotaMaiusculo.contains(QLatin1String("EXECUT")) ? "ZE"
                                                                                                          : "REPRES"));
  }
}

TEST_P(ValoresCabNotePrintE2E, DestinatarioETransportadora) {
  Enderecos();
  // The observation is bound as a parameter so that its line break reaches the column as it is.
  // The second line, "fragil", must not show up in the species of volumes, and the first is cut to
  // 9 characters, "CAIXAS GR".
  Db().ExecSQL(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC, RAZAOSOCIAL, CGC_CPF, IDENTINSCESTAD, TELEFONE, "
                              "CODEND, NUMEND, CODCID, CODBAI, CEP, OBSERVACOES) VALUES "
                              "(10, 'DESTINO', 'DESTINO COMERCIO SA', '12345678000199', '1234567890123456', "
                              "'01134567890', 7, '1', 10, 5, '01310100', :OBS), "
                              "(11, 'PESSOA', 'PESSOA', '  12345678901  ', '', '', 0, '', 0, 0, '', '')"),
               {{QStringLiteral("OBS"), {QVariant(QStringLiteral("CAIXAS GRANDES\r\nfragil")), db::FieldType::String}}});
  Exec("INSERT INTO TGFCPL (CODPARC, CODENDENTREGA, NUMENTREGA, CODCIDENTREGA, CODBAIENTREGA, CEPENTREGA) "
       "VALUES (10, 8, '50', 20, 6, '38000000')");
  Exec("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV) VALUES (1, 1, 1, '2026-01-01 00:00:00', 'V')");
  AbreNota(1);

  imp->CarregaDestinatario(10);
  EXPECT_EQ(V("coddes"), QStringLiteral("     10"));
  EXPECT_EQ(V("destin"), QStringLiteral("DESTINO").leftJustified(40));
  EXPECT_EQ(V("razdes"), QStringLiteral("DESTINO COMERCIO SA").leftJustified(40));
  EXPECT_EQ(V("cgcdes"), QStringLiteral("12.345.678/0001-99"));
  EXPECT_EQ(V("insdes"), QStringLiteral("1234567890123456"));
  EXPECT_EQ(V("enddes"), QStringLiteral("AV PAULISTA, 1 ").leftJustified(36));
  EXPECT_EQ(V("mundes").trimmed(), QStringLiteral("SAO PAULO"));
  EXPECT_EQ(V("cepdes"), QStringLiteral("01.310-100"));
  // The delivery address of the complement.
  EXPECT_EQ(V("endedes"), QStringLiteral("R DAS INDUSTRIAS, 50 ").leftJustified(36));
  EXPECT_EQ(V("munedes").trimmed(), QStringLiteral("UBERABA"));
  EXPECT_EQ(V("estedest"), QStringLiteral("MG"));
  EXPECT_EQ(V("cepedes"), QStringLiteral("38.000-000"));
  // A registration of eleven characters after trimming is a person's.
  imp->CarregaDestinatario(11);
  EXPECT_TRUE(V("cgcdes").startsWith(QLatin1String("123.456.789-01"))) << V("cgcdes").toStdString();
  // Partner 11 has no TGFCPL row, so the delivery address repeats the main one instead of keeping
  // the street loaded for partner 10.
  EXPECT_EQ(V("endedes"), V("enddes"));

  // No addressee, or one that does not exist: blanks of the widths.
  for (int codigo : {0, 999}) {
    SCOPED_TRACE(codigo);
    imp->CarregaDestinatario(codigo);
    // Names and widths of the blank form. Code 0 and code 999 must give the same result, so a note
    // that points to a deleted partner prints like one without an addressee.
    const struct {
      const char* nome;
      int largura;
    } brancos[] = {{"coddes", 7},  {"destin", 40}, {"razdes", 40},  {"cgcdes", 18}, {"insdes", 16},
                   {"teldes", 14}, {"enddes", 36}, {"mundes", 20},  {"estdest", 2}, {"baides", 20},
                   {"cepdes", 10}, {"endedes", 36}, {"munedes", 20}, {"cepedes", 10}};
    for (const auto& b : brancos) EXPECT_EQ(V(b.nome), QString(b.largura, QLatin1Char(' '))) << b.nome;
  }

  // The carrier: the species of volumes from the first line of its
  // observations; without a carrier, "VOLUME" and blanks.
  imp->CarregaTransportadora(10);
  EXPECT_EQ(V("espvol"), QStringLiteral("CAIXAS GR"));
  EXPECT_EQ(V("transp"), QStringLiteral("DESTINO").leftJustified(40));
  EXPECT_EQ(V("cgctra"), QStringLiteral("12.345.678/0001-99"));
  // The carrier's address is cut and padded to 30, not to the 36 of the addressee's, although both
  // come from the same partner here.
  EXPECT_EQ(V("endtra"), QStringLiteral("AV PAULISTA, 1 ").leftJustified(30));
  EXPECT_EQ(V("munici"), QStringLiteral("SAO PAULO").leftJustified(20));
  EXPECT_EQ(V("esttra"), QStringLiteral("SP"));
  EXPECT_EQ(V("instra"), QStringLiteral("1234567890123456"));
  EXPECT_EQ(V("teltra"), QStringLiteral("  01-13456-7890"));
  imp->CarregaTransportadora(0);
  EXPECT_EQ(V("espvol"), QStringLiteral("VOLUME   "));
  for (const char* nome : {"transp", "cgctra", "endtra", "munici", "esttra", "instra", "teltra"})
    EXPECT_TRUE(V(nome).trimmed().isEmpty()) << nome;
  EXPECT_EQ(V("endtra").size(), 30);
}

TEST_P(ValoresCabNotePrintE2E, VeiculoDaOrdemDeCargaDaEmpresaQueGuardaAsOrdens) {
  // Company 2 keeps its load orders under company 1 (CODEMPOC).
  Exec("INSERT INTO TGFEMP (CODEMP, NFE, NFSE, CODEMPOC) VALUES (2, 'N', 'N', 1)");
  Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, RAZAOSOCIAL) VALUES (5, 'FRETEIRO', 'FRETEIRO LTDA')");
  Exec("INSERT INTO TGFVEI (CODVEICULO, PLACA, MARCAMODELO, CODPARC, PROPRIO) VALUES "
       "(2, 'XYZ9876', 'CARRETA', 5, 'N'), (3, 'OUT0001', 'VAN', 5, 'N')");
  // Load order 60 exists for both companies with different vehicles. Reading it under the note's
  // own company 2 would print plate OUT0001; the expected XYZ9876 shows that CODEMPOC was followed
  // to company 1.
  Exec("INSERT INTO TGFORD (CODEMP, ORDEMCARGA, CODVEICULO) VALUES (1, 60, 2), (2, 60, 3)");
  Exec("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODPARC, CODTIPOPER, DHTIPOPER, TIPMOV, CODVEICULO, ORDEMCARGA) VALUES "
       "(1, 2, 5, 1, '2026-01-01 00:00:00', 'V', 0, 60), (2, 2, 5, 1, '2026-01-01 00:00:00', 'V', 0, 0)");
  AbreNota(1);
  EXPECT_EQ(imp->PlacaVeiculo(), QStringLiteral("XYZ9876 "));
  EXPECT_EQ(V("modvei"), QStringLiteral("CARRETA").leftJustified(30));
  EXPECT_EQ(V("nomcli_v").trimmed(), QStringLiteral("FRETEIRO"));
  // Without vehicle and load order: blank plate and a blank owner.
  AbreNota(2);
  EXPECT_EQ(imp->PlacaVeiculo(), QString(8, QLatin1Char(' ')));
  EXPECT_EQ(V("modvei"), QString(30, QLatin1Char(' ')));
  EXPECT_EQ(V("razcli_v"), QString(36, QLatin1Char(' ')));
}

TEST_P(ValoresCabNotePrintE2E, FamiliasDeObservacao) {
  Exec("INSERT INTO TGFOBS (CODOBSPADRAO, OBSERVACAO) VALUES (1, 'PADRAO DA NOTA'), (2, 'ITEM A. '), (3, 'ITEM B.')");
  const QString longa = QString(78, QLatin1Char('a')) + QString(78, QLatin1Char('b')) + QString(44, QLatin1Char('c'));
  Db().ExecSQL(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, CODOBSPADRAO, "
                              "OBSERVACAO) VALUES (1, 1, 1, '2026-01-01 00:00:00', 'V', 1, :OBS)"),
               {{QStringLiteral("OBS"), {QVariant(longa), db::FieldType::String}}});
  // Items name codes 3, 2 (twice), none and one that does not exist.
  Exec("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODOBSPADRAO) VALUES "
       "(1, 1, 1, 1, 3), (1, 2, 1, 1, 2), (1, 3, 1, 1, 2), (1, 4, 1, 1, 0), (1, 5, 1, 1, 99)");
  // Plants a leftover past the three pieces this note will fill. The loader has to blank the
  // unused pieces up to the twelfth, or text of another note would print here.
  imp->SetaVariavel(QStringLiteral("obsno5"), QStringLiteral("de outra nota"));
  AbreNota(1);
  imp->CarregaObservacoes();
  const QString branca(78, QLatin1Char(' '));
  EXPECT_EQ(V("obser1"), QStringLiteral("PADRAO DA NOTA").leftJustified(78));
  EXPECT_EQ(V("obser2"), branca);
  // The 200-character observation: 78, 78 and 44 characters.
  EXPECT_EQ(V("obsno1"), QString(78, QLatin1Char('a')));
  EXPECT_EQ(V("obsno2"), QString(78, QLatin1Char('b')));
  EXPECT_EQ(V("obsno3"), QString(44, QLatin1Char('c')).leftJustified(78));
  EXPECT_EQ(V("obsno4"), branca);
  EXPECT_EQ(V("obsno5"), branca);
  // The items' observations, each code once, in code order.
  EXPECT_EQ(V("obsit1"), QStringLiteral("ITEM A. ITEM B.").leftJustified(78));
  EXPECT_EQ(V("obsit2"), branca);
  EXPECT_EQ(V("obsit12"), branca);
  // The storage observations come with them.
  EXPECT_TRUE(imp->Variaveis.Existe(QStringLiteral("obsarm1")));

  // Twelve lines followed by empty ones drop nothing, so nothing is
  // reported.
  QStringList doze;
  for (int i = 1; i <= 12; ++i) doze << QStringLiteral("linha %1").arg(i);
  doze << QString() << QString();
  TfrmFuncoesImpressao::Rastro().clear();
  imp->QuebraObservacao(doze, QStringLiteral("obsno"));
  EXPECT_EQ(V("obsno12"), QStringLiteral("linha 12").leftJustified(78));
  EXPECT_TRUE(TfrmFuncoesImpressao::Rastro().isEmpty()) << TfrmFuncoesImpressao::Rastro().join(QLatin1Char('|')).toStdString();
}

TEST_P(ValoresCabNotePrintE2E, ClausulasDoContratoEmLinhas) {
  // The clauses are stored as RTF. The font table must not print, \'e1 becomes "á" and \par ends a
  // line, so the text gives two lines, and the third piece is blank.
  Db().ExecSQL(QStringLiteral("INSERT INTO TCSCON (NUMCONTRATO, DTCONTRATO, CLAUSCONTRATO) VALUES (7, "
                              "'2026-01-10 00:00:00', :C)"),
               {{QStringLiteral("C"),
                 {QVariant(QStringLiteral("{\\rtf1\\ansi {\\fonttbl{\\f0 Arial;}}Cl\\'e1usula 1\\par Cl\\'e1usula 2}")),
                  db::FieldType::String}}});
  Exec("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, NUMCONTRATO, DTNEG) VALUES "
       "(1, 1, 1, '2026-01-01 00:00:00', 'V', 7, '2026-03-01 00:00:00'), "
       "(2, 1, 1, '2026-01-01 00:00:00', 'V', 0, '2026-03-01 00:00:00')");
  AbreNota(1);
  imp->CarregaContrato();
  EXPECT_EQ(V("ctrmeses"), QStringLiteral("02"));
  EXPECT_EQ(V("ctrclaus1"), QStringLiteral("Cláusula 1").leftJustified(78));
  EXPECT_EQ(V("ctrclaus2"), QStringLiteral("Cláusula 2").leftJustified(78));
  EXPECT_EQ(V("ctrclaus3"), QString(78, QLatin1Char(' ')));
  // A note without a contract: blank months and blank clauses.
  AbreNota(2);
  imp->CarregaContrato();
  EXPECT_EQ(V("ctrmeses"), QStringLiteral("  "));
  EXPECT_EQ(V("ctrclaus1"), QString(78, QLatin1Char(' ')));
}

TEST_P(ValoresCabNotePrintE2E, ConhecimentosDeTransporte) {
  Exec("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV) VALUES "
       "(1, 1, 1, '2026-01-01 00:00:00', 'V'), (2, 1, 1, '2026-01-01 00:00:00', 'V')");
  // Inserted from 113 down to 101, so that ctnum01 holding 101 proves the order comes from the
  // document number and not from the insertion.
  for (int k = 13; k >= 1; --k)
    Db().ExecSQL(QStringLiteral("INSERT INTO TGFNCT (NUNOTA, NUMERO, DTEMISSAO, SERIE, VLRNOTA) "
                                "VALUES (1, %1, '2026-03-05 00:00:00', 'U', 1500.5)")
                     .arg(100 + k));
  Exec("INSERT INTO TGFNCT (NUNOTA, NUMERO, DTEMISSAO, SERIE, VLRNOTA) VALUES (2, 7, '2026-03-06 00:00:00', '1', 20)");

  imp->CarregaConhecimentos(1);
  EXPECT_EQ(V("ctnum01"), QStringLiteral("000101"));
  EXPECT_EQ(V("ctdat01"), QStringLiteral("05/03/2026"));
  EXPECT_EQ(V("ctser01"), QStringLiteral("U"));
  EXPECT_EQ(V("ctvlr01"), QStringLiteral("      1.500,50"));
  EXPECT_EQ(V("ctnum13"), QStringLiteral("000113"));
  // A thirteenth document opens slots 13 to 24, blank past the last one.
  EXPECT_EQ(V("ctnum14"), QString(6, QLatin1Char(' ')));
  EXPECT_EQ(V("ctvlr24"), QString(14, QLatin1Char(' ')));

  // The first note created slots 13 to 24. They are removed before the second load, since the
  // check that ctnum13 does not exist would otherwise find the old one.
  imp->Variaveis.Limpa();
  imp->CarregaConhecimentos(2);
  EXPECT_EQ(V("ctnum01"), QStringLiteral("000007"));
  EXPECT_EQ(V("ctnum02"), QString(6, QLatin1Char(' ')));
  EXPECT_EQ(V("ctdat12"), QString(10, QLatin1Char(' ')));
  EXPECT_FALSE(imp->Variaveis.Existe(QStringLiteral("ctnum13")));
}

TEST_P(ValoresCabNotePrintE2E, DistanciaEDescontosDosItens) {
  Exec("UPDATE TSIEMP SET CODPARC = 9 WHERE CODEMP = 1");
  // The distance is stored per direction. The way from the company's partner (9) to the customer
  // (5) is 123.5; the way back carries 999 so that a lookup with the ends swapped is noticed.
  Exec("INSERT INTO TSIDIS (CODPARCORIG, CODPARCDEST, DISTANCIA) VALUES (9, 5, 123.5), (5, 9, 999)");
  Exec("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODPARC, CODTIPOPER, DHTIPOPER, TIPMOV) "
       "VALUES (1, 1, 5, 1, '2026-01-01 00:00:00', 'V')");
  // A product, a service, a component ("D") and the line 0 of the note.
  Exec("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, USOPROD, VLRDESC) VALUES "
       "(1, 1, 1, 1, 'R', 10), (1, 2, 1, 1, 'S', 5), (1, 3, 1, 1, 'D', 100), (1, 0, 1, 1, 'R', 1000), "
       "(1, 4, 1, 1, 'V', 2.5)");
  AbreNota(1);
  imp->CarregaDistancia();
  EXPECT_EQ(V("DISTANCIA"), QStringLiteral(" 123,50"));
  imp->CarregaDescontosItens(1);
  EXPECT_EQ(V("desiteprod"), QStringLiteral("       12,50"));
  EXPECT_EQ(V("desiteserv"), QStringLiteral("        5,00"));
}

TEST_P(ValoresCabNotePrintE2E, LinhaDeRateio) {
  Exec("INSERT INTO TSICUS (CODCENCUS, DESCRCENCUS) VALUES (20, 'LOJA CENTRO')");
  Exec("INSERT INTO TGFNAT (CODNAT, DESCRNAT) VALUES (101, 'VENDAS')");
  Exec("INSERT INTO TGFSIT (CODSITE, ABREVIATURA, NOMESITE) VALUES (4, 'MTZ', 'MATRIZ')");
  Exec("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, VLRNOTA) "
       "VALUES (1, 1, 1, '2026-01-01 00:00:00', 'V', 98.99)");
  // For an apportionment of origin "E" the column NUFIN holds the note number, so the row below
  // belongs to note 1, which the query then asks for through its NUNOTA parameter.
  Exec("INSERT INTO TGFRAT (ORIGEM, NUFIN, CODNAT, CODCENCUS, CODPROJ, PERCRATEIO, CODSITE) "
       "VALUES ('E', 1, 101, 20, 0, 25, 4)");
  AbreNota(1);
  db::Query& rateio = *imp->queRateioNota;
  rateio.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(1);
  rateio.Open();
  // CarregaRateio reads the current row of the dataset it is given. The assertion ends the test if
  // there is none, before the loader would run without a row.
  ASSERT_FALSE(rateio.IsEmpty());
  imp->CarregaRateio(rateio);
  QString cenres, descr;
  // The expected centre code comes from the routine that formats it, so this test ties ratcodcr to
  // that format without fixing the format itself.
  imp->TextoCentroResultado(20, cenres, descr);
  EXPECT_EQ(V("ratcodcr"), cenres.trimmed());
  EXPECT_EQ(V("ratdescr"), QStringLiteral("LOJA CENTRO"));
  EXPECT_EQ(V("ratdesnat"), QStringLiteral("VENDAS"));
  EXPECT_EQ(V("ratperc"), QStringLiteral("     25,00"));
  // 25 % of 98.99 is 24.7475, rounded to 24.75.
  EXPECT_EQ(V("ratvlrnota"), QStringLiteral("     24,75"));
  EXPECT_EQ(V("ratsite"), QStringLiteral("000004"));
  EXPECT_EQ(V("ratsiteabrev"), QStringLiteral("MTZ").leftJustified(40));
  EXPECT_EQ(V("ratsitenome"), QStringLiteral("MATRIZ").leftJustified(40));
}

TEST_P(ValoresCabNotePrintE2E, ContaBancariaPadraoDoBancoOuAInformada) {
  Exec("INSERT INTO TSICTA (CODCTABCOINT, CODBCO, CODCTABCO, CTADEFEMIBOL) VALUES "
       "(1, 1, '111', 'N'), (2, 1, '222', 'S'), (3, 2, '333', 'N'), (4, 2, '444', 'S')");
  // Without an account the bank's default one is opened, the row with CTADEFEMIBOL "S": 2 for bank
  // 1 and 4 for bank 2. A given account wins over the bank: the last case names bank 1 and still
  // gets account 3, which belongs to bank 2.
  struct Caso {
    int banco, conta, esperada;
  } casos[] = {{1, 0, 2}, {2, 0, 4}, {0, 3, 3}, {1, 3, 3}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(QStringLiteral("%1/%2").arg(c.banco).arg(c.conta).toStdString());
    imp->AbreContaBancaria(c.banco, c.conta);
    ASSERT_EQ(imp->queTSICTA->RecordCount(), 1);
    EXPECT_EQ(imp->queTSICTA->FieldByName(QStringLiteral("CODCTABCOINT")).AsInteger(), c.esperada);
  }
}

TEST_P(ValoresCabNotePrintE2E, VersoesDaTOPEDoTipoDeNegociacao) {
  Exec("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER) VALUES "
       "(5, '2026-01-01 00:00:00', 'V', 'VENDA ANTIGA'), (5, '2026-06-01 00:00:00', 'V', 'VENDA NOVA')");
  Exec("INSERT INTO TGFTPV (CODTIPVENDA, DHALTER, DESCRTIPVENDA) VALUES "
       "(2, '2026-01-01 00:00:00', 'A VISTA'), (2, '2026-06-01 00:00:00', 'A PRAZO')");
  const TDateTime jan = os::EncodeDate(2026, 1, 1), jun = os::EncodeDate(2026, 6, 1);
  auto top = [&] { return imp->TGFTOP->FieldByName(QStringLiteral("DESCROPER")).AsString(); };
  auto tpv = [&] { return imp->TGFTPV->FieldByName(QStringLiteral("DESCRTIPVENDA")).AsString(); };
  // The version the note names, even when a newer one exists.
  imp->AbreTOP(5, jan);
  EXPECT_EQ(top(), QStringLiteral("VENDA ANTIGA"));
  imp->AbreTOP(5, jun);
  EXPECT_EQ(top(), QStringLiteral("VENDA NOVA"));
  // The version must match its date exactly. 1 March lies between the two versions, and the
  // earlier one is not taken in its place; the result is the same error as for an operation type
  // that does not exist.
  EXPECT_EQ(dvtest::MensagemDe([&] { imp->AbreTOP(5, os::EncodeDate(2026, 3, 1)); }),
            QStringLiteral("TOP [5] inexistente."));
  EXPECT_EQ(dvtest::MensagemDe([&] { imp->AbreTOP(6, jan); }), QStringLiteral("TOP [6] inexistente."));
  // The version already open is kept; another one is read again.
  imp->AbreTOP(5, jan);
  // The update has no date condition, so it changes both versions. January is still open and keeps
  // its old text on the next call, while June is read again and shows the new one.
  Exec("UPDATE TGFTOP SET DESCROPER = 'ALTERADA' WHERE CODTIPOPER = 5");
  imp->AbreTOP(5, jan);
  EXPECT_EQ(top(), QStringLiteral("VENDA ANTIGA"));
  imp->AbreTOP(5, jun);
  EXPECT_EQ(top(), QStringLiteral("ALTERADA"));

  imp->AbreTPV(2, jan);
  EXPECT_EQ(tpv(), QStringLiteral("A VISTA"));
  imp->AbreTPV(2, jun);
  EXPECT_EQ(tpv(), QStringLiteral("A PRAZO"));
  // A negotiation type version that is not found leaves an empty query. Unlike AbreTOP it raises
  // no error, so code that reads TGFTPV has to allow for no row.
  imp->AbreTPV(2, os::EncodeDate(2026, 3, 1));
  EXPECT_TRUE(imp->TGFTPV->IsEmpty());
}

TEST_P(RateioDepositosNotePrintE2E, ObservacoesDeArmazemDaDevolucao) {
  // A grain return (10) of 100 through a transfer from three deposits.
  Nota(10, 1000, "3");
  Nota(20, 2000, "T");
  Nota(31, 501, "1");
  Nota(32, 502, "1");
  Nota(33, 503, "1");
  Origem(10, 20, 100);
  for (int d : {31, 32, 33}) Origem(20, d, 50);
  Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, RAZAOSOCIAL) VALUES (8, 'PRODUTOR', 'FAZENDA BOA VISTA LTDA')");
  Exec("INSERT INTO TGASAF (CODSAF, DESCRICAO) VALUES (2, 'SAFRA 25/26')");
  Exec("INSERT INTO TCSCON (NUMCONTRATO, CODSAF) VALUES (7, 2)");
  Exec("UPDATE TGFCAB SET DTNEG = '2026-03-16 00:00:00', NUTRANSF = 77, CODPARC = 8, NUMCONTRATO = 7 "
       "WHERE NUNOTA = 10");
  imp->TGFCAB->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(10);
  imp->TGFCAB->Open();
  imp->CarregaObsArmazem();
  // Each line holds the deposit's number right-justified in 8, a bar and its part left-justified
  // in 8. The parts are the 33, 33 and 34 of the equal split, here reached through the whole
  // loader.
  EXPECT_EQ(V("obsarm1"), QStringLiteral("     501|33      "));
  EXPECT_EQ(V("obsarm2"), QStringLiteral("     502|33      "));
  EXPECT_EQ(V("obsarm3"), QStringLiteral("     503|34      "));
  EXPECT_EQ(V("obsarm4"), QString());
  // 16 March is the first day counted to the second half of the month.
  EXPECT_EQ(V("quinzena"), QStringLiteral("2ª quinzena de Março"));
  EXPECT_EQ(V("razsocparcorig"), QStringLiteral("FAZENDA BOA VISTA LTDA"));
  EXPECT_EQ(V("safra"), QStringLiteral("SAFRA 25/26"));

  // A deposit note met again on the path stops the print.
  Origem(31, 10, 1);
  // Note 31 now has an origin and the same type as transfer 20, so the walk goes on through it:
  // 10, 20, 31 and back to 10.
  Exec("UPDATE TGFCAB SET TIPMOV = 'T' WHERE NUNOTA = 31");
  EXPECT_TRUE(dvtest::MensagemDe([&] { imp->CarregaObsArmazem(); })
                  .startsWith(QLatin1String("Modelos encadeados formam um ciclo:")));
}

TEST_P(RateioDepositosNotePrintE2E, PartesPorOrigem) {
  // Each case has its own notes (from its base number): the return is
  // base, the deposits base + 1 and base + 2, the transfers base + 5 and
  // base + 6.
  struct Caso {
    const char* nome;
    // Builds the links of a case from its base number. The lambdas capture by reference and call
    // the fixture's helpers, so they must run inside this test, as the loop below does.
    std::function<void(int)> monta;
    double esperado1, esperado2;
  } casos[] = {
      {"shares by what each deposit served (60 and 30 of 90)",
       [&](int b) {
         // The 100 of the return is shared in the ratio 60 to 30. The first part is 66.67, rounded
         // to 67, and 33 remains for the second.
         Nota(b + 5, b + 5, "T");
         Origem(b, b + 5, 100);
         Origem(b + 5, b + 1, 60);
         Origem(b + 5, b + 2, 30);
       },
       67, 33},
      {"deposits straight behind the return keep what they served",
       [&](int b) {
         // Without a transfer in between nothing is shared out: the parts are the linked
         // quantities themselves, 40 and 25.
         Origem(b, b + 1, 40);
         Origem(b, b + 2, 25);
       },
       40, 25},
      {"a deposit reached through two transfers adds both parts; no cycle",
       [&](int b) {
         // Each transfer has the deposit as its sole origin, so it passes on its whole quantity,
         // 50 and 30, and the deposit adds up to 80. Meeting it on two separate paths is no cycle.
         // The second deposit has no link, and QMap::value gives 0 for a key that is not there.
         Nota(b + 5, b + 5, "T");
         Nota(b + 6, b + 6, "T");
         Origem(b, b + 5, 50);
         Origem(b, b + 6, 30);
         Origem(b + 5, b + 1, 10);
         Origem(b + 6, b + 1, 10);
       },
       80, 0},
  };
  int base = 100;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Nota(base, base, "3");
    Nota(base + 1, base + 1, "1");
    Nota(base + 2, base + 2, "1");
    c.monta(base);
    // Fresh collections for each case, so that parts and visited notes do not carry over. The base
    // grows by 100 while a case uses offsets up to 6, which keeps the note numbers of the cases
    // apart.
    QMap<qint64, double> lista;
    QSet<qint64> caminho;
    imp->RateiaDepositos(1, base, 0, lista, caminho);
    EXPECT_EQ(lista.value(base + 1), c.esperado1);
    EXPECT_EQ(lista.value(base + 2), c.esperado2);
    base += 100;
  }
}

TEST_P(RateioDepositosNotePrintE2E, NotasDeRD8EDeTransporteDoDeposito) {
  // A deposit (40) from a shipment (41, "N") whose RD8 is 42; the shipment
  // came from thirteen transport notes of a listed TOP and one of another.
  Nota(40, 4000, "1");
  Nota(41, 4100, "N");
  Nota(42, 8800, "8");
  Exec("UPDATE TGFCAB SET NURD8 = 42 WHERE NUNOTA = 41");
  Origem(40, 41, 1);
  for (int k = 1; k <= 14; ++k) {
    Nota(500 + k, 7000 + k, "N");
    // Nota gives every note operation type 1, so the type is set afterwards: 900 for the first
    // thirteen, 901 for the last. The parameter set below lists 900 alone, which keeps number 7014
    // off the lines.
    Db().ExecSQL(QStringLiteral("UPDATE TGFCAB SET CODTIPOPER = %1 WHERE NUNOTA = %2").arg(k == 14 ? 901 : 900).arg(500 + k));
    Db().ExecSQL(QStringLiteral("INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG, QTDATENDIDA) "
                                "VALUES (41, %1, %2, 1, 1)")
                     .arg(k)
                     .arg(500 + k));
  }
  // The parameter row has to exist already, because an UPDATE adds none.
  Exec("UPDATE TSIPAR SET TEXTO = '900' WHERE CHAVE = 'TOPSNFTRANSP' AND CODUSU = 0");
  // A shipment (50) linked to two RD8 notes and a sale.
  Nota(50, 5000, "N");
  Nota(51, 8801, "8");
  Nota(52, 8802, "8");
  Nota(53, 9000, "V");
  // The links run against the numbers: item 1 points to 8802 and item 2 to 8801. The expected
  // lines are in ascending order, and the sale on item 3 does not appear.
  Origem(50, 52, 1);
  Exec("INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG, QTDATENDIDA) VALUES "
       "(50, 2, 51, 1, 1), (50, 3, 53, 1, 1)");

  imp->TGFCAB->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(40);
  imp->TGFCAB->Open();
  imp->CarregaObsArmazem();
  EXPECT_EQ(V("obsrd81"), QStringLiteral("  8800"));
  QStringList doze;
  // A line takes twelve numbers, each right-justified in 6 and joined by commas. The thirteenth,
  // 7013, therefore opens obsarm2.
  for (int k = 1; k <= 12; ++k) doze << QStringLiteral("  %1").arg(7000 + k);
  EXPECT_EQ(V("obsarm1"), doze.join(QLatin1Char(',')));
  EXPECT_EQ(V("obsarm2"), QStringLiteral("  7013"));
  EXPECT_EQ(V("obsarm3"), QString());

  imp->TGFCAB->Close();
  imp->TGFCAB->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(50);
  imp->TGFCAB->Open();
  imp->CarregaObsArmazem();
  EXPECT_EQ(V("obsrd81"), QStringLiteral("  8801"));
  EXPECT_EQ(V("obsrd82"), QStringLiteral("  8802"));
  // Shipment 50 has no transport notes, so the twelve numbers left in obsarm1 by deposit 40 must
  // be gone.
  EXPECT_EQ(V("obsarm1"), QString());
}

// A commercial module with an average term, a quote and a currency
// without a quote.
class DmEstCabecalho : public TDmEst {
 public:
  using TDmEst::TDmEst;
  int PrazoMedio(qint64) override { return 28; }
  // Gives a quote for any currency but 0, including currency 9, whose conversion fails below.
  // Reading a quote and converting a value can so be tested apart.
  double CotacaoMoeda(int codMoeda, TDateTime) override { return codMoeda == 0 ? 0 : 5.25; }
  double AtualizaValorMoeda(int codMoeda, TDateTime, TDateTime, double valor) override {
    // Stands for a currency that cannot be converted. For the others the value is doubled, so a
    // converted 1,000.00 prints as 2,000.00 and cannot be mistaken for the note's own total.
    if (codMoeda == 9) throw Exception(QStringLiteral("Moeda 9 sem cotação."));
    return valor * 2;
  }
};

class CarregaCabNotePrintE2E : public ValoresCabNotePrintE2E {
 protected:
  void SetUp() override {
    ValoresCabNotePrintE2E::SetUp();
    // Registers a factory instead of an object, so the module is made when it is asked for. The
    // application object is its parent.
    RegistroDmEst::Registra([] { return new DmEstCabecalho(QCoreApplication::instance()); });
  }
  void TearDown() override {
    // The registration is static and outlives the test. It is emptied before the base class tears
    // down, or later tests would get the fixed 28 days and the doubled values.
    RegistroDmEst::Registra({});
    ValoresCabNotePrintE2E::TearDown();
  }
};

TEST_P(CarregaCabNotePrintE2E, CabecalhoDeUmaNotaCompleta) {
  Enderecos();
  Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, RAZAOSOCIAL, CGC_CPF, CODCID) VALUES "
       "(10, 'DESTINO', 'DESTINO SA', '12345678000199', 20), (11, 'TRANSPORTES', 'TRANSPORTES LTDA', '', 10), "
       "(12, 'CLIENTE', 'CLIENTE LTDA', '', 10)");
  Exec("INSERT INTO TGFVEI (CODVEICULO, PLACA, MARCAMODELO, CODPARC, PROPRIO) VALUES (1, 'ABC1234', 'TRUCK', 11, 'N')");
  Exec("INSERT INTO TSICUS (CODCENCUS, DESCRCENCUS) VALUES (30, 'VENDAS')");
  // The note's figures are chosen so that results can be worked out by hand. ICMS is 126 of 1,000,
  // or 12.60 %. ISS is 24 of 1,000, or 2.4 %, split as 2 % of 600 and 3 % of 400, 12 each. The
  // discount of 50 is 4.76 % of 1,050, the value before it.
  Exec("INSERT INTO TGFCAB (NUNOTA, NUMNOTA, SERIENOTA, CODEMP, CODPARC, CODTIPOPER, DHTIPOPER, TIPMOV, CODCID, "
       "CODCENCUS, CODPARCDEST, CODPARCTRANSP, CODVEICULO, QTDVOL, ORDEMCARGA, DTNEG, DTFATUR, DTENTSAI, VLRNOTA, "
       "VLRFRETE, VLRSEG, VLRDESCTOT, BASEICMS, VLRICMS, BASEISS, VLRISS, NUMCONTRATO, CIF_FOB, CODMOEDA, "
       "NUMNFSE, TPEMISNFSE) VALUES "
       "(1, 4321, 'U', 1, 12, 1, '2026-01-01 00:00:00', 'V', 10, 30, 10, 11, 1, 3, 123, '2026-03-05 00:00:00', "
       "'2026-03-06 00:00:00', NULL, 1000, 30, 20, 50, 1000, 126, 1000, 24, 7, 'C', 1, 88, '1')");
  Exec("INSERT INTO TCSCON (NUMCONTRATO, DTCONTRATO) VALUES (7, '2026-01-01 00:00:00')");
  // Orders 1001 .. 1003 behind the note's items.
  Exec("INSERT INTO TGFCAB (NUNOTA, NUMNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, DTNEG, DTFATUR) VALUES "
       "(11, 1001, 1, 1, '2026-01-01 00:00:00', 'P', '2026-02-01 00:00:00', '2026-02-11 00:00:00'), "
       "(12, 1002, 1, 1, '2026-01-01 00:00:00', 'P', '2026-02-02 00:00:00', '2026-02-12 00:00:00'), "
       "(13, 1003, 1, 1, '2026-01-01 00:00:00', 'P', '2026-02-03 00:00:00', '2026-02-13 00:00:00')");
  Exec("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, USOPROD) VALUES "
       "(1, 1, 1, 1, 'R'), (1, 2, 1, 1, 'R'), (1, 3, 1, 1, 'R')");
  Exec("INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG, QTDATENDIDA) VALUES "
       "(1, 1, 11, 1, 2), (1, 2, 12, 1, 3), (1, 3, 13, 1, 4)");
  Exec("INSERT INTO TGFNFSE (NUNOTA, DHEMISSNFSE, CODVERIFNFSE) VALUES (1, '2026-03-05 14:30:15', 'ABC-123')");
  AbreNota(1);
  // The names in the template decide which converted values are computed. MTOTNOT is asked for and
  // must be there, while mdestot is left out and must not exist afterwards.
  imp->ModeloNotaMaiusculo = QStringLiteral("<NUMNOT> <MTOTNOT>");
  TfrmFuncoesImpressao::Rastro().clear();
  imp->CarregaCab();

  EXPECT_TRUE(TfrmFuncoesImpressao::Rastro().contains(QStringLiteral("CarregaCab")));
  // Expected values of one CarregaCab call. The note's own city is 10 and the addressee's is 20,
  // so munserv and mundes show that the two are not mixed up.
  const struct {
    const char* nome;
    QString valor;
  } esperados[] = {
      {"munserv", QStringLiteral("SAO PAULO").leftJustified(20)},
      {"estserv", QStringLiteral("SP")},
      {"descre", QStringLiteral("VENDAS").leftJustified(50)},
      {"coddes", QStringLiteral("     10")},
      {"mundes", QStringLiteral("UBERABA").leftJustified(20)},
      {"transp", QStringLiteral("TRANSPORTES").leftJustified(40)},
      {"przmed", QStringLiteral("28   ")},
      {"qtdvol", QStringLiteral("3    ")},
      {"plavei", QStringLiteral("ABC1234 ")},
      {"razcli_v", QStringLiteral("TRANSPORTES LTDA").leftJustified(36)},
      {"dataneg", QStringLiteral("05/03/2026")},
      {"datneg", QStringLiteral("05/03/26")},
      {"dataes", QStringLiteral("  /  /    ")},
      {"nunota", QStringLiteral("        1")},
      {"numnot", QStringLiteral("0000004321")},
      {"sernot", QStringLiteral("U ")},
      {"ordcar", QStringLiteral(" 123")},
      {"totnot", QStringLiteral("      1.000,00")},
      {"subtoi", QStringLiteral("        950,00")},
      {"segfre", QStringLiteral("       50,00")},
      {"descon", QStringLiteral("Desconto:        50,00")},
      {"perdes", QStringLiteral(" 4,76%")},
      // Header tax totals and the contract's ISS at 2.4 % in its 2 % and
      // 3 % parts.
      {"basicm", QStringLiteral("      1.000,00")},
      {"aliquo", QStringLiteral("12,60")},
      {"vbiss1", QStringLiteral("        600,00")},
      {"vpiss1", QStringLiteral(" 2,0")},
      {"vbiss2", QStringLiteral("        400,00")},
      {"vpiss2", QStringLiteral(" 3,0")},
      {"vlrmoeda", QStringLiteral("        5,25")},
      {"mtotnot", QStringLiteral("    2.000,00")},
      {"ciffob", QStringLiteral("1")},
      {"numped", QStringLiteral("1001, 1002, 1003    ")},
      {"qtdped", QStringLiteral("  9")},
      // The orders' billing dates replace the note's own.
      {"datfat", QStringLiteral("11/02/2026, 12/02/2026, 13/02/2026").leftJustified(50)},
      {"numnfse", QStringLiteral("88")},
      {"tpemisnfse", QStringLiteral("1")},
      {"dhemissnfse", QStringLiteral("05/03/26 14:30:15")},
      {"codverifnfse", QStringLiteral("ABC-123")},
  };
  for (const auto& e : esperados) EXPECT_EQ(V(e.nome), e.valor) << e.nome;
  // "mdestot" is not named by the template: not computed.
  EXPECT_FALSE(imp->Variaveis.Existe(QStringLiteral("mdestot")));

  // A named re-expressed value of a currency without a quote stops the
  // print with the commercial module's message.
  Exec("UPDATE TGFCAB SET CODMOEDA = 9 WHERE NUNOTA = 1");
  // Opens the note again so that the currency just changed in the table reaches the header that
  // CarregaCab reads.
  AbreNota(1);
  EXPECT_EQ(dvtest::MensagemDe([&] { imp->CarregaCab(); }), QStringLiteral("Moeda 9 sem cotação."));
  // Without a converted value in the template the conversion is not called, so currency 9 no
  // longer stops the load, and its quote still prints.
  imp->ModeloNotaMaiusculo = QStringLiteral("<NUMNOT>");
  imp->CarregaCab();
  EXPECT_EQ(V("vlrmoeda"), QStringLiteral("        5,25"));
}

}  // namespace

// Googletest ties an instantiation to one suite name, not to the classes derived from it. A new
// fixture with TEST_P cases needs its own line here even when its base class is already listed.
DV_DB_TEST_SUITE(CabecalhoNotePrintE2E);
DV_DB_TEST_SUITE(RateioDepositosNotePrintE2E);
DV_DB_TEST_SUITE(ValoresCabNotePrintE2E);
DV_DB_TEST_SUITE(CarregaCabNotePrintE2E);
