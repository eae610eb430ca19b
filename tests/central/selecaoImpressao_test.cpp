// The selection hub's print actions on both engines (HubActionsImpressao):
// what each marked note prints, through a print seam that records; the
// grouped boleto printed once per run, the unconfirmed order opened in its
// header, the denied NF-e, the coupon's accompanying note, the expedition
// with a checker's password.
#include <gtest/gtest.h>

#include <QAction>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/TovGrade.h"
#include "base/servicos/dmNFE.h"
#include "base/servicos/frmSenhaConferente.h"
#include "commercial/central/frmSelecao.h"
#include "commercial/central/impressaoNotas.h"
#include "platform/ui/Mensagens.h"
#include "tests/noteheader/ResumoTest.h"
#include "tests/support/Erros.h"

namespace selecaoImpressao_test {

class ImpressaoRegistra : public TImpressaoNotas {
 public:
  using TImpressaoNotas::TImpressaoNotas;
  static inline QStringList feitas;
  static inline int inicios = 0, fins = 0;
  void Inicia() override { ++inicios; }
  void Termina() override { ++fins; }
  bool Nota(const QString& modelo, const QString& destino, qint64 nuNota, int tipo) override {
    feitas << QStringLiteral("nota:%1:%2:%3:%4").arg(modelo, destino).arg(nuNota).arg(tipo);
    return true;
  }
  int BoletosNota(qint64 nuNota) override {
    feitas << QStringLiteral("boletos:%1").arg(nuNota);
    return 1;
  }
  int BoletoNossoNumero(qint64 nuNota, const QString& nn, int conta) override {
    feitas << QStringLiteral("nn:%1:%2-%3").arg(nuNota).arg(nn).arg(conta);
    return 1;
  }
  void Danfe(qint64 nuNota) override { feitas << QStringLiteral("danfe:%1").arg(nuNota); }
};

class NFeSim : public TdmNFE {
 public:
  using TdmNFE::TdmNFE;
  bool UsaNFe(qint64) override { return true; }
};

class Conferente : public TfrmSenhaConferente {
 public:
  static inline bool aceita = false;
  static inline QList<qint64> pedidas;
  bool ConfirmaExpedicao(qint64 nuNota) override {
    pedidas << nuNota;
    return aceita;
  }
};

// The central as the hub's owner: keeps the messages it gets.
class Dono : public QWidget, public ui::TReceptorMensagens {
 public:
  bool RecebeMensagem(int, QWidget*) override { return true; }
  bool RecebeMensagemParametros(int m, QWidget*, qint64 w, qint64 l) override {
    recebidas.append({m, w, l});
    return true;
  }
  QList<std::tuple<int, qint64, qint64>> recebidas;
};

class HubActionsImpressao : public ResumoTest {
 protected:
  void SetUp() override {
    ResumoTest::SetUp();
    ParamInteiro(QStringLiteral("NRODIASNOTA"), 3650);
    TOP(10, QStringLiteral("P"), {{"ATUALEST", "N"}, {"ATUALFIN", 1}});
    TOP(11, QStringLiteral("P"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}});
    TOP(12, QStringLiteral("P"), {{"ATUALEST", "N"}, {"ATUALFIN", 1}, {"EMITEBOLETA", "P"}});
    ImpressaoRegistra::feitas.clear();
    ImpressaoRegistra::inicios = ImpressaoRegistra::fins = 0;
    RegistroImpressaoNotas::Registra([] { return new ImpressaoRegistra; });
    Conferente::pedidas.clear();
    Conferente::aceita = false;
    RegistroSenhaConferente::Registra([] { return new Conferente; });
    dm->GerenteCentral = true;
  }
  void TearDown() override {
    RegistroImpressaoNotas::Registra({});
    RegistroSenhaConferente::Registra({});
    delete dmNFE.data();
    RegistraFabricaDmNFE({});
    ResumoTest::TearDown();
  }
  void Pedido(qint64 n, int top, const QVariantMap& extra = {}) {
    QVariantMap c{{"STATUSNOTA", "L"}, {"NUMNOTA", n}, {"DTMOV", Dt(2026, 12, 1)}};
    c.insert(extra);
    Nota(n, top, QStringLiteral("P"), c);
  }
  void Titulo(qint64 nuFin, qint64 nuNota, const QVariant& nossoNum, int conta) {
    Insere(QStringLiteral("TGFFIN"), {{"NUFIN", nuFin}, {"NUNOTA", nuNota}, {"CODEMP", 1}, {"NUMNOTA", nuNota},
                                      {"DTNEG", Dt(2026, 12, 1)}, {"DTVENC", Dt(2026, 12, 31)}, {"VLRDESDOB", 10},
                                      {"RECDESP", 1}, {"DHMOV", DtHr(2026, 12, 1)}, {"CODPARC", 1}, {"CODNAT", 1}, {"CODCENCUS", 1}, {"NOSSONUM", nossoNum}, {"CODCTABCOINT", conta}});
  }
  std::unique_ptr<TfrmSelecao> Hub(QWidget* dono = nullptr) {
    CarregarParamComerciais(true);
    dm->CarregaChavesDV();
    auto h = std::make_unique<TfrmSelecao>(dono, QLatin1Char('P'));
    h->DireitoEspecial = true;
    h->btnAplicarClick();
    h->griSelTitleButtonClick(QStringLiteral("NUNOTA"));
    return h;
  }
  void Marca(TfrmSelecao& h, std::initializer_list<qint64> notas) {
    for (qint64 n : notas)
      for (int l = 0; l < h.queSel->RecordCount(); ++l)
        if (h.NuNotaDaLinha(l) == n) h.MarcaLinha(l);
  }
};

// Two notes grouped under one bank number print that boleto once; a note
// not grouped prints its own; a TOP that updates no finance is skipped. The
// printer choice is kept for the run and released at its end.
TEST_P(HubActionsImpressao, BoletoAgrupadoUmaVezPorExecucao) {
  Pedido(1, 10, {{"AGRUPBOL", "A"}});
  Pedido(2, 10, {{"AGRUPBOL", "A"}});
  Pedido(3, 10);
  Pedido(4, 11);
  Titulo(1, 1, "777", 5);
  Titulo(2, 2, "777", 5);
  auto h = Hub();
  Marca(*h, {1, 4, 2, 3});
  h->mnuImpDuplicataClick();
  EXPECT_EQ(ImpressaoRegistra::feitas, (QStringList{QStringLiteral("nn:1:777-5"), QStringLiteral("boletos:3")}));
  EXPECT_EQ(ImpressaoRegistra::inicios, 1);
  EXPECT_EQ(ImpressaoRegistra::fins, 1);
  EXPECT_TRUE(h->Marcadas().isEmpty());
  // None passing: the last row's reason, the TOP's before the negotiation's.
  const struct {
    qint64 nota;
    const char* recusa;
  } casos[] = {{4, "TOP não atualiza financeiro."}};
  for (const auto& c : casos) {
    Marca(*h, {c.nota});
    EXPECT_EQ(dvtest::MensagemDe([&] { h->mnuImpDuplicataClick(); }), QString::fromUtf8(c.recusa));
  }
  Pedido(5, 12);
  h->btnAplicarClick();
  Marca(*h, {5});
  EXPECT_EQ(dvtest::MensagemDe([&] { h->mnuImpDuplicataClick(); }),
            QStringLiteral("TOP proíbe impressão de Boleta/Duplicata."));
  // A grouped note whose titles carry no bank number stops the run.
  Pedido(6, 10, {{"AGRUPBOL", "A"}});
  h->btnAplicarClick();
  ImpressaoRegistra::feitas.clear();
  Marca(*h, {6, 3});
  EXPECT_EQ(dvtest::MensagemDe([&] { h->mnuImpDuplicataClick(); }),
            QStringLiteral("Não foi possível imprimir a(s) Boleta(s)/Duplicata(s)."));
  EXPECT_TRUE(ImpressaoRegistra::feitas.isEmpty());
  EXPECT_EQ(ImpressaoRegistra::fins, ImpressaoRegistra::inicios);
}

// The note print: an NF-e prints its DANFE, a denied one stops the run; an
// unconfirmed order is opened in its header and ends the run; without the
// special right or a manager's password nothing prints.
TEST_P(HubActionsImpressao, ImpressaoDeNotaDanfeDenegadaEAbertura) {
  Pedido(1, 10);
  Pedido(2, 10, {{"STATUSNFE", "D"}});
  Pedido(3, 10, {{"STATUSNOTA", "A"}});
  Pedido(4, 10);
  RegistraFabricaDmNFE([](QObject* d) -> TdmNFE* { return new NFeSim(d); });
  dm->CriaDmNFE();
  Dono dono;
  auto h = Hub(&dono);
  Marca(*h, {1, 2, 4});
  EXPECT_EQ(dvtest::MensagemDe([&] { h->mnuImpNotaClick(); }), QStringLiteral("Nota DENEGADA não pode ser impressa."));
  EXPECT_EQ(ImpressaoRegistra::feitas, QStringList{QStringLiteral("danfe:1")});
  EXPECT_TRUE(h->Marcadas().isEmpty());
  EXPECT_TRUE(h->griSel->isEnabled());
  ImpressaoRegistra::feitas.clear();
  Marca(*h, {1, 3, 4});
  h->mnuImpNotaClick();
  EXPECT_EQ(ImpressaoRegistra::feitas, QStringList{QStringLiteral("danfe:1")});
  ASSERT_EQ(dono.recebidas.size(), 1);
  EXPECT_EQ(dono.recebidas[0], std::make_tuple(int(ui::MSG_ABRE_NOTA), qint64(h->Tag), qint64(3)));
  ImpressaoRegistra::feitas.clear();
  h->DireitoEspecial = false;
  dm->GerenteCentral = false;
  Marca(*h, {1});
  h->mnuImpNotaClick();
  EXPECT_TRUE(ImpressaoRegistra::feitas.isEmpty());
}

// A fiscal coupon that already has its accompanying note reports that
// note's number, date and unique number.
TEST_P(HubActionsImpressao, CupomComNotaDeAcompanhamento) {
  TOP(20, QStringLiteral("P"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}, {"CUPOMFISCAL", "S"}});
  TOP(21, QStringLiteral("V"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}});
  ParamInteiro(QStringLiteral("TOPIMPFISCAL"), 21);
  Pedido(1, 20);
  Nota(2, 21, QStringLiteral("V"), {{"STATUSNOTA", "L"}, {"NUMNOTA", 55}, {"DTNEG", Dt(2026, 12, 2)}});
  Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 2}, {"SEQUENCIA", 1}, {"NUNOTAORIG", 1}, {"SEQUENCIAORIG", 1}});
  auto h = Hub();
  Marca(*h, {1});
  EXPECT_EQ(dvtest::MensagemDe([&] { h->mnuImpNotaClick(); }),
            QStringLiteral("Cupom já tem Nota de Acompanhamento. Número: 55 de 02/12/2026. Número único: 2"));
}

// The expedition: with EXPEDSENHA two marked rows are refused before
// anything prints, the checker's refusal cancels; without a model the
// company's message; with one, the model's path and printer.
TEST_P(HubActionsImpressao, ExpedicaoComSenhaEModelo) {
  Pedido(1, 10);
  Pedido(2, 10);
  ParamLogico("EXPEDSENHA", "S");
  auto h = Hub();
  Marca(*h, {1, 2});
  EXPECT_EQ(dvtest::MensagemDe([&] { h->mnuImpExpedicaoClick(); }),
            QStringLiteral("Impressão de Expedição com Senha não permite seleção múltipla."));
  EXPECT_TRUE(Conferente::pedidas.isEmpty());
  h->mnuDesmarcarTodosClick();
  Marca(*h, {2});
  EXPECT_EQ(dvtest::MensagemDe([&] { h->mnuImpExpedicaoClick(); }), QStringLiteral("Cancelado a pedido do usuário."));
  EXPECT_EQ(Conferente::pedidas, QList<qint64>{2});
  Conferente::aceita = true;
  h->mnuDesmarcarTodosClick();
  Marca(*h, {2});
  EXPECT_EQ(dvtest::MensagemDe([&] { h->mnuImpExpedicaoClick(); }),
            QStringLiteral("Modelo para expedição não foi definido para a Empresa 1."));
  Insere(QStringLiteral("TGFMON"), {{"CODMODNF", 9}, {"CAMINHO", "/modelos/exped.txt"}, {"IMPEXPED", "lpt2:"},
                                     {"TIPOIMPRESSORA", 3}});
  Exec(QStringLiteral("UPDATE TGFEMP SET MODEXPED = 9 WHERE CODEMP = 1"));
  Marca(*h, {2});
  h->mnuImpExpedicaoClick();
  EXPECT_EQ(ImpressaoRegistra::feitas, QStringList{QStringLiteral("nota:/modelos/exped.txt:lpt2::2:3")});
}

DV_DB_TEST_SUITE(HubActionsImpressao);

}  // namespace selecaoImpressao_test
