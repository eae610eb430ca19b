// The stored layout text form: every value kind read and written back
// exactly, the writer's own form for values built in code, and stored
// layouts mapped onto the report model.
#include <gtest/gtest.h>

#include "platform/Exception.h"
#include "platform/report/LayoutTexto.h"
#include "tests/platform/report/report_fixture.h"
#include "tests/support/ErrosDoTeste.h"

namespace report_test {
namespace {

using rel::ValorTexto;

// The text form ends its lines with CR LF while the literals here use a bare LF. Text that already
// has CR LF must not go through this, since it would get a second CR.
QString Crlf(QString s) { return s.replace(QStringLiteral("\n"), QStringLiteral("\r\n")); }

// Every value kind of the text form, as a stored layout holds them.
const char* const kTodosOsTipos =
    "object QuickRep1: TQuickRep\n"
    "  Left = -8\n"
    "  Zoom = 1.5\n"
    "  Size.Values = (\n"
    "    52.916666666666670000\n"
    "    1889.125000000000000000)\n"
    "  Escala = 0.25s\n"
    "  Preco = 12.3456c\n"
    "  Quando = 45000.5d\n"
    "  Grande = 1.5E20\n"
    "  Visible = True\n"
    "  Align = alClient\n"
    "  Caption = 'Relat'#243'rio '#39'mensal'#39\n"
    "  Hint = #13#10'a'#9'b'\n"
    "  Largo = 'x'#8364'y'\n"
    "  Longo = \n"
    "    '0123456789012345678901234567890123456789012345678901234567890123' +\n"
    "    '45'\n"
    "  Vazio = ''\n"
    "  Font.Style = [fsBold, fsItalic]\n"
    "  Nenhum = []\n"
    "  Lines.Strings = (\n"
    "    'linha 1'\n"
    "    'linha 2')\n"
    "  NadaNaLista = ()\n"
    "  Picture.Data = {\n"
    "    000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F\n"
    "    FFFE}\n"
    "  SemDados = {}\n"
    "  Items = <\n"
    "    item\n"
    "      Width = 10\n"
    "      Caption = 'A'\n"
    "    end\n"
    "    item\n"
    "    end>\n"
    "  Colunas = <>\n"
    "  object Banda: TQRBand [2]\n"
    "    BandType = rbDetail\n"
    "  end\n"
    "  inherited Herdado: TQRLabel\n"
    "  end\n"
    "  inline Quadro: TFrame\n"
    "    object TQRLabel\n"
    "    end\n"
    "  end\n"
    "end\n";

// Reads the text into a tree and writes it back, then looks at single values, because an exact
// copy alone would not show that they were understood.
TEST(ReportTexto, EveryValueKindReadAndWrittenBackExactly) {
  const QString texto = Crlf(QString::fromUtf8(kTodosOsTipos));
  const rel::ObjetoTexto o = rel::LeFormaTexto(texto);
  // Equality here covers the spelling of numbers: 52.916666666666670000 and 1.5E20 must come back
  // digit for digit, which a double by itself could not give.
  EXPECT_EQ(rel::EscreveFormaTexto(o), texto);
  // Read as the values they stand for.
  using T = ValorTexto::Tipo;
  EXPECT_EQ(o.Propriedade(QStringLiteral("Left"))->inteiro, -8);
  // The letter after a number is part of its value: s, c and d become Simples, Moeda and DataHora,
  // and must be kept to write the number back.
  EXPECT_EQ(o.Propriedade(QStringLiteral("Escala"))->sufixo, ValorTexto::Sufixo::Simples);
  EXPECT_EQ(o.Propriedade(QStringLiteral("Preco"))->sufixo, ValorTexto::Sufixo::Moeda);
  EXPECT_DOUBLE_EQ(o.Propriedade(QStringLiteral("Quando"))->decimal, 45000.5);
  EXPECT_EQ(o.Propriedade(QStringLiteral("Quando"))->sufixo, ValorTexto::Sufixo::DataHora);
  EXPECT_DOUBLE_EQ(o.Propriedade(QStringLiteral("Grande"))->decimal, 1.5e20);
  EXPECT_TRUE(o.Propriedade(QStringLiteral("Visible"))->Logico());
  // Quoted pieces and character codes join into one string: #243 is ó and #39 is the quote itself.
  EXPECT_EQ(o.Propriedade(QStringLiteral("Caption"))->texto, QStringLiteral("Relatório 'mensal'"));
  EXPECT_EQ(o.Propriedade(QStringLiteral("Hint"))->texto, QStringLiteral("\r\na\tb"));
  // Code 8364, the euro sign, does not fit in one byte, which makes this a wide text.
  EXPECT_EQ(o.Propriedade(QStringLiteral("Largo"))->tipo, T::TextoLargo);
  EXPECT_EQ(o.Propriedade(QStringLiteral("Largo"))->texto, QStringLiteral("x€y"));
  // The plus sign continues a string on the next line: 64 characters and then 2.
  EXPECT_EQ(o.Propriedade(QStringLiteral("Longo"))->texto.size(), 66);
  EXPECT_EQ(o.Propriedade(QStringLiteral("Font.Style"))->membros, (QStringList{"fsBold", "fsItalic"}));
  EXPECT_EQ(o.Propriedade(QStringLiteral("Lines.Strings"))->itens.size(), 2);
  // One full line of 32 bytes and a second one with 2.
  EXPECT_EQ(o.Propriedade(QStringLiteral("Picture.Data"))->bytes.size(), 34);
  // The second item has no properties and still counts.
  EXPECT_EQ(o.Propriedade(QStringLiteral("Items"))->colecao.size(), 2);
  ASSERT_EQ(o.filhos.size(), 3);
  // The number in brackets after the class is the child's position.
  EXPECT_EQ(o.filhos[0].posicao, 2);
  EXPECT_EQ(o.filhos[1].prefixo, QStringLiteral("inherited"));
  EXPECT_EQ(o.filhos[2].filhos[0].classe, QStringLiteral("TQRLabel"));
  // A single word after object is the class, not the name.
  EXPECT_TRUE(o.filhos[2].filhos[0].nome.isEmpty());
}

// Values made in code have no earlier spelling to repeat, so this fixes the form the writer
// chooses by itself, then checks that reading it gives an equal tree and the same text again.
TEST(ReportTexto, ValuesBuiltInCodeTakeTheWritersOwnFormAndReadBackEqual) {
  rel::ObjetoTexto o;
  o.nome = QStringLiteral("R");
  o.classe = QStringLiteral("TQuickRep");
  QString setenta;
  for (int i = 0; i < 70; ++i) setenta += QChar(u'a' + i % 26);
  // The quote and the line feed are placed right after the 64th character, where the writer breaks
  // a long string. The first line ends at the l of index 63, and the next one has to open with the
  // codes #39#10 before its quoted part.
  setenta[64] = u'\'';
  setenta[65] = u'\n';
  ValorTexto lista;
  lista.tipo = ValorTexto::Tipo::Lista;
  lista.itens = {ValorTexto::DeInteiro(1), ValorTexto::DeTexto(QStringLiteral("dois"))};
  ValorTexto colecao;
  colecao.tipo = ValorTexto::Tipo::Colecao;
  // One item, itself a list of name and value pairs.
  colecao.colecao = {{{QStringLiteral("Width"), ValorTexto::DeInteiro(3)}}};
  QByteArray bytes;
  // The products pass 255 from i = 37 on and wrap: 259 is stored as 03. The 40 bytes also fill one
  // line of 32 and leave 8 for a second.
  for (int i = 0; i < 40; ++i) bytes.append(static_cast<char>(i * 7));
  o.propriedades = {{"I", ValorTexto::DeInteiro(-42)},
                    {"D", ValorTexto::DeDecimal(2.0)},
                    {"S", ValorTexto::DeDecimal(0.1, ValorTexto::Sufixo::Simples)},
                    {"C", ValorTexto::DeDecimal(-3.25, ValorTexto::Sufixo::Moeda)},
                    {"T", ValorTexto::DeDecimal(1e300, ValorTexto::Sufixo::DataHora)},
                    {"Id", ValorTexto::DeIdentificador(QStringLiteral("False"))},
                    {"Txt", ValorTexto::DeTexto(QStringLiteral("Opção 'x'\t"))},
                    {"W", ValorTexto::DeTexto(QStringLiteral("€1"))},
                    {"Longo", ValorTexto::DeTexto(setenta)},
                    {"Set", ValorTexto::DeConjunto({QStringLiteral("a"), QStringLiteral("b")})},
                    {"L", lista},
                    {"B", ValorTexto::DeBinario(bytes)},
                    {"Col", colecao}};
  const QString texto = rel::EscreveFormaTexto(o);
  // Details the reader depends on: 2.0 keeps its decimal part so that it does not come back as an
  // integer, and a quote or tab inside a string becomes a code. Accented letters such as ç stay
  // inside the quotes, while the euro sign is written as #8364.
  const QString esperado = Crlf(
      QStringLiteral("object R: TQuickRep\n"
                     "  I = -42\n"
                     "  D = 2.0\n"
                     "  S = 0.1s\n"
                     "  C = -3.25c\n"
                     "  T = 1.0e+300d\n"
                     "  Id = False\n"
                     "  Txt = 'Opção '#39'x'#39#9\n"
                     "  W = #8364'1'\n"
                     "  Longo = \n"
                     "    'abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijkl' +\n"
                     "    #39#10'opqr'\n"
                     "  Set = [a, b]\n"
                     "  L = (\n"
                     "    1\n"
                     "    'dois')\n"
                     "  B = {\n"
                     "    00070E151C232A31383F464D545B626970777E858C939AA1A8AFB6BDC4CBD2D9\n"
                     "    E0E7EEF5FC030A11}\n"
                     "  Col = <\n"
                     "    item\n"
                     "      Width = 3\n"
                     "    end>\n"
                     "end\n"));
  EXPECT_EQ(texto, esperado);
  const rel::ObjetoTexto lido = rel::LeFormaTexto(texto);
  EXPECT_TRUE(lido == o);
  EXPECT_EQ(rel::EscreveFormaTexto(lido), texto);
}

TEST(ReportTexto, MalformedTextIsRefusedWithItsLine) {
  // In order: a string left open, an object without its end, an odd number of hex digits, an
  // unknown opening word, and a property without a value.
  for (const char* t : {"object A: TQuickRep\n  X = 'aberto\nend\n", "object A: TQuickRep\n  X = 1\n",
                        "object A: TQuickRep\n  X = {ABC}\nend\n", "objeto A: B\nend\n",
                        "object A: TQuickRep\n  X = 1\n  Y\nend\n"}) {
    const QString msg = dvtest::MensagemDe([&] { rel::LeFormaTexto(QString::fromUtf8(t)); });
    // The pointer and the message are printed on failure because the loop runs several texts
    // through one check.
    EXPECT_TRUE(msg.startsWith(QStringLiteral("Layout inválido na linha"))) << t << " -> " << msg.toStdString();
  }
}

// A layout as it is stored, with the cases a loader has to cope with: names used before their
// object appears (Query1, Rodape1), data access components both at the top and inside a band, and
// properties or components the model does not know, such as Functions.DATA and the chart.
const char* const kLayoutGuardado =
    "object QuickRep1: TQuickRep\n"
    "  Left = 0\n"
    "  DataSet = Query1\n"
    "  Functions.DATA = (\n"
    "    '0'\n"
    "    '0')\n"
    "  Page.Orientation = poLandscape\n"
    "  Page.TopMargin = 15.0\n"
    "  ReportTitle = 'Vendas'\n"
    "  object Query1: TQuery\n"
    "    DatabaseName = 'dbnNorux'\n"
    "    SQL.Strings = (\n"
    "      'DELETE FROM TSIUSU')\n"
    "  end\n"
    "  object QRBand1: TQRBand\n"
    "    Height = 40\n"
    "    BandType = rbPageHeader\n"
    "    object QRLabel1: TQRLabel\n"
    "      Left = 8\n"
    "      Top = 4\n"
    "      Width = 100\n"
    "      Height = 17\n"
    "      Caption = 'Vendas do m'#234's'\n"
    "      Font.Style = [fsBold]\n"
    "      Color = clWhite\n"
    "    end\n"
    "    object QRSysData1: TQRSysData\n"
    "      Left = 0\n"
    "      Top = 20\n"
    "      Width = 80\n"
    "      Height = 16\n"
    "      Alignment = taRightJustify\n"
    "      AlignToBand = True\n"
    "      Data = qrsPageNumber\n"
    "      Text = 'P'#225'gina: '\n"
    "    end\n"
    "  end\n"
    "  object QRGroup1: TQRGroup\n"
    "    Height = 16\n"
    "    Expression = 'Query1.GRUPO'\n"
    "    FooterBand = Rodape1\n"
    "    ReprintOnNewPage = True\n"
    "    object QRExpr1: TQRExpr\n"
    "      Left = 4\n"
    "      Top = 0\n"
    "      Width = 60\n"
    "      Height = 16\n"
    "      Expression = 'Query1.GRUPO'\n"
    "      Mask = '&GrupoProduto'\n"
    "    end\n"
    "  end\n"
    "  object Detalhe: TQRBand\n"
    "    Height = 16\n"
    "    BandType = rbDetail\n"
    "    object QRDBText1: TQRDBText\n"
    "      Left = 8\n"
    "      Top = 0\n"
    "      Width = 80\n"
    "      Height = 16\n"
    "      DataSet = Query1\n"
    "      DataField = 'Valor Total'\n"
    "      Mask = '0.00'\n"
    "    end\n"
    "    object Grafico1: TQRChart\n"
    "      Series = 3\n"
    "    end\n"
    "    object Tabela1: TTable\n"
    "      TableName = 'TSIUSU'\n"
    "    end\n"
    "  end\n"
    "  object QRChildBand1: TQRChildBand\n"
    "    Height = 16\n"
    "    ParentBand = Detalhe\n"
    "  end\n"
    "  object Rodape1: TQRBand\n"
    "    Height = 16\n"
    "    BandType = rbGroupFooter\n"
    "    object QRExpr2: TQRExpr\n"
    "      Left = 8\n"
    "      Top = 0\n"
    "      Width = 80\n"
    "      Height = 16\n"
    "      Expression = 'Sum(Query1.Valor Total)'\n"
    "      Mask = '0.00'\n"
    "      ResetAfterPrint = True\n"
    "    end\n"
    "  end\n"
    "end\n";

// Loads the layout, checks the model, writes it back, changes one control and finally prints it,
// so the same report object passes through the whole cycle.
TEST(ReportTexto, StoredLayoutMapsOntoTheModelDroppingDataAccessComponents) {
  rel::Relatorio r;
  rel::CarregaLayout(r, Crlf(QString::fromUtf8(kLayoutGuardado)));
  EXPECT_EQ(r.nome, QStringLiteral("QuickRep1"));
  EXPECT_EQ(r.titulo, QStringLiteral("Vendas"));
  // The name of the dataset is kept although the query component itself is dropped.
  EXPECT_EQ(r.nomeDados, QStringLiteral("Query1"));
  EXPECT_EQ(r.orientacao, QPageLayout::Landscape);
  EXPECT_DOUBLE_EQ(r.margemSuperior, 15.0);
  // The header, the group, the detail, the child band and the group footer; Query1 stands among
  // them in the text but is no band.
  ASSERT_EQ(r.bandas.size(), 5u);
  const rel::Banda* g = r.Procura(QStringLiteral("QRGroup1"));
  ASSERT_TRUE(g);
  EXPECT_EQ(g->tipo, rel::TipoBanda::CabecalhoGrupo);
  // The group names its footer before that band has been read, so the link can be resolved only
  // once the later band exists.
  EXPECT_EQ(g->rodape, r.Procura(QStringLiteral("Rodape1")));
  EXPECT_TRUE(g->reimprime);
  // ParentBand also becomes a pointer to the band itself, not just a name.
  EXPECT_EQ(r.Procura(QStringLiteral("QRChildBand1"))->pai, r.Procura(QStringLiteral("Detalhe")));
  const rel::Controle* rotulo = r.ProcuraControle(QStringLiteral("QRLabel1"));
  ASSERT_TRUE(rotulo);
  EXPECT_EQ(rotulo->texto, QStringLiteral("Vendas do mês"));
  EXPECT_TRUE(rotulo->fonte.negrito);
  EXPECT_EQ(QRect(rotulo->esquerda, rotulo->topo, rotulo->largura, rotulo->altura), QRect(8, 4, 100, 17));
  const rel::Controle* sys = r.ProcuraControle(QStringLiteral("QRSysData1"));
  EXPECT_EQ(sys->dado, rel::TipoDadoSistema::NumeroPagina);
  EXPECT_EQ(sys->alinhamento, rel::Alinhamento::Direita);
  EXPECT_TRUE(sys->alinhaNaBanda);
  EXPECT_TRUE(r.ProcuraControle(QStringLiteral("QRExpr2"))->zeraAposImprimir);
  EXPECT_EQ(r.ProcuraControle(QStringLiteral("QRDBText1"))->campo, QStringLiteral("Valor Total"));
  // The table sat inside the detail band, so dropping has to work at that level too.
  EXPECT_FALSE(r.ProcuraControle(QStringLiteral("Tabela1")));

  // Written back unchanged: the same text without the query and the table;
  // unknown properties and components stay where they were.
  QString semDados = QString::fromUtf8(kLayoutGuardado);
  const auto corta = [&](const QString& inicio, const QString& fim) {
    const qsizetype i = semDados.indexOf(inicio);
    ASSERT_GE(i, 0);
    // Removes from the start marker through the first end marker after it. This works because
    // neither object has children: a nested end line would also contain the marker and stop the
    // cut too early.
    semDados.remove(i, semDados.indexOf(fim, i) + fim.size() - i);
  };
  corta(QStringLiteral("  object Query1: TQuery\n"), QStringLiteral("  end\n"));
  corta(QStringLiteral("    object Tabela1: TTable\n"), QStringLiteral("    end\n"));
  EXPECT_EQ(rel::EscreveLayout(r), Crlf(semDados));

  // A change is written in place.
  r.ProcuraControle(QStringLiteral("QRLabel1"))->esquerda = 12;
  const QString mudado = rel::EscreveLayout(r);
  // Left is still the first property under its object, so the new value replaced the old 8 instead
  // of being appended.
  EXPECT_TRUE(mudado.contains(QStringLiteral("    object QRLabel1: TQRLabel\r\n      Left = 12\r\n")));
  rel::Relatorio outra;
  rel::CarregaLayout(outra, mudado);
  // Writing what was just read must change nothing, also after an edit.
  EXPECT_EQ(rel::EscreveLayout(outra), mudado);

  // The layout prints over a dataset of that name.
  auto t = TabelaVendas({{"A", "x", 1.5, 1}, {"A", "x", 2, 2}});
  // Loading gives the report just the dataset's name; the dataset itself has to be attached before
  // printing.
  r.dados = t.get();
  // The expected group line is the bare field value A, so the mask stored with that expression is
  // taken away first.
  r.ProcuraControle(QStringLiteral("QRExpr1"))->mascara.clear();
  const QStringList linhas = BandasETextos(LeDespejo(Despeja(r)));
  // The sum in the group footer is 1.5 + 2 = 3.5. The child band has no controls and so adds no
  // line, and the page number follows its Text prefix.
  EXPECT_EQ(linhas, (QStringList{"QRBand1=Vendas do mês", "QRBand1=Página: 1", "QRGroup1=A", "Detalhe=1,50",
                                 "Detalhe=2,00", "Rodape1=3,50"}));
}

// The opposite direction: a report that never had a stored text is written, read into a second
// report and compared with the first, by text and by field.
TEST(ReportTexto, ModelBuiltInCodeSurvivesTheTextForm) {
  rel::Relatorio r;
  r.nome = QStringLiteral("Gerado");
  r.papel = QPageSize::Legal;
  r.margemEsquerda = 7.5;
  rel::Banda& g = r.Adiciona(rel::TipoBanda::CabecalhoGrupo, QStringLiteral("G"));
  g.expressaoQuebra = QStringLiteral("Query1.GRUPO");
  g.novaPagina = true;
  // The band is bold and its label below is not. The text has to carry that difference, or the
  // label could come back with the band's font.
  g.fonte.negrito = true;
  rel::Banda& d = r.Adiciona(rel::TipoBanda::Detalhe, QStringLiteral("D"));
  d.colunas = 3;
  rel::Controle& semNegrito = g.Adiciona(rel::TipoControle::Rotulo, QStringLiteral("L"));
  semNegrito.fonte.negrito = false;
  // The line break inside the caption must come back as part of the value and not end the
  // property's line.
  semNegrito.texto = QStringLiteral("linha1\r\nlinha2");
  rel::Controle& f = d.Adiciona(rel::TipoControle::FiguraArquivo, QStringLiteral("Logo"));
  // The length is given so that exactly these four bytes are stored. They are no complete picture,
  // so the round trip has to treat the image as plain bytes. f is read again at the end, after
  // another control joins the band, so controls must keep their address.
  f.imagem = QByteArray("\x89PNG", 4);
  f.esticado = true;
  rel::Controle& s = d.Adiciona(rel::TipoControle::Forma, QStringLiteral("Linha"));
  s.forma = rel::TipoForma::LinhaHorizontal;
  rel::Banda& rod = r.Adiciona(rel::TipoBanda::RodapeGrupo, QStringLiteral("F"));
  rel::Controle& e = rod.Adiciona(rel::TipoControle::Expressao, QStringLiteral("E"));
  e.expressao = QStringLiteral("Sum(Query1.Valor Total)");
  e.zeraAposImprimir = true;
  e.alinhamento = rel::Alinhamento::Centro;
  e.moldura.topo = true;

  rel::Relatorio lido;
  rel::CarregaLayout(lido, rel::EscreveLayout(r));
  // Comparing the two texts covers what the single checks below leave out, as far as the writer
  // puts it in the text.
  EXPECT_EQ(rel::EscreveLayout(lido), rel::EscreveLayout(r));
  EXPECT_EQ(lido.papel, QPageSize::Legal);
  EXPECT_DOUBLE_EQ(lido.margemEsquerda, 7.5);
  const rel::Banda* lg = lido.Procura(QStringLiteral("G"));
  EXPECT_TRUE(lg->novaPagina);
  // The test sets no link between G and F, yet the group comes back with F as its footer.
  EXPECT_EQ(lg->rodape, lido.Procura(QStringLiteral("F")));
  EXPECT_EQ(lido.Procura(QStringLiteral("D"))->colunas, 3);
  EXPECT_FALSE(lido.ProcuraControle(QStringLiteral("L"))->fonte.negrito);
  EXPECT_EQ(lido.ProcuraControle(QStringLiteral("L"))->texto, QStringLiteral("linha1\r\nlinha2"));
  EXPECT_EQ(lido.ProcuraControle(QStringLiteral("Logo"))->imagem, f.imagem);
  EXPECT_EQ(lido.ProcuraControle(QStringLiteral("Linha"))->forma, rel::TipoForma::LinhaHorizontal);
  const rel::Controle* le = lido.ProcuraControle(QStringLiteral("E"));
  EXPECT_TRUE(le->zeraAposImprimir);
  EXPECT_EQ(le->alinhamento, rel::Alinhamento::Centro);
  EXPECT_TRUE(le->moldura.topo);
  // Not a report layout.
  rel::Relatorio x;
  // The text itself is well formed; it is refused because the class of its root is TForm.
  EXPECT_FALSE(dvtest::MensagemDe([&] { rel::CarregaLayout(x, QStringLiteral("object F: TForm\r\nend\r\n")); }).isEmpty());
}

}  // namespace
}  // namespace report_test
