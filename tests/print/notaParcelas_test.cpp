// Instalment variables of a note: the rates taken once as percentages, each
// title's discount from its own partner, the blank forms, the days text, the
// nature and cost centre of each title, the positive-title mode, the boleto
// base value without monthly taxes, the partner's bank name and the school
// family of a student.
#include <QRegularExpression>

#include "base/servicos/IDmTGF.h"
#include "platform/db/Query.h"
#include "tests/print/ImpressaoTest.h"

namespace nota_parcelas_teste {

class NotaParcelasNotePrintE2E : public ImpressaoTest {
 protected:
  void SetUp() override {
    ImpressaoTest::SetUp();
    Executa({QStringLiteral("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV) VALUES (900, '2024-01-01 00:00:00', 'V')"),
             QStringLiteral("INSERT INTO TGFCAB (NUNOTA, NUMNOTA, CODEMP, CODPARC, CODTIPOPER, DHTIPOPER, TIPMOV, "
                            "VLRNOTA, VLRFRETE) VALUES (1, 123, 1, 50, 900, '2024-01-01 00:00:00', 'V', 300, 15)"),
             QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC, DESCFIN) VALUES (50, 'CLIENTE', 5)"),
             QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC, DESCFIN) VALUES (51, 'AVALISTA', 3.75)"),
             QStringLiteral("UPDATE TSIPAR SET NUMDEC = 2 WHERE CHAVE = 'PERCMULTA' AND CODUSU = 0"),
             QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, NUMDEC) VALUES ('TAXAPERMAN', 0, 0.5)"),
             QStringLiteral("INSERT INTO TSIBCO (CODBCO, NOMEBCO, ABREVIATURA) VALUES (341, 'BANCO DA PRACA', 'PRACA')")});
    imp->TGFCAB->Close();
    imp->TGFCAB->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(1);
    imp->TGFCAB->Open();
  }
  void Executa(const QStringList& sqls) {
    for (const QString& s : sqls) ASSERT_GE(dm->dba.ExecSQL(s), 0) << qPrintable(s);
  }
  void Titulo(int nufin, int codParc, int desdobramento, double valor, const char* vencimento, double juro,
              const char* tipJuro) {
    Executa({QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, NUMNOTA, NUNOTA, DESDOBRAMENTO, RECDESP, CODPARC, "
                            "CODBCO, DHMOV, DTNEG, DTVENC, VLRDESDOB, VLRJURO, VLRDESC, TIPJURO) "
                            "VALUES (%1, 1, 123, 1, %2, 1, %3, 341, '2024-01-01 00:00:00', '2024-01-01 00:00:00', '%4 00:00:00', %5, %6, 0, '%7')")
                 .arg(nufin)
                 .arg(desdobramento)
                 .arg(codParc)
                 .arg(QLatin1String(vencimento))
                 .arg(valor)
                 .arg(juro)
                 .arg(QLatin1String(tipJuro))});
  }
  QString V(const QString& nome) { return imp->AvaliaLinha(nome); }
};

TEST_P(NotaParcelasNotePrintE2E, TaxasSaoPercentuaisDivididosUmaVez) {
  imp->CarregaTaxasJuroMulta();
  EXPECT_DOUBLE_EQ(imp->PercMulta, 0.02);
  EXPECT_DOUBLE_EQ(imp->TaxaPermanencia, 0.005);
}

TEST_P(NotaParcelasNotePrintE2E, BlocoDeParcelasDaNota) {
  Titulo(10, 50, 1, 100.00, "2024-01-31", 3.00, "1");
  Titulo(11, 51, 2, 200.00, "2024-03-01", 4.00, "2");
  imp->CarregaParcelasNota(1);

  const struct {
    const char* nome;
    const char* esperado;
  } casos[] = {
      {"multa01", "          2,00"},  {"jurdia01", "          0,50"}, {"veninc01", "        103,00"},
      {"venext01", "        100,00"}, {"jurinc01", "          3,00"}, {"jurext01", "          0,00"},
      {"venext02", "        204,00"}, {"jurext02", "          4,00"}, {"multa02", "          4,00"},
      {"perdct01", "  0,00"},         {"datvct01", "31/01/24"},       {"dat2vct02", "01/03/2024"},
      {"notdes01", "000123\\1"},      {"desdob02", "2"},
      // Each title's discount comes from its own partner.
      {"vlrdfi01", "5"},              {"vlrdfi02", "7,5"},
      {"mesvctx01", "Janeiro  "},     {"mesvctx02", "Março    "},    {"mesvctx", "Março    "},
      {"nombco01", "BANCO DA PRACA                          "},     {"abrbco01", "PRACA          "},
      {"bcofin01", "341"},            {"empfin01", "1"},
      // The third instalment keeps its blank forms.
      {"multa03", "              "},  {"datvct03", "        "},     {"mesvctx03", "         "},
      {"descre03", "                                        "},     {"vlrdfi03", "0"},
      {"qtddia", "30\\60"},           {"encfre", "         15,00"}, {"encinc", "          3,00"},
      {"encext", "          4,00"},   {"encfin", "          0,00"},
  };
  for (const auto& c : casos) EXPECT_EQ(V(QLatin1String(c.nome)), QString::fromUtf8(c.esperado)) << c.nome;
}

TEST_P(NotaParcelasNotePrintE2E, NomeDoBancoDoParceiro) {
  imp->NomeBancoParceiro(341);
  EXPECT_EQ(V(QStringLiteral("nombcopar")), QStringLiteral("BANCO DA PRACA").leftJustified(40));
  imp->NomeBancoParceiro(999);
  EXPECT_EQ(V(QStringLiteral("nombcopar")), QString(40, QLatin1Char(' ')));
}

// The nature in its display form and the title's cost centre.
TEST_P(NotaParcelasNotePrintE2E, NaturezaECentroDeResultadoDoTitulo) {
  Titulo(10, 50, 1, 100.00, "2024-01-31", 0, "1");
  Titulo(11, 50, 2, 100.00, "2024-03-01", 0, "1");
  Executa({QStringLiteral("UPDATE TGFFIN SET CODNAT = 1020000, CODCENCUS = 101 WHERE NUFIN = 10"),
           QStringLiteral("INSERT INTO TSICUS (CODCENCUS, DESCRCENCUS) VALUES (101, 'VENDAS')")});
  dm->HierNatureza = {QStringLiteral("9.99.9999;0"), 7};
  imp->CarregaParcelasNota(1);
  EXPECT_EQ(V(QStringLiteral("ecodnat01")), QStringLiteral("1.02           "));
  EXPECT_EQ(V(QStringLiteral("cenres01")).trimmed(), QStringLiteral("101"));
  EXPECT_EQ(V(QStringLiteral("cenres01")).size(), 15);
  EXPECT_EQ(V(QStringLiteral("descre01")).trimmed(), QStringLiteral("VENDAS"));
  // A title without a cost centre prints the blank form.
  EXPECT_EQ(V(QStringLiteral("cenres02")), QString(15, QLatin1Char(' ')));
  EXPECT_EQ(V(QStringLiteral("descre02")).trimmed(), QString());
}

// Thirteen titles under QTDPARCFIN=12: the instalments 13 to 24 are declared
// blank when the thirteenth is reached, and 25 never is.
TEST_P(NotaParcelasNotePrintE2E, MaisDeDozeTitulosDeclaramAteVinteEQuatro) {
  for (int n = 1; n <= 13; ++n) Titulo(100 + n, 50, n, 10.00, "2024-02-01", 0, "1");
  imp->CarregaParcelasNota(1);
  EXPECT_EQ(V(QStringLiteral("datvct13")), QStringLiteral("01/02/24"));
  EXPECT_EQ(V(QStringLiteral("datvct14")), QString(8, QLatin1Char(' ')));
  EXPECT_EQ(V(QStringLiteral("multa24")), QString(14, QLatin1Char(' ')));
  EXPECT_FALSE(imp->Variaveis.Existe(QStringLiteral("multa25")));
}

// A template naming NUFINPOSITIVO gets the instalments of the titles with a
// positive NUFIN, also when the note loader fills them again; another
// template gets every title.
TEST_P(NotaParcelasNotePrintE2E, SomenteTitulosPositivosEnquantoOModeloPede) {
  Titulo(-7, 50, 1, 50.00, "2024-01-15", 0, "1");
  Titulo(10, 50, 2, 100.00, "2024-01-31", 0, "1");
  imp->ArquivoModelo = QStringLiteral("positivo.txt");
  imp->VariaveisParcelasNota(true);
  EXPECT_EQ(V(QStringLiteral("vlrven01")), QStringLiteral("        100,00"));
  EXPECT_EQ(V(QStringLiteral("vlrven02")), QString(14, QLatin1Char(' ')));
  imp->CarregaParcelasNota(1);
  EXPECT_EQ(V(QStringLiteral("vlrven01")), QStringLiteral("        100,00"));
  EXPECT_EQ(V(QStringLiteral("qtddia")), QStringLiteral("30"));
  imp->ArquivoModelo = QStringLiteral("outro.txt");
  imp->CarregaParcelasNota(1);
  EXPECT_EQ(V(QStringLiteral("vlrven01")), QStringLiteral("         50,00"));
  EXPECT_EQ(V(QStringLiteral("vlrven02")), QStringLiteral("        100,00"));
}

// BOLETASEMIMP: a receivable title's base value leaves out its monthly-base
// taxes (never below 0); a payable title keeps its value.
class NotaParcelasImpostosTGF : public TdmTGF {
 public:
  num::Decimal TotalImpostosMensais(qint64 nuFin) override {
    return num::Decimal::Inteiro(nuFin == 10 ? -125 : -5000) / num::Decimal::Inteiro(10);
  }
};

TEST_P(NotaParcelasNotePrintE2E, ValorDoBoletoSemImpostosMensais) {
  RegistraFabricaDmTGF([] { return new NotaParcelasImpostosTGF; });
  struct Volta {
    ~Volta() { RegistraFabricaDmTGF(TFabricaDmTGF()); }
  } volta;
  Titulo(10, 50, 1, 100.00, "2024-01-31", 0, "1");
  Titulo(11, 50, 2, 200.00, "2024-03-01", 0, "1");
  Titulo(12, 50, 3, 300.00, "2024-04-01", 0, "1");
  Executa({QStringLiteral("UPDATE TGFFIN SET RECDESP = -1 WHERE NUFIN = 12")});
  imp->BoletaSemImpostos = true;
  imp->CarregaParcelasNota(1);
  EXPECT_EQ(V(QStringLiteral("vlrven01")), QStringLiteral("         87,50"));
  EXPECT_EQ(V(QStringLiteral("vlrven02")), QStringLiteral("          0,00"));
  EXPECT_EQ(V(QStringLiteral("vlrven03")), QStringLiteral("        300,00"));
  imp->BoletaSemImpostos = false;
  imp->CarregaParcelasNota(1);
  EXPECT_EQ(V(QStringLiteral("vlrven01")), QStringLiteral("        100,00"));
}

// The school family of the student's latest enrolment: a person's number
// and a company's each in their picture.
TEST_P(NotaParcelasNotePrintE2E, FamiliaEscolarDaUltimaMatricula) {
  Executa({QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC, CGC_CPF) VALUES (70, 'ALUNO', '11111111111'), "
                          "(71, 'RESPONSAVEL', '12345678901'), (72, 'PAI', '12345678000199'), (73, 'ANTIGO', '99999999999')"),
           QStringLiteral("INSERT INTO TCAALU (CODALU, CODPARC) VALUES (1, 70)"),
           QStringLiteral("INSERT INTO TCAMAT (NUMAT, CODALU, DTMAT, CODPARCRESP, CODPARCPAI, CODPARCMAE) VALUES "
                          "(1, 1, '2023-02-01', 73, 73, 73), (2, 1, '2024-02-01', 71, 72, NULL)")});
  imp->CarregaFamiliaEscolar(70);
  EXPECT_EQ(V(QStringLiteral("cgcres")), QStringLiteral("123.456.789-01    "));
  EXPECT_EQ(V(QStringLiteral("cgcpai")), QStringLiteral("12.345.678/0001-99"));
  EXPECT_FALSE(V(QStringLiteral("cgcmae")).contains(QRegularExpression(QStringLiteral("[0-9]"))));
}

DV_DB_TEST_SUITE(NotaParcelasNotePrintE2E);

}  // namespace nota_parcelas_teste
