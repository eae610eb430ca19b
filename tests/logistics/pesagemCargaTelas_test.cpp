// "Pesagem e Conferência" opened from the main window's menu with the
// user's right, its pages, the reading dialog driven on the serial scale
// simulated on a pseudo-terminal, the choice of other entries and the
// filter, each photographed.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabWidget>

#include "base/TovQuery.h"
#include "base/componentes/TovEdit.h"
#include "base/forms/frmPrincipal.h"
#include "base/frmFiltros.h"
#include "base/security/modeloMenu.h"
#include "base/servicos/IFrmPesq.h"
#include "logistics/weighing/balanca.h"
#include "logistics/weighing/forms/frmPesConfOC.h"
#include "platform/devices/BalancaSimulada.h"
#include "platform/os/SettingsStore.h"
#include "platform/ui/ClassRegistry.h"
#include "tests/logistics/PesagemCargaTest.h"
#include "tests/support/Fotos.h"

namespace pesagemCargaTelas_test {

// The search window answered by the test: the row whose first column holds
// the value.
class PesqTeste : public TServicoPesq {
 public:
  using TServicoPesq::TServicoPesq;
  // Static because the registered factory builds the search object itself; the test can only pass
  // the value through the class, and must do so before the search opens.
  static inline QVariant valor;
  // Shows no window. Locate leaves the list on the matching row for the caller to read, and a
  // value that isn't found answers as a cancelled search.
  int Pesquisa(QWidget*, db::DataSet& lista, const QString&, const std::function<int(TfrmPesq&)>&) override {
    return lista.Locate({lista.Fields(0).FieldName()}, {valor}) ? ui::mrOk : ui::mrCancel;
  }
};

// Joins the simulated scale, the menu model and the database of the base fixture, so that each
// test can open the window from the menu and weigh through its own dialog.
class LoadOrderWeighingTelas : public PesagemCargaTest {
 protected:
  void SetUp() override {
    PesagemCargaTest::SetUp();
    RegistraTelaPesConfOC(modelo);
    Exec(QStringLiteral("UPDATE TGFTPE SET PERMITEDEVOL = 'S' WHERE CODTIPOPESAGEM = 3"));
    // The window knows its scale only as COM1; this setting leads that name to the simulated
    // device, which already exists because it is a member of the fixture.
    os::SettingsStore::WriteString(QStringLiteral("Balanca"), QStringLiteral("COM1"), escala.Dispositivo());
    balanca::SalvaConfig(balanca::CaminhoConfig(balanca::kArquivoPeso), balanca::AcessoDireto, {});
  }
  // The settings entry and the registered class live outside the fixture and would reach later
  // tests. User and rights are reset here as well, because the first test changes them and may
  // stop early at a failed ASSERT.
  void TearDown() override {
    os::SettingsStore::DeleteValue(QStringLiteral("Balanca"), QStringLiteral("COM1"));
    ui::RemoveClasse(QStringLiteral("TfrmPesConfOC"));
    dm->CodUsuLogado = 0;
    dm->ListaAcessos.clear();
    PesagemCargaTest::TearDown();
  }
  // Returns null when the menu has no entry for the window, which is how a missing right shows,
  // and also when the active window is of another class.
  TfrmPesConfOC* Abre(TfrmPrincipal& principal) {
    for (QAction* a : principal.EntradasDeTela())
      if (a->property("NomeClasse").toString() == QLatin1String("TfrmPesConfOC")) {
        a->trigger();
        QApplication::processEvents();
        QMdiSubWindow* sub = principal.mdiArea->activeSubWindow();
        return sub ? qobject_cast<TfrmPesConfOC*>(sub->widget()) : nullptr;
      }
    return nullptr;
  }
  // Sends a frame to the dialog's open scale and waits until it is read.
  bool Envia(TfrmGetPeso& d, const char* quadro) {
    if (!d.Conexao()) return false;
    // The log is measured before sending; measured afterwards, a frame already read would be
    // counted as old and the wait would run to its end.
    const qsizetype antes = d.Conexao()->Log().size();
    escala.Envia(quadro);
    QDeadlineTimer prazo(2000);
    // Events are processed while waiting, because the reading arrives through the event loop; the
    // two-second limit keeps a lost frame from hanging the test.
    while (d.Conexao()->Log().size() == antes && !prazo.hasExpired())
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    return d.Conexao()->Log().size() > antes;
  }
  dispositivos::TBalancaSerialSimulada escala;
  TModeloMenu modelo;
};

// Follows one weighing of type 3 over load order 50 through the window: a tare from the scale
// brings status "C", a refused reading leaves it there, and a gross typed by hand brings "E". The
// steps build on each other, since the conferences, the other entry and the second reading all
// need the stored tare.
TEST_P(LoadOrderWeighingTelas, RegistroPaginasLeituraEOutrasEntradas) {
  const qint64 n = NovaPesagem(3, 50);
  dm->CodUsuLogado = 5;
  dm->GerenteCentral = false;  // no access letter "E": no typed weights
  dm->ListaAcessos = QStringList{QStringLiteral("TFRMPESCONFOC=000000")};
  {
    TfrmPrincipal semDireito(nullptr, &modelo);
    EXPECT_EQ(Abre(semDireito), nullptr);
  }
  // The rights are changed before the second main window is built, so its menu is made with them.
  dm->ListaAcessos = QStringList{QStringLiteral("TFRMPESCONFOC=111100")};
  TfrmPrincipal principal(nullptr, &modelo);
  principal.resize(1100, 720);
  principal.show();
  TfrmPesConfOC* f = Abre(principal);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->windowTitle(), QStringLiteral("Pesagem e Conferência"));
  EXPECT_EQ(f->lblStatus->text(), QStringLiteral("Sem pesagem"));
  // A load-order type: the load order is typed, the note is not.
  EXPECT_TRUE(f->pesOC->isVisible());
  EXPECT_FALSE(f->pesNota->isVisible());
  dvtest::Foto(principal, "pesagem_conferencia.png");
  // A new header of the same vehicle is refused; of another it is stored,
  // with the vehicle's default driver.
  {
    ui::ScopedScript roteiro;
    f->dsetSingle->Append();
    // Vehicle 3 is already on the open weighing n, so the Post below must fail and name that
    // number.
    f->dsetSingle->FieldByName(QStringLiteral("CODVEICULO")).SetAsInteger(3);
    // Called directly, as no control is left here to start it; driver 8 must come from the
    // vehicle.
    f->PreencheMotorista();
    EXPECT_EQ(f->dsetSingle->FieldByName(QStringLiteral("CODMOTORISTA")).AsInteger(), 8);
    f->dsetSingle->FieldByName(QStringLiteral("CODEMP")).SetAsInteger(1);
    f->dsetSingle->FieldByName(QStringLiteral("CODTIPOPESAGEM")).SetAsInteger(5);
    try {
      f->dsetSingle->Post();
      ADD_FAILURE();
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), QStringLiteral("Veículo informado já está em uso na pesagem [%1]").arg(n));
    }
    // The vehicle chosen in the search window.
    RegistroPesq::Registra([] { return new PesqTeste(nullptr); });
    // From here the search answers with vehicle 4. The refused record is still being inserted, so
    // changing its vehicle is enough for the next Post to store it.
    PesqTeste::valor = 4;
    f->looVeiculoCustomDlg();
    // Removes the factory, so later searches are not answered by the test.
    RegistroPesq::Registra({});
    EXPECT_EQ(f->dsetSingle->FieldByName(QStringLiteral("CODVEICULO")).AsInteger(), 4);
    f->dsetSingle->Post();
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFPEC WHERE CODVEICULO = 4 AND STATUS = 'S'")).toInt(), 1);
    EXPECT_FALSE(f->pesOC->isVisible());
    // Returns to weighing n; otherwise the readings below would go to the header just stored for
    // vehicle 4.
    f->dsetSingle->Locate({QStringLiteral("NUPESAGEM")}, {QVariant(n)});
  }

  // A tare read from the scale in the dialog.
  int vezes = 0;
  // Takes the place of showing the dialog: the function drives it and hands back its result, which
  // the window then treats as the user's answer.
  f->MostraLeitura = [&](TfrmGetPeso& d) {
    ++vezes;
    d.show();
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Pesagem"));
    EXPECT_FALSE(d.chkPesagemManual->isVisible());
    EXPECT_EQ(d.lblSequencia->text(), QStringLiteral("1"));
    // The first six of the twelve digits are the weight: 005000 is read as 5000.
    EXPECT_TRUE(Envia(d, "P005000000000\r\n"));
    EXPECT_EQ(d.ediTara->text(), QStringLiteral("5000"));
    // The forecast is the net weight expected. With a tare of 5,000 it calls for a gross of
    // 16,000, the figure typed further down.
    EXPECT_EQ(d.ediPrevisto->text(), QStringLiteral("11.000,00"));
    dvtest::Foto(d.grab(), "pesagem_leitura.png");
    d.btnOK->click();
    return d.result();
  };
  f->pagDBN1->setCurrentWidget(f->tbsPesagens);
  f->btnPesar->click();
  QApplication::processEvents();
  EXPECT_EQ(vezes, 1);
  EXPECT_EQ(Status(n), QStringLiteral("C"));
  EXPECT_EQ(f->queTGFPEI->RecordCount(), 1);
  EXPECT_EQ(f->lblStatus->text(), QStringLiteral("Carregamento"));
  dvtest::Foto(principal, "pesagem_pesagens.png");
  // The exit conferences generated for the load order's notes.
  f->pagDBN1->setCurrentWidget(f->tbsSaida);
  EXPECT_EQ(f->queSaidas->RecordCount(), 3);
  dvtest::Foto(principal, "pesagem_saidas.png");
  // Ticked in the grid: stored on the weighing's row.
  f->queSaidas->First();
  f->queSaidas->Edit();
  // The grid's text "Sim" is stored as 'S'; the count below must be 1, so the other two rows stay
  // unticked.
  f->queSaidas->FieldByName(QStringLiteral("CONFERIDOSAI")).SetText(QStringLiteral("Sim"));
  f->queSaidas->Post();
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFPED WHERE NUPESAGEM = :N AND CONFERIDOSAI = 'S'"),
                  {{QStringLiteral("N"), {n}}})
                .toInt(),
            1);
  f->pagDBN1->setCurrentWidget(f->tbsEntrada);
  dvtest::Foto(principal, "pesagem_entradas.png");
  f->pagDBN1->setCurrentWidget(f->tbsOutras);

  // Other entries: a sales note found by its number, one item taken.
  {
    TfrmPesqNotaPes sel(*f->Pesagem, n, 1, f);
    sel.show();
    // Notes older than DIASNOTAPESVND days are not offered.
    Exec(QStringLiteral("UPDATE TGFCAB SET DTNEG = :D WHERE NUNOTA = 310"),
         {{QStringLiteral("D"), {QDate::currentDate().addDays(-31)}}});
    sel.pesChave->setText(QStringLiteral("1310"));
    {
      ui::ScopedScript roteiro;
      // At 31 days the note is refused with a message, and at 30 days, set next, it is offered:
      // the limit itself is still inside.
      sel.btnAplicar->click();
      EXPECT_EQ(roteiro.script.Texts().join(QLatin1Char('|')), QStringLiteral("Linha não encontrada!"));
    }
    Exec(QStringLiteral("UPDATE TGFCAB SET DTNEG = :D WHERE NUNOTA = 310"),
         {{QStringLiteral("D"), {QDate::currentDate().addDays(-30)}}});
    sel.btnAplicar->click();
    ASSERT_EQ(sel.queNotas->RecordCount(), 1);
    EXPECT_EQ(sel.queItens->RecordCount(), 2);
    dvtest::Foto(sel.grab(), "pesagem_outras_selecao.png");
    // The note has two items. Only the last is taken by the double click, and its quantity of 2 is
    // what the weighing's row must show afterwards.
    sel.queItens->Last();
    sel.wwDBGrid1DblClick();
    EXPECT_TRUE(sel.Incluiu);
  }
  // Reads the detail lists again, since the entry was added by a separate dialog.
  f->AbreDetalhes();
  EXPECT_EQ(f->queOutrasEnt->RecordCount(), 1);
  dvtest::Foto(principal, "pesagem_outras.png");
  EXPECT_EQ(
      Valor(QStringLiteral("SELECT QTD FROM TGFPED WHERE NUPESAGEM = :N AND TIPO = 'I'"), {{QStringLiteral("N"), {n}}})
          .toDouble(),
      2.0);

  // A reading that cannot be stored keeps the dialog open, and the cycle
  // stops there.
  Exec(QStringLiteral("UPDATE TGFPED SET CONFERIDOSAI = 'S' WHERE NUPESAGEM = :N"), {{QStringLiteral("N"), {n}}});
  {
    ui::ScopedScript roteiro;
    f->MostraLeitura = [&](TfrmGetPeso& d) {
      d.show();
      // Text that is not a number makes the storing fail. The dialog must stay visible, no gross
      // may reach the table and the status must remain "C".
      d.ediPesoBruto->setText(QStringLiteral("ERRO"));
      d.btnOK->click();
      EXPECT_TRUE(d.isVisible());
      return d.result();
    };
    f->btnPesar->click();
    EXPECT_TRUE(roteiro.script.Texts().join(QLatin1Char('|')).contains(QStringLiteral("não foi gravada")));
  }
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFPEI WHERE NUPESAGEM = :N AND BRUTO IS NOT NULL"),
                  {{QStringLiteral("N"), {n}}})
                .toInt(),
            0);
  EXPECT_EQ(Status(n), QStringLiteral("C"));
  // With access letter "E" the gross is typed by hand.
  dm->GerenteCentral = true;
  f->MostraLeitura = [&](TfrmGetPeso& d) {
    d.show();
    EXPECT_TRUE(d.chkPesagemManual->isVisible());
    // The tare is already stored, so typing by hand opens only the gross field.
    d.chkPesagemManual->click();
    EXPECT_TRUE(d.ediPesoBruto->isEnabled());
    EXPECT_FALSE(d.ediTara->isEnabled());
    // 16,000 less the tare of 5,000 gives a net of 11,000, equal to the forecast, so the
    // difference is zero.
    d.ediPesoBruto->setText(QStringLiteral("16000"));
    EXPECT_EQ(d.ediPesoLiq->text(), QStringLiteral("11.000,00"));
    EXPECT_EQ(d.ediDiferenca->text(), QStringLiteral("0,00"));
    dvtest::Foto(d.grab(), "pesagem_leitura_manual.png");
    d.btnOK->click();
    return d.result();
  };
  f->btnPesar->click();
  // A typed weight must leave its mark on the row, telling it from one read off the scale.
  EXPECT_EQ(Valor(QStringLiteral("SELECT PESMANUAL FROM TGFPEI WHERE NUPESAGEM = :N AND BRUTO = 16000"),
                  {{QStringLiteral("N"), {n}}})
                .toString(),
            QStringLiteral("S"));
  EXPECT_EQ(Status(n), QStringLiteral("E"));
  EXPECT_EQ(f->lblStatus->text(), QStringLiteral("Entrega"));

  // The filter of the list.
  f->btnFiltrar->click();
  QApplication::processEvents();
  EXPECT_TRUE(f->Filtros->isVisible());
  dvtest::Foto(f->Filtros->grab(), "pesagem_filtro.png");
  f->Filtros->reject();
  // The inner windows are closed and their events processed while the main window and the menu
  // model still exist.
  principal.mdiArea->closeAllSubWindows();
  QApplication::processEvents();
}

// The first weighing typed on an empty window: its link is checked against
// the company's open load orders.
TEST_P(LoadOrderWeighingTelas, PrimeiraPesagemNaJanelaVazia) {
  TfrmPrincipal principal(nullptr, &modelo);
  principal.show();
  TfrmPesConfOC* f = Abre(principal);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->dsetSingle->IsEmpty());
  EXPECT_FALSE(f->btnTicket->isEnabled());
  ui::ScopedScript roteiro;
  db::DataSet& d = *f->dsetSingle;
  d.Append();
  // Everything is valid except load order 51, so the error raised by Post can only come from that
  // link.
  for (const auto& [campo, valor] :
       {std::pair{"CODVEICULO", 3}, {"CODMOTORISTA", 8}, {"CODEMP", 1}, {"CODTIPOPESAGEM", 1}, {"ORDEMCARGA", 51}})
    d.FieldByName(QLatin1String(campo)).SetAsInteger(valor);
  try {
    d.Post();
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Linha não encontrada!"));
  }
  // The failed Post keeps the record in insertion, so correcting this one field is enough; the
  // other values are not typed again.
  d.FieldByName(QStringLiteral("ORDEMCARGA")).SetAsInteger(50);
  d.Post();
  // No condition is needed, as the list began empty and this is the only header. Its number,
  // status and TIPOPESAGEM were not typed here, so they must come from the storing.
  const QVariantMap c =
      conv::Linha(dm->dba, QStringLiteral("SELECT NUPESAGEM, STATUS, TIPOPESAGEM, ORDEMCARGA FROM TGFPEC"));
  EXPECT_GT(conv::Inteiro(c, "NUPESAGEM"), 0);
  EXPECT_EQ(conv::Texto(c, "STATUS"), QStringLiteral("S"));
  EXPECT_EQ(conv::Texto(c, "TIPOPESAGEM"), QStringLiteral("S"));
  EXPECT_EQ(conv::Inteiro(c, "ORDEMCARGA"), 50);
  EXPECT_TRUE(f->pesOC->parentWidget()->isVisible());
  EXPECT_EQ(f->lblStatus->text(), QStringLiteral("Sem pesagem"));
  principal.mdiArea->closeAllSubWindows();
  QApplication::processEvents();
}

// A deviation on the window: the release is asked and holds the weighing;
// once approved, the next reading finishes it and the ticket may print.
TEST_P(LoadOrderWeighingTelas, DesvioLiberadoNaTela) {
  // This test ticks no notes, so the exit conference is turned off for the type and the weighing
  // can reach "F".
  Exec(QStringLiteral("UPDATE TGFTPE SET CONFERESAIDA = 'N' WHERE CODTIPOPESAGEM = 1"));
  const qint64 n = NovaPesagem(1, 50);
  TfrmPrincipal principal(nullptr, &modelo);
  principal.resize(1100, 720);
  principal.show();
  TfrmPesConfOC* f = Abre(principal);
  ASSERT_NE(f, nullptr);
  f->pagDBN1->setCurrentWidget(f->tbsPesagens);
  // Makes one whole reading with a typed weight and returns the messages shown, joined by "|"; an
  // empty text means that none appeared. The weight goes to the tare or the gross field according
  // to what the dialog decided, so the same call serves both readings.
  auto pesa = [&](const char* peso) {
    f->MostraLeitura = [&, peso](TfrmGetPeso& d) {
      d.chkPesagemManual->setChecked(true);
      // In Qt, setChecked does not emit clicked, so the click handler has to be called by hand.
      d.chkPesagemManualClick(true);
      (d.Leitura.decisao.tara ? d.ediTara : d.ediPesoBruto)->setText(QString::fromLatin1(peso));
      d.btnOK->click();
      return d.result();
    };
    // A new script for each call, so the returned messages belong to this reading alone.
    ui::ScopedScript roteiro;
    f->btnPesar->click();
    return roteiro.script.Texts().join(QLatin1Char('|'));
  };
  EXPECT_EQ(pesa("5000"), QString());
  // 15,200 less 5,000 is 10,200 net against 10,000 of notes, 2 % over where 1 % is allowed: the
  // reading is accepted without a message, but a release is requested.
  EXPECT_EQ(pesa("15200"), QString());
  EXPECT_EQ(SolicitacaoPesagemTeste::vezes, 1);
  EXPECT_EQ(f->lblStatus->text(), QStringLiteral("Aguardando liberação"));
  EXPECT_FALSE(f->btnTicket->isEnabled());
  // While the request is undecided, any further reading is answered with this message, whatever
  // its weight.
  EXPECT_EQ(pesa("15100"), QStringLiteral("Pesagem aguardando liberação."));
  Aprova(n, 1);
  // The same weight that was held now passes, because the release of row 1 has been approved.
  EXPECT_EQ(pesa("15200"), QString());
  EXPECT_EQ(Status(n), QStringLiteral("F"));
  EXPECT_EQ(f->lblStatus->text(), QStringLiteral("Finalizada"));
  EXPECT_TRUE(f->btnTicket->isEnabled());
  dvtest::Foto(principal, "pesagem_liberada.png");
  principal.mdiArea->closeAllSubWindows();
  QApplication::processEvents();
}

DV_DB_TEST_SUITE(LoadOrderWeighingTelas);

}  // namespace pesagemCargaTelas_test
