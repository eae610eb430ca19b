// The header's insert and delete rules driven offscreen on both engines:
// the refusals of a delete leave the note and no transaction behind, a
// fixation note and its complement go together, a transaction found open
// at the start is undone with a warning, and the insert's checks.
#include <gtest/gtest.h>

#include <QTabWidget>
#include <functional>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/servicos/IFrmNotaItens.h"
#include "commercial/noteheader/frmResumo.h"
#include "commercial/notes/ports/armazemNota.h"
#include "logistics/wms/dmWMSArmazem.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/MemoryTable.h"
#include "platform/ui/Dialogs.h"
#include "tests/noteheader/ResumoTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace frmresumo_exclusao_test {

class HeaderConfirmExclusao : public ResumoTest {
 protected:
  void SetUp() override {
    ResumoTest::SetUp();
    Motor();
    Parceiro(1);
    TOP(10, QStringLiteral("V"));
    TOP(11, QStringLiteral("P"));
    TOP(20, QStringLiteral("P"), {{"BASENUMERACAO", "A"}});
    TOP(30, QStringLiteral("V"));
    TOP(31, QStringLiteral("V"));
    ParamInteiro(QStringLiteral("TOPFIX"), 30);
    ParamInteiro(QStringLiteral("TOPFIXCOMPL"), 31);
  }
  void TearDown() override {
    FabricaNotaItens() = {};
    ResumoTest::TearDown();
  }
  // Deletes the note shown by the header; the refusal's text, empty when
  // deleted.
  static QString Exclui(TfrmResumo& f) {
    try {
      f.queTGFCAB->Delete();
    } catch (const Exception& e) {
      return e.Message();
    }
    return QString();
  }
  bool Existe(qint64 nuNota) {
    return Valor(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE NUNOTA = :N"),
                 {{QStringLiteral("N"), {nuNota, db::FieldType::Integer}}})
               .toInt() == 1;
  }
  // A fixation note (100) and its complement (101) tied by a FIXACAO "N"
  // link, beside an ordinary link of the complement.
  void ParFixacao() {
    Nota(100, 30, QStringLiteral("V"));
    Nota(101, 31, QStringLiteral("V"));
    Insere(QStringLiteral("TGFVAR"),
           {{"NUNOTA", 101}, {"SEQUENCIA", 1}, {"NUNOTAORIG", 100}, {"SEQUENCIAORIG", 1}, {"FIXACAO", "N"}});
  }
};

TEST_P(HeaderConfirmExclusao, RecusasDeixamANota) {
  const QString pergunta = QStringLiteral(
      "Esta é uma Nota de Fixação e sua exclusão implicará\rna exclusão também de sua Nota de Complemento.");
  struct Caso {
    const char* nome;
    char letra;
    qint64 nuNota;
    std::function<void()> prepara;
    QString recusa;
  } casos[] = {
      {"DAV", 'P', 1, [&] { Nota(1, 20, QStringLiteral("P")); }, QStringLiteral("Proibida excluão de pedido \"DAV\"")},
      {"pré-venda", 'V', 2, [&] { Nota(2, 10, QStringLiteral("V"), {{"SERIENOTA", "PV"}}); },
       QStringLiteral("Não é permitido excluir pré-venda. \rTransforme-a em cupom e cancele.")},
      {"contrato de garantia confirmado", 'P', 3,
       [&] {
         Insere(QStringLiteral("TGAGAR"), {{"NROGAR", 7}, {"CONFIRMADA", "S"}});
         Nota(3, 11, QStringLiteral("P"), {{"NROGAR", 7}});
       },
       QStringLiteral("Pedido associado a um Contrato de Garantia/CPR já confirmado, não pode ser excluído.")},
      {"fixação respondida Não", 'V', 100,
       [&] {
         ParFixacao();
         ui_.script.Push(ui::mrNo);
       },
       QStringLiteral("Cancelado a pedido do usuário.")},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    c.prepara();
    auto f = Cria(c.letra);
    f->AbrirNota(c.nuNota, QLatin1Char(c.letra));
    EXPECT_EQ(Exclui(*f), c.recusa);
    EXPECT_TRUE(Existe(c.nuNota));
    EXPECT_FALSE(dm->dba.InTransaction());
  }
  EXPECT_TRUE(ui_.script.Texts().contains(pergunta));
  EXPECT_TRUE(Existe(101));

  // Without the right to delete.
  Nota(4, 10, QStringLiteral("V"));
  auto f = Cria('V');
  f->AbrirNota(4, QLatin1Char('V'));
  f->SetPodeExcluir(false);
  EXPECT_EQ(Exclui(*f), QStringLiteral("Exclusão proibida pelo controle de acesso."));
  EXPECT_TRUE(Existe(4));
}

TEST_P(HeaderConfirmExclusao, ExcluiECommita) {
  // An order of a contract not yet confirmed, and an ordinary sale.
  Insere(QStringLiteral("TGAGAR"), {{"NROGAR", 8}, {"CONFIRMADA", "N"}});
  Nota(5, 11, QStringLiteral("P"), {{"NROGAR", 8}});
  Nota(6, 10, QStringLiteral("V"));
  ParamLogico(QStringLiteral("UTILPLANCESTAS"), "S");
  Insere(QStringLiteral("TGFPLI"), {{"NUPLANO", 1}, {"SEQUENCIA", 1}, {"NUNOTA", 6}});
  for (const auto& [letra, nuNota] : {std::pair{'P', 5}, std::pair{'V', 6}}) {
    auto f = Cria(letra);
    f->AbrirNota(nuNota, QLatin1Char(letra));
    EXPECT_EQ(Exclui(*f), QString());
    EXPECT_FALSE(Existe(nuNota));
    EXPECT_FALSE(dm->dba.InTransaction());
  }
  // The basket-plan line is free again.
  EXPECT_TRUE(Valor(QStringLiteral("SELECT NUNOTA FROM TGFPLI WHERE NUPLANO = 1")).isNull());
}

TEST_P(HeaderConfirmExclusao, FixacaoLevaSeuPar) {
  // Either note of the pair takes the other with it after the commit.
  for (const auto& [nuNota, par, pergunta] :
       {std::tuple{100, 101, "Esta é uma Nota de Fixação e sua exclusão implicará\rna exclusão também de sua Nota de "
                             "Complemento."},
        std::tuple{101, 100, "Esta é uma Nota de Complemento e sua exclusão implicará\rna exclusão também de sua Nota "
                             "de Fixação."}}) {
    SCOPED_TRACE(nuNota);
    Exec(QStringLiteral("DELETE FROM TGFVAR"));
    Exec(QStringLiteral("DELETE FROM TGFCAB"));
    ParFixacao();
    ui_.script.shown.clear();
    ui_.script.Push(ui::mrYes);
    auto f = Cria('V');
    f->AbrirNota(nuNota, QLatin1Char('V'));
    EXPECT_EQ(Exclui(*f), QString());
    EXPECT_EQ(ui_.script.Texts().value(0), QString::fromUtf8(pergunta));
    EXPECT_FALSE(Existe(nuNota));
    EXPECT_FALSE(Existe(par));
    EXPECT_FALSE(dm->dba.InTransaction());
  }
}

// A transaction some earlier step left open is not the delete's: the user is
// told, the delete refused quietly and the other work left to its owner.
TEST_P(HeaderConfirmExclusao, TransacaoAbertaNoInicioRecusaAExclusao) {
  dm->NomeSuporte = QStringLiteral("Suporte Central");
  Nota(9, 10, QStringLiteral("V"));
  auto f = Cria('V');
  f->AbrirNota(9, QLatin1Char('V'));
  const db::TransactionTicket alheia = dm->dba.StartTransaction();
  ParamTexto(QStringLiteral("SOBRA"), QStringLiteral("x"));
  EXPECT_EQ(Exclui(*f), QString());
  EXPECT_TRUE(Existe(9));
  EXPECT_TRUE(dm->dba.InTransaction());
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TSIPAR WHERE CHAVE = 'SOBRA'")).toInt(), 1);
  ASSERT_FALSE(ui_.script.shown.empty());
  EXPECT_EQ(ui_.script.shown.front().text,
            QStringLiteral("O BD estava sem COMMIT. Anote o que você fez antes e avise ao seu Gerente ou a Suporte "
                           "Central."));
  EXPECT_EQ(ui_.script.shown.front().type, ui::MsgDlgType::Warning);
  dm->dba.Rollback(alheia);
  EXPECT_EQ(Exclui(*f), QString());
  EXPECT_FALSE(Existe(9));
  EXPECT_FALSE(dm->dba.InTransaction());
}

// An item sub-form whose item list is being edited (services only).
class ItensEditando : public TfrmNotaItens {
 public:
  ItensEditando(TTipoAba tipo, QObject* dono) : TfrmNotaItens(tipo, dono) {
    auto* t = new db::MemoryTable(this);
    t->FieldDefs = {{QStringLiteral("QTDNEG"), db::FieldType::Float, 0, false}};
    t->Open();
    if (tipo == TTipoAba::Servicos) t->Append();
  }
};

TEST_P(HeaderConfirmExclusao, RegrasDaInclusao) {
  dm->NomeSuporte = QStringLiteral("Suporte");
  Nota(12, 10, QStringLiteral("V"));
  auto f = Cria('V');
  f->AbrirNota(12, QLatin1Char('V'));
  // A transaction left open is its owner's: the user is told and no new row
  // is begun inside it.
  const db::TransactionTicket alheia = dm->dba.StartTransaction();
  ParamTexto(QStringLiteral("PENDENTE1"), QStringLiteral("x"));
  EXPECT_THROW(f->queTGFCAB->Append(), EAbort);
  EXPECT_NE(f->queTGFCAB->State(), db::DataSetState::Insert);
  EXPECT_TRUE(dm->dba.InTransaction());
  EXPECT_TRUE(ui_.script.Texts().contains(
      QStringLiteral("O BD estava sem COMMIT. Anote o que você fez antes e avise ao seu Gerente ou a Suporte.")));
  dm->dba.Commit(alheia);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TSIPAR WHERE CHAVE = 'PENDENTE1'")).toInt(), 1);
  f->queTGFCAB->Append();
  f->queTGFCAB->Cancel();
  // After the new row is ready, value changes recalculate again.
  EXPECT_FALSE(f->Abrindo());

  // A service line still being edited.
  ParamLogico(QStringLiteral("TEMSERVVENDA"), "S");
  ParamLogico(QStringLiteral("TEMPRODVENDA"), "S");
  FabricaNotaItens() = [](TfrmNotaItens::TTipoAba tipo, QWidget* pagina) -> TfrmNotaItens* {
    return new ItensEditando(tipo, pagina);
  };
  auto s = Cria('V');
  s->AbrirNota(12, QLatin1Char('V'));
  ASSERT_TRUE(s->ItensServicos && s->ItensProdutos);
  try {
    s->queTGFCAB->Append();
    ADD_FAILURE() << "inclusão aceita";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Confirme os Serviços primeiro."));
  }
  EXPECT_NE(s->queTGFCAB->State(), db::DataSetState::Insert);

  // One note per raw-material header.
  auto i = Cria('V');
  i->setWindowTitle(QStringLiteral("Insumos"));
  i->AbrirNota(12, QLatin1Char('V'));
  try {
    i->queTGFCAB->Append();
    ADD_FAILURE() << "inclusão aceita";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Não pode incluir mais de uma nota para insumos"));
  }
}

TEST_P(HeaderConfirmExclusao, AbasPorLado) {
  // One set of settings, read through each side's word: purchases (C, E,
  // O), sales (D, P, V), requisitions (J, L, Q, which always have
  // products and fall back on the sales word) and transfers (T).
  ParamLogico(QStringLiteral("TEMSERVCOMPRA"), "S");
  ParamLogico(QStringLiteral("TEMPRODCOMPRA"), "N");
  ParamLogico(QStringLiteral("TEMSERVVENDA"), "N");
  ParamLogico(QStringLiteral("TEMMPVENDA"), "S");
  ParamLogico(QStringLiteral("TEMMPCOMPRA"), "N");
  ParamLogico(QStringLiteral("TEMSERVREQ"), "S");
  ParamLogico(QStringLiteral("TEMMPTRAN"), "N");
  FabricaNotaItens() = [](TfrmNotaItens::TTipoAba tipo, QWidget* pagina) -> TfrmNotaItens* {
    return new TfrmNotaItens(tipo, pagina);
  };
  const struct {
    char letra;
    const char* abas;
  } casos[] = {{'C', "Serviços"}, {'V', "Produtos|Matérias Primas"}, {'Q', "Produtos|Serviços|Matérias Primas"},
               {'T', "Produtos"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.letra);
    auto f = Cria(c.letra);
    QStringList abas;
    for (int i = 0; i < f->pagItens->count(); ++i) abas << f->pagItens->tabText(i);
    EXPECT_EQ(abas.join(QLatin1Char('|')), QString::fromUtf8(c.abas));
  }
}

// An order the warehouse is separating (separation 12 under way): the
// warehouse module refuses its deletion and its change of TOP; once the
// separation is back to untouched the order goes with its WMS links.
TEST_P(HeaderConfirmExclusao, PedidoEmSeparacaoNoWMS) {
  RegistraDmWMSArmazem(*dm);
  TOP(12, QStringLiteral("P"), {{"UTILIZAWMS", "S"}, {"TIPATUALWMS", "B"}});
  Nota(7, 12, QStringLiteral("P"));
  Insere(QStringLiteral("TGWSEP"), {{"NUSEPARACAO", 12}, {"SITUACAO", 1}});
  Insere(QStringLiteral("TGWSXN"), {{"NUSEPARACAO", 12}, {"NUNOTA", 7}});
  auto f = Cria('P');
  f->AbrirNota(7, QLatin1Char('P'));
  EXPECT_EQ(Exclui(*f), QStringLiteral("Nota/Pedido utilizado no WMS, não pode ser excluído. Separação: 12."));
  EXPECT_TRUE(Existe(7));
  EXPECT_FALSE(dm->dba.InTransaction());
  f->queTGFCAB->Edit();
  f->queTGFCAB->FieldByName(QStringLiteral("CODTIPOPER")).SetAsInteger(11);
  EXPECT_EQ(dvtest::MensagemDe([&] { f->queTGFCAB->Post(); }),
            QStringLiteral("A TOP não pode ser alterada em Notas ou Pedidos já enviadas para o WMS."));
  f->queTGFCAB->Cancel();
  Exec(QStringLiteral("UPDATE TGWSEP SET SITUACAO = 0"));
  auto g = Cria('P');
  g->AbrirNota(7, QLatin1Char('P'));
  EXPECT_EQ(Exclui(*g), QString());
  EXPECT_FALSE(Existe(7));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGWSXN")).toInt(), 0);
  RegistroDmWMS::Registra({});
}

DV_DB_TEST_SUITE(HeaderConfirmExclusao);

}  // namespace frmresumo_exclusao_test
