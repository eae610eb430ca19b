// The DANFE layouts: the five built-in ones, kept in the stored layout text
// form, or the company's layout file in the same form; the report made from
// them with the note's variables, item lines, bar codes and logo; and its
// output (PDF, preview, printer).
//
// A DANFE layout is a root component of class TprReport holding the two
// page templates, components of class TQuickRep named Pagina1 (the first
// page: title band with the boxes, detail band Detalhe1 over memNotaPag1,
// summary with the additional information) and Pagina2 (the following
// pages: page header, detail band Detalhe2 over memNotaPag2). The root's
// properties QtdLinhasFolha1 and TamDescrProduto give the item lines of the
// first page and the description width. Texts carry the variables between
// brackets ("[vNUMERO]").
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPdfWriter>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "fiscal/nfe/danfe/danfeNFe.h"
#include "fiscal/nfe/dmNFEFiscal.h"
#include "platform/Exception.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/report/LayoutTexto.h"
#include "platform/report/Modelo.h"
#include "platform/report/Motor.h"
#include "platform/report/Saidas.h"
#include "platform/ui/Dialogs.h"
#include "print/codigoBarras.h"

namespace {
namespace leiautesDanfe {

using rel::Banda;
using rel::Controle;
using rel::TipoBanda;
using rel::TipoControle;

// Creates the label and hands it back by reference, so a caller can set what the parameters do not
// cover, as the calls that turn on cresce do.
Controle& Rotulo(Banda& b, const QString& nome, int x, int y, int l, int a, const QString& texto, int fonte = 9,
                 bool negrito = false) {
  Controle& c = b.Adiciona(TipoControle::Rotulo, nome);
  c.esquerda = x;
  c.topo = y;
  c.largura = l;
  c.altura = a;
  c.texto = texto;
  c.fonte.pixels = fonte;
  c.fonte.negrito = negrito;
  return c;
}

// A bare rectangle. The title and value of a box are separate labels laid over it, so moving a box
// by hand means moving all three; Campo keeps them together.
Controle& Caixa(Banda& b, const QString& nome, int x, int y, int l, int a) {
  Controle& c = b.Adiciona(TipoControle::Forma, nome);
  c.esquerda = x;
  c.topo = y;
  c.largura = l;
  c.altura = a;
  c.forma = rel::TipoForma::Retangulo;
  return c;
}

// The bar codes (Code 128C): a module of 0.96 report pixels (0.254 mm,
// three dots at 300 dpi, six at 600), and the clear margin of ten modules
// Code 128 asks on each side drawn white inside the picture, so that no
// frame line comes nearer the bars.
constexpr double kModuloBarras = 0.96;
constexpr int kMargemBarras = 10;
QString ComMargem(const QString& modulos) {
  // No modules means no picture: margins alone would give a non-empty string and so a blank white
  // image instead of an empty one.
  if (modulos.isEmpty()) return modulos;
  return QString(kMargemBarras, QLatin1Char('0')) + modulos + QString(kMargemBarras, QLatin1Char('0'));
}
// The picture's width for a code of that many digits: start, pairs, check
// character, stop and the two margins.
int LarguraBarras(int digitos) {
  // Each symbol takes 11 modules and the stop 13, with two digits to a symbol. For 44 digits: 11 +
  // 22 * 11 + 11 + 13 + 20 = 297 modules, times 0.96 gives 285 pixels; for 36 digits 253 modules
  // give 243. The division comes first, so digitos is expected to be even.
  const int modulos = 11 + digitos / 2 * 11 + 11 + 13 + 2 * kMargemBarras;
  return static_cast<int>(std::lround(modulos * kModuloBarras));
}
// A bar code picture centred in a box.
Controle& Barras(Banda& t, const QString& nome, int xCaixa, int larguraCaixa, int topo, int digitos) {
  // The digit count fixes the width while the layout is built, before the code's value is known;
  // the image itself is put in later by MontaRelatorioDanfe. The count given here must therefore
  // match the length of the code that will be printed.
  Controle& c = t.Adiciona(TipoControle::FiguraArquivo, nome);
  // A box too narrow for the full code gives it the box's width less one pixel on each side, which
  // makes the modules narrower than kModuloBarras.
  c.largura = std::min(LarguraBarras(digitos), larguraCaixa - 2);
  c.esquerda = xCaixa + (larguraCaixa - c.largura) / 2;
  c.topo = topo;
  c.altura = 30;
  c.esticado = true;
  return c;
}

// A titled box: its frame, its small title and its value.
void Campo(Banda& b, const QString& nome, int x, int y, int l, const QString& titulo, const QString& valor) {
  // The frame is 26 high and the callers step 28 from row to row, which leaves two pixels between
  // boxes. Inside it the title ends at y + 10 and the value runs from y + 11 to y + 24. The value
  // label takes the plain name and the others a prefix, so a search by name reaches the value.
  Caixa(b, QStringLiteral("Caixa") + nome, x, y, l, 26);
  Rotulo(b, QStringLiteral("Titulo") + nome, x + 2, y + 1, l - 4, 9, titulo, 7);
  Rotulo(b, nome, x + 2, y + 11, l - 4, 13, valor, 10);
}

Controle& Dado(Banda& b, const QString& conjunto, const QString& campo, int x, int l, const QString& mascara = QString(),
               bool direita = false) {
  // The last character of the table name goes into the control name: memNotaPag1 with CODPROD
  // gives det1CODPROD. MontaRelatorioDanfe looks for the product code column by that name,
  // ignoring case.
  Controle& c = b.Adiciona(TipoControle::TextoDados, QStringLiteral("det") + conjunto.right(1) + campo);
  c.conjunto = conjunto;
  c.campo = campo;
  c.esquerda = x;
  c.topo = 0;
  c.largura = l;
  c.altura = 11;
  c.fonte.pixels = 9;
  c.mascara = mascara;
  if (direita) c.alinhamento = rel::Alinhamento::Direita;
  return c;
}

// The item columns of a layout: (title, field, width, mask).
struct Coluna {
  // The pointers are to string literals, which live as long as the program, so copies of a Coluna
  // may be passed around freely. Titles are read as UTF-8 because of their accents, fields and
  // masks as Latin-1.
  const char* titulo;
  const char* campo;
  int largura;
  const char* mascara;
};

// The layout's name alone decides the columns, and their order here is the printing order. The
// width 0 of DESCRICAO marks the column that takes the space the others leave, so no other column
// may have width 0.
QList<Coluna> Colunas(const QString& nome) {
  QList<Coluna> c{{"CÓDIGO", "CODPROD", 60, ""}, {"DESCRIÇÃO DO PRODUTO/SERVIÇO", "DESCRICAO", 0, ""},
                  {"NCM/SH", "NCW", 50, ""},      {"CST", "CST", 24, ""},
                  {"CFOP", "CFOP", 30, ""},       {"UNID", "UNIDADE", 30, ""},
                  {"QUANT", "QUANTIDADE", 56, ""}, {"V.UNITÁRIO", "VALORUNITARIO", 60, ""}};
  if (nome.contains(QLatin1String("ComDesconto")))
    c << Coluna{"% DESC.", "PERCDESC", 40, "#,##0.00"} << Coluna{"V.DESCONTO", "VLRDESC", 50, "#,##0.00"};
  c << Coluna{"V.TOTAL", "VALORTOTAL", 60, "#,##0.00"} << Coluna{"BC ICMS", "BCICMS", 56, "#,##0.00"}
    << Coluna{"V.ICMS", "VALORICMS", 50, "#,##0.00"};
  // ST30 is tested separately from ComDesconto, so a name with both, such as
  // DanfePaisagemComDescontoST30, gets the two discount columns and the two ICMS ST columns.
  if (nome.contains(QLatin1String("ST30")))
    c << Coluna{"BC ICMS ST", "BCICMSST", 56, "#,##0.00"} << Coluna{"V.ICMS ST", "VALORICMSST", 50, "#,##0.00"};
  c << Coluna{"V.IPI", "VALORIPI", 44, "#,##0.00"} << Coluna{"ALÍQ. ICMS", "ALIQICMS", 36, "#,##0.00"}
    << Coluna{"ALÍQ. IPI", "ALIQIPI", 36, "#,##0.00"};
  return c;
}

// The item header and the detail band of a page over its table.
void Itens(rel::Relatorio& r, Banda& cabecalho, int y, const QString& conjunto, const QString& nome, int largura) {
  // The header titles and the detail fields are made from this one list in one loop, which keeps
  // each title over its field.
  const QList<Coluna> colunas = Colunas(nome);
  int fixas = 0;
  for (const Coluna& c : colunas) fixas += c.largura;
  // The description's own 0 adds nothing to the sum. The plain set adds up to 592, so a width of
  // 740 would leave 148 for the description; 80 is the least it gets.
  const int descricao = std::max(80, largura - fixas);
  Rotulo(cabecalho, QStringLiteral("TituloItens"), 0, y, 300, 11, QStringLiteral("DADOS DOS PRODUTOS/SERVIÇOS"), 8,
         true);
  // The band is named Detalhe1 or Detalhe2 after its table. It is 12 high: 11 for the text of a
  // line and one for the separator.
  Banda& d = r.Adiciona(TipoBanda::Detalhe, QStringLiteral("Detalhe") + conjunto.right(1));
  d.altura = 12;
  int x = 0, i = 0;
  for (const Coluna& c : colunas) {
    const int l = c.largura == 0 ? descricao : c.largura;
    ++i;
    // A title wider than its column a size smaller, so that "ALÍQ. ICMS"
    // does not run into the next column's title.
    const QString titulo = QString::fromUtf8(c.titulo);
    rel::Fonte fonte;
    fonte.pixels = 7;
    // The title is measured at size 7, the size it would normally print in, and drops to 6 only
    // when that measure exceeds the column. The number in the name counts from 1, left to right,
    // so ColunaN stands for a different field in layouts with different columns.
    Rotulo(cabecalho, QStringLiteral("Coluna%1").arg(i), x, y + 12, l, 10, titulo,
           rel::LarguraDoTexto(fonte, titulo) > l ? 6 : 7);
    // A column with a mask is numeric and goes to the right. QUANTIDADE and VALORUNITARIO carry no
    // mask but are numbers too, so they are named here to be aligned the same way.
    Dado(d, conjunto, QString::fromLatin1(c.campo), x, l, QString::fromLatin1(c.mascara),
         *c.mascara != 0 || QLatin1String(c.campo) == QLatin1String("QUANTIDADE") ||
             QLatin1String(c.campo) == QLatin1String("VALORUNITARIO"));
    x += l;
  }
  // This line belongs to every detail row, but the handler set in MontaRelatorioDanfe turns it on
  // or off row by row, finding it by this name. A new name here has to be changed there as well.
  Controle& linha = d.Adiciona(TipoControle::Forma, QStringLiteral("ShapeDet") + conjunto.right(1));
  linha.forma = rel::TipoForma::LinhaHorizontal;
  linha.esquerda = 0;
  linha.topo = 11;
  linha.largura = largura;
  linha.altura = 1;
}

// The boxes of the first page's top: stub, issuer, DANFE box, key, bar
// codes, nature, registrations and the recipient.
int Cabecalho(Banda& t, int largura, bool primeira) {
  // y is the running top of the next row. The first page returns 46 + 100 + 28 + 28 + 12 = 214;
  // the following pages, without the stub, start at 0 and return 168.
  int y = 0;
  if (primeira) {
    // The number box holds the widest number and series whole.
    rel::Fonte negrito;
    // The measuring font must be the one NumeroCanhoto prints in, size 9 bold, or the width found
    // would not fit the text.
    negrito.pixels = 9;
    negrito.negrito = true;
    const int larguraNumero =
        std::max(108, rel::LarguraDoTexto(negrito, QStringLiteral("NF-e Nº 999.999.999 SÉRIE 999")) + 6);
    Caixa(t, QStringLiteral("Canhoto"), 0, 0, largura, 40);
    // The text ends at largura - larguraNumero - 10 and the number starts at largura -
    // larguraNumero - 2, so eight pixels stay clear between them however wide the number box
    // becomes.
    Rotulo(t, QStringLiteral("vRecebemos"), 2, 2, largura - larguraNumero - 12, 22,
           QStringLiteral("RECEBEMOS DE [vREMRAZAOSOCIAL] OS PRODUTOS CONSTANTES DA NOTA FISCAL INDICADA AO LADO. "
                          "[vDESTCODIGO] - [vDESTRAZAOSOCIAL] - [VDESTNOMEREG] - (R$ [vCALCVALTOTNOTA])"
                          "([vVALOREXTENSO])"),
           7)
        .cresce = true;
    Rotulo(t, QStringLiteral("TituloDataRec"), 2, 26, 120, 9, QStringLiteral("DATA DE RECEBIMENTO [vDATAREC]"), 7);
    Rotulo(t, QStringLiteral("TituloRecebedor"), 130, 26, 300, 9,
           QStringLiteral("IDENTIFICAÇÃO E ASSINATURA DO RECEBEDOR"), 7);
    Rotulo(t, QStringLiteral("NumeroCanhoto"), largura - larguraNumero - 2, 10, larguraNumero, 20,
           QStringLiteral("NF-e Nº [vNUMERO] SÉRIE [vSERIE]"), 9, true);
    y = 46;
  }
  const int larguraEmitente = largura * 2 / 5;
  Caixa(t, QStringLiteral("CaixaEmitente"), 0, y, larguraEmitente, 96);
  // Only the place is reserved: the picture comes from the company's logo file at print time. The
  // issuer's texts start at 68, clear of the logo's right edge at 64.
  Controle& logo = t.Adiciona(TipoControle::FiguraArquivo, QStringLiteral("Logotipo"));
  logo.esquerda = 4;
  logo.topo = y + 4;
  logo.largura = 60;
  logo.altura = 60;
  logo.esticado = true;
  Rotulo(t, QStringLiteral("vRazaoSocial"), 68, y + 4, larguraEmitente - 72, 14, QStringLiteral("[vRAZAOSOCIAL]"), 10,
         true);
  Rotulo(t, QStringLiteral("vEndereco"), 68, y + 22, larguraEmitente - 72, 11, QStringLiteral("[vENDERECO]"), 8);
  Rotulo(t, QStringLiteral("vBairroCidadeUF"), 68, y + 34, larguraEmitente - 72, 11, QStringLiteral("[vBAIRROCIDADEUF]"),
         8);
  Rotulo(t, QStringLiteral("vFoneCep"), 68, y + 46, larguraEmitente - 72, 11, QStringLiteral("[vFONECEP]"), 8);
  const int xDanfe = larguraEmitente + 4;
  Caixa(t, QStringLiteral("CaixaDanfe"), xDanfe, y, 130, 96);
  Rotulo(t, QStringLiteral("TituloDanfe"), xDanfe + 4, y + 2, 122, 14, QStringLiteral("DANFE"), 12, true);
  Rotulo(t, QStringLiteral("SubtituloDanfe"), xDanfe + 4, y + 18, 122, 18,
         QStringLiteral("Documento Auxiliar da Nota Fiscal Eletrônica"), 7)
      .cresce = true;
  Rotulo(t, QStringLiteral("vEntSai1"), xDanfe + 4, y + 38, 80, 9, QStringLiteral("[vENTSAITEXTO1]"), 7);
  Rotulo(t, QStringLiteral("vEntSai2"), xDanfe + 4, y + 48, 80, 9, QStringLiteral("[vENTSAITEXTO2]"), 7);
  Rotulo(t, QStringLiteral("vEntSaiNum"), xDanfe + 100, y + 40, 20, 14, QStringLiteral("[vENTSAINUM]"), 12, true);
  Rotulo(t, QStringLiteral("vNumero"), xDanfe + 4, y + 60, 122, 11, QStringLiteral("Nº [vNUMERO]"), 9, true);
  Rotulo(t, QStringLiteral("vSerie"), xDanfe + 4, y + 72, 122, 11, QStringLiteral("SÉRIE [vSERIE]"), 9, true);
  // The page number and the total are two controls that meet at xDanfe + 64: this one is aligned
  // right and ends there, the next starts there, so they read as one text. ImprimeRelatorioDanfe
  // finds both by name and replaces their texts with the document-wide numbers.
  Controle& folha = t.Adiciona(TipoControle::DadoSistema, QStringLiteral("Folha"));
  folha.dado = rel::TipoDadoSistema::NumeroPagina;
  folha.texto = QStringLiteral("FOLHA ");
  folha.esquerda = xDanfe + 4;
  folha.topo = y + 84;
  folha.largura = 60;
  folha.altura = 10;
  folha.fonte.pixels = 8;
  folha.alinhamento = rel::Alinhamento::Direita;
  // "FOLHA n" and, just after it, "/total".
  Controle& folhas = t.Adiciona(TipoControle::DadoSistema, QStringLiteral("Folhas"));
  folhas.dado = rel::TipoDadoSistema::TotalPaginas;
  folhas.texto = QStringLiteral("/");
  folhas.esquerda = xDanfe + 64;
  folhas.topo = y + 84;
  folhas.largura = 62;
  folhas.altura = 10;
  folhas.fonte.pixels = 8;
  // The key box takes what is left of the width after the issuer's two fifths, the 130 pixels of
  // the DANFE box and the gaps of 4.
  const int xChave = xDanfe + 134;
  const int larguraChave = largura - xChave;
  Caixa(t, QStringLiteral("CaixaChave"), xChave, y, larguraChave, 96);
  // The bars are 30 high and end at y + 32, just above the title at y + 34. The 44 is the length
  // of the access key they will show.
  Barras(t, QStringLiteral("vCONTROLEFISCO"), xChave, larguraChave, y + 2, 44);
  Rotulo(t, QStringLiteral("TituloChave"), xChave + 4, y + 34, 120, 9, QStringLiteral("CHAVE DE ACESSO"), 7);
  Rotulo(t, QStringLiteral("vChaveAcesso"), xChave + 4, y + 44, larguraChave - 8, 11, QStringLiteral("[vCHAVEACESSO]"),
         9, true);
  Rotulo(t, QStringLiteral("vDanfeSeguranca"), xChave + 4, y + 58, larguraChave - 8, 20,
         QStringLiteral("[vDANFESEGURANCA]"), 7)
      .cresce = true;
  // This picture shares its place with vDanfeSeguranca, both starting at y + 58. In the built-in
  // layouts MontaRelatorioDanfe shows the bars when TPEMISNFE is 2 and the text otherwise, so the
  // two never print over each other.
  Barras(t, QStringLiteral("vCODBARRACONTIGENCIA"), xChave, larguraChave, y + 58, 36);
  y += 100;
  Campo(t, QStringLiteral("vNatureza"), 0, y, largura * 3 / 5, QStringLiteral("NATUREZA DA OPERAÇÃO"),
        QStringLiteral("[vNATUREZA]"));
  // The title is itself a variable, which works because every label containing a bracket has its
  // text replaced, not only the values. The width is the remainder rather than two fifths, so
  // rounding leaves no gap at the right edge: for 733, 439 and 294.
  Campo(t, QStringLiteral("vProtocolo"), largura * 3 / 5, y, largura - largura * 3 / 5, QStringLiteral("[vDADOSNFE]"),
        QStringLiteral("[vPROTOCOLO]"));
  y += 28;
  Campo(t, QStringLiteral("vInscEst"), 0, y, largura / 3, QStringLiteral("INSCRIÇÃO ESTADUAL"),
        QStringLiteral("[vINSCEST]"));
  Campo(t, QStringLiteral("vInscEstSubTrib"), largura / 3, y, largura / 3,
        QStringLiteral("INSC. ESTADUAL DO SUBST. TRIBUTÁRIO"), QStringLiteral("[vINSCESTSUBTRIB]"));
  Campo(t, QStringLiteral("vCnpj"), largura * 2 / 3, y, largura - largura * 2 / 3, QStringLiteral("CNPJ"),
        QStringLiteral("[vCNPJ]"));
  y += 28;
  // These two lines have no frame, so when their variables are empty the row is simply blank; its
  // space is kept either way.
  Rotulo(t, QStringLiteral("vMsgDanfe"), 0, y, largura / 2, 10, QStringLiteral("[vMSGDANFE]"), 8, true);
  Rotulo(t, QStringLiteral("vSemValorFiscal"), largura / 2, y, largura / 2, 10, QStringLiteral("[vSEMVALORFISCAL]"), 9,
         true);
  return y + 12;
}

// The recipient, the invoice, the tax box and the carrier (first page).
int Destinatario(Banda& t, int y, int largura) {
  Rotulo(t, QStringLiteral("TituloDestinatario"), 0, y, 300, 10, QStringLiteral("DESTINATÁRIO/REMETENTE"), 8, true);
  y += 11;
  // The rows are laid on quarters of the width, halved or quartered where needed. The last box of
  // a row takes largura minus what came before, so the pixels lost in the divisions go to it and
  // the right edge stays straight.
  const int q = largura / 4;
  Campo(t, QStringLiteral("vDestRazaoSocial"), 0, y, q * 2, QStringLiteral("NOME/RAZÃO SOCIAL"),
        QStringLiteral("[vDESTRAZAOSOCIAL]"));
  Campo(t, QStringLiteral("vRemCnpjCpf"), q * 2, y, q, QStringLiteral("CNPJ/CPF"), QStringLiteral("[vREMCNPJCPF]"));
  Campo(t, QStringLiteral("vRemDataEmissao"), q * 3, y, largura - q * 3, QStringLiteral("DATA DA EMISSÃO"),
        QStringLiteral("[vREMDATAEMISSAO]"));
  y += 28;
  Campo(t, QStringLiteral("vRemEndereco"), 0, y, q * 2, QStringLiteral("ENDEREÇO"), QStringLiteral("[vREMENDERECO]"));
  Campo(t, QStringLiteral("vRemBairro"), q * 2, y, q / 2, QStringLiteral("BAIRRO/DISTRITO"),
        QStringLiteral("[vREMBAIRRO]"));
  Campo(t, QStringLiteral("vRemCep"), q * 2 + q / 2, y, q / 2, QStringLiteral("CEP"), QStringLiteral("[vREMCEP]"));
  Campo(t, QStringLiteral("vRemDataEntrada"), q * 3, y, largura - q * 3, QStringLiteral("DATA DA SAÍDA/ENTRADA"),
        QStringLiteral("[vREMDATAENTRADA]"));
  y += 28;
  Campo(t, QStringLiteral("vRemMunicipio"), 0, y, q, QStringLiteral("MUNICÍPIO"), QStringLiteral("[vREMMUNICIPIO]"));
  Campo(t, QStringLiteral("vRemFone"), q, y, q / 2, QStringLiteral("FONE/FAX"), QStringLiteral("[vREMFONE]"));
  Campo(t, QStringLiteral("vRemUF"), q + q / 2, y, q / 2, QStringLiteral("UF"), QStringLiteral("[vREMUF]"));
  Campo(t, QStringLiteral("vRemInscEstadual"), q * 2, y, q, QStringLiteral("INSCRIÇÃO ESTADUAL"),
        QStringLiteral("[vREMINSCESTADUAL]"));
  Campo(t, QStringLiteral("vRemHoraSaida"), q * 3, y, largura - q * 3, QStringLiteral("HORA DA SAÍDA"),
        QStringLiteral("[vREMHORASAIDA]"));
  y += 30;
  Rotulo(t, QStringLiteral("TituloFatura"), 0, y, 300, 10, QStringLiteral("FATURA/DUPLICATA"), 8, true);
  // The invoice text may grow past its 20 pixels, while the next title is placed at a fixed 34
  // below this section's top.
  Rotulo(t, QStringLiteral("vFatura"), 0, y + 11, largura, 20, QStringLiteral("[vFATURA]"), 8).cresce = true;
  y += 34;
  Rotulo(t, QStringLiteral("TituloCalculo"), 0, y, 300, 10, QStringLiteral("CALCULO DO IMPOSTO"), 8, true);
  y += 11;
  // The name serves both as the control's name and, between brackets, as the variable, so each
  // entry must be spelled as DanfeUnknownVariable expects it, odd spellings included.
  const struct {
    const char* nome;
    const char* titulo;
  } totais[] = {{"vCALCBASEICMS", "BASE DE CÁLCULO DO ICMS"}, {"vCALCVALORICMS", "VALOR DO ICMS"},
                {"vCALCBASESUBTRIB", "BASE DE CÁLCULO ICMS ST"}, {"vCALCVALSUBSTITUICAO", "VALOR DO ICMS ST"},
                {"vCALCVALTOTALPROD", "VALOR TOTAL DOS PRODUTOS"}, {"vCALCVALFRETE", "VALOR DO FRETE"},
                {"vCALCVALSEGURO", "VALOR DO SEGURO"}, {"vCALCDESCONTO", "DESCONTO"},
                {"vCALCOUTRASDESPACESS", "OUTRAS DESPESAS ACESSÓRIAS"}, {"vCALVALIPI", "VALOR DO IPI"},
                {"vCALCVALTOTNOTA", "VALOR TOTAL DA NOTA"}};
  const int l = largura / 6;
  // The bound is the number of entries in totais and has to change with the table. Six boxes go to
  // a row: entry 7, the discount, falls in row 1, column 1.
  for (int i = 0; i < 11; ++i) {
    const int linha = i / 6, coluna = i % 6;
    Campo(t, QString::fromLatin1(totais[i].nome), coluna * l, y + linha * 28, l, QString::fromUtf8(totais[i].titulo),
          QLatin1Char('[') + QString::fromLatin1(totais[i].nome) + QLatin1Char(']'));
  }
  // Two rows of 28 and two pixels more. A third row of totals would need 28 added here, or it
  // would overlap the carrier's boxes.
  y += 58;
  Rotulo(t, QStringLiteral("TituloTransportador"), 0, y, 300, 10,
         QStringLiteral("TRANSPORTADOR/VOLUMES TRANSPORTADOS"), 8, true);
  y += 11;
  Campo(t, QStringLiteral("vTransRazaoSocial"), 0, y, q + q / 2, QStringLiteral("RAZÃO SOCIAL"),
        QStringLiteral("[vTRANSRAZAOSOCIAL]"));
  Campo(t, QStringLiteral("vTransFrete"), q + q / 2, y, q / 2, QStringLiteral("FRETE POR CONTA"),
        QStringLiteral("[vTRANSFRETE]"));
  Campo(t, QStringLiteral("vTransCodANTT"), q * 2, y, q / 2, QStringLiteral("CÓDIGO ANTT"),
        QStringLiteral("[vTRANSCODANTT]"));
  Campo(t, QStringLiteral("vTransPlaca"), q * 2 + q / 2, y, q / 2, QStringLiteral("PLACA DO VEÍCULO"),
        QStringLiteral("[vTRANSPLACA]"));
  Campo(t, QStringLiteral("vTransUFV"), q * 3, y, q / 4, QStringLiteral("UF"), QStringLiteral("[vTRANSUFV]"));
  Campo(t, QStringLiteral("vTransCnpjCpf"), q * 3 + q / 4, y, largura - q * 3 - q / 4, QStringLiteral("CNPJ/CPF"),
        QStringLiteral("[vTRANSCNPJCPF]"));
  y += 28;
  Campo(t, QStringLiteral("vTransEndereco"), 0, y, q * 2, QStringLiteral("ENDEREÇO"), QStringLiteral("[vTRANSENDERECO]"));
  Campo(t, QStringLiteral("vTransMunicipio"), q * 2, y, q, QStringLiteral("MUNICÍPIO"),
        QStringLiteral("[vTRANSMUNICIPIO]"));
  Campo(t, QStringLiteral("vTransUF"), q * 3, y, q / 4, QStringLiteral("UF"), QStringLiteral("[vTRANSUF]"));
  Campo(t, QStringLiteral("vTransInscEstadual"), q * 3 + q / 4, y, largura - q * 3 - q / 4,
        QStringLiteral("INSCRIÇÃO ESTADUAL"), QStringLiteral("[vTRANSINSCESTADUAL]"));
  y += 28;
  const int s = largura / 6;
  Campo(t, QStringLiteral("vTransQuantidade"), 0, y, s, QStringLiteral("QUANTIDADE"), QStringLiteral("[vTRANSQUANTIDADE]"));
  Campo(t, QStringLiteral("vTransEspecie"), s, y, s, QStringLiteral("ESPÉCIE"), QStringLiteral("[vTRANSESPECIE]"));
  Campo(t, QStringLiteral("vTransMarca"), s * 2, y, s, QStringLiteral("MARCA"), QStringLiteral("[vTRANSMARCA]"));
  Campo(t, QStringLiteral("vTransNumeracao"), s * 3, y, s, QStringLiteral("NUMERAÇÃO"),
        QStringLiteral("[vTRANSNUMERACAO]"));
  Campo(t, QStringLiteral("vTransPesoBruto"), s * 4, y, s, QStringLiteral("PESO BRUTO"),
        QStringLiteral("[vTRANSPESOBRUTO]"));
  Campo(t, QStringLiteral("vTransPesoLiq"), s * 5, y, largura - s * 5, QStringLiteral("PESO LÍQUIDO"),
        QStringLiteral("[vTRANSPESOLIQ]"));
  return y + 30;
}

// One page template of a built-in layout.
std::unique_ptr<rel::Relatorio> Pagina(const QString& nome, bool primeira) {
  auto r = std::make_unique<rel::Relatorio>();
  r->nome = primeira ? QStringLiteral("Pagina1") : QStringLiteral("Pagina2");
  rel::TornaLayoutDeDocumento(*r);
  const bool paisagem = nome.contains(QLatin1String("Paisagem"));
  r->orientacao = paisagem ? QPageLayout::Landscape : QPageLayout::Portrait;
  r->margemSuperior = r->margemInferior = r->margemEsquerda = r->margemDireita = 8;
  r->fonte.pixels = 9;
  // Read after the orientation and the margins are set, because every position on the page is
  // worked out from this width.
  const int largura = r->LarguraUtil();
  // The first page's boxes stand in a title band, the shorter heading of the following pages in a
  // page header.
  Banda& topo = r->Adiciona(primeira ? TipoBanda::Titulo : TipoBanda::CabecalhoPagina,
                            primeira ? QStringLiteral("Titulo") : QStringLiteral("CabecalhoPagina"));
  int y = Cabecalho(topo, largura, primeira);
  if (primeira) y = Destinatario(topo, y, largura);
  Itens(*r, topo, y, primeira ? QStringLiteral("memNotaPag1") : QStringLiteral("memNotaPag2"), nome, largura);
  // The height is known only now. Itens puts the column titles at y + 12, 10 high, so 24 covers
  // them with two pixels to spare; for the first page that is 511 + 24 = 535.
  topo.altura = y + 24;
  if (primeira) {
    Banda& sumario = r->Adiciona(TipoBanda::Sumario, QStringLiteral("Sumario"));
    sumario.altura = 90;
    Rotulo(sumario, QStringLiteral("TituloISSQN"), 0, 2, 300, 10, QStringLiteral("CÁLCULO DO ISSQN"), 8, true);
    const int q = largura / 4;
    Campo(sumario, QStringLiteral("vISSQNInscMunicipal"), 0, 13, q, QStringLiteral("INSCRIÇÃO MUNICIPAL"),
          QStringLiteral("[vISSQNINSCMUNICIPAL]"));
    Campo(sumario, QStringLiteral("vISSQNValTotServ"), q, 13, q, QStringLiteral("VALOR TOTAL DOS SERVIÇOS"),
          QStringLiteral("[vISSQNVALTOTSERV]"));
    Campo(sumario, QStringLiteral("vISSQNBaseCalculo"), q * 2, 13, q, QStringLiteral("BASE DE CÁLCULO DO ISSQN"),
          QStringLiteral("[vISSQNBASECALCULO]"));
    Campo(sumario, QStringLiteral("vISSQNValor"), q * 3, 13, largura - q * 3, QStringLiteral("VALOR DO ISSQN"),
          QStringLiteral("[vISSQNVALOR]"));
    Rotulo(sumario, QStringLiteral("TituloDadosAdicionais"), 0, 42, 300, 10, QStringLiteral("DADOS ADICIONAIS"), 8,
           true);
    Controle& info = Rotulo(sumario, QStringLiteral("InfoComplem"), 0, 53, largura, 30, QStringLiteral("[vINFOCOMPL1]"), 7);
    // The additional information has no fixed length, so the label grows beyond its 30 pixels when
    // the text needs it.
    info.cresce = true;
  }
  return r;
}

// The variables of a text replaced by their values ("[vNOME]"); names
// without a value stay as they are.
QString TrocaVariaveis(const TDanfeNFe& nfe, const QString& texto) {
  // A name must start with v, in either case, so [VDESTNOMEREG] is found while other bracketed
  // text is left alone. The pattern is static because this runs for each label at each printing.
  static const QRegularExpression variavel(QStringLiteral("\\[(v[A-Za-z0-9_]+)\\]"),
                                           QRegularExpression::CaseInsensitiveOption);
  QString r;
  qsizetype fim = 0;
  // The matches are taken on the original text and the result is built apart: the piece before the
  // match, then the value. With 123 for vNUMERO, "Nº [vNUMERO]" becomes "Nº 123". A value that
  // itself contains brackets is not expanded again.
  for (auto it = variavel.globalMatch(texto); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    bool processado = false;
    QString valor;
    nfe.DanfeUnknownVariable(m.captured(1), processado, valor);
    r += texto.mid(fim, m.capturedStart() - fim) + (processado ? valor : m.captured(0));
    fim = m.capturedEnd();
  }
  return r + texto.mid(fim);
}

// A name the layout lacks is ignored, so callers can list controls that only some layouts have.
void Visivel(rel::Relatorio& r, const char* nome, bool visivel) {
  if (Controle* c = r.ProcuraControle(QString::fromLatin1(nome))) c->ativo = visivel;
}

}  // namespace leiautesDanfe
}  // namespace

// Builds both pages in memory and writes them out as text, so a built-in layout goes through
// CarregaLeiauteDanfe just as a company's file does.
QString TDanfeNFe::TextoLeiauteDanfe(const QString& nome) {
  using namespace leiautesDanfe;
  static const QStringList nomes{QStringLiteral("DanfeRetrato30"), QStringLiteral("DanfeRetratoComDesconto30"),
                                 QStringLiteral("DanfePaisagem30"), QStringLiteral("DanfePaisagemComDesconto30"),
                                 QStringLiteral("DanfePaisagemComDescontoST30")};
  // The comparison is exact, including case. The check comes first because Colunas and Pagina look
  // only for parts of the name and would build something for an unknown one too.
  if (!nomes.contains(nome)) throw Exception(QStringLiteral("Modelo do DANFE \"%1\" não existe.").arg(nome));
  const bool paisagem = nome.contains(QLatin1String("Paisagem"));
  const bool desconto = nome.contains(QLatin1String("Desconto"));
  const int linhas = paisagem ? 11 : 25;
  // The more columns a layout has, the fewer characters are left for the description: 78 plain, 63
  // with discount and 54 with ST in landscape; 41 and 32 in portrait.
  const int largura = paisagem ? (nome.contains(QLatin1String("ST30")) ? 54 : desconto ? 63 : 78) : (desconto ? 32 : 41);
  rel::ObjetoTexto raiz;
  raiz.nome = nome;
  raiz.classe = rel::kClasseDocumento;
  raiz.Define(QStringLiteral("QtdLinhasFolha1"), rel::ValorTexto::DeInteiro(linhas));
  raiz.Define(QStringLiteral("TamDescrProduto"), rel::ValorTexto::DeInteiro(largura));
  // The first page must be written first: the reports are later printed in this order, and
  // MontaRelatorioDanfe drops the last one when a single page is enough.
  for (bool primeira : {true, false}) {
    auto r = Pagina(nome, primeira);
    rel::ObjetoTexto p = rel::DescreveLayout(*r);
    p.nome = r->nome;
    raiz.filhos << p;
  }
  return rel::EscreveFormaTexto(raiz);
}

void TDanfeNFe::CarregaLeiauteDanfe(const QString& texto, bool arquivo) {
  const rel::ObjetoTexto raiz = rel::LeFormaTexto(texto);
  // Checked before the list is cleared, so text of another class leaves the pages already loaded
  // in place.
  if (raiz.classe != rel::kClasseDocumento) throw Exception(QStringLiteral("O arquivo não é um layout de documento."));
  RelatorioDanfe.clear();
  for (const rel::ObjetoTexto& filho : raiz.filhos) {
    // Other components under the root are skipped without error. Names are compared without regard
    // to case, since a layout file may spell them differently.
    if (filho.nome.compare(QLatin1String("Pagina1"), Qt::CaseInsensitive) != 0 &&
        filho.nome.compare(QLatin1String("Pagina2"), Qt::CaseInsensitive) != 0)
      continue;
    auto r = std::make_shared<rel::Relatorio>();
    rel::CarregaLayout(*r, filho);
    r->nome = filho.nome;
    RelatorioDanfe << r;
  }
  if (RelatorioDanfe.isEmpty()) throw Exception(QStringLiteral("O layout não tem as páginas do DANFE."));
  // Only a layout file sets the line count and the description width from its own properties. With
  // arquivo false the values in Danfe are left as they were.
  if (arquivo) {
    // Both properties are checked before either is used, so the two pointers read below cannot be
    // null and Danfe is not left with only one of them changed.
    for (const char* nome : {"QtdLinhasFolha1", "TamDescrProduto"}) {
      const rel::ValorTexto* v = raiz.Propriedade(QString::fromLatin1(nome));
      if (!v || v->Numero() <= 0)
        throw Exception(QStringLiteral("Não foi possível encontrar a variável \"%1\" no modelo do DANFE!")
                            .arg(QString::fromLatin1(nome)));
    }
    Danfe.LinhasPagina1 = static_cast<int>(raiz.Propriedade(QStringLiteral("QtdLinhasFolha1"))->Numero());
    Danfe.LarguraDescricao = static_cast<int>(raiz.Propriedade(QStringLiteral("TamDescrProduto"))->Numero());
  }
}

// Ties the loaded pages to this note. It needs CarregaLeiauteDanfe to have filled RelatorioDanfe,
// and the pictures are fixed here, while label variables are looked up as each label prints.
void TDanfeNFe::MontaRelatorioDanfe() {
  using namespace leiautesDanfe;
  const qint64 tpEmis = conv::Inteiro(*nfe_.queTGFCAB, "TPEMISNFE");
  const QString logo = conv::Texto(*nfe_.queTSIEmp, "LOGODANFE");
  QByteArray imagemLogo;
  // A path that is empty, missing or unreadable leaves imagemLogo empty, and the logo is then
  // hidden further down instead of stopping the printing.
  if (!logo.isEmpty() && QFileInfo::exists(logo)) {
    QFile f(logo);
    if (f.open(QIODevice::ReadOnly)) imagemLogo = f.readAll();
  }
  for (const auto& r : RelatorioDanfe) {
    const bool primeira = r->nome.compare(QLatin1String("Pagina1"), Qt::CaseInsensitive) == 0;
    db::MemoryTable* tabela = primeira ? memNotaPag1 : memNotaPag2;
    r->dados = tabela;
    r->nomeDados = tabela->objectName();
    // The first page prints even without item lines, since it carries the note's boxes; the
    // following pages depend on there being lines for them.
    r->imprimeSeVazio = primeira;
    for (const auto& b : r->bandas) {
      for (const auto& c : b->controles) {
        // The handler keeps a pointer to this object, which must stay alive for as long as the
        // reports can be printed.
        if (c->tipo == TipoControle::Rotulo && c->texto.contains(QLatin1Char('[')))
          c->AoImprimir = [this](Controle&, QString& texto) { texto = TrocaVariaveis(*this, texto); };
        if (c->tipo == TipoControle::DadoSistema && c->nome == QLatin1String("Folha"))
          c->AoImprimir = [](Controle& ctl, QString& texto) { Q_UNUSED(ctl); Q_UNUSED(texto); };
      }
      // The separator line under an item's last line.
      if (b->tipo == TipoBanda::Detalhe) {
        const QString forma = QStringLiteral("ShapeDet") + (primeira ? QLatin1Char('1') : QLatin1Char('2'));
        // The table and the shape's name are captured by value because the handler runs long after
        // this loop has ended. It reads NUMLINHA of the table's current row and shows the line
        // only where that is 1.
        b->AntesDeImprimir = [tabela, forma](Banda& banda, bool&) {
          if (Controle* s = banda.Procura(forma))
            s->ativo = tabela->FieldByName(QStringLiteral("NUMLINHA")).AsInteger() == 1;
        };
      }
    }
    if (Controle* c = r->ProcuraControle(QStringLiteral("vCONTROLEFISCO")))
      c->imagem = codbar::PngModulos(ComMargem(codbar::ModulosCode128C(conv::Texto(*nfe_.queTGFCAB, "CHAVENFE"))), 40);
    // The built-in pages have only the first of these names; the second is served for layout files
    // that have it, as with Logotipo2 below.
    for (const char* nome : {"vCODBARRACONTIGENCIA", "vCODBARRACONTIGENCIA2"}) {
      if (Controle* c = r->ProcuraControle(QString::fromLatin1(nome))) {
        c->ativo = tpEmis == 2;
        const QString codigo = VariaveisDanfe.value(QStringLiteral("VCODBARRACONTIGENCIA"));
        c->imagem = tpEmis == 2 ? codbar::PngModulos(ComMargem(codbar::ModulosCode128C(codigo)), 40) : QByteArray();
      }
    }
    for (const char* nome : {"Logotipo", "Logotipo2"}) {
      if (Controle* c = r->ProcuraControle(QString::fromLatin1(nome))) {
        c->ativo = !imagemLogo.isEmpty();
        c->imagem = imagemLogo;
      }
    }
    // A product code over 10 characters prints the code columns small.
    if (Danfe.CodigoLongo)
      for (const auto& b : r->bandas)
        for (const auto& c : b->controles)
          if (c->nome.compare(QLatin1String("det1CodProd"), Qt::CaseInsensitive) == 0 ||
              c->nome.compare(QLatin1String("det2CodProd"), Qt::CaseInsensitive) == 0)
            c->fonte.SetaPontos(5);
    // These changes are for the built-in layouts only; a company's file keeps its own font and
    // visibility. A FonteItensDanfe of 5 leaves the layout's size as it is.
    if (Danfe.Embutido) {
      if (Controle* c = r->ProcuraControle(QStringLiteral("InfoComplem")))
        if (nfe_.Config.FonteItensDanfe != 5) c->fonte.SetaPontos(nfe_.Config.FonteItensDanfe);
      Visivel(*r, "vDanfeSeguranca", tpEmis != 2);
    }
  }
  if (Danfe.Embutido && Danfe.Layout == QLatin1Char('C')) ColunasDescontoDanfe();
  if (Danfe.Embutido && Danfe.Layout == QLatin1Char('D')) AjustaColunasDanfe();
  // Every line on the first page: the second page template goes.
  if (Danfe.UmaPagina && RelatorioDanfe.size() > 1) RelatorioDanfe.removeLast();
}

void TDanfeNFe::ColunasDescontoDanfe() {
  // Layout "C": the IPI columns of both pages show the discount (titles and
  // fields); objects the layout lacks are passed over.
  for (const auto& r : RelatorioDanfe)
    for (const auto& b : r->bandas)
      for (const auto& c : b->controles) {
        // The titles are matched whole and the new ones match none of these tests, so running this
        // twice changes nothing more. In the built-in layouts the IPI and discount columns share
        // the same mask, so changing the field is enough.
        if (c->texto == QLatin1String("V.IPI")) c->texto = QStringLiteral("V.DESCONTO");
        if (c->texto == QStringLiteral("ALÍQ. IPI")) c->texto = QStringLiteral("% DESC.");
        if (c->campo == QLatin1String("VALORIPI")) c->campo = QStringLiteral("VLRDESC");
        if (c->campo == QLatin1String("ALIQIPI")) c->campo = QStringLiteral("PERCDESC");
      }
}

void TDanfeNFe::AjustaColunasDanfe() {
  using namespace leiautesDanfe;
  // The security DANFE's columns in place of the plain ones (and the
  // reverse); objects the layout lacks are passed over.
  const bool seguranca = conv::Inteiro(*nfe_.queTGFCAB, "TPEMISNFE") == 2;
  for (const auto& r : RelatorioDanfe) {
    // The line's bottom is brought to 610 or 753 whatever its top: a top of 500 gives a height of
    // 110 or 253. A top already below that point gives 0, not a negative height.
    if (rel::Controle* c = r->ProcuraControle(QStringLiteral("LinhaInferior")))
      c->altura = std::max(0, (seguranca ? 610 : 753) - c->topo);
    Visivel(*r, "ColunaDadosProduto", !seguranca);
    Visivel(*r, "ColunaMsgDanfe", !seguranca);
    Visivel(*r, "ColunaDadosProdutoDanfe", seguranca);
    Visivel(*r, "ColunaMsgDanfe2", seguranca);
    for (int i = 1; i <= 18; ++i) {
      Visivel(*r, QStringLiteral("Coluna%1").arg(i).toLatin1().constData(), !seguranca);
      Visivel(*r, QStringLiteral("Coluna%1Danfe").arg(i).toLatin1().constData(), seguranca);
    }
    // The margin is worked out in pixels and turned into millimetres by 25.4 over the pixels per
    // inch. At 96 per inch, 48 pixels are 12.7 mm.
    if (r->nome.compare(QLatin1String("Pagina2"), Qt::CaseInsensitive) == 0)
      r->margemInferior = (seguranca ? 48 : 10) * 25.4 / rel::kPixelsPorPolegada;
  }
}

int TDanfeNFe::ImprimeRelatorioDanfe(rel::Saida& saida) {
  // "FOLHA n/total" counts the pages of the first page's report and of the
  // following pages' together: the pages of each are counted first.
  QList<int> contagem;
  int total = 0;
  // A full run into a throwaway document is needed because the total appears on the first page,
  // before the later pages exist. Everything is therefore laid out twice, and the print handlers
  // run in both passes.
  for (const auto& r : RelatorioDanfe) {
    rel::Documento rascunho;
    rel::Motor m(*r);
    contagem << m.Imprime(rascunho);
    total += contagem.last();
  }
  int paginas = 0;
  for (int i = 0; i < RelatorioDanfe.size(); ++i) {
    rel::Relatorio& r = *RelatorioDanfe[i];
    rel::Motor m(r);
    // The pages printed before this report, fixed for the handler below while paginas goes on
    // growing. If the first report gave 1 page and the second gives 2, the second's first page
    // shows 1 + 1, so FOLHA 2/3.
    const int antes = paginas;
    if (rel::Controle* c = r.ProcuraControle(QStringLiteral("Folha")))
      c->AoImprimir = [&m, antes](rel::Controle&, QString& texto) {
        texto = QStringLiteral("FOLHA ") + QString::number(antes + m.PaginaAtual());
      };
    if (rel::Controle* c = r.ProcuraControle(QStringLiteral("Folhas")))
      c->AoImprimir = [total](rel::Controle&, QString& texto) { texto = QLatin1Char('/') + QString::number(total); };
    // Runs after both handlers are in place, since the page texts are asked for during the
    // printing.
    paginas += m.Imprime(saida);
    // The page texts lived with this run only.
    for (const char* nome : {"Folha", "Folhas"})
      if (rel::Controle* c = r.ProcuraControle(QLatin1String(nome))) c->AoImprimir = nullptr;
  }
  return paginas;
}

QString TDanfeNFe::GravaPdfDanfe(qint64 nuNota) {
  // The name depends only on the note's number, so printing the same note again replaces its
  // earlier file.
  const QString arquivo = QDir(nfe_.PastaTrabalho()).filePath(QStringLiteral("DANFE_%1.pdf").arg(nuNota));
  QPdfWriter pdf(arquivo);
  // At 96 dots per inch a device unit equals a report pixel, so the layout's measures keep their
  // size on paper.
  pdf.setResolution(96);
  pdf.setPageSize(QPageSize(QPageSize::A4));
  {
    // The output lives in its own block and is closed there, before the writer it draws on ends at
    // the return.
    rel::SaidaDispositivo saida(pdf);
    ImprimeRelatorioDanfe(saida);
    saida.Fecha();
  }
  return arquivo;
}

// Shared by all objects of the class and empty until some other part of the program assigns it.
// Without it the preview still works, but printing to a named printer raises an exception.
std::function<void(TdmNFEFiscal&, const QString&, int)> TDanfeNFe::ImprimeDanfeNaImpressora;

void TDanfeNFe::SaidaPadraoDanfe(const QString& impressora, int copias) {
  const qint64 nuNota = conv::Inteiro(*nfe_.queTGFCAB, "NUNOTA");
  // No printer name means preview, and copias then plays no part. Opening the file is left to the
  // interface layer, so this code does not wait on a viewer itself.
  if (impressora.isEmpty()) {
    // The preview: the document written and opened with its program.
    ui::Ui().OpenDocument(GravaPdfDanfe(nuNota));
    return;
  }
  // Calling an empty std::function would throw std::bad_function_call, so the case is caught first
  // and reported with a message that names the printer.
  if (!ImprimeDanfeNaImpressora)
    throw Exception(
        QStringLiteral("Impressora \"%1\", não está na lista de impressoras instaladas no Windows!").arg(impressora));
  ImprimeDanfeNaImpressora(nfe_, impressora, copias);
}
