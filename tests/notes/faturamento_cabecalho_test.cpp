#include <gtest/gtest.h>

#include <QCoreApplication>

#include "commercial/notes/dmFaturamento.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "tests/notes/FaturamentoTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

// An order 10 of partner 5 (TOP 10, "P", confirmed) with two items, billed
// into a sale of TOP 20 ("V", takes stock out, moves finance).
class FaturamentoCabecalhoTest : public FaturamentoBaseTest {
 protected:
  void SetUp() override {
    MotorNotasTest::SetUp();
    TOP(10, QStringLiteral("P"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}});
    Parceiro(5);
    Produto(1, {{"CODVOL", "UN"}, {"M3", 0.5}});
    Produto(2, {{"CODVOL", "UN"}});
    Insere(QStringLiteral("TGFTPV"), {{"CODTIPVENDA", 3}, {"DHALTER", DtHr(2020, 1, 1)}, {"DESCRTIPVENDA", "A"}});
    Insere(QStringLiteral("TGFTPV"), {{"CODTIPVENDA", 3}, {"DHALTER", DtHr(2024, 6, 1)}, {"DESCRTIPVENDA", "B"}});
    Nota(10, 10, QStringLiteral("P"),
         {{"CODPARC", 5}, {"STATUSNOTA", "L"}, {"CODTIPVENDA", 3}, {"DHTIPVENDA", DtHr(2020, 1, 1)},
          {"NUMNOTA", 55}, {"VLRNOTA", 100.0}, {"VLRFRETE", 7.5}, {"OBSERVACAO", "PEDIDO"},
          {"DTPREVENT", Dt(2026, 12, 5)}, {"CHAVENFE", "CHAVE"}, {"APROVADO", "S"}, {"NROREDZ", 9},
          {"CODNAT", 4}, {"DTFATUR", Dt(2026, 11, 1)}});
    Item(10, 1, 1, 4, 10.0, {{"CODVOL", "UN"}, {"CODTRIB", 0}, {"QTDCONFERIDA", 4}, {"CODCFO", 5102}});
    Item(10, 2, 2, 2, 5.0, {{"CODVOL", "UN"}});
  }
  // A destination TOP version (sale, stock out, finance) with extras.
  void TOPDestino(int cod, const QVariantMap& extra = {}) {
    QVariantMap c{{"ATUALEST", "B"}, {"ATUALFIN", 1}, {"PENDENTE", "N"}};
    c.insert(extra);
    TOP(cod, extra.value("TIPMOV", "V").toString(), c);
  }
  // The header of the note billed from order 10 to TOP top on the given day.
  db::Query& Cabecalho(int top, const QString& letra = QStringLiteral("V"), bool confirmar = false,
                       TDateTime dia = Data(2026, 12, 10)) {
    TdmFaturamento& f = Fat();
    f.DefineTOPDestino(top);
    f.ValidaPedidoFaturamento(10, false, false, false, false);
    f.OpcoesAtuais = TOpcoesFatura{};
    f.OpcoesAtuais.DtFatur = dia;
    f.OpcoesAtuais.Confirmar = confirmar;
    f.OpcoesAtuais.TipoDestino = letra;
    f.CriaCabecalhoNota(letra, 0);
    return *f.queTGFCAB;
  }
  // Posts the new header as note 500 and opens its items.
  void GravaCabecalho(db::Query& c) {
    c.FieldByName(QStringLiteral("NUNOTA")).SetAsInteger(500);
    c.Post();
    db::Query& i = *Fat().queTGFITE;
    i.Close();
    i.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(500);
    i.Open();
  }
  // The origin items as the billing core reads them.
  db::Query& Origem(const QString& condicao = QStringLiteral("NUNOTA = 10")) {
    db::Query& s = *Fat().queSomaITE;
    s.Close();
    s.SQL = QStringList{QStringLiteral("SELECT * FROM TGFITE WHERE ") + condicao + QStringLiteral(" ORDER BY NUNOTA, SEQUENCIA")};
    s.Open();
    return s;
  }
  static QString S(db::DataSet& ds, const char* n) { return ds.FieldByName(QString::fromLatin1(n)).AsString(); }
  static bool Nulo(db::DataSet& ds, const char* n) { return ds.FieldByName(QString::fromLatin1(n)).IsNull(); }
};

// ---- the header ----------------------------------------------------------------------------

// The origin's columns are copied by name; what belongs to the origin
// document is cleared; dates, TOP and negotiation-type versions follow the
// billing; the posted header carries the user and the reference time.
TEST_P(FaturamentoCabecalhoTest, CopiaDaOrigemECorrecoes) {
  TOPDestino(20, {{"PENDENTE", "S"}});
  Fat().DefineSerieDestino(QStringLiteral("1"));
  db::Query& c = Cabecalho(20);
  EXPECT_EQ(S(c, "CODPARC"), "5");
  EXPECT_DOUBLE_EQ(c.FieldByName(QStringLiteral("VLRNOTA")).AsFloat(), 100.0);
  EXPECT_DOUBLE_EQ(c.FieldByName(QStringLiteral("VLRFRETE")).AsFloat(), 7.5);
  EXPECT_EQ(S(c, "OBSERVACAO"), "PEDIDO");
  EXPECT_EQ(S(c, "CODNAT"), "4");
  for (const char* n : {"NUNOTA", "CHAVENFE", "DTPREVENT"}) EXPECT_TRUE(Nulo(c, n)) << n;
  EXPECT_EQ(S(c, "APROVADO"), "N");
  EXPECT_EQ(S(c, "NROREDZ"), "0");
  EXPECT_EQ(S(c, "NUMNOTA"), "0");
  EXPECT_EQ(c.FieldByName(QStringLiteral("DTNEG")).AsDateTime(), Data(2026, 12, 10));
  EXPECT_EQ(c.FieldByName(QStringLiteral("DTMOV")).AsDateTime(), Data(2026, 12, 10));
  EXPECT_EQ(c.FieldByName(QStringLiteral("DTFATUR")).AsDateTime(), Data(2026, 12, 10));  // after DTFATUR's day
  EXPECT_EQ(S(c, "CODTIPOPER"), "20");
  EXPECT_EQ(c.FieldByName(QStringLiteral("DHTIPOPER")).AsDateTime(), Data(2020, 1, 1));
  EXPECT_EQ(S(c, "TIPMOV"), "V");
  EXPECT_EQ(S(c, "CODTIPVENDA"), "3");
  EXPECT_EQ(c.FieldByName(QStringLiteral("DHTIPVENDA")).AsDateTime(), Data(2024, 6, 1));  // version of now
  EXPECT_EQ(S(c, "SERIENOTA"), "1");
  EXPECT_EQ(S(c, "PENDENTE"), "S");
  EXPECT_EQ(S(c, "STATUSNOTA"), "A");
  EXPECT_EQ(Fat().StatusItensNovos, "A");

  dm->CodUsuLogado = 7;
  GravaCabecalho(c);
  EXPECT_EQ(Valor(QStringLiteral("SELECT CODUSUINC FROM TGFCAB WHERE NUNOTA = 500")).toInt(), 7);
  EXPECT_EQ(Valor(QStringLiteral("SELECT CODPARC FROM TGFCAB WHERE NUNOTA = 500")).toInt(), 5);
  EXPECT_FALSE(Valor(QStringLiteral("SELECT DTALTER FROM TGFCAB WHERE NUNOTA = 500")).isNull());
}

// A column of the list that the origin does not give fails the billing
// with its name.
TEST_P(FaturamentoCabecalhoTest, ColunaQueNaoPodeSerCopiada) {
  TOPDestino(20);
  TdmFaturamento& f = Fat();
  f.DefineTOPDestino(20);
  f.ValidaPedidoFaturamento(10, false, false, false, false);
  f.quePesqCAB->Close();
  f.quePesqCAB->SQL = QStringList{QStringLiteral("SELECT NUNOTA, CODEMP, CODPARC FROM TGFCAB WHERE NUNOTA = :NUNOTA")};
  f.quePesqCAB->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(10);
  f.quePesqCAB->Open();
  EXPECT_EQ(dvtest::MensagemDe([&] { f.CriaCabecalhoNota(QStringLiteral("V"), 0); }),
            QString::fromUtf8("Coluna CODTIPOPER do cabeçalho de origem não pode ser copiada."));
}

// A complement TOP starts without any floating-point value of the origin and
// says what it complements.
TEST_P(FaturamentoCabecalhoTest, NotaComplementar) {
  TOPDestino(21, {{"COMPLEMENTO", "S"}});
  db::Query& c = Cabecalho(21);
  for (const char* n : {"VLRNOTA", "VLRFRETE", "BASEICMS", "VLRDESCTOT"}) EXPECT_TRUE(Nulo(c, n)) << n;
  EXPECT_EQ(S(c, "CODPARC"), "5");
  GravaCabecalho(c);
  EXPECT_EQ(Valor(QStringLiteral("SELECT OBSERVACAO FROM TGFCAB WHERE NUNOTA = 500")).toString(),
            QStringLiteral("COMPLEMENTO NF: 55"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT CASE WHEN DTFATUR = DTNEG THEN 1 ELSE 0 END FROM TGFCAB WHERE NUNOTA = 500"))
                .toInt(),
            1);
}

// DTPREVENT survives only when the order is billed on its own day; the exit
// date never falls before DTNEG.
TEST_P(FaturamentoCabecalhoTest, DatasDoFaturamento) {
  TOPDestino(20);
  struct Caso {
    TDateTime dia, saida;
    bool mantemPrevisao;
    TDateTime esperadaSaida;
  } casos[] = {
      {Data(2026, 12, 1), 0, true, 0},
      {Data(2026, 12, 2), 0, false, 0},
      {Data(2026, 12, 2), Data(2026, 11, 30), false, Data(2026, 12, 2)},
      {Data(2026, 12, 2), Data(2026, 12, 9), false, Data(2026, 12, 9)},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE((os::ToQDate(k.dia).toString(Qt::ISODate) + QLatin1Char('/') + QString::number(k.saida)).toStdString());
    Fat().DefineDataSaida(k.saida);
    db::Query& c = Cabecalho(20, QStringLiteral("V"), false, k.dia);
    EXPECT_EQ(!Nulo(c, "DTPREVENT"), k.mantemPrevisao);
    if (k.esperadaSaida != 0) EXPECT_EQ(c.FieldByName(QStringLiteral("DTENTSAI")).AsDateTime(), k.esperadaSaida);
    c.Cancel();
  }
}

// The status of the new note: included confirmed only when everything
// allows it; a manual-numbering TOP or an undistributed NF-e discount
// refuse a confirmed inclusion; a reserving origin gives its items X.
TEST_P(FaturamentoCabecalhoTest, StatusDaNovaNota) {
  Exec(QStringLiteral("UPDATE TGFEMP SET NFE = '1', VERSAONFE = 401 WHERE CODEMP = 1"));
  const QString manual = QString::fromUtf8("Nota de numeração manual não pode ser incluída confirmada.");
  const QString nfe = QString::fromUtf8(
      "NFE 2.0 exige que o desconto do pé da nota seja distribuído entre os itens.\n"
      "Existe um parâmetro (DISTJDCONF ou DISTDESCNFE) que automatiza esta distribuição.");
  struct Caso {
    const char* nome;
    QVariantMap top;
    QString letra;
    bool confirmar;
    double descTot;
    QString status, tipMov, erro;
  } casos[] = {
      {"confirmada", {}, "V", true, 0, "L", "V", {}},
      {"sem confirmar", {}, "V", false, 0, "A", "V", {}},
      {"letra em branco", {{"TIPMOV", "V"}}, " ", true, 0, "A", "V", {}},
      {"devolucao", {}, "D", true, 0, "A", "D", {}},
      {"naoincconf", {{"NAOINCCONF", "S"}}, "V", true, 0, "A", "V", {}},
      {"exigelib", {{"EXIGELIB", "S"}}, "V", true, 0, "A", "V", {}},
      {"manual confirmada", {{"BASENUMERACAO", "S"}}, "V", true, 0, {}, {}, manual},
      {"manual aberta", {{"BASENUMERACAO", "S"}}, "V", false, 0, "A", "V", {}},
      {"desconto nfe", {{"NFE", "N"}}, "V", true, 3, {}, {}, nfe},
      {"desconto sem nfe", {{"NFE", "S"}}, "V", true, 3, "L", "V", {}},
  };
  int top = 30;
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    TOPDestino(++top, k.top);
    Exec(QStringLiteral("UPDATE TGFCAB SET VLRDESCTOT = :V WHERE NUNOTA = 10"),
         {{QStringLiteral("V"), {k.descTot, db::FieldType::Float}}});
    QString erro;
    db::Query* c = nullptr;
    erro = dvtest::MensagemDe([&] { c = &Cabecalho(top, k.letra, k.confirmar); });
    EXPECT_EQ(erro, k.erro);
    if (!k.erro.isEmpty()) continue;
    EXPECT_EQ(S(*c, "STATUSNOTA"), k.status);
    EXPECT_EQ(S(*c, "TIPMOV"), k.tipMov);
    c->Cancel();
  }
  // An origin that reserves with stock validation gives the items X.
  TOP(11, QStringLiteral("P"), {{"ATUALEST", "R"}, {"VALEST", "S"}, {"ATUALFIN", 0}});
  Exec(QStringLiteral("UPDATE TGFCAB SET CODTIPOPER = 11, VLRDESCTOT = 0 WHERE NUNOTA = 10"));
  Cabecalho(31, QStringLiteral("V"), true);
  EXPECT_EQ(S(*Fat().queTGFCAB, "STATUSNOTA"), "L");
  EXPECT_EQ(Fat().StatusItensNovos, "X");
}

// Billing to the recipient: the recipient becomes the partner, its
// suggested negotiation type and the plan's natural operation apply, the
// seller is the one set, the header values start at zero.
TEST_P(FaturamentoCabecalhoTest, FaturamentoAoDestinatario) {
  TOPDestino(20);
  Parceiro(6);
  Insere(QStringLiteral("TGFCPL"), {{"CODPARC", 6}, {"SUGTIPNEGSAID", 8}});
  Insere(QStringLiteral("TGFTPV"), {{"CODTIPVENDA", 8}, {"DHALTER", DtHr(2021, 1, 1)}, {"DESCRTIPVENDA", "C"}});
  Insere(QStringLiteral("TGFPPG"), {{"CODTIPVENDA", 8}, {"SEQUENCIA", 1}, {"PRAZO", 30}, {"CODNATPAD", 0}});
  Insere(QStringLiteral("TGFPPG"), {{"CODTIPVENDA", 8}, {"SEQUENCIA", 2}, {"PRAZO", 60}, {"CODNATPAD", 77}});
  Exec(QStringLiteral("UPDATE TGFCAB SET CODPARCDEST = 6 WHERE NUNOTA = 10"));
  TdmFaturamento& f = Fat();
  f.DefineVendedor(9);
  f.DefineDataSaida(Data(2026, 12, 11));
  f.DefineTOPDestino(20);
  f.ValidaPedidoFaturamento(10, false, false, false, false);
  f.OpcoesAtuais = TOpcoesFatura{};
  f.OpcoesAtuais.DtFatur = Data(2026, 12, 10);
  f.OpcoesAtuais.FaturaDestinatario = true;
  f.CriaCabecalhoNota(QStringLiteral("V"), 0);
  db::Query& c = *f.queTGFCAB;
  EXPECT_EQ(S(c, "CODPARC"), "6");
  EXPECT_EQ(S(c, "CODPARCDEST"), "0");
  EXPECT_EQ(S(c, "NUMNOTA"), "55");
  EXPECT_EQ(c.FieldByName(QStringLiteral("DTNEG")).AsDateTime(), Data(2026, 12, 11));
  EXPECT_EQ(S(c, "CODTIPVENDA"), "8");
  EXPECT_EQ(c.FieldByName(QStringLiteral("DHTIPVENDA")).AsDateTime(), Data(2021, 1, 1));
  EXPECT_EQ(S(c, "CODNAT"), "77");
  EXPECT_EQ(S(c, "CODVEND"), "9");
  EXPECT_DOUBLE_EQ(c.FieldByName(QStringLiteral("VLRFRETE")).AsFloat(), 0.0);
  EXPECT_DOUBLE_EQ(c.FieldByName(QStringLiteral("VLRNOTA")).AsFloat(), 100.0);
}

// Partner and company of the new note: a purchase billed item by item from
// a sale swaps the company pair; grouping by branch partner takes the
// group's partner, the parent company and the TPVPARCDIV negotiation type.
TEST_P(FaturamentoCabecalhoTest, ParceiroEEmpresaDaNota) {
  TOP(12, QStringLiteral("V"), {{"ATUALEST", "B"}, {"ATUALFIN", 1}});
  TOPDestino(22, {{"TIPMOV", "C"}, {"ATUALEST", "E"}, {"ATUALFIN", 0}});
  TOPDestino(20);
  Parceiro(6);
  Insere(QStringLiteral("TSIEMP"), {{"CODEMP", 3}, {"RAZAOSOCIAL", "EMPRESA 3"}, {"CODEMPMATRIZ", 0}});
  Exec(QStringLiteral("UPDATE TSIEMP SET CODEMPMATRIZ = 3 WHERE CODEMP = 1"));
  Nota(11, 12, QStringLiteral("V"), {{"CODPARC", 5}, {"CODEMPNEGOC", 2}, {"ORDEMCARGA", 4}, {"CODTIPVENDA", 3}});
  Insere(QStringLiteral("TGFTPV"), {{"CODTIPVENDA", 8}, {"DHALTER", DtHr(2021, 1, 1)}, {"DESCRTIPVENDA", "C"}});
  Exec(QStringLiteral("UPDATE TGFCAB SET CODEMPNEGOC = 1 WHERE NUNOTA = 10"));
  ParamInteiro(QStringLiteral("TPVPARCDIV"), 8);
  struct Caso {
    const char* nome;
    qint64 origem;
    int top;
    QString letra;
    bool itemAItem, porDivisao;
    QString esperado;  // CODPARC CODEMP CODEMPNEGOC CODTIPVENDA ORDEMCARGA(null: -)
    bool trocadas;
  } casos[] = {
      {"compra item a item de venda", 11, 22, "C", true, false, "5 2 1 3 -", true},
      {"compra agrupada de venda", 11, 22, "C", false, false, "5 1 2 3 4", false},
      {"parceiro da divisao", 10, 20, "V", false, true, "6 3 3 8 -", false},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    TdmFaturamento& f = Fat();
    f.ItemAItem = k.itemAItem;
    f.Agrupamento = k.porDivisao ? TAgrupamentoFat::PorParceiroDiv : TAgrupamentoFat::Nenhum;
    f.GrupoAtual.reset();
    if (k.porDivisao) f.GrupoAtual = TGrupoFaturamento{6, 10, 3};
    f.DefineTOPDestino(k.top);
    f.ValidaPedidoFaturamento(k.origem, false, false, false, false);
    f.OpcoesAtuais = TOpcoesFatura{};
    f.OpcoesAtuais.DtFatur = Data(2026, 12, 10);
    f.CriaCabecalhoNota(k.letra, 0);
    db::Query& c = *f.queTGFCAB;
    const QString r = QStringList{S(c, "CODPARC"), S(c, "CODEMP"), S(c, "CODEMPNEGOC"), S(c, "CODTIPVENDA"),
                                  Nulo(c, "ORDEMCARGA") ? QStringLiteral("-") : S(c, "ORDEMCARGA")}
                          .join(QLatin1Char(' '));
    EXPECT_EQ(r, k.esperado);
    EXPECT_EQ(f.EmpresasTrocadas, k.trocadas);
    c.Cancel();
  }
}

// ---- the per-note item limit -----------------------------------------------------------

// With a limit of two item keys the third distinct key fills the note. The
// key is product and unit price, or each origin item on its own without
// AGRUPACONTROLE, or the product alone by branch partner; services count
// against their own limit.
TEST_P(FaturamentoCabecalhoTest, LimiteDeItensPorNota) {
  Item(10, 3, 1, 1, 10.0);                          // same product and price as item 1
  Item(10, 4, 1, 1, 12.0);                          // same product, other price
  Item(10, 5, 3, 1, 1.0, {{"USOPROD", "S"}});       // a service
  const QString semServico = QStringLiteral("NUNOTA = 10 AND SEQUENCIA <> 5");
  struct Caso {
    const char* nome;
    bool agrupaControle, parceiroDiv;
    int limiteItens, limiteServicos;
    QString condicao;
    QString esperado;  // per origin item in SEQUENCIA order: + fits, - note full
  } casos[] = {
      {"produto e preco", true, false, 2, 0, semServico, "+++-"},
      {"produto e preco, limite 1", true, false, 1, 0, semServico, "+-+-"},
      {"item de origem", false, false, 2, 0, semServico, "++--"},
      {"parceiro da divisao", true, true, 1, 0, semServico, "+-++"},
      {"servicos a parte", true, false, 1, 1, QStringLiteral("NUNOTA = 10 AND SEQUENCIA IN (1, 5)"), "++"},
      {"sem limite", false, false, 0, 0, QStringLiteral("NUNOTA = 10"), "+++++"},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    TdmFaturamento& f = Fat();
    f.Param.AgrupaControle = k.agrupaControle;
    f.AgruparParceiroDiv = k.parceiroDiv;
    f.LimiteItens = k.limiteItens;
    f.LimiteServicos = k.limiteServicos;
    f.ItensDistintos.clear();
    f.ServicosDistintos.clear();
    db::Query& s = Origem(k.condicao);
    QString r;
    bool cheia = false;
    for (s.First(); !s.Eof(); s.Next()) {
      QString chave;
      const bool cabe = f.ChaveAgrupamentoItem(chave, cheia);
      r += cabe ? QLatin1Char('+') : QLatin1Char('-');
      if (!cabe) f.RetiraChaveAgrupamento(chave);
    }
    EXPECT_EQ(r, k.esperado);
  }
}

// ---- item rules ----------------------------------------------------------------------------

// A new item copied from its origin: key, company, status, stock and reserve
// signs, deferred stock, pending and the columns only the origin had; the
// post writes the user, the time and the cubic measure.
TEST_P(FaturamentoCabecalhoTest, RegrasDoNovoItem) {
  struct Caso {
    const char* nome;
    QVariantMap top;
    bool reservaOrigem;
    QString status, reserva;
    int atualEstoque;
  } casos[] = {
      {"baixa", {}, false, "A", "N", -1},
      {"reserva", {{"ATUALEST", "R"}}, false, "A", "S", 1},
      {"adiada", {{"ADIARATUALEST", "S"}}, false, "P", "N", 0},
      {"origem reservada", {}, true, "P", "N", 0},
  };
  int top = 40;
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    TOPDestino(++top, k.top);
    Exec(QStringLiteral("DELETE FROM TGFITE WHERE NUNOTA = 500"));
    Exec(QStringLiteral("DELETE FROM TGFCAB WHERE NUNOTA = 500"));
    if (k.reservaOrigem) {
      TOP(11, QStringLiteral("P"), {{"ATUALEST", "R"}, {"VALEST", "S"}, {"ATUALFIN", 0}});
      Exec(QStringLiteral("UPDATE TGFCAB SET CODTIPOPER = 11 WHERE NUNOTA = 10"));
    }
    db::Query& c = Cabecalho(top);
    GravaCabecalho(c);
    TdmFaturamento& f = Fat();
    f.ContadorItens = 0;
    db::Query& s = Origem();
    s.First();
    db::Query& i = *f.queTGFITE;
    i.Append();
    EXPECT_EQ(S(i, "NUNOTA"), "500");
    EXPECT_EQ(S(i, "SEQUENCIA"), "1");
    EXPECT_EQ(S(i, "CODPROD"), "1");
    EXPECT_EQ(S(i, "CODCFO"), "0");
    EXPECT_EQ(S(i, "CODTRIB"), "0");
    EXPECT_EQ(S(i, "STATUSNOTA"), k.status);
    EXPECT_EQ(S(i, "RESERVA"), k.reserva);
    EXPECT_EQ(i.FieldByName(QStringLiteral("ATUALESTOQUE")).AsInteger(), k.atualEstoque);
    EXPECT_EQ(S(i, "PENDENTE"), "N");
    EXPECT_EQ(S(i, "FATURAR"), "S");
    EXPECT_EQ(S(i, "STATUSLOTE"), "N");
    EXPECT_EQ(S(i, "TERCEIROS"), "N");
    EXPECT_DOUBLE_EQ(i.FieldByName(QStringLiteral("QTDCONFERIDA")).AsFloat(), 0.0);
    dm->CodUsuLogado = 3;
    i.Post();
    EXPECT_EQ(Valor(QStringLiteral("SELECT CODUSU FROM TGFITE WHERE NUNOTA = 500 AND SEQUENCIA = 1")).toInt(), 3);
    EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT M3 FROM TGFITE WHERE NUNOTA = 500 AND SEQUENCIA = 1")).toDouble(),
                     2.0);  // 4 x the product's 0.5
    s.Next();
    i.Append();
    EXPECT_EQ(S(i, "SEQUENCIA"), "2");
    i.Cancel();
  }
}

// The cubic measure of an item in an alternative unit: the base quantity is
// QTDNEG x QUANTIDADE with "D", else QTDNEG / QUANTIDADE; a unit that is
// itself the cubic measure takes the base quantity, any other the base
// quantity times the unit's M3.
TEST_P(FaturamentoCabecalhoTest, MetroCubicoPorUnidadeAlternativa) {
  ParamTexto(QStringLiteral("UNIDALTERNM3"), QStringLiteral("MM"));
  TOPDestino(20);
  // Units of two letters: C or M (the cubic-measure unit), then the
  // DIVIDEMULTIPLICA letter.
  for (const char* vol : {"C", "M"})
    for (const char* dm : {"D", "M"})
      Insere(QStringLiteral("TGFVOA"), {{"CODPROD", 2}, {"CODVOL", QString::fromLatin1(vol) + dm}, {"CONTROLE", " "},
                                        {"QUANTIDADE", 6}, {"DIVIDEMULTIPLICA", dm}, {"M3", 0.25}, {"ATIVO", "S"}});
  Exec(QStringLiteral("UPDATE TGFITE SET QTDNEG = 12, CODVOL = :V WHERE NUNOTA = 10 AND SEQUENCIA = 2"),
       {{QStringLiteral("V"), {QStringLiteral("CD"), db::FieldType::String}}});
  struct Caso {
    const char* vol;
    double m3;
  } casos[] = {{"CD", 72 * 0.25}, {"CM", 2 * 0.25}, {"MM", 2}, {"ZZ", -1}};
  db::Query& c = Cabecalho(20);
  GravaCabecalho(c);
  TdmFaturamento& f = Fat();
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.vol);
    db::Query& s = Origem(QStringLiteral("NUNOTA = 10 AND SEQUENCIA = 2"));
    s.First();
    db::Query& i = *f.queTGFITE;
    i.Append();
    i.FieldByName(QStringLiteral("CODVOL")).SetAsString(QString::fromLatin1(k.vol));
    i.FieldByName(QStringLiteral("M3")).SetAsFloat(-1);
    i.Post();
    EXPECT_DOUBLE_EQ(i.FieldByName(QStringLiteral("M3")).AsFloat(), k.m3);  // no alternative unit: unchanged
  }
  // The unit configured as the cubic measure itself.
  f.Param.UnidAlternM3 = QStringLiteral("MD");
  Origem(QStringLiteral("NUNOTA = 10 AND SEQUENCIA = 2")).First();
  db::Query& i = *f.queTGFITE;
  i.Append();
  i.FieldByName(QStringLiteral("CODVOL")).SetAsString(QStringLiteral("MD"));
  i.Post();
  EXPECT_DOUBLE_EQ(i.FieldByName(QStringLiteral("M3")).AsFloat(), 72.0);
}

// A purchase return of a Simples company to a partner outside the Simples
// gets CSOSN 400, only when CSOSN was 0.
TEST_P(FaturamentoCabecalhoTest, CSOSNDaDevolucaoDeCompra) {
  Exec(QStringLiteral("UPDATE TSIEMP SET SIMPLES = 'S', CODREGTRIB = 1 WHERE CODEMP = 1"));
  Parceiro(7, {{"SIMPLES", "S"}});
  TOPDestino(20, {{"TIPMOV", "E"}, {"ATUALEST", "B"}});
  struct Caso {
    int parceiro, csosn, esperado;
  } casos[] = {{5, 0, 400}, {5, 101, 101}, {7, 0, 0}};
  for (const Caso& k : casos) {
    SCOPED_TRACE(QStringLiteral("%1/%2").arg(k.parceiro).arg(k.csosn).toStdString());
    Exec(QStringLiteral("DELETE FROM TGFITE WHERE NUNOTA = 500"));
    Exec(QStringLiteral("DELETE FROM TGFCAB WHERE NUNOTA = 500"));
    Exec(QStringLiteral("UPDATE TGFCAB SET CODPARC = :P WHERE NUNOTA = 10"),
         {{QStringLiteral("P"), {k.parceiro, db::FieldType::Integer}}});
    Exec(QStringLiteral("UPDATE TGFITE SET CSOSN = :C WHERE NUNOTA = 10"),
         {{QStringLiteral("C"), {k.csosn, db::FieldType::Integer}}});
    GravaCabecalho(Cabecalho(20, QStringLiteral("E")));
    Fat().ContadorItens = 0;
    Origem().First();
    Fat().queTGFITE->Append();
    EXPECT_EQ(Fat().queTGFITE->FieldByName(QStringLiteral("CSOSN")).AsInteger(), k.esperado);
    Fat().queTGFITE->Cancel();
  }
}

// Negative flexible discounts: outside copy mode the billing mark is set
// once; in copy mode they are checked against the seller's or the
// partner's balance.
TEST_P(FaturamentoCabecalhoTest, DescontoFlexivelESaldos) {
  TOPDestino(20);
  Insere(QStringLiteral("TGFVEN"), {{"CODVEND", 2}, {"APELIDO", "V"}, {"SALDODISP", 5.0}});
  Insere(QStringLiteral("TGFVEN"), {{"CODVEND", 3}, {"APELIDO", "P"}, {"SALDODISP", 0.0}, {"GRUPORETENCAO", "PARCEIRO"}});
  Exec(QStringLiteral("UPDATE TGFPAR SET SALDODISP = 8 WHERE CODPARC = 5"));
  Exec(QStringLiteral("UPDATE TGFITE SET VLRACRESCDESC = -6 WHERE NUNOTA = 10"));
  const QString vendedor = QString::fromUtf8("O Valor do Desconto Excedeu o Saldo Disponível do Vendedor.");
  const QString parceiro = QString::fromUtf8("O Valor do Desconto Excedeu o Saldo Disponível do Parceiro.");
  struct Caso {
    const char* nome;
    bool copia;
    int vend;
    double desconto;
    bool descFlexPeNota;
    QString erro;
  } casos[] = {
      {"fora da copia", false, 2, -60, false, {}},
      {"vendedor excedido", true, 2, -6, false, vendedor},
      {"vendedor dentro", true, 2, -5, false, {}},
      {"parceiro excedido", true, 3, -9, false, parceiro},
      {"parceiro dentro", true, 3, -8, false, {}},
      {"parceiro sem conferencia", true, 3, -9, true, {}},
  };
  int seq = 0;
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    if (seq == 0) {
      Exec(QStringLiteral("UPDATE TGFCAB SET CODVEND = 2 WHERE NUNOTA = 10"));
      GravaCabecalho(Cabecalho(20));
      dm->dba.SetSessionValue(QStringLiteral("FATURANDO"), QStringLiteral("N"));
      Fat().MarcaFaturandoChamada = false;
    }
    TdmFaturamento& f = Fat();
    f.ModoCopia = k.copia;
    f.Param.DescFlexPeNota = k.descFlexPeNota;
    f.queTGFCAB->Edit();
    f.queTGFCAB->FieldByName(QStringLiteral("CODVEND")).SetAsInteger(k.vend);
    f.queTGFCAB->Post();
    Origem(QStringLiteral("NUNOTA = 10 AND SEQUENCIA = 1")).First();
    db::Query& i = *f.queTGFITE;
    i.Append();
    i.FieldByName(QStringLiteral("SEQUENCIA")).SetAsInteger(++seq);
    i.FieldByName(QStringLiteral("VLRACRESCDESC")).SetAsFloat(k.desconto);
    EXPECT_EQ(dvtest::MensagemDe([&] { i.Post(); }), k.erro);
    if (!k.erro.isEmpty()) i.Cancel();
    if (!k.copia) EXPECT_EQ(dm->dba.SessionValue(QStringLiteral("FATURANDO")), QStringLiteral("S"));
  }
}

// After posting, billing item by item with sales channels, a lot-controlled
// item with a lot takes the lot's latest validity; a blank lot touches
// nothing.
TEST_P(FaturamentoCabecalhoTest, ValidadeDoLoteAposGravar) {
  TOPDestino(20);
  Exec(QStringLiteral("UPDATE TGFPRO SET TIPCONTEST = 'L' WHERE CODPROD = 1"));
  Exec(QStringLiteral("UPDATE TGFITE SET CONTROLE = 'L1' WHERE NUNOTA = 10 AND SEQUENCIA = 1"));
  Insere(QStringLiteral("TGFEST"), {{"CODEMP", 1}, {"CODPROD", 1}, {"CODLOCAL", 0}, {"CONTROLE", "L1"}, {"CODPARC", 0},
                                    {"ESTOQUE", 10}, {"RESERVADO", 0}, {"DTVAL", Dt(2027, 3, 1)}, {"TIPO", "P"}});
  TdmFaturamento& f = Fat();
  QStringList lotes;
  f.CriaLoteEstoque = [&](int prod, int, TDateTime val, const QString& lote, int) {
    lotes << QStringLiteral("%1:%2:%3").arg(prod).arg(lote, os::ToQDate(val).toString(Qt::ISODate));
  };
  f.Param.UsaCanalVenda = true;
  GravaCabecalho(Cabecalho(20));
  f.ItemAItem = true;
  for (const QString& controle : {QStringLiteral("L1"), QStringLiteral(" ")}) {
    Origem(QStringLiteral("NUNOTA = 10 AND SEQUENCIA = 1")).First();
    f.queTGFITE->Append();
    f.queTGFITE->FieldByName(QStringLiteral("CONTROLE")).SetAsString(controle);
    f.queTGFITE->Post();
  }
  EXPECT_EQ(lotes, QStringList{QStringLiteral("1:L1:2027-03-01")});
}

// ---- item helpers ----------------------------------------------------------------------

// The item discount, the IPI situation of returns and the purchase
// permission of products.
TEST_P(FaturamentoCabecalhoTest, AuxiliaresDoItem) {
  TOPDestino(20);
  Exec(QStringLiteral("UPDATE TGFPRO SET DECVLR = 2 WHERE CODPROD = 1"));
  GravaCabecalho(Cabecalho(20));
  TdmFaturamento& f = Fat();
  db::Query& i = *f.queTGFITE;
  Origem(QStringLiteral("NUNOTA = 10 AND SEQUENCIA = 1")).First();
  i.Append();
  i.FieldByName(QStringLiteral("QTDNEG")).SetAsFloat(3);
  i.FieldByName(QStringLiteral("VLRTOT")).SetAsFloat(10);
  i.FieldByName(QStringLiteral("PERCDESC")).SetAsFloat(10);
  f.CalculaDescontoItem();
  EXPECT_DOUBLE_EQ(i.FieldByName(QStringLiteral("VLRDESC")).AsFloat(), 1.0);
  f.Param.ArredDescIte = true;  // unit 0.333.. -> 0.33, x 3
  f.CalculaDescontoItem();
  EXPECT_DOUBLE_EQ(i.FieldByName(QStringLiteral("VLRDESC")).AsFloat(), 0.99);

  struct CST {
    const char* tipMov;
    const char* calc;
    int de, para;
  } csts[] = {{"D", "D", 50, 0}, {"D", "B", 99, 49}, {"D", "D", 49, 49}, {"E", "D", 0, 50},
              {"E", "B", 49, 99}, {"E", "D", 50, 50}, {"D", "A", 50, 50}};
  for (const CST& k : csts) {
    SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(QLatin1String(k.tipMov), QLatin1String(k.calc)).arg(k.de).toStdString());
    db::Field& cst = i.FieldByName(QStringLiteral("CSTIPI"));
    cst.SetAsInteger(k.de);
    TdmFaturamento::AjustaCSTIPI(&cst, QString::fromLatin1(k.tipMov), QString::fromLatin1(k.calc));
    EXPECT_EQ(cst.AsInteger(), k.para);
  }
  i.Cancel();

  Exec(QStringLiteral("UPDATE TGFPRO SET PERMCOMPPROD = 'N' WHERE CODPROD = 2"));
  EXPECT_EQ(dvtest::MensagemDe([&] { f.VerificaPermiteCompraProduto(2); }),
            QString::fromUtf8("Produto 2 não permite compra."));
  EXPECT_EQ(dvtest::MensagemDe([&] { f.VerificaPermiteCompraProduto(1); }), QString());
  EXPECT_EQ(dvtest::MensagemDe([&] { f.VerificaPermiteCompra(10); }), QString());  // a sales order
  Exec(QStringLiteral("UPDATE TGFCAB SET TIPMOV = 'O' WHERE NUNOTA = 10"));
  EXPECT_EQ(dvtest::MensagemDe([&] { f.VerificaPermiteCompra(10); }),
            QString::fromUtf8("Opção inválida para nota 10\r\nProduto 2 não permite compra."));
}

}  // namespace

DV_DB_TEST_SUITE(FaturamentoCabecalhoTest);
