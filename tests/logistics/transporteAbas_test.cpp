// The note header's transport tabs driven offscreen on both engines: the
// transport documents and the pickup/delivery places of the note, made when
// their tab is first shown, numbered per note, checked before they are
// written and held to the header's rights on a confirmed note.
#include <gtest/gtest.h>

#include <QTabWidget>
#include <QToolButton>

#include "base/TovQuery.h"
#include "base/frmPesq.h"
#include "base/tsi/Listas.h"
#include "logistics/freight/forms/frmTransporteNota.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "tests/noteheader/ResumoTest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Fotos.h"

namespace transporteAbas_test {

// Opens note 6 in the header form and works its two transport tabs through their datasets, typing,
// posting, refusing, editing and deleting rows and then reading the tables. Cabecalho brings the
// form to the transport page, and Abre switches to a tab and returns its sub-form, which exists
// only after that switch. The sub-forms have to be registered before a tab is shown. Answers to
// questions are queued in ui_.script ahead of the call that asks them.
class TransporteAbas : public ResumoTest {
 protected:
  void SetUp() override {
    ResumoTest::SetUp();
    RegistraSubFormsTransporte();
    TOP(20, QStringLiteral("V"));
    Parceiro(21, {{"NOMEPARC", "TRANSPORTES DO SUL"}});
    Nota(6, 20, QStringLiteral("V"));
  }
  // Both the factory and the search hook are static, so a test that replaced the search would
  // otherwise change what later tests get.
  void TearDown() override {
    ISubFormTransporte::Fabrica() = nullptr;
    TfrmTransporteNota::MostraPesquisa = [](TfrmPesq& p) { return p.exec(); };
    ResumoTest::TearDown();
  }
  // The note is opened as it stands in the database at this moment, so tests insert rows or change
  // its status before calling this.
  std::unique_ptr<TfrmResumo> Cabecalho() {
    auto v = Cria('V');
    v->resize(1100, 700);
    v->show();
    v->AbrirNota(6, QLatin1Char('V'));
    v->CabClick(v->spbTransporte);
    return v;
  }
  // The sub-form pointer is taken by reference because showing the tab is what fills it; a copy
  // taken at the call would still be null. The cast is unchecked, so Sub must be the class that
  // belongs to the given tab.
  template <class Sub>
  static Sub* Abre(TfrmResumo& v, QWidget* aba, ISubFormTransporte*& sub) {
    v.pgcTransporte->setCurrentWidget(aba);
    return sub ? static_cast<Sub*>(sub->Janela()) : nullptr;
  }
  QVariant Valor(const QString& sql) { return dm->dba.SelectValue(sql); }
};

TEST_P(TransporteAbas, ConhecimentosNumeradosEComModelo) {
  dvtest::PastaFotosGarantida fotos;
  // Sequences 1 and 3 leave a gap at 2, with numbers 101 and 103, so the numbering of the next row
  // can be told from a simple count.
  for (int s : {1, 3}) Insere(QStringLiteral("TGFNCT"), {{"NUNOTA", 6}, {"SEQUENCIA", s}, {"NUMERO", 100 + s}, {"CODMODDOC", 57}});
  auto v = Cabecalho();
  EXPECT_EQ(v->pgcTransporte->tabText(v->pgcTransporte->indexOf(v->tabDocTransporte)),
            QStringLiteral("Notas do Conhecimento de Transporte"));
  EXPECT_EQ(v->SubConhecimentos, nullptr) << "made only when its tab is shown";
  auto* c = Abre<TfrmConhecimentoTransporte>(*v, v->tabDocTransporte, v->SubConhecimentos);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->dsetSingle->RecordCount(), 2);
  // The inserted rows carry only code 57; the description is looked up for display.
  EXPECT_EQ(c->dsetSingle->FieldByName(QStringLiteral("DESCRMODDOC")).AsString(),
            QStringLiteral("Conhecimento Transporte Rodoviário Eletrônico"));

  // A document without its model is refused and stays in edit.
  c->navInsereClick();
  c->dsetSingle->FieldByName(QStringLiteral("NUMERO")).SetAsInteger(777);
  EXPECT_EQ(dvtest::MensagemDe([&] { c->dsetSingle->Post(); }),
            QStringLiteral("O Conhecimento de Transporte deve ter um modelo de documento."));
  EXPECT_EQ(c->dsetSingle->State(), db::DataSetState::Insert);
  EXPECT_FALSE(c->Ligado()) << "a row being typed does not follow the header";
  // The model from the search; the row gets the next sequence after 1 and 3.
  TfrmTransporteNota::MostraPesquisa = [](TfrmPesq&) { return ui::mrOk; };
  auto& modelos = dm->Listas().TabModDoc();
  // The replaced search answers OK without choosing anything, so the choice is made here: the
  // dialog handler takes the model the shared list is standing on.
  modelos.Locate(QStringLiteral("CODMODDOC"), {57});
  EXPECT_TRUE(c->looCodModDocCustomDlg());
  EXPECT_TRUE(dvtest::Foto(*v, "transporte_conhecimentos.png"));
  c->dsetSingle->Post();
  EXPECT_TRUE(c->Ligado());
  // The highest sequence is 3, so the new row gets 4; the free 2 is not reused.
  EXPECT_EQ(Valor(QStringLiteral("SELECT SEQUENCIA FROM TGFNCT WHERE NUNOTA = 6 AND NUMERO = 777")).toInt(), 4);
  EXPECT_EQ(Valor(QStringLiteral("SELECT CODMODDOC FROM TGFNCT WHERE NUNOTA = 6 AND NUMERO = 777")).toInt(), 57);
  EXPECT_EQ(c->dsetSingle->RecordCount(), 3);

  // Editing keeps the sequence; the header's leaving asks about a pending row.
  c->dsetSingle->First();
  c->dsetSingle->Edit();
  c->dsetSingle->FieldByName(QStringLiteral("NUMERO")).SetAsInteger(555);
  // The answer is queued first because FechaEdicaoDetalhes asks during the call. With No, the
  // typed 555 is dropped and the row leaves edit, which is why the same steps are repeated below
  // for Yes.
  ui_.script.Push(ui::mrNo);
  v->FechaEdicaoDetalhes();
  EXPECT_EQ(ui_.script.Last().text, QStringLiteral("Confirma dados do conhecimento de transporte?"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFNCT WHERE NUMERO = 555")).toInt(), 0);
  c->dsetSingle->First();
  c->dsetSingle->Edit();
  c->dsetSingle->FieldByName(QStringLiteral("NUMERO")).SetAsInteger(555);
  ui_.script.Push(ui::mrYes);
  v->FechaEdicaoDetalhes();
  // First() stands on sequence 1, and the edited row must still have it; numbering on each post
  // would have given 5.
  EXPECT_EQ(Valor(QStringLiteral("SELECT SEQUENCIA FROM TGFNCT WHERE NUMERO = 555")).toInt(), 1);
  // The refresh is refused while a row is typed.
  c->navInsereClick();
  EXPECT_EQ(dvtest::MensagemDe([&] { c->navAtualizaClick(); }), QStringLiteral("Confirme ou cancele as informações primeiro."));
  // Cancelling drops the unfinished row, and only then does the sub-form follow the header again.
  c->dsetSingle->Cancel();
  EXPECT_TRUE(c->Ligado());
}

TEST_P(TransporteAbas, NotaConfirmadaSemDireitoDeAlterar) {
  // Confirmed directly in the database before the header opens, so the form loads the note with
  // this status.
  Exec(QStringLiteral("UPDATE TGFCAB SET STATUSNOTA = 'L' WHERE NUNOTA = 6"));
  Insere(QStringLiteral("TGFNCT"), {{"NUNOTA", 6}, {"SEQUENCIA", 1}, {"NUMERO", 9}, {"CODMODDOC", 57}});
  auto v = Cabecalho();
  // Taken away before the tab is shown, so the sub-form meets the restriction from its creation.
  v->SetPodeAlterar(false);
  auto* c = Abre<TfrmConhecimentoTransporte>(*v, v->tabDocTransporte, v->SubConhecimentos);
  ASSERT_NE(c, nullptr);
  EXPECT_FALSE(c->PodeAlterar()) << "the header's rights";
  // The insert goes through the toolbar handler, but Edit and Delete are called on the dataset
  // itself, so the guard must sit below the buttons. Deleting has a message of its own.
  EXPECT_EQ(dvtest::MensagemDe([&] { c->navInsereClick(); }), QStringLiteral("Alteração proibida pelo controle de acesso."));
  EXPECT_EQ(dvtest::MensagemDe([&] { c->dsetSingle->Edit(); }), QStringLiteral("Alteração proibida pelo controle de acesso."));
  EXPECT_EQ(dvtest::MensagemDe([&] { c->dsetSingle->Delete(); }), QStringLiteral("Exclusão proibida pelo controle de acesso."));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFNCT WHERE NUNOTA = 6")).toInt(), 1);
}

TEST_P(TransporteAbas, ColetaEntregaPorParceiroOuDocumento) {
  dvtest::PastaFotosGarantida fotos;
  auto v = Cabecalho();
  auto* e = Abre<TfrmNotaColetaEntrega>(*v, v->tabColetaEntrega, v->SubColetaEntrega);
  ASSERT_NE(e, nullptr);
  // Showing one tab must not build the other one's sub-form.
  EXPECT_EQ(v->SubConhecimentos, nullptr);
  // A partner and a CNPJ together are refused.
  e->navInsereClick();
  // A new row starts with type "C"; the second row below changes it to "E".
  EXPECT_EQ(e->dsetSingle->FieldByName(QStringLiteral("TIPO")).AsString(), QStringLiteral("C"));
  e->dsetSingle->FieldByName(QStringLiteral("CODPARC")).SetAsInteger(21);
  e->dsetSingle->FieldByName(QStringLiteral("CGC_CPF")).SetAsString(QStringLiteral("11222333000181"));
  EXPECT_EQ(dvtest::MensagemDe([&] { e->dsetSingle->Post(); }),
            QStringLiteral("Quando parceiro estiver informado, não pode informar CNPJ, IE e Município."));
  // The partner alone, with its name beside it.
  e->dsetSingle->FieldByName(QStringLiteral("CGC_CPF")).SetAsString(QString());
  EXPECT_EQ(e->dsetSingle->FieldByName(QStringLiteral("NOMEPARC")).AsString(), QStringLiteral("TRANSPORTES DO SUL"));
  e->dsetSingle->Post();
  // Without a partner: a CPF typed with dots and a dash is kept as digits.
  e->navInsereClick();
  e->dsetSingle->FieldByName(QStringLiteral("TIPO")).SetAsString(QStringLiteral("E"));
  e->dsetSingle->FieldByName(QStringLiteral("CGC_CPF")).SetAsString(QStringLiteral(" 529.982.247-25 "));
  e->dsetSingle->FieldByName(QStringLiteral("INSCESTAD")).SetAsString(QStringLiteral("ISENTO"));
  // The municipality code carries a check digit, so an arbitrary number would be refused here.
  e->dsetSingle->FieldByName(QStringLiteral("CODMUNFIS")).SetAsInteger(3550308);
  e->dsetSingle->Post();
  EXPECT_TRUE(dvtest::Foto(*v, "transporte_coleta_entrega.png"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT CGC_CPF FROM TGFNCE WHERE NUNOTA = 6 AND SEQUENCIA = 2")).toString(),
            QStringLiteral("52998224725"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT TIPO FROM TGFNCE WHERE NUNOTA = 6 AND SEQUENCIA = 2")).toString(), QStringLiteral("E"));
  // In the partner's row the municipality was left untouched and must be stored as null, not as 0.
  EXPECT_TRUE(Valor(QStringLiteral("SELECT CODMUNFIS FROM TGFNCE WHERE NUNOTA = 6 AND SEQUENCIA = 1")).isNull());
  // Twelve digits are refused.
  e->navInsereClick();
  e->dsetSingle->FieldByName(QStringLiteral("CGC_CPF")).SetAsString(QStringLiteral("112223330001"));
  e->dsetSingle->FieldByName(QStringLiteral("INSCESTAD")).SetAsString(QStringLiteral("ISENTO"));
  e->dsetSingle->FieldByName(QStringLiteral("CODMUNFIS")).SetAsInteger(3550308);
  EXPECT_EQ(dvtest::MensagemDe([&] { e->dsetSingle->Post(); }), QStringLiteral("Tamanho do CNPJ/CPF inválido."));
  // The refused row is still pending, so ConfirmaPendente asks about it; No discards it and leaves
  // the two posted rows.
  ui_.script.Push(ui::mrNo);
  e->ConfirmaPendente();
  EXPECT_EQ(ui_.script.Last().text, QStringLiteral("Confirma dados da Coleta/Entrega?"));
  EXPECT_EQ(e->dsetSingle->RecordCount(), 2);
  // Deleting asks first.
  ui_.script.Push(ui::mrNo);
  e->dsetSingle->First();
  // A No ends the delete with EAbort, which callers must let through or handle; the row stays, so
  // the Yes below still finds it to delete, leaving one of two.
  EXPECT_THROW(e->dsetSingle->Delete(), EAbort);
  ui_.script.Push(ui::mrYes);
  e->dsetSingle->Delete();
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFNCE WHERE NUNOTA = 6")).toInt(), 1);
  EXPECT_TRUE(e->Ligado());
}

DV_DB_TEST_SUITE(TransporteAbas);

}  // namespace transporteAbas_test
