/*
 * Collects trigger names with a group key in a memory table and prints them grouped on a page to
 * be signed. The constructor opens the table and lays out the report once; the rows come later.
 * Prepara must run after the last row is added and before printing, since it fills the company
 * labels and sorts the rows. Imprime does this itself, while a caller that prints through
 * Relatorio() has to call Prepara first.
 */
#include "base/security/relIdentificadorTrigger.h"

#include "base/DmTSI.h"
#include "base/report/qrPrev.h"
#include "platform/db/Field.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"

namespace {
constexpr int kLinhaRelTrigger = 18;  // report pixels per printed line
}  // namespace

// The fields are defined before Open, and the table exists before Monta, which stores a pointer to
// it in the report.
TrelIdentificadorTrigger::TrelIdentificadorTrigger() : rxRelatorio_(std::make_unique<db::MemoryTable>()) {
  rxRelatorio_->setObjectName(QStringLiteral("rxRelatorio"));
  rxRelatorio_->FieldDefs = {{QStringLiteral("CHAVE"), db::FieldType::Integer},
                             {QStringLiteral("NOME_TRIGGER"), db::FieldType::String, 30}};
  rxRelatorio_->Open();
  Monta();
}

TrelIdentificadorTrigger::~TrelIdentificadorTrigger() = default;

// Rows may arrive in any order of key, as Prepara sorts them later.
void TrelIdentificadorTrigger::Adiciona(int chave, const QString& nomeTrigger) {
  rxRelatorio_->Append();
  rxRelatorio_->FieldByName(QStringLiteral("CHAVE")).SetAsInteger(chave);
  rxRelatorio_->FieldByName(QStringLiteral("NOME_TRIGGER")).SetAsString(nomeTrigger);
  rxRelatorio_->Post();
}

// Only the rows go; the layout and the company texts stay until the next Prepara.
void TrelIdentificadorTrigger::Limpa() { rxRelatorio_->EmptyTable(); }

QString TrelIdentificadorTrigger::TituloGrupo(int chave) {
  switch (chave) {
    case 1: return QStringLiteral("Triggers que existem na base");
    case 2: return QStringLiteral("Triggers que NÃO existem na base");
    case 3: return QStringLiteral("Triggers não Oficiais");
    // Any other key still forms a group, but under an empty title.
    default: return QString();
  }
}

void TrelIdentificadorTrigger::Prepara(int codEmp) {
  db::Query empresa(nullptr, &DmTSI().dba);
  empresa.SQL << QStringLiteral("SELECT RAZAOSOCIAL, CGC FROM TSIEMP WHERE CODEMP = :CODEMP");
  empresa.ParamByName(QStringLiteral("CODEMP")).SetAsInteger(codEmp);
  empresa.Open();
  // An unknown company code gives empty texts, so the data of a company prepared earlier does not
  // remain on the page.
  RazaoSocial = empresa.IsEmpty() ? QString() : empresa.FieldByName(QStringLiteral("RAZAOSOCIAL")).AsString();
  Cgc = empresa.IsEmpty() ? QString() : empresa.FieldByName(QStringLiteral("CGC")).AsString();
  // Both labels are looked up by the names Monta gives them, so renaming one there means renaming
  // it here.
  relatorio_.ProcuraControle(QStringLiteral("lblRazaoSocial"))->texto = RazaoSocial;
  relatorio_.ProcuraControle(QStringLiteral("lblCgc"))->texto = Cgc;
  // The group band breaks whenever CHAVE changes from one row to the next. Unsorted keys 1, 2, 1
  // would print three groups, with the title of key 1 appearing twice.
  rxRelatorio_->SortOnFields(QStringLiteral("CHAVE"));
  rxRelatorio_->First();
}

void TrelIdentificadorTrigger::Imprime(int codEmp) {
  Prepara(codEmp);
  TQRStandardPreview::Exibe(relatorio_);
}

void TrelIdentificadorTrigger::Monta() {
  rel::Relatorio& r = relatorio_;
  r.nome = QStringLiteral("relIdentificadorTrigger");
  r.titulo = QStringLiteral("Relatório Comparativo de Triggers");
  r.dados = rxRelatorio_.get();
  r.nomeDados = QStringLiteral("rxRelatorio");
  r.imprimeSeVazio = true;
  const int largura = r.LarguraUtil();
  rel::Fonte negrito = r.fonte;
  negrito.negrito = true;

  // Returns the new label by reference so that the caller can adjust it, as the title does with
  // its alignment and height.
  auto rotulo = [&](rel::Banda& b, const QString& nome, const QString& texto, int x, int y, int w,
                    const rel::Fonte& fonte) -> rel::Controle& {
    rel::Controle& c = b.Adiciona(rel::TipoControle::Rotulo, nome);
    c.texto = texto;
    c.esquerda = x;
    c.topo = y;
    c.largura = w;
    c.altura = kLinhaRelTrigger;
    c.fonte = fonte;
    return c;
  };

  rel::Banda& topo = r.Adiciona(rel::TipoBanda::CabecalhoPagina, QStringLiteral("bndCabecalho"));
  rel::Fonte titulo = negrito;
  titulo.pixels = 16;
  rel::Controle& lblTitulo = rotulo(topo, QStringLiteral("lblTitulo"), r.titulo, 0, 0, largura, titulo);
  lblTitulo.alinhamento = rel::Alinhamento::Centro;
  lblTitulo.altura = 22;
  rotulo(topo, QStringLiteral("lblEmpresa"), QStringLiteral("Empresa:"), 0, 30, 70, negrito);
  rotulo(topo, QStringLiteral("lblRazaoSocial"), QString(), 72, 30, largura - 72, r.fonte);
  rotulo(topo, QStringLiteral("lblCnpj"), QStringLiteral("CNPJ:"), 0, 30 + kLinhaRelTrigger, 70, negrito);
  rotulo(topo, QStringLiteral("lblCgc"), QString(), 72, 30 + kLinhaRelTrigger, largura - 72, r.fonte);
  // The second company line starts at 48 and ends at 66, so the height of 74 leaves 8 pixels above
  // the bottom rule.
  topo.altura = 30 + 2 * kLinhaRelTrigger + 8;
  topo.moldura.base = true;

  rel::Banda& grupo = r.Adiciona(rel::TipoBanda::CabecalhoGrupo, QStringLiteral("bndGrupo"));
  grupo.expressaoQuebra = QStringLiteral("rxRelatorio.CHAVE");
  grupo.reimprime = true;
  rel::Controle& lblGrupo = rotulo(grupo, QStringLiteral("lblGrupo"), QString(), 0, 8, largura, negrito);
  grupo.altura = 8 + kLinhaRelTrigger + 4;
  // The title depends on the row being printed, so it is set at print time and not in the layout.
  // The callback keeps this object and the label by reference; both must stay at the same address
  // while the report is in use, which fits with the class not being copyable.
  grupo.AntesDeImprimir = [this, &lblGrupo](rel::Banda&, bool&) {
    lblGrupo.texto = TituloGrupo(static_cast<int>(rxRelatorio_->FieldByName(QStringLiteral("CHAVE")).AsInteger()));
  };

  rel::Banda& detalhe = r.Adiciona(rel::TipoBanda::Detalhe, QStringLiteral("bndDetalhe"));
  rel::Controle& nome = detalhe.Adiciona(rel::TipoControle::TextoDados, QStringLiteral("dbtNomeTrigger"));
  nome.conjunto = QStringLiteral("rxRelatorio");
  nome.campo = QStringLiteral("NOME_TRIGGER");
  nome.esquerda = 20;
  nome.largura = largura - 20;
  nome.altura = kLinhaRelTrigger;
  detalhe.altura = kLinhaRelTrigger;

  rel::Banda& sumario = r.Adiciona(rel::TipoBanda::Sumario, QStringLiteral("bndAssinaturas"));
  // Integer division: a width of 700 gives columns of 233 starting at 0, 233 and 466, with one
  // pixel left over at the right.
  const int coluna = largura / 3;
  const QString assinaturas[] = {QStringLiteral("Responsável pela Empresa"), QStringLiteral("Implantador"),
                                 QStringLiteral("Consultor/Monitor")};
  for (int i = 0; i < 3; ++i) {
    rel::Controle& linha = rotulo(sumario, QStringLiteral("lblLinha%1").arg(i + 1),
                                  QStringLiteral("__________________________"), i * coluna, 60, coluna, r.fonte);
    linha.alinhamento = rel::Alinhamento::Centro;
    rel::Controle& quem = rotulo(sumario, QStringLiteral("lblAssinatura%1").arg(i + 1), assinaturas[i], i * coluna,
                                 60 + kLinhaRelTrigger, coluna, r.fonte);
    quem.alinhamento = rel::Alinhamento::Centro;
  }
  // The captions start at 78 and end at 96 under their lines, and the height of 104 leaves 8
  // pixels below.
  sumario.altura = 60 + 2 * kLinhaRelTrigger + 8;
}
