// A first sale on a fresh database, as an office worker makes it: the
// starter files loaded through the import (offered after the login), the
// partner and the products imported from the person's own files, a sale of
// two items confirmed by the note header's button (numbered, told), its
// title carrying the note's number, a partial write-off typed in the
// "Baixa" window's Total (100,00 of 145,75: 45,75 stays open), the rest
// written off, and the note printed with the starter print model. With
// DV_SCREENSHOT_DIR set, a picture of each window on the way.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "app/dadosIniciais.h"
#include "app/modulos/RegistraModulos.h"
#include "base/componentes/TovEdit.h"
#include "base/forms/frmMsg_F12.h"
#include "base/servicos/dmNFE.h"
#include "base/servicos/frmNotaFinanceiro.h"
#include "commercial/noteheader/frmResumo.h"
#include "commercial/partners/frmFCParceiro.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/pricing/dmEstComercial.h"
#include "commercial/pricing/paramComerciais.h"
#include "finance/dmTGF.h"
#include "finance/settlement/frmBaixa.h"
#include "finance/settlement/frmPergDescPen.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "print/frmFuncoesImpressao.h"
#include "tests/app/ImportacaoTest.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Modal.h"

namespace primeira_venda_test {

using num::Decimal;

Decimal Dc(const char* t) { return *Decimal::DeTexto(QLatin1String(t)); }

class FirstSaleE2E : public JanelaImportadorTest {
 protected:
  void SetUp() override {
    JanelaImportadorTest::SetUp();
    iniciaisAntigo_ = qgetenv("DATAVARRO_DADOS_INICIAIS");
    qputenv("DATAVARRO_DADOS_INICIAIS",
            QDir::cleanPath(dvtest::PastaFixtures() + QStringLiteral("/../../dados-iniciais")).toUtf8());
    RegistraModulos(*dm);
    dm->CodUsuLogado = 0;
  }
  void TearDown() override {
    resumo.reset();
    if (ExisteFuncoesImpressao()) delete &FuncoesImpressao();
    delete dmNFE.data();
    RegistroDmNumeracao::Registra({});
    est.reset();
    if (iniciaisAntigo_.isEmpty()) qunsetenv("DATAVARRO_DADOS_INICIAIS");
    else qputenv("DATAVARRO_DADOS_INICIAIS", iniciaisAntigo_);
    JanelaImportadorTest::TearDown();
  }
  QVariant V(const QString& sql) { return dm->dba.SelectValue(sql); }
  Decimal D(const QString& sql) { return Decimal::De(V(sql).toDouble()).ArredondaLonge(2); }

  // A person's own file imported by the delimited dialog, its columns in
  // the order of the file.
  void ImportaArquivo(const QString& tabela, const QString& nome, const QStringList& colunas, const QStringList& linhas) {
    TfrmImpArqDelim d;
    d.ArquivoOrigem = Arquivo(nome, linhas);
    d.TabelaDestino = tabela;
    d.Delimitador = QStringLiteral(";");
    d.FormShow();
    for (int i = 0; i < colunas.size(); ++i) Mapeia(d, colunas[i], QStringLiteral("POSICAO"), i + 1);
    Foto(d, qPrintable(QStringLiteral("primeira_venda_importa_%1.png").arg(tabela)));
    d.btnOKClick();
    ASSERT_TRUE(QFileInfo::exists(pasta.filePath(QStringLiteral("$") + nome))) << nome.toStdString();
  }

  std::unique_ptr<TDmEstComercial> est;
  std::unique_ptr<TfrmResumo> resumo;

 private:
  QByteArray iniciaisAntigo_;
};

TEST_P(FirstSaleE2E, DaCargaInicialAteABaixaEAImpressao) {
  // 1. The first start on a fresh database offers the starter files; "Sim"
  // imports each through the delimited-text import, with its log.
  ASSERT_FALSE(dadosIniciais::PastaInstalada().isEmpty());
  ASSERT_EQ(V(QStringLiteral("SELECT COUNT(*) FROM TGFTOP")).toInt(), 0);
  script.script.Push(ui::mrYes);
  auto janela = Janela();
  Foto(*janela, "primeira_venda_01_login.png");
  QApplication::processEvents();
  ASSERT_TRUE(Mensagens().join(QLatin1Char('|')).contains(QStringLiteral("Carregar dados iniciais?")))
      << Mensagens().join(QLatin1Char('|')).toStdString();
  ASSERT_EQ(V(QStringLiteral("SELECT COUNT(*) FROM TGFTOP")).toInt(), 4) << Mensagens().join(QLatin1Char('|')).toStdString();
  const QList<dadosIniciais::Arquivo> arquivos = dadosIniciais::Le(dadosIniciais::PastaInstalada());
  for (const dadosIniciais::Arquivo& a : arquivos)
    EXPECT_TRUE(QFileInfo::exists(pasta.filePath(QStringLiteral("dados-iniciais/$") + a.nome))) << a.nome.toStdString();
  EXPECT_TRUE(Log().contains(QStringLiteral("Arquivo importado e renomeado de 13_TGFTOP.txt para $13_TGFTOP.txt")));
  EXPECT_EQ(V(QStringLiteral("SELECT CAMINHO FROM TGFMON WHERE CODMODNF = 1")).toString(),
            pasta.filePath(QStringLiteral("dados-iniciais/modelos/nota-venda.txt")));
  // A second load is refused: the rows are there.
  EXPECT_EQ(dvtest::MensagemDe([&] { janela->CarregaDadosIniciais(); }),
            QStringLiteral("Este banco de dados já tem tipos de operação cadastrados: os dados iniciais servem só a um "
                           "banco de dados novo."));

  // 2. The person's partner and products: a product file without
  // TIPLANCNOTA gets the quantity and the price typed on the note ("A").
  ImportaArquivo(QStringLiteral("TGFPAR"), QStringLiteral("parceiros.txt"),
                 {"CODPARC", "NOMEPARC", "CLIENTE", "FORNECEDOR", "LIMCRED"},
                 {QStringLiteral("7;MERCEARIA SÃO JOÃO LTDA;S;N;16469,38")});
  ImportaArquivo(QStringLiteral("TGFPRO"), QStringLiteral("produtos.txt"), {"CODPROD", "DESCRPROD", "CODVOL", "CODGRUPOPROD"},
                 {QStringLiteral("1;CAFÉ TORRADO 500G;UN;1"), QStringLiteral("2;AÇÚCAR CRISTAL 5KG;UN;1")});
  EXPECT_EQ(V(QStringLiteral("SELECT COUNT(*) FROM TGFPRO WHERE TIPLANCNOTA = 'A'")).toInt(), 2);
  EXPECT_EQ(D(QStringLiteral("SELECT LIMCRED FROM TGFPAR WHERE CODPARC = 7")), Dc("16469.38"));
  // The partner card shows the imported credit limit.
  {
    QWidget dono;
    TfrmFCParceiro folha(&dono);
    folha.Carrega(false, 0, 7);
    auto* limite = folha.findChild<QLabel*>(QStringLiteral("cr_Limite de Crédito:"));
    ASSERT_NE(limite, nullptr);
    EXPECT_EQ(limite->text(), QStringLiteral("16.469,38"));
    Foto(folha, "primeira_venda_02_ficha_parceiro.png");
  }

  // 3. The sale: 3 x 25,25 and 2 x 35,00 = 145,75, on 30 days.
  const QDate hoje = os::ToQDate(dm->DataServidor());
  const QList<QPair<QString, db::BoundValue>> nota{{QStringLiteral("D"), {hoje, db::FieldType::Date}},
                                                   {QStringLiteral("H"), {QDateTime(QDate(2020, 1, 1), QTime(0, 0)),
                                                                          db::FieldType::DateTime}}};
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, STATUSNOTA, NUMNOTA, "
                                 "CODPARC, DTNEG, DTMOV, PENDENTE, VLRNOTA, CODTIPVENDA, DHTIPVENDA, CODNAT, CODCENCUS) "
                                 "VALUES (1, 1, 1100, :H, 'V', 'A', 0, 7, :D, :D, 'S', 145.75, 2, :H, 1010000, 10100)"),
                  nota);
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE, QTDNEG, "
                                 "VLRUNIT, VLRTOT, CODVOL, USOPROD, STATUSNOTA, ATUALESTOQUE, RESERVA) VALUES "
                                 "(1, 1, 1, 1, 0, ' ', 3, 25.25, 75.75, 'UN', 'R', 'A', 0, 'N'), "
                                 "(1, 2, 1, 2, 0, ' ', 2, 35, 70, 'UN', 'R', 'A', 0, 'N')"));

  // 4. Confirmed by the header's button: numbered 1001, and said so.
  est = std::make_unique<TDmEstComercial>(*dm);
  CarregarParamComerciais(true);
  if (!RegistroDmNumeracao::Registrado()) RegistraDmNumeracaoMotor(*dm);
  DmNumeracao();
  resumo = std::make_unique<TfrmResumo>(nullptr, QLatin1Char('V'), nullptr);
  resumo->SetPodeIncluir(true);
  resumo->SetPodeAlterar(true);
  resumo->LigaConfirmacao();
  resumo->AbrirNota(1, QLatin1Char('V'));
  // The titles of the negotiation type's plan, as the header's financial
  // tab makes them when the note is stored (still without a number).
  ASSERT_NE(resumo->NotaFinanceiro, nullptr);
  resumo->NotaFinanceiro->GeraFinanceiro();
  ASSERT_EQ(V(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NUNOTA = 1")).toInt(), 1)
      << Mensagens().join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(V(QStringLiteral("SELECT COALESCE(NUMNOTA, 0) FROM TGFFIN WHERE NUNOTA = 1")).toLongLong(), 0);
  script.script.shown.clear();
  // The confirmation's F12 notices are read and closed as a person does.
  QStringList avisos;
  QTimer vigia;
  QObject::connect(&vigia, &QTimer::timeout, [&] {
    QWidget* m = QApplication::activeModalWidget();
    if (!m) return;
    if (auto* j = qobject_cast<TfrmMsg_F12*>(m)) {
      avisos << j->lblMensagem->text();
      QKeyEvent tecla(QEvent::KeyPress, Qt::Key_F12, Qt::NoModifier);
      QCoreApplication::sendEvent(j, &tecla);
      return;
    }
    avisos << m->windowTitle();
    m->close();
  });
  vigia.start(50);
  resumo->btnConfirmar->click();
  vigia.stop();
  EXPECT_TRUE(avisos.isEmpty()) << avisos.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(V(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = 1")).toString(), QStringLiteral("L"))
      << Mensagens().join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(V(QStringLiteral("SELECT NUMNOTA FROM TGFCAB WHERE NUNOTA = 1")).toLongLong(), 1001);
  EXPECT_TRUE(Mensagens().contains(QStringLiteral("Nota confirmada com o número 1001.")))
      << Mensagens().join(QLatin1Char('|')).toStdString();
  Foto(*resumo, "primeira_venda_04_confirmada.png");

  // 5. Its title carries the note's number.
  ASSERT_EQ(V(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NUNOTA = 1")).toInt(), 1);
  EXPECT_EQ(V(QStringLiteral("SELECT NUMNOTA FROM TGFFIN WHERE NUNOTA = 1")).toLongLong(), 1001);
  EXPECT_EQ(D(QStringLiteral("SELECT VLRDESDOB FROM TGFFIN WHERE NUNOTA = 1")), Dc("145.75"));
  const qint64 nuFin = V(QStringLiteral("SELECT NUFIN FROM TGFFIN WHERE NUNOTA = 1")).toLongLong();

  // 6. "Baixa": 100,00 typed in the Total and left with Tab stays 100,00;
  // "&Ok" asks what the rest is, and the rest stays open.
  Decimal mostrado;
  bool perguntou = false;
  auto pergunta = dvtest::QuandoModal<TfrmPergDescPen>([&](TfrmPergDescPen& p) {
    perguntou = true;
    p.rdbPendencia->setChecked(true);
    Foto(p, "primeira_venda_06_pendencia.png");
    p.btnOK->click();
  });
  auto baixa = dvtest::QuandoModal<TfrmBaixa>([&](TfrmBaixa& b) {
    b.ediVlrBaixa->setFocus();
    EscreveNoEdit(b.ediVlrBaixa, QStringLiteral("100,00"));
    b.ediVlrBaixa->Sair();
    mostrado = Decimal::De(b.queBaixa->FieldByName(QStringLiteral("VLRBAIXA")).AsFloat()).ArredondaLonge(2);
    Foto(b, "primeira_venda_06_baixa_parcial.png");
    b.btnOK->click();
  });
  {
    TfrmBaixa j;
    EXPECT_EQ(j.BaixaTitulo(nuFin), ui::mrOk) << Mensagens().join(QLatin1Char('|')).toStdString();
  }
  EXPECT_EQ(mostrado, Dc("100"));
  EXPECT_TRUE(perguntou);
  EXPECT_EQ(D(QStringLiteral("SELECT VLRBAIXA FROM TGFFIN WHERE NUFIN = %1").arg(nuFin)), Dc("100"));
  const QString aberto = QStringLiteral("SELECT %1 FROM TGFFIN WHERE NUNOTA = 1 AND DHBAIXA IS NULL");
  ASSERT_EQ(V(aberto.arg(QStringLiteral("COUNT(*)"))).toInt(), 1);
  EXPECT_EQ(D(aberto.arg(QStringLiteral("VLRDESDOB"))), Dc("45.75"));
  EXPECT_EQ(V(aberto.arg(QStringLiteral("NUMNOTA"))).toLongLong(), 1001);

  // 7. The rest written off as the window proposes it.
  const qint64 resto = V(aberto.arg(QStringLiteral("NUFIN"))).toLongLong();
  auto total = dvtest::QuandoModal<TfrmBaixa>([&](TfrmBaixa& b) {
    mostrado = Decimal::De(b.queBaixa->FieldByName(QStringLiteral("VLRBAIXA")).AsFloat()).ArredondaLonge(2);
    Foto(b, "primeira_venda_07_baixa_resto.png");
    b.btnOK->click();
  });
  {
    TfrmBaixa j;
    EXPECT_EQ(j.BaixaTitulo(resto), ui::mrOk) << Mensagens().join(QLatin1Char('|')).toStdString();
  }
  EXPECT_EQ(mostrado, Dc("45.75"));
  EXPECT_EQ(V(aberto.arg(QStringLiteral("COUNT(*)"))).toInt(), 0);
  EXPECT_EQ(D(QStringLiteral("SELECT SUM(VLRBAIXA) FROM TGFFIN WHERE NUNOTA = 1")), Dc("145.75"));

  // 8. The note printed with the starter print model of its counter.
  QString modelo;
  DmNumeracao().LocalizaNumeracao(QStringLiteral("V"), QStringLiteral("F"), QStringLiteral("1100"), QStringLiteral(" "), 1, 0, true);
  DmNumeracao().ModeloNota(1, modelo);
  EXPECT_EQ(modelo, pasta.filePath(QStringLiteral("dados-iniciais/modelos/nota-venda.txt")));
  const QString anterior = QDir::currentPath();
  QDir::setCurrent(pasta.path());
  const bool impresso = ImprimirNota(modelo, QStringLiteral("NOTA.TXT"), 1, 2, false, false, -1);
  QDir::setCurrent(anterior);
  ASSERT_TRUE(impresso);
  const QString texto = os::ReadTextLines(pasta.filePath(QStringLiteral("NOTA.TXT"))).join(QLatin1Char('\n'));
  EXPECT_TRUE(texto.contains(QStringLiteral("NOTA 0000001001"))) << texto.toStdString();
  EXPECT_TRUE(texto.contains(QStringLiteral("MERCEARIA SÃO JOÃO LTDA"))) << texto.toStdString();
  EXPECT_TRUE(texto.contains(QStringLiteral("145,75"))) << texto.toStdString();
}

DV_DB_TEST_SUITE(FirstSaleE2E);

}  // namespace primeira_venda_test
