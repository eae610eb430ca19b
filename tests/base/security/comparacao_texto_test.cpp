// The side-by-side text comparison: the alignment alone over lines in
// memory, and the window over two files.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>

#include "base/security/comparacaoTexto.h"
#include "base/security/frmComparacao.h"
#include "tests/support/Fotos.h"
#include "tests/support/ErrosDoTeste.h"

namespace comparacao_texto_test {

// Each data row as "column 0|left|right".
QStringList Grade(const TComparacaoTexto& c) {
  QStringList linhas;
  // Row 0 holds the file names, so the data starts at 1. Column 0 is the mark, x or a blank,
  // followed by the line number of the left side; a row that fills a gap on the left has the x
  // alone.
  for (int r = 1; r < c.Linhas(); ++r)
    linhas << c.Coluna(0, r) + QLatin1Char('|') + c.Coluna(1, r) + QLatin1Char('|') + c.Coluna(2, r);
  return linhas;
}

// The file names are passed in mixed case so that the lower case expected in row 0 is put to the
// test. The two sources end with this function, while the result is read afterwards.
TComparacaoTexto Compara(const QStringList& esquerda, const QStringList& direita) {
  TFonteLista e(esquerda), d(direita);
  TComparacaoTexto c;
  c.Compara(e, d, QStringLiteral("Antes.TXT"), QStringLiteral("Depois.txt"));
  return c;
}

// grade holds the expected rows in the format of Grade. nome becomes part of the test's name, so
// it must be unique and made of letters and digits.
struct CasoComparacao {
  const char* nome;
  QStringList esquerda, direita;
  QStringList grade;
};

class ComparacaoTexto : public ::testing::TestWithParam<CasoComparacao> {};

TEST_P(ComparacaoTexto, AlignsAndMarks) {
  const CasoComparacao& caso = GetParam();
  const TComparacaoTexto c = Compara(caso.esquerda, caso.direita);
  EXPECT_EQ(Grade(c), caso.grade);
  EXPECT_EQ(c.Coluna(0, 0), QStringLiteral("Arq: "));
  EXPECT_EQ(c.Coluna(1, 0), QStringLiteral("antes.txt"));
  EXPECT_EQ(c.Coluna(2, 0), QStringLiteral("depois.txt"));
  EXPECT_FALSE(c.Diferente(0));
}

const QStringList kABCD{"a", "b", "c", "d"};

// After a difference the sides align again only at two equal lines in a row. In OneLineChanged, c
// and d follow the change, so row 3 is unmarked; in CaseCounts only x follows, so row 2 is marked
// although both sides are equal.
INSTANTIATE_TEST_SUITE_P(
    Casos, ComparacaoTexto,
    ::testing::Values(
        CasoComparacao{"Identical", kABCD, kABCD, {"  1|a|a", "  2|b|b", "  3|c|c", "  4|d|d"}},
        // Three lines inserted on the right: three filler rows on the left,
        // then the sides agree again.
        CasoComparacao{"ThreeLinesInsertedOnTheRight",
                       kABCD,
                       {"a", "x", "y", "z", "b", "c", "d"},
                       {"  1|a|a", "x||x", "x||y", "x||z", "  2|b|b", "  3|c|c", "  4|d|d"}},
        // Two lines gone on the right: the fillers are on the right.
        CasoComparacao{"TwoLinesRemovedOnTheRight",
                       {"a", "b", "c", "d", "e"},
                       {"a", "d", "e"},
                       {"  1|a|a", "x 2|b|", "x 3|c|", "  4|d|d", "  5|e|e"}},
        CasoComparacao{"OneLineChanged",
                       {"a", "b", "c", "d", "e"},
                       {"a", "B", "c", "d", "e"},
                       {"  1|a|a", "x 2|b|B", "  3|c|c", "  4|d|d", "  5|e|e"}},
        // No two consecutive equal lines after the difference: everything
        // after the last aligned row is marked.
        CasoComparacao{"NoResync", kABCD, {"a", "x", "y", "z"}, {"  1|a|a", "x 2|b|x", "x 3|c|y", "x 4|d|z"}},
        CasoComparacao{"CaseCounts", {"Select", "x"}, {"SELECT", "x"}, {"x 1|Select|SELECT", "x 2|x|x"}},
        CasoComparacao{"RightLonger", {"a", "b"}, {"a", "b", "c", "d"}, {"  1|a|a", "  2|b|b", "x||c", "x||d"}},
        CasoComparacao{"LeftEmpty", {}, {"a"}, {"x||a"}},
        CasoComparacao{"BothEmpty", {}, {}, {}}),
    [](const ::testing::TestParamInfo<CasoComparacao>& i) { return std::string(i.param.nome); });

TEST(ComparacaoTextoNavegacao, SkipsTheBlockTheRowIsIn) {
  // Differences at rows 2-3 and 6.
  const TComparacaoTexto c =
      Compara({"a", "b", "c", "d", "e", "f", "g", "h"}, {"a", "B", "C", "d", "e", "F", "g", "h"});
  // Index 0 of the list is row 1, so mid(1, 5) covers rows 2 to 6.
  ASSERT_EQ(Grade(c).mid(1, 5),
            (QStringList{"x 2|b|B", "x 3|c|C", "  4|d|d", "  5|e|e", "x 6|f|F"}));
  EXPECT_EQ(c.ProximaDiferenca(1), 2);
  // Row 3 belongs to the same block as row 2, so the search goes on to 6. With no block left, the
  // answer is -1.
  EXPECT_EQ(c.ProximaDiferenca(2), 6);
  EXPECT_EQ(c.ProximaDiferenca(4), 6);
  EXPECT_EQ(c.ProximaDiferenca(6), -1);
  EXPECT_EQ(c.DiferencaAnterior(8), 6);
  // Going up, the block is entered at its last row, 3 and not 2. From row 3 itself, row 2 is the
  // same block and does not count.
  EXPECT_EQ(c.DiferencaAnterior(6), 3);
  EXPECT_EQ(c.DiferencaAnterior(3), -1);
}

// ---- the window -----------------------------------------------------------------------

void GravaArquivo(const QString& arquivo, const QByteArray& bytes) {
  QFile f(arquivo);
  // A failed ASSERT leaves only this helper, not the test that called it. The file is opened
  // without text mode, so the line ends are written as given.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// Both ends are included, and a range with de above ate gives no bytes.
QByteArray Linhas(int de, int ate, const char* fim = "\r\n") {
  QByteArray b;
  for (int i = de; i <= ate; ++i) b += "linha " + QByteArray::number(i) + fim;
  return b;
}

void SalvaTelaComparacao(QWidget& w, const char* nome) {
  const QString pasta = qEnvironmentVariable("DV_SCREENSHOT_DIR");
  // Without the environment variable nothing is shown or saved, so normal runs skip the picture.
  if (pasta.isEmpty()) return;
  w.show();
  dvtest::Foto(w, QLatin1String(nome));
}

TEST(FrmComparacao, IdenticalFilesLeaveBothArrowsOff) {
  QTemporaryDir pasta;
  const QString esq = pasta.filePath(QStringLiteral("Versao_A.TXT")), dir = pasta.filePath(QStringLiteral("b.txt"));
  GravaArquivo(esq, Linhas(1, 50));
  GravaArquivo(dir, Linhas(1, 50, "\n"));  // LF alone reads the same
  TfrmComparacao w;
  w.resize(600, 300);
  w.Compara(esq, dir);
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Comparação"));
  EXPECT_EQ(w.lblDiferencas->text(), QStringLiteral("Diferenças:"));
  EXPECT_EQ(w.Comparacao.Coluna(1, 0), QStringLiteral("versao_a.txt"));
  // 50 lines and the header row.
  ASSERT_EQ(w.Comparacao.Linhas(), 51);
  for (int r = 1; r <= 50; ++r) ASSERT_FALSE(w.Comparacao.Diferente(r)) << r;
  // Positions 0 to 49, one for each of the 50 data rows.
  EXPECT_EQ(w.sbVertical->maximum(), 49);
  EXPECT_FALSE(w.btnDesce->isEnabled());
  EXPECT_FALSE(w.btnSobe->isEnabled());
}

TEST(FrmComparacao, ArrowsBringTheDifferenceToTheMiddle) {
  QTemporaryDir pasta;
  const QString esq = pasta.filePath(QStringLiteral("antes.txt")), dir = pasta.filePath(QStringLiteral("depois.txt"));
  // Three lines more on the right after line 60, one changed line at 150
  // (an accented one: the files are Windows-1252).
  GravaArquivo(esq, Linhas(1, 149) + "a\xe7\xe3o\r\n" + Linhas(151, 200));
  GravaArquivo(dir, Linhas(1, 60) + "novo 1\r\nnovo 2\r\nnovo 3\r\n" + Linhas(61, 149) + "acao\r\n" + Linhas(151, 200));
  TfrmComparacao w;
  w.resize(700, 320);
  w.show();
  // The grid needs its final height before the number of visible rows, and with it the middle, can
  // be measured.
  w.layout()->activate();
  w.Compara(esq, dir);
  ASSERT_EQ(w.Comparacao.Linhas(), 204);
  EXPECT_EQ(w.Comparacao.Coluna(1, 153), QStringLiteral("ação"));
  EXPECT_TRUE(w.Comparacao.Diferente(153));
  EXPECT_FALSE(w.Comparacao.Diferente(64));
  const int meio = w.grdComparacao->LinhasVisiveis() / 2;
  ASSERT_GT(meio, 1);
  EXPECT_TRUE(w.btnDesce->isEnabled());
  EXPECT_FALSE(w.btnSobe->isEnabled());

  w.btnDesceClick();
  // The difference goes to the middle by placing the top row half a page above it.
  EXPECT_EQ(w.grdComparacao->TopRow(), 61 - meio);
  EXPECT_EQ(w.grdComparacao->LinhaDoMeio(), 61);
  // Rows 61 to 63 form one block and share a background; row 64 is aligned again.
  EXPECT_EQ(w.grdComparacao->CorFundo(61), w.grdComparacao->CorFundo(63));
  EXPECT_NE(w.grdComparacao->CorFundo(61), w.grdComparacao->CorFundo(64));
  EXPECT_FALSE(w.btnSobe->isEnabled());  // nothing above the first block
  w.btnDesceClick();
  EXPECT_EQ(w.grdComparacao->LinhaDoMeio(), 153);
  EXPECT_FALSE(w.btnDesce->isEnabled());
  EXPECT_TRUE(w.btnSobe->isEnabled());
  w.btnSobeClick();
  // Going up from 153 stops at the last row of the block, 63, where going down had stopped at 61.
  EXPECT_EQ(w.grdComparacao->LinhaDoMeio(), 63);

  // The sideways bar shifts the text of both sides, not the labels.
  w.sbHorizontal->setValue(6);
  // Six characters are cut from the left of "linha 10", which leaves "10".
  EXPECT_EQ(w.grdComparacao->TextoCelula(1, 10), QStringLiteral("10"));
  EXPECT_EQ(w.grdComparacao->TextoCelula(0, 10), QStringLiteral(" 10"));
  w.sbHorizontal->setValue(0);
  SalvaTelaComparacao(w, "comparacao.png");
}

TEST(FrmComparacao, AMissingFileIsRefused) {
  QTemporaryDir pasta;
  const QString esq = pasta.filePath(QStringLiteral("a.txt"));
  // The left file exists, so the refusal can only come from the missing right one.
  GravaArquivo(esq, "x\r\n");
  TfrmComparacao w;
  EXPECT_FALSE(dvtest::MensagemDe([&] { w.Compara(esq, pasta.filePath(QStringLiteral("nao.txt"))); }).isEmpty());
}

}  // namespace comparacao_texto_test
