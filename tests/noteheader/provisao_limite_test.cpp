// The delivery-provision dialog: the user's grid layout and sort, the
// quantity masks and the cursor of a new row.
#include <gtest/gtest.h>

#include <QLabel>

#include "base/TovQuery.h"
#include "base/componentes/TovGrade.h"
#include "base/report/dmRelatImpressao.h"
#include "commercial/noteheader/frmProvEntrega.h"
#include "platform/db/Field.h"
#include "platform/db/GridModel.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "platform/report/Motor.h"
#include "platform/report/Saidas.h"
#include "platform/ui/Dialogs.h"
#include "tests/noteheader/ResumoTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace provisao_limite_test {

// Opens the delivery-provision dialog on one order item in a test database and works it through
// its live query queTGFDTP and its grid. Results are read back from labels, fields and tables. The
// user in dm->CodUsuLogado decides whose layout and sort are loaded, and FormCloseQuery stores
// them, so it must run before another dialog can find them. The quantity mask switch and the print
// preview hook are static and shared by all dialogs, so they are put back after use.
class HeaderDialogsProvisaoUsuarioTest : public ResumoTest {
 protected:
  // DECQTD 2 is what gives the product's mask its two decimals, as in "10,00". The item must exist
  // before a dialog is opened on it.
  void SetUp() override {
    ResumoTest::SetUp();
    Produto(1, {{"CODVOL", "UN"}, {"DECQTD", 2}});
    TOP(1, QStringLiteral("P"));
    Nota(800, 1, QStringLiteral("P"), {{"DTNEG", Dt(2026, 12, 1)}});
    Item(800, 1, 1, 10, 1, {{"CODVOL", "UN"}});
  }
  void TearDown() override {
    TfrmProvEntrega::MascaraQtdPorProduto = false;
    ResumoTest::TearDown();
  }
  // The last argument, false, opens the note as not confirmed; the test of the confirmed note
  // calls d.Abre itself to pass true.
  void Abre(TfrmProvEntrega& d, const QString& codVol = QStringLiteral("UN"), double qtdNeg = 10) {
    d.Abre(800, 1, 1, QStringLiteral("PRODUTO 1"), codVol, QStringLiteral(" "), qtdNeg, QDate(2026, 12, 1), false);
  }
  QString Conf(int codUsu, const char* form) {
    return Valor(QStringLiteral("SELECT CONF FROM TSICONF WHERE CODUSU = :U AND UPPER(FORM) = UPPER(:F)"),
                 {{QStringLiteral("U"), {codUsu, db::FieldType::Integer}},
                  {QStringLiteral("F"), {QString::fromLatin1(form), db::FieldType::String}}})
        .toString();
  }
};

// Each user keeps his own column order (key "EstUProvPed") and sort (form
// "EstUPrevPed"); a new row puts the cursor on the date wherever that column
// stands.
TEST_P(HeaderDialogsProvisaoUsuarioTest, LayoutEOrdemPorUsuario) {
  dm->CodUsuLogado = 7;
  {
    TfrmProvEntrega d(*dm);
    Abre(d);
    d.queTGFDTP->SetPosicaoCampo(d.queTGFDTP->FieldByName(QStringLiteral("QTD")), 0);
    d.griProvisaoTitleClick(QStringLiteral("QTD"));
    d.griProvisaoTitleClick(QStringLiteral("QTD"));  // the same column again: descending
    EXPECT_FALSE(d.OrdemCrescente());
    // QTD now stands in the first column, so a cursor that simply went to column 0 would land
    // there and not on the date.
    d.queTGFDTP->Append();
    ASSERT_NE(d.griProvisao->CampoAtual(), nullptr);
    EXPECT_EQ(d.griProvisao->CampoAtual()->FieldName(), QStringLiteral("DTPREVISTA"));
    // The unfinished row is dropped first, so that the close has only the layout and the sort to
    // store.
    d.queTGFDTP->Cancel();
    d.FormCloseQuery();
  }
  EXPECT_TRUE(Conf(7, "EstUProvPed").contains(QStringLiteral("C0=QTD"))) << Conf(7, "EstUProvPed").toStdString();
  const QString ordem = Conf(7, "EstUPrevPed");
  EXPECT_TRUE(ordem.contains(QStringLiteral("Coluna=QTD"))) << ordem.toStdString();
  EXPECT_TRUE(ordem.contains(QStringLiteral("OrdCrescente=N"))) << ordem.toStdString();

  dm->CodUsuLogado = 8;
  {
    // Another user: the columns in their own order.
    TfrmProvEntrega d(*dm);
    Abre(d);
    QStringList titulos;
    for (int c = 0; c < d.griProvisao->Modelo()->columnCount(); ++c)
      titulos << d.griProvisao->Modelo()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titulos, (QStringList{QStringLiteral("Nota"), QStringLiteral("Sequência"),
                                    QStringLiteral("Sequência Provisão"), QStringLiteral("Dt. Previsão"),
                                    QStringLiteral("Quantidade"), QStringLiteral("Qtde. Entregue")}));
    EXPECT_TRUE(d.OrdemCrescente());
    EXPECT_EQ(d.ColunaOrdem(), QStringLiteral("DTPREVISTA"));
  }
  dm->CodUsuLogado = 7;
  // A new dialog for user 7 shows that the stored settings are also read back, and that user 8 did
  // not disturb them.
  TfrmProvEntrega d(*dm);
  Abre(d);
  EXPECT_EQ(d.queTGFDTP->CampoNaPosicao(0).FieldName(), QStringLiteral("QTD"));
  EXPECT_FALSE(d.OrdemCrescente());
  EXPECT_EQ(d.ColunaOrdem(), QStringLiteral("QTD"));
}

// Quantities show in the product's mask in an alternative unit (converted),
// else in the product's mask when masks go by product, else in "_MQTD".
TEST_P(HeaderDialogsProvisaoUsuarioTest, MascarasDaQuantidade) {
  // A box holds 12 units, so the stored 1234.5 UN are 1234.5 / 12 = 102.875 CX. The mask rounds
  // this to "102,88" for display, while the text for editing keeps "102,875".
  Insere(QStringLiteral("TGFVOA"), {{"CODPROD", 1}, {"CODVOL", "CX"}, {"CONTROLE", " "}, {"QUANTIDADE", 12},
                                    {"DIVIDEMULTIPLICA", "M"}, {"ATIVO", "S"}});
  Insere(QStringLiteral("TGFDTP"), {{"NUNOTA", 800}, {"SEQUENCIA", 1}, {"SEQENTREGA", 1},
                                    {"DTPREVISTA", Dt(2026, 12, 5)}, {"QTD", 1234.5}, {"QTDENTREGUE", 0}});
  const struct {
    const char* nome;
    const char* mqtd;  // nullptr: no "_MQTD"
    bool porProduto;
    const char* codVol;
    double qtdNeg;
    const char *rotulo, *exibida, *editada;
  } casos[] = {
      {"sem mascara", nullptr, false, "UN", 10, "Qtde. Neg.: 10 UN", "1234,5", "1234,5"},
      {"_MQTD", "#,##0.000", false, "UN", 10, "Qtde. Neg.: 10,000 UN", "1.234,500", "1234,5"},
      {"por produto", "#,##0.000", true, "UN", 10, "Qtde. Neg.: 10,00 UN", "1.234,50", "1234,5"},
      {"unidade alternativa", "#,##0.000", false, "CX", 3, "Qtde. Neg.: 3,00 CX", "102,88", "102,875"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // Removes the mask left by the previous case, so that a null mqtd really runs without the
    // parameter.
    Exec(QStringLiteral("DELETE FROM TSIPAR WHERE CHAVE = '_MQTD'"));
    if (c.mqtd) ParamTexto(QStringLiteral("_MQTD"), QString::fromLatin1(c.mqtd));
    TfrmProvEntrega::MascaraQtdPorProduto = c.porProduto;
    TfrmProvEntrega d(*dm);
    Abre(d, QString::fromLatin1(c.codVol), c.qtdNeg);
    // The negotiated quantity is already in the unit passed to Abre, so it gets the mask but no
    // conversion: 3 CX reads "3,00 CX".
    EXPECT_EQ(d.lblQtdNeg->text(), QString::fromUtf8(c.rotulo));
    const db::Field& qtd = d.queTGFDTP->FieldByName(QStringLiteral("QTD"));
    EXPECT_EQ(qtd.DisplayText(), QString::fromUtf8(c.exibida));
    EXPECT_EQ(qtd.Text(), QString::fromUtf8(c.editada));
  }
}

// Printing a row still being typed asks first: No cancels the listing, Yes
// posts the row and lists it.
TEST_P(HeaderDialogsProvisaoUsuarioTest, ImprimeConfirmaLinhaEmEdicao) {
  const auto antes = TdmRelatImpressao::ExibePreview;
  QString titulo;
  int linhas = -1;
  // Runs the report into a text dump instead of a preview and counts the lines of its detail band.
  // If the report is not reached, titulo stays empty and linhas stays -1.
  TdmRelatImpressao::ExibePreview = [&](rel::Relatorio& r) {
    titulo = r.titulo;
    rel::SaidaDespejo saida;
    rel::Motor(r).Imprime(saida);
    linhas = saida.resultado.count(QStringLiteral(";QRBandRows;"));
  };
  TfrmProvEntrega d(*dm);
  Abre(d);
  db::Query& q = *d.queTGFDTP;
  q.Append();
  q.FieldByName(QStringLiteral("DTPREVISTA")).SetAsDateTime(os::EncodeDate(2026, 12, 2));
  q.FieldByName(QStringLiteral("QTD")).SetText(QStringLiteral("4"));
  // The answer is queued before the call, because the question is asked inside Imprime.
  ui_.script.Push(ui::mrNo);
  EXPECT_EQ(dvtest::MensagemDe([&] { d.Imprime(false); }), QStringLiteral("Cancelado a pedido do usuário."));
  // After No the typed row must still be in insert state, so nothing the user entered is lost.
  EXPECT_EQ(q.State(), db::DataSetState::Insert);
  EXPECT_TRUE(titulo.isEmpty());
  ui_.script.Push(ui::mrYes);
  EXPECT_EQ(dvtest::MensagemDe([&] { d.Imprime(false); }), QString());
  // The lambda refers to local variables of this test, so the former handler must return before
  // they go out of scope.
  TdmRelatImpressao::ExibePreview = antes;
  EXPECT_EQ(q.State(), db::DataSetState::Browse);
  EXPECT_TRUE(titulo.startsWith(QStringLiteral("Provisão de Pedidos"))) << titulo.toStdString();
  EXPECT_GT(linhas, 0);
}

// A confirmed note keeps at least one provision, also when the others were
// deleted in the same session; nothing is written before "&Confirmar".
TEST_P(HeaderDialogsProvisaoUsuarioTest, NotaConfirmadaGuardaUmaProvisao) {
  Exec(QStringLiteral("UPDATE TGFCAB SET STATUSNOTA = 'L' WHERE NUNOTA = 800"));
  for (int seq : {1, 2})
    Insere(QStringLiteral("TGFDTP"), {{"NUNOTA", 800}, {"SEQUENCIA", 1}, {"SEQENTREGA", seq},
                                      {"DTPREVISTA", Dt(2026, 12, 4 + seq)}, {"QTD", 5}, {"QTDENTREGUE", 0}});
  TfrmProvEntrega d(*dm);
  d.Abre(800, 1, 1, QStringLiteral("PRODUTO 1"), QStringLiteral("UN"), QStringLiteral(" "), 10, QDate(2026, 12, 1),
         true);
  db::Query& q = *d.queTGFDTP;
  q.First();
  EXPECT_EQ(dvtest::MensagemDe([&] { q.Delete(); }), QString());
  // The first deletion is still unsaved, so a check that counted the rows in the table would find
  // two and let this one pass. It has to count what is left in the session.
  EXPECT_EQ(dvtest::MensagemDe([&] { q.Delete(); }),
            QStringLiteral("Nota já está confirmanda. Não pode excluir todos as previsões de entrega."));
  EXPECT_EQ(q.RecordCount(), 1);
  // The item has 10 units and the remaining provision covers 5, which leaves a balance of 5.
  EXPECT_DOUBLE_EQ(d.Saldo(), 5);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFDTP WHERE NUNOTA = 800")).toInt(), 2);
}

DV_DB_TEST_SUITE(HeaderDialogsProvisaoUsuarioTest);

}  // namespace provisao_limite_test
