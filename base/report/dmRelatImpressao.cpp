// Entry points of the report engine, the variables and filters of a run, the
// marker table, the report events and print by code.
#include "base/report/dmRelatImpressao.h"

#include <QCoreApplication>
#include <QPointer>
#include <QPrinter>
#include <QRegularExpression>
#include <optional>

#include "base/DmTSI.h"
#include "base/frmFiltros.h"
#include "base/montaWhere.h"
#include "base/report/defRelatorio.h"
#include "base/report/dmTqrEval.h"
#include "base/report/contasBancarias.h"
#include "base/report/funcoesNegocio.h"
#include "base/report/funcoesRelatorio.h"
#include "base/report/qrPrev.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Aliases.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "platform/report/Motor.h"
#include "platform/report/Saidas.h"

namespace {

// A column the dataset lacks reads as an empty string, the same as an empty column, so the callers
// need no separate check for definitions that carry fewer columns.
QString riTextoDef(db::DataSet& ds, const char* campo) {
  db::Field* f = ds.FindField(QString::fromLatin1(campo));
  return f ? f->AsString() : QString();
}

// The text is appended as one line even when it is empty, which is why the constructor clears the
// SQL of Query1 right after creating it.
db::Query* riNovaQuery(QObject* dono, db::Connection& c, const char* nome, const QString& sql) {
  auto* q = new db::Query(dono, &c);
  q->setObjectName(QString::fromLatin1(nome));
  q->SQL << sql;
  return q;
}

// The callers' restriction forms: "ALIAS.COLUMN = n" or "ALIAS.COLUMN IN(n, ...)".
const QRegularExpression& riFormaFiltroCodigo() {
  // Groups 1 and 2 are the alias and the column; group 3 is the number after "=", group 4 the list
  // inside IN(...). One of the last two is empty: "FIN.NUFIN IN(10, 20)" gives FIN, NUFIN, nothing
  // and "10, 20". The anchors at both ends reject text before or after the condition.
  static const QRegularExpression re(
      QStringLiteral("^\\s*([A-Za-z_][A-Za-z0-9_]*)\\.([A-Za-z_][A-Za-z0-9_]*)\\s*(?:=\\s*(-?\\d+)|IN\\s*\\(\\s*(-?\\d+(?:\\s*,\\s*-?\\d+)*)\\s*\\))\\s*$"),
      QRegularExpression::CaseInsensitiveOption);
  return re;
}

}  // namespace

QStringList& ContasSelecionadasRelatorio() { return ListaContasSelecionadas(); }

namespace {
// The engine whose report is being shown: the preview's print button prints
// through it, so that the print is logged like any other.
QPointer<TdmRelatImpressao>& riEmExecucao() {
  // A QPointer turns null when its engine is destroyed, so LigaJanelaPrevia then finds no engine
  // instead of a dangling address.
  static QPointer<TdmRelatImpressao> motor;
  return motor;
}
TdmRelatImpressao* RelatorioEmExecucao() { return riEmExecucao().data(); }
}  // namespace

// Until LigaJanelaPrevia installs the window, a preview runs the whole report into a document that
// is thrown away: the report events still fire, but nothing is shown.
std::function<void(rel::Relatorio&)> TdmRelatImpressao::ExibePreview = [](rel::Relatorio& r) {
  rel::Documento nada;
  rel::Motor(r).Imprime(nada);
};

void TdmRelatImpressao::LigaJanelaPrevia() {
  ExibePreview = [](rel::Relatorio& r) {
    // The engine prints (and logs) its own report; a report made elsewhere
    // (a quick listing, labels) goes to the printer as it is.
    TdmRelatImpressao* motor = RelatorioEmExecucao();
    // ExecutaSaida sets the running engine and nothing resets it after the run, so it may still be
    // the engine of an earlier report. Comparing the addresses of the reports keeps that engine
    // from printing its own report in place of the one on screen.
    if (motor && motor->Relatorio() != &r) motor = nullptr;
    // The print callback holds the report by reference, so the report has to live for as long as
    // the window can call it.
    TQRStandardPreview::Exibe(r, nullptr, [motor, &r] {
      if (motor)
        motor->ImprimeNaImpressora();
      else
        Impressora(r);
    });
  };
}

std::function<void(rel::Relatorio&)> TdmRelatImpressao::Impressora = [](rel::Relatorio& r) {
  QPrinter impressora;
  rel::SaidaDispositivo saida(impressora);
  rel::Motor(r).Imprime(saida);
};

std::function<void(db::Connection&)> TdmRelatImpressao::ConectaMoodle = [](db::Connection& c) {
  c.Open(db::AliasParams(QStringLiteral("Moodle")));
};

// The connection object is created on first use and kept; a later call reconnects it only if it is
// closed. It belongs to the engine, so the reference is valid no longer than the engine.
db::Connection& TdmRelatImpressao::BaseMoodle() {
  if (!dbaMoodle_) dbaMoodle_ = std::make_unique<db::Connection>(QStringLiteral("dbnMoodle"));
  if (!dbaMoodle_->Connected()) ConectaMoodle(*dbaMoodle_);
  return *dbaMoodle_;
}

std::function<std::unique_ptr<TfrmFRVar>()> TdmRelatImpressao::NovoDialogoVariaveis = [] {
  return std::make_unique<TfrmFRVar>();
};

TdmRelatImpressao::TdmRelatImpressao(TDmTSI& dm, QObject* dono) : QObject(dono), dm_(dm) {
  setObjectName(QStringLiteral("dmRelatImpressao"));
  TipoSaida.clear();
  DiretorioTrabalho = dm_.DiretorioTemporario();
  if (!DiretorioTrabalho.endsWith(QLatin1Char('\\')) && !DiretorioTrabalho.endsWith(QLatin1Char('/')))
    DiretorioTrabalho += QLatin1Char('/');
  Query1 = riNovaQuery(this, dm_.dba, "Query1", QString());
  Query1->SQL.clear();
  Query1->AfterOpen = [this](db::DataSet& ds) { Query1AfterOpen(ds); };
  queTSIRHI = riNovaQuery(this, dm_.dba, "queTSIRHI",
                        QStringLiteral("SELECT * FROM TSIRHI WHERE PROGRAMA = :PROGRAMA AND DESCRICAO = :DESCRICAO"));
  queDisponiveis = riNovaQuery(
      this, dm_.dba, "queDisponiveis",
      QStringLiteral("SELECT CODUNI, CODCAMPOPAI, CODCAMPO, SOHIERARQUIA, DESCRICAO, TAMANHO, TIPO, TOTALIZA, EXPRESSAO "
                     "FROM TSIRHI WHERE PROGRAMA = :PROGRAMA AND CODCAMPOPAI <> 0 ORDER BY CODCAMPOPAI, DESCRICAO"));
  queIMPAGENDA = riNovaQuery(this, dm_.dba, "queIMPAGENDA",
                           QStringLiteral("SELECT CODREL, TIPO, NOME, RESUMO, ORIENTACAO, TIPOFONTE, TAMFONTE, "
                                          "PERSONALIZADO, CODEMP, ESCOLHIDOS, ORDEM, FILTROS, PARAMSGEN, LISTA1, LISTA2, "
                                          "LISTA3, LISTA4 FROM TSIIMP WHERE CODREL = :CODREL AND CODEMP = :CODEMP"));
  queTSIIMPLay = riNovaQuery(this, dm_.dba, "queTSIIMPLay",
                           QStringLiteral("SELECT TIPO, NOME, GRAFIC, CODEMP FROM VSIIMPGRAF WHERE TIPO = :TIPO AND "
                                          "NOME = :NOME AND CODEMP = :CODEMP"));
  queTSIUSU = riNovaQuery(this, dm_.dba, "queTSIUSU", QStringLiteral("SELECT CONTACESSO FROM TSIUSU WHERE CODUSU = :CODUSU"));
  CarregaMarcadores(Marcadores);
  dmTqrEval();
  montaWhere_ = std::make_unique<TMontaWhere>();
  montaWhere_->DataSetPesquisa = queDisponiveis;
}

TdmRelatImpressao::~TdmRelatImpressao() {
  // The current dialog is a global pointer, and the dialog dies with this object. It is reset only
  // when it still points here, since another engine may have put its own dialog there meanwhile.
  if (varFiltros_ && FRVarAtual() == varFiltros_.get()) SetaFRVarAtual(nullptr);
  // The report query goes before the connection it may be using.
  delete Query1;
  // Query1 is a child of this object, and QObject deletes its children after the members of the
  // derived class are gone, dbaMoodle_ among them. That would be too late for a query still
  // attached to that connection, hence the deletion by hand.
  Query1 = nullptr;
}

// ---- definition ----------------------------------------------------------------------------

void TdmRelatImpressao::CarregaDefinicao(db::DataSet& def) {
  // Reads the current row of the definition into the members that the later steps use. It
  // overwrites nearly all of them, so a caller's own values must be set after it, as MontaConsulta
  // does.
  Tipo = riTextoDef(def, "TIPO").trimmed();
  CodRel = static_cast<int>(def.FieldByName(QStringLiteral("CODREL")).AsInteger());
  queTSIRHI->Close();
  queDisponiveis->Close();
  queDisponiveis->ParamByName(QStringLiteral("PROGRAMA")).SetAsString(Tipo);
  queDisponiveis->Open();
  montaWhere_->DataSetPesquisa = queDisponiveis;
  // Drops the field found by the last lookup, which may belong to the family of the previous
  // report.
  campo_ = TCampoRelatorio();

  EscolhidosOriginais = LinhasMemo(riTextoDef(def, "ESCOLHIDOS"));
  Escolhidos = EscolhidosOriginais;
  Ordem = LinhasMemo(riTextoDef(def, "ORDEM"));
  NomeRelatorio = riTextoDef(def, "NOME");
  Personalizado = riTextoDef(def, "PERSONALIZADO").trimmed() == QLatin1String("S");
  const QString resumo = riTextoDef(def, "RESUMO");
  Contagem = ResumoTemOpcao(resumo, QLatin1Char('C'));
  Totais = ResumoTemOpcao(resumo, QLatin1Char('T'));
  Detalhes = ResumoTemOpcao(resumo, QLatin1Char('D'));
  Reimprime = ResumoTemOpcao(resumo, QLatin1Char('Q'));
  FiltrosNoTitulo = ResumoTemOpcao(resumo, QLatin1Char('F'));
  Ficha = ResumoTemOpcao(resumo, QLatin1Char('A'));
  Distinct = ResumoTemOpcao(resumo, QLatin1Char('S'));
  SalvaPaginas = ResumoTemOpcao(resumo, QLatin1Char('P'));
  // The leading :: picks the free function; without it the name would mean the member being
  // assigned.
  NiveisQuebra = ::NiveisQuebra(resumo);
  for (int n = 0; n < 4; ++n) {
    // The break fields are the first entries of the order. With two levels and the order A, B, C
    // the result is A, B and two empty names; value() also gives an empty name when the order is
    // shorter than the number of levels.
    CamposQuebra[n] = n < NiveisQuebra ? Ordem.value(n) : QString();
    Listas[n] = LinhasMemo(riTextoDef(def, QStringLiteral("LISTA%1").arg(n + 1).toLatin1().constData()));
  }
  ParamsGen = riTextoDef(def, "PARAMSGEN");
  const TParamsGen p = LeParamsGen(ParamsGen);
  for (int n = 0; n < 4; ++n) SaltaPagina[n] = p.SaltaPagina[n];
  ImprimirLogomarca = p.ImprimirLogomarca;
  AmpliadoLogomarca = p.AmpliadoLogomarca;
  AlturaLogomarca = p.AlturaLogomarca;
  LarguraLogomarca = p.LarguraLogomarca;
  DistanciaLogomarca = p.DistanciaLogomarca;
  QtdLinhas = p.QtdLinhas;
  PathLogomarca = p.PathLogomarca;
  Orientacao = riTextoDef(def, "ORIENTACAO");
  TipoFonte = riTextoDef(def, "TIPOFONTE");
  TamFonte = riTextoDef(def, "TAMFONTE").toInt();
  FiltrosDigitados = LinhasMemo(riTextoDef(def, "FILTROS"));
}

// Checks the lists as they stand at the call, so it runs after CarregaDefinicao and any
// replacement of them, and before MontaSQL. Sixteen order fields pass, seventeen raise.
void TdmRelatImpressao::ValidaCampos() {
  if (Escolhidos.isEmpty())
    throw Exception(QStringLiteral("Nenhum campo foi escolhido em \"Detalhes\" para o relatório."));
  if (Ordem.size() > 16)
    throw Exception(QStringLiteral("O banco de dados não aceita mais de dezesseis campos para ordenação."));
}

// ---- variables and filters -----------------------------------------------------------------

TfrmFRVar& TdmRelatImpressao::DialogoFiltros() {
  // The dialog is created once and keeps its state between runs. It is made the current one on
  // each call, because another engine may have taken that place since.
  if (!varFiltros_) varFiltros_ = NovoDialogoVariaveis();
  SetaFRVarAtual(varFiltros_.get());
  return *varFiltros_;
}

// Fills the filters of the run. When asking, a restriction from the caller ends the work early;
// otherwise the dialog resolves the typed lines, and cancelling it raises, which stops the run.
// When not asking, a report that has filters gets a condition that matches no row.
void TdmRelatImpressao::PedeVariaveis(bool pede, const QString& valorFiltro) {
  TfrmFRVar& dlg = DialogoFiltros();
  if (pede) {
    dlg.setWindowTitle(QStringLiteral("Variáveis - ") + NomeRelatorio);
    // The caller's value takes the place of the marker in both lists before the dialog sees them:
    // with "42", "X = [CODIGO_BEM]" becomes "X = 42". With a restriction present the value is
    // ignored, which lets VisualizaComFiltro pass the same text in both roles.
    if (!valorFiltro.isEmpty() && filtroCodigo_.isEmpty()) {
      for (QString& l : FiltrosDigitados) l.replace(QStringLiteral("[CODIGO_BEM]"), valorFiltro);
      for (QString& l : FiltrosResolvidos) l.replace(QStringLiteral("[CODIGO_BEM]"), valorFiltro);
    }
    if (!filtroCodigo_.isEmpty()) return;  // the restriction handed in replaces the typed lines
    queTSIRHI->Close();
    queTSIRHI->ParamByName(QStringLiteral("PROGRAMA")).SetAsString(Tipo);
    campo_ = TCampoRelatorio();
    // The dialog gets a copy, so FiltrosDigitados keeps the lines as the definition holds them.
    QStringList digitados = FiltrosDigitados;
    db::Query tipos(nullptr, &dm_.dba);
    tipos.SQL = SQLTipoCampoFamilia();
    tipos.ParamByName(QStringLiteral("PROGRAMA")).SetAsString(Tipo);
    if (!dlg.SubstituiVariaveisFiltro(Query1, FiltrosResolvidos, digitados, nullptr, &tipos))
      throw Exception(QStringLiteral("Relatório cancelado a pedido do usuário."));
    AjustaDatasFiltro(FiltrosResolvidos);
  } else if (!FiltrosDigitados.isEmpty() || !filtroCodigo_.isEmpty()) {
    // Without answers the variables in the filters have no values, so the query is built to return
    // no rows. The caller's restriction is dropped too, leaving this as the condition.
    FiltrosResolvidos = QStringList{QStringLiteral("1 = 0")};
    filtroCodigo_.clear();
    parametrosCodigo_.clear();
  }
}

// Strips the quotes, and the LIKE wildcards, around values marked with #: "X = '#a/b#'" becomes "X
// = #a/b#", and "'%#a/b#%'" becomes "#a/b#". Lines without a slash are taken to hold no date and
// stay untouched.
void TdmRelatImpressao::AjustaDatasFiltro(QStringList& linhas) {
  for (QString& l : linhas) {
    if (!l.contains(QLatin1Char('/'))) continue;
    l = l.trimmed();
    l.replace(QStringLiteral("'%#"), QStringLiteral("#"));
    l.replace(QStringLiteral("#%'"), QStringLiteral("#"));
    l.replace(QStringLiteral("'#"), QStringLiteral("#"));
    l.replace(QStringLiteral("#'"), QStringLiteral("#"));
  }
}

// Each SQL line before the one with FROM may carry one variable between two question marks; the
// text between them goes to the dialog as its specification. With none found, the query stays as
// it is and no dialog is created.
void TdmRelatImpressao::PedeVariaveisDinamicas() {
  QStringList specs;
  for (int i = 0; i < Query1->SQL.size(); ++i) {
    const QString linha = i == 0 ? Query1->SQL[i].toUpper() : Query1->SQL[i];
    if (linha.contains(QLatin1String("FROM"))) break;
    const int a = linha.indexOf(QLatin1Char('?'));
    if (a < 0) continue;
    const int b = linha.indexOf(QLatin1Char('?'), a + 1);
    // A lone question mark, or a pair enclosing more than 249 characters, is not taken as a
    // variable.
    if (b < 0 || b - a > 250) continue;
    specs << linha.mid(a + 1, b - a - 1);
  }
  if (specs.isEmpty()) return;
  if (!varDinamicas_) varDinamicas_ = NovoDialogoVariaveis();
  QStringList sql = Query1->SQL;
  varDinamicas_->SubstituiVariaveisDinamicas(sql, specs);
  // The rewritten SQL goes in before the values, since the loop below looks up parameters by the
  // names that the dialog put into it.
  Query1->SQL = sql;
  for (const auto& p : varDinamicas_->ParametrosDinamicos) {
    db::Param& par = Query1->ParamByName(p.first);
    par.SetValue(p.second.value);
    // Set after the value, so that the type given by the dialog is the one that remains.
    par.DataType = p.second.type;
  }
}

// Each entry reads caption@label=value: "Ativo" yields "Ativo@Sim='S'" and "Ativo@Não='N'". The
// quotes belong to the value, so text values carry them and numeric ones, such as "Receita=1", do
// not.
void TdmRelatImpressao::CarregaMarcadores(QStringList& lista) {
  lista.clear();
  auto simNao = [&](std::initializer_list<const char*> legendas) {
    for (const char* l : legendas) {
      const QString c = QString::fromUtf8(l);
      lista << c + QStringLiteral("@Sim='S'") << c + QStringLiteral("@Não='N'");
    }
  };
  auto linhas = [&](const char* legenda, std::initializer_list<const char*> pares) {
    for (const char* p : pares) lista << QString::fromUtf8(legenda) + QLatin1Char('@') + QString::fromUtf8(p);
  };
  simNao({"Pendente", "Aprovado", "Ativo", "Autorizado"});
  linhas("Rec\\Desp", {"Receita=1", "Despesa=-1"});
  simNao({"Conciliado", "Ok", "Provisão", "Rateado", "Analítico", "Analítica"});
  linhas("Tipo", {"Aplicação='A'", "Depósito='D'", "Estoque='E'", "Financeiro='F'", "Resgate='R'", "Saque='S'",
                  "Transferência='T'"});
  for (const char* c : {"Tipo Juro", "Tipo Multa"}) linhas(c, {"Incluso='Incluso na nota'", "Extra Nota='Extra nota'"});
  simNao({"ISS Retido", "Contabiliza", "Analítica 2", "Bonificada", "Fórmula Principal", "Ativo Caderno", "Fornecedor",
          "Cliente", "Vendedor", "Transportadora", "Agência", "É Fornecedor", "É Cliente", "É Vendedor",
          "É Transportadora", "IPI incide no ICMS", "Tare", "Retem ISS", "Retem INSS"});
  linhas("Tip.Vend", {"Vendedor='V'", "Gerente='G'", "Supervisor='S'", "Representante='R'", "Executante='E'",
                      "Comprador='C'"});
}

// ---- entry points --------------------------------------------------------------------------

QStringList TdmRelatImpressao::SQLConsulta() const { return Query1->SQL; }

// Executa sets both members again, the flag to false and the name from the definition, so what is
// set here does not carry over into a later Executa.
void TdmRelatImpressao::PreparaPReport(const QString& nomeLayout) {
  UsaModeloDocumento = true;
  NomeRelatorio = nomeLayout;
}

void TdmRelatImpressao::InformaRelatorioAtual() {
  dm_.TipoRelatorioAtual = Tipo;
  dm_.CodigoRelatorioAtual = CodRel;
  dm_.ConsultaRelatorioAtual = Query1->SQL.join(QStringLiteral("\r\n"));
}

// Needs relatorio_ to be set and MontaSQL to have run, because the choice of the title band
// depends on the resolved filters.
void TdmRelatImpressao::PreparaRelatorioParaSaida() {
  rel::Relatorio& r = *relatorio_;
  if (rel::Banda* det = r.Primeira(rel::TipoBanda::Detalhe)) det->ativa = Detalhes;
  r.titulo = NomeRelatorio;
  PreparaQuebras(Reimprime);
  LigaMascarasCodigo();
  if (Personalizado) LogomarcaPersonalizada();
  // The lines are joined and trimmed first, so a list holding nothing but blank lines counts as no
  // filter and the title band is removed.
  if (FiltrosNoTitulo && !FiltrosResolvidos.join(QString()).trimmed().isEmpty()) {
    MontaTituloFiltros();
  } else {
    for (size_t i = 0; i < r.bandas.size(); ++i)
      if (r.bandas[i]->tipo == rel::TipoBanda::Titulo) {
        r.bandas.erase(r.bandas.begin() + static_cast<long>(i));
        // Erasing shifts the later bands down, so the loop stops here; just the first title band
        // goes.
        break;
      }
  }
  // The handlers keep a pointer to this engine. A report received through MontaNoComponente must
  // therefore not be run after the engine is destroyed.
  r.AntesDeImprimir = [this](rel::Relatorio& rr, bool& c) { AntesDeImprimir(rr, c); };
  r.FimDePagina = [this](rel::Relatorio& rr) { FimDePagina(rr); };
}

void TdmRelatImpressao::Executa(bool imprimir, db::DataSet& def, bool exportaExcel, bool abrirExcel,
                                const QString& nomeLayout, const QString& valorFiltro) {
  // Refused before anything is loaded. A plain preview is still allowed without the permission;
  // ImprimeNaImpressora checks again when its print button is used.
  if (!dm_.PodeExportarImprimir) {
    if (exportaExcel) throw Exception(QStringLiteral("Exportação proibida pelo controle de acesso."));
    if (imprimir) throw Exception(QStringLiteral("Impressão proibida pelo controle de acesso."));
  }
  TipoSaida = imprimir ? QStringLiteral("I") : QStringLiteral("V");
  Imprimir = imprimir;
  CarregaDefinicao(def);
  ValidaCampos();
  ExportaExcelAtivo = exportaExcel;
  AbrirExcel = abrirExcel;
  NomeLayout = nomeLayout;
  // Reports of the distance-learning family read the second database.
  if (Tipo == QLatin1String("MOODLE")) {
    // The query is closed before it changes connection. The other branch brings it back to the
    // main database when the previous run used the second one.
    Query1->Close();
    Query1->SetDatabase(&BaseMoodle());
  } else if (&Query1->Database() != &dm_.dba) {
    Query1->Close();
    Query1->SetDatabase(&dm_.dba);
  }
  UsaModeloDocumento = false;
  // The old pointer may refer to the generated report that is replaced below; cleared, it cannot
  // be used if building the new one fails.
  relatorio_ = nullptr;
  if (Personalizado) {
    CarregaLayoutPersonalizado();
  } else {
    gerado_ = std::make_unique<rel::Relatorio>();
    relatorio_ = gerado_.get();
    MontaRelatorio();
  }
  MontaSQL(true, valorFiltro);
  PreparaRelatorioParaSaida();
  // Connected here and not in PreparaRelatorioParaSaida, so MontaNoComponente does not hook a
  // report into the print log.
  relatorio_->AposImprimir = [this](rel::Relatorio& r) { AposImprimir(r); };
  ExecutaSaida();
  QCoreApplication::processEvents();
}

void TdmRelatImpressao::ExecutaSaida() {
  rel::Relatorio& r = *relatorio_;
  riEmExecucao() = this;
  // The report functions of this run: "Pagina" reads the page being
  // printed, Saldo the selected accounts; the balances start afresh.
  DefineRelatorioAtual(this, [this] { return relatorio_ ? relatorio_->paginaAtual : 0; });
  DefineContasBancarias(this, [] { return ListaContasSelecionadas(); });
  PreparaFuncoesNegocio();
  // Export comes first: with both export and print requested, the report is exported and not
  // printed.
  if (ExportaExcelAtivo) {
    ExportaExcel();
    return;
  }
  if (!Imprimir) {
    // A preview saves no pages, and with the flag off no print number is claimed.
    SalvaPaginas = false;
    InformaRelatorioAtual();
    ExibePreview(r);
  } else {
    if (SalvaPaginas) PreparaPaginasSalvas();
    // The print number stays claimed while its rows are written.
    struct Libera {
      TdmRelatImpressao& m;
      // As a destructor it runs whether the print ends well or raises. An exception leaving it
      // would end the program, so a failed release is swallowed.
      ~Libera() {
        if (!m.SalvaPaginas || m.NumeroImpressao <= 0) return;
        try {
          m.LiberaNumeroImpressao(m.NumeroImpressao);
        } catch (const std::exception&) {
          // A claim left behind keeps its number taken; the print's own
          // failure is what the caller reports.
        }
      }
    } libera{*this};
    ImprimeNaImpressora();
  }
}

void TdmRelatImpressao::ImprimeNaImpressora() {
  if (!relatorio_) return;
  if (!dm_.PodeExportarImprimir) throw Exception(QStringLiteral("Impressão proibida pelo controle de acesso."));
  // AposImprimir runs at the end of previews as well and uses this flag to tell a real print
  // apart. It must be reset on failure too, or the next preview would be logged as printed.
  imprimindo_ = true;
  try {
    Impressora(*relatorio_);
  } catch (...) {
    imprimindo_ = false;
    throw;
  }
  imprimindo_ = false;
}

void TdmRelatImpressao::MontaNoComponente(db::DataSet& def, rel::Relatorio& relatorio, bool pedeVariaveis) {
  CarregaDefinicao(def);
  ValidaCampos();
  ExportaExcelAtivo = false;
  NomeLayout.clear();
  // The report stays the caller's; the engine just points to it, and still does after returning,
  // so it must live while the engine may use it.
  relatorio_ = &relatorio;
  MontaRelatorio();
  MontaSQL(pedeVariaveis, QString());
  PreparaRelatorioParaSaida();
  QCoreApplication::processEvents();
}

db::Query& TdmRelatImpressao::MontaConsulta(db::DataSet& def, const QStringList& campos, bool pedeVariaveis,
                                            int qtdLinhas, bool distinct, const QStringList& filtros,
                                            const QStringList& ordem) {
  CarregaDefinicao(def);
  // These replace what CarregaDefinicao has just read into the same members, so the order matters.
  // The query returned belongs to the engine, and its next run rewrites it.
  EscolhidosOriginais = Escolhidos = campos;
  Ordem = ordem;
  FiltrosDigitados = filtros;
  Distinct = distinct;
  QtdLinhas = qtdLinhas;
  ValidaCampos();
  MontaSQL(pedeVariaveis, QString());
  return *Query1;
}

// ---- report events -------------------------------------------------------------------------

void TdmRelatImpressao::AntesDeImprimir(rel::Relatorio& r, bool&) {
  // One report can be prepared more than once, for instance by the preview and then by its print
  // button. Closing the query makes the next preparation read the data afresh.
  if (Preparacoes > 0) Query1->Close();  // the engine opens it again for this preparation
  ++Preparacoes;
  PaginaImpressa = 1;
  InicioPagina = false;
  ContadorQuebras = 1;
  SequenciaPagina = 0;
  if (TipoSaida == QLatin1String("V"))
    dm_.GravaLogRelatorio(CodRel, Tipo, QStringLiteral("V"), Query1->SQL.join(QStringLiteral("\r\n")), QString());
  // Cleared after the first preparation, so that printing from the preview does not log a second
  // view; AposImprimir logs that print as "I".
  TipoSaida.clear();
  (void)r;
}

// Prepares the counters for the next page: PaginaImpressa starts at 1, so it is 2 once the first
// page ends.
void TdmRelatImpressao::FimDePagina(rel::Relatorio&) {
  ++PaginaImpressa;
  InicioPagina = true;
  ContadorQuebras = 1;
  SequenciaPagina = 0;
}

void TdmRelatImpressao::AposImprimir(rel::Relatorio&) {
  if (!imprimindo_) return;
  QPrinter impressora;
  dm_.GravaLogRelatorio(CodRel, Tipo, QStringLiteral("I"), Query1->SQL.join(QStringLiteral("\r\n")),
                        impressora.printerName());
}

// ---- print by code and filtered preview ----------------------------------------------------

namespace {

// The callers' restriction as a checked column and bound integers; raises
// for anything else.
QString riLeFiltroCodigo(db::Connection& c, const QStringList& tabelas, const QString& filtro,
                       QList<QPair<QString, db::BoundValue>>& parametros) {
  const auto m = riFormaFiltroCodigo().match(filtro.trimmed());
  if (!m.hasMatch()) throw Exception(QStringLiteral("Filtros mal formados!\r") + filtro.trimmed());
  const QString alias = m.captured(1).toUpper(), coluna = m.captured(2).toUpper();
  // The alias must name a table of the report's FROM, and the column must be
  // one of that table's.
  QString tabela;
  for (const QString& entrada : tabelas) {
    // An entry is a table, optionally followed by its alias: "TABELA T" answers to T, and "TABELA"
    // alone answers to its own name. Both sides are upper-cased, so the case of the caller's text
    // does not matter.
    const QStringList partes = entrada.simplified().split(QLatin1Char(' '));
    const QString a = (partes.size() > 1 ? partes.last() : partes.first()).toUpper();
    if (a == alias) tabela = partes.first().toUpper();
  }
  if (tabela.isEmpty() || !c.Catalog().ColumnExists(tabela, coluna))
    throw Exception(QStringLiteral("Filtros mal formados!\r") + filtro.trimmed());
  const QString valores = m.captured(3).isEmpty() ? m.captured(4) : m.captured(3);
  QStringList nomes;
  parametros.clear();
  for (const QString& v : valores.split(QLatin1Char(','))) {
    const QString nome = QStringLiteral("PCOD%1").arg(parametros.size() + 1);
    // The numbers travel as parameters, not as SQL text. "FIN.NUFIN IN(10, 20)" returns "FIN.NUFIN
    // IN (:PCOD1, :PCOD2)" with 10 and 20 bound, and "FIN.NUFIN = 7" returns "FIN.NUFIN = :PCOD1".
    parametros.append({nome, db::BoundValue{v.trimmed().toLongLong(), db::FieldType::LargeInt}});
    nomes << QLatin1Char(':') + nome;
  }
  return alias + QLatin1Char('.') + coluna +
         (m.captured(3).isEmpty() ? QStringLiteral(" IN (") + nomes.join(QStringLiteral(", ")) + QLatin1Char(')')
                                  : QStringLiteral(" = ") + nomes.first());
}

}  // namespace

// Runs ahead of Executa, so it takes the type and the chosen fields straight from the definition
// row. LocalizaCampo leaves the field it found in campo_, whose tables are read next; labels it
// does not find add none.
void TdmRelatImpressao::LeFiltroDoChamador(db::DataSet& def, const QString& filtro) {
  // The tables the chosen fields bring decide which aliases the filter may name.
  Tipo = riTextoDef(def, "TIPO").trimmed();
  QStringList tabelas;
  for (const QString& rotulo : LinhasMemo(riTextoDef(def, "ESCOLHIDOS")))
    if (LocalizaCampo(rotulo)) tabelas << EntradasTabelas(campo_.tabelas);
  filtroCodigo_ = riLeFiltroCodigo(dm_.dba, tabelas, filtro, parametrosCodigo_);
}

// Returns false on failure and writes the reason to TSILOG, instead of letting a standard
// exception reach the caller. An empty filter prints the report with its own typed filters.
bool TdmRelatImpressao::ImprimePorCodigo(int codRel, const QString& filtro) {
  auto registra = [&](const QString& motivo) {
    Ignora("TdmRelatImpressao::ImprimePorCodigo", "print by code never fails its caller", [&] {
      dm_.dba.ExecSQL(QStringLiteral("INSERT INTO TSILOG (CODUSU, COMPUTADOR, DESCRICAO, DHEVENTO) "
                                     "VALUES (:CODUSU, :COMPUTADOR, :DESCRICAO, :DHEVENTO)"),
                      {{QStringLiteral("CODUSU"), {dm_.CodUsuLogado}},
                       {QStringLiteral("COMPUTADOR"), {dm_.HostName.left(200)}},
                       {QStringLiteral("DESCRICAO"),
                        {(QStringLiteral("Impressão do relatório %1: ").arg(codRel) + motivo).left(500)}},
                       {QStringLiteral("DHEVENTO"), {os::ToQDateTime(dm_.DataHoraServidor()), db::FieldType::DateTime}}});
    });
  };
  try {
    queIMPAGENDA->Close();
    queIMPAGENDA->ParamByName(QStringLiteral("CODREL")).SetAsInteger(codRel);
    queIMPAGENDA->ParamByName(QStringLiteral("CODEMP")).SetAsInteger(1);
    queIMPAGENDA->Open();
  } catch (const std::exception& e) {
    registra(MensagemDe(e));
    return false;
  }
  if (queIMPAGENDA->IsEmpty()) {
    registra(QStringLiteral("Relatório não encontrado."));
    return false;
  }
  // A transaction of its own, or a savepoint in the caller's.
  std::optional<db::Transaction> transacao;
  // Held in an optional so that it can be ended before the failure is logged, rather than at the
  // end of the method.
  transacao.emplace(dm_.dba);
  bool ok = true;
  QString motivo;
  try {
    filtroCodigo_.clear();
    parametrosCodigo_.clear();
    if (!filtro.trimmed().isEmpty()) LeFiltroDoChamador(*queIMPAGENDA, filtro);
    Executa(true, *queIMPAGENDA, false, false, riTextoDef(*queIMPAGENDA, "NOME"), QString());
  } catch (const std::exception& e) {
    ok = false;
    motivo = MensagemDe(e);
  }
  // Cleared after success and failure alike, or the next report run by this engine would inherit
  // the restriction.
  filtroCodigo_.clear();
  parametrosCodigo_.clear();
  if (ok) {
    try {
      transacao->Commit();
    } catch (const std::exception& e) {
      // A commit that fails counts as a failed print for the caller, even though the pages may
      // already have gone to the printer.
      ok = false;
      motivo = MensagemDe(e);
    }
  }
  // Not committed: undone here.
  transacao.reset();
  // Written after the transaction ends, so that a rollback keeps it.
  if (!ok) registra(motivo);
  queIMPAGENDA->Close();
  return ok;
}

void TdmRelatImpressao::VisualizaComFiltro(db::DataSet& def, const QString& filtro) {
  filtroCodigo_.clear();
  parametrosCodigo_.clear();
  // Just a text containing FIN.NUFIN is parsed as a restriction, and a malformed one raises before
  // the preview starts. Other text reaches Executa as the value for the [CODIGO_BEM] marker.
  if (filtro.contains(QLatin1String("FIN.NUFIN"))) LeFiltroDoChamador(def, filtro);
  try {
    Executa(false, def, false, false, riTextoDef(def, "NOME"), filtro);
  } catch (...) {
    filtroCodigo_.clear();
    parametrosCodigo_.clear();
    throw;
  }
  filtroCodigo_.clear();
  parametrosCodigo_.clear();
}
