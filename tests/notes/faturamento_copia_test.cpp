#include <gtest/gtest.h>

#include "commercial/notes/dmFaturamento.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "tests/notes/FaturamentoTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

class FaturamentoCopiaTest : public FaturamentoBaseTest {
 protected:
  double Num(const QString& sql) { return Valor(sql).toDouble(); }
  void Liga(qint64 nuNota, int seq, qint64 nuNotaOrig, int seqOrig) {
    Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", nuNota}, {"SEQUENCIA", seq}, {"NUNOTAORIG", nuNotaOrig},
                                      {"SEQUENCIAORIG", seqOrig}, {"QTDATENDIDA", 0.0}, {"STATUSNOTA", "A"}});
  }
};

// Kit parents: a parent takes the sums of its components (cost weighted by
// quantity, the discount percentage over the non-service total); a parent
// of services only and no quantity keeps its unit price and gets 0 %; a
// parent billed without components whose origin was a kit parent leaves
// the note with its links; a plain item stays.
TEST_P(FaturamentoCopiaTest, TotaisDosItensPai) {
  TOP(50, QStringLiteral("V"));
  for (int p : {200, 201, 202, 203, 204, 205}) Produto(p);
  Nota(60, 50, QStringLiteral("V"));
  Nota(70, 50, QStringLiteral("P"));
  Item(60, 1, 200, 2, 0);
  Item(60, 2, 201, 3, 10, {{"VLRDESC", 3.0}, {"VLRCUS", 5.0}});
  Item(60, 3, 202, 1, 10, {{"USOPROD", "S"}});
  Item(60, 4, 203, 1, 50);
  Item(60, 5, 204, 0, 0);
  Item(60, 6, 202, 1, 7, {{"USOPROD", "S"}});
  Item(60, 7, 205, 1, 9);
  Liga(60, 2, 60, 1);
  Liga(60, 3, 60, 1);
  Liga(60, 6, 60, 5);
  Liga(60, 4, 70, 1);
  Liga(60, 7, 70, 3);
  Liga(70, 2, 70, 1);  // order 70: item 1 is a kit of item 2

  Fat().TotalizaItensPai(60);

  EXPECT_DOUBLE_EQ(Num("SELECT VLRTOT FROM TGFITE WHERE NUNOTA = 60 AND SEQUENCIA = 1"), 40);
  EXPECT_DOUBLE_EQ(Num("SELECT VLRUNIT FROM TGFITE WHERE NUNOTA = 60 AND SEQUENCIA = 1"), 20);
  EXPECT_DOUBLE_EQ(Num("SELECT VLRDESC FROM TGFITE WHERE NUNOTA = 60 AND SEQUENCIA = 1"), 3);
  EXPECT_DOUBLE_EQ(Num("SELECT VLRCUS FROM TGFITE WHERE NUNOTA = 60 AND SEQUENCIA = 1"), 15);
  EXPECT_DOUBLE_EQ(Num("SELECT PERCDESC FROM TGFITE WHERE NUNOTA = 60 AND SEQUENCIA = 1"), 10);
  EXPECT_DOUBLE_EQ(Num("SELECT VLRTOT FROM TGFITE WHERE NUNOTA = 60 AND SEQUENCIA = 5"), 7);
  EXPECT_DOUBLE_EQ(Num("SELECT VLRUNIT FROM TGFITE WHERE NUNOTA = 60 AND SEQUENCIA = 5"), 0);
  EXPECT_DOUBLE_EQ(Num("SELECT PERCDESC FROM TGFITE WHERE NUNOTA = 60 AND SEQUENCIA = 5"), 0);
  EXPECT_EQ(Num("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 60 AND SEQUENCIA = 4"), 0);
  EXPECT_EQ(Num("SELECT COUNT(*) FROM TGFVAR WHERE NUNOTA = 60 AND SEQUENCIA = 4"), 0);
  EXPECT_EQ(Num("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 60"), 6);
}

// Warehouse volumes: per product and reduced unit the separated quantities
// not invoiced yet, each rounded up to whole volumes (a conversion of 0
// counts as 1, no reduced unit is "0"); typed rows stay, counted rows are
// replaced; the order and the note get the sum.
TEST_P(FaturamentoCopiaTest, VolumesDaSeparacao) {
  TOP(50, QStringLiteral("V"));
  Produto(300, {{"CODVOLRES", "CX"}, {"CONVERVOL", 12.0}});
  Produto(301, {{"CONVERVOL", 0.0}});
  Nota(80, 50, QStringLiteral("P"));
  Nota(81, 50, QStringLiteral("V"), {{"QTDVOL", 1.0}});
  Item(80, 1, 300, 40, 1);
  Item(80, 2, 301, 3, 1);
  Liga(81, 1, 80, 1);
  Insere(QStringLiteral("TGWSEP"), {{"NUSEPARACAO", 1}, {"NUMNOTA", 0}});
  Insere(QStringLiteral("TGWSEP"), {{"NUSEPARACAO", 2}, {"NUMNOTA", 99}});
  auto wms = [this](int seqNota, int seqWms, double qtd, int sep) {
    Insere(QStringLiteral("TGWITE"),
           {{"NUNOTA", 80}, {"SEQNOTA", seqNota}, {"SEQWMS", seqWms}, {"QTDWMS", qtd}, {"NUSEPARACAO", sep}});
  };
  wms(1, 1, 25, 1);   // 3 boxes
  wms(1, 2, 12, 1);   // 1 box
  wms(2, 3, 2.5, 1);  // 3 units
  wms(1, 4, 100, 2);  // invoiced already
  Insere(QStringLiteral("TGFVOR"), {{"NUNOTA", 80}, {"CODPROD", 300}, {"CODVOL", "CX"}, {"DIGITADO", "S"}, {"QTDVOL", 2}});
  Insere(QStringLiteral("TGFVOR"), {{"NUNOTA", 80}, {"CODPROD", 300}, {"CODVOL", "CX"}, {"DIGITADO", "N"}, {"QTDVOL", 99}});

  Fat().CalculaVolumesWMS(81);

  EXPECT_EQ(Num("SELECT QTDVOL FROM TGFVOR WHERE NUNOTA = 80 AND CODPROD = 300 AND DIGITADO = 'N'"), 4);
  EXPECT_EQ(Num("SELECT QTDVOL FROM TGFVOR WHERE NUNOTA = 80 AND CODPROD = 300 AND DIGITADO = 'S'"), 2);
  EXPECT_EQ(Num("SELECT QTDVOL FROM TGFVOR WHERE NUNOTA = 80 AND CODPROD = 301 AND CODVOL = '0'"), 3);
  EXPECT_EQ(Num("SELECT QTDVOL FROM TGFCAB WHERE NUNOTA = 80"), 9);
  EXPECT_EQ(Num("SELECT QTDVOL FROM TGFCAB WHERE NUNOTA = 81"), 9);

  // A note whose orders have no volumes keeps its own.
  Nota(82, 50, QStringLiteral("V"), {{"QTDVOL", 5.0}});
  Fat().CalculaVolumesWMS(82);
  EXPECT_EQ(Num("SELECT QTDVOL FROM TGFCAB WHERE NUNOTA = 82"), 5);
}

// Returns priced at the average of their origin notes: the item takes the
// value served by its origins, its unit price that value over its quantity
// to the product's decimals; a zero quantity or a zero value gives 0
// without dividing; other movements are refused.
TEST_P(FaturamentoCopiaTest, PrecoMediaDasNotasDeOrigem) {
  struct Caso {
    const char* tipMov;
    double qtd;
    double servido;
    double unit;
    double total;
    const char* erro;
  };
  const Caso casos[] = {
      {"D", 4, 10.004, 2.5, 10, ""},
      {"E", 3, 10, 3.33, 10, ""},
      {"D", 0, 12, 0, 12, ""},
      {"D", 2, 0, 0, 0, ""},
      {"V", 2, 10, 7, 14, "Usar para preço \"Média das notas de origem\" só pode ser usado com Devolução de Venda ou "
                          "Devolução de Compra."},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(QLatin1String(c.tipMov)).arg(c.qtd).arg(c.servido).toStdString());
    TearDown();
    SetUp();
    TOP(51, QString::fromLatin1(c.tipMov));
    Produto(100, {{"DECVLR", 2}});
    Nota(90, 51, QString::fromLatin1(c.tipMov), {{"CODPARC", 5}});
    Item(90, 1, 100, c.qtd, 7);
    TdmFaturamento& f = Fat();
    QStringList chamadas;
    f.LigacaoOrigens.LigaItensPedidos = [&](qint64 n, const QString& t, qint64 p) {
      chamadas << QStringLiteral("liga %1 %2 %3").arg(n).arg(t).arg(p);
    };
    f.LigacaoOrigens.VerificaAtendimento = [&](qint64 n, const QString& l) {
      chamadas << QStringLiteral("verifica %1 %2").arg(n).arg(l);
    };
    f.LigacaoOrigens.ValorAtendido = [&](qint64, int, const QString&) { return c.servido; };
    f.queTGFCAB->Close();
    f.queTGFCAB->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(90);
    f.queTGFCAB->Open();
    f.queTGFITE->Close();
    f.queTGFITE->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(90);
    f.queTGFITE->Open();
    EXPECT_EQ(dvtest::MensagemDe([&] { f.PrecoMediaNotasOrigem(); }), QString::fromUtf8(c.erro));
    if (*c.erro) {
      EXPECT_TRUE(chamadas.isEmpty());
    } else {
      const QString letra = QLatin1String(c.tipMov) == QLatin1String("D") ? QStringLiteral("V") : QStringLiteral("C");
      EXPECT_EQ(chamadas, QStringList({QStringLiteral("liga 90 %1 5").arg(QLatin1String(c.tipMov)),
                                       QStringLiteral("verifica 90 %1").arg(letra)}));
    }
    EXPECT_DOUBLE_EQ(Num("SELECT VLRUNIT FROM TGFITE WHERE NUNOTA = 90"), c.unit);
    EXPECT_DOUBLE_EQ(Num("SELECT VLRTOT FROM TGFITE WHERE NUNOTA = 90"), c.total);
  }
}

// Serial numbers: a transfer gets each serial on the item and on its entry
// side, other notes once; asset links follow an item of the same product
// numbered after its last ORDEM; the internal links of asset components
// are rebuilt for well-formed map entries only.
TEST_P(FaturamentoCopiaTest, SeriesEBens) {
  for (const char* tipMov : {"T", "V"}) {
    SCOPED_TRACE(tipMov);
    Exec(QStringLiteral("DELETE FROM TGFSER"));
    for (const char* s : {"S1", "S2"})
      Insere(QStringLiteral("TGFSER"), {{"NUNOTA", 95}, {"SEQUENCIA", 1}, {"SERIE", s}, {"CODPROD", 100},
                                        {"ATUALESTOQUE", 1}});
    Fat().CopiaSeries(QString::fromLatin1(tipMov), 96, 1, 95, 2);
    EXPECT_EQ(Num("SELECT COUNT(*) FROM TGFSER WHERE NUNOTA = 96 AND SEQUENCIA = 2 AND ATUALESTOQUE = 0"), 2);
    EXPECT_EQ(Num("SELECT COUNT(*) FROM TGFSER WHERE NUNOTA = 96 AND SEQUENCIA = -2"), *tipMov == 'T' ? 2 : 0);
  }

  Insere(QStringLiteral("TCIIBE"), {{"NUNOTA", 95}, {"SEQUENCIA", 1}, {"CODPROD", 100}, {"CODBEM", "B1"}, {"ORDEM", 1},
                                    {"TIPMOVBEMSPED", "1"}});
  Insere(QStringLiteral("TCIIBE"), {{"NUNOTA", 95}, {"SEQUENCIA", 1}, {"CODPROD", 100}, {"CODBEM", "B2"}, {"ORDEM", 2}});
  Insere(QStringLiteral("TCIIBE"), {{"NUNOTA", 96}, {"SEQUENCIA", 2}, {"CODPROD", 100}, {"CODBEM", "B0"}, {"ORDEM", 5}});
  Fat().CopiaBensItem(96, 2, QStringLiteral("S"), 100, 1, 95, 101);  // another product: nothing
  EXPECT_EQ(Num("SELECT COUNT(*) FROM TCIIBE WHERE NUNOTA = 96"), 1);
  Fat().CopiaBensItem(96, 2, QStringLiteral("S"), 100, 1, 95, 100);
  EXPECT_EQ(Num("SELECT ORDEM FROM TCIIBE WHERE NUNOTA = 96 AND CODBEM = 'B1'"), 6);
  EXPECT_EQ(Num("SELECT ORDEM FROM TCIIBE WHERE NUNOTA = 96 AND CODBEM = 'B2'"), 7);
  EXPECT_EQ(Valor("SELECT ATUALBEM FROM TCIIBE WHERE NUNOTA = 96 AND CODBEM = 'B2'").toString(), QStringLiteral("S"));
  EXPECT_EQ(Fat().UltimaOrdemBem(96, 2, 100), 7);

  // Origin 95: item 1 a kit of 2 and 3 (use "D"); only 2 has an asset.
  TOP(50, QStringLiteral("V"));
  Produto(100);
  Nota(95, 50, QStringLiteral("V"));
  Item(95, 1, 100, 1, 1);
  Item(95, 2, 100, 1, 1, {{"USOPROD", "D"}});
  Item(95, 3, 100, 1, 1, {{"USOPROD", "D"}});
  Insere(QStringLiteral("TCIIBE"), {{"NUNOTA", 95}, {"SEQUENCIA", 2}, {"CODPROD", 100}, {"CODBEM", "B3"}, {"ORDEM", 1}});
  Liga(95, 2, 95, 1);
  Liga(95, 3, 95, 1);
  Fat().LigaBensNota(96, QStringLiteral("A"),
                     {{QStringLiteral("95|1"), 11}, {QStringLiteral("95|2"), 12}, {QStringLiteral("95|3"), 13},
                      {QStringLiteral("semseparador"), 14}, {QStringLiteral("95|x"), 15}});
  EXPECT_EQ(Num("SELECT COUNT(*) FROM TGFVAR WHERE NUNOTA = 96"), 1);
  EXPECT_EQ(Num("SELECT COUNT(*) FROM TGFVAR WHERE NUNOTA = 96 AND SEQUENCIA = 12 AND NUNOTAORIG = 96"
                " AND SEQUENCIAORIG = 11 AND QTDATENDIDA = 0 AND STATUSNOTA = 'A'"),
            1);
}

// Import declarations follow only into a complement TOP that asks for
// them, with their values zeroed; the discount detail rows are copied as
// they are.
TEST_P(FaturamentoCopiaTest, DeclaracoesDeImportacaoEDescontos) {
  TOP(55, QStringLiteral("C"), {{"COMPLEMENTO", "S"}, {"DIGINFIMPORTA", "S"}});
  TOP(56, QStringLiteral("C"), {{"COMPLEMENTO", "S"}, {"DIGINFIMPORTA", "N"}});
  Insere(QStringLiteral("TGFIII"), {{"NUNOTA", 97}, {"SEQUENCIA", 1}, {"CODIMP", 1}, {"ALIQUOTA", 18.0},
                                    {"BASEIMPOSTO", 100.0}, {"VLRDESPADUA", 4.0}, {"VLRIMPOSTO", 18.0}, {"VLRIOF", 1.0}});
  Insere(QStringLiteral("TGFIDI"), {{"NUNOTA", 97}, {"SEQUENCIA", 1}, {"SEQDI", 1}, {"NUMDI", "DI-1"},
                                    {"VLRPISIMP", 5.0}, {"VLRCOFINSIMP", 6.0}});
  Insere(QStringLiteral("TGFIAD"), {{"NUNOTA", 97}, {"SEQUENCIA", 1}, {"SEQDI", 1}, {"SEQAD", 1}, {"NUMADICAO", 3},
                                    {"VLRDESC", 2.0}});
  Insere(QStringLiteral("TGFNDP"), {{"NUNOTA", 97}, {"SEQUENCIA", 1}, {"CODTIPDESC", 2}, {"ORDEM", 1},
                                    {"BASEDESC", 100.0}, {"PERCDESC", 5.0}, {"VLRDESC", 5.0}});
  TdmFaturamento& f = Fat();
  f.CarregaTOPDestino(56);
  f.CopiaDadosImportacao(97, 98);
  EXPECT_EQ(Num("SELECT COUNT(*) FROM TGFIDI WHERE NUNOTA = 98"), 0);
  f.CarregaTOPDestino(55);
  f.CopiaDadosImportacao(97, 98);
  EXPECT_EQ(Num("SELECT ALIQUOTA FROM TGFIII WHERE NUNOTA = 98"), 18);
  EXPECT_EQ(Num("SELECT BASEIMPOSTO + VLRDESPADUA + VLRIMPOSTO + VLRIOF FROM TGFIII WHERE NUNOTA = 98"), 0);
  EXPECT_EQ(Valor("SELECT NUMDI FROM TGFIDI WHERE NUNOTA = 98").toString(), QStringLiteral("DI-1"));
  EXPECT_EQ(Num("SELECT VLRPISIMP + VLRCOFINSIMP FROM TGFIDI WHERE NUNOTA = 98"), 0);
  EXPECT_EQ(Num("SELECT NUMADICAO FROM TGFIAD WHERE NUNOTA = 98"), 3);
  EXPECT_EQ(Num("SELECT VLRDESC FROM TGFIAD WHERE NUNOTA = 98"), 0);
  EXPECT_FALSE(Valor("SELECT DHALTER FROM TGFIAD WHERE NUNOTA = 98").isNull());

  f.CopiaDescontosNota(97, 98);
  EXPECT_EQ(Num("SELECT VLRDESC FROM TGFNDP WHERE NUNOTA = 98 AND CODTIPDESC = 2"), 5);
  // Copied twice, the rows collide: the failure is raised, not ignored.
  EXPECT_FALSE(dvtest::MensagemDe([&] { f.CopiaDescontosNota(97, 98); }).isEmpty());
}

// The flexible-price scheme: every one of the TOP, negotiation type,
// partner, seller and company must take part.
TEST_P(FaturamentoCopiaTest, NotaComFlex) {
  struct Caso {
    const char* nome;
    const char* sql;
    bool flex;
  };
  const Caso casos[] = {
      {"todos", "", true},
      {"TOP", "UPDATE TGFTOP SET ATUALACDC = 'N'", false},
      {"tipo de negociação", "UPDATE TGFTPV SET FLEX = 'N'", false},
      {"parceiro", "UPDATE TGFPAR SET FLEX = 'N'", false},
      {"vendedor", "UPDATE TGFVEN SET GRUPORETENCAO = ' '", false},
      {"empresa", "UPDATE TGFEMP SET FLEX = 'N'", false},
  };
  TOP(50, QStringLiteral("V"), {{"ATUALACDC", "S"}});
  Insere(QStringLiteral("TGFTPV"), {{"CODTIPVENDA", 1}, {"DHALTER", DtHr(2020, 1, 1)}, {"DESCRTIPVENDA", "A VISTA"},
                                    {"FLEX", "S"}});
  Parceiro(5, {{"FLEX", "S"}});
  Insere(QStringLiteral("TGFVEN"), {{"CODVEND", 7}, {"APELIDO", "V7"}, {"GRUPORETENCAO", "G1"}});
  Exec(QStringLiteral("UPDATE TGFEMP SET FLEX = 'S' WHERE CODEMP = 1"));
  Nota(91, 50, QStringLiteral("V"),
       {{"CODPARC", 5}, {"CODTIPVENDA", 1}, {"DHTIPVENDA", DtHr(2020, 1, 1)}, {"CODVEND", 7}});
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    db::Transaction t(dm->dba);
    if (*c.sql) Exec(QString::fromLatin1(c.sql));
    EXPECT_EQ(Fat().TemFlex(91), c.flex);
    t.Rollback();
  }
}

// The raw material in KG of the production order that served the billed
// order item joins the note as an item of use "D", in proportion to the
// billed quantity (the first KG component); without dimensions nothing.
TEST_P(FaturamentoCopiaTest, MateriaPrimaDaOrdemDeProducao) {
  for (const char* dimensoes : {"S", "N"}) {
    SCOPED_TRACE(dimensoes);
    TearDown();
    SetUp();
    TOP(50, QStringLiteral("V"));
    Produto(400, {{"DIMENSOES", dimensoes}});
    for (int p : {401, 402, 403}) Produto(p);
    Nota(100, 50, QStringLiteral("P"));
    Nota(101, 50, QStringLiteral("F"));
    Nota(102, 50, QStringLiteral("V"));
    Item(100, 1, 400, 10, 10);
    Item(101, 1, 400, 4, 10);
    Item(101, 2, 401, 2, 1, {{"CODVOL", "KG"}});
    Item(101, 3, 402, 8, 1, {{"CODVOL", "KG"}});
    Item(101, 4, 403, 1, 1, {{"CODVOL", "UN"}});
    Item(102, 1, 400, 6, 10, {{"CODVOL", "UN"}, {"VLRIPI", 3.0}, {"ATUALESTOQUE", -1}});
    for (int s : {2, 3, 4}) Liga(101, s, 101, 1);
    Liga(101, 1, 100, 1);
    TdmFaturamento& f = Fat();
    f.queSomaITE->Close();
    f.queSomaITE->SQL = {QStringLiteral("SELECT * FROM TGFITE WHERE NUNOTA = 100")};
    f.queSomaITE->Open();
    f.queTGFITE->Close();
    f.queTGFITE->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(102);
    f.queTGFITE->Open();
    f.ContadorItens = 1;
    const bool sim = *dimensoes == 'S';
    EXPECT_EQ(f.IncluiMateriaPrimaOP(), sim);
    EXPECT_EQ(Num("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 102"), sim ? 2 : 1);
    if (!sim) continue;
    EXPECT_EQ(f.ContadorItens, 2);
    EXPECT_EQ(Num("SELECT CODPROD FROM TGFITE WHERE NUNOTA = 102 AND SEQUENCIA = 2"), 401);
    EXPECT_DOUBLE_EQ(Num("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = 102 AND SEQUENCIA = 2"), 3);
    EXPECT_EQ(Valor("SELECT CODVOL FROM TGFITE WHERE NUNOTA = 102 AND SEQUENCIA = 2").toString().trimmed(),
              QStringLiteral("KG"));
    EXPECT_EQ(Valor("SELECT USOPROD FROM TGFITE WHERE NUNOTA = 102 AND SEQUENCIA = 2").toString().trimmed(),
              QStringLiteral("D"));
    EXPECT_EQ(Num("SELECT ATUALESTOQUE + VLRIPI FROM TGFITE WHERE NUNOTA = 102 AND SEQUENCIA = 2"), 0);
  }
}

// Releases: with release requests, the origin's header releases and the
// releases of linked items (under the new item's number) follow, except
// event 18 and the events the TOP does not copy, once; the marked
// installation records them as released in the order. Without requests,
// the note's release row follows when the TOP copies releases.
TEST_P(FaturamentoCopiaTest, CopiaDeLiberacoes) {
  TOP(50, QStringLiteral("V"), {{"COPIARLIBER", "S"}});
  TOP(53, QStringLiteral("V"), {{"COPIARLIBER", "N"}});
  auto lib = [this](const char* tabela, int evento, int seq) {
    Insere(QStringLiteral("TSILIB"), {{"NUCHAVE", 20}, {"TABELA", tabela}, {"EVENTO", evento}, {"SEQUENCIA", seq},
                                      {"SEQCASCATA", 0}, {"NUCLL", 0}, {"VLRLIBERADO", 10.0}, {"OBSERVACAO", "OBS"}});
  };
  lib("TGFCAB", 10, 0);
  lib("TGFCAB", 18, 0);
  lib("TGFITE", 11, 3);
  lib("TGFITE", 11, 5);  // its item is not in the new note
  lib("TGFITE", 12, 3);  // an event TOP 50 does not copy
  Insere(QStringLiteral("TGFTOL"), {{"CODTIPOPER", 50}, {"EVENTO", 12}, {"COPIARLIBER", "N"}});
  Liga(99, 1, 20, 3);
  TdmFaturamento& f = Fat();
  f.Param.Vordaline = true;

  f.CarregaTOPDestino(53);  // copies nothing and has no event rows
  f.CopiaLiberacoes(20, 99);
  EXPECT_EQ(Num("SELECT COUNT(*) FROM TSILIB WHERE NUCHAVE = 99"), 0);

  f.CarregaTOPDestino(50);
  f.CopiaLiberacoes(20, 99);
  f.CopiaLiberacoes(20, 99);
  EXPECT_EQ(Num("SELECT COUNT(*) FROM TSILIB WHERE NUCHAVE = 99"), 2);
  EXPECT_EQ(Num("SELECT COUNT(*) FROM TSILIB WHERE NUCHAVE = 99 AND TABELA = 'TGFCAB' AND EVENTO = 10"), 1);
  EXPECT_EQ(Num("SELECT COUNT(*) FROM TSILIB WHERE NUCHAVE = 99 AND TABELA = 'TGFITE' AND EVENTO = 11"
                " AND SEQUENCIA = 1"),
            1);
  EXPECT_EQ(Num("SELECT COUNT(*) FROM TSILIB WHERE NUCHAVE = 99 AND CODTIPOPER = 50"
                " AND OBSERVACAO = 'VORDALINE - LIBERADO NO PEDIDO'"),
            2);

  dm->ChavesDV.LiberacaoEmTSILIB = false;
  Insere(QStringLiteral("TGFLIB"), {{"NUNOTA", 20}, {"CODUSULIB", 3}, {"VLRLIBERADO", 7.0}, {"OBSLIB", "OK"}});
  f.CopiaLiberacoes(20, 99);
  EXPECT_EQ(Num("SELECT VLRLIBERADO FROM TGFLIB WHERE NUNOTA = 99"), 7);
}

// An order item carrying an asset, billed into a TOP that moves assets
// (ATUALBEM "B") while components are not counted apart: the asset link
// follows the new item.
TEST_P(FaturamentoCopiaTest, BensSeguemOItemFaturado) {
  ParamLogico(QStringLiteral("CONSPECAVINC"), "N");
  TOP(10, QStringLiteral("P"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}, {"MARCARNAOPENDENTE", "S"}});
  TOP(20, QStringLiteral("V"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}, {"BASENUMERACAO", "V"}, {"TIPONUMERACAO", "F"},
                               {"CALCICMS", "G"}, {"ATUALLIVFIS", "N"}, {"PRECIFICA", "N"}, {"TRAVAFIMIMP", "N"},
                               {"CUPOMFISCAL", "N"}, {"ATUALBEM", "B"}});
  Contador(QStringLiteral("VENDA"), 1, 41);
  Parceiro(5);
  Produto(100);
  Nota(10, 10, QStringLiteral("P"), {{"CODPARC", 5}, {"STATUSNOTA", "L"}, {"CODTIPVENDA", 0}, {"VLRNOTA", 20.0}});
  Item(10, 1, 100, 2, 10, {{"STATUSNOTA", "L"}, {"PENDENTE", "S"}});
  Insere(QStringLiteral("TCIIBE"), {{"NUNOTA", 10}, {"SEQUENCIA", 1}, {"CODPROD", 100}, {"CODBEM", "B1"}, {"ORDEM", 1}});

  Motor();
  TdmFaturamento& f = Fat();
  f.DefineTOPDestino(20);
  const qint64 nova = f.FaturaPedido(10, false, false, false, QStringLiteral("V"), QStringLiteral("P"), true, false, 0);
  ASSERT_NE(nova, 0) << f.Erros.join("\n").toStdString();
  EXPECT_EQ(Valor("SELECT ATUALBEM FROM TCIIBE WHERE NUNOTA = " + QString::number(nova) + " AND CODBEM = 'B1'")
                .toString(),
            QStringLiteral("B"));
}

DV_DB_TEST_SUITE(FaturamentoCopiaTest);

}  // namespace

