/*
 * Runs the access-rights tree from stored rows to screen and back: rows put into TSIPER are loaded
 * into a TfrmAcesso, checked as node states, changed by double clicks or menu handlers, saved, and
 * compared with the table again. A row belongs either to a group or to a user, with 0 in the other
 * column, and much of what is checked is how a user's own row takes precedence over the group's.
 * The tree form, the text listing and the printed report are built on the same menu model, filled
 * in SetUp. The order is fixed: rows and session flags first, then the form, then
 * CarregaPermissoes, since later inserts show only after another load.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QRegularExpression>
#include <QApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QRadioButton>
#include <QTreeWidget>

#include <QTimer>

#include "base/componentes/PesqEdit.h"
#include "base/report/qrPrev.h"
#include "base/security/frmAcesso.h"
#include "base/security/frmCopiarPersonalizacao.h"
#include "base/security/frmImpAcesso.h"
#include "base/security/modeloMenu.h"
#include "base/security/relAcessos.h"
#include "platform/report/Saidas.h"
#include "tests/support/Fotos.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

// Each test gets its own fixture object, so a menu model or form state changed by one test does
// not reach the next.
class AcessoTest : public DmTSITest {
 protected:
  void SetUp() override {
    // Has to come first: the inserts below go through dm, which the base class prepares.
    DmTSITest::SetUp();
    // The & marks do not reach the tree: the tests find these nodes as "Cadastros" and
    // "Usuários...".
    modelo.RegistraTela(3, 3101, {"&Cadastros", "&Usuários..."}, "TfrmUsuariosTeste");  // four operations
    modelo.RegistraTela(3, 3110, {"&Cadastros", "Sobre..."}, "TfrmSobreTeste");        // a plain entry
    // Sits one level deeper than the other two, which gives the expansion and "Marcar Filhos"
    // tests a branch inside the module.
    modelo.RegistraTela(3, 3205, {"&Cadastros", "Tabelas", "Grupos..."}, "TfrmGruposTeste");
    Sql("INSERT INTO TSIGRU (CODGRUPO, NOMEGRUPO, ATIVO) VALUES (1, 'VENDAS', 'S')");
    // COMPRAS has the higher code but the earlier name, so a listing sorted by code would differ
    // from one sorted by name.
    Sql("INSERT INTO TSIGRU (CODGRUPO, NOMEGRUPO, ATIVO) VALUES (2, 'COMPRAS', 'S')");
    // Both users belong to group 1, so one group row can show up as an inherited right for either
    // of them.
    Sql("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO, CODGRUPO) VALUES (7, 'ANA', 'x', 1)");
    Sql("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO, CODGRUPO) VALUES (8, 'BETO', 'x', 1)");
  }
  void Sql(const char* sql) { dm->dba.ExecSQL(QString::fromUtf8(sql)); }
  // TIPOACESSO packs two flag triples as decimal digits. The tens digit adds INSERIR 1, ALTERAR 2
  // and EXCLUIR 4; the units digit has CONSULTAR as 1 and PROPRIEDADES and ESPECIAIS sharing the
  // other 6. So 11 is insert plus query, and 77 is everything, which is also how a ticked plain
  // entry is stored. Pass 0 as usu for a group's row and 0 as grupo for a user's row.
  void Linha(int grupo, int usu, int codigo, int tipo) {
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIPER (CODGRUPO, CODUSU, PERMISSAO, TIPOACESSO) VALUES (:G, :U, :P, :T)"),
                    {{"G", {grupo, db::FieldType::Integer}},
                     {"U", {usu, db::FieldType::Integer}},
                     {"P", {QString::number(codigo), db::FieldType::String}},
                     {"T", {tipo, db::FieldType::Integer}}});
  }
  // The rows of TSIPER as "group/user/code=type".
  QStringList Linhas() {
    db::Query q(nullptr, &dm->dba);
    // The fixed order lets tests compare whole lists. PERMISSAO is bound as text, so codes are
    // expected in text order, and the trim below drops padding around them.
    q.SQL << QStringLiteral("SELECT CODGRUPO, CODUSU, PERMISSAO, TIPOACESSO FROM TSIPER ORDER BY CODGRUPO, CODUSU, PERMISSAO");
    q.Open();
    QStringList l;
    for (; !q.Eof(); q.Next())
      l << QStringLiteral("%1/%2/%3=%4")
               .arg(q.FieldByName("CODGRUPO").AsInteger())
               .arg(q.FieldByName("CODUSU").AsInteger())
               .arg(q.FieldByName("PERMISSAO").AsString().trimmed())
               .arg(q.FieldByName("TIPOACESSO").AsInteger());
    return l;
  }
  // The form gets a pointer to the fixture's model, which outlives it because tests hold the form
  // in a local variable.
  std::unique_ptr<TfrmAcesso> Arvore() { return std::make_unique<TfrmAcesso>(nullptr, &modelo); }
  // Walks down one text per level and needs at least one element in caminho. A missing step
  // records a test failure and returns null; Filhos turns that into an empty list and Estado into
  // -1, so the test can go on to its next check.
  static QTreeWidgetItem* No(TfrmAcesso& f, const QStringList& caminho) {
    QTreeWidgetItem* achado = nullptr;
    for (int i = 0; i < f.treAcesso->topLevelItemCount() && !achado; ++i)
      if (f.treAcesso->topLevelItem(i)->text(0) == caminho[0]) achado = f.treAcesso->topLevelItem(i);
    for (qsizetype n = 1; achado && n < caminho.size(); ++n) {
      QTreeWidgetItem* pai = achado;
      // Cleared before the children are searched; otherwise a missing child would return its
      // parent as if it had been found.
      achado = nullptr;
      for (int i = 0; i < pai->childCount(); ++i)
        if (pai->child(i)->text(0) == caminho[n]) achado = pai->child(i);
    }
    if (!achado) ADD_FAILURE() << "sem nó " << caminho.join('/').toStdString();
    return achado;
  }
  static QStringList Filhos(QTreeWidgetItem* no) {
    QStringList t;
    for (int i = 0; no && i < no->childCount(); ++i) t << no->child(i)->text(0);
    return t;
  }
  // "path=state" of every leaf.
  static QStringList Folhas(TfrmAcesso& f) {
    QStringList l;
    for (QTreeWidgetItem* no : f.Nos()) {
      // Nodes with children are skipped because their tick only sums up the nodes below; the
      // leaves are what can be toggled.
      if (no->childCount() > 0) continue;
      QStringList caminho;
      // Climbs from the leaf to the root, putting each text in front, so the path reads from the
      // top down, as in "Cadastros/Usuários.../INSERIR".
      for (QTreeWidgetItem* p = no; p; p = p->parent()) caminho.prepend(p->text(0));
      l << caminho.join('/') + QLatin1Char('=') + QString::number(TfrmAcesso::EstadoNo(no));
    }
    return l;
  }
  static int Estado(TfrmAcesso& f, const QStringList& caminho) {
    QTreeWidgetItem* no = No(f, caminho);
    return no ? TfrmAcesso::EstadoNo(no) : -1;
  }
  // Shared by the form, the listing functions and the report, so all of them see the same three
  // registered screens.
  TModeloMenu modelo;
};

// Checks the bare tree before any permissions are loaded: which entries get operation children and
// which node carries the code that rows are stored under.
TEST_P(AcessoTest, ArvoreDoModeloComOperacoesECentrais) {
  auto f = Arvore();
  QTreeWidgetItem* usuarios = No(*f, {"Cadastros", "Usuários..."});
  EXPECT_EQ(Filhos(usuarios), (QStringList{"INSERIR", "ALTERAR", "EXCLUIR", "CONSULTAR"}));
  EXPECT_EQ(TfrmAcesso::CodigoNo(usuarios), 0);  // the operations carry the code
  EXPECT_EQ(TfrmAcesso::CodigoNo(usuarios->child(3)), 3101);
  // Operations count from 0: CONSULTAR is the fourth child here and reports 3.
  EXPECT_EQ(TfrmAcesso::OperacaoNo(usuarios->child(3)), 3);
  EXPECT_EQ(Filhos(No(*f, {"Cadastros", "Tabelas", "Grupos..."})),
            (QStringList{"PROPRIEDADES", "CONSULTAR", "ESPECIAIS"}));
  QTreeWidgetItem* sobre = No(*f, {"Cadastros", "Sobre..."});
  EXPECT_EQ(sobre->childCount(), 0);
  // Without operations below it, a plain entry carries its code itself.
  EXPECT_EQ(TfrmAcesso::CodigoNo(sobre), 3110);
  // Each central's item holds the central's own entries.
  EXPECT_EQ(Filhos(No(*f, {"Central de Atendimento ao Cliente"})),
            (QStringList{"Pedidos...", "Notas...", "Devoluções...", "Canceladas...", "Ficha de Parceiro...",
                         "Modelos..."}));
  EXPECT_EQ(Filhos(No(*f, {"Central de Atendimento ao Cliente", "Notas..."})),
            (QStringList{"INSERIR", "ALTERAR", "EXCLUIR", "CONSULTAR", "ESPECIAIS"}));
  // This code comes with the central and is not registered in SetUp; later tests store rows under
  // it.
  EXPECT_EQ(TfrmAcesso::CodigoNo(No(*f, {"Central de Atendimento ao Cliente", "Ficha de Parceiro..."})), 463150);
  EXPECT_EQ(Filhos(No(*f, {"Central de Atendimento Interna"})).size(), 4);
  // Until CarregaPermissoes runs, no node shows a tick or a state inherited from a group.
  for (QTreeWidgetItem* no : f->Nos()) EXPECT_EQ(TfrmAcesso::EstadoNo(no), TfrmAcesso::Desmarcado);
}

// The same central holds different entries depending on two session flags; with ModoSafra on,
// CompraSementes puts "Compras Sementes" where "Devolução de Safra" stood.
TEST_P(AcessoTest, ModoSafraMudaACentralDeArmazens) {
  const struct {
    bool safra, sementes;
    QStringList entradas;
  } casos[] = {
      {false, false,
       {"Documento RD-8...", "Entradas...", "NF Depósito...", "PD Devol. / Procuração / Warrant...", "Saídas...",
        "Faturamento...", "Modelo...", "Canceladas..."}},
      {true, false, {"Pedido de Safra", "Entrada de Safra", "Devolução de Safra", "Modelo...", "Canceladas..."}},
      {true, true, {"Pedido de Safra", "Entrada de Safra", "Compras Sementes", "Modelo...", "Canceladas..."}},
  };
  for (const auto& c : casos) {
    dm->ModoSafra = c.safra;
    dm->CompraSementes = c.sementes;
    // Built anew for each case, after the flags are set, because the entries depend on them.
    auto f = Arvore();
    EXPECT_EQ(Filhos(No(*f, {"Central de Armazéns Gerais"})), c.entradas) << c.safra << c.sementes;
  }
}

// A user's row replaces the group's row for the same code as a whole, even when it grants less;
// codes without a user row fall back to the group.
TEST_P(AcessoTest, UsuarioSobreGrupo) {
  Linha(1, 0, 3101, 77);
  Linha(1, 0, 3110, 77);
  Linha(0, 7, 3101, 11);  // the user himself: insert and query only
  Linha(0, 7, 3110, 0);   // and not the plain entry
  auto f = Arvore();
  // Takes the group, the user (0 for the group itself) and whether saving is allowed, which is
  // what enables btnOK.
  f->CarregaPermissoes(1, 7, true, QString());
  EXPECT_EQ(Estado(*f, {"Cadastros", "Usuários...", "INSERIR"}), TfrmAcesso::Marcado);
  EXPECT_EQ(Estado(*f, {"Cadastros", "Usuários...", "ALTERAR"}), TfrmAcesso::Desmarcado);
  EXPECT_EQ(Estado(*f, {"Cadastros", "Usuários...", "CONSULTAR"}), TfrmAcesso::Marcado);
  // One ticked operation is enough for the parent to show a tick, although ALTERAR is off.
  EXPECT_EQ(Estado(*f, {"Cadastros", "Usuários..."}), TfrmAcesso::Marcado);
  EXPECT_EQ(Estado(*f, {"Cadastros", "Sobre..."}), TfrmAcesso::Desmarcado);
  EXPECT_EQ(Estado(*f, {"Cadastros"}), TfrmAcesso::Marcado);  // a child is still ticked
  // Neither the user nor the group has a row for 3205, so the user sees an unticked state marked
  // as coming from the group.
  EXPECT_EQ(Estado(*f, {"Cadastros", "Tabelas", "Grupos...", "CONSULTAR"}), TfrmAcesso::DesmarcadoGrupo);
  EXPECT_TRUE(f->btnOK->isEnabled());

  // The group keeps its tick.
  f->CarregaPermissoes(1, 0, false, QString());
  EXPECT_EQ(Estado(*f, {"Cadastros", "Sobre..."}), TfrmAcesso::Marcado);
  EXPECT_EQ(Estado(*f, {"Cadastros", "Usuários...", "ALTERAR"}), TfrmAcesso::Marcado);
  // The same entry without a row is plainly unticked here: when the group itself is loaded there
  // is nothing to inherit from.
  EXPECT_EQ(Estado(*f, {"Cadastros", "Tabelas", "Grupos..."}), TfrmAcesso::Desmarcado);
  EXPECT_FALSE(f->btnOK->isEnabled());
}

// Follows a save through three situations: single toggles for a user, a whole branch ticked for a
// user, and a group, which is written in full.
TEST_P(AcessoTest, GravaSoOQueOUsuarioMudou) {
  Linha(1, 0, 3101, 77);
  Linha(1, 0, 3110, 77);
  auto f = Arvore();
  f->CarregaPermissoes(1, 7, true, QString());
  EXPECT_EQ(Estado(*f, {"Cadastros", "Sobre..."}), TfrmAcesso::MarcadoGrupo);
  f->treAcessoDblClick(No(*f, {"Cadastros", "Sobre..."}));
  // One row holds every operation of a code. Turning ALTERAR off therefore makes the user own the
  // whole row, and the other operations are saved with it although they still show the group's
  // tick.
  f->treAcessoDblClick(No(*f, {"Cadastros", "Usuários...", "ALTERAR"}));
  f->treAcessoDblClick(No(*f, {"Cadastros", "Usuários..."}));  // a node with children is not toggled
  EXPECT_EQ(Estado(*f, {"Cadastros", "Usuários..."}), TfrmAcesso::Marcado);
  EXPECT_EQ(Estado(*f, {"Cadastros", "Usuários...", "INSERIR"}), TfrmAcesso::MarcadoGrupo);
  // Only the two touched codes get user rows; 3205 was left alone and gets none.
  f->GravaPermissoes();
  EXPECT_FALSE(dm->dba.InTransaction());
  // INSERIR, EXCLUIR, CONSULTAR: 1+4, 1 = 51; the plain entry unticked: 0.
  // (4 = 3rd flag of a triple.)
  EXPECT_EQ(Linhas(), (QStringList{"0/7/3101=51", "0/7/3110=0", "1/0/3101=77", "1/0/3110=77"}));

  // Read back, the user's own states.
  f->CarregaPermissoes(1, 7, true, QString());
  EXPECT_EQ(Estado(*f, {"Cadastros", "Usuários...", "ALTERAR"}), TfrmAcesso::Desmarcado);
  // Was MarcadoGrupo before the save; now that the user has a row, the same right shows as his
  // own.
  EXPECT_EQ(Estado(*f, {"Cadastros", "Usuários...", "EXCLUIR"}), TfrmAcesso::Marcado);

  // "Marcar Filhos" on the module ticks every entry below as the user's own.
  f->treAcesso->setCurrentItem(No(*f, {"Cadastros"}));
  EXPECT_TRUE(f->mnuMarcarFilhos->isEnabled());
  f->MarcarFilhosClick();
  f->GravaPermissoes();
  // 3101 has four operations: 1+2+4 in the tens and 1 in the units give 71. 3205 has only the
  // three of the units digit, hence 7. The plain entry is stored as 77. The centrals lie outside
  // "Cadastros" and get no rows.
  EXPECT_EQ(Linhas(), (QStringList{"0/7/3101=71", "0/7/3110=77", "0/7/3205=7", "1/0/3101=77", "1/0/3110=77"}));
  f->treAcesso->setCurrentItem(No(*f, {"Cadastros", "Tabelas"}));
  f->DesmarcarFilhosClick();
  EXPECT_EQ(Estado(*f, {"Cadastros", "Tabelas"}), TfrmAcesso::Desmarcado);
  // "Usuários..." and "Sobre..." are still ticked, so the module keeps its tick after "Tabelas"
  // lost its own.
  EXPECT_EQ(Estado(*f, {"Cadastros"}), TfrmAcesso::Marcado);

  // A group is written whole: entries without ticks too.
  f->CarregaPermissoes(2, 0, true, QString());
  f->GravaPermissoes();
  // Looks for single rows instead of comparing the list, since a group save also writes rows for
  // the centrals' entries.
  const QStringList linhas = Linhas();
  EXPECT_TRUE(linhas.contains("2/0/3205=0"));
  EXPECT_TRUE(linhas.contains("2/0/463150=0"));
}

// Two codes are changed so that the save posts twice; the failure on the second post shows that
// the first one is undone too.
TEST_P(AcessoTest, FalhaAoGravarDesfazTudo) {
  Linha(0, 7, 3101, 11);
  auto f = Arvore();
  f->CarregaPermissoes(1, 7, true, QString());
  f->treAcessoDblClick(No(*f, {"Cadastros", "Usuários...", "ALTERAR"}));
  f->treAcessoDblClick(No(*f, {"Cadastros", "Sobre..."}));
  int posts = 0;
  // Counts the posts and throws before the second goes through, when the first has already been
  // made inside the transaction.
  f->quePermissao->BeforePost = [&](db::DataSet&) {
    if (++posts == 2) throw Exception(QStringLiteral("falha simulada"));
  };
  // The exception has to reach the caller with its text intact, after the transaction has been
  // closed.
  EXPECT_EQ(dvtest::MensagemDe([&] { f->GravaPermissoes(); }), QStringLiteral("falha simulada"));
  EXPECT_EQ(posts, 2);
  EXPECT_FALSE(dm->dba.InTransaction());
  // Had the changes stayed, 3101 would read 31 (INSERIR 1 + ALTERAR 2 in the tens, CONSULTAR 1)
  // and 3110 would have a row of 77.
  EXPECT_EQ(Linhas(), QStringList{"0/7/3101=11"});
}

// The tree offers only what the logged-in user holds, worked out with the same precedence: his own
// row first, then his group's.
TEST_P(AcessoTest, AdministradorSoConcedeOQueTem) {
  // Set before the form is built and loaded, because the logged-in user decides which nodes
  // remain.
  dm->CodUsuLogado = 5;
  dm->CodGrupoUsu = 2;
  Linha(2, 0, 3101, 11);      // his group: insert and query
  Linha(2, 0, 3110, 77);
  Linha(0, 5, 3110, 0);       // but he himself not the plain entry
  Linha(2, 0, 463150, 77);    // a plain entry of a central
  Linha(2, 0, 3205, 0);
  auto f = Arvore();
  // Group 1 is the one being edited and has no rows; what is missing from the tree follows from
  // the rows of user 5 and group 2.
  f->CarregaPermissoes(1, 0, true, QString());
  // Of 3101 only the two operations in 11 remain. 3110 is gone because the user's own 0 beats the
  // group's 77, and 3205 because its row is 0. Joining the lines gives one string per side, which
  // is easier to read when they differ.
  EXPECT_EQ(Folhas(*f).join('\n'), QStringList({"Central de Atendimento ao Cliente/Ficha de Parceiro...=2",
                                                "Cadastros/Usuários.../INSERIR=2", "Cadastros/Usuários.../CONSULTAR=2"})
                                       .join('\n'));
}

// Going back to the group's rights means deleting the user's rows, either for the selected entry
// or for all entries at once.
TEST_P(AcessoTest, UsarPermissoesDoGrupo) {
  Linha(1, 0, 3101, 77);
  Linha(0, 7, 3101, 11);
  Linha(0, 7, 3110, 0);
  Linha(0, 8, 3110, 77);  // another user's row stays
  auto f = Arvore();
  f->CarregaPermissoes(1, 0, true, QString());
  // A group has no other group to fall back on, so the item is hidden.
  EXPECT_FALSE(f->mnuUsarGrupo->isVisible());

  f->CarregaPermissoes(1, 7, true, QString());
  EXPECT_TRUE(f->mnuUsarGrupo->isVisible());
  f->treAcesso->setCurrentItem(No(*f, {"Cadastros", "Usuários...", "ALTERAR"}));
  EXPECT_TRUE(f->mnuUsarGrupoPara->isVisible());
  // The selected node is the operation ALTERAR, but the caption names its entry, because the row
  // to delete covers all operations of that code.
  EXPECT_EQ(f->mnuUsarGrupoPara->text(), QStringLiteral("Usar permissões do Grupo para USUÁRIOS..."));
  // An operation is a leaf, so there are no children to tick.
  EXPECT_FALSE(f->mnuMarcarFilhos->isEnabled());
  f->UsarPermissoesGrupoParaClick();  // without asking
  EXPECT_TRUE(script.script.shown.empty());
  // Only the user's row for 3101 is gone; his 3110 row, the other user's row and the group's row
  // remain.
  EXPECT_EQ(Linhas(), (QStringList{"0/7/3110=0", "0/8/3110=77", "1/0/3101=77"}));
  // The tree is reloaded by the handler: ALTERAR now shows the tick from the group's 77.
  EXPECT_EQ(Estado(*f, {"Cadastros", "Usuários...", "ALTERAR"}), TfrmAcesso::MarcadoGrupo);

  f->treAcesso->setCurrentItem(No(*f, {"Cadastros", "Tabelas"}));
  // "Tabelas" is only a submenu without a code of its own, so there is no single row to drop.
  EXPECT_FALSE(f->mnuUsarGrupoPara->isVisible());

  // The answer has to be queued before the click, which asks the question and reads the answer
  // before it returns.
  script.script.Push(ui::mrNo);
  f->UsarPermissoesGrupoClick();
  EXPECT_EQ(script.script.Last().text,
            QStringLiteral("Esta opção eliminará as permissões personalizadas para este usuário,\r"
                           "deixando apenas as de seu grupo. Continua?"));
  EXPECT_EQ(Linhas().size(), 3);
  script.script.Push(ui::mrYes);
  f->UsarPermissoesGrupoClick();
  // Yes removes the rest of user 7's rows and leaves user 8 and the group alone.
  EXPECT_EQ(Linhas(), (QStringList{"0/8/3110=77", "1/0/3101=77"}));
  EXPECT_EQ(Estado(*f, {"Cadastros", "Sobre..."}), TfrmAcesso::DesmarcadoGrupo);

  // Without the right to save, neither item does anything.
  Linha(0, 7, 3110, 0);
  f->CarregaPermissoes(1, 7, false, QString());
  EXPECT_FALSE(f->mnuUsarGrupo->isEnabled());
  f->UsarPermissoesGrupoClick();
  EXPECT_EQ(Linhas().size(), 3);
}

// Each command opens one level more: level 1 the top items, level 2 their children, and Expandir
// also "Grupos...", which is on the third level.
TEST_P(AcessoTest, ExpandirPorNivel) {
  auto f = Arvore();
  f->ExpandirNivel1Click();
  EXPECT_TRUE(No(*f, {"Cadastros"})->isExpanded());
  EXPECT_FALSE(No(*f, {"Cadastros", "Usuários..."})->isExpanded());
  f->ExpandirNivel2Click();
  EXPECT_TRUE(No(*f, {"Cadastros", "Usuários..."})->isExpanded());
  EXPECT_FALSE(No(*f, {"Cadastros", "Tabelas", "Grupos..."})->isExpanded());
  f->ExpandirClick();
  EXPECT_TRUE(No(*f, {"Cadastros", "Tabelas", "Grupos..."})->isExpanded());
  f->ContrairClick();
  EXPECT_FALSE(No(*f, {"Cadastros"})->isExpanded());
}

// With one option chosen, each holder gets a single line with the full path, and a blank line
// parts the holders instead of a page break.
TEST_P(AcessoTest, ListagemComOpcaoMostraOCaminhoSemQuebraDePagina) {
  Linha(1, 0, 3101, 11);
  Linha(0, 8, 3101, 77);
  TOpcoesRelAcessos o;
  o.Grupo = 1;
  o.Usuario = 7;
  // The blanks around the text must not prevent the match.
  o.Opcao = QStringLiteral(" Usuários... ");
  o.Todos = true;
  // The text takes 66 columns and the marks 28: five for each operation, three for the last.
  const QString cabecalho = QStringLiteral("Opções").leftJustified(66) + QStringLiteral("INC  ALT  EXC  CONS PROP ESP");
  const QString texto = QStringLiteral("  Cadastros/Usuários").leftJustified(66);
  // ANA has no row of her own and shows the group's 11: INC and CONS free, ALT and EXC barred.
  // BETO's own 77 frees all four. PROP and ESP are dashes because this entry has no such
  // operations.
  EXPECT_EQ(LinhasRelAcessos(o, &modelo),
            (QStringList{"Permissões de Acessos", "Datavarro", "(-) Não previsto   (o) Liberado   (x) Proibido", "",
                         "7 - ANA", cabecalho, texto + " o    x    x    o    -    - ", "", "8 - BETO", cabecalho,
                         texto + " o    o    o    o    -    - "}));
}

// Without a chosen option the listing follows the tree, with headings for centrals and modules;
// SomenteAutorizados drops the entries the group may not use.
TEST_P(AcessoTest, ListagemDosGrupos) {
  Linha(1, 0, 3101, 11);
  Linha(1, 0, 463150, 77);
  Linha(2, 0, 3110, 77);
  TOpcoesRelAcessos o;
  o.Grupo = 1;
  o.SomenteAutorizados = true;
  QStringList linhas = LinhasRelAcessos(o, &modelo);
  const QString traco(100, QChar(0x2014));
  // Skips the title, company, legend and blank line, which the previous test covers. Headings
  // carry 28 blanks where entries have their marks, and the rule of dashes separates two top-level
  // branches.
  EXPECT_EQ(linhas.mid(4).join('\n'),
            (QStringList{
                 "1 - VENDAS",
                 QStringLiteral("Opções").leftJustified(66) + "INC  ALT  EXC  CONS PROP ESP",
                 QStringLiteral("Central de Atendimento ao Cliente").leftJustified(66) + QString(28, ' '),
                 QStringLiteral("  Ficha de Parceiro").leftJustified(66) + " o    o    o    o    o    o ",
                 traco,
                 QStringLiteral("Cadastros").leftJustified(66) + QString(28, ' '),
                 QStringLiteral("  Usuários").leftJustified(66) + " o    x    x    o    -    - ",
             })
                .join('\n'));
  // Every group: one page each, in name order; a holder without lines is left out.
  o.Todos = true;
  linhas = LinhasRelAcessos(o, &modelo);
  EXPECT_EQ(linhas.at(4), QStringLiteral("2 - COMPRAS"));
  // Two groups need one break, placed between them and not after the last.
  EXPECT_EQ(linhas.count(QuebraPaginaAcessos), 1);
  EXPECT_TRUE(linhas.contains(QStringLiteral("1 - VENDAS")));
  // An inactive group drops out even though it still has rows.
  Sql("UPDATE TSIGRU SET ATIVO = 'N' WHERE CODGRUPO = 2");
  EXPECT_FALSE(LinhasRelAcessos(o, &modelo).contains(QStringLiteral("2 - COMPRAS")));
}

// User 0 makes the dialog speak of groups, any other user of users.
TEST_P(AcessoTest, DialogoDaListagemMostraAsLinhas) {
  TfrmImpAcesso grupo(nullptr, 1, 0);
  EXPECT_EQ(grupo.rbtAtual->text(), QStringLiteral("Grupo atual"));
  EXPECT_EQ(grupo.rbtTodos->text(), QStringLiteral("Todos os grupos"));
  TfrmImpAcesso dlg(nullptr, 1, 7);
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Permissões de acessos"));
  EXPECT_EQ(dlg.rbtAtual->text(), QStringLiteral("Usuário atual"));
  // The listing is printed through the report layer into the preview.
  QString painel;
  // Queued before the click, because btnVisualizarClick returns only after the preview is closed.
  // The timer fires inside the preview's event loop, reads the page label and closes the window;
  // without it the test would hang there.
  QTimer::singleShot(0, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* p = qobject_cast<TQRStandardPreview*>(w)) {
        painel = p->pnlPagina->text();
        p->close();
      }
  });
  dlg.btnVisualizarClick();
  EXPECT_EQ(painel, QStringLiteral("Página 1 de 1"));
  EXPECT_TRUE(script.script.viewedTextFiles.isEmpty());
  EXPECT_TRUE(dlg.Linhas.contains(QStringLiteral("7 - ANA")));
}

// Confirming needs a source user; until one is chosen the code is 0 and OK ends in an exception.
TEST_P(AcessoTest, CopiarPersonalizacaoRecusaUsuarioZero) {
  TfrmCopiarPersonalizacao dlg(nullptr, QStringLiteral("BETO"));
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Copiar Personalizações"));
  EXPECT_EQ(dlg.ediPara->text(), QStringLiteral("BETO"));
  EXPECT_TRUE(dlg.ediPara->isReadOnly());
  // Both users from SetUp are offered.
  EXPECT_EQ(dlg.queUsuarios->RecordCount(), 2);
  EXPECT_EQ(dvtest::MensagemDe([&] { dlg.btnOKClick(); }), QStringLiteral("Usuário deve ser diferente de zero."));
  dlg.PesUSU->SetText(QStringLiteral("7"));
  dlg.btnOKClick();
  EXPECT_EQ(dlg.result(), ui::mrOk);
  EXPECT_EQ(dlg.CodUsuOrigem(), 7);

  EXPECT_EQ(TfrmCopiarAcessos(nullptr, "X").windowTitle(), QStringLiteral("Copiar Acessos"));
  EXPECT_EQ(TfrmCopiarAcessosRel(nullptr, "X").windowTitle(), QStringLiteral("Copiar Acessos a Relatórios"));
  EXPECT_EQ(TfrmCopiarRestricoesTop(nullptr, "X").windowTitle(), QStringLiteral("Copiar Restrições de Top"));
}

// Draws the loaded tree and, when a folder is configured, saves the picture.
TEST_P(AcessoTest, FotoDaArvore) {
  Linha(1, 0, 3101, 77);
  Linha(0, 7, 3101, 11);
  auto f = Arvore();
  f->CarregaPermissoes(1, 7, true, QString());
  f->setWindowTitle(QStringLiteral("Permissões de Acesso - ANA"));
  f->ExpandirNivel2Click();
  f->treAcesso->scrollToItem(No(*f, {"Cadastros"}), QAbstractItemView::PositionAtTop);
  f->show();
  // Lets pending layout and paint events run before the picture is taken.
  QApplication::processEvents();
  const QPixmap foto = f->grab();
  EXPECT_FALSE(foto.isNull());
  const QString pasta = qEnvironmentVariable("DV_SCREENSHOT_DIR");
  // The suite runs on more than one engine; only the runs outside Pg() write the file, so its name
  // is used once.
  if (!pasta.isEmpty() && !Pg()) EXPECT_TRUE(dvtest::Foto(foto, QStringLiteral("acessos.png")));
  f->hide();
}

// The listing through the report layer: the dump tells on which page each
// text prints and in which band.
TEST_P(AcessoTest, ListagemImpressaPeloRelatorio) {
  Linha(1, 0, 3101, 11);
  Linha(2, 0, 3110, 77);
  TOpcoesRelAcessos o;
  o.Grupo = 1;
  o.Todos = true;
  TrelAcessos rel(o, &modelo);
  // Despite the local variable rel, this still names the namespace: a name before :: is looked up
  // only among namespaces and types.
  rel::SaidaDespejo despejo;
  EXPECT_EQ(rel.Imprime(despejo), 2);  // one page per holder
  QStringList detalhes;
  QMap<QString, QStringList> paginas;  // text -> "page/band" where it printed
  for (const QString& l : despejo.resultado.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    // The dump has one line per printed text, with fields parted by semicolons: page, band, two
    // more fields, then the text. The text may itself contain semicolons, so everything from the
    // fifth field on is joined again.
    const QStringList c = l.split(QLatin1Char(';'));
    ASSERT_GE(c.size(), 5) << l.toStdString();
    const QString texto = c.mid(4).join(QLatin1Char(';'));
    paginas[texto] << c[0] + QLatin1Char('/') + c[1];
    if (c[1] == QLatin1String("bndDetalhe")) detalhes << texto;
  }
  EXPECT_EQ(paginas.value("2 - COMPRAS"), QStringList{"1/bndTitular"});
  EXPECT_EQ(paginas.value("1 - VENDAS"), QStringList{"2/bndTitular"});
  // The page header repeats on both pages, while each group's name appears only on its own.
  EXPECT_EQ(paginas.value("Datavarro"), (QStringList{"1/bndCabecalho", "2/bndCabecalho"}));
  EXPECT_EQ(paginas.value("(-) Não previsto   (o) Liberado   (x) Proibido").size(), 2);
  const QString cabecalho = QStringLiteral("Opções").leftJustified(66) + QStringLiteral("INC  ALT  EXC  CONS PROP ESP");
  EXPECT_EQ(paginas.value(cabecalho), (QStringList{"1/bndTitular", "2/bndTitular"}));
  // Every entry line of the text listing prints once, in order.
  QStringList entradas;
  // Leaves only entry lines: drops the four heading lines, page breaks, blanks, column headings
  // and holder lines such as "1 - VENDAS".
  for (const QString& l : rel.Linhas.mid(4))
    if (l != QuebraPaginaAcessos && !l.isEmpty() && l != cabecalho && !QRegularExpression("^\\d+ - ").match(l).hasMatch())
      entradas << l;
  // Guards the next comparison, which two empty lists would also pass.
  EXPECT_FALSE(entradas.isEmpty());
  EXPECT_EQ(detalhes, entradas);

  // For one option the holders follow one another on the same page.
  o.Opcao = QStringLiteral("Usuários...");
  TrelAcessos umaOpcao(o, &modelo);
  rel::SaidaDespejo d2;
  EXPECT_EQ(umaOpcao.Imprime(d2), 1);
  // The leading semicolon and the line end pin the name as the complete last field of a dump line.
  EXPECT_TRUE(d2.resultado.contains(QStringLiteral(";1 - VENDAS\n")));
  EXPECT_TRUE(d2.resultado.contains(QStringLiteral(";2 - COMPRAS\n")));

  // Shown as a PDF in a new temporary file each time.
  rel.MostraPreview();
  // Copied before the second preview, which replaces UltimoPdf.
  const QString primeiro = rel.UltimoPdf;
  rel.MostraPreview();
  EXPECT_NE(rel.UltimoPdf, primeiro);
  EXPECT_EQ(script.script.openedDocuments, (QStringList{primeiro, rel.UltimoPdf}));
  // Both files are still there after the second preview; the test checks their PDF signature and
  // deletes them itself.
  for (const QString& arquivo : {primeiro, rel.UltimoPdf}) {
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(5).startsWith("%PDF"));
    f.close();
    f.remove();
  }
}

DV_DB_TEST_SUITE(AcessoTest);

}  // namespace
