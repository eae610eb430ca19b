// The pending-releases window, the budget release dialog and the folder and
// file-name dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>

#include "base/TovQuery.h"
#include "base/componentes/TovGrade.h"
#include "base/security/filLibOrcamento.h"
#include "base/security/frmLiberacoesPendentes.h"
#include "base/security/frmNomeArqTexto.h"
#include "platform/db/GridModel.h"
#include "tests/base/security/LimitesTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

// Runs the pending-releases window and two dialogs over the suite's test database and compares
// what they show and store. Solicita writes requests into TSILIB, dated in days before hoje_, and
// Listados reads the window's query back as short texts, so a test states its rows and then the
// list it expects. A window shown modally blocks the call that opens it; a zero-delay timer queued
// beforehand checks and closes it from inside its event loop, and a visto flag proves that this
// ran. The file-name dialog is driven through its click handlers instead.
class LiberacoesPendentesTest : public LimitesTest {
 protected:
  void SetUp() override {
    LimitesTest::SetUp();
    // The server date may carry a time of day. Cutting it off makes hoje_ midnight, so hoje_ - n +
    // 0.6 falls on the intended day at whatever hour the test runs.
    hoje_ = std::floor(dm->DataServidor());
    Usuario(1, "BIA");
    Usuario(2, "CAIO");
  }
  // The defaults describe an open request: 100 asked, nothing released, on a TGFCAB note without a
  // total. Tests fill the struct by position, so the order of the fields must stay as it is.
  struct Pedido {
    int nuchave;
    int evento;
    int diasLib = -1;  // released that many days ago; -1: not released
    double atual = 100, liberado = 0;
    const char* tabela = "TGFCAB";
    double total = 0;
  };
  // A diasLib below 0 leaves the release time null and the releasing user 0; from 0 up, user 2
  // released it, so 0 means today. With diasLib 1 the time is hoje_ - 1 + 0.6, yesterday at 14:24.
  void Solicita(const Pedido& p) {
    Db().ExecSQL(
        QStringLiteral("INSERT INTO TSILIB (NUCHAVE, TABELA, EVENTO, SEQUENCIA, CODUSUSOLICIT, DHSOLICIT, VLRLIMITE, "
                       "VLRATUAL, VLRLIBERADO, CODUSULIB, DHLIB, VLRTOTAL) VALUES (:N, :T, :E, :S, 1, :D, 50, :A, :L, "
                       ":U, :DL, :TOT)"),
        {{"N", {p.nuchave, db::FieldType::Integer}},
         {"T", {QLatin1String(p.tabela), db::FieldType::String}},
         {"E", {p.evento, db::FieldType::Integer}},
         {"S", {++seq_, db::FieldType::Integer}},
         {"D", {os::ToQDateTime(hoje_ - 10), db::FieldType::DateTime}},
         {"A", {p.atual, db::FieldType::Float}},
         {"L", {p.liberado, db::FieldType::Float}},
         {"U", {p.diasLib < 0 ? 0 : 2, db::FieldType::Integer}},
         // Released in the afternoon of that day.
         {"DL", {p.diasLib < 0 ? QVariant() : QVariant(os::ToQDateTime(hoje_ - p.diasLib + 0.6)), db::FieldType::DateTime}},
         {"TOT", {p.total, db::FieldType::Float}}});
  }
  // "nuchave/evento" of the rows listed.
  static QStringList Listados(TfrmLiberacoesPendentes& j) {
    QStringList r;
    db::Query& q = *j.queLiberacoes;
    // AbrePendentes closes the query when nothing is pending; an empty list is the answer then,
    // with no walk over a closed query.
    if (!q.Active()) return r;
    // This moves the window's own cursor and leaves it on the last row, which matters to a caller
    // that reads fields afterwards.
    for (q.First(); !q.Eof(); q.Next())
      r << QStringLiteral("%1/%2").arg(q.FieldByName(QStringLiteral("NUCHAVE")).AsInteger()).arg(q.FieldByName(QStringLiteral("EVENTO")).AsInteger());
    return r;
  }
  TDateTime hoje_ = 0;
  int seq_ = 0;
};
DV_DB_TEST_SUITE(LiberacoesPendentesTest);

TEST_P(LiberacoesPendentesTest, PendingRowsAndTheToleranceOfCreditReleases) {
  Solicita({100, 3, 1, 100, 80});      // credit released below the request yesterday
  Solicita({100, 3, 3, 100, 80});      // ... three days ago: valid no longer
  Solicita({100, 8, 4, 100, 80});      // overdue request released four days ago
  Solicita({100, 4, 1, 100, 80});      // another event released yesterday below the request
  Solicita({100, 5, 1, 100, 100});     // released in full: not pending
  Solicita({100, 6});                  // not released yet
  Solicita({100, 7, -1, 100, 0, "TGFFIN"});  // a title's request
  Solicita({200, 9, -1, 100, 0, "TGFITE"});  // an item of the second group
  Solicita({300, 9});                  // another note
  Inteiro("DIASTOLCREATR", 3);
  TfrmLiberacoesPendentes j;
  // The text closes one parenthesis and opens another, so it names two groups of notes. Note 101
  // has no requests, and 200 comes from the second group.
  ASSERT_TRUE(j.AbrePendentes(QStringLiteral("100,101) OR NUCHAVE IN (200")));
  // 100/3 appears once although two such rows were stored, so the tolerance drops one of them.
  // 100/7 is missing because it belongs to TGFFIN, and 300/9 because the note was not asked for.
  EXPECT_EQ(Listados(j), (QStringList{"100/3", "100/4", "100/6", "100/8", "200/9"}));
  // Listados left the cursor on the last row, 200/9, so the event shown is 9.
  EXPECT_EQ(j.queLiberacoes->FieldByName(QStringLiteral("EVENTO")).DisplayText(), QStringLiteral("09-Tempo Inativo"));
  EXPECT_EQ(j.queLiberacoes->FieldByName(QStringLiteral("NOMESOLICIT")).AsString(), QStringLiteral("BIA"));
  // Nothing pending: the list closes.
  EXPECT_FALSE(j.AbrePendentes(QStringLiteral("999")));
  EXPECT_FALSE(j.queLiberacoes->Active());
  // Only note numbers reach the SQL text.
  EXPECT_FALSE(dvtest::MensagemDe([&] { j.AbrePendentes(QStringLiteral("100) OR 1=1 OR NUCHAVE IN (200")); }).isEmpty());
  EXPECT_FALSE(dvtest::MensagemDe([&] { j.AbrePendentes(QStringLiteral("100;DELETE FROM TSILIB")); }).isEmpty());
  // Nine calls of Solicita gave nine rows, and the refused texts must not have removed any.
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TSILIB")), 9);
}

// DIASTOLCREATR is not set here. Both requests were granted 80 of 100, one yesterday and one
// today, so 20 is still missing on each and both are listed.
TEST_P(LiberacoesPendentesTest, WithoutToleranceEveryPendingReleaseIsListed) {
  Solicita({100, 3, 1, 100, 80});
  Solicita({100, 8, 0, 100, 80});
  TfrmLiberacoesPendentes j;
  ASSERT_TRUE(j.AbrePendentes(QStringLiteral("100")));
  EXPECT_EQ(Listados(j), (QStringList{"100/3", "100/8"}));
}

TEST_P(LiberacoesPendentesTest, WindowShownOnlyWithPendingReleases) {
  // With no request stored the call must return without opening a window; one opened here would
  // block, as no timer is queued to close it.
  EXPECT_FALSE(MostraLiberacoesPendentes(QStringLiteral("100")));
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

  // Stored in the order 2, 3, 1 but read back by event as 1, 2, 3, which the percentages expected
  // below depend on.
  Solicita({100, 2, -1, 5, 0, "TGFCAB", 50});  // a percentage event: 10 % of the total
  Solicita({100, 3, -1, 5, 0, "TGFCAB", 50});  // a value event
  Solicita({100, 1, -1, 5, 0, "TGFCAB", 0});   // a percentage event without a total
  bool visto = false;
  QTimer::singleShot(0, [&] {
    auto* j = qobject_cast<TfrmLiberacoesPendentes*>(QApplication::activeModalWidget());
    // A failed assertion leaves the lambda, not the test, which is why visto is checked again
    // after the call.
    ASSERT_NE(j, nullptr);
    visto = true;
    EXPECT_EQ(j->windowTitle(), QStringLiteral("Liberações Pendentes"));
    db::Query& q = *j->queLiberacoes;
    QStringList perc;
    for (q.First(); !q.Eof(); q.Next())
      perc << (q.FieldByName(QStringLiteral("PERCSOLIC")).IsNull() ? QStringLiteral("-")
                                                                   : QString::number(q.FieldByName(QStringLiteral("PERCSOLIC")).AsFloat()));
    // Event 1 has a total of 0 and gets no percentage, event 2 gives 5 / 50 * 100 = 10, and event
    // 3 stays null even with a total of 50.
    EXPECT_EQ(perc, (QStringList{"-", "10", "-"}));
    QStringList titulos;
    db::GridModel* m = j->grdPendentes->Modelo();
    for (int c = 0; c < m->columnCount(); ++c) titulos << m->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titulos.mid(0, 6), (QStringList{"Nro Único", "Evento", "Solicitante", "Cód.Solicitante", "% Limite", "% Solic."}));
    FotoLimites(*j, "frmLiberacoesPendentes.png");
    j->btnSair->click();
    EXPECT_FALSE(q.Active());
  });
  EXPECT_TRUE(MostraLiberacoesPendentes(QStringLiteral("100")));
  EXPECT_TRUE(visto);
}

TEST_P(LiberacoesPendentesTest, BudgetReleaseDialog) {
  Db().ExecSQL(QStringLiteral("INSERT INTO TGMTRA (NUMTRANSF, SEQUENCIA, NUNOTA, TIPO, VALOR) VALUES (1, 1, 100, 'I', 30)"));
  TTovQuery movimentos(nullptr, &Db());
  movimentos.setObjectName(QStringLiteral("queMovimentos"));
  // Makes the result editable, so that the Post made inside the dialog reaches TGMTRA.
  movimentos.RequestLive = true;
  movimentos.SQL << QStringLiteral("SELECT NUMTRANSF, SEQUENCIA, TIPO, VALOR, OBSERVACAO FROM TGMTRA WHERE NUNOTA = 100");
  // An entry for the dialog to replace: while it is open, ControlType must hold the TIPO line
  // alone.
  movimentos.ControlType << QStringLiteral("VALOR;CheckBox;1;0");
  movimentos.Open();
  // The dialog's grid gives a read-only column a background of its own; TIPO stays editable and
  // must have none.
  movimentos.FieldByName(QStringLiteral("VALOR")).ReadOnly = true;
  for (int resposta : {ui::mrOk, ui::mrCancel}) {
    bool visto = false;
    QTimer::singleShot(0, [&] {
      QPointer<TfilLibOrcamento> d = qobject_cast<TfilLibOrcamento*>(QApplication::activeModalWidget());
      ASSERT_FALSE(d.isNull());
      visto = true;
      EXPECT_EQ(d->windowTitle(), QStringLiteral("Solicitação de Liberação de Orçamento"));
      EXPECT_EQ(movimentos.ControlType, QStringList{QStringLiteral("TIPO;CustomEdit;looTipo")});
      QStringList itens;
      for (int i = 0; i < d->looTipo->count(); ++i)
        itens << d->looTipo->itemText(i) + QLatin1Char('=') + d->looTipo->itemData(i).toString();
      EXPECT_EQ(itens, (QStringList{"Antecipação=A", "Suplementação=S", "Transferência=T", "Indefinido=I"}));
      db::GridModel* m = d->grdMovimentos->Modelo();
      // Column numbers follow the SELECT: NUMTRANSF 0, SEQUENCIA 1, TIPO 2, VALOR 3. A change in
      // the SELECT's order has to be repeated here.
      const int colTipo = 2, colValor = 3;
      EXPECT_TRUE(m->data(m->index(0, colValor), Qt::BackgroundRole).isValid());
      EXPECT_FALSE(m->data(m->index(0, colTipo), Qt::BackgroundRole).isValid());
      if (resposta == ui::mrOk) {
        d->grdMovimentos->GravaEscolha(m->index(0, colTipo), QStringLiteral("S"), QStringLiteral("Suplementação"));
        movimentos.Post();
        d->btnOK->click();
      } else {
        d->btnCancela->click();
      }
    });
    EXPECT_EQ(TfilLibOrcamento::ConfirmaSolicitacao(movimentos), resposta == ui::mrOk);
    EXPECT_TRUE(visto);
  }
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT TIPO FROM TGMTRA WHERE NUMTRANSF = 1")).toString(), QStringLiteral("S"));
}

TEST_P(LiberacoesPendentesTest, FolderAndFileNameDialog) {
  QTemporaryDir pasta;
  // Must be set before the dialog is built, because its folder field starts from this value.
  dm->DiretorioTemp = pasta.path();
  TfrmNomeArqTexto d;
  const QString sep = QDir::separator();
  EXPECT_EQ(d.Diretorio(), QDir::toNativeSeparators(pasta.path()) + sep);
  EXPECT_EQ(d.windowTitle(), QStringLiteral("Informações de Nome de Arquivo"));
  d.ediDiretorio->clear();
  // A file name is given so that the empty folder alone causes the refusal; the next step swaps
  // the two.
  d.SetArquivo(QStringLiteral("achados.txt"));
  EXPECT_EQ(dvtest::MensagemDe([&] { d.btnOKClick(); }), QStringLiteral("Informe o Diretório corretamente."));
  d.ediDiretorio->setText(QStringLiteral("/tmp/saida"));
  d.SetArquivo(QString());
  EXPECT_EQ(dvtest::MensagemDe([&] { d.btnOKClick(); }), QStringLiteral("Informe o Nome do Arquivo corretamente."));
  EXPECT_NE(d.result(), ui::mrOk);
  d.SetArquivo(QStringLiteral("achados.txt"));
  d.btnOKClick();
  EXPECT_EQ(d.result(), ui::mrOk);
  // The folder was typed without a final separator and comes back with one, so a file name can be
  // appended directly.
  EXPECT_EQ(d.Diretorio(), QStringLiteral("/tmp/saida") + sep);
  EXPECT_EQ(d.Arquivo(), QStringLiteral("achados.txt"));
  // The browse button goes through the dialogs' seam.
  script.script.Push(ui::mrOk, QStringLiteral("/tmp/outra"));
  // The queued answer takes the place of the user's choice: /tmp/outra replaces the /tmp/saida
  // typed before.
  d.btnDiretorioClick();
  EXPECT_EQ(d.Diretorio(), QStringLiteral("/tmp/outra") + sep);
}

}  // namespace
