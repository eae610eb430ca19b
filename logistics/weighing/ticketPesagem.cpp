/*
 * Prints a weighing ticket from the user's template or a built-in layout. The report engine walks
 * only the reading rows, so before printing the ticket rewrites each control that needs the header
 * or PDES into TICKETEXPR(n) and keeps the original expression at position n. While the print
 * runs, registered functions lead those calls back to the ticket, which evaluates them over both
 * datasets. A ticket that owns its queries needs Prepara before Imprime; one given a window's
 * datasets uses them as they are.
 */
#include "logistics/weighing/ticketPesagem.h"

#include <QFile>
#include <QRegularExpression>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/report/arquivoLayout.h"
#include "base/report/pdesCatalogo.h"
#include "platform/Exception.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"
#include "platform/report/LayoutTexto.h"
#include "platform/report/Modelo.h"
#include "platform/report/Motor.h"

namespace pescarga {

namespace ticketPesagem_cpp {

using pdes::kErroArgumentos;
const QString kChave = QStringLiteral("PESCON");

// The ticket that answers its functions while it lives.
TTicketPesagem* atual = nullptr;

// A control that names the header, or PDES, is evaluated by the ticket over
// both datasets; the report engine knows only the rows.
bool PrecisaConjuntos(const QString& expressao) {
  // The test ignores case and looks for plain substrings, so it may also catch a column whose name
  // contains PDES; such a control is merely evaluated by the ticket instead of the engine.
  const QString u = expressao.toUpper();
  return u.contains(QLatin1String("DSETSINGLE.")) || u.contains(QLatin1String("PDES"));
}

// Registers "PDES" and "TICKETEXPR" for one print and puts back what was
// registered before.
class FuncoesDoTicket {
 public:
  // Saves the previous ticket and copies of the definitions before registering its own. This makes
  // a print started within another one possible, since each level puts back what it found.
  explicit FuncoesDoTicket(TTicketPesagem* ticket) : anterior_(atual) {
    for (const char* nome : {"PDES", "TICKETEXPR"})
      if (const expr::DefinicaoFuncao* f = expr::Funcao(QLatin1String(nome))) guardadas_.append(*f);
    atual = ticket;
    expr::RegistraFuncao({QStringLiteral("PDES"), QStringLiteral("Outra"),
                          QStringLiteral("PDES(<coluna>, <tabela>, <condição>)|Retorna o valor da coluna"),
                          QStringLiteral("999"), [](const QList<expr::Resultado>& a) {
                            // The registered functions capture nothing and find the ticket through
                            // atual at call time; with no ticket printing they answer an error
                            // result.
                            return atual ? atual->PDES(a) : expr::Resultado::DeErro(kErroArgumentos);
                          }});
    expr::RegistraFuncao(
        {QStringLiteral("TICKETEXPR"), QString(), QString(), QStringLiteral("I"), [](const QList<expr::Resultado>& a) {
           // Expects exactly one argument, the index that LigaExpressoes wrote into the control.
           if (!atual || a.size() != 1) return expr::Resultado::DeErro(kErroArgumentos);
           return atual->ValorExpressao(static_cast<int>(a[0].ComoNumero()));
         }});
  }
  // The ticket's own functions are removed before the saved ones return; in the opposite order the
  // removal would take away the definitions just restored.
  ~FuncoesDoTicket() {
    atual = anterior_;
    expr::RemoveFuncao(QStringLiteral("PDES"));
    expr::RemoveFuncao(QStringLiteral("TICKETEXPR"));
    for (const expr::DefinicaoFuncao& f : guardadas_) expr::RegistraFuncao(f);
  }
  // A copy would run the destructor twice and unregister the functions while the print still needs
  // them.
  FuncoesDoTicket(const FuncoesDoTicket&) = delete;
  FuncoesDoTicket& operator=(const FuncoesDoTicket&) = delete;

 private:
  TTicketPesagem* anterior_;
  QList<expr::DefinicaoFuncao> guardadas_;
};

}  // namespace ticketPesagem_cpp

using namespace ticketPesagem_cpp;

// Each dataset is decided separately, so a window may supply one and leave the other to the
// ticket. Datasets passed in are not owned and must outlive it; the ticket's own queries stay
// closed until Prepara gives them a weighing number.
TTicketPesagem::TTicketPesagem(TDmTSI& dm, db::DataSet* cabecalho, db::DataSet* linhas) : dm_(dm) {
  if (!cabecalho) {
    cab_ = std::make_unique<db::Query>(nullptr, &dm_.dba);
    cab_->setObjectName(QStringLiteral("dsetSingle"));
    cab_->SQL = QStringList{QStringLiteral(
        "SELECT PEC.NUPESAGEM, PEC.CODVEICULO, VEI.PLACA, PEC.CODMOTORISTA, PAR.NOMEPARC, PEC.CODEMP, "
        "PEC.CODTIPOPESAGEM,"
        " TPE.DESCRTIPOPESAGEM, PEC.ORDEMCARGA, PEC.NUNOTA, PEC.STATUS FROM TGFPEC PEC"
        " LEFT JOIN TGFVEI VEI ON VEI.CODVEICULO = PEC.CODVEICULO LEFT JOIN TGFPAR PAR ON PAR.CODPARC = "
        "PEC.CODMOTORISTA"
        " LEFT JOIN TGFTPE TPE ON TPE.CODTIPOPESAGEM = PEC.CODTIPOPESAGEM WHERE PEC.NUPESAGEM = :NUPESAGEM")};
    cabecalho = cab_.get();
  }
  if (!linhas) {
    linhas_ = std::make_unique<db::Query>(nullptr, &dm_.dba);
    linhas_->setObjectName(QStringLiteral("queTGFPEI"));
    // PESOLIQ stays 0 until both weights are present, so a truck weighed only once at 12000 shows
    // 0 and not 12000. ABS makes the difference positive whichever weight is larger.
    linhas_->SQL = QStringList{QStringLiteral(
        "SELECT NUPESAGEM, SEQUENCIA, TARA, DHTARA, BRUTO, DHBRUTO, PESMANUAL, CASE WHEN COALESCE(TARA, 0) <> 0 AND"
        " COALESCE(BRUTO, 0) <> 0 THEN ABS(BRUTO - TARA) ELSE 0 END AS PESOLIQ FROM TGFPEI WHERE NUPESAGEM = :NUPESAGEM"
        " ORDER BY SEQUENCIA")};
    linhas = linhas_.get();
  }
  dsetSingle = cabecalho;
  queTGFPEI = linhas;
}

// Defined here because the header only forward-declares db::Query and rel::Relatorio, and
// unique_ptr needs the complete types to destroy them.
TTicketPesagem::~TTicketPesagem() = default;

// The value is everything after the first '=', so a path that contains '=' survives. Call this
// before the template is loaded: it sets Modelo but leaves ModeloCarregado alone.
void TTicketPesagem::CarregaConfiguracao() {
  QStringList lista;
  dm_.CarregarConfiguracao(dm_.CodUsuLogado, kChave, lista);
  for (const QString& l : lista)
    if (l.section(QLatin1Char('='), 0, 0) == QLatin1String("TemplatePRT")) Modelo = l.section(QLatin1Char('='), 1);
}

// Reads the stored list again and changes only the TemplatePRT entry, so other entries under the
// same key are kept.
void TTicketPesagem::SalvaConfiguracao() {
  QStringList lista;
  dm_.CarregarConfiguracao(dm_.CodUsuLogado, kChave, lista);
  bool achou = false;
  for (QString& l : lista)
    if (l.section(QLatin1Char('='), 0, 0) == QLatin1String("TemplatePRT")) {
      l = QStringLiteral("TemplatePRT=") + Modelo;
      achou = true;
    }
  if (!achou) lista << QStringLiteral("TemplatePRT=") + Modelo;
  dm_.SalvarConfiguracao(dm_.CodUsuLogado, kChave, lista);
}

void TTicketPesagem::EscolheModelo(const QString& arquivo) {
  // Choosing the same file again keeps the layout already loaded.
  if (arquivo != Modelo) ModeloCarregado = false;
  Modelo = arquivo;
}

bool TTicketPesagem::CarregaModelo() {
  if (!ModeloCarregado && !Modelo.isEmpty()) {
    // The layout is read into a new report and swapped in only when complete; if reading throws,
    // the previous report and its expressions remain usable.
    auto r = std::make_unique<rel::Relatorio>();
    rel::CarregaLayout(*r, LeTextoModelo(Modelo));
    relatorio_ = std::move(r);
    // The stored expressions are numbered for the controls of the old layout and would be wrong
    // for the new one.
    expressoes_.clear();
    ModeloCarregado = true;
  }
  return ModeloCarregado;
}

rel::Relatorio& TTicketPesagem::Relatorio() {
  if (!CarregaModelo() && !relatorio_) {
    relatorio_ = std::make_unique<rel::Relatorio>();
    expressoes_.clear();
    LayoutPadrao(*relatorio_);
  }
  // Can run on each call: a control already rewritten holds "TICKETEXPR(0)" or the like, which
  // contains neither marker, so it is skipped and not wrapped twice.
  LigaExpressoes();
  return *relatorio_;
}

void TTicketPesagem::LigaExpressoes() {
  rel::Relatorio& r = *relatorio_;
  r.dados = queTGFPEI;
  r.nomeDados = QStringLiteral("queTGFPEI");
  for (auto& b : r.bandas)
    for (auto& c : b->controles) {
      QString fonte;
      // Data-bound text controls are covered too: dataset dsetSingle with field PLACA becomes the
      // expression "dsetSingle.PLACA". Controls that read only the rows are left to the engine.
      if (c->tipo == rel::TipoControle::Expressao) fonte = c->expressao;
      else if (c->tipo == rel::TipoControle::TextoDados && !c->conjunto.isEmpty())
        fonte = c->conjunto + QLatin1Char('.') + c->campo;
      if (fonte.isEmpty() || !PrecisaConjuntos(fonte)) continue;
      c->tipo = rel::TipoControle::Expressao;
      // The index is taken before the expression is appended, so the first one becomes
      // TICKETEXPR(0) and sits at position 0. The two steps must stay in this order.
      c->expressao = QStringLiteral("TICKETEXPR(%1)").arg(expressoes_.size());
      expressoes_ << fonte;
    }
}

// An index outside the list answers an error result instead of reading past it. Expressions that
// call PDES need the registration made in Imprime.
expr::Resultado TTicketPesagem::ValorExpressao(int indice) {
  if (indice < 0 || indice >= expressoes_.size()) return expr::Resultado::DeErro(kErroArgumentos);
  expr::Avaliador a;
  a.DataSets = Conjuntos();
  return a.Avalia(expressoes_.at(indice));
}

void TTicketPesagem::Prepara(qint64 nuPesagem) {
  // A pointer is null where the window supplied the dataset, and that one is left untouched. Close
  // comes before the new number so that Open runs the query again for it.
  for (db::Query* q : {cab_.get(), linhas_.get()}) {
    if (!q) continue;
    q->Close();
    q->ParamByName(QStringLiteral("NUPESAGEM")).Value = QVariant(nuPesagem);
    q->ParamByName(QStringLiteral("NUPESAGEM")).DataType = db::FieldType::Integer;
    q->Open();
  }
}

int TTicketPesagem::Imprime(rel::Saida& saida) {
  rel::Relatorio& r = Relatorio();
  if (!dsetSingle->Active()) dsetSingle->Open();
  // The ticket's functions while it prints; another print's "PDES" comes
  // back afterwards.
  FuncoesDoTicket funcoes(this);
  rel::Motor m(r);
  return m.Imprime(saida);
}

expr::Resultado TTicketPesagem::PDES(const QList<expr::Resultado>& a) {
  return pdes::Valor(dm_.dba, a);
}

// Adds bands without clearing, so it expects an empty report. The dsetSingle expressions set here
// are plain ones; LigaExpressoes rewrites them later just as it does a template's.
void TTicketPesagem::LayoutPadrao(rel::Relatorio& r) {
  r.nome = QStringLiteral("prTicket");
  r.titulo = QStringLiteral("Ticket de Pesagem");
  r.papel = QPageSize::A4;
  r.orientacao = QPageLayout::Portrait;
  r.margemSuperior = r.margemInferior = r.margemEsquerda = r.margemDireita = 10;
  auto rotulo = [](rel::Banda& b, const char* nome, const char* texto, int x, int y) {
    rel::Controle& c = b.Adiciona(rel::TipoControle::Rotulo, QLatin1String(nome));
    c.texto = QString::fromUtf8(texto);
    c.esquerda = x;
    c.topo = y;
    c.largura = 100;
  };
  auto valor = [](rel::Banda& b, const char* nome, const char* expressao, int x, int y, const char* mascara = "") {
    rel::Controle& c = b.Adiciona(rel::TipoControle::Expressao, QLatin1String(nome));
    c.expressao = QString::fromUtf8(expressao);
    c.esquerda = x;
    c.topo = y;
    c.largura = 140;
    c.mascara = QString::fromLatin1(mascara);
  };
  rel::Banda& titulo = r.Adiciona(rel::TipoBanda::CabecalhoPagina, QStringLiteral("Titulo"));
  titulo.altura = 30;
  rotulo(titulo, "lblTitulo", "Ticket de Pesagem", 0, 0);
  // Holds both the header values and, at height 60, the titles of the reading columns.
  rel::Banda& cab = r.Adiciona(rel::TipoBanda::CabecalhoColunas, QStringLiteral("Cabecalho"));
  cab.altura = 80;
  rotulo(cab, "lblPesagem", "Pesagem:", 0, 0);
  valor(cab, "edtPesagem", "dsetSingle.NUPESAGEM", 100, 0);
  rotulo(cab, "lblPlaca", "Placa:", 0, 20);
  valor(cab, "edtPlaca", "dsetSingle.PLACA", 100, 20);
  rotulo(cab, "lblMotorista", "Motorista:", 0, 40);
  valor(cab, "edtMotorista", "dsetSingle.NOMEPARC", 100, 40);
  rotulo(cab, "lblSeq", "Seq.", 0, 60);
  rotulo(cab, "lblTara", "Tara", 60, 60);
  rotulo(cab, "lblBruto", "Bruto", 200, 60);
  rotulo(cab, "lblLiquido", "Líquido", 340, 60);
  rel::Banda& det = r.Adiciona(rel::TipoBanda::Detalhe, QStringLiteral("Detalhe"));
  det.altura = 20;
  // The left positions 0, 60, 200 and 340 repeat those of the column titles above; move a title
  // and its value together.
  valor(det, "edtSeq", "queTGFPEI.SEQUENCIA", 0, 0);
  valor(det, "edtTara", "queTGFPEI.TARA", 60, 0, "#,##0.00");
  valor(det, "edtBruto", "queTGFPEI.BRUTO", 200, 0, "#,##0.00");
  valor(det, "edtLiquido", "queTGFPEI.PESOLIQ", 340, 0, "#,##0.00");
}

}  // namespace pescarga
