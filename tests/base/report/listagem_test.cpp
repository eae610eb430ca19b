// The quick listing of a dataset: paper, columns, totals, the row count and
// the report log, printed into the report layer's dump.
#include <gtest/gtest.h>

#include <QWidget>

#include "base/report/dmRelatImpressao.h"
#include "base/report/relCab.h"
#include "platform/db/MemoryTable.h"
#include "platform/report/Motor.h"
#include "platform/report/Saidas.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/ErrosDoTeste.h"

namespace listagem_test {

// Case does not matter, accented letters included. "Carta" wins over "A5" wherever it stands in
// the name, and a name that matches nothing falls back to A4.
TEST(ListagemLabelsE2E, PapelPeloNome) {
  const QList<QPair<const char*, QPageSize::PageSizeId>> casos{
      {"A4", QPageSize::A4},        {"Ofício", QPageSize::Legal},  {"ofício", QPageSize::Legal},
      {"Tablóide", QPageSize::Tabloid}, {"B5", QPageSize::B5},     {"A5 ou Carta", QPageSize::Letter},
      {"Carta A5", QPageSize::Letter},  {"Papel de pão", QPageSize::A4}};
  for (const auto& c : casos) EXPECT_EQ(TrelCadBa::PapelDoParametro(QString::fromUtf8(c.first)), c.second) << c.first;
}

// The fixture sends both the printer and the preview to the same dump and fills a table of three
// entries. Because the two outputs look alike here, the tests tell printing from previewing by the
// log rows.
class ListagemLabelsE2E : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    // Both hooks are static and the new ones capture this fixture, so the old ones must be back in
    // place before it is destroyed.
    antesImpressora = TdmRelatImpressao::Impressora;
    antesPreview = TdmRelatImpressao::ExibePreview;
    TdmRelatImpressao::Impressora = [this](rel::Relatorio& r) { Despeja(r); };
    TdmRelatImpressao::ExibePreview = [this](rel::Relatorio& r) { Despeja(r); };
    dados.setObjectName(QStringLiteral("queFin"));
    dados.AddField(QStringLiteral("NUFIN"), db::FieldType::Integer);
    dados.AddField(QStringLiteral("HISTORICO"), db::FieldType::String, 12);
    dados.AddField(QStringLiteral("VLRDESDOB"), db::FieldType::Float).DisplayFormat = QStringLiteral("#,##0.00");
    dados.AddField(QStringLiteral("VLRJURO"), db::FieldType::Float);
    dados.AddField(QStringLiteral("VLRTAXA"), db::FieldType::BCD);
    dados.AddField(QStringLiteral("RECDESP"), db::FieldType::Integer);
    dados.Open();
    // The three values are the code, the amount and the sign in RECDESP: 1 adds the amount to the
    // total and -1 takes it away.
    for (const auto& r : {std::tuple{1, 100.0, 1}, std::tuple{2, 30.0, -1}, std::tuple{3, 5.5, 1}}) {
      dados.Append();
      dados.FieldByName(QStringLiteral("NUFIN")).SetAsInteger(std::get<0>(r));
      dados.FieldByName(QStringLiteral("HISTORICO")).SetAsString(QStringLiteral("H%1").arg(std::get<0>(r)));
      dados.FieldByName(QStringLiteral("VLRDESDOB")).SetAsFloat(std::get<1>(r));
      dados.FieldByName(QStringLiteral("VLRJURO")).SetAsFloat(1);
      dados.FieldByName(QStringLiteral("VLRTAXA")).SetAsFloat(2.5);
      dados.FieldByName(QStringLiteral("RECDESP")).SetAsInteger(std::get<2>(r));
      dados.Post();
    }
  }
  void TearDown() override {
    TdmRelatImpressao::Impressora = antesImpressora;
    TdmRelatImpressao::ExibePreview = antesPreview;
    DmTSITest::TearDown();
  }
  void Despeja(rel::Relatorio& r) {
    // The title, orientation and paper are copied out here because the listing that made the
    // report may be gone when a test looks at them.
    titulo = r.titulo;
    orientacao = r.orientacao;
    papel = r.papel;
    rel::SaidaDespejo d;
    rel::Motor(r).Imprime(d);
    despejo = d.resultado;
  }
  // The texts printed in a band, in order.
  QStringList Banda(const char* nome) const {
    QStringList t;
    for (const QString& l : despejo.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
      // The text starts at field 4 and is joined again, in case it holds semicolons itself.
      // value(1) gives an empty text for a line without a band, where an index would be out of
      // range.
      const QStringList p = l.split(QLatin1Char(';'));
      if (p.value(1) == QLatin1String(nome)) t << p.mid(4).join(QLatin1Char(';')).trimmed();
    }
    return t;
  }
  int Logs(const char* tipo) {
    db::Query q(nullptr, &dm->dba);
    // The log carries the class name of the listing's owner, and the owner in these tests is a
    // plain QWidget.
    q.SQL << QStringLiteral("SELECT NUREL, CONSULTA FROM TSILRE WHERE TIPO = :T AND CLASSNAME = 'QWidget'");
    q.ParamByName(QStringLiteral("T")).SetAsString(QString::fromLatin1(tipo));
    q.Open();
    return q.RecordCount();
  }
  db::MemoryTable dados;
  QWidget dono;
  QString despejo, titulo;
  QPageLayout::Orientation orientacao = QPageLayout::Portrait;
  QPageSize::PageSizeId papel = QPageSize::A4;
  std::function<void(rel::Relatorio&)> antesImpressora, antesPreview;
};

// Receipts minus expenses, money columns totalled, a float with a tag other
// than 0 right-aligned without a total, the row count, the print log.
TEST_P(ListagemLabelsE2E, TotaisContagemELog) {
  // The listing has to walk through the rows, so the cursor is placed on the second one first, to
  // see below that it comes back there.
  dados.SetRecNo(2);
  TrelCadBa l(&dono);
  // The tag takes VLRJURO out of the totals, which is why the total band below has two texts and
  // not three.
  l.Tags[QStringLiteral("VLRJURO")] = 1;
  // The last argument chooses the output: true prints and logs I, false previews and logs V.
  l.ImprimeDataSet(QStringLiteral("Títulos"), dados, true);
  EXPECT_EQ(titulo, QStringLiteral("Títulos (Visualização)"));
  EXPECT_EQ(l.subtitulo->texto, QStringLiteral("Títulos"));
  // The first total is signed by RECDESP: 100 - 30 + 5.5 = 75.5. The second is a plain sum, 3 x
  // 2.5 = 7.5, and the BCD field is shown as currency.
  EXPECT_EQ(Banda("qrbTotal"), (QStringList{QStringLiteral("75,50"), QStringLiteral("R$ 7,50")}));
  EXPECT_EQ(Banda("qrbReg"), (QStringList{QStringLiteral("Registros impressos:"), QStringLiteral("3")}));
  // Three rows of six fields, with one text per field.
  EXPECT_EQ(Banda("QRBandRows").size(), 3 * 6);
  // Labels are numbered from 0, so Label3 heads the fourth field, VLRJURO.
  EXPECT_EQ(l.QRBandHeader->Procura(QStringLiteral("Label3"))->alinhamento, rel::Alinhamento::Direita);
  EXPECT_EQ(dados.RecNo(), 2);
  // Controls left disabled would freeze the widgets bound to the dataset after a listing.
  EXPECT_FALSE(dados.ControlsDisabled());
  EXPECT_EQ(Logs("I"), 1);
  EXPECT_EQ(Logs("V"), 0);
  EXPECT_EQ(dm->TipoRelatorioAtual, QStringLiteral("QWidget"));

  // The preview logs "V" once.
  TrelCadBa v(&dono);
  v.ImprimeDataSet(QStringLiteral("Títulos"), dados, false);
  EXPECT_EQ(Logs("V"), 1);
  // The print count is still 1, so the preview added no row of the other type.
  EXPECT_EQ(Logs("I"), 1);
}

TEST_P(ListagemLabelsE2E, PapelDoParametroEPaisagem) {
  // TEXTO holds the choices, one to a line, and INTEIRO is the chosen one counted from 0. With 1
  // the paper is Ofício, which maps to Legal; counted from 1 it would have been A4.
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, INTEIRO, TEXTO) VALUES ('PAPELPADRAO', 0, 'L', 1, :T)"),
                  {{QStringLiteral("T"), {QStringLiteral("A4\r\nOfício")}}});
  TrelCadBa l(&dono);
  l.ImprimeDataSetPaisagem(QStringLiteral("Títulos"), dados, true);
  EXPECT_EQ(papel, QPageSize::Legal);
  EXPECT_EQ(orientacao, QPageLayout::Landscape);
}

// Columns that do not fit in portrait turn the page; those that still do
// not fit are left out from the first one that overflows.
TEST_P(ListagemLabelsE2E, ColunasLargas) {
  db::MemoryTable largos;
  // Eight text fields of 40 characters are too wide even for landscape. The table has no rows, so
  // the layout must come from the field sizes alone.
  for (int i = 0; i < 8; ++i) largos.AddField(QStringLiteral("C%1").arg(i), db::FieldType::String, 40);
  largos.Open();
  TrelCadBa l(&dono);
  l.ImprimeDataSet(QStringLiteral("Largos"), largos, true);
  EXPECT_EQ(orientacao, QPageLayout::Landscape);
  // One control is made per column kept, so the size of the band is the number of columns that
  // fitted.
  const int colunas = static_cast<int>(l.QRBandRows->controles.size());
  EXPECT_GT(colunas, 0);
  EXPECT_LT(colunas, 8);
  const rel::Controle& ultima = *l.QRBandRows->controles.back();
  // The kept columns have to be the leading ones: if five fitted, the last would be C4.
  EXPECT_EQ(ultima.nome, QStringLiteral("C%1").arg(colunas - 1));
  // The right edge of the last column may touch the usable width but not pass it.
  EXPECT_LE(ultima.esquerda + ultima.largura, l.quickrep1.LarguraUtil());
}

TEST_P(ListagemLabelsE2E, AlteracoesPendentes) {
  dados.First();
  dados.Edit();
  dados.FieldByName(QStringLiteral("HISTORICO")).SetAsString(QStringLiteral("MUDOU"));
  // Answering No must stop the listing with a message, leave the row in edit and print nothing.
  script.script.Push(ui::mrNo);
  {
    TrelCadBa l(&dono);
    EXPECT_EQ(dvtest::MensagemDe([&] { l.ImprimeDataSet(QStringLiteral("T"), dados, false); }),
              QStringLiteral("Impressão/Visualização cancelada."));
  }
  EXPECT_EQ(dados.State(), db::DataSetState::Edit);
  EXPECT_TRUE(despejo.isEmpty());
  script.script.Push(ui::mrYes);
  TrelCadBa l(&dono);
  l.ImprimeDataSet(QStringLiteral("T"), dados, false);
  // Answering Yes posts the row first, so the new text is in the table when the rows are printed.
  EXPECT_EQ(dados.State(), db::DataSetState::Browse);
  EXPECT_TRUE(Banda("QRBandRows").contains(QStringLiteral("MUDOU")));
  EXPECT_EQ(script.script.Last().text, QStringLiteral("Confirma as alterações pendentes?"));
}

// The print and preview window messages of the base form.
TEST_P(ListagemLabelsE2E, MensagensDeImpressao) {
  TrelCab c;
  c.quickrep1.dados = &dados;
  c.quickrep1.titulo = QStringLiteral("Base");
  // The return value says whether the form handled the message: true for the preview, false below
  // for one it does not know.
  EXPECT_TRUE(ui::EnviaMensagem(&c, ui::MSG_VISUALIZAR));
  EXPECT_EQ(titulo, QStringLiteral("Base (Visualização)"));
  EXPECT_TRUE(despejo.contains(QStringLiteral("Datavarro")));
  EXPECT_FALSE(ui::EnviaMensagem(&c, ui::MSG_ADICIONA_FAVORITOS));
}

DV_DB_TEST_SUITE(ListagemLabelsE2E);

}  // namespace listagem_test
