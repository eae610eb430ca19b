// The report family window: which reports a user sees, the group tree,
// the search, running through the window messages, duplication, copying
// access rows, and the data commands with their refusals; the family table.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTreeWidget>
#include <algorithm>
#include <set>

#include "base/TovQuery.h"
#include "base/report/dmRelatImpressao.h"
#include "base/report/relFamilias.h"
#include "base/report/relFormCadastro.h"
#include "base/report/relFormImpressao.h"
#include "base/security/modeloMenu.h"
#include "platform/report/Modelo.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/JanelaPrincipal.h"
#include "tests/support/Fotos.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

using ParamsLanc = QList<QPair<QString, db::BoundValue>>;

// The copy answers with this one text for several different refusals: no SEGURANCA right on the
// destination, a destination that is no report, a destination equal to the source, security
// switched off for an ordinary user, and a source without rows. A test that gets it therefore has
// to check the rows as well.
const QString kLancNaoEncontrado = QStringLiteral("Relatório/Segurança de origem ou destino não encontrado.");

// Fixture that writes reports (TSIIMP), groups (TSIGRE) and access rows (TSIACI) straight into the
// database and then opens the window on them. Data, security parameter and login have to be in
// place before Abre, because the tree is already built when it returns.
class Lancador : public DmTSITest {
 protected:
  // The base SetUp comes first because Grupo already writes through dm. Group 0 gets a parent code
  // that no other group here uses, so a walk up the parents can end at it. It is also the default
  // group of Rel, which makes it the parent of reports seeded without a group.
  void SetUp() override {
    DmTSITest::SetUp();
    // The root group of an installation: group 0, shown at the top.
    Grupo(0, "RELATORIOS", -999999999, 0);
  }
  void Exec(const QString& sql, const ParamsLanc& p = {}) { dm->dba.ExecSQL(sql, p); }
  QVariant Valor(const QString& sql, const ParamsLanc& p = {}) { return dm->dba.SelectValue(sql, p); }
  // The access rows are looked up by CODREL alone, so a test that uses several families still
  // gives its reports different codes. ESCOLHIDOS is fixed to 'Nome', the column description that
  // the running test adds to TSIRHI. The name is a bound value and may hold any character.
  void Rel(int cod, const QString& nome, int grupo = 0, const char* tipo = "FAMTST", const char* tovrela = "N") {
    Exec(QStringLiteral("INSERT INTO TSIIMP (TIPO, CODEMP, CODREL, NOME, CODGRUPOREL, TOVRELA, RESUMO, ESCOLHIDOS, "
                        "ORIENTACAO, TAMFONTE, PERSONALIZADO) VALUES (:T, 1, :C, :N, :G, :V, '    DTC', 'Nome', "
                        "'Retrato', 8, 'N')"),
         {{QStringLiteral("T"), {QString::fromLatin1(tipo)}},
          {QStringLiteral("C"), {cod}},
          {QStringLiteral("N"), {nome}},
          {QStringLiteral("G"), {grupo}},
          {QStringLiteral("V"), {QString::fromLatin1(tovrela)}}});
  }
  // Nothing is derived here: the caller gives both parent and GRAU, which lets a test store chains
  // that loop. In the window a group's key is its code negated, so SelecionaChave(-1) is group 1
  // while SelecionaChave(1) is report 1; the root is 0.
  void Grupo(int cod, const char* descr, int pai, int grau) {
    Exec(QStringLiteral("INSERT INTO TSIGRE (CODGRUPOREL, DESCRGRUPOREL, CODGRUPORELPAI, GRAU) VALUES (:C, :D, :P, :G)"),
         {{QStringLiteral("C"), {cod}},
          {QStringLiteral("D"), {QString::fromLatin1(descr)}},
          {QStringLiteral("P"), {pai}},
          {QStringLiteral("G"), {grau}}});
  }
  // Flags in the order CONS, ALTERA, FILTRO, RESUMO, SEGURANCA.
  void Aci(int usu, int grupo, int rel, const char* f) {
    // The string must hold at least five characters, since f[0] to f[4] are read without a check.
    // A row belongs either to a user (grupo 0) or to a group (usu 0): Aci(5, 0, 7, "SSNNS") gives
    // user 5 CONS, ALTERA and SEGURANCA on report 7, but not FILTRO and RESUMO.
    Exec(QStringLiteral("INSERT INTO TSIACI (CODUSU, CODGRUPO, CODREL, CONS, ALTERA, FILTRO, RESUMO, SEGURANCA) "
                        "VALUES (%1, %2, %3, '%4', '%5', '%6', '%7', '%8')")
             .arg(usu).arg(grupo).arg(rel)
             .arg(QChar::fromLatin1(f[0])).arg(QChar::fromLatin1(f[1])).arg(QChar::fromLatin1(f[2]))
             .arg(QChar::fromLatin1(f[3])).arg(QChar::fromLatin1(f[4])));
  }
  // Puts the access rows of a report into one string, for example "0 10 S N N N N|5 0 S S N N S",
  // or an empty one without rows. The report code is left out so that the rows of two reports can
  // be compared directly, and the ORDER BY makes the result independent of the order of insertion.
  QString AciDe(int rel) {
    db::Query q(nullptr, &dm->dba);
    q.SQL << QStringLiteral("SELECT CODUSU, CODGRUPO, CONS, ALTERA, FILTRO, RESUMO, SEGURANCA FROM TSIACI "
                            "WHERE CODREL = :R ORDER BY CODUSU, CODGRUPO");
    q.ParamByName(QStringLiteral("R")).SetAsInteger(rel);
    q.Open();
    QStringList linhas;
    for (; !q.Eof(); q.Next()) {
      QStringList l;
      for (int i = 0; i < q.FieldCount(); ++i) l << q.Fields(i).AsString().trimmed();
      linhas << l.join(QLatin1Char(' '));
    }
    return linhas.join(QLatin1Char('|'));
  }
  // The old row is deleted first because the tests call this repeatedly in a loop, and each call
  // must leave a single RELSEGUR row.
  void Seguranca(bool ligada) {
    Exec(QStringLiteral("DELETE FROM TSIPAR WHERE CHAVE = 'RELSEGUR'"));
    Exec(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, LOGICO) VALUES ('RELSEGUR', 0, 'L', '%1')")
             .arg(ligada ? QLatin1Char('S') : QLatin1Char('N')));
  }
  // The logged user, his group and his rights on the test window's class.
  void Loga(int usu, int grupo, const QString& direitos = QStringLiteral("111111"),
            const QString& nome = QStringLiteral("BIA")) {
    dm->CodUsuLogado = usu;
    dm->CodGrupoUsu = grupo;
    dm->NomeUsuLogado = nome;
    // The key is the upper-case form of the class name that Abre passes. The first three digits
    // are insert, alter and delete, as the refusal test shows: "101111" lacks only the right to
    // alter. The whole list is replaced, so nothing remains from an earlier login.
    dm->ListaAcessos = QStringList{QStringLiteral("TRELTESTE=") + direitos};
  }
  // The unique_ptr owns the window, so delete-on-close is switched off; otherwise closing it would
  // free it a second time. SetaTipo loads the family, and an error in building the tree leaves
  // this function as an exception, which the test of looping groups relies on.
  std::unique_ptr<TrelFormImpressao> Abre(const QString& familia = QStringLiteral("famtst")) {
    auto w = std::make_unique<TrelFormImpressao>(*dm, QStringLiteral("TrelTeste"));
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->FormCreate();
    w->SetaTipo(familia, QStringLiteral("Relatório de Teste"));
    return w;
  }
  // The reports listed (their node texts), sorted.
  static QStringList Relatorios(const TrelFormImpressao& w) {
    // A node counts as a report when it has no children but has a parent. That works because
    // groups without reports are not listed, and a root standing alone has no parent. The sort is
    // by text, not by code, so "120-ESTOQUE" comes before "3-CUSTO 12 MESES".
    QStringList r;
    for (QTreeWidgetItemIterator it(w.treRelatorios); *it; ++it)
      if ((*it)->childCount() == 0 && (*it)->parent()) r << (*it)->text(0);
    std::sort(r.begin(), r.end());
    return r;
  }
};

// ---- visibility and the tree ------------------------------------------------------------------

TEST_P(Lancador, VisibilidadeDosRelatorios) {
  // 1: group 10 may see it, user 5's own row denies; 2: user 5's own row
  // only; 3: no rows; 4: group 10 and user 5's own row grant.
  for (int r : {1, 2, 3, 4}) Rel(r, QStringLiteral("REL%1").arg(r));
  Aci(0, 10, 1, "SSSSS");
  Aci(5, 0, 1, "NNNNN");
  Aci(5, 0, 2, "SNNNN");
  Aci(0, 10, 4, "SNNNN");
  Aci(5, 0, 4, "SSSSS");
  const QStringList todos{"1-REL1", "2-REL2", "3-REL3", "4-REL4"};
  struct {
    const char* caso;
    bool ligada;
    int usu, grupo;
    QStringList vistos;
  } const casos[] = {
      {"security off: everything for everybody", false, 5, 10, todos},
      {"own N hides the group's S, own S shows", true, 5, 10, {"2-REL2", "4-REL4"}},
      {"the rest of the group sees the group's rows", true, 6, 10, {"1-REL1", "4-REL4"}},
      {"user 0 sees everything", true, 0, 0, todos},
  };
  // Parameter and login change before the window is opened, as the list is read then. With
  // security on, user 5 loses report 1 because his own N outweighs the group's S, while user 6,
  // without rows of his own, gets it from group 10. Report 3 has no rows and stays hidden from
  // both.
  for (const auto& c : casos) {
    Seguranca(c.ligada);
    Loga(c.usu, c.grupo);
    auto w = Abre();
    EXPECT_EQ(Relatorios(*w), c.vistos) << c.caso;
  }
}

// Only group 4 holds the deep report, yet groups 1 to 3 must be listed too, because they join it
// to the root. TextoArvore indents by two spaces per level, so the report at level 5 has ten.
TEST_P(Lancador, CadeiaDeGruposAteARaiz) {
  Grupo(1, "G1", 0, 1);
  Grupo(2, "G2", 1, 2);
  Grupo(3, "G3", 2, 3);
  Grupo(4, "G4", 3, 4);
  Grupo(9, "SOBRA", 0, 1);  // no report under it: not listed
  Rel(10, QStringLiteral("PROFUNDO"), 4);
  Rel(11, QStringLiteral("SEMGRUPO"), 0);
  auto w = Abre();
  EXPECT_EQ(w->TextoArvore(), (QStringList{"0-RELATORIOS", "  1-G1", "    2-G2", "      3-G3", "        4-G4",
                                           "          10-PROFUNDO", "  11-SEMGRUPO"}));
  EXPECT_EQ(w->GruposVisiveis(), (QStringList{"0", "1", "2", "3", "4"}));
}

TEST_P(Lancador, CodigoRepetidoNaCadeiaParaAMontagem) {
  // Each case in a family of its own; the build must end with the message.
  Grupo(6, "PROPRIO", 6, 1);
  // The message names the group whose parent was already passed on the way up, not the group met
  // twice. From 7 the walk goes to 8, whose parent is 7 again, so 8 is named. From 30 it goes to
  // 31 and 32, whose parent is 31 again, so 32 is named.
  Grupo(7, "SETE", 8, 1);
  Grupo(8, "OITO", 7, 2);
  Grupo(30, "TRINTA", 31, 3);
  Grupo(31, "TRINTAUM", 32, 2);
  Grupo(32, "TRINTADOIS", 31, 1);
  Rel(20, QStringLiteral("A"), 6, "FAMA");
  Rel(21, QStringLiteral("B"), 7, "FAMB");
  Rel(22, QStringLiteral("C"), 30, "FAMC");
  struct {
    const char* familia;
    int grupo;
  } const casos[] = {{"FAMA", 6}, {"FAMB", 8}, {"FAMC", 32}};
  for (const auto& c : casos)
    EXPECT_EQ(dvtest::MensagemDe([&] { Abre(QString::fromLatin1(c.familia)); }),
              QStringLiteral("O grupo de relatório [%1] foi gravado com o pai sendo ele mesmo.").arg(c.grupo))
        << c.familia;
}

TEST_P(Lancador, PesquisaPorCodigoOuNome) {
  Rel(12, QStringLiteral("VENDAS"));
  Rel(3, QStringLiteral("CUSTO 12 MESES"));
  Rel(120, QStringLiteral("ESTOQUE"));
  Rel(1, QStringLiteral("2ABC"));  // the code is followed directly by the name: "12ABC"
  Rel(5, QStringLiteral("OUTRO"));
  Rel(21, QStringLiteral("NADA"));
  auto w = Abre();
  // The blanks around the text are dropped, and the search runs over code and name joined without
  // the dash: "12VENDAS", "3CUSTO 12 MESES", "120ESTOQUE" and "12ABC" contain 12, while "5OUTRO"
  // and "21NADA" do not.
  w->ediPesquisa->setText(QStringLiteral(" 12 "));
  w->btnAplicarClick();
  EXPECT_EQ(Relatorios(*w), (QStringList{"1-2ABC", "12-VENDAS", "120-ESTOQUE", "3-CUSTO 12 MESES"}));
  // Four reports match, but the one whose code equals the typed number is selected, and its
  // definition is the one found in queTSIIMP.
  EXPECT_EQ(w->ChaveSelecionada(), 12);
  EXPECT_EQ(w->queTSIIMP->FieldByName(QStringLiteral("NOME")).AsString(), QStringLiteral("VENDAS"));

  // The name is stored in capitals, so this also shows that the search ignores case.
  w->ediPesquisa->setText(QStringLiteral("vendas"));
  w->btnAplicarClick();
  EXPECT_EQ(Relatorios(*w), QStringList{"12-VENDAS"});

  // The pattern is a bound value: a quote in it is just a character.
  w->ediPesquisa->setText(QStringLiteral("O' OR 1=1 --"));
  w->btnAplicarClick();
  EXPECT_TRUE(Relatorios(*w).isEmpty());
}

// ---- running ---------------------------------------------------------------------------------------------

TEST_P(Lancador, MensagensDaJanelaPrincipal) {
  // A report needs a column to print. PROGRAMA is the family and DESCRICAO is the 'Nome' that Rel
  // stores in ESCOLHIDOS; the expression reads TSIUSU under the alias USU, and the user inserted
  // next gives the report a row.
  Exec(QStringLiteral("INSERT INTO TSIRHI (CODUNI, PROGRAMA, CODCAMPO, CODCAMPOPAI, SOHIERARQUIA, DESCRICAO, TIPO, "
                      "TAMANHO, ALINHAMENTO, TOTALIZA, EXPRESSAO, TABELAS) VALUES (1, 'FAMTST', 1, 1, 'N', 'Nome', 'S', "
                      "20, 0, 'N', 'USU.NOMEUSU', 'TSIUSU USU')"));
  Exec(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (55, 'BIA', 'x')"));
  Grupo(1, "G1", 0, 1);
  Rel(40, QStringLiteral("USUARIOS"), 1);
  int previas = 0, impressoes = 0;
  QString fechando;
  // Both hooks are static members, so what is put into them outlives the window. The previous
  // functions are kept here and restored once the run checks are done.
  const auto antesPreview = TdmRelatImpressao::ExibePreview;
  const auto antesImpressora = TdmRelatImpressao::Impressora;
  // Declared before the preview hook, which captures it by reference, and filled only after both
  // hooks are set. The hook looks at it while the report is running, when the window exists.
  std::unique_ptr<TrelFormImpressao> w;
  TdmRelatImpressao::ExibePreview = [&](rel::Relatorio&) {
    ++previas;
    // While the report is being built the window refuses to close.
    fechando = dvtest::MensagemDe([&] { w->VerificaFechamento(); });
  };
  TdmRelatImpressao::Impressora = [&](rel::Relatorio&) { ++impressoes; };
  w = Abre();
  ASSERT_TRUE(w->SelecionaChave(40));
  EXPECT_TRUE(ui::EnviaMensagem(w.get(), ui::MSG_VISUALIZAR));
  EXPECT_TRUE(ui::EnviaMensagem(w.get(), ui::MSG_IMPRIMIR));
  EXPECT_FALSE(ui::EnviaMensagem(w.get(), ui::MSG_ADICIONA_FAVORITOS));  // for the main window only
  EXPECT_EQ(previas, 1);
  EXPECT_EQ(impressoes, 1);
  EXPECT_EQ(fechando, QStringLiteral("Aguarde o término da montagem do relatório."));
  // The busy state has to end with the run. If it stayed on, VerificaFechamento would go on
  // refusing and the window could not be closed.
  EXPECT_FALSE(w->Ocupado());
  EXPECT_EQ(dvtest::MensagemDe([&] { w->VerificaFechamento(); }), QString());
  // A group selected: nothing runs.
  ASSERT_TRUE(w->SelecionaChave(-1));
  // A true result means that the window took the message, not that a report ran: with group 1
  // selected the preview count stays at 1.
  EXPECT_TRUE(ui::EnviaMensagem(w.get(), ui::MSG_VISUALIZAR));
  EXPECT_EQ(previas, 1);
  TdmRelatImpressao::ExibePreview = antesPreview;
  TdmRelatImpressao::Impressora = antesImpressora;

  // The favourites request goes to the main window with this window.
  ui::TJanelaPrincipalMdi principal;
  QWidget* favorito = nullptr;
  principal.AoAdicionarFavorito = [&](QWidget* tela) { favorito = tela; };
  // The window is not told about principal; it has to find the main window by itself, so principal
  // must exist before this call.
  w->AdicionarFavoritos();
  EXPECT_EQ(favorito, w.get());
}

// ---- duplication and access rows -------------------------------------------------------------------------

TEST_P(Lancador, DuplicarNomeDeQuarentaECopiaDeAcessos) {
  // The length matters: "NOVO " takes 5 characters, so the copy keeps only the first 35 of the 40
  // and is again 40 long. The cut removes "MESES" and leaves a blank at the end of the new name.
  const QString nome = QStringLiteral("RELATORIO DE VENDAS POR VENDEDOR E MESES");
  ASSERT_EQ(nome.size(), 40);
  Rel(7, nome);
  Rel(8, QStringLiteral("OUTRO"));
  Aci(5, 0, 7, "SSNNS");
  Aci(0, 10, 7, "SNNNN");
  auto w = Abre();
  ASSERT_TRUE(w->SelecionaChave(7));
  w->Duplicar();
  const QString novoNome = QStringLiteral("NOVO ") + nome.left(35);
  const qint64 novo = Valor(QStringLiteral("SELECT CODREL FROM TSIIMP WHERE TIPO = 'FAMTST' AND NOME = :N"),
                            {{QStringLiteral("N"), {novoNome}}})
                          .toLongLong();
  ASSERT_GT(novo, 0);
  EXPECT_NE(novo, 7);
  // The copy takes the access rows along, so those who could see report 7 can see the new one with
  // the same flags.
  EXPECT_EQ(AciDe(static_cast<int>(novo)), AciDe(7));
  EXPECT_EQ(Valor(QStringLiteral("SELECT ESCOLHIDOS FROM TSIIMP WHERE CODREL = :C"), {{QStringLiteral("C"), {novo}}})
                .toString(),
            QStringLiteral("Nome"));
  EXPECT_EQ(w->ChaveSelecionada(), 7) << "the copied report stays selected";
  EXPECT_TRUE(Relatorios(*w).contains(QString::number(novo) + QLatin1Char('-') + novoNome));

  // The same copy again: the database refuses the name; nothing is left of it.
  const int antes = Valor(QStringLiteral("SELECT COUNT(*) FROM TSIIMP")).toInt();
  const int acessos = Valor(QStringLiteral("SELECT COUNT(*) FROM TSIACI")).toInt();
  // The refused name is shown uncut: "NOVO " and all 40 characters, although the name that clashed
  // in the database is the shortened one.
  EXPECT_EQ(dvtest::MensagemDe([&] { w->Duplicar(); }),
            QStringLiteral("Já existe um relatório com o nome \"NOVO ") + nome + QStringLiteral("\"."));
  // Both tables are counted because a duplication writes to both. The failure must undo the report
  // and its access rows together and leave no transaction open, or the next command would run
  // inside the old one.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TSIIMP")).toInt(), antes);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TSIACI")).toInt(), acessos);
  EXPECT_FALSE(dm->dba.InTransaction());
}

TEST_P(Lancador, CopiarSegurancaRegras) {
  Rel(1, QStringLiteral("ORIGEM"));
  Rel(2, QStringLiteral("DESTINO"));
  Rel(3, QStringLiteral("SEMDIREITO"));
  Rel(4, QStringLiteral("OUTRAFAMILIA"), 0, "FAMOUT");
  // Run again before each case, because a successful copy replaces the rows of its destination. On
  // report 3 user 5 has every flag except SEGURANCA, so that flag alone decides the refusal.
  auto prepara = [&] {
    Exec(QStringLiteral("DELETE FROM TSIACI"));
    Aci(5, 0, 1, "SSNNS");
    Aci(0, 10, 1, "SNNNN");
    Aci(5, 0, 2, "SNNNS");
    Aci(5, 0, 3, "SSSSN");
    Aci(5, 0, 4, "SNNNS");
  };
  const QString origem = QStringLiteral("0 10 S N N N N|5 0 S S N N S");
  struct {
    const char* caso;
    bool ligada;
    int usu;
    const char* destino;
    bool menu;           // "Copiar Segurança para..." enabled
    QString erro;        // empty: copied
    int alvo;            // the report whose rows are checked
  } const casos[] = {
      {"user 0", true, 0, "2", true, {}, 2},
      {"SEGURANCA S on both", true, 5, " 2 ", true, {}, 2},
      {"another family's report", true, 5, "4", true, {}, 4},
      {"no SEGURANCA on the destination", true, 5, "3", true, kLancNaoEncontrado, 3},
      {"destination is no report", true, 0, "99", true, kLancNaoEncontrado, 99},
      {"destination is the source", true, 0, "1", true, kLancNaoEncontrado, 1},
      {"not an integer", true, 0, "2x", true, QStringLiteral("'2x' não é um número inteiro válido."), 2},
      {"security off: only user 0", false, 5, "2", false, kLancNaoEncontrado, 2},
  };
  for (const auto& c : casos) {
    prepara();
    Seguranca(c.ligada);
    Loga(c.usu, 10);
    auto w = Abre();
    ASSERT_TRUE(w->SelecionaChave(1)) << c.caso;
    // The enabled states are worked out when the menu opens, so this call has to come before they
    // are read.
    w->popArvorePopup();
    EXPECT_EQ(w->mnuCopiarSeguranca->isEnabled(), c.menu) << c.caso;
    const QString antes = AciDe(c.alvo);
    // Emptied so that Last() below can only find a message shown by this case.
    script.script.shown.clear();
    EXPECT_EQ(dvtest::MensagemDe([&] { w->CopiaSegurancaPara(QString::fromLatin1(c.destino)); }), c.erro) << c.caso;
    if (c.erro.isEmpty()) {
      // The copy replaces rows and does not add to them: report 2 had a row "5 0 S N N N S" of its
      // own and ends with exactly the two rows of the source.
      EXPECT_EQ(AciDe(c.alvo), origem) << c.caso;
      EXPECT_EQ(script.script.Last().text, QStringLiteral("Segurança copiada.")) << c.caso;
    } else {
      EXPECT_EQ(AciDe(c.alvo), antes) << c.caso;
      // The source is checked too. When source and destination are the same report, a copy that
      // began by deleting the destination's rows would lose the only set.
      EXPECT_EQ(AciDe(1), origem) << c.caso;
    }
  }

  // Through the question, and a source without rows.
  prepara();
  Exec(QStringLiteral("DELETE FROM TSIACI WHERE CODREL = 1"));
  Loga(0, 0);
  auto w = Abre();
  ASSERT_TRUE(w->SelecionaChave(1));
  // The answer must be queued before CopiarSeguranca asks for it. The question is found at
  // shown[0] because the last case above emptied the list and its refusal came as an exception,
  // which adds nothing to it.
  script.script.PushText(QStringLiteral("2"));
  w->CopiarSeguranca();
  EXPECT_EQ(script.script.shown[0].kind, QStringLiteral("InputQuery"));
  EXPECT_EQ(script.script.shown[0].caption, QStringLiteral("Copiar segurança de relatório"));
  EXPECT_EQ(script.script.shown[0].text, QStringLiteral("Código de destino:"));
  EXPECT_EQ(script.script.Last().text, kLancNaoEncontrado);
  // prepara gave report 2 one row, and it ends with none: with an empty source the destination's
  // rows are removed, and the message shown is still the one for a report not found.
  EXPECT_EQ(AciDe(2), QString());
}

// ---- data commands ----------------------------------------------------------------------------------------

TEST_P(Lancador, RecusasPorDireitosENos) {
  Grupo(1, "G1", 0, 1);
  Rel(1, QStringLiteral("COMUM"), 1);
  Rel(2, QStringLiteral("MODELO"), 1, "FAMTST", "S");
  const QString inclusao = QStringLiteral("Inclusão proibida pelo controle de acesso.");
  const QString alteracao = QStringLiteral("Alteração proibida pelo controle de acesso.");
  const QString exclusao = QStringLiteral("Exclusão proibida pelo controle de acesso.");
  struct {
    const char* caso;
    const char* direitos;
    qint64 no;
    const char* operacao;
    QString erro;
  } const casos[] = {
      {"insert without the right", "011111", 1, "I", inclusao},
      {"edit without the right", "101111", 1, "A", alteracao},
      {"delete without the right", "110111", 1, "E", exclusao},
      {"duplicate without the insert right", "011111", 1, "D", inclusao},
      {"edit a group", "111111", -1, "A", QStringLiteral("Somente relatórios podem ser alterados por esta tela.")},
      {"delete a group", "111111", -1, "E", QStringLiteral("Somente relatórios podem ser excluídos por esta tela.")},
      {"delete a maker's model", "111111", 2, "E", QStringLiteral("Somente o usuário Tovrela pode excluir este relatório.")},
      {"edit mode on a group", "111111", 0, "M", QStringLiteral("Somente relatórios podem ser vistos no modo de edição.")},
  };
  for (const auto& c : casos) {
    Loga(5, 10, QString::fromLatin1(c.direitos));
    auto w = Abre();
    ASSERT_TRUE(w->SelecionaChave(c.no)) << c.caso;
    const int relatorios = Valor(QStringLiteral("SELECT COUNT(*) FROM TSIIMP")).toInt();
    const QString op = QString::fromLatin1(c.operacao);
    const QString erro = dvtest::MensagemDe([&] {
      if (op == QLatin1String("I")) w->Incluir();
      else if (op == QLatin1String("A")) w->Alterar();
      else if (op == QLatin1String("E")) w->Excluir();
      else if (op == QLatin1String("D")) w->Duplicar();
      else w->AlternaModo(true);
    });
    EXPECT_EQ(erro, c.erro) << c.caso;
    // A refusal has to come before either dataset leaves Browse; otherwise the window would be
    // left with an open edit that the user did not get to start.
    EXPECT_EQ(w->queArvore->State(), db::DataSetState::Browse) << c.caso;
    EXPECT_EQ(w->queTSIIMP->State(), db::DataSetState::Browse) << c.caso;
    EXPECT_FALSE(w->ModoEdicao()) << c.caso;
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TSIIMP")).toInt(), relatorios) << c.caso;
    if (op == QLatin1String("D") || op == QLatin1String("I")) {
      w->popArvorePopup();
      EXPECT_FALSE(w->mnuDuplicar->isEnabled()) << c.caso;
    }
  }

  // A maker's model changed by another user: refused at the post.
  Loga(5, 10);
  auto w = Abre();
  ASSERT_TRUE(w->SelecionaChave(2));
  w->AbreRelatorioSelecionado();
  // The dataset is put into edit directly, without going through Alterar, so the only check left
  // to stop the change is the one in Gravar.
  w->queTSIIMP->Edit();
  w->queTSIIMP->FieldByName(QStringLiteral("NOME")).SetAsString(QStringLiteral("MEXIDO"));
  EXPECT_EQ(dvtest::MensagemDe([&] { w->Gravar(); }),
            QStringLiteral("Somente o usuário Tovrela pode alterar este relatório."));
  // The refused post leaves the record in edit, and a new search would move away from it. The
  // search is therefore refused until Cancelar or a successful Gravar ends the edit.
  EXPECT_EQ(dvtest::MensagemDe([&] { w->btnAplicarClick(); }),
            QStringLiteral("Confirme ou cancele as informações primeiro."));
  w->Cancelar();
  EXPECT_EQ(Valor(QStringLiteral("SELECT NOME FROM TSIIMP WHERE CODREL = 2")).toString(), QStringLiteral("MODELO"));
  // The maker's user deletes it.
  Loga(5, 10, QStringLiteral("111111"), QStringLiteral("tovrela"));
  // The same delete that was refused for BIA now passes. The login name is in lower case while the
  // message writes it with a capital, so the comparison ignores case.
  auto m = Abre();
  ASSERT_TRUE(m->SelecionaChave(2));
  m->Excluir();
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TSIIMP WHERE CODREL = 2")).toInt(), 0);
}

TEST_P(Lancador, GravarRegistraLogEAtualizaArvore) {
  Rel(1, QStringLiteral("ALFA"));
  Rel(2, QStringLiteral("BETA"));
  Rel(3, QStringLiteral("GAMA"));
  Loga(5, 10);
  auto w = Abre();
  // Reads the kind of operation logged for a report: "A" after a change, "C" after a creation, and
  // empty when nothing was logged.
  auto log = [&](int rel) {
    return Valor(QStringLiteral("SELECT TIPO FROM TSILRE WHERE NUREL = :R AND CLASSNAME = 'FAMTST'"),
                 {{QStringLiteral("R"), {rel}}})
        .toString();
  };

  // An edit (the definition put into edit brings the tree along).
  ASSERT_TRUE(w->SelecionaChave(2));
  w->AbreRelatorioSelecionado();
  w->queTSIIMP->Edit();
  EXPECT_EQ(w->queArvore->State(), db::DataSetState::Edit);
  w->queTSIIMP->FieldByName(QStringLiteral("NOME")).SetAsString(QStringLiteral("BETA 2"));
  w->Gravar();
  EXPECT_EQ(log(2), QStringLiteral("A"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT NOME FROM TSIIMP WHERE CODREL = 2")).toString(), QStringLiteral("BETA 2"));
  // Saving rebuilds the tree with the new name, and the selection has to come back to the same
  // report.
  EXPECT_EQ(w->ChaveSelecionada(), 2);
  EXPECT_TRUE(Relatorios(*w).contains(QStringLiteral("2-BETA 2")));
  EXPECT_EQ(w->queArvore->State(), db::DataSetState::Browse);

  // A new report that does not match the search: the search is cleared.
  w->ediPesquisa->setText(QStringLiteral("ALFA"));
  w->btnAplicarClick();
  w->queTSIIMP->Append();
  EXPECT_EQ(w->queArvore->State(), db::DataSetState::Insert);
  auto poe = [&](const char* campo, const QVariant& v) { w->queTSIIMP->FieldByName(QLatin1String(campo)).SetValue(v); };
  poe("TIPO", QStringLiteral("FAMTST"));
  poe("CODEMP", 1);
  poe("CODREL", 9);
  poe("NOME", QStringLiteral("ZETA"));
  poe("CODGRUPOREL", 0);
  w->Gravar();
  EXPECT_EQ(log(9), QStringLiteral("C"));
  EXPECT_EQ(w->ediPesquisa->text(), QString());
  EXPECT_EQ(w->ChaveSelecionada(), 9);

  // A write that fails (a code already in use) leaves the row to be fixed.
  w->queTSIIMP->Append();
  // Append starts from an empty record, so the key fields are filled again. Code 1 already belongs
  // to ALFA in the same family and company, which makes the insert fail in the database.
  poe("TIPO", QStringLiteral("FAMTST"));
  poe("CODEMP", 1);
  poe("CODREL", 1);
  poe("NOME", QStringLiteral("REPETIDO"));
  EXPECT_FALSE(dvtest::MensagemDe([&] { w->Gravar(); }).isEmpty());
  EXPECT_EQ(w->queTSIIMP->State(), db::DataSetState::Insert);
  EXPECT_EQ(w->queTSIIMP->FieldByName(QStringLiteral("NOME")).AsString(), QStringLiteral("REPETIDO"));
  EXPECT_FALSE(dm->dba.InTransaction());
  // Only the code is changed: the other values typed before the failure are still in the record,
  // and the second Gravar writes them as report 10.
  poe("CODREL", 10);
  w->Gravar();
  EXPECT_EQ(log(10), QStringLiteral("C"));

  // Cancel: nothing written.
  ASSERT_TRUE(w->SelecionaChave(3));
  w->AbreRelatorioSelecionado();
  w->queTSIIMP->Edit();
  w->queTSIIMP->FieldByName(QStringLiteral("NOME")).SetAsString(QStringLiteral("OUTRO"));
  w->Cancelar();
  EXPECT_EQ(w->queTSIIMP->State(), db::DataSetState::Browse);
  EXPECT_EQ(Valor(QStringLiteral("SELECT NOME FROM TSIIMP WHERE CODREL = 3")).toString(), QStringLiteral("GAMA"));

  // Delete: the node above is selected.
  ASSERT_TRUE(w->SelecionaChave(3));
  QTreeWidgetItem* acima = w->treRelatorios->itemAbove(w->treRelatorios->currentItem());
  ASSERT_NE(acima, nullptr);
  // The text is copied before the delete, because the tree is refreshed by it and the item pointer
  // may no longer be valid afterwards.
  const QString textoAcima = acima->text(0);
  w->Excluir();
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TSIIMP WHERE CODREL = 3")).toInt(), 0);
  EXPECT_FALSE(Relatorios(*w).contains(QStringLiteral("3-GAMA")));
  ASSERT_NE(w->treRelatorios->currentItem(), nullptr);
  EXPECT_EQ(w->treRelatorios->currentItem()->text(0), textoAcima);
}

TEST_P(Lancador, IncluirEntraNoModoEdicao) {
  Grupo(1, "G1", 0, 1);
  Rel(1, QStringLiteral("ALFA"), 1);
  Loga(5, 10);
  auto w = Abre();
  ASSERT_TRUE(w->SelecionaChave(-1));  // a group: a new report may still be made
  w->Incluir();
  EXPECT_TRUE(w->ModoEdicao());
  EXPECT_EQ(w->UltimaOperacao(), QStringLiteral("Insert"));
  EXPECT_EQ(w->queTSIIMP->State(), db::DataSetState::Insert);
  ASSERT_NE(w->Editor(), nullptr);
  // The window is not shown in this test, so isVisible would be false in any case; isHidden tells
  // whether the panel itself was hidden.
  EXPECT_TRUE(w->pnlArvore->isHidden());
  w->Cancelar();
  EXPECT_EQ(w->queTSIIMP->State(), db::DataSetState::Browse);
  w->AlternaModo(false);
  EXPECT_FALSE(w->ModoEdicao());
  EXPECT_FALSE(w->pnlArvore->isHidden());

  // Configuring a page of a report opens the editor in edit mode; the
  // page is forgotten afterwards.
  ASSERT_TRUE(w->SelecionaChave(1));
  w->popArvorePopup();
  ASSERT_TRUE(w->mnuConfOrdem->isEnabled());
  // One call has to select edit mode, put the definition into edit and use up the requested page.
  // If PaginaPedida kept its value, a later opening of the editor would go to that page again.
  w->ConfigurarOrdem();
  EXPECT_TRUE(w->ModoEdicao());
  EXPECT_EQ(w->UltimaOperacao(), QStringLiteral("Edit"));
  EXPECT_EQ(w->PaginaPedida(), QString());
  w->popArvorePopup();
  EXPECT_FALSE(w->mnuConfOrdem->isEnabled()) << "the definition is being edited";
}

TEST_P(Lancador, NavegacaoEMenuDeContexto) {
  Grupo(1, "G1", 0, 1);
  Rel(1, QStringLiteral("ALFA"), 1);
  Rel(2, QStringLiteral("BETA"), 1);
  Rel(3, QStringLiteral("GAMA"), 0);
  auto w = Abre();
  // Collapsed after opening: nothing is visible below the root.
  w->First();
  EXPECT_EQ(w->ChaveSelecionada(), 0);
  w->Next();
  EXPECT_EQ(w->ChaveSelecionada(), 0);
  w->ExpandirNiveis();
  w->Next();
  EXPECT_EQ(w->ChaveSelecionada(), -1);
  w->Next();
  EXPECT_EQ(w->ChaveSelecionada(), 1);
  w->Last();
  EXPECT_EQ(w->ChaveSelecionada(), 3);
  w->Prior();
  EXPECT_EQ(w->ChaveSelecionada(), 2);

  // On a group every report item is off.
  ASSERT_TRUE(w->SelecionaChave(-1));
  w->popArvorePopup();
  for (QAction* a : {w->mnuDuplicar, w->mnuCopiarSeguranca, w->mnuConfDetalhes, w->mnuConfOrdem, w->mnuConfFiltros,
                     w->mnuExportarExcel, w->mnuExportarAbrir, w->mnuEnviarEmail})
    EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
  EXPECT_TRUE(w->mnuRecarga->isChecked());
  EXPECT_FALSE(w->mnuRecarga->isEnabled());
  EXPECT_EQ(w->popArvore->title(), QStringLiteral("TrelTeste"));

  // In edit mode a report moved to is opened; a group ends edit mode.
  ASSERT_TRUE(w->SelecionaChave(1));
  w->AlternaModo(true);
  ASSERT_TRUE(w->ModoEdicao());
  // Moving on from ALFA loads BETA into the editor's dataset. First then lands on the root, which
  // has no definition to edit, so the window leaves edit mode and brings the tree panel back.
  w->Next();
  EXPECT_EQ(w->queTSIIMP->FieldByName(QStringLiteral("NOME")).AsString(), QStringLiteral("BETA"));
  w->First();
  EXPECT_FALSE(w->ModoEdicao());
  EXPECT_FALSE(w->pnlArvore->isHidden());
}

// ---- the families -------------------------------------------------------------------------------------------

TEST_P(Lancador, TabelaDeFamilias) {
  const auto& familias = FamiliasRelatorio();
  // The size is fixed on purpose: adding or removing a family has to be followed by a change here,
  // and the loop over the first 80 below relies on there being at least that many.
  ASSERT_EQ(familias.size(), 117u);
  TModeloMenu modelo;
  RegistraTelasRelatorios(modelo);
  // The window class serves all the families and is not registered under its own name; the factory
  // knows it through the class names of the table.
  EXPECT_FALSE(ui::ClasseRegistrada(QStringLiteral("TrelFormImpressao")));
  std::set<QString> classes;
  std::set<int> codigos;
  QStringList orb;
  // These rows are written before the loop because the windows it creates read them on opening:
  // report 70 appears in the trees collected in orb.
  Exec(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, TEXTO) VALUES ('DESCRLOCAL', 0, 'T', 'Filial')"));
  Rel(70, QStringLiteral("OCORRENCIAS"), 0, "ESTRORB");
  for (int i = 0; i < static_cast<int>(familias.size()); ++i) {
    const TFamiliaRelatorio& f = familias[i];
    const QString classe = QString::fromLatin1(f.Classe);
    EXPECT_TRUE(classes.insert(classe).second) << f.Classe;
    const int codigo = CodigoMenuFamilia(i);
    // insert(...).second is false for a code already seen, so this checks the range and the
    // uniqueness together. A code out of range is not added to the set.
    EXPECT_TRUE(codigo >= 5100 && codigo <= 5399 && codigos.insert(codigo).second) << f.Classe << " " << codigo;
    // Every family window may be granted insert, alter and delete.
    EXPECT_TRUE(QList<int>({1, 4, 6, 7}).contains(codigo % 10)) << f.Classe << " " << codigo;
    // The menu model keeps class names in capitals, and a code must lead to exactly one class;
    // with two, a right granted on one window would also open the other.
    EXPECT_EQ(modelo.ClassesDoCodigo(codigo), QStringList{classe.toUpper()}) << f.Classe;
    std::unique_ptr<QWidget> tela(ui::CriaPorNome(classe));
    auto* w = qobject_cast<TrelFormImpressao*>(tela.get());
    ASSERT_NE(w, nullptr) << f.Classe;
    tela->setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_EQ(w->Familia(), QString::fromLatin1(f.Codigo).toUpper()) << f.Classe;
    EXPECT_EQ(w->NomeClasse(), classe);
    // A family may have no fixed title in the table, and then the window title is not compared
    // here.
    if (f.Titulo) {
      EXPECT_EQ(w->windowTitle(), QString::fromUtf8(f.Titulo)) << f.Classe;
    }
    EXPECT_EQ(w->mnuEnviarEmail->isVisible(), w->Familia() == QLatin1String("FINRPARC")) << f.Classe;
    // Two classes share the family ESTRORB. Both must list the same report 70, and orb collects
    // them in the order of the table.
    if (w->Familia() == QLatin1String("ESTRORB")) orb << classe + QLatin1Char(':') + w->TextoArvore().join(QLatin1Char(','));
  }
  // The first 80 families get tags whose rights include insert, alter and delete.
  for (int i = 0; i < 80; ++i) {
    const auto ops = OperacoesDoCodigo(CodigoMenuFamilia(i));
    EXPECT_TRUE(std::find(ops.begin(), ops.end(), 0) != ops.end()) << i;
  }
  EXPECT_EQ(orb, (QStringList{"TrelOcorRetornoBanc:0-RELATORIOS,  70-OCORRENCIAS",
                              "TrelFHOcorRetornoBanc:0-RELATORIOS,  70-OCORRENCIAS"}));

  // The local-name family takes its title from DESCRLOCAL, "Local" without it.
  const auto loc = std::find_if(familias.begin(), familias.end(),
                                [](const TFamiliaRelatorio& f) { return QLatin1String(f.Classe) == "TrelFHLoc"; });
  ASSERT_NE(loc, familias.end());
  EXPECT_EQ(TituloFamilia(*loc, *dm), QStringLiteral("Relatório de Filial"));
  // The parameter is read at each call, so the title follows this update without opening a window
  // again. An empty text counts as no name and gives "Local".
  Exec(QStringLiteral("UPDATE TSIPAR SET TEXTO = '' WHERE CHAVE = 'DESCRLOCAL'"));
  EXPECT_EQ(TituloFamilia(*loc, *dm), QStringLiteral("Relatório de Local"));

  // No family grants itself rights: a user without stored rights gets none.
  Loga(5, 10, QStringLiteral("111111"));
  // The rights set by Loga are taken away again, leaving user 5 logged in without any entry.
  // Creating the window must neither grant a right nor add an entry to the list, which the last
  // check confirms.
  dm->ListaAcessos.clear();
  std::unique_ptr<QWidget> ctb(ui::CriaPorNome(QStringLiteral("TrelCtbzLan")));
  auto* w = qobject_cast<TrelFormImpressao*>(ctb.get());
  ASSERT_NE(w, nullptr);
  ctb->setAttribute(Qt::WA_DeleteOnClose, false);
  EXPECT_FALSE(w->PodeIncluir() || w->PodeAlterar() || w->PodeExcluir() || w->PodeProp() || w->PodeEspeciais());
  EXPECT_TRUE(dm->ListaAcessos.isEmpty());
}

TEST_P(Lancador, EditorPorFamilia) {
  Rel(1, QStringLiteral("MOVIMENTO"), 0, "FINRMOBA");
  Rel(2, QStringLiteral("TITULOS"), 0, "FINRFFIN");
  Rel(3, QStringLiteral("NOTAS"), 0, "ESTRCAN");
  struct {
    const char* familia;
    int rel;
    const char* classe;
  } const casos[] = {{"FINRMOBA", 1, "TrelFormCadastroMovBanc"},
                     {"FINRFFIN", 2, "TrelFormCadastroFinanceiro"},
                     {"estrcan", 3, "TrelFormCadastro"}};
  // The stored family is ESTRCAN and the window is opened with "estrcan", so the lookup ignores
  // case. className gives the real class of the editor, so the plain TrelFormCadastro would not
  // pass for the first two families.
  for (const auto& c : casos) {
    auto w = Abre(QString::fromLatin1(c.familia));
    ASSERT_TRUE(w->SelecionaChave(c.rel)) << c.familia;
    w->AlternaModo(true);
    ASSERT_NE(w->Editor(), nullptr);
    EXPECT_STREQ(w->Editor()->metaObject()->className(), c.classe);
  }
}

// A picture of the launcher tree, when DV_SCREENSHOT_DIR names a folder.
TEST_P(Lancador, FotoDaArvore) {
  const QString pasta = qEnvironmentVariable("DV_SCREENSHOT_DIR");
  // Without a folder, or when Pg() is true, the test is reported as skipped and not as passed.
  if (pasta.isEmpty() || Pg()) GTEST_SKIP() << "DV_SCREENSHOT_DIR";
  Grupo(1, "FINANCEIRO", 0, 1);
  Grupo(2, "CONTAS A PAGAR", 1, 2);
  Rel(10, QStringLiteral("TITULOS EM ABERTO"), 2);
  Rel(11, QStringLiteral("TITULOS PAGOS NO MES"), 2);
  Rel(12, QStringLiteral("RESUMO POR NATUREZA"), 1);
  Rel(13, QStringLiteral("CADASTRO GERAL"), 0);
  auto w = Abre();
  w->setWindowTitle(QStringLiteral("Relatório de Teste"));
  w->resize(640, 420);
  // The tree opens collapsed, so without this the picture would show only the root. The events are
  // processed after show so that the window is painted before it is captured.
  w->treRelatorios->expandAll();
  w->SelecionaChave(10);
  w->show();
  QApplication::processEvents();
  EXPECT_TRUE(dvtest::Foto(*w, QStringLiteral("lancador_relatorios.png")));
}

// A TEST_P body runs only when its suite is instantiated with parameters, so this line has to name
// the fixture that the tests above use.
DV_DB_TEST_SUITE(Lancador);

}  // namespace
