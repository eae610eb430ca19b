// The commission titles of a note: the checks against the note by a table,
// the titles kept until "Ok" and written together, the refusals of a paid
// title and of a missing right, and the window opened from the menu with
// the user's right.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "base/componentes/corTituloOrdem.h"
#include "base/forms/frmPrincipal.h"
#include "base/security/senha.h"
#include "base/security/modeloMenu.h"
#include "platform/Exception.h"
#include "services/commissions/comissaoFin.h"
#include "services/commissions/forms/frmComissaoFin.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/Estacoes.h"
#include "tests/support/Fotos.h"

namespace comissaoFin_test {

using comissoes::TRegraComissao;
using comissoes::TTituloComissao;

num::Decimal D(const char* t) { return *num::Decimal::DeTexto(QString::fromUtf8(t)); }

TEST(CommissionsRules, TitulosDeComissao) {
  TRegraComissao regra;
  regra.vlrNota = D("1000");
  regra.vlrServicos = D("150.004");  // two places: 150.00
  regra.perMaxCom = D("5");
  regra.comVenda = {{50, D("3")}, {51, D("2")}};
  struct Caso {
    const char* nome;
    QList<TTituloComissao> titulos;
    const char* erro;
  } casos[] = {
      {"montador igual", {{"M", 60, D("150")}}, ""},
      {"montador faltando", {}, "Diferença nos valores da comissão do Montador."},
      {"montador a mais", {{"M", 60, D("100")}, {"M", 61, D("50.01")}}, "Diferença nos valores da comissão do Montador."},
      {"vendedores no limite", {{"M", 60, D("150")}, {"V", 50, D("30")}, {"V", 51, D("20")}}, ""},
      {"vendedores um centavo acima",
       {{"M", 60, D("150")}, {"V", 50, D("30")}, {"V", 51, D("20.01")}},
       "Valor máximo da comissão de vendedores acima do permitido."},
      {"dois títulos do mesmo vendedor somados",
       {{"M", 60, D("150")}, {"V", 50, D("20")}, {"V", 50, D("10.01")}},
       "Valor da comissão do parceiro 50 (vendedor), acima do permitido."},
      {"parceiro sem vendedor não tem limite próprio", {{"M", 60, D("150")}, {"V", 70, D("40")}}, ""},
  };
  for (const Caso& c : casos)
    EXPECT_EQ(comissoes::ValidaComissoes(regra, c.titulos), QString::fromUtf8(c.erro)) << c.nome;
  // A note without services needs no assembler titles.
  regra.vlrServicos = num::Decimal();
  EXPECT_EQ(comissoes::ValidaComissoes(regra, {}), QString());
}

class CommissionsGoalsE2ETitulos : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    for (const char* s :
         {"INSERT INTO TGFPAR (CODPARC, NOMEPARC) VALUES (10, 'CLIENTE')",
          "INSERT INTO TGFPAR (CODPARC, NOMEPARC) VALUES (50, 'VENDEDOR CINQUENTA')",
          "INSERT INTO TGFPAR (CODPARC, NOMEPARC) VALUES (60, 'MONTADOR')",
          "INSERT INTO TGFVEN (CODVEND, CODPARC, APELIDO, COMVENDA, ATIVO) VALUES (5, 50, 'CINQUENTA', 3, 'S')",
          "INSERT INTO TGFPRO (CODPROD, DESCRPROD, USOPROD, CODGRUPOPROD) VALUES (1, 'MOVEL', 'R', 0)",
          "INSERT INTO TGFPRO (CODPROD, DESCRPROD, USOPROD, CODGRUPOPROD) VALUES (2, 'MONTAGEM', 'S', 0)",
          "INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, CODPARC, TIPMOV, STATUSNOTA, DTNEG, NUMNOTA, VLRNOTA)"
          " VALUES (100, 1, 10, '2020-01-01 00:00:00', 10, 'V', 'A', '2026-06-10', 77, 1000)",
          "INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, USOPROD, QTDNEG, VLRUNIT, VLRTOT, VLRDESC)"
          " VALUES (100, 1, 1, 1, 'R', 1, 900, 900, 0)",
          "INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, USOPROD, QTDNEG, VLRUNIT, VLRTOT, VLRDESC)"
          " VALUES (100, 2, 1, 2, 'S', 1, 110, 110, 10)",
          "UPDATE TSIPAR SET NUMDEC = 5 WHERE CHAVE = 'PERMAXCOM' AND CODUSU = 0"})
      dm->dba.ExecSQL(QString::fromUtf8(s));
  }
  qint64 Int(const QString& sql) { return dm->dba.SelectValue(sql).toLongLong(); }
  QVariantMap Titulo(comissoes::TComissaoFin& f, const char* tipo, qint64 parc, double valor, QDate venc = {}) {
    QVariantMap t = f.NovoTitulo();
    t[QStringLiteral("DESDOBDUPL")] = QString::fromLatin1(tipo);
    t[QStringLiteral("CODPARC")] = parc;
    t[QStringLiteral("VLRDESDOB")] = valor;
    if (venc.isValid()) t[QStringLiteral("DTVENC")] = venc;
    return t;
  }
  static QString Msg(const std::function<void()>& f) {
    try {
      f();
    } catch (const Exception& e) {
      return e.Message();
    }
    return QString();
  }
};

TEST_P(CommissionsGoalsE2ETitulos, GravadosJuntosSoQuandoAsRegrasPassam) {
  comissoes::TComissaoFin f(*dm);
  f.Abre(100, QStringLiteral("N"), true, true, true, QStringLiteral("S"));
  EXPECT_EQ(Msg([&] { f.Grava(Titulo(f, "M", 60, 100, QDate(2026, 6, 9))); }),
            QStringLiteral("A data de vencimento deve ser maior ou igual a data de negociação."));
  QVariantMap primeiro = Titulo(f, "M", 60, 100, QDate(2026, 7, 10));
  primeiro[QStringLiteral("CODNAT")] = 3010;
  primeiro[QStringLiteral("CODBCO")] = 1;
  f.Grava(primeiro);
  // The second title comes with the first one's nature, bank and due date.
  const QVariantMap segundo = Titulo(f, "V", 50, 30.01);
  EXPECT_EQ(segundo.value(QStringLiteral("CODNAT")).toInt(), 3010);
  EXPECT_EQ(segundo.value(QStringLiteral("CODBCO")).toInt(), 1);
  EXPECT_EQ(segundo.value(QStringLiteral("DTVENC")).toDate(), QDate(2026, 7, 10));
  EXPECT_EQ(segundo.value(QStringLiteral("RECDESP")).toInt(), -1);
  EXPECT_EQ(segundo.value(QStringLiteral("NUMNOTA")).toInt(), 77);
  const int i = f.Grava(segundo);
  // The seller's own limit is 3 % of 1000.00; nothing is written.
  EXPECT_EQ(Msg([&] { f.Confirma(); }), QStringLiteral("Valor da comissão do parceiro 50 (vendedor), acima do permitido."));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFFIN WHERE NUNOTA = 100"), 0);
  QVariantMap t = f.Titulos().at(i);
  t[QStringLiteral("VLRDESDOB")] = 30.0;
  f.Grava(t, i);
  f.Confirma();
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFFIN WHERE NUNOTA = 100 AND RECDESP = -1 AND ORIGEM = 'E'"), 2);
  EXPECT_EQ(Int("SELECT COUNT(DISTINCT NUFIN) FROM TGFFIN WHERE NUNOTA = 100 AND NUFIN > 0"), 2);
  EXPECT_EQ(Int("SELECT SUM(VLRDESDOB) FROM TGFFIN WHERE NUNOTA = 100 AND DESDOBDUPL = 'V'"), 30);

  // Opened again: a paid title can be neither changed nor removed.
  dm->dba.ExecSQL(QStringLiteral("UPDATE TGFFIN SET DHBAIXA = '2026-07-10 00:00:00' WHERE DESDOBDUPL = 'M'"));
  f.Abre(100, QStringLiteral("N"), true, true, true, QStringLiteral("S"));
  ASSERT_EQ(f.Titulos().size(), 2);
  const int m = f.Titulos().at(0).value(QStringLiteral("DESDOBDUPL")).toString() == QLatin1String("M") ? 0 : 1;
  EXPECT_EQ(Msg([&] { f.Exclui(m); }), QStringLiteral("Não pode ser alterado!\rJá existe parcela paga."));
  EXPECT_EQ(Msg([&] { f.Grava(f.Titulos().at(m), m); }), QStringLiteral("Não pode ser alterado!\rJá existe parcela paga."));
  // Removing the seller's title leaves the check passing; it is removed at Ok.
  f.Exclui(1 - m);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFFIN WHERE NUNOTA = 100"), 2);
  f.Confirma();
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFFIN WHERE NUNOTA = 100"), 1);
}

TEST_P(CommissionsGoalsE2ETitulos, DireitosENotaConfirmada) {
  comissoes::TComissaoFin f(*dm);
  f.Abre(100, QStringLiteral("N"), false, true, true, QStringLiteral("S"));
  EXPECT_EQ(Msg([&] { f.NovoTitulo(); }), QStringLiteral("Inclusão proibida pelo controle de acesso."));
  dm->dba.ExecSQL(QStringLiteral("UPDATE TGFCAB SET STATUSNOTA = 'L' WHERE NUNOTA = 100"));
  f.Abre(100, QStringLiteral("N"), true, true, true, QStringLiteral("N"));
  EXPECT_EQ(Msg([&] { f.NovoTitulo(); }), QStringLiteral("Alteração proibida pelo Tipo de Operação e pelo Usuário."));
  dm->AlteraNotaConfirmada = true;
  EXPECT_EQ(Msg([&] { f.NovoTitulo(); }), QString());
}

// The titles' grid: a column title sorts ascending, then descending, and
// is painted by direction; the partner's name and a title in edition
// cannot be sorted; a paid title's cells are painted as fixed; the user's
// column order and widths come back in the next opening, his alone.
TEST_P(CommissionsGoalsE2ETitulos, GradeOrdenadaComLayoutDoUsuario) {
  for (const char* s :
       {"INSERT INTO TGFFIN (NUFIN, CODEMP, NUMNOTA, NUNOTA, RECDESP, CODPARC, DESDOBDUPL, VLRDESDOB, DTNEG, DHMOV, DTVENC, DHBAIXA)"
        " VALUES (1, 1, 77, 100, -1, 60, 'M', 100, '2026-06-10', '2026-06-10 00:00:00', '2026-07-10', '2026-07-10 00:00:00')",
        "INSERT INTO TGFFIN (NUFIN, CODEMP, NUMNOTA, NUNOTA, RECDESP, CODPARC, DESDOBDUPL, VLRDESDOB, DTNEG, DHMOV, DTVENC)"
        " VALUES (2, 1, 77, 100, -1, 50, 'V', 20, '2026-06-10', '2026-06-10 00:00:00', '2026-07-01')",
        "INSERT INTO TGFFIN (NUFIN, CODEMP, NUMNOTA, NUNOTA, RECDESP, CODPARC, DESDOBDUPL, VLRDESDOB, DTNEG, DHMOV, DTVENC)"
        " VALUES (3, 1, 77, 100, -1, 50, 'V', 5, '2026-06-10', '2026-06-10 00:00:00', '2026-08-01')"})
    dm->dba.ExecSQL(QString::fromUtf8(s));
  dm->CodUsuLogado = 5;
  auto j = std::make_unique<TfrmComissaoFinJanela>();
  ASSERT_TRUE(j->Executa(100, QStringLiteral("N"), true, true, true, QStringLiteral("S")));
  QHeaderView* h = j->grdTitulos->horizontalHeader();
  const auto Valores = [&] {
    QStringList l;
    for (int r = 0; r < j->grdTitulos->rowCount(); ++r) l << j->grdTitulos->item(r, 3)->text();
    return l.join(QLatin1Char(' '));
  };
  EXPECT_EQ(Valores(), QStringLiteral("100,00 20,00 5,00"));
  const QColor fixa = j->palette().color(QPalette::Button);
  EXPECT_EQ(j->grdTitulos->item(0, 1)->background().color(), fixa);   // paid
  EXPECT_EQ(j->grdTitulos->item(1, 2)->background().color(), fixa);   // the partner's name
  EXPECT_EQ(j->grdTitulos->item(1, 1)->background().style(), Qt::NoBrush);
  emit h->sectionClicked(3);
  EXPECT_EQ(Valores(), QStringLiteral("5,00 20,00 100,00"));
  auto* cores = dynamic_cast<TCorTituloOrdem*>(h->style());
  ASSERT_NE(cores, nullptr);
  EXPECT_EQ(cores->Cor(3), 1);  // the active caption
  EXPECT_EQ(cores->Cor(4), -1);
  emit h->sectionClicked(3);
  EXPECT_EQ(Valores(), QStringLiteral("100,00 20,00 5,00"));
  EXPECT_EQ(cores->Cor(3), 0);  // the button shadow
  emit h->sectionClicked(4);
  EXPECT_EQ(Valores(), QStringLiteral("20,00 100,00 5,00"));
  EXPECT_EQ(cores->Cor(3), -1);
  EXPECT_EQ(cores->Cor(4), 1);
  // A row shows its own title in the editor, whatever the order.
  j->grdTitulos->setCurrentCell(2, 0);
  EXPECT_EQ(j->edtValor->text(), QStringLiteral("5,00"));
  emit h->sectionClicked(2);
  EXPECT_EQ(script.script.Texts().value(0), QStringLiteral("Impossível ordenar por este campo !"));
  emit j->edtValor->textEdited(QStringLiteral("6"));
  emit h->sectionClicked(3);
  EXPECT_EQ(script.script.Texts().value(1), QStringLiteral("É proibido reordenar enquanto em edição!"));
  EXPECT_EQ(Valores(), QStringLiteral("20,00 100,00 5,00"));

  // The user moves the value to the front and widens the history.
  h->moveSection(h->visualIndex(3), 0);
  h->resizeSection(11, 300);
  j.reset();
  EXPECT_TRUE(dm->dba.SelectValue(QStringLiteral("SELECT CONF FROM TSICONF WHERE CODUSU = 5 AND FORM = 'FRMCOMISSAOFIN'"))
                  .toString()
                  .contains(QStringLiteral("C0=VLRDESDOB")));
  j = std::make_unique<TfrmComissaoFinJanela>();
  EXPECT_EQ(j->grdTitulos->horizontalHeader()->logicalIndex(0), 3);
  EXPECT_EQ(j->grdTitulos->horizontalHeader()->logicalIndex(1), 0);
  EXPECT_EQ(j->grdTitulos->horizontalHeader()->sectionSize(11), 300);
  j.reset();
  dm->CodUsuLogado = 6;
  j = std::make_unique<TfrmComissaoFinJanela>();
  EXPECT_EQ(j->grdTitulos->horizontalHeader()->logicalIndex(0), 0);
}

// From the menu with the user's right: the note typed, a title entered,
// "Cancelar" writes nothing; "Ok" refuses while the assembler is missing.
TEST_P(CommissionsGoalsE2ETitulos, JanelaPeloMenu) {
  TModeloMenu modelo;
  RegistraTelasComissoes(modelo);
  dm->CodUsuLogado = 5;
  dm->ListaAcessos = {QStringLiteral("TFRMCOMISSAOFIN=111111")};
  TfrmPrincipal principal(nullptr, &modelo);
  principal.resize(1366, 768);
  principal.show();
  QAction* entrada = nullptr;
  for (QAction* a : principal.EntradasDeTela())
    if (a->property("NomeClasse").toString() == QLatin1String("TfrmComissaoFin")) entrada = a;
  ASSERT_NE(entrada, nullptr);
  EXPECT_EQ(entrada->text().remove(QLatin1Char('&')), QStringLiteral("Lançamento de Financeiro para Comissão..."));
  entrada->trigger();
  QApplication::processEvents();
  auto* j = principal.findChild<TfrmComissaoFinJanela*>();
  ASSERT_NE(j, nullptr);
  EXPECT_EQ(j->windowTitle(), QStringLiteral("Lançamento de Financeiro para Comissão"));
  j->edtNota->setText(QStringLiteral("100"));
  emit j->edtNota->returnPressed();
  j->btnNovo->click();
  j->cbTipo->setCurrentIndex(1);
  j->edtParc->setText(QStringLiteral("50"));
  emit j->edtParc->editingFinished();
  j->edtValor->setText(QStringLiteral("25,00"));
  j->edtVenc->setDate(QDate(2026, 7, 1));
  j->btnGravar->click();
  ASSERT_EQ(j->grdTitulos->rowCount(), 1);
  EXPECT_EQ(j->grdTitulos->item(0, 2)->text(), QStringLiteral("VENDEDOR CINQUENTA"));
  EXPECT_EQ(j->grdTitulos->item(0, 3)->text(), QStringLiteral("25,00"));
  // Sorted by the value, descending: the title painted in the shadow colour.
  emit j->grdTitulos->horizontalHeader()->sectionClicked(3);
  emit j->grdTitulos->horizontalHeader()->sectionClicked(3);
  QApplication::processEvents();
  dvtest::Foto(principal, "comissao_titulos.png");
  j->btnOK->click();
  EXPECT_EQ(script.script.Texts(), QStringList{QStringLiteral("Diferença nos valores da comissão do Montador.")});
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFFIN WHERE NUNOTA = 100"), 0);
  // "Cancelar" tells the same and leaves.
  j->btnCancela->click();
  EXPECT_EQ(script.script.Texts().size(), 2);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFFIN WHERE NUNOTA = 100"), 0);
}

// A title being typed: "Cancelar" is refused until it is kept or dropped;
// "Ok" keeps it before the check.
TEST_P(CommissionsGoalsE2ETitulos, TituloEmDigitacaoAoFechar) {
  TfrmComissaoFinJanela j;
  j.show();
  j.edtNota->setText(QStringLiteral("100"));
  emit j.edtNota->returnPressed();
  j.btnNovo->click();
  j.edtValor->setText(QStringLiteral("100,00"));
  j.btnCancela->click();
  EXPECT_EQ(script.script.Texts(), QStringList{QStringLiteral("Confirme ou Cancele as informações primeiro.")});
  EXPECT_TRUE(j.isVisible());
  // Dropped: the window closes.
  j.btnExcluir->click();
  j.btnCancela->click();
  EXPECT_FALSE(j.isVisible());
  // Typed and confirmed at once: the assembler's 100.00 is written.
  j.show();
  j.btnNovo->click();
  j.cbTipo->setCurrentIndex(0);
  j.edtParc->setText(QStringLiteral("60"));
  emit j.edtParc->editingFinished();
  j.edtValor->setText(QStringLiteral("100,00"));
  j.edtVenc->setDate(QDate(2026, 7, 1));
  j.btnOK->click();
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFFIN WHERE NUNOTA = 100 AND DESDOBDUPL = 'M' AND VLRDESDOB = 100"), 1)
      << script.script.Texts().join(QLatin1Char('|')).toStdString();
  EXPECT_FALSE(j.isVisible());
}

DV_DB_TEST_SUITE(CommissionsGoalsE2ETitulos);

// Two users save the commission titles of note 100 at once, both having
// read the note with its assembler title of 100.00 (NUFIN 1) and a seller
// title of 20.00 (NUFIN 2); the barrier holds them after their read.
class CommissionsTitulosDoisUsuarios : public CommissionsGoalsE2ETitulos {
 protected:
  void SetUp() override {
    CommissionsGoalsE2ETitulos::SetUp();
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (8, 'COMIS', :I)"),
                    {{QStringLiteral("I"), {DigestSenha(QStringLiteral("COMIS"), QStringLiteral("comis-8"))}}});
    for (const char* s :
         {"INSERT INTO TGFNUM (ARQUIVO, CODEMP, ULTCOD) VALUES ('TGFFIN', 1, 100)",
          "INSERT INTO TGFFIN (NUFIN, CODEMP, NUMNOTA, NUNOTA, RECDESP, CODPARC, DESDOBDUPL, VLRDESDOB, DTNEG, DHMOV, DTVENC)"
          " VALUES (1, 1, 77, 100, -1, 60, 'M', 100, '2026-06-10', '2026-06-10 00:00:00', '2026-07-10')",
          "INSERT INTO TGFFIN (NUFIN, CODEMP, NUMNOTA, NUNOTA, RECDESP, CODPARC, DESDOBDUPL, VLRDESDOB, DTNEG, DHMOV, DTVENC)"
          " VALUES (2, 1, 77, 100, -1, 50, 'V', 20, '2026-06-10', '2026-06-10 00:00:00', '2026-07-10')"})
      dm->dba.ExecSQL(QString::fromUtf8(s));
  }
  std::vector<dvtest::ResultadoEstacao> Roda(const std::vector<QStringList>& args) {
    auto r = dvtest::RodaEstacoesComBarreira(fresh_->Params(), QStringLiteral("COMIS"), QStringLiteral("comis-8"),
                                             QStringLiteral("Um"), args, 180000);
    for (const auto& e : r) EXPECT_EQ(e.codigo, 0) << e.erro.toStdString();
    return r;
  }
  double Soma(const char* tipo) {
    return dm->dba.SelectValue(QStringLiteral("SELECT SUM(VLRDESDOB) FROM TGFFIN WHERE NUNOTA = 100 AND DESDOBDUPL = '%1'")
                                   .arg(QLatin1String(tipo)))
        .toDouble();
  }
};

// Each adds 10.00 for seller 50 (his own limit 3 % of 1000.00 = 30.00; the
// sellers' limit 5 % = 50.00): the first stands (30.00), the second is
// checked on what is stored and refused with the seller's limit.
TEST_P(CommissionsTitulosDoisUsuarios, DoisNovosTitulosContraOLimite) {
  const auto r = Roda({{"ComissaoFinNovo", "100", "V", "50", "10"}, {"ComissaoFinNovo", "100", "V", "50", "10"}});
  ASSERT_EQ(r.size(), 2u);
  const int ok = r[0].saida.trimmed() == QLatin1String("ok") ? 0 : 1;
  EXPECT_EQ(r[ok].saida.trimmed(), QStringLiteral("ok"));
  EXPECT_EQ(r[1 - ok].saida.trimmed(),
            QStringLiteral("recusado: Valor da comissão do parceiro 50 (vendedor), acima do permitido."));
  EXPECT_DOUBLE_EQ(Soma("V"), 30);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFFIN WHERE NUNOTA = 100"), 3);
}

// Each adds a seller title of 30.00 for partners with no limit of their
// own: 20.00 + 30.00 = 50.00 is the sellers' limit, a second 30.00 is above
// it and refused.
TEST_P(CommissionsTitulosDoisUsuarios, DoisNovosTitulosContraOLimiteDosVendedores) {
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC) VALUES (70, 'REPRESENTANTE')"));
  const auto r = Roda({{"ComissaoFinNovo", "100", "V", "70", "30"}, {"ComissaoFinNovo", "100", "V", "70", "30"}});
  ASSERT_EQ(r.size(), 2u);
  const int ok = r[0].saida.trimmed() == QLatin1String("ok") ? 0 : 1;
  EXPECT_EQ(r[ok].saida.trimmed(), QStringLiteral("ok"));
  EXPECT_EQ(r[1 - ok].saida.trimmed(), QStringLiteral("recusado: Valor máximo da comissão de vendedores acima do permitido."));
  EXPECT_DOUBLE_EQ(Soma("V"), 50);
}

// Both change the seller title 2: the first stores its value, the second
// finds the title no longer as it read it and is refused.
TEST_P(CommissionsTitulosDoisUsuarios, DuasEdicoesDoMesmoTitulo) {
  const auto r = Roda({{"ComissaoFinEdita", "100", "2", "25"}, {"ComissaoFinEdita", "100", "2", "28"}});
  ASSERT_EQ(r.size(), 2u);
  const int ok = r[0].saida.trimmed() == QLatin1String("ok") ? 0 : 1;
  EXPECT_EQ(r[ok].saida.trimmed(), QStringLiteral("ok"));
  EXPECT_EQ(r[1 - ok].saida.trimmed(), QStringLiteral("recusado: O título 2 foi alterado por outro usuário."));
  EXPECT_DOUBLE_EQ(Soma("V"), ok == 0 ? 25 : 28);
}

DV_DB_TEST_SUITE(CommissionsTitulosDoisUsuarios);

}  // namespace comissaoFin_test
