// The document formatter driven headless: who sees which layout, the tree of
// groups, the search, saving with its log rows and refusals, copying with
// the access rows, the data query (one SELECT, bound variables, date
// literals), running and designing, the module screens by class name.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTreeWidget>

#include "base/TovQuery.h"
#include "base/dmRelDoc.h"
#include "base/frmFiltros.h"
#include "base/componentes/PesqEdit.h"
#include "base/menuEdicao.h"
#include "base/report/designer.h"
#include "base/security/modeloMenu.h"
#include "base/servicos/IExtenso.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/report/LayoutTexto.h"
#include "platform/report/Modelo.h"
#include "platform/report/Saidas.h"
#include "platform/ui/ClassRegistry.h"
#include "print/frmRelDoc.h"
#include "print/telasFormatador.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/Fotos.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

using ParamsRelDoc = QList<QPair<QString, db::BoundValue>>;
using dvtest::MensagemDe;

// An offscreen picture of a widget, through the tests' shared helper
// (DV_SCREENSHOT_DIR).
void FotoRelDoc(QWidget& w, const char* nome) {
  if (dvtest::PastaFotos().isEmpty()) return;
  w.resize(900, 600);
  if (w.layout()) w.layout()->activate();
  dvtest::Foto(w, QStringLiteral("%1.png").arg(QLatin1String(nome)));
}

class DocFormatterE2E : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    Exec(QStringLiteral("INSERT INTO TGFNUM (ARQUIVO, CODEMP, AUTOMATICO, ULTCOD) VALUES ('TSIIMP', 1, 'S', 100)"));
    Loga(5, 10);
    antes_ = {TfrmRelDoc::MostraPreview, TfrmRelDoc::ImprimeRelatorio, TfrmRelDoc::AbreDesigner};
    pergunta_ = TfrmRelDoc::PerguntaVariaveis;
    TfrmRelDoc::MostraPreview = [this](TRelatorioDoc& r) { previas << r.Titulo; };
    TfrmRelDoc::ImprimeRelatorio = [this](TRelatorioDoc& r) { impressos << r.Titulo; };
  }
  void TearDown() override {
    TfrmRelDoc::MostraPreview = std::get<0>(antes_);
    TfrmRelDoc::ImprimeRelatorio = std::get<1>(antes_);
    TfrmRelDoc::AbreDesigner = std::get<2>(antes_);
    TfrmRelDoc::PerguntaVariaveis = pergunta_;
    DmTSITest::TearDown();
  }
  void Exec(const QString& sql, const ParamsRelDoc& p = {}) { dm->dba.ExecSQL(sql, p); }
  QVariant Valor(const QString& sql, const ParamsRelDoc& p = {}) { return dm->dba.SelectValue(sql, p); }
  void Layout(int cod, const QString& nome, int grupo, const QString& sql = QString(),
              const char* tipo = "FOLRELDOC", const char* tovrela = "N") {
    Exec(QStringLiteral("INSERT INTO TSIIMP (TIPO, CODEMP, CODREL, NOME, CODGRUPOREL, TOVRELA, LAYOUT) "
                        "VALUES (:T, 1, :C, :N, :G, :V, :L)"),
         {{QStringLiteral("T"), {QString::fromLatin1(tipo)}},
          {QStringLiteral("C"), {cod}},
          {QStringLiteral("N"), {nome}},
          {QStringLiteral("G"), {grupo}},
          {QStringLiteral("V"), {QString::fromLatin1(tovrela)}},
          {QStringLiteral("L"), {sql.isEmpty() ? QVariant() : QVariant(sql), db::FieldType::Memo}}});
  }
  void Grupo(int cod, const char* descr, int pai, int grau) {
    Exec(QStringLiteral("INSERT INTO TSIGRE (CODGRUPOREL, DESCRGRUPOREL, CODGRUPORELPAI, GRAU) VALUES (:C, :D, :P, :G)"),
         {{QStringLiteral("C"), {cod}},
          {QStringLiteral("D"), {QString::fromLatin1(descr)}},
          {QStringLiteral("P"), {pai}},
          {QStringLiteral("G"), {grau}}});
  }
  // Flags in the order CONS, ALTERA, FILTRO, RESUMO, SEGURANCA.
  void Aci(int usu, int grupo, int rel, const char* f) {
    Exec(QStringLiteral("INSERT INTO TSIACI (CODUSU, CODGRUPO, CODREL, CONS, ALTERA, FILTRO, RESUMO, SEGURANCA) "
                        "VALUES (:U, :G, :R, :C, :A, :F, :RE, :S)"),
         {{QStringLiteral("U"), {usu}},
          {QStringLiteral("G"), {grupo}},
          {QStringLiteral("R"), {rel}},
          {QStringLiteral("C"), {QString(QLatin1Char(f[0]))}},
          {QStringLiteral("A"), {QString(QLatin1Char(f[1]))}},
          {QStringLiteral("F"), {QString(QLatin1Char(f[2]))}},
          {QStringLiteral("RE"), {QString(QLatin1Char(f[3]))}},
          {QStringLiteral("S"), {QString(QLatin1Char(f[4]))}}});
  }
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
  void Seguranca(bool ligada) {
    Exec(QStringLiteral("DELETE FROM TSIPAR WHERE CHAVE = 'RELSEGUR'"));
    Exec(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, LOGICO) VALUES ('RELSEGUR', 0, 'L', :V)"),
         {{QStringLiteral("V"), {ligada ? QStringLiteral("S") : QStringLiteral("N")}}});
  }
  void Loga(int usu, int grupo, const QString& nome = QStringLiteral("BIA"),
            const QString& direitos = QStringLiteral("111111")) {
    dm->CodUsuLogado = usu;
    dm->CodGrupoUsu = grupo;
    dm->NomeUsuLogado = nome;
    QStringList acessos;
    for (const TTelaRelDoc& t : TelasRelDoc()) acessos << QString::fromLatin1(t.classe).toUpper() + QLatin1Char('=') + direitos;
    dm->ListaAcessos = acessos;
  }
  // Answers the variables dialog with these texts, in order.
  void Responde(const QStringList& respostas, int resultado = ui::mrOk) {
    TfrmRelDoc::PerguntaVariaveis = [respostas, resultado](TfrmFRVar& d) {
      for (int i = 0; i < d.Entradas.size() && i < respostas.size(); ++i) d.Entradas[i]->setText(respostas[i]);
      return resultado;
    };
  }
  static void SelecionaGrupo(TfrmRelDoc& f, int grupo) { f.cmbGrupo->setCurrentIndex(f.cmbGrupo->findData(grupo)); }

  QStringList previas, impressos;
  std::tuple<std::function<void(TRelatorioDoc&)>, std::function<void(TRelatorioDoc&)>,
             std::function<bool(TRelatorioDoc&, QWidget*)>>
      antes_;
  std::function<int(TfrmFRVar&)> pergunta_;
};

// ---- who sees what, and the tree -------------------------------------------------------------

TEST_P(DocFormatterE2E, VisibilityRuleAndGroupsOfTheTree) {
  // 1: group 10 sees it; 2: group 10 sees it, user 5's own row says N;
  // 3: under group 3, a child of group 4; 4: another kind.
  Grupo(1, "VENDAS", 0, 1);
  Grupo(2, "COMPRAS", 0, 1);
  Grupo(4, "RAIZ", 0, 1);
  Grupo(3, "FILHO", 4, 2);
  Grupo(9, "VAZIO", 0, 1);
  Layout(1, QStringLiteral("PEDIDO"), 1);
  Layout(2, QStringLiteral("COTACAO"), 2);
  Layout(3, QStringLiteral("RECIBO"), 3);
  Layout(4, QStringLiteral("ESTOQUE"), 9, QString(), "FREEEST");
  for (int r : {1, 2, 3}) Aci(0, 10, r, "SSNNS");
  Aci(5, 0, 2, "NNNNN");
  struct Caso {
    const char* caso;
    bool seguranca;
    QStringList arvore;
  } const casos[] = {
      {"own N beats the group's S; a group without visible layouts is absent; ancestors shown", true,
       {"1-VENDAS", "  1-PEDIDO", "4-RAIZ", "  3-FILHO", "    3-RECIBO"}},
      {"report security off lists every layout of the kind", false,
       {"1-VENDAS", "  1-PEDIDO", "2-COMPRAS", "  2-COTACAO", "4-RAIZ", "  3-FILHO", "    3-RECIBO"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.caso);
    Seguranca(c.seguranca);
    TfrmRelDoc f;
    EXPECT_EQ(f.TextoArvore(), c.arvore);
    EXPECT_FALSE(f.GruposVisiveis.contains(QStringLiteral("9")));
    // Groups are negative keys of the tree, layouts positive.
    ASSERT_TRUE(f.SelecionaChave(-3));
    EXPECT_FALSE(f.RelatorioSelecionado());
    ASSERT_TRUE(f.SelecionaChave(3));
    EXPECT_TRUE(f.RelatorioSelecionado());
    EXPECT_EQ(f.dsetSingle->FieldByName(QStringLiteral("NOME")).AsString(), QStringLiteral("RECIBO"));
  }
  // A module screen lists only its own kind.
  Seguranca(false);
  TFRelDocEst est;
  EXPECT_EQ(est.Tipo, QStringLiteral("FREEEST"));
  EXPECT_TRUE(est.SelecionaNome(QStringLiteral("ESTOQUE")));
  EXPECT_FALSE(est.SelecionaNome(QStringLiteral("PEDIDO")));
}

TEST_P(DocFormatterE2E, SearchIsALiteralBoundPatternAndDigitsPosition) {
  Grupo(1, "G", 0, 1);
  Layout(1, QStringLiteral("O'BRIEN%X"), 1);
  Layout(2, QStringLiteral("O'BRIENX"), 1);
  Layout(3, QStringLiteral("A_B"), 1);
  Layout(4, QStringLiteral("AXB"), 1);
  Layout(12, QStringLiteral("DOZE"), 1);
  TfrmRelDoc f;
  struct Caso {
    const char* pesquisa;
    QStringList nomes;
  } const casos[] = {
      {"O'BRIEN%", {"1-O'BRIEN%X"}},
      {"a_b", {"3-A_B"}},
      {"!", {}},
      {"' OR 1=1 --", {}},
      {"zzz", {}},
  };
  auto relatorios = [&f] {
    QStringList r;
    for (const QString& l : f.TextoArvore())
      if (l.startsWith(QLatin1Char(' '))) r << l.trimmed();
    return r;
  };
  for (const Caso& c : casos) {
    f.edtPesquisa->setText(QString::fromUtf8(c.pesquisa));
    f.btnAplicarClick();
    EXPECT_EQ(relatorios(), c.nomes) << c.pesquisa;
  }
  // Digits also position on the layout of that code.
  f.edtPesquisa->setText(QStringLiteral(" 12 "));
  f.btnAplicarClick();
  EXPECT_EQ(f.edtPesquisa->text(), QStringLiteral("12"));
  EXPECT_EQ(f.ChaveSelecionada(), 12);
  EXPECT_EQ(f.dsetSingle->FieldByName(QStringLiteral("NOME")).AsString(), QStringLiteral("DOZE"));
  // While a layout is being inserted the search is refused.
  f.Incluir();
  EXPECT_EQ(MensagemDe([&] { f.btnAplicarClick(); }), QStringLiteral("Confirme ou cancele as informações primeiro."));
  f.Cancelar();
}

// ---- modes, saving, refusals ----------------------------------------------------------------------

TEST_P(DocFormatterE2E, CreateTypeTheQuerySaveAndLogTheActions) {
  Seguranca(true);
  Grupo(1, "VENDAS", 0, 1);
  TfrmRelDoc f;
  f.Incluir();
  ASSERT_TRUE(f.ModoEdicao());
  EXPECT_EQ(f.Marcador, QStringLiteral("Insert"));
  EXPECT_TRUE(f.memQuery->isReadOnly()) << "the query is written after the first save";
  EXPECT_FALSE(f.btnLayout->isEnabled());
  // Save checks.
  EXPECT_EQ(MensagemDe([&] { f.Gravar(); }), QStringLiteral("Defina um nome para o relatório."));
  f.edtNome->setText(QStringLiteral("NOTA FISCAL"));
  f.dsetSingle->FieldByName(QStringLiteral("CODGRUPOREL")).Clear();
  EXPECT_EQ(MensagemDe([&] { f.Gravar(); }), QStringLiteral("Defina um grupo para o relatório."));
  SelecionaGrupo(f, 1);
  f.Gravar();
  EXPECT_FALSE(dm->dba.InTransaction());
  const int codigo = Valor(QStringLiteral("SELECT CODREL FROM TSIIMP WHERE NOME = 'NOTA FISCAL'")).toInt();
  EXPECT_EQ(codigo, 101);
  EXPECT_EQ(Valor(QStringLiteral("SELECT TIPO FROM TSIIMP WHERE CODREL = 101")).toString(), QStringLiteral("FOLRELDOC"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT TOVRELA FROM TSIIMP WHERE CODREL = 101")).toString(), QStringLiteral("N"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT PARAMSGEN FROM TSIIMP WHERE CODREL = 101")).toString(),
            QStringLiteral("ImprimirLogomarca=N\r\nPathLogomarca="));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TSILRE WHERE NUREL = 101 AND TIPO = 'C' AND CLASSNAME = 'FOLRELDOC'")).toInt(), 1);
  // The creator gets access to the new layout.
  EXPECT_EQ(AciDe(101), QStringLiteral("5 0 S S S S S"));
  EXPECT_EQ(f.Marcador, QString());
  EXPECT_EQ(f.ChaveSelecionada(), 101);
  EXPECT_TRUE(f.btnLayout->isEnabled());

  // Typing the query changes the layout; the change is logged "A".
  f.memQuery->setPlainText(QStringLiteral("SELECT CODGRUPOREL, DESCRGRUPOREL FROM TSIGRE"));
  EXPECT_EQ(f.dsetSingle->State(), db::DataSetState::Edit);
  FotoRelDoc(f, "docformatter_edit");
  f.Gravar();
  EXPECT_EQ(Valor(QStringLiteral("SELECT LAYOUT FROM TSIIMP WHERE CODREL = 101")).toString(),
            QStringLiteral("SELECT CODGRUPOREL, DESCRGRUPOREL FROM TSIGRE"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TSILRE WHERE NUREL = 101 AND TIPO = 'A'")).toInt(), 1);
  EXPECT_FALSE(dm->dba.InTransaction());

  // The grid runs it.
  f.btnMontarClick();
  ASSERT_TRUE(f.Campos->Active());
  EXPECT_EQ(f.Campos->RecordCount(), 1);
  EXPECT_FALSE(dm->dba.InTransaction());

  // A second layout of the same name is refused by the database.
  f.AlternaModo(false);
  FotoRelDoc(f, "docformatter_tree");
  f.Incluir();
  f.edtNome->setText(QStringLiteral("NOTA FISCAL"));
  SelecionaGrupo(f, 1);
  EXPECT_EQ(MensagemDe([&] { f.Gravar(); }),
            QStringLiteral("Já existe uma linha no Banco de Dados com este código ou este nome."));
  EXPECT_FALSE(dm->dba.InTransaction());
  f.Cancelar();
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TSIIMP WHERE TIPO = 'FOLRELDOC'")).toInt(), 1);
}

TEST_P(DocFormatterE2E, GroupsAreRefusedAndStandardLayoutsBelongToTheMaker) {
  Grupo(1, "G", 0, 1);
  Layout(1, QStringLiteral("PADRAO"), 1, QStringLiteral("SELECT 1 AS UM FROM TSIGRE"), "FOLRELDOC", "S");
  {
    TfrmRelDoc f;
    ASSERT_TRUE(f.SelecionaChave(-1));
    EXPECT_EQ(MensagemDe([&] { f.AlternaModo(true); }),
              QStringLiteral("Somente relatórios podem ser vistos no modo de edição."));
    EXPECT_FALSE(f.ModoEdicao());
    EXPECT_EQ(MensagemDe([&] { f.Alterar(); }), QStringLiteral("Somente relatórios podem ser alterados por esta tela."));
    EXPECT_EQ(MensagemDe([&] { f.Excluir(); }), QStringLiteral("Somente relatórios podem ser excluídos por esta tela."));
    EXPECT_EQ(MensagemDe([&] { f.Executa(TfrmRelDoc::TModoExecucao::Visualizar); }),
              QStringLiteral("Opção válida somente para relatórios."));
    // A standard layout, by another user.
    ASSERT_TRUE(f.SelecionaChave(1));
    f.AlternaModo(true);
    f.edtNome->setText(QStringLiteral("OUTRO"));
    EXPECT_EQ(MensagemDe([&] { f.Gravar(); }), QStringLiteral("Somente o usuário Tovrela pode alterar este relatório."));
    f.Cancelar();
    EXPECT_EQ(MensagemDe([&] { f.Excluir(); }), QStringLiteral("Somente o usuário Tovrela pode excluir este relatório."));
    EXPECT_FALSE(dm->dba.InTransaction());
  }
  // The maker's user may do both; without the rights nobody may.
  Loga(5, 10, QStringLiteral("tovrela"));
  {
    TfrmRelDoc f;
    ASSERT_TRUE(f.SelecionaChave(1));
    f.AlternaModo(true);
    f.edtNome->setText(QStringLiteral("PADRAO 2"));
    f.Gravar();
    EXPECT_EQ(Valor(QStringLiteral("SELECT NOME FROM TSIIMP WHERE CODREL = 1")).toString(), QStringLiteral("PADRAO 2"));
    f.Excluir();
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TSIIMP WHERE TIPO = 'FOLRELDOC'")).toInt(), 0);
    EXPECT_FALSE(dm->dba.InTransaction());
  }
  Layout(2, QStringLiteral("COMUM"), 1);
  Loga(5, 10, QStringLiteral("BIA"), QStringLiteral("000100"));
  TfrmRelDoc f;
  ASSERT_TRUE(f.SelecionaChave(2));
  EXPECT_EQ(MensagemDe([&] { f.Incluir(); }), QStringLiteral("Inclusão proibida pelo controle de acesso."));
  EXPECT_EQ(MensagemDe([&] { f.Alterar(); }), QStringLiteral("Alteração proibida pelo controle de acesso."));
  EXPECT_EQ(MensagemDe([&] { f.Excluir(); }), QStringLiteral("Exclusão proibida pelo controle de acesso."));
}

// The edit menu's first, previous, next and last commands walk the tree
// (previous and next over the visible nodes only) and the layout record
// follows; in the edit mode a group node is refused.
TEST_P(DocFormatterE2E, EditMenuNavigationWalksTheTree) {
  Seguranca(false);
  Grupo(1, "VENDAS", 0, 1);
  Grupo(2, "COMPRAS", 0, 1);
  Layout(1, QStringLiteral("PEDIDO"), 1);
  Layout(2, QStringLiteral("RECIBO"), 1);
  Layout(3, QStringLiteral("COTACAO"), 2);
  TfrmRelDoc f;
  ASSERT_EQ(f.TextoArvore(), (QStringList{"1-VENDAS", "  1-PEDIDO", "  2-RECIBO", "2-COMPRAS", "  3-COTACAO"}));
  f.treRelDoc->collapseAll();
  f.treRelDoc->expandItem(f.treRelDoc->topLevelItem(0));
  auto nome = [&] { return f.dsetSingle->FieldByName(QStringLiteral("NOME")).AsString(); };
  struct Passo {
    QAction* acao;
    qint64 chave;
    const char* registro;
  } const passos[] = {
      {f.mnuDB->actFim, 3, "COTACAO"},     // the last node, under a closed group
      {f.mnuDB->actAnterior, -2, "COTACAO"},  // a group leaves the record where it was
      {f.mnuDB->actAnterior, 2, "RECIBO"},
      {f.mnuDB->actInicio, -1, "RECIBO"},
      {f.mnuDB->actAnterior, -1, "RECIBO"},  // nothing before the first node
      {f.mnuDB->actProximo, 1, "PEDIDO"},
      {f.mnuDB->actProximo, 2, "RECIBO"},
      {f.mnuDB->actProximo, -2, "RECIBO"},
      {f.mnuDB->actProximo, -2, "RECIBO"},  // the closed group's layout is not visible
  };
  for (const Passo& p : passos) {
    SCOPED_TRACE(qPrintable(p.acao->objectName() + QLatin1Char(' ') + QString::number(p.chave)));
    // The item's own enabled state follows the layout list's ends (the base
    // menu's rule); what it runs is the concern here.
    emit p.acao->triggered();
    EXPECT_EQ(f.ChaveSelecionada(), p.chave);
    EXPECT_EQ(nome(), QLatin1String(p.registro));
  }

  ASSERT_TRUE(f.SelecionaChave(1));
  f.AlternaModo(true);
  ASSERT_TRUE(f.ModoEdicao());
  f.Proximo();
  EXPECT_EQ(nome(), QStringLiteral("RECIBO"));
  EXPECT_EQ(MensagemDe([&] { f.Primeiro(); }), QStringLiteral("Somente relatórios podem ser vistos no modo de edição."));
  EXPECT_EQ(f.ChaveSelecionada(), -1);
}

TEST_P(DocFormatterE2E, CopyCutsTheNameAndCopiesTheAccessRows) {
  Seguranca(true);
  Grupo(1, "G", 0, 1);
  const QString nome40 = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789WXYZ");
  ASSERT_EQ(nome40.size(), 40);
  Layout(7, nome40, 1, QStringLiteral("SELECT 1 AS UM FROM TSIGRE"));
  Exec(QStringLiteral("UPDATE TSIIMP SET GRAFIC = 'DESENHO', PARAMSGEN = 'ImprimirLogomarca=S' WHERE CODREL = 7"));
  Aci(0, 10, 7, "SSNNS");
  Aci(5, 0, 7, "SNNNN");
  Aci(6, 0, 7, "NNNNN");
  TfrmRelDoc f;
  ASSERT_TRUE(f.SelecionaChave(7));
  f.Duplicar();
  EXPECT_FALSE(dm->dba.InTransaction());
  const QString novoNome = QStringLiteral("NOVO ") + nome40.left(35);
  EXPECT_EQ(Valor(QStringLiteral("SELECT CODREL FROM TSIIMP WHERE NOME = :N"), {{QStringLiteral("N"), {novoNome}}}).toInt(), 101);
  EXPECT_EQ(Valor(QStringLiteral("SELECT GRAFIC FROM TSIIMP WHERE CODREL = 101")).toString(), QStringLiteral("DESENHO"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT LAYOUT FROM TSIIMP WHERE CODREL = 101")).toString(),
            QStringLiteral("SELECT 1 AS UM FROM TSIGRE"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COALESCE(CODGRUPOREL, -1) FROM TSIIMP WHERE CODREL = 101")).toInt(), 0);
  EXPECT_TRUE(Valor(QStringLiteral("SELECT PARAMSGEN FROM TSIIMP WHERE CODREL = 101")).isNull());
  EXPECT_EQ(AciDe(101), AciDe(7));
  EXPECT_TRUE(f.ModoEdicao());
  EXPECT_EQ(f.dsetSingle->FieldByName(QStringLiteral("CODREL")).AsInteger(), 101);

  // A second copy meets the name of the first.
  f.AlternaModo(false);
  ASSERT_TRUE(f.SelecionaChave(7));
  EXPECT_EQ(MensagemDe([&] { f.Duplicar(); }),
            QStringLiteral("Já existe um relatório com o nome \"NOVO ") + nome40 + QStringLiteral("\"."));
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TSIIMP")).toInt(), 2);
}

// ---- the data query ------------------------------------------------------------------------------

TEST(DocFormatterE2EQuery, DateLiteralsBecomeParametersInOrder) {
  struct Caso {
    const char* sql;
    const char* esperado;
    QStringList datas;
  } const casos[] = {
      {"SELECT * FROM T WHERE D BETWEEN #01/02/2010# AND #28/02/2010#",
       "SELECT * FROM T WHERE D BETWEEN :DAT1 AND :DAT2", {"2010-02-01", "2010-02-28"}},
      {"SELECT '#01/02/2010#' AS X, #5/3/2010# AS Y FROM T", "SELECT '#01/02/2010#' AS X, :DAT1 AS Y FROM T",
       {"2010-03-05"}},
      {"SELECT A # B, #nada# FROM T", "SELECT A # B, #nada# FROM T", {}},
  };
  for (const Caso& c : casos) {
    QString sql = QString::fromLatin1(c.sql);
    ParamsRelDoc datas;
    TrocaDatasPorParametros(sql, datas);
    EXPECT_EQ(sql, QString::fromLatin1(c.esperado));
    QStringList lidas;
    for (int i = 0; i < datas.size(); ++i) {
      EXPECT_EQ(datas[i].first, QStringLiteral("DAT%1").arg(i + 1));
      lidas << datas[i].second.value.toDateTime().date().toString(Qt::ISODate);
    }
    EXPECT_EQ(lidas, c.datas) << c.sql;
  }
}

TEST(DocFormatterE2EQuery, VariablesBecomeBoundParametersOfTheirKind) {
  QString sql = QStringLiteral("SELECT * FROM T WHERE A = ? AND B = [INTCODIGO] AND C = '?' AND D > [DATINICIO]\n"
                               "AND E = [INTCODIGO] AND F LIKE ?");
  const QList<TVariavelConsulta> vars = VariaveisConsulta(sql);
  ASSERT_EQ(vars.size(), 4);
  EXPECT_EQ(vars[0].nome, QStringLiteral("A"));
  EXPECT_EQ(vars[1].nome, QStringLiteral("[INTCODIGO]"));
  EXPECT_EQ(vars[1].tipo, QStringLiteral("INT"));
  EXPECT_EQ(vars[2].tipo, QStringLiteral("DAT"));
  EXPECT_EQ(vars[3].nome, QStringLiteral("F"));
  ParamsRelDoc ps;
  SubstituiVariaveis(sql, vars, {QStringLiteral("x' OR '1'='1"), QStringLiteral("42"), QStringLiteral("05/03/2010"),
                                 QStringLiteral("%z%")},
                     ps);
  EXPECT_EQ(sql, QStringLiteral("SELECT * FROM T WHERE A = :VAR1 AND B = :VAR2 AND C = '?' AND D > :VAR3\n"
                                "AND E = :VAR2 AND F LIKE :VAR4"));
  ASSERT_EQ(ps.size(), 4);
  EXPECT_EQ(ps[0].second.value.toString(), QStringLiteral("x' OR '1'='1"));
  EXPECT_EQ(ps[1].second.value.toLongLong(), 42);
  EXPECT_EQ(ps[2].second.value.toDateTime().date(), QDate(2010, 3, 5));
  // An answer that is not of its kind is refused.
  EXPECT_FALSE(MensagemDe([&] {
                 QString s = QStringLiteral("SELECT [INTX]");
                 ParamsRelDoc p;
                 SubstituiVariaveis(s, VariaveisConsulta(s), {QStringLiteral("abc")}, p);
               }).isEmpty());
}

TEST_P(DocFormatterE2E, TheDataQueryRunsReadOnlyWithItsVariablesBound) {
  Grupo(1, "G", 0, 1);
  Grupo(2, "H", 0, 1);
  Exec(QStringLiteral("INSERT INTO TSILRE (NUREL, CLASSNAME, CODUSU, TIPO, DTALTER) VALUES (1, 'X', 0, 'I', :D)"),
       {{QStringLiteral("D"), {QDateTime(QDate(2010, 2, 10), QTime(0, 0)), db::FieldType::DateTime}}});
  Exec(QStringLiteral("INSERT INTO TSILRE (NUREL, CLASSNAME, CODUSU, TIPO, DTALTER) VALUES (2, 'X', 0, 'I', :D)"),
       {{QStringLiteral("D"), {QDateTime(QDate(2010, 4, 10), QTime(0, 0)), db::FieldType::DateTime}}});
  Layout(1, QStringLiteral("DATAS"), 1,
         QStringLiteral("SELECT NUREL FROM TSILRE WHERE DTALTER BETWEEN #01/02/2010# AND #28/02/2010#"));
  Layout(2, QStringLiteral("VARIAVEIS"), 1,
         QStringLiteral("SELECT DESCRGRUPOREL FROM TSIGRE WHERE CODGRUPOREL = [INTGRUPO] OR DESCRGRUPOREL = ?"));
  Layout(3, QStringLiteral("DUAS"), 1, QStringLiteral("SELECT 1 AS UM FROM TSIGRE; DELETE FROM TSIGRE"));
  TfrmRelDoc f;
  ASSERT_TRUE(f.SelecionaChave(1));
  ASSERT_TRUE(f.MontaConsulta());
  EXPECT_TRUE(f.Campos->SQL.join(QLatin1Char(' ')).contains(QStringLiteral(":DAT1 AND :DAT2")));
  ASSERT_EQ(f.Campos->RecordCount(), 1);
  EXPECT_EQ(f.Campos->FieldByName(QStringLiteral("NUREL")).AsInteger(), 1);
  EXPECT_FALSE(dm->dba.InTransaction());

  ASSERT_TRUE(f.SelecionaChave(2));
  Responde({QStringLiteral("2"), QStringLiteral("G' OR '1'='1")});
  ASSERT_TRUE(f.MontaConsulta());
  ASSERT_EQ(f.Campos->RecordCount(), 1);
  EXPECT_EQ(f.Campos->FieldByName(QStringLiteral("DESCRGRUPOREL")).AsString(), QStringLiteral("H"));
  EXPECT_EQ(f.Variaveis, (QList<QPair<QString, QString>>{{QStringLiteral("INTGRUPO"), QStringLiteral("2")},
                                                          {QStringLiteral("DESCRGRUPOREL"), QStringLiteral("G' OR '1'='1")}}));
  // Not confirmed: the data query stays closed.
  Responde({}, ui::mrCancel);
  EXPECT_FALSE(f.MontaConsulta());
  EXPECT_FALSE(f.Campos->Active());

  // A second statement is refused, after the screen's message; nothing is written.
  ASSERT_TRUE(f.SelecionaChave(3));
  EXPECT_EQ(MensagemDe([&] { f.MontaConsulta(); }),
            QStringLiteral("O SQL do documento nº 3 deve ser uma consulta (SELECT)."));
  EXPECT_EQ(script.script.Last().text, QStringLiteral("Erro ao Executar o SQL\rVerifique a Query!"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TSIGRE")).toInt(), 2);

  // Inside a transaction the caller opened, the query leaves it open and untouched.
  ASSERT_TRUE(f.SelecionaChave(1));
  const db::TransactionTicket t = dm->dba.StartTransaction();
  Grupo(3, "PENDENTE", 0, 1);
  ASSERT_TRUE(f.MontaConsulta());
  EXPECT_TRUE(dm->dba.InTransaction());
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TSIGRE")).toInt(), 3);
  dm->dba.Rollback(t);
}

TEST_P(DocFormatterE2E, PreviewAndPrintNeedRowsAndClosingCommitsNothing) {
  Grupo(1, "G", 0, 1);
  Layout(1, QStringLiteral("VAZIO"), 1, QStringLiteral("SELECT CODGRUPOREL FROM TSIGRE WHERE CODGRUPOREL < 0"));
  Layout(2, QStringLiteral("CHEIO"), 1, QStringLiteral("SELECT CODGRUPOREL FROM TSIGRE"));
  auto f = std::make_unique<TfrmRelDoc>();
  ASSERT_TRUE(f->SelecionaChave(1));
  EXPECT_EQ(MensagemDe([&] { f->Executa(TfrmRelDoc::TModoExecucao::Visualizar); }),
            QStringLiteral("Nenhum registro encontrado para o relatório"));
  ASSERT_TRUE(f->SelecionaChave(2));
  // The print (1029) and preview (1031) commands of the main window.
  EXPECT_TRUE(f->RecebeMensagem(ui::MSG_VISUALIZAR, nullptr));
  EXPECT_TRUE(f->RecebeMensagem(ui::MSG_IMPRIMIR, nullptr));
  EXPECT_EQ(previas, QStringList{QStringLiteral("CHEIO")});
  EXPECT_EQ(impressos, QStringList{QStringLiteral("CHEIO")});

  // Closing leaves a transaction someone else opened as it was.
  const db::TransactionTicket t = dm->dba.StartTransaction();
  Grupo(2, "PENDENTE", 0, 1);
  f->close();
  f.reset();
  EXPECT_TRUE(dm->dba.InTransaction());
  dm->dba.Rollback(t);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TSIGRE")).toInt(), 1);
}

// ---- designing and running through the page engine ----------------------------------------------

TEST_P(DocFormatterE2E, DesignWithExtensoSavePreviewToDumpAndPdfAndPrintFromOtherScreens) {
  Grupo(1, "VENDAS", 0, 1);
  Layout(1, QStringLiteral("RECIBO"), 1, QStringLiteral("SELECT CODGRUPOREL * 1000 + 500 AS VALOR FROM TSIGRE"));
  TfrmRelDoc f;
  ASSERT_TRUE(f.SelecionaChave(1));
  f.AlternaModo(true);
  // The designer: one detail band with one expression calling EXTENSO.
  f.repDoc->Editor = [](TRelatorioDoc::TPaginas& ps, QWidget*) {
    rel::Relatorio& r = *ps.front();
    rel::Banda& b = r.Adiciona(rel::TipoBanda::Detalhe, QStringLiteral("Detalhe"));
    rel::Controle& c = b.Adiciona(rel::TipoControle::Expressao, QStringLiteral("Extenso"));
    c.expressao = QStringLiteral("EXTENSO(Campos.VALOR, 40)");
    c.largura = 600;
    if (!dvtest::PastaFotos().isEmpty()) {
      auto copia = std::make_unique<rel::Relatorio>();
      rel::CarregaLayout(*copia, rel::EscreveLayout(r));
      TQReportEditor editor;
      editor.DefineRelatorio(std::move(copia));
      FotoRelDoc(editor, "docformatter_layout_editor");
    }
    return true;
  };
  f.btnLayoutClick();
  EXPECT_EQ(f.dsetSingle->State(), db::DataSetState::Edit) << "the design puts the layout in edit";
  const QString grafic = Valor(QStringLiteral("SELECT GRAFIC FROM TSIIMP WHERE CODREL = 1")).toString();
  EXPECT_TRUE(grafic.contains(QStringLiteral("TprReport"))) << grafic.left(200).toStdString();
  EXPECT_TRUE(grafic.contains(QStringLiteral("EXTENSO(Campos.VALOR, 40)")));
  f.Gravar();
  EXPECT_FALSE(dm->dba.InTransaction());

  // Preview: to the dump and a PDF.
  QTemporaryDir pasta;
  const QString pdf = pasta.filePath(QStringLiteral("recibo.pdf"));
  QString despejo;
  TfrmRelDoc::MostraPreview = [&](TRelatorioDoc& r) {
    despejo = r.Despejo();
    r.GeraPdf(pdf);
  };
  f.Executa(TfrmRelDoc::TModoExecucao::Visualizar);
  const QString palavras = (ValorPorExtenso(QStringLiteral("1500.00")) + QStringLiteral(" #####").repeated(5)).left(40);
  EXPECT_TRUE(despejo.contains(palavras)) << despejo.toStdString();
  QFile arquivo(pdf);
  ASSERT_TRUE(arquivo.open(QIODevice::ReadOnly));
  EXPECT_TRUE(arquivo.read(5) == "%PDF-");

  // The preview's exports: HTML, text and CSV.
  struct Exportacao {
    const char* arquivo;
    void (TfrmRelDoc::*exporta)(const QString&);
    QString esperado;
  } const exportacoes[] = {{"recibo.html", &TfrmRelDoc::ExportaHtml, palavras.left(20)},
                           {"recibo.txt", &TfrmRelDoc::ExportaTexto, palavras.left(20)},
                           {"recibo.csv", &TfrmRelDoc::ExportaCsv, QStringLiteral("1500")}};
  for (const Exportacao& e : exportacoes) {
    const QString caminho = pasta.filePath(QLatin1String(e.arquivo));
    (f.*e.exporta)(caminho);
    QFile saida(caminho);
    ASSERT_TRUE(saida.open(QIODevice::ReadOnly)) << e.arquivo;
    EXPECT_TRUE(QString::fromLatin1(saida.readAll()).contains(e.esperado)) << e.arquivo;
  }

  // The document printing module prints the same layout.
  TdmFreeReport rel(*dm);
  QString despejoOutro;
  rel.repDoc.Previsualizador = [&](const QList<rel::Pagina>& paginas, const QString&) {
    rel::SaidaDespejo d;
    for (const rel::Pagina& p : paginas) d.Pagina(p);
    despejoOutro = d.resultado;
  };
  rel.ImprimeDocumento(1, 0, 0, true);
  EXPECT_EQ(despejoOutro, despejo);
}

TEST_P(DocFormatterE2E, ADesignOfAnotherFormatIsKeptAndRefused) {
  Grupo(1, "VENDAS", 0, 1);
  Layout(1, QStringLiteral("ANTIGO"), 1, QStringLiteral("SELECT CODGRUPOREL FROM TSIGRE"));
  const QString binario = QStringLiteral("TPF0\x07TfrReport\x01\x02\x03");
  Exec(QStringLiteral("UPDATE TSIIMP SET GRAFIC = :G WHERE CODREL = 1"), {{QStringLiteral("G"), {binario}}});
  TfrmRelDoc f;
  ASSERT_TRUE(f.SelecionaChave(1));
  EXPECT_EQ(MensagemDe([&] { f.Executa(TfrmRelDoc::TModoExecucao::Visualizar); }),
            QStringLiteral("Layout de documentos não suportado neste relatório."));
  EXPECT_EQ(MensagemDe([&] { f.Executa(TfrmRelDoc::TModoExecucao::Imprimir); }),
            QStringLiteral("Layout de documentos não suportado neste relatório."));
  EXPECT_TRUE(previas.isEmpty());
  EXPECT_TRUE(impressos.isEmpty());
  // Designing starts an empty layout; leaving without saving keeps the old one.
  f.AlternaModo(true);
  int bandas = -1;
  f.repDoc->Editor = [&](TRelatorioDoc::TPaginas& ps, QWidget*) {
    rel::Relatorio& r = *ps.front();
    bandas = static_cast<int>(r.bandas.size());
    return false;
  };
  f.btnLayoutClick();
  EXPECT_EQ(bandas, 0);
  EXPECT_EQ(Valor(QStringLiteral("SELECT GRAFIC FROM TSIIMP WHERE CODREL = 1")).toString(), binario);
  f.Cancelar();
  // Designing needs a query and no insert under way.
  Layout(2, QStringLiteral("SEMQUERY"), 1);
  f.AlternaModo(false);
  f.btnAplicarClick();
  ASSERT_TRUE(f.SelecionaChave(2));
  f.AlternaModo(true);
  EXPECT_EQ(MensagemDe([&] { f.btnLayoutClick(); }), QStringLiteral("A Query está vazia!."));
  f.Incluir();
  EXPECT_EQ(MensagemDe([&] { f.btnLayoutClick(); }), QStringLiteral("Confirme ou cancele as informações primeiro."));
  f.Cancelar();
}

TEST_P(DocFormatterE2E, ScreensOpenByClassNameWithTheirKindAndMenuEntry) {
  TModeloMenu modelo;
  RegistraTelasFormatador(modelo);
  struct Caso {
    const char* classe;
    const char* tipo;
    const char* caption;
  } const casos[] = {{"TfrmRelDoc", "FOLRELDOC", "Formatador de Documentos - Diversos"},
                     {"TFRelDocCtr", "FREECTR", "Formatador de Contratos"},
                     {"TFRelDocWms", "FREEWMS", "Formatador de Documentos Freerep"}};
  for (const Caso& c : casos) {
    std::unique_ptr<QWidget> w(ui::CriaPorNome(QString::fromLatin1(c.classe), nullptr));
    auto* f = qobject_cast<TfrmRelDoc*>(w.get());
    ASSERT_TRUE(f) << c.classe;
    EXPECT_EQ(f->Tipo, QString::fromLatin1(c.tipo));
    EXPECT_EQ(f->windowTitle(), QString::fromUtf8(c.caption));
    EXPECT_EQ(QString::fromLatin1(f->metaObject()->className()), QString::fromLatin1(c.classe));
  }
  int registrados = 0;
  for (const auto& r : modelo.Registros())
    if (r.Subsistema == 5 && r.Caminho.value(0) == QStringLiteral("Formatador de Documentos")) ++registrados;
  EXPECT_EQ(registrados, TelasRelDoc().size());
}

DV_DB_TEST_SUITE(DocFormatterE2E);

}  // namespace
