// The fiscal menu's listings and the card-change file's lines, against
// transcripts worked out by hand.
#include <gtest/gtest.h>

#include "fiscal/books/menuFiscal.h"

namespace menuFiscal_test {

using namespace menufiscal;

// Joins the lines into one string, so a failed comparison shows the whole listing instead of a
// single element.
std::string S(const QStringList& l) { return l.join("\n").toStdString(); }

// The number of the address stays unset, so the first listing has no comma after the street. The
// complement brings its own leading space, which is all that separates it from the street or the
// number.
Aplicativo Desenvolvedora() {
  Aplicativo a;
  a.laudo = "ABC1234567";
  a.tipPessoa = "F";
  a.cgcCpf = "12345678901";
  a.razaoSocial = "Software Casa Ltda";
  a.tipoEnd = "R";
  a.nomeEnd = "Direita";
  a.complemento = " sala 2";
  a.nomeBai = "Centro";
  a.nomeCid = "SAO PAULO";
  a.uf = "SP";
  a.telefone = "1132345678";
  a.contato = "Joao";
  a.nome = "Datavarro PDV";
  a.versao = "1.0";
  a.principalExec = "pdv.exe";
  // Each entry is name=MD5 ended by a line break. This name has 46 characters, so at width 40 it
  // wraps into 40 and 6.
  a.md5Demais = "biblioteca_com_nome_muito_longo_de_arquivo.dll=AABBCCDDEEFF00112233445566778899\n";
  return a;
}

TEST(PosMenuFiscal, IdentificationListingAtWidth40) {
  // An MD5 line is 8 spaces plus 32 digits, which fills the width of 40 exactly.
  const QStringList esperado{" ",
                             "         IDENTIFICAÇÃO DO PAF-ECF",
                             " ",
                             "Número do Laudo: ABC1234567",
                             "CNPJ......: 123.456.789-01",
                             "Raz.Social: Software Casa Ltda",
                             "Endereço..: R Direita sala 2",
                             "Bairro....: Centro",
                             "Cidade....: SAO PAULO-SP",
                             "Telefone..: (11)3234-5678",
                             "Contato...: Joao",
                             " ",
                             "Nome do Aplicativo.: Datavarro PDV",
                             "Versão.............: 1.0",
                             "Pricipal Executável: pdv.exe",
                             "MD5: 0123456789ABCDEF0123456789ABCDEF",
                             " ",
                             "Arquivo       Código de Autenticação ",
                             "pdv.exe",
                             "        0123456789ABCDEF0123456789ABCDEF",
                             "biblioteca_com_nome_muito_longo_de_arqui",
                             "vo.dll",
                             "        AABBCCDDEEFF00112233445566778899",
                             " ",
                             "             Arquivo Texto",
                             "MD5_PAF.TXT",
                             "        FFEEDDCCBBAA99887766554433221100",
                             " ",
                             "Versão da ER PAF-ECF: 01.13",
                             " "};
  // The hashes go in as lower case and must come out in upper case. The first one is printed
  // twice, in the MD5 line and under pdv.exe.
  EXPECT_EQ(S(ListagemIdentificacao(Desenvolvedora(), "0123456789abcdef0123456789abcdef",
                                    QString("ffeeddccbbaa99887766554433221100"), 40)),
            S(esperado));
  // A street number comes after a comma; a company gets the CNPJ mask; a
  // missing MD5_PAF.TXT is said to be missing.
  Aplicativo a = Desenvolvedora();
  a.numEnd = 10;
  a.tipPessoa = "J";
  a.cgcCpf = "12345678000195";
  const QStringList l = ListagemIdentificacao(a, "00", std::nullopt, 48);
  EXPECT_TRUE(l.contains("Endereço..: R Direita, 10 sala 2")) << S(l);
  EXPECT_TRUE(l.contains("CNPJ......: 12.345.678/0001-95")) << S(l);
  // Takes just the line after the heading. Without the heading indexOf gives -1, the slice becomes
  // the listing's first line and the comparison fails.
  EXPECT_EQ(l.mid(l.indexOf("MD5_PAF.TXT") + 1, 1), QStringList({"MD5_PAF.TXT não encontrado"}));
}

TEST(PosMenuFiscal, ParametersListingNamesTheEngine) {
  const QStringList l = ListagemParametros("pdv.exe", "1.0", "C++ 17", "PostgreSQL");
  EXPECT_EQ(l.first(), QString(48, '-'));
  EXPECT_TRUE(l.contains("Pricipal Executável............: pdv.exe"));
  EXPECT_TRUE(l.contains("Gerenciado de Banco de Dados...: PostgreSQL"));
  // contains matches whole lines, so the dots and any trailing space, as in the next check, are
  // part of what is tested.
  EXPECT_TRUE(l.contains("\"CONTA DE CLIENTE\".........................: NAO"));
  EXPECT_TRUE(l.contains("COMO RELATORIO GERENCIAL...................: NAO "));
  EXPECT_EQ(l.last(), "DE PRODUCAO................................: NAO");
  // Groups are separated by one blank line, none after the last.
  EXPECT_EQ(l.at(l.size() - 5), " ");
}

// The records are fixed-width: numbers lose their punctuation and are zero-filled on the left,
// texts are padded with spaces or cut on the right. The 64-character company name, for instance,
// keeps its first 50.
TEST(PosMenuFiscal, CardChangeLines) {
  EmpresaTroco e{"12.345.678/0001-95", "110.042.490.114", "123",
                 "Empresa de Testes com Razao Social Bem Comprida Para Cortar Ltda"};
  ImpressoraTroco m{"BE0001", "ECF-IF", "MARCA X", "MP-4000"};
  VendaTroco v;
  v.cgcCpfOperadora = "01.234.567/0001-00";
  v.numNota = 321;
  v.numCF = 45;
  // Written in cents without a separator, in 13 digits: 12.50 becomes 0000000001250.
  v.troco = *num::Decimal::DeTexto("12.50");
  v.dtNeg = QDate(2012, 7, 5);
  v.cgcCpfParceiro = "111.222.333-44";
  v.nroDocTef = "98765";
  const QStringList l = LinhasTrocoCartao(e, m, {v});
  const QStringList esperado{
      "H1123456780001950011004249011400000000000123Empresa de Testes com Razao Social Bem Comprida Pa"
      "BE0001               ECF-IF MARCA X             MP-4000             ",
      "H201234567000100000321000045000000000125020120705000111222333440098765",
      "H9123456780001950011004249011400000000000123000001"};
  EXPECT_EQ(S(l), S(esperado));
  // 2 for the record type, three numbers of 14, 50 for the name, then 21, 7, 20 and 20 for the
  // printer's texts.
  EXPECT_EQ(l[0].size(), 162);
  // 2 + 14 for the operator, 6 + 6 for note and coupon, 13 for the amount, 8 for the date as year,
  // month and day, 14 for the customer and 7 for the TEF document.
  EXPECT_EQ(l[1].size(), 70);
  // 2, the same three numbers of 14 as in H1, and a 6-digit count of the H2 records, here 000001.
  EXPECT_EQ(l[2].size(), 50);
}

}  // namespace menuFiscal_test
