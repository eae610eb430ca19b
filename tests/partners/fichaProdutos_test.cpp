// The partner card's products sheet: the monthly window, the kinds and
// operation-type groups, the lot bound as a value (a quote in it included),
// the look-back limit, the turnover of a user who sees only purchases, the
// price variation, and on both engines the list grouped and line by line,
// the stock and turnover of the current product, and the insertion of a
// product into the note being entered, recorded by a test shell.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>

#include "base/DmTSI.h"
#include "base/forms/intervalos.h"
#include "base/servicos/TIncProd.h"
#include "base/servicos/dmEst.h"
#include "commercial/partners/fichaProdutos.h"
#include "commercial/partners/frmProdParc.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "platform/ui/Mensagens.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/Erros.h"
#include "tests/support/Fotos.h"

namespace {

using namespace fichaProdutos;
using num::Decimal;

QString TextoSqlProd(const fichaFin::TSql& s) { return s.Linhas.join(QLatin1Char('\n')); }

TEST(PartnerFinanceSheetProdutos, MesesGruposELote) {
  EXPECT_EQ(InicioGiro(QDate(2026, 3, 18), 4), QDate(2025, 12, 1));
  EXPECT_EQ(InicioGiro(QDate(2026, 3, 18), 1), QDate(2026, 3, 1));
  EXPECT_EQ(InicioGiro(QDate(2026, 1, 31), 13), QDate(2025, 1, 1));

  TOpcoesProdutos o;
  EXPECT_EQ(dvtest::MensagemDe([&] { SqlLista(o); }), QStringLiteral("É obrigatória a escolha de pelo menos um Tipo de Movimento."));
  o.Perfil = true;
  EXPECT_FALSE(TextoSqlProd(SqlLista(o)).contains(QLatin1String("CAB.TIPMOV IN")));
  o.TipMov = {QStringLiteral("V"), QStringLiteral("D")};
  o.TotalGrupos = 3;
  o.Grupos = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
  EXPECT_FALSE(TextoSqlProd(SqlLista(o)).contains(QLatin1String("TPO.GRUPO")));  // every group: no condition
  o.Grupos = {QStringLiteral("SEM GRUPO")};
  fichaFin::TSql s = SqlLista(o);
  EXPECT_TRUE(TextoSqlProd(s).contains(QLatin1String("AND (TPO.GRUPO IS NULL OR TPO.GRUPO IN (:GRUPO0))")));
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
  const QString giro = TextoSqlProd(SqlGiro(o, 5, QDate(2025, 12, 1)));
  EXPECT_TRUE(giro.contains(QLatin1String("AND CAB.DTNEG <= :DTFIMGIRO")));
  EXPECT_TRUE(giro.contains(QLatin1String("AND ITE.ATUALESTOQUE = 1")));
  EXPECT_EQ(OrdemValida(QStringLiteral("SOMAQTD; DROP TABLE TGFITE"), true), QStringLiteral("TIPMOV"));
  EXPECT_EQ(Variacao(Decimal::Inteiro(110), Decimal::Inteiro(100)), Decimal::Inteiro(10));
  EXPECT_EQ(Variacao(Decimal::Inteiro(110), Decimal()), Decimal());
  const QList<TMes> meses = SomaMensal({{QDate(2026, 2, 3), 1, Decimal::Inteiro(2), Decimal::Inteiro(20)},
                                        {QDate(2026, 2, 20), 1, Decimal::Inteiro(3), Decimal::Inteiro(30)},
                                        {QDate(2026, 3, 1), -1, Decimal::Inteiro(1), Decimal::Inteiro(15)},
                                        {QDate(2026, 3, 2), 1, Decimal::Inteiro(1), Decimal::Inteiro(9)}});
  ASSERT_EQ(meses.size(), 3);
  EXPECT_EQ(meses[0].Mes, QDate(2026, 3, 1));  // entries first, newest month first
  EXPECT_EQ(meses[1].Qtd, Decimal::Inteiro(5));
  EXPECT_EQ(meses[2].AtualEstoque, -1);
}

class GravadorProd : public QWidget, public ui::TReceptorMensagens {
 public:
  bool RecebeMensagem(int m, QWidget*) override {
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
    RegistroDmEst::Registra({});
    DmTSITest::TearDown();
  }
  void Exec(const QString& sql) { Db().ExecSQL(sql); }
  static void Marca(QListWidget* l, const QString& texto) {
    for (int i = 0; i < l->count(); ++i)
      if (l->item(i)->text() == texto) l->item(i)->setCheckState(Qt::Checked);
  }
};

TEST_P(PartnerFinanceSheetProdutosTela, ListaGiroEstoqueECentral) {
  const QDate hoje = QDate::currentDate();
  const QString d1 = hoje.addDays(-3).toString(Qt::ISODate), d2 = hoje.addDays(-1).toString(Qt::ISODate);
  Exec(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC, RAZAOSOCIAL, CODPARCMATRIZ) VALUES (7, 'CLIENTE', 'C', 7)"));
  Exec(QStringLiteral("INSERT INTO TGFGRU (CODGRUPOPROD, DESCRGRUPOPROD) VALUES (1, 'G')"));
  Exec(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODGRUPOPROD, CODVOL) VALUES (50, 'TINTA', 1, 'LT')"));
  Exec(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, NUMNOTA, CODEMP, CODTIPOPER, DHTIPOPER, CODPARC, DTNEG, TIPMOV, VLRNOTA) "
                      "VALUES (1, 11, 1, 1, '2026-01-01 00:00:00', 7, '%1', 'V', 100), "
                      "(2, 12, 1, 1, '2026-01-01 00:00:00', 7, '%2', 'V', 220)")
           .arg(d1, d2));
  Exec(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE, CODVOL, QTDNEG, "
                      "VLRUNIT, VLRTOT, VLRDESC, ATUALESTOQUE) VALUES (1, 1, 1, 50, 0, 'L''01', 'LT', 10, 10, 100, 0, -1), "
                      "(2, 1, 1, 50, 0, 'L02', 'LT', 20, 11, 220, 0, -1)"));
  Exec(QStringLiteral("INSERT INTO TGFEST (CODEMP, CODPROD, CODLOCAL, CONTROLE, CODPARC, ESTOQUE, RESERVADO, TIPO, ATIVO) "
                      "VALUES (1, 50, 0, 'L02', 0, 30, 5, 'P', 'S'), (1, 50, 0, 'L03', 9, 4, 0, 'T', 'S')"));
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
  f.chkAgrupar->setChecked(false);
  f.chkVariacao->setChecked(true);
  f.btnAplicarClick();
  ASSERT_EQ(f.queLista->RecordCount(), 2);
  ASSERT_TRUE(f.queLista->Locate(QStringLiteral("NRONEG"), {12}));
  EXPECT_DOUBLE_EQ(f.queLista->FieldByName(QStringLiteral("VARIACAO")).AsFloat(), 10.0);
  EXPECT_EQ(f.queLista->FieldByName(QStringLiteral("SOMAQTD")).Text(), QStringLiteral("20,00"));
  // A line in boxes of 5 litres: 4 boxes, and the box's price.
  Exec(QStringLiteral("UPDATE TGFITE SET CODVOL = 'CX' WHERE NUNOTA = 2"));
  RegistroDmEst::Registra([] { return new TEstCaixas; });
  f.btnAplicarClick();
  ASSERT_TRUE(f.queLista->Locate(QStringLiteral("NRONEG"), {12}));
  EXPECT_EQ(f.queLista->FieldByName(QStringLiteral("SOMAQTD")).Text(), QStringLiteral("4,00"));
  EXPECT_EQ(f.queLista->FieldByName(QStringLiteral("SOMAVALOR")).Text(), QStringLiteral("55,00"));
  RegistroDmEst::Registra({});
  // Inserting into the note being entered.
  GravadorProd central, resumo;
  resumo.setProperty("Tag", 2);
  TIncProd inc;
  f.Central = &central;
  f.Resumo = &resumo;
  f.IncProd = &inc;
  f.InserirProdutoCentral();
  EXPECT_EQ(inc.CodProd, 50);
  EXPECT_DOUBLE_EQ(inc.Quantidade, 20.0);
  ASSERT_EQ(central.recebidas.size(), 1);
  EXPECT_EQ(central.recebidas.first(), qMakePair(ui::MSG_MOSTRA_LANCAMENTO, qint64{2}));
  ASSERT_EQ(resumo.recebidas.size(), 1);
  EXPECT_EQ(resumo.recebidas.first().first, ui::MSG_INCLUI_PRODUTO);
  // A start older than NRODIASNOTA days moves forward to today less those days.
  Exec(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, INTEIRO) VALUES ('NRODIASNOTA', 0, 'I', 2)"));
  f.NroDiasNota = 2;
  f.intNeg->SetInicio(os::FromQDate(hoje.addDays(-30)));
  EXPECT_EQ(f.Opcoes().DtInicio, hoje.addDays(-2));
}

DV_DB_TEST_SUITE(PartnerFinanceSheetProdutosTela);

}  // namespace
