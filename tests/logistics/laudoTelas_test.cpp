// The analysis-report window opened from the main window's menu and driven
// without a person: a note loaded, a new report, results typed in the
// results' dataset as the grid types them, the confirmation, the filter;
// and the note header's entry, which finds the note's products.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>

#include "base/TovQuery.h"
#include "base/componentes/TovGrade.h"
#include "base/forms/frmPrincipal.h"
#include "base/frmFiltros.h"
#include "base/frmPesq.h"
#include "base/security/modeloMenu.h"
#include "base/servicos/IFrmLaudo.h"
#include "logistics/storage/forms/frmLaudoAnalise.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/MemoryTable.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"
#include "tests/logistics/LaudoTest.h"
#include "tests/support/Fotos.h"
#include "tests/support/Menu.h"

namespace laudoTelas_test {

QString Mensagem(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return QString();
}

class StorageLaudoTelas : public LaudoTest {
 protected:
  void SetUp() override {
    LaudoTest::SetUp();
    RegistraTelasLaudo(modelo);
  }
  void TearDown() override {
    ui::RemoveClasse(QStringLiteral("TfrmLaudo"));
    RegistroFrmLaudo::Registra({});
    LaudoTest::TearDown();
  }
  QWidget* AbreDoMenu(TfrmPrincipal& principal, const QString& classe) { return dvtest::AbreDoMenu(principal, classe); }
  // Types a result as the grid does: edit, value, post; the module's
  // standard and discount come back with the results read again.
  void Digita(TfrmLaudoAnalise& f, int codClc, const QVariant& valor) {
    db::MemoryTable& r = *f.queTGACLR;
    ASSERT_TRUE(r.Locate(QStringLiteral("CODCLC"), {codClc}));
    r.Edit();
    if (valor.isNull())
      r.FieldByName(QStringLiteral("RESULTADO")).Clear();
    else
      r.FieldByName(QStringLiteral("RESULTADO")).SetAsFloat(valor.toDouble());
    r.Post();
    QApplication::processEvents();
  }
  double Coluna(TfrmLaudoAnalise& f, int codClc, const char* coluna) {
    f.queTGACLR->Locate(QStringLiteral("CODCLC"), {codClc});
    return f.queTGACLR->FieldByName(QLatin1String(coluna)).AsFloat();
  }
  TModeloMenu modelo;
};

TEST_P(StorageLaudoTelas, LaudoPeloMenuDigitadoEConfirmado) {
  EXPECT_EQ(modelo.ClassesDoCodigo(kCodigoTelaLaudo), QStringList{QStringLiteral("TFRMLAUDO")});
  TfrmPrincipal principal(nullptr, &modelo);
  principal.resize(1366, 768);
  principal.show();
  auto* f = qobject_cast<TfrmLaudoAnalise*>(AbreDoMenu(principal, QStringLiteral("TfrmLaudo")));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->windowTitle(), QString::fromUtf8("Laudo de Análise"));
  EXPECT_FALSE(f->pnlBotoes->isVisible());
  EXPECT_TRUE(f->edtNota->isEnabled());

  const struct {
    const char* nota;
    const char* mensagem;
  } recusas[] = {{"", "Informe o número da nota corretamente."},
                 {"abc", "Informe o número da nota."},
                 {"999", "Nota não encontrada."},
                 {"500", "Produto não encontrado na nota."}};
  for (const auto& r : recusas) {
    f->edtNota->setText(QString::fromLatin1(r.nota));
    EXPECT_EQ(Mensagem([&] { f->btnAplicarClick(); }), QString::fromUtf8(r.mensagem)) << r.nota;
  }
  f->edtNota->setText(QStringLiteral("100"));
  f->btnAplicarClick();
  // Only the soy takes a report.
  ASSERT_EQ(f->queProdutos->RecordCount(), 1);
  EXPECT_TRUE(f->Vazio());
  // A report made and deleted, then the one typed.
  f->NovoLaudo();
  ASSERT_FALSE(f->Vazio());
  EXPECT_THROW(f->dsetSingleBeforeDelete(), EAbort);
  EXPECT_TRUE(f->Vazio());
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGACLR")).toInt(), 0);
  f->NovoLaudo();
  ASSERT_FALSE(f->Vazio());
  EXPECT_EQ(f->queTGACLR->RecordCount(), 5);
  EXPECT_TRUE(f->btnConfirmar->isEnabled());

  Digita(*f, 1, 16);
  EXPECT_DOUBLE_EQ(Coluna(*f, 1, "DESCONTAR"), 2);
  EXPECT_EQ(f->queTGACLR->FieldByName(QStringLiteral("DESCRCLT")).AsString(), QStringLiteral("TIPO 2"));
  Digita(*f, 2, 3);
  EXPECT_DOUBLE_EQ(Coluna(*f, 2, "DESCONTAR"), 1);
  Digita(*f, 4, 0);
  Digita(*f, 5, 0);
  // The report takes the standard of highest rank of its results.
  f->AbreLaudos();
  EXPECT_EQ(f->dsetSingle->FieldByName(QStringLiteral("CODCLT")).AsInteger(), 2);
  EXPECT_EQ(Laudo().PesoDescontar(100, num::Decimal::Inteiro(10000)), num::Decimal::Inteiro(300));
  dvtest::Foto(principal, "laudo_analise.png");

  // The filter editor of the reports.
  f->Filtros->FormShow();
  f->Filtros->show();
  QApplication::processEvents();
  EXPECT_EQ(f->Filtros->windowTitle(), QStringLiteral("Filtro para Laudo"));
  dvtest::Foto(*f->Filtros, "laudo_filtro.png");
  f->Filtros->hide();

  ui::ScopedScript roteiro;
  f->btnConfirmarClick();
  EXPECT_EQ(f->dsetSingle->FieldByName(QStringLiteral("STATUS")).AsString(), QStringLiteral("L"));
  EXPECT_EQ(f->dsetSingle->FieldByName(QStringLiteral("APROVADO")).AsString(), QStringLiteral("S"));
  EXPECT_FALSE(f->btnConfirmar->isEnabled());
  // A confirmed report's results are read-only and it cannot be deleted.
  EXPECT_TRUE(f->queTGACLR->FieldByName(QStringLiteral("RESULTADO")).ReadOnly);
  EXPECT_EQ(Mensagem([&] { f->dsetSingleBeforeDelete(); }), QString::fromUtf8("Um Laudo confirmado não pode ser excluído."));
  EXPECT_EQ(Mensagem([&] { f->mnuAprovarLaudoClick(); }), QString::fromUtf8("Este Laudo já está aprovado."));
}

// The results grid: read-only cells and the result of a parent
// characteristic in the button face; Enter in the result column goes on to
// the next result, the value typed posted; keys on a parent are ignored.
TEST_P(StorageLaudoTelas, GradeDeResultados) {
  Exec(QStringLiteral("UPDATE TGACLC SET CODVINC = 2 WHERE CODCLC = 4"));  // ARDIDOS adds up into IMPUREZA
  TfrmPrincipal principal(nullptr, &modelo);
  principal.resize(1366, 768);
  principal.show();
  auto* f = qobject_cast<TfrmLaudoAnalise*>(AbreDoMenu(principal, QStringLiteral("TfrmLaudo")));
  ASSERT_NE(f, nullptr);
  f->edtNota->setText(QStringLiteral("100"));
  f->btnAplicarClick();
  f->NovoLaudo();
  ASSERT_EQ(f->queTGACLR->RecordCount(), 5);
  TTovGrade& g = *f->griResultados;
  int colResultado = -1, colDesconto = -1;
  for (int c = 0; c < g.model()->columnCount(); ++c) {
    if (g.CampoDaColuna(c)->FieldName() == QLatin1String("RESULTADO")) colResultado = c;
    if (g.CampoDaColuna(c)->FieldName() == QLatin1String("DESCONTAR")) colDesconto = c;
  }
  ASSERT_GE(colResultado, 0);
  const QColor face = g.palette().color(QPalette::Button);
  const auto Fundo = [&](int linha, int coluna) { return g.model()->index(linha, coluna).data(Qt::BackgroundRole); };
  EXPECT_EQ(Fundo(0, colDesconto).value<QColor>(), face);
  EXPECT_FALSE(Fundo(0, colResultado).isValid());
  EXPECT_EQ(Fundo(1, colResultado).value<QColor>(), face);  // IMPUREZA, the parent
  EXPECT_FALSE(Fundo(3, colResultado).isValid());

  const auto Tecla = [&](QWidget* w, int tecla, const QString& texto = QString()) {
    QKeyEvent e(QEvent::KeyPress, tecla, Qt::NoModifier, texto);
    QApplication::sendEvent(w, &e);
    QApplication::processEvents();
  };
  g.setFocus();
  g.setCurrentIndex(g.model()->index(0, colResultado));
  Tecla(&g, Qt::Key_Return);
  EXPECT_EQ(g.currentIndex().row(), 1);
  EXPECT_EQ(g.currentIndex().column(), colResultado);
  // On the parent a typed key opens no editor.
  Tecla(&g, Qt::Key_5, QStringLiteral("5"));
  EXPECT_EQ(g.findChild<QLineEdit*>(), nullptr);
  // Typed on the next row and ended with Enter: posted, the row after it current.
  g.setCurrentIndex(g.model()->index(3, colResultado));
  g.edit(g.currentIndex());
  auto* editor = g.findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  editor->setText(QStringLiteral("2"));
  Tecla(editor, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(g.currentIndex().row(), 4);
  EXPECT_EQ(g.currentIndex().column(), colResultado);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT CAST(RESULTADO AS FLOAT) FROM TGACLR WHERE CODCLC = 4")), 2);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT CAST(RESULTADO AS FLOAT) FROM TGACLR WHERE CODCLC = 2")), 2);
  dvtest::Foto(principal, "laudo_resultados.png");
}

// The entry follows the user's right on TfrmLaudo: without it the menu
// does not list the window; with consulting alone no report is created and
// the approval by hand is off.
TEST_P(StorageLaudoTelas, DireitosDoUsuario) {
  dm->CodUsuLogado = 5;
  dm->ListaAcessos = {};
  {
    TfrmPrincipal principal(nullptr, &modelo);
    EXPECT_EQ(AbreDoMenu(principal, QStringLiteral("TfrmLaudo")), nullptr);
  }
  dm->ListaAcessos = {QStringLiteral("TFRMLAUDO=000100")};
  TfrmPrincipal principal(nullptr, &modelo);
  principal.resize(1366, 768);
  principal.show();
  auto* f = qobject_cast<TfrmLaudoAnalise*>(AbreDoMenu(principal, QStringLiteral("TfrmLaudo")));
  ASSERT_NE(f, nullptr);
  f->edtNota->setText(QStringLiteral("100"));
  f->btnAplicarClick();
  EXPECT_FALSE(f->mnuAprovarLaudo->isEnabled());
  EXPECT_EQ(Mensagem([&] { f->NovoLaudo(); }), QString::fromUtf8("Inclusão proibida pelo controle de acesso."));
  EXPECT_TRUE(f->Vazio());
}

// The note search lists the recent notes whose operation type asks a
// report, and loads the chosen one.
TEST_P(StorageLaudoTelas, PesquisaDeNotas) {
  const QDate hoje = os::ToQDate(dm->DataServidor());
  Exec(QStringLiteral("UPDATE TGFCAB SET DTNEG = :D"), {{QStringLiteral("D"), {hoje.addDays(-3), db::FieldType::Date}}});
  QStringList notas;
  TfrmLaudoAnalise::MostraPesquisa = [&](TfrmPesq& p) {
    db::DataSet* l = p.Lista();
    notas.clear();
    for (l->First(); !l->Eof(); l->Next())
      notas << l->FieldByName(QStringLiteral("NUNOTA")).AsString() + QLatin1Char('/') +
                   l->FieldByName(QStringLiteral("TIPMOV")).DisplayText();
    l->First();
    return static_cast<int>(notas.isEmpty() ? ui::mrCancel : ui::mrOk);
  };
  TfrmLaudoAnalise f(nullptr, false);
  f.pesNotaClick();
  EXPECT_EQ(notas, QStringList{QStringLiteral("100/")});
  EXPECT_EQ(f.edtNota->text(), QStringLiteral("100"));
  EXPECT_EQ(f.queProdutos->RecordCount(), 1);
  // Older than DIASNOTALAUDO days: not offered.
  ParamInteiro(QStringLiteral("DIASNOTALAUDO"), 2);
  f.edtNota->clear();
  f.pesNotaClick();
  EXPECT_TRUE(notas.isEmpty());
  TfrmLaudoAnalise::MostraPesquisa = {};
}

// The header's entry: the note's products that take a report, embedded
// with the note fixed and "&Sair".
TEST_P(StorageLaudoTelas, EntradaDoCabecalho) {
  EXPECT_FALSE(RegistroFrmLaudo::Nova()->CarregaNota(500));
  auto servico = RegistroFrmLaudo::Nova();
  EXPECT_TRUE(servico->CarregaNota(100));
  TfrmLaudoAnalise embutida(nullptr, true);
  EXPECT_TRUE(embutida.CarregaNota(100));
  EXPECT_FALSE(embutida.edtNota->isEnabled());
  EXPECT_TRUE(embutida.btnAplicar->isHidden());
  EXPECT_FALSE(embutida.pnlBotoes->isHidden());
  EXPECT_EQ(embutida.edtNota->text(), QStringLiteral("100"));
}

DV_DB_TEST_SUITE(StorageLaudoTelas);

}  // namespace laudoTelas_test
