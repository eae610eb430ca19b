// The header's liberation requests and its commercial limits (credit,
// terms, overdue and blocks, consumer sales), on both engines.
#include <gtest/gtest.h>

#include <QDateTime>
#include <memory>

#include "base/TovQuery.h"
#include "base/servicos/IFrmNotaItens.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/noteheader/frmResumo.h"
#include "pricing/paramComerciais.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "tests/noteheader/ResumoTest.h"

namespace frmresumo_liberacoes_test {

class LiberacoesHeaderConfirm : public ResumoTest {
 protected:
  void SetUp() override {
    ResumoTest::SetUp();
    TOP(10, "P", {{"ATUALFIN", 1}});
    Parceiro(3);
    Insere(QStringLiteral("TGFTPV"), {{"CODTIPVENDA", 4}, {"DHALTER", DtHr(2020, 1, 1)}});
    Nota(5, 10, "P", {{"CODPARC", 3}, {"CODTIPVENDA", 4}, {"DHTIPVENDA", DtHr(2020, 1, 1)}, {"VLRNOTA", 1500.0}});
    // Requests are recorded and stored as the request dialog would store them.
    Motor().SolicitaLiberacao = [this](const TSolicitacaoLiberacao& s, const QString&, bool) {
      pedidos << s;
      const QList<QPair<QString, db::BoundValue>> chave{{QStringLiteral("NUCHAVE"), db::BoundValue{s.NuChave}},
                                                        {QStringLiteral("TABELA"), db::BoundValue{s.Tabela}},
                                                        {QStringLiteral("EVENTO"), db::BoundValue{s.Evento}}};
      if (Valor(QStringLiteral("SELECT COUNT(*) FROM TSILIB WHERE NUCHAVE = :NUCHAVE AND TABELA = :TABELA"
                               " AND EVENTO = :EVENTO AND SEQCASCATA = 0"),
                chave)
              .toInt() > 0)
        Exec(QStringLiteral("UPDATE TSILIB SET VLRATUAL = :VLRATUAL, VLRLIMITE = :VLRLIMITE WHERE NUCHAVE = :NUCHAVE"
                            " AND TABELA = :TABELA AND EVENTO = :EVENTO AND SEQCASCATA = 0"),
             chave + QList<QPair<QString, db::BoundValue>>{{QStringLiteral("VLRATUAL"), db::BoundValue{s.VlrAtual.Valor()}},
                                                           {QStringLiteral("VLRLIMITE"), db::BoundValue{s.VlrLimite.Valor()}}});
      else
        Insere(QStringLiteral("TSILIB"), {{"NUCHAVE", s.NuChave},
                                          {"TABELA", s.Tabela},
                                          {"EVENTO", s.Evento},
                                          {"VLRATUAL", s.VlrAtual.Valor()},
                                          {"VLRLIMITE", s.VlrLimite.Valor()},
                                          {"VLRTOTAL", s.VlrTotal.Valor()},
                                          {"OBSERVACAO", s.Observacao},
                                          {"CODUSULIB", 0},
                                          {"REPROVADO", "N"}});
    };
  }

 public:
  // A stored request row; dias: the answer's age in days (none when < 0).
  void Lib(int evento, double liberado, int dias, const char* reprovado = "N", int seqCascata = 0,
           const QString& obs = QString(), int codUsuLib = 1, int ordem = 0) {
    QVariantMap c{{"NUCHAVE", 5},
                  {"TABELA", evento == 27 ? "TGFITE" : "TGFCAB"},
                  {"EVENTO", evento},
                  {"SEQCASCATA", seqCascata},
                  {"VLRLIBERADO", liberado},
                  {"VLRATUAL", liberado},
                  {"REPROVADO", reprovado},
                  {"CODUSULIB", dias >= 0 ? codUsuLib : 0},
                  {"ORDEM", ordem}};
    if (dias >= 0) c.insert(QStringLiteral("DHLIB"), QDateTime::currentDateTime().addDays(-dias));
    if (!obs.isEmpty()) c.insert(QStringLiteral("OBSERVACAO"), obs);
    Insere(QStringLiteral("TSILIB"), c);
  }

 protected:
  std::unique_ptr<TfrmResumo> Abre() {
    auto f = Cria('P');
    f->AbrirNota(5, QLatin1Char('P'));
    return f;
  }
  int Linhas(int evento) {
    return Valor(QStringLiteral("SELECT COUNT(*) FROM TSILIB WHERE NUCHAVE = 5 AND EVENTO = :EVENTO"),
                 {{QStringLiteral("EVENTO"), db::BoundValue{evento}}})
        .toInt();
  }
  QList<TSolicitacaoLiberacao> pedidos;
};

// ---- the liberation request ------------------------------------------------------------------

TEST_P(LiberacoesHeaderConfirm, SolicitaLiberacaoLimites) {
  struct Caso {
    const char* nome;
    int evento;
    std::function<void(LiberacoesHeaderConfirm&)> linhas;
    int diasTol;
    double limite, atual;
    bool resposta;
    double limiteFinal;
    bool pede;  // a request is filed (with the limit before the request)
    double limitePedido;
  };
  const QString pedido = QStringLiteral("VORDALINE - LIBERADO NO PEDIDO");
  const std::vector<Caso> casos{
      {"maximo sem linha", 3, nullptr, 0, 100, 120, false, 120, true, 100},
      {"maximo liberado acima", 3, [](auto& t) { t.Lib(3, 150, 1); }, 0, 100, 120, true, 150, false, 0},
      {"maximo liberado abaixo do atual", 3, [](auto& t) { t.Lib(3, 110, 1); }, 0, 100, 120, false, 120, true, 110},
      {"maximo dentro do limite", 2, nullptr, 0, 100, 80, false, 100, false, 0},
      {"minimo de 10 liberado 8 deixa 9", 19, [](auto& t) { t.Lib(19, 8, 1); }, 0, -10, 9, true, 8, false, 0},
      {"minimo sem liberacao", 19, nullptr, 0, -10, 9, false, 9, true, 10},
      {"minimo liberado 8 abaixo de 7", 19, [](auto& t) { t.Lib(19, 8, 1); }, 0, -10, 7, false, 7, true, 8},
      {"tolerancia 3 resposta de 2 dias", 3, [](auto& t) { t.Lib(3, 1, 2); }, 3, 100, 500, true, 500, false, 0},
      {"tolerancia 3 resposta de 3 dias", 3, [](auto& t) { t.Lib(3, 1, 3); }, 3, 100, 500, false, 500, true, 100},
      {"tolerancia so vale para 3 e 8", 15, [](auto& t) { t.Lib(15, 1, 1); }, 3, 100, 500, false, 500, true, 100},
      {"evento 21 sem resposta nao conta", 21, [pedido](auto& t) { t.Lib(21, 0, -1, "N", 0, pedido); }, 0, 10, 20,
       false, 20, true, 10},
      {"evento 21 respondido conta", 21, [pedido](auto& t) { t.Lib(21, 0, 1, "N", 0, pedido); }, 0, 10, 20, false, 20,
       false, 0},
      {"evento 27 sem resposta nao conta", 27, [pedido](auto& t) { t.Lib(27, 0, -1, "N", 0, pedido); }, 0, 10, 20,
       false, 20, true, 10},
      {"evento 27 respondido conta", 27, [pedido](auto& t) { t.Lib(27, 0, 1, "N", 0, pedido); }, 0, 10, 20, false, 20,
       false, 0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Exec(QStringLiteral("DELETE FROM TSILIB"));
    Exec(QStringLiteral("DELETE FROM TSIPAR WHERE CHAVE = 'DIASTOLCREATR'"));
    if (c.diasTol) ParamInteiro(QStringLiteral("DIASTOLCREATR"), c.diasTol);
    CarregarParamComerciais(true);
    if (c.linhas) c.linhas(*this);
    pedidos.clear();
    auto f = Abre();
    num::Decimal limite = num::Dec(c.limite);
    EXPECT_EQ(f->SolicitaLiberacao(5, c.evento, QString(), num::Dec(1000), num::Dec(c.atual), limite), c.resposta);
    EXPECT_DOUBLE_EQ(limite.Valor(), c.limiteFinal);
    EXPECT_EQ(f->LiberacaoPendente, c.pede);
    ASSERT_EQ(pedidos.size(), c.pede ? 1 : 0);
    if (c.pede) {
      EXPECT_EQ(pedidos[0].Evento, c.evento);
      EXPECT_EQ(pedidos[0].VlrAtual, num::Dec(c.atual));
      EXPECT_EQ(pedidos[0].VlrLimite, num::Dec(c.limitePedido));
      EXPECT_EQ(pedidos[0].VlrTotal, num::Dec(1000));
      EXPECT_TRUE(pedidos[0].Observacao.isEmpty());
    }
  }
}

TEST_P(LiberacoesHeaderConfirm, SolicitaLiberacaoSemNotaReprovadaETransacao) {
  auto f = Abre();
  // No note yet: nothing asked.
  num::Decimal limite = num::Dec(10);
  EXPECT_TRUE(f->SolicitaLiberacao(0, 3, QString(), {}, num::Dec(50), limite));
  EXPECT_DOUBLE_EQ(limite.Valor(), 50);
  EXPECT_TRUE(pedidos.isEmpty());
  // A refused row comes first and refuses even when a later row granted more.
  Lib(3, 5000, 1, "N", 1, QString(), 1, 9);
  Lib(3, 0, 1, "S", 2);
  limite = num::Dec(100);
  try {
    f->SolicitaLiberacao(5, 3, QString(), {}, num::Dec(120), limite);
    FAIL() << "no refusal";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Solicitação de Liberação reprovada."));
  }
  // A request filed inside a transaction the check did not start leaves it
  // open (the dialog's road waits for it to end).
  Exec(QStringLiteral("DELETE FROM TSILIB"));
  Motor().SolicitaLiberacao = nullptr;
  const db::TransactionTicket alheia = dm->dba.StartTransaction();
  limite = num::Dec(100);
  EXPECT_FALSE(f->SolicitaLiberacao(5, 3, QString(), {}, num::Dec(120), limite));
  EXPECT_TRUE(dm->dba.InTransaction());
  ASSERT_EQ(f->PedidosAdiados.size(), 1);
  EXPECT_EQ(f->PedidosAdiados[0].VlrLimite, num::Dec(100));
  EXPECT_TRUE(f->LiberacaoPendente);
  f->ArquivaPedidosAdiados();  // still inside: nothing filed
  EXPECT_EQ(f->PedidosAdiados.size(), 1);
  dm->dba.Rollback(alheia);
}

// ---- credit limit --------------------------------------------------------------------------

TEST_P(LiberacoesHeaderConfirm, LimiteDeCreditoPedeEPassaAposAprovacao) {
  ParamInteiro(QStringLiteral("VALLIMCRED"), 1);
  CarregarParamComerciais(true);
  Exec(QStringLiteral("UPDATE TGFPAR SET LIMCRED = 1000 WHERE CODPARC = 3"));
  auto f = Abre();
  f->ValidaLimiteCredito();
  ASSERT_EQ(pedidos.size(), 1);
  EXPECT_EQ(pedidos[0].Evento, 3);
  EXPECT_EQ(pedidos[0].Tabela, QStringLiteral("TGFCAB"));
  EXPECT_EQ(pedidos[0].VlrAtual, num::Dec(1500));
  EXPECT_EQ(pedidos[0].VlrLimite, num::Dec(1000));
  EXPECT_TRUE(f->LiberacaoPendente);
  EXPECT_EQ(Linhas(3), 1);
  // The liberator approves at least the value: the check passes, nothing asked.
  Exec(QStringLiteral("UPDATE TSILIB SET CODUSULIB = 1, DHLIB = :DHLIB, VLRLIBERADO = 1500 WHERE EVENTO = 3"),
       {{QStringLiteral("DHLIB"), db::BoundValue{QDateTime::currentDateTime(), db::FieldType::DateTime}}});
  f->LiberacaoPendente = false;
  pedidos.clear();
  f->ValidaLimiteCredito();
  EXPECT_TRUE(pedidos.isEmpty());
  EXPECT_FALSE(f->LiberacaoPendente);
  EXPECT_EQ(Linhas(3), 1);
  // Approved below a larger value: asked again for the current amount.
  Exec(QStringLiteral("UPDATE TGFCAB SET VLRNOTA = 1800 WHERE NUNOTA = 5"));
  f->AbrirNota(5, QLatin1Char('P'));
  f->ValidaLimiteCredito();
  ASSERT_EQ(pedidos.size(), 1);
  EXPECT_EQ(pedidos[0].VlrAtual, num::Dec(1800));
  EXPECT_EQ(pedidos[0].VlrLimite, num::Dec(1500));
  EXPECT_TRUE(f->LiberacaoPendente);
}

TEST_P(LiberacoesHeaderConfirm, ConsumidorEDentroDoLimiteRemovemPedido) {
  ParamInteiro(QStringLiteral("VALLIMCRED"), 1);
  CarregarParamComerciais(true);
  Exec(QStringLiteral("UPDATE TGFPAR SET LIMCRED = 1000 WHERE CODPARC = 3"));
  // A sale to "consumidor" in any mix of capitals skips the credit checks.
  for (const char* nome : {"CONSUMIDOR", "consumidor", "Consumidor "}) {
    SCOPED_TRACE(nome);
    Exec(QStringLiteral("DELETE FROM TSILIB"));
    Lib(3, 0, -1);
    Exec(QStringLiteral("UPDATE TGFPAR SET NOMEPARC = :N WHERE CODPARC = 3"),
         {{QStringLiteral("N"), db::BoundValue{QString::fromLatin1(nome)}}});
    auto f = Abre();
    EXPECT_TRUE(f->EhVendaConsumidor());
    EXPECT_TRUE(f->DispensaAnaliseCredito());
    f->ValidaLimiteCredito();
    EXPECT_TRUE(pedidos.isEmpty());
    EXPECT_EQ(Linhas(3), 0);  // the unanswered request is gone
  }
  // Within the limit the unanswered request goes too; an answered one stays.
  Exec(QStringLiteral("UPDATE TGFPAR SET NOMEPARC = 'CLIENTE', LIMCRED = 5000 WHERE CODPARC = 3"));
  Exec(QStringLiteral("DELETE FROM TSILIB"));
  Lib(3, 0, -1);
  Lib(15, 900, 1);
  auto f = Abre();
  EXPECT_FALSE(f->EhVendaConsumidor());
  f->ValidaLimiteCredito();
  EXPECT_EQ(Linhas(3), 0);
  EXPECT_EQ(Linhas(15), 1);
  EXPECT_TRUE(pedidos.isEmpty());
}

TEST_P(LiberacoesHeaderConfirm, VendaAVistaDispensaAnalise) {
  struct Caso {
    const char* subTipo;
    const char* bloqVendaVist;
    bool dispensa, consumidor;
  };
  const std::vector<Caso> casos{
      {"1", "N", true, true}, {"1", "S", false, true},  {"6", "S", true, true},
      {"7", "N", true, true}, {"2", "N", false, false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(c.subTipo) + c.bloqVendaVist);
    Exec(QStringLiteral("DELETE FROM TSIPAR WHERE CHAVE = 'BLOQVENDAVIST'"));
    ParamLogico(QStringLiteral("BLOQVENDAVIST"), c.bloqVendaVist);
    Exec(QStringLiteral("UPDATE TGFTPV SET SUBTIPOVENDA = :S"),
         {{QStringLiteral("S"), db::BoundValue{QString::fromLatin1(c.subTipo)}}});
    auto f = Abre();
    EXPECT_EQ(f->DispensaAnaliseCredito(), c.dispensa);
    EXPECT_EQ(f->EhVendaConsumidor(), c.consumidor);
  }
}

// ---- payment terms and the partner's term block -----------------------------------------------

TEST_P(LiberacoesHeaderConfirm, Prazos) {
  Exec(QStringLiteral("UPDATE TGFTPV SET VALPRAZOCLIENTE = 'S'"));
  // One title of 45 days.
  Insere(QStringLiteral("TGFFIN"), {{"NUFIN", 1},
                                    {"CODEMP", 1},
                                    {"NUNOTA", 5},
                                    {"RECDESP", 1},
                                    {"CODPARC", 3},
                                    {"DTNEG", Dt(2026, 12, 1)},
                                    {"DTVENC", Dt(2027, 1, 15)},
                                    {"DHMOV", DtHr(2026, 12, 1)},
                                    {"VLRDESDOB", 1500.0}});
  struct Caso {
    const char* nome;
    QVariant prazoPag;
    int prazoMedMax, prazoMax;
    QList<int> eventos;  // events asked, in order
  };
  const std::vector<Caso> casos{
      {"prazo do parceiro 30 contra 45", 30, 0, 0, {7}},   {"prazo do parceiro 45 basta", 45, 0, 0, {}},
      {"parceiro sem prazo", QVariant(), 0, 0, {}},        {"prazo medio do tipo 40", QVariant(), 40, 0, {5}},
      {"prazo maximo do tipo 44", QVariant(), 0, 44, {6}}, {"todos estourados", 30, 40, 44, {7, 5, 6}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Exec(QStringLiteral("DELETE FROM TSILIB"));
    for (int ev : {5, 6, 7}) Lib(ev, 0, -1);  // unanswered requests of earlier checks
    Exec(QStringLiteral("UPDATE TGFPAR SET PRAZOPAG = :P WHERE CODPARC = 3"),
         {{QStringLiteral("P"), db::BoundValue{c.prazoPag, db::FieldType::Integer}}});
    Exec(QStringLiteral("UPDATE TGFTPV SET PRAZOMEDMAX = :A, PRAZOMAX = :B"),
         {{QStringLiteral("A"), db::BoundValue{c.prazoMedMax}}, {QStringLiteral("B"), db::BoundValue{c.prazoMax}}});
    pedidos.clear();
    auto f = Abre();
    f->ValidaPrazos();
    QList<int> eventos;
    for (const auto& p : pedidos) eventos << p.Evento;
    EXPECT_EQ(eventos, c.eventos);
    EXPECT_EQ(f->LiberacaoPendente, !c.eventos.isEmpty());
    for (int ev : {5, 6, 7}) EXPECT_EQ(Linhas(ev), c.eventos.contains(ev) ? 1 : 0) << ev;
    if (c.eventos.contains(7)) {
      EXPECT_EQ(pedidos[0].VlrAtual, num::Dec(45));
      EXPECT_EQ(pedidos[0].VlrLimite, num::Dec(30));
    }
  }
}

TEST_P(LiberacoesHeaderConfirm, AtrasoEBloqueios) {
  Exec(QStringLiteral("UPDATE TGFTPV SET VALPRAZOCLIENTE = 'S'"));
  Exec(QStringLiteral("UPDATE TGFPAR SET PRAZOPAG = 0 WHERE CODPARC = 3"));
  auto f = Abre();
  // Outside an edit and not asked to check anyway: only the removal.
  Lib(8, 0, -1);
  f->ValidaAtraso(false);
  EXPECT_EQ(Linhas(8), 0);
  try {
    f->ValidaAtraso(true);
    FAIL() << "no refusal";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Prazo bloqueado no cadastro de Parceiros."));
  }
  // A blocked partner with a term.
  Exec(QStringLiteral("UPDATE TGFPAR SET PRAZOPAG = 30, BLOQUEAR = 'S', MOTBLOQ = 'DEVEDOR' WHERE CODPARC = 3"));
  f->ParceiroAtrasoVerificado = 0;
  try {
    f->ValidaAtraso(true);
    FAIL() << "no refusal";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QString::fromUtf8("Venda à prazo bloqueada.\rMotivo: DEVEDOR"));
  }
  // The same partner again, checked anyway: a refused overdue liberation.
  Exec(QStringLiteral("UPDATE TGFPAR SET BLOQUEAR = 'N', MOTBLOQ = NULL WHERE CODPARC = 3"));
  Lib(8, 0, 1, "S");
  ASSERT_EQ(f->ParceiroAtrasoVerificado, 3);
  try {
    f->ValidaAtraso(true);
    FAIL() << "no refusal";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QString::fromUtf8("Solicitação de Liberação de Atraso reprovada."));
  }
  // An answer below the value asked leaves the note waiting.
  Exec(QStringLiteral("UPDATE TSILIB SET REPROVADO = 'N', VLRATUAL = 20, VLRLIBERADO = 10 WHERE EVENTO = 8"));
  f->LiberacaoPendente = false;
  f->ValidaAtraso(true);
  EXPECT_TRUE(f->LiberacaoPendente);
}

TEST_P(LiberacoesHeaderConfirm, AtrasoAvisaOuPedeLiberacao) {
  // A title of 200.00 overdue since 01/11/2026.
  Insere(QStringLiteral("TGFFIN"), {{"NUFIN", 2},
                                    {"CODEMP", 1},
                                    {"RECDESP", 1},
                                    {"CODPARC", 3},
                                    {"DTNEG", Dt(2026, 10, 1)},
                                    {"DTVENC", Dt(2026, 11, 1)},
                                    {"DHMOV", DtHr(2026, 10, 1)},
                                    {"VLRDESDOB", 200.0}});
  const int dias = static_cast<int>(QDate(2026, 11, 1).daysTo(QDate::currentDate()));
  for (const char* modo : {"A", "S"}) {
    SCOPED_TRACE(modo);
    Exec(QStringLiteral("UPDATE TGFTOP SET VALIDAATRASO = :V"),
         {{QStringLiteral("V"), db::BoundValue{QString::fromLatin1(modo)}}});
    Exec(QStringLiteral("DELETE FROM TSILIB"));
    Lib(8, 0, -1);
    pedidos.clear();
    ui_.script.shown.clear();
    auto f = Abre();
    f->ValidaAtraso(true);
    if (QLatin1String(modo) == QLatin1String("A")) {
      // Only told; the unanswered request goes.
      ASSERT_EQ(ui_.script.Texts().size(), 1);
      EXPECT_TRUE(ui_.script.Texts()[0].startsWith(QStringLiteral("Cliente em atraso desde o dia 01/11/2026.")));
      EXPECT_TRUE(pedidos.isEmpty());
      EXPECT_EQ(Linhas(8), 0);
    } else {
      // Asked with the days overdue against none allowed; the note waits.
      EXPECT_TRUE(ui_.script.Texts().isEmpty());
      ASSERT_EQ(pedidos.size(), 1);
      EXPECT_EQ(pedidos[0].Evento, 8);
      EXPECT_EQ(pedidos[0].VlrAtual, num::Dec(dias));
      EXPECT_EQ(pedidos[0].VlrLimite, num::Dec(0));
      EXPECT_EQ(Linhas(8), 1);
      EXPECT_TRUE(f->LiberacaoPendente);
    }
    EXPECT_EQ(f->ParceiroAtrasoVerificado, 3);
  }
}

// ---- discount, profit and margin ---------------------------------------------------------------

// Item sums of a sub-form, as given.
class ItensComSoma : public TfrmNotaItens {
 public:
  ItensComSoma(TSomaDescontos soma, QObject* dono) : TfrmNotaItens(TTipoAba::Produtos, dono), soma_(soma) {}
  TSomaDescontos SomaDescontosItens(bool) override { return soma_; }

 private:
  TSomaDescontos soma_;
};

TEST_P(LiberacoesHeaderConfirm, DescontoDoTipoDeNegociacao) {
  // A 12 % discount against a negotiation type's maximum of 10 % on 1000.00.
  ParamLogico(QStringLiteral("DESCMAXTPN"), "S");
  Exec(QStringLiteral("UPDATE TGFTPV SET DESCMAX = 10"));
  Produto(100);
  Item(5, 1, 100, 1, 1000.0);
  const QString texto = QString::fromUtf8(
      "Desconto:   120,00\rMáximo no tipo de negociação:   100,00\r\rDesconto acima do permitido no tipo de "
      "negociação!!");
  for (int modo : {1, 2}) {
    SCOPED_TRACE(modo);
    Exec(QStringLiteral("DELETE FROM TSIPAR WHERE CHAVE = 'VALDESCMAX'"));
    ParamInteiro(QStringLiteral("VALDESCMAX"), modo);
    Exec(QStringLiteral("DELETE FROM TSILIB"));
    pedidos.clear();
    ui_.script.shown.clear();
    auto f = Abre();
    f->ValidaDescontoTipoNegociacao(num::Decimal::Inteiro(120), {}, {});
    if (modo == 1) {
      // Only shown; the operation goes on.
      EXPECT_EQ(ui_.script.Texts(), QStringList{texto});
      EXPECT_TRUE(pedidos.isEmpty());
      EXPECT_FALSE(f->LiberacaoPendente);
    } else {
      ASSERT_EQ(pedidos.size(), 1);
      EXPECT_EQ(pedidos[0].Evento, 1);
      EXPECT_EQ(pedidos[0].VlrAtual, num::Dec(120));
      EXPECT_EQ(pedidos[0].VlrLimite, num::Dec(100));
      EXPECT_EQ(pedidos[0].VlrTotal, num::Dec(1000));
      EXPECT_TRUE(f->LiberacaoPendente);
    }
    // Within the maximum the unanswered request goes.
    f->ValidaDescontoTipoNegociacao(num::Decimal::Inteiro(100), {}, {});
    EXPECT_EQ(Linhas(1), 0);
  }
}

TEST_P(LiberacoesHeaderConfirm, DescontoEmNotaDeTroca) {
  ParamInteiro(QStringLiteral("VALDESCMAX"), 2);
  ParamLogico(QStringLiteral("DESCTROCA"), "N");
  TfrmNotaItens::TSomaDescontos soma;
  soma.DescontoMaximo = 50;
  soma.DescontoDado = 10;
  soma.TemQtdNegativa = true;
  auto f = Abre();
  f->ItensProdutos = new ItensComSoma(soma, f.get());
  try {
    f->ValidaDescontoNota();
    FAIL() << "no refusal";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QString::fromUtf8("Não pode ser dado desconto em nota de troca."));
  }
  // Without an exchange the item discount within its maximum passes.
  soma.TemQtdNegativa = false;
  delete f->ItensProdutos;
  f->ItensProdutos = new ItensComSoma(soma, f.get());
  f->ValidaDescontoNota();
  EXPECT_TRUE(pedidos.isEmpty());
  f->ItensProdutos = nullptr;
}

TEST_P(LiberacoesHeaderConfirm, LucroMinimo) {
  Produto(100);
  Item(5, 1, 100, 1, 1000.0);
  Insere(QStringLiteral("TGFCUS"), {{"CODPROD", 100},
                                    {"CODEMP", 1},
                                    {"CODLOCAL", 0},
                                    {"CONTROLE", " "},
                                    {"DTATUAL", DtHr(2026, 1, 1)},
                                    {"CUSGER", 400.0},
                                    {"CUSREP", 400.0}});
  Exec(QStringLiteral("UPDATE TGFTPV SET LUCROMIN = 1"));
  Lib(19, 0, -1);
  auto f = Abre();
  // Profit (sale 1000.00 against a cost of 400.00) above 1 % of the base:
  // the unanswered request goes.
  f->ValidaLucroMinimo();
  EXPECT_EQ(Linhas(19), 0);
  EXPECT_TRUE(pedidos.isEmpty());
  // A minimum of 500 % cannot be reached: asked as a minimum.
  Exec(QStringLiteral("UPDATE TGFTPV SET LUCROMIN = 500"));
  f->ValidaLucroMinimo();
  ASSERT_EQ(pedidos.size(), 1);
  EXPECT_EQ(pedidos[0].Evento, 19);
  EXPECT_EQ(pedidos[0].VlrLimite, num::Dec(5000));
  EXPECT_LT(pedidos[0].VlrAtual, num::Dec(5000));
  EXPECT_TRUE(f->LiberacaoPendente);
}

DV_DB_TEST_SUITE(LiberacoesHeaderConfirm);

}  // namespace frmresumo_liberacoes_test
