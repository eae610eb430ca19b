// The selection hub's print actions on both engines (HubActionsImpressao):
// what each marked note prints, through a print seam that records; the
// grouped boleto printed once per run, the unconfirmed order opened in its
// header, the denied NF-e, the coupon's accompanying note, the expedition
// with a checker's password.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/TovGrade.h"
#include "base/frmPesq.h"
#include "base/servicos/IDmNFE.h"
#include "base/servicos/IFrmEtiqProduto.h"
#include "base/servicos/IFrmSenhaConferente.h"
#include "commercial/central/frmImprimeFaturamento.h"
#include "commercial/central/frmSelecao.h"
#include "commercial/central/frmSelecaoConta.h"
#include "commercial/notes/dmFaturamento.h"
#include "base/conversoes.h"
#include "base/componentes/CalendarioEdit.h"
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include "tests/support/Fotos.h"
#include "commercial/central/impressaoNotas.h"
#include "platform/ui/Mensagens.h"
#include "tests/central/HubTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace selecaoImpressao_test {

class ImpressaoRegistra : public TImpressaoNotas {
 public:
  using TImpressaoNotas::TImpressaoNotas;
  static inline QStringList feitas;
  static inline int inicios = 0, fins = 0;
  static inline bool falhaBoleto = false;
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
    if (falhaBoleto) throw Exception(QStringLiteral("Impressora fora de linha."));
    feitas << QStringLiteral("nn:%1:%2-%3").arg(nuNota).arg(nn).arg(conta);
    return 1;
  }
  void Danfe(qint64 nuNota) override { feitas << QStringLiteral("danfe:%1").arg(nuNota); }
  // The grouping leaves its mark on the notes; a print may be made to fail.
  void AgruparBoletos(const QStringList& notas) override {
    feitas << QStringLiteral("agrupa:") + notas.join(QLatin1Char(','));
    DmTSI().dba.ExecSQL(QStringLiteral("UPDATE TGFCAB SET AGRUPBOL = 'A' WHERE NUNOTA IN (%1)").arg(notas.join(QLatin1Char(','))));
  }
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

class EtiquetasGravadas : public TfrmEtiqProduto {
 public:
  static inline QStringList pedidas;
  void Executa(int modo, const QString& filtro) override { pedidas << QString::number(modo) + QLatin1Char(':') + filtro; }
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

class HubActionsImpressao : public HubTest {
 protected:
  void SetUp() override {
    HubTest::SetUp();
    TOP(10, QStringLiteral("P"), {{"ATUALEST", "N"}, {"ATUALFIN", 1}});
    TOP(11, QStringLiteral("P"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}});
    TOP(12, QStringLiteral("P"), {{"ATUALEST", "N"}, {"ATUALFIN", 1}, {"EMITEBOLETA", "P"}});
    ImpressaoRegistra::feitas.clear();
    ImpressaoRegistra::inicios = ImpressaoRegistra::fins = 0;
    ImpressaoRegistra::falhaBoleto = false;
    RegistroImpressaoNotas::Registra([] { return new ImpressaoRegistra; });
    Conferente::pedidas.clear();
    Conferente::aceita = false;
    RegistroSenhaConferente::Registra([] { return new Conferente; });
    dm->GerenteCentral = true;
    Insere(QStringLiteral("TSIUSU"), {{"CODUSU", dm->CodUsuLogado}, {"NOMEUSU", "TESTE"}, {"INTERNO", "-"},
                                      {"IMPNFCENTRAL", "S"}});
  }
  void TearDown() override {
    RegistroImpressaoNotas::Registra({});
    RegistroSenhaConferente::Registra({});
    delete dmNFE.data();
    RegistraFabricaDmNFE({});
    HubTest::TearDown();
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
  std::unique_ptr<TfrmSelecao> HubP(QWidget* dono = nullptr) {
    CarregarParamComerciais(true);
    dm->CarregaChavesDV();
    auto h = std::make_unique<TfrmSelecao>(dono, QLatin1Char('P'));
    h->DireitoEspecial = true;
    h->btnAplicarClick();
    h->griSelTitleButtonClick(QStringLiteral("NUNOTA"));
    return h;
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
  Titulo(3, 3, QVariant(), 0);
  Insere(QStringLiteral("TSICTA"), {{"CODCTABCOINT", 8}, {"CODBCO", 1}});
  // The user chooses the boleto accounts: only the first printed note's
  // titles take them.
  Exec(QStringLiteral("UPDATE TSIUSU SET ALTCTAIMPBOL = 'S' WHERE CODUSU = :U"), {{QStringLiteral("U"), conv::Int(dm->CodUsuLogado)}});
  auto h = HubP();
  ASSERT_TRUE(h->AltCtaImpBol);
  int perguntas = 0;
  h->MostraSelecaoConta = [&](TfrmSelecaoContaJanela& d) {
    ++perguntas;
    d.Conta1 = 8;
    return true;
  };
  Marca(*h, {4, 3, 1, 2});
  h->mnuImpDuplicataClick();
  EXPECT_EQ(ImpressaoRegistra::feitas, (QStringList{QStringLiteral("boletos:3"), QStringLiteral("nn:1:777-5")}));
  EXPECT_EQ(perguntas, 1);
  EXPECT_EQ(Valor(QStringLiteral("SELECT CODCTABCOINT FROM TGFFIN WHERE NUFIN = 3")).toInt(), 8);
  EXPECT_EQ(Valor(QStringLiteral("SELECT CODCTABCOINT FROM TGFFIN WHERE NUFIN = 1")).toInt(), 5);
  EXPECT_EQ(DmFaturamento(*dm).ContaTitulos500, 0);
  h->MostraSelecaoConta = [](TfrmSelecaoContaJanela&) { return false; };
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
  auto h = HubP(&dono);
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
  // The order hub's pop-up with the NF-e option, on a confirmed NF-e row.
  auto p = HubP(&dono);
  dm->ChavesDV.Modulos.NFe = true;
  p->queSel->First();
  p->popItemPopup();
  EXPECT_TRUE(p->popNFe->menuAction()->isVisible());
  EXPECT_EQ(p->popNotaFiscalEletronicaNFE->text(), QStringLiteral("Nota Fiscal Eletrônica - Número Único: 1..."));
  if (!dvtest::PastaFotos().isEmpty()) {
    p->resize(1100, 600);
    p->show();
    p->popItem->popup(p->mapToGlobal(QPoint(40, 40)));
    QCoreApplication::processEvents();
    EXPECT_TRUE(dvtest::Foto(*p->popItem, "hub_popup_pedido.png"));
    p->popItem->hide();
  }
}

// The template road of "Imprimir Nota...": a confirmed note without NF-e is
// printed with the template of its TOP's counter (the TOP's own model
// first), on the counter's printer and printer type; with REGIMPPED the
// order print is recorded; a TOP that forbids printing is skipped.
TEST_P(HubActionsImpressao, ImpressaoDeNotaPeloModelo) {
  TOP(13, QStringLiteral("P"), {{"ATUALEST", "N"}, {"BASENUMERACAO", "T"}, {"TIPONUMERACAO", "U"}});
  TOP(14, QStringLiteral("P"), {{"ATUALEST", "N"}, {"BASENUMERACAO", "T"}, {"TIPONUMERACAO", "U"}, {"CODMODNF", 6}});
  TOP(15, QStringLiteral("P"), {{"ATUALEST", "N"}, {"EMITENOTA", "P"}});
  for (int top : {13, 14})
    Insere(QStringLiteral("TGFNUM"), {{"ARQUIVO", QStringLiteral("TOP-%1").arg(top)}, {"CODEMP", 1}, {"SERIE", " "},
                                      {"CODMODDOC", 0}, {"ULTCOD", 9}, {"ULTNOTATALAO", 0}, {"MODNOTAFIS", 5},
                                      {"IMPNOTA", "matricial"}, {"TIPOIMPRESSORA", "2"}});
  Insere(QStringLiteral("TGFMON"), {{"CODMODNF", 5}, {"CAMINHO", "modelos/pedido.txt"}});
  Insere(QStringLiteral("TGFMON"), {{"CODMODNF", 6}, {"CAMINHO", "modelos/pedido_top.txt"}});
  ParamLogico(QStringLiteral("REGIMPPED"), "S");
  Pedido(21, 13);
  Pedido(22, 14);
  Pedido(23, 15);
  Motores();  // the note engine reads the counter and its model
  auto h = HubP();
  Marca(*h, {21, 22, 23});
  h->mnuImpNotaClick();
  EXPECT_EQ(ImpressaoRegistra::feitas,
            (QStringList{QStringLiteral("nota:modelos/pedido.txt:MATRICIAL:21:2"),
                         QStringLiteral("nota:modelos/pedido_top.txt:MATRICIAL:22:2")}));
  EXPECT_EQ(ImpressaoRegistra::inicios, 1);
  EXPECT_EQ(ImpressaoRegistra::fins, 1);
  EXPECT_TRUE(h->Marcadas().isEmpty());
  // The order prints recorded (TGFACT), one per printed order.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFACT WHERE NUNOTA IN (21, 22)")).toInt(), 2);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFACT WHERE NUNOTA = 23")).toInt(), 0);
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
  auto h = HubP();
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
  auto h = HubP();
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

// The batch print of invoiced notes: the load-order interval's checks, a
// bank number shared by two notes printed once, the reprint without a new
// grouping, the DANFE refused to a user without note printing while boletos
// and e-mails alone run, the counts, and a grouping undone when a boleto
// fails.
TEST_P(HubActionsImpressao, ImpressaoDeFaturamentoEmLote) {
  TOP(30, QStringLiteral("V"), {{"ATUALEST", "N"}, {"ATUALFIN", 1}, {"NFE", "N"}});
  Exec(QStringLiteral("UPDATE TGFEMP SET NFE = '1'"));
  for (qint64 n : {1, 2, 3})
    Nota(n, 30, QStringLiteral("V"), {{"STATUSNOTA", "L"}, {"NUMNOTA", n}, {"ORDEMCARGA", 10}});
  Nota(4, 30, QStringLiteral("V"), {{"STATUSNOTA", "L"}, {"NUMNOTA", 4}, {"ORDEMCARGA", 11}});
  Titulo(1, 1, "900", 5);
  Titulo(2, 2, "900", 5);
  Titulo(3, 3, "901", 5);
  Titulo(4, 3, "902", 0);  // no account: no boleto
  Exec(QStringLiteral("UPDATE TSIUSU SET IMPNFCENTRAL = 'N'"));
  TfrmImprimeFaturamento f;
  EXPECT_FALSE(f.ImpNFCentral);
  f.pesIntervaloOCIni->setText(QStringLiteral("10"));
  f.pesIntervaloOCFim->setText(QStringLiteral("9"));
  EXPECT_EQ(dvtest::MensagemDe([&] { f.btnAplicarClick(); }), QStringLiteral("\" &Ordem de Carga (*): \" inválido."));
  f.pesIntervaloOCFim->clear();
  EXPECT_EQ(dvtest::MensagemDe([&] { f.btnAplicarClick(); }),
            QStringLiteral("Intevalo de Ordem de Carga Inicial e Final devem ser informados."));
  EXPECT_EQ(dvtest::MensagemDe([&] { f.btnOKClick(); }), QStringLiteral("Não há dados selecionados para processar."));
  f.pesIntervaloOCFim->setText(QStringLiteral("10"));
  f.btnAplicarClick();
  ASSERT_EQ(f.dsetSingle->RecordCount(), 3);
  EXPECT_TRUE(dvtest::MensagemDe([&] { f.btnOKClick(); }).startsWith(QStringLiteral("É preciso selecionar")));
  f.chkImpDanfe->setChecked(true);
  EXPECT_EQ(dvtest::MensagemDe([&] { f.btnOKClick(); }), QStringLiteral("Impressão proibida pelo cadastro de usuário."));
  // Boletos and e-mails alone: generated, then each bank number once.
  f.chkImpDanfe->setChecked(false);
  f.chkImpBoletos->setChecked(true);
  f.chkEnvEmails->setChecked(true);
  ImpressaoRegistra::feitas.clear();
  ui_.script.shown.clear();
  f.btnOKClick();
  EXPECT_EQ(ImpressaoRegistra::feitas, (QStringList{QStringLiteral("agrupa:1,2,3"), QStringLiteral("nn:1:900-5"),
                                                    QStringLiteral("nn:3:901-5")}));
  ASSERT_EQ(ui_.script.shown.size(), 1u);
  EXPECT_EQ(ui_.script.shown.front().text, QStringLiteral("Foram impressos:\r\n000 DANFE(s)\r\n002 Boleto(s)\r\n003 Email(s)"));
  EXPECT_TRUE(f.mensagens->isVisible() || !f.isVisible());
  EXPECT_FALSE(dm->dba.InTransaction());
  // The reprint ticks the print and groups nothing.
  Exec(QStringLiteral("UPDATE TGFCAB SET AGRUPBOL = NULL"));
  ImpressaoRegistra::feitas.clear();
  f.chkImpBoletos->setChecked(false);
  f.chkEnvEmails->setChecked(false);
  f.chkReImpBoletos->setChecked(true);
  EXPECT_TRUE(f.chkImpBoletos->isChecked());
  f.btnOKClick();
  EXPECT_EQ(ImpressaoRegistra::feitas, (QStringList{QStringLiteral("nn:1:900-5"), QStringLiteral("nn:3:901-5")}));
  // A boleto that fails undoes the grouping of the run.
  f.chkReImpBoletos->setChecked(false);
  f.chkImpBoletos->setChecked(true);
  ImpressaoRegistra::falhaBoleto = true;
  EXPECT_EQ(dvtest::MensagemDe([&] { f.btnOKClick(); }), QStringLiteral("Impressora fora de linha."));
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE AGRUPBOL = 'A'")).toInt(), 0);
  if (!dvtest::PastaFotos().isEmpty()) {
    f.btnAplicarClick();
    f.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(dvtest::Foto(f, "impressao_faturamento.png"));
  }
}

// The search lists of the batch printing: the load orders of the companies
// with vehicle, carrier and region; the sales NF-e notes of the last seven
// days, by number or by partner (that column first); the choice goes to
// the filter.
TEST_P(HubActionsImpressao, ListasDePesquisaDoFaturamento) {
  TOP(30, QStringLiteral("V"), {{"ATUALEST", "N"}, {"ATUALFIN", 1}, {"NFE", "N"}});
  Exec(QStringLiteral("UPDATE TGFEMP SET NFE = '1'"));
  const QDate hoje = QDate::currentDate(), antiga = hoje.addDays(-30);
  Nota(1, 30, QStringLiteral("V"), {{"STATUSNOTA", "L"}, {"NUMNOTA", 101}, {"ORDEMCARGA", 10}, {"CODPARC", 1},
                                    {"DTNEG", Dt(hoje.year(), hoje.month(), hoje.day())}});
  Nota(2, 30, QStringLiteral("V"), {{"STATUSNOTA", "L"}, {"NUMNOTA", 102}, {"ORDEMCARGA", 10}, {"CODPARC", 1},
                                    {"DTNEG", Dt(antiga.year(), antiga.month(), antiga.day())}});
  Insere(QStringLiteral("TGFVEI"), {{"CODVEICULO", 7}, {"PLACA", "ABC1D23"}});
  Insere(QStringLiteral("TSIREG"), {{"CODREG", 5}, {"NOMEREG", "NORTE"}});
  Insere(QStringLiteral("TGFORD"), {{"CODEMP", 1}, {"ORDEMCARGA", 10}, {"CODVEICULO", 7}, {"CODREG", 5},
                                    {"SITUACAO", "A"}, {"TIPCARGA", "F"}});
  Insere(QStringLiteral("TGFORD"), {{"CODEMP", 1}, {"ORDEMCARGA", 11}});
  QStringList linhas;
  QString primeira;
  bool ultima = false;
  TfrmImprimeFaturamento::MostraPesquisa = [&](TfrmPesq& p) {
    db::DataSet* l = p.Lista();
    linhas.clear();
    primeira = l->Fields(0).FieldName();
    for (l->First(); !l->Eof(); l->Next()) {
      QStringList valores;
      for (int i = 0; i < l->FieldCount(); ++i) valores << l->Fields(i).AsString().trimmed();
      linhas << valores.join(QLatin1Char('|'));
    }
    if (ultima) l->Last(); else l->First();
    return static_cast<int>(ui::mrOk);
  };
  TfrmImprimeFaturamento f;
  f.PesquisaOrdem(f.pesIntervaloOCIni);
  ASSERT_EQ(linhas.size(), 2);
  EXPECT_TRUE(linhas[0].contains(QStringLiteral("|10|A|F|ABC1D23|")) && linhas[0].endsWith(QStringLiteral("|NORTE|1")))
      << linhas[0].toStdString();
  ultima = true;
  f.PesquisaOrdem(f.pesIntervaloOCFim);
  EXPECT_EQ(f.pesIntervaloOCIni->text(), QStringLiteral("10"));
  EXPECT_EQ(f.pesIntervaloOCFim->text(), QStringLiteral("11"));
  ultima = false;
  f.PesquisaNota(false);
  EXPECT_EQ(primeira, QStringLiteral("NUMNOTA"));
  ASSERT_EQ(linhas.size(), 1);  // the older note is not offered
  EXPECT_EQ(f.pesNumNota->text(), QStringLiteral("101"));
  f.PesquisaNota(true);
  EXPECT_EQ(primeira, QStringLiteral("CODPARC"));
  EXPECT_EQ(f.pesParceiro->text(), QStringLiteral("1"));
  TfrmImprimeFaturamento::MostraPesquisa = [](TfrmPesq& p) { return p.exec(); };
  f.btnAplicarClick();
  ASSERT_EQ(f.dsetSingle->RecordCount(), 1);
  EXPECT_EQ(f.dsetSingle->FieldByName(QStringLiteral("NUNOTA")).AsInteger(), 1);
}

// Product labels: the item's layout number and the marked notes go to the
// label dialog; the partner items stay disabled while no dialog exists.
TEST_P(HubActionsImpressao, EtiquetasPorLeiaute) {
  Pedido(1, 10);
  Pedido(2, 10);
  EtiquetasGravadas::pedidas.clear();
  RegistroFrmEtiqProduto::Registra([] { return new EtiquetasGravadas; });
  struct Volta {
    ~Volta() { RegistroFrmEtiqProduto::Registra({}); }
  } volta;
  auto h = HubP();
  const QList<QAction*> itens = h->popImprimirEtiquetas->actions();
  ASSERT_EQ(itens.size(), 19 + 1 + 9);
  EXPECT_EQ(itens[10]->text(), QStringLiteral("por Produtos (OS-214) (6x3cm 1 col)..."));
  EXPECT_TRUE(itens[10]->isEnabled());
  EXPECT_FALSE(itens[20]->isEnabled());
  Marca(*h, {2, 1});
  itens[10]->trigger();
  EXPECT_EQ(EtiquetasGravadas::pedidas, QStringList{QStringLiteral("10:(2,1)")});
  EXPECT_TRUE(h->Marcadas().isEmpty());
}

DV_DB_TEST_SUITE(HubActionsImpressao);

}  // namespace selecaoImpressao_test
