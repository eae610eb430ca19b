// The header's rules when its TOP, partner or negotiation type change,
// offscreen on both engines: the checks of a typed TOP (provisioning TOP,
// net-value TOP, movement type of the screen), the header's PENDENTE and
// first company after a TOP, the recalculation asked by a tax setting, the
// exchange TOPs compared as whole codes, the flex balance guard, and the
// price reference date and employee company; the partner's compensable
// balance and advisor, the released term and overdue titles, and the rules
// of the recipient, carrier, negotiating company and negotiation date.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "base/DmTSI.h"
#include "base/servicos/IFrmCompFDev.h"
#include "base/servicos/IFrmNotaItens.h"
#include "commercial/noteheader/frmResumo.h"
#include "commercial/noteitems/frmNotaItensGrade.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "tests/noteheader/ResumoTest.h"
#include "tests/support/ErrosDoTeste.h"
#include "base/TovQuery.h"

namespace regras_cabecalho_test {

db::Field& C(TfrmResumo& f, const char* nome) { return f.queTGFCAB->FieldByName(QLatin1String(nome)); }

class NoteHeaderRules : public ResumoTest {
 protected:
  void SetUp() override {
    ResumoTest::SetUp();
    Motor();
    Parceiro(1);
    Produto(1);
  }
  std::unique_ptr<TfrmResumo> Abre(char letra, qint64 nuNota) {
    auto f = Cria(letra);
    f->SetPodeIncluir(true);
    f->SetPodeAlterar(true);
    f->AbrirNota(nuNota, QLatin1Char(letra));
    EXPECT_FALSE(f->queTGFCAB->IsEmpty());
    return f;
  }
  // Types a TOP in the header's field; the refusal's text, empty when taken.
  static QString DigitaTOP(TfrmResumo& f, const QString& texto) {
    if (f.queTGFCAB->State() == db::DataSetState::Browse) f.queTGFCAB->Edit();
    return dvtest::MensagemDe([&] { f.queTGFCABCODTIPOPERSetText(C(f, "CODTIPOPER"), texto); });
  }
};

// A typed TOP against the screen and the stored note: a table of refusals
// and of TOPs taken; a refused TOP leaves the old code.
TEST_P(NoteHeaderRules, TOPDigitada) {
  TOP(100, QStringLiteral("V"), {{"TIPATUALFIN", "R"}, {"ATUALFIN", 1}, {"PENDENTE", "S"}});
  TOP(101, QStringLiteral("V"), {{"TIPATUALFIN", "P"}, {"ATUALFIN", 1}, {"PENDENTE", "S"}});
  TOP(102, QStringLiteral("V"), {{"USARPRECOCUSTO", "Q"}});
  TOP(103, QStringLiteral("P"));
  TOP(104, QStringLiteral("V"), {{"TIPATUALFIN", "R"}, {"ATUALFIN", 1}, {"PENDENTE", "N"}});
  Nota(1000, 100, QStringLiteral("V"), {{"PENDENTE", "S"}});
  Item(1000, 1, 1, 2, 5, {{"PENDENTE", "N"}});
  const struct {
    const char* texto;
    QString recusa;
  } casos[] = {
      {"12a", QStringLiteral("TOP inválida.")},
      {"999", QStringLiteral("TOP inválida.")},
      {"101", QStringLiteral("Não pode passar de uma TOP que provisione Financeiro tendo itens não Pendentes.")},
      {"102", QStringLiteral("TOP com \"Valor Líquido da origem\" não pode ser lançada aqui.")},
      {"103", QStringLiteral("Tipo de Movimento inválido nesta opção.")},
      {"104", QString()},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    auto f = Abre('V', 1000);
    EXPECT_EQ(DigitaTOP(*f, QLatin1String(c.texto)), c.recusa);
    EXPECT_EQ(C(*f, "CODTIPOPER").AsInteger(), c.recusa.isEmpty() ? 104 : 100);
    // The header's PENDENTE follows a TOP that differs from both.
    if (c.recusa.isEmpty()) EXPECT_EQ(C(*f, "PENDENTE").AsString(), QStringLiteral("S"));
    f->queTGFCAB->Cancel();
  }
  // With every item pending the provisioning TOP is taken.
  Exec(QStringLiteral("UPDATE TGFITE SET PENDENTE = 'S' WHERE NUNOTA = 1000"));
  auto f = Abre('V', 1000);
  EXPECT_EQ(DigitaTOP(*f, QStringLiteral("101")), QString());
  EXPECT_EQ(C(*f, "CODTIPOPER").AsInteger(), 101);
}

// A note without company takes the first company the TOP is restricted to,
// else the first one it does not exclude; a TOP typed while a recalculation
// waits is ignored.
TEST_P(NoteHeaderRules, EmpresaEPendenteDaNovaTOP) {
  for (int e : {2, 3, 4}) {
    if (Valor(QStringLiteral("SELECT COUNT(*) FROM TSIEMP WHERE CODEMP = %1").arg(e)).toInt() == 0)
      Insere(QStringLiteral("TSIEMP"), {{"CODEMP", e}, {"NOMEFANTASIA", QStringLiteral("EMPRESA %1").arg(e)}});
  }
  TOP(100, QStringLiteral("V"), {{"PENDENTE", "S"}});
  TOP(110, QStringLiteral("V"), {{"PENDENTE", "N"}});
  TOP(111, QStringLiteral("V"), {{"PENDENTE", "N"}});
  Insere(QStringLiteral("TGFREP"), {{"CODTIPOPER", 110}, {"RESTRICAO", "S"}, {"TIPREST", "E"}, {"CODCOLREST", 3}});
  Insere(QStringLiteral("TGFREP"), {{"CODTIPOPER", 111}, {"RESTRICAO", "N"}, {"TIPREST", "E"}, {"CODCOLREST", 1}});
  const struct {
    int top;
    qint64 empresa;
  } casos[] = {{110, 3}, {111, 2}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.top);
    Exec(QStringLiteral("DELETE FROM TGFCAB"));
    Nota(1000, 100, QStringLiteral("V"), {{"CODEMP", 0}, {"PENDENTE", "X"}});
    auto f = Abre('V', 1000);
    EXPECT_EQ(DigitaTOP(*f, QString::number(c.top)).toStdString(), "");
    EXPECT_EQ(C(*f, "CODEMP").AsInteger(), c.empresa);
    if (f->queTGFCAB->State() != db::DataSetState::Browse) f->queTGFCAB->Cancel();
  }
  // A PENDENTE that is neither the old TOP's nor the new one's becomes the
  // new one's.
  Exec(QStringLiteral("DELETE FROM TGFCAB"));
  Nota(1000, 100, QStringLiteral("V"), {{"PENDENTE", "X"}});
  {
    auto f = Abre('V', 1000);
    EXPECT_EQ(DigitaTOP(*f, QStringLiteral("110")), QString());
    EXPECT_EQ(C(*f, "PENDENTE").AsString(), QStringLiteral("N"));
    f->queTGFCAB->Cancel();
  }
  Exec(QStringLiteral("DELETE FROM TGFCAB"));
  TOP(120, QStringLiteral("V"), {{"PENDENTE", "S"}, {"TEMIPI", "S"}});
  Nota(1000, 100, QStringLiteral("V"));
  Item(1000, 1, 1, 2, 5);
  auto f = Abre('V', 1000);
  EXPECT_EQ(DigitaTOP(*f, QStringLiteral("120")), QString());
  EXPECT_EQ(C(*f, "CODTIPOPER").AsInteger(), 120);
  // While a recalculation waits, a TOP typed again is ignored.
  f->RecalcularAposTOP = true;
  EXPECT_EQ(DigitaTOP(*f, QStringLiteral("100")), QString());
  EXPECT_EQ(C(*f, "CODTIPOPER").AsInteger(), 120);
  f->RecalcularAposTOP = false;
}

// The item tabs learn whether the TOP is one of TOPSTROCA's, compared as
// whole codes (TOP 1 is not "10").
class AbaTroca : public TfrmNotaItens {
 public:
  void DefineNotaTroca(bool t) override { troca = t; }
  bool troca = false;
};
TEST_P(NoteHeaderRules, TOPsDeTrocaPorCodigoInteiro) {
  ParamTexto(QStringLiteral("TOPSTROCA"), QStringLiteral("10, 25"));
  TOP(100, QStringLiteral("V"));
  Nota(1000, 100, QStringLiteral("V"));
  auto f = Abre('V', 1000);
  AbaTroca aba;
  f->ItensProdutos = &aba;
  const struct {
    int top;
    bool troca;
  } casos[] = {{1, false}, {10, true}, {25, true}, {2, false}, {100, false}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.top);
    f->AjustaTOPTroca(c.top);
    EXPECT_EQ(aba.troca, c.troca);
  }
  f->ItensProdutos = nullptr;
}

// A stored sale with flex products keeps its flex balance: moving it to or
// from a side where negotiation type, partner, seller, TOP and company all
// carry flex is refused and the edit cancelled; a side short of one of them
// does not count, nor a change of nothing.
TEST_P(NoteHeaderRules, SaldoFlexDoParceiro) {
  ParamLogico(QStringLiteral("SALDOFLEXPEDIDO"), "S");
  TOP(100, QStringLiteral("V"), {{"ATUALACDC", "S"}});
  Insere(QStringLiteral("TGFTPV"), {{"CODTIPVENDA", 1}, {"DHALTER", DtHr(2020, 1, 1)}, {"FLEX", "S"}});
  Insere(QStringLiteral("TGFVEN"), {{"CODVEND", 5}, {"APELIDO", "V5"}, {"GRUPORETENCAO", "PARCEIRO"}});
  if (Valor(QStringLiteral("SELECT COUNT(*) FROM TGFEMP WHERE CODEMP = 1")).toInt() == 0)
    Insere(QStringLiteral("TGFEMP"), {{"CODEMP", 1}});
  Exec(QStringLiteral("UPDATE TGFEMP SET FLEX = 'S' WHERE CODEMP = 1"));
  Exec(QStringLiteral("UPDATE TGFPRO SET FLEX = 'S' WHERE CODPROD = 1"));
  Parceiro(2, {{"FLEX", "S"}});
  Parceiro(3, {{"FLEX", "N"}});
  const struct {
    int parceiroGravado, parceiroNovo;
    bool recusa;
  } casos[] = {{2, 3, true}, {3, 2, true}, {3, 1, false}, {2, 2, false}};
  for (const auto& c : casos) {
    SCOPED_TRACE(testing::Message() << c.parceiroGravado << "->" << c.parceiroNovo);
    Exec(QStringLiteral("DELETE FROM TGFITE"));
    Exec(QStringLiteral("DELETE FROM TGFCAB"));
    Nota(1000, 100, QStringLiteral("V"), {{"CODPARC", c.parceiroGravado}, {"CODTIPVENDA", 1}, {"CODVEND", 5},
                                          {"DHTIPVENDA", DtHr(2020, 1, 1)}});
    Item(1000, 1, 1, 2, 5);
    auto f = Abre('V', 1000);
    f->queTGFCAB->Edit();
    // The partner change runs the guard.
    const QString msg = dvtest::MensagemDe([&] { C(*f, "CODPARC").SetAsInteger(c.parceiroNovo); });
    EXPECT_EQ(msg, c.recusa ? QStringLiteral("Esta alteração afeta o saldo flex do parceiro. Não será permitida.")
                            : QString());
    if (c.recusa) {
      EXPECT_EQ(f->queTGFCAB->State(), db::DataSetState::Browse);
      EXPECT_EQ(C(*f, "CODPARC").AsInteger(), c.parceiroGravado);
    }
    if (f->queTGFCAB->State() != db::DataSetState::Browse) f->queTGFCAB->Cancel();
  }
}

// The reference date of prices by DTPDTVIGOR, an empty one refused; the
// employees' company by the TOP's EMPFUNCDIF.
TEST_P(NoteHeaderRules, DataDeReferenciaEEmpresaDoFuncionario) {
  TOP(100, QStringLiteral("V"), {{"EMPFUNCDIF", "N"}});
  TOP(101, QStringLiteral("V"), {{"EMPFUNCDIF", "S"}});
  const struct {
    qint64 dtp;
    const char* coluna;
  } casos[] = {{0, "DTNEG"}, {1, "DTENTSAI"}, {2, "DTMOV"}, {3, "DTFATUR"}, {9, "DTMOV"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.dtp);
    Exec(QStringLiteral("DELETE FROM TGFCAB"));
    Exec(QStringLiteral("DELETE FROM TSIPAR WHERE CHAVE = 'DTPDTVIGOR'"));
    ParamInteiro(QStringLiteral("DTPDTVIGOR"), c.dtp);
    Nota(1000, 100, QStringLiteral("V"), {{"DTNEG", Dt(2026, 12, 1)}});
    auto f = Abre('V', 1000);
    const QString coluna = QLatin1String(c.coluna);
    if (coluna != QLatin1String("DTNEG"))
      EXPECT_EQ(dvtest::MensagemDe([&] { f->DataReferenciaPreco(); }),
                QStringLiteral("A ") + coluna + QStringLiteral(" deve ser informada."));
    f.reset();
    Exec(QStringLiteral("UPDATE TGFCAB SET %1 = :D").arg(coluna), {{QStringLiteral("D"), {QDate(2026, 11, 3), db::FieldType::Date}}});
    f = Abre('V', 1000);
    EXPECT_EQ(os::ToQDate(f->DataReferenciaPreco()), QDate(2026, 11, 3));
  }
  Exec(QStringLiteral("UPDATE TGFCAB SET CODEMP = 1, CODEMPFUNC = 0"));
  EXPECT_EQ(Abre('V', 1000)->EmpresaFuncionario(), 1);
  Exec(QStringLiteral("UPDATE TGFCAB SET CODTIPOPER = 101"));
  EXPECT_EQ(Abre('V', 1000)->EmpresaFuncionario(), 0);
  Exec(QStringLiteral("UPDATE TGFCAB SET CODEMPFUNC = 7"));
  EXPECT_EQ(Abre('V', 1000)->EmpresaFuncionario(), 7);
}

// An electricity bill of a company that does not inform the consumption
// per note: the fields are read-only, and the check before store still
// writes the company's values into them; a company that informs them
// leaves them to the user.
TEST_P(NoteHeaderRules, CamposDeServicosPublicos) {
  TOP(100, QStringLiteral("C"), {{"CODMODDOC", 6}});
  if (Valor(QStringLiteral("SELECT COUNT(*) FROM TGFEMP WHERE CODEMP = 1")).toInt() == 0)
    Insere(QStringLiteral("TGFEMP"), {{"CODEMP", 1}});
  Exec(QStringLiteral("UPDATE TGFEMP SET TPLIGACAOINF = 'N', TPLIGACAO = 2, CODGRUPOTENSAO = '05',"
                      " CLASCONS_ENERG = '3' WHERE CODEMP = 1"));
  Nota(1000, 100, QStringLiteral("C"));
  auto f = Abre('C', 1000);
  f->AtualizaCamposGas();
  for (const char* c : {"TPLIGACAO", "CODGRUPOTENSAO", "CLASCONS", "TPASSINANTE"}) EXPECT_TRUE(C(*f, c).ReadOnly) << c;
  f->queTGFCAB->Edit();
  EXPECT_EQ(dvtest::MensagemDe([&] { f->ValidaDadosServicosPublicos(); }), QString());
  EXPECT_EQ(C(*f, "TPLIGACAO").AsInteger(), 2);
  EXPECT_EQ(C(*f, "CODGRUPOTENSAO").AsString(), QStringLiteral("05"));
  EXPECT_EQ(C(*f, "CLASCONS").AsString(), QStringLiteral("3"));
  EXPECT_TRUE(C(*f, "TPLIGACAO").ReadOnly);
  f->queTGFCAB->Cancel();

  Exec(QStringLiteral("UPDATE TGFEMP SET TPLIGACAOINF = 'S' WHERE CODEMP = 1"));
  f->AtualizaCamposGas();
  for (const char* c : {"TPLIGACAO", "CODGRUPOTENSAO", "CLASCONS"}) EXPECT_FALSE(C(*f, c).ReadOnly) << c;
  EXPECT_TRUE(C(*f, "TPASSINANTE").ReadOnly);
}

// Cost centre, nature and project show through their hierarchy masks; an
// empty mask shows the plain code.
TEST_P(NoteHeaderRules, CodigosHierarquicos) {
  TOP(100, QStringLiteral("V"));
  Nota(1000, 100, QStringLiteral("V"), {{"CODCENCUS", 1020003}, {"CODNAT", 1020000}, {"CODPROJ", 5}});
  const auto antes = std::make_tuple(dm->HierCenCus, dm->HierNatureza, dm->HierProjeto);
  dm->HierCenCus = {QStringLiteral("9.99.9999;0"), 7};
  dm->HierNatureza = {QStringLiteral("9.99.9999;0"), 7};
  dm->HierProjeto = {};
  auto f = Abre('V', 1000);
  EXPECT_EQ(C(*f, "CODCENCUS").DisplayText(), QStringLiteral("1.02.0003"));
  EXPECT_EQ(C(*f, "CODNAT").DisplayText(), QStringLiteral("1.02"));
  EXPECT_EQ(C(*f, "CODPROJ").DisplayText(), QStringLiteral("5"));
  std::tie(dm->HierCenCus, dm->HierNatureza, dm->HierProjeto) = antes;
}

// Editing a sales order under the required conference takes its approval
// away; a sale keeps it.
TEST_P(NoteHeaderRules, EdicaoTiraAAprovacaoDoPedido) {
  ParamLogico(QStringLiteral("EXIGECONFENT"), "S");
  TOP(100, QStringLiteral("P"));
  TOP(101, QStringLiteral("V"));
  Nota(1000, 100, QStringLiteral("P"), {{"APROVADO", "S"}});
  Nota(1001, 101, QStringLiteral("V"), {{"APROVADO", "S"}});
  auto p = Abre('P', 1000);
  p->queTGFCAB->Edit();
  EXPECT_EQ(C(*p, "APROVADO").AsString(), QStringLiteral("N"));
  auto v = Abre('V', 1001);
  v->queTGFCAB->Edit();
  EXPECT_EQ(C(*v, "APROVADO").AsString(), QStringLiteral("S"));
}

// The supplier's price table of a purchase: the table of the partner and
// cost centre reaches the tab, which is repriced with the forced mark on;
// a partner not priced by it gets the table with the switch off and no
// repricing.
class AbaTabela : public TfrmNotaItens {
 public:
  void DefineTabelaFornecedor(int codTab, bool aplica) override {
    tabela = codTab;
    aplicada = aplica;
  }
  void ReprecificaItens() override { forcadas << RepreciacaoForcada; }
  int tabela = 0;
  bool aplicada = false;
  QList<bool> forcadas;
};
TEST_P(NoteHeaderRules, TabelaDePrecoDoFornecedor) {
  TOP(100, QStringLiteral("C"), {{"VALTBCOMPCR", "S"}});
  Parceiro(2, {{"USATABCRFORN", "S"}});
  Insere(QStringLiteral("TGFCRT"), {{"CODPARC", 2}, {"CODCENCUS", 1}, {"CODTAB", 7}});
  Nota(1000, 100, QStringLiteral("C"), {{"CODPARC", 2}, {"CODCENCUS", 1}});
  Item(1000, 1, 1, 2, 5);
  auto f = Abre('C', 1000);
  AbaTabela aba;
  f->ItensProdutos = &aba;
  f->queTGFCAB->Edit();
  f->ConfiguraTabelaPrecoFornecedor(2, 1);
  EXPECT_EQ(aba.tabela, 7);
  EXPECT_TRUE(aba.aplicada);
  EXPECT_EQ(aba.forcadas, QList<bool>{true});
  EXPECT_FALSE(aba.RepreciacaoForcada);
  // Another cost centre of the partner names its own table.
  Insere(QStringLiteral("TGFCRT"), {{"CODPARC", 2}, {"CODCENCUS", 4}, {"CODTAB", 9}});
  if (f->queTGFCAB->State() == db::DataSetState::Browse) f->queTGFCAB->Edit();
  C(*f, "CODCENCUS").SetAsInteger(4);
  EXPECT_EQ(aba.tabela, 9);
  EXPECT_EQ(aba.forcadas.size(), 2);
  if (f->queTGFCAB->State() == db::DataSetState::Browse) f->queTGFCAB->Edit();
  f->ConfiguraTabelaPrecoFornecedor(1, 1);
  EXPECT_EQ(aba.tabela, -1);
  EXPECT_FALSE(aba.aplicada);
  EXPECT_EQ(aba.forcadas.size(), 2);
  if (f->queTGFCAB->State() != db::DataSetState::Browse) f->queTGFCAB->Cancel();
  f->ItensProdutos = nullptr;
}

// The partner typed: the compensable balance against the note's financial
// direction is kept and told with the side's words; a provisioning TOP, a
// TOP in the note's own direction, the bar-code partner and a zero balance
// tell nothing. The products and services tabs take the partner's advisor.
class SaldoCompensavelFalso : public TfrmCompFDev {
 public:
  using TfrmCompFDev::TfrmCompFDev;
  num::Decimal SaldoCompensavel(qint64 codParc, int atualFin, int codEmp) override {
    pedidos << QStringLiteral("%1/%2/%3").arg(codParc).arg(atualFin).arg(codEmp);
    return saldo;
  }
  num::Decimal saldo;
  QStringList pedidos;
};
TEST_P(NoteHeaderRules, SaldoCompensavelEAssessorDoParceiro) {
  auto* comp = new SaldoCompensavelFalso(QCoreApplication::instance());
  RegistroFrmCompFDev::Registra([comp] { return comp; });
  ParamLogico(QStringLiteral("AVISARCREDCLI"), "S");
  ParamLogico(QStringLiteral("AVISARDEBFOR"), "S");
  ParamInteiro(QStringLiteral("PARCCOMPCODBAR"), 3);
  TOP(100, QStringLiteral("V"), {{"ATUALFIN", 1}, {"TIPATUALFIN", "R"}});
  TOP(101, QStringLiteral("V"), {{"ATUALFIN", 1}, {"TIPATUALFIN", "P"}});
  TOP(102, QStringLiteral("V"), {{"ATUALFIN", -1}, {"TIPATUALFIN", "R"}});
  TOP(200, QStringLiteral("C"), {{"ATUALFIN", -1}, {"TIPATUALFIN", "R"}});
  Parceiro(2, {{"CODASSESSOR", 9}});
  Parceiro(3);
  const struct {
    char letra;
    int top, parceiro;
    const char* saldo;
    QString aviso;  // empty: no warning
    bool consultado;
  } casos[] = {
      {'V', 100, 2, "150", QString::fromUtf8("Este cliente possui um crédito de R$ 150,00."), true},
      {'C', 200, 2, "1234.5", QString::fromUtf8("Este fornecedor possui um débito de R$ 1.234,50."), true},
      {'V', 100, 2, "0", QString(), true},
      {'V', 101, 2, "150", QString(), false},
      {'V', 102, 2, "150", QString(), false},
      {'V', 100, 3, "150", QString(), false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(testing::Message() << c.letra << c.top << "/" << c.parceiro << "/" << c.saldo);
    Exec(QStringLiteral("DELETE FROM TGFCAB"));
    Nota(1000, c.top, QString(QLatin1Char(c.letra)));
    comp->saldo = num::Dec(QString::fromLatin1(c.saldo).toDouble());
    comp->pedidos.clear();
    ui_.script.shown.clear();
    auto f = Abre(c.letra, 1000);
    TfrmNotaItens produtos, servicos;
    f->ItensProdutos = &produtos;
    f->ItensServicos = &servicos;
    f->queTGFCAB->Edit();
    C(*f, "CODPARC").SetAsInteger(c.parceiro);
    QStringList avisos;
    for (const QString& t : ui_.script.Texts())
      if (t.contains(QLatin1String(" possui um "))) avisos << t;
    EXPECT_EQ(avisos, c.aviso.isEmpty() ? QStringList() : QStringList{c.aviso});
    EXPECT_EQ(comp->pedidos, c.consultado ? QStringList{QStringLiteral("%1/%2/1").arg(c.parceiro).arg(c.letra == 'C' ? -1 : 1)}
                                          : QStringList());
    if (c.consultado) EXPECT_DOUBLE_EQ(f->SaldoCompensavelParceiro.Valor(), comp->saldo.Valor());
    EXPECT_EQ(produtos.CodAssessor, c.parceiro == 2 ? 9 : 0);
    EXPECT_EQ(servicos.CodAssessor, c.parceiro == 2 ? 9 : 0);
    f->queTGFCAB->Cancel();
    f->ItensProdutos = f->ItensServicos = nullptr;
  }
  RegistroFrmCompFDev::Registra({});
}

// The term the note's releases granted ("Dt=" up to ";") reaches the
// products and services tabs when the note opens; a text that is not a
// number leaves them as they were; none, a new note or a new negotiation
// date gives 0.
TEST_P(NoteHeaderRules, PrazoLiberadoNasAbas) {
  TOP(100, QStringLiteral("V"));
  Nota(1000, 100, QStringLiteral("V"));
  const struct {
    const char* liberacoes;  // nullptr: no release row
    int prazo;
  } casos[] = {{"Desc=1;Dt=15;Lim=2;", 15}, {"Dt=1234567;", 123456}, {"Dt=ab;", 7}, {nullptr, 0}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.liberacoes ? c.liberacoes : "none");
    Exec(QStringLiteral("DELETE FROM TGFLIB"));
    if (c.liberacoes) Insere(QStringLiteral("TGFLIB"), {{"NUNOTA", 1000}, {"LIBERACOES", QLatin1String(c.liberacoes)}});
    auto f = Cria('V');
    TfrmNotaItens produtos, servicos;
    produtos.PrazoLiberado = servicos.PrazoLiberado = 7;
    f->ItensProdutos = &produtos;
    f->ItensServicos = &servicos;
    f->AbrirNota(1000, QLatin1Char('V'));
    EXPECT_EQ(produtos.PrazoLiberado, c.prazo);
    EXPECT_EQ(servicos.PrazoLiberado, c.prazo);
    if (c.prazo == 15) {
      f->queTGFCAB->Edit();
      C(*f, "DTNEG").SetAsDateTime(os::FromQDateTime(QDateTime(QDate(2026, 12, 2), QTime())));
      EXPECT_EQ(produtos.PrazoLiberado, 0);
      EXPECT_TRUE(f->CamposAlterados.contains(QStringLiteral("DTNEG")));
      f->queTGFCAB->Cancel();
      produtos.PrazoLiberado = 15;
      f->AbrirNota(0, QLatin1Char('V'));
      EXPECT_EQ(produtos.PrazoLiberado, 0);
      f->queTGFCAB->Cancel();
    }
    f->ItensProdutos = f->ItensServicos = nullptr;
  }
}

// After the central opened a note, a consumer or cash sale opens its
// partner's overdue titles; another sale or a purchase does not.
TEST_P(NoteHeaderRules, AtrasoDoParceiroDaVendaAoConsumidor) {
  TOP(100, QStringLiteral("V"));
  TOP(200, QStringLiteral("C"));
  Parceiro(2, {{"NOMEPARC", "Consumidor"}});
  Nota(1000, 100, QStringLiteral("V"), {{"CODPARC", 2}});
  Nota(1001, 100, QStringLiteral("V"));
  Nota(1002, 200, QStringLiteral("C"), {{"CODPARC", 2}});
  const struct {
    char letra;
    qint64 nota, aberto;
  } casos[] = {{'V', 1000, 2}, {'V', 1001, 0}, {'C', 1002, 0}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nota);
    auto f = Abre(c.letra, c.nota);
    EXPECT_EQ(dvtest::MensagemDe([&] { f->AbreAtrasoParceiro(); }), QString());
    EXPECT_EQ(f->ParceiroAtrasoAberto, c.aberto);
  }
}

// The recipient and the negotiating company of a transfer give the items
// their CFOP again; of a sale they do not. The carrier, recipient and
// company changes enter the changed-fields list; closing the header closes
// its margin statement.
class AbaCFOP : public TfrmNotaItens {
 public:
  void DefineCFOP(int codCfo, bool) override { cfops << codCfo; }
  QList<int> cfops;
};
TEST_P(NoteHeaderRules, DestinatarioTransportadoraEEmpresaNegociadora) {
  TOP(100, QStringLiteral("T"), {{"CODCFO_SAIDA", 5152}, {"CODCFO_SAIDA_FORA", 6152}});
  TOP(101, QStringLiteral("V"), {{"CODCFO_SAIDA", 5102}});
  Parceiro(2);
  Nota(1000, 100, QStringLiteral("T"));
  Nota(1001, 101, QStringLiteral("V"));
  const struct {
    char letra;
    qint64 nota;
    const char* campo;
    qint64 valor;
    bool cfop;
  } casos[] = {{'T', 1000, "CODPARCDEST", 2, true},   {'T', 1000, "CODEMPNEGOC", 1, true},
               {'T', 1000, "CODEMPNEGOC", 0, false},  {'V', 1001, "CODPARCDEST", 2, false},
               {'V', 1001, "CODEMPNEGOC", 1, false},  {'V', 1001, "CODPARCTRANSP", 2, false}};
  for (const auto& c : casos) {
    SCOPED_TRACE(testing::Message() << c.letra << " " << c.campo << "=" << c.valor);
    auto f = Abre(c.letra, c.nota);
    AbaCFOP aba;
    f->ItensProdutos = &aba;
    f->queTGFCAB->Edit();
    EXPECT_EQ(dvtest::MensagemDe([&] { C(*f, c.campo).SetAsInteger(c.valor); }), QString());
    EXPECT_EQ(!aba.cfops.isEmpty(), c.cfop);
    if (c.cfop) EXPECT_EQ(aba.cfops.last(), 5152);
    if (c.valor != 0) EXPECT_TRUE(f->CamposAlterados.contains(QLatin1String(c.campo)));
    f->queTGFCAB->Cancel();
    f->ItensProdutos = nullptr;
  }
  auto f = Abre('V', 1001);
  ASSERT_NE(f->queRentabilidade, nullptr);
  f->queRentabilidade->Close();
  f->queRentabilidade->SQL = QStringList{QStringLiteral("SELECT CODPARC FROM TGFPAR")};
  f->queRentabilidade->Open();
  f->queTGFCAB->Close();
  EXPECT_FALSE(f->queRentabilidade->Active());
}

// A requisition's employee list: the active employees of the employee
// company, again after a new company typed or changed; a sale leaves it
// closed.
TEST_P(NoteHeaderRules, FuncionariosDaRequisicao) {
  TOP(100, QStringLiteral("J"), {{"EMPFUNCDIF", "S"}});
  TOP(101, QStringLiteral("V"));
  Exec(QStringLiteral("INSERT INTO TFPFUN (CODEMP, CODFUNC, NOMEFUNC, SITUACAO) VALUES (1, 5, 'ANA', 1)"));
  Exec(QStringLiteral("INSERT INTO TFPFUN (CODEMP, CODFUNC, NOMEFUNC, SITUACAO) VALUES (1, 6, 'BIA', 0)"));
  Exec(QStringLiteral("INSERT INTO TFPFUN (CODEMP, CODFUNC, NOMEFUNC, SITUACAO) VALUES (7, 8, 'CAIO', 1)"));
  Exec(QStringLiteral("INSERT INTO TFPFUN (CODEMP, CODFUNC, NOMEFUNC, SITUACAO) VALUES (7, 9, 'DAVI', 1)"));
  Nota(1000, 100, QStringLiteral("J"), {{"CODEMPFUNC", 1}, {"CODFUNC", 5}});
  auto f = Abre('J', 1000);
  auto lista = [&f] {
    QList<qint64> r;
    db::DataSet& q = *f->queTFPFun;
    if (!q.Active()) return r;
    for (q.First(); !q.Eof(); q.Next()) r << q.FieldByName(QStringLiteral("CODFUNC")).AsInteger();
    return r;
  };
  EXPECT_EQ(lista(), (QList<qint64>{5}));
  f->queTGFCAB->Edit();
  C(*f, "CODEMPFUNC").SetText(QStringLiteral("7"));
  EXPECT_EQ(lista(), (QList<qint64>{8, 9}));
  C(*f, "CODEMPFUNC").SetAsInteger(1);
  EXPECT_EQ(lista(), (QList<qint64>{5}));
  f->queTGFCAB->Cancel();
  Nota(1001, 101, QStringLiteral("V"), {{"CODEMPFUNC", 1}, {"CODFUNC", 5}});
  EXPECT_FALSE(Abre('V', 1001)->queTFPFun->Active());
}

// The items' fiscal sequence is typed only on a note that is not an NF-e.
class AbaSequenciaFiscal : public TfrmNotaItens {
 public:
  void DefineSequenciaFiscalSomenteLeitura(bool s) override { somenteLeitura = s ? 1 : 0; }
  int somenteLeitura = -1;
};
TEST_P(NoteHeaderRules, SequenciaFiscalDosItensNaNFe) {
  if (Valor(QStringLiteral("SELECT COUNT(*) FROM TGFEMP WHERE CODEMP = 1")).toInt() == 0)
    Insere(QStringLiteral("TGFEMP"), {{"CODEMP", 1}, {"NFE", "1"}, {"NFSE", "N"}});
  Exec(QStringLiteral("UPDATE TGFEMP SET NFE = '1' WHERE CODEMP = 1"));
  TOP(100, QStringLiteral("V"), {{"NFE", "N"}});
  TOP(101, QStringLiteral("V"), {{"NFE", "T"}});
  Nota(1000, 100, QStringLiteral("V"));
  Nota(1001, 101, QStringLiteral("V"));
  const struct {
    qint64 nota;
    int somenteLeitura;
  } casos[] = {{1000, 1}, {1001, 0}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nota);
    auto f = Abre('V', c.nota);
    AbaSequenciaFiscal produtos, servicos;
    f->ItensProdutos = &produtos;
    f->ItensServicos = &servicos;
    f->AtualizaCamposGas();
    EXPECT_EQ(produtos.somenteLeitura, c.somenteLeitura);
    EXPECT_EQ(servicos.somenteLeitura, c.somenteLeitura);
    f->ItensProdutos = f->ItensServicos = nullptr;
  }
  // A company without NF-e: no note of it is one.
  Exec(QStringLiteral("UPDATE TGFEMP SET NFE = 'N' WHERE CODEMP = 1"));
  auto f = Abre('V', 1000);
  AbaSequenciaFiscal produtos;
  f->ItensProdutos = &produtos;
  f->AtualizaCamposGas();
  EXPECT_EQ(produtos.somenteLeitura, 0);
  f->ItensProdutos = nullptr;
}

// Every reading of the TOP reaches each item tab's warehouse-system state;
// the products tab's state follows the movement and the TOP's UTILIZAWMS,
// and its IPI tax situation is typed only on a TOP of typed taxes.
class AbaWMS : public TfrmNotaItens {
 public:
  void AtualizaWMS() override { ++vezes; }
  int vezes = 0;
};
TEST_P(NoteHeaderRules, TOPLidaAtualizaWMSDasAbas) {
  TOP(100, QStringLiteral("V"), {{"UTILIZAWMS", "S"}, {"CALCICMS", "B"}});
  TOP(101, QStringLiteral("V"), {{"UTILIZAWMS", "N"}, {"CALCICMS", "N"}});
  Nota(1000, 100, QStringLiteral("V"));
  auto f = Abre('V', 1000);
  AbaWMS produtos, servicos, materias;
  f->ItensProdutos = &produtos;
  f->ItensServicos = &servicos;
  f->ItensMateriasPrimas = &materias;
  f->queTOP->Close();
  f->queTOP->Open();
  for (AbaWMS* a : {&produtos, &servicos, &materias}) EXPECT_EQ(a->vezes, 1);
  f->ItensProdutos = f->ItensServicos = f->ItensMateriasPrimas = nullptr;

  TfrmNotaItensGrade grade(TfrmNotaItens::TTipoAba::Produtos, nullptr);
  grade.DataSetTOP = f->queTOP;
  grade.Cabecalho = f->queTGFCAB;
  grade.dsetSingle->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(1000);
  grade.dsetSingle->Open();
  const struct {
    char letra;
    int top;
    bool wms, cstipiLivre;
  } casos[] = {{'V', 100, true, true}, {'V', 101, false, false}, {'N', 100, false, false}, {'C', 100, true, true}};
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(1, c.letra) + std::to_string(c.top));
    f->queTOP->Close();
    f->queTOP->ParamByName(QStringLiteral("CODTIPOPER")).SetAsInteger(c.top);
    f->queTOP->Open();
    grade.TipMov = QLatin1Char(c.letra);
    grade.AtualizaWMS();
    EXPECT_EQ(grade.NotaNoWMS, c.wms);
    ASSERT_NE(grade.dsetSingle->FindField(QStringLiteral("CSTIPI")), nullptr);
    EXPECT_EQ(grade.dsetSingle->FindField(QStringLiteral("CSTIPI"))->ReadOnly, !c.cstipiLivre);
  }
}

DV_DB_TEST_SUITE(NoteHeaderRules);

}  // namespace regras_cabecalho_test
