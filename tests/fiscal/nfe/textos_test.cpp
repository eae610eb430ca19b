// The NF-e core's routines without database or server: the XML text
// routines, the access key, the layout versions, the status classes, the
// error lines of a reply and the CNPJ, CPF and municipality checks.
#include <gtest/gtest.h>

#include "finance/collection/documentos.h"
#include "fiscal/nfe/chaveAcesso.h"
#include "fiscal/nfe/dmNFEFiscal.h"
#include "fiscal/nfe/ligacaoServidor.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

QString T(const char* t) { return QString::fromUtf8(t); }

TEST(NfeCoreTextos, EscapaXML) {
  const struct {
    const char* entrada;
    const char* saida;
  } casos[] = {
      {"A & B", "A &amp; B"},
      {"&amp;", "&amp;amp;"},  // every text is escaped once, entities too
      {"<x> \"y\" 'z'", "&lt;x&gt; &quot;y&quot; &#39;z&#39;"},
      {"  Rua n\xc2\xba 5  ", "Rua n. 5"},
      {"S\xc3\xa3o Jo\xc3\xa3o  da   Concei\xc3\xa7\xc3\xa3o", "Sao Joao da Conceicao"},
      {"linha1\r\nlinha2", "linha1 linha2"},
      {"1\xc2\xaa via \xc2\xa7 2\xc2\xb2 \xc2\xa3", "1. via 2 "},  // trimmed before the removal
      {"a\x01" "b\x1e" "c\td", "abc\td"},  // control characters go; tab stays
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.entrada);
    EXPECT_EQ(TdmNFEFiscal::EscapaXML(T(c.entrada)), T(c.saida));
  }
  EXPECT_EQ(TdmNFEFiscal::LimpaTextoCodigo(0, QStringLiteral("<b>x</b>")), QStringLiteral("bx/b"));
  EXPECT_EQ(TdmNFEFiscal::LimpaTextoCodigo(1, QStringLiteral("<b>")), QStringLiteral("&lt;b&gt;"));
  EXPECT_EQ(TdmNFEFiscal::TagTextoOpcional(QStringLiteral("<xCpl>%s</xCpl>"), QStringLiteral("  ")), QString());
  EXPECT_EQ(TdmNFEFiscal::TagTextoOpcional(QStringLiteral("<xCpl>%s</xCpl>"), QStringLiteral("A&B")),
            QStringLiteral("<xCpl>A&amp;B</xCpl>"));
  EXPECT_EQ(TdmNFEFiscal::TagValorOpcional(QStringLiteral("<vFrete>%s</vFrete>"), QStringLiteral("0.00"), 0), QString());
  EXPECT_EQ(TdmNFEFiscal::TagValorOpcional(QStringLiteral("<vFrete>%s</vFrete>"), QStringLiteral("0.00"), 1234.5),
            QStringLiteral("<vFrete>1234.50</vFrete>"));
  EXPECT_EQ(TdmNFEFiscal::TagInteiroOpcional(QStringLiteral("<nVol>%d</nVol>"), -1), QString());
  EXPECT_EQ(TdmNFEFiscal::TagInteiroOpcional(QStringLiteral("<nVol>%d</nVol>"), 3), QStringLiteral("<nVol>3</nVol>"));
  EXPECT_EQ(TdmNFEFiscal::SoDigitos(QStringLiteral("12.345-6/x")), QStringLiteral("123456"));
}

TEST(NfeCoreTextos, FormataIE) {
  const struct {
    const char* ie;
    const char* tipo;
    const char* saida;  // null: refused with erro
    const char* erro;
  } casos[] = {
      {" 123.456.789-01 ", "DEST", "12345678901", nullptr},
      {" Isento ", "DEST", "Isento", nullptr},
      {"isento de inscrição", "EMIT", "isento de inscrição", nullptr},
      {"P-12r", "DEST", "P12r", nullptr},
      {"", "DEST", "", nullptr},
      {"abc", "EMIT", "0", nullptr},
      {"7", "DEST", nullptr,
       "Inscrição Estadual do Destinatário está inválida, deve ser vazia ou possuir de 2 a 14 caracteres."},
      {"7", "TRANSP", nullptr,
       "Inscrição Estadual da Transportadora está inválida, deve ser vazia ou possuir de 2 a 14 caracteres."},
      {"7", "ST", nullptr,
       "Inscrição Estadual da substituição tributária está inválida, deve ser vazia ou possuir de 2 a 14 caracteres."},
      {"7", "EMIT", "7", nullptr},
      {"123456789012345", "EMIT", nullptr,
       "Inscrição Estadual do Emitente está inválida, deve ser vazia ou possuir de 1 a 14 caracteres."},
      {"123456789012345", "OUTRO", "123456789012345", nullptr},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.ie) + " " + c.tipo);
    if (c.saida) {
      EXPECT_EQ(TdmNFEFiscal::FormataIE(T(c.ie), T(c.tipo)), T(c.saida));
    } else {
      EXPECT_EQ(dvtest::MensagemDe([&] { TdmNFEFiscal::FormataIE(T(c.ie), T(c.tipo)); }), T(c.erro));
    }
  }
}

TEST(NfeCoreTextos, QuebraLinhas) {
  EXPECT_EQ(TdmNFEFiscal::QuebraTexto({QStringLiteral("casa abcdefghij")}, 10),
            (QStringList{QStringLiteral("casa"), QStringLiteral("abcdefghij")}));
  EXPECT_EQ(TdmNFEFiscal::QuebraTexto({QStringLiteral("abcdefghijkl")}, 10),
            (QStringList{QStringLiteral("abcdefghij"), QStringLiteral("kl")}));
  // A cut that falls on a blank keeps the whole first word run.
  EXPECT_EQ(TdmNFEFiscal::QuebraTexto({QStringLiteral("abcdefghij klm")}, 10),
            (QStringList{QStringLiteral("abcdefghij"), QStringLiteral("klm")}));
  // An empty line adds nothing; a line of blanks one empty line.
  EXPECT_EQ(TdmNFEFiscal::QuebraTexto({QString(), QStringLiteral("   "), QStringLiteral(" ab ")}, 10),
            (QStringList{QString(), QStringLiteral("ab")}));
}

TEST(NfeCoreTextos, CodigosDaNota) {
  EXPECT_EQ(TdmNFEFiscal::IndicadorPagamento(1), QStringLiteral("0"));
  EXPECT_EQ(TdmNFEFiscal::IndicadorPagamento(2), QStringLiteral("1"));
  EXPECT_EQ(TdmNFEFiscal::IndicadorPagamento(7), QStringLiteral("2"));
  EXPECT_EQ(TdmNFEFiscal::FinalidadeNFe(QStringLiteral("N")), QStringLiteral("1"));
  EXPECT_EQ(TdmNFEFiscal::FinalidadeNFe(QStringLiteral("C")), QStringLiteral("2"));
  EXPECT_EQ(TdmNFEFiscal::FinalidadeNFe(QStringLiteral("A")), QStringLiteral("3"));
  EXPECT_EQ(TdmNFEFiscal::FinalidadeNFe(QStringLiteral("T")), QString());
}

// The key of a note of series 1, number 123, random code 7, by company
// version (digits worked out by hand).
TEST(NfeCoreTextos, ChaveDeAcesso) {
  TCamposChaveNFe c;
  c.cUF = 43;
  c.dtNeg = QDate(2026, 12, 1);
  c.cnpj = QStringLiteral("11222333000181");
  c.modelo = QStringLiteral("55");
  c.serie = 1;
  c.numero = 123;
  c.tipoEmissao = 1;
  c.codigo = 7;
  c.versaoNFe = 401;
  const QString chave = MontaChaveNFe(c);
  EXPECT_EQ(chave, QStringLiteral("43261211222333000181550010000001231000000071"));
  EXPECT_EQ(chave.mid(22, 3), QStringLiteral("001"));
  EXPECT_EQ(chave.mid(25, 9), QStringLiteral("000000123"));
  EXPECT_EQ(chave.mid(34, 1), QStringLiteral("1"));
  EXPECT_EQ(chave.mid(35, 8), QStringLiteral("00000007"));
  EXPECT_TRUE(ChaveNFeValida(chave));
  c.versaoNFe = 400;  // no emission type, nine-digit code
  EXPECT_EQ(MontaChaveNFe(c), QStringLiteral("43261211222333000181550010000001230000000073"));
  // A key of the national manual checks.
  EXPECT_TRUE(ChaveNFeValida(QStringLiteral("52060433009911002506550120000007800267301615")));
  EXPECT_FALSE(ChaveNFeValida(QStringLiteral("52060433009911002506550120000007800267301614")));
  // Fields wider than their place are refused when the key is made.
  c.versaoNFe = 401;
  c.codigo = 100000000;
  EXPECT_EQ(dvtest::MensagemDe([&] { MontaChaveNFe(c); }),
            T("Chave da NFE: o campo cNF (100000000) não cabe em 8 dígitos."));
  c.codigo = 7;
  c.numero = 1000000000;
  EXPECT_EQ(dvtest::MensagemDe([&] { MontaChaveNFe(c); }),
            T("Chave da NFE: o campo nNF (1000000000) não cabe em 9 dígitos."));
  c.numero = 123;
  c.cnpj = QStringLiteral("1122233300018");
  EXPECT_FALSE(dvtest::MensagemDe([&] { MontaChaveNFe(c); }).isEmpty());
  EXPECT_EQ(LimiteCodigoNumerico(401), 99999999);
  EXPECT_EQ(LimiteCodigoNumerico(400), 999999999);
}

TEST(NfeCoreTextos, VersoesDoLeiaute) {
  auto versao = [](int v, bool sit201, const char* nome) {
    const QString prefixo = QString::fromLatin1(nome) + QLatin1Char('=');
    for (const QString& l : TdmNFEFiscal::ListaVersoes(v, sit201))
      if (l.startsWith(prefixo)) return l.mid(prefixo.size());
    return QString();
  };
  const struct {
    int versao;
    const char* nome;
    const char* esperada;
  } casos[] = {{203, "NFe", "1.10"},         {203, "consReciNFe", "1.10"}, {204, "NFe", "1.12"},
               {204, "consReciNFe", "1.11"}, {400, "enviNFe", "1.12"},     {400, "cancNFe", "1.07"},
               {400, "cadEmiDFe", "1.01"},   {400, "retDPEC", ""},         {401, "NFe", "2.00"},
               {401, "consReciNFe", "2.00"}, {401, "consSitNFe", "2.00"},  {401, "cadEmiDFe", ""},
               {401, "retDPEC", "1.01"},     {401, "envEvento", "1.00"},   {401, "desconhecido", ""}};
  for (const auto& c : casos) {
    SCOPED_TRACE(std::to_string(c.versao) + " " + c.nome);
    EXPECT_EQ(versao(c.versao, false, c.nome), QString::fromLatin1(c.esperada));
  }
  EXPECT_EQ(versao(401, true, "consSitNFe"), QStringLiteral("2.01"));
  EXPECT_EQ(versao(400, true, "consSitNFe"), QStringLiteral("1.07"));
  // consSitNFe 2.01: from 1 October 2012 in homologation, 1 November in
  // production.
  EXPECT_FALSE(TdmNFEFiscal::ConsSitNFe201(QDate(2012, 10, 15), QStringLiteral("1")));
  EXPECT_TRUE(TdmNFEFiscal::ConsSitNFe201(QDate(2012, 11, 1), QStringLiteral("1")));
  EXPECT_TRUE(TdmNFEFiscal::ConsSitNFe201(QDate(2012, 10, 15), QStringLiteral("2")));
  EXPECT_FALSE(TdmNFEFiscal::ConsSitNFe201(QDate(2012, 9, 30), QStringLiteral("2")));
}

TEST(NfeCoreTextos, ClassesEErrosDaResposta) {
  const struct {
    const char* cStat;
    int classe;
  } casos[] = {{"100", 1},  {"150", 1},  {"101", 2},  {"102", 3},  {"103", 4},  {"104", 5}, {"105", 6},
               {"106", 7},  {"107", 8},  {"108", 9},  {"109", 10}, {"110", 11}, {"301", 11}, {"302", 11},
               {"201", 12}, {"539", 12}, {"999", 12}, {"124", 13}, {"125", 14}, {"127", 15}, {"128", 16},
               {"135", 17}, {"136", 17}, {"", 0},     {"abc", 0},  {"300", 0},  {"701", 0}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.cStat);
    EXPECT_EQ(ClasseStatus(QString::fromLatin1(c.cStat)), c.classe);
  }
  QStringList linhas;
  FormataErros(LinhasResposta(QStringLiteral("x=1\r\nERRO= a _CRLF_b\r\n")), linhas);
  EXPECT_EQ(linhas, (QStringList{QStringLiteral("Erros encontrados:"), QStringLiteral("a"), QStringLiteral("b")}));
  linhas.clear();
  FormataErros(LinhasResposta(QStringLiteral("erro=a_CRLF_")), linhas);
  EXPECT_EQ(linhas, (QStringList{QStringLiteral("Erros encontrados:"), QStringLiteral("a"), QString()}));
  // The first line of a name wins, whatever the case.
  const QStringList r = LinhasResposta(QStringLiteral("retConsStatServ.cStat=107\nRETCONSSTATSERV.CSTAT=108\n"));
  EXPECT_EQ(ValorResposta(r, QStringLiteral("retconsstatserv.cstat")), QStringLiteral("107"));
  EXPECT_EQ(ValorResposta(r, QStringLiteral("nada")), QString());
}

TEST(NfeCoreTextos, ListasDeCodigosDosParametros) {
  EXPECT_EQ(TdmNFEFiscal::ListaInteiros(QStringLiteral("NATTITNAONOT"), QStringLiteral(" 10, 20 ,30")),
            (QList<qint64>{10, 20, 30}));
  EXPECT_TRUE(TdmNFEFiscal::ListaInteiros(QStringLiteral("NATTITNAONOT"), QStringLiteral(" ")).isEmpty());
  EXPECT_EQ(dvtest::MensagemDe([] {
              TdmNFEFiscal::ListaInteiros(QStringLiteral("TOPNFEINTEGR"), QStringLiteral("1) OR (1=1"));
            }),
            T("Parâmetro TOPNFEINTEGR deve ser uma lista de códigos numéricos separados por vírgula."));
}

TEST(NfeCoreTextos, DocumentosCNPJCPF) {
  const struct {
    const char* documento;
    const char* motivo;  // empty: valid
  } casos[] = {
      {"00000000000", ""},
      {"00000000000000", ""},
      {"0000000000", "Quantidade de dígitos de CNPJ/CPF incorreta"},
      {"123.456.789-09", ""},
      {"123.456.789-08", "Dígito de CPF inválido"},
      {"11 222 333 0001 81", ""},
      {"11.222.333/0001-81", ""},
      {"11222333000191", "Dígito de CNPJ inválido"},
      {"1234567890A", "Quantidade de dígitos de CNPJ/CPF incorreta"},
      {"11111111111", ""},  // a repeated digit is no reason of this check
  };
  ui::ScopedScript script;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.documento);
    const bool valido = *c.motivo == 0;
    EXPECT_EQ(ValidaCNPJCPF(T(c.documento), false, false), valido);
    if (valido) continue;
    EXPECT_EQ(dvtest::MensagemDe([&] { ValidaCNPJCPF(T(c.documento), true, true); }), T(c.motivo));
    EXPECT_FALSE(ConfereCNPJCPFDocumento(T(c.documento)));
    EXPECT_EQ(script.script.Last().text, T(c.motivo));
  }
  EXPECT_EQ(RemoveBrancos(QStringLiteral(" a b ")), QStringLiteral("ab"));
  EXPECT_EQ(SomaDigitos(9), 9);
  EXPECT_EQ(SomaDigitos(16), 7);
}

TEST(NfeCoreTextos, CodigoDeMunicipio) {
  const QString rotulo = T("Município de Domicílio Fiscal");
  const struct {
    qint64 codigo;
    QString erro;  // empty: accepted
  } casos[] = {
      {4305871, QString()},
      {4305870, T("Dígito verificador do ") + rotulo + T(" inválido.")},
      {52, T("O início do ") + rotulo + T(" deve ser o código do IBGE para a UF.")},
      {3500000, rotulo + T(" inválido.")},
      {9999999, QString()},
      {0, QString()},
      {3550308, QString()},
      {3550307, T("Dígito verificador do ") + rotulo + T(" inválido.")},
      {10000000, T("O tamanho máximo do campo ") + rotulo + T(" é 9999999.")},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.codigo);
    EXPECT_EQ(dvtest::MensagemDe([&] { ValidaCodigoMunicipio(c.codigo); }), c.erro);
  }
}

}  // namespace
