/*
 * Builds six kinds of product label as reports over in-memory tables, and sends a report to the
 * preview, a printer or a PDF. Each layout function calls Novo for the table and the report bound
 * to it, writes the rows with Linha, then sets the paper and adds bands whose controls refer to
 * the columns by name. Novo returns one object owning both; the report has only a plain pointer to
 * the table, so the object has to live until the output is done. Preview and printing go through
 * two replaceable functions shared by the whole program.
 */
#include "commercial/purchasing/relEtqProduto.h"

#include <QFileInfo>
#include <QImage>
#include <QPdfWriter>
#include <QPrinter>
#include <algorithm>

#include "base/report/dmRelatImpressao.h"
#include "platform/Exception.h"
#include "platform/db/MemoryTable.h"
#include "platform/os/Regional.h"
#include "platform/report/Modelo.h"
#include "platform/report/Motor.h"
#include "platform/report/Saidas.h"
#include "print/codigoBarras.h"

namespace etiquetasProduto {

namespace {
namespace relEtqProduto {

constexpr auto kNomeDados = "Etiquetas";

struct TColuna {
  const char* nome;
  db::FieldType tipo;
  int tamanho;
};

// The columns go in before Open, and the rows follow after it. The zero margins stay in
// LayoutLogo, LayoutSementes and Layout89; the other three layouts replace all or some of them.
std::unique_ptr<TLayoutEtiquetas> Novo(const QString& titulo, std::initializer_list<TColuna> colunas) {
  auto l = std::make_unique<TLayoutEtiquetas>();
  l->tabela->setObjectName(QLatin1String(kNomeDados));
  for (const TColuna& c : colunas) l->tabela->AddField(QLatin1String(c.nome), c.tipo, c.tamanho);
  l->tabela->Open();
  rel::Relatorio& r = *l->relatorio;
  r.nome = titulo;
  r.titulo = titulo;
  r.dados = l->tabela.get();
  r.nomeDados = QLatin1String(kNomeDados);
  r.imprimeSeVazio = false;
  r.margemSuperior = r.margemInferior = r.margemEsquerda = r.margemDireita = 0;
  return l;
}

// One row of the table from name/value pairs.
void Linha(db::MemoryTable& t, std::initializer_list<std::pair<const char*, QVariant>> valores) {
  t.Append();
  for (const auto& [nome, valor] : valores) t.FieldByName(QLatin1String(nome)).SetValue(valor);
  t.Post();
}

rel::Fonte Fonte(const char* nome, int pixels, bool negrito = false) {
  rel::Fonte f;
  f.nome = QLatin1String(nome);
  f.pixels = pixels;
  f.negrito = negrito;
  return f;
}

// A control of the row's column at (left, top) with its width and height.
rel::Controle& Caixa(rel::Banda& b, rel::TipoControle tipo, const char* campo, int x, int y, int w, int h) {
  rel::Controle& c = b.Adiciona(tipo, QLatin1String(campo));
  c.campo = QLatin1String(campo);
  c.conjunto = QLatin1String(kNomeDados);
  c.esquerda = x;
  c.topo = y;
  c.largura = w;
  c.altura = h;
  return c;
}
// A text of the row at (left, top) with its width and height.
rel::Controle& Texto(rel::Banda& b, const char* campo, int x, int y, int w, int h, const rel::Fonte& fonte,
                     rel::Alinhamento a = rel::Alinhamento::Esquerda) {
  rel::Controle& c = Caixa(b, rel::TipoControle::TextoDados, campo, x, y, w, h);
  c.fonte = fonte;
  c.alinhamento = a;
  return c;
}
// The same from a rectangle given by its corners (left, top, right, bottom).
rel::Controle& TextoRet(rel::Banda& b, const char* campo, int x1, int y1, int x2, int y2, const rel::Fonte& fonte,
                        rel::Alinhamento a = rel::Alinhamento::Esquerda) {
  return Texto(b, campo, x1, y1, x2 - x1, y2 - y1, fonte, a);
}

// A bar-code picture of the row, stretched over its box.
rel::Controle& Barras(rel::Banda& b, const char* campo, int x, int y, int w, int h) {
  rel::Controle& c = Caixa(b, rel::TipoControle::FiguraDados, campo, x, y, w, h);
  c.esticado = true;
  return c;
}

// An invalid or null date gives empty text, so the label shows nothing in its place. The format
// decides how much of the date is kept: 5 March 2021 is "03/2021" under MM/yyyy.
QString Data(const QDate& d, const char* formato) {
  return d.isValid() ? d.toString(QLatin1String(formato)) : QString();
}

}  // namespace relEtqProduto
}  // namespace

TLayoutEtiquetas::TLayoutEtiquetas()
    : tabela(std::make_unique<db::MemoryTable>()), relatorio(std::make_unique<rel::Relatorio>()) {}
TLayoutEtiquetas::~TLayoutEtiquetas() = default;
int TLayoutEtiquetas::Linhas() const { return tabela->RecordCount(); }

// Raises before anything is built when the picture cannot be read, so no label goes out without
// it. The QImage serves as that test alone; the control below is given the file's path, not the
// image.
std::unique_ptr<TLayoutEtiquetas> LayoutLogo(const QList<TEtiquetaLogo>& etiquetas, const QString& logo) {
  using namespace relEtqProduto;
  QImage figura;
  if (!figura.load(logo)) throw Exception(QStringLiteral("Não foi possível ler o logotipo %1.").arg(logo));
  auto l = Novo(QStringLiteral("Etiqueta de produto"),
                {{"EMAIL", db::FieldType::String, 40}, {"FONE", db::FieldType::String, 40},
                 {"DESCRICAO", db::FieldType::String, 40}, {"REFERENCIA", db::FieldType::String, 40},
                 {"MARCA", db::FieldType::String, 40}, {"CODIGO", db::FieldType::String, 40},
                 {"BARRAS", db::FieldType::Blob, 0}});
  for (const TEtiquetaLogo& e : etiquetas) {
    // The bars depend only on the code, so they are made once per label and the same bytes go into
    // each copy's row. The code is cut to 40 characters here as in the CODIGO column, which keeps
    // bars and printed text equal.
    const QByteArray barras = codbar::PngModulos(codbar::ModulosCode128B(e.Codigo.left(40)), 46, 1);
    for (int i = 0; i < e.Copias; ++i)
      Linha(*l->tabela, {{"EMAIL", e.Email.left(40)},
                         {"FONE", e.Fone.left(40)},
                         {"DESCRICAO", e.Descricao.left(40)},
                         {"REFERENCIA", e.Referencia.left(40)},
                         {"MARCA", e.Marca.left(40)},
                         {"CODIGO", e.Codigo.left(40)},
                         {"BARRAS", barras}});
  }
  rel::Relatorio& r = *l->relatorio;
  r.papelMm = QSizeF(73.0, 50.0);
  // One label per page: the band is the page's height.
  rel::Banda& b = r.Adiciona(rel::TipoBanda::Detalhe, QStringLiteral("Etiqueta"));
  b.altura = r.TamanhoPagina().height();
  const int x0 = 4;
  rel::Controle& img = b.Adiciona(rel::TipoControle::FiguraArquivo, QStringLiteral("QRImage"));
  img.esquerda = x0 + 2;
  img.topo = 6;
  img.largura = 270;
  img.altura = 70;
  img.esticado = true;
  img.arquivo = logo;
  Texto(b, "EMAIL", x0 + 7, 80, 175, 18, Fonte("Impact", 12)).nome = QStringLiteral("QREmail");
  Texto(b, "FONE", x0 + 186, 80, 86, 18, Fonte("Impact", 12)).nome = QStringLiteral("QRFone");
  rel::Controle& linha = b.Adiciona(rel::TipoControle::Forma, QStringLiteral("QRShape1"));
  linha.forma = rel::TipoForma::LinhaHorizontal;
  linha.esquerda = x0;
  linha.topo = 96;
  linha.largura = 268;
  linha.altura = 2;
  Texto(b, "DESCRICAO", x0 + 7, 104, 260, 20, Fonte("Impact", 13)).nome = QStringLiteral("QRDescricao");
  Texto(b, "REFERENCIA", x0 + 7, 126, 121, 18, Fonte("Impact", 13)).nome = QStringLiteral("QRReferencia");
  Texto(b, "MARCA", x0 + 136, 126, 113, 18, Fonte("Impact", 13)).nome = QStringLiteral("QRMarca");
  Texto(b, "CODIGO", x0 + 7, 155, 80, 21, Fonte("Impact", 16, true)).nome = QStringLiteral("QRCodigo");
  // The code's box ends at 4 + 7 + 80 = 91 and the bars start at 99, beside it rather than under
  // it; they end at 272, the same edge as the horizontal line above.
  Barras(b, "BARRAS", x0 + 95, 146, 173, 40).nome = QStringLiteral("QRCodBar");
  return l;
}

std::unique_ptr<TLayoutEtiquetas> LayoutEAN(const QList<TEtiquetaFolha>& folha) {
  using namespace relEtqProduto;
  auto l = Novo(QStringLiteral("Etiquetas EAN-13"),
                {{"CODIGO", db::FieldType::String, 15}, {"DESCRICAO", db::FieldType::String, 40},
                 {"TEXTOEAN", db::FieldType::String, 20}, {"BARRAS", db::FieldType::Blob, 0},
                 {"LEGENDA", db::FieldType::String, 15}});
  for (const TEtiquetaFolha& e : folha) {
    const QString codigo = e.Codigo.left(15);
    // Only a 13-character code is handed on; any other length becomes an empty text, so a code of
    // 12 digits gets no bars of its own and shows as the text in LEGENDA.
    const QString modulos = codbar::ModulosEAN13(codigo.size() == 13 ? codigo : QString());
    // Valid codes print as bars with their digits under them; other codes
    // as the text the bar-code font would have printed (the code itself).
    Linha(*l->tabela, {{"CODIGO", codigo},
                       {"DESCRICAO", e.Descricao.left(40)},
                       {"TEXTOEAN", TextoFonteEAN(codigo)},
                       {"BARRAS", codbar::PngModulos(modulos, 30, 1)},
                       {"LEGENDA", codigo}});
  }
  rel::Relatorio& r = *l->relatorio;
  r.papel = QPageSize::Letter;
  // Four positions 178 pixels apart, from 14 mm left and 13 mm top.
  r.margemEsquerda = 14.0;
  r.margemSuperior = 13.0;
  // The right margin is computed so that exactly 4 x 178 = 712 pixels remain for the columns. The
  // rest is turned from pixels into millimetres: 48 pixels at 96 an inch would be 48 x 25.4 / 96 =
  // 12.7 mm. It has to follow the paper and use the same left margin as above, or the 178-pixel
  // step is lost.
  r.margemDireita = (r.TamanhoPagina().width() - rel::MmParaPixels(14.0) - 4 * 178) * 25.4 / rel::kPixelsPorPolegada;
  rel::Banda& b = r.Adiciona(rel::TipoBanda::Detalhe, QStringLiteral("QRSubDetail1"));
  b.altura = rel::MmParaPixels(12.7);
  b.colunas = 4;
  // Description, bars and digits are stacked without gaps, from 2 to 11, 11 to 37 and 37 to 47, in
  // a band of half an inch; a taller box would run into the next one.
  Texto(b, "DESCRICAO", 7, 2, 160, 9, Fonte("Arial", 7), rel::Alinhamento::Centro).nome = QStringLiteral("labDescr");
  Barras(b, "BARRAS", 14, 11, 145, 26).nome = QStringLiteral("QRBarras");
  Texto(b, "LEGENDA", 7, 37, 160, 10, Fonte("Arial", 8), rel::Alinhamento::Centro).nome = QStringLiteral("QRLabel");
  return l;
}

// Takes the list by value because it sorts it, so the caller's order is untouched. The sort is by
// note number and stable: labels of the same note keep the order in which they came.
std::unique_ptr<TLayoutEtiquetas> LayoutSementes(QList<TEtiquetaSemente> etiquetas) {
  using namespace relEtqProduto;
  std::stable_sort(etiquetas.begin(), etiquetas.end(),
                   [](const TEtiquetaSemente& a, const TEtiquetaSemente& b) { return a.NuNota < b.NuNota; });
  auto l = Novo(QStringLiteral("Etiquetas de sementes"),
                {{"NUNOTA", db::FieldType::String, 12}, {"DESCRPROD", db::FieldType::String, 40},
                 {"PESO", db::FieldType::String, 60}, {"SEMENTES", db::FieldType::String, 60},
                 {"LOTE", db::FieldType::String, 60}, {"GERMINACAO", db::FieldType::String, 80},
                 {"DATAS", db::FieldType::String, 80}, {"PAISES", db::FieldType::String, 120}});
  // Most lines of the label are put together here as one text, caption and units included, so the
  // band needs a single control for each. A missing date leaves its caption with nothing after it.
  for (const TEtiquetaSemente& e : etiquetas)
    Linha(*l->tabela,
          {{"NUNOTA", QString::number(e.NuNota)},
           {"DESCRPROD", e.DescrProd},
           {"PESO", QStringLiteral("Peso: ") + os::FloatToStr(e.PesoBruto) + QStringLiteral(" g")},
           {"SEMENTES", os::FormatFloat(QStringLiteral("#,##0"), e.Sementes) + QStringLiteral(" sementes")},
           {"LOTE", QStringLiteral("Lote:") + e.Controle},
           {"GERMINACAO", QStringLiteral("Germinação: ") + os::FloatToStr(e.Germina) + QStringLiteral("% - Pureza: ") +
                              os::FloatToStr(e.Pureza) + QStringLiteral("%")},
           {"DATAS", QStringLiteral("Data do Teste: ") + Data(e.DtTeste, "MM/yyyy") + QStringLiteral(" - Validade: ") +
                         Data(e.DtVal, "MM/yyyy")},
           {"PAISES", QStringLiteral("País Procedência: ") + e.PaisProced + QStringLiteral(" - País Origem: ") +
                          e.PaisOrigem}});
  rel::Relatorio& r = *l->relatorio;
  r.papelMm = QSizeF(164.0, 255.0);
  rel::Banda& b = r.Adiciona(rel::TipoBanda::Detalhe, QStringLiteral("Detalhe"));
  b.altura = 472;
  b.colunas = 2;
  const rel::Fonte f = Fonte("Times New Roman", 11);
  const auto centro = rel::Alinhamento::Centro;
  // Note number and product share the first line; the six lines below are centred in one width
  // from 29 to 303. The boxes are 15 high but step only 12 to 14 pixels, so each overlaps the next
  // by 1 to 3.
  TextoRet(b, "NUNOTA", 21, 360, 65, 375, f);
  TextoRet(b, "DESCRPROD", 70, 360, 265, 375, Fonte("Times New Roman", 11, true), centro);
  TextoRet(b, "PESO", 29, 374, 303, 389, f, centro);
  TextoRet(b, "SEMENTES", 29, 388, 303, 403, f, centro);
  TextoRet(b, "LOTE", 29, 401, 303, 416, f, centro);
  TextoRet(b, "GERMINACAO", 29, 413, 303, 428, f, centro);
  TextoRet(b, "DATAS", 29, 426, 303, 441, f, centro);
  TextoRet(b, "PAISES", 29, 439, 303, 454, f, centro);
  return l;
}

std::unique_ptr<TLayoutEtiquetas> Layout667(QList<TEtiqueta667> etiquetas) {
  using namespace relEtqProduto;
  // Ordered by description without regard to case; equal descriptions keep their order of arrival.
  std::stable_sort(etiquetas.begin(), etiquetas.end(), [](const TEtiqueta667& a, const TEtiqueta667& b) {
    return a.DescrProd.compare(b.DescrProd, Qt::CaseInsensitive) < 0;
  });
  auto l = Novo(QStringLiteral("Etiquetas 6,67 x 2,54 cm"),
                {{"CODPROD", db::FieldType::String, 12}, {"REFERENCIA", db::FieldType::String, 15},
                 {"CONTROLE", db::FieldType::String, 20}, {"DESCRPROD", db::FieldType::String, 40},
                 {"CODVOL", db::FieldType::String, 2}, {"NF", db::FieldType::String, 12},
                 {"DTNEG", db::FieldType::String, 10}, {"CODBAREST", db::FieldType::String, 25}});
  for (const TEtiqueta667& e : etiquetas) {
    // At least six digits: 123 gives "000123" and 1234567 stays whole. A row with note number 0
    // prints "000000" without the "NF:" before it.
    const QString numero = QString::number(e.NumNota).rightJustified(6, QLatin1Char('0'));
    Linha(*l->tabela, {{"CODPROD", QString::number(e.CodProd)},
                       {"REFERENCIA", e.Referencia},
                       {"CONTROLE", e.Controle.trimmed()},
                       {"DESCRPROD", e.DescrProd},
                       {"CODVOL", e.CodVol},
                       {"NF", e.NumNota == 0 ? numero : QStringLiteral("NF:") + numero},
                       {"DTNEG", Data(e.DtNeg, "dd/MM/yyyy")},
                       {"CODBAREST", e.CodBarEst}});
  }
  rel::Relatorio& r = *l->relatorio;
  r.papel = QPageSize::Letter;
  // Three columns of 6,67 cm centred across the sheet.
  const double lateral = (215.9 - 3 * 66.7) / 2;
  r.margemEsquerda = r.margemDireita = lateral;
  r.margemSuperior = 13.0;
  rel::Banda& b = r.Adiciona(rel::TipoBanda::Detalhe, QStringLiteral("Detalhe"));
  b.altura = 96;
  b.colunas = 3;
  const rel::Fonte f = Fonte("Arial", 12);
  const auto direita = rel::Alinhamento::Direita;
  TextoRet(b, "CODPROD", 7, 10, 64, 28, f);
  TextoRet(b, "REFERENCIA", 67, 10, 153, 28, f, direita);
  TextoRet(b, "CONTROLE", 158, 10, 243, 28, f, direita);
  TextoRet(b, "DESCRPROD", 7, 40, 243, 58, f);
  TextoRet(b, "NF", 7, 67, 73, 85, f);
  TextoRet(b, "DTNEG", 74, 67, 138, 85, f, direita);
  TextoRet(b, "CODBAREST", 140, 67, 242, 85, f, direita);
  return l;
}

// Rows are written in the order received and a new block starts where the note number changes, so
// the caller has to pass the lines of a note together; notes 5, 5, 7, 5 would give three blocks.
std::unique_ptr<TLayoutEtiquetas> LayoutA4(const QList<TLinhaFormulario>& linhas) {
  using namespace relEtqProduto;
  auto l = Novo(QStringLiteral("Etiquetas A4"),
                {{"NUNOTA", db::FieldType::LargeInt, 0}, {"CODPARC", db::FieldType::String, 30},
                 {"NOMEPARC", db::FieldType::String, 40}, {"DESCRPROD", db::FieldType::String, 40},
                 {"QTDNEG", db::FieldType::String, 20}, {"ORDEM", db::FieldType::String, 35}});
  for (const TLinhaFormulario& e : linhas)
    Linha(*l->tabela, {{"NUNOTA", e.NuNota},
                       {"CODPARC", QStringLiteral("Código: ") + QString::number(e.CodParc)},
                       {"NOMEPARC", e.NomeParc},
                       {"DESCRPROD", e.DescrProd},
                       // Zero prints nothing (the empty lines of a block).
                       {"QTDNEG", os::FormatFloat(QStringLiteral("#,##0.00;#;#"), e.QtdNeg.Valor())},
                       {"ORDEM", e.Ordem}});
  rel::Relatorio& r = *l->relatorio;
  r.papel = QPageSize::A4;
  r.margemEsquerda = r.margemDireita = 5;
  r.margemSuperior = r.margemInferior = 6;
  // Two columns of blocks, filled from top to bottom, then left to right.
  r.colunasPagina = 2;
  rel::Banda& g = r.Adiciona(rel::TipoBanda::CabecalhoGrupo, QStringLiteral("CabecalhoNota"));
  g.altura = 24;
  // Gives "Etiquetas.NUNOTA", the data name and the column; both parts have to match the names
  // given to Novo, or the header loses the value that it breaks on.
  g.expressaoQuebra = QLatin1String(kNomeDados) + QStringLiteral(".NUNOTA");
  rel::Controle& quadro = g.Adiciona(rel::TipoControle::Forma, QStringLiteral("Quadro"));
  quadro.forma = rel::TipoForma::Retangulo;
  quadro.esquerda = 3;
  quadro.topo = 6;
  quadro.largura = 370;
  quadro.altura = 19;
  TextoRet(g, "CODPARC", 8, 7, 107, 25, Fonte("Arial", 13, true));
  rel::Banda& b = r.Adiciona(rel::TipoBanda::Detalhe, QStringLiteral("Detalhe"));
  b.altura = 24;
  TextoRet(b, "DESCRPROD", 17, 5, 244, 21, Fonte("Arial", 13));
  TextoRet(b, "QTDNEG", 261, 5, 361, 21, Fonte("Arial", 13), rel::Alinhamento::Direita);
  return l;
}

std::unique_ptr<TLayoutEtiquetas> Layout89(const QList<TEtiquetaPreco>& etiquetas) {
  using namespace relEtqProduto;
  auto l = Novo(QStringLiteral("Etiquetas 8,9 x 3,6 cm"),
                {{"CODPROD", db::FieldType::String, 6}, {"DESCRPROD", db::FieldType::String, 40},
                 {"PRECO", db::FieldType::String, 20}, {"CODVOL", db::FieldType::String, 2}});
  // The code is filled up to six digits, 42 giving "000042". A zero price becomes empty text, so
  // that label prints without a price.
  for (const TEtiquetaPreco& e : etiquetas)
    Linha(*l->tabela, {{"CODPROD", QString::number(e.CodProd).rightJustified(6, QLatin1Char('0'))},
                       {"DESCRPROD", e.DescrProd},
                       {"PRECO", os::FormatFloat(QStringLiteral("#,##0.00;#;#"), e.Preco.Valor())},
                       {"CODVOL", QStringLiteral(" ")}});
  rel::Relatorio& r = *l->relatorio;
  // A label of the roll per page: nine text rows of a sixth of an inch.
  r.papelMm = QSizeF(89.0, 38.1);
  r.fonte = Fonte("Courier New", 13);
  const int linha = rel::SaidaTexto::kAlturaLinha, coluna = rel::SaidaTexto::kLarguraCaractere;
  rel::Banda& b = r.Adiciona(rel::TipoBanda::Detalhe, QStringLiteral("Detalhe"));
  // Nine rows of a sixth of an inch are 1.5 inches, the 38.1 mm of the paper, so one band fills
  // one page.
  b.altura = 9 * linha;
  // The printer's condensed print (17 characters an inch in place of 10)
  // at double width, and double width alone for the price.
  rel::Fonte condensadaDupla = Fonte("Courier New", 13), dupla = Fonte("Courier New", 13);
  // Character width in percent: 2 x 100 x 10 / 17 is 117 in whole numbers, while dividing 10 by 17
  // first would give 0. At that width the 42 columns of the box hold about 35 characters, so a
  // description of 40 needs the second row of its box.
  condensadaDupla.largura = 2 * 100 * 10 / 17;
  // Double width: the 18 columns of the price hold nine characters, enough for 12.345,67 but not
  // for 123.456,78.
  dupla.largura = 200;
  Texto(b, "CODPROD", 0, 1 * linha, 42 * coluna, linha, condensadaDupla);
  rel::Controle& d = Texto(b, "DESCRPROD", 0, 3 * linha, 42 * coluna, 2 * linha, condensadaDupla);
  d.cresce = true;
  // Nine characters from column 23, each two columns wide.
  Texto(b, "PRECO", 23 * coluna, 6 * linha, 18 * coluna, linha, dupla, rel::Alinhamento::Direita);
  return l;
}

// Returns the stored function by reference, so assigning to the result replaces the preview for
// the whole program. The static is made on the first call and starts with the preview of
// TdmRelatImpressao.
std::function<void(rel::Relatorio&)>& VisualizaEtiquetas() {
  static std::function<void(rel::Relatorio&)> f = [](rel::Relatorio& r) { TdmRelatImpressao::ExibePreview(r); };
  return f;
}

// Replaceable in the same way as the preview. An empty name leaves the QPrinter on the system's
// default printer.
std::function<void(rel::Relatorio&, const QString&)>& ImprimeEtiquetas() {
  static std::function<void(rel::Relatorio&, const QString&)> f = [](rel::Relatorio& r, const QString& nome) {
    QPrinter impressora;
    if (!nome.isEmpty()) impressora.setPrinterName(nome);
    rel::SaidaDispositivo saida(impressora);
    rel::Motor(r).Imprime(saida);
  };
  return f;
}

void GravaPdf(rel::Relatorio& relatorio, const QString& arquivo) {
  QPdfWriter pdf(arquivo);
  pdf.setResolution(300);
  {
    rel::SaidaDispositivo saida(pdf);
    rel::Motor(relatorio).Imprime(saida);
    // Closed before the check below, and the block ends the device while the writer it draws on
    // still exists.
    saida.Fecha();
  }
  if (!QFileInfo(arquivo).exists()) throw Exception(QStringLiteral("Não foi possível gravar em %1.").arg(arquivo));
}

// Outputs one label in the given number of copies. Without a printer name it shows the preview
// even when Visualizar is false, so the default-printer case of ImprimeEtiquetas is not reached
// from here. An unreadable picture raises in LayoutLogo before any output.
void TrelEtqProduto::ImprimirEtiqueta(const QString& Email, const QString& Fone, const QString& Descricao,
                                      const QString& Referencia, const QString& Marca, const QString& Codigo,
                                      int Copias, bool Visualizar, const QString& impressora) {
  // Table and report are destroyed on return, so a function put in place of either output has to
  // be finished with the report when it returns.
  auto l = LayoutLogo({{Email, Fone, Descricao, Referencia, Marca, Codigo, Copias}}, logo_);
  if (Visualizar || impressora.isEmpty())
    VisualizaEtiquetas()(*l->relatorio);
  else
    ImprimeEtiquetas()(*l->relatorio, impressora);
}

}  // namespace etiquetasProduto
