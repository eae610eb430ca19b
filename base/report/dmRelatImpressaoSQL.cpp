// Query assembly of the report engine: the SELECT list, tables and joins out
// of the field dictionary, the company-visibility markers, the filters,
// GROUP BY and ORDER BY.
#include <QRegularExpression>

#include "base/DmTSI.h"
#include "base/forms/frmMensagemPadrao.h"
#include "base/frmFiltros.h"
#include "base/montaWhere.h"
#include "base/report/defRelatorio.h"
#include "base/report/dmRelatImpressao.h"
#include "base/security/frmSenhaGerenteEstoque.h"
#include "base/servicos/IDmEst.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"
#include "platform/ui/Dialogs.h"

namespace {

// A column missing from the result reads as empty text, so the dictionary columns read this way
// are optional.
QString riTexto(db::Query& q, const char* campo) {
  db::Field* f = q.FindField(QString::fromLatin1(campo));
  return f ? f->AsString() : QString();
}

// The FROM entries of a TABELAS text: split at line breaks and commas, a
// "(nolock)" hint dropped, each entry trimmed.
QStringList riEntradasTabelas(const QString& tabelas) {
  QStringList r;
  for (QString e : tabelas.split(QRegularExpression(QStringLiteral("[\r\n,]+")))) {
    e.remove(QStringLiteral("(nolock)"), Qt::CaseInsensitive);
    // Collapsing the blanks lets entries that differ only in spacing count as one table, and
    // leaves a single space between name and alias. "TGFPRO  PRO (nolock)" ends as "TGFPRO PRO".
    e = e.simplified();
    if (!e.isEmpty()) r << e;
  }
  return r;
}

// The comparison is exact, letter case included, and the first occurrence keeps its place.
void riAdicionaUnico(QStringList& lista, const QString& item) {
  if (!lista.contains(item)) lista << item;
}

}  // namespace

QStringList TdmRelatImpressao::EntradasTabelas(const QString& tabelas) { return riEntradasTabelas(tabelas); }

// Copies the current row of queTSIRHI, so the caller must have checked that there is one. The code
// columns are trimmed because they are compared whole: a padded "$ " would not match the "$" that
// MascaraDoCampo tests for.
void TdmRelatImpressao::LeCampo(TCampoRelatorio& c) {
  c.existe = true;
  c.descricao = riTexto(*queTSIRHI, "DESCRICAO");
  c.tipo = riTexto(*queTSIRHI, "TIPO").trimmed();
  c.mascara = riTexto(*queTSIRHI, "MASCARA");
  c.expressao = riTexto(*queTSIRHI, "EXPRESSAO");
  c.tabelas = riTexto(*queTSIRHI, "TABELAS");
  c.ligacao = riTexto(*queTSIRHI, "LIGACAO");
  c.totaliza = riTexto(*queTSIRHI, "TOTALIZA").trimmed();
  c.zerarNaQuebra = riTexto(*queTSIRHI, "ZERARNAQUEBRA").trimmed();
  c.tamanho = static_cast<int>(queTSIRHI->FieldByName(QStringLiteral("TAMANHO")).AsInteger());
  c.alinhamento = static_cast<int>(queTSIRHI->FieldByName(QStringLiteral("ALINHAMENTO")).AsInteger());
}

// Loads the dictionary row of a label into campo_, which AdicionaCampo then works on. Asking again
// for the label already loaded costs no query. A label that is not found leaves campo_ blank, so a
// following AdicionaCampo does nothing.
bool TdmRelatImpressao::LocalizaCampo(const QString& rotulo) {
  if (queTSIRHI->Active() && campo_.existe && campo_.descricao == rotulo) return true;
  queTSIRHI->Close();
  queTSIRHI->ParamByName(QStringLiteral("PROGRAMA")).SetAsString(Tipo);
  queTSIRHI->ParamByName(QStringLiteral("DESCRICAO")).SetAsString(rotulo);
  queTSIRHI->Open();
  campo_ = TCampoRelatorio();
  if (queTSIRHI->Eof()) return false;
  LeCampo(campo_);
  return true;
}

// Adds the field held in campo_, not one looked up by rotulo. The label NAOREGISTRA brings only
// tables and joins, for fields used in a filter but not selected. Rotulos, Selecao, Mascaras and
// Visiveis must grow together, because ORDER BY positions and the column set-up in Query1AfterOpen
// go by index.
void TdmRelatImpressao::AdicionaCampo(const QString& rotulo, bool& agregado) {
  if (!campo_.existe || campo_.expressao.trimmed().isEmpty()) return;
  const bool registra = rotulo != QLatin1String("NAOREGISTRA");
  if (registra) {
    Rotulos << rotulo;
    Selecao << campo_.expressao + QStringLiteral(" As \"") + campo_.descricao + QLatin1Char('"');
  }
  const QString e = campo_.expressao.toUpper();
  const bool subSelect = e.contains(QLatin1String("SELECT"));
  // The test is on the text of the expression: SUM(ITE.QTDNEG) marks the query as aggregated,
  // while PRO.CODPROD is listed for GROUP BY. An expression containing SELECT does neither, as its
  // aggregate may belong to the subquery.
  if (e.contains(QLatin1String("SUM(")) || e.contains(QLatin1String("AVG(")) || e.contains(QLatin1String("MIN(")) ||
      e.contains(QLatin1String("COUNT(")) || e.contains(QLatin1String("MAX("))) {
    if (!subSelect) agregado = true;
  } else if (!subSelect && registra) {
    Agrupamento << campo_.expressao;
  }
  if (registra) {
    Mascaras << MascaraDoCampo(campo_.tipo, campo_.mascara);
    // An @ in the mask hides the column, and MascaraDoCampo keeps just the part before it:
    // "0.00@X" gives the mask 0.00 and a hidden column.
    Visiveis << (campo_.mascara.contains(QLatin1Char('@')) ? QStringLiteral("N") : QStringLiteral("S"));
  }
  const QStringList entradas = EntradasTabelas(campo_.tabelas);
  for (const QString& entrada : entradas) {
    if (entrada.trimmed().isEmpty() || Tabelas.contains(entrada)) continue;
    Tabelas << entrada;
    const QString tabela = entrada.section(QLatin1Char(' '), 0, 0);
    // Notes which table and alias the visibility rewrite has to cover: "TGFPRO PRO" gives
    // TGFPRO=PRO, and an entry without alias gives TGFPRO= with nothing after it. User 0 gets no
    // pairs.
    if (dm_.CodUsuLogado != 0 && TDmTSI::TabelaCertificavel(tabela.toUpper())) {
      const int branco = entrada.indexOf(QLatin1Char(' '));
      const QString resto = branco < 0 ? QString() : entrada.mid(branco + 1).trimmed();
      ParesCertificacao << tabela + QLatin1Char('=') + resto;
    }
  }
  for (const QString& l : LinhasMemo(campo_.ligacao)) riAdicionaUnico(Ligacoes, l.trimmed());
}

// The order of the cases matters. The two & names are replaced by the hierarchy masks first, then
// an @ cuts the mask, and the currency format applies only when the dictionary gives no mask at
// all. A mask that starts with @ therefore yields an empty one, even for type $.
QString TdmRelatImpressao::MascaraDoCampo(const QString& tipo, const QString& mascara) const {
  // Puts a hierarchy mask, cut to 31 characters, into a quoted section with a digit section after
  // it: 9.99 becomes "9.99&" #########.
  auto codigo = [](const QString& m) {
    return QLatin1Char('"') + m.left(31) + QStringLiteral("&\" #########");
  };
  if (mascara == QLatin1String("&GrupoProduto")) return codigo(dm_.HierGrupoProd.Mascara);
  if (mascara == QLatin1String("&Local")) return codigo(dm_.HierLocal.Mascara);
  const int arroba = mascara.indexOf(QLatin1Char('@'));
  if (arroba >= 0) return mascara.left(arroba);
  if (!mascara.isEmpty()) return mascara;
  if (tipo == QLatin1String("$"))
    return QStringLiteral("'") + os::Regional().CurrencyString + QStringLiteral(" '###, ###, ###, ##0.00");
  return QString();
}

// Adds restrictions that depend on the report type; other types pass through unchanged. MontaSQL
// calls it after emptying Ligacoes and before adding the fields, so these conditions stand first
// in the WHERE.
void TdmRelatImpressao::AplicaFiltrosFixos() {
  if (Tipo == QLatin1String("FINRMOBA")) {
    CarregaContasSelecionadas(QStringLiteral("RELFORMCADASTROMOVBANCC"));
  } else if (Tipo == QLatin1String("FINRFFIN")) {
    CarregaContasSelecionadas(QStringLiteral("RELFORMCADASTROFINANCEIROC"));
    RestringeRecDesp();
  } else if (Tipo == QLatin1String("METRMET")) {
    // Being a seller is decided by TGFVEN alone. A seller must authorise:
    // a cancelled authorisation (-1) and 0 stop the run.
    if (dm_.CodUsuLogado == 0) return;
    if (VendedorDoUsuario(dm_, dm_.CodUsuLogado) == 0) return;
    const int vendedor = AutorizaVendedor();
    if (vendedor == -1 || vendedor == 0) throw Exception(QStringLiteral("Relatório cancelado a pedido do usuário."));
    // For seller 7 this adds MET.CODVEND = 7. It brings no table along, so the alias MET has to
    // come from the fields of the report.
    riAdicionaUnico(Ligacoes, QStringLiteral("MET.CODVEND = ") + QString::number(vendedor));
  }
}

// The list is held by reference outside this object. It is emptied before loading so that accounts
// picked for an earlier report do not stay in it.
void TdmRelatImpressao::CarregaContasSelecionadas(const QString& chave) {
  QStringList& contas = ContasSelecionadasRelatorio();
  contas.clear();
  dm_.CarregarConfiguracao(dm_.CodUsuLogado, chave.toUpper(), contas);
}

void TdmRelatImpressao::RestringeRecDesp() {
  queTSIUSU->Close();
  queTSIUSU->ParamByName(QStringLiteral("CODUSU")).SetAsInteger(dm_.CodUsuLogado);
  queTSIUSU->Open();
  const QString acesso = riTexto(*queTSIUSU, "CONTACESSO");
  queTSIUSU->Close();
  // R in the access text excludes the rows with RECDESP 1 and D those with -1; both letters
  // together exclude both.
  if (acesso.contains(QLatin1Char('R'))) riAdicionaUnico(Ligacoes, QStringLiteral("FIN.RECDESP <> 1"));
  if (acesso.contains(QLatin1Char('D'))) riAdicionaUnico(Ligacoes, QStringLiteral("FIN.RECDESP <> -1"));
}

// Form N orders by position in the select list, D by label in double quotes and other values by
// label in single quotes. With labels Código, Nome, Valor and the order Valor, Código, form N
// gives ORDER BY 3, 1.
QStringList TdmRelatImpressao::MontaOrderBy(const QStringList& ordem, const QStringList& rotulos, char forma) {
  QStringList linhas;
  if (ordem.isEmpty()) return linhas;
  QString clausula = QStringLiteral(" ORDER BY ");
  bool primeiro = true;
  for (const QString& rotulo : ordem) {
    QString item;
    if (forma == 'N') {
      const int p = rotulos.indexOf(rotulo);
      // A label outside the select list orders nothing (as a constant would).
      if (p < 0) continue;
      item = QString::number(p + 1);
    } else {
      const QChar aspa = forma == 'D' ? QLatin1Char('"') : QLatin1Char('\'');
      item = aspa + rotulo + aspa;
    }
    if (!primeiro) clausula += QStringLiteral(", ");
    clausula += item;
    primeiro = false;
    // Long clauses are split over several lines. The next line then starts with the comma, which
    // is still valid once the lines are joined.
    if (clausula.size() > 200) {
      linhas << clausula;
      clausula.clear();
    }
  }
  // When no label was usable, no clause is returned, since a bare ORDER BY would be a syntax
  // error.
  if (primeiro) return {};
  if (!clausula.isEmpty()) linhas << clausula;
  return linhas;
}

// Builds the statement in stages that rely on each other: fields fill the lists, filter labels add
// further tables, and only then are FROM and WHERE written. Filters, grouping and ordering follow,
// then the visibility rewrite and the opening. It returns true or throws.
bool TdmRelatImpressao::MontaSQL(bool pedeVariaveis, const QString& valorFiltro) {
  Selecao.clear();
  Agrupamento.clear();
  Tabelas.clear();
  Ligacoes.clear();
  ParesCertificacao.clear();
  Rotulos.clear();
  Mascaras.clear();
  Visiveis.clear();
  FiltrosResolvidos.clear();
  TextoCertificacao.clear();

  AplicaFiltrosFixos();
  bool agregado = false;
  // A label the dictionary lacks is skipped, so Rotulos can be shorter than the chosen list.
  // Positions must therefore be counted in Rotulos.
  for (const QString& rotulo : EscolhidosOriginais) {
    LocalizaCampo(rotulo);
    AdicionaCampo(rotulo, agregado);
  }
  Query1->Close();
  Query1->SQL.clear();
  QStringList sql;
  sql << LinhaSelectRelatorio(Distinct, QtdLinhas, dm_.AceitaLimiteLinhas, false);
  for (int i = 0; i < Selecao.size(); ++i)
    sql << Selecao[i] + (i + 1 < Selecao.size() ? QStringLiteral(",") : QStringLiteral(" "));

  // Has to come before the loop below, which reads FiltrosResolvidos to find the tables the
  // filters need.
  PedeVariaveis(pedeVariaveis, valorFiltro);

  // Every label a filter line names brings its tables and joins.
  static const QRegularExpression entreDoisPontos(QStringLiteral(":([^:]+):"));
  // A line such as ":Cód. Prod.: = 10" yields the label Cód. Prod. Text that merely sits between
  // colons, like the 30 in 10:30:00, is ignored unless the dictionary has such a label.
  for (const QString& linha : FiltrosResolvidos) {
    auto it = entreDoisPontos.globalMatch(linha);
    while (it.hasNext()) {
      const QString rotulo = it.next().captured(1);
      if (LocalizaCampo(rotulo)) AdicionaCampo(QStringLiteral("NAOREGISTRA"), agregado);
    }
  }
  bool primeira = true;
  for (const QString& t : Tabelas) {
    if (t.trimmed().isEmpty()) continue;
    sql << (primeira ? QStringLiteral("FROM ") : QStringLiteral(", ")) + t;
    primeira = false;
  }
  for (int i = 0; i < Ligacoes.size(); ++i)
    sql << (i == 0 ? QStringLiteral("WHERE ") : QStringLiteral("AND ")) + Ligacoes[i];
  if (dm_.CodUsuLogado != 0) {
    TextoCertificacao = QStringLiteral("/* INICIO CERTIFICACAO ");
    for (const QString& par : ParesCertificacao) TextoCertificacao += par + QStringLiteral(", ");
    TextoCertificacao += QStringLiteral("*/");
    // Keeps a WHERE in front of the markers even without joins, so that a condition put between
    // them can start with AND.
    if (Ligacoes.isEmpty()) sql << QStringLiteral("WHERE 1 = 1");
    sql << TextoCertificacao << QStringLiteral("/* FIM CERTIFICACAO */");
  }
  const QStringList orderBy = MontaOrderBy(Ordem, Rotulos, 'N');
  Query1->SQL = sql;

  // Filters: the resolved lines become conditions with bound values; a
  // restriction handed in by code replaces them.
  if (!filtroCodigo_.isEmpty()) {
    AplicaFiltrosQuery(*Query1, {filtroCodigo_}, parametrosCodigo_);
  } else if (FiltrosResolvidos == QStringList{QStringLiteral("1 = 0")}) {
    // This single condition is false for all rows and has no labels or values to resolve, so it
    // goes in without montaWhere_.
    AplicaFiltrosQuery(*Query1, FiltrosResolvidos, {});
  } else if (!FiltrosResolvidos.isEmpty()) {
    montaWhere_->SetQuery(Query1);
    montaWhere_->DataSetPesquisa = queDisponiveis;
    montaWhere_->Condicao = FiltrosResolvidos;
    // Markers are replaced in the conditions before MontaFiltros runs, as its Filtros and
    // Parametros are what goes into the query.
    montaWhere_->SubstituiMarcadores(Marcadores);
    montaWhere_->MontaFiltros();
    AplicaFiltrosQuery(*Query1, montaWhere_->Filtros, montaWhere_->Parametros);
  }
  // Grouping is needed only when aggregates and plain columns are mixed. It is appended after the
  // filters because GROUP BY must follow the WHERE conditions.
  if (agregado && !Agrupamento.isEmpty()) {
    for (int i = 0; i < Agrupamento.size(); ++i)
      Query1->SQL << (i == 0 ? QStringLiteral("Group by ") : QStringLiteral(", ")) + Agrupamento[i];
  }
  Query1->SQL << orderBy;
  AplicaLimiteLinhas(Query1->SQL, QtdLinhas, dm_.AceitaLimiteLinhas);

  PedeVariaveisDinamicas();
  // Without prompting, parameters with DAT in their name, in either letter case, receive the
  // server's date, for example DATINI.
  if (!pedeVariaveis) {
    db::Params& ps = Query1->Params();
    for (int i = 0; i < ps.Count(); ++i)
      if (ps[i].Name.toUpper().contains(QLatin1String("DAT"))) ps[i].SetAsDateTime(dm_.DataServidor());
  }
  // The company-visibility rewrite; a failure refuses the run.
  if (!TextoCertificacao.trimmed().isEmpty()) dm_.CertificaQuery(*Query1, dm_.CodUsuLogado);
  // Checked after the last change to the text, so the test sees the statement that will actually
  // be opened.
  if (!ComandoSomenteLeitura(Query1->SQL.join(QLatin1Char('\n'))))
    throw Exception(QStringLiteral("Erro na execução da consulta."));

  // The query runs once: its failure comes back from the wait window's
  // worker and goes on to the caller after the engine's own message.
  try {
    AbreDataSetAguardandoOuLanca(*Query1);
  } catch (const std::exception&) {
    ui::ShowMessage(FiltrosResolvidos.isEmpty()
                        ? QStringLiteral("Erro na execução da consulta.")
                        : QStringLiteral("Verifique seus filtros, pois não foi possível executar a consulta."));
    throw;
  }
  // The stock reports ask their balance date and movement period again.
  if (Tipo == QLatin1String("ESTRPRO") || Tipo == QLatin1String("ESTRCIT")) {
    TDmEst& est = RegistroDmEst::Instancia();
    // Reached only after the query has opened; a failed run leaves these values as they were in
    // the shared instance.
    est.DataSaldo = 0;
    est.DataIniMov = 0;
    est.DataFimMov = 0;
  }
  return true;
}

// Ties the result columns back to the lists filled by AdicionaCampo. Names are matched without
// regard to letter case, the first match wins, and a column without a label is hidden.
void TdmRelatImpressao::Query1AfterOpen(db::DataSet& ds) {
  for (int i = 0; i < ds.FieldCount(); ++i) {
    db::Field& f = ds.Fields(i);
    int p = -1;
    for (int k = 0; k < Rotulos.size() && p < 0; ++k)
      if (Rotulos[k].compare(f.FieldName(), Qt::CaseInsensitive) == 0) p = k;
    if (p < 0) {
      f.Visible = false;
      continue;
    }
    // The column's title is the label as the dictionary writes it (the
    // database may hand the name back in another letter case).
    f.DisplayLabel = Rotulos[p];
    const QString mascara = Mascaras.value(p);
    if (!mascara.isEmpty()) {
      // Text columns take the mask as an edit mask, the others as a display format. An empty mask
      // leaves the field's own formatting alone.
      switch (f.DataType()) {
        case db::FieldType::String:
        case db::FieldType::Memo:
          f.EditMask = mascara;
          break;
        default:
          f.DisplayFormat = mascara;
      }
    }
    f.Visible = Visiveis.value(p) == QLatin1String("S");
  }
}
