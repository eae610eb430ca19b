// Note header variables: the party fillers (person and company
// registrations, the receiving and delivery address fallback, the blank
// form), observation lines, the date in words and the deposit split.
#include "platform/db/Query.h"
#include "tests/print/ImpressaoTest.h"
#include "tests/support/Erros.h"

namespace {

class CabecalhoNotePrintE2E : public ImpressaoTest {
 protected:
  void Exec(const char* sql) { ASSERT_GE(Db().ExecSQL(QString::fromUtf8(sql)), 0) << sql; }
  QString V(const char* nome) { return imp->Variaveis.Consulta(QLatin1String(nome)).ComoTexto(); }
  void Enderecos() {
    Exec("INSERT INTO TSIUFS (CODUF, UF) VALUES (1, 'SP'), (2, 'MG')");
    Exec("INSERT INTO TSICID (CODCID, NOMECID, UF) VALUES (10, 'SAO PAULO', 1), (20, 'UBERABA', 2)");
    Exec("INSERT INTO TSIBAI (CODBAI, NOMEBAI) VALUES (5, 'CENTRO'), (6, 'FABRICAS')");
    Exec("INSERT INTO TSIEND (CODEND, NOMEEND, TIPO) VALUES (7, 'PAULISTA', 'AV'), (8, 'DAS INDUSTRIAS', 'R')");
  }
};

TEST_P(CabecalhoNotePrintE2E, RegistroEstadualSegueOTipoDePessoa) {
  Enderecos();
  Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, RAZAOSOCIAL, TIPPESSOA, CGC_CPF, IDENTINSCESTAD, CODEND, NUMEND, "
       "COMPLEMENTO, CODCID, CODBAI, CEP, TELEFONE) VALUES "
       "(1, 'JOAO', 'JOAO DA SILVA', 'F', '12345678901', 'RG123', 7, '100', 'AP 1', 10, 5, '01310100', '01134567890'), "
       "(2, 'ACME', 'ACME LTDA', 'J', '12345678000199', 'IE999', 0, '', 'KM 5', 20, 0, '', '')");
  struct Caso {
    int codParc;
    const char* identi;
    const char* insjur;
    const char* cgccpf;
  } casos[] = {{1, "RG123           ", "                ", "123.456.789-01    "},
               {2, "                ", "IE999           ", "12.345.678/0001-99"}};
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
  EXPECT_EQ(imp->CarregaParceiro(2, QString()), 20);
  EXPECT_EQ(V("endcli"), QStringLiteral("KM 5").leftJustified(36));
  EXPECT_EQ(V("baicli"), QString(20, QLatin1Char(' ')));
}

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
    for (const char* par : {"end", "cid", "est", "cep"})
      EXPECT_EQ(V((QByteArray(par) + "rec").constData()), V((QByteArray(par) + "cli").constData())) << par;
    EXPECT_EQ(V("bairec"), V("baicli"));
  }
  imp->CarregaParceiro(1, QString());
  EXPECT_EQ(V("endent"), QStringLiteral("R DAS INDUSTRIAS, 50 ").leftJustified(36));
  EXPECT_EQ(V("cident").trimmed(), QStringLiteral("UBERABA"));
  EXPECT_EQ(V("estent"), QStringLiteral("MG"));
  EXPECT_EQ(V("baient").trimmed(), QStringLiteral("FABRICAS"));
  EXPECT_EQ(V("locent"), V("endent") + QLatin1Char(' ') + V("cident") + QStringLiteral(" MG"));
  // The blank form leaves nothing of the last partner behind.
  imp->LimpaParceiro(QString());
  for (const char* nome : {"codcli", "endent", "cident", "estent", "locent", "endrec", "cgccpf", "insjur"})
    EXPECT_TRUE(V(nome).trimmed().isEmpty()) << nome;
  EXPECT_EQ(V("locent").size(), 36 + 24);
}

TEST_P(CabecalhoNotePrintE2E, ObservacaoQuebradaNaLarguraEEmDozeLinhas) {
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
  for (int i = 0; i < 10; ++i) linhas << QStringLiteral("L%1").arg(i + 1);
  linhas << QString(100, QLatin1Char('x')) << QString(100, QLatin1Char('y')) << QStringLiteral("perdida");
  TfrmFuncoesImpressao::Rastro().clear();
  imp->QuebraObservacao(linhas, QStringLiteral("obsit"));
  EXPECT_EQ(V("obsit12"), QString(22, QLatin1Char('x')).leftJustified(78));
  EXPECT_FALSE(imp->Variaveis.Existe(QStringLiteral("obsit13")));
  EXPECT_TRUE(TfrmFuncoesImpressao::Rastro().join(QLatin1Char('\n')).contains(QLatin1String("obsit")));
}

TEST_P(CabecalhoNotePrintE2E, DataPorExtensoEmPortugues) {
  EXPECT_EQ(TfrmFuncoesImpressao::DataPorExtenso(os::EncodeDate(2026, 3, 5)), QStringLiteral("5 de Março de 2026").leftJustified(23));
  EXPECT_EQ(TfrmFuncoesImpressao::DataPorExtenso(os::EncodeDate(2026, 12, 31)), QStringLiteral("31 de Dezembro de 2026 "));
}

class RateioDepositosNotePrintE2E : public CabecalhoNotePrintE2E {
 protected:
  void Nota(int nuNota, int numNota, const char* tipMov) {
    Db().ExecSQL(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, NUMNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV) "
                                "VALUES (%1, %2, 1, 1, '2026-01-01 00:00:00', '%3')")
                     .arg(nuNota)
                     .arg(numNota)
                     .arg(QLatin1String(tipMov)));
  }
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
  for (int d : {31, 32, 33}) Origem(20, d, 50);
  QMap<qint64, double> lista;
  QSet<qint64> caminho;
  imp->RateiaDepositos(1, 10, 0, lista, caminho);
  EXPECT_EQ(lista.value(501), 33);
  EXPECT_EQ(lista.value(502), 33);
  EXPECT_EQ(lista.value(503), 34);

  // Origins that lead back to a note already on the path stop.
  Origem(20, 10, 1);
  lista.clear();
  caminho.clear();
  EXPECT_TRUE(dvtest::MensagemDe([&] { imp->RateiaDepositos(1, 10, 0, lista, caminho); })
                  .startsWith(QLatin1String("Modelos encadeados formam um ciclo:")));
}


class ValoresCabNotePrintE2E : public CabecalhoNotePrintE2E {
 protected:
  void AbreNota(int nuNota) {
    imp->TGFCAB->Close();
    imp->TGFCAB->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
    imp->TGFCAB->Open();
  }
};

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
  EXPECT_EQ(V("ordcar"), QStringLiteral("    12345"));
  EXPECT_EQ(V("numnot"), QStringLiteral("0000000077"));
  EXPECT_EQ(V("dataneg"), QStringLiteral("05/03/2026"));
  EXPECT_EQ(V("datnegx"), QStringLiteral("5 de Março de 2026").leftJustified(23));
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
  EXPECT_EQ(V("numped"), QStringLiteral("1001, 1002, 1003    "));
  EXPECT_EQ(V("numped80"), QStringLiteral("1001, 1002, 1003, 1004").leftJustified(80));
  EXPECT_EQ(V("qtdped"), QStringLiteral(" 10"));
  // Four dates make 46 characters; the list stays under 50.
  EXPECT_EQ(V("datped"), QStringLiteral("01/02/2026, 02/02/2026, 03/02/2026, 04/02/2026").leftJustified(50));
}

TEST_P(ValoresCabNotePrintE2E, CFOPNaFormaComHifen) {
  Exec("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV) VALUES (1, 1, 1, '2026-01-01 00:00:00', 'V')");
  Exec("INSERT INTO TGFCFO (CODCFO, DESCRCFO) VALUES (512, 'VENDA ANTIGA'), (5102, 'VENDA DE MERCADORIA')");
  Exec("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODCFO) VALUES "
       "(1, 1, 1, 1, 5102), (1, 2, 1, 1, 512), (1, 3, 1, 1, 5102), (1, 4, 1, 1, 0)");
  AbreNota(1);
  imp->ModeloNotaMaiusculo = QStringLiteral("<VCFO_C01> <VDCF_C02>");
  imp->CarregaCFOP();
  EXPECT_EQ(V("ecodcfo"), QStringLiteral(" 5-12"));
  EXPECT_EQ(V("vcfo_c02"), QStringLiteral("5-102"));
  EXPECT_EQ(V("vdcf_c02"), QStringLiteral("VENDA DE MERCADORIA").leftJustified(30));
  EXPECT_EQ(V("vcfo_c03"), QString(5, QLatin1Char(' ')));
  // A template that names no CFOP gets the blanks only.
  imp->ModeloNotaMaiusculo = QStringLiteral("<NUMNOT>");
  imp->CarregaCFOP();
  EXPECT_EQ(V("ecodcfo"), QString(5, QLatin1Char(' ')));
}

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
    EXPECT_EQ(imp->PlacaVeiculo(), QLatin1String(c.placa));
    EXPECT_EQ(V("razcli_v").trimmed(), QLatin1String(c.razao));
  }
}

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

}  // namespace

DV_DB_TEST_SUITE(CabecalhoNotePrintE2E);
DV_DB_TEST_SUITE(RateioDepositosNotePrintE2E);
DV_DB_TEST_SUITE(ValoresCabNotePrintE2E);
