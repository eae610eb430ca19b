// The business library's main window as a person meets it: every screen of
// the menu model is registered as the program registers it, listed in the
// menus only when the user may open it, and each one opens at 1366×768
// without a cut label, list or column title, a column under its bare name,
// a widget outside the window, or a class name in its caption (with
// DV_SCREENSHOT_DIR set, a picture of each).
#include <QAbstractItemModel>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QStyle>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QCheckBox>
#include <QComboBox>
#include <QStyleOptionComboBox>

#include "app/modulos/RegistraModulos.h"
#include "base/servicos/IJanelasCobranca.h"
#include "commercial/noteheader/frmModImpNota.h"
#include "commercial/partners/frmFCAtendimentos.h"
#include "finance/collection/forms/frmReneTit.h"
#include "tests/support/Modal.h"
#include "fiscal/nfe/dmNFEFiscal.h"
#include "print/frmFuncoesImpressao.h"
#include "base/forms/frmPrincipal.h"
#include "base/security/modeloMenu.h"
#include "platform/ui/ClassRegistry.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/Fotos.h"
#include "base/TovQuery.h"
#include "platform/Erros.h"

namespace {
namespace telas_menu_test {

// A class name of a window (TfrmX, TfX, TrelX, TFRelX, TdmX...).
bool TemNomeDeClasse(const QString& texto) {
  static const QRegularExpression classe(QStringLiteral("\\bT(frm|f|rel|FRel|Rel|dm|Dm|Frm)[A-Z_][A-Za-z0-9_]*\\b"));
  return classe.match(texto).hasMatch();
}

QString SemAtalho(QString t) {
  t.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  t.remove(QLatin1Char('&'));
  t.replace(QLatin1Char('\x01'), QLatin1Char('&'));
  return t;
}

int LarguraTexto(const QFontMetrics& fm, const QString& texto) {
  int largura = 0;
  for (const QString& linha : texto.split(QLatin1Char('\n'))) largura = qMax(largura, fm.horizontalAdvance(linha));
  return largura;
}

QString Nome(const QWidget* w) {
  return QStringLiteral("%1 (%2)").arg(w->objectName(), QString::fromLatin1(w->metaObject()->className()));
}

bool DentroDeRolagem(const QWidget* w, const QWidget* raiz) {
  for (const QWidget* p = w->parentWidget(); p && p != raiz; p = p->parentWidget())
    if (qobject_cast<const QAbstractScrollArea*>(p)) return true;
  return false;
}

// What a person cannot read on the screen: labels and column titles wider
// than their widget, widgets outside the screen's window.
QStringList Defeitos(QWidget& tela) {
  QStringList defeitos;
  const QRect janela = tela.rect();
  for (QWidget* w : tela.findChildren<QWidget*>()) {
    if (!w->isVisibleTo(&tela) || w->isWindow()) continue;
    if (!DentroDeRolagem(w, &tela)) {
      const QRect r(w->mapTo(&tela, QPoint(0, 0)), w->size());
      if (r.width() > 0 && r.height() > 0 && !janela.adjusted(-2, -2, 2, 2).contains(r))
        defeitos << QStringLiteral("fora da janela: %1 em %2,%3 %4x%5")
                        .arg(Nome(w))
                        .arg(r.x())
                        .arg(r.y())
                        .arg(r.width())
                        .arg(r.height());
    }
    if (auto* l = qobject_cast<QLabel*>(w)) {
      if (l->wordWrap() || l->text().isEmpty() || l->textFormat() == Qt::RichText ||
          (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text())))
        continue;
      const QString texto = l->buddy() ? SemAtalho(l->text()) : l->text();
      const int disponivel = l->contentsRect().width() - 2 * l->margin() - qMax(0, l->indent());
      if (LarguraTexto(l->fontMetrics(), texto) > disponivel)
        defeitos << QStringLiteral("rótulo cortado: %1 \"%2\" (%3 px para %4)")
                        .arg(Nome(l), texto)
                        .arg(LarguraTexto(l->fontMetrics(), texto))
                        .arg(disponivel);
    }
    if (auto* c = qobject_cast<QComboBox*>(w)) {
      // Every item of a list must be readable in the closed box, where the
      // choice stays on view.
      QStyleOptionComboBox opcao;
      opcao.initFrom(c);
      opcao.editable = c->isEditable();
      opcao.frame = c->hasFrame();
      opcao.subControls = QStyle::SC_All;
      const int disponivel =
          c->style()->subControlRect(QStyle::CC_ComboBox, &opcao, QStyle::SC_ComboBoxEditField, c).width();
      QString maior;
      for (int i = 0; i < c->count(); ++i)
        if (c->fontMetrics().horizontalAdvance(c->itemText(i)) > c->fontMetrics().horizontalAdvance(maior))
          maior = c->itemText(i);
      const int precisa = c->fontMetrics().horizontalAdvance(maior) + (c->itemIcon(0).isNull() ? 0 : c->iconSize().width() + 4);
      if (!maior.isEmpty() && precisa > disponivel)
        defeitos << QStringLiteral("lista cortada: %1 \"%2\" (%3 px para %4)")
                        .arg(Nome(c), maior)
                        .arg(precisa)
                        .arg(disponivel);
    }
    if (auto* h = qobject_cast<QHeaderView*>(w)) {
      if (h->orientation() != Qt::Horizontal || !h->model()) continue;
      const int margem = 2 * h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
      for (int i = 0; i < h->count(); ++i) {
        if (h->isSectionHidden(i) || h->sectionSize(i) <= 0) continue;
        const QString titulo = h->model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
        if (titulo.isEmpty()) continue;
        // A column the screen forgot to title shows its name in the table.
        static const QRegularExpression nomeDeColuna(QStringLiteral("^[A-Z][A-Z0-9_]{5,}$"));
        if (nomeDeColuna.match(titulo).hasMatch())
          defeitos << QStringLiteral("coluna sem título: %1 \"%2\"").arg(Nome(h), titulo);
        int precisa = LarguraTexto(h->fontMetrics(), titulo) + margem;
        if (h->defaultAlignment() & Qt::TextWordWrap) {
          // A title that wraps is whole when its widest word fits the
          // column and all its lines fit the header's height.
          const int largura = std::max(1, h->sectionSize(i) - margem);
          const QRect r = h->fontMetrics().boundingRect(QRect(0, 0, largura, 10000),
                                                         Qt::AlignCenter | Qt::TextWordWrap, titulo);
          int palavra = 0;
          for (const QString& p : titulo.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
            palavra = qMax(palavra, h->fontMetrics().horizontalAdvance(p));
          precisa = palavra + margem;
          if (r.height() > h->height())
            defeitos << QStringLiteral("título de coluna cortado na altura: %1 \"%2\" (%3 px para %4)")
                            .arg(Nome(h), titulo)
                            .arg(r.height())
                            .arg(h->height());
        }
        if (precisa > h->sectionSize(i))
          defeitos << QStringLiteral("título de coluna cortado: %1 \"%2\" (%3 px para %4)")
                          .arg(Nome(h), titulo)
                          .arg(precisa)
                          .arg(h->sectionSize(i));
      }
    }
  }
  return defeitos;
}

class TelasDoMenu : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    casaAntiga_ = qgetenv("DATAVARRO_HOME");
    qputenv("DATAVARRO_HOME", pasta.path().toUtf8());
    RegistraModulos(*dm);
    // A small database: a company, a user besides 0, a partner, a product.
    for (const char* sql :
         {"INSERT INTO TSIEMP (CODEMP, NOMEFANTASIA, RAZAOSOCIAL) VALUES (1, 'MATRIZ', 'EMPRESA MATRIZ LTDA')",
          "INSERT INTO TSIGRU (CODGRUPO, NOMEGRUPO) VALUES (3, 'BALCAO')",
          "INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO, CODGRUPO) VALUES (5, 'OPERADOR', 'x', 3)",
          "INSERT INTO TGFPAR (CODPARC, NOMEPARC) VALUES (10, 'PARCEIRO DE TESTE')",
          "INSERT INTO TGFPRO (CODPROD, DESCRPROD) VALUES (100, 'PRODUTO DE TESTE')"})
      Ignora("TelasDoMenu", "a fixture row of a table the model may lack", [&] { dm->dba.ExecSQL(QString::fromLatin1(sql)); });
  }
  void TearDown() override {
    if (casaAntiga_.isEmpty()) qunsetenv("DATAVARRO_HOME");
    else qputenv("DATAVARRO_HOME", casaAntiga_);
    DmTSITest::TearDown();
  }
  QTemporaryDir pasta;
  QByteArray casaAntiga_;
};

// The screens of the model that this program has (a registered class).
QStringList ClassesDoModelo() {
  QStringList classes;
  for (const TModeloMenu::TRegistro& r : ModeloMenu().Registros())
    if (!r.Classe.isEmpty() && ui::ClasseRegistrada(r.Classe) && !classes.contains(r.Classe, Qt::CaseInsensitive))
      classes << r.Classe;
  return classes;
}

TEST_P(TelasDoMenu, MenusListamOQueOUsuarioPodeAbrir) {
  TfrmPrincipal janela;
  // User 0 sees every screen of the model the program has, once each.
  QStringList listadas;
  for (QAction* a : janela.EntradasDeTela()) {
    const QString classe = a->property("NomeClasse").toString();
    EXPECT_TRUE(ui::ClasseRegistrada(classe)) << classe.toStdString();
    if (!listadas.contains(classe, Qt::CaseInsensitive)) listadas << classe;
  }
  QStringList esperadas = ClassesDoModelo();
  listadas.sort(Qt::CaseInsensitive);
  esperadas.sort(Qt::CaseInsensitive);
  EXPECT_EQ(listadas, esperadas);
  for (const char* classe : {"TfTSIUsu", "TfrmLibera", "TfrmLimite", "TfTovrEtiqueta", "TfrmAuditoria",
                             "TfrmIdentificadorTrigger", "TfrmRelDoc", "TfrmAplicPerc", "TfrmVarPreProduto", "TrelFHCan"})
    EXPECT_TRUE(listadas.contains(QLatin1String(classe), Qt::CaseInsensitive)) << classe;
  // No class name in a menu; "Janelas" before "Ajuda", the last.
  QStringList raizes;
  for (QAction* a : janela.menuBar()->actions()) raizes << SemAtalho(a->text());
  ASSERT_GE(raizes.size(), 2);
  EXPECT_EQ(raizes.last(), QStringLiteral("Ajuda"));
  EXPECT_EQ(raizes.at(raizes.size() - 2), QStringLiteral("Janelas"));
  EXPECT_EQ(raizes.count(QStringLiteral("Segurança")), 1) << raizes.join(QLatin1Char('|')).toStdString();
  std::function<void(QMenu*)> confere = [&](QMenu* m) {
    for (QAction* a : m->actions()) {
      EXPECT_FALSE(TemNomeDeClasse(a->text())) << a->text().toStdString();
      if (a->menu()) confere(a->menu());
    }
  };
  for (QAction* a : janela.menuBar()->actions())
    if (a->menu()) confere(a->menu());

  // Another user sees only what his rights open; a module left without a
  // screen he may open is not in the menu bar.
  dm->CodUsuLogado = 5;
  dm->ListaAcessos = {QStringLiteral("TFTSIUSU=000100"), QStringLiteral("TFRMLIBERA=111000")};
  janela.MontaMenus();
  QStringList doUsuario;
  for (QAction* a : janela.EntradasDeTela()) doUsuario << a->property("NomeClasse").toString();
  EXPECT_EQ(doUsuario, QStringList{QStringLiteral("TfTSIUsu")});
  raizes.clear();
  for (QAction* a : janela.menuBar()->actions()) raizes << SemAtalho(a->text());
  EXPECT_EQ(raizes, (QStringList{QStringLiteral("Segurança"), QStringLiteral("Janelas")}));

  // A screen whose module does not exist yet (no registered class) is in
  // its menu greyed, its hint saying so; it is no screen entry.
  dm->CodUsuLogado = 0;
  ui::RemoveClasse(QStringLiteral("TfrmAplicPerc"));
  janela.MontaMenus();
  for (QAction* a : janela.EntradasDeTela())
    EXPECT_NE(a->property("NomeClasse").toString(), QStringLiteral("TfrmAplicPerc"));
  QList<QAction*> semModulo;
  std::function<void(QMenu*)> procura = [&](QMenu* m) {
    for (QAction* a : m->actions()) {
      if (a->menu()) procura(a->menu());
      else if (!a->property("ClasseNaoConstruida").toString().isEmpty()) semModulo << a;
    }
  };
  for (QAction* a : janela.menuBar()->actions())
    if (a->menu()) procura(a->menu());
  ASSERT_FALSE(semModulo.isEmpty());
  bool aplicPerc = false;
  for (QAction* a : semModulo) {
    EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    EXPECT_EQ(a->toolTip(), QStringLiteral("Módulo não disponível nesta versão do programa."));
    aplicPerc = aplicPerc || a->property("ClasseNaoConstruida").toString() == QStringLiteral("TfrmAplicPerc");
  }
  EXPECT_TRUE(aplicPerc);
  RegistraModulos(*dm);
}

// No menu holds more entries than fit a 768-pixel screen: a long one (the
// reports) is split into submenus, and every entry is still there.
TEST_P(TelasDoMenu, NenhumMenuPassaDaTela) {
  TfrmPrincipal janela;
  janela.resize(1366, 768);
  int entradas = 0;
  std::function<void(QMenu*)> confere = [&](QMenu* m) {
    SCOPED_TRACE(SemAtalho(m->title()).toStdString());
    EXPECT_LE(m->actions().size(), TfrmPrincipal::kEntradasPorMenu);
    EXPECT_LE(m->sizeHint().height(), 768);
    for (QAction* a : m->actions()) {
      if (a->menu()) confere(a->menu());
      else if (!a->property("NomeClasse").toString().isEmpty()) ++entradas;
    }
  };
  for (QAction* a : janela.menuBar()->actions())
    if (a->menu()) confere(a->menu());
  EXPECT_EQ(entradas, janela.EntradasDeTela().size());
  EXPECT_GT(entradas, TfrmPrincipal::kEntradasPorMenu);
}

// "Janelas" > "Telas Abertas" lists the screens open in the window, and
// drops one when it closes.
// The NF-e's item complement reads the textile texts and the laboratory
// results that the template printing's functions give, once the program's
// modules are registered.
TEST_P(TelasDoMenu, NfeLeTextosDaImpressao) {
  for (const char* sql : {"INSERT INTO TGFCPD (CODCOMPOSICAO, SIGLACOMPOSICAO) VALUES (1, 'CO')",
                          "INSERT INTO TGFCPD (CODCOMPOSICAO, SIGLACOMPOSICAO) VALUES (2, 'PE')",
                          "INSERT INTO TGFPCO (CODPROD, SEQUENCIA, CODCOMPOSICAO, PERCCOMPOSICAO) VALUES (100, 2, 2, 20)",
                          "INSERT INTO TGFPCO (CODPROD, SEQUENCIA, CODCOMPOSICAO, PERCCOMPOSICAO) VALUES (100, 1, 1, 80)",
                          "INSERT INTO TGFIMG (CODGRUPOIMAGEM, REFERENCIAGRUPO) VALUES (1, 'R1')",
                          "INSERT INTO TGFPIM (CODPROD, CODGRUPOIMAGEM) VALUES (100, 1)"})
    dm->dba.ExecSQL(QString::fromLatin1(sql));
  ASSERT_TRUE(TdmNFEFiscal::ComposicaoTextil && TdmNFEFiscal::SimbologiaTextil && TdmNFEFiscal::LaboratorioLote);
  // The shared print module of this test's database, gone with the test.
  if (ExisteFuncoesImpressao()) delete &FuncoesImpressao();
  TfrmFuncoesImpressao impressao(*dm);
  TdmNFEFiscal nfe(nullptr);
  EXPECT_EQ(nfe.TextoComposicao(100), QStringLiteral("80%CO 20%PE"));
  EXPECT_EQ(nfe.ReferenciasGrupo(100), QStringLiteral("R1"));
  // A batch without an analysis answers empty.
  const auto r = nfe.ResultadoAnaliseLote(100, 108, QStringLiteral("L1"));
  EXPECT_TRUE(r.Resultado.isEmpty() && r.IdAmostra.isEmpty());
}

// The collection windows reach the note header's printout choice and the
// partner card's telemarketing dialog through the service the program
// registers.
TEST_P(TelasDoMenu, CobrancaAbreDialogosDeOutrasBibliotecas) {
  TfrmPrincipal janela;
  janela.resize(1366, 768);
  janela.show();
  auto* reneg = qobject_cast<TfrmReneTit*>(janela.AbreTela(QStringLiteral("TfrmReneTit")));
  ASSERT_NE(reneg, nullptr);
  ASSERT_TRUE(reneg->popModeloImpressora->isEnabled());
  QString chave;
  auto modelo = dvtest::QuandoModal<TfrmModImpNota>([&](TfrmModImpNota& d) {
    if (dynamic_cast<TfrmModImpRenegociacao*>(&d)) chave = d.ChaveModelo();
    dvtest::Foto(d, "renegociacao_modelo_impressora.png");
    d.reject();
  });
  reneg->popModeloImpressora->trigger();
  EXPECT_EQ(chave, QStringLiteral("IMPRENEG"));

  bool inclusao = false;
  QString titulo;
  auto chamada = dvtest::QuandoModal<TfrmFCAtendimentosR>([&](TfrmFCAtendimentosR& d) {
    inclusao = d.Atendimentos && d.Atendimentos->queTel->State() == db::DataSetState::Insert;
    titulo = d.windowTitle();
    d.Atendimentos->queTel->Cancel();
    d.reject();
  });
  TJanelasCobranca::TAtendimento a;
  a.Parceiro = 10;
  a.NomeParceiro = QStringLiteral("PARCEIRO DE TESTE");
  a.Titulo = QStringLiteral("Telemarketing");
  a.Cobranca = a.Incluir = true;
  RegistroJanelasCobranca::Instancia().Atendimentos(&janela, a);
  EXPECT_TRUE(inclusao);
  EXPECT_EQ(titulo, QStringLiteral("Telemarketing"));

  bool agenda = false;
  auto agendaModal = dvtest::QuandoModal<TfrmFCAtendimentosR>([&](TfrmFCAtendimentosR& d) {
    agenda = d.Agenda && d.Agenda->chkUmParceiro->isChecked();
    d.reject();
  });
  a.Titulo = QStringLiteral("Agenda");
  a.Incluir = false;
  RegistroJanelasCobranca::Instancia().Atendimentos(&janela, a);
  EXPECT_TRUE(agenda);
}

// A plain working window closed by its own button: its closing steps run
// (the fiscal books window keeps its settings) and the area keeps no empty
// frame.
TEST_P(TelasDoMenu, JanelaSimplesFechaComSeuQuadro) {
  TfrmPrincipal janela;
  janela.resize(1366, 768);
  janela.show();
  QWidget* tela = janela.AbreTela(QStringLiteral("TfrmGeracao"));
  ASSERT_NE(tela, nullptr);
  ASSERT_EQ(janela.mdiArea->subWindowList().size(), 1);
  QStringList lista;
  dm->CarregarConfiguracao(0, QStringLiteral("LIVUGER"), lista);
  ASSERT_TRUE(lista.isEmpty());
  tela->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(janela.mdiArea->subWindowList().isEmpty());
  dm->CarregarConfiguracao(0, QStringLiteral("LIVUGER"), lista);
  EXPECT_FALSE(lista.isEmpty());
}

TEST_P(TelasDoMenu, JanelasListaAsTelasAbertas) {
  TfrmPrincipal janela;
  janela.resize(1366, 768);
  janela.show();
  QApplication::processEvents();
  emit janela.mnuJanelas->aboutToShow();
  QAction* abertas = nullptr;
  for (QAction* a : janela.mnuJanelas->actions())
    if (a->menu() && SemAtalho(a->text()) == QStringLiteral("Telas Abertas")) abertas = a;
  ASSERT_NE(abertas, nullptr);
  EXPECT_FALSE(abertas->isEnabled());
  QWidget* tela = janela.AbreTela(QStringLiteral("TfTSIUsu"));
  ASSERT_NE(tela, nullptr);
  QApplication::processEvents();
  emit janela.mnuJanelas->aboutToShow();
  EXPECT_TRUE(abertas->isEnabled());
  emit abertas->menu()->aboutToShow();
  QStringList textos;
  for (QAction* a : abertas->menu()->actions()) textos << a->text();
  EXPECT_EQ(textos, QStringList{tela->windowTitle()});
  janela.mdiArea->closeAllSubWindows();
  QApplication::processEvents();
  emit janela.mnuJanelas->aboutToShow();
  EXPECT_FALSE(abertas->isEnabled());
}

TEST_P(TelasDoMenu, CadaTelaAbreLegivelEm1366x768) {
  TfrmPrincipal janela;
  janela.resize(1366, 768);
  janela.show();
  QApplication::processEvents();
  // A screen that waits for a person at opening would stop the walk: it is
  // closed and counted as a fault.
  QStringList modais;
  QTimer vigia;
  vigia.setInterval(100);
  QObject::connect(&vigia, &QTimer::timeout, [&] {
    if (QWidget* m = QApplication::activeModalWidget()) {
      modais << m->windowTitle();
      m->close();
    }
  });
  vigia.start();
  QStringList vistas;
  for (QAction* entrada : janela.EntradasDeTela()) {
    const QString classe = entrada->property("NomeClasse").toString();
    if (vistas.contains(classe, Qt::CaseInsensitive)) continue;
    vistas << classe;
    SCOPED_TRACE(classe.toStdString());
    entrada->trigger();
    QApplication::processEvents();
    QMdiSubWindow* sub = janela.mdiArea->activeSubWindow();
    ASSERT_NE(sub, nullptr) << "não abriu";
    QWidget* tela = sub->widget();
    ASSERT_NE(tela, nullptr);
    QApplication::processEvents();
    EXPECT_FALSE(tela->windowTitle().trimmed().isEmpty());
    EXPECT_FALSE(TemNomeDeClasse(tela->windowTitle())) << tela->windowTitle().toStdString();
    EXPECT_FALSE(tela->windowTitle().contains(classe, Qt::CaseInsensitive));
    // The entry opens its own screen: a screen that hosts several (the
    // service central) names the one it shows, and the central's first page
    // in place of a letter's header is another screen.
    const QVariant mostrada = tela->property("ClasseMostrada");
    if (mostrada.isValid())
      EXPECT_EQ(mostrada.toString().toUpper(), classe.toUpper()) << "abriu outra tela";
    const QSize area = janela.mdiArea->viewport()->size();
    EXPECT_LE(sub->width(), area.width()) << "wider than the window";
    EXPECT_LE(sub->height(), area.height()) << "taller than the window";
    // A screen squeezed into the area below the height its controls need
    // cuts them (a maximized frame hides it): its least height fits.
    EXPECT_LE(tela->minimumSizeHint().height(), area.height()) << "taller than the window's area";
    for (const QString& d : Defeitos(*tela)) ADD_FAILURE() << d.toStdString();
    dvtest::Foto(janela, QStringLiteral("tela_%1.png").arg(classe));
    sub->close();
    QApplication::processEvents();
  }
  vigia.stop();
  EXPECT_TRUE(modais.isEmpty()) << modais.join(QStringLiteral(" | ")).toStdString();
  EXPECT_GE(vistas.size(), 10);
}

DV_DB_TEST_SUITE(TelasDoMenu);

}  // namespace telas_menu_test
}  // namespace
