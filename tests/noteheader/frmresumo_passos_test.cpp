// Steps of the note header driven offscreen on both engines: the header's
// interest and discount spread over the items by the engine's distribution,
// the refusal to change an order whose load order went to the outside
// warehouse, the hand-over of a note to it, the goal provision, the freight
// fields of a note billed from a freight order, the TOP's stock snapshot and
// the partner-owned stock flags, the employee's company, the wait for item
// releases, the protective-equipment movements of a requisition, the
// return's links to the orders of origin, a note confirmed meanwhile and the
// preferences window of the header's keys.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/frmParametros.h"
#include "base/servicos/IDmAdmPedidos.h"
#include "commercial/notes/ports/metasNota.h"
#include "base/servicos/IFrmNotaFinanceiro.h"
#include "commercial/noteheader/frmResumo.h"
#include "pricing/dmAtrasoComercial.h"
#include "pricing/dmLimCredito.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "tests/noteheader/ResumoTest.h"
#include "tests/notes/VendaConfirmavelTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace frmresumo_passos_test {

db::Field& C(TfrmResumo& f, const char* nome) { return f.queTGFCAB->FieldByName(QLatin1String(nome)); }

// The outside warehouse: the load orders it holds, per company, and the
// documents handed to it.
class WisFalso : public TdmAdmPedidos {
 public:
  using TdmAdmPedidos::TdmAdmPedidos;
  bool JaEnviadoWis(int tipo, int codEmp, qint64 numero, bool verificar) override {
    return tipo == 0 && !verificar && enviados().count({codEmp, numero}) > 0;
  }
  void EnviarEntradaWis(int modo, qint64 nuNota) override {
    entregues().push_back({QStringLiteral("E"), modo, nuNota});
  }
  void EnviarSaidaWis(int modo, int codEmp, int ordemCarga, qint64 nuNota) override {
    Q_UNUSED(codEmp);
    Q_UNUSED(ordemCarga);
    entregues().push_back({QStringLiteral("S"), modo, nuNota});
  }
  // Shared by the instances the header makes and frees for each call.
  static std::set<std::pair<int, qint64>>& enviados() {
    static std::set<std::pair<int, qint64>> s;
    return s;
  }
  struct Entrega {
    QString sentido;
    int modo;
    qint64 nuNota;
    bool operator==(const Entrega&) const = default;
  };
  static std::vector<Entrega>& entregues() {
    static std::vector<Entrega> v;
    return v;
  }
};

class MetasFalsas : public TdmMETAS {
 public:
  using TdmMETAS::TdmMETAS;
  void AtualizaPrevisaoMetas(qint64 nuNota) override { notas << nuNota; }
  QList<qint64> notas;
};

class HeaderPassos : public ResumoTest {
 protected:
  void SetUp() override {
    ResumoTest::SetUp();
    Parceiro(1);
    WisFalso::enviados().clear();
    WisFalso::entregues().clear();
  }
  void TearDown() override {
    RegistroDmAdmPedidos::Registra({});
    RegistroDmMETAS::Registra({});
    ResumoTest::TearDown();
  }
  double Num(const QString& sql) { return Valor(sql).toDouble(); }
  QString Txt(const QString& sql) { return Valor(sql).toString().trimmed(); }
  // The header of a letter with the note loaded.
  std::unique_ptr<TfrmResumo> Abre(char letra, qint64 nuNota) {
    Motor();
    auto f = Cria(letra);
    f->AbrirNota(nuNota, QLatin1Char(letra));
    EXPECT_FALSE(f->queTGFCAB->IsEmpty());
    return f;
  }
};

// ---- interest and discount spread ------------------------------------------------------------

// The header's discount (or interest) lands on the items through the
// engine's distribution and the header, reloaded, shows it cleared; a
// purchase or a header without the setting keeps its values.
TEST_P(HeaderPassos, DistribuiJuroDescontoNosItens) {
  struct Caso {
    const char* nome;
    std::function<void()> parametros;
    const char* tipMov;
    QVariantMap cab;
    std::vector<double> descontos, totais;  // per item after the spread
    double descTot, juro;                   // the header after it
  };
  const std::vector<Caso> casos{
      {"desconto dentro do maximo", [this] { ParamLogico(QStringLiteral("DISTJDCONF"), "S"); }, "V",
       {{"VLRDESCTOT", 6.0}, {"PERCDESC", 3.0}}, {3, 3}, {100, 100}, 0, 0},
      {"pedido", [this] { ParamLogico(QStringLiteral("DISTJDCONF"), "S"); }, "P", {{"VLRDESCTOT", 8.0}}, {4, 4},
       {100, 100}, 0, 0},
      {"juro nos precos",
       [this] {
         ParamLogico(QStringLiteral("DISTJDCONF"), "S");
         ParamLogico(QStringLiteral("DISTJURO"), "S");
       },
       "V", {{"VLRJURO", 10.0}}, {0, 0}, {105, 105}, 0, 0},
      {"sem o parametro", nullptr, "V", {{"VLRDESCTOT", 6.0}}, {0, 0}, {100, 100}, 6, 0},
      {"compra fica como esta", [this] { ParamLogico(QStringLiteral("DISTJDCONF"), "S"); }, "C",
       {{"VLRDESCTOT", 6.0}}, {0, 0}, {100, 100}, 6, 0},
  };
  qint64 n = 900;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Exec(QStringLiteral("DELETE FROM TSIPAR"));
    Exec(QStringLiteral("DELETE FROM TGFTOP"));
    RegistroDmNumeracao::Registra({});  // the engine reads its settings when made
    ++n;
    const QString tipMov = QLatin1String(c.tipMov);
    TOP(100, tipMov);
    if (c.parametros) c.parametros();
    Produto(static_cast<int>(n * 10 + 1), {{"DESCMAX", 10}});
    Produto(static_cast<int>(n * 10 + 2), {{"DESCMAX", 10}});
    QVariantMap cab = c.cab;
    cab.insert(QStringLiteral("VLRNOTA"), 200.0);
    Nota(n, 100, tipMov, cab);
    Item(n, 1, static_cast<int>(n * 10 + 1), 2, 50);
    Item(n, 2, static_cast<int>(n * 10 + 2), 1, 100);
    auto f = Abre(c.tipMov[0], n);
    f->DistribuiJuroDesconto();
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(i + 1);
      const QString ite = QStringLiteral("SELECT COALESCE(%1, 0) FROM TGFITE WHERE NUNOTA = %2 AND SEQUENCIA = %3");
      EXPECT_NEAR(Num(ite.arg(QLatin1String("VLRDESC")).arg(n).arg(i + 1)), c.descontos[i], 1e-9);
      EXPECT_NEAR(Num(ite.arg(QLatin1String("VLRTOT")).arg(n).arg(i + 1)), c.totais[i], 1e-9);
    }
    const QString cabSql = QStringLiteral("SELECT COALESCE(%1, 0) FROM TGFCAB WHERE NUNOTA = %2");
    EXPECT_NEAR(Num(cabSql.arg(QLatin1String("VLRDESCTOT")).arg(n)), c.descTot, 1e-9);
    EXPECT_NEAR(Num(cabSql.arg(QLatin1String("VLRJURO")).arg(n)), c.juro, 1e-9);
    // The header shows the stored values.
    EXPECT_NEAR(C(*f, "VLRDESCTOT").AsFloat(), c.descTot, 1e-9);
    EXPECT_NEAR(C(*f, "VLRJURO").AsFloat(), c.juro, 1e-9);
    EXPECT_FALSE(dm->dba.InTransaction());
  }
}

// An NF-e under a layout above 4.00 carries no header discount: refused
// without DISTDESCNFE (nothing written), spread over the item values with it.
TEST_P(HeaderPassos, DistribuiDescontoDaNFe) {
  Exec(QStringLiteral("UPDATE TGFEMP SET NFE = '1', VERSAONFE = 401 WHERE CODEMP = 1"));
  if (Valor(QStringLiteral("SELECT COUNT(*) FROM TGFEMP WHERE CODEMP = 1")).toInt() == 0)
    Insere(QStringLiteral("TGFEMP"), {{"CODEMP", 1}, {"NFE", "1"}, {"NFSE", "N"}, {"VERSAONFE", 401}});
  TOP(100, QStringLiteral("V"), {{"NFE", "N"}});
  Produto(11);
  Produto(12);
  Nota(910, 100, QStringLiteral("V"), {{"VLRDESCTOT", 10.0}, {"VLRNOTA", 90.0}});
  Item(910, 1, 11, 1, 60);
  Item(910, 2, 12, 1, 40);
  ASSERT_TRUE(dm->NotaEhNFe(910)) << "the fixture must make the note an NF-e";
  auto f = Abre('V', 910);
  EXPECT_EQ(dvtest::MensagemDe([&] { f->DistribuiJuroDesconto(); }),
            QStringLiteral("NFE 2.0 exige que o desconto do pé da nota seja distribuído entre os itens.\nExiste um "
                           "parâmetro (DISTJDCONF ou DISTDESCNFE) que automatiza esta distribuição."));
  EXPECT_EQ(Num(QStringLiteral("SELECT SUM(COALESCE(VLRDESC, 0)) FROM TGFITE WHERE NUNOTA = 910")), 0);
  EXPECT_TRUE(f->ChavesParametros.contains(QStringLiteral("DISTDESCNFE")));

  ParamLogico(QStringLiteral("DISTDESCNFE"), "S");
  f->DistribuiJuroDesconto();
  EXPECT_NEAR(Num(QStringLiteral("SELECT VLRDESC FROM TGFITE WHERE NUNOTA = 910 AND SEQUENCIA = 1")), 6, 1e-9);
  EXPECT_NEAR(Num(QStringLiteral("SELECT VLRDESC FROM TGFITE WHERE NUNOTA = 910 AND SEQUENCIA = 2")), 4, 1e-9);
  EXPECT_EQ(Num(QStringLiteral("SELECT COALESCE(VLRDESCTOT, 0) FROM TGFCAB WHERE NUNOTA = 910")), 0);
  EXPECT_EQ(C(*f, "VLRDESCTOT").AsFloat(), 0);
}

// ---- outside warehouse -------------------------------------------------------------------------

// A sales order whose load order went to the outside warehouse may not
// change its company or load order: refused for the stored pair and for the
// new one; another load order passes, and a change of another field asks
// nothing.
TEST_P(HeaderPassos, PedidoEnviadoAoWisNaoPodeSerAlterado) {
  RegistroDmAdmPedidos::Registra([] { return new WisFalso(QCoreApplication::instance()); });
  TOP(100, QStringLiteral("P"));
  const QString recusa = QStringLiteral("Pedido enviado ao Wis não pode ser alterado");
  struct Caso {
    const char* nome;
    std::set<std::pair<int, qint64>> enviados;
    const char* campo;
    QVariant valor;
    QString esperado;
  };
  const std::vector<Caso> casos{
      {"ordem de carga enviada trocada", {{1, 5}}, "ORDEMCARGA", 6, recusa},
      {"nova ordem de carga enviada", {{1, 6}}, "ORDEMCARGA", 6, recusa},
      {"nada enviado", {{2, 5}}, "ORDEMCARGA", 6, QString()},
      {"outro campo", {{1, 5}}, "OBSERVACAO", QStringLiteral("X"), QString()},
  };
  qint64 n = 920;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    ++n;
    WisFalso::enviados() = c.enviados;
    Nota(n, 100, QStringLiteral("P"), {{"ORDEMCARGA", 5}});
    auto f = Abre('P', n);
    f->queTGFCAB->Edit();
    C(*f, c.campo).SetValue(c.valor);
    QString msg;
    try {
      f->queTGFCAB->Post();
    } catch (const Exception& e) {
      msg = e.Message();
    }
    EXPECT_EQ(msg, c.esperado);
    EXPECT_EQ(Valor(QStringLiteral("SELECT ORDEMCARGA FROM TGFCAB WHERE NUNOTA = %1").arg(n)).toLongLong(),
              c.esperado.isEmpty() && QLatin1String(c.campo) == QLatin1String("ORDEMCARGA") ? 6 : 5);
    EXPECT_FALSE(dm->dba.InTransaction());
    if (f->queTGFCAB->State() == db::DataSetState::Edit) f->queTGFCAB->Cancel();
  }
}

// A confirmed note goes to the outside warehouse by its movement type when
// its TOP sends confirmed notes there.
TEST_P(HeaderPassos, EnviaPedidoWisPeloTipoDeMovimento) {
  RegistroDmAdmPedidos::Registra([] { return new WisFalso(QCoreApplication::instance()); });
  TOP(100, QStringLiteral("C"), {{"ENVIARWMSCONF", "S"}});
  TOP(101, QStringLiteral("C"), {{"ENVIARWMSCONF", "N"}});
  TOP(102, QStringLiteral("Q"), {{"ENVIARWMSCONF", "S"}});
  Nota(930, 100, QStringLiteral("C"));
  Nota(931, 101, QStringLiteral("C"));
  Nota(932, 102, QStringLiteral("Q"));
  Abre('C', 930)->EnviaPedidoWis();
  Abre('C', 931)->EnviaPedidoWis();
  Abre('Q', 932)->EnviaPedidoWis();
  const std::vector<WisFalso::Entrega> esperado{{QStringLiteral("E"), 2, 930}, {QStringLiteral("S"), 6, 932}};
  EXPECT_EQ(WisFalso::entregues(), esperado);
}

// ---- goals, freight order, stock snapshot ----------------------------------------------------

// Requisitions always bring their goal provision up to date; other notes
// only while pending under a TOP that provisions payables.
TEST_P(HeaderPassos, PrevisaoDeMetas) {
  auto* metas = new MetasFalsas(QCoreApplication::instance());
  RegistroDmMETAS::Registra([metas] { return metas; });
  TOP(100, QStringLiteral("J"));
  TOP(101, QStringLiteral("P"), {{"TIPATUALFIN", "P"}, {"ATUALFIN", -1}});
  TOP(102, QStringLiteral("P"), {{"TIPATUALFIN", "R"}, {"ATUALFIN", -1}});
  Nota(940, 100, QStringLiteral("J"), {{"PENDENTE", "N"}});
  Nota(941, 101, QStringLiteral("P"));
  Nota(942, 101, QStringLiteral("P"), {{"PENDENTE", "N"}});
  Nota(943, 102, QStringLiteral("P"));
  Abre('J', 940)->AtualizaPrevisaoMetas();
  for (qint64 n : {941, 942, 943}) Abre('P', n)->AtualizaPrevisaoMetas();
  EXPECT_EQ(metas->notas, (QList<qint64>{940, 941}));
}

// A confirmed note billed from a freight order keeps its freight fields and
// its transport-document tab locked; an open one has them free.
TEST_P(HeaderPassos, FretePedidoBloqueadoNaNotaConfirmada) {
  TOP(100, QStringLiteral("V"));
  Nota(950, 100, QStringLiteral("V"), {{"STATUSNOTA", "L"}, {"NUNOTAPEDFRET", 77}});
  Nota(951, 100, QStringLiteral("V"), {{"NUNOTAPEDFRET", 77}});
  for (const auto& [n, bloqueia] : {std::pair<qint64, bool>{950, true}, {951, false}}) {
    SCOPED_TRACE(n);
    auto f = Abre('V', n);
    f->BloqueiaFretePedido();
    for (const char* c : {"NUNOTAPEDFRET", "TIPFRETE", "VLRFRETE"}) EXPECT_EQ(C(*f, c).ReadOnly, bloqueia) << c;
    ASSERT_NE(f->tabDocTransporte, nullptr);
    EXPECT_EQ(f->tabDocTransporte->isEnabled(), !bloqueia);
  }
}

// The TOP's stock settings are kept when the note is loaded; a change of
// them is seen, and the partner-owned stock flags of the items follow the
// TOP's ATUALESTTERC: "P" marks every item, "N" unmarks them, another letter
// marks the items the partner has stock of where they move.
TEST_P(HeaderPassos, EstoqueDeTerceirosSegueATOP) {
  TOP(100, QStringLiteral("C"), {{"ATUALEST", "N"}, {"ATUALESTTERC", "N"}});
  Produto(11);
  Produto(12);
  Nota(960, 100, QStringLiteral("C"));
  Item(960, 1, 11, 1, 10);
  Item(960, 2, 12, 1, 10);
  Insere(QStringLiteral("TGFEST"), {{"CODEMP", 1}, {"CODPROD", 11}, {"CODLOCAL", 0}, {"CONTROLE", " "},
                                    {"CODPARC", 1}, {"ESTOQUE", 3.0}});
  auto f = Abre('C', 960);
  EXPECT_FALSE(f->TOPMudouEstoque());
  auto flags = [this] {
    QStringList r;
    for (int s : {1, 2})
      r << Txt(QStringLiteral("SELECT TERCEIROS FROM TGFITE WHERE NUNOTA = 960 AND SEQUENCIA = %1").arg(s)) +
               Txt(QStringLiteral("SELECT ATUALESTTERC FROM TGFITE WHERE NUNOTA = 960 AND SEQUENCIA = %1").arg(s));
    return r;
  };
  auto muda = [&](const char* letra) {
    Exec(QStringLiteral("UPDATE TGFTOP SET ATUALESTTERC = '%1' WHERE CODTIPOPER = 100").arg(QLatin1String(letra)));
    f->AbreVersaoTOP();
    EXPECT_TRUE(f->TOPMudouEstoque());
    f->AtualizaEstoqueTerceiros();
    f->GuardaEstoqueTOP();
    EXPECT_FALSE(f->TOPMudouEstoque());
  };
  muda("P");
  EXPECT_EQ(flags(), (QStringList{QStringLiteral("SP"), QStringLiteral("SP")}));
  muda("N");
  EXPECT_EQ(flags(), (QStringList{QStringLiteral("NN"), QStringLiteral("NN")}));
  muda("E");
  EXPECT_EQ(flags(), (QStringList{QStringLiteral("SE"), QStringLiteral("NN")}));
  // The stock of the partner gone: the item is unmarked again.
  Exec(QStringLiteral("DELETE FROM TGFEST"));
  Exec(QStringLiteral("UPDATE TGFTOP SET ATUALESTTERC = 'T' WHERE CODTIPOPER = 100"));
  f->AbreVersaoTOP();
  f->GuardaEstoqueTOP();
  Exec(QStringLiteral("UPDATE TGFTOP SET ATUALESTTERC = 'E' WHERE CODTIPOPER = 100"));
  f->AbreVersaoTOP();
  f->AtualizaEstoqueTerceiros();
  EXPECT_EQ(flags(), (QStringList{QStringLiteral("NN"), QStringLiteral("NN")}));
  // An unchanged setting touches nothing.
  Exec(QStringLiteral("UPDATE TGFITE SET TERCEIROS = 'S', ATUALESTTERC = 'X' WHERE NUNOTA = 960"));
  f->GuardaEstoqueTOP();
  f->AtualizaEstoqueTerceiros();
  EXPECT_EQ(flags(), (QStringList{QStringLiteral("SX"), QStringLiteral("SX")}));
}

// ---- employee, item releases, protective equipment -----------------------------------------

TEST_P(HeaderPassos, FuncionarioDaEmpresa) {
  Exec(QStringLiteral("INSERT INTO TFPFUN (CODEMP, CODFUNC, SITUACAO) VALUES (1, 5, 1)"));
  Exec(QStringLiteral("INSERT INTO TFPFUN (CODEMP, CODFUNC, SITUACAO) VALUES (2, 6, 1)"));
  Exec(QStringLiteral("INSERT INTO TFPFUN (CODEMP, CODFUNC, SITUACAO) VALUES (1, 7, 0)"));
  TOP(100, QStringLiteral("Q"));
  Nota(970, 100, QStringLiteral("Q"));
  auto f = Abre('Q', 970);
  const QString recusa = QStringLiteral("Funcionário não pertence a empresa informada.");
  const struct {
    QVariant empresa;
    int funcionario;
    QString esperado;
  } casos[] = {
      {1, 5, QString()},  {1, 6, recusa}, {2, 6, QString()}, {1, 7, recusa},
      {QVariant(), 5, QString()},  // the header's company
      {1, 0, QString()},
  };
  f->queTGFCAB->Edit();
  for (const auto& c : casos) {
    SCOPED_TRACE(QStringLiteral("%1/%2").arg(c.empresa.toString()).arg(c.funcionario).toStdString());
    C(*f, "CODEMPFUNC").SetValue(c.empresa);
    C(*f, "CODFUNC").SetAsInteger(c.funcionario);
    EXPECT_EQ(dvtest::MensagemDe([&] { f->ValidaFuncionarioEmpresa(); }), c.esperado);
  }
  f->queTGFCAB->Cancel();
}

// The note's first item request of the event decides whether the note
// waits, a refused one first and then the lowest granted value (so one
// unanswered item request keeps the note waiting whatever the others); a
// note already waiting is not read again.
TEST_P(HeaderPassos, LiberacoesDeItensPendentes) {
  TOP(100, QStringLiteral("V"));
  Nota(980, 100, QStringLiteral("V"));
  auto f = Abre('V', 980);
  const struct {
    const char* nome;
    std::vector<std::pair<double, double>> pedidos;  // VLRATUAL, VLRLIBERADO in sequence order
    bool pendente;
  } casos[] = {
      {"sem pedido", {}, false},
      {"sem resposta", {{10, 0}}, true},
      {"liberado abaixo", {{10, 8}}, true},
      {"liberado cobre", {{10, 10}}, false},
      {"valor zero liberado", {{0, 5}}, false},
      {"o menor liberado decide", {{10, 12}, {10, 0}}, true},
      {"todos cobertos", {{10, 12}, {10, 10}}, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Exec(QStringLiteral("DELETE FROM TSILIB"));
    int seq = 0;
    for (const auto& [atual, liberado] : c.pedidos)
      Insere(QStringLiteral("TSILIB"), {{"NUCHAVE", 980}, {"TABELA", "TGFITE"}, {"EVENTO", 25}, {"SEQUENCIA", ++seq},
                                        {"SEQCASCATA", 0}, {"VLRATUAL", atual}, {"VLRLIBERADO", liberado}});
    bool pendente = false;
    f->ValidaLiberacoesItens(25, pendente);
    EXPECT_EQ(pendente, c.pendente);
    // Another event's requests are not read.
    pendente = false;
    f->ValidaLiberacoesItens(27, pendente);
    EXPECT_FALSE(pendente);
  }
  bool jaPendente = true;
  f->ValidaLiberacoesItens(25, jaPendente);
  EXPECT_TRUE(jaPendente);
}

// A requisition rewrites its protective-equipment movements.
TEST_P(HeaderPassos, MovimentosDeEPIDaRequisicao) {
  Exec(QStringLiteral("INSERT INTO TFPFCA (CODCARGO, CODFUNCAO) VALUES (30, 7)"));
  Exec(QStringLiteral("INSERT INTO TFPFUN (CODEMP, CODFUNC, CODCARGO) VALUES (1, 5, 30)"));
  Exec(QStringLiteral("INSERT INTO TGFEPI (CODEMP, CODPROD, CODFUNCAO, CODCENCUSINICIAL, CODCENCUSFINAL, "
                      "EXIGEDEVOLUCAO, DIASVALIDADE) VALUES (1, 100, 7, 0, 0, 'N', 30)"));
  TOP(500, QStringLiteral("J"), {{"ATUALEST", "B"}});
  Produto(100);
  Nota(990, 500, QStringLiteral("J"), {{"CODEMPFUNC", 1}, {"CODFUNC", 5}, {"CODCENCUS", 0}});
  Item(990, 1, 100, 2, 10);
  Abre('J', 990)->AtualizaEPINota();
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFMEPI WHERE NUNOTA = 990")).toInt(), 1);
  EXPECT_EQ(Valor(QStringLiteral("SELECT CODFUNC FROM TGFMEPI WHERE NUNOTA = 990")).toInt(), 5);
}

// ---- returns and notes confirmed meanwhile ------------------------------------------------------

// A return gives its quantity back to the orders the returned sale served,
// highest order first: 10 units served by links of 6 and 4 give two
// negative links of 4 and 6; 5 units give 4 and 1; links inside the note
// and unanswered ones take no part.
TEST_P(HeaderPassos, DevolucaoLigadaAosPedidosDeOrigem) {
  TOP(100, QStringLiteral("D"));
  auto var = [this](qint64 n, int s, qint64 o, int so, double q) {
    Insere(QStringLiteral("TGFVAR"),
           {{"NUNOTA", n}, {"SEQUENCIA", s}, {"NUNOTAORIG", o}, {"SEQUENCIAORIG", so}, {"QTDATENDIDA", q}});
  };
  // The sale 20 (item 1) served the orders 11 (item 3) and 12 (item 1).
  var(20, 1, 11, 3, 6);
  var(20, 1, 12, 1, 4);
  var(20, 1, 20, 2, 0);  // a component of the sold item
  const struct {
    qint64 nuNota;
    double devolvido;
    QStringList ligacoes;  // the return's negative links, by order
  } casos[] = {
      {1001, 10, {QStringLiteral("11/3/-6"), QStringLiteral("12/1/-4")}},
      {1002, 5, {QStringLiteral("11/3/-1"), QStringLiteral("12/1/-4")}},
      {1003, 0, {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nuNota);
    Nota(c.nuNota, 100, QStringLiteral("D"));
    if (c.devolvido > 0) var(c.nuNota, 1, 20, 1, c.devolvido);
    var(c.nuNota, 1, c.nuNota, 2, 0);
    Abre('D', c.nuNota)->LigaDevolucaoOrigem();
    QStringList ligacoes;
    db::Query q(nullptr, &dm->dba);
    q.SQL = QStringList{QStringLiteral("SELECT NUNOTAORIG, SEQUENCIAORIG, QTDATENDIDA FROM TGFVAR WHERE NUNOTA = %1 "
                                       "AND QTDATENDIDA < 0 ORDER BY NUNOTAORIG")
                            .arg(c.nuNota)};
    q.Open();
    for (; !q.Eof(); q.Next())
      ligacoes << QStringLiteral("%1/%2/%3")
                      .arg(q.FieldByName(QStringLiteral("NUNOTAORIG")).AsInteger())
                      .arg(q.FieldByName(QStringLiteral("SEQUENCIAORIG")).AsInteger())
                      .arg(q.FieldByName(QStringLiteral("QTDATENDIDA")).AsFloat());
    EXPECT_EQ(ligacoes, c.ligacoes);
  }
}

// A note another user confirmed while this header was edited: the edit is
// cancelled, the header shows the confirmed note and the refusal goes on;
// an unchanged note passes.
TEST_P(HeaderPassos, ConfirmadaEnquantoDigitava) {
  TOP(100, QStringLiteral("V"));
  Nota(995, 100, QStringLiteral("V"));
  auto f = Abre('V', 995);
  f->queTGFCAB->Edit();
  C(*f, "OBSERVACAO").SetAsString(QStringLiteral("X"));
  EXPECT_EQ(dvtest::MensagemDe([&] { f->VerificaConfirmadaCabecalho(); }), QString());
  EXPECT_EQ(f->queTGFCAB->State(), db::DataSetState::Edit);
  Exec(QStringLiteral("UPDATE TGFCAB SET STATUSNOTA = 'L' WHERE NUNOTA = 995"));
  EXPECT_EQ(dvtest::MensagemDe([&] { f->VerificaConfirmadaCabecalho(); }),
            QStringLiteral("A nota foi CONFIRMADA enquanto você digitava."));
  EXPECT_EQ(f->queTGFCAB->State(), db::DataSetState::Browse);
  EXPECT_EQ(C(*f, "STATUSNOTA").AsString(), QStringLiteral("L"));
  EXPECT_EQ(C(*f, "OBSERVACAO").AsString(), QString());
}

// ---- release checks ------------------------------------------------------------------------------

// The TOP's release demands and the bonus discount: a missing release files
// a request of its event and refuses (or leaves the note waiting), an
// answered one passes, a refused one stops, and a demand switched off
// withdraws the unanswered request.
TEST_P(HeaderPassos, LiberacoesDaTOP) {
  const QString reprovada = QStringLiteral("Solicitação de Liberação reprovada.");
  struct Caso {
    const char* nome;
    QVariantMap top;
    int evento;            // of the stored request; 0: none
    double liberado;       // its VLRLIBERADO (-1: refused)
    std::function<void(TfrmResumo&)> checa;
    QString esperado;
    QList<int> pedidos;    // events requested
    int restantes;         // requests of the event left
    bool pendente = false; // the note waits for its releases
  };
  auto nota = [](TfrmResumo& f) { return C(f, "NUNOTA").AsInteger(); };
  auto exige = [nota](bool sim) { return [sim, nota](TfrmResumo& f) { f.ValidaTOPExigeLiberacao(nota(f), sim); }; };
  auto analise = [nota](const char* e) {
    return [e, nota](TfrmResumo& f) { f.ValidaAnaliseItens(nota(f), QLatin1String(e)); };
  };
  auto sempre = [](TfrmResumo& f) { f.ValidaTOPSempreLiberacao(); };
  auto conferencia = [](TfrmResumo& f) { f.ValidaConferenciaImpostos(); };
  auto bonificacao = [](TfrmResumo& f) { f.ValidaDescontoBonificacao(); };
  const std::vector<Caso> casos{
      {"exige sem liberacao", {}, 0, 0, exige(true), QStringLiteral("Nota exige liberação."), {18}, 0, true},
      {"exige liberada", {}, 18, 1, exige(true), QString(), {}, 1},
      {"exige reprovada", {}, 18, -1, exige(true), reprovada, {}, 1},
      {"nao exige", {}, 0, 0, exige(false), QString(), {}, 0},
      {"analise sem liberacao", {}, 0, 0, analise("S"), QStringLiteral("Nota exige Análise de Itens."), {41}, 0, true},
      {"analise liberada", {}, 41, 1, analise("S"), QString(), {}, 1},
      {"analise desligada retira o pedido", {}, 41, 0, analise("N"), QString(), {}, 0},
      {"sempre sem liberacao", {{"EXIGELIBSEMPRE", "S"}}, 0, 0, sempre,
       QStringLiteral("Aguardando Liberação de Limites."), {44}, 0, true},
      {"sempre liberada", {{"EXIGELIBSEMPRE", "S"}}, 44, 100.5, sempre, QString(), {}, 1},
      {"sempre desligada retira o pedido", {}, 44, 0, sempre, QString(), {}, 0},
      {"conferencia sem liberacao", {}, 0, 0, conferencia,
       QStringLiteral("Existe pendências na conferência de Imposto."), {46}, 0, true},
      {"conferencia liberada", {}, 46, 1, conferencia, QString(), {}, 1},
      {"bonificacao dos itens aguarda", {}, 0, 0, bonificacao, QString(), {23}, 0, true},
      {"bonificacao liberada", {}, 23, 7.5, bonificacao, QString(), {}, 1},
      {"bonificacao da TOP acima da liberada", {{"BONIFICACAO", "S"}}, 23, 7.5, bonificacao, QString(), {23}, 1, true},
  };
  ParamLogico(QStringLiteral("DESCBONIF"), "S");
  Produto(11);
  int top = 100;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    ++top;
    TOP(top, QStringLiteral("P"), c.top);
    const qint64 n = 1100 + top;
    Nota(n, top, QStringLiteral("P"), {{"VLRNOTA", 100.5}});
    Item(n, 1, 11, 1, 100.5, {{"VLRDESCBONIF", 7.5}});
    if (c.evento != 0)
      Insere(QStringLiteral("TSILIB"),
             {{"NUCHAVE", n}, {"TABELA", TdmAtrasoComercial::TabelaEvento(c.evento)}, {"EVENTO", c.evento},
              {"SEQCASCATA", 0}, {"VLRATUAL", 1.0},
              {"VLRLIBERADO", c.liberado < 0 ? 0.0 : c.liberado}, {"REPROVADO", c.liberado < 0 ? "S" : "N"}});
    auto f = Abre('P', n);
    QList<int> pedidos;
    Motor().SolicitaLiberacao = [&pedidos](const TSolicitacaoLiberacao& s, const QString&, bool) {
      pedidos << s.Evento;
    };
    f->LiberacaoPendente = false;
    EXPECT_EQ(dvtest::MensagemDe([&] { c.checa(*f); }), c.esperado);
    EXPECT_EQ(pedidos, c.pedidos);
    EXPECT_EQ(f->LiberacaoPendente, c.pendente);
    if (c.evento != 0)
      EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TSILIB WHERE NUCHAVE = %1 AND EVENTO = %2")
                          .arg(n)
                          .arg(c.evento))
                    .toInt(),
                c.restantes);
  }
}

// A bonus discount of 0.10 and 0.20 (their sum reads 0.30000000000000004)
// released at 0.30 passes: the amounts are compared as amounts.
TEST_P(HeaderPassos, BonificacaoLiberadaComparadaEmCentavos) {
  ParamLogico(QStringLiteral("DESCBONIF"), "S");
  Produto(11);
  TOP(100, QStringLiteral("P"));
  Nota(1200, 100, QStringLiteral("P"), {{"VLRNOTA", 20.0}});
  Item(1200, 1, 11, 1, 10, {{"VLRDESCBONIF", 0.1}});
  Item(1200, 2, 11, 1, 10, {{"VLRDESCBONIF", 0.2}});
  Insere(QStringLiteral("TSILIB"), {{"NUCHAVE", 1200}, {"TABELA", "TGFCAB"}, {"EVENTO", 23}, {"SEQCASCATA", 0},
                                    {"VLRATUAL", 0.3}, {"VLRLIBERADO", 0.3}, {"REPROVADO", "N"}});
  auto f = Abre('P', 1200);
  QList<int> pedidos;
  Motor().SolicitaLiberacao = [&pedidos](const TSolicitacaoLiberacao& s, const QString&, bool) {
    pedidos << s.Evento;
  };
  f->LiberacaoPendente = false;
  EXPECT_EQ(dvtest::MensagemDe([&] { f->ValidaDescontoBonificacao(); }), QString());
  EXPECT_TRUE(pedidos.isEmpty());
  EXPECT_FALSE(f->LiberacaoPendente);
}

// The partner's limits per group of title types: a note beyond them waits
// for a release of event 42 (a request filed), a release that covers it
// passes, and without VALLIMCRED the unanswered request is withdrawn.
TEST_P(HeaderPassos, LimiteDeCreditoPorGrupoDeTitulo) {
  Exec(QStringLiteral("INSERT INTO TGFTIT (CODTIPTIT, DESCRTIPTIT, GRUPOLIMCRED) VALUES (1, 'BOLETO', 5)"));
  Exec(QStringLiteral("INSERT INTO TGFLCP (CODPARC, GRUPOLIMCRED, LIMCRED) VALUES (1, 5, 100)"));
  TOP(100, QStringLiteral("P"));
  Nota(1300, 100, QStringLiteral("P"), {{"VLRNOTA", 300.0}, {"DTNEG", Dt(2026, 12, 1)}});
  Insere(QStringLiteral("TGFFIN"), {{"NUFIN", 1}, {"CODEMP", 1}, {"RECDESP", 1}, {"PROVISAO", "N"}, {"CODPARC", 1},
                                    {"NUNOTA", 1300}, {"DTNEG", Dt(2026, 12, 1)}, {"DTVENC", Dt(2026, 12, 20)},
                                    {"DHMOV", Dt(2026, 12, 1)}, {"VLRDESDOB", 300.0}, {"CODTIPTIT", 1}});
  QList<int> pedidos;
  auto f = Abre('P', 1300);
  Motor().SolicitaLiberacao = [&pedidos](const TSolicitacaoLiberacao& s, const QString&, bool) {
    pedidos << s.Evento;
  };
  auto checa = [&](qint64 valLimCred) {
    Exec(QStringLiteral("DELETE FROM TSIPAR WHERE CHAVE = 'VALLIMCRED'"));
    if (valLimCred) ParamInteiro(QStringLiteral("VALLIMCRED"), valLimCred);
    LiberaDmLimCredito();
    pedidos.clear();
    f->LiberacaoPendente = false;
    return dvtest::MensagemDe([&] { f->ValidaLimiteCreditoGrupoTitulo(); });
  };
  EXPECT_EQ(checa(1), QString());
  EXPECT_EQ(pedidos, QList<int>{42});
  EXPECT_TRUE(f->LiberacaoPendente);

  Insere(QStringLiteral("TSILIB"), {{"NUCHAVE", 1300}, {"TABELA", "TGFCAB"}, {"EVENTO", 42}, {"SEQCASCATA", 0},
                                    {"VLRATUAL", 300.0}, {"VLRLIBERADO", 300.0}, {"REPROVADO", "N"}});
  EXPECT_EQ(checa(1), QString());
  EXPECT_TRUE(pedidos.isEmpty());
  EXPECT_FALSE(f->LiberacaoPendente);

  Exec(QStringLiteral("UPDATE TSILIB SET VLRLIBERADO = 0"));
  EXPECT_EQ(checa(0), QString());
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TSILIB WHERE EVENTO = 42")).toInt(), 0);
}

// A new result centre: answered cascade releases refuse the change;
// unanswered ones go to the centre's responsible user when he has a limit
// for their event.
TEST_P(HeaderPassos, LiberacoesSeguemOCentroDeResultado) {
  Exec(QStringLiteral("INSERT INTO TGFLIC (CODTIPOPER, EVENTO, ORDEM, TIPO, CODUSULIB) VALUES (100, 3, 0, 'U', 0)"));
  Exec(QStringLiteral("INSERT INTO TGFLIC (CODTIPOPER, EVENTO, ORDEM, TIPO, CODUSULIB) VALUES (100, 8, 0, 'U', 0)"));
  Exec(QStringLiteral("INSERT INTO TSICUS (CODCENCUS, DESCRCENCUS, CODUSURESP) VALUES (20, 'NOVO', 9)"));
  Exec(QStringLiteral("INSERT INTO TSILIM (CODUSU, CODGRU, EVENTO, LIMITE) VALUES (9, 0, 3, 1000)"));
  TOP(100, QStringLiteral("P"));
  Nota(1400, 100, QStringLiteral("P"), {{"CODCENCUS", 20}});
  auto lib = [this](int evento, const QVariantMap& extra) {
    QVariantMap c{{"NUCHAVE", 1400}, {"TABELA", "TGFCAB"}, {"EVENTO", evento}, {"SEQCASCATA", 0},
                  {"VLRATUAL", 10.0}, {"VLRLIBERADO", 0.0}, {"CODUSULIB", 2}};
    c.insert(extra);
    Insere(QStringLiteral("TSILIB"), c);
  };
  lib(3, {});
  lib(8, {});
  lib(13, {});  // no cascade rule
  auto f = Abre('P', 1400);
  EXPECT_EQ(dvtest::MensagemDe([&] { f->ReatribuiLiberadores(); }), QString());
  auto liberador = [this](int evento) {
    return Valor(QStringLiteral("SELECT CODUSULIB FROM TSILIB WHERE NUCHAVE = 1400 AND EVENTO = %1").arg(evento))
        .toInt();
  };
  EXPECT_EQ(liberador(3), 9);
  EXPECT_EQ(liberador(8), 2);  // the responsible user has no limit for it
  EXPECT_EQ(liberador(13), 2);

  Exec(QStringLiteral("UPDATE TSILIB SET DHLIB = :DH WHERE EVENTO = 8"),
       {{QStringLiteral("DH"), db::BoundValue{DtHr(2026, 12, 1), db::FieldType::DateTime}}});
  EXPECT_EQ(dvtest::MensagemDe([&] { f->ReatribuiLiberadores(); }),
            QStringLiteral("Existe APROVAÇÃO de liberação para este pedido/nota."));
  Exec(QStringLiteral("UPDATE TSILIB SET REPROVADO = 'S' WHERE EVENTO = 3"));
  EXPECT_EQ(dvtest::MensagemDe([&] { f->ReatribuiLiberadores(); }),
            QStringLiteral("Existe REPROVAÇÃO de liberação para este pedido/nota."));
}

// A note of a contract under EXIGLIBCTCPA waits for the contract's release:
// a request keyed by the contract, none once released, a refusal stops.
TEST_P(HeaderPassos, LiberacaoDoContrato) {
  ParamLogico(QStringLiteral("EXIGLIBCTCPA"), "S");
  TOP(100, QStringLiteral("C"));
  Nota(1500, 100, QStringLiteral("C"), {{"NUMCONTRATO", 77}});
  auto f = Abre('C', 1500);
  QList<TSolicitacaoLiberacao> pedidos;
  Motor().SolicitaLiberacao = [&pedidos](const TSolicitacaoLiberacao& s, const QString&, bool) { pedidos << s; };
  f->LiberacaoPendente = false;
  f->ValidaPrazoContrato();
  ASSERT_EQ(pedidos.size(), 1);
  EXPECT_EQ(pedidos[0].NuChave, 77);
  EXPECT_EQ(pedidos[0].Evento, 20);
  EXPECT_EQ(pedidos[0].Tabela, QStringLiteral("TCSCON"));
  EXPECT_TRUE(f->LiberacaoPendente);

  Insere(QStringLiteral("TSILIB"), {{"NUCHAVE", 77}, {"TABELA", "TCSCON"}, {"EVENTO", 20}, {"SEQCASCATA", 0},
                                    {"VLRATUAL", 1.0}, {"VLRLIBERADO", 1.0}, {"REPROVADO", "N"}});
  pedidos.clear();
  f->LiberacaoPendente = false;
  f->ValidaPrazoContrato();
  EXPECT_TRUE(pedidos.isEmpty());
  EXPECT_FALSE(f->LiberacaoPendente);

  Exec(QStringLiteral("UPDATE TSILIB SET REPROVADO = 'S'"));
  EXPECT_EQ(dvtest::MensagemDe([&] { f->ValidaPrazoContrato(); }),
            QStringLiteral("Solicitação de Liberação reprovada."));
}

// The financial sub-form of the header, answering the down payment and the
// first due date.
class FinanceiroFalso : public TfrmNotaFinanceiro {
 public:
  using TfrmNotaFinanceiro::TfrmNotaFinanceiro;
  num::Decimal ValorEntrada(qint64) override { return num::Dec(entrada); }
  QDate PrimeiroVencimento(qint64) override { return vencimento; }
  double entrada = 0;
  QDate vencimento;
};

// The negotiation type's terms: the least down payment over the value less
// its interest is only told (the terms are offered again), the first due
// date beyond the allowed days from the base date is refused.
TEST_P(HeaderPassos, EntradaEPrimeiraParcelaDoTipoDeNegociacao) {
  Insere(QStringLiteral("TGFTPV"), {{"CODTIPVENDA", 4}, {"DHALTER", DtHr(2020, 1, 1)}, {"PERCMINENTRADA", 10.0},
                                    {"PRAZOMAXPRIPARC", 30}});
  TOP(100, QStringLiteral("P"), {{"ATUALFIN", 1}});
  Nota(1600, 100, QStringLiteral("P"), {{"CODTIPVENDA", 4}, {"DHTIPVENDA", DtHr(2020, 1, 1)}, {"VLRNOTA", 100.0},
                                        {"VLRJURO", 10.0}, {"DTNEG", Dt(2026, 12, 1)}});
  auto f = Abre('P', 1600);
  FinanceiroFalso financeiro;
  TfrmNotaFinanceiro* proprio = f->NotaFinanceiro;
  f->NotaFinanceiro = &financeiro;
  struct Volta {
    TfrmResumo* f;
    TfrmNotaFinanceiro* p;
    ~Volta() { f->NotaFinanceiro = p; }
  } volta{f.get(), proprio};
  const QString aviso = QStringLiteral("Valor da Entrada deve ser no mínimo R$ 9,00 !");
  for (const auto& [entrada, avisa] : {std::pair<double, bool>{8.99, true}, {9.0, false}}) {
    SCOPED_TRACE(entrada);
    financeiro.entrada = entrada;
    ui_.script.shown.clear();
    f->ValidaEntradaMinima();
    EXPECT_EQ(ui_.script.Texts().contains(aviso), avisa) << ui_.script.Texts().join(QLatin1Char('|')).toStdString();
  }
  const QString recusa = QStringLiteral("Data da primeira parcela deve estar entre 01/12/2026 e 31/12/2026.");
  for (const auto& [vencimento, esperado] :
       {std::pair<QDate, QString>{QDate(2026, 12, 31), QString()}, {QDate(2027, 1, 1), recusa}, {QDate(), QString()}}) {
    SCOPED_TRACE(vencimento.toString().toStdString());
    financeiro.vencimento = vencimento;
    EXPECT_EQ(dvtest::MensagemDe([&] { f->ValidaPrimeiraParcela(); }), esperado);
  }
}

// A fiscal coupon's instalments of the company, from the smallest: the sum
// before a further one may not pass the note value.
TEST_P(HeaderPassos, ParcelasDoCupomFiscal) {
  TOP(100, QStringLiteral("V"), {{"CUPOMFISCAL", "S"}});
  TOP(101, QStringLiteral("V"));
  const QString fim = QStringLiteral(" de menor valor\r\ndeve ser menor que o total da nota.");
  const struct {
    const char* nome;
    int top;
    std::vector<std::pair<int, double>> parcelas;  // company, value
    QString esperado;
  } casos[] = {
      {"cabem", 100, {{1, 60}, {1, 50}}, QString()},
      {"uma so acima", 100, {{1, 150}}, QString()},
      {"a menor passa", 100, {{1, 120}, {1, 130}}, QStringLiteral("O valor da parcela") + fim},
      {"duas menores passam", 100, {{1, 60}, {1, 50}, {1, 70}}, QStringLiteral("A somatória das 2 parcelas") + fim},
      {"outra empresa fora", 100, {{1, 60}, {2, 50}, {1, 30}}, QString()},
      {"sem cupom", 101, {{1, 120}, {1, 130}}, QString()},
  };
  qint64 n = 1700;
  int nuFin = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    ++n;
    Nota(n, c.top, QStringLiteral("V"), {{"VLRNOTA", 100.0}});
    for (const auto& [emp, valor] : c.parcelas)
      Insere(QStringLiteral("TGFFIN"), {{"NUFIN", ++nuFin}, {"CODEMP", emp}, {"RECDESP", 1}, {"PROVISAO", "N"},
                                        {"CODPARC", 1}, {"NUNOTA", n}, {"DTNEG", Dt(2026, 12, 1)},
                                        {"DTVENC", Dt(2026, 12, 20)}, {"DHMOV", DtHr(2026, 12, 1)},
                                        {"VLRDESDOB", valor}});
    auto f = Abre('V', n);
    EXPECT_EQ(dvtest::MensagemDe([&] { f->ValidaValorParcelas(); }), c.esperado);
  }
}

// Lots of a purchase valid within MINDIASVALENT days need a release of
// event 61; later lots, lots of products without lot control and a
// released note pass.
TEST_P(HeaderPassos, ValidadeDosLotesDaCompra) {
  ParamInteiro(QStringLiteral("MINDIASVALENT"), 10);
  TOP(100, QStringLiteral("C"));
  Produto(11, {{"TIPCONTEST", "L"}});
  Produto(12, {{"TIPCONTEST", "N"}});
  const QDate hoje = os::ToQDate(dm->DataServidor());
  auto lote = [&](int prod, const char* controle, int dias) {
    Insere(QStringLiteral("TGFEST"), {{"CODEMP", 1}, {"CODPROD", prod}, {"CODLOCAL", 0}, {"CONTROLE", controle},
                                      {"CODPARC", 0}, {"ESTOQUE", 5.0}, {"DTVAL", QVariant(hoje.addDays(dias))}});
  };
  lote(11, "CEDO", 10);
  lote(11, "TARDE", 11);
  lote(12, "CEDO", 1);
  QList<int> pedidos;
  const QString espera = QStringLiteral("Aguardando liberação de data de validade por alçada.");
  const struct {
    qint64 nuNota;
    int produto;
    const char* controle;
    QString esperado;
  } casos[] = {
      {1801, 11, "CEDO", espera},
      {1802, 11, "TARDE", QString()},
      {1803, 12, "CEDO", QString()},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nuNota);
    Nota(c.nuNota, 100, QStringLiteral("C"));
    Item(c.nuNota, 1, c.produto, 1, 10, {{"CONTROLE", c.controle}});
    auto f = Abre('C', c.nuNota);
    Motor().SolicitaLiberacao = [&pedidos](const TSolicitacaoLiberacao& s, const QString&, bool) {
      pedidos << s.Evento;
    };
    pedidos.clear();
    EXPECT_EQ(dvtest::MensagemDe([&] { f->ValidaValidadeLotes(c.nuNota); }), c.esperado);
    EXPECT_EQ(pedidos, c.esperado.isEmpty() ? QList<int>{} : QList<int>{61});
  }
  Insere(QStringLiteral("TSILIB"), {{"NUCHAVE", 1801}, {"TABELA", "TGFCAB"}, {"EVENTO", 61}, {"SEQCASCATA", 0},
                                    {"VLRATUAL", 1.0}, {"VLRLIBERADO", 1.0}, {"REPROVADO", "N"}});
  pedidos.clear();
  EXPECT_EQ(dvtest::MensagemDe([&] { Abre('C', 1801)->ValidaValidadeLotes(1801); }), QString());
  EXPECT_TRUE(pedidos.isEmpty());
}

// A CIF note below its freight minimum: the partner's region minimum under a
// TOP with finance, or else LIMCIF for a partner outside the company's city;
// a request of event 12 is filed and the note refused with the reason; a
// release that lowers the minimum, or a note that reaches it, passes (the
// unanswered request withdrawn).
TEST_P(HeaderPassos, MinimoDoFreteCIF) {
  Parametro(QStringLiteral("LIMCIF"), {{"NUMDEC", 1000.0}});
  Exec(QStringLiteral("INSERT INTO TSIREG (CODREG, NOMEREG, FRETEMIN) VALUES (3, 'NORTE', 800)"));
  Exec(QStringLiteral("UPDATE TSIEMP SET CODCID = 10 WHERE CODEMP = 1"));
  if (Valor(QStringLiteral("SELECT COUNT(*) FROM TSIEMP WHERE CODEMP = 1")).toInt() == 0)
    Insere(QStringLiteral("TSIEMP"), {{"CODEMP", 1}, {"NOMEFANTASIA", "EMPRESA"}, {"CODCID", 10}});
  TOP(100, QStringLiteral("V"), {{"ATUALFIN", 1}});
  TOP(101, QStringLiteral("V"), {{"ATUALFIN", 0}});
  const QString recusa = QStringLiteral("Valor mínimo de Nota p/frete CIF não atingido ");
  const struct {
    const char* nome;
    int top, regiao, cidade;
    double vlrNota, liberado;  // liberado < 0: no stored request
    QString esperado;
    bool pede;
  } casos[] = {
      {"regiao", 100, 3, 10, 700, -1, recusa + QStringLiteral("(Cadastro de Região)."), true},
      {"regiao atingida", 100, 3, 20, 800, 0, QString(), false},
      {"LIMCIF fora da cidade", 101, 3, 20, 900, -1, recusa + QStringLiteral("(Parâmetro LIMCIF)."), true},
      {"LIMCIF na cidade", 101, 0, 10, 900, 0, QString(), false},
      {"liberacao cobre", 100, 3, 10, 700, 700, QString(), false},
  };
  qint64 n = 2100;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    ++n;
    Exec(QStringLiteral("UPDATE TGFPAR SET CODREG = %1, CODCID = %2 WHERE CODPARC = 1").arg(c.regiao).arg(c.cidade));
    Nota(n, c.top, QStringLiteral("V"), {{"VLRNOTA", c.vlrNota}, {"CIF_FOB", "C"}});
    if (c.liberado >= 0)
      Insere(QStringLiteral("TSILIB"), {{"NUCHAVE", n}, {"TABELA", "TGFCAB"}, {"EVENTO", 12}, {"SEQCASCATA", 0},
                                        {"VLRATUAL", c.vlrNota}, {"VLRLIBERADO", c.liberado}, {"REPROVADO", "N"}});
    auto f = Abre('V', n);
    QList<int> pedidos;
    Motor().SolicitaLiberacao = [&pedidos](const TSolicitacaoLiberacao& s, const QString&, bool) {
      pedidos << s.Evento;
    };
    EXPECT_EQ(dvtest::MensagemDe([&] { f->ValidaMinimoCIF(); }), c.esperado);
    EXPECT_EQ(pedidos, c.pede ? QList<int>{12} : QList<int>{});
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TSILIB WHERE NUCHAVE = %1").arg(n)).toInt(),
              c.liberado > 0 ? 1 : 0);
  }
}

// A bonus TOP: a partner that does not allow bonus discounts is refused; one
// that allows them, under limited promotions, stays within its origin
// orders (none here, so any value is too much).
TEST_P(HeaderPassos, BonificacaoDoParceiro) {
  Insere(QStringLiteral("TGFTPV"), {{"CODTIPVENDA", 4}, {"DHALTER", DtHr(2020, 1, 1)}, {"DESCPROM", "L"}});
  Insere(QStringLiteral("TGFTPV"), {{"CODTIPVENDA", 5}, {"DHALTER", DtHr(2020, 1, 1)}, {"DESCPROM", "N"}});
  TOP(100, QStringLiteral("V"), {{"BONIFICACAO", "S"}});
  TOP(101, QStringLiteral("V"), {{"BONIFICACAO", "N"}});
  const QString naoPermite =
      QStringLiteral("A TOP permite Desconto de Bonificação mas o cadastro de parceiro não permite.");
  const struct {
    int top;
    const char* descBonif;
    int tipoNegociacao;
    QString esperado;
  } casos[] = {
      {100, "P", 5, naoPermite},
      {100, "J", 5, naoPermite},
      {101, "P", 5, QString()},
      {100, "S", 4, QStringLiteral("Bonificação superior ao limite permitido.")},
      {100, "S", 5, QString()},
      {100, "N", 4, QString()},
  };
  qint64 n = 2200;
  for (const auto& c : casos) {
    SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(c.top).arg(QLatin1String(c.descBonif)).arg(c.tipoNegociacao).toStdString());
    ++n;
    Exec(QStringLiteral("UPDATE TGFPAR SET DESCBONIF = :D WHERE CODPARC = 1"),
         {{QStringLiteral("D"), db::BoundValue{QString::fromLatin1(c.descBonif), db::FieldType::String}}});
    Nota(n, c.top, QStringLiteral("V"),
         {{"VLRNOTA", 50.0}, {"CODTIPVENDA", c.tipoNegociacao}, {"DHTIPVENDA", DtHr(2020, 1, 1)}});
    auto f = Abre('V', n);
    EXPECT_EQ(dvtest::MensagemDe([&] { f->ValidaBonificacao(); }), c.esperado);
  }
}

// A note moved to a coupon TOP may not keep items without a positive
// quantity and unit value; the TOP it had at the start of the edit asks
// nothing.
TEST_P(HeaderPassos, ItensDaTOPDeCupom) {
  TOP(100, QStringLiteral("V"), {{"CUPOMFISCAL", "S"}});
  Produto(11);
  const QString recusa = QStringLiteral(
      "Não é permitido alterar para uma top de cupom,\r\npois existe itens com:\r\nQuantidade Negociada Zero ou "
      "Negativo ou\r\nValor Unitário Zero ou Negativo");
  const struct {
    const char* nome;
    bool outraTOP;
    double qtd, unit;
    QString esperado;
  } casos[] = {
      {"mesma TOP", false, 0, 10, QString()},
      {"quantidade zero", true, 0, 10, recusa},
      {"valor negativo", true, 1, -1, recusa},
      {"itens bons", true, 1, 10, QString()},
  };
  qint64 n = 2300;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    ++n;
    Nota(n, 100, QStringLiteral("V"));
    Item(n, 1, 11, c.qtd, c.unit);
    auto f = Abre('V', n);
    f->GuardaValoresAnteriores();
    if (c.outraTOP) f->ValoresAnteriores.insert(QStringLiteral("CODTIPOPER"), 99);
    EXPECT_EQ(dvtest::MensagemDe([&] { f->ValidaCupomItens(); }), c.esperado);
  }
}

// Decimal note values read as numbers: a note of 0,50 may be apportioned
// and its products' value keeps the cents.
TEST_P(HeaderPassos, ValoresDecimaisDoCabecalho) {
  TOP(100, QStringLiteral("C"));
  Nota(1200, 100, QStringLiteral("C"), {{"VLRNOTA", 0.5}, {"VLRDESCTOT", 0.25}});
  auto f = Abre('C', 1200);
  EXPECT_EQ(dvtest::MensagemDe([&] { f->btnRateioClick(); }), QString());
  EXPECT_TRUE(f->btnRateio->isEnabled());
  EXPECT_NEAR(f->TotalProdutosNota(), 0.75, 1e-9);
}

// The notes a failed confirmation made are deleted, whole numbers only; in
// a transaction of the caller's they go with it.
TEST_P(HeaderPassos, NotasGeradasExcluidas) {
  TOP(100, QStringLiteral("V"));
  for (qint64 n : {2001, 2002, 2003}) Nota(n, 100, QStringLiteral("V"));
  auto f = Abre('V', 2003);
  auto existem = [this] {
    return Valor(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE NUNOTA IN (2001, 2002, 2003)")).toInt();
  };
  {
    db::Transaction chamador(dm->dba);
    f->ExcluiNotasGeradas(QStringLiteral("2001,2002,"));
    EXPECT_EQ(existem(), 1);
  }  // rolled back by the caller
  EXPECT_EQ(existem(), 3);
  f->ExcluiNotasGeradas(QStringLiteral("2001, 2002,0) OR (1=1,x,"));
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_EQ(existem(), 1);
  f->ExcluiNotasGeradas(QString());
  EXPECT_EQ(existem(), 1);
}

// ---- preferences ------------------------------------------------------------------------------

// "Parâmetros..." shows the preferences of the keys the header read.
TEST_P(HeaderPassos, ParametrosDoCabecalho) {
  Parametro(QStringLiteral("DISTJDCONF"), {{"LOGICO", "S"}, {"DESCRICAO", "Distribui"}, {"TIPO", "L"},
                                          {"MODULO", "E"}, {"CLASSE", "Diversas"}, {"ABA", "Geral"}});
  Parametro(QStringLiteral("OUTRACHAVE"), {{"LOGICO", "S"}, {"DESCRICAO", "Outra"}, {"TIPO", "L"},
                                          {"MODULO", "E"}, {"CLASSE", "Diversas"}, {"ABA", "Geral"}});
  auto f = Cria('V');
  ASSERT_TRUE(f->ChavesParametros.contains(QStringLiteral("DISTJDCONF")));
  QStringList folhas;
  bool mostrou = false;
  QTimer vigia;
  QObject::connect(&vigia, &QTimer::timeout, [&] {
    auto* j = qobject_cast<TfrmManutParametros*>(QApplication::activeModalWidget());
    if (!j) return;
    mostrou = true;
    for (QTreeWidgetItemIterator it(j->treTudo); *it; ++it)
      if ((*it)->childCount() == 0) folhas << (*it)->text(0);
    j->reject();
  });
  vigia.start(20);
  f->popParamClick();
  EXPECT_TRUE(mostrou);
  // The keys the header read (seeded rows among them), not the others.
  EXPECT_TRUE(folhas.contains(QStringLiteral("Distribui = SIM")));
  EXPECT_FALSE(folhas.contains(QStringLiteral("Outra = SIM")));
}

// ---- expedition document and additional note ---------------------------------------------------------------------

class HeaderImpressao : public VendaConfirmavelTest<ResumoTest> {
 protected:
  void SetUp() override {
    ResumoTest::SetUp();
    PreparaVenda(QStringLiteral("DVRESUMOEXPED"), {{"UTILIZAWMS", "N"}});
  }
  void TearDown() override {
    DesfazVenda();
    ResumoTest::TearDown();
  }
  int Impressoes() const {
    QFile f(Saida());
    return f.open(QIODevice::ReadOnly) ? static_cast<int>(f.readAll().count("NOTA DE VENDA")) : 0;
  }
};

// The company's expedition model prints the note to the model's expedition
// printer; a company without one is refused and nothing is printed.
TEST_P(HeaderImpressao, ModeloDaEmpresaImprimeAExpedicao) {
  Motor();
  auto f = Cria('V');
  f->AbrirNota(1000, QLatin1Char('V'));
  EXPECT_EQ(dvtest::MensagemDe([&] { f->ImprimeExpedicao(); }),
            QStringLiteral("Modelo para expedição não foi definido para a Empresa 1."));
  EXPECT_EQ(Impressoes(), 0);

  Exec(QStringLiteral("UPDATE TGFMON SET IMPEXPED = :I, TIPOIMPRESSORA = 2 WHERE CODMODNF = 5"),
       {{QStringLiteral("I"), db::BoundValue{QStringLiteral("REGISTER:") + chaveImpressora}}});
  Exec(QStringLiteral("UPDATE TGFEMP SET MODEXPED = 5 WHERE CODEMP = 1"));
  if (Valor(QStringLiteral("SELECT COUNT(*) FROM TGFEMP WHERE CODEMP = 1")).toInt() == 0)
    Insere(QStringLiteral("TGFEMP"), {{"CODEMP", 1}, {"MODEXPED", 5}});
  f->ImprimeExpedicao();
  EXPECT_EQ(Impressoes(), 1);
  EXPECT_FALSE(dm->dba.InTransaction());
}

// The additional note model: from the confirmation only when it prints
// automatically; from the menu with the special right, a TOP that lets
// anyone print it or the user's stock-manager letter; a stock manager who
// does not authorise prints nothing; no model is refused.
TEST_P(HeaderImpressao, NotaAdicional) {
  Motor();
  auto f = Cria('V');
  f->AbrirNota(1000, QLatin1Char('V'));
  Exec(QStringLiteral("DELETE FROM TSIUSU WHERE CODUSU = 6"));
  Insere(QStringLiteral("TSIUSU"), {{"CODUSU", 6}, {"NOMEUSU", "CAIXA"}, {"INTERNO", "x"}, {"CONTACESSO", "A"}});
  EXPECT_EQ(dvtest::MensagemDe([&] { f->SetPodeEspeciais(true); f->mnuImpAdicionalClick(nullptr); }),
            QStringLiteral("Não existe modelo adicional para impressão."));
  Insere(QStringLiteral("TGFNUM"), {{"ARQUIVO", "NOTADIC"}, {"CODEMP", 1}, {"SERIE", " "}, {"CODMODDOC", 0},
                                    {"ULTCOD", 0}, {"AUTOMATICO", "N"}, {"MODNOTAFIS", 5}, {"TIPOIMPRESSORA", "2"},
                                    {"IMPNOTA", QStringLiteral("REGISTER:") + chaveImpressora}});
  const struct {
    const char* nome;
    bool pelaConfirmacao, especiais;
    const char* automatico;
    const char* impNaoConf;
    const char* acesso;
    bool imprime;
  } casos[] = {
      {"confirmacao sem automatico", true, false, "N", "N", "A", false},
      {"confirmacao automatico", true, false, "S", "N", "A", true},
      {"menu com direito", false, true, "N", "N", "A", true},
      {"menu TOP livre", false, false, "N", "S", "A", true},
      {"menu gerente de estoque", false, false, "N", "N", "AE", true},
      {"menu sem autorizacao", false, false, "N", "N", "A", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Exec(QStringLiteral("UPDATE TGFNUM SET AUTOMATICO = '%1' WHERE ARQUIVO = 'NOTADIC'")
             .arg(QLatin1String(c.automatico)));
    Exec(QStringLiteral("UPDATE TGFTOP SET IMPNAOCONF = '%1'").arg(QLatin1String(c.impNaoConf)));
    Exec(QStringLiteral("UPDATE TSIUSU SET CONTACESSO = '%1' WHERE CODUSU = 6").arg(QLatin1String(c.acesso)));
    f->AbreVersaoTOP();
    f->SetPodeEspeciais(c.especiais);
    // The stock manager's window, when it opens, is cancelled.
    bool janela = false;
    QTimer vigia;
    QObject::connect(&vigia, &QTimer::timeout, [&] {
      if (QWidget* w = QApplication::activeModalWidget()) {
        janela = true;
        if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
      }
    });
    vigia.start(20);
    QFile::remove(Saida());
    f->mnuImpAdicionalClick(c.pelaConfirmacao ? static_cast<QObject*>(f->btnConfirmar) : nullptr);
    EXPECT_EQ(Impressoes(), c.imprime ? 1 : 0);
    EXPECT_EQ(janela, QLatin1String(c.nome) == QLatin1String("menu sem autorizacao"));
  }
}

DV_DB_TEST_SUITE(HeaderImpressao);

DV_DB_TEST_SUITE(HeaderPassos);

}  // namespace frmresumo_passos_test
