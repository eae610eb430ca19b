// The weighing's notes: the romaneio with the contract's storage price, the
// impurity note, the kit of the deposit, all in the caller's transaction;
// the deletion of a weighing with exactly the notes it generated; the
// spreading of a weight over origin orders; the completion of a weighing
// of several notes; the cancellation record and its reason.
#include <gtest/gtest.h>

#include "commercial/central/dmCancelNota.h"
#include "logistics/storage/dmLaudoArmazem.h"
#include "logistics/storage/notasGeradas.h"
#include "logistics/weighing/dmPesagem.h"
#include "platform/db/Connection.h"
#include "platform/ui/Dialogs.h"
#include "tests/logistics/ArmazemTest.h"

namespace pesagem_test {

using num::Decimal;

Decimal D(qint64 v) { return Decimal::Inteiro(v); }

class StorageServicesPesagem : public ArmazemTest {
 protected:
  void SetUp() override {
    ArmazemTest::SetUp();
    RegistroDmArm::Registra([this] { return new TdmArmServicos(*dm); });
  }
  void TearDown() override {
    pesagem_.reset();
    RegistroDmArm::Registra({});
    RegistroDmCancelNota::Registra({});
    ArmazemTest::TearDown();
  }
  TdmPesagemArmazem& Pesagem() {
    Motor();
    if (!pesagem_) pesagem_ = std::make_unique<TdmPesagemArmazem>(*dm);
    return *pesagem_;
  }
  int Notas() { return Valor(QStringLiteral("SELECT COUNT(*) FROM TGFCAB")).toInt(); }
  // The romaneio, the impurity note and the kit link of note 100, in one
  // transaction as the weighing confirmation runs them.
  qint64 Gera(qint64& impureza) {
    db::Transaction t(dm->dba);
    const qint64 rom = Pesagem().GeraRomaneio(100, 1, D(29400), D(15000), D(45000));
    Exec(QStringLiteral("UPDATE TGAPCA SET NUNOTADEST = %1 WHERE NUPESAGEM = 1").arg(rom));
    impureza = Pesagem().GeraNotaImpureza(100);
    Arm().GeraKitServicos(rom);
    t.Commit();
    return rom;
  }
  std::unique_ptr<TdmPesagemArmazem> pesagem_;
};

TEST_P(StorageServicesPesagem, RomaneioImpurezaEKitNumaTransacao) {
  RegistroDmLaudo::Registra([this] { return new TdmLaudoArmazem(*dm); });
  qint64 impureza = 0;
  const qint64 rom = Gera(impureza);
  RegistroDmLaudo::Registra({});
  // The classification keeps the weights and its romaneio.
  EXPECT_EQ(Valor(QStringLiteral("SELECT NOTAROMANEIO FROM TGACLL WHERE NUCLL = 1")).toLongLong(), rom);
  EXPECT_TRUE(Pesagem().NotaTemPesagem(rom));
  EXPECT_FALSE(Pesagem().NotaTemPesagem(100));
  const QString item = QStringLiteral("SELECT %1 FROM TGFITE WHERE NUNOTA = %2 AND SEQUENCIA = 1");
  EXPECT_DOUBLE_EQ(Num(item.arg(QStringLiteral("QTDNEG")).arg(rom)), 29400);
  // 5.0 / 60 to 8 places; 29,400 x 0.08333333 = 2,449.9999 to 2 places.
  EXPECT_DOUBLE_EQ(Num(item.arg(QStringLiteral("VLRUNIT")).arg(rom)), 0.08333333);
  EXPECT_DOUBLE_EQ(Num(item.arg(QStringLiteral("VLRTOT")).arg(rom)), 2450);
  EXPECT_EQ(Valor(item.arg(QStringLiteral("ATUALESTOQUE")).arg(rom)).toInt(), 1);
  EXPECT_EQ(Texto(QStringLiteral("SELECT TIPMOV FROM TGFCAB WHERE NUNOTA = %1").arg(rom)), QStringLiteral("N"));
  EXPECT_EQ(Texto(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = %1").arg(rom)), QStringLiteral("L"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT NUNOTAORIG FROM TGFVAR WHERE NUNOTA = %1 AND SEQUENCIA = 1").arg(rom)).toInt(), 100);
  // 2 % of 45,000 - 15,000.
  ASSERT_GT(impureza, 0);
  EXPECT_DOUBLE_EQ(Num(item.arg(QStringLiteral("QTDNEG")).arg(impureza)), 600);
  EXPECT_EQ(Valor(item.arg(QStringLiteral("CODPROD")).arg(impureza)).toInt(), 93);
  EXPECT_EQ(Texto(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = %1").arg(impureza)), QStringLiteral("L"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT NUNOTAIMPUREZA FROM TGAPCA WHERE NUPESAGEM = 1")).toLongLong(), impureza);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT QTDVINCULO FROM TGAVIN WHERE NUNOTA = %1").arg(rom)), 450);
}

TEST_P(StorageServicesPesagem, FaltaDeTopDeImpurezaDesfazTudo) {
  ParamTexto(QStringLiteral("TOPIMPUREZAE"), QStringLiteral("99"));
  const int antes = Notas();
  {
    db::Transaction t(dm->dba);
    Pesagem().GeraRomaneio(100, 1, D(29400), D(15000), D(45000));
    EXPECT_EQ(Erro([&] { Pesagem().GeraNotaImpureza(100); }),
              QStringLiteral("Não foi encontrado a top de Entradas de Impurezas [ 99 ] ou não está ativa."));
  }
  EXPECT_EQ(Notas(), antes);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFVAR")).toInt(), 0);
  // Without the impurity characteristic there is no note.
  Exec(QStringLiteral("DELETE FROM TGACLR WHERE CODCLC = 2"));
  ParamTexto(QStringLiteral("TOPIMPUREZAE"), QStringLiteral("42"));
  pesagem_.reset();
  EXPECT_EQ(Pesagem().GeraNotaImpureza(100), 0);
  EXPECT_EQ(Notas(), antes);
}

TEST_P(StorageServicesPesagem, ExclusaoRemoveAsNotasGravadas) {
  ParamLogico(QStringLiteral("CONFROMANEIO"), "N");
  RegistroDmCancelNota::Registra([this] { return new TdmCancelNotaCentral(*dm); });
  Exec(QStringLiteral("UPDATE TCSPSC SET TIPCOBKIT = 'V'"));  // a kit note
  qint64 impureza = 0;
  const qint64 rom = Gera(impureza);
  const qint64 kit = Valor(QStringLiteral("SELECT NUNOTAKIT FROM TGAPCA WHERE NUPESAGEM = 1")).toLongLong();
  ASSERT_GT(kit, 0);
  EXPECT_EQ(Texto(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = %1").arg(rom)), QStringLiteral("A"));
  // A later note linked to the romaneio is not the weighing's.
  Nota(900, 40, QStringLiteral("C"));
  Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 900}, {"SEQUENCIA", 1}, {"NUNOTAORIG", 100}, {"SEQUENCIAORIG", 1}});
  ui::ScopedScript ui;
  ui.script.Push(ui::mrNo);
  Pesagem().ExcluiPesagem(rom);
  EXPECT_EQ(ui.script.shown.front().text, QStringLiteral("Deseja marcar a nota de kit de serviço como cancelada?"));
  for (const qint64 n : {rom, kit, impureza})
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE NUNOTA = %1").arg(n)).toInt(), 0) << n;
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE NUNOTA IN (100, 900)")).toInt(), 2);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGAPCA")).toInt(), 0);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA IN (%1, %2, %3)").arg(rom).arg(kit).arg(impureza))
                .toInt(),
            0);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NUNOTA = %1").arg(kit)).toInt(), 0);
  EXPECT_EQ(ui.script.Last().text,
            QStringLiteral("Pesagem excluída.\nNota de kit de serviço excluída.\nNota de impurezas excluída.\n"
                           "Romaneio de entrada excluído.\nNota de transporte atualizada.\nItem nota de transporte "
                           "atualizado."));
}

// The kit is the responsible company's: its mirror entry note, with the
// settlements and bank movements of both notes, goes with the weighing;
// a reconciled bank movement refuses the deletion, naming the note.
TEST_P(StorageServicesPesagem, ExclusaoLevaANotaEspelho) {
  ParamLogico(QStringLiteral("CONFROMANEIO"), "N");
  RegistroDmCancelNota::Registra([this] { return new TdmCancelNotaCentral(*dm); });
  Exec(QStringLiteral("UPDATE TCSPSC SET TIPCOBKIT = 'V', RESPKITSERV = 'E'"));
  Exec(QStringLiteral("UPDATE TCSCON SET CODEMPRESP = 2"));
  qint64 impureza = 0;
  const qint64 rom = Gera(impureza);
  // The romaneio's deposit movement: 29,400 kg of product 7 of depositor 5.
  const QString mov = QStringLiteral("SELECT %1 FROM TGAMOV WHERE NUNOTA = %2");
  EXPECT_EQ(Texto(mov.arg(QStringLiteral("TIPMOV")).arg(rom)), QStringLiteral("1"));
  EXPECT_DOUBLE_EQ(Num(mov.arg(QStringLiteral("QTD")).arg(rom)), 29400);
  EXPECT_EQ(Valor(mov.arg(QStringLiteral("NUMCONTRATO * 1000 + CODPROD * 10 + CODPARC")).arg(rom)).toInt(), 10075);
  const qint64 kit = Valor(QStringLiteral("SELECT NUNOTAKIT FROM TGAPCA WHERE NUPESAGEM = 1")).toLongLong();
  const qint64 espelho = Valor(QStringLiteral("SELECT NUNOTA FROM TGFVAR WHERE NUNOTAORIG = %1").arg(kit)).toLongLong();
  ASSERT_GT(espelho, kit);
  // 29,400 kg at 3.00 per 60 kg.
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT VLRTOT FROM TGFITE WHERE NUNOTA = %1").arg(espelho)), 1470);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT SUM(VLRLANC) FROM TGFMBC")), 2940);
  const int antes = Notas();
  Exec(QStringLiteral("UPDATE TGFMBC SET CONCILIADO = 'S' WHERE NUBCO = (SELECT NUBCO FROM TGFFIN WHERE NUNOTA = %1)")
           .arg(espelho));
  ui::ScopedScript ui;
  ui.script.Push(ui::mrNo);
  EXPECT_EQ(Erro([&] { Pesagem().ExcluiPesagem(rom); }),
            QStringLiteral("Exclusão de pesagem não permitida: a nota %1 gerada pela pesagem tem título baixado fora da"
                           " pesagem ou baixa conciliada.")
                .arg(espelho));
  EXPECT_EQ(Notas(), antes);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFMBC")).toInt(), 2);
  Exec(QStringLiteral("UPDATE TGFMBC SET CONCILIADO = 'N'"));
  ui.script.Push(ui::mrNo);
  Pesagem().ExcluiPesagem(rom);
  for (const qint64 n : {rom, kit, espelho, impureza})
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE NUNOTA = %1").arg(n)).toInt(), 0) << n;
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NUNOTA IN (%1, %2)").arg(kit).arg(espelho)).toInt(), 0);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFMBC")).toInt(), 0);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGAMOV")).toInt(), 0);
  EXPECT_TRUE(ui.script.Last().text.startsWith(
      QStringLiteral("Pesagem excluída.\nNota de entrada da empresa responsável excluída.\nNota de kit de serviço excluída.")))
      << ui.script.Last().text.toStdString();
}

TEST_P(StorageServicesPesagem, ExclusaoRecusada) {
  ParamLogico(QStringLiteral("CONFROMANEIO"), "N");
  RegistroDmCancelNota::Registra([this] { return new TdmCancelNotaCentral(*dm); });
  qint64 impureza = 0;
  const qint64 rom = Gera(impureza);
  const int antes = Notas();
  Exec(QStringLiteral("UPDATE TGFCAB SET STATUSNOTA = 'L' WHERE NUNOTA = %1").arg(rom));
  EXPECT_EQ(Erro([&] { Pesagem().ExcluiPesagem(rom); }),
            QStringLiteral("Exclusão de pesagem não permitida: a nota %1 gerada pela pesagem já foi confirmada.").arg(rom));
  Exec(QStringLiteral("UPDATE TGFCAB SET STATUSNOTA = 'A' WHERE NUNOTA = %1").arg(rom));
  Exec(QStringLiteral("UPDATE TGFCAB SET STATUSNFE = 'A' WHERE NUNOTA = %1").arg(impureza));
  EXPECT_EQ(Erro([&] { Pesagem().ExcluiPesagem(rom); }),
            QStringLiteral("Exclusão de pesagem não permitida: a nota %1 gerada pela pesagem já foi confirmada.").arg(impureza));
  Exec(QStringLiteral("UPDATE TGFCAB SET STATUSNFE = NULL WHERE NUNOTA = %1").arg(impureza));
  // A deposit note made from the romaneio.
  Nota(901, 40, QStringLiteral("1"));
  Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 901}, {"SEQUENCIA", 1}, {"NUNOTAORIG", rom}, {"SEQUENCIAORIG", 1}});
  EXPECT_EQ(Erro([&] { Pesagem().ExcluiPesagem(rom); }),
            QStringLiteral("Exclusão de pesagem não permitido.\r\nJá foi gerado nota de depósito."));
  EXPECT_EQ(Notas(), antes + 1);
  EXPECT_EQ(Erro([&] { Pesagem().ExcluiPesagem(4242); }), QStringLiteral("Pesagem não encontrada."));
  // A user without the delete right of the weighing.
  dm->CodUsuLogado = 5;
  dm->ListaAcessos = QStringList{QStringLiteral("TFRMPESAGEM=110111")};
  EXPECT_EQ(Erro([&] { Pesagem().ExcluiPesagem(rom); }), QStringLiteral("Usuário sem permissão para excluir pesagem."));
  dm->CodUsuLogado = 0;
  dm->ListaAcessos.clear();
}

// Origin orders 300 and 301 (negotiated on 1 and 2 December) of return
// note 800, each order item coming from a deposit.
class StorageServicesDistribuicao : public StorageServicesPesagem {
 protected:
  void Pedidos(double saldo1, double saldo2) {
    Nota(290, 40, QStringLiteral("1"), {{"DTNEG", Dt(2026, 12, 1)}});
    Nota(291, 40, QStringLiteral("1"), {{"DTNEG", Dt(2026, 12, 2)}});
    int seq = 0;
    for (const auto& [pedido, deposito, saldo] : {std::tuple{300, 290, saldo1}, {301, 291, saldo2}}) {
      Nota(pedido, 40, QStringLiteral("P"));
      Item(pedido, 1, 7, saldo + 100, 1, {{"QTDENTREGUE", 100}});
      Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", pedido}, {"SEQUENCIA", 1}, {"NUNOTAORIG", deposito}, {"SEQUENCIAORIG", 1}});
      ++seq;
      Item(800, seq, 7, 1, 0.5);
      Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 800}, {"SEQUENCIA", seq}, {"NUNOTAORIG", pedido}, {"SEQUENCIAORIG", 1},
                                        {"QTDATENDIDA", 1}});
    }
  }
};

TEST_P(StorageServicesDistribuicao, PesoNosPedidosDeOrigem) {
  // weight, balances, expected quantities of the two items (0: gone), or error
  const struct {
    int peso, saldo1, saldo2, esperado1, esperado2;
    bool recusa;
  } casos[] = {{1500, 1000, 800, 1000, 500, false},
               {1000, 1000, 800, 1000, 0, false},
               {1500, 1000, 400, 0, 0, true},
               {500, 300, 400, 300, 200, false}};
  for (const auto& c : casos) {
    Exec(QStringLiteral("DELETE FROM TGFVAR"));
    Exec(QStringLiteral("DELETE FROM TGFITE"));
    Exec(QStringLiteral("DELETE FROM TGFCAB WHERE NUNOTA IN (290, 291, 300, 301, 800)"));
    Nota(800, 40, QStringLiteral("3"));
    // The links held 1 each before: zeroed, not counted again.
    Pedidos(c.saldo1, c.saldo2);
    const QString erro = Erro([&] { Pesagem().DistribuiPesoPedidos(800, D(c.peso)); });
    if (c.recusa) {
      EXPECT_EQ(erro, QStringLiteral("Não foi possível atender a quantidade pesada com\r\no saldo remanescente nos pedidos "
                                     "de origem."));
      EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT SUM(QTDNEG) FROM TGFITE WHERE NUNOTA = 800")), 2) << "undone";
      continue;
    }
    ASSERT_TRUE(erro.isEmpty()) << erro.toStdString();
    const QString q = QStringLiteral("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = 800 AND SEQUENCIA = %1");
    EXPECT_DOUBLE_EQ(Num(q.arg(1)), c.esperado1) << c.peso;
    EXPECT_DOUBLE_EQ(Num(q.arg(2)), c.esperado2) << c.peso;
    EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT VLRTOT FROM TGFITE WHERE NUNOTA = 800 AND SEQUENCIA = 1")), c.esperado1 * 0.5);
    EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT QTDATENDIDA FROM TGFVAR WHERE NUNOTA = 800 AND SEQUENCIA = 1")), c.esperado1);
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFVAR WHERE NUNOTA = 800")).toInt(), c.esperado2 > 0 ? 2 : 1);
  }
}

// A weighed note of two items: the impurity note numbers its items 1 and 2.
TEST_P(StorageServicesPesagem, ImpurezaDeNotaComDoisItens) {
  Item(100, 2, 7, 100, 1);
  const qint64 impureza = Pesagem().GeraNotaImpureza(100);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = %1 AND SEQUENCIA IN (1, 2) AND CODPROD = 93")
                      .arg(impureza))
                .toInt(),
            2);
}

// The several-orders dialog is asked through the module's seam; without a
// dialog (or when it is not confirmed) the distribution is cancelled.
TEST_P(StorageServicesPesagem, ConfirmaDistribuicaoPelaJanela) {
  QList<qint64> vistas;
  TdmPesagemArmazem::JanelaVariosPedidos = [&](const QList<qint64>& notas, Decimal peso) {
    vistas = notas;
    return peso == D(500);
  };
  Pesagem().ConfirmaDistribuicao({800, 801}, D(500));
  EXPECT_EQ(vistas, (QList<qint64>{800, 801}));
  EXPECT_EQ(Erro([&] { Pesagem().ConfirmaDistribuicao({800}, D(400)); }), QStringLiteral("Cancelado a pedido do usuário."));
  TdmPesagemArmazem::JanelaVariosPedidos = nullptr;
  EXPECT_EQ(Erro([&] { Pesagem().ConfirmaDistribuicao({800}, D(500)); }), QStringLiteral("Cancelado a pedido do usuário."));
}

TEST_P(StorageServicesPesagem, PesagemDeVariasNotas) {
  Nota(101, 40, QStringLiteral("3"));
  Item(101, 1, 7, 12000, 1);
  Exec(QStringLiteral("DELETE FROM TGAPCA"));
  Exec(QStringLiteral("DELETE FROM TGFITE WHERE NUNOTA = 100"));
  Item(100, 1, 7, 18000, 1);
  Insere(QStringLiteral("TGAPCA"), {{"NUPESAGEM", 7}, {"NUNOTA", 100}, {"PESOBRUTO", 45000}, {"TARA", 15000},
                                    {"PESOLIQ", 30000}, {"CODUSUTARA", 3}, {"BALANCATARA", "B1"},
                                    {"DHTARA", DtHr(2026, 12, 1)}});
  Pesagem().RateiaPesagemNotas(7);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT PESOLIQ FROM TGAPCA WHERE NUPESAGEM = 7")), 18000);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT PESOBRUTO - TARA FROM TGAPCA WHERE NUPESAGEM = 7")), 18000);
  EXPECT_EQ(Texto(QStringLiteral("SELECT BALANCATARA FROM TGAPCA WHERE NUPESAGEM = 7")), QStringLiteral("B1"));
}

TEST_P(StorageServicesPesagem, MotivoDoCancelamento) {
  const QString q45 = QString(45, QLatin1Char('x'));
  const QString q46 = q45 + QLatin1Char('y');
  {
    ui::ScopedScript ui;  // exactly 45: used without asking
    ui.script.PushText(q45);
    EXPECT_EQ(TdmPesagemArmazem::PedeMotivo(), q45);
    EXPECT_EQ(ui.script.shown.size(), 1u);
  }
  {
    ui::ScopedScript ui;  // 46: cut after the user agrees
    ui.script.PushText(q46);
    ui.script.Push(ui::mrOk);
    EXPECT_EQ(TdmPesagemArmazem::PedeMotivo(), q45);
    EXPECT_EQ(ui.script.Last().text,
              QStringLiteral("O motivo excedeu 45 caracteres.\nFicará assim:\n\"") + q45 + QStringLiteral("\"."));
  }
  {
    ui::ScopedScript ui;
    ui.script.PushText(q46);
    ui.script.Push(ui::mrCancel);
    EXPECT_EQ(Erro([] { TdmPesagemArmazem::PedeMotivo(); }), QStringLiteral("Cancelado a pedido do usuário."));
  }
  {
    ui::ScopedScript ui;
    ui.script.PushText(QStringLiteral("   "));
    EXPECT_EQ(Erro([] { TdmPesagemArmazem::PedeMotivo(); }), QStringLiteral("Para cancelar é necessário ter um motivo."));
  }
  // An entry note's reason ends with the entry mark.
  Exec(QStringLiteral("UPDATE TGFTOP SET ATUALLIVFIS = 'E' WHERE CODTIPOPER = 40"));
  Pesagem().GravaCancelamento(100, q46);
  EXPECT_EQ(Texto(QStringLiteral("SELECT MOTCANCEL FROM TGFCAN WHERE NUNOTA = 100")), q45 + QStringLiteral(" NF DE ENTRADA"));
  EXPECT_EQ(Texto(QStringLiteral("SELECT ATUALLIVFIS FROM TGFCAN WHERE NUNOTA = 100")), QStringLiteral("S"));
}

TEST(StorageServicesEstoque, EfeitoDaTOP) {
  const struct {
    const char* atualEst;
    int sinal;
    const char* reserva;
  } casos[] = {{"B", -1, "N"}, {"R", 1, "S"}, {"E", 1, "N"}, {"N", 0, "N"}, {"", 0, "N"}, {"X", 0, "N"}};
  for (const auto& c : casos) {
    const notas_geradas::TEfeitoEstoque e = notas_geradas::EfeitoEstoque(QString::fromLatin1(c.atualEst));
    EXPECT_EQ(e.Sinal, c.sinal) << c.atualEst;
    EXPECT_EQ(e.Reserva, QString::fromLatin1(c.reserva)) << c.atualEst;
  }
}

DV_DB_TEST_SUITE(StorageServicesPesagem);
DV_DB_TEST_SUITE(StorageServicesDistribuicao);

}  // namespace pesagem_test
