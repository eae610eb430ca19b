// Docks and the carriers' agenda (both engines): when a dock is in use, the
// dock of a load order, the current agenda of a carrier within the asked
// kind, and the dialog's list of free docks.
#include <gtest/gtest.h>

#include "logistics/wms/dmWMSDocas.h"
#include "tests/logistics/WmsTest.h"

namespace docas_test {

QString U(const char* t) { return QString::fromUtf8(t); }

class WmsDocas : public WmsTest {};

TEST_P(WmsDocas, DocaEmUso) {
  TdmWMSArmazem& w = Wms();
  // Closed or cancelled receivings and no stock: free.
  Insere(QStringLiteral("TGWREC"), {{"NURECEBIMENTO", 1}, {"NUNOTA", 500}, {"CODDOCA", 1}, {"SITUACAO", 6}});
  Insere(QStringLiteral("TGWREC"), {{"NURECEBIMENTO", 2}, {"NUNOTA", 501}, {"CODDOCA", 1}, {"SITUACAO", 0},
                                    {"STATUSNOTA", "C"}});
  EXPECT_TRUE(w.VerificaDocaEmUso(1, 0, true, 0));
  // Stock on the dock's address.
  Estoque(101, 1, "UN", 2);
  EXPECT_FALSE(w.VerificaDocaEmUso(1, 0, false, 0));
  EXPECT_EQ(dvtest::MensagemDe([&] { w.VerificaDocaEmUso(1, 0, true, 0); }),
            U("Doca: 1 selecionada já está em uso.\rExiste estoque armazenado na Doca."));
  // A separation of the same load order shares the dock (its stock is not
  // looked at); another load order's does not.
  Insere(QStringLiteral("TGWSEP"), {{"NUSEPARACAO", 7}, {"CODDOCA", 1}, {"SITUACAO", 0}, {"CODEMPOC", 1}, {"ORDEMCARGA", 9}});
  Insere(QStringLiteral("TGWSXN"), {{"NUSEPARACAO", 7}, {"NUNOTA", 600}});
  EXPECT_TRUE(w.VerificaDocaEmUso(1, 1, true, 9));
  EXPECT_EQ(dvtest::MensagemDe([&] { w.VerificaDocaEmUso(1, 1, true, 10); }),
            U("OC: 10 Empresa: 1 não pode ser enviada p/Doca: 1. \r Doca selecionada já está em uso.\r\r"
              "Separação: 7 / Ordem de Carga: 9 / Empresa: 1\r"));
  EXPECT_EQ(dvtest::MensagemDe([&] { w.VerificaDocaEmUso(1, 0, true, 0); }),
            U("Doca: 1 selecionada já está em uso.\rSeparação: 7\r"));
  // Reserving takes only a free dock.
  w.Docas().ReservaDoca(2);
  EXPECT_EQ(dvtest::MensagemDe([&] { w.Docas().ReservaDoca(2); }), U("Doca: 2 selecionada já está em uso."));
  w.Docas().LiberaDocaSeLivre(2);
  EXPECT_EQ(Valor(QStringLiteral("SELECT SITUACAO FROM TGWDCA WHERE CODDOCA = 2")).toString(), QStringLiteral("L"));
  QStringList livres;
  for (const TDocaLivre& d : w.AbreDocasLivres(QStringLiteral("E"), false)) livres << QString::number(d.CodDoca);
  EXPECT_EQ(livres, (QStringList{"1", "2"}));
  EXPECT_TRUE(w.AbreDocasLivres(QStringLiteral("E"), true).isEmpty());
}

TEST_P(WmsDocas, DocaDaOrdemDeCarga) {
  Exec(QStringLiteral("UPDATE TGFEMP SET CODEMPOC = 2 WHERE CODEMP = 1"));
  Insere(QStringLiteral("TGFORD"), {{"CODEMP", 1}, {"ORDEMCARGA", 9}, {"CODDOCA", 2}});
  Insere(QStringLiteral("TGFORD"), {{"CODEMP", 2}, {"ORDEMCARGA", 9}, {"CODDOCA", 2}});
  TdmWMSArmazem& w = Wms();
  EXPECT_EQ(w.Docas().DocaDaOrdemCarga(2, 9), 2);
  EXPECT_EQ(w.Docas().DocaDaOrdemCarga(1, 9), 0);  // company 1's load orders are company 2's
  Exec(QStringLiteral("UPDATE TGFORD SET CODDOCA = 1 WHERE CODEMP = 2"));
  EXPECT_EQ(w.Docas().DocaDaOrdemCarga(0, 9), 0);  // two docks: none
  Pedido(600, {{"ORDEMCARGA", 9}});
  w.Docas().GravaDocaOrdemCarga(2, 9, 1);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFORD WHERE ORDEMCARGA = 9 AND CODDOCA = 1")), 2);
  EXPECT_EQ(Conta(QStringLiteral("SELECT CODDOCA FROM TGFCAB WHERE NUNOTA = 600")), 1);
}

// The current agenda of a carrier is the latest of the asked kind: a later
// loading agenda does not hide a pending unloading one.
TEST_P(WmsDocas, AgendaDoTransportador) {
  Insere(QStringLiteral("TGWAGE"), {{"NUAGENDA", 1}, {"CODPARCTRANSP", 5}, {"DHPREVISTA", DtHr(2026, 12, 1)}, {"MOTIVO", "D"}});
  Insere(QStringLiteral("TGWAGE"), {{"NUAGENDA", 2}, {"CODPARCTRANSP", 5}, {"DHPREVISTA", DtHr(2026, 12, 3)}, {"MOTIVO", "C"}});
  TdmWMSArmazem& w = Wms();
  EXPECT_TRUE(w.Docas().ExisteAgendaPendente(5, QStringLiteral("D")));
  EXPECT_TRUE(w.Docas().AtualizaDocaAgenda(5, 2, QStringLiteral("D")));
  EXPECT_EQ(Conta(QStringLiteral("SELECT CODDOCA FROM TGWAGE WHERE NUAGENDA = 1")), 2);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COALESCE(CODDOCA, 0) FROM TGWAGE WHERE NUAGENDA = 2")), 0);
  Exec(QStringLiteral("UPDATE TGWAGE SET DHSAIDA = DHPREVISTA WHERE NUAGENDA = 1"));
  EXPECT_FALSE(w.Docas().ExisteAgendaPendente(5, QStringLiteral("D")));
  EXPECT_EQ(dvtest::MensagemDe([&] { w.Docas().ValidaAgenda(5, true, QStringLiteral("E")); }),
            U("Agenda de Descarga pendente para o Veículo/Transportador informados não foi localizada."));
  script.script.Push(ui::mrNo);
  EXPECT_EQ(dvtest::MensagemDe([&] { w.Docas().ValidaAgenda(5, false, QStringLiteral("E")); }),
            U("Cancelado a pedido do usuário."));
  EXPECT_EQ(script.script.Last().text,
            U("Agenda de Descarga pendente para o Veículo/Transportador informados não foi localizada. Continua ?"));
  EXPECT_TRUE(w.Docas().ValidaAgenda(0, false, QStringLiteral("E")));
  EXPECT_TRUE(w.Docas().ValidaAgenda(5, true, QStringLiteral("B")));
}

DV_DB_TEST_SUITE(WmsDocas);

}  // namespace docas_test
