// The apportionment window: summary tables rewritten as combinations, the
// exit check of a criterion, typed percentages and values, refusals, and
// the result tree. Both engines.
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QPushButton>
#include <QToolButton>
#include <QTest>
#include <QLineEdit>
#include <QTabWidget>
#include <QTreeWidget>

#include "base/TovQuery.h"
#include "base/f1DBSD.h"
#include "base/forms/dmCamposAdicionais.h"
#include "platform/db/Catalogue.h"
#include "finance/dmCriterioRateio.h"
#include "finance/frmRateio.h"
#include "tests/finance/pesquisaTeste.h"
#include "base/componentes/PesqEdit.h"
#include "base/forms/DBInsp.h"
#include "base/frmPesq.h"
#include "platform/db/MemoryTable.h"
#include "platform/ui/Dialogs.h"
#include "tests/base/DmTSITest.h"
#include "base/security/senha.h"
#include "tests/support/Erros.h"
#include "tests/support/Estacoes.h"
#include "tests/support/UmaEstacaoGrava.h"
#include "tests/support/Fotos.h"

namespace {

#define EXPECT_THROW_MSG(acao, msg) EXPECT_EQ(dvtest::MensagemDe([&] { acao; }), QString::fromUtf8(msg))

class FinancialTabRateio : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    RegistraDmCriterioRateio();
    Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC) VALUES (5, 'CLIENTE')");
    for (int n : {1, 2}) Exec(QStringLiteral("INSERT INTO TGFNAT (CODNAT, DESCRNAT) VALUES (%1, 'NATUREZA %1')").arg(n));
    for (int c : {10, 20})
      Exec(QStringLiteral("INSERT INTO TSICUS (CODCENCUS, DESCRCENCUS) VALUES (%1, 'CENTRO %1')").arg(c));
  }
  void TearDown() override {
    janela.reset();
    RegistroDmCriterioRateio::Registra({});
    DmTSITest::TearDown();
  }
  void Exec(const QString& sql) { dm->dba.ExecSQL(sql); }
  QVariant Valor(const QString& sql) { return dm->dba.SelectValue(sql); }
  void Titulo(qint64 nuFin, double valor, qint64 nuNota = 0) {
    Exec(QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, NUNOTA, RECDESP, CODPARC, DTNEG, DTVENC, DHMOV, VLRDESDOB)"
                        " VALUES (%1, 1, %2, 1, 5, '2026-12-01', '2026-12-31', '2026-12-01 00:00:00', %3)")
             .arg(nuFin).arg(nuNota).arg(valor));
  }
  void Linha(const char* origem, qint64 nufin, int nat, int cr, double perc) {
    Exec(QStringLiteral("INSERT INTO TGFRAT (ORIGEM, NUFIN, CODNAT, CODCENCUS, CODPROJ, PERCRATEIO, DIGITADO)"
                        " VALUES ('%1', %2, %3, %4, 0, %5, 'S')")
             .arg(QLatin1String(origem)).arg(nufin).arg(nat).arg(cr).arg(perc));
  }
  TfrmRateio& Abre(const char* tipo, qint64 numero, bool editavel = true) {
    janela = std::make_unique<TfrmRateio>();
    janela->Numero = numero;
    janela->AbreRateio(QLatin1String(tipo), editavel);
    return *janela;
  }
  int Pagina(QWidget* w) { return janela->pgcRateio->indexOf(w); }
  void Resumo(db::MemoryTable& m, qint64 codigo, double perc) {
    m.Append();
    m.FieldByName("CODIGO").SetValue(codigo);
    m.FieldByName("PERCRATEIO").SetValue(perc);
    m.Post();
  }
  std::unique_ptr<TfrmRateio> janela;
};

// Natures 60/40 by centres 50/50, typed in the summary tables, become four
// rows of 30, 30, 20 and 20 percent when the grid page is shown again.
TEST_P(FinancialTabRateio, ResumosViramCombinacoes) {
  Titulo(7, 1000);
  TfrmRateio& r = Abre("FINAN", 7);
  ASSERT_TRUE(r.MudaPagina(Pagina(r.tabNatureza)));
  Resumo(*r.memNat, 1, 60);
  Resumo(*r.memNat, 2, 40);
  ASSERT_TRUE(r.MudaPagina(Pagina(r.tabCR)));
  Resumo(*r.memCR, 10, 50);
  Resumo(*r.memCR, 20, 50);
  EXPECT_THROW_MSG(r.ConfereSaida(), "Para sair voce deve estar na aba de Manutenção.");
  ASSERT_TRUE(r.MudaPagina(Pagina(r.tabManutencao)));
  db::Query q(nullptr, &dm->dba);
  q.SQL = {QStringLiteral("SELECT CODNAT, CODCENCUS, PERCRATEIO FROM TGFRAT WHERE ORIGEM = 'F' AND NUFIN = 7 ORDER BY CODNAT, CODCENCUS")};
  q.Open();
  QStringList linhas;
  for (q.First(); !q.Eof(); q.Next())
    linhas << QStringLiteral("%1/%2=%3").arg(q.FieldByName("CODNAT").AsInteger()).arg(q.FieldByName("CODCENCUS").AsInteger())
                  .arg(q.FieldByName("PERCRATEIO").AsFloat());
  EXPECT_EQ(linhas, (QStringList{"1/10=30", "1/20=30", "2/10=20", "2/20=20"}));
  EXPECT_EQ(r.queRateio->RecordCount(), 4);
  EXPECT_EQ(r.queRateio->CampoNaPosicao(0).FieldName(), QStringLiteral("CODNAT")) << "the order survives reopening";
  EXPECT_DOUBLE_EQ(r.TotalRateado, 100);
  EXPECT_EQ(r.lblRateado->text(), QStringLiteral("Rateado: 100,000000%   R$ 1.000,00"));
  EXPECT_TRUE(r.btnSairClick());

  // The result tree: natures, then centres.
  r.RateioNatureza(7);
  QTreeWidgetItem* total = r.tvwResultado->topLevelItem(0);
  ASSERT_EQ(total->childCount(), 2);
  EXPECT_EQ(total->child(0)->text(0), QStringLiteral("NATUREZA 1-1"));
  EXPECT_EQ(total->child(0)->child(1)->text(0), QStringLiteral("Centro de Resultado - CENTRO 20-20"));
  EXPECT_EQ(r.grfPizza->Titulo, QStringLiteral("Total por Natureza"));
  ASSERT_EQ(r.grfPizza->Valores.size(), 2);
  EXPECT_DOUBLE_EQ(r.grfPizza->Valores[0].second, 60);
  r.pgcRateio->setCurrentWidget(r.tabResultado);
  r.show();
  dvtest::Foto(r, "rateio_resultado.png");
}

// Rows that are not a combination refuse the summary pages; a criterion
// left at 70 percent can be neither left nor closed; without rows it can.
TEST_P(FinancialTabRateio, CombinacaoECriterioIncompleto) {
  Titulo(8, 1000);
  Linha("F", 8, 1, 10, 40);
  Linha("F", 8, 1, 20, 30);
  Linha("F", 8, 2, 10, 30);
  TfrmRateio& r = Abre("FINAN", 8);
  EXPECT_THROW_MSG(r.MudaPagina(Pagina(r.tabNatureza)),
                   "Este rateio não é uma combinação, não pode ser exibido nas abas de resumo.");
  EXPECT_FALSE(r.memNat->Active());

  Exec("INSERT INTO TGFCRI (CODCRITERIO, DESCRICAO, AUTOMATICO) VALUES (3, 'SETENTA', 'N')");
  Linha("C", 3, 1, 10, 70);
  TfrmRateio& c = Abre("Critério", 3);
  EXPECT_EQ(c.Tipo, QLatin1Char('C'));
  EXPECT_THROW_MSG(c.btnSairClick(), "O Título deve ser 100% rateado.");
  EXPECT_THROW_MSG(c.ConfereSaida(), "O Título deve ser 100% rateado.");
  c.queRateio->First();
  c.queRateio->Delete();
  EXPECT_NO_THROW(c.ConfereSaida());
  EXPECT_TRUE(c.btnSairClick());
}

// Typing: the maximum the other rows leave, a value turned into a
// percentage, the insert refused at 100 percent, a row without codes.
TEST_P(FinancialTabRateio, DigitacaoEMaximos) {
  ui::ScopedScript roteiro;
  Titulo(9, 1000);
  Linha("F", 9, 1, 10, 70);
  Linha("F", 9, 2, 10, 10);
  TfrmRateio& r = Abre("FINAN", 9);
  db::DataSet& q = *r.queRateio;
  ASSERT_TRUE(q.Locate("CODNAT", {2}));
  q.Edit();
  EXPECT_THROW(q.FieldByName("PERCRATEIO").SetText("40"), EAbort);
  EXPECT_EQ(roteiro.script.Texts().last(), QStringLiteral("O valor máximo é: 30,00%"));
  EXPECT_DOUBLE_EQ(q.FieldByName("PERCRATEIO").AsFloat(), 10);
  EXPECT_THROW_MSG(q.FieldByName("PERCRATEIO").SetText("0"), "Percentual deve ser informado.");
  EXPECT_THROW(q.FieldByName("VALOR").SetText("300,01"), EAbort);
  EXPECT_EQ(roteiro.script.Texts().last(), QStringLiteral("O valor máximo é: 300,00"));
  q.FieldByName("PERCRATEIO").SetText("30");
  q.Post();
  EXPECT_DOUBLE_EQ(r.TotalRateado, 100);
  // Through the page's navigator, as the user does.
  EXPECT_THROW_MSG(r.dbnRateio->BtnClick(QStringLiteral("nbInsert")),
                   "Título 100% rateado.\r Se deseja alterar, delete um ou mais valores e tente novamente.");
  q.Locate("CODNAT", {2});
  r.dbnRateio->BtnClick(QStringLiteral("nbDelete"));
  EXPECT_DOUBLE_EQ(r.TotalRateado, 70);
  r.dbnRateio->BtnClick(QStringLiteral("nbInsert"));
  q.FieldByName("PERCRATEIO").SetText("30");
  EXPECT_THROW_MSG(q.Post(), "Algum dos campos chaves deve ser diferente de zero.");
  q.Cancel();

  // A value of 333.33 out of 1000 is 33.333 percent.
  Titulo(10, 1000);
  TfrmRateio& v = Abre("FINAN", 10);
  v.queRateio->Append();
  v.queRateio->FieldByName("CODNAT").SetValue(1);
  v.queRateio->FieldByName("VALOR").SetText("333,33");
  EXPECT_DOUBLE_EQ(v.queRateio->FieldByName("PERCRATEIO").AsFloat(), 33.333);
  v.queRateio->Post();
  EXPECT_DOUBLE_EQ(Valor("SELECT PERCRATEIO FROM TGFRAT WHERE NUFIN = 10").toDouble(), 33.333);
  EXPECT_EQ(Valor("SELECT DIGITADO FROM TGFRAT WHERE NUFIN = 10").toString(), QStringLiteral("S"));
}

// A title of a note apportioned by the note is refused; a note whose titles
// are apportioned is refused; an accounted document opens read-only.
TEST_P(FinancialTabRateio, RecusasDeAbertura) {
  Titulo(11, 100, 50);
  Linha("E", 50, 1, 10, 100);
  EXPECT_THROW_MSG(Abre("FINAN", 11), "Financeiro já rateado pela nota.");
  Titulo(12, 100, 51);
  Linha("F", 12, 1, 10, 100);
  EXPECT_THROW_MSG(Abre("ESTOQ", 51), "Nota já rateada pelo Financeiro.");
  Titulo(13, 100);
  Exec("INSERT INTO TCBINT (NUNICO, CODEMP, REFERENCIA, NUMLANC, TIPLANC, ORIGEM) VALUES (13, 1, '2026-12-01', 1, 'D', 'F')");
  TfrmRateio& r = Abre("FINAN", 13);
  EXPECT_FALSE(r.Editavel);
  EXPECT_EQ(r.windowTitle(), QStringLiteral("Rateio de Receitas e Despesas-Contabilizado"));
}

// A criterion applied on the grid page replaces the document's rows; on a
// summary page it replaces that page's table; closing marks the title as
// apportioned. A confirmed note whose operation type has active dimension
// goals opens read-only.
TEST_P(FinancialTabRateio, CriterioAplicadoEMetas) {
  Exec("INSERT INTO TGFCRI (CODCRITERIO, DESCRICAO, AUTOMATICO) VALUES (4, 'METADE', 'N')");
  Linha("C", 4, 1, 10, 50);
  Linha("C", 4, 2, 10, 50);
  Titulo(20, 200);
  Linha("F", 20, 1, 20, 100);
  {
    TfrmRateio& r = Abre("FINAN", 20);
    EXPECT_THROW_MSG(r.btnAplicarClick(), "Selecione o critério para ser aplicado.");
    r.edtCriterio->setText(QStringLiteral("77"));
    r.edtCriterioExit();
    EXPECT_TRUE(r.edtCriterio->text().isEmpty());
    r.edtCriterio->setText(QStringLiteral("4"));
    r.btnAplicarClick();
    EXPECT_EQ(r.queRateio->RecordCount(), 2);
    EXPECT_DOUBLE_EQ(r.TotalRateado, 100);
    ASSERT_TRUE(r.MudaPagina(Pagina(r.tabProjeto)));
    EXPECT_THROW_MSG(r.btnAplicarClick(), "Não encontramos Projeto neste critério.");
    ASSERT_TRUE(r.MudaPagina(Pagina(r.tabCR)));
    r.btnAplicarClick();
    ASSERT_EQ(r.memCR->RecordCount(), 1);
    EXPECT_EQ(r.memCR->FieldByName("CODIGO").AsInteger(), 10);
    ASSERT_TRUE(r.MudaPagina(Pagina(r.tabManutencao)));
    EXPECT_EQ(r.queRateio->RecordCount(), 2);
    r.close();
  }
  EXPECT_EQ(Valor("SELECT RATEADO FROM TGFFIN WHERE NUFIN = 20").toString(), QStringLiteral("S"));

  Exec("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, ATIVO) VALUES (30, '2020-01-01 00:00:00', 'V', 'S')");
  Exec("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, CODPARC, VLRNOTA, DTNEG, STATUSNOTA, NUMNOTA)"
       " VALUES (60, 1, 30, '2020-01-01 00:00:00', 'V', 5, 500, '2026-12-01', 'L', 1)");
  Exec("INSERT INTO TGMCFG (CODMETA, DESCRMETA, ATIVO, TIPOMSG, NATUREZA) VALUES (1, 'META', 'S', 'L', 1)");
  Exec("INSERT INTO TGMTME (CODMETA, CODTIPOPER) VALUES (1, 30)");
  TfrmRateio& n = Abre("ESTOQ", 60);
  EXPECT_FALSE(n.Editavel);
  EXPECT_FALSE(n.gbCriterio->isVisibleTo(&n));
  EXPECT_EQ(n.edtValor->text(), QStringLiteral("500,00"));
  Exec("UPDATE TGFCAB SET STATUSNOTA = 'A' WHERE NUNOTA = 60");
  EXPECT_TRUE(Abre("ESTOQ", 60).Editavel) << "goals bind confirmed notes only";
}

// An extra column of the rows shows in the grid under its dictionary name
// and has its line in the inspector.
TEST_P(FinancialTabRateio, ColunaExtraNaGradeENoInspetor) {
  Exec("ALTER TABLE TGFRAT ADD COLUMN AD_OBRA VARCHAR(20)");
  Exec("INSERT INTO TSITAB (NUTABSIS, CODTABELA, NOMETAB) VALUES (71, 'TGFRAT', 'Rateio')");
  Exec("INSERT INTO TSICOL (NUTABSIS, CODCOLUNA, NOMECOLUNA, TAMCAMPO, TIPO, OBRIGATORIO, GRUPO, ORDEM)"
       " VALUES (71, 'AD_OBRA', 'Obra', 20, 'T', 'N', '', 1)");
  dm->dba.Catalog().Invalidate();
  struct Libera {
    ~Libera() { LiberaCamposAdicionais(); }
  } libera;
  Titulo(22, 1000);
  Linha("F", 22, 1, 10, 100);
  Exec("UPDATE TGFRAT SET AD_OBRA = 'PONTE' WHERE NUFIN = 22");
  TfrmRateio& r = Abre("FINAN", 22);
  db::Field& obra = r.queRateio->FieldByName("AD_OBRA");
  EXPECT_TRUE(obra.Visible);
  EXPECT_EQ(obra.DisplayLabel, QStringLiteral("Obra"));
  EXPECT_EQ(obra.AsString(), QStringLiteral("PONTE"));
  EXPECT_NE(r.dbiRateio->Lines().LinhaPorCampo("AD_OBRA"), nullptr);
}

// "Sai&r" and Esc pass the exit check like the close box: a title left at
// 60 percent stays open with the message; at 100 percent it closes and is
// marked apportioned. The result tree shows codes in their masks.
TEST_P(FinancialTabRateio, SairEEscPassamPelaConferencia) {
  ui::ScopedScript roteiro;
  Titulo(21, 1000);
  Linha("F", 21, 1, 10, 60);
  TfrmRateio& r = Abre("FINAN", 21);
  r.show();
  r.btnCancela->click();
  EXPECT_TRUE(r.isVisible());
  EXPECT_EQ(roteiro.script.Last().text, QStringLiteral("O Título deve ser 100% rateado."));
  QTest::keyClick(&r, Qt::Key_Escape);
  EXPECT_TRUE(r.isVisible());
  EXPECT_EQ(roteiro.script.shown.size(), 2u);
  // The stored total is checked as well: the message names the title's value.
  r.TotalRateado = 100;
  r.btnCancela->click();
  EXPECT_TRUE(r.isVisible());
  EXPECT_EQ(roteiro.script.Last().text, QStringLiteral("O Total do rateio deve ser 0 ou 1.000,00."));
  EXPECT_NE(Valor("SELECT COALESCE(RATEADO, 'N') FROM TGFFIN WHERE NUFIN = 21").toString(), QStringLiteral("S"));

  Exec("UPDATE TGFRAT SET PERCRATEIO = 100 WHERE NUFIN = 21");
  TfrmRateio& c = Abre("FINAN", 21);
  dm->HierNatureza.Mascara = QStringLiteral("9.99");
  dm->HierNatureza.Largura = 3;
  c.RateioNatureza(21);
  EXPECT_EQ(c.tvwResultado->topLevelItem(0)->child(0)->text(0), QStringLiteral("NATUREZA 1-0.01"));
  dm->HierNatureza = {};
  c.show();
  c.btnCancela->click();
  EXPECT_FALSE(c.isVisible());
  EXPECT_EQ(c.result(), ui::mrCancel);
  EXPECT_EQ(Valor("SELECT RATEADO FROM TGFFIN WHERE NUFIN = 21").toString(), QStringLiteral("S"));
  EXPECT_FALSE(c.queRateio->Active());
}

// The searches of the rows: each code column of the grid and of a summary
// table searches its list and takes the chosen code (the rows' lists carry
// only analytic centres and accounts); descriptions stand beside the codes
// in the grid, the summary tables and the inspector, whose lines follow
// RATPARC.
TEST_P(FinancialTabRateio, PesquisasDaGradeEDoInspetor) {
  RespostaPesquisa pesquisa(ui::mrCancel);
  Exec("INSERT INTO TSICUS (CODCENCUS, DESCRCENCUS, ANALITICO) VALUES (5, 'A GRUPO', 'N')");
  Exec("UPDATE TSICUS SET ANALITICO = 'S' WHERE CODCENCUS IN (10, 20)");
  Exec("INSERT INTO TCBPLA (CODCTACTB, CTACTB, DESCRCTA, ANALITICA) VALUES (90, '1', 'A ATIVO', 'N'), (91, '1.1', 'CAIXA', 'S')");
  Exec("INSERT INTO TCSPRJ (CODPROJ, IDENTIFICACAO) VALUES (300, 'OBRA')");
  Exec("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, LOGICO) VALUES ('RATPARC', 0, 'L', 'S')");
  Titulo(9, 1000);
  Linha("F", 9, 2, 20, 40);
  TfrmRateio& r = Abre("FINAN", 9);
  db::DataSet& q = *r.queRateio;
  EXPECT_EQ(q.FieldByName("DESCRNAT").AsString(), QStringLiteral("NATUREZA 2"));
  EXPECT_EQ(q.FieldByName("DESCRCENCUS").AsString(), QStringLiteral("CENTRO 20"));
  EXPECT_EQ(q.FieldByName("DESCRNAT").DisplayLabel, QStringLiteral("Descrição Natureza"));

  EXPECT_FALSE(r.griRateioEditButtonClick(QStringLiteral("CODNAT")));
  EXPECT_EQ(q.State(), db::DataSetState::Browse);
  RespostaPesquisa::Responde(ui::mrOk);
  EXPECT_FALSE(r.griRateioEditButtonClick(QStringLiteral("PERCRATEIO"))) << "no list";
  // The first row of each list: lists are ordered by description.
  const struct {
    const char* campo;
    qint64 codigo;
  } casos[] = {{"CODNAT", 1}, {"CODCENCUS", 10}, {"CODPROJ", 300}, {"CODCTACTB", 91}, {"CODPARC", 5}};
  for (const auto& c : casos) {
    EXPECT_TRUE(r.griRateioEditButtonClick(QLatin1String(c.campo))) << c.campo;
    EXPECT_EQ(q.FieldByName(QLatin1String(c.campo)).AsInteger(), c.codigo) << c.campo;
  }
  EXPECT_EQ(q.State(), db::DataSetState::Edit);
  EXPECT_EQ(q.FieldByName("DESCRCTA").AsString(), QStringLiteral("CAIXA"));
  q.Post();
  EXPECT_EQ(Valor("SELECT CODNAT * 1000 + CODCENCUS FROM TGFRAT WHERE ORIGEM = 'F' AND NUFIN = 9").toInt(), 1010);
  EXPECT_EQ(Valor("SELECT CODCTACTB FROM TGFRAT WHERE ORIGEM = 'F' AND NUFIN = 9").toInt(), 91);

  // The inspector: codes with their description, the partner line with
  // RATPARC, no contract line without RATCONT.
  QStringList campos;
  for (TDBLine* l : r.dbiRateio->LinhasVisiveis()) campos << l->FieldName();
  EXPECT_EQ(campos, (QStringList{"CODNAT", "CODCENCUS", "CODPROJ", "CODCTACTB", "PERCRATEIO", "VALOR", "CODPARC"}));
  auto* nat = qobject_cast<TPesqDuplo*>(r.dbiRateio->Lines().LinhaPorCampo("CODNAT")->Editor());
  ASSERT_NE(nat, nullptr);
  EXPECT_EQ(nat->ListTableDLG(), &dmTGF().quelTGFNatA());
  EXPECT_EQ(nat->ComboLookup()->Texto(), QStringLiteral("NATUREZA 1"));
  EXPECT_TRUE(r.dbiRateio->Lines().LinhaPorCampo("VALOR")->Fixo());
  r.pgcRateio->setCurrentWidget(r.tabDados);
  r.show();
  dvtest::Foto(r, "rateio_dados.png");
  r.pgcRateio->setCurrentWidget(r.tabManutencao);
  dvtest::Foto(r, "rateio_manutencao.png");

  // A summary table's code: searched in its dimension's list, described.
  Exec("DELETE FROM TGFRAT WHERE NUFIN = 9");
  Exec("DELETE FROM TSIPAR WHERE CHAVE = 'RATPARC'");
  TfrmRateio& s = Abre("FINAN", 9);
  ASSERT_TRUE(s.MudaPagina(Pagina(s.tabCR)));
  s.memCR->Append();
  EXPECT_TRUE(s.ResumoEditButtonClick(Pagina(s.tabCR)));
  EXPECT_EQ(s.memCR->FieldByName("CODIGO").AsInteger(), 10);
  EXPECT_EQ(s.memCR->FieldByName("DESCRICAO").AsString(), QStringLiteral("CENTRO 10"));
  EXPECT_FALSE(s.ResumoEditButtonClick(Pagina(s.tabManutencao)));
  s.memCR->Cancel();

  // Read-only: no search.
  TfrmRateio& l = Abre("FINAN", 9, false);
  EXPECT_FALSE(l.griRateioEditButtonClick(QStringLiteral("CODNAT")));
  for (TDBNavegador* n : {l.dbnRateio, l.dbnNat}) {
    EXPECT_FALSE(n->findChild<QToolButton*>(QStringLiteral("nbInsert"))->isVisibleTo(n));
    EXPECT_TRUE(n->findChild<QToolButton*>(QStringLiteral("nbNext"))->isVisibleTo(n));
  }
}

DV_DB_TEST_SUITE(FinancialTabRateio);

// Two users apportion the same title at once, each held after typing 60
// percent of a nature of his own and before posting it: 60 percent is
// stored; the second user is refused with the most that is left.
class FinancialTabRateioDuasEstacoes : public FinancialTabRateio {};

TEST_P(FinancialTabRateioDuasEstacoes, UmRateioAlteradoDuasVezes) {
  const QString senha = QStringLiteral("senha de teste");
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'RATEIO', :I)"),
                  {{QStringLiteral("I"), {DigestSenha(QStringLiteral("RATEIO"), senha)}}});
  Titulo(30, 1000);
  const auto r = dvtest::RodaEstacoesComBarreira(fresh_->Params(), QStringLiteral("RATEIO"), senha, QStringLiteral("RateiaTitulo"),
                                                 {{QStringLiteral("30"), QStringLiteral("1"), QStringLiteral("60")},
                                                  {QStringLiteral("30"), QStringLiteral("2"), QStringLiteral("60")}},
                                                 120000);
  ASSERT_EQ(r.size(), 2u);
  dvtest::UmaEstacaoGravaAsOutrasRecusadas(r, QStringLiteral("O valor máximo é: 40,00%"));
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT SUM(PERCRATEIO) FROM TGFRAT WHERE ORIGEM = 'F' AND NUFIN = 30")).toDouble(), 60);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFRAT WHERE ORIGEM = 'F' AND NUFIN = 30")).toInt(), 1);
}

DV_DB_TEST_SUITE(FinancialTabRateioDuasEstacoes);

}  // namespace
