// A month of company 1 with cents and multi-item notes through the books,
// the state file and the digital fiscal book file, each compared with the
// file worked out by hand (tests/fixtures/mes): a sale of three items at
// three rates, a two-item interstate purchase, a cancelled number and a day
// of fiscal-printer coupons closed by its Z reduction.
#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>

#include "fiscal/efd/documentos.h"
#include "fiscal/efd/fonteBloco0Banco.h"
#include "fiscal/efd/geradorEFD.h"
#include "tests/fiscal/sintegra/SintegraTest.h"
#include "tests/support/Fixtures.h"

namespace arquivosMes_test {

using namespace sintegra_teste;

QByteArray Le(const QString& caminho) {
  QFile f(caminho);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<sem arquivo>");
}
QString Fixture(const char* nome) { return dvtest::PastaFixtures() + QStringLiteral("/mes/") + QLatin1String(nome); }

const QStringList kRegistrosEFD{"0000", "0001", "0150", "0190", "0200", "0990", "C001", "C100", "C170",
                                "C190", "C400", "C405", "C410", "C420", "C425", "C460", "C470", "C490",
                                "C990", "E001", "E100", "E110", "E990", "9001", "9900", "9990", "9999"};

class ArquivosMes : public SintegraTest {
 protected:
  void SetUp() override {
    SintegraTest::SetUp();
    o.Inicio = Data(2012, 7, 1);
    o.Fim = Data(2012, 7, 31);
    o.ImpFiscal = true;
    Exec(QStringLiteral("UPDATE TGFEMP SET GERARLIVROS = 'S', PERFILEFD = 'A', TIPOATIVIDADE = '1' WHERE CODEMP = 1"));
    Exec(QStringLiteral("UPDATE TSICID SET CODMUNFIS = 3550308 WHERE CODCID = 1"));
    Exec(QStringLiteral("UPDATE TSICID SET CODMUNFIS = 3304557 WHERE CODCID = 2"));
    Exec(QStringLiteral("UPDATE TGFPAR SET RAZAOSOCIAL = NOMEPARC, CODEND = 1, NUMEND = '10', CODBAI = 1"));
    Exec(QStringLiteral("DELETE FROM TGFVOL WHERE CODVOL = 'UN'"));
    Insere(QStringLiteral("TGFVOL"), {{"CODVOL", "UN"}, {"DESCRVOL", "Unidade"}});
    Exec(QStringLiteral("UPDATE TGFPRO SET CODVOL = 'UN', NCM = '12345678', ORIGPROD = '0'"));
    Produto(3, {{"TIPSUBST", "N"}, {"CODVOL", "UN"}, {"NCM", "12345678"}, {"ORIGPROD", "0"}});
    // A purchase without the ICMS difference of the state's rate.
    TOP(41, QStringLiteral("C"), {{"ATUALLIVFIS", "E"}, {"TIPICMS", "1"}, {"TIPIPI", "1"}, {"DESCROPER", "COMPRA"}});
    // The sale on a paper note (model 1), the purchase on an NF-e of the seller.
    Exec(QStringLiteral("UPDATE TGFTOP SET NFE = 'N', CODMODDOC = 1 WHERE CODTIPOPER = 30"));
    Exec(QStringLiteral("UPDATE TGFTOP SET CODMODDOC = 55 WHERE CODTIPOPER = 41"));
    // The fiscal printer's sales: they reach the books through its Z reductions.
    TOP(50, QStringLiteral("V"), {{"ATUALLIVFIS", "N"}, {"DESCROPER", "VENDA ECF"}});
    for (const QString& r : kRegistrosEFD)
      Insere(QStringLiteral("TGFEFR"), {{"CODEMP", 1}, {"BLOCO", r.left(1)}, {"REGISTRO", r}, {"TIPO", 0},
                                        {"GERARREGISTRO", "S"}, {"GERARENTRADA", "S"}, {"GERARSAIDA", "S"}});
    for (const char* b : {"0", "C", "E", "9"})
      Insere(QStringLiteral("TGFEFB"), {{"CODEMP", 1}, {"BLOCO", b}, {"TIPO", 0}, {"GERARBLOCO", "S"}});
  }

  // The month's documents: note 1 sells three items to partner 10 (SP) at
  // 7 %, 12 % and 18 % (the first group whole), note 2 buys two items from
  // partner 20 (RJ) at 12 %, number 1003 was cancelled.
  void DocumentosDoMes() {
    NotaLivro(1, 30, "V", 10,
              {{"VLRNOTA", 243.48}, {"BASEICMS", 243.48}, {"VLRICMS", 19.83}, {"DTNEG", Dt(2012, 7, 2)},
               {"DTMOV", Dt(2012, 7, 2)}, {"DTENTSAI", Dt(2012, 7, 2)}});
    ItemLivro(1, 1, 200, {{"ALIQICMS", 7}, {"BASEICMS", 200}, {"VLRICMS", 14}, {"SEQUENCIAFISCAL", 0}});
    ItemLivro(1, 2, 33.33, {{"ALIQICMS", 12}, {"BASEICMS", 33.33}, {"VLRICMS", 4}, {"CODPROD", 2}});
    ItemLivro(1, 3, 10.15, {{"ALIQICMS", 18}, {"BASEICMS", 10.15}, {"VLRICMS", 1.83}, {"CODPROD", 3}});
    NotaLivro(2, 41, "C", 20,
              {{"VLRNOTA", 35.33}, {"BASEICMS", 35.33}, {"VLRICMS", 4.24}, {"DTNEG", Dt(2012, 7, 9)},
               {"DTMOV", Dt(2012, 7, 9)}, {"DTENTSAI", Dt(2012, 7, 10)}});
    ItemLivro(2, 1, 20, {{"CODCFO", 6102}, {"ALIQICMS", 12}, {"BASEICMS", 20}, {"VLRICMS", 2.4}});
    ItemLivro(2, 2, 15.33, {{"CODCFO", 6102}, {"ALIQICMS", 12}, {"BASEICMS", 15.33}, {"VLRICMS", 1.84}, {"CODPROD", 2}});
    Insere(QStringLiteral("TGFCAN"), {{"NUMNOTA", 1003}, {"CODEMP", 1}, {"SERIENOTA", "1"},
                                      {"DTNEG", DtHr(2012, 7, 20)}, {"NUNOTA", 0}, {"DTMOV", DtHr(2012, 7, 20)},
                                      {"MOTCANCEL", "ERRO DE DIGITACAO"}, {"ATUALLIVFIS", "S"}, {"CODPARC", 10},
                                      {"CODMODDOC", 55}});
    CuponsDoDia();
  }

  // The fiscal printer's day of 16/07: coupon 101 (product 1 at 18 %,
  // 12.50; two of product 2 at 7 %, 4.45 each), coupon 102 (product 3 at
  // 12 %, 4.35; product 1 at 18 %, 3.10), and Z reduction 41 whose
  // totalisers hold the day per rate.
  void CuponsDoDia() {
    Insere(QStringLiteral("TGFMAQ"), {{"CODMAQ", 1}, {"CODEMP", 1}, {"MODDOC", "2D"}, {"NROSERIE", "IF0102030405"},
                                      {"MODELO", "IF-2000"}, {"NROCAIXA", 3}});
    struct Taxa {
      int indice;
      const char* totalizador;
      double aliquota, valor, icms;
    };
    const Taxa taxas[] = {{1, "01T1800", 18, 15.60, 2.81}, {2, "02T0700", 7, 8.90, 0.62}, {3, "03T1200", 12, 4.35, 0.52}};
    Insere(QStringLiteral("TGFECF"), {{"NUECF", 41}, {"CODEMP", 1}, {"CODMAQ", 1}, {"DTMOV", DtHr(2012, 7, 16)},
                                      {"CONTINI", 101}, {"CONTFIM", 102}, {"CONTZ", 41}, {"CONTREINICIO", 1},
                                      {"COOREDZ", 103}, {"TOTINI", 5000}, {"TOTFIM", 5028.85}});
    for (const Taxa& t : taxas) {
      Insere(QStringLiteral("TGFTIE"), {{"CODMAQ", 1}, {"INDTRIB", t.indice}, {"TIPOTRIB", "T"},
                                        {"ALIQUOTA", t.aliquota}, {"ALIQUOTARED", t.aliquota}});
      Insere(QStringLiteral("TGFIEC"), {{"NUECF", 41}, {"SEQUENCIA", t.indice}, {"TRIBUTACAO", t.totalizador},
                                        {"CFO", 5102}, {"BASECALC", t.valor}, {"VLRCONTAB", t.valor},
                                        {"VLRACUM", t.valor}, {"VLRICMS", t.icms}});
    }
    auto cupom = [&](qint64 nuNota, int coo, double valor) {
      Nota(nuNota, 50, QStringLiteral("V"),
           {{"NUMNOTA", coo}, {"SERIENOTA", "CF"}, {"STATUSNOTA", "L"}, {"DTNEG", Dt(2012, 7, 16)},
            {"VLRNOTA", valor}, {"CODMAQ", 1}, {"NROREDZ", 41}, {"NROCAIXA", 3}});
    };
    auto item = [&](qint64 nuNota, int seq, int produto, double qtd, double unitario, double aliq, double icms) {
      Item(nuNota, seq, produto, qtd, unitario,
           {{"CODCFO", 5102}, {"CODTRIB", 0}, {"ALIQICMS", aliq}, {"BASEICMS", qtd * unitario}, {"VLRICMS", icms},
            {"VLRDESC", 0}, {"STATUSNOTA", "L"}});
    };
    cupom(11, 101, 21.40);
    item(11, 1, 1, 1, 12.50, 18, 2.25);
    item(11, 2, 2, 2, 4.45, 7, 0.62);
    cupom(12, 102, 7.45);
    item(12, 1, 3, 1, 4.35, 12, 0.52);
    item(12, 2, 1, 1, 3.10, 18, 0.56);
  }

  void GeraLivros() {
    livros::TArgsNotas notas;
    notas.Empresa = 1;
    notas.Inicio = o.Inicio;
    notas.Fim = o.Fim;
    livros::TArgsGeracao outros;
    outros.Empresa = 1;
    outros.Inicio = o.Inicio;
    outros.Fim = o.Fim;
    const livros::TOpcoesEmpresa opcoes = livros::TOpcoesEmpresa::DaEmpresa(*dm, 1);
    G().GeraNotas(notas, opcoes);
    G().GeraCanceladas(outros, opcoes);
    G().GeraReducaoZ(outros, opcoes);
  }

  // The book rows as the books' listing shows them, one line per row.
  QString Livros() {
    QStringList obtido{QStringLiteral(
        "ORIGEM;NUNOTA;SEQUENCIA;ENTSAI;NUMNOTA;CODMODDOC;DHMOV;CODCFO;VLRCTB;BASEICMS;ALIQICMS;VLRICMS;ISENTASICMS;OUTRASICMS;"
        "DIFICMS")};
    for (const QVariantMap& l :
         conv::Linhas(dm->dba, QStringLiteral("SELECT * FROM TGFLIV ORDER BY ORIGEM, NUNOTA, SEQUENCIA"))) {
      QStringList c{conv::Texto(l, "ORIGEM"), QString::number(conv::Inteiro(l, "NUNOTA")),
                    QString::number(conv::Inteiro(l, "SEQUENCIA")), conv::Texto(l, "ENTSAI"),
                    QString::number(conv::Inteiro(l, "NUMNOTA")), QString::number(conv::Inteiro(l, "CODMODDOC")),
                    l.value(QStringLiteral("DHMOV")).toDateTime().date().toString(Qt::ISODate),
                    QString::number(conv::Inteiro(l, "CODCFO"))};
      for (const char* v : {"VLRCTB", "BASEICMS", "ALIQICMS", "VLRICMS", "ISENTASICMS", "OUTRASICMS", "DIFICMS"})
        c << conv::Quantia(l.value(QLatin1String(v))).Texto(2);
      obtido << c.join(QLatin1Char(';'));
    }
    return obtido.join(QLatin1Char('\n')) + QLatin1Char('\n');
  }

  efd::ResultadoEFD GeraEFD(const QString& arquivo = QStringLiteral("efd.txt")) {
    efd::OpcoesEFD e;
    e.empresa = QStringLiteral("1");
    e.inicio = QDate(2012, 7, 1);
    e.fim = QDate(2012, 7, 31);
    e.pasta = pasta.path();
    e.arquivo = arquivo;
    e.codPaisBrasil = 1;
    const efd::ConfiguracaoEFD cfg = efd::CarregaConfiguracao(dm->dba, 1);
    efd::FonteBloco0Banco fonte(dm->dba, 1);
    return efd::GeraEmpresa(cfg, fonte, e, 1, {}, {}, [&](efd::EscritorEFD& w) {
      return std::make_unique<efd::DocumentosEFD>(*dm, dm->dba, w, 1, e.inicio, e.fim, e.uf,
                                                  efd::CarregaParametrosDocumentos(*dm, dm->dba, 1));
    });
  }
};

TEST_P(ArquivosMes, BooksStateFileAndDigitalBookOfTheMonth) {
  DocumentosDoMes();
  GeraLivros();
  QFile livros(Fixture("livros.csv"));
  ASSERT_TRUE(livros.open(QIODevice::ReadOnly | QIODevice::Text));
  EXPECT_EQ(Livros().toStdString(), QString::fromUtf8(livros.readAll()).toStdString());

  const efd::ResultadoEFD r = GeraEFD();
  EXPECT_EQ(Le(r.arquivo).toStdString(), Le(Fixture("efd.txt")).toStdString());
  // Nothing typed in the assessment: E110 stays as typed, the listing names
  // the two totals the documents do not match (the coupons' C490 among the
  // debits).
  EXPECT_EQ(Le(r.arquivo + ".erro").toStdString(), Le(Fixture("efd.txt.erro")).toStdString());

  Gera();
  EXPECT_EQ(Le(caminho).toStdString(), Le(Fixture("sintegra.txt")).toStdString());
}

DV_DB_TEST_SUITE(ArquivosMes);

}  // namespace arquivosMes_test
