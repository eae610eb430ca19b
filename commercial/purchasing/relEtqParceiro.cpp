/*
 * Builds partner labels as reports over in-memory tables. Each layout starts from NovoLayout,
 * which makes the table and the report bound to it; NovaLinha then writes one row per printed
 * label, and a detail band gets controls that name the table's columns. Column names link the
 * three steps, so a rename has to reach the column list, the row and the control alike. The
 * returned object owns table and report, and the report holds a plain pointer to the table, so the
 * object has to outlive the printing.
 */
#include "commercial/purchasing/relEtqParceiro.h"

#include <QImage>

#include "platform/db/MemoryTable.h"
#include "platform/report/Modelo.h"

namespace etiquetasParceiros {

namespace {
namespace relEtqParceiro_cpp {

constexpr auto kDados = "Etiquetas";

struct TColunaEtq {
  const char* nome;
  int tamanho;
};

// Columns are added before Open and all of them as text, so numbers arrive here already formatted.
// The margins start at zero for the single-label page; FolhaCarta replaces them for the sheets.
std::unique_ptr<etiquetasProduto::TLayoutEtiquetas> NovoLayout(const QString& titulo,
                                                               std::initializer_list<TColunaEtq> colunas) {
  auto l = std::make_unique<etiquetasProduto::TLayoutEtiquetas>();
  l->tabela->setObjectName(QLatin1String(kDados));
  for (const TColunaEtq& c : colunas) l->tabela->AddField(QLatin1String(c.nome), db::FieldType::String, c.tamanho);
  l->tabela->Open();
  rel::Relatorio& r = *l->relatorio;
  r.nome = titulo;
  r.titulo = titulo;
  r.dados = l->tabela.get();
  r.nomeDados = QLatin1String(kDados);
  r.imprimeSeVazio = false;
  r.margemSuperior = r.margemInferior = r.margemEsquerda = r.margemDireita = 0;
  return l;
}

void NovaLinha(db::MemoryTable& t, const QList<QPair<const char*, QString>>& valores) {
  t.Append();
  for (const auto& v : valores) t.FieldByName(QLatin1String(v.first)).SetValue(v.second);
  t.Post();
}

rel::Fonte FonteEtq(const char* nome, int pixels, bool negrito = false) {
  rel::Fonte f;
  f.nome = QLatin1String(nome);
  f.pixels = pixels;
  f.negrito = negrito;
  return f;
}

rel::Controle& TextoEtq(rel::Banda& b, const char* campo, int x, int y, int w, int h, const rel::Fonte& fonte,
                        rel::Alinhamento a = rel::Alinhamento::Esquerda) {
  rel::Controle& c = b.Adiciona(rel::TipoControle::TextoDados, QLatin1String(campo));
  c.campo = QLatin1String(campo);
  c.conjunto = QLatin1String(kDados);
  c.esquerda = x;
  c.topo = y;
  c.largura = w;
  c.altura = h;
  c.fonte = fonte;
  c.alinhamento = a;
  return c;
}

}  // namespace relEtqParceiro_cpp
}  // namespace

using namespace relEtqParceiro_cpp;

std::unique_ptr<etiquetasProduto::TLayoutEtiquetas> LayoutImagem(const QList<TEtiquetaImagem>& etiquetas,
                                                                  const QString& logo) {
  auto l = NovoLayout(QStringLiteral("Etiqueta de parceiro"),
                      {{"NOME", 40}, {"NOTA", 40}, {"RUA", 40}, {"BAIRRO", 40}, {"CIDADE", 40}, {"FONE", 40},
                       {"TRANSP", 40}, {"TRANSPFONE", 40}, {"EMPRESA", 40}, {"EMPRESAFONE", 40}});
  // Texts other than the note are cut to the 40 characters of their column. The inner loop writes
  // a row per copy: labels with 2, 1 and 0 copies give three rows, and the one with 0 does not
  // print.
  for (const TEtiquetaImagem& e : etiquetas)
    for (int i = 0; i < e.Copias; ++i)
      NovaLinha(*l->tabela, {{"NOME", e.NomeParc.left(40)},
                             {"NOTA", QStringLiteral("NF.: ") + e.NumNota},
                             {"RUA", e.Rua.left(40)},
                             {"BAIRRO", e.Bairro.left(40)},
                             {"CIDADE", e.Cidade.left(40)},
                             {"FONE", e.Fone.left(40)},
                             {"TRANSP", e.Transp.left(40)},
                             {"TRANSPFONE", e.TranspFone.left(40)},
                             {"EMPRESA", e.Empresa.left(40)},
                             {"EMPRESAFONE", e.EmpresaFone.left(40)}});
  rel::Relatorio& r = *l->relatorio;
  r.papelMm = QSizeF(73.0, 50.0);
  r.margemDireita = 1.0;
  rel::Banda& b = r.Adiciona(rel::TipoBanda::Detalhe, QStringLiteral("Etiqueta"));
  // The band takes the whole page height, which puts each row on a page of its own; the page is
  // measured after papelMm is set.
  b.altura = r.TamanhoPagina().height();
  const int largura = r.LarguraUtil();
  // Top of the next free line. With the picture it goes from 4 to 78 and the five rows stand at
  // 78, 93, 108, 123 and 138; without it they start at 4 and use the picture's space.
  int topo = 4;
  // The picture, centred; left out when the file cannot be read.
  if (QImage().load(logo)) {
    rel::Controle& img = b.Adiciona(rel::TipoControle::FiguraArquivo, QStringLiteral("QRImage1"));
    img.largura = 270;
    img.altura = 70;
    img.esquerda = std::max(0, (largura - img.largura) / 2);
    img.topo = topo;
    img.esticado = true;
    img.arquivo = logo;
    topo += 74;
  }
  const rel::Fonte f = FonteEtq("Impact", 11);
  // Two thirds for the left text, the rest less 6 for the right one. For a width of 270 that is
  // 180 and 84: the left box runs from 4 to 184 and the right one starts at 188.
  const int larga = largura * 2 / 3, estreita = largura - larga - 6;
  const char* linhas[][2] = {{"NOME", "NOTA"}, {"RUA", "BAIRRO"}, {"CIDADE", "FONE"}, {"TRANSP", "TRANSPFONE"},
                             {"EMPRESA", "EMPRESAFONE"}};
  for (const auto& par : linhas) {
    TextoEtq(b, par[0], 4, topo, larga, 14, f);
    TextoEtq(b, par[1], 8 + larga, topo, estreita, 14, f);
    topo += 15;
  }
  return l;
}

namespace {
namespace relEtqParceiro_cpp {

// Fills the table only; page and band are left to the caller. The columns go beyond what
// Layout100x50 places, NUMNOTA and UF among them.
std::unique_ptr<etiquetasProduto::TLayoutEtiquetas> NovoTabMem(const QString& titulo, const QList<TLinhaTabMem>& linhas) {
  auto l = NovoLayout(titulo, {{"CODPARC", 9},
                               {"NOMEPARC", 40},
                               {"RAZAOSOCIAL", 40},
                               {"ENDERECO", 40},
                               {"BAIRRO", 20},
                               {"CIDADE", 30},
                               {"UF", 2},
                               {"CEP", 9},
                               {"NUMNOTA", 12},
                               {"CONTATO", 30},
                               {"IDENTINSCESTAD", 25},
                               {"CGC_CPF", 25}});
  for (const TLinhaTabMem& m : linhas)
    NovaLinha(*l->tabela, {{"CODPARC", m.CodParc},
                           {"NOMEPARC", m.NomeParc},
                           {"RAZAOSOCIAL", m.RazaoSocial},
                           {"ENDERECO", m.Endereco},
                           {"BAIRRO", m.Bairro},
                           {"CIDADE", m.Cidade},
                           {"UF", m.UF},
                           {"CEP", m.Cep},
                           {"NUMNOTA", QString::number(m.NumNota)},
                           {"CONTATO", m.Contato},
                           {"IDENTINSCESTAD", m.IdentInscEstad},
                           {"CGC_CPF", m.CgcCpf}});
  return l;
}

}  // namespace relEtqParceiro_cpp
}  // namespace

namespace {
namespace relEtqParceiro_cpp {

// A Letter sheet of labels of the given size, `colunas` across, centred
// across the sheet from a 12 mm top margin; the detail band is one label.
rel::Banda& FolhaCarta(rel::Relatorio& r, double larguraMm, double alturaMm, int colunas) {
  r.papel = QPageSize::Letter;
  // What the labels leave of the 215.9 mm sheet width is halved: two of 101 mm leave 13.9, so 6.95
  // mm a side; two of 84.6 mm give 23.35 mm a side. Too many columns for the sheet would make the
  // margin negative.
  r.margemEsquerda = r.margemDireita = (215.9 - colunas * larguraMm) / 2;
  r.margemSuperior = r.margemInferior = 12.0;
  rel::Banda& b = r.Adiciona(rel::TipoBanda::Detalhe, QStringLiteral("Etiqueta"));
  b.altura = rel::MmParaPixels(alturaMm);
  b.colunas = colunas;
  return b;
}

rel::Fonte Arial(double pontos, bool negrito = false) {
  rel::Fonte f;
  f.nome = QStringLiteral("Arial");
  f.SetaPontos(pontos);
  f.negrito = negrito;
  return f;
}

}  // namespace relEtqParceiro_cpp
}  // namespace

std::unique_ptr<etiquetasProduto::TLayoutEtiquetas> Layout100x50(const QList<TLinhaTabMem>& linhas) {
  auto l = NovoTabMem(QStringLiteral("Etiquetas 10,1 x 5,1 cm"), linhas);
  rel::Banda& b = FolhaCarta(*l->relatorio, 101.0, 51.0, 2);
  const rel::Fonte f = Arial(11), n = Arial(11, true);
  // 16 pixels less than the label leaves 8 on each side. y then steps 22 from 8, so the six lines
  // stand at 8, 30, 52, 74, 96 and 118.
  const int largura = rel::MmParaPixels(101.0) - 16, linha = 22;
  int y = 8;
  TextoEtq(b, "NOMEPARC", 8, y, largura, 18, n);
  y += linha;
  rel::Controle& att = b.Adiciona(rel::TipoControle::Rotulo, QStringLiteral("lblATT"));
  att.texto = QStringLiteral("ATT:");
  att.esquerda = 8;
  att.topo = y;
  att.largura = 40;
  att.altura = 18;
  att.fonte = n;
  TextoEtq(b, "CONTATO", 50, y, largura - 42, 18, n);
  y += linha;
  TextoEtq(b, "CGC_CPF", 8, y, largura / 2, 18, f);
  // The second half is the width minus the first, not another half, so an odd width loses no
  // pixel: 301 gives 150 and 151.
  TextoEtq(b, "IDENTINSCESTAD", 8 + largura / 2, y, largura - largura / 2, 18, f, rel::Alinhamento::Direita);
  y += linha;
  TextoEtq(b, "ENDERECO", 8, y, largura, 18, f);
  y += linha;
  TextoEtq(b, "BAIRRO", 8, y, largura, 18, f);
  y += linha;
  TextoEtq(b, "CEP", 8, y, 90, 18, f);
  TextoEtq(b, "CIDADE", 100, y, largura - 92, 18, f);
  return l;
}

std::unique_ptr<etiquetasProduto::TLayoutEtiquetas> Layout846x1016(const QList<TLinhaTGFPAR>& linhas) {
  auto l = NovoLayout(QStringLiteral("Etiquetas 8,46 x 10,16 cm"),
                      {{"NOTA", 20}, {"RAZAOSOCIAL", 40}, {"NOMETRANSP", 40}, {"CIDADE", 40}, {"UFPARC", 2}, {"VOLUME", 20}});
  // The note number is padded with zeros to six digits, 123 giving "NOTA: 000123"; a longer number
  // keeps all its digits.
  for (const TLinhaTGFPAR& m : linhas)
    NovaLinha(*l->tabela, {{"NOTA", QStringLiteral("NOTA: %1").arg(m.NumNota, 6, 10, QLatin1Char('0'))},
                           {"RAZAOSOCIAL", m.RazaoSocial},
                           {"NOMETRANSP", m.NomeTransp},
                           {"CIDADE", m.Cidade},
                           {"UFPARC", m.UFParc},
                           {"VOLUME", QStringLiteral("VOLUME: ") + m.Volume}});
  rel::Banda& b = FolhaCarta(*l->relatorio, 84.6, 101.6, 2);
  const int largura = rel::MmParaPixels(84.6) - 16;
  TextoEtq(b, "NOTA", 8, 10, largura, 34, Arial(24, true));
  TextoEtq(b, "RAZAOSOCIAL", 8, 80, largura, 20, Arial(14));
  TextoEtq(b, "NOMETRANSP", 8, 130, largura, 20, Arial(14));
  // City and state share a line: the city stops at largura - 42, exactly where the 50-pixel state
  // box begins, and that box ends at largura + 8 like the other lines.
  TextoEtq(b, "CIDADE", 8, 180, largura - 50, 20, Arial(14));
  TextoEtq(b, "UFPARC", largura - 42, 180, 50, 20, Arial(14), rel::Alinhamento::Direita);
  TextoEtq(b, "VOLUME", 8, 260, largura, 34, Arial(24, true));
  return l;
}

}  // namespace etiquetasParceiros
