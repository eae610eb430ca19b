// The base dialog chain: creation steps through the central data module
// (access log), window settings, the button bar and its keys.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "base/TovOkCan.h"
#include "base/forms/frmPrn.h"
#include "platform/Exception.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Query.h"
#include "tests/base/DmTSITest.h"

// A dialog as the library derives them: controls on pnlCentro, an OK handler
// that accepts, FormCreate() as the constructor's last step.
class TfrmTesteDlg : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmTesteDlg(const QString& titulo, bool criar = true) {
    setWindowTitle(titulo);
    ediTeste = new QLineEdit(pnlCentro);
    ediTeste->setObjectName(QStringLiteral("ediTeste"));
    auto* l = new QVBoxLayout(pnlCentro);
    l->addWidget(ediTeste);
    connect(btnOK, &QPushButton::clicked, this, [this] {
      ++oks;
      accept();
    });
    if (criar) FormCreate();
  }
  QLineEdit* ediTeste;
  int oks = 0;
};

// Dialogs whose class name is one of the excepted ones (the printer choice
// among them) write no log row; a class derived from one under another name
// does.
class TfrmPrnFilho : public TfrmPrn {
  Q_OBJECT
 public:
  TfrmPrnFilho() {
    setWindowTitle(QStringLiteral("Impressão"));
    FormCreate();
  }
};

namespace {

class Dialogos : public DmTSITest {
 protected:
  void Login(int sid = 1) {
    dm->CodUsuLogado = 5;
    dm->NomeUsuLogado = QStringLiteral("ANA");
    dm->HostName = QStringLiteral("ESTACAO1");
    dm->IP = QStringLiteral("10.0.0.7");
    dm->Terminal = QStringLiteral("TTY1");
    dm->SID = sid;
  }
  int Linhas() { return Db().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TSILAC")).toInt(); }
  QString Modulo(int sid) {
    return Db()
        .SelectValue(QStringLiteral("SELECT MODULO FROM TSILAC WHERE SID = :SID"),
                     {{QStringLiteral("SID"), {sid, db::FieldType::Integer}}})
        .toString();
  }
};

TEST_P(Dialogos, LogAcessoDoUsuarioLogadoComModuloInvertido) {
  Login(1);
  { TfrmTesteDlg dlg(QStringLiteral("Cadastro de Teste")); }
  ASSERT_EQ(Linhas(), 1);
  EXPECT_EQ(Modulo(1), QStringLiteral("Cadastro de Teste-TfrmTesteDlg"));
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT USUARIO FROM TSILAC")).toString(), QStringLiteral("ANA"));
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT HOSTNAME FROM TSILAC")).toString(), QStringLiteral("ESTACAO1"));
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT IP FROM TSILAC")).toString(), QStringLiteral("10.0.0.7"));

  // A dialog without caption logs the class name after the "-".
  Login(2);
  { TfrmTesteDlg dlg{QString()}; }
  EXPECT_EQ(Modulo(2), QStringLiteral("-TfrmTesteDlg"));
}

TEST_P(Dialogos, SemLoginNaoHaLog) {
  struct Caso {
    const char* nome;
    std::function<void(TDmTSI&)> tira;
  };
  const std::vector<Caso> casos = {
      {"sem usuario", [](TDmTSI& d) { d.NomeUsuLogado.clear(); }},
      {"sem estacao", [](TDmTSI& d) { d.HostName.clear(); }},
      {"sem IP", [](TDmTSI& d) { d.IP.clear(); }},
      {"desconectado", [](TDmTSI& d) { d.dba.Close(); }},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Login();
    c.tira(*dm);
    EXPECT_NO_THROW({ TfrmTesteDlg dlg(QStringLiteral("Cadastro de Teste")); });
    EXPECT_EQ(Linhas(), 0);
  }
}

TEST_P(Dialogos, ClassesExcetuadasPeloNomeExato) {
  Login(1);
  { TfrmPrn dlg; }
  EXPECT_EQ(Linhas(), 0);
  { TfrmPrnFilho dlg; }
  ASSERT_EQ(Linhas(), 1);
  EXPECT_EQ(Modulo(1), QStringLiteral("Impressão-TfrmPrnFilho"));
}

TEST_P(Dialogos, ErroDoLogImpedeACriacao) {
  Login(1);
  Db().ExecSQL(QStringLiteral("DROP TABLE TSILAC"));
  dm->dba.Catalog().Invalidate();
  EXPECT_ANY_THROW({ TfrmTesteDlg dlg(QStringLiteral("Cadastro de Teste")); });
}

DV_DB_TEST_SUITE(Dialogos);

// ---- window and keys (no database: the creation steps are skipped) --------------------

QStringList OrdemTab(QWidget* janela) {
  QStringList nomes;
  for (QWidget* w = janela->nextInFocusChain(); w != janela; w = w->nextInFocusChain())
    if (w->focusPolicy() & Qt::TabFocus) nomes << w->objectName();
  return nomes;
}

TEST(DialogoBase, JanelaPaineisEBotoes) {
  TfTovPnl pnl;
  EXPECT_TRUE(pnl.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(pnl.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  for (const char* nome : {"pnlTudo", "pnlCentro", "pnlMargemTop", "pnlMargemRight", "pnlMargemBottom",
                           "pnlMargemLeft", "pnlBotoes"})
    EXPECT_NE(pnl.findChild<QWidget*>(QLatin1String(nome)), nullptr) << nome;
  EXPECT_EQ(pnl.pnlCentro->parentWidget(), pnl.pnlTudo);

  TfrmTesteDlg dlg(QStringLiteral("Teste"));
  EXPECT_FALSE(dlg.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(QString::fromLatin1(dlg.metaObject()->className()), QStringLiteral("TfrmTesteDlg"));
  EXPECT_EQ(dlg.btnOK->text(), QStringLiteral("&Ok"));
  EXPECT_EQ(dlg.btnCancela->text(), QStringLiteral("&Cancelar"));
  EXPECT_EQ(dlg.btnHelp->text(), QStringLiteral("Aj&uda"));
  EXPECT_TRUE(dlg.btnOK->isDefault());
  EXPECT_FALSE(dlg.btnOK->icon().isNull());
  // The button bar comes first in tab order, before the dialog's controls.
  dlg.show();
  EXPECT_EQ(OrdemTab(&dlg), (QStringList{"btnOK", "btnCancela", "btnHelp", "ediTeste"}));
  EXPECT_EQ(dlg.size(), dlg.minimumSize());  // fixed size once shown
  EXPECT_EQ(dlg.size(), dlg.maximumSize());
}

// Runs the dialog modally and types a key into its edit once it is shown.
int ExecComTecla(TfrmTesteDlg& dlg, Qt::Key tecla) {
  QTimer::singleShot(0, &dlg, [&dlg, tecla] {
    dlg.ediTeste->setFocus();
    QTest::keyClick(dlg.ediTeste, tecla);
    if (dlg.isVisible()) dlg.done(99);  // the key did not close it
  });
  return dlg.exec();
}

TEST(DialogoBase, EnterPressionaOkEscPressionaCancelar) {
  {
    TfrmTesteDlg dlg(QStringLiteral("Teste"));
    EXPECT_EQ(ExecComTecla(dlg, Qt::Key_Return), ui::mrOk);
    EXPECT_EQ(dlg.oks, 1);
  }
  {
    TfrmTesteDlg dlg(QStringLiteral("Teste"));
    EXPECT_EQ(ExecComTecla(dlg, Qt::Key_Escape), ui::mrCancel);
    EXPECT_EQ(dlg.oks, 0);
  }
  {
    // With "Cancelar" disabled Esc does nothing.
    TfrmTesteDlg dlg(QStringLiteral("Teste"));
    dlg.btnCancela->setEnabled(false);
    EXPECT_EQ(ExecComTecla(dlg, Qt::Key_Escape), 99);
  }
  {
    // The close box cancels too.
    TfrmTesteDlg dlg(QStringLiteral("Teste"));
    QTimer::singleShot(0, &dlg, [&dlg] { dlg.close(); });
    EXPECT_EQ(dlg.exec(), ui::mrCancel);
  }
}

// A dialog whose query carries the company-visibility markers, as the
// library's dialogs do.
class TfrmEmpresasDlg : public TfTovOkCan {
  Q_OBJECT
 public:
  TfrmEmpresasDlg() {
    setWindowTitle(QStringLiteral("Empresas"));
    queEmpresas = new db::Query(this);
    queEmpresas->setObjectName(QStringLiteral("queEmpresas"));
    queEmpresas->SQL << QStringLiteral("SELECT TGFEMP.CODEMP FROM TGFEMP") << QStringLiteral("WHERE (CODEMP = 0 OR CODEMP <> 0)")
                     << QStringLiteral("/* INICIO CERTIFICACAO TGFEMP=TGFEMP */") << QStringLiteral("/* FIM CERTIFICACAO */")
                     << QStringLiteral("ORDER BY 1");
    FormCreate();
  }
  db::Query* queEmpresas;
};

TEST_P(Dialogos, DialogoDoUsuarioLogaOAcessoESegueSuasRegras) {
  for (int emp : {2, 3})
    Db().ExecSQL(QStringLiteral("INSERT INTO TGFEMP (CODEMP) VALUES (:E)"), {{"E", {emp, db::FieldType::Integer}}});
  // User 5 may not see company 3.
  Db().ExecSQL(QStringLiteral("INSERT INTO TGFREG (CODREGRA, TIPO, INSTPRINC, DESCRREGRA) VALUES (7, 'R', 'Empresa', 'SEM 3')"));
  Db().ExecSQL(QStringLiteral("INSERT INTO TGFITR (CODREGRA, SEQUENCIA, ATIVO, CODINSTPRINC, CODINSTPRINCFIN) VALUES (7, 1, 'S', 3, 3)"));
  Db().ExecSQL(QStringLiteral("INSERT INTO TGFCER (TIPO, CHAVE, CODREGRA, ATIVO, FILTRAR) VALUES ('U', 5, 7, 'S', 'S')"));
  auto empresas = [](db::Query& q) {
    QStringList v;
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) v << q.FieldByName(QStringLiteral("CODEMP")).AsString();
    return v;
  };
  {
    TfrmEmpresasDlg livre;  // before login: no log, no rules
    EXPECT_EQ(empresas(*livre.queEmpresas), (QStringList{"1", "2", "3"}));
  }
  EXPECT_EQ(Linhas(), 0);
  Login(3);
  TfrmEmpresasDlg dlg;
  EXPECT_EQ(Linhas(), 1);
  EXPECT_EQ(Modulo(3), QStringLiteral("Empresas-TfrmEmpresasDlg"));
  EXPECT_EQ(empresas(*dlg.queEmpresas), (QStringList{"1", "2"}));
  // Its rights come from the user's list: a class not in it gets none.
  bool i = true, a = true, e = true, p = true, x = true;
  dm->PegaAcessoForm(QStringLiteral("TfrmEmpresasDlg"), i, a, e, p, x);
  EXPECT_FALSE(i || a || e || p || x);
  dm->ListaAcessos = {QStringLiteral("TFRMEMPRESASDLG=11")};
  dm->PegaAcessoForm(QStringLiteral("TfrmEmpresasDlg"), i, a, e, p, x);
  EXPECT_TRUE(i && a && e && p && x);
  dm->ListaAcessos = {QStringLiteral("TFRMEMPRESASDLG=010111")};
  dm->PegaAcessoForm(QStringLiteral("TfrmEmpresasDlg"), i, a, e, p, x);
  EXPECT_FALSE(i || e);
}

TEST(DialogoBase, AjudaMostraOTopicoDoContexto) {
  ui::ScopedScript s;
  TfrmTesteDlg dlg(QStringLiteral("Teste"));
  dlg.HelpContext = 1207;
  dlg.btnHelp->click();
  ASSERT_EQ(s.script.shown.size(), 1u);
  EXPECT_EQ(s.script.Last().text, QStringLiteral("Ajuda: tópico 1207"));
}

}  // namespace

#include "dialogos_test.moc"
