// The partner card's products sheet: the monthly window, the kinds and
// operation-type groups, the lot bound as a value (a quote in it included),
// the look-back limit, the turnover of a user who sees only purchases, the
// price variation, and on both engines the list grouped and line by line,
// the stock and turnover of the current product, and the insertion of a
// product into the note being entered, recorded by a test shell.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>

#include "base/DmTSI.h"
#include "base/componentes/TovGrade.h"
#include "platform/db/Catalogue.h"
#include "base/forms/dmCamposAdicionais.h"
#include "base/componentes/CalendarioEdit.h"
#include "base/forms/intervalos.h"
#include "base/servicos/TIncProd.h"
#include "base/servicos/IDmEst.h"
#include "commercial/partners/fichaProdutos.h"
#include "commercial/partners/frmProdParc.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "platform/ui/Mensagens.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Fotos.h"

namespace {

using namespace fichaProdutos;
using num::Decimal;

// Joins the statement's lines with line breaks, so a fragment searched for with contains must lie
// whole on one line of the statement. Bound values are not part of this text, which is what lets
// the tests tell a parameter from text pasted into the SQL.
QString TextoSqlProd(const fichaFin::TSql& s) { return s.Linhas.join(QLatin1Char('\n')); }

TEST(PartnerFinanceSheetProdutos, MesesGruposELote) {
  // The window counts the final month itself: four months ending in March 2026 are December,
  // January, February and March, so it starts on 1 December 2025. One month gives the first day of
  // the same month, and 13 months from 31 January reach back to 1 January of the year before.
  EXPECT_EQ(InicioGiro(QDate(2026, 3, 18), 4), QDate(2025, 12, 1));
  EXPECT_EQ(InicioGiro(QDate(2026, 3, 18), 1), QDate(2026, 3, 1));
  EXPECT_EQ(InicioGiro(QDate(2026, 1, 31), 13), QDate(2025, 1, 1));

  // One options object is changed step by step down the test, so each expectation also depends on
  // the assignments above it. As created it has neither a movement kind nor the profile, and
  // building the list is refused with a message.
  TOpcoesProdutos o;
  EXPECT_EQ(dvtest::MensagemDe([&] { SqlLista(o); }), QStringLiteral("É obrigatória a escolha de pelo menos um Tipo de Movimento."));
  // The profile alone is enough of a choice to build the list, but it is not a movement kind of
  // the notes, so no condition on TIPMOV appears.
  o.Perfil = true;
  EXPECT_FALSE(TextoSqlProd(SqlLista(o)).contains(QLatin1String("CAB.TIPMOV IN")));
  o.TipMov = {QStringLiteral("V"), QStringLiteral("D")};
  // The number of groups that exist is compared with the number chosen. Three out of three means
  // no restriction, while the single choices further down are fewer than three and do produce a
  // condition.
  o.TotalGrupos = 3;
  o.Grupos = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
  EXPECT_FALSE(TextoSqlProd(SqlLista(o)).contains(QLatin1String("TPO.GRUPO")));  // every group: no condition
  // This entry stands for operation types whose group is null. An IN list never matches a null, so
  // the statement needs the separate IS NULL branch beside the bound list.
  o.Grupos = {QStringLiteral("SEM GRUPO")};
  fichaFin::TSql s = SqlLista(o);
  EXPECT_TRUE(TextoSqlProd(s).contains(QLatin1String("AND (TPO.GRUPO IS NULL OR TPO.GRUPO IN (:GRUPO0))")));
  // Quotes and SQL words inside a group name or a lot must travel as parameter values. If either
  // text showed up in the statement, it would have been concatenated instead of bound.
  o.Grupos = {QStringLiteral("VENDAS'); DELETE FROM TGFCAB; --")};
  o.Controle = QStringLiteral("L'01");
  o.CodParc = 7;
  s = SqlLista(o);
  EXPECT_FALSE(TextoSqlProd(s).contains(QLatin1String("DELETE")));
  EXPECT_FALSE(TextoSqlProd(s).contains(QLatin1String("L'01")));
  EXPECT_TRUE(TextoSqlProd(s).contains(QLatin1String("AND ITE.CONTROLE = :CONTROLE")));
  EXPECT_TRUE(TextoSqlProd(s).contains(QLatin1String("AND CAB.CODPARC = :CODPARC")));
  // The turnover ends on the final date; a user who sees only purchases gets entries only.
  o.DtFim = QDate(2026, 3, 18);
  o.DirecaoGiro = 1;
  // The start of the window is handed in by the caller, while the end comes from DtFim in the
  // options, set just above.
  const QString giro = TextoSqlProd(SqlGiro(o, 5, QDate(2025, 12, 1)));
  EXPECT_TRUE(giro.contains(QLatin1String("AND CAB.DTNEG <= :DTFIMGIRO")));
  EXPECT_TRUE(giro.contains(QLatin1String("AND ITE.ATUALESTOQUE = 1")));
  // A column name in ORDER BY cannot be bound as a parameter, so the order is checked against
  // known names, and anything else falls back to TIPMOV.
  EXPECT_EQ(OrdemValida(QStringLiteral("SOMAQTD; DROP TABLE TGFITE"), true), QStringLiteral("TIPMOV"));
  // The variation is a percentage of the second value: (110 - 100) / 100 gives 10. With a default
  // Decimal as the base there is nothing to divide by, and the result is a default Decimal too.
  EXPECT_EQ(Variacao(Decimal::Inteiro(110), Decimal::Inteiro(100)), Decimal::Inteiro(10));
  EXPECT_EQ(Variacao(Decimal::Inteiro(110), Decimal()), Decimal());
  // Movements are summed by month and by stock direction. The two February entries become one row
  // of 2 + 3 = 5, while March keeps an entry row and an exit row apart, so four movements give
  // three rows.
  const QList<TMes> meses = SomaMensal({{QDate(2026, 2, 3), 1, Decimal::Inteiro(2), Decimal::Inteiro(20)},
                                        {QDate(2026, 2, 20), 1, Decimal::Inteiro(3), Decimal::Inteiro(30)},
                                        {QDate(2026, 3, 1), -1, Decimal::Inteiro(1), Decimal::Inteiro(15)},
                                        {QDate(2026, 3, 2), 1, Decimal::Inteiro(1), Decimal::Inteiro(9)}});
  // An assertion that stops the test, because the lines below index the list and would read past
  // its end if a row were missing.
  ASSERT_EQ(meses.size(), 3);
  EXPECT_EQ(meses[0].Mes, QDate(2026, 3, 1));  // entries first, newest month first
  EXPECT_EQ(meses[1].Qtd, Decimal::Inteiro(5));
  EXPECT_EQ(meses[2].AtualEstoque, -1);
}

// The lot input by the product's control kind, the lot the conditions
// use, the lot hint, the profile grade's statement and the sort of extra
// columns.
TEST(PartnerFinanceSheetProdutos, ControleGradeEOrdem) {
  // Each row gives a product's control kind and title, and whether a product is chosen, followed
  // by the input and label expected for them. A new control kind needs a row here.
  struct Caso {
    const char* tipo;
    const char* titulo;
    // An empty kind means two different things: with a product chosen it has no lots and the input
    // is disabled, but with no product yet the input stays open for typing.
    bool produto;
    TEditorControle editor;
    const char* rotulo;
  } casos[] = {
      {"L", "", true, TEditorControle::Texto, "Lote:"},
      {"I", "Série", true, TEditorControle::Texto, "Série:"},
      {"I", " ", true, TEditorControle::Texto, "Controle:"},
      {"N", "X", true, TEditorControle::Desabilitado, "Controle:"},
      {"", "", true, TEditorControle::Desabilitado, "Controle:"},
      {"P", "", true, TEditorControle::Parceiro, "Parceiros:"},
      {"S", "Cor", true, TEditorControle::Lista, "Cor:"},
      {"V", "", true, TEditorControle::Data, "Data:"},
      {"", "", false, TEditorControle::Texto, "Controle:"},  // no product yet: a typed lot counts
  };
  // The kind is streamed into each failure message, since otherwise a failing row of the table
  // could not be told from the others.
  for (const Caso& c : casos) {
    const TControleProduto r = ControleDoProduto(QString::fromUtf8(c.tipo), QString::fromUtf8(c.titulo), c.produto);
    EXPECT_EQ(r.Editor, c.editor) << c.tipo;
    EXPECT_EQ(r.Rotulo, QString::fromUtf8(c.rotulo)) << c.tipo;
  }
  // The lot is trimmed before use. A disabled input yields an empty lot even when text is left in
  // it, so a lot typed for an earlier product cannot filter the next one.
  EXPECT_EQ(ControleUsado(TEditorControle::Texto, QStringLiteral(" L1 ")), QStringLiteral("L1"));
  EXPECT_EQ(ControleUsado(TEditorControle::Desabilitado, QStringLiteral("L1")), QString());

  // Each attribute is formatted by its type letter: L turns S into Sim, N uses a decimal comma, D
  // writes day, month and year, and T is trimmed. A null value keeps its title with nothing after
  // the equals sign, and the lot itself loses its trailing space.
  EXPECT_EQ(DicaLote(QStringLiteral("L02 "), {{QStringLiteral("Lacrado"), QStringLiteral("L"), QStringLiteral("S")},
                                              {QStringLiteral("Caixas"), QStringLiteral("I"), 12},
                                              {QStringLiteral("Teor"), QStringLiteral("N"), 2.5},
                                              {QStringLiteral("Validade"), QStringLiteral("D"), QDate(2027, 3, 5)},
                                              {QStringLiteral("Origem"), QStringLiteral("T"), QStringLiteral("SP ")},
                                              {QStringLiteral("Vazio"), QStringLiteral("T"), QVariant()}}),
            QString::fromUtf8("Lote=L02\nLacrado=Sim\nCaixas=12\nTeor=2,5\nValidade=05/03/2027\nOrigem=SP\nVazio="));

  TOpcoesProdutos o;
  o.TipMov = {QStringLiteral("V")};
  o.CodParc = 7;
  o.CodProd = 60;
  EXPECT_FALSE(TextoSqlProd(SqlLista(o)).contains(QLatin1String("UNION")));  // no profile ticked
  o.Perfil = true;
  // The grade needs both the profile ticked and a partner with a profile code. With either one
  // absent the UNION half is left out, as the checks before and after this block show.
  o.CodTipParc = 3;
  o.Hoje = QDate(2026, 3, 18);
  fichaFin::TSql s = SqlLista(o);
  const QString t = TextoSqlProd(s);
  EXPECT_TRUE(t.contains(QLatin1String("UNION")));
  // The grade half uses parameter names of its own, starting with G, so its values are bound apart
  // from those of the half that reads the movements.
  EXPECT_TRUE(t.contains(QLatin1String("G.CODTIPPARC = :GCODTIPPARC")));
  EXPECT_TRUE(t.contains(QLatin1String("AND PRO.CODPROD = :GCODPROD")));  // the typed product narrows the grade
  EXPECT_TRUE(t.contains(QLatin1String("AND CAB.CODPARC = :GCODPARC)")));
  // Both halves of a UNION must have the same number of columns. The grade has no seller, so it
  // selects a zero and a blank in those places, and both go away when the list is not split by
  // seller.
  EXPECT_TRUE(t.contains(QLatin1String("0 AS CODVEND, ' ' AS APELIDO")));
  o.PorVendedor = false;
  EXPECT_FALSE(TextoSqlProd(SqlLista(o)).contains(QLatin1String("AS APELIDO")));
  o.PorMatriz = true;
  // Grouped by head office, the search for products already moved compares the partner's
  // CODPARCMATRIZ, so a purchase by another branch of the same head office also keeps a product
  // out of the grade.
  o.CodMatriz = 9;
  EXPECT_TRUE(TextoSqlProd(SqlLista(o)).contains(QLatin1String("AND PAR.CODPARCMATRIZ = :GCODMATRIZ)")));
  o.CodTipParc = 0;  // a partner without a profile: no grade
  EXPECT_FALSE(TextoSqlProd(SqlLista(o)).contains(QLatin1String("UNION")));

  // Extra columns sort by their place after the fixed ones, only when sortable.
  const QStringList extras{QStringLiteral("ITEAD_CODPRODPA"), QStringLiteral("ITEAD_MQTDE")};
  // The name is matched without regard to case and returned in the spelling of the list of
  // sortable columns.
  EXPECT_EQ(OrdemValida(QStringLiteral("itead_mqtde"), false, extras), QStringLiteral("ITEAD_MQTDE"));
  const QStringList campos{QStringLiteral("ITEAD_OBS"), QStringLiteral("ITEAD_CODPRODPA"), QStringLiteral("ITEAD_MQTDE")};
  // The result is a column position. ITEAD_MQTDE is third among the extra columns, so 34 means 31
  // fixed columns before them. With the flags swapped, the second extra column is 31, which means
  // 29 fixed ones. Changing the fixed columns of the list moves these numbers.
  EXPECT_EQ(ExpressaoOrdem(QStringLiteral("ITEAD_MQTDE"), false, true, extras, campos), QStringLiteral("34"));
  EXPECT_EQ(ExpressaoOrdem(QStringLiteral("ITEAD_CODPRODPA"), true, false, extras, campos), QStringLiteral("31"));
  // The column is selected, but it is not among the sortable ones, so the order falls back to
  // TIPMOV just as for an unknown name.
  EXPECT_EQ(OrdemValida(QStringLiteral("ITEAD_OBS"), false, extras), QStringLiteral("TIPMOV"));
}

// Stands in for the windows that the sheet sends messages to. It keeps what arrives, in order, and
// answers true to each message.
class GravadorProd : public QWidget, public ui::TReceptorMensagens {
 public:
  bool RecebeMensagem(int m, QWidget*) override {
    // A message without parameters is stored with -1, so it cannot be mistaken for one that
    // carried the value 2 checked in the test.
    recebidas << qMakePair(m, qint64{-1});
    return true;
  }
  bool RecebeMensagemParametros(int m, QWidget*, qint64 w, qint64) override {
    recebidas << qMakePair(m, w);
    return true;
  }
  QList<QPair<int, qint64>> recebidas;
};

// Boxes of 5 litres of product 50.
class TEstCaixas : public TDmEst {
 public:
  TEstCaixas() : TDmEst(nullptr) {}
  // Knows a single conversion, product 50 in CX, and returns an empty optional for any other
  // product or unit. The third argument plays no part in the match.
  std::optional<TUnidadeAlternativa> LocalizaVolumeAlternativo(int codProd, const QString& codVol,
                                                               const QString&) override {
    if (codProd != 50 || codVol != QLatin1String("CX")) return std::nullopt;
    TUnidadeAlternativa u;
    u.Quantidade = 5;
    return u;
  }
};

class PartnerFinanceSheetProdutosTela : public DmTSITest {
 protected:
  void TearDown() override {
    // The registered factory and the loaded extra fields are kept outside the fixture, so they
    // would outlive the test. Clearing them here, even after a failed assertion, keeps one test
    // from changing the results of the next.
    RegistroDmEst::Registra({});
    LiberaCamposAdicionais();
    DmTSITest::TearDown();
  }
  void Exec(const QString& sql) { Db().ExecSQL(sql); }
  // Writes a logical parameter for user 0. The tests call it before creating the form, whose
  // constructor already decides which inputs are shown.
  void Parametro(const char* chave, const char* valor = "S") {
    Exec(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, LOGICO) VALUES ('%1', 0, 'L', '%2')")
             .arg(QLatin1String(chave), QLatin1String(valor)));
  }
  // Reads the column as displayed text, not as the stored value, and leaves the dataset at its
  // end. A caller that needs a current row afterwards must position it again.
  static QStringList Coluna(db::DataSet& q, const char* campo) {
    QStringList r;
    for (q.First(); !q.Eof(); q.Next()) r << q.FieldByName(QLatin1String(campo)).Text();
    return r;
  }
  // Only ticks, never unticks, and needs the exact text of the item. A text that is not in the
  // list is passed over silently and shows up only in the later expectations.
  static void Marca(QListWidget* l, const QString& texto) {
    for (int i = 0; i < l->count(); ++i)
      if (l->item(i)->text() == texto) l->item(i)->setCheckState(Qt::Checked);
  }
};

TEST_P(PartnerFinanceSheetProdutosTela, ListaGiroEstoqueECentral) {
  // The dates are relative to today so that the sales stay inside recent periods whenever the test
  // runs.
  const QDate hoje = QDate::currentDate();
  const QString d1 = hoje.addDays(-3).toString(Qt::ISODate), d2 = hoje.addDays(-1).toString(Qt::ISODate);
  Exec(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC, RAZAOSOCIAL, CODPARCMATRIZ) VALUES (7, 'CLIENTE', 'C', 7)"));
  Exec(QStringLiteral("INSERT INTO TGFGRU (CODGRUPOPROD, DESCRGRUPOPROD) VALUES (1, 'G')"));
  Exec(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODGRUPOPROD, CODVOL) VALUES (50, 'TINTA', 1, 'LT')"));
  Exec(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, NUMNOTA, CODEMP, CODTIPOPER, DHTIPOPER, CODPARC, DTNEG, TIPMOV, VLRNOTA) "
                      "VALUES (1, 11, 1, 1, '2026-01-01 00:00:00', 7, '%1', 'V', 100), "
                      "(2, 12, 1, 1, '2026-01-01 00:00:00', 7, '%2', 'V', 220)")
           .arg(d1, d2));
  // The doubled quote is SQL's way of writing one, so the stored lot is L'01. The two sales are 10
  // litres at 10 and 20 litres at 11, and the quantities, prices and variation checked below come
  // from them.
  Exec(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE, CODVOL, QTDNEG, "
                      "VLRUNIT, VLRTOT, VLRDESC, ATUALESTOQUE) VALUES (1, 1, 1, 50, 0, 'L''01', 'LT', 10, 10, 100, 0, -1), "
                      "(2, 1, 1, 50, 0, 'L02', 'LT', 20, 11, 220, 0, -1)"));
  // One row is the company's own stock, 30 with 5 reserved, and the other is tied to partner 9,
  // with 4 and none reserved. The total is 30 + 4 = 34 and the available part is 25 + 4 = 29.
  Exec(QStringLiteral("INSERT INTO TGFEST (CODEMP, CODPROD, CODLOCAL, CONTROLE, CODPARC, ESTOQUE, RESERVADO, TIPO, ATIVO) "
                      "VALUES (1, 50, 0, 'L02', 0, 30, 5, 'P', 'S'), (1, 50, 0, 'L03', 9, 4, 0, 'T', 'S')"));
  Parametro("UTILIZACONTROLE");
  TfrmFCProdParc f(nullptr);
  Marca(f.lstTipMov, QStringLiteral("Venda"));
  f.CarregaProdutos(false, 7, 7);
  f.btnAplicarClick();
  ASSERT_EQ(f.queLista->RecordCount(), 2);  // one row per lot
  EXPECT_EQ(f.gri1CorTitulo(f.queLista->FieldByName(QStringLiteral("TIPMOV"))), 1);
  EXPECT_EQ(f.gri1CorTitulo(f.queLista->FieldByName(QStringLiteral("CONTROLE"))), -1);
  // The stock of the current product: own and others' by default.
  EXPECT_EQ(f.SomaEstoque, Decimal::Inteiro(34));
  EXPECT_EQ(f.SomaDisponivel, Decimal::Inteiro(29));
  // Monthly turnover of the current product (exits).
  f.spiMeses->setValue(2);
  EXPECT_GE(f.queHist->RecordCount(), 1);
  dvtest::Foto(f, "ficha_produtos.png");
  // A lot with a quote is a value like any other.
  f.edtControle->setText(QStringLiteral("L'01"));
  f.btnAplicarClick();
  ASSERT_EQ(f.queLista->RecordCount(), 1);
  EXPECT_DOUBLE_EQ(f.queLista->FieldByName(QStringLiteral("SOMAQTD")).AsFloat(), 10.0);
  // Line by line with the variation against the previous sale: 11 against 10.
  f.edtControle->clear();
  // Ungrouped, each note line is a row of its own, which gives the variation a previous sale to
  // compare with. The two sales have different lots, so the comparison is not confined to one lot.
  f.chkAgrupar->setChecked(false);
  f.chkVariacao->setChecked(true);
  f.btnAplicarClick();
  ASSERT_EQ(f.queLista->RecordCount(), 2);
  ASSERT_TRUE(f.queLista->Locate(QStringLiteral("NRONEG"), {12}));
  EXPECT_DOUBLE_EQ(f.queLista->FieldByName(QStringLiteral("VARIACAO")).AsFloat(), 10.0);
  EXPECT_EQ(f.queLista->FieldByName(QStringLiteral("SOMAQTD")).Text(), QStringLiteral("20,00"));
  // A line in boxes of 5 litres: 4 boxes, and the box's price.
  Exec(QStringLiteral("UPDATE TGFITE SET CODVOL = 'CX' WHERE NUNOTA = 2"));
  // The factory must be in place before the list is applied again, since the conversion to boxes
  // is made while the list loads. The stored quantity stays 20 and the price 11, so the row shows
  // 20 / 5 = 4 boxes at 11 x 5 = 55.
  RegistroDmEst::Registra([] { return new TEstCaixas; });
  f.btnAplicarClick();
  ASSERT_TRUE(f.queLista->Locate(QStringLiteral("NRONEG"), {12}));
  EXPECT_EQ(f.queLista->FieldByName(QStringLiteral("SOMAQTD")).Text(), QStringLiteral("4,00"));
  EXPECT_EQ(f.queLista->FieldByName(QStringLiteral("SOMAVALOR")).Text(), QStringLiteral("55,00"));
  RegistroDmEst::Registra({});
  // Inserting into the note being entered.
  GravadorProd central, resumo;
  // This tag comes back as the parameter of the message sent to the central window, which is how
  // the value 2 is expected there.
  resumo.setProperty("Tag", 2);
  TIncProd inc;
  f.Central = &central;
  f.Resumo = &resumo;
  f.IncProd = &inc;
  // Works on the current row, still note 12 from the Locate above, and needs the three pointers
  // set first.
  f.InserirProdutoCentral();
  EXPECT_EQ(inc.CodProd, 50);
  // The quantity handed over is the stored 20, not the 4 boxes shown in the list.
  EXPECT_DOUBLE_EQ(inc.Quantidade, 20.0);
  ASSERT_EQ(central.recebidas.size(), 1);
  EXPECT_EQ(central.recebidas.first(), qMakePair(ui::MSG_MOSTRA_LANCAMENTO, qint64{2}));
  ASSERT_EQ(resumo.recebidas.size(), 1);
  EXPECT_EQ(resumo.recebidas.first().first, ui::MSG_INCLUI_PRODUTO);
  // A start older than NRODIASNOTA days moves forward to today less those days.
  Exec(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, INTEIRO) VALUES ('NRODIASNOTA', 0, 'I', 2)"));
  // The form already exists when the parameter row is inserted, so its own copy of the limit is
  // set by hand.
  f.NroDiasNota = 2;
  f.intNeg->SetInicio(os::FromQDate(hoje.addDays(-30)));
  EXPECT_EQ(f.Opcoes().DtInicio, hoje.addDays(-2));
}

// The profile grade: the products of the partner's profile he never moved,
// as "G - Perfil" rows (narrowed by a typed product), in every form of the
// list; codes whole and dates as dates on both engines.
TEST_P(PartnerFinanceSheetProdutosTela, GradeDoPerfil) {
  const QString d = QDate::currentDate().addDays(-2).toString(Qt::ISODate);
  Exec(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC, RAZAOSOCIAL, CODPARCMATRIZ, CODTIPPARC) VALUES "
                      "(7, 'CLIENTE', 'C', 7, 3)"));
  Exec(QStringLiteral("INSERT INTO TGFGRU (CODGRUPOPROD, DESCRGRUPOPROD) VALUES (1, 'G')"));
  Exec(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODGRUPOPROD, CODVOL) VALUES (50, 'TINTA', 1, 'LT'), "
                      "(60, 'PINCEL', 1, 'UN'), (70, 'ROLO', 1, 'UN'), (80, 'LIXA', 1, 'UN')"));
  // Products 50, 60 and 70 belong to the partner's profile 3 and 80 to another. As 50 has been
  // sold, the grade should bring 60 and 70 only.
  Exec(QStringLiteral("INSERT INTO TGFGRA (CODPROD, CODTIPPARC) VALUES (50, 3), (60, 3), (70, 3), (80, 4)"));
  Exec(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, NUMNOTA, CODEMP, CODTIPOPER, DHTIPOPER, CODPARC, DTNEG, TIPMOV, VLRNOTA) "
                      "VALUES (1, 11, 1, 1, '2026-01-01 00:00:00', 7, '%1', 'V', 100)")
           .arg(d));
  Exec(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE, CODVOL, QTDNEG, "
                      "VLRUNIT, VLRTOT, VLRDESC, ATUALESTOQUE) VALUES (1, 1, 1, 50, 0, ' ', 'LT', 10, 10, 100, 0, -1)"));
  TfrmFCProdParc f(nullptr);
  Marca(f.lstTipMov, QStringLiteral("Venda"));
  Marca(f.lstTipMov, QStringLiteral("Perfil"));
  f.CarregaProdutos(false, 7, 7);
  const QString hoje = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
  // The four combinations select different sets of columns, and in each of them the grade half has
  // to match the movements half for the UNION to run.
  for (const bool agrupar : {true, false})
    for (const bool vendedor : {true, false}) {
      f.chkAgrupar->setChecked(agrupar);
      f.popAgruparVendedor->setChecked(vendedor);
      f.btnAplicarClick();
      EXPECT_EQ(Coluna(*f.queLista, "TIPMOV"), (QStringList{QStringLiteral("G - Perfil"), QStringLiteral("G - Perfil"),
                                                            QStringLiteral("V - Venda")}))
          << agrupar << vendedor;
      // The order by TIPMOV says nothing about the two grade rows between themselves, so the codes
      // are sorted before comparing. As text they also prove that no decimals are shown.
      QStringList codigos = Coluna(*f.queLista, "CODPROD");
      std::sort(codigos.begin(), codigos.end());
      EXPECT_EQ(codigos, (QStringList{QStringLiteral("50"), QStringLiteral("60"), QStringLiteral("70")}));
      // A grade row has no sale behind it, so it carries today's date; only the third row has the
      // date of a note.
      EXPECT_EQ(Coluna(*f.queLista, "PRIMDTNEG"),
                (QStringList{hoje, hoje, QDate::currentDate().addDays(-2).toString(QStringLiteral("dd/MM/yyyy"))}));
    }
  dvtest::Foto(f, "ficha_produtos_perfil.png");
  // A typed product narrows the grade rows too.
  f.edtProduto->setText(QStringLiteral("60"));
  f.btnAplicarClick();
  EXPECT_EQ(Coluna(*f.queLista, "TIPMOV"), QStringList{QStringLiteral("G - Perfil")});
  // Without "Perfil", only what was moved.
  f.edtProduto->clear();
  // Marca can only tick, so the item is found and unticked here.
  for (int i = 0; i < f.lstTipMov->count(); ++i)
    if (f.lstTipMov->item(i)->text() == QLatin1String("Perfil")) f.lstTipMov->item(i)->setCheckState(Qt::Unchecked);
  f.btnAplicarClick();
  EXPECT_EQ(Coluna(*f.queLista, "CODPROD"), QStringList{QStringLiteral("50")});
}

// The lot input follows the product's control kind; a lot typed before the
// product counts; locations by UTILIZALOCAL and the product's USALOCAL; the
// lot's attributes in the list's hint with LOTEINFO.
TEST_P(PartnerFinanceSheetProdutosTela, ControleLocalEDica) {
  Parametro("UTILIZACONTROLE");
  Parametro("UTILIZALOCAL");
  Parametro("LOTEINFO");
  Exec(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, TEXTO) VALUES ('DESCRLOCAL', 0, 'T', 'Depósito')"));
  const QString d = QDate::currentDate().addDays(-2).toString(Qt::ISODate);
  Exec(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC, RAZAOSOCIAL, CODPARCMATRIZ) VALUES (7, 'CLIENTE', 'C', 7)"));
  Exec(QStringLiteral("INSERT INTO TGFGRU (CODGRUPOPROD, DESCRGRUPOPROD) VALUES (1, 'G')"));
  // The four products cover lot, date, list and no control. The line break inside LISCONTEST
  // separates the choices of the list, and only product 52 has locations turned off.
  Exec(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODGRUPOPROD, CODVOL, TIPCONTEST, TITCONTEST, LISCONTEST, "
                      "USALOCAL) VALUES (50, 'TINTA', 1, 'LT', 'L', NULL, NULL, 'S'), "
                      "(51, 'VACINA', 1, 'UN', 'V', NULL, NULL, 'S'), (52, 'CAMISA', 1, 'UN', 'S', 'Cor', 'AZUL\nVERDE', 'N'), "
                      "(53, 'PARAFUSO', 1, 'UN', 'N', NULL, NULL, 'S')"));
  Exec(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, NUMNOTA, CODEMP, CODTIPOPER, DHTIPOPER, CODPARC, DTNEG, TIPMOV, VLRNOTA) "
                      "VALUES (1, 11, 1, 1, '2026-01-01 00:00:00', 7, '%1', 'V', 100)")
           .arg(d));
  // The lot of a product controlled by date is stored as text in day, month and year form, so the
  // date input has to produce exactly that text to find it.
  Exec(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE, CODVOL, QTDNEG, "
                      "VLRUNIT, VLRTOT, VLRDESC, ATUALESTOQUE) VALUES (1, 1, 1, 50, 1201, 'L02', 'LT', 10, 10, 100, 0, -1), "
                      "(1, 2, 1, 50, 1201, 'L03', 'LT', 1, 10, 10, 0, -1), "
                      "(1, 3, 1, 51, 0, '05/03/2027', 'UN', 2, 5, 10, 0, -1), (1, 4, 1, 52, 0, 'VERDE', 'UN', 3, 5, 15, 0, -1)"));
  // TCIEST defines the titles and types of a product's attributes, and TGFLOT holds their values
  // for a company, location and lot. Both are needed for the hint checked below.
  Exec(QStringLiteral("INSERT INTO TCIEST (CODPROD, TITULO, TIPO) VALUES (50, 'Lacrado', 'L'), (50, 'Validade', 'D')"));
  Exec(QStringLiteral("INSERT INTO TGFLOT (CODPROD, CODEMP, CODLOCAL, CONTROLE, TITULO, LOGICO, DATA) VALUES "
                      "(50, 1, 1201, 'L02', 'Lacrado', 'S', NULL), (50, 1, 1201, 'L02', 'Validade', NULL, '2027-03-05 00:00:00')"));
  // The mask splits the four digits of a location, so the stored 1201 is shown as 1.2.01, and the
  // same text typed in the filter must turn back into 1201.
  dm->HierLocal = {QStringLiteral("9.9.99"), 4};
  TfrmFCProdParc f(nullptr);
  Marca(f.lstTipMov, QStringLiteral("Venda"));
  f.CarregaProdutos(false, 7, 7);
  EXPECT_FALSE(f.edtLocal->isHidden());
  EXPECT_EQ(f.lblLocal->text(), QString::fromUtf8("Depósito"));
  // A lot typed before the product is chosen counts, and stays for a lot product.
  f.edtControle->setText(QStringLiteral("L02"));
  EXPECT_EQ(f.Opcoes().Controle, QStringLiteral("L02"));
  f.edtProduto->setText(QStringLiteral("50"));
  // Setting the text from code does not move the focus, so the exit handler is called by hand. It
  // is the step that reads the product and switches the lot and location inputs.
  f.edtProdutoExit();
  EXPECT_EQ(f.lblControle->text(), QStringLiteral("Lote:"));
  f.btnAplicarClick();
  ASSERT_EQ(f.queLista->RecordCount(), 1);
  EXPECT_EQ(f.queLista->FieldByName(QStringLiteral("CODLOCALORIG")).Text(), QStringLiteral("1.2.01"));
  EXPECT_EQ(f.gri1->toolTip(), QStringLiteral("Lote=L02\nLacrado=Sim\nValidade=05/03/2027"));
  // A location typed through its mask.
  f.edtLocal->setText(QStringLiteral("1.2.01"));
  EXPECT_EQ(f.Opcoes().CodLocal, 1201);
  f.edtLocal->clear();
  // A product whose lots are dates filters by the date's text.
  f.edtProduto->setText(QStringLiteral("51"));
  f.edtProdutoExit();
  EXPECT_EQ(f.lblControle->text(), QStringLiteral("Data:"));
  EXPECT_FALSE(f.dtControle->isHidden());
  EXPECT_TRUE(f.edtControle->isHidden());
  f.dtControle->SetValue(os::FromQDate(QDate(2027, 3, 5)));
  f.btnAplicarClick();
  ASSERT_EQ(f.queLista->RecordCount(), 1);
  EXPECT_EQ(f.gri1->toolTip(), QString());  // not a lot product
  // A list of lots; the product keeps no locations: the box is off and empty.
  f.edtLocal->setText(QStringLiteral("9"));
  f.edtProduto->setText(QStringLiteral("52"));
  f.edtProdutoExit();
  EXPECT_EQ(f.lblControle->text(), QStringLiteral("Cor:"));
  // The two lots of the product come after one extra entry at the top, so index 2 is VERDE.
  ASSERT_EQ(f.cbControle->count(), 3);
  EXPECT_FALSE(f.edtLocal->isEnabled());
  EXPECT_TRUE(f.edtLocal->text().isEmpty());
  f.cbControle->setCurrentIndex(2);
  EXPECT_EQ(f.Opcoes().Controle, QStringLiteral("VERDE"));
  // A code of -1 means no location filter, since 0 is a location code that notes and stock rows do
  // use.
  EXPECT_EQ(f.Opcoes().CodLocal, -1);
  // No lots: the box is off and nothing is filtered.
  f.edtProduto->setText(QStringLiteral("53"));
  f.edtProdutoExit();
  EXPECT_FALSE(f.edtControle->isEnabled());
  EXPECT_EQ(f.Opcoes().Controle, QString());
  dvtest::Foto(f, "ficha_produtos_controle.png");
}

// Without lots or locations in use their inputs and stock columns go.
TEST_P(PartnerFinanceSheetProdutosTela, SemControleNemLocal) {
  Exec(QStringLiteral("INSERT INTO TGFGRU (CODGRUPOPROD, DESCRGRUPOPROD) VALUES (1, 'G')"));
  Exec(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODGRUPOPROD, CODVOL) VALUES (50, 'TINTA', 1, 'LT')"));
  Exec(QStringLiteral("INSERT INTO TGFEST (CODEMP, CODPROD, CODLOCAL, CONTROLE, CODPARC, ESTOQUE, RESERVADO, TIPO, ATIVO) "
                      "VALUES (1, 50, 0, ' ', 0, 30, 5, 'P', 'S')"));
  // No parameter is set for lots or locations here, which leaves both features off when the form
  // is created.
  TfrmFCProdParc f(nullptr);
  EXPECT_TRUE(f.edtControle->isHidden());
  EXPECT_TRUE(f.edtLocal->isHidden());
  // Text put into the hidden inputs must not reach the options, or the list would be filtered by
  // something the user cannot see.
  f.edtControle->setText(QStringLiteral("L1"));
  f.edtLocal->setText(QStringLiteral("5"));
  EXPECT_EQ(f.Opcoes().Controle, QString());
  EXPECT_EQ(f.Opcoes().CodLocal, -1);
  f.edtProduto->setText(QStringLiteral("50"));
  f.AbreEstoque();
  ASSERT_TRUE(f.queEstoque->Active());
  EXPECT_FALSE(f.queEstoque->FieldByName(QStringLiteral("CODLOCAL")).Visible);
  EXPECT_FALSE(f.queEstoque->FieldByName(QStringLiteral("CONTROLE")).Visible);
}

// Items with the measurement extra columns: always line by line, the extra
// columns listed with their labels, sortable but for a memo, and the
// profile grade still matching them.
TEST_P(PartnerFinanceSheetProdutosTela, ColunasAdicionaisDosItens) {
  // The physical columns alone are not enough: the dictionary rows below, tied together by number
  // 904, give them their labels, types and order. In the list they appear under the prefix ITE.
  Exec(QStringLiteral("ALTER TABLE TGFITE ADD AD_CODPRODPA INTEGER"));
  Exec(QStringLiteral("ALTER TABLE TGFITE ADD AD_OBSITE TEXT"));
  Exec(QStringLiteral("INSERT INTO TSITAB (NUTABSIS, CODTABELA, NOMETAB) VALUES (904, 'TGFITE', 'Itens')"));
  Exec(QStringLiteral("INSERT INTO TSICOL (NUTABSIS, CODCOLUNA, NOMECOLUNA, TAMCAMPO, TIPO, ORDEM) VALUES "
                      "(904, 'AD_CODPRODPA', 'Produto acabado', 10, 'G', 1), (904, 'AD_OBSITE', 'Observação', 0, 'Y', 2)"));
  // The column catalogue and the extra fields may have been loaded before the new columns existed.
  // Both are dropped before the form is created, because it decides then whether the items have
  // extra columns.
  dm->dba.Catalog().Invalidate();
  LiberaCamposAdicionais();
  const QString d = QDate::currentDate().addDays(-2).toString(Qt::ISODate);
  Exec(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC, RAZAOSOCIAL, CODPARCMATRIZ, CODTIPPARC) VALUES "
                      "(7, 'CLIENTE', 'C', 7, 3)"));
  Exec(QStringLiteral("INSERT INTO TGFGRU (CODGRUPOPROD, DESCRGRUPOPROD) VALUES (1, 'G')"));
  Exec(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODGRUPOPROD, CODVOL) VALUES (50, 'TINTA', 1, 'LT'), "
                      "(60, 'PINCEL', 1, 'UN')"));
  Exec(QStringLiteral("INSERT INTO TGFGRA (CODPROD, CODTIPPARC) VALUES (60, 3)"));
  Exec(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, NUMNOTA, CODEMP, CODTIPOPER, DHTIPOPER, CODPARC, DTNEG, TIPMOV, VLRNOTA) "
                      "VALUES (1, 11, 1, 1, '2026-01-01 00:00:00', 7, '%1', 'V', 100)")
           .arg(d));
  // The two lines share product and lot, so grouping would merge them into one row. The first
  // holds 900 and the second 100, the reverse of ascending order, so a sort that did nothing would
  // be noticed.
  Exec(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE, CODVOL, QTDNEG, "
                      "VLRUNIT, VLRTOT, VLRDESC, ATUALESTOQUE, AD_CODPRODPA, AD_OBSITE) VALUES "
                      "(1, 1, 1, 50, 0, ' ', 'LT', 10, 10, 100, 0, -1, 900, 'x'), "
                      "(1, 2, 1, 50, 0, ' ', 'LT', 5, 10, 50, 0, -1, 100, 'y')"));
  TfrmFCProdParc f(nullptr);
  EXPECT_TRUE(f.ComExtras);
  EXPECT_TRUE(f.chkAgrupar->isHidden());
  Marca(f.lstTipMov, QStringLiteral("Venda"));
  f.CarregaProdutos(false, 7, 7);
  f.btnAplicarClick();
  ASSERT_EQ(f.queLista->RecordCount(), 2);  // line by line
  EXPECT_EQ(f.queLista->FieldByName(QStringLiteral("ITEAD_CODPRODPA")).DisplayLabel, QStringLiteral("Produto acabado"));
  f.gri1TitleClick(QStringLiteral("ITEAD_CODPRODPA"));
  EXPECT_EQ(Coluna(*f.queLista, "NRONEG"), (QStringList{QStringLiteral("11"), QStringLiteral("11")}));
  // Reading the column left the dataset at its end, so it returns to the first row before the
  // sorted value is checked.
  f.queLista->First();
  EXPECT_DOUBLE_EQ(f.queLista->FieldByName(QStringLiteral("ITEAD_CODPRODPA")).AsFloat(), 100.0);
  // The column has type Y in the dictionary, a memo, so a click on its title gives a message
  // instead of sorting.
  EXPECT_EQ(dvtest::MensagemDe([&] { f.gri1TitleClick(QStringLiteral("ITEAD_OBSITE")); }),
            QString::fromUtf8("Impossível ordenar por este campo !"));
  // The grade selects a placeholder for each extra column.
  Marca(f.lstTipMov, QStringLiteral("Perfil"));
  f.btnAplicarClick();
  // The two note lines plus product 60, which is in the profile and was never sold.
  EXPECT_EQ(f.queLista->RecordCount(), 3);
  // Locate compares the stored value, the single letter G, while the grid shows it as "G -
  // Perfil".
  ASSERT_TRUE(f.queLista->Locate(QStringLiteral("TIPMOV"), {QStringLiteral("G")}));
  EXPECT_DOUBLE_EQ(f.queLista->FieldByName(QStringLiteral("ITEAD_CODPRODPA")).AsFloat(), 0.0);
}

// Supplies the database engines for the TEST_P cases of this fixture, which need such an
// instantiation to run. The two plain TEST cases above use no database and run once.
DV_DB_TEST_SUITE(PartnerFinanceSheetProdutosTela);

}  // namespace
