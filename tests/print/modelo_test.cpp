// Loading print templates: line compilation, the marker line's options, the
// section readers and their limits, the item queries in every order and
// grouping (run on both engines), FILTRO and ORDEM, the kit printing rule
// and the page count.
#include <QFileInfo>

#include "platform/db/Query.h"
#include "tests/print/ImpressaoTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

class ModeloTemplatePrinterE2E : public ImpressaoTest {
 protected:
  void SetUp() override {
    ImpressaoTest::SetUp();
    Exec("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV) VALUES (1, '2026-01-01 00:00:00', 'V')");
    Exec("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER) VALUES (100, 1, 1, '2026-01-01 00:00:00')");
    // Products: two groups, two shelves.
    Exec("INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODGRUPOPROD, LOCALIZACAO, DESCMAX) VALUES "
         "(1, 'PARAFUSO', 10100, 'B', 5), (2, 'ARRUELA', 10100, 'A', 5), (3, 'TINTA', 20100, 'C', 10), "
         "(4, 'CHAPA', 20100, 'C', 0), (5, 'KIT BASE', 20100, 'C', 0), (6, 'MONTAGEM', 30100, ' ', 0)");
    // Note 100: four product items (product 1 twice at one price), a raw
    // material, a production item and two services.
    Item(1, 3, "R", 2, 10, 2, "L1");
    Item(2, 1, "R", 1, 5, 1, "L1");
    Item(3, 2, "R", 3, 2, 1, "L2");
    Item(4, 1, "R", 4, 5, 1, "L2");
    Item(5, 4, "M", 1, 1, 1, "L1");
    Item(6, 5, "D", 2, 3, 1, "L1");
    Item(7, 6, "S", 1, 50, 1, " ");
    Item(8, 6, "S", 1, 0, 1, " ");
  }
  void Exec(const char* sql) { Db().ExecSQL(QString::fromUtf8(sql)); }
  void Item(int seq, int prod, const char* uso, double qtd, double unit, int local, const char* controle) {
    Db().ExecSQL(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, USOPROD, QTDNEG, VLRUNIT, "
                                "VLRTOT, CODLOCALORIG, CONTROLE, CODPROMO, CODEXEC, CODVEND) "
                                "VALUES (100, :S, 1, :P, :U, :Q, :V, :T, :L, :C, 0, :E, 1)"),
                 {{"S", {seq}}, {"P", {prod}}, {"U", {QString::fromLatin1(uso)}}, {"Q", {qtd}}, {"V", {unit}},
                  {"T", {qtd * unit}}, {"L", {local}}, {"C", {QString::fromLatin1(controle)}}, {"E", {seq % 2}}});
  }
  // Loads a template made of these lines.
  QStringList Carrega(const QStringList& modelo, qint64 nuNota = 100, int sequencia = -1) {
    QStringList linhas;
    imp->CarregarModelo(Modelo(QStringLiteral("modelo.txt"), modelo), linhas, sequencia, nuNota);
    return linhas;
  }
  QString Falha(const QStringList& modelo, qint64 nuNota = 100) {
    return dvtest::MensagemDe([&] { Carrega(modelo, nuNota); });
  }
  // The column of every row of a dataset, in order.
  static QStringList Coluna(db::DataSet& ds, const char* campo) {
    QStringList r;
    for (ds.First(); !ds.Eof(); ds.Next()) r << ds.FieldByName(QLatin1String(campo)).AsString();
    ds.First();
    return r;
  }
  // The sequences of the items the kit printing rule keeps.
  QStringList Impressos() {
    QStringList r;
    db::Query& itens = *imp->ConsultaItens();
    for (itens.First(); !itens.Eof(); itens.Next())
      if (!imp->PulaItemImpressao(itens)) r << itens.FieldByName(QStringLiteral("SEQUENCIA")).AsString();
    return r;
  }
};

TEST_P(ModeloTemplatePrinterE2E, CompilaLinhaEmUmaExpressao) {
  const QChar esc(27);
  const struct {
    QString linha, esperado;
  } casos[] = {
      {"Cliente: &nomcli  Fone: &fonpar", "'Cliente: ' + nomcli + '  Fone: ' + fonpar"},
      // Without "&" (or with entities, ESC, markers) the line stays as
      // written, only its trailing blanks go.
      {"   TOTAL   10/5   ", "   TOTAL   10/5"},
      {QString(esc) + "E&negrito", QString(esc) + "E&negrito"},
      {"Pre&ccedil;o &nbsp; &valor", "Pre&ccedil;o &nbsp; &valor"},
      {"*** NORUX *** &x", "*** NORUX *** &x"},
      {"*** FIM ITENS ***  30", "*** FIM ITENS ***  30"},
      // References back to back are joined; "=" between them compares.
      {"&a&b", "a+b"},
      {"Nr: &serie&numero fim", "'Nr: ' + serie+numero + ' fim'"},
      {"&a = &b", "a=b"},
      // "#" is "<>", the spaced operators lose their blanks.
      {"Sit: IF(&sit # 'C','ABERTA','FECHADA')", "'Sit: ' + IF(sit<>'C','ABERTA','FECHADA')"},
      {"Qtd: IF(&qtd >= '1','S','N')", "'Qtd: ' + IF(qtd>='1','S','N')"},
      {"Nome &amp;nome", "'Nome ' + nome"},
      // A quote before "&" vanishes with its closing quote.
      {"X: IF(&a='S','&b','-')", "'X: ' + IF(a='S',b,'-')"},
      // Functions end the literal text in any case.
      {"Nome: SUBSTR(&nomcli,1,20) fim", "'Nome: ' + SUBSTR(nomcli,1,20) + ' fim'"},
      {"Nome: substr(&nomcli,1,20)", "'Nome: ' + substr(nomcli,1,20)"},
      {"Valor: PADL(&vlrnota,12)", "'Valor: ' + PADL(vlrnota,12)"},
      // The renamed references (and longer names that begin with them).
      {"IPI: &vlripi ICMS: &vlricms Nat: &codnatx", "'IPI: ' + evlripi + ' ICMS: ' + vlricms + ' Nat: ' + ecodnatx"},
      {"&baseinss&vlrinss", "ebaseinss+evlrinss"},
      // An apostrophe in the literal text makes the whole line one literal:
      // the line itself (its references bare) is the result.
      {"it's &x", "it's x"},
  };
  for (const auto& c : casos) EXPECT_EQ(imp->CompilaLinha(c.linha), c.esperado) << c.linha.toStdString();
}

TEST_P(ModeloTemplatePrinterE2E, MensagensQueInterrompemACarga) {
  QStringList posicional{"*** NORUX ***", "*** INICIO POSICIONAL ***"};
  for (int i = 0; i < 21; ++i) posicional << QStringLiteral("x01x001xtexto");
  QStringList cab{"*** NORUX *** ORDEM=4", "*** INICIO CAB GRUPO ***"}, tot{"*** NORUX *** ORDEM=4", "*** INICIO TOT GRUPO ***"};
  for (int i = 0; i < 10; ++i) cab << QStringLiteral("grupo"), tot << QStringLiteral("total");
  const struct {
    QStringList modelo;
    qint64 nota;
    QString mensagem;
  } casos[] = {
      {{"*** NORUX  *** errado", "x"}, 100, "O modelo não pertence ao Vex!!!"},
      {{""}, 100, "O modelo não pertence ao Vex!!!"},
      {{"*** NORUX *** ORDEM=9"}, 100, "A ORDEM no modelo deve ser de 0 a 8."},
      {{"*** NORUX *** ORDEM=x"}, 100, "A ORDEM no modelo deve ser de 0 a 8."},
      {{"*** NORUX *** ORDEM="}, 100, "A ORDEM no modelo deve ser de 0 a 8."},
      {{"*** NORUX *** AGRUPA=X"}, 100, "O AGRUPA no modelo deve ser S, N, L, C ou V."},
      {{"*** NORUX *** AGRUPA=s"}, 100, "O AGRUPA no modelo deve ser S, N, L, C ou V."},
      {posicional, 100, "Aceitamos no máximo 20 linhas na parte POSICIONAL do modelo de nota."},
      {cab, 100, "Aceitamos no máximo 9 linhas na parte CAB GRUPO do modelo de nota."},
      {tot, 100, "Aceitamos no máximo 9 linhas na parte TOT GRUPO do modelo de nota."},
      {{"*** NORUX *** ORDEM=3", "*** INICIO CAB GRUPO ***", "&grupo", "*** FIM CAB GRUPO ***"}, 100,
       "Para quebrar por Grupo é necessário que a ordem escolhida seja 2, 4, 5 ou 6!"},
      {{"*** NORUX *** ORDEM=0", "*** INICIO TOT GRUPO ***", "&total"}, 100,
       "Para quebrar por Grupo é necessário que a ordem escolhida seja 2, 4, 5 ou 6!"},
      {{"*** NORUX *** ORDEM=5 AGRUPA=S"}, 100, "Use AGRUPA=L no seu txt ou outra ordem."},
      {{"*** NORUX ***", "*** INICIO ITENS *** ITEMAX=05", "&item", "*** FIM ITENS ***"}, 0,
       "Sistema não preparado para ITEMAX no modelo: " + pasta.filePath("modelo.txt") + "."},
      {{"*** NORUX ***", "*** INICIO SERVICOS *** SERMAX=05", "*** FIM SERVICOS ***"}, 0,
       "Sistema não preparado para SERMAX no modelo: " + pasta.filePath("modelo.txt") + "."},
      {{"*** NORUX ***", "*** INICIO MP *** MPMAX=05", "*** FIM MP ***"}, 0,
       "Sistema não preparado para MPMAX no modelo: " + pasta.filePath("modelo.txt") + "."},
      // Numbers of positional entries and row limits go through the number
      // routine.
      {{"*** NORUX ***", "*** INICIO POSICIONAL ***", "x01xabcxtexto"}, 100, "'abc' não é um número inteiro válido."},
      {{"*** NORUX ***", "*** INICIO ITENS *** ITEMAX=xy", "*** FIM ITENS ***"}, 100, "'xy' não é um número inteiro válido."},
  };
  for (const auto& c : casos) EXPECT_EQ(Falha(c.modelo, c.nota), c.mensagem) << c.modelo.join('|').toStdString();

  const QString falta = pasta.filePath("nenhum.txt");
  QStringList linhas;
  EXPECT_EQ(dvtest::MensagemDe([&] { imp->CarregarModelo(falta, linhas, -1, 100); }),
            "O arquivo de modelo \"" + falta + "\" não existe!!!");

  // Without a note the order is not read; orders 7 and 8 take group lines.
  EXPECT_EQ(Falha({"*** NORUX *** ORDEM=5 AGRUPA=S"}, 0), "");
  EXPECT_EQ(Falha({"*** NORUX *** ORDEM=7", "*** INICIO CAB GRUPO ***", "&grupo", "*** FIM CAB GRUPO ***"}), "");
  EXPECT_EQ(Falha({"*** NORUX *** ORDEM=8", "*** INICIO TOT GRUPO ***", "&total", "*** FIM TOT GRUPO ***"}), "");
}

TEST_P(ModeloTemplatePrinterE2E, OpcoesDaLinhaDeMarcacao) {
  const struct {
    QString linha1;
    int copias, parcelas, fonte;
  } casos[] = {
      {"*** NORUX ***", 1, 12, 2},
      {"*** NORUX *** COPIAS=3 QTDPARCFIN=06", 3, 6, 2},
      // One character of COPIAS, two of QTDPARCFIN.
      {"*** NORUX *** COPIAS=12 QTDPARCFIN=245", 1, 24, 2},
      {"*** NORUX *** COPIAS=x QTDPARCFIN=ab", 1, 12, 2},
      // FONTE_ words are tried PEQUENA, MEDIA, MAIOR, GRANDE, NORMAL.
      {"*** NORUX *** FONTE_GRANDE FONTE_PEQUENA", 1, 12, 0},
      {"*** NORUX *** FONTE_NORMAL FONTE_MAIOR", 1, 12, 3},
      {"*** NORUX *** FONTE_MEDIA", 1, 12, 1},
      {"*** NORUX *** FONTE_ENORME", 1, 12, 2},
  };
  for (const auto& c : casos) {
    Carrega({c.linha1, "&nomcli"});
    EXPECT_EQ(imp->Copias, c.copias) << c.linha1.toStdString();
    EXPECT_EQ(imp->QtdParcFin, c.parcelas) << c.linha1.toStdString();
    EXPECT_EQ(imp->TamanhoFonteHTML, c.fonte) << c.linha1.toStdString();
  }

  // Flags, and words that must match in case.
  Carrega({"*** NORUX *** FLEXIVEL IMPRIMIRTUDO VERHTML CONTRATO ACADEMICO IMPRIMEDIRETO SUVINILNOTA flexivel"});
  EXPECT_TRUE(imp->Flexivel && imp->ImprimirTudo && imp->VerHTML && imp->Contrato && imp->Academico &&
              imp->ImprimeDireto && imp->SuvinilNota);
  EXPECT_FALSE(imp->Compilado || imp->SuvinilProd);

  // A formatter layout: line 1 only, nothing else read.
  EXPECT_EQ(Carrega({"*** NORUX *** #formatador COPIAS=3", "&x", "*** INICIO FILTRO ***", "lixo"}),
            QStringList{"*** NORUX *** #formatador COPIAS=3"});
  EXPECT_TRUE(imp->Formatador);
  EXPECT_EQ(imp->Copias, 1);

  // NUFINPOSITIVO fills the instalments while loading; VQTC01 anywhere in
  // the compiled lines asks for quantities by batch; the trace names the
  // file.
  struct : TPreenchedorImpressao {
    QList<bool> parcelas;
    void VariaveisParcelas(bool somentePositivos) override { parcelas << somentePositivos; }
  } preenchedor;
  imp->DefinePreenchedor(&preenchedor);
  Carrega({"*** NORUX *** NUFINPOSITIVO", "Qtd: &vqtc01"});
  imp->DefinePreenchedor(nullptr);
  EXPECT_EQ(preenchedor.parcelas, QList<bool>{true});
  EXPECT_TRUE(imp->QtdPorControle);
  EXPECT_EQ(TfrmFuncoesImpressao::Rastro().last(), "CarregarModelo: " + pasta.filePath("modelo.txt"));

  // COMPILADO takes the lines as written.
  EXPECT_EQ(Carrega({"*** NORUX *** COMPILADO", "'A' + &x   "}), QStringList{"'A' + &x   "});
}

TEST_P(ModeloTemplatePrinterE2E, SecoesEncadeamentoELinhasDoCorpo) {
  imp->Destino = QStringLiteral("lpt1:");
  const QStringList linhas = Carrega({
      "*** NORUX *** ORDEM=2",
      "Cliente: &nomcli",
      "",
      "*** OUTRO MODELO *** boleto.txt",
      "*** LAUDO/LOTE MODELO *** MODELO.TXT",
      "*** LAUDO/LOTE IMPRESSORA *** \\\\srv\\laudos",
      "*** INICIO PRTULTPAG *** CARACTER=-",
      "vlrnota",
      "totpag",
      "*** FIM PRTULTPAG ***",
      "*** INICIO POSICIONAL ***",
      "x40x010xTotal: &vlrnota",
      "x00x000xcanto",
      "*** FIM POSICIONAL ***",
      "*** INICIO ITENS *** POR QTD DESPREZARLINHABRANCO ITEMAX=10 ITEMAXBR=2 ",
      "&descr01",
      "*** FIM ITENS ***   30",
      "*** INICIO SERVICOS *** SERMAX= 3",
      "&descrs01",
      "*** FIM SERVICOS ***xx",
      "*** INICIO MP *** MPMAX=04",
      "*** FIM MP ***   25",
      "*** INICIO CAB GRUPO ***",
      "Grupo &vgru01",
      "*** FIM CAB GRUPO ***",
      "*** INICIO COTACAO ***",
      "fim",
  });
  EXPECT_EQ(linhas, (QStringList{"'Cliente: ' + nomcli", "", "*** INICIO ITENS ***", "descr01", "*** FIM ITENS ***   30",
                                 "*** INICIO SERVICOS ***", "descrs01", "*** FIM SERVICOS ***xx", "*** INICIO MP ***",
                                 "*** FIM MP ***   25", "*** INICIO COTACAO ***", "fim"}));
  // The other template goes to this document's destination; a batch-report
  // template naming this very file is ignored.
  EXPECT_EQ(imp->OutroModelo, "boleto.txt");
  EXPECT_EQ(imp->OutraImpressora, "lpt1:");
  EXPECT_EQ(imp->ModeloLaudo, "");
  EXPECT_EQ(imp->ImpressoraLaudo, "\\\\srv\\laudos");
  EXPECT_EQ(imp->ListaUltimaPagina, "vlrnota#totpag#");
  EXPECT_EQ(imp->CaracterUltimaPagina, QLatin1Char('-'));
  ASSERT_EQ(imp->Posicionais.size(), 2);
  EXPECT_EQ(imp->Posicionais[0].Linha, 40);
  EXPECT_EQ(imp->Posicionais[0].Coluna, 10);
  EXPECT_EQ(imp->Posicionais[0].Texto, "'Total: ' + vlrnota");
  // Entries below line or column 1 go to line or column 1.
  EXPECT_EQ(imp->Posicionais[1].Linha, 1);
  EXPECT_EQ(imp->Posicionais[1].Coluna, 1);
  EXPECT_TRUE(imp->Posicional && imp->PorQtd && imp->DesprezaLinhaBranco && imp->TemSecaoMP);
  EXPECT_EQ(imp->ItemMax, 10);
  EXPECT_EQ(imp->ItemMaxBR, 2);
  EXPECT_EQ(imp->SerMax, 3);
  EXPECT_EQ(imp->MPMax, 4);
  EXPECT_EQ(imp->QtdLinhasItens, 30);
  EXPECT_EQ(imp->QtdLinhasServicos, 0);
  EXPECT_EQ(imp->QtdLinhasMP, 25);
  EXPECT_EQ(imp->CabGrupo, QStringList{"'Grupo ' + vgru01"});

  // An explicit other destination stays; the other template naming this
  // file is ignored.
  Carrega({"*** NORUX ***", "*** OUTRO MODELO *** modelo.txt", "*** OUTRA IMPRESSORA *** \\\\pc\\matricial"});
  EXPECT_EQ(imp->OutroModelo, "");
  EXPECT_EQ(imp->OutraImpressora, "\\\\pc\\matricial");
}

// Every setting of one template is gone when the next one loads.
TEST_P(ModeloTemplatePrinterE2E, CadaCargaRestauraOsPadroes) {
  imp->FonteTerminal = true;
  Carrega({"*** NORUX *** ORDEM=4 AGRUPA=S FLEXIVEL COPIAS=3 QTDPARCFIN=04 FONTE_GRANDE CONTRATO",
           "*** INICIO PRTULTPAG ***", "vlrnota", "*** FIM PRTULTPAG ***", "*** INICIO FILTRO ***",
           "AND I.CODPROD <> 99", "*** FIM FILTRO ***", "*** INICIO POSICIONAL ***", "x01x001xa",
           "*** FIM POSICIONAL ***", "*** INICIO CAB GRUPO ***", "g", "*** FIM CAB GRUPO ***",
           "*** INICIO ITENS *** ITEMAX=01 PRODUCAO", "&x", "*** FIM ITENS *** 20", "*** INICIO MP ***",
           "*** FIM MP ***", "*** OUTRO MODELO *** outro.txt"});
  ASSERT_GT(imp->Paginas, 1);
  Carrega({"*** NORUX ***", "linha"});
  EXPECT_FALSE(imp->Flexivel || imp->Contrato || imp->Posicional || imp->PorQtd || imp->Producao ||
               imp->TemSecaoMP || imp->FonteTerminal || imp->FiltroUsaProduto);
  EXPECT_EQ(imp->Copias, 1);
  EXPECT_EQ(imp->QtdParcFin, 12);
  EXPECT_EQ(imp->TamanhoFonteHTML, 2);
  EXPECT_EQ(imp->OrdemItens, 0);
  EXPECT_EQ(imp->Agrupamento, TAgrupamentoItens::Nenhum);
  EXPECT_EQ(imp->ListaUltimaPagina, "");
  EXPECT_TRUE(imp->LinhasFiltro.isEmpty() && imp->ParametrosFiltro.isEmpty() && imp->Posicionais.isEmpty() &&
              imp->CabGrupo.isEmpty());
  EXPECT_EQ(imp->ItemMax, 0);
  EXPECT_EQ(imp->QtdLinhasItens, 0);
  EXPECT_EQ(imp->OutroModelo, "");
  EXPECT_EQ(imp->Paginas, 1);
  EXPECT_EQ(imp->ConsultaItens()->SQL, imp->SqlTGFITE + QStringList{"ORDER BY I.SEQUENCIA"});
  EXPECT_EQ(Coluna(*imp->ConsultaItens(), "SEQUENCIA"), (QStringList{"1", "2", "3", "4", "5", "6"}));
}

TEST_P(ModeloTemplatePrinterE2E, SqlDasConsultasDeItensAposAsReescritas) {
  Carrega({"*** NORUX *** ORDEM=1 AGRUPA=N"});
  EXPECT_EQ(imp->TGFITE->SQL.join('\n'),
            "SELECT I.*, P.DESCRPROD\n"
            "FROM TGFITE  I, TGFPRO P\n"
            "WHERE I.NUNOTA = :NUNOTA\n"
            "AND (:SEQUENCIA = -1 OR I.SEQUENCIA = :SEQUENCIA)\n"
            "AND I.SEQUENCIA >  0 AND I.CODPROD = P.CODPROD\n"
            "AND I.USOPROD <> 'S'\n"
            "ORDER BY P.DESCRPROD");
  EXPECT_EQ(Coluna(*imp->TGFITE, "DESCRPROD"),
            (QStringList{"ARRUELA", "CHAPA", "KIT BASE", "PARAFUSO", "PARAFUSO", "TINTA"}));
  EXPECT_EQ(imp->TGFSER->SQL.last(), "ORDER BY P.DESCRPROD");

  // Order 8 by product: the promotion key is selected and grouped; raw
  // materials sort by description.
  Carrega({"*** NORUX *** ORDEM=8 AGRUPA=S", "*** INICIO MP ***", "*** FIM MP ***"});
  const QStringList sql = imp->TGFITE->SQL;
  EXPECT_EQ(sql.first(), "SELECT CASE WHEN I.CODPROMO <> 0 THEN 100 ELSE P.DESCMAX END AS DESCMAXQUEBRA, P.DESCRPROD,");
  EXPECT_EQ(sql.mid(sql.size() - 2).join('\n'),
            "GROUP BY I.CODPROD, I.NUNOTA, I.CODEMP, I.USOPROD, I.CODCFO, I.VLRUNIT, I.CODVOL, I.CODTRIB, "
            "I.ATUALESTOQUE, I.RESERVA, I.STATUSNOTA, I.CODOBSPADRAO,CASE WHEN I.CODPROMO <> 0 THEN 100 ELSE "
            "P.DESCMAX END, P.DESCRPROD\n"
            "ORDER BY CASE WHEN I.CODPROMO <> 0 THEN 100 ELSE P.DESCMAX END, P.DESCRPROD");
  EXPECT_EQ(imp->TGFMP->SQL.last(), "ORDER BY P.DESCRPROD");
  EXPECT_EQ(imp->TGFSER->SQL.last(), "ORDER BY CASE WHEN I.CODPROMO <> 0 THEN 100 ELSE P.DESCMAX END, P.DESCRPROD");
  // Product 1 at one price is one row; with a raw-material section the raw
  // materials stay out of the items.
  EXPECT_EQ(Coluna(*imp->TGFITE, "DESCRPROD"), (QStringList{"KIT BASE", "ARRUELA", "PARAFUSO", "TINTA"}));
  EXPECT_EQ(Coluna(*imp->TGFITE, "QTDNEG"), (QStringList{"2", "3", "5", "2"}));
  EXPECT_EQ(imp->ChaveGrupo(*imp->TGFITE).toDouble(), 0);

  // Order 0 by product and batch with averaged price: the sequence is kept
  // plain, the averaged price guards a zero quantity.
  Carrega({"*** NORUX *** ORDEM=0 AGRUPA=V", "*** INICIO MP ***", "*** FIM MP ***"});
  const QString v = imp->TGFITE->SQL.join('\n');
  EXPECT_TRUE(v.contains("\nI.SEQUENCIA,\n")) << v.toStdString();
  EXPECT_TRUE(v.contains("CASE WHEN SUM(I.QTDNEG) = 0 THEN 0 ELSE SUM(I.VLRTOT) / SUM(I.QTDNEG) END AS VLRUNIT,"));
  EXPECT_TRUE(v.contains("MIN(I.CODVEND) AS CODVEND,\nMIN(I.CODEXEC) AS CODEXEC,"));
  EXPECT_FALSE(v.contains("alt.fonte 2"));
  EXPECT_TRUE(v.endsWith("I.CODOBSPADRAO, I.CONTROLE,I.SEQUENCIA\nORDER BY I.CODPROD, I.CONTROLE")) << v.toStdString();
  EXPECT_EQ(imp->TGFMP->SQL.last(), "ORDER BY 3");
  EXPECT_TRUE(imp->TGFSER->SQL.join('\n').contains("I.VLRUNIT, /* alt.fonte 1 */\n"));

  // ORDEMESPECIAL without an ORDEM section keeps the plain order.
  Carrega({"*** NORUX *** ORDEMESPECIAL ORDEM=3 AGRUPA=N"});
  EXPECT_EQ(imp->TGFITE->SQL.last(), "ORDER BY I.CODPROD");

  // Tinted-paint items only: one text of its own, whatever the order.
  Exec("UPDATE TGFPRO SET AD_CODSUVINI = '5' WHERE CODPROD IN (3, 5)");
  Carrega({"*** NORUX *** SUVINILPROD ORDEM=1 AGRUPA=S"});
  EXPECT_EQ(imp->TGFITE->SQL.size(), 1);
  EXPECT_EQ(Coluna(*imp->TGFITE, "SEQUENCIA"), QStringList{"1"});
}

// Every order (9 only from the parameter) with every grouping gives queries
// that both engines run.
TEST_P(ModeloTemplatePrinterE2E, TodasAsOrdensEAgrupamentosAbrem) {
  // QTDDIGORDGRUPRO has a row of the NF-e keys already.
  Exec("UPDATE TSIPAR SET INTEIRO = 3 WHERE CHAVE = 'QTDDIGORDGRUPRO' AND CODUSU = 0");
  imp->Param.QtdDigOrdGruPro = 3;
  for (int ordem = 0; ordem <= 9; ++ordem)
    for (const char* agrupa : {"S", "N", "L", "C", "V"}) {
      imp->Param.OrdItens = ordem;
      const QString linha1 = QStringLiteral("*** NORUX *** AGRUPA=%1%2")
                                 .arg(QLatin1String(agrupa), ordem < 9 ? QStringLiteral(" ORDEM=%1").arg(ordem) : QString());
      const QString onde = linha1 + " ";
      const QString erro = Falha({linha1, "*** INICIO ITENS ***", "&x", "*** FIM ITENS ***", "*** INICIO MP ***",
                                  "*** FIM MP ***", "*** INICIO SERVICOS ***", "*** FIM SERVICOS ***"});
      if (ordem == 5 && QLatin1String(agrupa) == QLatin1String("S")) {
        EXPECT_EQ(erro, "Use AGRUPA=L no seu txt ou outra ordem.");
        continue;
      }
      ASSERT_EQ(erro.toStdString(), "") << onde.toStdString();
      EXPECT_EQ(imp->OrdemItens, ordem);
      // Raw materials and the production item stay out of the items query.
      // Product 1 (two items at one price, one location, two batches)
      // merges unless the grouping keeps batches or sequences apart.
      const bool junta = QByteArray("SL").contains(agrupa) && ordem != 0 && ordem != 6 && ordem != 7;
      EXPECT_EQ(imp->ConsultaItens()->RecordCount(), junta ? 4 : 5) << onde.toStdString();
      EXPECT_EQ(imp->TGFSER->RecordCount(), 2) << onde.toStdString();
      EXPECT_EQ(imp->TGFMP->RecordCount(), 2) << onde.toStdString();
      for (db::Query* q : {imp->TGFITEAux, imp->TGFITELocal, imp->TGFITECont}) {
        q->Close();
        q->ParamByName("NUNOTA").SetAsInteger(100);
        q->ParamByName("SEQUENCIA").SetAsInteger(-1);
        EXPECT_EQ(dvtest::MensagemDe([&] { q->Open(); }), "") << onde.toStdString() << q->objectName().toStdString();
        q->Close();
      }
    }
}

TEST_P(ModeloTemplatePrinterE2E, FiltroEOrdemAceitos) {
  Carrega({"*** NORUX *** ORDEMESPECIAL AGRUPA=N", "*** INICIO FILTRO ***",
           "AND I.CODPROD IN (1, 3)", "and (p.descrprod like 'PARA%' or i.qtdneg >= 1.5) AND I.CONTROLE IS NOT NULL",
           "*** FIM FILTRO ***", "*** INICIO ORDEM ***", "i.qtdneg desc,", "P.DESCRPROD", "*** FIM ORDEM ***"});
  EXPECT_EQ(imp->LinhasFiltro,
            (QStringList{"AND (I.CODPROD IN (:FILTRO1, :FILTRO2))",
                         "AND ((P.DESCRPROD LIKE :FILTRO3 OR I.QTDNEG >= :FILTRO4) AND I.CONTROLE IS NOT NULL)"}));
  EXPECT_EQ(imp->LinhasOrdem, (QStringList{"I.QTDNEG DESC,", "P.DESCRPROD"}));
  EXPECT_EQ(imp->TGFITE->SQL.first(), "SELECT I.*, I.QTDNEG, P.DESCRPROD");
  EXPECT_EQ(imp->TGFITE->SQL.last(), "ORDER BY I.QTDNEG DESC, P.DESCRPROD");
  EXPECT_EQ(Coluna(*imp->TGFITE, "SEQUENCIA"), (QStringList{"4", "1", "2"}));
  // Reopening adds the filter lines once again, not twice.
  imp->TGFITE->Close();
  imp->TGFITE->Open();
  EXPECT_EQ(imp->TGFITE->SQL.filter("FILTRO").size(), 2);
  EXPECT_EQ(imp->TGFITE->RecordCount(), 3);

  // A filter on a product column joins the products to a query without them.
  Carrega({"*** NORUX *** ORDEM=3 AGRUPA=S", "*** INICIO FILTRO ***", "AND NOT P.CODGRUPOPROD = 20100",
           "*** FIM FILTRO ***"});
  EXPECT_EQ(Coluna(*imp->TGFITE, "CODPROD"), (QStringList{"1", "2"}));
  EXPECT_EQ(imp->TGFSER->RecordCount(), 2);

  // The contract leaves out the products it does not print.
  Exec("UPDATE TGFCAB SET NUMCONTRATO = 7 WHERE NUNOTA = 100");
  Exec("INSERT INTO TCSPSC (NUMCONTRATO, CODPROD, IMPRNOTA) VALUES (7, 1, 'N'), (7, 2, 'S'), (8, 3, 'N')");
  imp->TGFCAB->Close();
  Carrega({"*** NORUX *** CONTRATO AGRUPA=N"});
  EXPECT_EQ(Coluna(*imp->TGFITE, "SEQUENCIA"), (QStringList{"1", "3", "5", "6"}));
  Carrega({"*** NORUX *** AGRUPA=N"});
  EXPECT_EQ(imp->TGFITE->RecordCount(), 6);
}

TEST_P(ModeloTemplatePrinterE2E, FiltroEOrdemRecusados) {
  const QStringList filtros = {
      "AND I.CODPROD = 1; DELETE FROM TGFITE",
      "AND I.CODPROD IN (SELECT CODPROD FROM TGFPRO)",
      "AND I.NAOEXISTE = 1",
      "AND X.CODPROD = 1",
      "AND CODPROD = 1",
      "AND I.CODPROD = 1 -- resto",
      "AND I.CODPROD = 1 /* x */",
      "AND UPPER(P.DESCRPROD) = 'X'",
      "OR I.CODPROD = 1",
      "I.CODPROD = 1",
      "AND I.CODPROD = 'aberto",
      "AND (I.CODPROD = 1",
      "AND I.CODPROD = I.CODPROD + 1",
  };
  for (const QString& f : filtros)
    EXPECT_EQ(Falha({"*** NORUX ***", "*** INICIO FILTRO ***", f, "*** FIM FILTRO ***"}), "Linha inválida no modelo: " + f)
        << f.toStdString();
  for (const QString& o : {QStringLiteral("I.CODPROD; DROP TABLE TGFITE"), QStringLiteral("(SELECT 1)"),
                           QStringLiteral("I.NAOEXISTE"), QStringLiteral("LOWER(P.DESCRPROD)")})
    EXPECT_EQ(Falha({"*** NORUX *** ORDEMESPECIAL", "*** INICIO ORDEM ***", o, "*** FIM ORDEM ***"}),
              "Linha inválida no modelo: " + o.toUpper())
        << o.toStdString();
  // Order lines are read only with ORDEMESPECIAL.
  EXPECT_EQ(Falha({"*** NORUX ***", "*** INICIO ORDEM ***", "(SELECT 1)", "*** FIM ORDEM ***"}), "");
}

TEST_P(ModeloTemplatePrinterE2E, RegraDeImpressaoDeKits) {
  Item(9, 5, "D", 0, 3, 1, "L1");
  const QString itens = "*** INICIO ITENS ***";
  const struct {
    const char* nome;
    QStringList modelo;
    bool icmsPanas, vordaline;
    QStringList impressos;
  } casos[] = {
      {"padrao", {"*** NORUX *** AGRUPA=N", itens}, false, false, {"1", "2", "3", "4", "5"}},
      {"com MP", {"*** NORUX *** AGRUPA=N", itens, "*** INICIO MP ***"}, false, false, {"1", "2", "3", "4"}},
      {"producao", {"*** NORUX *** AGRUPA=N", itens + " PRODUCAO"}, false, false, {"6", "9"}},
      {"imprimir tudo", {"*** NORUX *** AGRUPA=N IMPRIMIRTUDO", itens, "*** INICIO MP ***"}, false, false,
       {"1", "2", "3", "4", "6", "9"}},
      {"icms", {"*** NORUX *** AGRUPA=N", itens}, true, false, {"1", "2", "3", "4", "5", "6", "9"}},
      {"icms com MP", {"*** NORUX *** AGRUPA=N", itens, "*** INICIO MP ***"}, true, false,
       {"1", "2", "3", "4", "6", "9"}},
      {"icms vordaline", {"*** NORUX *** AGRUPA=N", itens}, true, true, {"1", "2", "3", "4", "5"}},
      // Production grouping (order 4 on a note with production items):
      // production rows print only under PRODUCAO and with a quantity.
      {"agrupamento producao", {"*** NORUX *** AGRUPA=N ORDEM=4", itens}, false, false, {"1", "2", "3", "4", "5"}},
      {"agrupamento producao com PRODUCAO", {"*** NORUX *** AGRUPA=N ORDEM=4", itens + " PRODUCAO"}, false, false,
       {"1", "2", "3", "4", "5", "6"}},
  };
  for (const auto& c : casos) {
    imp->Param.IcmsPanasMps = c.icmsPanas;
    imp->Param.VOrdAline = c.vordaline;
    Carrega(c.modelo);
    QStringList r = Impressos();
    r.sort();
    EXPECT_EQ(r, c.impressos) << c.nome;
    EXPECT_EQ(imp->AgrupamentoProducao, imp->OrdemItens == 4) << c.nome;
  }
  // Without production items with a quantity, PRODUCAO is off.
  Exec("UPDATE TGFITE SET QTDNEG = 0 WHERE SEQUENCIA = 6");
  Carrega({"*** NORUX *** AGRUPA=N", itens + " PRODUCAO"});
  EXPECT_FALSE(imp->Producao);
  // A kit print type of its own goes to the central module's rule ("K"
  // leaves out the components).
  Exec("UPDATE TGFTOP SET TIPOIMPKIT = 'K'");
  imp->TGFTOP->Close();
  Carrega({"*** NORUX *** AGRUPA=N IMPRIMIRTUDO", itens, "*** INICIO MP ***"});
  QStringList r = Impressos();
  r.sort();
  EXPECT_EQ(r, (QStringList{"1", "2", "3", "4"}));
}

TEST_P(ModeloTemplatePrinterE2E, ContagemDePaginas) {
  // Order 4 groups by product group (no production items with a quantity,
  // so no production grouping): group 10100 (three items), 20100 (two items
  // printed), each with a header and a total line: 5 + 4 = 9 rows.
  Exec("UPDATE TGFITE SET QTDNEG = 0 WHERE SEQUENCIA = 6");
  const QStringList grupos{"*** INICIO CAB GRUPO ***", "Grupo &codgrupo", "*** FIM CAB GRUPO ***",
                           "*** INICIO TOT GRUPO ***", "Total &gvlrtot", "*** FIM TOT GRUPO ***"};
  Carrega(QStringList{"*** NORUX *** ORDEM=4 AGRUPA=N COPIAS=3", "*** INICIO ITENS *** ITEMAX=04", "&x",
                      "*** FIM ITENS ***"} + grupos);
  EXPECT_EQ(imp->Paginas, 3);
  EXPECT_EQ(imp->ItensBrancoUltimaPagina, 3);
  EXPECT_EQ(imp->Copias, 1);
  EXPECT_EQ(imp->TGFITE->RecNo(), 1);
  EXPECT_EQ(imp->TGFITE->SQL.last(), "ORDER BY P.CODGRUPOPROD, I.CODPROD");
  EXPECT_EQ(imp->ChaveGrupo(*imp->TGFITE), QVariant(QStringLiteral("10100")));
  // Totals without headers: the first row opens its group, one total per
  // group: 3 + 1 + 2 + 1 rows.
  Carrega({"*** NORUX *** ORDEM=4 AGRUPA=N", "*** INICIO ITENS *** ITEMAX=07", "&x", "*** FIM ITENS ***",
           "*** INICIO TOT GRUPO ***", "Total &gvlrtot", "*** FIM TOT GRUPO ***"});
  EXPECT_EQ(imp->Paginas, 1);
  EXPECT_EQ(imp->ItensBrancoUltimaPagina, 0);

  // The group key cut to the configured digits merges both groups into
  // "1" and "2" alike; order 9 sorts by the cut code.
  imp->Param.QtdDigOrdGruPro = 1;
  Exec("UPDATE TGFPRO SET CODGRUPOPROD = 10200 WHERE CODPROD = 2");
  Carrega(QStringList{"*** NORUX *** ORDEM=4 AGRUPA=N", "*** INICIO ITENS *** ITEMAX=04", "&x", "*** FIM ITENS ***"} +
          grupos);
  EXPECT_EQ(imp->Paginas, 3);
  imp->Param.OrdItens = 9;
  Carrega(QStringList{"*** NORUX *** AGRUPA=N", "*** INICIO ITENS *** ITEMAX=10", "&x", "*** FIM ITENS ***"} + grupos);
  EXPECT_EQ(imp->TGFITE->SQL.last(), "ORDER BY SUBSTR(CAST(P.CODGRUPOPROD AS VARCHAR(10)),1,1) , P.DESCRPROD");
  EXPECT_EQ(Coluna(*imp->TGFITE, "DESCRPROD"),
            (QStringList{"ARRUELA", "PARAFUSO", "PARAFUSO", "CHAPA", "KIT BASE", "TINTA"}));
  EXPECT_EQ(imp->Paginas, 1);
  EXPECT_EQ(imp->ItensBrancoUltimaPagina, 1);

  // One page per ITEMAX rows without group lines; services and raw
  // materials count on their own, the largest wins.
  imp->Param.OrdItens = 0;
  Carrega({"*** NORUX *** AGRUPA=N COPIAS=2", "*** INICIO ITENS *** ITEMAX=05", "&x", "*** FIM ITENS ***"});
  EXPECT_EQ(imp->Paginas, 1);
  EXPECT_EQ(imp->ItensBrancoUltimaPagina, 0);
  EXPECT_EQ(imp->Copias, 2);
  Carrega({"*** NORUX *** AGRUPA=N", "*** INICIO SERVICOS *** SERMAX=01", "*** FIM SERVICOS ***"});
  EXPECT_EQ(imp->Paginas, 2);
  Exec("INSERT INTO TSIPAR (CHAVE, CODUSU, LOGICO) VALUES ('DV_SERVZERO', 0, 'S')");
  dm->CarregaChavesDV();
  Carrega({"*** NORUX *** AGRUPA=N", "*** INICIO SERVICOS *** SERMAX=01", "*** FIM SERVICOS ***"});
  EXPECT_EQ(imp->Paginas, 1);
  Item(10, 4, "M", 1, 1, 3, "L9");
  Carrega({"*** NORUX *** AGRUPA=N", "*** INICIO MP *** MPMAX=01", "*** FIM MP ***"});
  EXPECT_EQ(imp->Paginas, 3);
  // A template with line 1 only has one page.
  Carrega({"*** NORUX ***"}, 0);
  EXPECT_EQ(imp->Paginas, 1);
}

}  // namespace

DV_DB_TEST_SUITE(ModeloTemplatePrinterE2E);
