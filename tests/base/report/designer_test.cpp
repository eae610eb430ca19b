// The layout editor: alignment modes and their dialog, selection, moving and
// resizing, editing texts, and storing layouts in the database and in files.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include "base/report/designer.h"
#include "base/report/frmAlign.h"
#include "platform/db/Query.h"
#include "platform/db/UpdateSQL.h"
#include "platform/report/LayoutTexto.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/TestDb.h"

namespace {

using rel::TipoBanda;
using rel::TipoControle;

// A rectangle in pixels measured inside its band. The defaulted comparison lets one EXPECT_EQ
// check all four values, so a mode that moves the right axis but disturbs the other one, or the
// size, still fails.
struct Caixa {
  int esquerda, topo, largura, altura;
  bool operator==(const Caixa&) const = default;
};
// Lets a failed EXPECT_EQ print a box as (100,10,50,20). It stays in the same namespace as Caixa
// because gtest finds it by argument-dependent lookup.
std::ostream& operator<<(std::ostream& os, const Caixa& c) {
  return os << '(' << c.esquerda << ',' << c.topo << ',' << c.largura << ',' << c.altura << ')';
}

// Three labels A, B, C on a 100-pixel band of a report 718 pixels wide
// (A4 less its 10 mm margins: 717).
struct EditorTres {
  // The editor owns the report with its band and labels; a, b and c only point into it, so they
  // are valid as long as this fixture object lives.
  TQReportEditor editor;
  rel::Controle* a;
  rel::Controle* b;
  rel::Controle* c;
  // The labels are written straight into the report model and not through the editor's own calls,
  // so Atualiza comes last, once their geometry is set.
  EditorTres() {
    rel::Banda& banda = editor.Relatorio().Adiciona(TipoBanda::Detalhe, QStringLiteral("Det"));
    banda.altura = 100;
    a = &Rotulo(banda, "A", {100, 10, 50, 20});
    b = &Rotulo(banda, "B", {20, 40, 31, 15});
    c = &Rotulo(banda, "C", {300, 70, 80, 9});
    editor.Atualiza();
  }
  static rel::Controle& Rotulo(rel::Banda& banda, const char* nome, Caixa cx) {
    rel::Controle& r = banda.Adiciona(TipoControle::Rotulo, QLatin1String(nome));
    r.esquerda = cx.esquerda;
    r.topo = cx.topo;
    r.largura = cx.largura;
    r.altura = cx.altura;
    return r;
  }
  // Selects in list order on an emptied selection, which matters because Alinha takes the first
  // one selected as its reference. The additive form toggles, so naming a control twice in the
  // list would take it out again.
  void Seleciona(std::initializer_list<rel::Controle*> l) {
    editor.LimpaSelecao();
    for (rel::Controle* x : l) editor.Seleciona(x, true);
  }
  static Caixa De(const rel::Controle* x) { return {x->esquerda, x->topo, x->largura, x->altura}; }
};

TEST(Alinhamento, ModesOnThreeSelectedLabels) {
  struct Caso {
    // Modes 0 to 5 change only the horizontal position and 6 to 11 only the vertical one. Mode 3
    // lines up right edges: A ends at 100 + 50 = 150, so B goes to 150 - 31 = 119 and C to 150 -
    // 80 = 70. Mode 9 does the same with bottoms: 30 - 15 = 15 and 30 - 9 = 21. In mode 4 the gap
    // counts from B's right edge: 51 - 130 = -79, and a negative left is kept.
    int modo;
    Caixa a, b, c;  // afterwards; A is the reference (selected first)
  };
  // Before: A (100,10,50,20), B (20,40,31,15), C (300,70,80,9); A centre x 125, y 20;
  // the band is 717 wide and 100 high.
  const Caso casos[] = {
      {0, {100, 10, 50, 20}, {20, 40, 31, 15}, {300, 70, 80, 9}},
      {1, {100, 10, 50, 20}, {100, 40, 31, 15}, {100, 70, 80, 9}},
      {2, {100, 10, 50, 20}, {110, 40, 31, 15}, {85, 70, 80, 9}},    // 125 - 15.5 = 109.5 rounds to 110
      {3, {100, 10, 50, 20}, {119, 40, 31, 15}, {70, 70, 80, 9}},
      {4, {100, 10, 50, 20}, {20, 40, 31, 15}, {-79, 70, 80, 9}},    // gap 20 - 150 = -130 repeated
      {5, {334, 10, 50, 20}, {343, 40, 31, 15}, {319, 70, 80, 9}},   // 358.5 - 25 = 333.5 rounds to 334
      {6, {100, 10, 50, 20}, {20, 40, 31, 15}, {300, 70, 80, 9}},
      {7, {100, 10, 50, 20}, {20, 10, 31, 15}, {300, 10, 80, 9}},
      {8, {100, 10, 50, 20}, {20, 13, 31, 15}, {300, 16, 80, 9}},    // 20 - 7.5 = 12.5 rounds to 13; 20 - 4.5 = 15.5 to 16
      {9, {100, 10, 50, 20}, {20, 15, 31, 15}, {300, 21, 80, 9}},
      {10, {100, 10, 50, 20}, {20, 40, 31, 15}, {300, 65, 80, 9}},   // gap 40 - 30 = 10: C at 55 + 10
      {11, {100, 40, 50, 20}, {20, 43, 31, 15}, {300, 46, 80, 9}},   // 50 - 10, 50 - 7.5 = 42.5 to 43, 50 - 4.5 to 46
  };
  for (const Caso& k : casos) {
    // A new editor for each mode, because Alinha moves the labels and the expected boxes all start
    // from the same positions.
    EditorTres t;
    // The centring in mode 5 rests on this width: 717 / 2 = 358.5. If the page measure changed,
    // this stops the test here instead of failing on puzzling positions.
    ASSERT_EQ(t.editor.Relatorio().LarguraUtil(), 717);
    t.Seleciona({t.a, t.b, t.c});
    t.editor.Alinha(k.modo);
    EXPECT_EQ(EditorTres::De(t.a), k.a) << "modo " << k.modo;
    EXPECT_EQ(EditorTres::De(t.b), k.b) << "modo " << k.modo;
    EXPECT_EQ(EditorTres::De(t.c), k.c) << "modo " << k.modo;
  }
}

TEST(Alinhamento, TwoComponentsAndRefusals) {
  {
    // "Igualar Espaço" with two selected leaves them where they are, both ways.
    EditorTres t;
    // The gap is taken between the first two selected and then repeated for the following ones, so
    // with two there is nothing left to place.
    t.Seleciona({t.b, t.c});
    t.editor.Alinha(4);
    t.editor.Alinha(10);
    EXPECT_EQ(EditorTres::De(t.b), (Caixa{20, 40, 31, 15}));
    EXPECT_EQ(EditorTres::De(t.c), (Caixa{300, 70, 80, 9}));
  }
  {
    // The reference is the first selected, not the first in the band.
    EditorTres t;
    // C ends at 300 + 80 = 380 and its bottom is 70 + 9 = 79, so A moves to 380 - 50 = 330 and 79
    // - 20 = 59 while C keeps its place.
    t.Seleciona({t.c, t.a});
    t.editor.Alinha(3);
    t.editor.Alinha(9);
    EXPECT_EQ(EditorTres::De(t.a), (Caixa{330, 59, 50, 20}));
    EXPECT_EQ(EditorTres::De(t.c), (Caixa{300, 70, 80, 9}));
  }
  EditorTres t;
  t.Seleciona({t.b});
  for (int modo : {1, 2, 3, 4, 7, 8, 9, 10})
    EXPECT_EQ(dvtest::MensagemDe([&] { t.editor.Alinha(modo); }),
              QStringLiteral("Selecione no mínimo dois componentes para alinhar."))
        << modo;
  t.editor.Alinha(5);  // one is enough to centre in the band
  t.editor.Alinha(11);
  // Both results add up because each mode touches one axis: 358.5 - 15.5 = 343 across, and 50 -
  // 7.5 = 42.5, rounded to 43, down.
  EXPECT_EQ(EditorTres::De(t.b), (Caixa{343, 43, 31, 15}));
  // The values just outside 0 to 11. B alone is still selected, so the invalid mode is reported in
  // place of the message about needing two components.
  for (int modo : {12, -1})
    EXPECT_EQ(dvtest::MensagemDe([&] { t.editor.Alinha(modo); }), QStringLiteral("Alinhamento inválido.")) << modo;
}

TEST(Alinhamento, DialogAndButton) {
  TfrmAlign f;
  EXPECT_EQ(f.windowTitle(), QStringLiteral("Alinhamento"));
  EXPECT_TRUE(f.btnHelp->isHidden());
  EXPECT_EQ(f.grpHor->title(), QStringLiteral(" Horizontal "));
  EXPECT_EQ(f.grpVert->title(), QStringLiteral(" Vertical "));
  // The texts are compared in the order of the child buttons, since a button's place in its group
  // is also its mode number.
  QStringList hor, vert;
  for (auto* r : f.grpHor->findChildren<QRadioButton*>()) hor << r->text();
  for (auto* r : f.grpVert->findChildren<QRadioButton*>()) vert << r->text();
  EXPECT_EQ(hor, (QStringList{"Sem Alteração", "Lado Esquerdo", "Centro", "Lado Direito", "Igualar Espaço",
                              "Centro da Janela"}));
  EXPECT_EQ(vert, (QStringList{"Sem Alteração", "Topo", "Centro", "Baixo", "Igualar Espaço", "Centro da Janela"}));
  // The vertical group starts at 6, so its first choice, no change, is mode 6 and its fourth,
  // "Baixo", is mode 9. That keeps both groups within the one mode range Alinha accepts.
  EXPECT_EQ(f.ModoHorizontal(), 0);
  EXPECT_EQ(f.ModoVertical(), 6);

  // The button: nothing selected is refused; OK applies both modes, Cancel none.
  EditorTres t;
  EXPECT_EQ(dvtest::MensagemDe([&] { t.editor.btnAlignClick(); }), QStringLiteral("Selecione algum componente."));
  // ExecutaModal is static and the replacement refers to the local resposta, so it has to be put
  // back before the test ends. The checks in between are EXPECTs, which do not return early and
  // skip the restore.
  const auto antigo = TfrmAlign::ExecutaModal;
  int resposta = ui::mrCancel;
  TfrmAlign::ExecutaModal = [&](TfrmAlign& d) {
    d.EscolheHorizontal(3);  // "Lado Direito"
    d.EscolheVertical(3);    // "Baixo"
    return resposta;
  };
  t.Seleciona({t.a, t.b, t.c});
  t.editor.btnAlign->trigger();
  EXPECT_EQ(EditorTres::De(t.b), (Caixa{20, 40, 31, 15}));
  // The hook holds resposta by reference, so changing it here makes the next run of the same
  // dialog answer OK.
  resposta = ui::mrOk;
  t.editor.btnAlign->trigger();
  TfrmAlign::ExecutaModal = antigo;
  // A is the reference, with its right edge at 100 + 50 = 150 and its bottom at 10 + 20 = 30.
  // Meeting both values shows that the two modes were applied in one go.
  for (rel::Controle* x : {t.b, t.c}) {
    EXPECT_EQ(x->esquerda + x->largura, 150) << x->nome.toStdString();
    EXPECT_EQ(x->topo + x->altura, 30) << x->nome.toStdString();
  }
}

TEST(EditorLayout, SelectionMoveResizeAndTexts) {
  EditorTres t;
  rel::Banda& banda = *t.editor.Relatorio().bandas.front();
  rel::Controle& e = banda.Adiciona(TipoControle::Expressao, QStringLiteral("E"));
  rel::Controle& d = banda.Adiciona(TipoControle::TextoDados, QStringLiteral("D"));
  // Without the second argument Seleciona replaces the selection; with true it adds a control, or
  // removes one that is already in.
  t.editor.Seleciona(t.a);
  t.editor.Seleciona(t.b, true);
  t.editor.Seleciona(t.a, true);  // selecting again takes it out
  EXPECT_EQ(t.editor.Selecao(), (QList<rel::Controle*>{t.b}));
  t.editor.Seleciona(t.c);
  EXPECT_EQ(t.editor.Selecao(), (QList<rel::Controle*>{t.c}));

  t.Seleciona({t.a, t.b});
  // The limit at the top works per control: A would land at 10 - 12 = -2 and stops at 0, while B
  // goes the full way to 40 - 12 = 28, so the distance between them changes.
  t.editor.Move(5, -12);
  EXPECT_EQ(EditorTres::De(t.a), (Caixa{105, 0, 50, 20}));  // not above the band
  EXPECT_EQ(EditorTres::De(t.b), (Caixa{25, 28, 31, 15}));
  // A width of 0 becomes 1, so a control cannot shrink to nothing.
  t.editor.Redimensiona(*t.a, 0, 40);
  EXPECT_EQ(EditorTres::De(t.a), (Caixa{105, 0, 1, 40}));

  // The answers are used in the order pushed. There are three for four calls, so the last
  // EditaTexto finds none left and counts as cancelled. The kind of control decides which member
  // takes the text: texto, expressao or campo.
  ui::ScopedScript script;
  script.script.PushText(QStringLiteral("Total:"));
  script.script.PushText(QStringLiteral("Sum(Query1.Valor)"));
  script.script.PushText(QStringLiteral("VLRNOTA"));
  EXPECT_TRUE(t.editor.EditaTexto(*t.a));
  EXPECT_TRUE(t.editor.EditaTexto(e));
  EXPECT_TRUE(t.editor.EditaTexto(d));
  EXPECT_FALSE(t.editor.EditaTexto(*t.b));  // cancelled: unchanged
  EXPECT_EQ(t.a->texto, QStringLiteral("Total:"));
  EXPECT_EQ(e.expressao, QStringLiteral("Sum(Query1.Valor)"));
  EXPECT_EQ(d.campo, QStringLiteral("VLRNOTA"));
  EXPECT_TRUE(t.b->texto.isEmpty());

  // Design mode off: the selection goes and alignment is off.
  t.Seleciona({t.a});
  t.editor.DefineEdicao(false);
  EXPECT_TRUE(t.editor.Selecao().isEmpty());
  EXPECT_FALSE(t.editor.btnAlign->isEnabled());
}

// A report with a title, a group with its footer and a detail band.
std::unique_ptr<rel::Relatorio> Exemplo() {
  // Built new on each call and handed over to the caller, so tests can give one copy to an editor
  // and compare with another.
  auto r = std::make_unique<rel::Relatorio>();
  r->nome = QStringLiteral("RelVendas");
  r->titulo = QStringLiteral("Vendas por região");
  rel::Banda& tit = r->Adiciona(TipoBanda::Titulo, QStringLiteral("Titulo"));
  rel::Controle& l = tit.Adiciona(TipoControle::Rotulo, QStringLiteral("lblTitulo"));
  l.texto = QStringLiteral("Relação de vendas — ação");
  rel::Banda& grp = r->Adiciona(TipoBanda::CabecalhoGrupo, QStringLiteral("Grupo"));
  grp.expressaoQuebra = QStringLiteral("Query1.REGIAO");
  rel::Banda& det = r->Adiciona(TipoBanda::Detalhe, QStringLiteral("Det"));
  rel::Controle& x = det.Adiciona(TipoControle::Expressao, QStringLiteral("exVlr"));
  x.expressao = QStringLiteral("Query1.VLRNOTA * 2");
  x.esquerda = 120;
  x.mascara = QStringLiteral("#,##0.00");
  rel::Banda& rod = r->Adiciona(TipoBanda::RodapeGrupo, QStringLiteral("Rodape"));
  // The group points at its footer inside the same report. The link has to survive being written
  // as text and must then point at the footer of the report that was read, not at this one.
  grp.rodape = &rod;
  return r;
}

// Two rows that differ only in the company code. A save that left CODEMP out of its key would
// write both, which the checks on company 2 would catch.
class EditorArmazena : public dvtest::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    Db().ExecSQL(QStringLiteral("INSERT INTO TSIIMP (TIPO, CODEMP, CODREL, NOME) VALUES ('R', 1, 5, 'Vendas')"));
    Db().ExecSQL(QStringLiteral("INSERT INTO TSIIMP (TIPO, CODEMP, CODREL, NOME) VALUES ('R', 2, 5, 'Vendas')"));
    consulta = std::make_unique<db::Query>(nullptr, &Db());
    consulta->SQL << QStringLiteral(
        "SELECT TIPO, NOME, GRAFIC, CODEMP FROM VSIIMPGRAF WHERE TIPO = :TIPO AND NOME = :NOME AND CODEMP = :CODEMP");
    // TIPO and CODEMP are bound here; NOME is left open because the layout's name is passed to
    // SalvaRelatorio and CarregaRelatorio.
    consulta->ParamByName(QStringLiteral("TIPO")).SetAsString(QStringLiteral("R"));
    consulta->ParamByName(QStringLiteral("CODEMP")).SetAsInteger(1);
  }
  // The editor gets a plain pointer to the query, which the fixture owns, so the fixture outlives
  // the editors declared in the tests. The three field names tell it which columns hold the
  // layout, its name and the key.
  void Configura(TQRTovrelaEditor& e) {
    e.DataSet = consulta.get();
    e.BlobFieldName = QStringLiteral("GRAFIC");
    e.DescBlobFieldName = QStringLiteral("NOME");
    e.KeyFieldName = QStringLiteral("CODEMP");
    e.Empresa = 1;
  }
  // Reads the table itself and not the view the editor works on, so it shows what was really
  // stored. A null layout comes back as an empty string.
  QString Grafico(int empresa) {
    return Db().SelectValue(QStringLiteral("SELECT GRAFIC FROM TSIIMP WHERE CODEMP = %1").arg(empresa)).toString();
  }
  std::unique_ptr<db::Query> consulta;
};

TEST_P(EditorArmazena, StoreAndLoadGiveTheSameBandsAndControls) {
  // The dataset reads from a view, so the write goes through this statement. The OLD_ parameters
  // carry the values the row had when read and pick out the single row to change.
  db::UpdateSQL atualiza;
  atualiza.ModifySQL << QStringLiteral(
      "UPDATE TSIIMP SET GRAFIC = :GRAFIC WHERE TIPO = :OLD_TIPO AND NOME = :OLD_NOME AND CODEMP = :OLD_CODEMP");
  consulta->UpdateObject = &atualiza;
  TQRTovrelaEditor origem;
  Configura(origem);
  origem.DefineRelatorio(Exemplo());
  const QString texto = rel::EscreveLayout(origem.Relatorio());
  origem.SalvaRelatorio(QStringLiteral("Vendas"));
  EXPECT_EQ(consulta->State(), db::DataSetState::Inactive);
  EXPECT_EQ(Grafico(1), texto);
  EXPECT_TRUE(Grafico(2).isEmpty());  // the other company's row is untouched

  // A second editor that has never held the report, so what it shows can only come from the
  // database.
  TQRTovrelaEditor destino;
  Configura(destino);
  destino.CarregaRelatorio(QStringLiteral("Vendas"));
  EXPECT_EQ(consulta->State(), db::DataSetState::Inactive);
  rel::Relatorio& r = destino.Relatorio();
  EXPECT_EQ(rel::EscreveLayout(r), texto);
  ASSERT_EQ(r.bandas.size(), 4u);
  // The text comparison would miss something that both writer and reader drop, so the break
  // expression, footer link, accented text and position are checked on the objects too.
  EXPECT_EQ(r.Procura(QStringLiteral("Grupo"))->expressaoQuebra, QStringLiteral("Query1.REGIAO"));
  EXPECT_EQ(r.Procura(QStringLiteral("Grupo"))->rodape, r.Procura(QStringLiteral("Rodape")));
  EXPECT_EQ(r.ProcuraControle(QStringLiteral("lblTitulo"))->texto, QStringLiteral("Relação de vendas — ação"));
  EXPECT_EQ(r.ProcuraControle(QStringLiteral("exVlr"))->esquerda, 120);
}

TEST_P(EditorArmazena, StoringThroughTheInsertQuery) {
  db::Query insercao(nullptr, &Db());
  // The layout parameter is called GRAF here, unlike the column. No value is bound in the test, so
  // the editor has to fill in all four parameters itself.
  insercao.SQL << QStringLiteral(
      "UPDATE TSIIMP SET GRAFIC = :GRAF WHERE TIPO = :TIPO AND NOME = :NOME AND CODEMP = :CODEMP");
  TQRTovrelaEditor e;
  Configura(e);
  e.QueryInsercao = &insercao;
  e.DefineRelatorio(Exemplo());
  e.SalvaRelatorio(QStringLiteral("Vendas"));
  EXPECT_EQ(Grafico(1), rel::EscreveLayout(e.Relatorio()));
  EXPECT_TRUE(Grafico(2).isEmpty());
}

TEST_P(EditorArmazena, LayoutFilesAndFailedLoads) {
  QTemporaryDir dir;
  const QString arquivo = dir.filePath(QStringLiteral("vendas.QR"));
  {
    TQRTovrelaEditor e;
    Configura(e);
    e.DefineRelatorio(Exemplo());
    e.SalvaRelatorio(arquivo);
  }
  EXPECT_TRUE(Grafico(1).isEmpty());  // the file, not the database
  // A name with ".QR" never opens the dataset: its SQL would fail.
  consulta->SQL = QStringList{QStringLiteral("SELECT NADA FROM TABELA_QUE_NAO_EXISTE WHERE X = :NOME")};
  TQRTovrelaEditor e;
  Configura(e);
  e.CarregaRelatorio(arquivo);
  EXPECT_EQ(rel::EscreveLayout(e.Relatorio()), rel::EscreveLayout(*Exemplo()));

  // A row without a layout: the message, and the error goes through.
  consulta->SQL = QStringList{QStringLiteral(
      "SELECT TIPO, NOME, GRAFIC, CODEMP FROM VSIIMPGRAF WHERE TIPO = :TIPO AND NOME = :NOME AND CODEMP = :CODEMP")};
  // Bound again because the statement was replaced by one without TIPO and CODEMP.
  consulta->ParamByName(QStringLiteral("TIPO")).SetAsString(QStringLiteral("R"));
  consulta->ParamByName(QStringLiteral("CODEMP")).SetAsInteger(1);
  ui::ScopedScript script;
  // Two things are expected: the scripted dialog records the editor's own message, and the
  // original error still reaches the caller, where MensagemDe catches it.
  EXPECT_FALSE(dvtest::MensagemDe([&] { e.CarregaRelatorio(QStringLiteral("Vendas")); }).isEmpty());
  ASSERT_FALSE(script.script.shown.empty());
  EXPECT_EQ(script.script.Last().text, QStringLiteral("Erro ao abrir relatório"));
  EXPECT_EQ(consulta->State(), db::DataSetState::Inactive);
  EXPECT_EQ(e.Relatorio().bandas.size(), 4u);  // the layout in the editor stays

  // Without a dataset nothing is read or written.
  TQRTovrelaEditor sem;
  // The file exists and reading it needs no query, so the empty report comes from the missing
  // dataset alone.
  sem.CarregaRelatorio(arquivo);
  EXPECT_TRUE(sem.Relatorio().bandas.empty());
  sem.SalvaRelatorio(dir.filePath(QStringLiteral("outro.QR")));
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("outro.QR"))));
}

DV_DB_TEST_SUITE(EditorArmazena);

}  // namespace
