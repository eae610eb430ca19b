// The contingency of the NF-e module (both engines, the services' status
// from the simulated server): the sending mode, the contingency records and
// their links, the security DANFE and DPEC marks; two sessions opening the
// company's record on the server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/security/senha.h"
#include "fiscal/forms/frmContingenciaNFE.h"
#include "fiscal/nfe/dmNFEFiscal.h"
#include "platform/Exception.h"
#include "platform/devices/ServidorNFeSimulado.h"
#include "platform/ui/Dialogs.h"
#include "tests/fiscal/nfe/NotaNFeTest.h"
#include "tests/support/Estacoes.h"
#include "tests/support/Fotos.h"

namespace contingenciaNFe_test {

using namespace nfetest;
using nfetest::U;

const QString kSemContingencia = QStringLiteral("A SEFAZ não está ativa e a empresa está configurada para \"Não usar "
                                                "contingência\".");

TEST(NfeServicosModoEnvio, TabelaDeModos) {
  struct Caso {
    const char *tipo, *letra;
    bool sefaz, scan;
    int modo;  // 0: refused
    bool semScan;
  };
  const Caso casos[] = {
      {"A", "A", false, true, 3, false},  {"B", "A", true, true, 3, false},   {"B", "A", true, false, 1, false},
      {"A", "A", true, false, 0, true},   {"A", "B", false, false, 4, false}, {"B", "B", true, false, 4, false},
      {"A", "B", false, true, 3, false},  {"A", "C", false, true, 4, false},  {"B", "Z", true, true, 999, false},
      {"B", "N", true, false, 1, false},  {"A", "N", false, true, 0, false},  {"B", "N", false, true, 0, false},
  };
  for (const Caso& c : casos) {
    const QString rotulo = QStringLiteral("%1 %2 %3 %4").arg(c.tipo, c.letra).arg(c.sefaz).arg(c.scan);
    try {
      const int modo =
          TdmNFEFiscal::ModoEnvio(QString::fromLatin1(c.tipo), QString::fromLatin1(c.letra), c.sefaz, c.scan);
      EXPECT_EQ(modo, c.modo) << rotulo.toStdString();
    } catch (const Exception& e) {
      EXPECT_EQ(c.modo, 0) << rotulo.toStdString();
      EXPECT_EQ(e.Message(), c.semScan ? U("Contingência SCAN não está com o serviço em operação.") : kSemContingencia)
          << rotulo.toStdString();
    }
  }
}

class NfeServicosContingencia : public NotaNFeTest {
 protected:
  void SetUp() override {
    NotaNFeTest::SetUp();
    ASSERT_TRUE(servidor.Ouvindo());
    ParamTexto(QStringLiteral("IPSERVNFE"), QStringLiteral("127.0.0.1:%1").arg(servidor.Porta()));
  }
  void TearDown() override {
    TdmNFEFiscal::PerguntaContingencia = nullptr;
    NotaNFeTest::TearDown();
  }
  std::unique_ptr<TdmNFEFiscal> NovoNFe() override { return std::make_unique<TdmNFEFiscal>(nullptr); }
  // The SEFAZ, then SCAN, status answers of the next send (107 in operation).
  void Status(int sefaz, int scan = 0) {
    servidor.RespostaUnica(QStringLiteral("nfeStatusServicoNF"), QStringLiteral("retConsStatServ.cStat=%1").arg(sefaz));
    if (scan)
      servidor.RespostaUnica(QStringLiteral("nfeStatusServicoNF"), QStringLiteral("retConsStatServ.cStat=%1").arg(scan));
  }
  QString Erro(const std::function<void()>& f) {
    try {
      f();
    } catch (const Exception& e) {
      return e.Message();
    }
    return QString();
  }
  QVariant Cab(qint64 nuNota, const char* coluna) {
    return Valor(QStringLiteral("SELECT %1 FROM TGFCAB WHERE NUNOTA = :N").arg(QLatin1String(coluna)),
                 {{QStringLiteral("N"), conv::Int(nuNota)}});
  }
  qint64 Conta(const QString& sql) { return Valor(sql).toLongLong(); }

  devices::TServidorNFeSimulado servidor;
  ui::ScopedScript script;
};

TEST_P(NfeServicosContingencia, ModoDoEnvioPelaEmpresaEPelosServicos) {
  DuasCanetas(100);
  const QStringList notas{QStringLiteral("x"), QStringLiteral("100")};
  // "A" with the SEFAZ in operation: normal, SCAN not asked.
  Exec(QStringLiteral("UPDATE TGFEMP SET CONTINGENCIANFE = 'C' WHERE CODEMP = 1"));
  EXPECT_EQ(Nfe().TipoEnvioLote(notas), 1);
  EXPECT_EQ(servidor.Pedidos().size(), 1);
  EXPECT_EQ(Nfe().TipoEnvioLote({QStringLiteral("0")}), -1);
  // The SEFAZ down: DPEC.
  Status(108, 108);
  EXPECT_EQ(Nfe().TipoEnvioLote(notas), 4);
  // "B" (kept as 2) with setting "A": SCAN while both are in operation.
  Exec(QStringLiteral("UPDATE TGFEMP SET TIPOENVIONFE = 2, CONTINGENCIANFE = 'A' WHERE CODEMP = 1"));
  NovoModulo();
  servidor.LimpaPedidos();
  EXPECT_EQ(Nfe().TipoEnvioLote(notas), 3);
  ASSERT_EQ(servidor.Pedidos().size(), 2);
  EXPECT_EQ(servidor.Pedidos().at(1).chaves.value(QStringLiteral("opcaoEnvio")), QStringLiteral("3"));

  // "D" asks the person outside a transaction, counts as "N" inside one.
  Exec(QStringLiteral("UPDATE TGFEMP SET TIPOENVIONFE = 1, CONTINGENCIANFE = 'D' WHERE CODEMP = 1"));
  NovoModulo();
  bool scanOferecido = false;
  TdmNFEFiscal::PerguntaContingencia = [&](bool scan) {
    scanOferecido = scan;
    return QStringLiteral("Z");
  };
  Status(108, 107);
  EXPECT_EQ(Nfe().TipoEnvioLote(notas), 999);
  EXPECT_TRUE(scanOferecido);
  Status(108, 107);
  db::Transaction t(dm->dba);
  EXPECT_EQ(Erro([&] { Nfe().TipoEnvioLote(notas); }), kSemContingencia);
  t.Rollback();
}

TEST_P(NfeServicosContingencia, RegistrosAutomaticosEVinculos) {
  DuasCanetas(200);
  TdmNFEFiscal& n = Nfe();
  const qint64 primeiro = n.AbreContingenciaAutomatica(1, 3);
  ASSERT_GT(primeiro, 0);
  EXPECT_EQ(n.AbreContingenciaAutomatica(1, 3), primeiro);
  n.VinculaNotasContingencia(1, {200, 0}, 3);
  n.VinculaNotasContingencia(1, {200}, 3);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFICNF WHERE NUNOTA = 200")), 1);
  const nfexml::TContingenciaNFe c = n.ContingenciaDaNota(200, 3);
  EXPECT_GT(c.Abertura, 0);
  EXPECT_EQ(c.Justificativa, U("Contingência SCAN em decorrência de problemas técnicos."));
  EXPECT_EQ(n.ContingenciaDaNota(200, 4).Abertura, 0);
  // A DPEC record is another one; a manual record goes first.
  EXPECT_NE(n.AbreContingenciaAutomatica(1, 4), primeiro);
  n.InsereContingencia(90, 1, QStringLiteral("Queda geral"), QStringLiteral("M"), 2);
  EXPECT_EQ(n.AbreContingenciaAutomatica(1, 2), 90);
  // A normal batch closes the automatic ones, not the manual; the next SCAN
  // batch opens a new record.
  n.FechaContingenciasAutomaticas(1);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFCNF WHERE DHFECHAMENTO IS NULL")), 1);
  const qint64 segundo = n.AbreContingenciaAutomatica(1, 3);
  EXPECT_NE(segundo, primeiro);
  EXPECT_EQ(n.ContingenciaAberta(1, 3, QStringLiteral("A")).Justificativa,
            U("Contingência SCAN em decorrência de problemas técnicos."));
}

TEST_P(NfeServicosContingencia, MarcasDeDanfeDeSegurancaEDPEC) {
  const QString chaveTipo2 = QString::fromLatin1(kChave).left(34) + QLatin1Char('2') + QString::fromLatin1(kChave).mid(35);
  DuasCanetas(301, {{"CHAVENFE", QVariant()}, {"TPEMISNFE", QVariant()}});  // no key: may be marked
  DuasCanetas(302, {{"TPEMISNFE", QVariant()}});                            // keyed as type 1
  DuasCanetas(303, {{"CHAVENFE", chaveTipo2}, {"TPEMISNFE", 2}});           // keyed as type 2
  DuasCanetas(304, {{"CHAVENFE", QVariant()}, {"TPEMISNFE", QVariant()}, {"STATUSNFE", "A"}});
  DuasCanetas(305, {{"CHAVENFE", QVariant()}, {"TPEMISNFE", QVariant()}, {"SERIENOTA", "900"}});
  TdmNFEFiscal& n = Nfe();
  QList<qint64> notas{301, 302, 303, 304, 305};
  n.MarcaEmissao(notas, 2, false);
  EXPECT_EQ(notas, (QList<qint64>{301}));
  EXPECT_EQ(Cab(301, "TPEMISNFE").toInt(), 2);
  for (qint64 x : {302, 304, 305}) EXPECT_TRUE(conv::Nulo(Cab(x, "TPEMISNFE"))) << x;
  n.DesmarcaDanfeSeguranca({301, 303});
  EXPECT_TRUE(conv::Nulo(Cab(301, "TPEMISNFE")));
  EXPECT_EQ(Cab(303, "TPEMISNFE").toInt(), 2);
  // DPEC: neither the type-1 key nor the type-2 one.
  n.MarcaDPEC({301, 302, 303});
  EXPECT_EQ(Cab(301, "TPEMISNFE").toInt(), 4);
  EXPECT_TRUE(conv::Nulo(Cab(302, "TPEMISNFE")));
  EXPECT_EQ(Cab(303, "TPEMISNFE").toInt(), 2);
  n.DesmarcaDPEC({301});
  EXPECT_TRUE(conv::Nulo(Cab(301, "TPEMISNFE")));
}

// Security DANFE confirming: marked, numbered with a key of type 2,
// confirmed and linked to the automatic record; a note whose numbering
// fails is rolled back alone and logged; a SCAN series is left as it was.
TEST_P(NfeServicosContingencia, DanfeDeSegurancaConfirmando) {
  Exec(QStringLiteral("UPDATE TGFTOP SET BASENUMERACAO = 'V', TIPONUMERACAO = 'S', VALIDADATA = 'N' WHERE CODTIPOPER = 20"));
  Contador(QStringLiteral("VENDA"), 1, 122, {{"SERIE", "1"}});
  const QVariantMap livre{{"CHAVENFE", QVariant()}, {"TPEMISNFE", QVariant()}, {"NUMNOTA", 0},  {"STATUSNOTA", "A"},
                          {"VLRNOTA", 29},         {"VLRICMS", 4.93},       {"BASEICMS", 29}, {"VLRSUBST", 0}};
  DuasCanetas(310, livre);
  DuasCanetas(311, livre);
  QVariantMap scan = livre;
  scan.insert(QStringLiteral("SERIENOTA"), QStringLiteral("900"));
  DuasCanetas(312, scan);
  int numeracoes = 0;
  Nfe().AntesDeNumerar = [&] {
    if (++numeracoes == 2) throw Exception(QStringLiteral("falha simulada"));
  };
  {
    db::Transaction t(dm->dba);
    EXPECT_EQ(Erro([&] { Nfe().MarcaDanfeSegurancaConfirmando({310}); }), U("O banco de dados não pode estar em transação."));
    t.Rollback();
  }
  Nfe().MarcaDanfeSegurancaConfirmando({310, 311, 312});
  EXPECT_EQ(Cab(310, "TPEMISNFE").toInt(), 2);
  EXPECT_EQ(Cab(310, "NUMNOTA").toLongLong(), 123)
      << Valor(QStringLiteral("SELECT MAX(OCORRENCIAS) FROM TGFACT WHERE NUNOTA = 310")).toString().toStdString();
  EXPECT_EQ(Cab(310, "STATUSNOTA").toString().trimmed(), QStringLiteral("L"));
  EXPECT_EQ(Cab(310, "CHAVENFE").toString().mid(34, 1), QStringLiteral("2"));
  EXPECT_TRUE(Cab(310, "STATUSNFE").toString().trimmed().isEmpty());
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFICNF I JOIN TGFCNF C ON C.NUCONTING = I.NUCONTING "
                                 "WHERE C.TPEMISNFE = 2 AND I.NUNOTA = 310")),
            1);
  // 311: marked, but its numbering failed: nothing else kept, one occurrence.
  EXPECT_EQ(Cab(311, "TPEMISNFE").toInt(), 2);
  EXPECT_EQ(Cab(311, "NUMNOTA").toLongLong(), 0);
  EXPECT_EQ(Cab(311, "STATUSNOTA").toString().trimmed(), QStringLiteral("A"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT OCORRENCIAS FROM TGFACT WHERE NUNOTA = 311")).toString(),
            U("DANFE de Segurança (Confirmando). Erro ao numerar/confirmar a nota. Motivo: falha simulada"));
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFICNF WHERE NUNOTA IN (311, 312)")), 0);
  EXPECT_TRUE(conv::Nulo(Cab(312, "TPEMISNFE")));
  EXPECT_EQ(Cab(312, "NUMNOTA").toLongLong(), 0);
}

// The dialog of setting "D" on the sending road: SCAN offered while it is
// in operation, an empty choice refused, the letter chosen answered, and
// cancelling stops the send.
TEST_P(NfeServicosContingencia, DialogoNoEnvio) {
  fiscalforms::RegistraContingenciaNFe();
  DuasCanetas(400);
  Exec(QStringLiteral("UPDATE TGFEMP SET CONTINGENCIANFE = 'D' WHERE CODEMP = 1"));
  QStringList opcoes;
  int passo = 0;
  QTimer vigia;
  QObject::connect(&vigia, &QTimer::timeout, [&] {
    auto* j = qobject_cast<TfrmContingenciaNFE*>(QApplication::activeModalWidget());
    if (!j) return;
    if (passo == 0) {
      for (int i = 0; i < j->looContingencia->count(); ++i) opcoes << j->looContingencia->itemText(i);
      dvtest::Foto(*j, "contingencia_nfe.png");
      script.script.Push(ui::mrOk);
      j->btnOK->click();  // nothing chosen: refused, the dialog stays
      j->looContingencia->setCurrentIndex(2);
      j->btnOK->click();
    } else {
      j->btnCancela->click();
    }
    ++passo;
  });
  vigia.start(20);
  Status(108, 107);
  EXPECT_EQ(Nfe().TipoEnvioLote({QStringLiteral("400")}), 4);
  EXPECT_EQ(opcoes, (QStringList{QStringLiteral("SCAN"), QStringLiteral("SCAN/DPEC"), QStringLiteral("DPEC"),
                                 U("DANFE de segurança confirmando"), U("Não usar contingência")}));
  EXPECT_EQ(script.script.Last().text, U("Escolha uma opção válida."));
  Status(108, 108);
  EXPECT_EQ(Erro([&] { Nfe().TipoEnvioLote({QStringLiteral("400")}); }), U("Cancelado a pedido do usuário."));
  vigia.stop();
}

INSTANTIATE_TEST_SUITE_P(Engines, NfeServicosContingencia, ::testing::ValuesIn(dvtest::TestEngines()),
                         dvtest::EngineName);

// Two workstations opening the company's SCAN record at once: one record.
class NfeServicosContingenciaDuasEstacoes : public NfeServicosContingencia {};

TEST_P(NfeServicosContingenciaDuasEstacoes, AbremUmRegistro) {
  const QString senha = QStringLiteral("senha de teste");
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'FISCAL1', :I)"),
                  {{QStringLiteral("I"), {DigestSenha(QStringLiteral("FISCAL1"), senha)}}});
  const QStringList args{QStringLiteral("1")};
  const auto r = dvtest::RodaEstacoesComBarreira(fresh_->Params(), QStringLiteral("FISCAL1"), senha,
                                                 QStringLiteral("AbreContingencia"), {args, args});
  ASSERT_EQ(r.size(), 2u);
  for (const auto& e : r) ASSERT_EQ(e.codigo, 0) << e.erro.toStdString();
  EXPECT_EQ(r[0].saida.trimmed(), r[1].saida.trimmed());
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFCNF")), 1);
}

DV_DB_TEST_SUITE_POSTGRES(NfeServicosContingenciaDuasEstacoes);

}  // namespace contingenciaNFe_test
