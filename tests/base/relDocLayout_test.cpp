// Document layouts: the four document functions, the three forms of a stored
// design, rendering over "Campos" (and the second page over
// "Dados_Pagina2"), the logo, and designing.
#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QImage>
#include <QDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include "base/dmRelDoc.h"
#include "base/servicos/IExtenso.h"
#include "platform/db/Field.h"
#include "platform/db/MemoryTable.h"
#include "platform/os/Regional.h"
#include "platform/report/FormaTexto.h"
#include "platform/report/LayoutTexto.h"
#include "platform/report/Motor.h"
#include "tests/support/ErrosDoTeste.h"

using dvtest::MensagemDe;

namespace {

const QString kRelDocLayoutRecusa = QStringLiteral("Layout de documentos não suportado neste relatório.");

// Words that show what reached the service.
class RelDocLayoutExtensoFalso {
 public:
  RelDocLayoutExtensoFalso() {
    RegistraServicoExtenso({[](const QString& v) { return QStringLiteral("VALOR ") + v; },
                            [](const QString& v) { return QStringLiteral("NUMERO ") + v; }});
  }
  ~RelDocLayoutExtensoFalso() { RegistraServicoExtenso({}); }
};

QString RelDocLayoutPreenchido(const QString& palavras, int largura) {
  QString t = palavras;
  for (int i = 0; i < 5; ++i) t += QStringLiteral(" #####");
  return t.left(largura);
}

TEST(RelDocFuncoes, DataExtensoPadsToTwentyThreeWithTheMonthTable) {
  const QString esperado = QStringLiteral("5 de março de 2010     ");
  ASSERT_EQ(esperado.size(), 23);
  EXPECT_EQ(TfrTvlFunctionLibrary::DataExtenso(QDate(2010, 3, 5)), esperado);
  EXPECT_EQ(TfrTvlFunctionLibrary::DataExtenso(QStringLiteral("05/03/2010")), esperado);
  // Whatever month names the regional settings carry.
  os::Regional().LongMonthNames = QStringList(12, QStringLiteral("x"));
  EXPECT_EQ(TfrTvlFunctionLibrary::Executa(0, QStringLiteral("05/03/2010")), esperado);
  os::ResetRegional();
  EXPECT_EQ(TfrTvlFunctionLibrary::DataExtenso(QDate(2024, 12, 25)), QStringLiteral("25 de dezembro de 2024 "));
  EXPECT_FALSE(MensagemDe([] { TfrTvlFunctionLibrary::DataExtenso(QStringLiteral("31/02/2010")); }).isEmpty());
}

TEST(RelDocFuncoes, ExtensoAndNroExtenso) {
  RelDocLayoutExtensoFalso servico;
  struct Caso {
    const char* nome;
    int funcao;  // 1 EXTENSO, 3 NROEXTENSO
    QVariant valor;
    QString largura;
    QString esperado;
  };
  const QList<Caso> casos = {
      {"sign dropped, width below 20 counts as 20", 1, -1500, QStringLiteral("10"),
       RelDocLayoutPreenchido(QStringLiteral("VALOR 1500,00"), 20)},
      {"thousands separators removed", 1, QStringLiteral("1.234,56"), QStringLiteral("60"),
       RelDocLayoutPreenchido(QStringLiteral("VALOR 1234,56"), 60)},
      {"money rounds to four places first", 1, 0.004999, QStringLiteral("30"),
       RelDocLayoutPreenchido(QStringLiteral("VALOR 0,01"), 30)},
      {"numbers keep the whole value", 3, 0.004999, QStringLiteral("30"),
       RelDocLayoutPreenchido(QStringLiteral("NUMERO 0,00"), 30)},
      {"number of a text", 3, QStringLiteral("-2.000"), QStringLiteral(" 25 "),
       RelDocLayoutPreenchido(QStringLiteral("NUMERO 2000,00"), 25)},
  };
  for (const Caso& c : casos)
    EXPECT_EQ(TfrTvlFunctionLibrary::Executa(c.funcao, c.valor, c.largura), c.esperado) << c.nome;
  // The width must be an integer, also when missing; a value that is not a
  // number fails only after the direct conversion failed too.
  for (const QString& largura : {QString(), QStringLiteral("1O"), QStringLiteral("10,5")})
    EXPECT_FALSE(MensagemDe([&] { TfrTvlFunctionLibrary::Extenso(10, largura); }).isEmpty()) << largura.toStdString();
  EXPECT_FALSE(MensagemDe([] { TfrTvlFunctionLibrary::NroExtenso(QStringLiteral("abc"), QStringLiteral("20")); }).isEmpty());
}

TEST(RelDocFuncoes, FormataByKindOfValue) {
  EXPECT_EQ(TfrTvlFunctionLibrary::Formata(1234.5, QStringLiteral("'#,##0.00'")), QStringLiteral("1.234,50"));
  EXPECT_EQ(TfrTvlFunctionLibrary::Formata(qint64(-7), QStringLiteral("000;(000)")), QStringLiteral("(007)"));
  EXPECT_EQ(TfrTvlFunctionLibrary::Formata(QStringLiteral("12345678"), QStringLiteral("'00000\\-000;0;_'")),
            QStringLiteral("12345-678"));
  EXPECT_EQ(TfrTvlFunctionLibrary::Formata(QDate(2010, 3, 5), QStringLiteral("dd/mm/yyyy")), QString());
  EXPECT_EQ(TfrTvlFunctionLibrary::Formata(true, QStringLiteral("0")), QString());
  EXPECT_EQ(TfrTvlFunctionLibrary::Formata(QVariant(), QStringLiteral("0")), QString());
}

// ---- layouts -------------------------------------------------------------------------

// A document layout: a detail band whose controls are given as (name,
// expression) pairs; a control named like "Picture" is a picture.
QString RelDocLayoutTexto(const QList<QPair<QString, QString>>& controles, const QString& pagina2 = QString()) {
  rel::Relatorio r;
  r.nome = QStringLiteral("prReport1");
  rel::TornaLayoutDeDocumento(r);
  rel::Banda& b = r.Adiciona(rel::TipoBanda::Detalhe, QStringLiteral("MasterData1"));
  b.altura = 40;
  int x = 0;
  for (const auto& [nome, expressao] : controles) {
    const bool figura = nome.contains(QLatin1String("Picture"));
    rel::Controle& c = b.Adiciona(figura ? rel::TipoControle::FiguraArquivo : rel::TipoControle::Expressao, nome);
    c.expressao = expressao;
    c.esquerda = x;
    c.largura = 300;
    x += 310;
  }
  rel::ObjetoTexto o = rel::DescreveLayout(r);
  if (!pagina2.isEmpty()) o.filhos << rel::LeFormaTexto(pagina2);
  return rel::EscreveFormaTexto(o);
}

class RelDocLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    campos.setObjectName(QStringLiteral("queCampos"));
    campos.FieldDefs = {{QStringLiteral("NOME"), db::FieldType::String, 20},
                        {QStringLiteral("VALOR"), db::FieldType::Float},
                        {QStringLiteral("DATA"), db::FieldType::DateTime}};
    campos.Open();
    Linha(QStringLiteral("ANA"), 1500, QDate(2010, 3, 5));
    Linha(QStringLiteral("BIA"), 2.5, QDate(2011, 1, 31));
    doc.LigaDataSet(QStringLiteral("Campos"), &campos);
  }
  void Linha(const QString& nome, double valor, const QDate& data) {
    campos.Append();
    campos.FieldByName(QStringLiteral("NOME")).SetAsString(nome);
    campos.FieldByName(QStringLiteral("VALOR")).SetAsFloat(valor);
    campos.FieldByName(QStringLiteral("DATA")).SetAsDateTime(os::FromQDate(data));
    campos.Post();
  }
  // Printed texts of a control, in order.
  QStringList Textos(const QString& controle) const {
    rel::Documento d;
    doc.Prepara(d);
    QStringList t;
    for (const rel::Pagina& p : d.paginas)
      for (const rel::Item& i : p.itens)
        if (i.controle == controle) t << i.texto;
    return t;
  }
  QList<rel::Item> Itens(const QString& controle) const {
    rel::Documento d;
    doc.Prepara(d);
    QList<rel::Item> r;
    for (const rel::Pagina& p : d.paginas)
      for (const rel::Item& i : p.itens)
        if (i.controle == controle) r << i;
    return r;
  }
  db::MemoryTable campos;
  TRelatorioDoc doc;
  RelDocLayoutExtensoFalso servico;
};

TEST_F(RelDocLayout, FormsOfAStoredDesign) {
  using F = TRelatorioDoc::FormaDesign;
  const QList<QPair<QString, F>> casos = {
      {QString(), F::Vazio},
      {QStringLiteral(" \r\n"), F::Vazio},
      {RelDocLayoutTexto({}), F::Documento},
      {QStringLiteral("object QuickRep1: TQuickRep\r\nend\r\n"), F::Outro},
      {QStringLiteral("object prReport1: TprReport"), F::Outro},  // unterminated
      {QStringLiteral("\x01\x02TPF0\x0bTprReport\x09prReport1\x01\x05Pages"), F::Outro},
      {QStringLiteral("<layout/>"), F::Outro},
  };
  for (const auto& [texto, forma] : casos) EXPECT_EQ(TRelatorioDoc::FormaDe(texto), forma) << texto.toStdString();
}

TEST_F(RelDocLayout, DocumentLayoutCallsTheDocumentFunctionsAndVariables) {
  doc.CarregaDesign(RelDocLayoutTexto({{QStringLiteral("Memo1"), QStringLiteral("Campos.NOME + ' ' + Extenso(Campos.VALOR, 10)")},
                               {QStringLiteral("Memo2"), QStringLiteral("DATAEXTENSO(Campos.DATA)")},
                               {QStringLiteral("Memo3"), QStringLiteral("FORMATA(Campos.VALOR, '#,##0.00') + FORMATA(Campos.DATA, '0')")},
                               {QStringLiteral("Memo4"), QStringLiteral("CLIENTE + ' ' + 'EXTENSO(1, 20)'")}}));
  doc.DefineVariavel(QStringLiteral("Cliente"), QStringLiteral("O'BRIEN"));
  EXPECT_EQ(doc.Variaveis(), QStringList{QStringLiteral("Cliente")});
  EXPECT_EQ(Textos(QStringLiteral("Memo1")),
            (QStringList{QStringLiteral("ANA ") + RelDocLayoutPreenchido(QStringLiteral("VALOR 1500,00"), 20),
                         QStringLiteral("BIA ") + RelDocLayoutPreenchido(QStringLiteral("VALOR 2,50"), 20)}));
  EXPECT_EQ(Textos(QStringLiteral("Memo2")),
            (QStringList{QStringLiteral("5 de março de 2010     "), QStringLiteral("31 de janeiro de 2011  ")}));
  // Dates format to nothing.
  EXPECT_EQ(Textos(QStringLiteral("Memo3")), (QStringList{QStringLiteral("1.500,00"), QStringLiteral("2,50")}));
  // Variables are values, and text literals stay as written.
  EXPECT_EQ(Textos(QStringLiteral("Memo4")).value(0), QStringLiteral("O'BRIEN EXTENSO(1, 20)"));
  // The run never changes the stored design.
  EXPECT_FALSE(doc.Design().contains(QLatin1String("_DOC")));
  doc.LimpaVariaveis();
  EXPECT_FALSE(MensagemDe([&] { Textos(QStringLiteral("Memo4")); }).isEmpty());
}

TEST_F(RelDocLayout, AFunctionErrorStopsTheReport) {
  doc.CarregaDesign(RelDocLayoutTexto({{QStringLiteral("Memo1"), QStringLiteral("EXTENSO(Campos.VALOR, 'x')")}}));
  EXPECT_FALSE(MensagemDe([&] { doc.Despejo(); }).isEmpty());
}

TEST_F(RelDocLayout, OtherFormatsAreKeptAndRefused) {
  const QString binario = QStringLiteral("\x01\x02TPF0\x0bTprReport\x09prReport1\x01");
  doc.CarregaDesign(binario);
  QTemporaryDir pasta;
  for (const auto& [nome, f] : QList<QPair<const char*, std::function<void()>>>{
           {"pdf", [&] { doc.GeraPdf(pasta.filePath(QStringLiteral("x.pdf"))); }},
           {"preview", [&] { doc.MostraPreview(); }},
           {"print", [&] { doc.Imprime(); }},
           {"html", [&] { doc.GeraHtml(); }},
           {"text", [&] { doc.GeraTexto(); }},
           {"csv", [&] { doc.GeraCsv(pasta.filePath(QStringLiteral("x.csv"))); }}})
    EXPECT_EQ(MensagemDe(f), kRelDocLayoutRecusa) << nome;
  EXPECT_FALSE(QFile::exists(pasta.filePath(QStringLiteral("x.pdf"))));
  EXPECT_EQ(doc.Design(), binario);
  // Designing starts an empty document layout; it replaces the design only
  // when saved.
  int bandas = -1;
  doc.Editor = [&](TRelatorioDoc::TPaginas& ps, QWidget*) {
    rel::Relatorio& r = *ps.front();
    bandas = static_cast<int>(r.bandas.size());
    EXPECT_TRUE(rel::LayoutDeDocumento(r));
    return false;
  };
  EXPECT_FALSE(doc.Desenha());
  EXPECT_EQ(bandas, 0);
  EXPECT_EQ(doc.Design(), binario);
  doc.Editor = [](TRelatorioDoc::TPaginas& ps, QWidget*) {
    rel::Relatorio& r = *ps.front();
    r.Adiciona(rel::TipoBanda::Detalhe, QStringLiteral("MasterData1"))
        .Adiciona(rel::TipoControle::Expressao, QStringLiteral("Memo1"))
        .expressao = QStringLiteral("EXTENSO(Campos.VALOR, 20)");
    return true;
  };
  EXPECT_TRUE(doc.Desenha());
  EXPECT_EQ(doc.Forma(), TRelatorioDoc::FormaDesign::Documento);
  EXPECT_TRUE(doc.Design().startsWith(QStringLiteral("object prReport1: TprReport\r\n"))) << doc.Design().toStdString();
  EXPECT_EQ(Textos(QStringLiteral("Memo1")).value(0), RelDocLayoutPreenchido(QStringLiteral("VALOR 1500,00"), 20));
}

TEST_F(RelDocLayout, LogoGoesToTheFirstPictureWhenTheFileExistsAndIsNeverStored) {
  QTemporaryDir pasta;
  const QString logo = pasta.filePath(QStringLiteral("logo.bmp"));
  QImage img(4, 4, QImage::Format_RGB32);
  img.fill(Qt::red);
  ASSERT_TRUE(img.save(logo));
  doc.CarregaDesign(RelDocLayoutTexto({{QStringLiteral("Memo1"), QStringLiteral("Campos.NOME")},
                               {QStringLiteral("Picture1"), QString()},
                               {QStringLiteral("Picture2"), QString()}}));
  doc.Logomarca = logo;
  ASSERT_FALSE(Itens(QStringLiteral("Picture1")).isEmpty());
  EXPECT_EQ(Itens(QStringLiteral("Picture1")).first().arquivo, logo);
  EXPECT_TRUE(Itens(QStringLiteral("Picture2")).value(0).arquivo.isEmpty());
  doc.Logomarca = pasta.filePath(QStringLiteral("nao-existe.bmp"));
  EXPECT_TRUE(Itens(QStringLiteral("Picture1")).value(0).arquivo.isEmpty());
  // No control named like "Picture": nothing gets the logo.
  doc.Logomarca = logo;
  doc.CarregaDesign(RelDocLayoutTexto({{QStringLiteral("Memo1"), QStringLiteral("Campos.NOME")}}));
  rel::Documento d;
  doc.Prepara(d);
  for (const rel::Pagina& p : d.paginas)
    for (const rel::Item& i : p.itens) EXPECT_TRUE(i.arquivo.isEmpty()) << i.controle.toStdString();

  // Saving from the editor clears the first picture's bytes; the second
  // keeps its own.
  doc.CarregaDesign(RelDocLayoutTexto({{QStringLiteral("Picture1"), QString()}, {QStringLiteral("Picture2"), QString()}}));
  doc.Editor = [](TRelatorioDoc::TPaginas& ps, QWidget*) {
    rel::Relatorio& r = *ps.front();
    r.ProcuraControle(QStringLiteral("Picture1"))->imagem = QByteArray("LOGO1");
    r.ProcuraControle(QStringLiteral("Picture2"))->imagem = QByteArray("FOTO2");
    return true;
  };
  ASSERT_TRUE(doc.Desenha());
  rel::Relatorio salvo;
  rel::CarregaLayout(salvo, doc.Design());
  EXPECT_TRUE(salvo.ProcuraControle(QStringLiteral("Picture1"))->imagem.isEmpty());
  EXPECT_EQ(salvo.ProcuraControle(QStringLiteral("Picture2"))->imagem, QByteArray("FOTO2"));
}

TEST_F(RelDocLayout, SecondPagePrintsOverItsOwnDataWhenThereAreRows) {
  db::MemoryTable pag2;
  pag2.FieldDefs = {{QStringLiteral("NRO_OS"), db::FieldType::Integer}};
  pag2.Open();
  rel::Relatorio r2;
  r2.nome = QStringLiteral("prPagina2");
  rel::TornaLayoutDeDocumento(r2);
  r2.Adiciona(rel::TipoBanda::Detalhe, QStringLiteral("MasterData2"))
      .Adiciona(rel::TipoControle::Expressao, QStringLiteral("MemoOS"))
      .expressao = QStringLiteral("Dados_Pagina2.NRO_OS");
  doc.CarregaDesign(RelDocLayoutTexto({{QStringLiteral("Memo1"), QStringLiteral("Campos.NOME")}}, rel::EscreveLayout(r2)));
  doc.LigaDataSet(QStringLiteral("Dados_Pagina2"), &pag2);
  EXPECT_TRUE(Textos(QStringLiteral("MemoOS")).isEmpty());
  EXPECT_EQ(Textos(QStringLiteral("Memo1")).size(), 2);
  for (int os : {11, 12}) {
    pag2.Append();
    pag2.FieldByName(QStringLiteral("NRO_OS")).SetAsInteger(os);
    pag2.Post();
  }
  EXPECT_EQ(Textos(QStringLiteral("MemoOS")), (QStringList{QStringLiteral("11"), QStringLiteral("12")}));
  // The editor works on the first page and the second is written back.
  doc.Editor = [](TRelatorioDoc::TPaginas&, QWidget*) { return true; };
  ASSERT_TRUE(doc.Desenha());
  EXPECT_TRUE(doc.Design().contains(QLatin1String("prPagina2: TprReport")));
  EXPECT_EQ(Textos(QStringLiteral("MemoOS")).size(), 2);
}

// A layout of two pages designed from one: the editor gets both pages once
// the second exists, each edit is kept, and the document prints the second
// page over its own rows. The editor's window adds the page with its
// "Nova Página" button, and only one.
TEST_F(RelDocLayout, TwoPagesDesignedAndPrinted) {
  db::MemoryTable pag2;
  pag2.FieldDefs = {{QStringLiteral("NRO_OS"), db::FieldType::Integer}};
  pag2.Open();
  for (int os : {11, 12}) {
    pag2.Append();
    pag2.FieldByName(QStringLiteral("NRO_OS")).SetAsInteger(os);
    pag2.Post();
  }
  doc.CarregaDesign(RelDocLayoutTexto({{QStringLiteral("Memo1"), QStringLiteral("Campos.NOME")}}));
  doc.LigaDataSet(QStringLiteral("Dados_Pagina2"), &pag2);
  size_t vistas = 0;
  doc.Editor = [&](TRelatorioDoc::TPaginas& ps, QWidget*) {
    vistas = ps.size();
    ps.push_back(TRelatorioDoc::NovaPagina());
    ps.back()->Adiciona(rel::TipoBanda::Detalhe, QStringLiteral("MasterData2"))
        .Adiciona(rel::TipoControle::Expressao, QStringLiteral("MemoOS"))
        .expressao = QStringLiteral("Dados_Pagina2.NRO_OS");
    return true;
  };
  ASSERT_TRUE(doc.Desenha());
  EXPECT_EQ(vistas, 1u);
  EXPECT_TRUE(doc.Design().contains(QLatin1String("prPagina2: TprReport")));
  EXPECT_EQ(Textos(QStringLiteral("MemoOS")), (QStringList{QStringLiteral("11"), QStringLiteral("12")}));
  // Both pages edited again: a title on the second, a new field on the first.
  doc.Editor = [&](TRelatorioDoc::TPaginas& ps, QWidget*) {
    vistas = ps.size();
    if (ps.size() != 2) return false;
    EXPECT_EQ(ps[1]->nomeDados, QStringLiteral("Dados_Pagina2"));
    ps[1]->Adiciona(rel::TipoBanda::Titulo, QStringLiteral("Titulo2"))
        .Adiciona(rel::TipoControle::Rotulo, QStringLiteral("Rotulo2"))
        .texto = QStringLiteral("ORDENS DE SERVIÇO");
    ps[0]->ProcuraControle(QStringLiteral("Memo1"))->expressao = QStringLiteral("Campos.VALOR");
    return true;
  };
  ASSERT_TRUE(doc.Desenha());
  EXPECT_EQ(vistas, 2u);
  EXPECT_EQ(doc.Design().count(QLatin1String(": TprReport")), 2) << doc.Design().toStdString();
  EXPECT_EQ(Textos(QStringLiteral("Rotulo2")), QStringList{QStringLiteral("ORDENS DE SERVIÇO")});
  EXPECT_EQ(Textos(QStringLiteral("MemoOS")).size(), 2);
  EXPECT_EQ(Textos(QStringLiteral("Memo1")).size(), 2);
  EXPECT_FALSE(Textos(QStringLiteral("Memo1")).contains(QStringLiteral("ANA")));

  // The editor's own window on a one-page design: "Nova Página" adds the
  // second page once, and saving stores it.
  doc.CarregaDesign(RelDocLayoutTexto({{QStringLiteral("Memo1"), QStringLiteral("Campos.NOME")}}));
  doc.Editor = nullptr;
  int abas = 0;
  bool aindaHabilitado = true;
  doc.AntesDeDesenhar = [&](QDialog& janela) {
    auto* nova = janela.findChild<QPushButton*>(QStringLiteral("btnNovaPagina"));
    ASSERT_NE(nova, nullptr);
    nova->click();
    aindaHabilitado = nova->isEnabled();
    abas = janela.findChild<QTabWidget*>(QStringLiteral("pgcPaginas"))->count();
    QMetaObject::invokeMethod(&janela, "accept", Qt::QueuedConnection);
  };
  ASSERT_TRUE(doc.Desenha());
  EXPECT_EQ(abas, 2);
  EXPECT_FALSE(aindaHabilitado);
  EXPECT_EQ(doc.Design().count(QLatin1String(": TprReport")), 2);
  EXPECT_EQ(doc.Paginas().size(), 2u);
}

TEST_F(RelDocLayout, OutputsOfADocumentLayout) {
  doc.CarregaDesign(RelDocLayoutTexto({{QStringLiteral("Memo1"), QStringLiteral("Campos.NOME")}}));
  EXPECT_TRUE(doc.GeraHtml().contains(QLatin1String("BIA")));
  EXPECT_TRUE(doc.GeraTexto().contains(QLatin1String("ANA")));
  EXPECT_TRUE(doc.Despejo().contains(QLatin1String(";MasterData1;")));
  QTemporaryDir pasta;
  const QString csv = pasta.filePath(QStringLiteral("doc.csv"));
  doc.GeraCsv(csv);
  QFile f(csv);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString texto = QString::fromLatin1(f.readAll());
  EXPECT_TRUE(texto.contains(QLatin1String("ANA")) && texto.contains(QLatin1String("BIA"))) << texto.toStdString();
  QList<rel::Pagina> vistas;
  QString titulo;
  doc.Previsualizador = [&](const QList<rel::Pagina>& p, const QString& t) {
    vistas = p;
    titulo = t;
  };
  doc.Titulo = QStringLiteral("Nota de Entrega");
  doc.MostraPreview();
  EXPECT_EQ(vistas.size(), 1);
  EXPECT_EQ(titulo, QStringLiteral("Nota de Entrega"));
}

}  // namespace
