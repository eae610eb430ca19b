// The header's own checks before confirming, run on the engine without a
// window: the note as a caller shows it, its item lists, its compensation
// form and its negotiation types' window through callbacks.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStringList>

#include "base/TovQuery.h"
#include "base/servicos/IDmOtica.h"
#include "base/servicos/IFrmCompFinan.h"
#include "commercial/notes/regrasCabecalho.h"
#include "pricing/dmAtrasoComercial.h"
#include "platform/db/Field.h"
#include "tests/notes/MotorNotasTest.h"
#include "tests/notes/NotaVistaTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace regras_antes_confirmar_test {

namespace r = regrasCabecalho;

// A compensation form that records what it was asked, in its kind.
class FormularioGravado : public TfrmCompFinan {
 public:
  using TfrmCompFinan::TfrmCompFinan;
  void GravaCodigoBarrasNota(qint64 nuNota) override { Pedidos << QStringLiteral("barras %1 modo %2").arg(nuNota).arg(Modo); }
  bool CompensaNota(qint64 nuNota) override {
    Pedidos << QStringLiteral("compensa %1 modo %2").arg(nuNota).arg(Modo);
    return true;
  }
  static inline QStringList Pedidos;
};

// The optical module's envelope refusals, as told.
class OticaDada : public TdmOtica {
 public:
  using TdmOtica::TdmOtica;
  QString ValidaArmacaoEnvelope(qint64) override { return Armacao; }
  QString ValidaBlocosEnvelope(qint64) override { return Blocos; }
  static inline QString Armacao, Blocos;
};

class RegrasAntesConfirmar : public MotorNotasTest {
 protected:
  void TearDown() override {
    cab.reset();
    RegistroDmOtica::Registra({});
    RegistroDmAtraso::Registra({});
    MotorNotasTest::TearDown();
  }
  // The note's header row and its TOP as a caller shows them.
  r::TNotaVista Vista(qint64 nuNota) { return NotaVistaDoBanco(*dm, cab, nuNota); }
  std::unique_ptr<TTovQuery> cab;
};

// ---- items -------------------------------------------------------------------------------------

// A note being inserted has none, whatever is shown or stored; a list that
// shows a row answers before anything is read; stored rows count only with
// SEQUENCIA above 0 and a use other than "D".
TEST_P(RegrasAntesConfirmar, NotaSemItensDaTelaOuGravados) {
  Produto(1);
  TOP(20, QStringLiteral("V"));
  Nota(10, 20, QStringLiteral("V"));
  Nota(11, 20, QStringLiteral("V"));
  Item(11, 0, 1, 1, 10);
  Item(11, 1, 1, 1, 10, {{"USOPROD", "D"}});
  Nota(12, 20, QStringLiteral("V"));
  Item(12, 1, 1, 1, 10, {{"USOPROD", "M"}});
  struct Caso {
    const char* nome;
    bool comBanco;
    qint64 nota;
    bool inserindo, naLista, semItens, listaLida;
  };
  const std::vector<Caso> casos{
      {"inserindo", true, 12, true, true, true, false},
      {"lista com linha", true, 10, false, true, false, true},
      {"nada gravado", true, 10, false, false, true, true},
      {"so sequencia 0 e uso D", true, 11, false, false, true, true},
      {"materia-prima gravada", true, 12, false, false, false, true},
      {"sem banco nada se le", false, 12, false, false, true, true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    bool lida = false;
    EXPECT_EQ(r::NotaSemItens(c.comBanco ? dm.get() : nullptr, c.nota, c.inserindo,
                              [&] {
                                lida = true;
                                return c.naLista;
                              }),
              c.semItens);
    EXPECT_EQ(lida, c.listaLida);
  }
}

// ---- the weekly soft-drink limit ---------------------------------------------------------------

// The rule runs the partner's weekly limit for a stored note only.
TEST_P(RegrasAntesConfirmar, LimiteRefrigeranteDaNotaGravada) {
  ParamInteiro(QStringLiteral("TABFUNCCOCA"), 5);
  Parceiro(1, {{"CODTAB", 5}, {"LIMCRED", 1000}});
  Insere(QStringLiteral("TGFGRU"), {{"CODGRUPOPROD", 10}, {"DESCRGRUPOPROD", "REFRIGERANTES"}, {"LIMCURVA_C", 1}});
  Produto(100, {{"CODGRUPOPROD", 10}, {"ESTMAX", 6}});
  TOP(1, QStringLiteral("V"));
  Nota(1, 1, QStringLiteral("V"), {{"CODPARC", 1}});
  Item(1, 1, 100, 6, 1);
  EXPECT_NO_THROW(r::ValidaLimiteRefrigerante(*dm, 1));
  Item(1, 2, 100, 1, 1);
  EXPECT_EQ(dvtest::MensagemDe([&] { r::ValidaLimiteRefrigerante(*dm, 1); }),
            QStringLiteral("Limite de Zuvo excedido."));
  EXPECT_NO_THROW(r::ValidaLimiteRefrigerante(*dm, 0));
}

// ---- bonus TOP ---------------------------------------------------------------------------------

// The partner's bonus setting, then the negotiation type's version the note
// shows (a later version of another kind does not count); the row as shown,
// a pending partner change included.
TEST_P(RegrasAntesConfirmar, BonificacaoDoParceiroENegociacao) {
  Insere(QStringLiteral("TGFTPV"), {{"CODTIPVENDA", 4}, {"DHALTER", DtHr(2020, 1, 1)}, {"DESCPROM", "L"}});
  Insere(QStringLiteral("TGFTPV"), {{"CODTIPVENDA", 4}, {"DHALTER", DtHr(2021, 1, 1)}, {"DESCPROM", "N"}});
  Insere(QStringLiteral("TGFTPV"), {{"CODTIPVENDA", 5}, {"DHALTER", DtHr(2020, 1, 1)}, {"DESCPROM", "N"}});
  TOP(100, QStringLiteral("V"), {{"BONIFICACAO", "S"}});
  TOP(101, QStringLiteral("V"), {{"BONIFICACAO", "N"}});
  const QString naoPermite =
      QStringLiteral("A TOP permite Desconto de Bonificação mas o cadastro de parceiro não permite.");
  const QString acima = QStringLiteral("Bonificação superior ao limite permitido.");
  const char* permissoes[] = {"P", "J", "S", "N"};
  for (int p = 0; p < 4; ++p) Parceiro(p + 1, {{"DESCBONIF", permissoes[p]}});
  struct Caso {
    const char* nome;
    int top, parceiro, tipo;
    QVariant dhTipo;
    QString erro;
    int parceiroEditado = 0;  // changed on the shown row, not stored
  };
  const std::vector<Caso> casos{
      {"parceiro P", 100, 1, 5, DtHr(2020, 1, 1), naoPermite},
      {"parceiro J", 100, 2, 5, DtHr(2020, 1, 1), naoPermite},
      {"TOP sem bonificacao", 101, 1, 5, DtHr(2020, 1, 1), {}},
      {"promocao limitada sem origens", 100, 3, 4, DtHr(2020, 6, 1), acima},
      {"versao mais nova do tipo", 100, 3, 4, DtHr(2021, 6, 1), {}},
      {"sem versao vale a ultima", 100, 3, 4, QVariant(), {}},
      {"tipo sem promocao limitada", 100, 3, 5, DtHr(2020, 1, 1), {}},
      {"parceiro N", 100, 4, 4, DtHr(2020, 6, 1), {}},
      {"parceiro mudado na tela", 100, 3, 5, DtHr(2020, 1, 1), naoPermite, 1},
  };
  qint64 n = 200;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    QVariantMap campos{{"VLRNOTA", 50.0}, {"CODPARC", c.parceiro}, {"CODTIPVENDA", c.tipo}};
    if (c.dhTipo.isValid()) campos.insert(QStringLiteral("DHTIPVENDA"), c.dhTipo);
    Nota(++n, c.top, QStringLiteral("V"), campos);
    const r::TNotaVista nota = Vista(n);
    if (c.parceiroEditado) {
      cab->Edit();
      cab->FieldByName(QStringLiteral("CODPARC")).SetAsInteger(c.parceiroEditado);
    }
    EXPECT_EQ(dvtest::MensagemDe([&] { r::ValidaBonificacao(*dm, nota); }), c.erro);
  }
}

// ---- least down payment ------------------------------------------------------------------------

// Below the least down payment (to the cent, of the value less interest)
// the caller gets the notice; equal passes; a TOP without finance or a type
// without the percentage reads no down payment.
TEST_P(RegrasAntesConfirmar, EntradaMinimaAvisaEReabreTipos) {
  TOP(100, QStringLiteral("P"), {{"ATUALFIN", 1}});
  TOP(101, QStringLiteral("P"), {{"ATUALFIN", 0}});
  Nota(1, 100, QStringLiteral("P"), {{"VLRNOTA", 100.05}, {"VLRJURO", 10.0}});
  Nota(2, 101, QStringLiteral("P"), {{"VLRNOTA", 100.05}, {"VLRJURO", 10.0}});
  const QString aviso = QStringLiteral("Valor da Entrada deve ser no mínimo R$ 9,01 !");
  struct Caso {
    const char* nome;
    qint64 nota;
    double perc, entrada;
    QString aviso;
    bool entradaLida;
  };
  const std::vector<Caso> casos{
      {"abaixo", 1, 10, 9.0, aviso, true},
      {"igual", 1, 10, 9.01, {}, true},
      {"sem percentual", 1, 0, 0, {}, false},
      {"TOP sem financeiro", 2, 10, 0, {}, false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    bool lida = false;
    QStringList avisos;
    r::ValidaEntradaMinima(
        Vista(c.nota), num::Dec(c.perc),
        [&] {
          lida = true;
          return num::Dec(c.entrada);
        },
        [&](const QString& a) { avisos << a; });
    EXPECT_EQ(avisos.join(QLatin1Char('|')), c.aviso);
    EXPECT_EQ(lida, c.entradaLida);
  }
}

// ---- compensation ------------------------------------------------------------------------------

// The compensation typed in the financial: the titles of the compensation
// type against the partner's balance (the form's words of its kind) and
// the note value; none compensates with the balance; a return to the
// bar-code partner has its bar code written; the settings, the confirmed
// status, a provisional TOP or the other side's sign check nothing.
TEST_P(RegrasAntesConfirmar, ValorCompensacaoContraSaldoENota) {
  TOP(50, QStringLiteral("V"), {{"ATUALFIN", 1}});
  TOP(51, QStringLiteral("D"), {{"ATUALFIN", -1}});
  TOP(52, QStringLiteral("V"), {{"ATUALFIN", 1}, {"TIPATUALFIN", "P"}});
  TOP(53, QStringLiteral("C"), {{"ATUALFIN", -1}});
  Nota(700, 50, QStringLiteral("V"), {{"CODPARC", 3}, {"VLRNOTA", 120.0}});
  Nota(701, 51, QStringLiteral("D"), {{"CODPARC", 8}, {"VLRNOTA", 120.0}});
  Nota(702, 50, QStringLiteral("V"), {{"CODPARC", 3}, {"VLRNOTA", 120.0}, {"STATUSNOTA", "L"}});
  Nota(703, 52, QStringLiteral("V"), {{"CODPARC", 3}, {"VLRNOTA", 120.0}});
  Nota(704, 53, QStringLiteral("C"), {{"CODPARC", 3}, {"VLRNOTA", 120.0}});
  Nota(705, 50, QStringLiteral("D"), {{"CODPARC", 3}, {"VLRNOTA", 120.0}});
  auto titulo = [this](int nuFin, qint64 nuNota, double valor) {
    Insere(QStringLiteral("TGFFIN"), {{"NUFIN", nuFin}, {"CODEMP", 1}, {"NUNOTA", nuNota}, {"RECDESP", 1},
                                      {"CODPARC", 3}, {"CODTIPTIT", 7}, {"DTNEG", Dt(2026, 12, 1)},
                                      {"DTVENC", Dt(2026, 12, 1)}, {"DHMOV", DtHr(2026, 12, 1)}, {"VLRDESDOB", valor}});
  };
  const QString acimaCliente =
      QStringLiteral("Valor informado no financeiro para compensação maior que o crédito do cliente.");
  const QString acimaNota = QStringLiteral("Valor informado no financeiro para compensação maior que o valor da nota.");
  struct Caso {
    const char* nome;
    qint64 nota;
    std::vector<double> titulos;  // of the compensation type
    double saldo;
    QString erro, pedidos;
    bool avisos = true, ladoCompra = false;
  };
  const std::vector<Caso> casos{
      {"sem titulo compensa com o saldo", 700, {}, 100, {}, QStringLiteral("compensa 700 modo 1")},
      {"dentro do saldo e da nota", 700, {50, 30}, 100, {}, {}},
      {"igual ao saldo", 700, {60, 40}, 100, {}, {}},
      {"acima do saldo", 700, {60, 50}, 100, acimaCliente, {}},
      {"acima da nota", 700, {60, 70}, 500, acimaNota, {}},
      {"sem saldo", 700, {60, 70}, 0, {}, {}},
      {"sem avisos", 700, {60, 70}, 100, {}, {}, false},
      {"nota confirmada", 702, {60, 70}, 100, {}, {}},
      {"TOP provisoria", 703, {60, 70}, 100, {}, {}},
      {"compra do fornecedor", 704, {60, 70}, 100,
       QStringLiteral("Valor informado no financeiro para compensação maior que o débito do fornecedor."), {}, true,
       true},
      {"devolucao numa TOP de receita", 705, {60, 70}, 100, {}, {}},
      {"devolucao do parceiro do codigo de barras", 701, {}, 0, {}, QStringLiteral("barras 701 modo 2"), false},
  };
  int nuFin = 0;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Exec(QStringLiteral("DELETE FROM TGFFIN"));
    for (double v : c.titulos) titulo(++nuFin, c.nota, v);
    FormularioGravado::Pedidos.clear();
    std::unique_ptr<TfrmCompFinan> formulario;
    r::TCompensacaoNota comp;
    comp.ParceiroCodigoBarras = 8;
    comp.Avisos = c.avisos;
    comp.TipoTitulo = 7;
    comp.Saldo = num::Dec(c.saldo);
    comp.LadoCompra = c.ladoCompra;
    comp.Formulario = [&formulario](int modo) -> TfrmCompFinan& {
      if (!formulario) formulario = std::make_unique<FormularioGravado>(modo);
      return *formulario;
    };
    EXPECT_EQ(dvtest::MensagemDe([&] { r::ValidaValorCompensacao(*dm, Vista(c.nota), comp); }), c.erro);
    EXPECT_EQ(FormularioGravado::Pedidos.join(QLatin1Char('|')), c.pedidos);
  }
}

// ---- optical prescription ----------------------------------------------------------------------

// Only a sales order with an envelope asks the optical module: its frame
// refusal first, then its blocks'.
TEST_P(RegrasAntesConfirmar, ReceitaOticaDoPedidoComEnvelope) {
  RegistroDmOtica::Registra([] { return new OticaDada(QCoreApplication::instance()); });
  TOP(100, QStringLiteral("P"));
  TOP(101, QStringLiteral("V"));
  Nota(50, 100, QStringLiteral("P"));
  Nota(51, 101, QStringLiteral("V"));
  Nota(52, 100, QStringLiteral("P"));
  Insere(QStringLiteral("TOTREC"), {{"NUNOTA", 50}});
  Insere(QStringLiteral("TOTREC"), {{"NUNOTA", 51}});
  const QString armacao = QStringLiteral("armação"), blocos = QStringLiteral("blocos");
  struct Caso {
    const char* nome;
    qint64 nota;
    QString armacao, blocos, erro;
  };
  const std::vector<Caso> casos{
      {"envelope sao", 50, {}, {}, {}},
      {"armacao primeiro", 50, armacao, blocos, armacao},
      {"blocos", 50, {}, blocos, blocos},
      {"venda nao e pedido", 51, armacao, blocos, {}},
      {"pedido sem envelope", 52, armacao, blocos, {}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    OticaDada::Armacao = c.armacao;
    OticaDada::Blocos = c.blocos;
    EXPECT_EQ(dvtest::MensagemDe([&] { r::ValidaReceitaOtica(*dm, Vista(c.nota)); }), c.erro);
  }
}

// ---- an order's daily capacity in cubic metres ---------------------------------------------

// Company 1 makes 10 m3 a day; 3 m3 are booked by a confirmed order. The
// order checked (TIPMOV "P") adds its capacity-controlled items of that day;
// other products, other days and other kinds of note do not count. Above
// the capacity the confirmation is refused with the line of the group's
// first item, unless VALM3DTENT is off or a release covers the total.
TEST_P(RegrasAntesConfirmar, CapacidadeDiariaDoPedidoEmM3) {
  if (dm->dba.ExecSQL(QStringLiteral("UPDATE TGFEMP SET CAPDIAPRODM3 = 10 WHERE CODEMP = 1")) == 0)
    Insere(QStringLiteral("TGFEMP"), {{"CODEMP", 1}, {"CAPDIAPRODM3", 10}});
  Produto(7, {{"VALCAPM3", "S"}});
  Produto(8, {{"VALCAPM3", "N"}});
  TOP(30, QStringLiteral("P"));
  TOP(31, QStringLiteral("V"));
  const QDate dia = QDate::currentDate().addDays(7);
  auto item = [&](qint64 nuNota, int seq, int prod, double m3, const char* status, const QDate& inicio) {
    Item(nuNota, seq, prod, 1, 10, {{"M3", m3}, {"STATUSNOTA", status}, {"DTINICIO", inicio}});
  };
  Nota(40, 30, QStringLiteral("P"), {{"STATUSNOTA", "L"}});
  item(40, 1, 7, 3, "L", dia);
  Nota(50, 30, QStringLiteral("P"));  // 3 + 6 = 9
  item(50, 2, 7, 4, "A", dia);
  item(50, 3, 7, 2, "A", dia);
  item(50, 4, 8, 50, "A", dia);
  item(50, 5, 7, 9, "A", dia.addDays(1));
  Nota(51, 30, QStringLiteral("P"));  // 3 + 7.5 = 10.5
  item(51, 2, 7, 6, "A", dia);
  item(51, 3, 7, 1.5, "A", dia);
  Nota(52, 31, QStringLiteral("V"));
  item(52, 1, 7, 20, "A", dia);
  const QString recusa = QString::fromUtf8("[ Item: 2 ] = Aguardando Liberação: M3 maior que o permitido na "
                                           "Capacidade de Produção Diária em M3 da Empresa na data %1")
                             .arg(dia.toString(QStringLiteral("dd/MM/yyyy")));
  struct Caso {
    const char* nome;
    const char* valM3DtEnt;
    qint64 nota;
    double liberado;  // an answered release of event 53 for item 2, 0: none
    QString erro;
  };
  const std::vector<Caso> casos{
      {"dentro da capacidade", "S", 50, 0, {}},
      {"acima da capacidade", "S", 51, 0, recusa},
      {"parametro desligado", "N", 51, 0, {}},
      {"liberado acima do total", "S", 51, 11, {}},
      {"liberado abaixo do total", "S", 51, 10.2, recusa},
      {"venda nao e pedido", "S", 52, 0, {}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    ParamLogico(QStringLiteral("VALM3DTENT"), c.valM3DtEnt);
    RegistraDmAtrasoComercial();  // its settings are read at creation
    Exec(QStringLiteral("DELETE FROM TSILIB"));
    if (c.liberado > 0)
      Insere(QStringLiteral("TSILIB"), {{"NUCHAVE", c.nota}, {"TABELA", "TGFCAB"}, {"EVENTO", 53}, {"SEQUENCIA", 2},
                                        {"SEQCASCATA", 0}, {"NUCLL", 0}, {"VLRLIMITE", 10.0}, {"VLRATUAL", 10.5},
                                        {"VLRLIBERADO", c.liberado}, {"CODUSULIB", 3}, {"DHLIB", DtHr(2026, 12, 1)},
                                        {"REPROVADO", "N"}});
    EXPECT_EQ(dvtest::MensagemDe([&] { r::ValidaCapacidadeM3(Vista(c.nota)); }), c.erro);
  }
}

DV_DB_TEST_SUITE(RegrasAntesConfirmar);

}  // namespace regras_antes_confirmar_test
