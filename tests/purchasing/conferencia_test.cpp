// The check of orders and notes by bar code: the reading rules as tables
// (alternative-unit factors, composite codes, weight labels, the spread of a
// count over items, the weight summary, when a piece code is read), and the
// window over a real database: a partial count recorded and left
// unapproved, a full one approved, the refusal of a partial sales order
// with nothing written, the several-notes spread, composite codes, the
// earlier check cleared only by OK, a failure after the links, and two
// workstations recording the same order at once.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <QToolButton>

#include "base/conversoes.h"
#include "base/servicos/IDmSuvinil.h"
#include "base/servicos/IFrmConsPreEst.h"
#include "commercial/noteheader/frmModImpNota.h"
#include "commercial/purchasing/navegadorGrade.h"
#include "platform/db/Connection.h"
#include "platform/ui/ClassRegistry.h"
#include "base/ean13.h"
#include "base/security/senha.h"
#include "commercial/purchasing/conferenciaBarras.h"
#include "commercial/purchasing/frmConPecas.h"
#include "commercial/purchasing/frmConfPedLocal.h"
#include "commercial/purchasing/conferenciaLocal.h"
#include "commercial/purchasing/frmConfereFLV.h"
#include "finance/dmGeraFin.h"
#include "base/servicos/IDmNumeracao.h"
#include "commercial/purchasing/frmConferencia.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Estacoes.h"
#include "tests/support/Fotos.h"
#include "base/componentes/PesqEdit.h"

namespace {

using num::Decimal;
using namespace confbarras;

Decimal DecConf(const char* t) { return *Decimal::DeTexto(QString::fromLatin1(t)); }

// ---- the reading rules ------------------------------------------------------------

TEST(OrderCheckingRules, AlternativeUnitFactors) {
  struct Caso {
    const char* volProd;
    const char* volUnid;
    const char* quantidade;
    const char* tipo;
    const char* fator;
  };
  const Caso casos[] = {{"UN", "CX", "4", "D", "0.25"},       {"UN", "CX", "4", "M", "4"},
                        {"UN", "CX", "4", " ", "4"},          {"UN", "UN", "4", "D", "1"},
                        {"UN", "CX", "1", "D", "1"},          {"KG", "G", "3", "D", "0.333333333"}};
  for (const Caso& c : casos)
    EXPECT_EQ(FatorUnidade(QString::fromLatin1(c.volProd), QString::fromLatin1(c.volUnid), DecConf(c.quantidade),
                           QString::fromLatin1(c.tipo)),
              DecConf(c.fator))
        << c.volUnid << " " << c.quantidade << " " << c.tipo;
  // Three thirds make the unit within the comparison's six places; a
  // fourth passes the pending quantity.
  const Decimal terco = FatorUnidade(QStringLiteral("KG"), QStringLiteral("G"), DecConf("3"), QStringLiteral("D"));
  EXPECT_TRUE(Iguais(terco + terco + terco, DecConf("1")));
  EXPECT_TRUE(DentroDoPendente(DecConf("1"), Decimal(), terco + terco + terco));
  EXPECT_FALSE(DentroDoPendente(DecConf("1"), Decimal(), terco + terco + terco + terco));
  EXPECT_FALSE(DentroDoPendente(DecConf("3"), DecConf("1"), DecConf("-2")));
}

TEST(OrderCheckingRules, CompositeCodes) {
  const QString codigo = QStringLiteral("7890000000010") + QStringLiteral("000123") + QStringLiteral("XXXXXXXXXXX");
  ASSERT_EQ(codigo.size(), 30);
  const auto c = CodigoComposto(codigo);
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c->Codigo, QStringLiteral("7890000000010"));
  EXPECT_EQ(c->Lote, 123);
  // 29 characters: an ordinary code.
  EXPECT_FALSE(CodigoComposto(codigo.left(29)).has_value());
  EXPECT_EQ(dvtest::MensagemDe([&] { CodigoComposto(QStringLiteral("7890000000010") + QStringLiteral("00A123") + codigo.mid(19)); }),
            QString::fromUtf8("Lote não previsto nos pedidos."));
}

QString EtiquetaComDigito(const QString& doze) { return doze + QString::number(DigitoEAN13(doze)); }

TEST(OrderCheckingRules, WeightLabels) {
  // Company 1, product 05, control 123, 1.234 kg and 12.345 kg: one key.
  const TEtiquetaPeso a = EtiquetaPeso(EtiquetaComDigito(QStringLiteral("210512301234")));
  EXPECT_EQ(a.CodEmp, 1);
  EXPECT_EQ(a.CodProd, 5);
  EXPECT_EQ(a.Controle, QStringLiteral("123"));
  EXPECT_EQ(a.Peso, DecConf("1.234"));
  const TEtiquetaPeso b = EtiquetaPeso(EtiquetaComDigito(QStringLiteral("210512312345")));
  EXPECT_EQ(b.Peso, DecConf("12.345"));
  EXPECT_EQ(a.Chave, b.Chave);
  EXPECT_EQ(a.Chave, QStringLiteral("105123"));
  struct Caso {
    QString codigo;
    const char* mensagem;
  };
  QString digitoErrado = EtiquetaComDigito(QStringLiteral("210512301234"));
  digitoErrado[12] = QChar(u'0' + (digitoErrado.at(12).digitValue() + 1) % 10);
  const Caso casos[] = {
      {QStringLiteral("210512301234"), "O tamanho do código de barras para produto com peso deve ser 13 caracteres."},
      {digitoErrado, "A formação do código de barras para produto com peso está incorreta."},
      {QStringLiteral("2X05123012345"), "A formação do código de barras para produto com peso está incorreta."},
      {QStringLiteral("2105   012345"), "Código de barras para produto com peso não pode ter o \"Controle\" em branco."}};
  for (const Caso& c : casos)
    EXPECT_EQ(dvtest::MensagemDe([&] { EtiquetaPeso(c.codigo); }), QString::fromUtf8(c.mensagem)) << c.codigo.toStdString();
}

TEST(OrderCheckingRules, WeightSummaryAndPieceReadings) {
  // Ordered 10 kg with a 5 % loss: up to 10.5 kg passes.
  EXPECT_TRUE(ResumoPeso(DecConf("10.5"), DecConf("10"), DecConf("5"), true, true).Situacao.isEmpty());
  const TResumoPeso maior = ResumoPeso(DecConf("10.6"), DecConf("10"), DecConf("5"), true, true);
  EXPECT_EQ(maior.Situacao, QStringLiteral("Quantidade a maior"));
  EXPECT_EQ(maior.QtdDif, DecConf("0.1"));
  EXPECT_EQ(ResumoPeso(DecConf("10.1"), DecConf("10"), DecConf("5"), false, true).Situacao, QStringLiteral("Quantidade a maior"));
  const TResumoPeso menor = ResumoPeso(DecConf("8"), DecConf("10"), DecConf("5"), true, true);
  EXPECT_EQ(menor.Situacao, QStringLiteral("Quantidade a menor"));
  EXPECT_EQ(menor.QtdDif, DecConf("-2"));
  EXPECT_TRUE(ResumoPeso(DecConf("8"), DecConf("10"), DecConf("0"), false, false).Situacao.isEmpty());
  // A piece code is read at Enter or at the exact length, never before.
  EXPECT_FALSE(LeituraPronta(QStringLiteral("12345678901"), 12, false));
  EXPECT_TRUE(LeituraPronta(QStringLiteral("123456789012"), 12, false));
  EXPECT_TRUE(LeituraPronta(QStringLiteral("1234567"), 12, true));
  EXPECT_FALSE(LeituraPronta(QStringLiteral("  "), 12, true));
}

TEST(OrderCheckingRules, ACountSpreadOverItems) {
  // 7 over items of 5 and 5: links 5 and 2, the second item 3 short.
  QList<TItemPendente> itens = {{1, 1, DecConf("5"), {}, {}, false}, {2, 1, DecConf("5"), {}, {}, false}};
  TDistribuicao d = Distribui(DecConf("7"), itens, false, false);
  ASSERT_EQ(d.Ligacoes.size(), 2);
  EXPECT_EQ(d.Ligacoes[0].Qtd, DecConf("5"));
  EXPECT_EQ(d.Ligacoes[1].Qtd, DecConf("2"));
  ASSERT_EQ(d.Visitas.size(), 2);
  EXPECT_EQ(d.Visitas[0].NaoConferida, Decimal());
  EXPECT_EQ(d.Visitas[1].NaoConferida, DecConf("3"));
  // A second line of the same product never serves the settled items
  // again; without cuts it fills what is still free of them.
  TDistribuicao e = Distribui(DecConf("5"), itens, false, false);
  EXPECT_TRUE(e.Ligacoes.isEmpty());
  TDistribuicao f = Distribui(DecConf("5"), itens, true, true);
  ASSERT_EQ(f.Ligacoes.size(), 1);
  EXPECT_EQ(f.Ligacoes[0].Qtd, DecConf("3"));
  // Earlier links count as taken; a line of 0 still settles its item.
  QList<TItemPendente> outro = {{3, 1, DecConf("10"), DecConf("4"), {}, false}};
  TDistribuicao g = Distribui(Decimal(), outro, false, false);
  EXPECT_TRUE(g.Ligacoes.isEmpty());
  ASSERT_EQ(g.Visitas.size(), 1);
  EXPECT_EQ(g.Visitas[0].NaoConferida, DecConf("6"));
}

TEST(OrderCheckingRules, LocationRanges) {
  struct Caso {
    qint64 base;
    qint64 inicio, fim;
  };
  // Mask of levels 1, 2 and 4 digits, width 7.
  const Caso casos[] = {{1020000, 1020000, 1029999}, {1000000, 1000000, 1999999}, {1020003, 1020003, 1020003}};
  for (const Caso& c : casos) {
    const TFaixaLocal f = FaixaLocal(c.base, 7, QStringLiteral("9.99.9999;0"));
    EXPECT_EQ(f.Inicio, c.inicio) << c.base;
    EXPECT_EQ(f.Fim, c.fim) << c.base;
  }
}

// ---- the window over a database ---------------------------------------------------

class OrderChecking : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    TSomConferencia::Define(std::make_unique<Silencio>());
    Exec("INSERT INTO TGFPRO (CODPROD, DESCRPROD, REFERENCIA, CODVOL, CONFERE, USOPROD) VALUES"
         " (10, 'PARAFUSO', 'PAR-10', 'UN', 'S', 'R'), (11, 'PREGO', 'PRE-11', 'UN', 'S', 'R'), (12, 'LUVA', 'LUV-12', 'UN', 'N', 'R')");
    Exec("INSERT INTO TGFEST (CODEMP, CODPROD, CODLOCAL, CONTROLE, CODPARC, STATUSLOTE, CODBARRA, ESTOQUE, RESERVADO) VALUES"
         " (1, 10, 0, ' ', 0, 'N', '7890000000010', 100, 0), (1, 10, 0, ' ', 0, 'B', '7890000000010', 5, 0),"
         " (1, 11, 0, ' ', 0, 'N', '7890000000011', 100, 0), (1, 12, 0, ' ', 0, 'N', '7890000000012', 100, 0)");
    Exec("INSERT INTO TGFVOA (CODPROD, CODVOL, CONTROLE, QUANTIDADE, DIVIDEMULTIPLICA, CODBARRA) VALUES"
         " (11, 'CX', ' ', 4, 'D', '1790000000011')");
    Exec("INSERT INTO TGFBAR (CODBARRA, CODPROD) VALUES ('EXTRA-10', 10)");
    Nota(1, "O", 100);
    Item(1, 1, 10, 10);
  }
  void TearDown() override {
    TConferenciaPedidos::AposLigacoes = nullptr;
    TSomConferencia::Define(nullptr);
    DmTSITest::TearDown();
  }
  struct Silencio : TSomConferencia {
    void Toca(const QString&) override {}
  };
  void Exec(const char* sql) { dm->dba.ExecSQL(QString::fromUtf8(sql)); }
  void Exec(const QString& sql) { dm->dba.ExecSQL(sql); }
  QVariant Valor(const char* sql) { return dm->dba.SelectValue(QString::fromUtf8(sql)); }
  void Nota(qint64 nuNota, const char* tipMov, double vlrNota) {
    Exec(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, STATUSNOTA, CODPARC, NUMNOTA, VLRNOTA,"
                        " APROVADO) VALUES (%1, 1, 1, '2026-01-01 00:00:00', '%2', 'A', 0, %3, %4, 'N')")
             .arg(nuNota)
             .arg(QString::fromLatin1(tipMov))
             .arg(nuNota + 50)
             .arg(vlrNota));
  }
  void Item(qint64 nuNota, int seq, int codProd, double qtd) {
    Exec(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE, QTDNEG, QTDENTREGUE,"
                        " PENDENTE, USOPROD, TERCEIROS, CODVOL) VALUES (%1, %2, 1, %3, 0, ' ', %4, 0, 'S', 'R', 'N', 'UN')")
             .arg(nuNota)
             .arg(seq)
             .arg(codProd)
             .arg(qtd));
  }
  void Parametro(const char* chave, const char* coluna, const QString& valor) {
    Exec(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, %1) VALUES ('%2', 0, '%3')")
             .arg(QString::fromLatin1(coluna), QString::fromLatin1(chave), valor));
  }
  // Reads a code `vezes` times through the window's field; the warnings
  // shown.
  QStringList Le(TfrmConferenciaJanela& f, const QString& codigo, int vezes = 1) {
    const size_t antes = script.script.shown.size();
    for (int i = 0; i < vezes; ++i) {
      f.ediCodBarra->setText(codigo);
      f.LeCodigoBarra();
    }
    QStringList avisos;
    for (size_t i = antes; i < script.script.shown.size(); ++i) avisos << script.script.shown[i].text;
    return avisos;
  }
  double Conferida(qint64 nuNota, int seq) {
    return dm->dba
        .SelectValue(QStringLiteral("SELECT QTDCONFERIDA FROM TGFITE WHERE NUNOTA = %1 AND SEQUENCIA = %2").arg(nuNota).arg(seq))
        .toDouble();
  }
};

TEST_P(OrderChecking, APartialCountIsRecordedAndLeavesTheNoteUnapproved) {
  TfrmConferenciaJanela f;
  f.PreparaNota(1, QStringLiteral("51"), QLatin1Char('O'));
  EXPECT_EQ(f.windowTitle(), QString::fromUtf8("Conferência - Pedido: 51"));
  EXPECT_TRUE(Le(f, QStringLiteral("7890000000010"), 7).isEmpty());
  ASSERT_EQ(f.Conf.Linhas.size(), 1);
  EXPECT_EQ(f.Conf.Linhas[0].Qtd, DecConf("7"));
  EXPECT_EQ(f.Conf.Linhas[0].QtdPedido, DecConf("10"));  // the second stock row of the lot counts once
  EXPECT_EQ(f.labTotal->text(), QStringLiteral("Total : 7"));
  dvtest::Foto(f, "frmConferencia.png");
  f.btnOKClick();
  EXPECT_EQ(f.result(), ui::mrOk);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFCON").toInt(), 1);
  EXPECT_DOUBLE_EQ(Valor("SELECT QTD FROM TGFCON").toDouble(), 7);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFCOI").toInt(), 1);
  EXPECT_DOUBLE_EQ(Valor("SELECT QTD FROM TGFCOI WHERE NUNOTAORIG = 1 AND SEQUENCIAORIG = 1").toDouble(), 7);
  EXPECT_DOUBLE_EQ(Conferida(1, 1), 3);
  EXPECT_EQ(Valor("SELECT APROVADO FROM TGFCAB WHERE NUNOTA = 1").toString(), QStringLiteral("N"));
  EXPECT_EQ(f.Conf.Faltantes, QList<int>{10});
  f.AvisaNaoAprovada();
  EXPECT_EQ(script.script.Last().text, QString::fromUtf8("Pedido não aprovado."));
}

TEST_P(OrderChecking, AFullCountApprovesAndOverCountsAreRefused) {
  TfrmConferenciaJanela f;
  f.PreparaNota(1, QString(), QLatin1Char('O'));
  // A further bar code counts on the product's own line, within the same
  // pending quantity.
  EXPECT_TRUE(Le(f, QStringLiteral("EXTRA-10"), 4).isEmpty());
  EXPECT_TRUE(Le(f, QStringLiteral("7890000000010"), 6).isEmpty());
  ASSERT_EQ(f.Conf.Linhas.size(), 1);
  const QStringList avisos = Le(f, QStringLiteral("EXTRA-10"));
  ASSERT_EQ(avisos.size(), 1);
  EXPECT_EQ(avisos[0], QString::fromUtf8("Quantidade inválida (PAR-10 - PARAFUSO)."));
  EXPECT_EQ(f.Conf.Linhas[0].Qtd, DecConf("10"));
  EXPECT_EQ(Le(f, QStringLiteral("NADA")), QStringList{QString::fromUtf8("Produto não previsto nos pedidos.")});
  f.btnOKClick();
  EXPECT_EQ(Valor("SELECT APROVADO FROM TGFCAB WHERE NUNOTA = 1").toString(), QStringLiteral("S"));
  EXPECT_DOUBLE_EQ(Conferida(1, 1), 0);
  EXPECT_DOUBLE_EQ(Valor("SELECT SUM(QTD) FROM TGFCOI WHERE NUNOTAORIG = 1").toDouble(), 10);
}

TEST_P(OrderChecking, AlternativeUnitsCountTheirShare) {
  Item(1, 2, 11, 1);
  TfrmConferenciaJanela f;
  f.PreparaNota(1, QString(), QLatin1Char('O'));
  // A box of kind "D" with QUANTIDADE 4: a quarter per reading, on the
  // product's own line; a fifth reading passes the pending 1.
  EXPECT_TRUE(Le(f, QStringLiteral("1790000000011"), 4).isEmpty());
  ASSERT_EQ(f.Conf.Linhas.size(), 1);
  EXPECT_EQ(f.Conf.Linhas[0].CodBarra, QStringLiteral("7890000000011"));
  EXPECT_EQ(f.Conf.Linhas[0].Qtd, DecConf("1"));
  EXPECT_EQ(Le(f, QStringLiteral("1790000000011")).size(), 1);
  EXPECT_EQ(f.Conf.Linhas[0].Qtd, DecConf("1"));
}

TEST_P(OrderChecking, APartialSalesOrderIsRefusedWithNothingWritten) {
  Nota(2, "P", 50);
  Item(2, 1, 10, 10);
  Parametro("CONFCORTECB", "LOGICO", QStringLiteral("N"));
  TfrmConferenciaJanela f;
  f.PreparaNota(2, QString(), QLatin1Char('P'));
  Le(f, QStringLiteral("7890000000010"), 7);
  EXPECT_TRUE(dvtest::MensagemDe([&] { f.btnOKClick(); }).startsWith(QString::fromUtf8("Não é permitido conferência parcial.")));
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFCON").toInt(), 0);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFCOI").toInt(), 0);
  EXPECT_TRUE(Valor("SELECT QTDCONFERIDA FROM TGFITE WHERE NUNOTA = 2").isNull());
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_NE(f.result(), ui::mrOk);
  // Completing the count records it.
  Le(f, QStringLiteral("7890000000010"), 3);
  f.btnOKClick();
  EXPECT_EQ(Valor("SELECT APROVADO FROM TGFCAB WHERE NUNOTA = 2").toString(), QStringLiteral("S"));
}

TEST_P(OrderChecking, SeveralNotesShareACountRichestFirst) {
  Nota(3, "O", 200);
  Nota(4, "O", 300);
  Item(3, 1, 10, 5);
  Item(4, 1, 10, 5);
  Item(4, 2, 12, 2);
  TfrmConferenciaJanela f;
  f.PreparaNotas({3, 4}, QStringLiteral("53, 54"));
  // The product not checked by reading is listed from the start.
  ASSERT_EQ(f.Conf.Linhas.size(), 1);
  EXPECT_EQ(f.Conf.Linhas[0].CodProd, 12);
  EXPECT_EQ(f.Conf.Linhas[0].QtdPedido, DecConf("2"));
  f.MarcaConferido(0, true);
  Le(f, QStringLiteral("7890000000010"), 7);
  f.btnOKClick();
  // Note 4 (the larger value) first: 5 linked there, 2 in note 3.
  EXPECT_DOUBLE_EQ(Valor("SELECT QTD FROM TGFCOI WHERE NUNOTAORIG = 4 AND SEQUENCIAORIG = 1").toDouble(), 5);
  EXPECT_DOUBLE_EQ(Valor("SELECT QTD FROM TGFCOI WHERE NUNOTAORIG = 3 AND SEQUENCIAORIG = 1").toDouble(), 2);
  EXPECT_DOUBLE_EQ(Conferida(4, 1), 0);
  EXPECT_DOUBLE_EQ(Conferida(3, 1), 3);
  EXPECT_DOUBLE_EQ(Valor("SELECT QTD FROM TGFCOI WHERE NUNOTAORIG = 4 AND SEQUENCIAORIG = 2").toDouble(), 2);
  EXPECT_EQ(Valor("SELECT COUNT(DISTINCT NUCONF) FROM TGFCOI").toInt(), 1);
}

TEST_P(OrderChecking, CompositeCodesAreReadOnceAndBoundToTheirItem) {
  Parametro("CONFCBCOMPOSTO", "LOGICO", QStringLiteral("S"));
  Exec("UPDATE TGFITE SET CONTROLE = '123' WHERE NUNOTA = 1");
  Exec("UPDATE TGFEST SET CONTROLE = '123' WHERE CODPROD = 10");
  const QString resto = QStringLiteral("ABCDEFGHIJK");
  TfrmConferenciaJanela f;
  f.PreparaNota(1, QString(), QLatin1Char('O'));
  EXPECT_TRUE(Le(f, QStringLiteral("7890000000010000123") + resto).isEmpty());
  EXPECT_TRUE(Le(f, QStringLiteral("7890000000010000123") + QStringLiteral("ABCDEFGHIJL")).isEmpty());
  EXPECT_EQ(dvtest::MensagemDe([&] { Le(f, QStringLiteral("7890000000010000123") + resto); }), QString::fromUtf8("Item já Conferido."));
  EXPECT_EQ(dvtest::MensagemDe([&] { Le(f, QStringLiteral("7890000000010000999") + resto); }),
            QString::fromUtf8("Lote não previsto nos pedidos."));
  EXPECT_EQ(f.Conf.Linhas[0].Qtd, DecConf("2"));
  f.btnOKClick();
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFCBC WHERE NUNOTA = 1 AND SEQUENCIA = 1 AND SEQCONF = 1").toInt(), 2);
}

TEST_P(OrderChecking, TheEarlierCheckGoesOnlyWithOk) {
  Parametro("ZERARCONF", "LOGICO", QStringLiteral("S"));
  {
    TfrmConferenciaJanela f;
    f.PreparaNota(1, QString(), QLatin1Char('O'));
    Le(f, QStringLiteral("7890000000010"), 4);
    f.btnOKClick();
  }
  const qint64 primeira = Valor("SELECT NUCONF FROM TGFCOI").toLongLong();
  // Cancel: the earlier check stays.
  {
    script.script.Push(ui::mrYes);
    TfrmConferenciaJanela f;
    f.PreparaNota(1, QString(), QLatin1Char('O'));
    EXPECT_EQ(script.script.Last().text, QString::fromUtf8("Conferência já iniciada. \r\nDeseja limpar a conferência anterior?"));
    Le(f, QStringLiteral("7890000000010"), 2);
    f.btnCancela->click();
  }
  EXPECT_EQ(Valor("SELECT NUCONF FROM TGFCOI").toLongLong(), primeira);
  // A failure after the links: the earlier check and the items as they were.
  {
    script.script.Push(ui::mrYes);
    TfrmConferenciaJanela f;
    f.PreparaNota(1, QString(), QLatin1Char('O'));
    Le(f, QStringLiteral("7890000000010"), 10);
    TConferenciaPedidos::AposLigacoes = [] { throw Exception(QStringLiteral("falha depois das ligações")); };
    EXPECT_EQ(dvtest::MensagemDe([&] { f.btnOKClick(); }), QString::fromUtf8("falha depois das ligações"));
    TConferenciaPedidos::AposLigacoes = nullptr;
    EXPECT_EQ(Valor("SELECT NUCONF FROM TGFCOI").toLongLong(), primeira);
    EXPECT_DOUBLE_EQ(Valor("SELECT QTD FROM TGFCOI").toDouble(), 4);
    EXPECT_DOUBLE_EQ(Conferida(1, 1), 6);
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFCON").toInt(), 1);
    // OK: the earlier check replaced by the new one.
    f.btnOKClick();
  }
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFCOI").toInt(), 1);
  EXPECT_NE(Valor("SELECT NUCONF FROM TGFCOI").toLongLong(), primeira);
  EXPECT_DOUBLE_EQ(Valor("SELECT QTD FROM TGFCOI").toDouble(), 10);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFCON").toInt(), 1);
  EXPECT_EQ(Valor("SELECT APROVADO FROM TGFCAB WHERE NUNOTA = 1").toString(), QStringLiteral("S"));
}

TEST_P(OrderChecking, ProducedPiecesCheckedOneByOne) {
  Nota(5, "P", 10);
  Nota(6, "P", 10);
  // Order 5 calls for 3 pieces over two items; order 6 for 1.
  Exec("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, QTDNEG, PENDENTE, USOPROD, QTDPECA) VALUES"
       " (5, 1, 1, 10, 1, 'S', 'R', 2), (5, 2, 1, 11, 1, 'S', 'R', 1), (6, 1, 1, 10, 1, 'S', 'R', 1)");
  Exec("INSERT INTO TGFIPR (CODBARRA, NUNOTA, SEQUENCIA, PRONTO, PERDA, CONFERIDO) VALUES"
       " ('PC0000000051', 5, 1, 'S', 'N', 'N'), ('PC0000000052', 5, 1, 'S', 'N', 'N'), ('PC0000000053', 5, 2, 'S', 'N', 'N'),"
       " ('PC0000000061', 6, 1, 'S', 'N', 'N'), ('PC0000000062', 6, 1, 'N', 'N', 'N')");
  Parametro("TAMCODBARRAIPR", "INTEIRO", QStringLiteral("12"));
  TfrmConPecasJanela f;
  f.Conferir(QStringLiteral("AND IPR.NUNOTA IN (:NUNOTA0, :NUNOTA1)"), {{QStringLiteral("NUNOTA0"), 5}, {QStringLiteral("NUNOTA1"), 6}});
  EXPECT_EQ(f.labTotal->text(), QString::fromUtf8("Total de Peças  4"));
  dvtest::Foto(f, "frmConPecas.png");
  // Eleven characters do nothing; the twelfth reads the piece.
  f.ediCodBarraChange(QStringLiteral("PC000000006"));
  EXPECT_TRUE(f.Conf.Leituras.isEmpty());
  f.ediCodBarraChange(QStringLiteral("PC0000000061"));
  EXPECT_EQ(script.script.Last().text, QString::fromUtf8("O Pedido 6 foi Totalmente Conferido."));
  f.ediCodBarra->setText(QStringLiteral("PC0000000061"));
  f.btnIncluirClick();
  EXPECT_EQ(script.script.Last().text, QString::fromUtf8("O Pedido 6 já foi Totalmente Conferido."));
  f.ediCodBarra->setText(QStringLiteral("PC0000000051"));
  f.btnIncluirClick();
  f.ediCodBarra->setText(QStringLiteral("PC0000000051"));
  f.btnIncluirClick();
  EXPECT_EQ(script.script.Last().text, QString::fromUtf8("A Peça com o Código de Barras PC0000000051 já foi Conferida."));
  f.ediCodBarra->clear();
  f.btnIncluirClick();
  EXPECT_EQ(script.script.Last().text, QString::fromUtf8("Especifique o Código de Barras da Peça."));
  f.ediCodBarra->setText(QStringLiteral("XX"));
  f.btnIncluirClick();
  EXPECT_EQ(script.script.Last().text, QString::fromUtf8("Código de Barras Incorreto."));
  f.ediCodBarra->setText(QStringLiteral("PC0000000099"));
  f.btnIncluirClick();
  EXPECT_EQ(script.script.Last().text, QString::fromUtf8("Código de Barras não Encontrado."));
  EXPECT_EQ(f.labAConferir->text(), QStringLiteral("A Conferir  2"));
  // Closing with unconfirmed readings is refused; nothing is written yet.
  f.reject();
  EXPECT_TRUE(script.script.Last().text.startsWith(QStringLiteral("Dados foram Alterados.")));
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFIPR WHERE CONFERIDO = 'S'").toInt(), 0);
  f.btnOKClick();
  EXPECT_EQ(script.script.Last().text, QString::fromUtf8("Conferência Registrada."));
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFIPR WHERE CONFERIDO = 'S' AND DTCONF IS NOT NULL").toInt(), 2);
}

TEST_P(OrderChecking, ProductionSituationMarksAndApproves) {
  Nota(7, "P", 10);
  Exec("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, QTDNEG, PENDENTE, USOPROD, QTDPECA) VALUES"
       " (7, 1, 1, 10, 1, 'S', 'R', 3)");
  Exec("INSERT INTO TGFIPR (CODBARRA, NUNOTA, SEQUENCIA, PRONTO, PERDA) VALUES"
       " ('P71', 7, 1, 'S', 'N'), ('P72', 7, 1, 'N', 'N'), ('P73', 7, 1, 'N', 'S')");
  TfrmConsProduJanela f;
  f.AbreConsulta(QStringLiteral("WHERE IPR.NUNOTA = :NUNOTA0"), {{QStringLiteral("NUNOTA0"), 7}});
  ASSERT_EQ(f.Pedidos.size(), 1);
  EXPECT_EQ(f.Pedidos[0].QtdPronta, 1);
  EXPECT_EQ(f.Pedidos[0].QtdNPronta, 1);
  EXPECT_EQ(f.Pedidos[0].QtdPerda, 1);
  EXPECT_EQ(f.Pedidos[0].QtdPeca, 3);
  EXPECT_FALSE(f.Pedidos[0].Pronto);
  dvtest::Foto(f, "frmConsProdu.png");
  f.PodeMarcar = false;
  EXPECT_EQ(dvtest::MensagemDe([&] { f.MarcaPronto(0, true); }),
            QString::fromUtf8("Usuário sem permissão para alterar a situação da produção."));
  f.PodeMarcar = true;
  // Marked ready: the lost piece stays as it was; 2 of 3 pieces are not
  // enough to approve.
  f.MarcaPronto(0, true);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFIPR WHERE NUNOTA = 7 AND PRONTO = 'S'").toInt(), 2);
  EXPECT_EQ(Valor("SELECT PRONTO FROM TGFIPR WHERE CODBARRA = 'P73'").toString(), QStringLiteral("N"));
  EXPECT_EQ(Valor("SELECT APROVADO FROM TGFCAB WHERE NUNOTA = 7").toString(), QStringLiteral("N"));
  // Every piece ready but one was never made: refused with the count.
  EXPECT_EQ(dvtest::MensagemDe([&] { f.MarcaPronto(0, true); }),
            QString::fromUtf8("Todas as Peças Otimizadas já estão prontas \rporém existem 1 Peças que ainda não foram\rOtimizadas."));
  // With the lost piece replaced the order is approved; un-marking takes
  // the approval back.
  Exec("INSERT INTO TGFIPR (CODBARRA, NUNOTA, SEQUENCIA, PRONTO, PERDA) VALUES ('P74', 7, 1, 'N', 'N')");
  f.AbreConsulta(QStringLiteral("WHERE IPR.NUNOTA = :NUNOTA0"), {{QStringLiteral("NUNOTA0"), 7}});
  f.MarcaPronto(0, true);
  EXPECT_EQ(Valor("SELECT APROVADO FROM TGFCAB WHERE NUNOTA = 7").toString(), QStringLiteral("S"));
  f.MarcaPronto(0, false);
  EXPECT_EQ(Valor("SELECT APROVADO FROM TGFCAB WHERE NUNOTA = 7").toString(), QStringLiteral("N"));
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFIPR WHERE NUNOTA = 7 AND PRONTO = 'S'").toInt(), 0);
}

// The note engine's tax step, as the weight check calls it.
struct ImpostosRegistrados : TdmNumeracao {
  using TdmNumeracao::TdmNumeracao;
  void CalculaICMS(qint64 nuNota, int) override { Notas << nuNota; }
  static inline QList<qint64> Notas;
};

TEST_P(OrderChecking, WeighedProductsRewriteTheirItems) {
  RegistraDmGeraFin();
  ImpostosRegistrados::Notas.clear();
  RegistroDmNumeracao::Registra([] { return new ImpostosRegistrados(nullptr); });
  struct Desfaz {
    ~Desfaz() { RegistroDmNumeracao::Registra({}); }
  } desfaz;
  Exec("INSERT INTO TGFGRU (CODGRUPOPROD, DESCRGRUPOPROD, TEMFLV) VALUES (7, 'HORTIFRUTI', 'S')");
  Exec("INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODVOL, CONFERE, USOPROD, CODGRUPOPROD, PERCQUEBRATEC) VALUES"
       " (5, 'TOMATE', 'KG', 'S', 'R', 7, 5)");
  Exec("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, ATIVO, ATUALFIN, TIPATUALFIN) VALUES"
       " (30, '2026-01-01 00:00:00', 'P', 'S', 1, 'I')");
  Exec("INSERT INTO TGFTPV (CODTIPVENDA, DHALTER, ATIVO, SUBTIPOVENDA) VALUES (5, '2026-01-01 00:00:00', 'S', 0)");
  Exec("INSERT INTO TGFPPG (CODTIPVENDA, SEQUENCIA, PRAZO, PERCENTUAL) VALUES (5, 1, 30, 100)");
  Exec("INSERT INTO TGFNUM (ARQUIVO, CODEMP, ULTCOD, ULTNOTATALAO) VALUES ('TGFFIN', 0, 100, 999999999)");
  Exec("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, STATUSNOTA, CODPARC, NUMNOTA, VLRNOTA, APROVADO,"
       " CODTIPVENDA, DTNEG) VALUES (8, 1, 30, '2026-01-01 00:00:00', 'P', 'A', 0, 58, 20, 'N', 5, '2026-03-02')");
  Exec("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE, QTDNEG, QTDENTREGUE, VLRUNIT, VLRTOT,"
       " PENDENTE, USOPROD, TERCEIROS, CODVOL) VALUES (8, 1, 1, 5, 0, ' ', 10, 0, 2, 20, 'S', 'R', 'N', 'KG')");
  TfrmConfereFLVJanela f;
  ASSERT_TRUE(f.Conferir(8));
  // Two labels of lot 123 (4 kg and 2 kg) join one line; a lot 124 label
  // makes a second.
  auto le = [&](const QString& doze) {
    f.ediCodBarra->setText(EtiquetaComDigito(doze));
    f.LeCodigoBarra();
  };
  le(QStringLiteral("210512304000"));
  le(QStringLiteral("210512302000"));
  le(QStringLiteral("210512402000"));
  ASSERT_EQ(f.Conf.Linhas.size(), 2);
  EXPECT_EQ(f.Conf.Linhas[0].Qtd, DecConf("6"));
  EXPECT_EQ(f.Conf.Linhas[1].Qtd, DecConf("2"));
  dvtest::Foto(f, "frmConfereFLV.png");
  // 8 of 10 without "cut": refused, nothing written.
  script.script.Push(ui::mrYes);
  EXPECT_EQ(dvtest::MensagemDe([&] { f.btnConfirmarClick(); }),
            QString::fromUtf8("Existe produto com diferença a menor e não está marcado para cortar, verifique o campo Situação."));
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 8").toInt(), 1);
  f.chkCortar->setChecked(true);
  script.script.Push(ui::mrYes);
  f.btnConfirmarClick();
  EXPECT_EQ(f.result(), ui::mrOk);
  // The first item keeps the 2 missing, no longer pending; each label line
  // is an item of its own with its lot.
  const QList<QVariantMap> l = conv::Linhas(
      dm->dba, QStringLiteral("SELECT SEQUENCIA, QTDNEG, CONTROLE, PENDENTE, VLRTOT FROM TGFITE WHERE NUNOTA = 8 ORDER BY SEQUENCIA"));
  ASSERT_EQ(l.size(), 3);
  EXPECT_DOUBLE_EQ(conv::Numero(l[0], "QTDNEG"), 2);
  EXPECT_EQ(conv::Texto(l[0], "PENDENTE"), QStringLiteral("N"));
  EXPECT_DOUBLE_EQ(conv::Numero(l[1], "QTDNEG"), 6);
  EXPECT_EQ(conv::Texto(l[1], "CONTROLE"), QStringLiteral("123"));
  EXPECT_DOUBLE_EQ(conv::Numero(l[1], "VLRTOT"), 12);
  EXPECT_DOUBLE_EQ(conv::Numero(l[2], "QTDNEG"), 2);
  EXPECT_EQ(conv::Texto(l[2], "CONTROLE"), QStringLiteral("124"));
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFCON WHERE NUNOTA = 8").toInt(), 2);
  EXPECT_EQ(Valor("SELECT APROVADO FROM TGFCAB WHERE NUNOTA = 8").toString(), QStringLiteral("S"));
  EXPECT_EQ(ImpostosRegistrados::Notas, QList<qint64>{8});
  EXPECT_GT(Valor("SELECT COUNT(*) FROM TGFFIN WHERE NUNOTA = 8").toInt(), 0);
  // An order with a product in two items is not checked here.
  Exec("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, QTDNEG, PENDENTE, USOPROD) VALUES (1, 2, 1, 10, 1, 'S', 'R')");
  TfrmConfereFLVJanela g;
  EXPECT_FALSE(g.Conferir(1));
  EXPECT_EQ(script.script.Last().text, QString::fromUtf8("Produto 10 está repetido na nota e esta conferência não permite."));
}

TEST_P(OrderChecking, PerLocationChecksAndReturns) {
  Parametro("CODBARCONFLOCAL", "LOGICO", QStringLiteral("S"));
  Exec("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, ATIVO) VALUES (1, '2026-01-01 00:00:00', 'P', 'S')");
  Nota(9, "P", 10);
  Exec("UPDATE TGFCAB SET STATUSNOTA = 'L' WHERE NUNOTA = 9");
  Item(9, 1, 10, 10);
  Item(9, 2, 12, 3);
  Exec("UPDATE TGFITE SET CODLOCALORIG = 5 WHERE NUNOTA = 9 AND SEQUENCIA = 2");
  Exec("INSERT INTO TGFCOI (NUCONF, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG, QTD) VALUES (900, 1, 9, 1, 4)");
  TfrmConfPedLocalJanela f;
  f.Prepara(9, 0);
  f.pesLocal->setText(QStringLiteral("0"));
  f.btnAplicarClick();
  // Only the items of location 0; 4 of 10 already checked.
  ASSERT_EQ(f.Conf.Linhas.size(), 1);
  EXPECT_EQ(f.Conf.Linhas[0].QtdAnt, DecConf("6"));
  EXPECT_EQ(f.Conf.DefineQuantidade(0, DecConf("7")), QString::fromUtf8("Quantidade maior que o permitido."));
  EXPECT_EQ(f.Conf.DefineQuantidade(0, DecConf("-1")), QString::fromUtf8("Quantidade menor que o permitido."));
  // Readings by reference and by product number.
  f.ediCodBarra->setText(QStringLiteral("PAR-10"));
  f.btnIncluirClick();
  f.ediQuantidade->setText(QStringLiteral("2"));
  f.ediCodBarra->setText(QStringLiteral("10"));
  f.btnIncluirClick();
  EXPECT_EQ(f.Conf.Linhas[0].Qtd, DecConf("3"));
  f.ediCodBarra->setText(QStringLiteral("NADA"));
  EXPECT_EQ(dvtest::MensagemDe([&] { f.btnIncluirClick(); }), QString::fromUtf8("Código de barra não encontrado."));
  f.memObs->setPlainText(QStringLiteral("Conferido no local 0"));
  dvtest::Foto(f, "frmConfPedLocal.png");
  f.btnOKClick();
  const qint64 nuConf = f.Conf.NuConf;
  EXPECT_GT(nuConf, 0);
  EXPECT_EQ(Valor("SELECT OBSERVACAO FROM TGFCOL WHERE NUCONF > 0 AND NUCONF <> 900").toString(), QStringLiteral("Conferido no local 0"));
  EXPECT_DOUBLE_EQ(dm->dba.SelectValue(QStringLiteral("SELECT QTD FROM TGFCOI WHERE NUCONF = %1").arg(nuConf)).toDouble(), 3);
  // Returns: up to what was checked (7), recorded negative under a negative
  // check number.
  TfrmConfPedLocalJanela g;
  g.Prepara(9, 0);
  EXPECT_EQ(g.mnuDevolucao->isEnabled(), g.Conf.PodeDevolver);
  g.pesLocal->setText(QStringLiteral("0"));
  g.mnuDevolucaoClick();
  ASSERT_EQ(g.Conf.Linhas.size(), 1);
  EXPECT_EQ(g.Conf.Linhas[0].QtdAnt, DecConf("7"));
  EXPECT_EQ(g.Conf.DefineQuantidade(0, DecConf("8")), QString::fromUtf8("Quantidade maior que o permitido."));
  EXPECT_TRUE(g.Conf.DefineQuantidade(0, DecConf("4")).isEmpty());
  g.btnOKClick();
  EXPECT_LT(g.Conf.NuConf, 0);
  EXPECT_DOUBLE_EQ(dm->dba.SelectValue(QStringLiteral("SELECT QTD FROM TGFCOI WHERE NUCONF = %1").arg(g.Conf.NuConf)).toDouble(), -4);
  EXPECT_DOUBLE_EQ(Valor("SELECT SUM(QTD) FROM TGFCOI WHERE NUNOTAORIG = 9").toDouble(), 3);
}

TEST_P(OrderChecking, TypedQuantitiesTakeTheFocusAndTheNavigatorDeletesLines) {
  Parametro("QTDMINCONFBAR", "NUMDEC", QStringLiteral("10"));
  Item(1, 2, 11, 9);
  TfrmConferenciaJanela f;
  f.PreparaNota(1, QString(), QLatin1Char('O'));
  EXPECT_TRUE(f.navConf->Botao(QStringLiteral("nbPost"))->isVisibleTo(&f));
  EXPECT_TRUE(f.navConf->Botao(QStringLiteral("nbCancel"))->isVisibleTo(&f));
  // A line pending 10 takes one reading, then its quantity is typed: the
  // focus goes to that cell, and back to the field once it is posted.
  EXPECT_TRUE(Le(f, QStringLiteral("7890000000010")).isEmpty());
  EXPECT_EQ(f.focusWidget(), f.gri1);
  EXPECT_EQ(f.gri1->currentColumn(), 1);
  EXPECT_TRUE(f.gri1->item(f.Conf.Atual, 1)->flags() & Qt::ItemIsEditable);
  f.gri1->item(f.Conf.Atual, 1)->setText(QStringLiteral("8"));
  EXPECT_EQ(f.Conf.Linhas[f.Conf.Atual].Qtd, DecConf("8"));
  EXPECT_EQ(f.focusWidget(), f.ediCodBarra);
  // A line pending 9 keeps counting by readings.
  EXPECT_TRUE(Le(f, QStringLiteral("7890000000011"), 2).isEmpty());
  EXPECT_EQ(f.focusWidget(), f.ediCodBarra);
  ASSERT_EQ(f.Conf.Linhas.size(), 2);
  EXPECT_EQ(f.labTotal->text(), QStringLiteral("Total : 10"));
  // The navigator moves and deletes after the question (No keeps the line).
  f.navConf->BtnClick(QStringLiteral("nbFirst"));
  EXPECT_EQ(f.gri1->currentRow(), 0);
  f.navConf->BtnClick(QStringLiteral("nbLast"));
  EXPECT_EQ(f.gri1->currentRow(), 1);
  EXPECT_FALSE(f.navConf->Botao(QStringLiteral("nbNext"))->isEnabled());
  script.script.Push(ui::mrNo);
  f.navConf->BtnClick(QStringLiteral("nbDelete"));
  EXPECT_EQ(script.script.Last().text, QStringLiteral("Exclui o registro?"));
  EXPECT_EQ(f.Conf.Linhas.size(), 2);
  script.script.Push(ui::mrYes);
  f.navConf->BtnClick(QStringLiteral("nbDelete"));
  ASSERT_EQ(f.Conf.Linhas.size(), 1);
  EXPECT_EQ(f.Conf.Linhas[0].CodProd, 10);
  EXPECT_EQ(f.labTotal->text(), QStringLiteral("Total : 8"));
  // Without the parameter the navigator has no post or cancel.
  Exec("DELETE FROM TSIPAR WHERE CHAVE = 'QTDMINCONFBAR'");
  TfrmConferenciaJanela g;
  EXPECT_FALSE(g.navConf->Botao(QStringLiteral("nbPost"))->isVisibleTo(&g));
  EXPECT_TRUE(g.navConf->Botao(QStringLiteral("nbDelete"))->isVisibleTo(&g));
  // Enlarged mode: the field and the buttons take the size and grow.
  Parametro("CONFCODBARRATAM", "INTEIRO", QStringLiteral("14"));
  TfrmConferenciaJanela h;
  EXPECT_EQ(h.ediCodBarra->font().pointSize(), 14);
  EXPECT_EQ(h.btnIncluir->font().pointSize(), 14);
  EXPECT_GE(h.btnIncluir->minimumWidth(), 69);
  EXPECT_GE(h.ediCodBarra->minimumWidth(), 250);
}

TEST_P(OrderChecking, CutModeRefusesAPartialSalesOrderUntilTheRestIsCut) {
  for (const char* k : {"CONFSEMCORTE", "CONFCARRCONFANT", "CONFCORTEPREVIO"}) Parametro(k, "LOGICO", QStringLiteral("S"));
  Parametro("CONFCORTECB", "LOGICO", QStringLiteral("N"));
  Parametro("EXIBCONF", "LOGICO", QStringLiteral("N"));
  Nota(2, "P", 50);
  Item(2, 1, 10, 10);
  Item(2, 2, 11, 2);
  TfrmConferenciaJanela f;
  ASSERT_TRUE(f.Conf.Param.ModoCorte());
  EXPECT_TRUE(f.mnuCortar->isVisible());
  EXPECT_TRUE(f.mnuCancelarCorte->isVisible());
  f.PreparaNota(2, QString(), QLatin1Char('P'));
  // Every pending product is listed from the start with its code.
  ASSERT_EQ(f.Conf.Linhas.size(), 2);
  EXPECT_EQ(f.Conf.Linhas[0].CodBarra, QStringLiteral("7890000000010"));
  EXPECT_TRUE(f.labRestante->isVisibleTo(&f));
  EXPECT_FALSE(f.labTotal->isVisibleTo(&f));
  Le(f, QStringLiteral("7890000000010"), 7);
  Le(f, QStringLiteral("7890000000011"), 2);
  EXPECT_EQ(f.labRestante->text(), QStringLiteral("Total: 12,00      Conferido: 9       Falta: 3,00"));
  auto cor = [&](int r) { return f.gri1->item(r, 0)->foreground().color(); };
  EXPECT_EQ(cor(0), QColor(0, 128, 0));  // counted, not complete
  EXPECT_EQ(cor(1), QColor(Qt::black));  // counted whole
  EXPECT_TRUE(dvtest::MensagemDe([&] { f.btnOKClick(); }).startsWith(QString::fromUtf8("Não é permitido conferência parcial.")));
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFCON").toInt(), 0);
  EXPECT_TRUE(Valor("SELECT QTDCONFERIDA FROM TGFITE WHERE NUNOTA = 2 AND SEQUENCIA = 1").isNull());
  // The rest is cut; cutting again finds nothing; cancelled and cut again.
  f.gri1->setCurrentCell(0, 0);
  f.mnuCortar->trigger();
  EXPECT_EQ(f.Conf.Linhas[0].QtdCorte, DecConf("3"));
  EXPECT_EQ(cor(0), QColor(128, 0, 128));
  f.mnuCortar->trigger();
  EXPECT_EQ(script.script.Last().text, QString::fromUtf8("Você não possui saldo no pedido para cortar"));
  f.mnuCancelarCorte->trigger();
  EXPECT_TRUE(f.Conf.Linhas[0].QtdCorte.Zero());
  EXPECT_EQ(cor(0), QColor(0, 128, 0));
  f.mnuCortar->trigger();
  EXPECT_EQ(f.labRestante->text(), QStringLiteral("Total: 12,00      Conferido: 9       Falta: 0,00"));
  f.btnOKClick();
  EXPECT_EQ(f.result(), ui::mrOk);
  EXPECT_DOUBLE_EQ(Conferida(2, 1), 3);
  EXPECT_DOUBLE_EQ(Valor("SELECT QTD FROM TGFCOI WHERE NUNOTAORIG = 2 AND SEQUENCIAORIG = 1").toDouble(), 7);
  EXPECT_EQ(Valor("SELECT APROVADO FROM TGFCAB WHERE NUNOTA = 2").toString(), QStringLiteral("S"));
}

// The price and stock query as the checking sees it: the products listed.
struct ConsultaFalsa : TfrmConsPreEst {
  using TfrmConsPreEst::TfrmConsPreEst;
  void ListaConferencia(const QList<qint64>& codigos, qint64 nuNota) override {
    Listados = codigos;
    Nota = nuNota;
  }
  static inline QList<qint64> Listados;
  static inline qint64 Nota = 0;
};

TEST_P(OrderChecking, AnUnapprovedOrderListsItsMissingProducts) {
  RegistroFrmConsPreEst::Registra([] { return new ConsultaFalsa(QCoreApplication::instance()); });
  struct Limpa {
    ~Limpa() { RegistroFrmConsPreEst::Registra({}); }
  } limpa;
  Item(1, 2, 11, 1);
  for (const char* exibConf : {"S", "N"}) {
    Exec("DELETE FROM TSIPAR WHERE CHAVE = 'EXIBCONF'");
    Parametro("EXIBCONF", "LOGICO", QString::fromLatin1(exibConf));
    Exec("DELETE FROM TGFCOI");
    ConsultaFalsa::Listados.clear();
    TfrmConferenciaJanela f;
    f.PreparaNota(1, QString(), QLatin1Char('O'));
    Le(f, QStringLiteral("7890000000010"), 7);
    f.btnOKClick();
    f.AposOk();
    EXPECT_EQ(script.script.Last().text, QString::fromUtf8("Pedido não aprovado.")) << exibConf;
    if (QLatin1String(exibConf) == QLatin1String("S")) {
      EXPECT_TRUE(ConsultaFalsa::Listados.isEmpty());
    } else {
      EXPECT_EQ(ConsultaFalsa::Listados, (QList<qint64>{10, 11}));
      EXPECT_EQ(ConsultaFalsa::Nota, 1);
    }
  }
  // A purchase note left unapproved lists nothing.
  Nota(7, "C", 10);
  Item(7, 1, 10, 5);
  ConsultaFalsa::Listados.clear();
  TfrmConferenciaJanela g;
  g.PreparaNota(7, QString(), QLatin1Char('C'));
  Le(g, QStringLiteral("7890000000010"), 2);
  g.btnOKClick();
  g.AposOk();
  EXPECT_TRUE(ConsultaFalsa::Listados.isEmpty());
  EXPECT_EQ(script.script.Last().text, QString::fromUtf8("Nota não aprovada."));
}

TEST_P(OrderChecking, TheHubsRecordingClearsTheEarlierCheckInsideItsTransaction) {
  Parametro("ZERARCONF", "LOGICO", QStringLiteral("S"));
  {
    TfrmConferenciaJanela f;
    f.PreparaNota(1, QString(), QLatin1Char('O'));
    Le(f, QStringLiteral("7890000000010"), 4);
    f.btnOKClick();
  }
  ASSERT_EQ(Valor("SELECT COUNT(*) FROM TGFCOI").toInt(), 1);
  TfrmConferenciaServico servico;
  // No: the earlier check stays and counts.
  script.script.Push(ui::mrNo);
  {
    db::Transaction t(dm->dba);
    servico.GravarConferencia(1);
    EXPECT_EQ(script.script.Last().text, QString::fromUtf8("Conferência já iniciada. \r\nDeseja limpar a conferência anterior?"));
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFCOI").toInt(), 1);
    t.Rollback();
  }
  // Yes: cleared inside the caller's transaction, which still owns it: its
  // rollback brings the earlier check back.
  script.script.Push(ui::mrYes);
  {
    db::Transaction t(dm->dba);
    servico.GravarConferencia(1);
    EXPECT_TRUE(dm->dba.InTransaction());
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFCOI").toInt(), 0);
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFCON").toInt(), 0);
    EXPECT_DOUBLE_EQ(Conferida(1, 1), 10);
    t.Rollback();
  }
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFCOI").toInt(), 1);
  EXPECT_DOUBLE_EQ(Conferida(1, 1), 6);
}

// The tinted-paint module: item 2 of order 9 is a paint made on a base.
struct TintasFalsas : TdmSuvinil {
  using TdmSuvinil::TdmSuvinil;
  bool VerificaDisponivel() override { return true; }
  QString DescricaoBase(qint64 nuNota, int sequencia) override {
    return nuNota == 9 && sequencia == 2 ? QStringLiteral("BASE ACETINADA").leftJustified(40) : QString(40, QLatin1Char(' '));
  }
};

TEST_P(OrderChecking, PerLocationSortingSettingsLastCheckAndTints) {
  RegistroDmSuvinil::Registra([] { return new TintasFalsas(QCoreApplication::instance()); });
  struct Limpa {
    ~Limpa() { RegistroDmSuvinil::Registra({}); }
  } limpa;
  Parametro("VORDALINE", "LOGICO", QStringLiteral("S"));
  Exec("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, ATIVO) VALUES (1, '2026-01-01 00:00:00', 'P', 'S')");
  Nota(9, "P", 10);
  Exec("UPDATE TGFCAB SET STATUSNOTA = 'L' WHERE NUNOTA = 9");
  Item(9, 1, 10, 10);
  Item(9, 2, 11, 3);
  Item(9, 3, 12, 2);
  {
    TfrmConfPedLocalJanela f;
    EXPECT_FALSE(f.ediControle->isVisibleTo(&f));
    EXPECT_FALSE(f.gri1->isColumnHidden(6));  // "Controle" with the last check shown
    // The conference note's model entry opens the registered print-model
    // window.
    EXPECT_FALSE(f.mnuModelo->text().isEmpty());
    ui::RegistraClasse(QStringLiteral("TfrmModImpNotaConferencia"),
                       [this](QWidget* p) -> QWidget* { return new TfrmModImpNotaConferencia(*dm, p); });
    {
      TfrmConfPedLocalJanela comModelos;
      EXPECT_TRUE(comModelos.mnuModelo->isEnabled());
    }
    ui::RemoveClasse(QStringLiteral("TfrmModImpNotaConferencia"));
    EXPECT_FALSE(TfrmConfPedLocalJanela().mnuModelo->isEnabled());
    f.Prepara(9, 0);
    EXPECT_FALSE(f.pnlUltima->isVisibleTo(&f));
    f.pesLocal->setText(QStringLiteral("0"));
    f.btnAplicarClick();
    ASSERT_EQ(f.Conf.Linhas.size(), 3);
    // By description: the paint shows its base's.
    EXPECT_EQ(f.Conf.Linhas[0].DescrProd, QStringLiteral("LUVA"));
    EXPECT_EQ(f.Conf.Linhas[2].DescrProd, QStringLiteral("BASE ACETINADA"));
    f.navLocal->BtnClick(QStringLiteral("nbLast"));
    EXPECT_EQ(f.gri1->currentRow(), 2);
    f.navLocal->BtnClick(QStringLiteral("nbPrior"));
    EXPECT_EQ(f.gri1->currentRow(), 1);
    // A column without an origin is refused; No keeps the order; a click
    // sorts by the column, a second reverses it.
    EXPECT_EQ(dvtest::MensagemDe([&] { f.OrdenaPorTitulo(2); }), QStringLiteral("Impossível ordenar por este campo !"));
    script.script.Push(ui::mrNo);
    f.OrdenaPorTitulo(0);
    EXPECT_EQ(script.script.Last().text, QString::fromUtf8("Voce vai perder as alterações !\r\n\r\nContinua ?"));
    EXPECT_EQ(f.Conf.Ordem, QStringLiteral("DESCRPROD"));
    script.script.Push(ui::mrYes);
    f.OrdenaPorTitulo(0);
    EXPECT_EQ(f.Conf.Linhas[0].CodProd, 10);
    script.script.Push(ui::mrYes);
    f.OrdenaPorTitulo(0);
    EXPECT_EQ(f.Conf.Linhas[0].CodProd, 12);
    f.memObs->setPlainText(QStringLiteral("primeira"));
    f.btnOKClick();
  }
  // The settings came back: location and sort column; the last check is
  // shown with its user, its date from the server and its observation.
  Exec("UPDATE TGFCOL SET DTALTER = '2026-03-04 05:06:07'");
  TfrmConfPedLocalJanela g;
  EXPECT_EQ(g.pesLocal->text(), QStringLiteral("0"));
  EXPECT_EQ(g.Conf.Ordem, QStringLiteral("CODPROD"));
  g.Prepara(9, 0);
  EXPECT_TRUE(g.pnlUltima->isVisibleTo(&g));
  EXPECT_TRUE(g.lblUsuario->text().startsWith(QString::fromUtf8("Usuário: ")));
  EXPECT_EQ(g.lblUltima->text(), QString::fromUtf8(" Última Conferência: 04/03/2026 05:06:07"));
  EXPECT_EQ(g.memObs->toPlainText(), QStringLiteral("primeira"));
  g.pesLocal->setText(QStringLiteral("0"));
  g.btnAplicarClick();
  dvtest::Foto(g, "frmConfPedLocalUltima.png");
}

TEST_P(OrderChecking, PerLocationStampsItsDateAndRefusesReturningADelivery) {
  Exec("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, ATIVO) VALUES (1, '2026-01-01 00:00:00', 'P', 'S')");
  Nota(9, "P", 10);
  Exec("UPDATE TGFCAB SET STATUSNOTA = 'L' WHERE NUNOTA = 9");
  Item(9, 1, 10, 10);
  {
    TfrmConfPedLocalJanela f;
    f.Prepara(9, 0);
    f.pesLocal->setText(QStringLiteral("0"));
    f.btnAplicarClick();
    f.btnOKClick();
  }
  EXPECT_FALSE(Valor("SELECT DTALTER FROM TGFCOL").isNull());
  // Separation with returns: an item already delivered is refused with
  // nothing written.
  Parametro("EDITMPSOMPRECO", "INTEIRO", QStringLiteral("1"));
  Parametro("CODBARCONFLOCAL", "LOGICO", QStringLiteral("S"));
  Exec("UPDATE TGFITE SET QTDENTREGUE = 2 WHERE NUNOTA = 9");
  TfrmConfPedLocalJanela g;
  g.pesLocal->setText(QStringLiteral("0"));
  g.Prepara(9, 0);
  g.mnuDevolucaoClick();
  ASSERT_EQ(g.Conf.Linhas.size(), 1);
  ASSERT_TRUE(g.Conf.DefineQuantidade(0, DecConf("1")).isEmpty());
  const int antes = Valor("SELECT COUNT(*) FROM TGFCOL").toInt();
  EXPECT_EQ(dvtest::MensagemDe([&] { g.btnOKClick(); }),
            QString::fromUtf8("Produto PARAFUSO já foi Entregue,\n Exclua ou Devolva a entrega primeiro."));
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFCOL").toInt(), antes);
  EXPECT_FALSE(dm->dba.InTransaction());
}

TEST_P(OrderChecking, PerLocationLookupShowsTheDescriptionAndChecksGroupedLocations) {
  Exec("INSERT INTO TGFLOC (CODLOCAL, DESCRLOCAL, CODLOCALPAI, GRAU, ANALITICO, ATIVO) VALUES (1000000, 'DEPOSITO', 0, 1, 'N', 'S')");
  Exec("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, ATIVO) VALUES (1, '2026-01-01 00:00:00', 'P', 'S')");
  Nota(9, "P", 10);
  Exec("UPDATE TGFCAB SET STATUSNOTA = 'L' WHERE NUNOTA = 9");
  Item(9, 1, 10, 10);
  Exec("UPDATE TGFITE SET CODLOCALORIG = 1000000 WHERE NUNOTA = 9");
  Parametro("CONFLOCSINT", "LOGICO", QStringLiteral("S"));
  TfrmConfPedLocalJanela f;
  f.Prepara(9, 0);
  f.pesLocal->setText(QStringLiteral("1000000"));
  EXPECT_EQ(f.edtDescrLocal->text(), QStringLiteral("DEPOSITO"));
  // The control field needs the bar-code panel besides grouped locations.
  EXPECT_FALSE(f.ediControle->isVisibleTo(&f));
  f.btnAplicarClick();
  ASSERT_EQ(f.Conf.Linhas.size(), 1);
  f.pesLocal->setText(QStringLiteral("999"));
  EXPECT_TRUE(f.edtDescrLocal->text().isEmpty());
  EXPECT_EQ(dvtest::MensagemDe([&] { f.btnAplicarClick(); }), QString::fromUtf8("Local inválido."));
  f.pesLocal->setText(QStringLiteral("0"));
  f.btnAplicarClick();
  EXPECT_EQ(f.Conf.Linhas.size(), 1);
}

TEST_P(OrderChecking, APromotionLocationKeepsTheDefaultLocationInTheLookup) {
  Exec("DELETE FROM TSIPAR WHERE CHAVE = 'LOCALPADRAO'");
  Exec(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, INTEIRO, TEXTO) VALUES ('LOCALPADRAO', %1, 3, '5')").arg(dm->CodUsuLogado));
  Exec("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, ATIVO) VALUES (1, '2026-01-01 00:00:00', 'P', 'S')");
  Nota(9, "P", 10);
  Exec("UPDATE TGFCAB SET STATUSNOTA = 'L' WHERE NUNOTA = 9");
  Item(9, 1, 10, 10);
  Item(9, 2, 12, 3);
  Item(9, 3, 11, 2);
  Exec("UPDATE TGFITE SET CODLOCALORIG = 3 WHERE NUNOTA = 9 AND SEQUENCIA = 1");
  Exec("UPDATE TGFITE SET CODLOCALORIG = 5 WHERE NUNOTA = 9 AND SEQUENCIA = 2");
  Exec("UPDATE TGFITE SET CODLOCALORIG = 7 WHERE NUNOTA = 9 AND SEQUENCIA = 3");
  {
    TfrmConfPedLocalJanela f;
    EXPECT_EQ(f.pesLocal->text(), QStringLiteral("3"));
    f.Prepara(9, 0);
    f.btnAplicarClick();
    // The default location brings the promotion location's items along.
    EXPECT_EQ(f.Conf.Linhas.size(), 2);
    f.pesLocal->setText(QStringLiteral("7"));
    f.btnAplicarClick();
    EXPECT_EQ(f.Conf.Linhas.size(), 1);
  }
  // The location chosen is not remembered over the default one.
  TfrmConfPedLocalJanela g;
  EXPECT_EQ(g.pesLocal->text(), QStringLiteral("3"));
}

DV_DB_TEST_SUITE(OrderChecking);

class OrderCheckingStations : public OrderChecking {};

TEST_P(OrderCheckingStations, TwoWorkstationsRecordTheSameOrderAtOnce) {
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'CONFERENTE', :I)"),
                  {{QStringLiteral("I"), {DigestSenha(QStringLiteral("CONFERENTE"), QStringLiteral("conf-1"))}}});
  // Both read the order's 10 as pending before either records: a
  // workstation that finished before the other started would see 3 left
  // and refuse its fourth reading.
  const auto r = dvtest::RodaEstacoesComBarreira(
      fresh_->Params(), QStringLiteral("CONFERENTE"), QStringLiteral("conf-1"), QStringLiteral("ConfereCodBarra"),
      {{"1", "7890000000010", "7"}, {"1", "7890000000010", "7"}}, 120000);
  ASSERT_EQ(r.size(), 2u);
  QSet<qint64> numeros;
  for (const auto& e : r) {
    EXPECT_EQ(e.codigo, 0) << e.erro.toStdString();
    numeros.insert(e.saida.trimmed().toLongLong());
  }
  // Two checks of their own; the item is never linked beyond its 10.
  EXPECT_EQ(numeros.size(), 2);
  EXPECT_EQ(Valor("SELECT COUNT(DISTINCT NUCONF) FROM TGFCON").toInt(), 2);
  EXPECT_DOUBLE_EQ(Valor("SELECT SUM(QTD) FROM TGFCOI WHERE NUNOTAORIG = 1 AND SEQUENCIAORIG = 1").toDouble(), 10);
  EXPECT_DOUBLE_EQ(Conferida(1, 1), 0);
}

DV_DB_TEST_SUITE_POSTGRES(OrderCheckingStations);

}  // namespace
