/*
 * Turns the rows of a raw-material summary into a report, either with a fixed column layout or
 * from a user's template. Both routes start in PreparaDados, which copies the rows and the
 * production's header into two in-memory tables owned by the TrelResumoMP object. The reports
 * point to the row table without owning it, so the object has to outlive them, and preparing new
 * data replaces the tables under an older report. Template controls that name the header are
 * redirected to a registered function, which finds the object through one shared pointer.
 */
#include "assets/production/relResumoMP.h"

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/hierarquia.h"
#include "base/report/dmRelatImpressao.h"
#include "platform/db/MemoryTable.h"
#include "platform/expr/Avaliador.h"
#include "platform/report/LayoutTexto.h"
#include "platform/report/Modelo.h"

namespace relResumoMP {

// Describes one column for both the row table and the fixed layout: the field's name, its printed
// title, its width and whether it is aligned to the right.
struct ColunaMP {
  const char* campo;
  const char* rotulo;
  int largura;  // characters
  bool numero;
};
// The order matters twice: it is the printed order from left to right, and PreparaDados fills the
// fields by position from a list in this same order. A column added, moved or removed here needs
// the same change there.
const ColunaMP kColunasMP[] = {{"Produto", "Cód.Prod.", 9, true},      {"REFERENCIA", "Referência", 15, false},
                               {"DESCRPROD", "Descrição", 40, false},  {"Local", "Local", 20, false},
                               {"Controle", "Controle", 12, false},    {"QtdGasta", "Qtde Gasta", 12, true},
                               {"Estoque", "Estoque", 12, true},       {"Saldo", "Saldo", 12, true},
                               {"NCompra", "Comprar", 12, true},
                               {"CODGRUPOPROD", "Cód.Grupo", 10, false}, {"DESCRGRUPOPROD", "Grupo Produto", 25, false},
                               {"COMPLDESC", "Complemento", 20, false}, {"MARCA", "Marca", 15, false},
                               {"LOCALIZACAO", "Localização", 12, false}, {"CODPARCFORN", "Cód.Parc.Forn.Preferencial", 10, true},
                               {"NOMEPARC", "Fornecedor Preferencial", 30, false}};

// The production's time as hours, minutes and seconds: a date and time, or
// the whole number HHMMSS.
QString Hora(const QVariant& v) {
  // A null time gives an empty text.
  if (conv::Nulo(v)) return {};
  const QDateTime dh = v.toDateTime();
  if (v.typeId() == QMetaType::QDateTime && dh.isValid()) return dh.time().toString(QStringLiteral("HH:mm:ss"));
  bool numero = false;
  // Digits are tried before the looser date reading below, so 93005 is split as 9, 30 and 5 and
  // gives 09:30:05.
  const qint64 n = v.toString().trimmed().toLongLong(&numero);
  if (numero) return QStringLiteral("%1:%2:%3").arg(n / 10000, 2, 10, QLatin1Char('0')).arg(n / 100 % 100, 2, 10, QLatin1Char('0'))
                                               .arg(n % 100, 2, 10, QLatin1Char('0'));
  // Text that is neither a number nor a date is returned as it came.
  return dh.isValid() ? dh.time().toString(QStringLiteral("HH:mm:ss")) : v.toString();
}

// The template being printed: its controls that name the header ask it.
TrelResumoMP* atual = nullptr;
const QString kFuncaoCabecalho = QStringLiteral("RESUMOMPEXPR");

}  // namespace relResumoMP

TrelResumoMP::TrelResumoMP(TDmTSI& dm) : dm_(dm) {}
// The function is removed only while it still serves this object. If another object has built a
// template since, that one owns the registration and must keep it.
TrelResumoMP::~TrelResumoMP() {
  if (relResumoMP::atual == this) {
    relResumoMP::atual = nullptr;
    expr::RemoveFuncao(relResumoMP::kFuncaoCabecalho);
  }
}

// Loads the template, attaches the rows and rewrites the controls that mention the header. A
// control on field NUMNOTA of Cabecalho becomes the expression RESUMOMPEXPR(0), and its source
// "Cabecalho.NUMNOTA" is stored at index 0 of expressoes_.
std::unique_ptr<rel::Relatorio> TrelResumoMP::MontaModelo(const QString& textoLayout,
                                                          const QList<resumoMP::LinhaResumo>& linhas, qint64 nuNota) {
  PreparaDados(linhas, nuNota);
  auto r = std::make_unique<rel::Relatorio>();
  rel::CarregaLayout(*r, textoLayout);
  // Only a pointer is handed over; dados_ stays with this object.
  r->dados = dados_.get();
  r->nomeDados = QStringLiteral("MPs");
  // The report engine walks one dataset: a control naming the header is
  // evaluated here over both.
  expressoes_.clear();
  // The index written into a control is its source's position in expressoes_, so the list has to
  // start empty for each template and can't be reordered afterwards.
  for (auto& b : r->bandas)
    for (auto& c : b->controles) {
      QString fonte;
      // An expression is taken as written, while a data control is first turned into the
      // equivalent "dataset.field" text, so both kinds are handled alike from here on.
      if (c->tipo == rel::TipoControle::Expressao) fonte = c->expressao;
      else if ((c->tipo == rel::TipoControle::TextoDados || c->tipo == rel::TipoControle::TextoRico) && !c->conjunto.isEmpty())
        fonte = c->conjunto + QLatin1Char('.') + c->campo;
      // The test ignores case. Controls that don't name the header keep their own way of reading
      // the row dataset.
      if (!fonte.toUpper().contains(QLatin1String("CABECALHO."))) continue;
      c->tipo = rel::TipoControle::Expressao;
      c->expressao = QStringLiteral("%1(%2)").arg(relResumoMP::kFuncaoCabecalho).arg(expressoes_.size());
      expressoes_ << fonte;
    }
  // There is a single pointer and a single function name, so the last object to get here serves
  // all such controls. A template report should be printed before another object builds one.
  relResumoMP::atual = this;
  expr::RegistraFuncao({relResumoMP::kFuncaoCabecalho, QString(), QString(), QStringLiteral("I"),
                        [](const QList<expr::Resultado>& a) {
                          TrelResumoMP* rel = relResumoMP::atual;
                          // A wrong number of arguments becomes -1, which the range test below
                          // turns into an expression error instead of reading outside the list.
                          const int i = a.size() == 1 ? static_cast<int>(a[0].ComoNumero()) : -1;
                          if (!rel || i < 0 || i >= rel->expressoes_.size())
                            return expr::Resultado::DeErro(QStringLiteral("Expressão inválida."));
                          expr::Avaliador av;
                          // With both tables given, one expression can mix header and material
                          // fields. The material fields come from the row the report is on,
                          // because r->dados is this same table.
                          av.DataSets = {rel->cabecalho_.get(), rel->dados_.get()};
                          return av.Avalia(rel->expressoes_.at(i));
                        }});
  return r;
}

// Builds both tables from scratch on each call, so earlier pointers from Cabecalho() and MPs() are
// no longer valid afterwards.
void TrelResumoMP::PreparaDados(const QList<resumoMP::LinhaResumo>& linhas, qint64 nuNota) {
  dados_ = std::make_unique<db::MemoryTable>();
  dados_->setObjectName(QStringLiteral("MPs"));
  // All fields are text, numbers included, because the values are already formatted for printing
  // when they are stored.
  for (const auto& c : relResumoMP::kColunasMP) dados_->FieldDefs.push_back({QLatin1String(c.campo), db::FieldType::String, 60});
  dados_->Open();
  for (const resumoMP::LinhaResumo& l : linhas) {
    dados_->Append();
    // One value per entry of kColunasMP, in its order. Quantities use the product's own number of
    // decimals, and a zero purchase or supplier code is left blank so that the page doesn't show a
    // 0 there.
    const QStringList v{QString::number(l.codProd), l.referencia, l.descrProd,
                        QStringLiteral("%1 %2").arg(l.codLocal).arg(l.local).trimmed(), l.controle.trimmed(),
                        l.qtdGasta.TextoRegional(l.decQtd), l.estoque.TextoRegional(l.decQtd), l.saldo.TextoRegional(l.decQtd),
                        l.comprar.Zero() ? QString() : l.comprar.TextoRegional(l.decQtd),
                        FormataCodigoHierarquico(l.codGrupo, dm_.HierGrupoProd.Largura, dm_.HierGrupoProd.Mascara),
                        l.descrGrupo, l.complDesc, l.marca, l.localizacao,
                        l.codParcForn ? QString::number(l.codParcForn) : QString(), l.nomeParcForn};
    int i = 0;
    // The value is chosen by position and the field by name, so a mismatch between the two lists
    // would put values under the wrong titles without any error.
    for (const auto& c : relResumoMP::kColunasMP) dados_->FieldByName(QLatin1String(c.campo)).SetAsString(v[i++]);
    dados_->Post();
  }
  // After the appends the table stands on its last row; the report has to start from the first.
  dados_->First();
  // The operation type is joined by code and by the change date stored in the note, which picks
  // the version of the type that the note was made with. The left joins keep the header even
  // without a company or type.
  const QVariantMap cab = conv::Linha(
      dm_.dba,
      QStringLiteral("SELECT CAB.CODEMP, EMP.RAZAOABREV, CAB.NUMNOTA, CAB.NUNOTA, CAB.DTMOV, CAB.HRMOV, CAB.CODTIPOPER,"
                     " TPO.DESCROPER FROM TGFCAB CAB LEFT JOIN TSIEMP EMP ON EMP.CODEMP = CAB.CODEMP LEFT JOIN TGFTOP TPO"
                     " ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER WHERE CAB.NUNOTA = :NUNOTA"),
      conv::Nota(nuNota));
  using T = db::FieldType;
  cabecalho_ = std::make_unique<db::MemoryTable>();
  cabecalho_->setObjectName(QStringLiteral("Cabecalho"));
  cabecalho_->FieldDefs = {{QStringLiteral("CODEMP"), T::Integer},      {QStringLiteral("RAZAOABREV"), T::String, 40},
                           {QStringLiteral("NUMNOTA"), T::Integer},     {QStringLiteral("NUNOTA"), T::Integer},
                           {QStringLiteral("DTMOV"), T::Date},          {QStringLiteral("HRMOV"), T::String, 8},
                           {QStringLiteral("CODTIPOPER"), T::Integer},  {QStringLiteral("DESCROPER"), T::String, 40}};
  cabecalho_->Open();
  // When the production isn't found the table stays open with no row.
  if (!cab.isEmpty()) {
    cabecalho_->Append();
    for (const char* c : {"CODEMP", "NUMNOTA", "NUNOTA", "CODTIPOPER"})
      cabecalho_->FieldByName(QLatin1String(c)).SetAsInteger(conv::Inteiro(cab, c));
    for (const char* c : {"RAZAOABREV", "DESCROPER"}) cabecalho_->FieldByName(QLatin1String(c)).SetAsString(conv::Texto(cab, c));
    const QDate dia = conv::DiaDe(cab.value(QStringLiteral("DTMOV")));
    // An invalid date is not written, so the field stays unset.
    if (dia.isValid()) cabecalho_->FieldByName(QStringLiteral("DTMOV")).SetValue(dia);
    cabecalho_->FieldByName(QStringLiteral("HRMOV")).SetAsString(relResumoMP::Hora(cab.value(QStringLiteral("HRMOV"))));
    cabecalho_->Post();
  }
  cabecalho_->First();
}

// Builds the fixed layout. The header texts are written straight into labels from a query of their
// own, so this route needs neither cabecalho_ nor the registered function.
std::unique_ptr<rel::Relatorio> TrelResumoMP::MontaRelatorio(const QList<resumoMP::LinhaResumo>& linhas, qint64 nuNota) {
  PreparaDados(linhas, nuNota);
  const QVariantMap cab = conv::Linha(
      dm_.dba,
      QStringLiteral("SELECT CAB.CODEMP, EMP.RAZAOABREV, CAB.NUMNOTA, CAB.DTMOV, CAB.HRMOV, CAB.CODTIPOPER, TPO.DESCROPER"
                     " FROM TGFCAB CAB LEFT JOIN TSIEMP EMP ON EMP.CODEMP = CAB.CODEMP LEFT JOIN TGFTOP TPO"
                     " ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER WHERE CAB.NUNOTA = :NUNOTA"),
      conv::Nota(nuNota));

  auto r = std::make_unique<rel::Relatorio>();
  r->nome = QStringLiteral("relResumoMP");
  r->titulo = QStringLiteral("Resumo das Matérias-Primas");
  r->papel = QPageSize::Letter;
  r->dados = dados_.get();
  r->nomeDados = QStringLiteral("MPs");
  rel::Banda& topo = r->Adiciona(rel::TipoBanda::CabecalhoPagina, QStringLiteral("bndCabecalho"));
  topo.altura = 96;
  const auto rotulo = [&](rel::Banda& b, const QString& texto, int x, int y, int largura, bool negrito = false) -> rel::Controle& {
    rel::Controle& c = b.Adiciona(rel::TipoControle::Rotulo);
    c.texto = texto;
    c.esquerda = x;
    c.topo = y;
    c.largura = largura;
    c.fonte.negrito = negrito;
    return c;
  };
  rotulo(topo, QStringLiteral("Vex - Produção"), 0, 0, 200, true);
  rotulo(topo, QStringLiteral("Resumo das Matérias-Primas"), 250, 0, 260, true);
  for (auto [dado, texto, y] : {std::tuple{rel::TipoDadoSistema::NumeroPagina, "Página: ", 0},
                                std::tuple{rel::TipoDadoSistema::DataHora, "Emissão:", 16}}) {
    rel::Controle& c = topo.Adiciona(rel::TipoControle::DadoSistema);
    c.dado = dado;
    c.texto = QString::fromUtf8(texto);
    c.alinhamento = rel::Alinhamento::Direita;
    c.alinhaNaBanda = true;
    c.topo = y;
  }

  rotulo(topo, QStringLiteral("Empresa: %1 %2").arg(conv::Inteiro(cab, "CODEMP")).arg(conv::Texto(cab, "RAZAOABREV")), 0, 40, 300);
  rotulo(topo, QStringLiteral("Lote: %1").arg(conv::Inteiro(cab, "NUMNOTA")), 320, 40, 120);
  rotulo(topo, QStringLiteral("Data: ") + conv::DiaDe(cab.value(QStringLiteral("DTMOV"))).toString(QStringLiteral("dd/MM/yyyy")), 0, 58, 150);
  rotulo(topo, QStringLiteral("Hora: ") + relResumoMP::Hora(cab.value(QStringLiteral("HRMOV"))), 170, 58, 120);
  rotulo(topo, QStringLiteral("Tipo de Operação: %1 - %2").arg(conv::Inteiro(cab, "CODTIPOPER")).arg(conv::Texto(cab, "DESCROPER")), 320,
         58, 380);

  rel::Banda& titulos = r->Adiciona(rel::TipoBanda::CabecalhoColunas, QStringLiteral("bndTitulos"));
  rel::Banda& detalhe = r->Adiciona(rel::TipoBanda::Detalhe, QStringLiteral("bndDetalhe"));
  // Measured while the page is still portrait and kept, so that after the turn the columns beyond
  // this width are still tested against the landscape width below.
  const int largura = r->TamanhoPagina().width();
  int x = 1;
  QList<std::pair<QString, int>> postas;
  for (const auto& c : relResumoMP::kColunasMP) {
    // Eight units per character, plus a gap of 10 between columns: Produto takes 9 x 8 = 72 from
    // position 1, so REFERENCIA starts at 83.
    const int w = c.largura * 8;
    if (x + w > largura) {
      if (r->orientacao == QPageLayout::Portrait) {
        r->orientacao = QPageLayout::Landscape;
      }
      // Stops at the first column that doesn't fit, so the later ones are left out too, even a
      // narrower one that would fit.
      if (x + w > r->TamanhoPagina().width()) break;
    }
    rel::Controle& t = rotulo(titulos, QString::fromUtf8(c.rotulo), x, 0, w, true);
    if (c.numero) t.alinhamento = rel::Alinhamento::Direita;
    // Title and data control share position, width and alignment, which keeps the values under
    // their titles.
    rel::Controle& d = detalhe.Adiciona(rel::TipoControle::TextoDados, QLatin1String(c.campo));
    d.conjunto = QStringLiteral("MPs");
    d.campo = QLatin1String(c.campo);
    d.esquerda = x;
    d.largura = w;
    if (c.numero) d.alinhamento = rel::Alinhamento::Direita;
    x += w + 10;
  }
  return r;
}

// Printer and preview are replaceable functions, and an unset one means that nothing happens. The
// report lives only until this method returns.
void TrelResumoMP::ImprimeResumo(const QList<resumoMP::LinhaResumo>& linhas, bool imprime, qint64 nuNota) {
  std::unique_ptr<rel::Relatorio> r = MontaRelatorio(linhas, nuNota);
  if (imprime) {
    if (TdmRelatImpressao::Impressora) TdmRelatImpressao::Impressora(*r);
  } else if (TdmRelatImpressao::ExibePreview) {
    TdmRelatImpressao::ExibePreview(*r);
  }
}

// Same ending as ImprimeResumo, but for a template; the header function stays registered after the
// call, until this object is destroyed or another takes over.
void TrelResumoMP::ImprimeModelo(const QString& textoLayout, const QList<resumoMP::LinhaResumo>& linhas, bool imprime,
                                 qint64 nuNota) {
  std::unique_ptr<rel::Relatorio> r = MontaModelo(textoLayout, linhas, nuNota);
  if (imprime) {
    if (TdmRelatImpressao::Impressora) TdmRelatImpressao::Impressora(*r);
  } else if (TdmRelatImpressao::ExibePreview) {
    TdmRelatImpressao::ExibePreview(*r);
  }
}
