// The note header's "Financeiro" tab driven through the header offscreen:
// generating a note's titles, the plan's typing rights, withheld taxes that
// follow the value, refusals of titles that may no longer change, the
// company or partner a plan row cannot give, and a confirmation made by
// another user while this one edits the titles. Both engines.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QScrollArea>
#include <QToolButton>

#include "base/security/senha.h"
#include "base/TovQuery.h"
#include "base/componentes/TovGrade.h"
#include "base/frmPesq.h"
#include "finance/frmNotaFinanceiroAba.h"
#include "finance/listasPesquisa.h"
#include "base/componentes/CalendarioEdit.h"
#include "platform/os/DateTime.h"
#include "platform/db/Query.h"
#include "tests/noteheader/ResumoTest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Estacoes.h"
#include "tests/support/Fotos.h"

namespace {

#define EXPECT_THROW_MSG(acao, msg) EXPECT_EQ(dvtest::MensagemDe([&] { acao; }), QString::fromUtf8(msg))

class FinancialTab : public ResumoTest {
 protected:
  void SetUp() override {
    ResumoTest::SetUp();
    RegistraNotaFinanceiro();
    Parceiro(1);
    Parceiro(2);
    TOP(10, "P", {{"ATUALFIN", 1}, {"TIPATUALFIN", "I"}});
    Insere("TGFTPV", {{"CODTIPVENDA", 5}, {"DHALTER", DtHr(2020, 1, 1)}, {"DESCRTIPVENDA", "3 VEZES"},
                      {"ATIVO", "S"}, {"NROPARCELAS", 0}, {"SUBTIPOVENDA", 0}});
  }
  void TearDown() override {
    FabricaNotaFinanceiro() = nullptr;
    ResumoTest::TearDown();
  }
  void Plano(int seq, int prazo, double perc, const QVariantMap& extra = {}) {
    QVariantMap c{{"CODTIPVENDA", 5}, {"SEQUENCIA", seq}, {"PRAZO", prazo}, {"PERCENTUAL", perc}, {"DIGVENDA", 5}};
    c.insert(extra);
    Insere("TGFPPG", c);
  }
  void NotaP(qint64 nu, double valor, const QVariantMap& extra = {}) {
    QVariantMap c{{"CODTIPVENDA", 5}, {"DHTIPVENDA", DtHr(2020, 1, 1)}, {"VLRNOTA", valor}, {"VLRVENDOR", 0.0},
                  {"VLRMOEDA", 0.0}, {"DTNEG", Dt(2026, 12, 1)}};
    c.insert(extra);
    Nota(nu, 10, "P", c);
  }
  void Titulo(qint64 nuFin, qint64 nu, int seq, double valor, const QVariantMap& extra = {}) {
    QVariantMap c{{"NUFIN", nuFin}, {"CODEMP", 1}, {"NUMNOTA", 0}, {"NUNOTA", nu}, {"RECDESP", 1},
                  {"PROVISAO", "N"}, {"CODPARC", 1}, {"DTNEG", Dt(2026, 12, 1)}, {"DTVENC", Dt(2026, 12, 31)},
                  {"DHMOV", DtHr(2026, 12, 1)}, {"VLRDESDOB", valor}, {"SEQUENCIA", seq},
                  {"DESDOBRAMENTO", QString::number(seq)}, {"ORIGEM", "E"}};
    c.insert(extra);
    Insere("TGFFIN", c);
  }
  std::unique_ptr<TfrmResumo> Abre(qint64 nu, char letra = 'P') {
    auto p = Cria(letra);
    p->AbrirNota(nu, QLatin1Char(letra));
    servico = dynamic_cast<TNotaFinanceiroServico*>(p->NotaFinanceiro);
    if (!servico) throw Exception(QStringLiteral("A aba financeira não foi criada."));
    servico->RecDesp = 1;
    return p;
  }
  TfrmNotaFinanceiroAba& Aba() { return *servico->Aba; }
  db::DataSet& Tit() { return *Aba().dsetSingle; }
  TNotaFinanceiroServico* servico = nullptr;
};

// The header's tab generates the plan's three titles and lists them; the
// header's check of the total passes.
TEST_P(FinancialTab, GeraTresTitulosDaNota) {
  for (int i = 1; i <= 3; ++i) Plano(i, 30 * i, 33.33);
  Produto(1);
  NotaP(1, 100);
  auto p = Abre(1);
  EXPECT_TRUE(servico->Vazio());
  servico->GeraFinanceiro();
  ASSERT_EQ(Tit().RecordCount(), 3);
  EXPECT_FALSE(servico->Vazio());
  num::Decimal soma;
  for (Tit().First(); !Tit().Eof(); Tit().Next()) soma += num::Dec(Tit().FieldByName("VLRDESDOB").AsFloat());
  EXPECT_EQ(soma, num::Decimal::Inteiro(100));
  Tit().First();
  EXPECT_EQ(Tit().FieldByName("PRAZO").AsInteger(), 30);
  EXPECT_NO_THROW(servico->ConfereTotal());
  EXPECT_EQ(servico->PrimeiroVencimento(1), QDate(2026, 12, 31));
  // Regenerated with a written-off instalment: refused, the titles stay.
  Exec("UPDATE TGFFIN SET DHBAIXA = '2026-12-20 00:00:00' WHERE DESDOBRAMENTO = '2'");
  EXPECT_THROW_MSG(servico->GeraFinanceiro(), "Já possui parcela baixada.");
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFFIN WHERE NUNOTA = 1").toInt(), 3);
  Exec("UPDATE TGFFIN SET DHBAIXA = NULL");
  Item(1, 1, 1, 1, 100);
  p->resize(1100, 650);
  p->show();
  p->CabClick(p->spbFinanceiro);
  EXPECT_TRUE(Aba().isVisibleTo(p.get()));
  dvtest::Foto(*p, "aba_financeira_cabecalho.png");
}

// Changing the value of a title that withholds INSS keeps the INSS in the
// proportion it had when editing started; editing any title while another
// one is settled is refused.
TEST_P(FinancialTab, ValorMantemProporcaoDoINSSEBaixaRecusaEdicao) {
  Plano(1, 30, 50);
  Plano(2, 60, 50);
  NotaP(1, 200, {{"VLRINSS", 20.0}, {"BASEINSS", 200.0}});
  Titulo(101, 1, 1, 100, {{"VLRINSS", 11.0}});
  Titulo(102, 1, 2, 100, {{"VLRINSS", 9.0}});
  auto p = Abre(1);
  ASSERT_EQ(Tit().RecordCount(), 2);
  Tit().First();
  Tit().Edit();
  Tit().FieldByName("VLRDESDOB").SetAsFloat(50);
  EXPECT_DOUBLE_EQ(Tit().FieldByName("VLRINSS").AsFloat(), 5.5);
  Tit().Post();
  EXPECT_DOUBLE_EQ(Valor("SELECT VLRINSS FROM TGFFIN WHERE NUFIN = 101").toDouble(), 5.5);
  EXPECT_DOUBLE_EQ(Valor("SELECT VLRDESDOB FROM TGFFIN WHERE NUFIN = 101").toDouble(), 50);

  Exec("UPDATE TGFFIN SET DHBAIXA = '2026-12-20 00:00:00' WHERE NUFIN = 102");
  Tit().First();
  EXPECT_THROW_MSG(Tit().Edit(), "Já possui parcela baixada.");
  EXPECT_EQ(Tit().State(), db::DataSetState::Browse);
  EXPECT_THROW_MSG(servico->ConfereAlteracao(), "Financeiro não pode ser alterado!\rJá existe parcela paga.");
}

// What the plan's DIGVENDA and TIPOPAR let the user type, and the row the
// plan's cursor stands on when a sequence is not found.
TEST(FinancialTabPlano, DigitacaoPorDigVenda) {
  using D = TfrmNotaFinanceiroAba::TDigitacao;
  auto linha = [](int seq, int dig, const char* tipoPar) {
    return QVariantMap{{"SEQUENCIA", seq}, {"DIGVENDA", dig}, {"TIPOPAR", QLatin1String(tipoPar)}};
  };
  const struct {
    const char* nome;
    int digVenda;
    D esperado;
  } casos[] = {
      {"0 nada", 0, {false, false, false, false}},  {"1 vencimento e valor", 1, {true, false, true, false}},
      {"2 vencimento", 2, {true, false, false, false}}, {"3 prazo e valor", 3, {false, true, true, false}},
      {"4 prazo", 4, {false, true, false, false}},  {"5 valor", 5, {false, false, true, false}},
  };
  for (const auto& c : casos) {
    int cursor = 0;
    const D d = TfrmNotaFinanceiroAba::DigitacaoPlano({linha(1, c.digVenda, "")}, 1, cursor);
    EXPECT_EQ(d.vencimento, c.esperado.vencimento) << c.nome;
    EXPECT_EQ(d.prazo, c.esperado.prazo) << c.nome;
    EXPECT_EQ(d.valor, c.esperado.valor) << c.nome;
    EXPECT_EQ(d.parceiro, c.esperado.parceiro) << c.nome;
  }
  const QList<QVariantMap> plano{linha(1, 0, "D"), linha(2, 1, "")};
  int cursor = 0;
  // No sequence: the first row. An unknown one: only the partner, by the row
  // the cursor stands on.
  EXPECT_TRUE(TfrmNotaFinanceiroAba::DigitacaoPlano(plano, 0, cursor).parceiro);
  D d = TfrmNotaFinanceiroAba::DigitacaoPlano(plano, 9, cursor);
  EXPECT_TRUE(d.parceiro);
  EXPECT_FALSE(d.valor);
  EXPECT_TRUE(TfrmNotaFinanceiroAba::DigitacaoPlano(plano, -2, cursor).vencimento) << "the sequence's sign is ignored";
  EXPECT_EQ(cursor, 1);
  EXPECT_FALSE(TfrmNotaFinanceiroAba::DigitacaoPlano(plano, 9, cursor).parceiro);
  EXPECT_TRUE(TfrmNotaFinanceiroAba::DigitacaoPlano({}, 1, cursor).Nada()) << "an empty plan grants nothing";
}

// The read-only flags of a title follow its plan row; a plan row that
// grants nothing makes the title undeletable unless its partner is typed.
TEST_P(FinancialTab, PlanoDefineColunasEExclusao) {
  Plano(1, 30, 50, {{"DIGVENDA", 5}});
  Plano(2, 60, 50, {{"DIGVENDA", 0}, {"COR", "Vermelho"}, {"TEXTOCENTRAL", "SEGUNDA"}});
  NotaP(1, 200);
  Titulo(101, 1, 1, 100);
  Titulo(102, 1, 2, 100);
  Titulo(103, 1, 0, 0, {{"DESDOBRAMENTO", QVariant()}});
  auto p = Abre(1);
  Tit().First();
  EXPECT_FALSE(Tit().FieldByName("VLRDESDOB").ReadOnly);
  EXPECT_TRUE(Tit().FieldByName("DTVENC").ReadOnly);
  EXPECT_TRUE(Tit().FieldByName("PRAZO").ReadOnly);
  Tit().Next();
  EXPECT_TRUE(Tit().FieldByName("VLRDESDOB").ReadOnly);
  // The plan row's text and font colour; fixed cells in the button face.
  EXPECT_EQ(Tit().FieldByName("TEXTOCENTRAL").AsString(), QStringLiteral("SEGUNDA"));
  EXPECT_EQ(Aba().gri1CalcCellColors(Tit().FieldByName("DESDOBRAMENTO"), 1, Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
  EXPECT_FALSE(Aba().gri1CalcCellColors(Tit().FieldByName("DESDOBRAMENTO"), 0, Qt::ForegroundRole).isValid());
  EXPECT_TRUE(Aba().gri1CalcCellColors(Tit().FieldByName("VLRDESDOB"), 1, Qt::BackgroundRole).isValid());
  EXPECT_FALSE(Aba().gri1CalcCellColors(Tit().FieldByName("HISTORICO"), 1, Qt::BackgroundRole).isValid());
  // The title type is chosen from the title types.
  int coluna = -1;
  for (int c = 0; c < Aba().gri1->model()->columnCount(); ++c)
    if (Aba().gri1->CampoDaColuna(c) == &Tit().FieldByName("CODTIPTIT")) coluna = c;
  ASSERT_GE(coluna, 0);
  EXPECT_EQ(Aba().gri1->ComboDaColuna(coluna), Aba().cbTipTit);
  EXPECT_THROW_MSG(Tit().Delete(), "Parcela não pode ser excluída.");
  // A title without split number is deleted whatever its plan row grants.
  Tit().Last();
  Tit().Delete();
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFFIN WHERE NUFIN = 103").toInt(), 0);
  // Without the delete right the user's deletion is refused; the header's
  // own deletion of all titles needs none.
  Aba().SetPodeExcluir(false);
  Tit().First();
  EXPECT_THROW_MSG(Tit().Delete(), "Exclusão proibida pelo controle de acesso.");
  servico->ExcluiTitulos();
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFFIN WHERE NUNOTA = 1").toInt(), 0);
}

// A plan row whose company or partner rule gives -1 refuses the new title
// (-1 is never stored); the first title typed into an empty list keeps the
// header's company and partner; the number comes from the central counter.
TEST_P(FinancialTab, EmpresaOuParceiroIndefinidoPeloPlano) {
  const struct {
    const char* nome;
    QVariantMap plano;
    bool recusa;
  } casos[] = {
      {"X de outra empresa", {{"TIPOEMP", "X"}, {"CODEMP", 2}}, true},
      {"T sem transportadora", {{"TIPOPAR", "T"}}, true},
      {"V sem vendedor", {{"TIPOPAR", "V"}}, true},
      {"X da mesma empresa", {{"TIPOEMP", "X"}, {"CODEMP", 1}}, false},
  };
  Contador(QStringLiteral("TGFFIN"), 1, 900);
  int nu = 1;
  for (const auto& c : casos) {
    Exec("DELETE FROM TGFPPG");
    Plano(1, 30, 100, c.plano);
    NotaP(nu, 100, {{"CODPARC", 2}});
    auto p = Abre(nu);
    Tit().Append();
    Tit().FieldByName("DTVENC").SetValue(QDate(2026, 12, 20));
    Tit().FieldByName("VLRDESDOB").SetAsFloat(100);
    if (c.recusa) {
      EXPECT_THROW_MSG(Tit().Post(), "Empresa ou parceiro do título não definido pelo plano de pagamento.") << c.nome;
      Tit().Cancel();
      EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NUNOTA = %1").arg(nu)).toInt(), 0) << c.nome;
    } else {
      Tit().Post();
      EXPECT_EQ(Valor(QStringLiteral("SELECT CODPARC FROM TGFFIN WHERE NUNOTA = %1").arg(nu)).toInt(), 2) << c.nome;
      EXPECT_EQ(Valor(QStringLiteral("SELECT CODEMP FROM TGFFIN WHERE NUNOTA = %1").arg(nu)).toInt(), 1) << c.nome;
      EXPECT_GT(Valor(QStringLiteral("SELECT NUFIN FROM TGFFIN WHERE NUNOTA = %1").arg(nu)).toInt(), 900) << c.nome;
      EXPECT_EQ(Tit().FieldByName("NUFIN").AsInteger(),
                Valor(QStringLiteral("SELECT NUFIN FROM TGFFIN WHERE NUNOTA = %1").arg(nu)).toLongLong())
          << "the new title stays current";
    }
    ++nu;
  }
}

// Refusals before an insertion and a post.
TEST_P(FinancialTab, RecusasDaInclusaoEDaGravacao) {
  Plano(1, 30, 100);
  NotaP(1, 100, {{"NUREM", 7}});
  TOP(20, "C", {{"ATUALFIN", -1}, {"TIPATUALFIN", "I"}});
  NotaP(2, 100, {{"TIPMOV", "C"}, {"CODTIPOPER", 20}, {"DTFATUR", Dt(2026, 11, 20)}});
  {
    auto p = Abre(1);
    EXPECT_THROW_MSG(Tit().Append(), "Nota Associada por Remessa, não pode ser alterada.");
  }
  auto p = Abre(2, 'C');
  Tit().Append();
  Tit().FieldByName("DTVENC").SetValue(QDate(2026, 11, 25));
  Tit().FieldByName("VLRDESDOB").SetAsFloat(100);
  EXPECT_THROW_MSG(Tit().Post(), "A data de vencimento deve ser maior ou igual a data de negociação.");
  // A purchase's due date on the billing day moves to the negotiation date
  // when the payment type's SUBTIPOVENDA is 1.
  Exec("UPDATE TGFTPV SET SUBTIPOVENDA = 1");
  Tit().FieldByName("DTVENC").SetValue(QDate(2026, 11, 20));
  Tit().Post();
  EXPECT_EQ(Valor("SELECT DTVENC FROM TGFFIN WHERE NUNOTA = 2").toDate(), QDate(2026, 12, 1));
}

// Storing rules of the tab: the exclusive account of another company, the
// compensation title type, and the header's data copied again into every
// title.
TEST_P(FinancialTab, ContaExclusivaCompensacaoEDadosDoCabecalho) {
  Plano(1, 30, 100);
  NotaP(1, 100);
  Titulo(101, 1, 1, 100, {{"CODTIPTIT", 4}});
  Insere("TSICTA", {{"CODCTABCOINT", 9}, {"CODEMP", 2}, {"CODBCO", 1}, {"EXCLUSIVA", "S"}, {"DESCRICAO", "CONTA 9"}});
  auto p = Abre(1);
  Tit().First();
  Tit().Edit();
  Tit().FieldByName("CODCTABCOINT").SetValue(9);
  EXPECT_THROW_MSG(Tit().Post(), "Conta exclusiva de outra empresa.");
  EXPECT_EQ(Tit().State(), db::DataSetState::Browse) << "the edit is cancelled first";
  // A title that already had the compensation type may be edited; a new
  // one of that type is refused.
  servico->TipTitCompensacao = 4;
  Tit().Edit();
  Tit().FieldByName("HISTORICO").SetValue(QStringLiteral("MANTIDO"));
  Tit().Post();
  Aba().AjustaSomenteLeitura();
  EXPECT_TRUE(Tit().FieldByName("CODTIPTIT").ReadOnly);
  Tit().Append();
  Tit().FieldByName("VLRDESDOB").SetAsFloat(10);
  EXPECT_EQ(Tit().FieldByName("CODTIPTIT").AsInteger(), 4) << "the type of the title it follows";
  EXPECT_THROW_MSG(Tit().Post(), "Este tipo de título só pode ser usado pela rotina de compensação.");
  Tit().Cancel();
  // The header's currency value reaches every title.
  Exec("UPDATE TGFCAB SET VLRMOEDA = 3.5, CODVEND = 0 WHERE NUNOTA = 1");
  p->ReabreCabecalho();
  servico->AtualizaMoeda();
  EXPECT_DOUBLE_EQ(Valor("SELECT VLRMOEDA FROM TGFFIN WHERE NUFIN = 101").toDouble(), 3.5);
  EXPECT_EQ(Valor("SELECT HISTORICO FROM TGFFIN WHERE NUFIN = 101").toString(), QStringLiteral("MANTIDO"));
}

// "Negociar...": hidden without TPVBLQNEGJUR, refused while editing and on
// an empty list; with the footer totals, an edited title leaves the list on
// its first title and a new one on itself.
TEST_P(FinancialTab, NegociarETotais) {
  Plano(1, 30, 50, {{"DIGVENDA", 1}});
  Plano(2, 60, 50, {{"DIGVENDA", 1}});
  NotaP(1, 200);
  NotaP(2, 200);
  {
    auto p = Abre(2);
    EXPECT_FALSE(Aba().popNegociar->isVisible()) << "hidden without TPVBLQNEGJUR";
  }
  ParamTexto(QStringLiteral("TPVBLQNEGJUR"), QStringLiteral(" 5\r\n"));
  ParamTexto(QStringLiteral("EXIBETOTFINCA"), QStringLiteral("S"));
  Contador(QStringLiteral("TGFFIN"), 1, 900);
  auto p = Abre(2);
  EXPECT_FALSE(Aba().NegociacaoBloqueada);
  EXPECT_THROW_MSG(Aba().popNegociarClick(), "Para negociar, é preciso que já tenha criado o financeiro.");
  Titulo(101, 2, 1, 120);
  Titulo(102, 2, 2, 80);
  Aba().Recarrega();
  EXPECT_TRUE(Aba().popNegociar->isEnabled());
  EXPECT_EQ(Aba().lblTotais->text(), QStringLiteral("Valor: 200,00    Vendor: 0,00    Taxa Administrativa: 0,00"));
  Tit().Last();
  Tit().Edit();
  EXPECT_THROW_MSG(Aba().popNegociarClick(), "Confirme ou cancele as informações do financeiro.");
  Tit().FieldByName("VLRDESDOB").SetAsFloat(70);
  Tit().Post();
  EXPECT_EQ(Tit().RecNo(), 1) << "the totals leave the list on its first title";
  EXPECT_EQ(Aba().TotalValor, num::Decimal::Inteiro(190));
  Tit().Append();
  Tit().FieldByName("DTVENC").SetValue(QDate(2026, 12, 20));
  Tit().FieldByName("VLRDESDOB").SetAsFloat(10);
  Tit().Post();
  EXPECT_GT(Tit().FieldByName("NUFIN").AsInteger(), 900) << "the new title stays current";
  EXPECT_EQ(Tit().FieldByName("DESDOBRAMENTO").AsString().trimmed(), QStringLiteral("2")) << "after the current title";
}

// The searches of the grid's columns put the title into edit and take the
// chosen code; a cancelled search changes nothing.
TEST_P(FinancialTab, PesquisasDasColunas) {
  Plano(1, 30, 100);
  NotaP(1, 100);
  Titulo(101, 1, 1, 100);
  Insere("TSICUS", {{"CODCENCUS", 40}, {"DESCRCENCUS", "VENDAS"}, {"ANALITICO", "S"}});
  Insere("TSICUS", {{"CODCENCUS", 4}, {"DESCRCENCUS", "GRUPO"}, {"ANALITICO", "N"}});
  auto p = Abre(1);
  struct Volta {
    ~Volta() { TListasPesquisa::MostraPesquisa = [](TfrmPesq& q) { return q.exec(); }; }
  } volta;
  TListasPesquisa::MostraPesquisa = [](TfrmPesq&) { return int(ui::mrCancel); };
  EXPECT_FALSE(Aba().gri1EditButtonClick(QStringLiteral("CODCENCUS")));
  EXPECT_EQ(Tit().State(), db::DataSetState::Browse);
  TListasPesquisa::MostraPesquisa = [](TfrmPesq&) { return int(ui::mrOk); };
  EXPECT_TRUE(Aba().gri1EditButtonClick(QStringLiteral("CODCENCUS")));
  EXPECT_EQ(Tit().State(), db::DataSetState::Edit);
  EXPECT_EQ(Tit().FieldByName("CODCENCUS").AsInteger(), 40) << "analytic centres only";
  Tit().Post();
  EXPECT_EQ(Valor("SELECT CODCENCUS FROM TGFFIN WHERE NUFIN = 101").toInt(), 40);
  EXPECT_FALSE(Aba().gri1EditButtonClick(QStringLiteral("DTVENC"))) << "the plan grants no due date";
  EXPECT_EQ(Tit().State(), db::DataSetState::Browse);
}

// The due date's button opens the calendar after putting the title into
// edit; the day chosen goes into the title.
TEST_P(FinancialTab, CalendarioDoVencimento) {
  Plano(1, 30, 100, {{"DIGVENDA", 1}});
  NotaP(1, 100);
  Titulo(101, 1, 1, 100);
  auto p = Abre(1);
  ASSERT_TRUE(Aba().gri1EditButtonClick(QStringLiteral("DTVENC")));
  EXPECT_EQ(Tit().State(), db::DataSetState::Edit);
  TFCalendPop* calendario = Aba().edtVencimento->Calendario();
  ASSERT_NE(calendario, nullptr);
  EXPECT_TRUE(calendario->isVisible());
  calendario->SetValue(os::EncodeDate(2027, 1, 15));
  calendario->BOK01Click();
  EXPECT_FALSE(calendario->isVisible());
  EXPECT_EQ(os::ToQDate(Tit().FieldByName("DTVENC").AsDateTime()), QDate(2027, 1, 15));
  Tit().Post();
  EXPECT_EQ(Valor("SELECT DTVENC FROM TGFFIN WHERE NUFIN = 101").toDate(), QDate(2027, 1, 15));
}

DV_DB_TEST_SUITE(FinancialTab);

// Two users on the SAME note: one confirms it through the note engine while
// the other edits one of its titles; the edit is refused with the header's
// message and neither the confirmation nor the stored title is lost.
class FinancialTabEstacoes : public FinancialTab {};

TEST_P(FinancialTabEstacoes, ConfirmadaEnquantoEditaTitulos) {
  const QString senha = QStringLiteral("senha de teste");
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'CAIXA1', :I)"),
                  {{QStringLiteral("I"), {DigestSenha(QStringLiteral("CAIXA1"), senha)}}});
  Contador(QStringLiteral("VENDA"), 1, 500);
  Exec("UPDATE TGFTOP SET BASENUMERACAO = 'V', TIPONUMERACAO = 'F', ATUALEST = 'N', EMITENOTA = 'N', "
       "ATUALFIN = 0, CUPOMFISCAL = 'N', CALCICMS = 'G', PRECIFICA = 'N', TRAVAFIMIMP = 'N'");
  Produto(1);
  Plano(1, 30, 100);
  NotaP(1, 100);
  Item(1, 1, 1, 1, 100);
  Titulo(101, 1, 1, 100);
  auto p = Abre(1);
  Tit().First();
  Tit().Edit();
  Tit().FieldByName("VLRDESDOB").SetAsFloat(60);
  const QStringList args{QStringLiteral("T=%1").arg(QDateTime::currentMSecsSinceEpoch() + 500), QStringLiteral("1")};
  const auto r = dvtest::RodaEstacoes(fresh_->Params(), QStringLiteral("CAIXA1"), senha,
                                      QStringLiteral("ConfirmaMesmasNotas"), {args}, 120000);
  ASSERT_EQ(r.size(), 1u);
  ASSERT_EQ(r[0].codigo, 0) << r[0].erro.toStdString();
  ASSERT_TRUE(r[0].saida.trimmed().startsWith(QStringLiteral("1="))) << r[0].saida.toStdString();
  EXPECT_THROW_MSG(Tit().Post(), "A nota foi CONFIRMADA enquanto você digitava.");
  Tit().Cancel();
  EXPECT_EQ(Valor("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = 1").toString(), QStringLiteral("L"));
  EXPECT_DOUBLE_EQ(Valor("SELECT VLRDESDOB FROM TGFFIN WHERE NUFIN = 101").toDouble(), 100);
}

DV_DB_TEST_SUITE_POSTGRES(FinancialTabEstacoes);

}  // namespace
