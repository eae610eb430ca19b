// Template variables and rendering: the variable store every document filler
// publishes to, the evaluation of compiled lines, and the page-by-page
// render of a loaded template (repeating sections, group lines, page sums,
// positional texts) handing each page to the output step or to the e-mail
// document.
#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <memory>

#include "base/DmTSI.h"
#include "base/hierarquia.h"
#include "base/mascaras.h"
#include "base/rotinas.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/num/Decimal.h"
#include "platform/os/Regional.h"
#include "print/frmFuncoesImpressao.h"

namespace impressao_render {}
using namespace impressao_render;

namespace impressao_render {

// The item, service and raw-material markers are recognised as line prefixes, so text after the
// closing asterisks does not stop a match. All lines between a start marker and its end marker
// form the body printed once per row.
const QString kIniItens = QStringLiteral("*** INICIO ITENS ***");
const QString kFimItens = QStringLiteral("*** FIM ITENS ***");
const QString kIniServicos = QStringLiteral("*** INICIO SERVICOS ***");
const QString kFimServicos = QStringLiteral("*** FIM SERVICOS ***");
const QString kIniMP = QStringLiteral("*** INICIO MP ***");
const QString kFimMP = QStringLiteral("*** FIM MP ***");
// A printed line made up of nothing but this word is dropped from the page; inside a longer line
// only the word itself is cut out. LimpaDesprezar does both once the page is complete.
const QString kDesprezar = QStringLiteral("DESPREZARLINHABRANCO");

// The sections walked from their dataset's current row, with the end marker
// whose five following characters give the fill count.
enum class SecaoSimples { Cotacao, Laudo, Rateio, RenegOrigem, RenegDestino };
// The start marker of these sections must equal the whole template line, while the end marker is
// matched as a prefix because the fill count follows it on the same line.
struct MarcasSecao {
  SecaoSimples secao;
  QString inicio, fim;
};
// Built on the first call and shared afterwards. A new section needs an entry here and a case in
// both switches of SecaoSimplesDe.
const QList<MarcasSecao>& SecoesSimples() {
  static const QList<MarcasSecao> s{
      {SecaoSimples::Cotacao, QStringLiteral("*** INICIO COTACAO ***"), QStringLiteral("*** FIM COTACAO ***")},
      {SecaoSimples::Laudo, QStringLiteral("*** INICIO LAUDO ***"), QStringLiteral("*** FIM LAUDO ***")},
      {SecaoSimples::Rateio, QStringLiteral("*** INICIO RATEIO ***"), QStringLiteral("*** FIM RATEIO ***")},
      {SecaoSimples::RenegOrigem, QStringLiteral("*** INICIO RENEG ORIGEM ***"),
       QStringLiteral("*** FIM RENEG ORIGEM ***")},
      {SecaoSimples::RenegDestino, QStringLiteral("*** INICIO RENEG DESTINO ***"),
       QStringLiteral("*** FIM RENEG DESTINO ***")}};
  return s;
}

// A line holding HTML character entities or printer escapes prints as
// written (the same test the line compiler makes).
bool RenderLinhaCrua(const QString& linha) {
  // Plain substring tests: a single match anywhere makes the whole line raw, so variable names on
  // the same line are not evaluated either.
  static const char* const marcas[] = {"&nbsp", "acute;", "circ;", "tilde;", "cedil;", "ordm;"};
  if (linha.contains(QChar(0x1B))) return true;
  for (const char* m : marcas)
    if (linha.contains(QLatin1String(m))) return true;
  return false;
}

// Only the first line is looked at. A page still empty, or one whose tag comes on a later line,
// counts as plain text and is padded with blanks instead of line breaks.
bool RenderPaginaHtml(const QStringList& pagina) {
  return !pagina.isEmpty() && pagina.first().contains(QLatin1String("<HTML>"), Qt::CaseInsensitive);
}

// A text cut or padded with blanks on the right to a width.
QString RenderEsquerda(const QString& texto, int largura) { return texto.left(largura).leftJustified(largura); }
// A text cut to a width and right-aligned in it.
QString RenderDireita(const QString& texto, int largura) { return texto.left(largura).rightJustified(largura); }

// A field missing from the dataset and a null field both read as zero, so one routine can sum rows
// from queries that do not select the same columns.
double RenderNumero(db::DataSet& ds, const char* campo) {
  const db::Field* f = ds.FindField(QLatin1String(campo));
  return f && !f->IsNull() ? f->AsFloat() : 0.0;
}

// A column the query does not select gives an empty text instead of an error.
QString RenderTexto(db::DataSet& ds, const char* campo) {
  const db::Field* f = ds.FindField(QLatin1String(campo));
  return f ? f->AsString() : QString();
}

// The fill count written after an end marker: the five characters after it,
// trimmed; 0 when missing or not a number.
int RenderContagemFim(const QString& linha, int tamanhoMarca) {
  // For the end marker of the LAUDO section followed by three blanks and 30, the five characters
  // trim to "30" and the result is 30. Something like "12abc" fails the conversion and gives 0,
  // which Executa takes as no filling.
  bool ok = false;
  const int n = linha.mid(tamanhoMarca, 5).trimmed().toInt(&ok);
  return ok ? n : 0;
}

// How many times an item's lines print under "POR QTD": the quantity as a
// whole number, and at least once for any non-zero quantity (a fraction
// below one would otherwise vanish from the document).
int RenderRepeticoes(double qtd) {
  // Worked values: 0 gives 0 copies, 0.3 rounds to 0 and gives 1, 2.5 rounds to 3. A negative
  // quantity also gives 1. The ceiling of one million keeps the narrowing to int in range.
  if (qtd == 0) return 0;
  const qint64 n = qRound64(qtd);
  return n >= 1 ? static_cast<int>(qMin<qint64>(n, 1000000)) : 1;
}

}  // namespace

// ---- the render's working state ---------------------------------------------------------

class TEstadoRenderImpressao : public QObject {
 public:
  // The form is passed as the QObject parent and so destroys this state. It outlives individual
  // renders, which is why Executa resets the per-document fields itself.
  explicit TEstadoRenderImpressao(QObject* dono) : QObject(dono) { setObjectName(QStringLiteral("EstadoRender")); }

  // Held true by the guard in ModeloToImpressao for the length of a render; a second call made
  // meanwhile is refused.
  bool emAndamento = false;
  // HTML pages evaluate against an escaped copy of the variable store; the
  // names changed since the copy was last brought up to date.
  bool html = false;
  // Used in place of the main store when a line of an HTML document is evaluated. AvaliaLinha
  // brings it up to date from alteradasHtml just before each evaluation that reaches the
  // evaluator.
  expr::Ambiente variaveisHtml;
  QSet<QString> alteradasHtml;
  bool copiaHtmlCompleta = false;
  // Parsed lines, reused for every row (bounded by the templates' size).
  QHash<QString, std::shared_ptr<expr::Avaliador>> avaliadores;
  // Lines already written to the trace as not evaluating, once each per
  // render.
  QSet<QString> linhasRastreadas;

  // Render-local data.
  int linhasItem = 0;       // item rows counted on the page (group lines included)
  // Group header and total lines do not count here, unlike in linhasItem. Flexible paging asks
  // this counter whether a row is the page's first and must print even if it does not fit.
  int itensNaPagina = 0;    // items printed on the page
  double somaQtdNeg = 0, somaQtdEnt = 0;
  // Money is summed as whole units of the currency's smallest stored fraction, so adding many rows
  // does not pile up binary rounding errors.
  qint64 somaVlrCus = 0, somaVlrTot = 0;
  // Group accumulators.
  double gQtdNeg = 0, gQtdEnt = 0;
  // These carry over from page to page, because a group may start on one page and end on the next.
  // They are cleared when the group total prints.
  qint64 gVlrTot = 0, gVlrTotDesc = 0, gVlrLiq = 0, gVlrIpi = 0;
  int gContador = 0;
  bool gPendente = false;  // rows added since the last total printed
  // Key of the group now open, compared with the key of the next row. It means something only
  // while temUltimaChave is true, since an empty QVariant could otherwise be taken for a key.
  QVariant ultimaChave;
  bool temUltimaChave = false;
  // Goes false when the item rows run out, so the remaining pages neither accumulate nor print a
  // group total again.
  bool totaisGrupoLigados = true;
  QString classificacao[6];  // CFIA .. CFIF
  bool gradeLigada = false;
  int baseNumeracaoA = -1;   // -1 not read yet
};

// ---- datasets -----------------------------------------------------------------------------

void TfrmFuncoesImpressao::CriaConsultasRender() {
  // Each query is owned by the form and only prepared here: it stays closed, and whoever opens it
  // binds its parameters first. The object name allows a lookup by name.
  auto nova = [this](const char* nome, QStringList sql) {
    auto* q = new db::Query(this, &dm_.dba);
    q->setObjectName(QString::fromLatin1(nome));
    q->SQL = std::move(sql);
    return q;
  };
  using L = QStringList;
  auto s = [](const char* t) { return QString::fromLatin1(t); };
  // With CODPARC 0 the query brings header rows and rows without a partner; with any other code it
  // brings only the non-header rows of that partner. The last line is an SQL comment, so the text
  // as it stands sets no order.
  TGFITC = nova("TGFITC", L{s("SELECT *"), s("FROM TGFITC"), s("WHERE NUMCOTACAO = :NUMCOTACAO"),
                            s("AND ((:CODPARC = 0 AND (CABECALHO = 'S' OR CODPARC = 0))"),
                            s("  OR (:CODPARC <> 0 AND CABECALHO = 'N' AND CODPARC = :CODPARC))"),
                            s("/*ORDEM_ITENS*/")});
  // The analysis of the batches the note's batch-report items come from: the
  // latest analysis record of a production note of the same product and
  // batch.
  TGFCLL = nova("TGFCLL",
                L{s("SELECT CLL.NUCLL, CLL.NUNOTA, CLL.DHANALISE, CLL.CODPROD, CLL.CODCLT, CLL.PESOBRUTO, CLL.TARA,"),
                  s("  CLL.NOTAROMANEIO, CLL.STATUS, CLR.CODCLC, CLC.NOMECLC, CLR.RESULTADO, CLR.DESCONTAR,"),
                  s("  CLT.DESCRCLT, CLT.CLASSIFICACAO, IPR.CONTROLE, PRO.DESCRPROD, CAB.DTNEG,"),
                  s("  CLI.MINIMO, CLI.MAXIMO, CLI.OBSERVACAO"),
                  s("FROM TGACLL CLL"),
                  s("INNER JOIN TGACLR CLR ON CLR.NUCLL = CLL.NUCLL"),
                  s("INNER JOIN TGACLC CLC ON CLC.CODCLC = CLR.CODCLC"),
                  s("INNER JOIN TGACLT CLT ON CLT.CODCLT = CLL.CODCLT"),
                  s("LEFT JOIN TGACLI CLI ON CLI.CODCLT = CLL.CODCLT AND CLI.CODCLC = CLR.CODCLC"),
                  s("INNER JOIN TGFCAB CAB ON CAB.NUNOTA = CLL.NUNOTA"),
                  s("INNER JOIN TGFITE IPR ON IPR.NUNOTA = CLL.NUNOTA AND IPR.SEQUENCIA = CLL.SEQUENCIA"),
                  s("INNER JOIN TGFPRO PRO ON PRO.CODPROD = CLL.CODPROD"),
                  s("WHERE CLL.NUCLL = (SELECT MAX(ULT.NUCLL)"),
                  s("  FROM TGFITE NIT, TGFPRO NPR, TGFITE PIT, TGFCAB PCA, TGACLL ULT"),
                  s("  WHERE NIT.NUNOTA = :NUNOTA AND NIT.CONTROLE <> ' '"),
                  s("  AND NPR.CODPROD = NIT.CODPROD AND NPR.IMPLAUDOLOTE = 'S'"),
                  s("  AND PIT.CODPROD = NIT.CODPROD AND PIT.CONTROLE = NIT.CONTROLE"),
                  s("  AND PCA.NUNOTA = PIT.NUNOTA AND PCA.TIPMOV = 'F'"),
                  s("  AND ULT.NUNOTA = PIT.NUNOTA AND ULT.CODPROD = PIT.CODPROD)"),
                  s("ORDER BY CLR.CODCLC")});
  // The note number is compared with RAT.NUFIN, and the join to TGFCAB does the same. The test on
  // ORIGEM is therefore needed to keep out apportionments whose NUFIN holds some other kind of
  // number.
  queRateioNota = nova("queRateioNota",
                       L{s("SELECT RAT.CODNAT, NAT.DESCRNAT"), s(", RAT.CODCENCUS, CUS.DESCRCENCUS"),
                         s(", RAT.CODPROJ, PRJ.IDENTIFICACAO"), s(", RAT.PERCRATEIO, CAB.VLRNOTA"),
                         s(", RAT.CODSITE"), s("FROM TGFRAT RAT"),
                         s("INNER JOIN TGFCAB CAB ON CAB.NUNOTA = RAT.NUFIN"),
                         s("LEFT JOIN TGFNAT NAT ON NAT.CODNAT = RAT.CODNAT"),
                         s("LEFT JOIN TSICUS CUS ON CUS.CODCENCUS = RAT.CODCENCUS"),
                         s("LEFT JOIN TCSPRJ PRJ ON PRJ.CODPROJ = RAT.CODPROJ"),
                         s("WHERE RAT.NUFIN = :NUNOTA"), s("AND RAT.ORIGEM = 'E'"),
                         s("ORDER BY RAT.CODNAT, RAT.CODCENCUS, RAT.CODPROJ")});
  // NURENEG is returned without its sign, and NUCOMSINAL repeats it with the sign for callers that
  // need it. The left joins keep titles that have no TGFREN row. RECDESP = 0 selects the origin
  // side; the destination query takes the other values.
  queRenegOrigem = nova(
      "queRenegOrigem",
      L{s("SELECT"), s("ABS(FIN.NURENEG) * 1.0 AS NURENEG"),
        s(", FIN.CODEMP, FIN.DESDOBRAMENTO, FIN.DTNEG, FIN.DTVENC, FIN.HISTORICO, FIN.NUFIN, FIN.NUMNOTA"),
        s(", FIN.RECDESP, FIN.SERIENOTA, FIN.TIPJURO, FIN.TIPMULTA, FIN.VLRDESC, FIN.VLRDESDOB, FIN.VLRJURO"),
        s(", FIN.VLRMULTA, FIN.VLRBAIXA, FIN.NURENEG AS NUCOMSINAL, PAR.NOMEPARC, FIN.CODPARC, FIN.CODTIPTIT"),
        s(", FIN.VLRJURONEGOC, FIN.NOSSONUM"),
        s(", ABS(REN.NURENEGORIG) AS NURENEGANT, REN.CODUSU, USU.NOMEUSU, REN.DHALTER"), s("FROM TGFFIN FIN"),
        s("INNER JOIN TGFPAR PAR ON FIN.CODPARC = PAR.CODPARC"),
        s("LEFT JOIN TGFREN REN ON REN.NUFIN = FIN.NUFIN"), s("LEFT JOIN TSIUSU USU ON USU.CODUSU = REN.CODUSU"),
        s("WHERE FIN.NURENEG IN (:NURENEG1, :NURENEG2)"), s("AND FIN.RECDESP = 0"),
        s("ORDER BY FIN.RECDESP DESC, FIN.DTVENC")});
  // Two ways in: titles carrying one of the two numbers with RECDESP other than 0, or titles
  // listed in TGFREN as coming from one of them. The RECDESP test sits inside the first
  // parentheses and does not limit the second group.
  queRenegDestino = nova(
      "queRenegDestino",
      L{s("SELECT"), s("ABS(FIN.NURENEG) * 1.0 AS NURENEG"),
        s(", FIN.ALIQICMS, FIN.BASEICMS, FIN.CODBCO, FIN.CODCENCUS, FIN.CODEMP, FIN.CODMOEDA, FIN.CODNAT"),
        s(", FIN.CODTIPOPER, FIN.CODTIPTIT, FIN.CODVEND, FIN.DESDOBRAMENTO, FIN.DTNEG, FIN.DTVENC, FIN.HISTORICO"),
        s(", FIN.NUFIN, FIN.NUMNOTA, FIN.RECDESP, FIN.SERIENOTA, FIN.TIPJURO, FIN.TIPMULTA, FIN.VLRDESC"),
        s(", FIN.VLRDESDOB, FIN.VLRIRF, FIN.VLRISS, FIN.VLRJURO, FIN.VLRMULTA, FIN.VLRVENDOR, FIN.VLRBAIXA"),
        s(", FIN.NURENEG AS NUCOMSINAL, FIN.VLRJURONEGOC, FIN.CODCTABCOINT, FIN.NOSSONUM"),
        s(", ABS(REN.NURENEG) AS NURENEGPOST, REN.CODUSU, USU.NOMEUSU, REN.DHALTER"), s("FROM TGFFIN FIN"),
        s("LEFT JOIN TGFREN REN ON REN.NUFIN = FIN.NUFIN"), s("LEFT JOIN TSIUSU USU ON USU.CODUSU = REN.CODUSU"),
        s("WHERE (FIN.NURENEG IN (:NURENEG1, :NURENEG2) AND FIN.RECDESP <> 0)"),
        s("OR  (FIN.NUFIN IN (SELECT RNO.NUFIN FROM TGFREN RNO"), s("WHERE RNO.NURENEGORIG IN"),
        s("(:NURENEG1, :NURENEG2)  )  )"), s("ORDER BY FIN.RECDESP DESC, FIN.DTVENC")});
  // Sums the quantity per batch for one product, company, location and unit price, the same values
  // SetaGrade takes from the item row. Dropping one of the conditions would mix quantities of
  // other item groups into the grid.
  queAgruControle = nova("queAgruControle",
                         L{s("SELECT I.CONTROLE, SUM(I.QTDNEG) AS QTDNEG"), s("FROM TGFITE I"),
                           s("WHERE I.NUNOTA = :NUNOTA"), s("AND I.CODPROD = :CODPROD"), s("AND I.CODEMP = :CODEMP"),
                           s("AND I.CODLOCALORIG = :CODLOCAL"), s("AND I.VLRUNIT = :VLRUNIT"),
                           s("GROUP BY I.CONTROLE")});
  TGFITEEXC = nova("TGFITEEXC", L{s("SELECT *"), s("FROM TGFITE_EXC"), s("WHERE NUNOTA = :NUNOTA"),
                                  s("AND SEQUENCIA > 0"), s("AND USOPROD <> 'S'"), s("ORDER BY SEQUENCIA")});
  // The operation type is matched by code and also by change date, so the numbering base comes
  // from the version of the type recorded on the note and not from a later one.
  queVerificaDav = nova("queVerificaDav", L{s("SELECT T.BASENUMERACAO"), s("FROM TGFCAB CAB, TGFTOP T"),
                                            s("WHERE CAB.NUNOTA = :NUNOTA"), s("AND T.CODTIPOPER = CAB.CODTIPOPER"),
                                            s("AND T.DHALTER = CAB.DHTIPOPER")});
  TSIREG = nova("TSIREG", L{s("SELECT NOMEREG"), s("FROM TSIREG"), s("WHERE CODREG = :CODREG")});
  queTGFLOT = nova("queTGFLOT",
                   L{s("SELECT EST.TIPO, LOT.LOGICO, LOT.NUMERO, LOT.INTEIRO, LOT.DATA, LOT.TEXTO"),
                     s("FROM TGFLOT LOT"), s(", TCIEST EST"), s("WHERE LOT.CODPROD = :CODPROD"),
                     s("AND LOT.CODEMP = :CODEMP"), s("AND LOT.CODLOCAL = :CODLOCAL"),
                     s("AND LOT.CONTROLE = :CONTROLE"), s("AND LOT.TITULO = :TITULO"),
                     s("AND LOT.CODPROD = EST.CODPROD"), s("AND LOT.TITULO = EST.TITULO")});
  queParametros = nova("queParametros", L{s("SELECT"), s("LOGICO"), s(",INTEIRO"), s(",NUMDEC"), s(",DATA"),
                                          s(",TEXTO"), s("FROM"), s("TSIPAR"), s("WHERE"), s("CHAVE = :CHAVE"),
                                          s("AND CODUSU = 0")});
  queDescrGrupo = nova("queDescrGrupo",
                       L{s("SELECT DESCRGRUPOPROD"), s("FROM TGFGRU"), s("WHERE CODGRUPOPROD = :CODGRUPOPROD")});
  queDescrLocal = nova("queDescrLocal", L{s("SELECT DESCRLOCAL"), s("FROM TGFLOC"), s("WHERE CODLOCAL = :CODLOCAL")});
  queGradeProduto = nova("queGradeProduto", L{s("SELECT TIPCONTEST, TITCONTEST, LISCONTEST"), s("FROM TGFPRO"),
                                              s("WHERE CODPROD = :CODPROD")});
  queProjeto = nova("queProjeto", L{s("SELECT IDENTIFICACAO"), s("FROM TCSPRJ"), s("WHERE CODPROJ = :CODPROJ")});
  // SetaVariavel and DeclaraVariavel use render_ without testing it, so this method has to run
  // before the first variable is published.
  render_ = new TEstadoRenderImpressao(this);
}

// ---- the variable store -------------------------------------------------------------------

namespace impressao_render {
// Whether a name is one of the last-page-only names: the list holds whole
// names, each followed by "#"; a name that is only part of a listed one
// does not count.
bool RenderSoUltimaPagina(const QString& lista, const QString& nome) {
  // With the list "pvlrtot#vtot#" the names kept are pvlrtot and vtot: "VTOT" is found because
  // case is ignored, while "tot" is not.
  if (lista.isEmpty()) return false;
  // The list changes only when a template loads: its names are split once.
  static thread_local QString listaLida;
  // One cache per thread, so no lock is needed. The list text last split is kept beside the names,
  // and a different text causes a new split.
  static thread_local QSet<QString> nomes;
  if (lista != listaLida) {
    nomes.clear();
    for (const QString& item : lista.split(QLatin1Char('#'))) {
      const QString n = item.trimmed().toLower();
      if (!n.isEmpty()) nomes.insert(n);
    }
    listaLida = lista;
  }
  return nomes.contains(nome.trimmed().toLower());
}
}  // namespace

// Publishes a text value. On any page but the last, a name on the last-page-only list gets the
// fill character repeated to the value's length: a 16-character total on page 1 of 3 becomes 16
// fill characters and the columns stay aligned. The choice uses the page count at the moment of
// the call, so Paginas must be settled before totals are published.
void TfrmFuncoesImpressao::SetaVariavel(const QString& nome, const QString& valor) {
  QString v = valor;
  if (PaginaAtual != Paginas && RenderSoUltimaPagina(ListaUltimaPagina, nome))
    v = QString(valor.size(), CaracterUltimaPagina);
  // The value is kept as a typed text: it is never parsed, whatever it
  // holds.
  if (!Variaveis.Existe(nome)) Variaveis.Define(nome, QStringLiteral("''"));
  // The name has to exist before its result can be replaced, hence the definition as a text
  // literal just above for a name not yet in the store.
  Variaveis.Substitui(nome, expr::Resultado::DeTexto(v));
  // Outside an HTML render nothing is noted: the first line evaluated in such a render copies the
  // whole store.
  if (render_->html) render_->alteradasHtml.insert(nome);
}

// Masks and stores like SetaVariavel, but defines the name again even when it already exists, so
// an entry held until now as an expression becomes a plain text literal.
void TfrmFuncoesImpressao::DeclaraVariavel(const QString& nome, const QString& valor) {
  QString v = valor;
  if (PaginaAtual != Paginas && RenderSoUltimaPagina(ListaUltimaPagina, nome))
    v = QString(valor.size(), CaracterUltimaPagina);
  Variaveis.Define(nome, QStringLiteral("''"));
  Variaveis.Substitui(nome, expr::Resultado::DeTexto(v));
  if (render_->html) render_->alteradasHtml.insert(nome);
}

// ---- evaluating a line --------------------------------------------------------------------

namespace impressao_render {
// Numeric, logical and error results pass unchanged; text is what can hold markup characters. A
// less-than sign in a partner's name, for instance, enters the page as an entity and is shown as
// written.
expr::Resultado RenderEscapaHtml(const expr::Resultado& r) {
  if (r.tipo != expr::TipoResultado::Texto) return r;
  return expr::Resultado::DeTexto(r.texto.toHtmlEscaped());
}
}  // namespace

// Turns one template line into printed text. The tests run in order: barcode placeholder, raw
// line, blank line, then the evaluator. The first match ends the method, so a line with the
// barcode placeholder gets that replacement and nothing else.
QString TfrmFuncoesImpressao::AvaliaLinha(const QString& linha) {
  if (linha.contains(QLatin1String("[codbar]")))
    return QString(linha).replace(QLatin1String("[codbar]"), TextoCodigoBarras);
  if (RenderLinhaCrua(linha)) {
    // The one substitution made in a raw line is the typed payment line, and only when the
    // document has one; otherwise the placeholder stays in the text.
    if (!LinhaDigitavel.isEmpty() && linha.contains(QLatin1String("&lindig")))
      return QString(linha).replace(QLatin1String("&lindig"), LinhaDigitavel);
    return linha;
  }
  // Blank lines go back untouched, keeping their width and sparing a pointless parse.
  if (linha.trimmed().isEmpty()) return linha;

  TEstadoRenderImpressao& r = *render_;
  const expr::Ambiente* ambiente = &Variaveis;
  if (r.html) {
    // Variable values enter an HTML page escaped: a value cannot open a tag
    // or a script.
    if (!r.copiaHtmlCompleta) {
      // A full copy is made by marking all names of the store as changed, so the loop below serves
      // both the full and the incremental update.
      r.variaveisHtml.Limpa();
      r.alteradasHtml.clear();
      for (const QString& nome : Variaveis.Nomes()) r.alteradasHtml.insert(nome);
      r.copiaHtmlCompleta = true;
    }
    for (const QString& nome : std::as_const(r.alteradasHtml)) {
      // A name may have been noted as changed and then removed from the store; it is passed over.
      if (!Variaveis.Existe(nome)) continue;
      r.variaveisHtml.Define(nome, QStringLiteral("''"));
      r.variaveisHtml.Substitui(nome, RenderEscapaHtml(Variaveis.Consulta(nome)));
    }
    // Emptied after copying, so the next line pays only for the variables published in between.
    // With a few names changed per item, the rest of the store is not escaped again.
    r.alteradasHtml.clear();
    ambiente = &r.variaveisHtml;
  }

  // A copy of the cached evaluator: a function that renders another line
  // may add to the cache while this one runs.
  std::shared_ptr<expr::Avaliador> a = r.avaliadores.value(linha);
  // The key is the template line itself, so a section body is parsed for its first row and reused
  // for the rows after it.
  if (!a) {
    // The cache survives from one render to the next, and this bounds its growth. Clearing it
    // while an outer evaluation is running does no harm, because that call holds its own shared
    // pointer.
    if (r.avaliadores.size() > 4000) r.avaliadores.clear();
    a = std::make_shared<expr::Avaliador>();
    a->Prepare(linha);
    r.avaliadores.insert(linha, a);
  }
  // Set on every evaluation because a cached evaluator may come from an earlier render, which
  // could have used the other store, escaped or plain.
  a->Variaveis = ambiente;
  a->DataSets = DataSetsAvaliador;
  const expr::Resultado res = a->Value();
  // Numbers and text are printed. A line that happens to parse as a comparison yields a logical
  // value; like an error, it means the line was no printable expression, and its own text is
  // printed below.
  switch (res.tipo) {
    case expr::TipoResultado::Inteiro:
    case expr::TipoResultado::Decimal:
    case expr::TipoResultado::Texto: return res.ComoTexto();
    case expr::TipoResultado::Logico:
    case expr::TipoResultado::Erro: break;
  }
  // The line prints as compiled; the trace keeps it with the reason, once
  // per render.
  if (!r.linhasRastreadas.contains(linha)) {
    // Recorded by line text, so a body line that fails on 500 item rows leaves one trace entry and
    // not 500.
    r.linhasRastreadas.insert(linha);
    Rastro().append(QStringLiteral("Linha impressa sem avaliar: %1 (%2)")
                        .arg(linha, res.tipo == expr::TipoResultado::Logico ? QStringLiteral("resultado lógico")
                                                                            : res.erro));
  }
  return linha;
}

// ---- page helpers -------------------------------------------------------------------------

void TfrmFuncoesImpressao::CompletaLinhas(int quantidade, QStringList& pagina) {
  // The filler matches the kind of page: a break tag for HTML, one blank for text. A page with 12
  // lines and a target of 30 gains 18; a page already at or past the target is left alone.
  const QString linha = RenderPaginaHtml(pagina) ? QStringLiteral("<BR>") : QStringLiteral(" ");
  while (pagina.size() < quantidade) pagina.append(linha);
}

// Both output texts have fixed widths on every path, 15 for the code and 40 for the name, so
// template columns hold even when the project is zero or is not found.
void TfrmFuncoesImpressao::TextoProjeto(int codProj, QString& codigo, QString& nome) {
  if (codProj == 0) {
    codigo = QString(15, QLatin1Char(' '));
    nome = QString(40, QLatin1Char(' '));
    return;
  }
  const QString mascara = dm_.HierProjeto.Mascara;
  // The code is formatted by the hierarchy mask when one is configured; without a mask the bare
  // number is used, since there would be nothing to lay the digits out.
  const QString texto = mascara.isEmpty() ? QString::number(codProj)
                                          : FormataCodigoHierarquico(codProj, dm_.HierProjeto.Largura, mascara);
  codigo = RenderEsquerda(texto, 15);
  queProjeto->Close();
  queProjeto->ParamByName(QStringLiteral("CODPROJ")).SetAsInteger(codProj);
  queProjeto->Open();
  nome = RenderEsquerda(queProjeto->IsEmpty() ? QString() : RenderTexto(*queProjeto, "IDENTIFICACAO"), 40);
  queProjeto->Close();
}

// Publishes both names whatever the code, so a region from an earlier document does not linger.
// Code 0 skips the query and leaves the name as 20 blanks.
void TfrmFuncoesImpressao::VariaveisRegiao(int codReg) {
  SetaVariavel(QStringLiteral("codreg"), RenderDireita(QString::number(codReg), 9));
  QString nome;
  if (codReg != 0) {
    TSIREG->Close();
    TSIREG->ParamByName(QStringLiteral("CODREG")).SetAsInteger(codReg);
    TSIREG->Open();
    if (!TSIREG->IsEmpty()) nome = RenderTexto(*TSIREG, "NOMEREG");
  }
  SetaVariavel(QStringLiteral("regcli"), RenderEsquerda(nome, 20));
}

// ---- rendering ----------------------------------------------------------------------------

namespace impressao_render {

// What one render needs beside the module: the compiled lines, the output
// flag and the helpers of the sections.
class Renderizador {
 public:
  // Keeps references only and owns nothing, so the module, the state and the line list must
  // outlive it. ModeloToImpressao creates it as a temporary for a single Executa call.
  Renderizador(TfrmFuncoesImpressao& m, TEstadoRenderImpressao& r, QStringList& linhas,
               bool porNossoNumero)
      : m_(m), r_(r), linhas_(linhas), porNossoNumero_(porNossoNumero) {}

  void Executa();

 private:
  TPreenchedorImpressao& P() { return *m_.Preenchedor(); }
  QStringList& Pagina() { return m_.LinhasPagina; }
  qint64 NuNota() const;
  // Cut and right-aligned to 6 characters after formatting, so a mask that yields a longer text
  // cannot push the following columns aside. Valor16 does the same for money at 16.
  QString Qtd6(double v) const {
    return RenderDireita(FormataValorLargura(m_.Param.MascaraQtd, 6, QLatin1Char('S'), v), 6);
  }
  QString Valor16(double v) const {
    return RenderDireita(FormataValorLargura(m_.Param.MascaraValor, 16, QLatin1Char('S'), v), 16);
  }
  void SetaCabecalhoPagina();
  void SecaoItens(int& i);
  void ItensExcluidos(int inicio, int fim);
  void SecaoServicos(int& i, bool materiaPrima);
  void SecaoSimplesDe(const MarcasSecao& s, int& i);
  // The lines [inicio, fim) evaluated `vezes` times, blank ones dropped under
  // the drop-blank flag.
  QStringList AvaliaSecao(int inicio, int fim, int vezes);
  int FimSecao(int inicio, const QString& marca) const;
  void PulaOcultos(db::DataSet& q);
  void SetaCabecalhoGrupo(db::DataSet& q);
  void PassoTotalGrupo(db::DataSet& q);
  void AcumulaGrupo(db::DataSet& q);
  void RegistraClassificacao();
  void SetaGrade(db::DataSet& q);
  bool TemItensProducao();
  bool BaseNumeracaoA();
  void AdicionaPagina();
  void PosicionaTextos();
  void LimpaDesprezar();

  TfrmFuncoesImpressao& m_;
  TEstadoRenderImpressao& r_;
  QStringList& linhas_;
  bool porNossoNumero_;
};

// Returns 0 when the note header is missing, closed or empty. BaseNumeracaoA treats 0 as no note;
// other callers bind it as the query parameter.
qint64 Renderizador::NuNota() const {
  db::Query* cab = m_.TGFCAB;
  if (!cab || !cab->Active() || cab->IsEmpty()) return 0;
  const db::Field* f = cab->FindField(QStringLiteral("NUNOTA"));
  return f ? f->AsInteger() : 0;
}

// Publishes the page variables and must run after PaginaAtual is set, since both the ultpag flag
// and the masking of last-page-only names compare it with Paginas.
void Renderizador::SetaCabecalhoPagina() {
  m_.SetaVariavel(QStringLiteral("nropag"), FormataNumeroLargura(QStringLiteral("###"), m_.Paginas));
  m_.SetaVariavel(QStringLiteral("pagatu"), FormataNumeroLargura(QStringLiteral("###"), m_.PaginaAtual));
  m_.Variaveis.Define(QStringLiteral("itepag"), QStringLiteral("0"));
  // Stored as an integer and not as text, so template expressions can calculate with it.
  // SetaVariavel is bypassed for that reason, and the change has to be noted for the HTML copy by
  // hand.
  m_.Variaveis.Substitui(QStringLiteral("itepag"), expr::Resultado::DeInteiro(m_.ItensBrancoUltimaPagina));
  if (r_.html) r_.alteradasHtml.insert(QStringLiteral("itepag"));
  // With ItemMax 0 there is no limit of item rows per page, and the page is flagged as the last
  // whatever its number.
  m_.SetaVariavel(QStringLiteral("ultpag"), m_.PaginaAtual == m_.Paginas || m_.ItemMax == 0 ? QStringLiteral("S")
                                                                                            : QStringLiteral("N"));
}

// A page more for rows that did not fit the last counted page.
void Renderizador::AdicionaPagina() {
  // The page loop in Executa reads Paginas again on each turn, so raising it here is enough to get
  // another page. On page 3 of 3 the count becomes 4 and ultpag changes from S to N, unless
  // ItemMax is 0.
  ++m_.Paginas;
  m_.SetaVariavel(QStringLiteral("nropag"), FormataNumeroLargura(QStringLiteral("###"), m_.Paginas));
  m_.SetaVariavel(QStringLiteral("ultpag"), m_.PaginaAtual == m_.Paginas || m_.ItemMax == 0 ? QStringLiteral("S")
                                                                                            : QStringLiteral("N"));
}

// Returns the index of the end marker, or the number of lines when there is none; the section body
// then runs to the end of the template and the walk finishes after it.
int Renderizador::FimSecao(int inicio, const QString& marca) const {
  for (int k = inicio; k < linhas_.size(); ++k)
    if (linhas_[k].startsWith(marca)) return k;
  return static_cast<int>(linhas_.size());
}

// Two body lines and three repetitions give six lines in the order 1, 2, 1, 2, 1, 2. The blank
// test looks at the evaluated text, so a line whose variables are all blank is dropped too. Zero
// repetitions give an empty list.
QStringList Renderizador::AvaliaSecao(int inicio, int fim, int vezes) {
  QStringList saida;
  for (int n = 0; n < vezes; ++n)
    for (int k = inicio; k < fim; ++k) {
      QString l = m_.AvaliaLinha(linhas_[k]);
      if (m_.DesprezaLinhaBranco && l.trimmed().isEmpty()) continue;
      saida.append(std::move(l));
    }
  return saida;
}

// Run after moving to the next row, so that PassoTotalGrupo compares keys with a row that will
// print. A hidden row of another group would otherwise close the current group too early.
void Renderizador::PulaOcultos(db::DataSet& q) {
  while (!q.Eof() && m_.PulaItemImpressao(q)) q.Next();
}

// Without the query the answer is no. SecaoItens uses it to switch the production mode off for a
// note that has no production items.
bool Renderizador::TemItensProducao() {
  db::Query* q = m_.queTemProd;
  if (!q) return false;
  q->Close();
  q->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(NuNota());
  q->Open();
  const bool tem = !q->IsEmpty() && RenderNumero(*q, "CONT") > 0;
  q->Close();
  return tem;
}

bool Renderizador::BaseNumeracaoA() {
  if (r_.baseNumeracaoA < 0) {
    const qint64 nuNota = NuNota();
    // Set to "no" before the lookup, so a note number of 0 also counts as read and the question is
    // settled once per render.
    r_.baseNumeracaoA = 0;
    if (nuNota != 0) {
      db::Query* q = m_.queVerificaDav;
      q->Close();
      q->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
      q->Open();
      r_.baseNumeracaoA = !q->IsEmpty() && RenderTexto(*q, "BASENUMERACAO").trimmed() == QLatin1String("A");
      q->Close();
    }
  }
  return r_.baseNumeracaoA == 1;
}

// Publishes the variables that group header lines print, chosen by the item sort order. It must
// run before the CabGrupo lines are evaluated. Orders without a case here publish nothing.
void Renderizador::SetaCabecalhoGrupo(db::DataSet& q) {
  switch (m_.OrdemItens) {
    case 8:
      m_.SetaVariavel(QStringLiteral("vdescmax"),
                      RenderDireita(FormataNumeroLargura(QStringLiteral("###.##"), RenderNumero(q, "DESCMAXQUEBRA")), 6));
      break;
    case 2: m_.SetaVariavel(QStringLiteral("vloc01"), RenderEsquerda(RenderTexto(q, "LOCALIZACAO"), 15)); break;
    case 4:
    case 9: {
      const qint64 grupo = static_cast<qint64>(RenderNumero(q, "CODGRUPOPROD"));
      const TDmTSI::TMascaraHierarquia& h = m_.Dm().HierGrupoProd;
      m_.SetaVariavel(QStringLiteral("CODGRUPO"), h.Mascara.isEmpty() ? QString::number(grupo)
                                                                      : FormataCodigoHierarquico(grupo, h.Largura, h.Mascara));
      QString descr;
      db::Query* g = m_.queDescrGrupo;
      g->Close();
      g->ParamByName(QStringLiteral("CODGRUPOPROD")).SetAsInteger(grupo);
      g->Open();
      if (!g->IsEmpty()) descr = RenderTexto(*g, "DESCRGRUPOPROD");
      g->Close();
      m_.SetaVariavel(QStringLiteral("vgru01"), RenderEsquerda(descr, 30));
      break;
    }
    case 5:
    case 7: {
      const qint64 local = static_cast<qint64>(RenderNumero(q, "CODLOCALORIG"));
      m_.SetaVariavel(QStringLiteral("varc01"), RenderDireita(QString::number(local), 3));
      QString descr;
      // Location 0 is not looked up: its description prints as 36 blanks.
      if (local != 0) {
        db::Query* l = m_.queDescrLocal;
        l->Close();
        l->ParamByName(QStringLiteral("CODLOCAL")).SetAsInteger(local);
        l->Open();
        if (!l->IsEmpty()) descr = RenderTexto(*l, "DESCRLOCAL");
        l->Close();
      }
      m_.SetaVariavel(QStringLiteral("vard01"), RenderEsquerda(descr, 36));
      break;
    }
    default: break;
  }
}

// Adds the current row to the open group, so it must be called before the dataset moves on. Rows
// with USOPROD "D" bring quantities but no values. Under production grouping the other rows bring
// values but no quantities, so quantities are not counted for both kinds.
void Renderizador::AcumulaGrupo(db::DataSet& q) {
  const bool usoD = RenderTexto(q, "USOPROD") == QLatin1String("D");
  if (!m_.AgrupamentoProducao || usoD) {
    r_.gQtdNeg += RenderNumero(q, "QTDNEG");
    r_.gQtdEnt += RenderNumero(q, "QTDENTREGUE");
  }
  if (!usoD) {
    // Group totals are kept in the currency's ten-thousandths.
    const num::Decimal tot = num::Decimal::De(RenderNumero(q, "VLRTOT")), desc = num::Decimal::De(RenderNumero(q, "VLRDESC")),
                       ipi = num::Decimal::De(RenderNumero(q, "VLRIPI"));
    r_.gVlrTot += num::ParaMoeda(tot);
    // With a total of 100, a discount of 8, IPI of 10 and VLRSUBST of 5, this adds 92 and the net
    // total below adds 107. The arithmetic is done in decimal and converted to money units once
    // per sum.
    r_.gVlrTotDesc += num::ParaMoeda(tot - desc);
    r_.gVlrLiq += num::ParaMoeda(tot + ipi + num::Decimal::De(RenderNumero(q, "VLRSUBST")) - desc);
    r_.gVlrIpi += num::ParaMoeda(ipi);
  }
  ++r_.gContador;
  r_.gPendente = true;
}

// Prints the group total when the rows ran out or the next row starts
// another group. A group prints its total once: a second call for the same
// group (at the end of a page) finds nothing pending.
void Renderizador::PassoTotalGrupo(db::DataSet& q) {
  // Expects the dataset to stand already on the next printable row, or at its end. While the next
  // row has the same key nothing prints and the sums stay open, also across a page break.
  const bool fim = q.Eof();
  const QVariant chave = fim ? QVariant() : m_.ChaveGrupo(q);
  if (r_.gPendente && (fim || !r_.temUltimaChave || chave != r_.ultimaChave)) {
    m_.SetaVariavel(QStringLiteral("gqtdneg"), Qtd6(r_.gQtdNeg));
    m_.SetaVariavel(QStringLiteral("gqtdent"), Qtd6(r_.gQtdEnt));
    m_.SetaVariavel(QStringLiteral("gqtd"), Qtd6(r_.gQtdNeg - r_.gQtdEnt));
    m_.SetaVariavel(QStringLiteral("gvlrtot"), Valor16(num::DeMoeda(r_.gVlrTot)));
    m_.SetaVariavel(QStringLiteral("gvlrtotdesc"), Valor16(num::DeMoeda(r_.gVlrTotDesc)));
    m_.SetaVariavel(QStringLiteral("gvlrliq"), Valor16(num::DeMoeda(r_.gVlrLiq)));
    m_.SetaVariavel(QStringLiteral("gvlripi"), Valor16(num::DeMoeda(r_.gVlrIpi)));
    m_.SetaVariavel(QStringLiteral("gcontad"), RenderDireita(QString::number(r_.gContador), 3));
    // The totals are already published as text, so the accumulators can be cleared before the
    // lines are evaluated. Clearing gPendente is what makes a second call for the same group do
    // nothing.
    r_.gQtdNeg = r_.gQtdEnt = 0;
    r_.gVlrTot = r_.gVlrTotDesc = r_.gVlrLiq = r_.gVlrIpi = 0;
    r_.gContador = 0;
    r_.gPendente = false;
    for (const QString& l : std::as_const(m_.TotGrupo)) Pagina().append(m_.AvaliaLinha(l));
    r_.linhasItem += static_cast<int>(m_.TotGrupo.size());
    // Without header lines nobody else moves the key forward, so it is done here. With header
    // lines the old key must stay, because SecaoItens needs the difference to print the next
    // header.
    if (m_.CabGrupo.isEmpty() && !fim) {
      r_.ultimaChave = chave;
      r_.temUltimaChave = true;
    }
  }
  // Past the last row there are no more groups; the callers test this flag before accumulating or
  // printing.
  if (fim) r_.totaisGrupoLigados = false;
}

// Files the item's fiscal code under the letters A to F it contains, with the letter blanked:
// "8471A" goes to slot 0 as "8471" plus a blank. A later item with the same letter replaces the
// earlier code. SecaoItens prints the slots after the rows.
void Renderizador::RegistraClassificacao() {
  auto* ipi = m_.findChild<db::DataSet*>(QStringLiteral("TGFIPI"));
  if (!ipi || !ipi->Active() || ipi->IsEmpty()) return;
  const QString codigo = RenderTexto(*ipi, "CODFISIPI").toUpper();
  for (int k = 0; k < 6; ++k) {
    const QChar letra(QLatin1Char(static_cast<char>('A' + k)));
    if (codigo.contains(letra)) r_.classificacao[k] = QString(codigo).replace(letra, QLatin1Char(' '));
  }
}

// The size grid of an item: the quantity of each batch option of a product
// kept by size, when items are grouped.
void Renderizador::SetaGrade(db::DataSet& q) {
  QString titulos, quantidades;
  // The end-of-data test matters because Executa also calls this before any item is printed, when
  // the dataset may have no rows.
  if (m_.Agrupamento != TAgrupamentoItens::Nenhum && !q.Eof()) {
    const qint64 codProd = static_cast<qint64>(RenderNumero(q, "CODPROD"));
    db::Query* p = m_.queGradeProduto;
    p->Close();
    p->ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
    p->Open();
    if (!p->IsEmpty() && RenderTexto(*p, "TIPCONTEST") == QLatin1String("S")) {
      QStringList opcoes;
      for (const QString& o : RenderTexto(*p, "LISCONTEST").split(QLatin1Char('\n'))) {
        const QString t = QString(o).remove(QLatin1Char('\r'));
        if (!t.trimmed().isEmpty()) opcoes << t;
      }
      // Each option takes a cell of three characters and a blank, so ten options fill exactly the
      // 40 characters of vtitcont01. More would be cut off unnoticed, hence the exception that
      // stops the print.
      if (opcoes.size() > 10)
        throw Exception(QStringLiteral("Agrupamento de ") + RenderTexto(*p, "TITCONTEST") +
                        QStringLiteral(" preparado para no máximo 10 opções."));
      QHash<QString, double> porLote;
      db::Query* c = m_.queAgruControle;
      c->Close();
      c->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(static_cast<qint64>(RenderNumero(q, "NUNOTA")));
      c->ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
      c->ParamByName(QStringLiteral("CODEMP")).SetAsInteger(static_cast<qint64>(RenderNumero(q, "CODEMP")));
      c->ParamByName(QStringLiteral("CODLOCAL")).SetAsInteger(static_cast<qint64>(RenderNumero(q, "CODLOCALORIG")));
      c->ParamByName(QStringLiteral("VLRUNIT")).SetAsFloat(RenderNumero(q, "VLRUNIT"));
      c->Open();
      // Batches are added up by trimmed text, so trailing blanks stored in the database do not
      // separate a batch from its option.
      for (c->First(); !c->Eof(); c->Next()) porLote[RenderTexto(*c, "CONTROLE").trimmed()] += RenderNumero(*c, "QTDNEG");
      c->Close();
      for (const QString& o : opcoes) {
        // Titles and quantities are built in cells of the same width so they line up. Options P
        // and M with 5 and 12 pieces give "  P   M " above "  5  12 ". An option with no batch is
        // formatted with quantity 0.
        titulos += RenderDireita(o.left(3), 3) + QLatin1Char(' ');
        quantidades += RenderDireita(os::FormatFloat(QStringLiteral("###"), porLote.value(o.trimmed())), 3) +
                       QLatin1Char(' ');
      }
    }
    p->Close();
  }
  // An item without a grid gets empty texts, not blanks. The four names are set on every call so
  // the previous item's grid does not print again.
  const bool vazio = titulos.isEmpty();
  auto larg = [vazio](const QString& t, int n) { return vazio ? QString() : RenderEsquerda(t, n); };
  m_.SetaVariavel(QStringLiteral("vtitcont01"), larg(titulos, 40));
  m_.SetaVariavel(QStringLiteral("vtitcont44"), larg(titulos, 44));
  m_.SetaVariavel(QStringLiteral("vqtdcont01"), larg(quantidades, 40));
  m_.SetaVariavel(QStringLiteral("vqtdcont44"), larg(quantidades, 44));
}

// Prints the item rows that fit this page. On entry i is the start marker's index. The dataset
// keeps its position between pages, so each page continues with the first row not yet printed.
void Renderizador::SecaoItens(int& i) {
  const int inicio = i + 1;
  const int fim = FimSecao(inicio, kFimItens);
  db::Query* q = m_.ConsultaItens();
  // Opened only when closed: reopening on the second page would start again from the first item.
  if (!q->Active()) q->Open();
  P().CarregaTOPNota();
  if (m_.Producao) m_.Producao = TemItensProducao();
  P().LinhaConsulta(*q);

  while (!q->Eof()) {
    // ItemMax 0 means no limit. The test comes before a row starts, and linhasItem includes group
    // lines, so the header and total lines around a row may carry the count past the limit.
    if (m_.ItemMax > 0 && r_.linhasItem >= m_.ItemMax) break;
    if (m_.PulaItemImpressao(*q)) {
      q->Next();
      continue;
    }
    // Where the page stood before this row, so that a row that moves to the
    // next page takes its group header along.
    const qsizetype linhasAntes = Pagina().size();
    const int itemAntes = r_.linhasItem;
    const QVariant chaveAntes = r_.ultimaChave;
    const bool tinhaChave = r_.temUltimaChave;
    if (!m_.CabGrupo.isEmpty()) {
      const QVariant chave = m_.ChaveGrupo(*q);
      if (!r_.temUltimaChave || chave != r_.ultimaChave) {
        SetaCabecalhoGrupo(*q);
        for (const QString& l : std::as_const(m_.CabGrupo)) Pagina().append(m_.AvaliaLinha(l));
        r_.linhasItem += static_cast<int>(m_.CabGrupo.size());
        // Under production grouping the remembered key is false and not the row's own, so a new
        // header opens for the following row only if its key differs from false.
        r_.ultimaChave = m_.AgrupamentoProducao ? QVariant(false) : chave;
        r_.temUltimaChave = true;
      }
    } else if (!m_.TotGrupo.isEmpty() && !r_.temUltimaChave) {
      // With total lines but no header lines the first row's key is remembered here. Without it
      // PassoTotalGrupo would find no key and close the group after its first row.
      r_.ultimaChave = m_.ChaveGrupo(*q);
      r_.temUltimaChave = true;
    }

    P().ResetaVariaveisItem();
    RegistraClassificacao();
    // The snapshot must come before PreencheItem, which works on the document's running totals;
    // RestauraTotaisItem goes back to it if the row turns out not to fit.
    P().GuardaTotaisItem();
    P().PreencheItem(*q, TSecaoImpressao::Itens, false);
    const int vezes = m_.PorQtd ? RenderRepeticoes(RenderNumero(*q, "QTDNEG")) : 1;
    if (r_.gradeLigada) SetaGrade(*q);
    // Rendered into a draft first, because the number of lines is known only after evaluation and
    // blank ones may have been dropped.
    QStringList rascunho = AvaliaSecao(inicio, fim, vezes);
    // Flexible paging: an item that does not fit waits for the next page,
    // unless it is the page's first (an item taller than the page then
    // prints alone on it).
    if (m_.Flexivel && m_.QtdLinhasItens > 0 && r_.itensNaPagina > 0 &&
        Pagina().size() + rascunho.size() > m_.QtdLinhasItens) {
      // Undoes everything the row changed in totals, lines, count and key, without advancing the
      // dataset, so the next page starts with this row. With a limit of 40 lines, 38 on the page
      // and a draft of 3, 41 exceeds 40 and the row waits. The page size includes the lines above
      // the section.
      P().RestauraTotaisItem();
      Pagina().resize(linhasAntes);
      r_.linhasItem = itemAntes;
      r_.ultimaChave = chaveAntes;
      r_.temUltimaChave = tinhaChave;
      break;
    }
    Pagina().append(rascunho);
    // Accumulating reads the current row and so precedes Next; the total step further down
    // compares keys with the following row and so comes after it.
    if (!m_.TotGrupo.isEmpty() && r_.totaisGrupoLigados) AcumulaGrupo(*q);
    r_.somaQtdNeg += RenderNumero(*q, "QTDNEG");
    r_.somaQtdEnt += RenderNumero(*q, "QTDENTREGUE");
    r_.somaVlrCus += num::ParaMoeda(RenderNumero(*q, "VLRCUS"));
    r_.somaVlrTot += num::ParaMoeda(RenderNumero(*q, "VLRTOT"));
    q->Next();
    PulaOcultos(*q);
    if (!m_.TotGrupo.isEmpty() && r_.totaisGrupoLigados) PassoTotalGrupo(*q);
    ++r_.linhasItem;
    ++r_.itensNaPagina;
  }

  ItensExcluidos(inicio, fim);

  // An unused letter prints 15 blanks, so that a code from an earlier page or document does not
  // stay in the variable.
  for (int k = 0; k < 6; ++k)
    m_.SetaVariavel(QStringLiteral("CFI") + QLatin1Char(static_cast<char>('A' + k)),
                    r_.classificacao[k].isEmpty()
                        ? QString(15, QLatin1Char(' '))
                        : FormataTextoMascara(QStringLiteral("   aa\\.aa\\.aa\\.aaa;0;"), r_.classificacao[k]));
  // Covers what the loop could not: rows that ended without a total, for example when only hidden
  // rows were left. A group already closed has nothing pending and prints nothing.
  if (!m_.TotGrupo.isEmpty() && r_.totaisGrupoLigados) PassoTotalGrupo(*q);

  // These sums restart on each page, so they are page totals and not document totals. They are
  // published after the rows, for the template lines below the section to print.
  m_.SetaVariavel(QStringLiteral("pqtdneg"), Qtd6(r_.somaQtdNeg));
  m_.SetaVariavel(QStringLiteral("pqtdent"), Qtd6(r_.somaQtdEnt));
  m_.SetaVariavel(QStringLiteral("pvlrcus"), Valor16(num::DeMoeda(r_.somaVlrCus)));
  m_.SetaVariavel(QStringLiteral("pvlrtot"), Valor16(num::DeMoeda(r_.somaVlrTot)));
  i = fim - 1;  // the walk goes on at the end marker, whose fill count applies next
  // A page more when flexible paging left items over on the last counted
  // page; decided before the page totals are set, so that last-page-only
  // names are masked on this page too.
  if (m_.Flexivel && m_.PaginaAtual == m_.Paginas && !q->Eof()) AdicionaPagina();
  P().PreencheTotaisPagina();
  // HTML pages are topped up by row count, not by line count: 7 rows with ItemMaxBR 10 add three
  // breaks.
  if (m_.ItemMaxBR > 0 && r_.linhasItem < m_.ItemMaxBR && RenderPaginaHtml(Pagina()))
    for (int k = r_.linhasItem; k < m_.ItemMaxBR; ++k) Pagina().append(QStringLiteral("<BR>"));
}

// The deleted items of a pre-sale document, after the items.
void Renderizador::ItensExcluidos(int inicio, int fim) {
  // Uses the item body for the deleted rows, so they share its layout. They count towards ItemMax
  // but enter neither the page sums nor the group sums, and are not repeated by quantity.
  if (m_.PulaItensExcluidos || !BaseNumeracaoA()) return;
  db::Query* exc = m_.TGFITEEXC;
  // Opened once per render and left open, so the next page goes on from the current row. Executa
  // closes it at the start so that another note binds its own number.
  if (!exc->Active()) {
    exc->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(NuNota());
    exc->Open();
  }
  while (!exc->Eof() && !(m_.ItemMax > 0 && r_.linhasItem >= m_.ItemMax)) {
    P().ResetaVariaveisItem();
    P().PreencheItem(*exc, TSecaoImpressao::Itens, true);
    Pagina().append(AvaliaSecao(inicio, fim, 1));
    ++r_.linhasItem;
    exc->Next();
  }
}

// Prints services or raw materials with the same steps as the items but without groups. The flag
// picks the dataset, the row limit, the line budget and the prefix of the total variables.
void Renderizador::SecaoServicos(int& i, bool materiaPrima) {
  const int inicio = i + 1;
  // Any end marker closes the body, so the same search serves both sections.
  const int fim = FimSecao(inicio, QStringLiteral("*** FIM"));
  db::Query* q = materiaPrima ? m_.TGFMP : m_.TGFSER;
  const TSecaoImpressao secao = materiaPrima ? TSecaoImpressao::MateriaPrima : TSecaoImpressao::Servicos;
  const int limite = materiaPrima ? m_.MPMax : m_.SerMax;
  const int orcamento = materiaPrima ? m_.QtdLinhasMP : m_.QtdLinhasServicos;
  if (!q->Active()) q->Open();
  P().LinhaConsulta(*q);
  // The row count and the sums are local, so they start from zero on each page, while the dataset
  // keeps its position.
  int impressos = 0;
  double qtdNeg = 0, qtdEnt = 0;
  qint64 vlrCus = 0, vlrTot = 0;
  while (!q->Eof() && (limite == 0 || impressos < limite)) {
    P().ResetaVariaveisItem();
    P().GuardaTotaisItem();
    P().PreencheItem(*q, secao, false);
    QStringList rascunho = AvaliaSecao(inicio, fim, 1);
    // A row that passes the section's line budget waits for the next page
    // (a row taller than the budget prints alone on a page).
    if (orcamento > 0 && impressos > 0 && Pagina().size() + rascunho.size() > orcamento) {
      // The row stays current and is filled again on the next page; without going back to the
      // snapshot its values would be added twice.
      P().RestauraTotaisItem();
      break;
    }
    Pagina().append(rascunho);
    qtdNeg += RenderNumero(*q, "QTDNEG");
    qtdEnt += RenderNumero(*q, "QTDENTREGUE");
    vlrCus += num::ParaMoeda(RenderNumero(*q, "VLRCUS"));
    vlrTot += num::ParaMoeda(RenderNumero(*q, "VLRTOT"));
    ++impressos;
    q->Next();
  }
  // The prefix separates the two sets of totals: mqtdneg and mvtot for raw materials, sqtdneg and
  // svtot for services.
  const QString p = materiaPrima ? QStringLiteral("m") : QStringLiteral("s");
  m_.SetaVariavel(p + QStringLiteral("qtdneg"), Qtd6(qtdNeg));
  m_.SetaVariavel(p + QStringLiteral("qtdent"), Qtd6(qtdEnt));
  m_.SetaVariavel(p + QStringLiteral("vlrcus"), Valor16(num::DeMoeda(vlrCus)));
  m_.SetaVariavel(p + QStringLiteral("vtot"), Valor16(num::DeMoeda(vlrTot)));
  i = fim - 1;
  // Rows left over on the last page get a page of their own.
  if (m_.PaginaAtual == m_.Paginas && !q->Eof()) AdicionaPagina();
  // Follows the possible extra page on purpose: names reserved for the last page must already see
  // the raised page count.
  P().PreencheTotaisPagina();
  if (!materiaPrima && m_.SerMaxBR > 0 && impressos < m_.SerMaxBR && RenderPaginaHtml(Pagina()))
    for (int k = impressos; k < m_.SerMaxBR; ++k) Pagina().append(QStringLiteral("<BR>"));
}

// These sections have no paging: all rows from the current one to the end go on one page. The
// start marker is skipped and i is left just before the end marker, so Executa applies the fill
// count next.
void Renderizador::SecaoSimplesDe(const MarcasSecao& s, int& i) {
  const int inicio = i + 1;
  const int fim = FimSecao(inicio, s.fim);
  i = fim - 1;
  db::Query* q = nullptr;
  switch (s.secao) {
    case SecaoSimples::Cotacao: q = m_.TGFITC; break;
    case SecaoSimples::Laudo:
      // Opened at first use and not rewound, so its rows print on the first page that reaches the
      // section.
      q = m_.TGFCLL;
      if (!q->Active()) q->Open();
      break;
    case SecaoSimples::Rateio:
      q = m_.queRateioNota;
      // Closed and opened again on each page, so the apportionment repeats on every page whose
      // walk reaches this section.
      q->Close();
      q->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(NuNota());
      q->Open();
      break;
    case SecaoSimples::RenegOrigem: q = m_.queRenegOrigem; break;
    case SecaoSimples::RenegDestino: q = m_.queRenegDestino; break;
  }
  const bool reneg = s.secao == SecaoSimples::RenegOrigem || s.secao == SecaoSimples::RenegDestino;
  // The order of this array, of the field names read in the loop and of the total names published
  // at the end must stay the same, since they are matched by index.
  qint64 somas[5] = {0, 0, 0, 0, 0};  // VLRDESDOB, VLRJURO, VLRMULTA, VLRDESC, VLRBAIXA
  // A dataset nobody opened prints no rows, yet the renegotiation totals are still published
  // below, as zeros.
  if (q->Active()) {
    while (!q->Eof()) {
      int vezes = 1;
      switch (s.secao) {
        case SecaoSimples::Cotacao:
          P().ResetaVariaveisItem();
          P().PreencheItemCotacao(*q);
          if (m_.PorQtd) vezes = RenderRepeticoes(RenderNumero(*q, "QTDCOTADA"));
          break;
        case SecaoSimples::Laudo: P().PreencheLaudo(*q); break;
        case SecaoSimples::Rateio:
          P().ResetaVariaveisItem();
          P().PreencheRateio(*q);
          break;
        case SecaoSimples::RenegOrigem:
        case SecaoSimples::RenegDestino:
          P().ResetaVariaveisItem();
          P().PreencheReneg(*q, s.secao == SecaoSimples::RenegOrigem);
          break;
      }
      Pagina().append(AvaliaSecao(inicio, fim, vezes));
      if (reneg) {
        const char* campos[5] = {"VLRDESDOB", "VLRJURO", "VLRMULTA", "VLRDESC", "VLRBAIXA"};
        for (int k = 0; k < 5; ++k) somas[k] += num::ParaMoeda(RenderNumero(*q, campos[k]));
      }
      q->Next();
    }
  }
  if (reneg) {
    const char* nomes[5] = {"totvlrven", "totjuro", "totmulta", "totdesc", "totbaixa"};
    for (int k = 0; k < 5; ++k)
      m_.SetaVariavel(QLatin1String(nomes[k]),
                      FormataNumeroLargura(QStringLiteral("###,###,##0.00"), num::DeMoeda(somas[k])));
  }
  if (s.secao == SecaoSimples::Cotacao) P().PreencheTotaisPagina();
}

// Positional texts: each at its line and column of the page (a place below
// 1 counts as 1), the page lengthened with empty lines when needed and the
// line with blanks up to the column.
void Renderizador::PosicionaTextos() {
  for (const TTextoPosicional& t : std::as_const(m_.Posicionais)) {
    const int linha = qMax(1, t.Linha);
    const int coluna = qMax(1, t.Coluna);
    while (Pagina().size() < linha) Pagina().append(QString());
    QString& l = Pagina()[linha - 1];
    if (l.size() < coluna - 1) l = l.leftJustified(coluna - 1);
    l.insert(coluna - 1, m_.AvaliaLinha(t.Texto));
  }
}

void Renderizador::LimpaDesprezar() {
  QStringList& p = Pagina();
  // Walks backwards so that removing a line does not shift the ones still to be visited.
  for (qsizetype k = p.size() - 1; k >= 0; --k) {
    if (!p[k].contains(kDesprezar)) continue;
    if (p[k].trimmed() == kDesprezar) p.removeAt(k);
    else p[k].remove(kDesprezar);
  }
}

// Prepares the state for one document, then builds and delivers its pages in turn. Page counters
// and sums are reset inside the loop; group sums, classifications and dataset positions run
// through the whole document.
void Renderizador::Executa() {
  TfrmFuncoesImpressao::Rastro().append(QStringLiteral("ModeloToImpressao"));
  // Upper-cased once so the searches for variable names and tags ignore case. It is used for
  // detection only; the lines evaluated keep their original case.
  const QString modelo = linhas_.join(QLatin1Char('\n')).toUpper();
  P().LigaDados(modelo);
  r_.gradeLigada = modelo.contains(QLatin1String("VTITCONT")) || modelo.contains(QLatin1String("VQTDCONT"));
  if (!linhas_.isEmpty() && linhas_.first().toUpper().contains(QLatin1String("<FONTE=TERMINAL>"))) {
    m_.FonteTerminal = true;
    // The font tag is an instruction and must not print. The removal acts on the caller's list,
    // since linhas_ is a reference.
    linhas_.removeFirst();
  }
  // Variable values are escaped on a page that is HTML.
  QString todas = modelo;
  // Group lines and positional texts are stored apart from the template lines but land on the same
  // page, so an HTML tag in one of them also turns escaping on.
  for (const QString& l : std::as_const(m_.CabGrupo)) todas += l.toUpper();
  for (const QString& l : std::as_const(m_.TotGrupo)) todas += l.toUpper();
  for (const TTextoPosicional& t : std::as_const(m_.Posicionais)) todas += t.Texto.toUpper();
  r_.html = todas.contains(QLatin1String("<HTML>"));
  r_.copiaHtmlCompleta = false;

  P().VariaveisCFOP();
  P().LeTaxasCusto();
  // Cleared once per document and not per page, because a group may continue over a page break.
  r_.gQtdNeg = r_.gQtdEnt = 0;
  r_.gVlrTot = r_.gVlrTotDesc = r_.gVlrLiq = r_.gVlrIpi = 0;
  r_.gContador = 0;
  r_.gPendente = false;
  r_.temUltimaChave = false;
  r_.ultimaChave = QVariant();
  r_.totaisGrupoLigados = true;
  for (QString& c : r_.classificacao) c.clear();
  r_.baseNumeracaoA = -1;
  m_.TGFITEEXC->Close();
  m_.DocumentoEmail.clear();

  // The limit is read again on every turn, since the sections may raise Paginas while the last
  // page is being built.
  for (int pagina = 1; pagina <= m_.Paginas; ++pagina) {
    Pagina().clear();
    m_.PaginaAtual = pagina;
    r_.linhasItem = 0;
    r_.itensNaPagina = 0;
    r_.somaQtdNeg = r_.somaQtdEnt = 0;
    r_.somaVlrCus = r_.somaVlrTot = 0;
    SetaCabecalhoPagina();
    if (m_.TemSecaoMP) {
      // A template with a raw-material section needs the current item row at hand before its first
      // line is evaluated, so the item query is opened and positioned ahead of the walk.
      db::Query* q = m_.ConsultaItens();
      if (!q->Active()) q->Open();
      P().LinhaConsulta(*q);
      if (r_.gradeLigada) SetaGrade(*q);
    }
    P().ResetaVariaveisItem();
    m_.Variaveis.Atualiza(m_.DataSetsAvaliador);
    r_.copiaHtmlCompleta = false;  // entries held as expressions may have changed

    // Indexed on purpose: the section methods move i to the line before their end marker, and the
    // increment then lands on that marker, where the filling is done.
    for (int i = 0; i < linhas_.size(); ++i) {
      const QString& linha = linhas_[i];
      if (linha.startsWith(kIniItens)) SecaoItens(i);
      else if (linha.startsWith(kFimItens)) {
        if (m_.QtdLinhasItens > 0) m_.CompletaLinhas(m_.QtdLinhasItens, Pagina());
      } else if (linha.startsWith(kFimServicos)) {
        if (m_.QtdLinhasServicos > 0) m_.CompletaLinhas(m_.QtdLinhasServicos, Pagina());
      } else if (linha.startsWith(kFimMP)) {
        if (m_.QtdLinhasMP > 0) m_.CompletaLinhas(m_.QtdLinhasMP, Pagina());
      } else if (linha.startsWith(kIniServicos)) SecaoServicos(i, false);
      else if (linha.startsWith(kIniMP)) SecaoServicos(i, true);
      else {
        bool tratada = false;
        for (const MarcasSecao& s : SecoesSimples()) {
          if (linha == s.inicio) {
            SecaoSimplesDe(s, i);
            tratada = true;
            break;
          }
          if (linha.startsWith(s.fim)) {
            // The page is filled up to this number of lines counted from its top, not by this
            // number of extra lines.
            const int n = RenderContagemFim(linha, static_cast<int>(s.fim.size()));
            if (n > 0) m_.CompletaLinhas(n, Pagina());
            tratada = true;
            break;
          }
        }
        // Any line that is not a marker, header or footer text for example, is evaluated and
        // printed once per page.
        if (!tratada) Pagina().append(m_.AvaliaLinha(linha));
      }
    }

    // Runs after the body so that line numbers refer to the finished page. The discard markers go
    // later, which means positions still count the lines they will remove, and a marker produced
    // by a positional text is cleaned as well.
    PosicionaTextos();
    LimpaTeclado();
    QCoreApplication::processEvents();
    LimpaDesprezar();
    if (!m_.EmailEndereco.isEmpty()) {
      TfrmFuncoesImpressao::Rastro().append(QStringLiteral("EMail: ") + m_.EmailEndereco);
      // Pages for e-mail are gathered into one document and sent once after the loop; printed
      // pages leave one by one.
      m_.DocumentoEmail.append(Pagina());
    } else {
      TfrmFuncoesImpressao::Rastro().append(QStringLiteral("Imprime: ") + m_.Destino);
      m_.Imprime(m_.Destino, porNossoNumero_);
    }
    TfrmFuncoesImpressao::Rastro().append(QStringLiteral("Fim"));
    LimpaTeclado();
    QCoreApplication::processEvents();
  }
  if (!m_.EmailEndereco.isEmpty()) m_.EnviaEmail(m_.EmailEndereco);
}

}  // namespace

// Renders one document from the compiled template lines. The list may lose its first line on the
// way, so a caller that prints it again should not count on finding it unchanged.
void TfrmFuncoesImpressao::ModeloToImpressao(QStringList& linhas, bool porNossoNumero) {
  // Each document's first page reads its header afresh.
  epocaCabecalho_ = 0;
  // Window messages run between pages: a second print started from one of
  // them would overwrite this one's pages and state.
  if (render_->emAndamento) throw Exception(QStringLiteral("Impressão em andamento."));
  // Releases the state in its destructor, so an exception such as the one for more than ten grid
  // options does not leave printing blocked. With html false again, variables set between prints
  // are no longer noted for the escaped copy. The parsed lines are kept for the next render.
  struct Guarda {
    TEstadoRenderImpressao& r;
    explicit Guarda(TEstadoRenderImpressao& e) : r(e) { r.emAndamento = true; }
    ~Guarda() {
      r.emAndamento = false;
      r.html = false;
      r.linhasRastreadas.clear();
      r.variaveisHtml.Limpa();
      r.alteradasHtml.clear();
    }
  } guarda(*render_);
  Renderizador(*this, *render_, linhas, porNossoNumero).Executa();
}
