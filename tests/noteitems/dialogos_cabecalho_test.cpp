// The header's vehicles, contacts and commissions, and two users adding
// contacts to one partner and splitting items of one note at once.
#include <gtest/gtest.h>

#include <QWidget>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/TovGrade.h"
#include "base/servicos/ConfereCNPJCPF.h"
#include "commercial/noteitems/dialogs/divideItem.h"
#include "platform/db/Field.h"
#include "tests/noteitems/NotaItensTest.h"
#include "tests/support/Fotos.h"

namespace dialogos_cabecalho_test {

// A check that refuses one document.
class ConfereRecusa : public TConfereCNPJCPF {
 public:
  using TConfereCNPJCPF::TConfereCNPJCPF;
  bool Confere(const QString& d) override { return d != QLatin1String("11111111111"); }
};

class NoteItemDialogsCabecalho : public ItensNotaTest {
 protected:
  void SetUp() override {
    ItensNotaTest::SetUp();
    Parceiro(1);
    TOP(10, "P");
    Nota(5, 10, "P", {{"CODPARC", 1}});
  }
  void TearDown() override {
    RegistroConfereCNPJCPF::Registra({});
    ItensNotaTest::TearDown();
  }
  static void AbreContatos(TfrmResumo& p) {
    p.quedTGFCTT->Close();
    p.quedTGFCTT->ParamByName(QStringLiteral("CODPARC")).SetAsInteger(1);
    p.quedTGFCTT->Open();
  }
  static void NovoContato(TfrmResumo& p, const QString& nome, const QString& cpf = QString()) {
    p.quedTGFCTT->Append();
    p.quedTGFCTT->FieldByName(QStringLiteral("NOMECONTATO")).SetAsString(nome);
    if (!cpf.isEmpty()) p.quedTGFCTT->FieldByName(QStringLiteral("CPF")).SetAsString(cpf);
    p.quedTGFCTT->Post();
  }
};

// New contacts take the partner's next code; a wrong CPF is refused; an
// empty one is not checked.
TEST_P(NoteItemDialogsCabecalho, ContatosCodigoECPF) {
  RegistroConfereCNPJCPF::Registra([] { return new ConfereRecusa(nullptr); });
  Insere(QStringLiteral("TGFCTT"), {{"CODPARC", 1}, {"CODCONTATO", 4}, {"NOMECONTATO", "JOSE"}, {"ATIVO", "S"}});
  auto p = Cria('P');
  p->AbrirNota(5, QLatin1Char('P'));
  AbreContatos(*p);
  EXPECT_EQ(dvtest::MensagemDe([&] { NovoContato(*p, QStringLiteral("ANA"), QStringLiteral("11111111111")); }),
            QStringLiteral("CNPJ/CPF inválido!"));
  p->quedTGFCTT->Cancel();
  EXPECT_FALSE(dm->dba.InTransaction());
  NovoContato(*p, QStringLiteral("ANA"));
  NovoContato(*p, QStringLiteral("RUI"), QStringLiteral("52998224725"));
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_EQ(Valor("SELECT CODCONTATO FROM TGFCTT WHERE NOMECONTATO = 'ANA'").toInt(), 5);
  EXPECT_EQ(Valor("SELECT CODCONTATO FROM TGFCTT WHERE NOMECONTATO = 'RUI'").toInt(), 6);
  EXPECT_EQ(p->quedTGFCTT->RecordCount(), 3);
  // A header without partner refuses a new contact.
  Nota(6, 10, "P", {{"CODPARC", 0}});
  p->AbrirNota(6, QLatin1Char('P'));
  EXPECT_EQ(dvtest::MensagemDe([&] { p->quedTGFCTT->Append(); }), QStringLiteral("Informe o parceiro primeiro."));
}

// Vehicles: the defaults of a new one, its code, the owner's name with the
// code bound; editing is silently refused. The header's plate is stored in
// capitals and a vehicle brings its driver and RNTC.
TEST_P(NoteItemDialogsCabecalho, VeiculosEPlaca) {
  Parceiro(7, {{"NOMEPARC", "MOTORISTA SETE"}});
  Insere(QStringLiteral("TGFVEI"), {{"CODVEICULO", 3}, {"PLACA", "AAA1111"}, {"EMPPARC", "P"}, {"PROPRIO", "N"},
                                     {"CODPARC", 1}, {"CODMOTORISTA", 7}, {"ANTT", "RNTC9"}, {"ATIVO", "S"}});
  auto p = Cria('P');
  p->AbrirNota(5, QLatin1Char('P'));
  p->AbreVeiculos();
  db::DataSet& v = *p->quelTGFVEI;
  ASSERT_TRUE(v.Locate(QStringLiteral("CODVEICULO"), {3}));
  EXPECT_EQ(v.FieldByName(QStringLiteral("NOME")).AsString(), QStringLiteral("PARCEIRO 1"));
  EXPECT_EQ(v.FieldByName(QStringLiteral("EMPPARC")).Text(), QStringLiteral("Parceiro"));
  EXPECT_EQ(dvtest::MensagemDe([&] { v.Edit(); }), QString());
  EXPECT_EQ(v.State(), db::DataSetState::Browse);
  v.Append();
  EXPECT_EQ(v.FieldByName(QStringLiteral("COMBUSTIVEL")).AsString(), "G");
  EXPECT_EQ(v.FieldByName(QStringLiteral("CODPARC")).AsInteger(), 1);
  v.FieldByName(QStringLiteral("PLACA")).SetAsString(QStringLiteral("BBB2222"));
  v.Post();
  EXPECT_GT(Valor("SELECT CODVEICULO FROM TGFVEI WHERE PLACA = 'BBB2222'").toInt(), 0);
  db::DataSet& cab = *p->queTGFCAB;
  cab.Edit();
  cab.FieldByName(QStringLiteral("PLACA")).SetAsString(QStringLiteral("abc1d23"));
  EXPECT_EQ(cab.FieldByName(QStringLiteral("PLACA")).AsString(), QStringLiteral("ABC1D23"));
  cab.FieldByName(QStringLiteral("CODVEICULO")).SetAsInteger(3);
  EXPECT_EQ(cab.FieldByName(QStringLiteral("CODMOTORISTA")).AsInteger(), 7);
  EXPECT_EQ(cab.FieldByName(QStringLiteral("ANTT")).AsString().trimmed(), QStringLiteral("RNTC9"));
  cab.Cancel();
  TTovGrade grade;
  grade.SetDataSet(&v);
  grade.resize(760, 160);
  dvtest::Foto(grade, "cabecalho_veiculos.png");
}

// Commissions: any user on an open note; on a confirmed note whose TOP
// refuses changes, only a user who may change confirmed notes; the rate
// and the seller are required.
TEST_P(NoteItemDialogsCabecalho, ComissoesMultiplas) {
  Exec(QStringLiteral("UPDATE TGFTOP SET ALTNFCONF = 'N' WHERE CODTIPOPER = 10"));
  Insere(QStringLiteral("TGFVEN"), {{"CODVEND", 3}, {"APELIDO", "VENDEDORA"}, {"TIPVEND", "V"}, {"ATIVO", "S"}});
  auto p = Cria('P');
  p->AbrirNota(5, QLatin1Char('P'));
  p->popLancComissaoMultClick();
  db::DataSet& c = *p->queTGFCCM;
  c.Append();
  EXPECT_EQ(dvtest::MensagemDe([&] { c.Post(); }), QStringLiteral("Percentual de comissão deve ser informado."));
  c.FieldByName(QStringLiteral("PERCCOM")).SetAsFloat(2.5);
  EXPECT_EQ(dvtest::MensagemDe([&] { c.Post(); }), QStringLiteral("Vendedor deve ser informado."));
  c.FieldByName(QStringLiteral("CODVEND")).SetAsInteger(3);
  c.Post();
  EXPECT_EQ(c.FieldByName(QStringLiteral("VENDEDOR")).AsString().trimmed(), QStringLiteral("VENDEDORA"));
  dvtest::Foto(*p->findChild<QWidget*>(QStringLiteral("panComissao")), "cabecalho_comissoes.png");
  Exec(QStringLiteral("UPDATE TGFCAB SET STATUSNOTA = 'L' WHERE NUNOTA = 5"));
  p->AbrirNota(5, QLatin1Char('P'));
  dm->AlteraNotaConfirmada = false;
  EXPECT_EQ(dvtest::MensagemDe([&] { p->VerificaDireitoComissao('A'); }),
            QStringLiteral("Alteração proibida pelo Tipo de Operação."));
  dm->AlteraNotaConfirmada = true;
  EXPECT_EQ(dvtest::MensagemDe([&] { p->VerificaDireitoComissao('A'); }), QString());
}

// Two users on PostgreSQL: the other one holds the partner's row while it
// stores its contact, and the note's row while it splits an item; ours
// waits and then takes the next code and the next sequence.
class NoteItemDialogsConcorrencia : public NoteItemDialogsCabecalho {};

TEST_P(NoteItemDialogsConcorrencia, ContatosEDivisoesAoMesmoTempo) {
  auto p = Cria('P');
  p->AbrirNota(5, QLatin1Char('P'));
  AbreContatos(*p);
  auto outra = Outra();
  {
    const db::TransactionTicket t = outra->StartTransaction();
    outra->SelectValue(QStringLiteral("SELECT CODPARC FROM TGFPAR WHERE CODPARC = 1 FOR UPDATE"));
    outra->ExecSQL(QStringLiteral("INSERT INTO TGFCTT (CODPARC, CODCONTATO, NOMECONTATO, ATIVO) VALUES (1, 1, 'OUTRO', 'S')"));
    dm->dba.ExecSQL(QStringLiteral("SET lock_timeout = '300ms'"));
    EXPECT_THROW(NovoContato(*p, QStringLiteral("NOSSO")), std::exception);
    EXPECT_FALSE(dm->dba.InTransaction());
    p->quedTGFCTT->Cancel();
    outra->Commit(t);
    dm->dba.ExecSQL(QStringLiteral("SET lock_timeout = 0"));
  }
  NovoContato(*p, QStringLiteral("NOSSO"));
  EXPECT_EQ(Valor("SELECT CODCONTATO FROM TGFCTT WHERE NOMECONTATO = 'NOSSO'").toInt(), 2);
  // Splits of two items of one note.
  Produto(1);
  Item(5, 1, 1, 4, 1);
  Item(5, 2, 1, 4, 1);
  TParteItem a, b;
  a.qtd = b.qtd = num::Dec(2);
  {
    const db::TransactionTicket t = outra->StartTransaction();
    outra->SelectValue(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = 5 FOR UPDATE"));
    outra->ExecSQL(QStringLiteral("UPDATE TGFITE SET QTDNEG = 2 WHERE NUNOTA = 5 AND SEQUENCIA = 1"));
    outra->ExecSQL(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, QTDNEG, VLRUNIT, VLRTOT,"
                                  " CONTROLE, CODLOCALORIG) VALUES (5, 3, 1, 1, 2, 1, 2, ' ', 0)"));
    dm->dba.ExecSQL(QStringLiteral("SET lock_timeout = '300ms'"));
    EXPECT_THROW(DivideItem(dm->dba, 5, 2, {a, b}), std::exception);
    EXPECT_FALSE(dm->dba.InTransaction());
    outra->Commit(t);
    dm->dba.ExecSQL(QStringLiteral("SET lock_timeout = 0"));
  }
  const QList<TParteItem> r = DivideItem(dm->dba, 5, 2, {a, b});
  EXPECT_EQ(r[1].sequencia, 4);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 5").toInt(), 4);
  EXPECT_DOUBLE_EQ(Valor("SELECT SUM(QTDNEG) FROM TGFITE WHERE NUNOTA = 5").toDouble(), 8);
}

DV_DB_TEST_SUITE(NoteItemDialogsCabecalho);
DV_DB_TEST_SUITE_POSTGRES(NoteItemDialogsConcorrencia);

}  // namespace dialogos_cabecalho_test
