/*
 * Turns the rights tree into text lines and then turns those lines into a printed report.
 * LinhasRelAcessos reloads one tree for each group or user and appends a block: holder line,
 * heading, entries. TrelAcessos reads the blocks back by position into a memory table, from which
 * the report bands print. The two halves therefore share a line layout: four opening lines, then
 * blocks separated by a page-break line or an empty line. A change to that layout must be made on
 * both sides.
 */
#include "base/security/relAcessos.h"

#include <QDir>
#include <QPdfWriter>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTreeWidget>

#include "base/DmTSI.h"
#include "base/security/frmAcesso.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/report/Motor.h"
#include "platform/report/Saidas.h"
#include "platform/ui/Dialogs.h"

const QString QuebraPaginaAcessos = QStringLiteral("\f");

namespace {

// Width of the text column, indentation included. The heading is padded to the same width, which
// keeps the column names above their cells.
constexpr int kLarguraTexto = 66;

// Removes the dots wherever they stand in the text. The filter text and the node texts both pass
// through here, so they compare equal with or without them.
QString SemReticencias(QString texto) { return texto.remove(QStringLiteral("...")); }

int Nivel(const QTreeWidgetItem* no) {
  int n = 0;
  for (const QTreeWidgetItem* p = no->parent(); p; p = p->parent()) ++n;
  return n;
}

// The six cells of a node.
QString Celulas(const QTreeWidgetItem* no) {
  // Six cells of three characters joined by two blanks give 28 characters, with cell i starting at
  // 5 * i. The heading's column names follow the same steps: CONS, the fourth, starts at 15.
  QStringList celulas(6, QStringLiteral("   "));
  // The first child alone decides whether the node's children are operations. A branch of further
  // entries fails both tests and keeps its blank cells.
  if (no->childCount() > 0 && TfrmAcesso::OperacaoNo(no->child(0)) >= 0) {
    celulas.fill(QStringLiteral(" - "));
    for (int i = 0; i < no->childCount(); ++i) {
      const int op = TfrmAcesso::OperacaoNo(no->child(i));
      // The operation code is the index of the cell, so it must lie between 0 and 5. With children
      // 0 (marked) and 3 (unmarked), INC shows " o ", CONS " x " and the other four stay " - ".
      if (op >= 0) celulas[op] = TfrmAcesso::NoMarcado(no->child(i)) ? QStringLiteral(" o ") : QStringLiteral(" x ");
    }
  } else if (no->childCount() == 0) {
    // A node without children has no separate operations, so its own mark fills all six cells.
    celulas.fill(TfrmAcesso::NoMarcado(no) ? QStringLiteral(" o ") : QStringLiteral(" x "));
  }
  return celulas.join(QStringLiteral("  "));
}

// The entries of the tree as it is loaded.
QStringList LinhasDaArvore(const TfrmAcesso& acesso, const QString& opcao, bool somenteAutorizados) {
  QStringList linhas;
  bool primeiraRaiz = true;
  for (QTreeWidgetItem* no : acesso.Nos()) {
    if (TfrmAcesso::OperacaoNo(no) >= 0) continue;  // shown in their entry's cells
    const QString texto = SemReticencias(no->text(0));
    if (texto == TfrmAcesso::TextoSeparador) continue;
    // The whole text must match, including case; a part of it is not enough.
    if (!opcao.isEmpty() && texto != opcao) continue;
    if (somenteAutorizados && !TfrmAcesso::NoMarcado(no)) continue;
    QString mostrado = texto;
    // Entries picked by text appear without their branches, so the path tells equal texts apart.
    // Walking upwards and prepending puts the root first, as in root/branch/entry.
    if (!opcao.isEmpty()) {
      QStringList caminho;
      for (const QTreeWidgetItem* p = no->parent(); p; p = p->parent()) caminho.prepend(SemReticencias(p->text(0)));
      if (!caminho.isEmpty()) mostrado = caminho.join(QLatin1Char('/')) + QLatin1Char('/') + texto;
    }
    const int nivel = Nivel(no);
    // Only roots that passed the filters above reach this point, so the dashes stand between
    // printed modules and never before the first.
    if (nivel == 0) {
      if (!primeiraRaiz) linhas << QString(100, QChar(0x2014));  // the long dash between modules
      primeiraRaiz = false;
    }
    // The indentation is taken off the padding, so cells start at column 66 on every level: level
    // 2 has 4 blanks plus 62 characters. A longer text is not cut and moves its cells to the
    // right.
    const int recuo = 2 * nivel;
    linhas << QString(recuo, QLatin1Char(' ')) + mostrado.leftJustified(kLarguraTexto - recuo) + Celulas(no);
  }
  return linhas;
}

}  // namespace

QStringList LinhasRelAcessos(const TOpcoesRelAcessos& opcoes, const TModeloMenu* modelo) {
  TDmTSI& dm = DmTSI();
  const bool grupos = opcoes.Usuario == 0;
  const QString opcao = SemReticencias(opcoes.Opcao.trimmed());

  db::Query titulares(nullptr, &dm.dba);
  if (grupos) {
    titulares.SQL << QStringLiteral("SELECT CODGRUPO, NOMEGRUPO") << QStringLiteral("FROM TSIGRU")
                  << QStringLiteral("WHERE CODGRUPO <> 0") << QStringLiteral("AND ATIVO = 'S'");
    if (!opcoes.Todos) titulares.SQL << QStringLiteral("AND CODGRUPO = :CODIGO");
    titulares.SQL << QStringLiteral("ORDER BY NOMEGRUPO");
  } else {
    titulares.SQL << QStringLiteral("SELECT CODGRUPO, CODUSU, NOMEUSU") << QStringLiteral("FROM TSIUSU")
                  << QStringLiteral("WHERE CODUSU <> 0");
    if (!opcoes.Todos) titulares.SQL << QStringLiteral("AND CODUSU = :CODIGO");
    titulares.SQL << QStringLiteral("ORDER BY NOMEUSU");
  }
  // The parameter exists only when its AND clause was added above, so both depend on the same
  // condition.
  if (!opcoes.Todos)
    titulares.ParamByName(QStringLiteral("CODIGO")).SetAsInteger(grupos ? opcoes.Grupo : opcoes.Usuario);
  titulares.Open();

  // The tree is the logged user's: what he may not grant is not listed.
  TfrmAcesso acesso(nullptr, modelo);
  // These four lines are the ones Monta skips through kCabecalhoLinhas; adding or removing one
  // means changing that constant.
  QStringList linhas{QStringLiteral("Permissões de Acessos"), QStringLiteral("Datavarro"),
                     QStringLiteral("(-) Não previsto   (o) Liberado   (x) Proibido"), QString()};
  bool primeiro = true;
  for (titulares.First(); !titulares.Eof(); titulares.Next()) {
    const int grupo = static_cast<int>(titulares.FieldByName(QStringLiteral("CODGRUPO")).AsInteger());
    const int usuario = grupos ? 0 : static_cast<int>(titulares.FieldByName(QStringLiteral("CODUSU")).AsInteger());
    acesso.CarregaPermissoes(grupo, usuario, false, QString());
    const QStringList entradas = LinhasDaArvore(acesso, opcao, opcoes.SomenteAutorizados);
    // A holder without entries leaves nothing behind, not even a separator. Since separators are
    // written before the second and later blocks, the listing neither starts nor ends with one.
    if (entradas.isEmpty()) continue;
    if (!primeiro) linhas << (opcao.isEmpty() ? QuebraPaginaAcessos : QString());
    primeiro = false;
    const QString nome = titulares.FieldByName(grupos ? QStringLiteral("NOMEGRUPO") : QStringLiteral("NOMEUSU"))
                             .AsString()
                             .trimmed();
    // The name is filled in last, so a percent sign followed by a digit inside it is not taken for
    // a placeholder.
    linhas << QStringLiteral("%1 - %2").arg(grupos ? grupo : usuario).arg(nome);
    linhas << QStringLiteral("Opções").leftJustified(kLarguraTexto) + QStringLiteral("INC  ALT  EXC  CONS PROP ESP");
    linhas << entradas;
  }
  titulares.Close();
  return linhas;
}

// ---- the printed listing ---------------------------------------------------------------

namespace {
constexpr int kLinhaAcessos = 16;  // report pixels per printed line
constexpr int kCabecalhoLinhas = 4;  // title, "Datavarro", legend, blank

// The cells are aligned with blanks, which only works when all characters have the same width.
rel::Fonte FonteFixa() {
  rel::Fonte f;
  f.nome = QStringLiteral("Courier New");
  f.pixels = 12;
  return f;
}
}  // namespace

// Monta runs only in the constructors and copies what it needs, so changing Linhas afterwards does
// not alter the report.
TrelAcessos::TrelAcessos(const TOpcoesRelAcessos& opcoes, const TModeloMenu* modelo)
    : Linhas(LinhasRelAcessos(opcoes, modelo)) {
  Monta();
}

TrelAcessos::TrelAcessos(const QStringList& linhas) : Linhas(linhas) { Monta(); }

// Defined here because the unique_ptr needs the complete db::MemoryTable to delete it, and the
// header only declares that class.
TrelAcessos::~TrelAcessos() = default;

void TrelAcessos::Monta() {
  // One row per entry, with its holder (code and name) and the holder's
  // order, which breaks the group.
  dados_ = std::make_unique<db::MemoryTable>();
  dados_->setObjectName(QStringLiteral("Acessos"));
  dados_->AddField(QStringLiteral("GRUPO"), db::FieldType::Integer);
  dados_->AddField(QStringLiteral("TITULAR"), db::FieldType::String, 120);
  dados_->AddField(QStringLiteral("LINHA"), db::FieldType::String, 250);
  dados_->Open();
  QString cabecalho;
  bool porPagina = false;
  int grupo = 0;
  QString titular;
  // Says what the next line is: a separator leads back to Titular, then come one holder line, one
  // heading and any number of entries. The lines "7 - A", heading, e1, e2, empty, "9 - B",
  // heading, e3 give rows with GRUPO 1, 1 and 2.
  enum class Espera { Titular, Cabecalho, Entrada } espera = Espera::Titular;
  for (qsizetype i = kCabecalhoLinhas; i < Linhas.size(); ++i) {
    const QString& linha = Linhas[i];
    if (linha == QuebraPaginaAcessos || linha.isEmpty()) {
      // One page-break line is enough to start every holder on a new page, as the setting belongs
      // to the band and not to a single group.
      porPagina = porPagina || linha == QuebraPaginaAcessos;
      espera = Espera::Titular;
      continue;
    }
    switch (espera) {
      case Espera::Titular:
        titular = linha;
        // A running number, not the holder's code, so each block forms its own group.
        ++grupo;
        espera = Espera::Cabecalho;
        break;
      case Espera::Cabecalho:
        // Each block overwrites the heading and the last one is used for all, which works because
        // LinhasRelAcessos writes the same heading every time.
        cabecalho = linha;
        espera = Espera::Entrada;
        break;
      case Espera::Entrada:
        dados_->Append();
        dados_->FieldByName(QStringLiteral("GRUPO")).SetAsInteger(grupo);
        dados_->FieldByName(QStringLiteral("TITULAR")).SetAsString(titular);
        dados_->FieldByName(QStringLiteral("LINHA")).SetAsString(linha);
        dados_->Post();
        break;
    }
  }
  dados_->First();

  rel::Relatorio& r = relatorio_;
  r.nome = QStringLiteral("relAcessos");
  // value() returns a fallback instead of failing when the lines passed in are fewer than
  // expected.
  r.titulo = Linhas.value(0, QStringLiteral("Permissões de Acessos"));
  // The report keeps a plain pointer to the table. dados_ is declared before relatorio_, so the
  // table is destroyed after the report.
  r.dados = dados_.get();
  r.nomeDados = QStringLiteral("Acessos");
  r.imprimeSeVazio = true;
  const int largura = r.LarguraUtil();

  rel::Banda& topo = r.Adiciona(rel::TipoBanda::CabecalhoPagina, QStringLiteral("bndCabecalho"));
  auto rotulo = [&](rel::Banda& b, const QString& nome, const QString& texto, int y, const rel::Fonte& fonte) {
    rel::Controle& c = b.Adiciona(rel::TipoControle::Rotulo, nome);
    c.texto = texto;
    c.topo = y;
    c.altura = kLinhaAcessos;
    c.largura = largura;
    c.fonte = fonte;
    return &c;
  };
  rel::Fonte negrito = r.fonte;
  negrito.negrito = true;
  negrito.pixels = 16;
  rotulo(topo, QStringLiteral("lblTitulo"), Linhas.value(1), 0, negrito)->altura = 20;
  rotulo(topo, QStringLiteral("lblRelatorio"), r.titulo, 22, r.fonte);
  rotulo(topo, QStringLiteral("lblLegenda"), Linhas.value(2), 40, r.fonte);
  topo.altura = 64;

  rel::Banda& grupoBanda = r.Adiciona(rel::TipoBanda::CabecalhoGrupo, QStringLiteral("bndTitular"));
  grupoBanda.expressaoQuebra = QStringLiteral("Acessos.GRUPO");
  grupoBanda.novaPagina = porPagina;
  grupoBanda.reimprime = true;
  rel::Controle& nome = grupoBanda.Adiciona(rel::TipoControle::TextoDados, QStringLiteral("dbtTitular"));
  nome.conjunto = QStringLiteral("Acessos");
  nome.campo = QStringLiteral("TITULAR");
  nome.largura = largura;
  nome.altura = kLinhaAcessos;
  nome.fonte = negrito;
  nome.fonte.pixels = 13;
  rotulo(grupoBanda, QStringLiteral("lblOpcoes"), cabecalho, kLinhaAcessos + 4, FonteFixa());
  // The heading label starts at 20 and is 16 high, ending at 36; the band's 40 leaves 4 pixels
  // before the entries.
  grupoBanda.altura = 2 * kLinhaAcessos + 8;

  rel::Banda& detalhe = r.Adiciona(rel::TipoBanda::Detalhe, QStringLiteral("bndDetalhe"));
  rel::Controle& entrada = detalhe.Adiciona(rel::TipoControle::TextoDados, QStringLiteral("dbtLinha"));
  entrada.conjunto = QStringLiteral("Acessos");
  entrada.campo = QStringLiteral("LINHA");
  entrada.largura = largura;
  entrada.altura = kLinhaAcessos;
  entrada.fonte = FonteFixa();
  detalhe.altura = kLinhaAcessos;
}

int TrelAcessos::Imprime(rel::Saida& saida) { return rel::Motor(relatorio_).Imprime(saida); }

void TrelAcessos::Renderiza(QPagedPaintDevice& dispositivo) {
  rel::SaidaDispositivo saida(dispositivo);
  Imprime(saida);
}

void TrelAcessos::GeraPdf(const QString& arquivo) {
  QPdfWriter pdf(arquivo);
  pdf.setTitle(relatorio_.titulo);
  // Set before Renderiza, because the pages are painted during that call.
  pdf.setResolution(96);
  Renderiza(pdf);
}

void TrelAcessos::MostraPreview() {
  // A new file of a unique name in the temporary folder (never a name taken
  // from data); the viewer reads it after this returns, so it stays.
  const QString pasta = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
  QDir().mkpath(pasta);
  QTemporaryFile arquivo(QDir(pasta).filePath(QStringLiteral("acessos-XXXXXX.pdf")));
  if (!arquivo.open()) throw Exception(QStringLiteral("Não foi possível criar o arquivo temporário."));
  // Without this the file would be deleted when arquivo goes out of scope, while the viewer may
  // still need it.
  arquivo.setAutoRemove(false);
  // The unique part of the name is known only after open(). When opening fails, the exception
  // leaves the previous UltimoPdf unchanged.
  UltimoPdf = arquivo.fileName();
  // Closed first, because GeraPdf opens the same name again for writing.
  arquivo.close();
  GeraPdf(UltimoPdf);
  ui::Ui().OpenDocument(UltimoPdf);
}
